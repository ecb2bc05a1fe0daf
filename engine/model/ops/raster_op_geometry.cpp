// RASTER_OP: the geometry of the op. The raster keeps the captured pixels
// untransformed and the shape in force's matrix accumulates every transform;
// the working shape and the pixel buffer are that shape and that raster
// carried through the matrix, rebuilt from them whenever missing, so that
// pixels are resampled once, from the raster, whatever the number of
// transforms. Key frames of animations interpolate the accumulated matrix.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Each of these names the routine that asks for a store, a buffer or an error report, and is
// handed to newScratchStore, FAST_RASTER::make or reportError.
constexpr const char* LOC_PERSPECTIVE = "RASTER_OP::perspective(const float[3][3])";
constexpr const char* LOC_INTERPOLATE = "RASTER_OP::_interpolate(const float[3][3])";
constexpr const char* LOC_BUILD_BUFFER = "RASTER_OP::_buildPixelBuffer( )";
constexpr const char* LOC_SET_BUFFER = "RASTER_OP::_setPixelBufferFrom( PIX_STORE * )";

// The interpolation change bits of an op (the record's flags).
constexpr std::uint32_t CHANGE_BIT_RASTER_OP = 0x20000;
constexpr std::uint32_t CHANGE_BIT_RASTER_BODY = 0x10;

// Null when there is no session or the session hands back no controller; the callers below read
// that as full-size, normal mode.
BRED* currentController() noexcept {
    BRED* bred = nullptr;
    if (theSession) theSession->viewCurrentBred(&bred);
    return bred;
}

// The current controller's picture is in fast mode.
Boolean controllerInFastMode() noexcept {
    BRED* bred = currentController();
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    return picture && picture->isFastMode() ? TRUE : FALSE;
}

// At least 1, also without a controller, so that the result can be used as a factor without a test
// for zero.
std::int32_t controllerReduction() noexcept {
    BRED* bred = currentController();
    return bred ? std::max(bred->viewScaleFactor(), 1) : 1;
}

PICTURE* currentPicture() noexcept {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

// Without a current picture the updates count as not suspended, and the transforms do their pixel
// work at once.
Boolean updatesSuspended() noexcept {
    PICTURE* picture = currentPicture();
    return picture && picture->isUpdatesSuspended() ? TRUE : FALSE;
}

void progressBegin() {
    if (theSession) theSession->progressBegin();
}
void progressReport(float fraction) {
    if (theSession) theSession->progressReport(fraction);
}
void progressEnd() {
    if (theSession) theSession->progressEnd();
}

// The matrix is taken by value because callers go on to drop, rebuild or transform the shape it
// came from while they still need the numbers.
void copyMatrix(GEOM_COMP* shape, float out[3][3]) { copy3x3(out, shape->viewTransformMatrix()); }

// The shape carried through m: its geometry moves, its matrix composes
// unless frozen (nothing is recorded).
void transformShape(GEOM_COMP* shape, const float m[3][3]) {
    BBOX source;
    shape->viewBBox(source);
    shape->perspective(m, nullptr, nullptr, nullptr, nullptr, source);
}

// Box edges are inclusive: left 3 and right 7 give a width of 5. An inverted box gives 0, but the
// all-zero box gives 1, which is why code that treats all zeros as "none" compares against it
// explicitly.
std::int32_t widthOf(const BBOX& box) noexcept { return box.right < box.left ? 0 : box.right - box.left + 1; }
std::int32_t heightOf(const BBOX& box) noexcept { return box.bottom < box.top ? 0 : box.bottom - box.top + 1; }

// The version of an entity in the two files: TRUE when both hold it and the
// second holds a later one.
Boolean isNewer(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, std::int32_t id) {
    std::int32_t in_first = 0, in_second = 0;
    // An id of 0 or less is not looked up, and an entity missing from either file counts as not
    // newer.
    if (id <= 0 || !PERS_OBJECT_FILE::viewEntityVersions(first, second, id, &in_first, &in_second)) return FALSE;
    return in_second > in_first ? TRUE : FALSE;
}

// The object the file holds under the id (null when none).
template <class T>
T* objectIn(PERS_OBJECT_FILE* file, std::int32_t id) {
    // Null covers three cases: no file or id, a failed lookup, and an object of another class. A
    // failed lookup leaves the status failed, so callers test statusFailed as well as the pointer.
    PERS_OBJECT* object = nullptr;
    if (!file || id <= 0) return nullptr;
    file->viewObject(id, &object);
    return statusFailed() ? nullptr : dynamic_cast<T*>(object);
}

}  // namespace

// ---------------------------------------------------------------------------
// Scratch stores

PIX_STORE* RASTER_OP::newScratchStore(const char* location) {
    // The missing manager is reported here only when the session call itself did not fail, so a
    // null result comes with a failed status in both of these cases. The caller owns the store it
    // gets and gives it back through freeStore.
    SCRATCH_MANAGER* scratch = nullptr;
    if (theSession) theSession->viewScratchManager(&scratch);
    if (statusFailed()) return nullptr;
    if (!scratch) {
        reportInvalidInvocation(location);
        return nullptr;
    }
    PIX_STORE* store = nullptr;
    scratch->viewSimpleStore(&store);
    return statusFailed() ? nullptr : store;
}

void RASTER_OP::freeStore(PIX_STORE* store, Boolean scratch) noexcept {
    if (!store) return;
    // The clean-up can be reached with a failure already pending, so a level is opened before any
    // further engine call.
    if (statusFailed()) openLevel();
    store->removeData();
    if (scratch && theSession) {
        SCRATCH_MANAGER* manager = nullptr;
        theSession->viewScratchManager(&manager);
        // The manager has to let go of the store before the delete below, since it is given the
        // pointer itself.
        if (manager) manager->removeSimpleStore(store);
    }
    if (statusFailed()) clearError();
    delete store;
}

// ---------------------------------------------------------------------------
// The working copies

std::int32_t RASTER_OP::viewScaleFactor() const noexcept {
    // Outside fast mode the answer is 1 whatever the controller's own factor is. The pixel buffer
    // is built at this reduction, so a change of mode or factor makes an existing buffer out of
    // date until setScaleFactor rebuilds it.
    return controllerInFastMode() ? controllerReduction() : 1;
}

void RASTER_OP::viewWorkShape(GEOM_COMP** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    // The result can be null without a failed status: nothing is built when the op has no shape in
    // force or no raster.
    if (!work_shape_) _ensureWorkCopies();
    if (statusFailed()) return;
    *out = work_shape_;
}

// The working shape is a duplicate, so moving its geometry leaves the shape in force alone. The
// old copy goes first; if the duplication fails, the op has no working shape.
void RASTER_OP::_buildWorkShape() {
    ENGINE_ROUTINE;
    dropWorkShape();
    GEOM_COMP* shape = viewShapeInForce();
    if (!shape) return;
    GEOM_COMP* copy = nullptr;
    Boolean is_new = FALSE;
    shape->duplicate(&copy, nullptr, &is_new);
    if (statusFailed()) return;
    work_shape_ = copy;
}

// Makes the buffer with the raster as its source store and with the same size, pixel type,
// resolution and tiles, at the current display reduction. The member is set only after every step
// has held, so a failure leaves no half-made buffer behind.
void RASTER_OP::_buildPixelBuffer() {
    ENGINE_ROUTINE;
    dropPixelBuffer();
    PIX_STORE* raster = viewRaster();
    if (!raster) return;
    float resolution = 0.0f;
    raster->viewResolution(&resolution);
    BBOX box;
    raster->viewBBox(&box);
    std::uint32_t tile_width = 0, tile_height = 0;
    raster->viewTileSize(&tile_width, &tile_height);
    if (statusFailed()) return;
    FAST_RASTER* buffer = FAST_RASTER::make(LOC_BUILD_BUFFER);
    if (!buffer) return;
    buffer->setSourceStore(raster);
    buffer->createWithColor(static_cast<std::uint32_t>(widthOf(box)), static_cast<std::uint32_t>(heightOf(box)),
                            raster->pixelType(), resolution, nullptr, tile_width, tile_height, viewScaleFactor(), 0);
    // The part of the raster that holds pixels goes with it.
    BBOX effective;
    raster->viewEffectiveBBox(&effective);
    // An all-zero effective box means that none is set, and is not passed on; taken literally it
    // would limit the buffer to a single pixel.
    if (!statusFailed() && effective != BBOX(0, 0, 0, 0)) buffer->setEffectiveBBox(effective);
    if (statusFailed()) {
        openLevel();
        buffer->_resetGeometry();
        delete buffer;
        return;
    }
    pixel_buffer_ = buffer;
    pixel_buffer_masked_ = FALSE;
}

// Carries an already recorded matrix into the working copies. A pure translation goes to moveBy,
// which moves the working shape by whole pixels and resamples nothing; the rest goes to
// perspective. The flag keeps both from recording the transform a second time. With the flag set,
// perspective reads the accumulated matrix from the shape in force, and m merely picks the branch.
void RASTER_OP::reapply(const float m[3][3]) {
    ENGINE_ROUTINE;
    float copy[3][3];
    copy3x3(copy, m);
    reapplying_ = TRUE;
    if (isTranslation3x3(copy)) moveBy(copy[0][2], copy[1][2]);
    else perspective(copy);
    reapplying_ = FALSE;
}

void RASTER_OP::_ensureWorkCopies() {
    ENGINE_ROUTINE;
    // This return also ends the recursion: reapply can lead to moveBy, which calls this method
    // again once both copies are in place.
    if (work_shape_ && pixel_buffer_) return;
    GEOM_COMP* shape = viewShapeInForce();
    if (!shape || !viewRaster()) return;
    progressBegin();
    progressReport(0.1f);
    float m[3][3];
    copyMatrix(shape, m);
    // Both copies are dropped together, since a buffer without its matching shape, or the reverse,
    // would put the pixels in the wrong place. The flag is cleared so that later transforms are
    // recorded again.
    auto fail = [this] {
        openLevel();
        dropPixelBuffer();
        dropWorkShape();
        reapplying_ = FALSE;
    };
    _buildWorkShape();
    if (!statusFailed()) _buildPixelBuffer();
    if (!statusFailed() && !isIdentity3x3(m)) reapply(m);
    if (statusFailed()) return fail();
    progressReport(0.9f);
    progressEnd();
}

void RASTER_OP::_composeShapeTransform(GEOM_COMP* from) {
    GEOM_COMP* shape = viewShapeInForce();
    // When the working shape is the shape in force itself, composing would apply its matrix to
    // itself: a move by 5 would become a move by 10.
    if (!shape || !from || shape == from) return;
    float m[3][3];
    copyMatrix(from, m);
    shape->composeTransformMatrix(m);
}

// Narrows the store's effective box to the area of the shape. Shape coordinates become store
// coordinates by subtracting origin and adding placed, the spot in the store where origin landed.
// With s from 100 to 149, origin 100, placed 2 and a store box from 0 to 59, the result runs from
// 2 to 51.
void RASTER_OP::_limitStoreToShape(PIX_STORE* store, GEOM_COMP* shape, const LONG_POINT& origin,
                                   const LONG_POINT& placed) {
    ENGINE_ROUTINE;
    BBOX s;
    shape->viewBBox(s);
    GEOM_INTERP* interp = viewBrush();
    if (interp && interp->interpKind == GEOM_INTERP_KIND_BRUSH && viewStrokeShape()) {
        float width = 0.0f, height = 0.0f;
        viewBrushSize(&width, &height);
        const auto f = static_cast<float>(viewScaleFactor());
        const auto half_w = static_cast<std::int32_t>(width * f / 2.0f);
        const auto half_h = static_cast<std::int32_t>(height * f / 2.0f);
        // A brush stroke paints beyond its path, so the box grows by half the brush on each side,
        // in reduced pixels and truncated: a width of 5 at factor 1 adds 2. BBOX takes its
        // arguments in the order top, left, right, bottom.
        s = BBOX(s.top - half_h, s.left - half_w, s.right + half_w, s.bottom + half_h);
    }
    store->open(TRUE);
    if (statusFailed()) return;
    BBOX e;
    store->viewEffectiveBBox(&e);
    // No effective box set: the whole store is the limit.
    if (e == BBOX(0, 0, 0, 0)) store->viewBBox(&e);
    store->close(TRUE);
    if (statusFailed()) return;
    BBOX limited;
    limited.left = std::max(e.left, placed.x + s.left - origin.x);
    limited.top = std::max(e.top, placed.y + s.top - origin.y);
    limited.right = std::min(e.right, limited.left + widthOf(s) - 1);
    limited.bottom = std::min(e.bottom, limited.top + heightOf(s) - 1);
    store->setEffectiveBBox(limited);
}

// Takes ownership of the store in every case: it either becomes the pixel buffer or is freed here,
// so the caller must not touch it afterwards. When its effective box is smaller than the whole,
// only that part is copied into a new store, which keeps the buffer down to the pixels in use. On
// failure the op is left without a pixel buffer.
void RASTER_OP::_setPixelBufferFrom(PIX_STORE* store) {
    ENGINE_ROUTINE;
    BBOX e, k;
    store->viewEffectiveBBox(&e);
    store->viewBBox(&k);
    dropPixelBuffer();
    const bool cut = (!e.isEmpty() || !k.isEmpty()) && e != k && !e.isEmpty() && e != BBOX(0, 0, 0, 0);
    if (cut) {
        PIX_STORE* part = newScratchStore(LOC_SET_BUFFER);
        if (!part) return freeStore(store, TRUE);
        float resolution = 0.0f;
        store->viewResolution(&resolution);
        part->_create(static_cast<std::uint32_t>(widthOf(e)), static_cast<std::uint32_t>(heightOf(e)),
                      store->pixelType(), 0, 0, resolution, nullptr, static_cast<std::int32_t>(store->scaleFactor()),
                      FALSE, 0);
        bool opened = false;
        if (!statusFailed()) {
            store->open(TRUE);
            opened = !statusFailed();
        }
        // The offset is the corner of the kept part relative to the store's own corner: an
        // effective left of 12 in a store that starts at 2 gives 10.
        LONG_POINT offset(e.left - k.left, e.top - k.top);
        if (opened) part->copyFrom(store, e, offset, -1.0f, -1, -1, 0);
        // The given store goes whatever happened; the temporary is the
        // pixel buffer only when the copy held.
        const bool failed = statusFailed();
        // The outcome of the copy is kept in a variable because the status is asked again after a
        // new level, the close and the free.
        if (failed) openLevel();
        if (opened) store->close(TRUE);
        freeStore(store, TRUE);
        if (failed || statusFailed()) return freeStore(part, TRUE);
        pixel_buffer_ = part;
    } else {
        store->open(FALSE);
        if (statusFailed()) return freeStore(store, TRUE);
        pixel_buffer_ = store;
    }
    // The mask flag outlives a change of buffer only for an op with a stroke shape whose parent is
    // an RTOP.
    if (!(viewStrokeShape() && dynamic_cast<RTOP*>(viewParent()))) pixel_buffer_masked_ = FALSE;
}

// ---------------------------------------------------------------------------
// Transforms

void RASTER_OP::scaleAndMove(float sx, float sy, const FLOAT_POINT& anchor, const FLOAT_POINT& offset) {
    ENGINE_ROUTINE;
    if (theSession) theSession->updateBeachBall();
    if (statusFailed()) return;
    // The scale comes first, so the offset is in units of the result: with a factor of 2, an
    // offset of 10 moves by 10 and not by 20.
    scale(sx, sy, anchor);
    if (statusFailed()) return;
    moveBy(offset.x, offset.y);
}

void RASTER_OP::takeDisplayReduction() {
    // An existing buffer is left alone; only an op still without one is brought to the
    // controller's reduction.
    if (controllerInFastMode() && controllerReduction() > 1 && !pixel_buffer_) setScaleFactor(controllerReduction());
}

void RASTER_OP::moveBy(float dx, float dy) {
    ENGINE_ROUTINE;
    _ensureWorkCopies();
    if (statusFailed()) return;
    takeDisplayReduction();
    if (statusFailed()) return;
    // Only when both parts are this small is the call dropped. A move of 0.3 passes the test and
    // is then rounded to 0.
    if (std::fabs(dx) <= 0.01f && std::fabs(dy) <= 0.01f) return;
    // Whole pixels, half away from zero.
    const auto rx = static_cast<std::int32_t>(std::round(dx));
    const auto ry = static_cast<std::int32_t>(std::round(dy));
    GEOM_COMP* shape = viewShapeInForce();
    // With the work put off, only the matrix takes the move, rounded just as it would have been on
    // the working shape. During a re-application the matrix already holds it, so nothing is left
    // to do.
    if (updatesSuspended() || isDisabled()) {
        if (reapplying_ || !shape) return;
        const float m[3][3] = {{1.0f, 0.0f, static_cast<float>(rx)}, {0.0f, 1.0f, static_cast<float>(ry)},
                               {0.0f, 0.0f, 1.0f}};
        shape->composeTransformMatrix(m);
        setShapeAlphaStale(TRUE);
        return;
    }
    GEOM_COMP* work = work_shape_;
    if (work && work != viewStrokeShape()) {
        work->moveBy(rx, ry);
        if (statusFailed()) return;
    }
    if (!reapplying_) {
        moveLimitBBox(LONG_POINT(rx, ry));
        if (statusFailed()) return;
        // The move reaches the shape in force through the working shape's matrix, which is why
        // that matrix is reset at the end of the method. Left standing, it would be composed in
        // again: a move by 3 and then by 4 would add up to 10 instead of 7.
        _composeShapeTransform(work);
        toolHook();
        GRAPHIST_GI_OP::moveBy(static_cast<float>(rx), static_cast<float>(ry));
        if (statusFailed()) return;
    }
    if (work) work->resetTransformMatrix();
    if (GEOM_COMP* stroke = viewStrokeShape()) stroke->resetTransformMatrix();
}

void RASTER_OP::scale(float sx, float sy, const FLOAT_POINT& centre) {
    // The last column keeps the centre in place. With sx 2 and centre.x 10 it is 10 - 20 = -10, so
    // x 10 stays at 10 and x 15 goes to 20.
    const float m[3][3] = {{sx, 0.0f, centre.x - centre.x * sx}, {0.0f, sy, centre.y - centre.y * sy}, {0.0f, 0.0f, 1.0f}};
    perspective(m);
}

void RASTER_OP::shear(float shx, float shy, const FLOAT_POINT& centre) {
    // One axis only: x when its factor counts, else y.
    if (std::fabs(shx) > 0.01f) {
        // Points on the line y = centre.y stay put and the others slide along x: with shx 0.5 and
        // centre.y 10, a point at y 14 moves by 2. The y factor is ignored in this branch, so
        // shearing both ways takes two calls.
        const float m[3][3] = {{1.0f, shx, -shx * centre.y}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
        perspective(m);
    } else {
        const float m[3][3] = {{1.0f, 0.0f, 0.0f}, {shy, 1.0f, -shy * centre.x}, {0.0f, 0.0f, 1.0f}};
        perspective(m);
    }
}

void RASTER_OP::rotate(float angle, const FLOAT_POINT& centre) {
    // The angle is in radians. With y growing downwards, a positive angle turns counter-clockwise
    // on screen: at a quarter turn, the point one to the right of the centre goes to the one above
    // it.
    const float c = std::cos(angle), s = std::sin(angle);
    const float m[3][3] = {{c, s, (1.0f - c) * centre.x - s * centre.y},
                           {-s, c, (1.0f - c) * centre.y + s * centre.x},
                           {0.0f, 0.0f, 1.0f}};
    perspective(m);
}

void RASTER_OP::flip(float angle, const FLOAT_POINT& centre) {
    // The same direction gives the same line whatever turn it is given as.
    constexpr float PI = std::numbers::pi_v<float>;
    // remainder brings the angle into the range from -PI to PI; the two tests after it catch a
    // result that float rounding leaves just outside.
    float a = std::remainder(angle, 2.0f * PI);
    if (a > PI) a -= 2.0f * PI;
    if (a < -PI) a += 2.0f * PI;
    const float t = -a;
    const float c = std::cos(2.0f * t), s = std::sin(2.0f * t);
    // A reflection in the line through the centre at the given angle, measured in the same sense
    // as in rotate. For angle 0, c is 1 and s is 0, so x stays and y becomes 2 * centre.y - y, a
    // mirror in the horizontal line. The same flip done twice cancels out.
    const float m[3][3] = {{c, s, centre.x - s * centre.y - c * centre.x},
                           {s, -c, centre.y - s * centre.x + c * centre.y},
                           {0.0f, 0.0f, 1.0f}};
    perspective(m);
}

namespace {
FLOAT_POINT floatPoint(const LONG_POINT& p) { return FLOAT_POINT(static_cast<float>(p.x), static_cast<float>(p.y)); }
}  // namespace

void RASTER_OP::scale(float sx, float sy, const LONG_POINT& centre) { scale(sx, sy, floatPoint(centre)); }
void RASTER_OP::shear(float shx, float shy, const LONG_POINT& centre) { shear(shx, shy, floatPoint(centre)); }
void RASTER_OP::rotate(float angle, const LONG_POINT& centre) { rotate(angle, floatPoint(centre)); }
void RASTER_OP::flip(float angle, const LONG_POINT& centre) { flip(angle, floatPoint(centre)); }

// All four corners are mapped because a transform can bring any of them to an edge. A box from x 0
// to 10 and y 0 to 4, sheared by -0.5 about y 0, spans x from -2 to 10, whereas its top left and
// bottom right corners alone would give 0 to 8. An empty limit stays as it is.
void RASTER_OP::mapLimitBBox(const float m[3][3]) {
    BBOX limit;
    viewLimitBBox(limit);
    if (limit.isEmpty()) return;
    float left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    for (const std::int32_t x : {limit.left, limit.right}) {
        for (const std::int32_t y : {limit.top, limit.bottom}) {
            const FLOAT_POINT p = perspectiveMapPoint(m, LONG_POINT(x, y));
            left = first ? p.x : std::min(left, p.x), right = first ? p.x : std::max(right, p.x);
            top = first ? p.y : std::min(top, p.y), bottom = first ? p.y : std::max(bottom, p.y);
            first = false;
        }
    }
    // A corner taken to or past the horizon lands at an infinite place: the
    // box is held at the ends of the 32-bit range instead of overflowing.
    setLimitBBox(BBOX(truncateToInt32(top), truncateToInt32(left), truncateToInt32(right), truncateToInt32(bottom)));
}

// Moves the working shape through m, resamples the pixel buffer through the same m into a scratch
// store, and makes that store the new buffer. Both copies must be in the same frame on entry,
// since the corner of the shape is taken as the place of the buffer's first pixel. scaled_brush
// tells whether the brush size is multiplied by the display reduction.
void RASTER_OP::resampleThrough(const float m[3][3], Boolean scaled_brush, const char* location) {
    ENGINE_ROUTINE;
    GEOM_COMP* work = work_shape_;
    if (!work || !pixel_buffer_) return;
    PIX_STORE* target = newScratchStore(location);
    if (!target) return;
    auto fail = [&] {
        openLevel();
        freeStore(target, TRUE);
    };
    GEOM_INTERP* interp = viewBrush();
    const bool brush = interp && interp->interpKind == GEOM_INTERP_KIND_BRUSH && viewStrokeShape();
    const float factor = scaled_brush ? static_cast<float>(viewScaleFactor()) : 1.0f;
    FLOAT_BBOX box;
    work->viewBBox(box);
    if (brush) {
        float width = 0.0f, height = 0.0f;
        viewBrushSize(&width, &height);
        // Only the corner matters here, as it gives the origin of the source pixels, so right and
        // bottom are left alone. After the transform the whole box is needed and all four sides
        // are widened.
        box.left -= width * factor / 2.0f;
        box.top -= height * factor / 2.0f;
    }
    LONG_POINT origin(static_cast<std::int32_t>(box.left), static_cast<std::int32_t>(box.top));
    progressReport(0.01f);
    if (statusFailed()) return fail();
    transformShape(work, m);
    if (statusFailed()) return fail();
    work->viewBBox(box);
    if (brush) {
        float width = 0.0f, height = 0.0f;
        if (auto* tip = dynamic_cast<BRUSH*>(interp)) tip->viewSize(width, height);
        width *= factor, height *= factor;
        box.left -= width / 2.0f, box.right += width / 2.0f;
        box.top -= height / 2.0f, box.bottom += height / 2.0f;
    }
    LONG_POINT placed;
    pixel_buffer_->perspectiveFrom(m, target, origin, placed, box, TRUE);
    if (statusFailed()) return fail();
    // The origin follows the pixels through m, so that it is in the same frame as the transformed
    // working shape when the store is limited to it.
    const FLOAT_POINT mapped = perspectiveMapPoint(m, origin);
    origin = LONG_POINT(static_cast<std::int32_t>(mapped.x), static_cast<std::int32_t>(mapped.y));
    progressReport(0.8f);
    if (statusFailed()) return fail();
    if (viewClipShape() || viewStrokeShape()) {
        _limitStoreToShape(target, work, origin, placed);
        if (statusFailed()) return fail();
    }
    // The store is the op's from here on, also when it fails.
    _setPixelBufferFrom(target);
    // A plain return and not fail(), which would free the store a second time.
    if (statusFailed()) return;
    // The geometry now holds the transform; a matrix left standing would be composed into the
    // shape in force by the next move.
    work->resetTransformMatrix();
}

// Records the transform in the shape in force, then builds both working copies anew from the
// untransformed shape and raster and takes them through the whole accumulated matrix. Scaling by
// 0.5 and then by 2 therefore ends at the identity, with the full detail of the raster back.
void RASTER_OP::perspective(const float m[3][3]) {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewShapeInForce();
    if (!shape) return;
    // Composed before the test for suspended updates, so that a transform whose pixel work is put
    // off is still recorded.
    if (!reapplying_) shape->composeTransformMatrix(m);
    if (updatesSuspended() || isDisabled()) {
        if (!reapplying_) setShapeAlphaStale(TRUE);
        return;
    }
    progressBegin();
    _buildWorkShape();
    if (!statusFailed()) _buildPixelBuffer();
    if (statusFailed()) return;
    float accumulated[3][3];
    copyMatrix(shape, accumulated);
    // Back where it started: the raster's own pixels.
    if (isIdentity3x3(accumulated)) return progressEnd();
    resampleThrough(accumulated, FALSE, LOC_PERSPECTIVE);
    if (statusFailed()) return;
    if (!reapplying_) {
        setShapeAlphaStale(TRUE);
        // The limit box has already been through the earlier transforms, so it takes only the new
        // matrix, unlike the pixels, which take the accumulated one.
        mapLimitBBox(m);
    }
    progressReport(0.9f);
    progressEnd();
}

void RASTER_OP::reapplyTransform() {
    ENGINE_ROUTINE;
    if (updatesSuspended() || isDisabled()) return;
    progressBegin();
    progressReport(0.1f);
    auto fail = [this] {
        openLevel();
        dropPixelBuffer();
        dropWorkShape();
        reapplying_ = FALSE;
    };
    // In fast mode without a buffer, setScaleFactor builds the copies and re-applies the matrix
    // itself. That leaves the working shape's matrix reset, so the step below finds the identity
    // and does not apply the transform twice.
    if (!controllerInFastMode() || pixel_buffer_) {
        _buildPixelBuffer();
        if (!statusFailed()) _buildWorkShape();
    } else {
        setScaleFactor(controllerReduction());
    }
    if (statusFailed()) return fail();
    if (GEOM_COMP* work = work_shape_) {
        // The geometry is free to move while the matrix is held, so the re-application moves the
        // outline without composing the same matrix once more.
        work->setVerticesFrozen(FALSE);
        work->setMatrixFrozen(TRUE);
        float m[3][3];
        copyMatrix(work, m);
        if (!isIdentity3x3(m)) reapply(m);
        if (statusFailed()) return fail();
        // The re-application may have made the working shape anew.
        if (work_shape_) work_shape_->setMatrixFrozen(FALSE);
    }
    progressReport(0.2f);
    progressEnd();
}

// Throws the working copies away and builds them again at the display reduction in force. The size
// they get comes from viewScaleFactor, that is from the controller; the argument serves for the
// comparison with the present buffer and for the base class. Outside fast mode an op without a
// buffer has nothing to rebuild.
void RASTER_OP::setScaleFactor(int factor) {
    ENGINE_ROUTINE;
    const Boolean fast = controllerInFastMode();
    if (!pixel_buffer_ && !fast) return;
    if (pixel_buffer_) {
        if (static_cast<int>(pixel_buffer_->scaleFactor()) == factor && fast) return;
        dropPixelBuffer();
    }
    dropWorkShape();
    auto fail = [this] {
        openLevel();
        dropPixelBuffer();
        dropWorkShape();
        reapplying_ = FALSE;
    };
    // The matrix re-applied on the given shape with its geometry free and
    // its matrix held.
    auto reapplyOn = [this](GEOM_COMP* shape) {
        if (!shape) return;
        shape->setVerticesFrozen(FALSE);
        shape->setMatrixFrozen(TRUE);
        float m[3][3];
        copyMatrix(shape, m);
        if (!isIdentity3x3(m)) reapply(m);
        // Re-applying can replace the working shape and so delete the one passed in. The pointer
        // is therefore compared with the two shapes the op holds before it is used again.
        if (viewShapeInForce() == shape || work_shape_ == shape) shape->setMatrixFrozen(FALSE);
    };
    const Boolean suspended = updatesSuspended();
    // At full size with updates suspended nothing is rebuilt, and the copies are made on demand by
    // _ensureWorkCopies. At a reduction they are rebuilt even then, but the working shape has its
    // vertices frozen instead of being taken through the matrix.
    if (viewScaleFactor() < 2) {
        if (!suspended) {
            _buildPixelBuffer();
            if (!statusFailed()) _buildWorkShape();
            if (!statusFailed()) reapplyOn(viewShapeInForce());
        }
    } else {
        _buildPixelBuffer();
        if (!statusFailed()) _buildWorkShape();
        if (!statusFailed() && work_shape_) {
            if (suspended) work_shape_->setVerticesFrozen(TRUE);
            else reapplyOn(work_shape_);
        }
    }
    if (statusFailed()) return fail();
    const std::int16_t kind = viewKind();
    if (fast && pixel_buffer_ && kind != 8 && kind != 4) pixel_buffer_masked_ = FALSE;
    GRAPHIST_GI_OP::setScaleFactor(factor);
}

// ---------------------------------------------------------------------------
// Text shapes

void RASTER_OP::updateSrcShape(GEOM_COMP* shape, BBOX*) {
    ENGINE_ROUTINE;
    GEOM_COMP* clip = viewClipShape();
    if (!shape || !clip || shape->viewClassId() != POLY_GC::CLASS_ID) return;
    float m[3][3], mi[3][3];
    // Saved before the old clip shape is dropped, because the new outline takes this matrix over.
    copyMatrix(clip, m);
    // The adjoint serves as the inverse: the two differ only by a common factor, which the
    // perspective division takes out. For a scale by 2 it is diagonal 2, 2, 4, and the point (10,
    // 6) goes to (20/4, 12/4) = (5, 3).
    adjoint3x3(m, mi);
    dropClipShape();
    dropWorkShape();
    GEOM_COMP* copy = nullptr;
    Boolean is_new = FALSE;
    shape->duplicate(&copy, nullptr, &is_new);
    if (statusFailed()) return;
    // Linked before it is transformed, so that the failure path below disposes of it through
    // dropClipShape.
    setClipShapeLink(copy);
    // The new outline is given where the transform put it: taken back to the
    // untransformed frame, it keeps the op's matrix.
    copy->setVerticesFrozen(FALSE);
    transformShape(copy, mi);
    copy->setVerticesFrozen(TRUE);
    // The way back has itself been composed into the copy's matrix, so that is wiped before the
    // op's matrix goes in. With a scale by 2, an outline given at 20 is stored at 10, and the
    // matrix takes it to 20 again.
    if (!statusFailed()) copy->resetTransformMatrix();
    if (!statusFailed()) copy->composeTransformMatrix(m);
    if (statusFailed()) {
        openLevel();
        dropClipShape();
        dropWorkShape();
    }
}

// ---------------------------------------------------------------------------
// Key frames

void RASTER_OP::_interpolate(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float, const float matrix[3][3]) {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewShapeInForce();
    if (!shape) return;
    progressBegin();
    _buildWorkShape();
    if (!statusFailed()) _buildPixelBuffer();
    if (statusFailed() || !work_shape_ || !pixel_buffer_) return;
    shape->composeTransformMatrix(matrix);
    float m[3][3], mi[3][3];
    copyMatrix(shape, m);
    adjoint3x3(m, mi);
    BBOX before;
    // Measured while the working shape is still untransformed: its corner is where the first pixel
    // of the buffer lies.
    work_shape_->viewBBox(before);
    // Where the transform takes the shape, measured on a copy.
    BBOX after;
    {
        GEOM_COMP* probe = nullptr;
        Boolean is_new = FALSE;
        work_shape_->duplicate(&probe, nullptr, &is_new);
        if (statusFailed()) return;
        std::unique_ptr<GEOM_COMP> owner(probe);
        transformShape(probe, m);
        if (statusFailed()) return;
        probe->viewBBox(after);
    }
    PICTURE* picture = viewPicture();
    if (!picture) picture = currentPicture();
    // Without any picture the frame is the shape's own box, so nothing counts as outside and the
    // whole buffer is resampled.
    BBOX frame = after;
    if (picture) picture->viewBBox(&frame);
    GEOM_INTERP* interp = viewBrush();
    const bool brush = interp && interp->interpKind == GEOM_INTERP_KIND_BRUSH && viewStrokeShape();
    const bool outside = after.top < frame.top || after.left < frame.left || after.right > frame.right ||
                         after.bottom > frame.bottom;
    if (outside && !brush) {
        // Only what lands inside the picture, and one pixel round it, is
        // resampled: that part of the source under a rectangle.
        const std::int32_t top = std::max(after.top, frame.top) - 1;
        // With the shape landing from 100 to 900 and a frame from 0 to 499, the kept span is 99 to
        // 500.
        const std::int32_t left = std::max(after.left, frame.left) - 1;
        const std::int32_t right = std::min(after.right, frame.right) + 1;
        const std::int32_t bottom = std::min(after.bottom, frame.bottom) + 1;
        RECTANGLE* kept = RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom));
        if (!kept) {
            if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INTERPOLATE);
            return;
        }
        std::unique_ptr<GEOM_COMP> kept_owner(kept);
        kept->resetTransformMatrix();
        // Takes the visible rectangle back through the inverse, to find the source pixels that
        // will land under it.
        transformShape(kept, mi);
        if (statusFailed()) return;
        BBOX part;
        kept->viewBBox(part);
        // From the frame of the shape to that of the buffer, which starts at the shape's corner: a
        // left of 130 with the shape at 100 is column 30.
        part = BBOX(part.top - before.top, part.left - before.left, part.right - before.left,
                    part.bottom - before.top);
        PIX_STORE* cut = newScratchStore(LOC_INTERPOLATE);
        if (!cut) return;
        float resolution = 0.0f;
        pixel_buffer_->viewResolution(&resolution);
        // A part of no width or height still gives a store of one pixel, never of zero size.
        cut->_create(static_cast<std::uint32_t>(std::max(widthOf(part), 1)),
                     static_cast<std::uint32_t>(std::max(heightOf(part), 1)), pixel_buffer_->pixelType(), 0, 0,
                     resolution, nullptr, static_cast<std::int32_t>(pixel_buffer_->scaleFactor()), FALSE, 0);
        LONG_POINT offset(part.left, part.top);
        if (!statusFailed()) cut->copyFrom(pixel_buffer_, part, offset, -1.0f, -1, -1, 0);
        if (statusFailed()) {
            openLevel();
            freeStore(cut, TRUE);
            return;
        }
        // Buffer and working shape are exchanged as a pair. The cut buffer starts at the corner of
        // the rectangle, and resampleThrough takes its origin from the working shape, so keeping
        // the old shape would shift the pixels.
        dropPixelBuffer();
        pixel_buffer_ = cut;
        dropWorkShape();
        // The rectangle's matrix starts from the identity: its geometry is
        // already in the untransformed frame.
        kept->resetTransformMatrix();
        work_shape_ = kept_owner.release();
    }
    resampleThrough(m, TRUE, LOC_INTERPOLATE);
    if (statusFailed()) return;
    setShapeAlphaStale(TRUE);
    progressReport(0.9f);
    progressEnd();
}

// An op with a stroke shape reports no change here, and a POLY_GC clip shape reports one without
// looking at versions or matrices. Other clip shapes must be newer in the second file and also
// have a different matrix there, so an edit that leaves the matrix alone does not count.
Boolean RASTER_OP::hasTransformChange(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) {
    ENGINE_ROUTINE;
    if (viewStrokeShape()) return FALSE;
    GEOM_COMP* clip = viewClipShape();
    if (!clip) return FALSE;
    if (clip->viewClassId() == POLY_GC::CLASS_ID) return TRUE;
    const std::int32_t id = clip->viewId();
    if (!isNewer(from, to, id)) return FALSE;
    auto* first = objectIn<GEOM_COMP>(from, id);
    if (statusFailed() || !first) return FALSE;
    float a[3][3];
    copyMatrix(first, a);
    auto* second = objectIn<GEOM_COMP>(to, id);
    if (statusFailed() || !second) return FALSE;
    float b[3][3];
    copyMatrix(second, b);
    return isEqual3x3(a, b) ? FALSE : TRUE;
}

void RASTER_OP::takeTransformFrom(PERS_OBJECT_FILE* file) {
    ENGINE_ROUTINE;
    GEOM_COMP* clip = viewClipShape();
    if (!clip) return;
    auto* held = objectIn<RASTER_OP>(file, viewId());
    if (statusFailed() || !held || held == this) return;
    GEOM_COMP* held_clip = held->viewClipShape();
    if (!held_clip || held_clip == clip) return;
    float m[3][3];
    copyMatrix(held_clip, m);
    // Set and not composed: the clip shape goes back to the matrix held in the file, whatever it
    // has accumulated since.
    clip->setTransformMatrix(m);
}

// For an op that is newer in the second file there are two ways: a matrix applied through
// _interpolate, or, for a stroke inside an RTOP, a plain move towards the later centroid. The base
// class then interpolates its own part, and its TRUE is enough to make the result TRUE.
Boolean RASTER_OP::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean result = FALSE;
    if (isNewer(from, to, viewId())) {
        GEOM_COMP* stroke = viewStrokeShape();
        const bool in_rtop = dynamic_cast<RTOP*>(viewParent()) != nullptr;
        const Boolean changed = hasTransformChange(from, to);
        if (statusFailed()) return FALSE;
        if (changed || (!in_rtop && stroke)) {
            float m[3][3];
            setIdentity3x3(m);
            GEOM_COMP* parent_shape = nullptr;
            if (auto* graphic = dynamic_cast<GRAPHIC*>(viewParent())) graphic->viewShape(&parent_shape);
            if (statusFailed()) return FALSE;
            if (parent_shape && isNewer(from, to, parent_shape->viewId())) copyMatrix(parent_shape, m);
            // The clip shape starts each frame from the first file's matrix, as _interpolate
            // composes onto what is there. Otherwise the frames would pile up: moves of 5 and then
            // 10 would give 15.
            takeTransformFrom(from);
            if (statusFailed()) return FALSE;
            interpolationHook(from, to, t, m);
            if (statusFailed()) return FALSE;
            if (!isIdentity3x3(m)) _interpolate(from, to, t, m);
            if (statusFailed()) return FALSE;
            result = TRUE;
        } else if (stroke) {
            auto* later = objectIn<GEOM_COMP>(to, stroke->viewId());
            if (statusFailed()) return FALSE;
            if (later) {
                FLOAT_POINT there, here;
                later->viewCentroid(there);
                stroke->viewCentroid(here);
                // The flag makes moveBy shift the working shape without recording the step in the
                // matrix or the limit box. With centroids at 100 and 140 and t at 0.25, the move
                // is 10.
                reapplying_ = TRUE;
                moveBy(t * (there.x - here.x), t * (there.y - here.y));
                reapplying_ = FALSE;
                if (statusFailed()) return FALSE;
                result = TRUE;
            }
        }
    }
    if (GRAPHIST_GI_OP::interpolateObjects(from, to, t)) result = TRUE;
    return result;
}

Boolean RASTER_OP::isNewerIn(CHANGE_RECORD& record, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) {
    ENGINE_ROUTINE;
    // This bit is set whatever the outcome; the body bit is added further down only when the op is
    // found newer.
    record.change_bits |= CHANGE_BIT_RASTER_OP;
    Boolean newer = isNewer(from, to, viewId());
    if (statusFailed()) return FALSE;
    // Versions that show no later state are not the last word: the two stored bodies are then
    // compared as bytes, and a difference counts as newer.
    if (!newer && viewFile()) {
        auto* first = objectIn<RASTER_OP>(from, viewId());
        auto* second = first ? objectIn<RASTER_OP>(to, viewId()) : nullptr;
        if (statusFailed()) return FALSE;
        if (first && second) {
            // The stored body: the class's size in the file's schema.
            std::size_t size = std::min(first->viewBodyLength(), second->viewBodyLength());
            if (PERS_OBJECT_TABLE* schema = viewFile()->viewSchema()) {
                // A size of 0 from the schema sets no limit, and the shorter of the two bodies
                // then decides.
                const std::size_t stored = schema->viewBodySize(viewClassId());
                if (stored > 0) size = std::min(size, stored);
            }
            if (std::memcmp(first->viewBody() + 4, second->viewBody() + 4, size) != 0) newer = TRUE;
        }
    }
    if (!newer) return FALSE;
    record.change_bits |= CHANGE_BIT_RASTER_BODY;
    return TRUE;
}
