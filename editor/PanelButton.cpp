/*
 * Paints a panel button in one of two looks, chosen by style at construction. The text is drawn
 * through translate at every paint, so the stored button text stays the Swedish key.
 */
#include "PanelButton.h"
#include "DravlinFonts.h"
#include "DravlinPalette.h"
#include "Language.h"

PanelButton::PanelButton (const juce::String& buttonText, int buttonStyle)
    : juce::Button (buttonText), style (buttonStyle)
{
}

void PanelButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    const juce::Rectangle<float> r (0.5f, 0.5f,
                                    static_cast<float> (juce::jmax (getWidth() - 1, 0)),
                                    static_cast<float> (juce::jmax (getHeight() - 1, 0)));
    constexpr float corner = 8.0f;

    if (style == 0)
    {
        // Solid look: the fill darkens while the button is pressed and brightens under the mouse,
        // and the text is then drawn in cardColour over it.
        g.setColour (down ? accentColour.darker (0.2f)
                          : over ? accentColour.brighter (0.15f) : accentColour);
        g.fillRoundedRectangle (r, corner);
        g.setColour (cardColour);
        g.setFont (makeFont (17.0f, juce::Font::bold, 0.2f));
    }
    else
    {
        // Outlined look: the fill is fully transparent at rest and tints only while the button is
        // hovered or pressed.
        g.setColour (accentColour.withAlpha (down ? 0.25f : over ? 0.12f : 0.0f));
        g.fillRoundedRectangle (r, corner);
        g.setColour (accentColour);
        g.drawRoundedRectangle (r, corner, 1.2f);
        g.setFont (makeFont (15.0f, juce::Font::bold, 0.2f));
    }

    // Translated at every paint, so the button follows the language in force.
    g.drawText (translate (getButtonText()), r, juce::Justification::centred, true);
}
