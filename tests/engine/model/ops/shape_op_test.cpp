// The polygon and curve tools driven by event scripts through the GEOM_OP
// routing (presses, drags and releases per vertex, motion between them, a
// double click or Enter to finish, the modifier codes the view gives the
// shape tools): kinds, prototypes and the tool manager; a click or a line
// makes nothing; no key replaces the selection by a new lens; Shift unites
// with and Alt cuts from the first selected lens (the region's alphas
// against the reference boolean at every pixel centre away from the
// outlines); a cut covering the lens deletes it in one undoable edit; a text
// lens asks message 3000 first; a mask region gains or loses exactly the
// polygon's pixels; groups and RTOPs are cleared before a new lens is made.
// After every gesture the rubber-band layer shows nothing but the
// selection's outline.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/curves/controlled_cur.h"
#include "engine/geometry/curves/controlled_str.h"
#include "engine/geometry/base/geom_interp.h"
#include "support/loop_raster.h"
#include "support/mask_test.h"
#include "engine/geometry/base/modifier_codes.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "support/text_stand_in.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/zoom_ops.h"
#include "engine/model/ops/delete_ops.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/ops/shape_op.h"
#include "support/fake_user_prompt.h"

namespace {

using POLYGON = std::vector<FLOAT_POINT>;
using loop_raster::Ring;
using loop_raster::Set;

const BBOX FRAME(0, 0, 99, 99);
// A concave polygon across the right half of the box lens below.
const POLYGON ARROW = {{55.3f, 20.2f}, {92.6f, 50.4f}, {55.7f, 85.3f}, {66.2f, 50.6f}};
// A polygon around the whole box lens.
const POLYGON AROUND = {{10.2f, 12.3f}, {92.4f, 8.6f}, {95.3f, 91.2f}, {6.7f, 90.4f}};
// A pentagon apart from everything else.
const POLYGON SHAPE_PENTAGON = {{35.3f, 8.2f}, {78.6f, 30.3f}, {66.2f, 77.7f}, {14.4f, 66.3f}, {8.7f, 28.2f}};

const HELD_KEYS NO_KEY{};
const HELD_KEYS SHIFT{true, false, false};
const HELD_KEYS ALT{false, false, true};

enum class FINISH { DOUBLE_CLICK, ENTER };

Ring ringOf(const POLYGON& p) {
    Ring r;
    for (const FLOAT_POINT& v : p) r.push_back({v.x, v.y});
    return r;
}

class ShapeOpTest : public MaskTest {
protected:
    void SetUp() override {
        MaskTest::SetUp();
        session_->setToolManager(&tools_);
        session_->setCurrentPicture(&picture_);
        session_->setCurrentBred(&bred_);
        tools_.selectTool(TOOL_POLYGON, &op_);
    }
    void TearDown() override {
        if (REGION* region = picture_.viewSelection()->viewRegion()) {
            GEOM_COMP* shape = region->viewShape();
            delete region;
            delete shape;
        }
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        session_->setToolManager(nullptr);
        picture_holder_.reset();  // with the groups it was given
        rtops_.clear();
        MaskTest::TearDown();
    }

    // Draws the polygon: at each vertex a press, a drag on the spot and a
    // release, motion half-way to the next vertex; then a double click or
    // Enter on the last vertex. The keys are held at the first press only
    // (the codes the view gives the tool for them; Shift held later would
    // bend the polygon's edges). TRUE when the operation reported
    // completion.
    Boolean draw(POLYGON_OP& op, const POLYGON& path, HELD_KEYS keys = NO_KEY, FINISH finish = FINISH::DOUBLE_CLICK) {
        Boolean to_alternate = FALSE;
        return drawWithCodes(op, path, pressModifierCodes(keys, op.viewKind(), false, &to_alternate), finish);
    }
    Boolean drawWithCodes(POLYGON_OP& op, const POLYGON& path, MODIFIER_CODES codes,
                          FINISH finish = FINISH::DOUBLE_CLICK, const std::function<void()>& before_finish = {}) {
        Boolean completed = FALSE;
        for (std::size_t i = 0; i < path.size(); ++i) {
            Q418_EVENT press;
            press.position = path[i];
            press.first_key = i == 0 ? codes.first : 0;
            press.second_key = i == 0 ? codes.second : 0;
            op._handleEvent(EVENT_DOWN, press, &bred_, &completed);
            Q418_EVENT e;
            e.position = path[i];
            op._handleEvent(EVENT_DRAG, e, &bred_, &completed);
            op._handleEvent(EVENT_UP, e, &bred_, &completed);
            if (completed || statusFailed()) return completed;
            if (i + 1 < path.size()) {
                e.position = FLOAT_POINT((path[i].x + path[i + 1].x) / 2, (path[i].y + path[i + 1].y) / 2);
                op._handleEvent(EVENT_MOTION, e, &bred_, &completed);
            }
        }
        if (before_finish) before_finish();
        if (finish == FINISH::DOUBLE_CLICK) {
            Q418_EVENT e;
            e.position = path.back();
            op._handleEvent(EVENT_MULTI_CLICK, e, &bred_, &completed);
        } else {
            VL_KEY_EVENT e(13);
            e.position = path.back();
            op._handleEvent(EVENT_KEY, e, &bred_, &completed);
        }
        return completed;
    }

    // A lens of the picture around a box, selected.
    LENS* selectBoxLens(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                        RECTANGLE** shape_out = nullptr) {
        RECTANGLE* box = RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom));
        LENS* lens = nullptr;
        picture_.addLens(REGION::create(box, "test"), &lens);
        picture_.viewSelection()->addLens(lens, TRUE);
        if (shape_out) *shape_out = box;
        return lens;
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
    // The region's alphas over the frame.
    static std::vector<std::uint8_t> alphasOf(REGION* region) {
        std::vector<std::uint8_t> alphas(static_cast<std::size_t>(FRAME.viewWidth()) * FRAME.viewHeight(), 0);
        region->initForLoadAlphas(1);
        region->loadAlphas(reinterpret_cast<char*>(alphas.data()), FRAME, FRAME, 1);
        region->endLoadAlphas();
        return alphas;
    }
    // The region's mask is the reference: every pixel centre farther than
    // one pixel from both outlines is fully in or fully out as op(a, b)
    // says. Answers the number of centres checked.
    static int expectMask(REGION* region, const Set& a, const Set& b, loop_raster::Op op) {
        const std::vector<std::uint8_t> alphas = alphasOf(region);
        int checked = 0, wrong = 0;
        for (std::int32_t y = FRAME.top; y <= FRAME.bottom; ++y)
            for (std::int32_t x = FRAME.left; x <= FRAME.right; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                if (loop_raster::nearEdge(a, px, py, 1.0) || loop_raster::nearEdge(b, px, py, 1.0)) continue;
                const bool want = loop_raster::apply(op, loop_raster::inside(a, px, py), loop_raster::inside(b, px, py));
                ++checked;
                const std::uint8_t got = alphas[static_cast<std::size_t>(y * FRAME.viewWidth() + x)];
                if (got != (want ? 255 : 0) && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << ": " << +got;
            }
        return checked;
    }
    LENS* firstLens() { return picture_.viewSelection()->viewFirstLens(); }
    RBAND_REND_LAYER* layer() { return picture_.viewRbandRendLayer(); }

    std::unique_ptr<PICTURE> picture_holder_ = std::make_unique<PICTURE>(100, 100);
    PICTURE& picture_ = *picture_holder_;
    BRED bred_{&picture_};
    TOOL_MANAGER tools_;
    POLYSTR_OP op_;
    std::vector<std::unique_ptr<RTOP>> rtops_;
};

TEST_F(ShapeOpTest, KindsPrototypesQueriesAndTools) {
    POLYCUR_OP curve_op;
    EXPECT_EQ(op_.viewKind(), 70);
    EXPECT_EQ(curve_op.viewKind(), 68);
    EXPECT_EQ(op_.viewClassId(), 0) << "a transient tool";
    EXPECT_TRUE(op_.modifiesPicture());
    EXPECT_TRUE(op_.isEditing());
    EXPECT_FALSE(op_.isRegionTool());
    TEMPLATE_SHAPE_OP template_op;
    EXPECT_TRUE(template_op.modifiesPicture()) << "a polygon tool drawing a template";
    EXPECT_EQ(template_op.viewKind(), 69);
    ASSERT_NE(op_.viewFillInterp(), nullptr);

    CONTROLLED_STR* polygon = POLYSTR_OP::viewPrototype();
    CONTROLLED_CUR* curve = POLYCUR_OP::viewPrototype();
    EXPECT_EQ(op_.prototype, polygon);
    EXPECT_EQ(curve_op.prototype, curve);
    EXPECT_EQ(polygon->viewClassId(), 14);
    EXPECT_EQ(curve->viewClassId(), 17);
    EXPECT_TRUE(polygon->isClosed());
    EXPECT_TRUE(curve->isClosed());
    EXPECT_EQ(polygon->viewFile(), nullptr);

    // The knot-editing operation serves both tools once the manager has one.
    EXPECT_EQ(op_.viewServingOp(), &op_);
    PAN_OP knots;
    tools_.setKnotOp(&knots);
    EXPECT_EQ(op_.viewServingOp(), &knots);
    EXPECT_EQ(curve_op.viewServingOp(), &knots);
    tools_.setKnotOp(nullptr);

    struct ROW {
        std::int32_t code;
        BRED_OP* op;
        std::int32_t recorded;
        const char* pane;
    };
    for (const ROW& row : {ROW{141, POLYCUR_OP::viewInstance(), 141, "OptionPane_Curve"},
                           ROW{1141, POLYCUR_OP::viewInstance(), 0, "OptionPane_Curve"},
                           ROW{162, POLYSTR_OP::viewInstance(), 162, "OptionPane_Polygon"},
                           ROW{1162, POLYSTR_OP::viewInstance(), 0, "OptionPane_Polygon"}}) {
        SCOPED_TRACE(row.code);
        TOOL_MANAGER manager;
        manager.selectTool(row.code);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(manager.viewCurrentOp(), row.op);
        EXPECT_EQ(manager.viewCurrentCode(), row.recorded);
        if (session_) {
            const std::uint8_t* pane = session_->viewHeadlessToolUi()->last_pane;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(pane + 1), pane[0]), row.pane);
        }
    }
    EXPECT_NO_FAILURE();
}

// A click (with or without a drag on the spot), a click ended by Enter and a
// line of two vertices make no lens and leave nothing on the canvas.
TEST_F(ShapeOpTest, AClickOrALineMakesNothing) {
    struct ROW {
        const char* name;
        POLYGON path;
        FINISH finish;
    };
    const ROW rows[] = {
        {"click, double click", {{40.2f, 40.3f}}, FINISH::DOUBLE_CLICK},
        {"click, Enter", {{40.2f, 40.3f}}, FINISH::ENTER},
        {"a line", {{20.5f, 20.5f}, {70.5f, 60.5f}}, FINISH::DOUBLE_CLICK},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(draw(op_, row.path, NO_KEY, row.finish));
        ASSERT_NO_FAILURE();
        EXPECT_EQ(picture_.lens_count, 0);
        EXPECT_EQ(picture_.viewSelection()->viewMode(), SELECTION_NONE);
        EXPECT_EQ(layer()->viewDrawnCount(), 0);
        EXPECT_EQ(layer()->viewFirstShape(RBAND_KIND_SELECTION), nullptr);
        EXPECT_EQ(op_.viewShape(), nullptr);
    }
    EXPECT_NO_FAILURE();
}

// With nothing selected the polygon becomes a new selected lens; drawn again
// with no key, with Shift and Alt together, the second polygon replaces the
// selection by a second lens (the first stays in the picture, deselected).
// Both tools, both ways of finishing.
TEST_F(ShapeOpTest, NoKeyReplacesTheSelectionByANewLens) {
    POLYCUR_OP curve_op;
    LENS* first = nullptr;
    {
        EXPECT_TRUE(draw(op_, ARROW, NO_KEY, FINISH::ENTER));
        ASSERT_NO_FAILURE();
        ASSERT_EQ(picture_.lens_count, 1);
        first = firstLens();
        ASSERT_NE(first, nullptr);
        GEOM_COMP* shape = first->viewRegion()->viewShape();
        EXPECT_NE(dynamic_cast<CONTROLLED_STR*>(shape), nullptr);
        EXPECT_TRUE(shape->isClosed());
        EXPECT_EQ(verticesOf(shape).size(), ARROW.size());
        EXPECT_GT(expectMask(first->viewRegion(), {ringOf(ARROW)}, {}, loop_raster::Op::UNION), 1000);
        EXPECT_EQ(layer()->viewDrawnCount(), 1) << "the new lens's outline alone";
        EXPECT_TRUE(layer()->isOutlineDrawn(shape));
    }
    // No code, and both Shift and Alt (the codes -1 and 16 together).
    for (const MODIFIER_CODES codes : {MODIFIER_CODES{0, 0}, MODIFIER_CODES{MODIFIER_WITH_ALT, MODIFIER_SHIFT}}) {
        SCOPED_TRACE(codes.first);
        const std::int32_t before = picture_.lens_count;
        const std::size_t first_vertices = verticesOf(first->viewRegion()->viewShape()).size();
        EXPECT_TRUE(drawWithCodes(op_, SHAPE_PENTAGON, codes));
        ASSERT_NO_FAILURE();
        EXPECT_EQ(picture_.lens_count, before + 1);
        LENS* lens = firstLens();
        ASSERT_NE(lens, nullptr);
        EXPECT_NE(lens, first);
        EXPECT_EQ(picture_.viewSelection()->viewLensList()->viewCount(), 1);
        EXPECT_FALSE(picture_.viewSelection()->isLensSelected(first));
        EXPECT_EQ(verticesOf(first->viewRegion()->viewShape()).size(), first_vertices) << "the first lens unchanged";
        EXPECT_GT(expectMask(lens->viewRegion(), {ringOf(SHAPE_PENTAGON)}, {}, loop_raster::Op::UNION), 1000);
        EXPECT_EQ(layer()->viewDrawnCount(), 1);
        EXPECT_TRUE(layer()->isOutlineDrawn(lens->viewRegion()->viewShape()));
        first = lens;
    }
    // The curve tool: a closed interpolating curve through the clicks.
    EXPECT_TRUE(draw(curve_op, SHAPE_PENTAGON));
    ASSERT_NO_FAILURE();
    LENS* curved = firstLens();
    ASSERT_NE(curved, first);
    GEOM_COMP* curve = curved->viewRegion()->viewShape();
    EXPECT_NE(dynamic_cast<CONTROLLED_CUR*>(curve), nullptr);
    EXPECT_TRUE(curve->isClosed());
    EXPECT_EQ(layer()->viewDrawnCount(), 1);
    // The curve passes through its vertices: the pentagon's centre is in,
    // the frame's corners are out.
    const std::vector<std::uint8_t> alphas = alphasOf(curved->viewRegion());
    EXPECT_EQ(alphas[static_cast<std::size_t>(45 * 100 + 40)], 255);
    EXPECT_EQ(alphas[0], 0);
    EXPECT_EQ(alphas.back(), 0);
    EXPECT_NO_FAILURE();
}

// Shift unites the polygon with the first selected lens, Alt cuts it out:
// the lens's region is the reference boolean of the box and the polygon;
// the lens replays over the change and its outline is the new shape.
TEST_F(ShapeOpTest, ShiftUnitesAndAltCutsTheFirstSelectedLens) {
    struct ROW {
        const char* name;
        HELD_KEYS keys;
        FINISH finish;
        loop_raster::Op op;
    };
    const ROW rows[] = {
        {"Shift", SHIFT, FINISH::DOUBLE_CLICK, loop_raster::Op::UNION},
        {"Alt", ALT, FINISH::ENTER, loop_raster::Op::DIFFERENCE},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.name);
        RECTANGLE* box = nullptr;
        LENS* second = selectBoxLens(5, 80, 15, 95);  // another lens: untouched
        picture_.viewSelection()->clear(FALSE);
        LENS* lens = selectBoxLens(30, 30, 70, 70, &box);
        const Ring box_ring = ringOf(verticesOf(box));
        picture_.setRegionLayerBoxes(BBOX(), BBOX());
        EXPECT_TRUE(draw(op_, ARROW, row.keys, row.finish));
        ASSERT_NO_FAILURE();
        EXPECT_EQ(picture_.lens_count, row.op == loop_raster::Op::UNION ? 2 : 4) << "no new lens";
        GEOM_COMP* combined = lens->viewRegion()->viewShape();
        ASSERT_NE(combined, static_cast<GEOM_COMP*>(box));
        EXPECT_GT(expectMask(lens->viewRegion(), {box_ring}, {ringOf(ARROW)}, row.op), 3000);
        EXPECT_EQ(second->viewRegion()->viewShape()->viewNumVertices(), 4);
        EXPECT_GT(lens->invalidations, 0);
        BBOX damage, removed;
        picture_.viewRegionLayerBoxes(&damage, &removed);
        EXPECT_FALSE(damage.isEmpty()) << "the combined region's change waits for the mask";
        EXPECT_TRUE(picture_.viewSelection()->isLensSelected(lens));
        EXPECT_EQ(picture_.viewSelection()->viewMode(), SELECTION_LENSES);
        EXPECT_EQ(layer()->viewDrawnCount(), 0) << "the drawn polygon went";
        EXPECT_EQ(op_.viewShape(), nullptr);
        EXPECT_EQ(picture_._viewLensList()->viewCount(), picture_.lens_count) << "no lens was deleted";
        picture_.viewSelection()->clear(FALSE);
    }
    EXPECT_NO_FAILURE();
}

// A cut covering the whole lens deletes it through one delete operation on
// the current window, after one checkpoint (which brings it back on an
// undo of a picture with a file).
TEST_F(ShapeOpTest, ACutCoveringTheLensDeletesIt) {
    selectBoxLens(30, 30, 70, 70);
    const std::int32_t displays = session_->progress_displays_begun;
    const std::int32_t commits = picture_.soft_commits;
    EXPECT_TRUE(draw(op_, AROUND, ALT));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(session_->progress_displays_begun, displays + 1) << "one edit performed through the window";
    EXPECT_EQ(session_->progress_displays_open, 0);
    EXPECT_EQ(picture_.soft_commits, commits + 1);
    EXPECT_EQ(picture_.lens_count, 0);
    EXPECT_EQ(picture_._viewLensList()->viewCount(), 0);
    EXPECT_EQ(picture_._viewGraphicList()->viewCount(), 0);
    EXPECT_EQ(picture_.viewSelection()->viewMode(), SELECTION_NONE);
    EXPECT_EQ(layer()->viewDrawnCount(), 0);
    EXPECT_EQ(layer()->viewFirstShape(RBAND_KIND_SELECTION), nullptr);
    EXPECT_NO_FAILURE();
}

// The delete operation on a window deletes every selected lens (mode 4
// here: two lenses) and leaves the others; a selected region (mode 1) goes
// with its shape and leaves every lens.
TEST_F(ShapeOpTest, TheDeleteOperationTakesOutTheSelectedLenses) {
    LENS* kept = selectBoxLens(5, 5, 15, 15);
    picture_.viewSelection()->clear(FALSE);
    selectBoxLens(20, 20, 40, 40);
    selectBoxLens(50, 50, 70, 70);
    ASSERT_EQ(picture_.viewSelection()->viewMode(), SELECTION_MIXED);
    DELETE_OP del;
    bred_.perform(&del);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_.lens_count, 1);
    EXPECT_EQ(picture_._viewLensList()->viewCount(), 1);
    ASSERT_EQ(picture_._viewGraphicList()->viewCount(), 1);
    GRAPHIC* left = nullptr;
    Boolean found = FALSE;
    picture_._viewGraphicList()->viewFirst(&left, &found);
    EXPECT_EQ(left, static_cast<GRAPHIC*>(kept));
    EXPECT_EQ(picture_.viewSelection()->viewMode(), SELECTION_NONE);

    PIX_MAP* mask = newMask(MaskGrid::fromPicture({"##"}, 10, 10));
    picture_.viewSelection()->setRegion(REGION::create(mask, "test"));
    bred_.perform(&del);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_.viewSelection()->viewMode(), SELECTION_NONE);
    EXPECT_EQ(picture_.viewSelection()->viewRegion(), nullptr);
    EXPECT_EQ(picture_.lens_count, 1);
    EXPECT_NO_FAILURE();
}

// A selected region drawn as a shape (mode 1, a box) combines through its
// own shape: Shift unites the polygon with it, Alt cuts it out.
TEST_F(ShapeOpTest, AVertexRegionCombinesThroughItsOwnShape) {
    for (const HELD_KEYS keys : {SHIFT, ALT}) {
        SCOPED_TRACE(keys.shift ? "Shift" : "Alt");
        RECTANGLE* box = RECTANGLE::create(LONG_POINT(30, 30), LONG_POINT(70, 70));
        const Ring box_ring = ringOf(verticesOf(box));
        picture_.viewSelection()->setRegion(REGION::create(box, "test"));
        EXPECT_TRUE(draw(op_, ARROW, keys));
        ASSERT_NO_FAILURE();
        REGION* region = picture_.viewSelection()->viewRegion();
        ASSERT_NE(region, nullptr);
        EXPECT_NE(region->viewShape(), static_cast<GEOM_COMP*>(box));
        EXPECT_GT(expectMask(region, {box_ring}, {ringOf(ARROW)},
                             keys.shift ? loop_raster::Op::UNION : loop_raster::Op::DIFFERENCE),
                  3000);
        EXPECT_EQ(picture_.lens_count, 0);
        EXPECT_EQ(layer()->viewFirstShape(RBAND_KIND_SELECTION), nullptr) << "the drawn polygon went";
        GEOM_COMP* shape = region->viewShape();
        delete region;
        delete shape;
        picture_.viewSelection()->setRegion(nullptr);
    }
    EXPECT_NO_FAILURE();
}

// A text lens asks message 3000 before it is combined: Cancel keeps the
// lens, its shape and its text and takes the drawn polygon away.
TEST_F(ShapeOpTest, ATextLensAsksFirst) {
    RECTANGLE* box = nullptr;
    LENS* lens = selectBoxLens(30, 30, 70, 70, &box);
    OUTLINE_TEXT* text = new STAND_IN_TEXT("text");
    lens->viewRegion()->setLinkAt(REGION::TEXT_LINK, text);
    const std::vector<std::uint8_t> before = alphasOf(lens->viewRegion());
    {
        FakeUserPrompt prompt(USER_PROMPT_ANSWER::Cancel);
        EXPECT_TRUE(draw(op_, ARROW, SHIFT));
        ASSERT_NO_FAILURE();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].id, 3000);
        EXPECT_EQ(prompt.asked[0].buttons, USER_PROMPT_BUTTONS::OkCancel);
        EXPECT_EQ(prompt.asked[0].text,
                  "Text\nThis lens will be converted.\nThe appearance of this lens will not change, but its text will "
                  "no longer be editable after this operation.\nProceed\tCancel\t");
    }
    EXPECT_EQ(lens->viewRegion()->viewShape(), static_cast<GEOM_COMP*>(box));
    EXPECT_EQ(lens->viewRegion()->viewTextObject(), text);
    EXPECT_EQ(alphasOf(lens->viewRegion()), before);
    EXPECT_EQ(lens->invalidations, 0);
    EXPECT_EQ(layer()->viewDrawnCount(), 0);
    EXPECT_EQ(layer()->viewFirstShape(RBAND_KIND_SELECTION), nullptr);
    EXPECT_NO_FAILURE();
}

// A selected mask region (mode 1) gains exactly the polygon's pixels with
// Shift and loses exactly them with Alt.
TEST_F(ShapeOpTest, AMaskRegionGainsOrLosesExactlyThePolygonsPixels) {
    MaskGrid before(FRAME);
    for (std::int32_t y = 30; y <= 80; ++y)
        for (std::int32_t x = 10; x <= 60; ++x) before.at(x, y) = 1;
    // The polygon's pixels: those a plain closed polyline through its
    // vertices fills into an empty mask. They are the pixel centres inside
    // it, but for centres within half a pixel of an edge.
    std::unique_ptr<POLYSTR> plain(POLYSTR::create(TRUE, ARROW.data(), static_cast<int>(ARROW.size())));
    PIX_MAP* empty = newMask(MaskGrid(FRAME));
    FILL_INTERP fill;
    BBOX filled_box;
    empty->add(&fill, plain.get(), filled_box);
    ASSERT_NO_FAILURE();
    const MaskGrid drawn = gridOf(empty, FRAME);
    delete empty;
    const MaskGrid centres = rasterised(ARROW, FRAME);
    for (std::size_t i = 0; i < drawn.bits.size(); ++i) {
        const double x = FRAME.left + static_cast<std::int32_t>(i % FRAME.viewWidth()) + 0.5;
        const double y = FRAME.top + static_cast<std::int32_t>(i / FRAME.viewWidth()) + 0.5;
        if (drawn.bits[i] != centres.bits[i]) {
            EXPECT_TRUE(loop_raster::nearEdge({ringOf(ARROW)}, x, y, 0.5)) << x << "," << y;
        }
    }
    for (const HELD_KEYS keys : {SHIFT, ALT}) {
        SCOPED_TRACE(keys.shift ? "Shift" : "Alt");
        PIX_MAP* mask = newMask(before);
        picture_.viewSelection()->setRegion(REGION::create(mask, "test"));
        EXPECT_TRUE(draw(op_, ARROW, keys));
        ASSERT_NO_FAILURE();
        MaskGrid want(FRAME);
        for (std::size_t i = 0; i < want.bits.size(); ++i)
            want.bits[i] = keys.shift ? (before.bits[i] | drawn.bits[i]) : (before.bits[i] & !drawn.bits[i]);
        const MaskGrid got = gridOf(mask, FRAME);
        EXPECT_EQ(got, want) << "got\n" << got.text() << "want\n" << want.text();
        EXPECT_EQ(picture_.viewSelection()->viewMode(), SELECTION_REGION);
        EXPECT_EQ(picture_.viewSelection()->viewRegion()->viewShape(), mask);
        EXPECT_EQ(picture_.lens_count, 0);
        EXPECT_EQ(layer()->viewDrawnCount(), 0);
        delete picture_.viewSelection()->viewRegion();
        delete mask;
        picture_.viewSelection()->setRegion(nullptr);
    }
    EXPECT_NO_FAILURE();
}

// Groups (mode 3) and RTOPs (mode 5) selected: even with Shift or Alt the
// selection is cleared at the press and the polygon makes a new lens.
TEST_F(ShapeOpTest, GroupsAndRtopsAreClearedFirst) {
    for (const std::int16_t mode : {SELECTION_GROUPS, SELECTION_RTOPS}) {
        for (const HELD_KEYS keys : {SHIFT, ALT}) {
            SCOPED_TRACE(std::to_string(mode) + (keys.shift ? " Shift" : " Alt"));
            SELECTION* selection = picture_.viewSelection();
            LENS* member = nullptr;
            if (mode == SELECTION_GROUPS) {
                RECTANGLE* box = RECTANGLE::create(LONG_POINT(5, 5), LONG_POINT(20, 20));
                picture_.addLens(REGION::create(box, "test"), &member);
                GROUP* group = GROUP::create();
                group->addMember(member);
                picture_.appendGroup(group);
                selection->add(group, TRUE);
            } else {
                RTOP* rtop = rtops_.emplace_back(RTOP::create()).get();
                selection->addRtop(rtop, TRUE);
            }
            ASSERT_EQ(selection->viewMode(), mode);
            const std::int32_t lenses = picture_.lens_count;
            EXPECT_TRUE(draw(op_, SHAPE_PENTAGON, keys));
            ASSERT_NO_FAILURE();
            EXPECT_EQ(selection->viewMode(), SELECTION_LENSES);
            EXPECT_EQ(selection->viewGroupList()->viewCount(), 0);
            EXPECT_EQ(selection->viewRtopList()->viewCount(), 0);
            EXPECT_EQ(picture_.lens_count, lenses + 1);
            LENS* lens = firstLens();
            ASSERT_NE(lens, nullptr);
            ASSERT_NE(lens, member);
            EXPECT_GT(expectMask(lens->viewRegion(), {ringOf(SHAPE_PENTAGON)}, {}, loop_raster::Op::UNION), 1000);
            EXPECT_EQ(layer()->viewDrawnCount(), 1);
            selection->clear(FALSE);
            layer()->removeAllShapes(RBAND_KIND_SELECTION);
        }
    }
    EXPECT_NO_FAILURE();
}

// A selection that is in no state the step knows when the polygon is
// finished (a mode the step does not take, a region mode without a region)
// fails with -28702 "Invalid selection mode": the drawn polygon is
// discarded, no lens is made and the rubber-band layer is left without it.
TEST_F(ShapeOpTest, AFinishedPolygonOverASelectionInNoKnownStateIsRefused) {
    struct CASE {
        const char* name;
        std::function<void(SELECTION*)> spoil;
    };
    const std::vector<CASE> cases = {
        {"mode 42", [](SELECTION* s) { s->setMode(42); }},
        {"region mode without a region", [](SELECTION* s) { s->setMode(SELECTION_REGION); }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        SELECTION* selection = picture_.viewSelection();
        selectBoxLens(10, 10, 40, 40);
        ASSERT_NO_FAILURE();
        const std::int32_t lenses = picture_.lens_count;
        Boolean to_alternate = FALSE;
        drawWithCodes(op_, SHAPE_PENTAGON, pressModifierCodes(SHIFT, op_.viewKind(), false, &to_alternate),
                      FINISH::DOUBLE_CLICK, [&] { c.spoil(selection); });
        EXPECT_EQ(takeCode(), SHAPE_OP_BAD_SELECTION_MODE);
        EXPECT_EQ(picture_.lens_count, lenses);
        EXPECT_EQ(layer()->viewDrawnCount(), 0);
        selection->clear(FALSE);
        selection->setMode(SELECTION_NONE);
        layer()->removeAllShapes(RBAND_KIND_SELECTION);
        ASSERT_NO_FAILURE();
    }
}

}  // namespace
