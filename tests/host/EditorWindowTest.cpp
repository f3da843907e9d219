// The editor as a user meets it: the host opens the plug-in's view in a real
// window while audio runs, and the X server clicks the language button and a
// die. Screenshots of the window in Swedish and in English are kept when
// DRAVLIN_SCREENSHOT_DIR names a folder (scripts/screenshots.sh does this).

#include "DesktopSupport.h"

#include <set>

namespace dravlin::host
{
namespace
{
struct WindowGeometry
{
    int width = 0, height = 0;
};

// Sizes of all X windows below the host window, from xwininfo's tree.
std::vector<WindowGeometry> descendantWindows (const juce::String& id)
{
    std::vector<WindowGeometry> sizes;
    const auto tree = runCommand ({ "xwininfo", "-tree", "-id", id });

    for (auto line : juce::StringArray::fromLines (tree))
    {
        line = line.trim();

        if (! line.startsWith ("0x"))
            continue;

        // "0x400005 (has no name): ()  1000x640+0+0  +40+40"
        auto tokens = juce::StringArray::fromTokens (line.fromLastOccurrenceOf (")", false, false), " ", {});
        tokens.removeEmptyStrings();

        if (tokens.isEmpty() || ! tokens[0].containsChar ('x'))
            continue;

        const auto size = tokens[0].upToFirstOccurrenceOf ("+", false, false);
        sizes.push_back ({ size.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                           size.fromFirstOccurrenceOf ("x", false, false).getIntValue() });
    }

    return sizes;
}

bool hasWindowOfSize (const std::vector<WindowGeometry>& windows, int w, int h)
{
    for (const auto& g : windows)
        if (g.width == w && g.height == h)
            return true;

    return false;
}

juce::Image capture (const juce::String& id, const juce::File& file)
{
    runCommand ({ "import", "-window", id, "png:" + file.getFullPathName() });
    return juce::ImageFileFormat::loadFrom (file);
}

void click (const juce::String& id, int x, int y)
{
    runCommand ({ "xdotool", "mousemove", "--window", id, juce::String (x), juce::String (y), "click", "1" });
    pumpMessages (400);
}

// Parks the pointer on the heading rule, where it highlights nothing.
void moveAway (const juce::String& id)
{
    runCommand ({ "xdotool", "mousemove", "--window", id, "500", "82" });
    pumpMessages (200);
}

// How many pixels of the "IN" meter's track are lit by its bar: the bar is
// a light grey (0xffc9ced3) on a nearly black track.
int inMeterPixels (const juce::Image& image)
{
    int lit = 0;

    for (int x = 374; x < 820; ++x)
        if (image.getPixelAt (x, 576).getRed() > 0x80)
            ++lit;

    return lit;
}

float normalisedValue (juce::AudioPluginInstance& instance, int index)
{
    return instance.getParameters()[index]->getValue();
}

TEST (EditorWindow, OpensAtItsFixedSizeAndAnswersClicksInBothLanguages)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display";

    for (const auto* tool : { "xdotool", "import", "xwininfo" })
        if (! haveTool (tool))
            GTEST_SKIP() << "needs " << tool;

    TemporaryHome home;
    home.storeLanguage ("sv");

    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 512));

    const auto keepIn = juce::SystemStats::getEnvironmentVariable ("DRAVLIN_SCREENSHOT_DIR", {});
    const auto folder = keepIn.isNotEmpty()
                          ? juce::File::getCurrentWorkingDirectory().getChildFile (keepIn)
                          : juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("dravlin-shots", {}, false);
    folder.createDirectory();

    {
        AudioThread audio (*plugin);

        // The host owns the editor; the window goes first.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1000);
        EXPECT_EQ (editor->getHeight(), 640);

        HostWindow window (*editor);
        pumpMessages (1500);
        const auto id = window.windowId();

        EXPECT_TRUE (hasWindowOfSize (descendantWindows (id), 1000, 640))
            << runCommand ({ "xwininfo", "-tree", "-id", id });

        // Swedish, as stored, with the meters following the audio as it swells.
        std::set<int> inWidths;

        for (int i = 0; i < 3; ++i)
        {
            inWidths.insert (inMeterPixels (capture (id, folder.getChildFile ("meters.png"))));
            pumpMessages (250);
        }

        EXPECT_GE (inWidths.size(), 2u) << "the IN meter moves";
        EXPECT_GT (*inWidths.rbegin(), 20) << "the IN meter shows the playing noise";

        const auto swedish = capture (id, folder.getChildFile ("screenshot-sv.png"));
        ASSERT_TRUE (swedish.isValid());

        // The language button, then the panel rebuilt in English.
        click (id, 243 + 19, 26 + 7);
        moveAway (id);
        pumpMessages (400);
        EXPECT_EQ (home.storedLanguage(), "en");

        const auto english = capture (id, folder.getChildFile ("screenshot-en.png"));
        ASSERT_TRUE (english.isValid());
        EXPECT_GT (inMeterPixels (english), 20);

        // The English heading and captions differ from the Swedish ones.
        const auto heading = juce::Rectangle<int> (290, 30, 360, 16);
        int differing = 0;
        for (int y = heading.getY(); y < heading.getBottom(); ++y)
            for (int x = heading.getX(); x < heading.getRight(); ++x)
                differing += swedish.getPixelAt (x, y) != english.getPixelAt (x, y) ? 1 : 0;
        EXPECT_GT (differing, 100) << "the subtitle line is redrawn in English";

        // The first section's die rolls lengd, diameter and kondens only.
        std::vector<float> before;
        for (int i = 0; i < 11; ++i)
            before.push_back (normalisedValue (*plugin, i));

        click (id, 296 + 11, 330 + 11);

        for (int i = 0; i < 11; ++i)
        {
            if (i < 3)
                EXPECT_NE (normalisedValue (*plugin, i), before[(size_t) i]) << "parameter " << i;
            else
                EXPECT_EQ (normalisedValue (*plugin, i), before[(size_t) i]) << "parameter " << i;
        }

        // Resting on the sync menu brings up its tooltip inside the panel.
        const juce::Rectangle<int> aroundSyncMenu { 300, 400, 400, 150 };
        moveAway (id);
        const auto resting = capture (id, folder.getChildFile ("tooltip.png"));
        runCommand ({ "xdotool", "mousemove", "--window", id, "500", "506" });
        const auto pixelsChangedNearSyncMenu = [&]
        {
            const auto withTip = capture (id, folder.getChildFile ("tooltip.png"));
            int changed = 0;
            for (int y = aroundSyncMenu.getY(); y < aroundSyncMenu.getBottom(); ++y)
                for (int x = aroundSyncMenu.getX(); x < aroundSyncMenu.getRight(); ++x)
                    changed += resting.getPixelAt (x, y) != withTip.getPixelAt (x, y) ? 1 : 0;
            return changed;
        };

        // The tooltip shows after a pause whose length depends on the load
        // (a sanitizer build is slower): look until it is there, for up to 20 s.
        int changed = 0;
        for (int attempt = 0; attempt < 40 && changed <= 500; ++attempt)
        {
            pumpMessages (500);
            changed = pixelsChangedNearSyncMenu();
        }
        EXPECT_GT (changed, 500) << "a tooltip appears next to the sync menu";

        // The host cannot make the view larger: the plug-in's window keeps
        // its size when the host's component grows.
        editor->setSize (1200, 800);
        pumpMessages (500);
        const auto afterResize = descendantWindows (id);
        EXPECT_TRUE (hasWindowOfSize (afterResize, 1000, 640));
        EXPECT_FALSE (hasWindowOfSize (afterResize, 1200, 800));
    }

    pumpMessages (200);
    plugin->releaseResources();

    if (keepIn.isEmpty())
        folder.deleteRecursively();
}
TEST (EditorWindow, ReopensAndSwitchesLanguageManyTimesWhileAudioRuns)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! haveTool ("xdotool"))
        GTEST_SKIP() << "needs an X display and xdotool";

    TemporaryHome home;
    home.storeLanguage ("sv");

    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 512));

    {
        AudioThread audio (*plugin);

        for (int round = 0; round < 8; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            HostWindow window (*editor);
            pumpMessages (300);

            // Every other window closes right after the click, before the
            // plug-in has rebuilt its panel.
            runCommand ({ "xdotool", "mousemove", "--window", window.windowId(), "262", "33", "click", "1" });
            pumpMessages (round % 2 == 0 ? 400 : 0);
        }

        pumpMessages (300);
    }

    const auto stored = home.storedLanguage();
    EXPECT_TRUE (stored == "sv" || stored == "en") << stored;

    // The instance still plays after all the editors have gone.
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    block.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    plugin->processBlock (block, midi);
    EXPECT_TRUE (analyse (block).allFinite);
    plugin->releaseResources();
}
} // namespace
} // namespace dravlin::host
