/*
 * Keeps what is selected in a picture: lists in memory of lenses, rtops and groups, a flat list of
 * graphics, at most one region, a mode that tells which of these count, and a float box around
 * them. An addition enters the member in its list, counts it, then sets mode, box and marks and
 * may tell the session; a removal undoes this and works out the box again from what is left.
 * storeToLinks copies the lists into stored lists hung on the object's links, and restoreFromLinks
 * rebuilds lists, counts and marks from them. Steps that can fail report through the engine's
 * status, so most methods test statusFailed() before going on. The rubber-band walk at the end
 * delivers the members' outlines chunk by chunk and keeps its place between calls in one
 * process-wide object.
 */
#include "engine/model/session/selection.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/knot_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"

namespace {

// Walks a plain list with its cursor saved and restored.
template <class T, class VISIT>
void forEachIn(LINKED_LIST& list, VISIT&& visit) {
    ENGINE_ROUTINE;
    list.pushCursor();
    // A push that failed is not matched by a pop; pushCursors keeps the same rule.
    if (statusFailed()) return;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    // The status is tested before each visit, so a visitor that fails is the last one called. The
    // loop then ends normally and the pop below still runs, which keeps push and pop in pairs.
    for (list.viewFirst(&member, &found); found && !statusFailed(); list.viewNext(&member, &found))
        visit(static_cast<T*>(member));
    list.popCursor();
}

// TRUE when the stored list holds the members in their order. Storing it
// again would replace every node by a new one (new entities, new ids) at
// each checkpoint, even of a selection that did not change, and a level of
// that alone would stand between two checkpoints with nothing done.
bool holdsInOrder(PERS_LINKED_LIST& list, LINKED_LIST& members) {
    ENGINE_ROUTINE;
    // Different counts settle the question without a walk.
    if (list.viewCount() != members.viewCount()) return false;
    list.pushCursor();
    if (statusFailed()) return false;
    bool same = true;
    PERS_OBJECT* stored = nullptr;
    Boolean more = FALSE;
    list.viewFirst(&stored, &more);
    // Both lists are walked in step, the stored one by hand and the other through forEachIn.
    // Stored A, B against members A, C differs at the second place and clears same; the walk goes
    // on, but same never turns true again.
    forEachIn<PERS_OBJECT>(members, [&](PERS_OBJECT* member) {
        if (!more || stored != member) same = false;
        if (more && !statusFailed()) list.viewNext(&stored, &more);
    });
    list.popCursor();
    // The stored walk must have ended as well. A failed walk also answers false, so a caller has
    // to look at the status before it takes false for a difference.
    return same && !more && !statusFailed();
}

// Copies the pointers into a vector, so a caller can remove members from the list while it loops
// over the copy. After a failure the vector holds only what was reached.
template <typename T>
std::vector<T*> membersOf(LINKED_LIST& list) {
    std::vector<T*> out;
    forEachIn<T>(list, [&](T* member) { out.push_back(member); });
    return out;
}

// One step of a typed walk. It moves the list's own cursor without saving it, so whoever walks
// this way must bracket the walk with a push and a pop when another walk of the same list may be
// under way. *out is null once nothing is found.
template <class T>
void typedStep(LINKED_LIST& list, bool first, T** out, Boolean* is_found) {
    LL_Member member = nullptr;
    if (first) list.viewFirst(&member, is_found);
    else list.viewNext(&member, is_found);
    *out = *is_found ? static_cast<T*>(member) : nullptr;
}

// Widens a box: an empty box takes the other's coordinates, an empty other
// changes nothing.
void widen(FLOAT_BBOX& box, const FLOAT_BBOX& other) {
    if (other.isEmpty()) return;
    if (box.isEmpty()) box = other;
    else box.expandToInclude(other);
}

// The stored list a link names: the four lists' own classes are told by
// their class ids (the usual case, without a cast through the hierarchy);
// any other object is cast.
PERS_LINKED_LIST* storedList(PERS_OBJECT* object) {
    if (!object) return nullptr;
    switch (object->viewClassId()) {
        case LENS_LIST::CLASS_ID:
            return static_cast<LENS_LIST*>(object);
        case RTOP_LIST::CLASS_ID:
            return static_cast<RTOP_LIST*>(object);
        case GROUP_LIST::CLASS_ID:
            return static_cast<GROUP_LIST*>(object);
        case GRAPHIC_LIST::CLASS_ID:
            return static_cast<GRAPHIC_LIST*>(object);
        default:
            // Null when the object is no stored list, so the answer has to be tested before use.
            return dynamic_cast<PERS_LINKED_LIST*>(object);
    }
}

// A shape that is a pixel mask rather than an outline of vectors.
bool isVectorShape(GEOM_COMP* shape) { return shape->viewKind() != GEOM_KIND_MASK; }

// Null without a session, or when the session leaves the pointer unset. The ordered additions then
// have no picture order to follow and append instead.
PICTURE* currentPicture() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and persistence

SELECTION::SELECTION(Boolean notify, const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    setBodyInt32(MODE_OFFSET, 0);
    std::uint8_t* body = viewBody();
    body[NOTIFY_OFFSET] = notify ? 1 : 0;
    // The flag fills one byte of a group of four; the other three are zeroed so that the whole
    // group has a defined value in the body.
    body[NOTIFY_OFFSET + 1] = body[NOTIFY_OFFSET + 2] = body[NOTIFY_OFFSET + 3] = 0;
    makeLists(LOC_SELECTION_NEW);
}

SELECTION::SELECTION(Boolean notify) : SELECTION(notify, ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

SELECTION::SELECTION(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    // An attached object finds its lists through its links, so makeLists must not run for it: it
    // would put new empty lists in their place. The box is not among the things storeToLinks
    // writes, which is why it is computed here.
    if (isAttached()) {
        restoreFromLinks();
        if (!statusFailed()) recomputeBBox();
        return;
    }
    setBodyInt32(MODE_OFFSET, 0);
    makeLists(LOC_SELECTION_LOAD);
}

void SELECTION::makeLists(const char* location) {
    ENGINE_ROUTINE;
    // Each list is created only if the one before it succeeded, so after a failure the rest of the
    // array is null. The links are set even then, because deleteLists finds the lists to delete
    // through the links.
    PERS_OBJECT* lists[] = {LENS_LIST::create(location), nullptr, nullptr, nullptr};
    if (lists[0]) lists[1] = RTOP_LIST::create(location);
    if (lists[1]) lists[2] = GROUP_LIST::create(location);
    if (lists[2]) lists[3] = GRAPHIC_LIST::create(location);
    for (int i = 0; i < 4; ++i) setLinkAt(LENS_LIST_LINK + i, lists[i]);
    if (statusFailed()) deleteLists();
}

// Besides the base class's check, this gives a selection from an older file the graphic list it
// was stored without. Only an attached object of exactly this class gets that far.
void SELECTION::VERSION_CONTROL(Otype object_type, std::uint32_t nPdataSize, std::uint32_t nPptrsSize) {
    ENGINE_ROUTINE;
    PERS_OBJECT::VERSION_CONTROL(object_type, nPdataSize, nPptrsSize);
    if (statusFailed() || object_type != CLASS_ID || !isAttached()) return;
    std::int16_t major = 0, minor = 0;
    viewFile()->viewVersion(&major, &minor);
    if (statusFailed()) return;
    std::uint16_t stored_body = 0;
    std::uint8_t stored_links = 0;
    if (!viewFile()->viewStoredLayout(CLASS_ID, &stored_body, &stored_links)) return;
    // The link count follows from the size in bytes: four bytes for each entry, less one entry. A
    // size of 24, for instance, gives 24 / 4 - 1 = 5 links.
    const auto links_now = static_cast<std::int32_t>(nPptrsSize / 4 - 1);
    // Only files with major below 2 and minor 0, whose stored layout has exactly one link less
    // than now, are completed. Version 1.0 can pass; 1.1 and 2.0 leave here.
    if (major >= 2 || minor != 0 || stored_links + 1 != links_now) return;
    // The object itself must also have been stored with fewer links and have nothing in the slot
    // yet, so a graphic list already there is never replaced.
    if (viewStoredLinkCount() >= links_now || !viewLinkSlot(GRAPHIC_LIST_LINK).isEmpty()) return;
    GRAPHIC_LIST* graphics = GRAPHIC_LIST::create(LOC_SELECTION_VERSION);
    if (!graphics) return;
    // The file holds the new list from now on, as it holds the others.
    viewFile()->addObject(graphics);
    // The link is not set yet, so after a failed addObject nothing else here would delete the new
    // list.
    if (statusFailed()) {
        delete graphics;
        return;
    }
    setLinkAt(GRAPHIC_LIST_LINK, graphics);
}

SELECTION::~SELECTION() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    dropMembers();
    // deleteLists touches each slot up to GRAPHIC_LIST_LINK, so an object whose construction
    // stopped before it had that many slots must not reach it.
    if (viewLinkSlotCount() >= GRAPHIC_LIST_LINK) {
        // Unloaded by its file: the file deletes what it holds.
        if (!isUnloaded()) deleteLists();
    }
    if (statusFailed()) clearError();
}

void SELECTION::deleteLists() noexcept {
    // The region is only referred to, not owned: its link is cleared and the region itself is left
    // alone.
    setLinkAt(REGION_LINK, nullptr);
    for (int slot = LENS_LIST_LINK; slot <= GRAPHIC_LIST_LINK; ++slot) {
        PERS_OBJECT* list = viewLinkSlot(slot).object;
        // The slot is emptied before the list is deleted, so no link ever points at a deleted
        // list.
        setLinkAt(slot, nullptr);
        auto* pers = dynamic_cast<PERS_LINKED_LIST*>(list);
        // A list in no file is emptied by hand before it goes; one held by a file is deleted
        // without that step. The cast gives null for an empty slot, and deleting null does
        // nothing.
        if (pers && !pers->isAttached()) pers->removeAll();
        delete list;
    }
}

// Empties the lists in memory and their counts together, which must always agree. The members'
// selected marks, the mode, the region and the box are untouched, so a caller that wants the marks
// cleared has to do it first, while the lists still lead to the members.
void SELECTION::dropMembers() noexcept {
    lenses_.removeAll();
    rtops_.removeAll();
    groups_.removeAll();
    graphics_.removeAll();
    // Clearing a map sweeps its buckets even when it holds nothing.
    if (!members_.empty()) members_.clear();
    if (!graphic_members_.empty()) graphic_members_.clear();
}

void SELECTION::storeToLinks() {
    ENGINE_ROUTINE;
    // The order must match the order of the links from LENS_LIST_LINK on, because index i picks
    // both the list in memory and its stored partner. restoreFromLinks relies on the same order.
    LINKED_LIST* from[] = {&lenses_, &rtops_, &groups_, &graphics_};
    for (int i = 0; i < 4 && !statusFailed(); ++i) {
        auto* list = dynamic_cast<PERS_LINKED_LIST*>(viewLinkSlot(LENS_LIST_LINK + i).object);
        if (!list || holdsInOrder(*list, *from[i])) continue;
        // holdsInOrder also answers false when its walk failed. Without this test a failed
        // comparison would go on to empty a stored list that may have been right.
        if (statusFailed()) return;
        list->removeAll();
        if (statusFailed()) return;
        forEachIn<PERS_OBJECT>(*from[i], [&](PERS_OBJECT* member) { list->addAtEnd(member); });
    }
    if (statusFailed()) return;
    // A region of the selection's own file is stored; one in no file (a
    // region the selection tool just made) stays out of it, and the stored
    // mode is then 0.
    const bool region_stored = region_ && region_->isAttached() && region_->viewFile() == viewFile();
    setLinkAt(REGION_LINK, region_stored ? region_ : nullptr);
    const std::int32_t mode = mode_ == SELECTION_REGION && !region_stored ? SELECTION_NONE : mode_;
    // The body is written only when the mode differs, so storing an unchanged selection leaves the
    // body alone.
    if (viewBodyInt32(MODE_OFFSET) != mode) setBodyInt32(MODE_OFFSET, mode);
}

void SELECTION::restoreFromLinks() {
    ENGINE_ROUTINE;
    // Starting from empty lists and counts keeps a second restore from entering members twice.
    dropMembers();
    LINKED_LIST* to[] = {&lenses_, &rtops_, &groups_, &graphics_};
    for (int i = 0; i < 4 && !statusFailed(); ++i) {
        PERS_LINKED_LIST* list = storedList(viewLinkSlot(LENS_LIST_LINK + i).object);
        // A list without a first node hands out nothing.
        if (!list || list->viewLinkSlot(1).isEmpty()) continue;
        list->pushCursor();
        if (statusFailed()) return;
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found)) {
            // Anything in a stored list that is not a GRAPHIC is passed over without an error.
            auto* graphic = dynamic_cast<GRAPHIC*>(member);
            if (!graphic) continue;
            // The flat list has its own count map, graphic_members_, so its members do not go
            // through enter(), which counts in members_. They get no selected mark here either;
            // the marks come from the other three lists.
            if (i == 3) {
                graphics_.addAtEnd(graphic);
                if (!statusFailed()) ++graphic_members_[graphic];
                continue;
            }
            // enter() answers false only on a failure. The break leads to the pop below, and the
            // status then ends the outer loop.
            if (!enter(*to[i], graphic)) break;
            // A group is marked through its members; a lens or rtop carries the mark itself.
            if (i == 2) static_cast<GROUP*>(graphic)->setMembersSelected(TRUE);
            else graphic->selected = 1;
        }
        list->popCursor();
    }
    // After a failure the region and the mode keep the values they had before the restore.
    if (statusFailed()) return;
    region_ = dynamic_cast<REGION*>(viewLinkSlot(REGION_LINK).object);
    mode_ = static_cast<std::int16_t>(viewBodyInt32(MODE_OFFSET));
}

// Takes the graphic out of the stored lists alone. The lists in memory, their counts and the marks
// stay as they are; removeLens, removeGroup and removeRtop deal with those.
void SELECTION::dropStored(GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    for (int slot = LENS_LIST_LINK; slot <= GRAPHIC_LIST_LINK && !statusFailed(); ++slot) {
        auto* list = dynamic_cast<PERS_LINKED_LIST*>(viewLinkSlot(slot).object);
        if (list && list->viewCount() > 0) list->removeMember(graphic);
    }
}

void registerSelectionClass() { PERS_CLASS_FACTORY::registerLoadOf<SELECTION>(); }

// ---------------------------------------------------------------------------
// Members

bool SELECTION::enter(LINKED_LIST& list, const void* member) {
    // One count map serves the lens, group and rtop lists. The count goes up only after the list
    // took the member, so the two agree on a failure. A member may be entered twice: its count is
    // then 2.
    ENGINE_ROUTINE;
    list.addAtEnd(const_cast<void*>(member));
    if (statusFailed()) return false;
    ++members_[member];
    return true;
}

// Takes one entry of the member out of the list. False means either that it was not selected or
// that the removal failed, so callers test the status afterwards.
bool SELECTION::leave(LINKED_LIST& list, const void* member) {
    ENGINE_ROUTINE;
    auto it = members_.find(member);
    if (it == members_.end()) return false;
    list.removeMember(const_cast<void*>(member));
    if (statusFailed()) return false;
    // The map forgets the member only with its last entry: a count of 2 drops to 1 and the member
    // still answers as selected; from 1 it drops to 0 and is erased.
    if (--it->second == 0) members_.erase(it);
    return true;
}

// The member's place in the picture's list, counted from 0, or -1 when there is no list, the
// member is not in it or the walk failed. The places are cached, so a run of insertions costs one
// walk of the picture's list rather than one for each comparison.
std::int32_t SELECTION::ordinalIn(ORDINALS& cache, PERS_OBJECT* order_list, const void* member) {
    ENGINE_ROUTINE;
    auto* list = dynamic_cast<PERS_LINKED_LIST*>(order_list);
    if (!list) return -1;
    // The cache holds for one list at one edit count. Another list, a change to the list or an
    // empty map makes it fill again.
    if (cache.list != list || cache.edits != list->viewEditCount() || cache.of.empty()) {
        cache.of.clear();
        cache.list = list;
        cache.edits = list->viewEditCount();
        list->pushCursor();
        if (statusFailed()) return -1;
        PERS_OBJECT* node = nullptr;
        Boolean found = FALSE;
        std::int32_t k = 0;
        // For the order A, B, C the map becomes A 0, B 1, C 2. emplace keeps the first place of a
        // member that stands in the list twice.
        for (list->viewFirst(&node, &found); found && !statusFailed(); list->viewNext(&node, &found))
            cache.of.emplace(node, k++);
        list->popCursor();
        if (statusFailed()) {
            // A map filled halfway would answer -1 for members the walk never reached. Forgetting
            // the list forces a new fill at the next call.
            cache.list = nullptr;
            return -1;
        }
    }
    auto it = cache.of.find(member);
    return it == cache.of.end() ? -1 : it->second;
}

namespace {

// Whether member is the last of the picture's list: then it goes after every
// member without a look at the ordinals.
bool isLastOf(PERS_OBJECT* order_list, const void* member) {
    ENGINE_ROUTINE;
    auto* list = dynamic_cast<PERS_LINKED_LIST*>(order_list);
    // Link 2 of a list: its last node (loaded with the list).
    auto* last = list ? dynamic_cast<PERS_LINK*>(list->viewLinkSlot(2).object) : nullptr;
    return last && last->viewMember() == member;
}

}  // namespace

// Puts the member where the picture's own order wants it, and answers true only once it is entered
// and counted; the callers set mode, box and mark after that.
bool SELECTION::enterInOrder(LINKED_LIST& list, const void* member, PERS_OBJECT* order_list) {
    ENGINE_ROUTINE;
    if (list.viewCount() == 0 || isLastOf(order_list, member)) return enter(list, member);
    if (statusFailed()) return false;
    // The rtop list shares lens_ordinals_ with the lens list although its order comes from the
    // picture's graphic list. The list check in ordinalIn refills the cache when the two take
    // turns.
    ORDINALS& cache = &list == &graphics_ ? graphic_ordinals_ : lens_ordinals_;
    const std::int32_t k = ordinalIn(cache, order_list, member);
    if (statusFailed()) return false;
    // Most insertions come in the picture's order: past the last member.
    LL_Member last = list.peekLast();
    // A member the picture's list does not hold (k is -1) goes to the end, and so does one that
    // comes after the last member.
    if (k < 0 || !last || ordinalIn(cache, order_list, last) < k) return enter(list, member);
    list.pushCursor();
    if (statusFailed()) return false;
    LL_Member current = nullptr;
    Boolean found = FALSE;
    bool placed = false;
    for (list.viewFirst(&current, &found); found && !statusFailed(); list.viewNext(&current, &found)) {
        // With the picture order A, B, C, D and A, D selected, adding B (k = 1) passes A at 0 and
        // stops at D, at 3, giving A, B, D.
        if (ordinalIn(cache, order_list, current) >= k) {
            // addBefore works at the list's cursor, so the insertion has to happen during the
            // walk, and the walk ends right after it.
            list.addBefore(const_cast<void*>(member));
            placed = true;
            break;
        }
    }
    list.popCursor();
    if (statusFailed()) return false;
    if (!placed) return enter(list, member);
    // This path does not go through enter(), so the member is counted here.
    ++members_[member];
    return true;
}

void SELECTION::placeInGraphicList(GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    // Unlike enterInOrder, a graphic already in the flat list is not entered a second time.
    if (graphic_members_.count(graphic)) return;
    PICTURE* picture = currentPicture();
    GRAPHIC_LIST* order = picture ? picture->_viewGraphicList() : nullptr;
    // An empty list or the picture's last graphic needs no ordinal. k then stays -1, which skips
    // the search and leads to the append below.
    const bool append = graphics_.viewCount() == 0 || isLastOf(order, graphic);
    if (statusFailed()) return;
    const std::int32_t k = order && !append ? ordinalIn(graphic_ordinals_, order, graphic) : -1;
    if (statusFailed()) return;
    LL_Member last = graphics_.peekLast();
    bool placed = false;
    // The search is worth its walk only if the last member stands at or after the new one;
    // otherwise the graphic belongs at the end anyway.
    if (k >= 0 && last && ordinalIn(graphic_ordinals_, order, last) >= k) {
        graphics_.pushCursor();
        if (statusFailed()) return;
        LL_Member current = nullptr;
        Boolean found = FALSE;
        for (graphics_.viewFirst(&current, &found); found && !statusFailed(); graphics_.viewNext(&current, &found)) {
            const std::int32_t at = ordinalIn(graphic_ordinals_, order, current);
            if (at < 0) break;  // a member the picture does not hold: append
            if (at >= k) {
                graphics_.addBefore(graphic);
                placed = true;
                break;
            }
        }
        graphics_.popCursor();
    }
    // Reached by all cases that found no place: no picture, a graphic the picture does not hold,
    // or one past the last member.
    if (!placed && !statusFailed()) graphics_.addAtEnd(graphic);
    if (!statusFailed()) ++graphic_members_[graphic];
}

void SELECTION::addToGraphicList(GRAPHIC* graphic, Boolean ordered) {
    ENGINE_ROUTINE;
    if (!graphic) return;
    // The unordered way appends without a look for duplicates, so the same graphic can reach a
    // count of 2 and then needs two removals.
    if (!ordered) {
        graphics_.addAtEnd(graphic);
        if (!statusFailed()) ++graphic_members_[graphic];
        return;
    }
    // A lens or rtop stands in the flat list itself. A group never does: its members are placed
    // one by one, and removeFromGraphicList takes them out the same way.
    if (graphic->isLens() || graphic->isRtop()) {
        placeInGraphicList(graphic);
    } else if (graphic->isGroup()) {
        auto* group = static_cast<GROUP*>(graphic);
        group->pushMemberCursor();
        if (statusFailed()) return;
        GRAPHIC* member = nullptr;
        Boolean found = FALSE;
        for (group->viewFirstMember(&member, &found); found && !statusFailed(); group->viewNextMember(&member, &found))
            placeInGraphicList(member);
        group->popMemberCursor();
    }
}

void SELECTION::takeFromGraphicList(GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    auto it = graphic_members_.find(graphic);
    // A graphic that is not in the flat list is no error, so the removal paths may call this
    // without asking first.
    if (it == graphic_members_.end()) return;
    graphics_.removeMember(graphic);
    if (statusFailed()) return;
    if (--it->second == 0) graphic_members_.erase(it);
}

void SELECTION::removeFromGraphicList(GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    if (!graphic) return;
    if (graphic->isGroup()) {
        for (GRAPHIC* member : static_cast<GROUP*>(graphic)->viewMembers()) {
            takeFromGraphicList(member);
            if (statusFailed()) return;
        }
    } else if (graphic->isLens() || graphic->isRtop()) {
        takeFromGraphicList(graphic);
    }
}

// Touches the flat list only: mode, box and the selected mark stay as they were.
void SELECTION::addGraphic(GRAPHIC* graphic, Boolean notify) {
    ENGINE_ROUTINE;
    if (!graphic) return;
    addToGraphicList(graphic, FALSE);
    if (!statusFailed()) notifySession(notify);
}

// ---------------------------------------------------------------------------
// Changes

void SELECTION::notifySession(Boolean notify) {
    // The caller's flag alone is not enough: the selection's own notify setting must agree and a
    // session must exist.
    if (notify && viewNotify() && theSession) theSession->noteSelectionChange(TRUE);
}

void SELECTION::applyRuleA(std::int16_t single_mode, const FLOAT_BBOX& member_box) {
    scratch_box_ = member_box;
    // The first member replaces whatever stood before, a region included, and its box is taken as
    // it is. A later one makes the mode MIXED even when it is of the same kind: one lens gives
    // SELECTION_LENSES, a second lens SELECTION_MIXED. The two single modes therefore mean one
    // member, and the queries below read only the first.
    if (mode_ == SELECTION_NONE || mode_ == SELECTION_REGION) {
        region_ = nullptr;
        mode_ = single_mode;
        box_ = scratch_box_;
    } else {
        mode_ = SELECTION_MIXED;
        widen(box_, scratch_box_);
    }
}

// rtops have no single mode: one or many, the mode is SELECTION_RTOPS. Call this after the rtop
// has been entered, because a count of 1 is how it knows to start the box afresh instead of
// widening the old one.
void SELECTION::applyRuleB(RTOP* rtop) {
    ENGINE_ROUTINE;
    mode_ = SELECTION_RTOPS;
    rtop->viewFloatBBox(&scratch_box_);
    if (statusFailed()) return;
    if (rtops_.viewCount() == 1) box_ = scratch_box_;
    else widen(box_, scratch_box_);
}

// Sets region, mode and box together, and a null region gives an empty selection. Members are not
// dropped here; the form with the notify flag does that first.
void SELECTION::setRegion(REGION* region) noexcept {
    region_ = region;
    mode_ = region ? SELECTION_REGION : SELECTION_NONE;
    box_ = region ? region->viewBBox() : FLOAT_BBOX();
}

void SELECTION::setRegion(REGION* region, Boolean notify) {
    ENGINE_ROUTINE;
    dropMembers();
    setRegion(region);
    notifySession(notify);
}

void SELECTION::removeRegion(REGION* region, Boolean notify) {
    if (mode_ != SELECTION_REGION) return;
    // The pointers are compared, so only the region held now clears the selection. The region
    // itself is not deleted.
    if (region == region_) {
        region_ = nullptr;
        mode_ = SELECTION_NONE;
        box_ = FLOAT_BBOX();
    }
    notifySession(notify);
}

void SELECTION::addLens(LENS* lens, Boolean notify) {
    ENGINE_ROUTINE;
    if (enter(lenses_, lens)) takeLens(lens, notify);
}

void SELECTION::addLensInOrder(LENS* lens, Boolean notify) {
    ENGINE_ROUTINE;
    PICTURE* picture = currentPicture();
    // Without a current picture there is no order list, and the lens is appended unless it is the
    // first.
    if (enterInOrder(lenses_, lens, picture ? picture->_viewLensList() : nullptr)) takeLens(lens, notify);
}

// The second half of both lens additions; the lens must already be in lenses_. Its box is asked
// for first, so a failure there leaves the mode and the selection's box unchanged.
void SELECTION::takeLens(LENS* lens, Boolean notify) {
    ENGINE_ROUTINE;
    FLOAT_BBOX box;
    lens->viewFloatBBox(&box);
    if (statusFailed()) return;
    applyRuleA(SELECTION_LENSES, box);
    lens->selected = 1;
    notifySession(notify);
    addToGraphicList(lens, TRUE);
}

void SELECTION::add(GROUP* group, Boolean notify) {
    ENGINE_ROUTINE;
    GRAPHIC_LIST* members = group->viewMemberList();
    // A group with no members is refused with a silent error, since it has nothing to mark or to
    // box. A failure already pending is kept rather than covered by a new one. addGroup skips this
    // test.
    if (!members || members->viewCount() == 0) {
        if (!statusFailed()) reportError(STATUS_SILENT, "", LOC_SELECTION_ADD_GROUP);
        return;
    }
    addGroup(group, notify);
}

void SELECTION::addGroup(GROUP* group, Boolean notify) {
    ENGINE_ROUTINE;
    if (!enter(groups_, group)) return;
    // The marks go on the members, which are also what the flat list receives below.
    group->setMembersSelected(TRUE);
    FLOAT_BBOX box;
    group->viewFloatBBox(&box);
    if (statusFailed()) return;
    applyRuleA(SELECTION_GROUPS, box);
    addToGraphicList(group, TRUE);
    if (!statusFailed()) notifySession(notify);
}

void SELECTION::addRtop(RTOP* rtop, Boolean notify) {
    // Enters the rtop in rtops_ alone. addRtopInOrder also places it in the flat list.
    ENGINE_ROUTINE;
    if (!enter(rtops_, rtop)) return;
    applyRuleB(rtop);
    if (statusFailed()) return;
    rtop->selected = 1;
    notifySession(notify);
}

void SELECTION::addRtopInOrder(RTOP* rtop, Boolean notify) {
    ENGINE_ROUTINE;
    PICTURE* picture = currentPicture();
    if (!enterInOrder(rtops_, rtop, picture ? picture->_viewGraphicList() : nullptr)) return;
    applyRuleB(rtop);
    if (!statusFailed()) addToGraphicList(rtop, TRUE);
    if (statusFailed()) return;
    rtop->selected = 1;
    notifySession(notify);
}

// Used after a removal. No branch fits when more than one member is left, and the mode stays as it
// was: with two lenses the mode is MIXED, removing one gives LENSES, but a lens and a group left
// over stay MIXED.
void SELECTION::recomputeMode() noexcept {
    const std::int32_t lenses = lenses_.viewCount();
    const std::int32_t groups = groups_.viewCount();
    if (lenses == 0 && groups == 0) mode_ = SELECTION_NONE;
    else if (groups == 1 && lenses == 0) mode_ = SELECTION_GROUPS;
    else if (groups == 0 && lenses == 1) mode_ = SELECTION_LENSES;
}

void SELECTION::removeLens(LENS* lens, Boolean notify) {
    ENGINE_ROUTINE;
    if (mode_ != SELECTION_LENSES && mode_ != SELECTION_MIXED) return;
    // A lens that was not selected is no error: the marks stay, and mode and box are simply worked
    // out again.
    if (leave(lenses_, lens)) {
        lens->selected = 0;
        takeFromGraphicList(lens);
    }
    if (statusFailed()) return;
    // The mode has to come first, because recomputeBBox chooses what to walk by it.
    recomputeMode();
    recomputeBBox();
    if (!statusFailed()) notifySession(notify);
}

void SELECTION::removeGroup(GROUP* group, Boolean notify) {
    ENGINE_ROUTINE;
    if (mode_ != SELECTION_GROUPS && mode_ != SELECTION_MIXED) return;
    if (leave(groups_, group)) {
        // The flat list holds the group's members, not the group, so they are what has to leave
        // it.
        removeFromGraphicList(group);
        if (!statusFailed()) group->setMembersSelected(FALSE);
    }
    if (statusFailed()) return;
    recomputeMode();
    recomputeBBox();
    if (!statusFailed()) notifySession(notify);
}

void SELECTION::removeRtop(RTOP* rtop, Boolean notify) {
    ENGINE_ROUTINE;
    if (mode_ != SELECTION_RTOPS) return;
    if (leave(rtops_, rtop)) {
        rtop->selected = 0;
        takeFromGraphicList(rtop);
    }
    if (statusFailed()) return;
    // recomputeMode cannot serve here: it counts lenses and groups only and would answer
    // SELECTION_NONE while rtops are still selected.
    if (rtops_.viewCount() == 0) mode_ = SELECTION_NONE;
    recomputeBBox();
    if (!statusFailed()) notifySession(notify);
}

void SELECTION::clear(Boolean notify) {
    ENGINE_ROUTINE;
    // The outline is hidden while the members are still there. If that fails, the selection stays
    // whole.
    if (PICTURE* picture = currentPicture()) {
        picture->hideSelectionOutline();
        if (statusFailed()) return;
    }
    // The marks are cleared before dropMembers, because the lists are the way to the members.
    forEachIn<GROUP>(groups_, [](GROUP* group) { group->setMembersSelected(FALSE); });
    forEachIn<LENS>(lenses_, [](LENS* lens) { lens->selected = 0; });
    forEachIn<RTOP>(rtops_, [](RTOP* rtop) { rtop->selected = 0; });
    // Graphics that came in through addGraphic stand in the flat list alone, so the three walks
    // above would miss them.
    forEachIn<GRAPHIC>(graphics_, [](GRAPHIC* graphic) { graphic->selected = 0; });
    if (statusFailed()) return;
    dropMembers();
    region_ = nullptr;
    mode_ = SELECTION_NONE;
    box_ = FLOAT_BBOX();
    notifySession(notify);
}

// Removes the members whose layer_flag is set, in one pass with at most one notice at the end. If
// a removal fails, it returns at once, without a new mode or box.
void SELECTION::removeMarked(Boolean notify) {
    ENGINE_ROUTINE;
    bool removed = false;
    // The range test depends on the order of the mode values: reordering them would change which
    // selections come in here.
    if (mode_ >= SELECTION_LENSES && mode_ <= SELECTION_MIXED) {
        // viewLenses hands out a copy, so taking lenses out of the list does not disturb this
        // loop. The group and rtop loops work the same way.
        for (LENS* lens : viewLenses()) {
            if (!lens->layer_flag) continue;
            if (leave(lenses_, lens)) lens->selected = 0;
            if (!statusFailed()) takeFromGraphicList(lens);
            if (statusFailed()) return;
            removed = true;
        }
        for (GROUP* group : viewGroups()) {
            // One flagged member is enough to take out the whole group.
            if (!group->hasLayerFlagMember()) continue;
            if (leave(groups_, group)) removeFromGraphicList(group);
            if (!statusFailed()) group->setMembersSelected(FALSE);
            if (statusFailed()) return;
            removed = true;
        }
        const std::int32_t lenses = lenses_.viewCount();
        const std::int32_t groups = groups_.viewCount();
        // The mode is built anew from the counts, and the last test wins: one lens and one group
        // pass through LENSES and GROUPS and end as MIXED.
        mode_ = SELECTION_NONE;
        if (lenses == 1) mode_ = SELECTION_LENSES;
        if (groups == 1) mode_ = SELECTION_GROUPS;
        if (lenses + groups > 1) mode_ = SELECTION_MIXED;
    } else if (mode_ == SELECTION_RTOPS) {
        for (RTOP* rtop : viewRtops()) {
            if (!rtop->layer_flag) continue;
            if (leave(rtops_, rtop)) rtop->selected = 0;
            if (!statusFailed()) takeFromGraphicList(rtop);
            if (statusFailed()) return;
            removed = true;
        }
        if (rtops_.viewCount() == 0) mode_ = SELECTION_NONE;
    }
    // With nothing removed the box is still right, and the session is not told of a change.
    if (!removed) return;
    recomputeBBox();
    if (!statusFailed()) notifySession(notify);
}

// ---------------------------------------------------------------------------
// Boxes and queries

void SELECTION::recomputeBBox() {
    ENGINE_ROUTINE;
    // A mode that walks no member list leaves their cursors alone.
    if (mode_ != SELECTION_LENSES && mode_ != SELECTION_GROUPS && mode_ != SELECTION_MIXED &&
        mode_ != SELECTION_RTOPS) {
        box_ = mode_ == SELECTION_REGION && region_ ? region_->viewBBox() : FLOAT_BBOX();
        return;
    }
    // The cases below may step a list's cursor directly, so all cursors are saved first and a walk
    // by the caller keeps its place.
    pushCursors();
    if (statusFailed()) return;
    // The box is built from empty, because widening alone could never shrink it after a removal.
    box_ = FLOAT_BBOX();
    switch (mode_) {
        case SELECTION_REGION:
            if (region_) box_ = region_->viewBBox();
            break;
        case SELECTION_LENSES:
            // The single mode means one lens, so only the first is read.
            if (LENS* lens = viewFirstLens()) {
                // A text lens: the box of its composite text shape.
                REGION* region = lens->viewRegion();
                GEOM_COMP* text = region && region->isText() ? region->viewShape() : nullptr;
                if (text) text->viewBBox(box_);
                else lens->viewFloatBBox(&box_);
            }
            break;
        case SELECTION_GROUPS: {
            GROUP* group = nullptr;
            Boolean found = FALSE;
            viewFirstGroup(&group, &found);
            if (found) group->viewFloatBBox(&box_);
            break;
        }
        case SELECTION_MIXED:
            forEachIn<LENS>(lenses_, [&](LENS* lens) {
                lens->viewFloatBBox(&scratch_box_);
                widen(box_, scratch_box_);
            });
            forEachIn<GROUP>(groups_, [&](GROUP* group) {
                group->viewFloatBBox(&scratch_box_);
                widen(box_, scratch_box_);
            });
            break;
        case SELECTION_RTOPS:
            forEachIn<RTOP>(rtops_, [&](RTOP* rtop) {
                rtop->viewFloatBBox(&scratch_box_);
                widen(box_, scratch_box_);
            });
            break;
        default:
            break;
    }
    popCursors();
}

// Computes the box again at each call, so box_ itself is refreshed by this query. A failure
// answers an empty box.
void SELECTION::viewFloatBBox(FLOAT_BBOX* out) {
    ENGINE_ROUTINE;
    recomputeBBox();
    *out = statusFailed() ? FLOAT_BBOX() : box_;
}

namespace {

// viewExtent also tells whether the graphic is unbounded; that answer is dropped and only the box
// is passed on.
BBOX extentOf(GRAPHIC* graphic) {
    BBOX box;
    Boolean unbounded = FALSE;
    graphic->viewExtent(&box, &unbounded);
    return box;
}

// The union of the members' extents. After a failure the box is partial, and viewBBox replaces it
// with an empty one.
BBOX groupExtent(GROUP* group) {
    BBOX box;
    for (GRAPHIC* member : group->viewMembers()) {
        box.expandToInclude(extentOf(member));
        if (statusFailed()) break;
    }
    return box;
}

}  // namespace

// The integer box comes from the graphics' extents, not from box_. A region selection falls to the
// default case and answers an empty box, unlike viewFloatBBox.
void SELECTION::viewBBox(BBOX* out) {
    ENGINE_ROUTINE;
    *out = BBOX();
    pushCursors();
    if (statusFailed()) return;
    switch (mode_) {
        case SELECTION_LENSES:
            if (LENS* lens = viewFirstLens()) *out = extentOf(lens);
            break;
        case SELECTION_GROUPS:
            if (std::vector<GROUP*> groups = viewGroups(); !groups.empty()) *out = groupExtent(groups.front());
            break;
        case SELECTION_MIXED:
            forEachIn<LENS>(lenses_, [&](LENS* lens) { out->expandToInclude(extentOf(lens)); });
            forEachIn<GROUP>(groups_, [&](GROUP* group) { out->expandToInclude(groupExtent(group)); });
            break;
        case SELECTION_RTOPS:
            forEachIn<RTOP>(rtops_, [&](RTOP* rtop) {
                BBOX box;
                rtop->viewBBox(&box);
                out->expandToInclude(box);
            });
            break;
        default:
            break;
    }
    popCursors();
    if (statusFailed()) *out = BBOX();
}

void SELECTION::viewRenderedBBox(PICTURE* picture, BBOX* out) {
    ENGINE_ROUTINE;
    *out = BBOX();
    // Here a group is asked for its own rendered box instead of being taken apart into members. No
    // cursors are pushed in this method: viewFirstLens and the vector queries save them on their
    // own.
    auto rendered = [&](GRAPHIC* graphic) {
        BBOX box;
        graphic->viewRenderedBox(picture, &box);
        out->expandToInclude(box);
    };
    switch (mode_) {
        case SELECTION_LENSES:
            if (LENS* lens = viewFirstLens()) rendered(lens);
            break;
        case SELECTION_GROUPS:
            if (std::vector<GROUP*> groups = viewGroups(); !groups.empty()) rendered(groups.front());
            break;
        case SELECTION_MIXED:
            for (LENS* lens : viewLenses()) rendered(lens);
            for (GROUP* group : viewGroups()) rendered(group);
            break;
        case SELECTION_RTOPS:
            for (RTOP* rtop : viewRtops()) rendered(rtop);
            break;
        default:
            break;
    }
    if (statusFailed()) *out = BBOX();
}

// Collects one bit for each kind of content found, by or-ing, so a mixed selection can have both
// bits of a pair, such as vector and pixel shape. A failure answers 0, the same as an empty
// selection.
std::int32_t SELECTION::viewContentFlags() {
    ENGINE_ROUTINE;
    std::int32_t flags = 0;
    auto shapeBits = [&](GEOM_COMP* shape) {
        // A graphic without a shape adds no shape bits, but the bits for its kind and its layer
        // mark still count.
        if (!shape) return;
        flags |= isVectorShape(shape) ? SELECTION_HAS_VECTOR_SHAPE : SELECTION_HAS_PIXEL_SHAPE;
        flags |= shape->isAntiAliased() ? SELECTION_HAS_ANTI_ALIASED : SELECTION_HAS_ALIASED;
    };
    auto graphicBits = [&](GRAPHIC* graphic) {
        if (graphic->layer_flag) flags |= SELECTION_HAS_LAYER_MARK;
        GEOM_COMP* shape = nullptr;
        graphic->viewShape(&shape);
        if (!statusFailed()) shapeBits(shape);
    };
    auto lensBits = [&](GRAPHIC* lens) {
        flags |= SELECTION_HAS_LENS;
        graphicBits(lens);
    };
    auto groupBits = [&](GROUP* group) {
        flags |= SELECTION_HAS_GROUP;
        for (GRAPHIC* member : group->viewMembers()) {
            if (statusFailed()) return;
            // Group members count as lenses too, so a group with members sets both
            // SELECTION_HAS_GROUP and SELECTION_HAS_LENS.
            lensBits(member);
        }
    };
    pushCursors();
    if (statusFailed()) return 0;
    switch (mode_) {
        case SELECTION_REGION:
            if (region_) shapeBits(region_->viewShape());
            break;
        case SELECTION_LENSES:
            if (LENS* lens = viewFirstLens()) lensBits(lens);
            break;
        case SELECTION_GROUPS:
            if (std::vector<GROUP*> groups = viewGroups(); !groups.empty()) groupBits(groups.front());
            break;
        case SELECTION_MIXED:
            forEachIn<LENS>(lenses_, lensBits);
            forEachIn<GROUP>(groups_, groupBits);
            break;
        case SELECTION_RTOPS:
            forEachIn<RTOP>(rtops_, [&](RTOP* rtop) {
                flags |= SELECTION_HAS_RTOPS;
                graphicBits(rtop);
            });
            break;
        default:
            break;
    }
    popCursors();
    return statusFailed() ? 0 : flags;
}

// Estimates overlap from sums, without comparing pairs of boxes. A single lens, a region or rtops
// answer FALSE at once.
Boolean SELECTION::viewMembersOverlap() {
    ENGINE_ROUTINE;
    if (mode_ != SELECTION_GROUPS && mode_ != SELECTION_MIXED) return FALSE;
    BBOX all;
    // 64-bit sums, so that many wide boxes cannot overflow them.
    std::int64_t widths = 0;
    std::int64_t heights = 0;
    auto take = [&](const BBOX& box) {
        all.expandToInclude(box);
        widths += box.viewWidth();
        heights += box.viewHeight();
    };
    for (LENS* lens : viewLenses()) {
        BBOX box;
        lens->viewRegionBBox(&box);
        take(box);
    }
    for (GROUP* group : viewGroups()) {
        for (GRAPHIC* member : group->viewMembers()) take(member->viewRegionBox());
        if (statusFailed()) return FALSE;
    }
    // The common box must be smaller than the summed sizes both ways. Two boxes of 10 by 10 in a
    // common box of 15 by 15 answer TRUE, since 15 is less than 20 twice; a common box 20 wide
    // answers FALSE.
    return all.viewWidth() < widths && all.viewHeight() < heights ? TRUE : FALSE;
}

// This and the next two queries look in the shared count map, so they cost no list walk. They see
// direct members only: a lens inside a selected group is found by isSelected, not here.
Boolean SELECTION::isLensSelected(LENS* lens) { return members_.count(lens) ? TRUE : FALSE; }
Boolean SELECTION::isGroupSelected(GROUP* group) { return members_.count(group) ? TRUE : FALSE; }
Boolean SELECTION::isRtopSelected(RTOP* rtop) { return members_.count(rtop) ? TRUE : FALSE; }

Boolean SELECTION::isSelected(GRAPHIC* graphic) {
    if (!graphic) return FALSE;
    if (graphic->isRtop()) return isRtopSelected(static_cast<RTOP*>(graphic));
    if (!graphic->isLens()) return FALSE;
    if (isLensSelected(static_cast<LENS*>(graphic))) return TRUE;
    // A lens also counts as selected when the group it belongs to is.
    GRAPHIC* group = graphic->viewGroup();
    return group && group->isGroup() && isGroupSelected(static_cast<GROUP*>(group)) ? TRUE : FALSE;
}

// These first and next steps move the lists' own cursors. Put pushCursors and popCursors around a
// walk that may run inside another one.
void SELECTION::viewFirstLens(LENS** lens, Boolean* is_found) { typedStep(lenses_, true, lens, is_found); }
void SELECTION::viewNextLens(LENS** lens, Boolean* is_found) { typedStep(lenses_, false, lens, is_found); }
void SELECTION::viewFirstGroup(GROUP** group, Boolean* is_found) { typedStep(groups_, true, group, is_found); }
void SELECTION::viewNextGroup(GROUP** group, Boolean* is_found) { typedStep(groups_, false, group, is_found); }
void SELECTION::viewFirstRtop(RTOP** rtop, Boolean* is_found) { typedStep(rtops_, true, rtop, is_found); }
void SELECTION::viewNextRtop(RTOP** rtop, Boolean* is_found) { typedStep(rtops_, false, rtop, is_found); }
void SELECTION::viewFirstGraphic(GRAPHIC** graphic, Boolean* is_found) {
    typedStep(graphics_, true, graphic, is_found);
}
void SELECTION::viewNextGraphic(GRAPHIC** graphic, Boolean* is_found) {
    typedStep(graphics_, false, graphic, is_found);
}

// Unlike the form with out pointers, this one restores the cursor before it returns. Null when
// there is no lens.
LENS* SELECTION::viewFirstLens() {
    ENGINE_ROUTINE;
    lenses_.pushCursor();
    if (statusFailed()) return nullptr;
    LENS* lens = nullptr;
    Boolean found = FALSE;
    viewFirstLens(&lens, &found);
    lenses_.popCursor();
    return lens;
}

std::vector<LENS*> SELECTION::viewLenses() { return membersOf<LENS>(lenses_); }
std::vector<GROUP*> SELECTION::viewGroups() { return membersOf<GROUP>(groups_); }
std::vector<RTOP*> SELECTION::viewRtops() { return membersOf<RTOP>(rtops_); }
std::vector<GRAPHIC*> SELECTION::viewGraphics() { return membersOf<GRAPHIC>(graphics_); }

// All four cursors are saved or none, so a caller that sees a failure must not call popCursors.
void SELECTION::pushCursors() {
    ENGINE_ROUTINE;
    LINKED_LIST* lists[] = {&lenses_, &rtops_, &groups_, &graphics_};
    for (int i = 0; i < 4; ++i) {
        lists[i]->pushCursor();
        // If the third push fails (i = 2), the loop below pops lists 1 and 0, the ones that had
        // succeeded.
        if (!statusFailed()) continue;
        while (i-- > 0) lists[i]->popCursor();
        return;
    }
}

// Does not look at the status, so it also restores the cursors after a failed walk. It belongs
// once to each pushCursors that succeeded.
void SELECTION::popCursors() {
    for (LINKED_LIST* list : {&lenses_, &rtops_, &groups_, &graphics_}) list->popCursor();
}

// ---------------------------------------------------------------------------
// The rubber-band walk
//
// One walk at a time, process-wide: the selection walked, the members to
// visit (the lenses, then the members of each group in turn), the shape
// whose outline is being delivered, the variant (the shapes' outlines or
// the lens masks'), the scale factor and offset. Each call delivers one
// chunk of one shape; a failure or the end clears the state, so the next
// call starts a new walk.

class SELECTION_RBAND_WALK {
public:
    // The caller repeats the call with the same selection until *is_complete is TRUE. That answer
    // ends the whole walk; the end of a single shape still answers FALSE, since more may follow.
    void step(SELECTION& selection, POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete,
              unsigned long& num_loops, unsigned long*& num_pts_in_loop, BBOX* fit_box, LONG_POINT* offset);

private:
    enum VARIANT { SHAPES, MASKS };
    // Starts the walk; false when it ended at once (empty box) or failed.
    bool start(SELECTION& selection, BBOX* fit_box);
    void collectMembers();
    // The shape of the next member for the variant (null: none left).
    GEOM_COMP* nextShape();
    void prepare(GEOM_COMP* shape);
    void reset() noexcept;

    // Null between walks. When set, this selection's cursors are pushed and reset() has to pop
    // them.
    SELECTION* selection_ = nullptr;
    VARIANT variant_ = SHAPES;
    // Set when a second pass over the same members, for their masks, comes after the shapes.
    bool masks_follow_ = false;
    // Gathered once at the start and not owned: the graphics have to live until the walk ends.
    std::vector<GRAPHIC*> members_;
    std::size_t next_ = 0;
    // Set between calls while the outline of this shape is only partly delivered.
    GEOM_COMP* shape_ = nullptr;
    float factor_ = 1.0f;
    LONG_POINT offset_;
    // The point count of the one loop drawn around rtops. It is a member because its address is
    // handed to the caller and must outlast the call.
    unsigned long five_[1] = {5};
};

namespace {

SELECTION_RBAND_WALK theRbandWalk;

// The cast cuts towards zero: 7 at a factor of 0.5 gives 3, and -7 gives -3.
std::int32_t scaled(float v, float factor) { return static_cast<std::int32_t>(v * factor); }

}  // namespace

void SELECTION_RBAND_WALK::reset() noexcept {
    // Reads the selection's lists once more, so the selection must still exist at this point.
    if (selection_) selection_->popCursors();
    selection_ = nullptr;
    members_.clear();
    next_ = 0;
    shape_ = nullptr;
    masks_follow_ = false;
    variant_ = SHAPES;
}

void SELECTION_RBAND_WALK::collectMembers() {
    members_.clear();
    next_ = 0;
    // rtops are not gathered. A selection of rtops leaves this list empty and is drawn as one box
    // at the end of step.
    for (LENS* lens : selection_->viewLenses()) members_.push_back(lens);
    for (GROUP* group : selection_->viewGroups()) {
        for (GRAPHIC* member : group->viewMembers()) members_.push_back(member);
    }
}

bool SELECTION_RBAND_WALK::start(SELECTION& selection, BBOX* fit_box) {
    ENGINE_ROUTINE;
    selection.pushCursors();
    if (statusFailed()) return false;
    // Set only after the push succeeded, so that reset() pops exactly when there is something to
    // pop.
    selection_ = &selection;
    selection.recomputeBBox();
    if (statusFailed()) return false;
    const FLOAT_BBOX& box = selection.box_;
    // Nothing to outline. step then resets the walk and answers complete with no loops.
    if (box.isEmpty()) return false;
    variant_ = SHAPES;
    masks_follow_ = false;
    BRED_OP* tool = theSession ? theSession->viewCurrentTool() : nullptr;
    // While the move tool is current, its target decides what is outlined: the masks alone, or the
    // shapes first and the masks after them. With other tools only the shapes are.
    if (tool && tool->viewKind() == OP_KIND_MOVE) {
        const std::int32_t target = static_cast<MOVE_OP*>(tool)->viewMoveTarget();
        if (target == MOVE_TARGET_MASKS) variant_ = MASKS;
        else if (target == MOVE_TARGET_LENSES_AND_MASKS) masks_follow_ = true;
    }
    offset_ = LONG_POINT(0, 0);
    if (!fit_box || fit_box->isEmpty()) {
        std::int32_t level = 0;
        BRED* bred = nullptr;
        Q418_CANVAS* canvas = nullptr;
        if (theSession) theSession->viewCurrentEditWindow(&bred, &canvas);
        if (canvas) level = canvas->viewZoomLevel();
        // Without a box to fit, the zoom level gives the factor: level 0 is 1, level 2 is 3, level
        // -1 is one half and level -3 is one quarter.
        factor_ = level >= 0 ? static_cast<float>(level + 1) : 1.0f / static_cast<float>(1 - level);
    } else {
        const float width = box.right - box.left;
        const float height = box.bottom - box.top;
        // A box without width or height would divide by zero, so that direction gets the factor 1.
        const float fx = width > 0 ? static_cast<float>(fit_box->viewWidth()) / width : 1.0f;
        const float fy = height > 0 ? static_cast<float>(fit_box->viewHeight()) / height : 1.0f;
        // The smaller factor keeps the proportions and fits both ways: 200 by 100 into 100 by 100
        // gives 0.5 and 1, so 0.5.
        factor_ = std::min(fx, fy);
        offset_ = LONG_POINT(static_cast<std::int32_t>((static_cast<float>(fit_box->left) - box.left) * factor_),
                             static_cast<std::int32_t>((static_cast<float>(fit_box->top) - box.top) * factor_));
    }
    collectMembers();
    return !statusFailed();
}

GEOM_COMP* SELECTION_RBAND_WALK::nextShape() {
    ENGINE_ROUTINE;
    // Members without a shape for the current variant are passed over. Null means the end or a
    // failure, and step tells them apart by the status.
    while (next_ < members_.size() && !statusFailed()) {
        GRAPHIC* member = members_[next_++];
        GEOM_COMP* shape = nullptr;
        if (variant_ == SHAPES) {
            member->viewShape(&shape);
            if (shape && shape->viewKind() == GEOM_KIND_COMPOSITE) {
                // A composite is outlined by its frame shape when it has one, otherwise by itself.
                if (GEOM_COMP* frame = static_cast<POLY_GC*>(shape)->viewFrameShape()) shape = frame;
            }
        } else if (REGION* region = member->viewRegion()) {
            region->viewMaskShape(&shape);
        }
        if (shape && !statusFailed()) return shape;
    }
    return nullptr;
}

void SELECTION_RBAND_WALK::prepare(GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    // The shape learns the scale before its first chunk is asked for.
    shape->initForLoadRubberBand(factor_);
    BBOX box;
    shape->viewBBox(box);
    // An empty box of a vector shape may just not have been computed yet, so it is updated once
    // and read again.
    if (box.isEmpty() && isVectorShape(shape)) {
        shape->_updateBBox();
        if (!statusFailed()) shape->viewBBox(box);
    }
    if (statusFailed()) return;
    // A pixel mask, or a shape still without a box, gets an empty rubber-band box; the others get
    // their box scaled. The arguments of BBOX go top, left, right, bottom.
    if (!isVectorShape(shape) || box.isEmpty()) box = BBOX();
    else
        box = BBOX(scaled(static_cast<float>(box.top), factor_), scaled(static_cast<float>(box.left), factor_),
                   scaled(static_cast<float>(box.right), factor_), scaled(static_cast<float>(box.bottom), factor_));
    shape->setRubberBandBox(box);
}

void SELECTION_RBAND_WALK::step(SELECTION& selection, POINT_ARRAY* points, Boolean* is_interconnected,
                                Boolean* is_complete, unsigned long& num_loops, unsigned long*& num_pts_in_loop,
                                BBOX* fit_box, LONG_POINT* offset) {
    ENGINE_ROUTINE;
    *is_interconnected = FALSE;
    *is_complete = TRUE;
    // The outputs start out as an ended walk with no points, which is what the caller sees if the
    // walk cannot start.
    num_loops = 0;
    points->setPointCount(0);
    points->setAuxWord(0);
    // There is one walk for the whole process: a call for another selection drops the unfinished
    // one, which starts over when it is asked for again.
    if (selection_ && selection_ != &selection) reset();
    if (!selection_ && !start(selection, fit_box)) {
        reset();
        return;
    }
    // Written at every call of a running walk, but left alone when the walk did not start.
    if (offset) *offset = offset_;
    // A call leaves the loop with one chunk, at the end or on a failure. It goes round again only
    // to switch from the shapes to the masks.
    for (;;) {
        if (!shape_) {
            shape_ = nextShape();
            if (shape_ && !statusFailed()) prepare(shape_);
            if (statusFailed()) break;
        }
        if (shape_) {
            shape_->loadRubberBand(points, is_interconnected, is_complete, num_loops, &num_pts_in_loop);
            if (statusFailed()) break;
            // More chunks of this shape are due: shape_ stays set and the next call goes on with
            // it.
            if (!*is_complete) return;
            // The last chunk of the shape is in points. The shape is closed now, and the next call
            // looks for the following one.
            shape_->endLoadRubberBand(FALSE);
            shape_ = nullptr;
            if (statusFailed()) break;
            *is_complete = FALSE;
            return;
        }
        // Every member done: the masks' pass when it follows.
        if (variant_ == SHAPES && masks_follow_) {
            variant_ = MASKS;
            masks_follow_ = false;
            // The same members are visited again from the first. masks_follow_ is already off, so
            // the second pass cannot repeat.
            next_ = 0;
            continue;
        }
        if (variant_ == SHAPES && selection.viewMode() == SELECTION_RTOPS) {
            selection.recomputeBBox();
            if (statusFailed()) break;
            const FLOAT_BBOX& b = selection.box_;
            // Five points for four corners: the first one is repeated at the end to close the
            // loop.
            const LONG_POINT corners[] = {
                LONG_POINT(scaled(b.left, factor_), scaled(b.top, factor_)),
                LONG_POINT(scaled(b.right, factor_), scaled(b.top, factor_)),
                LONG_POINT(scaled(b.right, factor_), scaled(b.bottom, factor_)),
                LONG_POINT(scaled(b.left, factor_), scaled(b.bottom, factor_)),
                LONG_POINT(scaled(b.left, factor_), scaled(b.top, factor_)),
            };
            for (const LONG_POINT& corner : corners) {
                Boolean added = FALSE;
                points->_addAtEnd(corner, &added);
                // This break leaves the corner loop only; the test after it takes the failure out
                // of the outer loop.
                if (statusFailed()) break;
            }
            if (statusFailed()) break;
            num_loops = 1;
            num_pts_in_loop = five_;
            *is_interconnected = TRUE;
        }
        reset();
        *is_complete = TRUE;
        return;
    }
    // A failure: the walk starts again with the next call.
    shape_ = nullptr;
    // Pops the cursors and forgets the walk, so the caller sees it as complete with no loops and
    // does not call on after an error.
    reset();
    *is_complete = TRUE;
    num_loops = 0;
}

void SELECTION::loadRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete,
                               unsigned long& num_loops, unsigned long*& num_pts_in_loop, BBOX* fit_box,
                               LONG_POINT* offset) {
    // The state lives outside the selection, so nothing of a walk is kept or stored in the
    // selection itself.
    theRbandWalk.step(*this, points, is_interconnected, is_complete, num_loops, num_pts_in_loop, fit_box, offset);
}
