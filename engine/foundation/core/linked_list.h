// The engine's non-persistent lists.
//
// LINKED_LIST is a singly linked list of pointer-sized members with one cursor
// and a stack on which the cursor can be saved and restored; typed engine lists
// derive from it. Its nodes come from LL_NODE_POOL, the process-wide cache of
// list nodes. STRING_LIST is the list of owned texts. The list neither copies
// nor owns what a member points to (STRING_LIST excepted).
//
// The cursor marks a gap between two nodes: the previous node (null: the gap is
// before the first node) and the next node (null: the gap is at the end), or
// there is no point of reference at all. The current member is the member of
// the node that follows the previous node (the first node when the previous
// node is null), unless that node is the next node itself: after remove, or
// after an unsuccessful find, there is no current member.
//
// Failures go on the status stack (codes -2201..-2205); on a failure the
// list's nodes, count and cursor are unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/storage/object_cache.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/collection.h"

// A list member: in practice a pointer to an object the list does not own.
using LL_Member = void*;

inline constexpr Status_Code LL_NO_POINT_OF_REFERENCE = -2201;
inline constexpr Status_Code LL_ORDINAL_OUT_OF_BOUNDS = -2202;
inline constexpr Status_Code LL_ALREADY_REMOVED = -2203;
inline constexpr Status_Code LL_STACK_OVERFLOW = -2204;
inline constexpr Status_Code LL_STACK_UNDERFLOW = -2205;

// Messages of the plain and the persistent lists.
inline constexpr const char* LL_MSG_NO_POINT_OF_REFERENCE = "No point of reference";
inline constexpr const char* LL_MSG_ORDINAL_OUT_OF_BOUNDS = "Ordinal out of bounds";
inline constexpr const char* LL_MSG_ALREADY_REMOVED = "Already removed";

// The process-wide cache of list nodes (pages of 16384 bytes), built at its
// first use and destroyed at exit. Unguarded: the engine thread alone
// (ENGINE_THREAD_ONLY; a worker of a tile-parallel pass walks lists the
// engine thread built, and makes and frees none).
inline constexpr int LL_NODE_PAGE_SIZE = 16384;
OBJECT_CACHE& LL_NODE_POOL();

// A list node. Its allocation and release go to LL_NODE_POOL; new yields null
// (after reporting 1) when the pool has no node.
struct LL_Node {
    LL_Node* next;     // null for the last node
    LL_Member member;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* node) noexcept;
};
static_assert(sizeof(LL_Node) == 2 * sizeof(void*));

// A fixed-capacity stack of pointer-sized entries.
class STACK {
public:
    // Room for capacity entries; reports 1 at "STACK::STACK( int )" when the
    // entries cannot be allocated, leaving an empty stack of capacity 0.
    explicit STACK(int capacity);
    ~STACK();
    STACK(const STACK&) = delete;
    STACK& operator=(const STACK&) = delete;

    // Reports -2204 "Stack overflow" when full, -2205 "Stack underflow" when
    // empty; the stack and the output are then unchanged.
    void push(void* entry);
    void pop(void** entry_ptr);

    std::int32_t viewCount() const noexcept { return static_cast<std::int32_t>(top_ - base_); }
    std::int32_t viewCapacity() const noexcept { return capacity_; }

private:
    void** base_;
    void** top_;  // the next free entry
    std::int32_t capacity_;
};

// The saved cursors of a list: pairs (previous node, next node) on a STACK.
// push reports -2204 "Stack overflow" when no pair fits, pop -2205 "Stack
// underflow" when none is saved, both at the list's own location; the stack
// and the outputs are then unchanged.
class CURSOR_STACK {
public:
    explicit CURSOR_STACK(int cursors) : entries_(2 * cursors) {}

    void push(void* prev, void* next, const char* location);
    template <class Node>
    void pop(Node** prev, Node** next, const char* location) {
        void* p = nullptr;
        void* n = nullptr;
        if (popPair(&p, &n, location)) {
            *prev = static_cast<Node*>(p);
            *next = static_cast<Node*>(n);
        }
    }

private:
    bool popPair(void** prev, void** next, const char* location);
    STACK entries_;
};

class LINKED_LIST : public COLLECTION {
public:
    // Cursors that can be saved at once by pushCursor.
    static constexpr int SAVED_CURSORS = 10;

    // Empty, no point of reference, a cursor stack of 20 entries.
    LINKED_LIST();
    // Releases every node, not the members.
    ~LINKED_LIST() override;
    LINKED_LIST(const LINKED_LIST&) = delete;
    LINKED_LIST& operator=(const LINKED_LIST&) = delete;

    // First member, the cursor behind it. Empty list: not found, no point of
    // reference.
    void viewFirst(LL_Member* member_ptr, Boolean* is_found_ptr);
    // The member after the current one. At the end: not found and no point of
    // reference. Without a point of reference: -2201.
    void viewNext(LL_Member* member_ptr, Boolean* is_found_ptr);
    // The member at a 0-based position, which becomes the current one;
    // -2202 "Ordinal out of bounds" when ordinal >= count.
    void viewAt(Ordinal ordinal, LL_Member* member_ptr);
    // Last member, which becomes the current one. Empty: not found, no point
    // of reference.
    void viewLast(LL_Member* member_ptr, Boolean* is_found_ptr);
    // The last member (null when empty); the cursor is left as it is, so this
    // costs nothing where viewLast walks to the member before the last.
    LL_Member peekLast() const noexcept;
    // The member before the current one (before the gap when there is no
    // current member). Before the first: not found, no point of reference.
    // Without a point of reference: -2201.
    void viewPrev(LL_Member* member_ptr, Boolean* is_found_ptr);

    // Insert before / after the current member (into the gap when there is
    // none). -2201 without a point of reference, 1 when no node can be had.
    void addBefore(LL_Member member);
    void addAfter(LL_Member member);
    // Appends; the new member becomes the current one. 1 when no node.
    void addAtEnd(LL_Member member);
    // Removes the current member; the cursor keeps its gap, so viewNext goes
    // on with the member that followed. -2201 without a point of reference,
    // -2203 "Already removed" without a current member.
    void remove();
    // Removes the first node holding member (nothing when missing); no point
    // of reference afterwards.
    void removeMember(LL_Member member);
    // Places the cursor on the first node holding member; when missing: not
    // found, the cursor a gap at the end.
    void find(LL_Member member, Boolean* is_found_ptr);
    // find, then the found node takes new_member. is_found_ptr may be null.
    void replace(LL_Member old_member, LL_Member new_member, Boolean* is_found_ptr);
    // Releases every node (not the members); no point of reference.
    void removeAll();

    // Save and restore the cursor; up to SAVED_CURSORS at once. -2204
    // "Stack overflow" beyond that, -2205 "Stack underflow" with none saved.
    void pushCursor();
    void popCursor();

    // Forwarders for typed lists.
    void viewNextMember(LL_Member* member_ptr, Boolean* is_found_ptr) { viewNext(member_ptr, is_found_ptr); }
    void _viewFirst(LL_Member* member_ptr, Boolean* is_found_ptr) { viewFirst(member_ptr, is_found_ptr); }

    // True while the cursor is a point of reference.
    bool hasPointOfReference() const noexcept { return prev_ != noReference(); }

private:
    static LL_Node* noReference() noexcept { return reinterpret_cast<LL_Node*>(~std::uintptr_t{0}); }
    void clearCursor() noexcept { prev_ = next_ = noReference(); }
    LL_Node* predecessor(const LL_Node* node) const noexcept;

    LL_Node* first_ = nullptr;
    LL_Node* last_ = nullptr;
    LL_Node* prev_;  // cursor: noReference() in both when there is none
    LL_Node* next_;
    CURSOR_STACK saved_cursors_;
};

// A LINKED_LIST of untyped pointers that it does not own (the scan
// converter's active edges); the operations are LINKED_LIST's.
class PTR_LIST : public LINKED_LIST {
public:
    PTR_LIST() = default;
    ~PTR_LIST() override = default;
};

// A LINKED_LIST of NUL-terminated texts that the list owns (copies made with
// new). Texts compare byte-wise, as strcmp. A null text counts as "".
class STRING_LIST : public LINKED_LIST {
public:
    STRING_LIST() = default;
    // Frees every text, then the list.
    ~STRING_LIST() override;

    // Appends a copy of the text.
    void add(const char* text);
    // Inserts a copy before the current member (addBefore).
    void insert(const char* text);
    // Places the cursor on the first equal text; when missing: not found and
    // no point of reference.
    void find(const char* text, Boolean* is_found_ptr);
    // Removes and frees the first equal text; a null text does nothing.
    void remove(const char* text);
    // Removes and frees every text.
    void removeAll();
};
