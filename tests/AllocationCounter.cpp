/*
 * Replaces the global allocation functions of the program it is linked into with versions that add
 * to per-thread totals and then pass the request to glibc. The C++ operators go through three
 * shared helpers, the C functions do the same two steps themselves, and both end at the __libc_
 * functions. ScopedCount raises the thread's arm depth and remembers the totals it found; counts()
 * returns the difference. The totals only ever grow, so scopes can nest or follow one another.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// glibc's own allocator under its internal names, so the replacements below can count a call and
// hand it on without calling themselves.
extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* pointer, std::size_t size);
    void* __libc_memalign (std::size_t alignment, std::size_t size);
    void __libc_free (void* pointer);
}

namespace
{
    // Plain thread-locals with constant initialisers: reading them needs no allocation of their own.
    thread_local int armDepth = 0;
    thread_local long allocations = 0;
    thread_local long deallocations = 0;

    void noteAllocation() noexcept
    {
        // A depth rather than a flag: when an inner ScopedCount ends, the outer one still counts.
        // Callers note a request before making it, so one that then fails is counted as well.
        if (armDepth > 0)
            ++allocations;
    }

    void noteDeallocation (void* pointer) noexcept
    {
        // Freeing null releases nothing, so it is left out of the total.
        if (pointer != nullptr && armDepth > 0)
            ++deallocations;
    }

    void* allocate (std::size_t size) noexcept
    {
        noteAllocation();
        // Goes to glibc directly, because calling malloc here would count the request a second
        // time. C++ requires a non-null pointer even for zero bytes, hence the minimum of 1.
        return __libc_malloc (size == 0 ? 1 : size);
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
    {
        noteAllocation();
        return __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size);
    }

    void release (void* pointer) noexcept
    {
        noteDeallocation (pointer);
        // One path serves every form of delete, as glibc frees aligned and ordinary blocks alike;
        // the size and alignment arguments can be dropped.
        __libc_free (pointer);
    }

    void* orThrow (void* pointer)
    {
        if (pointer == nullptr)
            throw std::bad_alloc();

        return pointer;
    }
}

namespace AllocationCounter
{
    // The totals are thread-local, so a scope has to be read and destroyed on the thread that
    // created it.
    ScopedCount::ScopedCount() noexcept : start (countsOnThisThread())
    {
        ++armDepth;
    }

    ScopedCount::~ScopedCount() noexcept
    {
        --armDepth;
    }

    Counts ScopedCount::counts() const noexcept
    {
        const auto now = countsOnThisThread();
        // With nested scopes, if the outer one starts at 0, sees 2 allocations, and the inner one
        // then sees 3, the inner reports 5 - 2 = 3 and the outer 5 - 0 = 5.
        return { now.allocations - start.allocations, now.deallocations - start.deallocations };
    }

    Counts countsOnThisThread() noexcept
    {
        return { allocations, deallocations };
    }
}

void* operator new (std::size_t size) { return orThrow (allocate (size)); }
void* operator new[] (std::size_t size) { return orThrow (allocate (size)); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return orThrow (allocateAligned (size, alignment)); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return orThrow (allocateAligned (size, alignment)); }

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, alignment);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, alignment);
}

void operator delete (void* pointer) noexcept { release (pointer); }
void operator delete[] (void* pointer) noexcept { release (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer); }

// JUCE's HeapBlock, and so AudioBuffer and Array, allocate through the C functions.
extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size) noexcept
    {
        // Counts as one allocation whether or not the block moves, and never as a deallocation.
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void free (void* pointer) noexcept
    {
        noteDeallocation (pointer);
        __libc_free (pointer);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16,
        // so 24 is refused. Zero already fails the size test. A refused call is not counted and
        // leaves the result untouched.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
}
