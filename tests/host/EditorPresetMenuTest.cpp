// A program chosen from the plug-in's own preset menu, in its editor in a real
// window while audio runs: the host's current program, the values the host
// shows and the state block a save writes must all be that program's, exactly
// as when the host chooses the program itself.

#include "DesktopSupport.h"

namespace dravlin::host
{
namespace
{
juce::StringArray presetTexts (juce::AudioPluginInstance& instance)
{
    juce::StringArray texts;

    for (int i = 0; i < 10; ++i)
        texts.add (currentText (*instance.getParameters()[i]));

    return texts;
}

void processSilence (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    instance.processBlock (block, midi);
}

// The menu opens on the current program; each Down moves to the next program,
// passing over the category headings. Twelve steps from "Ventilrör" cross the
// first heading and land on "Skyddsrum", the third program of the second
// category.
constexpr int stepsDown = 12;
constexpr int chosenProgram = stepsDown;

TEST (EditorPresetMenu, ProgramChosenInTheEditorIsWhatTheHostShowsAndSaves)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! haveTool ("xdotool"))
        GTEST_SKIP() << "needs an X display and xdotool";

    TemporaryHome home;
    home.storeLanguage ("sv");

    // What the host sees after choosing the program itself.
    juce::StringArray expectedTexts;
    std::unique_ptr<juce::XmlElement> expectedState;
    {
        auto reference = createInstance();
        ASSERT_NE (reference, nullptr);
        ASSERT_TRUE (prepare (*reference, 2, 2, 48000.0, 512));
        reference->setCurrentProgram (chosenProgram);
        pumpMessages (100);
        processSilence (*reference);
        pumpMessages (200);
        ASSERT_EQ (reference->getCurrentProgram(), chosenProgram);
        expectedTexts = presetTexts (*reference);
        expectedState = savedPluginState (*reference);
        ASSERT_NE (expectedState, nullptr);
        ASSERT_EQ (expectedState->getIntAttribute ("program", -1), chosenProgram);
        reference->releaseResources();
    }

    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 512));
    ASSERT_EQ (plugin->getCurrentProgram(), 0);
    ASSERT_NE (presetTexts (*plugin), expectedTexts) << "the chosen program differs from the first";

    // Nivå is not part of a preset: an edit of it must survive the choice.
    auto& niva = *plugin->getParameters()[10];
    niva.beginChangeGesture();
    niva.setValueNotifyingHost (0.3f);
    niva.endChangeGesture();
    processSilence (*plugin);
    pumpMessages (200);
    const auto nivaText = currentText (niva);
    const auto nivaSaved = [&]
    {
        auto state = savedPluginState (*plugin);
        return state != nullptr ? savedValue (*state, "niva") : -1000.0f;
    }();
    ASSERT_NE (nivaSaved, -1000.0f);

    {
        AudioThread audio (*plugin);

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        HostWindow window (*editor);
        pumpMessages (1000);
        const auto id = window.windowId();

        // The preset menu sits at the top right of the panel (736, 30, 236 x 32).
        runCommand ({ "xdotool", "mousemove", "--window", id, "854", "46", "click", "1" });
        pumpMessages (600);

        juce::StringArray keys { "xdotool", "key", "--delay", "30" };
        for (int i = 0; i < stepsDown; ++i)
            keys.add ("Down");
        keys.add ("Return");
        runCommand (keys);

        // The plug-in applies the choice on its own message thread: wait for
        // the host to see the program or its values change.
        const auto before = presetTexts (*plugin);
        for (int waited = 0; waited < 5000 && plugin->getCurrentProgram() == 0
                                            && presetTexts (*plugin) == before; waited += 50)
            pumpMessages (50);

        // Blocks go on playing on the audio thread meanwhile.
        pumpMessages (400);

        EXPECT_EQ (plugin->getCurrentProgram(), chosenProgram) << "the host's current program";

        const auto shown = presetTexts (*plugin);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (shown[i], expectedTexts[i]) << "host shows " << pluginParameterIds[i];

        EXPECT_EQ (currentText (niva), nivaText) << "host shows niva";

        const auto state = savedPluginState (*plugin);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getIntAttribute ("program", -1), chosenProgram) << "saved program";

        for (int i = 0; i < 10; ++i)
            EXPECT_FLOAT_EQ (savedValue (*state, pluginParameterIds[i]), savedValue (*expectedState, pluginParameterIds[i]))
                << "saved " << pluginParameterIds[i];

        EXPECT_FLOAT_EQ (savedValue (*state, "niva"), nivaSaved) << "saved niva";
    }

    pumpMessages (200);
    plugin->releaseResources();
}
} // namespace
} // namespace dravlin::host
