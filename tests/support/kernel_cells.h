// What the kernel tests share: one pixel run through one entry of the
// pixel-operation table, and the alpha and value boundaries the case tables
// are built from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/pixels/kernels/pix_ops.h"

template <std::size_t N, std::size_t M>
std::array<std::uint8_t, M> pix(Otype s, Otype d, int op, std::array<std::uint8_t, N> src,
                                std::array<std::uint8_t, M> dst, int v = 0, const std::uint8_t* colour = nullptr) {
    pixOpTable[pixOpIndex(s, d, op)](src.data(), dst.data(), v, colour ? colour : src.data());
    return dst;
}

inline constexpr int BOUNDARY[7] = {0, 1, 2, 127, 128, 254, 255};
