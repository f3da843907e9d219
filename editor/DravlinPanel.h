#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

#include "DiceButton.h"
#include "DravlinLookAndFeel.h"
#include "PanelButton.h"
#include "TunnelView.h"

class DravlinProcessor;

// The left edges of the three panel sections ("TUNNEL", "TRYCK", "SUBSTANS"):
// the layout places the knobs and dice from them, paint draws the cards there.
inline constexpr std::array<int, 3> sectionX { 28, 348, 668 };

// The preset menu's headings, indexed by a factory preset's category.
inline constexpr std::array<const char*, 4> categoryNames {
    u8"RÖR", u8"SCHAKT", u8"SUG", u8"LÄCKA"
};

// A linear level as a meter fraction: -60 dB and below empty, 0 dB and above full.
float meterNormalise (float level);

// One timer tick of a level meter: an instant rise, a release to 0.86 of the
// shown value plus 0.14 of the new one.
void smoothMeter (float& display, float level);

// The editor's content: ten knobs, the tunnel view, KAST, KNUFF, one die per
// section, the preset menu and the tempo-sync menu, at fixed positions on a
// 1000 x 640 panel, plus the painted heading, cards, badges and level meters.
// Built in the language active at construction; a language change replaces
// the whole panel.
class DravlinPanel : public juce::Component,
                     public juce::Timer
{
public:
    explicit DravlinPanel (DravlinProcessor& processor);
    ~DravlinPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // The click actions of KAST, the three dice and KNUFF.
    void rollAllSections();
    void rollDiceSection (int section);
    void nudgeParameters();

    // A knob is no component itself: its slider and label are children of the
    // panel. The attachment is declared last so that it dies before its slider.
    struct Knob
    {
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

private:
    Knob* createKnob (const char* parameterID, const juce::String& labelText,
                      juce::Colour accent, bool small);
    void layoutKnob (Knob& knob, juce::Rectangle<int> labelArea, int dialHeight);
    void fillPresetMenu();
    void fillSyncMenu();
    void presetChosen();

    void rollSection (int section, juce::Random& generator);
    void setParameterValue (const char* parameterID, float plainValue);
    void clearPresetSelection();

    float readSyncValue() const;

    DravlinProcessor* processor;
    DravlinLookAndFeel lookAndFeel;

    std::vector<std::unique_ptr<Knob>> knobs;
    Knob* lengdKnob = nullptr;
    Knob* diameterKnob = nullptr;
    Knob* kondensKnob = nullptr;
    Knob* vakuumKnob = nullptr;
    Knob* insugKnob = nullptr;
    Knob* sirapKnob = nullptr;
    Knob* rostKnob = nullptr;
    Knob* skarvKnob = nullptr;
    Knob* blandningKnob = nullptr;
    Knob* nivaKnob = nullptr;

    TunnelView tunnelView;
    PanelButton kastButton { "KAST", 0 };
    PanelButton knuffButton { "KNUFF", 1 };
    std::array<DiceButton, 3> diceButtons;
    juce::ComboBox presetBox;
    juce::ComboBox syncBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> syncAttachment;
    juce::TooltipWindow tooltipWindow { this, 600 };

    // Meter state: written by timerCallback only, read by paint.
    float inDisplay = 0.0f;
    float roomDisplay = 0.0f;
    float vacDisplay = 1.0f;

    juce::Random rng;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravlinPanel)
};
