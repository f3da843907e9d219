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

// Runs on the caller's thread. A host that changes the program through the
// VST3 "Program" parameter learns the new values by re-reading them (the VST3
// client sets them in its edit controller and asks the host to re-read); the
// editor's menu announces its choice itself, after this returns.
void DravlinProcessor::setCurrentProgram (int index)
{
    if ((unsigned int) index >= (unsigned int) numFactoryPresets)
        return;

    const auto& preset = factoryPresets[index];
    auto change = leavingAll();
    change.program = index;

    for (size_t i = 0; i < 10; ++i)
        if (const auto* parameter = parameterTree.getParameter (presetParameterIds[i]))
            setInChange (change, i, parameter->convertTo0to1 (preset.values[i]));

    applyChange (change, Notify::asGestures);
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
