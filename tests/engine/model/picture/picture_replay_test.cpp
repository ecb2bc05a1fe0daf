// The picture's replay engine: lenses of an inverting and a 3 x 3 mean
// operation replayed over tiled stores, compared byte for byte with a plain
// reference and with a replay over one whole-picture tile; the change note's
// two boxes, the edge cases of the replay calls, a cancel during the copy
// back, the missing snapshot store and counts of more than 65,535 tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "support/picture_pixels.h"
#include "support/replay_ops.h"
#include "support/session_test.h"
#include "picture_on_file_test.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

struct CountingStoreDeleter {
    void operator()(WriteCountingStore* store) const {
        store->freeData();
        delete store;
    }
};
using CountingStore = std::unique_ptr<WriteCountingStore, CountingStoreDeleter>;

// Four overlapping lenses of a 256 x 192 picture (top, left, right, bottom).
const BBOX REPLAY_LENS_A(10, 10, 120, 90), REPLAY_LENS_B(40, 50, 160, 130), REPLAY_LENS_C(5, 100, 200, 60), REPLAY_LENS_D(60, 20, 140, 150);

struct LensPlan {
    BBOX box;  // top, left, right, bottom
    bool mean;
};

class PictureReplayTest : public SessionScratchTest {
public:
    void TearDown() override {
        if (picture_) picture_->setDisplayStore(nullptr);
        picture_.reset();
        stores_.clear();
        SessionScratchTest::TearDown();
    }

    void makePicture(std::int32_t w, std::int32_t h, unsigned seed) {
        w_ = w;
        h_ = h;
        picture_ = std::make_unique<PICTURE>(w, h);
        base_ = opaquePixels(static_cast<std::size_t>(w) * h, seed);
        lenses_.clear();
        plans_.clear();
        replayedOps() = 0;
    }
    BBOX whole() const { return BBOX(0, 0, w_ - 1, h_ - 1); }

    // Lenses over the boxes, of the kinds given in turn.
    void addLenses(const std::vector<BBOX>& boxes, const std::vector<bool>& mean) {
        for (std::size_t i = 0; i < boxes.size(); ++i) addLens(boxes[i], mean[i]);
    }
    // A store of the picture made its display store.
    WriteCountingStore* giveDisplay() {
        WriteCountingStore* display = newStore(64, 64, base_);
        picture_->setDisplayStore(display);
        return display;
    }
    // A lens over the box holding one operation of the kind; the reference
    // takes the lens's region box as the picture sees it.
    LENS* addLens(const BBOX& box, bool mean) {
        REGION* region =
            REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom)), "test");
        LENS* lens = nullptr;
        picture_->addLens(region, &lens);
        EXPECT_NO_FAILURE();
        setOp(lens, mean);
        lenses_.push_back(lens);
        plans_.push_back({lens->viewRegionBox(), mean});
        return lens;
    }
    // The lens's one operation replaced by one of the kind.
    void setOp(LENS* lens, bool mean) {
        for (BRED_OP* op : lens->viewOps()) lens->removeOp(op);
        InvertTestOp invert;
        MeanTestOp average;
        BRED_OP* added = nullptr;
        lens->addOp(mean ? static_cast<BRED_OP*>(&average) : static_cast<BRED_OP*>(&invert), nullptr, &added,
                    picture_.get());
        EXPECT_NO_FAILURE();
        for (std::size_t i = 0; i < lenses_.size(); ++i)
            if (lenses_[i] == lens) plans_[i].mean = mean;
    }

    // A store of the picture's size cut in tiles of the sides, holding the
    // pixels as its committed state, its write record empty.
    WriteCountingStore* newStore(std::uint32_t tile_w, std::uint32_t tile_h, const Pixels& pixels) {
        CountingStore store(new WriteCountingStore);
        store->createBlank(static_cast<std::uint32_t>(w_), static_cast<std::uint32_t>(h_), RGBA8, tile_w, tile_h, 0);
        store->putPixelBuffer(RGBA8, whole(), const_cast<char*>(reinterpret_cast<const char*>(pixels.data())), FALSE);
        store->commit();
        EXPECT_NO_FAILURE();
        store->written.clear();
        stores_.push_back(std::move(store));
        return stores_.back().get();
    }
    Pixels pixels(PIX_STORE* store) { return pixelsOf(store, RGBA8, whole()); }

    // The reference: every lens in order over the base pixels.
    Pixels reference() const {
        Pixels out = base_;
        for (const LensPlan& plan : plans_) applyReference(out, w_, h_, {plan.box, plan.mean});
        return out;
    }
    // A full replay over new stores of the tile size; the target's pixels.
    Pixels fullReplay(std::uint32_t tile_w, std::uint32_t tile_h) {
        WriteCountingStore* work = newStore(tile_w, tile_h, base_);
        WriteCountingStore* target = newStore(tile_w, tile_h, base_);
        picture_->_replay(whole(), whole(), nullptr, work, target, FALSE);
        EXPECT_NO_FAILURE();
        EXPECT_EQ(pixels(work), base_) << "the work store is rolled back";
        return pixels(target);
    }

    // The pixels with the base's inside the box.
    Pixels baseOver(Pixels pixels, const BBOX& box) const {
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            std::memcpy(&pixels[(static_cast<std::size_t>(y) * w_ + box.left) * 4],
                        &base_[(static_cast<std::size_t>(y) * w_ + box.left) * 4],
                        static_cast<std::size_t>(box.viewWidth()) * 4);
        return pixels;
    }
    // Bytes of the pixels outside the box are those of before.
    bool sameOutside(const Pixels& a, const Pixels& b, const BBOX& box) const {
        for (std::int32_t y = 0; y < h_; ++y)
            for (std::int32_t x = 0; x < w_; ++x) {
                if (y >= box.top && y <= box.bottom && x >= box.left && x <= box.right) continue;
                const std::size_t at = (static_cast<std::size_t>(y) * w_ + x) * 4;
                if (std::memcmp(&a[at], &b[at], 4) != 0) return false;
            }
        return true;
    }
    static bool meets(const BBOX& a, const BBOX& b) {
        BBOX m;
        a.intersect(b, m);
        return !m.isEmpty();
    }
    static bool allMeet(const std::vector<BBOX>& boxes, const BBOX& box) {
        for (const BBOX& b : boxes)
            if (!meets(b, box)) return false;
        return true;
    }

    std::int32_t w_ = 0, h_ = 0;
    std::unique_ptr<PICTURE> picture_;
    Pixels base_;
    std::vector<LENS*> lenses_;  // the picture's
    std::vector<LensPlan> plans_;
    std::vector<CountingStore> stores_;
};

// 16 overlapping lenses, inverting and 3 x 3 means in turn.
void sixteenLenses(const std::function<LENS*(const BBOX&, bool)>& add) {
    for (std::int32_t i = 0; i < 16; ++i) {
        const std::int32_t left = 30 + 52 * i, top = 20 + 33 * i;
        add(BBOX(top, left, left + 260, top + 210), i % 2 == 1);
    }
}

// The full replay is the reference; changing lens k and replaying only the
// two boxes of its change note gives the full replay of the new lenses, and
// writes only tiles that meet the replay box (work) or the changed box
// (target).
TEST_F(PictureReplayTest, ChangingOneLensReplaysOnlyItsBoxesAndMatchesAFullReplay) {
    makePicture(1024, 768, 11);
    sixteenLenses([this](const BBOX& b, bool mean) { return addLens(b, mean); });
    WriteCountingStore* work = newStore(128, 128, base_);
    WriteCountingStore* target = newStore(128, 128, base_);
    picture_->_replay(whole(), whole(), nullptr, work, target, FALSE);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(pixels(target), reference());

    for (const std::size_t k : {std::size_t{6}, std::size_t{9}}) {
        SCOPED_TRACE("lens " + std::to_string(k));
        setOp(lenses_[k], !plans_[k].mean);
        BBOX rendered, changed, replay;
        lenses_[k]->viewRenderedBox(picture_.get(), &rendered);
        picture_->noteGraphicChange(lenses_[k], nullptr, rendered, &changed, &replay, FALSE);
        ASSERT_NO_FAILURE();
        BBOX kept_changed, kept_replay;
        picture_->viewChangeBBoxes(&kept_changed, &kept_replay);
        EXPECT_EQ(kept_changed, changed);
        EXPECT_EQ(kept_replay, replay);
        EXPECT_TRUE(meets(changed, rendered));
        BBOX inner;
        replay.intersect(changed, inner);
        EXPECT_EQ(inner, changed) << "the replay box holds the changed box";
        EXPECT_FALSE(replay == whole()) << "a change of one lens replays less than the picture";

        const Pixels before = pixels(target);
        work->written.clear();
        target->written.clear();
        replayedOps() = 0;
        picture_->_replay(changed, replay, nullptr, work, target, FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(pixels(target), reference());
        EXPECT_TRUE(sameOutside(pixels(target), before, changed));
        EXPECT_EQ(pixels(work), base_);
        EXPECT_FALSE(work->written.empty());
        EXPECT_TRUE(allMeet(work->written, replay)) << "the work store is written only over the replay box";
        EXPECT_TRUE(allMeet(target->written, changed)) << "the target is written only over the changed box";
        EXPECT_LT(replayedOps(), 16) << "lenses away from the change are not replayed";
    }
}

// Random lens sets over stores cut in tiles of 64, 96, 128 and 256 pixels:
// the full replay and a replay after one change are the replay over one
// whole-picture tile, which is the plain reference.
TEST_F(PictureReplayTest, TiledReplaysEqualOneWholePictureTile) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        makePicture(300, 220, seed);
        std::mt19937 random(seed);
        auto pick = [&](std::int32_t lo, std::int32_t hi) {
            return std::uniform_int_distribution<std::int32_t>(lo, hi)(random);
        };
        const std::int32_t count = pick(5, 9);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t left = pick(-40, 260), top = pick(-40, 190);
            addLens(BBOX(top, left, left + pick(10, 150), top + pick(10, 120)), pick(0, 1) == 1);
        }
        const Pixels single = fullReplay(static_cast<std::uint32_t>(w_), static_cast<std::uint32_t>(h_));
        ASSERT_EQ(single, reference()) << "seed " << seed;
        for (const std::uint32_t tile : {64u, 96u, 128u, 256u}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", tiles of " + std::to_string(tile));
            EXPECT_EQ(fullReplay(tile, tile), single);
        }
        // One lens changes; each tiling replays its boxes over its previous
        // result.
        std::vector<std::pair<WriteCountingStore*, WriteCountingStore*>> tiled;
        for (const std::uint32_t tile : {64u, 96u, 128u, 256u}) {
            tiled.emplace_back(newStore(tile, tile, base_), newStore(tile, tile, base_));
            picture_->_replay(whole(), whole(), nullptr, tiled.back().first, tiled.back().second, FALSE);
        }
        const std::size_t k = static_cast<std::size_t>(pick(0, count - 1));
        setOp(lenses_[k], !plans_[k].mean);
        BBOX rendered, changed, replay;
        lenses_[k]->viewRenderedBox(picture_.get(), &rendered);
        picture_->noteGraphicChange(lenses_[k], nullptr, rendered, &changed, &replay, FALSE);
        const Pixels expected = fullReplay(static_cast<std::uint32_t>(w_), static_cast<std::uint32_t>(h_));
        EXPECT_EQ(expected, reference());
        for (auto& [work, target] : tiled) {
            picture_->_replay(changed, replay, nullptr, work, target, FALSE);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(pixels(target), expected) << "seed " << seed << ", lens " << k;
        }
        stores_.clear();
        picture_.reset();
    }
}

// The edge cases of the replay calls, each over four lenses of a small
// picture whose display store holds the base pixels.
TEST_F(PictureReplayTest, EdgeCases) {
    struct Row {
        const char* name;
        std::function<void(PictureReplayTest&)> run;
    };
    const std::vector<Row> rows = {
        {"an empty list copies the changed box and widens the root's changed box",
         [](PictureReplayTest& t) {
             const BBOX changed(10, 20, 90, 60);
             std::unique_ptr<GRAPHIC_LIST> empty(GRAPHIC_LIST::create("test"));
             const Pixels other = opaquePixels(static_cast<std::size_t>(t.w_) * t.h_, 77);
             WriteCountingStore* work = t.newStore(64, 64, t.base_);
             WriteCountingStore* target = t.newStore(64, 64, other);
             REGION_LAYER* layer = t.picture_->viewRegionLayer();
             t.picture_->_replay(changed, changed, empty.get(), work, target, FALSE);
             ASSERT_NO_FAILURE();
             EXPECT_EQ(replayedOps(), 0);
             EXPECT_TRUE(work->written.empty());
             EXPECT_EQ(t.pixels(target), t.baseOver(other, changed));
             BBOX root_changed;
             t.picture_->viewChangedBBox(&root_changed);
             BBOX inner;
             root_changed.intersect(changed, inner);
             EXPECT_EQ(inner, changed);
             EXPECT_EQ(t.picture_->viewRegionLayer(), layer);
         }},
        {"a box away from every lens replays none and still copies",
         [](PictureReplayTest& t) {
             const BBOX box(150, 170, 230, 185);
             WriteCountingStore* work = t.newStore(64, 64, t.base_);
             WriteCountingStore* target = t.newStore(64, 64, t.reference());
             t.picture_->_replay(box, box, nullptr, work, target, FALSE);
             ASSERT_NO_FAILURE();
             EXPECT_EQ(replayedOps(), 0);
             EXPECT_TRUE(work->written.empty());
             EXPECT_EQ(t.pixels(target), t.baseOver(t.reference(), box));
         }},
        {"the work store as its own target is not copied into; frozen, it keeps the replay",
         [](PictureReplayTest& t) {
             WriteCountingStore* store = t.newStore(64, 64, t.base_);
             t.picture_->_replay(t.whole(), t.whole(), nullptr, store, store, TRUE);
             ASSERT_NO_FAILURE();
             EXPECT_EQ(replayedOps(), 4);
             EXPECT_EQ(t.pixels(store), t.reference());
         }},
        {"replayUntil with a last graphic not in the list replays the whole list",
         [](PictureReplayTest& t) {
             std::unique_ptr<LENS> stranger(new LENS(
                 nullptr, ImplConstr::detached(LENS::CLASS_ID, LENS::BODY_SIZE, LENS::LINK_SIZE)));
             PIX_STORE* result = nullptr;
             t.picture_->replayUntil(stranger.get(), t.picture_->_viewGraphicList(), t.whole(), &result, FALSE);
             ASSERT_NO_FAILURE();
             ASSERT_NE(result, nullptr);
             EXPECT_EQ(result, t.picture_->viewSnapshotStore());
             EXPECT_EQ(replayedOps(), 4);
             EXPECT_EQ(t.pixels(result), t.reference());
             EXPECT_EQ(t.pixels(t.picture_->viewDisplayStore()), t.base_) << "the base store is not touched";
         }},
        {"replayUntil over folded graphics only replays nothing and hands out the copy",
         [](PictureReplayTest& t) {
             for (std::size_t i = 0; i < 3; ++i) t.lenses_[i]->setFolded(TRUE);
             PIX_STORE* result = nullptr;
             t.picture_->replayUntil(t.lenses_[2], t.picture_->_viewGraphicList(), t.whole(), &result, FALSE);
             for (std::size_t i = 0; i < 3; ++i) t.lenses_[i]->setFolded(FALSE);
             ASSERT_NO_FAILURE();
             ASSERT_NE(result, nullptr);
             EXPECT_EQ(replayedOps(), 0);
             EXPECT_EQ(t.pixels(result), t.base_);
         }},
        {"while updates are suspended, replay and replayUntil only grow the pending box",
         [](PictureReplayTest& t) {
             t.picture_->setUpdatesSuspended(TRUE);
             t.picture_->replay(t.lenses_[1]);
             PIX_STORE* result = nullptr;
             t.picture_->replayUntil(t.lenses_[3], t.picture_->_viewGraphicList(), t.whole(), &result, FALSE);
             t.picture_->setUpdatesSuspended(FALSE);
             ASSERT_NO_FAILURE();
             EXPECT_EQ(replayedOps(), 0);
             EXPECT_EQ(t.pixels(t.picture_->viewDisplayStore()), t.base_);
             const BBOX pending = t.picture_->viewCurrentOpLayer()->viewChangedBBox();
             for (LENS* lens : t.lenses_) {
                 BBOX inner;
                 pending.intersect(lens->viewRegionBox(), inner);
                 EXPECT_EQ(inner, lens->viewRegionBox());
             }
         }},
        {"a change outside the picture gives empty boxes and a replay of them does nothing",
         [](PictureReplayTest& t) {
             BBOX changed, replay;
             t.picture_->noteGraphicChange(t.lenses_[0], nullptr, BBOX(500, 600, 700, 800), &changed, &replay, FALSE);
             ASSERT_NO_FAILURE();
             EXPECT_TRUE(changed.isEmpty());
             EXPECT_TRUE(replay.isEmpty());
             WriteCountingStore* work = t.newStore(64, 64, t.base_);
             WriteCountingStore* target = t.newStore(64, 64, t.reference());
             t.picture_->_replay(changed, replay, nullptr, work, target, FALSE);
             ASSERT_NO_FAILURE();
             EXPECT_EQ(replayedOps(), 0);
             EXPECT_TRUE(target->written.empty());
             EXPECT_EQ(t.pixels(target), t.reference());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        makePicture(256, 192, 5);
        addLenses({REPLAY_LENS_A, REPLAY_LENS_B, REPLAY_LENS_C, REPLAY_LENS_D}, {false, true, true, false});
        giveDisplay();
        replayedOps() = 0;
        row.run(*this);
        EXPECT_FALSE(picture_->isReplaying());
        EXPECT_FALSE(picture_->isReplayingUntil());
        EXPECT_FALSE(picture_->isAccumulating());
        picture_->setDisplayStore(nullptr);
        picture_.reset();
        stores_.clear();
    }
}

// A file that carries the root mark is replayed from it: the work store
// starts from the target's marked pixels over the replay box and only the
// graphics from the mark's ordinal on are replayed.
TEST_F(PictureReplayTest, AReplayStartsAtTheRootMark) {
    makePicture(256, 192, 8);
    addLenses({REPLAY_LENS_A, REPLAY_LENS_B, REPLAY_LENS_C, REPLAY_LENS_D}, {false, true, true, false});
    // The target's committed (and so marked) state: the first two lenses.
    Pixels below = base_;
    for (std::size_t i = 0; i < 2; ++i) applyReference(below, w_, h_, {plans_[i].box, plans_[i].mean});
    WriteCountingStore* target = newStore(64, 64, below);
    const Pixels scribble = opaquePixels(static_cast<std::size_t>(w_) * h_, 99);
    target->putPixelBuffer(RGBA8, whole(), const_cast<char*>(reinterpret_cast<const char*>(scribble.data())), FALSE);
    WriteCountingStore* work = newStore(64, 64, base_);
    picture_->setRootMark(2);
    ASSERT_TRUE(picture_->viewRootMark());
    picture_->_replay(whole(), whole(), nullptr, work, target, FALSE);
    picture_->resetRootMark();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(replayedOps(), 2);
    EXPECT_EQ(pixels(target), reference());
    EXPECT_EQ(pixels(work), base_);
}

// replayOnCurrent replays every graphic (folded ones too) onto a copy of
// the base store, hands the copy out as the snapshot store and makes the
// display store query answer the plain work store. It marks nothing, so
// its lenses here read no pixels below them.
TEST_F(PictureReplayTest, ReplayOnCurrentReplaysEveryGraphicOntoACopy) {
    makePicture(256, 192, 9);
    addLenses({REPLAY_LENS_A, REPLAY_LENS_B, REPLAY_LENS_D}, {false, false, false});
    WriteCountingStore* display = giveDisplay();
    lenses_[0]->setFolded(TRUE);
    PIX_STORE* result = nullptr;
    picture_->replayOnCurrent(nullptr, whole(), &result);
    lenses_[0]->setFolded(FALSE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result, picture_->viewSnapshotStore());
    EXPECT_EQ(picture_->viewStoreChoice(), 1);
    EXPECT_EQ(replayedOps(), 3);
    EXPECT_EQ(pixels(result), reference());
    EXPECT_EQ(pixels(display), base_);
    EXPECT_FALSE(picture_->isReplaying());
    EXPECT_FALSE(picture_->isReplayingUntil());
    // A second copy releases the first.
    picture_->replayOnCurrent(nullptr, whole(), &result);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(result, picture_->viewSnapshotStore());
    picture_->setDisplayStore(nullptr);
}

// Partial replay holds the base store replayed up to the graphic below the
// selected lens (built) until it is let go; a lens with nothing below holds
// nothing.
TEST_F(PictureReplayTest, PartialReplayHoldsThePictureBelowTheSelectedLens) {
    makePicture(256, 192, 10);
    addLenses({REPLAY_LENS_A, REPLAY_LENS_B, REPLAY_LENS_D}, {false, true, false});
    WriteCountingStore* display = giveDisplay();
    SELECTION* selection = picture_->viewSelection();
    selection->addLens(lenses_[0], FALSE);
    selection->setMode(SELECTION_LENSES);
    picture_->beginPartialReplay();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->viewMarkedStore(), nullptr) << "nothing below the first lens";
    EXPECT_FALSE(picture_->isHeldBelowLens());
    EXPECT_EQ(replayedOps(), 0);

    selection->clear(FALSE);
    selection->addLens(lenses_[2], FALSE);
    selection->setMode(SELECTION_LENSES);
    picture_->beginPartialReplay();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->viewMarkedStore(), display);
    EXPECT_TRUE(picture_->isHeldBelowLens());
    EXPECT_EQ(replayedOps(), 2) << "the two lenses below, over the lens's replay box";
    picture_->endPartialReplay();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->viewMarkedStore(), nullptr);
    EXPECT_FALSE(picture_->isHeldBelowLens());
    selection->clear(FALSE);
    picture_->setDisplayStore(nullptr);
}

// The store written at the k-th copied tile arms a cancel of the progress
// display: the replay stops with 10000, the context comes back as it was,
// the target keeps the tiles already copied, and a soft rollback of the
// target gives the pixels before the replay.
std::int32_t& cancelArmed() {
    static std::int32_t armed = 0;
    return armed;
}

TEST_F(PictureReplayTest, ACancelDuringTheCopyBackRestoresTheContext) {
    makePicture(512, 384, 21);
    sixteenLenses([this](const BBOX& b, bool mean) {
        return addLens(BBOX(b.top / 2, b.left / 2, b.right / 2, b.bottom / 2), mean);
    });
    WriteCountingStore* work = newStore(64, 64, base_);
    WriteCountingStore* target = newStore(64, 64, base_);
    const BBOX damage_a(1, 2, 30, 40), damage_b(5, 6, 7, 8);
    picture_->setDamageBBoxes(damage_a, damage_b);
    picture_->setDamageFlag();
    REGION_LAYER* layer = picture_->viewRegionLayer();
    picture_->setReplayBBox(whole());
    cancelArmed() = 0;
    session_->setProgressDisplay([](double) { return cancelArmed() == 0; });
    target->softCommit();
    ASSERT_NO_FAILURE();
    constexpr std::int32_t k = 5;
    target->call_at = k;
    target->at_write = [] { cancelArmed() = 1; };
    picture_->_replay(whole(), whole(), nullptr, work, target, FALSE);
    EXPECT_EQ(takeCode(), 10000);
    session_->setProgressDisplay(nullptr);
    EXPECT_EQ(target->written.size(), static_cast<std::size_t>(k)) << "the copy stops at the next tile";
    EXPECT_FALSE(picture_->isReplaying());
    EXPECT_EQ(picture_->viewReplayPixStore(), nullptr);
    EXPECT_FALSE(picture_->isAccumulating());
    BBOX box;
    picture_->viewReplayBBox(&box);
    EXPECT_EQ(box, whole());
    EXPECT_EQ(picture_->viewRegionLayer(), layer);
    BBOX a, b;
    picture_->viewDamageBBoxes(&a, &b);
    EXPECT_EQ(a, damage_a);
    EXPECT_EQ(b, damage_b);
    char flag = 0;
    picture_->viewDamageFlag(&flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(pixels(work), base_) << "the work store is rolled back";
    const Pixels after = pixels(target);
    const Pixels full = reference();
    std::size_t copied = 0;
    for (const BBOX& tile : target->written) {
        for (std::int32_t y = tile.top; y <= tile.bottom; ++y)
            for (std::int32_t x = tile.left; x <= tile.right; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * w_ + x) * 4;
                copied += std::memcmp(&after[at], &full[at], 4) == 0 ? 1 : 0;
            }
    }
    EXPECT_EQ(copied, static_cast<std::size_t>(k) * 64 * 64) << "the tiles copied hold the replay";
    target->softRollback();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixels(target), base_);
}

// Without a target while the file stands on no latest checkpoint and no
// snapshot store exists, the replay reports -27104 and touches nothing.
TEST_F(PictureReplayTest, NoSnapshotStoreToReplayIntoIsReported) {
    makePicture(128, 96, 3);
    addLens(BBOX(10, 10, 60, 50), false);
    WriteCountingStore* work = newStore(32, 32, base_);
    ASSERT_EQ(picture_->viewSnapshotStore(), nullptr);
    picture_->_replay(whole(), whole(), nullptr, work, nullptr, FALSE);
    EXPECT_EQ(statusCode(), PICTURE_NO_REPLAY_STORE);
    EXPECT_STREQ(statusMessage(), MSG_PICTURE_NO_REPLAY_STORE);
    clearError();
    EXPECT_TRUE(work->written.empty());
    EXPECT_EQ(replayedOps(), 0);
    EXPECT_FALSE(picture_->isReplaying());
    EXPECT_FALSE(picture_->isAccumulating());
}

// A copy back of 65,536 tiles moves the progress on through the whole
// count (16-bit counts would give a total of 0 and stand still).
TEST_F(PictureReplayTest, ProgressCountsPastSixteenBits) {
    makePicture(512, 512, 4);
    auto blank = [this] {
        CountingStore store(new WriteCountingStore);
        store->createBlank(static_cast<std::uint32_t>(w_), static_cast<std::uint32_t>(h_), RGBA8, 2, 2, 0);
        stores_.push_back(std::move(store));
        return stores_.back().get();
    };
    WriteCountingStore* work = blank();
    WriteCountingStore* target = blank();
    std::uint32_t rows = 0, columns = 0;
    target->viewTileCounts(&rows, &columns);
    ASSERT_EQ(rows * columns, 65536u);
    static std::vector<double> fractions;
    fractions.clear();
    session_->setProgressDisplay([](double f) {
        fractions.push_back(f);
        return true;
    });
    picture_->_replay(whole(), whole(), nullptr, work, target, FALSE);
    session_->setProgressDisplay(nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(target->written.size(), 65536u);
    EXPECT_GT(fractions.size(), 1000u) << "the copy back reports its tiles";
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
}

}  // namespace

namespace {

class PictureFileReplayTest : public PictureOnFileTest {};

// On a picture's own file the defaults serve: the work store is the full
// store (the file's base pixels, rolled back afterwards) and the target
// the current store at the latest checkpoint.
TEST_F(PictureFileReplayTest, TheFullStoreReplaysIntoTheCurrentStore) {
    const std::string text = folder_ / "replay.vtl";
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    createFromRandom(picture, TRUE, 3);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> base = pixelsOf(picture.viewFullStore(), RGBA8, whole());
    struct Made {
        BBOX box;
        bool mean;
    };
    std::vector<Made> made;
    const std::vector<std::pair<BBOX, bool>> plans = {
        {BBOX(5, 4, 40, 30), true}, {BBOX(10, 20, 60, 45), false}, {BBOX(0, 30, 69, 20), true}};
    for (const auto& [box, mean] : plans) {
        REGION* region =
            REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom)), "test");
        LENS* lens = nullptr;
        picture.addLens(region, &lens);
        ASSERT_NO_FAILURE();
        InvertTestOp invert;
        MeanTestOp average;
        lens->addOp(mean ? static_cast<BRED_OP*>(&average) : static_cast<BRED_OP*>(&invert), nullptr, nullptr, &picture);
        ASSERT_NO_FAILURE();
        made.push_back({lens->viewRegionBox(), mean});
    }
    picture._replay(whole(), whole(), nullptr, nullptr, nullptr, FALSE);
    ASSERT_NO_FAILURE();
    std::vector<std::uint8_t> expected = base;
    for (const Made& m : made) applyReference(expected, W, H, {m.box, m.mean});
    EXPECT_TRUE(same(pixels(picture), expected, "replayed into the current store"));
    EXPECT_TRUE(same(pixelsOf(picture.viewFullStore(), RGBA8, whole()), base, "the full store rolled back"));
    picture.close(FALSE);
    EXPECT_NO_FAILURE();
}

}  // namespace
