// The condition routines of conditional layer blending: the table's cells,
// replace, subtract and add with the three conditions and the ranges, the
// channel mix, blocked paints, and a one-byte coverage source read no further
// than its byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/pix_condition.h"

namespace {

using u8 = std::uint8_t;

struct RESULT {
    const u8* source;
    const u8* colour;
};

// One call; answers where the pointers were left.
RESULT run(ConditionRoutine routine, const u8* source, const u8* reference, const u8* destination,
           const u8* colour, bool given, u8 c1, u8 c2, u8 c3 = 0, std::uint32_t cword = 0) {
    const u8* s = source;
    const u8* c = colour;
    routine(&s, reference, destination, &c, given ? 1 : 0, c1, c2, c3, cword);
    return {s, c};
}

std::vector<u8> byteVector(const u8* p, int n) { return std::vector<u8>(p, p + n); }

bool blocked(const RESULT& r, int n) {
    for (int i = 0; i < n; ++i) {
        if (r.source[i] != 0 || r.colour[i] != 0) return false;
    }
    return true;
}

TEST(PixCondition, TableCells) {
    for (int s = 0; s < 14; ++s) {
        for (int d = 0; d < 14; ++d) {
            const bool filled = (d == RGBA8 || d == CMYKA8 || d == GRAYA8) && (s == d || s == GRAY8);
            EXPECT_EQ(conditionRoutineOf(s, d) != nullptr, filled) << s << " onto " << d;
        }
    }
    EXPECT_EQ(conditionRoutineOf(RGBA8, RGBA8), &conditionArgb8);
    EXPECT_EQ(conditionRoutineOf(CMYKA8, CMYKA8), &conditionCmyka8);
    EXPECT_EQ(conditionRoutineOf(GRAYA8, GRAYA8), &conditionGraya8);
    EXPECT_EQ(conditionRoutineOf(-1, RGBA8), nullptr);
    EXPECT_EQ(conditionRoutineOf(RGBA8, 14), nullptr);
}

// Condition 0 in mode 0 lets every paint with an alpha through unchanged, as
// the source (no colour) or as the colour.
TEST(PixCondition, ReplaceAlwaysLetsPaintThrough) {
    struct CASE {
        ConditionRoutine routine;
        int n;
        std::vector<u8> paint, other;
    };
    const CASE cases[] = {
        {&conditionArgb8, 4, {200, 10, 150, 90}, {30, 1, 2, 3}},
        {&conditionCmyka8, 5, {128, 5, 60, 100, 7}, {255, 1, 2, 3, 4}},
        {&conditionGraya8, 2, {1, 1}, {9, 9}},
    };
    const u8 reference[5] = {255, 250, 250, 250, 0}, destination[5] = {255, 0, 0, 0, 0};
    for (const CASE& c : cases) {
        RESULT r = run(c.routine, c.paint.data(), reference, destination, c.other.data(), false, 0, 0);
        EXPECT_EQ(byteVector(r.source, c.n), c.paint);
        EXPECT_EQ(r.colour, c.other.data()) << "the other pointer is left alone";
        r = run(c.routine, c.other.data(), reference, destination, c.paint.data(), true, 0, 0);
        EXPECT_EQ(byteVector(r.colour, c.n), c.paint);
        EXPECT_EQ(r.source, c.other.data());
    }
}

TEST(PixCondition, LighterAndDarkerConditions) {
    const u8 white[4] = {255, 255, 255, 255}, grey[4] = {255, 128, 128, 128}, dest[4] = {255, 0, 0, 0};
    // Condition 1 passes where the reference is at least as light as the paint.
    EXPECT_TRUE(blocked(run(&conditionArgb8, white, grey, dest, white, false, 1, 0), 4));
    EXPECT_EQ(byteVector(run(&conditionArgb8, white, grey, dest, white, false, 2, 0).source, 4), byteVector(white, 4));
    // Equal brightness passes both.
    EXPECT_FALSE(blocked(run(&conditionArgb8, grey, grey, dest, grey, false, 1, 0), 4));
    EXPECT_FALSE(blocked(run(&conditionArgb8, grey, grey, dest, grey, false, 2, 0), 4));
    // The paint is measured divided by its alpha: (64, 64, 64, 64) is white.
    const u8 half_white[4] = {64, 64, 64, 64};
    EXPECT_TRUE(blocked(run(&conditionArgb8, half_white, grey, dest, half_white, false, 1, 0), 4));
    // Grey with alpha: 200 / alpha 200 is 255, lighter than a reference of 100.
    const u8 g_paint[2] = {200, 200}, g_ref[2] = {255, 100}, g_dest[2] = {255, 0};
    EXPECT_TRUE(blocked(run(&conditionGraya8, g_paint, g_ref, g_dest, g_paint, false, 1, 0), 2));
    EXPECT_FALSE(blocked(run(&conditionGraya8, g_paint, g_ref, g_dest, g_paint, false, 2, 0), 2));
    // CMYK: no ink is paper (light), full black ink is dark.
    const u8 paper[5] = {255, 0, 0, 0, 0}, black[5] = {255, 255, 255, 255, 255};
    EXPECT_TRUE(blocked(run(&conditionCmyka8, paper, black, paper, paper, false, 1, 0), 5));
    EXPECT_FALSE(blocked(run(&conditionCmyka8, paper, black, paper, paper, false, 2, 0), 5));
}

// Condition 3: paint brightness within bytes 0..1, reference brightness
// within bytes 2..3, every bound inclusive.
TEST(PixCondition, RangesAreInclusive) {
    const u8 paint[2] = {255, 100}, reference[2] = {255, 50}, dest[2] = {255, 0};
    auto ranges = [](int p_lo, int p_hi, int q_lo, int q_hi) {
        return static_cast<std::uint32_t>(p_lo | p_hi << 8 | q_lo << 16 | q_hi << 24);
    };
    struct CASE {
        std::uint32_t cword;
        bool passes;
    };
    const CASE cases[] = {
        {ranges(100, 100, 50, 50), true},  {ranges(0, 255, 0, 255), true},  {ranges(101, 255, 0, 255), false},
        {ranges(0, 99, 0, 255), false},    {ranges(0, 255, 51, 255), false}, {ranges(0, 255, 0, 49), false},
        {ranges(200, 100, 0, 255), false},  // a low bound above its high bound blocks everything
    };
    for (const CASE& c : cases) {
        const RESULT r = run(&conditionGraya8, paint, reference, dest, paint, false, 3, 0, 0, c.cword);
        EXPECT_EQ(!blocked(r, 2), c.passes) << std::hex << c.cword;
    }
    // Any other condition value acts as 0.
    EXPECT_FALSE(blocked(run(&conditionGraya8, paint, reference, dest, paint, false, 9, 0, 0, 0), 2));
}

TEST(PixCondition, SubtractAndAdd) {
    const u8 white[4] = {255, 255, 255, 255}, dest[4] = {255, 1, 2, 3};
    const u8 reference[4] = {255, 200, 100, 30};
    // RGBA8 subtract: max(reference - paint, 0); an opaque white paint gives black.
    RESULT r = run(&conditionArgb8, white, reference, dest, white, false, 0, 1);
    EXPECT_EQ(byteVector(r.source, 4), (std::vector<u8>{255, 0, 0, 0}));
    const u8 paint[4] = {128, 64, 32, 0};  // straight (127, 63, 0)
    r = run(&conditionArgb8, paint, reference, dest, paint, false, 0, 1);
    EXPECT_EQ(byteVector(r.source, 4),
              (std::vector<u8>{128, u8((200 - 127) * 128 / 255), u8((100 - 63) * 128 / 255), u8(30 * 128 / 255)}));
    r = run(&conditionArgb8, paint, reference, dest, paint, false, 0, 2);
    EXPECT_EQ(byteVector(r.source, 4), (std::vector<u8>{128, 128, u8(163 * 128 / 255), u8(30 * 128 / 255)}));
    // GRAYA8 subtract is the absolute difference: 255 over 100 gives 155.
    const u8 g255[2] = {255, 255}, g100[2] = {255, 100}, g_dest[2] = {255, 0};
    r = run(&conditionGraya8, g255, g100, g_dest, g255, false, 0, 1);
    EXPECT_EQ(byteVector(r.source, 2), (std::vector<u8>{255, 155}));
    // CMYKA8: absolute difference and sum, weighted in double precision.
    const u8 ink[5] = {255, 10, 200, 0, 255}, ink_ref[5] = {255, 50, 100, 0, 10}, ink_dest[5] = {255, 0, 0, 0, 0};
    r = run(&conditionCmyka8, ink, ink_ref, ink_dest, ink, false, 0, 1);
    EXPECT_EQ(byteVector(r.source, 5), (std::vector<u8>{255, 40, 100, 0, 245}));
    r = run(&conditionCmyka8, ink, ink_ref, ink_dest, ink, false, 0, 2);
    EXPECT_EQ(byteVector(r.source, 5), (std::vector<u8>{255, 60, 255, 0, 255}));
    // As the colour, the new colour goes into the colour's scratch.
    r = run(&conditionGraya8, g_dest, g100, g_dest, g255, true, 0, 1);
    EXPECT_EQ(byteVector(r.colour, 2), (std::vector<u8>{255, 155}));
    EXPECT_EQ(r.source, g_dest);
}

TEST(PixCondition, GreySubtractAndAddIgnoreTheCondition) {
    const u8 g255[2] = {255, 255}, g100[2] = {255, 100}, g_dest[2] = {255, 0};
    // Condition 1 would block this lighter paint in mode 0.
    EXPECT_TRUE(blocked(run(&conditionGraya8, g255, g100, g_dest, g255, false, 1, 0), 2));
    EXPECT_EQ(byteVector(run(&conditionGraya8, g255, g100, g_dest, g255, false, 1, 1).source, 2),
              (std::vector<u8>{255, 155}));
    EXPECT_EQ(byteVector(run(&conditionGraya8, g255, g100, g_dest, g255, false, 1, 2).source, 2),
              (std::vector<u8>{255, 255}));
    // RGBA8 does test it.
    const u8 white[4] = {255, 255, 255, 255}, grey[4] = {255, 128, 128, 128};
    EXPECT_TRUE(blocked(run(&conditionArgb8, white, grey, grey, white, false, 1, 1), 4));
}

TEST(PixCondition, ClearPaintIsBlocked) {
    const u8 clear4[4] = {0, 9, 9, 9}, clear5[5] = {0, 9, 9, 9, 9}, clear2[2] = {0, 9};
    const u8 ref[5] = {255, 1, 2, 3, 4};
    for (u8 mode = 0; mode <= 2; ++mode) {
        EXPECT_TRUE(blocked(run(&conditionArgb8, clear4, ref, ref, clear4, false, 0, mode), 4)) << int(mode);
        EXPECT_TRUE(blocked(run(&conditionCmyka8, clear5, ref, ref, clear5, false, 0, mode), 5)) << int(mode);
        EXPECT_TRUE(blocked(run(&conditionGraya8, clear2, ref, ref, clear2, false, 0, mode), 2)) << int(mode);
    }
}

TEST(PixCondition, UnknownModeTouchesNothing) {
    const u8 paint[4] = {255, 1, 2, 3}, ref[4] = {255, 4, 5, 6};
    const RESULT r = run(&conditionArgb8, paint, ref, ref, ref, true, 0, 4);
    EXPECT_EQ(r.source, paint);
    EXPECT_EQ(r.colour, ref);
}

TEST(PixCondition, ChannelMix) {
    const u8 red[4] = {255, 255, 0, 0}, blue_ref[4] = {255, 0, 0, 255}, dest[4] = {255, 0, 0, 0};
    const u8 half_source[4] = {128, 0, 0, 0};
    // Everything from the colour: the colour comes back, at the colour's
    // alpha in the colour scratch and at the source's alpha in the source's.
    RESULT r = run(&conditionArgb8, half_source, blue_ref, dest, red, true, 0, 3, 0x38);
    EXPECT_EQ(byteVector(r.colour, 4), (std::vector<u8>{255, 255, 0, 0}));
    EXPECT_EQ(byteVector(r.source, 4), (std::vector<u8>{128, 128, 0, 0}));
    // Nothing chosen: everything from the reference; the colour scratch is
    // opaque where the condition passed.
    r = run(&conditionArgb8, half_source, blue_ref, dest, red, true, 0, 3, 0);
    EXPECT_EQ(byteVector(r.colour, 4), (std::vector<u8>{255, 0, 0, 255}));
    // Hue from the colour (red), saturation and value from the reference.
    r = run(&conditionArgb8, half_source, blue_ref, dest, red, true, 0, 3, 0x08);
    EXPECT_EQ(byteVector(r.colour, 4), (std::vector<u8>{255, 255, 0, 0}));
    // A failing condition clears both alphas.
    r = run(&conditionArgb8, half_source, blue_ref, dest, red, true, 3, 3, 0x38, 0);
    EXPECT_EQ(r.colour[0], 0);
    EXPECT_EQ(r.source[0], 0);
    // A clear source asked for a channel: the reference's colour through the
    // colour's alpha.
    const u8 clear[4] = {0, 0, 0, 0}, half_colour[4] = {128, 128, 0, 0};
    r = run(&conditionArgb8, clear, blue_ref, dest, half_colour, true, 0, 3, 0x01);
    EXPECT_EQ(byteVector(r.colour, 4), (std::vector<u8>{255, 0, 0, 128}));
    EXPECT_EQ(r.source, clear);
    r = run(&conditionArgb8, clear, blue_ref, dest, half_colour, true, 0, 3, 0x09);
    EXPECT_EQ(byteVector(r.colour, 4), (std::vector<u8>{128, 0, 0, 128}));
    // Grey: the mixed grey is the brightness of the mixed colour.
    const u8 g_colour[2] = {255, 200}, g_ref[2] = {255, 50}, g_src[2] = {255, 0};
    r = run(&conditionGraya8, g_src, g_ref, g_ref, g_colour, true, 0, 3, 0x20);
    int red_out = 0, green_out = 0, blue_out = 0;
    hsvPercentToRgb(0, 0, 200 * 100 / 255, &red_out, &green_out, &blue_out);
    EXPECT_EQ(byteVector(r.colour, 2), (std::vector<u8>{255, u8((300 * red_out + 590 * green_out + 110 * blue_out) / 1000)}));
    // CMYK: the colour's inks come back through HSV and black generation.
    const u8 cyan[5] = {255, 255, 0, 0, 0}, ink_ref[5] = {255, 0, 0, 0, 0};
    r = run(&conditionCmyka8, ink_ref, ink_ref, ink_ref, cyan, true, 0, 3, 0x38);
    u8 expected[4];
    u8 rgb[4];
    cmykToRgba(rgb, 255, 0, 0, 0);
    int h = 0, s = 0, v = 0, rr = 0, gg = 0, bb = 0;
    rgbToHsvPercent(rgb[1], rgb[2], rgb[3], &h, &s, &v);
    hsvPercentToRgb(h, s, v, &rr, &gg, &bb);
    rgbToCmykStraight(rr, gg, bb, expected);
    EXPECT_EQ(byteVector(r.colour + 1, 4), byteVector(expected, 4));
}

// A GRAY8 source is one byte: without a colour it paints its own opaque grey,
// and nothing past its byte is read (the source lives in a one-byte heap
// block, so the sanitizer sees any read beyond it).
TEST(PixCondition, CoverageSourceReadsOnlyItsByte) {
    const std::unique_ptr<u8[]> coverage(new u8[1]{200});
    const u8 dark_ref[5] = {255, 10, 10, 10, 10}, dest[5] = {255, 0, 0, 0, 0};
    for (u8 mode = 0; mode <= 3; ++mode) {
        for (u8 c3 : {u8(0x07), u8(0x38), u8(0)}) {
            RESULT r = run(conditionRoutineOf(GRAY8, RGBA8), coverage.get(), dark_ref, dest, nullptr, false, 0, mode, c3);
            ASSERT_NE(r.colour, nullptr);
            if (mode == 0) {
                EXPECT_EQ(r.source, coverage.get());
                EXPECT_EQ(byteVector(r.colour, 4), (std::vector<u8>{255, 200, 200, 200})) << "its own grey";
            }
            r = run(conditionRoutineOf(GRAY8, CMYKA8), coverage.get(), dark_ref, dest, nullptr, false, 2, mode, c3);
            r = run(conditionRoutineOf(GRAY8, GRAYA8), coverage.get(), dark_ref, dest, nullptr, false, 1, mode, c3);
        }
    }
    // The grey 200 is lighter than the reference: condition 1 blocks it.
    EXPECT_TRUE(
        blocked(run(conditionRoutineOf(GRAY8, RGBA8), coverage.get(), dark_ref, dest, nullptr, false, 1, 0), 4));
    // With a colour, the colour is the paint and the coverage stays the source.
    const u8 colour[4] = {255, 0, 0, 0};
    const RESULT r = run(conditionRoutineOf(GRAY8, RGBA8), coverage.get(), dark_ref, dest, colour, true, 1, 0);
    EXPECT_EQ(r.source, coverage.get());
    EXPECT_EQ(byteVector(r.colour, 4), byteVector(colour, 4));
}

}  // namespace
