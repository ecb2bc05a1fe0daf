// SPECIAL_TRANSFORM_EFFECT and ANCHORED_TRANSFORM_EFFECT (the rules are in
// the header).
#include "engine/effects/warp/whole_transform_effect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "engine/effects/warp/warp_store_pass.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/simple_raster.h"

namespace {

// Added to a box's right and bottom, which are inclusive pixels, to reach their outer edge. In
// single precision the sum soon rounds to the next whole number: 1 + GROW stays just under 2, but
// 99 + GROW is 100.0f, so a box from 0 to 99 measures 100 wide.
constexpr float GROW = 0.9999999f;

// Truncation toward zero of a finite float inside the 32-bit range (held to
// the range otherwise).
std::int32_t truncOf(float v) noexcept {
    // Only NaN differs from itself. It becomes 0 because casting it to an integer is undefined
    // behaviour.
    if (!(v == v)) return 0;
    // 2147483520 is the largest float below 2^31. Both limits return that same value as an
    // integer, so the cast below stays in range.
    if (v >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max() - 127;
    if (v <= -2147483520.0f) return std::numeric_limits<std::int32_t>::min() + 128;
    return static_cast<std::int32_t>(v);
}

// The fill of the work stores: the effect's background colour, else the
// session's (the colour its recorded copy takes, so that the first perform
// and every replay fill alike).
COLOR* fillColourOf(COLOR* own) {
    // Without a session the result may be null, so callers pass it on as it is. They do not delete
    // it either: it is a colour owned elsewhere.
    if (own || !theSession) return own;
    COLOR* colour = nullptr;
    theSession->viewBackgroundColor(&colour);
    return colour;
}

// A single infinite or NaN entry would spread into the mapped corners, so all nine are tested.
bool finiteMatrix(const float m[3][3]) noexcept {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(m[r][c])) return false;
    return true;
}

}  // namespace

// Chooses the box the effect works on: the whole box when there is one, else the area.
BBOX processedBoxOf(const BBOX& box, const BBOX& whole) noexcept {
    if (whole.isEmpty()) return box;
    BBOX b = whole;
    // The picture's frame gives a whole box that runs to the picture's far
    // edges, one past its last pixel: held to the area given, whose right
    // and bottom are pixels (a mirror of the whole picture would otherwise
    // land a pixel off).
    if (!box.isEmpty()) {
        // Each far edge is pulled in only when it is exactly one past the area's and the whole box
        // starts no later than the area. With an area of 0 to 99, a whole right of 100 becomes 99,
        // while 120 stays 120.
        if (b.right == box.right + 1 && b.left <= box.left) b.right = box.right;
        if (b.bottom == box.bottom + 1 && b.top <= box.top) b.bottom = box.bottom;
    }
    return b;
}

// ---------------------------------------------------------------------------
// The region's outline

void TRANSFORM_QUAD::map(const float m[3][3]) noexcept {
    // The float matrices of the mirrors and quarter turns carry rounding
    // noise (sin pi is 8.7e-8, not 0): a corner within 1/1024 of a whole
    // pixel is that pixel, so that truncation does not take the pixel
    // before it.
    const auto snap = [](float v) {
        // For example 99.9996 becomes 100, while 99.99 is further than 1/1024 from a whole number
        // and is kept.
        const float r = std::nearbyint(v);
        return std::fabs(v - r) < 1.0f / 1024.0f ? r : v;
    };
    for (FLOAT_POINT& p : corner) {
        // The mapped point replaces the corner entirely, so the corner's own flag is saved and put
        // back.
        const std::int16_t flag = p.flag;
        p = perspectiveMapPoint(m, p);
        p.flag = flag;
        // Corners that are not finite are left for isFinite to refuse.
        if (std::isfinite(p.x) && std::isfinite(p.y)) {
            p.x = snap(p.x);
            p.y = snap(p.y);
        }
    }
}

// Bounds the four corners. A NaN in a later corner loses every comparison here and vanishes from
// the box, so callers must test isFinite on the corners first and not judge by this result.
FLOAT_BBOX TRANSFORM_QUAD::floatBox() const noexcept {
    FLOAT_BBOX b(corner[0].y, corner[0].x, corner[0].x, corner[0].y);
    for (const FLOAT_POINT& p : corner) {
        b.left = std::min(b.left, p.x);
        b.right = std::max(b.right, p.x);
        b.top = std::min(b.top, p.y);
        b.bottom = std::max(b.bottom, p.y);
    }
    return b;
}

BBOX TRANSFORM_QUAD::box() const noexcept {
    const FLOAT_BBOX b = floatBox();
    // Truncation goes toward zero on all four sides, so -0.5 gives 0 and 99.7 gives 99.
    return BBOX(truncOf(b.top), truncOf(b.left), truncOf(b.right), truncOf(b.bottom));
}

bool TRANSFORM_QUAD::isFinite() const noexcept {
    // The limit lies below the 32-bit integer maximum of 2147483647, so a quad that passes can go
    // through truncOf without being held to the range.
    constexpr float LIMIT = 2.0e9f;
    for (const FLOAT_POINT& p : corner) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > LIMIT || std::fabs(p.y) > LIMIT)
            return false;
    }
    return true;
}

// Narrows a store's effective box to the shape box s. The two points are the same place seen in
// the shape's and in the store's coordinates, and their difference carries s over. With s from 10
// to 59, a shape point at 35 and a store point at 25, dx is -10 and the columns 0 to 49 remain, if
// the store has them.
void limitStoreToShapeBox(PIX_STORE* store, const BBOX& s, const LONG_POINT& shape_point,
                          const LONG_POINT& store_point) {
    ENGINE_ROUTINE;
    if (!store) return;
    BBOX e;
    store->viewEffectiveBBox(&e);
    // An effective box of all zeros counts as not set, and the store's full box takes its place.
    if (e == BBOX(0, 0, 0, 0)) store->viewBBox(&e);
    // The sums are done in 64 bits because differences of 32-bit coordinates can overflow. The
    // lambda at brings them back into range at the end.
    const std::int64_t dx = std::int64_t{store_point.x} - shape_point.x;
    const std::int64_t dy = std::int64_t{store_point.y} - shape_point.y;
    // Edges are inclusive, hence the + 1. An empty shape box has size 0, which puts right one
    // before left and leaves an empty effective box.
    const std::int64_t sw = s.isEmpty() ? 0 : std::int64_t{s.right} - s.left + 1;
    const std::int64_t sh = s.isEmpty() ? 0 : std::int64_t{s.bottom} - s.top + 1;
    const std::int64_t left = std::max<std::int64_t>(s.left + dx, e.left);
    const std::int64_t top = std::max<std::int64_t>(s.top + dy, e.top);
    const std::int64_t right = std::min<std::int64_t>(e.right, left + sw - 1);
    const std::int64_t bottom = std::min<std::int64_t>(e.bottom, top + sh - 1);
    const auto at = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    store->setEffectiveBBox(BBOX(at(top), at(left), at(right), at(bottom)));
}

// Loads an object's two versions for interpolation. The result is true only when both were loaded,
// while held is already true once the versions were found, so a caller can tell an unchanged
// object from one the files do not offer.
bool loadEffectVersions(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, std::int32_t id, PERS_OBJECT** a,
                        PERS_OBJECT** b, bool* held) {
    ENGINE_ROUTINE;
    *held = false;
    *a = *b = nullptr;
    if (!first || !second) return false;
    std::int32_t v1 = 0, v2 = 0;
    if (!PERS_OBJECT_FILE::viewEntityVersions(first, second, id, &v1, &v2)) return false;
    *held = true;
    // Nothing to interpolate unless the second file's version is newer. held stays true here.
    if (v1 >= v2) return false;
    first->viewObject(id, a);
    // The second load is skipped after a failed first one, so the first error is the one reported.
    if (!statusFailed()) second->viewObject(id, b);
    return !statusFailed() && *a && *b;
}

// ---------------------------------------------------------------------------
// SPECIAL_TRANSFORM_EFFECT

SPECIAL_TRANSFORM_EFFECT::SPECIAL_TRANSFORM_EFFECT(const ImplConstr& ic) : EFFECT(ic) {
    ENGINE_ROUTINE;
    // When the base constructor has failed, the version step is left out and the failure stays for
    // the creator to see.
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

SPECIAL_TRANSFORM_EFFECT::~SPECIAL_TRANSFORM_EFFECT() {
    // Work buffers are not part of the stored body, so they are released before the test that
    // returns for an unloaded object.
    dropWork();
    if (isUnloaded() || !viewBody()) return;
    COLOR* colour = viewBackgroundColor();
    if (colour) {
        // The link is cleared before the delete so that the slot does not point at a destroyed
        // colour.
        setLinkAt(BACKGROUND_LINK, nullptr);
        delete colour;
    }
}

COLOR* SPECIAL_TRANSFORM_EFFECT::viewBackgroundColor() const noexcept {
    // Gives null both for an empty link and for a linked object that is no COLOR.
    return dynamic_cast<COLOR*>(viewLinkSlot(BACKGROUND_LINK).object);
}

// Gets an empty store from the session, or a plain raster when there is no session or it supplied
// none. On null the error is already reported. The caller owns the store and hands it back through
// freeScratch.
PIX_STORE* SPECIAL_TRANSFORM_EFFECT::newScratch(const char* location) {
    ENGINE_ROUTINE;
    PIX_STORE* store = nullptr;
    if (theSession) {
        theSession->newScratchStore(&store);
        if (statusFailed()) return nullptr;
    }
    if (!store) {
        store = new (std::nothrow) SIMPLE_RASTER(nullptr);
        // The constructor reports through the status stack and not by throwing, so a store that
        // was allocated but failed to build is deleted here.
        if (store && statusFailed()) {
            delete store;
            return nullptr;
        }
        if (!store) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
            return nullptr;
        }
    }
    return store;
}

void SPECIAL_TRANSFORM_EFFECT::freeScratch(PIX_STORE*& store) noexcept {
    if (!store) return;
    ENGINE_ROUTINE;
    // Cleanup also runs on error paths. A new status level lets the calls below work while a
    // failure is pending, and keeps that failure apart from the error cleared further down.
    if (statusFailed()) openLevel();
    store->removeData();
    // The session must forget the store before it is deleted, or it would keep a dangling pointer.
    if (theSession) theSession->removeScratchStore(store);
    if (statusFailed()) clearError();
    delete store;
    store = nullptr;
}

void SPECIAL_TRANSFORM_EFFECT::dropWork() noexcept {
    // Region, pending copy box and work store describe one application and go together. With them
    // gone, performMoving returns at once.
    region_.reset();
    unfilled_ = BBOX();
    freeScratch(work_store_);
}

void SPECIAL_TRANSFORM_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    // Buffers made for the previous store must not be applied to the new one.
    dropWork();
    EFFECT::initEffect(store, type);
}

void SPECIAL_TRANSFORM_EFFECT::releaseBuffers() {
    dropWork();
    EFFECT::releaseBuffers();
}

void SPECIAL_TRANSFORM_EFFECT::viewMargin(std::int16_t* margin) {
    if (margin) *margin = viewMarginValue();
}

// Creates the store that holds the source region, filled with the background colour, and either
// copies the region in or leaves that for later. On success work_store_ and work_origin_ are set;
// on failure the new store is freed and work_store_ is not touched.
bool SPECIAL_TRANSFORM_EFFECT::makeWorkStore(const FLOAT_BBOX& fb, std::uint32_t width, std::uint32_t height,
                                             const char* location) {
    ENGINE_ROUTINE;
    PIX_STORE* source = viewSourceStore();
    PIX_STORE* work = newScratch(location);
    if (!work) return false;
    float resolution = 0.0f;
    source->viewResolution(&resolution);
    if (!statusFailed()) {
        work->createWithColor(width, height, source->pixelType(), resolution, fillColourOf(viewBackgroundColor()), 0, 0,
                              static_cast<std::int32_t>(source->scaleFactor()), 0);
    }
    if (statusFailed()) {
        freeScratch(work);
        return false;
    }
    // The origin keeps its fraction. performMoving subtracts it from the anchor and truncates only
    // the difference.
    work_origin_ = FLOAT_POINT(fb.left, fb.top);
    const BBOX copy(truncOf(fb.top), truncOf(fb.left), truncOf(fb.right), truncOf(fb.bottom));
    // An exact move may read the source itself (see the top): only where
    // the source holds every pixel of the work store, so that the copy
    // would have set them all.
    BBOX source_box, work_box;
    source->viewBBox(&source_box);
    work->viewBBox(&work_box);
    // The work store's box laid over the source: a store of columns 0 to 99 with copy.left 20
    // covers source columns 20 to 119.
    const BBOX part = work_box.movedBy(copy.left, copy.top);
    if (mayTransformSource() && writesBackInBands(source) && source->pixelType() == work->pixelType() &&
        !part.isEmpty() && part.clippedTo(source_box).clippedTo(copy) == part) {
        // A non-empty unfilled_ marks a work store that holds nothing but its fill.
        // moveSourceStraight must then read the source, or do the skipped copy itself.
        unfilled_ = copy;
        work_store_ = work;
        return true;
    }
    copyIntoWork(source, work, copy, LONG_POINT(copy.left, copy.top), location);
    if (statusFailed()) {
        freeScratch(work);
        return false;
    }
    work_store_ = work;
    return true;
}

// Prepares one application: maps the processed box back through the matrix to find the source
// region it needs, cuts that to the source, and fills the work store from it. performMoving then
// carries the region forward. Each early return leaves no work store, so the later call does
// nothing.
void SPECIAL_TRANSFORM_EFFECT::setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha,
                                             Boolean invert_alpha) {
    ENGINE_ROUTINE;
    EFFECT::setAttributes(box, whole, use_alpha, invert_alpha);
    dropWork();
    PIX_STORE* source = viewSourceStore();
    if (!source) return;
    const BBOX b = processedBoxOf(box, whole);
    processed_ = b;
    if (b.isEmpty()) return;
    const FLOAT_BBOX FB(static_cast<float>(b.top), static_cast<float>(b.left), static_cast<float>(b.right) + GROW,
                        static_cast<float>(b.bottom) + GROW);
    float m[3][3];
    setIdentity3x3(m);
    // Must come before buildMatrix: the anchored class works out its absolute anchor here, so that
    // a matrix built around it uses this box and not the last one.
    noteProcessedBBox(b);
    buildMatrix(m);
    if (statusFailed()) return;
    float a[3][3];
    // The adjoint is the inverse times the determinant, and the perspective division cancels that
    // factor. Doubling, diag(2, 2, 1), has the adjoint diag(2, 2, 4), which takes x = 100 to 200 /
    // 4 = 50.
    adjoint3x3(m, a);
    region_.reset(new (std::nothrow) TRANSFORM_QUAD);
    if (!region_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_WHOLE_TRANSFORM_SET_ATTRIBUTES);
        return;
    }
    // The outline runs along the pixels' outer edges: through the grown
    // right and bottom (FB), where the anchor's box has them, and the region
    // read is its box (not grown by a further pixel). Through the integer
    // corners, or with the extra pixel, a mirror or a turn about the box's
    // centre would land a pixel off: the work store would not be symmetric
    // about the anchor, or its landing would be a pixel short.
    const float l = FB.left, t = FB.top, r = FB.right, bo = FB.bottom;
    region_->corner[0] = FLOAT_POINT(l, t);
    region_->corner[1] = FLOAT_POINT(r, t);
    region_->corner[2] = FLOAT_POINT(r, bo);
    region_->corner[3] = FLOAT_POINT(l, bo);
    region_->map(a);
    // A matrix without a finite region (a stored anchor or factor out of
    // range) moves nothing.
    if (!finiteMatrix(m) || !region_->isFinite()) {
        region_.reset();
        return;
    }
    FLOAT_BBOX fb = region_->floatBox();
    BBOX sb;
    source->viewBBox(&sb);
    const FLOAT_BBOX FSB(static_cast<float>(sb.top), static_cast<float>(sb.left),
                         static_cast<float>(sb.right) + GROW, static_cast<float>(sb.bottom) + GROW);
    BBOX ib;
    BBOX(truncOf(fb.top), truncOf(fb.left), truncOf(fb.right), truncOf(fb.bottom)).intersect(sb, ib);
    // The region lies outside the source. region_ stays set, but without a work store
    // performMoving does nothing.
    if (ib.isEmpty()) return;
    // Inside means at least one pixel short of the source's grown right and bottom. For a source
    // of 0 to 199 the grown right is 200, so fb.right may be at most 199.
    const bool inside = fb.left >= FSB.left && fb.right + 1.0f <= FSB.right && fb.top >= FSB.top &&
                        fb.bottom + 1.0f <= FSB.bottom;
    fb.top = std::max(fb.top, FSB.top);
    fb.left = std::max(fb.left, FSB.left);
    fb.right = std::min(fb.right, FSB.right);
    fb.bottom = std::min(fb.bottom, FSB.bottom);
    if (!inside) {
        // Once the region is cut at the source's edge, the turned outline no longer describes what
        // is read, so the corners become those of the cut box in whole pixels.
        const float tl = static_cast<float>(truncOf(fb.left)), tt = static_cast<float>(truncOf(fb.top));
        const float tr = static_cast<float>(truncOf(fb.right)), tb = static_cast<float>(truncOf(fb.bottom));
        region_->corner[0] = FLOAT_POINT(tl, tt);
        region_->corner[1] = FLOAT_POINT(tr, tt);
        region_->corner[2] = FLOAT_POINT(tr, tb);
        region_->corner[3] = FLOAT_POINT(tl, tb);
    }
    const float w = fb.isEmpty() ? 0.0f : fb.right - fb.left;
    const float h = fb.isEmpty() ? 0.0f : fb.bottom - fb.top;
    const float scale = static_cast<float>(source->scaleFactor());
    // A region under two pixels, or smaller than one pixel at the source's scale, is too small to
    // transform, and the effect leaves the picture as it is.
    if (w < 2.0f || h < 2.0f || scale > w || scale > h) {
        region_.reset();
        return;
    }
    std::int32_t margin = 0;
    if (!(fb.left >= FB.left && fb.right <= FB.right && fb.top >= FB.top && fb.bottom <= FB.bottom)) {
        // The margin is the furthest reach of the region beyond the processed box on any side, in
        // whole pixels. With b.left at 100 and fb.left at 87.5 the left side gives 12. It stays 0
        // when the region lies within the box.
        margin = truncOf(static_cast<float>(b.left) - fb.left);
        margin = std::max(margin, truncOf(static_cast<float>(b.top) - fb.top));
        margin = std::max(margin, truncOf(fb.right - static_cast<float>(b.right)));
        margin = std::max(margin, truncOf(fb.bottom - static_cast<float>(b.bottom)));
    }
    setMarginValue(static_cast<std::int16_t>(std::clamp<std::int32_t>(margin, INT16_MIN, INT16_MAX)));
    // The sizes are truncated: a region 100.6 wide gets a store of 100 columns.
    if (!makeWorkStore(fb, static_cast<std::uint32_t>(truncOf(w)), static_cast<std::uint32_t>(truncOf(h)),
                       LOC_WHOLE_TRANSFORM_SET_ATTRIBUTES)) {
        dropWork();
    }
}

// Writes the work store to the result, in bands where the store allows it, else tile by tile. The
// store stays owned by work_store_, and the caller frees it.
void SPECIAL_TRANSFORM_EFFECT::_updateByStore(const LONG_POINT& offset) {
    ENGINE_ROUTINE;
    PIX_STORE* work = work_store_;
    if (!work || !work->isSet()) return;
    std::uint32_t tw = 0, th = 0, rows = 0, columns = 0;
    work->viewTileSize(&tw, &th);
    work->viewTileCounts(&rows, &columns);
    // One buffer of a full tile in the effect's pixel type serves every tile in the loop.
    const std::size_t bytes = static_cast<std::size_t>(std::max(viewBytesPerPixel(), 1)) * tw * th;
    struct FREE {
        void operator()(char* p) const noexcept { ::operator delete(p); }
    };
    std::unique_ptr<char, FREE> buffer(static_cast<char*>(::operator new(bytes, std::nothrow)));
    if (!buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_WHOLE_TRANSFORM_UPDATE);
        return;
    }
    BBOX all;
    work->viewBBox(&all);
    work->open(TRUE);
    if (statusFailed()) return;
    // An adopted part limits the writing to the effective box that _adoptResultStore noted. Part
    // and alpha are taken once and reset, so that they cannot affect the next store.
    const BBOX part = adopted_part_.isEmpty() ? all : adopted_part_;
    const std::int32_t alpha = adopted_alpha_;
    adopted_part_ = BBOX();
    adopted_alpha_ = -1;
    if (writesBackInBands(work)) {
        // The part's top-left lands at offset.
        const std::int32_t dx = offset.x - part.left, dy = offset.y - part.top;
        writeBackInBands(work, viewPixelType(), part, alpha, LOC_WHOLE_TRANSFORM_UPDATE, [&](char* band, const BBOX& t) {
            writeResult(band, t.movedBy(dx, dy), EFFECT_WRITE_COPY);
        });
        // The bands have written everything, and no rows means the tile loop below is skipped.
        rows = 0;
    }
    for (std::uint32_t r = 0; r < rows && !statusFailed(); ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            BBOX t;
            work->viewTileBBox(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &t);
            // Tiles at the right and bottom may reach past the store, so they are cut to its box.
            t.intersect(all, t);
            if (t.isEmpty()) continue;
            work->copyToPixelBuffer(viewPixelType(), t, buffer.get(), TRUE);
            if (statusFailed()) break;
            const BBOX moved(t.top + offset.y, t.left + offset.x, t.right + offset.x, t.bottom + offset.y);
            writeResult(buffer.get(), moved, EFFECT_WRITE_COPY);
            if (statusFailed()) break;
        }
    }
    {
        // The store was opened above and must be closed after a failed write too, hence a status
        // level of its own.
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        work->close(TRUE);
    }
}

// Takes ownership of result: on every path it becomes work_store_ or is freed, so the caller must
// not use it afterwards. Only its effective box is to be written, either by noting that part or by
// copying it to a smaller store.
void SPECIAL_TRANSFORM_EFFECT::_adoptResultStore(PIX_STORE* result) {
    ENGINE_ROUTINE;
    freeScratch(work_store_);
    adopted_part_ = BBOX();
    adopted_alpha_ = -1;
    if (!result) return;
    BBOX e, x;
    result->viewEffectiveBBox(&e);
    result->viewBBox(&x);
    // With no effective box narrower than the store there is nothing to cut off, and the result is
    // used whole.
    if ((e.isEmpty() && x.isEmpty()) || e == x) {
        work_store_ = result;
        return;
    }
    // The limits left no pixel. work_store_ stays null, and performMoving then writes nothing.
    if (e.isEmpty()) {
        freeScratch(result);
        return;
    }
    // A plain copy while the current picture has an operation layer
    // selected; otherwise the copied pixels are made opaque.
    float opacity = 1.0f;
    if (theSession) {
        PICTURE* picture = nullptr;
        theSession->viewCurrentPicture(&picture);
        if (picture && picture->viewCurrentOpLayer()) opacity = -1.0f;
    }
    const Otype type = result->pixelType();
    // The cut-out copy can be saved here: the part and the alpha are noted, and _updateByStore
    // applies them while writing. The store must already have the effect's pixel type, start at 0,
    // 0 and contain the whole part.
    if (writesBackInBands(result) && type == viewPixelType() && x.left == 0 && x.top == 0 && e.clippedTo(x) == e) {
        const BBOX part = e;
        // The alpha copyFrom gives the copied pixels (types with an alpha
        // byte first).
        const bool takes_alpha = opacity >= 0.0f && type >= RGBA8 && type <= GRAYA8 && type != GRAY8;
        work_store_ = result;
        adopted_part_ = part;
        // An opacity of 1 gives alpha 255, and -1 tells the writer to leave the alpha alone.
        adopted_alpha_ = takes_alpha ? static_cast<std::int32_t>(opacity * 255.0f) : -1;
        return;
    }
    PIX_STORE* work = newScratch(LOC_WHOLE_TRANSFORM_SET_ATTRIBUTES);
    if (!work) {
        freeScratch(result);
        return;
    }
    float resolution = 0.0f;
    result->viewResolution(&resolution);
    if (!statusFailed()) {
        // Inclusive edges again: an effective box from 10 to 59 needs 50 columns.
        work->createWithColor(static_cast<std::uint32_t>(e.right - e.left + 1),
                              static_cast<std::uint32_t>(e.bottom - e.top + 1), result->pixelType(), resolution,
                              fillColourOf(viewBackgroundColor()), 0, 0,
                              static_cast<std::int32_t>(result->scaleFactor()), 0);
    }
    LONG_POINT offset(e.left - x.left, e.top - x.top);
    if (!statusFailed()) work->copyFrom(result, e, offset, opacity, -1, -1, 0);
    freeScratch(result);
    if (statusFailed()) {
        freeScratch(work);
        return;
    }
    work_store_ = work;
}

// Transforms the work store about the anchor, moves the outline by the same matrix, limits the
// result to that outline and writes it at its landing point. It needs a successful setAttributes
// first and uses up the buffers, so a second call without one does nothing.
void SPECIAL_TRANSFORM_EFFECT::performMoving() {
    ENGINE_ROUTINE;
    if (!work_store_ || !region_) return;
    float m[3][3];
    setIdentity3x3(m);
    buildMatrix(m);
    const FLOAT_POINT anchor = viewPatternAnchor();
    const std::int32_t ax = truncOf(anchor.x), ay = truncOf(anchor.y);
    // The anchor in work store coordinates: an anchor at 50 with the origin at 20 is column 30.
    // The transform gets the point by address, and limitStoreToShapeBox below reads it as the
    // anchor's place in the result.
    LONG_POINT point(truncOf(static_cast<float>(ax) - work_origin_.x), truncOf(static_cast<float>(ay) - work_origin_.y));
    point.flag = anchor.flag;
    PIX_STORE* result = newScratch(LOC_WHOLE_TRANSFORM_SET_ATTRIBUTES);
    if (!result) return dropWork();
    const bool straight = !unfilled_.isEmpty() && moveSourceStraight(result, &point);
    // A straight move that declines without an error has filled the work store by now, so the
    // ordinary transform can run on it.
    if (!straight && !statusFailed()) transformWork(work_store_, result, &point);
    if (statusFailed()) {
        freeScratch(result);
        return dropWork();
    }
    // setAttributes took the outline from the area back to the source; this takes it forward
    // again, so an uncut outline returns to about the processed box.
    moveRegion(*region_, m);
    if (!region_->isFinite()) {
        freeScratch(result);
        return dropWork();
    }
    LONG_POINT shape_point(ax, ay);
    shape_point.flag = anchor.flag;
    const FLOAT_BBOX moved = region_->floatBox();
    limitStoreToShapeBox(result, region_->box(), shape_point, point);
    if (statusFailed()) {
        freeScratch(result);
        return dropWork();
    }
    LONG_POINT land;
    // Two ways to find the landing point: the moved origin of the work store, or the top-left of
    // the moved outline's box.
    if (landsAtMovedOrigin()) {
        const std::int16_t flag = work_origin_.flag;
        work_origin_ = perspectiveMapPoint(m, work_origin_);
        work_origin_.flag = flag;
        land = LONG_POINT(truncOf(work_origin_.x), truncOf(work_origin_.y));
        land.flag = flag;
    } else {
        land = LONG_POINT(truncOf(moved.left), truncOf(moved.top));
    }
    region_.reset();
    // From here result belongs to the callee, which is why the failure path below frees only the
    // effect's own buffers.
    _adoptResultStore(result);
    if (statusFailed()) return dropWork();
    if (work_store_) {
        _updateByStore(land);
        freeScratch(work_store_);
    }
}

// Tries to transform directly from the source, sparing the copy into the work store. False without
// an error means that the copy has now been made and transformWork should run; false with an error
// ends the application.
bool SPECIAL_TRANSFORM_EFFECT::moveSourceStraight(PIX_STORE* result, LONG_POINT* point) {
    ENGINE_ROUTINE;
    const BBOX copy = unfilled_;
    // Cleared first, so that the work store no longer counts as unfilled whichever way this ends.
    unfilled_ = BBOX();
    PIX_STORE* source = viewSourceStore();
    BBOX work_box;
    work_store_->viewBBox(&work_box);
    const BBOX part = work_box.movedBy(copy.left, copy.top);
    // The transform reads the source here, so the anchor moves from work store to source
    // coordinates: column 30 with part.left 20 is source column 50. point is changed only on
    // success, since the fallback needs the old value.
    LONG_POINT at(point->x + part.left, point->y + part.top);
    at.flag = point->flag;
    if (transformSource(source, part, work_store_, result, &at)) {
        point->x = at.x;
        point->y = at.y;
        return true;
    }
    if (!statusFailed()) {
        copyIntoWork(source, work_store_, copy, LONG_POINT(copy.left, copy.top), LOC_WHOLE_TRANSFORM_SET_ATTRIBUTES);
    }
    return false;
}

void SPECIAL_TRANSFORM_EFFECT::moveRegion(TRANSFORM_QUAD& quad, const float m[3][3]) { quad.map(m); }

Boolean SPECIAL_TRANSFORM_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const SPECIAL_TRANSFORM_EFFECT*>(other);
    if (!o) return FALSE;
    COLOR* mine = viewBackgroundColor();
    COLOR* theirs = o->viewBackgroundColor();
    // Two effects without a colour are equal, but one without differs from one with any colour,
    // even the session's current one.
    if (!mine || !theirs) return mine == theirs ? TRUE : FALSE;
    return mine->isEqual(theirs);
}

Boolean SPECIAL_TRANSFORM_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    COLOR* colour = viewBackgroundColor();
    // The colour is all that is interpolated at this level; without one there is nothing to
    // change.
    return colour ? colour->interpolateObjects(first, second, t) : FALSE;
}

void SPECIAL_TRANSFORM_EFFECT::setParams(const TRANSFORM_PARAMS& record) {
    ENGINE_ROUTINE;
    // A record without a colour leaves the present one in place and does not remove it.
    if (!record.colour) return;
    COLOR* mine = viewBackgroundColor();
    // The record may hold this effect's own colour, which needs no copy onto itself.
    if (mine == record.colour) return;
    if (mine) {
        record.colour->copyTo(mine);
        return;
    }
    // The effect links a duplicate, so the record's colour stays with its owner.
    COLOR* copy = nullptr;
    record.colour->duplicate(&copy);
    if (statusFailed()) return;
    setLinkAt(BACKGROUND_LINK, copy);
}

void SPECIAL_TRANSFORM_EFFECT::viewParams(TRANSFORM_PARAMS& record) {
    ENGINE_ROUTINE;
    COLOR* mine = viewBackgroundColor();
    if (!mine) return;
    // A colour supplied in the record is filled in place; an empty field receives a new duplicate,
    // separate from the effect's. If the effect has no colour, the record is left as it came.
    if (record.colour) {
        mine->copyTo(record.colour);
        return;
    }
    COLOR* copy = nullptr;
    mine->duplicate(&copy);
    if (!statusFailed()) record.colour = copy;
}

void SPECIAL_TRANSFORM_EFFECT::copyTransformTo(SPECIAL_TRANSFORM_EFFECT* other) {
    ENGINE_ROUTINE;
    if (!other || other == this || !other->viewBody() || !viewBody()) return;
    other->setMarginValue(viewMarginValue());
    COLOR* colour = viewBackgroundColor();
    // An effect without its own colour passes on the session's present one, so the copy no longer
    // depends on later changes to the session.
    if (!colour && theSession) theSession->viewBackgroundColor(&colour);
    if (statusFailed()) return;
    if (colour) {
        COLOR* theirs = other->viewBackgroundColor();
        if (theirs) {
            if (theirs != colour) colour->copyTo(theirs);
        } else {
            COLOR* copy = nullptr;
            colour->duplicate(&copy);
            if (statusFailed()) {
                delete copy;
                // After a failed duplicate the other effect is left with an empty link and not
                // with a half-made colour. The base's parameters are not copied in that case.
                other->setLinkAt(BACKGROUND_LINK, nullptr);
                return;
            }
            other->setLinkAt(BACKGROUND_LINK, copy);
        }
    }
    EFFECT::copyParametersTo(other);
}

// ---------------------------------------------------------------------------
// ANCHORED_TRANSFORM_EFFECT

ANCHORED_TRANSFORM_EFFECT::ANCHORED_TRANSFORM_EFFECT(const ImplConstr& ic) : SPECIAL_TRANSFORM_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

FLOAT_POINT ANCHORED_TRANSFORM_EFFECT::viewAnchor() const noexcept {
    FLOAT_POINT p(viewBodyFloat(ANCHOR_X_OFFSET), viewBodyFloat(ANCHOR_Y_OFFSET));
    p.flag = viewBodyInt16(ANCHOR_FLAG_OFFSET);
    return p;
}

void ANCHORED_TRANSFORM_EFFECT::setAnchor(const FLOAT_POINT& anchor) noexcept {
    setBodyInt16(ANCHOR_FLAG_OFFSET, anchor.flag);
    setBodyFloat(ANCHOR_X_OFFSET, anchor.x);
    setBodyFloat(ANCHOR_Y_OFFSET, anchor.y);
}

// The stored anchor is a fraction of the box's size measured from its centre: 0 is the centre and
// 0.5 the right or bottom edge. In a box from 0 to 100, a.x = 0.25 gives 50 + 25 = 75. An empty
// box leaves the point unchanged.
void ANCHORED_TRANSFORM_EFFECT::viewAbsoluteAnchor(const FLOAT_BBOX& f, FLOAT_POINT* point) const {
    if (!point || f.isEmpty()) return;
    const FLOAT_POINT a = viewAnchor();
    point->flag = a.flag;
    point->x = (f.left + f.right) / 2.0f + (f.right - f.left) * a.x;
    point->y = (f.top + f.bottom) / 2.0f + (f.bottom - f.top) * a.y;
}

// The reverse of viewAbsoluteAnchor: the body must hold an absolute position, which is replaced by
// its fraction, so 75 in a box from 0 to 100 becomes 0.25. A second call would take that fraction
// for a position.
void ANCHORED_TRANSFORM_EFFECT::setAnchorRelativeTo(const FLOAT_BBOX& f) {
    if (f.isEmpty()) return;
    FLOAT_POINT a = viewAnchor();
    const std::int16_t flag = a.flag;
    a.x = (a.x - (f.left + f.right) / 2.0f) / (f.right - f.left);
    a.y = (a.y - (f.top + f.bottom) / 2.0f) / (f.bottom - f.top);
    a.flag = flag;
    setAnchor(a);
}

void ANCHORED_TRANSFORM_EFFECT::noteProcessedBBox(const BBOX& b) {
    // The same grown box as in setAttributes, so anchor and outline agree: for pixels 0 to 99 the
    // centre is 50, and a mirror about it takes 0 to 100 onto itself.
    const FLOAT_BBOX f(static_cast<float>(b.top), static_cast<float>(b.left), static_cast<float>(b.right) + GROW,
                       static_cast<float>(b.bottom) + GROW);
    viewAbsoluteAnchor(f, &absolute_);
}

Boolean ANCHORED_TRANSFORM_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const ANCHORED_TRANSFORM_EFFECT*>(other);
    if (!o) return FALSE;
    const FLOAT_POINT a = viewAnchor(), b = o->viewAnchor();
    // The anchor's flag takes no part in the comparison.
    if (!sameFloat(a.x, b.x) || !sameFloat(a.y, b.y)) return FALSE;
    return SPECIAL_TRANSFORM_EFFECT::isEquivalent(other);
}

// The anchor is copied as the stored fraction, so it keeps its relative place if the other effect
// is applied to a box of another size.
void ANCHORED_TRANSFORM_EFFECT::copyAnchoredTo(ANCHORED_TRANSFORM_EFFECT* other) {
    if (!other || other == this || !other->viewBody() || !viewBody()) return;
    other->setAnchor(viewAnchor());
    copyTransformTo(other);
}

// Both effects must be non-null. t = 0 gives a's anchor and t = 1 gives b's; from 0.2 to 0.6, t =
// 0.5 gives 0.4. The flags of a and b are not carried over.
void ANCHORED_TRANSFORM_EFFECT::interpolateAnchor(const ANCHORED_TRANSFORM_EFFECT* a,
                                                  const ANCHORED_TRANSFORM_EFFECT* b, float t) noexcept {
    const FLOAT_POINT p = a->viewAnchor(), q = b->viewAnchor();
    setAnchor(FLOAT_POINT(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t));
}
