#pragma once

#include <juce_graphics/juce_graphics.h>

// A font in the default (sans-serif) typeface. styleFlags is juce::Font::plain or
// juce::Font::bold; a non-zero extraKerning is applied as the extra kerning factor.
juce::Font makeFont (float height, int styleFlags, float extraKerning);

// The default monospaced typeface, bold, no extra kerning.
juce::Font makeMonoFont (float height);
