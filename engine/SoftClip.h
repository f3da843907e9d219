#pragma once

#include <cmath>

// Transparent up to 0.9, then a tanh knee that never lets the magnitude pass 1.0.
inline float softClip (float x) noexcept
{
    const float a = std::fabs (x);
    if (a <= 0.9f)
        return x;
    const float shaped = 0.9f + 0.1f * std::tanh ((a - 0.9f) / 0.1f);
    return x < 0.0f ? -shaped : shaped;
}
