// The rules by which the processor takes the host's values from its two paths,
// the edit controller and the processed blocks, in every order the two can
// meet: blocks put together before what the edit controller took and processed
// after it (also during a save or a program change, replayed from inside the
// call), saves and stops that must not end a wait, edits made after a block
// that brought a program, and the plug-in's own edits sent back by the host.

#include "plugin/HostValueHandoff.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace
{
constexpr int numParameters = 13;
constexpr int programIndex = 12;
constexpr int noProgram = -1;

using Values = std::map<int, float>;

const std::vector<int> programParameters { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
const std::vector<int> allValues { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
const std::vector<int> nothing {};

// The processor's values as the hand-off and the blocks set them.
struct Processor
{
    HostValueHandoff& handoff;
    Values values {};

    // One block bringing `brought` and the Program value (or none), with
    // `during` called once its waiting values are set and before its own are:
    // returns the parameters whose values it skipped.
    std::vector<int> block (int programInBlock = noProgram, const Values& brought = {}, const std::function<void()>& during = {})
    {
        const auto b = handoff.beginBlock (programInBlock,
                                           [&] (int i, float v) { values[i] = v; },
                                           [&] (auto&& record) { for (const auto& [i, v] : brought) record (i, v); });
        if (during)
            during();

        std::vector<int> skipped;

        for (const auto& [i, v] : brought)
        {
            if (handoff.skips (b, i))
                skipped.push_back (i);
            else
                values[i] = v;
        }

        return skipped;
    }

    // Which of all parameters a block that brings a value for each skips.
    std::vector<int> blockBringingAll (float value = 0.5f)
    {
        Values brought;

        for (int i = 0; i < numParameters - 1; ++i)
            brought[i] = value;

        return block (noProgram, brought);
    }

    // A save, a deactivation or the end of processing.
    void save() { handoff.applyWaitingValues ([&] (int i, float v) { values[i] = v; }); }
};

// A program change the host makes: sets parameters 0..9 as a factory program
// does, then sets again the edits the hand-off keeps, with their values in
// `controller`; `inTheMiddle` runs after the first five.
struct ProgramChange
{
    HostValueHandoff& handoff;
    Processor& processor;
    Values controller {};
    std::vector<int> kept {};

    void run (int program, const std::function<void()>& inTheMiddle = {})
    {
        handoff.hostChangedProgram (program, [&] (auto&& keepsEdit)
        {
            kept.clear();

            for (int i = 0; i < numParameters; ++i)
                if (keepsEdit (i))
                    kept.push_back (i);

            const auto edits = controller;

            for (int i = 0; i < 10; ++i)
            {
                controller[i] = processor.values[i] = valueSetBy (program, i);
                handoff.setByChange (i, valueSetBy (program, i));

                if (i == 4 && inTheMiddle)
                    inTheMiddle();
            }

            for (const auto i : kept)
            {
                handoff.setByChange (i, edits.at (i));
                controller[i] = processor.values[i] = edits.at (i);
            }
        });
    }

    void hostSets (int index, float value)
    {
        controller[index] = value;
        handoff.hostSetValue (index, value);
    }

    static float valueSetBy (int program, int index) { return (float) (program * 16 + index) / 1024.0f; }
};

void restore (HostValueHandoff& handoff, Processor& processor, float value, const std::function<void()>& during = {})
{
    const HostValueHandoff::ScopedRestore restoring (handoff, [&] (int i) -> std::optional<float>
    {
        if (i == programIndex)
            return {};

        return processor.values[i];
    });

    for (int i = 0; i < numParameters - 1; ++i)
        processor.values[i] = value;

    if (during)
        during();
}
} // namespace

// A program change or a restore is set in the processor, and the blocks up to
// the second that starts after it skip their values for what it set, since a
// host may have put them together before; the third does not. A save or a
// stop in between sets the values again without ending the wait.
TEST (HostValueHandoff, TheBlocksThatMayBeOlderThanAChangeSkipWhatItSet)
{
    struct Case
    {
        const char* name;
        std::function<void (HostValueHandoff&, Processor&)> change;
        std::vector<int> set;
        float value;  // what the processor holds for the first parameter set
    };

    const Case cases[] {
        { "a program change", [] (auto& h, auto& p) { ProgramChange { h, p }.run (8); }, programParameters,
          ProgramChange::valueSetBy (8, 0) },
        { "a restore", [] (auto& h, auto& p) { restore (h, p, 0.75f); }, allValues, 0.75f },
        { "a restore, then a program change", [] (auto& h, auto& p) { restore (h, p, 0.75f); ProgramChange { h, p }.run (8); },
          allValues, ProgramChange::valueSetBy (8, 0) },
    };

    for (const bool savesBetween : { false, true })
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name + std::string (savesBetween ? ", saved between the blocks" : ""));
        HostValueHandoff handoff (numParameters);
        Processor processor { handoff };
        processor.block();
        c.change (handoff, processor);

        for (int b = 0; b < 2; ++b)
        {
            if (savesBetween)
                processor.save();

            processor.values.clear();
            EXPECT_EQ (processor.blockBringingAll(), c.set) << "block " << b + 1;
            EXPECT_EQ (processor.values.at (c.set.front()), c.value) << "set again by block " << b + 1;
        }

        EXPECT_EQ (processor.blockBringingAll(), nothing) << "the third block";
        processor.values.clear();
        processor.save();
        EXPECT_TRUE (processor.values.empty()) << "nothing waits after the third block";
    }
}

// A value the host gives is set at the start of the blocks up to the second
// after it, whose own values stand (the host's automation); a save or a stop
// sets it again without ending the wait, and the plug-in's own edit, newer,
// ends it.
TEST (HostValueHandoff, AHostValueIsSetByTheNextTwoBlocksAndByASaveOrStopBetween)
{
    using Step = std::function<void (HostValueHandoff&, Processor&)>;

    const auto block = [] (std::optional<float> brought) -> Step
    {
        return [=] (auto&, Processor& p) { p.block (noProgram, brought ? Values { { 1, *brought } } : Values {}); };
    };

    const Step save = [] (auto& h, Processor& p) { const HostValueHandoff::ScopedSave saving (h, [&] (int i, float v) { p.values[i] = v; }); };
    const Step stop = [] (auto&, Processor& p) { p.save(); };
    const Step pluginEdit = [] (auto& h, Processor& p) { p.values[1] = 0.4f; h.pluginChangedValue (1, 0.4f); };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::optional<float>> diameter;  // after each step
    };

    const Case cases[] {
        { "blocks that bring nothing", { block ({}), block ({}), stop }, { 0.7f, 0.7f, 0.7f } },
        { "an older value in the first block stands until the second",
          { block (0.3f), block ({}), block (0.6f), block ({}), stop }, { 0.3f, 0.7f, 0.6f, 0.6f, 0.6f } },
        { "a block, a save, a second block, a save, a stop: the second block's value is newer",
          { block (0.3f), save, block (0.5f), save, stop }, { 0.3f, 0.7f, 0.5f, 0.5f, 0.5f } },
        { "a save and a stop before any block",
          { save, block (0.3f), stop }, { 0.7f, 0.3f, 0.7f } },
        { "the plug-in's own edit", { pluginEdit, block ({}), stop }, { 0.4f, 0.4f, 0.4f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostValueHandoff handoff (numParameters);
        Processor processor { handoff };
        processor.block();
        handoff.hostSetValue (1, 0.7f);

        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            c.steps[i] (handoff, processor);
            EXPECT_EQ (processor.values.count (1) != 0 ? std::optional<float> (processor.values.at (1)) : std::nullopt, c.diameter[i])
                << "after step " << i + 1;
        }
    }
}

// Blocks put together before the host's value, a program change or a restore,
// and processed during the change or after it, never set what it set; one
// still running when a change comes skips it too.
TEST (HostValueHandoff, ABlockStillRunningSkipsWhatAChangeSetsMeanwhile)
{
    HostValueHandoff handoff (numParameters);
    Processor processor { handoff };

    const auto skipped = processor.block (noProgram, { { 1, 0.3f }, { 10, 0.3f } }, [&] { ProgramChange { handoff, processor }.run (8); });
    EXPECT_EQ (skipped, std::vector<int> { 1 }) << "nivå is no part of a program";

    processor.values.clear();
    processor.block();
    EXPECT_EQ (processor.values.at (1), ProgramChange::valueSetBy (8, 1));
}

// A save writes what the host shows whatever block runs during it; a block put
// together before a restore never undoes it, also when processed during the
// next program change. Neither waits for the block.
TEST (HostValueHandoff, ABlockPutTogetherEarlierNeverUndoesASaveOrAProgramChange)
{
    // The host set diameter to 0.7 after putting together a block with 0.3,
    // which runs while the save sets the waiting values, or after that and
    // before the save reads them.
    for (const bool whileSetting : { true, false })
    {
        SCOPED_TRACE (whileSetting ? "while the save sets the values" : "before the save reads them");
        HostValueHandoff handoff (numParameters);
        Processor processor { handoff };
        processor.block (noProgram, { { 1, 0.2f } });
        handoff.hostSetValue (1, 0.7f);

        bool blockRan = false;
        const auto runTheBlock = [&]
        {
            if (! std::exchange (blockRan, true))
                processor.block (noProgram, { { 1, 0.3f } });
        };

        {
            const HostValueHandoff::ScopedSave saving (handoff, [&] (int i, float v)
            {
                processor.values[i] = v;

                if (whileSetting)
                    runTheBlock();
            });

            runTheBlock();
            EXPECT_EQ (processor.values.at (1), 0.7f) << "what the save reads";
        }

        EXPECT_TRUE (blockRan);
    }

    // A block put together before a restore (bypass on, nivå moved) runs while
    // the next program change is being applied.
    {
        HostValueHandoff handoff (numParameters);
        Processor processor { handoff };
        restore (handoff, processor, 0.0f);
        ProgramChange change { handoff, processor };
        std::vector<int> skipped { -1 };
        change.run (21, [&] { skipped = processor.block (noProgram, { { 10, 0.9f }, { 11, 1.0f } }); });

        EXPECT_EQ (skipped, (std::vector<int> { 10, 11 }));
        EXPECT_EQ (processor.values.at (10), 0.0f);
        EXPECT_EQ (processor.values.at (11), 0.0f);
    }
}

// A block that brings a Program value before the edit controller takes it
// marks the host's moment of that program: an edit the edit controller takes
// after that block, with a value no block up to it brought since the edit
// controller last took one, is set again after the program.
TEST (HostValueHandoff, AnEditAfterTheBlockThatBroughtTheProgramOutlastsIt)
{
    struct Case
    {
        const char* name;
        std::function<void (HostValueHandoff&, Processor&, ProgramChange&)> before;  // before the change of `program`
        int program;
        std::vector<int> kept;
    };

    // The block brings program 8 and values for parameters 1 and 2.
    const auto blockWithProgram = [] (auto&, Processor& p, auto&) { p.block (8, { { 1, 0.1f }, { 2, 0.2f } }); };

    const auto edits = [] (HostValueHandoff&, Processor&, ProgramChange& c)
    {
        c.hostSets (1, 0.1f);  // the value the block brought: maybe older than the program
        c.hostSets (2, 0.9f);  // another one: set after the block
        c.hostSets (3, 0.3f);  // not brought at all: set after the block
    };

    const auto both = [] (auto first, auto second)
    {
        return [=] (HostValueHandoff& h, Processor& p, ProgramChange& c) { first (h, p, c); second (h, p, c); };
    };

    const Case cases[] {
        { "edits, then the program", both (blockWithProgram, edits), 8, { 2, 3 } },
        { "edits, then another program", both (blockWithProgram, edits), 9, nothing },
        { "edits, a block with another program, then the program",
          both (both (blockWithProgram, edits), [] (auto&, Processor& p, auto&) { p.block (9); }), 8, nothing },
        { "edits, a restore, then the program",
          both (both (blockWithProgram, edits), [] (auto& h, Processor& p, auto&) { restore (h, p, 0.5f); }), 8, nothing },
        // The first block after a change carries the next program too.
        { "a change, a block with another program, an edit, then that program",
          [] (auto&, Processor& p, ProgramChange& c) { c.run (21); p.block (10); c.hostSets (1, 0.151173f); }, 10, { 1 } },
        // A block before the one with the program brought the edit: it was set
        // before the program.
        { "a block with the edit, a block with the program, the edit, then the program",
          [] (auto&, Processor& p, ProgramChange& c) { p.block (noProgram, { { 1, 0.151173f } }); p.block (21); c.hostSets (1, 0.151173f); },
          21, nothing },
        { "... but not when the edit controller took the edit before that block",
          [] (auto&, Processor& p, ProgramChange& c)
          { p.block (noProgram, { { 1, 0.151173f } }); c.hostSets (1, 0.151173f); p.block (21); c.hostSets (1, 0.2f); },
          21, { 1 } },
        { "the plug-in's own edit after the block, then the program",
          [] (auto& h, Processor& p, ProgramChange& c) { p.block (21); c.controller[6] = 0.3f; h.pluginChangedValue (6, 0.3f); }, 21, { 6 } },
        { "the plug-in's own program after the block: newer than the carried one",
          [] (auto& h, Processor& p, ProgramChange& c) { p.block (8); h.pluginChangedProgram(); c.hostSets (3, 0.3f); }, 8, nothing },
        { "the program chosen again first: nothing is carried",
          [] (auto& h, Processor& p, ProgramChange& c) { p.block (8); h.hostChoseCurrentProgram (8); c.hostSets (3, 0.3f); }, 8, nothing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostValueHandoff handoff (numParameters);
        Processor processor { handoff };
        ProgramChange change { handoff, processor };
        c.before (handoff, processor, change);
        change.run (c.program);
        EXPECT_EQ (change.kept, c.kept);

        // The kept edits wait for blocks like the program's values; a block
        // put together before the change brings older ones.
        Values older;
        for (const auto i : c.kept)
            older[i] = 0.0f;

        processor.block (noProgram, older);
        for (const auto i : c.kept)
            EXPECT_EQ (processor.values[i], change.controller[i]) << "parameter " << i;

        // Kept once: a later change keeps nothing.
        change.run (c.program == 8 ? 9 : 8);
        EXPECT_EQ (change.kept, nothing);
    }
}

// The host sending the plug-in's own value back is recognised for that
// parameter and value only, once, and not after something else moved it.
TEST (HostValueHandoff, ThePluginsOwnValueSentBackIsRecognisedPerParameter)
{
    HostValueHandoff handoff (numParameters);
    Processor processor { handoff };

    handoff.pluginChangedValue (2, 0.4f);
    EXPECT_FALSE (handoff.isPluginEcho (3, 0.4f)) << "another parameter, as a host that links them sets";
    EXPECT_FALSE (handoff.isPluginEcho (2, 0.5f)) << "another value";
    EXPECT_TRUE (handoff.isPluginEcho (2, 0.4f));
    EXPECT_FALSE (handoff.isPluginEcho (2, 0.4f)) << "only once";

    handoff.pluginChangedValue (2, 0.4f);
    processor.block (noProgram, { { 2, 0.6f } });
    EXPECT_FALSE (handoff.isPluginEcho (2, 0.4f)) << "a block moved the processor since";

    handoff.pluginChangedValue (2, 0.4f);
    handoff.hostSetValue (2, 0.6f);
    EXPECT_FALSE (handoff.isPluginEcho (2, 0.4f)) << "the host set another value since";
}

TEST (HostValueHandoff, IndicesOutsideTheParametersAreIgnored)
{
    HostValueHandoff handoff (numParameters);
    Processor processor { handoff };

    for (const auto i : { -1, numParameters })
    {
        handoff.setByChange (i, 0.5f);
        handoff.hostSetValue (i, 0.5f);
        handoff.pluginChangedValue (i, 0.5f);
        EXPECT_FALSE (handoff.isPluginEcho (i, 0.5f));
    }

    processor.save();
    EXPECT_TRUE (processor.values.empty());

    EXPECT_EQ (processor.block (8, { { -1, 0.5f }, { numParameters, 0.5f } }), nothing);
}
