/*
 * Gives the host a new editor bound to this processor.
 */
#include "processor/DravlinProcessor.h"
#include "editor/DravlinEditor.h"

juce::AudioProcessorEditor* DravlinProcessor::createEditor()
{
    return new DravlinEditor (*this);
}
