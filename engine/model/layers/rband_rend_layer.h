// RBAND_REND_LAYER: the picture's layer that draws, on every canvas, the
// outlines of shapes under construction, selected regions and lenses, in
// inverting mode: drawing the same thing twice erases it.
//
// This is a minimal interface until the canvas layers land: nothing reaches
// a display. The layer keeps the set of what is drawn now (outlines, knots,
// dots); every draw toggles an item in that set, which is what inverting
// drawing amounts to, so tests read the set to see what a screen would show.
// Registered shapes are kept per kind (1 selection, 2 lenses, 3 knot editing).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"

class CANVAS_LAYER;
class GEOM_COMP;
class REND_LAYER;

inline constexpr Ordinal RBAND_KIND_SELECTION = 1;
inline constexpr Ordinal RBAND_KIND_LENS = 2;
inline constexpr Ordinal RBAND_KIND_KNOT_EDITING = 3;

class RBAND_REND_LAYER {
public:
    // What the layer shows now.
    enum class ITEM_KIND { OUTLINE, KNOTS, DOT };
    struct DRAWN_ITEM {
        ITEM_KIND kind;
        const GEOM_COMP* shape;  // OUTLINE and KNOTS
        FLOAT_POINT point;       // DOT, in screen units
    };

    RBAND_REND_LAYER() = default;
    ~RBAND_REND_LAYER();
    RBAND_REND_LAYER(const RBAND_REND_LAYER&) = delete;
    RBAND_REND_LAYER& operator=(const RBAND_REND_LAYER&) = delete;

    // Registers a shape under a kind, tells the shape its layer and draws it
    // (its knots too when it allows and shows them).
    void addShape(GEOM_COMP* shape, Ordinal kind, int flag);
    // Erases the shape and removes it from the kind's list; the shape then
    // has no layer.
    void removeShape(GEOM_COMP* shape, Ordinal kind);
    // Takes every shape of the kind off the layer as removeShape does.
    void removeAllShapes(Ordinal kind);
    // The new shape takes the old one's place (erased, then drawn).
    void replaceShape(GEOM_COMP* old_shape, GEOM_COMP* new_shape, Boolean redraw);
    // Draws a shape again (which erases it when it is drawn); with recompute
    // TRUE its rubber-band loading is ended first (endLoadRubberBand (TRUE)).
    void redrawShape(GEOM_COMP* shape, Boolean recompute);
    void redrawShapeIn(GEOM_COMP* shape, const BBOX& box, Boolean recompute);
    // Draws or takes away a shape's knots.
    void redrawKnots(GEOM_COMP* shape);
    // A dot of 5 pixels at a point in screen units (a second call erases it).
    void invertDot(const FLOAT_POINT& point);

    // What is drawn now.
    Boolean isOutlineDrawn(const GEOM_COMP* shape);
    Boolean areKnotsDrawn(const GEOM_COMP* shape);
    Boolean isDotDrawn(const FLOAT_POINT& point);
    std::int32_t viewDrawnCount() const noexcept { return drawn_.viewCount(); }
    // Whether a shape is registered under a kind.
    Boolean isRegistered(const GEOM_COMP* shape, Ordinal kind);
    // The first shape registered under a kind (null: none).
    GEOM_COMP* viewFirstShape(Ordinal kind);
    // Draw operations asked so far (each toggle counts).
    std::int32_t viewDrawCalls() const noexcept { return draw_calls_; }

    // ----- Shapes kept registered while not drawn (the selection tool's)

    // Registers a shape under a kind and tells it its layer, drawing nothing.
    void registerShape(GEOM_COMP* shape, Ordinal kind);
    // Erases every drawn outline and knots of the kind's shapes; they stay
    // registered.
    void eraseShapes(Ordinal kind);
    // Draws the outline of every shape of the kind that is not drawn.
    void drawShapes(Ordinal kind);

private:
    void toggle(ITEM_KIND kind, const GEOM_COMP* shape, const FLOAT_POINT& point);
    Boolean find(ITEM_KIND kind, const GEOM_COMP* shape, const FLOAT_POINT& point, LL_Member* member);
    LINKED_LIST* listOf(Ordinal kind) noexcept;
    // visit(shape) for every shape registered under the kind, the list's
    // cursor kept; stops at a failure.
    template <typename F>
    void forEachShape(Ordinal kind, F&& visit);

    LINKED_LIST drawn_;          // DRAWN_ITEM*, owned
    LINKED_LIST registered_[3];  // GEOM_COMP*, per kind
    std::int32_t draw_calls_ = 0;
};
