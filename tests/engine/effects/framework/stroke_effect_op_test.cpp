// STROKE_EFFECT_OP: an operation carried along a brush stroke. Pixels of a
// real picture show whether the carried effect was applied over the union of
// the dabs (once where dabs overlap) or dab by dab (twice there): the brush
// area above 16384 and the water, smudge and area-wide kinds go dab by dab.
// The pass opacity is the product of the two opacities, on the first pass
// and on every replay; opacity 0, an empty shape or nothing carried leave
// the picture alone. Duplicates own copies of what they carry; the session's
// operation never deletes the session's carried operation. The tool manager's
// three stroke tools are real stroke operations. A stroke carrying Blur drawn
// with the mouse in an edit window is recorded, undone and redone, saved,
// read back by a new session and replayed to the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/effects/area/blur_sharpen_ops.h"
#include "engine/effects/area/mosaic.h"
#include "engine/effects/framework/stroke_effect_op.h"
#include "engine/effects/warp/transform_effect_ops.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/ops/effect_op.h"
#include "engine/model/ops/history_op.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/area_reference.h"
#include "support/bred_drive.h"
#include "support/brush_fakes.h"
#include "support/canvas_fakes.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/mosaic_reference.h"
#include "support/picture_effect_support.h"
#include "support/picture_pixels.h"
#include "support/recording_pane.h"
#include "support/session_service_fakes.h"
#include "support/session_test.h"
#include "support/served_session_test.h"
#include "support/smooth_picture.h"

namespace {

using StrokeBytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// A brush that lays square dabs

// A brush whose dabs are squares of its size (truncated), one centred on
// each vertex of the stroke, every pixel with the coverage of its stored
// softness field (0: 255). It keeps only stored fields, so a copy read back from
// a file lays the same dabs. Rows resume where a full bucket stopped them;
// one dab per call while the per-dab flag is set.
class SQUARE_DAB_BRUSH : public BRUSH {
public:
    SQUARE_DAB_BRUSH() = default;
    explicit SQUARE_DAB_BRUSH(const ImplConstr& ic) : BRUSH(ic) {}

    // The dab boxes of a shape's vertices for a brush of w x h.
    static std::vector<BBOX> dabBoxesOf(GEOM_COMP* shape, float w, float h) {
        std::vector<BBOX> boxes;
        auto* analytic = dynamic_cast<ANALYTIC_SHAPE*>(shape);
        if (!analytic) return boxes;
        const auto iw = static_cast<std::int32_t>(w), ih = static_cast<std::int32_t>(h);
        for (std::int32_t i = 0; i < analytic->viewNumVertices(); ++i) {
            FLOAT_POINT p;
            analytic->viewVertexAt(i, p);
            const auto left = static_cast<std::int32_t>(std::floor(p.x)) - iw / 2;
            const auto top = static_cast<std::int32_t>(std::floor(p.y)) - ih / 2;
            boxes.emplace_back(top, left, left + iw - 1, top + ih - 1);
        }
        return boxes;
    }
    std::uint8_t coverage() const noexcept {
        float softness = 0.0f;
        viewSoftness(softness);
        const auto value = static_cast<std::int32_t>(softness);
        return value > 0 && value < 256 ? static_cast<std::uint8_t>(value) : 255;
    }

    // Coverage parameter of the dabs, kept in the stored softness field.
    void setParameter(std::int32_t value) { setSoftness(static_cast<float>(value)); }

    void duplicate(GEOM_INTERP** out, OP_RASTER_MGR*, Boolean*) override {
        auto* copy = new (std::nothrow) SQUARE_DAB_BRUSH;
        *out = copy;
        if (copy) copyParamsTo(copy);
    }
    void setShape(GEOM_COMP* shape_ptr) override {
        shape_ = shape_ptr;
        float w = 0.0f, h = 0.0f;
        viewSize(w, h);
        dabs_ = dabBoxesOf(shape_, w, h);
        restart();
    }
    void initForInterpreting(long) override {}
    void setROI(const BBOX&) override {}
    void viewOpBBox(BBOX& box) override {
        box = BBOX();
        for (const BBOX& d : dabs_) box.expandToInclude(d);
    }
    void interpretGeom(PIX_VEC_LIST* list, Boolean* done, Boolean) override {
        *done = FALSE;
        const std::int32_t step = list->viewPixelBytes();
        const std::uint8_t value = coverage();
        while (dab_ < dabs_.size()) {
            const BBOX& d = dabs_[dab_];
            for (; row_ <= d.bottom - d.top; ++row_, column_ = 0) {
                const std::int32_t wanted = d.viewWidth() - column_;
                PIX_ROW* row = nullptr;
                Boolean full = FALSE;
                list->addPixRow(d.left + column_, d.top + row_, wanted, &row, full);
                const std::int32_t taken = row ? row->viewCount() : 0;
                std::uint8_t* p = taken > 0 ? row->viewDataPtr() : nullptr;
                for (std::int32_t i = 0; i < taken; ++i) {
                    std::fill(p + i * step, p + (i + 1) * step, 0);
                    p[i * step] = value;
                }
                if (taken < wanted) {
                    column_ += taken;
                    return;  // the bucket is full: the caller empties it
                }
            }
            ++dab_;
            row_ = 0;
            column_ = 0;
            if (onePlopAtATime) {
                *done = dab_ >= dabs_.size() ? TRUE : FALSE;
                return;
            }
        }
        *done = TRUE;
    }
    void endInterpreting() override { restart(); }

private:
    void restart() {
        dab_ = 0;
        row_ = 0;
        column_ = 0;
    }
    std::vector<BBOX> dabs_;
    std::size_t dab_ = 0;
    std::int32_t row_ = 0, column_ = 0;
};

// While it lives, the class factory reads brushes (class 41) as square-dab
// brushes, so that a recorded stroke read back paints again.
class SquareDabBrushClass {
public:
    SquareDabBrushClass() {
        previous_ = PERS_CLASS_FACTORY::viewLoadConstructor(BRUSH::CLASS_ID);
        PERS_CLASS_FACTORY::registerClass(BRUSH::CLASS_ID,
                                          [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                              return new (std::nothrow) SQUARE_DAB_BRUSH(ic);
                                          });
    }
    ~SquareDabBrushClass() { PERS_CLASS_FACTORY::registerClass(BRUSH::CLASS_ID, previous_); }
    SquareDabBrushClass(const SquareDabBrushClass&) = delete;
    SquareDabBrushClass& operator=(const SquareDabBrushClass&) = delete;

private:
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;
};

// ---------------------------------------------------------------------------
// Carried operations

// The invert of the picture effect tests, made without arguments.
class STROKE_INVERT_EFFECT : public effect_support::INVERT_EFFECT {
public:
    STROKE_INVERT_EFFECT() : INVERT_EFFECT(false) {}
};

// An effect operation of a kind given at compile time carrying the invert,
// which counts its deletions and answers the area-wide query as told.
int carried_deaths = 0;

template <std::int16_t K>
class KIND_EFFECT_OP : public EFFECT_OP_OF<KIND_EFFECT_OP<K>, STROKE_INVERT_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 3000 + K;
    static constexpr std::int16_t KIND = K;
    static constexpr std::uint32_t BODY_SIZE = EFFECT_OP::BODY_SIZE;
    static constexpr std::uint32_t LINK_SIZE = EFFECT_OP::LINK_SIZE;
    static constexpr const char* NEW_LOCATION = "KIND_EFFECT_OP::KIND_EFFECT_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "KIND_EFFECT_OP::duplicate( )";

    explicit KIND_EFFECT_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF<KIND_EFFECT_OP<K>, STROKE_INVERT_EFFECT>(ic) {}
    ~KIND_EFFECT_OP() override { ++carried_deaths; }
    Boolean isAreaWide() override { return area_wide; }
    Boolean needsWholeArea() override { return whole_area; }
    Boolean area_wide = FALSE;
    Boolean whole_area = FALSE;
};

using InvertOp = KIND_EFFECT_OP<22>;
using WaterKindOp = KIND_EFFECT_OP<52>;
using SmudgeKindOp = KIND_EFFECT_OP<31>;

// The brush settings of an operation.
struct BRUSH_SETTINGS {
    std::int16_t brush[3];
    float opacity;
    std::int32_t spacing;
    bool operator==(const BRUSH_SETTINGS& o) const {
        return brush[0] == o.brush[0] && brush[1] == o.brush[1] && brush[2] == o.brush[2] && opacity == o.opacity &&
               spacing == o.spacing;
    }
};
BRUSH_SETTINGS userSettingsOf(BRED_OP* op) {
    BRUSH_SETTINGS s{};
    op->viewUserBrush(&s.brush[0], &s.brush[1], &s.brush[2]);
    op->viewUserOpacity(&s.opacity);
    op->viewUserSpacing(&s.spacing);
    return s;
}
BRUSH_SETTINGS defaultSettingsOf(BRED_OP* op) {
    BRUSH_SETTINGS s{};
    op->viewDefaultBrush(&s.brush[0], &s.brush[1], &s.brush[2]);
    op->viewDefaultOpacity(&s.opacity);
    op->viewDefaultSpacing(&s.spacing);
    return s;
}
void setUserSettings(BRED_OP* op, const BRUSH_SETTINGS& s) {
    op->setUserBrush(s.brush[0], s.brush[1], s.brush[2]);
    op->setUserOpacity(s.opacity);
    op->setUserSpacing(s.spacing);
}

// ---------------------------------------------------------------------------
// The stroke on a picture of random opaque pixels

class StrokeEffectOpTest : public effect_support::PictureEffectTest {
protected:
    void SetUp() override {
        PictureEffectTest::SetUp();
        carried_deaths = 0;
    }
    // A stroke operation as a recorded copy holds it: owning a stroke
    // through the points, a square-dab brush of w x h and the carried
    // operation given (made with new, or null).
    std::unique_ptr<STROKE_EFFECT_OP> recordedStroke(const std::vector<FLOAT_POINT>& points, float w, float h,
                                                     BRED_OP* carried) {
        auto op = std::make_unique<STROKE_EFFECT_OP>();
        op->setLinksOwned(TRUE);
        std::unique_ptr<POLYSTR> shape(
            POLYSTR::create(FALSE, points.empty() ? nullptr : points.data(), static_cast<std::int32_t>(points.size())));
        SQUARE_DAB_BRUSH brush;
        brush.setSize(w, h);
        op->setShapeAndBrush(shape.get(), &brush);
        op->setEffectOp(carried, TRUE);
        return op;
    }
    // The replay's pass without its commit of the active store (the test
    // picture's memory store keeps no versions).
    void strokeOnPicture(STROKE_EFFECT_OP* op) {
        op->setPicture(picture_.get());
        op->_perform();
        op->setPicture(nullptr);
    }
    // The pixels the invert leaves where the boxes cover a pixel `times`
    // times (odd: inverted, even: as before).
    StrokeBytes invertedByCount(const std::vector<BBOX>& boxes, bool per_dab) const {
        StrokeBytes want = before_;
        for (std::int32_t y = 0; y < H; ++y)
            for (std::int32_t x = 0; x < W; ++x) {
                int times = 0;
                for (const BBOX& b : boxes)
                    if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) ++times;
                if (times == 0) continue;
                if (!per_dab) times = 1;
                if (times % 2 == 1) INVERT_EFFECT::invert(&want[(static_cast<std::size_t>(y) * W + x) * 4], 1);
            }
        return want;
    }
    using INVERT_EFFECT = effect_support::INVERT_EFFECT;
};

// The first state of a new operation, and the mend that leaves an operation
// without a carried operation inert: its settings are its own, its replay
// and its perform paint nothing.
TEST_F(StrokeEffectOpTest, ANewOperationCarriesNothingWithTheStrokeDefaultsAndIsInert) {
    makePicture(64, 64);
    STROKE_EFFECT_OP op;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewClassId(), 222);
    EXPECT_EQ(op.viewKind(), 56);
    EXPECT_FALSE(op.isEffectOp());
    EXPECT_TRUE(op.isBrushDriven());
    EXPECT_EQ(op.viewEffectOp(), nullptr);
    EXPECT_EQ(op.viewLinkSlotCount(), 5) << "links 24 bytes: the parent, shape, brush, attenuator and carried";
    EXPECT_TRUE(userSettingsOf(&op) == (BRUSH_SETTINGS{{9, 0, 2}, 1.0f, 100}));
    EXPECT_TRUE(defaultSettingsOf(&op) == (BRUSH_SETTINGS{{9, 0, 2}, 1.0f, 100}));
    setUserSettings(&op, {{3, 4, 5}, 0.25f, 60});
    EXPECT_TRUE(userSettingsOf(&op) == (BRUSH_SETTINGS{{3, 4, 5}, 0.25f, 60}));
    EXPECT_STREQ(op.viewOpName(), "");
    EXPECT_FALSE(op.needsWholeArea());
    EXPECT_FALSE(op.appliesPerDab());

    std::unique_ptr<STROKE_EFFECT_OP> stroke = recordedStroke({{40, 40}, {60, 50}}, 20, 20, nullptr);
    stroke->replayOn(picture_.get());
    ASSERT_NO_FAILURE();
    stroke->_acqData();
    strokeOnPicture(stroke.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixels(), before_);
}

// setEffectOp with keep leaves the carried operation's settings; without,
// hands it the stroke's. Afterwards the user values are the carried
// operation's, setting them reaches both, the defaults, the name and the
// whole-area query are the carried operation's.
TEST_F(StrokeEffectOpTest, TheCarriedOperationKeepsOrTakesTheStrokesSettings) {
    const BRUSH_SETTINGS carried_own{{1, 2, 3}, 0.3f, 7};
    const BRUSH_SETTINGS stroke_own{{5, 6, 7}, 0.6f, 55};
    for (const Boolean keep : {TRUE, FALSE}) {
        SCOPED_TRACE(keep ? "kept" : "handed over");
        BLUR_OP blur;
        setUserSettings(&blur, carried_own);
        blur.setDefaultBrush(11, 12, 13);
        STROKE_EFFECT_OP op;
        setUserSettings(&op, stroke_own);
        op.setEffectOp(&blur, keep);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(op.viewEffectOp(), &blur);
        const BRUSH_SETTINGS expected = keep ? carried_own : stroke_own;
        EXPECT_TRUE(userSettingsOf(&blur) == expected);
        EXPECT_TRUE(userSettingsOf(&op) == expected) << "the carried operation's values";
        EXPECT_TRUE(defaultSettingsOf(&op) == defaultSettingsOf(&blur));
        EXPECT_EQ(defaultSettingsOf(&op).brush[0], 11);
        EXPECT_STREQ(op.viewOpName(), "Blur");

        setUserSettings(&op, {{8, 8, 8}, 0.75f, 33});
        EXPECT_TRUE(userSettingsOf(&blur) == (BRUSH_SETTINGS{{8, 8, 8}, 0.75f, 33})) << "passed on";
        op.setEffectOp(nullptr, TRUE);
        EXPECT_TRUE(userSettingsOf(&op) == (BRUSH_SETTINGS{{8, 8, 8}, 0.75f, 33})) << "and kept";
    }
    InvertOp wide;
    STROKE_EFFECT_OP op;
    op.setEffectOp(&wide, TRUE);
    EXPECT_FALSE(op.needsWholeArea());
    wide.whole_area = TRUE;
    EXPECT_TRUE(op.needsWholeArea());
    op.setEffectOp(nullptr, TRUE);
    ASSERT_NO_FAILURE();
}

// The union or dab by dab, seen in the pixels: two full dabs that overlap,
// inverted once over their union or twice where they overlap.
struct DAB_ROAD_CASE {
    const char* name;
    float w, h;
    std::int16_t kind;  // 22 the invert, 52 water, 31 smudge
    bool area_wide;
    bool per_dab;
    bool reversed = false;  // the stroke drawn from its bottom-right end
};

const DAB_ROAD_CASE DAB_ROAD_CASES[] = {
    {"brush 128 x 128 over the union", 128, 128, 22, false, false},
    {"brush 129 x 128 dab by dab", 129, 128, 22, false, true},
    {"brush 127.9 x 128.2 has a footprint of 127 x 128, over the union", 127.9f, 128.2f, 22, false, false},
    {"brush 128 x 128.9 has a footprint of 128 x 128, over the union", 128.0f, 128.9f, 22, false, false},
    {"small brush over the union", 9, 9, 22, false, false},
    {"union whose first dab is not its top-left", 128, 128, 22, false, false, true},
    {"water dab by dab", 9, 9, 52, false, true},
    {"smudge dab by dab", 9, 9, 31, false, true},
    {"area-wide operation dab by dab", 9, 9, 22, true, true},
};

TEST_F(StrokeEffectOpTest, TheBrushAreaAndTheCarriedKindChooseTheUnionOrEachDab) {
    for (const DAB_ROAD_CASE& c : DAB_ROAD_CASES) {
        SCOPED_TRACE(c.name);
        makePicture(64, 64);
        EFFECT_OP* carried = nullptr;
        if (c.kind == 52) carried = new WaterKindOp;
        else if (c.kind == 31) carried = new SmudgeKindOp;
        else carried = new InvertOp;
        if (c.area_wide) static_cast<InvertOp*>(carried)->area_wide = TRUE;
        std::vector<FLOAT_POINT> points =
            c.w > 20 ? std::vector<FLOAT_POINT>{{100, 90}, {160, 110}} : std::vector<FLOAT_POINT>{{50, 50}, {54, 52}};
        if (c.reversed) std::reverse(points.begin(), points.end());
        std::unique_ptr<STROKE_EFFECT_OP> op = recordedStroke(points, c.w, c.h, carried);
        EXPECT_EQ(op->appliesPerDab(), c.per_dab ? TRUE : FALSE);
        strokeOnPicture(op.get());
        ASSERT_NO_FAILURE();
        const std::vector<BBOX> boxes = SQUARE_DAB_BRUSH::dabBoxesOf(op->viewStrokeShape(), c.w, c.h);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_TRUE(imagesMatch(view(pixels()), view(invertedByCount(boxes, c.per_dab)), 0,
                                std::string("stroke_road_") + std::to_string(c.kind)));
        EXPECT_FALSE(op->viewBrush()->onePlopAtATime) << "the end of the dabs clears the flag";
    }
}

// A stroke carrying Mosaic averages its cells: the cells of 5 laid from
// the corner of the union of the dabs, each the mean over the union's box,
// land where a dab covers the picture.
TEST_F(StrokeEffectOpTest, AStrokeCarryingMosaicAveragesItsCells) {
    makePicture(64, 64);
    auto* carried = new MOSAIC_OP;
    carried->setTileSize(5);
    const std::vector<FLOAT_POINT> points{{60, 40}, {75, 50}};
    std::unique_ptr<STROKE_EFFECT_OP> op = recordedStroke(points, 24, 24, carried);
    strokeOnPicture(op.get());
    ASSERT_NO_FAILURE();
    const std::vector<BBOX> boxes = SQUARE_DAB_BRUSH::dabBoxesOf(op->viewStrokeShape(), 24, 24);
    ASSERT_EQ(boxes.size(), 2u);
    BBOX box;
    for (const BBOX& b : boxes) box.expandToInclude(b);
    const StrokeBytes cells = mosaic_reference::mosaic(mosaic_reference::Picture{W, H, 4, true, before_},
                                                       {box.top, box.left, box.right, box.bottom}, 5);
    StrokeBytes want = before_;
    for (const BBOX& b : boxes)
        for (std::int32_t y = b.top; y <= b.bottom; ++y)
            for (std::int32_t x = b.left; x <= b.right; ++x)
                for (std::size_t k = 0; k < 4; ++k) {
                    const std::size_t at = (static_cast<std::size_t>(y) * W + x) * 4 + k;
                    want[at] = cells[at];
                }
    EXPECT_NE(want, before_);
    EXPECT_TRUE(imagesMatch(view(pixels()), view(want), 0, "stroke_mosaic"));
}

// The pass opacity is the stroke's stored opacity times the carried one's:
// 0.8 carrying 0.5 lays the invert at 0.4, as the picture lays it at 0.4
// itself, on the first replay and on every replay after; the stored
// opacity stays 0.8. Opacity 0 and an empty shape change nothing.
TEST_F(StrokeEffectOpTest, TheOpacitiesMultiplyForEveryPassAndZeroOrAnEmptyShapeChangeNothing) {
    const std::vector<FLOAT_POINT> points{{60, 40}, {90, 60}, {140, 70}};
    // The reference: the picture's own stroke at 0.4.
    makePicture(64, 64);
    {
        InvertOp reference_op;
        std::unique_ptr<POLYSTR> shape(POLYSTR::create(FALSE, points.data(), 3));
        SQUARE_DAB_BRUSH brush;
        brush.setSize(24, 24);
        brush.setParameter(200);  // soft dabs: the opacity shows in every byte
        picture_->strokeEffect(&brush, shape.get(), FALSE, &reference_op, 0.4f, 0, 0, 0, nullptr);
        ASSERT_NO_FAILURE();
    }
    const StrokeBytes reference = pixels();
    ASSERT_NE(reference, before_);

    auto* carried = new InvertOp;
    carried->setOpacity(0.5f);
    std::unique_ptr<STROKE_EFFECT_OP> op = recordedStroke(points, 24, 24, carried);
    static_cast<SQUARE_DAB_BRUSH*>(op->viewBrush())->setParameter(200);
    op->setOpacity(0.8f);
    op->_acqData();  // the preparation step
    EXPECT_FLOAT_EQ(op->viewPassOpacity(), 0.4f);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        makePicture(64, 64);
        strokeOnPicture(op.get());
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(imagesMatch(view(pixels()), view(reference), 0, "stroke_opacity_product"));
        float stored = 0.0f;
        op->viewOpacity(&stored);
        EXPECT_FLOAT_EQ(stored, 0.8f);
    }

    struct NOTHING_CASE {
        const char* name;
        float stroke_opacity, carried_opacity;
        bool empty_shape;
    };
    for (const NOTHING_CASE& c : {NOTHING_CASE{"stroke opacity 0", 0.0f, 0.5f, false},
                                  NOTHING_CASE{"carried opacity 0", 0.8f, 0.0f, false},
                                  NOTHING_CASE{"empty shape", 1.0f, 1.0f, true}}) {
        SCOPED_TRACE(c.name);
        makePicture(64, 64);
        auto* quiet = new InvertOp;
        quiet->setOpacity(c.carried_opacity);
        std::unique_ptr<STROKE_EFFECT_OP> nothing =
            recordedStroke(c.empty_shape ? std::vector<FLOAT_POINT>{} : points, 24, 24, quiet);
        nothing->setOpacity(c.stroke_opacity);
        if (c.empty_shape) {
            ASSERT_NE(nothing->viewStrokeShape(), nullptr);
            BBOX box;
            nothing->viewStrokeShape()->viewBBox(box);
            ASSERT_TRUE(box.isEmpty());
        }
        strokeOnPicture(nothing.get());
        ASSERT_NO_FAILURE();
        EXPECT_EQ(pixels(), before_);
        auto* quiet_effect = static_cast<STROKE_INVERT_EFFECT*>(quiet->viewEffect());
        ASSERT_NE(quiet_effect, nullptr);
        EXPECT_EQ(quiet_effect->loads + quiet_effect->performed, 0);
    }
}

// A duplicate owns a copy of the carried operation, which goes with it;
// the session's operation (no owning mark) leaves its carried operation
// alone. copyTo into a stroke that carries an operation copies into that
// one; into one that carries none, a duplicate becomes its own.
TEST_F(StrokeEffectOpTest, DuplicatesOwnTheirCarriedCopiesAndTheSessionsOperationOwnsNothing) {
    auto* carried = new InvertOp;
    carried->setOpacity(0.5f);
    auto* session_op = new STROKE_EFFECT_OP;
    session_op->setOpacity(0.8f);
    session_op->setEffectOp(carried, TRUE);

    BRED_OP* made = nullptr;
    Boolean is_new = FALSE;
    session_op->duplicate(nullptr, &made, &is_new);
    ASSERT_NO_FAILURE();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(is_new);
    auto* copy = dynamic_cast<STROKE_EFFECT_OP*>(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->viewLinksOwned());
    BRED_OP* carried_copy = copy->viewEffectOp();
    ASSERT_NE(carried_copy, nullptr);
    EXPECT_NE(carried_copy, carried);
    EXPECT_EQ(carried_copy->viewClassId(), carried->viewClassId());
    EXPECT_FLOAT_EQ(copy->viewPassOpacity(), 0.4f);

    // copyTo a stroke carrying an operation: copied into it.
    STROKE_EFFECT_OP target;
    InvertOp theirs;
    target.setEffectOp(&theirs, TRUE);
    copy->copyTo(&target);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(target.viewEffectOp(), &theirs);
    float opacity = 0.0f;
    theirs.viewOpacity(&opacity);
    EXPECT_FLOAT_EQ(opacity, 0.5f);
    target.setEffectOp(nullptr, TRUE);
    // copyTo a stroke carrying nothing: a duplicate of its own.
    copy->copyTo(&target);
    ASSERT_NO_FAILURE();
    ASSERT_NE(target.viewEffectOp(), nullptr);
    EXPECT_NE(target.viewEffectOp(), carried_copy);
    EXPECT_EQ(carried_deaths, 0);
    target.setEffectOp(nullptr, TRUE);  // the copy it made goes with the link
    EXPECT_EQ(carried_deaths, 1);

    delete copy;
    EXPECT_EQ(carried_deaths, 2) << "the duplicate deleted its carried copy";
    delete session_op;
    EXPECT_EQ(carried_deaths, 2) << "the session's operation leaves the session's carried operation";
    delete carried;
    EXPECT_EQ(carried_deaths, 3);
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// The tool manager's stroke tools

class StrokeToolsTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        tools_ = std::make_unique<TOOL_MANAGER>();
    }
    void TearDown() override {
        tools_.reset();
        BredTest::TearDown();
    }
    std::unique_ptr<TOOL_MANAGER> tools_;
};

// The water (131), Effect Brush (144) and smudge (174) tools make the
// session's three stroke operations current: the water and smudge ones
// carry the session's water and smudge operations with their own settings
// kept; the Effect Brush carries the session's twirl, set to the centre and
// 90 degrees.
TEST_F(StrokeToolsTest, TheThreeStrokeToolsAreTheSessionsStrokeOperations) {
    struct TOOL_CASE {
        std::int32_t code;
        const char* getter;
        std::int16_t carried_kind;  // 0: nothing carried
    };
    const TOOL_CASE cases[] = {{131, "StrokeEffectOp2", 52}, {144, "StrokeEffectOp", 42}, {174, "StrokeEffectOp3", 31}};
    // The session's twirl at another angle and centre first: the Effect
    // Brush sets it back.
    auto* twirl = dynamic_cast<TWIRL_OP*>(viewCachedObject("TwirlOp"));
    ASSERT_NE(twirl, nullptr);
    twirl->setAngle(-30.0f);
    twirl->setCentre(0.25f, 0.75f);
    std::vector<BRED_OP*> seen;
    for (const TOOL_CASE& c : cases) {
        SCOPED_TRACE(c.code);
        BRED_OP* carried_before = nullptr;
        BRUSH_SETTINGS carried_own{};
        if (c.carried_kind) {
            carried_before = tools_->viewToolOp(c.carried_kind == 52 ? TOOL_OP::WATER : TOOL_OP::SMUDGE);
            ASSERT_NE(carried_before, nullptr);
            setUserSettings(carried_before, {{2, 3, 4}, 0.35f, 12});
            carried_own = userSettingsOf(carried_before);
        }
        tools_->selectTool(c.code);
        ASSERT_NO_FAILURE();
        auto* stroke = dynamic_cast<STROKE_EFFECT_OP*>(tools_->viewCurrentOp());
        ASSERT_NE(stroke, nullptr);
        EXPECT_EQ(static_cast<PERS_OBJECT*>(stroke), viewCachedObject(c.getter));
        EXPECT_EQ(stroke->viewKind(), 56);
        EXPECT_EQ(std::find(seen.begin(), seen.end(), stroke), seen.end()) << "one operation a tool";
        seen.push_back(stroke);
        if (c.carried_kind == 42) {
            ASSERT_EQ(stroke->viewEffectOp(), static_cast<BRED_OP*>(twirl));
            float fx = 0, fy = 0, degrees = 0;
            twirl->viewParams(nullptr, &fx, &fy, &degrees);
            EXPECT_EQ(fx, 0.5f);
            EXPECT_EQ(fy, 0.5f);
            EXPECT_NEAR(degrees, 90.0f, 1e-4);
            continue;
        }
        ASSERT_EQ(stroke->viewEffectOp(), carried_before);
        EXPECT_EQ(stroke->viewEffectOp()->viewKind(), c.carried_kind);
        EXPECT_TRUE(stroke->appliesPerDab()) << "water and smudge always go dab by dab";
        // The tool's values shown are the carried operation's own (the
        // brush settings exchange afterwards may write them back alike).
        EXPECT_TRUE(userSettingsOf(carried_before) == carried_own) << "kept";
        EXPECT_TRUE(userSettingsOf(stroke) == carried_own);
    }
}

// ---------------------------------------------------------------------------
// A stroke carrying Blur through the program's road

constexpr std::int32_t ROAD_W = 96;
constexpr std::int32_t ROAD_H = 72;
BBOX roadWhole() { return BBOX(0, 0, ROAD_W - 1, ROAD_H - 1); }

bool sameRoadPixels(const StrokeBytes& got, const StrokeBytes& expected, const std::string& name) {
    return imagesMatch(GOLDEN_VIEW::of(got.data(), ROAD_W, ROAD_H, 4, 0, true),
                       GOLDEN_VIEW::of(expected.data(), ROAD_W, ROAD_H, 4, 0, true), 0, name);
}

class StrokeRoadTest : public ServedSessionTest {
protected:
    void SetUp() override {
        ServedSessionTest::SetUp();
        brush_class_ = std::make_unique<SquareDabBrushClass>();
    }
    void TearDown() override {
        session_->setCurrentTool(nullptr);
        session_->setCurrentStrokeShape(nullptr);
        session_->setBrushPaletteService(nullptr);
        ServedSessionTest::TearDown();
    }
    void newSession() override {
        ServedSessionTest::newSession();
        // The new session registers the engine's classes again.
        brush_class_.reset();
        brush_class_ = std::make_unique<SquareDabBrushClass>();
    }

    std::unique_ptr<SquareDabBrushClass> brush_class_;
};

TEST_F(StrokeRoadTest, AStrokeCarryingBlurIsRecordedUndoneSavedReadBackAndReplayedEqual) {
    StrokeBytes image = smoothPicture(ROAD_W, ROAD_H, RGBA8, 41);
    for (std::size_t i = 0; i < image.size(); i += 4) image[i] = 255;
    StorePtr source = storeOf(ROAD_W, ROAD_H, RGBA8, image);
    PICTURE_DIRECTORY* directory = nullptr;
    session_->viewCurrentPicDir(&directory);
    ASSERT_NE(directory, nullptr);
    PICTURE* picture = nullptr;
    directory->createPicture("stroke.vtl", source.get(), &picture, nullptr, 0, nullptr, 0, 0);
    ASSERT_NO_FAILURE();
    ASSERT_NE(picture, nullptr);
    source.reset();
    RecordingPane pane(ROAD_W, ROAD_H);
    FakeCanvasDoc document(picture);
    session_->openBredByDocument(&pane, &document, FALSE);
    ASSERT_NO_FAILURE();
    BRED* window = pane.bred;
    ASSERT_NE(window, nullptr);

    // The palette's brush: 9 x 9 square dabs at full coverage, opacity 1.
    SQUARE_DAB_BRUSH palette_brush;
    palette_brush.setSize(9.0f, 9.0f);
    FakeBrushPalette palette;
    palette.brush = &palette_brush;
    palette.opacity = 1.0f;
    session_->setBrushPaletteService(&palette);
    std::unique_ptr<RECTANGLE> stroke(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1)));
    session_->setCurrentStrokeShape(stroke.get());
    // The session's stroke operation carrying the session's Blur.
    auto* stroke_op = viewCachedObjectAs<STROKE_EFFECT_OP>("StrokeEffectOp");
    auto* blur = viewCachedObjectAs<BLUR_OP>("BlurOp");
    ASSERT_NE(stroke_op, nullptr);
    ASSERT_NE(blur, nullptr);
    blur->setMode(2);
    stroke_op->setEffectOp(blur, FALSE);
    session_->setCurrentTool(stroke_op);

    ASSERT_TRUE(drive(*window, "D20,15 G40,30 U60,45")) << statusMessage();
    const std::vector<GRAPHIC*> graphics = graphicsOf(*picture);
    ASSERT_EQ(graphics.size(), 1u);
    const std::vector<BRED_OP*> recorded = opsOf(graphics[0]->viewOpList());
    ASSERT_EQ(recorded.size(), 1u);
    auto* copy = dynamic_cast<STROKE_EFFECT_OP*>(recorded[0]);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->viewEffectOp(), nullptr);
    EXPECT_NE(copy->viewEffectOp(), blur) << "the recorded copy carries a copy of the session's Blur";
    EXPECT_EQ(copy->viewEffectOp()->viewClassId(), BLUR_OP::CLASS_ID);
    EXPECT_EQ(stroke_op->viewEffectOp(), blur);

    // Blurred inside the dabs at the stroke's corners, as the whole-picture
    // blur gives them there; the rest as it was.
    const std::vector<BBOX> dabs = SQUARE_DAB_BRUSH::dabBoxesOf(copy->viewStrokeShape(), 9.0f, 9.0f);
    ASSERT_EQ(dabs.size(), 4u);
    const StrokeBytes blurred =
        area_reference::blur3x3(area_reference::Picture{ROAD_W, ROAD_H, 4, image}, 2, 1);
    StrokeBytes expected = image;
    for (const BBOX& d : dabs)
        for (std::int32_t y = std::max(d.top, 0); y <= std::min(d.bottom, ROAD_H - 1); ++y)
            for (std::int32_t x = std::max(d.left, 0); x <= std::min(d.right, ROAD_W - 1); ++x)
                for (std::size_t k = 0; k < 4; ++k) {
                    const std::size_t at = (static_cast<std::size_t>(y) * ROAD_W + x) * 4 + k;
                    expected[at] = blurred[at];
                }
    ASSERT_NE(expected, image);
    const StrokeBytes performed = pixelsOf(picture->viewCurrentStore(), RGBA8, roadWhole());
    EXPECT_TRUE(sameRoadPixels(performed, expected, "stroke_blur_performed"));

    UNDO_OP undo;
    session_->performOnCurrentBred(&undo);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameRoadPixels(pixelsOf(picture->viewCurrentStore(), RGBA8, roadWhole()), image, "stroke_undone"));
    REDO_OP redo;
    session_->performOnCurrentBred(&redo);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(
        sameRoadPixels(pixelsOf(picture->viewCurrentStore(), RGBA8, roadWhole()), performed, "stroke_redone"));

    // Saved, closed, let go of; read back by a new session.
    session_->setCurrentTool(nullptr);
    session_->setCurrentStrokeShape(nullptr);
    session_->setBrushPaletteService(nullptr);
    const std::string target_text = folder_ / "stroke saved.vtl";
    PICTURE* again = nullptr;
    saveAndReadBack(picture, window, target_text, &again);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(sameRoadPixels(pixelsOf(again->viewCurrentStore(), RGBA8, roadWhole()), performed, "stroke_read"));
    const std::vector<GRAPHIC*> loaded_graphics = graphicsOf(*again);
    ASSERT_EQ(loaded_graphics.size(), 1u);
    const std::vector<BRED_OP*> loaded = opsOf(loaded_graphics[0]->viewOpList());
    ASSERT_EQ(loaded.size(), 1u);
    auto* loaded_stroke = dynamic_cast<STROKE_EFFECT_OP*>(loaded[0]);
    ASSERT_NE(loaded_stroke, nullptr);
    ASSERT_NE(loaded_stroke->viewEffectOp(), nullptr);
    EXPECT_EQ(loaded_stroke->viewEffectOp()->viewClassId(), BLUR_OP::CLASS_ID);
    EXPECT_NE(dynamic_cast<SQUARE_DAB_BRUSH*>(loaded_stroke->viewBrush()), nullptr);

    // The whole picture replayed from its base pixels: the same bytes.
    const StrokeBytes replayed = replayedFromBase(again, loaded_graphics[0], ROAD_W, ROAD_H, 5);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameRoadPixels(replayed, performed, "stroke_replayed"));
    letGoOfReadBack(again, target_text);
}

// The Effect Brush's first carried operation, the session's twirl at the
// centre and 90 degrees, twirls each dab of a stroke as the twirl does on a
// store over the dab's box.
TEST_F(StrokeRoadTest, AStrokeCarryingTheTwirlTwirlsEachDab) {
    StrokeBytes image = smoothPicture(ROAD_W, ROAD_H, RGBA8, 43);
    for (std::size_t i = 0; i < image.size(); i += 4) image[i] = 255;
    StorePtr source = storeOf(ROAD_W, ROAD_H, RGBA8, image);
    PICTURE_DIRECTORY* directory = nullptr;
    session_->viewCurrentPicDir(&directory);
    ASSERT_NE(directory, nullptr);
    PICTURE* picture = nullptr;
    directory->createPicture("twirl stroke.vtl", source.get(), &picture, nullptr, 0, nullptr, 0, 0);
    ASSERT_NO_FAILURE();
    ASSERT_NE(picture, nullptr);
    source.reset();
    RecordingPane pane(ROAD_W, ROAD_H);
    FakeCanvasDoc document(picture);
    session_->openBredByDocument(&pane, &document, FALSE);
    ASSERT_NO_FAILURE();
    BRED* window = pane.bred;
    ASSERT_NE(window, nullptr);
    SQUARE_DAB_BRUSH palette_brush;
    palette_brush.setSize(15.0f, 15.0f);
    FakeBrushPalette palette;
    palette.brush = &palette_brush;
    palette.opacity = 1.0f;
    session_->setBrushPaletteService(&palette);
    std::unique_ptr<RECTANGLE> stroke(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1)));
    session_->setCurrentStrokeShape(stroke.get());
    auto* stroke_op = viewCachedObjectAs<STROKE_EFFECT_OP>("StrokeEffectOp");
    auto* twirl = viewCachedObjectAs<TWIRL_OP>("TwirlOp");
    ASSERT_NE(stroke_op, nullptr);
    ASSERT_NE(twirl, nullptr);
    // What the Effect Brush sets before it hands the twirl over.
    twirl->setCentre(0.5f, 0.5f);
    twirl->setAngle(90.0f);
    stroke_op->setEffectOp(twirl, FALSE);
    session_->setCurrentTool(stroke_op);
    ASSERT_TRUE(drive(*window, "D12,12 G44,36 U76,60")) << statusMessage();
    const std::vector<GRAPHIC*> graphics = graphicsOf(*picture);
    ASSERT_EQ(graphics.size(), 1u);
    const std::vector<BRED_OP*> recorded = opsOf(graphics[0]->viewOpList());
    ASSERT_EQ(recorded.size(), 1u);
    auto* copy = dynamic_cast<STROKE_EFFECT_OP*>(recorded[0]);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(dynamic_cast<TWIRL_OP*>(copy->viewEffectOp()), nullptr);
    const std::vector<BBOX> dabs = SQUARE_DAB_BRUSH::dabBoxesOf(copy->viewStrokeShape(), 15.0f, 15.0f);
    ASSERT_FALSE(dabs.empty());
    // The twirl over each dab's box in turn, on a store.
    StorePtr reference = storeOf(ROAD_W, ROAD_H, RGBA8, image);
    reference->commit();
    for (const BBOX& d : dabs) {
        TWIRL_EFFECT effect;
        effect.setRadians(static_cast<float>(90.0 * 0.017453292519943295));
        BBOX inside;
        d.intersect(roadWhole(), inside);
        reference->effect(inside, &effect, 255);
        reference->commit();
        ASSERT_NO_FAILURE();
    }
    const StrokeBytes expected = pixelsOf(reference.get(), RGBA8, roadWhole());
    ASSERT_NE(expected, image);
    const StrokeBytes got = pixelsOf(picture->viewCurrentStore(), RGBA8, roadWhole());
    EXPECT_TRUE(sameRoadPixels(got, expected, "stroke_twirl"));
    session_->setCurrentTool(nullptr);
    session_->setCurrentStrokeShape(nullptr);
    session_->setBrushPaletteService(nullptr);
    session_->closeBred(window);
    ASSERT_NO_FAILURE();
    while (picture->viewOpenCount() > 0) picture->close(FALSE);
}

}  // namespace
