// The neon brush operation: the glow (background colour, wide tip) painted
// under the tube (foreground colour, narrow tip), against two reference
// passes of the same dab blends typed here, on the stroke road (acquired,
// performed, released) and on the replay of its recorded copy; the scaled
// brushes of fast mode (factor 2: only scaled duplicates paint and none is
// left; factor 1: the linked brushes paint and stay); unchanged indices keep
// the linked brush; the missing-brush message; and the stored body and
// links read back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/rend_params.h"
#include "engine/model/session/brush_services.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/paint/neon_brush_op.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/q418_canvas.h"
#include "support/bred_drive.h"
#include "support/golden_image.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"

namespace {

constexpr std::int32_t NEON_W = 96, NEON_H = 64;
using NeonBytes = std::vector<std::uint8_t>;

// A round tip that notes every pass over it (the tip and its reduce factor)
// and whether it is still alive; its duplicates are of its class.
class NeonSpyTip : public ELLIPSE_BRUSH {
public:
    // A pass: the tip's serial and the width of the alphas it paints.
    struct PASS {
        int serial;
        std::int32_t width;
    };
    static std::vector<PASS>& passes() {
        static std::vector<PASS> all;
        return all;
    }
    static std::set<int>& alive() {
        static std::set<int> all;
        return all;
    }
    NeonSpyTip() : serial(next()++) { alive().insert(serial); }
    ~NeonSpyTip() override { alive().erase(serial); }
    void initForInterpreting(long reduce_fact) override {
        ELLIPSE_BRUSH::initForInterpreting(reduce_fact);
        passes().push_back({serial, viewWidth()});
    }
    static int serialOf(const GEOM_INTERP* tip) {
        const auto* spy = dynamic_cast<const NeonSpyTip*>(tip);
        return spy ? spy->serial : -1;
    }
    const int serial;

protected:
    BRUSH* makeSameClass(OP_RASTER_MGR*) const override { return new (std::nothrow) NeonSpyTip; }

private:
    static int& next() {
        static int n = 0;
        return n;
    }
};

// The brush box as the op reads it: a tip per index triple, the selected tip,
// opacity and spacing.
class NeonBoxPalette : public BrushPaletteService {
public:
    BRUSH* viewBrush(std::int16_t index, std::int16_t shape, std::int16_t row) override {
        const auto it = tips.find({index, shape, row});
        return it == tips.end() ? nullptr : it->second;
    }
    void viewCurrentBrush(std::uint8_t* a, std::uint8_t* b, std::uint8_t* c) override { *a = 5, *b = 0, *c = 2; }
    float viewCurrentOpacity() override { return opacity; }
    std::int32_t viewCurrentSpacing() override { return 25; }
    BRUSH* viewCurrentBrushPtr() override { return selected; }
    std::map<std::tuple<int, int, int>, BRUSH*> tips;  // not owned
    BRUSH* selected = nullptr;
    float opacity = 1.0f;
};

// The coverage of each dab the tip lays along the stroke, one a call.
std::vector<NeonBytes> neonDabsOf(GEOM_INTERP* tip, GEOM_COMP* stroke) {
    std::vector<NeonBytes> dabs;
    PIX_VEC_LIST list(65536, GRAY8);
    tip->setShape(stroke);
    tip->initForInterpreting(1);
    tip->setROI(BBOX(0, 0, NEON_W - 1, NEON_H - 1));
    Boolean complete = FALSE;
    while (!complete && !statusFailed()) {
        list.clear();
        tip->interpretGeom(&list, &complete, TRUE);
        if (statusFailed() || list.viewBBox().isEmpty()) continue;
        NeonBytes cov(static_cast<std::size_t>(NEON_W) * NEON_H, 0);
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list.viewFirst(&v, &found); found && v; list.viewNext(&v, &found)) {
            const bool column = (v->viewKind() & ~Otype{1}) == PIX_VEC_COLUMN;
            for (std::int32_t i = 0; i < v->viewCount(); ++i) {
                const std::int32_t x = v->viewX() + (column ? 0 : i), y = v->viewY() + (column ? i : 0);
                if (x >= 0 && y >= 0 && x < NEON_W && y < NEON_H) cov[static_cast<std::size_t>(y) * NEON_W + x] = *v->pixelAt(i);
            }
        }
        dabs.push_back(std::move(cov));
    }
    tip->endInterpreting();
    return dabs;
}

// One reference pass at full opacity: every dab in order, each byte
// d := d + (c - d) a / 255, the quotient truncated toward zero, as the
// coverage kernels blend a colour.
NeonBytes neonReferencePass(NeonBytes pixels, const std::vector<NeonBytes>& dabs, COLOR* colour) {
    std::uint8_t* c = nullptr;
    colour->viewValue(RGBA8, &c);
    EXPECT_NE(c, nullptr);
    if (!c) return pixels;
    for (const NeonBytes& cov : dabs) {
        for (std::size_t i = 0; i < cov.size(); ++i) {
            const int a = cov[i];
            if (a == 0) continue;
            for (int k = 0; k < 4; ++k) {
                std::uint8_t& d = pixels[i * 4 + k];
                d = static_cast<std::uint8_t>(d + (c[k] - d) * a / 255);
            }
        }
    }
    return pixels;
}

// The reference's dabs of a tip: a plain copy of it walked over the stroke.
std::vector<NeonBytes> neonReferenceDabs(GEOM_INTERP* tip, GEOM_COMP* stroke) {
    auto* plain = new ELLIPSE_BRUSH;
    tip->copyParamsTo(plain);
    std::unique_ptr<GEOM_INTERP> owner(plain);
    return neonDabsOf(plain, stroke);
}

bool sameNeonPixels(const NeonBytes& got, const NeonBytes& want, const std::string& name) {
    return imagesMatch(GOLDEN_VIEW::of(got.data(), NEON_W, NEON_H, 4, 0, true), GOLDEN_VIEW::of(want.data(), NEON_W, NEON_H, 4, 0, true),
                       0, name);
}

class NeonBrushOpTest : public ObjectRoundTripTest {
protected:
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        glow_.setTipSize(21.0f, 21.0f);
        glow_.setSoftness(1.0f);
        tube_.setTipSize(7.0f, 7.0f);
        tube_.setSoftness(0.5f);
        palette_.tips[{11, 0, 4}] = &glow_;
        palette_.tips[{5, 0, 2}] = &tube_;
        session_->setBrushPaletteService(&palette_);
        stroke_.reset(new FREEHAND_STR(FALSE, ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE,
                                                                   FREEHAND_STR::LINK_SIZE)));
        const FLOAT_POINT path[] = {FLOAT_POINT(12.0f, 14.0f), FLOAT_POINT(40.0f, 44.0f), FLOAT_POINT(70.0f, 20.0f),
                                    FLOAT_POINT(84.0f, 50.0f)};
        stroke_->setVertices(path, 4, FALSE);
        session_->setCurrentStrokeShape(stroke_.get());
        RGB_COLOR fore, back;
        fore.setRGB(0.95f, 0.9f, 0.2f);
        back.setRGB(0.1f, 0.3f, 0.95f);
        session_->setForegroundColor(&fore);
        session_->setBackgroundColor(&back);
        image_ = opaquePixels(static_cast<std::size_t>(NEON_W) * NEON_H, 17);
        store_ = storeOf(NEON_W, NEON_H, RGBA8, image_);
        picture_ = std::make_unique<PICTURE>(NEON_W, NEON_H);
        picture_->setDisplayStore(store_.get());
        picture_->setReplayBBox(BBOX(0, 0, NEON_W - 1, NEON_H - 1));
        session_->setCurrentPicture(picture_.get());
    }
    void TearDown() override {
        if (session_) {
            session_->setCurrentTool(nullptr);
            session_->setCurrentPicture(nullptr);
            session_->setCurrentStrokeShape(nullptr);
            session_->setBrushPaletteService(nullptr);
        }
        if (picture_) picture_->setDisplayStore(nullptr);
        picture_.reset();
        store_.reset();
        glow_held_.reset();
        tube_held_.reset();
        ObjectRoundTripTest::TearDown();
    }

    NeonBytes shown() { return pixelsOf(store_.get(), RGBA8, BBOX(0, 0, NEON_W - 1, NEON_H - 1)); }
    void resetPixels() {
        store_->putPixelBuffer(RGBA8, BBOX(0, 0, NEON_W - 1, NEON_H - 1), reinterpret_cast<char*>(image_.data()), FALSE);
    }
    // The glow's dabs in the background colour, then the tube's in the
    // foreground colour, over the image.
    NeonBytes expectedStroke() {
        COLOR* fore = nullptr;
        COLOR* back = nullptr;
        session_->viewForegroundColor(&fore);
        session_->viewBackgroundColor(&back);
        const std::vector<NeonBytes> glow = neonReferenceDabs(&glow_, stroke_.get());
        const std::vector<NeonBytes> tube = neonReferenceDabs(&tube_, stroke_.get());
        EXPECT_GE(glow.size(), 4u);
        EXPECT_GT(tube.size(), glow.size()) << "the narrow tip lays its dabs closer";
        return neonReferencePass(neonReferencePass(image_, glow, back), tube, fore);
    }

    // The box's tips go before the session that holds their alphas.
    std::unique_ptr<NeonSpyTip> glow_held_ = std::make_unique<NeonSpyTip>();
    std::unique_ptr<NeonSpyTip> tube_held_ = std::make_unique<NeonSpyTip>();
    NeonSpyTip& glow_ = *glow_held_;
    NeonSpyTip& tube_ = *tube_held_;
    NeonBoxPalette palette_;
    std::unique_ptr<FREEHAND_STR> stroke_;
    NeonBytes image_;
    StorePtr store_;
    std::unique_ptr<PICTURE> picture_;
};

// A stroke as the tool paints it (acquired, the glow performed through the
// picture's tool painting, the tube at the release) and the replay of the
// copy recorded meanwhile paint the two reference passes, the glow under
// the tube; the copy owns duplicates of the brushes and colours.
TEST_F(NeonBrushOpTest, TheGlowLiesUnderTheTubeAsTwoReferencePassesPaintIt) {
    auto* op = viewCachedObjectAs<NEON_BRUSH_OP>("NeonBrushOp");
    ASSERT_NE(op, nullptr);
    // The glow tip has painted before and let its alphas go: the op makes
    // them again.
    glow_.computeAlphas();
    glow_.releaseAlphas();
    op->acquireData();
    ASSERT_NO_FAILURE();
    COLOR* fore = nullptr;
    COLOR* back = nullptr;
    session_->viewForegroundColor(&fore);
    session_->viewBackgroundColor(&back);
    GEOM_INTERP* line = nullptr;
    session_->viewLineBrush(&line);
    EXPECT_EQ(op->viewGlowBrush(), &glow_);
    EXPECT_EQ(op->viewTubeBrush(), &tube_);
    EXPECT_EQ(glow_.viewAlphaUsers() >= 1, true);
    EXPECT_EQ(op->viewGlowColor(), back) << "the session's colours, shared";
    EXPECT_EQ(op->viewTubeColor(), fore);
    EXPECT_EQ(op->viewBrush(), line) << "the framework finds the line brush";
    EXPECT_EQ(op->viewStrokeShape(), stroke_.get());
    EXPECT_EQ(glow_.viewOverlap(), 75) << "the tool settings' spacing of 25";
    ASSERT_NE(op->viewPaintRecord(), nullptr);
    EXPECT_EQ(op->viewPaintRecord()->interp, &glow_);
    EXPECT_EQ(op->viewPaintRecord()->source, back);
    EXPECT_EQ(op->viewPaintRecord()->const_opacity, 1);

    // The box of both passes: the wide glow's.
    BBOX box, glow_box;
    op->viewRenderedBBox(box, nullptr, nullptr, nullptr);
    glow_.setShape(stroke_.get());
    glow_.viewOpBBox(glow_box);
    EXPECT_FALSE(box.isEmpty());
    EXPECT_EQ(std::make_tuple(box.top, box.left, box.right, box.bottom),
              std::make_tuple(glow_box.top, glow_box.left, glow_box.right, glow_box.bottom));

    op->_perform();
    ASSERT_NO_FAILURE();
    BRED_OP* made = nullptr;
    Boolean is_new = FALSE;
    op->duplicate(nullptr, &made, &is_new);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> held(made);
    auto* copy = dynamic_cast<NEON_BRUSH_OP*>(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isEquivalent(op));
    op->releaseData();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op->viewPaintRecord(), nullptr);
    EXPECT_EQ(op->viewStrokeShape(), nullptr);
    const NeonBytes expected = expectedStroke();
    ASSERT_NE(expected, image_);
    EXPECT_TRUE(sameNeonPixels(shown(), expected, "neon_stroke"));

    EXPECT_NE(copy->viewGlowBrush(), &glow_);
    EXPECT_NE(copy->viewGlowColor(), back);
    ASSERT_NE(copy->viewTubeColor(), nullptr);
    EXPECT_TRUE(copy->viewTubeColor()->isEqual(fore));
    // Other colours now: the copy paints those of its moment.
    RGB_COLOR later;
    later.setRGB(0.5f, 0.0f, 0.5f);
    session_->setForegroundColor(&later);
    session_->setBackgroundColor(&later);
    resetPixels();
    copy->replayOn(picture_.get());
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameNeonPixels(shown(), expected, "neon_replay"));
    {
        // A picture that is not the current one gets both passes too.
        StorePtr other_store = storeOf(NEON_W, NEON_H, RGBA8, image_);
        PICTURE other(NEON_W, NEON_H);
        other.setDisplayStore(other_store.get());
        other.setReplayBBox(BBOX(0, 0, NEON_W - 1, NEON_H - 1));
        resetPixels();
        copy->replayOn(&other);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(sameNeonPixels(pixelsOf(other_store.get(), RGBA8, BBOX(0, 0, NEON_W - 1, NEON_H - 1)), expected,
                                   "neon_replay_elsewhere"));
        EXPECT_EQ(shown(), image_) << "the current picture untouched";
        other.setDisplayStore(nullptr);
    }
    EXPECT_EQ(glow_.viewAlphaUsers() >= 1, true) << "the box's tips keep their alphas";

    std::uint8_t indices[6] = {};
    float opacity = 0, spacing = 0;
    copy->viewNeonParams(&opacity, &spacing, indices, nullptr, nullptr);
    EXPECT_EQ(opacity, 1.0f) << "the tool settings' opacity";
    EXPECT_EQ(spacing, 0.25f);
    EXPECT_EQ(NeonBytes(indices, indices + 6), (NeonBytes{11, 0, 4, 5, 0, 2}));
    copy->setTubeBrush(4, 0, 2);
    EXPECT_FALSE(copy->isEquivalent(op)) << "the indices differ";
    // The session's op lets go of the box's tips of this test.
    for (int link = NEON_BRUSH_OP::GLOW_BRUSH_LINK; link <= NEON_BRUSH_OP::TUBE_COLOR_LINK; ++link)
        op->setLinkAt(link, nullptr);
}

// A stroke dragged through the edit controller's events with the Neon
// Brush tool: the glow is painted while it grows (each glow dab once, as
// the replay lays it) and the tube at the release; the picture then holds
// the two reference passes over the dragged stroke.
TEST_F(NeonBrushOpTest, ADraggedStrokePaintsEachGlowDabOnceAndTheTubeAtTheRelease) {
    auto* op = viewCachedObjectAs<NEON_BRUSH_OP>("NeonBrushOp");
    ASSERT_NE(op, nullptr);
    FREEHAND_STR drawn(FALSE, ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE,
                                                  FREEHAND_STR::LINK_SIZE));
    session_->setCurrentStrokeShape(&drawn);
    Q418_CANVAS canvas;
    BRED bred(picture_.get());
    bred.setCanvas(&canvas);
    session_->setCurrentBred(&bred);
    session_->setCurrentTool(op);
    ASSERT_TRUE(drive(bred, "D12,14 G40,44 G70,20")) << statusMessage();
    const NeonBytes dragging = shown();
    EXPECT_NE(dragging, image_) << "the glow is painted while the stroke grows";
    ASSERT_TRUE(drive(bred, "G84,50 U84,50")) << statusMessage();
    const NeonBytes released = shown();
    session_->setCurrentTool(nullptr);
    session_->setCurrentBred(nullptr);
    session_->setCurrentStrokeShape(stroke_.get());
    for (int link = NEON_BRUSH_OP::GLOW_BRUSH_LINK; link <= NEON_BRUSH_OP::TUBE_COLOR_LINK; ++link)
        op->setLinkAt(link, nullptr);

    COLOR* fore = nullptr;
    COLOR* back = nullptr;
    session_->viewForegroundColor(&fore);
    session_->viewBackgroundColor(&back);
    const NeonBytes expected = neonReferencePass(neonReferencePass(image_, neonReferenceDabs(&glow_, &drawn), back),
                                                 neonReferenceDabs(&tube_, &drawn), fore);
    ASSERT_NE(expected, image_);
    EXPECT_TRUE(sameNeonPixels(released, expected, "neon_dragged"));
}

// In fast mode at factor 2 both passes paint with scaled duplicates of the
// brushes, and none is left after the tube pass; at factor 1 the linked
// brushes paint and are never deleted. On the stroke road and on a replay.
TEST_F(NeonBrushOpTest, FastModePaintsWithScaledDuplicatesAndLeavesNone) {
    for (std::int32_t factor : {1, 2}) {
        SCOPED_TRACE(factor);
        picture_->setFastModeFactor(factor);
        NEON_BRUSH_OP op;
        NeonSpyTip::passes().clear();
        const std::size_t alive = NeonSpyTip::alive().size();
        op.acquireData();
        ASSERT_NO_FAILURE();
        if (factor == 2) {
            ASSERT_NE(op.viewScaledBrush(), nullptr);
            EXPECT_EQ(op.viewPaintRecord()->interp, op.viewScaledBrush());
        } else {
            EXPECT_EQ(op.viewScaledBrush(), nullptr);
        }
        op._perform();
        ASSERT_NO_FAILURE();
        BRED_OP* made = nullptr;
        Boolean is_new = FALSE;
        op.duplicate(nullptr, &made, &is_new);
        ASSERT_NO_FAILURE();
        std::unique_ptr<BRED_OP> copy(made);
        op.releaseData();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(op.viewScaledBrush(), nullptr);

        auto* recorded = static_cast<NEON_BRUSH_OP*>(made);
        const std::size_t with_copy = NeonSpyTip::alive().size();
        EXPECT_EQ(with_copy, alive + 2) << "the copy's own two brushes, nothing else left";
        const std::vector<NeonSpyTip::PASS> stroke_passes = NeonSpyTip::passes();
        NeonSpyTip::passes().clear();
        recorded->replayOn(picture_.get());
        ASSERT_NO_FAILURE();
        EXPECT_EQ(recorded->viewScaledBrush(), nullptr);
        EXPECT_EQ(NeonSpyTip::alive().size(), with_copy) << "no scaled brush left after the replay";

        // Each road: the serials of its passes in order of their first
        // pass (the glow's tip, then the tube's), against the linked pair.
        const struct {
            const char* road;
            std::vector<NeonSpyTip::PASS> passes;
            const GEOM_INTERP* linked[2];
        } roads[] = {{"stroke", stroke_passes, {&glow_, &tube_}},
                     {"replay", NeonSpyTip::passes(), {recorded->viewGlowBrush(), recorded->viewTubeBrush()}}};
        for (const auto& road : roads) {
            SCOPED_TRACE(road.road);
            std::vector<int> order;
            std::map<int, std::int32_t> widths;
            for (const NeonSpyTip::PASS& pass : road.passes) {
                if (std::find(order.begin(), order.end(), pass.serial) == order.end()) order.push_back(pass.serial);
                widths[pass.serial] = pass.width;
            }
            ASSERT_EQ(order.size(), 2u) << "one tip a pass";
            for (int i = 0; i < 2; ++i) {
                const auto* linked = dynamic_cast<const BRUSH*>(road.linked[i]);
                ASSERT_NE(linked, nullptr);
                if (factor == 1) {
                    EXPECT_EQ(order[static_cast<std::size_t>(i)], NeonSpyTip::serialOf(linked)) << "the linked brush";
                    EXPECT_EQ(NeonSpyTip::alive().count(order[static_cast<std::size_t>(i)]), 1u) << "never deleted";
                } else {
                    EXPECT_NE(order[static_cast<std::size_t>(i)], NeonSpyTip::serialOf(linked)) << "a scaled duplicate";
                    EXPECT_EQ(NeonSpyTip::alive().count(order[static_cast<std::size_t>(i)]), 0u) << "and it is gone";
                    EXPECT_LT(widths[order[static_cast<std::size_t>(i)]], linked->viewWidth()) << "reduced by 2";
                }
            }
        }
        EXPECT_EQ(NeonSpyTip::alive().count(glow_.serial), 1u);
        EXPECT_EQ(NeonSpyTip::alive().count(tube_.serial), 1u);
    }
    picture_->setFastModeFactor(0);
}

// Setting the indices already stored keeps the linked brush; other indices
// link the box's tip (a live op) or a duplicate of it with the old brush's
// fade (a recorded copy, which lets the old one go).
TEST_F(NeonBrushOpTest, UnchangedIndicesKeepTheLinkedBrush) {
    NeonSpyTip other;
    palette_.tips[{10, 1, 3}] = &other;
    NEON_BRUSH_OP live;
    live._acqData();
    ASSERT_NO_FAILURE();
    ASSERT_EQ(live.viewGlowBrush(), &glow_);
    palette_.tips[{11, 0, 4}] = &other;  // the box's cell changed meanwhile
    live.setGlowBrush(11, 0, 4);
    EXPECT_EQ(live.viewGlowBrush(), &glow_) << "unchanged indices";
    live.setGlowBrush(10, 1, 3);
    EXPECT_EQ(live.viewGlowBrush(), &other);
    live._releaseData();
    ASSERT_NO_FAILURE();

    NEON_BRUSH_OP source;
    source._acqData();
    source._releaseData();
    ASSERT_NO_FAILURE();
    BRED_OP* made = nullptr;
    Boolean is_new = FALSE;
    source.duplicate(nullptr, &made, &is_new);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> held(made);
    auto* copy = static_cast<NEON_BRUSH_OP*>(made);
    auto* tube = dynamic_cast<BRUSH*>(copy->viewTubeBrush());
    ASSERT_NE(tube, nullptr);
    tube->setFade(33);
    copy->setTubeBrush(5, 0, 2);
    EXPECT_EQ(copy->viewTubeBrush(), tube);
    copy->setTubeBrush(10, 1, 3);
    auto* replaced = dynamic_cast<BRUSH*>(copy->viewTubeBrush());
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, &other) << "a duplicate of the box's tip";
    EXPECT_EQ(replaced->viewFade(), 33) << "the old brush's fade";
    float w = 0, h = 0, ow = 0, oh = 0;
    replaced->viewSize(w, h);
    other.viewSize(ow, oh);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(ow, oh));
}

// Without its brushes the op shows message 4030 and reports the silent
// status: acquired with a box that has no tips there, and loaded from a
// file that stored none (shown once; the op is not usable).
TEST_F(NeonBrushOpTest, AnOpWithoutItsBrushesShowsTheBrushMessage) {
    palette_.tips.clear();
    const auto brushMessages = [this] {
        return std::count_if(messages_.begin(), messages_.end(),
                             [](const std::string& text) { return text.find("Invalid Brush.") != std::string::npos; });
    };
    NEON_BRUSH_OP op;
    op.acquireData();
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    clearError();
    EXPECT_EQ(brushMessages(), 1);
    EXPECT_EQ(op.viewStrokeShape(), nullptr);
    EXPECT_EQ(op.viewPaintRecord(), nullptr);

    auto* bare = new NEON_BRUSH_OP;
    bare->setLinksOwned(TRUE);
    const std::vector<std::int32_t> ids = writeObjects("bare neon.q418", {bare});
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(ids[0], &object);
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    clearError();
    EXPECT_EQ(brushMessages(), 2) << "shown once for the load";
}

// A recorded copy with both brushes and colours, other indices and opacity
// written and read back: class, kind, the whole stored body, the indices at
// their offsets and the four links equal.
TEST_F(NeonBrushOpTest, ARecordedCopyReadsBackItsBodyAndLinks) {
    NEON_BRUSH_OP fresh;
    std::uint8_t indices[6] = {};
    float opacity = 0, spacing = 0;
    fresh.viewNeonParams(&opacity, &spacing, indices, nullptr, nullptr);
    EXPECT_EQ(NeonBytes(indices, indices + 6), (NeonBytes{11, 0, 4, 5, 0, 2}));
    EXPECT_EQ(opacity, 0.25f);
    EXPECT_EQ(spacing, 0.25f) << "no glow brush";
    std::int16_t a = 0, b = 0, c = 0;
    fresh.viewDefaultBrush(&a, &b, &c);
    EXPECT_EQ(std::make_tuple(a, b, c), std::make_tuple(5, 0, 2));
    float tool_opacity = 0;
    fresh.viewUserOpacity(&tool_opacity);
    EXPECT_EQ(tool_opacity, 0.25f);
    std::int32_t tool_spacing = 0;
    fresh.viewDefaultSpacing(&tool_spacing);
    EXPECT_EQ(tool_spacing, 25);
    EXPECT_EQ(fresh.viewKind(), 54);

    auto* op = new NEON_BRUSH_OP;
    op->setLinksOwned(TRUE);
    NEON_BRUSH_OP live;
    live._acqData();
    ASSERT_NO_FAILURE();
    live.setOpacityAndSpacing(0.625f, 40);
    EXPECT_EQ(glow_.viewOverlap(), 40);
    live.copyTo(op);
    live._releaseData();
    ASSERT_NO_FAILURE();
    ASSERT_NE(op->viewGlowBrush(), nullptr);
    ASSERT_NE(op->viewTubeColor(), nullptr);
    for (int i = 0; i < 6; ++i) op->viewBody()[NEON_BRUSH_OP::GLOW_INDICES_OFFSET + i] = static_cast<std::uint8_t>(i + 1);
    RGB_COLOR teal;
    teal.setRGB(0.0f, 0.5f, 0.5f);
    op->setNeonColor(&teal, TRUE);
    EXPECT_TRUE(op->viewTubeColor()->isEqual(&teal));
    const NeonBytes written = storedBody(op);
    const std::vector<std::int32_t> ids = writeObjects("neon.q418", {op});
    auto* read = readBack<NEON_BRUSH_OP>(ids[0]);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->viewClassId(), 217);
    EXPECT_EQ(read->viewKind(), 54);
    EXPECT_EQ(written.size(), 208u);
    EXPECT_EQ(read->viewLinkSlotCount(), 8);
    EXPECT_EQ(storedBody(read), written);
    EXPECT_EQ(NeonBytes(written.begin() + 200, written.end()), (NeonBytes{1, 2, 3, 4, 5, 6, 0, 0}));
    EXPECT_EQ(NeonBytes(written.begin() + 192, written.begin() + 196), StoredBytes(4).f32(0, 0.625f).bytes());
    ASSERT_NE(read->viewGlowBrush(), nullptr);
    ASSERT_NE(read->viewTubeBrush(), nullptr);
    EXPECT_TRUE(read->viewGlowBrush()->isEquivalent(&glow_));
    EXPECT_TRUE(read->viewTubeBrush()->isEquivalent(&tube_));
    ASSERT_NE(read->viewGlowColor(), nullptr);
    ASSERT_NE(read->viewTubeColor(), nullptr);
    COLOR* back = nullptr;
    session_->viewBackgroundColor(&back);
    EXPECT_TRUE(read->viewGlowColor()->isEqual(back));
    EXPECT_TRUE(read->viewTubeColor()->isEqual(&teal));
}

}  // namespace
