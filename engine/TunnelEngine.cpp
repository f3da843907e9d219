/*
 * Implements the engine's setup and per-chunk work around the inline processSample. setParameters
 * turns a block's values into smoother targets and the duck release; prepare sizes the delay
 * lines, sets the fixed filter corners and DC-blocker poles, snaps smoothers and coefficients to
 * the current parameters, then resets. updateCoefficients glides diameter and kondens once per
 * chunk and redoes the damper, resonator and feedback work only when its inputs change. The load
 * and store helpers copy between the scalar building blocks and the SIMD lane copies processSample
 * works on: coefficients and smoother values go into lanes, signal states come back out at each
 * chunk start.
 */
#include "TunnelEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float sqrt2 = 1.4142135f;

// Equal-power is not used: each side stays at 1 up to the midpoint, then falls linearly; blandning
// 0.35 gives dry min(1.3, 1) = 1 and wet 0.7, while 0.75 gives dry 0.5 and wet 1.
float dryGainFor (float blandning) noexcept
{
    const float b = std::clamp (blandning, 0.0f, 1.0f);
    return std::min (2.0f * (1.0f - b), 1.0f);
}

float wetGainFor (float blandning) noexcept
{
    const float b = std::clamp (blandning, 0.0f, 1.0f);
    return std::min (2.0f * b, 1.0f);
}
} // namespace

void TunnelEngine::setParameters (const EngineParameters& p) noexcept
{
    params = p;
    lengdSmoother.setTarget (std::clamp (p.lengd, 5.0f, 85.0f));
    skarvSmoother.setTarget (std::clamp (p.skarv, 0.0f, 1.0f));
    sirapSmoother.setTarget (std::clamp (p.sirap, 0.0f, 40.0f));
    rostSmoother.setTarget (std::clamp (p.rost, 0.0f, 1.0f));
    drySmoother.setTarget (dryGainFor (p.blandning));
    wetSmoother.setTarget (wetGainFor (p.blandning));
    const float n = std::clamp (p.niva, -24.0f, 6.0f);
    // Decibels to linear gain: -6 dB gives about 0.501, +6 dB about 1.995.
    outSmoother.setTarget (std::pow (10.0f, n / 20.0f));
    const float t = std::clamp (p.insug, 5.0f, 2000.0f);
    // After t ms of release the envelope has fallen to e^-3 (about 5 %); t = 121 ms at 48 kHz
    // gives exp(-3 / 5808), about 0.99948.
    duckEnvRelease = std::exp (-3.0f / (t * 0.001f * sampleRate));
    // Only the scalar smoothers got the new targets; processSample steps the lane copies, so they
    // must be refreshed here.
    loadLaneSmoothers();
}

void TunnelEngine::prepare (double newSampleRate)
{
    sampleRate = static_cast<float> (newSampleRate);

    // Each line rounds up to a power of two: the longest pipe is 85 x 1.4827586 ms, about 0.126 s,
    // so at 48 kHz ceil(6049.7) + 8 = 6058 samples becomes 8192.
    for (auto& pipe : pipes)
        pipe.allocate (maxPipeSeconds, sampleRate);
    preDelayL.allocate (maxPreDelaySeconds, sampleRate);
    preDelayR.allocate (maxPreDelaySeconds, sampleRate);
    sirapDelayL.allocate (maxSirapSeconds, sampleRate);
    sirapDelayR.allocate (maxSirapSeconds, sampleRate);

    // Three channels share one 150 Hz Butterworth pair; the two cascaded sections make the
    // fourth-order split.
    for (auto* stages : { lowSplit, highSplitL, highSplitR })
    {
        stages[0].setup (150.0f, sqrt2, sampleRate);
        stages[1].setup (150.0f, sqrt2, sampleRate);
    }
    sirapLowL.setup (300.0f, sqrt2, sampleRate);
    sirapLowR.setup (300.0f, sqrt2, sampleRate);
    sirapMidL.setup (800.0f, sqrt2, sampleRate);
    sirapMidR.setup (800.0f, sqrt2, sampleRate);

    // Following the DcBlocker formula, the exponents are 2 pi x 20 Hz for the rost blockers and 2
    // pi x 80 Hz for the pipe blockers.
    rostDcL.R = std::exp (-125.66371f / sampleRate);
    rostDcR.R = std::exp (-125.66371f / sampleRate);
    for (auto& dc : pipeDc)
        dc.R = std::exp (-502.65485f / sampleRate);

    // Snapping sets current and target to the present parameters, so nothing glides in after a
    // prepare.
    lengdSmoother.snap (params.lengd, 0.025f, sampleRate);
    skarvSmoother.snap (params.skarv, 0.025f, sampleRate);
    sirapSmoother.snap (params.sirap, 0.040000003f, sampleRate);
    rostSmoother.snap (params.rost, 0.025f, sampleRate);
    drySmoother.snap (dryGainFor (params.blandning), 0.025f, sampleRate);
    wetSmoother.snap (wetGainFor (params.blandning), 0.025f, sampleRate);
    outSmoother.snap (std::pow (10.0f, params.niva / 20.0f), 0.025f, sampleRate);

    // With snap true the chunk glide factor is 0 and the unchanged-inputs shortcut is bypassed, so
    // every coefficient is worked out afresh.
    diameterSmoothed = params.diameter;
    kondensSmoothed = params.kondens;
    updateCoefficients (true);

    // Attack time constant 0.3 ms; the meters' release 150 ms.
    duckAttackCoef = std::exp (-1.0f / (sampleRate * 0.0003f));
    meterRelease = std::exp (-1.0f / (sampleRate * 0.15f));

    // Must follow updateCoefficients: reset only clears states and reloads them into lanes, it
    // sets no coefficient.
    reset();
}

void TunnelEngine::reset() noexcept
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

    // The lanes hold the working states, so clearing the building blocks alone would leave
    // processSample running on the old ones.
    loadLaneStates();
}

void TunnelEngine::updateCoefficients (bool snap) noexcept
{
    // Copies the lane states back first, so the building blocks show the state at this chunk
    // boundary.
    storeLaneStates();
    loadLaneSmoothers();

    // Diameter and kondens glide per chunk, not per sample.
    const float f = snap ? 0.0f : 0.85f;
    // The remaining distance shrinks to 0.85 per chunk: after ten chunks it is about 0.197 of the
    // step.
    kondensSmoothed = params.kondens + (kondensSmoothed - params.kondens) * f;
    diameterSmoothed = params.diameter + (diameterSmoothed - params.diameter) * f;
    const float kc = std::clamp (kondensSmoothed, 0.0f, 1.0f);

    const float L = lengdSmoother.current;
    const float fr = std::clamp (diameterSmoothed, 150.0f, 600.0f);

    // The coefficients below depend on these four values only: while they stay
    // the same (the glides have settled) the result would be the same to the
    // bit, so the transcendental work is skipped.
    if (! snap && kc == coefficientsKondens && fr == coefficientsDiameter && L == coefficientsLengd
        && sampleRate == coefficientsRate)
        return;
    coefficientsKondens = kc;
    coefficientsDiameter = fr;
    coefficientsLengd = L;
    coefficientsRate = sampleRate;

    // The damper corner falls by three octaves over kondens: 12000 Hz at 0, about 5223 Hz at 0.4,
    // 1500 Hz at 1, then is held below 0.45 x sampleRate.
    const float fd = 12000.0f * std::pow (0.125f, kc);
    const float dampCoef = std::exp (-6.2831855f * std::min (0.45f * sampleRate, fd) / sampleRate);
    for (auto& d : dampers)
        d.coef = dampCoef;

    // For kondens 0.4 and lengd 29: lenNorm 0.3, so (2.2 - 0.74) x 0.8 = 1.168 s.
    const float t60 = decaySeconds (kc, L);

    // Pipe 2 (ratio 1) at lengd 29 and t60 1.168 s gets 10^(-0.0745), about 0.842; the 0.97 cap
    // keeps short pipes from ringing on at low kondens.
    for (int j = 0; j < 4; ++j)
    {
        resonators[j].setup (fr, 0.25f, sampleRate);
        // Per-pass gain that makes a pipe of this length fall 60 dB in t60.
        fbGain[j] = std::min (std::pow (10.0f, -3.0f * L * pipeRatios[j] * 0.001f / t60), 0.97f);
    }

    // Replaces only the coefficient lanes; the states loaded earlier keep running untouched.
    loadLaneCoefficients();
}

namespace
{
// Lane 0 holds a, lane 3 holds d.
__m128 lanes (float a, float b, float c, float d) noexcept { return _mm_setr_ps (a, b, c, d); }
} // namespace

// Unused lanes get zero coefficients, so the spare crossover lane and the sirap and rost lanes 2
// and 3 stay at zero.
void TunnelEngine::loadLaneCoefficients() noexcept
{
    for (int stage = 0; stage < 2; ++stage)
    {
        const auto& m = lowSplit[stage];
        const auto& l = highSplitL[stage];
        const auto& r = highSplitR[stage];
        auto& c = crossover[stage];
        c.a1 = lanes (m.a1, l.a1, r.a1, 0.0f);
        c.a2 = lanes (m.a2, l.a2, r.a2, 0.0f);
        c.a3 = lanes (m.a3, l.a3, r.a3, 0.0f);
        c.k = lanes (m.k, l.k, r.k, 0.0f);
    }

    const auto* res = resonators;
    pipeResonance.a1 = lanes (res[0].a1, res[1].a1, res[2].a1, res[3].a1);
    pipeResonance.a2 = lanes (res[0].a2, res[1].a2, res[2].a2, res[3].a2);
    pipeResonance.a3 = lanes (res[0].a3, res[1].a3, res[2].a3, res[3].a3);
    pipeResonance.k = lanes (res[0].k, res[1].k, res[2].k, res[3].k);
    bandGain = lanes (0.3f * res[0].k, 0.3f * res[1].k, 0.3f * res[2].k, 0.3f * res[3].k);
    pipeDcR = lanes (pipeDc[0].R, pipeDc[1].R, pipeDc[2].R, pipeDc[3].R);
    damperCoef = lanes (dampers[0].coef, dampers[1].coef, dampers[2].coef, dampers[3].coef);
    fbGainLanes = lanes (fbGain[0], fbGain[1], fbGain[2], fbGain[3]);

    sirapLow.a1 = lanes (sirapLowL.a1, sirapLowR.a1, 0.0f, 0.0f);
    sirapLow.a2 = lanes (sirapLowL.a2, sirapLowR.a2, 0.0f, 0.0f);
    sirapLow.a3 = lanes (sirapLowL.a3, sirapLowR.a3, 0.0f, 0.0f);
    sirapLow.k = lanes (sirapLowL.k, sirapLowR.k, 0.0f, 0.0f);
    sirapMid.a1 = lanes (sirapMidL.a1, sirapMidR.a1, 0.0f, 0.0f);
    sirapMid.a2 = lanes (sirapMidL.a2, sirapMidR.a2, 0.0f, 0.0f);
    sirapMid.a3 = lanes (sirapMidL.a3, sirapMidR.a3, 0.0f, 0.0f);
    sirapMid.k = lanes (sirapMidL.k, sirapMidR.k, 0.0f, 0.0f);
    rostDcCoef = lanes (rostDcL.R, rostDcR.R, 0.0f, 0.0f);
    sampleRateLanes = _mm_set1_ps (sampleRate);
}

// Lane order here must match how processSample unpacks and writes back the smoothed values.
void TunnelEngine::loadLaneSmoothers() noexcept
{
    const ParameterSmoother* a[] = { &lengdSmoother, &skarvSmoother, &sirapSmoother, &rostSmoother };
    const ParameterSmoother* b[] = { &drySmoother, &wetSmoother, &outSmoother };
    smootherCurrentA = lanes (a[0]->current, a[1]->current, a[2]->current, a[3]->current);
    smootherTargetA = lanes (a[0]->target, a[1]->target, a[2]->target, a[3]->target);
    smootherCoefA = lanes (a[0]->coef, a[1]->coef, a[2]->coef, a[3]->coef);
    smootherCurrentB = lanes (b[0]->current, b[1]->current, b[2]->current, 0.0f);
    smootherTargetB = lanes (b[0]->target, b[1]->target, b[2]->target, 0.0f);
    smootherCoefB = lanes (b[0]->coef, b[1]->coef, b[2]->coef, 0.0f);
}

void TunnelEngine::loadLaneStates() noexcept
{
    for (int stage = 0; stage < 2; ++stage)
    {
        crossover[stage].ic1 = lanes (lowSplit[stage].ic1, highSplitL[stage].ic1, highSplitR[stage].ic1, 0.0f);
        crossover[stage].ic2 = lanes (lowSplit[stage].ic2, highSplitL[stage].ic2, highSplitR[stage].ic2, 0.0f);
    }
    const auto* res = resonators;
    pipeResonance.ic1 = lanes (res[0].ic1, res[1].ic1, res[2].ic1, res[3].ic1);
    pipeResonance.ic2 = lanes (res[0].ic2, res[1].ic2, res[2].ic2, res[3].ic2);
    pipeDcX1 = lanes (pipeDc[0].x1, pipeDc[1].x1, pipeDc[2].x1, pipeDc[3].x1);
    pipeDcY1 = lanes (pipeDc[0].y1, pipeDc[1].y1, pipeDc[2].y1, pipeDc[3].y1);
    damperState = lanes (dampers[0].state, dampers[1].state, dampers[2].state, dampers[3].state);
    sirapLow.ic1 = lanes (sirapLowL.ic1, sirapLowR.ic1, 0.0f, 0.0f);
    sirapLow.ic2 = lanes (sirapLowL.ic2, sirapLowR.ic2, 0.0f, 0.0f);
    sirapMid.ic1 = lanes (sirapMidL.ic1, sirapMidR.ic1, 0.0f, 0.0f);
    sirapMid.ic2 = lanes (sirapMidL.ic2, sirapMidR.ic2, 0.0f, 0.0f);
    rostDcX1 = lanes (rostDcL.x1, rostDcR.x1, 0.0f, 0.0f);
    rostDcY1 = lanes (rostDcL.y1, rostDcR.y1, 0.0f, 0.0f);
}

void TunnelEngine::storeLaneStates() noexcept
{
    // 16-byte alignment is required by _mm_store_ps.
    alignas (16) float v[4];
    const auto store = [&v] (__m128 x) { _mm_store_ps (v, x); };

    for (int stage = 0; stage < 2; ++stage)
    {
        // Only lanes 0 to 2 are kept: lane 3 of the crossover carries no channel.
        store (crossover[stage].ic1);
        lowSplit[stage].ic1 = v[0];
        highSplitL[stage].ic1 = v[1];
        highSplitR[stage].ic1 = v[2];
        store (crossover[stage].ic2);
        lowSplit[stage].ic2 = v[0];
        highSplitL[stage].ic2 = v[1];
        highSplitR[stage].ic2 = v[2];
    }
    store (pipeResonance.ic1);
    for (int j = 0; j < 4; ++j)
        resonators[j].ic1 = v[j];
    store (pipeResonance.ic2);
    for (int j = 0; j < 4; ++j)
        resonators[j].ic2 = v[j];
    store (pipeDcX1);
    for (int j = 0; j < 4; ++j)
        pipeDc[j].x1 = v[j];
    store (pipeDcY1);
    for (int j = 0; j < 4; ++j)
        pipeDc[j].y1 = v[j];
    store (damperState);
    for (int j = 0; j < 4; ++j)
        dampers[j].state = v[j];
    store (sirapLow.ic1);
    sirapLowL.ic1 = v[0];
    sirapLowR.ic1 = v[1];
    store (sirapLow.ic2);
    sirapLowL.ic2 = v[0];
    sirapLowR.ic2 = v[1];
    store (sirapMid.ic1);
    sirapMidL.ic1 = v[0];
    sirapMidR.ic1 = v[1];
    store (sirapMid.ic2);
    sirapMidL.ic2 = v[0];
    sirapMidR.ic2 = v[1];
    store (rostDcX1);
    rostDcL.x1 = v[0];
    rostDcR.x1 = v[1];
    store (rostDcY1);
    rostDcL.y1 = v[0];
    rostDcR.y1 = v[1];
}
