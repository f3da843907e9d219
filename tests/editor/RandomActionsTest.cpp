// KAST, the dice and KNUFF as the host sees them: which parameters change, in
// which order, each inside one change gesture, within which ranges; niva is
// never touched and the preset menu falls back to "PRESET".

#include "PanelTestFixture.h"
#include "editor/RandomActions.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace
{
using namespace panelChild;

// What the host is told, one entry per notification.
struct HostEvent
{
    enum Kind { begin, change, end } kind;
    int index;
    // Lets ASSERT_EQ compare whole event vectors.
    bool operator== (const HostEvent& o) const { return kind == o.kind && index == o.index; }
};

// Records each gesture begin, value change and gesture end with its parameter index, in the order
// the host receives them.
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.push_back ({ HostEvent::change, index }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ HostEvent::begin, index }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ HostEvent::end, index }); }

    std::vector<HostEvent> events;
};

struct Bounds
{
    float lo, hi;
};

// The ranges a roll draws from, in plain units.
const std::map<std::string, Bounds> rollRanges {
    { "lengd", { 8.0f, 70.0f } },    { "diameter", { 160.0f, 520.0f } }, { "kondens", { 0.1f, 0.8f } },
    { "vakuum", { 0.35f, 0.95f } },  { "insug", { 40.0f, 300.0f } },     { "synk", { 0.0f, 4.0f } },
    { "sirap", { 2.0f, 30.0f } },    { "rost", { 0.0f, 0.6f } },         { "skarv", { 0.25f, 1.0f } },
    { "blandning", { 0.25f, 0.55f } },
};

// One random-action button: its child index, the parameters it changes, and whether it rolls or
// nudges.
struct Action
{
    const char* name;
    int button;
    std::vector<const char*> changed; // in the order the host is told
    bool rolls;                       // else nudges
};

// The three dice split KAST's ten parameters 3 + 4 + 3 in the same order. KNUFF leaves out synk,
// and niva appears in none.
const Action actions[] {
    { "KAST", kast, { "lengd", "diameter", "kondens", "vakuum", "insug", "synk", "sirap", "rost", "skarv", "blandning" }, true },
    { "die0", die (0), { "lengd", "diameter", "kondens" }, true },
    { "die1", die (1), { "vakuum", "insug", "synk", "sirap" }, true },
    { "die2", die (2), { "rost", "skarv", "blandning" }, true },
    { "KNUFF", knuff, { "lengd", "diameter", "kondens", "vakuum", "insug", "sirap", "rost", "skarv", "blandning" }, false },
};

// Lets gtest print an Action by its name.
void PrintTo (const Action& action, std::ostream* os) { *os << action.name; }

class RandomActionTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Selects program 3 before the panel is built, so the preset menu starts with a selection
        // that each action has to clear.
        processor.setCurrentProgram (3);
        makePanel();
        // Added after makePanel, so the recorder sees only what the clicks cause.
        processor.addListener (&recorder);
    }

    void TearDown() override
    {
        processor.removeListener (&recorder);
        PanelTest::TearDown();
    }

    // A click as the button delivers it: posted, then run by the message loop.
    void click (int buttonIndex)
    {
        // Cleared first, so each click's events are judged on their own.
        recorder.events.clear();
        button (buttonIndex).triggerClick();
        runPendingMessages();
    }

    int indexOf (const char* id)
    {
        // The same index the listener callbacks report.
        return processor.parameterTree.getParameter (id)->getParameterIndex();
    }

    // The 0-to-1 value, whereas plain() gives plain units.
    float normalised (const char* id) { return processor.parameterTree.getParameter (id)->getValue(); }

    HostRecorder recorder;
};

class EachAction : public RandomActionTest,
                   public ::testing::WithParamInterface<Action>
{
};

TEST_P (EachAction, ChangesExactlyItsParametersEachInOneGestureAndClearsThePresetMenu)
{
    const auto& action = GetParam();
    std::vector<HostEvent> expected;

    // Each parameter gets its own begin, change and end triple, with no overlap. For example, die0
    // expects 9 events: lengd, diameter, kondens, three each.
    for (const auto* id : action.changed)
        for (const auto kind : { HostEvent::begin, HostEvent::change, HostEvent::end })
            expected.push_back ({ kind, indexOf (id) });

    const float nivaBefore = plain ("niva");
    std::map<std::string, Bounds> seen;

    for (int round = 0; round < 200; ++round)
    {
        std::map<std::string, float> before;
        for (const auto* id : action.changed)
            before[id] = normalised (id);

        click (action.button);
        // ASSERT ends the 200 rounds at the first mismatch.
        ASSERT_EQ (recorder.events, expected) << "round " << round;

        for (const auto* id : action.changed)
        {
            const float v = plain (id);
            // try_emplace seeds the range with the first value seen; later rounds only widen it.
            auto& range = seen.try_emplace (id, Bounds { v, v }).first->second;
            range.lo = std::min (range.lo, v);
            range.hi = std::max (range.hi, v);

            if (! action.rolls)
                EXPECT_LE (std::abs (normalised (id) - before[id]), 0.07f + 1.0e-6f) << id;
        }

        // Nothing selected: the box shows its "PRESET" text.
        EXPECT_EQ (presetMenu().getSelectedId(), 0);
        // Id 0 with empty text is the state in which the box shows its nothing-selected text.
        EXPECT_TRUE (presetMenu().getText().isEmpty());
    }

    EXPECT_EQ (plain ("niva"), nivaBefore);
    EXPECT_EQ (processor.getCurrentProgram(), 3) << "no program is selected by an action";

    if (action.rolls)
    {
        for (const auto& [id, range] : seen)
        {
            const auto& allowed = rollRanges.at (id);
            // Slack scaled to the upper bound, e.g. 0.0052 for diameter's 520.
            const float slack = 1.0e-5f * allowed.hi; // the normalised round trip
            EXPECT_GE (range.lo, allowed.lo - slack) << id;
            EXPECT_LE (range.hi, allowed.hi + slack) << id;

            // synk may reach its top value 4 because it is a choice; the other ranges must stay
            // below their upper bound.
            if (id != "synk")
                EXPECT_LT (range.hi, allowed.hi) << id << " is drawn from [lo, hi)";
        }
    }
}

// Names each instance after its action, e.g. KAST or die1.
INSTANTIATE_TEST_SUITE_P (KastDiceKnuff, EachAction, ::testing::ValuesIn (actions),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (RandomActionTest, RollsSpreadOverTheirRangesExponentiallyOrLinearly)
{
    constexpr int rolls = 2000;
    std::vector<float> lengd, kondens;

    for (int i = 0; i < rolls; ++i)
    {
        // Die 0 rolls both lengd and kondens.
        click (die (0));
        lengd.push_back (plain ("lengd"));
        kondens.push_back (plain ("kondens"));
    }

    const auto median = [] (std::vector<float> v)
    {
        // Takes v by value, so nth_element reorders a copy and leaves the recorded values
        // untouched.
        std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end());
        return v[v.size() / 2];
    };

    // Both cover their ranges.
    EXPECT_LT (*std::min_element (lengd.begin(), lengd.end()), 8.5f);
    // The extremes must come close to both ends of each range.
    EXPECT_GT (*std::max_element (lengd.begin(), lengd.end()), 68.0f);
    EXPECT_LT (*std::min_element (kondens.begin(), kondens.end()), 0.12f);
    EXPECT_GT (*std::max_element (kondens.begin(), kondens.end()), 0.78f);

    // lengd is even on a logarithmic scale: its median lies near the geometric
    // mean sqrt (8 * 70) = 23.7 ms, far below the middle of the range (39 ms).
    EXPECT_NEAR (median (lengd), 23.7f, 2.5f);
    // kondens is linear, so its median lies near the middle of the range, (0.1 + 0.8) / 2 = 0.45.
    EXPECT_NEAR (median (kondens), 0.45f, 0.03f);
}

TEST_F (RandomActionTest, SynkIsRolledByItsWeights)
{
    constexpr int rolls = 4000;
    std::array<int, 5> counts {};

    for (int i = 0; i < rolls; ++i)
    {
        click (die (1));
        // Rounds the plain synk value to its choice index, 0 to 4.
        ++counts[(size_t) juce::roundToInt (plain ("synk"))];
    }

    for (size_t choice = 0; choice < counts.size(); ++choice)
        EXPECT_NEAR ((float) counts[choice] / rolls, syncWeights[choice], 0.035f) << "choice " << choice;
}

TEST (WeightedSyncChoice, PicksTheChoiceWhoseShareOfTheUnitRangeHoldsU)
{
    // The cases sit 0.01 either side of each boundary between choices (0.2, 0.35, 0.75, 0.95),
    // plus both ends of the unit range.
    const struct { float u; int choice; } cases[] {
        { 0.0f, 0 }, { 0.19f, 0 }, { 0.21f, 1 }, { 0.34f, 1 }, { 0.36f, 2 },
        { 0.74f, 2 }, { 0.76f, 3 }, { 0.94f, 3 }, { 0.96f, 4 }, { 0.99999f, 4 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (weightedSyncChoice (c.u), c.choice) << c.u;
}

TEST_F (RandomActionTest, NudgeStaysInsideTheNormalisedRange)
{
    // actions[4] is KNUFF.
    const auto& nudged = actions[4].changed;

    for (const float edge : { 0.0f, 1.0f })
    {
        for (int round = 0; round < 50; ++round)
        {
            for (const auto* id : nudged)
                processor.parameterTree.getParameter (id)->setValueNotifyingHost (edge);

            click (knuff);

            for (const auto* id : nudged)
            {
                const float v = normalised (id);
                // The nudge must keep the value inside 0 to 1 and still within 0.07 of the edge.
                EXPECT_GE (v, 0.0f) << id;
                EXPECT_LE (v, 1.0f) << id;
                EXPECT_LE (std::abs (v - edge), 0.07f + 1.0e-6f) << id;
            }
        }
    }
}

TEST_F (RandomActionTest, APresetCanBeChosenAgainAfterAnAction)
{
    click (kast);
    // KAST has cleared the menu, so picking a preset afterwards starts from nothing selected.
    ASSERT_EQ (presetMenu().getSelectedId(), 0);

    presetMenu().setSelectedId (3, juce::sendNotificationSync);
    // Id 3 is program 2.
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_EQ (presetMenu().getText(), processor.getProgramName (2));
}
} // namespace
