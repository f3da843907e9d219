#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "DravlinPanel.h"
#include "LanguageButton.h"

class DravlinProcessor;

// The plug-in's fixed 1000 x 640 editor: one panel that fills it and the
// language button on top. A language change replaces the panel by a new one
// built in the new language.
class DravlinEditor : public juce::AudioProcessorEditor
{
public:
    explicit DravlinEditor (DravlinProcessor& processor);
    ~DravlinEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void rebuildPanel();
    void toggleLanguage();

    DravlinProcessor& dravlinProcessor;
    std::unique_ptr<DravlinPanel> panel;
    sprak::Knapp languageButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravlinEditor)
};
