#pragma once

// Counts the calls of the global allocation functions (every form of operator new and delete, and
// malloc, calloc, realloc and free, which JUCE's containers use) made by the calling thread while it
// is armed. Other threads and unarmed stretches are not counted, so a test can arm just the code it
// checks.
namespace AllocationCounter
{
    struct Counts
    {
        long allocations = 0;
        long deallocations = 0;
    };

    // Arms the calling thread for its lifetime and reports what that thread did meanwhile.
    class ScopedCount
    {
    public:
        ScopedCount() noexcept;
        ~ScopedCount() noexcept;

        ScopedCount (const ScopedCount&) = delete;
        ScopedCount& operator= (const ScopedCount&) = delete;

        Counts counts() const noexcept;

    private:
        Counts start;
    };

    // The calling thread's totals so far, counted only while armed.
    Counts countsOnThisThread() noexcept;
}
