#include "processor/RestoredStateAnnouncer.h"

#include <algorithm>

RestoredStateAnnouncer::RestoredStateAnnouncer (juce::AudioProcessor& processorToAnnounce)
    : processor (processorToAnnounce)
{
}

RestoredStateAnnouncer::~RestoredStateAnnouncer()
{
    stopTimer();
}

void RestoredStateAnnouncer::announceCurrentValues()
{
    const auto& parameters = processor.getParameters();
    const int count = std::min (parameters.size(), maxParameters);

    for (int i = 0; i < count; ++i)
        values[(size_t) i].store (parameters[i]->getValue());

    startTimer (delayMilliseconds);
}

void RestoredStateAnnouncer::timerCallback()
{
    stopTimer();

    const auto& parameters = processor.getParameters();
    const int count = std::min (parameters.size(), maxParameters);

    // The restored value, not the current one: a block processed in between
    // may already have brought back a value queued before the restore.
    for (int i = 0; i < count; ++i)
    {
        auto* parameter = parameters[i];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (values[(size_t) i].load());
        parameter->endChangeGesture();
    }
}
