#pragma once

// Used by the VST3 client (see cmake/PatchedVst3Client.cmake); plain C++.
//
// A host sends every value it sets on two paths: to the edit controller, and in
// a later processed block to the processor, the "Program" value after the
// others. The edit controller takes a Program value that names another program
// as a program change and sets that program's values at once. A block that
// arrives after that still brings the values the host set before it chose the
// program, and applying them would undo the program in what plays and what a
// save writes, while the edit controller and the host show the program.
//
// This hands the edit controller's decision to the block that brings the same
// Program value, so that the processor applies the host's values in the order
// the edit controller did:
// - the edit controller marks every parameter the program change sets, and
//   leaves the change pending for its block;
// - the block that brings that Program value skips the marked parameters: the
//   values it holds for them are older than the program;
// - a block that brought the Program value before the edit controller took it
//   has already been overtaken by the change, so nothing is left pending;
// - a change waits for a block that is writing its values to finish, and is
//   applied again if a block wrote values while it was being applied;
// - a value the host sends the edit controller after the change is newer than
//   the program: it releases the mark, and the block's value for it stands.
// The audio thread never waits: a block that brings parameter changes does
// two atomic increments and one compare-and-swap, and reads one atomic per
// value. Only the edit controller's side waits, for a block's writes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class HostProgramChangeHandoff
{
public:
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the audio thread must not take a lock");

    explicit HostProgramChangeHandoff (int numParameters)
        : numMarks (numParameters > 0 ? numParameters : 0),
          marks (std::make_unique<std::atomic<std::uint32_t>[]> ((size_t) numMarks))
    {
        for (int i = 0; i < numMarks; ++i)
            marks[(size_t) i].store (0);
    }

    //==========================================================================
    // Edit controller side: host threads, never the audio thread.

    // The host chose `program`, which is not the current one. `apply` makes the
    // change and calls markSetByProgramChange for every parameter it sets.
    template <typename Apply>
    void hostChangedProgram (int program, Apply&& apply)
    {
        const std::scoped_lock lock (changeLock);

        const auto generation = nextGeneration();
        changingGeneration.store (generation);
        const auto changing = pack (Kind::changing, program, generation);
        bool overtaken = state.exchange (changing) == pack (Kind::carried, program, 0);

        for (;;)
        {
            // A block that began before the change (one that brought the
            // Program value included) must have written its values first.
            const auto writesBefore = waitForBlockWrites();
            apply();
            bool applyAgain = blockWrites.load() != writesBefore;

            for (auto s = state.load();;)
            {
                overtaken = overtaken || (s & carriedDuring) != 0;
                applyAgain = applyAgain || (s & interfered) != 0;

                if (applyAgain)
                {
                    if (state.compare_exchange_weak (s, changing))
                        break;  // a block wrote values meanwhile: apply the change again
                }
                else if (state.compare_exchange_weak (s, overtaken ? none : pack (Kind::pending, program, generation)))
                {
                    return;
                }
            }
        }
    }

    // The host sent a Program value that names the current program. A block
    // that brought it is matched now. A change still waiting for its block
    // keeps waiting: the block still holds the values set before it.
    void hostChoseCurrentProgram()
    {
        const std::scoped_lock lock (changeLock);
        clearUnless (Kind::pending);
    }

    // A restored state ends a change still waiting for its block, and what a
    // block brought before it. A change being applied meanwhile stays pending:
    // its block's older values are older than the restore too.
    void forget() noexcept
    {
        clearUnless (Kind::changing);
    }

    void markSetByProgramChange (int parameterIndex) noexcept
    {
        if (isIndex (parameterIndex))
            marks[(size_t) parameterIndex].store (changingGeneration.load());
    }

    // The host sent the edit controller a value for this parameter after a
    // program change set it. Returns whether it was marked.
    bool releaseMark (int parameterIndex) noexcept
    {
        return isIndex (parameterIndex) && marks[(size_t) parameterIndex].exchange (0) != 0;
    }

    //==========================================================================
    // Audio thread.

    // Called once for a block that brings parameter changes, with the program
    // its Program value names (or -1 if it brings none), before it writes its
    // values; endBlock once they are written. Returns the generation whose
    // marked parameters the block skips, or 0 to skip nothing.
    std::uint32_t beginBlock (int programInBlock) noexcept
    {
        blockWrites.fetch_add (1);

        for (auto s = state.load();;)
        {
            std::uint64_t next = s;
            std::uint32_t skip = 0;

            if (kindOf (s) == Kind::changing)
            {
                next = s | interfered | (programInBlock == programOf (s) ? carriedDuring : 0);
            }
            else if (programInBlock >= 0)
            {
                if (kindOf (s) == Kind::pending && programOf (s) == programInBlock)
                {
                    next = none;
                    skip = generationOf (s);
                }
                else
                {
                    next = pack (Kind::carried, programInBlock, 0);
                }
            }

            if (next == s || state.compare_exchange_weak (s, next))
                return skip;
        }
    }

    void endBlock() noexcept
    {
        blockWrites.fetch_add (1);
    }

    // Whether a change is being applied on some thread now.
    bool isChanging() const noexcept { return kindOf (state.load()) == Kind::changing; }

    bool skips (std::uint32_t generation, int parameterIndex) const noexcept
    {
        return generation != 0 && isIndex (parameterIndex) && marks[(size_t) parameterIndex].load() == generation;
    }

private:
    // The state word: kind in bits 0-1, the two block flags in bits 2-3, the
    // program in bits 4-31 and the change's generation in bits 32-63.
    enum class Kind : std::uint64_t { none = 0, pending = 1, carried = 2, changing = 3 };

    static constexpr std::uint64_t none = 0;
    static constexpr std::uint64_t interfered = 4;      // a block was processed during the change
    static constexpr std::uint64_t carriedDuring = 8;   // ... and it brought the change's Program value

    static constexpr std::uint64_t pack (Kind kind, int program, std::uint32_t generation) noexcept
    {
        return (std::uint64_t) kind
             | (((std::uint64_t) program & 0x0fffffffu) << 4)
             | ((std::uint64_t) generation << 32);
    }

    static Kind kindOf (std::uint64_t s) noexcept               { return (Kind) (s & 3u); }
    static int programOf (std::uint64_t s) noexcept             { return (int) ((s >> 4) & 0x0fffffffu); }
    static std::uint32_t generationOf (std::uint64_t s) noexcept { return (std::uint32_t) (s >> 32); }

    bool isIndex (int parameterIndex) const noexcept { return parameterIndex >= 0 && parameterIndex < numMarks; }

    void clearUnless (Kind kept) noexcept
    {
        for (auto s = state.load(); s != none && kindOf (s) != kept;)
            if (state.compare_exchange_weak (s, none))
                return;
    }

    // Odd while a block is writing its values; returns the count once even.
    std::uint64_t waitForBlockWrites() const
    {
        for (;;)
        {
            const auto writes = blockWrites.load();

            if ((writes & 1) == 0)
                return writes;

            std::this_thread::yield();
        }
    }

    std::uint32_t nextGeneration() noexcept
    {
        if (++lastGeneration == 0)  // 0 marks nothing
            ++lastGeneration;

        return lastGeneration;
    }

    const int numMarks;
    std::unique_ptr<std::atomic<std::uint32_t>[]> marks;  // generation of the change that set each parameter
    std::atomic<std::uint64_t> state { none };
    std::atomic<std::uint64_t> blockWrites { 0 };  // counts each block's start and end
    std::atomic<std::uint32_t> changingGeneration { 0 };
    std::uint32_t lastGeneration = 0;  // guarded by changeLock

    // Serialises the host's program changes, so that each is published in the
    // order it was applied. Recursive: a host may answer a call made during a
    // change with one of its own.
    std::recursive_mutex changeLock;
};
