// The parameters as a host lists, names, shows and automates them.

#include "HostFixture.h"

#include <iterator>

namespace dravlin::host
{
namespace
{
// Each row describes the parameter at the same index in the host's list, so the rows must stay in
// the host's order. Its texts are compared by exact string equality with what the hosted
// instance's getText returns.
struct ExpectedParameter
{
    const char* id; // the plug-in's own ID; the host sees a number made from it
    // This is the unit the host shows beside the value. Only niva has one, so its texts below are
    // bare numbers while the other parameters carry their unit inside the text.
    const char* label;
    float defaultValue; // normalised
    // The defaultText field is compared with getText of the instance's own default value. For
    // lengd, whose default is 0.5, it therefore matches textAtMiddle.
    const char* defaultText;
    // This text and the next two are expected at normalised 0, 0.5 and 1.0. Where a column shows
    // the parameter's range, later tests derive values from it; sirap, for example, spans 0 to 40
    // ms.
    const char* textAtMinimum;
    const char* textAtMiddle;
    const char* textAtMaximum;
};

// In the order the host lists them; names come from pluginParameterNames().
const ExpectedParameter expectedParameters[] {
    { "lengd",     "",   0.5f,       "29 ms",   "5 ms",    "29 ms",   "85 ms" },
    { "diameter",  "",   0.3539122f, "220 Hz",  "150 Hz",  "280 Hz",  "600 Hz" },
    { "kondens",   "",   0.4f,       "40 %",    "0 %",     "50 %",    "100 %" },
    { "vakuum",    "",   0.6f,       "60 %",    "0 %",     "50 %",    "100 %" },
    { "insug",     "",   0.5447848f, "121 ms",  "10 ms",   "100 ms",  "500 ms" },
    { "synk",      "",   0.5f,       "1/16",    "FRI",     "1/16",    "1/4" },
    { "sirap",     "",   0.3f,       "12.0 ms", "0.0 ms",  "20.0 ms", "40.0 ms" },
    { "rost",      "",   0.2f,       "20 %",    "0 %",     "50 %",    "100 %" },
    { "skarv",     "",   0.5f,       "50 %",    "0 %",     "50 %",    "100 %" },
    { "blandning", "",   0.35f,      "35 %",    "0 %",     "50 %",    "100 %" },
    { "niva",      "dB", 0.8f,       "0.0",     "-24.0",   "-9.0",    "6.0" },
};

// The count comes from the table, which gives 11. The bypass parameter then sits at index 11 and
// the program parameter at index 12.
constexpr int numPluginParameters = (int) std::size (expectedParameters);

// JUCE's VST3 client gives each parameter the hash of its string ID, with the
// top bit cleared; hosts save automation under these numbers.
juce::String hostId (const char* id)
{
    // The int from hashCode is cast to uint32 and masked with 0x7fffffff. The result is never
    // negative and at most 2147483647, and it is formatted in decimal to match the string that
    // getParameterID returns.
    return juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
}

// This is an empty subclass, so the tests get their own suite name. The plugin member and the
// helpers come from HostedPlugin.
class Parameters : public HostedPlugin {};
} // namespace

TEST_F (Parameters, ElevenOwnThenBypassThenProgram)
{
    const auto& params = plugin->getParameters();
    // This is a fatal assert, so the indexing below, which reaches numPluginParameters + 1, never
    // runs past the list.
    ASSERT_EQ (params.size(), numPluginParameters + 2);

    for (int i = 0; i < numPluginParameters; ++i)
    {
        SCOPED_TRACE (expectedParameters[i].id);
        const auto* p = params[i];
        // The limit of 1024 characters is far above any name, so a mismatch means a wrong name,
        // not a truncated one.
        EXPECT_EQ (p->getName (1024), pluginParameterNames()[i]);
        EXPECT_EQ (p->getLabel(), expectedParameters[i].label);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());

        // Only hosted parameters expose the host's ID. If the cast fails, the test records a
        // failure instead of dereferencing null.
        if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (p))
            EXPECT_EQ (hosted->getParameterID(), hostId (expectedParameters[i].id));
        else
            ADD_FAILURE() << "not a hosted parameter";
    }

    const auto* bypass = params[numPluginParameters];
    EXPECT_EQ (bypass->getName (1024), "Bypass");
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
    // This is a pointer comparison: the list entry must be the very object the instance reports as
    // its bypass.
    EXPECT_EQ (plugin->getBypassParameter(), bypass);

    const auto* program = params[numPluginParameters + 1];
    EXPECT_EQ (program->getName (1024), "Program");
    EXPECT_EQ (program->getDefaultValue(), 0.0f); // program 0 is current when the client starts
    // The bypass parameter must be automatable, unlike the program parameter checked next.
    EXPECT_TRUE (bypass->isAutomatable());
    EXPECT_FALSE (program->isAutomatable()) << "programs are chosen through the edit controller, never inside the audio stream";

    // The numbers hosts know these two by.
    auto* hostedBypass = dynamic_cast<const juce::HostedAudioProcessorParameter*> (bypass);
    auto* hostedProgram = dynamic_cast<const juce::HostedAudioProcessorParameter*> (program);
    // Both asserts stop the test before the ID reads below can dereference null.
    ASSERT_NE (hostedBypass, nullptr);
    ASSERT_NE (hostedProgram, nullptr);
    EXPECT_EQ (hostedBypass->getParameterID(), "1652125811");  // 'byps'
    EXPECT_EQ (hostedProgram->getParameterID(), "1886548852"); // 'prst'
}

TEST_F (Parameters, DefaultsAndValueTextsAcrossTheRange)
{
    const auto& params = plugin->getParameters();
    // ASSERT_GE is enough here because the exact count is the first test's concern; only indices
    // below 11 are read.
    ASSERT_GE (params.size(), numPluginParameters);

    for (int i = 0; i < numPluginParameters; ++i)
    {
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (e.id);
        const auto* p = params[i];

        // A tolerance is used because defaults such as diameter's are stored as floats.
        EXPECT_NEAR (p->getDefaultValue(), e.defaultValue, 1.0e-6f);
        // The text is taken at the instance's own default rather than the table's value. A default
        // that is numerically close but renders differently still fails.
        EXPECT_EQ (p->getText (p->getDefaultValue(), 1024), e.defaultText);
        EXPECT_EQ (p->getText (0.0f, 1024), e.textAtMinimum);
        EXPECT_EQ (p->getText (0.5f, 1024), e.textAtMiddle);
        EXPECT_EQ (p->getText (1.0f, 1024), e.textAtMaximum);
    }
}

TEST_F (Parameters, RoundingOfValueTextsAsTheHostShowsThem)
{
    // The index field selects the parameter: 2 is kondens, 5 is synk and 6 is sirap.
    struct Case { int index; float normalised; const char* text; };
    // For sirap, 0.0125 × 40 ms gives "0.5 ms" and 0.9 × 40 gives "36.0 ms". For synk, 0.25 and
    // 0.75 fall between FRI at 0, 1/16 at 0.5 and 1/4 at 1, giving 1/32 and 1/8.
    const Case cases[] {
        { 2, 0.355f, "36 %" },    // 35.5 goes to the even 36
        { 2, 0.345f, "34 %" },
        { 2, 0.125f, "12 %" },    // 12.5 goes to the even 12
        { 2, 0.375f, "38 %" },
        { 6, 0.0125f, "0.5 ms" },
        { 6, 0.9f, "36.0 ms" },
        { 5, 0.25f, "1/32" },
        { 5, 0.75f, "1/8" },
    };

    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), numPluginParameters);

    // There is no SCOPED_TRACE in this loop, so the ID and the value are streamed into each
    // failure message.
    for (const auto& c : cases)
        EXPECT_EQ (params[c.index]->getText (c.normalised, 1024), c.text)
            << expectedParameters[c.index].id << " at " << c.normalised;
}

TEST_F (Parameters, HostReadsTextBackAsValue)
{
    // The texts are given without units, as typed into a host's entry field, and each is expected
    // back as a normalised position.
    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), numPluginParameters);

    EXPECT_NEAR (params[0]->getValueForText ("29"), 0.5f, 1.0e-4f);   // lengd, at its centre
    EXPECT_NEAR (params[2]->getValueForText ("0.4"), 0.004f, 1.0e-6f); // kondens: 0.4 %, not a fraction
    // The comparison is exact: synk's five choices sit at steps of 0.25, and 0.75 is exactly
    // representable as a float.
    EXPECT_EQ (params[5]->getValueForText ("1/8"), 0.75f);            // synk by choice name
    EXPECT_NEAR (params[10]->getValueForText ("-24"), 0.0f, 1.0e-6f); // niva
}

TEST_F (Parameters, ProgramParameterNamesThePresets)
{
    auto* program = findParameter (*plugin, "Program");
    ASSERT_NE (program, nullptr);

    // There are 40 steps for 40 programs, so program n sits at n / 39. That puts 14 / 39 on
    // program 14 and 1.0 on program 39.
    EXPECT_EQ (program->getNumSteps(), 40);
    // fromUTF8 makes the escaped bytes be read as UTF-8, so the non-ASCII name compares correctly.
    EXPECT_EQ (program->getText (0.0f, 1024), juce::String::fromUTF8 ("Ventilr\xc3\xb6r"));
    EXPECT_EQ (program->getText (14.0f / 39.0f, 1024), "Gruvort");
    EXPECT_EQ (program->getText (1.0f, 1024), "Kokpanna");
}

TEST_F (Parameters, AutomationFromTheHostReachesTheSound)
{
    ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 512));
    const auto input = makeTestSignal (2, 24000, 48000.0);
    const auto before = render (*plugin, input, 2, 512);

    // Output level to its minimum, -24 dB, through the host.
    auto* level = plugin->getParameters()[numPluginParameters - 1];
    level->setValueNotifyingHost (0.0f);

    // The instance is prepared again, so the second render starts from a fresh prepare just as the
    // first did.
    ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 512));
    const auto after = render (*plugin, input, 2, 512);

    EXPECT_EQ (currentText (*level), "-24.0");
    // If the level simply scales the output, -24 dB is about 0.063 in amplitude and about 0.004 in
    // energy, well under the 0.1 threshold.
    EXPECT_LT (analyse (after).energy, analyse (before).energy * 0.1);
}

TEST_F (Parameters, BypassPassesTheInputThroughAndIsSaved)
{
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 512));

    bypass->setValueNotifyingHost (1.0f);
    const auto input = makeTestSignal (2, 24000, 48000.0);
    const auto output = render (*plugin, input, 2, 512);

    // Every sample is counted, so even a one-bit change in bypassed output fails.
    int differing = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            differing += output.getSample (ch, i) != input.getSample (ch, i) ? 1 : 0;
    EXPECT_EQ (differing, 0);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto reopened = createInstance();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (state.getData(), (int) state.getSize());
    // The message loop runs after the restore, as in the other tests here, before the host's view
    // is read.
    pumpMessages (200);
    ASSERT_NE (reopened->getBypassParameter(), nullptr);
    EXPECT_EQ (reopened->getBypassParameter()->getValue(), 1.0f);
}
} // namespace dravlin::host
