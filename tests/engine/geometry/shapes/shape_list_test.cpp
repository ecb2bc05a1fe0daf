// The shape list: stored bytes through an object file, range operations over
// real polylines, combined answers (boxes, masks, closed flags, centroid),
// the resumable walk, copies, and the merges and sort of the fills.
#include "engine/geometry/shapes/shape_list.h"

#include <cstring>
#include <typeinfo>
#include <vector>

#include "engine/geometry/curves/controlled_str.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/rectangle.h"
#include "support/object_round_trip.h"
#include "support/test_shape.h"

namespace {

// A list the test owns together with its members.
struct OwnedList {
    // The pointer stays public because helpers such as listMembersOf take the raw list, and one
    // test swaps in a list made by duplicate. Do not copy an OwnedList: both copies would hold
    // this pointer and both destructors would delete it.
    SHAPE_LIST* list = SHAPE_LIST::create("test");
    // Members go first because they are deleted through the list, which must still exist at that
    // point. A null pointer is allowed, so a failed create or a cleared field does not crash the
    // teardown.
    ~OwnedList() {
        if (!list) return;
        list->deleteAllShapes();
        delete list;
    }
    SHAPE_LIST* operator->() const { return list; }
};

// Builds a polyline from a brace list of points. The vector supplies both the address and the
// count, so the two cannot disagree. The caller holds a bare pointer until it is added to a list,
// whose OwnedList then deletes it.
POLYSTR* polyline(std::vector<FLOAT_POINT> points, Boolean closed = FALSE) {
    return POLYSTR::create(closed, points.data(), static_cast<std::int32_t>(points.size()));
}

// The direction vector is a local that is gone once this returns. The tests that read the
// direction back later therefore depend on the polyline not holding on to this address.
POLYSTR* directed(std::vector<FLOAT_POINT> points, float dx, float dy) {
    POLYSTR* p = polyline(std::move(points));
    const D2_VECTOR v(dx, dy);
    p->setExtrusionDirection(&v);
    return p;
}

// Returns the box by value, so a box taken before an operation can be compared with one taken
// after it.
FLOAT_BBOX boxOf(GEOM_COMP* s) {
    FLOAT_BBOX b;
    s->viewBBox(b);
    return b;
}

// Collects coordinates as plain pairs so whole shapes compare with ==; the points' flag is left
// out. A shape that is not an ANALYTIC_SHAPE gives an empty result, because the null cast result
// ends the loop at its first test.
std::vector<std::pair<float, float>> listVerticesOf(GEOM_COMP* s) {
    std::vector<std::pair<float, float>> out;
    auto* a = dynamic_cast<ANALYTIC_SHAPE*>(s);
    for (std::int32_t i = 0; a && i < a->viewNumVertices(); ++i) {
        FLOAT_POINT p;
        a->viewVertexAt(i, p);
        out.emplace_back(p.x, p.y);
    }
    return out;
}

// Walks with the list's own cursor and so moves it. Tests about the cursor must call this before
// they place the cursor or after they have read from it, not in between.
std::vector<GEOM_COMP*> listMembersOf(SHAPE_LIST* list) {
    std::vector<GEOM_COMP*> out;
    GEOM_COMP* s = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&s, &found); found; list->viewNext(&s, &found)) out.push_back(s);
    return out;
}

// A test shape whose interior is its own integer box, written as 255 into
// the reduced mask of the caller's box (the other bytes left as they are).
class BOX_INTERIOR_SHAPE : public TEST_SHAPE {
public:
    using TEST_SHAPE::TEST_SHAPE;
    using GEOM_COMP::loadInterior;
    // Both corners are divided by the reduction before subtracting, and 1 is added because both
    // ends count: x from 0 to 9 at reduce 3 gives 9/3 - 0/3 + 1 = 4 bytes a row. Nothing is
    // clipped, so the shape's own box must lie inside the caller's box or the writes land outside
    // the mask.
    void loadInterior(Otype, char* buffer, const BBOX& box, const int& reduce) override {
        BBOX own;
        viewBBox(own);
        const std::int32_t w = (box.right / reduce) - (box.left / reduce) + 1;
        for (std::int32_t y = own.top / reduce; y <= own.bottom / reduce; ++y)
            for (std::int32_t x = own.left / reduce; x <= own.right / reduce; ++x)
                buffer[(y - box.top / reduce) * w + (x - box.left / reduce)] = static_cast<char>(255);
    }
};

class ShapeListTest : public ShapeTest {};

// ---------------------------------------------------------------------------
// Stored bytes

class ShapeListFileTest : public ObjectRoundTripTest {};

// Writes a list with two members of different classes, reopens the file and compares the loaded
// objects with bytes and vertices noted before the write.
TEST_F(ShapeListFileTest, ListAndMembersComeBackWithTheirBytes) {
    SHAPE_LIST* list = SHAPE_LIST::create("test");
    ASSERT_NE(list, nullptr);
    const FLOAT_POINT line[3] = {FLOAT_POINT(0, 0), FLOAT_POINT(7.5f, 1), FLOAT_POINT(3, 9)};
    auto* controlled = new CONTROLLED_STR(FALSE, line, 3, ImplConstr::detached(CONTROLLED_STR::CLASS_ID, 72, 16));
    auto* rectangle = RECTANGLE::create(LONG_POINT(2, 3), LONG_POINT(40, 30));
    list->addAtEnd(controlled);
    list->addAtEnd(rectangle);
    ASSERT_NO_FAILURE();
    // These are taken before the file is written, so the loaded members are checked against what
    // went in rather than against each other.
    const std::vector<std::uint8_t> controlled_body = storedBody(controlled);
    const std::vector<std::uint8_t> rectangle_body = storedBody(rectangle);
    const auto controlled_vertices = listVerticesOf(controlled);
    // The list's own body is four bytes holding just the count, 2. The members are not part of it;
    // after loading, the list reports two link slots for them.
    EXPECT_EQ(storedBody(list), StoredBytes(4).i32(0, 2).bytes());

    // Only the list is passed in, yet both members are expected back, so writing the list has to
    // bring its members along.
    const std::int32_t id = writeObjects("shape_list.pof", {list})[0];
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(id, &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<SHAPE_LIST*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 77);
    EXPECT_EQ(loaded->viewBodyLength(), 4u);
    EXPECT_EQ(loaded->viewLinkSlotCount(), 2);
    EXPECT_EQ(storedBody(loaded), StoredBytes(4).i32(0, 2).bytes()) << "the count, little-endian";

    const std::vector<GEOM_COMP*> members = listMembersOf(loaded);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]->viewClassId(), 14);
    EXPECT_EQ(members[1]->viewClassId(), 64);
    // typeid on a dereferenced pointer gives the dynamic type, so this demands exactly RECTANGLE.
    // A dynamic_cast would also accept a class derived from it.
    const GEOM_COMP* second = members[1];
    EXPECT_EQ(typeid(*second), typeid(RECTANGLE));
    EXPECT_EQ(storedBody(members[0]), controlled_body);
    EXPECT_EQ(storedBody(members[1]), rectangle_body);
    EXPECT_EQ(listVerticesOf(members[0]), controlled_vertices);
    EXPECT_EQ(loaded->viewFirstKind(), GEOM_KIND_POLYSTR);
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Range operations

TEST_F(ShapeListTest, RangeOperationsActOnTheMembersInRangeOnly) {
    // The operation is a plain function pointer, so the lambdas below cannot capture anything. The
    // flags hold one entry for each of the five members built in the loop, in list order.
    struct Case {
        const char* name;
        void (*apply)(SHAPE_LIST*);
        std::vector<bool> changed;
    };
    // The last two arguments of each call are the first and last member, both included, and -1 as
    // last means up to the end. So 1, 2 touches members 1 and 2, and 3, 9 touches just 3 and 4.
    // The first two rows bracket the move threshold: 0.0009 is still ignored, 0.002 is applied.
    const Case cases[] = {
        {"tiny move changes nothing", [](SHAPE_LIST* l) { l->moveBy(0.0005f, -0.0009f, 0, -1); },
         {false, false, false, false, false}},
        {"move just over the threshold moves all", [](SHAPE_LIST* l) { l->moveBy(0.002f, 0.0f, 0, -1); },
         {true, true, true, true, true}},
        {"scale members 1 and 2", [](SHAPE_LIST* l) { l->scale(2, 2, FLOAT_POINT(0, 0), 1, 2); },
         {false, true, true, false, false}},
        {"scale every member", [](SHAPE_LIST* l) { l->scale(2, 2, FLOAT_POINT(0, 0), 0, -1); },
         {true, true, true, true, true}},
        {"rotate about an integer anchor, last member", [](SHAPE_LIST* l) { l->rotate(0.5f, LONG_POINT(1, 1), 4, 4); },
         {false, false, false, false, true}},
        {"flip members 0 to 1", [](SHAPE_LIST* l) { l->flip(0.0f, FLOAT_POINT(0, 0), 0, 1); },
         {true, true, false, false, false}},
        {"range past the end stops at the end", [](SHAPE_LIST* l) { l->moveBy(1, 1, 3, 9); },
         {false, false, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh list, so changes made by one row cannot show up in the next.
        OwnedList list;
        std::vector<FLOAT_BBOX> before;
        for (int i = 0; i < 5; ++i) {
            // Member i starts at 10 * (i + 1), so no member touches the origin and scaling about
            // it must change every box. Member 0 spans 10 to 14 in x, for example, and 20 to 28
            // after scaling by 2.
            const float o = 10.0f * static_cast<float>(i + 1);
            list->addAtEnd(polyline({FLOAT_POINT(o, o), FLOAT_POINT(o + 4, o + 1), FLOAT_POINT(o + 2, o + 6)}));
        }
        ASSERT_NO_FAILURE();
        const std::vector<GEOM_COMP*> members = listMembersOf(list.list);
        for (GEOM_COMP* s : members) before.push_back(boxOf(s));
        c.apply(list.list);
        ASSERT_NO_FAILURE();
        for (std::size_t i = 0; i < members.size(); ++i)
            EXPECT_EQ(!(boxOf(members[i]) == before[i]), c.changed[i]) << "member " << i;
    }
}

// The cursor is put on member 1, then a move over the whole list runs its own walk. If that walk
// left the cursor where it ended, viewNext would not return member 2. The members are listed last
// because listing moves the cursor too.
TEST_F(ShapeListTest, RangeWalkKeepsTheCursor) {
    OwnedList list;
    for (int i = 0; i < 3; ++i) list->addAtEnd(polyline({FLOAT_POINT(0, 0), FLOAT_POINT(1, 1)}));
    GEOM_COMP* second = nullptr;
    list->viewAt(1, &second);
    list->moveBy(3, 3, 0, -1);
    GEOM_COMP* next = nullptr;
    Boolean found = FALSE;
    list->viewNext(&next, &found);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(found);
    EXPECT_EQ(next, listMembersOf(list.list)[2]) << "the walk started where the cursor was left";
}

TEST_F(ShapeListTest, WalkStopsAtTheFirstFailureAndRestoresTheCursor) {
    OwnedList list;
    list->addAtEnd(polyline({FLOAT_POINT(0, 0), FLOAT_POINT(4, 2)}));
    list->addAtEnd(TEST_SHAPE::rectangle(0, 0, 5, 5));  // cannot shear: -3
    list->addAtEnd(polyline({FLOAT_POINT(0, 0), FLOAT_POINT(4, 2)}));
    // Listing has to come before viewAt(0) below, since it would otherwise move the cursor this
    // test is about.
    const std::vector<GEOM_COMP*> m = listMembersOf(list.list);
    const FLOAT_BBOX before = boxOf(m[2]);
    GEOM_COMP* at = nullptr;
    list->viewAt(0, &at);
    list->shear(0.5f, 0.0f, FLOAT_POINT(0, 0), 0, -1);
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    // The expected failure is cleared here so that the later ASSERT_NO_FAILURE reports only new
    // ones.
    clearError();
    EXPECT_FALSE(boxOf(m[0]) == FLOAT_BBOX(0, 0, 4, 2)) << "the member before the failure changed";
    EXPECT_EQ(boxOf(m[2]), before) << "the member after it did not";
    GEOM_COMP* next = nullptr;
    Boolean found = FALSE;
    list->viewNext(&next, &found);
    ASSERT_NO_FAILURE();
    // The cursor was on member 0 before the shear, so the next member is 1 even though the walk
    // broke off at the middle one.
    EXPECT_EQ(next, m[1]);
}

// ---------------------------------------------------------------------------
// Combined answers

TEST_F(ShapeListTest, BoxesUniteAndEmptyBoxesNeverCount) {
    OwnedList list;
    list->addAtEnd(TEST_SHAPE::rectangle(0, 0, 10, 10));
    list->addAtEnd(new TEST_SHAPE);  // empty box
    list->addAtEnd(TEST_SHAPE::rectangle(20, 5, 30, 8));
    FLOAT_BBOX f;
    // The union of x 0 to 10, y 0 to 10 with x 20 to 30, y 5 to 8 is x 0 to 30, y 0 to 10. The
    // empty member between them must leave that unchanged.
    list->viewBBox(f, 0, -1);
    EXPECT_EQ(f, FLOAT_BBOX(0, 0, 30, 10));
    BBOX b;
    list->viewBBox(b, 1, 2);
    // Mind the argument order of BBOX: top, left, right, bottom. The third member spans x 20 to 30
    // and y 5 to 8, hence 5, 20, 30, 8.
    EXPECT_EQ(b, BBOX(5, 20, 30, 8)) << "an empty first box is replaced by the next";
    // b still holds the previous answer, so a range with only the empty member must actively reset
    // it.
    list->viewBBox(b, 1, 1);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(b, BBOX());
    ASSERT_NO_FAILURE();
}

TEST_F(ShapeListTest, InteriorIsTheOrOfTheMembersOverTheReducedBox) {
    OwnedList list;
    auto* a = new BOX_INTERIOR_SHAPE(std::vector<TEST_SHAPE::Loop>{{FLOAT_POINT(0, 0), FLOAT_POINT(2, 2)}});
    auto* b = new BOX_INTERIOR_SHAPE(std::vector<TEST_SHAPE::Loop>{{FLOAT_POINT(6, 9), FLOAT_POINT(9, 9)}});
    list->addAtEnd(a);
    list->addAtEnd(b);
    // Box 10 x 10 at reduce 3: the reduced box is (0, 0, 3, 3), 16 bytes
    // (the naive ((10 / 3) x 10) / 3 = 10 would cut the last rows off).
    std::vector<char> mask(24, 'x');
    // The first member covers x and y 0 to 2, which reduces to byte 0. The second covers x 6 to 9
    // at y 9, which reduces to columns 2 and 3 of row 3, bytes 3 * 4 + 2 = 14 and 15. The members
    // write nothing but 255, so the zeros must come from the list. The last 8 of the 24 bytes are
    // guards that must keep their 'x'.
    list->loadInterior(0, mask.data(), BBOX(0, 0, 9, 9), 3);
    ASSERT_NO_FAILURE();
    const char o = 0, X = static_cast<char>(255);
    const std::vector<char> want = {X, o, o, o,  //
                                    o, o, o, o,  //
                                    o, o, o, o,  //
                                    o, o, X, X,  //
                                    'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(mask, want);
}

// The same list grows step by step. An empty list answers FALSE, so finding no open member is not
// enough by itself, and one open member outweighs a closed one.
TEST_F(ShapeListTest, ClosedOnlyWhenEveryMemberIsClosed) {
    OwnedList list;
    EXPECT_FALSE(list->isClosed()) << "empty list";
    list->addAtEnd(polyline({FLOAT_POINT(0, 0), FLOAT_POINT(5, 0), FLOAT_POINT(5, 5)}, TRUE));
    EXPECT_TRUE(list->isClosed());
    list->addAtEnd(polyline({FLOAT_POINT(0, 0), FLOAT_POINT(5, 0)}, FALSE));
    EXPECT_FALSE(list->isClosed());
    ASSERT_NO_FAILURE();
}

TEST_F(ShapeListTest, CentroidIsTheMeanOfAllVerticesInRange) {
    OwnedList list;
    // Starting from 7, 7 shows that an empty list really writes zeros instead of leaving the
    // caller's point alone.
    FLOAT_POINT c(7, 7);
    list->viewCentroid(c, 0, -1);
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.y, 0.0f);
    list->addAtEnd(polyline({FLOAT_POINT(0, 0), FLOAT_POINT(4, 0)}));
    list->addAtEnd(polyline({FLOAT_POINT(8, 6), FLOAT_POINT(0, 6), FLOAT_POINT(3, 3)}));
    list->addAtEnd(polyline({FLOAT_POINT(100, 100)}));
    // Vertices are weighted equally, not members: x sums to 0 + 4 + 8 + 0 + 3 = 15 over 5
    // vertices, giving 3. Averaging the two members' own means would give about 2.83. The far
    // point at 100, 100 lies outside the range and must not count.
    list->viewCentroid(c, 0, 1);
    EXPECT_FLOAT_EQ(c.x, 15.0f / 5.0f);
    EXPECT_FLOAT_EQ(c.y, 15.0f / 5.0f);
    EXPECT_EQ(c.flag, 0);
    ASSERT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Resumable walk

TEST_F(ShapeListTest, PointPathWalksMemberByMember) {
    OwnedList list;
    list->addAtEnd(polyline({FLOAT_POINT(1, 2), FLOAT_POINT(3, 4)}));
    list->addAtEnd(polyline({FLOAT_POINT(5, 6)}));
    list->addAtEnd(polyline({FLOAT_POINT(7, 8), FLOAT_POINT(9, 10)}));
    // The walk is used in a fixed order: set the box, initialise, load until complete is set, then
    // end. The single members further down go through the same steps.
    list->setPointPathBox(BBOX(0, 0, 100, 100));
    list->initForLoadPointPath();
    ASSERT_NO_FAILURE();
    POINT_ARRAY* points = POINT_ARRAY::create(64);
    ASSERT_NE(points, nullptr);
    std::vector<Boolean> flags;
    std::vector<std::vector<std::int32_t>> delivered;
    Boolean complete = FALSE;
    // The limit of three calls keeps the test finite if completion is never reported. TRUE is
    // expected together with the last member's points, not on an extra empty call.
    for (int call = 0; call < 3 && !complete; ++call) {
        // The array is reused, so its count is reset before each load; otherwise xs would also
        // contain points from earlier calls.
        points->setPointCount(0);
        list->loadPointPath(points, &complete);
        ASSERT_NO_FAILURE();
        flags.push_back(complete);
        std::vector<std::int32_t> xs;
        for (std::int32_t i = 0; i < points->viewPointCount(); ++i) {
            LONG_POINT p;
            points->viewPointAt(i, p);
            xs.push_back(p.x);
        }
        delivered.push_back(xs);
    }
    EXPECT_EQ(flags, (std::vector<Boolean>{FALSE, FALSE, TRUE}));
    list->endLoadPointPath();
    ASSERT_NO_FAILURE();
    // Each call delivers exactly one member's own whole point path.
    std::vector<std::vector<std::int32_t>> own;
    for (std::int32_t m = 0; m < 3; ++m) {
        GEOM_COMP* member = nullptr;
        list->viewAt(m, &member);
        ASSERT_NE(member, nullptr);
        member->setPointPathBox(BBOX(0, 0, 100, 100));
        member->initForLoadPointPath();
        points->setPointCount(0);
        Boolean member_complete = FALSE;
        member->loadPointPath(points, &member_complete);
        member->endLoadPointPath();
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(member_complete);
        std::vector<std::int32_t> xs;
        for (std::int32_t i = 0; i < points->viewPointCount(); ++i) {
            LONG_POINT p;
            points->viewPointAt(i, p);
            xs.push_back(p.x);
        }
        own.push_back(xs);
    }
    EXPECT_EQ(delivered, own);
    // These fixed values tie the result to the input. Comparing delivered with own alone would
    // also pass if both were wrong in the same way.
    EXPECT_EQ(delivered.front().front(), 1);
    EXPECT_EQ(delivered.back().back(), 9);
    delete points;
    ASSERT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Matrices

TEST_F(ShapeListTest, CopyMatricesGivesTheRestTheLastMatrixCopied) {
    OwnedList source, target;
    source->addAtEnd(polyline({FLOAT_POINT(0, 0), FLOAT_POINT(1, 1)}));
    source->addAtEnd(polyline({FLOAT_POINT(0, 0), FLOAT_POINT(1, 1)}));
    for (int i = 0; i < 4; ++i) target->addAtEnd(polyline({FLOAT_POINT(0, 0), FLOAT_POINT(1, 1)}));
    // Member 0 is scaled by 2 and 2, member 1 by 3 and 5. The unequal pair lets the test tell the
    // x entry from the y entry, and the copied matrix of member 1 from that of member 0.
    source->scale(2, 2, FLOAT_POINT(0, 0), 0, 0);
    source->scale(3, 5, FLOAT_POINT(0, 0), 1, 1);
    ASSERT_NO_FAILURE();
    // The target has four members and the source two, so targets 2 and 3 have no counterpart and
    // take the matrix of source member 1.
    target->copyMatrices(source.list, 0, -1);
    ASSERT_NO_FAILURE();
    const std::vector<GEOM_COMP*> t = listMembersOf(target.list);
    const float want_x[] = {2, 3, 3, 3};
    const float want_y[] = {2, 5, 5, 5};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const float (*m)[3] = t[static_cast<std::size_t>(i)]->viewTransformMatrix();
        EXPECT_FLOAT_EQ(m[0][0], want_x[i]);
        EXPECT_FLOAT_EQ(m[1][1], want_y[i]);
    }
    // Nothing for a null source or an empty range.
    target->copyMatrices(nullptr, 0, -1);
    // First 2 and last 1 make an empty range. Like the null source, it must be accepted without
    // raising a failure.
    target->copyMatrices(source.list, 2, 1);
    ASSERT_NO_FAILURE();
    // Composing multiplies in the source's matrix.
    target->composeMatrices(source.list, 0, 0);
    ASSERT_NO_FAILURE();
    EXPECT_FLOAT_EQ(t[0]->viewTransformMatrix()[0][0], 4.0f);
    EXPECT_FLOAT_EQ(t[1]->viewTransformMatrix()[0][0], 3.0f);
}

// ---------------------------------------------------------------------------
// Copies

TEST_F(ShapeListTest, DuplicateCopiesMembersAndDirectionVectors) {
    OwnedList list;
    list->addAtEnd(directed({FLOAT_POINT(0, 0), FLOAT_POINT(2, 3)}, 0.5f, -1.0f));
    list->addAtEnd(polyline({FLOAT_POINT(4, 4), FLOAT_POINT(6, 9), FLOAT_POINT(1, 1)}, TRUE));
    SHAPE_LIST* raw = nullptr;
    Boolean is_new = FALSE;
    list->duplicate(&raw, nullptr, &is_new);
    ASSERT_NO_FAILURE();
    OwnedList copy;
    // OwnedList has already created an empty list of its own. It is deleted before the pointer is
    // replaced, and from then on copy owns the duplicate and its members.
    delete copy.list;
    copy.list = raw;
    EXPECT_TRUE(is_new);
    const std::vector<GEOM_COMP*> a = listMembersOf(list.list), b = listMembersOf(copy.list);
    ASSERT_EQ(b.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Different pointers with equal vertices show that the members themselves were duplicated,
        // not merely referenced from a second list.
        EXPECT_NE(a[i], b[i]);
        EXPECT_EQ(listVerticesOf(a[i]), listVerticesOf(b[i]));
    }
    const D2_VECTOR* v = dynamic_cast<POLYSTR*>(b[0])->viewExtrusionDirection();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->viewDx(), 0.5f);
    EXPECT_EQ(v->viewDy(), -1.0f);
    EXPECT_EQ(dynamic_cast<POLYSTR*>(b[1])->viewExtrusionDirection(), nullptr);
}

TEST_F(ShapeListTest, DuplicateIntoKeepsNodesWhenTheCountsAgree) {
    OwnedList source, same, other;
    source->addAtEnd(polyline({FLOAT_POINT(1, 1), FLOAT_POINT(2, 2)}));
    source->addAtEnd(polyline({FLOAT_POINT(3, 3), FLOAT_POINT(4, 4)}));
    same->addAtEnd(polyline({FLOAT_POINT(9, 9), FLOAT_POINT(8, 8)}));
    same->addAtEnd(polyline({FLOAT_POINT(7, 7), FLOAT_POINT(6, 6)}));
    other->addAtEnd(polyline({FLOAT_POINT(9, 9), FLOAT_POINT(8, 8)}));
    // One target already has two members like the source, the other has one. Both must end with
    // two members carrying the source's coordinates; the old points all differ from those, so
    // leftovers would show.
    for (SHAPE_LIST* target : {same.list, other.list}) {
        source->duplicateInto(target, nullptr);
        ASSERT_NO_FAILURE();
        const std::vector<GEOM_COMP*> t = listMembersOf(target);
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(listVerticesOf(t[0]), (std::vector<std::pair<float, float>>{{1, 1}, {2, 2}}));
        EXPECT_EQ(listVerticesOf(t[1]), (std::vector<std::pair<float, float>>{{3, 3}, {4, 4}}));
    }
}

// ---------------------------------------------------------------------------
// Merges and sort of the fills

TEST_F(ShapeListTest, MergeByDirectionGroupsVectorsWithinTolerance) {
    OwnedList list;
    list->addAtEnd(directed({FLOAT_POINT(0, 0), FLOAT_POINT(1, 0)}, 1, 0));
    list->addAtEnd(directed({FLOAT_POINT(5, 5), FLOAT_POINT(6, 5), FLOAT_POINT(6, 6)}, 0, 1));
    list->addAtEnd(directed({FLOAT_POINT(2, 2), FLOAT_POINT(3, 2)}, 1.03f, 0.04f));
    list->addAtEnd(directed({FLOAT_POINT(9, 9), FLOAT_POINT(9, 8)}, 1.05f, 0.05f));  // edge, inclusive
    list->mergeByDirection();
    ASSERT_NO_FAILURE();
    // Listed only after the merge, which takes the list from four members to two.
    const std::vector<GEOM_COMP*> m = listMembersOf(list.list);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0]->viewClassId(), 14);
    EXPECT_EQ(listVerticesOf(m[0]),
              (std::vector<std::pair<float, float>>{{0, 0}, {1, 0}, {2, 2}, {3, 2}, {9, 9}, {9, 8}}));
    // Each merged polyline stays a loop of its own, so three open lines of two points give three
    // loops and six vertices. The result is closed although its sources were not, and its
    // direction is the first member's, not an average.
    EXPECT_EQ(dynamic_cast<ANALYTIC_SHAPE*>(m[0])->viewLoopCount(), 3);
    EXPECT_TRUE(m[0]->isClosed());
    EXPECT_EQ(dynamic_cast<POLYSTR*>(m[0])->viewExtrusionDirection()->viewDx(), 1.0f);
    EXPECT_EQ(listVerticesOf(m[1]), (std::vector<std::pair<float, float>>{{5, 5}, {6, 5}, {6, 6}}));
    EXPECT_EQ(dynamic_cast<POLYSTR*>(m[1])->viewExtrusionDirection()->viewDy(), 1.0f);
}

TEST_F(ShapeListTest, MergesRefuseMembersWithoutADirection) {
    OwnedList list;
    list->addAtEnd(directed({FLOAT_POINT(0, 0), FLOAT_POINT(1, 0)}, 1, 0));
    list->addAtEnd(polyline({FLOAT_POINT(2, 0), FLOAT_POINT(3, 0)}));
    list->mergeByDirection();
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    clearError();
    EXPECT_EQ(list->viewCount(), 2) << "nothing changed";

    OwnedList empty;
    // The pointer starts as a non-null address that is never dereferenced. Ending up null
    // therefore proves that merging an empty list writes the result.
    GEOM_COMP* out = reinterpret_cast<GEOM_COMP*>(&empty);
    empty->mergeIntoOne(&out);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(out, nullptr);
}

TEST_F(ShapeListTest, SortByDistanceOrdersByDescendingSignedDistance) {
    // The line runs along the x axis to the right; below it (y > 0) the
    // signed distance is positive.
    struct Case {
        const char* name;
        FLOAT_POINT a, b;
        std::vector<int> order;
    };
    // For the first line a point's signed distance is its y. Members 0 and 3 tie on their low end,
    // 3, and the one with the higher top comes first. Reversing the line negates the distances: 0
    // then spans -5 to -3 and 3 spans -4 to -3, so 3 comes first. Equal end points define no
    // direction, so the order must stay.
    const Case cases[] = {
        {"along x", FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), {2, 0, 3, 1}},
        {"reversed line", FLOAT_POINT(10, 0), FLOAT_POINT(0, 0), {1, 3, 0, 2}},
        {"a = b keeps the order", FLOAT_POINT(4, 4), FLOAT_POINT(4, 4), {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedList list;
        // The position in this vector is the index used in order. It keeps the creation order
        // while the list is rearranged.
        std::vector<GEOM_COMP*> made = {
            polyline({FLOAT_POINT(0, 3), FLOAT_POINT(1, 5)}),     // lo 3, hi 5
            polyline({FLOAT_POINT(0, -2), FLOAT_POINT(1, -1)}),   // lo -2, hi -1
            polyline({FLOAT_POINT(0, 6), FLOAT_POINT(1, 4)}),     // lo 4, hi 6
            polyline({FLOAT_POINT(0, 3), FLOAT_POINT(1, 4)}),     // lo 3, hi 4
        };
        for (GEOM_COMP* s : made) list->addAtEnd(s);
        list->sortByDistance(c.a, c.b);
        ASSERT_NO_FAILURE();
        std::vector<GEOM_COMP*> want;
        for (int i : c.order) want.push_back(made[static_cast<std::size_t>(i)]);
        // Compares pointers, so the sort must rearrange the same shape objects and not replace
        // them with copies.
        EXPECT_EQ(listMembersOf(list.list), want);
    }
}

}  // namespace
