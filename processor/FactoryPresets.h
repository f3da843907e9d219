#pragma once

#include <cstdint>

// One factory preset. values holds the plain values of lengd, diameter,
// kondens, vakuum, insug, synk (choice index), sirap, rost, skarv and
// blandning, in that order; niva is never part of a preset.
struct FactoryPreset
{
    const char* name;  // UTF-8, composed form
    std::int32_t category;
    float values[10];
};

constexpr int numFactoryPresets = 40;

// The table's index is the program number.
extern const FactoryPreset factoryPresets[numFactoryPresets];

// The IDs of the ten preset values, in the order of FactoryPreset::values.
extern const char* const presetParameterIds[10];

int presetCount();
const FactoryPreset* presetTable();
