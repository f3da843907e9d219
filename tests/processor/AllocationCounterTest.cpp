// The allocation checks of processBlock mean something only if the counter
// sees allocations at all, through malloc (JUCE's containers) and new alike.

#include "AllocationCounter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

TEST (AllocationCounter, SeesMallocAndNew)
{
    if (! AllocationCounter::available())
        GTEST_SKIP() << "allocations cannot be counted in this build";

    AllocationCounter allocations;

    void* volatile block = std::malloc (64);  // volatile: the call must happen
    std::free (block);
    EXPECT_EQ (allocations.count(), 1);

    auto object = std::make_unique<juce::String> ("counted");
    juce::Array<int> array;
    array.add (1);
    EXPECT_GE (allocations.count(), 3);
}
