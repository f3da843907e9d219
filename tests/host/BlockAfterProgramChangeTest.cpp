// A host sends every value it sets twice: to the edit controller, and in its
// next processed block to the processor, the "Program" value after the
// others. When the edit controller takes that Program value as a program
// change before the block arrives, the block still brings the values set
// before it. Replayed here call by call through the VST3 interfaces, in each
// order the two paths and the host's re-read can take, with the transport
// stopped and playing (when the edit controller leaves the processor's values
// to the blocks): what the edit controller holds, what the host reads back,
// what a save writes and what plays must all be what the host's order of
// calls makes them.

#include "Vst3TestHost.h"

#include "public.sdk/source/common/memorystream.h"

#include <string>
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

        for (Steinberg::int32 i = 0; i < pair.controller->getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info {};
            pair.controller->getParameterInfo (i, info);
            if ((info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0)
                programId = info.id;
            else if (const auto index = pluginParameterNames().indexOf (fromUtf16 (info.title)); index >= 0)
                ids[(size_t) index] = info.id;
        }

        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, blockSize, 48000.0 };
        ready = processor != nullptr
             && processor->setupProcessing (setup) == Steinberg::kResultOk
             && pair.component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kInput, 0, true) == Steinberg::kResultOk
             && pair.component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, true) == Steinberg::kResultOk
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
        Steinberg::Vst::AudioBusBuffers inBus {}, outBus {};
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inChannels;
        outBus.channelBuffers32 = outChannels;

        BlockParameterChanges outputChanges;
        Steinberg::Vst::ProcessData data;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &changes;
        data.outputParameterChanges = &outputChanges;

        Steinberg::Vst::ProcessContext context {};
        context.sampleRate = 48000.0;
        context.state = Steinberg::Vst::ProcessContext::kPlaying;

        if (playing)
            data.processContext = &context;

        processor->process (data);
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
        Steinberg::MemoryStream stream;
        pair.component->getState (&stream);
        return { stream.getData(), (size_t) stream.getSize() };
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
    hostEdit,        // the host sets kondens anew
    controllerEdit,  // ... and the edit controller gets it
    block,           // a block brings what the host holds, then the Program value
    reread           // the host reads every value back
};

struct Order
{
    const char* name;
    int program;  // the program the host chooses
    std::vector<Step> steps;
};

constexpr size_t edited = 2;  // kondens
constexpr double editedValue = 0.123;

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
        bool hostEdited = false;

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
                    break;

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
        // already current leaves them all), then the host's edit.
        RawInstance expected (module);
        ASSERT_TRUE (expected.ready);
        expected.pair.controller->setParamNormalized (expected.programId, programValue (order.program));

        for (size_t i = 0; i < older.size(); ++i)
            if (order.program == startProgram || i == 10)  // nivå is never part of a program
                expected.pair.controller->setParamNormalized (expected.ids[i], older[i]);

        if (hostEdited)
            expected.pair.controller->setParamNormalized (expected.ids[edited], editedValue);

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
} // namespace dravlin::host
