/*
 * Paints the section die. It draws a rounded outline inset by 1.5 px, fills it with the accent
 * colour on hover or press, and places five pips as fractions of the inset box, so the pips scale
 * with the button.
 */
#include "DiceButton.h"
#include "DravlinPalette.h"
#include "Language.h"

DiceButton::DiceButton() : juce::Button ("dice")
{
    setTooltip (translateLiteral (u8"Släng tärningen för bara den här sektionen"));
}

void DiceButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    // The 1.5 px inset on each side keeps the 1.2 px outline inside the bounds. jmax stops a
    // button under 3 px from giving a negative size.
    const auto w = static_cast<float> (juce::jmax (getWidth() - 3, 0));
    const auto h = static_cast<float> (juce::jmax (getHeight() - 3, 0));
    const juce::Rectangle<float> r (1.5f, 1.5f, w, h);

    g.setColour (down ? accentColour.withAlpha (0.3f)
                      : over ? accentColour.withAlpha (0.14f) : juce::Colour (0x00000000));
    g.fillRoundedRectangle (r, 4.0f);

    const auto line = over ? accentColour : captionGrey;
    g.setColour (line);
    g.drawRoundedRectangle (r, 4.0f, 1.2f);

    // The pip size follows the width alone, also for a die that is not square.
    const auto d = 0.13f * w;
    static constexpr float pips[5][2] { { 0.3f, 0.3f }, { 0.5f, 0.5f }, { 0.7f, 0.7f }, { 0.7f, 0.3f }, { 0.3f, 0.7f } };

    for (const auto& pip : pips)
        g.fillEllipse (1.5f + pip[0] * w - 0.5f * d, 1.5f + pip[1] * h - 0.5f * d, d, d);
}
