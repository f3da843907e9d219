// The module as a VST3 host meets it before any plug-in exists: its entry
// points, its factory, the classes the factory lists and their IDs, and the
// program list that the controller describes, read through the VST3 SDK's own
// interfaces.

#include "Vst3TestHost.h"

#include <cstring>
#include <iterator>

namespace dravlin::host
{
namespace
{
// Pairs a class ID the factory must report with the category string it must report alongside it.
struct ExpectedClass
{
    ClassId id;
    const char* category;
};

// JUCE 7.0.5's VST3 client registers exactly these two classes (it has no
// compatibility class).
const ExpectedClass expectedClasses[] {
    { componentId,  kVstAudioEffectClass },
    { controllerId, kVstComponentControllerClass },
};

// Copies a factory-reported TUID into a ClassId so it can be compared with the expected IDs; it
// copies exactly as many bytes as ClassId holds.
ClassId toBytes (const Steinberg::TUID id)
{
    ClassId bytes {};
    std::memcpy (bytes.data(), id, bytes.size());
    return bytes;
}

// Turns an ID into a hex string, so two IDs compare by content and a failed expectation prints
// both IDs readably.
std::string hex (const ClassId& id)
{
    return juce::String::toHexString (id.data(), (int) id.size()).toStdString();
}

} // namespace

// The module must load, run its entry point and hand out a factory before its factory information
// is read.
TEST (ModuleFactory, EntryPointsAndFactoryInformation)
{
    OpenedModule module;
    ASSERT_TRUE (module.library.getNativeHandle() != nullptr) << moduleBinary().getFullPathName();
    EXPECT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    Steinberg::PFactoryInfo info {};
    ASSERT_EQ (module.factory->getFactoryInfo (&info), Steinberg::kResultOk);
    // The vendor must match the vendor string that every class reports in the other tests.
    EXPECT_STREQ (info.vendor, "Zandrivelt AUDIO");
    EXPECT_STREQ (info.email, "");
    EXPECT_TRUE (juce::String (info.url).startsWith ("http")) << info.url;
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);
}

TEST (ModuleFactory, ListsTheComponentAndControllerClasses)
{
    OpenedModule module;
    ASSERT_NE (module.factory, nullptr);

    // The second and third factory interfaces are requested from the same factory; each adds
    // fields that the first form lacks.
    Owned<Steinberg::IPluginFactory2> factory2 (module.query<Steinberg::IPluginFactory2> (Steinberg::IPluginFactory2_iid));
    Owned<Steinberg::IPluginFactory3> factory3 (module.query<Steinberg::IPluginFactory3> (Steinberg::IPluginFactory3_iid));
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    // Asserted before the loop because the loop indexes expectedClasses by the factory's own
    // count; a larger count would read past the table.
    ASSERT_EQ (module.factory->countClasses(), (Steinberg::int32) std::size (expectedClasses));

    for (Steinberg::int32 i = 0; i < module.factory->countClasses(); ++i)
    {
        SCOPED_TRACE ("class " + std::to_string (i));
        // Classes are expected in table order: index 0 is the component and index 1 is the
        // controller.
        const auto& expected = expectedClasses[i];

        Steinberg::PClassInfo info {};
        ASSERT_EQ (module.factory->getClassInfo (i, &info), Steinberg::kResultOk);
        EXPECT_EQ (hex (toBytes (info.cid)), hex (expected.id));
        EXPECT_STREQ (info.category, expected.category);
        EXPECT_STREQ (info.name, "DRAVLIN");
        // kManyInstances lets a host create any number of instances from each class.
        EXPECT_EQ (info.cardinality, (Steinberg::int32) Steinberg::PClassInfo::kManyInstances);

        Steinberg::PClassInfo2 info2 {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info2), Steinberg::kResultOk);
        EXPECT_EQ (hex (toBytes (info2.cid)), hex (expected.id));
        EXPECT_STREQ (info2.category, expected.category);
        EXPECT_STREQ (info2.name, "DRAVLIN");
        EXPECT_STREQ (info2.subCategories, "Fx|Reverb");
        EXPECT_STREQ (info2.vendor, "Zandrivelt AUDIO");
        EXPECT_STREQ (info2.version, DRAVLIN_EXPECTED_VERSION);
        // The SDK version of the VST3 SDK copy that the module is built with.
        EXPECT_STREQ (info2.sdkVersion, kVstVersionString);
        // No class flags are set for either class.
        EXPECT_EQ (info2.classFlags, 0u);

        // The Unicode form repeats the same facts in UTF-16 strings, converted back here for
        // comparison; category and subcategories stay 8-bit in this form.
        Steinberg::PClassInfoW infoW {};
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &infoW), Steinberg::kResultOk);
        EXPECT_EQ (hex (toBytes (infoW.cid)), hex (expected.id));
        EXPECT_STREQ (infoW.category, expected.category);
        EXPECT_EQ (fromUtf16 (infoW.name), "DRAVLIN");
        EXPECT_STREQ (infoW.subCategories, "Fx|Reverb");
        EXPECT_EQ (fromUtf16 (infoW.vendor), "Zandrivelt AUDIO");
        EXPECT_EQ (fromUtf16 (infoW.version), DRAVLIN_EXPECTED_VERSION);
        EXPECT_EQ (fromUtf16 (infoW.sdkVersion), kVstVersionString);
    }

    // A class that is not listed cannot be described, in any of the three forms.
    for (const Steinberg::int32 index : { module.factory->countClasses(), (Steinberg::int32) 1000, (Steinberg::int32) -1 })
    {
        // The indices checked are exactly one past the last class, one far beyond it and one
        // negative; each of the three info calls must refuse every one.
        SCOPED_TRACE ("index " + std::to_string (index));
        Steinberg::PClassInfo beyond {};
        Steinberg::PClassInfo2 beyond2 {};
        Steinberg::PClassInfoW beyondW {};
        EXPECT_NE (module.factory->getClassInfo (index, &beyond), Steinberg::kResultOk);
        EXPECT_NE (factory2->getClassInfo2 (index, &beyond2), Steinberg::kResultOk);
        EXPECT_NE (factory3->getClassInfoUnicode (index, &beyondW), Steinberg::kResultOk);
    }
}

TEST (ModuleFactory, CreatesItsClassesAndNothingElse)
{
    OpenedModule module;
    ASSERT_NE (module.factory, nullptr);

    // Asks the factory for an object of class cid through interface iid. Any non-ok result becomes
    // nullptr, so a refused class and a failed creation look the same here.
    auto create = [&] (const ClassId& cid, const Steinberg::TUID iid) -> Steinberg::FUnknown*
    {
        void* object = nullptr;
        const auto result = module.factory->createInstance (reinterpret_cast<Steinberg::FIDString> (cid.data()),
                                                            reinterpret_cast<Steinberg::FIDString> (iid),
                                                            &object);
        return result == Steinberg::kResultOk ? static_cast<Steinberg::FUnknown*> (object) : nullptr;
    };

    // The component is requested through IComponent and the controller through IEditController,
    // matching the categories listed above.
    Owned<Steinberg::FUnknown> component (create (componentId, Steinberg::Vst::IComponent_iid));
    Owned<Steinberg::FUnknown> controller (create (controllerId, Steinberg::Vst::IEditController_iid));
    EXPECT_NE (component, nullptr);
    EXPECT_NE (controller, nullptr);

    // The component is also the audio processor.
    if (component != nullptr)
    {
        void* processor = nullptr;
        EXPECT_EQ (component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, &processor), Steinberg::kResultOk);
        // A successful queryInterface adds a reference, which must be released here or the
        // component would never be freed.
        if (processor != nullptr)
            static_cast<Steinberg::FUnknown*> (processor)->release();
    }

    // Makes an ID one byte away from the component's; for example, a byte 0x12 becomes 0xED. The
    // factory must refuse it instead of matching loosely.
    ClassId unknown = componentId;
    unknown[7] ^= 0xFF;
    Owned<Steinberg::FUnknown> nothing (create (unknown, Steinberg::FUnknown_iid));
    EXPECT_EQ (nothing, nullptr);
}

// The controller's unit information: one root unit carrying the program list
// of the 40 factory presets, the list that the "Program" parameter steps
// through.
TEST (ModuleFactory, ControllerRootUnitCarriesTheFactoryPresets)
{
    OpenedModule module;
    ASSERT_NE (module.factory, nullptr);
    // The controller's unit information is read from a component and controller that are created
    // and connected, as a host would have them.
    ConnectedPair pair (module);
    ASSERT_NE (pair.component, nullptr);
    ASSERT_NE (pair.controller, nullptr);
    ASSERT_TRUE (pair.connected);

    auto units = queryOwned<Steinberg::Vst::IUnitInfo> (pair.controller.get(), Steinberg::Vst::IUnitInfo_iid);
    ASSERT_NE (units, nullptr);

    // Only a root unit exists, with no parent, and it must point to a program list.
    ASSERT_EQ (units->getUnitCount(), 1);
    Steinberg::Vst::UnitInfo root {};
    ASSERT_EQ (units->getUnitInfo (0, root), Steinberg::kResultTrue);
    EXPECT_EQ (root.id, Steinberg::Vst::kRootUnitId);
    EXPECT_EQ (root.parentUnitId, Steinberg::Vst::kNoParentUnitId);
    EXPECT_EQ (fromUtf16 (root.name), "Root Unit");
    ASSERT_NE (root.programListId, Steinberg::Vst::kNoProgramListId);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultTrue);
    // The one program list must be the list that the root unit points to.
    EXPECT_EQ (list.id, root.programListId);
    EXPECT_EQ (fromUtf16 (list.name), "Factory Presets");
    ASSERT_EQ (list.programCount, 40);

    // The program names must appear in the same order as the plug-in's factory preset names.
    const auto& names = factoryPresetNames();
    ASSERT_EQ (names.size(), 40);

    for (Steinberg::int32 i = 0; i < list.programCount; ++i)
    {
        Steinberg::Vst::String128 name {};
        ASSERT_EQ (units->getProgramName (list.id, i, name), Steinberg::kResultTrue) << "program " << i;
        EXPECT_EQ (fromUtf16 (name), names[i]) << "program " << i;
    }

    // The program-change parameter belongs to the root unit and has one step
    // per program.
    const auto parameterCount = pair.controller->getParameterCount();
    int programParameters = 0;

    for (Steinberg::int32 i = 0; i < parameterCount; ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        ASSERT_EQ (pair.controller->getParameterInfo (i, info), Steinberg::kResultOk);

        // Ignores every parameter that lacks the program-change flag; the counter below then
        // proves that exactly one parameter carries it.
        if ((info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) == 0)
            continue;

        ++programParameters;
        // The program-change parameter uses the program list's ID as its own parameter ID.
        EXPECT_EQ (info.id, (Steinberg::Vst::ParamID) list.id);
        EXPECT_EQ (info.unitId, Steinberg::Vst::kRootUnitId);
        EXPECT_EQ (fromUtf16 (info.title), "Program");
        // stepCount counts the steps between the first and last value, so 40 programs give 40 - 1
        // = 39.
        EXPECT_EQ (info.stepCount, 39);
    }

    EXPECT_EQ (programParameters, 1);
}

TEST (ModuleFactory, JuceScannerSeesOneReverbEffect)
{
    // The same module, seen through JUCE's own VST3 scanner, must give one description; the first
    // entry is read only after that holds.
    const auto& descriptions = scannedDescriptions();
    ASSERT_EQ (descriptions.size(), 1) << pluginPath().getFullPathName();

    const auto& d = *descriptions.getFirst();
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "DRAVLIN");
    EXPECT_EQ (d.manufacturerName, "Zandrivelt AUDIO");
    EXPECT_EQ (d.version, DRAVLIN_EXPECTED_VERSION);
    EXPECT_EQ (d.category, "Fx|Reverb");
    EXPECT_FALSE (d.isInstrument);
    // Two input and two output channels give a stereo-in, stereo-out effect, and isInstrument must
    // be false.
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

} // namespace dravlin::host
