#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's palette: fixed for the life of the process.
inline const juce::Colour textColour   { 0xfff2f4f6 };
inline const juce::Colour accentColour { 0xffffb23f };
inline const juce::Colour darkColour   { 0xff0b0c0d };

// A font in the default (sans-serif) typeface. styleFlags is juce::Font::plain or
// juce::Font::bold; a non-zero extraKerning is applied as the extra kerning factor.
juce::Font makeFont (float height, int styleFlags, float extraKerning);

// The default monospaced typeface, bold, no extra kerning.
juce::Font makeMonoFont (float height);

// translate() of a zero-terminated UTF-8 literal; nullptr counts as "".
juce::String translateLiteral (const char* utf8Text);
