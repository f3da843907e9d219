/*
 * Records which characters a paint routine draws, with their colour and position, so tests can
 * check painted text without reading pixels. RecordingRenderer is a software renderer that notes
 * the fill colour on each setFill and logs a Glyph for each drawGlyph whose clip is not empty.
 * recordTexts paints through it into a scratch image and copies the glyph list out before the
 * renderer is destroyed. It then joins neighbouring glyphs into DrawnText runs. Characters are
 * recovered from glyph numbers by a reverse map built once per typeface.
 */
#include "EditorTestSupport.h"

#include <map>

namespace
{
// One logged glyph: the recovered character, the translation part of its transform, and the fill
// colour in force when it was drawn.
struct Glyph
{
    juce::juce_wchar character;
    juce::Point<float> position;
    juce::Colour colour;
};

// A software renderer that also notes every glyph it draws, with the colour in
// force, so that tests can read the texts a paint routine draws.
class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // Only the colour of the fill is kept, so later glyphs are tagged with it. The base call still
    // sets up the real fill.
    void setFill (const juce::FillType& fill) override
    {
        colour = fill.colour;
        juce::LowLevelGraphicsSoftwareRenderer::setFill (fill);
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        // Glyphs that are fully clipped are left out of the log, but they are still passed to the
        // base renderer so the image is painted as usual.
        if (! isClipEmpty())
            glyphs.push_back ({ characterFor (glyphNumber), { transform.getTranslationX(), transform.getTranslationY() }, colour });

        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    std::vector<Glyph> glyphs;

private:
    // Glyph numbers are the typeface's own; map them back through the characters
    // the editor can draw.
    juce::juce_wchar characterFor (int glyphNumber)
    {
        auto typeface = getFont().getTypefacePtr();
        // operator[] creates an empty map the first time a typeface is seen, so the candidate
        // lookup below runs once per typeface.
        auto& map = maps[typeface.get()];

        if (map.empty())
        {
            juce::String candidates;
            // The candidates are the printable ASCII characters from 32 to 126, followed by the
            // extra letters and marks the editor draws.
            for (juce::juce_wchar c = 32; c < 127; ++c)
                candidates += juce::String::charToString (c);
            candidates += juce::String::fromUTF8 (u8"åäöÅÄÖ·–…");

            juce::Array<int> numbers;
            juce::Array<float> offsets;
            typeface->getGlyphPositions (candidates, numbers, offsets);

            // The i-th glyph number is paired with the i-th candidate. If two characters share a
            // glyph number, emplace keeps the first one.
            for (int i = 0; i < numbers.size(); ++i)
                map.emplace (numbers[i], candidates[i]);
        }

        const auto found = map.find (glyphNumber);
        // A glyph number outside the map is logged as '?'.
        return found != map.end() ? found->second : juce::juce_wchar ('?');
    }

    juce::Colour colour;
    std::map<juce::Typeface*, std::map<int, juce::juce_wchar>> maps;
};
} // namespace

std::vector<DrawnText> recordTexts (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                                    juce::Image* rendered)
{
    // jmax keeps the image at least 1 x 1 even when a width or height of zero is asked for.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    std::vector<Glyph> glyphs;
    {
        RecordingRenderer renderer (image);
        juce::Graphics g (renderer);
        paint (g);
        // The glyphs are copied out while the renderer still exists, and the Graphics and renderer
        // then go out of scope before the image is handed back.
        glyphs = renderer.glyphs;
    }

    std::vector<DrawnText> texts;
    float previousX = 0.0f;

    for (const auto& glyph : glyphs)
    {
        auto* last = texts.empty() ? nullptr : &texts.back();
        // Example with the same y and colour: glyphs at x 10, 17 and 24 form one text. A next
        // glyph at x 80 (a gap of 56) starts a new one, and so does one at x 5, because x must
        // keep increasing.
        const bool continues = last != nullptr && last->colour == glyph.colour
                            && std::abs (last->start.y - glyph.position.y) < 0.01f
                            && glyph.position.x > previousX
                            && glyph.position.x - previousX < 40.0f;

        if (continues)
            last->text += juce::String::charToString (glyph.character);
        else
            texts.push_back ({ juce::String::charToString (glyph.character), glyph.colour, glyph.position });

        // previousX is updated after every glyph, whether it joined a text or started one.
        previousX = glyph.position.x;
    }

    if (rendered != nullptr)
        *rendered = image;

    return texts;
}

juce::String withoutSpaces (const juce::String& text)
{
    // Only spaces, tabs and newlines are removed, which matches the whitespace a line of drawn
    // glyphs lacks.
    return text.removeCharacters (" \t\n");
}
