// A host sets values from several threads at once, and each value travels on
// two paths that keep no order against each other: to the edit controller
// through the host's dispatcher (at once from the host's UI thread, from any
// other thread at the UI thread's next flush, in parameter order, the
// Program last), and to the processor in the next processed block (in the
// same order). JUCE's own VST3 host is modelled here with real threads (an
// audio thread, a worker setting values and programs, the UI thread) driven
// by fixed seeds, and through the raw VST3 interfaces only. Whatever order
// the calls take, once they stop and the host has re-read its values, what
// the edit controller holds, what the processor holds (what a save writes)
// and what the host shows must agree; and a save made while the audio
// thread is paused must already write what the host shows.
//
// The host puts a block together before it processes it, and the audio
// thread now and then holds one in between while the other threads go on
// setting values, flushing, changing programs, saving and restoring: the
// held block then brings values older than all of that. A save made while
// it is held, and the first save after it, must still write what the host
// shows.

#include "Vst3TestHost.h"
#include "../Watchdog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define DRAVLIN_SANITIZED_BUILD 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define DRAVLIN_SANITIZED_BUILD 1
 #endif
#endif

namespace dravlin::host
{
namespace
{
using Steinberg::Vst::ParamID;

constexpr int numPrograms = 40;
constexpr int blockSize = 32;
constexpr size_t numValues = 11;            // the plug-in's own parameters, in parameter order
constexpr size_t programSlot = numValues;   // the Program parameter comes after them
constexpr size_t numSlots = numValues + 1;

#if DRAVLIN_SANITIZED_BUILD || JUCE_WINDOWS  // Windows: checked under Wine, many times slower
constexpr int numTrials = 80;
#else
constexpr int numTrials = 300;
#endif

using HostValues = std::array<float, numSlots>;  // JUCE's host caches values as floats

float programValue (int program)
{
    return (float) ((double) program / (double) (numPrograms - 1));
}

int programOf (double value)
{
    return juce::roundToInt (value * (numPrograms - 1));
}

std::string describe (size_t slot, double value)
{
    if (slot == programSlot)
        return "P" + std::to_string (programOf (value));

    char text[32];
    std::snprintf (text, sizeof text, "%zu=%.4g", slot, value);
    return text;
}

bool chance (std::mt19937& rng, double probability)
{
    return std::uniform_real_distribution<double> (0.0, 1.0) (rng) < probability;
}

int between (std::mt19937& rng, int low, int high)
{
    return std::uniform_int_distribution<int> (low, high) (rng);
}

void pauseFor (std::mt19937& rng, int maxMicroseconds)
{
    std::this_thread::sleep_for (std::chrono::microseconds (between (rng, 0, maxMicroseconds)));
}

// A component and its edit controller, set up and processing as a host has them.
class Instance
{
public:
    explicit Instance (const OpenedModule& module) : pair (module)
    {
        if (! pair.connected)
            return;

        processor = queryOwned<Steinberg::Vst::IAudioProcessor> (pair.component.get(), Steinberg::Vst::IAudioProcessor_iid);

        const auto found = findParameterIds (*pair.controller);
        std::copy (found.ids.begin(), found.ids.end(), ids.begin());
        std::copy (found.stepped.begin(), found.stepped.end(), stepped.begin());
        ids[programSlot] = found.program;

        ready = found.found == numSlots
             && processor != nullptr
             && setUpStereoProcessing (pair, *processor, blockSize)
             && pair.component->setActive (true) == Steinberg::kResultOk
             && processor->setProcessing (true) == Steinberg::kResultOk;
    }

    ~Instance()
    {
        if (ready)
        {
            processor->setProcessing (false);
            pair.component->setActive (false);
        }
    }

    // One block of silence, on one thread at a time.
    void process (BlockParameterChanges& changes, BlockParameterChanges& reported, bool playing)
    {
        float* inChannels[] { silence[0].data(), silence[1].data() };
        float* outChannels[] { output[0].data(), output[1].data() };

        Steinberg::Vst::ProcessContext context {};
        context.sampleRate = 48000.0;
        context.state = playing ? Steinberg::Vst::ProcessContext::kPlaying : 0;

        processStereoBlock (*processor, inChannels, outChannels, blockSize, changes, reported, &context);
    }

    juce::MemoryBlock save() const
    {
        return saveComponentState (*pair.component);
    }

    void load (const juce::MemoryBlock& state) const
    {
        Steinberg::MemoryStream stream;
        stream.write (const_cast<void*> (state.getData()), (Steinberg::int32) state.getSize(), nullptr);
        stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
        pair.component->setState (&stream);
        stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
        pair.controller->setComponentState (&stream);
    }

    // What JUCE's host does once it has created an instance: the edit
    // controller learns the component's state.
    void synchroniseController() const
    {
        Steinberg::MemoryStream stream;
        pair.component->getState (&stream);
        stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
        pair.controller->setComponentState (&stream);
    }

    std::array<double, numSlots> controllerValues() const
    {
        std::array<double, numSlots> values {};

        for (size_t i = 0; i < numSlots; ++i)
            values[i] = pair.controller->getParamNormalized (ids[i]);

        return values;
    }

    juce::String text (size_t slot, double value) const
    {
        Steinberg::Vst::String128 shown {};
        pair.controller->getParamStringByValue (ids[slot], value, shown);
        return fromUtf16 (shown);
    }

    ConnectedPair pair;
    Owned<Steinberg::Vst::IAudioProcessor> processor;
    std::array<ParamID, numSlots> ids {};
    std::array<bool, numSlots> stepped {};
    bool ready = false;

private:
    std::array<std::array<float, blockSize>, 2> silence {}, output {};
};

// JUCE 7.0.5's VST3 host, reduced to what decides where values go: its value
// cache with the flags for the next block, and its dispatcher to the edit
// controller. Both are shared by every thread, so one lock guards them; it is
// recursive because the plug-in may ask for a re-read from inside a call the
// UI thread makes with the lock held. It lives as long as the test, so that a
// late re-read request from a finished instance's message thread finds it.
class ModelHost : public CountingComponentHandler
{
public:
    struct Saved
    {
        juce::MemoryBlock state;
        HostValues shown;
    };

    void attach (Instance& instance)
    {
        const std::scoped_lock lock (mutex);
        plugin = &instance;
        plugin->pair.controller->setComponentHandler (this);
        plugin->synchroniseController();
        flagged = {};
        queued = {};
        programChanged = false;
        log.clear();
        lastToken.clear();
        repeats = 0;

        for (size_t i = 0; i < numSlots; ++i)
            cache[i] = (float) plugin->pair.controller->getParamNormalized (plugin->ids[i]);
    }

    void detach()
    {
        const std::scoped_lock lock (mutex);
        plugin->pair.controller->setComponentHandler (nullptr);
        plugin = nullptr;
        rereadAsked = false;
    }

    // The host sets a value (an edit, automation, a program chosen).
    void set (size_t slot, float value, bool onUiThread)
    {
        const std::scoped_lock lock (mutex);
        note ((onUiThread ? "u" : "w") + describe (slot, value));
        cache[slot] = value;
        flagged[slot] = true;

        if (onUiThread)
        {
            queued[slot].reset();
            send (slot, value);
        }
        else
        {
            queued[slot] = value;
        }
    }

    void flush()
    {
        const std::scoped_lock lock (mutex);
        std::string sent;

        for (size_t i = 0; i < numSlots; ++i)
        {
            if (const auto value = std::exchange (queued[i], std::nullopt))
            {
                sent += (sent.empty() ? "" : ",") + describe (i, *value);
                send (i, *value);
            }
        }

        if (! sent.empty())
            note ("F(" + sent + ")");
    }

    // A block put together: every flagged value, taken under the lock. The
    // host then processes it without its lock, so the UI thread may restore
    // a state or change the program in between, and a held block waits there
    // as long as the audio thread keeps it: it then brings values set before
    // all that.
    struct Block
    {
        BlockParameterChanges changes;
        std::array<bool, numSlots> brings {};
        std::string carried;
        bool playing = false, held = false;
        std::uint64_t notedAtStart = 0;
    };

    // Only a block that brings something is worth holding.
    void gather (Block& block, bool playing, bool mayHold)
    {
        const std::scoped_lock lock (mutex);
        block.playing = playing;

        for (size_t i = 0; i < numSlots; ++i)
        {
            if (std::exchange (flagged[i], false))
            {
                block.changes.add (plugin->ids[i], cache[i]);
                block.brings[i] = true;
                block.carried += (block.carried.empty() ? "" : ",") + describe (i, cache[i]);
            }
        }

        block.held = mayHold && ! block.carried.empty();
        note ((block.held ? "H" : "B") + std::string (playing ? "p" : "s")
              + (block.carried.empty() ? std::string() : "(" + block.carried + ")"));
        block.notedAtStart = notes;
    }

    // Whether the block carried or reported anything.
    bool process (Block& block)
    {
        if (block.held)
        {
            const std::scoped_lock lock (mutex);
            note ("h");
            block.notedAtStart = notes;
        }

        BlockParameterChanges reported;
        plugin->process (block.changes, reported, block.playing);

        const std::scoped_lock lock (mutex);

        if (notes != block.notedAtStart)
            note ("~");  // the block, started before what was noted since, ends here

        std::string returned;

        for (Steinberg::int32 q = 0; q < reported.getParameterCount(); ++q)
        {
            auto* queue = reported.getParameterData (q);
            const auto slot = slotOf (queue->getParameterId());
            Steinberg::int32 offset = 0;
            double value = 0.0;

            if (slot < numSlots && queue->getPoint (queue->getPointCount() - 1, offset, value) == Steinberg::kResultTrue)
            {
                cache[slot] = (float) value;
                queued[slot] = (float) value;
                returned += (returned.empty() ? "" : ",") + describe (slot, value);
            }
        }

        if (! returned.empty())
            note ("O(" + returned + ")");

        return ! block.carried.empty() || ! returned.empty();
    }

    bool processBlock (bool playing)
    {
        Block block;
        gather (block, playing, false);
        return process (block);
    }

    // Reads every value back from the edit controller, except one still queued for it.
    void reread (const char* why)
    {
        const std::scoped_lock lock (mutex);
        note (why);

        for (size_t i = 0; i < numSlots; ++i)
            if (! queued[i].has_value())
                cache[i] = (float) plugin->pair.controller->getParamNormalized (plugin->ids[i]);
    }

    void honourRereadRequest()
    {
        if (rereadAsked.exchange (false))
            reread ("R");
    }

    Saved save()
    {
        const std::scoped_lock lock (mutex);
        flush();
        auto state = plugin->save();
        note ("S");
        return { std::move (state), cache };
    }

    void restore (const juce::MemoryBlock& state, size_t which)
    {
        const std::scoped_lock lock (mutex);
        flush();
        note ("L" + std::to_string (which));
        plugin->load (state);
        reread ("Rl");
    }

    bool busy()
    {
        const std::scoped_lock lock (mutex);
        bool any = rereadAsked.load();

        for (size_t i = 0; i < numSlots; ++i)
            any = any || flagged[i] || queued[i].has_value();

        return any;
    }

    // The plug-in asks for a re-read after it changed the program itself;
    // let that request arrive (from its message thread) before the last re-read.
    void awaitRereadAfterProgramChange()
    {
        int after = 0;

        {
            const std::scoped_lock lock (mutex);

            if (! programChanged)
                return;

            after = restartsBeforeProgramChange;
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);

        // On Windows the plug-in's message thread is this one: its request
        // arrives only while this thread dispatches messages.
        while (restarts.load() <= after && std::chrono::steady_clock::now() < deadline)
            pumpMessages (1);
    }

    void note (const std::string& token)
    {
        const std::scoped_lock lock (mutex);

        if (token == lastToken)
        {
            ++repeats;
            return;
        }

        closeRepeats();
        log += " " + token;
        lastToken = token;
        ++notes;
    }

    std::string operations()
    {
        const std::scoped_lock lock (mutex);
        closeRepeats();
        lastToken.clear();
        return log;
    }

    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
    {
        CountingComponentHandler::restartComponent (flags);

        if ((flags & Steinberg::Vst::kParamValuesChanged) == 0)
            return Steinberg::kResultOk;

        // As JUCE's host: at once on its UI thread, otherwise at the UI thread's next turn.
        if (std::this_thread::get_id() == uiThread)
            reread ("Rs");
        else
            rereadAsked = true;

        ++restarts;

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        CountingComponentHandler::performEdit (id, value);
        const std::scoped_lock lock (mutex);

        if (plugin != nullptr)
        {
            if (const auto slot = slotOf (id); slot < numSlots)
            {
                note ("e" + describe (slot, value));
                cache[slot] = (float) value;
                flagged[slot] = true;
                queued[slot] = (float) value;
            }
        }

        return Steinberg::kResultOk;
    }

private:
    size_t slotOf (ParamID id) const
    {
        for (size_t i = 0; i < numSlots; ++i)
            if (plugin->ids[i] == id)
                return i;

        return numSlots;
    }

    // To the edit controller, on the UI thread, with the lock held.
    void send (size_t slot, float value)
    {
        auto& controller = *plugin->pair.controller;

        if (slot == programSlot && programOf (controller.getParamNormalized (plugin->ids[slot])) != programOf (value))
        {
            programChanged = true;
            restartsBeforeProgramChange = restarts.load();
        }

        controller.setParamNormalized (plugin->ids[slot], value);
    }

    void closeRepeats()
    {
        if (repeats > 0)
            log += "x" + std::to_string (repeats + 1);

        repeats = 0;
    }

    const std::thread::id uiThread = std::this_thread::get_id();  // made on the UI thread
    std::recursive_mutex mutex;
    Instance* plugin = nullptr;
    HostValues cache {};
    std::array<bool, numSlots> flagged {};
    std::array<std::optional<float>, numSlots> queued {};
    bool programChanged = false;
    int restartsBeforeProgramChange = 0;
    std::string log, lastToken;
    int repeats = 0;
    std::uint64_t notes = 0;

    std::atomic<bool> rereadAsked { false };
    std::atomic<int> restarts { 0 };
};

// Where the UI thread stops the other two. The audio thread stops now and
// then, between blocks (a pause) or with a block put together and not yet
// processed (a hold), and waits there for the UI thread; the worker parks
// between two values when the UI thread asks it to.
class HostThreads
{
public:
    enum class Stop { none, pause, hold };

    struct AudioStop
    {
        Stop kind = Stop::none;
        std::uint64_t number = 0;           // tells one hold from the next
        std::array<bool, numSlots> brings {};  // what a held block brings
    };

    // Audio thread. Whether the UI thread wants a pause before the next block.
    bool stopUntilReleased (Stop kind, const std::array<bool, numSlots>& brings = {})
    {
        std::unique_lock lock (mutex);
        audio = { kind, audio.number + 1, brings };
        released = pauseNext = false;
        changed.notify_all();
        changed.wait (lock, [this] { return released || finished.load(); });
        audio.kind = Stop::none;
        return pauseNext;
    }

    AudioStop audioStop()
    {
        const std::scoped_lock lock (mutex);
        return released ? AudioStop {} : audio;
    }

    void releaseAudio (bool thenPause = false)
    {
        const std::scoped_lock lock (mutex);
        released = true;
        pauseNext = thenPause;
        changed.notify_all();
    }

    void awaitAudioPause()
    {
        std::unique_lock lock (mutex);
        changed.wait (lock, [this] { return (audio.kind == Stop::pause && ! released) || finished.load(); });
    }

    // Worker, between two values.
    void parkIfAsked()
    {
        std::unique_lock lock (mutex);

        if (! parkAsked)
            return;

        parked = true;
        changed.notify_all();
        changed.wait (lock, [this] { return ! parkAsked || finished.load(); });
        parked = false;
    }

    void parkWorker()
    {
        std::unique_lock lock (mutex);
        parkAsked = true;
        changed.wait (lock, [this] { return parked || finished.load(); });
    }

    void resumeWorker()
    {
        const std::scoped_lock lock (mutex);
        parkAsked = false;
        changed.notify_all();
    }

    void finish()
    {
        finished = true;
        const std::scoped_lock lock (mutex);
        changed.notify_all();
    }

    std::atomic<bool> finished { false };

private:
    std::mutex mutex;
    std::condition_variable changed;
    AudioStop audio;
    bool released = false, pauseNext = false, parkAsked = false, parked = false;
};

// The values the host picks from: a few round ones (on every parameter's
// grid) and the values the factory programs set, so that the host often sets
// a value the plug-in already holds somewhere.
struct ValuePool
{
    std::array<std::vector<float>, numValues> values;

    float pick (size_t slot, std::mt19937& rng) const
    {
        const auto& choices = values[slot];
        return choices[(size_t) between (rng, 0, (int) choices.size() - 1)];
    }
};

ValuePool makeValuePool (const OpenedModule& module, Instance& reader)
{
    ValuePool pool;

    for (auto& choices : pool.values)
        choices = { 0.0f, 0.1f, 0.25f, 0.3f, 0.5f, 0.6f, 0.75f, 0.9f, 1.0f };

    Instance source (module);

    for (int program = 0; program < numPrograms; ++program)
    {
        source.pair.controller->setParamNormalized (source.ids[programSlot], programValue (program));
        reader.load (source.save());
        const auto values = reader.controllerValues();

        for (size_t i = 0; i < numValues; ++i)
            pool.values[i].push_back ((float) values[i]);
    }

    return pool;
}

// Where what the plug-in holds differs from what the host shows: a stepped
// value compared as the text it shows, the others as numbers.
std::string differences (const Instance& reader, const std::array<double, numSlots>& held,
                         const HostValues& shown, const char* what)
{
    std::string found;

    for (size_t i = 0; i < numValues; ++i)
    {
        const bool same = reader.stepped[i] ? reader.text (i, held[i]) == reader.text (i, shown[i])
                                            : std::abs (held[i] - (double) shown[i]) <= 1.0e-6;
        if (! same)
            found += std::string ("\n  ") + what + " " + pluginParameterIds[i] + " (" + std::to_string (i) + ") is "
                   + std::to_string (held[i]) + ", the host shows " + std::to_string (shown[i]);
    }

    return found;
}

std::string savedDifferences (Instance& reader, const ModelHost::Saved& saved, const char* when)
{
    reader.load (saved.state);
    return differences (reader, reader.controllerValues(), saved.shown, when);
}

struct TrialShape
{
    double flushChance, uiEditChance, uiProgramChance, workerProgramChance, pauseChance;
    int uiSteps;
    bool finalBlocksPlay;
    double holdChance;
};

TrialShape shapeFor (std::mt19937& rng)
{
    const double flushChances[] { 0.01, 0.05, 0.2, 0.6 };
    return { flushChances[between (rng, 0, 3)], 0.1 + 0.2 * chance (rng, 0.5), 0.03 + 0.07 * chance (rng, 0.5),
             chance (rng, 0.5) ? 0.1 : 0.35, chance (rng, 0.5) ? 0.01 : 0.04, 250, chance (rng, 0.5),
             chance (rng, 0.5) ? 0.01 : 0.03 };
}

void runAudio (ModelHost& host, Instance& plugin, HostThreads& threads, double pauseChance, double holdChance,
               std::uint32_t seed)
{
    std::mt19937 rng (seed);
    bool playing = chance (rng, 0.5);
    bool pauseNext = false;

    while (! threads.finished)
    {
        if (! std::exchange (pauseNext, false) && ! chance (rng, pauseChance))
        {
            ModelHost::Block block;
            host.gather (block, playing, chance (rng, holdChance));

            if (block.held)
                pauseNext = threads.stopUntilReleased (HostThreads::Stop::hold, block.brings);

            host.process (block);
            pauseFor (rng, 150);
            continue;
        }

        const bool stopsProcessing = chance (rng, 0.4);

        if (stopsProcessing)
            plugin.processor->setProcessing (false);

        host.note (stopsProcessing ? "pause+off" : "pause");
        threads.stopUntilReleased (HostThreads::Stop::pause);

        if (stopsProcessing)
            plugin.processor->setProcessing (true);

        playing = chance (rng, 0.5);
        host.note (stopsProcessing ? "resume+on" : "resume");
    }
}

void runWorker (ModelHost& host, const ValuePool& pool, HostThreads& threads, double programChance, std::uint32_t seed)
{
    std::mt19937 rng (seed);

    while (! threads.finished)
    {
        threads.parkIfAsked();

        if (chance (rng, programChance))
            host.set (programSlot, programValue (between (rng, 0, numPrograms - 1)), false);
        else
        {
            const auto slot = (size_t) between (rng, 0, (int) numValues - 1);
            host.set (slot, pool.pick (slot, rng), false);
        }

        pauseFor (rng, 400);
    }
}

void editOnUiThread (ModelHost& host, const ValuePool& pool, std::mt19937& rng, bool program)
{
    if (program)
        host.set (programSlot, programValue (between (rng, 0, numPrograms - 1)), true);
    else
    {
        const auto slot = (size_t) between (rng, 0, (int) numValues - 1);
        host.set (slot, pool.pick (slot, rng), true);
    }
}

// The host sets newer values for much of what a held block brings (straight
// to the edit controller or through its dispatcher) and saves; the block is
// then processed, and the host saves again before the next block, which would
// bring the newer values again and hide an older one the held block left in
// the processor. The worker stays parked for the same reason.
std::string checkSavesAroundHeldBlock (ModelHost& host, HostThreads& threads, Instance& reader, const ValuePool& pool,
                                       const std::array<bool, numSlots>& brings, std::mt19937& rng)
{
    threads.parkWorker();
    host.note ("park");
    host.flush();

    for (size_t i = 0; i < numSlots; ++i)
    {
        if (! brings[i] || ! chance (rng, i == programSlot ? 0.3 : 0.7))
            continue;

        const bool onUiThread = chance (rng, 0.5);

        if (i == programSlot)
            host.set (programSlot, programValue (between (rng, 0, numPrograms - 1)), onUiThread);
        else
            host.set (i, pool.pick (i, rng), onUiThread);
    }

    auto failure = savedDifferences (reader, host.save(), "while a block was held, the save holds");
    threads.releaseAudio (true);
    threads.awaitAudioPause();

    if (failure.empty())
    {
        host.honourRereadRequest();
        failure = savedDifferences (reader, host.save(), "after the held block, the save holds");
    }

    threads.releaseAudio();
    host.note ("unpark");
    threads.resumeWorker();
    return failure;
}

// One trial on a fresh instance; what went wrong (with the operations), or nothing.
std::string runTrial (const OpenedModule& module, ModelHost& host, Instance& reader,
                      const ValuePool& pool, std::uint32_t seed)
{
    Instance plugin (module);

    if (! plugin.ready)
        return "the plug-in did not start";

    std::mt19937 rng (seed);
    const auto shape = shapeFor (rng);
    host.attach (plugin);

    HostThreads threads;
    std::thread audio (runAudio, std::ref (host), std::ref (plugin), std::ref (threads), shape.pauseChance,
                       shape.holdChance, (std::uint32_t) rng());
    std::thread worker (runWorker, std::ref (host), std::cref (pool), std::ref (threads),
                        shape.workerProgramChance, (std::uint32_t) rng());

    std::string failure;
    std::vector<juce::MemoryBlock> saves;
    std::uint64_t holdSeen = 0;
    int holdStepsLeft = 0;
    bool checksHold = false;

    for (int step = 0; step < shape.uiSteps && failure.empty(); ++step)
    {
        host.honourRereadRequest();
        const auto stop = threads.audioStop();

        if (stop.kind == HostThreads::Stop::hold)
        {
            // The host goes on for a while around the held block.
            if (stop.number != holdSeen)
            {
                holdSeen = stop.number;
                holdStepsLeft = between (rng, 0, 12);
                checksHold = chance (rng, 0.6);
            }

            if (holdStepsLeft-- == 0)
            {
                if (checksHold)
                    failure = checkSavesAroundHeldBlock (host, threads, reader, pool, stop.brings, rng);
                else
                    threads.releaseAudio (chance (rng, 0.3));

                continue;
            }
        }

        if (stop.kind == HostThreads::Stop::pause)
        {
            // Values set right before a save, with no block in between.
            if (chance (rng, 0.6))
                for (int n = between (rng, 1, 3); n > 0; --n)
                    editOnUiThread (host, pool, rng, chance (rng, 0.25));

            const auto saved = host.save();
            saves.push_back (saved.state);
            failure = savedDifferences (reader, saved, "during a pause, the save holds");
            threads.releaseAudio();
            continue;
        }

        if (chance (rng, shape.flushChance))
            host.flush();

        if (chance (rng, shape.uiEditChance))
            editOnUiThread (host, pool, rng, false);

        if (chance (rng, shape.uiProgramChance))
            editOnUiThread (host, pool, rng, true);

        if (chance (rng, 0.03))
            saves.push_back (host.save().state);

        if (! saves.empty() && chance (rng, 0.02))
        {
            const auto which = (size_t) between (rng, 0, (int) saves.size() - 1);
            host.restore (saves[which], which);
        }

        pauseFor (rng, 250);
    }

    threads.finish();
    audio.join();
    worker.join();

    if (failure.empty())
    {
        // The host's operations have stopped: its values settle.
        host.note ("|");
        host.honourRereadRequest();
        host.flush();

        for (int i = 0; i < 3; ++i)
            host.processBlock (shape.finalBlocksPlay);

        host.awaitRereadAfterProgramChange();
        host.reread ("R");

        for (int round = 0; round < 20; ++round)
        {
            host.honourRereadRequest();
            host.flush();

            if (! host.processBlock (shape.finalBlocksPlay) && ! host.busy())
                break;
        }

        const auto saved = host.save();
        const auto held = plugin.controllerValues();
        failure = differences (reader, held, saved.shown, "at the end, the edit controller holds");

        if (programOf (held[programSlot]) != programOf (saved.shown[programSlot]))
            failure += "\n  at the end, the edit controller's program is " + std::to_string (programOf (held[programSlot]))
                     + ", the host shows " + std::to_string (programOf (saved.shown[programSlot]));

        failure += savedDifferences (reader, saved, "at the end, the save holds");
    }

    const auto operations = host.operations();
    host.detach();

    if (failure.empty())
        return {};

    char header[160];
    std::snprintf (header, sizeof header, "flush chance %.2f, pause chance %.2f, hold chance %.2f, final blocks %s",
                   shape.flushChance, shape.pauseChance, shape.holdChance, shape.finalBlocksPlay ? "playing" : "stopped");
    return header + failure + "\noperations (u: UI thread, w: worker, F: flush, Bp/Bs: block playing/stopped, "
                              "Hp/Hs: block put together and held, h: the held block processed, "
                              "~: a block ends after what followed it, O: reported by a block, R: re-read, S: save, "
                              "L: restore, park/unpark: the worker stops/goes on; slot 11 is P):\n"
         + operations;
}

} // namespace

TEST (HostInterleaving, AnyOrderOfTheHostsCallsEndsWithHostControllerAndSaveAgreeing)
{
    OpenedModule module;
    ASSERT_NE (module.factory, nullptr);

    Instance reader (module);
    ASSERT_TRUE (reader.ready);
    ASSERT_TRUE (reader.stepped[5]) << "Insug synk is a choice";

    const auto pool = makeValuePool (module, reader);
    ModelHost host;

    // DRAVLIN_INTERLEAVING_SEED replays one trial.
    const char* replay = std::getenv ("DRAVLIN_INTERLEAVING_SEED");
    const std::uint32_t first = replay != nullptr ? (std::uint32_t) std::strtoul (replay, nullptr, 10) : 1u;
    const int trials = replay != nullptr ? 1 : numTrials;

    // A plug-in whose host calls wait for the audio thread can stop a trial for
    // good (the audio thread waits for the UI thread at a pause or a hold).
    Watchdog watchdog (std::chrono::seconds (30), "HostInterleaving: the first trial");

    for (int trial = 0; trial < trials; ++trial)
    {
        const auto seed = first + (std::uint32_t) trial;
        watchdog.watch ("HostInterleaving: seed " + std::to_string (seed));

        if (const auto failure = runTrial (module, host, reader, pool, seed); ! failure.empty())
        {
            ADD_FAILURE() << "seed " << seed << ": " << failure;
            break;  // one replayable failure is enough
        }
    }
}
} // namespace dravlin::host
