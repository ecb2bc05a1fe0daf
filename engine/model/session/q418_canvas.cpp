/*
 * Composes a base layer and the layers above it into a window buffer of four-byte pixels, and
 * zooms, scrolls and resizes the view over them. A geometry change sets the level, zoomed picture
 * box and view box first; recomputeBoxes derives the visible boxes, moveLayerBoxes passes them on,
 * and refreshArea has the layers supply pixels, calls _compositeArea and invalidates the window.
 * The base draws straight into the window buffer until a layer becomes active; noteActiveLayer
 * then gives it a buffer of its own, and noteInactiveLayer takes that back after the last one.
 */
#include "engine/model/session/q418_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/rend_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/canvas_window.h"
#include "engine/model/session/grid_layer.h"
#include "engine/pixels/color/color_convert.h"

namespace {

constexpr const char* LOC_CONSTRUCT =
    "Q418_CANVAS::Q418_CANVAS( CANVAS_WINDOW *, REND_LAYER *, GRID_LAYER *, RBAND_REND_LAYER *, long, long, Boolean)";
constexpr const char* LOC_ADD = "Q418_CANVAS::addLayer( REND_LAYER *rend_layer_ptr, CANVAS_LAYER **cv_layer_ptr_ptr )";
constexpr const char* LOC_ACTIVE = "Q418_CANVAS::noteActiveLayer( CANVAS_LAYER *, char **)";
constexpr const char* LOC_INACTIVE = "Q418_CANVAS::noteInactiveLayer( CANVAS_LAYER *, BBOX& )";
constexpr const char* LOC_RESIZE = "Q418_CANVAS::_resizeBy( long, long )";
constexpr const char* LOC_MODE = "Q418_CANVAS::setDisplayMode( int mode )";
constexpr const char* LOC_VISIBLE = "Q418_CANVAS::setVisibleBBox( BBOX& )";

// a minus b as up to four boxes (none when a is empty).
int minus(const BBOX& a, const BBOX& b, BBOX out[4]) noexcept {
    if (a.isEmpty()) return 0;
    a.viewDifference(b, out[0], out[1], out[2], out[3]);
    int count = 0;
    for (int i = 0; i < 4; ++i)
        if (!out[i].isEmpty()) out[count++] = out[i];
    return count;
}

// ----- Display transforms (canvas pixel type 1: A, R, G, B)

void hsvOf(int r, int g, int b, int* h, int* s, int* v) noexcept {
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    *v = max;
    *s = max == 0 ? 0 : (max - min) * 100 / max;
    // Saturation is a whole percentage, so 255, 254, 254 gives 1 * 100 / 255 = 0 and counts as
    // grey. Taking hue 0 here also keeps a max - min of 0 out of the divisions below.
    if (*s == 0) {
        *h = 0;
    } else if (r == max) {
        *h = 60 * (g - b) / (max - min);
        if (*h < 0) *h += 360;
    } else if (g == max) {
        *h = 60 * (b - r) / (max - min) + 120;
    } else {
        *h = 60 * (r - g) / (max - min) + 240;
    }
}

template <typename F>
void eachPixel(std::uint8_t* p, std::size_t count, F&& rewrite) noexcept {
    for (std::size_t i = 0; i < count; ++i, p += 4) rewrite(p);
}

void setGrey(std::uint8_t* p, int grey) noexcept { p[1] = p[2] = p[3] = static_cast<std::uint8_t>(grey); }

void showGrey(std::uint8_t* p, std::size_t n) noexcept {
    eachPixel(p, n, [](std::uint8_t* q) { setGrey(q, (30 * q[1] + 59 * q[2] + 11 * q[3]) / 100); });
}
void showRed(std::uint8_t* p, std::size_t n) noexcept { eachPixel(p, n, [](std::uint8_t* q) { q[2] = q[3] = 0; }); }
void showGreen(std::uint8_t* p, std::size_t n) noexcept { eachPixel(p, n, [](std::uint8_t* q) { q[1] = q[3] = 0; }); }
void showBlue(std::uint8_t* p, std::size_t n) noexcept { eachPixel(p, n, [](std::uint8_t* q) { q[1] = q[2] = 0; }); }
// Plate k (1 cyan, 2 magenta, 3 yellow): channel k := 0, the other two :=
// 255 - its old value.
template <int K>
void showPlate(std::uint8_t* p, std::size_t n) noexcept {
    eachPixel(p, n, [](std::uint8_t* q) {
        // The old value has to be read before the fill overwrites it, and the zero goes in last.
        // For plate 1 a red of 55 gives ink 200 and the pixel 0, 200, 200.
        const auto ink = static_cast<std::uint8_t>(255 - q[K]);
        q[1] = q[2] = q[3] = ink;
        q[K] = 0;
    });
}
void showHue(std::uint8_t* p, std::size_t n) noexcept {
    eachPixel(p, n, [](std::uint8_t* q) {
        int h, s, v;
        hsvOf(q[1], q[2], q[3], &h, &s, &v);
        // Hue runs from 0 to 359, so 180 degrees becomes grey 127 and the highest grey reached is
        // 254.
        setGrey(q, h * 255 / 360);
    });
}
void showSaturation(std::uint8_t* p, std::size_t n) noexcept {
    eachPixel(p, n, [](std::uint8_t* q) {
        int h, s, v;
        hsvOf(q[1], q[2], q[3], &h, &s, &v);
        setGrey(q, s * 255 / 100);
    });
}
void showValue(std::uint8_t* p, std::size_t n) noexcept {
    eachPixel(p, n, [](std::uint8_t* q) { setGrey(q, std::max({q[1], q[2], q[3]})); });
}
void showPrint(std::uint8_t* p, std::size_t n) noexcept {
    eachPixel(p, n, [](std::uint8_t* q) {
        std::uint8_t cmyka[5];
        rgbaToCmyka(q, cmyka);
        cmykaToRgba(cmyka, q);
    });
}

// The index is the display mode, so the order is fixed: 2 grey, 3 to 5 the channels, 6 to 8 the
// plates, 9 to 11 hue, saturation and value, 12 print. Mode 1 has no transform.
constexpr DisplayTransform DISPLAY_TRANSFORMS[13] = {
    nullptr,  nullptr, showGrey,       showRed,   showGreen, showBlue,  showPlate<1>,
    showPlate<2>, showPlate<3>, showHue, showSaturation, showValue, showPrint,
};

}  // namespace

// Both edges of a box are inclusive, so enlarging has to add n to the far ones: at level 2 the
// picture pixel 5 covers 15 to 17. The BBOX constructor takes top, left, right, bottom in that
// order.
BBOX zoomedFromPicture(const BBOX& box, std::int32_t n) noexcept {
    if (box.isEmpty()) return box;
    if (n >= 0) {
        const std::int32_t k = n + 1;
        return BBOX(box.top * k, box.left * k, box.right * k + n, box.bottom * k + n);
    }
    const std::int32_t d = 1 - n;
    return BBOX(box.top / d, box.left / d, box.right / d, box.bottom / d);
}

// The way back is not exact when reducing. A picture five pixels wide, 0 to 4, is 0 to 2 at level
// -1 and comes back as 0 to 5, so recomputeBoxes clips the result to the picture.
BBOX pictureFromZoomed(const BBOX& box, std::int32_t n) noexcept {
    if (box.isEmpty()) return box;
    if (n < 0) {
        const std::int32_t d = 1 - n;
        return BBOX(box.top * d, box.left * d, box.right * d - n, box.bottom * d - n);
    }
    const std::int32_t k = n + 1;
    return BBOX(box.top / k, box.left / k, box.right / k, box.bottom / k);
}

double displayScale(std::int32_t n) noexcept { return n >= 0 ? n + 1.0 : 1.0 / (1.0 - n); }

std::int32_t levelOfScale(double s) noexcept {
    // Rounds the scale, or its inverse when reducing, to the nearest whole number and takes 1 off:
    // 2.6 gives level 2, 2.4 gives level 1, and 1/3 gives -2.
    double level = s >= 1.0 ? std::trunc(s - 0.5) : -std::trunc(1.0 / s - 0.5);
    level = std::clamp(level, double{CANVAS_MIN_ZOOM}, double{CANVAS_MAX_ZOOM});
    return static_cast<std::int32_t>(level);
}

DisplayTransform displayTransformOf(std::int32_t mode) noexcept {
    return mode >= 1 && mode <= 12 ? DISPLAY_TRANSFORMS[mode] : nullptr;
}

// ---------------------------------------------------------------------------
// Construction

Q418_CANVAS::Q418_CANVAS(CANVAS_WINDOW* window, REND_LAYER* base, GRID_LAYER* grid, RBAND_REND_LAYER* rband,
                         std::int32_t canvas_width, std::int32_t canvas_height, Boolean centre)
    : window_(window), grid_(grid), rband_(rband), base_rend_(base) {
    ENGINE_ROUTINE;
    const std::size_t cell = pixOpIndex(pixel_type_, pixel_type_, OP_OVER);
    composite_pixel_ = pixOpTable[cell];
    composite_block_ = blockOpTable[cell];
    transform_ = displayTransformOf(1);
    if (rband_) {
        drawer_ = new (std::nothrow) RBAND_CANVAS_LAYER(this, rband_);
        if (!drawer_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCT);
            return;
        }
        if (statusFailed()) return;
    }
    layers_ = new (std::nothrow) CANVAS_LAYER_LIST;
    if (!layers_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCT);
        return;
    }
    std::int32_t width = 0, height = 0;
    if (base_rend_) base_rend_->viewRefSize(&width, &height);
    if (statusFailed()) return;
    picture_box_ = BBOX(0, 0, width - 1, height - 1);
    const std::int32_t cw = std::max(canvas_width, 0), ch = std::max(canvas_height, 0);
    if (centre) {
        // A canvas larger than the picture gets a negative corner: 300 over a picture 100 wide
        // runs from -100 to 199.
        const std::int32_t top = (height - ch) / 2, left = (width - cw) / 2;
        window_box_ = BBOX(top, left, left + cw - 1, top + ch - 1);
    } else {
        window_box_ = BBOX(0, 0, cw - 1, ch - 1);
    }
    stride_ = static_cast<std::ptrdiff_t>(cw) * pixel_size_;
    buffer_size_ = static_cast<std::size_t>(cw) * ch * pixel_size_;
    if (window_) window_->viewWindowBuffer(&window_buffer_);
    if (!window_buffer_ && buffer_size_ != 0) {
        // A window that keeps no buffer: the canvas keeps one itself.
        try {
            own_window_buffer_.assign(buffer_size_, CANVAS_WINDOW_BACKGROUND);
        } catch (...) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCT);
            return;
        }
        window_buffer_ = own_window_buffer_.data();
    }
    // The canvas starts at level 0, where zoomed and picture pixels coincide, so the boxes are
    // copied without conversion.
    zoomed_picture_box_ = picture_box_;
    view_box_ = window_box_;
    visible_picture_box_ = window_box_.clippedTo(picture_box_);
    visible_zoomed_box_ = visible_picture_box_;
    tellDrawer();
    // The boxes, stride and window buffer are set before the base layer is made, as it is handed
    // this canvas. A failure above leaves base_ null, which is why other methods test it.
    base_ = new (std::nothrow) CANVAS_LAYER(this, base_rend_, TRUE, TRUE);
    if (!base_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCT);
        return;
    }
    if (grid_) grid_->attach(this, picture_box_);
}

// Made without window or base, this canvas gets its area from setVisibleBBox. A list that could
// not be allocated is not reported here; addLayer does so when it finds none.
Q418_CANVAS::Q418_CANVAS(std::int32_t zoom_level) : level_(std::clamp(zoom_level, CANVAS_MIN_ZOOM, CANVAS_MAX_ZOOM)) {
    const std::size_t cell = pixOpIndex(pixel_type_, pixel_type_, OP_OVER);
    composite_pixel_ = pixOpTable[cell];
    composite_block_ = blockOpTable[cell];
    layers_ = new (std::nothrow) CANVAS_LAYER_LIST;
}

Q418_CANVAS::~Q418_CANVAS() {
    for (CANVAS_LAYER* layer : viewLayers()) delete layer;
    delete layers_;
    // While the base shares the window buffer, that memory belongs to the window or to
    // own_window_buffer_ and must not be deleted here.
    if (base_ && base_->viewBuffer() != window_buffer_) delete[] base_->viewBuffer();
    delete base_;
    deleteReducedStore(reduced_);
    delete drawer_;
}

// Returns a copy of the list, so a caller's loop does not depend on the list's cursor. With no
// list, no members or no memory the copy is empty and nothing is reported.
std::vector<CANVAS_LAYER*> Q418_CANVAS::viewLayers() {
    std::vector<CANVAS_LAYER*> out;
    if (!layers_ || layers_->viewCount() == 0) return out;
    try {
        out.reserve(static_cast<std::size_t>(layers_->viewCount()));
    } catch (...) {
        return out;
    }
    // The list's cursor is kept for a walk that may be under way.
    layers_->pushCursor();
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (layers_->viewFirst(&member, &found); found; layers_->viewNext(&member, &found))
        out.push_back(static_cast<CANVAS_LAYER*>(member));
    layers_->popCursor();
    return out;
}

// Visits the layers in list order and stops once statusFailed answers true; callers that go on to
// use the result test the status again.
template <typename F>
void Q418_CANVAS::forEachLayer(F&& visit) {
    for (CANVAS_LAYER* layer : viewLayers()) {
        visit(layer);
        if (statusFailed()) return;
    }
}

// Tells who owns the pixels: false means that the base draws into the window buffer, and then no
// layer above it has a buffer. A canvas without a base counts as true.
bool Q418_CANVAS::layersOwnBuffers() const noexcept { return !base_ || base_->viewBuffer() != window_buffer_; }

// The point has to lie inside view_box_, since a negative difference would wrap in size_t; callers
// clip or test first. In a view 100 wide with its corner at x 10, y 20, the point 12, 21 is at 400
// + 8 = 408.
std::size_t Q418_CANVAS::offsetOf(std::int32_t x, std::int32_t y) const noexcept {
    return static_cast<std::size_t>(y - view_box_.top) * static_cast<std::size_t>(stride_) +
           4u * static_cast<std::size_t>(x - view_box_.left);
}

float Q418_CANVAS::viewZoomFactor() const noexcept {
    if (level_ < 0) return static_cast<float>(1 - level_);
    return 1.0f / static_cast<float>(level_ + 1);
}

// ---------------------------------------------------------------------------
// Geometry

void Q418_CANVAS::alignView() {
    auto axis = [](std::int32_t view_low, std::int32_t view_high, std::int32_t pic_low, std::int32_t pic_high) {
        const std::int32_t view_size = view_high - view_low + 1, pic_size = pic_high - pic_low + 1;
        // g is the margin on each side when the picture is smaller than the view. For a view of
        // 300 and a picture of 100 it is 100, and the view's low edge goes 100 before the
        // picture's.
        const std::int32_t g = (view_size - pic_size) / 2;
        if (g >= 0) return pic_low - g - view_low;
        if (view_high >= pic_high) return pic_high - 1 - view_high;
        if (view_low < pic_low) return pic_low - view_low;
        return 0;
    };
    if (view_box_.isEmpty() || zoomed_picture_box_.isEmpty()) return;
    const std::int32_t dx = axis(view_box_.left, view_box_.right, zoomed_picture_box_.left, zoomed_picture_box_.right);
    const std::int32_t dy = axis(view_box_.top, view_box_.bottom, zoomed_picture_box_.top, zoomed_picture_box_.bottom);
    view_box_ = view_box_.movedBy(dx, dy);
}

// Has to run after a change of view_box_, level_, zoomed_picture_box_ or picture_box_, as the
// three boxes set here derive from those. At level -1 a view of 0 to 99 covers picture pixels 0 to
// 199 before the clip.
void Q418_CANVAS::recomputeBoxes() {
    visible_zoomed_box_ = view_box_.clippedTo(zoomed_picture_box_);
    window_box_ = pictureFromZoomed(view_box_, level_);
    visible_picture_box_ = window_box_.clippedTo(picture_box_);
    tellDrawer();
}

void Q418_CANVAS::tellDrawer() noexcept {
    if (!drawer_) return;
    drawer_->setScale(static_cast<float>(displayScale(level_)));
    drawer_->setDrawingBox(visible_zoomed_box_);
}

// Inverting lines are erased by drawing them again at the same place, so callers take the grid off
// before they change the level or the boxes. They pass the answer on to putGridBack, which leaves
// a grid hidden if it was hidden before.
Boolean Q418_CANVAS::takeGridOff() {
    Boolean shown = FALSE;
    if (!grid_) return shown;
    grid_->isShown(&shown);
    if (shown) grid_->setShown(FALSE);
    return shown;
}

void Q418_CANVAS::putGridBack(Boolean shown) {
    if (grid_ && shown) grid_->setShown(TRUE);
}

void Q418_CANVAS::moveLayerBoxes() {
    if (base_) base_->moveBoxes();
    forEachLayer([](CANVAS_LAYER* layer) { layer->moveBoxes(); });
}

void Q418_CANVAS::tellScroll() {
    if (!window_) return;
    // The range goes first, so that the position is set against the new size.
    window_->setScrollRange(zoomed_picture_box_.viewWidth(), zoomed_picture_box_.viewHeight());
    window_->setScrollPosition(LONG_POINT(view_box_.left, view_box_.top));
}

void Q418_CANVAS::invalidate(const BBOX& zoomed) {
    if (window_ && !zoomed.isEmpty()) window_->invalidate(zoomed);
}

void Q418_CANVAS::invalidateAll() { invalidate(view_box_); }

void Q418_CANVAS::setVisibleBBox(const BBOX& box) {
    ENGINE_ROUTINE;
    if (window_) return;
    picture_box_ = box;
    window_box_ = box;
    zoomed_picture_box_ = box;
    view_box_ = box;
    level_ = 0;
    recomputeBoxes();
    // These buffers were sized for the old view, so they are freed and the layers hold none until
    // they are given new ones.
    forEachLayer([](CANVAS_LAYER* layer) {
        delete[] layer->viewBuffer();
        layer->setBuffer(nullptr);
    });
    stride_ = box.isEmpty() ? 0 : static_cast<std::ptrdiff_t>(box.viewWidth()) * pixel_size_;
    buffer_size_ = box.isEmpty() ? 0 : static_cast<std::size_t>(stride_) * box.viewHeight();
    try {
        own_window_buffer_.assign(buffer_size_, 0);
    } catch (...) {
        // After a failure the sizes are 0 and the buffer is null, so later drawing returns early
        // instead of writing past the end.
        own_window_buffer_.clear();
        stride_ = 0;
        buffer_size_ = 0;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VISIBLE);
    }
    window_buffer_ = own_window_buffer_.empty() ? nullptr : own_window_buffer_.data();
    moveLayerBoxes();
}

// ---------------------------------------------------------------------------
// First zoom and zooming

void Q418_CANVAS::fitToWindow() {
    ENGINE_ROUTINE;
    const std::int32_t w = picture_box_.viewWidth(), h = picture_box_.viewHeight();
    const std::int32_t dw = view_box_.isEmpty() ? 0 : view_box_.viewWidth();
    const std::int32_t dh = view_box_.isEmpty() ? 0 : view_box_.viewHeight();
    // A canvas without area keeps level 0: the quotients would divide by 0.
    if ((w > dw || h > dh) && dw > 0 && dh > 0) {
        double ratio = static_cast<double>(w) / dw;
        if (static_cast<double>(h / dh) > ratio) ratio = static_cast<double>(h) / dh;
        // Level -k shows 1 / (k + 1) of the size, so cutting off the fraction still fits: 1000
        // over 300 is 3.33, level -3, and a quarter makes 250. Above 15 the level stays at -15.
        const std::int32_t level = ratio == 1.0 ? 0 : ratio > 15.0 ? -15 : -static_cast<std::int32_t>(ratio);
        if (level != level_) {
            const Boolean grid = takeGridOff();
            level_ = level;
            zoomed_picture_box_ = zoomedFromPicture(picture_box_, level_);
            alignView();
            recomputeBoxes();
            moveLayerBoxes();
            if (grid_) grid_->setZoom(level_);
            putGridBack(grid);
        }
    }
    visible_picture_box_ = window_box_.clippedTo(picture_box_);
    tellScroll();
    auto* picture = dynamic_cast<PICTURE*>(base_rend_);
    // A base that is a picture saved in fast mode is not drawn here; with another base, or none,
    // the view is refreshed at once.
    if (!picture || !picture->wasSavedInFastMode()) refreshArea(view_box_);
}

// Makes the picture point p the centre of the view at the new level, as far as alignView allows.
// An unchanged level returns early, and p is then ignored.
void Q418_CANVAS::_setZoom(std::int32_t level, const LONG_POINT& p) {
    ENGINE_ROUTINE;
    level = std::clamp(level, CANVAS_MIN_ZOOM, CANVAS_MAX_ZOOM);
    if (level == level_) return;
    // The grid leaves the window while the view moves and comes back after.
    const Boolean grid = takeGridOff();
    level_ = level;
    zoomed_picture_box_ = zoomedFromPicture(picture_box_, level_);
    if (!view_box_.isEmpty()) {
        // The point is turned into zoomed pixels: 100 becomes 300 at level 2 and 33 at level -2.
        const std::int32_t zx = level_ < 0 ? p.x / (1 - level_) : p.x * (level_ + 1);
        const std::int32_t zy = level_ < 0 ? p.y / (1 - level_) : p.y * (level_ + 1);
        LONG_POINT centre;
        view_box_.viewCenter(centre);
        view_box_ = view_box_.movedBy(zx - centre.x, zy - centre.y);
        alignView();
    }
    recomputeBoxes();
    moveLayerBoxes();
    if (grid_) grid_->setZoom(level_);
    putGridBack(grid);
    if (base_) base_->noteZoomChanged(level_, visible_picture_box_);
    if (statusFailed()) return;
    // The window's bars follow the new zoomed size before anything is drawn:
    // a client area they grow or shrink, and a scroll position they clamp,
    // only move and size the view box here, which is then drawn once.
    placing_ = TRUE;
    tellScroll();
    placing_ = FALSE;
    if (statusFailed()) return;
    refreshArea(view_box_);
    invalidate(view_box_);
}

void Q418_CANVAS::setZoom(std::int32_t level) {
    LONG_POINT centre;
    visible_picture_box_.viewCenter(centre);
    _setZoom(level, centre);
}

void Q418_CANVAS::zoomBy(std::int32_t delta) { setZoom(level_ + delta); }

void Q418_CANVAS::zoomByAt(std::int32_t delta, const LONG_POINT& p) { _setZoom(level_ + delta, p); }

void Q418_CANVAS::zoomByFactor(float f) {
    LONG_POINT centre;
    visible_picture_box_.viewCenter(centre);
    zoomByFactorAt(f, centre);
}

void Q418_CANVAS::zoomByFactorAt(float f, const LONG_POINT& p) {
    if (f == 0.0f) return;
    double s = displayScale(level_);
    // A negative factor divides: -2 at level 2 turns scale 3 into 1.5, which levelOfScale makes
    // level 1. A small factor can leave the level as it is, as 1.4 does from level 0.
    s = f >= 0 ? s * f : s / -static_cast<double>(f);
    _setZoom(levelOfScale(s), p);
}

// ---------------------------------------------------------------------------
// Composing

void Q418_CANVAS::fillBackground(std::uint8_t* buffer, const BBOX& box, std::uint8_t byte) {
    const BBOX b = box.clippedTo(view_box_);
    if (!buffer || b.isEmpty()) return;
    for (std::int32_t y = b.top; y <= b.bottom; ++y) std::memset(buffer + offsetOf(b.left, y), byte, 4u * b.viewWidth());
}

void Q418_CANVAS::refreshArea(const BBOX& zoomed) {
    ENGINE_ROUTINE;
    // While a scroll or resize fills new strips in fast mode, the area is remembered so that
    // endScroll can draw it again.
    if (fast_mode_ && refreshing_) damage_box_.expandToInclude(zoomed);
    const BBOX box = zoomed.clippedTo(view_box_);
    if (box.isEmpty() || !window_buffer_) return;
    const BBOX c = box.clippedTo(zoomed_picture_box_);
    BBOX outside[4];
    const int parts = minus(box, c, outside);
    const bool own = layersOwnBuffers();
    for (int i = 0; i < parts; ++i) {
        fillBackground(window_buffer_, outside[i], CANVAS_WINDOW_BACKGROUND);
        // When the base shares the window buffer, the fill above has already served it, and there
        // are no layer buffers to fill.
        if (!own) continue;
        if (base_) fillBackground(base_->viewBuffer(), outside[i], CANVAS_BASE_BACKGROUND);
        forEachLayer([&](CANVAS_LAYER* layer) { fillBackground(layer->viewBuffer(), outside[i], CANVAS_LAYER_BACKGROUND); });
    }
    if (!c.isEmpty()) {
        // A base that shares the window buffer writes into it here, over the old composed pixels.
        // The supply has to come before _compositeArea, which reads what the layers hold.
        if (base_) base_->resupply(c);
        if (statusFailed()) return;
        if (own) {
            forEachLayer([&](CANVAS_LAYER* layer) {
                if (layer->viewBuffer()) layer->resupply(c);
            });
            if (statusFailed()) return;
        }
        _compositeArea(c);
    }
    invalidate(box);
}

// Composes again from the pixels the layers already hold, without asking them for new ones.
void Q418_CANVAS::showArea(const BBOX& zoomed) {
    const BBOX box = zoomed.clippedTo(view_box_);
    if (box.isEmpty() || !window_buffer_) return;
    const BBOX c = box.clippedTo(zoomed_picture_box_);
    if (!c.isEmpty()) _compositeArea(c);
    invalidate(box);
}

void Q418_CANVAS::_compositeArea(const BBOX& zoomed) {
    const BBOX c = zoomed.clippedTo(view_box_).clippedTo(zoomed_picture_box_);
    if (c.isEmpty() || !window_buffer_) return;
    const std::size_t row_bytes = 4u * static_cast<std::size_t>(c.viewWidth());
    // One offset and one stride serve the window buffer and the layer buffers alike, since they
    // cover the same view_box_.
    const std::size_t first = offsetOf(c.left, c.top);
    const std::int32_t rows = c.viewHeight(), columns = c.viewWidth();
    if (!base_) {
        for (std::int32_t r = 0; r < rows; ++r) std::memset(window_buffer_ + first + r * stride_, 0, row_bytes);
    } else if (layersOwnBuffers() && base_->viewBuffer()) {
        for (std::int32_t r = 0; r < rows; ++r)
            std::memcpy(window_buffer_ + first + r * stride_, base_->viewBuffer() + first + r * stride_, row_bytes);
    }
    forEachLayer([&](CANVAS_LAYER* layer) {
        const std::uint8_t* source = layer->viewBuffer();
        if (!source) return;
        // The block operation does the whole area in one call; without one the pixel operation
        // runs over it row by row.
        if (composite_block_) {
            composite_block_(source + first, window_buffer_ + first, 255, nullptr, rows, columns, stride_, 4, stride_,
                             4, 0);
            return;
        }
        for (std::int32_t r = 0; r < rows; ++r)
            for (std::int32_t k = 0; k < columns; ++k)
                composite_pixel_(source + first + r * stride_ + 4 * k, window_buffer_ + first + r * stride_ + 4 * k,
                                 255, nullptr);
    });
    // The transform rewrites the window buffer in place and must not run twice on the same pixels:
    // plate 1 makes a red of 55 into 0, 200, 200, and a second pass would make that 0, 255, 255. A
    // base that shares the buffer therefore has to supply again first, as it does in refreshArea
    // and setDisplayMode.
    if (display_mode_ != 1 && transform_) {
        for (std::int32_t r = 0; r < rows; ++r) transform_(window_buffer_ + first + r * stride_, static_cast<std::size_t>(columns));
    }
}

void Q418_CANVAS::_redrawArea(const BBOX& zoomed) {
    moveLayerBoxes();
    refreshArea(zoomed.clippedTo(view_box_));
    if (fast_mode_ && refreshing_) damage_box_.expandToInclude(zoomed);
}

// ---------------------------------------------------------------------------
// Layers

void Q418_CANVAS::addLayer(REND_LAYER* rend_layer_ptr, CANVAS_LAYER** cv_layer_ptr_ptr) {
    ENGINE_ROUTINE;
    *cv_layer_ptr_ptr = nullptr;
    if (!layers_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD);
        return;
    }
    auto* made = new (std::nothrow) CANVAS_LAYER(this, rend_layer_ptr, FALSE, FALSE);
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD);
        return;
    }
    // A layer enters the list only if its constructor reported no failure, and the next test also
    // catches a failed insert; in both cases the layer is deleted and the caller's pointer stays
    // null. At the end of the list it is composed last, on top of the others.
    if (!statusFailed()) layers_->addAtEnd(made);
    if (statusFailed()) {
        delete made;
        return;
    }
    if (rend_layer_ptr && rend_layer_ptr->isRegionLayer()) region_layer_ = made;
    *cv_layer_ptr_ptr = made;
}

void Q418_CANVAS::removeLayer(CANVAS_LAYER* cv_layer) {
    ENGINE_ROUTINE;
    if (!cv_layer || !layers_) return;
    Boolean found = FALSE;
    layers_->find(cv_layer, &found);
    // A layer that is not in this canvas's list is left alone and not deleted.
    if (!found) return;
    // This has to come before the removal, because noteInactiveLayer looks the layer up in the
    // list.
    if (cv_layer->viewBuffer()) noteInactiveLayer(cv_layer, visible_zoomed_box_);
    layers_->removeMember(cv_layer);
    if (region_layer_ == cv_layer) region_layer_ = nullptr;
    delete cv_layer;
}

// Makes a buffer the size of the view for a layer that becomes active; the caller installs it, and
// noteInactiveLayer frees it later. A canvas without area answers null and reports no error.
void Q418_CANVAS::noteActiveLayer(CANVAS_LAYER* layer, std::uint8_t** buffer_ptr) {
    ENGINE_ROUTINE;
    *buffer_ptr = nullptr;
    if (buffer_size_ == 0 || !window_buffer_) return;
    auto* buffer = new (std::nothrow) std::uint8_t[buffer_size_];
    if (!buffer) {
        reportError(CANVAS_OUT_OF_VIRTUAL_MEMORY, MSG_CANVAS_OUT_OF_VIRTUAL_MEMORY, LOC_ACTIVE);
        return;
    }
    std::memset(buffer, 0, buffer_size_);
    BBOX outside[4];
    const int parts = minus(view_box_, zoomed_picture_box_, outside);
    for (int i = 0; i < parts; ++i) fillBackground(buffer, outside[i], CANVAS_LAYER_BACKGROUND);
    // The first active layer ends the sharing: composing it into the window buffer would destroy
    // the base's pixels there, so the base moves to a copy of its own.
    if (base_ && !layersOwnBuffers()) {
        auto* own = new (std::nothrow) std::uint8_t[buffer_size_];
        if (!own) {
            delete[] buffer;
            reportError(CANVAS_OUT_OF_VIRTUAL_MEMORY, MSG_CANVAS_OUT_OF_VIRTUAL_MEMORY, LOC_ACTIVE);
            return;
        }
        // The window buffer holds the base's pixels as shown: in mode 1 they
        // are the base's own, otherwise they are supplied again.
        std::memcpy(own, window_buffer_, buffer_size_);
        for (int i = 0; i < parts; ++i) fillBackground(own, outside[i], CANVAS_BASE_BACKGROUND);
        // The new buffer has to be installed before the resupply below, so that untransformed
        // pixels land in it and not in the window buffer.
        base_->setBuffer(own);
        if (display_mode_ != 1) base_->resupply(visible_zoomed_box_);
    }
    (void)layer;
    *buffer_ptr = buffer;
}

void Q418_CANVAS::noteInactiveLayer(CANVAS_LAYER* layer, const BBOX& zoomed) {
    ENGINE_ROUTINE;
    Boolean found = FALSE;
    if (layers_ && layer) layers_->find(layer, &found);
    if (!found || !layer->viewBuffer()) {
        reportError(CANVAS_LAYER_NOT_FOUND, MSG_CANVAS_LAYER_NOT_FOUND, LOC_INACTIVE);
        return;
    }
    delete[] layer->viewBuffer();
    layer->setBuffer(nullptr);
    bool any = false;
    forEachLayer([&](CANVAS_LAYER* other) { any = any || other->viewBuffer() != nullptr; });
    // With the last layer buffer gone the base returns to the window buffer. That still holds
    // composed and perhaps transformed pixels, so refreshArea has the base supply them again.
    if (!any && base_ && layersOwnBuffers()) {
        delete[] base_->viewBuffer();
        base_->setBuffer(window_buffer_);
        refreshArea(visible_zoomed_box_);
    } else if (!zoomed.isEmpty()) {
        // Other layers still have buffers, so the area can be composed from those without asking
        // for new pixels.
        _compositeArea(zoomed);
    }
    invalidate(zoomed.clippedTo(view_box_));
}

// ---------------------------------------------------------------------------
// Display mode

void Q418_CANVAS::setDisplayMode(std::int32_t mode) {
    ENGINE_ROUTINE;
    if (mode == display_mode_) return;
    if (mode < 1 || mode > 12) {
        reportError(CANVAS_BAD_DISPLAY_MODE, MSG_CANVAS_BAD_DISPLAY_MODE, LOC_MODE);
        return;
    }
    transform_ = displayTransformOf(mode);
    display_mode_ = mode;
    // The window buffer holds transformed pixels: the base supplies again.
    if (base_ && !layersOwnBuffers()) base_->resupply(visible_zoomed_box_);
    if (statusFailed()) return;
    _compositeArea(visible_zoomed_box_);
    invalidate(view_box_);
}

// ---------------------------------------------------------------------------
// Scrolling, resizing, size changes

void Q418_CANVAS::moveRows(const std::uint8_t* source, const BBOX& from, std::uint8_t* target, const BBOX& to,
                           const BBOX& box) {
    // The boxes from and to are the views that the two buffers cover, and box must lie inside
    // both. Their widths give the strides, so stride_ may still hold the old value, as it does in
    // _resizeBy.
    if (!source || !target || box.isEmpty()) return;
    const std::ptrdiff_t from_stride = 4 * static_cast<std::ptrdiff_t>(from.viewWidth());
    const std::ptrdiff_t to_stride = 4 * static_cast<std::ptrdiff_t>(to.viewWidth());
    const std::size_t row_bytes = 4u * static_cast<std::size_t>(box.viewWidth());
    auto at = [](auto* base, const BBOX& over, std::ptrdiff_t stride, std::int32_t x, std::int32_t y) {
        return base + (y - over.top) * stride + 4 * static_cast<std::ptrdiff_t>(x - over.left);
    };
    // Within one buffer a move to a later address runs from the last row.
    const bool backwards = at(target, to, to_stride, box.left, box.top) >= at(source, from, from_stride, box.left, box.top);
    for (std::int32_t i = 0; i < box.viewHeight(); ++i) {
        // Scrolling down by 10 moves row 10 to row 0, a lower address, so the rows go from the
        // top. Scrolling up has to begin at the bottom, or it would overwrite rows not yet read.
        const std::int32_t y = backwards ? box.bottom - i : box.top + i;
        // A sideways scroll makes source and target overlap within one row, which memcpy does not
        // allow.
        std::memmove(at(target, to, to_stride, box.left, y), at(source, from, from_stride, box.left, y), row_bytes);
    }
}

void Q418_CANVAS::scrollBy(std::int32_t dx, std::int32_t dy) {
    ENGINE_ROUTINE;
    if ((dx == 0 && dy == 0) || view_box_.isEmpty()) return;
    const BBOX old = view_box_;
    view_box_ = view_box_.movedBy(dx, dy);
    recomputeBoxes();
    // What both views show is moved instead of drawn again. While _setZoom is placing the view the
    // buffers hold pixels of the old level, so nothing is kept.
    const BBOX kept = placing_ ? BBOX() : old.clippedTo(view_box_);
    if (!kept.isEmpty()) {
        moveRows(window_buffer_, old, window_buffer_, view_box_, kept);
        // The layer buffers cover the same view and have to shift with it, or later composing
        // would mix old and new positions.
        if (layersOwnBuffers()) {
            if (base_) moveRows(base_->viewBuffer(), old, base_->viewBuffer(), view_box_, kept);
            forEachLayer([&](CANVAS_LAYER* layer) {
                moveRows(layer->viewBuffer(), old, layer->viewBuffer(), view_box_, kept);
            });
        }
    }
    moveLayerBoxes();
    BBOX fresh[4];
    const int parts = placing_ ? 0 : minus(view_box_, old, fresh);
    refreshing_ = TRUE;
    for (int i = 0; i < parts && !statusFailed(); ++i) refreshArea(fresh[i]);
    refreshing_ = FALSE;
    if (window_) window_->setScrollPosition(LONG_POINT(view_box_.left, view_box_.top));
}

void Q418_CANVAS::scrollTo(std::int32_t x, std::int32_t y) { scrollBy(x - view_box_.left, y - view_box_.top); }

void Q418_CANVAS::resizeTo(std::int32_t width, std::int32_t height) {
    const std::int32_t w = view_box_.isEmpty() ? 0 : view_box_.viewWidth();
    const std::int32_t h = view_box_.isEmpty() ? 0 : view_box_.viewHeight();
    _resizeBy(std::max(width, 0) - w, std::max(height, 0) - h);
}

// Gets the memory it needs before it replaces a buffer, so that undo can go back by freeing the
// new ones and restoring four boxes. Pixels are moved and pointers exchanged only after the last
// allocation.
void Q418_CANVAS::_resizeBy(std::int32_t dw, std::int32_t dh) {
    ENGINE_ROUTINE;
    if (dw == 0 && dh == 0) return;
    const BBOX old = view_box_;
    const BBOX old_visible = visible_zoomed_box_;
    const BBOX old_window = window_box_;
    const BBOX old_visible_picture = visible_picture_box_;
    view_box_ = BBOX(old.top, old.left, old.right + dw, old.bottom + dh);
    alignView();
    const std::int32_t w = view_box_.isEmpty() ? 0 : view_box_.viewWidth();
    const std::int32_t h = view_box_.isEmpty() ? 0 : view_box_.viewHeight();
    const std::size_t size = static_cast<std::size_t>(w) * h * 4;
    // While the view is being placed nothing of the old one is kept: all of
    // it is drawn afresh once it stands.
    const BBOX kept = placing_ ? BBOX() : old.clippedTo(view_box_);
    // New layer buffers first: when one cannot be had nothing has changed.
    const bool own = layersOwnBuffers() && base_;
    std::vector<CANVAS_LAYER*> holders;
    std::vector<std::uint8_t*> fresh;
    auto undo = [&]() {
        for (std::uint8_t* b : fresh) delete[] b;
        view_box_ = old;
        visible_zoomed_box_ = old_visible;
        window_box_ = old_window;
        visible_picture_box_ = old_visible_picture;
        deleteReducedStores();
        reportError(CANVAS_OUT_OF_VIRTUAL_MEMORY, MSG_CANVAS_OUT_OF_VIRTUAL_MEMORY, LOC_RESIZE);
    };
    try {
        if (own) holders.push_back(base_);
        for (CANVAS_LAYER* layer : viewLayers())
            if (layer->viewBuffer()) holders.push_back(layer);
        // With the room reserved, the push_back below cannot throw and leak a buffer.
        fresh.reserve(holders.size());
    } catch (...) {
        undo();
        return;
    }
    for (CANVAS_LAYER* holder : holders) {
        auto* b = new (std::nothrow) std::uint8_t[size > 0 ? size : 1];
        if (!b) {
            undo();
            return;
        }
        std::memset(b, holder == base_ ? CANVAS_BASE_BACKGROUND : CANVAS_LAYER_BACKGROUND, size);
        fresh.push_back(b);
    }
    std::uint8_t* from_window = nullptr;
    // The window gives its new buffer here but is told to use it only later, because the kept
    // pixels still have to be copied out of the old one.
    if (window_) window_->newWindowBuffer(w, h, &from_window);
    std::vector<std::uint8_t> own_buffer;
    if (!from_window && size != 0) {
        try {
            own_buffer.assign(size, CANVAS_WINDOW_BACKGROUND);
        } catch (...) {
            undo();
            return;
        }
    }
    std::uint8_t* buffer = from_window ? from_window : (own_buffer.empty() ? nullptr : own_buffer.data());
    // Noted now, because the base's old pointer no longer matches window_buffer_ once that is
    // replaced.
    const bool base_in_window = base_ && !own;
    recomputeBoxes();
    moveRows(window_buffer_, old, buffer, view_box_, kept);
    for (std::size_t i = 0; i < holders.size(); ++i) {
        moveRows(holders[i]->viewBuffer(), old, fresh[i], view_box_, kept);
        delete[] holders[i]->viewBuffer();
        holders[i]->setBuffer(fresh[i]);
    }
    if (from_window) window_->useWindowBuffer(from_window);
    // Swapping vectors leaves their storage in place, so the address taken from own_buffer earlier
    // stays valid.
    own_window_buffer_.swap(own_buffer);  // the old one of the canvas goes
    window_buffer_ = buffer;
    if (base_in_window) base_->setBuffer(window_buffer_);
    stride_ = static_cast<std::ptrdiff_t>(w) * 4;
    buffer_size_ = size;
    moveLayerBoxes();
    BBOX exposed[4];
    const int parts = placing_ ? 0 : minus(view_box_, kept, exposed);
    refreshing_ = TRUE;
    for (int i = 0; i < parts && !statusFailed(); ++i) refreshArea(exposed[i]);
    refreshing_ = FALSE;
    // Comes last, since the window may answer a new range by scrolling or resizing the view again,
    // and the buffers and boxes have to agree by then.
    tellScroll();
}

void Q418_CANVAS::noteSizeChanged() {
    ENGINE_ROUTINE;
    if (!base_rend_) return;
    std::int32_t width = 0, height = 0;
    base_rend_->viewRefSize(&width, &height);
    if (statusFailed()) return;
    const BBOX old_zoomed = zoomed_picture_box_;
    const Boolean grid = takeGridOff();
    picture_box_ = BBOX(0, 0, width - 1, height - 1);
    zoomed_picture_box_ = zoomedFromPicture(picture_box_, level_);
    if (!view_box_.isEmpty()) {
        // The view keeps its size; its corner follows the old centre scaled
        // by the integer quotient of the sizes.
        LONG_POINT centre;
        view_box_.viewCenter(centre);
        const std::int32_t old_w = old_zoomed.isEmpty() ? 0 : old_zoomed.viewWidth();
        const std::int32_t old_h = old_zoomed.isEmpty() ? 0 : old_zoomed.viewHeight();
        const std::int32_t new_w = zoomed_picture_box_.isEmpty() ? 0 : zoomed_picture_box_.viewWidth();
        const std::int32_t new_h = zoomed_picture_box_.isEmpty() ? 0 : zoomed_picture_box_.viewHeight();
        // An old picture without size gives no quotient, so the factor is 1. The quotients are
        // whole numbers: growing from 100 to 250 gives 2.
        const std::int32_t top = (old_h > 0 ? new_h / old_h : 1) * centre.y - new_h / 2;
        const std::int32_t left = (old_w > 0 ? new_w / old_w : 1) * centre.x - new_w / 2;
        view_box_ = view_box_.movedBy(left - view_box_.left, top - view_box_.top);
        alignView();
    }
    recomputeBoxes();
    moveLayerBoxes();
    // The grid learns the new box while it is off, between the erasing and the drawing.
    if (grid_) grid_->setPictureBox(picture_box_);
    putGridBack(grid);
    refreshArea(view_box_);
    tellScroll();
    invalidate(view_box_);
}

// ---------------------------------------------------------------------------
// Fast mode, overlays, colours

void Q418_CANVAS::endScroll(Boolean flag) {
    ENGINE_ROUTINE;
    last_scroll_end_ = flag;
    if (!fast_mode_ || !flag || damage_box_.isEmpty()) return;
    // The view may have moved since the damage was noted, so only what is visible now is drawn.
    // The record is emptied before the redraw, so the same area is not drawn again at the next
    // call.
    const BBOX c = visible_zoomed_box_.clippedTo(damage_box_);
    damage_box_ = BBOX();
    if (!c.isEmpty()) _redrawArea(c);
}

void Q418_CANVAS::deleteReducedStores() {
    for (CANVAS_LAYER* layer : viewLayers()) layer->freeReducedStore();
    if (base_) base_->freeReducedStore();
    deleteReducedStore(reduced_);
}

void Q418_CANVAS::noteFastMode(Boolean on) {
    ENGINE_ROUTINE;
    fast_mode_ = on;
    if (on) {
        deleteReducedStores();
        return;
    }
    // Reduced stores are made only when the picture is shown smaller than its size. A store
    // already held ends the call without a refresh.
    if (level_ >= 0 || reduced_) return;
    const std::int32_t width = visible_zoomed_box_.isEmpty() ? 0 : visible_zoomed_box_.viewWidth();
    const std::int32_t height = visible_zoomed_box_.isEmpty() ? 0 : visible_zoomed_box_.viewHeight();
    makeReducedStore(width, height, pixel_type_, &reduced_);
    if (statusFailed() || !reduced_) return;
    if (base_) base_->setReducedStore(reduced_);
    for (CANVAS_LAYER* layer : viewLayers()) {
        if (!layer->isActive() || layer->viewReducedStore()) continue;
        PIX_STORE* store = nullptr;
        makeReducedStore(width, height, pixel_type_, &store);
        if (statusFailed()) return;
        layer->setReducedStore(store);
    }
    refreshArea(view_box_);
}

void Q418_CANVAS::paintOverlays(const BBOX& zoomed) {
    ENGINE_ROUTINE;
    // The overlays are not composed into window_buffer_, so they have to follow each paint of the
    // window, the grid last.
    if (drawer_) drawer_->paint(zoomed);
    if (grid_) grid_->paint(zoomed);
}

void Q418_CANVAS::viewDisplayedColor(const LONG_POINT& p, std::uint8_t rgb[3]) const noexcept {
    const std::int32_t x = level_ < 0 ? p.x / (1 - level_) : p.x * (level_ + 1);
    const std::int32_t y = level_ < 0 ? p.y / (1 - level_) : p.y * (level_ + 1);
    // Outside the view rgb is left untouched, so the caller has to set it beforehand. Inside, the
    // colour is the composed one, with the display mode applied.
    if (!window_buffer_ || x < view_box_.left || x > view_box_.right || y < view_box_.top || y > view_box_.bottom) return;
    const std::uint8_t* pixel = window_buffer_ + offsetOf(x, y);
    rgb[0] = pixel[1];
    rgb[1] = pixel[2];
    rgb[2] = pixel[3];
}

void Q418_CANVAS::drawLines(const LONG_POINT* points, std::int32_t count, std::int32_t pen_width, std::int16_t style) {
    if (window_) window_->drawLines(points, count, pen_width, style);
}

void Q418_CANVAS::drawPolylines(const LONG_POINT* points, const std::int32_t* counts, std::int32_t polylines,
                                std::int32_t pen_width, std::int16_t style) {
    if (window_) window_->drawPolylines(points, counts, polylines, pen_width, style);
}
