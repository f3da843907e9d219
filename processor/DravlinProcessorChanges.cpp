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

void DravlinProcessor::applyChange (Change change, Notify notify)
{
    {
        const std::scoped_lock lock (newestChangeLock);

        // A change still running may not have set yet what this one leaves
        // alone, and stops once this one is published.
        if (changesBegun.load() != changesEnded.load())
        {
            for (size_t i = 0; i < change.values.size(); ++i)
            {
                if (std::isnan (change.values[i]))
                {
                    change.values[i] = newest.values[i];
                    change.recorded[i] = newest.recorded[i];
                }
            }

            if (change.program < 0)
                change.program = newest.program;
        }

        change.sequence = changesBegun.fetch_add (1) + 1;
        newest = change;

        if (change.program >= 0)
            currentProgram.store (change.program);
    }

    const auto setValue = [&] (juce::RangedAudioParameter& parameter, size_t i, float value, float recorded, Notify how)
    {
        if (how == Notify::asGestures)
        {
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost (value);
            parameter.endChangeGesture();
        }
        else if (parameterTree.getRawParameterValue (ParameterIds::all[i])->load() != recorded)
        {
            parameter.setValueNotifyingHost (value);
        }
    };

    for (size_t i = 0; i < change.values.size() && changesBegun.load() == change.sequence; ++i)
    {
        auto* parameter = parameterTree.getParameter (ParameterIds::all[i]);

        if (std::isnan (change.values[i]) || parameter == nullptr)
            continue;

        setValue (*parameter, i, change.values[i], change.recorded[i], notify);

        // A newer change was published while this value was being set (this
        // thread may have waited for the parameter's lock meanwhile): it may
        // have set its own value first, so set that again.
        if (changesBegun.load() != change.sequence)
            if (const auto newer = newestChange(); ! std::isnan (newer.values[i]))
                setValue (*parameter, i, newer.values[i], newer.recorded[i], Notify::ifChanged);
    }

    changesEnded.fetch_add (1);
}
