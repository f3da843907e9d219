// The panel's children as the user meets them: what is there, where it sits,
// how each knob is set up and what every text reads in Swedish and English.

#include "PanelTestFixture.h"
#include "editor/DiceButton.h"
#include "editor/DravlinPalette.h"
#include "editor/PanelButton.h"
#include "editor/TunnelView.h"

#include <cmath>
#include <vector>

namespace
{
using namespace panelChild;

TEST_F (PanelTest, FreshPanelHoldsItsChildrenInZOrderAndRunsTheMeterTimer)
{
    makePanel();

    EXPECT_EQ (panel->getWidth(), 1000);
    EXPECT_EQ (panel->getHeight(), 640);
    // ASSERT rather than EXPECT, because every lookup below uses a fixed child index from
    // panelChild; with a different count those indices would reach the wrong children, and child<>
    // would throw on a type mismatch.
    ASSERT_EQ (panel->getNumChildComponents(), count);

    // Knob k owns two neighbouring children: its slider at 2k and its label at 2k + 1. For
    // example, niva (9) uses children 18 and 19.
    for (int k = 0; k < knobCount; ++k)
    {
        EXPECT_TRUE (slider (k).isVisible()) << k;
        EXPECT_TRUE (label (k).isVisible()) << k;
    }

    // The dynamic_cast is non-null only if child 20 really is a TunnelView, so this checks the
    // type as well as the position.
    EXPECT_NE (dynamic_cast<TunnelView*> (panel->getChildComponent (tunnelView)), nullptr);

    // child<> throws std::runtime_error when the cast fails, so a misplaced child fails this test
    // instead of crashing the run.
    auto& kastButton = child<PanelButton> (kast);
    auto& knuffButton = child<PanelButton> (knuff);
    EXPECT_EQ (kastButton.getButtonText(), "KAST");
    // The buttons differ only in their style field (KAST 0, KNUFF 1); the test pins the values as
    // they stand.
    EXPECT_EQ (kastButton.style, 0);
    EXPECT_EQ (knuffButton.getButtonText(), "KNUFF");
    EXPECT_EQ (knuffButton.style, 1);

    // die (s) is 23 + s, so the three dice are children 23, 24 and 25.
    for (int s = 0; s < 3; ++s)
        EXPECT_NE (dynamic_cast<DiceButton*> (panel->getChildComponent (die (s))), nullptr) << s;

    // Children 20 to 27 are the view, both buttons, the three dice and both menus. The tooltip
    // window at 28 is left out because it is the hidden one.
    for (int i = tunnelView; i <= syncBox; ++i)
        EXPECT_TRUE (panel->getChildComponent (i)->isVisible()) << i;

    // The tooltip window is the one hidden child; JUCE keeps it above the others.
    auto* tips = dynamic_cast<juce::TooltipWindow*> (panel->getChildComponent (tooltipWindow));
    // ASSERT, because tips is dereferenced right after.
    ASSERT_NE (tips, nullptr);
    EXPECT_FALSE (tips->isVisible());
    EXPECT_TRUE (tips->isAlwaysOnTop());

    // tick() in the fixture calls timerCallback directly, so the other tests do not depend on this
    // interval.
    EXPECT_TRUE (panel->isTimerRunning());
    EXPECT_EQ (panel->getTimerInterval(), 33);
}

// One child index paired with the rectangle it must occupy, in panel coordinates.
struct ExpectedBounds
{
    int child;
    juce::Rectangle<int> bounds;
};

// The fixed entries come first, then the nine knobs 0 to 8 in a row. niva (knob 9) is listed
// separately because it sits apart in the bottom right and its slider is 62 px high instead of 94.
std::vector<ExpectedBounds> expectedLayout()
{
    std::vector<ExpectedBounds> layout {
        { presetBox, { 736, 30, 236, 32 } },
        { tunnelView, { 28, 96, 944, 212 } },
        { die (0), { 296, 330, 22, 22 } },
        { die (1), { 616, 330, 22, 22 } },
        { die (2), { 936, 330, 22, 22 } },
        { syncBox, { 364, 492, 272, 28 } },
        { kast, { 28, 566, 120, 50 } },
        { knuff, { 158, 566, 110, 50 } },
        { label (niva), { 876, 556, 96, 16 } },
        { slider (niva), { 876, 574, 96, 62 } },
    };

    // Three groups of three dials, 96 px apart within a group and 128 px apart between groups (228
    // to 356, 548 to 676).
    const int knobX[9] { 36, 132, 228, 356, 452, 548, 676, 772, 868 };

    for (int k = 0; k < 9; ++k)
    {
        // The label spans y 362 to 377, and the slider starts at 380, just below it.
        layout.push_back ({ label (k), { knobX[k], 362, 96, 16 } });
        layout.push_back ({ slider (k), { knobX[k], 380, 96, 94 } });
    }

    return layout;
}

TEST_F (PanelTest, EveryChildSitsAtItsFixedBoundsWhateverTheSizeOfThePanel)
{
    makePanel();

    // The first size is the panel's own; the other two are smaller and larger. The same bounds at
    // all three sizes mean the layout never scales, and at 300 x 200 most children lie outside the
    // panel.
    for (const auto size : { juce::Point<int> (1000, 640), juce::Point<int> (300, 200), juce::Point<int> (1600, 1200) })
    {
        panel->setSize (size.x, size.y);

        // The structured binding names ExpectedBounds' two fields index and bounds.
        for (const auto& [index, bounds] : expectedLayout())
            EXPECT_EQ (panel->getChildComponent (index)->getBounds(), bounds)
                << "child " << index << " at panel size " << size.x << " x " << size.y;
    }
}

TEST_F (PanelTest, KnobsAreRotaryDialsBoundToTheirParameters)
{
    makePanel();

    // The expected accent for each knob, in knob order, compared as-is with what the slider
    // stores.
    const juce::uint32 accents[knobCount] { 0xffffb23f, 0xffffb23f, 0xff9fd3e6, 0xffd9673a, 0xffd9673a,
                                            0xffffb23f, 0xffd9673a, 0xff9fd3e6, 0xffffb23f, 0xffc9ced3 };

    for (int k = 0; k < knobCount; ++k)
    {
        // Tags every failure in this round with the parameter id, so a failing knob names itself.
        SCOPED_TRACE (parameterOf[k]);
        auto& s = slider (k);
        auto& l = label (k);
        auto* parameter = processor.parameterTree.getParameter (parameterOf[k]);
        // A null parameter would mean the knob's id matches nothing in the tree; ASSERT stops the
        // round before dereferencing it.
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (s.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (s.isTextBoxEditable());
        EXPECT_EQ (s.getTextBoxWidth(), 96);
        EXPECT_EQ (s.getTextBoxHeight(), 18);

        const auto rotary = s.getRotaryParameters();
        // A sweep from 1.25 pi to 2.75 pi, that is 1.5 pi (270 degrees). EXPECT_EQ on floats needs
        // the panel to compute these values the same way.
        EXPECT_EQ (rotary.startAngleRadians, juce::MathConstants<float>::pi * 1.25f);
        EXPECT_EQ (rotary.endAngleRadians, juce::MathConstants<float>::pi * 2.75f);
        EXPECT_TRUE (rotary.stopAtEnd);

        // Stored as a positive 64-bit number, read back by the look-and-feel.
        EXPECT_EQ ((juce::int64) s.getProperties()["accent"], (juce::int64) accents[k]);

        // The attachment gives the dial its parameter's range, value and text.
        const auto range = parameter->getNormalisableRange();
        // Compared as float because the parameter's NormalisableRange is float while the slider
        // keeps doubles.
        EXPECT_FLOAT_EQ ((float) s.getMinimum(), range.start);
        EXPECT_FLOAT_EQ ((float) s.getMaximum(), range.end);
        // plain() reads the raw atomic value in plain units, so the dial must show the parameter's
        // current value, not its normalised one.
        EXPECT_FLOAT_EQ ((float) s.getValue(), plain (parameterOf[k]));
        // Equal text shows that the slider converts values to text through the parameter.
        EXPECT_EQ (s.getTextFromValue (s.getValue()), parameter->getCurrentValueAsText());

        // The panel's look-and-feel draws both parts of the knob.
        EXPECT_EQ (&s.getLookAndFeel(), &panel->getLookAndFeel());
        EXPECT_EQ (&l.getLookAndFeel(), &panel->getLookAndFeel());
        // The panel must have installed its own look-and-feel; checking equality alone would also
        // pass if both used the default.
        EXPECT_NE (&panel->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

        // Clicks on the caption reach whatever lies beneath it.
        bool self = true, children = true;
        // The two flags start true, so a call that failed to write them would fail both checks
        // below.
        l.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
        EXPECT_EQ (l.getJustificationType(), juce::Justification::centred);

        // Only niva's caption is small: 10 pt in its own grey, against 12 pt in textColour for the
        // other nine.
        const bool small = k == niva;
        EXPECT_FLOAT_EQ (l.getFont().getHeight(), small ? 10.0f : 12.0f);
        EXPECT_TRUE (l.getFont().isBold());
        EXPECT_FLOAT_EQ (l.getFont().getExtraKerningFactor(), 0.16f);
        EXPECT_EQ (l.findColour (juce::Label::textColourId), small ? juce::Colour (0xff8a9097) : textColour);

        // A double click (or Alt-click) returns the knob to the parameter's default.
        EXPECT_TRUE (s.isDoubleClickReturnEnabled());
        // The default is stored normalised, so it is converted to plain units before comparing
        // with the slider's value.
        EXPECT_FLOAT_EQ ((float) s.getDoubleClickReturnValue(),
                         parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }

    // Concrete defaults in plain units; the tolerance for diameter is larger because its value is
    // larger.
    EXPECT_NEAR (slider (lengd).getDoubleClickReturnValue(), 29.0, 1.0e-4);
    EXPECT_NEAR (slider (diameter).getDoubleClickReturnValue(), 220.0, 1.0e-3);
    EXPECT_NEAR (slider (niva).getDoubleClickReturnValue(), 0.0, 1.0e-4);
}

// A synchronous setValue goes through the attachment, so the parameter must have moved by the time
// setValue returns.
TEST_F (PanelTest, DraggingAKnobMovesItsParameter)
{
    makePanel();

    slider (skarv).setValue (0.8, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain ("skarv"), 0.8f);

    // Returning niva to its double-click value (0.0, checked above) leaves the parameter at
    // exactly 0.
    slider (niva).setValue (slider (niva).getDoubleClickReturnValue(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain ("niva"), 0.0f);
}

// Every text one language must show, looked up by knob or child order.
struct PanelTexts
{
    // Passed to makePanel; it also names the test instance.
    bool english;
    std::vector<const char*> labels;
    std::vector<const char*> tooltips; // nine knob sliders, then KAST, KNUFF, the sync menu
    const char* kast;
    const char* knuff;
    std::vector<const char*> syncItems;
    const char* dieTooltip;
};

// u8 literals hold the non-ASCII letters; utf8() decodes them before comparing with juce::String.
const PanelTexts swedishTexts {
    false,
    { u8"LÄNGD", "DIAMETER", "KONDENS", "VAKUUM", "INSUG", "SIRAP", "ROST", "SKARV", "BLANDNING", u8"NIVÅ" },
    { u8"Tunnelns längd. Styr alla fyra rören samtidigt.",
      u8"Rörets resonans. Lågt = stort tryckrör, högt = trångt ihåligt rör.",
      u8"Fuktiga väggar. Mer kondens = mörkare och kortare svans.",
      u8"Hur mycket rummet trycks ner när ett slag kommer in.",
      u8"Hur fort rummet sugs tillbaka efter slaget. Används när SYNK står på FRI.",
      u8"Fördröjer bara mellanregistret 300–800 Hz i rummet. Knack blir gummiaktiga.",
      u8"Mättnad, bara på rummet. Det torra ljudet rörs inte.",
      u8"Klyver stereobilden: vänster in i tunneln efter 13 ms, höger efter 19 ms.",
      u8"Torrt/blött. Allt under 150 Hz är alltid torrt och mono.",
      "Nytt rum, alltid inom genren",
      u8"Små förändringar av det du har",
      u8"Lås INSUG till takten. FRI = använd INSUG-ratten." },
    "KAST", "KNUFF",
    { "INSUG FRI", "SYNK 1/32", "SYNK 1/16", "SYNK 1/8", "SYNK 1/4" },
    u8"Släng tärningen för bara den här sektionen",
};

// Pure ASCII except the en dash in the SIRAP tooltip, and the KNUFF tooltip, which keeps its
// Swedish text.
const PanelTexts englishTexts {
    true,
    { "LENGTH", "DIAMETER", "CONDENSATION", "VACUUM", "INTAKE", "SYRUP", "RUST", "SPLIT", "MIX", "LEVEL" },
    { "The tunnel's length. Controls all four pipes at once.",
      "The pipe's resonance. Low = big pressure pipe, high = narrow hollow pipe.",
      "Damp walls. More condensation = darker and shorter tail.",
      "How much the room is pushed down when a hit comes in.",
      "How fast the room is sucked back after the hit. Used when SYNC is on FREE.",
      u8"Delays only the mid range 300–800 Hz in the room. Knocks turn rubbery.",
      "Saturation, only on the room. The dry sound is not touched.",
      "Splits the stereo image: left into the tunnel after 13 ms, right after 19 ms.",
      "Dry/wet. Everything below 150 Hz is always dry and mono.",
      "A new room, always within the genre",
      u8"Små förändringar av det du har", // no English form: stays Swedish
      "Lock INTAKE to the tempo. FREE = use the INTAKE knob." },
    "ROLL", "NUDGE",
    { "INTAKE FREE", "SYNC 1/32", "SYNC 1/16", "SYNC 1/8", "SYNC 1/4" },
    "Roll the dice for just this section",
};

// A value-parameterised test over a pointer to one language table.
class PanelTextTest : public PanelTest,
                      public ::testing::WithParamInterface<const PanelTexts*>
{
};

TEST_P (PanelTextTest, EveryTextReadsInTheLanguageThePanelWasBuiltIn)
{
    // GetParam yields the table pointer; the panel is built in that table's language.
    const auto& expected = *GetParam();
    makePanel (expected.english);

    // All ten knobs have a caption, niva included.
    for (int k = 0; k < knobCount; ++k)
        EXPECT_EQ (label (k).getText(), utf8 (expected.labels[(size_t) k])) << k;

    // Only the first nine knobs have a tooltip; niva's is checked to be empty on the next line.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ (slider (k).getTooltip(), utf8 (expected.tooltips[(size_t) k])) << k;

    EXPECT_EQ (slider (niva).getTooltip(), juce::String());
    // Tooltip entries 9 to 11 belong to the two buttons and the sync menu, in that order.
    EXPECT_EQ (button (kast).getTooltip(), utf8 (expected.tooltips[9]));
    EXPECT_EQ (button (knuff).getTooltip(), utf8 (expected.tooltips[10]));
    EXPECT_EQ (syncMenu().getTooltip(), utf8 (expected.tooltips[11]));

    // The button texts are plain ASCII, so they are compared without utf8().
    EXPECT_EQ (button (kast).getButtonText(), expected.kast);
    EXPECT_EQ (button (knuff).getButtonText(), expected.knuff);

    for (int s = 0; s < 3; ++s)
        EXPECT_EQ (button (die (s)).getTooltip(), utf8 (expected.dieTooltip)) << s;

    // ASSERT, because the loop below reads exactly five items.
    ASSERT_EQ (syncMenu().getNumItems(), 5);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (syncMenu().getItemText (i), expected.syncItems[(size_t) i]);
        // Item ids are 1-based (index + 1), because a ComboBox reserves id 0 for "nothing
        // selected".
        EXPECT_EQ (syncMenu().getItemId (i), i + 1);
    }

    // Preset names and the nothing-selected text have no English form.
    EXPECT_EQ (presetMenu().getTextWhenNothingSelected(), "PRESET");

    // Preset names come from the processor in both languages, so they are compared with
    // getProgramName.
    for (int i = 0; i < presetMenu().getNumItems(); ++i)
        EXPECT_EQ (presetMenu().getItemText (i), processor.getProgramName (i));
}

// The name generator gives the instances the suffixes English and Swedish.
INSTANTIATE_TEST_SUITE_P (BothLanguages, PanelTextTest, ::testing::Values (&swedishTexts, &englishTexts),
                          [] (const auto& info) { return info.param->english ? "English" : "Swedish"; });
} // namespace
