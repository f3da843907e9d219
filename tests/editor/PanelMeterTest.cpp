// The panel's timer: the three level meters as they are drawn, the tunnel
// view's live values and the intake knob that only works while synk is "FRI".

#include "PanelTestFixture.h"
#include "editor/DravlinPalette.h"
#include "editor/TunnelView.h"

#include <chrono>
#include <thread>

namespace
{
using namespace panelChild;

// Meter rows from top to bottom; row r's strip starts at y = 570 + 20r.
enum MeterRow { inRow, roomRow, vacuumRow };

// One bar colour per row, in MeterRow order.
const juce::Colour barColours[3] { juce::Colour (0xffc9ced3), accentColour, juce::Colour (0xffd9673a) };

// The drawn width of a meter's bar, from the middle pixel row of the strip:
// each pixel counts by how far its red channel lies from the dark track
// towards the bar colour, so anti-aliased ends count in part.
float drawnBarWidth (const juce::Image& image, int row)
{
    // Samples 6 px into each strip: y = 576, 596 and 616 for the three rows.
    const int y = 570 + 20 * row + 6;
    // Only the red channel is compared, and the ratio below divides by bar - track, so each bar
    // colour's red must differ from the track's.
    const float track = darkColour.getFloatRed();
    const float bar = barColours[row].getFloatRed();
    float width = 0.0f;

    // Covers 446 px (x 374 to 819), which is the full-scale width the tests expect.
    for (int x = 374; x < 820; ++x)
        width += juce::jlimit (0.0f, 1.0f, (image.getPixelAt (x, y).getFloatRed() - track) / (bar - track));

    return width;
}

class MeterTest : public PanelTest
{
protected:
    // Writes the processor's published levels directly, as a processed block would; the panel
    // reads them on its next tick.
    void publish (float in, float wet, float duck)
    {
        processor.inputLevel = in;
        processor.wetLevel = wet;
        processor.duckGain = duck;
    }

    std::array<float, 3> drawnWidths()
    {
        // Renders the whole panel to an image and measures all three bars from that one image.
        const auto image = renderComponent (*panel);
        return { drawnBarWidth (image, inRow), drawnBarWidth (image, roomRow), drawnBarWidth (image, vacuumRow) };
    }
};

TEST_F (MeterTest, MetersAreEmptyBeforeTheProcessorHasRunABlock)
{
    makePanel();
    // With nothing published, even a tick must draw no bar.
    tick();

    for (const float w : drawnWidths())
        EXPECT_NEAR (w, 0.0f, 0.5f);
}

struct MeterCase
{
    float in, wet, duck;
    float inWidth, roomWidth, vacuumWidth;
};

TEST_F (MeterTest, BarsAreLinearInDecibelsFromMinus60ToZeroAndDuckingShowsItsDepth)
{
    // Width is 446 x (dB + 60) / 60, clamped to 0 to 446, and the ducking bar is 446 x (1 - duck).
    // For example, 0.01 is -40 dB, giving 148.67; 0.1 is -20 dB, giving 297.33; duck 0.4 gives
    // 267.6; 0.5 is -6.02 dB, giving 401.25. Levels above 1 or below 0.001, and duck above 1, pin
    // to the ends.
    const MeterCase cases[] {
        { 0.01f, 0.1f, 0.4f, 148.67f, 297.33f, 267.6f },
        { 1.0f, 2.0f, 0.0f, 446.0f, 446.0f, 446.0f },
        { 0.001f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f },
        { -1.0f, 0.5f, 1.5f, 0.0f, 401.25f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.in) + " / " + juce::String (c.wet) + " / " + juce::String (c.duck));
        makePanel(); // a fresh panel starts its meters from empty
        publish (c.in, c.wet, c.duck);
        tick();

        const auto widths = drawnWidths();
        // 0.75 px of slack absorbs the anti-aliased ends.
        EXPECT_NEAR (widths[inRow], c.inWidth, 0.75f);
        EXPECT_NEAR (widths[roomRow], c.roomWidth, 0.75f);
        EXPECT_NEAR (widths[vacuumRow], c.vacuumWidth, 0.75f);
    }
}

TEST_F (MeterTest, ALevelRisesAtOnceAndFallsBackTickByTick)
{
    makePanel();
    publish (1.0f, 0.0f, 1.0f);
    tick();
    // A full-scale level is shown at once, on the first tick.
    EXPECT_NEAR (drawnWidths()[inRow], 446.0f, 0.75f);

    publish (0.0f, 0.0f, 1.0f);
    // When the level drops, the shown value falls by a factor of 0.86 per tick instead of
    // following it.
    tick();
    // 0.86 of full scale: 20 log10 (0.86) = -1.31 dB.
    EXPECT_NEAR (drawnWidths()[inRow], 436.26f, 0.75f);

    // Nine more ticks, ten falling ticks in total.
    for (int i = 1; i < 10; ++i)
        tick();

    // 0.86^10 = 0.2213: -13.10 dB.
    EXPECT_NEAR (drawnWidths()[inRow], 348.63f, 0.75f);
}

TEST_F (MeterTest, TunnelViewGetsTheRoomLevelTimesFourAndTheDuckGain)
{
    makePanel();
    auto& view = child<TunnelView> (tunnelView);
    // Before any tick the view holds its starting values: level 0 and gain 1.
    EXPECT_EQ (view.level, 0.0f);
    EXPECT_EQ (view.vacGain, 1.0f);

    // The view's level is wet times 4, capped at 1: 0.1 gives 0.4, 0.25 gives 1.0, 0.6 gives 2.4,
    // which is capped to 1.0.
    const struct { float wet, duck, level; } cases[] { { 0.1f, 0.7f, 0.4f }, { 0.25f, 0.3f, 1.0f }, { 0.6f, 1.0f, 1.0f } };

    for (const auto& c : cases)
    {
        // A fresh panel for each case, so no decayed level carries over from the previous one.
        makePanel();
        auto& fresh = child<TunnelView> (tunnelView);
        publish (0.0f, c.wet, c.duck);
        tick();
        EXPECT_FLOAT_EQ (fresh.level, c.level) << c.wet;
        EXPECT_FLOAT_EQ (fresh.vacGain, c.duck) << c.wet;
    }
}

TEST_F (PanelTest, IntakeKnobWorksOnlyWhileSynkIsFreeFromTheNextTickOn)
{
    setPlain ("synk", 0.0f);
    makePanel();
    tick();
    EXPECT_TRUE (slider (insug).isEnabled());

    for (const float choice : { 1.0f, 2.0f, 3.0f, 4.0f })
    {
        setPlain ("synk", choice);
        // The slider state is recomputed only in the timer, so changing the parameter alone leaves
        // it as it was.
        EXPECT_TRUE (slider (insug).isEnabled()) << "changes only on the next tick";
        tick();
        EXPECT_FALSE (slider (insug).isEnabled()) << choice;
        // Only the slider is disabled; its caption stays enabled.
        EXPECT_TRUE (label (insug).isEnabled());

        setPlain ("synk", 0.0f);
        tick();
        EXPECT_TRUE (slider (insug).isEnabled()) << choice;
    }

    // Only the intake knob depends on synk.
    setPlain ("synk", 3.0f);
    tick();

    // At synk 3, every knob except insug stays enabled.
    for (int k = 0; k < knobCount; ++k)
        EXPECT_EQ (slider (k).isEnabled(), k != insug) << k;
}

TEST_F (PanelTest, TimerRunsFromTheMessageLoop)
{
    setPlain ("synk", 2.0f);
    makePanel();
    ASSERT_TRUE (slider (insug).isEnabled());

    // Polls the real message loop every 5 ms, for at most 5 s, until the panel's own timer has
    // disabled the intake knob.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    while (slider (insug).isEnabled() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        runPendingMessages();
    }

    EXPECT_FALSE (slider (insug).isEnabled());
}
} // namespace
