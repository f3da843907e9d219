// A host may call back into the plug-in from inside the plug-in's own edit
// (beginEdit, performEdit, endEdit): to send the value straight back, to set a
// linked parameter, or to save. The plug-in's JUCE makes those calls while it
// holds the parameter's lock, and the host's audio thread meanwhile processes
// blocks that bring the same parameter and must take that lock to set it.
// Nothing on the plug-in's side may wait for the audio thread there: every such
// call returns, and the blocks go on.
//
// The edit comes from the editor's first die (lengd, diameter, kondens),
// clicked in a real window; JUCE's host turns the plug-in's beginEdit and
// endEdit into gesture callbacks and its performEdit into a value callback on
// the host's parameter, on the thread of the plug-in's call.

#include "DesktopSupport.h"
#include "../Watchdog.h"


namespace dravlin::host
{
namespace
{
constexpr int diameter = 1;
constexpr int niva = 10;

enum class Inside { beginEdit, performEdit, endEdit };
enum class Call { sendBack, setLinked, save };

class CallInsideTheEdit : public juce::AudioProcessorParameter::Listener
{
public:
    CallInsideTheEdit (juce::AudioPluginInstance& p, Inside i, Call c, std::atomic<int>& started)
        : plugin (p), inside (i), call (c), blocksStarted (started) {}

    void parameterValueChanged (int, float) override
    {
        if (inside == Inside::performEdit)
            act();
    }

    void parameterGestureChanged (int, bool starting) override
    {
        if (inside == (starting ? Inside::beginEdit : Inside::endEdit))
            act();
    }

    std::atomic<bool> acted { false }, returned { false };

private:
    void act()
    {
        if (acted.exchange (true))
            return;

        // A block that brings diameter starts, and reaches the lock the
        // plug-in holds around this call.
        const auto before = blocksStarted.load();

        for (int waited = 0; waited < 500 && blocksStarted.load() < before + 2; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        std::this_thread::sleep_for (std::chrono::milliseconds (20));

        auto& parameters = plugin.getParameters();

        if (call == Call::sendBack)
            parameters[diameter]->setValue (parameters[diameter]->getValue());
        else if (call == Call::setLinked)
            parameters[niva]->setValue (0.3f);
        else
        {
            juce::MemoryBlock state;
            plugin.getStateInformation (state);
        }

        returned = true;
    }

    juce::AudioPluginInstance& plugin;
    const Inside inside;
    const Call call;
    std::atomic<int>& blocksStarted;
};

// The transport plays, so the edit controller leaves the processor's values to
// the blocks.
class PlayingTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setIsPlaying (true);
        position.setBpm (120.0);
        return position;
    }
};

// The plain value of nivå a save writes once the host set it to `value`.
float savedNivaAfterTheHostSets (float value)
{
    auto plugin = createInstance();

    if (plugin == nullptr || ! prepare (*plugin, 2, 2, 48000.0, 512))
        return -1000.0f;

    plugin->getParameters()[niva]->setValue (value);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (block, midi);
    const auto state = savedPluginState (*plugin);
    plugin->releaseResources();
    return state != nullptr ? savedValue (*state, "niva") : -1000.0f;
}

} // namespace

TEST (CallInsideAnEdit, TheHostsCallReturnsWhileItsAudioThreadSetsTheSameParameter)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! haveTool ("xdotool"))
        GTEST_SKIP() << "needs an X display and xdotool";

    struct Case
    {
        const char* name;
        Inside inside;
        Call call;
    };

    const Case cases[] {
        { "endEdit sends the value back", Inside::endEdit, Call::sendBack },
        { "endEdit saves", Inside::endEdit, Call::save },
        { "beginEdit sends the value back", Inside::beginEdit, Call::sendBack },
        { "beginEdit saves", Inside::beginEdit, Call::save },
        { "performEdit sets a linked parameter", Inside::performEdit, Call::setLinked },
        { "endEdit sets a linked parameter", Inside::endEdit, Call::setLinked },
    };

    TemporaryHome home;
    home.storeLanguage ("sv");
    const auto linkedNiva = savedNivaAfterTheHostSets (0.3f);
    ASSERT_NE (linkedNiva, -1000.0f);
    PlayingTransport transport;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = createInstance();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 512));
        plugin->setPlayHead (&transport);

        std::atomic<int> blocksStarted { 0 };
        CallInsideTheEdit host (*plugin, c.inside, c.call, blocksStarted);
        auto& diameterParameter = *plugin->getParameters()[diameter];
        diameterParameter.addListener (&host);

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        {
            const Watchdog watchdog (std::chrono::seconds (30), c.name);
            std::atomic<bool> running { true };

            // The host's audio thread: its automation moves diameter in every block.
            std::thread audio ([&]
            {
                juce::AudioBuffer<float> block (2, 512);
                juce::MidiBuffer midi;

                for (int n = 0; running; ++n)
                {
                    diameterParameter.setValue (n % 2 == 0 ? 0.2f : 0.8f);
                    block.clear();
                    ++blocksStarted;
                    plugin->processBlock (block, midi);
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                }
            });

            {
                HostWindow window (*editor);
                pumpMessages (800);
                runCommand ({ "xdotool", "mousemove", "--window", window.windowId(), "307", "341", "click", "1" });

                for (int waited = 0; waited < 5000 && ! host.returned; waited += 50)
                    pumpMessages (50);

                EXPECT_TRUE (host.acted) << "the plug-in's edit reached the host";
                EXPECT_TRUE (host.returned) << "the host's call returned";

                const auto blocks = blocksStarted.load();
                pumpMessages (300);
                EXPECT_GT (blocksStarted.load(), blocks + 2) << "the audio thread goes on";
            }

            editor.reset();
            running = false;
            audio.join();
        }

        if (c.call == Call::setLinked)
        {
            const auto state = savedPluginState (*plugin);
            ASSERT_NE (state, nullptr);
            EXPECT_EQ (savedValue (*state, "niva"), linkedNiva) << "the linked value reached what a save writes";
        }

        diameterParameter.removeListener (&host);
        pumpMessages (100);
        plugin->releaseResources();
    }
}
} // namespace dravlin::host
