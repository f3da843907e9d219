#include "AllocationCounter.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingAllocations = false;
thread_local int allocationsCounted = 0;

void noteAllocation() noexcept
{
    if (countingAllocations)
        ++allocationsCounted;
}
} // namespace

#if defined(__GLIBC__)
// JUCE's containers allocate with malloc, not operator new: on glibc the C
// allocation functions are replaced too (the executable's definitions take
// precedence), so both ways are counted.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size) { noteAllocation(); return __libc_malloc (size); }
void* calloc (std::size_t count, std::size_t size) { noteAllocation(); return __libc_calloc (count, size); }
void* realloc (void* p, std::size_t size) { noteAllocation(); return __libc_realloc (p, size); }
void* aligned_alloc (std::size_t alignment, std::size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
void* memalign (std::size_t alignment, std::size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12;  // ENOMEM
}
}
#define DRAVLIN_COUNTS_IN_MALLOC 1
#endif

namespace
{
void* allocate (std::size_t size)
{
   #if ! DRAVLIN_COUNTS_IN_MALLOC
    noteAllocation();
   #endif

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
   #if ! DRAVLIN_COUNTS_IN_MALLOC
    noteAllocation();
   #endif

    const auto align = static_cast<std::size_t> (alignment);
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

    if (void* p = std::aligned_alloc (align, rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

AllocationCounter::AllocationCounter()
{
    allocationsCounted = 0;
    countingAllocations = true;
}

AllocationCounter::~AllocationCounter()
{
    countingAllocations = false;
}

int AllocationCounter::count() const
{
    return allocationsCounted;
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The parameter tree runs a timer, so JUCE's message system must exist.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
