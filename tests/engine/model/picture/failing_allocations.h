// The switch of this test program's allocations (defined with the program's
// operator new in picture_root_test.cpp): set to n, the n-th nothrow
// allocation from then on answers null and the switch drops to 0; 0 lets
// every allocation through.
#pragma once

#include <atomic>

extern std::atomic<int> g_failIn;
