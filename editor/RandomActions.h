#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The draws behind KAST and the dice. Each takes one nextFloat of the generator.

// (hi / lo)^u * lo: even on a logarithmic scale, in [lo, hi).
float exponentialRandom (juce::Random& generator, float lo, float hi);

// u * (hi - lo) + lo, in [lo, hi).
float linearRandom (juce::Random& generator, float lo, float hi);

// How often a roll lands on each synk choice ("FRI", 1/32, 1/16, 1/8, 1/4). The
// last choice takes whatever the first four leave.
inline constexpr std::array<float, 5> syncWeights { 0.20f, 0.15f, 0.40f, 0.20f, 0.05f };

// The synk choice index 0..4 that a uniform u in [0, 1) picks by syncWeights.
int weightedSyncChoice (float u);
