// The engine's sizes and coefficients after prepare, setParameters and
// updateCoefficients, checked against the tunnel's defining numbers.

#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Decay time implied by a pipe's feedback gain: the gain per pass that falls
// 60 dB in T60 seconds, inverted.
double t60FromGain (float gain, float lengdMs, int pipe)
{
    // The pass lasts lengdMs × pipeRatios[pipe] ms. Falling 60 dB means gain^(T60 / pass) = 10^-3,
    // so T60 = -3 × pass / log10 gain. The gain must lie strictly between 0 and 1 for a finite,
    // positive result. For example, 0.93702 has log10 of about -0.02825, so a T60 of 1.168 s
    // implies a pass of about 11 ms for pipe 0 at lengd 29.
    return -3.0 * lengdMs * pipeRatios[pipe] * 0.001 / std::log10 (double (gain));
}

// Every other field keeps the EngineParameters default, so each case differs from the defaults
// only in these two settings.
EngineParameters withLengdKondens (float lengd, float kondens)
{
    EngineParameters p;
    p.lengd = lengd;
    p.kondens = kondens;
    return p;
}

// ---------------------------------------------------------------- prepare

struct SizeCase
{
    double sampleRate;
    // Expected buffer lengths in samples: one for all pipes, one for each pre-delay side and one
    // for each sirap side.
    size_t pipe, preDelay, sirap;
};

TEST (TunnelEnginePrepare, SizesAllEightLines)
{
    // Each size is a power of two. The 600 Hz row shows the needed length plus eight rounded up:
    // 84 to 128, 20 to 32 and 33 to 64. 44.1 and 48 kHz share a size, and 96 kHz doubles it.
    const SizeCase cases[] = {
        { 44100.0, 8192, 1024, 2048 },
        { 48000.0, 8192, 1024, 2048 },
        { 96000.0, 16384, 2048, 4096 },
        { 600.0, 128, 32, 64 }, // 76 + 8, 12 + 8, 25 + 8 (600 x 0.040000003 lies just above 24)
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz");
        const auto engine = makePreparedEngine ({}, c.sampleRate);
        // The engine keeps its rate as a float, so the comparison uses the same cast.
        EXPECT_EQ (engine.sampleRate, static_cast<float> (c.sampleRate));
        // Every pipe is expected to get the same length, whatever its delay.
        for (const auto& pipe : engine.pipes)
            EXPECT_EQ (pipe.buffer.size(), c.pipe);
        EXPECT_EQ (engine.preDelayL.buffer.size(), c.preDelay);
        EXPECT_EQ (engine.preDelayR.buffer.size(), c.preDelay);
        EXPECT_EQ (engine.sirapDelayL.buffer.size(), c.sirap);
        EXPECT_EQ (engine.sirapDelayR.buffer.size(), c.sirap);
    }
}

// The closed form of a section's first coefficient, in double precision.
double expectedA1 (double cutOff, double k, double sampleRate)
{
    // Uses the prewarped g = tan(pi × fc / fs) and a1 = 1 / (1 + g(g + k)). For example, at 150
    // Hz, 48 kHz and k = √2, g ≈ 0.009818 and a1 ≈ 0.98621.
    const double g = std::tan (std::acos (-1.0) * cutOff / sampleRate);
    return 1.0 / (1.0 + g * (g + k));
}

void expectSection (const StateVariableFilter& f, double cutOff, double k, double sampleRate)
{
    const double g = std::tan (std::acos (-1.0) * cutOff / sampleRate);
    const double a1 = expectedA1 (cutOff, k, sampleRate);
    // The a2 and a3 bounds grow with g and g², because near the 0.45 × rate limit g reaches
    // tan(0.45 pi) ≈ 6.3. There a3 is about forty times a1, and float rounding scales with it.
    EXPECT_NEAR (f.a1, a1, 2e-6) << cutOff << " Hz";
    EXPECT_NEAR (f.a2, g * a1, 2e-6 * std::max (1.0, g)) << cutOff << " Hz";
    EXPECT_NEAR (f.a3, g * g * a1, 2e-6 * std::max (1.0, g * g)) << cutOff << " Hz";
    // k is stored as a float, so it is compared after the same cast.
    EXPECT_FLOAT_EQ (f.k, static_cast<float> (k));
}

TEST (TunnelEnginePrepare, FixedFiltersAndTheirLimitAtLowRates)
{
    const double root2 = std::sqrt (2.0);
    // 600 Hz puts the 300 and 800 Hz sirap filters above the 0.45 × rate ceiling of 270 Hz, while
    // 150 Hz stays below it.
    for (double rate : { 48000.0, 600.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        const auto e = makePreparedEngine ({}, rate);
        // At 600 Hz the 300 and 800 Hz filters sit at 0.45 x 600 = 270 Hz; 150 Hz stays.
        const double mid300 = std::min (300.0, 0.45 * rate);
        const double mid800 = std::min (800.0, 0.45 * rate);
        // Each split is an array of two sections; both are checked.
        for (const auto* stages : { e.lowSplit, e.highSplitL, e.highSplitR })
            for (int s = 0; s < 2; ++s)
                expectSection (stages[s], 150.0, root2, rate);
        expectSection (e.sirapLowL, mid300, root2, rate);
        expectSection (e.sirapLowR, mid300, root2, rate);
        expectSection (e.sirapMidL, mid800, root2, rate);
        expectSection (e.sirapMidR, mid800, root2, rate);
    }
}

TEST (TunnelEnginePrepare, DefaultsAt48kHz)
{
    const auto e = makePreparedEngine ({}, 48000.0);

    // These are the defaults at lengd 29 and kondens 0.4. Each pipe gets its own gain, yet the
    // next loop shows that all four decay in the same 1.168 s.
    const float expectedGains[4] = { 0.93702f, 0.90435f, 0.84239f, 0.77545f };
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR (e.fbGain[j], expectedGains[j], 2e-5f) << "pipe " << j;
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR (t60FromGain (e.fbGain[j], 29.0f, j), 1.168, 1e-3) << "pipe " << j;

    // The release is e^-3 spread over the insug span in samples. 5808 = 121 × 48, which matches
    // the exp(-3 / (insug × 48)) form of the insug cases below.
    EXPECT_NEAR (e.duckEnvRelease, std::exp (-3.0 / 5808.0), 1e-6);
    EXPECT_NEAR (e.duckEnvRelease, 0.99948f, 1e-5f);
    // This equals exp(-1 / 14.4): a 0.3 ms time constant at 48 kHz is 14.4 samples.
    EXPECT_NEAR (e.duckAttackCoef, 0.93291f, 1e-5f);
    EXPECT_NEAR (e.meterRelease, 0.99986f, 1e-5f);

    for (const auto& dc : e.pipeDc)
        EXPECT_NEAR (dc.R, 0.98958f, 1e-5f); // 80 Hz
    EXPECT_NEAR (e.rostDcL.R, 0.99739f, 1e-5f); // 20 Hz
    EXPECT_NEAR (e.rostDcR.R, 0.99739f, 1e-5f);

    // Smoothers sit at the values with their time constants: 25 ms, sirap 40 ms.
    const ParameterSmoother* fast[] = { &e.lengdSmoother, &e.skarvSmoother, &e.rostSmoother,
                                        &e.drySmoother,   &e.wetSmoother,   &e.outSmoother };
    for (const auto* s : fast)
        EXPECT_NEAR (s->coef, std::exp (-1.0 / 1200.0), 1e-7);
    EXPECT_NEAR (e.sirapSmoother.coef, std::exp (-1.0 / 1920.0), 1e-7);
    // prepare snaps each smoother, so current already equals the setting and no glide runs at
    // start.
    EXPECT_EQ (e.lengdSmoother.current, 29.0f);
    EXPECT_EQ (e.skarvSmoother.current, 0.5f);
    EXPECT_EQ (e.sirapSmoother.current, 12.0f);
    EXPECT_EQ (e.rostSmoother.current, 0.2f);
    EXPECT_EQ (e.drySmoother.current, 1.0f);
    // Wet is computed rather than stored, so it is compared with float tolerance. 0.7 matches the
    // blandning 0.35 row of the mix test.
    EXPECT_FLOAT_EQ (e.wetSmoother.current, 0.7f);
    EXPECT_EQ (e.outSmoother.current, 1.0f);
    EXPECT_EQ (e.diameterSmoothed, 220.0f);
    EXPECT_EQ (e.kondensSmoothed, 0.4f);

    // The envelopes start empty and the duck gain starts at 1, so the first samples are not
    // ducked.
    EXPECT_EQ (e.duckGain, 1.0f);
    EXPECT_EQ (e.duckEnv, 0.0f);
    EXPECT_EQ (e.inEnv, 0.0f);
    EXPECT_EQ (e.wetEnv, 0.0f);
}

struct DecayCase
{
    float lengd, kondens;
    double t60;
    float gains[4];
};

TEST (TunnelEnginePrepare, FeedbackGainsAtTheExtremes)
{
    // An all-zero gains entry means the gains are not compared, only the cap and the T60. The 0.97
    // cap holds in every case.
    const DecayCase cases[] = {
        { 5.0f, 0.0f, 1.1, { 0.97f, 0.97f, 0.96909f, 0.95451f } },    // pipes 0 and 1 capped
        { 85.0f, 1.0f, 0.525, { 0.65428f, 0.51912f, 0.32680f, 0.19046f } },
        { 85.0f, 0.0f, 3.3, {} },                                      // the longest decay
        { 5.0f, 1.0f, 0.175, {} },                                     // the shortest decay
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "lengd " << c.lengd << ", kondens " << c.kondens);
        const auto e = makePreparedEngine (withLengdKondens (c.lengd, c.kondens), 48000.0);
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_LE (e.fbGain[j], 0.97f);
            // Zero marks an unchecked gain in the table.
            if (c.gains[j] != 0.0f)
            {
                EXPECT_NEAR (e.fbGain[j], c.gains[j], 2e-5f) << "pipe " << j;
            }
        }
        // Only pipe 3 is checked, because capped pipes, such as 0 and 1 at lengd 5 and kondens 0,
        // decay sooner than the target.
        EXPECT_NEAR (t60FromGain (e.fbGain[3], c.lengd, 3), c.t60, 1e-3);
    }
}

// ---------------------------------------------------------------- damping and resonance

struct ToneCase
{
    float kondens, diameter;
    double sampleRate;
    double dampingHz, resonanceHz;
};

TEST (TunnelEngineCoefficients, DampingAndResonanceFrequencies)
{
    // Damping is 12000 × 0.125^kondens Hz, for example 12000 × 0.354 ≈ 4243 Hz at 0.5, limited to
    // 0.45 × rate. Resonance is the diameter limited to 150–600 Hz and to 0.45 × rate.
    const ToneCase cases[] = {
        { 0.0f, 220.0f, 48000.0, 12000.0, 220.0 },
        { 1.0f, 220.0f, 48000.0, 1500.0, 220.0 },
        { 0.5f, 220.0f, 48000.0, 12000.0 * std::pow (0.125, 0.5), 220.0 },
        { -1.0f, 1000.0f, 48000.0, 12000.0, 600.0 }, // kondens limited to 0, diameter to 600
        { 2.0f, 50.0f, 48000.0, 1500.0, 150.0 },     // kondens limited to 1, diameter to 150
        { 0.0f, 600.0f, 20000.0, 9000.0, 600.0 },    // damping limited to 0.45 x rate
        { 0.0f, 600.0f, 1000.0, 450.0, 450.0 },      // so is the resonance
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "kondens " << c.kondens << ", diameter " << c.diameter << ", "
                                         << c.sampleRate << " Hz");
        EngineParameters p;
        p.kondens = c.kondens;
        p.diameter = c.diameter;
        const auto e = makePreparedEngine (p, c.sampleRate);
        // This is the one-pole coefficient for the damping frequency. 12000 Hz at 48 kHz gives
        // exp(-pi / 2) ≈ 0.208.
        const double coef = std::exp (-2.0 * std::acos (-1.0) * c.dampingHz / c.sampleRate);
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_NEAR (e.dampers[j].coef, coef, 2e-6);
            EXPECT_NEAR (e.resonators[j].a1, expectedA1 (c.resonanceHz, 0.25, c.sampleRate), 2e-6);
            // Every resonator uses k = 0.25 regardless of the settings.
            EXPECT_EQ (e.resonators[j].k, 0.25f);
        }
        // The smoothed values keep the unlimited settings.
        EXPECT_EQ (e.kondensSmoothed, c.kondens);
        // The limits apply only where coefficients are derived; the smoothed values keep
        // out-of-range settings as given.
        EXPECT_EQ (e.diameterSmoothed, c.diameter);
    }
}

// ---------------------------------------------------------------- setParameters

TEST (TunnelEngineSetParameters, LimitsTheTargets)
{
    // Captureless lambdas convert to these function pointers, so one table holds each setting and
    // the place its limited value lands.
    struct Case
    {
        const char* what;
        void (*set) (EngineParameters&);
        float (*read) (const TunnelEngine&);
        double expected;
    };
    // Targets are limited as follows: lengd 5–85, skarv and rost 0–1, sirap 0–40, and niva -24 to
    // +6 dB, converted to linear gain. insug is limited to 5–2000 ms and enters as a release over
    // insug × 48 samples.
    const Case cases[] = {
        { "lengd 100", [] (EngineParameters& p) { p.lengd = 100.0f; },
          [] (const TunnelEngine& e) { return e.lengdSmoother.target; }, 85.0 },
        { "lengd 1", [] (EngineParameters& p) { p.lengd = 1.0f; },
          [] (const TunnelEngine& e) { return e.lengdSmoother.target; }, 5.0 },
        { "skarv 2", [] (EngineParameters& p) { p.skarv = 2.0f; },
          [] (const TunnelEngine& e) { return e.skarvSmoother.target; }, 1.0 },
        { "skarv -1", [] (EngineParameters& p) { p.skarv = -1.0f; },
          [] (const TunnelEngine& e) { return e.skarvSmoother.target; }, 0.0 },
        { "sirap 50", [] (EngineParameters& p) { p.sirap = 50.0f; },
          [] (const TunnelEngine& e) { return e.sirapSmoother.target; }, 40.0 },
        { "sirap -5", [] (EngineParameters& p) { p.sirap = -5.0f; },
          [] (const TunnelEngine& e) { return e.sirapSmoother.target; }, 0.0 },
        { "rost 1.5", [] (EngineParameters& p) { p.rost = 1.5f; },
          [] (const TunnelEngine& e) { return e.rostSmoother.target; }, 1.0 },
        { "rost -0.5", [] (EngineParameters& p) { p.rost = -0.5f; },
          [] (const TunnelEngine& e) { return e.rostSmoother.target; }, 0.0 },
        { "niva +12", [] (EngineParameters& p) { p.niva = 12.0f; },
          [] (const TunnelEngine& e) { return e.outSmoother.target; }, std::pow (10.0, 6.0 / 20.0) },
        { "niva -40", [] (EngineParameters& p) { p.niva = -40.0f; },
          [] (const TunnelEngine& e) { return e.outSmoother.target; }, std::pow (10.0, -24.0 / 20.0) },
        { "niva -6", [] (EngineParameters& p) { p.niva = -6.0f; },
          [] (const TunnelEngine& e) { return e.outSmoother.target; }, std::pow (10.0, -6.0 / 20.0) },
        { "insug 1", [] (EngineParameters& p) { p.insug = 1.0f; },
          [] (const TunnelEngine& e) { return e.duckEnvRelease; }, std::exp (-3.0 / (5.0 * 48.0)) },
        { "insug 10000", [] (EngineParameters& p) { p.insug = 10000.0f; },
          [] (const TunnelEngine& e) { return e.duckEnvRelease; }, std::exp (-3.0 / (2000.0 * 48.0)) },
    };
    for (const auto& c : cases)
    {
        // A fresh engine for each case keeps one case's change out of the next.
        auto e = makePreparedEngine ({}, 48000.0);
        EngineParameters p;
        c.set (p);
        e.setParameters (p);
        // The tolerance becomes relative once the expected value exceeds 1, as the +6 dB gain
        // does.
        EXPECT_NEAR (c.read (e), c.expected, 2e-6 * std::max (1.0, std::fabs (c.expected))) << c.what;
    }
}

TEST (TunnelEngineSetParameters, BlandningSetsDryAndWet)
{
    // Blandning is limited to 0–1; wet = min(1, 2b) and dry = min(1, 2(1 - b)). For example, 0.75
    // gives dry 0.5 and wet 1, and 0.35 gives dry 1 and wet 0.7.
    const struct { float blandning, dry, wet; } cases[] = {
        { 0.0f, 1.0f, 0.0f }, { 0.35f, 1.0f, 0.7f }, { 0.5f, 1.0f, 1.0f }, { 0.75f, 0.5f, 1.0f },
        { 1.0f, 0.0f, 1.0f }, { -1.0f, 1.0f, 0.0f }, { 2.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        auto e = makePreparedEngine ({}, 48000.0);
        EngineParameters p;
        p.blandning = c.blandning;
        e.setParameters (p);
        EXPECT_FLOAT_EQ (e.drySmoother.target, c.dry) << c.blandning;
        EXPECT_FLOAT_EQ (e.wetSmoother.target, c.wet) << c.blandning;

        // prepare snaps both to the same values.
        const auto snapped = makePreparedEngine (p, 48000.0);
        EXPECT_FLOAT_EQ (snapped.drySmoother.current, c.dry) << c.blandning;
        EXPECT_FLOAT_EQ (snapped.wetSmoother.current, c.wet) << c.blandning;
    }
}

TEST (TunnelEngineSetParameters, MovesNoCurrentValue)
{
    auto e = makePreparedEngine ({}, 48000.0);
    // A whole copy of the engine is kept, so every current value can be compared after the call.
    const auto before = e;
    EngineParameters p;
    p.lengd = 70.0f;
    p.diameter = 500.0f;
    p.kondens = 0.9f;
    p.vakuum = 1.0f;
    p.insug = 500.0f;
    p.sirap = 30.0f;
    p.rost = 0.8f;
    p.skarv = 1.0f;
    p.blandning = 0.9f;
    p.niva = -6.0f;
    // setParameters only stores the settings and sets targets; currents, smoothed tone values and
    // gains wait for updateCoefficients.
    e.setParameters (p);

    EXPECT_EQ (e.params.lengd, 70.0f);
    EXPECT_EQ (e.params.niva, -6.0f);
    EXPECT_EQ (e.lengdSmoother.current, before.lengdSmoother.current);
    EXPECT_EQ (e.skarvSmoother.current, before.skarvSmoother.current);
    EXPECT_EQ (e.sirapSmoother.current, before.sirapSmoother.current);
    EXPECT_EQ (e.rostSmoother.current, before.rostSmoother.current);
    EXPECT_EQ (e.drySmoother.current, before.drySmoother.current);
    EXPECT_EQ (e.wetSmoother.current, before.wetSmoother.current);
    EXPECT_EQ (e.outSmoother.current, before.outSmoother.current);
    // 220 and 0.4 are the values prepare snapped from the defaults.
    EXPECT_EQ (e.diameterSmoothed, 220.0f);
    EXPECT_EQ (e.kondensSmoothed, 0.4f);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (e.fbGain[j], before.fbGain[j]);
}

TEST (TunnelEnginePrepare, SnapsToTheStoredValuesAndKeepsTheReleaseUntilTheNextBlock)
{
    EngineParameters p;
    p.lengd = 100.0f; // the stored value is snapped as it is; only the target is limited
    p.insug = 200.0f;
    // The engine is not prepared before setParameters runs, so the release uses the rate in force
    // then, 48 kHz.
    TunnelEngine e;
    e.setParameters (p);
    // prepare snaps current and target to the stored lengd of 100 without the 85 ms limit, and
    // leaves duckEnvRelease alone.
    e.prepare (96000.0);
    EXPECT_EQ (e.lengdSmoother.current, 100.0f);
    EXPECT_EQ (e.lengdSmoother.target, 100.0f);
    // The release was computed by setParameters at the rate then in force (48 kHz).
    EXPECT_NEAR (e.duckEnvRelease, std::exp (-3.0 / (200.0 * 48.0)), 1e-6);
    EXPECT_EQ (e.params.lengd, 100.0f);

    // The next setParameters limits the target and recomputes the release at 96 kHz.
    e.setParameters (p);
    EXPECT_EQ (e.lengdSmoother.target, 85.0f);
    EXPECT_NEAR (e.duckEnvRelease, std::exp (-3.0 / (200.0 * 96.0)), 1e-6);
}

// ---------------------------------------------------------------- updateCoefficients and reset

TEST (TunnelEngineUpdateCoefficients, GlidesByTheFactorPointEightFivePerCall)
{
    auto e = makePreparedEngine ({}, 48000.0);
    EngineParameters p;
    p.diameter = 440.0f;
    p.kondens = 0.9f;
    e.setParameters (p);
    // Each call without snapping closes 15 % of the remaining gap. After one call the diameter is
    // 440 - 220 × 0.85 = 253, and after n calls the gap is 220 × 0.85^n.
    for (int n = 1; n <= 30; ++n)
    {
        e.updateCoefficients (false);
        const double left = std::pow (0.85, n);
        ASSERT_NEAR (e.diameterSmoothed, 440.0 - 220.0 * left, 1e-3) << n;
        ASSERT_NEAR (e.kondensSmoothed, 0.9 - 0.5 * left, 1e-5) << n;
        // Resonance and damping follow the smoothed values, not the settings.
        ASSERT_NEAR (e.resonators[0].a1, expectedA1 (e.diameterSmoothed, 0.25, 48000.0), 2e-6) << n;
        const double fd = 12000.0 * std::pow (0.125, double (e.kondensSmoothed));
        ASSERT_NEAR (e.dampers[0].coef, std::exp (-2.0 * std::acos (-1.0) * fd / 48000.0), 2e-6) << n;
    }

    p.diameter = 150.0f;
    p.kondens = 0.1f;
    e.setParameters (p);
    // Passing true snaps both values to their targets in one call.
    e.updateCoefficients (true);
    EXPECT_EQ (e.diameterSmoothed, 150.0f);
    EXPECT_EQ (e.kondensSmoothed, 0.1f);
}

TEST (TunnelEngineUpdateCoefficients, GainsFollowTheSmoothedLength)
{
    auto e = makePreparedEngine ({}, 48000.0);
    const auto before = e;
    EngineParameters p;
    p.lengd = 85.0f;
    std::vector<float> left (64, 0.0f), right (64, 0.0f);
    // 64 samples make one block of two 32-sample chunks, so setParameters runs once and
    // updateCoefficients twice.
    runLikeProcessor (e, p, left, right);
    // Two chunks into the glide the length has moved, and with it the gains,
    // but nowhere near the 85 ms values yet.
    EXPECT_GT (e.lengdSmoother.current, 29.0f);
    EXPECT_LT (e.lengdSmoother.current, 35.0f);
    // A prepared engine snaps to 85 ms, giving the end point of the glide.
    const auto at85 = makePreparedEngine (p, 48000.0);
    for (int j = 0; j < 4; ++j)
    {
        // The gains fall as the length grows. After two chunks they lie strictly between the 29 ms
        // and 85 ms values.
        EXPECT_LT (e.fbGain[j], before.fbGain[j]) << j;
        EXPECT_GT (e.fbGain[j], at85.fbGain[j]) << j;
    }
}

TEST (TunnelEngineReset, ClearsSignalMemoryAndLeavesGlidesRunning)
{
    auto e = makePreparedEngine ({}, 48000.0);
    EngineParameters p;
    p.lengd = 60.0f;
    p.diameter = 500.0f;
    p.kondens = 0.8f;
    p.sirap = 30.0f;
    p.rost = 0.9f;
    p.skarv = 1.0f;
    p.blandning = 0.9f;
    p.niva = -6.0f;
    // 4800 samples are 100 ms at 48 kHz. The seeds differ so the two sides carry different noise.
    auto left = makeNoise (4800, 0.5f, 1u); // long enough for every pipe to sound
    auto right = makeNoise (4800, 0.5f, 2u);
    runLikeProcessor (e, p, left, right);
    // Start new glides and stop a few samples into them.
    p.lengd = 40.0f;
    p.diameter = 300.0f;
    // 40 samples make two chunks, 32 and 8, so the glides advance twice and stop well short of
    // their targets.
    left.resize (40);
    right.resize (40);
    runLikeProcessor (e, p, left, right);
    // A copy of the engine taken before reset holds every value that reset must keep.
    const auto mid = e;
    ASSERT_NE (mid.diameterSmoothed, 300.0f);
    ASSERT_NE (mid.lengdSmoother.current, 40.0f);

    e.reset();

    // Pointers to members let one loop compare the same smoother in both engines.
    const ParameterSmoother TunnelEngine::*smoothers[] = {
        &TunnelEngine::lengdSmoother, &TunnelEngine::skarvSmoother, &TunnelEngine::sirapSmoother,
        &TunnelEngine::rostSmoother,  &TunnelEngine::drySmoother,   &TunnelEngine::wetSmoother,
        &TunnelEngine::outSmoother,
    };
    for (auto s : smoothers)
    {
        EXPECT_EQ ((e.*s).current, (mid.*s).current);
        EXPECT_EQ ((e.*s).target, (mid.*s).target);
        EXPECT_EQ ((e.*s).coef, (mid.*s).coef);
    }
    EXPECT_EQ (e.diameterSmoothed, mid.diameterSmoothed);
    EXPECT_EQ (e.kondensSmoothed, mid.kondensSmoothed);
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (e.fbGain[j], mid.fbGain[j]);
        EXPECT_EQ (e.dampers[j].coef, mid.dampers[j].coef);
        EXPECT_EQ (e.resonators[j].a1, mid.resonators[j].a1);
        EXPECT_EQ (e.pipeDc[j].R, mid.pipeDc[j].R);
    }
    EXPECT_EQ (e.duckEnvRelease, mid.duckEnvRelease);
    EXPECT_EQ (e.duckAttackCoef, mid.duckAttackCoef);
    EXPECT_EQ (e.meterRelease, mid.meterRelease);

    // Signal memory is gone: the lines are zero and silence comes out as silence.
    for (const auto* line : { &e.pipes[0], &e.pipes[1], &e.pipes[2], &e.pipes[3], &e.preDelayL,
                              &e.preDelayR, &e.sirapDelayL, &e.sirapDelayR })
    {
        EXPECT_EQ (line->writeIndex, 0);
        for (float x : line->buffer)
            ASSERT_EQ (x, 0.0f);
    }
    EXPECT_EQ (e.duckEnv, 0.0f);
    EXPECT_EQ (e.inEnv, 0.0f);
    EXPECT_EQ (e.wetEnv, 0.0f);
    EXPECT_EQ (e.duckGain, 1.0f);

    auto silence = e;
    // 9600 samples are 200 ms at 48 kHz.
    std::vector<float> l (9600, 0.0f), r (9600, 0.0f); // longer than the longest pipe
    // The copy is run so that e keeps the state reset left, for the glide check below. The same p
    // keeps the targets at 300 and 40.
    runLikeProcessor (silence, p, l, r);
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_EQ (l[i], 0.0f) << i;
        ASSERT_EQ (r[i], 0.0f) << i;
    }

    // The diameter glide carries on from where it was.
    e.updateCoefficients (false);
    // One more call closes 15 % of the gap that was left at the snapshot, showing that reset kept
    // the glide's position.
    EXPECT_NEAR (e.diameterSmoothed, 300.0f + (mid.diameterSmoothed - 300.0f) * 0.85f, 1e-3f);
}

} // namespace
