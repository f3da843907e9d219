#pragma once

// The tunnel engine as first written: a plain scalar transcription, one
// operation after another. The optimised engine must sound exactly like it;
// OptimisedMatchesReferenceTest compares the two sample by sample. Kept
// header-only and in its own namespace so that it sits beside the real engine
// in one test program. Do not optimise this copy.

// The building blocks (DelayLine, StateVariableFilter, DcBlocker, PipeDamper,
// ParameterSmoother, softClip, EngineParameters) are the engine's own: the
// optimised engine keeps them for its coefficients and storage and does its
// per-sample work in lanes, so only the engine itself is transcribed here.

#include "engine/DcBlocker.h"
#include "engine/DelayLine.h"
#include "engine/EngineParameters.h"
#include "engine/ParameterSmoother.h"
#include "engine/PipeDamper.h"
#include "engine/SoftClip.h"
#include "engine/StateVariableFilter.h"

#include <algorithm>
#include <cmath>

namespace reference
{
// The whole stereo tunnel effect: 150 Hz crossover, split pre-delays, four
// feedback pipes (11 : 17 : 29 : 43) mixed by a Householder reflection, a
// delayed mid band, saturation and input-driven ducking of the wet signal,
// smoothed dry/wet/output gains and a soft clipper.
//
// Only prepare() allocates. setParameters() once per block, updateCoefficients()
// once per chunk of at most 32 samples, processSample() once per stereo sample.
class ReferenceTunnelEngine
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

    // Longest delay each line must hold, in seconds.
    static constexpr float maxPipeSeconds = 85.0f * pipeRatios[3] * 0.001f;
    static constexpr float maxPreDelaySeconds = 19.0f * 0.001f;
    static constexpr float maxSirapSeconds = 40.0f * 0.001f;

private:
    static float saturatePipeInput (float x) noexcept;
    static float sirapBand (float w, float S, float ds, StateVariableFilter& lowFilter,
                            StateVariableFilter& midFilter, DelayLine& line) noexcept;
};

inline float ReferenceTunnelEngine::saturatePipeInput (float x) noexcept
{
    // Keeps every value written into a pipe within +-1.5.
    if (std::fabs (x) > 1.5f)
        return 1.5f * std::tanh (x / 1.5f);
    return x;
}

inline float ReferenceTunnelEngine::sirapBand (float w, float S, float ds, StateVariableFilter& lowFilter,
                                      StateVariableFilter& midFilter, DelayLine& line) noexcept
{
    const float lowW = lowFilter.tick (w).low;
    const float rest = w - lowW;
    const float mid = midFilter.tick (rest).low;
    line.write (mid);
    const float midD = S < 0.02f ? mid : line.read (ds);
    return lowW + midD + (rest - mid);
}

inline void ReferenceTunnelEngine::processSample (float& left, float& right) noexcept
{
    if (! isPrepared())
    {
        left = right = 0.0f;
        return;
    }

    const float inL = left;
    const float inR = right;

    // Envelopes: rise at once, decay geometrically.
    const float a = std::max (std::fabs (inL), std::fabs (inR));
    duckEnv = std::max (duckEnv * duckEnvRelease, a);
    inEnv = std::max (inEnv * meterRelease, a);

    // Mono low band: fourth-order 150 Hz low-pass of the mean.
    const float low1 = lowSplit[0].tick ((inL + inR) * 0.5f).low;
    const float low = lowSplit[1].tick (low1).low;

    // High-passed sides.
    const float hpL = highPass4 (highSplitL, inL);
    const float hpR = highPass4 (highSplitR, inR);

    // Split pre-delays, read after this sample's write.
    const float s = skarvSmoother.step();
    preDelayL.write (hpL);
    preDelayR.write (hpR);
    const float sL = preDelayL.read (std::max (s * 13.0f * 0.001f * sampleRate, 1.0f));
    const float sR = preDelayR.read (std::max (s * 19.0f * 0.001f * sampleRate, 1.0f));

    const float L = lengdSmoother.step();

    // Pipe outputs, all read before any pipe is written.
    float tap[4];
    float fb[4];
    for (int j = 0; j < 4; ++j)
    {
        tap[j] = pipes[j].read (std::max (L * pipeRatios[j] * 0.001f * sampleRate, 2.0f));
        float x = pipeDc[j].process (tap[j]);
        x = dampers[j].process (x);
        const float band = resonators[j].tick (x).band;
        fb[j] = (0.3f * resonators[j].k * band + 0.7f * x) * fbGain[j];
    }

    // Householder reflection; left enters pipes 0 and 2, right 1 and 3.
    const float m = 0.5f * (fb[0] + fb[1] + fb[2] + fb[3]);
    pipes[0].write (saturatePipeInput (fb[0] - m + 0.5f * sL));
    pipes[1].write (saturatePipeInput (fb[1] - m + 0.5f * sR));
    pipes[2].write (saturatePipeInput (fb[2] - m + 0.5f * sL));
    pipes[3].write (saturatePipeInput (fb[3] - m + 0.5f * sR));

    float wetL = 0.8f * (tap[0] + tap[2]);
    float wetR = 0.8f * (tap[1] + tap[3]);

    // Sirap: the 300-800 Hz band of the wet signal is delayed.
    const float S = sirapSmoother.step();
    const float ds = std::max (S * 0.001f * sampleRate, 1.0f);
    wetL = sirapBand (wetL, S, ds, sirapLowL, sirapMidL, sirapDelayL);
    wetR = sirapBand (wetR, S, ds, sirapLowR, sirapMidR, sirapDelayR);

    // Rost: biased tanh shaper cross-faded in, its offset removed by a DC blocker.
    const float r = rostSmoother.step();
    if (r > 0.001f)
    {
        const float b = 0.25f * r;
        const float D = 7.0f * r + 1.0f;
        const float t0 = std::tanh (b * D);
        const float inv = 1.0f / ((1.0f - t0 * t0) * D);
        const float zL = ((std::tanh ((b + wetL) * D) - t0) * inv - wetL) * r + wetL;
        wetL = rostDcL.process (zL);
        const float zR = ((std::tanh ((b + wetR) * D) - t0) * inv - wetR) * r + wetR;
        wetR = rostDcR.process (zR);
    }

    // Ducking: fast attack towards the target, release follows the envelope.
    const float e = std::sqrt (std::min (4.0f * duckEnv, 1.0f));
    const float v = std::clamp (params.vakuum, 0.0f, 1.0f);
    const float target = 1.0f - v * e;
    if (duckGain > target)
        duckGain = target + (duckGain - target) * duckAttackCoef;
    else
        duckGain = target;

    const float dL = duckGain * wetL;
    const float dR = duckGain * wetR;
    wetEnv = std::max (wetEnv * meterRelease, std::max (std::fabs (dL), std::fabs (dR)));

    const float gd = drySmoother.step();
    const float gw = wetSmoother.step();
    const float go = outSmoother.step();
    left = softClip ((gd * hpL + low + gw * dL) * go);
    right = softClip ((gd * hpR + low + gw * dR) * go);
}

namespace detail
{
constexpr float sqrt2 = 1.4142135f;

inline float dryGainFor (float blandning) noexcept
{
    const float b = std::clamp (blandning, 0.0f, 1.0f);
    return std::min (2.0f * (1.0f - b), 1.0f);
}

inline float wetGainFor (float blandning) noexcept
{
    const float b = std::clamp (blandning, 0.0f, 1.0f);
    return std::min (2.0f * b, 1.0f);
}
} // namespace detail

inline void ReferenceTunnelEngine::setParameters (const EngineParameters& p) noexcept
{
    params = p;
    lengdSmoother.setTarget (std::clamp (p.lengd, 5.0f, 85.0f));
    skarvSmoother.setTarget (std::clamp (p.skarv, 0.0f, 1.0f));
    sirapSmoother.setTarget (std::clamp (p.sirap, 0.0f, 40.0f));
    rostSmoother.setTarget (std::clamp (p.rost, 0.0f, 1.0f));
    drySmoother.setTarget (detail::dryGainFor (p.blandning));
    wetSmoother.setTarget (detail::wetGainFor (p.blandning));
    const float n = std::clamp (p.niva, -24.0f, 6.0f);
    outSmoother.setTarget (std::pow (10.0f, n / 20.0f));
    const float t = std::clamp (p.insug, 5.0f, 2000.0f);
    duckEnvRelease = std::exp (-3.0f / (t * 0.001f * sampleRate));
}

inline void ReferenceTunnelEngine::prepare (double newSampleRate)
{
    sampleRate = static_cast<float> (newSampleRate);

    for (auto& pipe : pipes)
        pipe.allocate (maxPipeSeconds, sampleRate);
    preDelayL.allocate (maxPreDelaySeconds, sampleRate);
    preDelayR.allocate (maxPreDelaySeconds, sampleRate);
    sirapDelayL.allocate (maxSirapSeconds, sampleRate);
    sirapDelayR.allocate (maxSirapSeconds, sampleRate);

    for (auto* stages : { lowSplit, highSplitL, highSplitR })
    {
        stages[0].setup (150.0f, detail::sqrt2, sampleRate);
        stages[1].setup (150.0f, detail::sqrt2, sampleRate);
    }
    sirapLowL.setup (300.0f, detail::sqrt2, sampleRate);
    sirapLowR.setup (300.0f, detail::sqrt2, sampleRate);
    sirapMidL.setup (800.0f, detail::sqrt2, sampleRate);
    sirapMidR.setup (800.0f, detail::sqrt2, sampleRate);

    rostDcL.R = std::exp (-125.66371f / sampleRate);
    rostDcR.R = std::exp (-125.66371f / sampleRate);
    for (auto& dc : pipeDc)
        dc.R = std::exp (-502.65485f / sampleRate);

    lengdSmoother.snap (params.lengd, 0.025f, sampleRate);
    skarvSmoother.snap (params.skarv, 0.025f, sampleRate);
    sirapSmoother.snap (params.sirap, 0.040000003f, sampleRate);
    rostSmoother.snap (params.rost, 0.025f, sampleRate);
    drySmoother.snap (detail::dryGainFor (params.blandning), 0.025f, sampleRate);
    wetSmoother.snap (detail::wetGainFor (params.blandning), 0.025f, sampleRate);
    outSmoother.snap (std::pow (10.0f, params.niva / 20.0f), 0.025f, sampleRate);

    diameterSmoothed = params.diameter;
    kondensSmoothed = params.kondens;
    updateCoefficients (true);

    duckAttackCoef = std::exp (-1.0f / (sampleRate * 0.0003f));
    meterRelease = std::exp (-1.0f / (sampleRate * 0.15f));

    reset();
}

inline void ReferenceTunnelEngine::reset() noexcept
{
    for (auto& pipe : pipes)
        pipe.clear();
    for (auto* line : { &preDelayL, &preDelayR, &sirapDelayL, &sirapDelayR })
        line->clear();

    for (auto* stages : { lowSplit, highSplitL, highSplitR })
    {
        stages[0].clearState();
        stages[1].clearState();
    }
    for (auto* f : { &sirapLowL, &sirapLowR, &sirapMidL, &sirapMidR })
        f->clearState();
    for (auto& f : resonators)
        f.clearState();

    for (auto& dc : pipeDc)
        dc.clearState();
    rostDcL.clearState();
    rostDcR.clearState();
    for (auto& d : dampers)
        d.state = 0.0f;

    duckEnv = 0.0f;
    wetEnv = 0.0f;
    inEnv = 0.0f;
    duckGain = 1.0f;
}

inline void ReferenceTunnelEngine::updateCoefficients (bool snap) noexcept
{
    // Diameter and kondens glide per chunk, not per sample.
    const float f = snap ? 0.0f : 0.85f;
    kondensSmoothed = params.kondens + (kondensSmoothed - params.kondens) * f;
    diameterSmoothed = params.diameter + (diameterSmoothed - params.diameter) * f;
    const float kc = std::clamp (kondensSmoothed, 0.0f, 1.0f);

    const float fd = 12000.0f * std::pow (0.125f, kc);
    const float dampCoef = std::exp (-6.2831855f * std::min (0.45f * sampleRate, fd) / sampleRate);
    for (auto& d : dampers)
        d.coef = dampCoef;

    const float L = lengdSmoother.current;
    const float lenNorm = std::clamp ((L - 5.0f) / 80.0f, 0.0f, 1.0f);
    const float t60 = (2.2f - 1.85f * kc) * (lenNorm + 0.5f);

    const float fr = std::clamp (diameterSmoothed, 150.0f, 600.0f);
    for (int j = 0; j < 4; ++j)
    {
        resonators[j].setup (fr, 0.25f, sampleRate);
        // Per-pass gain that makes a pipe of this length fall 60 dB in t60.
        fbGain[j] = std::min (std::pow (10.0f, -3.0f * L * pipeRatios[j] * 0.001f / t60), 0.97f);
    }
}

} // namespace reference
