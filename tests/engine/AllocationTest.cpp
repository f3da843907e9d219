// Nothing on the audio path may allocate: a counting global operator new and
// delete show that setParameters, updateCoefficients and processSample never do.

#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Only allocations made while this is set are counted. Harness setup and gtest's own bookkeeping
// outside the measured window leave the counters alone.
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };
std::atomic<long> deallocations { 0 };

void* allocate (std::size_t size)
{
    if (counting.load())
        ++allocations;
    // malloc may return null for a size of zero, so at least one byte is requested. A real failure
    // throws, as operator new must.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting.load())
        ++allocations;
    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc needs a size that is a whole multiple of the alignment. For example, 10 bytes
    // at alignment 32 become 32, and 0 bytes become one alignment.
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc (a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    // Deleting null is not counted, and free accepts it.
    if (p != nullptr && counting.load())
        ++deallocations;
    std::free (p);
}
} // namespace

// Replacing the global operators routes every new and delete in the test program through the
// counters.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn the bad_alloc thrown by allocate into a null result.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

namespace
{
TEST (TunnelEngineAllocation, CounterSeesAllocations)
{
    counting = true;
    // There are at least two allocations: the vector object and its buffer of 100 floats.
    auto* p = new std::vector<float> (100);
    delete p;
    counting = false;
    // exchange resets the counters, so later tests start from zero.
    EXPECT_GE (allocations.exchange (0), 2);
    EXPECT_GE (deallocations.exchange (0), 2);
}

TEST (TunnelEngineAllocation, NoneAfterPrepare)
{
    EngineParameters first;
    EngineParameters second;
    second.lengd = 80.0f;
    second.diameter = 550.0f;
    second.kondens = 0.9f;
    second.vakuum = 1.0f;
    second.insug = 10.0f;
    second.sirap = 0.0f;
    second.rost = 0.0f;
    second.skarv = 1.0f;
    second.blandning = 1.0f;
    second.niva = 6.0f;

    // Preparing allocates, so it happens before counting starts.
    auto engine = makePreparedEngine (first, 48000.0);
    auto left = makeNoise (48000, 2.0f, 7u);
    auto right = makeNoise (48000, 2.0f, 8u);
    const size_t half = left.size() / 2;

    allocations = 0;
    deallocations = 0;
    counting = true;
    for (size_t block = 0; block < left.size(); block += blockSize)
    {
        // Halfway through, every parameter jumps to a distant value. Any reallocation triggered by
        // a large change would then be counted.
        engine.setParameters (block < half ? first : second);
        for (size_t chunk = block; chunk < block + blockSize && chunk < left.size(); chunk += chunkSize)
        {
            engine.updateCoefficients (false);
            for (size_t i = chunk; i < chunk + chunkSize && i < left.size(); ++i)
                engine.processSample (left[i], right[i]);
        }
    }
    counting = false;

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (deallocations.load(), 0);
}
} // namespace
