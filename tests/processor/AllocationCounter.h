#pragma once

// Counts the heap allocations made on the calling thread while an instance
// lives. The test executable replaces the global operator new (and, on glibc,
// malloc and its relatives) to feed it.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    int count() const;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};
