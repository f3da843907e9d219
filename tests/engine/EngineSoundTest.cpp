// What the tunnel sounds like, measured on its output: silence, the crossover,
// the decay of the room, the split, the mid-band delay, the ducking and the
// bounds on the pipes and the output.

#include "EngineHarness.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float sqrt2 = 1.4142135f;

EngineParameters hotParameters()
{
    EngineParameters p;
    p.lengd = 85.0f;
    p.diameter = 600.0f;
    p.kondens = 0.0f;
    p.vakuum = 0.0f;
    p.insug = 2000.0f;
    p.sirap = 40.0f;
    p.rost = 1.0f;
    p.skarv = 1.0f;
    p.blandning = 0.5f;
    p.niva = 6.0f;
    return p;
}

// ---------------------------------------------------------------- silence

TEST (TunnelEngineSound, SilenceInSilenceOut)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& p : { EngineParameters {}, hotParameters() })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, rost " << p.rost);
            auto engine = makePreparedEngine (p, rate);
            std::vector<float> left (static_cast<size_t> (rate), 0.0f), right = left;
            runLikeProcessor (engine, p, left, right);
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_EQ (left[i], 0.0f) << i;
                ASSERT_EQ (right[i], 0.0f) << i;
            }
            EXPECT_EQ (engine.inEnv, 0.0f);
            EXPECT_EQ (engine.wetEnv, 0.0f);
            EXPECT_EQ (engine.duckEnv, 0.0f);
            EXPECT_EQ (engine.duckGain, 1.0f);
        }
}

TEST (TunnelEngineSound, NeverPreparedGivesSilenceWithoutCrashing)
{
    TunnelEngine engine;
    EngineParameters p;
    engine.setParameters (p);
    engine.updateCoefficients (false);
    auto left = makeNoise (256, 0.8f, 3u);
    auto right = makeNoise (256, 0.8f, 4u);
    runLikeProcessor (engine, p, left, right);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (left[i], 0.0f) << i;
        ASSERT_EQ (right[i], 0.0f) << i;
    }
}

// ---------------------------------------------------------------- crossover

// With no wet signal, a mono input passes the 150 Hz split summed again: an
// all-pass, flat in magnitude over the audible band.
TEST (TunnelEngineSound, DryCrossoverSumsFlat)
{
    const struct { double rate; float niva; } cases[] = {
        { 44100.0, 0.0f }, { 48000.0, 0.0f }, { 96000.0, 0.0f }, { 48000.0, -12.0f }, { 48000.0, 3.0f },
    };
    for (const auto& c : cases)
    {
        const double rate = c.rate;
        SCOPED_TRACE (testing::Message() << rate << " Hz, niva " << c.niva);
        EngineParameters p;
        p.blandning = 0.0f;
        p.niva = c.niva;
        const size_t n = 16384;
        auto signal = stereoImpulse (n, 0.5f, 0.5f);
        auto engine = makePreparedEngine (p, rate);
        runLikeProcessor (engine, p, signal.left, signal.right);

        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ (signal.left[i], signal.right[i]) << i;

        const auto magnitude = magnitudeSpectrum (signal.left, n);
        double worst = 0.0;
        for (size_t bin = 1; bin < magnitude.size(); ++bin)
        {
            const double hz = double (bin) * rate / double (n);
            if (hz < 20.0 || hz > 20000.0)
                continue;
            worst = std::max (worst, std::fabs (toDb (magnitude[bin] / 0.5) - c.niva));
        }
        EXPECT_LT (worst, 0.01) << "largest deviation from flat, dB";
    }
}

// A stereo input keeps its sides above 150 Hz; below, both sides carry the
// mean of the two channels.
TEST (TunnelEngineSound, LowBandIsTheMonoMean)
{
    const double rate = 48000.0;
    EngineParameters p;
    p.blandning = 0.0f;
    const size_t n = 16384;
    auto signal = stereoImpulse (n, 0.5f, 0.0f);
    auto engine = makePreparedEngine (p, rate);
    runLikeProcessor (engine, p, signal.left, signal.right);

    const auto left = magnitudeSpectrum (signal.left, n);
    const auto right = magnitudeSpectrum (signal.right, n);
    auto at = [&] (const std::vector<double>& m, double hz) {
        return m[static_cast<size_t> (std::lround (hz * n / rate))] / 0.5;
    };
    EXPECT_NEAR (toDb (at (left, 30.0)), toDb (0.5), 0.1);
    EXPECT_NEAR (toDb (at (right, 30.0)), toDb (0.5), 0.1);
    EXPECT_NEAR (toDb (at (left, 5000.0)), 0.0, 0.01);
    EXPECT_LT (toDb (at (right, 5000.0)), -90.0);
}

// ---------------------------------------------------------------- decay of the room

// Decay time from Schroeder's backward integral of the energy, fitted by least
// squares between -5 and -35 dB and extended to 60 dB.
double schroederT60 (const std::vector<float>& ir, double sampleRate)
{
    std::vector<double> edc (ir.size());
    double sum = 0.0;
    for (size_t i = ir.size(); i-- > 0;)
    {
        sum += double (ir[i]) * ir[i];
        edc[i] = sum;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    size_t count = 0;
    for (size_t i = 0; i < edc.size(); ++i)
    {
        const double db = 10.0 * std::log10 (edc[i] / edc[0]);
        if (db > -5.0)
            continue;
        if (db < -35.0)
            break;
        const double t = double (i) / sampleRate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++count;
    }
    const double slope = (double (count) * sxy - sx * sy) / (double (count) * sxx - sx * sx);
    return -60.0 / slope;
}

// Two-pole band-pass (unity at its centre) of a signal; k = 1 / Q.
std::vector<float> bandPass (const std::vector<float>& x, float centreHz, float k, float sampleRate)
{
    StateVariableFilter f;
    f.setup (centreHz, k, sampleRate);
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = f.k * f.tick (x[i]).band;
    return y;
}

struct DecayCase
{
    float lengd, kondens;
    double t60; // from the decay-time formula
};

// The decay time is the decay at the diameter frequency, where each pipe's
// resonance passes at unity: measured there (a narrow band around it), the
// room follows the formula. The DC blocker and the damping inside each pipe
// take a little more on every pass, so the band dies a little sooner than the
// formula, never later. (Away from the diameter only 70 % passes on each trip
// and the room dies much sooner.)
TEST (TunnelEngineSound, RoomDecayAtTheDiameterFollowsTheDecayTime)
{
    const double rate = 48000.0;
    const float diameter = 600.0f;
    const DecayCase cases[] = {
        { 85.0f, 0.0f, 3.3 },
        { 29.0f, 0.4f, 1.168 },
        { 85.0f, 1.0f, 0.525 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "lengd " << c.lengd << ", kondens " << c.kondens);
        auto p = wetOnlyParameters();
        p.lengd = c.lengd;
        p.kondens = c.kondens;
        p.diameter = diameter;
        const auto n = static_cast<size_t> ((2.5 * c.t60 + 0.3) * rate);
        const auto wet = wetResponse (p, rate, stereoImpulse (n, 0.5f, 0.5f));

        for (const auto* side : { &wet.left, &wet.right })
        {
            const double measured = schroederT60 (bandPass (*side, diameter, 0.1f, static_cast<float> (rate)), rate);
            EXPECT_GT (measured, 0.8 * c.t60);
            EXPECT_LT (measured, 1.02 * c.t60);
        }
    }
}

// ---------------------------------------------------------------- split pre-delays

// First sample of a response that rises above a thousandth of its peak.
size_t onset (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::fabs (v));
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs (x[i]) > 1e-3f * peak)
            return i;
    return x.size();
}

// Left enters pipes 0 and 2 (11 and 29 ms at lengd 29) and is heard on the
// left; right enters pipes 1 and 3 (17 and 43 ms) and is heard on the right.
// The other side hears an input only after one trip through the mixing.
TEST (TunnelEngineSound, SkarvDelaysTheEntryOfEachSide)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (float skarv : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, skarv " << skarv);
            const size_t n = static_cast<size_t> (0.1 * rate);
            auto p = wetOnlyParameters();
            p.skarv = skarv;
            auto ms = [rate] (size_t samples) { return 1000.0 * double (samples) / rate; };
            const double within = 3000.0 / rate; // three samples

            const auto fromLeft = wetResponse (p, rate, stereoImpulse (n, 0.5f, 0.0f));
            const double leftEntry = 13.0 * skarv;
            EXPECT_NEAR (ms (onset (fromLeft.left)), leftEntry + 11.0, within);
            EXPECT_NEAR (ms (onset (fromLeft.right)), leftEntry + 11.0 + 17.0, within);

            const auto fromRight = wetResponse (p, rate, stereoImpulse (n, 0.0f, 0.5f));
            const double rightEntry = 19.0 * skarv;
            EXPECT_NEAR (ms (onset (fromRight.right)), rightEntry + 17.0, within);
            EXPECT_NEAR (ms (onset (fromRight.left)), rightEntry + 17.0 + 11.0, within);
        }
}

// At very low rates a pipe is never shorter than two samples.
TEST (TunnelEngineSound, PipesHoldTwoSamplesAtVeryLowRates)
{
    const double rate = 600.0;
    auto p = wetOnlyParameters();
    p.lengd = 5.0f; // pipes 0 and 1 would be 1.14 and 1.76 samples
    EXPECT_EQ (onset (wetResponse (p, rate, stereoImpulse (64, 0.5f, 0.0f)).left), 2u);
    EXPECT_EQ (onset (wetResponse (p, rate, stereoImpulse (64, 0.0f, 0.5f)).right), 2u);
}

// ---------------------------------------------------------------- sirap

// Lag (in samples, within 0..maxLag) at which b best matches a.
long bestLag (const std::vector<float>& a, const std::vector<float>& b, long maxLag)
{
    long best = 0;
    double bestValue = -std::numeric_limits<double>::infinity();
    for (long lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i + static_cast<size_t> (lag) < b.size(); ++i)
            sum += double (a[i]) * b[i + static_cast<size_t> (lag)];
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

TEST (TunnelEngineSound, SirapDelaysTheMidBandOfTheRoom)
{
    const double rate = 48000.0;
    const float rateF = static_cast<float> (rate);
    const size_t n = static_cast<size_t> (0.5 * rate);
    auto p = wetOnlyParameters();
    p.sirap = 0.0f;
    const auto plain = wetResponse (p, rate, stereoImpulse (n, 0.5f, 0.5f));
    p.sirap = 40.0f;
    const auto delayed = wetResponse (p, rate, stereoImpulse (n, 0.5f, 0.5f));

    const long maxLag = static_cast<long> (0.06 * rate);
    for (auto side : { &StereoSignal::left, &StereoSignal::right })
    {
        // 300-800 Hz lags by about 40 ms.
        const long midLag = bestLag (bandPass (plain.*side, 500.0f, 0.7f, rateF), bandPass (delayed.*side, 500.0f, 0.7f, rateF), maxLag);
        EXPECT_NEAR (double (midLag) / rate, 0.040, 0.001);
        // The band above stays in time.
        const long highLag = bestLag (bandPass (plain.*side, 4000.0f, 0.7f, rateF), bandPass (delayed.*side, 4000.0f, 0.7f, rateF), maxLag);
        EXPECT_LE (highLag, 2);
    }

    // Below 0.02 ms nothing is delayed and the split adds up to the room again.
    p.sirap = 0.015f;
    const auto tiny = wetResponse (p, rate, stereoImpulse (n, 0.5f, 0.5f));
    for (size_t i = 0; i < n; ++i)
        ASSERT_NEAR (tiny.left[i], plain.left[i], 1e-6f) << i;
}

// ---------------------------------------------------------------- vakuum

TEST (TunnelEngineSound, VakuumDucksTheRoomAndRecoversOverInsug)
{
    const double rate = 48000.0;
    for (float insugMs : { 50.0f, 400.0f })
    {
        SCOPED_TRACE (testing::Message() << "insug " << insugMs << " ms");
        const size_t loud = static_cast<size_t> (0.3 * rate);
        const size_t n = loud + static_cast<size_t> (3.0 * insugMs * 0.001 * rate);
        StereoSignal input { std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f) };
        const double pi = std::acos (-1.0);
        for (size_t i = 0; i < loud; ++i)
            input.left[i] = input.right[i] = static_cast<float> (0.5 * std::sin (2.0 * pi * 1000.0 * double (i) / rate));

        auto p = wetOnlyParameters();
        p.insug = insugMs;
        const auto open = wetResponse (p, rate, input);
        p.vakuum = 1.0f;
        const auto ducked = wetResponse (p, rate, input);

        // While the input is loud the room is all but gone.
        double openSq = 0.0, duckedSq = 0.0;
        for (size_t i = loud - static_cast<size_t> (0.1 * rate); i < loud; ++i)
        {
            openSq += double (open.left[i]) * open.left[i];
            duckedSq += double (ducked.left[i]) * ducked.left[i];
        }
        EXPECT_LT (std::sqrt (duckedSq / openSq), 0.01);

        // After it stops, the gain comes back as the envelope decays by e^-3 per insug.
        auto engine = makePreparedEngine (p, rate);
        StereoSignal s = input;
        std::vector<float> gain (n);
        runLikeProcessor (engine, p, s.left, s.right, [&] (size_t i) { gain[i] = engine.duckGain; });
        EXPECT_LT (gain[static_cast<size_t> (0.002 * rate)], 0.01f); // the 0.3 ms attack
        for (double fraction : { 0.1, 0.5, 1.0, 2.0, 3.0 })
        {
            const double t = fraction * insugMs * 0.001;
            const size_t i = std::min (n - 1, loud + static_cast<size_t> (t * rate));
            const double env = 0.5 * std::exp (-3.0 * fraction);
            const double expected = 1.0 - std::sqrt (std::min (4.0 * env, 1.0));
            EXPECT_NEAR (gain[i], expected, 0.02) << fraction << " x insug after the input stops";
        }

        // Without vakuum the room is never ducked.
        auto plainEngine = makePreparedEngine (wetOnlyParameters(), rate);
        s = input;
        float lowest = 1.0f;
        runLikeProcessor (plainEngine, wetOnlyParameters(), s.left, s.right,
                          [&] (size_t) { lowest = std::min (lowest, plainEngine.duckGain); });
        EXPECT_EQ (lowest, 1.0f);
    }
}

// ---------------------------------------------------------------- bounds

TEST (TunnelEngineSound, OutputNeverExceedsOneForLoudNoise)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& p : { EngineParameters {}, hotParameters() })
            for (float amplitude : { 10.0f, 1e6f, std::numeric_limits<float>::max() })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, rost " << p.rost << ", amplitude " << amplitude);
                auto engine = makePreparedEngine (p, rate);
                const auto n = static_cast<size_t> (rate);
                auto left = makeNoise (n, amplitude, 5u);
                auto right = makeNoise (n, amplitude, 6u);
                runLikeProcessor (engine, p, left, right);
                float peak = 0.0f;
                for (size_t i = 0; i < n; ++i)
                {
                    ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << i;
                    peak = std::max ({ peak, std::fabs (left[i]), std::fabs (right[i]) });
                }
                EXPECT_LE (peak, 1.0f);
                EXPECT_GT (peak, 0.9f);
            }
}

// Input of the first sample that gives exactly the wanted 150 Hz high-passed value.
float inputGivingHighPassed (float wanted, float sampleRate)
{
    auto highPassedFirst = [sampleRate] (float x) {
        StateVariableFilter stages[2];
        stages[0].setup (150.0f, sqrt2, sampleRate);
        stages[1].setup (150.0f, sqrt2, sampleRate);
        return highPass4 (stages, x);
    };
    float x = wanted / highPassedFirst (1.0f);
    for (int i = 0; i < 64 && highPassedFirst (x) != wanted; ++i)
        x = std::nextafter (x, highPassedFirst (x) < wanted ? std::numeric_limits<float>::infinity()
                                                            : -std::numeric_limits<float>::infinity());
    return x;
}

// With skarv 0 the first high-passed sample enters the empty pipes at half
// level: left into pipes 0 and 2, right into 1 and 3. Above 1.5 in magnitude
// the pipe input is saturated.
TEST (TunnelEngineSound, PipeInputIsSaturatedAboveOnePointFive)
{
    const struct { float leftIn, rightIn, leftWritten, rightWritten; } cases[] = {
        { 1.5f, -3.0f, 1.5f, -1.4460f },       // exactly 1.5 is kept; -3 saturates
        { 1.5001f, -1.5f, 1.1424f, -1.5f },    // just above 1.5 drops to 1.5 x tanh 1
        { 1.4f, 1000.0f, 1.4f, 1.5f },         // below passes; far above approaches 1.5
    };
    const float rate = 48000.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "pipe inputs " << c.leftIn << ", " << c.rightIn);
        EngineParameters p;
        p.skarv = 0.0f;
        auto engine = makePreparedEngine (p, rate);
        float left = inputGivingHighPassed (2.0f * c.leftIn, rate);
        float right = inputGivingHighPassed (2.0f * c.rightIn, rate);
        engine.processSample (left, right);

        for (int j : { 0, 2 })
        {
            const float written = engine.pipes[j].read (1.0f);
            EXPECT_NEAR (written, c.leftWritten, 1e-4f) << "pipe " << j;
            EXPECT_LE (std::fabs (written), 1.5f);
        }
        for (int j : { 1, 3 })
        {
            const float written = engine.pipes[j].read (1.0f);
            EXPECT_NEAR (written, c.rightWritten, 1e-4f) << "pipe " << j;
            EXPECT_LE (std::fabs (written), 1.5f);
        }
        if (c.leftIn == 1.5f)
        {
            EXPECT_EQ (engine.pipes[0].read (1.0f), 1.5f);
        }
        if (c.rightIn == -1.5f)
        {
            EXPECT_EQ (engine.pipes[1].read (1.0f), -1.5f);
        }
    }
}

} // namespace
