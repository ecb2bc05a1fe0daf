// CONTROLLED_BEZIER_CUR: editing while drawing (moving knots and handles,
// inserting and deleting knots) and the one-step undo and redo.
#include <cmath>

#include "engine/geometry/curves/bezier_cntrl_line.h"
#include "engine/geometry/curves/controlled_bezier_cur.h"

// ---------------------------------------------------------------------------
// What shows a knot

void CONTROLLED_BEZIER_CUR::toggleAround(std::int32_t i, bool with_end_dot) {
    // Callers run this twice around setEntries. The first call reads the old triple from the
    // stored entries and takes its pieces away, and the second reads the new triple and puts its
    // pieces up. Changing the entries before the first call would leave the old pieces standing.
    ENGINE_ROUTINE;
    TRIPLE a, b, c;
    if (knot_count_ == 1) {
        _loadTriple(0, a);
        if (with_end_dot) toggleDot(a.knot);
        return;
    }
    if (i == 0) {
        // The pair (0, 1) toggles the dot of knot 1 only; knot 0's dot goes
        // with it here.
        _loadTriple(0, a);
        _loadTriple(1, b);
        _showPreviewPair(a, b);
        if (statusFailed()) return;
        if (with_end_dot) toggleDot(a.knot);
        return;
    }
    // For i above 0 the pair (i - 1, i) brings the dot of knot i with it, so with_end_dot has no
    // effect here. The pair (i, i + 1) also flips the dot of knot i + 1, which the caller's second
    // call flips back.
    _loadTriple(i - 1, a);
    _loadTriple(i, b);
    _showPreviewPair(a, b);
    if (statusFailed() || i == knot_count_ - 1) return;
    _loadTriple(i + 1, c);
    _showPreviewPair(b, c);
}

void CONTROLLED_BEZIER_CUR::_moveKnot(std::int32_t i, const FLOAT_POINT& p) {
    ENGINE_ROUTINE;
    // The shift is measured from current_ but applied to the handles stored in entry i, so
    // current_ must hold the old knot i on entry. Example: knot (10, 10) with out handle (14, 10),
    // moved to (13, 12), gives dx = 3 and dy = 2, and the handle goes to (17, 12).
    const float dx = p.x - current_.knot.x, dy = p.y - current_.knot.y;
    current_.knot = FLOAT_POINT(p.x, p.y);
    markKnotsShown(FALSE);
    _releaseArrays();
    toggleAround(i, true);
    if (statusFailed()) return;
    TRIPLE t;
    _loadTriple(i, t);
    t.knot = FLOAT_POINT(p.x, p.y);
    t.out = FLOAT_POINT(t.out.x + dx, t.out.y + dy);
    t.in = FLOAT_POINT(t.in.x + dx, t.in.y + dy);
    setEntries(i, t);
    toggleAround(i, true);
    if (statusFailed()) return;
    _replaceControlLine(t.out, t.knot, t.in);
    // last_ and previous_ are copies of the final two triples and must follow each change of those
    // entries, because appending and deleting at the end read them instead of the entries.
    if (i == knot_count_ - 1) last_ = t;
    if (i == knot_count_ - 2) previous_ = t;
    current_ = t;
}

void CONTROLLED_BEZIER_CUR::dragKnot(const FLOAT_POINT& p) {
    ENGINE_ROUTINE;
    const std::int32_t i = selected_knot_;
    if (i < 0 || i >= knot_count_) return;
    if (i == knot_count_ - 1) last_.knot = p;
    _moveKnot(i, p);
    if (statusFailed()) return;
    // Redo of a moved knot passes after_ to setTriple, so it is read back from the entries with
    // the shifted handles included.
    _loadTriple(i, after_);
    if (i == knot_count_ - 2) previous_ = after_;
    _rebuildArrays();
}

void CONTROLLED_BEZIER_CUR::setTriple(std::int32_t i, const TRIPLE& t) {
    ENGINE_ROUTINE;
    if (i < 0 || i >= knot_count_) return;
    markKnotsShown(FALSE);
    _releaseArrays();
    // The old pieces go while entry i still holds the old triple. Undo and redo of a knot move
    // come through here with before_ and after_.
    toggleAround(i, true);
    if (statusFailed()) return;
    setEntries(i, t);
    toggleAround(i, true);
    if (statusFailed()) return;
    if (i == knot_count_ - 1) last_ = t;
    if (i == knot_count_ - 2) previous_ = t;
    shown_knot_ = selected_knot_ = i;
    current_ = t;
    _replaceControlLine(t.out, t.knot, t.in);
    if (statusFailed()) return;
    _rebuildArrays();
}

// ---------------------------------------------------------------------------
// Handles

// The follow rule: with U the dragged handle's old offset from the knot, V
// its new one and W the opposite handle's, read as complex numbers, the
// opposite becomes k + W V / U, so that the pair turns and scales about the
// knot as one (a pair through the knot stays so, and the ratio of the two
// lengths stays). A dragged handle that lay on its knot gives no turn: the
// opposite then keeps its length and points away from the new handle; with
// the new handle (or the opposite) on the knot it stays where it is.
namespace {

FLOAT_POINT followRule(const FLOAT_POINT& k, const FLOAT_POINT& old_handle, const FLOAT_POINT& new_handle,
                       const FLOAT_POINT& opposite) {
    const float ux = old_handle.x - k.x, uy = old_handle.y - k.y;
    const float vx = new_handle.x - k.x, vy = new_handle.y - k.y;
    const float wx = opposite.x - k.x, wy = opposite.y - k.y;
    const float uu = ux * ux + uy * uy;
    // The exact zero test guards the division by uu further down. Here only the opposite's length
    // w is used: with V = (3, 4), v is 5, and with w = 10 the opposite lands at k - (6, 8).
    if (uu == 0.0f) {
        const float v = std::sqrt(vx * vx + vy * vy);
        const float w = std::sqrt(wx * wx + wy * wy);
        if (v == 0.0f || w == 0.0f) return FLOAT_POINT(opposite.x, opposite.y);
        return FLOAT_POINT(k.x - vx * w / v, k.y - vy * w / v);
    }
    // c is the real part of W / U and s is its imaginary part with the sign reversed, hence the +
    // and - in the result. Example with k at the origin: U = (2, 0), W = (0, 1), V = (0, 4) give
    // uu = 4, c = 0, s = -0.5 and the result (-2, 0), so W has made the same quarter turn and
    // doubling as U.
    const float c = (wx * ux + wy * uy) / uu;
    const float s = (uy * wx - ux * wy) / uu;
    return FLOAT_POINT(k.x + (c * vx + s * vy), k.y + (c * vy - s * vx));
}

}  // namespace

FLOAT_POINT CONTROLLED_BEZIER_CUR::_followOppositeIn(const FLOAT_POINT& old_out, const FLOAT_POINT& new_out) const {
    // Knot and opposite handle come from current_, so current_ must still hold the triple from
    // before the handle moved.
    return followRule(current_.knot, old_out, new_out, current_.in);
}

FLOAT_POINT CONTROLLED_BEZIER_CUR::_followOppositeOut(const FLOAT_POINT& old_in, const FLOAT_POINT& new_in) const {
    return followRule(current_.knot, old_in, new_in, current_.out);
}

void CONTROLLED_BEZIER_CUR::_moveHandle(const FLOAT_POINT& p, Boolean follow, Boolean use_saved) {
    ENGINE_ROUTINE;
    // Handles belong to the knot whose control line is shown, which need not be the selected knot
    // that dragKnot moves.
    const std::int32_t f = shown_knot_;
    if (f < 0 || f >= knot_count_) return;
    _releaseArrays();
    // The pairs that contain knot f; its dot stays.
    if (knot_count_ > 1) toggleAround(f, false);
    if (statusFailed()) return;
    TRIPLE t;
    _loadTriple(f, t);
    // This refreshes current_ from the entries before the follow rule reads its knot and opposite
    // handle.
    current_ = t;
    const FLOAT_POINT point(p.x, p.y);
    if (hit_handle_ == 0) {
        const FLOAT_POINT old = t.out;
        t.out = point;
        // Undo and redo supply the opposite handle instead of running the rule backwards. The rule
        // can't always be reversed: a handle dragged onto its knot has V = 0, which puts the
        // opposite on the knot too, and its old length and direction are then lost.
        if (follow) t.in = use_saved ? FLOAT_POINT(saved_opposite_.x, saved_opposite_.y) : _followOppositeIn(old, point);
    } else {
        const FLOAT_POINT old = t.in;
        t.in = point;
        if (follow) t.out = use_saved ? FLOAT_POINT(saved_opposite_.x, saved_opposite_.y) : _followOppositeOut(old, point);
    }
    setEntries(f, t);
    current_ = t;
    if (knot_count_ > 1) toggleAround(f, false);
    if (statusFailed()) return;
    _replaceControlLine(t.out, t.knot, t.in);
    if (f == knot_count_ - 1) last_ = t;
    if (f == knot_count_ - 2) previous_ = t;
}

void CONTROLLED_BEZIER_CUR::dragHandle(const FLOAT_POINT& p, bool follow) {
    ENGINE_ROUTINE;
    // The step is recorded before the move, so that toggleLastStep can tell whether the opposite
    // handle has to be restored as well.
    last_step_ = follow ? STEP_HANDLE_FOLLOWED : STEP_HANDLE_MOVED;
    _moveHandle(p, follow ? TRUE : FALSE, FALSE);
    if (statusFailed()) return;
    TRIPLE t;
    _loadTriple(shown_knot_, t);
    after_.out = t.out;
    after_.in = t.in;
    _rebuildArrays();
}

// ---------------------------------------------------------------------------
// Inserting

void CONTROLLED_BEZIER_CUR::_insertKnotAfter(const TRIPLE& t) {
    ENGINE_ROUTINE;
    const std::int32_t j = selected_knot_;
    // The new knot needs a right neighbour. After the last knot nothing happens here, and
    // _appendKnotWithPreview does that case.
    if (j < 0 || j + 1 >= knot_count_) return;
    _releaseArrays();
    TRIPLE a, b;
    _loadTriple(j, a);
    _loadTriple(j + 1, b);
    if (j + 1 == knot_count_ - 1) previous_ = t;
    // The old segment goes first, then its two replacements come. Each pair flips the dot of its
    // second knot, so b's dot goes with (a, b), t's dot appears with (a, t), and b's dot returns
    // with (t, b).
    _showPreviewPair(a, b);
    if (statusFailed()) return;
    _showPreviewPair(a, t);
    if (statusFailed()) return;
    _showPreviewPair(t, b);
    if (statusFailed()) return;
    insertEntries(j + 1, t);
    if (statusFailed()) return;
    ++knot_count_;
    // The selection moves on to the new knot. Undo therefore steps selected_knot_ back before
    // deleting, so that a redo inserts into the same gap.
    selected_knot_ = j + 1;
    knot_drag_ = FALSE;
    shown_knot_ = j + 1;
    _rebuildArrays();
    if (statusFailed()) return;
    _showKnotControlLine();
}

void CONTROLLED_BEZIER_CUR::shapeInsertedHandles(const FLOAT_POINT& p) {
    ENGINE_ROUTINE;
    const std::int32_t j = shown_knot_;
    if (j < 1 || j + 1 >= knot_count_) return;
    TRIPLE a, t, c;
    _loadTriple(j - 1, a);
    _loadTriple(j, t);
    _loadTriple(j + 1, c);
    _showPreviewPair(a, t);
    if (statusFailed()) return;
    _showPreviewPair(t, c);
    if (statusFailed()) return;
    t.out = FLOAT_POINT(p.x, p.y);
    // The in handle mirrors the out handle through the knot: knot (10, 10) and p = (13, 11) give
    // in = (7, 9).
    t.in = FLOAT_POINT(2.0f * t.knot.x - p.x, 2.0f * t.knot.y - p.y);
    cntrl_line_->setPoint(t.out, 0);
    if (statusFailed()) return;
    cntrl_line_->setPoint(t.in, 2);
    if (statusFailed()) return;
    setEntries(j, t);
    _showPreviewPair(a, t);
    if (statusFailed()) return;
    _showPreviewPair(t, c);
    if (statusFailed()) return;
    // Redo of an insertion inserts before_, so the handles shaped here must be copied into it.
    before_.out = t.out;
    before_.in = t.in;
    current_.out = t.out;
    current_.in = t.in;
    if (j == knot_count_ - 2) {
        previous_.out = t.out;
        previous_.in = t.in;
    }
    _rebuildArrays();
}

void CONTROLLED_BEZIER_CUR::_appendKnotWithPreview(const TRIPLE& t) {
    ENGINE_ROUTINE;
    handle_drag_ = 0;
    knot_drag_ = FALSE;
    undo_state_ = 0;
    before_ = t;
    // The new segment starts at the old last_, so it has to be drawn before last_ is passed on to
    // previous_ and replaced.
    _showPreviewPair(last_, t);
    if (statusFailed()) return;
    previous_ = last_;
    last_ = t;
    current_ = t;
    _appendKnot(t);
    if (statusFailed()) return;
    _rebuildArrays();
    if (statusFailed()) return;
    _replaceControlLine(t.out, t.knot, t.in);
}

void CONTROLLED_BEZIER_CUR::_insertKnotBeforeFirst(const TRIPLE& t) {
    ENGINE_ROUTINE;
    TRIPLE first;
    _loadTriple(0, first);
    _showPreviewPair(t, first);
    if (statusFailed()) return;
    // The pair toggled the old first knot's dot, which stays; the new first
    // knot gets one.
    toggleDot(first.knot);
    toggleDot(t.knot);
    insertEntries(0, t);
    if (statusFailed()) return;
    ++knot_count_;
    shown_knot_ = 0;
    current_ = t;
    // With two knots the new first knot is also the second last. With more knots previous_ stays
    // valid, since inserting in front doesn't change which knots come last.
    if (knot_count_ == 2) previous_ = t;
    _rebuildArrays();
    if (statusFailed()) return;
    _replaceControlLine(t.out, t.knot, t.in);
}

// ---------------------------------------------------------------------------
// Deleting

void CONTROLLED_BEZIER_CUR::_deleteBezierKnot(std::int32_t i) {
    ENGINE_ROUTINE;
    const std::int32_t n = knot_count_;
    // A single remaining knot is not deleted here, so the curve keeps at least one.
    if (n < 2 || i < 0 || i >= n) return;
    _releaseArrays();
    TRIPLE gone;
    _loadTriple(i, gone);
    // Noted before shown_knot_ and the entries change, because the branches below renumber both.
    const bool was_shown = shown_knot_ == i;
    auto dropLine = [this] {
        removeControlLine();
        handle_drag_ = 0;
        knot_drag_ = FALSE;
    };
    if (n == 2) {
        TRIPLE a, b;
        _loadTriple(0, a);
        _loadTriple(1, b);
        // This pair takes away the dot of knot 1 as well. That is already right when knot 1 is
        // deleted, so only the deletion of knot 0 needs the two extra toggles.
        _showPreviewPair(a, b);
        if (statusFailed()) return;
        if (i == 0) {
            // The remaining knot keeps a dot, the deleted one none.
            toggleDot(a.knot);
            toggleDot(b.knot);
        }
        before_ = gone;
        removeEntries(i);
        // Entry 0 is now the remaining knot whichever one was deleted, and last_ and previous_
        // both become it.
        _loadTriple(0, last_);
        previous_ = last_;
        if (was_shown) dropLine();
        shown_knot_ = 0;
        knot_count_ = 1;
    } else if (i == n - 1) {
        TRIPLE a;
        _loadTriple(i - 1, a);
        _showPreviewPair(a, gone);
        if (statusFailed()) return;
        before_ = gone;
        removeEntries(i);
        if (was_shown) {
            // When the deleted last knot had the control line, the line passes to its left
            // neighbour instead of disappearing as in the other branches.
            current_ = a;
            _replaceControlLine(a.out, a.knot, a.in);
            if (statusFailed()) return;
            shown_knot_ = i - 1;
        }
        last_ = previous_;
        // Here n is at least 3 and i is n - 1, so i - 2 is not negative. Example: deleting knot 3
        // of 4 makes knot 2 the last and knot 1 the previous.
        _loadTriple(i - 2, previous_);
        knot_count_ = n - 1;
        handle_drag_ = 0;
        knot_drag_ = FALSE;
    } else if (i > 0) {
        TRIPLE a, c;
        _loadTriple(i - 1, a);
        _loadTriple(i + 1, c);
        _showPreviewPair(a, gone);
        if (statusFailed()) return;
        _showPreviewPair(gone, c);
        if (statusFailed()) return;
        _showPreviewPair(a, c);
        if (statusFailed()) return;
        before_ = gone;
        removeEntries(i);
        knot_count_ = n - 1;
        if (i == n - 2) previous_ = a;
        if (was_shown) dropLine();
    } else {
        TRIPLE b;
        _loadTriple(1, b);
        _showPreviewPair(gone, b);
        if (statusFailed()) return;
        toggleDot(gone.knot);
        toggleDot(b.knot);
        before_ = gone;
        removeEntries(0);
        knot_count_ = n - 1;
        if (was_shown) dropLine();
    }
    // Knots behind the deleted one have moved down by one. With n == 2 the index was already set
    // to 0 above.
    if (n > 2 && shown_knot_ > i) --shown_knot_;
    _rebuildArrays();
}

// ---------------------------------------------------------------------------
// Undo and redo

void CONTROLLED_BEZIER_CUR::toggleLastStep() {
    ENGINE_ROUTINE;
    // 0 means the last step is in effect and 1 that it has been undone. The state flips only on
    // success, so after a failure the same direction is tried again.
    if (undo_state_ == 0) {
        _undoLastStep();
        if (!statusFailed()) undo_state_ = 1;
    } else if (undo_state_ == 1) {
        _redoLastStep();
        if (!statusFailed()) undo_state_ = 0;
    }
}

void CONTROLLED_BEZIER_CUR::_undoLastStep() {
    ENGINE_ROUTINE;
    switch (last_step_) {
        case STEP_INSERTED:
            --selected_knot_;
            // _deleteBezierKnot stores the removed triple in before_, and the redo inserts it
            // again from there.
            _deleteBezierKnot(shown_knot_);
            break;
        case STEP_APPENDED:
            _deleteBezierKnot(shown_knot_);
            break;
        case STEP_KNOT_MOVED:
            setTriple(selected_knot_, before_);
            break;
        case STEP_HANDLE_MOVED:
            _moveHandle(hit_handle_ == 0 ? before_.out : before_.in, FALSE, FALSE);
            break;
        case STEP_HANDLE_FOLLOWED:
            saved_opposite_ = hit_handle_ == 0 ? before_.in : before_.out;
            _moveHandle(hit_handle_ == 0 ? before_.out : before_.in, TRUE, TRUE);
            break;
        case STEP_DELETED: {
            const std::int32_t i = selected_knot_;
            if (i == 0) {
                _insertKnotBeforeFirst(before_);
            } else if (i == knot_count_) {
                _appendKnotWithPreview(before_);
            } else {
                // _insertKnotAfter works behind the selection and then selects the new knot, so
                // selected_knot_ is back at i for the redo, which deletes that index.
                selected_knot_ = i - 1;
                _insertKnotAfter(before_);
            }
            break;
        }
        case STEP_TERMINATED:
            UnterminateConstruction();
            return;
        default:
            return;
    }
    // _moveHandle releases the arrays without rebuilding them, so the handle steps depend on this
    // call.
    if (!statusFailed() && knots_) _rebuildArrays();
}

void CONTROLLED_BEZIER_CUR::_redoLastStep() {
    ENGINE_ROUTINE;
    switch (last_step_) {
        case STEP_INSERTED:
            _insertKnotAfter(before_);
            break;
        case STEP_APPENDED:
            _appendKnotWithPreview(before_);
            break;
        case STEP_KNOT_MOVED:
            setTriple(selected_knot_, after_);
            break;
        case STEP_HANDLE_MOVED:
            _moveHandle(hit_handle_ == 0 ? after_.out : after_.in, FALSE, FALSE);
            break;
        case STEP_HANDLE_FOLLOWED:
            saved_opposite_ = hit_handle_ == 0 ? after_.in : after_.out;
            _moveHandle(hit_handle_ == 0 ? after_.out : after_.in, TRUE, TRUE);
            break;
        case STEP_DELETED:
            _deleteBezierKnot(selected_knot_);
            break;
        case STEP_TERMINATED:
            _terminateConstruction();
            return;
        default:
            return;
    }
    if (!statusFailed() && knots_) _rebuildArrays();
}
