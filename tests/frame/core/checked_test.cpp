// 16-bit counters and the float hand-over raise Overflow exactly at their limits.
#include "frame/core/checked.h"

#include <gtest/gtest.h>

TEST(Checked, Add16WithinAndPastTheLimits) {
    EXPECT_EQ(checkedAdd16(32766, 1), 32767);
    EXPECT_EQ(checkedAdd16(-32767, -1), -32768);
    for (auto [a, b] : {std::pair{int16_t(32767), 1}, {int16_t(-32768), -1}}) {
        try {
            checkedAdd16(a, b);
            FAIL() << a << " + " << b;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), RuntimeError::Overflow);
        }
    }
}

TEST(Checked, FloatHandOver) {
    EXPECT_EQ(toFloatChecked(0.1), 0.1f);
    EXPECT_EQ(toFloatChecked(3.4028234663852886e38), std::numeric_limits<float>::max());
    for (double v : {1e39, -1e39, double(NAN), double(INFINITY)})
        EXPECT_THROW(toFloatChecked(v), RuntimeError) << v;
}
