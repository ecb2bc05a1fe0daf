// The per-pixel cells of single-channel, hue/saturation/value, ink, grey-with-
// alpha, grey-source and CMYK pixels against a scalar reference: the formulas
// typed once more from the kernel descriptions, the conversions taken from
// color_convert.h. Inputs: the boundary bytes {0, 1, 2, 127, 128, 254, 255} in
// every combination of the alphas and the value, raw and premultiplied, random
// pixels, calls without a colour (the colour pointer is the source, which sits
// alone in a heap buffer of its own size), and every pair of the two bytes of
// a two-byte source where the operands are small.
#include "support/kernel_channel_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"
#include "support/kernel_test_support.h"
#include "support/kernel_cells.h"

namespace {

using u8 = std::uint8_t;
using i64 = std::int64_t;

// ---- inputs and the check ------------------------------------------------------------------


struct ChannelCase {
    u8 s[5], d[5], c[5];
    int v;
    bool own;  // call without a colour (the colour pointer is the source)
};

std::vector<ChannelCase> makeChannelCases(int randomCount) {
    std::vector<ChannelCase> cases;
    std::mt19937 rng(777);
    int k = 0;
    for (int sa : BOUNDARY)
        for (int da : BOUNDARY)
            for (int ca : BOUNDARY)
                for (int v : BOUNDARY)
                    for (int premul = 0; premul < 2; ++premul) {
                        ChannelCase c{};
                        c.v = v;
                        c.own = k % 5 == 0;
                        for (int i = 1; i < 5; ++i) {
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
    for (int n = 0; n < randomCount; ++n) {
        ChannelCase c{};
        const bool premul = n & 1;
        c.v = n % 3 == 0 ? int(rng() & 255) : BOUNDARY[rng() % 7];
        if (n % 97 == 0) c.v = n % 2 ? 300 : -40;  // a value word outside a byte
        c.own = n % 7 == 0;
        for (u8* px : {c.s, c.d, c.c}) {
            px[0] = u8(rng());
            for (int i = 1; i < 5; ++i) px[i] = u8(premul ? rng() % (px[0] + 1) : rng());
        }
        cases.push_back(c);
    }
    return cases;
}

using kerneltest::bytes;

using kerneltest::isKernel;

// Runs cell (s, d, op) over the cases; the source sits alone in a heap buffer
// of its own size, so that a read past it is caught.
int checkCell(int s, int d, int op, const std::vector<ChannelCase>& cases) {
    const int sb = pixBytesPerPixel[s], db = pixBytesPerPixel[d];
    const PixKernel k = pixOpTable[pixOpIndex(s, d, op)];
    auto src = std::make_unique<u8[]>(sb);
    int bad = 0;
    for (const ChannelCase& c : cases) {
        std::memcpy(src.get(), c.s, sb);
        const u8* colour = c.own ? src.get() : c.c;
        u8 got[5], want[5];
        std::memcpy(got, c.d, 5);
        std::memcpy(want, c.d, 5);
        k(src.get(), got, c.v, colour);
        channelReference(s, d, op, src.get(), want, c.v, colour);
        if (std::memcmp(got, want, db) != 0 && ++bad <= 5) {
            ADD_FAILURE() << "[" << s << "][" << d << "][" << op << "] S" << bytes(c.s, sb) << " D" << bytes(c.d, db)
                          << " C" << (c.own ? std::string("(source)") : bytes(c.c, 5)) << " v " << c.v << ": got "
                          << bytes(got, db) << ", want " << bytes(want, db);
        }
    }
    return bad;
}

class ChannelReference : public testing::TestWithParam<int> {};

// Every built per-pixel cell of one source type that the channel reference
// covers; together the source types cover them all (the reference test of
// the other cells skips them).
TEST_P(ChannelReference, EveryCellOfTheSourceMatches) {
    const int s = GetParam();
    const std::vector<ChannelCase> cases = makeChannelCases(30000);
    int cells = 0;
    for (int d = 1; d < 14; ++d)
        for (int op = 0; op < PIX_OP_COUNT; ++op) {
            if (!channelReferenceCell(s, d, op)) continue;
            EXPECT_TRUE(isKernel(pixOpTable[pixOpIndex(s, d, op)])) << s << " " << d << " " << op;
            if (!isKernel(pixOpTable[pixOpIndex(s, d, op)])) continue;
            ++cells;
            EXPECT_EQ(checkCell(s, d, op, cases), 0);
        }
    if (s != GRAY8) {
        EXPECT_GT(cells, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, ChannelReference, testing::Range(1, 14),
                         [](const testing::TestParamInfo<int>& i) { return "Source" + std::to_string(i.param); });

// Every pair of the two source bytes against a few destinations, for the
// cells whose source is a two-byte pixel or a mask: one cell of each route
// and value rule (the other channels of a route share its code), and the grey
// sources onto colour and ink.
const int EXHAUSTIVE_PAIRS[][2] = {{GRAYA8, GRAYA8}, {GRAY8, GRAYA8}, {GREEN, GRAYA8}, {MAGENTA, GRAYA8},
                                   {SATURATION, GRAYA8}, {BLUE, RGBA8}, {CYAN, CMYKA8}, {GRAYA8, YELLOW},
                                   {GRAYA8, HUE}, {VALUE, VALUE}, {GRAY8, CMYKA8}, {GRAYA8, RGBA8},
                                   {GRAYA8, CMYKA8}};

class ChannelReferenceExhaustive : public testing::TestWithParam<int> {};

TEST_P(ChannelReferenceExhaustive, EveryPairOfSourceBytes) {
    const int s = EXHAUSTIVE_PAIRS[GetParam()][0], d = EXHAUSTIVE_PAIRS[GetParam()][1];
    std::vector<ChannelCase> cases;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            for (int v : {0, 255}) {
                ChannelCase c{};
                c.v = v;
                c.own = false;
                c.s[0] = u8(a);
                c.s[1] = u8(b);
                c.d[0] = u8(b);
                c.d[1] = u8(a ^ b);
                c.d[2] = u8(255 - b);
                c.d[3] = u8(a);
                c.d[4] = u8(b / 2);
                for (int i = 0; i < 5; ++i) c.c[i] = u8(a + 37 * i);
                cases.push_back(c);
            }
    int cells = 0;
    for (int op = 0; op < PIX_OP_COUNT; ++op) {
        if (channelReferenceCell(s, d, op)) {
            ++cells;
            EXPECT_EQ(checkCell(s, d, op, cases), 0);
        }
    }
    EXPECT_GT(cells, 0);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ChannelReferenceExhaustive,
                         testing::Range(0, int(sizeof EXHAUSTIVE_PAIRS / sizeof EXHAUSTIVE_PAIRS[0])),
                         [](const testing::TestParamInfo<int>& i) {
                             return "Source" + std::to_string(EXHAUSTIVE_PAIRS[i.param][0]) + "Onto" +
                                    std::to_string(EXHAUSTIVE_PAIRS[i.param][1]);
                         });

}  // namespace
