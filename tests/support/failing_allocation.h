// The allocations of a test program, with a switch that makes the n-th
// nothrow allocation from now fail. The operators are replaced once for the
// whole program, in failing_allocation.cpp, which only the programs that
// sweep allocation failures link (tests/CMakeLists.txt). The tsan build keeps
// the sanitizer's own operators: there no allocation fails.
#pragma once

// From now on the n-th nothrow allocation answers null; 0 disarms. Arming
// gives the small blocks the host's page pool kept to the heap, so that
// every allocation the persistent objects make from then on is counted.
void failAllocationIn(int n) noexcept;
// TRUE once the armed failure has happened (the switch is then disarmed).
bool allocationFailureReached() noexcept;
// FALSE where no allocation can be made to fail (the tsan build).
bool allocationFailuresInjected() noexcept;
