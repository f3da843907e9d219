#include "RandomActions.h"
#include "DravlinPanel.h"
#include "processor/DravlinProcessor.h"

#include <cmath>

float exponentialRandom (juce::Random& generator, float lo, float hi)
{
    const float u = generator.nextFloat();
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
        setParameterValue ("lengd", exponentialRandom (generator, 8.0f, 70.0f));
        setParameterValue ("diameter", exponentialRandom (generator, 160.0f, 520.0f));
        setParameterValue ("kondens", linearRandom (generator, 0.1f, 0.8f));
    }
    else if (section == 1)
    {
        setParameterValue ("vakuum", linearRandom (generator, 0.35f, 0.95f));
        setParameterValue ("insug", exponentialRandom (generator, 40.0f, 300.0f));
        setParameterValue ("synk", (float) weightedSyncChoice (generator.nextFloat()));
        setParameterValue ("sirap", linearRandom (generator, 2.0f, 30.0f));
    }
    else
    {
        setParameterValue ("rost", linearRandom (generator, 0.0f, 0.6f));
        setParameterValue ("skarv", linearRandom (generator, 0.25f, 1.0f));
        setParameterValue ("blandning", linearRandom (generator, 0.25f, 0.55f));
    }

    clearPresetSelection();
}

void DravlinPanel::setParameterValue (const char* parameterID, float plainValue)
{
    auto* parameter = processor->parameterTree.getParameter (parameterID);

    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    parameter->endChangeGesture();
}

void DravlinPanel::nudgeParameters()
{
    static constexpr const char* nudgeList[] { "lengd", "diameter", "kondens", "vakuum", "insug",
                                               "sirap", "rost", "skarv", "blandning" };

    for (const auto* id : nudgeList)
    {
        // The parameter set always holds these nine; a missing one is skipped
        // without consuming a draw.
        auto* parameter = processor->parameterTree.getParameter (id);

        if (parameter == nullptr)
            continue;

        const float u = rng.nextFloat();
        const float value = juce::jlimit (0.0f, 1.0f, parameter->getValue() + (u - 0.5f) * 0.14f);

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
