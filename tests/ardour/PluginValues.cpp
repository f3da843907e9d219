#include "PluginValues.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <stdexcept>

namespace dravlin::ardour
{

namespace
{
// A range whose normalised middle lies at `centre`, skewed as the plug-in
// skews it (single-precision logarithms, as JUCE's setSkewForCentre).
juce::NormalisableRange<float> centred (float start, float end, float centre)
{
    const float skew = std::log (0.5f) / std::log ((centre - start) / (end - start));
    return { start, end, 0.0f, skew, false };
}

const std::array<juce::NormalisableRange<float>, 11>& ranges()
{
    static const std::array<juce::NormalisableRange<float>, 11> all {
        centred (5.0f, 85.0f, 29.0f),              // lengd, ms
        centred (150.0f, 600.0f, 280.0f),          // diameter, Hz
        juce::NormalisableRange<float> (0.0f, 1.0f), // kondens
        juce::NormalisableRange<float> (0.0f, 1.0f), // vakuum
        centred (10.0f, 500.0f, 100.0f),           // insug, ms
        juce::NormalisableRange<float> (0.0f, 4.0f, 1.0f), // synk, choice index
        juce::NormalisableRange<float> (0.0f, 40.0f),      // sirap, ms
        juce::NormalisableRange<float> (0.0f, 1.0f), // rost
        juce::NormalisableRange<float> (0.0f, 1.0f), // skarv
        juce::NormalisableRange<float> (0.0f, 1.0f), // blandning
        juce::NormalisableRange<float> (-24.0f, 6.0f, 0.1f), // niva, dB
    };
    return all;
}
} // namespace

int parameterIndex (const std::string& id)
{
    for (size_t i = 0; i < parameterIds.size(); ++i)
        if (id == parameterIds[i])
            return (int) i;

    throw std::invalid_argument ("no parameter " + id);
}

float normalised (int index, float plainValue)
{
    return ranges().at ((size_t) index).convertTo0to1 (plainValue);
}

Settings Settings::with (const std::string& id, float plainValue) const
{
    auto changed = *this;
    changed.plain[(size_t) parameterIndex (id)] = plainValue;
    return changed;
}

//                                              lengd diameter kondens vakuum insug synk sirap rost skarv blandning niva
const Program ventilror { 0, "Ventilr\xc3\xb6r", { { 9.0f, 480.0f, 0.25f, 0.6f, 90.0f, 2.0f, 6.0f, 0.2f, 0.6f, 0.35f, 0.0f } } };
const Program hisschakt { 10, "Hisschakt", { { 62.0f, 190.0f, 0.5f, 0.7f, 220.0f, 3.0f, 20.0f, 0.25f, 0.55f, 0.4f, 0.0f } } };
const Program gruvort { 14, "Gruvort", { { 85.0f, 150.0f, 0.75f, 0.7f, 300.0f, 4.0f, 30.0f, 0.2f, 0.65f, 0.4f, 0.0f } } };

} // namespace dravlin::ardour
