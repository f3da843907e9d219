#include "processor/DravlinProcessor.h"

#include "processor/FactoryPresets.h"

int DravlinProcessor::getNumPrograms()
{
    return numFactoryPresets;
}

int DravlinProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void DravlinProcessor::setCurrentProgram (int index)
{
    if ((unsigned int) index >= (unsigned int) numFactoryPresets)
        return;

    currentProgram.store (index);

    const auto& preset = factoryPresets[index];

    for (int i = 0; i < 10; ++i)
        setParameterNotifyingHost (presetParameterIds[i], preset.values[i]);

    // The VST3 client's program parameter follows only program changes the
    // host itself made (not the editor's menu); this brings it up to date and
    // has the host re-read every parameter, so it never shows stale values.
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const juce::String DravlinProcessor::getProgramName (int index)
{
    if ((unsigned int) index >= (unsigned int) numFactoryPresets)
        return {};

    return juce::String::fromUTF8 (factoryPresets[index].name);
}

void DravlinProcessor::changeProgramName (int, const juce::String&) {}

void DravlinProcessor::setParameterNotifyingHost (const char* parameterID, float plainValue)
{
    auto* parameter = parameterTree.getParameter (parameterID);
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    parameter->endChangeGesture();
}
