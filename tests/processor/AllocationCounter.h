#pragma once

// Counts the heap allocations made on the calling thread while an instance
// lives. On glibc the test executable replaces malloc and its relatives (JUCE's
// containers allocate with malloc, and operator new ends there too); under
// AddressSanitizer or ThreadSanitizer, whose runtimes own malloc, the
// sanitizer's allocator reports each allocation instead. Elsewhere nothing
// counts: available() is false and the allocation tests skip themselves.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    int count() const;

    static bool available();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};
