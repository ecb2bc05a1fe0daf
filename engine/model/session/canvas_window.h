// CANVAS_WINDOW: the engine side of a picture window, the base of the edit
// controller. It owns the window's canvas and grid layer, forwards zoom
// requests to the canvas, and passes the canvas's requests (window buffer,
// repaints, scroll range and position, inverting lines) to the window's pane
// (CanvasPane), turning the canvas's zoomed coordinates into window
// coordinates on the way.
//
// The nine event handlers, one per kind of input event record, are the
// controller's: in the order kind 9, motion, key, multi-click, kind 5, drag,
// exit, up, down.
//
// Failures: -48401 "Grid Layer Not Set" from the grid operations of a window
// without a grid layer; 1 at setBaseRendLayer when the canvas or grid cannot
// be made (the window is then left without either).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/points.h"
#include "engine/geometry/base/q418_event.h"

class CanvasDoc;
class CanvasPane;
class GRID_LAYER;
class PICTURE;
class Q418_CANVAS;
class RBAND_REND_LAYER;
class REND_LAYER;

inline constexpr Status_Code CANVAS_WINDOW_NO_GRID = -48401;
inline constexpr const char* MSG_CANVAS_WINDOW_NO_GRID = "Grid Layer Not Set";

class CANVAS_WINDOW {
public:
    // An object the edit controller keeps with its window; the window owns
    // it and deletes it after the canvas.
    class OWNED_OBJECT {
    public:
        virtual ~OWNED_OBJECT() = default;
    };

    // The window of a pane showing a document (either may be null).
    CANVAS_WINDOW(CanvasPane* view, CanvasDoc* document) noexcept;
    // The pane is told it has no canvas; the grid layer, the canvas and the
    // controller's owned object go, in this order.
    virtual ~CANVAS_WINDOW();
    CANVAS_WINDOW(const CANVAS_WINDOW&) = delete;
    CANVAS_WINDOW& operator=(const CANVAS_WINDOW&) = delete;

    virtual void handleEvent(AUX_EVENT& event) = 0;
    virtual void handleEvent(MOTION_EVENT& event) = 0;
    virtual void handleEvent(VL_KEY_EVENT& event) = 0;
    virtual void handleEvent(MULTI_CLICK_EVENT& event) = 0;
    virtual void handleEvent(ENTER_EVENT& event) = 0;
    virtual void handleEvent(DRAG_EVENT& event) = 0;
    virtual void handleEvent(EXIT_EVENT& event) = 0;
    virtual void handleEvent(UP_EVENT& event) = 0;
    virtual void handleEvent(DOWN_EVENT& event) = 0;
    // A notification from the picture the window shows (the automation
    // calls of lens and animation libraries use it); nothing happens.
    virtual void notify(std::int32_t code) { (void)code; }

    // Shows the picture: a grid layer and a canvas of the pane's canvas size
    // (centred with centre), the pane told its canvas, the first zoom made.
    void setBaseRendLayer(PICTURE* picture, Boolean centre);
    // The same for any render layer (a picture's rubber-band layer or none).
    void showRendLayer(REND_LAYER* layer, RBAND_REND_LAYER* rband, Boolean centre);
    Q418_CANVAS* viewWindowCanvas() const noexcept { return window_canvas_; }
    PICTURE* viewBaseRendLayer() const noexcept { return base_rend_layer_; }
    PICTURE* viewDocumentPicture() const noexcept { return document_picture_; }
    CanvasPane* viewPane() const noexcept { return window_view_; }
    const BBOX& viewScrollBBox() const noexcept { return scroll_box_; }

    // ----- Grid
    void viewGridLayer(GRID_LAYER** grid_layer_ptr_ptr);
    void showGrid();
    void hideGrid();
    void viewGridState(Boolean* shown);

    // ----- Zoom, each followed by the pane's after-zoom update
    void zoomBy(std::int32_t delta);
    void zoomByAt(std::int32_t delta, const LONG_POINT& p);
    void zoomByFactor(float f);
    void zoomByFactorAt(float f, const LONG_POINT& p);
    void setZoom(std::int32_t level);

    // ----- Services for the canvas (zoomed coordinates)
    void viewWindowBuffer(std::uint8_t** buffer);
    void newWindowBuffer(std::int32_t width, std::int32_t height, std::uint8_t** buffer);
    void useWindowBuffer(std::uint8_t* buffer);
    void invalidate(const BBOX& zoomed);
    void invalidateAll();
    void setScrollPosition(const LONG_POINT& p);
    void setScrollRange(std::int32_t width, std::int32_t height);
    void drawLines(const LONG_POINT* points, std::int32_t count, std::int32_t pen_width, std::int16_t style);
    void drawPolylines(const LONG_POINT* points, const std::int32_t* counts, std::int32_t polylines,
                       std::int32_t pen_width, std::int16_t style);

    // ----- The object owned for the controller (null: none); setting one
    // deletes the one held before.
    void setOwnedObject(std::unique_ptr<OWNED_OBJECT> object) noexcept { owned_object_ = std::move(object); }
    OWNED_OBJECT* viewOwnedObject() const noexcept { return owned_object_.get(); }

    // ----- Current window, tool outline, cursor
    void makeCurrent() noexcept { current_ = TRUE; }
    void clearCurrent() noexcept { current_ = FALSE; }
    Boolean isCurrentWindow() const noexcept { return current_; }
    void showToolOutline();
    void hideToolOutline();
    Boolean isToolOutlineShown() const noexcept { return outline_shown_; }
    // The cursor chosen by the cursor manager: its name goes to the pane,
    // which shows the real cursor (nothing without a pane or a cursor).
    void setCursor(const class VL_CURSOR* cursor);

protected:
    // Zoomed point to window point.
    LONG_POINT toWindow(const LONG_POINT& p) const noexcept;
    void afterZoom();

    BBOX scroll_box_;
    Q418_CANVAS* window_canvas_ = nullptr;  // owned
    GRID_LAYER* grid_layer_ = nullptr;      // owned
    PICTURE* base_rend_layer_ = nullptr;
    PICTURE* document_picture_ = nullptr;
    Boolean current_ = TRUE;
    Boolean outline_shown_ = FALSE;
    CanvasDoc* window_document_ = nullptr;
    CanvasPane* window_view_ = nullptr;
    std::unique_ptr<OWNED_OBJECT> owned_object_;
};
