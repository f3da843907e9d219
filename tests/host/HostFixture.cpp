/*
 * Finds the built VST3 module, loads it through JUCE's VST3 hosting and gives host-level tests
 * helpers to drive a hosted instance the way a host does. pluginPath prefers the environment
 * variable over the path compiled in, then adjusts between bundle folder and DLL per platform;
 * moduleBinary, scannedDescriptions and createInstance all start from it. The scan runs once per
 * process, and createInstance instantiates its first description. prepare must precede render, and
 * makeTestSignal and analyse make and measure the audio. HostedPlugin creates an instance before
 * each test and releases it afterwards, letting pending messages run.
 */
#include "HostFixture.h"

#include <cmath>
#include <cstdint>

namespace dravlin::host
{

namespace
{
// Without DRAVLIN_MODULE_FILE defined at build time this yields an empty juce::File, so only the
// environment variable can locate the plug-in.
juce::File compiledModuleFile()
{
   #ifdef DRAVLIN_MODULE_FILE
    juce::String path (DRAVLIN_MODULE_FILE);
    #if JUCE_WINDOWS
    // Cross-built here and run under Wine: the build's Linux path is reached
    // through Wine's Z: drive.
    if (path.startsWithChar ('/'))
        path = "Z:" + path.replaceCharacter ('/', '\\');
    #endif
    return juce::File (path);
   #else
    return {};
   #endif
}

juce::File fromEnvironment()
{
    auto path = juce::SystemStats::getEnvironmentVariable ("DRAVLIN_VST3_PATH", {});

    if (path.isEmpty())
        return {};

    // A relative value is resolved against the current working directory, not the executable's
    // location.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::VST3PluginFormat& format()
{
    // One format object, created on first use, serves both the scan and instantiation.
    static juce::VST3PluginFormat vst3;
    return vst3;
}
} // namespace

juce::File pluginPath()
{
    auto path = fromEnvironment();

    // Only an unset or empty variable falls back to the compiled path; a set path that does not
    // exist is kept, so createInstance reports it.
    if (path == juce::File())
    {
        path = compiledModuleFile();
       #if ! JUCE_WINDOWS
        // DRAVLIN.vst3/Contents/<architecture>/DRAVLIN.so -> DRAVLIN.vst3
        path = path.getParentDirectory().getParentDirectory().getParentDirectory();
       #endif
    }

   #if JUCE_WINDOWS
    // JUCE's Windows host wants the DLL inside the bundle.
    if (path.isDirectory())
        path = path.getChildFile ("Contents/x86_64-win").getChildFile (path.getFileName());
   #endif

    return path;
}

juce::File moduleBinary()
{
   #if JUCE_WINDOWS
    return pluginPath();
   #else
    auto bundle = pluginPath();
    return bundle.getChildFile ("Contents/x86_64-linux")
                 .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
   #endif
}

const juce::OwnedArray<juce::PluginDescription>& scannedDescriptions()
{
    // The lambda runs once per process, so later calls return this same list even if the module
    // appears or changes afterwards; with no file at the path the list stays empty.
    static juce::OwnedArray<juce::PluginDescription> descriptions = []
    {
        juce::OwnedArray<juce::PluginDescription> found;

        if (pluginPath().exists())
            format().findAllTypesForFile (found, pluginPath().getFullPathName());

        return found;
    }();

    return descriptions;
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize)
{
    if (! pluginPath().exists())
    {
        ADD_FAILURE() << "no plug-in at " << pluginPath().getFullPathName()
                      << " (build DRAVLIN_VST3 or set DRAVLIN_VST3_PATH)";
        return nullptr;
    }

    const auto& descriptions = scannedDescriptions();

    if (descriptions.isEmpty())
    {
        ADD_FAILURE() << "the VST3 scanner finds no plug-in in " << pluginPath().getFullPathName();
        return nullptr;
    }

    // On the message thread JUCE creates VST3 instances synchronously; from
    // any other thread it posts the creation to the message thread and waits
    // (the message loop must then be running).
    juce::String error;
    // Only the first description is instantiated, so a module with several plug-ins is tested
    // through the first one the scanner reports.
    auto instance = format().createInstanceFromDescription (*descriptions.getFirst(), sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "cannot instantiate the plug-in: " << error;

    return instance;
}

void pumpMessages (int milliseconds)
{
    auto* mm = juce::MessageManager::getInstance();

    // Off the message thread this only sleeps and relies on the message thread running its own
    // loop meanwhile.
    if (mm->isThisTheMessageThread())
        mm->runDispatchLoopUntil (milliseconds);
    else
        juce::Thread::sleep (milliseconds);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (1024) == name)
            return p;

    return nullptr;
}

juce::String currentText (const juce::AudioProcessorParameter& p)
{
    return p.getText (p.getValue(), 1024);
}

std::unique_ptr<juce::XmlElement> savedPluginState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);

    // The host's state is XML written by JUCE's VST3 host; the plug-in's own block sits
    // base64-encoded as the text of its IComponent child and is parsed as XML a second time.
    // Failure at any step gives null.
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (hostXml == nullptr)
        return nullptr;

    auto* child = hostXml->getChildByName ("IComponent");
    if (child == nullptr)
        return nullptr;

    juce::MemoryBlock component;
    component.fromBase64Encoding (child->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

float savedValue (const juce::XmlElement& state, const char* parameterID)
{
    for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == parameterID)
            return (float) param->getDoubleAttribute ("value");

    // This marker is what the header promises when no PARAM child has the given id.
    return -1000.0f;
}

// Same order as pluginParameterNames, so index i names the same parameter in both.
const char* const pluginParameterIds[11] { "lengd", "diameter", "kondens", "vakuum", "insug", "synk",
                                           "sirap", "rost", "skarv", "blandning", "niva" };

const juce::StringArray& pluginParameterNames()
{
    // Non-ASCII names are written as UTF-8 byte escapes and converted with fromUTF8, so the result
    // does not depend on how the compiler reads source text.
    static const juce::StringArray names {
        juce::String::fromUTF8 ("L\xc3\xa4ngd"), "Diameter", "Kondens", "Vakuum", "Insug", "Insug synk",
        "Sirap", "Rost", "Skarv", "Blandning", juce::String::fromUTF8 ("Niv\xc3\xa5")
    };
    return names;
}

const juce::StringArray& factoryPresetNames()
{
    static const juce::StringArray names = []
    {
        // A split such as "\xa4""ck" ends the hex escape; without it the following hex letter
        // would be read as part of the escape.
        const char* const utf8[] {
            "Ventilr\xc3\xb6r", "Pl\xc3\xa5tkanal", "Avloppsstam", "Kopparslinga", "Gjutj\xc3\xa4rnsb\xc3\xb6j",
            "Inspektionslucka", "Spygatt", "Kabelr\xc3\xb6r", "Dr\xc3\xa4nering", "Visselr\xc3\xb6r",
            "Hisschakt", "Fj\xc3\xa4rrv\xc3\xa4rmedravlin", "Skyddsrum", "Pumpstation", "Gruvort",
            "Betongcistern", "Tunnelbana", "Oljetank", "Silo", "Ventilationsschakt",
            "Vakuumpump", "Returpuff", "Hydraulsug", "Undertryck", "Kompressor",
            "Andningsr\xc3\xb6r", "Sugpropp", "Lungan", "Kolvslag", "Tryckfall",
            "Fuktfl\xc3\xa4""ck", "Rostgrop", "Sprucken skarv", "Sirapsk\xc3\xa4llare", "Kondensdropp",
            "Pannrum", "L\xc3\xa4""ckande ventil", "Gummislang", "M\xc3\xb6gelv\xc3\xa4gg", "Kokpanna",
        };
        juce::StringArray result;
        for (auto* name : utf8)
            result.add (juce::String::fromUTF8 (name));
        return result;
    }();
    return names;
}

juce::AudioProcessor::BusesLayout makeLayout (int inputChannels, int outputChannels)
{
    auto set = [] (int channels)
    {
        // Every count other than 1 gives stereo, including 0 or 3.
        return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    };

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set (inputChannels));
    layout.outputBuses.add (set (outputChannels));
    return layout;
}

bool prepare (juce::AudioPluginInstance& instance, int inputChannels, int outputChannels,
              double sampleRate, int blockSize)
{
    // Releasing first lets the layout change on an instance that is already prepared.
    instance.releaseResources();

    if (! instance.setBusesLayout (makeLayout (inputChannels, outputChannels)))
        return false;

    instance.prepareToPlay (sampleRate, blockSize);
    // The layout may be accepted yet leave other channel counts; that also counts as refused.
    return instance.getTotalNumInputChannels() == inputChannels
        && instance.getTotalNumOutputChannels() == outputChannels;
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                 int outputChannels, int blockSize)
{
    const int total = input.getNumSamples();
    const int inputChannels = input.getNumChannels();
    // processBlock works in place, so one buffer must hold both sides: 1 in and 2 out gives 2
    // channels, with channel 1 starting silent.
    const int bufferChannels = juce::jmax (inputChannels, outputChannels);

    juce::AudioBuffer<float> output (outputChannels, total);
    juce::AudioBuffer<float> block (bufferChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 are processed as 512 then
        // 488.
        const int n = juce::jmin (blockSize, total - start);
        // avoidReallocating keeps the first allocation for the short final block; the old contents
        // are not kept.
        block.setSize (bufferChannels, n, false, false, true);
        // Clearing stops the previous block's output reaching channels that have no input copied
        // into them.
        block.clear();

        for (int ch = 0; ch < inputChannels; ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);

        instance.processBlock (block, midi);
        // Events the plug-in writes into the MIDI buffer are discarded, so the next block again
        // starts with none.
        midi.clear();

        for (int ch = 0; ch < outputChannels; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }

    return output;
}

juce::AudioBuffer<float> makeTestSignal (int channels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> signal (channels, numSamples);
    signal.clear();

    // xorshift32: integer arithmetic only, so every platform makes the same
    // samples; each value is an exact float in [-1, 1).
    std::uint32_t state = 0x2545f491u;
    auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // state >> 8 gives 0 to 2^24 - 1; subtracting 2^23 gives -2^23 to 2^23 - 1, and dividing
        // by 2^23 gives [-1, 1). A 24-bit integer fits a float exactly.
        return (float) ((std::int32_t) (state >> 8) - (1 << 23)) / (float) (1 << 23);
    };

    const auto at = [sampleRate] (double seconds) { return (int) (seconds * sampleRate); };
    // At 48000 Hz the burst covers samples 4800 to 28799 and the second impulse falls on sample
    // 96000; a buffer of 96000 samples or fewer has no second impulse.
    const int burstStart = at (0.1), burstEnd = at (0.6), secondImpulse = at (2.0);

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            float x = 0.0f;

            // next() is called once per channel per sample, so the noise differs between channels;
            // the first impulse is on every channel, the second only on channel 0.
            if (i == 0)
                x = 0.8f;
            else if (i >= burstStart && i < burstEnd)
                x = 0.3f * next();
            else if (i == secondImpulse && ch == 0)
                x = 0.5f;

            signal.setSample (ch, i, x);
        }
    }

    return signal;
}

SignalStats analyse (const juce::AudioBuffer<float>& buffer)
{
    SignalStats stats;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = buffer.getSample (ch, i);

            // Non-finite samples add nothing to peak or energy, so those figures describe only the
            // finite samples.
            if (! std::isfinite (x))
            {
                stats.allFinite = false;
                continue;
            }

            stats.anySubnormal = stats.anySubnormal || std::fpclassify (x) == FP_SUBNORMAL;
            stats.peak = juce::jmax (stats.peak, std::abs (x));
            stats.energy += (double) x * (double) x;
        }
    }

    return stats;
}

void HostedPlugin::SetUp()
{
    plugin = createInstance();
    // A failed ASSERT here leaves SetUp early, and gtest then skips the test body.
    ASSERT_NE (plugin, nullptr);
}

void HostedPlugin::TearDown()
{
    if (plugin != nullptr)
        plugin->releaseResources();

    plugin.reset();
    // Messages the destroyed instance left queued are delivered now, before the next test creates
    // another instance.
    pumpMessages (0);
}

} // namespace dravlin::host
