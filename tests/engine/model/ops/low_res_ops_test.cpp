// The low-resolution clip, clone and pattern ops: the clone's limit box
// (worked out here for several anchors, sources and pictures) and the
// cross-hair that follows a drag only inside it, the source's mark shown,
// hidden and forgotten on the rubber-band layer, the clone source refused
// across pictures, the pattern's refusals, its growth by half the soft edge
// and its Mask Out frame, a recorded pattern op that replays without a
// pattern, and the full-resolution ops the remaps build, checked on their
// pixels: the clone's source pixels displaced by the offset, the pattern
// tiled from the area's corner, and an offline edit carried to full
// resolution that renders what the same edit gives there.
#include "engine/model/ops/low_res_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/clip_op.h"
#include "engine/model/ops/source_define_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/brush_sources.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "support/bred_drive.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"
#include "support/smooth_picture.h"

namespace {

using u8 = std::uint8_t;

std::vector<u8> lowResOpaqueRandom(std::size_t pixels, unsigned seed) {
    std::vector<u8> bytes = randomBytes(pixels * 4, seed);
    for (std::size_t i = 0; i < bytes.size(); i += 4) bytes[i] = 255;
    return bytes;
}

class LowResOpsTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        *viewBrushSources() = BRUSH_SOURCES{};
    }
    void TearDown() override {
        *viewBrushSources() = BRUSH_SOURCES{};
        if (picture_) {
            picture_->viewSelection()->setRegion(nullptr);
            picture_->setDisplayStore(nullptr);
        }
        displays_.clear();
        BredTest::TearDown();
    }
    // A display of the given side showing random opaque pixels, given to the
    // picture; answers its pixels.
    std::vector<u8> showRandom(std::int32_t side, unsigned seed) {
        std::vector<u8> bytes = lowResOpaqueRandom(static_cast<std::size_t>(side) * side, seed);
        displays_.push_back(storeOf(side, side, RGBA8, bytes));
        picture_->setDisplayStore(displays_.back().get());
        return bytes;
    }
    static std::vector<u8> pixelsOf(PIX_STORE* store, const BBOX& box) {
        std::vector<u8> out(static_cast<std::size_t>((box.right - box.left + 1) * (box.bottom - box.top + 1) * 4));
        store->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    std::vector<StorePtr> displays_;
};

// ----- The clone op's limit box and cross-hair

TEST_F(LowResOpsTest, TheCloneLimitBoxKeepsSourceAndDestinationInsideThePicture) {
    struct CASE {
        std::int32_t side;
        LONG_POINT anchor, source;
        BBOX want;  // top, left, right, bottom
    };
    const CASE cases[] = {
        {100, LONG_POINT(0, 0), LONG_POINT(10, 10), BBOX(0, 0, 89, 89)},
        {100, LONG_POINT(50, 40), LONG_POINT(10, 10), BBOX(30, 40, 99, 99)},
        {100, LONG_POINT(5, 70), LONG_POINT(60, 20), BBOX(50, 0, 44, 99)},
        {0, LONG_POINT(5, 5), LONG_POINT(2, 3), BBOX(2, 3, -1, -1)},  // no display: an empty box
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor.x << "," << c.anchor.y);
        if (c.side > 0) showRandom(c.side, 3);
        else picture_->setDisplayStore(nullptr);
        LOW_RES_CLONE_OP op;
        op.setPicture(picture_.get());
        op.setSourcePoint(c.source);
        BBOX box;
        op.getLimitBBox(c.anchor, box);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(box, c.want);
        BBOX kept;
        op.viewLimitBBox(kept);
        EXPECT_EQ(kept, c.want);
        EXPECT_EQ(op.viewAnchorPoint().x, c.anchor.x);
        EXPECT_EQ(op.viewAnchorPoint().y, c.anchor.y);
    }
}

// Drags inside the limit box move the cross-hair to the point minus the
// clone offset; a drag outside still reaches GEOM_OP (the last point is
// taken) but leaves the cross-hair; a release inside puts it back on the
// source point.
TEST_F(LowResOpsTest, TheCrossHairFollowsADragOnlyInsideTheLimitBox) {
    showRandom(100, 4);
    viewBrushSources()->clone_source.point = LONG_POINT(10, 10);
    viewBrushSources()->clone_source.picture = picture_.get();
    LOW_RES_CLONE_OP op;
    op.setPicture(picture_.get());
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, GRAPHIST_GI_OP::viewDefaultFillInterp());
    op._acqData();
    ASSERT_NO_FAILURE();
    ASSERT_EQ(op.viewCrossHair(), viewCloneCrossHair());
    LONG_POINT offset;
    op.getOffset(LONG_POINT(30, 20), offset);
    BBOX limit;
    op.getLimitBBox(LONG_POINT(30, 20), limit);
    ASSERT_EQ(limit, BBOX(10, 20, 99, 99));
    CROSS_HAIR* mark = op.viewCrossHair();

    DRAG_EVENT inside;
    inside.position = FLOAT_POINT(40.7f, 25.2f);
    Boolean done = TRUE;
    op.handleEvent(inside, &done);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(done);
    EXPECT_EQ(mark->viewCenter().x, 40 - 20);
    EXPECT_EQ(mark->viewCenter().y, 25 - 10);
    const std::int32_t moves = mark->viewMoveCount();

    DRAG_EVENT outside;
    outside.position = FLOAT_POINT(12.0f, 25.0f);
    op.handleEvent(outside, &done);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewLastPoint().x, 12);
    EXPECT_EQ(mark->viewMoveCount(), moves) << "the cross-hair stays";
    EXPECT_EQ(mark->viewCenter().x, 20);

    UP_EVENT up;
    up.position = FLOAT_POINT(50.0f, 50.0f);
    op.handleEvent(up, &done);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(mark->viewCenter().x, 10);
    EXPECT_EQ(mark->viewCenter().y, 10);
    op._releaseData();
}

// The source's cross-hair on the source picture's rubber-band layer: every
// low-resolution clone op hands modifier clicks to one define-source op;
// choosing the tool shows the mark when a source is set, choosing another
// hides it, and closing the source's window (not another one) forgets the
// source, so that choosing the tool again shows nothing.
TEST_F(LowResOpsTest, TheSourceMarkIsShownHiddenAndForgottenWithItsWindow) {
    showRandom(60, 6);
    LOW_RES_CLONE_OP op, other_op;
    BRED_OP* define = op.viewAlternateOp();
    ASSERT_NE(define, &op);
    EXPECT_EQ(define, other_op.viewAlternateOp()) << "one define-source op for all";
    EXPECT_EQ(define->viewKind(), 58);
    EXPECT_FALSE(define->isRecordable());

    RBAND_REND_LAYER* layer = picture_->viewRbandRendLayer();
    CROSS_HAIR* mark = viewCloneCrossHair();
    const auto shown = [&] { return layer->isRegistered(mark, RBAND_KIND_SELECTION) != FALSE; };
    op.refreshRegionLayer();
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(shown()) << "no source set yet";

    BRUSH_SOURCES::CLONE_SOURCE& source = viewBrushSources()->clone_source;
    source.set = TRUE;
    source.point = LONG_POINT(30, 30);
    source.picture = picture_.get();
    source.window = bred_.get();
    mark->moveCenterTo(source.point);
    op.refreshRegionLayer();
    op.refreshRegionLayer();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(shown());
    EXPECT_TRUE(viewBrushSources()->source_mark_shown);
    EXPECT_EQ(mark->viewRbandRendLayer(), layer);

    op.releaseTool();
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(viewBrushSources()->source_mark_shown);
    EXPECT_TRUE(source.set) << "hiding keeps the source";

    op.refreshRegionLayer();
    BRED other_window(picture_.get());
    op.releaseSourceMark(&other_window);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(shown()) << "another window's closing changes nothing";
    op.releaseSourceMark(bred_.get());
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(source.set);
    EXPECT_EQ(source.picture, picture_.get()) << "the record stays, counting for nothing";
    op.refreshRegionLayer();
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(shown());
}

// An Alt-press with the clone tool sets the source through the define op:
// the point truncated, the cross-hair moved from the old source picture to
// the pressed one, 'NOTc' told each time; a press outside the image keeps
// the record yet is told and done; a picture in fast mode is refused with
// 4091 after the old mark was lifted, and the record stays (its mark comes
// back when the tool is chosen again).
TEST_F(LowResOpsTest, AnAltPressDefinesTheCloneSourceOnThePressedPicture) {
    showRandom(60, 9);
    PICTURE other(40, 40);
    std::vector<u8> other_bytes = lowResOpaqueRandom(40 * 40, 10);
    displays_.push_back(storeOf(40, 40, RGBA8, other_bytes));
    other.setDisplayStore(displays_.back().get());
    BRED other_window(&other);
    other_window.setCanvas(&canvas_);
    LOW_RES_CLONE_OP tool;
    session_->setCurrentTool(&tool);
    std::string shown;
    session_->setMessageDisplay([&shown](const std::string& text) { shown = text; });
    BRUSH_SOURCES::CLONE_SOURCE& source = viewBrushSources()->clone_source;
    CROSS_HAIR* mark = viewCloneCrossHair();
    const auto shownOn = [&](PICTURE& p) {
        return p.viewRbandRendLayer()->isRegistered(mark, RBAND_KIND_SELECTION) != FALSE;
    };
    const auto notices = [&] {
        return std::count(session_->broadcast_changes.begin(), session_->broadcast_changes.end(),
                          CHANGE_CODE_SOURCE_DEFINED);
    };
    const DRIVE_KEYS alt{MODIFIER_ALT, 0};

    struct PRESS {
        BRED* window;
        PICTURE* picture;
        const char* script;
        bool sets;
        LONG_POINT point;
    };
    const PRESS presses[] = {
        {bred_.get(), picture_.get(), "D12.9,30.2", true, LONG_POINT(12, 30)},
        {bred_.get(), picture_.get(), "D-0.5,59.9", true, LONG_POINT(0, 59)},  // truncated toward zero
        {&other_window, &other, "D39.5,0.5", true, LONG_POINT(39, 0)},
        {&other_window, &other, "D40.2,10", false, LONG_POINT(39, 0)},  // right of the image
        {bred_.get(), picture_.get(), "D5,-1.2", false, LONG_POINT(39, 0)},  // above it
    };
    std::int64_t told = 0;
    for (const PRESS& p : presses) {
        SCOPED_TRACE(p.script);
        ASSERT_TRUE(drive(*p.window, p.script, alt)) << statusMessage();
        EXPECT_FALSE(p.window->op_in_progress) << "the press is done";
        EXPECT_EQ(notices(), ++told);
        EXPECT_TRUE(source.set);
        EXPECT_EQ(source.point.x, p.point.x);
        EXPECT_EQ(source.point.y, p.point.y);
        EXPECT_EQ(mark->viewCenter().x, p.point.x);
        EXPECT_EQ(mark->viewCenter().y, p.point.y);
        PICTURE* holder = p.sets ? p.picture : &other;
        EXPECT_EQ(source.picture, holder);
        EXPECT_EQ(source.window, holder == &other ? &other_window : bred_.get());
        EXPECT_TRUE(shownOn(*holder));
        EXPECT_FALSE(shownOn(holder == &other ? *picture_ : other)) << "one mark, on the source picture";
    }
    EXPECT_TRUE(shown.empty());

    // Fast mode: refused, the old mark lifted, nothing told.
    picture_->setFastModeFactor(2);
    EXPECT_FALSE(drive(*bred_, "D20,20", alt));
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    EXPECT_STREQ(statusMessage(), "");
    EXPECT_STREQ(statusLocation(), "DEFINE_CLONE_SRC_OP::handleEvent( DOWN_EVENT& , BRED *, Boolean * )");
    clearError();
    picture_->setFastModeFactor(0);
    EXPECT_EQ(shown, "Clone\nSource point can not be set while in Fast Mode.\nOK\t");
    EXPECT_EQ(notices(), told);
    EXPECT_TRUE(source.set);
    EXPECT_EQ(source.picture, &other);
    EXPECT_EQ(source.point.x, 39);
    EXPECT_FALSE(shownOn(other));
    EXPECT_FALSE(shownOn(*picture_));
    tool.refreshRegionLayer();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(shownOn(other)) << "choosing the tool shows the kept source again";

    session_->setMessageDisplay(nullptr);
    tool.releaseSourceMark(&other_window);
    other.setDisplayStore(nullptr);
    session_->setCurrentTool(nullptr);
}

TEST_F(LowResOpsTest, AnOfflineCloneRefusesASourceInAnotherPicture) {
    showRandom(40, 5);
    PICTURE other(40, 40);
    LOW_RES_CLONE_OP op;
    op.setPicture(picture_.get());
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, GRAPHIST_GI_OP::viewDefaultFillInterp());
    viewBrushSources()->clone_source.picture = &other;
    op._acqData();
    ASSERT_NO_FAILURE();
    PIX_STORE* store = nullptr;
    op.getSrcPixStore(&store);
    ASSERT_NO_FAILURE() << "a full picture may clone from another";
    picture_->setReductionFactor(2);
    op.getSrcPixStore(&store);
    EXPECT_EQ(statusCode(), -44201);
    EXPECT_STREQ(statusMessage(), "Please define the source point in the same picture...");
    EXPECT_STREQ(statusLocation(), "LOW_RES_CLONE_OP::getSrcPixStore( PIX_STORE ** )");
    clearError();
    viewBrushSources()->clone_source.picture = picture_.get();
    op._acqData();
    op.getSrcPixStore(&store);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(store, picture_->viewDisplayStore());
    op._releaseData();
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
}

// The live clip op keeps the graphic list its perform borrowed for the
// recorded copy, and a later acquisition lets go of it: a perform on
// another picture borrows that picture's list, never the first one's.
TEST_F(LowResOpsTest, ALiveClipKeepsItsBorrowedListOnlyUntilTheNextAcquisition) {
    showRandom(32, 14);
    LOW_RES_CLIP_OP op;
    op.setPicture(picture_.get());
    op._perform();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewGraphicList(), picture_->_viewGraphicList());
    op._releaseData();
    EXPECT_EQ(op.viewGraphicList(), picture_->_viewGraphicList()) << "kept for the recorded copy";
    PICTURE other(32, 32);
    op.setPicture(&other);
    op._acqData();
    EXPECT_EQ(op.viewGraphicList(), nullptr);
    op._perform();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewGraphicList(), other._viewGraphicList());
    op._releaseData();
    op.setPicture(nullptr);
}

// ----- The pattern op

TEST_F(LowResOpsTest, ThePatternPerformRefusesWhatItCannotPaint) {
    showRandom(40, 6);
    LOW_RES_PATTERN_OP op;
    op.setPicture(picture_.get());
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, GRAPHIST_GI_OP::viewDefaultFillInterp());
    op._perform();
    EXPECT_EQ(statusCode(), -44406);
    EXPECT_STREQ(statusLocation(), "LOW_RES_PATTERN_OP::_perform(  )");
    clearError();
    StorePtr pattern = storeOf(4, 4, RGBA8, std::vector<u8>(64, 255));
    viewBrushSources()->pattern = pattern.get();
    op._perform();
    EXPECT_EQ(statusCode(), -44401) << "nothing selected";
    EXPECT_STREQ(statusMessage(), "Invalid Selection mode.");
    clearError();
    BRED_OP* out = nullptr;
    op._remap(picture_.get(), &out);
    EXPECT_EQ(statusCode(), -3);
    EXPECT_STREQ(statusLocation(), LOC_LOW_RES_REMAP_OWN);
    clearError();
    EXPECT_EQ(out, nullptr);
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
    viewBrushSources()->pattern = nullptr;
}

// The shape painted is the region's mask grown by half its soft edge
// (integer division: 3 grows by 1), and the pixels are the pattern tiled
// from the shape box's corner.
TEST_F(LowResOpsTest, ThePatternShapeGrowsByHalfTheSoftEdge) {
    showRandom(64, 7);
    const std::vector<u8> pattern_bytes = lowResOpaqueRandom(3 * 2, 8);
    StorePtr pattern_store = storeOf(3, 2, RGBA8, pattern_bytes);
    pattern_store->commit();
    viewBrushSources()->pattern = pattern_store.get();
    const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {5, 2}};
    for (const auto& [soft, grow] : cases) {
        SCOPED_TRACE(soft);
        REGION* r = region(20, 20, 40, 36);
        r->setSoftEdge(soft);
        picture_->viewSelection()->setRegion(r);
        PIX_MAP* plain = nullptr;
        r->ensurePixMap(&plain, FALSE);
        ASSERT_NO_FAILURE();
        BBOX want;
        plain->viewBBox(want);
        delete plain;
        want.inflate(grow);
        LOW_RES_PATTERN_OP op;
        op.setPicture(picture_.get());
        op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, GRAPHIST_GI_OP::viewDefaultFillInterp());
        op._perform();
        ASSERT_NO_FAILURE();
        ASSERT_NE(op.viewClipShape(), nullptr);
        BBOX got;
        op.viewClipShape()->viewBBox(got);
        EXPECT_EQ(got, want);
        ASSERT_NE(op.viewRaster(), nullptr);
        BBOX raster;
        op.viewRaster()->viewBBox(&raster);
        const std::vector<u8> tiled = pixelsOf(op.viewRaster(), raster);
        for (int y = 0; y <= raster.bottom; ++y)
            for (int x = 0; x <= raster.right; ++x)
                ASSERT_EQ(std::vector<u8>(&tiled[(y * (raster.right + 1) + x) * 4], &tiled[(y * (raster.right + 1) + x) * 4] + 4),
                          std::vector<u8>(&pattern_bytes[((y % 2) * 3 + x % 3) * 4], &pattern_bytes[((y % 2) * 3 + x % 3) * 4] + 4))
                    << x << "," << y;
        op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
        picture_->viewSelection()->setRegion(nullptr);
    }
    viewBrushSources()->pattern = nullptr;
}

// With Mask Out the shape is the picture's whole frame drawn with the
// brush (not the selection, not grown by its soft edge): the pattern, tiled
// from the frame's corner, covers every pixel of the picture.
TEST_F(LowResOpsTest, WithMaskOutThePatternCoversThePicturesFrame) {
    constexpr std::int32_t SIDE = DISPLAY_SIDE;  // the picture's frame
    showRandom(SIDE, 11);
    const std::vector<u8> pattern_bytes = lowResOpaqueRandom(3 * 2, 12);
    StorePtr pattern_store = storeOf(3, 2, RGBA8, pattern_bytes);
    pattern_store->commit();
    viewBrushSources()->pattern = pattern_store.get();
    REGION* r = region(10, 10, 20, 18);
    r->setSoftEdge(4);
    picture_->viewSelection()->setRegion(r);
    LOW_RES_PATTERN_OP op;
    op.setPicture(picture_.get());
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, GRAPHIST_GI_OP::viewDefaultFillInterp());
    op.viewBody()[GRAPHIST_GI_OP::INVERTED_OFFSET] = 1;
    op._perform();
    ASSERT_NO_FAILURE();
    ASSERT_NE(dynamic_cast<PIX_MAP*>(op.viewClipShape()), nullptr);
    BBOX got, frame;
    op.viewClipShape()->viewBBox(got);
    got.intersect(BBOX(0, 0, SIDE - 1, SIDE - 1), frame);
    EXPECT_EQ(frame, BBOX(0, 0, SIDE - 1, SIDE - 1)) << "the mask covers the frame";
    const std::vector<u8> shown = pixelsOf(picture_->viewDisplayStore(), BBOX(0, 0, SIDE - 1, SIDE - 1));
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(shown[(y * SIDE + x) * 4 + k], pattern_bytes[((y % 2) * 3 + x % 3) * 4 + k])
                    << x << "," << y;
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
    picture_->viewSelection()->setRegion(nullptr);
    viewBrushSources()->pattern = nullptr;
}

// A recorded pattern op replays its own pixels: it never asks for the
// current pattern.
TEST_F(LowResOpsTest, ARecordedPatternOpReplaysWithoutAskingForAPattern) {
    showRandom(32, 9);
    LOW_RES_PATTERN_OP op;
    op.setLinksOwned(TRUE);
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, GRAPHIST_GI_OP::viewDefaultFillInterp());
    op.setLinkAt(RASTER_OP::CLIP_SHAPE_LINK, RECTANGLE::create(LONG_POINT(4, 4), LONG_POINT(12, 12)));
    ASSERT_EQ(viewBrushSources()->pattern, nullptr);
    op.replayOn(picture_.get());
    ASSERT_NO_FAILURE();
}

// ----- The remaps, on their pixels

// The clone's full-resolution op holds the rendering's pixels under the
// brush's box of the area shape, taken from that box displaced by minus the
// clone offset.
TEST_F(LowResOpsTest, TheCloneRemapTakesTheSourcePixelsDisplacedByTheOffset) {
    const std::vector<u8> shown = showRandom(80, 10);
    auto* list = GRAPHIC_LIST::create("test");
    LOW_RES_CLONE_OP op;
    op.setLinksOwned(TRUE);
    op.setLinkAt(LOW_RES_RASTER_OP::GRAPHIC_LIST_LINK, list);
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, GRAPHIST_GI_OP::viewDefaultFillInterp());
    op.setAreaShape(RECTANGLE::create(LONG_POINT(30, 20), LONG_POINT(50, 35)));
    op.setOffset(LONG_POINT(12, -7));
    BRED_OP* out = nullptr;
    op.remapToFullRes(picture_.get(), BBOX(0, 0, 79, 79), nullptr, &out);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> made(out);
    auto* clone = dynamic_cast<RASTER_OP*>(out);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->viewClassId(), 55);
    EXPECT_EQ(clone->viewKind(), 4);
    EXPECT_TRUE(clone->viewLinksOwned());
    ASSERT_NE(clone->viewRaster(), nullptr);
    GEOM_INTERP* brush = GRAPHIST_GI_OP::viewDefaultFillInterp();
    brush->setShape(op.viewAreaShape());
    BBOX box;
    brush->viewOpBBox(box);
    BBOX raster;
    clone->viewRaster()->viewBBox(&raster);
    ASSERT_EQ(raster.right - raster.left, box.right - box.left);
    ASSERT_EQ(raster.bottom - raster.top, box.bottom - box.top);
    const std::vector<u8> got = pixelsOf(clone->viewRaster(), raster);
    const int w = raster.right + 1;
    for (int y = 0; y <= raster.bottom; ++y) {
        for (int x = 0; x < w; ++x) {
            const int sx = box.left - 12 + x, sy = box.top + 7 + y;
            ASSERT_EQ(std::vector<u8>(&got[(y * w + x) * 4], &got[(y * w + x) * 4] + 4),
                      std::vector<u8>(&shown[(sy * 80 + sx) * 4], &shown[(sy * 80 + sx) * 4] + 4))
                << x << "," << y;
        }
    }
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
}

// The pattern's full-resolution op paints the pattern tiled from the area
// box's corner: the filled store the remap made is handed over, and the
// pixels inside the area are the pattern's at their place from that corner.
TEST_F(LowResOpsTest, ThePatternRemapHandsItsFilledStoreToTheNewFill) {
    const std::vector<u8> shown = showRandom(48, 11);
    (void)shown;
    const std::vector<u8> pattern_bytes = lowResOpaqueRandom(3 * 2, 12);
    PIX_STORE* pattern = storeOf(3, 2, RGBA8, pattern_bytes).release();
    LOW_RES_PATTERN_OP op;
    op.setLinksOwned(TRUE);
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, GRAPHIST_GI_OP::viewDefaultFillInterp());
    op.setPatternStore(pattern);
    op.setAreaShape(RECTANGLE::create(LONG_POINT(5, 7), LONG_POINT(30, 25)));
    BRED_OP* out = nullptr;
    op._remap(picture_.get(), nullptr, &out);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> made(out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->viewClassId(), 132);
    EXPECT_EQ(out->viewKind(), 38);
    out->replayOn(picture_.get());
    ASSERT_NO_FAILURE();
    const std::vector<u8> after = pixelsOf(picture_->viewDisplayStore(), BBOX(0, 0, 47, 47));
    // Away from the shape's edges.
    for (int y = 9; y <= 23; ++y) {
        for (int x = 7; x <= 28; ++x) {
            const int px = (x - 5) % 3, py = (y - 7) % 2;
            ASSERT_EQ(std::vector<u8>(&after[(y * 48 + x) * 4], &after[(y * 48 + x) * 4] + 4),
                      std::vector<u8>(&pattern_bytes[(py * 3 + px) * 4], &pattern_bytes[(py * 3 + px) * 4] + 4))
                << x << "," << y;
        }
    }
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
}

// An offline picture's clip edited by whole pixels (moved by (3, 2)),
// carried to full resolution, renders what the same edit gives there: a
// clip of the full picture's pixels under the full-size area moved by
// (6, 4). Compared away from the edges, with a tolerance of 1.
TEST_F(LowResOpsTest, AnOfflineEditConvertedRendersWhatTheFullResolutionEditGives) {
    constexpr std::int32_t SIDE = 96;
    std::vector<u8> full = smoothPicture(SIDE, SIDE, RGBA8, 13);
    for (std::size_t i = 0; i < full.size(); i += 4) full[i] = 255;
    const auto showFull = [&]() {
        displays_.push_back(storeOf(SIDE, SIDE, RGBA8, full));
        picture_->setDisplayStore(displays_.back().get());
    };
    showFull();
    // The low-resolution op: its area over the offline picture (half size),
    // moved by whole pixels.
    auto* low = new LOW_RES_CLIP_OP;
    low->setLinksOwned(TRUE);
    low->setLinkAt(LOW_RES_RASTER_OP::GRAPHIC_LIST_LINK, GRAPHIC_LIST::create("test"));
    low->setAreaShape(RECTANGLE::create(LONG_POINT(10, 8), LONG_POINT(30, 26)));
    low->setLinkAt(RASTER_OP::CLIP_SHAPE_LINK, RECTANGLE::create(LONG_POINT(10, 8), LONG_POINT(30, 26)));
    low->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, GRAPHIST_GI_OP::viewDefaultFillInterp());
    low->moveBy(3.0f, 2.0f);
    ASSERT_NO_FAILURE();
    BRED_OP* out = nullptr;
    low->scaleBy(picture_.get(), nullptr, BBOX(0, 0, SIDE - 1, SIDE - 1), 2.0f, 2.0f, LONG_POINT(0, 0), &out);
    ASSERT_NO_FAILURE();
    delete low;
    std::unique_ptr<BRED_OP> converted(out);
    ASSERT_NE(out, nullptr);
    out->replayOn(picture_.get());
    ASSERT_NO_FAILURE();
    const std::vector<u8> got = pixelsOf(picture_->viewDisplayStore(), BBOX(0, 0, SIDE - 1, SIDE - 1));

    // The same edit made at full resolution.
    showFull();
    std::vector<u8> block;
    const BBOX area(16, 20, 60, 52);
    block.resize(static_cast<std::size_t>((area.right - area.left + 1) * (area.bottom - area.top + 1) * 4));
    picture_->viewDisplayStore()->copyToPixelBuffer(RGBA8, area, reinterpret_cast<char*>(block.data()), TRUE);
    CLIP_OP reference;
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(20, 16), LONG_POINT(60, 52)));
    reference.setPixelBuffer(nullptr, reinterpret_cast<char*>(block.data()), BBOX(0, 0, area.right - area.left, area.bottom - area.top),
                             RGBA8, 1.0f, shape.get(), nullptr, 0, 0);
    reference.setLinksOwned(TRUE);
    reference.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, GRAPHIST_GI_OP::viewDefaultFillInterp());
    reference.moveBy(6.0f, 4.0f);
    reference.replayOn(picture_.get());
    ASSERT_NO_FAILURE();
    const std::vector<u8> want = pixelsOf(picture_->viewDisplayStore(), BBOX(0, 0, SIDE - 1, SIDE - 1));
    reference.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
    // Away from the edges of the moved area.
    const BBOX inner(24, 30, 62, 52);
    const auto cut = [&](const std::vector<u8>& all) {
        std::vector<u8> out_bytes;
        for (int y = inner.top; y <= inner.bottom; ++y)
            out_bytes.insert(out_bytes.end(), all.begin() + (y * SIDE + inner.left) * 4,
                             all.begin() + (y * SIDE + inner.right + 1) * 4);
        return out_bytes;
    };
    const int w = inner.right - inner.left + 1, h = inner.bottom - inner.top + 1;
    const std::vector<u8> got_inner = cut(got), want_inner = cut(want);
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got_inner.data(), w, h, 4, 0, true),
                            GOLDEN_VIEW::of(want_inner.data(), w, h, 4, 0, true), 1, "low_res_converted_clip"));
    EXPECT_NE(cut(got), cut(full)) << "the edit changed the pixels";
}

}  // namespace
