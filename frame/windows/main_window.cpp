// The main window quarnelcode: the file box, Print, Exit, the Options and web menu entries.
#include "frame/windows/main_window.h"

#include "frame/settings/parametri_layout.h" // twipsToPixels
#include "frame/settings/settings.h"
#include "frame/settings/settings_location.h"
#include "frame/windows/error_boundary.h"
#include "frame/windows/parametri.h"
#include "frame/windows/print_labels.h"
#include "frame/windows/shell.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

namespace {

// Client area below the menu bar, in twips.
constexpr int kClientWidthTwips = 6945;
constexpr int kClientHeightTwips = 4710;

QFont boldCaptionFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(9.75);
    font.setBold(true);
    return font;
}

} // namespace

quarnelcode::quarnelcode(const AppProfile& profile, QWidget* parent)
    : QMainWindow(parent), profile_(profile) {
    setObjectName(QStringLiteral("quarnelcode"));
    setWindowTitle(profile.windowTitle);
    // Fixed border, a title and nothing else: no system menu, no minimise, maximise or close button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The form's own font, which the buttons keep: the classic toolkit's default, 8.25 pt "MS Sans Serif".
    QFont formFont(QStringLiteral("MS Sans Serif"));
    formFont.setPointSizeF(8.25);
    setFont(formFont);

    mopz = menuBar()->addAction(QStringLiteral("&Options/Opzioni..."));
    mopz->setObjectName(QStringLiteral("mopz"));
    m2Web = menuBar()->addAction(QStringLiteral("&Velmora web"));
    m2Web->setObjectName(QStringLiteral("m2Web"));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    const int dpiX = logicalDpiX(), dpiY = logicalDpiY();
    auto place = [&](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(twipsToPixels(left, dpiX), twipsToPixels(top, dpiY), twipsToPixels(width, dpiX),
                       twipsToPixels(height, dpiY));
    };
    client->setFixedSize(twipsToPixels(kClientWidthTwips, dpiX), twipsToPixels(kClientHeightTwips, dpiY));

    Label1 = new QLabel(QStringLiteral("File/Archivio:"), client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(boldCaptionFont());
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(Label1, 120, 960, 1335, 255);

    // Locked: the user can select and copy the path but not type into it.
    Text2 = new QLineEdit(client);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setFont(boldCaptionFont());
    Text2->setReadOnly(true);
    place(Text2, profile.fileBoxLeftTwips, 960, 4695, 315);

    Command3 = new QPushButton(QStringLiteral(".."), client);
    Command3->setObjectName(QStringLiteral("Command3"));
    place(Command3, 6480, 960, 375, 375);

    Command2 = new QPushButton(QStringLiteral("&Print/Stampa"), client);
    Command2->setObjectName(QStringLiteral("Command2"));
    place(Command2, 4560, 4200, 1095, 495);

    Command4 = new QPushButton(QStringLiteral("&Exit/Esci"), client);
    Command4->setObjectName(QStringLiteral("Command4"));
    place(Command4, 5760, 4200, 1095, 495);

    for (QPushButton* button : {Command2, Command3, Command4}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    // Tab order: Print 0, (Label1 1), file box 2, ".." 3, Exit 4.
    setTabOrder(Command2, Text2);
    setTabOrder(Text2, Command3);
    setTabOrder(Command3, Command4);

    CommonDialog1 = new CommonDialog(this, QStringLiteral("CommonDialog1"));
    CommonDialog2 = new CommonDialog(this, QStringLiteral("CommonDialog2"));

    connect(Text2, &QLineEdit::textChanged, this, [this] { guardEvent([this] { text2Change(); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { guardEvent([this] { command2Click(); }); });
    connect(Command3, &QPushButton::clicked, this, [this] { guardEvent([this] { command3Click(); }); });
    connect(Command4, &QPushButton::clicked, this, [this] { guardEvent([this] { command4Click(); }); });
    connect(mopz, &QAction::triggered, this, [this] { guardEvent([this] { mopzClick(); }); });
    connect(m2Web, &QAction::triggered, this, [this] { guardEvent([this] { m2WebClick(); }); });

    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    guardEvent([this] { Load(); });
}

quarnelcode::~quarnelcode() = default;

void quarnelcode::Load() {
    Command2->setEnabled(false);
    // The settings module follows the program whose window loads it.
    Module1::Profile = &profile_;
    Module1::SettingsPath = Module1::settingsPathFor(profile_);
    Module1::LoadSettings();
    Text2->setText(Module1::Settings.DataFile);
}

void quarnelcode::text2Change() {
    Command2->setEnabled(!Module1::trimSpaces(Text2->text()).isEmpty());
}

void quarnelcode::command2Click() {
    // A confirmed job ends the program: closing the window ends its event loop.
    if (PrintLabels(*CommonDialog1, Text2->text(), profile(), labels))
        close();
}

void quarnelcode::command3Click() {
    // Cancel and every failure of the choice empty the file box, which disables Print; nothing is shown.
    try {
        CommonDialog2->Flags = CommonDialog::cdlOFNHideReadOnly;
        CommonDialog2->CancelError = true;
        CommonDialog2->ShowOpen();
        Text2->setText(CommonDialog2->FileName);
    } catch (...) {
        Text2->setText(QString());
    }
}

void quarnelcode::command4Click() {
    close();
}

void quarnelcode::mopzClick() {
    {
        Parametri dialog(profile_, this);
        dialog.exec();
    }
    // The dialog reloaded the settings when it opened: the stored path replaces whatever the box showed.
    Text2->setText(Module1::Settings.DataFile);
}

void quarnelcode::m2WebClick() {
    ShellOpen(WebSiteAddress);
}

void quarnelcode::closeEvent(QCloseEvent* event) {
    event->accept();
}
