#pragma once

// The module as a VST3 host meets it, through the VST3 SDK's own interfaces
// and nothing of JUCE's hosting: the module opened by hand, a component and
// its edit controller created and connected, and the few host-side objects a
// test needs to drive them call by call (a component handler, parameter
// changes for a block).

#include "HostFixture.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vsttypes.h"
#include "public.sdk/source/common/memorystream.h"

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace dravlin::host
{
inline juce::String fromUtf16 (const Steinberg::char16* text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

using ClassId = std::array<unsigned char, 16>;

// The class IDs are made from four 32-bit words: two fixed ones, then the
// manufacturer code 'Zvtr' and the plug-in code 'Drvq'. Windows keeps them
// in COM order (first word little-endian, the halves of the second swapped),
// every other platform in plain big-endian order; a saved project finds the
// plug-in again only if these bytes never change.
#if JUCE_WINDOWS
constexpr ClassId componentId  { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 'Z', 'v', 't', 'r', 'D', 'r', 'v', 'q' };
constexpr ClassId controllerId { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 'Z', 'v', 't', 'r', 'D', 'r', 'v', 'q' };
#else
constexpr ClassId componentId  { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'Z', 'v', 't', 'r', 'D', 'r', 'v', 'q' };
constexpr ClassId controllerId { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 'Z', 'v', 't', 'r', 'D', 'r', 'v', 'q' };
#endif


// Opens the module the way a host does: load, module entry, GetPluginFactory;
// and the reverse on destruction.
class OpenedModule
{
public:
    OpenedModule()
    {
        // JUCE's own host keeps the module loaded too, so that closing this
        // handle never unloads it under the other tests.
        scannedDescriptions();

        if (! library.open (moduleBinary().getFullPathName()))
            return;

       #if JUCE_WINDOWS
        using Entry = bool (*)();
        auto entry = reinterpret_cast<Entry> (library.getFunction ("InitDll"));
        entered = entry != nullptr && entry();
       #else
        using Entry = bool (*) (void*);
        auto entry = reinterpret_cast<Entry> (library.getFunction ("ModuleEntry"));
        entered = entry != nullptr && entry (library.getNativeHandle());
       #endif

        using GetFactory = Steinberg::IPluginFactory* (PLUGIN_API*)();

        if (auto getFactory = reinterpret_cast<GetFactory> (library.getFunction ("GetPluginFactory")))
            factory = getFactory();
    }

    ~OpenedModule()
    {
        if (factory != nullptr)
            factory->release();

        if (entered)
        {
           #if JUCE_WINDOWS
            if (auto exit = reinterpret_cast<bool (*)()> (library.getFunction ("ExitDll")))
                exit();
           #else
            if (auto exit = reinterpret_cast<bool (*)()> (library.getFunction ("ModuleExit")))
                exit();
           #endif
        }

        library.close();
    }

    template <typename Interface>
    Interface* query (const Steinberg::TUID iid) const
    {
        void* result = nullptr;

        if (factory == nullptr || factory->queryInterface (iid, &result) != Steinberg::kResultOk)
            return nullptr;

        return static_cast<Interface*> (result);
    }

    juce::DynamicLibrary library;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
};

template <typename Interface>
struct Released
{
    void operator() (Interface* p) const { if (p != nullptr) p->release(); }
};

template <typename Interface>
using Owned = std::unique_ptr<Interface, Released<Interface>>;

template <typename Interface>
Owned<Interface> queryOwned (Steinberg::FUnknown* object, const Steinberg::TUID iid)
{
    void* result = nullptr;

    if (object == nullptr || object->queryInterface (iid, &result) != Steinberg::kResultOk)
        return {};

    return Owned<Interface> (static_cast<Interface*> (result));
}

// A component and its controller, created, initialised and connected to each
// other as a host does, with no host context; the reverse on destruction.
class ConnectedPair
{
public:
    explicit ConnectedPair (const OpenedModule& module)
    {
        component.reset (create<Steinberg::Vst::IComponent> (module, componentId, Steinberg::Vst::IComponent_iid));
        controller.reset (create<Steinberg::Vst::IEditController> (module, controllerId, Steinberg::Vst::IEditController_iid));

        if (component == nullptr || controller == nullptr)
            return;

        componentReady = component->initialize (nullptr) == Steinberg::kResultOk;
        controllerReady = controller->initialize (nullptr) == Steinberg::kResultOk;

        componentPoint = queryOwned<Steinberg::Vst::IConnectionPoint> (component.get(), Steinberg::Vst::IConnectionPoint_iid);
        controllerPoint = queryOwned<Steinberg::Vst::IConnectionPoint> (controller.get(), Steinberg::Vst::IConnectionPoint_iid);

        if (componentReady && controllerReady && componentPoint != nullptr && controllerPoint != nullptr)
            connected = componentPoint->connect (controllerPoint.get()) == Steinberg::kResultOk
                     && controllerPoint->connect (componentPoint.get()) == Steinberg::kResultOk;
    }

    ~ConnectedPair()
    {
        if (connected)
        {
            controllerPoint->disconnect (componentPoint.get());
            componentPoint->disconnect (controllerPoint.get());
        }

        controllerPoint.reset();
        componentPoint.reset();

        if (controllerReady)
            controller->terminate();

        if (componentReady)
            component->terminate();
    }

    Owned<Steinberg::Vst::IComponent> component;
    Owned<Steinberg::Vst::IEditController> controller;
    Owned<Steinberg::Vst::IConnectionPoint> componentPoint, controllerPoint;
    bool componentReady = false, controllerReady = false, connected = false;

private:
    template <typename Interface>
    static Interface* create (const OpenedModule& module, const ClassId& cid, const Steinberg::TUID iid)
    {
        void* object = nullptr;

        if (module.factory == nullptr
            || module.factory->createInstance (reinterpret_cast<Steinberg::FIDString> (cid.data()),
                                               reinterpret_cast<Steinberg::FIDString> (iid), &object) != Steinberg::kResultOk)
            return nullptr;

        return static_cast<Interface*> (object);
    }
};

// The host's side of the edit controller's calls: it counts what the plug-in
// asks of the host. Edits and restarts may come from any thread.
class CountingComponentHandler : public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override             { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override               { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        ++edits;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
    {
        if ((flags & Steinberg::Vst::kParamValuesChanged) != 0)
            ++rereadRequests;

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::Vst::IComponentHandler_iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown_iid))
        {
            *object = this;
            return Steinberg::kResultOk;
        }

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    // Owned by the test, which outlives every use.
    Steinberg::uint32 PLUGIN_API addRef() override  { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::atomic<int> edits { 0 }, rereadRequests { 0 };
};

// The parameter changes of one block, as a host builds them: one queue per
// parameter, in the order they were added, each with its points.
class BlockParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
    void add (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value, Steinberg::int32 sampleOffset = 0)
    {
        Steinberg::int32 index = 0;
        queueFor (id, index).addPoint (sampleOffset, value, index);
    }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[(size_t) index].get() : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override
    {
        auto& queue = queueFor (id, index);
        return &queue;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override  { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    class Queue : public Steinberg::Vst::IParamValueQueue
    {
    public:
        explicit Queue (Steinberg::Vst::ParamID parameterId) : id (parameterId) {}

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override        { return (Steinberg::int32) points.size(); }

        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                                Steinberg::Vst::ParamValue& value) override
        {
            if (index < 0 || index >= getPointCount())
                return Steinberg::kResultFalse;

            sampleOffset = points[(size_t) index].first;
            value = points[(size_t) index].second;
            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                                Steinberg::int32& index) override
        {
            index = getPointCount();
            points.emplace_back (sampleOffset, value);
            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }

        Steinberg::uint32 PLUGIN_API addRef() override  { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

    private:
        Steinberg::Vst::ParamID id;
        std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
    };

    Queue& queueFor (Steinberg::Vst::ParamID id, Steinberg::int32& index)
    {
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i]->getParameterId() == id)
            {
                index = (Steinberg::int32) i;
                return *queues[i];
            }
        }

        index = (Steinberg::int32) queues.size();
        queues.push_back (std::make_unique<Queue> (id));
        return *queues.back();
    }

    std::vector<std::unique_ptr<Queue>> queues;
};

// The IDs a host finds for the plug-in's eleven parameters (in
// pluginParameterNames() order, with whether each is stepped) and for its
// "Program" parameter; `found` counts all twelve.
struct RawParameterIds
{
    std::array<Steinberg::Vst::ParamID, 11> ids {};
    std::array<bool, 11> stepped {};
    Steinberg::Vst::ParamID program = 0;
    size_t found = 0;
};

inline RawParameterIds findParameterIds (Steinberg::Vst::IEditController& controller)
{
    RawParameterIds result;

    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        controller.getParameterInfo (i, info);

        if ((info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0)
        {
            result.program = info.id;
            ++result.found;
        }
        else if (const auto index = pluginParameterNames().indexOf (fromUtf16 (info.title)); index >= 0)
        {
            result.ids[(size_t) index] = info.id;
            result.stepped[(size_t) index] = info.stepCount > 0;
            ++result.found;
        }
    }

    return result;
}

// 32-bit stereo processing at 48 kHz in blocks of up to `blockSize`, with the
// main buses active; the host then activates the component and starts.
inline bool setUpStereoProcessing (ConnectedPair& pair, Steinberg::Vst::IAudioProcessor& processor, int blockSize)
{
    Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, blockSize, 48000.0 };
    return processor.setupProcessing (setup) == Steinberg::kResultOk
        && pair.component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kInput, 0, true) == Steinberg::kResultOk
        && pair.component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, true) == Steinberg::kResultOk;
}

// One block of 32-bit stereo, with the parameter changes it brings, those it
// reports back, and the process context (none: the host gives no transport).
inline void processStereoBlock (Steinberg::Vst::IAudioProcessor& processor, float* inputs[2], float* outputs[2], int numSamples,
                                Steinberg::Vst::IParameterChanges& changes, Steinberg::Vst::IParameterChanges& reported,
                                Steinberg::Vst::ProcessContext* context)
{
    Steinberg::Vst::AudioBusBuffers inBus {}, outBus {};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = inputs;
    outBus.channelBuffers32 = outputs;

    Steinberg::Vst::ProcessData data;
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &changes;
    data.outputParameterChanges = &reported;
    data.processContext = context;

    processor.process (data);
}

// The component's state, as a host saves it.
inline juce::MemoryBlock saveComponentState (Steinberg::Vst::IComponent& component)
{
    Steinberg::MemoryStream stream;
    component.getState (&stream);
    return { stream.getData(), (size_t) stream.getSize() };
}

} // namespace dravlin::host
