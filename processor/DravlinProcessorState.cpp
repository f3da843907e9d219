#include "processor/DravlinProcessor.h"

#include "processor/FactoryPresets.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
const juce::Identifier stateType ("DRAVLIN");
const juce::Identifier programAttribute ("program");
constexpr juce::uint32 stateMagic = 0x21324356;  // "VC2!"

// The XML of a block written by getStateInformation, or nothing. The header
// must announce a text that, with its terminating zero, lies inside the block;
// anything else (truncated, foreign or damaged) is not read at all.
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return {};

    const auto textLength = (juce::uint32) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (textLength == 0 || textLength > (juce::uint32) sizeInBytes - 9u || bytes[8 + textLength] != 0)
        return {};

    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, (int) textLength))
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) textLength));

    if (xml == nullptr || ! xml->hasTagName (stateType.toString()))
        return {};

    return xml;
}

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789+-.eE"))
        return {};

    const double value = trimmed.getDoubleValue();
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

std::optional<int> parseProgram (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || trimmed.length() > 2 || ! trimmed.containsOnly ("0123456789"))
        return {};

    const int program = trimmed.getIntValue();
    return program < numFactoryPresets ? std::optional<int> (program) : std::nullopt;
}

// The index of a parameter ID in ParameterIds::all.
std::optional<size_t> indexOfParameter (const juce::String& id)
{
    for (size_t i = 0; i < (size_t) ParameterIds::count; ++i)
        if (id == ParameterIds::all[i])
            return i;

    return {};
}

// What the parameter tree records after setValue (n): the plain value taken
// back to normalised and out again.
float recordedPlainValue (const juce::RangedAudioParameter& parameter, float normalised)
{
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (parameter.convertFrom0to1 (normalised)));
}

// On a skewed range, plain -> normalised -> plain can land an ulp or so away
// from where it started. The state saved after a restore must equal the one
// restored byte for byte, so look among the nearest normalised values for one
// that lands exactly; every value this plug-in saved has one within a few ulps.
float normalisedValueRecording (const juce::RangedAudioParameter& parameter, float plainValue)
{
    const float first = parameter.convertTo0to1 (plainValue);

    if (recordedPlainValue (parameter, first) == plainValue)
        return first;

    float below = first, above = first;

    for (int step = 0; step < 16; ++step)
    {
        below = std::nextafter (below, 0.0f);
        above = std::nextafter (above, 1.0f);

        if (recordedPlainValue (parameter, below) == plainValue)
            return below;

        if (recordedPlainValue (parameter, above) == plainValue)
            return above;
    }

    return first;
}
} // namespace

void DravlinProcessor::setInChange (Change& change, size_t index, float value) const
{
    if (const auto* parameter = parameterTree.getParameter (ParameterIds::all[index]))
    {
        change.values[index] = value;
        change.recorded[index] = recordedPlainValue (*parameter, value);
    }
}

void DravlinProcessor::writeNewestChangeOver (juce::ValueTree& state, int& program) const
{
    const auto change = newestChange();

    for (auto child : state)
        if (const auto index = indexOfParameter (child.getProperty ("id").toString()))
            if (const auto value = change.recorded[*index]; ! std::isnan (value))
                child.setProperty ("value", value, nullptr);

    if (change.program >= 0)
        program = change.program;
}

// Never waits for a program change or restore on another thread (or one this
// thread is inside): a change that was running during the read has what it
// leads to written over it. Read again, a few times at most, if another change
// began during the read, and then write the newest over the last read, so that
// a save never mixes two.
void DravlinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    int program = 0;

    for (int attempt = 0;; ++attempt)
    {
        const auto ended = changesEnded.load();
        const auto begun = changesBegun.load();
        state = parameterTree.copyState();
        program = currentProgram.load();
        const auto begunMeanwhile = changesBegun.load() != begun;

        if (begun != ended || (begunMeanwhile && attempt == 2))
            writeNewestChangeOver (state, program);

        if (! begunMeanwhile || attempt == 2)
            break;
    }

    state.setProperty (programAttribute, program, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

// Restores what getStateInformation saved: every known parameter by id, its
// value limited to the range, and the program index alone. The preset is not
// applied again, so edits made after choosing it come back as they were.
void DravlinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = parseStateBlock (data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto change = leavingAll();

    for (const auto* element : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = element->getStringAttribute ("id");
        auto* parameter = parameterTree.getParameter (id);
        const auto index = indexOfParameter (id);
        const auto value = parseNumber (element->getStringAttribute ("value"));

        if (parameter == nullptr || ! index.has_value() || ! value.has_value())
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto plainValue = (float) juce::jlimit ((double) range.start, (double) range.end, *value);
        change.values[*index] = normalisedValueRecording (*parameter, plainValue);
        change.recorded[*index] = plainValue;
    }

    if (const auto program = parseProgram (xml->getStringAttribute (programAttribute)))
        change.program = *program;

    applyChange (change, Notify::ifChanged);
}
