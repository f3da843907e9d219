/*
 * Checks the saved state block: a four-byte magic, a little-endian text length, one line of UTF-8
 * XML and a trailing zero. It also checks the XML inside, exact round trips into a new processor,
 * how restoring treats odd values and damaged blocks, and how saving and restoring behave when
 * they meet a program change. The helpers read the header words and text out of a block or build a
 * block from XML, and editEverything makes a state that differs from a new one.
 * CallDuringProgramChange and changeProgramWhile run a call on a second thread at the moment
 * "insug" changes during a program change.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <functional>
#include <utility>
#include <thread>

namespace
{
// Reads four bytes at offset as a little-endian word, whatever the machine's byte order.
juce::uint32 wordAt (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
}

juce::String xmlTextOf (const juce::MemoryBlock& block)
{
    // The text starts after the eight header bytes, and its length is the word at offset 4, so the
    // block must hold at least that header.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) wordAt (block, 4));
}

juce::MemoryBlock blockOfXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    // Precondition: the text must parse as XML, since the parsed element is dereferenced.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

// A processor whose state differs from a new one in every way a state can.
void editEverything (DravlinProcessor& processor)
{
    // Program 23 gives a non-default program index, and the edits after it move values away from
    // that preset, including synk to 0 and niva, which presets never set.
    processor.setCurrentProgram (23);
    setPlainValue (processor, "lengd", 61.3f);
    setPlainValue (processor, "diameter", 333.3f);
    setPlainValue (processor, "synk", 0.0f);
    setPlainValue (processor, "insug", 377.7f);
    setPlainValue (processor, "sirap", 0.05f);
    setPlainValue (processor, "niva", -7.3f);
}
} // namespace

TEST (SavedState, ANewProcessorsBlockHasMagicLengthOneLineXmlAndTrailingZero)
{
    DravlinProcessor processor;
    const auto block = stateOf (processor);

    // More than nine bytes means the eight header bytes and the trailing zero, plus at least one
    // byte of text.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    EXPECT_EQ (wordAt (block, 0), 0x21324356u);
    // The length word counts only the text: a 1009-byte block holds 1000 bytes of text.
    EXPECT_EQ (wordAt (block, 4), block.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);

    const auto text = xmlTextOf (block);
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_FALSE (text.containsChar ('\r'));
    // The declaration and the root share one line, separated by a space, and a new processor
    // reports program 0.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <DRAVLIN program=\"0\">")) << text;

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // The root carries only the program attribute, with one PARAM child per parameter, each
    // holding just id and value.
    EXPECT_EQ (xml->getNumAttributes(), 1);
    ASSERT_EQ (xml->getNumChildElements(), 11);
    for (const auto* id : ParameterIds::all)
    {
        const auto* param = xml->getChildByAttribute ("id", id);
        ASSERT_NE (param, nullptr) << id;
        EXPECT_TRUE (param->hasTagName ("PARAM"));
        EXPECT_EQ (param->getNumAttributes(), 2);
        // The written text must parse back to exactly the raw value, not a rounded one.
        EXPECT_EQ ((float) param->getDoubleAttribute ("value"), rawValue (processor, id)) << id;
    }
    // Whole numbers are written with a trailing .0.
    EXPECT_EQ (xml->getChildByAttribute ("id", "niva")->getStringAttribute ("value"), "0.0");
    EXPECT_EQ (xml->getChildByAttribute ("id", "synk")->getStringAttribute ("value"), "2.0");
}

TEST (SavedState, BlockHoldsTheProgramAndLaterEdits)
{
    DravlinProcessor processor;
    processor.setCurrentProgram (12);
    // An edit made after selecting a program is saved too, next to the unchanged program index.
    setPlainValue (processor, "lengd", 40.0f);

    const auto xml = juce::parseXML (xmlTextOf (stateOf (processor)));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("program", -1), 12);
    EXPECT_EQ ((float) xml->getChildByAttribute ("id", "lengd")->getDoubleAttribute ("value"), rawValue (processor, "lengd"));
    EXPECT_NEAR (rawValue (processor, "lengd"), 40.0f, 1.0e-4f);
}

TEST (SavedState, RestoringIntoANewProcessorGivesTheSameParametersProgramAndBytes)
{
    DravlinProcessor original;
    editEverything (original);
    const auto saved = stateOf (original);

    DravlinProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    // Values, program and the re-saved bytes all match, so saving after a restore adds no drift.
    EXPECT_EQ (allRawValues (restored), allRawValues (original));
    EXPECT_EQ (restored.getCurrentProgram(), 23);
    EXPECT_EQ (stateOf (restored), saved);
    for (auto* p : restored.getParameters())
        EXPECT_EQ (p->getValue(), original.getParameters()[p->getParameterIndex()]->getValue());
}

TEST (SavedState, RestoringSetsTheProgramIndexWithoutReapplyingThePreset)
{
    DravlinProcessor original;
    original.setCurrentProgram (5);
    setPlainValue (original, "kondens", 0.9f);
    const auto saved = stateOf (original);

    DravlinProcessor restored;
    restored.setCurrentProgram (5);
    // Had the restore reapplied preset 5, kondens would be back at its preset value instead of
    // 0.9.
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (restored.getCurrentProgram(), 5);
    EXPECT_EQ (rawValue (restored, "kondens"), 0.9f);
}

TEST (SavedState, RestoredSkewedValuesComeBackBitForBit)
{
    // On a skewed range plain -> normalised -> plain is not always exact; find
    // host-set values where the plain way back misses, and restore them.
    DravlinProcessor processor;
    int checked = 0;

    for (const char* id : { "lengd", "diameter", "insug" })
    {
        auto* p = processor.parameterTree.getParameter (id);
        int found = 0;

        // Each step moves just past n and then adds 1e-5, covering the range coarsely; the loop
        // stops after three hits per parameter.
        for (float n = 0.01f; n < 1.0f && found < 3; n = std::nextafter (n, 1.0f) + 1.0e-5f)
        {
            // saved is the raw value a host leaves when it sets normalised n, and naive is what
            // setting that raw value again through its normalised form would give.
            const float saved = p->convertFrom0to1 (p->convertTo0to1 (p->convertFrom0to1 (n)));
            const float naive = p->convertFrom0to1 (p->convertTo0to1 (p->convertFrom0to1 (p->convertTo0to1 (saved))));
            // Values that survive the plain way back are skipped, so only those that would drift
            // are restored.
            if (naive == saved)
                continue;

            ++found;
            DravlinProcessor original;
            original.parameterTree.getParameter (id)->setValueNotifyingHost (n);
            const auto block = stateOf (original);

            DravlinProcessor restored;
            restored.setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_EQ (rawValue (restored, id), rawValue (original, id)) << id << " at " << n;
            EXPECT_EQ (stateOf (restored), block) << id << " at " << n;
        }
        checked += found;
    }
    // Fails if no such value turned up, since the loop would then have tested nothing.
    EXPECT_GT (checked, 0) << "no value needed the careful way back";
}

TEST (SavedState, UnknownIdsAreIgnoredValuesLimitedAndBadProgramsIgnored)
{
    DravlinProcessor processor;
    processor.setCurrentProgram (9);
    const auto before = allRawValues (processor);

    // Hand-built state with a program past the last index, values outside their ranges,
    // unparseable and nan values, an unknown id and a PARAM without an id.
    const auto block = blockOfXml (
        "<DRAVLIN program=\"40\">"
        "<PARAM id=\"lengd\" value=\"1000\"/>"
        "<PARAM id=\"niva\" value=\"-100\"/>"
        "<PARAM id=\"synk\" value=\"7\"/>"
        "<PARAM id=\"kondens\" value=\"nonsense\"/>"
        "<PARAM id=\"vakuum\" value=\"nan\"/>"
        "<PARAM id=\"volume\" value=\"0.5\"/>"
        "<PARAM value=\"0.5\"/>"
        "</DRAVLIN>");
    processor.setStateInformation (block.getData(), (int) block.getSize());

    // The bad program is ignored on its own, and the values in the same block still apply.
    EXPECT_EQ (processor.getCurrentProgram(), 9);
    // Out-of-range values are limited rather than dropped: lengd becomes 85, niva -24 and synk 4.
    EXPECT_EQ (rawValue (processor, "lengd"), 85.0f);
    EXPECT_EQ (rawValue (processor, "niva"), -24.0f);
    EXPECT_EQ (rawValue (processor, "synk"), 4.0f);
    // An unparseable or nan value leaves the parameter as it was, and so does an unknown or
    // missing id.
    EXPECT_EQ (rawValue (processor, "kondens"), before[2]);
    EXPECT_EQ (rawValue (processor, "vakuum"), before[3]);
    EXPECT_EQ (rawValue (processor, "rost"), before[7]);

    // Negative, non-numeric, empty, fractional and int-overflowing program texts are all ignored.
    for (const char* program : { "-1", "abc", "", "3.5", "100000000000" })
    {
        const auto b = blockOfXml (juce::String ("<DRAVLIN program=\"") + program + "\"/>");
        processor.setStateInformation (b.getData(), (int) b.getSize());
        EXPECT_EQ (processor.getCurrentProgram(), 9) << program;
    }

    // The last valid index is accepted, so the rejections above are not a refusal of every block.
    const auto valid = blockOfXml ("<DRAVLIN program=\"39\"/>");
    processor.setStateInformation (valid.getData(), (int) valid.getSize());
    EXPECT_EQ (processor.getCurrentProgram(), 39);
}

TEST (SavedState, DamagedOrForeignBlocksChangeNothing)
{
    // Each damaged block is made from a valid block of a different state, so a
    // lax reader would visibly change the processor.
    DravlinProcessor other;
    editEverything (other);
    const auto valid = stateOf (other);
    const auto* validBytes = static_cast<const char*> (valid.getData());
    const auto size = valid.getSize();

    // Copies the valid block and overwrites one header word, written little-endian.
    auto withWord = [&] (size_t offset, juce::uint32 value)
    {
        juce::MemoryBlock b (valid);
        const auto le = juce::ByteOrder::swapIfBigEndian (value);
        std::memcpy (static_cast<char*> (b.getData()) + offset, &le, 4);
        return b;
    };
    auto truncated = [&] (size_t newSize) { return juce::MemoryBlock (validBytes, newSize); };
    // Builds a new block around edited text with a correct length and trailing zero, so only the
    // text is at fault.
    auto replacingText = [&] (const juce::String& from, const juce::String& to)
    {
        auto text = xmlTextOf (valid).replace (from, to);
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        out.flush();
        return b;
    };

    struct Case { const char* what; juce::MemoryBlock block; };
    // Each case breaks one thing: the size, the magic, the length word, the terminator or the XML.
    // A length one short makes the byte after the text its last character instead of the zero, and
    // the seeded Random keeps the random bytes the same on every run.
    const Case cases[] = {
        { "empty", {} },
        { "header only", truncated (8) },
        { "truncated by one byte", truncated (size - 1) },
        { "truncated in half", truncated (size / 2) },
        { "wrong magic", withWord (0, 0x21324357) },
        { "length larger than the block", withWord (4, (juce::uint32) size - 9 + 40) },
        { "length zero", withWord (4, 0) },
        { "length of a whole gigabyte", withWord (4, 0x40000000) },
        { "zero missing after the text", withWord (4, (juce::uint32) size - 10) },
        { "not xml", replacingText (xmlTextOf (valid), "these are not the bytes you are looking for") },
        { "foreign root", replacingText ("DRAVLIN", "TUNNEL") },
        { "damaged text", replacingText ("<PARAM id=\"lengd\"", "<PARAM id=\"lengd") },
        { "unclosed root", replacingText ("</DRAVLIN>", "") },
        { "random bytes", [] { juce::MemoryBlock b (64); juce::Random (3).fillBitsRandomly (b.getData(), 64); return b; }() },
    };

    for (const auto& c : cases)
    {
        DravlinProcessor processor;
        processor.setCurrentProgram (2);
        setPlainValue (processor, "rost", 0.77f);
        const auto before = stateOf (processor);

        // Comparing whole saved blocks checks every value and the program at once.
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (stateOf (processor), before) << c.what;
        EXPECT_EQ (processor.getCurrentProgram(), 2) << c.what;
    }

    DravlinProcessor processor;
    const auto before = stateOf (processor);
    // Null data with any size, and a negative size, must change nothing either.
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (validBytes, -5);
    EXPECT_EQ (stateOf (processor), before);
}

namespace
{
// Runs `call` on another thread as soon as the fifth value of a program change
// ("insug") is set, and gives it a moment to finish before the program goes on:
// a call that does not wait for the program change would land in its middle.
struct CallDuringProgramChange : juce::AudioProcessorValueTreeState::Listener
{
    explicit CallDuringProgramChange (std::function<void()> f) : call (std::move (f)) {}

    void parameterChanged (const juce::String&, float) override
    {
        // Only the first notification starts the thread, and later ones from the same program
        // change return at once.
        if (started.exchange (true))
            return;

        // The thread signals when call returns. Waiting at most 200 ms lets a call that does not
        // block finish here, mid-change, while a call that waits for the change outlasts the wait
        // and finishes after it.
        thread = std::thread ([this] { call(); finished.signal(); });
        finished.wait (200);
    }

    std::function<void()> call;
    std::atomic<bool> started { false };
    std::thread thread;
    juce::WaitableEvent finished;
};

void changeProgramWhile (DravlinProcessor& processor, int program, std::function<void()> call)
{
    CallDuringProgramChange listener (std::move (call));
    processor.parameterTree.addParameterListener ("insug", &listener);
    processor.setCurrentProgram (program);
    processor.parameterTree.removeParameterListener ("insug", &listener);
    // A thread that never started means insug did not change, so the call ran at no point in the
    // change.
    ASSERT_TRUE (listener.thread.joinable());
    // Joined only after setCurrentProgram returns, so a call held until the change ends can still
    // finish.
    listener.thread.join();
}
} // namespace

// A host may save on one thread while a program is being applied on another:
// the block pairs the program with all of its own values.
TEST (SavedState, ASaveDuringAProgramChangeHoldsTheWholeProgram)
{
    DravlinProcessor processor;
    setPlainValue (processor, "niva", -3.0f);

    juce::MemoryBlock saved;
    // Program 14 changes every value, so a save taken mid-change would mix old and new values.
    changeProgramWhile (processor, 14, [&] { saved = stateOf (processor); });  // "Gruvort": every value changes

    ASSERT_GT (saved.getSize(), 0u);
    // The block saved on the other thread must hold the same text as one saved after the change.
    EXPECT_EQ (xmlTextOf (saved), xmlTextOf (stateOf (processor)));
}

// A host may save from inside a callback the change makes (a host's endEdit, on
// the same thread), while JUCE holds a lock the change needs: the save does not
// wait for the change, and holds the whole of the program, or of a restore.
TEST (SavedState, ASaveFromInsideAChangeHoldsWhatTheChangeLeadsTo)
{
    DravlinProcessor edited;
    editEverything (edited);
    const auto restoredState = stateOf (edited);

    // The same check runs for a program change and for a restore.
    const std::pair<const char*, std::function<void (DravlinProcessor&)>> changes[] {
        { "a program change", [] (DravlinProcessor& p) { p.setCurrentProgram (14); } },
        { "a restore", [&] (DravlinProcessor& p) { p.setStateInformation (restoredState.getData(), (int) restoredState.getSize()); } },
    };

    for (const auto& [name, change] : changes)
    {
        SCOPED_TRACE (name);
        DravlinProcessor processor;
        setPlainValue (processor, "niva", -3.0f);
        juce::MemoryBlock saved;
        // Registered on insug, so the save is called from inside the change, on the thread making
        // it.
        OnceInside listener ([&] { saved = stateOf (processor); });
        processor.parameterTree.addParameterListener ("insug", &listener);
        change (processor);
        processor.parameterTree.removeParameterListener ("insug", &listener);

        ASSERT_GT (saved.getSize(), 0u);
        // The save taken inside equals the finished state, not a half-applied one.
        EXPECT_EQ (xmlTextOf (saved), xmlTextOf (stateOf (processor)));
    }
}

// A restore that arrives while a program is being applied comes after it, and
// so wins whole: no value of the program survives it.
TEST (SavedState, ARestoreDuringAProgramChangeWinsWhole)
{
    DravlinProcessor edited;
    editEverything (edited);
    const auto state = stateOf (edited);

    DravlinProcessor processor;
    // The restore runs on the second thread once program 14 has begun.
    changeProgramWhile (processor, 14, [&] { processor.setStateInformation (state.getData(), (int) state.getSize()); });

    // The final state equals the restored one exactly, so no value of program 14 was applied after
    // it.
    EXPECT_EQ (xmlTextOf (stateOf (processor)), xmlTextOf (state));
}
