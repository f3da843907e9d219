#pragma once

#include <algorithm>

// The ten plain values the processor hands the engine once per block.
struct EngineParameters
{
    float lengd = 29.0f;      // ms, base pipe length
    float diameter = 220.0f;  // Hz, pipe resonance
    float kondens = 0.4f;     // 0..1, damping and decay
    float vakuum = 0.6f;      // 0..1, ducking depth
    float insug = 121.0f;     // ms, ducking release (after tempo sync)
    float sirap = 12.0f;      // ms, mid-band delay of the wet signal
    float rost = 0.2f;        // 0..1, saturation of the wet signal
    float skarv = 0.5f;       // 0..1, split of the left/right pre-delays
    float blandning = 0.35f;  // 0..1, dry/wet balance
    float niva = 0.0f;        // dB, output gain
};

// Pipe lengths as fractions of lengd: 11 : 17 : 29 : 43.
constexpr float pipeRatios[4] = { 0.37931034f, 0.5862069f, 1.0f, 1.4827586f };

// The time in seconds the room takes to fall 60 dB: the engine sets the pipes'
// feedback gains from it and the editor shows it, so both use this one formula.
inline float decaySeconds (float kondens, float lengd) noexcept
{
    const float kc = std::clamp (kondens, 0.0f, 1.0f);
    const float lenNorm = std::clamp ((lengd - 5.0f) / 80.0f, 0.0f, 1.0f);
    return (2.2f - 1.85f * kc) * (lenNorm + 0.5f);
}
