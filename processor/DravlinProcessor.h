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

    // A program change or restore: the normalised value it sets each parameter
    // to (NaN: left as it is, in ParameterIds::all order) and the program (-1:
    // left as it is).
    struct Change
    {
        std::array<float, ParameterIds::count> values;
        std::array<float, ParameterIds::count> recorded;  // the plain value the parameter tree then holds
        int program = -1;
        unsigned sequence = 0;
    };

    // Sets `index` of a change to the normalised value `value`.
    void setInChange (Change& change, size_t index, float value) const;

    static Change leavingAll();

    // Program changes and restores may come from several threads at once, or
    // from inside a callback another one makes (a host's endEdit). None holds
    // a lock while it sets parameters: JUCE holds a parameter's lock while it
    // calls the host, and a host may change the program there. Each change is
    // published first, taking from a change still running what it leaves
    // alone, and then sets its own values until a newer one is published,
    // which then sets its own: the newest wins whole. A save never waits for a
    // change either: it writes what the newest one leads to over what it reads.
    enum class Notify { asGestures, ifChanged };
    void applyChange (Change change, Notify notify);
    Change newestChange() const;
    void writeNewestChangeOver (juce::ValueTree& state, int& program) const;

    mutable std::mutex newestChangeLock;  // held only to publish or copy `newest`; never on the audio thread
    Change newest;
    std::atomic<unsigned> changesBegun { 0 }, changesEnded { 0 };  // a change's sequence is the count begun with it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravlinProcessor)
};
