/*
 * Paints the language toggle itself instead of showing its button text: a rounded outline with SV
 * in the left half and EN in the right half. The language in force is drawn in activeColour and
 * the other in inactiveColour.
 */
#include "LanguageButton.h"
#include "DravlinFonts.h"
#include "Language.h"

namespace sprak
{
Knapp::Knapp()
    : juce::Button ("SV | EN")
{
    setTooltip ("Svenska / English");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Knapp::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    // One pixel less than the bounds, together with the 0.5 offset below, keeps the 1-pixel
    // outline inside the component.
    const float w = juce::jmax ((float) getWidth() - 1.0f, 0.0f);
    const float h = juce::jmax ((float) getHeight() - 1.0f, 0.0f);

    g.setColour (shouldDrawButtonAsHighlighted ? activeColour.withAlpha ((juce::uint8) 178) : outlineColour);
    g.drawRoundedRectangle ({ 0.5f, 0.5f, w, h }, 3.0f, 1.0f);

    g.setFont (makeFont (juce::jmin (h * 0.72f, 11.0f), juce::Font::bold, 0.0f));

    const bool english = isEnglishActive();
    const juce::Rectangle<float> left { 0.5f, 0.5f, w / 2.0f, h };
    const juce::Rectangle<float> right { 0.5f + w / 2.0f, 0.5f, w / 2.0f, h };

    g.setColour (english ? inactiveColour : activeColour);
    g.drawText ("SV", left, juce::Justification::centred, false);
    g.setColour (english ? activeColour : inactiveColour);
    g.drawText ("EN", right, juce::Justification::centred, false);
}
} // namespace sprak
