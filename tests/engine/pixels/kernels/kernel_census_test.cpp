// Census of the two kernel tables: every (source, destination, operation) cell
// is classified (empty, kernel, not implemented, do nothing) and compared with
// the fill table of the kernel tables, typed here from the table itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"

namespace {

// Walks every source type, destination type and operation below its loop bounds and checks both
// kernel tables cell by cell. The expected class comes from a chain of rules on the type pair, the
// actual one from comparing the stored pointer with null and the two placeholder functions of that
// table. Differing cells are reported individually and counted. A second test calls two
// placeholder cells to confirm that they print their message and leave the destination bytes
// alone.
enum CellClass { EMPTY, KERNEL, NOT_IMPLEMENTED, NOTHING };
enum Table { PIX, BLOCK };

const char* className(CellClass c) {
    switch (c) {
        case EMPTY: return "empty";
        case KERNEL: return "kernel";
        case NOT_IMPLEMENTED: return "not implemented";
        default: return "nothing";
    }
}

bool in(int op, int a, int b) { return op >= a && op <= b; }
bool oneOf(int op, std::initializer_list<int> ops) {
    for (int o : ops)
        if (o == op) return true;
    return false;
}
// Relies on the single-channel types having consecutive values from RED to VALUE.
bool single(int t) { return t >= RED && t <= VALUE; }
bool full(int t) { return t == RGBA8 || t == CMYKA8 || t == GRAYA8; }

// kernel where `kernel` holds, not implemented where `ni` holds, else empty.
CellClass pick(bool kernel, bool ni = false, bool nothing = false) {
    // The first true flag wins, so a rule may pass a plain true for ni to mean "every operation
    // that is not a kernel".
    return kernel ? KERNEL : ni ? NOT_IMPLEMENTED : nothing ? NOTHING : EMPTY;
}

// The final class of a cell, as the fill table of the kernel tables gives it.
CellClass finalClass(int s, int d, int op, Table t) {
    const bool P = t == PIX;
    // The operations most GRAY8 source rules share; both ends of each range are included, so 5 and
    // 8 count but 9 does not.
    const bool maskOps = op == 1 || in(op, 5, 8) || in(op, 11, 14) || in(op, 17, 20) || in(op, 23, 25);
    if (s == 0 || d == 0) return EMPTY;
    // The first matching rule returns. Here operation 35 is still a kernel and 36 is not
    // implemented, in both tables.
    if (s == d && (s == RGBA8 || s == CMYKA8)) return pick(op <= 35, op >= 36);
    if (s == GRAYA8 && d == GRAYA8) return P ? pick(op <= 35, op >= 36) : pick(false, op >= 36);
    if (s == RGBA8 && d == GRAY8) return pick(op == 1 || op == 35, true);
    if (s == GRAY8 && d == RGBA8) return pick(maskOps || op == 32, true);
    if (s == GRAY8 && d == GRAY8)
        return P ? pick(oneOf(op, {1, 32, 33, 36, 37}), true) : pick(oneOf(op, {1, 8, 14, 26, 32, 33, 36, 37}), true);
    if (s == GRAY8 && single(d)) return P ? EMPTY : pick(op == 1 || op == 8);
    if (s == GRAY8 && d == CMYKA8) return pick(maskOps, true);
    // Both tables have the same not-implemented operations, the complement of maskOps. They differ
    // in the mask operations: operation 5 is a kernel per pixel but empty in blocks, where only
    // operation 1 is built.
    if (s == GRAY8 && d == GRAYA8)
        return P ? pick(maskOps, true)
                 : pick(op == 1, oneOf(op, {0, 2, 3, 4, 9, 10, 15, 16, 21, 22}) || in(op, 26, 37));
    // The four listed operations are not implemented in both tables; any other, such as operation
    // 1, is a kernel per pixel and empty in blocks.
    if (single(s) && (d == RGBA8 || d == CMYKA8)) {
        const bool ni = oneOf(op, {0, 34, 36, 37});
        return P ? pick(!ni, ni) : pick(false, ni);
    }
    if (single(s) && d == s) return P ? pick(in(op, 26, 31)) : EMPTY;
    if (single(s) && d == GRAYA8) return P ? pick(in(op, 14, 25), false, in(op, 26, 31)) : EMPTY;
    if (full(s) && single(d)) return P ? pick(in(op, 26, 31)) : pick(oneOf(op, {0, 1, 3}));
    if (s == RGBA8 && d == CMYKA8) return P ? pick(op == 0 || in(op, 26, 31)) : pick(oneOf(op, {0, 1, 3, 14}) || in(op, 26, 31));
    if (s == RGBA8 && d == GRAYA8) return P ? pick(op <= 1 || in(op, 26, 31)) : pick(op == 1 || in(op, 26, 31));
    if (s == CMYKA8 && d == RGBA8)
        return P ? pick(oneOf(op, {0, 1, 8, 14, 20}) || in(op, 26, 33))
                 : pick(oneOf(op, {1, 8, 14}) || in(op, 26, 31), false, oneOf(op, {0, 2, 3}));
    if (s == CMYKA8 && d == GRAY8) return P ? pick(op == 35) : pick(op == 1 || op == 35);
    if (s == CMYKA8 && d == GRAYA8) return P ? pick(op == 0 || in(op, 26, 31) || op == 37) : pick(op == 1 || in(op, 26, 31));
    if (s == GRAYA8 && d == RGBA8) return P ? pick(op <= 31 || op == OP_MASK || op == OP_MASK_OUT) : pick(op == 2);
    if (s == GRAYA8 && d == GRAY8) return P ? pick(op == 1 || op == 35, true) : EMPTY;
    if (s == GRAYA8 && d == CMYKA8) return P ? pick(op <= 1 || in(op, 14, 31)) : pick(op == 26);
    return EMPTY;
}

template <class Fn>
CellClass classify(Fn fn, Fn ni, Fn nothing) {
    // Classes are told apart by function address alone, so any pointer that is neither null nor a
    // placeholder counts as a kernel, whatever it computes.
    if (fn == nullptr) return EMPTY;
    if (fn == ni) return NOT_IMPLEMENTED;
    if (fn == nothing) return NOTHING;
    return KERNEL;
}

TEST(KernelCensus, EveryCellHasItsClass) {
    int kernels = 0, mismatches = 0;
    for (int s = 0; s < 14; ++s) {
        for (int d = 0; d < 14; ++d) {
            for (int op = 0; op < PIX_OP_COUNT; ++op) {
                const std::size_t i = pixOpIndex(s, d, op);
                for (Table t : {PIX, BLOCK}) {
                    const CellClass want = finalClass(s, d, op, t);
                    const CellClass got = t == PIX ? classify<PixKernel>(pixOpTable[i], &notImplemented, &doNothing)
                                                   : classify<BlockKernel>(blockOpTable[i], &blockNotImplemented,
                                                                           &blockDoNothing);
                    // Adds 1 for each kernel found in either table, whether or not it was
                    // expected; the total is printed, not checked.
                    kernels += got == KERNEL;
                    if (got != want) {
                        ++mismatches;
                        // A non-fatal failure, so one run lists every differing cell.
                        ADD_FAILURE() << (t == PIX ? "pixOpTable" : "blockOpTable") << " [" << s << "][" << d << "]["
                                      << op << "] is " << className(got) << ", expected " << className(want);
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    std::printf("kernel cells: %d built\n", kernels);
}

TEST(KernelCensus, NotImplementedWritesItsMessageAndLeavesPixels) {
    std::uint8_t src[4] = {1, 2, 3, 4}, dst[4] = {5, 6, 7, 8};
    testing::internal::CaptureStdout();
    pixOpTable[pixOpIndex(RGBA8, RGBA8, OP_LIGHTEN)](src, dst, 0, src);
    // Asks for 4 rows of 4 pixels with all steps 0, yet the output must hold one message per call,
    // not one per pixel.
    blockOpTable[pixOpIndex(RGBA8, RGBA8, OP_BRIGHTEN)](src, dst, 0, src, 4, 4, 0, 0, 0, 0, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(MSG_NOT_IMPLEMENTED) + MSG_NOT_IMPLEMENTED);
    EXPECT_EQ(dst[0], 5);
    EXPECT_EQ(dst[3], 8);
}

}  // namespace
