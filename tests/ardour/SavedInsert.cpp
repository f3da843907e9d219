/*
 * Reads back, from an Ardour session file, the record of its first VST3 processor and the plug-in
 * state nested in it, and can rewrite that record as text. readSavedInsert finds the insert and
 * collects the Controllable values, the preset URI and the Port values. It then base64-decodes the
 * chunk, pulls the "Comp" chunk out of the preset stream with chunkFromList, and parses the
 * DRAVLIN XML in it with parseBlock. keepOnlyStateBlock edits the raw text instead of parsed XML,
 * so only the insert changes.
 */
#include "SavedInsert.h"

#include <cstring>
#include <functional>

namespace dravlin::ardour
{

namespace
{
// Returns the first vst3 Processor in document order. Once one is found, every level's loop
// returns, and the children of a matching element are never searched.
juce::XmlElement* findInsert (juce::XmlElement& session)
{
    juce::XmlElement* found = nullptr;

    // Depth first: Processors sit inside Routes inside the session.
    std::function<void (juce::XmlElement&)> search = [&] (juce::XmlElement& element)
    {
        for (auto* child : element.getChildIterator())
        {
            if (found != nullptr)
                return;

            if (child->hasTagName ("Processor") && child->getStringAttribute ("type") == "vst3")
                found = child;
            else
                search (*child);
        }
    };

    search (session);
    return found;
}

juce::MemoryBlock chunkFromList (const juce::MemoryBlock& stream, const char* id)
{
    juce::MemoryInputStream in (stream, false);
    char magic[4] {};

    if (in.read (magic, 4) != 4 || std::memcmp (magic, "VST3", 4) != 0)
        return {};

    // The version and class ID are skipped unchecked. JUCE's readInt and readInt64 read
    // little-endian.
    in.readInt();      // version
    in.skipNextBytes (32);  // class ID
    const auto listOffset = in.readInt64();

    // The list offset comes from the stream itself. A failed seek, or no "List" magic at that
    // offset, gives an empty block.
    if (! in.setPosition (listOffset) || in.read (magic, 4) != 4 || std::memcmp (magic, "List", 4) != 0)
        return {};

    const auto count = in.readInt();

    // isExhausted stops the loop when the count is larger than the number of entries actually
    // present.
    for (int i = 0; i < count && ! in.isExhausted(); ++i)
    {
        char chunkId[4] {};
        in.read (chunkId, 4);
        const auto offset = in.readInt64();
        const auto size = in.readInt64();

        // Only a chunk whose whole range lies inside the stream is copied. The first entry with
        // the matching id wins.
        if (std::memcmp (chunkId, id, 4) == 0 && offset >= 0 && size >= 0
            && offset + size <= (juce::int64) stream.getSize())
            return { static_cast<const char*> (stream.getData()) + offset, (size_t) size };
    }

    return {};
}

PluginStateBlock parseBlock (const juce::MemoryBlock& component)
{
    PluginStateBlock block;

    // The block needs at least the 4-byte magic and the 4-byte length.
    if (component.getSize() < 8 || std::memcmp (component.getData(), "VC2!", 4) != 0)
        return block;

    const auto* bytes = static_cast<const char*> (component.getData());
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);

    // The length is checked against what follows the 8-byte header, so a 100-byte component allows
    // at most 92 bytes of text. Bytes after the text are ignored.
    if (length > component.getSize() - 8)
        return block;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) length));

    if (xml == nullptr || ! xml->hasTagName ("DRAVLIN"))
        return block;

    block.valid = true;
    // program stays -1 when the attribute is missing. When a PARAM id repeats, its last value is
    // kept.
    block.program = xml->getIntAttribute ("program", -1);

    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        block.values[param->getStringAttribute ("id").toStdString()] = param->getDoubleAttribute ("value");

    return block;
}
} // namespace

SavedInsert readSavedInsert (const juce::File& sessionFile)
{
    SavedInsert saved;
    const auto session = juce::parseXML (sessionFile);

    if (session == nullptr)
    {
        saved.error = "cannot read " + sessionFile.getFullPathName().toStdString();
        return saved;
    }

    const auto* insert = findInsert (*session);
    // The Port values and the chunk live in the Processor's <vst3> child, so a Processor without
    // one counts as no insert.
    const auto* node = insert != nullptr ? insert->getChildByName ("vst3") : nullptr;

    if (node == nullptr)
    {
        saved.error = "the session has no VST3 insert";
        return saved;
    }

    saved.found = true;

    // Only Controllables that carry a value attribute are collected, so a file edited by
    // keepOnlyStateBlock yields none.
    for (auto* control : insert->getChildWithTagNameIterator ("Controllable"))
        if (control->hasAttribute ("value"))
            saved.controlValues.push_back (control->getDoubleAttribute ("value"));

    saved.lastPresetUri = node->getStringAttribute ("last-preset-uri").toStdString();

    for (auto* port : node->getChildWithTagNameIterator ("Port"))
        saved.ports.push_back (port->getDoubleAttribute ("value"));

    if (const auto* chunk = node->getChildByName ("chunk"))
    {
        juce::MemoryOutputStream decoded;

        // If the chunk fails to decode or has no Comp chunk, block stays invalid and the error
        // below is set, while found stays true.
        if (juce::Base64::convertFromBase64 (decoded, chunk->getAllSubText().trim()))
            saved.block = parseBlock (chunkFromList (decoded.getMemoryBlock(), "Comp"));
    }

    if (! saved.block.valid)
        saved.error = "the insert holds no readable DRAVLIN state block";

    return saved;
}

bool keepOnlyStateBlock (const juce::File& sessionFile)
{
    // Edited as text, so that everything else stays byte for byte as Ardour
    // wrote it. The session has one VST3 insert.
    const auto text = sessionFile.loadFileAsString();
    // The insert is located from the first type="vst3" back to the preceding "<Processor ", and
    // forward to the next "</Processor>". end is where the closing tag starts, so
    // text.substring(end) keeps that tag.
    const int type = text.indexOf ("type=\"vst3\"");
    const int start = text.substring (0, type).lastIndexOf ("<Processor ");
    const int end = text.indexOf (type, "</Processor>");

    if (type < 0 || start < 0 || end < 0)
        return false;

    auto insert = text.substring (start, end);

    // All the attributes of <vst3> are about the last chosen preset.
    const int vst3 = insert.indexOf ("<vst3 ");

    if (vst3 < 0)
        return false;

    // Drops every attribute of the <vst3 ...> tag by rebuilding it as "<vst3" followed by the text
    // from its first ">" on.
    insert = insert.substring (0, vst3) + "<vst3" + insert.substring (insert.indexOf (vst3, ">"));

    // Ardour's copies of the values: <Port> in <vst3>, and the value of each
    // <Controllable> of the insert (which Ardour would set on reopening).
    for (int port; (port = insert.indexOf ("<Port ")) >= 0;)
    {
        // Each <Port .../> is cut together with the whitespace before it, back to the end of the
        // previous non-blank text, so no blank lines remain.
        const int lineStart = insert.substring (0, port).trimEnd().length();
        insert = insert.substring (0, lineStart) + insert.substring (insert.indexOf (port, "/>") + 2);
    }

    for (int from = 0, control; (control = insert.indexOf (from, "<Controllable ")) >= 0; from = control + 1)
    {
        // Only a value attribute inside the Controllable's own tag is removed. value + 8 skips the
        // 8 characters of ` value="` to find the closing quote.
        const int value = insert.indexOf (control, " value=\"");
        const int tagEnd = insert.indexOf (control, ">");

        if (value >= 0 && value < tagEnd)
            insert = insert.substring (0, value) + insert.substring (insert.indexOf (value + 8, "\"") + 1);
    }

    // The text before and after the insert is joined back, unchanged, around the edited insert.
    // The call returns false if the file cannot be written.
    return sessionFile.replaceWithText (text.substring (0, start) + insert + text.substring (end), false, false, nullptr);
}

} // namespace dravlin::ardour
