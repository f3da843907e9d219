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
                handoff.markSetByProgramChange (i);

                if (i == 4 && applied == 1 && inTheMiddle)
                    inTheMiddle();
            }
        });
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
const std::vector<int> nothing {};
} // namespace

TEST (HostValueHandoff, TheBlockWithTheSameProgramSkipsWhatTheProgramSet)
{
    struct Case
    {
        const char* name;
        std::function<void (HostValueHandoff&, ProgramChange&)> before;  // after the change, before the block
        int programInBlock;
        std::vector<int> skipped;
        std::vector<int> skippedByNextBlock = nothing;  // one that brings the same program
    };

    const Case cases[] {
        { "the same program", [] (auto&, auto&) {}, 8, programParameters },
        { "another program", [] (auto&, auto&) {}, 9, nothing },
        // The first block may have been put together before the change.
        { "no program in the block: the next one may bring it", [] (auto&, auto&) {}, noProgram, nothing, programParameters },
        { "a restore in between", [] (auto& h, auto&) { h.forget(); }, 8, nothing },
        { "the same program chosen again first", [] (auto& h, auto&) { h.hostChoseCurrentProgram(); }, 8, programParameters },
        { "a later change to another program", [] (auto&, auto& c) { c.run (9); }, 8, nothing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostValueHandoff handoff (numParameters);
        ProgramChange change { handoff };
        change.run (8);
        c.before (handoff, change);

        EXPECT_EQ (skippedByBlock (handoff, c.programInBlock), c.skipped);
        EXPECT_EQ (skippedByBlock (handoff, 8), c.skippedByNextBlock) << "the next block";
        EXPECT_EQ (skippedByBlock (handoff, 8), nothing) << "the block after that";
    }
}

// A host that never sends the Program value in a block has none of its
// blocks' values skipped, and the change stops waiting after two blocks.
TEST (HostValueHandoff, TwoBlocksWithoutTheProgramEndTheChangesWait)
{
    HostValueHandoff handoff (numParameters);
    ProgramChange { handoff }.run (8);
    EXPECT_EQ (skippedByBlock (handoff, noProgram, { { 2, 0.5f } }), nothing);
    EXPECT_EQ (skippedByBlock (handoff, noProgram, { { 2, 0.5f } }), nothing);
    EXPECT_EQ (skippedByBlock (handoff, 8), nothing);
}

// The change follows a block that brought its Program value first. A later
// block may bring a value the host set again after the program, equal to the
// one the edit controller took before it: the first two blocks skip what the
// program set, whatever they bring.
TEST (HostValueHandoff, AChangeAfterTheBlockThatBroughtItSkipsWhatTheProgramSetForTwoBlocks)
{
    HostValueHandoff handoff (numParameters);
    EXPECT_EQ (skippedByBlock (handoff, 8), nothing);

    ProgramChange change { handoff };
    change.run (8);
    EXPECT_EQ (change.applied, 1);
    EXPECT_EQ (skippedByBlock (handoff, noProgram), programParameters);
    EXPECT_EQ (skippedByBlock (handoff, 8), programParameters) << "the host chose the program again";
    EXPECT_EQ (skippedByBlock (handoff, noProgram), nothing);

    // A block that brought another program does not count.
    EXPECT_EQ (skippedByBlock (handoff, 3), nothing);
    change.run (8);
    EXPECT_EQ (skippedByBlock (handoff, 8), programParameters);
    EXPECT_EQ (skippedByBlock (handoff, 8), nothing);
}

TEST (HostValueHandoff, ABlockDuringTheChangeHasItAppliedAgain)
{
    struct Case
    {
        const char* name;
        int programInBlock;
        bool bringsValues;
        int applied;
        std::vector<int> skippedByNextBlock;
    };

    const Case cases[] {
        { "a block with values only", noProgram, true, 2, programParameters },
        { "a block with another program", 3, true, 2, programParameters },
        { "a block with the same program", 8, true, 2, programParameters },
        { "a block that sets nothing", noProgram, false, 1, programParameters },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostValueHandoff handoff (numParameters);
        ProgramChange change { handoff };
        std::vector<int> skippedDuring { -1 };
        change.run (8, [&] { skippedDuring = skippedByBlock (handoff, c.programInBlock, {}, nullptr, c.bringsValues); });

        EXPECT_EQ (skippedDuring, nothing);
        EXPECT_EQ (change.applied, c.applied);
        EXPECT_EQ (skippedByBlock (handoff, 8), c.skippedByNextBlock);
    }
}

// Whichever of the two the processor applies last, the block's values for
// what the program sets are older than both.
TEST (HostValueHandoff, ARestoreDuringTheChangeLeavesItWaitingForItsBlock)
{
    HostValueHandoff handoff (numParameters);
    ProgramChange change { handoff };
    change.run (8, [&] { handoff.forget(); });

    EXPECT_EQ (change.applied, 1);
    EXPECT_EQ (skippedByBlock (handoff, 8), programParameters);
}

// A block that is writing its values when the change begins finishes first:
// the change is never applied under it, and once, after it.
TEST (HostValueHandoff, AChangeWaitsForABlockThatIsWritingItsValues)
{
    struct Case
    {
        const char* name;
        int programInBlock;
        std::vector<int> skippedByNextBlock;
    };

    const Case cases[] {
        { "a block with values only", noProgram, programParameters },
        { "a block with the same program", 8, programParameters },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostValueHandoff handoff (numParameters);
        std::atomic<bool> blockWriting { true };
        std::atomic<int> appliedUnderTheBlock { 0 }, applied { 0 };

        const auto block = handoff.beginBlock (c.programInBlock, true, [] (int, float) {}, [] (auto&&) {});
        EXPECT_EQ (block.skip, 0u);

        std::thread host ([&]
        {
            handoff.hostChangedProgram (8, [&]
            {
                ++applied;
                appliedUnderTheBlock += blockWriting.load() ? 1 : 0;

                for (int i = 0; i < 10; ++i)
                    handoff.markSetByProgramChange (i);
            });
        });

        while (! handoff.isChanging())
            std::this_thread::yield();

        blockWriting = false;
        handoff.endBlock (block);
        host.join();

        EXPECT_EQ (appliedUnderTheBlock.load(), 0);
        EXPECT_EQ (applied.load(), 1);
        EXPECT_EQ (skippedByBlock (handoff, 8), c.skippedByNextBlock);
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
        { "playing: a block, then a save, applied once", true,
          [&] (auto& h, auto& p) { block (h, p); p.clear(); save (h, p); }, {} },
        { "playing: a restore drops it", true, [&] (auto& h, auto& p) { h.forget(); block (h, p); }, {} },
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
        { "edits, a restore, then the program", [&] (auto& h, auto& c) { edits (h, c); h.forget(); }, 8, nothing },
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

    handoff.markSetByProgramChange (numParameters);
    handoff.markSetByProgramChange (-1);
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
