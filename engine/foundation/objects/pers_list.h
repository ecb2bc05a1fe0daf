// Persistent lists and arrays, and the list of an object file's loaded objects.
//
// PERS_LINKED_LIST is a singly linked list whose nodes (PERS_LINK) are
// persistent objects of their own: link 1 of a node is the next node, link 2
// the member. Loading a list loads its first and last nodes; every other node
// is loaded when a walk reaches it. Every list class of the engine derives
// from PERS_LINKED_LIST and adds its class id and typed forms. Lists never
// delete their members, except those that a list in a file was given and
// that the file never held (see the destructor).
//
// Stored layouts (stored offsets; body offset = stored offset + 4), all
// little-endian:
//   PERS_COLLECTION   0: member count (32-bit)
//   PERSD_ARRAY       0: element count x element size bytes of elements, then 4 spare bytes
//   PERS_SHORT_ARRAY  0: fill count (32-bit), 4: capacity (32-bit), 8: capacity x 16-bit values,
//                     then 4 spare bytes
//   PERS_LINK, PERS_LINK_ARRAY, PERS_DATA_BLOCK store no body.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/objects/pers_object.h"

inline constexpr Status_Code PERS_LIST_ALREADY_REMOVED = -4803;

// ---------------------------------------------------------------------------

class PERS_LINKED_LIST;

// A list node: link 1 the next node, link 2 the member.
class PERS_LINK : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 1;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 12;

    // A node read from a file.
    explicit PERS_LINK(const ImplConstr& ic);
    // A new node whose next node is first_link (null: none).
    PERS_LINK(PERS_OBJECT* first_link, const ImplConstr& ic);

    PERS_OBJECT* viewMember() const noexcept { return viewLinkSlot(2).object; }
    void setMember(PERS_OBJECT* member_ptr) noexcept { setLinkAt(2, member_ptr); }

    // The next node (null at the end). A next node that is not loaded yet is
    // loaded through the node's file and kept in link slot 1.
    void resolveNext(PERS_LINK** next_ptr);

    // A node its list still counts as its own leaves the list's count of
    // unwritten nodes when it is deleted or gets an entity in a file.
    ~PERS_LINK() override;
    void noteEntityCreated(ENTITY_DATA_REF data_ref) override;

private:
    friend class PERS_LINKED_LIST;
    void leaveFreshNodes() noexcept;

    // While the node has never been written: the list that made it, and its
    // neighbours in that list's chain of such nodes.
    PERS_LINKED_LIST* fresh_list_ = nullptr;
    PERS_LINK* fresh_prev_ = nullptr;
    PERS_LINK* fresh_next_ = nullptr;
    // The member was in no file when it was put in this node.
    bool fresh_member_ = false;
};

// The base of the persistent lists: the member count.
class PERS_COLLECTION : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 300;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t COUNT_OFFSET = 4;

    explicit PERS_COLLECTION(const ImplConstr& ic);

    std::int32_t viewCount() const noexcept { return viewBodyInt32(COUNT_OFFSET); }
    void addToCount(std::int32_t n) noexcept { setBodyInt32(COUNT_OFFSET, viewCount() + n); }
    void subtractFromCount(std::int32_t n) noexcept { setBodyInt32(COUNT_OFFSET, viewCount() - n); }
};

// The persistent singly linked list: link 1 the first node, link 2 the last.
//
// The cursor is a pair (previous node, next node): the current member is the
// member of the node after the previous node (the first node when the
// previous node is null); after remove the current node is gone and the pair
// is the gap it left. Without a point of reference the pair is (-1, -1).
// Errors: -4803 "Already removed", -2201 "No point of reference", -2202
// "Ordinal out of bounds", -2204/-2205 on the saved cursors, 1 out of memory,
// -4304 when a link of the list leads to an object that is not a node, -315
// (SM_FILE_CORRUPT, "The file is damaged") when the next links of a list read
// from a damaged file lead back to a node already passed: every walk along
// the list is bounded (the walks inside an operation notice the revisit; a
// walk with viewNext may hand out no more members than the count, and the
// additions since it began, allow).
class PERS_LINKED_LIST : public PERS_COLLECTION {
public:
    static constexpr Otype CLASS_ID = 301;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 12;
    // Cursors that can be saved at once.
    static constexpr int SAVED_CURSORS = 10;

    explicit PERS_LINKED_LIST(const ImplConstr& ic);
    // The nodes of a list that was never in a file are deleted with it, its
    // members never. A list in a file (or unloaded by it) leaves its written
    // nodes and members to the file, and deletes the nodes it made since and
    // that were never written, with each of their members that was in no
    // file when it was added and is in none now (a list edited and closed
    // without a commit: the file never held them).
    ~PERS_LINKED_LIST() override;

    // Stepping; found FALSE and no point of reference when there is nothing.
    void viewFirst(PERS_OBJECT** member_ptr, Boolean* is_found_ptr);
    void viewNext(PERS_OBJECT** member_ptr, Boolean* is_found_ptr);
    void viewLast(PERS_OBJECT** member_ptr, Boolean* is_found_ptr);
    void viewPrev(PERS_OBJECT** member_ptr, Boolean* is_found_ptr);
    // The member or node at a 0-based position, which becomes current.
    void viewAt(std::int32_t ordinal, PERS_OBJECT** member_ptr);
    void viewNodeAt(std::int32_t ordinal, PERS_LINK** node_ptr);
    // Nodes before the first node holding member (the node count when none
    // does); the cursor does not move.
    void viewOrdinalOf(PERS_OBJECT* member_ptr, std::int32_t* ordinal_ptr);
    // The 0-based position of the first node holding member, -1 when no node
    // does or the walk failed (the failure stays); the cursor does not move.
    std::int32_t viewPositionOf(PERS_OBJECT* member_ptr);
    // The cursor on the first node holding member; when there is none: not
    // found, the cursor (last node, null).
    void find(PERS_OBJECT* member_ptr, Boolean* is_found_ptr);

    void addBefore(PERS_OBJECT* member_ptr);
    void addAfter(PERS_OBJECT* member_ptr);
    void addAtBeginning(PERS_OBJECT* member_ptr);
    void addAtEnd(PERS_OBJECT* member_ptr);
    // Deletes the current node (an attached node deletes its entity); the
    // cursor keeps the gap, so viewNext goes on with the following member.
    void remove();
    // Deletes the first node holding member; no point of reference afterwards.
    void removeMember(PERS_OBJECT* member_ptr);
    // Deletes every node; no point of reference afterwards.
    void removeAll();
    // The first node holding old_member holds new_member; the cursor on it.
    // is_found_ptr may be null.
    void replace(PERS_OBJECT* old_member, PERS_OBJECT* new_member, Boolean* is_found_ptr);

    void pushCursor();
    void popCursor();

    bool hasPointOfReference() const noexcept { return prev_ != noReference(); }
    // Counts every call that may change the members or their order (each
    // add, remove and replace, whether it succeeded or not): a copy of the
    // members taken at one count is current while the count stays.
    std::uint64_t viewEditCount() const noexcept { return edits_; }

protected:
    // The member of the current node; null when there is none (no point of
    // reference, or the current node was removed).
    void viewCurrentMember(PERS_OBJECT** member_ptr);
    // The current node and the one before it (null: none), for lists that
    // keep their own index of nodes; null current when there is none.
    void viewCursorNodes(PERS_LINK** before_ptr, PERS_LINK** current_ptr);
    // The last node (null for an empty list).
    PERS_LINK* viewLastNode();
    // Inserts member in a new node right after node (null: at the
    // beginning), without a walk; the cursor is on the new node, which is
    // returned (null after a failure).
    PERS_LINK* addAfterNode(PERS_LINK* node, PERS_OBJECT* member_ptr);
    // The cursor on node, whose predecessor is before (null: node is the
    // first), for lists that know both without a walk; a failure to load the
    // next node is reported at location (null: that of replace).
    void placeCursorOn(PERS_LINK* before, PERS_LINK* node, const char* location = nullptr);

private:
    static PERS_LINK* noReference() noexcept { return reinterpret_cast<PERS_LINK*>(~std::uintptr_t{0}); }
    void clearCursor() noexcept { prev_ = next_ = noReference(); }
    // A walk with viewNext starts again from the cursor: no more members
    // than the list counts can follow it.
    void restartWalk() noexcept { walk_budget_ = viewCount() > 0 ? viewCount() : 0; }
    // The node an object link stands for; -4304 when it is not a node.
    static PERS_LINK* asNode(PERS_OBJECT* object, const char* location);
    PERS_LINK* firstNode(const char* location) const { return asNode(viewLinkSlot(1).object, location); }
    PERS_LINK* lastNode(const char* location) const { return asNode(viewLinkSlot(2).object, location); }
    void setFirstNode(PERS_LINK* node) noexcept { setLinkAt(1, node); }
    void setLastNode(PERS_LINK* node) noexcept { setLinkAt(2, node); }
    static void nextOf(PERS_LINK* node, PERS_LINK** next_ptr, const char* location);
    // The node before node, walking from the first (null for the first node).
    void predecessor(PERS_LINK* node, PERS_LINK** before_ptr, const char* location);
    // A new detached node holding member, or null after reporting 1 at
    // location; the list counts it as its own until it is written.
    PERS_LINK* newNode(PERS_OBJECT* member_ptr, const char* location);
    // Deletes the nodes made here and never written, and their members that
    // were in no file when added and are in none now.
    void deleteFreshNodes() noexcept;
    // A new node holding member linked in right after node (null: at the
    // beginning) and counted; the cursor does not move. Null after a failure.
    PERS_LINK* linkAfter(PERS_LINK* node, PERS_OBJECT* member_ptr, const char* location);

    PERS_LINK* prev_;
    PERS_LINK* next_;
    CURSOR_STACK saved_cursors_;
    // Members viewNext may still hand out before the walk must have ended.
    std::int32_t walk_budget_ = 0;
    std::uint64_t edits_ = 0;
    // The nodes made here and never written (chained through the nodes).
    PERS_LINK* fresh_first_ = nullptr;
    friend class PERS_LINK;
};

// The entries of a persistent list in order as T (the list's cursor saved
// and put back), so that a step may change the list while it goes through
// them; the entries read before a failure.
template <class T>
std::vector<T*> listEntries(PERS_LINKED_LIST* list) {
    std::vector<T*> out;
    if (!list) return out;
    list->pushCursor();
    if (statusFailed()) return out;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found))
        out.push_back(static_cast<T*>(member));
    list->popCursor();
    return out;
}

// A new, empty list of class LIST in no file (its CLASS_ID, BODY_SIZE and
// LINK_SIZE); null after reporting 1 "The process has run out of virtual
// memory" at location (a constructor's own failure is replaced by it).
template <class LIST>
LIST* newDetachedList(const char* location) {
    ENGINE_ROUTINE;
    auto* list = new (std::nothrow) LIST(ImplConstr::detached(LIST::CLASS_ID, LIST::BODY_SIZE, LIST::LINK_SIZE));
    if (list && statusFailed()) {
        delete list;
        list = nullptr;
        clearError();
    }
    if (!list) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return list;
}

// ---------------------------------------------------------------------------

// An array of fixed-size elements, back to back from body offset 4.
class PERSD_ARRAY : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 48;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t ELEMENTS_OFFSET = 4;

    // The body grows by element size x element count; both become the
    // object's element values. Negative or oversized values fail as a buffer
    // that cannot be had.
    PERSD_ARRAY(std::int16_t element_size, std::int32_t element_count, const ImplConstr& ic);

    std::uint8_t* viewElements() noexcept { return viewBody() ? viewBody() + ELEMENTS_OFFSET : nullptr; }
    const std::uint8_t* viewElements() const noexcept {
        return viewBody() ? viewBody() + ELEMENTS_OFFSET : nullptr;
    }

    // A copy for another file, following the ENTITY_TABLE rule while a graph
    // copy runs: an array already copied yields the same copy (is_new FALSE).
    // The copy gets the manager as its raster manager. is_new may be null.
    void duplicate(PERSD_ARRAY** pda_ptr_ptr, OP_RASTER_MGR* manager_ptr, Boolean* is_new_ptr);
};

// An array of references kept in link slots 1 to element count.
class PERS_LINK_ARRAY : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 49;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 8;

    PERS_LINK_ARRAY(std::int32_t element_count, const ImplConstr& ic);

    // Element i (from 0) is link slot i + 1; out of range reads null and
    // writes nothing.
    PERS_OBJECT* viewElementAt(std::int32_t index) const noexcept { return viewLinkSlot(index + 1).object; }
    void setElementAt(std::int32_t index, PERS_OBJECT* object_ptr) noexcept { setLinkAt(index + 1, object_ptr); }
};

// A bounded array of 16-bit values with a fill count.
class PERS_SHORT_ARRAY : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 236;
    static constexpr std::uint32_t BODY_SIZE = 16;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t FILL_OFFSET = 4;
    static constexpr std::size_t CAPACITY_OFFSET = 8;
    static constexpr std::size_t VALUES_OFFSET = 12;

    PERS_SHORT_ARRAY(std::int32_t capacity, const ImplConstr& ic);
    // Capacity := the list's count; the 16-bit value each member points to, in
    // list order, at positions 0, 1, ...; the fill count stays 0.
    PERS_SHORT_ARRAY(LINKED_LIST* values, const ImplConstr& ic);
    // Capacity and values of other; the fill count stays 0.
    PERS_SHORT_ARRAY(PERS_SHORT_ARRAY* other, const ImplConstr& ic);

    std::int32_t viewFillCount() const noexcept { return viewBodyInt32(FILL_OFFSET); }
    // The capacity the object was built with (its element count).
    std::int32_t viewCapacity() const noexcept { return capacity_; }

    // Positions 0 to capacity - 1; others report -2202 "Ordinal out of bounds".
    void viewValue(std::int16_t* value_ptr, std::int32_t index);
    std::uint8_t* viewValueAddress(std::int32_t index);
    void setValue(const std::int16_t* value_ptr, std::int32_t index);
    // Stores at the fill count and counts it when there is room; added tells.
    void addValue(const std::int16_t* value_ptr, Boolean* added_ptr);
    // Fill count := 0 (the values stay).
    void empty() noexcept { setBodyInt32(FILL_OFFSET, 0); }

private:
    bool inRange(std::int32_t index, const char* location);
    std::int32_t capacity_ = 0;
};

// The opacity array of a stroke drawn with pressure (class id 236): a short
// array of 16-bit opacities.
using OPACITY_ARRAY = PERS_SHORT_ARRAY;
// The same array as the pressures of a freehand stroke and its dabs.
using SHORT_ARRAY = PERS_SHORT_ARRAY;

// A block of raw bytes reserved in the entity store (its data area is a run of
// whole pages); the object knows where its bytes lie.
class PERS_DATA_BLOCK : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 255;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;

    PERS_DATA_BLOCK(std::int32_t byte_count, const ImplConstr& ic);

    // The byte position of the block's data among the container's pages; 0
    // until its entity exists.
    std::int32_t viewDataPosition() const noexcept { return data_position_; }
    void noteEntityCreated(ENTITY_DATA_REF data_ref) override;

private:
    std::int32_t data_position_ = 0;
};

// ---------------------------------------------------------------------------

// The objects of an object file now in memory, in load order, with a cursor.
class LOADED_OBJECT_LIST : public LINKED_LIST {
public:
    LOADED_OBJECT_LIST() = default;
    ~LOADED_OBJECT_LIST() override = default;

    void addAtEnd(PERS_OBJECT* object_ptr) { LINKED_LIST::addAtEnd(object_ptr); }
    // The first loaded object with that entity id; the cursor on it.
    void findById(std::int32_t id, PERS_OBJECT** object_ptr, Boolean* is_found_ptr);
    void removeObject(PERS_OBJECT* object_ptr) { LINKED_LIST::removeMember(object_ptr); }
    void removeCurrent() { LINKED_LIST::remove(); }
};
