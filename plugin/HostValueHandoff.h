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
//    it differs from the processor's own, not only from the edit controller's:
//    at once while the transport is stopped or processing is off. While it
//    plays, blocks bring the host's values sample by sample, so the value is
//    set at the start of the next block, whose own values then stand. Either
//    way the first two blocks from then set it again before their own values
//    (a host puts a block together before processing it, so the first may
//    hold an older value), and a save or a deactivation before the second
//    sets it again too.
// 2. A program change the host makes through the edit controller sets the
//    program's values in the edit controller and the processor at once. The
//    first two blocks that start after it skip their values for what the
//    program set: a host flags every value it sets for its next block, and
//    puts a block together before processing it, so these two blocks hold
//    every value set before the edit controller took the program (older than
//    the program in the edit controller's order), and no later block does.
//    A value set after the change reaches the edit controller after the
//    program, and from there the processor (rule 1), so nothing newer is
//    lost; a block that sets values while the change is being applied has
//    the program's values set again at the start of the next block.
// 3. A block that brings a Program value the edit controller has not taken
//    yet came before the change. A value the edit controller takes between
//    that block and the change, and that the block did not bring, was set
//    after the program: it is set again after the program, in both. One the
//    block brought too may have been set before the program; there the edit
//    controller's order holds, and the program wins.
// 4. A restore is a change that sets every parameter: nothing that waited is
//    applied, and the blocks processed during it and the first two after it
//    skip every value they bring.
//
// The audio thread never waits and takes no lock of its own: per block it
// does one atomic load per parameter and at most a compare-and-swap, a block
// that sets values two atomic increments more, and one that brings a Program
// value one atomic store per parameter. The edit controller's side is
// serialised by one lock and waits, briefly, for a block that is writing its
// values; it must not be called while the caller holds a lock that the audio
// thread takes (a parameter's listener lock, while the plug-in's own change
// is being sent to the host).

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
          setByProgram (std::make_unique<std::atomic<std::uint64_t>[]> ((size_t) this->numParameters)),
          kept (std::make_unique<bool[]> ((size_t) this->numParameters))
    {
        for (int i = 0; i < this->numParameters; ++i)
        {
            marks[(size_t) i].store (0);
            waiting[(size_t) i].store (0);
            carried[(size_t) i].store (0);
            setByProgram[(size_t) i].store (0);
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

        // The first two blocks from now set it before their own values: the
        // first may have been put together before the host set it.
        waiting[(size_t) index].store (packWaiting (value));

        if (! blocksBringValues)
        {
            waitForBlockWrites();  // a block that set an older one has done so
            setInProcessor (index, value);
        }
    }

    // The host chose `program`, which is not the current one. `apply` makes the
    // change, calling markSetByProgramChange for every parameter it sets, then
    // sets again, in both, the values keepsEdit names, and marks them too.
    template <typename Apply>
    void hostChangedProgram (int program, Apply&& apply)
    {
        const std::scoped_lock lock (changeLock);

        const auto generation = nextGeneration();
        changingGeneration.store (generation);
        const auto before = state.exchange (pack (Kind::changing, 0, generation));

        // The blocks after this change skip what an earlier change or a restore still
        // waiting for its blocks set, too.
        if (kindOf (before) == Kind::pending)
            for (int i = 0; i < numParameters; ++i)
                if (marks[(size_t) i].load() == generationOf (before))
                    marks[(size_t) i].store (generation);

        if (kindOf (before) != Kind::carried || programOf (before) != program || before != keptFor)
            forgetKeptEdits (0);

        // A block that began before the change must have written its values first.
        const auto writesBefore = waitForBlockWrites();
        apply();
        const auto marked = changingGeneration.load();  // a restore's, if one came inside the change

        for (auto s = state.load();;)
        {
            // A block that set values meanwhile may have set older ones after the
            // program's: the next block sets the program's again before its own.
            if ((s & interfered) != 0 || blockWrites.load() != writesBefore)
                for (int i = 0; i < numParameters; ++i)
                    if (const auto v = setByProgram[(size_t) i].load(); v != 0 && marks[(size_t) i].load() == marked)
                        waiting[(size_t) i].store (v);

            if (state.compare_exchange_weak (s, pack (Kind::pending, 0, marked)))
                break;
        }

        for (int i = 0; i < numParameters; ++i)
            if (kept[(size_t) i])
                marks[(size_t) i].store (0);  // newer than the program: its blocks need not skip it

        forgetKeptEdits (0);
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

    void markSetByProgramChange (int index, float value) noexcept
    {
        if (isIndex (index))
        {
            marks[(size_t) index].store (changingGeneration.load());
            setByProgram[(size_t) index].store (packWaiting (value));
            waiting[(size_t) index].store (0);  // older than the program
        }
    }

    // The plug-in's own change, which the host hears of as an edit: a value
    // that waited for a block is older.
    void pluginChangedValue (int index) noexcept
    {
        if (isIndex (index))
            waiting[(size_t) index].store (0);
    }

    // A save or a deactivation: no block may come to
    // apply the values that wait for one. They are set after a block that is
    // writing its values, and a block that took some of them has set them
    // when this returns.
    template <typename SetInProcessor>
    void applyWaitingValues (SetInProcessor&& setInProcessor)
    {
        const std::scoped_lock lock (changeLock);
        waitForBlockWrites();
        takeWaitingValues (setInProcessor);
        waitForBlockWrites();
    }

    // While it exists, the host restores a state: a change that sets every
    // parameter. Nothing that waited is applied, and blocks processed during
    // the restore and the first two after it skip every value they bring: a
    // host may have put them together before the restore, and one it sets
    // after the restore reaches the edit controller after it, and from there
    // the processor.
    class ScopedRestore
    {
    public:
        explicit ScopedRestore (HostValueHandoff& h) : handoff (h), lock (h.changeLock) { handoff.beginRestore(); }
        ~ScopedRestore() { handoff.endRestore(); }

        ScopedRestore (const ScopedRestore&) = delete;
        ScopedRestore& operator= (const ScopedRestore&) = delete;

    private:
        HostValueHandoff& handoff;
        std::scoped_lock<std::recursive_mutex> lock;
    };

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

        // Before the state: a change that sees this block write values sets
        // the program's again for the next block, and this one must not take them.
        for (int i = 0; i < numParameters; ++i)
        {
            auto w = waiting[(size_t) i].load();

            if (w == 0)
                continue;

            if ((w & appliedOnce) == 0)
            {
                if (waiting[(size_t) i].compare_exchange_strong (w, w | appliedOnce))
                    setInProcessor (i, unpackWaiting (w));
            }
            else
            {
                waiting[(size_t) i].compare_exchange_strong (w, 0);  // its second block: no longer needed
            }
        }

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
    // The state word: kind in bits 0-1, flags in bits 2-4, and for a carried
    // program the program in bits 5-31 and the carrying block's count in bits
    // 32-63; for a change (pending, changing) its generation in bits 32-63.
    enum class Kind : std::uint64_t { none = 0, pending = 1, carried = 2, changing = 3 };

    static constexpr std::uint64_t none = 0;
    static constexpr std::uint64_t interfered = 4;      // changing: a block set values during the change
    static constexpr std::uint64_t restoring = 8;       // changing: the change is a restore
    static constexpr std::uint64_t aBlockPassed = 16;   // pending: the first block after the change came

    static constexpr std::uint64_t pack (Kind kind, int program, std::uint32_t generation) noexcept
    {
        return (std::uint64_t) kind
             | (((std::uint64_t) program & 0x07ffffffu) << 5)
             | ((std::uint64_t) generation << 32);
    }

    static Kind kindOf (std::uint64_t s) noexcept               { return (Kind) (s & 3u); }
    static int programOf (std::uint64_t s) noexcept             { return (int) ((s >> 5) & 0x07ffffffu); }
    static std::uint32_t generationOf (std::uint64_t s) noexcept { return (std::uint32_t) (s >> 32); }

    // A waiting value: its bits, bit 32 so that 0 means none, and bit 33 once a
    // block has applied it.
    static constexpr std::uint64_t appliedOnce = std::uint64_t { 1 } << 33;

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
                    next = s | interfered;

                if ((s & restoring) != 0)
                    skip = generationOf (s);
            }
            else if (kindOf (s) == Kind::pending)
            {
                skip = generationOf (s);

                if ((s & aBlockPassed) == 0)
                    next = s | aBlockPassed;
                else
                    next = programInBlock >= 0 ? pack (Kind::carried, programInBlock, (std::uint32_t) writes) : none;
            }
            else if (programInBlock >= 0)
            {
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

    // Guarded by changeLock, as the two below.
    void beginRestore()
    {
        const auto generation = nextGeneration();
        changingGeneration.store (generation);

        for (int i = 0; i < numParameters; ++i)
        {
            marks[(size_t) i].store (generation);
            setByProgram[(size_t) i].store (0);
            waiting[(size_t) i].store (0);
        }

        state.store (pack (Kind::changing, 0, generation) | restoring);
        forgetKeptEdits (0);
        waitForBlockWrites();  // a block that took a waiting value has set it before the restore does
    }

    void endRestore()
    {
        state.store (pack (Kind::pending, 0, changingGeneration.load()));  // the first two blocks from now
    }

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
    std::unique_ptr<std::atomic<std::uint64_t>[]> setByProgram;  // the value the last change set, for the marked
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
