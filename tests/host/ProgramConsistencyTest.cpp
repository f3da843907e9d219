// After a program change or a state restore, what the host reads, what the
// plug-in plays and what a save writes must agree, whatever thread the host
// calls from and in whatever order it prepares, processes and lets the
// message loop run.

#include "HostFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace dravlin::host
{
namespace
{
struct PresetValues
{
    int program;
    const char* texts[10];   // lengd … blandning as the host shows them
    float plain[10];         // the same as plain values
};

const PresetValues hisschakt { 10, { "62 ms", "190 Hz", "50 %", "70 %", "220 ms", "1/8", "20.0 ms", "25 %", "55 %", "40 %" },
                                   { 62, 190, 0.5f, 0.7f, 220, 3, 20, 0.25f, 0.55f, 0.4f } };
const PresetValues gruvort   { 14, { "85 ms", "150 Hz", "75 %", "70 %", "300 ms", "1/4", "30.0 ms", "20 %", "65 %", "40 %" },
                                   { 85, 150, 0.75f, 0.7f, 300, 4, 30, 0.2f, 0.65f, 0.4f } };

class ProgramConsistency : public HostedPlugin
{
protected:
    void processSilence (int numSamples = 256)
    {
        juce::AudioBuffer<float> block (2, numSamples);
        block.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (block, midi);
    }

    void settle()
    {
        processSilence();
        pumpMessages (200);
    }

    // Prepared, with the preset chosen and then lengd edited away from it.
    void prepareWithAnEdit (const PresetValues& preset, float lengd)
    {
        ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 512));
        plugin->setCurrentProgram (preset.program);
        settle();
        plugin->getParameters()[0]->setValueNotifyingHost (lengd);
        settle();
    }

    // The host's view and the saved block both hold the preset.
    void expectAllAgreeOn (const PresetValues& preset)
    {
        SCOPED_TRACE ("program " + std::to_string (preset.program));
        const auto& params = plugin->getParameters();
        ASSERT_GE (params.size(), 11);

        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (currentText (*params[i]), juce::String (preset.texts[i])) << "host shows " << pluginParameterIds[i];

        const auto state = savedPluginState (*plugin);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getIntAttribute ("program", -1), preset.program);

        for (int i = 0; i < 10; ++i)
            EXPECT_FLOAT_EQ (savedValue (*state, pluginParameterIds[i]), preset.plain[i]) << "saved " << pluginParameterIds[i];
    }
};
} // namespace

// Prepared once at the rate and size it was created with, no layout change:
// the host's program change shows the new values after one block and a turn
// of the message loop.
TEST_F (ProgramConsistency, ProgramChangeAfterPlainPrepare)
{
    plugin->prepareToPlay (48000.0, 512);
    plugin->setCurrentProgram (gruvort.program);
    pumpMessages (100);
    processSilence();
    pumpMessages (200);

    expectAllAgreeOn (gruvort);
}

// A host that calls from threads of its own, while its audio thread runs:
// several program changes in a row end on the last one everywhere.
TEST_F (ProgramConsistency, ProgramChangesFromAnotherThreadWhileProcessing)
{
    ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 256));

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;

        while (running.load())
        {
            block.clear();
            plugin->processBlock (block, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    std::thread hostThread ([&]
    {
        plugin->setCurrentProgram (gruvort.program);
        plugin->setCurrentProgram (hisschakt.program);
    });
    hostThread.join();
    pumpMessages (300);

    running = false;
    audio.join();
    settle();

    expectAllAgreeOn (hisschakt);
}

// Two program changes with nothing read in between: the second one is what
// is heard, exactly as if it had been the only one.
TEST_F (ProgramConsistency, TheLastOfTwoProgramChangesIsHeard)
{
    const auto input = makeTestSignal (2, 48000, 48000.0);

    std::thread ([&]
    {
        plugin->setCurrentProgram (gruvort.program);
        plugin->setCurrentProgram (hisschakt.program);
    }).join();
    pumpMessages (100);  // JUCE's host passes a change made off its message thread on from there
    ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 512));
    const auto twice = render (*plugin, input, 2, 512);

    auto other = createInstance();
    ASSERT_NE (other, nullptr);
    other->setCurrentProgram (hisschakt.program);
    ASSERT_TRUE (prepare (*other, 2, 2, 48000.0, 512));
    const auto once = render (*other, input, 2, 512);
    other->releaseResources();

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (twice.getSample (ch, i), once.getSample (ch, i)) << "channel " << ch << ", sample " << i;

    settle();
    expectAllAgreeOn (hisschakt);
}

// A host reopening a project may send the last chosen program again before
// it restores the saved state: the state wins, edits included.
TEST_F (ProgramConsistency, RestoredStateWinsOverAProgramChangeBeforeIt)
{
    ASSERT_NO_FATAL_FAILURE (prepareWithAnEdit (gruvort, 0.6f));
    const auto editedText = currentText (*plugin->getParameters()[0]);
    ASSERT_NE (editedText, juce::String (gruvort.texts[0]));

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto savedLengd = savedValue (*savedPluginState (*plugin), "lengd");

    for (const bool fromOtherThread : { false, true })
    {
        SCOPED_TRACE (fromOtherThread ? "program from another thread" : "program from the message thread");
        auto reopened = createInstance();
        ASSERT_NE (reopened, nullptr);
        ASSERT_TRUE (prepare (*reopened, 2, 2, 48000.0, 512));

        // JUCE's host restores state only on its message thread.
        const auto chooseProgram = [&] { reopened->setCurrentProgram (gruvort.program); };

        if (fromOtherThread)
            std::thread (chooseProgram).join();
        else
            chooseProgram();

        reopened->setStateInformation (saved.getData(), (int) saved.getSize());
        pumpMessages (100);

        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        juce::MidiBuffer midi;
        reopened->processBlock (block, midi);
        pumpMessages (200);

        EXPECT_EQ (currentText (*reopened->getParameters()[0]), editedText);
        const auto state = savedPluginState (*reopened);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getIntAttribute ("program", -1), gruvort.program);
        EXPECT_FLOAT_EQ (savedValue (*state, "lengd"), savedLengd);
        EXPECT_FLOAT_EQ (savedValue (*state, "diameter"), gruvort.plain[1]);
        reopened->releaseResources();
    }
}

// A validator's order: save, set every parameter (the program too) to a random
// value from a thread that is not the host's message thread, restore on the
// message thread. Whatever the host does next (its timer sends the values it
// kept, a block is processed, the message loop runs), the restore holds: the
// host shows the saved values and saves the same state again.
TEST_F (ProgramConsistency, RestoreWinsOverValuesSetFromAnotherThreadJustBefore)
{
    ASSERT_NO_FATAL_FAILURE (prepareWithAnEdit (hisschakt, 0.3f));

    struct Order
    {
        const char* name;
        bool timerBeforeRestore;   // the host's timer passes the random values on first
        bool blockBeforeRestore;   // a block is processed between the two
    };

    for (const auto& order : { Order { "restore at once", false, false },
                               Order { "timer first", true, false },
                               Order { "block first", false, true },
                               Order { "timer and block first", true, true } })
    {
        SCOPED_TRACE (order.name);
        const auto& params = plugin->getParameters();

        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        std::vector<float> savedValues;
        for (auto* p : params)
            savedValues.push_back (p->getValue());

        for (const int seed : { 1, 2, 3 })
        {
            SCOPED_TRACE ("seed " + std::to_string (seed));
            std::thread ([&]
            {
                juce::Random random (seed);
                for (auto* p : params)
                    p->setValue (random.nextFloat());
            }).join();

            if (order.timerBeforeRestore)
                pumpMessages (100);

            if (order.blockBeforeRestore)
                processSilence();

            plugin->setStateInformation (saved.getData(), (int) saved.getSize());

            // At once (JUCE's host first sends the edit controller whatever it
            // still holds), then after the message loop and a block.
            for (const bool later : { false, true })
            {
                SCOPED_TRACE (later ? "later" : "at once");

                if (later)
                {
                    pumpMessages (100);
                    processSilence();
                    pumpMessages (100);
                }

                juce::MemoryBlock again;
                plugin->getStateInformation (again);
                EXPECT_EQ (again, saved) << "the state saved after the restore differs";

                for (int i = 0; i < params.size(); ++i)
                    EXPECT_NEAR (params[i]->getValue(), savedValues[(size_t) i], 1.0e-6f) << "host shows " << params[i]->getName (32);
            }
        }
    }
}
// JUCE's host sends the edit controller the values it kept from other threads
// at the start of a save, the program among them: the program changes inside
// the host's save, and the host reads its values right after. They must be
// the program's already, and the saved block must hold the same.
TEST_F (ProgramConsistency, AProgramChangedInsideTheHostsSaveShowsAtOnce)
{
    auto* program = findParameter (*plugin, "Program");
    ASSERT_NE (program, nullptr);

    std::thread ([&] { program->setValue ((float) gruvort.program / 39.0f); }).join();

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);  // no turn of the message loop before or after

    expectAllAgreeOn (gruvort);
}
} // namespace dravlin::host
