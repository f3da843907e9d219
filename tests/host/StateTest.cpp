// Saving and reopening a project as a host does it: the state of one
// instance restored into another, and states that are not the plug-in's.

#include "HostFixture.h"

namespace dravlin::host
{
namespace
{
// This program is chosen by makeEditedState. Through the program parameter it sits at 12 / 39.
constexpr int skyddsrum = 12;

class State : public HostedPlugin
{
protected:
    // Program 12, then edits on top of it, as a user would leave a project.
    void makeEditedState()
    {
        ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 512));
        plugin->setCurrentProgram (skyddsrum);
        settle (*plugin);

        const auto& params = plugin->getParameters();
        params[0]->setValueNotifyingHost (0.7f);   // lengd
        params[2]->setValueNotifyingHost (0.9f);   // kondens
        params[5]->setValueNotifyingHost (0.0f);   // synk: FRI
        params[10]->setValueNotifyingHost (0.5f);  // niva: -9.0 dB
        settle (*plugin);
    }

    // A block is processed only once the instance has a sample rate, that is, after it was
    // prepared. This lets the helper also serve a freshly created instance before the message loop
    // runs.
    static void settle (juce::AudioPluginInstance& instance)
    {
        if (instance.getSampleRate() > 0)
        {
            juce::AudioBuffer<float> block (2, 256);
            block.clear();
            juce::MidiBuffer midi;
            instance.processBlock (block, midi);
        }

        pumpMessages (200);
    }

    static juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return state;
    }

    // This compares every parameter, bypass and program included, by value and by text, then the
    // current program. EXPECT_FLOAT_EQ allows a difference of a few units in the last place.
    static void expectSameParameters (juce::AudioPluginInstance& expected, juce::AudioPluginInstance& actual)
    {
        const auto& a = expected.getParameters();
        const auto& b = actual.getParameters();
        // A fatal assert keeps b[i] in range for the loop below.
        ASSERT_EQ (a.size(), b.size());

        for (int i = 0; i < a.size(); ++i)
        {
            EXPECT_FLOAT_EQ (b[i]->getValue(), a[i]->getValue()) << a[i]->getName (1024);
            EXPECT_EQ (currentText (*b[i]), currentText (*a[i])) << a[i]->getName (1024);
        }

        EXPECT_EQ (actual.getCurrentProgram(), expected.getCurrentProgram());
    }
};

// The host's own state block wraps the plug-in's component state; these
// build such a block around any bytes, as a damaged project would hand them.
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

// This is the inverse of componentStateOf: any bytes are wrapped in a VST3PluginState element
// whose IComponent child holds them as base64, then stored as binary XML.
juce::MemoryBlock hostStateWithComponent (const juce::MemoryBlock& component)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}
} // namespace

TEST_F (State, RestoredInstanceHasTheSameValuesStateAndSound)
{
    makeEditedState();
    // This checks that the edits reached the host before saving, so the restore has something to
    // preserve.
    ASSERT_EQ (currentText (*plugin->getParameters()[10]), "-9.0");
    const auto saved = stateOf (*plugin);

    auto reopened = createInstance();
    ASSERT_NE (reopened, nullptr);
    // The reopened instance is restored before it is prepared.
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages (200);

    expectSameParameters (*plugin, *reopened);
    EXPECT_EQ (reopened->getCurrentProgram(), skyddsrum);

    // Saving again gives the very same bytes.
    EXPECT_TRUE (stateOf (*reopened) == saved);

    // Same values, same sound: both start from a cleared engine.
    ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 512));
    // Both instances are prepared from scratch, so any difference in the renders comes from the
    // restored values alone.
    ASSERT_TRUE (prepare (*reopened, 2, 2, 48000.0, 512));
    const auto input = makeTestSignal (2, 48000, 48000.0);
    const auto original = render (*plugin, input, 2, 512);
    const auto restored = render (*reopened, input, 2, 512);

    int differing = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            differing += original.getSample (ch, i) != restored.getSample (ch, i) ? 1 : 0;

    EXPECT_EQ (differing, 0);
    // The energy check keeps two identical silent outputs from passing.
    EXPECT_GT (analyse (original).energy, 0.0);
}

TEST_F (State, ResendingTheProgramAfterARestoreKeepsTheEdits)
{
    makeEditedState();
    const auto saved = stateOf (*plugin);

    auto reopened = createInstance();
    ASSERT_NE (reopened, nullptr);
    ASSERT_TRUE (prepare (*reopened, 2, 2, 48000.0, 512));
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (*reopened);

    // Some hosts send the saved program number again after restoring.
    reopened->setCurrentProgram (skyddsrum);
    // Resending the current program must not overwrite the restored edits.
    settle (*reopened);
    expectSameParameters (*plugin, *reopened);

    auto* program = findParameter (*reopened, "Program");
    ASSERT_NE (program, nullptr);
    // The same resend is then done through the program parameter at 12 / 39, which must also keep
    // the edits.
    program->setValueNotifyingHost ((float) skyddsrum / 39.0f);
    settle (*reopened);
    expectSameParameters (*plugin, *reopened);

    // After both resends, saving must give the bytes first restored.
    EXPECT_TRUE (stateOf (*reopened) == saved);
}

TEST_F (State, ForeignOrDamagedStateChangesNothing)
{
    makeEditedState();
    const auto before = stateOf (*plugin);
    const auto good = componentStateOf (before);
    // More than 16 bytes guarantees that bytes 0 and 7, written below, exist and that half the
    // block is still non-empty.
    ASSERT_GT (good.getSize(), 16u);

    auto withBytes = [] (std::initializer_list<juce::uint8> bytes) { return juce::MemoryBlock (bytes.begin(), bytes.size()); };

    juce::MemoryBlock foreignXml;
    // This is valid binary XML whose root is another element, so only the content is foreign.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHING_ELSE"), foreignXml);

    juce::MemoryBlock wrongMagic (good);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    juce::MemoryBlock overlongLength (good);
    static_cast<juce::uint8*> (overlongLength.getData())[7] = 0x7f;

    struct Case { const char* name; juce::MemoryBlock component; };
    const Case cases[] {
        { "empty", {} },
        { "a few bytes", withBytes ({ 1, 2, 3 }) },
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "wrong magic", wrongMagic },
        { "length beyond the block", overlongLength },
        { "another plug-in's XML", foreignXml },
    };

    // A separate instance restored from the good state serves as the yardstick. Comparing against
    // the plugin itself would hide a change.
    auto reference = createInstance();
    ASSERT_NE (reference, nullptr);
    reference->setStateInformation (before.getData(), (int) before.getSize());
    pumpMessages (200);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto block = hostStateWithComponent (c.component);
        // The cases run one after another on the same instance. A case that altered anything would
        // also show in the checks of every later case.
        plugin->setStateInformation (block.getData(), (int) block.getSize());
        settle (*plugin);

        expectSameParameters (*reference, *plugin);
        EXPECT_TRUE (stateOf (*plugin) == before);
    }

    // Still a working plug-in.
    ASSERT_TRUE (prepare (*plugin, 2, 2, 48000.0, 512));
    const auto output = render (*plugin, makeTestSignal (2, 24000, 48000.0), 2, 512);
    EXPECT_TRUE (analyse (output).allFinite);
    EXPECT_GT (analyse (output).energy, 0.0);
}

} // namespace dravlin::host
