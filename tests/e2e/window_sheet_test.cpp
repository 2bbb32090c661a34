// The window programs' parameters dialog and Print as a user meets them with the keyboard: a sheet picked by
// its maker's code fills the grid labelsheet writes for that program, and a faulty layout is asked about
// before the printer is chosen.
#include "code39/code39_symbology.h"
#include "frame/printing/fonts.h"
#include "frame/settings/program_profiles.h"
#include "frame/settings/settings.h"
#include "frame/windows/common_dialog.h"
#include "frame/windows/main_window.h"
#include "gtin13/gtin13_symbology.h"
#include "support/when_modal.h"
#include "support/window_print.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// The record a settings file holds, read as the program reads its own.
Module1::SettingsRecord settingsIn(const QByteArray& content, const AppProfile& profile) {
    Module1::SettingsRecord record;
    Module1::parseSettingsLine(content, profile.hasLineThickness, record);
    return record;
}

// Access keys go to the window with the keyboard focus; a loaded machine hands it over late.
void waitForKeyboard(QWidget* window) {
    window->activateWindow();
    for (int k = 0; k < 500 && QGuiApplication::focusWindow() != window->windowHandle(); ++k)
        QTest::qWait(10);
    EXPECT_EQ(QGuiApplication::focusWindow(), window->windowHandle()) << "no keyboard focus";
}

} // namespace

TEST(WindowSheet, AMakersCodeTypedInTheSheetListFillsTheGridLabelsheetWrites) {
    installFontSubstitutions();
    struct Case {
        AppProfile profile;
        const char* code;
        const char* symbology;
    } cases[] = {
        {quarnelProfile(&gtin13Symbology()), "L7160", "gtin13"},
        {lintraProfile(&code39Symbology()), "L7163", "code39"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.code);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString data = dir.filePath("codes.txt");
        c.profile.settingsFileName = QStringLiteral("window_sheet_test_%1.inf").arg(c.symbology);
        // The programs' defaults, with a data file.
        Module1::SettingsRecord start;
        start.DataFile = data;
        const QString settingsPath = writeProgramSettings(c.profile, start);
        Module1::CommandLine.clear();

        const QString expectedPath = dir.filePath("expected.inf");
        QProcess labelsheet;
        labelsheet.start(LABELSHEET_EXE, {"--symbology", c.symbology, "--data", data, "--sheet", c.code,
                                          "--write-settings", expectedPath});
        ASSERT_TRUE(labelsheet.waitForFinished(60000));
        ASSERT_EQ(labelsheet.exitCode(), 0) << labelsheet.readAllStandardError().toStdString();
        const Module1::SettingsRecord expected = settingsIn(readFile(expectedPath), c.profile);

        {
            quarnelcode window(c.profile);
            window.show();
            waitForKeyboard(&window);
            // Alt+O opens the dialog; there Alt+S reaches the sheet list, the code and Enter pick the sheet,
            // and Alt+O is OK.
            bool answered = false;
            whenModalAppears([&](QWidget* dialog) {
                EXPECT_EQ(dialog->objectName(), "Parametri");
                waitForKeyboard(dialog);
                QTest::keyClick(dialog, Qt::Key_S, Qt::AltModifier);
                QWidget* list = QApplication::focusWidget();
                if (!list) {
                    ADD_FAILURE() << "Alt+S focused nothing";
                    list = dialog;
                }
                EXPECT_TRUE(list->objectName() == "SheetList" ||
                            list->parentWidget()->objectName() == "SheetList");
                QTest::keyClicks(list, c.code);
                QTest::keyClick(list, Qt::Key_Return);
                EXPECT_TRUE(dialog->isVisible()) << "Enter picks the sheet, it does not close the dialog";
                QTest::keyClick(dialog, Qt::Key_O, Qt::AltModifier);
                answered = true;
            });
            // Whatever fails above, the dialog must not stay open: the test would wait for ever.
            QTimer guard;
            QObject::connect(&guard, &QTimer::timeout, [] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    ADD_FAILURE() << "the dialog stayed open";
                    dialog->reject();
                }
            });
            guard.start(20000);
            QTest::keyClick(&window, Qt::Key_O, Qt::AltModifier);
            EXPECT_TRUE(answered) << "Alt+O opened no dialog";
        }
        const QByteArray saved = readFile(settingsPath);
        QFile::remove(settingsPath);
        Module1::Profile = nullptr;
        const Module1::SettingsRecord got = settingsIn(saved, c.profile);
        EXPECT_EQ(got.LabelsPerRow, expected.LabelsPerRow) << saved.toStdString();
        EXPECT_EQ(got.TotalRows, expected.TotalRows);
        EXPECT_EQ(got.TopMargin, expected.TopMargin);
        EXPECT_EQ(got.LeftMargin, expected.LeftMargin);
        EXPECT_EQ(got.HorizontalSpace, expected.HorizontalSpace);
        EXPECT_EQ(got.VerticalSpace, expected.VerticalSpace);
        EXPECT_EQ(got.LineThickness, expected.LineThickness);
        EXPECT_EQ(got.DataFile, data) << "the data file stays the dialog's";
    }
}

TEST(WindowSheet, PrintAsksFirstAboutAFaultyLayoutAndCancelPrintsNothing) {
    installFontSubstitutions();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AppProfile profile = quarnelProfile(&gtin13Symbology());
    profile.settingsFileName = "window_sheet_test_pitch0.inf";
    // 30 good lines, three a row, and a row pitch of 0: every row lies on the first.
    const QString data = dir.filePath("codes.txt");
    {
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int k = 0; k < 30; ++k)
            f.write("4006381333931\n");
    }
    const QString settingsPath = writeProgramSettings(profile, {3, 10, 15, 20, 40, 0, data});
    Module1::CommandLine.clear();
    ScriptedCommonDialogBackend script; // no printer answer: the printer dialog must not be reached
    ScopedCommonDialogBackend scope(script);
    {
        quarnelcode window(profile);
        window.show();
        QString asked;
        QStringList buttons;
        bool closed = false;
        whenModalAppears([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr) << modal->metaObject()->className();
            asked = box->text();
            waitForKeyboard(box);
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            // Alt+C is Cancel.
            QTest::keyClick(modal, Qt::Key_C, Qt::AltModifier);
            // A button's access key clicks it a moment later, as a mouse click shows.
            for (int k = 0; k < 200 && modal->isVisible(); ++k)
                QTest::qWait(10);
            closed = !modal->isVisible();
            if (!closed)
                box->reject();
        });
        window.Command2->click();
        EXPECT_TRUE(asked.contains("27 defects")) << asked.toStdString();
        EXPECT_TRUE(asked.contains("label 4 (page 1, row 2, column 1) reaches")) << asked.toStdString();
        EXPECT_TRUE(closed) << "Alt+C closes the question";
        EXPECT_EQ(buttons, QStringList({"&Print anyway/Stampa comunque", "&Cancel/Annulla"}));
        EXPECT_TRUE(window.isVisible()) << "Cancel keeps the window";
        EXPECT_EQ(script.printerCalls, 0) << "nothing goes to a printer";
    }
    QFile::remove(settingsPath);
    Module1::Profile = nullptr;
}
