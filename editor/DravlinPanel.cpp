/*
 * Builds the panel's controls and binds them to the processor's parameter tree. createKnob makes
 * each knob: it owns the knob in knobs, attaches its slider to one parameter and sets its
 * Alt-click default, and the named Knob pointers only point into that vector. resized places
 * everything at fixed coordinates derived from sectionX. The preset menu is filled from the
 * factory preset table, and the sync menu is attached to the synk parameter. A 33 ms timer,
 * started last, drives the meters.
 */
#include "DravlinPanel.h"
#include "DravlinFonts.h"
#include "DravlinPalette.h"
#include "Language.h"
#include "processor/DravlinProcessor.h"
#include "processor/FactoryPresets.h"
#include "processor/ParameterIds.h"

#include <utility>

DravlinPanel::DravlinPanel (DravlinProcessor& p)
    : processor (&p),
      tunnelView (p)
{
    // Set before any knob exists. createKnob also sets it on each slider and label explicitly, and
    // the destructor undoes that.
    setLookAndFeel (&lookAndFeel);

    // Only LÄNGD and NIVÅ are translated here; the editor's tree walk
    // translates the other labels after construction.
    lengdKnob     = createKnob (ParameterIds::lengd, translateLiteral (u8"LÄNGD"), accentColour, false);
    diameterKnob  = createKnob (ParameterIds::diameter, "DIAMETER", accentColour, false);
    kondensKnob   = createKnob (ParameterIds::kondens, "KONDENS", coolColour, false);
    vakuumKnob    = createKnob (ParameterIds::vakuum, "VAKUUM", warmColour, false);
    insugKnob     = createKnob (ParameterIds::insug, "INSUG", warmColour, false);
    sirapKnob     = createKnob (ParameterIds::sirap, "SIRAP", accentColour, false);
    rostKnob      = createKnob (ParameterIds::rost, "ROST", warmColour, false);
    skarvKnob     = createKnob (ParameterIds::skarv, "SKARV", coolColour, false);
    blandningKnob = createKnob (ParameterIds::blandning, "BLANDNING", accentColour, false);
    nivaKnob      = createKnob (ParameterIds::niva, translateLiteral (u8"NIVÅ"), valueGrey, true);

    const std::pair<Knob*, const char*> tooltips[] {
        { lengdKnob, u8"Tunnelns längd. Styr alla fyra rören samtidigt." },
        { diameterKnob, u8"Rörets resonans. Lågt = stort tryckrör, högt = trångt ihåligt rör." },
        { kondensKnob, u8"Fuktiga väggar. Mer kondens = mörkare och kortare svans." },
        { vakuumKnob, u8"Hur mycket rummet trycks ner när ett slag kommer in." },
        { insugKnob, u8"Hur fort rummet sugs tillbaka efter slaget. Används när SYNK står på FRI." },
        { sirapKnob, u8"Fördröjer bara mellanregistret 300–800 Hz i rummet. Knack blir gummiaktiga." },
        { rostKnob, u8"Mättnad, bara på rummet. Det torra ljudet rörs inte." },
        { skarvKnob, u8"Klyver stereobilden: vänster in i tunneln efter 13 ms, höger efter 19 ms." },
        { blandningKnob, u8"Torrt/blött. Allt under 150 Hz är alltid torrt och mono." },
    };

    for (const auto& [knob, tip] : tooltips)
        knob->slider.setTooltip (translateLiteral (tip));

    addAndMakeVisible (tunnelView);

    kastButton.setTooltip (translate ("Nytt rum, alltid inom genren"));
    knuffButton.setTooltip (translateLiteral (u8"Små förändringar av det du har"));

    // Each die's lambda captures its own section index s, from 0 to 2, for rollDiceSection.
    kastButton.onClick = [this] { rollAllSections(); };
    knuffButton.onClick = [this] { nudgeParameters(); };
    addAndMakeVisible (kastButton);
    addAndMakeVisible (knuffButton);

    for (int s = 0; s < (int) diceButtons.size(); ++s)
        diceButtons[(size_t) s].onClick = [this, s] { rollDiceSection (s); };

    for (auto& die : diceButtons)
        addAndMakeVisible (die);

    fillPresetMenu();
    addAndMakeVisible (presetBox);

    fillSyncMenu();
    addAndMakeVisible (syncBox);

    // The timer starts only after every child exists, because its callback reads insugKnob and the
    // tunnel view.
    setSize (1000, 640);
    startTimer (33);
}

DravlinPanel::~DravlinPanel()
{
    // Stopped first, so that no tick reads the knobs or the processor while members are being torn
    // down.
    stopTimer();

    // The look-and-feel member dies after every component that uses it, but
    // JUCE still wants each explicit user detached first.
    for (auto& knob : knobs)
    {
        knob->slider.setLookAndFeel (nullptr);
        knob->label.setLookAndFeel (nullptr);
    }

    setLookAndFeel (nullptr);
}

// The returned pointer stays valid for the panel's life. Each Knob lives in its own unique_ptr, so
// its address does not move when the vector grows.
DravlinPanel::Knob* DravlinPanel::createKnob (const char* parameterID, const juce::String& labelText,
                                              juce::Colour accent, bool small)
{
    auto knob = std::make_unique<Knob>();
    auto& slider = knob->slider;
    auto& label = knob->label;

    slider.setLookAndFeel (&lookAndFeel);
    label.setLookAndFeel (&lookAndFeel);

    // Stored without sign extension: the look-and-feel reads the low 32 bits.
    slider.getProperties().set ("accent", (juce::int64) accent.getARGB());

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 96, 18);
    // The dial sweeps 270 degrees, from 1.25π to 2.75π. Since drawRotarySlider measures clockwise
    // from straight up, the gap sits at the bottom. true stops a drag at either end.
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f,
                                juce::MathConstants<float>::pi * 2.75f, true);
    addAndMakeVisible (slider);

    label.setText (labelText, juce::dontSendNotification);
    label.setFont (makeFont (small ? 10.0f : 12.0f, juce::Font::bold, 0.16f));
    label.setColour (juce::Label::textColourId, small ? captionGrey : textColour);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);

    // From here on the attachment keeps the slider and the parameter in step in both directions,
    // and the slider takes its range from the parameter.
    knob->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor->parameterTree, parameterID, slider);

    // An Alt double-click resets the knob to the parameter's default. getDefaultValue is
    // normalised 0..1, so it is converted to the plain value that the slider shows. An unknown ID
    // leaves the reset off.
    if (auto* parameter = processor->parameterTree.getParameter (parameterID))
        slider.setDoubleClickReturnValue (true,
                                          (double) parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);

    knobs.push_back (std::move (knob));
    return knobs.back().get();
}

void DravlinPanel::layoutKnob (Knob& knob, juce::Rectangle<int> labelArea, int dialHeight)
{
    // The label is at most 16 px high, and the slider starts 2 px below it. For a section knob,
    // the label is at y 362 and the slider runs from 380 with height 18 + 76 = 94.
    const int labelHeight = juce::jmin (labelArea.getHeight(), 16);
    knob.label.setBounds (labelArea.getX(), labelArea.getY(), labelArea.getWidth(), labelHeight);
    knob.slider.setBounds (labelArea.getX(), labelArea.getY() + labelHeight + 2, labelArea.getWidth(),
                           knob.slider.getTextBoxHeight() + dialHeight);
}

void DravlinPanel::resized()
{
    presetBox.setBounds (736, 30, 236, 32);
    tunnelView.setBounds (28, 96, 944, 212);

    const std::array<std::array<Knob*, 3>, 3> sections { {
        { lengdKnob, diameterKnob, kondensKnob },
        { vakuumKnob, insugKnob, sirapKnob },
        { rostKnob, skarvKnob, blandningKnob },
    } };

    for (size_t s = 0; s < sections.size(); ++s)
    {
        // Each die sits 268 px into its section, near the top right of the 304 px card painted at
        // y 322.
        diceButtons[s].setBounds (sectionX[s] + 268, 330, 22, 22);

        for (int k = 0; k < 3; ++k)
            layoutKnob (*sections[s][(size_t) k], { sectionX[s] + 8 + 96 * k, 362, 96, 16 }, 76);
    }

    syncBox.setBounds (364, 492, 272, 28);
    kastButton.setBounds (28, 566, 120, 50);
    knuffButton.setBounds (158, 566, 110, 50);
    // NIVÅ gets a shorter 44 px dial in the bottom-right corner.
    layoutKnob (*nivaKnob, { 876, 556, 96, 16 }, 44);
}

void DravlinPanel::fillPresetMenu()
{
    int previousCategory = -1;

    // The menu is built from the fixed table, not from getNumPrograms.
    for (int i = 0; i < numFactoryPresets; ++i)
    {
        // Item ids are i + 1 because a ComboBox id of 0 means no selection. A heading is added
        // only when the category differs from the previous entry, so a category split across the
        // table would get a second heading.
        const int category = factoryPresets[(size_t) i].category;

        if (category != previousCategory)
        {
            presetBox.addSectionHeading (translateLiteral (categoryNames[(size_t) category]));
            previousCategory = category;
        }

        presetBox.addItem (processor->getProgramName (i), i + 1);
    }

    presetBox.setTextWhenNothingSelected ("PRESET");
    // No change notification is sent, so filling the menu does not reload the current program.
    presetBox.setSelectedId (processor->getCurrentProgram() + 1, juce::dontSendNotification);
    presetBox.onChange = [this] { presetChosen(); };
}

void DravlinPanel::presetChosen()
{
    const int id = presetBox.getSelectedId();

    // Id 0 means nothing is selected, so there is no program to load.
    if (id < 1)
        return;

    // A choice of the plug-in's own: the host learns the values as edits, and
    // this brings the VST3 client's program parameter up to date and has the
    // host re-read the rest.
    processor->setCurrentProgram (id - 1);
    processor->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

void DravlinPanel::fillSyncMenu()
{
    // The attachment maps item index to the synk value, so this list order is the value order.
    // Index 0, INSUG FRI, is the free setting that timerCallback tests for.
    syncBox.addItemList ({ "INSUG FRI", "SYNK 1/32", "SYNK 1/16", "SYNK 1/8", "SYNK 1/4" }, 1);
    syncBox.setTooltip (translateLiteral (u8"Lås INSUG till takten. FRI = använd INSUG-ratten."));
    syncAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processor->parameterTree, ParameterIds::synk, syncBox);
}
