// Diffuse: the generator against the C library's rand, the pass over one
// tile and over several against the effect typed again (modes, blocks, distances, boxes,
// cut-out pixels), distance 0, corner blocks and blocks without candidates,
// the modes' rules, a quarter of the blocks at scale 2, two passes
// differing, blocks cut by tile edges filled from one source block, the
// recorded copy replaying before and after an object file holds it, key
// frames and the operation's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "area_stores.h"
#include "engine/effects/area/diffuse.h"
#include "engine/foundation/core/points.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/diffuse_reference.h"
#include "support/duplicated.h"
#include "support/golden_image.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using DfBytes = std::vector<std::uint8_t>;

constexpr std::int32_t DF_W = 90, DF_H = 70;
const BBOX DF_ALL(0, 0, DF_W - 1, DF_H - 1);

DfBytes diffusedStore(DIFFUSE_EFFECT& effect, const DfBytes& before, const BBOX& box, std::uint32_t side,
                      std::int32_t w = DF_W, std::int32_t h = DF_H) {
    return area_stores::effectThroughStore(effect, w, h, RGBA8, before, box, side);
}

// Opaque pixels that name their place: R = x, G = y, B = 77.
DfBytes dfPlacedPixels(std::int32_t w, std::int32_t h) {
    DfBytes out(static_cast<std::size_t>(w) * h * 4);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &out[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = 255;
            p[1] = static_cast<std::uint8_t>(x);
            p[2] = static_cast<std::uint8_t>(y);
            p[3] = 77;
        }
    return out;
}

testing::AssertionResult sameDiffuse(const DfBytes& got, const DfBytes& want, const std::string& name,
                                     std::int32_t w = DF_W, std::int32_t h = DF_H) {
    return imagesMatch(GOLDEN_VIEW::of(got.data(), w, h, 4, 0, true), GOLDEN_VIEW::of(want.data(), w, h, 4, 0, true), 0,
                       name);
}

class DiffuseTest : public SessionScratchTest {};

TEST_F(DiffuseTest, TheGeneratorHasTheContractOfRand) {
    for (const std::uint32_t seed : {0u, 1u, 2u, 12345u, 0x7fffffffu, 0xdeadbeefu}) {
        SCOPED_TRACE(seed);
        DIFFUSE_RANDOM random;
        random.seed(seed);
        std::srand(seed);
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(random.next(), std::rand()) << "draw " << i;
    }
}

TEST_F(DiffuseTest, ThePassMatchesTheEffectTypedAgain) {
    struct Case {
        const char* name;
        std::int32_t size, mode, block;
        BBOX box;
        std::uint32_t seed;
        std::uint32_t side;  // the store's tiles
    };
    const Case cases[] = {
        {"defaults", 3, 0, 1, DF_ALL, 0, 128},
        {"distance_3", 7, 0, 1, DF_ALL, 99, 128},
        {"inner_box", 5, 0, 1, BBOX(7, 11, 60, 52), 4242, 128},
        {"blocks_of_3", 9, 0, 3, DF_ALL, 5, 128},
        {"blocks_of_4_inner", 12, 0, 4, BBOX(3, 5, 81, 66), 6, 128},
        {"if_lighter", 5, 1, 1, DF_ALL, 7, 128},
        {"if_darker_blocks", 10, -1, 2, DF_ALL, 8, 128},
        // Tiles of 32 from the box's corner: the draws follow them, the
        // blocks they cut keep one source.
        {"tiles_blocks_of_1", 5, 0, 1, DF_ALL, 11, 32},
        {"tiles_blocks_of_3_inner", 15, 0, 3, BBOX(2, 5, 88, 67), 12, 32},
        {"tiles_blocks_of_5_if_darker", 15, -1, 5, DF_ALL, 13, 32},
    };
    const DfBytes before = smoothPicture(DF_W, DF_H, RGBA8, 31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DIFFUSE_EFFECT effect;
        effect.setSize(c.size);
        effect.setMode(c.mode);
        effect.setBodyInt32(DIFFUSE_EFFECT::BLOCK_OFFSET, c.block);
        effect.setRandomState(c.seed);
        const DfBytes got = diffusedStore(effect, before, c.box, c.side);
        ASSERT_NO_FAILURE();
        EXPECT_NE(got, before);
        const auto side = static_cast<std::int32_t>(c.side);
        const DfBytes want = diffuse_reference::diffuse(before, DF_W, DF_H, {c.box.top, c.box.left, c.box.right, c.box.bottom},
                                                        c.size, c.mode, c.block, c.seed, side, side);
        EXPECT_TRUE(sameDiffuse(got, want, std::string("diffuse_") + c.name));
        EXPECT_EQ(effect.viewRecordedState(), c.seed);
    }
}

// Size equal to the block: the pixels are copied as they are (cut-out
// pixels too) and nothing is drawn.
TEST_F(DiffuseTest, DistanceZeroCopiesUnchangedAndDrawsNothing) {
    const DfBytes before = smoothPicture(DF_W, DF_H, RGBA8, 3);
    for (const std::int32_t block : {1, 3}) {
        SCOPED_TRACE(block);
        DIFFUSE_EFFECT effect;
        effect.setBodyInt32(DIFFUSE_EFFECT::BLOCK_OFFSET, block);
        effect.setSize(block);
        effect.setRandomState(555);
        EXPECT_EQ(diffusedStore(effect, before, DF_ALL, 32), before);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(effect.viewPassDistance(), 0);
        EXPECT_EQ(effect.viewDraws(), 0);
        EXPECT_EQ(effect.viewRandomState(), 555u) << "the state does not move";
    }
}

// In a 2 x 1 picture each pixel's one candidate is the other; in a 3 x 3
// picture every pixel's source lies within reach, inside, and not itself;
// a picture of one block has no candidate and keeps its pixels.
TEST_F(DiffuseTest, CornerBlocksHaveFewerCandidatesAndABlockWithoutKeepsItsPixels) {
    const DfBytes pair = dfPlacedPixels(2, 1);
    DIFFUSE_EFFECT swap;
    const DfBytes swapped = diffusedStore(swap, pair, BBOX(0, 0, 1, 0), 32, 2, 1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(swapped[1], 1);
    EXPECT_EQ(swapped[5], 0);
    EXPECT_EQ(swap.viewDraws(), 4) << "two draws a block";

    const DfBytes nine = dfPlacedPixels(3, 3);
    for (std::uint32_t seed = 1; seed < 40; ++seed) {
        DIFFUSE_EFFECT effect;
        effect.setRandomState(seed);
        const DfBytes got = diffusedStore(effect, nine, BBOX(0, 0, 2, 2), 32, 3, 3);
        ASSERT_NO_FAILURE();
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 3; ++x) {
                const std::uint8_t* p = &got[(static_cast<std::size_t>(y) * 3 + x) * 4];
                EXPECT_LE(std::abs(p[1] - x), 1);
                EXPECT_LE(std::abs(p[2] - y), 1);
                EXPECT_FALSE(p[1] == x && p[2] == y) << "a block never picks itself";
            }
    }

    const DfBytes one_block = dfPlacedPixels(5, 5);
    DIFFUSE_EFFECT lonely;
    lonely.setBodyInt32(DIFFUSE_EFFECT::BLOCK_OFFSET, 5);
    lonely.setSize(15);
    EXPECT_EQ(diffusedStore(lonely, one_block, BBOX(0, 0, 4, 4), 32, 5, 5), one_block);
    EXPECT_EQ(lonely.viewDraws(), 0);
    DfBytes single = dfPlacedPixels(1, 1);
    DIFFUSE_EFFECT alone;
    EXPECT_EQ(diffusedStore(alone, single, BBOX(0, 0, 0, 0), 32, 1, 1), single);
    EXPECT_EQ(alone.viewDraws(), 0);
}

// If lighter: no byte gets darker; if darker: none gets lighter (opaque
// pixels, several tiles, blocks of 1 and 2).
TEST_F(DiffuseTest, TheModesNeverMoveABytePastTheirWay) {
    DfBytes before = smoothPicture(DF_W, DF_H, RGBA8, 13);
    for (std::size_t i = 0; i < before.size(); i += 4) before[i] = 255;
    for (const std::int32_t block : {1, 2}) {
        for (const std::int32_t mode : {1, -1}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " block " << block);
            DIFFUSE_EFFECT effect;
            effect.setMode(mode);
            effect.setBodyInt32(DIFFUSE_EFFECT::BLOCK_OFFSET, block);
            effect.setSize(5 * block);
            const DfBytes got = diffusedStore(effect, before, DF_ALL, 32);
            ASSERT_NO_FAILURE();
            EXPECT_NE(got, before);
            for (std::size_t i = 0; i < got.size(); ++i) {
                if (mode == 1) EXPECT_GE(got[i], before[i]) << i;
                if (mode == -1) EXPECT_LE(got[i], before[i]) << i;
            }
        }
    }
}

// At scale factor 2 one block in four moves (within 2 %): the first draw
// of each block, modulo 4.
TEST_F(DiffuseTest, AtScaleTwoAboutAQuarterOfTheBlocksMove) {
    constexpr std::int32_t SIDE = 160;  // store pixels
    StorePtr store(FAST_RASTER::make("test"));
    store->_create(SIDE * 2, SIDE * 2, RGBA8, 64, 64, 72.0f, nullptr, 2, FALSE, 0);
    ASSERT_NO_FAILURE();
    DfBytes placed(static_cast<std::size_t>(SIDE) * SIDE * 4);
    for (std::int32_t y = 0; y < SIDE; ++y)
        for (std::int32_t x = 0; x < SIDE; ++x) {
            std::uint8_t* p = &placed[(static_cast<std::size_t>(y) * SIDE + x) * 4];
            p[0] = 255;
            p[1] = static_cast<std::uint8_t>(x);
            p[2] = static_cast<std::uint8_t>(y);
            p[3] = 9;
        }
    const BBOX picture_box(0, 0, SIDE * 2 - 1, SIDE * 2 - 1);
    store->putPixelBuffer(RGBA8, picture_box, reinterpret_cast<char*>(placed.data()), FALSE);
    store->commit();
    DIFFUSE_EFFECT effect;
    effect.setRandomState(2024);
    store->effect(picture_box, &effect, 255);
    ASSERT_NO_FAILURE();
    // The store pixels of the box lead the buffer.
    DfBytes got = pixelsOf(store.get(), RGBA8, picture_box);
    got.resize(placed.size());
    std::int32_t moved = 0;
    for (std::size_t i = 0; i < got.size(); i += 4) moved += got[i + 1] != placed[i + 1] || got[i + 2] != placed[i + 2];
    const double share = static_cast<double>(moved) / (SIDE * SIDE);
    EXPECT_NEAR(share, 0.25, 0.02);
    EXPECT_EQ(effect.viewDraws(), SIDE * SIDE + moved);
}

// The same effect over the same picture twice: its generator carries on.
TEST_F(DiffuseTest, OnePictureDiffusedTwiceDiffers) {
    const DfBytes before = smoothPicture(DF_W, DF_H, RGBA8, 17);
    DIFFUSE_EFFECT effect;
    const DfBytes first = diffusedStore(effect, before, DF_ALL, 64);
    const std::uint32_t second_seed = effect.viewRandomState();
    const DfBytes second = diffusedStore(effect, before, DF_ALL, 64);
    ASSERT_NO_FAILURE();
    EXPECT_NE(first, second);
    EXPECT_EQ(effect.viewRecordedState(), second_seed);
    EXPECT_NE(second_seed, 0u);
}

// Blocks of 3 and 5 over tiles of 32: a block cut by a tile's edge takes
// all of its pixels (those whose source is inside) from one source block.
TEST_F(DiffuseTest, ABlockCutByATileEdgeIsFilledFromOneSourceBlock) {
    const DfBytes before = dfPlacedPixels(DF_W, DF_H);
    for (const std::int32_t block : {3, 5}) {
        SCOPED_TRACE(block);
        DIFFUSE_EFFECT effect;
        effect.setBodyInt32(DIFFUSE_EFFECT::BLOCK_OFFSET, block);
        effect.setSize(5 * block);
        effect.setRandomState(static_cast<std::uint32_t>(block) * 1000u);
        const BBOX box(1, 2, DF_W - 1, DF_H - 1);
        const DfBytes got = diffusedStore(effect, before, box, 32);
        ASSERT_NO_FAILURE();
        std::int32_t cut_and_moved = 0;
        for (std::int32_t by = box.top; by <= box.bottom; by += block)
            for (std::int32_t bx = box.left; bx <= box.right; bx += block) {
                // Tiles are laid from the box's corner.
                const bool cut = ((bx - box.left) / 32 != (std::min(bx + block - 1, box.right) - box.left) / 32) ||
                                 ((by - box.top) / 32 != (std::min(by + block - 1, box.bottom) - box.top) / 32);
                std::set<std::pair<int, int>> offsets;
                for (std::int32_t y = by; y < by + block && y <= box.bottom; ++y)
                    for (std::int32_t x = bx; x < bx + block && x <= box.right; ++x) {
                        const std::uint8_t* p = &got[(static_cast<std::size_t>(y) * DF_W + x) * 4];
                        offsets.insert({p[1] - x, p[2] - y});
                    }
                // Pixels whose source lies outside the picture keep theirs.
                offsets.erase({0, 0});
                EXPECT_LE(offsets.size(), 1u) << "block at " << bx << "," << by;
                if (cut && !offsets.empty()) ++cut_and_moved;
            }
        EXPECT_GT(cut_and_moved, 10);
    }
}

TEST_F(DiffuseTest, TheSessionOpCarriesOnAndTheRecordedCopyReplays) {
    const DfBytes before = smoothPicture(DF_W, DF_H, RGBA8, 5);
    DIFFUSE_OP op;
    op.setBlockSize(2);
    DIFFUSE_EFFECT* session_effect = op.viewDiffuseEffect();
    ASSERT_NE(session_effect, nullptr);
    EXPECT_FALSE(session_effect->isReplaying());
    diffusedStore(*session_effect, before, DF_ALL, 32);
    const std::uint32_t start = session_effect->viewRandomState();
    const DfBytes performed = diffusedStore(*session_effect, before, DF_ALL, 32);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(session_effect->viewRecordedState(), start);

    const std::unique_ptr<DIFFUSE_OP> copy = duplicatedOp(op);
    ASSERT_NE(copy, nullptr);
    DIFFUSE_EFFECT* recorded = copy->viewDiffuseEffect();
    ASSERT_NE(recorded, nullptr);
    ASSERT_NE(recorded, session_effect);
    EXPECT_TRUE(recorded->isReplaying());
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_TRUE(sameDiffuse(diffusedStore(*recorded, before, DF_ALL, 32), performed, "diffuse_copy"));
    EXPECT_NE(diffusedStore(*session_effect, before, DF_ALL, 32), performed) << "the session's op carries on";

    const std::unique_ptr<DIFFUSE_EFFECT> effect_copy = duplicatedEffect(*recorded);
    ASSERT_NE(effect_copy, nullptr);
    EXPECT_TRUE(sameDiffuse(diffusedStore(*effect_copy, before, DF_ALL, 32), performed, "diffuse_effect_copy"));
    EXPECT_TRUE(effect_copy->isEquivalent(recorded));
    effect_copy->setMode(-1);
    EXPECT_FALSE(effect_copy->isEquivalent(recorded));
}

TEST_F(DiffuseTest, TheOperationsParametersBlockSizeAndScale) {
    DIFFUSE_OP op;
    EXPECT_EQ(op.viewKind(), 45);
    EXPECT_EQ(op.viewClassId(), 174);
    EXPECT_EQ(op.viewConstructorFlags(), EFFECT_OP_FLAGS::TWO);
    EXPECT_EQ(op.viewPerformForm(), EFFECT_PERFORM_FORM::NO_SHAPE);
    GEOM_INTERP* interp = nullptr;
    std::int32_t mode = 9, size = 0, block = 0;
    op.viewParameters(&interp, &mode, &size, &block);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(block, 1);
    EXPECT_TRUE(op.dependsOnWholeRegion()) << "the blocks are laid from the corner of the area";
    // The same odd number of blocks at the new block size.
    struct BlockCase {
        std::int32_t size_before, block_before, block, size;
    };
    for (const BlockCase& c : {BlockCase{3, 1, 4, 12}, BlockCase{15, 3, 2, 10}, BlockCase{4, 2, 5, 5},
                               BlockCase{14, 2, 1, 7}}) {
        SCOPED_TRACE(testing::Message() << c.size_before << " " << c.block_before << " -> " << c.block);
        op.viewDiffuseEffect()->setBodyInt32(DIFFUSE_EFFECT::BLOCK_OFFSET, c.block_before);
        op.setSize(c.size_before);
        op.setBlockSize(c.block);
        op.viewParameters(nullptr, nullptr, &size, &block);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(block, c.block);
    }
    op.setMode(-1);
    op.viewParameters(nullptr, &mode, nullptr, nullptr);
    EXPECT_EQ(mode, -1);

    // Scale by (sx, sy), x = sx + sy: distance trunc((x d + 1) / 2) in
    // 0..10, block trunc(x block / 2) in 1..5.
    struct ScaleCase {
        float sx, sy;
        std::int32_t size_before, block_before, size, block;
    };
    for (const ScaleCase& c : {ScaleCase{2.0f, 2.0f, 3, 1, 10, 2}, ScaleCase{1.0f, 1.0f, 9, 3, 9, 3},
                               ScaleCase{0.5f, 0.5f, 9, 3, 3, 1}, ScaleCase{10.0f, 10.0f, 21, 1, 105, 5},
                               ScaleCase{1.0005f, 1.0f, 5, 1, 5, 1}}) {
        SCOPED_TRACE(testing::Message() << c.sx << " x " << c.sy);
        op.viewDiffuseEffect()->setBodyInt32(DIFFUSE_EFFECT::BLOCK_OFFSET, c.block_before);
        op.setSize(c.size_before);
        op.scale(c.sx, c.sy, FLOAT_POINT(0.0f, 0.0f));
        ASSERT_NO_FAILURE();
        op.viewParameters(nullptr, nullptr, &size, &block);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(block, c.block);
    }
}

// Wild stored sizes and blocks are held: the block to 1..16, the distance
// to 0..16 (a neighbourhood of at most 16 x 33 pixels a side); the pixels
// those of the held pass typed again (distance 0 the picture unchanged).
TEST_F(DiffuseTest, WildStoredSizesAndBlocksRunAsTheHeldPass) {
    struct Wild {
        const char* name;
        std::int32_t size, block;
        std::int32_t held_size, held_block, held_distance;
    } const CASES[] = {
        {"highest_size", INT_MAX, 1, 2 * DIFFUSE_EFFECT::DISTANCE_HIGHEST + 1, 1, DIFFUSE_EFFECT::DISTANCE_HIGHEST},
        {"highest_block", 200, INT_MAX, 200, DIFFUSE_EFFECT::BLOCK_HIGHEST, 5},
        {"negative_block", 9, -7, 9, 1, 4},
        {"lowest_size", INT_MIN, 1, 1, 1, 0},
    };
    const DfBytes before = smoothPicture(DF_W, DF_H, RGBA8, 23);
    // A small box: a distance of 16 weighs 33 x 33 candidates a block.
    const BBOX box(20, 30, 49, 34);
    for (const Wild& c : CASES) {
        SCOPED_TRACE(c.name);
        DIFFUSE_EFFECT effect;
        effect.setBodyInt32(4, c.size);
        effect.setBodyInt32(DIFFUSE_EFFECT::BLOCK_OFFSET, c.block);
        effect.setRandomState(77);
        const DfBytes got = diffusedStore(effect, before, box, 32);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(effect.viewPassBlock(), c.held_block);
        EXPECT_EQ(effect.viewPassDistance(), c.held_distance);
        const DfBytes want = c.held_distance == 0
                                 ? before
                                 : diffuse_reference::diffuse(before, DF_W, DF_H, {box.top, box.left, box.right, box.bottom},
                                                              c.held_size, 0, c.held_block, 77, 32, 32);
        EXPECT_TRUE(sameDiffuse(got, want, std::string("diffuse_wild_") + c.name));
    }
}

class DiffuseFileTest : public ObjectRoundTripTest {};

TEST_F(DiffuseFileTest, ALoadedEffectKeepsItsBodyAndReplaysFromItsRecordedSeed) {
    const DfBytes before = smoothPicture(DF_W, DF_H, RGBA8, 9);
    auto* op = new DIFFUSE_OP;
    op->setBlockSize(3);
    op->setMode(1);
    DIFFUSE_EFFECT* effect = op->viewDiffuseEffect();
    ASSERT_NE(effect, nullptr);
    effect->setRandomState(0x01020304u);
    const DfBytes performed = diffusedStore(*effect, before, DF_ALL, 32);
    ASSERT_NO_FAILURE();
    const std::vector<std::int32_t> ids = writeObjects("diffuse_op.q418", {op});
    auto* loaded = readBack<DIFFUSE_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 174);
    EXPECT_EQ(loaded->viewKind(), 45);
    DIFFUSE_EFFECT* stored = loaded->viewDiffuseEffect();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->viewClassId(), 173);
    // size 9 at block 3 (three blocks), if lighter, the seed.
    const std::vector<std::uint8_t> golden = {9, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(storedBody(stored), golden);
    EXPECT_TRUE(stored->isReplaying());
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_TRUE(sameDiffuse(diffusedStore(*stored, before, DF_ALL, 32), performed, "diffuse_loaded"));
}

// Bodies of the older 16-byte layout (size, mode, block, no recorded seed)
// widen with zeros: the loaded effect replays from seed 0, the pixels of the
// pass typed again from 0 at every pass; a stored block of 0 runs as 1.
TEST_F(DiffuseFileTest, AnOlderBodyWidensWithZerosAndReplaysFromSeedZero) {
    struct Older {
        const char* name;
        std::int32_t size, mode, block;
        std::int32_t runs_as;  // the block of the pass
    } const CASES[] = {
        {"blocks_of_3_if_lighter", 9, 1, 3, 3},
        {"block_0_runs_as_1", 5, -1, 0, 1},
    };
    const DfBytes before = smoothPicture(DF_W, DF_H, RGBA8, 9);
    for (const Older& c : CASES) {
        SCOPED_TRACE(c.name);
        const std::int32_t id =
            writeOlderEntity(std::string("diffuse_") + c.name + ".q418", DIFFUSE_EFFECT::CLASS_ID, 16,
                             StoredBytes(12).i32(0, c.size).i32(4, c.mode).i32(8, c.block).bytes());
        auto* older = readOlder<DIFFUSE_EFFECT>(id);
        ASSERT_NE(older, nullptr);
        const std::vector<std::uint8_t> body = storedBody(older);
        ASSERT_EQ(body.size(), 16u);
        EXPECT_EQ(std::vector<std::uint8_t>(body.begin() + 12, body.end()), std::vector<std::uint8_t>(4, 0));
        EXPECT_TRUE(older->isReplaying());
        const DfBytes want = diffuse_reference::diffuse(before, DF_W, DF_H, {0, 0, DF_W - 1, DF_H - 1}, c.size,
                                                        c.mode, c.runs_as, 0, 32, 32);
        ASSERT_NE(want, before);
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_TRUE(sameDiffuse(diffusedStore(*older, before, DF_ALL, 32), want, std::string("diffuse_") + c.name));
            EXPECT_EQ(older->viewPassBlock(), c.runs_as);
        }
    }
}

// Key frames: blocks 1 and 3 give 2 at 0.5; sizes 3 and 15 give 9, which at
// block 2 is (9 / 2 - 1) >> 1 = 1 block each way: size 6.
TEST_F(DiffuseFileTest, KeyFramesBlendBlockAndDistance) {
    checkKeyFrames<DIFFUSE_EFFECT>(
        [](PERS_OBJECT_FILE*) { return new DIFFUSE_EFFECT; },
        [](PERS_OBJECT* object) {
            auto* effect = static_cast<DIFFUSE_EFFECT*>(object);
            effect->setSize(15);
            effect->setBodyInt32(DIFFUSE_EFFECT::BLOCK_OFFSET, 3);
        },
        [&](DIFFUSE_EFFECT* effect, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.5f));
            EXPECT_EQ(effect->viewBlockSize(), 2);
            EXPECT_EQ(effect->viewSize(), 6);
            EXPECT_FALSE(effect->interpolateObjects(&to, &from, 0.5f)) << "the second version must be newer";
        });
}

}  // namespace
