// The editor window around the panel: its fixed size, the language button on
// top, the panel rebuilt in the other language after a click, and an editor
// closed (or reopened many times) while rebuilds are pending and audio runs.

#include "EditorTestSupport.h"
#include "editor/DravlinEditor.h"
#include "editor/DravlinPalette.h"
#include "editor/Language.h"
#include "processor/DravlinProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Builds a JUCE String from UTF-8 bytes, because JUCE's const char* constructor expects ASCII and
// would not decode letters such as Ä.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

class EditorShellTest : public ::testing::Test
{
protected:
    // Each test gets a fresh home directory, so a language stored by an earlier test cannot leak
    // into it.
    void SetUp() override
    {
        useFreshHome();
        languageInitialised = false;
    }

    // The editor is destroyed first, then pending messages run, so a rebuild posted by a click is
    // handled before the next test. chooseLanguage(false) leaves Swedish active afterwards.
    void TearDown() override
    {
        editor.reset();
        runPendingMessages();
        chooseLanguage (false);
    }

    // Stores the choice under "sprak", the key storedLanguage reads. An ASSERT inside a void
    // helper aborts only this helper, not the calling test.
    static void storeLanguage (const char* value)
    {
        juce::PropertiesFile file (makeSettingsOptions());
        file.setValue ("sprak", value);
        ASSERT_TRUE (file.save());
    }

    static juce::String storedLanguage()
    {
        return juce::PropertiesFile (makeSettingsOptions()).getValue ("sprak", "<none>");
    }

    void openEditor() { editor = std::make_unique<DravlinEditor> (processor); }

    juce::Component& panel() const { return *editor->getChildComponent (0); }
    // Child 1 must be the language button; the dynamic_cast to a reference throws std::bad_cast if
    // a rebuild changed the child order.
    sprak::Knapp& languageButton() const { return dynamic_cast<sprak::Knapp&> (*editor->getChildComponent (1)); }

    // The caption of the first knob: "LÄNGD" in Swedish, "LENGTH" in English.
    juce::String firstLabel() const { return dynamic_cast<juce::Label&> (*panel().getChildComponent (1)).getText(); }

    DravlinProcessor processor;
    std::unique_ptr<DravlinEditor> editor;
};

TEST_F (EditorShellTest, IsAFixedSizeWindowWithThePanelBelowTheLanguageButton)
{
    storeLanguage ("sv");
    openEditor();

    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 640);
    EXPECT_FALSE (editor->isResizable());

    ASSERT_EQ (editor->getNumChildComponents(), 2);
    EXPECT_NE (dynamic_cast<DravlinPanel*> (&panel()), nullptr);
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (0, 0, 1000, 640));
    EXPECT_TRUE (panel().isVisible());

    auto& button = languageButton();
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (243, 26, 38, 14));
    EXPECT_TRUE (button.isVisible());
    EXPECT_EQ (button.getName(), "SV | EN");
    EXPECT_EQ (button.getTooltip(), "Svenska / English");
    EXPECT_EQ (button.activeColour, accentColour);
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST_F (EditorShellTest, OpensInTheStoredLanguage)
{
    storeLanguage ("sv");
    openEditor();
    EXPECT_EQ (firstLabel(), utf8 (u8"LÄNGD"));

    editor.reset();
    storeLanguage ("en");
    openEditor();
    EXPECT_EQ (firstLabel(), "LENGTH");
    EXPECT_EQ (languageButton().getTooltip(), "Svenska / English") << "never translated";
}

TEST_F (EditorShellTest, ClickSwitchesAtOnceAndRebuildsThePanelFromTheMessageLoop)
{
    storeLanguage ("sv");
    openEditor();

    // onClick is called directly rather than through a simulated mouse event.
    languageButton().onClick();

    EXPECT_TRUE (isEnglishActive());
    EXPECT_EQ (storedLanguage(), "en");
    // The click switches the active language and the stored value at once but only posts the
    // rebuild. Until messages run, the old panel still shows the Swedish caption.
    EXPECT_EQ (firstLabel(), utf8 (u8"LÄNGD")) << "the panel is not replaced inside the click";

    runPendingMessages();

    ASSERT_EQ (editor->getNumChildComponents(), 2);
    EXPECT_NE (dynamic_cast<DravlinPanel*> (&panel()), nullptr);
    EXPECT_EQ (firstLabel(), "LENGTH");
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (0, 0, 1000, 640));
    EXPECT_EQ (editor->getChildComponent (1), &languageButton()) << "the button stays on top";

    languageButton().onClick();
    runPendingMessages();
    EXPECT_EQ (storedLanguage(), "sv");
    EXPECT_EQ (firstLabel(), utf8 (u8"LÄNGD"));
}

TEST_F (EditorShellTest, TwoClicksBeforeTheRebuildEndInTheStartingLanguage)
{
    storeLanguage ("en");
    openEditor();

    // The two clicks toggle to Swedish and back, so the stored value ends as it began. The
    // rebuild, when it runs, shows English again.
    languageButton().onClick();
    languageButton().onClick();
    EXPECT_EQ (storedLanguage(), "en");

    runPendingMessages();
    EXPECT_EQ (editor->getNumChildComponents(), 2);
    EXPECT_EQ (firstLabel(), "LENGTH");
}

TEST_F (EditorShellTest, ClosingBeforeThePostedRebuildRunsIsHarmless)
{
    storeLanguage ("sv");
    openEditor();

    languageButton().onClick();
    editor.reset();
    runPendingMessages(); // the posted rebuild finds no editor

    EXPECT_TRUE (isEnglishActive());
    EXPECT_EQ (storedLanguage(), "en");

    // The next editor opens in the stored choice.
    openEditor();
    EXPECT_EQ (firstLabel(), "LENGTH");
}

TEST_F (EditorShellTest, OpeningClosingAndTogglingWhileAudioRuns)
{
    storeLanguage ("sv");
    // The processor is prepared at 48 kHz with 256-sample blocks, the same size as the buffer the
    // audio thread feeds it.
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    // The audio thread feeds noise in [-0.25, 0.25) without pause while the main thread opens,
    // clicks and closes editors. Seed 7 makes the noise repeatable.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random noise (7);

        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, noise.nextFloat() * 0.5f - 0.25f);

            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    // Over 40 rounds, even rounds click, and rounds divisible by 4 rebuild before closing. Rounds
    // 2, 6, 10 and so on therefore close the editor with a rebuild still pending.
    for (int round = 0; round < 40; ++round)
    {
        openEditor();
        runPendingMessages();

        if (round % 2 == 0)
            languageButton().onClick();

        if (round % 4 == 0)
            runPendingMessages(); // rebuild now; otherwise the editor closes first

        editor.reset();
        runPendingMessages();
    }

    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    // An input level above zero shows that processBlock really received the noise.
    EXPECT_GT (processor.inputLevel.load(), 0.0f);
}

// Where the letters of each language are drawn: left half "SV", right half "EN".
struct LetterPixels
{
    // Counts of pixels near the active and the inactive colour, for each half of the image.
    int activeLeft = 0, activeRight = 0, inactiveLeft = 0, inactiveRight = 0;
};

LetterPixels letterPixels (const juce::Image& image, juce::Colour active, juce::Colour inactive)
{
    // Two colours count as near when their summed absolute RGB difference is under 40, so blended
    // edge pixels still count. Alpha is not compared.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
             + std::abs (a.getBlue() - b.getBlue()) < 40;
    };

    LetterPixels counts;

    // A 2-pixel border is skipped. For the 38-pixel button, x below 19 counts as the left half.
    for (int y = 2; y < image.getHeight() - 2; ++y)
        for (int x = 2; x < image.getWidth() - 2; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const bool left = x < image.getWidth() / 2;
            // A pixel near both colours is counted for both.
            if (near (c, active)) ++(left ? counts.activeLeft : counts.activeRight);
            if (near (c, inactive)) ++(left ? counts.inactiveLeft : counts.inactiveRight);
        }

    return counts;
}

TEST_F (EditorShellTest, LanguageButtonDrawsTheActiveLanguageInTheAccentColour)
{
    for (const bool english : { false, true })
    {
        chooseLanguage (english);
        sprak::Knapp button;
        button.activeColour = accentColour;
        button.setSize (38, 14);

        // For Swedish, accent pixels must appear only on the left and inactive-colour pixels only
        // on the right, and the reverse for English. Each side that should show a colour needs
        // more than 3 such pixels.
        const auto counts = letterPixels (renderComponent (button), accentColour, button.inactiveColour);
        SCOPED_TRACE (english ? "English" : "Swedish");
        EXPECT_GT (english ? counts.activeRight : counts.activeLeft, 3);
        EXPECT_EQ (english ? counts.activeLeft : counts.activeRight, 0);
        EXPECT_GT (english ? counts.inactiveLeft : counts.inactiveRight, 3);
        EXPECT_EQ (english ? counts.inactiveRight : counts.inactiveLeft, 0);
    }
}

TEST_F (EditorShellTest, LanguageButtonOfNoSizeDrawsWithoutFailing)
{
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (1, 14) })
    {
        sprak::Knapp button;
        button.setSize (size.x, size.y);
        // The button paints into a fixed 4x16 image whatever its own size, including zero and
        // one-pixel sizes. The check is only that paintEntireComponent returns.
        juce::Image image (juce::Image::ARGB, 4, 16, true);
        juce::Graphics g (image);
        button.paintEntireComponent (g, false);
    }
}
} // namespace
