#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sprak
{
// The small "SV | EN" toggle over the panel heading. It draws both letter pairs,
// the active language in activeColour. Its own texts are never translated.
class Knapp : public juce::Button
{
public:
    Knapp();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    juce::Colour activeColour { 0xffff8a1f };
    juce::Colour inactiveColour { 0xff8b8e91 };
    juce::Colour outlineColour { 0xff34383b };
};
} // namespace sprak
