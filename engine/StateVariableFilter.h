#pragma once

#include <algorithm>
#include <cmath>

// Trapezoidal-integrated (topology-preserving) state-variable filter section.
// With k = sqrt(2) a section is a second-order Butterworth; two in cascade make
// a fourth-order Linkwitz-Riley low-pass or high-pass.
struct StateVariableFilter
{
    float ic1 = 0.0f;
    float ic2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float k = 1.414f;

    struct Output
    {
        float band;
        float low;
    };

    void setup (float cutoffHz, float damping, float sampleRate)
    {
        const float fc = std::min (cutoffHz, 0.45f * sampleRate);
        const float g = std::tan (fc * 3.1415927f / sampleRate);
        a1 = 1.0f / (1.0f + g * (g + damping));
        a2 = g * a1;
        a3 = g * a2;
        k = damping;
    }

    Output tick (float x) noexcept
    {
        const float d = x - ic2;
        const float band = a1 * ic1 + a2 * d;
        const float low = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        return { band, low };
    }

    float tickHigh (float x) noexcept
    {
        const auto out = tick (x);
        return x - k * out.band - out.low;
    }

    void clearState() noexcept { ic1 = ic2 = 0.0f; }
};

// Fourth-order high-pass of one channel: two high-pass sections in cascade.
inline float highPass4 (StateVariableFilter (&stages)[2], float x) noexcept
{
    const float h = stages[0].tickHigh (x);
    return stages[1].tickHigh (h);
}
