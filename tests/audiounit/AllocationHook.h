#pragma once
// The global allocation functions of the executables that link
// AllocationHook.cpp: they count every allocation and can make one fail.

namespace allocation_hook {

// Allocations made so far in this process.
long count();
// The allocation `skip` + 1 from now throws std::bad_alloc, once; a negative
// skip disarms.
void failAfter(long skip);
// Whether an armed failure has not fired yet.
bool armed();

}  // namespace allocation_hook
