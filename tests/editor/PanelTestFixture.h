#pragma once

#include "EditorTestSupport.h"
#include "editor/DravlinPanel.h"
#include "editor/Language.h"
#include "processor/DravlinProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

// A finished panel's children, bottom to top: the slider and label of each knob
// in creation order, then the tunnel view, KAST, KNUFF, the three dice, the
// preset menu, the sync menu, and the tooltip window, which JUCE keeps on top.
namespace panelChild
{
enum Knob { lengd, diameter, kondens, vakuum, insug, sirap, rost, skarv, blandning, niva, knobCount };

constexpr int slider (int knob) { return 2 * knob; }
constexpr int label (int knob) { return 2 * knob + 1; }
constexpr int tunnelView = 20;
constexpr int kast = 21;
constexpr int knuff = 22;
constexpr int die (int section) { return 23 + section; }
constexpr int presetBox = 26;
constexpr int syncBox = 27;
constexpr int tooltipWindow = 28;
constexpr int count = 29;

inline constexpr const char* parameterOf[knobCount] { "lengd", "diameter", "kondens", "vakuum", "insug",
                                                      "sirap", "rost", "skarv", "blandning", "niva" };
} // namespace panelChild

inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// One processor and a panel built on it the way the editor builds one (the
// tree walk runs after construction), in a fresh home folder.
class PanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useFreshHome();
        chooseLanguage (false);
    }

    void TearDown() override
    {
        panel.reset();
        chooseLanguage (false);
    }

    DravlinPanel& makePanel (bool english = false)
    {
        panel.reset();
        chooseLanguage (english);
        panel = std::make_unique<DravlinPanel> (processor);
        translateComponentTree (*panel);
        return *panel;
    }

    template <typename ComponentType>
    ComponentType& child (int index) const
    {
        if (auto* c = dynamic_cast<ComponentType*> (panel->getChildComponent (index)))
            return *c;

        throw std::runtime_error ("panel child " + std::to_string (index) + " is not of the expected type");
    }

    juce::Slider& slider (int knob) const { return child<juce::Slider> (panelChild::slider (knob)); }
    juce::Label& label (int knob) const { return child<juce::Label> (panelChild::label (knob)); }
    juce::ComboBox& presetMenu() const { return child<juce::ComboBox> (panelChild::presetBox); }
    juce::ComboBox& syncMenu() const { return child<juce::ComboBox> (panelChild::syncBox); }
    juce::Button& button (int index) const { return child<juce::Button> (index); }

    // One tick of the panel's 33 ms timer, run at once.
    void tick() { static_cast<juce::Timer&> (*panel).timerCallback(); }

    float plain (const char* id) { return processor.parameterTree.getRawParameterValue (id)->load(); }

    void setPlain (const char* id, float value)
    {
        auto* p = processor.parameterTree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    DravlinProcessor processor;
    std::unique_ptr<DravlinPanel> panel;
};
