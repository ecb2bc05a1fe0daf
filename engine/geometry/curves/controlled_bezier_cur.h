// CONTROLLED_BEZIER_CUR (class id 317, the poly-curve's body 80 and links
// 36): the Bezier curve the Bezier tool builds from input events. The user
// places knots one by one, pulls out each new knot's handles by dragging,
// moves knots and handles, inserts (Shift on the outline) and deletes (Alt
// on a knot) knots, undoes or redoes the last step, and ends with a double
// click or Enter, which closes the curve. The finished shape is an ordinary
// closed POLYCUR in Bezier form: knots in the vertex array, in-handles in
// link 7, out-handles in link 8. The class stores nothing of its own.
//
// A triple is (out-handle, knot, in-handle) of one knot, in this order; the
// segment from knot i to knot i + 1 runs through out-handle i and in-handle
// i + 1.
//
// Life: idle (a fresh duplicate of the prototype) -> drawing (from the first
// press: three editable point lists, a control line for the shown knot, a
// preview pair per segment and a dot per knot in the rubber-band layer) ->
// terminated (closed curve; lists, previews, dots and control line gone;
// still "under construction" until the tool runs the construction-end hook,
// endConstruction) -> finished. Undoing the termination reopens the drawing
// (UnterminateConstruction) and draws its previews, dots and control line
// again, so that a later termination erases exactly what is shown.
//
// Invariants while drawing: the three lists hold knot-count entries; the
// previous and last triples are the list entries of the last two knots
// (both the first knot's with one knot); the current triple is the shown
// knot's; every knot carries one dot and every segment one preview pair.
//
// Display (all through the rubber-band layer of the curve, inverting): a
// preview pair (A, B) is the curve momentarily made of the two knots A and
// B, drawn both ways, with a dot toggled at B's knot; a second call with the
// same triples erases it. Dots are at (s x, s y), s the view scale (screen
// pixels per picture unit: 1 / the canvas's zoom factor, 1.0 without a
// canvas). Hit tests use squares of 3 screen pixels.
//
// Events (the modifier codes of modifier_codes.h: 16 Shift in either word,
// -1 Alt in the first): a press selects a knot, presses a handle of the
// shown knot, inserts on the outline (Shift, two knots or more), deletes a
// knot (Alt, two knots or more) or appends a knot; drags move what the press
// took (Alt at the drag makes the opposite handle follow); a release ends
// the gesture; a double click or Enter terminates; exit does nothing. While
// the tool manager's current tool is a temporary zoom (76, 77) or pan (81)
// tool, presses go to it (zoom performs itself, pan scrolls) and nothing of
// the curve changes. The cursor query reads Shift and Alt from the
// platform's KeyState.
//
// One-step undo (toggleLastStep): the last step (0 inserted, 1 appended, 2
// knot moved, 3 handle moved, 4 handle moved with its opposite, 5 knot
// deleted, 6 terminated) can be undone (undo state 0 -> 1) and redone (1 ->
// 0); state 2 until the first step (the first knot is no step).
//
// Failures: 1 "The process has run out of virtual memory" at the locations
// of _startConstruction, duplicate and UnterminateConstruction; every step
// returns at the first failure, and the next rebuild of the arrays brings
// them back in line with the lists.
#pragma once

#include <cstdint>

#include "engine/geometry/curves/polyline.h"

class BEZIER_CNTRL_LINE;
class BRED;
class POINT_LIST;
class Q418_CANVAS;

// Cursor resource ids answered by viewCursorId.
inline constexpr std::int32_t BEZIER_CURSOR_PLAIN = 256;
inline constexpr std::int32_t BEZIER_CURSOR_INSERT = 270;
inline constexpr std::int32_t BEZIER_CURSOR_DELETE = 272;
inline constexpr std::int32_t BEZIER_CURSOR_SHIFT_ALT_HANDLE = 273;
inline constexpr std::int32_t BEZIER_CURSOR_HANDLE = 274;
inline constexpr std::int32_t BEZIER_CURSOR_SHIFT_ALT_KNOT = 283;
inline constexpr std::int32_t BEZIER_CURSOR_FOLLOW = 284;

class CONTROLLED_BEZIER_CUR : public POLYCUR {
public:
    static constexpr Otype CLASS_ID = 317;

    // (out-handle, knot, in-handle) of one knot.
    struct TRIPLE {
        FLOAT_POINT out;
        FLOAT_POINT knot;
        FLOAT_POINT in;
    };
    enum LAST_STEP : std::uint32_t {
        STEP_INSERTED = 0,
        STEP_APPENDED = 1,
        STEP_KNOT_MOVED = 2,
        STEP_HANDLE_MOVED = 3,
        STEP_HANDLE_FOLLOWED = 4,
        STEP_DELETED = 5,
        STEP_TERMINATED = 6,
        STEP_NONE = 100
    };

    // The factory's constructor: closed flag 1 for a fresh curve.
    explicit CONTROLLED_BEZIER_CUR(const ImplConstr& ic);
    // A fresh curve (no file) takes the closed flag; knots allowed; idle
    // construction state; the session's current edit window and its canvas
    // (either may be absent). VERSION_CONTROL (317, 80, 36).
    CONTROLLED_BEZIER_CUR(Boolean closed, const ImplConstr& ic);
    // Releases what a drawing still holds: the lists, and the control line
    // (taken out of its layer first).
    ~CONTROLLED_BEZIER_CUR() override;

    // ----- Virtual operations

    // The construction-end hook: segment-walk mode -1, not under
    // construction, the poly-curve's progress counter, all-straight override
    // and rubber band as on a fresh curve, cached loops dropped.
    void endConstruction() override;
    Boolean isUnderConstruction() override { return under_way_; }
    void handleEvent(DRAG_EVENT& event) override;
    void handleEvent(VL_KEY_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(MULTI_CLICK_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(EXIT_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(UP_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(DOWN_EVENT& event, Boolean* is_geom_completed_ptr) override;
    using POLYCUR::handleEvent;
    // A fresh idle curve of the same shape (construction state not copied).
    void duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;

    // ----- Commands and queries of the tool, the window and the document

    // Under way: terminates and answers TRUE; otherwise FALSE.
    Boolean completeConstruction();
    // The cursor resource id for the mouse at point (see the top). Its hit
    // tests change no field of the curve.
    std::int32_t viewCursorId(const FLOAT_POINT& point);
    std::int16_t viewUndoState() const noexcept { return undo_state_; }
    // State 0: undo, state 1; state 1: redo, state 0; state 2: nothing.
    void toggleLastStep();
    // Begins a drawing at the first point.
    void _startConstruction(const FLOAT_POINT& first_point);
    // Reopens a terminated curve (the undo of the termination).
    void UnterminateConstruction();

    // ----- The construction state (for the tool and the tests)

    std::int32_t viewKnotCount() const noexcept { return knot_count_; }
    // Knot i's entries from the lists; FALSE past them.
    Boolean viewTriple(std::int32_t i, TRIPLE& out);
    std::uint32_t viewLastStep() const noexcept { return last_step_; }
    std::int32_t viewSelectedKnot() const noexcept { return selected_knot_; }
    std::int32_t viewShownKnot() const noexcept { return shown_knot_; }
    std::int32_t viewHitHandle() const noexcept { return hit_handle_; }
    const TRIPLE& viewCurrentTriple() const noexcept { return current_; }
    BEZIER_CNTRL_LINE* viewControlLine() const noexcept { return cntrl_line_; }
    float viewScale() const noexcept { return view_scale_; }
    BRED* viewEditWindow() const noexcept { return edit_window_; }

    // ----- Steps shared by drawing and editing

    void _rebuildArrays();
    void _releaseArrays();
    void _showPreviewPair(const TRIPLE& a, const TRIPLE& b);
    void _replaceControlLine(const FLOAT_POINT& out, const FLOAT_POINT& knot, const FLOAT_POINT& in);
    void _showKnotControlLine();
    Boolean _findKnotAt(const FLOAT_POINT& point, std::int32_t* index);
    Boolean _findHandleAt(const FLOAT_POINT& point, std::int32_t* handle);
    void _loadTriple(std::int32_t i, TRIPLE& out);
    void _appendKnot(const TRIPLE& t);

    // ----- Editing (controlled_bezier_cur_edit.cpp)

    void _moveKnot(std::int32_t i, const FLOAT_POINT& p);
    void _moveHandle(const FLOAT_POINT& p, Boolean follow, Boolean use_saved);
    // The opposite handle that follows a dragged out-handle (in-handle): the
    // pair turns and scales about the knot as one (see the source).
    FLOAT_POINT _followOppositeIn(const FLOAT_POINT& old_out, const FLOAT_POINT& new_out) const;
    FLOAT_POINT _followOppositeOut(const FLOAT_POINT& old_in, const FLOAT_POINT& new_in) const;
    void _insertKnotAfter(const TRIPLE& t);
    void _insertKnotBeforeFirst(const TRIPLE& t);
    void _appendKnotWithPreview(const TRIPLE& t);
    void _deleteBezierKnot(std::int32_t i);

private:
    void initState();
    void recomputeScale();
    // Toggles the dot of a knot (picture coordinates).
    void toggleDot(const FLOAT_POINT& knot);
    // Control line out of the layer and deleted (none: nothing).
    void removeControlLine();
    void _terminateConstruction();
    void _undoLastStep();
    void _redoLastStep();
    // Knot i's list entries := t, displayed as a move is (pairs and dot
    // erased and drawn again, its control line shown).
    void setTriple(std::int32_t i, const TRIPLE& t);
    // Erases (or draws) what shows knot i: the pairs that touch it, and its
    // dot when it is an end knot or the only one.
    void toggleAround(std::int32_t i, bool with_end_dot);
    // The press on a curve under construction.
    void pressWhileDrawing(const DOWN_EVENT& event);
    void shapeLastHandles(const FLOAT_POINT& p);
    void shapeInsertedHandles(const FLOAT_POINT& p);
    void dragKnot(const FLOAT_POINT& p);
    void dragHandle(const FLOAT_POINT& p, bool follow);
    // The outline hit test at 2 screen pixels (the knot scale := the view
    // scale); *segment := the segment hit.
    Boolean outlineHit(const FLOAT_POINT& point, std::int32_t* segment);
    // Whether a temporary tool takes the event (and passes it on).
    bool passedToTemporaryTool(Otype event_type, Q418_EVENT& event);
    // List helpers.
    void setEntries(std::int32_t i, const TRIPLE& t);
    void insertEntries(std::int32_t i, const TRIPLE& t);
    void removeEntries(std::int32_t i);
    void deleteLists() noexcept;

    Boolean under_way_ = FALSE;
    std::int32_t knot_count_ = 0;
    float view_scale_ = 1.0f;
    POINT_LIST* knots_ = nullptr;  // owned
    POINT_LIST* outs_ = nullptr;   // owned
    POINT_LIST* ins_ = nullptr;    // owned
    std::int32_t selected_knot_ = 0;
    std::int32_t shown_knot_ = 0;
    std::int32_t hit_handle_ = 0;
    TRIPLE current_;
    TRIPLE previous_;
    TRIPLE last_;
    FLOAT_POINT saved_opposite_;
    TRIPLE before_;
    TRIPLE after_;
    BEZIER_CNTRL_LINE* cntrl_line_ = nullptr;  // owned
    BRED* edit_window_ = nullptr;              // not owned
    Q418_CANVAS* canvas_ = nullptr;            // not owned
    Boolean button_down_ = FALSE;
    Boolean knot_drag_ = FALSE;
    std::int16_t handle_drag_ = 0;
    Boolean inserted_ = FALSE;
    std::uint32_t last_step_ = STEP_NONE;
    std::int16_t undo_state_ = 2;
};

// Registers the load constructor of class 317 with the class factory.
void registerBezierCurveClass();
