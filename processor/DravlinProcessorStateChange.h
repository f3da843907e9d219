#pragma once

#include "processor/DravlinProcessor.h"

#include <cmath>
#include <limits>

// While it exists, a program change or restore runs towards `values` (plain,
// NaN for a parameter it leaves as it is) and `program` (-1: left as it is); a
// save made meanwhile writes them over what it reads.
class DravlinProcessor::StateChange
{
public:
    using Values = std::array<float, ParameterIds::count>;

    static Values leavingAll()
    {
        Values values;
        values.fill (std::numeric_limits<float>::quiet_NaN());
        return values;
    }

    StateChange (DravlinProcessor& p, const Values& values, int program) : processor (p)
    {
        for (size_t i = 0; i < values.size(); ++i)
            processor.outcomeValues[i].store (values[i]);

        processor.outcomeProgram.store (program);
        processor.stateChangesBegun.fetch_add (1);
    }

    ~StateChange() { processor.stateChangesEnded.fetch_add (1); }

    StateChange (const StateChange&) = delete;
    StateChange& operator= (const StateChange&) = delete;

private:
    DravlinProcessor& processor;
};
