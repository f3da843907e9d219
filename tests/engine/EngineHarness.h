#pragma once

#include "engine/TunnelEngine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Drives the engine the way the audio processor does.

inline constexpr size_t blockSize = 512;
inline constexpr size_t chunkSize = 32;

// setParameters, then prepare: the order the processor uses before playback.
inline TunnelEngine makePreparedEngine (const EngineParameters& p, double sampleRate)
{
    TunnelEngine engine;
    engine.setParameters (p);
    engine.prepare (sampleRate);
    return engine;
}

// setParameters once per block of 512, updateCoefficients once per chunk of 32,
// processSample in place; afterSample (index) runs after every stereo sample.
template <typename AfterSample>
void runLikeProcessor (TunnelEngine& engine, const EngineParameters& p, std::vector<float>& left,
                       std::vector<float>& right, AfterSample afterSample)
{
    const size_t n = std::min (left.size(), right.size());
    for (size_t block = 0; block < n; block += blockSize)
    {
        engine.setParameters (p);
        const size_t blockEnd = std::min (n, block + blockSize);
        for (size_t chunk = block; chunk < blockEnd; chunk += chunkSize)
        {
            engine.updateCoefficients (false);
            const size_t chunkEnd = std::min (blockEnd, chunk + chunkSize);
            for (size_t i = chunk; i < chunkEnd; ++i)
            {
                engine.processSample (left[i], right[i]);
                afterSample (i);
            }
        }
    }
}

inline void runLikeProcessor (TunnelEngine& engine, const EngineParameters& p, std::vector<float>& left,
                              std::vector<float>& right)
{
    runLikeProcessor (engine, p, left, right, [] (size_t) {});
}

// Reproducible uniform noise in [-amplitude, amplitude].
inline std::vector<float> makeNoise (size_t n, float amplitude, uint32_t seed)
{
    std::vector<float> noise (n);
    uint32_t state = seed;
    for (auto& x : noise)
    {
        state = state * 1664525u + 1013904223u;
        x = (static_cast<float> (state >> 8) / 16777216.0f * 2.0f - 1.0f) * amplitude;
    }
    return noise;
}

// Settings that leave only the room: no dry signal, no ducking, no saturation,
// no mid-band delay, no split.
inline EngineParameters wetOnlyParameters()
{
    EngineParameters p;
    p.vakuum = 0.0f;
    p.rost = 0.0f;
    p.sirap = 0.0f;
    p.skarv = 0.0f;
    p.blandning = 1.0f;
    p.niva = 0.0f;
    return p;
}

// The mono band below 150 Hz reaches the output at unity whatever the mix. A
// crossover built from the same filter sections reproduces it, so that it can
// be taken away from an output to leave the dry and wet parts.
inline std::vector<float> lowBandOfMean (const std::vector<float>& left, const std::vector<float>& right,
                                         float sampleRate)
{
    StateVariableFilter stages[2];
    stages[0].setup (150.0f, 1.4142135f, sampleRate);
    stages[1].setup (150.0f, 1.4142135f, sampleRate);
    std::vector<float> low (left.size());
    for (size_t i = 0; i < left.size(); ++i)
        low[i] = stages[1].tick (stages[0].tick ((left[i] + right[i]) * 0.5f).low).low;
    return low;
}

struct StereoSignal
{
    std::vector<float> left, right;
};

// The wet output for a given stereo input, with the low band taken away.
inline StereoSignal wetResponse (const EngineParameters& p, double sampleRate, const StereoSignal& input)
{
    auto engine = makePreparedEngine (p, sampleRate);
    StereoSignal out = input;
    runLikeProcessor (engine, p, out.left, out.right);
    const auto low = lowBandOfMean (input.left, input.right, static_cast<float> (sampleRate));
    for (size_t i = 0; i < low.size(); ++i)
    {
        out.left[i] -= low[i];
        out.right[i] -= low[i];
    }
    return out;
}

inline StereoSignal stereoImpulse (size_t n, float left, float right)
{
    StereoSignal s { std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f) };
    s.left[0] = left;
    s.right[0] = right;
    return s;
}
