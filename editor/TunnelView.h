#pragma once

#include <array>
#include <juce_gui_basics/juce_gui_basics.h>

class DravlinProcessor;

// One text of the tunnel view's margins, before translation.
struct TunnelReadout
{
    juce::String text;
    float x = 0.0f;
    float y = 0.0f;
    juce::Colour colour;
    juce::Justification justification { juce::Justification::centredLeft };
    bool isCaption = false; // caption font and box, else value font and box
};

// The values a paint reads: raw parameter values, the published intake time and
// the view's duck gain.
struct TunnelReadoutInputs
{
    float lengd = 29.0f;      // ms
    float diameter = 220.0f;  // Hz
    float kondens = 0.4f;     // 0..1
    float skarv = 0.5f;       // 0..1
    float insugMs = 121.0f;
    float vacGain = 1.0f;
};

// The fifteen readouts in drawing order (left column top to bottom, then the
// right column), for a view of the given width.
std::array<TunnelReadout, 15> makeTunnelReadouts (const TunnelReadoutInputs& in, float viewWidth);

// The drawn tunnel: nested rings that follow lengd, diameter, kondens and skarv, a
// seam when the stereo image is split, a glow that follows the room level, and
// numeric readouts in the margins. It only draws; the panel's timer writes level
// and vacGain and repaints it.
class TunnelView : public juce::Component
{
public:
    explicit TunnelView (DravlinProcessor& processor);
    ~TunnelView() override;

    void paint (juce::Graphics& g) override;

    float level = 0.0f;   // room level 0..1
    float vacGain = 1.0f; // duck gain of the room sound, 1 = no ducking

private:
    float readRawParameter (const char* parameterID) const;
    void drawCaption (juce::Graphics& g, const juce::String& text, float x, float y,
                      juce::Justification justification) const;
    void drawValue (juce::Graphics& g, const juce::String& text, float x, float y,
                    juce::Colour colour, juce::Justification justification) const;

    DravlinProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunnelView)
};
