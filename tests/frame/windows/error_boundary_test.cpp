// An error escaping a window event is shown by name and ends the program with a non-zero status.
#include "frame/windows/error_boundary.h"

#include "support/when_modal.h"

#include <QMessageBox>
#include <gtest/gtest.h>

#include <stdexcept>

TEST(ErrorBoundary, EscapingErrorIsShownAndEndsTheProgram) {
    EXPECT_FALSE(programEnding());
    EXPECT_EQ(programExitStatus(), 0);
    bool ran = false;
    guardEvent([&] { ran = true; }); // an event that traps its own errors, or has none, just runs
    EXPECT_TRUE(ran);

    QString shown;
    whenModalAppears([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            shown = box->text();
        modal->close();
    });
    guardEvent([] { throw RuntimeError::fileNotFound("/d/gone.txt"); });
    EXPECT_EQ(shown.toStdString(), "Run-time error '53':\n\nFile not found: /d/gone.txt");
    EXPECT_TRUE(programEnding());
    EXPECT_EQ(programExitStatus(), 1);

    // Once the program is ending, later events do nothing and show nothing more.
    ran = false;
    guardEvent([&] {
        ran = true;
        throw std::runtime_error("second");
    });
    EXPECT_FALSE(ran);
}
