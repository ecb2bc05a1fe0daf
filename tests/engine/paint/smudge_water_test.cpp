// The smudge and water effects dab by dab over a store, against the mixing
// typed again here over a two-colour fixture (the smudge: pick-up on the
// first dab, 30 % picture and 70 % carried after, a larger dab restarting
// pick-up, the edge repeated inward; the water: the average of the inside
// pixels mixed with the carried colour, truncated), and the two operations
// read back from an object file byte for byte with their effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/paint/smudge_op.h"
#include "engine/paint/water_op.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "support/memory_pix_store.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"

namespace {

using u8 = std::uint8_t;
// A dab box from its top-left corner and its size.
BBOX at(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) { return BBOX(y, x, x + w - 1, y + h - 1); }
using Bytes = std::vector<u8>;
// Every box, buffer and expected picture below shares this size, so valid columns run 0 to 31 and
// valid rows 0 to 19.
constexpr std::int32_t SW = 32, SH = 20;

// The fixture: the left half one colour, the right half another, and a
// third colour on the rows from 12 down (so that both axes change).
Bytes twoColourFixture() {
    Bytes bytes(static_cast<std::size_t>(SW) * SH * 4);
    for (std::int32_t y = 0; y < SH; ++y)
        for (std::int32_t x = 0; x < SW; ++x) {
            u8* p = &bytes[(static_cast<std::size_t>(y) * SW + x) * 4];
            // The seam lies between columns 15 and 16, and the low rows override the left and
            // right choice only for byte 2. Pixel (20, 3) is 255, 20, 90, 250, and pixel (2, 14)
            // is 255, 230, 200, 40.
            const bool right = x >= SW / 2, low = y >= 12;
            p[0] = 255;
            p[1] = right ? 20 : 230;
            p[2] = low ? 200 : (right ? 90 : 10);
            p[3] = right ? 250 : 40;
        }
    return bytes;
}

class SmudgeWaterTest : public ObjectRoundTripTest {
protected:
    // Builds a fresh store holding the given picture, so a case never sees the paint of an earlier
    // one. The caller owns it.
    std::unique_ptr<MEMORY_PIX_STORE> storeOf(const Bytes& bytes) {
        auto store = std::make_unique<MEMORY_PIX_STORE>();
        store->_create(SW, SH, RGBA8, 16, 8, 72.0f, nullptr, 1, FALSE, 255);
        // BBOX takes top, left, right, bottom, with the right and bottom inclusive, hence the
        // minus one. The cast drops const because the call wants a writable pointer.
        store->putPixelBuffer(RGBA8, BBOX(0, 0, SW - 1, SH - 1), const_cast<char*>(reinterpret_cast<const char*>(bytes.data())),
                              FALSE);
        return store;
    }
    // Reads the whole store in the layout of the fixture, so a result can be compared with an
    // expected picture as plain vectors.
    static Bytes pixelsOf(PIX_STORE* store) {
        Bytes out(static_cast<std::size_t>(SW) * SH * 4);
        store->copyToPixelBuffer(RGBA8, BBOX(0, 0, SW - 1, SH - 1), reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    // One dab of the effect over the store (the stroke road's order).
    static void dab(EFFECT& effect, PIX_STORE* store, const BBOX& box) {
        // This runs once per dab, between the initForStroke and endStroke of the caller. What the
        // stroke carries has to outlive releaseBuffers, or the second dab would have nothing to
        // mix with.
        effect.initEffect(store, RGBA8);
        effect.setAttributes(box, box, FALSE, FALSE);
        effect.performOn(store);
        effect.releaseBuffers();
    }
};

// ----- The smudge mixing, typed again.
struct SmudgeReference {
    Bytes image;
    // One RGBA value per position inside the dab box, not per picture pixel: the carried colour
    // travels with the dab as the box moves.
    Bytes carried;
    // Counted in pixels and only ever raised. A smaller dab later in the stroke keeps the buffer
    // and goes on mixing.
    std::int32_t capacity = 0;
    bool pick_up = true;
    // A weighted byte in 16.16 fixed point, rounded to nearest. Two entries are added before the
    // shift by 16, so the fraction is dropped once, from the sum.
    static std::int32_t entry(int v, float w) {
        return static_cast<std::int32_t>(static_cast<double>(v) * static_cast<double>(w) * 65536.0 + 0.5);
    }
    void dab(const BBOX& box) {
        const std::int32_t w = box.viewWidth(), h = box.viewHeight(), count = w * h;
        // The test is on the area, not on the sides. After 8 x 8 dabs (64) a 10 x 10 dab (100)
        // clears the carried colours and picks up afresh.
        if (count > capacity) {
            carried.assign(static_cast<std::size_t>(count) * 4, 0);
            capacity = count;
            pick_up = true;
        }
        // The result is gathered here before the picture is touched. Beyond the right or bottom
        // edge several positions read the same edge pixel, and writing in place would let the
        // later ones read an already mixed value.
        Bytes buf(static_cast<std::size_t>(count) * 4);
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                // A position outside the picture reads the nearest edge pixel. With the box's left
                // at -3, the positions x = 0 to 3 all read column 0.
                const std::int32_t sx = std::clamp(box.left + x, 0, SW - 1), sy = std::clamp(box.top + y, 0, SH - 1);
                for (int k = 0; k < 4; ++k) {
                    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4 + k;
                    const u8 p = image[(static_cast<std::size_t>(sy) * SW + sx) * 4 + k];
                    // In the seam case, byte 1 at box column 3 picks up 230 from picture column
                    // 13. The next dab finds 20 at column 16 and gives 0.3 x 20 + 0.7 x 230 = 167.
                    const u8 v = pick_up ? p
                                         : static_cast<u8>((entry(p, 0.3f) + entry(carried[i], 0.7f)) >> 16);
                    buf[i] = v;
                    // The mixed value is what is carried on, not the picture's own, so the share
                    // of an old colour shrinks by 0.7 with each further dab.
                    carried[i] = v;
                }
            }
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                // Positions outside are not written, but their carried values were updated above
                // and count again once the dab moves back inside.
                const std::int32_t tx = box.left + x, ty = box.top + y;
                if (tx < 0 || ty < 0 || tx >= SW || ty >= SH) continue;
                for (int k = 0; k < 4; ++k)
                    image[(static_cast<std::size_t>(ty) * SW + tx) * 4 + k] =
                        buf[(static_cast<std::size_t>(y) * w + x) * 4 + k];
            }
        pick_up = false;
    }
};

// Each row: a stroke's dabs (boxes) and what it shows.
TEST_F(SmudgeWaterTest, SmudgeStrokesMatchTheMixingTypedHere) {
    struct Case {
        const char* what;
        std::vector<BBOX> dabs;
    } cases[] = {
        {"one dab changes nothing", {at(12, 4, 8, 8)}},
        {"dragged across the seam", {at(10, 4, 8, 8), at(13, 4, 8, 8), at(16, 5, 8, 8), at(19, 6, 8, 8)}},
        {"a larger dab restarts pick-up", {at(10, 4, 8, 8), at(13, 4, 8, 8), at(14, 4, 10, 10), at(17, 4, 10, 10)}},
        {"over the edges, smudged inward", {at(-3, 14, 8, 8), at(-2, 16, 8, 8), at(26, -3, 10, 10), at(28, -2, 10, 10)}},
        {"down across the third colour", {at(2, 6, 8, 8), at(2, 9, 8, 8), at(2, 12, 8, 8)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes start = twoColourFixture();
        auto store = storeOf(start);
        // The capacity starts at 0, so the first dab of a case is sure to size the carried buffer.
        SmudgeReference want{start, {}};
        SMUDGE_EFFECT effect;
        effect.initForStroke();
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(effect.isPickingUp());
        // Comparing after each dab names the first one that departs. A check at the end alone
        // would blur it, since every dab builds on the picture left by the one before.
        for (std::size_t i = 0; i < c.dabs.size(); ++i) {
            dab(effect, store.get(), c.dabs[i]);
            ASSERT_NO_FAILURE();
            want.dab(c.dabs[i]);
            ASSERT_EQ(pixelsOf(store.get()), want.image) << "after dab " << i + 1;
            // Pick-up writes back the pixels it has just read, so this holds for the first box of
            // each case, even one that hangs over an edge.
            if (i == 0) EXPECT_EQ(pixelsOf(store.get()), start) << "the first dab only picks up";
        }
        effect.endStroke();
        EXPECT_EQ(effect.viewCarriedTable(), nullptr);
        if (c.dabs.size() == 1) EXPECT_EQ(pixelsOf(store.get()), start);
        // Never black: every pixel keeps a colour of the fixture's range.
        const Bytes after = pixelsOf(store.get());
        // Byte 0 is 255 throughout the fixture, and the two weights add up to one, so mixing 255
        // with 255 must return 255. A carried value left at zero would show here as a lower byte.
        for (std::size_t i = 0; i < after.size(); i += 4) ASSERT_EQ(after[i], 255);
    }
}

// The tables after pick-up: 0.3 and 0.7 of v x 65536, + 0.5 truncated.
TEST_F(SmudgeWaterTest, SmudgeTablesRoundAsGiven) {
    auto store = storeOf(twoColourFixture());
    SMUDGE_EFFECT effect;
    effect.initForStroke();
    // During pick-up the weights are 1 and 0: the source table gives v << 16 and the carried table
    // nothing, so the same sum copies the picture.
    EXPECT_EQ(effect.viewSourceTable()[255], 255 << 16);
    EXPECT_EQ(effect.viewCarriedTable()[255], 0);
    dab(effect, store.get(), at(0, 0, 4, 4));
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(effect.isPickingUp());
    // The capacity is in pixels: 4 x 4 gives 16, not the 64 bytes they take.
    EXPECT_EQ(effect.viewCarriedCapacity(), 16);
    for (int v : {0, 1, 7, 128, 200, 255}) {
        // The weight must be the float widened to double. For v = 128 the float 0.3 gives exactly
        // 2516582.5, which rounds up to 2516583, while a double 0.3 would give 2516582. The
        // carried entry rounds up too, and the one extra unit in the sum is lost in the shift.
        EXPECT_EQ(effect.viewSourceTable()[v], static_cast<std::int32_t>(v * static_cast<double>(0.3f) * 65536.0 + 0.5));
        EXPECT_EQ(effect.viewCarriedTable()[v], static_cast<std::int32_t>(v * static_cast<double>(0.7f) * 65536.0 + 0.5));
    }
    effect.endStroke();
}

// ----- The water mixing, typed again.
struct WaterReference {
    Bytes image;
    float mixture;
    // The weight of the carried colour. It is zero until a dab has painted, so the first dab takes
    // its plain average and the initial zeros never darken it.
    float w = 0.0f;
    std::int32_t carried[4] = {};
    void dab(const BBOX& box) {
        std::uint64_t sums[4] = {};
        std::uint64_t count = 0;
        // The box is clipped to the picture here, where the smudge repeats the edge, so outside
        // positions have no part in the average.
        for (std::int32_t y = std::max(box.top, 0); y <= std::min(box.bottom, SH - 1); ++y)
            for (std::int32_t x = std::max(box.left, 0); x <= std::min(box.right, SW - 1); ++x, ++count)
                for (int k = 0; k < 4; ++k) sums[k] += image[(static_cast<std::size_t>(y) * SW + x) * 4 + k];
        // Leaves before the division by zero, and before the carried colour and its weight change,
        // so an outside dab has no effect on the stroke.
        if (count == 0) return;
        u8 colour[4];
        for (int k = 0; k < 4; ++k) {
            const auto avg = static_cast<std::int32_t>(sums[k] / count);
            // The truncated result is carried on. At mixture 0.5 the third dab below covers six
            // columns of 230 and two of 20 in byte 1: the average 177.5 becomes 177, and mixed
            // with the carried 230 it gives 203.5, kept as 203.
            carried[k] = static_cast<std::int32_t>(static_cast<float>(avg) * (1.0f - w) +
                                                   static_cast<float>(carried[k]) * w);
            colour[k] = static_cast<u8>(carried[k]);
        }
        w = mixture;
        for (std::int32_t y = std::max(box.top, 0); y <= std::min(box.bottom, SH - 1); ++y)
            for (std::int32_t x = std::max(box.left, 0); x <= std::min(box.right, SW - 1); ++x)
                std::copy(colour, colour + 4, &image[(static_cast<std::size_t>(y) * SW + x) * 4]);
    }
};

TEST_F(SmudgeWaterTest, WaterStrokesMatchTheMixingTypedHere) {
    // The last box reaches past the right and bottom edges, leaving 6 x 6 pixels inside to average
    // and paint.
    const std::vector<BBOX> across = {at(2, 2, 8, 8), at(6, 3, 8, 8), at(10, 5, 8, 8), at(14, 9, 8, 8),
                                      at(26, 14, 10, 10)};
    // Mixture 0 paints each dab's own average and 1 keeps the first colour for the whole stroke;
    // the other two blend, 0.37 having no exact float form.
    for (float mixture : {0.0f, 0.5f, 1.0f, 0.37f}) {
        SCOPED_TRACE(mixture);
        const Bytes start = twoColourFixture();
        auto store = storeOf(start);
        WaterReference want{start, mixture};
        WATER_EFFECT effect;
        effect.setMixture(mixture);
        effect.initForStroke();
        Bytes first_colour;
        for (std::size_t i = 0; i < across.size(); ++i) {
            dab(effect, store.get(), across[i]);
            ASSERT_NO_FAILURE();
            want.dab(across[i]);
            ASSERT_EQ(pixelsOf(store.get()), want.image) << "after dab " << i + 1;
            const Bytes now = pixelsOf(store.get());
            // The offset of the first pixel of the dab inside the picture. A dab paints one flat
            // colour, so this pixel stands for all of it.
            const std::size_t at = (static_cast<std::size_t>(std::max(across[i].top, 0)) * SW +
                                    static_cast<std::size_t>(std::max(across[i].left, 0))) * 4;
            const Bytes colour(now.begin() + at, now.begin() + at + 4);
            if (i == 0) first_colour = colour;
            if (mixture == 1.0f) EXPECT_EQ(colour, first_colour) << "mixture 1 repeats the first dab's colour";
        }
    }
}

// A uniform area keeps its colour on the first dab; averages truncate (three
// pixels of 10, one of 11 give 10); a dab wholly outside paints nothing.
TEST_F(SmudgeWaterTest, WaterAveragesTruncateAndOutsideDabsPaintNothing) {
    Bytes start = twoColourFixture();
    auto store = storeOf(start);
    WATER_EFFECT effect;
    effect.initForStroke();
    dab(effect, store.get(), at(0, 0, 6, 6));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixelsOf(store.get()), start);
    // Truncation: a 2 x 2 box of 10, 10, 10, 11 in byte 1.
    for (auto [x, y, v] : {std::tuple{0, 14, 10}, {1, 14, 10}, {0, 15, 10}, {1, 15, 11}})
        start[(static_cast<std::size_t>(y) * SW + x) * 4 + 1] = static_cast<u8>(v);
    store = storeOf(start);
    // A new stroke has to forget the colour of the uniform dab above, or the truncated average
    // would be mixed with it.
    effect.initForStroke();
    dab(effect, store.get(), at(0, 14, 2, 2));
    ASSERT_NO_FAILURE();
    const Bytes after = pixelsOf(store.get());
    EXPECT_EQ(after[(14 * SW + 1) * 4 + 1], 10);
    dab(effect, store.get(), at(-10, -10, 8, 8));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixelsOf(store.get()), after);
    // The carried 10 from the dab before is still there after the outside one.
    EXPECT_EQ(effect.viewCarried()[1], 10);
}

// The operations' stored forms: bodies and links read back byte for byte,
// their effects of the right class, the water's mixture at 204.
TEST_F(SmudgeWaterTest, SmudgeAndWaterOpsReadBackByteForByte) {
    auto* smudge = new SMUDGE_OP;
    auto* water = new WATER_OP;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(smudge->viewKind(), 31);
    EXPECT_EQ(water->viewKind(), 52);
    EXPECT_EQ(water->viewMixture(), 0.5f);
    EXPECT_TRUE(smudge->needsWholeArea());
    std::int16_t a = 0, b = 0, c = 0;
    std::int32_t spacing = 0;
    smudge->viewDefaultBrush(&a, &b, &c);
    smudge->viewUserSpacing(&spacing);
    EXPECT_EQ(std::vector<int>({a, b, c, spacing}), std::vector<int>({4, 0, 3, 10}));
    water->viewUserBrush(&a, &b, &c);
    water->viewDefaultSpacing(&spacing);
    EXPECT_EQ(std::vector<int>({a, b, c, spacing}), std::vector<int>({5, 0, 3, 10}));
    water->setMixture(0.3f);
    ASSERT_NE(water->viewWaterEffect(), nullptr);
    EXPECT_EQ(water->viewWaterEffect()->viewMixture(), 0.3f);
    // Taken after setMixture, so the bodies compared after reading hold a value other than the
    // default 0.5.
    const Bytes smudge_body = storedBody(smudge), water_body = storedBody(water);
    EXPECT_EQ(smudge_body.size(), 200u);
    EXPECT_EQ(water_body.size(), 204u);
    // The water body is 200 bytes followed by the mixture as a four-byte float.
    EXPECT_EQ(Bytes(water_body.begin() + 200, water_body.end()), StoredBytes(4).f32(0, 0.3f).bytes());
    const std::vector<std::int32_t> ids = writeObjects("smudge water.q418", {smudge, water});
    PERS_OBJECT* object = nullptr;
    PERS_OBJECT_FILE* file = reopen();
    file->viewObject(ids[0], &object);
    auto* smudge_read = dynamic_cast<SMUDGE_OP*>(object);
    file->viewObject(ids[1], &object);
    auto* water_read = dynamic_cast<WATER_OP*>(object);
    ASSERT_NO_FAILURE();
    ASSERT_NE(smudge_read, nullptr);
    ASSERT_NE(water_read, nullptr);
    EXPECT_EQ(storedBody(smudge_read), smudge_body);
    EXPECT_EQ(storedBody(water_read), water_body);
    EXPECT_EQ(smudge_read->viewLinkSlotCount(), 5);
    EXPECT_EQ(water_read->viewLinkSlotCount(), 5);
    ASSERT_NE(smudge_read->viewEffect(), nullptr);
    ASSERT_NE(water_read->viewEffect(), nullptr);
    EXPECT_EQ(smudge_read->viewEffect()->viewClassId(), 128);
    EXPECT_EQ(water_read->viewEffect()->viewClassId(), 223);
    // The effect must have the mixture too, not just the op's body, since the effect does the
    // mixing.
    EXPECT_EQ(water_read->viewWaterEffect()->viewMixture(), 0.3f);
    smudge_read->viewUserBrush(&a, &b, &c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({4, 0, 3}));
    // Duplicates and comparisons.
    BRED_OP* copy = nullptr;
    Boolean made = FALSE;
    water_read->duplicate(nullptr, &copy, &made);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(made);
    // Takes over the copy at once, so a failing check further down does not leak it.
    std::unique_ptr<BRED_OP> owned(copy);
    EXPECT_EQ(dynamic_cast<WATER_OP*>(copy)->viewMixture(), 0.3f);
    EXPECT_TRUE(water_read->isEquivalent(copy));
    // Changing the mixture alone must break the equivalence, which shows that it is compared.
    dynamic_cast<WATER_OP*>(copy)->setMixture(0.4f);
    EXPECT_FALSE(water_read->isEquivalent(copy));
    EXPECT_FALSE(water_read->isEquivalent(smudge_read));
    EXPECT_TRUE(smudge_read->isEquivalent(smudge_read));
}

}  // namespace
