// The parameters dialog Parametri: shows the Settings record, checks and saves it, picks the data file.
#pragma once

#include "frame/settings/app_profile.h"
#include "frame/settings/parametri_layout.h"
#include "frame/sheets/sheet_catalogue.h"

#include <QDialog>

class CommonDialog;
class QComboBox;
class QLineEdit;
class QPushButton;

class Parametri : public QDialog {
    Q_OBJECT

public:
    // Load runs here: every opening starts from the settings file, so open a new dialog each time.
    explicit Parametri(const AppProfile& profile, QWidget* parent = nullptr);
    ~Parametri() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build(const ParametriLayout& layout);
    void buildSheetList(const ParametriLayout& layout);
    void load();
    void pickSheet(const QString& nameOrCode); // fills the grid boxes for a catalogue sheet
    void command1Click();                      // OK
    void command2Click();                      // ".."

    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* Text5 = nullptr;
    QLineEdit* Text6 = nullptr;
    QLineEdit* Text7 = nullptr;
    QLineEdit* Text8 = nullptr; // lintra only
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    CommonDialog* CommonDialog2 = nullptr;
    // Below the design's controls: a sheet of the catalogue, which fills the six grid boxes.
    QComboBox* SheetList = nullptr;
    AppProfile profile_;
    SheetCatalogue sheets_;
};

// The layout a profile names, or, for a profile built without one, the one matching its settings record.
const ParametriLayout& parametriLayoutFor(const AppProfile& profile);
