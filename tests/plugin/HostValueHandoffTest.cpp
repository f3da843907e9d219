// The rules by which the processor takes the host's values from its two paths,
// the edit controller and the processed blocks, in every order the two can
// meet: a program change and the block that brings the same Program value, a
// block processed while the change is being applied (replayed from inside the
// change) or writing its values when the change began (on a second thread, in
// a fixed order), values that wait for a block, and edits made after a block
// that brought the program.

#include "plugin/HostValueHandoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr int numParameters = 13;
constexpr int noProgram = -1;

using Values = std::map<int, float>;

// A program change that sets parameters 0..9, as a factory program does,
// with an optional call made in the middle of it; it records which edits the
// hand-off keeps.
struct ProgramChange
{
    HostValueHandoff& handoff;
    int applied = 0;
    std::vector<int> kept {};

    void run (int program, const std::function<void()>& inTheMiddle = {})
    {
        handoff.hostChangedProgram (program, [&]
        {
            ++applied;
            kept.clear();

            for (int i = 0; i < numParameters; ++i)
                if (handoff.keepsEdit (i))
                    kept.push_back (i);

            for (int i = 0; i < 10; ++i)
            {
                handoff.markSetByProgramChange (i, valueSetBy (program, i));

                if (i == 4 && applied == 1 && inTheMiddle)
                    inTheMiddle();
            }
        });
    }

    static float valueSetBy (int program, int index) { return (float) (program * 16 + index) / 1024.0f; }

    static Values valuesSetBy (int program)
    {
        Values values;

        for (int i = 0; i < 10; ++i)
            values[i] = valueSetBy (program, i);

        return values;
    }
};

// One block bringing `brought` and the Program value (or none): returns the
// parameters it skips; `processor` receives the values that waited for it.
std::vector<int> skippedByBlock (HostValueHandoff& handoff, int programInBlock, const Values& brought = {},
                                 Values* processor = nullptr, bool bringsValues = true)
{
    const auto block = handoff.beginBlock (programInBlock, bringsValues,
                                           [&] (int i, float v) { if (processor != nullptr) (*processor)[i] = v; },
                                           [&] (auto&& record) { for (const auto& [i, v] : brought) record (i, v); });
    std::vector<int> skipped;

    for (int i = 0; i < numParameters; ++i)
        if (handoff.skips (block.skip, i))
            skipped.push_back (i);

    handoff.endBlock (block);
    return skipped;
}

// A value the host gives the edit controller; `processor` receives what is
// set in it at once.
void hostSets (HostValueHandoff& handoff, int index, float value, bool playing, Values& processor)
{
    handoff.hostSetValue (index, playing, [&] { return value; }, [&] (int i, float v) { processor[i] = v; });
}

const std::vector<int> programParameters { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
const std::vector<int> allParameters { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
const std::vector<int> nothing {};

void restore (HostValueHandoff& handoff, const std::function<void()>& during = {})
{
    const HostValueHandoff::ScopedRestore restoring (handoff);

    if (during)
        during();
}
} // namespace

// The first two blocks after a change hold every value the host set before
// the edit controller took the program (a host puts a block together before
// processing it), whatever they bring: they skip their values for what the
// program set, and no later block does.
TEST (HostValueHandoff, TheFirstTwoBlocksAfterAChangeSkipWhatTheProgramSet)
{
    struct Case
    {
        const char* name;
        std::function<void (HostValueHandoff&, ProgramChange&)> before;  // before the change
        std::function<void (HostValueHandoff&, ProgramChange&)> between;  // after the change, before the blocks
        int programInBlock;
        std::vector<int> skipped;
    };

    const auto nothingFirst = [] (auto&, auto&) {};

    const Case cases[] {
        { "a block with the same program", nothingFirst, nothingFirst, 8, programParameters },
        { "a block with another program", nothingFirst, nothingFirst, 9, programParameters },
        { "a block with values only", nothingFirst, nothingFirst, noProgram, programParameters },
        { "a block that brought the program before the change", [] (auto& h, auto&) { skippedByBlock (h, 8); },
          nothingFirst, noProgram, programParameters },
        { "the same program chosen again first", nothingFirst, [] (auto& h, auto&) { h.hostChoseCurrentProgram(); },
          8, programParameters },
        { "a restore in between: it sets every parameter", nothingFirst, [] (auto& h, auto&) { restore (h); }, 8, allParameters },
        { "a restore just before: the change keeps its skips", [] (auto& h, auto&) { restore (h); }, nothingFirst, noProgram,
          allParameters },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostValueHandoff handoff (numParameters);
        ProgramChange change { handoff };
        c.before (handoff, change);
        change.run (8);
        c.between (handoff, change);

        EXPECT_EQ (skippedByBlock (handoff, c.programInBlock, { { 2, 0.5f } }), c.skipped) << "the first block";
        EXPECT_EQ (skippedByBlock (handoff, c.programInBlock, { { 2, 0.5f } }), c.skipped) << "the second block";
        EXPECT_EQ (skippedByBlock (handoff, 8, { { 2, 0.5f } }), nothing) << "the third block";
    }

    // Blocks that set nothing count too, and a later change starts anew.
    HostValueHandoff handoff (numParameters);
    ProgramChange change { handoff };
    change.run (8);
    skippedByBlock (handoff, noProgram, {}, nullptr, false);
    skippedByBlock (handoff, noProgram, {}, nullptr, false);
    EXPECT_EQ (skippedByBlock (handoff, 8), nothing);
    change.run (9);
    EXPECT_EQ (skippedByBlock (handoff, 8), programParameters);
}

// A block that sets values while the change is being applied may set older
// ones after the program's: the next block sets the program's values again
// before its own. The change is applied once.
TEST (HostValueHandoff, ABlockDuringTheChangeHasTheProgramsValuesSetAgainByTheNext)
{
    struct Case
    {
        const char* name;
        int programInBlock;
        bool bringsValues;
        Values setAgain;
    };

    const Case cases[] {
        { "a block with values only", noProgram, true, ProgramChange::valuesSetBy (8) },
        { "a block with another program", 3, true, ProgramChange::valuesSetBy (8) },
        { "a block with the same program", 8, true, ProgramChange::valuesSetBy (8) },
        { "a block that sets nothing", noProgram, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostValueHandoff handoff (numParameters);
        ProgramChange change { handoff };
        std::vector<int> skippedDuring { -1 };
        change.run (8, [&] { skippedDuring = skippedByBlock (handoff, c.programInBlock, {}, nullptr, c.bringsValues); });

        EXPECT_EQ (skippedDuring, nothing);
        EXPECT_EQ (change.applied, 1);

        Values processor;
        EXPECT_EQ (skippedByBlock (handoff, 8, {}, &processor), programParameters);
        EXPECT_EQ (processor, c.setAgain);
    }

    // A save before the next block sets them too.
    HostValueHandoff handoff (numParameters);
    ProgramChange change { handoff };
    change.run (8, [&] { skippedByBlock (handoff, noProgram); });
    Values saved;
    handoff.applyWaitingValues ([&] (int i, float v) { saved[i] = v; });
    EXPECT_EQ (saved, ProgramChange::valuesSetBy (8));
}

// A restore sets every parameter: the blocks processed during it, which a
// host put together before it, and the first two after it skip every value
// they bring, also one inside a program change.
TEST (HostValueHandoff, ARestoreWinsOverTheBlocksDuringAndJustAfterIt)
{
    for (const bool insideAChange : { false, true })
    {
        SCOPED_TRACE (insideAChange ? "inside a program change" : "on its own");
        HostValueHandoff handoff (numParameters);
        ProgramChange change { handoff };
        std::vector<std::vector<int>> skippedDuring;
        const auto restoreWithBlocks = [&]
        {
            restore (handoff, [&]
            {
                for (int i = 0; i < 3; ++i)
                    skippedDuring.push_back (skippedByBlock (handoff, noProgram, { { 10, 0.5f } }));
            });
        };

        if (insideAChange)
            change.run (8, restoreWithBlocks);
        else
            restoreWithBlocks();

        EXPECT_EQ (skippedDuring, std::vector<std::vector<int>> (3, allParameters));
        EXPECT_EQ (skippedByBlock (handoff, 8), allParameters) << "the first block after it";
        EXPECT_EQ (skippedByBlock (handoff, noProgram), allParameters) << "the second";
        EXPECT_EQ (skippedByBlock (handoff, noProgram), nothing) << "the third";
    }
}

// A block that is writing its values when the change begins finishes first:
// the change is never applied under it, and once, after it.
TEST (HostValueHandoff, AChangeWaitsForABlockThatIsWritingItsValues)
{
    for (const auto programInBlock : { noProgram, 8 })
    {
        SCOPED_TRACE (programInBlock == noProgram ? "a block with values only" : "a block with the same program");
        HostValueHandoff handoff (numParameters);
        std::atomic<bool> blockWriting { true };
        std::atomic<int> appliedUnderTheBlock { 0 }, applied { 0 };

        const auto block = handoff.beginBlock (programInBlock, true, [] (int, float) {}, [] (auto&&) {});
        EXPECT_EQ (block.skip, 0u);

        std::thread host ([&]
        {
            handoff.hostChangedProgram (8, [&]
            {
                ++applied;
                appliedUnderTheBlock += blockWriting.load() ? 1 : 0;

                for (int i = 0; i < 10; ++i)
                    handoff.markSetByProgramChange (i, 0.5f);
            });
        });

        while (! handoff.isChanging())
            std::this_thread::yield();

        blockWriting = false;
        handoff.endBlock (block);
        host.join();

        EXPECT_EQ (appliedUnderTheBlock.load(), 0);
        EXPECT_EQ (applied.load(), 1);

        Values processor;
        EXPECT_EQ (skippedByBlock (handoff, 8, {}, &processor), programParameters);
        EXPECT_TRUE (processor.empty()) << "a block that ended before the change did not interfere";
    }
}

TEST (HostValueHandoff, AHostValueReachesTheProcessorAtOnceOrWithTheNextBlockOrSave)
{
    struct Case
    {
        const char* name;
        bool playing;
        std::function<void (HostValueHandoff&, Values&)> then;
        Values processor;  // what the processor received from the hand-off
    };

    const auto block = [] (HostValueHandoff& h, Values& p) { skippedByBlock (h, noProgram, {}, &p); };
    const auto save = [] (HostValueHandoff& h, Values& p) { h.applyWaitingValues ([&] (int i, float v) { p[i] = v; }); };

    const Case cases[] {
        { "stopped: at once", false, [] (auto&, auto&) {}, { { 2, 0.25f } } },
        { "playing: not before a block", true, [] (auto&, auto&) {}, {} },
        { "playing: the next block", true, block, { { 2, 0.25f } } },
        { "playing: the next block, one that brings nothing too", true,
          [] (auto& h, auto& p) { skippedByBlock (h, noProgram, {}, &p, false); }, { { 2, 0.25f } } },
        { "playing: a save before any block", true, save, { { 2, 0.25f } } },
        // The first block may have been put together before the host set the
        // value, and brings an older one after it.
        { "playing: a block, then a save: set again", true,
          [&] (auto& h, auto& p) { block (h, p); p.clear(); save (h, p); }, { { 2, 0.25f } } },
        { "stopped: the next block sets it again", false, [&] (auto& h, auto& p) { p.clear(); block (h, p); }, { { 2, 0.25f } } },
        { "two blocks, then a save: no longer", true,
          [&] (auto& h, auto& p) { block (h, p); block (h, p); p.clear(); block (h, p); save (h, p); }, {} },
        { "playing: a restore drops it", true, [&] (auto& h, auto& p) { restore (h); block (h, p); }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostValueHandoff handoff (numParameters);
        Values processor;
        hostSets (handoff, 2, 0.25f, c.playing, processor);
        c.then (handoff, processor);
        EXPECT_EQ (processor, c.processor);
    }
}

TEST (HostValueHandoff, AProgramChangeDropsOnlyTheWaitingValuesItSets)
{
    HostValueHandoff handoff (numParameters);
    Values processor;
    hostSets (handoff, 2, 0.25f, true, processor);   // set by the program
    hostSets (handoff, 10, 0.75f, true, processor);  // never set by a program
    ProgramChange { handoff }.run (8);
    hostSets (handoff, 3, 0.5f, true, processor);    // newer than the program

    skippedByBlock (handoff, 8, {}, &processor);
    EXPECT_EQ (processor, (Values { { 3, 0.5f }, { 10, 0.75f } }));
}

TEST (HostValueHandoff, AnEditAfterTheBlockThatBroughtTheProgramOutlastsIt)
{
    // The block brought the program and values for parameters 1 and 2.
    const Values brought { { 1, 0.1f }, { 2, 0.2f } };

    struct Case
    {
        const char* name;
        std::function<void (HostValueHandoff&, ProgramChange&)> between;  // after the block, before the change
        int program;
        std::vector<int> kept;
    };

    const auto edits = [] (HostValueHandoff& h, auto&)
    {
        Values processor;
        hostSets (h, 1, 0.1f, false, processor);   // the value the block brought: maybe older than the program
        hostSets (h, 2, 0.9f, false, processor);   // another one: set after the block
        hostSets (h, 3, 0.3f, false, processor);   // not brought at all: set after the block
    };

    const Case cases[] {
        { "edits, then the program", edits, 8, { 2, 3 } },
        { "edits, then another program", edits, 9, nothing },
        { "edits, a block with another program, then the program", [&] (auto& h, auto& c)
          { edits (h, c); skippedByBlock (h, 9); }, 8, nothing },
        { "edits, a restore, then the program", [&] (auto& h, auto& c) { edits (h, c); restore (h); }, 8, nothing },
        { "a block with values only, then edits", [&] (auto& h, auto& c) { skippedByBlock (h, noProgram, { { 2, 0.5f } }); edits (h, c); },
          8, { 2, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostValueHandoff handoff (numParameters);
        ProgramChange change { handoff };
        skippedByBlock (handoff, 8, brought);
        c.between (handoff, change);
        change.run (c.program);
        EXPECT_EQ (change.kept, c.kept);

        // Kept once: a later change keeps nothing.
        change.run (c.program == 8 ? 9 : 8);
        EXPECT_EQ (change.kept, nothing);
    }
}

TEST (HostValueHandoff, IndicesOutsideTheParametersAreIgnored)
{
    HostValueHandoff handoff (numParameters);
    ProgramChange change { handoff };
    change.run (8);

    handoff.markSetByProgramChange (numParameters, 0.5f);
    handoff.markSetByProgramChange (-1, 0.5f);
    Values processor;
    hostSets (handoff, numParameters, 0.5f, false, processor);
    hostSets (handoff, -1, 0.5f, true, processor);
    EXPECT_TRUE (processor.empty());
    EXPECT_FALSE (handoff.keepsEdit (-1));

    const auto block = handoff.beginBlock (8, true, [] (int, float) {}, [] (auto&& record) { record (-1, 0.5f); record (numParameters, 0.5f); });
    EXPECT_FALSE (handoff.skips (block.skip, numParameters));
    EXPECT_FALSE (handoff.skips (block.skip, -1));
    EXPECT_TRUE (handoff.skips (block.skip, 0));
    handoff.endBlock (block);
}
