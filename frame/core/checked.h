// Checked arithmetic for the 16-bit counters and the float hand-over to the printer surface.
#pragma once

#include "frame/core/errors.h"

#include <cmath>
#include <cstdint>
#include <limits>

// a + b as a 16-bit signed value; leaving -32768..32767 raises Overflow.
inline int16_t checkedAdd16(int16_t a, int b) {
    const int sum = int(a) + b;
    if (sum < std::numeric_limits<int16_t>::min() || sum > std::numeric_limits<int16_t>::max())
        throw RuntimeError::overflow();
    return int16_t(sum);
}

// A 64-bit coordinate rounded to the 32-bit float the printer takes; beyond the float range raises Overflow.
inline float toFloatChecked(double v) {
    // Checked before the cast: converting a double beyond the float range is undefined behaviour.
    if (!(std::fabs(v) <= double(std::numeric_limits<float>::max())))
        throw RuntimeError::overflow();
    return float(v);
}
