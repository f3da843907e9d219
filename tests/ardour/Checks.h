#pragma once

// The checks the Ardour tests share: Ardour's view of the parameters, the
// saved insert, and exports against a reference export.

#include "Ardour.h"
#include "PluginValues.h"
#include "SavedInsert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravlin::ardour
{

std::string pathOf (const juce::File&);

// A "set INDEX VALUE" step that gives the parameter this plain value through
// Ardour's own control of it, as Ardour's mixer or automation would.
std::string setStep (const std::string& id, float plainValue);

// The steps that set the ten values a program sets.
std::vector<std::string> setSteps (const Settings&);

// The renders the others are compared with: a new session, the plug-in
// inserted, the settings given through Ardour's controls, exported to each
// of the files in turn with a "read" step between exports.
//
// Compare like with like. The first exports of two processes that make the
// same changes agree to float noise, but a later export of the same settings
// in the same process may differ from the first by up to about 1e-2. That is
// seen only after Längd, Sirap or Skarv changed since the plug-in was
// started: delay lengths, whose least change the long feedback makes
// audible.
StepsResult renderReference (const Settings&, const std::vector<juce::File>& wavFiles);

// What a "read" step printed equals the settings, parameter by parameter.
::testing::AssertionResult viewHolds (const StepsResult&, const Settings&);

// The saved insert says this program, and the plug-in's block and Ardour's
// own copy both hold the settings.
::testing::AssertionResult savedInsertHolds (const SavedInsert&, int program, const Settings&);

// The export sounds like the reference export, sample by sample.
::testing::AssertionResult soundsLike (const juce::File& exported, const juce::File& reference);

} // namespace dravlin::ardour
