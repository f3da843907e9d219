// Runs the tunnel engine as the audio processor does: setParameters once per
// 512-sample block, updateCoefficients once per chunk of at most 32 samples,
// processSample once per stereo sample, at 48 kHz, on stereo noise, with
// flush-to-zero and denormals-are-zero set as the processor sets them.
//
// Counters: ns_per_sample, CPU time per stereo sample (shown as e.g. "49.5ns");
// realtime, seconds of audio processed per second of CPU time (shown as e.g.
// "420/s", since the library prints rates per second: read it as 420x).

#include "engine/TunnelEngine.h"

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int chunkSize = 32;
constexpr int noiseSeconds = 2;

EngineParameters rostgrop()
{
    EngineParameters p;
    p.lengd = 26.0f;
    p.diameter = 320.0f;
    p.kondens = 0.45f;
    p.vakuum = 0.55f;
    p.insug = 130.0f;
    p.sirap = 22.0f;
    p.rost = 0.75f;
    p.skarv = 0.8f;
    p.blandning = 0.38f;
    p.niva = 0.0f;
    return p;
}

// Uniform noise peaking at -12 dBFS, different on each side.
std::vector<float> makeNoise (size_t frames)
{
    std::vector<float> noise (frames * 2);
    uint32_t state = 0x2545f491u;
    for (auto& x : noise)
    {
        state = state * 1664525u + 1013904223u;
        x = (static_cast<float> (state >> 8) / 16777216.0f * 2.0f - 1.0f) * 0.25f;
    }
    return noise;
}

class DenormalsOff
{
public:
    DenormalsOff() : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040u); }
    ~DenormalsOff() { _mm_setcsr (saved); }

private:
    unsigned int saved;
};

void runEngine (benchmark::State& state, const EngineParameters& params)
{
    const DenormalsOff denormalsOff;
    const auto frames = static_cast<size_t> (noiseSeconds * sampleRate);
    const auto noise = makeNoise (frames);
    std::vector<float> left (blockSize), right (blockSize);

    TunnelEngine engine;
    engine.setParameters (params);
    engine.prepare (sampleRate);

    size_t position = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            left[static_cast<size_t> (i)] = noise[2 * (position + static_cast<size_t> (i))];
            right[static_cast<size_t> (i)] = noise[2 * (position + static_cast<size_t> (i)) + 1];
        }
        position = (position + blockSize) % (frames - blockSize);

        engine.setParameters (params);
        for (int start = 0; start < blockSize; start += chunkSize)
        {
            engine.updateCoefficients (false);
            for (int i = start; i < start + chunkSize; ++i)
                engine.processSample (left[static_cast<size_t> (i)], right[static_cast<size_t> (i)]);
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }

    const auto samples = static_cast<double> (state.iterations()) * blockSize;
    state.SetItemsProcessed (static_cast<int64_t> (samples));
    state.counters["ns_per_sample"] = benchmark::Counter (samples,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}

void BM_DefaultParameters (benchmark::State& state) { runEngine (state, EngineParameters {}); }
void BM_Rostgrop (benchmark::State& state) { runEngine (state, rostgrop()); }
} // namespace

BENCHMARK (BM_DefaultParameters);
BENCHMARK (BM_Rostgrop);

BENCHMARK_MAIN();
