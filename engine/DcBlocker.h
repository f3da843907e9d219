#pragma once

// One-pole DC blocker; R = exp(-2*pi*fc / sampleRate) sets the corner.
struct DcBlocker
{
    float x1 = 0.0f;
    float y1 = 0.0f;
    float R = 0.995f;

    float process (float x) noexcept
    {
        const float y = R * y1 + (x - x1);
        x1 = x;
        y1 = y;
        return y;
    }

    void clearState() noexcept { x1 = y1 = 0.0f; }
};
