// The raster op's replay roads: the alpha limited to the shape against
// coverages typed here, the direct road against the painting road over a
// table of shapes, the stale flag, the overlay's multiplied alpha, the
// fast-mode copy of the shape and the session's build-up effect.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/geometry/masks/pix_map.h"
#include "engine/model/effects/effect.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "support/factory_objects.h"
#include "support/golden_image.h"
#include "support/mask_test.h"
#include "support/test_raster_op.h"

namespace {

using u8 = std::uint8_t;

// A fill that remembers the shapes it interpreted (with the box and the
// bits' tight box of a mask at that time) and how often it was asked.
class SpyFill : public FILL_INTERP {
public:
    void interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean one_plop_at_a_time) override {
        GEOM_COMP* shape = nullptr;
        viewShape(&shape);
        if (shapes.empty() || shapes.back() != shape) {
            shapes.push_back(shape);
            BBOX box, bits;
            if (auto* mask = dynamic_cast<PIX_MAP*>(shape)) {
                mask->viewBBox(box);
                bits = gridOf(mask, BBOX(-10, -10, 200, 200)).tightBox();
            }
            boxes.push_back(box);
            bit_boxes.push_back(bits);
        }
        ++calls;
        FILL_INTERP::interpretGeom(list, is_complete, one_plop_at_a_time);
    }
    void duplicate(GEOM_INTERP** out, OP_RASTER_MGR*, Boolean*) override { *out = new SpyFill; }
    std::vector<GEOM_COMP*> shapes;
    std::vector<BBOX> boxes, bit_boxes;
    std::int32_t calls = 0;
};

const std::vector<FLOAT_POINT> REPLAY_POLYGON = {FLOAT_POINT(14.3f, 9.6f), FLOAT_POINT(41.7f, 12.2f),
                                          FLOAT_POINT(36.5f, 30.8f), FLOAT_POINT(19.1f, 26.4f)};

PIX_MAP* blobMask() {
    auto* mask = new PIX_MAP(nullptr);
    setMask(mask, MaskGrid::noise(BBOX(12, 16, 40, 33), 0.8, 21));
    return mask;
}

enum SHAPE_KIND { RECT, POLY, MASK_KIND };
const char* nameOf(SHAPE_KIND k) { return k == RECT ? "rectangle" : k == POLY ? "polygon" : "pixel map"; }

GEOM_COMP* shapeOf(SHAPE_KIND kind) {
    switch (kind) {
        case RECT: return rectangle(15, 11, 39, 29);
        case POLY: return POLYSTR::create(TRUE, REPLAY_POLYGON.data(), static_cast<std::int32_t>(REPLAY_POLYGON.size()));
        default: return blobMask();
    }
}

// The typed coverage of the shape over the picture: 255 where the pixel
// centre lies inside the rectangle or the polygon, or the mask's bit is set.
std::vector<u8> typedCoverage(SHAPE_KIND kind, GEOM_COMP* shape) {
    std::vector<u8> cov(std::size_t(PW) * PH, 0);
    MaskGrid grid;
    if (kind == MASK_KIND) grid = gridOf(static_cast<PIX_MAP*>(shape), BBOX(0, 0, PW - 1, PH - 1));
    for (std::int32_t y = 0; y < PH; ++y) {
        for (std::int32_t x = 0; x < PW; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            const bool in = kind == RECT   ? cx > 15 && cx < 39 && cy > 11 && cy < 29
                            : kind == POLY ? insidePolygon(REPLAY_POLYGON, cx, cy)
                                           : grid.get(x, y) != 0;
            cov[std::size_t(y) * PW + x] = in ? 255 : 0;
        }
    }
    return cov;
}

class RasterOpReplayTest : public RasterOpCaptureTest {
protected:
    // A recorded copy of the live op after a capture through a region of the
    // shape with the soft edge (nothing painted: a clip op with mode byte 45
    // clear), its interpreter a spy fill.
    std::unique_ptr<TestRasterOp> capturedCopy(SHAPE_KIND kind, std::int32_t soft_edge) {
        setUpCapture(0, 1, LONG_POINT(3, -2));
        picture_->viewSelection()->setRegion(nullptr);
        region_.reset();
        shape_.reset();
        captured_shape_.reset(shapeOf(kind));
        region_ = std::make_unique<REGION>(captured_shape_.get());
        if (soft_edge > 0) region_->setSoftEdge(soft_edge);
        picture_->viewSelection()->setRegion(region_.get());
        op_->_perform();
        EXPECT_NO_FAILURE();
        BRED_OP* made = nullptr;
        op_->duplicate(nullptr, &made, nullptr);
        EXPECT_NO_FAILURE();
        std::unique_ptr<TestRasterOp> copy(dynamic_cast<TestRasterOp*>(made));
        delete copy->viewBrush();
        spy_ = new SpyFill;
        copy->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, spy_);
        return copy;
    }
    // The op's working shape and pixel buffer built by a replay on a picture
    // without a display store (nothing painted).
    void buildWorkingCopies(TestRasterOp* op) {
        PICTURE bare(PW, PH);
        op->replayOn(&bare);
        ASSERT_NO_FAILURE();
        GEOM_COMP* shape = nullptr;
        op->viewWorkShape(&shape);
        ASSERT_NE(shape, nullptr);
    }
    void resetDisplay() {
        store_->putPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(before_.data()), FALSE);
        ASSERT_NO_FAILURE();
    }
    // The captured shape's rows live in the session's stores: it goes before
    // the session, after the region around it.
    void TearDown() override {
        if (picture_) picture_->viewSelection()->setRegion(nullptr);
        region_.reset();
        captured_shape_.reset();
        RasterOpCaptureTest::TearDown();
    }
    std::unique_ptr<GEOM_COMP> captured_shape_;
    SpyFill* spy_ = nullptr;  // owned by the copy
};

// _updateAlphaByShape: the alpha of a store laid over the shape's box is
// scaled by the shape's coverage, the colour bytes kept; for a rectangle, a
// polygon and a mask, across tile sizes, against coverages typed here.
TEST_F(RasterOpReplayTest, TheAlphaLimitedToTheShapeIsItsCoverage) {
    for (SHAPE_KIND kind : {RECT, POLY, MASK_KIND}) {
        for (std::uint32_t tile : {8u, 16u, 128u}) {
            SCOPED_TRACE(testing::Message() << nameOf(kind) << " tile " << tile);
            std::unique_ptr<GEOM_COMP> shape(shapeOf(kind));
            BBOX box;
            shape->viewBBox(box);
            MEMORY_PIX_STORE store;
            store._create(box.viewWidth(), box.viewHeight(), RGBA8, tile, tile, 72.0f, nullptr, 1, FALSE, 255);
            const BBOX all(0, 0, box.viewWidth() - 1, box.viewHeight() - 1);
            std::vector<u8> pixels = randomBytes(std::size_t(box.viewWidth()) * box.viewHeight() * 4, tile);
            store.putPixelBuffer(RGBA8, all, reinterpret_cast<char*>(pixels.data()), FALSE);
            TestRasterOp op;
            op._updateAlphaByShape(&store, shape.get());
            ASSERT_NO_FAILURE();
            const std::vector<u8> got = pixelsOf(&store, all);
            std::vector<u8> want = pixels;
            const std::vector<u8> cov = typedCoverage(kind, shape.get());
            std::int32_t inside = 0;
            for (std::int32_t v = 0; v < box.viewHeight(); ++v) {
                for (std::int32_t u = 0; u < box.viewWidth(); ++u) {
                    const u8 c = cov[std::size_t(v + box.top) * PW + u + box.left];
                    u8& a = want[(std::size_t(v) * box.viewWidth() + u) * 4];
                    a = static_cast<u8>((a * c + 127) / 255);
                    inside += c != 0;
                }
            }
            EXPECT_GT(inside, 150);
            EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), box.viewWidth(), box.viewHeight(), 4),
                                    GOLDEN_VIEW::of(want.data(), box.viewWidth(), box.viewHeight(), 4), 0,
                                    "raster_op_alpha_by_shape"));
        }
    }
}

// Where both roads apply (a fill, no modes, masks or effect), a copy whose
// alpha is stale paints the same pixels composited directly as through the
// interpreter: rectangle, polygon and mask regions, soft edges 0 and 3,
// full and partial opacity (rounding apart by at most one level there).
TEST_F(RasterOpReplayTest, TheDirectRoadPaintsWhatThePaintingRoadPaints) {
    for (SHAPE_KIND kind : {RECT, POLY, MASK_KIND}) {
        for (std::int32_t soft : {0, 3}) {
            for (float opacity : {1.0f, 0.6f}) {
                SCOPED_TRACE(testing::Message() << nameOf(kind) << " soft edge " << soft << " opacity " << opacity);
                std::unique_ptr<TestRasterOp> copy = capturedCopy(kind, soft);
                copy->setOpacity(opacity);
                copy->replayOn(picture_.get());
                ASSERT_NO_FAILURE();
                EXPECT_GT(spy_->calls, 0) << "the painting road interprets the shape";
                const std::vector<u8> painted = shown();
                EXPECT_NE(painted, before_);

                resetDisplay();
                spy_->calls = 0;
                copy->setPixelBufferMasked(TRUE);
                copy->setShapeAlphaStale(TRUE);
                copy->replayOn(picture_.get());
                ASSERT_NO_FAILURE();
                EXPECT_EQ(spy_->calls, 0) << "the direct road composites without the interpreter";
                const std::vector<u8> direct = shown();
                EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(direct.data(), PW, PH, 4),
                                        GOLDEN_VIEW::of(painted.data(), PW, PH, 4), 2,
                                        "raster_op_direct_road"));
                copy.reset();
                TearDown();
                SetUp();
            }
        }
    }
}

// A stale alpha is limited to the shape before the direct road composites
// it: the block's pixels land inside the polygon only. Without the flag the
// alpha counts as masked already and the whole block lands.
TEST_F(RasterOpReplayTest, AStaleAlphaIsLimitedToTheShapeOnTheDirectRoad) {
    for (const Boolean stale : {TRUE, FALSE}) {
        SCOPED_TRACE(stale ? "stale" : "masked");
        makePicture(16, 16, 31);
        std::vector<u8> block = smoothPixels(30, 24);
        auto op = std::make_unique<TestRasterOp>();
        std::unique_ptr<GEOM_COMP> shape(shapeOf(POLY));
        FILL_INTERP fill;
        op->setPixelBuffer(nullptr, reinterpret_cast<char*>(block.data()), BBOX(0, 0, 29, 23), RGBA8, 1.0f,
                           shape.get(), &fill, 0, 0);
        ASSERT_NO_FAILURE();
        op->setLinksOwned(TRUE);
        buildWorkingCopies(op.get());
        op->setPixelBufferMasked(TRUE);
        op->setShapeAlphaStale(stale);
        op->replayOn(picture_.get());
        ASSERT_NO_FAILURE();
        BBOX box;
        op->viewBrush()->setShape(op->viewClipShape());
        op->viewBrush()->viewOpBBox(box);
        std::vector<u8> cov = typedCoverage(POLY, nullptr);
        for (std::int32_t y = 0; y < PH; ++y)
            for (std::int32_t x = 0; x < PW; ++x)
                if (!stale) cov[std::size_t(y) * PW + x] =
                    x >= box.left && x < box.left + 30 && y >= box.top && y < box.top + 24 ? 255 : 0;
        const std::vector<u8> want = paintedReference(before_, block, 30, 24, cov, box.left, box.top, 1.0f);
        const std::vector<u8> got = shown();
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), PW, PH, 4), GOLDEN_VIEW::of(want.data(), PW, PH, 4), 0,
                                "raster_op_stale_alpha"));
        op.reset();
        session_->setCurrentPicture(nullptr);
        picture_.reset();
        store_.reset();
    }
}

// Under an overlay layer the capture multiplies the pixel buffer's alpha by
// the region mask's; otherwise the mask's alpha replaces it.
TEST_F(RasterOpReplayTest, AnOverlayMultipliesTheCapturedAlphaWhereOtherwiseItIsReplaced) {
    for (const Boolean overlay : {FALSE, TRUE}) {
        SCOPED_TRACE(overlay ? "overlay" : "no overlay");
        setUpCapture(0, 1, LONG_POINT(0, 0));
        // A source of half-transparent pixels and a mask of alpha 200 over
        // a band.
        std::vector<u8> pixels = source_pixels_;
        for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = static_cast<u8>(64 + (i / 4) % 128);
        source_->putPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(pixels.data()), FALSE);
        picture_->markOverlayLayer(overlay);
        EXPECT_EQ(picture_->hasOverlayLayer(), overlay);
        op_->_perform();
        ASSERT_NO_FAILURE();
        PIX_STORE* buffer = nullptr;
        op_->viewPixelBuffer(&buffer);
        ASSERT_NE(buffer, nullptr);
        BBOX raster_box;
        op_->viewRaster()->viewBBox(&raster_box);
        const std::vector<u8> got = pixelsOf(buffer, raster_box);
        const std::vector<u8> raster = pixelsOf(op_->viewRaster(), raster_box);
        // The picture veils nothing: the region mask is opaque.
        for (std::size_t i = 0; i < got.size(); i += 4) {
            ASSERT_EQ(got[i], overlay ? raster[i] : 255) << i / 4;
            ASSERT_EQ(std::memcmp(&got[i + 1], &raster[i + 1], 3), 0);
        }
        EXPECT_NE(raster[0], 255);
        TearDown();
        SetUp();
    }
}

// In fast mode a mask shape is interpreted through a copy scaled by 1 /
// factor that keeps the full-size box, in a replay and in a capture's paint
// alike; at full size, and for a vertex shape, the shape itself.
TEST_F(RasterOpReplayTest, FastModePaintsAMaskThroughItsCopyAtTheReduction) {
    for (std::int32_t factor : {0, 2, 4}) {
        for (SHAPE_KIND kind : {MASK_KIND, RECT}) {
            SCOPED_TRACE(testing::Message() << nameOf(kind) << " factor " << factor);
            // The replay.
            std::unique_ptr<TestRasterOp> copy = capturedCopy(kind, 0);
            picture_->setFastModeFactor(factor);
            copy->replayOn(picture_.get());
            ASSERT_NO_FAILURE();
            GEOM_COMP* work = nullptr;
            copy->viewWorkShape(&work);
            ASSERT_NE(work, nullptr);
            ASSERT_EQ(spy_->shapes.size(), 1u);
            // The capture's paint of the live op, mode byte 45 set.
            SpyFill live_spy;
            op_->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &live_spy);
            op_->setModeByte(1, 1);
            op_->_perform();
            ASSERT_NO_FAILURE();
            ASSERT_EQ(live_spy.shapes.size(), 1u);
            // The boxes asked for: the interpreter's box of the working shape
            // in the replay, the captured box in the capture.
            BBOX replay_box, capture_box;
            copy->viewBrush()->setShape(work);
            copy->viewBrush()->viewOpBBox(replay_box);
            FLOAT_BBOX clip_box;
            op_->viewClipShape()->viewBBox(clip_box);
            capture_box = BBOX(static_cast<std::int32_t>(clip_box.top), static_cast<std::int32_t>(clip_box.left),
                               static_cast<std::int32_t>(clip_box.right) + 1,
                               static_cast<std::int32_t>(clip_box.bottom) + 1);
            const struct {
                GEOM_COMP* full;
                const SpyFill& spy;
                BBOX box;
            } paints[] = {{work, *spy_, replay_box}, {op_->viewClipShape(), live_spy, capture_box}};
            for (const auto& p : paints) {
                if (factor < 2 || kind == RECT) {
                    EXPECT_EQ(p.spy.shapes[0], p.full);
                    continue;
                }
                EXPECT_NE(p.spy.shapes[0], p.full);
                const BBOX full_bits = gridOf(static_cast<PIX_MAP*>(p.full), BBOX(-10, -10, 200, 200)).tightBox();
                // The full-size box (what the interpreter is asked to
                // cover), the bits at the reduction.
                EXPECT_EQ(p.spy.boxes[0], p.box);
                const BBOX bits = p.spy.bit_boxes[0];
                EXPECT_NEAR(bits.left, full_bits.left / factor, 1);
                EXPECT_NEAR(bits.top, full_bits.top / factor, 1);
                EXPECT_NEAR(bits.right, full_bits.right / factor, 1);
                EXPECT_NEAR(bits.bottom, full_bits.bottom / factor, 1);
            }
            op_->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &fill_);
            copy.reset();
            picture_->setFastModeFactor(0);
            TearDown();
            SetUp();
        }
    }
}

// While a lens replays, the region mask holds the lens's own coverage
// (its feathered region, clear outside it) whatever the selection veils; a
// copy replayed in the lens paints only there.
TEST_F(RasterOpReplayTest, AReplaysRegionMaskIsTheLensCoverageNotTheSelectionsVeil) {
    std::unique_ptr<TestRasterOp> copy = capturedCopy(RECT, 0);
    // The selection veils the picture: its region shown on the region layer,
    // the mask left as the layer made it (here: a uniform 77).
    std::unique_ptr<RECTANGLE> selected(rectangle(2, 2, 60, 44));
    REGION selection(selected.get());
    picture_->viewRegionLayer()->appendRegion(&selection);
    PIX_STORE* mask = nullptr;
    picture_->viewRegionMaskStore(&mask);
    mask->setUniformAlpha(77.0f / 255.0f);
    // The lens: a feathered polygon (the picture owns it).
    auto* lens_region = new REGION(shapeOf(POLY));
    lens_region->setSoftEdge(4);
    LENS* lens = nullptr;
    picture_->addLens(lens_region, &lens);
    ASSERT_NO_FAILURE();
    MEMORY_PIX_STORE coverage;
    coverage._create(PW, PH, GRAY8, 16, 16, 72.0f, nullptr, 1, FALSE, 255);
    std::vector<char> buffer(16 * 16);
    std::vector<u8> zeros(std::size_t(PW) * PH, 0);
    coverage.putPixelBuffer(GRAY8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(zeros.data()), FALSE);
    lens_region->writeAlphas(&coverage, buffer.data(), 16 * 16, BBOX(0, 0, PW - 1, PH - 1), FALSE, nullptr);
    ASSERT_NO_FAILURE();
    const std::vector<u8> want = [&] {
        std::vector<u8> out(zeros.size());
        coverage.copyToPixelBuffer(GRAY8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }();

    picture_->rebuildRegionLayerAlpha();
    std::vector<u8> alphas = pixelsOf(mask, BBOX(0, 0, PW - 1, PH - 1));
    EXPECT_EQ(alphas[0], 77) << "outside a replay the veil stays";
    picture_->setReplayGraphic(lens);
    copy->replayOn(picture_.get());  // the painting road rebuilds the mask
    ASSERT_NO_FAILURE();
    picture_->setReplayGraphic(nullptr);
    alphas = pixelsOf(mask, BBOX(0, 0, PW - 1, PH - 1));
    std::int32_t feathered = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(alphas[i * 4], want[i]) << i % PW << ", " << i / PW;
        feathered += want[i] > 0 && want[i] < 255;
    }
    EXPECT_GT(feathered, 50);
    // Painted only where the lens covers.
    const std::vector<u8> got = shown();
    std::int32_t changed = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] == 0) {
            ASSERT_EQ(std::memcmp(&got[i * 4], &before_[i * 4], 4), 0) << i % PW << ", " << i / PW;
        }
        changed += std::memcmp(&got[i * 4], &before_[i * 4], 4) != 0;
    }
    EXPECT_GT(changed, 200);
    picture_->viewRegionLayer()->removeAllRegions(FALSE);
    copy.reset();
}

// The painting road in fast mode masks only the part of the pixels the
// current op layer shows (the rest keeps its alpha), the mask placed at the
// box's corner all the same; it hands the raster source's brush mode to the
// interpreter's two brush-mode bytes.
TEST_F(RasterOpReplayTest, FastModeMasksWhatTheLayerShowsAndTheBrushModeIsPassedOn) {
    std::unique_ptr<TestRasterOp> copy = capturedCopy(RECT, 0);
    copy->setSourceBrushMode(TRUE);
    // The lens: the polygon, its coverage the region mask during the replay.
    auto* lens_region = new REGION(shapeOf(POLY));
    LENS* lens = nullptr;
    picture_->addLens(lens_region, &lens);
    ASSERT_NO_FAILURE();
    const BBOX shown_part(12, 20, 27, PH - 1);  // a band starting inside the op's box
    picture_->viewCurrentOpLayer()->setRefreshBBox(shown_part);
    picture_->setFastModeFactor(2);
    picture_->setReplayGraphic(lens);
    copy->replayOn(picture_.get());
    ASSERT_NO_FAILURE();
    picture_->setReplayGraphic(nullptr);
    picture_->setFastModeFactor(0);
    EXPECT_EQ(spy_->onePlopAtATime, TRUE);
    EXPECT_EQ(spy_->fadeFlag, 1);
    // Where the rectangle is painted: the source's pixels, masked by the
    // polygon inside the band and whole outside it.
    const std::vector<u8> polygon = typedCoverage(POLY, nullptr);
    const std::vector<u8> rect = typedCoverage(RECT, nullptr);
    std::vector<u8> cov(rect.size());
    for (std::int32_t y = 0; y < PH; ++y)
        for (std::int32_t x = 0; x < PW; ++x) {
            const std::size_t i = std::size_t(y) * PW + x;
            const bool in_band = x >= shown_part.left && x <= shown_part.right && y >= shown_part.top;
            cov[i] = in_band ? static_cast<u8>((rect[i] * polygon[i] + 127) / 255) : rect[i];
        }
    const std::vector<u8> want = paintedReference(before_, shiftedBy(source_pixels_, LONG_POINT(3, -2)), PW, PH, cov,
                                                  0, 0, 1.0f);
    const std::vector<u8> got = shown();
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), PW, PH, 4), GOLDEN_VIEW::of(want.data(), PW, PH, 4), 0,
                            "raster_op_fast_mode_mask"));
    // Without the brush mode both bytes are cleared.
    copy->setSourceBrushMode(FALSE);
    copy->replayOn(picture_.get());
    EXPECT_EQ(spy_->onePlopAtATime, FALSE);
    EXPECT_EQ(spy_->fadeFlag, 0);
    copy.reset();
}

// A live op takes the session's build-up effect while its build-up flag is
// set (at acquisition and at perform) and none without; a recorded copy
// keeps its own whatever the session holds.
TEST_F(RasterOpReplayTest, ALiveOpTakesTheSessionsBuildUpEffectAndACopyKeepsItsOwn) {
    std::unique_ptr<EFFECT> session_owned = factory_objects::newBuildUpEffect();
    ASSERT_NE(session_owned, nullptr);
    EFFECT& session_effect = *session_owned;
    session_->setBuildUpEffect(&session_effect);
    setUpCapture(0, 1, LONG_POINT(0, 0));
    op_->setBuildUp(TRUE);
    op_->_acqData();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op_->viewBuildUpEffect(), &session_effect);
    EXPECT_EQ(op_->viewPaintRecord()->effect, &session_effect);
    op_->_releaseData();
    op_->setBuildUp(FALSE);
    op_->_acqData();
    EXPECT_EQ(op_->viewBuildUpEffect(), nullptr);
    op_->_releaseData();
    op_->setBuildUp(TRUE);
    op_->_perform();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op_->viewBuildUpEffect(), &session_effect);
    EXPECT_EQ(op_->viewBuildUpInForce(), &session_effect);

    // The copy duplicates the effect and keeps it through its replays.
    BRED_OP* made = nullptr;
    op_->duplicate(nullptr, &made, nullptr);
    ASSERT_NO_FAILURE();
    std::unique_ptr<TestRasterOp> copy(dynamic_cast<TestRasterOp*>(made));
    EFFECT* own = copy->viewBuildUpEffect();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, &session_effect);
    std::unique_ptr<EFFECT> other = factory_objects::newBuildUpEffect();
    session_->setBuildUpEffect(other.get());
    copy->_acqData();
    copy->_perform();
    copy->_releaseData();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(copy->viewBuildUpEffect(), own);
    copy->setBuildUp(FALSE);
    copy->_perform();
    EXPECT_EQ(copy->viewBuildUpEffect(), own) << "a copy's own effect stays, unused";
    EXPECT_EQ(copy->viewBuildUpInForce(), nullptr);
    copy.reset();
    op_->setBuildUp(FALSE);
    op_->_perform();
    EXPECT_EQ(op_->viewBuildUpEffect(), nullptr);
    session_->setBuildUpEffect(nullptr);
}

}  // namespace
