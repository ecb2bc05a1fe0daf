// The source drag op: gestures driven through the edit controller at two
// zoom levels (the source outline during the drag, the lens-transform op's
// matrix and source shape afterwards, the 'SELc' broadcast), the target
// rule, failed gestures (the rubber-band layer as before the press, the
// source outline agreeing with the matrix), and the stored body.
#include "engine/model/ops/src_move_op.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/ops/lens_transform_op.h"
#include "support/fake_user_prompt.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"
#include "support/transform_test.h"

namespace {

using LT_OP = LENS_TRANSFORM_EFFECT_OP;

class SrcMoveOpTest : public TransformTest {
protected:
    void SetUp() override {
        TransformTest::SetUp();
        session_->viewDragOp(&drag_);
        ASSERT_NE(drag_, nullptr);
        session_->setCurrentTool(drag_);
    }
    void TearDown() override {
        session_->setProgressDisplay(nullptr);
        TransformTest::TearDown();
    }
    // A selected lens over (top 40, left 30, right 90, bottom 70) holding a
    // lens-transform op (identity, the picture itself as source), the drag
    // op's target. The lens's rendered box is asked once, as a display
    // does: the op then shows its area on the rubber-band layer, as it does
    // again after each move of its source.
    LT_OP* targetLens() {
        lens_ = lensOver(40, 30, 90, 70);
        LT_OP op;
        BRED_OP* added = nullptr;
        lens_->addOp(&op, nullptr, &added, picture_.get());
        EXPECT_FALSE(statusFailed()) << statusMessage();
        auto* target = dynamic_cast<LT_OP*>(added);
        EXPECT_NE(target, nullptr);
        select(lens_);
        BBOX rendered;
        lens_->viewRenderedBox(picture_.get(), &rendered);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        drag_->setTarget(target);
        return target;
    }
    static std::vector<float> matrixOf(const LT_OP* op) {
        float m[3][3];
        op->viewMatrix(m);
        std::vector<float> out;
        for (const auto& row : m)
            for (float v : row) out.push_back(v);
        return out;
    }
    static std::vector<float> translation(float dx, float dy) { return {1, 0, dx, 0, 1, dy, 0, 0, 1}; }
    static std::vector<FLOAT_POINT> lensCornersMovedBy(float dx, float dy) {
        return turnedCorners(40 + dy, 30 + dx, 90 + dx, 70 + dy, 0, FLOAT_POINT(0, 0));
    }
    std::size_t selectionBroadcasts() const {
        std::size_t n = 0;
        for (std::uint32_t code : session_->broadcast_changes) n += code == CHANGE_CODE_SELECTION ? 1 : 0;
        return n;
    }

    SRC_MOVE_OP* drag_ = nullptr;  // the session's
    LENS* lens_ = nullptr;
};

// Gestures at zoom levels 1 and -1. The release moves the source by release
// minus press: M := M o translation(-d), so the moved source outline still
// maps onto the lens. The outline follows every step, the release's own
// included (a release away from the last drag). A press and release at one
// point, or a gesture that comes back to the press, moves nothing; every
// release broadcasts 'SELc' once, and the rubber-band layer ends as it was.
TEST_F(SrcMoveOpTest, GesturesMoveTheSourceByReleaseMinusPress) {
    struct STEP {
        char code;
        float x, y;
    };
    struct CASE {
        const char* name;
        std::vector<STEP> steps;
        float dx, dy;
    } cases[] = {
        {"three drags", {{'D', 50, 50}, {'G', 52, 50}, {'G', 55, 51}, {'G', 54, 51}, {'U', 54, 51}}, 4, 1},
        {"press and release", {{'D', 50, 50}, {'U', 50, 50}}, 0, 0},
        {"back to the press", {{'D', 50, 50}, {'G', 60, 62}, {'U', 50, 50}}, 0, 0},
        {"release past the last drag", {{'D', 50, 50}, {'G', 53, 50}, {'U', 55, 52}}, 5, 2},
        {"fractions", {{'D', 50.5f, 50}, {'G', 51, 49.75f}, {'U', 51, 49.75f}}, 0.5f, -0.25f},
    };
    for (const std::int32_t zoom : {1, -1}) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::to_string(zoom) + " zoom, " + c.name);
            startNewPicture();
            canvas_.setZoom(zoom);
            LT_OP* target = targetLens();
            const std::vector<std::int32_t> drawn_before = drawnSet();
            const std::size_t broadcasts = selectionBroadcasts();
            const std::size_t updates = picture_->updated_areas.size();
            std::string script;
            for (const STEP& s : c.steps) script += stepAt(s.code, s.x, s.y);
            ASSERT_TRUE(drive(*bred_, script.c_str())) << statusMessage();
            EXPECT_EQ(drawnSet(), drawn_before);
            EXPECT_FALSE(bred_->op_in_progress);
            EXPECT_FALSE(drag_->isDragging());
            EXPECT_EQ(selectionBroadcasts(), broadcasts + 1);
            const bool moved = c.dx != 0 || c.dy != 0;
            EXPECT_EQ(picture_->updated_areas.size(), updates + (moved ? 1 : 0));
            const std::vector<float> m = matrixOf(target);
            const std::vector<float> want = translation(-c.dx, -c.dy);
            for (std::size_t i = 0; i < m.size(); ++i) EXPECT_NEAR(m[i], want[i], 1e-5f) << i;
            GEOM_COMP* source = nullptr;
            target->viewSrcShape(&source, TRUE);
            ASSERT_NE(source, nullptr);
            expectNear(cornersOf(source), lensCornersMovedBy(c.dx, c.dy), 1e-4f);
            // The lens itself stays where it was.
            expectNear(cornersOf(lens_->viewRegion()->viewShape()), lensCornersMovedBy(0, 0), 0);
        }
    }
}

// While the gesture runs the source outline and the selection's outline are
// drawn; each drag moves the source outline by the step since the last
// event: (2, 0), (3, 1) and (-1, 0) make (4, 1) in all, and M waits for the
// release.
TEST_F(SrcMoveOpTest, TheSourceOutlineFollowsEachDragStep) {
    LT_OP* target = targetLens();
    RBAND_REND_LAYER* layer = picture_->viewRbandRendLayer();
    const std::int32_t before = layer->viewDrawnCount();
    ASSERT_TRUE(drive(*bred_, "D50,50"));
    GEOM_COMP* source = drag_->viewSourceOutline();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(target->viewSourceShapeLink(), source);
    // The shape made for the recorded op joins the picture's file at once,
    // so that it goes with the op when the file unloads them unsaved.
    EXPECT_NE(source->viewFile(), nullptr);
    EXPECT_EQ(source->viewFile(), target->viewFile());
    EXPECT_TRUE(layer->isOutlineDrawn(source));
    ASSERT_NE(drag_->viewOutline(), nullptr);
    EXPECT_EQ(layer->viewDrawnCount(), before + 2);
    EXPECT_EQ(drag_->viewSourceOutlineList()->viewCount(), 1);
    const struct {
        float x, y;
        FLOAT_POINT step, total;
    } drags[] = {{52, 50, {2, 0}, {2, 0}}, {55, 51, {3, 1}, {5, 1}}, {54, 51, {-1, 0}, {4, 1}}};
    for (const auto& d : drags) {
        ASSERT_TRUE(drive(*bred_, stepAt('G', d.x, d.y).c_str()));
        EXPECT_EQ(drag_->viewMoveDelta().x, d.step.x);
        EXPECT_EQ(drag_->viewMoveDelta().y, d.step.y);
        expectNear(cornersOf(source), lensCornersMovedBy(d.total.x, d.total.y), 1e-4f);
        EXPECT_EQ(matrixOf(target), translation(0, 0));
    }
    ASSERT_TRUE(drive(*bred_, "U54,51"));
    EXPECT_EQ(drag_->viewMoveDelta().x, 4.0f);
    EXPECT_EQ(drag_->viewMoveDelta().y, 1.0f);
    EXPECT_EQ(layer->viewDrawnCount(), before);
    EXPECT_FALSE(layer->isOutlineDrawn(source));
    EXPECT_EQ(drag_->viewSourceOutline(), nullptr);
    EXPECT_EQ(drag_->viewSourceOutlineList()->viewCount(), 0);
    EXPECT_EQ(drag_->viewShapeList()->viewCount(), 0);
}

// Only a lens-transform op (kind 99) becomes the target; anything else,
// the drag op itself (also of kind 99) included, keeps the one set. Without
// a target a gesture moves nothing and still broadcasts.
TEST_F(SrcMoveOpTest, OnlyALensTransformOpBecomesTheTarget) {
    EXPECT_EQ(drag_->viewTarget(), nullptr);
    TestOp clip;
    clip.settings.kind = OP_KIND_CLIP;
    drag_->setTarget(&clip);
    EXPECT_EQ(drag_->viewTarget(), nullptr);
    ASSERT_TRUE(drive(*bred_, "D50,50 G60,55 U60,55"));
    EXPECT_EQ(selectionBroadcasts(), 1u);

    LT_OP* target = targetLens();
    ASSERT_EQ(drag_->viewTarget(), target);
    TestOp other_kind;
    other_kind.settings.kind = 98;
    for (BRED_OP* op : {static_cast<BRED_OP*>(&clip), static_cast<BRED_OP*>(rotate_),
                        static_cast<BRED_OP*>(&other_kind), static_cast<BRED_OP*>(drag_),
                        static_cast<BRED_OP*>(nullptr)}) {
        drag_->setTarget(op);
        EXPECT_EQ(drag_->viewTarget(), target);
    }
    LT_OP second;
    drag_->setTarget(&second);
    EXPECT_EQ(drag_->viewTarget(), &second);
    drag_->setTarget(target);

    SRC_MOVE_OP* again = nullptr;
    session_->viewDragOp(&again);
    EXPECT_EQ(again, drag_);
}

// Failed gestures leave the rubber-band layer as it was before the press,
// the source outline included: a target in no lens with no lens selected
// (message 4058, the silent 10000 at the press); a press whose selection
// outline fails after the source outline was shown (-28000); a release the
// user stops in the progress display (silent, M and the source outline both
// moved, as the picture's tree holds them; no stretch left open).
TEST_F(SrcMoveOpTest, FailedGesturesLeaveTheRubberBandLayerAsBeforeThePress) {
    FakeUserPrompt prompt;
    {
        LT_OP loose;
        loose.setPicture(picture_.get());
        drag_->setTarget(&loose);
        const std::vector<std::int32_t> drawn_before = drawnSet();
        EXPECT_FALSE(drive(*bred_, "D50,50 G55,55 U55,55"));
        EXPECT_EQ(statusCode(), STATUS_SILENT);
        clearError();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].id, STR_SELECTION_NOT_SUPPORTED);
        EXPECT_EQ(drawnSet(), drawn_before);
        EXPECT_FALSE(drag_->isDragging());
        EXPECT_FALSE(bred_->op_in_progress);
        EXPECT_EQ(matrixOf(&loose), translation(0, 0));
        drag_->setTarget(nullptr);
    }
    LT_OP* target = targetLens();
    {
        // A region selection without a region: the selection outline fails.
        SELECTION* selection = picture_->viewSelection();
        const std::int16_t mode = selection->viewMode();
        selection->setMode(SELECTION_REGION);
        const std::vector<std::int32_t> drawn_before = drawnSet();
        EXPECT_FALSE(drive(*bred_, "D50,50"));
        EXPECT_EQ(statusCode(), TRANSFORM_NO_SELECTION);
        EXPECT_STREQ(statusLocation(), LOC_TRANSFORM_INIT);
        clearError();
        EXPECT_EQ(drawnSet(), drawn_before);
        EXPECT_EQ(picture_->viewRbandRendLayer()->isOutlineDrawn(target->viewSourceShapeLink()), FALSE);
        EXPECT_EQ(drag_->viewSourceOutline(), nullptr);
        EXPECT_FALSE(drag_->isDragging());
        selection->setMode(mode);
    }
    {
        session_->setProgressDisplay([](double) { return false; });
        const std::vector<std::int32_t> drawn_before = drawnSet();
        const std::size_t broadcasts = selectionBroadcasts();
        EXPECT_FALSE(drive(*bred_, "D50,50 G53,52 U53,52"));
        EXPECT_EQ(statusCode(), STATUS_SILENT);
        EXPECT_STREQ(statusLocation(), "PROGRESS_BAR::_progressReport( float percentile, Boolean absolute )")
            << "the begin's first report";
        clearError();
        session_->setProgressDisplay(nullptr);
        EXPECT_EQ(drawnSet(), drawn_before);
        EXPECT_EQ(selectionBroadcasts(), broadcasts + 1);
        EXPECT_EQ(session_->viewProgressDepth(), 0);
        EXPECT_EQ(session_->progress_displays_open, 0);
        EXPECT_FALSE(drag_->isDragging());
        const std::vector<float> m = matrixOf(target);
        const std::vector<float> want = translation(-3, -2);
        for (std::size_t i = 0; i < m.size(); ++i) EXPECT_NEAR(m[i], want[i], 1e-5f) << i;
        expectNear(cornersOf(target->viewSourceShapeLink()), lensCornersMovedBy(3, 2), 1e-4f);
    }
    // The next gesture starts afresh.
    ASSERT_TRUE(drive(*bred_, "D50,50 G51,50 U51,50")) << statusMessage();
    expectNear(cornersOf(target->viewSourceShapeLink()), lensCornersMovedBy(4, 2), 1e-4f);
}

// The stored form: class id 318, the transform body of 60 bytes and nothing
// more, loaded back through the class factory as a drag op of kind 99.
using SrcMoveOpFileTest = ObjectRoundTripTest;

TEST_F(SrcMoveOpFileTest, TheBodyRoundTripsByteForByte) {
    auto* op = new SRC_MOVE_OP;
    ASSERT_NO_FAILURE();
    op->setOwnOutline(TRUE);
    FLOAT_POINT centre(12.5f, -7.25f);
    centre.flag = 3;
    op->setTransformCenterPoint(centre);
    auto* fresh = new SRC_MOVE_OP;
    const std::vector<std::int32_t> ids = writeObjects("src_move_op.q418", {op, fresh});
    // Body offset b is stored at b - 4.
    PERS_OBJECT_FILE* file = reopen();
    expectStoredTransformOps<SRC_MOVE_OP>(
        file, ids,
        {StoredBytes(56).i32(40, 1).i16(44, 3).f32(48, 12.5f).f32(52, -7.25f).bytes(), StoredBytes(56).bytes()},
        OP_KIND_SRC_MOVE);
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[1], &object);
    auto* loaded = dynamic_cast<SRC_MOVE_OP*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->isDragging());
    EXPECT_EQ(loaded->viewTarget(), nullptr);
    EXPECT_FALSE(loaded->isRecordable());
}

}  // namespace
