// The stored tree of a picture and a walk of undo and redo over it: a
// random run of edits keeps the tree after each one, and every undo and redo
// the file takes must give back the tree it went to.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/masks/mask.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_shadow.h"
#include "support/shadow_stand_in.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/effects/effect.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "support/bred_drive.h"
#include "support/graphic_test.h"
#include "support/mask_test.h"
#include "support/object_round_trip.h"

// The lenses of the picture's current layer, in order.
inline std::vector<LENS*> lensesOf(PICTURE& picture) {
    std::vector<LENS*> out;
    for (GRAPHIC* graphic : graphicsOf(picture))
        if (auto* lens = dynamic_cast<LENS*>(graphic)) out.push_back(lens);
    return out;
}

// What a raster op holds beyond its body: the class and stored body of its
// colour, clip shape and build-up effect (empty entries for a link it does
// not hold), and its raster's box and pixels (RGBA8).
inline void storedRasterParts(RASTER_OP* op, std::vector<std::vector<std::uint8_t>>& out) {
    for (const PERS_OBJECT* linked : {static_cast<const PERS_OBJECT*>(op->viewColor()),
                                      static_cast<const PERS_OBJECT*>(op->viewClipShape()),
                                      static_cast<const PERS_OBJECT*>(op->viewBuildUpEffect())}) {
        out.push_back(linked ? std::vector<std::uint8_t>{static_cast<std::uint8_t>(linked->viewClassId())}
                             : std::vector<std::uint8_t>{});
        out.push_back(linked ? storedBody(linked) : std::vector<std::uint8_t>{});
    }
    PIX_STORE* raster = op->viewRaster();
    if (!raster) {
        out.push_back({});
        return;
    }
    BBOX box;
    raster->viewBBox(&box);
    std::vector<std::uint8_t> pixels;
    for (const std::int32_t side : {box.top, box.left, box.right, box.bottom})
        for (int b = 0; b < 4; ++b) pixels.push_back(static_cast<std::uint8_t>(side >> (8 * b)));
    if (box.viewWidth() > 0 && box.viewHeight() > 0) {
        pixels.resize(pixels.size() + static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * 4);
        raster->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(pixels.data() + 16), TRUE);
    }
    out.push_back(pixels);
}

// The knots of a vertex shape (and a poly-curve's handles), as float bytes;
// its loop counts last.
inline std::vector<std::uint8_t> storedKnots(ANALYTIC_SHAPE* shape) {
    std::vector<std::uint8_t> out;
    auto put = [&](float f) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(&f);
        out.insert(out.end(), b, b + sizeof f);
    };
    auto putArray = [&](const FLOAT_POINT_ARRAY* points) {
        for (std::int32_t i = 0; points && i < points->viewCount(); ++i) {
            FLOAT_POINT p;
            points->viewPointAt(i, p);
            put(p.x);
            put(p.y);
        }
    };
    putArray(shape->viewVertices());
    if (auto* curve = dynamic_cast<POLYCUR*>(shape)) {
        putArray(curve->viewInCntrlPts());
        putArray(curve->viewOutCntrlPts());
    }
    for (std::int32_t l = 0; l < shape->viewLoopCount(); ++l) put(static_cast<float>(shape->viewNumPtsOfLoop(l)));
    return out;
}

// The picture's tree as stored: every graphic of the current layer with its
// class, stored body and the stored bodies of its ops (for a lens also its
// region, the region's shape with its class (a vertex shape with its knots),
// a mask shape's pixels, and the
// region's shadow op; for a raster op its clip shape and raster pixels; for
// an op holding a MASK the mask's body and its outline's),
// then the picture's own op list.
inline std::vector<std::vector<std::uint8_t>> storedTree(PICTURE& picture) {
    std::vector<std::vector<std::uint8_t>> out;
    for (GRAPHIC* graphic : graphicsOf(picture)) {
        out.push_back({static_cast<std::uint8_t>(graphic->viewClassId())});
        out.push_back(storedBody(graphic));
        for (BRED_OP* op : opsOf(graphic->viewOpList())) {
            out.push_back(storedBody(op));
            if (auto* raster_op = dynamic_cast<RASTER_OP*>(op)) storedRasterParts(raster_op, out);
            // A MASK attenuator's body (its offset) and its outline's.
            if (auto* mask = dynamic_cast<MASK*>(op->isBrushDriven() ? op->attenuatorPtr() : nullptr)) {
                out.push_back(storedBody(mask));
                GEOM_COMP* outline = mask->viewOutline();
                out.push_back(outline ? storedBody(outline) : std::vector<std::uint8_t>{});
            }
        }
        auto* lens = dynamic_cast<LENS*>(graphic);
        REGION* region = lens ? lens->viewRegion() : nullptr;
        if (!region) continue;
        out.push_back(storedBody(region));
        if (GEOM_COMP* shape = region->viewShape()) {
            out.push_back({static_cast<std::uint8_t>(shape->viewClassId())});
            out.push_back(storedBody(shape));
            if (auto* analytic = dynamic_cast<ANALYTIC_SHAPE*>(shape)) out.push_back(storedKnots(analytic));
            if (auto* mask = dynamic_cast<PIX_MAP*>(shape))
                out.push_back(gridOf(mask, BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1)).bits);
        }
        if (REGION_SHADOW* shadow = region->viewShadowOp()) out.push_back(storedBody(shadow->viewShadowObject()));
    }
    out.push_back({0xFF});
    for (BRED_OP* op : opsOf(picture.viewOpList())) out.push_back(storedBody(op));
    return out;
}

// The stored tree with what it leaves out, for walks that change the
// structure: each graphic's entity id and its region's lens mask, then every
// group of the picture with its stored body and its members' ids.
inline std::vector<std::vector<std::uint8_t>> storedTreeWithGroups(PICTURE& picture) {
    auto idBytes = [](std::int32_t id) {
        std::vector<std::uint8_t> out;
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(id >> (8 * b)));
        return out;
    };
    std::vector<std::vector<std::uint8_t>> out = storedTree(picture);
    for (GRAPHIC* graphic : graphicsOf(picture)) {
        out.push_back(idBytes(graphic->viewId()));
        REGION* region = graphic->viewRegion();
        LENS_MASK* mask = region ? region->viewLensMask() : nullptr;
        out.push_back(mask ? storedBody(mask) : std::vector<std::uint8_t>{0xEE});
    }
    for (GROUP* group : membersAs<GROUP>(picture.viewGroupList())) {
        out.push_back(storedBody(group));
        std::vector<std::uint8_t> ids;
        for (GRAPHIC* member : group->viewMembers()) {
            const std::vector<std::uint8_t> id = idBytes(member->viewId());
            ids.insert(ids.end(), id.begin(), id.end());
        }
        out.push_back(ids);
    }
    return out;
}

// The stored trees a random run of edits went through and the one the
// picture is at: each undo and redo compares the picture's tree with the
// one it must give back. The steps taken back stay within the file's undo
// levels (depth); the history names the steps for failure messages. The
// tree taken is storedTree unless another is given (storedTreeWithGroups).
class UndoWalk {
public:
    using TreeOf = std::vector<std::vector<std::uint8_t>> (*)(PICTURE&);
    // Names where two trees differ, for failure messages (null: the trees
    // are printed whole).
    using Describe = std::string (*)(const std::vector<std::vector<std::uint8_t>>&,
                                     const std::vector<std::vector<std::uint8_t>>&);
    UndoWalk(PICTURE& picture, std::size_t depth, TreeOf tree_of = storedTree, Describe describe = nullptr)
        : picture_(picture), depth_(depth), tree_of_(tree_of), describe_(describe) {
        states_.push_back(tree_of_(picture));
    }
    bool canUndo() const { return at_ > oldest_; }
    bool canRedo() const { return at_ + 1 < states_.size(); }
    bool undo() { return move(false); }
    bool redo() { return move(true); }
    // A roll of 0 or 1 undoes and one of 2 or 3 redoes, when the levels
    // allow: true when a step was taken.
    bool undoOrRedoOn(std::size_t roll) {
        const bool back = roll < 2 && canUndo();
        const bool forward = roll >= 2 && roll < 4 && canRedo();
        if (back) {
            EXPECT_TRUE(undo()) << history_;
        }
        if (forward) {
            EXPECT_TRUE(redo()) << history_;
        }
        return back || forward;
    }
    // An edit was made: the states after the current one are forgotten.
    void edited(const std::string& name) {
        history_ += " " + name;
        states_.resize(at_ + 1);
        states_.push_back(tree_of_(picture_));
        ++at_;
        oldest_ = at_ > depth_ ? std::max(oldest_, at_ - depth_) : oldest_;
    }
    // The state the picture is at changed without a step of its own (what
    // the next checkpoint writes into the level it ends, such as the
    // selection an edit is about to be performed on): taken again.
    void restate() { states_[at_] = tree_of_(picture_); }
    // The named edit is over: it must have left no failure; its selection is
    // dropped and the tree after it kept. False when it failed.
    bool editDone(const std::string& name) {
        EXPECT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation() << history_ << " " << name;
        if (statusFailed()) return false;
        picture_.dropSelection(FALSE);
        edited(name);
        return true;
    }
    // Undoes as far as the levels reach, redoes all and finds nothing after
    // the end.
    void backToTheOldestAndForwardToTheEnd() {
        while (canUndo()) ASSERT_TRUE(undo()) << history_;
        while (canRedo()) ASSERT_TRUE(redo()) << history_;
        Boolean done = TRUE;
        picture_.redo(&done);
        EXPECT_FALSE(done) << "nothing after the end";
    }
    const std::string& history() const { return history_; }

private:
    bool move(bool forward) {
        Boolean done = FALSE;
        if (forward) {
            picture_.redo(&done);
        } else {
            picture_.undo(&done);
        }
        EXPECT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation() << history_
                                     << (forward ? " redo" : " undo");
        if (!done) return false;
        at_ = forward ? at_ + 1 : at_ - 1;
        history_ += forward ? " redo" : " undo";
        if (describe_) {
            const std::vector<std::vector<std::uint8_t>> now = tree_of_(picture_);
            EXPECT_TRUE(now == states_[at_]) << history_ << ":" << describe_(states_[at_], now);
        } else {
            EXPECT_EQ(tree_of_(picture_), states_[at_]) << history_;
        }
        return true;
    }

    PICTURE& picture_;
    const std::size_t depth_;
    const TreeOf tree_of_;
    const Describe describe_;
    std::vector<std::vector<std::vector<std::uint8_t>>> states_;
    std::size_t at_ = 0;      // the state the picture is at
    std::size_t oldest_ = 0;  // the earliest state the undo levels reach
    std::string history_;
};
