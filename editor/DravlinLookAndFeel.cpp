/*
 * Gives the editor's widgets their palette colours and draws the combo boxes and rotary knobs by
 * hand. The constructor fills the colour table once. createSliderTextBox styles each knob's value
 * label. drawRotarySlider colours the value arc from the per-slider "accent" property that the
 * panel sets, and falls back to the palette accent when a slider has none.
 */
#include "DravlinLookAndFeel.h"
#include "DravlinFonts.h"
#include "DravlinPalette.h"

#include <cmath>

namespace
{
const juce::Colour transparent { 0x00000000 };
const juce::Colour knobTrack { 0xff2c2f35 };
const juce::Colour knobCap { 0xff25282d };
} // namespace

// Text box outlines, backgrounds and text editor focus outlines are transparent, so only the dial
// and its amber value text show.
DravlinLookAndFeel::DravlinLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, accentColour);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    setColour (juce::Slider::textBoxHighlightColourId, accentColour.withAlpha (0.3f));
    setColour (juce::Label::textColourId, captionGrey);
    setColour (juce::ComboBox::backgroundColourId, darkColour);
    setColour (juce::ComboBox::textColourId, valueGrey);
    setColour (juce::ComboBox::outlineColourId, outlineGrey);
    setColour (juce::ComboBox::arrowColourId, accentColour);
    setColour (juce::PopupMenu::backgroundColourId, cardColour);
    setColour (juce::PopupMenu::textColourId, valueGrey);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accentColour.withAlpha (0.2f));
    setColour (juce::PopupMenu::highlightedTextColourId, accentColour);
    setColour (juce::TextEditor::textColourId, accentColour);
    setColour (juce::TextEditor::backgroundColourId, darkColour);
    setColour (juce::TextEditor::highlightColourId, accentColour.withAlpha (0.3f));
    setColour (juce::TextEditor::outlineColourId, transparent);
    setColour (juce::TextEditor::focusedOutlineColourId, transparent);
    setColour (juce::CaretComponent::caretColourId, accentColour);
}

juce::Font DravlinLookAndFeel::getPopupMenuFont()
{
    return makeFont (14.0f, juce::Font::plain, 0.0f);
}

juce::Font DravlinLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (13.0f, juce::Font::bold, 0.06f);
}

// isButtonDown and the button rectangle are ignored. The arrow always sits at a fixed offset from
// the box's right edge.
void DravlinLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox&)
{
    // Drawn from the palette directly, the same in every state.
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);
    // The half-pixel inset centres the 1 px outline on whole pixels. jmax keeps the rectangle
    // non-negative for boxes under 1 px.
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));

    g.setColour (darkColour);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (outlineGrey);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    juce::Path arrow;
    // A downward triangle 10 px wide and 6 px tall, centred 18 px from the right edge. For a 236 x
    // 32 box its points are (213, 13), (223, 13) and (218, 19).
    arrow.addTriangle (w - 23.0f, 0.5f * h - 3.0f,
                       w - 13.0f, 0.5f * h - 3.0f,
                       w - 18.0f, 0.5f * h + 3.0f);
    g.setColour (accentColour);
    g.fillPath (arrow);
}

juce::Label* DravlinLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class builds and wires the editable label. Only its font, alignment and text colour
    // are changed here.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (makeMonoFont (13.0f));
    label->setJustificationType (juce::Justification::centred);
    // Every value text is amber, whatever the knob's own accent.
    label->setColour (juce::Label::textColourId, accentColour);
    return label;
}

void DravlinLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float pos, float startAngle, float endAngle, juce::Slider& slider)
{
    // A slider without the property gets the palette accent. Masking to the low 32 bits turns the
    // stored int64 back into an ARGB value.
    const auto accentValue = static_cast<juce::int64> (
        slider.getProperties().getWithDefault ("accent", static_cast<juce::int64> (accentColour.getARGB())));
    const juce::Colour arcColour (static_cast<juce::uint32> (accentValue & 0xffffffff));
    // A disabled knob, such as INSUG while synced, draws its glow, arc and pointer at 35% opacity.
    const float alpha = slider.isEnabled() ? 1.0f : 0.35f;

    // There is a 2 px margin on each side, and the dial is sized by the shorter side. For a 96 x
    // 76 area: size is 72, radius 30.24 and thickness 4.68.
    const auto areaW = juce::jmax (static_cast<float> (width) - 4.0f, 0.0f);
    const auto areaH = juce::jmax (static_cast<float> (height) - 4.0f, 0.0f);
    const auto size = juce::jmin (areaW, areaH);
    const auto cx = static_cast<float> (x) + 2.0f + 0.5f * areaW;
    const auto cy = static_cast<float> (y) + 2.0f + 0.5f * areaH;

    const auto radius = 0.42f * size;
    const auto thickness = juce::jmax (0.065f * size, 4.0f);
    const auto angle = startAngle + pos * (endAngle - startAngle);

    const auto stroke = [] (float t)
    {
        return juce::PathStrokeType (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    };

    juce::Path track;
    track.addCentredArc (cx, cy, radius, radius, 0.0f, startAngle, endAngle, true);
    g.setColour (knobTrack);
    g.strokePath (track, stroke (thickness));

    // The value arc is a double-width glow at 25% alpha under a full-strength arc of track
    // thickness. Below 0.2% of travel only the track shows.
    if (pos > 0.002f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, radius, radius, 0.0f, startAngle, angle, true);
        g.setColour (arcColour.withAlpha (0.25f * alpha));
        g.strokePath (value, stroke (2.2f * thickness));
        g.setColour (arcColour.withAlpha (alpha));
        g.strokePath (value, stroke (thickness));
    }

    const auto capRadius = 0.3f * size;
    const juce::Rectangle<float> cap (cx - capRadius, cy - capRadius, 2.0f * capRadius, 2.0f * capRadius);
    g.setColour (knobCap);
    g.fillEllipse (cap);
    g.setColour (outlineGrey);
    g.drawEllipse (cap, 1.5f);

    // The pointer ends at the same angle as the value arc. Angle 0 points straight up, since x
    // uses sin and y subtracts cos.
    const auto pointerLength = 0.78f * capRadius;
    g.setColour (textColour.withAlpha (alpha));
    g.drawLine (cx, cy, cx + pointerLength * std::sin (angle), cy - pointerLength * std::cos (angle),
                juce::jmax (0.04f * size, 2.5f));
}
