#include "AllocationCounter.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstddef>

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

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define DRAVLIN_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define DRAVLIN_SANITIZER_ALLOCATOR 1
 #endif
#endif

#if DRAVLIN_SANITIZER_ALLOCATOR
// The sanitizer's runtime owns malloc (a replacement here would run before it
// is ready); its allocator calls these for every allocation, new included.
// Declared here as the runtime exports it: GCC ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                           void (*) (const volatile void*));

namespace
{
void onAllocation (const volatile void*, std::size_t) { noteAllocation(); }
void onRelease (const volatile void*) {}

const bool countingInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease) != 0;
} // namespace
#elif defined(__GLIBC__)
// The executable's definitions take precedence over the C library's.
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

namespace
{
const bool countingInstalled = true;
} // namespace
#else
namespace
{
const bool countingInstalled = false;
} // namespace
#endif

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

bool AllocationCounter::available()
{
    return countingInstalled;
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The parameter tree runs a timer, so JUCE's message system must exist.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
