/*
 * Routes the global allocation and release operators of the whole program into countedAllocate and
 * countedFree. The allocating forms differ only in what they pass on: the size, the alignment (0
 * if none was given) and whether failure may be answered with null. The definitions are not
 * inline, and replacement operators may not be, so a second source file including them fails to
 * link.
 */
#pragma once

// Replaces the global operator new and delete of the test binary with
// versions that report to ormel2test::AllocationScope. Include this in exactly
// one source file of a test binary; every form is replaced, so new and delete
// stay paired under the sanitizers.

#include "tools/common/AllocationCounter.h"

#include <cstddef>
#include <new>

// The last argument, false, marks a throwing form: failure has to leave as std::bad_alloc, because
// a plain new expression doesn't test for null.
void* operator new(std::size_t size)
{
    return ormel2test::detail::countedAllocate(size, 0, false);
}
void* operator new[](std::size_t size)
{
    return ormel2test::detail::countedAllocate(size, 0, false);
}
// Here failure must come back as null; an exception leaving a noexcept function would end the
// program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return ormel2test::detail::countedAllocate(size, 0, true);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return ormel2test::detail::countedAllocate(size, 0, true);
}
// Chosen by the compiler for types aligned more strictly than plain new guarantees: alignas(64)
// passes 64. std::align_val_t is a scoped enum, hence the cast.
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return ormel2test::detail::countedAllocate(size, static_cast<std::size_t>(alignment), false);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return ormel2test::detail::countedAllocate(size, static_cast<std::size_t>(alignment), false);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return ormel2test::detail::countedAllocate(size, static_cast<std::size_t>(alignment), true);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return ormel2test::detail::countedAllocate(size, static_cast<std::size_t>(alignment), true);
}

// Only the pointer is passed on, so countedFree must be able to release memory from every
// allocating form above, aligned or not.
void operator delete(void* pointer) noexcept
{
    ormel2test::detail::countedFree(pointer);
}
void operator delete[](void* pointer) noexcept
{
    ormel2test::detail::countedFree(pointer);
}
// Called by the language when a constructor throws inside new (std::nothrow).
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    ormel2test::detail::countedFree(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    ormel2test::detail::countedFree(pointer);
}
// The compiler may pick this sized form when it knows the type; the size is not needed here.
void operator delete(void* pointer, std::size_t) noexcept
{
    ormel2test::detail::countedFree(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    ormel2test::detail::countedFree(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept
{
    ormel2test::detail::countedFree(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept
{
    ormel2test::detail::countedFree(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept
{
    ormel2test::detail::countedFree(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept
{
    ormel2test::detail::countedFree(pointer);
}
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    ormel2test::detail::countedFree(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    ormel2test::detail::countedFree(pointer);
}
