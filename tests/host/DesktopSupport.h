#pragma once

// What the host-level tests that open the editor in a real window share: a
// temporary home for the settings file, a host's audio thread, a top-level
// window for the editor, and running the X tools (xdotool, xwininfo, import).

#include "HostFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#if JUCE_WINDOWS
// The Windows build (run under Wine) has no POSIX setenv.
static inline int setenv (const char* name, const char* value, int) { return _putenv_s (name, value); }
#endif

namespace dravlin::host
{

// Runs a command and returns what it printed; exitCode, if given, gets its
// exit status (-1 if it could not start).
inline juce::String runCommand (const juce::StringArray& arguments, int* exitCode = nullptr)
{
    juce::ChildProcess process;

    if (! process.start (arguments))
    {
        if (exitCode != nullptr)
            *exitCode = -1;
        return {};
    }

    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (20000);

    if (exitCode != nullptr)
        *exitCode = (int) process.getExitCode();

    return output;
}

// Whether a command of this name can be run.
inline bool haveTool (const juce::String& name)
{
    int code = 0;
    runCommand ({ "sh", "-c", "command -v " + name }, &code);
    return code == 0;
}

// HOME points at a temporary folder while the test runs, so that the
// language choice the plug-in reads and writes stays out of the real home.
class TemporaryHome
{
public:
    TemporaryHome()
        : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    // The plug-in's per-user settings file: ~/Zandrivelt/VELDRAMOSSEN.settings.
    juce::File settingsFile() const { return folder.getChildFile ("Zandrivelt/VELDRAMOSSEN.settings"); }

    void storeLanguage (const juce::String& value) const
    {
        juce::XmlElement root ("PROPERTIES");
        auto* entry = root.createNewChildElement ("VALUE");
        entry->setAttribute ("name", "sprak");
        entry->setAttribute ("val", value);
        settingsFile().getParentDirectory().createDirectory();
        root.writeTo (settingsFile());
    }

    juce::String storedLanguage() const
    {
        if (auto xml = juce::parseXML (settingsFile()))
            for (auto* entry : xml->getChildWithTagNameIterator ("VALUE"))
                if (entry->getStringAttribute ("name") == "sprak")
                    return entry->getStringAttribute ("val");

        return {};
    }

private:
    juce::String previous;
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("dravlin-home", {}, false) };
};

// Plays noise that swells and fades (0.8 Hz) through the instance from its own
// thread, a block at a time at about the real-time rate, as a host's audio
// thread does.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& instance)
        : thread ([this, &instance]
          {
              juce::AudioBuffer<float> block (2, 512);
              juce::MidiBuffer midi;
              juce::Random noise (11);
              double phase = 0.0;

              while (running)
              {
                  for (int i = 0; i < block.getNumSamples(); ++i)
                  {
                      phase += 0.8 / 48000.0;
                      const auto swell = (float) (0.02 + 0.3 * (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * phase)));

                      for (int ch = 0; ch < 2; ++ch)
                          block.setSample (ch, i, (noise.nextFloat() * 2.0f - 1.0f) * swell);
                  }

                  instance.processBlock (block, midi);
                  midi.clear();
                  std::this_thread::sleep_for (std::chrono::milliseconds (10));
              }
          })
    {
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    std::atomic<bool> running { true };
    std::thread thread;
};

// A plain top-level window, the size of the editor, holding the host's editor
// component at its top left; its captures are the editor alone.
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (juce::Component& editor, juce::Colour backgroundToUse = juce::Colours::darkgrey)
        : background (backgroundToUse)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        editor.setTopLeftPosition (0, 0);
        setBounds (40, 40, editor.getWidth(), editor.getHeight());
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (background); }

    juce::String windowId() const { return juce::String ((juce::pointer_sized_uint) getWindowHandle()); }

private:
    juce::Colour background;
};

} // namespace dravlin::host
