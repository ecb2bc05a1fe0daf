/*
 * Takes graphics, groups, regions, single ops, lens masks and shadows out of a picture. Each
 * performOn gets the picture from its controller and does nothing without one; changes to graphics
 * are gathered in a CHANGED_AREA, so that the display is updated once after the loop and not per
 * item. removeGraphic and removeGroupWithMembers do the actual removal, and the ops make the
 * selection let go of an item before calling them. Errors are read from the status stack after the
 * calls: an op returns at a failure, and what it had already removed stays removed.
 */
#include "engine/model/ops/delete_ops.h"

#include <vector>

#include "engine/foundation/core/linked_list.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_shadow.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"

namespace {

// The two boxes an op collects from the picture's change notes: what to
// render again (r) and what to redisplay (s).
struct CHANGED_AREA {
    BBOX r;
    BBOX s;

    // Notes a change of graphic (null: after the last) over area and grows
    // the totals by the boxes the picture answers.
    void note(PICTURE* picture, GRAPHIC* graphic, const BBOX& area, Boolean whole) {
        BBOX a, b;
        // The two answered boxes are joined to the totals, which enclose all changes so far: notes
        // over columns 0 to 10 and 90 to 100 lead to one update over 0 to 100.
        picture->noteGraphicChange(graphic, static_cast<BRED_OP*>(nullptr), area, &a, &b, whole);
        r.expandToInclude(a);
        s.expandToInclude(b);
    }
    void update(PICTURE* picture) { picture->updateArea(&r, &s); }
};

// The members of a list in order (the list's cursor is kept); empty after
// a failure.
std::vector<void*> membersOf(LINKED_LIST* list) {
    ENGINE_ROUTINE;
    std::vector<void*> out;
    if (!list) return out;
    list->pushCursor();
    if (statusFailed()) return out;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found)) out.push_back(member);
    // The cursor goes back before the status is tested, so it is restored after a failed walk as
    // well.
    list->popCursor();
    // A walk that failed part way gives no members at all, so callers never work on half a list.
    if (statusFailed()) out.clear();
    return out;
}

// The first member of a list, null when it is empty.
template <class T>
T* firstOf(LINKED_LIST* list) {
    // Unlike membersOf, this does not save the list's cursor. It serves loops that remove the
    // member they got and ask again, so each pass starts at the head and the loop ends when the
    // list is empty.
    if (!list || list->viewCount() <= 0) return nullptr;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&member, &found);
    // The list holds untyped pointers, so T must be the type the members were stored as; nothing
    // checks it here.
    return found ? static_cast<T*>(member) : nullptr;
}
template <class T>
T* firstOf(PERS_LINKED_LIST* list) {
    if (!list || list->viewCount() <= 0) return nullptr;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&member, &found);
    // These members are checked: a first member that is not a T gives null, which ends a caller's
    // loop even when others follow it.
    return found ? dynamic_cast<T*>(member) : nullptr;
}

// Takes one lens or RTOP out of the picture and deletes it (see the header).
void removeGraphic(PICTURE* picture, GRAPHIC* graphic, Boolean whole, CHANGED_AREA& area) {
    ENGINE_ROUTINE;
    GRAPHIC* next = nullptr;
    // The follower has to be found while the graphic still has its place in the stacking order. It
    // carries the damage once the graphic is gone, and it is null when the graphic was the last.
    picture->viewGraphicAfter(graphic, &next);
    if (statusFailed()) return;
    BBOX rendered;
    // The box is also taken before the removal, since it tells where the graphic was shown.
    graphic->viewRenderedBox(picture, &rendered);
    if (statusFailed()) return;
    // A member of a group that is not going with it leaves the group.
    if (auto* group = dynamic_cast<GROUP*>(graphic->viewGroup())) {
        // This matters for a lens deleted by itself out of a group that stays. When
        // removeGroupWithMembers calls, the member's group link is already cleared and this step
        // is skipped.
        if (GRAPHIC_LIST* members = group->viewMemberList()) members->removeMember(graphic);
        if (statusFailed()) return;
        graphic->clearGroup();
    }
    auto* lens = dynamic_cast<LENS*>(graphic);
    auto* rtop = dynamic_cast<RTOP*>(graphic);
    if (!lens && !rtop) {
        // Only lenses and RTOPs stand in a graphic list.
        reportInvalidInvocation("DELETE_OP::performOn( BRED * )");
        return;
    }
    if (lens) picture->removeLens(lens);
    else picture->removeRtop(rtop);
    if (statusFailed()) return;
    picture->dropGraphicCache(graphic);
    // The graphic is out of the picture by now but not yet deleted; the note names the follower
    // and uses the box saved above.
    area.note(picture, next, rendered, whole);
    if (statusFailed()) return;
    if (lens) deleteLensWithRegion(lens);
    else delete graphic;
}

// Takes a group out of the picture's group list and deletes it with every
// member (a member group with its own).
void removeGroupWithMembers(PICTURE* picture, GROUP* group, CHANGED_AREA& area) {
    ENGINE_ROUTINE;
    picture->removeGroup(group);
    if (statusFailed()) return;
    GRAPHIC_LIST* members = group->viewMemberList();
    // Each pass takes the head off the member list, so the loop ends when the group is empty. The
    // group itself is deleted last, because its member list is in use until then.
    while (GRAPHIC* member = firstOf<GRAPHIC>(members)) {
        members->removeMember(member);
        if (statusFailed()) return;
        member->clearGroup();
        // For a group holding lens A and an inner group with lens B, A is deleted first, then B,
        // then the inner group and finally the outer one. All of them add to the same area.
        if (auto* inner = dynamic_cast<GROUP*>(member)) removeGroupWithMembers(picture, inner, area);
        else removeGraphic(picture, member, TRUE, area);
        if (statusFailed()) return;
    }
    delete group;
}

// The changed objects written to the picture's file (nothing in memory).
void writeChanges(PICTURE* picture) {
    if (picture->hasObjectFile()) picture->flushObjects();
}

// One graphic changed over a box: noted, the area updated and the changes
// written.
void redrawChange(PICTURE* picture, GRAPHIC* graphic, const BBOX& box) {
    ENGINE_ROUTINE;
    CHANGED_AREA area;
    // Grows an empty area by this one change, so the update covers just what the picture answers
    // for it.
    area.note(picture, graphic, box, FALSE);
    area.update(picture);
    writeChanges(picture);
}

}  // namespace

// ---------------------------------------------------------------------------
// DELETE_ALL_OP

DELETE_ALL_OP::DELETE_ALL_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void DELETE_ALL_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    controller_ = bred;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (!picture) return;
    SELECTION* selection = picture->viewSelection();
    if (picture->viewRootMark()) picture->resetRootMark();
    // The outline is hidden while the objects it stands for still exist.
    picture->hideSelectionOutline();
    if (statusFailed()) return;
    REGION_LAYER* region_layer = picture->viewRegionLayer();
    if (region_layer) region_layer->removeAllRegions(TRUE);
    if (statusFailed()) return;
    // The selection lets go before what it holds is deleted.
    selection->clear(TRUE);
    // The groups first: their members stay in the graphic list.
    GROUP_LIST* groups = picture->viewGroupList();
    while (GROUP* group = firstOf<GROUP>(groups)) {
        picture->removeGroup(group);
        if (statusFailed()) return;
        delete group;
    }
    CHANGED_AREA area;
    GRAPHIC_LIST* graphics = picture->_viewGraphicList();
    // The head is removed until the list is empty. With graphics A, B and C the damage is noted on
    // B, then on C, then on null for the last one.
    while (GRAPHIC* graphic = firstOf<GRAPHIC>(graphics)) {
        removeGraphic(picture, graphic, FALSE, area);
        if (statusFailed()) return;
    }
    if (picture->hasReplayLimit()) picture->clearReplayLimit();
    if (statusFailed()) return;
    area.update(picture);
    if (region_layer) region_layer->flushDisplay();
    // Reached only when the removals succeeded; a perform that stopped earlier writes nothing
    // here.
    if (!statusFailed()) writeChanges(picture);
}

// ---------------------------------------------------------------------------
// DELETE_OP

DELETE_OP::DELETE_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

// The selection mode decides what goes: a region with its outline, lenses and groups, or RTOPs.
// Another mode deletes nothing but still flushes the region layer and stores the selections.
void DELETE_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    controller_ = bred;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (!picture) return;
    if (picture->viewRootMark()) picture->resetRootMark();
    SELECTION* selection = picture->viewSelection();
    REGION_LAYER* region_layer = picture->viewRegionLayer();
    const std::int16_t mode = selection->viewMode();
    CHANGED_AREA area;
    if (mode == SELECTION_REGION) {
        // Only the outline and the region go: no graphic changes.
        REGION* region = selection->viewRegion();
        // The region and its shape are fetched now because the selection is cleared before they
        // are deleted.
        GEOM_COMP* shape = region ? region->viewShape() : nullptr;
        picture->hideSelectionOutline();
        if (statusFailed()) return;
        if (region_layer) region_layer->removeAllRegions(FALSE);
        if (statusFailed()) return;
        selection->clear(TRUE);
        // Only a region the selection tool made is the selection's own.
        if (!region || !region->isAttached()) {
            // The shape is deleted on its own, through the pointer taken earlier. Without a region
            // both pointers are null and the deletes do nothing. An attached region is left alone,
            // as it is not the selection's to delete.
            delete region;
            delete shape;
        }
    } else if (mode == SELECTION_LENSES || mode == SELECTION_GROUPS || mode == SELECTION_MIXED) {
        picture->hideSelectionOutline();
        if (statusFailed()) return;
        if (region_layer) region_layer->removeAllRegions(FALSE);
        if (statusFailed()) return;
        // The selection drops the lens first, which also shortens the list this loop reads;
        // otherwise the next pass would find a deleted lens.
        while (LENS* lens = firstOf<LENS>(selection->viewLensList())) {
            selection->removeLens(lens, TRUE);
            if (statusFailed()) return;
            removeGraphic(picture, lens, TRUE, area);
            if (statusFailed()) return;
        }
        // The groups come after the single lenses. A selected lens that is also a member of a
        // selected group has left that group in removeGraphic, so it is not met a second time
        // here.
        while (GROUP* group = firstOf<GROUP>(selection->viewGroupList())) {
            selection->removeGroup(group, TRUE);
            if (statusFailed()) return;
            removeGroupWithMembers(picture, group, area);
            if (statusFailed()) return;
        }
        area.update(picture);
    } else if (mode == SELECTION_RTOPS) {
        picture->hideSelectionOutline();
        if (statusFailed()) return;
        // Works like the lens loop, but the regions on the region layer are not removed in this
        // mode.
        while (RTOP* rtop = firstOf<RTOP>(selection->viewRtopList())) {
            selection->removeRtop(rtop, TRUE);
            if (statusFailed()) return;
            removeGraphic(picture, rtop, TRUE, area);
            if (statusFailed()) return;
        }
        area.update(picture);
    }
    if (region_layer) region_layer->flushDisplay();
    if (statusFailed()) return;
    picture->storeSelections();
}

// ---------------------------------------------------------------------------
// DELETE_OPS_OP

DELETE_OPS_OP::DELETE_OPS_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void DELETE_OPS_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    controller_ = bred;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (!picture || !graphic_ || !ops_) return;
    BBOX affected;
    Boolean removed = FALSE;
    while (BRED_OP* op = firstOf<BRED_OP>(ops_)) {
        BBOX box;
        // The op's box has to be asked for while the op is still part of the graphic.
        graphic_->viewOpAffectedBBox(picture, op, &box);
        if (statusFailed()) return;
        affected.expandToInclude(box);
        // Taking the op off the list is what moves the loop on, and it happens before removeOp so
        // that the list never holds an op that has gone.
        ops_->removeMember(op);
        if (statusFailed()) return;
        // Off the picture's selected ops before it goes: the selection
        // outlines are rebuilt from that list after the perform.
        picture->deselectOp(op);
        graphic_->removeOp(op);
        if (statusFailed()) return;
        removed = TRUE;
    }
    // An empty op list redraws and writes nothing, yet the target is still cleared below.
    if (removed) {
        redrawChange(picture, graphic_, affected);
        if (statusFailed()) return;
    }
    // The target serves one successful perform; another one does nothing until a new target is
    // set.
    graphic_ = nullptr;
    ops_ = nullptr;
}

// ---------------------------------------------------------------------------
// REMOVE_MASK_OP

REMOVE_MASK_OP::REMOVE_MASK_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void REMOVE_MASK_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    controller_ = bred;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (!picture) return;
    picture_ = picture;
    SELECTION* selection = picture->viewSelection();
    REGION_LAYER* region_layer = picture->viewRegionLayer();
    const std::int16_t mode = selection->viewMode();
    if (mode == SELECTION_REGION) {
        REGION* region = selection->viewRegion();
        if (region && region->viewLensMask()) {
            region->removeLensMask();
            if (region_layer) region_layer->updateRegion(region, TRUE);
        }
    } else if (mode == SELECTION_LENSES || mode == SELECTION_GROUPS || mode == SELECTION_MIXED) {
        // The selected lenses, then the members of the selected groups.
        std::vector<GRAPHIC*> items;
        // The cast goes to LENS first and then converts to GRAPHIC, since a void pointer must be
        // cast back to the type it was stored as.
        for (void* lens : membersOf(selection->viewLensList())) items.push_back(static_cast<LENS*>(lens));
        if (statusFailed()) return;
        for (void* group : membersOf(selection->viewGroupList())) {
            for (GRAPHIC* member : static_cast<GROUP*>(group)->viewMembers()) items.push_back(member);
            if (statusFailed()) return;
        }
        CHANGED_AREA area;
        // A return in here leaves only the lambda, so the status is tested again after each call
        // of it.
        auto noteItems = [&] {
            for (GRAPHIC* item : items) {
                BBOX rendered;
                item->viewRenderedBox(picture, &rendered);
                if (statusFailed()) return;
                area.note(picture, item, rendered, FALSE);
            }
        };
        // The boxes are noted twice, with the masks on and again after they are gone, so that the
        // area covers both looks. A lens rendered over 10 to 50 with its mask and 0 to 80 without
        // it updates 0 to 80.
        noteItems();
        if (statusFailed()) return;
        Boolean changed = FALSE;
        for (GRAPHIC* item : items) {
            REGION* region = item->viewRegion();
            // Items without a mask are skipped, though their boxes are in the area already.
            if (!region || !region->viewLensMask()) continue;
            region->removeLensMask();
            if (region_layer) region_layer->updateRegion(region, FALSE);
            if (statusFailed()) return;
            changed = TRUE;
        }
        // When no item had a mask, the notes collected above are dropped and nothing is displayed
        // again.
        if (changed) {
            // One flush serves all regions changed in the loop.
            if (region_layer) region_layer->flushDisplay();
            if (statusFailed()) return;
            noteItems();
            if (statusFailed()) return;
            area.update(picture);
        }
    }
    if (!statusFailed()) writeChanges(picture);
    picture_ = nullptr;
}

// ---------------------------------------------------------------------------
// REMOVE_SHADOW_OP

REMOVE_SHADOW_OP::REMOVE_SHADOW_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void REMOVE_SHADOW_OP::setTarget(LENS* lens) noexcept {
    lens_ = lens;
    // The region is taken from the lens here, not at the perform, so the target must be set again
    // if the lens gets another region in between.
    region_ = lens ? lens->viewRegion() : nullptr;
}

void REMOVE_SHADOW_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    controller_ = bred;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    // Without a region the shadow is null as well, so the test below covers both.
    REGION_SHADOW* shadow = region_ ? region_->viewShadowOp() : nullptr;
    if (!picture || !lens_ || !shadow) return;
    BBOX box;
    // The shadow's box is measured before the removal, as it is the area to redraw and the shadow
    // pointer is not used afterwards.
    shadow->viewShadowBBox(region_, &box);
    if (statusFailed()) return;
    region_->removeShadowOp();
    if (statusFailed()) return;
    // The lens learns of the region's change before the redraw, so that the redraw starts from the
    // new state.
    lens_->noteRegionChanged(region_);
    if (statusFailed()) return;
    redrawChange(picture, lens_, box);
    if (statusFailed()) return;
    // Cleared only after success, so that a repeated perform finds no target and returns early.
    lens_ = nullptr;
    region_ = nullptr;
}
