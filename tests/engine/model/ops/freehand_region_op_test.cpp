// The lasso tool's operation: its kind and queries, the working stroke
// copied from its closed prototype, the cleaning of the outline at the
// release (clicks and short strokes give nothing and leave nothing on the
// canvas, short strokes are taken as drawn, longer ones through the loop
// set), and the selection step: a new lens, a mask region or lens painted
// into or cut out of (checked pixel by pixel against the outline's polygon
// rasterised here, or the fitted curve sampled here), a cut leaving nothing
// deleting the selection, the text lens question, groups refused.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/geometry/curves/controlled_bezier_cur.h"
#include "engine/geometry/curves/controlled_cur.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/geometry/loops/loop.h"
#include "support/mask_test.h"
#include "engine/geometry/base/modifier_codes.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "support/text_stand_in.h"
#include "engine/model/ops/bezier_tool_op.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/zoom_ops.h"
#include "engine/model/ops/freehand_region_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/q418_canvas.h"
#include "support/fake_user_prompt.h"

namespace {

using POLYGON = std::vector<FLOAT_POINT>;

// A concave ten-point outline, vertices off pixel centres and edges.
const POLYGON STAR = {{20.3f, 20.1f}, {40.3f, 15.2f}, {60.7f, 20.4f}, {55.2f, 40.3f}, {70.6f, 60.2f},
                      {45.3f, 52.7f}, {30.2f, 70.6f}, {28.4f, 48.3f}, {12.7f, 45.2f}, {25.6f, 35.3f}};
// A five-point outline (taken as drawn, without the loop set).
const POLYGON PENTAGON = {{35.3f, 8.2f}, {78.6f, 30.3f}, {66.2f, 77.7f}, {14.4f, 66.3f}, {8.7f, 28.2f}};
const BBOX PICTURE_BOX(0, 0, 99, 99);

class FreehandRegionOpTest : public MaskTest {
protected:
    void SetUp() override {
        MaskTest::SetUp();
        session_->setToolManager(&tools_);
        session_->setCurrentPicture(&picture_);
        session_->setCurrentBred(&bred_);
        tools_.selectTool(TOOL_LASSO, &op_);
        bred_.setCanvas(&canvas_);
    }
    // The region layer's pending boxes: A where regions were added or
    // damaged, B where they were removed; forgetPending empties both.
    BBOX pendingA() const {
        BBOX a, b;
        picture_.viewRegionLayerBoxes(&a, &b);
        return a;
    }
    BBOX pendingB() const {
        BBOX a, b;
        picture_.viewRegionLayerBoxes(&a, &b);
        return b;
    }
    void forgetPending() { picture_.setRegionLayerBoxes(BBOX(), BBOX()); }
    void TearDown() override {
        // A mask region still selected is the test's.
        if (REGION* region = picture_.viewSelection()->viewRegion()) {
            GEOM_COMP* shape = region->viewShape();
            delete region;
            delete shape;
        }
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        session_->setToolManager(nullptr);
        picture_holder_.reset();  // its lenses' masks go before the session
        MaskTest::TearDown();
    }
    // A stroke through the points, the modifier on the press: press, drags,
    // release; TRUE when the operation reported completion.
    Boolean stroke(const POLYGON& path, std::int16_t modifier = 0, SELECTION* switch_to_groups = nullptr) {
        Boolean completed = FALSE;
        Q418_EVENT e;
        e.position = path[0];
        e.first_key = modifier;
        op_._handleEvent(EVENT_DOWN, e, &bred_, &completed);
        e.first_key = 0;
        for (std::size_t i = 1; i < path.size(); ++i) {
            e.position = path[i];
            op_._handleEvent(EVENT_DRAG, e, &bred_, &completed);
        }
        if (switch_to_groups) switch_to_groups->setMode(SELECTION_GROUPS);
        op_._handleEvent(EVENT_UP, e, &bred_, &completed);
        return completed;
    }
    static POLYGON verticesOf(GEOM_COMP* shape) {
        POLYGON out;
        auto* a = dynamic_cast<ANALYTIC_SHAPE*>(shape);
        for (std::int32_t i = 0; a && i < a->viewNumVertices(); ++i) {
            FLOAT_POINT p;
            a->viewVertexAt(i, p);
            out.push_back(p);
        }
        return out;
    }
    // The segments of the outline the lasso makes of a stroke of more than
    // seven samples: the loop set fits curve elements to the samples at the
    // tolerance, and its shape draws segment k from element k's start
    // through the element's two inner control points to the start of the
    // next element (the closing element ends on the first sample, where the
    // first element starts).
    using SEGMENT = std::array<FLOAT_POINT, 4>;
    static std::vector<SEGMENT> fittedSegments(const POLYGON& stroke, float epsilon) {
        SHAPE_SET_CAL loops(stroke.data(), static_cast<std::int32_t>(stroke.size()), epsilon);
        std::vector<SEGMENT> out;
        if (!loops.viewLoops() || loops.viewLoops()->viewNumLoops() != 1) return out;
        SHAPE_ELMT_LIST* elmts = loops.viewLoops()->viewLoopAt(0)->viewElmtList();
        for (SHAPE_ELMT* e = elmts->viewFirstElmt(); e; e = elmts->viewNextElmt()) {
            SEGMENT c;
            e->viewControlPts(c.data());
            out.push_back(c);
        }
        for (std::size_t k = 0; k < out.size(); ++k) out[k][3] = out[(k + 1) % out.size()][0];
        return out;
    }
    // The outline the lasso makes of a stroke, as a polygon: a stroke of
    // seven samples or fewer as drawn, a longer one's fitted segments
    // sampled densely from their control points.
    static POLYGON outlineOf(const POLYGON& stroke, float epsilon) {
        if (stroke.size() <= 7) return stroke;
        POLYGON ring;
        for (const SEGMENT& c : fittedSegments(stroke, epsilon))
            for (int t = 0; t < 64; ++t) {
                const double u = t / 64.0, w = 1 - u;
                const double a = w * w * w, b = 3 * w * w * u, d = 3 * w * u * u, e = u * u * u;
                ring.push_back(FLOAT_POINT(static_cast<float>(a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x),
                                           static_cast<float>(a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y)));
            }
        return ring;
    }
    // The shape is a closed curve in Bezier form whose segments are exactly
    // the fitted ones.
    static void expectFittedCurve(GEOM_COMP* shape, const POLYGON& stroke, float epsilon) {
        auto* curve = dynamic_cast<CONTROLLED_CUR*>(shape);
        ASSERT_NE(curve, nullptr);
        EXPECT_TRUE(curve->isBezierCurve());
        EXPECT_TRUE(curve->isClosed());
        const std::vector<SEGMENT> fitted = fittedSegments(stroke, epsilon);
        ASSERT_GT(fitted.size(), 3u);
        ASSERT_EQ(curve->viewNumBezierSegments(), static_cast<std::int32_t>(fitted.size()));
        for (std::size_t k = 0; k < fitted.size(); ++k) {
            FLOAT_POINT c[4];
            ASSERT_TRUE(curve->viewBezierSegment(static_cast<std::int32_t>(k), c));
            for (int j = 0; j < 4; ++j) {
                EXPECT_EQ(c[j].x, fitted[k][j].x) << k << "/" << j;
                EXPECT_EQ(c[j].y, fitted[k][j].y) << k << "/" << j;
            }
        }
    }
    // The distance from the point to the closed polygon's outline.
    static double distanceToOutline(const POLYGON& p, double x, double y) {
        double best = 1e9;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const FLOAT_POINT& a = p[i];
            const FLOAT_POINT& b = p[(i + 1) % p.size()];
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            best = std::min(best, std::hypot(a.x + t * dx - x, a.y + t * dy - y));
        }
        return best;
    }
    static void expectSame(const POLYGON& got, const POLYGON& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, want[i].x) << i;
            EXPECT_EQ(got[i].y, want[i].y) << i;
        }
    }
    // The selection's region: a new region around a mask of the grid (the
    // test's until the tool deletes it).
    PIX_MAP* selectMaskRegion(const MaskGrid& grid) {
        PIX_MAP* mask = newMask(grid);
        picture_.viewSelection()->setRegion(REGION::create(mask, "test"));
        return mask;
    }
    // A lens of the picture around the shape, selected (the picture owns it).
    LENS* selectLens(GEOM_COMP* shape) {
        LENS* lens = nullptr;
        picture_.addLens(REGION::create(shape, "test"), &lens);
        picture_.viewSelection()->addLens(lens, TRUE);
        return lens;
    }
    LENS* firstLens() { return picture_.viewSelection()->viewFirstLens(); }

    std::unique_ptr<PICTURE> picture_holder_ = std::make_unique<PICTURE>(100, 100);
    PICTURE& picture_ = *picture_holder_;
    BRED bred_{&picture_};
    Q418_CANVAS canvas_;
    TOOL_MANAGER tools_;
    FREESTR_OP op_;
};

TEST_F(FreehandRegionOpTest, KindQueriesAndPrototype) {
    EXPECT_EQ(op_.viewKind(), 62);
    EXPECT_TRUE(op_.isRegionTool());
    EXPECT_EQ(op_.viewServingOp(), &op_) << "no knot-editing operation yet";
    PAN_OP knots;
    tools_.setKnotOp(&knots);
    EXPECT_EQ(op_.viewServingOp(), &knots);
    ASSERT_NE(op_.viewPrototype(), nullptr);
    EXPECT_EQ(op_.prototype, op_.viewPrototype());
    EXPECT_EQ(op_.viewPrototype()->viewClassId(), FREEHAND_STR::CLASS_ID);
    EXPECT_TRUE(op_.viewPrototype()->isClosed());
    EXPECT_EQ(op_.viewPrototype()->viewFile(), nullptr);

    op_.noteConstructionEnd();
    EXPECT_EQ(takeCode(), FREESTR_OP_NO_POLYGON);
    EXPECT_NO_FAILURE();
}

// With nothing selected and with a mask selected (Shift held): a click or a
// two-point stroke changes nothing and leaves nothing on the canvas.
TEST_F(FreehandRegionOpTest, ClicksAndTinyStrokesChangeNothing) {
    RBAND_REND_LAYER* layer = picture_.viewRbandRendLayer();
    const MaskGrid block = MaskGrid::fromPicture({"####", "####"}, 30, 30);
    for (bool with_mask : {false, true}) {
        SCOPED_TRACE(with_mask);
        PIX_MAP* mask = with_mask ? selectMaskRegion(block) : nullptr;
        for (const POLYGON& path : {POLYGON{{10, 10}}, POLYGON{{10, 10}, {20, 10}}}) {
            forgetPending();
            EXPECT_TRUE(stroke(path, with_mask ? MODIFIER_SHIFT : 0));
            ASSERT_NO_FAILURE();
            EXPECT_EQ(op_.viewShape(), nullptr);
            EXPECT_EQ(layer->viewDrawnCount(), 0) << "nothing left on the canvas";
            EXPECT_EQ(picture_.lens_count, 0);
            EXPECT_EQ(picture_.viewSelection()->viewMode(), with_mask ? SELECTION_REGION : SELECTION_NONE);
            EXPECT_TRUE(pendingA().isEmpty()) << "no damage";
            if (mask) {
                MaskGrid want(PICTURE_BOX);
                for (std::int32_t y = 30; y <= 31; ++y)
                    for (std::int32_t x = 30; x <= 33; ++x) want.at(x, y) = 1;
                EXPECT_EQ(gridOf(mask, PICTURE_BOX), want);
            }
        }
    }
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandRegionOpTest, NothingSelectedMakesANewLensFromTheOutline) {
    // Five samples: the outline is a copy of the stroke, closed, with the
    // stroke's anti-aliasing; it becomes the region of a new selected lens
    // and stays on the canvas as the selection's outline.
    op_.viewPrototype()->setAntiAliased(TRUE);
    EXPECT_TRUE(stroke(PENTAGON));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op_.viewEpsilon(), 2.0f);
    ASSERT_EQ(picture_.lens_count, 1);
    LENS* lens = firstLens();
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(picture_.viewSelection()->viewMode(), SELECTION_LENSES);
    REGION* region = lens->viewRegion();
    ASSERT_NE(region, nullptr);
    GEOM_COMP* outline = region->viewShape();
    EXPECT_NE(dynamic_cast<FREEHAND_STR*>(outline), nullptr) << "taken as drawn";
    expectSame(verticesOf(outline), PENTAGON);
    EXPECT_TRUE(outline->isClosed());
    EXPECT_TRUE(region->isAntiAliased()) << "the session's preference";
    EXPECT_TRUE(picture_.viewRegionLayer()->isShown(region));
    RBAND_REND_LAYER* layer = picture_.viewRbandRendLayer();
    EXPECT_TRUE(layer->isRegistered(outline, RBAND_KIND_SELECTION));
    EXPECT_TRUE(layer->isOutlineDrawn(outline));
    EXPECT_EQ(layer->viewDrawnCount(), 1);
    EXPECT_EQ(op_.viewShape(), nullptr);

    // Ten samples at a zoom of three picture pixels per screen pixel, no key
    // held: the selection is dropped at the press and the loop set's shape,
    // through the same points, makes a second lens.
    canvas_.setZoom(-2);
    EXPECT_TRUE(stroke(STAR));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op_.viewEpsilon(), 6.0f);
    ASSERT_EQ(picture_.lens_count, 2);
    EXPECT_EQ(picture_.viewSelection()->viewLensList()->viewCount(), 1);
    LENS* second = firstLens();
    ASSERT_NE(second, lens);
    GEOM_COMP* star = second->viewRegion()->viewShape();
    EXPECT_EQ(dynamic_cast<FREEHAND_STR*>(star), nullptr) << "made from the loop set";
    // A curve in Bezier form whose segments are the fitted elements, each
    // ending where the next starts.
    expectFittedCurve(star, STAR, 6.0f);
    EXPECT_FALSE(layer->isOutlineDrawn(outline)) << "the previous selection's outline went";
    EXPECT_TRUE(layer->isOutlineDrawn(star));
    EXPECT_EQ(layer->viewDrawnCount(), 1);
    EXPECT_NO_FAILURE();
}

// Shift paints the outline into a mask region or a mask lens, Alt cuts it
// out; the mask is checked pixel by pixel against the outline rasterised at
// pixel centres, the damage box covers every changed pixel and the outline
// leaves the canvas.
TEST_F(FreehandRegionOpTest, ShiftAddsAndAltCutsOnAMaskSelection) {
    MaskGrid before(PICTURE_BOX);
    for (std::int32_t y = 30; y <= 80; ++y)
        for (std::int32_t x = 10; x <= 50; ++x) before.at(x, y) = 1;
    for (std::int32_t y = 5; y <= 15; ++y)
        for (std::int32_t x = 62; x <= 75; ++x) before.at(x, y) = 1;
    struct ROW {
        const char* name;
        bool lens;
        std::int16_t modifier;
        const POLYGON* outline;
    };
    const ROW rows[] = {
        {"region, Shift, ten points", false, MODIFIER_SHIFT, &STAR},
        {"region, Alt, ten points", false, MODIFIER_WITH_ALT, &STAR},
        {"region, Shift, five points", false, MODIFIER_SHIFT, &PENTAGON},
        {"lens, Alt, five points", true, MODIFIER_WITH_ALT, &PENTAGON},
        {"lens, Shift, ten points", true, MODIFIER_SHIFT, &STAR},
    };
    std::int32_t lenses_made = 0;
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.name);
        const bool add = row.modifier == MODIFIER_SHIFT;
        PIX_MAP* mask = nullptr;
        LENS* lens = nullptr;
        if (row.lens) {
            mask = newMask(before);
            lens = selectLens(mask);
            ++lenses_made;
        } else {
            mask = selectMaskRegion(before);
        }
        forgetPending();
        EXPECT_TRUE(stroke(*row.outline, row.modifier));
        ASSERT_NO_FAILURE();

        // A stroke taken as drawn is a polygon, decided at pixel centres
        // exactly. A fitted curve reaches the mask through the fill's
        // flattened outline (within 0.05 of the curve): pixels farther than 1
        // from the curve are compared exactly, and nearer ones may only change
        // the way the operation goes.
        const POLYGON drawn = outlineOf(*row.outline, 2.0f);
        const bool exact = row.outline->size() <= 7;
        MaskGrid got = gridOf(mask, PICTURE_BOX), changed(PICTURE_BOX);
        std::int32_t compared = 0, near = 0;
        for (std::int32_t y = PICTURE_BOX.top; y <= PICTURE_BOX.bottom; ++y)
            for (std::int32_t x = PICTURE_BOX.left; x <= PICTURE_BOX.right; ++x) {
                const std::uint8_t was = before.at(x, y), is = got.at(x, y);
                changed.at(x, y) = is != was;
                if (!exact && distanceToOutline(drawn, x + 0.5, y + 0.5) <= 1.0) {
                    ++near;
                    if (add) {
                        ASSERT_GE(is, was) << x << "," << y;
                    } else {
                        ASSERT_LE(is, was) << x << "," << y;
                    }
                    continue;
                }
                ++compared;
                const bool in = insidePolygon(drawn, x + 0.5, y + 0.5);
                const std::uint8_t want = add ? (was | in) : (was & !in);
                ASSERT_EQ(is, want) << x << "," << y << "\ngot\n" << got.text();
            }
        if (!exact) {
            EXPECT_GT(near, 100);
        }
        EXPECT_GT(compared, 8000);
        EXPECT_GT(changed.count(), 100);
        EXPECT_EQ(mask->viewRowBBox(), PIX_MAP::rowBBoxFor(got.tightBox())) << "condensed";
        BBOX damage = pendingA(), covered;
        EXPECT_FALSE(damage.isEmpty());
        changed.tightBox().intersect(damage, covered);
        EXPECT_EQ(covered, changed.tightBox()) << "the damage covers every changed pixel";
        EXPECT_EQ(picture_.viewRbandRendLayer()->viewDrawnCount(), 0) << "the outline went";
        EXPECT_EQ(op_.viewShape(), nullptr);
        if (lens) {
            EXPECT_EQ(lens->invalidations, 1) << "its ops replay over the changed region";
            picture_.viewSelection()->clear(FALSE);
        } else {
            EXPECT_EQ(picture_.viewSelection()->viewRegion()->viewShape(), mask);
            EXPECT_EQ(picture_.viewSelection()->viewMode(), SELECTION_REGION);
            delete picture_.viewSelection()->viewRegion();
            delete mask;
            picture_.viewSelection()->setRegion(nullptr);
        }
    }
    EXPECT_EQ(picture_._viewLensList()->viewCount(), lenses_made) << "no lens was deleted";
    EXPECT_NO_FAILURE();
}

// No key held over a mask selection: the selection is dropped at the press
// (the tool deletes the region and its mask) and the outline makes a new
// lens.
TEST_F(FreehandRegionOpTest, NoKeyHeldReplacesAMaskSelectionByANewLens) {
    selectMaskRegion(MaskGrid::fromPicture({"####", "####"}, 30, 30));
    forgetPending();
    EXPECT_TRUE(stroke(STAR));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_.viewSelection()->viewRegion(), nullptr);
    EXPECT_EQ(picture_.viewSelection()->viewMode(), SELECTION_LENSES);
    EXPECT_EQ(picture_.lens_count, 1);
    EXPECT_EQ(picture_.viewRegionLayer()->viewRegionCount(), 1) << "the mask region is no longer shown";
    EXPECT_TRUE(picture_.viewRegionLayer()->isShown(firstLens()->viewRegion())) << "the new lens is";
    expectFittedCurve(firstLens()->viewRegion()->viewShape(), STAR, 2.0f);
    EXPECT_NO_FAILURE();
}

// The Bezier tool ends its drawings with the same step: a closed curve drawn
// with Shift at the first press over a selected mask goes into the mask (the
// curve's pixels wait for the poly-curve's loops; the step is checked on its
// damage and on what is left).
TEST_F(FreehandRegionOpTest, TheBezierToolAddsItsCurveToAMaskSelection) {
    MaskGrid before(PICTURE_BOX);
    for (std::int32_t y = 20; y <= 70; ++y)
        for (std::int32_t x = 20; x <= 70; ++x) before.at(x, y) = 1;
    PIX_MAP* mask = selectMaskRegion(before);
    BEZIER_TOOL_OP* tool = BEZIER_TOOL_OP::viewInstance();
    const POLYGON knots = {{10.3f, 40.2f}, {50.6f, 10.7f}, {85.2f, 45.4f}, {45.7f, 60.3f}};
    Boolean completed = FALSE;
    for (std::size_t i = 0; i < knots.size(); ++i) {
        Q418_EVENT e;
        e.position = knots[i];
        e.first_key = i == 0 ? MODIFIER_SHIFT : 0;
        tool->_handleEvent(EVENT_DOWN, e, &bred_, &completed);
        e.first_key = 0;
        tool->_handleEvent(EVENT_UP, e, &bred_, &completed);
    }
    ASSERT_EQ(tool->viewWorkingCurve()->viewKnotCount(), 4);
    forgetPending();
    Q418_EVENT click;
    tool->_handleEvent(EVENT_MULTI_CLICK, click, &bred_, &completed);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(completed);
    EXPECT_EQ(pendingA(), BBOX(10, 10, 85, 60)) << "the curve's box is the damage";
    EXPECT_EQ(picture_.viewSelection()->viewRegion()->viewShape(), mask);
    const MaskGrid got = gridOf(mask, PICTURE_BOX);
    for (std::size_t i = 0; i < got.bits.size(); ++i) ASSERT_GE(got.bits[i], before.bits[i]) << i;
    EXPECT_EQ(picture_.lens_count, 0);
    EXPECT_EQ(picture_.viewRbandRendLayer()->viewDrawnCount(), 0) << "the curve went";
    EXPECT_EQ(tool->viewWorkingCurve(), nullptr);
    tool->abandonDesign();
    EXPECT_NO_FAILURE();
}

// An event whose handling fails in the middle of a Shift stroke over a
// selected mask lens: the stroke leaves the canvas and is dropped, the
// failure stays for the caller, the lens and its mask are unchanged, and the
// next stroke is a new one that goes into the mask.
TEST_F(FreehandRegionOpTest, AFailedEventDropsTheStrokeAndLeavesTheSelection) {
    MaskGrid before(PICTURE_BOX);
    for (std::int32_t y = 30; y <= 60; ++y)
        for (std::int32_t x = 30; x <= 60; ++x) before.at(x, y) = 1;
    PIX_MAP* mask = newMask(before);
    LENS* lens = selectLens(mask);
    RBAND_REND_LAYER* layer = picture_.viewRbandRendLayer();
    const std::int32_t drawn = layer->viewDrawnCount();
    forgetPending();

    Boolean completed = FALSE;
    Q418_EVENT e;
    e.position = STAR[0];
    e.first_key = MODIFIER_SHIFT;
    op_._handleEvent(EVENT_DOWN, e, &bred_, &completed);
    e.first_key = 0;
    for (std::size_t i = 1; i < 6; ++i) {
        e.position = STAR[i];
        op_._handleEvent(EVENT_DRAG, e, &bred_, &completed);
    }
    ASSERT_NO_FAILURE();
    GEOM_COMP* working = op_.viewShape();
    ASSERT_NE(working, nullptr);
    ASSERT_TRUE(layer->isRegistered(working, RBAND_KIND_SELECTION));

    op_._handleEvent(42, e, &bred_, &completed);
    EXPECT_EQ(takeCode(), GEOM_OP_UNKNOWN_EVENT);
    EXPECT_FALSE(completed);
    EXPECT_EQ(op_.viewShape(), nullptr);
    EXPECT_EQ(op_.viewPicture(), nullptr);
    EXPECT_EQ(op_.viewBred(), nullptr);
    EXPECT_EQ(layer->viewFirstShape(RBAND_KIND_SELECTION), nullptr) << "the stroke left the layer";
    EXPECT_EQ(layer->viewDrawnCount(), drawn);
    EXPECT_EQ(picture_.viewSelection()->viewMode(), SELECTION_LENSES);
    EXPECT_EQ(firstLens(), lens);
    EXPECT_EQ(lens->viewRegion()->viewShape(), mask);
    EXPECT_EQ(gridOf(mask, PICTURE_BOX), before);
    EXPECT_EQ(lens->invalidations, 0);
    EXPECT_TRUE(pendingA().isEmpty()) << "no damage";

    // The release of the failed stroke finds nothing to finish.
    op_._handleEvent(EVENT_UP, e, &bred_, &completed);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(completed);
    EXPECT_EQ(gridOf(mask, PICTURE_BOX), before);

    // Ready for the next press: a new Shift stroke paints the pentagon in.
    EXPECT_TRUE(stroke(PENTAGON, MODIFIER_SHIFT));
    ASSERT_NO_FAILURE();
    const MaskGrid drawn_pentagon = rasterised(PENTAGON, PICTURE_BOX);
    MaskGrid want(PICTURE_BOX);
    for (std::size_t i = 0; i < want.bits.size(); ++i) want.bits[i] = before.bits[i] | drawn_pentagon.bits[i];
    EXPECT_EQ(gridOf(mask, PICTURE_BOX), want);
    EXPECT_EQ(layer->viewDrawnCount(), drawn);
    EXPECT_NO_FAILURE();
}

// A new selection started over a selected lens whose outline shows its
// knots: the knots are hidden before the outline leaves the layer, so the
// lens's shape shows none when it is drawn again.
TEST_F(FreehandRegionOpTest, StartingANewSelectionHidesTheSelectedLensKnots) {
    RECTANGLE* box = RECTANGLE::create(LONG_POINT(30, 30), LONG_POINT(60, 60));
    ASSERT_NE(box, nullptr);
    box->setKnotsAllowed(TRUE);
    LENS* lens = selectLens(box);
    RBAND_REND_LAYER* layer = picture_.viewRbandRendLayer();
    // A second selection outline after it: only the first one is asked.
    RECTANGLE* other = RECTANGLE::create(LONG_POINT(5, 5), LONG_POINT(20, 20));
    ASSERT_NE(other, nullptr);
    other->setKnotsAllowed(TRUE);
    layer->addShape(box, RBAND_KIND_SELECTION, 0);
    layer->addShape(other, RBAND_KIND_SELECTION, 0);
    box->showKnots();
    other->showKnots();
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(layer->areKnotsDrawn(box));
    ASSERT_EQ(layer->viewFirstShape(RBAND_KIND_SELECTION), static_cast<GEOM_COMP*>(box));

    EXPECT_TRUE(stroke(PENTAGON));
    ASSERT_NO_FAILURE();
    EXPECT_NE(firstLens(), lens) << "a new lens from the stroke";
    EXPECT_FALSE(box->isKnotsShown());
    EXPECT_TRUE(other->isKnotsShown());
    EXPECT_FALSE(layer->isRegistered(box, RBAND_KIND_SELECTION));
    EXPECT_FALSE(layer->areKnotsDrawn(box));
    EXPECT_FALSE(layer->areKnotsDrawn(other));

    // Drawn again (the lens selected once more), the outline has no knots.
    layer->addShape(box, RBAND_KIND_SELECTION, 0);
    EXPECT_TRUE(layer->isOutlineDrawn(box));
    EXPECT_FALSE(layer->areKnotsDrawn(box));
    layer->removeShape(box, RBAND_KIND_SELECTION);
    delete other;
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandRegionOpTest, ACutRemovingTheWholeMaskDeletesTheSelection) {
    selectMaskRegion(MaskGrid::fromPicture({"####", "####", "####"}, 30, 30));
    const std::int32_t displays = session_->progress_displays_begun;
    EXPECT_TRUE(stroke(PENTAGON, MODIFIER_WITH_ALT));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(session_->progress_displays_begun, displays + 1) << "a delete operation through the current window";
    EXPECT_EQ(session_->progress_displays_open, 0);
    EXPECT_EQ(picture_.viewRbandRendLayer()->viewDrawnCount(), 0);
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandRegionOpTest, ATextLensAsksBeforeItIsChanged) {
    const MaskGrid block = MaskGrid::fromPicture({"######"}, 40, 40);
    PIX_MAP* mask = newMask(block);
    LENS* lens = selectLens(mask);
    OUTLINE_TEXT* text = new STAND_IN_TEXT("text");
    lens->viewRegion()->setLinkAt(REGION::TEXT_LINK, text);
    {
        FakeUserPrompt prompt(USER_PROMPT_ANSWER::Cancel);
        EXPECT_TRUE(stroke(STAR, MODIFIER_SHIFT));
        ASSERT_NO_FAILURE();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].id, 3000);
        EXPECT_EQ(prompt.asked[0].buttons, USER_PROMPT_BUTTONS::OkCancel);
        EXPECT_EQ(prompt.asked[0].text,
                  "Text\nThis lens will be converted.\nThe appearance of this lens will not change, but its text will "
                  "no longer be editable after this operation.\nProceed\tCancel\t");
    }
    // Cancel: the lens, its mask and its text stay; the outline goes.
    EXPECT_EQ(gridOf(mask, PICTURE_BOX), [&] {
        MaskGrid g(PICTURE_BOX);
        for (std::int32_t x = 40; x <= 45; ++x) g.at(x, 40) = 1;
        return g;
    }());
    EXPECT_EQ(lens->viewRegion()->viewTextObject(), text);
    EXPECT_EQ(lens->invalidations, 0);
    EXPECT_EQ(picture_.viewRbandRendLayer()->viewDrawnCount(), 0);

    // With nobody to ask (no prompt installed) the answer is Cancel.
    EXPECT_TRUE(stroke(STAR, MODIFIER_SHIFT));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(lens->viewRegion()->viewTextObject(), text);
    EXPECT_EQ(lens->invalidations, 0);
    EXPECT_EQ(picture_.viewRbandRendLayer()->viewDrawnCount(), 0);
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandRegionOpTest, GroupsSelectedAreRefused) {
    EXPECT_TRUE(stroke(STAR, 0, picture_.viewSelection()));
    EXPECT_EQ(takeCode(), FREESTR_OP_BAD_SELECTION_MODE);
    EXPECT_STREQ(statusMessage(), "Invalid selection mode");
    EXPECT_EQ(picture_.lens_count, 0);
    EXPECT_EQ(picture_.viewSelection()->viewMode(), SELECTION_GROUPS) << "the selection is not changed";
    EXPECT_EQ(picture_.viewRbandRendLayer()->viewDrawnCount(), 0) << "the outline went";
    EXPECT_EQ(op_.viewShape(), nullptr);
    EXPECT_NO_FAILURE();
}

// A lens whose shape is a vertex shape combines through the loop calculus.
// A shape of fewer than three vertices changes nothing; the booleans of the
// loop calculus are not built yet (-3), and until they are a stroke leaves
// the lens as it was and takes its outline off the canvas.
TEST_F(FreehandRegionOpTest, VertexLensesCombineThroughTheLoopCalculus) {
    const FLOAT_POINT two[] = {{10, 10}, {60, 60}};
    POLYSTR* thin = POLYSTR::create(TRUE, two, 2);
    LENS* lens = selectLens(thin);
    forgetPending();
    EXPECT_TRUE(stroke(STAR, MODIFIER_SHIFT));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(lens->viewRegion()->viewShape(), thin);
    EXPECT_EQ(lens->invalidations, 0);
    EXPECT_TRUE(pendingA().isEmpty()) << "no damage";
    EXPECT_EQ(picture_.viewRbandRendLayer()->viewDrawnCount(), 0);
    picture_.viewSelection()->clear(FALSE);

    // A box lens cut by the star: the loop calculus gives the box without
    // the star's fitted outline, which replaces the lens's shape.
    const POLYGON drawn = outlineOf(STAR, 2.0f);
    auto inBox = [](float x, float y) { return x >= 30 && x <= 80 && y >= 30 && y <= 80; };
    RECTANGLE* box = RECTANGLE::create(LONG_POINT(30, 30), LONG_POINT(80, 80));
    lens = selectLens(box);
    EXPECT_TRUE(stroke(STAR, MODIFIER_WITH_ALT));
    ASSERT_NO_FAILURE();
    GEOM_COMP* cut = lens->viewRegion()->viewShape();
    ASSERT_NE(cut, nullptr);
    EXPECT_NE(cut, static_cast<GEOM_COMP*>(box));
    EXPECT_GT(lens->invalidations, 0);
    const POLYGON cut_outline = verticesOf(cut);
    ASSERT_GE(cut_outline.size(), 3u);
    struct PROBE {
        float x, y;
        bool inside;
    };
    for (const PROBE& p : {PROBE{75, 75, true}, PROBE{35, 75, true}, PROBE{40, 50, false}, PROBE{32, 35, false},
                           PROBE{20, 20, false}, PROBE{90, 90, false}}) {
        EXPECT_EQ(inBox(p.x, p.y) && !insidePolygon(drawn, p.x, p.y), p.inside) << p.x << "," << p.y;
        EXPECT_EQ(insidePolygon(cut_outline, p.x, p.y), p.inside) << p.x << "," << p.y;
    }
    EXPECT_EQ(op_.viewShape(), nullptr);
    picture_.viewSelection()->clear(FALSE);

    // A selected region drawn as a shape (mode 1) is combined through its
    // shape in the same way: Shift adds the star to it.
    RECTANGLE* drawn_region = RECTANGLE::create(LONG_POINT(30, 30), LONG_POINT(80, 80));
    picture_.viewSelection()->setRegion(REGION::create(drawn_region, "test"));
    forgetPending();
    EXPECT_TRUE(stroke(STAR, MODIFIER_SHIFT));
    ASSERT_NO_FAILURE();
    GEOM_COMP* united = picture_.viewSelection()->viewRegion()->viewShape();
    ASSERT_NE(united, nullptr);
    EXPECT_NE(united, static_cast<GEOM_COMP*>(drawn_region));
    EXPECT_FALSE(pendingA().isEmpty()) << "the change is damage";
    const POLYGON united_outline = verticesOf(united);
    for (const PROBE& p : {PROBE{75, 75, true}, PROBE{40, 20, false}, PROBE{40, 50, true}, PROBE{25, 25, true},
                           PROBE{5, 5, false}, PROBE{90, 90, false}}) {
        EXPECT_EQ(inBox(p.x, p.y) || insidePolygon(drawn, p.x, p.y), p.inside) << p.x << "," << p.y;
        EXPECT_EQ(insidePolygon(united_outline, p.x, p.y), p.inside) << p.x << "," << p.y;
    }
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandRegionOpTest, AFigureEightLassoCombinesWithAVertexLensByBothLobes) {
    // A lasso crossing itself between two vertices: both lobes are inside
    // (even-odd), added to or cut out of a box lens through the loop
    // calculus. The lens's alphas against the box and the stroke's fitted
    // outline (its curves sampled here, even-odd), at every pixel farther
    // than one from an outline.
    const POLYGON EIGHT = {{20.3f, 50.2f}, {30.4f, 30.6f}, {42.2f, 34.3f}, {58.6f, 66.2f}, {70.7f, 70.3f},
                           {84.2f, 50.6f}, {70.3f, 30.8f}, {58.3f, 34.2f}, {42.6f, 66.4f}, {30.2f, 70.7f}};
    const BBOX frame(0, 0, 99, 99);
    const POLYGON fitted = outlineOf(EIGHT, 2.0f);
    // Both lobes are there, and the gap above the crossing is outside.
    ASSERT_TRUE(insidePolygon(fitted, 33, 50));
    ASSERT_TRUE(insidePolygon(fitted, 64, 56));
    ASSERT_FALSE(insidePolygon(fitted, 50.5, 37));
    for (const std::int16_t modifier : {MODIFIER_SHIFT, MODIFIER_WITH_ALT}) {
        SCOPED_TRACE(modifier == MODIFIER_SHIFT ? "added" : "cut");
        RECTANGLE* box = RECTANGLE::create(LONG_POINT(45, 20), LONG_POINT(90, 60));
        const POLYGON box_outline = verticesOf(box);
        ASSERT_EQ(box_outline.size(), 4u);
        LENS* lens = selectLens(box);
        EXPECT_TRUE(stroke(EIGHT, modifier));
        ASSERT_NO_FAILURE();
        REGION* region = lens->viewRegion();
        ASSERT_NE(region->viewShape(), static_cast<GEOM_COMP*>(box));
        std::vector<std::uint8_t> alphas(static_cast<std::size_t>(frame.viewWidth()) * frame.viewHeight(), 0);
        region->initForLoadAlphas(1);
        region->loadAlphas(reinterpret_cast<char*>(alphas.data()), frame, frame, 1);
        region->endLoadAlphas();
        ASSERT_NO_FAILURE();
        int checked = 0;
        for (std::int32_t y = frame.top; y <= frame.bottom; ++y)
            for (std::int32_t x = frame.left; x <= frame.right; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                if (distanceToOutline(fitted, px, py) <= 1.0 || distanceToOutline(box_outline, px, py) <= 1.0) continue;
                const bool in_box = insidePolygon(box_outline, px, py), in_eight = insidePolygon(fitted, px, py);
                const bool want = modifier == MODIFIER_SHIFT ? in_box || in_eight : in_box && !in_eight;
                ++checked;
                ASSERT_EQ(alphas[static_cast<std::size_t>(y * frame.viewWidth() + x)], want ? 255 : 0)
                    << x << "," << y;
            }
        EXPECT_GT(checked, 5000);
        picture_.viewSelection()->clear(FALSE);
    }
    EXPECT_NO_FAILURE();
}

}  // namespace
