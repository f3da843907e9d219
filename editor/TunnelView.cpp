/*
 * Paints the tunnel display: a dark rounded card and nested rings between two 200-pixel margins,
 * then text readouts in those margins and a frame on top. The rings' size, depth, colour and lean
 * follow the plain values of lengd, diameter, kondens and skarv, and their glow follows the view's
 * level and vacGain. makeTunnelReadouts turns these values, plus the processor's insugMs, into
 * fifteen Swedish texts. drawCaption and drawValue translate each text at paint time, so a
 * language switch only needs a repaint.
 */
#include "TunnelView.h"
#include "DravlinFonts.h"
#include "DravlinPalette.h"
#include "Language.h"
#include "engine/EngineParameters.h"
#include "processor/DravlinProcessor.h"
#include "processor/ParameterIds.h"

namespace
{
const juce::Colour frameColour { 0xff33363c };

// Width of the margins that hold the readouts.
constexpr float margin = 200.0f;

juce::String oneDecimal (float value)
{
    return juce::String (static_cast<double> (value), 1);
}
} // namespace

std::array<TunnelReadout, 15> makeTunnelReadouts (const TunnelReadoutInputs& in, float viewWidth)
{
    const auto left = juce::Justification (juce::Justification::centredLeft);
    const auto right = juce::Justification (juce::Justification::centredRight);
    const float leftX = 18.0f;
    // 188 is the 170-pixel text box plus 18, so right-aligned text ends 18 pixels from the right
    // edge, mirroring leftX.
    const float rightX = viewWidth - 188.0f;

    const auto tail = decaySeconds (in.kondens, in.lengd);

    const auto caption = [] (const char* utf8, float x, float y, juce::Justification j)
    {
        return TunnelReadout { juce::String::fromUTF8 (utf8), x, y, captionGrey, j, true };
    };
    const auto value = [] (const juce::String& text, float x, float y, juce::Colour colour, juce::Justification j)
    {
        return TunnelReadout { text, x, y, colour, j, false };
    };
    const auto pipe = [&] (int r)
    {
        // The text is "R" and the 1-based pipe number, two spaces, the delay with one decimal
        // padded to five characters, then " ms". The third pipe is drawn in accentColour.
        return value ("R" + juce::String (r + 1) + "  " + oneDecimal (in.lengd * pipeRatios[r]).paddedLeft (' ', 5) + " ms",
                      leftX, 40.0f + 22.0f * static_cast<float> (r), r == 2 ? accentColour : valueGrey, left);
    };

    // Seven left-column entries and eight right-column entries fill the 15 slots. Example: skarv
    // 0.5 gives "6.5 / 9.5 ms", and vacGain 0.4 gives "60 %" in warmColour because it is below
    // 0.6.
    return { {
        caption (u8"RÖREN · 11 : 17 : 29 : 43", leftX, 16.0f, left),
        pipe (0),
        pipe (1),
        pipe (2),
        pipe (3),
        caption (u8"SKARV  L / R", leftX, 140.0f, left),
        value (oneDecimal (13.0f * in.skarv) + " / " + oneDecimal (19.0f * in.skarv) + " ms",
               leftX, 160.0f, valueGrey, left),

        caption (u8"RESONANS", rightX, 16.0f, right),
        value (juce::String (juce::roundToInt (in.diameter)) + " Hz", rightX, 34.0f, accentColour, right),
        caption (u8"SVANS", rightX, 64.0f, right),
        value ("ca " + oneDecimal (tail) + " s", rightX, 82.0f, valueGrey, right),
        caption (u8"INSUG", rightX, 112.0f, right),
        value (juce::String (juce::roundToInt (in.insugMs)) + " ms", rightX, 130.0f, valueGrey, right),
        caption (u8"VAKUUM NU", rightX, 160.0f, right),
        value (juce::String (juce::roundToInt ((1.0f - in.vacGain) * 100.0f)) + " %", rightX, 178.0f,
               in.vacGain < 0.6f ? warmColour : valueGrey, right),
    } };
}

TunnelView::TunnelView (DravlinProcessor& p) : processor (p) {}

TunnelView::~TunnelView() = default;

float TunnelView::readRawParameter (const char* parameterID) const
{
    return processor.getParameterPlainValue (parameterID);
}

void TunnelView::drawCaption (juce::Graphics& g, const juce::String& text, float x, float y,
                              juce::Justification justification) const
{
    g.setColour (captionGrey);
    g.setFont (makeFont (10.0f, juce::Font::bold, 0.24f));
    g.drawText (translate (text), juce::Rectangle<float> (x, y, 170.0f, 14.0f), justification, true);
}

void TunnelView::drawValue (juce::Graphics& g, const juce::String& text, float x, float y,
                            juce::Colour colour, juce::Justification justification) const
{
    g.setColour (colour);
    g.setFont (makeMonoFont (13.0f));
    g.drawText (translate (text), juce::Rectangle<float> (x, y, 170.0f, 18.0f), justification, true);
}

void TunnelView::paint (juce::Graphics& g)
{
    const auto W = static_cast<float> (getWidth());
    const auto H = static_cast<float> (getHeight());

    g.setColour (darkColour);
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 10.0f);

    const auto L = readRawParameter (ParameterIds::lengd);
    const auto D = readRawParameter (ParameterIds::diameter);
    const auto K = readRawParameter (ParameterIds::kondens);
    const auto S = readRawParameter (ParameterIds::skarv);

    // Normalises lengd over 5..85 and diameter over 150..600 to the range 0..1, clamped; for
    // example, lengd 45 gives 0.5.
    const auto lenN = juce::jlimit (0.0f, 1.0f, (L - 5.0f) / 80.0f);
    const auto diaN = juce::jlimit (0.0f, 1.0f, (D - 150.0f) / 450.0f);

    // The drawing area between the two readout margins.
    const auto areaX = margin;
    const auto areaY = 10.0f;
    // Width left between the margins, never negative: an 800-pixel view gives w 400 and cx 400.
    const auto w = juce::jmax (0.0f, juce::jmax (0.0f, W - margin) - margin);
    const auto h = juce::jmax (0.0f, H - 20.0f);
    const auto cx = areaX + 0.5f * w;
    const auto cy = areaY + 0.5f * h;

    const auto ringColour = accentColour.interpolatedWith (coolColour, 0.85f * K);
    // Ring brightness is 0.3 at zero level and rises to 1.0 when level and vacGain are both 1.
    const auto glow = 0.3f + (0.35f + 0.65f * vacGain) * (0.7f * juce::jlimit (0.0f, 1.0f, level));

    // A larger diameter narrows the outermost ring, from 1.05 w at diaN 0 down to 0.6 w at diaN 1.
    const auto outerW = 1.05f * w + (0.6f * w - 1.05f * w) * diaN;
    const auto outerH = 0.42f * outerW;
    // Each inner ring is shrink times the size of the previous one. A longer lengd shrinks the
    // rings less, so the tunnel looks deeper.
    const auto shrink = 0.7f + 0.18f * lenN;

    g.saveState();
    g.reduceClipRegion (juce::roundToInt (areaX), juce::roundToInt (areaY), juce::roundToInt (w), juce::roundToInt (h));

    // Each half draws the whole ring set leaning its own way, clipped to its side,
    // so that skarv 0 gives one symmetric tunnel.
    const auto drawHalf = [&] (int clipX, int clipW, float lean)
    {
        g.saveState();
        g.reduceClipRegion (clipX, 0, clipW, getHeight());

        float s = 1.0f;

        for (int j = 0; j < 18; ++j)
        {
            const auto rw = s * outerW;
            const auto rh = s * outerH;
            // Ring j is shifted by skarv * j * lean pixels, so the inner rings drift furthest. The
            // left half leans -1.3 and the right half 1.9.
            const auto x = S * static_cast<float> (j) * lean + cx - 0.5f * rw;
            const auto y = cy - 0.5f * rh;

            // Alpha fades from 0.75 * glow for the outermost ring down to 1/18 of that for the
            // innermost ring.
            g.setColour (ringColour.withAlpha ((1.0f - static_cast<float> (j) / 18.0f) * 0.75f * glow));
            g.drawRoundedRectangle (x, y, rw, rh, 0.45f * rh, juce::jmax (1.0f, 2.4f * s));
            s *= shrink;
        }

        g.restoreState();
    };

    drawHalf (static_cast<int> (margin), static_cast<int> (cx - margin), -1.3f);
    drawHalf (static_cast<int> (cx), static_cast<int> (margin + w - cx), 1.9f);

    // A dark seam 4 * skarv + 2 pixels wide is drawn at the centre only above skarv 0.02, growing
    // more opaque as skarv rises.
    if (S > 0.02f)
    {
        g.setColour (darkColour.withAlpha (0.5f + 0.5f * S));
        g.fillRect (juce::Rectangle<float> (cx - 1.0f - 2.0f * S, 10.0f, 4.0f * S + 2.0f, h));
    }

    for (int k = 1; k <= 6; ++k)
    {
        // Six filled ellipses run from the largest (n 6) to the smallest (n 1) with rising alpha,
        // so the centre gathers the most glow. At level 0, the largest has P = 5 * 6 * 0.6 + 4 =
        // 22.
        const auto n = static_cast<float> (7 - k);
        const auto P = 5.0f * n * (level + 0.6f) + 4.0f;
        g.setColour (ringColour.withAlpha (0.045f * static_cast<float> (k) * glow));
        g.fillEllipse (cx - P, cy - 0.6f * P, 2.0f * P, 1.2f * P);
    }

    // Removes the ring clip so the readouts in the margins are not cut off.
    g.restoreState();

    TunnelReadoutInputs in;
    in.lengd = L;
    in.diameter = D;
    in.kondens = K;
    in.skarv = S;
    in.insugMs = processor.insugMs.load();
    in.vacGain = vacGain;

    for (const auto& readout : makeTunnelReadouts (in, W))
    {
        if (readout.isCaption)
            drawCaption (g, readout.text, readout.x, readout.y, readout.justification);
        else
            drawValue (g, readout.text, readout.x, readout.y, readout.colour, readout.justification);
    }

    g.setColour (frameColour);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, W - 1.0f), juce::jmax (0.0f, H - 1.0f), 10.0f, 1.0f);
}
