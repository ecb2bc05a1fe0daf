// The poly-curve core: its vertex bit sets in the stored links, the walk over
// its segments, the spline and Bezier-line control points, and a stored
// curve with bit sets and control handles read back byte for byte.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/byte_order.h"
#include "engine/geometry/controlled_cur.h"
#include "engine/geometry/polyline.h"
#include "object_round_trip.h"
#include "support/test_shape.h"

namespace {

// Class id, body size and link size come from POLYCUR's own constants, so curves built here follow
// a change in those sizes. The raw offsets 72 to 79 in the first test are spelled out instead and
// have to be changed by hand if the body layout moves.
ImplConstr curveConstr() { return ImplConstr::detached(POLYCUR::CLASS_ID, POLYCUR::BODY_SIZE, POLYCUR::LINK_SIZE); }

// An empty vector skips setVertices altogether, so the curve stays as its constructor left it and
// the closed argument has no effect. The tests of fresh bit sets and of the empty walk rely on
// this.
std::unique_ptr<POLYCUR> makeCurve(std::vector<FLOAT_POINT> pts, Boolean closed) {
    auto curve = std::make_unique<POLYCUR>(curveConstr());
    if (!pts.empty()) curve->setVertices(pts.data(), static_cast<std::int32_t>(pts.size()), closed);
    return curve;
}

// Reads a set's word straight from the array elements, past the flag queries, so a setter and a
// query that share one mistake cannot hide it. Vertex v sits in word v / 32 at bit v % 32, and
// words are four bytes apart. The link must hold a PERSD_ARRAY and w must be below its element
// count; neither is checked here.
std::uint32_t wordOf(const POLYCUR& c, int link, std::int32_t w) {
    auto* a = dynamic_cast<PERSD_ARRAY*>(c.viewLinkSlot(link).object);
    return getU32(a->viewElements() + 4 * w);
}

// std::to_string prints six decimals, so comparing these texts ignores smaller differences and
// also the point's flag. Tests that need exact floats or flags compare the members directly.
std::string str(const FLOAT_POINT& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

class PolycurTest : public ShapeTest {};

TEST_F(PolycurTest, NewShapeHasOneClearStraightLineWord) {
    auto curve = makeCurve({}, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(curve->viewKind(), GEOM_KIND_POLYCUR);
    EXPECT_EQ(curve->viewStrlineWordCount(), 1);
    EXPECT_EQ(curve->viewInvisibleWordCount(), 0);
    EXPECT_EQ(curve->viewBezlineWordCount(), 0);
    EXPECT_FALSE(curve->isBezierCurve());
    auto* set = dynamic_cast<PERSD_ARRAY*>(curve->viewLinkSlot(POLYCUR::STRLINE_SET_LINK).object);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->viewClassId(), PERSD_ARRAY::CLASS_ID);
    // The element size is counted in bits: one element is the 32-bit word that wordOf steps over
    // as four bytes.
    EXPECT_EQ(set->viewElementSize(), 32);
    EXPECT_EQ(set->viewElementCount(), 1);
    EXPECT_EQ(wordOf(*curve, POLYCUR::STRLINE_SET_LINK, 0), 0u);
    EXPECT_EQ(curve->viewLinkSlot(POLYCUR::INVISIBLE_SET_LINK).object, nullptr);
    EXPECT_EQ(curve->viewLinkSlot(POLYCUR::BEZLINE_SET_LINK).object, nullptr);
    // The indices cover the vertex before the first, both ends of word 0, the first bit of word 1
    // and a bit two words on. Only word 0 exists here, so 32 and 70 ask beyond the array and must
    // answer false, as must -1. The other two sets have no array at all and answer the same way.
    for (std::int32_t i : {-1, 0, 1, 31, 32, 70}) {
        EXPECT_FALSE(curve->_viewStrlineFlag(i)) << i;
        EXPECT_FALSE(curve->_viewInvisibleFlag(i)) << i;
        EXPECT_FALSE(curve->_viewBezlineFlag(i)) << i;
    }
    // Body bytes 72 to 79: the three word counts, Bezier form, reserved.
    const std::uint8_t* body = curve->viewBody();
    // The counts seen above through the view methods are read again from the raw body, which ties
    // each accessor to its place in the stored layout.
    EXPECT_EQ(getI16(body + 72), 1);
    EXPECT_EQ(getI16(body + 74), 0);
    EXPECT_EQ(getI16(body + 76), 0);
    EXPECT_EQ(body[78], 0);
    EXPECT_EQ(body[79], 0);
    // The in-memory state starts as the walk, the rubber band and the
    // overrides expect it.
    EXPECT_EQ(curve->seg_walk_mode, -1);
    EXPECT_EQ(curve->progress_counter, 0);
    EXPECT_TRUE(curve->rband_enabled);
    EXPECT_FALSE(curve->all_straight);
    EXPECT_FALSE(curve->all_bezline);
    EXPECT_EQ(curve->edit_window, nullptr);
    EXPECT_EQ(curve->cntrl_line, nullptr);
}

TEST_F(PolycurTest, SetsGrowKeepingTheirWords) {
    auto curve = makeCurve({}, FALSE);
    // Bit 3 fits the word that is already there. Bit 70 needs word 2, so the next call has to
    // replace a one-word array by a three-word one and carry the old bits over.
    curve->_setStrlineFlag(3);
    curve->_setStrlineFlag(70);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(curve->viewStrlineWordCount(), 3);
    auto* set = dynamic_cast<PERSD_ARRAY*>(curve->viewLinkSlot(POLYCUR::STRLINE_SET_LINK).object);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->viewElementSize(), 32);
    EXPECT_EQ(set->viewElementCount(), 3);
    EXPECT_EQ(wordOf(*curve, POLYCUR::STRLINE_SET_LINK, 0), 1u << 3) << "word 0 kept";
    // Growth skipped over word 1, which no setter has touched, so it must come out as zero and not
    // as leftover memory.
    EXPECT_EQ(wordOf(*curve, POLYCUR::STRLINE_SET_LINK, 1), 0u);
    // 70 is 2 * 32 + 6, hence bit 6 of word 2.
    EXPECT_EQ(wordOf(*curve, POLYCUR::STRLINE_SET_LINK, 2), 1u << 6);
    EXPECT_TRUE(curve->_viewStrlineFlag(70));
    EXPECT_TRUE(curve->_viewStrlineFlag(3));
    EXPECT_FALSE(curve->_viewStrlineFlag(69));
    // 96 / 32 is 3, exactly one past the last word, which is where a bounds test that is off by
    // one would show.
    EXPECT_FALSE(curve->_viewStrlineFlag(96)) << "word 3 does not exist";
    EXPECT_EQ(curve->viewStrlineWord(2), 1u << 6);
    EXPECT_EQ(curve->viewStrlineWord(3), 0u);

    // Vertex -1 is a no-op for every operation.
    curve->_setStrlineFlag(-1);
    curve->_setInvisibleFlag(-1);
    curve->_clearStrlineFlag(-1);
    EXPECT_NO_FAILURE();
    // Besides raising no failure, index -1 must not grow the existing set, nor create the
    // invisible set, whose count is still 0.
    EXPECT_EQ(curve->viewStrlineWordCount(), 3);
    EXPECT_EQ(curve->viewInvisibleWordCount(), 0);

    // Sets that did not exist are made on their first bit.
    curve->_setInvisibleFlag(1);
    // The first bit of this set lies in its second word (33 is 32 + 1), so the set has to be
    // created with two words at once. The raw word 1 is then 1 << 1, which is 2.
    curve->_setBezlineFlag(33);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(curve->viewInvisibleWordCount(), 1);
    EXPECT_EQ(curve->viewBezlineWordCount(), 2);
    EXPECT_TRUE(curve->_viewInvisibleFlag(1));
    EXPECT_FALSE(curve->_viewInvisibleFlag(0));
    EXPECT_TRUE(curve->_viewBezlineFlag(33));
    EXPECT_FALSE(curve->_viewBezlineFlag(1));
    EXPECT_EQ(wordOf(*curve, POLYCUR::BEZLINE_SET_LINK, 1), 2u);

    // Clearing one bit, then all: the word count stays.
    curve->_clearStrlineFlag(3);
    EXPECT_FALSE(curve->_viewStrlineFlag(3));
    EXPECT_TRUE(curve->_viewStrlineFlag(70));
    curve->_clearStrlineFlag(500);  // past the words: nothing
    // Clears the bits but keeps the array at its three words, so a later setter in that range
    // finds its word without growing the set again.
    curve->_clearStrlineFlags();
    EXPECT_FALSE(curve->_viewStrlineFlag(70));
    EXPECT_EQ(curve->viewStrlineWordCount(), 3);
    EXPECT_TRUE(curve->_viewInvisibleFlag(1)) << "only the straight-line set is cleared";
}

TEST_F(PolycurTest, FailedGrowthKeepsTheOldSet) {
    auto curve = makeCurve({}, FALSE);
    curve->_setStrlineFlag(5);
    // Kept to compare identity: after the refused growth the link must still name this same
    // object, not a copy with equal bits.
    PERS_OBJECT* before = curve->viewLinkSlot(POLYCUR::STRLINE_SET_LINK).object;
    // A vertex whose word the 16-bit count cannot reach.
    curve->_setStrlineFlag(32 * 0x7FFF);
    // Vertex 32 * 0x7FFF is bit 0 of word 32767 and would need a count of 32768, one more than a
    // signed 16-bit field can hold. The refusal has to come before the link or the count is
    // touched, as the next three checks show.
    EXPECT_EQ(takeCode(), ANALYTIC_BAD_INDEX);
    EXPECT_EQ(curve->viewLinkSlot(POLYCUR::STRLINE_SET_LINK).object, before);
    EXPECT_EQ(curve->viewStrlineWordCount(), 1);
    EXPECT_TRUE(curve->_viewStrlineFlag(5));
    // The largest reachable vertex still grows the set.
    curve->_setStrlineFlag(32 * 0x7FFF - 1);
    ASSERT_NO_FAILURE();
    // One vertex lower is bit 31 of word 32766, so the count becomes 32767, the largest value the
    // field takes. Bit 5 must survive this growth too.
    EXPECT_EQ(curve->viewStrlineWordCount(), 0x7FFF);
    EXPECT_TRUE(curve->_viewStrlineFlag(32 * 0x7FFF - 1));
    EXPECT_TRUE(curve->_viewStrlineFlag(5));
}

TEST_F(PolycurTest, QueriesStayWithinTheStoredArray) {
    // A body that counts more words than its array holds (a damaged file):
    // queries and setters go by the array.
    auto curve = makeCurve({}, FALSE);
    curve->_setStrlineFlag(2);
    std::uint8_t* body = curve->viewBody();
    // Only the count in the body is raised to 40; the linked array still has its single word.
    putU16(body + POLYCUR::STRLINE_WORDS_OFFSET, 40);
    EXPECT_TRUE(curve->_viewStrlineFlag(2));
    // Vertex 1279 lies in word 39, inside the counted words but outside the array. A query that
    // went by the count alone would read past the elements.
    EXPECT_FALSE(curve->_viewStrlineFlag(40 * 32 - 1));
    curve->_setStrlineFlag(100);
    ASSERT_NO_FAILURE();
    // Vertex 100 lies in word 3, so the set needs four words. The setter sizes the new array from
    // the real one and writes the count afresh, which brings it down from 40 to 4.
    EXPECT_EQ(curve->viewStrlineWordCount(), 4);
    EXPECT_TRUE(curve->_viewStrlineFlag(100));
    EXPECT_TRUE(curve->_viewStrlineFlag(2));
}

// One segment of a walk: index, before, start, end, after.
struct SEGMENT {
    // The walker's current_index at the time of the step. It is not always the position of start:
    // an open two-vertex curve reports index 1 for a segment that starts on vertex 0.
    std::int32_t index;
    FLOAT_POINT before, start, end, after;
};

// The scale goes to both calls because the first points are loaded by the init and the later ones
// by the steps. Each successful step leaves its segment in the walker, so it is copied out before
// the next step overwrites it. with_tail decides whether an open curve's walk runs on to its last
// segment.
std::vector<SEGMENT> walkAll(POLYCUR& c, float scale, Boolean with_tail) {
    SEGMENT_WALKER w;
    c._initSegmentWalker(&w, scale);
    std::vector<SEGMENT> out;
    while (c._stepSegmentWalker(&w, scale, with_tail))
        out.push_back({w.current_index, w.before, w.start, w.end, w.after});
    return out;
}

// One line per segment turns a whole walk into a single string, so one comparison covers number,
// order and points, and a mismatch prints both walks in full.
std::string describe(const std::vector<SEGMENT>& segments) {
    std::string out;
    for (const SEGMENT& s : segments)
        out += std::to_string(s.index) + ":" + str(s.before) + " " + str(s.start) + " " + str(s.end) + " " +
               str(s.after) + "\n";
    return out;
}

TEST_F(PolycurTest, WalkVisitsTheSegmentsOfOpenAndClosedCurves) {
    const FLOAT_POINT a(0, 0), b(10, 0), c(10, 10), d(0, 10);
    struct CASE {
        const char* name;
        std::vector<FLOAT_POINT> pts;
        Boolean closed;
        std::vector<SEGMENT> want;
    };
    // Each row lists index, before, start, end and after. From three vertices on, a closed curve
    // wraps round for its neighbours and gives n segments, while an open one repeats its end
    // vertices and gives n - 1. Short curves differ: closed 2 gives only a to b, open 2 first
    // gives the empty segment a to a and then a to b, and a single vertex gives one segment with
    // the same point in all four places.
    const std::vector<CASE> cases = {
        {"closed 3", {a, b, c}, TRUE, {{0, c, a, b, c}, {1, a, b, c, a}, {2, b, c, a, b}}},
        {"open 3", {a, b, c}, FALSE, {{0, a, a, b, c}, {1, a, b, c, c}}},
        {"closed 4", {a, b, c, d}, TRUE, {{0, d, a, b, c}, {1, a, b, c, d}, {2, b, c, d, a}, {3, c, d, a, b}}},
        {"open 4", {a, b, c, d}, FALSE, {{0, a, a, b, c}, {1, a, b, c, d}, {2, b, c, d, d}}},
        {"closed 2", {a, b}, TRUE, {{0, b, a, b, a}}},
        {"open 2", {a, b}, FALSE, {{0, a, a, a, b}, {1, a, a, b, b}}},
        {"closed 1", {b}, TRUE, {{0, b, b, b, b}}},
        {"open 1", {b}, FALSE, {{0, b, b, b, b}}},
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.name);
        auto curve = makeCurve(k.pts, k.closed);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(describe(walkAll(*curve, 1.0f, TRUE)), describe(k.want));
    }
    // Without the tail an open four-vertex curve stops after its first two
    // segments; the scale multiplies every point.
    auto open = makeCurve({a, b, c, d}, FALSE);
    EXPECT_EQ(walkAll(*open, 1.0f, FALSE).size(), 2u);
    const auto scaled = walkAll(*open, 2.0f, TRUE);
    ASSERT_EQ(scaled.size(), 3u);
    // The third segment runs from c to d, and d is (0, 10), so its end becomes (0, 20) at scale 2.
    EXPECT_EQ(str(scaled[2].end), str(FLOAT_POINT(0, 20)));
    // A curve without vertices resets the walker and walks nothing.
    auto empty = makeCurve({}, TRUE);
    SEGMENT_WALKER w;
    // Stale values are put in first. Without them a walker that the init left untouched could pass
    // for one that was reset.
    w.n = 7;
    w.start = FLOAT_POINT(3, 3);
    empty->_initSegmentWalker(&w, 1.0f);
    EXPECT_EQ(w.n, 0);
    EXPECT_EQ(str(w.start), str(FLOAT_POINT()));
    EXPECT_FALSE(empty->_stepSegmentWalker(&w, 1.0f, TRUE));
}

TEST_F(PolycurTest, WalkerRecordResetsAndAdvances) {
    SEGMENT_WALKER w;
    w.before = FLOAT_POINT(1, 1);
    w.start = FLOAT_POINT(2, 2);
    w.end = FLOAT_POINT(3, 3);
    w.after = FLOAT_POINT(4, 4);
    w.n = 3;
    w.current_index = 2;
    w.advance();
    EXPECT_EQ(str(w.before), str(FLOAT_POINT(2, 2)));
    EXPECT_EQ(str(w.start), str(FLOAT_POINT(3, 3)));
    EXPECT_EQ(str(w.end), str(FLOAT_POINT(4, 4)));
    // advance shifts the points down by one place and leaves after as it was, so end and after are
    // equal until the stepper loads the next point.
    EXPECT_EQ(str(w.after), str(FLOAT_POINT(4, 4)));
    // 2 + 1 reaches n, which is 3, so the index returns to 0.
    EXPECT_EQ(w.current_index, 0) << "wraps at n";
    w.reset();
    EXPECT_EQ(w.n, 0);
    EXPECT_EQ(w.next_index, 0);
    EXPECT_EQ(w.current_index, 0);
    EXPECT_EQ(str(w.after), str(FLOAT_POINT()));
}

TEST_F(PolycurTest, EditWindowWalkGivesTheSegmentsAroundItsMiddle) {
    std::vector<FLOAT_POINT> window;
    // The points (10 i, i * i) are all different, so a segment's text names its two vertices
    // without doubt.
    for (int i = 0; i < 7; ++i) window.emplace_back(static_cast<float>(10 * i), static_cast<float>(i * i));
    auto curve = makeCurve(window, FALSE);
    curve->seg_walk_mode = 1;
    SEGMENT_WALKER w;
    curve->_initEditSegmentWalker(&w, 1.0f);
    // The init has loaded vertices 0, 1 and 2 as start, end and after, so vertex 3 is the next to
    // fetch. The first step then shifts them, which is why the walk below begins at 1 to 2 and not
    // at 0 to 1.
    EXPECT_EQ(w.next_index, 3);
    EXPECT_EQ(w.current_index, 0);
    std::vector<std::string> segments;
    while (curve->_stepSegmentWalker(&w, 1.0f, FALSE)) segments.push_back(str(w.start) + "->" + str(w.end));
    // A segment's spline depends on four points: before, start, end and after. The middle vertex 3
    // is the after of 1 to 2, an end of 2 to 3 and of 3 to 4, and the before of 4 to 5, so these
    // four segments are the ones that change with it. The outer segments 0 to 1 and 5 to 6 do not
    // use it and are left out.
    const std::vector<std::string> want = {str(window[1]) + "->" + str(window[2]), str(window[2]) + "->" + str(window[3]),
                                           str(window[3]) + "->" + str(window[4]), str(window[4]) + "->" + str(window[5])};
    EXPECT_EQ(segments, want);

    // Short windows: the next index by count and form.
    struct CASE {
        int n;
        Boolean closed;
        Boolean bezier;
        std::int32_t next;
        std::int32_t current;
    };
    // In the plain form the next index is min(n - 1, 3), as n = 1, 2, 3 and 4 give 0, 1, 2 and 3.
    // In Bezier form it is 0, except for the open pair, which gives 1. The current index is 0 but
    // for a single plain vertex, which gives -1.
    for (const CASE& k : {CASE{1, FALSE, FALSE, 0, -1}, CASE{1, FALSE, TRUE, 0, 0}, CASE{2, FALSE, FALSE, 1, 0},
                          CASE{2, TRUE, TRUE, 0, 0}, CASE{2, FALSE, TRUE, 1, 0}, CASE{3, FALSE, FALSE, 2, 0},
                          CASE{3, FALSE, TRUE, 0, 0}, CASE{4, TRUE, FALSE, 3, 0}, CASE{4, TRUE, TRUE, 0, 0}}) {
        SCOPED_TRACE(std::to_string(k.n) + (k.closed ? " closed" : " open") + (k.bezier ? " bezier" : ""));
        auto c = makeCurve(std::vector<FLOAT_POINT>(window.begin(), window.begin() + k.n), k.closed);
        // The form is switched on without any handle arrays, so even in the Bezier rows the points
        // expected below are those of the vertices.
        c->setBezierForm(k.bezier);
        SEGMENT_WALKER e;
        c->_initEditSegmentWalker(&e, 1.0f);
        EXPECT_EQ(e.next_index, k.next);
        EXPECT_EQ(e.current_index, k.current);
        EXPECT_EQ(str(e.start), str(window[0]));
        EXPECT_EQ(str(e.end), str(window[k.n >= 2 ? 1 : 0]));
        // after is vertex 2 only from four vertices on. With three it still repeats vertex 1,
        // although vertex 2 exists and, in the plain form, is the next to be fetched.
        EXPECT_EQ(str(e.after), str(window[k.n >= 4 ? 2 : (k.n >= 2 ? 1 : 0)]));
    }
}

TEST_F(PolycurTest, BezierFormWalkerStartsOnTheFirstSegmentsHandles) {
    const FLOAT_POINT k0(0, 0), k1(30, 0), k2(30, 30);
    auto curve = makeCurve({k0, k1, k2}, TRUE);
    // The three arrays are passed to the curve by setBezierArrays and not deleted here. Slot i of
    // each belongs to knot i: its position, its incoming handle and its outgoing handle.
    auto* knots = new FLOAT_POINT_ARRAY(3, ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
    auto* in = new FLOAT_POINT_ARRAY(3, ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
    auto* out = new FLOAT_POINT_ARRAY(3, ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
    const FLOAT_POINT kp[3] = {k0, k1, k2}, ip[3] = {FLOAT_POINT(-5, 5), FLOAT_POINT(20, -5), FLOAT_POINT(35, 20)},
                      op[3] = {FLOAT_POINT(5, -5), FLOAT_POINT(35, 10), FLOAT_POINT(20, 35)};
    for (int i = 0; i < 3; ++i) {
        knots->setPointAt(i, kp[i]);
        in->setPointAt(i, ip[i]);
        out->setPointAt(i, op[i]);
    }
    curve->setBezierArrays(knots, in, out);
    curve->setBezierForm(TRUE);
    ASSERT_NO_FAILURE();
    SEGMENT_WALKER w;
    curve->_initSegmentWalker(&w, 2.0f);
    EXPECT_EQ(str(w.start), str(FLOAT_POINT(0, 0)));
    // In Bezier form before and after carry handles, not neighbouring vertices. before is knot 0's
    // outgoing handle (5, -5) and after is knot 1's incoming handle (20, -5), both doubled by the
    // scale. _bezlineCntrlPts takes its two inner control points from these same places.
    EXPECT_EQ(str(w.before), str(FLOAT_POINT(10, -10)));
    EXPECT_EQ(str(w.after), str(FLOAT_POINT(40, -10)));
    EXPECT_EQ(str(w.end), str(FLOAT_POINT(60, 0)));
    EXPECT_EQ(w.current_index, 0);
    EXPECT_EQ(w.next_index, 0);
    EXPECT_EQ(w.n, 3);
}

TEST_F(PolycurTest, SegmentControlPointsFollowTheProductsAsWritten) {
    const FLOAT_POINT b(1.3f, -7.1f), s(10.7f, 3.9f), e(25.1f, 17.3f), a(31.9f, 2.2f);
    FLOAT_POINT s0, c1, c2, e0;
    POLYCUR::_splineCntrlPts(b, s, e, a, &s0, &c1, &c2, &e0);
    // The checks below are exact, so both this float constant and the order of the operations
    // belong to the expected result. Regrouping to (e - b) * k could differ in the last bit.
    const float k = 0.16666667f;
    EXPECT_EQ(c1.x, e.x * k + s.x - b.x * k);
    EXPECT_EQ(c1.y, e.y * k + s.y - b.y * k);
    EXPECT_EQ(c2.x, e.x + s.x * k - a.x * k);
    EXPECT_EQ(c2.y, e.y + s.y * k - a.y * k);
    EXPECT_EQ(str(s0), str(s));
    EXPECT_EQ(str(e0), str(e));
    // The outputs must have a zero flag word; str does not show it, so it is checked separately.
    EXPECT_EQ(s0.flag | c1.flag | c2.flag | e0.flag, 0);
    // Near the (E - B) / 6 of the rule.
    EXPECT_NEAR(c1.x, s.x + (e.x - b.x) / 6.0f, 1e-4f);
    // The same rule from the other end: 17.3 - (2.2 - 3.9) / 6 is about 17.583. The tolerance
    // allows for the rounding that the exact checks above pin down.
    EXPECT_NEAR(c2.y, e.y - (a.y - s.y) / 6.0f, 1e-4f);

    // The same inputs give another curve here: before and after are used unchanged as the inner
    // control points, with no sixth-of-the-chord rule.
    POLYCUR::_bezlineCntrlPts(b, s, e, a, &s0, &c1, &c2, &e0);
    EXPECT_EQ(str(s0), str(s));
    EXPECT_EQ(str(c1), str(b));
    EXPECT_EQ(str(c2), str(a));
    EXPECT_EQ(str(e0), str(e));
}

TEST_F(PolycurTest, SegmentKindReadsTheBitsInOrder) {
    auto curve = makeCurve({FLOAT_POINT(0, 0), FLOAT_POINT(5, 5), FLOAT_POINT(9, 0), FLOAT_POINT(4, -4)}, TRUE);
    // The bits give each vertex its own case: 0 has none, 1 is straight and Bezier-line, 2 is
    // Bezier-line only, and 3 is invisible and straight. The vertices with two bits show which one
    // is tested first.
    curve->_setStrlineFlag(1);
    curve->_setBezlineFlag(1);
    curve->_setBezlineFlag(2);
    curve->_setInvisibleFlag(3);
    curve->_setStrlineFlag(3);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(curve->_segmentKind(0, TRUE), POLYCUR::SEGMENT_SPLINE);
    EXPECT_EQ(curve->_segmentKind(1, TRUE), POLYCUR::SEGMENT_STRAIGHT) << "straight before Bezier-line";
    EXPECT_EQ(curve->_segmentKind(2, TRUE), POLYCUR::SEGMENT_BEZLINE);
    EXPECT_EQ(curve->_segmentKind(3, TRUE), POLYCUR::SEGMENT_INVISIBLE) << "invisible wins";
    curve->all_straight = TRUE;
    EXPECT_EQ(curve->_segmentKind(0, TRUE), POLYCUR::SEGMENT_STRAIGHT);
    EXPECT_EQ(curve->_segmentKind(2, TRUE), POLYCUR::SEGMENT_STRAIGHT);
    // With FALSE as second argument the all_straight override is ignored, so vertex 0, which has
    // no bit, is a spline again.
    EXPECT_EQ(curve->_segmentKind(0, FALSE), POLYCUR::SEGMENT_SPLINE) << "the bits alone";
    curve->all_straight = FALSE;
    curve->all_bezline = TRUE;
    EXPECT_EQ(curve->_segmentKind(0, TRUE), POLYCUR::SEGMENT_BEZLINE);
    // Vertex 1 has its own straight bit, and that is tested before anything to do with Bezier
    // lines, so all_bezline does not change it.
    EXPECT_EQ(curve->_segmentKind(1, TRUE), POLYCUR::SEGMENT_STRAIGHT);
}

// ---------------------------------------------------------------------------
// Stored curves

class PolycurFileTest : public ObjectRoundTripTest {};

TEST_F(PolycurFileTest, BitSetsAndHandlesRoundTripByteForByte) {
    // Reading the file back creates the objects through the class factory, which knows the
    // geometry's classes only after this call.
    registerGeometryClasses();
    auto* curve = new CONTROLLED_CUR(TRUE, ImplConstr::detached(CONTROLLED_CUR::CLASS_ID, 80, 36));
    auto arrayOf = [](std::vector<FLOAT_POINT> pts) {
        auto* a = new FLOAT_POINT_ARRAY(static_cast<std::int32_t>(pts.size()),
                                        ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
        for (std::size_t i = 0; i < pts.size(); ++i) a->setPointAt(static_cast<std::int32_t>(i), pts[i]);
        return a;
    };
    curve->setBezierArrays(arrayOf({FLOAT_POINT(0, 0), FLOAT_POINT(40, 0), FLOAT_POINT(40, 40.5f)}),
                           arrayOf({FLOAT_POINT(-3, 3), FLOAT_POINT(30, -8), FLOAT_POINT(44, 30)}),
                           arrayOf({FLOAT_POINT(5, -5), FLOAT_POINT(47, 9), FLOAT_POINT(31, 44)}));
    curve->setBezierForm(TRUE);
    // The highest bit in each set fixes its word count: 70 gives three words, 2 gives one and 40
    // gives two. The three counts differ, so a mix-up between their fields would show in the
    // stored body.
    curve->_setStrlineFlag(70);
    curve->_setStrlineFlag(1);
    curve->_setInvisibleFlag(2);
    curve->_setBezlineFlag(40);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> body = storedBody(curve);
    ASSERT_EQ(body.size(), 76u);
    // Body offsets 72.. are stored offsets 68..: the word counts and the form.
    EXPECT_EQ(getI16(body.data() + 68), 3);
    EXPECT_EQ(getI16(body.data() + 70), 1);
    EXPECT_EQ(getI16(body.data() + 72), 2);
    EXPECT_EQ(body[74], 1);
    EXPECT_EQ(body[75], 0);
    std::vector<std::vector<std::uint8_t>> sets;
    // Walks the link numbers from the straight-line set to the outgoing handles as one unbroken
    // range. A new link placed between them would join the comparison and shift nothing else.
    for (int link = POLYCUR::STRLINE_SET_LINK; link <= POLYCUR::OUT_CNTRL_LINK; ++link)
        sets.push_back(storedBody(curve->viewLinkSlot(link).object));

    // What is compared later has been copied into body and sets by now; curve itself is not used
    // again once it has been handed over for writing.
    const std::int32_t id = writeObjects("curve.pof", {curve})[0];
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(id, &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<CONTROLLED_CUR*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(storedBody(loaded), body);
    for (int link = POLYCUR::STRLINE_SET_LINK; link <= POLYCUR::OUT_CNTRL_LINK; ++link) {
        SCOPED_TRACE(link);
        PERS_OBJECT* linked = loaded->viewLinkSlot(link).object;
        ASSERT_NE(linked, nullptr);
        // The bit sets come first in the link order and the point arrays after them, so one
        // comparison with the last bit set's number tells which class to expect.
        EXPECT_EQ(linked->viewClassId(), link <= POLYCUR::BEZLINE_SET_LINK ? PERSD_ARRAY::CLASS_ID : 22);
        EXPECT_EQ(storedBody(linked), sets[static_cast<std::size_t>(link - POLYCUR::STRLINE_SET_LINK)]);
    }
    EXPECT_TRUE(loaded->isBezierCurve());
    EXPECT_TRUE(loaded->_viewStrlineFlag(70));
    EXPECT_TRUE(loaded->_viewStrlineFlag(1));
    // Bit 2 was set only in the invisible set. Finding it here would mean the links had been
    // exchanged on loading.
    EXPECT_FALSE(loaded->_viewStrlineFlag(2));
    EXPECT_TRUE(loaded->_viewInvisibleFlag(2));
    EXPECT_TRUE(loaded->_viewBezlineFlag(40));
    FLOAT_POINT p;
    loaded->viewOutCntrlPts()->viewPointAt(2, p);
    EXPECT_EQ(str(p), str(FLOAT_POINT(31, 44)));
    EXPECT_NO_FAILURE();
}

}  // namespace
