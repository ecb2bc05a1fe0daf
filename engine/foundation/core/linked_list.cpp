/*
 * Implements a singly linked list walked by one cursor, held as two node pointers around a
 * position rather than as a pointer to the current node. The current node is derived as the one
 * after prev_, and is absent when that node is next_ itself. Viewing, finding and appending place
 * the cursor; insertion and removal relative to it need such a call first. Nodes come from one
 * shared pool and belong to the list, members to the caller. The text list adds ownership on top:
 * it copies a text on entry and frees it on removal.
 */
#include "engine/foundation/core/linked_list.h"

#include <cstring>
#include <new>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"

namespace {

constexpr const char* MSG_STACK_OVERFLOW = "Stack overflow";
constexpr const char* MSG_STACK_UNDERFLOW = "Stack underflow";

constexpr const char* LOC_VIEW_NEXT = "LINKED_LIST::viewNext( LL_Member *member_ptr, Boolean *is_found_ptr )";
constexpr const char* LOC_VIEW_AT =
    "LINKED_LIST::viewAt( Ordinal ordinal,                                       LL_Member *member_ptr )";
constexpr const char* LOC_VIEW_PREV = "LINKED_LIST::viewPrev( LL_Member *member_ptr, Boolean *is_found_ptr )";
constexpr const char* LOC_ADD_BEFORE = "LINKED_LIST::addBefore( LL_Member member )";
constexpr const char* LOC_ADD_AFTER = "LINKED_LIST::addAfter( LL_Member member )";
constexpr const char* LOC_ADD_AT_END = "LINKED_LIST::addAtEnd( LL_Member member )";
constexpr const char* LOC_REMOVE = "LINKED_LIST::remove( )";
constexpr const char* LOC_PUSH_CURSOR = "LINKED_LIST::pushCursor( )";
constexpr const char* LOC_POP_CURSOR = "LINKED_LIST::popCursor( )";

// Two entries per saved cursor.

// A node for member, or null after reporting 1 at location (the pool's own
// report is replaced by the list's).
LL_Node* newNode(LL_Member member, const char* location) {
    ENGINE_ROUTINE;
    // The node's operator new is noexcept, so this expression yields null instead of throwing when
    // the pool has nothing to give; the test below depends on that.
    auto* node = new LL_Node;
    if (!node) {
        clearError();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    node->next = nullptr;
    node->member = member;
    return node;
}

}  // namespace

// ---------------------------------------------------------------------------
// LL_NODE_POOL and the nodes

OBJECT_CACHE& LL_NODE_POOL() {
    // Built at first use. Every LINKED_LIST constructor calls this, so the pool
    // is complete before any list and is destroyed after every static list.
    static OBJECT_CACHE pool(static_cast<int>(sizeof(LL_Node)), LL_NODE_PAGE_SIZE);
    return pool;
}

void* LL_Node::operator new(std::size_t) noexcept {
    ENGINE_THREAD_ONLY("LL_NODE_POOL");
    return LL_NODE_POOL().allocate();
}

void LL_Node::operator delete(void* node) noexcept {
    ENGINE_THREAD_ONLY("LL_NODE_POOL");
    if (node) LL_NODE_POOL().deAllocate(node);
}

// ---------------------------------------------------------------------------
// STACK

STACK::STACK(int capacity) {
    ENGINE_ROUTINE;
    // A failed allocation leaves both pointers null and the capacity 0, so viewCount is 0 and a
    // later push reports overflow instead of writing through null.
    base_ = capacity > 0 ? new (std::nothrow) void*[static_cast<std::size_t>(capacity)] : nullptr;
    top_ = base_;
    capacity_ = base_ ? capacity : 0;
    if (capacity > 0 && !base_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "STACK::STACK( int )");
}

STACK::~STACK() { delete[] base_; }

void STACK::push(void* entry) {
    ENGINE_ROUTINE;
    if (viewCount() >= capacity_) {
        reportError(LL_STACK_OVERFLOW, MSG_STACK_OVERFLOW, "STACK::push( void *entry )");
        return;
    }
    *top_++ = entry;
}

void STACK::pop(void** entry_ptr) {
    ENGINE_ROUTINE;
    if (top_ == base_) {
        reportError(LL_STACK_UNDERFLOW, MSG_STACK_UNDERFLOW, "STACK::pop( void **entry_ptr )");
        return;
    }
    *entry_ptr = *--top_;
}

// ---------------------------------------------------------------------------
// LINKED_LIST

LINKED_LIST::LINKED_LIST() : prev_(noReference()), next_(noReference()), saved_cursors_(SAVED_CURSORS) {
    ENGINE_ROUTINE;
    LL_NODE_POOL();
}

LINKED_LIST::~LINKED_LIST() {
    ENGINE_ROUTINE;
    for (LL_Node* node = first_; node;) {
        // The link is read before the node goes back to the pool, since the node must not be
        // touched after delete.
        LL_Node* next = node->next;
        delete node;
        node = next;
    }
}

// Nodes have no back link, so this walks from the first node and its cost grows with the position.
// The first node gives null, which is also how the cursor writes "before the first node".
LL_Node* LINKED_LIST::predecessor(const LL_Node* node) const noexcept {
    LL_Node* before = nullptr;
    for (LL_Node* n = first_; n && n != node; n = n->next) before = n;
    return before;
}

void LINKED_LIST::viewFirst(LL_Member* member_ptr, Boolean* is_found_ptr) {
    if (!first_) {
        *is_found_ptr = FALSE;
        clearCursor();
        return;
    }
    *member_ptr = first_->member;
    *is_found_ptr = TRUE;
    // A null prev_ makes the first node the current one, because the current node is whatever
    // follows prev_.
    prev_ = nullptr;
    next_ = first_->next;
}

void LINKED_LIST::viewNext(LL_Member* member_ptr, Boolean* is_found_ptr) {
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
    *member_ptr = next_->member;
    *is_found_ptr = TRUE;
    // prev_ moves up only when there is a current node to step over. In A B C with A current
    // (prev_ null, next_ B), the step gives prev_ A, next_ C and B is current. Had A been removed
    // first, the node after prev_ is already B, equal to next_, so prev_ stays null and B still
    // becomes current.
    LL_Node* current = prev_ ? prev_->next : first_;
    if (current != next_) prev_ = current;
    next_ = next_->next;
}

void LINKED_LIST::viewAt(Ordinal ordinal, LL_Member* member_ptr) {
    ENGINE_ROUTINE;
    // This test also covers the empty list, where every ordinal fails, so the walk below never
    // follows a null node.
    if (ordinal >= static_cast<Ordinal>(count)) {
        reportError(LL_ORDINAL_OUT_OF_BOUNDS, LL_MSG_ORDINAL_OUT_OF_BOUNDS, LOC_VIEW_AT);
        return;
    }
    LL_Node* before = nullptr;
    LL_Node* node = first_;
    for (Ordinal i = 0; i < ordinal; ++i) {
        before = node;
        node = node->next;
    }
    *member_ptr = node->member;
    prev_ = before;
    next_ = node->next;
}

void LINKED_LIST::viewLast(LL_Member* member_ptr, Boolean* is_found_ptr) {
    if (!last_) {
        *is_found_ptr = FALSE;
        clearCursor();
        return;
    }
    *member_ptr = last_->member;
    *is_found_ptr = TRUE;
    // Finding the node before the last takes a walk over the whole list; peekLast avoids it when
    // the cursor need not move.
    prev_ = predecessor(last_);
    next_ = nullptr;
}

LL_Member LINKED_LIST::peekLast() const noexcept { return last_ ? last_->member : nullptr; }

void LINKED_LIST::viewPrev(LL_Member* member_ptr, Boolean* is_found_ptr) {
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
    *member_ptr = prev_->member;
    *is_found_ptr = TRUE;
    // next_ has to be taken from the old prev_ before that moves back. In A B C with C current
    // (prev_ B, next_ null), B is returned, next_ becomes C and prev_ becomes A. Each step back
    // walks from the first node, so a full backward pass takes quadratic time.
    next_ = prev_->next;
    prev_ = predecessor(prev_);
}

void LINKED_LIST::addBefore(LL_Member member) {
    ENGINE_ROUTINE;
    if (!hasPointOfReference()) {
        reportError(LL_NO_POINT_OF_REFERENCE, LL_MSG_NO_POINT_OF_REFERENCE, LOC_ADD_BEFORE);
        return;
    }
    LL_Node* node = newNode(member, LOC_ADD_BEFORE);
    // Nothing has been linked yet, so returning here leaves nodes, count and cursor as they were.
    if (statusFailed()) return;
    // The link is a reference to the pointer that leads to the position, either a node's next or
    // first_ itself, so inserting at the front needs no case of its own.
    LL_Node*& link = prev_ ? prev_->next : first_;
    node->next = link;
    link = node;
    if (!node->next) last_ = node;
    // With the new node as prev_, the current member stays current. In a gap the new node ends up
    // before the gap, so repeated calls keep their order: adding X then Y gives X Y.
    prev_ = node;
    ++count;
}

void LINKED_LIST::addAfter(LL_Member member) {
    ENGINE_ROUTINE;
    if (!hasPointOfReference()) {
        reportError(LL_NO_POINT_OF_REFERENCE, LL_MSG_NO_POINT_OF_REFERENCE, LOC_ADD_AFTER);
        return;
    }
    LL_Node* node = newNode(member, LOC_ADD_AFTER);
    if (statusFailed()) return;
    // Equal to next_ when the cursor is in a gap, including an empty list after an unsuccessful
    // find, where both are null and the node is linked through first_.
    LL_Node* current = prev_ ? prev_->next : first_;
    // Behind the current member, or into the gap (after the previous node).
    LL_Node*& link = current != next_ ? current->next : (prev_ ? prev_->next : first_);
    node->next = next_;
    link = node;
    if (!next_) last_ = node;
    // The new node becomes what viewNext returns next, while the current member stays. Repeated
    // calls therefore reverse their order: adding X then Y after A gives A Y X.
    next_ = node;
    ++count;
}

void LINKED_LIST::addAtEnd(LL_Member member) {
    ENGINE_ROUTINE;
    LL_Node* node = newNode(member, LOC_ADD_AT_END);
    if (statusFailed()) return;
    LL_Node* old_last = last_;
    (old_last ? old_last->next : first_) = node;
    last_ = node;
    ++count;
    // Keeping the old last node as prev_ makes the appended node current. No earlier point of
    // reference is needed, and for an empty list prev_ is null.
    prev_ = old_last;
    next_ = nullptr;
}

void LINKED_LIST::remove() {
    ENGINE_ROUTINE;
    if (!hasPointOfReference()) {
        reportError(LL_NO_POINT_OF_REFERENCE, LL_MSG_NO_POINT_OF_REFERENCE, LOC_REMOVE);
        return;
    }
    LL_Node*& link = prev_ ? prev_->next : first_;
    LL_Node* current = link;
    // The node after prev_ being next_ means the cursor is in a gap, as after an earlier remove;
    // both are null when that gap is at the end.
    if (current == next_) {
        reportError(LL_ALREADY_REMOVED, LL_MSG_ALREADY_REMOVED, LOC_REMOVE);
        return;
    }
    link = next_;
    // Removing the last node hands its role to prev_, which is null when it was the only one. The
    // cursor fields are not changed: with the node gone, they now describe a gap.
    if (!next_) last_ = prev_;
    delete current;
    --count;
}

void LINKED_LIST::removeMember(LL_Member member) {
    ENGINE_ROUTINE;
    // The cursor may refer to the node about to be released, so it is dropped first, even when no
    // node holds the member.
    clearCursor();
    LL_Node* before = nullptr;
    for (LL_Node* node = first_; node; before = node, node = node->next) {
        if (node->member != member) continue;
        (before ? before->next : first_) = node->next;
        if (last_ == node) last_ = before;
        delete node;
        --count;
        // Returning at once keeps the loop's step from reading the released node; later duplicates
        // stay in the list.
        return;
    }
}

void LINKED_LIST::find(LL_Member member, Boolean* is_found_ptr) {
    LL_Node* before = nullptr;
    for (LL_Node* node = first_; node; before = node, node = node->next) {
        if (node->member == member) {
            *is_found_ptr = TRUE;
            prev_ = before;
            next_ = node->next;
            return;
        }
    }
    *is_found_ptr = FALSE;
    // A miss leaves a usable gap after the last node, so addBefore or addAfter can then append the
    // missing member, even to an empty list.
    prev_ = last_;
    next_ = nullptr;
}

void LINKED_LIST::replace(LL_Member old_member, LL_Member new_member, Boolean* is_found_ptr) {
    ENGINE_ROUTINE;
    Boolean found = FALSE;
    find(old_member, &found);
    // After a successful find the node following prev_ is the match, so its member is swapped in
    // place without relinking; later duplicates keep the old member.
    if (found) (prev_ ? prev_->next : first_)->member = new_member;
    if (is_found_ptr) *is_found_ptr = found;
}

void LINKED_LIST::removeAll() {
    ENGINE_ROUTINE;
    for (LL_Node* node = first_; node;) {
        LL_Node* next = node->next;
        delete node;
        --count;
        node = next;
    }
    first_ = last_ = nullptr;
    clearCursor();
}

void CURSOR_STACK::push(void* prev, void* next, const char* location) {
    ENGINE_ROUTINE;
    // Room for both halves is checked before either is pushed, so a cursor is never half saved and
    // the overflow is reported at the list's location, not the stack's.
    if (entries_.viewCapacity() - entries_.viewCount() < 2) {
        reportError(LL_STACK_OVERFLOW, MSG_STACK_OVERFLOW, location);
        return;
    }
    entries_.push(prev);
    entries_.push(next);
}

bool CURSOR_STACK::popPair(void** prev, void** next, const char* location) {
    ENGINE_ROUTINE;
    if (entries_.viewCount() < 2) {
        reportError(LL_STACK_UNDERFLOW, MSG_STACK_UNDERFLOW, location);
        return false;
    }
    // Last in, first out: next was pushed second, so it comes off first.
    entries_.pop(next);
    entries_.pop(prev);
    return true;
}

// Only the two node pointers are saved, with no hold on the nodes; both must still be in the list
// when popCursor brings them back. A cursor without a point of reference is saved and restored as
// such.
void LINKED_LIST::pushCursor() { saved_cursors_.push(prev_, next_, LOC_PUSH_CURSOR); }

void LINKED_LIST::popCursor() { saved_cursors_.pop(&prev_, &next_, LOC_POP_CURSOR); }

// ---------------------------------------------------------------------------
// STRING_LIST

namespace {

// A new copy of text (null counts as ""), or null after reporting 1.
char* copyText(const char* text, const char* location) {
    ENGINE_ROUTINE;
    if (!text) text = "";
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = new (std::nothrow) char[size];
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    std::memcpy(copy, text, size);
    return copy;
}

}  // namespace

STRING_LIST::~STRING_LIST() {
    ENGINE_ROUTINE;
    // The texts must be freed while their nodes still exist, since the base destructor releases
    // nodes only.
    removeAll();
}

void STRING_LIST::add(const char* text) {
    ENGINE_ROUTINE;
    char* copy = copyText(text, "STRING_LIST::add( const char *text )");
    if (statusFailed()) return;
    addAtEnd(copy);
    // The list owns the copy only once a node holds it; until then a failure has to free it here.
    if (statusFailed()) delete[] copy;
}

void STRING_LIST::insert(const char* text) {
    ENGINE_ROUTINE;
    char* copy = copyText(text, "STRING_LIST::insert( const char *text )");
    if (statusFailed()) return;
    addBefore(copy);
    // This also covers a call without a point of reference, where addBefore reports and links
    // nothing.
    if (statusFailed()) delete[] copy;
}

// Walks from the first text to the first one equal to text, leaving the
// cursor on it; when there is none: not found and no point of reference.
static void findText(LINKED_LIST& list, const char* text, LL_Member* member_ptr, Boolean* is_found_ptr) {
    ENGINE_ROUTINE;
    if (!text) text = "";
    Boolean found = FALSE;
    // viewNext runs only after a successful view, so it has a point of reference each time.
    // Breaking on a match keeps found set and the cursor in place, while running off the end
    // clears both.
    for (list.viewFirst(member_ptr, &found); found; list.viewNext(member_ptr, &found))
        if (std::strcmp(static_cast<const char*>(*member_ptr), text) == 0) break;
    *is_found_ptr = found;
}

void STRING_LIST::find(const char* text, Boolean* is_found_ptr) {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    findText(*this, text, &member, is_found_ptr);
}

void STRING_LIST::remove(const char* text) {
    ENGINE_ROUTINE;
    // Stops before findText, which would take null as "" and match an empty text.
    if (!text) return;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    findText(*this, text, &member, &found);
    if (!found) return;
    // The qualified name is needed because this class's own remove hides the base one. It releases
    // just the node, so the text is freed afterwards through the pointer findText returned.
    LINKED_LIST::remove();
    if (statusFailed()) return;
    delete[] static_cast<char*>(member);
}

void STRING_LIST::removeAll() {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    // Starts again from the first node each time, so every removal is at the front and needs no
    // walk. The final viewFirst finds the list empty and clears the cursor.
    for (viewFirst(&member, &found); found; viewFirst(&member, &found)) {
        LINKED_LIST::remove();
        delete[] static_cast<char*>(member);
    }
}
