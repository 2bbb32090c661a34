// The main window: its controls as designed, Print following the file box, file choice, Options, Exit, Web.
#include "frame/windows/main_window.h"

#include "frame/printing/fonts.h"
#include "frame/settings/parametri_layout.h"
#include "frame/settings/program_profiles.h"
#include "frame/settings/settings.h"
#include "frame/windows/shell.h"
#include "support/when_modal.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Takes the Web entry's address instead of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        installFontSubstitutions();
        // One settings file per test, beside the test executable where the window looks for it.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        settingsName = QStringLiteral("main_window_%1.inf").arg(info->name());
        lintra = lintraProfile();
        quarnel = quarnelProfile();
        lintra.settingsFileName = quarnel.settingsFileName = settingsName;
        settingsPath = Module1::besideExecutable(settingsName);
        QFile::remove(settingsPath);
        Module1::CommandLine.clear();
        previousBackend = setCommonDialogBackend(&script);
    }
    void TearDown() override {
        setCommonDialogBackend(previousBackend);
        QFile::remove(settingsPath);
        Module1::Profile = nullptr;
        Module1::CommandLine.clear();
    }
    void writeSettings(const QByteArray& line) {
        QFile f(settingsPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(line);
    }

    QString settingsName, settingsPath;
    AppProfile lintra, quarnel;
    ScriptedCommonDialogBackend script;
    CommonDialogBackend* previousBackend = nullptr;
};

std::string text(const QLineEdit* box) {
    return box->text().toStdString();
}

} // namespace

TEST_F(MainWindow, ControlsCaptionsPositionsAndFonts) {
    for (const AppProfile* profile : {&lintra, &quarnel}) {
        SCOPED_TRACE(profile->programName.toStdString());
        quarnelcode w(*profile);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.objectName(), "quarnelcode");
        EXPECT_EQ(w.windowTitle(), profile->windowTitle);

        auto* label = w.findChild<QLabel*>("Label1");
        auto* box = w.findChild<QLineEdit*>("Text2");
        auto* print = w.findChild<QPushButton*>("Command2");
        auto* choose = w.findChild<QPushButton*>("Command3");
        auto* exit = w.findChild<QPushButton*>("Command4");
        ASSERT_TRUE(label && box && print && choose && exit);
        EXPECT_NE(w.findChild<CommonDialog*>("CommonDialog1"), nullptr);
        EXPECT_NE(w.findChild<CommonDialog*>("CommonDialog2"), nullptr);
        EXPECT_EQ(label->text(), "File/Archivio:");
        EXPECT_EQ(print->text(), "&Print/Stampa");
        EXPECT_EQ(choose->text(), "..");
        EXPECT_EQ(exit->text(), "&Exit/Esci");
        EXPECT_TRUE(box->isReadOnly());

        // Two menu bar entries, in this order, acting at once (no sub-menus).
        const auto entries = w.menuBar()->actions();
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries[0]->objectName(), "mopz");
        EXPECT_EQ(entries[0]->text(), "&Options/Opzioni...");
        EXPECT_EQ(entries[1]->objectName(), "m2Web");
        EXPECT_EQ(entries[1]->text(), "&Velmora web");
        EXPECT_EQ(entries[0]->menu(), nullptr);
        EXPECT_EQ(entries[1]->menu(), nullptr);

        // Twips to pixels at the window's DPI; the client area lies below the menu bar.
        const int dx = w.logicalDpiX(), dy = w.logicalDpiY();
        auto rect = [&](int l, int t, int wd, int h) {
            return QRect(twipsToPixels(l, dx), twipsToPixels(t, dy), twipsToPixels(wd, dx),
                         twipsToPixels(h, dy));
        };
        EXPECT_EQ(label->geometry(), rect(120, 960, 1335, 255));
        EXPECT_EQ(box->geometry(), rect(profile->fileBoxLeftTwips, 960, 4695, 315));
        EXPECT_EQ(choose->geometry(), rect(6480, 960, 375, 375));
        EXPECT_EQ(print->geometry(), rect(4560, 4200, 1095, 495));
        EXPECT_EQ(exit->geometry(), rect(5760, 4200, 1095, 495));
        EXPECT_EQ(w.centralWidget()->size(), QSize(twipsToPixels(6945, dx), twipsToPixels(4710, dy)));
        EXPECT_GE(w.centralWidget()->y(), w.menuBar()->geometry().bottom() + 1);
        EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed size";

        // No close box: title only, no system menu, no minimise or maximise button.
        const auto flags = w.windowFlags();
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
        EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

        // "MS Sans Serif" 9.75 pt bold, resolved to the metric-compatible Liberation Sans.
        for (QWidget* c : {static_cast<QWidget*>(label), static_cast<QWidget*>(box)}) {
            EXPECT_EQ(QFontInfo(c->font()).family().toStdString(), "Liberation Sans")
                << c->objectName().toStdString();
            EXPECT_TRUE(c->font().bold());
            EXPECT_DOUBLE_EQ(c->font().pointSizeF(), 9.75);
        }
        // Every caption shows in full inside its box.
        const QRect labelNeeds =
            label->fontMetrics().boundingRect(label->contentsRect(), Qt::TextWordWrap, label->text());
        EXPECT_LE(labelNeeds.width(), label->contentsRect().width());
        EXPECT_LE(labelNeeds.height(), label->contentsRect().height());
        for (QPushButton* b : {print, choose, exit}) {
            const QString caption = QString(b->text()).remove(u'&');
            EXPECT_LE(b->fontMetrics().horizontalAdvance(caption) + 8, b->width()) << caption.toStdString();
            EXPECT_LE(b->fontMetrics().height() + 4, b->height()) << caption.toStdString();
        }

        // Tab order: Print, file box, "..", Exit.
        QList<QWidget*> chain;
        QWidget* at = print;
        do {
            if (at == print || at == box || at == choose || at == exit)
                chain << at;
            at = at->nextInFocusChain();
        } while (at != print && chain.size() < 10);
        EXPECT_EQ(chain, (QList<QWidget*>{print, box, choose, exit}));
        w.close();
    }
}

TEST_F(MainWindow, PrintFollowsTheFileBox) {
    struct Case {
        const char* name;
        std::optional<QByteArray> settings;
        bool printEnabled;
    } cases[] = {
        {"blank path (spaces only)", QByteArray("1,1,25,25,0,0,0.325,\"   \"\r\n"), false},
        {"a path", QByteArray("1,1,25,25,0,0,0.325,\"/d/codes.txt\"\r\n"), true},
        {"no settings file: the example path", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(settingsPath);
        if (c.settings)
            writeSettings(*c.settings);
        quarnelcode w(lintra);
        EXPECT_EQ(w.Text2->text(), Module1::Settings.DataFile);
        EXPECT_EQ(w.Command2->isEnabled(), c.printEnabled);
        EXPECT_EQ(Module1::SettingsPath, settingsPath);
    }
    quarnelcode w(lintra);
    w.Text2->setText(" ");
    EXPECT_FALSE(w.Command2->isEnabled());
    w.Text2->setText(" /x ");
    EXPECT_TRUE(w.Command2->isEnabled());
}

TEST_F(MainWindow, FileChoice) {
    writeSettings("1,1,25,25,0,0,0.325,\"/d/stored.txt\"\r\n");
    quarnelcode w(lintra);
    ASSERT_EQ(text(w.Text2), "/d/stored.txt");

    // A confirmed name, existing or not, goes into the box only.
    script.openAnswers = {QString("/d/picked, new.txt"), std::nullopt};
    w.Command3->click();
    EXPECT_EQ(script.lastFlags, 4);
    EXPECT_EQ(text(w.Text2), "/d/picked, new.txt");
    EXPECT_TRUE(w.Command2->isEnabled());
    EXPECT_EQ(Module1::Settings.DataFile.toStdString(), "/d/stored.txt");

    // Cancel empties the box and so disables Print, even though a path was shown.
    w.Command3->click();
    EXPECT_EQ(text(w.Text2), "");
    EXPECT_FALSE(w.Command2->isEnabled());
    EXPECT_EQ(script.openCalls, 2);
    EXPECT_TRUE(w.Command4->isEnabled());
    EXPECT_TRUE(w.mopz->isEnabled());
}

TEST_F(MainWindow, OptionsThenCancelRefreshesTheBoxFromTheSettings) {
    writeSettings("1,1,25,25,0,0,0.325,\"/d/first.txt\"\r\n");
    quarnelcode w(lintra);
    script.openAnswers = {QString("/d/picked.txt")};
    w.Command3->click();
    ASSERT_EQ(text(w.Text2), "/d/picked.txt");

    struct Case {
        const char* name;
        QString commandLine;
        const char* shown;
    } cases[] = {{"the stored path", "", "/d/second.txt"},
                 {"lintra: the command line", "  /d/cmd.txt ", "/d/cmd.txt"}};
    // The file changed on disk meanwhile: the dialog reads it when it opens.
    writeSettings("1,1,25,25,0,0,0.325,\"/d/second.txt\"\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Module1::CommandLine = c.commandLine;
        bool sawDialog = false;
        whenModalAppears([&](QWidget* modal) {
            sawDialog = modal->objectName() == "Parametri";
            if (auto* cancel = modal->findChild<QPushButton*>("Command3"))
                cancel->click();
            else
                modal->close();
        });
        w.mopz->trigger();
        EXPECT_TRUE(sawDialog);
        EXPECT_EQ(text(w.Text2), c.shown);
    }
    EXPECT_EQ(script.openCalls, 1);
}

TEST_F(MainWindow, ExitClosesWithoutWritingTheSettings) {
    for (bool byWindowManager : {false, true}) {
        SCOPED_TRACE(byWindowManager ? "closed by the window manager" : "Exit button");
        QFile::remove(settingsPath);
        quarnelcode w(quarnel);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        Module1::Settings.TopMargin = 99; // a change in memory must not reach the file
        if (byWindowManager)
            w.close();
        else
            w.Command4->click();
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(QFile::exists(settingsPath));
    }
}

TEST_F(MainWindow, WebOpensTheSiteAddressThroughTheDesktop) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    quarnelcode w(lintra);
    w.m2Web->trigger();
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl(WebSiteAddress));
    EXPECT_TRUE(WebSiteAddress.startsWith("https://"));
}

#include "main_window_test.moc"
