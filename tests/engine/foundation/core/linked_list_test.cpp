/*
 * Drives LINKED_LIST, STACK and STRING_LIST through sequences of calls and compares the resulting
 * contents with plain vectors of numbers or strings. In the LINKED_LIST tests, fill appends the
 * starting members, a cursor call picks a place, and contents then walks the list both ways, which
 * also ends the cursor. Errors arrive as a pending status rather than a return value, so a test
 * that provokes one checks its text or code and clears it before going on. What a list does next
 * therefore depends on the cursor left by the call before.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/core/linked_list.h"
#include "support/engine_test.h"

namespace {

// Members are small numbers dressed as pointers.
LL_Member M(std::uintptr_t n) { return reinterpret_cast<LL_Member>(n); }
// Inverse of M, so that sequences compare and print as numbers. The pointers address nothing and
// must not be dereferenced.
std::uintptr_t N(LL_Member m) { return reinterpret_cast<std::uintptr_t>(m); }

using Members = std::vector<std::uintptr_t>;

// Shared start of the expected text; each case appends the method's signature, giving for example
// "-2201 No point of reference @ LINKED_LIST::remove( )".
const std::string NO_REFERENCE_AT = "-2201 No point of reference @ LINKED_LIST::";

class LinkedListTest : public EngineTest {
protected:
    static void fill(LINKED_LIST& list, const Members& members) {
        for (auto m : members) list.addAtEnd(M(m));
    }
    // Every member, first to last (moves the cursor); checks count and the
    // last node (an append must land after the last member).
    static Members contents(LINKED_LIST& list) {
        Members out;
        LL_Member m = nullptr;
        Boolean found = FALSE;
        for (list.viewFirst(&m, &found); found; list.viewNext(&m, &found)) out.push_back(N(m));
        EXPECT_EQ(list.viewCount(), static_cast<std::int32_t>(out.size()));
        Members backwards;
        // Walks from the last node and inserts at the front, so visiting 3, 2, 1 yields {1, 2, 3}.
        // A wrong backward link or last node shows up as a difference from the forward walk.
        for (list.viewLast(&m, &found); found; list.viewPrev(&m, &found)) backwards.insert(backwards.begin(), N(m));
        EXPECT_EQ(backwards, out);
        // The backward walk has run off the front, so callers get the list back without a cursor
        // and must set one before the next relative call.
        EXPECT_FALSE(list.hasPointOfReference());
        return out;
    }
    // Steps the cursor once and returns the member reached, or 0 when there is none. A call that
    // writes neither output leaves found at 2, which fails the comparison.
    static std::uintptr_t next(LINKED_LIST& list, Boolean expect_found = TRUE) {
        LL_Member m = M(999);
        Boolean found = 2;
        list.viewNext(&m, &found);
        EXPECT_EQ(found, expect_found);
        return found ? N(m) : 0;
    }
};

TEST_F(LinkedListTest, WalksBothWaysAndRunsOffTheEnds) {
    LINKED_LIST list;
    LL_Member m = nullptr;
    Boolean found = 2;
    list.viewFirst(&m, &found);
    EXPECT_EQ(found, FALSE);
    list.viewLast(&m, &found);
    EXPECT_EQ(found, FALSE);
    EXPECT_FALSE(list.hasPointOfReference());

    fill(list, {1, 2, 3, 4});
    EXPECT_EQ(contents(list), (Members{1, 2, 3, 4}));

    // Forwarders walk the same way.
    Members seen;
    for (list._viewFirst(&m, &found); found; list.viewNextMember(&m, &found)) seen.push_back(N(m));
    EXPECT_EQ(seen, (Members{1, 2, 3, 4}));

    // Running off the front: not found, then no point of reference.
    list.viewFirst(&m, &found);
    list.viewPrev(&m, &found);
    EXPECT_EQ(found, FALSE);
    EXPECT_FALSE(list.hasPointOfReference());
    EXPECT_NO_FAILURE();
}

TEST_F(LinkedListTest, NoPointOfReferenceIsReportedAndChangesNothing) {
    LINKED_LIST list;
    fill(list, {1, 2});
    Boolean found = FALSE;
    // A failed find still leaves a cursor, in the gap behind the last member. It takes the
    // viewNext below, which finds nothing there, to lose it.
    list.find(M(7), &found);
    next(list, FALSE);  // the cursor is gone now
    // The location is the text after the class name. The call is a plain function pointer, so the
    // lambdas capture nothing and check their own outputs: the fives must survive a refused view.
    struct Case { const char* location; void (*call)(LINKED_LIST&); };
    const Case cases[] = {
        {"viewPrev( LL_Member *member_ptr, Boolean *is_found_ptr )",
         [](LINKED_LIST& l) { LL_Member m = M(5); Boolean f = 5; l.viewPrev(&m, &f); EXPECT_EQ(N(m), 5u); EXPECT_EQ(f, 5); }},
        {"viewNext( LL_Member *member_ptr, Boolean *is_found_ptr )",
         [](LINKED_LIST& l) { LL_Member m = M(5); Boolean f = 5; l.viewNext(&m, &f); EXPECT_EQ(N(m), 5u); EXPECT_EQ(f, 5); }},
        {"addBefore( LL_Member member )", [](LINKED_LIST& l) { l.addBefore(M(9)); }},
        {"addAfter( LL_Member member )", [](LINKED_LIST& l) { l.addAfter(M(9)); }},
        {"remove( )", [](LINKED_LIST& l) { l.remove(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        c.call(list);
        EXPECT_EQ(pending(), NO_REFERENCE_AT + c.location);
        // The next case must start without a pending failure, or its own report could not be told
        // apart from this one.
        clearError();
        EXPECT_FALSE(list.hasPointOfReference());
    }
    EXPECT_EQ(contents(list), (Members{1, 2}));
}

TEST_F(LinkedListTest, ViewAtSetsTheCursorAndChecksBounds) {
    LINKED_LIST list;
    fill(list, {10, 11, 12, 13});
    for (Ordinal n = 0; n < 4; ++n) {
        LL_Member m = nullptr;
        // Each position is checked twice: by the member returned and by the step that follows.
        // Position 1 gives 11 and then 12; position 3 gives 13 and then nothing.
        list.viewAt(n, &m);
        EXPECT_EQ(N(m), 10 + n);
        if (n < 3) EXPECT_EQ(next(list), 11 + n);
        else next(list, FALSE);
    }

    // The expected text is compared exactly, including the run of 39 spaces between the two
    // parameters.
    const std::string location =
        "LINKED_LIST::viewAt( Ordinal ordinal," + std::string(39, ' ') + "LL_Member *member_ptr )";
    // With four members, 4 is the first position out of range. 0xFFFFFFFF would be -1 as a signed
    // 32-bit number and could slip under a signed comparison with the count.
    for (Ordinal bad : {Ordinal{4}, Ordinal{0xFFFFFFFFu}}) {
        LL_Member m = nullptr;
        list.viewAt(1, &m);  // cursor on 11
        m = M(77);
        list.viewAt(bad, &m);
        EXPECT_EQ(pending(), "-2202 Ordinal out of bounds @ " + location);
        clearError();
        EXPECT_EQ(N(m), 77u);
        EXPECT_EQ(next(list), 12u);  // cursor untouched
    }

    // Position 0 of a one-member list: the cursor is (null, null).
    LINKED_LIST one;
    one.addAtEnd(M(1));
    LL_Member m = nullptr;
    one.viewAt(0, &m);
    // M(0) is a null pointer yet counts as a full member, so walks have to stop on the found flag
    // and not on a null member.
    one.addBefore(M(0));
    one.addAfter(M(2));
    EXPECT_EQ(contents(one), (Members{0, 1, 2}));
    EXPECT_NO_FAILURE();
}

TEST_F(LinkedListTest, RemoveAtEveryPosition) {
    const Members start{1, 2, 3, 4};
    // Covers the first, inner and last nodes, whose neighbours differ. For position 1 the list
    // becomes {1, 3, 4}, the next step gives 3, and the append makes {1, 3, 4, 9}.
    for (Ordinal pos = 0; pos < start.size(); ++pos) {
        SCOPED_TRACE(pos);
        LINKED_LIST list;
        fill(list, start);
        LL_Member m = nullptr;
        list.viewAt(pos, &m);
        list.remove();
        ASSERT_NO_FAILURE();
        // The cursor now stands in the gap, so a second remove has nothing to take. It is refused
        // without losing the gap, as the step below still reaches the following member.
        list.remove();
        EXPECT_EQ(pending(), "-2203 Already removed @ LINKED_LIST::remove( )");
        clearError();
        // viewNext goes on with the member that followed.
        if (pos + 1 < start.size()) EXPECT_EQ(next(list), start[pos + 1]);
        else next(list, FALSE);

        Members expect = start;
        expect.erase(expect.begin() + pos);
        // Appending shows that the last node was kept right, above all when the removed node was
        // the last one.
        list.addAtEnd(M(9));
        expect.push_back(9);
        EXPECT_EQ(contents(list), expect);
    }
    // The only member.
    LINKED_LIST list;
    fill(list, {5});
    Boolean found = FALSE;
    list.find(M(5), &found);
    list.remove();
    EXPECT_EQ(contents(list), Members{});
    list.addAtEnd(M(6));
    EXPECT_EQ(contents(list), Members{6});
    EXPECT_NO_FAILURE();
}

TEST_F(LinkedListTest, InsertionsAroundTheCursor) {
    LINKED_LIST list;
    fill(list, {1, 2, 3});
    LL_Member m = nullptr;
    Boolean found = FALSE;
    list.viewAt(1, &m);  // current 2
    list.addBefore(M(20));
    list.addAfter(M(21));
    // Neither insertion moved the cursor off 2, so the step reaches 21, placed directly behind it.
    EXPECT_EQ(next(list), 21u);
    EXPECT_EQ(contents(list), (Members{1, 20, 2, 21, 3}));

    // In the gap left by remove.
    list.viewAt(2, &m);
    // Takes 2 out of {1, 20, 2, 21, 3} and leaves the cursor between 20 and 21. Adding 30 after
    // and 31 before puts them on either side of that gap, giving 20, 31, 30, 21.
    list.remove();
    list.addAfter(M(30));   // into the gap, which now lies before 30
    list.addBefore(M(31));  // still into the gap
    EXPECT_EQ(next(list), 30u);
    EXPECT_EQ(contents(list), (Members{1, 20, 31, 30, 21, 3}));

    // Removing the last member, then addBefore appends: the new node is last.
    list.viewLast(&m, &found);
    list.remove();
    list.addBefore(M(40));
    list.addAtEnd(M(41));
    EXPECT_EQ(contents(list), (Members{1, 20, 31, 30, 21, 40, 41}));

    // A failed find leaves a gap at the end: addBefore appends there.
    list.find(M(99), &found);
    EXPECT_EQ(found, FALSE);
    list.addBefore(M(50));
    // This step runs off the end and drops the cursor, so the find has to be repeated before
    // addAfter can work.
    next(list, FALSE);
    list.find(M(99), &found);
    list.addAfter(M(51));
    EXPECT_EQ(contents(list), (Members{1, 20, 31, 30, 21, 40, 41, 50, 51}));

    // The same on an empty list.
    LINKED_LIST empty;
    empty.find(M(1), &found);
    empty.addBefore(M(1));
    empty.addAtEnd(M(2));
    EXPECT_EQ(contents(empty), (Members{1, 2}));
    EXPECT_NO_FAILURE();
}

TEST_F(LinkedListTest, RemoveMemberFindAndReplace) {
    struct Case { std::uintptr_t member; Members after; };
    // Only the first match goes: removing 2 from {1, 2, 3, 2} leaves {1, 3, 2}. Removing 7, which
    // is absent, changes nothing and is no failure.
    const Case cases[] = {
        {1, {2, 3, 2}}, {2, {1, 3, 2}}, {3, {1, 2, 2}}, {7, {1, 2, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        LINKED_LIST list;
        fill(list, {1, 2, 3, 2});
        list.removeMember(M(c.member));
        EXPECT_FALSE(list.hasPointOfReference());
        list.addAtEnd(M(8));
        Members expect = c.after;
        expect.push_back(8);
        EXPECT_EQ(contents(list), expect);
    }
    // Removing the last node keeps appends at the end.
    LINKED_LIST list;
    fill(list, {1, 2, 3});
    list.removeMember(M(3));
    list.addAtEnd(M(4));
    EXPECT_EQ(contents(list), (Members{1, 2, 4}));

    Boolean found = FALSE;
    list.find(M(2), &found);
    EXPECT_EQ(found, TRUE);
    EXPECT_EQ(next(list), 4u);

    list.replace(M(2), M(20), &found);
    EXPECT_EQ(found, TRUE);
    // The found pointer is optional; null means the caller does not want the answer.
    list.replace(M(4), M(40), nullptr);
    list.replace(M(99), M(0), &found);
    EXPECT_EQ(found, FALSE);
    EXPECT_EQ(contents(list), (Members{1, 20, 40}));

    list.removeAll();
    EXPECT_EQ(contents(list), Members{});
    list.addAtEnd(M(5));
    EXPECT_EQ(contents(list), Members{5});
    EXPECT_NO_FAILURE();
}

TEST_F(LinkedListTest, PushAndPopCursorNest) {
    LINKED_LIST list;
    fill(list, {1, 2, 3});
    LL_Member m = nullptr;
    Boolean found = FALSE;
    Members pairs;
    for (list.viewFirst(&m, &found); found; list.viewNext(&m, &found)) {
        const auto outer = N(m);
        // Both loops share the list's one cursor, and the inner walk ends without any. Saving it
        // here lets the outer viewNext go on from its own member. The inner loop also overwrites
        // m, hence the copy in outer.
        list.pushCursor();
        for (list.viewFirst(&m, &found); found; list.viewNext(&m, &found)) pairs.push_back(10 * outer + N(m));
        list.popCursor();
    }
    EXPECT_EQ(pairs, (Members{11, 12, 13, 21, 22, 23, 31, 32, 33}));

    // Ten cursors at once, each restored in turn; "no point of reference" too.
    list.pushCursor();  // none
    for (Ordinal i = 0; i < 3; ++i) {
        list.viewAt(i, &m);
        list.pushCursor();
    }
    // One empty cursor and three positions are already saved, so this fills the remaining slots:
    // with ten, 1 + 3 + 6. The next push must overflow.
    for (int i = 0; i < LINKED_LIST::SAVED_CURSORS - 4; ++i) list.pushCursor();
    ASSERT_NO_FAILURE();
    list.pushCursor();
    EXPECT_EQ(pending(), "-2204 Stack overflow @ LINKED_LIST::pushCursor( )");
    clearError();
    // Cursors come back in reverse order, so the fillers go first, then positions 2, 1 and 0, and
    // finally the state without a cursor.
    for (int i = 0; i < LINKED_LIST::SAVED_CURSORS - 4; ++i) list.popCursor();
    list.popCursor();  // (2, end)
    next(list, FALSE);
    list.popCursor();  // on 2
    EXPECT_EQ(next(list), 3u);
    list.popCursor();  // on 1
    EXPECT_EQ(next(list), 2u);
    list.popCursor();
    EXPECT_FALSE(list.hasPointOfReference());
    ASSERT_NO_FAILURE();
    list.popCursor();
    EXPECT_EQ(pending(), "-2205 Stack underflow @ LINKED_LIST::popCursor( )");
    clearError();
}

TEST_F(LinkedListTest, StackOverflowAndUnderflow) {
    STACK stack(3);
    int e[3];
    // Stores addresses, so the pops below can check for the very same entries, last in first out.
    for (int& x : e) stack.push(&x);
    ASSERT_NO_FAILURE();
    stack.push(nullptr);
    EXPECT_EQ(pending(), "-2204 Stack overflow @ STACK::push( void *entry )");
    clearError();
    EXPECT_EQ(stack.viewCount(), 3);
    for (int i = 2; i >= 0; --i) {
        void* out = nullptr;
        stack.pop(&out);
        EXPECT_EQ(out, &e[i]);
    }
    // A pop from the empty stack must leave the caller's variable as it was.
    void* out = &e[0];
    stack.pop(&out);
    EXPECT_EQ(pending(), "-2205 Stack underflow @ STACK::pop( void **entry_ptr )");
    clearError();
    EXPECT_EQ(out, &e[0]);

    // Without any capacity the first push already overflows.
    STACK none(0);
    none.push(nullptr);
    EXPECT_EQ(statusCode(), LL_STACK_OVERFLOW);
    clearError();
}

TEST_F(LinkedListTest, StringListOwnsItsTexts) {
    STRING_LIST list;
    char text[] = "Open Version";
    list.add(text);
    list.add("A");
    text[0] = 'X';  // the list keeps its own copy
    Boolean found = FALSE;
    list.find("A", &found);
    EXPECT_EQ(found, TRUE);
    list.find("Open Version", &found);
    EXPECT_EQ(found, TRUE);
    // Insertion needs a cursor, which the successful find above has set.
    list.insert("Before");
    // Only whole texts match: "Before" begins with B but stays, so the count is still 3.
    list.remove("B");
    EXPECT_FALSE(list.hasPointOfReference());
    EXPECT_EQ(list.viewCount(), 3);
    list.find("a", &found);  // case-sensitive
    EXPECT_EQ(found, FALSE);
    EXPECT_FALSE(list.hasPointOfReference());

    // Empty and null texts are stored and found as "".
    list.add("");
    list.add(nullptr);
    list.find(nullptr, &found);
    EXPECT_EQ(found, TRUE);
    list.remove(nullptr);  // does nothing
    list.remove("");
    list.remove("Open Version");

    std::vector<std::string> texts;
    LL_Member m = nullptr;
    for (list.viewFirst(&m, &found); found; list.viewNext(&m, &found)) texts.emplace_back(static_cast<char*>(m));
    EXPECT_EQ(texts, (std::vector<std::string>{"Before", "A", ""}));

    // A failed insert frees its copy (the leak checker watches).
    list.insert("lost");
    EXPECT_EQ(statusCode(), LL_NO_POINT_OF_REFERENCE);
    clearError();
    list.removeAll();
    EXPECT_EQ(list.viewCount(), 0);
    list.add("kept until the destructor");
    EXPECT_NO_FAILURE();
}

}  // namespace
