// The common dialogs: Cancel as an error when asked for, the chosen file and printer, and the real Qt
// dialogs.
#include "frame/windows/common_dialog.h"

#include "frame/core/errors.h"
#include "support/when_modal.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

int errorNumberOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}

} // namespace

TEST(CommonDialog, ScriptedOpenAndPrinterAnswers) {
    QWidget owner;
    CommonDialog dialog(&owner, "CommonDialog2");
    EXPECT_EQ(dialog.objectName(), "CommonDialog2");
    EXPECT_EQ(dialog.parent(), &owner);
    ScriptedCommonDialogBackend script;
    ScopedCommonDialogBackend installed(script);

    script.openAnswers = {QString("/d/first.txt"), std::nullopt, std::nullopt};
    dialog.Flags = 4;
    dialog.CancelError = true;
    dialog.ShowOpen();
    EXPECT_EQ(dialog.FileName.toStdString(), "/d/first.txt");
    EXPECT_EQ(script.lastFlags, 4);
    // Cancel with CancelError set: the show call fails with "Cancel was selected".
    EXPECT_EQ(errorNumberOf([&] { dialog.ShowOpen(); }), RuntimeError::CancelSelected);
    // Without CancelError, Cancel just returns and leaves FileName as it was.
    dialog.CancelError = false;
    EXPECT_EQ(errorNumberOf([&] { dialog.ShowOpen(); }), 0);
    EXPECT_EQ(dialog.FileName.toStdString(), "/d/first.txt");
    EXPECT_EQ(script.openCalls, 3);

    CommonDialog printerDialog(&owner, "CommonDialog1");
    QTemporaryDir dir;
    script.printerAnswers = {false, true};
    script.pdfOutputFile = dir.filePath("out.pdf");
    printerDialog.CancelError = true;
    EXPECT_EQ(errorNumberOf([&] { printerDialog.ShowPrinter(); }), RuntimeError::CancelSelected);
    EXPECT_FALSE(printerDialog.confirmed());
    printerDialog.ShowPrinter();
    EXPECT_TRUE(printerDialog.confirmed());
    ASSERT_NE(printerDialog.printer(), nullptr);
    EXPECT_EQ(printerDialog.printer()->outputFileName(), script.pdfOutputFile);
    // An exhausted script answers Cancel.
    EXPECT_EQ(errorNumberOf([&] { printerDialog.ShowPrinter(); }), RuntimeError::CancelSelected);
}

TEST(CommonDialog, RealFileDialogAcceptsANameThatDoesNotExist) {
    QTemporaryDir dir;
    const QString typed = dir.filePath("not-there-yet.txt");
    ASSERT_FALSE(QFile::exists(typed));
    QWidget owner;
    CommonDialog dialog(&owner, "CommonDialog2");
    dialog.Flags = 4;
    dialog.CancelError = true;

    bool seen = false;
    whenModalAppears([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        if (!fileDialog) {
            ADD_FAILURE() << modal->metaObject()->className();
            modal->close();
            return;
        }
        seen = true;
        EXPECT_EQ(fileDialog->fileMode(), QFileDialog::AnyFile);
        EXPECT_EQ(fileDialog->acceptMode(), QFileDialog::AcceptOpen);
        auto* nameBox = fileDialog->findChild<QLineEdit*>("fileNameEdit");
        if (!nameBox) {
            fileDialog->reject();
            FAIL() << "no file name box";
        }
        // Keys reach the dialog's default button only once its window is up and active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(fileDialog));
        nameBox->setFocus();
        QTest::keyClicks(nameBox, typed);
        QTest::keyClick(nameBox, Qt::Key_Return);
        if (fileDialog->isVisible()) { // the Return did not accept: leave the loop, the check below fails
            ADD_FAILURE() << "the dialog refused the name";
            fileDialog->reject();
        }
    });
    EXPECT_EQ(errorNumberOf([&] { dialog.ShowOpen(); }), 0);
    EXPECT_TRUE(seen);
    EXPECT_EQ(dialog.FileName.toStdString(), QDir::toNativeSeparators(typed).toStdString());
}

TEST(CommonDialog, RealPrinterDialogCancelIsAnError) {
    QWidget owner;
    CommonDialog dialog(&owner, "CommonDialog1");
    dialog.CancelError = true;
    bool seen = false;
    whenModalAppears([&](QWidget* modal) {
        seen = qobject_cast<QPrintDialog*>(modal) != nullptr;
        EXPECT_TRUE(seen) << modal->metaObject()->className();
        modal->close();
    });
    EXPECT_EQ(errorNumberOf([&] { dialog.ShowPrinter(); }), RuntimeError::CancelSelected);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(dialog.confirmed());
}
