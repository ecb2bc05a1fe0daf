// Effect lenses replayed: on every replay road an effect reads the picture
// below it as the operations before it left it. A picture on its own file is
// edited through its edit window as the program edits it (lenses drawn from
// a template, effects performed on the selected lens, nudges, stacking,
// copy, cut and paste, undo and redo, Save and a reopen, folds, a second op
// layer); after every edit the pixels shown equal a replay of the whole
// picture, and each undo and redo gives back its level's pixels. Negative
// over Negative, and Negative twice on one lens, show the original after
// any replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/effects/area/crystallize.h"
#include "engine/effects/area/diffuse.h"
#include "engine/effects/area/mosaic.h"
#include "engine/effects/area/photo_grain.h"
#include "engine/effects/area/pointillize.h"
#include "engine/effects/tonal/equalize.h"
#include "engine/effects/tonal/threshold.h"
#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "engine/model/ops/copy_op.h"
#include "engine/model/ops/history_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/paste_op.h"
#include "engine/model/ops/shape_op.h"
#include "engine/model/ops/structure_ops.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/bred_drive.h"
#include "support/canvas_fakes.h"
#include "support/clipboard_fakes.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"
#include "support/recording_pane.h"
#include "support/session_service_fakes.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"
#include "support/undo_walk.h"

namespace {

using WalkPixels = std::vector<std::uint8_t>;

constexpr std::int32_t WALK_W = 96;
constexpr std::int32_t WALK_H = 72;

BBOX walkWhole() { return BBOX(0, 0, WALK_W - 1, WALK_H - 1); }

// Where two pictures differ: the count of pixels and their box. Pixels on
// the right or bottom side of a box of edges are passed over (a lens's
// region covers them in part, and an effect there blends with what lies
// below).
std::string walkDifference(const WalkPixels& got, const WalkPixels& expected,
                           const std::vector<BBOX>& edges = {}) {
    if (got.size() != expected.size()) return "sizes differ";
    std::int32_t count = 0;
    BBOX box(WALK_H, WALK_W, -1, -1);
    for (std::int32_t y = 0; y < WALK_H; ++y)
        for (std::int32_t x = 0; x < WALK_W; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * WALK_W + x) * 4;
            if (std::equal(&got[at], &got[at] + 4, &expected[at])) continue;
            if (std::any_of(edges.begin(), edges.end(), [&](const BBOX& e) {
                    return (x == e.right && y >= e.top && y <= e.bottom) ||
                           (y == e.bottom && x >= e.left && x <= e.right);
                }))
                continue;
            ++count;
            box.top = std::min(box.top, y);
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    if (count == 0) return "same";
    return std::to_string(count) + " pixels differ in (" + std::to_string(box.left) + "," + std::to_string(box.top) +
           ")-(" + std::to_string(box.right) + "," + std::to_string(box.bottom) + ")";
}

class PictureEffectReplayTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setPictureFolderParent(folder_.path());
        session_->setMessageService(&messages_);
        session_->setProgressService(&progress_);
        session_->setCursorService(&cursors_);
        session_->setClipboardService(&clipboard_);
        const FLOAT_POINT corners[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(8, 0), FLOAT_POINT(8, 6), FLOAT_POINT(0, 6)};
        square_.reset(POLYSTR::create(TRUE, corners, 4));
        ASSERT_NE(square_, nullptr);
        template_op_.setTemplateShape(square_.get());
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        closeAll();
        session_->setCurrentTool(nullptr);
        session_->setClipboardService(nullptr);
        session_->setMessageService(nullptr);
        session_->setProgressService(nullptr);
        session_->setCursorService(nullptr);
        SessionScratchTest::TearDown();
    }

    // A picture of smooth opaque colour, made in the picture folder from a
    // store of tiles of the side given (the picture's stores take them).
    void makePicture(const std::string& name, std::uint32_t tile_side) {
        image_ = smoothPicture(WALK_W, WALK_H, RGBA8, 31);
        for (std::size_t i = 0; i < image_.size(); i += 4) image_[i] = 255;
        StorePtr source(FAST_RASTER::make("walk"));
        source->createBlank(WALK_W, WALK_H, RGBA8, tile_side, tile_side, 0);
        source->putPixelBuffer(RGBA8, walkWhole(), reinterpret_cast<char*>(image_.data()), FALSE);
        PICTURE_DIRECTORY* directory = nullptr;
        session_->viewCurrentPicDir(&directory);
        ASSERT_NE(directory, nullptr);
        directory->createPicture(name.c_str(), source.get(), &picture_, nullptr, 0, nullptr, 0, 0);
        ASSERT_NO_FAILURE();
        ASSERT_NE(picture_, nullptr);
        path_ = picture_->viewStore()->viewPath()->viewString();
        openWindow();
    }
    void openWindow() {
        pane_ = std::make_unique<RecordingPane>(WALK_W, WALK_H);
        document_ = std::make_unique<FakeCanvasDoc>(picture_);
        session_->openBredByDocument(pane_.get(), document_.get(), FALSE);
        ASSERT_NO_FAILURE();
        window_ = pane_->bred;
        ASSERT_NE(window_, nullptr);
    }
    void closeAll() {
        if (window_) session_->closeBred(window_);
        window_ = nullptr;
        if (picture_)
            while (picture_->viewOpenCount() > 0) picture_->close(FALSE);
    }
    // The picture's window closed and the picture closed, then opened again
    // from its file in a new window.
    void reopen() {
        closeAll();
        ASSERT_NO_FAILURE();
        PICTURE_CACHE* cache = nullptr;
        session_->viewPictureCache(&cache);
        ASSERT_NE(cache, nullptr);
        PICTURE* again = nullptr;
        Boolean created = FALSE;
        cache->getByPath(path_.c_str(), &again, &created);
        ASSERT_NO_FAILURE();
        ASSERT_NE(again, nullptr);
        picture_ = again;
        picture_->open(FALSE, FALSE);
        ASSERT_NO_FAILURE();
        openWindow();
    }

    // A lens drawn from the square template by a drag from (x, y).
    void drawLens(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
        const std::string script = "D" + std::to_string(x) + "," + std::to_string(y) + " G" +
                                   std::to_string(x + w / 2) + "," + std::to_string(y + h / 2) + " U" +
                                   std::to_string(x + w) + "," + std::to_string(y + h);
        session_->setCurrentTool(&template_op_);
        EXPECT_TRUE(drive(*window_, script.c_str())) << statusMessage();
        session_->setCurrentTool(nullptr);
    }
    // The lens alone selected, as a click of the selection tool leaves it.
    void selectOnly(LENS* lens) {
        picture_->dropSelection(FALSE);
        picture_->selectGraphic(lens, TRUE);
    }
    void perform(BRED_OP* op) { session_->performOnCurrentBred(op); }
    void negativeOn(LENS* lens) {
        selectOnly(lens);
        NEGATIVE_OP negative;
        perform(&negative);
    }

    WalkPixels shown() { return pixelsOf(picture_->viewCurrentStore(), RGBA8, walkWhole()); }
    // Every graphic of the picture replayed again over the whole picture, as
    // an open with a stale Save stamp replays it.
    WalkPixels replayedWhole() {
        BBOX changed, replay;
        picture_->noteGraphicChange(static_cast<GRAPHIC*>(nullptr), static_cast<BRED_OP*>(nullptr), walkWhole(),
                                    &changed, &replay, TRUE);
        if (!statusFailed()) picture_->updateArea(&changed, &replay);
        return shown();
    }
    // An opaque image of smooth pixels that another program put on the
    // system clipboard (ARGB rows).
    void putClipboardImage(std::int32_t w, std::int32_t h, unsigned seed) {
        clipboard_image_ = smoothPicture(w, h, RGBA8, seed);
        for (std::size_t i = 0; i < clipboard_image_.size(); i += 4) clipboard_image_[i] = 255;
        clipboard_.image = clipboard_image_;
        clipboard_.width = w;
        clipboard_.height = h;
        clipboard_.own = FALSE;
    }
    // The system clipboard's image pasted through the edit window.
    void pasteClipboardImage() {
        PASTE_OP op;
        op.setParams(1, 2, TRUE);
        perform(&op);
    }
    // The pixels below with the clipboard image over the box, its top-left
    // pixel at the box's.
    WalkPixels withClipboardImage(WalkPixels pixels, const BBOX& box) const {
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x) {
                const std::size_t from = (static_cast<std::size_t>(y - box.top) * clipboard_.width + (x - box.left)) * 4;
                std::copy_n(&clipboard_image_[from], 4, &pixels[(static_cast<std::size_t>(y) * WALK_W + x) * 4]);
            }
        return pixels;
    }
    // The own pixels of the op layer at the index.
    WalkPixels layerPixels(std::int32_t index) {
        OP_LAYER* layer = nullptr;
        picture_->viewOpLayerAt(index, &layer);
        if (!layer) return WalkPixels();
        PIX_STORE* store = nullptr;
        Boolean is_new = FALSE;
        layer->viewCurrPixStore(&store, 1, &is_new);
        return store ? pixelsOf(store, RGBA8, walkWhole()) : WalkPixels();
    }
    // A layer's premultiplied pixels composed over the pixels below:
    // d = s + d x (255 - a) / 255.
    static WalkPixels layerOver(const WalkPixels& layer, WalkPixels below) {
        for (std::size_t i = 0; i + 3 < below.size() && i + 3 < layer.size(); i += 4) {
            const std::uint32_t a = layer[i];
            for (std::size_t b = 0; b < 4; ++b) {
                const std::uint32_t x = below[i + b] * (255 - a);
                below[i + b] = static_cast<std::uint8_t>(layer[i + b] + ((x + 1 + (x >> 8)) >> 8));
            }
        }
        return below;
    }
    // The image with every colour byte inside the boxes inverted once for
    // each box that covers it.
    WalkPixels invertedIn(const std::vector<BBOX>& boxes) const {
        WalkPixels pixels = image_;
        for (const BBOX& box : boxes)
            for (std::int32_t y = box.top; y <= box.bottom; ++y)
                for (std::int32_t x = box.left; x <= box.right; ++x)
                    for (std::size_t b = 1; b < 4; ++b) {
                        std::uint8_t& byte = pixels[(static_cast<std::size_t>(y) * WALK_W + x) * 4 + b];
                        byte = static_cast<std::uint8_t>(255 - byte);
                    }
        return pixels;
    }

    TempFolder folder_;
    FakeMessageService messages_;
    FakeProgressService progress_;
    FakeCursorService cursors_;
    FakeClipboardService clipboard_;
    std::unique_ptr<POLYSTR> square_;
    TEMPLATE_SHAPE_OP template_op_;
    WalkPixels image_;
    WalkPixels clipboard_image_;
    PICTURE* picture_ = nullptr;
    std::string path_;
    std::unique_ptr<RecordingPane> pane_;
    std::unique_ptr<FakeCanvasDoc> document_;
    BRED* window_ = nullptr;
};

// Two overlapping Negative lenses, and one lens holding Negative twice:
// what the performs show is the image inverted once per covering Negative,
// and a replay of the whole picture, before and after a Save and a reopen,
// shows the same.
TEST_F(PictureEffectReplayTest, NegativesOverNegativesShowWhatThePerformsShowedAfterAnyReplay) {
    struct CASE {
        const char* name;
        std::uint32_t tile_side;
        bool one_lens;
    } cases[] = {{"two lenses, tiles of 64", 64, false},
                 {"two lenses, tiles of 256", 256, false},
                 {"one lens twice, tiles of 64", 64, true},
                 {"one lens twice, tiles of 256", 256, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        closeAll();
        makePicture(std::string("negatives ") + std::to_string(c.tile_side) + (c.one_lens ? " one" : " two") + ".vtl",
                    c.tile_side);
        drawLens(10, 8, 50, 42);
        if (!c.one_lens) drawLens(30, 20, 50, 44);
        ASSERT_NO_FAILURE();
        std::vector<LENS*> lenses = lensesOf(*picture_);
        ASSERT_EQ(lenses.size(), c.one_lens ? 1u : 2u);
        std::vector<BBOX> boxes;
        for (LENS* lens : lenses) boxes.push_back(lens->viewRegionBox());
        if (c.one_lens) boxes.push_back(boxes.front());
        negativeOn(lenses.front());
        negativeOn(lenses.back());
        ASSERT_NO_FAILURE();
        const WalkPixels performed = shown();
        EXPECT_EQ(walkDifference(performed, invertedIn(boxes), boxes), "same") << "performed";
        EXPECT_EQ(walkDifference(replayedWhole(), performed), "same") << "replayed";
        session_->savePicture(picture_);
        ASSERT_NO_FAILURE();
        reopen();
        EXPECT_EQ(walkDifference(shown(), performed), "same") << "reopened";
        EXPECT_EQ(walkDifference(replayedWhole(), performed), "same") << "reopened and replayed";
        ASSERT_NO_FAILURE();
    }
}

// A lens faded by a linear opacity spread: Negative performed on it shows the
// image and its Negative mixed by the region's coverage times the ramp typed
// here (255 x the distance to the end line / length, the ramp summed in
// extended precision, the mix truncated); the same after a replay of the
// whole picture, and after a Save and a reopen, with the spread read back
// from the file.
TEST_F(PictureEffectReplayTest, AFadedLensShowsTheTypedRampAfterASaveAndAReopen) {
    makePicture("faded lens.vtl", 64);
    drawLens(10, 8, 70, 56);
    ASSERT_NO_FAILURE();
    std::vector<LENS*> lenses = lensesOf(*picture_);
    ASSERT_EQ(lenses.size(), 1u);
    REGION* region = lenses.front()->viewRegion();
    ASSERT_NE(region, nullptr);
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(WALK_W) * WALK_H, 0);
    region->initForLoadAlphas(1);
    region->loadAlphas(reinterpret_cast<char*>(coverage.data()), walkWhole(), walkWhole(), 1);
    region->endLoadAlphas();
    std::unique_ptr<OPACITY_SPREAD> spread(OPACITY_SPREAD::create(OPACITY_SPREAD::LINE_CLASS_ID, "test"));
    spread->setOpacity(1.0f, 0.0f);
    spread->setBaseline(FLOAT_POINT(20, 30), FLOAT_POINT(70, 30));
    region->setOpacitySpread(spread.get());
    ASSERT_NO_FAILURE();
    negativeOn(lenses.front());
    ASSERT_NO_FAILURE();
    std::vector<int> ramp(256);
    long double b = 0.0L;  // the start key's weight; the end key's is 0
    for (int& entry : ramp) {
        const long double v = 255.0L * b;
        entry = v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(v);
        b += static_cast<long double>(0.003922f);
    }
    WalkPixels expected = image_;
    for (std::int32_t y = 0; y < WALK_H; ++y)
        for (std::int32_t x = 0; x < WALK_W; ++x) {
            const float from_end = 70.0f - static_cast<float>(x);
            const float v = from_end * (255.0f / 50.0f);
            const int index = from_end < 0 ? 0 : from_end > 50.0f || v >= 255.0f ? 255 : static_cast<int>(v);
            const std::size_t p = static_cast<std::size_t>(y) * WALK_W + static_cast<std::size_t>(x);
            const std::uint32_t cov = static_cast<std::uint32_t>(ramp[static_cast<std::size_t>(index)]) * coverage[p] / 255u;
            for (std::size_t k = 1; k < 4; ++k) {
                const std::uint32_t below = image_[p * 4 + k];
                expected[p * 4 + k] = static_cast<std::uint8_t>((below * (255 - cov) + (255 - below) * cov) / 255);
            }
        }
    const WalkPixels performed = shown();
    EXPECT_EQ(walkDifference(performed, expected), "same") << "performed";
    EXPECT_NE(performed, invertedIn({lenses.front()->viewRegionBox()})) << "the spread fades the lens";
    EXPECT_EQ(walkDifference(replayedWhole(), performed), "same") << "replayed";
    session_->savePicture(picture_);
    ASSERT_NO_FAILURE();
    reopen();
    lenses = lensesOf(*picture_);
    ASSERT_EQ(lenses.size(), 1u);
    OPACITY_SPREAD* read_back = lenses.front()->viewRegion()->viewOpacitySpread();
    ASSERT_NE(read_back, nullptr);
    EXPECT_EQ(read_back->viewClassId(), OPACITY_SPREAD::LINE_CLASS_ID);
    EXPECT_EQ(walkDifference(shown(), performed), "same") << "reopened";
    EXPECT_EQ(walkDifference(replayedWhole(), performed), "same") << "reopened and replayed";
    ASSERT_NO_FAILURE();
}

// An image pasted from the system clipboard onto a second op layer (a lens
// holding the image in a raster op) shows over the base layer's pixels:
// right after the paste, after a replay of the whole picture, after each
// undo and redo of the paste, of a nudge of the pasted lens and of a cut,
// after a Save and a reopen, and after a second paste on the reopened
// picture. The layer's own pixels hold the image inside the lens's box and
// nothing outside it, at every level; what shows is the layer composed over
// the base by its alpha (the box's right and bottom edges, which the lens's
// region covers in part, let the base show through), by the plain
// premultiplied formula. With the base layer current (at the Save) the
// picture shows the layers up to the base; a Negative drawn on the base
// then, the upper layer made current again after the reopen composes the
// image over the base as edited.
TEST_F(PictureEffectReplayTest, AnImagePastedOnASecondLayerShowsOverTheBaseOnEveryRoad) {
    struct CASE {
        const char* name;
        std::uint32_t tile_side;
        bool base_current_at_save;
    } cases[] = {{"tiles of 64, upper layer current at the Save", 64, false},
                 {"tiles of 256, upper layer current at the Save", 256, false},
                 {"tiles of 64, base layer current at the Save", 64, true},
                 {"tiles of 256, base layer current at the Save", 256, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        closeAll();
        makePicture(std::string("two layers ") + std::to_string(c.tile_side) +
                        (c.base_current_at_save ? " base" : " upper") + ".vtl",
                    c.tile_side);
        OP_LAYER* upper = nullptr;
        BBOX whole = walkWhole();
        picture_->addOpLayer(&upper, RGBA8, nullptr, &whole);
        ASSERT_NO_FAILURE();
        ASSERT_NE(upper, nullptr);
        ASSERT_EQ(walkDifference(shown(), image_), "same") << "a new layer changes nothing shown";

        // The base layer's pixels, and what a level of the upper layer
        // shows: its own pixels (the clipboard image in the box, clear
        // elsewhere; no box: clear) and the picture composed from them.
        WalkPixels below = image_;
        const auto expectLevel = [&](const BBOX* box, const std::string& what) {
            SCOPED_TRACE(what);
            const WalkPixels own = layerPixels(1);
            const WalkPixels clear(own.size(), 0);
            const std::vector<BBOX> edges = box ? std::vector<BBOX>{*box} : std::vector<BBOX>{};
            EXPECT_EQ(walkDifference(own, box ? withClipboardImage(clear, *box) : clear, edges), "same") << "own";
            const WalkPixels now = shown();
            EXPECT_EQ(walkDifference(now, box ? withClipboardImage(below, *box) : below, edges), "same") << "shown";
            EXPECT_EQ(walkDifference(now, layerOver(own, below)), "same") << "composed by the alpha";
            PIX_STORE* work = nullptr;
            picture_->viewWorkPixStore(&work);
            ASSERT_NE(work, nullptr);
            EXPECT_EQ(walkDifference(pixelsOf(work, RGBA8, walkWhole()), now), "same") << "the work store";
        };
        const auto step = [&](bool back) {
            if (back) {
                UNDO_OP undo;
                perform(&undo);
            } else {
                REDO_OP redo;
                perform(&redo);
            }
            picture_->dropSelection(FALSE);
        };

        putClipboardImage(20, 10, 7);
        pasteClipboardImage();
        picture_->dropSelection(FALSE);
        ASSERT_NO_FAILURE();
        const std::vector<LENS*> lenses = lensesOf(*picture_);
        ASSERT_EQ(lenses.size(), 1u) << "the pasted lens is the upper layer's";
        const BBOX box = lenses.front()->viewRegionBox();
        ASSERT_EQ(box.viewWidth(), 20);
        ASSERT_EQ(box.viewHeight(), 10);
        for (std::int32_t y = box.top; y <= box.bottom; ++y) {
            const std::uint8_t alpha = layerPixels(1)[(static_cast<std::size_t>(y) * WALK_W + box.right) * 4];
            EXPECT_TRUE(alpha > 0 && alpha < 255) << "the right edge is covered in part, row " << y;
        }
        expectLevel(&box, "pasted");
        const WalkPixels pasted = shown();
        EXPECT_EQ(walkDifference(replayedWhole(), pasted), "same") << "pasted, replayed";
        step(true);
        ASSERT_NO_FAILURE();
        expectLevel(nullptr, "paste undone");
        step(false);
        ASSERT_NO_FAILURE();
        expectLevel(&box, "paste redone");
        EXPECT_EQ(walkDifference(replayedWhole(), pasted), "same") << "paste redone, replayed";

        // The pasted lens nudged up and left, the nudge undone and redone.
        selectOnly(lensesOf(*picture_).front());
        MOVE_OP* move = nullptr;
        session_->viewMoveOp(&move);
        ASSERT_NE(move, nullptr);
        move->moveRbandBy(-25, -20);
        perform(move);
        picture_->dropSelection(FALSE);
        ASSERT_NO_FAILURE();
        const BBOX moved = box.movedBy(-25, -20);
        ASSERT_EQ(lensesOf(*picture_).front()->viewRegionBox(), moved);
        expectLevel(&moved, "nudged");
        const WalkPixels nudged = shown();
        step(true);
        ASSERT_NO_FAILURE();
        expectLevel(&box, "nudge undone");
        EXPECT_EQ(walkDifference(replayedWhole(), pasted), "same") << "nudge undone, replayed";
        step(false);
        ASSERT_NO_FAILURE();
        expectLevel(&moved, "nudge redone");
        EXPECT_EQ(walkDifference(replayedWhole(), nudged), "same") << "nudge redone, replayed";

        if (c.base_current_at_save) {
            // The layers are those of the level reached: looked up again.
            OP_LAYER* base = nullptr;
            picture_->viewOpLayerAt(0, &base);
            ASSERT_NE(base, nullptr);
            picture_->setCurrentOpLayer(base, TRUE);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(walkDifference(shown(), image_), "same") << "the base layer current shows the layers up to it";
            EXPECT_EQ(walkDifference(replayedWhole(), image_), "same") << "the base layer current, replayed";
            // A Negative lens on the base over part of the image's box.
            drawLens(moved.left + 6, moved.top + 4, 30, 24);
            ASSERT_NO_FAILURE();
            const std::vector<LENS*> on_base = lensesOf(*picture_);
            ASSERT_EQ(on_base.size(), 1u) << "the base layer's lenses";
            negativeOn(on_base.front());
            picture_->dropSelection(FALSE);
            ASSERT_NO_FAILURE();
            const BBOX negated = on_base.front()->viewRegionBox();
            EXPECT_EQ(walkDifference(shown(), invertedIn({negated}), {negated}), "same") << "the base negated";
            below = shown();
            EXPECT_EQ(walkDifference(replayedWhole(), below), "same") << "the base negated, replayed";
        }
        const WalkPixels saved = shown();
        session_->savePicture(picture_);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(walkDifference(shown(), saved), "same") << "saved";
        reopen();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(picture_->viewCurrentLayerIndex(), c.base_current_at_save ? 0 : 1);
        EXPECT_EQ(walkDifference(shown(), saved), "same") << "reopened";
        EXPECT_EQ(walkDifference(replayedWhole(), saved), "same") << "reopened and replayed";

        // The upper layer current (again) on the reopened picture: the image
        // over the base; a second image pasted there, taken back and brought
        // again.
        picture_->viewOpLayerAt(1, &upper);
        ASSERT_NE(upper, nullptr);
        picture_->setCurrentOpLayer(upper, TRUE);
        ASSERT_NO_FAILURE();
        expectLevel(&moved, "the upper layer current after the reopen");
        EXPECT_EQ(walkDifference(replayedWhole(), layerOver(layerPixels(1), below)), "same")
            << "the upper layer current after the reopen, replayed";
        const WalkPixels first_shown = shown();
        putClipboardImage(20, 10, 8);
        pasteClipboardImage();
        picture_->dropSelection(FALSE);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(lensesOf(*picture_).size(), 2u);
        // The second image in the box, the first one still in the moved box.
        const WalkPixels again = shown();
        EXPECT_EQ(walkDifference(again, withClipboardImage(first_shown, box), {box}), "same") << "pasted again";
        EXPECT_EQ(walkDifference(again, layerOver(layerPixels(1), below)), "same") << "pasted again, composed";
        EXPECT_EQ(walkDifference(replayedWhole(), again), "same") << "pasted again, replayed";
        step(true);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(walkDifference(shown(), first_shown), "same") << "second paste undone";
        EXPECT_EQ(walkDifference(layerOver(layerPixels(1), below), first_shown), "same") << "second paste undone, own";
        EXPECT_EQ(walkDifference(replayedWhole(), first_shown), "same") << "second paste undone, replayed";
        step(false);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(walkDifference(shown(), again), "same") << "second paste redone";
        EXPECT_EQ(walkDifference(layerOver(layerPixels(1), below), again), "same") << "second paste redone, own";
        EXPECT_EQ(walkDifference(replayedWhole(), again), "same") << "second paste redone, replayed";

        // The first image's lens cut: it leaves the layer's store and the
        // picture, and comes back with an undo.
        LENS* first = nullptr;
        for (LENS* lens : lensesOf(*picture_))
            if (lens->viewRegionBox() == moved) first = lens;
        ASSERT_NE(first, nullptr);
        selectOnly(first);
        {
            CUT_OP cut;
            perform(&cut);
        }
        picture_->dropSelection(FALSE);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(lensesOf(*picture_).size(), 1u);
        expectLevel(&box, "the first image cut");
        EXPECT_EQ(walkDifference(replayedWhole(), shown()), "same") << "the first image cut, replayed";
        step(true);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(walkDifference(shown(), again), "same") << "cut undone";
        EXPECT_EQ(walkDifference(layerOver(layerPixels(1), below), again), "same") << "cut undone, own";
        step(false);
        ASSERT_NO_FAILURE();
        expectLevel(&box, "cut redone");
    }
}

// Equalize on a lens of the upper op layer maps that layer's own pixels
// only: the base layer keeps its pixels, the upper layer's pixels change
// inside the lens's box alone, the picture shows the layer composed over the
// base image, and a replay of the whole picture shows the same.
TEST_F(PictureEffectReplayTest, EqualizeOnAnUpperLayerMapsThatLayersPixelsOnly) {
    for (std::uint32_t tile_side : {64u, 256u}) {
        SCOPED_TRACE(tile_side);
        closeAll();
        makePicture("equalize upper " + std::to_string(tile_side) + ".vtl", tile_side);
        OP_LAYER* upper = nullptr;
        BBOX whole = walkWhole();
        picture_->addOpLayer(&upper, RGBA8, nullptr, &whole);
        ASSERT_NO_FAILURE();
        putClipboardImage(40, 24, 5);
        pasteClipboardImage();
        picture_->dropSelection(FALSE);
        ASSERT_NO_FAILURE();
        const std::vector<LENS*> lenses = lensesOf(*picture_);
        ASSERT_EQ(lenses.size(), 1u);
        const BBOX box = lenses.front()->viewRegionBox();
        const WalkPixels base_before = layerPixels(0), own_before = layerPixels(1);
        selectOnly(lenses.front());
        ASSERT_EQ(walkDifference(shown(), layerOver(own_before, image_)), "same") << "the paste composed";
        EQUALIZE_OP op;
        perform(&op);
        picture_->dropSelection(FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(walkDifference(layerPixels(0), base_before), "same") << "the base layer's pixels";
        const WalkPixels own_after = layerPixels(1);
        EXPECT_NE(own_after, own_before) << "the upper layer equalized";
        for (std::int32_t y = 0; y < WALK_H; ++y)
            for (std::int32_t x = 0; x < WALK_W; ++x) {
                if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) continue;
                const std::size_t at = (static_cast<std::size_t>(y) * WALK_W + x) * 4;
                ASSERT_TRUE(std::equal(&own_after[at], &own_after[at] + 4, &own_before[at]))
                    << "outside the lens at " << x << ", " << y;
            }
        const WalkPixels now = shown();
        EXPECT_EQ(walkDifference(now, layerOver(own_after, image_)), "same") << "composed over the base";
        EXPECT_EQ(walkDifference(replayedWhole(), now), "same") << "replayed";
    }
}

// An effect that lays its cells, blocks or dots from the corner of its area
// replays all of the area when a change below touches part of it: a small
// lens drawn first, the effect performed on a larger lens over it, then a
// Negative on the small lens shows what a replay of the whole picture shows
// (not a patch laid from the changed part's corner), and its undo gives back
// the perform's pixels byte for byte.
TEST_F(PictureEffectReplayTest, AChangeBelowPartOfALaidEffectReplaysAllOfItsArea) {
    struct CASE {
        const char* name;
        std::function<std::unique_ptr<BRED_OP>()> make;
    } cases[] = {
        {"crystallize",
         [] {
             auto op = std::make_unique<CRYSTALIZE_OP>();
             op->viewCrystalizeEffect()->setRandomState(0x2545f491u);
             return op;
         }},
        {"mosaic",
         [] {
             auto op = std::make_unique<MOSAIC_OP>();
             op->setTileSize(5);
             return op;
         }},
        {"pointillize",
         [] {
             auto op = std::make_unique<POINTILLIZE_OP>();
             op->viewPointillizeEffect()->setRandomState(0x6d2b79f5u);
             return op;
         }},
        {"photo_grain",
         [] {
             auto op = std::make_unique<PHOTOGRAIN_OP>();
             op->setGrainSize(4);
             op->viewPhotoGrainEffect()->setRandomState(0x9e3779b9u);
             return op;
         }},
        {"diffuse",
         [] {
             auto op = std::make_unique<DIFFUSE_OP>();
             op->setBlockSize(2);
             op->setSize(6);
             op->viewDiffuseEffect()->setRandomState(0x85ebca6bu);
             return op;
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        closeAll();
        makePicture(std::string("laid ") + c.name + ".vtl", 64);
        drawLens(30, 24, 16, 12);
        drawLens(10, 8, 60, 50);
        ASSERT_NO_FAILURE();
        std::vector<LENS*> lenses = lensesOf(*picture_);
        ASSERT_EQ(lenses.size(), 2u);
        const auto area = [](LENS* lens) { return lens->viewRegionBox().viewWidth() * lens->viewRegionBox().viewHeight(); };
        if (area(lenses[0]) > area(lenses[1])) std::swap(lenses[0], lenses[1]);
        LENS* small = lenses[0];
        LENS* large = lenses[1];
        selectOnly(large);
        std::unique_ptr<BRED_OP> op = c.make();
        perform(op.get());
        ASSERT_NO_FAILURE();
        const WalkPixels performed = shown();
        ASSERT_NE(performed, image_) << "the effect changes its lens";
        EXPECT_EQ(walkDifference(replayedWhole(), performed), "same") << "replayed whole";
        negativeOn(small);
        ASSERT_NO_FAILURE();
        const WalkPixels changed = shown();
        EXPECT_EQ(walkDifference(changed, replayedWhole()), "same") << "after the change below part of it";
        UNDO_OP undo;
        perform(&undo);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(walkDifference(shown(), performed), "same") << "the change undone";
    }
}

// The edits of a walk.
enum class WALK_EDIT {
    LENS, NEGATIVE, NOISE, THRESHOLD, NUDGE, PUSH, POP, COPY, CUT, PASTE, UNDO, REDO, SAVE, REOPEN, FOLD, LAYER, IMAGE
};
const char* const WALK_EDIT_NAMES[] = {"lens", "negative", "noise",  "threshold", "nudge", "push",
                                       "pop",  "copy",     "cut",    "paste",     "undo",  "redo",
                                       "save", "reopen",   "fold",   "layer",     "image"};

// One edit of a walk with the numbers it draws: the lens it takes (an index
// into the current layer's lenses, wrapped) and up to four values.
struct WALK_STEP {
    WALK_EDIT edit = WALK_EDIT::LENS;
    std::uint32_t lens = 0;
    std::int32_t v[4] = {};
};

std::string walkStepName(const WALK_STEP& step) {
    std::string name = WALK_EDIT_NAMES[static_cast<int>(step.edit)];
    name += "(" + std::to_string(step.lens);
    for (std::int32_t value : step.v) name += "," + std::to_string(value);
    return name + ")";
}

std::string walkScript(const std::vector<WALK_STEP>& steps) {
    std::string script;
    for (const WALK_STEP& step : steps) script += " " + walkStepName(step);
    return script;
}

// The steps of a seed.
std::vector<WALK_STEP> walkSteps(std::uint32_t seed, int count) {
    std::mt19937 random(seed);
    std::vector<WALK_STEP> steps(static_cast<std::size_t>(count));
    for (WALK_STEP& step : steps) {
        step.edit = static_cast<WALK_EDIT>(random() % std::size(WALK_EDIT_NAMES));
        step.lens = static_cast<std::uint32_t>(random() % 16);
        for (std::int32_t& value : step.v) value = static_cast<std::int32_t>(random() % 1000);
    }
    return steps;
}

class PictureReplayWalkTest : public PictureEffectReplayTest {
public:
    // Runs the steps on a new picture of tiles of the side; the first fault
    // found, described ("" when none). A step that cannot be taken (no lens
    // yet, nothing to undo or paste) draws a lens instead.
    std::string runWalk(const std::vector<WALK_STEP>& steps, std::uint32_t tile_side, const std::string& name) {
        closeAll();
        clearError();
        makePicture(name, tile_side);
        if (statusFailed() || !picture_) return "no picture";
        const std::size_t depth = static_cast<std::size_t>(std::max<std::int32_t>(session_->viewUndoLevels(), 0));
        std::vector<WalkPixels> levels{shown()};
        std::size_t at = 0, oldest = 0;
        bool layered = false, copied = false;
        const auto newLevel = [&] {
            levels.resize(at + 1);
            levels.push_back(shown());
            ++at;
            if (at > depth) oldest = std::max(oldest, at - depth);
        };
        const auto levelsEnd = [&] {
            levels.assign(1, shown());
            at = oldest = 0;
        };
        std::string done;
        const auto failure = [&](const std::string& what) {
            return what + " after" + done + (statusFailed() ? std::string(" [") + statusMessage() + "]" : "");
        };
        for (const WALK_STEP& step : steps) {
            const std::vector<LENS*> lenses = lensesOf(*picture_);
            WALK_EDIT edit = step.edit;
            const bool needs_lens = edit != WALK_EDIT::LENS && edit != WALK_EDIT::UNDO && edit != WALK_EDIT::REDO &&
                                    edit != WALK_EDIT::SAVE && edit != WALK_EDIT::REOPEN &&
                                    edit != WALK_EDIT::LAYER && edit != WALK_EDIT::PASTE && edit != WALK_EDIT::IMAGE;
            if ((needs_lens && lenses.empty()) || (edit == WALK_EDIT::PASTE && !copied) ||
                (edit == WALK_EDIT::UNDO && at == oldest) || (edit == WALK_EDIT::REDO && at + 1 >= levels.size()) ||
                (edit == WALK_EDIT::LAYER && layered) || (edit == WALK_EDIT::IMAGE && !layered))
                edit = WALK_EDIT::LENS;
            LENS* lens = lenses.empty() ? nullptr : lenses[step.lens % lenses.size()];
            if (lens && edit == WALK_EDIT::PUSH && lens == lenses.back()) edit = WALK_EDIT::POP;
            if (lens && edit == WALK_EDIT::POP && lens == lenses.front()) edit = WALK_EDIT::PUSH;
            WALK_STEP taken = step;
            taken.edit = edit;
            done += " " + walkStepName(taken);
            const std::int32_t* v = step.v;
            switch (edit) {
                case WALK_EDIT::LENS:
                    drawLens(v[0] % (WALK_W - 30), v[1] % (WALK_H - 20), 12 + v[2] % 40, 10 + v[3] % 30);
                    newLevel();
                    break;
                case WALK_EDIT::NEGATIVE: {
                    selectOnly(lens);
                    NEGATIVE_OP op;
                    perform(&op);
                    newLevel();
                    break;
                }
                case WALK_EDIT::NOISE: {
                    selectOnly(lens);
                    ADD_NOISE_OP op;
                    op.setAmount(10 + v[0] % 60);
                    perform(&op);
                    newLevel();
                    break;
                }
                case WALK_EDIT::THRESHOLD: {
                    selectOnly(lens);
                    CONVERT_TO_BW_OP op;
                    op.setThreshold(60 + v[0] % 120);
                    perform(&op);
                    newLevel();
                    break;
                }
                case WALK_EDIT::NUDGE: {
                    selectOnly(lens);
                    MOVE_OP* move = nullptr;
                    session_->viewMoveOp(&move);
                    if (!move) return failure("no move op");
                    move->moveRbandBy(v[0] % 21 - 10, v[1] % 21 - 10);
                    perform(move);
                    newLevel();
                    break;
                }
                case WALK_EDIT::PUSH: {
                    selectOnly(lens);
                    PUSH_OP op;
                    perform(&op);
                    newLevel();
                    break;
                }
                case WALK_EDIT::POP: {
                    selectOnly(lens);
                    POP_OP op;
                    perform(&op);
                    newLevel();
                    break;
                }
                case WALK_EDIT::COPY: {
                    selectOnly(lens);
                    COPY_OP op;
                    perform(&op);
                    copied = true;
                    break;
                }
                case WALK_EDIT::CUT: {
                    selectOnly(lens);
                    CUT_OP op;
                    perform(&op);
                    copied = true;
                    newLevel();
                    break;
                }
                case WALK_EDIT::PASTE: {
                    PASTE_OP op;
                    op.setParams(1, 2, FALSE);
                    perform(&op);
                    newLevel();
                    break;
                }
                case WALK_EDIT::UNDO: {
                    UNDO_OP op;
                    perform(&op);
                    --at;
                    if (statusFailed()) return failure("failed");
                    const std::string difference = walkDifference(shown(), levels[at]);
                    if (difference != "same") return failure("undo gave other pixels: " + difference);
                    break;
                }
                case WALK_EDIT::REDO: {
                    REDO_OP op;
                    perform(&op);
                    ++at;
                    if (statusFailed()) return failure("failed");
                    const std::string difference = walkDifference(shown(), levels[at]);
                    if (difference != "same") return failure("redo gave other pixels: " + difference);
                    break;
                }
                case WALK_EDIT::SAVE:
                    session_->savePicture(picture_);
                    levelsEnd();
                    break;
                case WALK_EDIT::REOPEN: {
                    session_->savePicture(picture_);
                    if (statusFailed()) return failure("failed");
                    const WalkPixels saved = shown();
                    reopen();
                    if (statusFailed() || !picture_ || !window_) return failure("failed");
                    const std::string difference = walkDifference(shown(), saved);
                    if (difference != "same") return failure("reopened other pixels: " + difference);
                    levelsEnd();
                    break;
                }
                case WALK_EDIT::FOLD:
                    picture_->dropSelection(FALSE);
                    picture_->foldUpTo(v[0] % 3 == 0 ? nullptr : lens);
                    // A higher layer does not fold.
                    if (!layered) newLevel();
                    break;
                case WALK_EDIT::IMAGE: {
                    // An image another program put on the system clipboard,
                    // pasted onto the upper layer: it shows inside the
                    // pasted lens's box, over what lies below (the box's
                    // right and bottom edges are covered in part).
                    putClipboardImage(8 + v[0] % 30, 6 + v[1] % 20, static_cast<unsigned>(v[2]));
                    pasteClipboardImage();
                    if (statusFailed()) return failure("failed");
                    copied = true;
                    picture_->dropSelection(FALSE);
                    std::vector<LENS*> now = lensesOf(*picture_);
                    LENS* pasted = nullptr;
                    for (LENS* each : now)
                        if (std::find(lenses.begin(), lenses.end(), each) == lenses.end()) pasted = each;
                    if (!pasted) return failure("no pasted lens");
                    const BBOX box = pasted->viewRegionBox();
                    if (box.viewWidth() != clipboard_.width || box.viewHeight() != clipboard_.height ||
                        box.clippedTo(walkWhole()) != box)
                        return failure("the pasted lens is not the image's box");
                    const WalkPixels now_shown = shown();
                    const std::string difference =
                        walkDifference(now_shown, withClipboardImage(now_shown, box), {box});
                    if (difference != "same") return failure("the pasted image does not show: " + difference);
                    newLevel();
                    break;
                }
                case WALK_EDIT::LAYER: {
                    picture_->dropSelection(FALSE);
                    OP_LAYER* layer = nullptr;
                    BBOX whole = walkWhole();
                    picture_->addOpLayer(&layer, RGBA8, nullptr, &whole);
                    if (statusFailed() || !layer) return failure("failed");
                    picture_->setCurrentOpLayer(layer, TRUE);
                    layered = true;
                    newLevel();
                    break;
                }
            }
            if (statusFailed()) return failure("failed");
            picture_->dropSelection(FALSE);
            const WalkPixels now = shown();
            const std::string difference = walkDifference(replayedWhole(), now);
            if (statusFailed()) return failure("replay failed");
            if (difference != "same") return failure("a whole replay shows other pixels: " + difference);
        }
        return "";
    }

    // The steps with as many taken out as can be while the walk still
    // fails: the fault in a few steps.
    std::vector<WALK_STEP> shrunk(std::vector<WALK_STEP> steps, std::uint32_t tile_side) {
        int runs = 0;
        for (bool smaller = true; smaller;) {
            smaller = false;
            for (std::size_t i = 0; i < steps.size(); ++i) {
                std::vector<WALK_STEP> fewer = steps;
                fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
                if (runWalk(fewer, tile_side, "shrink " + std::to_string(++runs) + ".vtl").empty()) continue;
                steps = fewer;
                smaller = true;
                --i;
            }
        }
        clearError();
        return steps;
    }
};

// Random walks of 25 edits, 50 seeds, on pictures of tiles of 64 and of
// 256: after each edit the pixels shown equal a replay of the whole
// picture; each undo and redo gives back the pixels of the level it
// reaches; after a Save and a reopen the picture shows what was saved. A
// failing walk is printed with its seed, then shrunk to the fewest steps
// that still fail. GLIMMORA_WALK_SEEDS runs another number of seeds.
void walkSeeds(PictureReplayWalkTest& test, std::uint32_t tile_side) {
    const int seeds = std::getenv("GLIMMORA_WALK_SEEDS") ? std::atoi(std::getenv("GLIMMORA_WALK_SEEDS")) : 50;
    for (int seed = 1; seed <= seeds; ++seed) {
        const std::vector<WALK_STEP> steps = walkSteps(static_cast<std::uint32_t>(seed), 25);
        const std::string name = "walk " + std::to_string(tile_side) + " " + std::to_string(seed);
        const std::string fault = test.runWalk(steps, tile_side, name + ".vtl");
        if (fault.empty()) continue;
        ADD_FAILURE() << "tiles " << tile_side << ", seed " << seed << ": " << fault
                      << "\n  shrunk to:" << walkScript(test.shrunk(steps, tile_side));
        return;
    }
}

// The two tile sides run as programs' suites of their own, side by side.
class PictureReplayWalk64Test : public PictureReplayWalkTest {};
class PictureReplayWalk256Test : public PictureReplayWalkTest {};

TEST_F(PictureReplayWalk64Test, RandomWalksOfEditsShowWhatAWholeReplayShows) { walkSeeds(*this, 64); }
TEST_F(PictureReplayWalk256Test, RandomWalksOfEditsShowWhatAWholeReplayShows) { walkSeeds(*this, 256); }

}  // namespace
