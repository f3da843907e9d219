#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Power-of-two circular delay line with linear-interpolated fractional reads.
// Every index is masked, so a delay longer than the line reads stale data but
// never leaves the buffer.
struct DelayLine
{
    std::vector<float> buffer;
    int32_t mask = 0;
    int32_t writeIndex = 0;

    void allocate (float maxSeconds, float sampleRate)
    {
        const int32_t n = static_cast<int32_t> (std::ceil (sampleRate * maxSeconds)) + 8;
        int32_t size = 1;
        while (size < n)
            size *= 2;

        buffer.assign (static_cast<size_t> (size), 0.0f);
        mask = size - 1;
        writeIndex = 0;
    }

    void write (float x) noexcept
    {
        buffer[static_cast<size_t> (writeIndex)] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    // A read after this sample's write with d = 1 returns the value just written.
    float read (float delaySamples) const noexcept
    {
        const float p = static_cast<float> (writeIndex) - delaySamples;
        const auto i = static_cast<int32_t> (std::floor (p));
        const float frac = p - static_cast<float> (i);
        const float a = buffer[static_cast<size_t> (i & mask)];
        const float b = buffer[static_cast<size_t> ((i + 1) & mask)];
        return a + (b - a) * frac;
    }

    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    bool isAllocated() const noexcept { return ! buffer.empty(); }
};
