#pragma once

// Ardour 7, driven headless for the tests: a private home with the built
// bundle in ~/.vst3, the test signal script and the export preset, Ardour's
// plug-in scanner run once, then ardour7-lua processes that each run a list
// of steps (lua/steps.lua) with the "None (Dummy)" audio backend.
//
// Ardour itself crashes now and then (see run()); a run that ends by a signal
// is started once more from the same files. A run that ends by itself with
// wrong results is never repeated.

#include "ChildProcess.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravlin::ardour
{

struct ScanResult
{
    ChildExit scanner;
    std::string uid;  // the component's class ID, as Ardour names the plug-in
    std::string name, vendor;
    int inputs = 0, outputs = 0;
};

// One ardour7-lua process. Its reports are the lines steps.lua prints with
// "@", without the "@".
struct StepsResult
{
    ChildExit exit;
    int attempts = 0;
    std::vector<std::string> reports;

    bool ok() const { return exit.succeeded(); }
    std::string failure() const;

    // The reports of one kind ("value", "parameter", "preset"), kind removed.
    std::vector<std::string> reportsOf (const std::string& kind) const;

    // Ardour's parameter values from a "read" step, by parameter index.
    std::vector<float> values() const;
};

class Ardour : public ::testing::Environment
{
public:
    Ardour();
    void SetUp() override;
    void TearDown() override;

    const ScanResult& scan() const { return scanResult; }
    const std::string& pluginUid() const { return scanResult.uid; }

    // A path under the private folder that does not exist yet: name, or
    // name with a number added before the extension.
    juce::File newPath (const std::string& name, const std::string& extension = "") const;

    // Runs the steps in one ardour7-lua process.
    StepsResult run (const std::vector<std::string>& steps) const;

private:
    std::vector<std::string> childEnvironment() const;

    juce::File root, home;
    ScanResult scanResult;
    mutable int runs = 0;
};

// The one environment, registered by main().
Ardour& ardour();

} // namespace dravlin::ardour
