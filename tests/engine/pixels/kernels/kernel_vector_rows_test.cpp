// The exact forms of the vector row loops, proved over their whole domains:
// each lane formula of kernel_vector_rows.inc against the integer division it
// replaces, for every operand it can meet (every 16-bit numerator, every pair
// and every triple of bytes and values), or at both sides of every step of a
// quotient where the form cannot decrease as its numerator grows. The
// formulas are called in the baseline pass; the AVX2 pass compiles the same
// source over wider lanes, and the kernel tests run whole rows through both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/pixels/kernels/kernel_vector_rows.h"

#if PIXKERN_VECTOR_ROWS
namespace {

using namespace pixkern::rows_base;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr int L16 = 8, L32 = 4;  // lanes of the baseline pass

V16 lanes16(u32 first, u32 step = 1) {
    V16 v;
    for (int i = 0; i < L16; ++i) v[i] = u16(first + u32(i) * step);
    return v;
}
V32 lanes32(const u64* x) {
    V32 v;
    for (int i = 0; i < L32; ++i) v[i] = u32(x[i]);
    return v;
}

// E1 and E2: every 16-bit numerator they take.
TEST(VectorRowForms, DivisionsBy255OfEvery16BitNumber) {
    int bad = 0;
    for (u32 x = 0; x < 65536; x += L16) {
        const V16 v = lanes16(x), q = div255(v), qr = div255r(v);
        for (int i = 0; i < L16; ++i) {
            const u32 n = x + u32(i);
            bad += q[i] != n / 255;
            if (n <= 65408) bad += qr[i] != (n + 127) / 255;
        }
    }
    EXPECT_EQ(bad, 0);
}

// E3 and E4: floor(P c / 65025) and floor((P c + 32512) / 65025) for every P
// of 0..65025 (a product of two bytes, or of a byte and a value) and every c.
TEST(VectorRowForms, ProductsBy65025OfEveryFactorAndByte) {
    int bad = 0;
    for (u32 P = 0; P <= 65025; ++P) {
        const V16 p = V16{} + u16(P);
        for (u32 c = 0; c < 256; c += L16) {
            const V16 b = lanes16(c), q = mulDiv65025(p, b), qr = mulDiv65025r(p, b);
            for (int i = 0; i < L16; ++i) {
                const u32 n = P * (c + u32(i));
                bad += q[i] != n / 65025;
                bad += qr[i] != (n + 32512) / 65025;
            }
        }
    }
    EXPECT_EQ(bad, 0);
}

// E5: the product forms never decrease as x grows, so they equal the quotient
// on a range when they do at both sides of every step in it and at its end.
template <class F>
int checkSteps(F form, u64 d, u64 last) {
    int bad = 0;
    u64 xs[L32];
    int n = 0;
    auto flush = [&] {
        if (n == 0) return;
        for (int i = n; i < L32; ++i) xs[i] = xs[0];
        const V32 q = form(lanes32(xs));
        for (int i = 0; i < n; ++i) bad += q[i] != xs[i] / d;
        n = 0;
    };
    auto add = [&](u64 x) {
        xs[n++] = x;
        if (n == L32) flush();
    };
    for (u64 k = 0; k * d <= last; ++k) {
        if (k > 0) add(k * d - 1);
        add(k * d);
    }
    add(last);
    flush();
    return bad;
}

TEST(VectorRowForms, WideDivisionBy255AtEveryStep) {
    constexpr u64 MAX4 = 4228250625ull;  // 255^4
    EXPECT_EQ(checkSteps([](V32 x) { return div255w(x); }, 255, MAX4), 0);
}

// E6: the fixed-point factor of every F below 255^3 lies in [y, y + 2^32 / 255^4)
// for y = F 2^32 / 255^3; and the product in 16-bit pieces is floor(x G / 2^32)
// for every byte x and factors from the whole range of G.
TEST(VectorRowForms, FixedPointFactorOfEveryF) {
    constexpr u64 D = 16581375, TWO32 = u64(1) << 32;
    int bad = 0;
    for (u64 F = 0; F < D; F += L32) {
        const u64 fs[L32] = {F, F + 1, F + 2, F + 3};
        const V32 G = fixedPoint255cubed(lanes32(fs));
        for (int i = 0; i < L32; ++i) {
            if (fs[i] >= D) continue;
            const u64 g = G[i], over = g * D - fs[i] * TWO32;  // (G - y) D
            bad += g * D < fs[i] * TWO32 || over * 255 >= TWO32;
        }
    }
    EXPECT_EQ(bad, 0);
    std::vector<u64> gs = {0, 1, 2, 0xFFFF, 0x10000, 0x10001, 0xFFFFFFFE, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF};
    std::uint32_t r = 12345;
    for (int i = 0; i < 20000; ++i) gs.push_back(r = r * 1664525u + 1013904223u);
    for (u64 g : gs) {
        const V16 gh = V16{} + u16(g >> 16), gl = V16{} + u16(g);
        for (u32 x = 0; x < 256; x += L16) {
            const V16 q = mulHigh32(lanes16(x), gh, gl, V16{});
            for (int i = 0; i < L16; ++i) bad += q[i] != ((x + u32(i)) * g) >> 32;
        }
    }
    const V16 full = mulHigh32(lanes16(200), V16{} + 1, V16{}, V16{} + 0xFFFF);
    for (int i = 0; i < L16; ++i) bad += full[i] != 200 + i;
    EXPECT_EQ(bad, 0);
}

// E6'': G formed from a product P of two bytes and the row's two numbers is
// the G of F = P v, for every P at values across the range and for every
// value at the products where the terms carry (wrapping alike at 255^3).
TEST(VectorRowForms, FixedPointFactorOfAProductAndTheValue) {
    int bad = 0;
    auto check = [&](u32 v, const u64* ps) {
        const RowValues k{int(v)};
        u64 fs[L32];
        for (int i = 0; i < L32; ++i) fs[i] = ps[i] * v;
        const V32 want = fixedPoint255cubed(lanes32(fs)), got = fixedPointOfProduct(k, lanes32(ps));
        for (int i = 0; i < L32; ++i) bad += got[i] != want[i];
    };
    for (u32 v : {0u, 1u, 2u, 127u, 128u, 254u, 255u}) {
        for (u64 P = 0; P <= 65025; P += L32) {
            const u64 ps[L32] = {P, std::min<u64>(P + 1, 65025), std::min<u64>(P + 2, 65025), std::min<u64>(P + 3, 65025)};
            check(v, ps);
        }
    }
    for (u32 v = 0; v < 256; ++v) {
        const u64 ends[2][L32] = {{0, 1, 254, 255}, {64770, 65024, 65025, 255 * 254}};
        check(v, ends[0]);
        check(v, ends[1]);
    }
    EXPECT_EQ(bad, 0);
}

// Operation 20's lane formula against the block kernel's integer form, for
// every source byte, destination byte and source alpha at the values where
// its terms change behaviour (0, 1, 2, the middle, 254, 255), and its opaque
// form for every triple of source byte, destination byte and value.
TEST(VectorRowForms, OverOpacityForEveryTripleOfBytes) {
    int bad = 0;
    for (int v : {0, 1, 2, 127, 128, 254, 255}) {
        const RowValues k(v);
        for (u32 a = 0; a < 256; ++a) {
            const V16 av = V16{} + u16(a);
            for (u32 d = 0; d < 256; ++d) {
                const V16 dv = V16{} + u16(d);
                for (u32 s = 0; s < 256; s += L16) {
                    const V16 q = overOpacity(k, lanes16(s), dv, av);
                    for (int i = 0; i < L16; ++i) {
                        const u32 si = s + u32(i);
                        u32 want = d;
                        if (a > 1) {
                            const u32 x = u32(v) * si * 255 + d * (65025 - u32(v) * a) + 32512;
                            want = x / 65025 > 255 ? 255 : x / 65025;
                        }
                        bad += q[i] != want;
                    }
                }
            }
        }
    }
    for (u32 v = 0; v < 256; ++v) {
        const RowValues k{int(v)};
        for (u32 d = 0; d < 256; ++d) {
            for (u32 s = 0; s < 256; s += L16) {
                const V16 q = overOpacityOpaque(k, lanes16(s), V16{} + u16(d));
                for (int i = 0; i < L16; ++i) {
                    const u32 x = v * (s + u32(i)) * 255 + d * (65025 - v * 255) + 32512;
                    bad += q[i] != x / 65025;
                }
            }
        }
    }
    EXPECT_EQ(bad, 0);
}

// Operation 29's shared form: E3 in the alpha lanes, E4 in the others, for
// every byte, destination alpha and value.
TEST(VectorRowForms, LoadInOpacityForEveryTriple) {
    int bad = 0;
    V16 isA{};
    for (int i = 0; i < L16; i += 2) isA[i] = 0xFF;
    for (u32 v = 0; v < 256; ++v) {
        const RowValues k{int(v)};
        for (u32 f = 0; f < 256; ++f) {
            const V16 P = (V16{} + u16(f)) * k.v16, p1 = high255(P), p0 = low255(P, p1);
            for (u32 x = 0; x < 256; x += L16) {
                const V16 q = byProduct<2>(lanes16(x), p1, p0, isA);
                for (int i = 0; i < L16; ++i) {
                    const u32 n = (x + u32(i)) * f * v;
                    bad += q[i] != (i % 2 == 0 ? n / 65025 : (n + 32512) / 65025);
                }
            }
        }
    }
    EXPECT_EQ(bad, 0);
}

}  // namespace
#endif
