#pragma once

// One-pole low-pass that damps the highs of a pipe on every pass.
struct PipeDamper
{
    float state = 0.0f;
    float coef = 0.0f;

    float process (float x) noexcept
    {
        state = x + (state - x) * coef;
        return state;
    }
};
