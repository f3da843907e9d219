/*
 * Checks the processor's eleven parameters against a fixed table and the text formatters: their
 * order, IDs, names, labels, defaults, flags, skewed ranges, how shown values round, and that
 * shown or typed text reads back. Each test builds its own DravlinProcessor and reaches parameters
 * either by position through getParameters() or by ID through parameterTree, so both routes must
 * find the same objects.
 */
#include "ProcessorTestSupport.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// One expected parameter; normalisedDefault is the 0..1 default, and defaultText is what getText
// shows for it.
struct ParameterRow
{
    const char* id;
    // Raw UTF-8 bytes, compared only after juce::String::fromUTF8 turns them into a String.
    const char* nameUtf8;
    const char* label;
    float normalisedDefault;
    const char* defaultText;
};

// Rows in the processor's parameter order, because the first test pairs parameters[i] with
// parameterTable[i]; reordering either list breaks it. Only niva has a label.
const ParameterRow parameterTable[] = {
    { "lengd", "L\xc3\xa4ngd", "", 0.5f, "29 ms" },
    { "diameter", "Diameter", "", 0.3539122f, "220 Hz" },
    { "kondens", "Kondens", "", 0.4f, "40 %" },
    { "vakuum", "Vakuum", "", 0.6f, "60 %" },
    { "insug", "Insug", "", 0.5447848f, "121 ms" },
    { "synk", "Insug synk", "", 0.5f, "1/16" },
    { "sirap", "Sirap", "", 0.3f, "12.0 ms" },
    { "rost", "Rost", "", 0.2f, "20 %" },
    { "skarv", "Skarv", "", 0.5f, "50 %" },
    { "blandning", "Blandning", "", 0.35f, "35 %" },
    { "niva", "Niv\xc3\xa5", "dB", 0.8f, "0.0" },
};
} // namespace

TEST (ParameterSet, ElevenParametersInOrderWithNamesLabelsDefaultsAndFlags)
{
    DravlinProcessor processor;
    const auto& parameters = processor.getParameters();
    // The same 11 bounds the loop below and is the table's length.
    ASSERT_EQ (parameters.size(), 11);

    for (int i = 0; i < 11; ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->paramID, row.id);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        // The lookup by ID and the position in the list must give the same object.
        EXPECT_EQ (processor.parameterTree.getParameter (row.id), parameter);
        // A maximum length of 100 is long enough that no name is cut.
        EXPECT_EQ (parameter->getName (100), juce::String::fromUTF8 (row.nameUtf8));
        EXPECT_EQ (parameter->getLabel(), row.label);
        EXPECT_NEAR (parameter->getDefaultValue(), row.normalisedDefault, 1.0e-6f);
        // The default goes through the parameter's own formatter, e.g. diameter's 0.3539122 shows
        // as "220 Hz".
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 0), row.defaultText);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_FALSE (parameter->isOrientationInverted());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }

    // The host's bypass is not a tree parameter, and a display name does not work as an ID.
    EXPECT_EQ (processor.parameterTree.getParameter ("bypass"), nullptr);
    EXPECT_EQ (processor.parameterTree.getParameter ("Niv\xc3\xa5"), nullptr);
}

TEST (ParameterSet, SkewedRangesPutTheirCentreAtHalfway)
{
    DravlinProcessor processor;
    struct Case { const char* id; float start, end, centre, skew; };
    // Each skew puts the centre at 0.5 in JUCE's mapping, start + (end - start) * x^(1 / skew).
    // For lengd, 0.5^(1 / 0.5757166) is about 0.3, and 5 + 80 * 0.3 = 29.
    const Case cases[] = { { "lengd", 5.0f, 85.0f, 29.0f, 0.5757166f },
                           { "diameter", 150.0f, 600.0f, 280.0f, 0.5582185f },
                           { "insug", 10.0f, 500.0f, 100.0f, 0.40903395f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto& range = processor.parameterTree.getParameter (c.id)->getNormalisableRange();
        EXPECT_EQ (range.start, c.start);
        EXPECT_EQ (range.end, c.end);
        EXPECT_EQ (range.interval, 0.0f);
        EXPECT_FLOAT_EQ (range.skew, c.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // The tolerance scales with the centre, so 1e-5 relative error.
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), c.centre, c.centre * 1.0e-5f);
        // The ends must map exactly, not just nearly.
        EXPECT_EQ (range.convertFrom0to1 (0.0f), c.start);
        EXPECT_EQ (range.convertFrom0to1 (1.0f), c.end);
    }

    // niva is linear, in steps of 0.1 dB from -24 to 6.
    const auto& niva = processor.parameterTree.getParameter ("niva")->getNormalisableRange();
    EXPECT_FLOAT_EQ (niva.interval, 0.1f);
    EXPECT_EQ (niva.start, -24.0f);
    EXPECT_EQ (niva.end, 6.0f);
}

TEST (ParameterSet, ValueTextsRoundHalvesToEvenAndKeepOneDecimal)
{
    // A std::function lets formatters with the same signature share one table.
    struct Case { std::function<juce::String (float)> formatter; float value; const char* text; };
    // Ties round to even: 0.125 becomes 12.5 and then "12 %", 0.375 becomes "38 %", and 28.5 ms
    // shows "28" while 29.5 ms shows "30".
    const Case cases[] = {
        { percentValueText, 0.355f, "36 %" },   // 0.35499999f * 100 is exactly 35.5
        { percentValueText, 0.345f, "34 %" },
        { percentValueText, 0.125f, "12 %" },
        { percentValueText, 0.375f, "38 %" },
        { percentValueText, 0.0f, "0 %" },
        { percentValueText, 1.0f, "100 %" },
        { msValueText, 28.5f, "28 ms" },
        { msValueText, 29.5f, "30 ms" },
        { msValueText, 29.0f, "29 ms" },
        { hzValueText, 220.5f, "220 Hz" },
        { hzValueText, 221.5f, "222 Hz" },
        { msOneDecimalValueText, 12.0f, "12.0 ms" },
        { msOneDecimalValueText, 12.25f, "12.2 ms" },
        { msOneDecimalValueText, 12.75f, "12.8 ms" },
        { msOneDecimalValueText, 12.35f, "12.4 ms" },  // just above the half in single precision
        { msOneDecimalValueText, 0.05f, "0.1 ms" },
        { msOneDecimalValueText, 39.95f, "40.0 ms" },
        { msOneDecimalValueText, 0.0f, "0.0 ms" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.formatter (c.value), c.text) << "value " << c.value;
}

TEST (ParameterSet, HostTextsUseTheFormattersWholeButCutNivaToTheAskedLength)
{
    DravlinProcessor processor;
    // Turns a plain value into a normalised one, then asks the host text with the given maximum
    // length.
    auto text = [&] (const char* id, float plain, int maxLength)
    {
        auto* p = processor.parameterTree.getParameter (id);
        return p->getText (p->convertTo0to1 (plain), maxLength);
    };

    // Unit formatters return their whole text, longer than maxLength ("29 ms" at 4). Only niva is
    // cut, e.g. "-24.0" at 4 becomes "-24.". A length of 0 cuts nothing.
    EXPECT_EQ (text ("lengd", 29.0f, 4), "29 ms");
    EXPECT_EQ (text ("kondens", 1.0f, 4), "100 %");
    EXPECT_EQ (text ("diameter", 600.0f, 2), "600 Hz");
    EXPECT_EQ (text ("niva", 0.0f, 0), "0.0");
    EXPECT_EQ (text ("niva", 6.0f, 0), "6.0");
    EXPECT_EQ (text ("niva", -24.0f, 0), "-24.0");
    EXPECT_EQ (text ("niva", -24.0f, 4), "-24.");
    // synk's index 0 shows "FRI", and index 4 shows "1/4".
    EXPECT_EQ (text ("synk", 0.0f, 0), "FRI");
    EXPECT_EQ (text ("synk", 4.0f, 0), "1/4");
}

TEST (ParameterSet, TextsReadBackAsPlainValuesInTheParametersOwnUnit)
{
    DravlinProcessor processor;
    auto* kondens = processor.parameterTree.getParameter ("kondens");
    auto* lengd = processor.parameterTree.getParameter ("lengd");
    auto* synk = processor.parameterTree.getParameter ("synk");

    EXPECT_EQ (kondens->getText (kondens->getValueForText ("40 %"), 0), "40 %");
    EXPECT_EQ (kondens->getText (kondens->getValueForText ("0.4"), 0), "0 %");  // 0.4 %, not a fraction
    EXPECT_NEAR (lengd->convertFrom0to1 (lengd->getValueForText ("29 ms")), 29.0f, 1.0e-4f);
    // "1/8" is choice index 3 of 0..4, stored as 3 / 4 = 0.75. The default 0.5 is index 2, shown
    // as "1/16".
    EXPECT_FLOAT_EQ (synk->getValueForText ("1/8"), 0.75f);
    EXPECT_FLOAT_EQ (synk->getDefaultValue(), 0.5f);

    // A percent parameter reads whatever number is typed as a percentage, the
    // sign and spaces optional; JUCE limits it to the range.
    struct Typed { const char* text; float normalised; };
    // Numbers are percent, so "0.4" gives 0.004. Values outside the range are clipped: 150 % gives
    // 1 and -5 % gives 0.
    const Typed typed[] = { { "75 %", 0.75f }, { "75%", 0.75f }, { "75", 0.75f }, { " 75 % ", 0.75f },
                            { "40", 0.4f }, { "0.4", 0.004f }, { "12.5 %", 0.125f }, { "100 %", 1.0f },
                            { "150 %", 1.0f }, { "-5 %", 0.0f } };

    // All five percent parameters must read the same typed texts the same way.
    for (const char* id : { "kondens", "vakuum", "rost", "skarv", "blandning" })
        for (const auto& t : typed)
            EXPECT_FLOAT_EQ (processor.parameterTree.getParameter (id)->getValueForText (t.text), t.normalised)
                << id << " typed \"" << t.text << "\"";
}

// A typed "nan" would make a value that is not a number, which the engine
// would carry in its feedback for good; it reads as a text with no number.
TEST (ParameterSet, TypedTextThatIsNotANumberGivesAValueInRange)
{
    DravlinProcessor processor;

    // Every parameter is tried, choice and decibel ones included.
    for (auto* parameter : processor.getParameters())
    {
        for (const char* text : { "nan", "NaN", "-nan", "inf", "-inf", "abc", "" })
        {
            // Whatever the text, the normalised result must stay within 0..1.
            const float value = parameter->getValueForText (text);
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << parameter->getName (64) << " typed \"" << text << "\": " << value;
        }
    }
}

// What the host shows must read back as itself when typed in: at the ends, at
// the halves where the shown number rounds, and on a fine sweep in between.
TEST (ParameterSet, EveryShownTextReadsBackAsTheSameText)
{
    DravlinProcessor processor;
    struct Row { const char* id; std::vector<float> plainValues; };
    // The plain values repeat the formatter's tie cases, such as 0.355, 12.35 and 28.5, together
    // with each range's ends.
    const Row rows[] = {
        { "lengd", { 5.0f, 5.5f, 12.5f, 28.5f, 29.0f, 29.5f, 84.5f, 85.0f } },
        { "diameter", { 150.0f, 150.5f, 220.0f, 220.5f, 279.5f, 599.5f, 600.0f } },
        { "kondens", { 0.0f, 0.004f, 0.005f, 0.125f, 0.345f, 0.355f, 0.995f, 1.0f } },
        { "vakuum", { 0.0f, 0.015f, 0.6f, 0.875f, 1.0f } },
        { "insug", { 10.0f, 10.5f, 99.5f, 100.0f, 121.0f, 499.5f, 500.0f } },
        { "synk", { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f } },
        { "sirap", { 0.0f, 0.05f, 12.0f, 12.25f, 12.35f, 39.95f, 40.0f } },
        { "rost", { 0.0f, 0.2f, 0.505f, 1.0f } },
        { "skarv", { 0.0f, 0.5f, 0.675f, 1.0f } },
        { "blandning", { 0.0f, 0.35f, 0.065f, 1.0f } },
        { "niva", { -24.0f, -23.9f, -9.0f, -0.1f, -0.04f, 0.0f, 0.04f, 5.95f, 6.0f } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* parameter = processor.parameterTree.getParameter (row.id);
        // Shows a value, types that text back, and shows it again. The texts are compared, not the
        // values, because the shown text is already rounded.
        auto readsBack = [parameter] (float normalised)
        {
            // A length of 1024 cuts nothing, not even niva's text.
            const auto shown = parameter->getText (normalised, 1024);
            const auto typed = parameter->getText (parameter->getValueForText (shown), 1024);
            EXPECT_EQ (typed, shown) << "normalised " << normalised;
        };

        for (float plain : row.plainValues)
            readsBack (parameter->convertTo0to1 (plain));

        // 2001 evenly spaced normalised values, both ends included.
        for (int step = 0; step <= 2000; ++step)
            readsBack ((float) step / 2000.0f);
    }
}

TEST (ParameterSet, SynkRawValueIsItsChoiceIndex)
{
    DravlinProcessor processor;
    auto* synk = processor.parameterTree.getParameter ("synk");

    for (int index = 0; index < 5; ++index)
    {
        // index / 4 is the normalised value of choice index, and the raw value read back is the
        // index itself; for example, 0.75 reads back as 3.
        synk->setValueNotifyingHost ((float) index / 4.0f);
        EXPECT_EQ (rawValue (processor, "synk"), (float) index);
    }
}
