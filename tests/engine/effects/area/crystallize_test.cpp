// Crystallize: the facets against the effect typed again (pictures of every
// store kind, boxes inside the picture, cells and randomness at and beyond
// their ranges), the exact lattice at randomness 0, the generator carried
// on by one effect and started from 0 by a new one, the recorded copy
// replaying its facets before and after an object file holds it, the
// pixels no triangle reaches, the operation's cell rules, its key frames,
// and the pixel-vector road refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "area_stores.h"
#include "engine/effects/area/crystallize.h"
#include "engine/foundation/core/points.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/crystallize_reference.h"
#include "support/duplicated.h"
#include "support/golden_image.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using CrBytes = std::vector<std::uint8_t>;

constexpr std::int32_t CR_W = 90, CR_H = 70;

// The store's pixels after the effect ran over the box through the store's
// own road (a committed store of 32-pixel tiles).
CrBytes crystallizedStore(CRYSTALIZE_EFFECT& effect, Otype type, const CrBytes& before, const BBOX& box,
                          std::uint32_t side = 32) {
    return area_stores::effectThroughStore(effect, CR_W, CR_H, type, before, box, side);
}

crystal_reference::Outcome referenceOf(Otype type, const CrBytes& before, const BBOX& box, std::int32_t cell,
                                       std::int32_t randomness, std::uint32_t state) {
    const crystal_reference::Picture picture{CR_W, CR_H, pixBytesPerPixel[type], before};
    return crystal_reference::crystallize(picture, {box.top, box.left, box.right, box.bottom}, cell, randomness,
                                          state);
}

testing::AssertionResult sameFacets(const CrBytes& got, const CrBytes& want, Otype type, const std::string& name) {
    return area_stores::samePixels(got, want, CR_W, CR_H, type, name);
}

class CrystallizeTest : public SessionScratchTest {};

TEST_F(CrystallizeTest, FacetsMatchTheEffectTypedAgain) {
    struct Case {
        const char* name;
        Otype type;
        std::int32_t cell, randomness;
        BBOX box;
        std::int32_t reference_cell, reference_randomness;
    };
    const BBOX all(0, 0, CR_W - 1, CR_H - 1);
    const Case cases[] = {
        {"argb_defaults", RGBA8, 10, 5, all, 10, 5},
        {"argb_inner_box", RGBA8, 7, 60, BBOX(5, 9, 80, 61), 7, 60},
        {"argb_small_cells", RGBA8, 3, 100, BBOX(2, 3, 50, 40), 3, 100},
        {"argb_large_cells", RGBA8, 64, 35, all, 64, 35},
        {"grey_alpha", GRAYA8, 12, 30, all, 12, 30},
        {"cmyk", CMYKA8, 9, 80, BBOX(10, 0, CR_W - 1, 55), 9, 80},
        {"grey_one_byte", GRAY8, 11, 45, all, 11, 45},
        // A cell below 3 acts as 3; a stored randomness is held to 0..100.
        {"cell_one", RGBA8, 1, 20, all, 3, 20},
        {"cell_negative", RGBA8, -8, 20, all, 3, 20},
        {"randomness_above", RGBA8, 8, 250, all, 8, 100},
        {"randomness_below", RGBA8, 8, -20, all, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A cut-out picture: the alpha is averaged like the colours.
        const CrBytes before = smoothPicture(CR_W, CR_H, c.type, 7);
        CRYSTALIZE_EFFECT effect;
        effect.setCellSize(c.cell);
        effect.setRandomness(c.randomness);
        const CrBytes got = crystallizedStore(effect, c.type, before, c.box);
        ASSERT_NO_FAILURE();
        const crystal_reference::Outcome want =
            referenceOf(c.type, before, c.box, c.reference_cell, c.reference_randomness, 0);
        EXPECT_FALSE(want.overran) << "a strip asked a row past its end";
        EXPECT_FALSE(want.outside_mask) << "a triangle left its mask";
        EXPECT_TRUE(sameFacets(got, want.px, c.type, std::string("crystallize_") + c.name));
        EXPECT_NE(got, before);
        EXPECT_EQ(effect.viewRandomState(), want.state) << "the draws of the pass";
        EXPECT_EQ(effect.viewRecordedState(), 0u) << "a new effect's first pass starts from 0";
    }
}

// At randomness 0 every point lies on the staggered lattice, rows 0.866
// cells apart from half a row above the box, odd rows half a cell to the
// left; the same picture gives the same facets from any state.
TEST_F(CrystallizeTest, RandomnessZeroLaysTheExactLattice) {
    const BBOX box(4, 6, 77, 60);
    const CrBytes before = smoothPicture(CR_W, CR_H, RGBA8, 3);
    StorePtr store = area_stores::committedStore(CR_W, CR_H, RGBA8, before, 32);
    CRYSTALIZE_EFFECT effect;
    effect.setCellSize(10);
    effect.setRandomness(0);
    effect.initEffect(store.get(), RGBA8);
    effect.setAttributes(box, BBOX(), FALSE, FALSE);
    ASSERT_NO_FAILURE();
    const float r = 10 * 0.866f;
    float y = static_cast<float>(box.top) - r * 0.5f;
    int rows = 0;
    do {
        ++rows;
        SCOPED_TRACE(testing::Message() << "row " << rows);
        const std::vector<CRYSTAL_POINT>& row = effect.viewCurrentRow();
        const std::int32_t start = rows % 2 == 0 ? box.left : box.left - 5;
        const auto want_y = static_cast<std::int32_t>(y + 0.5f);
        ASSERT_GE(row.size(), 2u);
        for (std::size_t k = 0; k < row.size(); ++k) {
            EXPECT_EQ(row[k].x, start + 10 * static_cast<std::int32_t>(k));
            EXPECT_EQ(row[k].y, want_y);
        }
        EXPECT_GE(row.back().x, box.right);
        EXPECT_LT(row[row.size() - 2].x, box.right);
        y += r;
    } while (effect.nextRow());
    EXPECT_GT(static_cast<float>(effect.viewCurrentRow().front().y) + 0.5f, static_cast<float>(box.bottom));
    EXPECT_EQ(rows, 8);
    effect.releaseBuffers();

    CRYSTALIZE_EFFECT again;
    again.setRandomness(0);
    again.setRandomState(0x9e3779b9u);
    const CrBytes first = crystallizedStore(effect, RGBA8, before, box);
    const CrBytes second = crystallizedStore(effect, RGBA8, before, box);
    const CrBytes third = crystallizedStore(again, RGBA8, before, box);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);

    // The pixels of the box no triangle reaches keep their values, and lie
    // on its outermost rows and columns.
    const crystal_reference::Outcome want = referenceOf(RGBA8, before, box, 10, 0, 0);
    EXPECT_TRUE(sameFacets(first, want.px, RGBA8, "crystallize_lattice"));
    std::int32_t unreached = 0;
    for (std::int32_t py = box.top; py <= box.bottom; ++py)
        for (std::int32_t px = box.left; px <= box.right; ++px) {
            const std::size_t at = static_cast<std::size_t>(py) * CR_W + px;
            if (want.reached[at]) continue;
            ++unreached;
            EXPECT_TRUE(py == box.top || py == box.bottom || px == box.left || px == box.right) << px << "," << py;
            EXPECT_TRUE(std::equal(first.begin() + at * 4, first.begin() + at * 4 + 4, before.begin() + at * 4));
        }
    EXPECT_GT(unreached, 0);
}

// The same effect applied twice draws on: the second pass differs and is
// the reference started from the state the first left; a new effect starts
// from 0 again.
TEST_F(CrystallizeTest, OneEffectCarriesItsGeneratorOnAndANewOneStartsFromZero) {
    const BBOX all(0, 0, CR_W - 1, CR_H - 1);
    const CrBytes before = smoothPicture(CR_W, CR_H, RGBA8, 12);
    CRYSTALIZE_EFFECT effect;
    effect.setRandomness(70);
    const CrBytes first = crystallizedStore(effect, RGBA8, before, all);
    const crystal_reference::Outcome first_want = referenceOf(RGBA8, before, all, 10, 70, 0);
    EXPECT_TRUE(sameFacets(first, first_want.px, RGBA8, "crystallize_first"));
    const CrBytes second = crystallizedStore(effect, RGBA8, before, all);
    ASSERT_NO_FAILURE();
    EXPECT_NE(first, second);
    EXPECT_EQ(effect.viewRecordedState(), first_want.state) << "the second pass records where it started";
    const crystal_reference::Outcome second_want = referenceOf(RGBA8, before, all, 10, 70, first_want.state);
    EXPECT_TRUE(sameFacets(second, second_want.px, RGBA8, "crystallize_second"));
    CRYSTALIZE_EFFECT fresh;
    fresh.setRandomness(70);
    EXPECT_EQ(crystallizedStore(fresh, RGBA8, before, all), first);
}

// A recorded copy (the operation's duplicate) replays the pixels of the
// pass it was recorded after, every time, and so does the copy an object
// file gives back, whose body holds the cell, the randomness and the state.
TEST_F(CrystallizeTest, TheRecordedCopyReplaysItsPassBeforeAndAfterAFile) {
    const BBOX box(3, 2, 85, 66);
    const CrBytes before = smoothPicture(CR_W, CR_H, RGBA8, 5);
    CRYSTALIZE_OP op;
    op.setCellSize(8);
    op.setRandomness(90);
    CRYSTALIZE_EFFECT* session_effect = op.viewCrystalizeEffect();
    ASSERT_NE(session_effect, nullptr);
    EXPECT_FALSE(session_effect->isReplaying());
    crystallizedStore(*session_effect, RGBA8, before, box);
    const std::uint32_t start = session_effect->viewRandomState();
    const CrBytes performed = crystallizedStore(*session_effect, RGBA8, before, box);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(session_effect->viewRecordedState(), start);

    const std::unique_ptr<CRYSTALIZE_OP> copy = duplicatedOp(op);
    ASSERT_NE(copy, nullptr);
    CRYSTALIZE_EFFECT* recorded = copy->viewCrystalizeEffect();
    ASSERT_NE(recorded, nullptr);
    ASSERT_NE(recorded, session_effect);
    EXPECT_TRUE(recorded->isReplaying());
    EXPECT_TRUE(sameFacets(crystallizedStore(*recorded, RGBA8, before, box), performed, RGBA8, "crystallize_copy_1"));
    EXPECT_TRUE(sameFacets(crystallizedStore(*recorded, RGBA8, before, box), performed, RGBA8, "crystallize_copy_2"));
    // The session's op carries on.
    EXPECT_NE(crystallizedStore(*session_effect, RGBA8, before, box), performed);

    // The effect's duplicate replays too.
    const std::unique_ptr<CRYSTALIZE_EFFECT> effect_copy = duplicatedEffect(*recorded);
    ASSERT_NE(effect_copy, nullptr);
    EXPECT_TRUE(sameFacets(crystallizedStore(*effect_copy, RGBA8, before, box), performed, RGBA8,
                           "crystallize_effect_copy"));
    EXPECT_TRUE(effect_copy->isEquivalent(recorded));
    effect_copy->setRandomness(91);
    EXPECT_FALSE(effect_copy->isEquivalent(recorded));
}

class CrystallizeFileTest : public ObjectRoundTripTest {};

TEST_F(CrystallizeFileTest, ALoadedEffectKeepsItsBodyAndReplaysFromItsRecordedState) {
    const BBOX box(0, 0, CR_W - 1, CR_H - 1);
    const CrBytes before = smoothPicture(CR_W, CR_H, RGBA8, 9);
    auto* op = new CRYSTALIZE_OP;
    op->setCellSize(13);
    op->setRandomness(40);
    CRYSTALIZE_EFFECT* effect = op->viewCrystalizeEffect();
    ASSERT_NE(effect, nullptr);
    effect->setRandomState(0x01020304u);
    const CrBytes performed = crystallizedStore(*effect, RGBA8, before, box);
    ASSERT_NO_FAILURE();
    const std::vector<std::int32_t> ids = writeObjects("crystallize_op.q418", {op});
    auto* loaded = readBack<CRYSTALIZE_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 177);
    EXPECT_EQ(loaded->viewKind(), 46);
    EXPECT_EQ(storedBody(loaded).size(), 200u);
    CRYSTALIZE_EFFECT* stored = loaded->viewCrystalizeEffect();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->viewClassId(), 176);
    const std::vector<std::uint8_t> golden = {13, 0, 0, 0, 40, 0, 0, 0, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(storedBody(stored), golden);
    EXPECT_TRUE(stored->isReplaying());
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_TRUE(sameFacets(crystallizedStore(*stored, RGBA8, before, box), performed, RGBA8, "crystallize_loaded"));
    GEOM_INTERP* interp = nullptr;
    std::int32_t cell = 0, randomness = 0;
    loaded->viewParameters(&interp, &cell, &randomness);
    EXPECT_EQ(cell, 13);
    EXPECT_EQ(randomness, 40);
}

// Key frames: cells 10 and 21 give 15 at 0.5 (15.5 truncated), randomness 0
// and 100 give 50.
TEST_F(CrystallizeFileTest, KeyFramesBlendCellAndRandomnessTruncated) {
    checkKeyFrames<CRYSTALIZE_EFFECT>(
        [](PERS_OBJECT_FILE*) {
            auto* effect = new CRYSTALIZE_EFFECT;
            effect->setRandomness(0);
            return effect;
        },
        [](PERS_OBJECT* object) {
            static_cast<CRYSTALIZE_EFFECT*>(object)->setCellSize(21);
            static_cast<CRYSTALIZE_EFFECT*>(object)->setRandomness(100);
        },
        [&](CRYSTALIZE_EFFECT* effect, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.5f));
            EXPECT_EQ(effect->viewCellSize(), 15);
            EXPECT_EQ(effect->viewRandomness(), 50);
            EXPECT_FALSE(effect->interpolateObjects(&to, &from, 0.5f)) << "the second version must be newer";
        });
}

TEST_F(CrystallizeTest, TheOperationHoldsItsCellAndScalesIt) {
    CRYSTALIZE_OP op;
    GEOM_INTERP* interp = nullptr;
    std::int32_t cell = 0, randomness = 0;
    op.viewParameters(&interp, &cell, &randomness);
    EXPECT_EQ(cell, 10);
    EXPECT_EQ(randomness, 5);
    EXPECT_EQ(op.viewKind(), 46);
    std::int16_t margin = 0;
    op.viewMargin(&margin);
    EXPECT_EQ(margin, 10) << "trunc(1.05 x 10)";
    op.setRandomness(100);
    op.setCellSize(33);
    op.viewMargin(&margin);
    EXPECT_EQ(margin, 66);
    op.setRandomness(400);
    op.viewMargin(&margin);
    EXPECT_EQ(margin, 66) << "the randomness held to 100";

    struct SetCase {
        std::int32_t set, want;
    };
    for (const SetCase& c : {SetCase{100, 64}, SetCase{64, 64}, SetCase{2, 2}}) {
        op.setCellSize(c.set);
        op.viewParameters(nullptr, &cell, nullptr);
        EXPECT_EQ(cell, c.want) << c.set;
    }
    struct ScaleCase {
        std::int32_t cell;
        float sx, sy;
        std::int32_t want;
    };
    const ScaleCase scales[] = {{10, 2.0f, 2.0f, 20}, {10, 1.0005f, 0.9995f, 10}, {10, 10.0f, 10.0f, 64},
                                {10, 0.1f, 0.1f, 3},  {10, 1.5f, 2.5f, 20},        {30, 3.0f, 1.0f, 60}};
    for (const ScaleCase& c : scales) {
        SCOPED_TRACE(testing::Message() << c.cell << " by " << c.sx << ", " << c.sy);
        op.setCellSize(c.cell);
        op.scale(c.sx, c.sy, FLOAT_POINT(0.0f, 0.0f));
        ASSERT_NO_FAILURE();
        op.viewParameters(nullptr, &cell, nullptr);
        EXPECT_EQ(cell, c.want);
    }
    // Scaling the object scales the cell twice (capped at 64).
    const ScaleCase scale_by[] = {{10, 2.0f, 2.0f, 40}, {10, 1.5f, 1.5f, 22}, {20, 2.0f, 2.0f, 64}, {12, 1.0f, 1.0f, 12}};
    for (const ScaleCase& c : scale_by) {
        SCOPED_TRACE(testing::Message() << c.cell << " scaled by " << c.sx);
        op.setCellSize(c.cell);
        BRED_OP* replacement = nullptr;
        op.scaleBy(nullptr, nullptr, BBOX(), c.sx, c.sy, LONG_POINT(0, 0), &replacement);
        ASSERT_NO_FAILURE();
        op.viewParameters(nullptr, &cell, nullptr);
        EXPECT_EQ(cell, c.want);
    }

    // copyTo only into another crystallize op.
    CRYSTALIZE_OP other;
    op.setCellSize(17);
    op.setRandomness(44);
    EXPECT_FALSE(op.isEquivalent(&other));
    op.copyTo(&other);
    other.viewParameters(nullptr, &cell, &randomness);
    EXPECT_EQ(cell, 17);
    EXPECT_EQ(randomness, 44);
    EXPECT_TRUE(op.isEquivalent(&other));
    EXPECT_TRUE(op.dependsOnWholeRegion());
}

// Crystallize has no pixel-vector road: a pass that takes it is refused.
TEST_F(CrystallizeTest, ThePixelVectorRoadIsRefused) {
    CRYSTALIZE_EFFECT effect;
    EXPECT_TRUE(effect.performsWholeArea(RGBA8));
    EXPECT_FALSE(effect.performsByTiles());
    PIX_VEC_LIST list(64, RGBA8);
    effect.loadPixelData(&list);
    EXPECT_EQ(statusCode(), -3);
    clearError();
}

}  // namespace
