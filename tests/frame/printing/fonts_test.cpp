// The faces the windows and labels name resolve to the metric-compatible Liberation fonts.
#include "frame/printing/fonts.h"

#include <QFont>
#include <QFontInfo>
#include <gtest/gtest.h>

TEST(Fonts, SubstitutesResolveToLiberation) {
    installFontSubstitutions();
    const struct {
        const char* asked;
        const char* resolved;
    } cases[] = {{"MS Sans Serif", "Liberation Sans"},
                 {"times new roman", "Liberation Serif"},
                 {"Times New Roman", "Liberation Serif"}};
    for (const auto& c : cases) {
        QFont font(c.asked, 10);
        font.setBold(true);
        EXPECT_EQ(QFontInfo(font).family().toStdString(), c.resolved) << c.asked;
    }
}
