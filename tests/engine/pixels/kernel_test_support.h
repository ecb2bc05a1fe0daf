// Small helpers shared by the pixel-kernel tests.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "engine/pixels/pix_ops.h"

namespace kerneltest {

// The bytes of a pixel as "(a, b, c)" for failure messages.
inline std::string bytes(const std::uint8_t* p, int n) {
    std::ostringstream o;
    o << "(";
    for (int i = 0; i < n; ++i) o << (i ? ", " : "") << int(p[i]);
    o << ")";
    return o.str();
}

// True for a cell that holds a real kernel (not empty, not the
// not-implemented or do-nothing routine).
inline bool isKernel(PixKernel k) { return k != nullptr && k != &notImplemented && k != &doNothing; }
inline bool isKernel(BlockKernel k) {
    return k != nullptr && k != &blockNotImplemented && k != &blockDoNothing;
}

}  // namespace kerneltest
