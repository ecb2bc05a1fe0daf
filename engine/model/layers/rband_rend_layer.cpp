/*
 * Keeps rubber-band shapes in numbered lists, one list per kind from 1 up, and draws them on the
 * windows through the drawers attached to the layer. A drawing pass first updates a record of what
 * the windows show, then hands the shape to the drawers, which load its outline and knots in
 * batches and pass them to their canvas. The record works by flipping: a second pass over a drawn
 * outline takes it off the record again, so callers must keep their passes balanced. A shape may
 * stand in several lists but is drawn for its lowest kind. Repainting a window goes the other way,
 * from the drawer's paint into the layer, and leaves the record alone.
 */
#include "engine/model/layers/rband_rend_layer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/session/q418_canvas.h"

namespace {

// Locations for error reports. The draw location also serves toggle, which reports under it when
// it has no memory for a record item.
constexpr const char* LOC_CONSTRUCT = "RBAND_REND_LAYER::RBAND_REND_LAYER( )";
constexpr const char* LOC_ADD = "RBAND_REND_LAYER::addShape( GEOM_COMP*, Ordinal, Boolean )";
constexpr const char* LOC_DRAW = "RBAND_CANVAS_LAYER::drawShape( GEOM_COMP* )";

// The shared outline buffer (made on first use, deleted at exit) and the
// window points and polyline lengths a batch is handed over in (one more
// point for the joint carried from an interconnected batch).
struct OUTLINE_BUFFER {
    // Both outlines and knots are loaded into this array, so a batch must reach the canvas before
    // the next load.
    std::unique_ptr<POINT_ARRAY> points;
    LONG_POINT shown[RBAND_POINT_BATCH + 1];
    std::int32_t counts[RBAND_POINT_BATCH + 1];
};

// Gives null when the point array can't be made; the next call then tries again. The buffer is one
// static object shared by the drawers, so a drawing in progress must not start another that fills
// it.
OUTLINE_BUFFER* outlineBuffer() {
    ENGINE_ROUTINE;
    static OUTLINE_BUFFER buffer;
    if (!buffer.points) buffer.points.reset(POINT_ARRAY::create(RBAND_POINT_BATCH));
    return buffer.points ? &buffer : nullptr;
}

// True for a shape still being built whose box has shrunk to a single point, where an outline
// would have no extent. The point is written only when the answer is TRUE.
Boolean isFirstConstructionStep(GEOM_COMP* shape, FLOAT_POINT* first) {
    if (shape->viewKind() != GEOM_KIND_POLYCUR || !shape->isUnderConstruction()) return FALSE;
    FLOAT_BBOX box;
    shape->viewBBox(box);
    if (statusFailed() || box.isEmpty() || box.width() != 0.0f || box.height() != 0.0f) return FALSE;
    *first = FLOAT_POINT(box.left, box.top);
    return TRUE;
}

}  // namespace

// Turns a picture box into window pixels. Edges are inclusive, so enlarging must cover the whole
// of the last pixel: at scale 2, left 2 and right 3 become 4 and 7. The scale is truncated to a
// whole factor, so 2.5 also gives 2, and below 2 the box stays as it is.
BBOX rbandZoomedClip(const BBOX& box, float scale) noexcept {
    if (box.isEmpty()) return box;
    if (scale >= 1.0f) {
        const auto g = static_cast<std::int32_t>(scale);
        if (g <= 1) return box;
        return BBOX(box.top * g, box.left * g, (box.right + 1) * g - 1, (box.bottom + 1) * g - 1);
    }
    // The added 0.25 keeps a scale slightly above a simple fraction on its divisor: 0.34 gives
    // 2.94 + 0.25, truncated to 3. A scale of 0.9 gives 1, which leaves the box unchanged.
    const auto d = static_cast<std::int32_t>(1.0f / scale + 0.25f);
    if (d <= 1) return box;
    return BBOX(box.top / d, box.left / d, box.right / d, box.bottom / d);
}

// ---------------------------------------------------------------------------
// The layer: lists and drawers

RBAND_REND_LAYER::RBAND_REND_LAYER() {
    ENGINE_ROUTINE;
    // Made after a failure of its owner: no lists (addShape makes them).
    if (statusFailed()) return;
    makeListsUpTo(1, LOC_CONSTRUCT);
}

// Drawers are told to forget the layer first, because a drawer's own destructor calls removeDrawer
// on the layer it still holds. The lists and record items belong to the layer and are deleted; the
// shapes are not deleted here.
RBAND_REND_LAYER::~RBAND_REND_LAYER() {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (drawers_.viewFirst(&member, &found); found; drawers_.viewNext(&member, &found))
        static_cast<RBAND_CANVAS_LAYER*>(member)->forgetLayer();
    for (lists_.viewFirst(&member, &found); found; lists_.viewNext(&member, &found)) {
        auto* list = static_cast<SHAPE_LIST*>(member);
        list->removeAll();
        delete list;
    }
    for (drawn_.viewFirst(&member, &found); found; drawn_.viewNext(&member, &found))
        delete static_cast<DRAWN_ITEM*>(member);
}

// A list's position is its kind, so the kinds in between are made too: asking for kind 3 with one
// list present adds two. On failure the lists already added stay.
void RBAND_REND_LAYER::makeListsUpTo(Ordinal kind, const char* location) {
    ENGINE_ROUTINE;
    while (lists_.viewCount() < static_cast<std::int32_t>(kind)) {
        SHAPE_LIST* list = SHAPE_LIST::create(location);
        if (!list) return;
        lists_.addAtEnd(list);
        if (statusFailed()) {
            // A list that could not be added has no other owner, so it is deleted here.
            delete list;
            return;
        }
    }
}

// The drawer is not owned; it registers itself when constructed and takes itself out when
// destroyed.
void RBAND_REND_LAYER::addDrawer(RBAND_CANVAS_LAYER* drawer) {
    ENGINE_ROUTINE;
    if (drawer) drawers_.addAtEnd(drawer);
}

void RBAND_REND_LAYER::removeDrawer(RBAND_CANVAS_LAYER* drawer) {
    drawers_.removeMember(drawer);
    // Keeps the current drawer from pointing at one that is going away.
    if (current_drawer_ == drawer) current_drawer_ = nullptr;
}

// Kinds count from 1 and list positions from 0, so kind 1 is read at position 0. An unknown kind
// gives null. The cursor is saved around the read so that a caller's own walk over the lists is
// not disturbed.
SHAPE_LIST* RBAND_REND_LAYER::viewShapeList(Ordinal kind) {
    if (kind < 1 || static_cast<std::int32_t>(kind) > lists_.viewCount()) return nullptr;
    ENGINE_ROUTINE;
    lists_.pushCursor();
    LL_Member member = nullptr;
    lists_.viewAt(kind - 1, &member);
    lists_.popCursor();
    return static_cast<SHAPE_LIST*>(member);
}

// Returns a copy of the list, so callers can draw, add or remove shapes while going through it. An
// unknown kind or an empty list gives an empty vector, and so does a reported lack of memory.
std::vector<GEOM_COMP*> RBAND_REND_LAYER::membersOf(Ordinal kind) {
    std::vector<GEOM_COMP*> out;
    SHAPE_LIST* list = viewShapeList(kind);
    if (!list || list->viewCount() == 0) return out;
    try {
        // Reserving up front puts the allocation inside the try block, before the cursor is
        // pushed.
        out.reserve(static_cast<std::size_t>(list->viewCount()));
    } catch (...) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "RBAND_REND_LAYER::membersOf( Ordinal )");
        return out;
    }
    ENGINE_ROUTINE;
    list->pushCursor();
    GEOM_COMP* shape = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&shape, &found); found && !statusFailed(); list->viewNext(&shape, &found))
        out.push_back(shape);
    list->popCursor();
    return out;
}

// Compares within one kind only; a null shape or an unknown kind counts as not registered.
Boolean RBAND_REND_LAYER::isRegistered(const GEOM_COMP* shape, Ordinal kind) {
    SHAPE_LIST* list = viewShapeList(kind);
    if (!list || !shape) return FALSE;
    ENGINE_ROUTINE;
    list->pushCursor();
    Boolean found = FALSE;
    list->find(const_cast<GEOM_COMP*>(shape), &found);
    list->popCursor();
    return found;
}

// Decides who draws a shape that stands in several lists: for kind 3 the lists 1 and 2 are
// searched, and a hit means the shape is already drawn there. Kind 1 has nothing below it.
Boolean RBAND_REND_LAYER::isUnderLowerKind(const GEOM_COMP* shape, Ordinal kind) {
    for (Ordinal k = 1; k < kind; ++k)
        if (isRegistered(shape, k)) return TRUE;
    return FALSE;
}

Boolean RBAND_REND_LAYER::isUnderHigherKind(const GEOM_COMP* shape, Ordinal kind) {
    for (Ordinal k = kind + 1; static_cast<std::int32_t>(k) <= lists_.viewCount(); ++k)
        if (isRegistered(shape, k)) return TRUE;
    return FALSE;
}

Boolean RBAND_REND_LAYER::isRegisteredAnywhere(const GEOM_COMP* shape) {
    // Kind 1 together with the kinds above it covers the whole set of lists.
    return isRegistered(shape, 1) || isUnderHigherKind(shape, 1) ? TRUE : FALSE;
}

GEOM_COMP* RBAND_REND_LAYER::viewFirstShape(Ordinal kind) {
    SHAPE_LIST* list = viewShapeList(kind);
    // A list without a first node has nothing to hand out.
    if (!list || list->viewLinkSlot(1).isEmpty()) return nullptr;
    ENGINE_ROUTINE;
    list->pushCursor();
    GEOM_COMP* shape = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&shape, &found);
    list->popCursor();
    return found ? shape : nullptr;
}

// ---------------------------------------------------------------------------
// The record

Boolean RBAND_REND_LAYER::find(ITEM_KIND kind, const GEOM_COMP* shape, const FLOAT_POINT& point, LL_Member* member) {
    // Leaves the matching item in member for the caller to remove or change; member means nothing
    // when the result is FALSE.
    ENGINE_ROUTINE;
    Boolean found = FALSE;
    for (drawn_.viewFirst(member, &found); found; drawn_.viewNext(member, &found)) {
        const auto* item = static_cast<const DRAWN_ITEM*>(*member);
        if (item->kind != kind) continue;
        // Dots have no shape and match only on exactly equal coordinates. The other kinds match on
        // the shape's address and ignore the point, which is why callers pass a default one.
        if (kind == ITEM_KIND::DOT ? item->point.x == point.x && item->point.y == point.y : item->shape == shape)
            return TRUE;
    }
    return FALSE;
}

// Takes the item off the record if it is there and adds it if not. After one pass a new outline
// counts as drawn, after two as gone, after three as drawn again.
void RBAND_REND_LAYER::toggle(ITEM_KIND kind, const GEOM_COMP* shape, const FLOAT_POINT& point) {
    ENGINE_ROUTINE;
    ++draw_calls_;
    LL_Member member = nullptr;
    if (find(kind, shape, point, &member)) {
        drawn_.removeMember(member);
        delete static_cast<DRAWN_ITEM*>(member);
        return;
    }
    auto* item = new (std::nothrow) DRAWN_ITEM{kind, shape, point};
    if (!item) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DRAW);
        return;
    }
    drawn_.addAtEnd(item);
    // The list did not take the item, so it is freed here.
    if (statusFailed()) delete item;
}

// The erasing counterpart of toggle: it only ever removes, so erasing something that was not on
// the record can't add it by mistake.
void RBAND_REND_LAYER::forget(ITEM_KIND kind, const GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    ++draw_calls_;
    LL_Member member = nullptr;
    if (!find(kind, shape, FLOAT_POINT(), &member)) return;
    drawn_.removeMember(member);
    delete static_cast<DRAWN_ITEM*>(member);
}

// This and the two queries below answer from the record, not from the canvases, so they are right
// only while drawing goes through the layer's passes.
Boolean RBAND_REND_LAYER::isOutlineDrawn(const GEOM_COMP* shape) {
    LL_Member m = nullptr;
    return find(ITEM_KIND::OUTLINE, shape, FLOAT_POINT(), &m);
}

Boolean RBAND_REND_LAYER::areKnotsDrawn(const GEOM_COMP* shape) {
    LL_Member m = nullptr;
    return find(ITEM_KIND::KNOTS, shape, FLOAT_POINT(), &m);
}

Boolean RBAND_REND_LAYER::isDotDrawn(const FLOAT_POINT& point) {
    LL_Member m = nullptr;
    return find(ITEM_KIND::DOT, nullptr, point, &m);
}

// ---------------------------------------------------------------------------
// Passes

Boolean RBAND_REND_LAYER::isDrawable(const GEOM_COMP* shape) const noexcept {
    // A hidden layer still draws shapes marked as always drawn.
    return !hidden_ || shape->rband_always_drawn ? TRUE : FALSE;
}

namespace {
Boolean showsKnots(const GEOM_COMP* shape) noexcept {
    return shape->isKnotsAllowed() && shape->isKnotsShown() ? TRUE : FALSE;
}
}  // namespace

// Publishes the drawer at work in current_drawer_ for the length of the walk and resets it to null
// afterwards. The walk stops at the first failure, so later drawers may not have drawn.
template <typename F>
void RBAND_REND_LAYER::forEachDrawer(F&& draw) {
    ENGINE_ROUTINE;
    if (drawers_.viewCount() == 0) return;
    drawers_.pushCursor();
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (drawers_.viewFirst(&member, &found); found && !statusFailed(); drawers_.viewNext(&member, &found)) {
        current_drawer_ = static_cast<RBAND_CANVAS_LAYER*>(member);
        draw(current_drawer_);
    }
    current_drawer_ = nullptr;
    drawers_.popCursor();
}

// Updates the record first and then has the drawers draw the whole shape. They get the same call
// for drawing and erasing; only the handling of the record differs. A shape that may not be drawn
// leaves both the record and the windows untouched.
void RBAND_REND_LAYER::pass(GEOM_COMP* shape, Boolean erasing) {
    ENGINE_ROUTINE;
    if (!isDrawable(shape)) return;
    if (erasing) {
        forget(ITEM_KIND::OUTLINE, shape);
        // Knots are left off the record while everything is redrawn, because drawClipped leaves
        // them out too; the two conditions must stay in step.
        if (!redraw_all_) forget(ITEM_KIND::KNOTS, shape);
    } else {
        toggle(ITEM_KIND::OUTLINE, shape, FLOAT_POINT());
        if (!statusFailed() && !redraw_all_ && showsKnots(shape)) toggle(ITEM_KIND::KNOTS, shape, FLOAT_POINT());
    }
    if (statusFailed()) return;
    shape->rband_restart = TRUE;
    forEachDrawer([&](RBAND_CANVAS_LAYER* drawer) {
        // Raised afresh for each drawer, so that a drawing starts with the flag set whatever the
        // one before did to it.
        shape->rband_restart = TRUE;
        drawer->drawShape(shape);
    });
    shape->rband_restart = FALSE;
}

// Like a drawing pass, but limited to a box in picture coordinates that each drawer converts with
// its own scale. The record still flips for the shape as a whole, however small the box.
void RBAND_REND_LAYER::passIn(GEOM_COMP* shape, const BBOX& picture_box) {
    ENGINE_ROUTINE;
    if (!isDrawable(shape)) return;
    toggle(ITEM_KIND::OUTLINE, shape, FLOAT_POINT());
    if (!statusFailed() && !redraw_all_ && showsKnots(shape)) toggle(ITEM_KIND::KNOTS, shape, FLOAT_POINT());
    if (statusFailed()) return;
    forEachDrawer([&](RBAND_CANVAS_LAYER* drawer) {
        shape->rband_restart = TRUE;
        drawer->drawShapeIn(shape, picture_box, TRUE);
    });
    shape->rband_restart = FALSE;
}

template <typename F>
void RBAND_REND_LAYER::forEachVisible(F&& visit) {
    // Visits a shape once, under its lowest kind. In kind 1, neighbours sharing a nonzero group
    // count as one and only the first is visited: groups 4, 4, 5 give two visits. Only the
    // previous member is compared, so 4, 5, 4 gives three.
    ENGINE_ROUTINE;
    for (Ordinal kind = 1; static_cast<std::int32_t>(kind) <= lists_.viewCount() && !statusFailed(); ++kind) {
        // Works on a copy, since the visitor may draw or otherwise touch the lists.
        const std::vector<GEOM_COMP*> members = membersOf(kind);
        std::int16_t previous_group = 0;
        for (GEOM_COMP* shape : members) {
            if (statusFailed()) return;
            const std::int16_t group = shape->rband_group;
            const bool same_group = kind == 1 && group != 0 && group == previous_group;
            previous_group = group;
            if (same_group || isUnderLowerKind(shape, kind)) continue;
            visit(shape);
        }
    }
}

void RBAND_REND_LAYER::passAllVisible() {
    ENGINE_ROUTINE;
    // While this is set, pass and drawClipped both leave knots out, so only outlines flip.
    redraw_all_ = TRUE;
    // Shapes drawn whatever the hidden flag stay on the windows throughout.
    forEachVisible([&](GEOM_COMP* shape) {
        if (!shape->rband_always_drawn) pass(shape);
    });
    redraw_all_ = FALSE;
}

void RBAND_REND_LAYER::hide() {
    ENGINE_ROUTINE;
    if (hidden_) return;
    // Must run before the flag is set, because pass refuses ordinary shapes once the layer is
    // hidden. The early return above matters as well: a second flip would bring the outlines back.
    passAllVisible();
    hidden_ = TRUE;
}

void RBAND_REND_LAYER::show() {
    ENGINE_ROUTINE;
    if (!hidden_) return;
    // Cleared before the passes for the same reason: a hidden layer would draw nothing.
    hidden_ = FALSE;
    passAllVisible();
}

// Repaints part of one window, with the box in window coordinates. It restores what should already
// be visible, so it calls the drawer directly and never toggles the record.
void RBAND_REND_LAYER::redrawAllIn(RBAND_CANVAS_LAYER* drawer, const BBOX& box) {
    ENGINE_ROUTINE;
    if (!drawer || box.isEmpty()) return;
    // Saved and put back at the end, so that a repaint arriving in the middle of a pass over the
    // drawers doesn't lose that pass's current drawer.
    RBAND_CANVAS_LAYER* const outer = current_drawer_;
    current_drawer_ = drawer;
    forEachVisible([&](GEOM_COMP* shape) {
        shape->rband_being_painted = TRUE;
        if (shape->isVertexBased()) shape->dropCachedLoops(TRUE);
        FLOAT_POINT first;
        if (!statusFailed() && isFirstConstructionStep(shape, &first)) {
            if (isDrawable(shape)) {
                // Without a host the factor stays 1. Otherwise the point is divided by it: (100,
                // 40) at factor 2 puts the dot at (50, 20). A factor of zero or less draws no dot,
                // which also keeps the division valid.
                float factor = 1.0f;
                if (GEOMETRY_HOST* host = geometryState().host) {
                    BRED* bred = nullptr;
                    Q418_CANVAS* canvas = nullptr;
                    host->viewCurrentEditWindow(&bred, &canvas);
                    factor = host->viewZoomFactor(canvas);
                }
                if (factor > 0.0f) drawer->drawKnotMarkAt(FLOAT_POINT(first.x / factor, first.y / factor));
            }
        } else if (!statusFailed()) {
            shape->rband_restart = TRUE;
            drawer->drawShapeIn(shape, box, FALSE);
            shape->rband_restart = FALSE;
        }
        shape->rband_being_painted = FALSE;
    });
    current_drawer_ = outer;
}

// ---------------------------------------------------------------------------
// Registering

void RBAND_REND_LAYER::addShape(GEOM_COMP* shape, Ordinal kind, Boolean replace_same) {
    // Registers the shape under the kind, either in the place of an equal member or at the end of
    // the list, and draws it unless it is already visible. A null shape or kind 0 is reported as
    // an invalid call.
    ENGINE_ROUTINE;
    if (!shape || kind < 1) {
        reportInvalidInvocation(LOC_ADD);
        return;
    }
    if (SHAPE_LIST* list = viewShapeList(kind)) {
        // Adding a shape again takes it out first, so it appears once in the list and moves to the
        // end unless it replaces a member.
        if (isRegistered(shape, kind)) list->removeMember(shape);
    }
    if (statusFailed()) return;
    makeListsUpTo(kind, LOC_ADD);
    if (statusFailed()) return;
    SHAPE_LIST* list = viewShapeList(kind);
    // A half-registered shape is taken out again (the failure stays).
    auto undo = [&]() {
        // Opens a fresh status level so that the steps below can run although a failure is
        // pending.
        openLevel();
        list->removeMember(shape);
        shape->setRbandRendLayer(nullptr);
        shape->rband_group = 0;
    };
    Boolean replaced = FALSE;
    if (replace_same && kind == 1) {
        // The first member that reports itself the same gives up its place and its group number.
        // The new shape then counts as already shown, so no pass follows further down.
        for (GEOM_COMP* member : membersOf(kind)) {
            Boolean same = FALSE;
            member->isSame(shape, &same);
            if (statusFailed()) return;
            if (!same) continue;
            list->replace(member, shape, &replaced);
            if (statusFailed()) return;
            shape->rband_group = member->rband_group;
            // What the windows show of the member is the shape's from now on.
            LL_Member item = nullptr;
            if (find(ITEM_KIND::OUTLINE, member, FLOAT_POINT(), &item)) static_cast<DRAWN_ITEM*>(item)->shape = shape;
            break;
        }
    }
    shape->setRbandRendLayer(this);
    if (statusFailed()) {
        // Without a replacement the shape is not in the list yet, so there is nothing to take out.
        if (replaced) undo();
        return;
    }
    if (!replaced) {
        if (kind == 1) {
            // A new shape starts a group of its own, one above the largest in use: groups 1 and 3
            // give 4, and an empty list gives 1. Group 0 means no group to forEachVisible.
            std::int16_t largest = 0;
            for (GEOM_COMP* member : membersOf(kind))
                if (member->rband_group > largest) largest = member->rband_group;
            shape->rband_group = static_cast<std::int16_t>(largest + 1);
        }
        if (!statusFailed()) list->addAtEnd(shape);
        if (statusFailed()) {
            undo();
            return;
        }
    }
    // A replacement stands for what the windows already show, and a shape under a lower kind is
    // drawn on that kind's behalf.
    if (replaced || isUnderLowerKind(shape, kind)) return;
    // A shape already drawn under a higher kind gets two passes, one that flips it off and one
    // that flips it on, so it ends up drawn. A shape new to the layer gets one.
    const Boolean above = isUnderHigherKind(shape, kind);
    if (above) pass(shape);
    if (!statusFailed()) pass(shape);
}

void RBAND_REND_LAYER::removeShape(GEOM_COMP* shape, Ordinal kind) {
    ENGINE_ROUTINE;
    if (!shape || !isRegistered(shape, kind)) return;
    if (shape->viewKind() == GEOM_KIND_COMPOSITE) {
        // Done before the shape leaves the list, so a failure here leaves it registered.
        shape->setGCIdx(-1, -1);
        if (statusFailed()) return;
    }
    SHAPE_LIST* list = viewShapeList(kind);
    list->removeMember(shape);
    if (statusFailed()) return;
    // Another kind 1 member of the same group keeps the shared outline in place, so nothing is
    // erased. This mirrors forEachVisible, which draws one member for a run of the same group.
    Boolean covered = FALSE;
    if (kind == 1 && shape->rband_group > 0) {
        for (GEOM_COMP* member : membersOf(kind))
            if (member->rband_group == shape->rband_group) covered = TRUE;
    }
    if (statusFailed()) return;
    if (!covered && !isUnderLowerKind(shape, kind)) {
        if (!isUnderHigherKind(shape, kind)) {
            pass(shape, TRUE);
        } else if (GEOMETRY_HOST* host = geometryState().host; host && host->areUpdatesSuspended()) {
            // While the host suspends updates the shape also leaves the lens list and is erased at
            // once, instead of staying visible under the higher kind.
            if (SHAPE_LIST* lenses = viewShapeList(RBAND_KIND_LENS)) lenses->removeMember(shape);
            if (!statusFailed()) pass(shape, TRUE);
        } else {
            // Still shown under a higher kind: two passes redraw it and leave the record as it
            // was.
            pass(shape);
            if (!statusFailed()) pass(shape);
        }
    }
    // Asked anew rather than remembered, because the suspended case may just have taken the shape
    // off the lens list.
    if (!statusFailed() && !isUnderHigherKind(shape, kind)) shape->setRbandRendLayer(nullptr);
}

// Empties the lists and the record without any pass, so nothing is erased from the windows. The
// list objects stay for later use.
void RBAND_REND_LAYER::dropAllShapes() {
    ENGINE_ROUTINE;
    for (Ordinal kind = 1; static_cast<std::int32_t>(kind) <= lists_.viewCount(); ++kind) {
        for (GEOM_COMP* shape : membersOf(kind))
            if (shape->viewRbandRendLayer() == this) shape->setRbandRendLayer(nullptr);
        // Lets the remaining lists be emptied even after a failure.
        if (statusFailed()) openLevel();
        if (SHAPE_LIST* list = viewShapeList(kind)) list->removeAll();
    }
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (drawn_.viewFirst(&member, &found); found; drawn_.viewNext(&member, &found))
        delete static_cast<DRAWN_ITEM*>(member);
    drawn_.removeAll();
}

// Takes the first shape again each time instead of walking the list, because removeShape changes
// the list underneath. A failure leaves the rest registered.
void RBAND_REND_LAYER::removeAllShapes(Ordinal kind) {
    ENGINE_ROUTINE;
    while (GEOM_COMP* shape = viewFirstShape(kind)) {
        removeShape(shape, kind);
        if (statusFailed()) return;
    }
}

// Puts the new shape in the old one's place with the old one's group, then erases the old outline
// and draws the new. The passes are skipped when a lower kind draws the old shape. Nothing happens
// for null or identical shapes.
void RBAND_REND_LAYER::replaceShape(GEOM_COMP* old_shape, GEOM_COMP* new_shape, Ordinal kind) {
    ENGINE_ROUTINE;
    if (old_shape == new_shape || !old_shape || !new_shape) return;
    if (new_shape->isVertexBased()) {
        new_shape->dropCachedLoops(FALSE);
        if (statusFailed()) return;
    }
    if (!isRegistered(old_shape, kind)) return;
    Boolean replaced = FALSE;
    viewShapeList(kind)->replace(old_shape, new_shape, &replaced);
    if (statusFailed()) return;
    new_shape->rband_group = old_shape->rband_group;
    new_shape->setRbandRendLayer(this);
    if (statusFailed()) return;
    if (replaced && !isUnderLowerKind(old_shape, kind)) {
        pass(old_shape, TRUE);
        if (!statusFailed()) pass(new_shape);
        if (statusFailed()) return;
    }
    // The old shape keeps its layer while a higher kind still lists it.
    if (!isUnderHigherKind(old_shape, kind)) old_shape->setRbandRendLayer(nullptr);
}

// ---------------------------------------------------------------------------
// Redrawing

void RBAND_REND_LAYER::redrawShape(GEOM_COMP* shape, Boolean draw) {
    // Makes a single flipping pass: called on a drawn shape it takes the outline off, and a second
    // call puts it back. Shapes in no list are ignored.
    ENGINE_ROUTINE;
    if (!draw || !shape || !isRegisteredAnywhere(shape)) return;
    // Ends any outline loading still open on the shape before the pass starts a new one.
    shape->endLoadRubberBand(TRUE);
    if (!statusFailed()) pass(shape);
}

void RBAND_REND_LAYER::redrawShapeIn(GEOM_COMP* shape, const BBOX& picture_box, Boolean draw) {
    ENGINE_ROUTINE;
    if (!draw || !shape || !isRegisteredAnywhere(shape)) return;
    passIn(shape, picture_box);
}

// Flips the knots alone; the outline and its record stay as they are. The hidden flag is not
// consulted on this path.
void RBAND_REND_LAYER::drawKnotsOf(GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    if (!shape || !isRegisteredAnywhere(shape) || !showsKnots(shape)) return;
    toggle(ITEM_KIND::KNOTS, shape, FLOAT_POINT());
    if (!statusFailed()) forEachDrawer([&](RBAND_CANVAS_LAYER* drawer) { drawer->drawKnots(shape); });
}

// A dot belongs to no shape, so taking it off the record needs a call with exactly the same
// coordinates.
void RBAND_REND_LAYER::drawKnotMarkAt(const FLOAT_POINT& point) {
    ENGINE_ROUTINE;
    toggle(ITEM_KIND::DOT, nullptr, point);
    if (!statusFailed()) forEachDrawer([&](RBAND_CANVAS_LAYER* drawer) { drawer->drawKnotMarkAt(point); });
}

// ---------------------------------------------------------------------------
// The drawer

RBAND_CANVAS_LAYER::RBAND_CANVAS_LAYER(Q418_CANVAS* canvas, RBAND_REND_LAYER* layer) : canvas_(canvas), layer_(layer) {
    ENGINE_ROUTINE;
    if (layer_) layer_->addDrawer(this);
    // If registering failed the drawer carries on without a layer, so its destructor won't try to
    // unregister and paint does nothing.
    if (statusFailed()) layer_ = nullptr;
}

RBAND_CANVAS_LAYER::~RBAND_CANVAS_LAYER() {
    if (layer_) layer_->removeDrawer(this);
}

void RBAND_CANVAS_LAYER::drawShape(GEOM_COMP* shape) { drawClipped(shape, box_); }

// A picture box is first converted with this drawer's scale, while a window box is used as it is.
// Both are then cut to the drawer's own box, and an empty result draws nothing.
void RBAND_CANVAS_LAYER::drawShapeIn(GEOM_COMP* shape, const BBOX& box, Boolean picture_coordinates) {
    const BBOX zoomed = picture_coordinates ? rbandZoomedClip(box, scale_) : box;
    drawClipped(shape, zoomed.clippedTo(box_));
}

void RBAND_CANVAS_LAYER::paint(const BBOX& box) {
    ENGINE_ROUTINE;
    const BBOX clip = box.clippedTo(box_);
    if (!clip.isEmpty() && layer_) layer_->redrawAllIn(this, clip);
}

// Draws the outline, then a composite's frame in dashes, then the knots. The box limits only the
// outlines; drawKnots works with the drawer's whole box.
void RBAND_CANVAS_LAYER::drawClipped(GEOM_COMP* shape, const BBOX& box) {
    ENGINE_ROUTINE;
    if (!shape || box.isEmpty() || (layer_ && !layer_->isDrawable(shape))) return;
    // The loaders are handed edges one past the last pixel: right 99 becomes 100.
    const BBOX clip(box.top, box.left, box.right + 1, box.bottom + 1);
    drawOutline(shape, clip, shape->isDashedOutline() ? RBAND_PEN_DASHED : RBAND_PEN_SOLID);
    if (statusFailed()) return;
    if (shape->viewKind() == GEOM_KIND_COMPOSITE) {
        auto* composite = dynamic_cast<POLY_GC*>(shape);
        if (GEOM_COMP* frame = composite ? composite->viewFrameShape() : nullptr) drawOutline(frame, clip, RBAND_PEN_DASHED);
        if (statusFailed()) return;
    }
    if (!layer_ || !layer_->isRedrawingAll()) drawKnots(shape);
}

// Runs the shape's loader from init to end, drawing batch by batch until it reports completion.
// Without a canvas the loader still runs through, but nothing is shown.
void RBAND_CANVAS_LAYER::drawOutline(GEOM_COMP* shape, const BBOX& clip, std::int16_t style) {
    ENGINE_ROUTINE;
    OUTLINE_BUFFER* buffer = outlineBuffer();
    if (!buffer) return;
    POINT_ARRAY* points = buffer->points.get();
    shape->initForLoadRubberBand(scale_);
    shape->setRubberBandBox(clip);
    if (statusFailed()) return;
    Boolean complete = FALSE;
    Boolean carried = FALSE;  // the last point of an interconnected batch
    LONG_POINT joint;
    while (!complete) {
        Boolean interconnected = FALSE;
        unsigned long loops = 0;
        unsigned long* lengths = nullptr;
        shape->loadRubberBand(points, &interconnected, &complete, loops, &lengths);
        if (statusFailed()) break;
        // The smaller of the two counts is used, so no point is read beyond what both of them
        // cover.
        const std::int32_t delivered = std::min(points->viewPointCount(), points->viewMemberCount());
        if (delivered <= 0 || loops == 0 || !lengths) {
            if (!complete) break;  // a loader that gives nothing more ends here
            continue;
        }
        std::int32_t n = 0, polylines = 0, taken = 0;
        // An interconnected batch continues the line of the one before. If A, B, C is followed by
        // D, E, the second batch is drawn as C, D, E, which closes the gap between C and D.
        if (carried) buffer->shown[n++] = joint;
        for (unsigned long l = 0; l < loops && taken < delivered; ++l) {
            // Cuts the lengths to the points delivered: with 10 points and lengths 6 and 7, the
            // second polyline gets 4.
            const auto length = static_cast<std::int32_t>(std::min<unsigned long>(lengths[l], delivered - taken));
            for (std::int32_t i = 0; i < length; ++i) points->viewPointAt(taken + i, buffer->shown[n++]);
            // Only the first polyline holds the carried joint, so only its count grows by one.
            buffer->counts[polylines++] = length + (l == 0 && carried ? 1 : 0);
            taken += length;
        }
        if (polylines > 0 && canvas_) canvas_->drawPolylines(buffer->shown, buffer->counts, polylines, 1, style);
        // A joint is kept only if more batches will come, and the shared buffer is about to be
        // refilled, so the point is copied out.
        carried = interconnected && !complete && n > 0 ? TRUE : FALSE;
        if (carried) joint = buffer->shown[n - 1];
    }
    // The loading must be closed after a failure too, so a fresh level is opened for the closing
    // call.
    if (statusFailed()) openLevel();
    shape->endLoadRubberBand(FALSE);
}

// Loads knots in batches like outlines, but always for the drawer's whole box. Shapes whose knots
// are not allowed or not shown are skipped.
void RBAND_CANVAS_LAYER::drawKnots(GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    if (!shape || !shape->isKnotsAllowed() || !shape->isKnotsShown()) return;
    if (box_.isEmpty()) return;
    OUTLINE_BUFFER* buffer = outlineBuffer();
    if (!buffer) return;
    POINT_ARRAY* points = buffer->points.get();
    shape->initForLoadKnots(scale_);
    shape->setKnotBox(BBOX(box_.top, box_.left, box_.right + 1, box_.bottom + 1));
    Boolean complete = FALSE;
    while (!complete && !statusFailed()) {
        shape->loadKnots(points, &complete);
        if (statusFailed()) break;
        const std::int32_t delivered = std::min(points->viewPointCount(), points->viewMemberCount());
        if (delivered <= 0) {
            if (!complete) break;
            continue;
        }
        // Each knot a zero-length line: a dot as wide as the pen.
        std::int32_t n = 0, dots = 0;
        for (std::int32_t i = 0; i < delivered; ++i) {
            // A knot takes two slots, so a full batch of knots needs twice the room its points do.
            // The dots collected so far are drawn as soon as another pair would not fit.
            if (n + 2 > RBAND_POINT_BATCH) {
                if (canvas_) canvas_->drawPolylines(buffer->shown, buffer->counts, dots, RBAND_KNOT_PEN_WIDTH, RBAND_PEN_SOLID);
                n = dots = 0;
            }
            points->viewPointAt(i, buffer->shown[n]);
            buffer->shown[n + 1] = buffer->shown[n];
            buffer->counts[dots++] = 2;
            n += 2;
        }
        // Draws the dots left over since the last flush.
        if (dots > 0 && canvas_)
            canvas_->drawPolylines(buffer->shown, buffer->counts, dots, RBAND_KNOT_PEN_WIDTH, RBAND_PEN_SOLID);
    }
    if (statusFailed()) openLevel();
    shape->endLoadKnots();
}

// Takes window coordinates and applies no scale. Rounding goes down rather than towards zero, so
// -0.5 lands on pixel -1 and not on 0 together with 0.5. The doubled point makes a dot as wide as
// the knot pen.
void RBAND_CANVAS_LAYER::drawKnotMarkAt(const FLOAT_POINT& point) {
    if (!canvas_) return;
    LONG_POINT dot[2];
    dot[0] = LONG_POINT(static_cast<std::int32_t>(std::floor(point.x)), static_cast<std::int32_t>(std::floor(point.y)));
    dot[1] = dot[0];
    const std::int32_t count = 2;
    canvas_->drawPolylines(dot, &count, 1, RBAND_KNOT_PEN_WIDTH, RBAND_PEN_SOLID);
}
