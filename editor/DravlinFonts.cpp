#include "DravlinFonts.h"

// JUCE 8 builds fonts from FontOptions; JUCE 7 has no FontOptions, and its
// (typeface name, height, style) constructor with the default typeface name gives
// the same font: default kerning 0, horizontal scale 1.
static juce::Font fontFor (const juce::String& typefaceName, float height, int styleFlags)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (typefaceName, height, styleFlags));
   #else
    return juce::Font (typefaceName.isEmpty() ? juce::Font::getDefaultSansSerifFontName() : typefaceName,
                       height, styleFlags);
   #endif
}

juce::Font makeFont (float height, int styleFlags, float extraKerning)
{
    auto font = fontFor ({}, height, styleFlags);
    return extraKerning != 0.0f ? font.withExtraKerningFactor (extraKerning) : font;
}

juce::Font makeMonoFont (float height)
{
    return fontFor (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::bold);
}
