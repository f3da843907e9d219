// The factory presets as a host sees them: the program list and what a
// program change does to the parameter values the host shows.

#include "HostFixture.h"

namespace dravlin::host
{
namespace
{
// The texts the host shows for the ten preset parameters (lengd … blandning).
struct PresetTexts
{
    // This is the program index as given to setCurrentProgram and returned by getCurrentProgram;
    // the program parameter puts it at index / 39.
    int program;
    // These are the texts of the first ten parameters in host order, compared exactly. Niva is
    // left out because presets do not set it.
    const char* texts[10];
};

const PresetTexts ventilror { 0,  { "9 ms", "480 Hz", "25 %", "60 %", "90 ms", "1/16", "6.0 ms", "20 %", "60 %", "35 %" } };
const PresetTexts gruvort   { 14, { "85 ms", "150 Hz", "75 %", "70 %", "300 ms", "1/4", "30.0 ms", "20 %", "65 %", "40 %" } };
const PresetTexts fuktflack { 30, { "34 ms", "270 Hz", "65 %", "60 %", "150 ms", "1/16", "28.0 ms", "45 %", "90 %", "40 %" } };

class Programs : public HostedPlugin
{
protected:
    // This checks both the host's texts and the current program number, because a program change
    // must update both.
    void expectHostShows (const PresetTexts& preset)
    {
        SCOPED_TRACE ("program " + std::to_string (preset.program));
        const auto& params = plugin->getParameters();
        ASSERT_GE (params.size(), 10);

        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (currentText (*params[i]), juce::String (preset.texts[i])) << params[i]->getName (1024);

        EXPECT_EQ (plugin->getCurrentProgram(), preset.program);
    }

    // The level parameter is looked up by its name, the eleventh, rather than by index. It can be
    // null, so callers assert first.
    juce::AudioProcessorParameter* level() { return findParameter (*plugin, pluginParameterNames()[10]); }

    // What a host does around a change: keep processing, let the message
    // loop run.
    void settle()
    {
        // One silent stereo block of 256 samples is processed before the message loop runs. The
        // tests that process this way prepare the instance first.
        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (block, midi);
        pumpMessages (200);
    }
};
} // namespace

TEST_F (Programs, FortyNamedPresetsInOrder)
{
    ASSERT_EQ (plugin->getNumPrograms(), 40);

    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (plugin->getProgramName (i), factoryPresetNames()[i]) << "program " << i;

    // An index outside the 40 programs must give an empty name rather than fail.
    EXPECT_EQ (plugin->getProgramName (-1), juce::String());
}

TEST_F (Programs, NewInstanceShowsTheFirstPreset)
{
    expectHostShows (ventilror);
    ASSERT_NE (level(), nullptr);
    // Niva's default of 0.8 reads "0.0" dB, as ParameterTest's table shows.
    EXPECT_EQ (currentText (*level()), "0.0");
}

TEST_F (Programs, HostProgramChangeShowsThePresetValues)
{
    ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 256));
    ASSERT_NE (level(), nullptr);
    level()->setValueNotifyingHost (0.5f); // -9.0 dB, which no preset touches
    settle();

    // After each program change, the level set above must still read "-9.0".
    plugin->setCurrentProgram (gruvort.program);
    settle();
    expectHostShows (gruvort);
    EXPECT_EQ (currentText (*level()), "-9.0");

    plugin->setCurrentProgram (ventilror.program);
    settle();
    expectHostShows (ventilror);
    EXPECT_EQ (currentText (*level()), "-9.0");
}

TEST_F (Programs, ProgramParameterChangeShowsThePresetValues)
{
    ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 256));
    auto* program = findParameter (*plugin, "Program");
    ASSERT_NE (program, nullptr);

    // For fuktflack, 30 / 39 selects program 30 through the parameter rather than
    // setCurrentProgram.
    program->setValueNotifyingHost ((float) fuktflack.program / 39.0f);
    settle();
    expectHostShows (fuktflack);

    program->setValueNotifyingHost ((float) gruvort.program / 39.0f);
    settle();
    expectHostShows (gruvort);
}

TEST_F (Programs, EditAfterProgramChangeKeepsTheProgram)
{
    // No prepare happens in this test, so only the message loop runs between steps.
    plugin->setCurrentProgram (gruvort.program);
    pumpMessages (200);

    auto* lengd = plugin->getParameters()[0];
    lengd->setValueNotifyingHost (0.5f);
    pumpMessages (200);

    // Lengd at 0.5 reads "29 ms", the centre from ParameterTest's table. The edit must not reset
    // the current program.
    EXPECT_EQ (currentText (*lengd), "29 ms");
    EXPECT_EQ (plugin->getCurrentProgram(), gruvort.program);
}

} // namespace dravlin::host
