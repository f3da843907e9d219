#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

// The eleven parameters of the plug-in and the texts the host shows for them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Value texts. Each maps a plain value to what the host and the knobs show.
juce::String percentValueText (float value);
juce::String msValueText (float value);
juce::String hzValueText (float value);
juce::String msOneDecimalValueText (float value);

// Typed text back to a plain value in the parameter's own unit: the number
// the text starts with, 0 when there is none or it is not a number ("nan").
float numberFromText (const juce::String& text);

// Typed text back to a plain value for the percent parameters: the number is
// read as a percentage, with or without "%" ("75 %", "75%", "75" -> 0.75).
// JUCE limits the result to the range.
float percentValueFromText (const juce::String& text);

using ValueTextFormatter = std::function<juce::String (float)>;

// A range from start to end whose normalised middle (0.5) lies at centre.
juce::NormalisableRange<float> centredRange (float start, float end, float centre);

// The string-from-value function JUCE calls: the formatter's whole text, the
// maximum length ignored so that units are never cut off.
std::function<juce::String (float, int)> valueTextAdapter (ValueTextFormatter formatter);

juce::AudioParameterFloatAttributes withValueText (ValueTextFormatter formatter);

void addPercentParameter (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& parameters,
                          const char* id, const juce::String& name, float defaultValue);
