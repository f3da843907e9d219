#pragma once

// Used by the VST3 client (see cmake/PatchedVst3Client.cmake); plain C++.
//
// A host sends every value it sets on two paths: to the edit controller, and in
// its next processed block to the processor, the "Program" value after the
// others. The two paths do not keep the host's order against each other. This
// decides what the processor takes from each, by the same rules in every
// order, so that what plays and what a save writes end where the edit
// controller ends, which is what the host reads back:
//
// 1. A value the host gives the edit controller reaches the processor whenever
//    it differs from the processor's own, not only from the edit controller's.
//    While the transport plays, blocks bring the host's values sample by
//    sample, so the value waits for the start of the next block, whose own
//    values then stand (they are at least as new). If no block comes first, a
//    save, a stop of processing or a deactivation applies it.
// 2. A program change the host makes through the edit controller sets the
//    program's values in the edit controller and the processor at once. A
//    host flags every value it sets for its next block, so unless a block
//    brought the Program value before the change, one of the first two blocks
//    that start after it brings it (the first may have been put together
//    before the change). That block's values for what the program set are
//    older than the program and are skipped. Two blocks without it end the
//    change's wait, so a host that never sends the Program value in a block
//    loses no more than that.
// 3. A block that brings a Program value the edit controller has not taken
//    yet came before the change: the change follows it. A value the edit
//    controller takes between that block and the change, and that the block
//    did not bring, was set after the program: it is set again after the
//    program, in both. One the block brought too may have been set before
//    the program; there the edit controller's order holds and the program
//    wins, so the first two blocks after the change skip their values for
//    what the program set (the host may have set the same value again after
//    the program, and a later block brings it; the edit controller hears of
//    any newer value, and passes it on).
// 4. A restored state ends all of it: nothing waits and nothing is skipped.
//
// The audio thread never waits and takes no lock of its own: per block it
// does one atomic load per parameter and at most a compare-and-swap, one
// that sets values two atomic increments more, and one that brings a Program
// value one atomic store per parameter. The edit controller's side is serialised by one lock and waits,
// briefly, for a block that is writing its values; it must not be called
// while the caller holds a lock that the audio thread takes (a parameter's
// listener lock, while the plug-in's own change is being sent to the host).

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

class HostValueHandoff
{
public:
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the audio thread must not take a lock");

    explicit HostValueHandoff (int numParameters)
        : numParameters (numParameters > 0 ? numParameters : 0),
          marks (std::make_unique<std::atomic<std::uint32_t>[]> ((size_t) this->numParameters)),
          waiting (std::make_unique<std::atomic<std::uint64_t>[]> ((size_t) this->numParameters)),
          carried (std::make_unique<std::atomic<std::uint64_t>[]> ((size_t) this->numParameters)),
          kept (std::make_unique<bool[]> ((size_t) this->numParameters))
    {
        for (int i = 0; i < this->numParameters; ++i)
        {
            marks[(size_t) i].store (0);
            waiting[(size_t) i].store (0);
            carried[(size_t) i].store (0);
            kept[(size_t) i] = false;
        }
    }

    //==========================================================================
    // Edit controller side: host threads, never the audio thread.

    // The host gave the edit controller a value for a parameter (not the
    // Program). `setInController` sets it there and returns the value it
    // holds then; `setInProcessor` sets a value in the processor.
    template <typename SetInController, typename SetInProcessor>
    void hostSetValue (int index, bool blocksBringValues, SetInController&& setInController, SetInProcessor&& setInProcessor)
    {
        const std::scoped_lock lock (changeLock);
        const float value = setInController();

        if (! isIndex (index))
            return;

        // The state and what its carrying block brought, read while no block writes.
        std::uint64_t s = none, broughtByBlock = 0;

        for (auto writes = waitForBlockWrites();; writes = waitForBlockWrites())
        {
            s = state.load();
            broughtByBlock = carried[(size_t) index].load();

            if (blockWrites.load() == writes)
                break;
        }

        if (kindOf (s) == Kind::carried)
        {
            if (s != keptFor)
                forgetKeptEdits (s);

            if (broughtByBlock != packWaiting (value))
                kept[(size_t) index] = true;
        }

        if (blocksBringValues)
        {
            waiting[(size_t) index].store (packWaiting (value));
        }
        else
        {
            waiting[(size_t) index].store (0);
            setInProcessor (index, value);
        }
    }

    // The host chose `program`, which is not the current one. `apply` makes the
    // change, calling markSetByProgramChange for every parameter it sets, and
    // then sets again the values keepsEdit names, in both.
    template <typename Apply>
    void hostChangedProgram (int program, Apply&& apply)
    {
        const std::scoped_lock lock (changeLock);

        const auto generation = nextGeneration();
        changingGeneration.store (generation);
        const auto changing = pack (Kind::changing, program, generation);
        const auto before = state.exchange (changing);
        bool followsItsBlock = kindOf (before) == Kind::carried && programOf (before) == program;

        if (! followsItsBlock || before != keptFor)
            forgetKeptEdits (0);

        for (;;)
        {
            // A block that began before the change (one that brought the
            // Program value included) must have written its values first.
            const auto writesBefore = waitForBlockWrites();
            apply();
            bool applyAgain = blockWrites.load() != writesBefore;

            for (auto s = state.load();;)
            {
                followsItsBlock = followsItsBlock || (s & carriedDuring) != 0;
                applyAgain = applyAgain || (s & interfered) != 0;

                if (applyAgain)
                {
                    if (state.compare_exchange_weak (s, changing))
                        break;  // a block wrote values meanwhile: apply the change again
                }
                else if (state.compare_exchange_weak (s, pack (Kind::pending, followsItsBlock ? anyProgram : program, generation)))
                {
                    for (int i = 0; i < numParameters; ++i)
                        if (kept[(size_t) i])
                            marks[(size_t) i].store (0);  // set again after the program

                    forgetKeptEdits (0);
                    return;
                }
            }
        }
    }

    // The host sent a Program value that names the current program: it
    // matches a block that brought it. A change still waiting for its block
    // keeps waiting.
    void hostChoseCurrentProgram()
    {
        const std::scoped_lock lock (changeLock);
        clearUnless (Kind::pending);
        forgetKeptEdits (0);
    }

    // Called while `apply` runs: the parameter's value is to be set again
    // after the program.
    bool keepsEdit (int index) const noexcept
    {
        return isIndex (index) && kept[(size_t) index];
    }

    void markSetByProgramChange (int index) noexcept
    {
        if (isIndex (index))
        {
            marks[(size_t) index].store (changingGeneration.load());
            waiting[(size_t) index].store (0);  // older than the program
        }
    }

    // A save, a stop of processing or a deactivation: no block may come to
    // apply the values that wait for one. A block that took some of them has
    // set them when this returns.
    template <typename SetInProcessor>
    void applyWaitingValues (SetInProcessor&& setInProcessor)
    {
        const std::scoped_lock lock (changeLock);
        takeWaitingValues (setInProcessor);
        waitForBlockWrites();
    }

    // A restored state ends every change and every wait. A change being
    // applied meanwhile stays pending: its block's older values are older
    // than the restore too.
    void forget()
    {
        const std::scoped_lock lock (changeLock);
        clearUnless (Kind::changing);
        forgetKeptEdits (0);

        for (int i = 0; i < numParameters; ++i)
            waiting[(size_t) i].store (0);

        waitForBlockWrites();  // a block that took a waiting value has set it before the restore does
    }

    //==========================================================================
    // Audio thread.

    struct Block
    {
        std::uint32_t skip = 0;  // the generation whose marked parameters the block skips, or 0
        bool writes = false;     // whether it sets values in the processor
    };

    // Called at the start of every block with the program its Program value
    // names (or -1) and whether it brings any value, before it applies
    // anything; endBlock once its values are written. `forEachValue` calls its
    // argument with the index and last value of each parameter the block
    // brings. Applies the values that wait for a block. A block that sets no
    // value cannot undo a change being applied, so it leaves the change alone.
    template <typename SetInProcessor, typename ForEachValue>
    Block beginBlock (int programInBlock, bool bringsValues, SetInProcessor&& setInProcessor, ForEachValue&& forEachValue) noexcept
    {
        Block block;
        block.writes = bringsValues || anyWaitingValue();

        if (! block.writes)
        {
            advance (-1, 0, false);
            return block;
        }

        const auto writes = blockWrites.fetch_add (1) + 1;

        if (programInBlock >= 0)
        {
            for (int i = 0; i < numParameters; ++i)
                carried[(size_t) i].store (0);

            forEachValue ([this] (int index, float value)
            {
                if (isIndex (index))
                    carried[(size_t) index].store (packWaiting (value));
            });
        }

        block.skip = advance (programInBlock, writes, true);
        takeWaitingValues (setInProcessor);
        return block;
    }

    void endBlock (const Block& block) noexcept
    {
        if (block.writes)
            blockWrites.fetch_add (1);
    }

    bool skips (std::uint32_t generation, int index) const noexcept
    {
        return generation != 0 && isIndex (index) && marks[(size_t) index].load() == generation;
    }

    // Whether a change is being applied on some thread now.
    bool isChanging() const noexcept { return kindOf (state.load()) == Kind::changing; }

private:
    // The state word: kind in bits 0-1, the two block flags in bits 2-3, the
    // program in bits 4-31, and in bits 32-63 the change's generation
    // (pending, changing) or the carrying block's count (carried).
    enum class Kind : std::uint64_t { none = 0, pending = 1, carried = 2, changing = 3 };

    static constexpr std::uint64_t none = 0;
    static constexpr std::uint64_t interfered = 4;      // changing: a block was processed during the change
    static constexpr std::uint64_t carriedDuring = 8;   // ... and it brought the change's Program value
    static constexpr std::uint64_t aBlockPassed = 4;    // pending: one block without the Program value came
    static constexpr int anyProgram = 0x0fffffff;        // pending after the block that brought the program

    static constexpr std::uint64_t pack (Kind kind, int program, std::uint32_t generation) noexcept
    {
        return (std::uint64_t) kind
             | (((std::uint64_t) program & 0x0fffffffu) << 4)
             | ((std::uint64_t) generation << 32);
    }

    static Kind kindOf (std::uint64_t s) noexcept               { return (Kind) (s & 3u); }
    static int programOf (std::uint64_t s) noexcept             { return (int) ((s >> 4) & 0x0fffffffu); }
    static std::uint32_t generationOf (std::uint64_t s) noexcept { return (std::uint32_t) (s >> 32); }

    // A waiting value: its bits, and bit 32 so that 0 means none.
    static std::uint64_t packWaiting (float value) noexcept
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof bits);
        return (std::uint64_t { 1 } << 32) | bits;
    }

    static float unpackWaiting (std::uint64_t w) noexcept
    {
        const auto bits = (std::uint32_t) w;
        float value = 0.0f;
        std::memcpy (&value, &bits, sizeof value);
        return value;
    }

    bool isIndex (int index) const noexcept { return index >= 0 && index < numParameters; }

    std::uint32_t advance (int programInBlock, std::uint64_t writes, bool setsValues) noexcept
    {
        for (auto s = state.load();;)
        {
            std::uint64_t next = s;
            std::uint32_t skip = 0;

            if (kindOf (s) == Kind::changing)
            {
                if (setsValues)
                    next = s | interfered | (programInBlock == programOf (s) ? carriedDuring : 0);
            }
            else if (kindOf (s) == Kind::pending && programInBlock == programOf (s))
            {
                next = none;
                skip = generationOf (s);
            }
            else
            {
                if (kindOf (s) == Kind::pending)
                {
                    next = (s & aBlockPassed) != 0 ? none : (s | aBlockPassed);
                    skip = programOf (s) == anyProgram ? generationOf (s) : 0;
                }

                if (programInBlock >= 0)
                    next = pack (Kind::carried, programInBlock, (std::uint32_t) writes);
            }

            if (next == s || state.compare_exchange_weak (s, next))
                return skip;
        }
    }

    bool anyWaitingValue() const noexcept
    {
        for (int i = 0; i < numParameters; ++i)
            if (waiting[(size_t) i].load() != 0)
                return true;

        return false;
    }

    template <typename SetInProcessor>
    void takeWaitingValues (SetInProcessor& setInProcessor)
    {
        for (int i = 0; i < numParameters; ++i)
            if (waiting[(size_t) i].load() != 0)
                if (const auto w = waiting[(size_t) i].exchange (0); w != 0)
                    setInProcessor (i, unpackWaiting (w));
    }

    void clearUnless (Kind keptKind) noexcept
    {
        for (auto s = state.load(); s != none && kindOf (s) != keptKind;)
            if (state.compare_exchange_weak (s, none))
                return;
    }

    // Guarded by changeLock.
    void forgetKeptEdits (std::uint64_t newCarry) noexcept
    {
        for (int i = 0; i < numParameters; ++i)
            kept[(size_t) i] = false;

        keptFor = newCarry;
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

    const int numParameters;
    std::unique_ptr<std::atomic<std::uint32_t>[]> marks;    // generation of the change that set each parameter
    std::unique_ptr<std::atomic<std::uint64_t>[]> waiting;  // a host's value waiting for the next block, or 0
    std::unique_ptr<std::atomic<std::uint64_t>[]> carried;  // the values the last block with a Program value brought, or 0
    std::unique_ptr<bool[]> kept;                           // set after the carried program; guarded by changeLock
    std::uint64_t keptFor = 0;                              // the carried state `kept` belongs to; guarded by changeLock
    std::atomic<std::uint64_t> state { none };
    std::atomic<std::uint64_t> blockWrites { 0 };  // counts each block's start and end
    std::atomic<std::uint32_t> changingGeneration { 0 };
    std::uint32_t lastGeneration = 0;  // guarded by changeLock

    // Serialises the edit controller's side, so that its values and program
    // changes reach the processor in the order the edit controller took them.
    // Recursive: a host may answer a call made during a change with one of
    // its own.
    std::recursive_mutex changeLock;
};
