/*
 * Paints the panel's fixed artwork and runs its meter timer. paint draws the card, the heading,
 * three section cards, two badges and three meters from display values. On each tick,
 * timerCallback smooths those values from the processor's atomic levels. The same tick passes the
 * vacuum gain and room level to the tunnel view, and enables the INSUG knob only while sync is
 * free. meterNormalise and smoothMeter hold the meters' shared maths.
 */
#include "DravlinPanel.h"
#include "DravlinFonts.h"
#include "DravlinPalette.h"
#include "Language.h"
#include "processor/DravlinProcessor.h"
#include "processor/ParameterIds.h"

#include <cmath>

namespace
{
struct SectionText
{
    const char* title;    // drawn as written in both languages
    const char* subtitle; // drawn through translate
};

// Indexed by section, like sectionX, so both arrays must list the sections in the same order.
constexpr std::array<SectionText, 3> sectionTexts { {
    { "TUNNEL", u8"rummets geometri" },
    { "TRYCK", "dynamiken" },
    { "SUBSTANS", u8"karaktären" },
} };

const juce::Colour ruleColour { 0xff2a2d32 };

void drawBadge (juce::Graphics& g, const char* utf8Text, int x)
{
    // The badges share the sync box's row (y 494, 272 px wide), one under each outer section. The
    // x values 44 and 684 are sectionX plus 16.
    const auto left = (float) x;
    g.setColour (outlineGrey);
    g.drawRoundedRectangle ({ left + 0.5f, 494.5f, 272.0f, 24.0f }, 4.0f, 1.0f);
    g.setColour (valueGrey);
    g.setFont (makeMonoFont (11.0f));
    g.drawText (translateLiteral (utf8Text), juce::Rectangle<float> (left, 494.0f, 272.0f, 25.0f),
                juce::Justification::centred, true);
}

void drawMeter (juce::Graphics& g, const juce::String& label, float level, juce::Colour colour, int row)
{
    // Rows are 20 px apart: IN, RUMMET and VAKUUM sit at y 570, 590 and 610, inside the strip that
    // timerCallback repaints.
    const auto y = (float) (570 + 20 * row);

    g.setColour (captionGrey);
    g.setFont (makeFont (9.0f, juce::Font::bold, 0.22f));
    g.drawText (translate (label), juce::Rectangle<float> (300.0f, y, 70.0f, 12.0f),
                juce::Justification::centredLeft, true);

    const juce::Rectangle<float> track { 374.0f, y + 1.0f, 446.0f, 10.0f };
    g.setColour (darkColour);
    g.fillRoundedRectangle (track, 3.0f);

    g.setColour (colour);
    // The level is clamped, so the fill never passes the track's end or turns negative.
    g.fillRoundedRectangle (track.withWidth (446.0f * juce::jlimit (0.0f, 1.0f, level)), 3.0f);
}
} // namespace

float meterNormalise (float level)
{
    // Zero or negative levels count as -60 dB, which avoids taking log10 of zero. For example, 0.1
    // is -20 dB and gives (-20 + 60) / 60 ≈ 0.67; 1.0 and louder give 1.
    const float db = level > 0.0f ? juce::jmax (20.0f * std::log10 (level), -60.0f) : -60.0f;
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
}

void smoothMeter (float& display, float level)
{
    // A rise shows at once, and a fall is a one-pole release. Display 0.5 with level 0 gives 0.43,
    // then 0.37, so it drops about 14% per 33 ms tick.
    display = level > display ? level : display * 0.86f + level * 0.14f;
}

void DravlinPanel::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.fillAll (juce::Colour (0xff0e0f11));

    const juce::Rectangle<float> card { 0.5f, 0.5f, juce::jmax (0.0f, width - 1.0f), juce::jmax (0.0f, height - 1.0f) };
    g.setColour (cardColour);
    g.fillRoundedRectangle (card, 14.0f);
    g.setColour (ruleColour);
    g.drawRoundedRectangle (card, 14.0f, 1.0f);

    g.setColour (textColour);
    g.setFont (makeFont (42.0f, juce::Font::bold, 0.14f));
    g.drawText (translate ("DRAVLIN"), juce::Rectangle<float> (28.0f, 20.0f, 260.0f, 48.0f),
                juce::Justification::centredLeft, true);

    const auto headingFont = makeFont (11.0f, juce::Font::bold, 0.22f);
    g.setColour (captionGrey);
    g.setFont (headingFont);
    g.drawText (translateLiteral (u8"KÄLLARKAMMARE · ASYMMETRISK TUNNEL"),
                juce::Rectangle<float> (290.0f, 30.0f, 360.0f, 16.0f), juce::Justification::centredLeft, true);

    g.setColour (accentColour);
    g.setFont (headingFont);
    g.drawText (translateLiteral (u8"VELDRAMOSSEN · ZANDRIVELT AUDIO"),
                juce::Rectangle<float> (290.0f, 48.0f, 360.0f, 16.0f), juce::Justification::centredLeft, true);

    g.setColour (ruleColour);
    g.fillRect (juce::Rectangle<int> (28, 82, 944, 1));

    for (size_t s = 0; s < sectionX.size(); ++s)
    {
        const auto x0 = (float) sectionX[s];

        g.setColour (juce::Colour (0xff1c1e22));
        g.fillRoundedRectangle ({ x0, 322.0f, 304.0f, 214.0f }, 10.0f);
        g.setColour (ruleColour);
        g.drawRoundedRectangle ({ x0 + 0.5f, 322.5f, 303.0f, 213.0f }, 10.0f, 1.0f);

        g.setColour (captionGrey);
        g.setFont (makeFont (11.0f, juce::Font::bold, 0.24f));
        g.drawText (juce::String::fromUTF8 (sectionTexts[s].title),
                    juce::Rectangle<float> (x0 + 16.0f, 334.0f, 120.0f, 14.0f),
                    juce::Justification::centredLeft, true);

        g.setColour (juce::Colour (0xff5e636a));
        g.setFont (makeFont (11.0f, juce::Font::plain, 0.0f));
        g.drawText (translateLiteral (sectionTexts[s].subtitle),
                    juce::Rectangle<float> (x0 + 100.0f, 334.0f, 160.0f, 14.0f),
                    juce::Justification::centredLeft, true);
    }

    drawBadge (g, u8"4 RÖR · HOUSEHOLDER · MAX 0.97", 44);
    drawBadge (g, u8"MONO-GRIP 150 Hz · ALLTID PÅ", 684);

    g.setColour (ruleColour);
    g.fillRect (juce::Rectangle<int> (28, 548, 944, 1));

    drawMeter (g, "IN", meterNormalise (inDisplay), valueGrey, 0);
    drawMeter (g, "RUMMET", meterNormalise (roomDisplay), accentColour, 1);
    // Ducking depth, not a level: empty while nothing is pressed down.
    drawMeter (g, "VAKUUM", 1.0f - vacDisplay, warmColour, 2);
}

float DravlinPanel::readSyncValue() const
{
    return processor->getParameterPlainValue (ParameterIds::synk);
}

void DravlinPanel::timerCallback()
{
    // The processor's levels are atomics, and each is loaded once per tick.
    smoothMeter (inDisplay, processor->inputLevel.load());
    smoothMeter (roomDisplay, processor->wetLevel.load());

    const float vac = processor->duckGain.load();
    // The vacuum gain is not smoothed. It is shown and passed on exactly as loaded.
    vacDisplay = vac;

    tunnelView.vacGain = vac;
    // The smoothed room level is scaled by 4, so a room at 0.25 already shows fully in the tunnel
    // view.
    tunnelView.level = juce::jlimit (0.0f, 1.0f, 4.0f * roomDisplay);
    tunnelView.repaint();

    // The knob's own intake time only counts while synk stands on "FRI".
    const bool free = juce::roundToInt (readSyncValue()) == 0;
    auto& insugSlider = insugKnob->slider;

    // The knob changes state only when the sync setting crosses free. While synced it is greyed
    // out by the look-and-feel's 35% alpha.
    if (insugSlider.isEnabled() != free)
        insugSlider.setEnabled (free);

    // Only the meter strip is repainted each tick, x 300 to 880 and y 560 to 630, which covers all
    // three meter rows and their labels.
    repaint (300, 560, 580, 70);
}
