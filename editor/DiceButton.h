#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The die of a panel section: a rounded square with five pips. Its tooltip is
// translated once, when it is built.
class DiceButton : public juce::Button
{
public:
    DiceButton();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
};
