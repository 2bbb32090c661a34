// The main window quarnelcode: the file box, Print, Exit, the Options and web menu entries.
#pragma once

#include "frame/job/label_state.h"
#include "frame/settings/app_profile.h"
#include "frame/windows/common_dialog.h"

#include <QMainWindow>

class QAction;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;

class quarnelcode : public QMainWindow {
    Q_OBJECT
public:
    // Builds the controls, then runs Load (settings loaded, file box filled) as an error-guarded event.
    explicit quarnelcode(const AppProfile& profile, QWidget* parent = nullptr);
    ~quarnelcode() override;

    const AppProfile& profile() const { return profile_; }

    // The controls, under the design's names (also their objectNames).
    QLabel* Label1;
    QLineEdit* Text2;            // the file box: the path Print reads
    QPushButton* Command2;       // Print
    QPushButton* Command3;       // ".."
    QPushButton* Command4;       // Exit
    QAction* mopz;               // Options
    QAction* m2Web;              // web site
    CommonDialog* CommonDialog1; // printer dialog of PrintLabels
    CommonDialog* CommonDialog2; // file dialog of ".."

    // The drawing cursor and label values of the print job: values of this window.
    LabelState labels;

protected:
    // A close by the window manager counts as Exit.
    void closeEvent(QCloseEvent* event) override;

private:
    void Load();
    void text2Change();
    void command2Click();
    void command3Click();
    void command4Click();
    void mopzClick();
    void m2WebClick();

    const AppProfile& profile_;
};
