#pragma once

// What the tests know of DRAVLIN's parameters from outside: their IDs in the
// order a host lists them, their ranges, and the values of the factory
// programs the tests choose. Ardour reads and sets a VST3 plug-in's
// parameters as normalised values (0..1), so the tests convert.

#include <array>
#include <string>

namespace dravlin::ardour
{

// The eleven parameter IDs; a parameter's position here is its index in Ardour.
constexpr std::array<const char*, 11> parameterIds { "lengd", "diameter", "kondens", "vakuum", "insug",
                                                     "synk", "sirap", "rost", "skarv", "blandning", "niva" };

// The labels Ardour shows for them.
constexpr std::array<const char*, 11> parameterLabels { "L\xc3\xa4ngd", "Diameter", "Kondens", "Vakuum", "Insug",
                                                        "Insug synk", "Sirap", "Rost", "Skarv", "Blandning",
                                                        "Niv\xc3\xa5" };

int parameterIndex (const std::string& id);

// A plain value (ms, Hz, fraction, choice index, dB) as the plug-in normalises it.
float normalised (int parameterIndex, float plainValue);

// Plain values of all eleven parameters; a program sets the first ten, niva
// keeps its default of 0 dB.
struct Settings
{
    std::array<float, 11> plain;

    Settings with (const std::string& id, float plainValue) const;
};

struct Program
{
    int index;
    const char* name;  // UTF-8, as Ardour lists the preset
    Settings settings;
};

extern const Program ventilror;  // program 0, what a new instance starts with
extern const Program hisschakt;  // program 10
extern const Program gruvort;    // program 14

} // namespace dravlin::ardour
