/*
 * Checks the editor's drawing by painting into images and sampling pixels: fonts, the rotary knob,
 * the combo box, PanelButton and DiceButton. Each test paints over a known background with its own
 * DravlinLookAndFeel or component. EXPECT_COLOUR_NEAR passes when the largest per-channel
 * difference is within a tolerance. over() predicts the colour of an alpha blend, and inkedPixels
 * counts pixels that stand clearly apart from the background. KnobPicture draws a knob at fixed
 * geometry and turns an angle and a distance from the centre into a pixel, so arc and pointer
 * colours can be read by angle.
 */
#include "EditorTestSupport.h"
#include "editor/DiceButton.h"
#include "editor/DravlinFonts.h"
#include "editor/DravlinPalette.h"
#include "editor/DravlinLookAndFeel.h"
#include "editor/Language.h"
#include "editor/PanelButton.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// These are the expected colours of the background, the knob track, the knob cap and the die
// outline at rest.
const juce::Colour black { 0xff000000 };
const juce::Colour track { 0xff2c2f35 };
const juce::Colour cap { 0xff25282d };
const juce::Colour grey { 0xff8a9097 };

constexpr float pi = juce::MathConstants<float>::pi;
// The sweep runs from 1.25 pi to 2.75 pi, that is 1.5 pi. Angles are measured clockwise from
// twelve o'clock, as at() uses sin for x and -cos for y.
constexpr float startAngle = pi * 1.25f;
constexpr float endAngle = pi * 2.75f;

int channelDistance (juce::Colour a, juce::Colour b)
{
    // Alpha is ignored. The result is the largest absolute difference among red, green and blue.
    return juce::jmax (std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

// Source-over of a colour with the given alpha byte onto an opaque colour.
juce::Colour over (juce::Colour below, juce::Colour above, int alphaByte)
{
    // Example: below 0, above 255, alpha 31 gives 0 + 255 * 31 / 255 = 31 in each channel.
    const auto mix = [alphaByte] (int b, int a) { return (juce::uint8) juce::roundToInt (b + (a - b) * alphaByte / 255.0); };
    return juce::Colour (mix (below.getRed(), above.getRed()), mix (below.getGreen(), above.getGreen()),
                         mix (below.getBlue(), above.getBlue()));
}

#define EXPECT_COLOUR_NEAR(actual, expected, tolerance) \
    EXPECT_LE (channelDistance ((actual), (expected)), (tolerance)) \
        << "got " << (actual).toDisplayString (true) << ", want " << (expected).toDisplayString (true)

// A pixel counts as inked when any channel differs from the background by more than 40.
int inkedPixels (const juce::Image& image, juce::Colour background)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (channelDistance (image.getPixelAt (x, y), background) > 40)
                ++count;
    return count;
}

// A knob of 96 x 76 drawn at (0, 0): centre (48, 38), arc radius 30.24.
struct KnobPicture
{
    juce::Image image { juce::Image::RGB, 96, 76, true };
    float cx = 48.0f, cy = 38.0f, radius = 30.24f;

    KnobPicture (juce::Slider& slider, float position)
    {
        DravlinLookAndFeel lookAndFeel;
        juce::Graphics g (image);
        g.fillAll (black);
        // A new look and feel is created for each picture. The tests vary only the slider's
        // enabled state and properties.
        lookAndFeel.drawRotarySlider (g, 0, 0, 96, 76, position, startAngle, endAngle, slider);
    }

    juce::Colour at (float angle, float distance) const
    {
        // Example: angle 2 pi (up) at distance 11 gives sin 0 and cos 1, so pixel (48, 27).
        return image.getPixelAt (juce::roundToInt (cx + distance * std::sin (angle)),
                                 juce::roundToInt (cy - distance * std::cos (angle)));
    }
    juce::Colour onArc (float angle) const { return at (angle, radius); }
};
} // namespace

TEST (FontTest, FontsUseTheDefaultFacesAndTheGivenKerning)
{
    const auto label = makeFont (13.0f, juce::Font::bold, 0.06f);
    EXPECT_EQ (label.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (label.getHeight(), 13.0f);
    EXPECT_TRUE (label.isBold());
    EXPECT_FLOAT_EQ (label.getExtraKerningFactor(), 0.06f);

    const auto menu = makeFont (14.0f, juce::Font::plain, 0.0f);
    EXPECT_FALSE (menu.isBold());
    EXPECT_EQ (menu.getExtraKerningFactor(), 0.0f);

    const auto mono = makeMonoFont (13.0f);
    EXPECT_EQ (mono.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_TRUE (mono.isBold());
    EXPECT_EQ (mono.getExtraKerningFactor(), 0.0f);
}

TEST (FontTest, SwedishLettersAndPunctuationReallyRender)
{
    // A glyph the installed faces lack is drawn as nothing at all, so ink proves
    // the glyph exists. Each character is drawn alone.
    const juce::String characters = juce::String::fromUTF8 (u8"åäöÅÄÖ·–");

    // One bold kerned face, one plain face and the mono face, so each character is checked in all
    // three.
    for (const auto& font : { makeFont (12.0f, juce::Font::bold, 0.16f), makeFont (11.0f, juce::Font::plain, 0.0f),
                              makeMonoFont (13.0f) })
    {
        for (int i = 0; i < characters.length(); ++i)
        {
            juce::Image image (juce::Image::RGB, 24, 24, true);
            juce::Graphics g (image);
            g.fillAll (black);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText (characters.substring (i, i + 1), juce::Rectangle<float> (0, 0, 24, 24), juce::Justification::centred, false);
            // On failure, the message names the code point in hex and both the requested face and
            // the resolved one.
            EXPECT_GT (inkedPixels (image, black), 0)
                << "U+" << juce::String::toHexString ((int) characters[i]) << " in " << font.getTypefaceName()
                << " (" << font.getTypefacePtr()->getName() << ")";
        }
    }
}

TEST (KnobTest, ValueArcAndPointerFollowThePosition)
{
    juce::Slider slider;

    const KnobPicture atZero (slider, 0.0f), atHalf (slider, 0.5f), atOne (slider, 1.0f);
    const auto up = 2.0f * pi;               // twelve o'clock
    // 1.4 pi lies 0.15 pi past the start, about 10 % of the sweep, and 2.6 pi lies at about 90 %.
    // At half position the first shows the arc and the second only the track.
    const auto lowerLeft = 1.4f * pi;        // on the first part of the sweep
    const auto lowerRight = 2.6f * pi;       // on the last part of the sweep

    EXPECT_COLOUR_NEAR (atZero.onArc (lowerLeft), track, 8);
    EXPECT_COLOUR_NEAR (atZero.onArc (up), track, 8);
    EXPECT_COLOUR_NEAR (atHalf.onArc (lowerLeft), accentColour, 8);
    EXPECT_COLOUR_NEAR (atHalf.onArc (lowerRight), track, 8);
    EXPECT_COLOUR_NEAR (atOne.onArc (lowerLeft), accentColour, 8);
    EXPECT_COLOUR_NEAR (atOne.onArc (lowerRight), accentColour, 8);

    // The pointer (length 16.8) points down-left, up and down-right; the other
    // way lies the bare cap.
    const auto pointerAt = [] (const KnobPicture& p, float angle) { return p.at (angle, 11.0f); };
    EXPECT_COLOUR_NEAR (pointerAt (atZero, startAngle), textColour, 12);
    EXPECT_COLOUR_NEAR (pointerAt (atZero, startAngle + pi), cap, 8);
    EXPECT_COLOUR_NEAR (pointerAt (atHalf, up), textColour, 12);
    EXPECT_COLOUR_NEAR (pointerAt (atHalf, pi), cap, 8);
    EXPECT_COLOUR_NEAR (pointerAt (atOne, endAngle), textColour, 12);
    EXPECT_COLOUR_NEAR (pointerAt (atOne, endAngle - pi), cap, 8);
}

TEST (KnobTest, ValueArcStartsOnlyAboveTwoThousandths)
{
    juce::Slider slider;
    // Exactly 0.002 draws no arc at the start angle, while 0.0021 does.
    EXPECT_COLOUR_NEAR (KnobPicture (slider, 0.002f).onArc (startAngle), track, 8);
    EXPECT_COLOUR_NEAR (KnobPicture (slider, 0.0021f).onArc (startAngle), accentColour, 8);
}

TEST (KnobTest, DisabledKnobDimsArcAndPointerOnly)
{
    juce::Slider slider;
    slider.setEnabled (false);
    const KnobPicture knob (slider, 0.5f);

    // Halo (alpha 22) then arc (alpha 89) over the track.
    const auto dimmedArc = over (over (track, accentColour, 22), accentColour, 89);
    EXPECT_COLOUR_NEAR (knob.onArc (1.4f * pi), dimmedArc, 4);
    EXPECT_COLOUR_NEAR (knob.onArc (2.6f * pi), track, 8);
    // The pointer is dimmed to alpha 89 over the cap, while the opposite side stays bare cap.
    EXPECT_COLOUR_NEAR (knob.at (2.0f * pi, 11.0f), over (cap, textColour, 89), 6);
    EXPECT_COLOUR_NEAR (knob.at (pi, 11.0f), cap, 8);
}

TEST (KnobTest, AccentPropertyColoursTheArcButNotTheValueText)
{
    juce::Slider slider;
    slider.getProperties().set ("accent", static_cast<juce::int64> (4288664550LL)); // 0xff9fd3e6
    // The accent property changes the arc colour.
    EXPECT_COLOUR_NEAR (KnobPicture (slider, 1.0f).onArc (1.4f * pi), juce::Colour (0xff9fd3e6), 8);

    DravlinLookAndFeel lookAndFeel;
    slider.setLookAndFeel (&lookAndFeel);
    std::unique_ptr<juce::Label> text (lookAndFeel.createSliderTextBox (slider));
    // The value text keeps accentColour, the mono face and centred justification, whatever accent
    // the slider holds.
    EXPECT_EQ (text->findColour (juce::Label::textColourId), accentColour);
    EXPECT_EQ (text->getFont().getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_EQ (text->getJustificationType(), juce::Justification (juce::Justification::centred));
    // The slider is detached before lookAndFeel goes out of scope, so it never refers to a
    // destroyed look and feel.
    slider.setLookAndFeel (nullptr);
}

TEST (ComboBoxLookTest, DarkBoxWithAmberArrow)
{
    DravlinLookAndFeel lookAndFeel;
    juce::ComboBox box;
    juce::Image image (juce::Image::RGB, 236, 32, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        lookAndFeel.drawComboBox (g, 236, 32, false, 0, 0, 0, 0, box);
    }

    // Column 218 lies in the arrow area at the right. Row 15 is inside the amber arrow, and row 21
    // lies below its apex on the dark body.
    EXPECT_COLOUR_NEAR (image.getPixelAt (218, 15), accentColour, 8);   // inside the arrow
    EXPECT_COLOUR_NEAR (image.getPixelAt (218, 21), darkColour, 8);     // below its apex
    EXPECT_COLOUR_NEAR (image.getPixelAt (100, 16), darkColour, 4);
    // The wide tolerance allows for antialiasing on the one-pixel frame at the top edge.
    EXPECT_COLOUR_NEAR (image.getPixelAt (100, 0), juce::Colour (0xff3a3e45), 40); // the frame
}

TEST (PanelButtonTest, FillFollowsStyleAndState)
{
    struct Case { int style; bool over; bool down; juce::Colour fill; };
    // Style 0 is filled: lighter on hover, darker when pressed, and pressed wins. Any other style
    // is outlined, with an accent tint of 31 on hover and 64 when pressed.
    const Case cases[] {
        { 0, false, false, juce::Colour (0xffffb23f) },
        { 0, true,  false, juce::Colour (0xffffbc58) },
        { 0, false, true,  juce::Colour (0xffd49434) },
        { 0, true,  true,  juce::Colour (0xffd49434) }, // pressed wins over hover
        { 1, false, false, black },
        { 1, true,  false, over (black, accentColour, 31) },
        { 1, true,  true,  over (black, accentColour, 64) },
        { 2, true,  false, over (black, accentColour, 31) }, // any style but 0 is outlined
    };

    for (const auto& c : cases)
    {
        PanelButton button ("KAST", c.style);
        button.setSize (120, 50);
        juce::Image image (juce::Image::RGB, 120, 50, true);
        {
            juce::Graphics g (image);
            g.fillAll (black);
            button.paintButton (g, c.over, c.down);
        }

        const auto where = "style " + juce::String (c.style) + " over " + juce::String ((int) c.over) + " down " + juce::String ((int) c.down);
        // The fill is sampled at (12, 25), left of the text. The outline is sampled on the top
        // edge with a loose tolerance. The text must ink more than 20 pixels in the middle.
        EXPECT_COLOUR_NEAR (image.getPixelAt (12, 25), c.fill, 2) << where;
        if (c.style != 0)
            EXPECT_COLOUR_NEAR (image.getPixelAt (60, 0), accentColour, 90) << where << " outline";
        EXPECT_GT (inkedPixels (image.getClippedImage ({ 30, 10, 60, 30 }), c.fill), 20) << where << " text";
    }
}

TEST (PanelButtonTest, TextIsTranslatedAtEveryPaint)
{
    const auto picture = [] (const juce::String& text)
    {
        PanelButton button (text, 0);
        button.setSize (120, 50);
        // Each picture is a new button rendered over the default black background.
        return renderComponent (button);
    };

    chooseLanguage (false);
    const auto swedishKast = picture ("KAST");
    const auto swedishRoll = picture ("ROLL");

    chooseLanguage (true);
    const auto englishKast = picture ("KAST");
    // Clears the choice again, since this test has no fixture to do so.
    languageInitialised = false;

    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // With English chosen, "KAST" must paint exactly like a literal "ROLL", which shows
    // translation happens at paint time.
    EXPECT_TRUE (same (englishKast, swedishRoll));
    EXPECT_FALSE (same (englishKast, swedishKast));
}

TEST (DiceButtonTest, FivePipsAndStateColours)
{
    struct Case { bool over; bool down; juce::Colour line; juce::Colour fill; };
    // Pressing changes only the fill. The line colour follows hover alone.
    const Case cases[] {
        { false, false, grey, black },
        { true,  false, accentColour, over (black, accentColour, 36) },
        { false, true,  grey, over (black, accentColour, 76) },  // pressed without hover keeps grey
        { true,  true,  accentColour, over (black, accentColour, 76) },
    };

    for (const auto& c : cases)
    {
        DiceButton die;
        die.setSize (22, 22);
        juce::Image image (juce::Image::RGB, 22, 22, true);
        {
            juce::Graphics g (image);
            g.fillAll (black);
            die.paintButton (g, c.over, c.down);
        }

        // Pip centres at 7.2, 11 and 14.8; pixel (x, y) covers x..x+1.
        for (const auto& pip : { juce::Point<int> (7, 7), { 11, 11 }, { 14, 14 }, { 14, 7 }, { 7, 14 } })
            EXPECT_COLOUR_NEAR (image.getPixelAt (pip.x, pip.y), c.line, 60) << pip.toString();

        // Where a six would have its middle pips there is only the fill.
        EXPECT_COLOUR_NEAR (image.getPixelAt (7, 11), c.fill, 2);
        // The middle-row side spots, where a six would have pips, must show the fill.
        EXPECT_COLOUR_NEAR (image.getPixelAt (14, 11), c.fill, 2);
        // Row 1 lies on the die's outline near the top edge.
        EXPECT_COLOUR_NEAR (image.getPixelAt (11, 1), c.line, 90); // outline
    }
}
