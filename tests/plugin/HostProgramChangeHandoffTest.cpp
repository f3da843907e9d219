// The hand-off between a program change the edit controller makes for the
// host and the processed block that brings the same Program value, in every
// order the two can meet, including a block processed while the change is
// being applied (replayed from inside the change) and one that was writing
// its values when the change began (on a second thread, in a fixed order).

#include "plugin/HostProgramChangeHandoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
constexpr int numParameters = 13;
constexpr int noProgram = -1;

// A program change that sets parameters 0..9, as a factory program does,
// with an optional call made in the middle of it.
struct ProgramChange
{
    HostProgramChangeHandoff& handoff;
    int applied = 0;

    void run (int program, const std::function<void()>& inTheMiddle = {})
    {
        handoff.hostChangedProgram (program, [&]
        {
            ++applied;

            for (int i = 0; i < 10; ++i)
            {
                handoff.markSetByProgramChange (i);

                if (i == 4 && applied == 1 && inTheMiddle)
                    inTheMiddle();
            }
        });
    }
};

// The parameters a block skips, given the program it brings.
std::vector<int> skippedByBlock (HostProgramChangeHandoff& handoff, int programInBlock)
{
    const auto generation = handoff.beginBlock (programInBlock);
    std::vector<int> skipped;

    for (int i = 0; i < numParameters; ++i)
        if (handoff.skips (generation, i))
            skipped.push_back (i);

    handoff.endBlock();
    return skipped;
}

const std::vector<int> programParameters { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
const std::vector<int> nothing {};
} // namespace

TEST (HostProgramChangeHandoff, TheBlockWithTheSameProgramSkipsWhatTheProgramSet)
{
    struct Case
    {
        const char* name;
        std::function<void (HostProgramChangeHandoff&, ProgramChange&)> before;  // after the change, before the block
        int programInBlock;
        std::vector<int> skipped;
        std::vector<int> skippedByNextBlock = nothing;  // one that brings the same program
    };

    const Case cases[] {
        { "the same program", [] (auto&, auto&) {}, 8, programParameters },
        { "another program", [] (auto&, auto&) {}, 9, nothing },
        { "no program in the block: the change waits", [] (auto&, auto&) {}, noProgram, nothing, programParameters },
        { "a restore in between", [] (auto& h, auto&) { h.forget(); }, 8, nothing },
        { "the same program chosen again first", [] (auto& h, auto&) { h.hostChoseCurrentProgram(); }, 8, programParameters },
        { "newer values for two of them", [] (auto& h, auto&) { h.releaseMark (2); h.releaseMark (7); }, 8,
          { 0, 1, 3, 4, 5, 6, 8, 9 } },
        { "a later change to another program", [] (auto&, auto& c) { c.run (9); }, 8, nothing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostProgramChangeHandoff handoff (numParameters);
        ProgramChange change { handoff };
        change.run (8);
        c.before (handoff, change);

        EXPECT_EQ (skippedByBlock (handoff, c.programInBlock), c.skipped);

        // A change is handed to one block that brings a Program value, and no other.
        EXPECT_EQ (skippedByBlock (handoff, 8), c.skippedByNextBlock) << "the next block";
    }
}

TEST (HostProgramChangeHandoff, ABlockThatBroughtTheProgramFirstLeavesNothingPending)
{
    HostProgramChangeHandoff handoff (numParameters);
    EXPECT_EQ (skippedByBlock (handoff, 8), nothing);

    ProgramChange change { handoff };
    change.run (8);
    EXPECT_EQ (change.applied, 1);
    EXPECT_EQ (skippedByBlock (handoff, 8), nothing) << "the host chose the program again";

    // A block that brought another program does not count.
    EXPECT_EQ (skippedByBlock (handoff, 3), nothing);
    change.run (8);
    EXPECT_EQ (skippedByBlock (handoff, 8), programParameters);
}

TEST (HostProgramChangeHandoff, ABlockDuringTheChangeHasItAppliedAgain)
{
    struct Case
    {
        const char* name;
        int programInBlock;
        int applied;
        std::vector<int> skippedByNextBlock;
    };

    const Case cases[] {
        { "a block with values only", noProgram, 2, programParameters },
        { "a block with another program", 3, 2, programParameters },
        { "a block with the same program", 8, 2, nothing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostProgramChangeHandoff handoff (numParameters);
        ProgramChange change { handoff };
        std::vector<int> skippedDuring { -1 };
        change.run (8, [&] { skippedDuring = skippedByBlock (handoff, c.programInBlock); });

        EXPECT_EQ (skippedDuring, nothing);
        EXPECT_EQ (change.applied, c.applied);
        EXPECT_EQ (skippedByBlock (handoff, 8), c.skippedByNextBlock);
    }
}

// Whichever of the two the processor applies last, the block's values for
// what the program sets are older than both.
TEST (HostProgramChangeHandoff, ARestoreDuringTheChangeLeavesItWaitingForItsBlock)
{
    HostProgramChangeHandoff handoff (numParameters);
    ProgramChange change { handoff };
    change.run (8, [&] { handoff.forget(); });

    EXPECT_EQ (change.applied, 1);
    EXPECT_EQ (skippedByBlock (handoff, 8), programParameters);
}

// A block that is writing its values when the change begins finishes first:
// the change is never applied under it, and once, after it.
TEST (HostProgramChangeHandoff, AChangeWaitsForABlockThatIsWritingItsValues)
{
    struct Case
    {
        const char* name;
        int programInBlock;
        std::vector<int> skippedByNextBlock;
    };

    const Case cases[] {
        { "a block with values only", noProgram, programParameters },
        { "a block with the same program", 8, nothing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostProgramChangeHandoff handoff (numParameters);
        std::atomic<bool> blockWriting { true };
        std::atomic<int> appliedUnderTheBlock { 0 }, applied { 0 };

        EXPECT_EQ (handoff.beginBlock (c.programInBlock), 0u);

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
        handoff.endBlock();
        host.join();

        EXPECT_EQ (appliedUnderTheBlock.load(), 0);
        EXPECT_EQ (applied.load(), 1);
        EXPECT_EQ (skippedByBlock (handoff, 8), c.skippedByNextBlock);
    }
}

TEST (HostProgramChangeHandoff, IndicesOutsideTheParametersAreIgnored)
{
    HostProgramChangeHandoff handoff (numParameters);
    ProgramChange change { handoff };
    change.run (8);

    handoff.markSetByProgramChange (numParameters);
    handoff.markSetByProgramChange (-1);
    EXPECT_FALSE (handoff.releaseMark (numParameters));
    EXPECT_FALSE (handoff.releaseMark (-1));
    const auto generation = handoff.beginBlock (8);
    EXPECT_FALSE (handoff.skips (generation, numParameters));
    EXPECT_FALSE (handoff.skips (generation, -1));
    EXPECT_TRUE (handoff.skips (generation, 0));
}
