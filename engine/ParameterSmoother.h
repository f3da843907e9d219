#pragma once

#include <cmath>

// Per-sample one-pole glide: the distance to the target shrinks to 1/e in tau seconds.
struct ParameterSmoother
{
    float current = 0.0f;
    float target = 0.0f;
    float coef = 0.0f;

    void snap (float value, float tauSeconds, float sampleRate)
    {
        current = target = value;
        coef = std::exp (-1.0f / (sampleRate * tauSeconds));
    }

    void setTarget (float value) noexcept { target = value; }

    float step() noexcept
    {
        current = target + (current - target) * coef;
        return current;
    }
};
