// The small DSP pieces the tunnel is built from, checked against their defining numbers.

#include "engine/TunnelEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// As damping k, this gives the Butterworth section checked below.
constexpr float sqrt2 = 1.4142135f;

// ---------------------------------------------------------------- DelayLine

struct AllocateCase
{
    float seconds;
    float sampleRate;
    size_t size;
};

// The sample count is rounded up. For example, 0.019000001 x 48000 = 912.00005 becomes 913, and
// 0.1260345 x 44100 = 5558.1 becomes 5559.
TEST (DelayLine, AllocateTakesTheSmallestPowerOfTwoWithEightSpareSlots)
{
    const AllocateCase cases[] = {
        { 0.019000001f, 48000.0f, 1024 }, // 913 + 8 = 921
        { 0.1260345f, 44100.0f, 8192 },   // 5559 + 8 = 5567
        { 0.5f, 2032.0f, 1024 },          // 1016 + 8 = 1024 exactly: no doubling past it
        { 0.5f, 2034.0f, 2048 },          // 1017 + 8 = 1025
        { 0.0f, 48000.0f, 8 },            // 0 + 8
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.seconds << " s at " << c.sampleRate << " Hz");
        DelayLine line;
        line.allocate (c.seconds, c.sampleRate);
        ASSERT_EQ (line.buffer.size(), c.size);
        // With a power-of-two size, the mask wraps an index by a bitwise AND.
        EXPECT_EQ (line.mask, static_cast<int32_t> (c.size) - 1);
        EXPECT_EQ (line.writeIndex, 0);
        for (float x : line.buffer)
            ASSERT_EQ (x, 0.0f);
    }
}

TEST (DelayLine, AllocateAgainReplacesSizeAndContent)
{
    DelayLine line;
    line.allocate (0.1f, 1000.0f); // 108 -> 128
    for (int i = 0; i < 50; ++i)
        line.write (1.0f);
    // Shrinking the line also clears it and resets the write index.
    line.allocate (0.01f, 1000.0f); // 18 -> 32
    ASSERT_EQ (line.buffer.size(), 32u);
    EXPECT_EQ (line.mask, 31);
    EXPECT_EQ (line.writeIndex, 0);
    for (float x : line.buffer)
        EXPECT_EQ (x, 0.0f);
}

TEST (DelayLine, WholeDelaysReachBackOneWritePerSample)
{
    DelayLine line;
    line.allocate (0.0f, 48000.0f); // 8 slots, so the writes wrap twice
    for (int i = 1; i <= 20; ++i)
        line.write (static_cast<float> (i));

    // After the write of 20: delay 1 is the value just written, d reaches d - 1 writes further back.
    for (int d = 1; d <= 8; ++d)
        EXPECT_EQ (line.read (static_cast<float> (d)), static_cast<float> (21 - d)) << "d = " << d;
    // A delay longer than the line wraps to stale data instead of leaving the buffer.
    EXPECT_EQ (line.read (9.0f), line.read (1.0f));
}

TEST (DelayLine, FractionalReadsInterpolateLinearly)
{
    DelayLine line;
    line.allocate (0.1f, 1000.0f);
    line.write (2.0f);
    line.write (5.0f);
    EXPECT_EQ (line.read (1.0f), 5.0f);
    EXPECT_EQ (line.read (1.5f), 3.5f);  // the mean of the last two values
    EXPECT_EQ (line.read (1.25f), 4.25f);
    EXPECT_EQ (line.read (2.0f), 2.0f);
}

TEST (DelayLine, NegativePositionWrapsToTheEndOfTheBuffer)
{
    DelayLine line;
    line.allocate (0.1f, 1000.0f); // 128 slots
    // The slots are filled directly, so slot i holds i and interpolated reads can be checked
    // against slot numbers.
    const int size = static_cast<int> (line.buffer.size());
    for (int i = 0; i < size; ++i)
        line.buffer[static_cast<size_t> (i)] = static_cast<float> (i);
    ASSERT_EQ (line.writeIndex, 0);

    // p = -3.25: i = -4, frac 0.75, between slots size - 4 and size - 3.
    const float expected = static_cast<float> (size - 4) + 0.75f;
    EXPECT_FLOAT_EQ (line.read (3.25f), expected);
    // p = -0.5: between the last slot and slot 0.
    EXPECT_FLOAT_EQ (line.read (0.5f), static_cast<float> (size - 1) * 0.5f);
}

TEST (DelayLine, ClearZerosContentAndIndexButKeepsSize)
{
    DelayLine line;
    // This is 1024 slots, per the first allocate case, so 1500 writes wrap around before the
    // clear.
    line.allocate (0.019000001f, 48000.0f);
    for (int i = 0; i < 1500; ++i)
        line.write (0.25f);
    line.clear();
    EXPECT_EQ (line.buffer.size(), 1024u);
    EXPECT_EQ (line.mask, 1023);
    EXPECT_EQ (line.writeIndex, 0);
    for (float x : line.buffer)
        ASSERT_EQ (x, 0.0f);
}

// ---------------------------------------------------------------- StateVariableFilter

// Steady-state amplitude of a sine at the cut-off, measured over whole periods.
TEST (StateVariableFilter, ButterworthSectionAtItsCutOff)
{
    const float sampleRate = 48000.0f;
    StateVariableFilter f;
    f.setup (1000.0f, sqrt2, sampleRate);

    const double pi = std::acos (-1.0);
    double lowSq = 0.0, bandSq = 0.0, highSq = 0.0, inSq = 0.0;
    // A period of 48 samples at 48 kHz is 1000 Hz, the cut-off. The first 4800 samples (0.1 s) are
    // skipped, and 100 whole periods are measured.
    const int settle = 4800, period = 48, measured = 100 * period;
    for (int n = 0; n < settle + measured; ++n)
    {
        const float x = static_cast<float> (std::sin (2.0 * pi * n / period));
        const auto out = f.tick (x);
        // tick returns only band and low, so the high-pass output is derived from the input.
        const float high = x - f.k * out.band - out.low;
        if (n >= settle)
        {
            inSq += double (x) * x;
            lowSq += double (out.low) * out.low;
            bandSq += double (f.k * out.band) * (f.k * out.band);
            highSq += double (high) * high;
        }
    }
    EXPECT_NEAR (std::sqrt (lowSq / inSq), std::sqrt (0.5), 1e-3);  // -3 dB
    EXPECT_NEAR (std::sqrt (highSq / inSq), std::sqrt (0.5), 1e-3); // -3 dB
    EXPECT_NEAR (std::sqrt (bandSq / inSq), 1.0, 1e-3);             // k x band: unity at the cut-off
}

TEST (StateVariableFilter, CutOffAboveTheLimitActsAsTheLimit)
{
    const float sampleRate = 48000.0f;
    StateVariableFilter above, atLimit, below;
    above.setup (30000.0f, sqrt2, sampleRate);
    // The limit is 0.45 x 48000 = 21600 Hz, so the 30 kHz filter must behave exactly like this
    // one.
    atLimit.setup (0.45f * sampleRate, sqrt2, sampleRate);
    below.setup (0.44f * sampleRate, sqrt2, sampleRate);
    // Shows that the cut-off is not ignored altogether: a value just under the limit gives other
    // coefficients.
    EXPECT_NE (below.a1, atLimit.a1);

    for (int n = 0; n < 256; ++n)
    {
        // An irregular mix of impulses, so any coefficient difference would show in the outputs.
        const float x = (n % 7 == 0 ? 1.0f : 0.0f) - (n % 3 == 0 ? 0.4f : 0.0f);
        const auto a = above.tick (x);
        const auto b = atLimit.tick (x);
        ASSERT_EQ (a.band, b.band) << n;
        ASSERT_EQ (a.low, b.low) << n;
    }
}

TEST (StateVariableFilter, SetupKeepsTheStates)
{
    StateVariableFilter f;
    f.setup (500.0f, sqrt2, 48000.0f);
    f.tick (1.0f);
    const float ic1 = f.ic1, ic2 = f.ic2;
    // setup changes only the coefficients and k. The integrator states carry over, so retuning
    // does not click.
    f.setup (2000.0f, 0.25f, 48000.0f);
    EXPECT_EQ (f.ic1, ic1);
    EXPECT_EQ (f.ic2, ic2);
    EXPECT_EQ (f.k, 0.25f);
}

TEST (HighPass4, RemovesConstantAndKeepsHighs)
{
    const float sampleRate = 48000.0f;
    StateVariableFilter stages[2];
    // Two second-order sections in series form the fourth-order high-pass.
    stages[0].setup (150.0f, sqrt2, sampleRate);
    stages[1].setup (150.0f, sqrt2, sampleRate);
    float y = 0.0f;
    for (int n = 0; n < 48000; ++n)
        y = highPass4 (stages, 1.0f);
    // A constant input is removed completely after one second.
    EXPECT_NEAR (y, 0.0f, 1e-5f);

    // A sample-to-sample alternation (Nyquist) passes at unity.
    for (int n = 0; n < 4800; ++n)
        y = highPass4 (stages, n % 2 == 0 ? 1.0f : -1.0f);
    EXPECT_NEAR (std::fabs (y), 1.0f, 1e-3f);
}

// ---------------------------------------------------------------- DcBlocker

TEST (DcBlocker, ConstantInputDecaysByRPerSample)
{
    DcBlocker dc;
    dc.R = std::exp (-502.65485f / 48000.0f);
    // The first output equals the input, because the blocker starts from zero state.
    float previous = dc.process (1.0f);
    EXPECT_EQ (previous, 1.0f);
    for (int n = 1; n < 2000; ++n)
    {
        const float y = dc.process (1.0f);
        // For a constant input, each output is the previous one times R.
        ASSERT_NEAR (y / previous, dc.R, 1e-5f) << n;
        previous = y;
    }
    EXPECT_LT (previous, 1e-8f);
}

// ---------------------------------------------------------------- ParameterSmoother

TEST (ParameterSmoother, SnapThenStepReturnsTheValueExactly)
{
    for (float v : { 0.0f, 0.1f, 1.0f / 3.0f, 0.7f, 85.0f, 1.9952623f, -24.0f })
    {
        ParameterSmoother s;
        // snap sets current and target together, so step has nowhere to move.
        s.snap (v, 0.025f, 44100.0f);
        EXPECT_EQ (s.current, v);
        EXPECT_EQ (s.target, v);
        for (int n = 0; n < 10; ++n)
            ASSERT_EQ (s.step(), v) << v;
    }
}

TEST (ParameterSmoother, DistanceShrinksToOneOverEInTau)
{
    ParameterSmoother s;
    s.snap (0.0f, 0.025f, 48000.0f);
    // The time constant in samples is 0.025 x 48000 = 1200, so each step multiplies the remaining
    // distance by exp(-1/1200).
    EXPECT_NEAR (s.coef, std::exp (-1.0 / 1200.0), 1e-7);

    s.setTarget (1.0f);
    EXPECT_EQ (s.current, 0.0f); // setTarget alone does not move
    float y = 0.0f;
    for (int n = 0; n < 1200; ++n)
        y = s.step();
    // After 1200 steps, the remaining distance is exp(-1200/1200) = 1/e.
    EXPECT_NEAR (1.0f - y, std::exp (-1.0f), 1e-4f);
}

// ---------------------------------------------------------------- softClip

TEST (SoftClip, Values)
{
    // Values up to 0.9 in magnitude pass unchanged. Above that the curve saturates towards 1, and
    // the value at 1.0 matches 0.9 + 0.1 x tanh(1).
    const struct { float in, out; } cases[] = {
        { 0.0f, 0.0f },   { 0.5f, 0.5f },     { -0.5f, -0.5f },
        { 0.9f, 0.9f },   { -0.9f, -0.9f },   { 1.0f, 0.97615939f },
        { -1.0f, -0.97615939f }, { 2.0f, 1.0f }, { -2.0f, -1.0f },
        { 1e30f, 1.0f },  { -std::numeric_limits<float>::infinity(), -1.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (softClip (c.in), c.out) << c.in;
    // These exact checks show the linear part is untouched and the saturation reaches exactly 1.0
    // in float.
    EXPECT_EQ (softClip (0.9f), 0.9f);
    EXPECT_EQ (softClip (2.0f), 1.0f);
}

TEST (SoftClip, BoundedMonotonicAndContinuousAtTheKnee)
{
    float previous = softClip (-100.0f);
    // Steps of 0.001 from -100 to 100, so the knee at ±0.9 is crossed.
    for (int i = -100000; i <= 100000; ++i)
    {
        const float x = static_cast<float> (i) * 0.001f;
        const float y = softClip (x);
        ASSERT_LE (std::fabs (y), 1.0f) << x;
        ASSERT_GE (y, previous) << x;
        previous = y;
    }
    // The smallest float above 0.9 must stay next to 0.9, so the curve has no jump at the knee.
    const float justAbove = std::nextafter (0.9f, 1.0f);
    EXPECT_NEAR (softClip (justAbove), 0.9f, 1e-6f);
    // Slope 1 at the knee.
    EXPECT_NEAR ((softClip (0.901f) - softClip (0.9f)) / 0.001f, 1.0f, 0.01f);
}

} // namespace
