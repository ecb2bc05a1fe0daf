// The poly-curve core: its vertex bit sets in the stored links, the walk over
// its segments, the spline and Bezier-line control points, and a stored
// curve with bit sets and control handles read back byte for byte.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/geometry/shapes/constrained_shape.h"
#include "engine/geometry/curves/controlled_cur.h"
#include "engine/geometry/curves/curve_line.h"
#include "engine/geometry/loops/loop.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/geometry/curves/polyline.h"
#include "support/delivered_points.h"
#include "support/object_round_trip.h"
#include "support/test_shape.h"
#include "support/curve_parts.h"

namespace {


// With an empty point list setVertices is not called, so the curve stays as its constructor left
// it. Failures go to the status, not to the return value, so a test checks with ASSERT_NO_FAILURE
// after the call.
std::unique_ptr<POLYCUR> makeCurve(std::vector<FLOAT_POINT> pts, Boolean closed) {
    auto curve = std::make_unique<POLYCUR>(curveConstr());
    if (!pts.empty()) curve->setVertices(pts.data(), static_cast<std::int32_t>(pts.size()), closed);
    return curve;
}

// Reads the word from the stored element bytes, 4 bytes a word, and so bypasses the curve's own
// queries: an error shared by setter and query would still show. The cast is not checked, so the
// link must hold a PERSD_ARRAY and w must lie within its elements.
std::uint32_t wordOf(const POLYCUR& c, int link, std::int32_t w) {
    auto* a = dynamic_cast<PERSD_ARRAY*>(c.viewLinkSlot(link).object);
    return getU32(a->viewElements() + 4 * w);
}

// std::to_string writes six decimals, so comparing two of these strings compares the coordinates
// to that precision. The point's flag is not part of the text.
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
    EXPECT_EQ(set->viewElementSize(), 32);
    EXPECT_EQ(set->viewElementCount(), 1);
    EXPECT_EQ(wordOf(*curve, POLYCUR::STRLINE_SET_LINK, 0), 0u);
    EXPECT_EQ(curve->viewLinkSlot(POLYCUR::INVISIBLE_SET_LINK).object, nullptr);
    EXPECT_EQ(curve->viewLinkSlot(POLYCUR::BEZLINE_SET_LINK).object, nullptr);
    // Vertex -1 is no vertex, 31 and 32 lie on the two sides of the first word boundary, and 70
    // belongs to word 2 while just one word exists. Queries outside the set have to answer FALSE,
    // also for the two sets that have no array at all.
    for (std::int32_t i : {-1, 0, 1, 31, 32, 70}) {
        EXPECT_FALSE(curve->_viewStrlineFlag(i)) << i;
        EXPECT_FALSE(curve->_viewInvisibleFlag(i)) << i;
        EXPECT_FALSE(curve->_viewBezlineFlag(i)) << i;
    }
    // Body bytes 72 to 79: the three word counts, Bezier form, reserved.
    const std::uint8_t* body = curve->viewBody();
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

TEST_F(PolycurTest, CurveFromPointsHasControlPointArrays) {
    // The constructor takes whole-number points and makes the control point arrays and the box
    // itself, where makeCurve above goes through setVertices. The curve is still not in Bezier
    // form, so the presence of the arrays does not tell the form.
    const LONG_POINT pts[3] = {LONG_POINT(0, 0), LONG_POINT(20, 0), LONG_POINT(20, 20)};
    POLYCUR curve(TRUE, pts, 3, curveConstr());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(curve.viewNumVertices(), 3);
    EXPECT_TRUE(curve.isClosed());
    EXPECT_FALSE(curve.isBezierCurve());
    EXPECT_EQ(curve.viewStrlineWordCount(), 1);
    ASSERT_NE(curve.viewInCntrlPts(), nullptr);
    ASSERT_NE(curve.viewOutCntrlPts(), nullptr);
    EXPECT_EQ(curve.viewInCntrlPts()->viewCount(), 3);
    EXPECT_EQ(curve.viewOutCntrlPts()->viewCount(), 3);
    FLOAT_BBOX box;
    curve.viewBBox(box);
    // Segment 0 runs from (0,0) to (20,0) with (20,20) on both sides, so its control points lie at
    // y = 0 - 20/6 = -3.33 and the curve leaves the triangle at the top. Segment 1 has control
    // points at x = 20 + 20/6 = 23.33, which takes it past the right edge.
    EXPECT_LT(box.top, 0.0f) << "the spline's box, made by the constructor";
    EXPECT_GT(box.right, 20.0f);
}

// A vertex's bit is bit i % 32 of word i / 32. A set grows to the word it needs and keeps the
// words it had, and clearing bits does not shrink it again.
TEST_F(PolycurTest, SetsGrowKeepingTheirWords) {
    auto curve = makeCurve({}, FALSE);
    curve->_setStrlineFlag(3);
    // 70 = 2 * 32 + 6, so the set goes from one word to three at once: word 1 is new and clear,
    // and word 2 holds bit 6.
    curve->_setStrlineFlag(70);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(curve->viewStrlineWordCount(), 3);
    auto* set = dynamic_cast<PERSD_ARRAY*>(curve->viewLinkSlot(POLYCUR::STRLINE_SET_LINK).object);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->viewElementSize(), 32);
    EXPECT_EQ(set->viewElementCount(), 3);
    EXPECT_EQ(wordOf(*curve, POLYCUR::STRLINE_SET_LINK, 0), 1u << 3) << "word 0 kept";
    EXPECT_EQ(wordOf(*curve, POLYCUR::STRLINE_SET_LINK, 1), 0u);
    EXPECT_EQ(wordOf(*curve, POLYCUR::STRLINE_SET_LINK, 2), 1u << 6);
    EXPECT_TRUE(curve->_viewStrlineFlag(70));
    EXPECT_TRUE(curve->_viewStrlineFlag(3));
    EXPECT_FALSE(curve->_viewStrlineFlag(69));
    // 96 / 32 = 3, one past the last of the three words; the answer is FALSE and the set does not
    // grow for a query.
    EXPECT_FALSE(curve->_viewStrlineFlag(96)) << "word 3 does not exist";
    EXPECT_EQ(curve->viewStrlineWord(2), 1u << 6);
    EXPECT_EQ(curve->viewStrlineWord(3), 0u);

    // Vertex -1 is a no-op for every operation.
    curve->_setStrlineFlag(-1);
    curve->_setInvisibleFlag(-1);
    curve->_clearStrlineFlag(-1);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(curve->viewStrlineWordCount(), 3);
    EXPECT_EQ(curve->viewInvisibleWordCount(), 0);

    // Sets that did not exist are made on their first bit.
    curve->_setInvisibleFlag(1);
    // 33 = 32 + 1, so this first bit already needs two words, and word 1 has the value 1 << 1 = 2.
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
    // The bits go but the array and its count stay, so a later query of vertex 70 finds a clear
    // bit in an existing word.
    curve->_clearStrlineFlags();
    EXPECT_FALSE(curve->_viewStrlineFlag(70));
    EXPECT_EQ(curve->viewStrlineWordCount(), 3);
    EXPECT_TRUE(curve->_viewInvisibleFlag(1)) << "only the straight-line set is cleared";
}

// Growth has to be all or nothing: a request that cannot be met leaves the array, the word count
// and the old bits as they were.
TEST_F(PolycurTest, FailedGrowthKeepsTheOldSet) {
    auto curve = makeCurve({}, FALSE);
    curve->_setStrlineFlag(5);
    // The address is kept to show that the refused growth leaves the very same array in the link,
    // not an equal new one.
    PERS_OBJECT* before = curve->viewLinkSlot(POLYCUR::STRLINE_SET_LINK).object;
    // A vertex whose word the 16-bit count cannot reach.
    curve->_setStrlineFlag(32 * 0x7FFF);
    // Vertex 32 * 0x7FFF lies in word 32767, which would need 32768 words, one more than a signed
    // 16-bit count can hold. The code is taken here because the next ASSERT_NO_FAILURE expects a
    // clean status.
    EXPECT_EQ(takeCode(), ANALYTIC_BAD_INDEX);
    EXPECT_EQ(curve->viewLinkSlot(POLYCUR::STRLINE_SET_LINK).object, before);
    EXPECT_EQ(curve->viewStrlineWordCount(), 1);
    EXPECT_TRUE(curve->_viewStrlineFlag(5));
    // The largest reachable vertex still grows the set.
    curve->_setStrlineFlag(32 * 0x7FFF - 1);
    ASSERT_NO_FAILURE();
    // Vertex 32 * 0x7FFF - 1 is bit 31 of word 32766, the last of 32767 words, so the count
    // reaches its limit exactly.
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
    // The body now claims 40 words while the linked array still has one; the two disagree as they
    // could in a damaged file.
    putU16(body + POLYCUR::STRLINE_WORDS_OFFSET, 40);
    EXPECT_TRUE(curve->_viewStrlineFlag(2));
    // Vertex 1279 lies in word 39, inside the claimed 40 words but outside the array. Going by the
    // body's count would read past the array's elements.
    EXPECT_FALSE(curve->_viewStrlineFlag(40 * 32 - 1));
    curve->_setStrlineFlag(100);
    ASSERT_NO_FAILURE();
    // Vertex 100 needs word 3, so the array grows to four words, and the count in the body is
    // written anew from that: it falls from 40 to 4.
    EXPECT_EQ(curve->viewStrlineWordCount(), 4);
    EXPECT_TRUE(curve->_viewStrlineFlag(100));
    EXPECT_TRUE(curve->_viewStrlineFlag(2));
}

// One segment of a walk: index, before, start, end, after.
struct SEGMENT {
    std::int32_t index;
    // Before and after are the neighbours that shape the spline between start and end. At the ends
    // of an open curve there is no neighbour, and the segment's own end point is repeated in its
    // place.
    FLOAT_POINT before, start, end, after;
};

// The walker has to be initialised before the first step. A step returns FALSE once no segment is
// left, and the record is read just after a step that returned TRUE. Both calls get the same
// scale, since points are read in by the step as well as by the start.
std::vector<SEGMENT> walkAll(POLYCUR& c, float scale, Boolean with_tail) {
    SEGMENT_WALKER w;
    c._initSegmentWalker(&w, scale);
    std::vector<SEGMENT> out;
    while (c._stepSegmentWalker(&w, scale, with_tail))
        out.push_back({w.current_index, w.before, w.start, w.end, w.after});
    return out;
}

// One line of text a segment lets a single comparison cover the whole walk, and a failure prints
// both walks in full.
std::string describe(const std::vector<SEGMENT>& segments) {
    std::string out;
    for (const SEGMENT& s : segments)
        out += std::to_string(s.index) + ":" + str(s.before) + " " + str(s.start) + " " + str(s.end) + " " +
               str(s.after) + "\n";
    return out;
}

// The walk gives n segments for a closed curve of three or four vertices and n - 1 for an open
// one. Curves of one and two vertices follow their own pattern, set out in the table.
TEST_F(PolycurTest, WalkVisitsTheSegmentsOfOpenAndClosedCurves) {
    const FLOAT_POINT a(0, 0), b(10, 0), c(10, 10), d(0, 10);
    struct CASE {
        const char* name;
        std::vector<FLOAT_POINT> pts;
        Boolean closed;
        std::vector<SEGMENT> want;
    };
    // Each wanted entry is index, before, start, end, after. A closed pair gives one segment and
    // not a second one back. An open pair gives two: first a to a without length, then a to b. A
    // single vertex gives one segment with all four points on it.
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
    // With the tail there are three segments, as in the "open 4" case; the one left out is the
    // last, from c to d.
    EXPECT_EQ(walkAll(*open, 1.0f, FALSE).size(), 2u);
    const auto scaled = walkAll(*open, 2.0f, TRUE);
    ASSERT_EQ(scaled.size(), 3u);
    // The last segment ends at d = (0, 10), so scale 2 gives (0, 20). This point is read in during
    // a step, which shows that steps scale too and not just the start of the walk.
    EXPECT_EQ(str(scaled[2].end), str(FLOAT_POINT(0, 20)));
    // A curve without vertices resets the walker and walks nothing.
    auto empty = makeCurve({}, TRUE);
    SEGMENT_WALKER w;
    // The walker is filled with other values first, so that the zeros below can come only from the
    // reset and not from its constructor.
    w.n = 7;
    w.start = FLOAT_POINT(3, 3);
    empty->_initSegmentWalker(&w, 1.0f);
    EXPECT_EQ(w.n, 0);
    EXPECT_EQ(str(w.start), str(FLOAT_POINT()));
    EXPECT_FALSE(empty->_stepSegmentWalker(&w, 1.0f, TRUE));
}

// The walker record is tested by itself, without a curve: advance moves the four points along by
// one, and reset returns it to its empty state.
TEST_F(PolycurTest, WalkerRecordResetsAndAdvances) {
    SEGMENT_WALKER w;
    w.before = FLOAT_POINT(1, 1);
    w.start = FLOAT_POINT(2, 2);
    w.end = FLOAT_POINT(3, 3);
    w.after = FLOAT_POINT(4, 4);
    w.n = 3;
    w.current_index = 2;
    // Before takes start, start takes end and end takes after. After keeps its value until the
    // walk puts the next vertex there, so end and after are both (4, 4) for now. The index goes
    // from 2 to 3, which equals n, and wraps to 0.
    w.advance();
    EXPECT_EQ(str(w.before), str(FLOAT_POINT(2, 2)));
    EXPECT_EQ(str(w.start), str(FLOAT_POINT(3, 3)));
    EXPECT_EQ(str(w.end), str(FLOAT_POINT(4, 4)));
    EXPECT_EQ(str(w.after), str(FLOAT_POINT(4, 4)));
    EXPECT_EQ(w.current_index, 0) << "wraps at n";
    w.reset();
    EXPECT_EQ(w.n, 0);
    EXPECT_EQ(w.next_index, 0);
    EXPECT_EQ(w.current_index, 0);
    EXPECT_EQ(str(w.after), str(FLOAT_POINT()));
}

// An edit window is a run of vertices around the edited place. Its outer vertices serve just as
// neighbours, so the segments at both ends are left out of the walk.
TEST_F(PolycurTest, EditWindowWalkGivesTheSegmentsAroundItsMiddle) {
    std::vector<FLOAT_POINT> window;
    // The points (10i, i * i) all differ in both coordinates, so a wrong segment cannot pass for
    // the right one.
    for (int i = 0; i < 7; ++i) window.emplace_back(static_cast<float>(10 * i), static_cast<float>(i * i));
    auto curve = makeCurve(window, FALSE);
    curve->seg_walk_mode = 1;
    SEGMENT_WALKER w;
    curve->_initEditSegmentWalker(&w, 1.0f);
    // The start has read vertices 0, 1 and 2, so vertex 3 is next. Each step first moves the
    // record along and then reads one vertex as the after point: the first step therefore gives 1
    // to 2, and the fourth gives 4 to 5 with vertex 6 as its neighbour.
    EXPECT_EQ(w.next_index, 3);
    EXPECT_EQ(w.current_index, 0);
    std::vector<std::string> segments;
    while (curve->_stepSegmentWalker(&w, 1.0f, FALSE)) segments.push_back(str(w.start) + "->" + str(w.end));
    const std::vector<std::string> want = {str(window[1]) + "->" + str(window[2]), str(window[2]) + "->" + str(window[3]),
                                           str(window[3]) + "->" + str(window[4]), str(window[4]) + "->" + str(window[5])};
    EXPECT_EQ(segments, want);

    // Short windows: the next index by count and form.
    struct CASE {
        // A window of the first n points, open or closed, with or without Bezier form, and the two
        // indices that the walker should start with.
        int n;
        Boolean closed;
        Boolean bezier;
        std::int32_t next;
        std::int32_t current;
    };
    // Without Bezier form the next index is n - 1 for these one to four vertices, and the window
    // of seven above shows that it stays at 3 for a longer one. In Bezier form it is 0, but for
    // the open pair, where it is 1. One vertex without Bezier form starts at current index -1.
    for (const CASE& k : {CASE{1, FALSE, FALSE, 0, -1}, CASE{1, FALSE, TRUE, 0, 0}, CASE{2, FALSE, FALSE, 1, 0},
                          CASE{2, TRUE, TRUE, 0, 0}, CASE{2, FALSE, TRUE, 1, 0}, CASE{3, FALSE, FALSE, 2, 0},
                          CASE{3, FALSE, TRUE, 0, 0}, CASE{4, TRUE, FALSE, 3, 0}, CASE{4, TRUE, TRUE, 0, 0}}) {
        SCOPED_TRACE(std::to_string(k.n) + (k.closed ? " closed" : " open") + (k.bezier ? " bezier" : ""));
        auto c = makeCurve(std::vector<FLOAT_POINT>(window.begin(), window.begin() + k.n), k.closed);
        // The form is switched on without any handle arrays, so the points expected below are
        // vertices in both forms.
        c->setBezierForm(k.bezier);
        SEGMENT_WALKER e;
        c->_initEditSegmentWalker(&e, 1.0f);
        EXPECT_EQ(e.next_index, k.next);
        EXPECT_EQ(e.current_index, k.current);
        EXPECT_EQ(str(e.start), str(window[0]));
        EXPECT_EQ(str(e.end), str(window[k.n >= 2 ? 1 : 0]));
        // The after point is vertex 2 only from four vertices on. With three it repeats vertex 1,
        // and without Bezier form the next index 2 still points at the vertex that has not been
        // read.
        EXPECT_EQ(str(e.after), str(window[k.n >= 4 ? 2 : (k.n >= 2 ? 1 : 0)]));
    }
}

TEST_F(PolycurTest, BezierFormWalkerStartsOnTheFirstSegmentsHandles) {
    const FLOAT_POINT k0(0, 0), k1(30, 0), k2(30, 30);
    auto curve = makeCurve({k0, k1, k2}, TRUE);
    // The arrays are made with new and never deleted here: setBezierArrays below hands them to the
    // curve.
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
    // In Bezier form the record changes its meaning: before holds the outgoing handle of the start
    // knot and after the incoming handle of the end knot. For segment 0 at scale 2 these are (5,
    // -5) * 2 = (10, -10) and (20, -5) * 2 = (40, -10).
    curve->_initSegmentWalker(&w, 2.0f);
    EXPECT_EQ(str(w.start), str(FLOAT_POINT(0, 0)));
    EXPECT_EQ(str(w.before), str(FLOAT_POINT(10, -10)));
    EXPECT_EQ(str(w.after), str(FLOAT_POINT(40, -10)));
    EXPECT_EQ(str(w.end), str(FLOAT_POINT(60, 0)));
    EXPECT_EQ(w.current_index, 0);
    EXPECT_EQ(w.next_index, 0);
    EXPECT_EQ(w.n, 3);
}

TEST_F(PolycurTest, SegmentControlPointsFollowTheProductsAsWritten) {
    // Most of these values have no exact binary form, so a different order of the operations can
    // change the last bit of a result. Round numbers could hide such a change.
    const FLOAT_POINT b(1.3f, -7.1f), s(10.7f, 3.9f), e(25.1f, 17.3f), a(31.9f, 2.2f);
    FLOAT_POINT s0, c1, c2, e0;
    POLYCUR::_splineCntrlPts(b, s, e, a, &s0, &c1, &c2, &e0);
    const float k = 0.16666667f;
    // Equality is exact on purpose. Rewriting the rule as s + (e - b) / 6 is the same in algebra
    // but can round differently, and that could move delivered points; the looser checks below
    // only confirm the meaning of the formula.
    EXPECT_EQ(c1.x, e.x * k + s.x - b.x * k);
    EXPECT_EQ(c1.y, e.y * k + s.y - b.y * k);
    EXPECT_EQ(c2.x, e.x + s.x * k - a.x * k);
    EXPECT_EQ(c2.y, e.y + s.y * k - a.y * k);
    EXPECT_EQ(str(s0), str(s));
    EXPECT_EQ(str(e0), str(e));
    // The four flags are joined by OR, so one check covers all the points: each one must come out
    // with flag 0.
    EXPECT_EQ(s0.flag | c1.flag | c2.flag | e0.flag, 0);
    // Near the (E - B) / 6 of the rule.
    EXPECT_NEAR(c1.x, s.x + (e.x - b.x) / 6.0f, 1e-4f);
    EXPECT_NEAR(c2.y, e.y - (a.y - s.y) / 6.0f, 1e-4f);

    // A Bezier-line segment uses its neighbours directly as control points: c1 is the before point
    // and c2 the after point, with nothing computed.
    POLYCUR::_bezlineCntrlPts(b, s, e, a, &s0, &c1, &c2, &e0);
    EXPECT_EQ(str(s0), str(s));
    EXPECT_EQ(str(c1), str(b));
    EXPECT_EQ(str(c2), str(a));
    EXPECT_EQ(str(e0), str(e));
}

// The order of choice is invisible, straight, Bezier-line and then spline. Vertices 1 and 3 carry
// two bits each, so that the order and not just each single bit is tested.
TEST_F(PolycurTest, SegmentKindReadsTheBitsInOrder) {
    auto curve = makeCurve({FLOAT_POINT(0, 0), FLOAT_POINT(5, 5), FLOAT_POINT(9, 0), FLOAT_POINT(4, -4)}, TRUE);
    curve->_setStrlineFlag(1);
    curve->_setBezlineFlag(1);
    curve->_setBezlineFlag(2);
    curve->_setInvisibleFlag(3);
    curve->_setStrlineFlag(3);
    ASSERT_NO_FAILURE();
    // The second argument says whether the overrides all_straight and all_bezline count. No
    // override is set yet, so the first four answers come from the bits.
    EXPECT_EQ(curve->_segmentKind(0, TRUE), POLYCUR::SEGMENT_SPLINE);
    EXPECT_EQ(curve->_segmentKind(1, TRUE), POLYCUR::SEGMENT_STRAIGHT) << "straight before Bezier-line";
    EXPECT_EQ(curve->_segmentKind(2, TRUE), POLYCUR::SEGMENT_BEZLINE);
    EXPECT_EQ(curve->_segmentKind(3, TRUE), POLYCUR::SEGMENT_INVISIBLE) << "invisible wins";
    curve->all_straight = TRUE;
    EXPECT_EQ(curve->_segmentKind(0, TRUE), POLYCUR::SEGMENT_STRAIGHT);
    // Vertex 2 has only the Bezier-line bit, so all_straight wins over that bit just as a straight
    // bit of its own would.
    EXPECT_EQ(curve->_segmentKind(2, TRUE), POLYCUR::SEGMENT_STRAIGHT);
    EXPECT_EQ(curve->_segmentKind(0, FALSE), POLYCUR::SEGMENT_SPLINE) << "the bits alone";
    curve->all_straight = FALSE;
    curve->all_bezline = TRUE;
    EXPECT_EQ(curve->_segmentKind(0, TRUE), POLYCUR::SEGMENT_BEZLINE);
    // The straight bit of vertex 1 still comes first: all_bezline changes vertex 0, which has no
    // bits, but does not turn a straight segment into a Bezier line.
    EXPECT_EQ(curve->_segmentKind(1, TRUE), POLYCUR::SEGMENT_STRAIGHT);
}

// ---------------------------------------------------------------------------
// Bounds, copies, element data, loops

// A Bezier-form curve of the knots with their incoming and outgoing handles.
std::unique_ptr<POLYCUR> bezierCurve(const std::vector<FLOAT_POINT>& knots, const std::vector<FLOAT_POINT>& in,
                                     const std::vector<FLOAT_POINT>& out, Boolean closed) {
    // The knots are given twice, as the vertices and as the knot array of the Bezier form, and
    // entry i of each handle list belongs to knot i. The three lists must have the same length.
    auto curve = makeCurve(knots, closed);
    curve->setBezierArrays(arrayOf(knots), arrayOf(in), arrayOf(out));
    curve->setBezierForm(TRUE);
    // The box depends on the handles and on the form, so it is computed after both are set.
    curve->_calBBox();
    return curve;
}

TEST_F(PolycurTest, BoundsFollowTheSegments) {
    // Four collinear vertices: a box of height 1.0, not 0.
    auto line = makeCurve({FLOAT_POINT(0, 5), FLOAT_POINT(10, 5), FLOAT_POINT(20, 5), FLOAT_POINT(35, 5)}, FALSE);
    FLOAT_BBOX box;
    line->viewBBox(box);
    EXPECT_EQ(box.top, 5.0f);
    EXPECT_EQ(box.bottom, 6.0f);
    EXPECT_EQ(box.left, 0.0f);
    EXPECT_EQ(box.right, 35.0f);

    // A closed spline bulges past its vertices; a straight bit keeps a
    // segment on its chord.
    const std::vector<FLOAT_POINT> square = {FLOAT_POINT(0, 0), FLOAT_POINT(40, 0), FLOAT_POINT(40, 40),
                                             FLOAT_POINT(0, 40)};
    auto round = makeCurve(square, TRUE);
    round->viewBBox(box);
    // The top segment has its control points at y = -40/6 = -6.67, so its middle reaches 0.75 *
    // -6.67 = -5. The other three sides bulge outward in the same way.
    EXPECT_LT(box.top, 0.0f);
    EXPECT_LT(box.left, 0.0f);
    EXPECT_GT(box.right, 40.0f);
    EXPECT_GT(box.bottom, 40.0f);
    for (std::int32_t i = 0; i < 4; ++i) round->_setStrlineFlag(i);
    // The tests compute the box anew after each change of bits before they read it. With four
    // straight segments it falls back to exactly the vertices.
    round->_calBBox();
    round->viewBBox(box);
    EXPECT_EQ(box.top, 0.0f);
    EXPECT_EQ(box.left, 0.0f);
    EXPECT_EQ(box.right, 40.0f);
    EXPECT_EQ(box.bottom, 40.0f);

    // An invisible segment is not in the bounds.
    auto hook = makeCurve({FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(10, 100)}, FALSE);
    hook->viewBBox(box);
    EXPECT_GE(box.bottom, 100.0f);
    // The bit of vertex 1 hides the segment from vertex 1 to vertex 2, the one that reaches y =
    // 100. Vertex 2 then adds nothing to the box, although it is still in the curve.
    hook->_setInvisibleFlag(1);
    hook->_calBBox();
    hook->viewBBox(box);
    EXPECT_LT(box.bottom, 20.0f);
    // The overrides are not read by the bounds.
    round->_clearStrlineFlags();
    // The bits are gone, so the segments are splines again and rise above y = 0. A box that
    // followed the override would have its top at 0 as before.
    round->all_straight = TRUE;
    round->_calBBox();
    round->viewBBox(box);
    EXPECT_LT(box.top, 0.0f);

    // Bezier form: the box of every segment's knots and handles.
    auto bez = bezierCurve({FLOAT_POINT(0, 0), FLOAT_POINT(30, 0)}, {FLOAT_POINT(-4, 3), FLOAT_POINT(20, -9)},
                           {FLOAT_POINT(6, 12), FLOAT_POINT(33, 2)}, FALSE);
    bez->viewBBox(box);
    // Each side comes from one handle: top -9 and left -4 from the incoming ones, right 33 and
    // bottom 12 from the outgoing ones. The curve is open, yet the first incoming and the last
    // outgoing handle, which only the closing segment would use, are counted too.
    EXPECT_EQ(box.top, -9.0f);
    EXPECT_EQ(box.left, -4.0f);
    EXPECT_EQ(box.right, 33.0f);
    EXPECT_EQ(box.bottom, 12.0f);

    // No vertices: an empty box.
    auto empty = makeCurve({}, TRUE);
    empty->_calBBox();
    empty->viewBBox(box);
    EXPECT_TRUE(box.isEmpty());
    EXPECT_NO_FAILURE();
}

// A copy brings over as much as the target's class has room for: the whole curve into another
// poly-curve, the vertices alone into a polyline.
TEST_F(PolycurTest, CopiesTakeBitsAndHandlesOnlyIntoPolyCurves) {
    auto source = bezierCurve({FLOAT_POINT(0, 0), FLOAT_POINT(30, 0), FLOAT_POINT(30, 30)},
                              {FLOAT_POINT(-4, 3), FLOAT_POINT(20, -9), FLOAT_POINT(35, 20)},
                              {FLOAT_POINT(6, 12), FLOAT_POINT(33, 2), FLOAT_POINT(20, 35)}, TRUE);
    source->_setStrlineFlag(40);
    source->_setInvisibleFlag(2);
    ASSERT_NO_FAILURE();
    auto target = makeCurve({FLOAT_POINT(1, 1)}, FALSE);
    // The source has no Bezier-line set. The target gets one here to show that copying replaces
    // the sets the source has and does not clear the others.
    target->_setBezlineFlag(3);
    source->copyTo(target.get());
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(target->isBezierCurve());
    EXPECT_TRUE(target->isClosed());
    EXPECT_EQ(target->viewNumVertices(), 3);
    // Vertex 40 lies in word 1, so the target's straight-line set, which had one word, must come
    // out with two.
    EXPECT_EQ(target->viewStrlineWordCount(), 2);
    EXPECT_TRUE(target->_viewStrlineFlag(40));
    EXPECT_TRUE(target->_viewInvisibleFlag(2));
    EXPECT_TRUE(target->_viewBezlineFlag(3)) << "a set the source does not have stays";
    ASSERT_NE(target->viewInCntrlPts(), nullptr);
    // Each curve needs arrays of its own; with shared ones an edit of one curve would change the
    // other.
    EXPECT_NE(target->viewInCntrlPts(), source->viewInCntrlPts()) << "duplicated, not shared";
    EXPECT_NE(target->viewLinkSlot(POLYCUR::STRLINE_SET_LINK).object,
              source->viewLinkSlot(POLYCUR::STRLINE_SET_LINK).object);
    FLOAT_POINT p;
    target->viewOutCntrlPts()->viewPointAt(2, p);
    // Different addresses alone could also mean an empty new array, so a value is read back from
    // the copied handles.
    EXPECT_EQ(str(p), str(FLOAT_POINT(20, 35)));
    FLOAT_BBOX a, b;
    source->viewBBox(a);
    target->viewBBox(b);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.right, b.right);

    // Into a polyline only the vertex shape's part goes.
    std::unique_ptr<POLYSTR> line(POLYSTR::create(FALSE, nullptr, 0));
    source->copyTo(line.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(line->viewNumVertices(), 3);
    EXPECT_EQ(line->viewLinkSlotCount(), 3) << "no room for sets or handles";

    // The constrained copy: class 16, the source's closed, constrained and
    // from-centre flags, knots allowed as asked.
    source->setConstrained(TRUE);
    source->setFromCenter(TRUE);
    GEOM_COMP* copy = nullptr;
    source->getConstrainedCopy(&copy, TRUE);
    ASSERT_NO_FAILURE();
    // The copy comes back through a raw pointer and belongs to the caller, hence the unique_ptr.
    std::unique_ptr<GEOM_COMP> owned(copy);
    auto* constrained = dynamic_cast<CONSTRAINED_CUR*>(copy);
    ASSERT_NE(constrained, nullptr);
    EXPECT_EQ(constrained->viewClassId(), CONSTRAINED_CUR::CLASS_ID);
    EXPECT_TRUE(constrained->isClosed());
    EXPECT_TRUE(constrained->isConstrained());
    EXPECT_TRUE(constrained->isFromCenter());
    EXPECT_TRUE(constrained->isKnotsAllowed());
    ASSERT_NE(constrained->viewTemplate(), nullptr);
    EXPECT_EQ(constrained->viewTemplate()->viewCount(), 3);
}

// The element data of a shape with a buffer made for it.
std::vector<float> elementsOf(POLYCUR& c) {
    // Everything starts at null and 0, and the call makes its own buffers, which are freed here
    // with delete[]. Afterwards coord_pos is the number of floats written. For a curve without
    // vertices it stays 0, so the vector is empty and nothing is read through coords.
    std::int16_t num_kinds = 0;
    std::int16_t* kinds = nullptr;
    int loop_pos = 0, coord_pos = 0;
    std::int32_t* loops = nullptr;
    float* coords = nullptr;
    c.createElmtsData(num_kinds, &kinds, 0, loop_pos, &loops, 0, coord_pos, &coords, 0);
    std::vector<float> out(coords, coords + coord_pos);
    delete[] kinds;
    delete[] loops;
    delete[] coords;
    return out;
}

TEST_F(PolycurTest, ElementDataCarryTheHandlesOfEveryVertex) {
    const std::vector<FLOAT_POINT> v = {FLOAT_POINT(0, 0), FLOAT_POINT(40, 0), FLOAT_POINT(40, 30),
                                        FLOAT_POINT(5, 25)};
    // Without control points the handles come from the spline rule taken
    // round the vertices, open or closed alike.
    for (Boolean closed : {TRUE, FALSE}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        auto curve = makeCurve(v, closed);
        const std::vector<float> data = elementsOf(*curve);
        ASSERT_NO_FAILURE();
        // Four vertices take 3 * 4 * 2 = 24 floats: the vertices at 0 to 7, the incoming handles
        // at 8 to 15 and the outgoing ones at 16 to 23.
        ASSERT_EQ(data.size(), 24u);
        // Indices are taken modulo 4, with i + 3 for the vertex before i, so vertex 0 has
        // neighbours even in the open curve. Its incoming handle belongs to the segment from (5,
        // 25) to (0, 0) with (40, 0) after it: x = 0 + 5/6 - 40/6 = -5.83 and y = 25/6 = 4.17.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(data[2 * i], v[i].x);
            EXPECT_EQ(data[2 * i + 1], v[i].y);
            FLOAT_POINT s, c1, c2, e;
            // Incoming handle of vertex i: C2 of the segment into it.
            POLYCUR::_splineCntrlPts(v[(i + 2) % 4], v[(i + 3) % 4], v[i], v[(i + 1) % 4], &s, &c1, &c2, &e);
            EXPECT_EQ(data[8 + 2 * i], c2.x) << i;
            EXPECT_EQ(data[8 + 2 * i + 1], c2.y) << i;
            // Outgoing handle of vertex i: C1 of the segment out of it.
            POLYCUR::_splineCntrlPts(v[(i + 3) % 4], v[i], v[(i + 1) % 4], v[(i + 2) % 4], &s, &c1, &c2, &e);
            EXPECT_EQ(data[16 + 2 * i], c1.x) << i;
            EXPECT_EQ(data[16 + 2 * i + 1], c1.y) << i;
        }
    }
    // One vertex: its handles sit on it (no vertex before the first is read).
    auto dot = makeCurve({FLOAT_POINT(7, 9)}, TRUE);
    // The three pairs are the vertex, its incoming handle and its outgoing handle.
    EXPECT_EQ(elementsOf(*dot), std::vector<float>({7, 9, 7, 9, 7, 9}));
    // With control points: they are copied, incoming first.
    auto bez = bezierCurve({FLOAT_POINT(0, 0), FLOAT_POINT(30, 0)}, {FLOAT_POINT(-4, 3), FLOAT_POINT(20, -9)},
                           {FLOAT_POINT(6, 12), FLOAT_POINT(33, 2)}, FALSE);
    EXPECT_EQ(elementsOf(*bez), std::vector<float>({0, 0, 30, 0, -4, 3, 20, -9, 6, 12, 33, 2}));
    // No vertices: nothing.
    auto empty = makeCurve({}, TRUE);
    EXPECT_TRUE(elementsOf(*empty).empty());
    EXPECT_NO_FAILURE();
}

TEST_F(PolycurTest, OneLoopIsTakenOutWithItsHandles) {
    auto curve = bezierCurve(
        {FLOAT_POINT(0, 0), FLOAT_POINT(9, 0), FLOAT_POINT(9, 9), FLOAT_POINT(50, 50), FLOAT_POINT(60, 50)},
        {FLOAT_POINT(1, 1), FLOAT_POINT(2, 2), FLOAT_POINT(3, 3), FLOAT_POINT(4, 4), FLOAT_POINT(5, 5)},
        {FLOAT_POINT(-1, 1), FLOAT_POINT(-2, 2), FLOAT_POINT(-3, 3), FLOAT_POINT(-4, 4), FLOAT_POINT(-5, 5)}, TRUE);
    // Loop 0 has knots 0 to 2 and loop 1 has knots 3 and 4. The counts add up to the five knots of
    // the curve.
    const std::int32_t counts[2] = {3, 2};
    curve->setNumPtsOfLoops(counts, 2);
    ASSERT_NO_FAILURE();
    FLOAT_POINT_ARRAY *v = nullptr, *in = nullptr, *out = nullptr;
    curve->takeOutALoopFromShape(1, &v, &in, &out);
    ASSERT_NO_FAILURE();
    // The three arrays are new and belong to the caller. Keeping them in owners also lets v, in
    // and out be used again for the calls below.
    std::unique_ptr<FLOAT_POINT_ARRAY> own_v(v), own_in(in), own_out(out);
    ASSERT_TRUE(v && in && out);
    ASSERT_EQ(v->viewCount(), 2);
    FLOAT_POINT p;
    v->viewPointAt(0, p);
    EXPECT_EQ(str(p), str(FLOAT_POINT(50, 50)));
    // Index 1 within the loop is knot 3 + 1 = 4 of the curve, so its incoming handle is (5, 5).
    // The handles are cut out with the same offset as the vertices.
    in->viewPointAt(1, p);
    EXPECT_EQ(str(p), str(FLOAT_POINT(5, 5)));
    out->viewPointAt(0, p);
    EXPECT_EQ(str(p), str(FLOAT_POINT(-4, 4)));
    // A loop past the curve is refused; without control points nothing.
    curve->takeOutALoopFromShape(2, &v, &in, &out);
    EXPECT_EQ(takeCode(), ANALYTIC_BAD_INDEX);
    // On a refusal the output pointer is set to null, so the array of the earlier call, still held
    // by own_v, cannot be mistaken for a new result.
    EXPECT_EQ(v, nullptr);
    auto plain = makeCurve({FLOAT_POINT(0, 0), FLOAT_POINT(3, 3)}, FALSE);
    plain->takeOutALoopFromShape(0, &v, &in, &out);
    EXPECT_NO_FAILURE();
    EXPECT_TRUE(!v && !in && !out);
}

// A poly-curve whose loops are its vertex polygon, standing in for the loop
// views of the curve, so that the interior has a polyline to go through.
class POLYGON_CURVE : public POLYCUR {
public:
    using POLYCUR::POLYCUR;
    // Makes one loop of straight elements, each from a vertex to the next. The index (i + 1) % n
    // joins the last vertex to the first, so the loop closes whether or not the curve is marked
    // closed. The loop is passed on to the list and not deleted here.
    void appendLoopsTo(LOOP_LIST* list) override {
        auto* loop = new LOOP;
        const std::int32_t n = viewNumVertices();
        for (std::int32_t i = 0; i < n; ++i) {
            FLOAT_POINT a, b;
            viewVertexAt(i, a);
            viewVertexAt((i + 1) % n, b);
            auto* elmt = new SHAPE_ELMT(a, b);
            loop->addAShapeElmt(&elmt);
        }
        list->addLoop(loop);
    }
};

// Loading the interior uses a polyline made by initForLoadInterior and kept in the curve. That
// cache is a snapshot of the shape, so it must not outlive a change of bounds or the end of the
// delivery.
TEST_F(PolycurTest, InteriorGoesThroughACachedPolyline) {
    POLYGON_CURVE curve(curveConstr());
    const FLOAT_POINT pts[4] = {FLOAT_POINT(2, 2), FLOAT_POINT(30, 2), FLOAT_POINT(30, 20), FLOAT_POINT(2, 20)};
    curve.setVertices(pts, 4, TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(curve.viewInteriorShape(), nullptr);
    const BBOX box(0, 0, 39, 29);
    // The box includes both ends, so 0 to 39 by 0 to 29 is 40 by 30 pixels, with one byte a pixel
    // for GRAY8.
    std::vector<std::uint8_t> bytes(40 * 30, 0);
    // The box is set before initForLoadInterior, and loadInterior comes last, once the cache
    // exists.
    curve.setInteriorBox(box);
    curve.initForLoadInterior(1);
    ASSERT_NO_FAILURE();
    GEOM_COMP* cache = curve.viewInteriorShape();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->viewKind(), GEOM_KIND_POLYSTR);
    EXPECT_EQ(cache->viewSubsampleFactor(), 4) << "four times the curve's";
    curve.loadInterior(GRAY8, reinterpret_cast<char*>(bytes.data()), box, 1);
    ASSERT_NO_FAILURE();
    // The byte at 10 * 40 + 15 is the pixel x = 15, y = 10, inside the rectangle from (2, 2) to
    // (30, 20). The next one, x = 35, y = 25, lies outside it and keeps the 0 it was filled with.
    EXPECT_EQ(bytes[10 * 40 + 15], 255) << "inside";
    EXPECT_EQ(bytes[25 * 40 + 35], 0) << "outside";
    // Every new bounds and the end of the delivery drop the cache.
    curve._calBBox();
    EXPECT_EQ(curve.viewInteriorShape(), nullptr);
    curve.initForLoadInterior(1);
    EXPECT_NE(curve.viewInteriorShape(), nullptr);
    curve.endLoadInterior();
    EXPECT_EQ(curve.viewInteriorShape(), nullptr);
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Point paths and rubber bands

const BBOX WIDE(-10000, -10000, 10000, 10000);

// The whole point path in portions of capacity points; *calls counts them.
DeliveredPoints pointPath(POLYCUR& c, std::int32_t capacity, int* calls = nullptr) {
    std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(capacity));
    // The walk must be made ready and given its box before the first loadPointPath. Without a new
    // start a finished curve would deliver nothing.
    c.initForLoadPointPath();
    c.setPointPathBox(WIDE);
    DeliveredPoints out;
    Boolean complete = FALSE;
    int n = 0;
    // Besides completion, the loop ends on a pending failure, and after 100000 calls, so that a
    // path that never reports its end fails a test and does not hang it.
    while (!complete && n < 100000 && !statusFailed()) {
        c.loadPointPath(array.get(), &complete);
        // The same array is filled again by the next call, so its points are collected before
        // that.
        out.take(*array);
        ++n;
    }
    if (calls) *calls = n;
    return out;
}

DeliveredPoints rubberBand(POLYCUR& c, std::int32_t capacity, float scale, int* calls = nullptr,
                           Boolean* interconnected = nullptr) {
    // Works as pointPath does, but the scale is fixed when the band is made ready, and each call
    // also says whether the points are joined. Just the answer of the last call is passed on.
    std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(capacity));
    c.initForLoadRubberBand(scale);
    c.setRubberBandBox(WIDE);
    DeliveredPoints out;
    Boolean complete = FALSE, joined = FALSE;
    int n = 0;
    while (!complete && n < 100000 && !statusFailed()) {
        c.loadRubberBand(array.get(), &joined, &complete);
        out.take(*array);
        ++n;
    }
    if (calls) *calls = n;
    if (interconnected) *interconnected = joined;
    return out;
}

// Reduces a delivery to its positions, so that paths cut into different portions can be compared
// point by point.
std::vector<std::pair<int, int>> xy(const DeliveredPoints& d) {
    std::vector<std::pair<int, int>> out;
    for (const LONG_POINT& p : d.points) out.emplace_back(p.x, p.y);
    return out;
}

// Where two point lists part (for failure messages).
std::string firstDifference(const std::vector<std::pair<int, int>>& a, const std::vector<std::pair<int, int>>& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    auto at = [](const std::vector<std::pair<int, int>>& v, std::size_t k) {
        // The end of the shorter list is shown as "end", so a list that is merely cut short can be
        // told from one with a wrong point.
        return k < v.size() ? std::string("(") + std::to_string(v[k].first) + "," + std::to_string(v[k].second) + ")"
                            : std::string("end");
    };
    return "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i) + ": " + at(a, i) + " vs " + at(b, i);
}

// The points one spline segment gives on its own (the interval of a new
// shape, 0).
std::vector<std::pair<int, int>> splineSegment(FLOAT_POINT b, FLOAT_POINT s, FLOAT_POINT e, FLOAT_POINT a) {
    // The expected points come from a single CURLINE and so do not depend on the curve's walk,
    // neighbours or resuming. One call is taken as the whole segment, so the 10000 points of the
    // array must be enough for it.
    CURLINE line;
    line.setPoints(b, s, e, a);
    std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(10000));
    Boolean complete = FALSE;
    std::int16_t counter = 0;
    line.loadPointPath(WIDE, 0, array.get(), &complete, counter);
    return xy(deliveredOf(*array));
}

TEST_F(PolycurTest, PointPathWalksTheVisibleSegments) {
    const FLOAT_POINT a(0, 0), b(60, 0), c(30, 50);
    auto closed = makeCurve({a, b, c}, TRUE);
    auto whole = xy(pointPath(*closed, 10000));
    ASSERT_NO_FAILURE();
    // Three segments, each with its true neighbours, one after the other; a
    // closed path does not begin with its first vertex.
    std::vector<std::pair<int, int>> want = splineSegment(c, a, b, c);
    const auto seg1 = splineSegment(a, b, c, a);
    want.insert(want.end(), seg1.begin(), seg1.end());
    const auto seg2 = splineSegment(b, c, a, b);
    want.insert(want.end(), seg2.begin(), seg2.end());
    EXPECT_EQ(whole, want) << firstDifference(whole, want);

    // With the invisible bit of vertex 1 the segment from vertex 1 to
    // vertex 2 gives no points.
    closed->_setInvisibleFlag(1);
    std::vector<std::pair<int, int>> without = splineSegment(c, a, b, c);
    // The points of segment 2 are unchanged: hiding segment 1 does not take vertex 1 away as the
    // neighbour that shapes the next segment.
    without.insert(without.end(), seg2.begin(), seg2.end());
    EXPECT_EQ(xy(pointPath(*closed, 10000)), without);

    // An open path begins with its first vertex and has two segments.
    auto open = makeCurve({a, b, c}, FALSE);
    std::vector<std::pair<int, int>> open_want = {{0, 0}};
    // At the open ends the missing neighbour is the end vertex itself: a stands before a in the
    // first segment and c after c in the second.
    const auto o0 = splineSegment(a, a, b, c), o1 = splineSegment(a, b, c, c);
    open_want.insert(open_want.end(), o0.begin(), o0.end());
    open_want.insert(open_want.end(), o1.begin(), o1.end());
    EXPECT_EQ(xy(pointPath(*open, 10000)), open_want);
    EXPECT_NO_FAILURE();
}

// A portion can end anywhere in a segment, so the curve must remember its exact place between
// calls. A lost or repeated point at a cut would show as a difference from the path delivered in
// one portion.
TEST_F(PolycurTest, InterruptedPathsEqualUninterruptedOnes) {
    // Spline, straight and Bezier-line segments in one curve, and a
    // Bezier-form curve of two loops, delivered in portions of every small
    // size: the same points as in one portion.
    auto mixed = makeCurve({FLOAT_POINT(0, 0), FLOAT_POINT(40, 5), FLOAT_POINT(70, 40), FLOAT_POINT(30, 70),
                            FLOAT_POINT(-10, 45)},
                           TRUE);
    // Bits on vertices 1 and 3 leave segments 0, 2 and 4 as splines, so each kind is followed by
    // another and the walk has to change kind between portions.
    mixed->_setStrlineFlag(1);
    mixed->_setBezlineFlag(3);
    mixed->setFrequency(3.0f);
    auto loops = bezierCurve({FLOAT_POINT(0, 0), FLOAT_POINT(20, 0), FLOAT_POINT(10, 20), FLOAT_POINT(100, 100),
                              FLOAT_POINT(120, 100), FLOAT_POINT(120, 120), FLOAT_POINT(100, 120)},
                             {FLOAT_POINT(-5, 5), FLOAT_POINT(15, -5), FLOAT_POINT(20, 15), FLOAT_POINT(95, 105),
                              FLOAT_POINT(115, 95), FLOAT_POINT(125, 115), FLOAT_POINT(105, 125)},
                             {FLOAT_POINT(5, -5), FLOAT_POINT(25, 5), FLOAT_POINT(0, 25), FLOAT_POINT(105, 95),
                              FLOAT_POINT(125, 105), FLOAT_POINT(115, 125), FLOAT_POINT(95, 115)},
                             TRUE);
    const std::int32_t counts[2] = {3, 4};
    loops->setNumPtsOfLoops(counts, 2);
    ASSERT_NO_FAILURE();
    for (POLYCUR* c : {mixed.get(), loops.get()}) {
        const DeliveredPoints one = pointPath(*c, 100000);
        const DeliveredPoints band = rubberBand(*c, 100000, 1.0f);
        ASSERT_NO_FAILURE();
        ASSERT_GT(one.size(), 20u);
        // Capacity 1 interrupts after each point, and the other sizes put the cuts elsewhere. The
        // path has more than 20 points, so even 16 needs more than one call.
        for (std::int32_t capacity : {1, 2, 3, 7, 16}) {
            SCOPED_TRACE(capacity);
            int calls = 0;
            const DeliveredPoints parts = pointPath(*c, capacity, &calls);
            EXPECT_GT(calls, 1);
            EXPECT_EQ(xy(parts), xy(one)) << firstDifference(xy(parts), xy(one));
            EXPECT_EQ(xy(rubberBand(*c, capacity, 1.0f)), xy(band));
            EXPECT_NO_FAILURE();
        }
    }
    // Each loop of the Bezier form returns to its own first knot: no point
    // lies between the two loops (a bridge from (10, 20) to (100, 100) would).
    for (const auto& p : xy(pointPath(*loops, 100000))) EXPECT_FALSE(p.first > 30 && p.first < 90) << p.first;
    // The knots and handles of the first loop have x up to 25 and those of the second from 95 on.
    // A Bezier segment stays within the hull of its four points, so a point between 30 and 90
    // could come only from a segment joining the loops.
    for (const auto& p : xy(rubberBand(*loops, 100000, 1.0f))) EXPECT_FALSE(p.first > 30 && p.first < 90) << p.first;
}

TEST_F(PolycurTest, PathStateLivesUntilTheRestart) {
    auto curve = makeCurve({FLOAT_POINT(0, 0), FLOAT_POINT(30, 0), FLOAT_POINT(30, 30)}, FALSE);
    std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(1000));
    const auto first = xy(pointPath(*curve, 1000));
    ASSERT_FALSE(first.empty());
    // Further calls give nothing until the path is made ready again.
    Boolean complete = FALSE;
    curve->loadPointPath(array.get(), &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(array->viewPointCount(), 0);
    // Making the path ready again gives exactly the same points, so a finished walk leaves nothing
    // behind that changes the next one.
    EXPECT_EQ(xy(pointPath(*curve, 1000)), first);

    // Two curves walked in turn keep their own places.
    auto other = makeCurve({FLOAT_POINT(100, 0), FLOAT_POINT(150, 20), FLOAT_POINT(100, 60)}, TRUE);
    const auto other_path = xy(pointPath(*other, 1000));
    // Room for five points makes both walks take several calls. Calling them in turn shows that
    // the place in the walk belongs to each curve and is not shared between them.
    std::unique_ptr<POINT_ARRAY> a1(POINT_ARRAY::create(5)), a2(POINT_ARRAY::create(5));
    curve->initForLoadPointPath();
    curve->setPointPathBox(WIDE);
    other->initForLoadPointPath();
    other->setPointPathBox(WIDE);
    DeliveredPoints p1, p2;
    Boolean c1 = FALSE, c2 = FALSE;
    while (!c1 || !c2) {
        if (!c1) {
            curve->loadPointPath(a1.get(), &c1);
            p1.take(*a1);
        }
        if (!c2) {
            other->loadPointPath(a2.get(), &c2);
            p2.take(*a2);
        }
        ASSERT_NO_FAILURE();
    }
    EXPECT_EQ(xy(p1), first);
    EXPECT_EQ(xy(p2), other_path);

    // A walk mode without a walk is refused, and the next call starts over.
    curve->seg_walk_mode = 5;
    curve->initForLoadPointPath();
    curve->loadPointPath(array.get(), &complete);
    EXPECT_EQ(takeCode(), POLYCUR_NO_WALK_INIT);
    // A refusal also reports completion, so a caller that loops until complete comes to an end.
    EXPECT_TRUE(complete);
    curve->seg_walk_mode = -1;
    curve->loadPointPath(array.get(), &complete);
    EXPECT_NO_FAILURE();
    EXPECT_TRUE(complete);
    // Once the mode is back at -1, loadPointPath starts the walk itself, with no second
    // initForLoadPointPath, and the whole path fits into the one array.
    EXPECT_EQ(xy(deliveredOf(*array)), first);
}

TEST_F(PolycurTest, EditWindowModeDrawsOnlyTheMiddleSegments) {
    std::vector<FLOAT_POINT> window;
    for (int i = 0; i < 7; ++i) window.emplace_back(static_cast<float>(20 * i), static_cast<float>((i % 2) * 15));
    auto curve = makeCurve(window, FALSE);
    curve->seg_walk_mode = 1;
    std::vector<std::pair<int, int>> want;
    // Seven vertices give segments 1 to 4: each needs one vertex before it and one after it inside
    // the window, and segment 4 uses window[6] as its last neighbour.
    for (int i = 1; i <= 4; ++i) {
        const auto seg = splineSegment(window[i - 1], window[i], window[i + 1], window[i + 2]);
        want.insert(want.end(), seg.begin(), seg.end());
    }
    const auto got = xy(pointPath(*curve, 1000));
    EXPECT_EQ(got, want) << "no first vertex, no tail; " << firstDifference(got, want);

    // Mode 2 walks the whole shape from its first vertex but without the
    // tail: an open curve loses its last segment.
    const std::vector<FLOAT_POINT> four(window.begin(), window.begin() + 4);
    auto open = makeCurve(four, FALSE);
    open->seg_walk_mode = 2;
    std::vector<std::pair<int, int>> head = {{0, 0}};
    for (int i = 0; i < 2; ++i) {
        // Segment 0 has no vertex before it, so its start stands in for the neighbour. Segment 1
        // still has vertex 3 after it, although the segment that leads there is not drawn.
        const auto seg = splineSegment(four[i > 0 ? i - 1 : 0], four[i], four[i + 1], four[i + 2]);
        head.insert(head.end(), seg.begin(), seg.end());
    }
    const auto got2 = xy(pointPath(*open, 1000));
    EXPECT_EQ(got2, head) << firstDifference(got2, head);
}

TEST_F(PolycurTest, BezierFormOpenCurveOmitsItsClosingSegment) {
    const std::vector<FLOAT_POINT> knots = {FLOAT_POINT(0, 0), FLOAT_POINT(60, 0), FLOAT_POINT(60, 60)};
    const std::vector<FLOAT_POINT> in = {FLOAT_POINT(0, 10), FLOAT_POINT(50, -10), FLOAT_POINT(70, 50)};
    const std::vector<FLOAT_POINT> out = {FLOAT_POINT(10, -10), FLOAT_POINT(70, 10), FLOAT_POINT(50, 70)};
    auto open = bezierCurve(knots, in, out, FALSE);
    auto closed = bezierCurve(knots, in, out, TRUE);
    // The first two segments keep to y <= 0 and x >= 60: only the closing
    // segment has points left of x = 50 below y = 10.
    auto nearDiagonal = [](const std::vector<std::pair<int, int>>& pts) {
        // The closing segment goes from (60, 60) by the handles (50, 70) and (0, 10) to (0, 0).
        // Its middle point is (26.25, 37.5), which this test counts, so a count of 0 means that
        // the segment was not drawn.
        int count = 0;
        for (const auto& p : pts)
            if (p.first < 50 && p.second > 10) ++count;
        return count;
    };
    const auto open_path = xy(pointPath(*open, 1000));
    EXPECT_EQ(open_path.front(), std::make_pair(0, 0)) << "an open path begins with its first knot";
    EXPECT_EQ(open_path.back(), std::make_pair(60, 60));
    EXPECT_EQ(nearDiagonal(open_path), 0);
    EXPECT_GT(nearDiagonal(xy(pointPath(*closed, 1000))), 0);
    EXPECT_EQ(nearDiagonal(xy(rubberBand(*open, 1000, 1.0f))), 0);
    EXPECT_GT(nearDiagonal(xy(rubberBand(*closed, 1000, 1.0f))), 0);
    // Mode 3 leaves out the last segment of a closed curve too.
    closed->seg_walk_mode = 3;
    // The curve is still closed, so here the mode and not the closed flag leaves the segment out.
    EXPECT_EQ(nearDiagonal(xy(pointPath(*closed, 1000))), 0);
    EXPECT_NO_FAILURE();
}

TEST_F(PolycurTest, RubberBandOfTwoVerticesAndItsRestart) {
    auto pair = makeCurve({FLOAT_POINT(3.7f, 4.2f), FLOAT_POINT(20.5f, 9.9f)}, FALSE);
    int calls = 0;
    Boolean interconnected = FALSE;
    const auto band = xy(rubberBand(*pair, 100, 2.0f, &calls, &interconnected));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(interconnected);
    // Coordinates are scaled first and then cut to whole numbers, not rounded: 3.7 * 2 = 7.4 gives
    // 7, and 9.9 * 2 = 19.8 gives 19.
    EXPECT_EQ(band, (std::vector<std::pair<int, int>>{{7, 8}, {41, 19}}));
    // Asked again without a restart: -10009, nothing delivered.
    std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(100));
    Boolean complete = FALSE;
    pair->loadRubberBand(array.get(), &interconnected, &complete);
    EXPECT_EQ(takeCode(), POLYCUR_RUBBER_BAND_NOT_READY);
    EXPECT_TRUE(complete);
    EXPECT_EQ(array->viewPointCount(), 0);
    // Four vertices standing for a pair (the segment's start is its after
    // point and its end its before point) give the pair too.
    auto doubled = makeCurve({FLOAT_POINT(1, 2), FLOAT_POINT(30, 40), FLOAT_POINT(1, 2), FLOAT_POINT(30, 40)}, TRUE);
    // In this closed curve segment 0 runs from (1, 2) to (30, 40), with vertex 3 at (30, 40)
    // before it and vertex 2 at (1, 2) after it. The band is the bare pair in one call, not a walk
    // over four segments.
    EXPECT_EQ(xy(rubberBand(*doubled, 100, 1.0f, &calls)), (std::vector<std::pair<int, int>>{{1, 2}, {30, 40}}));
    EXPECT_EQ(calls, 1);
    // A longer curve finishes in several calls and then refuses too.
    auto curve = makeCurve({FLOAT_POINT(0, 0), FLOAT_POINT(50, 10), FLOAT_POINT(80, 60)}, TRUE);
    // Twenty points a call is too few for this curve, so the refusal below is tested after a
    // delivery that was resumed, not just after the single call of a pair.
    const auto whole = xy(rubberBand(*curve, 20, 1.0f, &calls));
    EXPECT_GT(calls, 1);
    curve->loadRubberBand(array.get(), &interconnected, &complete);
    EXPECT_EQ(takeCode(), POLYCUR_RUBBER_BAND_NOT_READY);
    // A restart draws it again; a shape with its rubber band switched off
    // draws nothing.
    EXPECT_EQ(xy(rubberBand(*curve, 20, 1.0f)), whole);
    curve->rband_enabled = FALSE;
    EXPECT_TRUE(xy(rubberBand(*curve, 20, 1.0f)).empty());
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Stored curves

class PolycurFileTest : public ObjectRoundTripTest {};

// Compares the stored bytes of the curve and of its linked arrays before writing and after reading
// back, and then asks the loaded curve through its queries.
TEST_F(PolycurFileTest, BitSetsAndHandlesRoundTripByteForByte) {
    // The classes are registered before the file is read back, so that stored objects can be made
    // again from their class ids.
    registerGeometryClasses();
    auto* curve = new CONTROLLED_CUR(TRUE, ImplConstr::detached(CONTROLLED_CUR::CLASS_ID, 80, 36));
    auto arrayOf = [](std::vector<FLOAT_POINT> pts) {
        auto* a = new FLOAT_POINT_ARRAY(static_cast<std::int32_t>(pts.size()),
                                        ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
        for (std::size_t i = 0; i < pts.size(); ++i) a->setPointAt(static_cast<std::int32_t>(i), pts[i]);
        return a;
    };
    // The order is knots, incoming handles, outgoing handles. The arrays are made with new and
    // handed to the curve, so nothing here deletes them.
    curve->setBezierArrays(arrayOf({FLOAT_POINT(0, 0), FLOAT_POINT(40, 0), FLOAT_POINT(40, 40.5f)}),
                           arrayOf({FLOAT_POINT(-3, 3), FLOAT_POINT(30, -8), FLOAT_POINT(44, 30)}),
                           arrayOf({FLOAT_POINT(5, -5), FLOAT_POINT(47, 9), FLOAT_POINT(31, 44)}));
    curve->setBezierForm(TRUE);
    // Vertex 70 needs three words, and vertex 1 then falls into word 0 of the same set. Vertex 2
    // needs one word and vertex 40 two, which gives the stored counts 3, 1 and 2 checked below.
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
    // The loop relies on the link numbers being consecutive, from the straight-line set to the
    // outgoing handles. The bytes are taken before writing, and after that the test no longer uses
    // the original curve.
    for (int link = POLYCUR::STRLINE_SET_LINK; link <= POLYCUR::OUT_CNTRL_LINK; ++link)
        sets.push_back(storedBody(curve->viewLinkSlot(link).object));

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
        // Links up to BEZLINE_SET_LINK hold the bit sets, and those after it the point arrays, so
        // two different class ids are expected.
        EXPECT_EQ(linked->viewClassId(), link <= POLYCUR::BEZLINE_SET_LINK ? PERSD_ARRAY::CLASS_ID : 22);
        EXPECT_EQ(storedBody(linked), sets[static_cast<std::size_t>(link - POLYCUR::STRLINE_SET_LINK)]);
    }
    EXPECT_TRUE(loaded->isBezierCurve());
    EXPECT_TRUE(loaded->_viewStrlineFlag(70));
    EXPECT_TRUE(loaded->_viewStrlineFlag(1));
    // A bit next to a set one must be clear, otherwise a word read back as all ones would pass the
    // checks around it.
    EXPECT_FALSE(loaded->_viewStrlineFlag(2));
    EXPECT_TRUE(loaded->_viewInvisibleFlag(2));
    EXPECT_TRUE(loaded->_viewBezlineFlag(40));
    FLOAT_POINT p;
    loaded->viewOutCntrlPts()->viewPointAt(2, p);
    EXPECT_EQ(str(p), str(FLOAT_POINT(31, 44)));
    EXPECT_NO_FAILURE();
}

// A plain poly-curve (not one of its controlled forms) loads back by its own
// class id, with its body, vertices and flags.
TEST_F(PolycurFileTest, APlainCurveLoadsBackAsItself) {
    registerGeometryClasses();
    // The body and link sizes come from the class's own constants, so the object has just the
    // layout of a plain poly-curve.
    auto* curve = new POLYCUR(ImplConstr::detached(POLYCUR::CLASS_ID, POLYCUR::BODY_SIZE, POLYCUR::LINK_SIZE));
    const std::vector<FLOAT_POINT> knots = {FLOAT_POINT(0, 0), FLOAT_POINT(40, 0), FLOAT_POINT(40, 40.5f),
                                            FLOAT_POINT(3, 30)};
    curve->setVertices(knots.data(), static_cast<std::int32_t>(knots.size()), TRUE);
    curve->_setStrlineFlag(2);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> body = storedBody(curve);

    const std::int32_t id = writeObjects("plain.pof", {curve})[0];
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(id, &object);
    ASSERT_NO_FAILURE();
    ASSERT_NE(object, nullptr);
    // The class id is checked as well as the cast, because dynamic_cast would also accept an
    // object of a class derived from POLYCUR.
    EXPECT_EQ(object->viewClassId(), POLYCUR::CLASS_ID);
    auto* loaded = dynamic_cast<POLYCUR*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(storedBody(loaded), body);
    ASSERT_EQ(loaded->viewNumVertices(), 4);
    for (std::int32_t i = 0; i < 4; ++i) {
        FLOAT_POINT p;
        loaded->viewVertexAt(i, p);
        // The vertices lie in a linked object and not in the curve's body, so equal body bytes do
        // not prove them; they are compared one by one.
        EXPECT_EQ(str(p), str(knots[static_cast<std::size_t>(i)])) << i;
    }
    EXPECT_TRUE(loaded->_viewStrlineFlag(2));
    EXPECT_FALSE(loaded->_viewStrlineFlag(1));
    EXPECT_NO_FAILURE();
}

}  // namespace
