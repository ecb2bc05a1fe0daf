// The outlines a picture keeps on its rubber-band and region layers: taken
// off and put back around a reload, the selection's shapes by mode, the mask
// outlines, the render pixel type asked for, the quiet removal of a selected
// op, the rubber band's refresh, and the pair around an undo.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "support/grey_mask_store.h"
#include "support/session_test.h"

namespace {

REGION* outlineRectRegion(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    return REGION::create(RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom)), "t");
}

class PictureOutlinesTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        picture_ = std::make_unique<PICTURE>(100, 80);
        ASSERT_NO_FAILURE();
        picture_->addLens(outlineRectRegion(10, 10, 40, 30), &a_);
        picture_->addLens(outlineRectRegion(50, 40, 90, 70), &b_);
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        picture_.reset();
        greys_.clear();
        SessionScratchTest::TearDown();
    }
    RBAND_REND_LAYER* rband() { return picture_->viewRbandRendLayer(); }
    std::int32_t shapesOf(Ordinal kind) {
        SHAPE_LIST* list = rband()->viewShapeList(kind);
        return list ? list->viewCount() : 0;
    }
    std::int32_t shownRegions() { return picture_->viewRegionLayer()->viewRegionCount(); }
    SELECTION* selection() { return picture_->viewSelection(); }

    std::unique_ptr<PICTURE> picture_;
    std::vector<OwnedGreyStore> greys_;  // the grey masks' stores
    LENS* a_ = nullptr;
    LENS* b_ = nullptr;
};

// Between hideOverlays and showOverlays neither kind holds a shape and the
// region layer no region; showOverlays puts the selection back, and the
// lens outlines only while updates are suspended.
TEST_F(PictureOutlinesTest, OverlaysComeOffAroundAReloadAndBackAfterIt) {
    for (Boolean suspended : {TRUE, FALSE}) {
        SCOPED_TRACE(suspended ? "updates suspended" : "updates not suspended");
        // Lens a is listed in the root's lens list (noted while suspended).
        picture_->setUpdatesSuspended(TRUE);
        picture_->noteLensAdded(a_);
        picture_->setUpdatesSuspended(suspended);
        if (!suspended) picture_->hideLensOutlines();
        selection()->addLens(b_, FALSE);
        picture_->showSelectionOutline(FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(rband()->isRegistered(b_->viewRegion()->viewShape(), RBAND_KIND_SELECTION));
        EXPECT_EQ(shapesOf(RBAND_KIND_LENS), suspended ? 1 : 0);
        EXPECT_EQ(shownRegions(), 1);

        picture_->hideOverlays(TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(shapesOf(RBAND_KIND_SELECTION), 0);
        EXPECT_EQ(shapesOf(RBAND_KIND_LENS), 0);
        EXPECT_EQ(shownRegions(), 0);

        picture_->showOverlays();
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(rband()->isRegistered(b_->viewRegion()->viewShape(), RBAND_KIND_SELECTION));
        EXPECT_EQ(shapesOf(RBAND_KIND_SELECTION), 1);
        if (suspended) {
            EXPECT_TRUE(rband()->isRegistered(a_->viewShape(), RBAND_KIND_LENS));
        } else {
            EXPECT_EQ(shapesOf(RBAND_KIND_LENS), 0) << "nothing under kind 2 with updates going on";
        }
        EXPECT_EQ(shownRegions(), 1);

        picture_->dropSelection(TRUE);
        picture_->hideLensOutlines();
        picture_->setUpdatesSuspended(FALSE);
        ASSERT_NO_FAILURE();
    }
}

// The selection's shapes by mode; modes 0 and 6 draw nothing but still mark
// the selected ops and, unless quiet, tell the session.
TEST_F(PictureOutlinesTest, TheSelectionIsOutlinedByItsMode) {
    BRED_OP op;
    struct CASE {
        const char* name;
        std::int16_t mode;
        Boolean quiet;
        std::int32_t shapes;
        std::int32_t regions;
    } cases[] = {{"nothing", SELECTION_NONE, FALSE, 0, 0},
                 {"nothing, quiet", SELECTION_NONE, TRUE, 0, 0},
                 {"mode 6", 6, FALSE, 0, 0},
                 {"mode 6, quiet", 6, TRUE, 0, 0},
                 {"one lens", SELECTION_LENSES, FALSE, 1, 1},
                 {"one lens, quiet", SELECTION_LENSES, TRUE, 1, 0},
                 {"a group of two", SELECTION_GROUPS, FALSE, 2, 2},
                 {"a region", SELECTION_REGION, FALSE, 1, 1},
                 {"an RTOP", SELECTION_RTOPS, FALSE, 1, 0}};
    REGION* own = outlineRectRegion(5, 5, 20, 20);
    RTOP* rtop = RTOP::create();
    ASSERT_NE(rtop, nullptr);
    picture_->appendGraphic(rtop);
    GEOM_COMP* rtop_shape = nullptr;
    rtop->viewShape(&rtop_shape);
    GROUP* group = GROUP::create();
    group->addMember(a_);
    group->addMember(b_);
    picture_->appendGroup(group);
    ASSERT_NO_FAILURE();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mode == SELECTION_RTOPS && !rtop_shape) continue;  // an RTOP without a shape shows nothing
        SELECTION* s = selection();
        s->clear(FALSE);
        if (c.mode == SELECTION_REGION) s->setRegion(own);
        else if (c.mode == SELECTION_RTOPS) s->addRtop(rtop, FALSE);
        else if (c.mode == SELECTION_GROUPS) s->addGroup(group, FALSE);
        else s->addLens(a_, FALSE);
        // Modes 0 and 6 keep the lens in the lists: the mode alone decides.
        if (c.mode == SELECTION_NONE || c.mode == 6) s->setMode(c.mode);
        picture_->selectOp(&op);
        op.selected = 0;
        const std::int32_t notes = session_->selection_change_notes;
        picture_->showSelectionOutline(c.quiet);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(shapesOf(RBAND_KIND_SELECTION), c.shapes);
        EXPECT_EQ(shownRegions(), c.regions);
        EXPECT_EQ(op.selected, 1) << "the selected ops are marked";
        EXPECT_EQ(session_->selection_change_notes - notes, c.quiet ? 0 : 1);
        picture_->hideOverlays(FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(shapesOf(RBAND_KIND_SELECTION), 0);
    }
    selection()->clear(FALSE);
    GEOM_COMP* own_shape = own->viewShape();
    delete own;
    delete own_shape;
}

// A paste mask's outline goes with its lens only while paste masks are
// shown; a grey mask's always.
TEST_F(PictureOutlinesTest, AMaskOutlineFollowsTheFlag) {
    struct CASE {
        const char* name;
        bool paste;
        bool grey;
        Boolean shown;
        bool outlined;
    } cases[] = {{"paste mask, shown", true, false, TRUE, true},
                 {"paste mask, not shown", true, false, FALSE, false},
                 {"grey mask, shown", false, true, TRUE, true},
                 {"grey mask, not shown", false, true, FALSE, true},
                 {"no mask", false, false, TRUE, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        LENS* lens = nullptr;
        picture_->addLens(outlineRectRegion(20, 20, 60, 50), &lens);
        ASSERT_NO_FAILURE();
        REGION* region = lens->viewRegion();
        if (c.paste) {
            REGION* pasted = outlineRectRegion(25, 25, 40, 40);
            region->addPasteMask(nullptr, pasted, FALSE);
            GEOM_COMP* pasted_shape = pasted->viewShape();
            delete pasted;
            delete pasted_shape;
        }
        const FLOAT_POINT at(20, 20);
        if (c.grey) {
            greys_.push_back(makeGreyStore(session_, 16, 16, greyRamp));
            ASSERT_TRUE(greys_.back());
            OP_RASTER_MGR* mgr = nullptr;
            picture_->viewOpRasterMgr(&mgr);
            region->addGrayMask(greys_.back().get(), mgr, &at);
        }
        picture_->flushObjects();
        ASSERT_NO_FAILURE();
        GEOM_COMP* mask = nullptr;
        region->viewMaskShape(&mask);
        ASSERT_EQ(mask != nullptr, c.paste || c.grey);
        picture_->paste_masks_shown = c.shown;
        selection()->clear(FALSE);
        selection()->addLens(lens, FALSE);
        picture_->showSelectionOutline(TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(rband()->isRegistered(region->viewShape(), RBAND_KIND_SELECTION));
        if (mask) {
            EXPECT_EQ(rband()->isRegistered(mask, RBAND_KIND_SELECTION) != FALSE, c.outlined);
        }
        EXPECT_EQ(shapesOf(RBAND_KIND_SELECTION), c.outlined ? 2 : 1);
        picture_->hideSelectionOutline();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(shapesOf(RBAND_KIND_SELECTION), 0);
        selection()->clear(FALSE);
    }
}

TEST_F(PictureOutlinesTest, TheViewChannelIsTheOwnTypeOutsideThreeToEleven) {
    const Otype own = picture_->viewPixelType();
    for (Otype type : {0, 1, 2, 3, 4, 7, 11, 12, 13, 14}) {
        SCOPED_TRACE(type);
        picture_->setViewChannel(type);
        EXPECT_EQ(picture_->viewRenderPixType(), type >= 3 && type <= 11 ? type : own);
    }
}

// removeOp takes a selected op out quietly; one not in the list changes
// nothing.
TEST_F(PictureOutlinesTest, RemovingAnOpOutsideTheListChangesNothing) {
    BRED_OP kept, other;
    picture_->selectOp(&kept);
    other.selected = 1;  // selected elsewhere, not in this picture's list
    const std::int32_t notes = session_->selection_change_notes;
    picture_->removeOp(&other);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(picture_->viewSelectedOps().size(), 1u);
    EXPECT_EQ(picture_->viewSelectedOps()[0], &kept);
    EXPECT_EQ(kept.selected, 1);
    EXPECT_EQ(other.selected, 1);
    picture_->removeOp(&kept);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(picture_->viewSelectedOps().empty());
    EXPECT_EQ(kept.selected, 0);
    EXPECT_EQ(session_->selection_change_notes, notes) << "no selection change is reported";
}

// The refresh clears a second selection that holds something and tells the
// session of it; the session's refresh of a picture asks for it.
TEST_F(PictureOutlinesTest, TheRubberBandRefreshClearsTheSecondSelection) {
    SELECTION* second = picture_->viewSecondSelection();
    second->addLens(a_, FALSE);
    ASSERT_EQ(second->viewMode(), SELECTION_LENSES);
    const std::int32_t notes = session_->selection_change_notes;
    session_->refreshPicture(picture_.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(second->viewMode(), SELECTION_NONE);
    EXPECT_EQ(a_->selected, 0);
    EXPECT_GT(session_->selection_change_notes, notes);
    // An empty second selection is left alone, and nothing is told.
    const std::int32_t later = session_->selection_change_notes;
    session_->refreshPicture(picture_.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(session_->selection_change_notes, later);
}

// A lens shaped by a Bezier poly-curve whose control line is shown: taking
// the selection's outline off takes the control line off first.
TEST_F(PictureOutlinesTest, HidingTheOutlineTakesABezierControlLineOffFirst) {
    auto* curve = new POLYCUR(ImplConstr::detached(POLYCUR::CLASS_ID, POLYCUR::BODY_SIZE, POLYCUR::LINK_SIZE));
    const FLOAT_POINT knots[] = {FLOAT_POINT(20, 20), FLOAT_POINT(60, 20), FLOAT_POINT(60, 60), FLOAT_POINT(20, 60)};
    curve->setVertices(knots, 4, TRUE);
    curve->setKnotsAllowed(TRUE);
    LENS* lens = nullptr;
    picture_->addLens(REGION::create(curve, "t"), &lens);
    ASSERT_NO_FAILURE();
    curve->changeToBezierCurve();
    curve->setRbandRendLayer(rband());
    int index = -1;
    FLOAT_POINT knot(60, 20);
    ASSERT_TRUE(curve->isNearPoint(knot, &index));
    GEOM_COMP* line = nullptr;
    Boolean is_bezier = FALSE;
    curve->getBesierCntrlPts(&line, &is_bezier);
    ASSERT_NO_FAILURE();
    ASSERT_NE(line, nullptr);
    selection()->addLens(lens, FALSE);
    picture_->showSelectionOutline(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(rband()->isRegistered(curve, RBAND_KIND_SELECTION));
    EXPECT_TRUE(rband()->isRegistered(line, RBAND_KIND_SELECTION));
    picture_->hideSelectionOutline();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(curve->cntrl_line, nullptr) << "the control line is gone with its outline";
    EXPECT_EQ(shapesOf(RBAND_KIND_SELECTION), 0);
    selection()->clear(FALSE);
}

}  // namespace
