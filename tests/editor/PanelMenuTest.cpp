// The preset menu and the tempo-sync menu: what they list, what they show as
// selected, and what choosing an entry does to the processor.

#include "PanelTestFixture.h"

#include <vector>

namespace
{
// One popup-menu item, flattened to the four fields these tests look at.
struct MenuEntry
{
    bool heading;
    juce::String text;
    int id;
    bool enabled;
};

// Walks the combo box's root menu in order with JUCE's MenuItemIterator, section headings
// included.
std::vector<MenuEntry> entriesOf (juce::ComboBox& box)
{
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.isSectionHeader, item.text, item.itemID, item.isEnabled });
    }

    return entries;
}

class PresetMenuTest : public PanelTest,
                       public ::testing::WithParamInterface<bool>
{
};

TEST_P (PresetMenuTest, ListsTheFortyPresetsUnderTheirFourCategoryHeadings)
{
    const bool english = GetParam();
    makePanel (english);

    const char* headings[2][4] { { u8"RÖR", "SCHAKT", "SUG", u8"LÄCKA" },
                                 { "PIPE", "SHAFT", "SUCTION", "LEAK" } };

    const auto entries = entriesOf (presetMenu());
    // 4 categories times (1 heading + 10 presets) = 44 entries.
    ASSERT_EQ (entries.size(), 44u);

    for (int category = 0; category < 4; ++category)
    {
        // Category c's heading is entry 11c, followed by its ten presets. For example, category 2
        // has its heading at 22 and programs 20 to 29 at entries 23 to 32, with ids 21 to 30.
        const auto& heading = entries[(size_t) (category * 11)];
        EXPECT_TRUE (heading.heading);
        EXPECT_EQ (heading.text, utf8 (headings[english ? 1 : 0][category]));

        for (int j = 0; j < 10; ++j)
        {
            const int program = category * 10 + j;
            const auto& item = entries[(size_t) (category * 11 + 1 + j)];
            EXPECT_FALSE (item.heading);
            EXPECT_EQ (item.id, program + 1);
            EXPECT_EQ (item.text, processor.getProgramName (program));
            EXPECT_TRUE (item.enabled);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BothLanguages, PresetMenuTest, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "English" : "Swedish"; });

TEST_F (PanelTest, PresetMenuShowsTheProcessorsCurrentProgram)
{
    for (const int program : { 0, 5, 39 })
    {
        // The program is set before the panel exists, so the selection shown must be read when the
        // panel is built.
        processor.setCurrentProgram (program);
        makePanel();

        EXPECT_EQ (presetMenu().getSelectedId(), program + 1);
        EXPECT_EQ (presetMenu().getText(), processor.getProgramName (program));
    }
}

// The choice is the plug-in's own, so the panel tells the host once that the
// program changed (the VST3 client then updates its program parameter).
TEST_F (PanelTest, ChoosingAPresetSelectsThatProgramAndTheKnobsFollow)
{
    // Counts only notifications that flag a program change; parameter changes are ignored.
    struct ProgramChanges : juce::AudioProcessorListener
    {
        int count = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { count += details.programChanged ? 1 : 0; }
    } programChanges;

    makePanel();
    // Added after makePanel, so nothing sent while the panel is built is counted.
    processor.addListener (&programChanges);

    // The first item under "SCHAKT".
    presetMenu().setSelectedId (11, juce::sendNotificationSync);
    // Runs whatever the choice posted before the listener is removed, so a deferred notification
    // is still counted.
    runPendingMessages();
    processor.removeListener (&programChanges);

    EXPECT_EQ (programChanges.count, 1);
    // Id 11 is program 10.
    EXPECT_EQ (processor.getCurrentProgram(), 10);
    // Program 10's lengd is 62, and the dial follows it.
    EXPECT_FLOAT_EQ (plain ("lengd"), 62.0f);
    EXPECT_NEAR (slider (panelChild::lengd).getValue(), 62.0, 1.0e-4);
    EXPECT_EQ (syncMenu().getSelectedId(), 4); // preset 10 locks the intake to 1/8
}

TEST_F (PanelTest, SyncMenuFollowsAndSetsTheSynkChoice)
{
    setPlain ("synk", 2.0f);
    makePanel();

    // The synk choice n shows as id n + 1: choice 2 is id 3, "SYNK 1/16".
    EXPECT_EQ (syncMenu().getSelectedId(), 3);
    EXPECT_EQ (syncMenu().getText(), "SYNK 1/16");

    syncMenu().setSelectedId (1, juce::sendNotificationSync);
    // Choosing id 1 writes choice 0 synchronously.
    EXPECT_EQ (plain ("synk"), 0.0f);

    setPlain ("synk", 4.0f);
    // A parameter change made outside the panel reaches the menu only once the message loop runs;
    // choice 4 then shows as id 5.
    runPendingMessages();
    EXPECT_EQ (syncMenu().getSelectedId(), 5);
}
} // namespace
