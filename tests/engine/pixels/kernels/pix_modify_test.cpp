// The compute combination modes against a reference typed again from their
// description, on random pixels and on the worked values; the table's rows;
// the alpha never written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "engine/pixels/kernels/pix_modify.h"
#include "engine/pixels/color/pix_types.h"
#include "support/modify_reference.h"

namespace {

using u8 = std::uint8_t;
using modifytest::modifyReference;

// Exercises the routines that combine up to three source pixels, a constant colour and two numeric
// parameters into one destination pixel. Each test asks modifyRoutineOf for the routine of a type
// and mode, then calls it on a single pixel whose first byte is alpha. A seeded random sweep
// compares the results with modifyReference, and fixed cases then pin clamping, ties, null
// parameters and a zero divisor. TYPES drives the sweep, so a type that gains routines has to be
// added both here and to the condition in the first test.
const Otype TYPES[] = {RGBA8, CMYKA8, GRAYA8};

TEST(PixModify, RowsOfTheTable) {
    for (int t = 0; t < PIX_MODIFY_TYPES; ++t) {
        for (int m = 0; m < PIX_MODIFY_MODES; ++m) {
            EXPECT_EQ(modifyRoutineOf(t, m) != nullptr, t == RGBA8 || t == CMYKA8 || t == GRAYA8) << t << " " << m;
        }
    }
    // Indexes outside the table on either side must give null rather than read past it.
    EXPECT_EQ(modifyRoutineOf(RGBA8, 10), nullptr);
    EXPECT_EQ(modifyRoutineOf(RGBA8, -1), nullptr);
    EXPECT_EQ(modifyRoutineOf(14, 0), nullptr);
    EXPECT_STREQ(MODIFY_MODE_LABELS[6], "Source1 * Gray(Source3) + Source2 * ( 1 - Gray(Source3))");
}

// The fixed seed makes a failure repeatable. Because 5 divides 10, each first value always meets
// the same offset, for example 0.5 with -300, so the sweep covers ten parameter pairs, not fifty.
TEST(PixModify, EveryModeMatchesTheReference) {
    std::mt19937 random(31);
    const float firsts[] = {1.0f, 2.0f, 0.5f, 0.1f, 3.7f, -2.0f, 255.9f, 0.0f, 256.0f, 77.3f};
    const std::int32_t offsets[] = {0, 128, -300, 17, 300};
    for (Otype type : TYPES) {
        const int n = pixBytesPerPixel[type];
        for (int mode = 0; mode < PIX_MODIFY_MODES; ++mode) {
            const ModifyRoutine routine = modifyRoutineOf(type, mode);
            int wrong = 0;
            for (int trial = 0; trial < 4000; ++trial) {
                // Five bytes hold the widest pixel tested, CMYKA8; narrower types use only the
                // leading n bytes.
                u8 s1[5], s2[5], s3[5], c[5], d[5], expected[5];
                for (int i = 0; i < 5; ++i) {
                    s1[i] = static_cast<u8>(random());
                    s2[i] = static_cast<u8>(random());
                    s3[i] = static_cast<u8>(random());
                    c[i] = static_cast<u8>(random());
                    // Both destinations start from the same random bytes, so a byte that only one
                    // side writes shows up as a difference.
                    d[i] = expected[i] = static_cast<u8>(random());
                }
                // Equal sources are too rare in random data, so every seventh trial forces them to
                // reach the tie and zero-difference paths.
                if (trial % 7 == 0) std::memcpy(s2, s1, 5);
                float first = firsts[trial % 10];
                // Modes 0 and 1 divide by first, so the 0.0 entry is replaced here; the last test
                // covers that divisor.
                if ((mode == 0 || mode == 1) && first == 0.0f) first = 1.0f;
                const MODIFY_PARAMETERS p{first, offsets[trial % 5]};
                modifyReference(type, mode, s1, s2, s3, expected, c, p.first, p.offset);
                // Sources a mode does not use are passed as null, so a routine that reads one
                // fails at once. The constant colour travels as an address inside an integer
                // argument.
                routine(s1, mode == 2 || mode == 9 ? nullptr : s2, mode == 6 ? s3 : nullptr, d,
                        reinterpret_cast<std::intptr_t>(c), &p);
                wrong += std::memcmp(d, expected, static_cast<std::size_t>(n)) != 0;
                // Only the first mismatch is printed. The second comparison is needed because
                // wrong stays at 1 through later trials that match.
                if (wrong == 1 && std::memcmp(d, expected, static_cast<std::size_t>(n)) != 0) {
                    ADD_FAILURE() << "type " << type << " mode " << mode << " first " << first << " byte1 "
                                  << int(d[1]) << " expected " << int(expected[1]);
                }
            }
            EXPECT_EQ(wrong, 0) << "type " << type << " mode " << mode;
        }
    }
}

// The worked values, on grey pixels.
TEST(PixModify, WorkedValues) {
    struct CASE {
        int mode;
        int x1, x2;
        float first;
        std::int32_t offset;
        int expected;
    };
    // Mode 0 gives (200 + 100) / 2 = 150, and dividing by 0.5 gives 600, clamped to 255. Mode 1
    // gives 50 - 80 + 128 = 98. In mode 5 a first of 255.9 returns 90 but 256.0 returns 40, the
    // same as 0.0, so the weight wraps instead of saturating.
    const CASE cases[] = {
        {0, 200, 100, 2.0f, 0, 150},  {0, 200, 100, 0.5f, 0, 255},  {1, 50, 80, 1.0f, 0, 0},
        {1, 50, 80, 1.0f, 128, 98},   {2, 200, 0, 0.0f, -300, 0},   {2, 200, 0, 0.0f, 100, 255},
        {5, 90, 40, 255.9f, 0, 90},   {5, 90, 40, 0.0f, 0, 40},     {5, 90, 40, 256.0f, 0, 40},
        {3, 255, 255, 0.0f, 0, 255},  {3, 255, 128, 0.0f, 0, 128},  {4, 10, 250, 0.0f, 0, 240},
        {7, 10, 250, 0.0f, 0, 250},   {8, 10, 250, 0.0f, 0, 10},
    };
    for (const CASE& c : cases) {
        const u8 s1[2] = {0, u8(c.x1)}, s2[2] = {0, u8(c.x2)};
        // The grey byte starts at 1, which no case expects, so a routine that writes nothing
        // fails.
        u8 d[2] = {77, 1};
        const MODIFY_PARAMETERS p{c.first, c.offset};
        modifyRoutineOf(GRAYA8, c.mode)(s1, s2, nullptr, d, 0, &p);
        EXPECT_EQ(d[1], c.expected) << "mode " << c.mode;
        EXPECT_EQ(d[0], 77) << "the alpha is never written";
    }
    // Mode 2 gives 0 on every channel with o = -300.
    const u8 rgba[4] = {255, 255, 200, 100};
    u8 d[4] = {9, 9, 9, 9};
    const MODIFY_PARAMETERS minus{0.0f, -300};
    modifyRoutineOf(RGBA8, 2)(rgba, nullptr, nullptr, d, 0, &minus);
    // The OR is 0 only when all three channels are 0.
    EXPECT_EQ(d[1] | d[2] | d[3], 0);
    EXPECT_EQ(d[0], 9);
}

TEST(PixModify, LighterAndDarkerPickWholeColours) {
    // RGBA8: L = (30 R + 59 G + 11 B) / 100; (30, 0, 0) and (0, 0, 82) both
    // give 9, and equal brightness picks the second source for both modes.
    const u8 e1[4] = {0, 30, 0, 0}, e2[4] = {0, 0, 0, 82};
    u8 d[4] = {1, 0, 0, 0};
    modifyRoutineOf(RGBA8, 7)(e1, e2, nullptr, d, 0, nullptr);
    EXPECT_EQ(std::vector<u8>(d, d + 4), (std::vector<u8>{1, 0, 0, 82}));
    modifyRoutineOf(RGBA8, 8)(e1, e2, nullptr, d, 0, nullptr);
    EXPECT_EQ(std::vector<u8>(d, d + 4), (std::vector<u8>{1, 0, 0, 82}));
    // Brightness 200 against 9: with no tie, mode 7 keeps the first source and mode 8 takes the
    // second.
    const u8 bright[4] = {0, 200, 200, 200};
    modifyRoutineOf(RGBA8, 7)(bright, e2, nullptr, d, 0, nullptr);
    EXPECT_EQ(std::vector<u8>(d, d + 4), (std::vector<u8>{1, 200, 200, 200}));
    modifyRoutineOf(RGBA8, 8)(bright, e2, nullptr, d, 0, nullptr);
    EXPECT_EQ(std::vector<u8>(d, d + 4), (std::vector<u8>{1, 0, 0, 82}));
    // CMYKA8: more ink is darker, so lighter takes the source with less ink;
    // black takes no part.
    const u8 light[5] = {0, 10, 10, 10, 255}, dark[5] = {0, 200, 200, 200, 0};
    // The black byte is copied along with the chosen pixel, while the alpha of 3 stays.
    u8 ink[5] = {3, 0, 0, 0, 0};
    modifyRoutineOf(CMYKA8, 7)(light, dark, nullptr, ink, 0, nullptr);
    EXPECT_EQ(std::vector<u8>(ink, ink + 5), (std::vector<u8>{3, 10, 10, 10, 255}));
    modifyRoutineOf(CMYKA8, 8)(light, dark, nullptr, ink, 0, nullptr);
    EXPECT_EQ(std::vector<u8>(ink, ink + 5), (std::vector<u8>{3, 200, 200, 200, 0}));
}

// These modes need the parameter block and must return early without it, unlike modes 7 and 8,
// which run with null above.
TEST(PixModify, MissingParametersWriteNothing) {
    const u8 s[4] = {255, 1, 2, 3};
    for (int mode : {0, 1, 2, 5, 9}) {
        u8 d[4] = {4, 5, 6, 7};
        modifyRoutineOf(RGBA8, mode)(s, s, s, d, 0, nullptr);
        EXPECT_EQ(std::vector<u8>(d, d + 4), (std::vector<u8>{4, 5, 6, 7})) << mode;
    }
    // A divisor of 0 divides into infinity or NaN without undefined behaviour.
    const MODIFY_PARAMETERS zero{0.0f, 0};
    u8 d[2] = {0, 0};
    const u8 g[2] = {0, 0};
    // Both sources are 0, so the quotient is 0 / 0, a NaN. No result byte is pinned; the calls
    // only have to complete.
    modifyRoutineOf(GRAYA8, 0)(g, g, nullptr, d, 0, &zero);
    modifyRoutineOf(GRAYA8, 1)(g, g, nullptr, d, 0, &zero);
}

}  // namespace
