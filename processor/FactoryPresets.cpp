/*
 * Holds the factory programs as a constant table, where each row has a name, a category and ten
 * plain parameter values, together with the list of parameter IDs those values belong to.
 * setCurrentProgram picks a row by index, converts each value to the normalised range of the
 * matching parameter and applies the row as one change. getProgramName reads only the name. The
 * rows fall into four groups of ten, with categories 0 to 3 in order. A row's synk of 0 keeps its
 * own insug, such as 110 ms. Any other synk replaces it with a note length, so synk 2 at 124 BPM
 * gives 240000 / 124 × 0.0625 ≈ 121 ms.
 */
#include "processor/FactoryPresets.h"

#include "processor/ParameterIds.h"

// Names are written as escaped UTF-8 bytes so the table does not depend on
// the encoding the compiler assumes for the source file.
const FactoryPreset factoryPresets[numFactoryPresets] = {
    // name, category, { lengd, diameter, kondens, vakuum, insug, synk, sirap, rost, skarv, blandning }
    { "Ventilr\xc3\xb6r", 0, { 9.0f, 480.0f, 0.25f, 0.6f, 90.0f, 2.0f, 6.0f, 0.2f, 0.6f, 0.35f } }, // 0 Ventilrör
    { "Pl\xc3\xa5tkanal", 0, { 12.0f, 560.0f, 0.12f, 0.5f, 80.0f, 2.0f, 4.0f, 0.15f, 0.5f, 0.3f } }, // 1 Plåtkanal
    { "Avloppsstam", 0, { 15.0f, 390.0f, 0.45f, 0.6f, 120.0f, 2.0f, 10.0f, 0.25f, 0.55f, 0.38f } }, // 2 Avloppsstam
    { "Kopparslinga", 0, { 7.0f, 600.0f, 0.08f, 0.4f, 60.0f, 1.0f, 3.0f, 0.1f, 0.7f, 0.28f } }, // 3 Kopparslinga
    { "Gjutj\xc3\xa4rnsb\xc3\xb6j", 0, { 18.0f, 340.0f, 0.4f, 0.65f, 140.0f, 2.0f, 12.0f, 0.35f, 0.45f, 0.35f } }, // 4 Gjutjärnsböj
    { "Inspektionslucka", 0, { 11.0f, 420.0f, 0.3f, 0.55f, 100.0f, 2.0f, 8.0f, 0.2f, 0.85f, 0.32f } }, // 5 Inspektionslucka
    { "Spygatt", 0, { 6.0f, 520.0f, 0.2f, 0.7f, 50.0f, 1.0f, 2.0f, 0.3f, 0.4f, 0.3f } }, // 6 Spygatt
    { "Kabelr\xc3\xb6r", 0, { 14.0f, 450.0f, 0.35f, 0.5f, 110.0f, 0.0f, 14.0f, 0.15f, 0.65f, 0.36f } }, // 7 Kabelrör
    { "Dr\xc3\xa4nering", 0, { 20.0f, 360.0f, 0.55f, 0.6f, 160.0f, 2.0f, 18.0f, 0.25f, 0.5f, 0.4f } }, // 8 Dränering
    { "Visselr\xc3\xb6r", 0, { 8.0f, 590.0f, 0.05f, 0.45f, 70.0f, 1.0f, 5.0f, 0.4f, 0.75f, 0.25f } }, // 9 Visselrör
    { "Hisschakt", 1, { 62.0f, 190.0f, 0.5f, 0.7f, 220.0f, 3.0f, 20.0f, 0.25f, 0.55f, 0.4f } }, // 10 Hisschakt
    { "Fj\xc3\xa4rrv\xc3\xa4rmedravlin", 1, { 78.0f, 165.0f, 0.6f, 0.75f, 260.0f, 3.0f, 25.0f, 0.3f, 0.6f, 0.42f } }, // 11 Fjärrvärmedravlin
    { "Skyddsrum", 1, { 55.0f, 210.0f, 0.7f, 0.65f, 200.0f, 3.0f, 16.0f, 0.2f, 0.45f, 0.38f } }, // 12 Skyddsrum
    { "Pumpstation", 1, { 70.0f, 175.0f, 0.45f, 0.8f, 240.0f, 3.0f, 22.0f, 0.35f, 0.5f, 0.45f } }, // 13 Pumpstation
    { "Gruvort", 1, { 85.0f, 150.0f, 0.75f, 0.7f, 300.0f, 4.0f, 30.0f, 0.2f, 0.65f, 0.4f } }, // 14 Gruvort
    { "Betongcistern", 1, { 48.0f, 240.0f, 0.35f, 0.6f, 180.0f, 3.0f, 14.0f, 0.25f, 0.5f, 0.42f } }, // 15 Betongcistern
    { "Tunnelbana", 1, { 66.0f, 200.0f, 0.55f, 0.7f, 230.0f, 3.0f, 24.0f, 0.3f, 0.7f, 0.4f } }, // 16 Tunnelbana
    { "Oljetank", 1, { 58.0f, 260.0f, 0.3f, 0.65f, 210.0f, 3.0f, 18.0f, 0.4f, 0.55f, 0.36f } }, // 17 Oljetank
    { "Silo", 1, { 80.0f, 180.0f, 0.4f, 0.6f, 280.0f, 4.0f, 28.0f, 0.15f, 0.45f, 0.38f } }, // 18 Silo
    { "Ventilationsschakt", 1, { 52.0f, 230.0f, 0.62f, 0.7f, 190.0f, 3.0f, 19.0f, 0.25f, 0.8f, 0.4f } }, // 19 Ventilationsschakt
    { "Vakuumpump", 2, { 32.0f, 260.0f, 0.4f, 0.95f, 120.0f, 2.0f, 12.0f, 0.3f, 0.55f, 0.5f } }, // 20 Vakuumpump
    { "Returpuff", 2, { 28.0f, 300.0f, 0.35f, 1.0f, 100.0f, 2.0f, 10.0f, 0.25f, 0.5f, 0.55f } }, // 21 Returpuff
    { "Hydraulsug", 2, { 40.0f, 220.0f, 0.5f, 0.9f, 180.0f, 3.0f, 16.0f, 0.35f, 0.6f, 0.5f } }, // 22 Hydraulsug
    { "Undertryck", 2, { 36.0f, 240.0f, 0.55f, 1.0f, 150.0f, 2.0f, 20.0f, 0.2f, 0.45f, 0.6f } }, // 23 Undertryck
    { "Kompressor", 2, { 24.0f, 340.0f, 0.3f, 0.9f, 90.0f, 1.0f, 8.0f, 0.45f, 0.55f, 0.48f } }, // 24 Kompressor
    { "Andningsr\xc3\xb6r", 2, { 44.0f, 200.0f, 0.6f, 0.85f, 210.0f, 3.0f, 22.0f, 0.2f, 0.65f, 0.52f } }, // 25 Andningsrör
    { "Sugpropp", 2, { 20.0f, 380.0f, 0.25f, 1.0f, 70.0f, 1.0f, 6.0f, 0.3f, 0.5f, 0.5f } }, // 26 Sugpropp
    { "Lungan", 2, { 50.0f, 190.0f, 0.45f, 0.88f, 240.0f, 3.0f, 26.0f, 0.25f, 0.7f, 0.55f } }, // 27 Lungan
    { "Kolvslag", 2, { 30.0f, 280.0f, 0.4f, 0.95f, 110.0f, 2.0f, 14.0f, 0.5f, 0.4f, 0.5f } }, // 28 Kolvslag
    { "Tryckfall", 2, { 38.0f, 230.0f, 0.5f, 0.92f, 160.0f, 2.0f, 18.0f, 0.3f, 0.6f, 0.58f } }, // 29 Tryckfall
    { "Fuktfl\xc3\xa4" "ck", 3, { 34.0f, 270.0f, 0.65f, 0.6f, 150.0f, 2.0f, 28.0f, 0.45f, 0.9f, 0.4f } }, // 30 Fuktfläck
    { "Rostgrop", 3, { 26.0f, 320.0f, 0.45f, 0.55f, 130.0f, 2.0f, 22.0f, 0.75f, 0.8f, 0.38f } }, // 31 Rostgrop
    { "Sprucken skarv", 3, { 42.0f, 250.0f, 0.5f, 0.65f, 170.0f, 2.0f, 32.0f, 0.4f, 1.0f, 0.4f } }, // 32 Sprucken skarv
    { "Sirapsk\xc3\xa4llare", 3, { 46.0f, 220.0f, 0.6f, 0.6f, 200.0f, 3.0f, 40.0f, 0.3f, 0.75f, 0.42f } }, // 33 Sirapskällare
    { "Kondensdropp", 3, { 22.0f, 360.0f, 0.8f, 0.5f, 120.0f, 2.0f, 24.0f, 0.35f, 0.85f, 0.36f } }, // 34 Kondensdropp
    { "Pannrum", 3, { 54.0f, 210.0f, 0.7f, 0.7f, 220.0f, 3.0f, 30.0f, 0.6f, 0.7f, 0.44f } }, // 35 Pannrum
    { "L\xc3\xa4" "ckande ventil", 3, { 18.0f, 410.0f, 0.35f, 0.55f, 100.0f, 1.0f, 18.0f, 0.55f, 0.95f, 0.34f } }, // 36 Läckande ventil
    { "Gummislang", 3, { 38.0f, 240.0f, 0.55f, 0.65f, 160.0f, 2.0f, 36.0f, 0.3f, 0.8f, 0.4f } }, // 37 Gummislang
    { "M\xc3\xb6gelv\xc3\xa4gg", 3, { 60.0f, 200.0f, 0.85f, 0.6f, 250.0f, 3.0f, 34.0f, 0.4f, 0.7f, 0.4f } }, // 38 Mögelvägg
    { "Kokpanna", 3, { 30.0f, 300.0f, 0.45f, 0.6f, 140.0f, 2.0f, 26.0f, 0.85f, 0.75f, 0.38f } }, // 39 Kokpanna
};

// Value i of every row belongs to the parameter named here at position i. setCurrentProgram looks
// the parameter up through this list but stores the value at index i of ParameterIds::all, so the
// two orders must agree for the first ten entries. niva, which readParameters also reads, has no
// column here and is never set by a program.
const char* const presetParameterIds[10] = { ParameterIds::lengd, ParameterIds::diameter,
                                             ParameterIds::kondens, ParameterIds::vakuum,
                                             ParameterIds::insug, ParameterIds::synk,
                                             ParameterIds::sirap, ParameterIds::rost,
                                             ParameterIds::skarv, ParameterIds::blandning };

// Reports the same count as getNumPrograms. A valid index runs from 0 to this count minus one,
// which setCurrentProgram and getProgramName check with a single unsigned comparison that also
// rejects negative indices.
int presetCount()
{
    return numFactoryPresets;
}

// Returns the first row of the table; nothing here checks bounds, so callers must keep indices
// below presetCount().
const FactoryPreset* presetTable()
{
    return factoryPresets;
}
