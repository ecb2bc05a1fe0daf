// Duplicate, extract region, group, ungroup, pop and push (the protocol is
// in the header).
#include "engine/model/ops/structure_ops.h"

#include "engine/model/picture/root_lists.h"

#include <cstddef>
#include <map>
#include <vector>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/transfer_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/root_lists.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

// The pixel type of a full-colour lens's region.
constexpr std::int16_t FULL_COLOUR_LENS = 1;

// Without a session no notice is sent. The performOn methods call this only after testing the
// status stack, so an op that has failed tells the application nothing.
void notifyStructureChanged() {
    if (theSession) theSession->notifyApplication(SESSION::NOTICE_STRUCTURE_CHANGED);
}

// An empty box changes nothing, and an empty total is replaced instead of expanded, so the
// coordinates an empty box happens to hold never enter the union.
void unite(BBOX& total, const BBOX& box) {
    if (box.isEmpty()) return;
    if (total.isEmpty()) total = box;
    else total.expandToInclude(box);
}

// The picture's raster manager (copies are the picture's).
OP_RASTER_MGR* pictureManager(PICTURE* picture) {
    OP_RASTER_MGR* m = nullptr;
    picture->viewOpRasterMgr(&m);
    return m;
}

// Frees copies that never reached the picture.
void deleteLooseCopies(std::vector<GRAPHIC*>& copies, std::size_t from) {
    // The index from marks the first copy the picture does not hold yet. With five copies and from
    // 2, copies 2, 3 and 4 are freed and the list keeps 0 and 1, which belong to the picture by
    // then. Callers pass 0 while nothing has been inserted.
    for (std::size_t i = from; i < copies.size(); ++i) TRANSFER_OP::_deleteLooseCopy(copies[i]);
    copies.resize(from);
}

// A graphic's outline on the rubber-band layer (as selected) and its region
// on the region layer (now or with the next flush).
void showSelected(PICTURE* picture, GRAPHIC* graphic, Boolean now) {
    ENGINE_ROUTINE;
    REGION* region = graphic->viewRegion();
    // A graphic without a region has nothing to show and is no error. A region without a shape
    // gets no outline but still goes to the region layer.
    if (!region) return;
    if (GEOM_COMP* shape = region->viewShape()) picture->viewRbandRendLayer()->addShape(shape, RBAND_KIND_SELECTION, 0);
    if (statusFailed()) return;
    if (REGION_LAYER* region_layer = picture->viewRegionLayer()) region_layer->addRegion(region, now);
}

// The outline and the shown regions of the selection taken away and the
// selection cleared.
void dropOutlines(PICTURE* picture, SELECTION* selection) {
    // The selection is cleared last, so a failure in either display step leaves it intact. Callers
    // must have taken their own lists of what was selected before calling this.
    ENGINE_ROUTINE;
    picture->hideSelectionOutline();
    if (statusFailed()) return;
    if (REGION_LAYER* region_layer = picture->viewRegionLayer()) region_layer->removeAllRegions(FALSE);
    if (statusFailed()) return;
    selection->clear(TRUE);
}

// Works in two phases. First all copies and new groups are made outside the picture, so a failure
// there only has to free them. Then dropOutlines clears the old selection and the copies are
// inserted, selected, shown and replayed one at a time. A failure in the second phase leaves the
// copies already inserted in the picture.
void duplicateGraphics(PICTURE* p, SELECTION* s) {
    ENGINE_ROUTINE;
    OP_RASTER_MGR* m = pictureManager(p);
    // Both lists are taken now because dropOutlines empties the selection before the copies are
    // inserted.
    const std::vector<GRAPHIC*> originals = TRANSFER_OP::_selectedInOrder(p, s);
    const std::vector<GROUP*> groups = s->viewGroups();
    if (statusFailed()) return;
    std::vector<GRAPHIC*> copies;
    // Leads from an original to its copy, so that the new groups can be built from the old groups'
    // member lists.
    std::map<GRAPHIC*, GRAPHIC*> copy_of;
    for (GRAPHIC* original : originals) {
        GRAPHIC* copy = TRANSFER_OP::_copyOf(original, m);
        if (!copy) return deleteLooseCopies(copies, 0);
        copies.push_back(copy);
        copy_of[original] = copy;
    }
    // The new groups, one per selected group that has members to copy.
    std::vector<std::pair<GROUP*, std::vector<GRAPHIC*>>> new_groups;
    // Deletes only the group objects. The member copies are tracked in copies and are freed
    // separately by deleteLooseCopies.
    auto delete_new_groups = [&new_groups] {
        for (auto& entry : new_groups) delete entry.first;
    };
    // Translates each old member list through copy_of. A group of A, B and C of which only A and C
    // were copied gives a new group of the copies of A and C, and a group with no copied member
    // gives none.
    for (GROUP* group : groups) {
        std::vector<GRAPHIC*> members;
        for (GRAPHIC* member : group->viewMembers())
            if (auto it = copy_of.find(member); it != copy_of.end()) members.push_back(it->second);
        if (members.empty()) continue;
        GROUP* copy = GROUP::create();
        if (!copy) {
            delete_new_groups();
            return deleteLooseCopies(copies, 0);
        }
        new_groups.emplace_back(copy, std::move(members));
    }
    // The reverse lookup, from a copy to its new group. It lets the insertion loop below run in
    // stacking order instead of group by group.
    std::map<GRAPHIC*, GROUP*> group_of;
    for (auto& [group, members] : new_groups)
        for (GRAPHIC* member : members) group_of[member] = group;
    // The first step that touches the picture or the selection. Until it succeeds, every copy and
    // new group is still loose and must be freed here.
    dropOutlines(p, s);
    if (statusFailed()) {
        delete_new_groups();
        return deleteLooseCopies(copies, 0);
    }
    theSession->progressBegin();
    const auto n = static_cast<std::int32_t>(copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        GRAPHIC* c = copies[i];
        // The count starts at 1, so three copies report 1, 2 and 3 of 3.
        theSession->progressReportCount(static_cast<std::int32_t>(i + 1), n);
        // Appending in the order of the originals keeps the copies' order among themselves. From
        // here on copy i is the picture's, which is why the failure branch frees from i while the
        // later one frees no copies.
        p->insertGraphicLast(c);
        if (statusFailed()) {
            delete_new_groups();
            return deleteLooseCopies(copies, i);
        }
        // A copy with a new group joins it first and is then selected as a graphic. A copy without
        // one is selected directly, provided it is a lens.
        if (auto it = group_of.find(c); it != group_of.end()) {
            it->second->addMember(c);
            if (!statusFailed()) s->addGraphic(c, TRUE);
        } else if (auto* lens = dynamic_cast<LENS*>(c)) {
            s->addLens(lens, TRUE);
        }
        // The region is only queued here. The flush at the end of the function displays all of
        // them together.
        if (!statusFailed()) showSelected(p, c, FALSE);
        if (!statusFailed()) c->replayOn(p);
        if (statusFailed()) {
            delete_new_groups();
            return;
        }
    }
    theSession->progressEnd();
    // The groups reach the picture after all their members have. When appending group k fails, the
    // groups after it have not been offered to the picture, so they are deleted here.
    for (std::size_t k = 0; k < new_groups.size(); ++k) {
        GROUP* group = new_groups[k].first;
        p->appendGroup(group);
        if (statusFailed()) {
            for (std::size_t j = k + 1; j < new_groups.size(); ++j) delete new_groups[j].first;
            return;
        }
        s->add(group, TRUE);
        if (statusFailed()) return;
    }
    if (REGION_LAYER* region_layer = p->viewRegionLayer()) region_layer->flushDisplay();
}

// The originals are measured while they are copied. Since the copies are made in place, the union
// of the originals' boxes serves as the area to redraw, and one update covers all of them.
void duplicateRtops(PICTURE* p, SELECTION* s) {
    ENGINE_ROUTINE;
    OP_RASTER_MGR* m = pictureManager(p);
    std::vector<GRAPHIC*> copies;
    BBOX area;
    for (RTOP* rtop : s->viewRtops()) {
        GRAPHIC* copy = TRANSFER_OP::_copyOf(rtop, m);
        if (!copy) return deleteLooseCopies(copies, 0);
        // Stored before the box is measured, so that a failure in viewRenderedBox frees this copy
        // along with the earlier ones.
        copies.push_back(copy);
        BBOX box;
        rtop->viewRenderedBox(p, &box);
        if (statusFailed()) return deleteLooseCopies(copies, 0);
        unite(area, box);
    }
    dropOutlines(p, s);
    if (statusFailed()) return deleteLooseCopies(copies, 0);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        s->addRtop(static_cast<RTOP*>(copies[i]), TRUE);
        if (!statusFailed()) p->insertGraphicLast(copies[i]);
        if (statusFailed()) return deleteLooseCopies(copies, i);
    }
    // With no copies, copies.back() below would be undefined, and with an empty area there is
    // nothing to redraw.
    if (area.isEmpty() || copies.empty()) return;
    BBOX render, display;
    p->noteGraphicChange(copies.back(), static_cast<BRED_OP*>(nullptr), area, &render, &display, FALSE);
    p->updateArea(&render, &display);
}

// The picture of a controller (null: the op cannot run).
PICTURE* pictureOf(BRED* bred) { return bred ? bred->viewPicture() : nullptr; }

// The first lens of the lists given that is not a full-colour lens (null:
// every one is).
LENS* firstSingleChannel(const std::vector<LENS*>& lenses, const std::vector<GROUP*>& groups) {
    // A lens whose region has marker 1 passes as full colour, while one with marker 3 is caught.
    // Graphics that are not lenses or have no region are never reported, and the isLens test is
    // what makes the cast of a group member below valid.
    auto single = [](GRAPHIC* graphic) {
        REGION* region = graphic->viewRegion();
        return graphic->isLens() && region && region->viewMarker() != FULL_COLOUR_LENS;
    };
    for (LENS* lens : lenses)
        if (single(lens)) return lens;
    for (GROUP* group : groups)
        for (GRAPHIC* member : group->viewMembers())
            if (single(member)) return static_cast<LENS*>(member);
    return nullptr;
}

// The area where the lens is covered by up to steps graphics after it, noted
// on the given graphic and updated (nothing when the area is empty).
void redrawOverlap(PICTURE* p, GRAPHIC* on, const BBOX& box) {
    ENGINE_ROUTINE;
    if (box.isEmpty()) return;
    BBOX render, display;
    // The call fills in the two areas that updateArea then works from, so the update must follow
    // it and is skipped when it fails.
    p->noteGraphicChange(on, static_cast<BRED_OP*>(nullptr), box, &render, &display, FALSE);
    if (!statusFailed()) p->updateArea(&render, &display);
}

}  // namespace

// ---------------------------------------------------------------------------
// DUPLICATE_OP

DUPLICATE_OP::DUPLICATE_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void DUPLICATE_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    controller_ = bred;
    PICTURE* p = pictureOf(bred);
    // The session is required here because duplicateGraphics reports its progress through
    // theSession without testing it.
    if (!p || !theSession) {
        reportInvalidInvocation(LOC_DUPLICATE_PERFORM);
        return;
    }
    SELECTION* s = p->viewSelection();
    // Read once and kept, because duplicating clears the selection and fills it again, so a later
    // reading could give another mode.
    const std::int16_t mode = s->viewMode();
    if (mode == SELECTION_REGION) {
        reportError(DUPLICATE_UNEXPECTED_MODE, MSG_DUPLICATE_UNEXPECTED_MODE, LOC_DUPLICATE_PERFORM);
        return;
    }
    if (mode == SELECTION_LENSES) {
        LENS* lens = s->viewFirstLens();
        REGION* region = lens ? lens->viewRegion() : nullptr;
        GEOM_COMP* shape = region ? region->viewShape() : nullptr;
        if (shape && shape->isKnotsShown()) shape->hideKnots();
    }
    if (statusFailed()) return;
    if (mode == SELECTION_LENSES || mode == SELECTION_GROUPS || mode == SELECTION_MIXED) duplicateGraphics(p, s);
    else if (mode == SELECTION_RTOPS) duplicateRtops(p, s);
    // With nothing selected neither branch above runs, and the notice is still sent.
    if (!statusFailed()) notifyStructureChanged();
}

// ---------------------------------------------------------------------------
// EXTRACT_REGION_OP

EXTRACT_REGION_OP::EXTRACT_REGION_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void EXTRACT_REGION_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    controller_ = bred;
    PICTURE* p = pictureOf(bred);
    if (!p) {
        reportInvalidInvocation(LOC_EXTRACT_PERFORM);
        return;
    }
    SELECTION* s = p->viewSelection();
    LENS* lens = s->viewMode() == SELECTION_LENSES ? s->viewFirstLens() : nullptr;
    REGION* region = lens ? lens->viewRegion() : nullptr;
    // One test covers a wrong mode, no lens and a lens without a region. An error already on the
    // status stack is kept instead of being covered by the mode error.
    if (!region) {
        if (!statusFailed()) reportError(EXTRACT_INVALID_MODE, MSG_EXTRACT_INVALID_MODE, LOC_EXTRACT_PERFORM);
        return;
    }
    REGION* copy = nullptr;
    region->duplicate(pictureManager(p), &copy);
    if (statusFailed()) return;
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_EXTRACT_PERFORM);
        return;
    }
    if (copy->viewShadowOp()) copy->removeShadowOp();
    if (!statusFailed()) p->dropSelection(TRUE);
    // Nothing else holds the copy yet, so it is freed here. Its shape is deleted separately and
    // must be fetched before the region goes.
    if (statusFailed()) {
        GEOM_COMP* shape = copy->viewShape();
        delete copy;
        delete shape;
        return;
    }
    if (REGION_LAYER* region_layer = p->viewRegionLayer()) region_layer->addRegion(copy, TRUE);
    LENS* made = nullptr;
    if (!statusFailed()) p->addLens(copy, &made);
    if (statusFailed() || !made) return;
    s->addLens(made, TRUE);
    if (statusFailed()) return;
    if (GEOM_COMP* shape = copy->viewShape()) p->viewRbandRendLayer()->addShape(shape, RBAND_KIND_SELECTION, 0);
}

// ---------------------------------------------------------------------------
// GROUP_OP

GROUP_OP::GROUP_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

namespace {
// The lens reference entry of the group as a container goes; so does every
// other entry that still names it, as for any object deleted for good.
void dropGroupRefs(PICTURE* picture, GROUP* group) {
    ENGINE_ROUTINE;
    // A failure from before the call ends the function here, so the error cleared further down can
    // only come from viewLensRefLib. Call this before the group is deleted, since the entries are
    // found by its pointer.
    if (statusFailed()) return;
    LENS_REF_LIB* refs = nullptr;
    picture->viewLensRefLib(&refs);
    // A picture without a root keeps no entries.
    if (statusFailed()) clearError();
    if (!refs) return;
    refs->removeContainerRef(group);
    if (!statusFailed()) refs->removeRefsTo(group);
}
}  // namespace

void GROUP_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    controller_ = bred;
    PICTURE* p = pictureOf(bred);
    SELECTION* s = p ? p->viewSelection() : nullptr;
    // A missing picture ends here as quietly as a wrong mode does.
    if (!s || s->viewMode() != SELECTION_MIXED) {
        controller_ = nullptr;
        return;
    }
    // Local lists, because the loops below take these same lenses and groups out of the selection.
    const std::vector<LENS*> lenses = s->viewLenses();
    const std::vector<GROUP*> groups = s->viewGroups();
    if (statusFailed()) return;
    // Every lens is checked before any moves, so that a refusal leaves the
    // picture and the selection as they were.
    if (firstSingleChannel(lenses, groups)) {
        reportError(GROUP_SINGLE_CHANNEL, MSG_GROUP_SINGLE_CHANNEL, LOC_GROUP_PERFORM);
        return;
    }
    GROUP* group = GROUP::create();
    if (!group) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GROUP_PERFORM);
        return;
    }
    // Each lens leaves the selection as a lens of its own once it is a member. It is selected
    // again through the new group at the end.
    for (LENS* lens : lenses) {
        group->addMember(lens);
        if (!statusFailed()) s->removeLens(lens, TRUE);
        if (statusFailed()) return;
    }
    for (GROUP* old : groups) {
        // The old group leaves the selection and the picture first, then gives up its members,
        // then loses its reference entries. Only after that is it deleted, so neither the picture
        // nor the selection is left naming it.
        s->removeGroup(old, TRUE);
        if (!statusFailed()) p->removeGroup(old);
        if (statusFailed()) return;
        GRAPHIC_LIST* members = old->viewMemberList();
        for (GRAPHIC* member : old->viewMembers()) {
            // The member leaves the old group's list before it joins the new group, so it is never
            // listed in both.
            members->removeMember(member);
            if (!statusFailed()) group->addMember(member);
            if (statusFailed()) return;
        }
        dropGroupRefs(p, old);
        if (statusFailed()) return;
        delete old;
    }
    // Possible when the selected groups had no members and no lens was selected with them. An
    // empty group is not added to the picture.
    if (group->viewMembers().empty()) {
        delete group;
    } else {
        p->appendGroup(group);
        if (!statusFailed()) s->add(group, TRUE);
    }
    if (!statusFailed()) p->storeSelections();
    controller_ = nullptr;
}

// ---------------------------------------------------------------------------
// UNGROUP_OP

UNGROUP_OP::UNGROUP_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void UNGROUP_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    controller_ = bred;
    PICTURE* p = pictureOf(bred);
    if (!p) return;
    SELECTION* s = p->viewSelection();
    const std::int16_t mode = s->viewMode();
    if (mode == SELECTION_GROUPS || mode == SELECTION_MIXED) {
        for (GROUP* group : s->viewGroups()) {
            // Same order as in GROUP_OP: out of the selection, out of the picture, members
            // released, references dropped, then deleted.
            s->removeGroup(group, TRUE);
            if (!statusFailed()) p->removeGroup(group);
            if (statusFailed()) return;
            GRAPHIC_LIST* members = group->viewMemberList();
            for (GRAPHIC* member : group->viewMembers()) {
                members->removeMember(member);
                if (statusFailed()) return;
                // The member belongs to the layer again.
                member->setParent(p->viewCurrentOpLayer());
                // Only lenses become selected. A member of another kind is still released from the
                // group and given its parent.
                if (auto* lens = dynamic_cast<LENS*>(member)) s->addLens(lens, TRUE);
                if (statusFailed()) return;
            }
            dropGroupRefs(p, group);
            if (statusFailed()) return;
            delete group;
        }
    }
    if (!statusFailed()) p->storeSelections();
}

// ---------------------------------------------------------------------------
// POP_OP and PUSH_OP

POP_OP::POP_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void POP_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    controller_ = bred;
    PICTURE* p = pictureOf(bred);
    const std::int16_t mode = p ? p->viewSelection()->viewMode() : SELECTION_NONE;
    if (mode == SELECTION_LENSES) {
        LENS* lens = p->viewSelection()->viewFirstLens();
        BBOX box;
        GRAPHIC* next = nullptr;
        // The overlap and the following graphic must be read before the move, because the graphics
        // that cover the lens come after it only until then. With the order A, L, B, C and one
        // step, box is where B covers L and next is B; the move gives A, B, L, C and the redraw is
        // noted on B.
        p->viewOverlapBBox(lens, nullptr, steps_, &box);
        if (!statusFailed()) p->viewGraphicAfter(lens, &next);
        if (!statusFailed()) p->moveLensUp(lens, steps_);
        if (!statusFailed()) redrawOverlap(p, next, box);
    } else if (mode == SELECTION_GROUPS || mode == SELECTION_MIXED) {
        p->moveSelectionUpward(steps_);
    } else if (mode != SELECTION_RTOPS) {
        // A controller without a picture also ends here, since its mode counts as SELECTION_NONE.
        // The return skips the notice, whereas RTOPs pass through without an error and still send
        // it.
        reportError(POP_NO_LENS, MSG_SELECT_LENS_FIRST, LOC_POP_PERFORM);
        return;
    }
    if (!statusFailed()) notifyStructureChanged();
}

PUSH_OP::PUSH_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void PUSH_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    controller_ = bred;
    PICTURE* p = pictureOf(bred);
    const std::int16_t mode = p ? p->viewSelection()->viewMode() : SELECTION_NONE;
    if (mode == SELECTION_LENSES) {
        if (p->viewRootMark()) p->resetRootMark();
        LENS* lens = p->viewSelection()->viewFirstLens();
        std::int32_t at = -1;
        // The position is read before the move. At 0 the lens is already first and passes under
        // nothing, so the redraw below is skipped.
        p->viewGraphicPosition(lens, &at);
        if (!statusFailed()) p->moveLensDown(lens, steps_);
        BBOX box;
        // Measured after the move, the reverse of POP_OP, because the graphics now covering the
        // lens come after it only then. With A, B, L and one step the order becomes A, L, B, and
        // box is where B covers L.
        if (!statusFailed()) p->viewOverlapBBox(lens, nullptr, steps_, &box);
        if (!statusFailed() && at != 0) redrawOverlap(p, lens, box);
    } else if (mode == SELECTION_GROUPS || mode == SELECTION_MIXED) {
        p->moveSelectionDownward(steps_);
    } else if (mode != SELECTION_RTOPS) {
        reportError(PUSH_NO_LENS, MSG_SELECT_LENS_FIRST, LOC_PUSH_PERFORM);
        return;
    }
    if (!statusFailed()) notifyStructureChanged();
}
