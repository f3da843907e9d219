/*
 * Holds the fixed Swedish-to-English pairs and turns them into the hash map that Translator looks
 * texts up in. The Swedish side must match the editor's texts byte for byte, inner spacing
 * included, because Translator only trims surrounding whitespace. So "SKARV  L / R" with two
 * spaces is a separate key from "SKARV", and a caption written with one space would stay Swedish.
 * Translator builds the map once, as a function-local static, on its first call while English is
 * active.
 */
#include "TranslationTable.h"

// u8 literals keep the bytes UTF-8 whatever the compiler's execution character set.
const std::array<TranslationRow, 43> translationTable { {
    { u8"RÖREN · 11 : 17 : 29 : 43", u8"THE PIPES · 11 : 17 : 29 : 43" },
    { u8"SKARV  L / R", u8"SPLIT  L / R" },
    { u8"RESONANS", u8"RESONANCE" },
    { u8"SVANS", u8"TAIL" },
    { u8"INSUG", u8"INTAKE" },
    { u8"VAKUUM NU", u8"VACUUM NOW" },
    { u8"LÄNGD", u8"LENGTH" },
    { u8"KONDENS", u8"CONDENSATION" },
    { u8"VAKUUM", u8"VACUUM" },
    { u8"SIRAP", u8"SYRUP" },
    { u8"ROST", u8"RUST" },
    { u8"SKARV", u8"SPLIT" },
    { u8"BLANDNING", u8"MIX" },
    { u8"NIVÅ", u8"LEVEL" },
    { u8"Tunnelns längd. Styr alla fyra rören samtidigt.",
      u8"The tunnel's length. Controls all four pipes at once." },
    { u8"Rörets resonans. Lågt = stort tryckrör, högt = trångt ihåligt rör.",
      u8"The pipe's resonance. Low = big pressure pipe, high = narrow hollow pipe." },
    { u8"Fuktiga väggar. Mer kondens = mörkare och kortare svans.",
      u8"Damp walls. More condensation = darker and shorter tail." },
    { u8"Hur mycket rummet trycks ner när ett slag kommer in.",
      u8"How much the room is pushed down when a hit comes in." },
    { u8"Hur fort rummet sugs tillbaka efter slaget. Används när SYNK står på FRI.",
      u8"How fast the room is sucked back after the hit. Used when SYNC is on FREE." },
    { u8"Fördröjer bara mellanregistret 300–800 Hz i rummet. Knack blir gummiaktiga.",
      u8"Delays only the mid range 300–800 Hz in the room. Knocks turn rubbery." },
    { u8"Mättnad, bara på rummet. Det torra ljudet rörs inte.",
      u8"Saturation, only on the room. The dry sound is not touched." },
    { u8"Klyver stereobilden: vänster in i tunneln efter 13 ms, höger efter 19 ms.",
      u8"Splits the stereo image: left into the tunnel after 13 ms, right after 19 ms." },
    { u8"Torrt/blött. Allt under 150 Hz är alltid torrt och mono.",
      u8"Dry/wet. Everything below 150 Hz is always dry and mono." },
    { u8"Nytt rum, alltid inom genren", u8"A new room, always within the genre" },
    { u8"RÖR", u8"PIPE" },
    { u8"SCHAKT", u8"SHAFT" },
    { u8"SUG", u8"SUCTION" },
    { u8"LÄCKA", u8"LEAK" },
    { u8"INSUG FRI", u8"INTAKE FREE" },
    { u8"SYNK 1/32", u8"SYNC 1/32" },
    { u8"SYNK 1/16", u8"SYNC 1/16" },
    { u8"SYNK 1/8", u8"SYNC 1/8" },
    { u8"SYNK 1/4", u8"SYNC 1/4" },
    { u8"Lås INSUG till takten. FRI = använd INSUG-ratten.",
      u8"Lock INTAKE to the tempo. FREE = use the INTAKE knob." },
    { u8"KÄLLARKAMMARE · ASYMMETRISK TUNNEL", u8"BASEMENT CHAMBER · ASYMMETRIC TUNNEL" },
    { u8"rummets geometri", u8"the room's geometry" },
    { u8"karaktären", u8"the character" },
    { u8"4 RÖR · HOUSEHOLDER · MAX 0.97", u8"4 PIPES · HOUSEHOLDER · MAX 0.97" },
    { u8"MONO-GRIP 150 Hz · ALLTID PÅ", u8"MONO GRIP 150 Hz · ALWAYS ON" },
    { u8"RUMMET", u8"THE ROOM" },
    { u8"Släng tärningen för bara den här sektionen", u8"Roll the dice for just this section" },
    { u8"KAST", u8"ROLL" },
    { u8"KNUFF", u8"NUDGE" },
} };

TranslationMap buildTranslationTable()
{
    TranslationMap map;
    // Reserving room for all 43 rows up front lets the loop insert without rehashing.
    map.reserve (translationTable.size());

    // Keys are copied into std::string, so lookups compare exact bytes. Values stay pointers to
    // the table's literals, which live for the whole program.
    for (const auto& row : translationTable)
        map.emplace (row.swedish, row.english); // emplace keeps an existing key's first row

    // A Swedish text absent here, or any text with numbers filled in such as a readout value, is
    // not found and comes back from translate unchanged.
    return map;
}
