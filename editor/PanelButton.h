#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The panel's large text button. style 0 is the solid button, any other value the
// outlined one. The text is translated every time it is painted.
class PanelButton : public juce::Button
{
public:
    PanelButton (const juce::String& text, int style);

    int style;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
};
