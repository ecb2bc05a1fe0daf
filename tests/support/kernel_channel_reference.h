// The scalar reference of the per-pixel channel, grey-with-alpha and CMYK
// kernel cells (kernel_channel_reference_test.cpp), which checks those cells
// itself, one test per source type.
#pragma once

#include <cstdint>

// True for the per-pixel cells this reference covers.
bool channelReferenceCell(int s, int d, int op);

// Applies the reference of cell (s, d, op) to D. C is the colour pointer the
// kernel is given (it may be S itself: "no colour").
void channelReference(int s, int d, int op, const std::uint8_t* S, std::uint8_t* D, int v, const std::uint8_t* C);
