#pragma once

#include "DcBlocker.h"
#include "DelayLine.h"
#include "EngineParameters.h"
#include "FastTanh.h"
#include "ParameterSmoother.h"
#include "PipeDamper.h"
#include "SoftClip.h"
#include "StateVariableFilter.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The whole stereo tunnel effect: 150 Hz crossover, split pre-delays, four
// feedback pipes (11 : 17 : 29 : 43) mixed by a Householder reflection, a
// delayed mid band, saturation and input-driven ducking of the wet signal,
// smoothed dry/wet/output gains and a soft clipper.
//
// Only prepare() allocates. setParameters() once per block, updateCoefficients()
// once per chunk of at most 32 samples, processSample() once per stereo sample.
class TunnelEngine
{
public:
    void setParameters (const EngineParameters& p) noexcept;
    void prepare (double newSampleRate);
    void reset() noexcept;
    void updateCoefficients (bool snap) noexcept;
    inline void processSample (float& left, float& right) noexcept;

    bool isPrepared() const noexcept { return pipes[0].isAllocated(); }

    float sampleRate = 48000.0f;
    EngineParameters params;

    DelayLine pipes[4];
    DelayLine preDelayL, preDelayR;
    DelayLine sirapDelayL, sirapDelayR;

    StateVariableFilter lowSplit[2];
    StateVariableFilter highSplitL[2], highSplitR[2];
    StateVariableFilter sirapLowL, sirapLowR;
    StateVariableFilter sirapMidL, sirapMidR;
    StateVariableFilter resonators[4];

    DcBlocker pipeDc[4];
    DcBlocker rostDcL, rostDcR;
    PipeDamper dampers[4];
    float fbGain[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

    ParameterSmoother lengdSmoother, skarvSmoother, sirapSmoother, rostSmoother;
    ParameterSmoother drySmoother, wetSmoother, outSmoother;

    float diameterSmoothed = 220.0f;
    float kondensSmoothed = 0.4f;

    float duckEnv = 0.0f;
    float duckEnvRelease = 0.99f;
    float duckGain = 1.0f;
    float duckAttackCoef = 0.9f;
    float wetEnv = 0.0f;
    float inEnv = 0.0f;
    float meterRelease = 0.999f;

    // Largest input magnitude the engine takes as it is (+720 dBFS); a larger
    // finite sample, or an infinity, enters as this bound with its sign (the
    // processor has already turned NaN into silence). Up to here the
    // arithmetic cannot overflow: for any input within the bound, the
    // crossover's largest worst-case gain from an input to any value it works
    // out (its states, band and low outputs) is 3.5 at any sample rate from
    // 400 Hz up (7.2 below that), and a pre-delay's interpolation step b - a
    // spans at most two high-passed samples, under 7 x input; the mix before the
    // soft clipper is at most the output gain 2 x (4.1 x input + a wet signal
    // that the saturated pipes keep to a few units), and the soft clipper's
    // tanh argument ten times that: about 8.2e37, a quarter of the largest
    // float. Unbounded, two inputs of one sign whose sum passes the largest
    // float (each from 2^127 up) overflow that sum, and the low band's filter
    // states turn to NaN; one sample near the largest float on either channel
    // (from about 3.3e38 at 48 kHz) can overflow a pre-delay's b - a, and at a
    // whole-sample delay infinity x 0 writes a NaN into the pipes. Either would
    // keep the output NaN until the next prepare().
    static constexpr float maxInputMagnitude = 1.0e36f;

    // Longest delay each line must hold, in seconds.
    static constexpr float maxPipeSeconds = 85.0f * pipeRatios[3] * 0.001f;
    static constexpr float maxPreDelaySeconds = 19.0f * 0.001f;
    static constexpr float maxSirapSeconds = 40.0f * 0.001f;

private:
    // processSample runs the parallel parts of the tunnel in SIMD lanes (SSE2,
    // the x86-64 baseline): the three crossover channels (mean, left, right),
    // the four pipes, the two sides of the sirap band split and of the rost
    // shaper and its DC blockers, and the seven smoothers. Every lane does the
    // same IEEE single-precision operations, in the same order, as the scalar
    // steps of the building blocks, so the sound is the same to the bit; only
    // the rost shaper's tanh is fastmath::tanh (FastTanh.h), within 2 ulp of the
    // standard one.
    //
    // The lanes hold working copies. Coefficients are copied in from the
    // building blocks by prepare() and by updateCoefficients() (when they
    // change), the smoothers' targets and coefficients by setParameters() and
    // updateCoefficients(). The smoothers' current values are written back to
    // the building blocks at every sample. The signal states of the sections
    // in lanes (crossover, resonators, pipe DC blockers and dampers, sirap
    // filters, rost DC blockers) are written back by updateCoefficients() at
    // the start of every chunk, so those members show the state as of the last
    // chunk boundary; reset() clears both. Delay lines, envelopes and the duck
    // gain are the members themselves.
    struct SvfLanes
    {
        __m128 ic1, ic2, a1, a2, a3, k;
    };

    SvfLanes crossover[2] {};  // lanes: mean (lowSplit), left (highSplitL), right (highSplitR)
    SvfLanes pipeResonance {}; // lanes: the four resonators
    SvfLanes sirapLow {}, sirapMid {}; // lanes: left, right
    __m128 pipeDcX1 {}, pipeDcY1 {}, pipeDcR {};
    __m128 damperState {}, damperCoef {};
    __m128 bandGain {}; // 0.3 x k of each resonator
    __m128 rostDcX1 {}, rostDcY1 {}, rostDcCoef {}; // lanes: left, right
    // Lanes: lengd, skarv, sirap, rost (A) and dry, wet, out (B).
    __m128 smootherCurrentA {}, smootherTargetA {}, smootherCoefA {};
    __m128 smootherCurrentB {}, smootherTargetB {}, smootherCoefB {};
    __m128 fbGainLanes {};
    __m128 sampleRateLanes {};

    // The inputs that the per-chunk coefficients were last worked out from.
    float coefficientsKondens = -1.0f, coefficientsDiameter = -1.0f, coefficientsLengd = -1.0f, coefficientsRate = -1.0f;

    // The rost shaper's b, D, t0, 1 / ((1 - t0^2) D) and r in every lane, for
    // the last rost value seen: worked out again only when it changes.
    float rostCacheValue = -1.0f;
    __m128 rostBias {}, rostDrive {}, rostT0 {}, rostInv {}, rostAmount {};

    void loadLaneCoefficients() noexcept;
    void loadLaneSmoothers() noexcept;
    void loadLaneStates() noexcept;
    void storeLaneStates() noexcept;

    static float saturatePipeInput (float x) noexcept;
    static __m128i floorLanes (__m128 p) noexcept;
    static __m128 loadFloatPair (const float* x) noexcept;
    static int32_t writePair (DelayLine& left, DelayLine& right, __m128 x) noexcept;
    static __m128 writeAndReadPair (DelayLine& left, DelayLine& right, __m128 x, __m128 delaySamples) noexcept;
    static __m128 writeAndReadPair (DelayLine& left, DelayLine& right, __m128 x, float delaySamples) noexcept;
};

inline float TunnelEngine::saturatePipeInput (float x) noexcept
{
    // Keeps every value written into a pipe within +-1.5.
    if (std::fabs (x) > 1.5f)
        return 1.5f * std::tanh (x / 1.5f);
    return x;
}

// floor(p) as 32-bit integers, for p well within the integer range: truncate,
// then step down where truncation went up (negative non-integers).
inline __m128i TunnelEngine::floorLanes (__m128 p) noexcept
{
    const __m128i truncated = _mm_cvttps_epi32 (p);
    return _mm_add_epi32 (truncated, _mm_castps_si128 (_mm_cmpgt_ps (_mm_cvtepi32_ps (truncated), p)));
}

// x[0] and x[1] in lanes 0 and 1 (2 and 3 zero): one 8-byte load. Delay
// lines are only 4-byte aligned, so the bytes are copied, which is defined for
// any alignment and compiles to the same single load.
inline __m128 TunnelEngine::loadFloatPair (const float* x) noexcept
{
    int64_t pair;
    std::memcpy (&pair, x, sizeof pair);
    return _mm_castsi128_ps (_mm_cvtsi64_si128 (pair));
}

// Writes lanes 0 and 1 of x into two lines of the same size (they always move
// together) and returns their common new write index.
inline int32_t TunnelEngine::writePair (DelayLine& left, DelayLine& right, __m128 x) noexcept
{
    const int32_t w = left.writeIndex;
    left.buffer[static_cast<size_t> (w)] = _mm_cvtss_f32 (x);
    right.buffer[static_cast<size_t> (w)] = _mm_cvtss_f32 (_mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
    const int32_t next = (w + 1) & left.mask;
    left.writeIndex = next;
    right.writeIndex = next;
    return next;
}

// Writes lanes 0 and 1 of x into two lines of the same size (they always
// move together), then reads both as DelayLine::read does: lanes 0 and 1 of
// the delay and of the result.
inline __m128 TunnelEngine::writeAndReadPair (DelayLine& left, DelayLine& right, __m128 x, __m128 delaySamples) noexcept
{
    const int32_t mask = left.mask;
    const float* const l = left.buffer.data();
    const float* const r = right.buffer.data();
    const int32_t next = writePair (left, right, x);

    const __m128 p = _mm_sub_ps (_mm_set1_ps (static_cast<float> (next)), delaySamples);
    const __m128i i = floorLanes (p);
    const __m128 frac = _mm_sub_ps (p, _mm_cvtepi32_ps (i));
    const __m128i maskLanes = _mm_set1_epi32 (mask);
    const __m128i at = _mm_and_si128 (i, maskLanes);
    const int32_t i0 = _mm_cvtsi128_si32 (at);
    const int32_t i1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (at, _MM_SHUFFLE (1, 1, 1, 1)));
    __m128 ab; // a0 a1 b0 b1
    if (i0 != mask && i1 != mask)
    {
        // Neither pair wraps: each is one 8-byte load.
        ab = _mm_unpacklo_ps (loadFloatPair (l + i0), loadFloatPair (r + i1));
    }
    else
    {
        ab = _mm_setr_ps (l[i0], r[i1], l[(i0 + 1) & mask], r[(i1 + 1) & mask]);
    }
    const __m128 a = ab;
    const __m128 b = _mm_movehl_ps (ab, ab);
    return _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), frac));
}

// As above, with the same delay on both lines, so one position serves both.
inline __m128 TunnelEngine::writeAndReadPair (DelayLine& left, DelayLine& right, __m128 x, float delaySamples) noexcept
{
    const int32_t mask = left.mask;
    const float* const l = left.buffer.data();
    const float* const r = right.buffer.data();
    const int32_t next = writePair (left, right, x);

    const float p = static_cast<float> (next) - delaySamples;
    const int32_t truncated = _mm_cvttss_si32 (_mm_set_ss (p));
    const int32_t i = truncated - static_cast<int32_t> (static_cast<float> (truncated) > p);
    const float frac = p - static_cast<float> (i);
    const int32_t at = i & mask;
    __m128 ab; // a left, a right, b left, b right
    if (at != mask)
        ab = _mm_unpacklo_ps (loadFloatPair (l + at), loadFloatPair (r + at));
    else
        ab = _mm_setr_ps (l[at], r[at], l[(i + 1) & mask], r[(i + 1) & mask]);
    const __m128 a = ab;
    const __m128 b = _mm_movehl_ps (ab, ab);
    return _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), _mm_set1_ps (frac)));
}

namespace tunnel_lanes
{
// Constants in memory, where the instructions can use them directly; as
// literals GCC would rebuild each one from a scalar at every use. Never written.
struct Constants
{
    __m128 two { 2.0f, 2.0f, 2.0f, 2.0f };
    __m128 one { 1.0f, 1.0f, 1.0f, 1.0f };
    __m128 half { 0.5f, 0.5f, 0.5f, 0.5f };
    __m128 milli { 0.001f, 0.001f, 0.001f, 0.001f };
    __m128 seventyPercent { 0.7f, 0.7f, 0.7f, 0.7f };
    __m128 wetTapGain { 0.8f, 0.8f, 0.8f, 0.8f };
    __m128 pipeLimit { 1.5f, 1.5f, 1.5f, 1.5f };
    __m128 clipKnee { 0.9f, 0.9f, 0.9f, 0.9f };
    __m128 signBit { -0.0f, -0.0f, -0.0f, -0.0f };
    __m128 pipeRatios { ::pipeRatios[0], ::pipeRatios[1], ::pipeRatios[2], ::pipeRatios[3] };
    __m128 splitMs { 13.0f, 19.0f, 0.0f, 0.0f };
};

inline Constants constants;

// StateVariableFilter::tick in every lane.
struct SvfOut
{
    __m128 band, low;
};

inline SvfOut tick (__m128& ic1, __m128& ic2, __m128 a1, __m128 a2, __m128 a3, __m128 x) noexcept
{
    const __m128 d = _mm_sub_ps (x, ic2);
    const __m128 band = _mm_add_ps (_mm_mul_ps (a1, ic1), _mm_mul_ps (a2, d));
    const __m128 low = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (a2, ic1)), _mm_mul_ps (a3, d));
    ic1 = _mm_sub_ps (_mm_mul_ps (constants.two, band), ic1);
    ic2 = _mm_sub_ps (_mm_mul_ps (constants.two, low), ic2);
    return { band, low };
}

// x - k * band - low, the high-pass output of a section.
inline __m128 high (__m128 x, __m128 k, const SvfOut& out) noexcept
{
    return _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (k, out.band)), out.low);
}
} // namespace tunnel_lanes

#if defined(__GNUC__)
#define DRAVLIN_ALWAYS_INLINE __attribute__ ((always_inline)) inline
#else
#define DRAVLIN_ALWAYS_INLINE __forceinline
#endif

// Always inlined into the caller's sample loop: the call itself and reloading
// what the loop keeps in registers would cost a noticeable share of a sample.
DRAVLIN_ALWAYS_INLINE void TunnelEngine::processSample (float& left, float& right) noexcept
{
    using namespace tunnel_lanes;
    const auto& c = constants;

    if (! isPrepared())
    {
        left = right = 0.0f;
        return;
    }

    // The seven smoothers step together, once per sample as always.
    const __m128 smoothA = _mm_add_ps (smootherTargetA, _mm_mul_ps (_mm_sub_ps (smootherCurrentA, smootherTargetA), smootherCoefA));
    const __m128 smoothB = _mm_add_ps (smootherTargetB, _mm_mul_ps (_mm_sub_ps (smootherCurrentB, smootherTargetB), smootherCoefB));
    smootherCurrentA = smoothA;
    smootherCurrentB = smoothB;
    const float L = _mm_cvtss_f32 (smoothA);
    const float s = _mm_cvtss_f32 (_mm_shuffle_ps (smoothA, smoothA, _MM_SHUFFLE (1, 1, 1, 1)));
    const float S = _mm_cvtss_f32 (_mm_movehl_ps (smoothA, smoothA));
    const float r = _mm_cvtss_f32 (_mm_shuffle_ps (smoothA, smoothA, _MM_SHUFFLE (3, 3, 3, 3)));
    const float gd = _mm_cvtss_f32 (smoothB);
    const float gw = _mm_cvtss_f32 (_mm_shuffle_ps (smoothB, smoothB, _MM_SHUFFLE (1, 1, 1, 1)));
    const float go = _mm_cvtss_f32 (_mm_movehl_ps (smoothB, smoothB));
    lengdSmoother.current = L;
    skarvSmoother.current = s;
    sirapSmoother.current = S;
    rostSmoother.current = r;
    drySmoother.current = gd;
    wetSmoother.current = gw;
    outSmoother.current = go;

    // The wet path comes first: it needs nothing from this sample's input,
    // only what earlier samples left in the pipes and filters, so its long
    // chain of dependent steps (pipe taps, sirap filters, rost) can run while
    // the input side is worked out. Every result is the same as in the plain
    // order of steps: the pipes are still read before they are written.

    // Pipe taps, all read before any pipe is written. The four pipes always
    // have the same size and write position.
    const int32_t writeIndex = pipes[0].writeIndex;
    const int32_t mask = pipes[0].mask;
    const __m128 delay = _mm_max_ps (c.two, _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_set1_ps (L), c.pipeRatios), c.milli),
                                                        sampleRateLanes));
    const __m128 p = _mm_sub_ps (_mm_set1_ps (static_cast<float> (writeIndex)), delay);
    const __m128i index = floorLanes (p);
    const __m128 frac = _mm_sub_ps (p, _mm_cvtepi32_ps (index));
    const __m128i maskLanes = _mm_set1_epi32 (mask);
    const __m128i at = _mm_and_si128 (index, maskLanes);
    float* const b0 = pipes[0].buffer.data();
    float* const b1 = pipes[1].buffer.data();
    float* const b2 = pipes[2].buffer.data();
    float* const b3 = pipes[3].buffer.data();
    const int32_t i0 = _mm_cvtsi128_si32 (at);
    const int32_t i1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (at, _MM_SHUFFLE (1, 1, 1, 1)));
    const int32_t i2 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (at, _MM_SHUFFLE (2, 2, 2, 2)));
    const int32_t i3 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (at, _MM_SHUFFLE (3, 3, 3, 3)));
    __m128 tapA, tapB;
    if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (at, maskLanes)) == 0)
    {
        // Neither slot of any pair wraps: each pair is one 8-byte load.
        const __m128 t01 = _mm_unpacklo_ps (loadFloatPair (b0 + i0), loadFloatPair (b1 + i1)); // a0 a1 b0 b1
        const __m128 t23 = _mm_unpacklo_ps (loadFloatPair (b2 + i2), loadFloatPair (b3 + i3)); // a2 a3 b2 b3
        tapA = _mm_movelh_ps (t01, t23);
        tapB = _mm_movehl_ps (t23, t01);
    }
    else
    {
        tapA = _mm_setr_ps (b0[i0], b1[i1], b2[i2], b3[i3]);
        tapB = _mm_setr_ps (b0[(i0 + 1) & mask], b1[(i1 + 1) & mask], b2[(i2 + 1) & mask], b3[(i3 + 1) & mask]);
    }
    const __m128 tap = _mm_add_ps (tapA, _mm_mul_ps (_mm_sub_ps (tapB, tapA), frac));

    // DC blocker, damper, resonance and feedback gain of each pipe.
    const __m128 dcOut = _mm_add_ps (_mm_mul_ps (pipeDcR, pipeDcY1), _mm_sub_ps (tap, pipeDcX1));
    pipeDcX1 = tap;
    pipeDcY1 = dcOut;
    damperState = _mm_add_ps (dcOut, _mm_mul_ps (_mm_sub_ps (damperState, dcOut), damperCoef));
    const __m128 damped = damperState;
    auto& res = pipeResonance;
    const __m128 band = tick (res.ic1, res.ic2, res.a1, res.a2, res.a3, damped).band;
    const __m128 fb = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (bandGain, band), _mm_mul_ps (c.seventyPercent, damped)),
                                  fbGainLanes);

    // Wet taps: raw pipe outputs, left from pipes 0 and 2, right from 1 and 3.
    const __m128 wet = _mm_mul_ps (c.wetTapGain, _mm_add_ps (tap, _mm_movehl_ps (tap, tap)));

    // Sirap: the 300-800 Hz band of the wet signal is delayed (lanes left, right).
    const __m128 lowW = tick (sirapLow.ic1, sirapLow.ic2, sirapLow.a1, sirapLow.a2, sirapLow.a3, wet).low;
    const __m128 rest = _mm_sub_ps (wet, lowW);
    const __m128 mid = tick (sirapMid.ic1, sirapMid.ic2, sirapMid.a1, sirapMid.a2, sirapMid.a3, rest).low;
    __m128 midD = mid;
    if (! (S < 0.02f))
    {
        const float ds = std::max (S * 0.001f * sampleRate, 1.0f);
        midD = writeAndReadPair (sirapDelayL, sirapDelayR, mid, ds);
    }
    else
    {
        writePair (sirapDelayL, sirapDelayR, mid);
    }
    __m128 wetLR = _mm_add_ps (_mm_add_ps (lowW, midD), _mm_sub_ps (rest, mid));

    // Rost: biased tanh shaper cross-faded in, its offset removed by a DC blocker.
    if (r > 0.001f)
    {
        if (r != rostCacheValue)
        {
            const float b = 0.25f * r;
            const float D = 7.0f * r + 1.0f;
            // The same tanh as the signal's, so that silence stays exact silence.
            const float t0 = fastmath::tanh (b * D);
            rostBias = _mm_set1_ps (b);
            rostDrive = _mm_set1_ps (D);
            rostT0 = _mm_set1_ps (t0);
            rostInv = _mm_set1_ps (1.0f / ((1.0f - t0 * t0) * D));
            rostAmount = _mm_set1_ps (r);
            rostCacheValue = r;
        }
        const __m128 t = fastmath::tanhPair (_mm_mul_ps (_mm_add_ps (rostBias, wetLR), rostDrive));
        const __m128 shaped = _mm_mul_ps (_mm_sub_ps (t, rostT0), rostInv);
        const __m128 z = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (shaped, wetLR), rostAmount), wetLR);
        wetLR = _mm_add_ps (_mm_mul_ps (rostDcCoef, rostDcY1), _mm_sub_ps (z, rostDcX1));
        rostDcX1 = z;
        rostDcY1 = wetLR;
    }

    // The input side.
    float inL = left;
    float inR = right;

    // Envelopes: rise at once, decay geometrically.
    float a = std::max (std::fabs (inL), std::fabs (inR));
    if (a > maxInputMagnitude)
    {
        // One compare on the envelope's peak costs less than limiting every
        // sample. A NaN fails it and passes on: the processor turns NaN into
        // silence before it gets here.
        inL = std::clamp (inL, -maxInputMagnitude, maxInputMagnitude);
        inR = std::clamp (inR, -maxInputMagnitude, maxInputMagnitude);
        a = maxInputMagnitude;
    }
    duckEnv = std::max (duckEnv * duckEnvRelease, a);
    inEnv = std::max (inEnv * meterRelease, a);

    // Crossover in lanes (mean, left, right): the mean takes the low output of
    // both sections (the mono low band), the sides the high outputs (highPass4).
    const __m128 x1 = _mm_setr_ps ((inL + inR) * 0.5f, inL, inR, 0.0f);
    auto& c0 = crossover[0];
    const auto out1 = tick (c0.ic1, c0.ic2, c0.a1, c0.a2, c0.a3, x1);
    const __m128 x2 = _mm_move_ss (high (x1, c0.k, out1), out1.low);
    auto& c1 = crossover[1];
    const auto out2 = tick (c1.ic1, c1.ic2, c1.a1, c1.a2, c1.a3, x2);
    const __m128 high2 = high (x2, c1.k, out2);
    const float low = _mm_cvtss_f32 (out2.low);
    const __m128 hp = _mm_shuffle_ps (high2, high2, _MM_SHUFFLE (3, 3, 2, 1)); // hpL, hpR

    // Split pre-delays, read after this sample's write.
    const __m128 preDelay = _mm_max_ps (c.one, _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_set1_ps (s), c.splitMs), c.milli),
                                                           sampleRateLanes));
    const __m128 split = writeAndReadPair (preDelayL, preDelayR, hp, preDelay); // sL, sR

    // Householder reflection; left enters pipes 0 and 2, right 1 and 3.
    const float fb0 = _mm_cvtss_f32 (fb);
    const float fb1 = _mm_cvtss_f32 (_mm_shuffle_ps (fb, fb, _MM_SHUFFLE (1, 1, 1, 1)));
    const float fb2 = _mm_cvtss_f32 (_mm_movehl_ps (fb, fb));
    const float fb3 = _mm_cvtss_f32 (_mm_shuffle_ps (fb, fb, _MM_SHUFFLE (3, 3, 3, 3)));
    const float m = 0.5f * (fb0 + fb1 + fb2 + fb3);
    __m128 injected = _mm_add_ps (_mm_sub_ps (fb, _mm_set1_ps (m)), _mm_mul_ps (c.half, _mm_movelh_ps (split, split)));
    if (_mm_movemask_ps (_mm_cmpgt_ps (_mm_andnot_ps (c.signBit, injected), c.pipeLimit)) != 0)
    {
        alignas (16) float in[4];
        _mm_store_ps (in, injected);
        for (auto& x : in)
            x = saturatePipeInput (x);
        injected = _mm_load_ps (in);
    }
    const int32_t w = writeIndex;
    b0[w] = _mm_cvtss_f32 (injected);
    b1[w] = _mm_cvtss_f32 (_mm_shuffle_ps (injected, injected, _MM_SHUFFLE (1, 1, 1, 1)));
    b2[w] = _mm_cvtss_f32 (_mm_movehl_ps (injected, injected));
    b3[w] = _mm_cvtss_f32 (_mm_shuffle_ps (injected, injected, _MM_SHUFFLE (3, 3, 3, 3)));
    const int32_t nextWrite = (w + 1) & mask;
    for (auto& pipe : pipes)
        pipe.writeIndex = nextWrite;

    // Ducking: fast attack towards the target, release follows the envelope.
    const float e = std::sqrt (std::min (4.0f * duckEnv, 1.0f));
    const float v = std::clamp (params.vakuum, 0.0f, 1.0f);
    const float target = 1.0f - v * e;
    if (duckGain > target)
        duckGain = target + (duckGain - target) * duckAttackCoef;
    else
        duckGain = target;

    const __m128 d = _mm_mul_ps (_mm_set1_ps (duckGain), wetLR); // dL, dR
    const __m128 magnitude = _mm_andnot_ps (c.signBit, d);
    wetEnv = std::max (wetEnv * meterRelease,
                       std::max (_mm_cvtss_f32 (magnitude), _mm_cvtss_f32 (_mm_shuffle_ps (magnitude, magnitude, 1))));

    const __m128 mix = _mm_mul_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (gd), hp), _mm_set1_ps (low)),
                                               _mm_mul_ps (_mm_set1_ps (gw), d)),
                                   _mm_set1_ps (go));
    const float mixL = _mm_cvtss_f32 (mix);
    const float mixR = _mm_cvtss_f32 (_mm_shuffle_ps (mix, mix, 1));
    // softClip passes anything up to 0.9 unchanged.
    if ((_mm_movemask_ps (_mm_cmpgt_ps (_mm_andnot_ps (c.signBit, mix), c.clipKnee)) & 3) == 0)
    {
        left = mixL;
        right = mixR;
    }
    else
    {
        left = softClip (mixL);
        right = softClip (mixR);
    }
}
