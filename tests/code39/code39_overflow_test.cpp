// lintra printing past the limits: a coordinate beyond the float range (huge margins, gaps, module widths) or
// a grid counter past 32767 ends the job with the Overflow message and a non-zero status; the pages drawn
// before the failure are kept.
#include "code39/code39_symbology.h"
#include "frame/settings/program_profiles.h"
#include "support/child_test.h"
#include "support/window_print.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

namespace {

const AppProfile kLintra = [] {
    AppProfile p = lintraProfile(&code39Symbology());
    p.settingsFileName = "code39_overflow_test.inf";
    return p;
}();

constexpr float kFloatMax = std::numeric_limits<float>::max();

struct Case {
    const char* name;
    Module1::SettingsRecord settings;
    QByteArray data;
    bool overflows;
    int pages; // pages of the completed document: what was drawn before the failure
};

Module1::SettingsRecord grid(int16_t perRow, int16_t rows, float left, float hgap, float top, float vpitch,
                             float lineThickness = Module1::kLineThicknessFloor) {
    return {perRow, rows, top, left, hgap, vpitch, {}, lineThickness};
}

QByteArray lines(int n) {
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes += "L" + QByteArray::number(i) + "\r\n";
    return bytes;
}

const Case kCases[] = {
    // The first label stands at 3e38 mm (off the page, so the page stays blank); the second would start at
    // 3e38 + 67.6 + 3e38, beyond the float range.
    {"huge left margin and gap", grid(2, 1, 3e38f, 3e38f, 20, 20), lines(2), true, 1},
    // Row 2 would be at 3e38 + 3e38.
    {"huge top margin and row pitch", grid(1, 5, 20, 0, 3e38f, 3e38f), lines(2), true, 1},
    // The limit itself is no error: 20 + 67.6 + FLT_MAX rounds to FLT_MAX in 64 bits, so label 2 and its
    // modules stand at the largest float, off the page, and the job ends normally.
    {"largest float as gap", grid(3, 1, 20, kFloatMax, 20, 20), lines(2), false, 1},
    // The first module is 3.4e38 mm wide; the second's right edge lies at twice that.
    {"module width 3.4e38", grid(1, 1, 20, 0, 20, 20, 3.4e38f), lines(1), true, 1},
    // A row that never wraps: the column counter reaches 32767 at label 32767, and label 32768 overflows.
    // Labels 4 on lie beyond the page's right edge.
    {"column counter past 32767", grid(-1, 1, 20, 10, 20, 20), lines(32768), true, 1},
};

} // namespace

CHILD_TEST(Code39OverflowChild, PrintOneCase) {
    const Case& c = kCases[qEnvironmentVariableIntValue("LABELS_OVERFLOW_CASE")];
    QTemporaryDir dir;
    const WindowPrint r = printThroughWindow(kLintra, c.settings, c.data, dir.path());
    EXPECT_EQ(r.message.toStdString(), c.overflows ? "Run-time error '6':\n\nOverflow" : "");
    EXPECT_EQ(r.exitStatus, c.overflows ? 1 : 0);
    EXPECT_EQ(r.pages, c.pages);
}

TEST(Code39Overflow, ErrorMessageAndNonZeroEnd) {
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].name);
        QProcessEnvironment env;
        env.insert("LABELS_OVERFLOW_CASE", QString::number(i));
        const ChildOutcome child = runChildTest("Code39OverflowChild.PrintOneCase", env);
        EXPECT_TRUE(child.passed) << child.output.constData();
    }
}
