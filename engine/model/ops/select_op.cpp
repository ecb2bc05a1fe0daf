/*
 * Turns a rubber-band gesture, or one direct perform, into changes of a picture's main and second
 * selection. Both routes borrow the picture's selections, layers and lists, hide the outlines,
 * select or deselect objects one by one, and end in finishChange. In a gesture the press handler
 * stores the position and the pick kind before the base class's routing reaches
 * noteConstructionStart; noteConstructionEnd then reads the rectangle's box and hands over to
 * pickLenses or pickRtops. The select and deselect helpers use the borrowed pointers untested, so
 * they may run only between borrowPictureParts and forgetPictureParts.
 */
#include "engine/model/ops/select_op.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <typeinfo>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_CONSTRUCTOR = "SELECT_OP::SELECT_OP( )";
constexpr const char* LOC_START = "SELECT_OP::noteConstructionStart( )";

// Rounds toward zero on both sides of it: 3.9 gives 3 and -1.7 gives -1, so this is not a floor
// for negative coordinates.
std::int32_t truncated(float v) { return static_cast<std::int32_t>(std::trunc(v)); }

// The sides go to BBOX in the order top, left, right, bottom. A region from 10.9 to 20.2 across is
// tested as 10 to 20.
BBOX regionBoxOf(LENS* lens) {
    FLOAT_BBOX f;
    lens->viewRegionFloatBBox(&f);
    return BBOX(truncated(f.top), truncated(f.left), truncated(f.right), truncated(f.bottom));
}

// A member as a graphic (null when it is none). Members are lenses nearly
// always: an exact type test is far cheaper than the cast's walk of the
// class tree.
GRAPHIC* asGraphic(PERS_OBJECT* object) {
    // The null test must come first, since typeid of a dereferenced null pointer throws. Classes
    // derived from LENS fail the exact test and take the cast, which finds them too.
    return object && typeid(*object) == typeid(LENS) ? static_cast<LENS*>(object) : dynamic_cast<GRAPHIC*>(object);
}

// The members of a persistent list in order (its cursor saved and restored).
template <class MEMBER>
std::vector<MEMBER*> membersOf(PERS_LINKED_LIST* list) {
    // The result is a copy, so a caller may change the list, or move its cursor, while it goes
    // through the members. A walk that fails midway returns what it had gathered; callers
    // therefore test the status before they use each member.
    ENGINE_ROUTINE;
    std::vector<MEMBER*> out;
    if (!list) return out;
    list->pushCursor();
    if (statusFailed()) return out;
    PERS_OBJECT* object = nullptr;
    Boolean found = FALSE;
    try {
        for (list->viewFirst(&object, &found); found && !statusFailed(); list->viewNext(&object, &found)) {
            // Members of another type are passed over silently; the order of the rest is kept.
            if (auto* member = dynamic_cast<MEMBER*>(object)) out.push_back(member);
        }
    } catch (const std::bad_alloc&) {
        // An error already on the stack is kept instead of being covered by this one.
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SELECT_OP: list walk");
    }
    // Reached after a failed or broken-off walk as well, because the exception is caught above:
    // each successful push gets its pop.
    list->popCursor();
    return out;
}

}  // namespace

// Each object is made only if the ones before it succeeded, so after a failure the later pointers
// stay null. noteConstructionStart tests all four before it starts a gesture.
SELECT_OP::SELECT_OP() {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    rectangle_ = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(SELECT_TEMPLATE_SIZE, SELECT_TEMPLATE_SIZE));
    if (statusFailed()) return;
    lens_hits_ = LENS_LIST::create(LOC_CONSTRUCTOR);
    if (!statusFailed()) rtop_hits_ = RTOP_LIST::create(LOC_CONSTRUCTOR);
    if (!statusFailed()) group_hits_ = GROUP_LIST::create(LOC_CONSTRUCTOR);
}

SELECT_OP::~SELECT_OP() {
    // The rectangle is ours, never GEOM_OP's to delete.
    if (shape_ == rectangle_) shape_ = nullptr;
    // The layer holds a plain pointer to the rectangle, so it has to let go before the delete.
    if (rectangle_ && rectangle_->viewRbandRendLayer())
        rectangle_->viewRbandRendLayer()->removeShape(rectangle_, RBAND_KIND_SELECTION);
    delete rectangle_;
    delete lens_hits_;
    delete rtop_hits_;
    delete group_hits_;
}

SELECT_OP* SELECT_OP::viewInstance() {
    // The initializer runs once, on the first call. If the allocation fails, null is kept and
    // later calls return it without a new attempt or a new report.
    static SELECT_OP* instance = [] {
        auto* op = new (std::nothrow) SELECT_OP;
        if (!op) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        return op;
    }();
    return instance;
}

// ---------------------------------------------------------------------------
// The picture's parts

bool SELECT_OP::borrowPictureParts(PICTURE* picture) noexcept {
    // Old pointers go first, so a null picture leaves none from an earlier use behind. Only the
    // two lists decide the answer; on false the other members may already be set, and the caller
    // has to forget them.
    forgetPictureParts();
    if (!picture) return false;
    picture_parts_of_ = picture;
    main_ = picture->viewSelection();
    second_ = picture->viewSecondSelection();
    rband_layer_ = picture->viewRbandRendLayer();
    region_layer_ = picture->viewRegionLayer();
    layer_lenses_ = picture->_viewLensList();
    layer_graphics_ = picture->_viewGraphicList();
    return layer_lenses_ && layer_graphics_;
}

// A null main_ also tells noteConstructionEnd that no gesture is under way.
void SELECT_OP::forgetPictureParts() noexcept {
    picture_parts_of_ = nullptr;
    main_ = second_ = nullptr;
    rband_layer_ = nullptr;
    region_layer_ = nullptr;
    layer_lenses_ = nullptr;
    layer_graphics_ = nullptr;
}

// ---------------------------------------------------------------------------
// Events

void SELECT_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    // Saved before the inversion, and before the routing below, which already reads the pick kind
    // when it decides whether to clear the selection.
    saved_pick_lenses_ = pick_lenses_;
    if (event.first_key == MODIFIER_ALT || event.second_key == MODIFIER_ALT) pick_lenses_ = !pick_lenses_;
    // Kept here because noteConstructionStart takes no position and noteConstructionBegin ignores
    // the point it is given.
    pending_press_ = event.position;
    _handleEvent(EVENT_DOWN, event, bred, is_op_completed);
    // A press that already completes the operation does not wait for the release to put the pick
    // kind back.
    if (*is_op_completed) pick_lenses_ = saved_pick_lenses_;
}

void SELECT_OP::handleEvent(DRAG_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    _handleEvent(EVENT_DRAG, event, bred, is_op_completed);
}

void SELECT_OP::handleEvent(UP_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    _handleEvent(EVENT_UP, event, bred, is_op_completed);
    // Restored only after the routing, since noteConstructionEnd still needs the inverted kind to
    // choose between lenses and RTOPs.
    pick_lenses_ = saved_pick_lenses_;
}

GEOM_COMP* SELECT_OP::noteConstructionStart() {
    ENGINE_ROUTINE;
    // The borrowing stands last in the test, so it happens only when the operation's own four
    // objects exist.
    if (!rectangle_ || !lens_hits_ || !rtop_hits_ || !group_hits_ || !borrowPictureParts(picture_)) {
        forgetPictureParts();
        reportInvalidInvocation(LOC_START);
        return nullptr;
    }
    down_point_ = LONG_POINT(truncated(pending_press_.x), truncated(pending_press_.y));

    const std::int16_t mode = main_->viewMode();
    const bool plain_press = !press_shift && !press_alt;
    // The first test is the ordinary replacing click. The other two keep the kinds apart and hold
    // even with Shift down or the replace flag off: Shift with a lens pick over selected RTOPs
    // still clears, while Shift over selected lenses adds to them.
    const bool clear = (plain_press && replace_) ||
                       (pick_lenses_ && (mode == SELECTION_RTOPS || mode == SELECTION_REGION)) ||
                       (!pick_lenses_ && mode != SELECTION_RTOPS);
    if (clear) {
        picture_->dropSelection(FALSE);
        if (!statusFailed()) second_->clear(TRUE);
        // The parts stay borrowed on this return; noteConstructionFailure forgets them.
        if (statusFailed()) return nullptr;
    }

    // The template spans (p, p + 5); the press places the rectangle over the
    // pointer from there on. It is drawn while it is dragged.
    rectangle_->setStrokeMode(FALSE);
    // One rectangle serves every gesture, so it is prepared again and its cached loops are dropped
    // before it gets new corners. A press at (10.7, 20.2) gives the corners (10, 20) and (15, 25).
    rectangle_->initForConstruction();
    if (!statusFailed()) rectangle_->dropCachedLoops(TRUE);
    if (!statusFailed())
        rectangle_->setCorners(down_point_, LONG_POINT(down_point_.x + SELECT_TEMPLATE_SIZE,
                                                       down_point_.y + SELECT_TEMPLATE_SIZE));
    if (!statusFailed()) rband_layer_->addShape(rectangle_, RBAND_KIND_SELECTION, 0);
    if (statusFailed()) return nullptr;  // the abort takes the rectangle off again
    return rectangle_;
}

void SELECT_OP::noteConstructionEnd() {
    ENGINE_ROUTINE;
    if (shape_ == rectangle_) shape_ = nullptr;  // never GEOM_OP's to delete
    // Without borrowed parts there is no selection to change, and the calls below would go through
    // null pointers.
    if (!rectangle_ || !main_) return;
    rectangle_->endConstruction();
    // The box is read after the construction has ended and before the picking, which compares
    // every candidate with it.
    if (!statusFailed()) rectangle_->viewBBox(rectangle_box_);
    // The outlines are hidden while the picks add and remove shapes on the layer; finishChange
    // shows the resulting set.
    if (!statusFailed()) picture_parts_of_->hideSelectionShapes();
    if (statusFailed()) {
        if (theSession) theSession->updateCursors();
        return;
    }

    const BBOX& b = rectangle_box_;
    const bool is_drag = !b.isEmpty() && (b.right - b.left >= SELECT_DRAG_SIZE || b.bottom - b.top >= SELECT_DRAG_SIZE);
    // A click with topmost-only picking off gathers as many hits as a drag. pickRtops gets both
    // flags because it still treats the further hits of such a click differently.
    const bool every_hit = is_drag || !topmost_only_;
    if (pick_lenses_) pickLenses(every_hit);
    else pickRtops(is_drag, every_hit);
    if (statusFailed()) {
        if (theSession) theSession->updateCursors();
        return;
    }

    rectangle_->dropCachedLoops(TRUE);
    if (!statusFailed()) rband_layer_->removeShape(rectangle_, RBAND_KIND_SELECTION);
    if (!statusFailed()) finishChange();
    // Comes last, because finishChange still needs the picture and its region layer.
    forgetPictureParts();
}

void SELECT_OP::noteConstructionFailure() {
    ENGINE_ROUTINE;
    // The clean-up runs on a level of its own; the failure stays.
    if (statusFailed()) openLevel();
    if (shape_ == rectangle_) shape_ = nullptr;
    if (rectangle_) {
        rectangle_->dropCachedLoops(TRUE);
        // The layer is asked of the rectangle and not taken from rband_layer_, which is null when
        // noteConstructionStart refused the gesture. A rectangle that is on no layer is left
        // alone.
        if (RBAND_REND_LAYER* layer = rectangle_->viewRbandRendLayer())
            layer->removeShape(rectangle_, RBAND_KIND_SELECTION);
        rectangle_->endConstruction();
    }
    // A failed press or drag may have left the kind inverted. Restoring it twice does no harm, as
    // the saved value changes only at a press.
    pick_lenses_ = saved_pick_lenses_;
    forgetPictureParts();
    forgetShape();
}

// Needs the borrowed parts and expects the outlines to be hidden. The session is told last, when
// the selection and the display are settled; without a session only the display part is done.
void SELECT_OP::finishChange() {
    ENGINE_ROUTINE;
    picture_parts_of_->showSelectionShapes();
    if (statusFailed()) return;
    if (region_layer_) region_layer_->flushDisplay();
    if (theSession) {
        theSession->noteSelectionChange(TRUE);
        theSession->updateCursors();
    }
}

// ---------------------------------------------------------------------------
// Picking

void SELECT_OP::pickLenses(bool every_hit) {
    ENGINE_ROUTINE;
    lens_hits_->removeAll();
    group_hits_->removeAll();
    if (statusFailed()) return;

    // The hits above the topmost layer entry, topmost first (the first hit
    // alone for a click). The list's member array is scanned from the top;
    // a list without one (kept in a file) is walked from the bottom.
    std::vector<LENS*> hits;
    // The hits that stand for themselves and the groups hit, as the hit
    // lists hold them (reserved for every hit: no allocation later).
    std::vector<LENS*> singles;
    std::vector<GROUP*> groups;
    try {
        if (const std::vector<PERS_OBJECT*>* members = layer_lenses_->viewMemberArray()) {
            for (auto it = members->rbegin(); it != members->rend(); ++it) {
                GRAPHIC* graphic = asGraphic(*it);
                if (!graphic) continue;
                // Tested before isLens, because a flagged entry ends the search whatever its type,
                // and is itself no hit.
                if (graphic->layer_flag) break;
                if (!graphic->isLens()) continue;
                auto* lens = static_cast<LENS*>(graphic);
                if (!regionBoxOf(lens).meets(rectangle_box_)) continue;
                hits.push_back(lens);
                if (!every_hit) break;
            }
        } else if (!statusFailed()) {
            PERS_LINKED_LIST* list = layer_lenses_;
            list->pushCursor();
            // Leaves without a pop, since the push did not succeed.
            if (statusFailed()) return;
            try {
                PERS_OBJECT* object = nullptr;
                Boolean found = FALSE;
                for (list->viewFirst(&object, &found); found && !statusFailed(); list->viewNext(&object, &found)) {
                    GRAPHIC* graphic = asGraphic(object);
                    if (!graphic) continue;
                    if (graphic->layer_flag) {
                        // Walking upward, each flagged entry discards what was found below it.
                        // With A, B (flagged), C, D from bottom to top and all under the
                        // rectangle, C and D remain and are reversed to D, C, the same as the scan
                        // from the top gives.
                        hits.clear();
                        continue;
                    }
                    if (!graphic->isLens()) continue;
                    auto* lens = static_cast<LENS*>(graphic);
                    if (regionBoxOf(lens).meets(rectangle_box_)) hits.push_back(lens);
                }
            } catch (const std::bad_alloc&) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SELECT_OP::noteConstructionEnd( )");
            }
            list->popCursor();
            std::reverse(hits.begin(), hits.end());
            // The topmost hit is known only at the end of an upward walk, so a click is cut down
            // to one hit here.
            if (!every_hit && hits.size() > 1) hits.erase(hits.begin() + 1, hits.end());
        }
        // With the space reserved, the push_back calls below cannot throw outside this try block.
        singles.reserve(hits.size());
        groups.reserve(hits.size());
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SELECT_OP::noteConstructionEnd( )");
    }
    if (statusFailed()) return;

    for (LENS* lens : hits) {
        if (auto* group = static_cast<GROUP*>(lens->viewGroup())) {
            // groups holds what the group hit list holds.
            if (std::find(groups.begin(), groups.end(), group) == groups.end()) {
                // The group enters the vector only once the list has taken it, which keeps the two
                // in step for the duplicate test.
                group_hits_->addAtEnd(group);
                if (!statusFailed()) groups.push_back(group);
            }
        } else {
            lens_hits_->addAtEnd(lens);
            if (!statusFailed()) singles.push_back(lens);
        }
        if (statusFailed()) return;
        if (!every_hit) break;
    }

    // Single lenses are toggled first, topmost first, then the groups from the lowest up. If the
    // hits are a lens of group G1, a lone lens L and a lens of group G2, the order is L, G2, G1.
    for (LENS* lens : singles) {
        if (statusFailed()) return;
        toggleLens(lens);
        if (!statusFailed()) takeOutOfSecond(lens);
    }
    for (auto it = groups.rbegin(); it != groups.rend() && !statusFailed(); ++it) {
        toggleGroup(*it);
        if (!statusFailed()) takeOutOfSecond(*it);
    }
}

// Has no member array to scan, so the graphic list is walked from the bottom, with a flagged entry
// discarding the hits below it.
void SELECT_OP::pickRtops(bool is_drag, bool every_hit) {
    ENGINE_ROUTINE;
    rtop_hits_->removeAll();
    if (statusFailed()) return;
    std::vector<RTOP*> hits;
    try {
        for (GRAPHIC* graphic : membersOf<GRAPHIC>(layer_graphics_)) {
            if (graphic->layer_flag) {
                hits.clear();
                continue;
            }
            if (!graphic->isRtop()) continue;
            BBOX box;
            // An RTOP is compared by its box as rendered in this picture, which is why the picture
            // is passed.
            graphic->viewRenderedBox(picture_parts_of_, &box);
            if (statusFailed()) return;
            if (box.meets(rectangle_box_)) hits.push_back(static_cast<RTOP*>(graphic));
        }
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SELECT_OP::noteConstructionEnd( )");
    }
    if (statusFailed()) return;
    // Turns the bottom-up order round, so the first entry of the hit list is the topmost RTOP and
    // a topmost-only click stops after it.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        rtop_hits_->addAtEnd(*it);
        if (statusFailed()) return;
        if (!every_hit) break;
    }
    bool first = true;
    for (RTOP* rtop : membersOf<RTOP>(rtop_hits_)) {
        if (statusFailed()) return;
        // For a click with topmost-only off over A, B and C from the top, A is toggled and B and C
        // go to the second selection. A drag over the same three toggles them all.
        if (is_drag || first) {
            toggleRtop(rtop);
            if (!statusFailed()) takeOutOfSecond(rtop);
        } else {
            second_->addRtop(rtop, TRUE);
        }
        first = false;
    }
}

// The selected word only picks the direction. selectLens and deselectLens then ask the main
// selection itself and return unchanged when it already agrees.
void SELECT_OP::toggleLens(LENS* lens) {
    if (lens->selected) deselectLens(lens);
    else selectLens(lens);
}

void SELECT_OP::toggleGroup(GROUP* group) {
    ENGINE_ROUTINE;
    const std::vector<GRAPHIC*> members = group->viewMembers();
    // An empty group has no first member to read, so it is left as it is.
    if (statusFailed() || members.empty()) return;
    if (members.front()->selected) deselectGroup(group);
    else selectGroup(group);
}

void SELECT_OP::toggleRtop(RTOP* rtop) {
    if (rtop->selected) deselectRtop(rtop);
    else selectRtop(rtop);
}

// ---------------------------------------------------------------------------
// Selecting one object

void SELECT_OP::showLens(LENS* lens) {
    ENGINE_ROUTINE;
    // A lens that lies before the picture's root mark resets the mark. This comes ahead of the
    // region test, so it happens for a lens without a region too.
    if (picture_parts_of_->viewRootMark()) {
        Boolean at_or_after = FALSE;
        picture_parts_of_->isAtOrAfterRootMark(lens, &at_or_after);
        if (statusFailed()) return;
        if (!at_or_after) picture_parts_of_->resetRootMark();
    }
    REGION* region = lens->viewRegion();
    if (!region) return;
    if (GEOM_COMP* shape = region->viewShape()) {
        if (shape->isVertexBased()) shape->dropCachedLoops(TRUE);
        if (!statusFailed()) rband_layer_->addShape(shape, RBAND_KIND_SELECTION, FALSE);
        if (statusFailed()) return;
    }
    // A paste mask's outline is added only while the picture shows paste masks; a gray mask's is
    // added regardless.
    if ((region->hasPasteMask() && picture_parts_of_->paste_masks_shown) || region->hasGrayMask()) {
        GEOM_COMP* mask = nullptr;
        region->viewMaskShape(&mask);
        if (mask && !statusFailed()) rband_layer_->addShape(mask, RBAND_KIND_SELECTION, FALSE);
        if (statusFailed()) return;
    }
    if (region_layer_) region_layer_->addRegion(region, FALSE);
}

void SELECT_OP::hideLens(LENS* lens) {
    ENGINE_ROUTINE;
    REGION* region = lens->viewRegion();
    if (!region) return;
    if (GEOM_COMP* shape = region->viewShape()) rband_layer_->removeShape(shape, RBAND_KIND_SELECTION);
    if (statusFailed()) return;
    // Has to be the same condition as in showLens, so that the mask outline added there is found
    // and removed here.
    if ((region->hasPasteMask() && picture_parts_of_->paste_masks_shown) || region->hasGrayMask()) {
        GEOM_COMP* mask = nullptr;
        region->viewMaskShape(&mask);
        if (mask && !statusFailed()) rband_layer_->removeShape(mask, RBAND_KIND_SELECTION);
        if (statusFailed()) return;
    }
    if (region_layer_) region_layer_->removeRegion(region, FALSE);
}

// The outline goes up before the lens is added, so a failure in showLens leaves the main selection
// without the lens.
void SELECT_OP::selectLens(LENS* lens) {
    ENGINE_ROUTINE;
    if (main_->isLensSelected(lens)) return;
    showLens(lens);
    if (!statusFailed()) main_->addLens(lens, FALSE);
    if (!statusFailed()) lens->resetTransformCenters();
}

void SELECT_OP::deselectLens(LENS* lens) {
    ENGINE_ROUTINE;
    if (!main_->isLensSelected(lens)) return;
    hideLens(lens);
    if (!statusFailed()) main_->removeLens(lens, FALSE);
    if (!statusFailed()) lens->resetTransformCenters();
}

// Each member lens is shown on its own, but the main selection receives the group as one entry.
// selectLens is not used here, as it would add every member lens singly as well.
void SELECT_OP::selectGroup(GROUP* group) {
    ENGINE_ROUTINE;
    if (main_->isGroupSelected(group)) return;
    const std::vector<GRAPHIC*> members = group->viewMembers();
    if (statusFailed()) return;
    for (GRAPHIC* member : members) {
        if (!member->isLens()) continue;
        showLens(static_cast<LENS*>(member));
        if (!statusFailed()) member->resetTransformCenters();
        if (statusFailed()) return;
    }
    main_->add(group, FALSE);
}

void SELECT_OP::deselectGroup(GROUP* group) {
    ENGINE_ROUTINE;
    if (!main_->isGroupSelected(group)) return;
    const std::vector<GRAPHIC*> members = group->viewMembers();
    if (statusFailed()) return;
    for (GRAPHIC* member : members) {
        if (!member->isLens()) continue;
        hideLens(static_cast<LENS*>(member));
        if (statusFailed()) return;
    }
    main_->removeGroup(group, FALSE);
}

// An RTOP may have no shape; it is then selected without an outline. No region is involved, so
// only the rubber-band layer is touched.
void SELECT_OP::selectRtop(RTOP* rtop) {
    ENGINE_ROUTINE;
    if (main_->isRtopSelected(rtop)) return;
    GEOM_COMP* shape = nullptr;
    rtop->viewShape(&shape);
    if (shape && !statusFailed()) {
        if (shape->isVertexBased()) shape->dropCachedLoops(TRUE);
        if (!statusFailed()) rband_layer_->addShape(shape, RBAND_KIND_SELECTION, FALSE);
    }
    if (!statusFailed()) main_->addRtop(rtop, FALSE);
    if (!statusFailed()) rtop->resetTransformCenters();
}

void SELECT_OP::deselectRtop(RTOP* rtop) {
    ENGINE_ROUTINE;
    if (!main_->isRtopSelected(rtop)) return;
    GEOM_COMP* shape = nullptr;
    rtop->viewShape(&shape);
    if (shape && !statusFailed()) rband_layer_->removeShape(shape, RBAND_KIND_SELECTION);
    if (!statusFailed()) main_->removeRtop(rtop, FALSE);
    if (!statusFailed()) rtop->resetTransformCenters();
}

// Called after each toggle, whichever way it went. An object just deselected is not in the main
// selection, so it fails the first lookup and keeps its place in the second.
void SELECT_OP::takeOutOfSecond(GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    const std::int16_t mode = second_->viewMode();
    // Taking it out of the second selection clears the selected word, which
    // belongs to the main selection's member: it is set again.
    if (graphic->isLens() && (mode == SELECTION_LENSES || mode == SELECTION_MIXED)) {
        auto* lens = static_cast<LENS*>(graphic);
        if (!main_->isLensSelected(lens) || !second_->isLensSelected(lens)) return;
        second_->removeLens(lens, TRUE);
        lens->selected = 1;
    } else if (graphic->isRtop() && mode == SELECTION_RTOPS) {
        auto* rtop = static_cast<RTOP*>(graphic);
        if (!main_->isRtopSelected(rtop) || !second_->isRtopSelected(rtop)) return;
        second_->removeRtop(rtop, TRUE);
        rtop->selected = 1;
    } else if (graphic->isGroup() && (mode == SELECTION_GROUPS || mode == SELECTION_MIXED)) {
        auto* group = static_cast<GROUP*>(graphic);
        if (!main_->isGroupSelected(group) || !second_->isGroupSelected(group)) return;
        second_->removeGroup(group, TRUE);
        // A group's state is read from its members' words, so all of them are set again, not one
        // word as for a lens or an RTOP.
        if (!statusFailed()) group->setMembersSelected(TRUE);
    }
}

// ---------------------------------------------------------------------------
// Direct use

void SELECT_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    // The destructor runs on every way out, early returns included, so given objects and borrowed
    // pointers cannot leak into the next perform.
    struct FORGET {
        SELECT_OP* op;
        ~FORGET() {
            op->given_graphic_ = nullptr;
            op->given_group_ = nullptr;
            op->given_graphics_ = nullptr;
            op->given_groups_ = nullptr;
            op->forgetPictureParts();
            if (statusFailed() && theSession) theSession->updateCursors();
        }
    } forget{this};
    // A null window, or a picture without its lists, ends the perform with the selection unchanged
    // and no error reported here.
    if (!borrowPictureParts(picture) || !picture->viewGroupList()) {
        if (theSession) theSession->updateCursors();
        return;
    }
    // Selecting all starts from an empty selection, so its result does not depend on what was
    // selected before. Adding and removing build on what is there.
    if (select_mode_ == SELECT_MODE_ALL || select_mode_ == SELECT_MODE_CLEAR) {
        picture->dropSelection(FALSE);
        if (!statusFailed()) second_->clear(TRUE);
        if (statusFailed()) return;
    }
    picture->hideSelectionShapes();
    if (statusFailed()) return;
    switch (select_mode_) {
        case SELECT_MODE_ADD:
            addGiven();
            break;
        case SELECT_MODE_REMOVE:
            removeGiven();
            break;
        case SELECT_MODE_ALL:
            selectAll();
            break;
        // Clearing has been done above by now; any other mode value changes no selection and only
        // goes through the hide and the show.
        default:
            break;
    }
    if (!statusFailed()) finishChange();
}

// The second selection gives the object up first, because that removal clears the selected word. A
// graphic that is neither lens nor RTOP is ignored; groups come in through addGroup.
void SELECT_OP::addGraphic(GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    if (graphic->isLens()) {
        auto* lens = static_cast<LENS*>(graphic);
        if (second_->isLensSelected(lens)) second_->removeLens(lens, TRUE);
        if (!statusFailed()) selectLens(lens);
    } else if (graphic->isRtop()) {
        auto* rtop = static_cast<RTOP*>(graphic);
        if (second_->isRtopSelected(rtop)) second_->removeRtop(rtop, TRUE);
        if (!statusFailed()) selectRtop(rtop);
    }
}

// The object enters the second selection before it leaves the main one, so if that add fails it
// stays selected. It is added even when the main selection did not hold it.
void SELECT_OP::removeGraphic(GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    if (graphic->isRtop()) {
        auto* rtop = static_cast<RTOP*>(graphic);
        second_->addRtop(rtop, TRUE);
        if (!statusFailed()) deselectRtop(rtop);
    } else if (graphic->isLens()) {
        auto* lens = static_cast<LENS*>(graphic);
        second_->addLens(lens, TRUE);
        if (!statusFailed()) deselectLens(lens);
    }
}

void SELECT_OP::addGroup(GROUP* group) {
    ENGINE_ROUTINE;
    if (second_->isGroupSelected(group)) second_->removeGroup(group, TRUE);
    if (!statusFailed()) selectGroup(group);
}

void SELECT_OP::removeGroup(GROUP* group) {
    ENGINE_ROUTINE;
    second_->add(group, TRUE);
    if (!statusFailed()) deselectGroup(group);
}

void SELECT_OP::addGiven() {
    ENGINE_ROUTINE;
    if (given_graphic_) addGraphic(given_graphic_);
    if (!statusFailed() && given_group_) addGroup(given_group_);
    if (statusFailed()) return;
    // The single graphic and the single group are both handled, but of the two lists only one: a
    // group list that is set, even an empty one, keeps the graphic list from being read.
    if (given_groups_) {
        for (GROUP* group : membersOf<GROUP>(given_groups_)) {
            if (statusFailed()) return;
            addGroup(group);
        }
    } else if (given_graphics_) {
        for (GRAPHIC* graphic : membersOf<GRAPHIC>(given_graphics_)) {
            if (statusFailed()) return;
            addGraphic(graphic);
        }
    }
}

void SELECT_OP::removeGiven() {
    ENGINE_ROUTINE;
    if (given_graphic_) removeGraphic(given_graphic_);
    if (!statusFailed() && given_group_) removeGroup(given_group_);
    if (statusFailed()) return;
    if (given_groups_) {
        // The copy made by membersOf is walked, so a given list that became shorter through the
        // deselecting would still be worked through to its end.
        for (GROUP* group : membersOf<GROUP>(given_groups_)) {
            if (statusFailed()) return;
            removeGroup(group);
        }
    } else if (given_graphics_) {
        for (GRAPHIC* graphic : membersOf<GRAPHIC>(given_graphics_)) {
            if (statusFailed()) return;
            removeGraphic(graphic);
        }
    }
}

void SELECT_OP::selectAll() {
    ENGINE_ROUTINE;
    // Groups come first and lenses that belong to one are skipped below. With L1 and L2 grouped
    // and L3 alone, the group and L3 are selected. The lenses of a group passed over here are not
    // selected singly either.
    for (GROUP* group : membersOf<GROUP>(picture_parts_of_->viewGroupList())) {
        if (statusFailed()) return;
        // A group without members cannot be selected (the selection refuses
        // it); it is passed over instead of ending the command.
        if (group->viewMembers().empty() || group->hasLayerFlagMember()) continue;
        selectGroup(group);
    }
    for (LENS* lens : membersOf<LENS>(layer_lenses_)) {
        if (statusFailed()) return;
        // A flagged lens is only skipped and does not bound the walk as it does in pickLenses: of
        // A, B (flagged) and C, both A and C are selected.
        if (lens->viewGroup() || lens->layer_flag) continue;
        selectLens(lens);
    }
}
