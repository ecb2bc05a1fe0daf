// The allocations of the picture test program, with a switch that makes the
// n-th nothrow allocation from now fail (the operators are replaced once for
// the whole program, in failing_allocation.cpp).
#pragma once

// From now on the n-th nothrow allocation answers null; 0 disarms.
void failAllocationIn(int n) noexcept;
// TRUE once the armed failure has happened (the switch is then disarmed).
bool allocationFailureReached() noexcept;
