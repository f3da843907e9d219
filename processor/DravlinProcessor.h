#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/TunnelEngine.h"
#include "processor/ParameterIds.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

// The plug-in's audio processor: owns the eleven parameters, the tunnel
// engine and the factory programs, and publishes four values for the editor.
class DravlinProcessor : public juce::AudioProcessor
{
public:
    DravlinProcessor();
    ~DravlinProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The engine's ten plain values from the current parameters and tempo.
    EngineParameters readParameters() const;

    // The intake time: freeMs when syncIndex is 0 ("FRI"), otherwise a note
    // length of 1/32 .. 1/4 at bpm (limited to 40..300 BPM).
    static float tempoSyncedInsugMs (int syncIndex, float bpm, float freeMs);

    // The current plain value of a parameter; 0 for an ID the tree lacks.
    float getParameterPlainValue (const char* parameterID) const;

    // Sets a parameter to a plain value (limited to its range, snapped to its
    // steps) in one complete gesture, so the host records the change. An ID the
    // tree lacks is ignored.
    void setParameterNotifyingHost (const char* parameterID, float plainValue);

    static constexpr int maxChunkSamples = 32;
    static constexpr float syncNoteFractions[5] = { 0.0f, 0.03125f, 0.0625f, 0.125f, 0.25f };

    // Everything the editor reaches: the parameters and the published values
    // (written by the audio thread, read with atomic loads).
    juce::AudioProcessorValueTreeState parameterTree;
    std::atomic<float> inputLevel { 0.0f };
    std::atomic<float> wetLevel { 0.0f };
    std::atomic<float> duckGain { 1.0f };
    std::atomic<float> insugMs { 121.0f };

private:
    TunnelEngine engine;
    std::vector<float> scratchL, scratchR;
    std::atomic<int> currentProgram { 0 };  // host, editor and state threads
    float hostBpm = 124.0f;                 // audio thread only

    // Program changes and restores may come from several threads at once; each
    // runs whole, so the latest wins. Recursive, so that a host may restore or
    // change the program from inside one of the callbacks a change makes.
    // Never taken on the audio thread, nor by a save.
    std::recursive_mutex programAndStateLock;

    // What the program change or restore running now leads to: the plain value
    // each parameter will hold (NaN: left as it is, in ParameterIds::all
    // order) and the program (-1: left as it is). A save never waits for a
    // change: a host may save from inside the plug-in's own edit, while JUCE
    // holds a parameter's lock that the change needs; it writes this over what
    // it reads instead, so it never pairs a program with half of its values.
    std::array<std::atomic<float>, ParameterIds::count> outcomeValues;
    std::atomic<int> outcomeProgram { -1 };
    std::atomic<unsigned> stateChangesBegun { 0 }, stateChangesEnded { 0 };

    class StateChange;
    void writeOutcomeOver (juce::ValueTree& state, int& program) const;

    // The plain value the parameter tree holds once the parameter is set to
    // `plainValue` (NaN for an ID the tree lacks).
    float recordedPlainValueOf (const char* parameterID, float plainValue) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravlinProcessor)
};
