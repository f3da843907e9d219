#include "DravlinEditor.h"
#include "DravlinPalette.h"
#include "Language.h"
#include "processor/DravlinProcessor.h"

DravlinEditor::DravlinEditor (DravlinProcessor& p)
    : juce::AudioProcessorEditor (p),
      dravlinProcessor (p)
{
    // The stored choice decides the language of every newly opened editor.
    loadLanguageChoice();
    rebuildPanel();

    languageButton.activeColour = accentColour;
    languageButton.onClick = [this] { toggleLanguage(); };
    addAndMakeVisible (languageButton);

    setSize (1000, 640);
}

DravlinEditor::~DravlinEditor() = default;

void DravlinEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff121314));
}

void DravlinEditor::resized()
{
    if (panel != nullptr)
        panel->setBounds (0, 0, getWidth(), getHeight());

    languageButton.setBounds (243, 26, 38, 14);
}

void DravlinEditor::rebuildPanel()
{
    // The old panel goes first, so two panels (and two timers) never coexist.
    panel.reset();
    panel = std::make_unique<DravlinPanel> (dravlinProcessor);
    translateComponentTree (*panel);
    addAndMakeVisible (*panel);

    languageButton.toFront (false);
    languageButton.repaint();

    if (getWidth() > 0)
        resized();
}

void DravlinEditor::toggleLanguage()
{
    flipLanguageChoice();

    // The panel is rebuilt later from the message loop, once the click has
    // been handled; the host may have closed the editor by then.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<DravlinEditor> (this)]
    {
        if (auto* editor = safe.getComponent())
            editor->rebuildPanel();
    });
}
