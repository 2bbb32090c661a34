// The parameters dialog Parametri: shows the Settings record, checks and saves it, picks the data file.
#include "frame/windows/parametri.h"

#include "frame/core/locale_numbers.h"
#include "frame/job/job_plan.h"
#include "frame/settings/settings.h"
#include "frame/settings/settings_location.h"
#include "frame/sheets/sheet_sources.h"
#include "frame/windows/common_dialog.h"
#include "frame/windows/error_boundary.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <limits>

namespace {

const QString kCheckValues = QStringLiteral("Check values/Verifica i valori immessi!");
const QString kNotSaved = QStringLiteral("The settings were not saved/Impostazioni non salvate:");

// The sheet row below the design's controls, in twips: the dialog grows by one row to hold it.
constexpr int kSheetRowGapTwips = 105;
constexpr int kSheetRowHeightTwips = 375;
constexpr int kSheetRowTwips = kSheetRowGapTwips + kSheetRowHeightTwips + 120;
constexpr int kSheetLabelLeftTwips = 120, kSheetLabelWidthTwips = 3015;
constexpr int kSheetListLeftTwips = 3120, kSheetListWidthTwips = 4815;

QFont boxFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(9.75);
    font.setBold(true);
    return font;
}

// A box converts into its field, or leaves the field as it was.
bool assign(const QLineEdit* box, int16_t& field) {
    const auto value = parseLocaleInt16(box->text());
    if (value)
        field = *value;
    return value.has_value();
}

bool assign(const QLineEdit* box, float& field) {
    const auto value = parseLocaleFloat(box->text());
    if (value)
        field = *value;
    return value.has_value();
}

} // namespace

const ParametriLayout& parametriLayoutFor(const AppProfile& profile) {
    if (profile.parametriLayout)
        return *profile.parametriLayout;
    return profile.hasLineThickness ? kLintraParametri : kQuarnelParametri;
}

Parametri::Parametri(const AppProfile& profile, QWidget* parent)
    : QDialog(parent), CommonDialog2(new CommonDialog(this, QStringLiteral("CommonDialog2"))),
      profile_(profile), sheets_(loadSheetCatalogue().catalogue) {
    setObjectName(QStringLiteral("Parametri"));
    // Fixed single border with a title only: no system menu, close, minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    build(parametriLayoutFor(profile));
    load();
}

Parametri::~Parametri() = default;

void Parametri::build(const ParametriLayout& layout) {
    setWindowTitle(QString::fromUtf8(layout.caption));
    // The form's own font, which the buttons keep: the classic toolkit's default, 8.25 pt "MS Sans Serif".
    QFont formFont(QStringLiteral("MS Sans Serif"));
    formFont.setPointSizeF(8.25);
    setFont(formFont);
    const int dpiX = logicalDpiX();
    const int dpiY = logicalDpiY();
    setFixedSize(twipsToPixels(layout.clientWidthTwips, dpiX),
                 twipsToPixels(layout.clientHeightTwips + kSheetRowTwips, dpiY));

    QWidget* previous = nullptr;
    for (const ControlLayout& control : layout.controls) {
        QWidget* widget = nullptr;
        const QString caption = QString::fromUtf8(control.caption);
        switch (control.kind) {
        case ControlKind::Label: {
            auto* label = new QLabel(caption, this);
            label->setFont(boxFont());
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            widget = label;
            break;
        }
        case ControlKind::TextBox:
        case ControlKind::ReadOnlyTextBox: {
            auto* box = new QLineEdit(this);
            box->setFont(boxFont());
            box->setReadOnly(control.kind == ControlKind::ReadOnlyTextBox);
            // No length limit: Qt's default of 32767 would cut a longer path and save it cut.
            box->setMaxLength(std::numeric_limits<int>::max());
            widget = box;
            break;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton(caption, this);
            // Enter must not press OK nor Esc Cancel: no button is the default.
            button->setAutoDefault(false);
            button->setDefault(false);
            widget = button;
            break;
        }
        }
        widget->setObjectName(QString::fromUtf8(control.name));
        widget->setGeometry(twipsToPixels(control.leftTwips, dpiX), twipsToPixels(control.topTwips, dpiY),
                            twipsToPixels(control.widthTwips, dpiX),
                            twipsToPixels(control.heightTwips, dpiY));
        if (widget->focusPolicy() & Qt::TabFocus) {
            if (previous)
                setTabOrder(previous, widget);
            previous = widget;
        }
    }

    const auto box = [this](const char* name) { return findChild<QLineEdit*>(QLatin1String(name)); };
    const auto button = [this](const char* name) { return findChild<QPushButton*>(QLatin1String(name)); };
    Text1 = box("Text1");
    Text2 = box("Text2");
    Text3 = box("Text3");
    Text4 = box("Text4");
    Text5 = box("Text5");
    Text6 = box("Text6");
    Text7 = box("Text7");
    Text8 = box("Text8");
    Command1 = button("Command1");
    Command2 = button("Command2");
    Command3 = button("Command3");
    // Every event is an error boundary: whatever one does not trap itself ends the program with a message.
    connect(Command1, &QPushButton::clicked, this, [this] { guardEvent([this] { command1Click(); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { guardEvent([this] { command2Click(); }); });
    connect(Command3, &QPushButton::clicked, this, [this] { guardEvent([this] { reject(); }); });
    buildSheetList(layout);
    if (previous)
        setTabOrder(previous, SheetList);
    Text1->setFocus();
}

void Parametri::buildSheetList(const ParametriLayout& layout) {
    const int dpiX = logicalDpiX();
    const int dpiY = logicalDpiY();
    const int top = twipsToPixels(layout.clientHeightTwips + kSheetRowGapTwips, dpiY);
    const int height = twipsToPixels(kSheetRowHeightTwips, dpiY);
    auto* label = new QLabel(QStringLiteral("&Sheet/Foglio"), this);
    label->setObjectName(QStringLiteral("SheetLabel"));
    label->setFont(boxFont());
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(twipsToPixels(kSheetLabelLeftTwips, dpiX), top,
                       twipsToPixels(kSheetLabelWidthTwips, dpiX), height);
    SheetList = new QComboBox(this);
    SheetList->setObjectName(QStringLiteral("SheetList"));
    SheetList->setFont(boxFont());
    SheetList->setEditable(true);
    // A typed name or code picks a sheet; it never becomes an entry of the list.
    SheetList->setInsertPolicy(QComboBox::NoInsert);
    SheetList->setGeometry(twipsToPixels(kSheetListLeftTwips, dpiX), top,
                           twipsToPixels(kSheetListWidthTwips, dpiX), height);
    for (const SheetEntry& entry : sheets_.entries()) {
        const QString codes = entry.aliases.join(QStringLiteral(", "));
        SheetList->addItem(codes.isEmpty() ? entry.sheet.name
                                           : entry.sheet.name + QStringLiteral("  ") + codes,
                           entry.sheet.name);
    }
    SheetList->setCurrentIndex(-1);
    label->setBuddy(SheetList);
    connect(SheetList, &QComboBox::activated, this, [this](int index) {
        guardEvent([this, index] { pickSheet(SheetList->itemData(index).toString()); });
    });
    connect(SheetList->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { guardEvent([this] { pickSheet(SheetList->currentText()); }); });
}

void Parametri::pickSheet(const QString& nameOrCode) {
    const QString text = nameOrCode.trimmed();
    const SheetEntry* entry = sheets_.find(text);
    if (!entry)
        if (const int index = SheetList->findText(text, Qt::MatchFixedString); index >= 0)
            entry = sheets_.find(SheetList->itemData(index).toString());
    if (!entry)
        return;
    // The grid labelsheet writes for this program and sheet: each symbol centred in its label, measured
    // with the module the dialog shows.
    Module1::SettingsRecord settings = Module1::Settings;
    if (Text8)
        assign(Text8, settings.LineThickness);
    BatchPlan plan = programPlan(profile_, settings);
    fitToSheet(plan, entry->sheet);
    const Module1::SettingsRecord& grid = plan.settings;
    Text1->setText(formatLocaleInt16(grid.LabelsPerRow));
    Text2->setText(formatLocaleInt16(grid.TotalRows));
    Text3->setText(formatLocaleFloat(grid.TopMargin));
    Text4->setText(formatLocaleFloat(grid.LeftMargin));
    Text5->setText(formatLocaleFloat(grid.HorizontalSpace));
    Text6->setText(formatLocaleFloat(grid.VerticalSpace));
}

void Parametri::showEvent(QShowEvent* event) {
    // Centred on the screen, not on the main window as QDialog would place it; the frame is known by now.
    if (const QScreen* screen = this->screen()) {
        const QRect frame = frameGeometry();
        move(pos() + screen->availableGeometry().center() - frame.center());
    }
    QDialog::showEvent(event);
}

void Parametri::load() {
    Module1::LoadSettings();
    const auto& s = Module1::Settings;
    Text1->setText(formatLocaleInt16(s.LabelsPerRow));
    Text2->setText(formatLocaleInt16(s.TotalRows));
    Text3->setText(formatLocaleFloat(s.TopMargin));
    Text4->setText(formatLocaleFloat(s.LeftMargin));
    Text5->setText(formatLocaleFloat(s.HorizontalSpace));
    Text6->setText(formatLocaleFloat(s.VerticalSpace));
    Text7->setText(s.DataFile);
    if (Text8)
        Text8->setText(formatLocaleFloat(s.LineThickness));
}

void Parametri::command1Click() {
    auto& s = Module1::Settings;
    // Each field takes its box's value as soon as the box converts, so a failing box leaves the fields
    // before it changed in memory; the print job uses them until the next LoadSettings.
    const bool converted = assign(Text1, s.LabelsPerRow) && assign(Text2, s.TotalRows) &&
                           assign(Text3, s.TopMargin) && assign(Text4, s.LeftMargin) &&
                           assign(Text5, s.HorizontalSpace) && assign(Text6, s.VerticalSpace) &&
                           (!Text8 || assign(Text8, s.LineThickness));
    if (!converted) {
        QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), kCheckValues,
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    if (Text8 && Module1::kLineThicknessFloor > s.LineThickness)
        s.LineThickness = Module1::kLineThicknessFloor;
    s.DataFile = Module1::trimSpaces(Text7->text());

    // The configuration folder is made on the first save that needs it, not at start.
    Module1::SaveResult saved = Module1::makeSettingsFolder();
    if (saved.ok)
        saved = Module1::SaveSettings();
    if (!saved.ok) {
        // The values hold in memory for the rest of the run either way; the user learns they are not kept.
        QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                        kNotSaved + u'\n' + saved.error, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    accept();
}

void Parametri::command2Click() {
    // Cancel and every failure of the file dialog empty the box, without a message.
    try {
        CommonDialog2->Flags = CommonDialog::cdlOFNHideReadOnly;
        CommonDialog2->CancelError = true;
        CommonDialog2->ShowOpen();
        Text7->setText(CommonDialog2->FileName);
    } catch (...) {
        Text7->setText(QString());
    }
}

void Parametri::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject on Esc; here Esc does nothing, like Enter with no default button.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
