#pragma once

#include <cstddef>

namespace ormel2test {

// Counts the calls of the global operator new made by the current thread
// while a scope lives. It only sees them in a test binary that installs the
// counting operators: exactly one source file of the binary includes
// "support/CountingOperatorNew.h" of the tests (tests/fx/ does). Other binaries keep the
// sanitizers' own operators.
class AllocationScope {
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    long count() const;

private:
    long m_start;
};

// True when this binary's operator new reports to the counter.
bool allocationCountingInstalled();

namespace detail {
void* countedAllocate(std::size_t size, std::size_t alignment, bool nothrow);
void countedFree(void* pointer) noexcept;
} // namespace detail

} // namespace ormel2test
