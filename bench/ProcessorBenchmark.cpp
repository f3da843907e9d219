// Runs the plug-in's audio processor as a host does: stereo in and out,
// prepareToPlay (48000, 512), then processBlock on blocks of 512 samples of
// stereo noise. The noise is copied into the buffer inside the timed loop,
// just as engine_bench copies it into the engine's buffers, so the two
// figures compare like with like and the input never decays towards silence.
//
// Counters as in engine_bench: ns_per_sample, CPU time per stereo sample;
// realtime, seconds of audio processed per second of CPU time (printed as a
// rate per second, e.g. "420/s": read it as 420x).

#include "processor/DravlinProcessor.h"
#include "tests/engine/EngineHarness.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int noiseSeconds = 2;
constexpr int rostgropProgram = 31;

void runProcessor (benchmark::State& state, int program, const char* expectedName)
{
    const int samplesPerBlock = static_cast<int> (blockSize);
    DravlinProcessor processor;
    if (! processor.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }))
    {
        state.SkipWithError ("stereo in and out refused");
        return;
    }

    processor.setCurrentProgram (program);
    if (processor.getProgramName (program) != juce::String::fromUTF8 (expectedName))
    {
        state.SkipWithError ("unexpected program name");
        return;
    }

    processor.setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);
    processor.prepareToPlay (sampleRate, samplesPerBlock);

    const auto frames = static_cast<size_t> (noiseSeconds * sampleRate);
    // The same noise as engine_bench: uniform, peaking at -12 dBFS, different on each side.
    const auto noiseL = makeNoise (frames, 0.25f, 0x2545f491u);
    const auto noiseR = makeNoise (frames, 0.25f, 0x9e3779b9u);
    juce::AudioBuffer<float> buffer (2, samplesPerBlock);
    juce::MidiBuffer midi;

    size_t position = 0;
    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, noiseL.data() + position, samplesPerBlock);
        buffer.copyFrom (1, 0, noiseR.data() + position, samplesPerBlock);
        position = (position + blockSize) % (frames - blockSize);

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::DoNotOptimize (buffer.getReadPointer (1));
        benchmark::ClobberMemory();
    }

    processor.releaseResources();

    const auto samples = static_cast<double> (state.iterations()) * blockSize;
    state.SetItemsProcessed (static_cast<int64_t> (samples));
    state.counters["ns_per_sample"] = benchmark::Counter (samples,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}

void BM_Program0 (benchmark::State& state) { runProcessor (state, 0, "Ventilr\xc3\xb6r"); }
void BM_Rostgrop (benchmark::State& state) { runProcessor (state, rostgropProgram, "Rostgrop"); }
} // namespace

BENCHMARK (BM_Program0);
BENCHMARK (BM_Rostgrop);

int main (int argc, char** argv)
{
    // The parameter tree runs a timer, so JUCE's message system must exist.
    const juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
