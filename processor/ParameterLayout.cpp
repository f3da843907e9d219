#include "processor/ParameterLayout.h"

#include "processor/ParameterIds.h"

#include <cmath>

namespace
{
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

juce::ParameterID idOf (const char* id)
{
    return { id, ParameterIds::versionHint };
}

void addFloatParameter (ParameterList& parameters, const char* id, const juce::String& name,
                        juce::NormalisableRange<float> range, float defaultValue,
                        const juce::AudioParameterFloatAttributes& attributes)
{
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (
        idOf (id), name, range, defaultValue, attributes));
}
} // namespace

juce::String percentValueText (float value)
{
    const float percent = value * 100.0f;  // the product stays single precision
    return juce::String (juce::roundToInt (percent)) + " %";
}

namespace
{
// The number a typed text starts with; 0 when there is none (JUCE's own
// reading) and for "nan", which as a value would feed the pipes NaN and
// silence the plug-in until it is reset. An infinity is fine: the range
// limits it. Hosts call this from any thread: reading the number neither
// allocates nor touches shared state.
double typedNumber (const juce::String& text)
{
    const double value = text.getDoubleValue();
    return std::isnan (value) ? 0.0 : value;
}
} // namespace

float numberFromText (const juce::String& text)
{
    return (float) typedNumber (text);
}

float percentValueFromText (const juce::String& text)
{
    // The host shows a percentage, so whatever number is typed is one too, with
    // or without the sign.
    return (float) (typedNumber (text) / 100.0);
}

juce::String msValueText (float value)
{
    return juce::String (juce::roundToInt (value)) + " ms";
}

juce::String hzValueText (float value)
{
    return juce::String (juce::roundToInt (value)) + " Hz";
}

juce::String msOneDecimalValueText (float value)
{
    return juce::String (value, 1) + " ms";
}

juce::NormalisableRange<float> centredRange (float start, float end, float centre)
{
    // Single-precision logarithms, as NormalisableRange::setSkewForCentre does.
    const float skew = std::log (0.5f) / std::log ((centre - start) / (end - start));
    return { start, end, 0.0f, skew, false };
}

std::function<juce::String (float, int)> valueTextAdapter (ValueTextFormatter formatter)
{
    return [formatter = std::move (formatter)] (float value, int /*maximumLength*/)
    {
        return formatter (value);
    };
}

juce::AudioParameterFloatAttributes withValueText (ValueTextFormatter formatter)
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction (valueTextAdapter (std::move (formatter)))
        .withValueFromStringFunction (numberFromText);
}

void addPercentParameter (ParameterList& parameters, const char* id, const juce::String& name,
                          float defaultValue)
{
    addFloatParameter (parameters, id, name, { 0.0f, 1.0f, 0.0f, 1.0f }, defaultValue,
                       withValueText (percentValueText).withValueFromStringFunction (percentValueFromText));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    namespace id = ParameterIds;
    ParameterList parameters;

    addFloatParameter (parameters, id::lengd, juce::String::fromUTF8 ("L\xc3\xa4ngd"),
                       centredRange (5.0f, 85.0f, 29.0f), 29.0f, withValueText (msValueText));
    addFloatParameter (parameters, id::diameter, "Diameter",
                       centredRange (150.0f, 600.0f, 280.0f), 220.0f, withValueText (hzValueText));
    addPercentParameter (parameters, id::kondens, "Kondens", 0.4f);
    addPercentParameter (parameters, id::vakuum, "Vakuum", 0.6f);
    addFloatParameter (parameters, id::insug, "Insug",
                       centredRange (10.0f, 500.0f, 100.0f), 121.0f, withValueText (msValueText));
    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (
        idOf (id::synk), "Insug synk", juce::StringArray { "FRI", "1/32", "1/16", "1/8", "1/4" }, 2));
    addFloatParameter (parameters, id::sirap, "Sirap", { 0.0f, 40.0f, 0.0f, 1.0f }, 12.0f,
                       withValueText (msOneDecimalValueText));
    addPercentParameter (parameters, id::rost, "Rost", 0.2f);
    addPercentParameter (parameters, id::skarv, "Skarv", 0.5f);
    addPercentParameter (parameters, id::blandning, "Blandning", 0.35f);
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (
        idOf (id::niva), juce::String::fromUTF8 ("Niv\xc3\xa5"),
        juce::NormalisableRange<float> { -24.0f, 6.0f, 0.1f, 1.0f }, 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB").withValueFromStringFunction (numberFromText)));

    return { parameters.begin(), parameters.end() };  // each element is moved in
}
