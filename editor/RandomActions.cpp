/*
 * Draws random parameter values for the panel. rollAllSections and rollDiceSection seed a local
 * juce::Random from one nextInt of the panel's rng, so each roll advances rng by a single draw.
 * rollSection then sets every value of a section as soon as it draws it. nudgeParameters draws
 * from rng directly and shifts normalised values instead. Each path ends by clearing the preset
 * box's selection.
 */
#include "RandomActions.h"
#include "DravlinPanel.h"
#include "processor/DravlinProcessor.h"
#include "processor/ParameterIds.h"

#include <cmath>

float exponentialRandom (juce::Random& generator, float lo, float hi)
{
    const float u = generator.nextFloat();
    // Example: lo 8, hi 70 and u 0.5 give sqrt (8.75) * 8, about 23.7, which is the geometric
    // middle of the range rather than the arithmetic middle of 39.
    return std::pow (hi / lo, u) * lo;
}

float linearRandom (juce::Random& generator, float lo, float hi)
{
    const float u = generator.nextFloat();
    return u * (hi - lo) + lo;
}

int weightedSyncChoice (float u)
{
    int i = 0;

    // Walks the cumulative weights. For u 0.5 it passes 0.20 (0.30 left) and 0.15 (0.15 left),
    // then stops at 0.40, giving index 2. The bound of 4 returns index 4 for any u that runs past
    // the first four weights, including rounding leftovers.
    while (i < 4 && u >= syncWeights[(size_t) i])
    {
        u -= syncWeights[(size_t) i];
        ++i;
    }

    return i;
}

void DravlinPanel::rollAllSections()
{
    // One local generator runs on through all three sections.
    juce::Random local ((juce::int64) rng.nextInt());
    rollSection (0, local);
    rollSection (1, local);
    rollSection (2, local);
}

void DravlinPanel::rollDiceSection (int section)
{
    juce::Random local ((juce::int64) rng.nextInt());
    rollSection (section, local);
}

void DravlinPanel::rollSection (int section, juce::Random& generator)
{
    // Each value is set as soon as it is drawn; the ranges keep every roll
    // within the genre and inside the parameters' own ranges.
    if (section == 0)
    {
        setParameterValue (ParameterIds::lengd, exponentialRandom (generator, 8.0f, 70.0f));
        setParameterValue (ParameterIds::diameter, exponentialRandom (generator, 160.0f, 520.0f));
        setParameterValue (ParameterIds::kondens, linearRandom (generator, 0.1f, 0.8f));
    }
    else if (section == 1)
    {
        setParameterValue (ParameterIds::vakuum, linearRandom (generator, 0.35f, 0.95f));
        setParameterValue (ParameterIds::insug, exponentialRandom (generator, 40.0f, 300.0f));
        setParameterValue (ParameterIds::synk, (float) weightedSyncChoice (generator.nextFloat()));
        setParameterValue (ParameterIds::sirap, linearRandom (generator, 2.0f, 30.0f));
    }
    else
    {
        setParameterValue (ParameterIds::rost, linearRandom (generator, 0.0f, 0.6f));
        setParameterValue (ParameterIds::skarv, linearRandom (generator, 0.25f, 1.0f));
        setParameterValue (ParameterIds::blandning, linearRandom (generator, 0.25f, 0.55f));
    }

    clearPresetSelection();
}

void DravlinPanel::setParameterValue (const char* parameterID, float plainValue)
{
    processor->setParameterNotifyingHost (parameterID, plainValue);
}

void DravlinPanel::nudgeParameters()
{
    static constexpr const char* nudgeList[] {
        ParameterIds::lengd, ParameterIds::diameter, ParameterIds::kondens, ParameterIds::vakuum, ParameterIds::insug,
        ParameterIds::sirap, ParameterIds::rost, ParameterIds::skarv, ParameterIds::blandning
    };

    for (const auto* id : nudgeList)
    {
        // The parameter set always holds these nine; a missing one is skipped
        // without consuming a draw.
        auto* parameter = processor->parameterTree.getParameter (id);

        if (parameter == nullptr)
            continue;

        const float u = rng.nextFloat();
        // Shifts the value by (u - 0.5) * 0.14, at most 0.07 either way on the 0..1 scale, then
        // clamps it. For example, 0.98 with u 0.9 gives 1.036, which is stored as 1.0.
        const float value = juce::jlimit (0.0f, 1.0f, parameter->getValue() + (u - 0.5f) * 0.14f);

        // Each shift is sent to the host as its own begin/set/end gesture.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }

    clearPresetSelection();
}

void DravlinPanel::clearPresetSelection()
{
    // Shows "PRESET" without selecting a program: the processor keeps its
    // current program index.
    presetBox.setSelectedId (0, juce::dontSendNotification);
}
