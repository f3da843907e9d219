#pragma once

// Used by the VST3 client (see cmake/PatchedVst3Client.cmake); plain C++.
//
// A host sends every value it sets on two paths: to the edit controller, and in
// its next processed block to the processor, the "Program" value after the
// others. The two paths do not keep the host's order against each other, and a
// host puts each block together before it processes it, so a block can run
// after the host has set newer values, saved, restored or changed the
// program. This decides what the processor takes from each path, by the same
// rules in every order, so that what plays and what a save writes end where
// the edit controller ends, which is what the host reads back.
//
// A host flags every value it sets for its next block and puts a block
// together before processing it, so the blocks up to the second that starts
// after the edit controller took something (one still running included) may
// hold older values; no later block does. Those blocks set what the edit
// controller took at their start. Then:
//
// 1. A value the host gives the edit controller: their own values stand, so
//    automation stays as the host sends it (a host may update the edit
//    controller with automation values later than it sends them in blocks).
//    A save, a deactivation and stopping the processing set it again without
//    ending the wait, which only blocks end; while a save runs, those blocks
//    skip their own values for it, so a save writes what the host shows
//    whatever block runs during it.
// 2. A program change the host makes through the edit controller, and a
//    restore: those blocks skip their values for what the change set, since
//    the host meant the change to replace them; blocks processed during a
//    restore skip every value.
// 3. A block that brings a Program value the edit controller has not taken yet
//    marks the host's moment of that program: an edit the edit controller takes
//    after that block, whose value no block up to it brought since the edit
//    controller last took one for that parameter, was set after the program,
//    and is set again after it when the program arrives, as part of the
//    change. Otherwise the edit controller's order holds, and the program wins.
// 4. The plug-in's own edit is set in the processor already and is newer than
//    what waits; the host sending it straight back is recognised by the value
//    the plug-in sent for that parameter, and changes nothing.
//
// Nothing here waits or takes a lock, on any thread: a host may call the edit
// controller while JUCE holds a lock that the audio thread takes. Per block the
// audio thread does one atomic increment, one atomic load per parameter, and two
// atomic stores per value it brings; one that brings a Program value a store per
// parameter more.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

class HostValueHandoff
{
public:
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the audio thread must not take a lock");

    explicit HostValueHandoff (int numParameters)
        : numParameters (numParameters > 0 ? numParameters : 0),
          waiting (makeArray<std::uint64_t>()),
          brought (makeArray<std::uint64_t>()),
          carried (makeArray<std::uint64_t>()),
          echoes (makeArray<std::uint64_t>()),
          kept (makeArray<std::uint32_t>())
    {
    }

    //==========================================================================
    // Edit controller side: any thread but the audio thread's block.

    // Whether the host sent back the value the plug-in last sent for this
    // parameter; if so it is the plug-in's own, and the processor holds it.
    bool isPluginEcho (int index, float value) noexcept
    {
        auto expected = packValue (value);
        return isIndex (index) && echoes[(size_t) index].compare_exchange_strong (expected, 0);
    }

    // The edit controller took a value the host gave (not the Program).
    void hostSetValue (int index, float value) noexcept
    {
        if (! isIndex (index))
            return;

        echoes[(size_t) index].store (0);
        controllerTook (index, value);
        waiting[(size_t) index].store (packWaiting (value, blocks.load(), false));
    }

    // The plug-in changed a value itself; the host hears of it as an edit.
    void pluginChangedValue (int index, float value) noexcept
    {
        if (! isIndex (index))
            return;

        controllerTook (index, value);
        waiting[(size_t) index].store (0);
        echoes[(size_t) index].store (packValue (value));
    }

    // The host chose `program`, which is not the current one. `apply` makes the
    // change with a predicate that names the edits to set again after the
    // program; it calls setByChange for every value it sets.
    template <typename Apply>
    void hostChangedProgram (int program, Apply&& apply)
    {
        auto c = carry.load();
        const auto keep = c != 0 && carriedProgram (c) == program ? carrySequence (c) : 0u;

        apply ([this, keep] (int index) { return keep != 0 && isIndex (index) && kept[(size_t) index].load() == keep; });

        carry.compare_exchange_strong (c, 0);  // taken; a newer one that came meanwhile stays
    }

    // The plug-in chose a program itself: newer than one a block brought.
    void pluginChangedProgram() noexcept
    {
        carry.store (0);
    }

    // The host sent the Program value of the current program: a block that
    // brought it has been matched.
    void hostChoseCurrentProgram (int program) noexcept
    {
        if (auto c = carry.load(); c != 0 && carriedProgram (c) == program)
            carry.compare_exchange_strong (c, 0);
    }

    // A program change the host made set this value in the edit controller and
    // the processor.
    void setByChange (int index, float value) noexcept
    {
        if (! isIndex (index))
            return;

        echoes[(size_t) index].store (0);
        brought[(size_t) index].store (0);
        waiting[(size_t) index].store (packWaiting (value, blocks.load(), true));
    }

    // A deactivation or the end of processing: sets every value that waits
    // for blocks, which go on waiting.
    template <typename SetInProcessor>
    void applyWaitingValues (SetInProcessor&& setInProcessor) const
    {
        for (int i = 0; i < numParameters; ++i)
            if (const auto w = waiting[(size_t) i].load(); w != 0)
                setInProcessor (i, valueOf (w));
    }

    // While it exists, the host saves: the values that wait for blocks are set,
    // and blocks that may be older skip their own values for them.
    class ScopedSave
    {
    public:
        template <typename SetInProcessor>
        ScopedSave (HostValueHandoff& h, SetInProcessor&& setInProcessor) : handoff (h)
        {
            handoff.saving.fetch_add (1);
            handoff.applyWaitingValues (setInProcessor);
        }

        ~ScopedSave() { handoff.saving.fetch_sub (1); }

        ScopedSave (const ScopedSave&) = delete;
        ScopedSave& operator= (const ScopedSave&) = delete;

    private:
        HostValueHandoff& handoff;
    };

    // While it exists, the host restores a state. `valueAt` gives, at its end,
    // the value the processor holds for each index, or nothing for one that is
    // not a value (the Program).
    template <typename ValueAt>
    class ScopedRestore
    {
    public:
        ScopedRestore (HostValueHandoff& h, ValueAt v) : handoff (h), valueAt (std::move (v)) { handoff.beginRestore(); }
        ~ScopedRestore() { handoff.endRestore (valueAt); }

        ScopedRestore (const ScopedRestore&) = delete;
        ScopedRestore& operator= (const ScopedRestore&) = delete;

    private:
        HostValueHandoff& handoff;
        ValueAt valueAt;
    };

    //==========================================================================
    // Audio thread.

    struct Block
    {
        std::uint32_t number = 0;
        bool duringRestore = false;
    };

    // Called at the start of every process call, before it applies anything,
    // with the program its Program value names (or -1). Sets the values that
    // wait for blocks; `forEachValue` calls its argument with the index and
    // last value of each parameter the block brings.
    template <typename SetInProcessor, typename ForEachValue>
    Block beginBlock (int programInBlock, SetInProcessor&& setInProcessor, ForEachValue&& forEachValue) noexcept
    {
        const Block block { blocks.fetch_add (1) + 1, restoring.load() > 0 };

        for (int i = 0; i < numParameters; ++i)
        {
            auto w = waiting[(size_t) i].load();

            if (w == 0)
                continue;

            setInProcessor (i, valueOf (w));

            if (blocksSince (block.number, w) >= (setByAChange (w) ? 3u : 2u))
                waiting[(size_t) i].compare_exchange_strong (w, 0);  // this block's own values are newer
        }

        forEachValue ([this] (int index, float value)
        {
            if (isIndex (index))
            {
                brought[(size_t) index].store (packValue (value));
                echoes[(size_t) index].store (0);  // the processor moved on
            }
        });

        if (programInBlock >= 0)
        {
            if (++lastCarry > sequenceMask)
                lastCarry = 1;

            for (int i = 0; i < numParameters; ++i)
                carried[(size_t) i].store (((std::uint64_t) lastCarry << 33) | brought[(size_t) i].load());

            carry.store (((std::uint64_t) lastCarry << 32) | (std::uint32_t) (programInBlock + 1));
        }

        return block;
    }

    // Whether the block skips its own values for this parameter.
    bool skips (const Block& block, int index) const noexcept
    {
        if (! isIndex (index))
            return false;

        if (block.duringRestore || restoring.load() > 0)
            return true;

        const auto w = waiting[(size_t) index].load();
        return w != 0 && blocksSince (block.number, w) <= 2 && (setByAChange (w) || saving.load() > 0);
    }

private:
    // A value: its bits, and bit 32 so that 0 means none.
    static constexpr std::uint64_t present = std::uint64_t { 1 } << 32;
    static constexpr std::uint64_t valueMask = present | 0xffffffffu;

    // A waiting value: a value, in bit 33 whether a change set it, and in bits
    // 34-63 the count of blocks begun when the edit controller took it.
    static constexpr std::uint64_t changeBit = std::uint64_t { 1 } << 33;
    static constexpr std::uint32_t countMask = 0x3fffffffu;

    // Carry sequences.
    static constexpr std::uint32_t sequenceMask = 0x7fffffffu;

    static std::uint64_t packValue (float value) noexcept
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof bits);
        return present | bits;
    }

    static float valueOf (std::uint64_t w) noexcept
    {
        const auto bits = (std::uint32_t) w;
        float value = 0.0f;
        std::memcpy (&value, &bits, sizeof value);
        return value;
    }

    static std::uint64_t packWaiting (float value, std::uint32_t blocksBegun, bool byAChange) noexcept
    {
        return packValue (value) | (byAChange ? changeBit : 0) | ((std::uint64_t) (blocksBegun & countMask) << 34);
    }

    static bool setByAChange (std::uint64_t w) noexcept { return (w & changeBit) != 0; }

    // How many blocks began from the one after the value was taken up to this
    // one: 1 and 2 may have been put together before it, 0 is one still
    // running. The counts wrap; a count ahead of the block's reads as 0.
    static std::uint32_t blocksSince (std::uint32_t blockNumber, std::uint64_t w) noexcept
    {
        const auto after = (blockNumber - (std::uint32_t) (w >> 34)) & countMask;
        return after > countMask / 2 ? 0 : after;
    }

    // The carry: the sequence of the block that brought a Program value in bits
    // 32-62, the program + 1 in bits 0-31; 0 while none waits for the edit
    // controller. A carried value: the same sequence in bits 33-63 with what
    // that block and those before it brought, as `brought` holds it.
    static int carriedProgram (std::uint64_t c) noexcept       { return (int) (std::uint32_t) c - 1; }
    static std::uint32_t carrySequence (std::uint64_t c) noexcept { return (std::uint32_t) (c >> 32) & sequenceMask; }

    bool isIndex (int index) const noexcept { return index >= 0 && index < numParameters; }

    template <typename T>
    std::unique_ptr<std::atomic<T>[]> makeArray() const
    {
        auto array = std::make_unique<std::atomic<T>[]> ((size_t) numParameters);

        for (int i = 0; i < numParameters; ++i)
            array[(size_t) i].store (0);

        return array;
    }

    void controllerTook (int index, float value) noexcept
    {
        const auto packed = packValue (value);

        if (const auto c = carry.load(); c != 0)
        {
            const auto x = carried[(size_t) index].load();
            const bool broughtUpToTheProgram = (x >> 33) == carrySequence (c) && (x & valueMask) == packed;
            kept[(size_t) index].store (broughtUpToTheProgram ? 0 : carrySequence (c));
        }

        brought[(size_t) index].store (0);
    }

    void beginRestore() noexcept
    {
        restoring.fetch_add (1);
        carry.store (0);

        for (int i = 0; i < numParameters; ++i)
        {
            waiting[(size_t) i].store (0);  // older than the restore
            brought[(size_t) i].store (0);
            echoes[(size_t) i].store (0);
        }
    }

    template <typename ValueAt>
    void endRestore (ValueAt& valueAt) noexcept
    {
        for (int i = 0; i < numParameters; ++i)
            if (const std::optional<float> value = valueAt (i))
                waiting[(size_t) i].store (packWaiting (*value, blocks.load(), true));

        restoring.fetch_sub (1);
    }

    const int numParameters;
    std::unique_ptr<std::atomic<std::uint64_t>[]> waiting;  // what the edit controller took last, until blocks end its wait
    std::unique_ptr<std::atomic<std::uint64_t>[]> brought;  // the last value blocks brought since the edit controller took one
    std::unique_ptr<std::atomic<std::uint64_t>[]> carried;  // `brought` as it stood at the block that brought the carry
    std::unique_ptr<std::atomic<std::uint64_t>[]> echoes;   // the value the plug-in last sent the host, until something else moves it
    std::unique_ptr<std::atomic<std::uint32_t>[]> kept;     // the carry an edit came after, or 0
    std::atomic<std::uint64_t> carry { 0 };
    std::atomic<std::uint32_t> blocks { 0 };  // process calls begun
    std::atomic<int> restoring { 0 }, saving { 0 };
    std::uint32_t lastCarry = 0;  // audio thread
};
