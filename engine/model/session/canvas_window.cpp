/*
 * Connects a pane, which does the real drawing and scrolling, with the canvas that renders a
 * picture for it. Showing a picture tears down the old canvas and grid layer, builds new ones and
 * hands the canvas to the pane; after that, zoom requests run from here to the canvas and on to
 * the pane. In the other direction the canvas asks for buffers, repaints, scrolling and lines, and
 * points and boxes to be drawn or repainted are shifted by the corner of the zoomed view first. A
 * missing pane or canvas is allowed: the call then does nothing or gives a neutral answer, whereas
 * a missing grid layer is reported by the grid calls, except the state query.
 */
#include "engine/model/session/canvas_window.h"

#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/canvas_services.h"
#include "engine/model/session/grid_layer.h"
#include "engine/model/session/q418_canvas.h"

namespace {
constexpr const char* LOC_SET_BASE = "CANVAS_WINDOW::setBaseRendLayer( PICTURE *, Boolean)";
constexpr const char* LOC_VIEW_GRID = "CANVAS_WINDOW::viewGridLayer( GRID_LAYER **grid_layer_ptr_ptr )";
constexpr const char* LOC_SHOW_GRID = "CANVAS_WINDOW::showGrid( )";
constexpr const char* LOC_HIDE_GRID = "CANVAS_WINDOW::hideGrid( )";
}  // namespace

CANVAS_WINDOW::CANVAS_WINDOW(CanvasPane* view, CanvasDoc* document) noexcept : window_document_(document), window_view_(view) {
    // The picture is read once, here; a document that changes its picture later does not change
    // this pointer.
    if (window_document_) document_picture_ = window_document_->viewPicture();
}

CANVAS_WINDOW::~CANVAS_WINDOW() {
    // The pane drops its canvas pointer first, so it cannot reach a canvas that is being deleted.
    if (window_view_) window_view_->setCanvas(nullptr);
    if (grid_layer_) grid_layer_->detach();
    delete grid_layer_;
    delete window_canvas_;
    window_canvas_ = nullptr;
    owned_object_.reset();
}

void CANVAS_WINDOW::setBaseRendLayer(PICTURE* picture, Boolean centre) {
    ENGINE_ROUTINE;
    showRendLayer(picture, picture ? picture->viewRbandRendLayer() : nullptr, centre);
    // This must follow showRendLayer, which clears base_rend_layer_ as its first act. On failure
    // the canvas is already gone, so the base layer is left null to agree with it.
    base_rend_layer_ = statusFailed() ? nullptr : picture;
}

void CANVAS_WINDOW::showRendLayer(REND_LAYER* picture, RBAND_REND_LAYER* rband, Boolean centre) {
    ENGINE_ROUTINE;
    // Brings the window back to having neither canvas nor grid. It serves both to clear the
    // previous picture and to undo a partial build, and it works on null members, so it can run at
    // any stage.
    auto drop = [this]() {
        if (window_view_) window_view_->setCanvas(nullptr);
        delete window_canvas_;
        window_canvas_ = nullptr;
        delete grid_layer_;
        grid_layer_ = nullptr;
    };
    drop();
    base_rend_layer_ = nullptr;
    // A null layer is a valid request: it leaves the window empty and reports no error.
    if (!picture) return;
    grid_layer_ = new (std::nothrow) GRID_LAYER;
    if (!grid_layer_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_BASE);
        return;
    }
    std::int32_t width = 0, height = 0;
    if (window_view_) window_view_->viewCanvasSize(&width, &height);
    window_canvas_ = new (std::nothrow)
        Q418_CANVAS(this, picture, grid_layer_, rband, width, height, centre);
    if (!window_canvas_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_BASE);
    // Catches both a failed allocation and a canvas that was allocated but reported an error while
    // being constructed.
    if (statusFailed()) {
        drop();
        return;
    }
    if (window_view_) window_view_->setCanvas(window_canvas_);
    // The box starts as the whole picture; setScrollPosition later moves it but keeps this size.
    scroll_box_ = window_canvas_->viewPictureBBox();
    window_canvas_->fitToWindow();
    // A failed first zoom also undoes everything, so the pane is told again that it has no canvas.
    if (statusFailed()) drop();
}

// ---------------------------------------------------------------------------
// Grid

void CANVAS_WINDOW::viewGridLayer(GRID_LAYER** grid_layer_ptr_ptr) {
    ENGINE_ROUTINE;
    *grid_layer_ptr_ptr = grid_layer_;
    // The caller's pointer has been set to null by now, so it is defined even when the error is
    // reported.
    if (!grid_layer_) reportError(CANVAS_WINDOW_NO_GRID, MSG_CANVAS_WINDOW_NO_GRID, LOC_VIEW_GRID);
}

void CANVAS_WINDOW::showGrid() {
    ENGINE_ROUTINE;
    if (!grid_layer_) {
        reportError(CANVAS_WINDOW_NO_GRID, MSG_CANVAS_WINDOW_NO_GRID, LOC_SHOW_GRID);
        return;
    }
    grid_layer_->setShown(TRUE);
}

void CANVAS_WINDOW::hideGrid() {
    ENGINE_ROUTINE;
    if (!grid_layer_) {
        reportError(CANVAS_WINDOW_NO_GRID, MSG_CANVAS_WINDOW_NO_GRID, LOC_HIDE_GRID);
        return;
    }
    grid_layer_->setShown(FALSE);
}

// Unlike showGrid and hideGrid, asking without a grid layer is no error: the answer is FALSE.
void CANVAS_WINDOW::viewGridState(Boolean* shown) {
    *shown = FALSE;
    if (grid_layer_) grid_layer_->isShown(shown);
}

// ---------------------------------------------------------------------------
// Zoom

void CANVAS_WINDOW::afterZoom() {
    // After a failed zoom the pane is not updated, and the error stays on the status stack for the
    // caller.
    if (window_view_ && !statusFailed()) window_view_->updateAfterZoom();
}

void CANVAS_WINDOW::zoomBy(std::int32_t delta) {
    if (!window_canvas_) return;
    window_canvas_->zoomBy(delta);
    afterZoom();
}

void CANVAS_WINDOW::zoomByAt(std::int32_t delta, const LONG_POINT& p) {
    if (!window_canvas_) return;
    window_canvas_->zoomByAt(delta, p);
    afterZoom();
}

void CANVAS_WINDOW::zoomByFactor(float f) {
    if (!window_canvas_) return;
    window_canvas_->zoomByFactor(f);
    afterZoom();
}

void CANVAS_WINDOW::zoomByFactorAt(float f, const LONG_POINT& p) {
    if (!window_canvas_) return;
    window_canvas_->zoomByFactorAt(f, p);
    afterZoom();
}

void CANVAS_WINDOW::setZoom(std::int32_t level) {
    if (!window_canvas_) return;
    window_canvas_->setZoom(level);
    afterZoom();
}

// ---------------------------------------------------------------------------
// Services for the canvas

LONG_POINT CANVAS_WINDOW::toWindow(const LONG_POINT& p) const noexcept {
    // Without a canvas there is no view to measure from, so the point comes back unchanged.
    // Otherwise, with a view whose left is 100 and top is 50, the zoomed point (130, 70) becomes
    // (30, 20).
    if (!window_canvas_) return p;
    const BBOX& view = window_canvas_->viewZoomedViewBBox();
    return LONG_POINT(p.x - view.left, p.y - view.top);
}

void CANVAS_WINDOW::viewWindowBuffer(std::uint8_t** buffer) { *buffer = window_view_ ? window_view_->viewWindowBuffer() : nullptr; }

void CANVAS_WINDOW::newWindowBuffer(std::int32_t width, std::int32_t height, std::uint8_t** buffer) {
    *buffer = window_view_ ? window_view_->newWindowBuffer(width, height) : nullptr;
}

void CANVAS_WINDOW::useWindowBuffer(std::uint8_t* buffer) {
    if (window_view_) window_view_->useWindowBuffer(buffer);
}

void CANVAS_WINDOW::invalidate(const BBOX& zoomed) {
    if (!window_view_ || !window_canvas_ || zoomed.isEmpty()) return;
    BBOX box;
    // Clipping to the visible part keeps the pane from being asked to repaint areas scrolled out
    // of view.
    zoomed.intersect(window_canvas_->viewZoomedViewBBox(), box);
    if (box.isEmpty()) return;
    const LONG_POINT corner = toWindow(LONG_POINT(box.left, box.top));
    // BBOX takes top, left, right, bottom, and its edges are inclusive, hence the minus 1. With
    // the view at left 100, top 50, a box of columns 120 to 139 and rows 60 to 69 becomes columns
    // 20 to 39 and rows 10 to 19.
    window_view_->invalidate(BBOX(corner.y, corner.x, corner.x + box.viewWidth() - 1, corner.y + box.viewHeight() - 1));
}

void CANVAS_WINDOW::invalidateAll() {
    if (window_canvas_) invalidate(window_canvas_->viewZoomedViewBBox());
}

void CANVAS_WINDOW::setScrollPosition(const LONG_POINT& p) {
    // The scroll box moves with the position and keeps its size.
    const std::int32_t dx = p.x - scroll_box_.left, dy = p.y - scroll_box_.top;
    scroll_box_ = BBOX(scroll_box_.top + dy, scroll_box_.left + dx, scroll_box_.right + dx, scroll_box_.bottom + dy);
    if (window_view_) window_view_->setScrollPosition(p);
}

void CANVAS_WINDOW::setScrollRange(std::int32_t width, std::int32_t height) {
    if (window_view_) window_view_->setScrollRange(width, height);
}

void CANVAS_WINDOW::drawLines(const LONG_POINT* points, std::int32_t count, std::int32_t pen_width,
                              std::int16_t style) {
    if (!window_view_ || count <= 0) return;
    std::vector<LONG_POINT> shown;
    try {
        // The points are converted into a copy because the caller's array is const.
        shown.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) shown.push_back(toWindow(points[i]));
    } catch (...) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "CANVAS_WINDOW::drawLines( )");
        return;
    }
    window_view_->drawLines(shown.data(), count, pen_width, style);
}

void CANVAS_WINDOW::drawPolylines(const LONG_POINT* points, const std::int32_t* counts, std::int32_t polylines,
                                  std::int32_t pen_width, std::int16_t style) {
    if (!window_view_ || polylines <= 0) return;
    std::int64_t total = 0;
    // The polylines lie end to end in points, so the sum of their counts is the number of points
    // to convert: counts of 3, 0 and 2 give 5. The sum is 64-bit so that many large counts cannot
    // overflow it.
    for (std::int32_t i = 0; i < polylines; ++i) total += counts[i] > 0 ? counts[i] : 0;
    std::vector<LONG_POINT> shown;
    try {
        shown.reserve(static_cast<std::size_t>(total));
        for (std::int64_t i = 0; i < total; ++i) shown.push_back(toWindow(points[i]));
    } catch (...) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "CANVAS_WINDOW::drawPolylines( )");
        return;
    }
    window_view_->drawPolylines(shown.data(), counts, polylines, pen_width, style);
}

void CANVAS_WINDOW::showToolOutline() {
    // The flag lets repeated calls draw just once, and hideToolOutline erases only what was shown.
    // It changes even without a pane.
    if (outline_shown_) return;
    outline_shown_ = TRUE;
    if (window_view_) window_view_->drawToolOutline();
}

void CANVAS_WINDOW::hideToolOutline() {
    if (!outline_shown_) return;
    outline_shown_ = FALSE;
    if (window_view_) window_view_->eraseToolOutline();
}
