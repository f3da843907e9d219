/*
 * Tests the tunnel view's fifteen readouts and its drawing. makeTunnelReadouts turns a
 * TunnelReadoutInputs and a width into texts, colours and x positions, which are checked directly.
 * TunnelView paints the same readouts from the processor's parameters, its stored insugMs and its
 * own level and vacGain fields. Painted texts are captured with recordTexts, and pixels are
 * captured with renderComponent. The fixture puts the view into the non-English captions at 944 x
 * 212. It clears languageInitialised afterwards so that the next test decides the language afresh.
 */
#include "EditorTestSupport.h"
#include "editor/DravlinPalette.h"
#include "editor/Language.h"
#include "editor/TunnelView.h"
#include "processor/DravlinProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Expected colour of the vacuum readout once it passes 40 %. The cases below show 0.6 giving 40 %
// in valueGrey, while 0.59 gives 41 % in this colour.
const juce::Colour warning { 0xffd9673a };

// The captions hold "Ö" and "·", so the literal is decoded as UTF-8 rather than taken byte by
// byte.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// A drawn text shows the expected one whole, or, where it is wider than its box,
// its beginning followed by an ellipsis (the pipes caption in bold DejaVu Sans).
::testing::AssertionResult showsText (const juce::String& drawn, const juce::String& expected)
{
    // Recorded texts come back without spaces, so the expected text is put into the same form
    // before comparing.
    const auto wanted = withoutSpaces (expected);
    if (drawn == wanted)
        return ::testing::AssertionSuccess();

    // Either ellipsis form is accepted. The part before it must be at least five characters and a
    // prefix of the expected text, so "RÖREN·11:…" passes for the pipes caption while a lone "…"
    // does not.
    for (const auto* ellipsis : { "...", u8"…" })
    {
        const auto mark = juce::String::fromUTF8 (ellipsis);
        if (drawn.endsWith (mark))
        {
            const auto shown = drawn.dropLastCharacters (mark.length());
            if (shown.length() >= 5 && wanted.startsWith (shown))
                return ::testing::AssertionSuccess();
        }
    }

    return ::testing::AssertionFailure() << "drew \"" << drawn << "\" for \"" << expected << "\"";
}

// One expected readout: its text and its colour.
struct Line
{
    juce::String text;
    juce::Colour colour;
};

class TunnelViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        chooseLanguage (false);
        setParameters (29.0f, 220.0f, 0.4f, 0.5f);
        // insugMs is not a parameter, so it is stored on the processor directly.
        processor.insugMs.store (121.0f);
        // This is the same width that the readout tests pass to makeTunnelReadouts, so the two
        // sets of numbers match.
        view.setSize (944, 212);
    }

    void TearDown() override { languageInitialised = false; }

    // The parameter takes a normalised value, so the plain value is converted first. A missing id
    // fails the test but returns only from this helper.
    void setParameter (const char* id, float plain)
    {
        auto* parameter = processor.parameterTree.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    void setParameters (float lengd, float diameter, float kondens, float skarv)
    {
        setParameter ("lengd", lengd);
        setParameter ("diameter", diameter);
        setParameter ("kondens", kondens);
        setParameter ("skarv", skarv);
    }

    // Paints the view onto a canvas of its current size and returns the texts in drawing order.
    // The optional image is passed on to recordTexts.
    std::vector<DrawnText> drawnTexts (juce::Image* image = nullptr)
    {
        return recordTexts (view.getWidth(), view.getHeight(), [this] (juce::Graphics& g) { view.paint (g); }, image);
    }

    // Uses a white background, so pixels outside the view's rounded corner stay white, as the
    // narrow-view test relies on.
    juce::Image render() { return renderComponent (view, juce::Colours::white); }

    DravlinProcessor processor;
    TunnelView view { processor };
};

// The fifteen readouts of a default tunnel in drawing order.
const std::vector<Line> defaultLines {
    { utf8 (u8"RÖREN · 11 : 17 : 29 : 43"), captionGrey },
    { "R1   11.0 ms", valueGrey },
    { "R2   17.0 ms", valueGrey },
    { "R3   29.0 ms", accentColour },
    { "R4   43.0 ms", valueGrey },
    { "SKARV  L / R", captionGrey },
    { "6.5 / 9.5 ms", valueGrey },
    { "RESONANS", captionGrey },
    { "220 Hz", accentColour },
    { "SVANS", captionGrey },
    { "ca 1.2 s", valueGrey },
    { "INSUG", captionGrey },
    { "121 ms", valueGrey },
    { "VAKUUM NU", captionGrey },
    { "0 %", valueGrey },
};
} // namespace

// With default inputs, the seven lines about the pipes and the split go in the left column at x
// 18, and the other eight go at x 756.
TEST (TunnelReadoutTest, DefaultsGiveTheFifteenTextsInTheirColumns)
{
    const auto readouts = makeTunnelReadouts ({}, 944.0f);
    ASSERT_EQ (readouts.size(), defaultLines.size());

    for (size_t i = 0; i < readouts.size(); ++i)
    {
        EXPECT_EQ (readouts[i].text, defaultLines[i].text) << i;
        EXPECT_EQ (readouts[i].colour, defaultLines[i].colour) << i;
        EXPECT_FLOAT_EQ (readouts[i].x, i < 7 ? 18.0f : 756.0f) << i;
    }
}

TEST (TunnelReadoutTest, ExtremeValuesFormatAsTheyShould)
{
    struct Case { TunnelReadoutInputs in; size_t line; const char* text; juce::Colour colour; };
    // Starts from default inputs and applies one change, so each case differs from the defaults
    // only where it says.
    const auto with = [] (auto change) { TunnelReadoutInputs in; change (in); return in; };

    // R3 equals lengd, and the other pipes scale with it: 43/29 and 126/85 are both about 1.48.
    // The split is 13 and 19 ms times skarv, and the vacuum is (1 - vacGain) in percent, where
    // 37.5 ms rounds to 38.
    const Case cases[] {
        { with ([] (auto& in) { in.lengd = 85.0f; }), 4, "R4  126.0 ms", valueGrey },
        { with ([] (auto& in) { in.lengd = 5.0f; }), 1, "R1    1.9 ms", valueGrey },
        { with ([] (auto& in) { in.skarv = 0.0f; }), 6, "0.0 / 0.0 ms", valueGrey },
        { with ([] (auto& in) { in.skarv = 1.0f; }), 6, "13.0 / 19.0 ms", valueGrey },
        { with ([] (auto& in) { in.diameter = 600.0f; }), 8, "600 Hz", accentColour },
        { with ([] (auto& in) { in.kondens = 1.0f; in.lengd = 5.0f; }), 10, "ca 0.2 s", valueGrey },
        { with ([] (auto& in) { in.kondens = 0.0f; in.lengd = 85.0f; }), 10, "ca 3.3 s", valueGrey },
        { with ([] (auto& in) { in.kondens = 7.0f; in.lengd = 500.0f; }), 10, "ca 0.5 s", valueGrey }, // clamped
        { with ([] (auto& in) { in.insugMs = 37.5f; }), 12, "38 ms", valueGrey },
        { with ([] (auto& in) { in.vacGain = 1.0f; }), 14, "0 %", valueGrey },
        { with ([] (auto& in) { in.vacGain = 0.6f; }), 14, "40 %", valueGrey },
        { with ([] (auto& in) { in.vacGain = 0.59f; }), 14, "41 %", warning },
        { with ([] (auto& in) { in.vacGain = 0.0f; }), 14, "100 %", warning },
    };

    for (const auto& c : cases)
    {
        const auto readouts = makeTunnelReadouts (c.in, 944.0f);
        EXPECT_EQ (readouts[c.line].text, c.text);
        EXPECT_EQ (readouts[c.line].colour, c.colour) << c.text;
    }
}

TEST_F (TunnelViewTest, PaintDrawsTheReadoutsOfTheCurrentParameters)
{
    juce::Image image;
    // The image is handed to recordTexts along with the painting.
    const auto texts = drawnTexts (&image);

    ASSERT_EQ (texts.size(), defaultLines.size());
    for (size_t i = 0; i < texts.size(); ++i)
    {
        EXPECT_TRUE (showsText (texts[i].text, defaultLines[i].text)) << i;
        EXPECT_EQ (texts[i].colour, defaultLines[i].colour) << defaultLines[i].text;
    }

    // The left column is drawn from x 18, the right one ends near 926.
    EXPECT_NEAR (texts[0].start.x, 18.0f, 1.0f);
    // Index 8 is the resonance value, which sits in the right column.
    EXPECT_GT (texts[8].start.x, 850.0f);

    // These are the extreme cases from the readout test, pushed through real parameters, to show
    // that paint reads the current values.
    setParameters (85.0f, 600.0f, 0.0f, 1.0f);
    processor.insugMs.store (250.0f);
    // A vacGain of 0.25 gives 75 % vacuum, past the 40 % limit, so the warning colour is expected.
    view.vacGain = 0.25f;
    const auto changed = drawnTexts();
    ASSERT_EQ (changed.size(), 15u);
    // The spaces are gone here as well, so "R4  126.0 ms" is recorded as "R4126.0ms".
    EXPECT_EQ (changed[4].text, "R4126.0ms");
    EXPECT_EQ (changed[6].text, "13.0/19.0ms");
    EXPECT_EQ (changed[8].text, "600Hz");
    EXPECT_EQ (changed[10].text, "ca3.3s");
    EXPECT_EQ (changed[12].text, "250ms");
    EXPECT_EQ (changed[14].text, "75%");
    EXPECT_EQ (changed[14].colour, warning);
}

TEST_F (TunnelViewTest, EnglishChangesTheCaptionsOnly)
{
    chooseLanguage (true);
    const auto texts = drawnTexts();
    ASSERT_EQ (texts.size(), 15u);

    const std::pair<size_t, const char*> captions[] {
        { 0, u8"THE PIPES · 11 : 17 : 29 : 43" }, { 5, "SPLIT  L / R" }, { 7, "RESONANCE" },
        { 9, "TAIL" }, { 11, "INTAKE" }, { 13, "VACUUM NOW" },
    };
    for (const auto& [index, english] : captions)
        EXPECT_TRUE (showsText (texts[index].text, utf8 (english)));

    // Values are the same in both languages. Only the six captions above change.
    for (size_t i : { 1u, 2u, 3u, 4u, 6u, 8u, 10u, 12u, 14u })
        EXPECT_EQ (texts[i].text, withoutSpaces (defaultLines[i].text)) << i;
}

TEST_F (TunnelViewTest, CaptionTextReallyRenders)
{
    const auto image = render();
    // This is the box where the pipes caption starts. More than 40 pixels brighter than 0.3 means
    // glyphs were actually drawn, not just recorded.
    const auto caption = image.getClippedImage ({ 18, 16, 170, 14 });
    int inked = 0;
    for (int y = 0; y < caption.getHeight(); ++y)
        for (int x = 0; x < caption.getWidth(); ++x)
            inked += caption.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;

    EXPECT_GT (inked, 40);
}

namespace
{
// Brightest pixel of a column between two rows.
float brightestIn (const juce::Image& image, int x, int fromY, int toY)
{
    // Returns 0 for an empty row range, since brightness is never negative.
    float brightest = 0.0f;
    for (int y = fromY; y < toY; ++y)
        brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
    return brightest;
}
} // namespace

TEST_F (TunnelViewTest, SeamSplitsTheRingsOnlyAboveTwoHundredths)
{
    // Full level so that the rings are bright. At 944 x 212 the centre is (472, 106);
    // rows above the glow (which ends above row 74) show where the rings cross the middle.
    view.level = 1.0f;
    // Each call changes skarv and renders again, so the readings below depend on the order of the
    // calls.
    const auto middleBrightness = [this] (float skarv)
    {
        setParameter ("skarv", skarv);
        return brightestIn (render(), 472, 12, 70);
    };
    const auto offCentreBrightness = [this]
    {
        return brightestIn (render(), 440, 12, 70);
    };

    // Just under the threshold at 0.02, no seam is drawn, so the centre column still shows the
    // rings.
    const auto noSeam = middleBrightness (0.02f);
    const auto seam = middleBrightness (0.021f);
    // This column is rendered at skarv 0.021, with the seam present but outside this column.
    const auto beside = offCentreBrightness();

    EXPECT_GT (noSeam, 0.5f);
    // Above the threshold, the seam must cut the centre's brightness below 60 % of the seam-free
    // value.
    EXPECT_LT (seam, 0.6f * noSeam);
    EXPECT_GT (beside, 0.5f); // the rings themselves are still there

    // At skarv 1 the seam is 6 pixels wide and opaque: nothing of a ring shows.
    setParameter ("skarv", 1.0f);
    const auto wide = render();
    // These five columns around the centre at 472 all fall inside the six-pixel seam.
    for (int x = 470; x < 475; ++x)
        EXPECT_LT (brightestIn (wide, x, 12, 70), 0.06f) << x;
}

TEST_F (TunnelViewTest, NarrowViewDrawsNoTunnelButAllReadouts)
{
    view.level = 1.0f;

    // Counts pixels brighter than 0.1 in rows 12 to 199 of a column range.
    const auto tunnelInk = [] (const juce::Image& image, int fromX, int toX)
    {
        int inked = 0;
        for (int y = 12; y < 200; ++y)
            for (int x = fromX; x < toX; ++x)
                inked += image.getPixelAt (x, y).getBrightness() > 0.1f ? 1 : 0;
        return inked;
    };

    view.setSize (460, 212); // a 60-pixel drawing area from x 200
    EXPECT_GT (tunnelInk (render(), 200, 260), 100);

    // The same arithmetic that gives 460 a 60-pixel area leaves no drawing area at 399, so no
    // rings are drawn at all.
    view.setSize (399, 212);
    const auto narrow = render();
    EXPECT_EQ (tunnelInk (narrow, 190, 210), 0); // between the two readout columns
    EXPECT_EQ (drawnTexts().size(), 15u);
    EXPECT_EQ (narrow.getPixelAt (0, 0), juce::Colours::white); // outside the rounded corner
    EXPECT_LT (narrow.getPixelAt (199, 205).getBrightness(), 0.1f); // background inside
    EXPECT_GT (narrow.getPixelAt (199, 211).getBrightness(), 0.1f); // frame at the bottom edge
}
