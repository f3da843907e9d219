#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Points HOME at a new, empty folder inside the run's temporary root and returns
// it. The settings file then lands at <home>/Zandrivelt/VELDRAMOSSEN.settings.
juce::File useFreshHome();

// The settings file as the editor reads and writes it under the current HOME.
juce::File settingsFileUnderHome();

// Renders a component (and its children) into a new ARGB image of its size,
// on a background of the given colour.
juce::Image renderComponent (juce::Component& component, juce::Colour background = juce::Colours::black);

// Sets the process-wide language state as a finished choice.
void chooseLanguage (bool english);

// Delivers every message already posted to the message thread (async updates,
// callAsync functions, due timers) and returns when none is left.
void runPendingMessages();

// One line of text as a paint routine drew it: the characters in drawing order
// with the whitespace left out (JUCE draws no glyph for a space), the colour it
// was drawn in, and where its first glyph sits.
struct DrawnText
{
    juce::String text;
    juce::Colour colour;
    juce::Point<float> start;
};

// Runs paint (g) on a software renderer into an image of the given size and
// returns the texts drawn, in drawing order. Glyphs on the same baseline in the
// same colour closer than 40 pixels to each other form one text.
std::vector<DrawnText> recordTexts (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                                    juce::Image* rendered = nullptr);

// The text with its whitespace removed, to compare with DrawnText::text.
juce::String withoutSpaces (const juce::String& text);
