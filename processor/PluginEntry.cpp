/*
 * Gives JUCE's plug-in client a new DravlinProcessor, owned from then on by the caller.
 */
#include "processor/DravlinProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DravlinProcessor();
}
