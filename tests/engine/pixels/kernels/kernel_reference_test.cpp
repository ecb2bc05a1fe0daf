// Every built kernel cell against a scalar reference: the formulas typed once
// more, straight from the kernel tables' descriptions, one pixel at a time.
// Inputs: every combination of the boundary bytes {0, 1, 2, 127, 128, 254, 255}
// for the alphas and the value, with colour bytes from the same set, both raw
// and premultiplied; random pixels; and exhaustive sweeps where the operands
// are one or two bytes. Block cells are run over whole rows (the vectorised
// path) and over strided, reversed rectangles (the general path).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/kernel_walk.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"
#include "support/kernel_test_support.h"
#include "support/kernel_channel_reference.h"
#include "support/kernel_reference.h"
#include "support/kernel_cells.h"

namespace {

using u8 = std::uint8_t;
using i64 = std::int64_t;
using kernelref::R1;
using kernelref::R2;
using kernelref::R3;
using kernelref::R4;
using kernelref::t;

TEST(KernelReference, ReciprocalsAreTheSinglePrecisionValues) {
    EXPECT_FLOAT_EQ(static_cast<float>(R1), 0.0039215689f);
    EXPECT_FLOAT_EQ(static_cast<float>(R2), 1.5378700e-5f);
    EXPECT_FLOAT_EQ(static_cast<float>(R3), 6.0308629e-8f);
    EXPECT_FLOAT_EQ(static_cast<float>(R4), 2.3650443e-10f);
    EXPECT_GT(R1, 1.0 / 255.0);
    EXPECT_LT(R2, 1.0 / 65025.0);
    EXPECT_EQ(t(255.0 * 255.0 * 255.0 * R2), 254);
}


}  // namespace

namespace {

// The colour layout of a cell: the source's for same-type pairs, the
// destination's for a mask source, none otherwise.
int colourType(int s, int d) {
    if (s == d) return s;
    if (s == GRAY8 && (d == RGBA8 || d == CMYKA8)) return d;
    return 0;
}

// ---- inputs ---------------------------------------------------------------------


struct Case {
    u8 s[5], d[5], c[5];
    int v;
};

// Boundary combinations of (source alpha, destination alpha, colour alpha, v),
// colour bytes from the boundary set, raw and premultiplied; then random pixels.
std::vector<Case> makeCases() {
    std::vector<Case> cases;
    std::mt19937 rng(12345);
    int k = 0;
    for (int sa : BOUNDARY)
        for (int da : BOUNDARY)
            for (int ca : BOUNDARY)
                for (int v : BOUNDARY) {
                    for (int premul = 0; premul < 2; ++premul) {
                        Case c{};
                        c.v = v;
                        for (int i = 0; i < 5; ++i) {
                            int a = BOUNDARY[(k + i) % 7], b = BOUNDARY[(k * 3 + i + 2) % 7], e = BOUNDARY[(k * 5 + i + 4) % 7];
                            if (premul) {
                                a = a * sa / 255;
                                b = b * da / 255;
                                e = e * ca / 255;
                            }
                            c.s[i] = u8(a);
                            c.d[i] = u8(b);
                            c.c[i] = u8(e);
                        }
                        c.s[0] = u8(sa);
                        c.d[0] = u8(da);
                        c.c[0] = u8(ca);
                        cases.push_back(c);
                        ++k;
                    }
                }
    for (int n = 0; n < 30000; ++n) {
        Case c{};
        const bool premul = n & 1;
        c.v = n % 3 == 0 ? int(rng() & 255) : BOUNDARY[rng() % 7];
        for (u8* px : {c.s, c.d, c.c}) {
            px[0] = u8(rng());
            for (int i = 1; i < 5; ++i) px[i] = u8(premul ? rng() % (px[0] + 1) : rng());
        }
        cases.push_back(c);
    }
    return cases;
}

using kerneltest::bytes;
using kerneltest::forEachVectorPass;

using kerneltest::isKernel;

// Runs one cell over all cases; returns the number of mismatching pixels.
int checkCell(bool block, int s, int d, int op, const std::vector<Case>& cases) {
    const int sb = pixBytesPerPixel[s], db = pixBytesPerPixel[d], ct = colourType(s, d);
    const int cb = ct ? pixBytesPerPixel[ct] : 0;
    const std::size_t i = pixOpIndex(s, d, op);
    int bad = 0;
    auto compare = [&](const Case& c, const u8* got, const u8* want) {
        if (std::memcmp(got, want, db) != 0 && ++bad <= 5) {
            ADD_FAILURE() << (block ? "block" : "pixel") << " [" << s << "][" << d << "][" << op << "] S"
                          << bytes(c.s, sb) << " D" << bytes(c.d, db) << " C" << bytes(c.c, cb) << " v " << c.v
                          << ": got " << bytes(got, db) << ", want " << bytes(want, db);
        }
    };
    if (!block) {
        for (const Case& c : cases) {
            u8 got[5], want[5];
            std::memcpy(got, c.d, 5);
            std::memcpy(want, c.d, 5);
            pixOpTable[i](c.s, got, c.v, ct ? c.c : c.s);
            if (!kernelref::cellReference(false, s, d, op, c.s, want, c.v, ct ? c.c : c.s)) {
                ADD_FAILURE() << "no reference for pixel cell [" << s << "][" << d << "][" << op << "]";
                return 1;
            }
            compare(c, got, want);
        }
        return bad;
    }
    // Whole rows of 61 pixels sharing one value: the contiguous path.
    const int cols = 61;
    for (std::size_t start = 0; start < cases.size(); start += cols) {
        const int n = int(std::min<std::size_t>(cols, cases.size() - start));
        std::vector<u8> src(n * sb), dst(n * db), col(n * std::max(cb, 1)), want(n * db);
        const int v = cases[start].v;
        for (int j = 0; j < n; ++j) {
            std::memcpy(&src[j * sb], cases[start + j].s, sb);
            std::memcpy(&dst[j * db], cases[start + j].d, db);
            if (cb) std::memcpy(&col[j * cb], cases[start + j].c, cb);
        }
        want = dst;
        blockOpTable[i](src.data(), dst.data(), v, cb ? col.data() : nullptr, 1, n, 0, db, 0, sb, cb);
        for (int j = 0; j < n; ++j) {
            if (!kernelref::cellReference(true, s, d, op, &src[j * sb], &want[j * db], v, cb ? &col[j * cb] : nullptr)) {
                ADD_FAILURE() << "no reference for block cell [" << s << "][" << d << "][" << op << "]";
                return 1;
            }
            Case c = cases[start + j];
            c.v = v;
            compare(c, &dst[j * db], &want[j * db]);
        }
    }
    return bad;
}

// Block cells run on every row pass the processor has: the AVX-512 and AVX2
// row loops where present, and the baseline ones.
TEST(KernelReferenceCells, EveryBuiltCellMatchesItsReference) {
    const std::vector<Case> cases = makeCases();
    int cells = 0;
    for (int s = 1; s < 14; ++s)
        for (int d = 1; d < 14; ++d)
            for (int op = 0; op < PIX_OP_COUNT; ++op) {
                const std::size_t i = pixOpIndex(s, d, op);
                if (isKernel(pixOpTable[i]) && !channelReferenceCell(s, d, op)) {  // those: ChannelReference
                    ++cells;
                    EXPECT_EQ(checkCell(false, s, d, op, cases), 0);
                }
                if (isKernel(blockOpTable[i])) {
                    ++cells;
                    forEachVectorPass([&](const char* pass) {
                        EXPECT_EQ(checkCell(true, s, d, op, cases), 0) << pass;
                    });
                }
            }
    EXPECT_GT(cells, 300);
}

// Exhaustive sweeps where the operands are small: every mask byte against
// every destination byte (grey onto grey, mask onto colour alpha), and every
// grey pixel loaded into colour and ink.
TEST(KernelReferenceOperands, SmallOperandsExhaustively) {
    std::vector<Case> cases;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            for (int v : {0, 128, 255}) {
                Case c{};
                c.v = v;
                c.s[0] = u8(a);
                c.s[1] = u8(b);
                c.d[0] = u8(b);
                c.d[1] = u8(a ^ b);
                c.d[2] = u8(255 - b);
                for (int i = 0; i < 5; ++i) c.c[i] = u8(a + 37 * i);
                cases.push_back(c);
            }
    const int pairs[][2] = {{GRAY8, GRAY8}, {GRAY8, RGBA8}, {GRAY8, CMYKA8}, {GRAYA8, RGBA8}, {GRAYA8, CMYKA8}};
    for (const auto& p : pairs)
        for (int op = 0; op < PIX_OP_COUNT; ++op) {
            const std::size_t i = pixOpIndex(p[0], p[1], op);
            if (isKernel(pixOpTable[i]) && !channelReferenceCell(p[0], p[1], op)) {
                EXPECT_EQ(checkCell(false, p[0], p[1], op, cases), 0);
            }
            if (isKernel(blockOpTable[i])) {
                EXPECT_EQ(checkCell(true, p[0], p[1], op, cases), 0);
            }
        }
}


// ---- same-type rows, through the vector loops --------------------------------------

// A same-type block cell run over one contiguous row (colour run or one
// colour for the whole row) against the reference, pixel by pixel, on the
// row pass the processor has; returns the number of mismatching pixels.
int checkSameTypeRow(int n, int op, const std::vector<u8>& src, const std::vector<u8>& dst,
                     const std::vector<u8>& col, bool colour_run, int v) {
    const Otype type = n == 4 ? RGBA8 : CMYKA8;
    const int px = int(src.size()) / n;
    const BlockKernel k = blockOpTable[pixOpIndex(type, type, op)];
    // The reference for values of 0..255; any other value, which the kernels
    // take without bounds, against the kernel one pixel at a time.
    std::vector<u8> want = dst;
    for (int j = 0; j < px; ++j) {
        const u8* c = colour_run ? &col[j * n] : col.data();
        if (v >= 0 && v <= 255) kernelref::sameTypeBlockReference(n, op, &src[j * n], &want[j * n], v, c);
        else k(&src[j * n], &want[j * n], v, c, 1, 1, 0, n, 0, n, 0);
    }
    int bad = 0;
    forEachVectorPass([&](const char* pass) {
        std::vector<u8> got = dst;
        k(src.data(), got.data(), v, col.data(), 1, px, 0, n, 0, n, colour_run ? n : 0);
        for (int j = 0; j < px; ++j) {
            if (std::memcmp(&got[j * n], &want[j * n], n) != 0 && ++bad <= 5) {
                ADD_FAILURE() << pass << " [" << int(type) << "][" << int(type) << "]["
                              << op << "] v " << v << (colour_run ? " colour run" : " one colour") << " pixel " << j
                              << " S" << bytes(&src[j * n], n) << " D" << bytes(&dst[j * n], n) << " C"
                              << bytes(colour_run ? &col[j * n] : col.data(), n) << ": got " << bytes(&got[j * n], n)
                              << ", want " << bytes(&want[j * n], n);
            }
        }
    });
    return bad;
}

// Every pair of source and destination alpha in one row, colour bytes raw and
// premultiplied, for every same-type block cell of RGBA8 and CMYKA8; values in
// and outside 0..255 (the vector loops take 0..255 and leave the others to the
// loop of px, which a row must then give exactly).
TEST(KernelReferenceRows, SameTypeRowsOnEveryPairOfAlphas) {
    std::mt19937 rng(99);
    for (int n : {4, 5}) {
        std::vector<u8> src(65536 * n), dst(65536 * n), col(65536 * n);
        for (int j = 0; j < 65536; ++j) {
            const int sa = j >> 8, da = j & 255, ca = (j * 7 + 3) & 255;
            const bool premul = j % 3 != 0;
            src[j * n] = u8(sa);
            dst[j * n] = u8(da);
            col[j * n] = u8(ca);
            for (int i = 1; i < n; ++i) {
                const u8 a = u8(rng()), b = u8(rng()), c = u8(rng());
                src[j * n + i] = premul ? u8(a * sa / 255) : a;
                dst[j * n + i] = premul ? u8(b * da / 255) : b;
                col[j * n + i] = premul ? u8(c * ca / 255) : c;
            }
        }
        for (int op = 0; op <= OP_XOR; ++op) {
            for (int v : {0, 128, 255, 300, -7}) {
                if (v != 128 && v != 255 && op != OP_SCALE && op != OP_COPY_OPACITY && op != OP_OVER_OPACITY &&
                    op != OP_LOAD_IN_OPACITY)
                    continue;
                EXPECT_EQ(checkSameTypeRow(n, op, src, dst, col, true, v), 0);
                EXPECT_EQ(checkSameTypeRow(n, op, src, dst, col, false, v), 0);
            }
        }
    }
}

// Rows of every length up to three of the widest steps and a bit: each pass
// ends a row in steps of a narrower pass and then pixel by pixel, so every
// length meets every way a row can end.
TEST(KernelReferenceRows, SameTypeRowsOfEveryLength) {
    std::mt19937 rng(31);
    for (int n : {4, 5}) {
        for (int px = 1; px <= 52; ++px) {
            std::vector<u8> src(px * n), dst(px * n), col(px * n);
            for (int j = 0; j < px; ++j) {
                // Mostly mixed alphas, so that no group is left or copied whole.
                const u8 sa = u8(rng() % 4 == 0 ? 255 : rng()), da = u8(rng()), ca = u8(rng());
                src[j * n] = sa;
                dst[j * n] = da;
                col[j * n] = ca;
                for (int i = 1; i < n; ++i) {
                    src[j * n + i] = u8(rng() % (sa + 1));
                    dst[j * n + i] = u8(rng() % (da + 1));
                    col[j * n + i] = u8(rng() % (ca + 1));
                }
            }
            for (int op = 0; op <= OP_XOR; ++op) {
                for (int v : {128, 255}) {
                    EXPECT_EQ(checkSameTypeRow(n, op, src, dst, col, px % 2 == 0, v), 0) << px << " pixels";
                }
            }
        }
    }
}

// FILL_OPACITY with one colour for the row takes its factor once per row (the
// colour's bytes, its alpha and the value), and its IN and OUT forms leave out
// the test for the whole factor 255^3 on rows whose value is below 255: every
// source alpha under colours of every kind of alpha (clear, 1, half, 254,
// opaque, raw bytes above it) over opaque, clear and random destinations, at
// values at both ends, on both loops.
TEST(KernelReference, FillOpacityWithOneColourOnEverySourceAlpha) {
    std::mt19937 rng(5);
    const u8 colours[][5] = {{0, 0, 0, 0, 0},       {1, 1, 0, 1, 0},         {128, 40, 128, 0, 77},
                             {254, 254, 3, 200, 9}, {255, 255, 255, 255, 255}, {255, 0, 17, 254, 128},
                             {3, 250, 7, 99, 255}};
    for (int n : {4, 5}) {
        std::vector<u8> src(256 * 3 * n), dst(src.size()), col(src.size());
        for (std::size_t j = 0; j < src.size() / n; ++j) {
            src[j * n] = u8(j);
            for (int i = 1; i < n; ++i) src[j * n + i] = u8(rng() % (j % 256 + 1));
            for (int i = 0; i < n; ++i) dst[j * n + i] = u8(rng());
            if (j < 512) dst[j * n] = j < 256 ? 255 : 0;
        }
        for (const auto& colour : colours) {
            std::copy(colour, colour + n, col.begin());
            for (int op : {OP_FILL_OPACITY, OP_FILL_OPACITY_IN, OP_FILL_OPACITY_OUT}) {
                for (int v : {0, 1, 128, 254, 255}) EXPECT_EQ(checkSameTypeRow(n, op, src, dst, col, false, v), 0);
            }
        }
    }
}

// Rows made of runs of clear, nearly clear, opaque and mixed source pixels of
// every length up to 40 (up to 120 in every fourth row, longer than the runs
// of groups the vector loops test together), starting anywhere in the row, so
// that the groups the vector loops test at once are all opaque, all at most 1,
// all 0, or mixed at every position, and the row ends at every phase of a
// group; then over destinations in runs of clear and opaque pixels. (The
// blend takes the source's alpha as its coverage: runs of 0 leave the
// destination, runs of 255 give the colour.)
TEST(KernelReference, OpaqueAndClearRunsInsideRows) {
    std::mt19937 rng(7);
    for (int n : {4, 5}) {
        for (int trial = 0; trial < 80; ++trial) {
            const int px = 1 + trial * 37 % 211;
            std::vector<u8> src(px * n), dst(px * n), col(px * n);
            int j = 0;
            while (j < px) {
                // Runs of alpha 0, 0 or 1, 255, 1, 2, 254, and any.
                const int kinds[7][2] = {{0, 0}, {0, 1}, {255, 255}, {1, 1}, {2, 2}, {254, 254}, {0, 255}};
                const int kind = int(rng() % 7), len = 1 + int(rng() % (trial % 4 == 3 ? 120 : 40));
                for (int e = 0; e < len && j < px; ++e, ++j) {
                    const int lo_a = kinds[kind][0], a = lo_a + int(rng() % (kinds[kind][1] - lo_a + 1));
                    src[j * n] = u8(a);
                    for (int i = 1; i < n; ++i) src[j * n + i] = u8(kind == 6 && e % 5 == 0 ? rng() : rng() % (a + 1));
                    for (int i = 0; i < n; ++i) {
                        dst[j * n + i] = u8(rng());
                        col[j * n + i] = u8(rng());
                    }
                }
            }
            for (int op : {OP_OVER, OP_OVER_OPACITY, OP_MASK, OP_MASK_OUT, OP_FILL_IN, OP_COPY_OPACITY_IN, OP_BLEND}) {
                for (int v : {255, 128, 1}) {
                    EXPECT_EQ(checkSameTypeRow(n, op, src, dst, col, trial % 2 == 0, v), 0);
                }
            }
            // The same rows over destinations in runs of clear and opaque
            // pixels, for the operations that test the destination's alphas
            // of a group at once.
            for (int j0 = 0; j0 < px;) {
                const int len = 1 + int(rng() % (trial % 4 == 3 ? 120 : 40));
                const u8 a = rng() % 2 ? 255 : 0;
                for (int j = j0; j < j0 + len && j < px; ++j) dst[j * n] = a;
                j0 += len;
            }
            for (int op : {OP_COPY_OPACITY_IN, OP_COPY_OPACITY_OUT, OP_FILL_OPACITY_IN, OP_FILL_OPACITY_OUT}) {
                for (int v : {255, 128}) EXPECT_EQ(checkSameTypeRow(n, op, src, dst, col, trial % 2 == 0, v), 0);
            }
        }
    }
}

}  // namespace
