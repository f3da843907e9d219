// A host sends every value it sets twice: to the edit controller, and in its
// next processed block to the processor, the "Program" value after the
// others. When the edit controller takes that Program value as a program
// change before the block arrives, the block still brings the values set
// before it; when the block comes first, an edit can reach the edit
// controller between the two. Replayed here call by call through the VST3
// interfaces, in each order the two paths and the host's re-read can take,
// with the transport stopped and playing (when the edit controller leaves the
// processor's values to the blocks): what the edit controller holds, what the
// host reads back, what a save writes and what plays must all be what the
// host's order of calls makes them. And a value the host gives when no block
// follows, or one equal to the edit controller's own after blocks moved the
// processor, must still reach what a save writes.

#include "Vst3TestHost.h"

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace dravlin::host
{
namespace
{
constexpr int numPrograms = 40;
constexpr int startProgram = 36;
constexpr int blockSize = 512;

double programValue (int program)
{
    return (double) program / (double) (numPrograms - 1);
}

// A component and edit controller set up and processing as a host has them.
class RawInstance
{
public:
    explicit RawInstance (const OpenedModule& module) : pair (module)
    {
        if (! pair.connected)
            return;

        pair.controller->setComponentHandler (&handler);
        processor = queryOwned<Steinberg::Vst::IAudioProcessor> (pair.component.get(), Steinberg::Vst::IAudioProcessor_iid);

        const auto found = findParameterIds (*pair.controller);
        ids = found.ids;
        programId = found.program;

        ready = processor != nullptr
             && setUpStereoProcessing (pair, *processor, blockSize)
             && start();
    }

    ~RawInstance()
    {
        if (ready)
            stop();

        if (pair.controller != nullptr)
            pair.controller->setComponentHandler (nullptr);
    }

    bool start()
    {
        return pair.component->setActive (true) == Steinberg::kResultOk
            && processor->setProcessing (true) == Steinberg::kResultOk;
    }

    void stop()
    {
        processor->setProcessing (false);
        pair.component->setActive (false);
    }

    // One block of the given input (or silence) carrying the given changes,
    // while the transport plays or not.
    juce::AudioBuffer<float> process (BlockParameterChanges& changes, bool playing = false,
                                      const juce::AudioBuffer<float>* input = nullptr, int startSample = 0)
    {
        juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
        in.clear();
        out.clear();

        if (input != nullptr)
            for (int ch = 0; ch < 2; ++ch)
                in.copyFrom (ch, 0, *input, ch, startSample, blockSize);

        float* inChannels[] { in.getWritePointer (0), in.getWritePointer (1) };
        float* outChannels[] { out.getWritePointer (0), out.getWritePointer (1) };
        BlockParameterChanges outputChanges;

        Steinberg::Vst::ProcessContext context {};
        context.sampleRate = 48000.0;
        context.state = Steinberg::Vst::ProcessContext::kPlaying;

        processStereoBlock (*processor, inChannels, outChannels, blockSize, changes, outputChanges, playing ? &context : nullptr);
        return out;
    }

    // What the plug-in plays for `input`, from a fresh start with its current values.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input)
    {
        stop();
        start();
        juce::AudioBuffer<float> output (2, input.getNumSamples());

        for (int i = 0; i + blockSize <= input.getNumSamples(); i += blockSize)
        {
            BlockParameterChanges none;
            const auto block = process (none, false, &input, i);

            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, i, block, ch, 0, blockSize);
        }

        return output;
    }

    std::array<double, 11> controllerValues() const
    {
        std::array<double, 11> values {};

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = pair.controller->getParamNormalized (ids[i]);

        return values;
    }

    juce::MemoryBlock save()
    {
        return saveComponentState (*pair.component);
    }

    ConnectedPair pair;
    CountingComponentHandler handler;
    Owned<Steinberg::Vst::IAudioProcessor> processor;
    std::array<Steinberg::Vst::ParamID, 11> ids {};
    Steinberg::Vst::ParamID programId = 0;
    bool ready = false;
};

enum class Step
{
    controller,      // the edit controller gets the values the host set, then the Program value
    programAgain,    // ... the Program value once more
    hostEdit,        // the host sets kondens anew, off its UI thread
    secondHostEdit,  // ... and skarv
    uiEdit,          // the host sets kondens anew on its UI thread: into the edit controller at once
    controllerEdit,  // the edit controller gets kondens
    flush,           // the edit controller gets what the host holds and has not sent it, then the Program value
    block,           // a block brings what the host holds, then the Program value
    editsBlock,      // a block brings the host's edits since the last block
    reread           // the host reads every value back
};

struct Order
{
    const char* name;
    int program;  // the program the host chooses
    std::vector<Step> steps;
    bool editWins = true;  // false: the edit controller cannot tell the edit came after the program
};

constexpr size_t edited = 2;  // kondens
constexpr double editedValue = 0.123;
constexpr size_t secondEdited = 8;  // skarv
constexpr double secondEditedValue = 0.456;

// Values the host set for the eleven parameters just before it chose the program.
std::array<double, 11> olderValues()
{
    juce::Random random (2);
    std::array<double, 11> values {};

    for (auto& v : values)
        v = random.nextFloat();

    return values;
}
} // namespace

TEST (BlockAfterProgramChange, TheHostsOrderOfCallsDecidesWhatPlays)
{
    OpenedModule module;
    ASSERT_NE (module.factory, nullptr);

    using S = Step;
    const Order orders[] {
        { "another program: controller, block, re-read", 8, { S::controller, S::block, S::reread } },
        { "another program: controller, re-read, block", 8, { S::controller, S::reread, S::block } },
        { "another program: block, controller, re-read", 8, { S::block, S::controller, S::reread } },
        { "another program, chosen twice: controller, again, block, re-read", 8,
          { S::controller, S::programAgain, S::block, S::reread } },
        { "another program, then an edit: controller, edit, block, edit to the controller, re-read", 8,
          { S::controller, S::hostEdit, S::block, S::controllerEdit, S::reread } },
        { "the current program: controller, block, re-read", startProgram, { S::controller, S::block, S::reread } },
        { "the current program: controller, re-read, block", startProgram, { S::controller, S::reread, S::block } },
        { "the current program: block, controller, re-read", startProgram, { S::block, S::controller, S::reread } },
        // The block brings the program before the edit controller takes it, so
        // an edit that reaches the edit controller between the two, in the
        // same flush as the Program value, came after the program.
        { "another program, block, then an edit: edit, flush, block, re-read", 21,
          { S::block, S::hostEdit, S::flush, S::editsBlock, S::reread } },
        { "another program, block, then two edits: edits, flush, block, re-read", 7,
          { S::block, S::hostEdit, S::secondHostEdit, S::flush, S::editsBlock, S::reread } },
        { "another program, block, then an edit on the UI thread: edit, flush, block, re-read", 4,
          { S::block, S::uiEdit, S::flush, S::editsBlock, S::reread } },
        // The same value again after the program reaches the edit controller
        // just before the Program value, as the value the block brought did:
        // there the program wins, and the later block that brings the value
        // again must not undo it.
        { "another program, an edit, block, the same edit again: flush, block, re-read", 8,
          { S::uiEdit, S::block, S::hostEdit, S::flush, S::editsBlock, S::reread }, false },
    };

    const auto older = olderValues();
    const auto input = makeTestSignal (2, 24 * blockSize, 48000.0);

    for (const auto& order : orders)
    for (const bool playing : { false, true })
    {
        SCOPED_TRACE (order.name + std::string (playing ? ", playing" : ", stopped"));
        RawInstance plugin (module);
        ASSERT_TRUE (plugin.ready);

        // The host chose the start program earlier; both paths have seen it.
        plugin.pair.controller->setParamNormalized (plugin.programId, programValue (startProgram));
        BlockParameterChanges chosen;
        chosen.add (plugin.programId, programValue (startProgram));
        plugin.process (chosen, playing);

        // Then it sets every value, and chooses the program; what it holds for
        // the next block is replaced by what it reads back at a re-read.
        auto hostValues = older;
        bool hostEdited = false, secondHostEdited = false, sentAtOnce = false;

        for (const auto step : order.steps)
        {
            switch (step)
            {
                case Step::controller:
                    for (size_t i = 0; i < older.size(); ++i)
                        plugin.pair.controller->setParamNormalized (plugin.ids[i], older[i]);

                    [[fallthrough]];

                case Step::programAgain:
                    plugin.pair.controller->setParamNormalized (plugin.programId, programValue (order.program));
                    break;

                case Step::hostEdit:
                    hostValues[edited] = editedValue;
                    hostEdited = true;
                    sentAtOnce = false;
                    break;

                case Step::secondHostEdit:
                    hostValues[secondEdited] = secondEditedValue;
                    secondHostEdited = true;
                    break;

                case Step::uiEdit:
                    hostValues[edited] = editedValue;
                    hostEdited = sentAtOnce = true;
                    plugin.pair.controller->setParamNormalized (plugin.ids[edited], editedValue);
                    break;

                case Step::flush:
                    for (size_t i = 0; i < hostValues.size(); ++i)
                        if (! (sentAtOnce && i == edited))
                            plugin.pair.controller->setParamNormalized (plugin.ids[i], hostValues[i]);

                    plugin.pair.controller->setParamNormalized (plugin.programId, programValue (order.program));
                    break;

                case Step::editsBlock:
                {
                    BlockParameterChanges block;

                    if (hostEdited)
                        block.add (plugin.ids[edited], hostValues[edited]);

                    if (secondHostEdited)
                        block.add (plugin.ids[secondEdited], hostValues[secondEdited]);

                    plugin.process (block, playing);
                    break;
                }

                case Step::controllerEdit:
                    plugin.pair.controller->setParamNormalized (plugin.ids[edited], editedValue);
                    break;

                case Step::block:
                {
                    BlockParameterChanges block;

                    for (size_t i = 0; i < hostValues.size(); ++i)
                        block.add (plugin.ids[i], hostValues[i]);

                    block.add (plugin.programId, programValue (order.program));
                    plugin.process (block, playing);
                    break;
                }

                case Step::reread:
                    hostValues = plugin.controllerValues();
                    break;
            }
        }

        // The same outcome set straight: the program chosen once, then the
        // values the program leaves as the host set them (a program that was
        // already current leaves them all), then the host's edits.
        RawInstance expected (module);
        ASSERT_TRUE (expected.ready);
        expected.pair.controller->setParamNormalized (expected.programId, programValue (order.program));

        for (size_t i = 0; i < older.size(); ++i)
            if (order.program == startProgram || i == 10)  // nivå is never part of a program
                expected.pair.controller->setParamNormalized (expected.ids[i], older[i]);

        if (hostEdited && order.editWins)
            expected.pair.controller->setParamNormalized (expected.ids[edited], editedValue);

        if (secondHostEdited)
            expected.pair.controller->setParamNormalized (expected.ids[secondEdited], secondEditedValue);

        const auto expectedValues = expected.controllerValues();
        const auto controllerValues = plugin.controllerValues();

        for (size_t i = 0; i < expectedValues.size(); ++i)
        {
            EXPECT_NEAR (controllerValues[i], expectedValues[i], 1.0e-9) << "the edit controller holds " << pluginParameterIds[i];
            EXPECT_NEAR (hostValues[i], expectedValues[i], 1.0e-9) << "the host reads back " << pluginParameterIds[i];
        }

        EXPECT_EQ (plugin.save(), expected.save()) << "the saved state differs";

        const auto played = plugin.render (input);
        const auto wanted = expected.render (input);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (played.getSample (ch, i), wanted.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    }
}

// Whatever path brought it and whenever, the value the host gave last is the
// one a save writes: also when no block follows it (the host stops processing
// or saves first after a block that said "playing"), and when it equals the
// edit controller's own value while blocks have moved the processor elsewhere.
TEST (BlockAfterProgramChange, AValueTheHostGivesReachesWhatASaveWrites)
{
    OpenedModule module;
    ASSERT_NE (module.factory, nullptr);

    enum class Via { uiThread, flushFromAnotherThread };
    enum class Then { save, stopProcessing, deactivate };

    struct Case
    {
        const char* name;
        size_t parameter;
        double value;
        double movedByBlocks;  // < 0: the edit controller had not seen the value before
        Via via;
        Then then;
    };

    const Case cases[] {
        { "after a playing block, on the UI thread, then a save", 1, 0.8, -1.0, Via::uiThread, Then::save },
        { "after a playing block, flushed from another thread, then a save", 1, 0.8, -1.0, Via::flushFromAnotherThread, Then::save },
        { "after a playing block, then processing stops", 1, 0.8, -1.0, Via::uiThread, Then::stopProcessing },
        { "after a playing block, then the component is deactivated", 1, 0.8, -1.0, Via::flushFromAnotherThread, Then::deactivate },
        { "the edit controller's own value after blocks moved längd", 0, 0.115085, 0.567998, Via::flushFromAnotherThread, Then::save },
        { "the edit controller's own value after blocks moved insug synk", 5, 1.0, 0.0, Via::uiThread, Then::save },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RawInstance plugin (module);
        ASSERT_TRUE (plugin.ready);
        const auto id = plugin.ids[c.parameter];

        const auto give = [&] (Via via)
        {
            if (via == Via::uiThread)
                plugin.pair.controller->setParamNormalized (id, c.value);
            else
                std::thread ([&] { plugin.pair.controller->setParamNormalized (id, c.value); }).join();
        };

        const auto playing = c.movedByBlocks < 0.0;

        if (! playing)
        {
            // The host gave the value with the transport stopped; then its
            // automation moved the processor in blocks.
            give (Via::uiThread);

            for (const auto moved : { 0.5 * (c.value + c.movedByBlocks), c.movedByBlocks })
            {
                BlockParameterChanges block;
                block.add (id, moved);
                plugin.process (block, false);
            }
        }
        else
        {
            BlockParameterChanges none;
            plugin.process (none, true);
        }

        give (c.via);

        if (c.then == Then::stopProcessing)
            plugin.processor->setProcessing (false);
        else if (c.then == Then::deactivate)
            plugin.pair.component->setActive (false);

        RawInstance expected (module);
        ASSERT_TRUE (expected.ready);
        expected.pair.controller->setParamNormalized (expected.ids[c.parameter], c.value);

        EXPECT_NEAR (plugin.controllerValues()[c.parameter], c.value, 1.0e-9);
        EXPECT_EQ (plugin.save(), expected.save()) << "the saved state holds an older value";

        if (c.then != Then::save)
            plugin.start();
    }
}
} // namespace dravlin::host

namespace dravlin::host
{
namespace
{
// A host as JUCE's behaves, for the replays below: it shows the last value it
// set; a value set off its UI thread waits in its dispatcher until a flush
// sends the edit controller everything waiting, in parameter order, the
// Program last; and every value set since its last block is flagged for the
// next one, which it puts together before it processes it, so that a block
// can be held while the host goes on.
class BlockGatheringHost
{
public:
    explicit BlockGatheringHost (RawInstance& p) : plugin (p) {}

    void setOffUiThread (Steinberg::Vst::ParamID id, double value)
    {
        queued[slotOf (id)] = { id, value };
        flagged[slotOf (id)] = { id, value };
    }

    void flush()
    {
        for (const auto& [slot, entry] : queued)
            plugin.pair.controller->setParamNormalized (entry.first, entry.second);

        queued.clear();
    }

    void gather()
    {
        held = flagged;
        flagged.clear();
    }

    void processHeld (bool playing)
    {
        BlockParameterChanges block;

        for (const auto& [slot, entry] : held)
            block.add (entry.first, entry.second);

        held.clear();
        plugin.process (block, playing);
    }

    juce::MemoryBlock save()
    {
        flush();
        return plugin.save();
    }

private:
    // The host's order: the parameters in order, the Program last.
    size_t slotOf (Steinberg::Vst::ParamID id) const
    {
        for (size_t i = 0; i < plugin.ids.size(); ++i)
            if (plugin.ids[i] == id)
                return i;

        return plugin.ids.size();
    }

    using Entry = std::pair<Steinberg::Vst::ParamID, double>;

    RawInstance& plugin;
    std::map<size_t, Entry> queued, flagged, held;
};

enum class HostStep
{
    program21, program10,   // the host chooses a program off its UI thread
    diameter03, diameter07, diameterEdit,  // ... or sets diameter (0.3, 0.7, 0.151173)
    flush,                  // its dispatcher sends the edit controller what waits
    gather,                 // it puts a block together
    process,                // ... and processes it
    block,                  // both at once
    save,                   // it flushes and saves
    stop                    // it stops processing and deactivates the component
};

struct HostOrder
{
    const char* name;
    std::vector<HostStep> steps;
    int program;             // what the host shows at the end: this program ...
    double diameter;         // ... and this diameter (< 0: the program's)
};
} // namespace

// A host puts a block together before it processes it, so a block can run
// after the host has set newer values, flushed and saved; and a block that
// brings a Program value marks when the host chose it. Whatever the order,
// every save, the edit controller and what plays end where the host's order
// of calls puts them, with the transport stopped and playing.
TEST (BlockAfterProgramChange, BlocksPutTogetherEarlierNeverBringBackOlderValues)
{
    OpenedModule module;
    ASSERT_NE (module.factory, nullptr);

    using S = HostStep;
    const HostOrder orders[] {
        { "a block holding 0.3, then 0.7 saved, the block, saved again and stopped",
          { S::diameter03, S::gather, S::diameter07, S::flush, S::save, S::process, S::save, S::stop }, 0, 0.7 },
        { "a block with program 21, a block holding 0.3, then 0.7 with the program, the block and a stop",
          { S::program21, S::block, S::diameter03, S::gather, S::diameter07, S::flush, S::process, S::stop }, 21, 0.7 },
        { "program 21 applied, program 10 in the next block, then an edit with program 10",
          { S::program21, S::flush, S::program10, S::block, S::diameterEdit, S::flush }, 10, 0.151173 },
        { "an edit in a block, program 21 in the next, then both to the edit controller",
          { S::diameterEdit, S::block, S::program21, S::block, S::flush }, 21, -1.0 },
    };

    const auto input = makeTestSignal (2, 24 * blockSize, 48000.0);

    for (const auto& order : orders)
    for (const bool playing : { false, true })
    {
        SCOPED_TRACE (order.name + std::string (playing ? ", playing" : ", stopped"));

        RawInstance expected (module);
        ASSERT_TRUE (expected.ready);
        expected.pair.controller->setParamNormalized (expected.programId, programValue (order.program));

        if (order.diameter >= 0.0)
            expected.pair.controller->setParamNormalized (expected.ids[1], order.diameter);

        const auto expectedState = expected.save();

        RawInstance plugin (module);
        ASSERT_TRUE (plugin.ready);
        BlockGatheringHost host (plugin);
        int saves = 0;

        for (const auto step : order.steps)
        {
            switch (step)
            {
                case S::program21:    host.setOffUiThread (plugin.programId, programValue (21)); break;
                case S::program10:    host.setOffUiThread (plugin.programId, programValue (10)); break;
                case S::diameter03:   host.setOffUiThread (plugin.ids[1], 0.3); break;
                case S::diameter07:   host.setOffUiThread (plugin.ids[1], 0.7); break;
                case S::diameterEdit: host.setOffUiThread (plugin.ids[1], 0.151173); break;
                case S::flush:        host.flush(); break;
                case S::gather:       host.gather(); break;
                case S::process:      host.processHeld (playing); break;
                case S::block:        host.gather(); host.processHeld (playing); break;
                case S::stop:         plugin.stop(); break;
                case S::save:
                    ++saves;
                    EXPECT_EQ (host.save(), expectedState) << "save " << saves << " differs from what the host shows";
                    break;
            }
        }

        EXPECT_EQ (host.save(), expectedState) << "the last save differs from what the host shows";

        const auto controllerValues = plugin.controllerValues();
        const auto expectedValues = expected.controllerValues();

        for (size_t i = 0; i < expectedValues.size(); ++i)
            EXPECT_NEAR (controllerValues[i], expectedValues[i], 1.0e-9) << "the edit controller holds " << pluginParameterIds[i];

        const auto played = plugin.render (input);
        const auto wanted = expected.render (input);
        int differentSamples = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                differentSamples += played.getSample (ch, i) != wanted.getSample (ch, i) ? 1 : 0;

        EXPECT_EQ (differentSamples, 0) << "what plays differs";
    }
}
} // namespace dravlin::host
