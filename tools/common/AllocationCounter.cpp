/*
 * Counts allocations separately for each thread while at least one scope is alive on it. A scope
 * remembers the running total at its start and reports the difference, so scopes can nest without
 * resetting anything.
 */
#include "tools/common/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace ormel2test {

namespace {

thread_local int t_depth = 0;
thread_local long t_count = 0;

} // namespace

AllocationScope::AllocationScope()
    : m_start(t_count)
{
    ++t_depth;
}

AllocationScope::~AllocationScope()
{
    --t_depth;
}

long AllocationScope::count() const
{
    return t_count - m_start;
}

bool allocationCountingInstalled()
{
    // A direct call, kept alive through a volatile, so the pair cannot be
    // optimised away.
    static void* volatile sink = nullptr;
    AllocationScope scope;
    sink = ::operator new(16);
    ::operator delete(sink);
    return scope.count() > 0;
}

namespace detail {

void* countedAllocate(std::size_t size, std::size_t alignment, bool nothrow)
{
    if (t_depth > 0)
        ++t_count;
    // malloc(0) may return null, which would pass for a failure below; operator new must give a
    // non-null pointer.
    if (size == 0)
        size = 1;
    void* pointer = nullptr;
    // malloc only guarantees the alignment of max_align_t. Memory from posix_memalign also goes
    // back through free, so countedFree serves both branches.
    if (alignment > alignof(std::max_align_t)) {
        if (posix_memalign(&pointer, alignment, size) != 0)
            pointer = nullptr;
    } else {
        pointer = std::malloc(size);
    }
    if (!pointer && !nothrow)
        throw std::bad_alloc();
    return pointer;
}

void countedFree(void* pointer) noexcept
{
    std::free(pointer);
}

} // namespace detail

} // namespace ormel2test
