// Runs the tunnel engine as the audio processor does: setParameters once per
// 512-sample block, updateCoefficients once per chunk of at most 32 samples,
// processSample once per stereo sample, at 48 kHz, on stereo noise, with
// flush-to-zero and denormals-are-zero set as the processor sets them.
//
// Counters: ns_per_sample, CPU time per stereo sample (shown as e.g. "49.5ns");
// realtime, seconds of audio processed per second of CPU time (shown as e.g.
// "420/s", since the library prints rates per second: read it as 420x).

#include "tests/engine/EngineHarness.h"

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int noiseSeconds = 2;

// The factory preset "Rostgrop": the saturation runs on every sample. In the
// order lengd, diameter, kondens, vakuum, insug, sirap, rost, skarv,
// blandning, niva.
const EngineParameters rostgrop { 26.0f, 320.0f, 0.45f, 0.55f, 130.0f, 22.0f, 0.75f, 0.8f, 0.38f, 0.0f };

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
    // Uniform noise peaking at -12 dBFS, different on each side.
    const auto noiseL = makeNoise (frames, 0.25f, 0x2545f491u);
    const auto noiseR = makeNoise (frames, 0.25f, 0x9e3779b9u);
    std::vector<float> left (blockSize), right (blockSize);

    auto engine = makePreparedEngine (params, sampleRate);

    size_t position = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < blockSize; ++i)
        {
            left[i] = noiseL[position + i];
            right[i] = noiseR[position + i];
        }
        position = (position + blockSize) % (frames - blockSize);

        // One block of blockSize samples, as the processor runs it.
        runLikeProcessor (engine, params, left, right);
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
void BM_Rostgrop (benchmark::State& state) { runEngine (state, rostgrop); }
} // namespace

BENCHMARK (BM_DefaultParameters);
BENCHMARK (BM_Rostgrop);

BENCHMARK_MAIN();
