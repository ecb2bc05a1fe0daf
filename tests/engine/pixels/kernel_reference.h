// The scalar reference of the kernel cells, typed again from the kernel
// tables' descriptions (kernel_reference_test.cpp, kernel_channel_reference_
// test.cpp), for the tests of the routines that drive kernels over tiles,
// lists and buffers.
#pragma once

#include <cstdint>

// Applies the reference of the per-pixel (block FALSE) or block cell (s, d,
// op) to D and answers true, or answers false for a cell it does not cover.
// C is the colour the kernel is given (null, or the source itself, for "no
// colour").
bool kernelReference(bool block, int s, int d, int op, const std::uint8_t* S, std::uint8_t* D, int v,
                     const std::uint8_t* C);
