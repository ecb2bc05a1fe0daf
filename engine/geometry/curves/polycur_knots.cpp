// POLYCUR: knot editing through the edit window (drag, damage, delete,
// insert) and the ray intersection with its circle and ellipse tests.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/foundation/core/byte_order.h"
#include "engine/geometry/curves/curve_line.h"
#include "engine/geometry/curves/line.h"
#include "engine/geometry/curves/polyline.h"

namespace {

// Edits single knots of a curve and intersects rays with it. For an edit, the knots around the
// picked one are copied with their flag bits into a small window, which then stands in for the
// curve's vertices so that the usual bounds, drawing and knot routines work on it. EDIT_SCOPE
// swaps the window in and brings the curve back; only afterwards is the change made on the real
// vertices. The ray part needs initForIntersection() first, because viewIntersection() relies on
// the form flags, axes and table size it leaves behind.
constexpr const char* LOC_EDITING = "POLYCUR::_initForEditing( )";
constexpr const char* LOC_DELETE = "POLYCUR::deleteKnot( const FLOAT_POINT&, BBOX&, const Boolean )";
constexpr const char* LOC_ADD =
    "POLYCUR::addKnotBetween( const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, BBOX& )";
constexpr const char* LOC_INTERSECTION =
    "POLYCUR::viewIntersection( const LONG_POINT& start_pt, const LONG_POINT& end_pt, FLOAT_POINT& "
    "intersection_pt, Boolean& is_intersecting )";

constexpr int FLAG_SETS = 3;
// These numbers select the set in viewFlagSet() and also index the local arrays of words (word0_,
// bits, window_bits), so the order used there must match.
constexpr int STRLINE_SET = 0;
constexpr int INVISIBLE_SET = 1;
constexpr int BEZLINE_SET = 2;

// Up to three points of the window equal to from (x and y) := to.
void replaceInWindow(FLOAT_POINT_ARRAY* window, const FLOAT_POINT& from, const FLOAT_POINT& to) {
    if (!window) return;
    int replaced = 0;
    // Three is the most copies a window holds of an open curve's first knot: it starts 0, 0, 0, 1,
    // 2, 3. The comparison is exact, so from must be the very value that was copied into the
    // window.
    for (std::int32_t i = 0; i < window->viewCount() && replaced < 3; ++i) {
        FLOAT_POINT p;
        window->viewPointAt(i, p);
        if (p.x == from.x && p.y == from.y) {
            window->setPointAt(i, to);
            ++replaced;
        }
    }
}

// Edges are inclusive: a box of four zeros still covers one point, while BBOX(0, 0, -1, -1) is
// empty.
bool isEmptyBox(const BBOX& b) noexcept { return b.bottom < b.top || b.right < b.left; }

// a := a united with b; an empty a takes b, an empty b changes nothing.
void uniteInto(BBOX& a, const BBOX& b) noexcept {
    if (isEmptyBox(a)) {
        a = b;
    } else if (!isEmptyBox(b)) {
        a = BBOX(std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
    }
}

// An index outside 0 to 31 reads as a clear bit, which also avoids a shift by the word's width or
// more, undefined in C++.
std::uint32_t bitOf(std::uint32_t bits, std::int32_t i) noexcept { return i >= 0 && i < 32 ? (bits >> i) & 1u : 0u; }

std::uint32_t withBit(std::uint32_t bits, std::int32_t i, std::uint32_t value) noexcept {
    if (i < 0 || i >= 32) return bits;
    return value ? bits | (1u << i) : bits & ~(1u << i);
}

// Works in double so that the squares of large coordinates neither overflow nor lose digits before
// the root.
float distance(const FLOAT_POINT& a, const FLOAT_POINT& b) noexcept {
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

}  // namespace

// ---------------------------------------------------------------------------
// The window in place of the vertices

// Saves the closed byte, the segment-walk mode and word 0 of the
// straight-line set when made; install() puts the edit window in link 2 (the
// real vertices and the loop counts set aside). restore(), run at the latest
// by the destructor, puts everything back (the window, possibly replaced by a
// knot edit, becomes the edit window again) and recomputes the bounds; it
// runs on a clean status level so that a pending failure cannot stop it.
class POLYCUR::EDIT_SCOPE {
public:
    // Must be constructed before _initForEditing(), which may clear the closed byte and change the
    // walk mode; made later, it would save the window's values as the curve's. Word 0 of all three
    // sets is saved, since install() overwrites the invisible and Bezier-line words as well.
    explicit EDIT_SCOPE(POLYCUR& curve) noexcept
        : c_(curve), closed_(curve.bodyFlag(CLOSED_OFFSET)), mode_(curve.seg_walk_mode) {
        for (int set = 0; set < FLAG_SETS; ++set) word0_[set] = curve.viewFlagWord(set, 0);
    }
    ~EDIT_SCOPE() { restore(); }
    EDIT_SCOPE(const EDIT_SCOPE&) = delete;
    EDIT_SCOPE& operator=(const EDIT_SCOPE&) = delete;

    Boolean savedClosed() const noexcept { return closed_; }

    // FALSE without a window.
    bool install() noexcept {
        if (installed_ || !c_.edit_window) return false;
        constexpr std::uint16_t mask = static_cast<std::uint16_t>((1u << VERTEX_LINK) | (1u << LOOP_COUNTS_LINK));
        fresh_ = static_cast<std::uint16_t>(c_.fresh_links_ & mask);
        loops_ = c_.viewLoopCounts();
        // The loop counts describe the real vertices. The window is one run of points, so the
        // counts are unlinked and the stored number is set to 0 while it is installed.
        if (loops_) c_.linkOwned(LOOP_COUNTS_LINK, nullptr);
        stored_loops_ = c_.viewBodyInt32(NUM_LOOPS_OFFSET);
        c_.setBodyInt32(NUM_LOOPS_OFFSET, 0);
        real_ = c_._detachVertices();
        c_.linkOwned(VERTEX_LINK, c_.edit_window);
        // The vertex link owns the window from here on; clearing the member keeps the array from
        // having two owners.
        c_.edit_window = nullptr;
        // Only two sets are loaded here. The straight-line word is left to the callers, which
        // clear it for the first bounds and then load edit_strline_bits.
        c_.setFlagWord(INVISIBLE_SET, 0, c_.edit_invisible_bits);
        c_.setFlagWord(BEZLINE_SET, 0, c_.edit_bezline_bits);
        installed_ = true;
        return true;
    }

    void restore() {
        if (restored_) return;
        // Set before the work starts, so the destructor's call after an explicit restore() does
        // nothing.
        restored_ = true;
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        if (installed_) {
            FLOAT_POINT_ARRAY* window = c_._detachVertices();
            // install() left edit_window null, so there is normally nothing to delete; an array
            // put there in the meantime is dropped unless it is the one just detached.
            if (window != c_.edit_window) delete c_.edit_window;
            c_.edit_window = window;
            c_.linkOwned(VERTEX_LINK, real_);
            if (loops_) c_.linkOwned(LOOP_COUNTS_LINK, loops_);
            constexpr std::uint16_t mask =
                static_cast<std::uint16_t>((1u << VERTEX_LINK) | (1u << LOOP_COUNTS_LINK));
            // Only the bits of the two swapped links go back to their saved state; those of other
            // links keep any change made meanwhile.
            c_.fresh_links_ = static_cast<std::uint16_t>((c_.fresh_links_ & ~mask) | fresh_);
            c_.setBodyInt32(NUM_LOOPS_OFFSET, stored_loops_);
        }
        c_.setBodyFlag(CLOSED_OFFSET, closed_);
        c_.seg_walk_mode = mode_;
        for (int set = 0; set < FLAG_SETS; ++set) c_.setFlagWord(set, 0, word0_[set]);
        // The bounds come last because they have to be taken from the real vertices with their own
        // closed byte, walk mode and flag words in place.
        c_._calBBox();
    }

private:
    POLYCUR& c_;
    Boolean closed_;
    std::int16_t mode_;
    std::uint32_t word0_[FLAG_SETS] = {0, 0, 0};
    bool installed_ = false;
    bool restored_ = false;
    FLOAT_POINT_ARRAY* real_ = nullptr;
    PERSD_ARRAY* loops_ = nullptr;
    std::int32_t stored_loops_ = 0;
    std::uint16_t fresh_ = 0;
};

// Builds and installs the window, and sets damage to its bounds taken with the straight bits
// cleared. On success the window stays installed with its own straight bits loaded, ready for the
// caller's change. It also returns false without an error when there are no vertices; in either
// case the caller's scope does the undoing.
bool POLYCUR::_installWindowForDamage(EDIT_SCOPE& scope, BBOX& damage) {
    ENGINE_ROUTINE;
    _initForEditing();
    if (statusFailed() || !scope.install()) return false;
    setStrlineWord(0, 0);
    _calBBox();
    if (statusFailed()) return false;
    viewBBox(damage);
    setStrlineWord(0, edit_strline_bits);
    return true;
}

// ---------------------------------------------------------------------------
// The bits of the three sets

void POLYCUR::writeFlag(int set, std::int32_t index, bool value) noexcept {
    // Bit 37, for example, is bit 5 of word 1. This function does not lengthen a set: a bit set
    // past the last word is lost, which is why growFlagsFor() runs before an insertion.
    if (index < 0 || index / 32 >= usableFlagWords(set)) return;  // a clear bit past the words is clear already
    PERSD_ARRAY* a = viewFlagSet(set);
    std::uint8_t* at = a->viewElements() + 4 * (index / 32);
    const std::uint32_t bit = 1u << (index % 32);
    const std::uint32_t word = getU32(at);
    const std::uint32_t changed = value ? word | bit : word & ~bit;
    // An unchanged word is not written, so the array is not marked changed for nothing.
    if (changed == word) return;
    putU32(at, changed);
    a->markChanged();
}

std::uint32_t POLYCUR::viewFlagWord(int set, std::int32_t word) const noexcept {
    if (word < 0 || word >= usableFlagWords(set)) return 0;
    return getU32(viewFlagSet(set)->viewElements() + 4 * word);
}

void POLYCUR::setFlagWord(int set, std::int32_t word, std::uint32_t bits) noexcept {
    if (word < 0 || word >= usableFlagWords(set)) return;
    PERSD_ARRAY* a = viewFlagSet(set);
    if (getU32(a->viewElements() + 4 * word) == bits) return;
    putU32(a->viewElements() + 4 * word, bits);
    a->markChanged();
}

// Closes the gap left by a removed vertex; count is the number before the removal. Going upwards
// reads each bit before it is overwritten: bits 1, 0, 1, 1 with index 1 and count 4 become 1, 1,
// 1, 0.
void POLYCUR::shiftFlagsDown(std::int32_t index, std::int32_t count) noexcept {
    for (int set = STRLINE_SET; set < FLAG_SETS; ++set) {
        if (usableFlagWords(set) == 0) continue;
        for (std::int32_t i = std::max(index, 0); i + 1 < count; ++i) writeFlag(set, i, viewFlag(set, i + 1));
        writeFlag(set, count - 1, false);
    }
}

// Makes sure shiftFlagsUp() can move the last bit into a new word; count is the number after the
// insertion. With count 33 and one word present, bit 31 may have to move to bit 32, so a set with
// bit 31 on needs word 1. Where bit 31 is clear nothing is needed, as a missing word reads as
// zeros.
bool POLYCUR::growFlagsFor(std::int32_t count, const char* location) {
    ENGINE_ROUTINE;
    for (int set = 0; set < FLAG_SETS; ++set) {
        const std::int32_t top = count - 1;
        if (top < 1 || top / 32 < usableFlagWords(set) || !viewFlag(set, top - 1)) continue;
        // The bit is set only to obtain the word that holds it and is cleared again below, so the
        // flags read the same as before.
        setFlag(set, top, location);
        if (statusFailed()) return false;
        writeFlag(set, top, false);
    }
    return true;
}

// Makes room after an insertion; count is the new number of vertices. The bit at index stays and
// is also copied to index + 1: bits 1, 0, 1 with index 1 and count 4 become 1, 0, 0, 1. It runs
// from the top down so that no bit is overwritten before it has been moved.
void POLYCUR::shiftFlagsUp(std::int32_t index, std::int32_t count) noexcept {
    for (int set = STRLINE_SET; set < FLAG_SETS; ++set) {
        if (usableFlagWords(set) == 0) continue;
        for (std::int32_t i = count - 1; i > index && i > 0; --i) writeFlag(set, i, viewFlag(set, i - 1));
    }
}

// ---------------------------------------------------------------------------
// The edit window

void POLYCUR::_initForEditing() {
    ENGINE_ROUTINE;
    edit_strline_bits = edit_invisible_bits = edit_bezline_bits = 0;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = v ? v->viewCount() : 0;
    edit_vertex_count = n;
    if (n <= 0) {
        // Nothing to edit: no window.
        delete edit_window;
        edit_window = nullptr;
        return;
    }
    const std::int32_t k = viewKnotIndex();
    const Boolean closed = isClosed();
    std::int32_t count = n;
    // Mode -1 stands for a window that is a copy of the whole curve. It is kept for closed curves
    // of up to 4 knots and open ones of up to 3, and the closed byte then stays as it is.
    std::int16_t mode = -1;
    if (closed && n > 4) {
        count = 7;
        mode = 1;
    } else if (!closed && n > 3) {
        mode = 1;
        // With n = 10 the windows are 0, 0, 0, 1, 2, 3 for knot 0; 2 to 8 for knot 5; 5, 6, 7, 8,
        // 9, 9 for knot 8; and 6, 7, 8, 9, 9 for knot 9. deleteKnot() relies on these layouts for
        // the end knots.
        count = (k == 0 || k == n - 2) ? 6 : (k == n - 1 ? 5 : 7);
    }
    if (edit_window && edit_window->viewCount() != count) {
        delete edit_window;
        edit_window = nullptr;
    }
    if (!edit_window) {
        edit_window = newPointArray(count, LOC_EDITING);
        if (!edit_window) return;  // closed byte and mode as they were
    }
    seg_walk_mode = mode;
    std::uint32_t bits[FLAG_SETS] = {0, 0, 0};
    if (mode == -1) {
        for (std::int32_t i = 0; i < n; ++i) edit_window->setPointAt(i, scaledVertex(v, i, 1.0f));
        // Word 0 is enough, as a whole-curve copy has at most four knots.
        for (int set = 0; set < FLAG_SETS; ++set) bits[set] = viewFlagWord(set, 0);
    } else {
        // Closed: round the curve from k - 3; open: from k - 3 (-2 for the
        // first knot) held to the ends.
        const std::int32_t first = closed ? (((k - 3) % n) + n) % n : (k >= 1 ? k - 3 : -2);
        // The window is a piece cut out of the ring, so it must not be closed from its last point
        // to its first. The caller's EDIT_SCOPE brings the byte back.
        if (closed) setBodyFlag(CLOSED_OFFSET, FALSE);
        for (std::int32_t j = 0; j < count; ++j) {
            const std::int32_t i = closed ? (first + j) % n : std::clamp(first + j, 0, n - 1);
            edit_window->setPointAt(j, scaledVertex(v, i, 1.0f));
            for (int set = 0; set < FLAG_SETS; ++set) bits[set] = withBit(bits[set], j, viewFlag(set, i) ? 1u : 0u);
        }
    }
    edit_strline_bits = bits[STRLINE_SET];
    edit_invisible_bits = bits[INVISIBLE_SET];
    edit_bezline_bits = bits[BEZLINE_SET];
}

// ---------------------------------------------------------------------------
// Drag

void POLYCUR::moveKnotTo(const FLOAT_POINT& position, BBOX& damage) {
    ENGINE_ROUTINE;
    knot_moving = TRUE;
    FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v) return;
    const std::int32_t k = viewKnotIndex();
    FLOAT_POINT old;
    viewVertexAt(k, old);  // -9403 for a knot past the vertices
    if (statusFailed()) return;
    if (viewRbandRendLayer()) {
        EDIT_SCOPE scope(*this);
        // The window is built once per drag and kept between moves. The previous move left the
        // knot's copies at the place now held in old, so replaceInWindow() finds them again. A
        // window still holding other positions would not match, hence the rebuild when knot_picked
        // is set.
        if (knot_picked || !edit_window) {
            knot_picked = FALSE;
            _initForEditing();
            if (statusFailed() || !edit_window) return;
            drag_closed = isClosed();
            drag_walk_mode = seg_walk_mode;
        } else {
            // The last scope put the curve's own closed byte and walk mode back, so a reused
            // window needs the values noted when it was built.
            setBodyFlag(CLOSED_OFFSET, drag_closed);
            seg_walk_mode = drag_walk_mode;
        }
        if (!scope.install()) return;
        setStrlineWord(0, 0);
        _calBBox();
        if (statusFailed()) return;
        viewBBox(damage);
        setStrlineWord(0, edit_strline_bits);
        // The first redraw deals with the outline at the old position and the second, after the
        // replacement, with the new one; the point must not change before the first.
        if (!_redrawRubberBand()) return;
        replaceInWindow(viewVertices(), old, position);
        _calBBox();
        if (statusFailed()) return;
        if (!_redrawRubberBand()) return;
    }
    // The knot itself moves (an earlier vertex at the same place stays).
    v = viewVertices();
    FLOAT_POINT moved = position;
    // The knot keeps its own flag; only its coordinates come from position.
    moved.flag = old.flag;
    v->setPointAt(k, moved);
    releaseIntersection();
    _calBBox();
}

// Finds the area a move would touch, without drawing or moving the curve's vertex: the window's
// bounds before and after the move, united and widened by a margin.
void POLYCUR::compKnotMoveDamage(const FLOAT_POINT& position, BBOX& damage) {
    ENGINE_ROUTINE;
    const float scale = viewRubberBandScale();
    // Three units of the scaled view, turned back into curve units and rounded up: scale 2 gives
    // 2, scale 0.5 gives 6. A scale of zero or less gives no margin.
    const float margin = scale > 0.0f ? std::ceil(3.0f / scale) : 0.0f;
    knot_picked = TRUE;  // the window changes here: the next move rebuilds it
    // Starts out empty, so an early return before the bounds are known reports no area.
    damage = BBOX(0, 0, -1, -1);
    if (!viewVertices()) return;
    FLOAT_POINT old;
    viewVertexAt(viewKnotIndex(), old);
    if (statusFailed()) return;
    {
        // The inner block ends the scope before the last status test, so the curve is whole again
        // and a failure while restoring is noticed too.
        EDIT_SCOPE scope(*this);
        if (!_installWindowForDamage(scope, damage)) return;
        replaceInWindow(viewVertices(), old, position);
        _calBBox();
        if (statusFailed()) return;
        BBOX after;
        viewBBox(after);
        uniteInto(damage, after);
    }
    if (statusFailed() || isEmptyBox(damage)) return;
    const std::int32_t grow = truncateToInt32(margin);
    damage = BBOX(damage.top - grow, damage.left - grow, damage.right + grow, damage.bottom + grow);
}

// ---------------------------------------------------------------------------
// Delete and insert

void POLYCUR::deleteKnot(const LONG_POINT& point, BBOX& damage, const Boolean flag) {
    deleteKnot(FLOAT_POINT(point), damage, flag);
}

// Removes the vertex first from the window, for the damage box and the window's bits, then from
// the curve. straight settles the kind of the joined segment when the two segments meeting at the
// knot differ. Without a layer, damage is not reset: the new bounds are united with whatever the
// caller passed.
void POLYCUR::deleteKnot(const FLOAT_POINT& point, BBOX& damage, const Boolean straight) {
    ENGINE_ROUTINE;
    knot_moving = FALSE;
    const bool layer = viewRbandRendLayer() != nullptr;
    if (viewVertices()) {
        const std::int32_t n = viewVertices()->viewCount();
        const std::int32_t k = viewKnotIndex();
        if (layer) {
            if (!_redrawRubberBand()) return;
            const bool first = k == 0, last = k == n - 1;
            EDIT_SCOPE scope(*this);
            // A failure from here on puts the erased outline back.
            auto fail = [&] {
                // The curve must be back before the redraw, otherwise the window would be drawn in
                // place of its outline.
                scope.restore();
                if (statusFailed()) openLevel();
                _redrawRubberBand();
            };
            _initForEditing();
            if (statusFailed()) return fail();
            if (!scope.install()) return fail();
            setStrlineWord(0, 0);
            _calBBox();
            if (statusFailed()) return fail();
            viewBBox(damage);
            setStrlineWord(0, edit_strline_bits);
            std::uint32_t* window_bits[FLAG_SETS] = {&edit_strline_bits, &edit_invisible_bits, &edit_bezline_bits};
            // savedClosed() is asked because _initForEditing() may have cleared the closed byte.
            // These cases delete straight from the window; the ends of an open curve hold repeated
            // points and are rebuilt below.
            if (scope.savedClosed() || seg_walk_mode == -1 || (!first && !last)) {
                const std::int32_t before = viewVertices()->viewCount();
                _deleteKnot(point);
                if (statusFailed()) return fail();
                const std::int32_t after = viewVertices() ? viewVertices()->viewCount() : 0;
                if (after < before) {
                    // The window's own bits follow its points; the straight
                    // bit before the knot is decided as the curve's is.
                    const std::int32_t j = viewKnotIndex();
                    // In the numbering after the deletion. For j = 0 the point before is the last
                    // one, whose old bit lies one higher: with 3 points left, prev is 2 and its
                    // old bit is 3.
                    const std::int32_t prev = j > 0 ? j - 1 : after - 1;
                    for (int set = 0; set < FLAG_SETS; ++set) {
                        const std::uint32_t bits = *window_bits[set];
                        std::uint32_t shifted = 0;
                        for (std::int32_t i = 0; i < after; ++i)
                            shifted = withBit(shifted, i, bitOf(bits, i < j ? i : i + 1));
                        if (set == STRLINE_SET && prev >= 0 &&
                            bitOf(bits, prev < j ? prev : prev + 1) != bitOf(bits, j))
                            shifted = withBit(shifted, prev, straight ? 1u : 0u);
                        *window_bits[set] = shifted;
                    }
                }
            } else {
                // An end knot of an open curve: the window one point shorter.
                FLOAT_POINT_ARRAY* w = viewVertices();
                // Positions in the old window to copy. For the first knot 0, 0, 0, 1, 2, 3 becomes
                // 1, 1, 1, 2, 3, so the new first knot is again repeated three times. For the last
                // of ten, 6, 7, 8, 9, 9 becomes 6, 7, 8, 8.
                static constexpr std::int32_t FROM_FIRST[5] = {3, 3, 3, 4, 5};
                static constexpr std::int32_t FROM_LAST[4] = {0, 1, 2, 2};
                const std::int32_t* from = first ? FROM_FIRST : FROM_LAST;
                const std::int32_t count = first ? 5 : 4;
                if (w->viewCount() < (first ? 6 : 5)) return fail();
                FLOAT_POINT_ARRAY* shorter = newPointArray(count, LOC_DELETE);
                if (!shorter) return fail();
                std::uint32_t shifted[FLAG_SETS] = {0, 0, 0};
                for (std::int32_t j = 0; j < count; ++j) {
                    shorter->setPointAt(j, scaledVertex(w, from[j], 1.0f));
                    for (int set = 0; set < FLAG_SETS; ++set)
                        shifted[set] = withBit(shifted[set], j, bitOf(*window_bits[set], from[j]));
                }
                _installVertices(shorter);
                _calBBox();
                for (int set = 0; set < FLAG_SETS; ++set) *window_bits[set] = shifted[set];
            }
            knot_index = k;  // the shape's own index again
            // Called here rather than left to the destructor, so that a failure in recomputing the
            // bounds is caught by the next test before the curve loses its vertex.
            scope.restore();
            if (statusFailed()) return fail();
        }
        // The vertex goes from the curve itself; its bits follow.
        const Boolean closed = isClosed();
        _deleteKnot(point);
        if (statusFailed()) {
            openLevel();
            _redrawRubberBand();
            return;
        }
        const std::int32_t m = viewVertices() ? viewVertices()->viewCount() : 0;
        if (m < n) {
            const std::int32_t kd = viewKnotIndex();
            const std::int32_t prev = kd > 0 ? kd - 1 : n - 1;  // in the old numbering
            // The segment that now starts at the vertex before the knot: the
            // common bit, or the caller's choice when they differ (with a
            // layer, for a closed curve or an inner knot).
            const bool decide = layer && (closed || (kd != 0 && kd != n - 1));
            // Both bits are read before shiftFlagsDown(), which overwrites the knot's bit.
            const Boolean kept = _viewStrlineFlag(prev);
            const Boolean decided = kept == _viewStrlineFlag(kd) ? kept : (straight ? TRUE : FALSE);
            shiftFlagsDown(kd, n);
            if (m == 0) {
                _clearStrlineFlags();
            } else if (decide && decided) {
                // The same segment in the new numbering. For n = 6 and knot 0 of a closed curve,
                // the vertex before was 5 and is now m - 1 = 4.
                _setStrlineFlag(kd > 0 ? kd - 1 : m - 1);
            } else if (decide) {
                _clearStrlineFlag(kd > 0 ? kd - 1 : m - 1);
            }
            _calBBox();
        }
    } else {
        _clearStrlineFlags();
        _calBBox();
    }
    if (statusFailed()) return;
    BBOX box;
    viewBBox(box);
    uniteInto(damage, box);
    _redrawRubberBand();
}

// Inserts the point into the window first, to show it, then into the curve itself. damage is set
// only with a layer, to the window's bounds before the insertion.
void POLYCUR::addKnotBetween(const LONG_POINT& start_pt, const LONG_POINT& end_pt, const LONG_POINT& new_knot_pt,
                             BBOX& damage) {
    ENGINE_ROUTINE;
    knot_moving = FALSE;
    if (!viewVertices()) return;
    if (viewLoopCount() > 1) {
        // Refused (-9402) before anything is drawn or changed.
        _addKnotBetween(start_pt, end_pt, new_knot_pt);
        return;
    }
    const std::int32_t n = viewVertices()->viewCount();
    // Room for the bits that move up, before anything changes.
    if (!growFlagsFor(n + 1, LOC_ADD)) return;
    if (viewRbandRendLayer()) {
        EDIT_SCOPE scope(*this);
        if (!_installWindowForDamage(scope, damage)) return;
        if (!_redrawRubberBand()) return;
        _addKnotBetween(start_pt, end_pt, new_knot_pt);
        if (statusFailed()) return;
        const std::int32_t j = viewKnotIndex();
        if (j >= 0) {
            // The window's bits from the new point on move up.
            std::uint32_t* window_bits[FLAG_SETS] = {&edit_strline_bits, &edit_invisible_bits, &edit_bezline_bits};
            for (int set = 0; set < FLAG_SETS; ++set) {
                const std::uint32_t bits = *window_bits[set];
                std::uint32_t shifted = 0;
                // The same rule as shiftFlagsUp(): positions up to j keep their bit and later ones
                // take the bit below.
                for (std::int32_t i = 0; i < 32; ++i) shifted = withBit(shifted, i, bitOf(bits, i <= j ? i : i - 1));
                *window_bits[set] = shifted;
                setFlagWord(set, 0, shifted);
            }
        }
        if (!_redrawRubberBand()) return;
    }
    // The scope has ended, so this works on the real vertices and also replaces the window's knot
    // index with the curve's own.
    _addKnotBetween(start_pt, end_pt, new_knot_pt);
    if (statusFailed()) return;
    const std::int32_t k = viewKnotIndex();
    if (k >= 0) shiftFlagsUp(k, n + 1);
}

// ---------------------------------------------------------------------------
// Form tests and the ray intersection

Boolean POLYCUR::isCircle() {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v || v->viewCount() != 12) return FALSE;
    auto diameter = [&](std::int32_t k) { return distance(scaledVertex(v, k, 1.0f), scaledVertex(v, k + 6, 1.0f)); };
    const float d = diameter(0);
    if (!(d >= 1.0f)) return FALSE;
    for (std::int32_t k = 1; k <= 5; ++k)
        if (!(std::fabs(diameter(k) - d) <= 1.0f)) return FALSE;
    return TRUE;
}

Boolean POLYCUR::isEllipse() {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v || v->viewCount() != 12) return FALSE;
    float a = 0.0f, b = 0.0f;
    // Only the diameters 0 to 6 and 3 to 9 are taken as axes. One must run along x and the other
    // along y; a length of 1 or less in both directions sets no coefficient and so fails the test
    // after the loop.
    for (std::int32_t k : {0, 3}) {
        const FLOAT_POINT p = scaledVertex(v, k, 1.0f), q = scaledVertex(v, k + 6, 1.0f);
        const float dx = q.x - p.x, dy = q.y - p.y;
        if (!(std::fabs(dx) <= 1.0f || std::fabs(dy) <= 1.0f)) return FALSE;  // not axis-parallel
        const float coefficient = 0.5f / (dx * dx + dy * dy);
        if (std::fabs(dx) > 1.0f) {
            if (a != 0.0f) return FALSE;  // both diameters along x
            a = coefficient;
        } else if (std::fabs(dy) > 1.0f) {
            if (b != 0.0f) return FALSE;
            b = coefficient;
        }
    }
    if (a == 0.0f || b == 0.0f) return FALSE;
    for (std::int32_t i = 0; i < 12; ++i) {
        const FLOAT_POINT p = scaledVertex(v, i, 1.0f);
        if (!(std::fabs(1.0f - a * p.x * p.x - b * p.y * p.y) <= 1.0f)) return FALSE;
    }
    return TRUE;
}

void POLYCUR::initForIntersection(const LONG_POINT& anchor_pt) {
    ENGINE_ROUTINE;
    ANALYTIC_SHAPE::initForIntersection(anchor_pt);
    if (statusFailed()) return;
    // Cleared on each call, as the vertices may have changed form since the last one.
    circle_flag = FALSE;
    ellipse_flag = FALSE;
    if (isCircle()) {
        circle_flag = TRUE;
        BBOX box;
        viewBBox(box);
        // The box is inclusive: left 10 and right 109 make a width of 100 and a radius of 50. The
        // sum is done in 64 bits so that extreme coordinates cannot overflow.
        radius = isEmptyBox(box) ? 0 : static_cast<std::int32_t>((std::int64_t{box.right} - box.left + 1) / 2);
        return;
    }
    if (isEllipse()) {
        BBOX box;
        viewBBox(box);
        // An ellipse without a box has no axes to work with: the general
        // case takes it (no 0 / 0 below).
        if (!isEmptyBox(box)) {
            ellipse_flag = TRUE;
            const float width = static_cast<float>(std::int64_t{box.right} - box.left + 1);
            const float height = static_cast<float>(std::int64_t{box.bottom} - box.top + 1);
            major_along_x = height < width ? TRUE : FALSE;
            semi_major = (major_along_x ? width : height) * 0.5f;
            semi_minor = (major_along_x ? height : width) * 0.5f;
            semi_minor_squared = semi_minor * semi_minor;
            // Width 200 and height 100 give semi-axes 100 and 50, and (10000 - 2500) / 10000 =
            // 0.75. Equal sides give 0, which makes the distance the same in all directions.
            ecc_squared = (semi_major * semi_major - semi_minor_squared) / (semi_major * semi_major);
            return;
        }
    }
    const std::int32_t n = viewNumVertices();
    // This member is shared with the edit window, where _initForEditing() sets it too.
    edit_vertex_count = n;
    isect_table_size = n + 2;
}

void POLYCUR::viewIntersection(const LONG_POINT& start_pt, const LONG_POINT& end_pt, FLOAT_POINT& intersection_pt,
                               Boolean& is_intersecting) {
    ENGINE_ROUTINE;
    if (circle_flag) {
        // For a circle or an ellipse x carries a distance from the centre, not a coordinate; y is
        // left alone and is_intersecting is FALSE.
        intersection_pt.x = static_cast<float>(radius);
        is_intersecting = FALSE;
        return;
    }
    const std::int64_t dx = std::int64_t{end_pt.x} - start_pt.x;
    const std::int64_t dy = std::int64_t{end_pt.y} - start_pt.y;
    if (ellipse_flag) {
        is_intersecting = FALSE;
        if (dx == 0 && dy == 0) {
            intersection_pt.x = semi_major;
            return;
        }
        float c = 0.0f;
        if (dx != 0 && dy != 0) {
            const double r = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
            // The cosine of the angle between the ray and the major axis. Its sign does not
            // matter, as only the square is used.
            c = static_cast<float>(major_along_x ? dx / r : -dy / r);
        } else if (dy == 0) {
            c = major_along_x ? (dx > 0 ? 1.0f : -1.0f) : 0.0f;
        } else {
            c = major_along_x ? 0.0f : -1.0f;
        }
        // With semi-axes 100 and 50, a ray along the major axis gives sqrt(2500 / 0.25) = 100, and
        // one across it sqrt(2500 / 1) = 50.
        intersection_pt.x = std::sqrt(semi_minor_squared / (1.0f - c * c * ecc_squared));
        return;
    }
    const std::int32_t h = polystrDirectionKey(static_cast<float>(dx), static_cast<float>(dy));
    const std::int32_t* table = viewIntersectionTable();
    const std::int32_t n = viewNumVertices();
    // Held to both the size noted by initForIntersection() and the table's actual size, so the
    // search cannot read past its end; no table or no vertices means no entries.
    const std::int32_t size = table && n > 0 ? std::min(isect_table_size, viewIntersectionTableSize()) : 0;
    const bool ascending = viewIntersectionOrientation() != 0;
    // Entries are pairs of segment and direction key, sorted up or down according to the
    // orientation. The search stops at the first key not before h and takes the entry preceding
    // it: keys 10, 20, 30 and h = 25 stop at the third and use the second. Stopping at the first
    // entry uses that one; running off the end is reported as an error.
    std::int32_t found = 0;
    while (found < size && (ascending ? table[2 * found + 1] < h : table[2 * found + 1] > h)) ++found;
    const std::int32_t s = found < size ? table[2 * (found > 0 ? found - 1 : 0)] : -1;
    if (s < 0 || s >= n) {
        reportError(POLYCUR_NO_INTERSECTING_LINE, MSG_POLYCUR_NO_INTERSECTING_LINE, LOC_INTERSECTION);
        return;
    }
    const FLOAT_POINT_ARRAY* v = viewVertices();
    // The neighbours wrap round the vertex array, so the first and last segments also get four
    // points.
    const FLOAT_POINT before = scaledVertex(v, s > 0 ? s - 1 : n - 1, 1.0f);
    const FLOAT_POINT start = scaledVertex(v, s, 1.0f);
    const FLOAT_POINT end = scaledVertex(v, (s + 1) % n, 1.0f);
    const FLOAT_POINT after = scaledVertex(v, (s + 2) % n, 1.0f);
    // The straight bit is tested first, so it wins when a segment has the Bezier-line bit as well.
    if (_viewStrlineFlag(s)) {
        STRLINE line;
        line.setEnds(start, end);
        line.viewIntersection(start_pt, end_pt, intersection_pt, is_intersecting);
    } else if (_viewBezlineFlag(s)) {
        BEZIER_LINE line;
        line.setPoints(before, start, end, after);
        line.viewIntersection(start_pt, end_pt, &intersection_pt, &is_intersecting);
    } else {
        CURLINE line;
        line.setPoints(before, start, end, after);
        line.viewIntersection(start_pt, end_pt, &intersection_pt, &is_intersecting);
    }
}
