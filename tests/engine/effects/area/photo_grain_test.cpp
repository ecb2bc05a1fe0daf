// Photo Grain: the pass against the effect typed again (every store kind,
// boxes inside and at the edge of the picture, grains and levels at and
// beyond their ranges, states), the strips of whole cells reaching past the
// box, 255 and 1 levels, clear pixels and clear cells, the cell at scale 2,
// the generator carried on by one effect, the recorded copy replaying its
// pixels before and after an object file holds it, key frames and the
// operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "area_stores.h"
#include "engine/effects/area/photo_grain.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/duplicated.h"
#include "support/golden_image.h"
#include "support/object_round_trip.h"
#include "support/photo_grain_reference.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using PgBytes = std::vector<std::uint8_t>;

constexpr std::int32_t PG_W = 90, PG_H = 70;
const BBOX PG_ALL(0, 0, PG_W - 1, PG_H - 1);

PgBytes grainedStore(PHOTOGRAIN_EFFECT& effect, Otype type, const PgBytes& before, const BBOX& box,
                     std::uint32_t side = 32) {
    return area_stores::effectThroughStore(effect, PG_W, PG_H, type, before, box, side);
}

grain_reference::Outcome grainReference(Otype type, const PgBytes& before, const BBOX& box, std::int32_t g,
                                        std::int32_t n, std::uint32_t state) {
    const grain_reference::Picture picture{PG_W, PG_H, pixBytesPerPixel[type], pixColorChannelCount[type], before};
    return grain_reference::grain(picture, box.top, box.left, box.right, box.bottom, g, n, state);
}

testing::AssertionResult sameGrain(const PgBytes& got, const PgBytes& want, Otype type, const std::string& name) {
    return area_stores::samePixels(got, want, PG_W, PG_H, type, name);
}

// The cut-out picture made opaque (A, colours) for the level rules.
PgBytes pgOpaqueOf(PgBytes pixels, Otype type) {
    const std::int32_t b = pixBytesPerPixel[type];
    if (b == pixColorChannelCount[type]) return pixels;
    for (std::size_t i = 0; i < pixels.size(); i += static_cast<std::size_t>(b)) pixels[i] = 255;
    return pixels;
}

class PhotoGrainTest : public SessionScratchTest {};

TEST_F(PhotoGrainTest, ThePassMatchesTheEffectTypedAgain) {
    struct Case {
        const char* name;
        Otype type;
        std::int32_t grain, levels;
        BBOX box;
        std::uint32_t state;
        std::int32_t reference_grain, reference_levels;
    };
    const Case cases[] = {
        {"argb_defaults", RGBA8, 3, 8, PG_ALL, 0, 3, 8},
        {"argb_inner_box", RGBA8, 5, 4, BBOX(6, 9, 61, 47), 0x12345678u, 5, 4},
        // The strips reach past the picture's right and bottom edges: the
        // store clips them.
        {"argb_at_the_edge", RGBA8, 7, 12, BBOX(40, 50, PG_W - 1, PG_H - 1), 77u, 7, 12},
        {"argb_one_pixel_cells", RGBA8, 1, 3, BBOX(2, 3, 50, 40), 5u, 1, 3},
        {"argb_large_cells", RGBA8, 32, 16, PG_ALL, 0xdeadbeefu, 32, 16},
        {"grey_alpha", GRAYA8, 4, 6, PG_ALL, 9u, 4, 6},
        {"cmyk", CMYKA8, 3, 5, BBOX(10, 0, PG_W - 1, 55), 1234u, 3, 5},
        {"grey_one_byte", GRAY8, 6, 10, PG_ALL, 42u, 6, 10},
        // A grain below 1 acts as 1; N is held to 1..255 (a stored 0 runs
        // as 1, the step 255).
        {"grain_zero", RGBA8, 0, 8, PG_ALL, 3u, 1, 8},
        {"levels_zero", RGBA8, 3, 0, PG_ALL, 3u, 3, 1},
        {"levels_negative", RGBA8, 3, -9, PG_ALL, 3u, 3, 1},
        {"levels_above", RGBA8, 3, 1000, PG_ALL, 3u, 3, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PgBytes before = smoothPicture(PG_W, PG_H, c.type == CMYKA8 ? RGBA8 : c.type, 7);
        PgBytes input = before;
        if (c.type == CMYKA8) {
            // A, C, M, Y, K: the cut-out's alpha and four colour bytes within it.
            input.assign(static_cast<std::size_t>(PG_W) * PG_H * 5, 0);
            for (std::size_t i = 0; i < static_cast<std::size_t>(PG_W) * PG_H; ++i) {
                for (std::size_t k = 0; k < 4; ++k) input[i * 5 + k] = before[i * 4 + k];
                input[i * 5 + 4] = static_cast<std::uint8_t>(before[i * 4 + 1] / 2);
            }
        }
        PHOTOGRAIN_EFFECT effect;
        effect.setGrainSize(c.grain);
        effect.setLevels(c.levels);
        effect.setRandomState(c.state);
        const PgBytes got = grainedStore(effect, c.type, input, c.box);
        ASSERT_NO_FAILURE();
        const grain_reference::Outcome want =
            grainReference(c.type, input, c.box, c.reference_grain, c.reference_levels, c.state);
        EXPECT_TRUE(sameGrain(got, want.px, c.type, std::string("photo_grain_") + c.name));
        EXPECT_NE(got, input);
        EXPECT_EQ(effect.viewRandomState(), want.state) << "the draws of the pass";
        EXPECT_EQ(effect.viewRecordedState(), c.state) << "the pass records where it started";
    }
}

// The strips cover whole cells: the pixels up to cell - 1 right of and
// below the box change with it, none further out, none above or left.
TEST_F(PhotoGrainTest, StripsCoverWholeCellsPastTheBox) {
    const PgBytes before = pgOpaqueOf(smoothPicture(PG_W, PG_H, RGBA8, 4), RGBA8);
    const BBOX box(10, 12, 30, 25);  // 19 x 16: cells of 6 reach 24 x 18
    PHOTOGRAIN_EFFECT effect;
    effect.setGrainSize(6);
    effect.setLevels(2);
    const PgBytes got = grainedStore(effect, RGBA8, before, box);
    ASSERT_NO_FAILURE();
    const BBOX reached(10, 12, 12 + 24 - 1, 10 + 18 - 1);
    std::int32_t changed_past_box = 0;
    for (std::int32_t y = 0; y < PG_H; ++y)
        for (std::int32_t x = 0; x < PG_W; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * PG_W + x) * 4;
            const bool same = std::equal(got.begin() + at, got.begin() + at + 4, before.begin() + at);
            const bool inside = x >= reached.left && x <= reached.right && y >= reached.top && y <= reached.bottom;
            if (!inside) {
                EXPECT_TRUE(same) << x << "," << y;
            } else if (!same && (x > box.right || y > box.bottom)) {
                ++changed_past_box;
            }
        }
    EXPECT_GT(changed_past_box, 0) << "the cells past the box are processed and written";
    EXPECT_EQ(effect.viewPaddedWidth(), 24);
    EXPECT_EQ(effect.viewPaddedHeight(), 18);
}

// 255 levels (step 1): in every cell each channel takes its cell's level or
// one above; 1 level (step 255): every colour value is 0 or 255.
TEST_F(PhotoGrainTest, TheLevelRulesAt255LevelsAndAtOne) {
    const PgBytes before = pgOpaqueOf(smoothPicture(PG_W, PG_H, RGBA8, 21), RGBA8);
    constexpr std::int32_t CELL = 5;
    PHOTOGRAIN_EFFECT fine;
    fine.setGrainSize(CELL);
    fine.setLevels(255);
    const PgBytes got = grainedStore(fine, RGBA8, before, PG_ALL);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(fine.viewStep(), 1);
    for (std::int32_t cy = 0; cy + CELL <= PG_H; cy += CELL)
        for (std::int32_t cx = 0; cx + CELL <= PG_W; cx += CELL)
            for (std::size_t k = 1; k < 4; ++k) {
                std::uint8_t low = 255, high = 0;
                for (std::int32_t y = cy; y < cy + CELL; ++y)
                    for (std::int32_t x = cx; x < cx + CELL; ++x) {
                        const std::uint8_t v = got[(static_cast<std::size_t>(y) * PG_W + x) * 4 + k];
                        low = std::min(low, v);
                        high = std::max(high, v);
                    }
                EXPECT_LE(high - low, 1) << "cell " << cx << "," << cy << " channel " << k;
            }

    PHOTOGRAIN_EFFECT coarse;
    coarse.setLevels(1);
    const PgBytes two = grainedStore(coarse, RGBA8, before, PG_ALL);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(coarse.viewStep(), 255);
    std::int32_t zeros = 0, fulls = 0;
    for (std::size_t i = 0; i < two.size(); ++i) {
        if (i % 4 == 0) {
            EXPECT_EQ(two[i], 255);
            continue;
        }
        EXPECT_TRUE(two[i] == 0 || two[i] == 255) << i;
        zeros += two[i] == 0;
        fulls += two[i] == 255;
    }
    EXPECT_GT(zeros, 0);
    EXPECT_GT(fulls, 0);
}

// A clear pixel is kept but its values count in its cell's sums; a cell
// whose pixels are all clear hands its carried error on whole.
TEST_F(PhotoGrainTest, ClearPixelsAreKeptAndCountInTheSums) {
    PgBytes before = pgOpaqueOf(smoothPicture(PG_W, PG_H, RGBA8, 8), RGBA8);
    // Clear pixels with colour bytes: a scattering, and whole cells of 4.
    for (std::int32_t y = 0; y < PG_H; ++y)
        for (std::int32_t x = 0; x < PG_W; ++x) {
            const bool scattered = (x * 7 + y * 3) % 11 == 0;
            const bool clear_cell = (x / 4) % 5 == 2 && (y / 4) % 3 == 1;
            if (!scattered && !clear_cell) continue;
            std::uint8_t* p = &before[(static_cast<std::size_t>(y) * PG_W + x) * 4];
            p[0] = 0;
            p[1] = clear_cell ? 0 : static_cast<std::uint8_t>(180 + x % 50);
        }
    PHOTOGRAIN_EFFECT effect;
    effect.setGrainSize(4);
    effect.setLevels(5);
    const PgBytes got = grainedStore(effect, RGBA8, before, PG_ALL);
    ASSERT_NO_FAILURE();
    for (std::size_t i = 0; i < got.size(); i += 4)
        if (before[i] == 0) EXPECT_TRUE(std::equal(got.begin() + i, got.begin() + i + 4, before.begin() + i)) << i / 4;
    const grain_reference::Outcome want = grainReference(RGBA8, before, PG_ALL, 4, 5, 0);
    EXPECT_TRUE(sameGrain(got, want.px, RGBA8, "photo_grain_clear_pixels"));
    // The clear pixels' red bytes count: zeroed, the other pixels change.
    PgBytes zeroed = before;
    for (std::size_t i = 0; i < zeroed.size(); i += 4)
        if (zeroed[i] == 0) zeroed[i + 1] = 0;
    PHOTOGRAIN_EFFECT again;
    again.setGrainSize(4);
    again.setLevels(5);
    EXPECT_NE(grainedStore(again, RGBA8, zeroed, PG_ALL), got);
}

TEST_F(PhotoGrainTest, AtScaleTwoAGrainOfThreeGivesCellsOfTwo) {
    struct Case {
        std::int32_t scale, grain, cell;
    };
    for (const Case& c : {Case{2, 3, 2}, Case{1, 3, 3}, Case{2, 1, 1}, Case{4, 3, 1}, Case{2, 32, 16}, Case{1, -4, 1}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " grain " << c.grain);
        StorePtr store(FAST_RASTER::make("test"));
        store->_create(64 * static_cast<std::uint32_t>(c.scale), 64 * static_cast<std::uint32_t>(c.scale), RGBA8, 64,
                       64, 72.0f, nullptr, c.scale, FALSE, 0);
        ASSERT_NO_FAILURE();
        PHOTOGRAIN_EFFECT effect;
        effect.setGrainSize(c.grain);
        effect.initEffect(store.get(), RGBA8);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(effect.viewCellSize(), c.cell);
        EXPECT_EQ(effect.viewStep(), 31) << "8 levels";
    }
}

// One effect carries its generator on (the second pass differs and starts
// where the first ended); the recorded copies replay the pass they were
// recorded after.
TEST_F(PhotoGrainTest, TheSessionOpCarriesOnAndTheRecordedCopyReplays) {
    const PgBytes before = smoothPicture(PG_W, PG_H, RGBA8, 5);
    PHOTOGRAIN_OP op;
    op.setGrainSize(4);
    op.setLevels(6);
    PHOTOGRAIN_EFFECT* session_effect = op.viewPhotoGrainEffect();
    ASSERT_NE(session_effect, nullptr);
    EXPECT_FALSE(session_effect->isReplaying());
    const PgBytes first = grainedStore(*session_effect, RGBA8, before, PG_ALL);
    const std::uint32_t start = session_effect->viewRandomState();
    const PgBytes performed = grainedStore(*session_effect, RGBA8, before, PG_ALL);
    ASSERT_NO_FAILURE();
    EXPECT_NE(first, performed) << "two applications differ";
    EXPECT_EQ(session_effect->viewRecordedState(), start);
    EXPECT_TRUE(sameGrain(performed, grainReference(RGBA8, before, PG_ALL, 4, 6, start).px, RGBA8,
                          "photo_grain_second_pass"));

    const std::unique_ptr<PHOTOGRAIN_OP> copy = duplicatedOp(op);
    ASSERT_NE(copy, nullptr);
    PHOTOGRAIN_EFFECT* recorded = copy->viewPhotoGrainEffect();
    ASSERT_NE(recorded, nullptr);
    ASSERT_NE(recorded, session_effect);
    EXPECT_TRUE(recorded->isReplaying());
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_TRUE(sameGrain(grainedStore(*recorded, RGBA8, before, PG_ALL), performed, RGBA8, "photo_grain_copy"));
    EXPECT_NE(grainedStore(*session_effect, RGBA8, before, PG_ALL), performed) << "the session's op carries on";

    const std::unique_ptr<PHOTOGRAIN_EFFECT> effect_copy = duplicatedEffect(*recorded);
    ASSERT_NE(effect_copy, nullptr);
    EXPECT_TRUE(sameGrain(grainedStore(*effect_copy, RGBA8, before, PG_ALL), performed, RGBA8,
                          "photo_grain_effect_copy"));
    EXPECT_TRUE(effect_copy->isEquivalent(recorded));
    effect_copy->setLevels(7);
    EXPECT_FALSE(effect_copy->isEquivalent(recorded));
}

TEST_F(PhotoGrainTest, TheOperationsParametersAndMargin) {
    PHOTOGRAIN_OP op;
    EXPECT_EQ(op.viewKind(), 44);
    EXPECT_EQ(op.viewClassId(), 168);
    EXPECT_EQ(op.viewConstructorFlags(), EFFECT_OP_FLAGS::TWO);
    EXPECT_EQ(op.viewPerformForm(), EFFECT_PERFORM_FORM::NO_SHAPE);
    GEOM_INTERP* interp = nullptr;
    std::int32_t grain = 0, levels = 0;
    op.viewParameters(&interp, &grain, &levels);
    EXPECT_EQ(grain, 3);
    EXPECT_EQ(levels, 8);
    std::int16_t margin = 0;
    op.viewMargin(&margin);
    EXPECT_EQ(margin, 3);
    EXPECT_TRUE(op.dependsOnWholeRegion()) << "the cells are laid from the corner of the area";
    op.setGrainSize(17);
    op.setLevels(200);
    op.viewParameters(nullptr, &grain, &levels);
    EXPECT_EQ(grain, 17);
    EXPECT_EQ(levels, 200);
    op.viewMargin(&margin);
    EXPECT_EQ(margin, 17);
}

// Wild stored grains are held: past the highest cell the pass runs with
// cells of 1024 (the whole picture one cell), below 1 with cells of 1, the
// pixels those of the held cell typed again.
TEST_F(PhotoGrainTest, WildStoredGrainsRunAsTheHeldCell) {
    struct Wild {
        const char* name;
        std::int32_t grain, cell;
    } const CASES[] = {{"highest", INT_MAX, PHOTOGRAIN_EFFECT::CELL_HIGHEST}, {"lowest", INT_MIN, 1}, {"zero", 0, 1}};
    const PgBytes before = smoothPicture(PG_W, PG_H, RGBA8, 7);
    for (const Wild& c : CASES) {
        SCOPED_TRACE(c.name);
        PHOTOGRAIN_EFFECT effect;
        effect.setGrainSize(c.grain);
        effect.setLevels(6);
        effect.setRandomState(21);
        const PgBytes got = grainedStore(effect, RGBA8, before, PG_ALL);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(effect.viewCellSize(), c.cell);
        const grain_reference::Outcome want = grainReference(RGBA8, before, PG_ALL, c.cell, 6, 21);
        EXPECT_TRUE(sameGrain(got, want.px, RGBA8, std::string("photo_grain_wild_") + c.name));
    }
}

class PhotoGrainFileTest : public ObjectRoundTripTest {};

TEST_F(PhotoGrainFileTest, ALoadedEffectKeepsItsBodyAndReplaysFromItsRecordedState) {
    const PgBytes before = smoothPicture(PG_W, PG_H, RGBA8, 9);
    auto* op = new PHOTOGRAIN_OP;
    op->setGrainSize(5);
    op->setLevels(9);
    PHOTOGRAIN_EFFECT* effect = op->viewPhotoGrainEffect();
    ASSERT_NE(effect, nullptr);
    effect->setRandomState(0x01020304u);
    const PgBytes performed = grainedStore(*effect, RGBA8, before, PG_ALL);
    ASSERT_NO_FAILURE();
    const std::vector<std::int32_t> ids = writeObjects("photo_grain_op.q418", {op});
    auto* loaded = readBack<PHOTOGRAIN_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 168);
    EXPECT_EQ(loaded->viewKind(), 44);
    EXPECT_EQ(storedBody(loaded).size(), 200u);
    PHOTOGRAIN_EFFECT* stored = loaded->viewPhotoGrainEffect();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->viewClassId(), 172);
    const std::vector<std::uint8_t> golden = {5, 0, 0, 0, 9, 0, 0, 0, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(storedBody(stored), golden);
    EXPECT_TRUE(stored->isReplaying());
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_TRUE(sameGrain(grainedStore(*stored, RGBA8, before, PG_ALL), performed, RGBA8, "photo_grain_loaded"));
    std::int32_t grain = 0, levels = 0;
    loaded->viewParameters(nullptr, &grain, &levels);
    EXPECT_EQ(grain, 5);
    EXPECT_EQ(levels, 9);
}

// A body of the older 12-byte layout (grain and levels, no recorded state)
// widens with zeros: the loaded effect replays from state 0, the pixels of
// the pass typed again from state 0 at every pass.
TEST_F(PhotoGrainFileTest, AnOlderBodyWidensWithZerosAndReplaysFromStateZero) {
    const PgBytes before = smoothPicture(PG_W, PG_H, RGBA8, 9);
    const std::int32_t id = writeOlderEntity("photo_grain_older.q418", PHOTOGRAIN_EFFECT::CLASS_ID, 12,
                                             StoredBytes(8).i32(0, 5).i32(4, 9).bytes());
    auto* older = readOlder<PHOTOGRAIN_EFFECT>(id);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(storedBody(older), (std::vector<std::uint8_t>{5, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(older->isReplaying());
    const grain_reference::Outcome want = grainReference(RGBA8, before, PG_ALL, 5, 9, 0);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(sameGrain(grainedStore(*older, RGBA8, before, PG_ALL), want.px, RGBA8, "photo_grain_older"));
        EXPECT_EQ(older->viewRecordedState(), 0u);
    }
}

// Key frames: G 2 to 8 and N 4 to 16 at 0.5 give 5 and 10.
TEST_F(PhotoGrainFileTest, KeyFramesBlendGrainAndLevelsTruncated) {
    checkKeyFrames<PHOTOGRAIN_EFFECT>(
        [](PERS_OBJECT_FILE*) {
            auto* effect = new PHOTOGRAIN_EFFECT;
            effect->setGrainSize(2);
            effect->setLevels(4);
            return effect;
        },
        [](PERS_OBJECT* object) {
            static_cast<PHOTOGRAIN_EFFECT*>(object)->setGrainSize(8);
            static_cast<PHOTOGRAIN_EFFECT*>(object)->setLevels(16);
        },
        [&](PHOTOGRAIN_EFFECT* effect, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.5f));
            EXPECT_EQ(effect->viewGrainSize(), 5);
            EXPECT_EQ(effect->viewLevels(), 10);
            EXPECT_FALSE(effect->interpolateObjects(&to, &from, 0.5f)) << "the second version must be newer";
        });
}

}  // namespace
