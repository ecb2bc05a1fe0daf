/*
 * Carries out the lens and group kinds of graphic: their geometry queries, copying and deletion. A
 * lens takes its outline from its own shape or, without one, from its region. A group holds its
 * members in a linked list object, and its box and damage walks run over a pointer snapshot of
 * that list, so the shared list cursor is left where it was. Duplication depends on whether an
 * entity table is current: during such a pass the copies belong to the pass and members must be
 * copied before their group; outside one, the call owns its copies and deletes them on failure.
 */
#include "engine/model/graphics/lens.h"

#include <new>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/graphic_walks.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_LENS_DUPLICATE = "LENS::duplicate( OP_RASTER_MGR *, GRAPHIC ** )";
constexpr const char* LOC_GROUP_NEW = "GROUP::GROUP( )";
constexpr const char* LOC_GROUP_COUNTERPART = "GROUP::GROUP( GROUP* group_ptr )";
constexpr const char* LOC_GROUP_DUPLICATE = "GROUP::duplicate(  )";

ImplConstr newLensConstr() { return ImplConstr::detached(LENS::CLASS_ID, LENS::BODY_SIZE, LENS::LINK_SIZE); }
ImplConstr newGroupConstr() { return ImplConstr::detached(GROUP::CLASS_ID, GROUP::BODY_SIZE, GROUP::LINK_SIZE); }

// A region copy that no lens took, deleted with its shape copy.
void discardRegionCopy(REGION* region) {
    if (!region) return;
    // Read before the region goes, since the shape is reached through it.
    GEOM_COMP* shape = region->viewShape();
    delete region;
    delete shape;
}

// A copy made outside a duplication pass, deleted with what it alone holds: a
// lens copy's region copy (a lens does not own its region) and a group copy's
// member copies, nested groups included.
void discardCopy(GRAPHIC* copy) {
    if (!copy) return;
    if (copy->isGroup()) {
        auto* group = static_cast<GROUP*>(copy);
        // The members are noted first: the group's destructor empties and deletes its list but
        // leaves the members themselves alive, so they could not be found afterwards.
        const std::vector<GRAPHIC*> members = group->viewMembers();
        delete group;
        for (GRAPHIC* member : members) discardCopy(member);
        return;
    }
    // The region is also read before its owner goes. For a copy that is not a lens it stays null,
    // and only the copy itself is deleted.
    REGION* region = copy->isLens() ? copy->viewRegion() : nullptr;
    delete copy;
    discardRegionCopy(region);
}

}  // namespace

// ---------------------------------------------------------------------------
// LENS

LENS::LENS(REGION* region, const ImplConstr& ic) : GRAPHIC(region, ic) { finishConstruction(); }

LENS::LENS(const ImplConstr& ic) : GRAPHIC(ic) { finishConstruction(); }

LENS::LENS() : LENS(nullptr, newLensConstr()) {}

// The shape is assigned after the delegated constructor has finished, so the solid outline set in
// finishConstruction goes to the region's shape, not to this one.
LENS::LENS(REGION* region, GEOM_COMP* shape) : LENS(region, newLensConstr()) { shape_ = shape; }

// Shared end of both base constructors. It stops at once when the base class has already failed,
// before the version check or the shape is touched.
void LENS::finishConstruction() {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    if (GEOM_COMP* shape = viewShape()) shape->setSolidOutline(TRUE);
}

// The lens's own shape wins over the region's. Null when there is neither, which callers must
// expect.
GEOM_COMP* LENS::viewShape() const noexcept {
    if (shape_) return shape_;
    REGION* region = viewRegion();
    return region ? region->viewShape() : nullptr;
}

// Both sources of the outline change here, so the kept boxes are dropped without comparing old and
// new values.
void LENS::bind(REGION* region, GEOM_COMP* shape) noexcept {
    setRegion(region);
    shape_ = shape;
    invalidateBoxes();
}

void LENS::resetTransformCenters() {
    for (BRED_OP* op : viewOps()) op->resetTransformCenter();
}

void LENS::viewBBox(BBOX& box) {
    box = BBOX();
    if (GEOM_COMP* shape = viewShape()) shape->viewBBox(box);
}

void LENS::viewFloatBBox(FLOAT_BBOX* box) {
    *box = FLOAT_BBOX();
    if (GEOM_COMP* shape = viewShape()) shape->viewBBox(*box);
}

// Asks the region itself and passes over the lens's own shape, so the answer can differ from
// viewFloatBBox after bind has set another shape.
void LENS::viewRegionFloatBBox(FLOAT_BBOX* box) const {
    REGION* region = viewRegion();
    *box = region ? region->viewBBox() : FLOAT_BBOX();
}

void LENS::viewShadowOp(REGION_SHADOW** out) const {
    REGION* region = viewRegion();
    *out = region ? region->viewShadowOp() : nullptr;
}

void LENS::viewMaskShape(GEOM_COMP** out) {
    *out = nullptr;
    if (REGION* region = viewRegion()) region->viewMaskShape(out);
}

void LENS::moveMaskBy(const FLOAT_POINT& delta) {
    REGION* region = viewRegion();
    if (LENS_MASK* mask = region ? region->viewLensMask() : nullptr) mask->moveMaskBy(delta);
}

std::int16_t LENS::viewShapeKind() const {
    GEOM_COMP* shape = viewShape();
    return shape ? static_cast<std::int16_t>(shape->viewKind()) : 0;
}

// The null test matters for a lens without a region: null would otherwise equal null and drop its
// boxes for nothing.
void LENS::noteRegionChanged(REGION* region) noexcept {
    if (region && region == viewRegion()) invalidateBoxes();
}

void LENS::invalidateOps() {
    ++invalidations;
    for (BRED_OP* op : viewOps()) op->toolHook();
}

void LENS::_copyTo(OP_RASTER_MGR* mgr, LENS* dst) {
    ENGINE_ROUTINE;
    if (!dst) {
        reportInvalidInvocation("LENS::_copyTo( OP_RASTER_MGR *, LENS * )");
        return;
    }
    dst->setLensByte(viewLensByte());
    GRAPHIC::_copyTo(mgr, dst);
}

void LENS::duplicate(OP_RASTER_MGR* mgr, GRAPHIC** out, Boolean* is_new) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (is_new) *is_new = FALSE;
    // Held outside the factory below, so that the failure path can still reach a region copy made
    // before the lens could not be.
    REGION* region_copy = nullptr;
    Boolean made = FALSE;
    LENS* copy = _duplicateWith<LENS>(mgr, &made, LOC_LENS_DUPLICATE, [&]() -> LENS* {
        if (REGION* region = viewRegion()) {
            region->duplicate(mgr, &region_copy);
            if (statusFailed()) return nullptr;
        }
        return new (std::nothrow) LENS(region_copy, newLensConstr());
    });
    if (!copy) {
        // A region copy the failed lens did not take (outside a pass).
        if (!ENTITY_TABLE::viewCurrent()) {
            ENGINE_ROUTINE;
            // With a failure pending, a new level is opened so that the deletion can run, as in
            // PROGRESS_RANGE.
            openLevel();
            discardRegionCopy(region_copy);
        }
        return;
    }
    // Set before the contents are copied, so it can be TRUE although the call then fails and
    // leaves out null. Callers must go by the status or by out.
    if (is_new) *is_new = made;
    last_duplicate_ = copy;
    _copyTo(mgr, copy);
    if (statusFailed()) {
        // A copy of this call that has not joined a pass goes again; one the
        // pass holds belongs to it.
        if (made && !ENTITY_TABLE::viewCurrent()) {
            ENGINE_ROUTINE;
            openLevel();
            // Cleared together with the deletion, or the lens would keep a pointer to a deleted
            // copy.
            last_duplicate_ = nullptr;
            discardCopy(copy);
        }
        return;
    }
    *out = copy;
}

// ---------------------------------------------------------------------------
// GROUP

GROUP::GROUP(const ImplConstr& ic) : GRAPHIC(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    // An attached group already has its stored list in the link; making another here would replace
    // it and lose the members.
    if (!isAttached()) makeMemberList(LOC_GROUP_NEW);
}

GROUP::GROUP(GROUP* group, const ImplConstr& ic) : GRAPHIC(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    makeMemberList(LOC_GROUP_COUNTERPART);
    if (statusFailed()) return;
    // The link is set on both sides so that each group finds the other. With a null group only
    // this side is set, to null.
    setCounterpart(group);
    if (group) group->setCounterpart(this);
}

// Members are released, not deleted: they outlive the group, and whoever deletes a group must see
// to them, as discardCopy does.
GROUP::~GROUP() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    if (isUnloaded() || !viewBody()) return;
    if (GRAPHIC_LIST* list = viewMemberList()) {
        for (GRAPHIC* member : viewMembers()) {
            // A member that meanwhile has another parent keeps it; only links back to this group
            // are cut, since they would dangle.
            if (member->viewParent() == this) member->setParent(nullptr);
        }
        list->removeAll();
        // The link is emptied before the list is deleted, so the body never points at a freed
        // list.
        setLinkAt(MEMBERS_LINK, nullptr);
        delete list;
    }
    // A failure raised by the clean-up itself ends here and does not reach the code that deleted
    // the group.
    if (statusFailed()) clearError();
}

GROUP* GROUP::create() {
    ENGINE_ROUTINE;
    auto* group = new (std::nothrow) GROUP(newGroupConstr());
    // A group whose constructor failed is deleted and its error cleared, so every failure of
    // create is reported as out of memory.
    if (group && statusFailed()) {
        delete group;
        group = nullptr;
        clearError();
    }
    if (!group) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GROUP_NEW);
    return group;
}

void GROUP::makeMemberList(const char* location) {
    GRAPHIC_LIST* list = GRAPHIC_LIST::create(location);
    if (!list) {
        _failConstruction();
        return;
    }
    setLinkAt(MEMBERS_LINK, list);
}

// Null for a group without its body, or when the link holds an object of another class.
GRAPHIC_LIST* GROUP::viewMemberList() const noexcept {
    if (!isValid()) return nullptr;
    return dynamic_cast<GRAPHIC_LIST*>(viewLinkSlot(MEMBERS_LINK).object);
}

void GROUP::pushMemberCursor() {
    if (GRAPHIC_LIST* list = viewMemberList()) list->pushCursor();
}

void GROUP::popMemberCursor() {
    if (GRAPHIC_LIST* list = viewMemberList()) list->popCursor();
}

void GROUP::viewFirstMember(GRAPHIC** member, Boolean* is_found) {
    *member = nullptr;
    *is_found = FALSE;
    if (GRAPHIC_LIST* list = viewMemberList()) list->viewFirst(member, is_found);
}

void GROUP::viewNextMember(GRAPHIC** member, Boolean* is_found) {
    *member = nullptr;
    *is_found = FALSE;
    if (GRAPHIC_LIST* list = viewMemberList()) list->viewNext(member, is_found);
}

// Returns a snapshot in list order, so callers may delete, reparent or walk the members again
// while looping. Null entries are left out. After a failure the result may be partial, so callers
// that depend on completeness check the status.
std::vector<GRAPHIC*> GROUP::viewMembers() {
    ENGINE_ROUTINE;
    std::vector<GRAPHIC*> members;
    GRAPHIC_LIST* list = viewMemberList();
    if (!list) return members;
    // The cursor belongs to the list and is shared with viewFirstMember and viewNextMember; saving
    // it keeps a walk already under way in its place.
    list->pushCursor();
    if (statusFailed()) return members;
    GRAPHIC* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found)) {
        if (member) members.push_back(member);
    }
    {
        ENGINE_ROUTINE;
        // The pop must run even when the walk failed, or the saved cursor would stay on the list's
        // stack and unbalance later pops.
        if (statusFailed()) openLevel();
        list->popCursor();
    }
    return members;
}

void GROUP::addMember(GRAPHIC* member) {
    ENGINE_ROUTINE;
    GRAPHIC_LIST* list = viewMemberList();
    if (!list || !member) {
        reportInvalidInvocation("GROUP::addMember( GRAPHIC * )");
        return;
    }
    list->addAtEnd(member);
    if (statusFailed()) return;
    // The parent is set only once the list has taken the member, so a failed add leaves its old
    // parent in place.
    member->setParent(this);
}

// Compares direct members only; a graphic inside a nested group is not found.
void GROUP::contains(GRAPHIC* member, Boolean* is_found) {
    *is_found = FALSE;
    for (GRAPHIC* m : viewMembers()) {
        if (m == member) {
            *is_found = TRUE;
            return;
        }
    }
}

void GROUP::viewFloatBBox(FLOAT_BBOX* out) {
    ENGINE_ROUTINE;
    *out = FLOAT_BBOX();
    for (GRAPHIC* member : viewMembers()) {
        FLOAT_BBOX box;
        // Nested groups are entered by recursion, and members that are neither lens nor group add
        // nothing.
        if (member->isLens()) static_cast<LENS*>(member)->viewFloatBBox(&box);
        else if (member->isGroup()) static_cast<GROUP*>(member)->viewFloatBBox(&box);
        else continue;
        if (statusFailed()) return;
        out->expandToInclude(box);
    }
}

void GROUP::viewLensExtent(BBOX* out) {
    ENGINE_ROUTINE;
    *out = BBOX();
    for (GRAPHIC* member : viewMembers()) {
        // Unlike viewFloatBBox, this does not enter nested groups: only direct lenses count.
        if (!member->isLens()) continue;
        BBOX box;
        Boolean unbounded = FALSE;
        member->viewCacheExtent(&box, &unbounded);
        if (statusFailed()) return;
        out->expandToInclude(box);
    }
}

void GROUP::viewRenderedBox(PICTURE* picture, BBOX* out) {
    ENGINE_ROUTINE;
    *out = BBOX();
    for (GRAPHIC* member : viewMembers()) {
        if (!member->isLens()) continue;
        BBOX box;
        member->viewRenderedBox(picture, &box);
        if (statusFailed()) return;
        out->expandToInclude(box);
    }
}

// Passes the damage through the members in list order, each receiving the box as the one before
// left it. With members A, B, C, D and from_member B, start is 1: B spreads from after_op on,
// start becomes 2, then C and D spread in full. Without from_member, all four spread in full and
// after_op is not used.
void GROUP::spreadDamageAfter(PICTURE* picture, BBOX& damage, GRAPHIC* from_member, BRED_OP* after_op) {
    ENGINE_ROUTINE;
    const std::vector<GRAPHIC*> members = viewMembers();
    if (statusFailed()) return;
    std::size_t start = 0;
    if (from_member) {
        while (start < members.size() && members[start] != from_member) ++start;
        // A graphic that is not a direct member is refused before the damage is changed.
        if (start == members.size()) {
            reportInvalidInvocation("GROUP::spreadDamageAfter( BBOX&, GRAPHIC *, BRED_OP * )");
            return;
        }
        from_member->spreadDamageAfter(picture, damage, from_member, after_op);
        if (statusFailed()) return;
        ++start;
    }
    for (std::size_t i = start; i < members.size(); ++i) {
        members[i]->spreadDamageAfter(picture, damage, nullptr, nullptr);
        if (statusFailed()) return;
    }
}

void GROUP::spreadDamageBack(PICTURE* picture, BBOX& damage) {
    ENGINE_ROUTINE;
    const std::vector<GRAPHIC*> members = viewMembers();
    // Runs from the last member to the first, the reverse of spreadDamageAfter, and stops at the
    // first failure.
    for (auto it = members.rbegin(); it != members.rend() && !statusFailed(); ++it)
        (*it)->spreadDamageBack(picture, damage);
}

void GROUP::setMembersSelected(Boolean selected) {
    for (GRAPHIC* member : viewMembers()) member->selected = selected ? 1 : 0;
}

Boolean GROUP::hasLayerFlagMember() {
    for (GRAPHIC* member : viewMembers()) {
        if (member->layer_flag) return TRUE;
    }
    return FALSE;
}

void GROUP::duplicate(OP_RASTER_MGR* mgr, GROUP** out, Boolean* is_new) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (is_new) *is_new = FALSE;
    const std::vector<GRAPHIC*> members = viewMembers();
    if (statusFailed()) return;
    // Within a pass, only the group is made here; its members' copies are looked up by the
    // originals' ids.
    if (ENTITY_TABLE::viewCurrent()) {
        Boolean made = FALSE;
        GROUP* copy = _duplicateWith<GROUP>(mgr, &made, LOC_GROUP_DUPLICATE,
                                            [] { return new (std::nothrow) GROUP(newGroupConstr()); });
        if (!copy) return;
        if (is_new) *is_new = made;
        for (GRAPHIC* member : members) {
            ENTITY_COPY found;
            GRAPHIC* member_copy = nullptr;
            if (findInEntityTable(member->viewId(), &found)) {
                // An entry holds either the id of an object to fetch through the manager's file or
                // the copy's pointer. Without a manager or file the id cannot be resolved, and the
                // null copy is reported below.
                if (found.is_entity_id) {
                    PERS_OBJECT_FILE* file = mgr ? mgr->viewObjectFile() : nullptr;
                    PERS_OBJECT* object = nullptr;
                    if (file) file->viewObject(found.entity_id, &object);
                    member_copy = dynamic_cast<GRAPHIC*>(object);
                } else {
                    member_copy = dynamic_cast<GRAPHIC*>(found.object);
                }
            }
            if (statusFailed()) return;
            if (!member_copy) {
                // Members are copied before their group.
                reportInvalidInvocation(LOC_GROUP_DUPLICATE);
                return;
            }
            // A member copy already under this group is not added again, so reaching the same
            // group copy twice in a pass makes no duplicate entries.
            if (member_copy->viewParent() != copy) copy->addMember(member_copy);
            if (statusFailed()) return;
        }
        *out = copy;
        return;
    }
    PROGRESS_RANGE progress;
    progress.begin();
    if (statusFailed()) return;
    GROUP* copy = GROUP::create();
    if (!copy) return;
    const std::int32_t n = static_cast<std::int32_t>(members.size());
    std::int32_t i = 0;
    for (GRAPHIC* member : members) {
        ++i;
        // Counts from 1, so three members report 1, 2 and 3 of 3, each before its copy is made. A
        // failure pending after the report skips the copying and leads to the clean-up below.
        progress.report(i, n);
        GRAPHIC* member_copy = nullptr;
        if (!statusFailed()) {
            if (member->isGroup()) {
                GROUP* group_copy = nullptr;
                static_cast<GROUP*>(member)->duplicate(mgr, &group_copy, nullptr);
                member_copy = group_copy;
            } else {
                member->duplicate(mgr, &member_copy, nullptr);
            }
        }
        // A nested group without members gives a null copy and no failure; it is simply left out.
        if (!statusFailed() && member_copy) copy->addMember(member_copy);
        if (statusFailed()) {
            // Outside a pass the copies are this call's alone: they go with
            // their region copies.
            ENGINE_ROUTINE;
            openLevel();
            // A copy that has not joined the group must be deleted separately; one that has joined
            // goes with the group, and deleting it here too would free it twice.
            if (member_copy && member_copy->viewParent() != copy) discardCopy(member_copy);
            discardCopy(copy);
            return;
        }
    }
    // An empty result is not kept: the call succeeds with out null and is_new FALSE.
    if (copy->viewMembers().empty()) {
        delete copy;
        copy = nullptr;
    }
    // Closed before the last status check, because closing the range can itself fail and the
    // finished copy must then be discarded too.
    progress.end();
    if (statusFailed()) {
        ENGINE_ROUTINE;
        openLevel();
        discardCopy(copy);
        return;
    }
    *out = copy;
    if (is_new) *is_new = copy ? TRUE : FALSE;
}

// Deletes the lens, its region and the region's shape, for a lens whose region nobody else uses.
// The pointers are read first, as each is reached through the object deleted before it. A separate
// shape given to the lens is not deleted here.
void deleteLensWithRegion(LENS* lens) {
    if (!lens) return;
    REGION* region = lens->viewRegion();
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    delete lens;
    delete region;
    delete shape;
}
