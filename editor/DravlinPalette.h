#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's palette: fixed for the life of the process.
inline const juce::Colour textColour   { 0xfff2f4f6 };
inline const juce::Colour accentColour { 0xffffb23f };
inline const juce::Colour darkColour   { 0xff0b0c0d };

// The shades that several parts of the editor share, so that they stay alike.
inline const juce::Colour captionGrey  { 0xff8a9097 }; // labels, captions, idle dice
inline const juce::Colour valueGrey    { 0xffc9ced3 }; // values, menu text, the input meter
inline const juce::Colour warmColour   { 0xffd9673a }; // ducking and saturation, warnings
inline const juce::Colour coolColour   { 0xff9fd3e6 }; // damping and split, the rings
inline const juce::Colour outlineGrey  { 0xff3a3e45 }; // box, badge and knob-cap outlines
inline const juce::Colour cardColour   { 0xff17181b }; // the panel card, popup menus
