/*
 * Checks the factory preset table and how the processor applies it as programs. It covers the
 * table's size, categories, names and value ranges, and the state of a new processor. It also
 * covers the order of host notifications while a preset is applied, and which indices and edits
 * leave the program alone. expectPresetValues compares the ten preset parameters with the value
 * each preset value should become after passing through its parameter, while HostEvents records
 * notifications where their sequence is checked.
 */
#include "ProcessorTestSupport.h"
#include "processor/FactoryPresets.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// Records what a host listening to the processor would be told.
struct HostEvents : juce::AudioProcessorListener
{
    // One entry per callback, in arrival order, as text such as "begin 3" or "value 3", so a whole
    // sequence can be compared with one EXPECT_EQ.
    std::vector<std::string> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.push_back ("value " + std::to_string (index));
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("begin " + std::to_string (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("end " + std::to_string (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // A notice reported here adds "changed" or "program changed"; the gesture test expects
        // neither.
        events.push_back (details.programChanged ? "program changed" : "changed");
    }
};

// The raw value a preset value becomes: the parameter holds it as the plain
// value of its normalised form, and the tree records that once more through
// the normalised form.
float expectedRawValue (DravlinProcessor& processor, const char* id, float presetValue)
{
    auto* p = processor.parameterTree.getParameter (id);
    // First round trip: what the parameter stores when it is set from the preset value.
    const float held = p->convertFrom0to1 (p->convertTo0to1 (presetValue));
    // Second round trip, so the expected value can be matched bit for bit rather than within a
    // tolerance.
    return p->convertFrom0to1 (p->convertTo0to1 (held));
}

void expectPresetValues (DravlinProcessor& processor, int program)
{
    for (int i = 0; i < 10; ++i)
    {
        const auto* id = presetParameterIds[i];
        const float value = factoryPresets[program].values[i];
        EXPECT_EQ (rawValue (processor, id), expectedRawValue (processor, id, value)) << id;
        // The tolerance scales with the preset value, so a preset value of 0 must come back as
        // exactly 0.
        EXPECT_NEAR (rawValue (processor, id), value, std::abs (value) * 1.0e-5f) << id;
    }
}
} // namespace

TEST (Programs, TableHasFortyPresetsInFourCategoriesWithValuesInRange)
{
    DravlinProcessor processor;
    ASSERT_EQ (presetCount(), 40);
    EXPECT_EQ (presetTable(), &factoryPresets[0]);
    EXPECT_EQ (processor.getNumPrograms(), 40);

    std::set<juce::String> names;
    int freeRunning = 0;

    for (int i = 0; i < 40; ++i)
    {
        const auto& preset = factoryPresets[i];
        // Presets are grouped ten per category in table order; for example, preset 23 has category
        // 2.
        EXPECT_EQ (preset.category, i / 10) << i;
        names.insert (juce::String::fromUTF8 (preset.name));

        for (int v = 0; v < 10; ++v)
        {
            const auto& range = processor.parameterTree.getParameter (presetParameterIds[v])->getNormalisableRange();
            EXPECT_GE (preset.values[v], range.start) << i << " " << presetParameterIds[v];
            EXPECT_LE (preset.values[v], range.end) << i << " " << presetParameterIds[v];
        }
        // synk must hold a whole number, since it is used as an index.
        EXPECT_EQ (preset.values[5], std::round (preset.values[5])) << "synk is an index";
        freeRunning += preset.values[5] == 0.0f ? 1 : 0;
    }

    EXPECT_EQ (names.size(), 40u);
    // Exactly one preset has synk at 0, and the next check pins it to preset 7.
    EXPECT_EQ (freeRunning, 1);
    EXPECT_EQ (factoryPresets[7].values[5], 0.0f);
}

TEST (Programs, NamesAreUtf8AndOutOfRangeNamesAreEmpty)
{
    DravlinProcessor processor;
    // The escaped name is UTF-8 bytes, and the length check of 9 shows they are read as UTF-8
    // rather than one character per byte.
    EXPECT_EQ (processor.getProgramName (0), juce::String::fromUTF8 ("Ventilr\xc3\xb6r"));
    EXPECT_EQ (processor.getProgramName (0).length(), 9);
    EXPECT_EQ (processor.getProgramName (32), "Sprucken skarv");
    EXPECT_EQ (processor.getProgramName (36), juce::String::fromUTF8 ("L\xc3\xa4" "ckande ventil"));
    EXPECT_EQ (processor.getProgramName (39), "Kokpanna");
    // Indices outside 0 to 39 give an empty name rather than failing.
    EXPECT_EQ (processor.getProgramName (40), "");
    EXPECT_EQ (processor.getProgramName (-1), "");

    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE (processor.getProgramName (i).isNotEmpty()) << i;

    // Renaming is ignored, so the factory name stays.
    processor.changeProgramName (3, "Annat");
    EXPECT_EQ (processor.getProgramName (3), "Kopparslinga");
}

TEST (Programs, ANewProcessorHoldsProgramZeroAndNivaAtItsDefault)
{
    DravlinProcessor processor;
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Program 0 is applied at construction, while niva, which no preset sets, keeps its default of
    // 0.
    expectPresetValues (processor, 0);
    EXPECT_NEAR (rawValue (processor, "lengd"), 9.0f, 1.0e-4f);
    EXPECT_NEAR (rawValue (processor, "diameter"), 480.0f, 1.0e-3f);
    EXPECT_EQ (rawValue (processor, "synk"), 2.0f);
    EXPECT_EQ (rawValue (processor, "niva"), 0.0f);
}

// The processor announces nothing beyond the ten gestures: a host that changed
// the program learns the rest by re-reading, and the editor's menu announces
// its own choice.
TEST (Programs, ApplyingAPresetIsOneGesturePerParameterInOrder)
{
    DravlinProcessor processor;
    // niva is set beforehand so that the end of the test can show applying a preset leaves it
    // alone.
    setPlainValue (processor, "niva", -3.0f);
    HostEvents host;
    processor.addListener (&host);

    processor.setCurrentProgram (14);  // "Gruvort"

    std::vector<std::string> expected;
    // For each preset parameter index from 0 to 9 the host sees begin, value and end, one whole
    // gesture before the next starts; any extra event would make the vectors differ.
    for (int index = 0; index < 10; ++index)
        for (const char* what : { "begin ", "value ", "end " })
            expected.push_back (what + std::to_string (index));
    EXPECT_EQ (host.events, expected);

    processor.removeListener (&host);
    EXPECT_EQ (processor.getCurrentProgram(), 14);
    expectPresetValues (processor, 14);
    EXPECT_NEAR (rawValue (processor, "lengd"), 85.0f, 1.0e-4f);
    EXPECT_NEAR (rawValue (processor, "diameter"), 150.0f, 1.0e-3f);
    EXPECT_EQ (rawValue (processor, "synk"), 4.0f);
    EXPECT_NEAR (rawValue (processor, "insug"), 300.0f, 1.0e-3f);
    EXPECT_NEAR (rawValue (processor, "niva"), -3.0f, 1.0e-5f);
}

TEST (Programs, EveryPresetAppliesItsValues)
{
    DravlinProcessor processor;
    // Going downward makes each preset follow a different one, and program 0 is applied over
    // program 1 rather than over the fresh state.
    for (int program = 39; program >= 0; --program)
    {
        SCOPED_TRACE (program);
        processor.setCurrentProgram (program);
        EXPECT_EQ (processor.getCurrentProgram(), program);
        expectPresetValues (processor, program);
    }
}

TEST (Programs, OutOfRangeIndicesChangeNothing)
{
    DravlinProcessor processor;
    processor.setCurrentProgram (5);
    setPlainValue (processor, "kondens", 0.9f);
    const auto before = allRawValues (processor);

    HostEvents host;
    processor.addListener (&host);
    // Past the end, negative, far out and the lowest int: none may apply a preset, notify the host
    // or move the current index.
    for (int index : { 40, -1, 1000, std::numeric_limits<int>::min() })
        processor.setCurrentProgram (index);
    processor.removeListener (&host);

    EXPECT_TRUE (host.events.empty());
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_EQ (allRawValues (processor), before);
}

TEST (Programs, EditsKeepTheProgramAndReselectingItRestoresThePreset)
{
    DravlinProcessor processor;
    processor.setCurrentProgram (12);
    // An edit changes a value but not the current program index.
    setPlainValue (processor, "lengd", 40.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 12);

    // Selecting the same program again reapplies its preset rather than being skipped as
    // unchanged.
    processor.setCurrentProgram (12);
    expectPresetValues (processor, 12);
}
