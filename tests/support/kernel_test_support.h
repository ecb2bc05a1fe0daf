// Small helpers shared by the pixel-kernel tests.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "engine/pixels/kernels/kernel_walk.h"
#include "engine/pixels/kernels/pix_ops.h"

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

// Runs fn(name) once on each row pass this processor has: the AVX-512 ones
// with and without the VBMI byte permutes, the AVX2 one where present, and
// always the baseline; the processor's own choice is restored afterwards.
template <class F>
void forEachVectorPass(F fn) {
    const bool wide = pixkern::useWideVectors, widest = pixkern::useWidestVectors,
               permutes = pixkern::useBytePermutes;
    const struct {
        const char* name;
        bool wide, widest, permutes;
    } passes[] = {{"AVX-512 VBMI", true, true, true},
                  {"AVX-512", true, true, false},
                  {"AVX2", true, false, false},
                  {"baseline", false, false, false}};
    for (const auto& p : passes) {
        if ((p.wide && !wide) || (p.widest && !widest) || (p.permutes && !permutes)) continue;
        pixkern::useWideVectors = p.wide;
        pixkern::useWidestVectors = p.widest;
        pixkern::useBytePermutes = p.permutes;
        fn(p.name);
    }
    pixkern::useWideVectors = wide;
    pixkern::useWidestVectors = widest;
    pixkern::useBytePermutes = permutes;
}

}  // namespace kerneltest
