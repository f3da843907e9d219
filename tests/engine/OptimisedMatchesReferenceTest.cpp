// The engine processes its pipes, crossover and band split in SIMD lanes and
// uses its own tanh for the rost shaper. These tests run it side by side with
// the plain scalar engine it was derived from (reference/ReferenceTunnelEngine.h)
// and require the same sound: bit-identical output, meters and signal memory
// wherever the rost shaper is off, and the same to within a few millionths
// where it is on (the only place an approximated function is used, and one
// that feeds nothing back into the pipes).

#include "engine/TunnelEngine.h"
#include "reference/ReferenceTunnelEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int chunkSize = 32;

EngineParameters make (float lengd, float diameter, float kondens, float vakuum, float insug, float sirap,
                       float rost, float skarv, float blandning, float niva)
{
    return { lengd, diameter, kondens, vakuum, insug, sirap, rost, skarv, blandning, niva };
}

const EngineParameters rostgrop = make (26, 320, 0.45f, 0.55f, 130, 22, 0.75f, 0.8f, 0.38f, 0);
const EngineParameters noRost = make (29, 220, 0.4f, 0.6f, 121, 12, 0, 0.5f, 0.35f, 0);
const EngineParameters longDark = make (85, 600, 0, 0, 2000, 40, 0, 1, 1, 6);
const EngineParameters shortBright = make (5, 150, 1, 1, 5, 0.01f, 0, 0, 0.5f, -24);
const EngineParameters tinySirap = make (40, 400, 0.2f, 0.3f, 300, 0.015f, 0, 0.3f, 0.7f, 3);
const EngineParameters fullRost = make (60, 500, 0.1f, 1, 50, 3, 1, 0.2f, 0.9f, 6);
const EngineParameters fullRostWet = make (60, 500, 0.1f, 0, 50, 3, 1, 0.2f, 1, 6);
const EngineParameters fullRostWetLong = make (85, 150, 0, 0, 2000, 40, 1, 1, 1, 6);
// Full dry and wet at +6 dB with no ducking, pre-delays of whole samples at 48 kHz.
const EngineParameters loudestMix = make (29, 220, 0.4f, 0, 2000, 12, 0, 0.5f, 0.5f, 6);

uint32_t bits (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

struct Signal
{
    std::vector<float> left, right;
};

Signal noise (size_t n, float amplitude, uint32_t seed)
{
    Signal s { std::vector<float> (n), std::vector<float> (n) };
    uint32_t state = seed;
    const auto next = [&state, amplitude] {
        state = state * 1664525u + 1013904223u;
        return (static_cast<float> (state >> 8) / 16777216.0f * 2.0f - 1.0f) * amplitude;
    };
    for (size_t i = 0; i < n; ++i)
    {
        s.left[i] = next();
        s.right[i] = next();
    }
    return s;
}

// Impulses of alternating sign and side every 0.37 s, silence between: the
// tail decays through the small values that the filters and lines hold.
Signal impulses (size_t n, double sampleRate)
{
    Signal s { std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f) };
    const auto spacing = static_cast<size_t> (0.37 * sampleRate);
    for (size_t i = 0, k = 0; i < n; i += spacing, ++k)
    {
        s.left[i] = (k % 2 == 0) ? 0.9f : -0.6f;
        s.right[i] = (k % 3 == 0) ? -0.8f : 0.0f;
    }
    return s;
}

// Quiet noise, then a loud burst that drives the pipe inputs past 1.5 and the
// output into the soft clipper, then silence for the tail.
Signal burst (size_t n)
{
    auto s = noise (n, 0.05f, 7u);
    const auto loud = noise (n, 6.0f, 8u);
    for (size_t i = n / 4; i < n / 2; ++i)
    {
        s.left[i] = loud.left[i];
        s.right[i] = loud.right[i];
    }
    for (size_t i = 3 * n / 4; i < n; ++i)
        s.left[i] = s.right[i] = 0.0f;
    return s;
}

// Inputs at the engine's input bound, each run of them the sign pattern that
// drives the 150 Hz high-pass to its worst-case peak (the signs of its impulse
// response, reversed), on both sides alike, then opposed, then alone.
Signal worstCaseAtInputBound (size_t n, float sampleRate)
{
    const size_t length = static_cast<size_t> (sampleRate * 0.05f);
    StateVariableFilter stages[2];
    for (auto& stage : stages)
        stage.setup (150.0f, 1.4142135f, sampleRate);
    std::vector<float> response (length);
    for (size_t i = 0; i < length; ++i)
        response[i] = highPass4 (stages, i == 0 ? 1.0f : 0.0f);

    const float bound = TunnelEngine::maxInputMagnitude;
    Signal s { std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f) };
    for (size_t start = 0, run = 0; start + length <= n; start += 2 * length, ++run)
    {
        const float rightFactor = run % 3 == 0 ? 1.0f : (run % 3 == 1 ? -1.0f : 0.0f);
        for (size_t j = 0; j < length; ++j)
        {
            const float x = response[length - 1 - j] < 0.0f ? -bound : bound;
            s.left[start + j] = x;
            s.right[start + j] = rightFactor * x;
        }
    }
    return s;
}

struct Case
{
    std::string name;
    double sampleRate;
    Signal input;
    // Parameters for a block, by block index: changes take effect mid-stream.
    std::function<EngineParameters (size_t)> paramsForBlock;
    bool rostEverActive;
    float rostTolerance = 3.0e-6f;
};

std::function<EngineParameters (size_t)> constant (const EngineParameters& p)
{
    return [p] (size_t) { return p; };
}

// Cycles through the settings, switching every few blocks, so that every
// smoother and the diameter/kondens glide are moving much of the time.
std::function<EngineParameters (size_t)> switching (std::vector<EngineParameters> settings, size_t blocksEach)
{
    return [settings, blocksEach] (size_t block) { return settings[(block / blocksEach) % settings.size()]; };
}

void expectSameLine (const DelayLine& a, const DelayLine& b, const char* name)
{
    ASSERT_EQ (a.buffer.size(), b.buffer.size()) << name;
    EXPECT_EQ (a.writeIndex, b.writeIndex) << name;
    size_t differing = 0;
    for (size_t i = 0; i < a.buffer.size(); ++i)
        differing += bits (a.buffer[i]) != bits (b.buffer[i]);
    EXPECT_EQ (differing, 0u) << name << ": slots that differ";
}

void expectSameFilter (const StateVariableFilter& a, const StateVariableFilter& b, const char* name)
{
    EXPECT_EQ (bits (a.ic1), bits (b.ic1)) << name;
    EXPECT_EQ (bits (a.ic2), bits (b.ic2)) << name;
}

// The whole feedback network lies before the rost shaper, so its signal
// memory must match to the bit even where the output may differ slightly.
void expectSameSignalMemory (const TunnelEngine& e, const reference::ReferenceTunnelEngine& r)
{
    for (int j = 0; j < 4; ++j)
    {
        expectSameLine (e.pipes[j], r.pipes[j], "pipe");
        expectSameFilter (e.resonators[j], r.resonators[j], "resonator");
        EXPECT_EQ (bits (e.pipeDc[j].x1), bits (r.pipeDc[j].x1)) << "pipe DC x1 " << j;
        EXPECT_EQ (bits (e.pipeDc[j].y1), bits (r.pipeDc[j].y1)) << "pipe DC y1 " << j;
        EXPECT_EQ (bits (e.dampers[j].state), bits (r.dampers[j].state)) << "damper " << j;
    }
    expectSameLine (e.preDelayL, r.preDelayL, "preDelayL");
    expectSameLine (e.preDelayR, r.preDelayR, "preDelayR");
    expectSameLine (e.sirapDelayL, r.sirapDelayL, "sirapDelayL");
    expectSameLine (e.sirapDelayR, r.sirapDelayR, "sirapDelayR");
    for (int stage = 0; stage < 2; ++stage)
    {
        expectSameFilter (e.lowSplit[stage], r.lowSplit[stage], "lowSplit");
        expectSameFilter (e.highSplitL[stage], r.highSplitL[stage], "highSplitL");
        expectSameFilter (e.highSplitR[stage], r.highSplitR[stage], "highSplitR");
    }
    expectSameFilter (e.sirapLowL, r.sirapLowL, "sirapLowL");
    expectSameFilter (e.sirapLowR, r.sirapLowR, "sirapLowR");
    expectSameFilter (e.sirapMidL, r.sirapMidL, "sirapMidL");
    expectSameFilter (e.sirapMidR, r.sirapMidR, "sirapMidR");
    EXPECT_EQ (bits (e.lengdSmoother.current), bits (r.lengdSmoother.current));
    EXPECT_EQ (bits (e.rostSmoother.current), bits (r.rostSmoother.current));
    EXPECT_EQ (bits (e.outSmoother.current), bits (r.outSmoother.current));
    EXPECT_EQ (bits (e.duckEnv), bits (r.duckEnv));
    EXPECT_EQ (bits (e.duckGain), bits (r.duckGain));
}

// Runs both engines as the processor does. Without rost every output sample
// and meter must be bit-identical. With rost the outputs differ by what the
// shaper's tanh leaves: within 2 ulp of the standard one, which the slope
// correction 1 / ((1 - t0^2) D) (up to about 1.8) and an output gain of up to
// 2 make about 4e-7 at the output. The rost DC blocker then keeps each
// difference, and the rounding differences that follow from it, in its
// feedback for about 1 / (1 - R) samples (382 at 48 kHz), so through loud
// passages they add up, and no small bound holds for every input. The ordinary
// cases stay below 2e-6 (1.8e-6 in "rost switching on and off"), within the
// tolerance of 3e-6. The harshest found is rost at 1 and niva at +6 dB, fully
// wet and unducked, with loud bursts while the settings switch at 48 kHz: its
// case below reaches 6.4e-6, other loud signals of the same kind reached up to
// 1.05e-5 (-100 dB), and it is held to 1.5e-5.
void runBoth (const Case& c)
{
    SCOPED_TRACE (c.name);
    const auto first = c.paramsForBlock (0);
    TunnelEngine engine;
    engine.setParameters (first);
    engine.prepare (c.sampleRate);
    reference::ReferenceTunnelEngine ref;
    ref.setParameters (first);
    ref.prepare (c.sampleRate);

    const float tolerance = c.rostEverActive ? c.rostTolerance : 0.0f;
    const size_t n = c.input.left.size();
    size_t differing = 0;
    float largest = 0.0f;
    size_t firstDifference = n;

    for (size_t block = 0; block * blockSize < n; ++block)
    {
        const auto p = c.paramsForBlock (block);
        engine.setParameters (p);
        ref.setParameters (p);
        const size_t blockEnd = std::min (n, (block + 1) * blockSize);
        for (size_t chunk = block * blockSize; chunk < blockEnd; chunk += chunkSize)
        {
            engine.updateCoefficients (false);
            ref.updateCoefficients (false);
            for (size_t i = chunk; i < std::min (blockEnd, chunk + chunkSize); ++i)
            {
                float l = c.input.left[i], r = c.input.right[i];
                float rl = l, rr = r;
                engine.processSample (l, r);
                ref.processSample (rl, rr);
                ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << i;
                ASSERT_EQ (bits (engine.inEnv), bits (ref.inEnv)) << i;
                ASSERT_EQ (bits (engine.duckGain), bits (ref.duckGain)) << i;
                if (bits (l) != bits (rl) || bits (r) != bits (rr))
                {
                    ++differing;
                    firstDifference = std::min (firstDifference, i);
                    largest = std::max ({ largest, std::fabs (l - rl), std::fabs (r - rr) });
                }
                if (! c.rostEverActive)
                {
                    ASSERT_EQ (bits (engine.wetEnv), bits (ref.wetEnv)) << i;
                }
            }
        }
    }

    if (c.rostEverActive)
    {
        EXPECT_LE (largest, tolerance) << differing << " samples differ";
        EXPECT_NEAR (engine.wetEnv, ref.wetEnv, tolerance);
    }
    else
    {
        EXPECT_EQ (differing, 0u) << "first at sample " << firstDifference << ", largest " << largest;
    }
    // The sections that run in lanes hand their states back at a chunk boundary.
    engine.updateCoefficients (false);
    ref.updateCoefficients (false);
    expectSameSignalMemory (engine, ref);
}

TEST (OptimisedMatchesReference, WithoutRostEverySampleIsBitIdentical)
{
    const size_t seconds = 3;
    const std::vector<Case> cases = {
        { "no rost, noise, 44.1 kHz", 44100, noise (seconds * 44100, 0.25f, 1u), constant (noRost), false },
        { "no rost, impulses, 48 kHz", 48000, impulses (seconds * 48000, 48000), constant (noRost), false },
        { "longest and darkest, noise, 96 kHz", 96000, noise (seconds * 96000, 0.3f, 2u), constant (longDark), false },
        { "shortest, sirap below 0.02 ms, 48 kHz", 48000, noise (seconds * 48000, 0.3f, 3u), constant (shortBright), false },
        { "sirap under one sample, impulses, 96 kHz", 96000, impulses (seconds * 96000, 96000), constant (tinySirap), false },
        { "loud burst into saturation and clipper, 48 kHz", 48000, burst (seconds * 48000), constant (longDark), false },
        { "loud burst, 44.1 kHz", 44100, burst (seconds * 44100), constant (noRost), false },
        { "settings switching mid-stream, 48 kHz", 48000, noise (seconds * 48000, 0.4f, 4u),
          switching ({ noRost, longDark, shortBright, tinySirap }, 7), false },
        { "settings switching, burst, 96 kHz", 96000, burst (seconds * 96000),
          switching ({ shortBright, longDark, noRost }, 5), false },
        { "pipes at their 2-sample minimum, 1 kHz", 1000, noise (20000, 0.5f, 5u),
          switching ({ shortBright, noRost }, 3), false },
        // The engine limits its input only beyond this bound: up to it, it is
        // the plain arithmetic, which stays finite.
        { "worst case at the input bound, 48 kHz", 48000, worstCaseAtInputBound (seconds * 48000, 48000),
          constant (loudestMix), false },
        { "worst case at the input bound, 1 kHz", 1000, worstCaseAtInputBound (20000, 1000),
          switching ({ loudestMix, shortBright }, 3), false },
    };
    for (const auto& c : cases)
        runBoth (c);
}

TEST (OptimisedMatchesReference, WithRostOutputStaysWithinRoundingAndNetworkIsBitIdentical)
{
    const size_t seconds = 3;
    const std::vector<Case> cases = {
        { "defaults, noise, 48 kHz", 48000, noise (seconds * 48000, 0.25f, 11u), constant (EngineParameters {}), true },
        { "Rostgrop, noise, 48 kHz", 48000, noise (seconds * 48000, 0.25f, 12u), constant (rostgrop), true },
        { "full rost, burst, 44.1 kHz", 44100, burst (seconds * 44100), constant (fullRost), true },
        { "full rost, impulses, 96 kHz", 96000, impulses (seconds * 96000, 96000), constant (fullRost), true },
        // rost fades in and out: the shaper and its DC blockers start and stop.
        { "rost switching on and off, 48 kHz", 48000, noise (seconds * 48000, 0.4f, 13u),
          switching ({ noRost, rostgrop, longDark, fullRost, tinySirap }, 9), true },
        { "full rost at +6 dB, fully wet, loud bursts, switching, 48 kHz", 48000, burst (2 * seconds * 48000),
          switching ({ fullRostWet, fullRostWetLong, rostgrop }, 2), true, 1.5e-5f },
    };
    for (const auto& c : cases)
        runBoth (c);
}
// A second prepare (a new sample rate) and a copy of a running engine must
// leave nothing behind in the lanes: both go on exactly like the reference.
TEST (OptimisedMatchesReference, PrepareAgainAndCopyStartFromTheSameState)
{
    const auto p = make (33, 280, 0.3f, 0.5f, 90, 9, 0, 0.6f, 0.5f, 0);
    const auto input = noise (48000, 0.3f, 21u);
    TunnelEngine engine;
    reference::ReferenceTunnelEngine ref;
    engine.setParameters (p);
    ref.setParameters (p);
    engine.prepare (44100.0);
    ref.prepare (44100.0);

    const auto run = [&] (TunnelEngine& e, reference::ReferenceTunnelEngine& r, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
        {
            if (i % blockSize == 0)
            {
                e.setParameters (p);
                r.setParameters (p);
            }
            if (i % chunkSize == 0)
            {
                e.updateCoefficients (false);
                r.updateCoefficients (false);
            }
            float l = input.left[i], rr = input.right[i];
            float refL = l, refR = rr;
            e.processSample (l, rr);
            r.processSample (refL, refR);
            ASSERT_EQ (bits (l), bits (refL)) << i;
            ASSERT_EQ (bits (rr), bits (refR)) << i;
        }
    };

    run (engine, ref, 0, 10000);
    engine.prepare (96000.0);
    ref.prepare (96000.0);
    run (engine, ref, 10000, 20000);

    auto engineCopy = engine;
    auto refCopy = ref;
    run (engineCopy, refCopy, 20000, 30000);
    run (engine, ref, 20000, 30000);
}
} // namespace
