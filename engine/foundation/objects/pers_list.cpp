/*
 * Keeps singly linked lists and arrays as persistent objects; a list's nodes may still be on file
 * and are loaded as a walk reaches them. Walks step through nextOf, which takes the loaded link or
 * has resolveNext fetch the node. The cursor is a pair, the node before the current one (prev_)
 * and the node after it (next_); the current node is worked out from them, so a list can lose it
 * and still go on. New nodes stand on a chain of the list's own until they get an entity, and the
 * list deletes those left over. The short array checks indexes against the capacity it was built
 * with.
 */
#include "engine/foundation/objects/pers_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/storage/sm_file.h"

namespace {

// Shared helpers such as nextOf, predecessor and newNode take one of these as a parameter, so that
// an error met deep in a walk can be reported under the method that started it. resolveNext takes
// none and reports under its own name.
constexpr const char* LOC_RESOLVE_NEXT = "PERS_LINK::resolveNext( PERS_LINK **next_ptr )";
constexpr const char* LOC_VIEW_FIRST = "PERS_LINKED_LIST::viewFirst( PERS_OBJECT **member_ptr, Boolean *is_found_ptr )";
constexpr const char* LOC_VIEW_NEXT = "PERS_LINKED_LIST::viewNext( PERS_OBJECT **member_ptr, Boolean *is_found_ptr )";
constexpr const char* LOC_VIEW_LAST = "PERS_LINKED_LIST::viewLast( PERS_OBJECT **member_ptr, Boolean *is_found_ptr )";
constexpr const char* LOC_VIEW_PREV = "PERS_LINKED_LIST::viewPrev( PERS_OBJECT **member_ptr, Boolean *is_found_ptr )";
constexpr const char* LOC_VIEW_AT = "PERS_LINKED_LIST::viewAt( long ordinal, PERS_OBJECT **member_ptr )";
constexpr const char* LOC_VIEW_NODE_AT = "PERS_LINKED_LIST::viewNodeAt( long ordinal, PERS_LINK **node_ptr )";
constexpr const char* LOC_VIEW_ORDINAL_OF =
    "PERS_LINKED_LIST::viewOrdinalOf( PERS_OBJECT *member_ptr, long *ordinal_ptr )";
constexpr const char* LOC_FIND = "PERS_LINKED_LIST::find( PERS_OBJECT *member_ptr, Boolean *is_found_ptr )";
constexpr const char* LOC_ADD_BEFORE = "PERS_LINKED_LIST::addBefore( PERS_OBJECT *member_ptr )";
constexpr const char* LOC_ADD_AFTER = "PERS_LINKED_LIST::addAfter( PERS_OBJECT *member_ptr )";
constexpr const char* LOC_ADD_AT_BEGINNING = "PERS_LINKED_LIST::addAtBeginning( PERS_OBJECT *member_ptr )";
constexpr const char* LOC_ADD_AT_END = "PERS_LINKED_LIST::addAtEnd( PERS_OBJECT *member_ptr )";
constexpr const char* LOC_REMOVE = "PERS_LINKED_LIST::remove( )";
constexpr const char* LOC_REMOVE_MEMBER = "PERS_LINKED_LIST::removeMember( PERS_OBJECT *member_ptr )";
constexpr const char* LOC_REMOVE_ALL = "PERS_LINKED_LIST::removeAll( )";
constexpr const char* LOC_REPLACE =
    "PERS_LINKED_LIST::replace( PERS_OBJECT *old_member_ptr, PERS_OBJECT *new_member_ptr, Boolean *is_found_ptr )";
constexpr const char* LOC_PUSH_CURSOR = "PERS_LINKED_LIST::pushCursor( )";
constexpr const char* LOC_POP_CURSOR = "PERS_LINKED_LIST::popCursor( )";
constexpr const char* LOC_DUPLICATE = "PERSD_ARRAY::duplicate( PERSD_ARRAY **pda_ptr_ptr )";
constexpr const char* LOC_VIEW_VALUE = "PERS_SHORT_ARRAY::viewValue( short *value_ptr, long index )";
constexpr const char* LOC_VIEW_VALUE_ADDRESS = "PERS_SHORT_ARRAY::viewValueAddress( long index )";
constexpr const char* LOC_SET_VALUE = "PERS_SHORT_ARRAY::setValue( const short *value_ptr, long index )";
constexpr const char* MSG_DAMAGED = "The file is damaged";

void reportDamagedList(const char* location) {
    ENGINE_ROUTINE;
    reportError(SM_FILE_CORRUPT, MSG_DAMAGED, location);
}

// Brent's test along a walk of next links: the node met at each power of two
// steps is remembered, and a walk that goes round a loop meets it again
// within as many steps as the loop is long, without loading a node twice.
class WALK_GUARD {
public:
    explicit WALK_GUARD(const char* location) noexcept : location_(location) {}
    // True, after reporting the list damaged, when the walk has been at node
    // before.
    bool revisits(const PERS_LINK* node) {
        // mark_ starts out null, so the test of node keeps a null from counting as a node met
        // before.
        if (node && node == mark_) {
            reportDamagedList(location_);
            return true;
        }
        // Marks fall on the 1st, 3rd, 7th, 15th node and so on. In a loop A B C the first call
        // marks A and the third marks C; the sixth call is at C again and reports the damage. The
        // growing distance lets a mark outlast a loop of whatever length, even one entered late in
        // the walk.
        if (++steps_ == power_) {
            mark_ = node;
            power_ *= 2;
            steps_ = 0;
        }
        return false;
    }

private:
    const char* location_;
    const PERS_LINK* mark_ = nullptr;
    std::uint64_t power_ = 1;
    std::uint64_t steps_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// PERS_LINK

PERS_LINK::PERS_LINK(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

PERS_LINK::PERS_LINK(PERS_OBJECT* first_link, const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setFirstLink(first_link);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// A node may be deleted while it is still on its list's chain of fresh nodes; leaving first keeps
// fresh_first_ and the neighbours from pointing at freed memory.
PERS_LINK::~PERS_LINK() { leaveFreshNodes(); }

void PERS_LINK::noteEntityCreated(ENTITY_DATA_REF data_ref) {
    PERS_OBJECT::noteEntityCreated(data_ref);
    // Written: the node and its member are the file's now.
    leaveFreshNodes();
}

// Unhooks the node from the doubly linked fresh chain of its list. It does nothing for a node on
// no such chain, so the destructor can call it again after noteEntityCreated has. The chain is
// apart from the list's own order: the node keeps its place among the members.
void PERS_LINK::leaveFreshNodes() noexcept {
    if (!fresh_list_) return;
    // Without a predecessor the node is the head of the chain, so the list's own pointer has to
    // move on.
    if (fresh_prev_) {
        fresh_prev_->fresh_next_ = fresh_next_;
    } else {
        fresh_list_->fresh_first_ = fresh_next_;
    }
    if (fresh_next_) fresh_next_->fresh_prev_ = fresh_prev_;
    fresh_list_ = nullptr;
    fresh_prev_ = fresh_next_ = nullptr;
    // From here on deleteFreshNodes no longer answers for the member.
    fresh_member_ = false;
}

// Gives the next node, loading it from the file when the link slot says it is not loaded.
// *next_ptr is set on success and left alone on failure, also when the object found is not a
// PERS_LINK. A null result means the end of the list.
void PERS_LINK::resolveNext(PERS_LINK** next_ptr) {
    ENGINE_ROUTINE;
    const LINK_SLOT slot = viewLinkSlot(1);
    PERS_OBJECT* next = slot.object;
    if (slot.isNotLoaded()) {
        PERS_OBJECT_FILE* file = viewFile();
        if (!file) {
            reportError(PERS_NO_RECORD, MSG_PERS_NO_RECORD, LOC_RESOLVE_NEXT);
            return;
        }
        // The slot holds no pointer yet, so the stored link is read from this node's entity. A
        // link of zero or less loads nothing.
        std::int32_t link = 0;
        file->viewLink(viewId(), 1, &link);
        if (statusFailed()) return;
        if (link > 0) {
            file->viewObject(link, &next);
            if (statusFailed()) return;
        }
        // Checked before the link is set: an object of the wrong class leaves the slot as it was.
        if (next && !dynamic_cast<PERS_LINK*>(next)) {
            reportError(PERS_UNEXPECTED_CLASS, MSG_PERS_UNEXPECTED_CLASS, LOC_RESOLVE_NEXT);
            return;
        }
        // Loaded now; its id is what the stored link holds, so the link reads
        // unchanged, and a node that was not changed before stays off its
        // file's changed objects (a walk over a list read from a file puts
        // none of its nodes on the next write pass).
        const Boolean was_changed = isMarkedChanged();
        setFirstLink(next);
        _noteLinkRead(1, next ? next->viewId() : LINK_SLOT::NO_LINK);
        if (!was_changed) {
            // An object outside the loaded set has no place on its changed chain to give up.
            LOADED_OBJECTS* loaded = file->viewLoadedObjects();
            if (loaded && loaded->contains(this)) loaded->noteWritten(this);
        }
    } else if (next && !dynamic_cast<PERS_LINK*>(next)) {
        reportError(PERS_UNEXPECTED_CLASS, MSG_PERS_UNEXPECTED_CLASS, LOC_RESOLVE_NEXT);
        return;
    }
    *next_ptr = static_cast<PERS_LINK*>(next);
}

// ---------------------------------------------------------------------------
// PERS_COLLECTION

PERS_COLLECTION::PERS_COLLECTION(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// ---------------------------------------------------------------------------
// PERS_LINKED_LIST

PERS_LINKED_LIST::PERS_LINKED_LIST(const ImplConstr& ic)
    : PERS_COLLECTION(ic), prev_(noReference()), next_(noReference()), saved_cursors_(SAVED_CURSORS) {
    // The cursor starts at noReference(), a value apart from null, because null already has a
    // meaning on both sides: no node before the current one, no node after it.
    ENGINE_ROUTINE;
    if (statusFailed()) {
        if (viewClassId() != -2) _failConstruction();
        return;
    }
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

PERS_LINKED_LIST::~PERS_LINKED_LIST() {
    ENGINE_ROUTINE;
    // Nodes of a list that was never in a file belong to no file: they go with
    // the list. Otherwise the file unloads or deletes the nodes it holds; the
    // ones it never held are still the list's.
    if (viewFile() || isUnloaded() || viewId() != -1) {
        deleteFreshNodes();
        return;
    }
    // The fresh chain is taken apart first, so that the destructors of the nodes deleted below
    // find fresh_list_ null and do not reach back into this list.
    for (PERS_LINK* fresh = fresh_first_; fresh;) {
        PERS_LINK* after = fresh->fresh_next_;
        fresh->fresh_list_ = nullptr;
        fresh->fresh_prev_ = fresh->fresh_next_ = nullptr;
        fresh = after;
    }
    fresh_first_ = nullptr;
    PERS_LINK* node = dynamic_cast<PERS_LINK*>(viewLinkSlot(1).object);
    // The next node is read before the delete, since the link goes with the node. The loop itself
    // deletes nodes and leaves their members alone.
    while (node) {
        PERS_LINK* next = dynamic_cast<PERS_LINK*>(node->viewLinkSlot(1).object);
        delete node;
        node = next;
    }
}

// Null passes through as null without an error, since it stands for the end of a list; an object
// that is not a link is reported under the caller's location and also gives null. Callers
// therefore tell the two apart by statusFailed().
PERS_LINK* PERS_LINKED_LIST::asNode(PERS_OBJECT* object, const char* location) {
    if (!object) return nullptr;
    // Nodes are plain links nearly always: an exact type test is far cheaper
    // than the cast's walk of the class tree on every step of a walk.
    if (typeid(*object) == typeid(PERS_LINK)) return static_cast<PERS_LINK*>(object);
    auto* node = dynamic_cast<PERS_LINK*>(object);
    if (!node) {
        ENGINE_ROUTINE;
        reportError(PERS_UNEXPECTED_CLASS, MSG_PERS_UNEXPECTED_CLASS, location);
    }
    return node;
}

// One step of a walk. On failure *next_ptr keeps its old value, so callers test statusFailed()
// before they use it. A caller may pass the same variable as node and as result, because node is
// taken by value.
void PERS_LINKED_LIST::nextOf(PERS_LINK* node, PERS_LINK** next_ptr, const char* location) {
    ENGINE_ROUTINE;
    const LINK_SLOT slot = node->viewLinkSlot(1);
    if (slot.isNotLoaded()) {
        node->resolveNext(next_ptr);
        return;
    }
    PERS_LINK* next = asNode(slot.object, location);
    if (statusFailed()) return;
    *next_ptr = next;
}

// Finds the node before a given one by walking from the start, as links run one way; the cost
// grows with the position. The first node gives null. A node that is not in the list gives the
// last node, so the caller must pass one that is.
void PERS_LINKED_LIST::predecessor(PERS_LINK* node, PERS_LINK** before_ptr, const char* location) {
    ENGINE_ROUTINE;
    PERS_LINK* before = nullptr;
    PERS_LINK* walk = firstNode(location);
    if (statusFailed()) return;
    WALK_GUARD guard(location);
    while (walk && walk != node) {
        if (guard.revisits(walk)) return;
        before = walk;
        nextOf(walk, &walk, location);
        if (statusFailed()) return;
    }
    *before_ptr = before;
}

// Deletes the nodes that got no entity, and those of their members that belonged to no file when
// added and still belong to none.
void PERS_LINKED_LIST::deleteFreshNodes() noexcept {
    // Nodes of a file are never in the chain (a node leaves it when it gets
    // its entity); a member added while in no file that has been written
    // since (through another object) is in the file now and stays its.
    std::vector<PERS_OBJECT*> members;
    // Leaving the chain moves fresh_first_ on, which is what brings this loop to its end.
    while (PERS_LINK* node = fresh_first_) {
        PERS_OBJECT* member = node->viewMember();
        // The member's state is tested again because it may have entered a file since newNode
        // noted it. One member may stand in several nodes, so it is gathered once: with X in two
        // fresh nodes, a second entry would delete X twice.
        if (node->fresh_member_ && member && !member->viewFile() && !member->isUnloaded() &&
            member->viewId() == -1 && std::find(members.begin(), members.end(), member) == members.end())
            members.push_back(member);
        node->leaveFreshNodes();
        // Both links are cleared so that the node is deleted without reference to its member or
        // its neighbour.
        node->setMember(nullptr);
        node->setFirstLink(nullptr);
        delete node;
    }
    // The members go after the last node, when no fresh node refers to them.
    for (PERS_OBJECT* member : members) delete member;
}

// Makes a node for the member and puts it at the head of the fresh chain. The node is not in the
// list yet: the caller links it, sets the first or last node where needed and raises the count.
// Returns null with the failure reported.
PERS_LINK* PERS_LINKED_LIST::newNode(PERS_OBJECT* member_ptr, const char* location) {
    ENGINE_ROUTINE;
    auto* node = new (std::nothrow)
        PERS_LINK(nullptr, ImplConstr::detached(PERS_LINK::CLASS_ID, PERS_LINK::BODY_SIZE, PERS_LINK::LINK_SIZE));
    // A node whose construction failed is dropped and its error cleared, so that the caller gets a
    // single out of memory report under its own location.
    if (node && statusFailed()) {
        delete node;
        node = nullptr;
        clearError();
    }
    if (!node) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    node->setMember(member_ptr);
    // Notes whether the member is in no file, not unloaded and without an entity id (-1). Such a
    // member has no other holder known here, so it is deleted with the node if neither gets
    // written.
    node->fresh_member_ = member_ptr && !member_ptr->viewFile() && !member_ptr->isUnloaded() &&
                          member_ptr->viewId() == -1;
    node->fresh_list_ = this;
    node->fresh_next_ = fresh_first_;
    if (fresh_first_) fresh_first_->fresh_prev_ = node;
    fresh_first_ = node;
    return node;
}

// Puts the cursor on the first node: for A B C, prev_ is null and next_ is B. An empty list
// answers FALSE, clears the cursor and leaves *member_ptr as it was.
void PERS_LINKED_LIST::viewFirst(PERS_OBJECT** member_ptr, Boolean* is_found_ptr) {
    ENGINE_ROUTINE;
    PERS_LINK* first = firstNode(LOC_VIEW_FIRST);
    if (statusFailed()) return;
    if (!first) {
        *is_found_ptr = FALSE;
        clearCursor();
        return;
    }
    placeCursorOn(nullptr, first, LOC_VIEW_FIRST);
    if (statusFailed()) return;
    // The first member counts against the walk budget too, so that viewNext can tell when more
    // members have been given out than the list holds.
    --walk_budget_;
    *member_ptr = first->viewMember();
    *is_found_ptr = TRUE;
}

// Moves to next_ and returns its member. With A B C and the cursor on A (null, B), the step gives
// B and leaves (A, C). If B is then removed the pair stays (A, C), and the next step gives C and
// leaves (A, null).
void PERS_LINKED_LIST::viewNext(PERS_OBJECT** member_ptr, Boolean* is_found_ptr) {
    ENGINE_ROUTINE;
    if (!hasPointOfReference()) {
        reportError(LL_NO_POINT_OF_REFERENCE, LL_MSG_NO_POINT_OF_REFERENCE, LOC_VIEW_NEXT);
        return;
    }
    if (!next_) {
        *is_found_ptr = FALSE;
        clearCursor();
        return;
    }
    if (walk_budget_ <= 0) {
        // More members than the list holds: the walk goes round a loop.
        *is_found_ptr = FALSE;
        clearCursor();
        reportDamagedList(LOC_VIEW_NEXT);
        return;
    }
    // The current node is the one that follows prev_, or the first node when prev_ is null. When
    // it equals next_, the node that stood between them is gone.
    PERS_LINK* current = nullptr;
    if (prev_) {
        nextOf(prev_, &current, LOC_VIEW_NEXT);
    } else {
        current = firstNode(LOC_VIEW_NEXT);
    }
    if (statusFailed()) return;
    // The node after next_ is fetched before the cursor changes, so a failed load leaves the
    // cursor where it was.
    PERS_LINK* after = nullptr;
    nextOf(next_, &after, LOC_VIEW_NEXT);
    if (statusFailed()) return;
    // When the current node was removed, the previous node already precedes N.
    if (current != next_) prev_ = current;
    *member_ptr = next_->viewMember();
    *is_found_ptr = TRUE;
    next_ = after;
    --walk_budget_;
}

// Puts the cursor on the last node. Its predecessor has to be found by a walk from the start, so
// the call costs a pass over the list.
void PERS_LINKED_LIST::viewLast(PERS_OBJECT** member_ptr, Boolean* is_found_ptr) {
    ENGINE_ROUTINE;
    PERS_LINK* last = lastNode(LOC_VIEW_LAST);
    if (statusFailed()) return;
    if (!last) {
        *is_found_ptr = FALSE;
        clearCursor();
        return;
    }
    PERS_LINK* before = nullptr;
    predecessor(last, &before, LOC_VIEW_LAST);
    if (statusFailed()) return;
    prev_ = before;
    next_ = nullptr;
    restartWalk();
    *member_ptr = last->viewMember();
    *is_found_ptr = TRUE;
}

// Steps back to prev_. With A B C and the cursor on C (B, null), it gives B and leaves (A, C). As
// predecessor walks from the start each time, going backwards through a whole list costs time in
// the square of its length.
void PERS_LINKED_LIST::viewPrev(PERS_OBJECT** member_ptr, Boolean* is_found_ptr) {
    ENGINE_ROUTINE;
    if (!hasPointOfReference()) {
        reportError(LL_NO_POINT_OF_REFERENCE, LL_MSG_NO_POINT_OF_REFERENCE, LOC_VIEW_PREV);
        return;
    }
    if (!prev_) {
        *is_found_ptr = FALSE;
        clearCursor();
        return;
    }
    PERS_LINK* old_prev = prev_;
    PERS_LINK* before = nullptr;
    predecessor(old_prev, &before, LOC_VIEW_PREV);
    if (statusFailed()) return;
    PERS_LINK* after = nullptr;
    // Read from the node itself and not taken from the old cursor: it is the former current node,
    // or the one after the gap when that node was removed.
    nextOf(old_prev, &after, LOC_VIEW_PREV);
    if (statusFailed()) return;
    prev_ = before;
    next_ = after;
    restartWalk();
    *member_ptr = old_prev->viewMember();
    *is_found_ptr = TRUE;
}

// Gives the node at a position counted from 0 and puts the cursor on it. On failure neither the
// cursor nor *node_ptr changes.
void PERS_LINKED_LIST::viewNodeAt(std::int32_t ordinal, PERS_LINK** node_ptr) {
    ENGINE_ROUTINE;
    if (ordinal < 0 || ordinal >= viewCount()) {
        reportError(LL_ORDINAL_OUT_OF_BOUNDS, LL_MSG_ORDINAL_OUT_OF_BOUNDS, LOC_VIEW_NODE_AT);
        return;
    }
    PERS_LINK* before = nullptr;
    PERS_LINK* node = firstNode(LOC_VIEW_NODE_AT);
    if (statusFailed()) return;
    // The ordinal is below the count, which bounds the steps, so this walk needs no loop guard.
    for (std::int32_t i = 0; i < ordinal && node; ++i) {
        before = node;
        nextOf(node, &node, LOC_VIEW_NODE_AT);
        if (statusFailed()) return;
    }
    if (!node) {  // fewer nodes than the count says
        reportError(LL_ORDINAL_OUT_OF_BOUNDS, LL_MSG_ORDINAL_OUT_OF_BOUNDS, LOC_VIEW_NODE_AT);
        return;
    }
    PERS_LINK* after = nullptr;
    nextOf(node, &after, LOC_VIEW_NODE_AT);
    if (statusFailed()) return;
    prev_ = before;
    next_ = after;
    restartWalk();
    *node_ptr = node;
}

void PERS_LINKED_LIST::viewAt(std::int32_t ordinal, PERS_OBJECT** member_ptr) {
    ENGINE_ROUTINE;
    PERS_LINK* node = nullptr;
    viewNodeAt(ordinal, &node);
    if (statusFailed()) {
        // The error is raised anew so that it names viewAt, the method the caller used; other
        // failures keep their own location.
        if (statusCode() == LL_ORDINAL_OUT_OF_BOUNDS) {
            clearError();
            reportError(LL_ORDINAL_OUT_OF_BOUNDS, LL_MSG_ORDINAL_OUT_OF_BOUNDS, LOC_VIEW_AT);
        }
        return;
    }
    *member_ptr = node->viewMember();
}

// Gives the position from 0, or -1 when the member is absent. A failure also gives -1, so a caller
// that must tell them apart looks at the status.
std::int32_t PERS_LINKED_LIST::viewPositionOf(PERS_OBJECT* member_ptr) {
    ENGINE_ROUTINE;
    if (viewCount() <= 0) return -1;
    std::int32_t ordinal = -1;
    viewOrdinalOf(member_ptr, &ordinal);
    if (statusFailed()) return -1;
    // viewOrdinalOf answers an absent member with the number of nodes it passed. In a list of
    // three that is 3, outside 0 to 2, and becomes -1 here.
    return ordinal >= 0 && ordinal < viewCount() ? ordinal : -1;
}

// Counts the nodes in front of the first one that holds this very object; members are compared by
// address. An absent member is no error: the result is then the length of the chain. The cursor is
// not touched.
void PERS_LINKED_LIST::viewOrdinalOf(PERS_OBJECT* member_ptr, std::int32_t* ordinal_ptr) {
    ENGINE_ROUTINE;
    std::int32_t ordinal = 0;
    PERS_LINK* node = firstNode(LOC_VIEW_ORDINAL_OF);
    if (statusFailed()) return;
    WALK_GUARD guard(LOC_VIEW_ORDINAL_OF);
    while (node && node->viewMember() != member_ptr) {
        if (guard.revisits(node)) return;
        ++ordinal;
        nextOf(node, &node, LOC_VIEW_ORDINAL_OF);
        if (statusFailed()) return;
    }
    *ordinal_ptr = ordinal;
}

// Puts the cursor on the first node that holds the member; later duplicates are not looked at.
void PERS_LINKED_LIST::find(PERS_OBJECT* member_ptr, Boolean* is_found_ptr) {
    ENGINE_ROUTINE;
    PERS_LINK* before = nullptr;
    PERS_LINK* node = firstNode(LOC_FIND);
    if (statusFailed()) return;
    WALK_GUARD guard(LOC_FIND);
    while (node) {
        if (guard.revisits(node)) return;
        PERS_LINK* after = nullptr;
        nextOf(node, &after, LOC_FIND);
        if (statusFailed()) return;
        if (node->viewMember() == member_ptr) {
            prev_ = before;
            next_ = after;
            restartWalk();
            *is_found_ptr = TRUE;
            return;
        }
        before = node;
        node = after;
    }
    // Not found leaves the cursor in the gap behind the last node: (C, null) for A B C. An
    // addBefore or addAfter that follows appends there, viewNext answers FALSE, and remove reports
    // that the node is already removed.
    PERS_LINK* last = lastNode(LOC_FIND);
    if (statusFailed()) return;
    prev_ = last;
    next_ = nullptr;
    restartWalk();
    *is_found_ptr = FALSE;
}

// The cursor stays on the same current node. With A B C on B, adding X gives A X B C and moves
// prev_ from A to X. edits_ goes up before the checks, here and in the other changing methods, so
// a call that fails counts as well.
void PERS_LINKED_LIST::addBefore(PERS_OBJECT* member_ptr) {
    ++edits_;
    ENGINE_ROUTINE;
    if (!hasPointOfReference()) {
        reportError(LL_NO_POINT_OF_REFERENCE, LL_MSG_NO_POINT_OF_REFERENCE, LOC_ADD_BEFORE);
        return;
    }
    // X goes in front of P's next node, or of the first node; it is the last
    // node when nothing follows it (also when the cursor is the gap left by
    // removing the last node).
    PERS_LINK* node = linkAfter(prev_, member_ptr, LOC_ADD_BEFORE);
    if (!node) return;
    prev_ = node;
}

// Gives the node before the cursor and the current node, both null when there is no point of
// reference. After a removal before_ptr still gets its node while current_ptr gets null.
void PERS_LINKED_LIST::viewCursorNodes(PERS_LINK** before_ptr, PERS_LINK** current_ptr) {
    ENGINE_ROUTINE;
    *before_ptr = nullptr;
    *current_ptr = nullptr;
    if (!hasPointOfReference()) return;
    PERS_LINK* current = nullptr;
    if (prev_) {
        nextOf(prev_, &current, LOC_REMOVE);
    } else {
        current = firstNode(LOC_REMOVE);
    }
    if (statusFailed()) return;
    *before_ptr = prev_;
    if (current != next_) *current_ptr = current;
}

PERS_LINK* PERS_LINKED_LIST::viewLastNode() {
    ENGINE_ROUTINE;
    return lastNode(LOC_ADD_AFTER);
}

// Links a new node behind the given one, or in front of the whole list when node is null, and
// returns it; null means failure. The load and the allocation, which can fail, come before the
// first link is set, so a failure there leaves the list as it was.
PERS_LINK* PERS_LINKED_LIST::linkAfter(PERS_LINK* node, PERS_OBJECT* member_ptr, const char* location) {
    ENGINE_ROUTINE;
    PERS_LINK* after = nullptr;
    if (node) {
        nextOf(node, &after, location);
    } else {
        after = firstNode(location);
    }
    if (statusFailed()) return nullptr;
    PERS_LINK* made = newNode(member_ptr, location);
    if (statusFailed()) return nullptr;
    // The new node gets its successor first: for X behind A in A B, X leads to B before A leads to
    // X.
    made->setFirstLink(after);
    if (node) {
        node->setFirstLink(made);
    } else {
        setFirstNode(made);
    }
    if (!after) setLastNode(made);
    addToCount(1);
    // The list has grown by one, so a walk under way may give out one member more.
    ++walk_budget_;
    return made;
}

// Adds behind a given node, or at the front for null, and leaves the cursor on the new node. Its
// successor was set a moment ago by linkAfter, so reading it back needs no load.
PERS_LINK* PERS_LINKED_LIST::addAfterNode(PERS_LINK* node, PERS_OBJECT* member_ptr) {
    ++edits_;
    ENGINE_ROUTINE;
    PERS_LINK* made = linkAfter(node, member_ptr, LOC_ADD_AFTER);
    if (!made) return nullptr;
    prev_ = node;
    PERS_LINK* after = nullptr;
    nextOf(made, &after, LOC_ADD_AFTER);
    next_ = after;
    return made;
}

// The caller vouches that before comes directly in front of node (null for the first node); it is
// not checked here. A wrong pair would make later steps work out another current node.
void PERS_LINKED_LIST::placeCursorOn(PERS_LINK* before, PERS_LINK* node, const char* location) {
    ENGINE_ROUTINE;
    PERS_LINK* after = nullptr;
    nextOf(node, &after, location ? location : LOC_REPLACE);
    if (statusFailed()) return;
    prev_ = before;
    next_ = after;
    restartWalk();
}

// Adds behind the current node and stays on it, so the next viewNext gives the new member. With A
// B C on B (A, C), adding X makes A B X C and the cursor (A, X).
void PERS_LINKED_LIST::addAfter(PERS_OBJECT* member_ptr) {
    ++edits_;
    ENGINE_ROUTINE;
    if (!hasPointOfReference()) {
        reportError(LL_NO_POINT_OF_REFERENCE, LL_MSG_NO_POINT_OF_REFERENCE, LOC_ADD_AFTER);
        return;
    }
    PERS_LINK* current = nullptr;
    if (prev_) {
        nextOf(prev_, &current, LOC_ADD_AFTER);
    } else {
        current = firstNode(LOC_ADD_AFTER);
    }
    if (statusFailed()) return;
    PERS_LINK* node = newNode(member_ptr, LOC_ADD_AFTER);
    if (statusFailed()) return;
    node->setFirstLink(next_);
    if (!next_) setLastNode(node);
    // Three cases: a current node takes the new one behind it; a gap behind prev_ links it there,
    // A X C after B was removed from A B C; a gap at the front, or an empty list, makes it the
    // first node.
    if (current && current != next_) {
        current->setFirstLink(node);
    } else if (prev_) {  // the current node was removed: after its predecessor
        prev_->setFirstLink(node);
    } else {
        setFirstNode(node);
    }
    next_ = node;
    addToCount(1);
    ++walk_budget_;
}

// The cursor ends on the new node, with nothing before it and the old first node after it.
void PERS_LINKED_LIST::addAtBeginning(PERS_OBJECT* member_ptr) {
    ++edits_;
    ENGINE_ROUTINE;
    PERS_LINK* old_first = firstNode(LOC_ADD_AT_BEGINNING);
    if (statusFailed()) return;
    PERS_LINK* node = newNode(member_ptr, LOC_ADD_AT_BEGINNING);
    if (statusFailed()) return;
    // In an empty list the new node is the last one as well.
    if (!old_first) setLastNode(node);
    node->setFirstLink(old_first);
    setFirstNode(node);
    prev_ = nullptr;
    next_ = old_first;
    addToCount(1);
    restartWalk();
}

// The cursor ends on the new node, so an addBefore right after it lands between the old last
// member and this one.
void PERS_LINKED_LIST::addAtEnd(PERS_OBJECT* member_ptr) {
    ++edits_;
    ENGINE_ROUTINE;
    PERS_LINK* old_last = lastNode(LOC_ADD_AT_END);
    if (statusFailed()) return;
    PERS_LINK* node = newNode(member_ptr, LOC_ADD_AT_END);
    if (statusFailed()) return;
    if (old_last) {
        old_last->setFirstLink(node);
    } else {
        setFirstNode(node);
    }
    setLastNode(node);
    prev_ = old_last;
    next_ = nullptr;
    addToCount(1);
    ++walk_budget_;
}

// Takes out the current node and keeps prev_ and next_ as they are, which makes the cursor a gap:
// viewNext goes on with next_ and viewPrev with prev_. The node is deleted here; the member stays
// with the caller.
void PERS_LINKED_LIST::remove() {
    ++edits_;
    ENGINE_ROUTINE;
    if (!hasPointOfReference()) {
        reportError(LL_NO_POINT_OF_REFERENCE, LL_MSG_NO_POINT_OF_REFERENCE, LOC_REMOVE);
        return;
    }
    PERS_LINK* current = nullptr;
    if (prev_) {
        nextOf(prev_, &current, LOC_REMOVE);
    } else {
        current = firstNode(LOC_REMOVE);
    }
    if (statusFailed()) return;
    // Equal nodes mean a gap, so nothing is left to remove: a second remove in a row ends here, as
    // does one after a find that failed to find, where both are null.
    if (current == next_) {
        reportError(PERS_LIST_ALREADY_REMOVED, LL_MSG_ALREADY_REMOVED, LOC_REMOVE);
        return;
    }
    if (prev_) {
        prev_->setFirstLink(next_);
    } else {
        setFirstNode(next_);
    }
    // When the node removed was the last, its predecessor becomes the last; that is null once the
    // list is empty.
    if (!next_) setLastNode(prev_);
    subtractFromCount(1);
    delete current;
}

// Removes the first node that holds the member; an absent member changes nothing and reports
// nothing. The cursor is cleared at the start in either case, since it might refer to the node
// being deleted.
void PERS_LINKED_LIST::removeMember(PERS_OBJECT* member_ptr) {
    ++edits_;
    ENGINE_ROUTINE;
    clearCursor();
    PERS_LINK* before = nullptr;
    PERS_LINK* node = firstNode(LOC_REMOVE_MEMBER);
    if (statusFailed()) return;
    WALK_GUARD guard(LOC_REMOVE_MEMBER);
    while (node) {
        if (guard.revisits(node)) return;
        PERS_LINK* after = nullptr;
        nextOf(node, &after, LOC_REMOVE_MEMBER);
        if (statusFailed()) return;
        if (node->viewMember() == member_ptr) {
            if (before) {
                before->setFirstLink(after);
            } else {
                setFirstNode(after);
            }
            if (!after) setLastNode(before);
            subtractFromCount(1);
            delete node;
            return;
        }
        before = node;
        node = after;
    }
}

void PERS_LINKED_LIST::removeAll() {
    ++edits_;
    ENGINE_ROUTINE;
    clearCursor();
    PERS_LINK* node = firstNode(LOC_REMOVE_ALL);
    if (statusFailed()) return;
    // The whole chain is loaded and checked first: a node deleted while a
    // later one still leads back to it would be met again.
    WALK_GUARD guard(LOC_REMOVE_ALL);
    for (PERS_LINK* walk = node; walk;) {
        if (guard.revisits(walk)) return;
        nextOf(walk, &walk, LOC_REMOVE_ALL);
        if (statusFailed()) return;
    }
    while (node) {
        PERS_LINK* after = nullptr;
        nextOf(node, &after, LOC_REMOVE_ALL);
        if (statusFailed()) return;
        // The list stays whole at every step, should a later load fail.
        setFirstNode(after);
        if (!after) setLastNode(nullptr);
        subtractFromCount(1);
        delete node;
        node = after;
    }
}

// Puts another member into the first node that holds the old one; the node keeps its place and the
// list its length. The cursor ends where find leaves it: on that node, or behind the last one when
// the old member is absent. is_found_ptr may be null.
void PERS_LINKED_LIST::replace(PERS_OBJECT* old_member, PERS_OBJECT* new_member, Boolean* is_found_ptr) {
    ++edits_;
    ENGINE_ROUTINE;
    Boolean found = FALSE;
    find(old_member, &found);
    if (statusFailed()) {
        if (statusCode() == PERS_UNEXPECTED_CLASS) {
            clearError();
            reportError(PERS_UNEXPECTED_CLASS, MSG_PERS_UNEXPECTED_CLASS, LOC_REPLACE);
        }
        return;
    }
    if (found) {
        // find leaves no node pointer behind, so the node is worked out again from the cursor.
        PERS_LINK* node = nullptr;
        if (prev_) {
            nextOf(prev_, &node, LOC_REPLACE);
        } else {
            node = firstNode(LOC_REPLACE);
        }
        if (statusFailed()) return;
        node->setMember(new_member);
        // The old member goes back to the caller.
        if (node->fresh_list_)
            node->fresh_member_ = new_member && !new_member->viewFile() && !new_member->isUnloaded() &&
                                  new_member->viewId() == -1;
    }
    if (is_found_ptr) *is_found_ptr = found;
}

// Gives null when the cursor has no point of reference, when its node was removed or when a load
// fails. The cursor does not move.
void PERS_LINKED_LIST::viewCurrentMember(PERS_OBJECT** member_ptr) {
    ENGINE_ROUTINE;
    *member_ptr = nullptr;
    PERS_LINK* before = nullptr;
    PERS_LINK* current = nullptr;
    viewCursorNodes(&before, &current);
    if (statusFailed() || !current) return;
    *member_ptr = current->viewMember();
}

// The pair is saved as plain node pointers, which remove() does not bring up to date. The nodes of
// a saved pair must therefore still be in the list when it is popped.
void PERS_LINKED_LIST::pushCursor() { saved_cursors_.push(prev_, next_, LOC_PUSH_CURSOR); }

void PERS_LINKED_LIST::popCursor() {
    saved_cursors_.pop(&prev_, &next_, LOC_POP_CURSOR);
    // An inner walk between push and pop has used up budget; the outer walk starts afresh so that
    // it is not taken for a loop.
    restartWalk();
}

// ---------------------------------------------------------------------------
// PERSD_ARRAY

PERSD_ARRAY::PERSD_ARRAY(std::int16_t element_size, std::int32_t element_count, const ImplConstr& ic)
    : PERS_OBJECT(ic.withElements(element_size, element_count)) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Copies the array through _duplicateWith, which calls the function given here when it needs a new
// object of the same element size and count, and tells through is_new whether the copy is new.
// Without a copy *pda_ptr_ptr stays as it was. is_new_ptr may be null.
void PERSD_ARRAY::duplicate(PERSD_ARRAY** pda_ptr_ptr, OP_RASTER_MGR* manager_ptr, Boolean* is_new_ptr) {
    ENGINE_ROUTINE;
    Boolean is_new = FALSE;
    PERSD_ARRAY* copy = _duplicateWith<PERSD_ARRAY>(manager_ptr, &is_new, LOC_DUPLICATE, [this] {
        return new (std::nothrow)
            PERSD_ARRAY(viewElementSize(), viewElementCount(), ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    });
    if (!copy) return;

    // The elements; a copy read from a file gets as many as both hold.
    const std::int64_t bytes =
        std::min(static_cast<std::int64_t>(viewElementSize()) * viewElementCount(),
                 static_cast<std::int64_t>(copy->viewElementSize()) * copy->viewElementCount());
    // The smaller of the two sizes keeps the copy inside both buffers: 10 elements of 4 bytes into
    // a copy of 8 move 32 bytes. The products are taken in 64 bits, as a 16-bit size times a
    // 32-bit count can pass 32. An array that is its own copy is skipped.
    if (bytes > 0 && copy != this) std::memcpy(copy->viewElements(), viewElements(), static_cast<std::size_t>(bytes));
    if (is_new_ptr) *is_new_ptr = is_new;
    *pda_ptr_ptr = copy;
}

// ---------------------------------------------------------------------------
// PERS_LINK_ARRAY

namespace {

// Sizes the link area for the element count. The size passed in already has room for one link of 4
// bytes, hence the count less one: 4 bytes and 10 elements give 4 + 9 * 4 = 40.
ImplConstr withLinkElements(const ImplConstr& ic, std::int32_t element_count) {
    ImplConstr out = ic;
    out.element_count = element_count;
    const std::int64_t grown =
        element_count < 0 ? -1 : static_cast<std::int64_t>(ic.nPptrsSize) + (static_cast<std::int64_t>(element_count) - 1) * 4;
    // A negative count, a result under one link or one beyond 31 bits gives 0. With a size of 4, a
    // count of 0 comes to 4 - 4 = 0 and ends here too.
    out.nPptrsSize = grown < 4 || grown > 0x7FFFFFFF ? 0 : static_cast<std::uint32_t>(grown);
    return out;
}

}  // namespace

PERS_LINK_ARRAY::PERS_LINK_ARRAY(std::int32_t element_count, const ImplConstr& ic)
    : PERS_OBJECT(withLinkElements(ic, element_count)) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// ---------------------------------------------------------------------------
// PERS_SHORT_ARRAY

PERS_SHORT_ARRAY::PERS_SHORT_ARRAY(std::int32_t capacity, const ImplConstr& ic)
    : PERS_OBJECT(ic.withElements(2, capacity)) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // Kept in the object beside the capacity stored in the body, because it is what the buffer was
    // made for and the stored number may differ.
    capacity_ = capacity;
    // An object built from a file has its capacity in the body already, and writing it would
    // replace what was read.
    if (!ic.file) setBodyInt32(CAPACITY_OFFSET, capacity);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Takes its capacity from the length of the list and copies the value each member points at. The
// list must not be null, and its cursor is moved by the walk.
PERS_SHORT_ARRAY::PERS_SHORT_ARRAY(LINKED_LIST* values, const ImplConstr& ic)
    : PERS_SHORT_ARRAY(values->viewCount(), ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    std::int32_t index = 0;
    for (values->viewFirst(&member, &found); found && index < capacity_; values->viewNext(&member, &found)) {
        std::int16_t value;
        // Copied bytewise, so the member's address need not be aligned for a short.
        std::memcpy(&value, member, sizeof value);
        setBodyInt16(VALUES_OFFSET + 2 * static_cast<std::size_t>(index++), value);
    }
}

// The delegated constructor gives this array the other's capacity first, so the block copied below
// fits the new buffer.
PERS_SHORT_ARRAY::PERS_SHORT_ARRAY(PERS_SHORT_ARRAY* other, const ImplConstr& ic)
    : PERS_SHORT_ARRAY(other->viewCapacity(), ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    std::memcpy(viewBody() + VALUES_OFFSET, other->viewBody() + VALUES_OFFSET, 2 * static_cast<std::size_t>(capacity_));
}

// Valid indexes run from 0 to capacity_ - 1. The fill count plays no part, so slots that addValue
// has not reached can be read and set as well.
bool PERS_SHORT_ARRAY::inRange(std::int32_t index, const char* location) {
    if (index >= 0 && index < capacity_) return true;
    ENGINE_ROUTINE;
    reportError(LL_ORDINAL_OUT_OF_BOUNDS, LL_MSG_ORDINAL_OUT_OF_BOUNDS, location);
    return false;
}

void PERS_SHORT_ARRAY::viewValue(std::int16_t* value_ptr, std::int32_t index) {
    ENGINE_ROUTINE;
    if (!inRange(index, LOC_VIEW_VALUE)) return;
    *value_ptr = viewBodyInt16(VALUES_OFFSET + 2 * static_cast<std::size_t>(index));
}

// Points into the object's body, two bytes a slot: index 3 is 6 bytes past VALUES_OFFSET. An index
// out of range is reported and gives null.
std::uint8_t* PERS_SHORT_ARRAY::viewValueAddress(std::int32_t index) {
    ENGINE_ROUTINE;
    if (!inRange(index, LOC_VIEW_VALUE_ADDRESS)) return nullptr;
    return viewBody() + VALUES_OFFSET + 2 * static_cast<std::size_t>(index);
}

// Overwrites a slot in place; the fill count that addValue appends at does not move.
void PERS_SHORT_ARRAY::setValue(const std::int16_t* value_ptr, std::int32_t index) {
    ENGINE_ROUTINE;
    if (!inRange(index, LOC_SET_VALUE)) return;
    setBodyInt16(VALUES_OFFSET + 2 * static_cast<std::size_t>(index), *value_ptr);
}

// Appends behind the values counted so far. A full array is no error: *added_ptr is FALSE and the
// status stays as it was.
void PERS_SHORT_ARRAY::addValue(const std::int16_t* value_ptr, Boolean* added_ptr) {
    // The stored counts come from a file: the array takes no more values than
    // its buffer holds, and a negative fill count takes none.
    const std::int32_t fill = viewFillCount();
    // With a stored capacity of 100 and a buffer for 10, room is 10: a fill count of 9 takes one
    // more value and a count of 10 takes none.
    const std::int32_t room = std::min(viewBodyInt32(CAPACITY_OFFSET), capacity_);
    if (fill < 0 || fill >= room) {
        *added_ptr = FALSE;
        return;
    }
    setBodyInt16(VALUES_OFFSET + 2 * static_cast<std::size_t>(fill), *value_ptr);
    setBodyInt32(FILL_OFFSET, fill + 1);
    *added_ptr = TRUE;
}

// ---------------------------------------------------------------------------
// PERS_DATA_BLOCK

PERS_DATA_BLOCK::PERS_DATA_BLOCK(std::int32_t byte_count, const ImplConstr& ic)
    : PERS_OBJECT([&] {
          // The base class needs its sizes before this constructor's body runs, so a changed copy
          // of ic is made in the initializer. The block is an array of one-byte elements, which
          // makes the count its length in bytes.
          ImplConstr out = ic;
          out.element_count = byte_count;
          out.element_size = 1;
          return out;
      }()) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Works out a byte position from the entity's place, at 4096 words of 4 bytes a page, and goes
// back by the body's length. Page 2, word 10 and a body of 100 bytes give (8192 + 10) * 4 - 100 =
// 32708.
void PERS_DATA_BLOCK::noteEntityCreated(ENTITY_DATA_REF data_ref) {
    data_position_ = (static_cast<std::int32_t>(data_ref.page) * 4096 + data_ref.word_offset) * 4 - viewBodyLength();
}

// ---------------------------------------------------------------------------
// LOADED_OBJECT_LIST

void LOADED_OBJECT_LIST::findById(std::int32_t id, PERS_OBJECT** object_ptr, Boolean* is_found_ptr) {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (viewFirst(&member, &found); found; viewNext(&member, &found)) {
        auto* object = static_cast<PERS_OBJECT*>(member);
        if (object->viewId() == id) {
            *object_ptr = object;
            *is_found_ptr = TRUE;
            return;
        }
    }
    *is_found_ptr = FALSE;
}

// ---------------------------------------------------------------------------
// Load constructors of the list and array classes

void registerPersListClasses() {
    PERS_CLASS_FACTORY::registerClass(
        PERS_LINK::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) PERS_LINK(ic);
        });
    PERS_CLASS_FACTORY::registerClass(
        PERSD_ARRAY::CLASS_ID, [](const ImplConstr& ic, std::int32_t count, std::int16_t size) -> PERS_OBJECT* {
            // The factory passes the count before the element size, while this constructor takes
            // the size first.
            return new (std::nothrow) PERSD_ARRAY(size, count, ic);
        });
    PERS_CLASS_FACTORY::registerClass(
        PERS_LINK_ARRAY::CLASS_ID, [](const ImplConstr& ic, std::int32_t count, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) PERS_LINK_ARRAY(count, ic);
        });
    PERS_CLASS_FACTORY::registerClass(
        PERS_SHORT_ARRAY::CLASS_ID, [](const ImplConstr& ic, std::int32_t count, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) PERS_SHORT_ARRAY(count, ic);
        });
    PERS_CLASS_FACTORY::registerClass(
        PERS_DATA_BLOCK::CLASS_ID, [](const ImplConstr& ic, std::int32_t count, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) PERS_DATA_BLOCK(count, ic);
        });
}
