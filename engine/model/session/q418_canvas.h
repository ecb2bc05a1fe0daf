// Q418_CANVAS: the off-screen display of one picture window.
//
// The canvas owns a buffer as large as the window's canvas area (the window
// gives it), composes into it what its canvas layers receive from their
// render layers (the picture as base layer, then the region, reveal and
// preview layers the window adds), shows it through one of twelve display
// modes at one of 31 zoom levels, and keeps the geometry between picture
// pixels, zoomed pixels and the scroll position.
//
// Coordinates. Zoomed coordinates are picture coordinates at level n
// (-15..15): n >= 0 multiplies by n + 1 (right and bottom then gain n, each
// picture pixel becoming an (n+1)-square block); n < 0 divides by 1 - n.
// Window coordinates are zoomed ones minus the top-left corner of the zoomed
// view box (the scroll position); a buffer row is a row of the view box.
//
// Buffers. Every buffer is canvas pixel type 1 (bytes A, R, G, B), rows
// top-down, canvas width x 4 bytes a row. While no added layer holds pixels
// the base layer writes straight into the window buffer; from the first one
// on every layer has a buffer of its own and the window buffer holds their
// composite (premultiplied over, in list order), transformed by the display
// mode. Outside the zoomed picture the window buffer shows the byte 192, the
// base layer's buffer 32 and every other layer's 128.
//
// A canvas made without a window (the zoom-only constructor) keeps a buffer
// of its own over the box given to setVisibleBBox, shown at level 0; it has
// no base layer, so its window buffer holds the added layers over nothing.
// Tests and tools that only need a zoom level or a few layers use it.
//
// Failures: -4901 "layer not found", -4903 "invalid display mode", 2 "Out of
// virtual memory" (layer buffers and resizing), 1 for objects that cannot be
// made; each leaves the state as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/points.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/pixels/kernels/pix_ops.h"

class CANVAS_WINDOW;
class GRID_LAYER;
class PIX_STORE;
class RBAND_CANVAS_LAYER;
class RBAND_REND_LAYER;
class REND_LAYER;

inline constexpr Status_Code CANVAS_LAYER_NOT_FOUND = -4901;
inline constexpr const char* MSG_CANVAS_LAYER_NOT_FOUND = "layer not found";
inline constexpr Status_Code CANVAS_BAD_DISPLAY_MODE = -4903;
inline constexpr const char* MSG_CANVAS_BAD_DISPLAY_MODE = "invalid display mode";
inline constexpr Status_Code CANVAS_OUT_OF_VIRTUAL_MEMORY = 2;
inline constexpr const char* MSG_CANVAS_OUT_OF_VIRTUAL_MEMORY = "Out of virtual memory";

inline constexpr std::int32_t CANVAS_MIN_ZOOM = -15;
inline constexpr std::int32_t CANVAS_MAX_ZOOM = 15;
inline constexpr std::uint8_t CANVAS_WINDOW_BACKGROUND = 192;
inline constexpr std::uint8_t CANVAS_BASE_BACKGROUND = 32;
inline constexpr std::uint8_t CANVAS_LAYER_BACKGROUND = 128;

// Picture box to zoomed box at level n (an empty box passes unchanged).
BBOX zoomedFromPicture(const BBOX& box, std::int32_t level) noexcept;
// Zoomed box to picture box at level n (an empty box passes unchanged).
BBOX pictureFromZoomed(const BBOX& box, std::int32_t level) noexcept;
// The display scale of a level: n + 1 for n >= 0, 1 / (1 - n) below.
double displayScale(std::int32_t level) noexcept;
// The level a display scale rounds to (the zoom-by-factor rule), clamped.
std::int32_t levelOfScale(double scale) noexcept;

// The per-pixel routine that rewrites the R, G, B bytes of n canvas pixels
// for a display mode (1: none).
using DisplayTransform = void (*)(std::uint8_t* pixels, std::size_t count);
DisplayTransform displayTransformOf(std::int32_t mode) noexcept;

class Q418_CANVAS {
public:
    // The canvas of a window for its base render layer (grid and rubber-band
    // layer may be null), canvas_width x canvas_height pixels; with centre
    // the picture starts centred in the window.
    Q418_CANVAS(CANVAS_WINDOW* window, REND_LAYER* base, GRID_LAYER* grid, RBAND_REND_LAYER* rband,
                std::int32_t canvas_width, std::int32_t canvas_height, Boolean centre);
    // A canvas without a window at a zoom level (see above).
    explicit Q418_CANVAS(std::int32_t zoom_level = 0);
    ~Q418_CANVAS();
    Q418_CANVAS(const Q418_CANVAS&) = delete;
    Q418_CANVAS& operator=(const Q418_CANVAS&) = delete;

    // The first zoom: the largest reduction that shows the whole picture.
    void fitToWindow();

    void setDisplayMode(std::int32_t mode);
    std::int32_t viewDisplayMode() const noexcept { return display_mode_; }

    // ----- Layers
    void addLayer(REND_LAYER* rend_layer_ptr, CANVAS_LAYER** cv_layer_ptr_ptr);
    void removeLayer(CANVAS_LAYER* cv_layer);
    // A layer obtained a buffer of its own / gave it up.
    void noteActiveLayer(CANVAS_LAYER* layer, std::uint8_t** buffer_ptr);
    void noteInactiveLayer(CANVAS_LAYER* layer, const BBOX& zoomed);
    CANVAS_LAYER* viewBaseLayer() const noexcept { return base_; }
    // The added layers, in list order.
    std::vector<CANVAS_LAYER*> viewLayers();
    // The added layer of the picture's region layer (null: none).
    CANVAS_LAYER* viewRegionCanvasLayer() const noexcept { return region_layer_; }

    // ----- Size, scrolling, zoom
    void noteSizeChanged();
    // Recomposes a zoomed box (every layer supplying it again) and shows it.
    void refreshArea(const BBOX& zoomed);
    // Shows a zoomed box whose pixels a layer has just supplied: composed and
    // invalidated, nothing asked again.
    void showArea(const BBOX& zoomed);
    // The whole view recomposed (the session's refresh of a canvas); the
    // calls are counted for those who watch the session's refreshes.
    void refreshDisplay() {
        ++refreshes_;
        refreshArea(view_box_);
    }
    std::int32_t viewRefreshCount() const noexcept { return refreshes_; }
    void scrollBy(std::int32_t dx, std::int32_t dy);
    void scrollTo(std::int32_t x, std::int32_t y);
    void resizeTo(std::int32_t width, std::int32_t height);
    void zoomBy(std::int32_t delta);
    void zoomByAt(std::int32_t delta, const LONG_POINT& p);
    void zoomByFactor(float f);
    void zoomByFactorAt(float f, const LONG_POINT& p);
    void setZoom(std::int32_t level);
    void endScroll(Boolean flag);
    void noteFastMode(Boolean on);

    // After the window painted a zoomed box: the rubber bands, then the grid
    // over it.
    void paintOverlays(const BBOX& zoomed);
    // The canvas's rubber-band drawer (null without a rubber-band layer); it
    // has the canvas's display scale and visible zoomed box.
    RBAND_CANVAS_LAYER* viewRbandCanvasLayer() const noexcept { return drawer_; }
    // The colour the window buffer shows at a picture point (R, G, B of the
    // colour; nothing outside the view).
    void viewDisplayedColor(const LONG_POINT& p, std::uint8_t rgb[3]) const noexcept;
    // Picture pixels per window pixel.
    float viewZoomFactor() const noexcept;
    std::int32_t viewZoomLevel() const noexcept { return level_; }
    REND_LAYER* viewBaseRendLayer() const noexcept { return base_rend_; }
    CANVAS_WINDOW* viewWindow() const noexcept { return window_; }

    // Forwarded to the window (zoomed coordinates).
    void drawLines(const LONG_POINT* points, std::int32_t count, std::int32_t pen_width, std::int16_t style);
    void drawPolylines(const LONG_POINT* points, const std::int32_t* counts, std::int32_t polylines,
                       std::int32_t pen_width, std::int16_t style);
    void invalidateAll();

    // ----- Geometry
    const BBOX& viewPictureBBox() const noexcept { return picture_box_; }
    const BBOX& viewWindowBBox() const noexcept { return window_box_; }
    const BBOX& viewZoomedPictureBBox() const noexcept { return zoomed_picture_box_; }
    const BBOX& viewZoomedViewBBox() const noexcept { return view_box_; }
    // The part of the picture the canvas shows, in picture pixels.
    const BBOX& viewVisibleBBox() const noexcept { return visible_picture_box_; }
    const BBOX& viewVisibleZoomedBBox() const noexcept { return visible_zoomed_box_; }
    const BBOX& viewDamageBBox() const noexcept { return damage_box_; }
    // A canvas without a window: it shows the box at level 0 from now on.
    void setVisibleBBox(const BBOX& box);

    // ----- Buffers
    std::uint8_t* viewWindowBuffer() const noexcept { return window_buffer_; }
    std::ptrdiff_t viewRowStride() const noexcept { return stride_; }
    std::size_t viewBufferSize() const noexcept { return buffer_size_; }
    // Whether the base layer has a buffer of its own (a canvas without a
    // base counts as having one).
    bool layersOwnBuffers() const noexcept;

    // ----- Fast mode (the edit controller reads these)
    Boolean isFastModeDisplay() const noexcept { return fast_mode_; }
    // The reduced-display store (null: none), made on leaving fast mode while
    // zoomed out; the base layer shares it.
    PIX_STORE* viewReducedStore() const noexcept { return reduced_; }
    Boolean isRefreshing() const noexcept { return refreshing_; }
    Boolean viewLastScrollEnd() const noexcept { return last_scroll_end_; }
    // The picture area the controller gathers for repainting while the
    // picture is in fast mode (empty at first): each addition grows it; the
    // controller's recording of a stroke repaints and resets it.
    const BBOX& viewPendingRepaintBBox() const noexcept { return pending_repaint_box_; }
    void addPendingRepaint(const BBOX& box) noexcept { pending_repaint_box_.expandToInclude(box); }
    void resetPendingRepaintBBox() noexcept { pending_repaint_box_ = BBOX(); }

private:
    void _setZoom(std::int32_t level, const LONG_POINT& p);
    void _resizeBy(std::int32_t dw, std::int32_t dh);
    void _compositeArea(const BBOX& c);
    void _redrawArea(const BBOX& zoomed);
    void alignView();
    // Visible boxes and window box from the view box; every layer's boxes.
    void recomputeBoxes();
    // The drawer's scale and drawing box from the level and the view.
    void tellDrawer() noexcept;
    void moveLayerBoxes();
    // Hides a shown grid (answering whether it was shown) / shows it again.
    Boolean takeGridOff();
    void putGridBack(Boolean shown);
    void tellScroll();
    void invalidate(const BBOX& zoomed);
    void fillBackground(std::uint8_t* buffer, const BBOX& box, std::uint8_t byte);
    // Rows of a zoomed box from one buffer (laid over the view box `from`)
    // to another over the view box `to`.
    void moveRows(const std::uint8_t* source, const BBOX& from, std::uint8_t* target, const BBOX& to,
                  const BBOX& box);
    std::size_t offsetOf(std::int32_t x, std::int32_t y) const noexcept;
    template <typename F>
    void forEachLayer(F&& visit);
    // Every reduced-display store back to the scratch manager.
    void deleteReducedStores();

    CANVAS_WINDOW* window_ = nullptr;
    GRID_LAYER* grid_ = nullptr;
    RBAND_REND_LAYER* rband_ = nullptr;
    RBAND_CANVAS_LAYER* drawer_ = nullptr;  // owned
    REND_LAYER* base_rend_ = nullptr;
    CANVAS_LAYER* base_ = nullptr;      // owned
    CANVAS_LAYER_LIST* layers_ = nullptr;  // owned, with its members
    CANVAS_LAYER* region_layer_ = nullptr;
    PIX_STORE* reduced_ = nullptr;  // owned, from the scratch manager
    PixKernel composite_pixel_ = nullptr;
    BlockKernel composite_block_ = nullptr;
    DisplayTransform transform_ = nullptr;
    Otype pixel_type_ = RGBA8;
    std::int32_t pixel_size_ = 4;
    std::int32_t display_mode_ = 1;
    BBOX picture_box_;
    BBOX window_box_;
    std::uint8_t* window_buffer_ = nullptr;
    std::vector<std::uint8_t> own_window_buffer_;  // a canvas without a window
    std::size_t buffer_size_ = 0;
    std::ptrdiff_t stride_ = 0;
    std::int32_t level_ = 0;
    BBOX zoomed_picture_box_;
    BBOX view_box_;
    BBOX visible_picture_box_;
    BBOX visible_zoomed_box_;
    BBOX damage_box_;
    Boolean fast_mode_ = FALSE;
    Boolean refreshing_ = FALSE;
    Boolean last_scroll_end_ = TRUE;
    BBOX pending_repaint_box_;
    std::int32_t refreshes_ = 0;
    // Set while a zoom lets the window place the view (bars shown or hidden,
    // position clamped): resizes and scrolls then move no pixels and draw
    // nothing, the zoom drawing the placed view once.
    Boolean placing_ = FALSE;
};
