// quarnel printing past the limits: the row counter past 32767 or a row beyond the float range ends the job
// with the Overflow message and a non-zero status; the pages drawn before the failure are kept.
#include "frame/settings/program_profiles.h"
#include "gtin13/gtin13_symbology.h"
#include "support/child_test.h"
#include "support/window_print.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const AppProfile kQuarnel = [] {
    AppProfile p = quarnelProfile(&gtin13Symbology());
    p.settingsFileName = "gtin13_overflow_test.inf";
    return p;
}();

QByteArray codes(int n) {
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes += "4006381333931\n";
    return bytes;
}

struct Case {
    const char* name;
    int16_t perRow, rows;
    float top, vpitch;
    int lines;
};

const Case kCases[] = {
    // No page is ever requested: rows run down past the page, and row 32768 overflows the counter.
    {"row counter past 32767", 1, 0, 20, 40, 32768},
    // Row 2 would stand at 3e38 + 3e38 mm.
    {"huge top margin and row pitch", 1, 3, 3e38f, 3e38f, 2},
};

} // namespace

CHILD_TEST(Gtin13OverflowChild, PrintOneCase) {
    const Case& c = kCases[qEnvironmentVariableIntValue("LABELS_OVERFLOW_CASE")];
    Module1::SettingsRecord settings;
    settings.LabelsPerRow = c.perRow;
    settings.TotalRows = c.rows;
    settings.TopMargin = c.top;
    settings.VerticalSpace = c.vpitch;
    QTemporaryDir dir;
    const WindowPrint r = printThroughWindow(kQuarnel, settings, codes(c.lines), dir.path());
    EXPECT_EQ(r.message.toStdString(), "Run-time error '6':\n\nOverflow");
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.pages, 1) << "the page drawn before the failure is kept";
}

TEST(Gtin13Overflow, ErrorMessageAndNonZeroEnd) {
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].name);
        QProcessEnvironment env;
        env.insert("LABELS_OVERFLOW_CASE", QString::number(i));
        const ChildOutcome child = runChildTest("Gtin13OverflowChild.PrintOneCase", env);
        EXPECT_TRUE(child.passed) << child.output.constData();
    }
}
