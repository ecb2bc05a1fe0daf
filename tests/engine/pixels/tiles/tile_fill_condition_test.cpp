// The fill-condition preview: the masks the choices build, with and without a
// second source, the channel mix pixel by pixel against the condition routine
// and the OVER reference, counts of 0 and of 40,000.
#include <algorithm>
#include <vector>

#include "engine/pixels/color/color.h"
#include "engine/pixels/kernels/pix_condition.h"
#include "support/engine_test.h"
#include "tile_writer_support.h"

namespace {

using namespace tiletest;

class TileFillConditionTest : public EngineTest {};

// Random RGBA8 pixels for the three buffers of a call. All are drawn from one generator in a fixed
// order, so the same count and seed give the same bytes, and reordering the draws would change
// them.
struct BUFFERS {
    std::vector<u8> reference, second, result;
    explicit BUFFERS(std::int32_t count, std::uint32_t seed) {
        std::mt19937 random(seed);
        reference = randomPixels(random, RGBA8, static_cast<std::size_t>(count));
        second = randomPixels(random, RGBA8, static_cast<std::size_t>(count));
        result = randomPixels(random, RGBA8, static_cast<std::size_t>(count));
    }
};

TEST_F(TileFillConditionTest, MasksOfTheChoices) {
    RGB_COLOR colour;
    colour.setRGB(1.0f, 0.5f, 0.2f);
    // The colour as bytes with an opaque alpha in front; the channels are truncated, so 0.5 gives
    // 127 and 0.2 gives 51.
    const std::vector<u8> paint = {255, 255, 127, 51};
    const std::int32_t count = 300;
    struct CASE {
        bool second;
        bool choices[6];  // second h, s, v, colour h, s, v
        const char* expect;  // "reference", "colour", "second"
    };
    // With no choice set the reference comes through, and with all three of one source set, that
    // source does. If both sources have all three, the colour wins.
    const CASE cases[] = {
        {false, {0, 0, 0, 0, 0, 0}, "reference"}, {true, {0, 0, 0, 0, 0, 0}, "reference"},
        {false, {0, 0, 0, 1, 1, 1}, "colour"},    {true, {1, 1, 1, 0, 0, 0}, "second"},
        {true, {0, 0, 0, 1, 1, 1}, "colour"},     {true, {1, 1, 1, 1, 1, 1}, "colour"},
        {false, {1, 1, 1, 0, 0, 0}, "reference"},  // the second's choices count only with a second source
    };
    for (const CASE& c : cases) {
        BUFFERS b(count, 5);
        const std::vector<u8> second_before = b.second;
        // The result buffer starts with random pixels, and none of the expected results use them,
        // so these masks must overwrite each pixel completely. A null second pointer means there
        // is no second source.
        TILE::compositeFillPreview(b.reference.data(), c.second ? b.second.data() : nullptr, c.choices[0],
                                   c.choices[1], c.choices[2], &colour, c.choices[3], c.choices[4], c.choices[5],
                                   b.result.data(), 0, 0, count, 0);
        ASSERT_NO_FAILURE();
        std::vector<u8> want;
        if (std::string(c.expect) == "reference") want = b.reference;
        if (std::string(c.expect) == "colour") {
            for (int i = 0; i < count; ++i) want.insert(want.end(), paint.begin(), paint.end());
        }
        if (std::string(c.expect) == "second") {
            // Built from the copy taken before the call, with alphas set to 255, because the
            // routine makes the second source opaque in the caller's own buffer. That happens even
            // when the result is the reference or the colour.
            want = second_before;
            for (int i = 0; i < count; ++i) want[i * 4] = 255;
        }
        EXPECT_EQ(b.result, want) << c.expect << " second " << c.second;
        if (c.second) {
            for (int i = 0; i < count; ++i) EXPECT_EQ(b.second[i * 4], 255) << "the second's alphas become 255";
        } else {
            EXPECT_EQ(b.second, second_before);
        }
    }
}

// Any other mask: each pixel through conditionArgb8 in its channel-mix mode
// and the per-pixel OVER, as the routine leaves the pointers.
TEST_F(TileFillConditionTest, ChannelMixPixelByPixel) {
    RGB_COLOR colour;
    colour.setRGB(0.1f, 0.8f, 0.4f);
    const u8 paint[4] = {255, 25, 204, 102};
    // Takes the place of the source pixel when there is no second source.
    const u8 full[4] = {255, 255, 255, 255};
    for (int with_second = 0; with_second < 2; ++with_second) {
        for (std::int32_t condition : {0, 1, 2, 3}) {
            const std::int32_t count = 500;
            BUFFERS b(count, 9 + condition);
            if (with_second) {
                // Making the alphas opaque beforehand gives the reference loop and the routine the
                // same source pixels.
                for (int i = 0; i < count; ++i) b.second[i * 4] = 255;  // as the routine makes them
            }
            // Copied before the call, since the OVER step blends with what the destination held at
            // the start.
            std::vector<u8> want = b.result;
            const std::uint32_t cword = 0xC0204010u;
            TILE::compositeFillPreview(b.reference.data(), with_second ? b.second.data() : nullptr, TRUE, FALSE, FALSE,
                                       &colour, FALSE, TRUE, TRUE, b.result.data(), 0, condition, count, cword);
            ASSERT_NO_FAILURE();
            // The six choices are the same in both rounds, but the expected mask depends on the
            // second source: 1 + 16 + 32 = 49 with it, 16 + 32 + 2 + 4 = 54 without.
            const int mask = with_second ? (1 | 16 | 32) : (16 | 32 | 2 | 4);
            for (int i = 0; i < count; ++i) {
                // Both pointers are set afresh for each pixel because conditionArgb8 receives
                // their addresses and can redirect them. The OVER step then reads whatever they
                // point to, so it has to come second.
                const u8* s = with_second ? &b.second[i * 4] : full;
                const u8* c = paint;
                conditionArgb8(&s, &b.reference[i * 4], &want[i * 4], &c, with_second ? 0 : 1,
                               static_cast<u8>(condition), 3, static_cast<u8>(mask), cword);
                referencePixel(true, RGBA8, RGBA8, OP_OVER, s, &want[i * 4], with_second ? 255 : 0, c);
            }
            EXPECT_EQ(b.result, want) << "second " << with_second << " condition " << condition;
        }
    }
}

TEST_F(TileFillConditionTest, Counts) {
    RGB_COLOR colour;
    colour.setRGB(0.0f, 1.0f, 0.0f);
    // 0 changes nothing, not even the second source's alphas.
    BUFFERS none(4, 1);
    // A full copy, so that both the result and the second source can be compared after a call with
    // all choices set.
    const BUFFERS before = none;
    TILE::compositeFillPreview(none.reference.data(), none.second.data(), TRUE, TRUE, TRUE, &colour, TRUE, TRUE, TRUE,
                               none.result.data(), 0, 0, 0, 0);
    EXPECT_EQ(none.result, before.result);
    EXPECT_EQ(none.second, before.second);
    // 40,000 pixels (past a 16-bit count): every one of them.
    const std::int32_t count = 40000;
    BUFFERS many(count, 2);
    TILE::compositeFillPreview(many.reference.data(), nullptr, FALSE, FALSE, FALSE, &colour, TRUE, TRUE, TRUE,
                               many.result.data(), 0, 0, count, 0);
    ASSERT_NO_FAILURE();
    int green = 0;
    // The && test is evaluated first and adds 1 for each pixel with red 0 and green 255. The
    // buffer began as random bytes, so a pixel that was passed over would hardly ever count.
    for (int i = 0; i < count; ++i) green += many.result[i * 4 + 2] == 255 && many.result[i * 4 + 1] == 0;
    EXPECT_EQ(green, count);
    // The colour's choices are set but the colour is null, which must be reported as an invalid
    // invocation.
    TILE::compositeFillPreview(many.reference.data(), nullptr, FALSE, FALSE, FALSE, nullptr, TRUE, TRUE, TRUE,
                               many.result.data(), 0, 0, count, 0);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
}

}  // namespace
