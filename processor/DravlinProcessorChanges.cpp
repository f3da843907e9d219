#include "processor/DravlinProcessor.h"

#include <cmath>
#include <limits>

DravlinProcessor::Change DravlinProcessor::leavingAll()
{
    Change change;
    change.values.fill (std::numeric_limits<float>::quiet_NaN());
    change.recorded.fill (std::numeric_limits<float>::quiet_NaN());
    return change;
}

DravlinProcessor::Change DravlinProcessor::newestChange() const
{
    const std::scoped_lock lock (newestChangeLock);
    return newest;
}

// Sets the values of the newest change, falling back on this one's for what
// the newest leaves alone, until no newer change began meanwhile: a change
// that this one's callbacks to the host start, or one on another thread, wins
// whole however the two interleave.
void DravlinProcessor::applyChange (Change change, Notify notify)
{
    {
        const std::scoped_lock lock (newestChangeLock);
        change.sequence = newest.sequence + 1;
        newest = change;
        changesBegun.fetch_add (1);
    }

    for (;;)
    {
        const auto target = newestChange();

        if (const auto program = target.program >= 0 ? target.program : change.program; program >= 0)
            currentProgram.store (program);

        for (size_t i = 0; i < target.values.size(); ++i)
        {
            const auto fromTarget = ! std::isnan (target.values[i]);
            const auto value = fromTarget ? target.values[i] : change.values[i];
            auto* parameter = parameterTree.getParameter (ParameterIds::all[i]);

            if (std::isnan (value) || parameter == nullptr)
                continue;

            if (notify == Notify::asGestures)
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (value);
                parameter->endChangeGesture();
            }
            else if (parameterTree.getRawParameterValue (ParameterIds::all[i])->load()
                     != (fromTarget ? target.recorded[i] : change.recorded[i]))
            {
                parameter->setValueNotifyingHost (value);
            }
        }

        if (newestChange().sequence == target.sequence)
            break;
    }

    changesEnded.fetch_add (1);
}
