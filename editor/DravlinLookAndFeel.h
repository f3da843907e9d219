#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Recolours the standard widgets and draws the knobs and combo boxes in the
// editor's own way. A knob slider may carry the property "accent" (an int64 whose
// low 32 bits are an ARGB colour) for the colour of its value arc.
class DravlinLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DravlinLookAndFeel();

    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
};
