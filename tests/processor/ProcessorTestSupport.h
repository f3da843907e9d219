#pragma once

#include "processor/DravlinProcessor.h"
#include "processor/ParameterIds.h"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

inline float rawValue (const DravlinProcessor& processor, const char* id)
{
    return processor.parameterTree.getRawParameterValue (id)->load();
}

inline void setPlainValue (DravlinProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameterTree.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Every parameter's raw value, in the order of the processor's list.
inline std::vector<float> allRawValues (const DravlinProcessor& processor)
{
    std::vector<float> values;
    for (const auto* id : ParameterIds::all)
        values.push_back (rawValue (processor, id));
    return values;
}

// Calls `call` once, from inside the first change of a parameter: with that
// parameter's lock held, as the host's endEdit is called.
struct OnceInside : juce::AudioProcessorValueTreeState::Listener
{
    explicit OnceInside (std::function<void()> f) : call (std::move (f)) {}

    void parameterChanged (const juce::String&, float) override
    {
        if (! called)
        {
            called = true;
            call();
        }
    }

    std::function<void()> call;
    bool called = false;
};

inline juce::MemoryBlock stateOf (DravlinProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// A deterministic, broadband test signal in -0.8..0.8.
inline std::vector<float> noise (int numSamples, int seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) numSamples);
    for (auto& s : samples)
        s = (random.nextFloat() * 2.0f - 1.0f) * 0.8f;
    return samples;
}

// The engine driven by hand the way the processor should drive it: ten values
// per block, coefficient updates at the start of every chunk of chunkSize.
struct ReferenceEngine
{
    TunnelEngine engine;

    ReferenceEngine (const EngineParameters& p, double sampleRate)
    {
        engine.setParameters (p);
        engine.prepare (sampleRate);
    }

    void processBlock (const EngineParameters& p, std::vector<float>& left, std::vector<float>& right,
                       int chunkSize = 32)
    {
        engine.setParameters (p);
        const int n = (int) left.size();
        for (int i = 0; i < n; i += chunkSize)
        {
            engine.updateCoefficients (false);
            for (int j = i; j < std::min (n, i + chunkSize); ++j)
                engine.processSample (left[(size_t) j], right[(size_t) j]);
        }
    }
};

inline bool sameSamples (const float* a, const std::vector<float>& b)
{
    for (size_t i = 0; i < b.size(); ++i)
        if (! (a[i] == b[i]))
            return false;
    return true;
}
