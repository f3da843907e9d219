#include "processor/DravlinProcessor.h"

#include "processor/FactoryPresets.h"
#include "processor/MessageThreadCall.h"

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

    const auto change = ++latestChange;

    if (isMessageThread())
    {
        applyProgram (index, change);

        // The VST3 client's program parameter follows only program changes the
        // host itself made (not the editor's menu); this brings it up to date
        // and has the host re-read every parameter.
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
        return;
    }

    // A host's own thread: the host changed the program itself. JUCE's VST3
    // client passes values to the host and its edit controller only when they
    // change on the message thread; from here it would keep them until the
    // next processed block, where they could overwrite a state restored in
    // the meantime, and the controller would keep the old ones. So the
    // program is applied on the message thread while this thread waits.
    const auto apply = [this, index, change] { applyProgram (index, change); };

    if (! callOnMessageThreadAndWait (apply, messageThreadTimeoutMs))
        apply();
}

void DravlinProcessor::applyProgram (int index, unsigned int change)
{
    if (latestChange.load() != change)
        return;

    programBeingApplied.store (index);
    ++programApplications;
    currentProgram.store (index);

    const auto& preset = factoryPresets[index];

    for (int i = 0; i < 10 && latestChange.load() == change; ++i)
        setParameterNotifyingHost (presetParameterIds[i], preset.values[i]);

    ++programApplications;
    blocksBegunAtProgram.store (blocksBegun.load());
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
