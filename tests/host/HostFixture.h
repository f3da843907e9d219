#pragma once

// What every host-level test shares: where the built module is, loading it
// through JUCE's VST3 hosting, and small helpers to drive a hosted instance
// the way a host does. The tests run on the main thread, which is JUCE's
// message thread (see HostTestMain.cpp).

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace dravlin::host
{

// The bundle as a host is given it: the DRAVLIN.vst3 folder on Linux, the
// DLL inside the bundle on Windows. DRAVLIN_VST3_PATH in the environment
// overrides the path compiled in.
juce::File pluginPath();

// The module binary inside the bundle (the .so on Linux, the DLL on Windows).
juce::File moduleBinary();

// The descriptions that JUCE's scanner finds in the module (one per plug-in).
const juce::OwnedArray<juce::PluginDescription>& scannedDescriptions();

// A new hosted instance, created on the message thread whatever thread asks.
// Fails the current test (and returns null) if the module cannot be loaded.
std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512);

// Lets JUCE's message loop run for a while, so that the asynchronous parts of
// the host-plug-in conversation (restarts, timers) are delivered.
void pumpMessages (int milliseconds = 100);

// The host's parameter with this display name, or null.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, const juce::String& name);

// The value text the host shows for the parameter's current (host-side) value.
juce::String currentText (const juce::AudioProcessorParameter&);

// The plug-in's own state block (its XML) inside the host's saved state, or
// null if there is none.
std::unique_ptr<juce::XmlElement> savedPluginState (juce::AudioPluginInstance&);

// The plain value a state block saved for a parameter; -1000 if it has none.
float savedValue (const juce::XmlElement& state, const char* parameterID);

// The IDs of the eleven parameters of the plug-in itself, in order; the first
// ten are the ones a factory preset sets.
extern const char* const pluginParameterIds[11];

// The names of the eleven parameters of the plug-in itself, in order.
const juce::StringArray& pluginParameterNames();

// The names of the 40 factory presets, in program order.
const juce::StringArray& factoryPresetNames();

// Mono or stereo on each side.
juce::AudioProcessor::BusesLayout makeLayout (int inputChannels, int outputChannels);

// Applies a layout, prepares the instance and returns whether the host took it.
bool prepare (juce::AudioPluginInstance&, int inputChannels, int outputChannels,
              double sampleRate, int blockSize);

// Processes `input` (one buffer per input channel) in blocks of `blockSize`
// and returns the output channels. The instance must be prepared.
juce::AudioBuffer<float> render (juce::AudioPluginInstance&, const juce::AudioBuffer<float>& input,
                                 int outputChannels, int blockSize);

// A deterministic test signal, the same on every platform: an impulse, a
// burst of seeded white noise and silence for the tail, a second impulse.
juce::AudioBuffer<float> makeTestSignal (int channels, int numSamples, double sampleRate);

struct SignalStats
{
    bool allFinite = true;
    bool anySubnormal = false;
    float peak = 0.0f;
    double energy = 0.0;
};

SignalStats analyse (const juce::AudioBuffer<float>&);

// Base for tests that need one hosted instance.
class HostedPlugin : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

} // namespace dravlin::host
