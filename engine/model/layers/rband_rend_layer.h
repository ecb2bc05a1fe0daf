// RBAND_REND_LAYER and RBAND_CANVAS_LAYER: the outlines drawn over a picture
// on every window that shows it, never into its pixels: the outline of a
// shape being drawn by a tool, selection and lens outlines, and the knots of
// shapes being edited.
//
// Protocol.
// 1. Every picture owns one RBAND_REND_LAYER. It keeps the registered shapes
//    in one SHAPE_LIST per kind (kind 1 tools and selection, 2 lens
//    outlines, 3 knot editing; list 1 is made with the layer, the others on
//    demand up to the kind asked for). The lists do not own their shapes.
// 2. Every canvas of the picture owns one drawer, an RBAND_CANVAS_LAYER,
//    which registers itself with the layer when made and leaves when deleted.
//    The canvas gives it its display scale and its visible zoomed box (the
//    drawing box) at every zoom change and view move.
// 3. Drawing inverts: drawing a shape a second time erases it. The layer
//    keeps every visible shape drawn exactly once on every canvas. A pass
//    draws a shape once on every drawer; a shape registered under several
//    kinds is drawn under the lowest of them only.
// 4. Kind 1 shapes carry a group index (GEOM_COMP::rband_group): a new shape
//    gets the largest of the list plus one, a replacing shape takes the
//    replaced one's. Members of one group are drawn once by a repaint, and
//    removing one of them erases nothing while another remains.
// 5. hide() erases every visible shape, show() draws them again; while hidden
//    only shapes with GEOM_COMP::rband_always_drawn are drawn. Knots are not
//    touched by show and hide.
// 6. What every window shows is also kept headless, in a record: every pass
//    toggles the shape's outline (and its knots when the shape shows them)
//    in the record once, whether there are drawers or not, and a knot marker
//    toggles a dot. The pass that takes a shape off the windows (removal,
//    the old shape of a replacement) leaves it not drawn: a shape drawn in
//    steps (a freehand stroke) is on the windows whole, however many partial
//    redraws it took. A repaint (redrawAllIn) restores what the record says
//    and changes nothing in it; a clipped pass (redrawShapeIn) counts as a
//    whole one. Tests and tools without a window read the record.
//
// Outlines travel through one process-wide POINT_ARRAY of 1024 points, batch
// by batch, to the canvas's drawPolylines: width 1, dashed for a shape with
// the dashed flag; knots are 5-pixel dots (a zero-length line with pen width
// 5 per knot).
//
// Failures: 1 "The process has run out of virtual memory" at the constructor
// (the layer is then left without lists) and at addShape (the shape is taken
// out again); a shape whose outline or knots fail to load stops being drawn
// there, with the failure left on the status stack.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/points.h"

class GEOM_COMP;
class Q418_CANVAS;
class RBAND_CANVAS_LAYER;
class SHAPE_LIST;

inline constexpr Ordinal RBAND_KIND_SELECTION = 1;
inline constexpr Ordinal RBAND_KIND_LENS = 2;
inline constexpr Ordinal RBAND_KIND_KNOT_EDITING = 3;

// Pen styles handed to the canvas's line drawing.
inline constexpr std::int16_t RBAND_PEN_SOLID = 0;
inline constexpr std::int16_t RBAND_PEN_DASHED = 1;
inline constexpr std::int32_t RBAND_KNOT_PEN_WIDTH = 5;
// The points of the shared outline buffer.
inline constexpr std::int32_t RBAND_POINT_BATCH = 1024;

class RBAND_REND_LAYER {
public:
    // What the windows show now (the record, protocol 6).
    enum class ITEM_KIND { OUTLINE, KNOTS, DOT };
    struct DRAWN_ITEM {
        ITEM_KIND kind;
        const GEOM_COMP* shape;  // OUTLINE and KNOTS
        FLOAT_POINT point;       // DOT, zoomed
    };

    // List 1, no drawers, shown. 1 when memory runs out.
    RBAND_REND_LAYER();
    // The lists go (not the shapes); drawers still registered forget the layer.
    virtual ~RBAND_REND_LAYER();
    RBAND_REND_LAYER(const RBAND_REND_LAYER&) = delete;
    RBAND_REND_LAYER& operator=(const RBAND_REND_LAYER&) = delete;

    // Called by the drawer's constructor and destructor.
    void addDrawer(RBAND_CANVAS_LAYER* drawer);
    void removeDrawer(RBAND_CANVAS_LAYER* drawer);
    std::int32_t viewDrawerCount() const noexcept { return drawers_.viewCount(); }

    // The list of a kind; null for kind 0 or a kind with no list yet.
    SHAPE_LIST* viewShapeList(Ordinal kind);
    // How many lists there are (kinds 1 to that number).
    std::int32_t viewShapeListCount() const noexcept { return lists_.viewCount(); }

    // Registers the shape under the kind (protocol 1, 4): taken out first
    // when already there, appended (a kind-1 replace_same takes the place of
    // the first same-shaped member, drawing nothing), given this layer, and
    // drawn on every canvas unless it is under a lower kind.
    void addShape(GEOM_COMP* shape, Ordinal kind, Boolean replace_same);
    // Takes the shape out of the kind's list and erases it unless a lower
    // kind or a group member still shows it; under a higher kind it stays
    // drawn, unless the current picture's updates are suspended (then it
    // leaves kind 2 too and is erased). Nothing for a null or unregistered
    // shape.
    void removeShape(GEOM_COMP* shape, Ordinal kind);
    void removeAllShapes(Ordinal kind);
    // new_shape takes old_shape's place (and group) under the kind; old is
    // erased and new drawn unless old is under a lower kind.
    void replaceShape(GEOM_COMP* old_shape, GEOM_COMP* new_shape, Ordinal kind);
    // With draw TRUE and the shape registered: the outline is marked stale
    // and the shape drawn once more on every canvas (erasing it when drawn).
    // Callers use it in pairs around a change. With draw FALSE: nothing.
    void redrawShape(GEOM_COMP* shape, Boolean draw);
    // The same clipped to a box in picture coordinates, outline not marked.
    void redrawShapeIn(GEOM_COMP* shape, const BBOX& picture_box, Boolean draw);
    // Draws (or erases) the knots of a registered shape on every canvas.
    void drawKnotsOf(GEOM_COMP* shape);
    // A single 5-pixel knot marker at a zoomed point on every canvas.
    void drawKnotMarkAt(const FLOAT_POINT& point);
    // Every list emptied and every shape told it has no layer, nothing drawn
    // (the owner is going and its windows with it).
    void dropAllShapes();
    // Erase / draw every visible shape once (protocol 5); hide twice is hide
    // once, show without hide does nothing.
    void hide();
    void show();
    Boolean isHidden() const noexcept { return hidden_; }
    // A drawer's window repainted a zoomed box: every visible shape drawn in
    // it (kind by kind, list order) on that drawer alone.
    void redrawAllIn(RBAND_CANVAS_LAYER* drawer, const BBOX& box);

    // ----- Queries
    Boolean isRegistered(const GEOM_COMP* shape, Ordinal kind);
    // The first shape registered under a kind (null: none).
    GEOM_COMP* viewFirstShape(Ordinal kind);
    // The drawer a pass is at (null between passes).
    RBAND_CANVAS_LAYER* viewCurrentDrawer() const noexcept { return current_drawer_; }
    // The record (protocol 6).
    Boolean isOutlineDrawn(const GEOM_COMP* shape);
    Boolean areKnotsDrawn(const GEOM_COMP* shape);
    Boolean isDotDrawn(const FLOAT_POINT& point);
    std::int32_t viewDrawnCount() const noexcept { return drawn_.viewCount(); }
    // Toggles of the record so far.
    std::int32_t viewDrawCalls() const noexcept { return draw_calls_; }

    // For the drawers: whether a shape is drawn at all now (hidden rule) and
    // whether its knots follow its outline.
    Boolean isDrawable(const GEOM_COMP* shape) const noexcept;
    Boolean isRedrawingAll() const noexcept { return redraw_all_; }

private:
    // The shapes of a kind, in list order (empty without a list or after a
    // failure).
    std::vector<GEOM_COMP*> membersOf(Ordinal kind);
    Boolean isUnderLowerKind(const GEOM_COMP* shape, Ordinal kind);
    Boolean isUnderHigherKind(const GEOM_COMP* shape, Ordinal kind);
    Boolean isRegisteredAnywhere(const GEOM_COMP* shape);
    // Lists appended until there are kind of them.
    void makeListsUpTo(Ordinal kind, const char* location);
    // One pass: the shape drawn once on every drawer and toggled in the
    // record; a pass that takes the shape off the windows (erasing) leaves
    // it not drawn in the record.
    void pass(GEOM_COMP* shape, Boolean erasing = FALSE);
    // The clipped pass of redrawShapeIn.
    void passIn(GEOM_COMP* shape, const BBOX& picture_box);
    // Every visible shape once (show and hide).
    void passAllVisible();
    // visit(shape) for every shape a repaint draws, in its order.
    template <typename F>
    void forEachVisible(F&& visit);
    void toggle(ITEM_KIND kind, const GEOM_COMP* shape, const FLOAT_POINT& point);
    void forget(ITEM_KIND kind, const GEOM_COMP* shape);
    Boolean find(ITEM_KIND kind, const GEOM_COMP* shape, const FLOAT_POINT& point, LL_Member* member);
    template <typename F>
    void forEachDrawer(F&& draw);

    LINKED_LIST drawers_;  // RBAND_CANVAS_LAYER*, not owned
    LINKED_LIST lists_;    // SHAPE_LIST*, owned (list i holds kind i + 1)
    RBAND_CANVAS_LAYER* current_drawer_ = nullptr;
    Boolean hidden_ = FALSE;
    Boolean redraw_all_ = FALSE;
    LINKED_LIST drawn_;  // DRAWN_ITEM*, owned
    std::int32_t draw_calls_ = 0;
};

// The drawer of one canvas.
class RBAND_CANVAS_LAYER {
public:
    // Registers with the layer (either may be null).
    RBAND_CANVAS_LAYER(Q418_CANVAS* canvas, RBAND_REND_LAYER* layer);
    virtual ~RBAND_CANVAS_LAYER();
    RBAND_CANVAS_LAYER(const RBAND_CANVAS_LAYER&) = delete;
    RBAND_CANVAS_LAYER& operator=(const RBAND_CANVAS_LAYER&) = delete;

    // The canvas's display scale and visible zoomed box.
    void setScale(float scale) noexcept { scale_ = scale; }
    float viewScale() const noexcept { return scale_; }
    void setDrawingBox(const BBOX& box) noexcept { box_ = box; }
    const BBOX& viewDrawingBox() const noexcept { return box_; }
    Q418_CANVAS* viewCanvas() const noexcept { return canvas_; }
    RBAND_REND_LAYER* viewRbandRendLayer() const noexcept { return layer_; }
    // The layer went first.
    void forgetLayer() noexcept { layer_ = nullptr; }

    // Outline and knots clipped to the drawing box (nothing when it is empty).
    void drawShape(GEOM_COMP* shape);
    // Clipped to box as well: a zoomed box, or with picture_coordinates a
    // picture box scaled by the drawer's scale first.
    void drawShapeIn(GEOM_COMP* shape, const BBOX& box, Boolean picture_coordinates);
    // The window repainted a zoomed box: the layer's shapes drawn in it.
    void paint(const BBOX& box);
    // The shape's knots when it shows them; one knot marker at a zoomed point.
    void drawKnots(GEOM_COMP* shape);
    void drawKnotMarkAt(const FLOAT_POINT& point);

private:
    void drawClipped(GEOM_COMP* shape, const BBOX& box);
    void drawOutline(GEOM_COMP* shape, const BBOX& clip, std::int16_t style);

    float scale_ = 1.0f;
    BBOX box_;
    Q418_CANVAS* canvas_ = nullptr;
    RBAND_REND_LAYER* layer_ = nullptr;
};

// The zoomed box drawShapeIn clips to for a picture box at a drawer scale
// (before the drawing box is applied).
BBOX rbandZoomedClip(const BBOX& picture_box, float scale) noexcept;
