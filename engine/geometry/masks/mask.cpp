/*
 * Keeps a mask as a GRAY8 pixel store plus an outline, and reads, transforms and interpolates the
 * two together. The outline's bounding box places the store in the picture, so a move changes
 * outlines alone, while scaling, rotation and perspective resample the store too. In fast mode a
 * reduced store and a copy of the outline take the changes first, and the outline's matrix is then
 * replayed on the full pair. While updates are suspended, transforms gather in the outlines'
 * matrices until refreshMask replays them. Interpolated frames are resampled from the key frame's
 * store, not from the previous frame.
 */
#include "engine/geometry/masks/mask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/curves/controlled_str.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/link_loading.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pixels_host.h"
#include "engine/pixels/store/raster_file.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_CREATE = "MASK::create( PIX_STORE *, const BBOX&, const LONG_POINT&, OP_RASTER_MGR * )";
constexpr const char* LOC_DUPLICATE = "MASK::duplicate( OP_RASTER_MGR *, ATTENUATOR ** )";
constexpr const char* LOC_RESIZE = "MASK::resizeBy( float , float , OP_RASTER_MGR, Boolean  )";
constexpr const char* LOC_ROTATE = "MASK::rotate( float , const FLOAT_POINT , OP_RASTER_MGR, Boolean )";
constexpr const char* LOC_PERSPECTIVE = "MASK::perspective( const float[3][3], OP_RASTER_MGR *op_ras_mgr_ptr, Boolean )";
constexpr const char* LOC_CLEANUP = "MASK::_cleanupPixStore( )";
constexpr const char* LOC_ALLOC = "MASK::allocMaskBuffer( const BBOX&, const int& )";
constexpr const char* LOC_LINK = "MASK::viewShape( GEOM_COMP ** )";
constexpr const char* LOC_FAST = "MASK::setFastModeFactor( int )";
constexpr Ordinal RBAND_KIND = 1;

// The three progress helpers do nothing without an engine host. Each progressBegin needs its
// progressEnd, which is why the early returns further down go through progressEnd.
void progressBegin() {
    if (ENGINE_HOST* host = engineHost()) host->progressBegin();
}
void progressEnd() {
    if (ENGINE_HOST* host = engineHost()) host->progressEnd();
}
void progressReport(float fraction) {
    // The fraction is reported as a count out of 100, so 0.5 becomes 50.
    if (ENGINE_HOST* host = engineHost()) host->progressReportCount(static_cast<std::int32_t>(fraction * 100.0f), 100);
}

// The mask's bytes of a box of the store (GRAY8, rows from the top).
Boolean readBytes(PIX_STORE* store, const BBOX& box, std::vector<std::uint8_t>& out) {
    // The box is in the store's own coordinates, and the result holds one byte per pixel with rows
    // packed. An empty box succeeds with no bytes and without touching the store.
    out.assign(static_cast<std::size_t>(box.viewWidth()) * static_cast<std::size_t>(box.viewHeight()), 0);
    if (out.empty()) return TRUE;
    store->copyToPixelBuffer(GRAY8, box, reinterpret_cast<char*>(out.data()), TRUE);
    return statusFailed() ? FALSE : TRUE;
}

BBOX shifted(const BBOX& box, std::int32_t dx, std::int32_t dy) {
    // An empty box is returned as it is, since shifting its edges has no meaning. Note the
    // argument order of BBOX in the next statement: top, left, right, bottom.
    if (box.isEmpty()) return box;
    return BBOX(box.top + dy, box.left + dx, box.right + dx, box.bottom + dy);
}

BBOX clipped(const BBOX& a, const BBOX& b) {
    BBOX out;
    a.intersect(b, out);
    return out;
}

// A shape has to leave its rubber-band layer before it is deleted, or the layer could still refer
// to it. A shape without a layer needs nothing.
void removeFromRubberBand(GEOM_COMP* shape) {
    RBAND_REND_LAYER* layer = shape->viewRbandRendLayer();
    GEOMETRY_HOST* host = geometryState().host;
    if (layer && host) host->removeShape(layer, shape, RBAND_KIND);
}

// A copy of a shape made with no object-graph copy running.
GEOM_COMP* plainCopy(GEOM_COMP* shape) {
    // With the table out of the way, the duplicate is a fresh object and neither an entry of a
    // running object-graph copy nor an answer from it. The table is put back even when the copy
    // fails; the caller tests the result for null.
    ENTITY_TABLE* table = ENTITY_TABLE::viewCurrent();
    ENTITY_TABLE::setCurrent(nullptr);
    GEOM_COMP* copy = nullptr;
    shape->duplicate(&copy, nullptr, nullptr);
    ENTITY_TABLE::setCurrent(table);
    return copy;
}

// The coverage weighting of the resampled store: 255 where the outline does
// not reach, byte x coverage / 255 elsewhere.
void weightByCoverage(std::uint8_t* bytes, const std::uint8_t* coverage, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // For example byte 200 with coverage 128 gives 25600 / 255 = 100, and full coverage leaves
        // the byte as it is. Coverage 0 is handled apart because the product would give 0 where
        // 255 is wanted.
        bytes[i] = coverage[i] == 0 ? 255 : static_cast<std::uint8_t>(unsigned{bytes[i]} * coverage[i] / 255u);
    }
}

}  // namespace

// Null is accepted, so callers can pass the result of a failed cast or an empty slot. The store is
// taken off the host's scratch list before the delete, so that the list does not keep a dead
// pointer.
void discardMaskStore(PIX_STORE* store) noexcept {
    if (!store) return;
    store->_resetGeometry();
    if (PIXELS_HOST* host = pixelsHost()) host->removeScratchStore(store);
    delete store;
}

MASK::MASK(const ImplConstr& ic) : ATTENUATOR(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // Set last, so a mask whose construction failed earlier does not get its kind; create deletes
    // such an object.
    setKind(KIND_MASK);
}

MASK::~MASK() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    // The reduced outline may sit in a rubber-band layer, and dropReducedPair takes it out before
    // deleting it. The key-frame outline and store are not deleted in this destructor: they belong
    // to the mask in the key-frame file.
    dropReducedPair();
    freeMaskBuffer();
    delete interpolation_outline_;
    interpolation_outline_ = nullptr;
    if (interpolation_source_) {
        interpolation_source_->_resetGeometry();
        delete interpolation_source_;
        interpolation_source_ = nullptr;
    }
    // Without a body there are no link slots to read.
    if (!viewBody()) return;
    // A mask its file unloads leaves the linked objects of that file to it;
    // what is in no file, or what a mask of its own holds, is the mask's.
    auto owned = [this](PERS_OBJECT* object) {
        // An object that its file is already unloading is left alone in every case. When the mask
        // itself is being unloaded, only an object that belongs to no file is deleted.
        return object && !object->isUnloaded() && (!isUnloaded() || !object->viewFile());
    };
    PERS_OBJECT* store = viewLinkSlot(STORE_LINK).object;
    PERS_OBJECT* outline = viewLinkSlot(OUTLINE_LINK).object;
    if (owned(store)) discardMaskStore(dynamic_cast<PIX_STORE*>(store));
    if (owned(outline)) delete outline;
}

// Returns an empty mask, with neither store nor outline, to be filled by the other create. A
// failure in the constructor is turned into null with out-of-memory reported at location.
MASK* MASK::create(const char* location) {
    ENGINE_ROUTINE;
    MASK* mask = new (std::nothrow) MASK(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    if (mask && statusFailed()) {
        delete mask;
        mask = nullptr;
        clearError();
    }
    if (!mask) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return mask;
}

LONG_POINT MASK::viewPosition() const noexcept {
    LONG_POINT p(viewBodyInt32(X_OFFSET), viewBodyInt32(Y_OFFSET));
    p.flag = viewBodyInt16(FLAG_OFFSET);
    return p;
}

// The two bytes after the 16-bit flag are written as zero, so that the four-byte field has a
// defined value. Reading the mask does not use this position: viewMaskArea places the store by the
// outline's box.
void MASK::setOffset(const LONG_POINT& offset) {
    setBodyInt16(FLAG_OFFSET, offset.flag);
    setBodyInt16(FLAG_OFFSET + 2, 0);
    setBodyInt32(X_OFFSET, offset.x);
    setBodyInt32(Y_OFFSET, offset.y);
}

// The linked object may have to be loaded first, so this call can fail and set the status. Code
// that only wants an object already present reads viewLinkSlot instead.
GEOM_COMP* MASK::viewOutline() {
    return loadLinkOnDemand<GEOM_COMP>(this, OUTLINE_LINK, LOC_LINK, [this](std::int32_t id) {
        _noteLinkRead(OUTLINE_LINK, id);
    });
}

PIX_STORE* MASK::viewStore() {
    return loadLinkOnDemand<PIX_STORE>(this, STORE_LINK, LOC_LINK, [this](std::int32_t id) {
        _noteLinkRead(STORE_LINK, id);
    });
}

// Falls back to the full outline while no reduced one exists. The reduced outline is an unscaled
// copy, so both outlines use picture coordinates.
GEOM_COMP* MASK::workingOutline() {
    return viewScaleFactor() >= 2 && reduced_outline_ ? reduced_outline_ : viewOutline();
}

// Decides by the same factor as workingOutline. The two agree because makeLowResStore and
// dropReducedPair make and drop the reduced store and outline together.
PIX_STORE* MASK::workingStore() {
    return viewScaleFactor() >= 2 && viewReducedStore() ? viewReducedStore() : viewStore();
}

Boolean MASK::updatesSuspended() const {
    GEOMETRY_HOST* host = geometryState().host;
    return host && host->areUpdatesSuspended() ? TRUE : FALSE;
}

PIX_STORE* MASK::newStore(OP_RASTER_MGR* mgr, const char* location) {
    ENGINE_ROUTINE;
    PIX_STORE* made = nullptr;
    // With a manager the store is a RASTER_FILE tied to the manager's object file; without one it
    // is a scratch store of the pixels host, which the transforms use for intermediate results.
    if (mgr) {
        PERS_OBJECT_FILE* file = engineHost() ? engineHost()->viewObjectFileOf(mgr) : nullptr;
        made = new (std::nothrow) RASTER_FILE(
            Boolean{TRUE}, file,
            ImplConstr::detached(RASTER_FILE::CLASS_ID, RASTER_FILE::BODY_SIZE, RASTER_FILE::LINK_SIZE));
        if (made && statusFailed()) {
            clearError();
            delete made;
            made = nullptr;
        }
    } else if (PIXELS_HOST* host = pixelsHost()) {
        host->newScratchStore(&made);
        // A scratch store that fails keeps the host's own error; out-of-memory is reported only
        // when no store came back without an error.
        if (statusFailed()) return nullptr;
    }
    if (!made) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return made;
}

// Store and outline go together, since a reduced store beside the full outline would give a mixed
// working pair.
void MASK::dropReducedPair() noexcept {
    if (reduced_outline_) {
        removeFromRubberBand(reduced_outline_);
        delete reduced_outline_;
        reduced_outline_ = nullptr;
    }
    setReducedStore(nullptr);
}

// ---------------------------------------------------------------------------
// Filling and copying

void MASK::create(PIX_STORE* source, const BBOX& box, const LONG_POINT& offset, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    // Whatever the mask already holds is dropped first, even if the rest then fails, so the source
    // must not be the mask's own store. Each link is cleared before its object is deleted.
    if (PIX_STORE* old = viewStore()) {
        setLinkAt(STORE_LINK, nullptr);
        discardMaskStore(old);
    }
    if (statusFailed()) return;
    if (GEOM_COMP* old = viewOutline()) {
        setLinkAt(OUTLINE_LINK, nullptr);
        delete old;
    }
    dropReducedPair();
    // A null source leaves an empty mask and is not an error.
    if (!source) return;
    PIX_STORE* store = newStore(mgr, LOC_CREATE);
    if (!store) return;
    setLinkAt(STORE_LINK, store);
    // Undoes the links in any state reached so far: the outline is removed only if it was already
    // linked.
    auto fail = [&] {
        setLinkAt(STORE_LINK, nullptr);
        discardMaskStore(store);
        if (GEOM_COMP* outline = dynamic_cast<GEOM_COMP*>(viewLinkSlot(OUTLINE_LINK).object)) {
            setLinkAt(OUTLINE_LINK, nullptr);
            delete outline;
        }
    };
    BBOX bounds;
    source->viewBBox(&bounds);
    const BBOX effective = source->viewProcessedBBox();
    if (!bounds.isEmpty()) {
        // The store gets the size of the source's full bounds, but only the effective box is
        // copied and marked as effective. With an empty effective box it stays blank.
        store->createBlank(static_cast<std::uint32_t>(bounds.viewWidth()),
                           static_cast<std::uint32_t>(bounds.viewHeight()), GRAY8, PIX_STORE_DEFAULT_TILE_SIDE,
                           PIX_STORE_DEFAULT_TILE_SIDE, 0);
        if (statusFailed()) return fail();
        if (!effective.isEmpty()) {
            LONG_POINT origin(0, 0);
            store->copyFrom(source, effective, origin, 1.0f, -1, -1, 0);
            if (statusFailed()) return fail();
            store->setEffectiveBBox(effective);
            if (statusFailed()) return fail();
        }
    }
    // The outline starts at the offset plus the given box's corner and takes its size from the
    // effective box. Edges are inclusive: offset 10, box left 0 and effective width 100 give left
    // 10 and right 10 + 100 - 1 = 109.
    const std::int32_t left = offset.x + box.left;
    const std::int32_t top = offset.y + box.top;
    const std::int32_t right = left + effective.viewWidth() - 1;
    const std::int32_t bottom = top + effective.viewHeight() - 1;
    const LONG_POINT corners[4] = {LONG_POINT(left, top), LONG_POINT(right, top), LONG_POINT(right, bottom),
                                   LONG_POINT(left, bottom)};
    auto* outline = new (std::nothrow)
        CONTROLLED_STR(TRUE, corners, 4, ImplConstr::detached(CONTROLLED_STR::CLASS_ID, 72, 16));
    if (outline && statusFailed()) {
        clearError();
        delete outline;
        outline = nullptr;
    }
    if (!outline) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
        return fail();
    }
    // Linked before the remaining calls, so that fail finds the outline in its slot and deletes
    // it.
    setLinkAt(OUTLINE_LINK, outline);
    outline->setDashedOutline(TRUE);
    if (statusFailed()) return fail();
}

void MASK::duplicate(OP_RASTER_MGR* mgr, ATTENUATOR** out, Boolean* is_new) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    // Returns a new mask, or the copy that a running table already holds, in which case made stays
    // FALSE. The code below refills the store and outline in both cases.
    MASK* copy = _duplicateWith<MASK>(mgr, &made, LOC_DUPLICATE, [] {
        return new (std::nothrow) MASK(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    });
    if (!copy) return;
    copy->setOpRasterMgr(mgr);
    auto fail = [&] {
        // A copy that existed before this call is not deleted, nor is a new one while a copy table
        // is running.
        if (made && !ENTITY_TABLE::viewCurrent()) delete copy;
    };
    // A copy the table already held keeps its outline aside: that outline
    // is the table's copy of ours, which the duplicate below answers again.
    GEOM_COMP* kept = dynamic_cast<GEOM_COMP*>(copy->viewLinkSlot(OUTLINE_LINK).object);
    // The slot has to be empty before create runs, because create deletes the outline it finds
    // there.
    copy->setLinkAt(OUTLINE_LINK, nullptr);
    if (PIX_STORE* store = viewStore()) {
        BBOX bounds;
        store->viewBBox(&bounds);
        // Used here for its pixel copy. The rectangle it also builds is replaced below by a
        // duplicate of the real outline, which may no longer be a rectangle.
        copy->create(store, bounds, LONG_POINT(bounds.left, bounds.top), mgr);
        if (statusFailed()) return fail();
    }
    if (statusFailed()) return fail();
    if (GEOM_COMP* old = dynamic_cast<GEOM_COMP*>(copy->viewLinkSlot(OUTLINE_LINK).object)) {
        copy->setLinkAt(OUTLINE_LINK, nullptr);
        delete old;
    }
    if (GEOM_COMP* outline = viewOutline()) {
        GEOM_COMP* outline_copy = nullptr;
        outline->duplicate(&outline_copy, mgr, nullptr);
        if (statusFailed()) return fail();
        copy->setLinkAt(OUTLINE_LINK, outline_copy);
    }
    // The outline set aside is deleted only if the duplicate did not return that same object and
    // no copy table is running.
    if (kept && kept != copy->viewLinkSlot(OUTLINE_LINK).object && !ENTITY_TABLE::viewCurrent()) delete kept;
    // The create call above does not store a position, so it is copied separately, flag included.
    // The reduced pair is not copied: the new mask starts with its full pair.
    copy->setOffset(viewPosition());
    if (is_new) *is_new = made;
    *out = copy;
}

void MASK::viewMaskPixStore(PIX_STORE** store) { *store = workingStore(); }

// In fast mode this is the reduced outline, which makeLowResStore and dropReducedPair delete, so
// the pointer should not be kept across them.
void MASK::viewShape(GEOM_COMP** shape) { *shape = workingOutline(); }

// ---------------------------------------------------------------------------
// Reading the values

Boolean MASK::viewMaskArea(PIX_STORE** store, BBOX* outline_box, BBOX* area) {
    GEOM_COMP* outline = workingOutline();
    *store = workingStore();
    // Both parts are needed to place a value, so callers treat FALSE as a mask with nothing to
    // read and return without an error.
    if (!outline || !*store) return FALSE;
    // The outline's top-left is where store point (0, 0) lies in the picture: with the outline at
    // (100, 50), store column 3 is picture column 103. Callers go back to store coordinates by
    // shifting with -left and -top.
    outline->viewBBox(*outline_box);
    // The store's effective box at the outline's top-left.
    *area = shifted((*store)->viewProcessedBBox(), outline_box->left, outline_box->top);
    return TRUE;
}

void MASK::loadPixelData(TILE* tile, const BBOX& box) {
    ENGINE_ROUTINE;
    PIX_STORE* store = nullptr;
    BBOX o, whole;
    if (!tile || !viewMaskArea(&store, &o, &whole)) return;
    BBOX tile_box;
    tile->viewBBox(tile_box);
    const BBOX area = clipped(whole, tile_box);
    BBOX parts[4];
    // The parts of the tile that the mask does not cover get alpha 0. This covers the whole tile
    // and does not depend on box.
    tile_box.viewDifference(area, parts[0], parts[1], parts[2], parts[3]);
    for (const BBOX& part : parts) {
        if (!part.isEmpty()) tile->setAlphas(part, LONG_POINT(0, 0), 0);
    }
    // Only the values within box are loaded; pixels the mask covers outside box keep what they
    // had.
    const BBOX inside = clipped(area, box);
    if (inside.isEmpty()) return;
    std::vector<std::uint8_t> bytes;
    if (!readBytes(store, shifted(inside, -o.left, -o.top), bytes)) return;
    std::uint8_t* pixels = tile->viewPixels();
    const std::int32_t scale = std::max(tile->viewScale(), 1);
    const std::int32_t pb = tile->viewPixelBytes();
    const std::int32_t w = inside.viewWidth();
    for (std::int32_t y = inside.top; y <= inside.bottom; y += 1) {
        // A tile at a scale holds every scale-th row and column, counted from its own corner. At
        // scale 4 with the tile's left at 0, column 8 is stored as pixel 2 and columns 9 to 11 are
        // skipped.
        if ((y - tile_box.top) % scale != 0) continue;
        for (std::int32_t x = inside.left; x <= inside.right; ++x) {
            if ((x - tile_box.left) % scale != 0) continue;
            // One byte is written at the start of each pixel; any further bytes of the pixel are
            // left alone.
            pixels[((y - tile_box.top) / scale) * tile->viewRowBytes() + ((x - tile_box.left) / scale) * pb] =
                bytes[static_cast<std::size_t>(y - inside.top) * w + (x - inside.left)];
        }
    }
}

void MASK::loadPixelData(PIX_VEC_LIST* list) {
    ENGINE_ROUTINE;
    PIX_STORE* store = nullptr;
    BBOX o, area;
    if (!list || !viewMaskArea(&store, &o, &area)) return;
    // Clipping to the list's box limits how much is read from the store. An empty overlap is no
    // reason to stop, because the samples still have to be set to 0.
    const BBOX inside = clipped(area, list->viewBBox());
    std::vector<std::uint8_t> bytes;
    if (!inside.isEmpty() && !readBytes(store, shifted(inside, -o.left, -o.top), bytes)) return;
    const std::int32_t step = std::max(list->viewScale(), 1);
    const std::int32_t w = inside.viewWidth();
    // Every sample: the mask's byte inside the mask area, 0 outside it.
    auto valueAt = [&](std::int32_t x, std::int32_t y) -> std::int32_t {
        if (x < inside.left || x > inside.right || y < inside.top || y > inside.bottom) return 0;
        return bytes[static_cast<std::size_t>(y - inside.top) * w + (x - inside.left)];
    };
    // The walk below moves the list's cursor, so it is saved here and restored after the loop for
    // the caller's sake.
    list->pushCursor();
    PIX_VEC* vector = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&vector, &found); found && vector; list->viewNext(&vector, &found)) {
        // The lowest bit of the kind is masked off before the comparison. A kind that is not a
        // column is then walked as a row.
        const Otype kind = vector->viewKind() & ~Otype{1};
        for (std::int32_t i = 0; i < vector->viewCount(); ++i) {
            // Samples lie step apart along the vector's direction: a row starting at x 10 with
            // step 2 samples 10, 12 and 14, all at the same y.
            const std::int32_t x = vector->viewX() + (kind == PIX_VEC_COLUMN ? 0 : i * step);
            const std::int32_t y = vector->viewY() + (kind == PIX_VEC_COLUMN ? i * step : 0);
            vector->setAlpha(i, valueAt(x, y));
        }
    }
    list->popCursor();
}

void MASK::allocMaskBuffer(const BBOX& box, const int& step) {
    ENGINE_ROUTINE;
    freeMaskBuffer();
    const std::int64_t s = std::max(step, 1);
    // Rounds up over inclusive edges: columns 0 to 9 at step 4 give (9 + 4 - 0) / 4 = 3. Edges in
    // reverse order count as 0.
    const std::int64_t columns = std::max<std::int64_t>((std::int64_t{box.right} + s - box.left) / s, 0);
    const std::int64_t rows = std::max<std::int64_t>((std::int64_t{box.bottom} + s - box.top) / s, 0);
    const std::int64_t size = columns * rows;
    // The size is kept in 32 bits, so a larger one is reported as out of memory before it could be
    // cut short.
    if (size > 0xFFFFFFFFll) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ALLOC);
        return;
    }
    // At least one byte is allocated, so a non-null buffer of size 0 stands for an empty box. The
    // bytes are not initialized; applyToPixels and loadAlphas fill them with 0xFF.
    mask_buffer_ = new (std::nothrow) char[static_cast<std::size_t>(std::max<std::int64_t>(size, 1))];
    if (!mask_buffer_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ALLOC);
        return;
    }
    mask_buffer_size_ = static_cast<std::uint32_t>(size);
}

// May be called with no buffer; the members are reset so that a second call finds nothing to
// delete.
void MASK::freeMaskBuffer() noexcept {
    delete[] mask_buffer_;
    mask_buffer_ = nullptr;
    mask_buffer_size_ = 0;
}

void MASK::loadMaskValues(char* buffer, const BBOX& buffer_box, const BBOX& roi, const int& step) {
    ENGINE_ROUTINE;
    PIX_STORE* store = nullptr;
    BBOX o, area;
    if (!buffer || !viewMaskArea(&store, &o, &area)) return;
    // Only what lies in the outline, in the store's data and in the buffer
    // is written: a region of interest reaching past the buffer's box would
    // otherwise index outside it.
    const BBOX c = clipped(clipped(clipped(roi, o), buffer_box), area);
    if (c.isEmpty()) return;
    const std::int32_t s = std::max(step, 1);
    // Has to match the column count of allocMaskBuffer, because it is the row stride used for the
    // index below.
    const std::int64_t columns = (std::int64_t{buffer_box.right} + s - buffer_box.left) / s;
    std::vector<std::uint8_t> bytes;
    if (!readBytes(store, shifted(c, -o.left, -o.top), bytes)) return;
    const std::int32_t w = c.viewWidth();
    for (std::int32_t y = c.top; y <= c.bottom; ++y) {
        if ((y - buffer_box.top) % s != 0) continue;
        for (std::int32_t x = c.left; x <= c.right; ++x) {
            if ((x - buffer_box.left) % s != 0) continue;
            // At step 4 with 3 columns, the point 8 right of and 4 below the buffer's corner goes
            // to 8 / 4 + 3 * (4 / 4) = 5. Entries that are not written keep the caller's fill.
            const std::int64_t index = (x - buffer_box.left) / s + columns * ((y - buffer_box.top) / s);
            buffer[index] = static_cast<char>(bytes[static_cast<std::size_t>(y - c.top) * w + (x - c.left)]);
        }
    }
}

void MASK::applyToPixels(Otype pixel_type, char* pixels, const BBOX& buffer_box, const BBOX& roi, const int& step) {
    ENGINE_ROUTINE;
    allocMaskBuffer(buffer_box, step);
    if (statusFailed() || !pixels) return;
    // Values that loadMaskValues does not reach, because they lie outside the outline or the
    // region of interest, stay 255.
    std::memset(mask_buffer_, 0xFF, mask_buffer_size_);
    loadMaskValues(mask_buffer_, buffer_box, roi, step);
    if (statusFailed()) return;
    const std::int32_t s = std::max(step, 1);
    const std::int32_t columns = (buffer_box.right + s - buffer_box.left) / s;
    const std::int32_t rows = (buffer_box.bottom + s - buffer_box.top) / s;
    const std::size_t index = pixOpIndex(GRAY8, pixel_type, OP_BLEND_OPACITY_OUT);
    // The type indexes the pixel-size table, and the kernel tables are read only after this test.
    // For a type outside 0 to 25 the pixels stay unchanged.
    if (pixel_type < 0 || pixel_type >= 26) return;
    const std::ptrdiff_t pb = pixBytesPerPixel[pixel_type];
    const auto* source = reinterpret_cast<const std::uint8_t*>(mask_buffer_);
    auto* destination = reinterpret_cast<std::uint8_t*>(pixels);
    // The block kernel handles all values in one call and is preferred; the single-pixel kernel is
    // the fallback. If the pair of types has neither, the pixels are not changed. The mask buffer
    // stays allocated until freeMaskBuffer or the next allocMaskBuffer.
    if (BlockKernel block = blockOpTable[index]) {
        block(source, destination, 255, source, 1, columns * rows, 0, pb, 0, 1, 0);
    } else if (PixKernel kernel = pixOpTable[index]) {
        for (std::int64_t i = 0; i < std::int64_t{columns} * rows; ++i) kernel(source + i, destination + i * pb, 255, source + i);
    }
}

void MASK::loadAlphas(void* dst, const BBOX& area, int reduction) {
    ENGINE_ROUTINE;
    if (!dst || area.isEmpty()) return;
    const int s = std::max(reduction, 1);
    allocMaskBuffer(area, s);
    if (statusFailed()) return;
    // 255 is the neutral factor of the multiplication below, so values the mask does not supply
    // leave dst as it was.
    std::memset(mask_buffer_, 0xFF, mask_buffer_size_);
    loadMaskValues(mask_buffer_, area, area, s);
    // The multiplication has not started yet, so a failed read leaves dst untouched.
    if (statusFailed()) return freeMaskBuffer();
    auto* out = static_cast<std::uint8_t*>(dst);
    for (std::uint32_t i = 0; i < mask_buffer_size_; ++i) {
        // Adding 127 rounds to the nearest value: 100 with mask 129 gives (12900 + 127) / 255 =
        // 51, where plain division would give 50. A mask of 255 returns the old value exactly.
        out[i] = static_cast<std::uint8_t>(
            (unsigned{out[i]} * static_cast<std::uint8_t>(mask_buffer_[i]) + 127u) / 255u);
    }
    freeMaskBuffer();
}

// ---------------------------------------------------------------------------
// Fast mode

void MASK::makeLowResStore(int factor) {
    ENGINE_ROUTINE;
    // An earlier reduced pair is dropped whatever the factor, so pointers from workingOutline or
    // workingStore have to be fetched again after this call.
    dropReducedPair();
    PIX_STORE* full = viewStore();
    GEOM_COMP* outline = viewOutline();
    if (statusFailed()) return;
    if (factor > 1) {
        if (!full || !outline) return;
        PIX_STORE* reduced = FAST_RASTER::makeReducedView(full, factor, LOC_FAST);
        if (!reduced) return;
        setReducedStore(reduced);
        // The outline is copied at full size; only the store is reduced. If the copy fails, the
        // new reduced store goes as well and the mask works on its full pair.
        reduced_outline_ = plainCopy(outline);
        if (statusFailed() || !reduced_outline_) {
            if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FAST);
            dropReducedPair();
        }
        return;
    }
    // Back at full size, a change still recorded in the full outline's matrix is replayed on the
    // full pair. While updates are suspended it is left for refreshMask.
    if (!outline || updatesSuspended()) return;
    float m[3][3];
    copy3x3(m, outline->viewTransformMatrix());
    replayMatrix(m, FALSE);
}

void MASK::replayMatrix(const float m[3][3], Boolean full) {
    if (isIdentity3x3(m)) return;
    // While this is set, the transforms do not propagate or replicate their change. Without it a
    // replay would hand the same change on a second time.
    replaying_ = TRUE;
    // A pure translation needs no resampling, so it goes through moveBy with the matrix's third
    // column as the delta.
    if (isTranslation3x3(m)) {
        moveBy(m[0][2], m[1][2], full);
    } else {
        OP_RASTER_MGR* mgr = nullptr;
        // The picture's manager is asked for so that the store made by perspective belongs to its
        // file. If there is no host, mgr stays null and a scratch store is made.
        if (GEOMETRY_HOST* host = geometryState().host) host->viewPictureRasterMgr(&mgr);
        float copy[3][3];
        copy3x3(copy, m);
        perspective(copy, mgr, full);
    }
    replaying_ = FALSE;
}

// ---------------------------------------------------------------------------
// Transforms

template <class APPLY>
void MASK::deferTransform(GEOM_COMP* outline, APPLY apply) {
    GEOM_COMP* full = viewOutline();
    // Freezing is done once per run of suspended transforms; refreshMask thaws the vertices and
    // clears the flag.
    if (!deferred_) {
        outline->setVerticesFrozen(TRUE);
        if (full && full != outline) full->setVerticesFrozen(TRUE);
        deferred_ = TRUE;
    }
    apply(outline);
    // The full outline records the same change, so that its own matrix can be replayed on the full
    // pair later.
    if (full && full != outline && !statusFailed()) apply(full);
}

void MASK::moveBy(float dx, float dy, Boolean full) {
    ENGINE_ROUTINE;
    viewScaleFactor();
    GEOM_COMP* outline = full ? viewOutline() : workingOutline();
    if (!outline) return;
    const FLOAT_POINT delta(dx, dy);
    if (updatesSuspended()) {
        deferTransform(outline, [&](GEOM_COMP* shape) { shape->moveBy(delta); });
        return;
    }
    // The store stays as it is, because its place in the picture follows from the outline's box.
    outline->moveBy(delta);
    if (statusFailed()) return;
    // Only a change that starts here is handed on to the full pair; a replay, or a call that
    // already works on the full pair, stops at its own outline.
    if (!replaying_ && !full) {
        _propagateTransform(outline);
        _replicateToFullRes(outline);
    }
    // The matrix is reset last, since the two calls above read the change from it. Left in place,
    // it would be applied again by the next replay.
    outline->resetTransformMatrix();
}

void MASK::resizeBy(float x_factor, float y_factor, const FLOAT_POINT& anchor, OP_RASTER_MGR* mgr, Boolean full) {
    ENGINE_ROUTINE;
    const std::int32_t f = viewScaleFactor();
    // In fast mode the reduced pair is made anew from the full store before scaling, so a series
    // of resizes does not resample its own results. The outline and store are fetched afterwards
    // because the old pair is deleted.
    if (f > 1) makeLowResStore(f);
    if (statusFailed()) return;
    GEOM_COMP* outline = full ? viewOutline() : workingOutline();
    PIX_STORE* store = full ? viewStore() : workingStore();
    if (!outline || !store) return;
    if (updatesSuspended()) {
        deferTransform(outline, [&](GEOM_COMP* shape) { shape->scale(x_factor, y_factor, anchor); });
        return;
    }
    const LONG_POINT a(static_cast<std::int32_t>(anchor.x), static_cast<std::int32_t>(anchor.y));
    PIX_STORE* result = newStore(nullptr, LOC_RESIZE);
    if (!result) return;
    FLOAT_BBOX before;
    outline->viewBBox(before);
    // The anchor relative to the outline's corner, which is its place in the store: anchor 120
    // with the outline's left at 100 gives 20. It has to be taken before the outline is scaled.
    LONG_POINT q(static_cast<std::int32_t>(a.x - before.left), static_cast<std::int32_t>(a.y - before.top));
    outline->scale(x_factor, y_factor, anchor);
    FLOAT_BBOX after;
    outline->viewBBox(after);
    const BBOX e = store->viewProcessedBBox();
    auto factor = [](float span, std::int32_t pixels) {
        // A store one pixel wide takes the outline's new span as it is.
        return pixels == 1 ? span : (span + 1.0f) / static_cast<float>(pixels - 1);
    };
    const float sx = factor(after.isEmpty() ? 0.0f : after.right - after.left, e.viewWidth());
    const float sy = factor(after.isEmpty() ? 0.0f : after.bottom - after.top, e.viewHeight());
    if (!statusFailed()) store->scale(sx, sy, result, 0, &q);
    // Called even after a failure, because resampleFrame is what discards the result store.
    resampleFrame(outline, result, a, q, mgr, full, !replaying_ && !full, LOC_RESIZE);
}

void MASK::rotate(float angle, const FLOAT_POINT& pivot, OP_RASTER_MGR* mgr, Boolean full) {
    ENGINE_ROUTINE;
    GEOM_COMP* outline = full ? viewOutline() : workingOutline();
    PIX_STORE* store = full ? viewStore() : workingStore();
    if (!outline || !store) return;
    if (updatesSuspended()) {
        deferTransform(outline, [&](GEOM_COMP* shape) { shape->rotate(angle, pivot); });
        return;
    }
    const LONG_POINT a(static_cast<std::int32_t>(pivot.x), static_cast<std::int32_t>(pivot.y));
    progressBegin();
    // The resampling reports no steps of its own here, so the count is set to 90 ahead of it and
    // to 100 once the new store is in place.
    progressReport(0.9f);
    PIX_STORE* result = newStore(nullptr, LOC_ROTATE);
    if (!result) return progressEnd();
    FLOAT_BBOX before;
    outline->viewBBox(before);
    LONG_POINT q(static_cast<std::int32_t>(a.x - before.left), static_cast<std::int32_t>(a.y - before.top));
    // The store takes the angle with the opposite sign to the outline. The point q is passed by
    // address, so the call may update it, and resampleFrame uses the value it holds afterwards.
    store->rotate(-angle, result, &q, FALSE);
    if (!statusFailed()) outline->rotate(angle, pivot);
    resampleFrame(outline, result, a, q, mgr, full, !replaying_ && !full, LOC_ROTATE);
    progressReport(1.0f);
    progressEnd();
}

void MASK::perspective(const float matrix[3][3], OP_RASTER_MGR* mgr, Boolean full) {
    ENGINE_ROUTINE;
    GEOM_COMP* outline = full ? viewOutline() : workingOutline();
    PIX_STORE* store = full ? viewStore() : workingStore();
    if (!outline || !store) return;
    BBOX unused;
    if (updatesSuspended()) {
        deferTransform(outline, [&](GEOM_COMP* shape) {
            shape->perspective(matrix, nullptr, nullptr, nullptr, nullptr, unused);
        });
        return;
    }
    progressBegin();
    PIX_STORE* result = newStore(nullptr, LOC_PERSPECTIVE);
    if (!result) return progressEnd();
    FLOAT_BBOX before;
    outline->viewBBox(before);
    // The outline's old corner serves as the reference point, so it has to be read before the
    // outline is transformed.
    LONG_POINT c(static_cast<std::int32_t>(before.left), static_cast<std::int32_t>(before.top));
    progressReport(0.5f);
    outline->perspective(matrix, nullptr, nullptr, nullptr, nullptr, unused);
    FLOAT_BBOX after;
    outline->viewBBox(after);
    LONG_POINT q(0, 0);
    if (!statusFailed()) store->perspectiveFrom(matrix, result, c, q, after, TRUE);
    // The reference point is carried through the same matrix, so that c in the picture and q in
    // the result store name the same point after the transform, as _setTransformedArea expects.
    const FLOAT_POINT mapped = perspectiveMapPoint(matrix, c);
    c = LONG_POINT(static_cast<std::int32_t>(mapped.x), static_cast<std::int32_t>(mapped.y));
    progressReport(0.9f);
    resampleFrame(outline, result, c, q, mgr, full, !replaying_ && !full, LOC_PERSPECTIVE);
    // This is the one transform here that also weights the new pixels by the outline's coverage,
    // so values outside the transformed outline become 255. It runs after the new store is in
    // place, because it works on the working pair.
    if (!statusFailed()) _cleanupPixStore();
    progressReport(1.0f);
    progressEnd();
}

// Steps shared by the resampling transforms once the result store holds
// the resampled pixels: its area limited to the outline, a compact copy
// made the mask's store, the change replayed on the full pair, the
// outline's matrix reset. After a failure the mask keeps its store.
void MASK::resampleFrame(GEOM_COMP* outline, PIX_STORE* result, const LONG_POINT& picture_point,
                         const LONG_POINT& store_point, OP_RASTER_MGR* mgr, Boolean full, Boolean replicate,
                         const char* location) {
    ENGINE_ROUTINE;
    // This routine takes over the result store on every path: it is discarded here or inside
    // _replaceStore. A caller that failed may therefore still call it to clean up.
    if (!statusFailed()) _setTransformedArea(result, outline, picture_point, store_point);
    if (statusFailed()) return discardMaskStore(result);
    PIX_STORE* made = newStore(mgr, location);
    if (!made) return discardMaskStore(result);
    _replaceStore(result, made, full);
    if (statusFailed()) return;
    // Propagating comes before replicating, and both before the reset, because each reads the
    // change from this outline's matrix.
    if (replicate) {
        _propagateTransform(outline);
        _replicateToFullRes(outline);
        if (statusFailed()) return;
    }
    outline->resetTransformMatrix();
}

void MASK::_setTransformedArea(PIX_STORE* result, GEOM_COMP* outline, const LONG_POINT& p, const LONG_POINT& q) {
    ENGINE_ROUTINE;
    BBOX b;
    outline->viewBBox(b);
    const BBOX e = result->viewProcessedBBox();
    BBOX area;
    // The difference q - p turns picture coordinates into store coordinates: with p.x 100, q.x 20
    // and the outline's left at 90, the area starts at store column 10. A width of 50 then ends it
    // at 10 + 50 - 1 = 59, unless the result's own area is smaller.
    area.left = std::max(e.left, q.x + b.left - p.x);
    area.top = std::max(e.top, q.y + b.top - p.y);
    area.right = std::min(e.right, area.left + b.viewWidth() - 1);
    area.bottom = std::min(e.bottom, area.top + b.viewHeight() - 1);
    result->setEffectiveBBox(area);
}

void MASK::_replaceStore(PIX_STORE* result, PIX_STORE* made, Boolean full) {
    ENGINE_ROUTINE;
    const BBOX e = result->viewProcessedBBox();
    BBOX b;
    result->viewBBox(&b);
    // The new store goes into the link slot when the full pair is meant or no reduced store is in
    // use; otherwise it becomes the reduced store and the full one stays.
    const Boolean linked = full || viewScaleFactor() < 2 || !viewReducedStore();
    const std::int32_t scale = linked ? 1 : viewScaleFactor();
    Otype type = GRAY8;
    result->viewPixelType(&type);
    // Both stores are consumed whatever happens. The mask's own store is not touched until the new
    // one is completely filled, so a failure leaves it in use.
    auto fail = [&] {
        discardMaskStore(made);
        discardMaskStore(result);
    };
    // An area that has vanished still gets a store, of one pixel and with an empty effective box,
    // so the mask keeps a store that simply covers nothing.
    if (e.isEmpty()) {
        made->createWithColor(1, 1, type, 0.0f, nullptr, PIX_STORE_DEFAULT_TILE_SIDE, PIX_STORE_DEFAULT_TILE_SIDE,
                              scale, 0);
        if (statusFailed()) return fail();
        made->setEffectiveBBox(BBOX());
    } else {
        made->createWithColor(static_cast<std::uint32_t>(e.viewWidth()), static_cast<std::uint32_t>(e.viewHeight()),
                              type, 0.0f, nullptr, PIX_STORE_DEFAULT_TILE_SIDE, PIX_STORE_DEFAULT_TILE_SIDE, scale, 0);
        if (statusFailed()) return fail();
        // The area's corner measured from the corner of the result's bounds: an area starting at
        // 12 in bounds starting at 2 gives 10.
        LONG_POINT origin(e.left - b.left, e.top - b.top);
        made->copyFrom(result, e, origin, -1.0f, -1, -1, 0);
        if (statusFailed()) return fail();
    }
    discardMaskStore(result);
    if (linked) {
        PIX_STORE* old = viewStore();
        // The new store is linked before the old one is deleted, so the slot does not point to a
        // deleted store in between.
        setLinkAt(STORE_LINK, made);
        discardMaskStore(old);
    } else {
        setReducedStore(made);
    }
}

// Gives the outline exactly the matrix m while its vertices stay put. The matrix is reset before m
// is read, so m must not be the outline's own matrix; pass a copy.
void MASK::setMatrix(GEOM_COMP* outline, const float m[3][3]) {
    const Boolean frozen = outline->isVerticesFrozen();
    const Boolean matrix_frozen = outline->isMatrixFrozen();
    // With frozen vertices and a thawed matrix, the perspective call below is only recorded. Both
    // settings are put back at the end, since the outline may be in the middle of deferred
    // transforms.
    outline->setVerticesFrozen(TRUE);
    outline->setMatrixFrozen(FALSE);
    outline->resetTransformMatrix();
    BBOX unused;
    if (!isIdentity3x3(m)) outline->perspective(m, nullptr, nullptr, nullptr, nullptr, unused);
    outline->setVerticesFrozen(frozen);
    outline->setMatrixFrozen(matrix_frozen);
}

void MASK::_propagateTransform(GEOM_COMP* outline) {
    GEOM_COMP* full = viewOutline();
    // Outside fast mode the working outline is the full one and already holds the change.
    if (!full || full == outline) return;
    float m[3][3];
    // The new change is combined with what the full outline's matrix already held, so earlier
    // recorded changes are not lost.
    multiply3x3(outline->viewTransformMatrix(), full->viewTransformMatrix(), m);
    // The full outline's vertices stay: only its matrix records the change.
    setMatrix(full, m);
}

void MASK::_replicateToFullRes(GEOM_COMP* outline) {
    ENGINE_ROUTINE;
    // Below factor 2 there is no separate full pair to bring up to date.
    if (viewScaleFactor() < 2 || !outline) return;
    float m[3][3];
    copy3x3(m, outline->viewTransformMatrix());
    // TRUE sends the replay to the full outline and store: a translation moves the full outline,
    // and any other change resamples the full store.
    replayMatrix(m, TRUE);
}

void MASK::_cleanupPixStore() {
    ENGINE_ROUTINE;
    GEOM_COMP* outline = workingOutline();
    PIX_STORE* store = workingStore();
    if (!outline || !store) return;
    const std::int32_t f = std::max(viewScaleFactor(), 1);
    BBOX b;
    outline->viewBBox(b);
    BBOX bounds;
    store->viewBBox(&bounds);
    // The outline's box moved to the store's origin and limited to the store's bounds, so that
    // reading and writing back stay inside the store.
    const BBOX local = clipped(BBOX(0, 0, b.right - b.left, b.bottom - b.top), bounds);
    if (local.isEmpty()) return;
    std::vector<std::uint8_t> bytes;
    if (!readBytes(store, local, bytes)) return;
    std::vector<std::uint8_t> coverage;
    // The vector reports a lack of memory by throwing, which is turned into a status here like
    // other failures.
    try {
        coverage.assign(bytes.size(), 0);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CLEANUP);
        return;
    }
    // The same box in picture coordinates, where the outline lives. Bytes and coverage then run
    // over the same pixels in the same order and can be combined index by index.
    const BBOX picture = shifted(local, b.left, b.top);
    outline->initForLoadInterior(f);
    outline->setInteriorBox(picture);
    outline->loadInterior(GRAY8, reinterpret_cast<char*>(coverage.data()), picture, f);
    // The interior load is closed before the status is tested, so that a failed load does not stay
    // open on the outline.
    outline->endLoadInterior();
    if (statusFailed()) return;
    weightByCoverage(bytes.data(), coverage.data(), bytes.size());
    store->writeBuffer(reinterpret_cast<char*>(bytes.data()), local, PIX_STORE::WRITE_WHOLE);
}

// Applies the transforms gathered by deferTransform. Call it once updates are no longer suspended:
// otherwise the replay would be deferred again. With nothing gathered the matrix is the identity
// and no pixels are resampled.
void MASK::refreshMask() {
    ENGINE_ROUTINE;
    progressBegin();
    GEOM_COMP* outline = workingOutline();
    GEOM_COMP* full = viewOutline();
    if (!outline) return progressEnd();
    // The vertices were frozen while the changes were gathered and have to move during the replay.
    outline->setVerticesFrozen(FALSE);
    if (full && full != outline) full->setVerticesFrozen(FALSE);
    outline->setMatrixFrozen(TRUE);
    float m[3][3];
    // The matrix is saved before the reset, since this copy is then the only record of the
    // gathered change.
    copy3x3(m, outline->viewTransformMatrix());
    // The vertices move now; the matrix must not grow again meanwhile.
    outline->resetTransformMatrix();
    replayMatrix(m, FALSE);
    // The first replay ran with replaying_ set and so did not reach the full pair. The full
    // outline recorded the changes in its own matrix, which is replayed here on the full store.
    if (!statusFailed() && full && full != outline && viewScaleFactor() >= 2) {
        float fm[3][3];
        copy3x3(fm, full->viewTransformMatrix());
        full->resetTransformMatrix();
        replayMatrix(fm, TRUE);
    }
    // Cleared so that the next suspended transform freezes the vertices again.
    deferred_ = FALSE;
    outline->setMatrixFrozen(FALSE);
    progressEnd();
}

// ---------------------------------------------------------------------------
// Key frames

Boolean MASK::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (!from || !to) return FALSE;
    std::int32_t v_from = 0, v_to = 0;
    // Without versions for this mask in the two key-frame files there is nothing to interpolate
    // between, and the mask reports no change.
    if (!PERS_OBJECT_FILE::viewEntityVersions(from, to, viewId(), &v_from, &v_to)) return FALSE;
    Boolean changed = FALSE;
    if (v_from < v_to) {
        PERS_OBJECT* later = nullptr;
        to->viewObject(viewId(), &later);
        if (statusFailed()) return FALSE;
        if (auto* other = dynamic_cast<MASK*>(later)) {
            const LONG_POINT a = viewPosition(), b = other->viewPosition();
            // The step is cut toward zero, so positions stay whole: from 10 to 21 at t 0.5 the
            // step 5.5 becomes 5, giving 15.
            setOffset(LONG_POINT(a.x + static_cast<std::int32_t>(static_cast<float>(b.x - a.x) * t),
                                 a.y + static_cast<std::int32_t>(static_cast<float>(b.y - a.y) * t)));
            changed = TRUE;
        }
    }
    if (GEOMETRY_HOST* host = geometryState().host) host->updateBeachBall();
    // Equal versions mean the mask did not change between the key frames, so its outline and
    // pixels are left alone.
    if (statusFailed() || v_from >= v_to) return changed;
    float m[3][3];
    setIdentity3x3(m);
    GEOM_COMP* shape = followed_shape_;
    GEOM_COMP* first = nullptr;
    GEOM_COMP* second = nullptr;
    if (shape) {
        std::int32_t s_from = 0, s_to = 0;
        if (PERS_OBJECT_FILE::viewEntityVersions(from, to, shape->viewId(), &s_from, &s_to)) {
            PERS_OBJECT* a = nullptr;
            PERS_OBJECT* b = nullptr;
            from->viewObject(shape->viewId(), &a);
            to->viewObject(shape->viewId(), &b);
            first = dynamic_cast<GEOM_COMP*>(a);
            second = dynamic_cast<GEOM_COMP*>(b);
            // The matrix stays the identity unless the followed shape itself changed between the
            // key frames; an identity ends the work after the outline has been set back.
            if (s_from < s_to) copy3x3(m, shape->viewTransformMatrix());
        }
        if (statusFailed()) return changed;
    }
    // Has to run before the matrix is applied: it sets the outline's matrix back to the key
    // frame's and supplies the store that _interpolateTransform resamples.
    _beginInterpolation(from);
    if (statusFailed() || isIdentity3x3(m)) return statusFailed() ? changed : TRUE;
    GEOM_COMP* outline = viewOutline();
    if (!outline) return changed;
    if (!isTranslation3x3(m)) {
        _interpolateTransform(m);
    } else if (first && second) {
        FLOAT_POINT c1, c2, c0;
        first->viewCentroid(c1);
        second->viewCentroid(c2);
        outline->viewCentroid(c0);
        // For a pure move the outline is placed by centroids: with centroids at 100 and 200 and t
        // 0.25 the target is 125, and the outline moves by the distance from its present centroid.
        // The pixels need no resampling.
        const FLOAT_POINT c(c1.x + (c2.x - c1.x) * t, c1.y + (c2.y - c1.y) * t);
        replaying_ = TRUE;
        outline->moveBy(FLOAT_POINT(c.x - c0.x, c.y - c0.y));
        replaying_ = FALSE;
    }
    if (statusFailed()) return changed;
    // The full outline was changed above, so the reduced copy is made again from it, after the old
    // one has left its rubber-band layer.
    if (reduced_outline_) {
        removeFromRubberBand(reduced_outline_);
        delete reduced_outline_;
        reduced_outline_ = plainCopy(outline);
    }
    return TRUE;
}

void MASK::_beginInterpolation(PERS_OBJECT_FILE* from) {
    ENGINE_ROUTINE;
    PERS_OBJECT* object = nullptr;
    from->viewObject(viewId(), &object);
    auto* start = dynamic_cast<MASK*>(object);
    if (statusFailed() || !start) return;
    // The key frame's outline and store are looked up once and kept for later frames. They are
    // borrowed from the mask with the same id in the first file, so they are not deleted here.
    if (!keyframe_outline_) keyframe_outline_ = start->viewOutline();
    if (!keyframe_store_) keyframe_store_ = start->viewStore();
    GEOM_COMP* outline = viewOutline();
    // Starting each frame from the key frame's matrix keeps the changes of successive frames from
    // adding up. The same object is excluded because setMatrix would reset the matrix it is about
    // to read.
    if (outline && keyframe_outline_ && outline != keyframe_outline_)
        setMatrix(outline, keyframe_outline_->viewTransformMatrix());
}

void MASK::_interpolateTransform(const float matrix[3][3]) {
    ENGINE_ROUTINE;
    GEOM_COMP* outline = viewOutline();
    // Needs _beginInterpolation to have found the key frame's outline and store; without them the
    // mask keeps its present pixels.
    if (!outline || !keyframe_outline_ || !keyframe_store_) return;
    progressBegin();
    if (GEOMETRY_HOST* host = geometryState().host) host->updateBeachBall();
    delete interpolation_outline_;
    // A working copy is transformed so that the key frame's outline stays unchanged for the next
    // frame.
    interpolation_outline_ = plainCopy(keyframe_outline_);
    if (interpolation_source_) {
        interpolation_source_->_resetGeometry();
        delete interpolation_source_;
        interpolation_source_ = nullptr;
    }
    if (!interpolation_outline_) return progressEnd();
    // A view is made at factor 1 too, so the key frame's store itself is not the object being
    // resampled. It is held in a member and released at the next frame or in the destructor.
    PIX_STORE* source = FAST_RASTER::makeReducedView(keyframe_store_, std::max(viewScaleFactor(), 1), LOC_PERSPECTIVE);
    if (!source) return progressEnd();
    interpolation_source_ = source;
    float total[3][3];
    // Combines the shape's change with the key frame's matrix that _beginInterpolation put in the
    // outline. The whole transform is then applied to the key-frame pixels in one resampling.
    multiply3x3(matrix, outline->viewTransformMatrix(), total);
    setMatrix(outline, total);
    PIX_STORE* result = newStore(nullptr, LOC_PERSPECTIVE);
    if (!result) return progressEnd();
    FLOAT_BBOX before;
    interpolation_outline_->viewBBox(before);
    BBOX unused;
    interpolation_outline_->perspective(total, nullptr, nullptr, nullptr, nullptr, unused);
    FLOAT_BBOX after;
    interpolation_outline_->viewBBox(after);
    // As in perspective, the corner before the transform is the reference point, and it is mapped
    // through the matrix below to match q.
    LONG_POINT c(static_cast<std::int32_t>(before.left), static_cast<std::int32_t>(before.top));
    LONG_POINT q(0, 0);
    progressReport(0.01f);
    if (!statusFailed()) source->perspectiveFrom(total, result, c, q, after, TRUE);
    const FLOAT_POINT mapped = perspectiveMapPoint(total, c);
    c = LONG_POINT(static_cast<std::int32_t>(mapped.x), static_cast<std::int32_t>(mapped.y));
    progressReport(0.8f);
    if (!statusFailed()) _setTransformedArea(result, interpolation_outline_, c, q);
    // Until _replaceStore takes the result over, the failure paths in this routine have to discard
    // it themselves.
    if (statusFailed()) {
        discardMaskStore(result);
        return progressEnd();
    }
    PIX_STORE* made = newStore(nullptr, LOC_PERSPECTIVE);
    if (!made) {
        discardMaskStore(result);
        return progressEnd();
    }
    // FALSE lets the new pixels replace the reduced store in fast mode and the linked store
    // otherwise. Both stores passed in are consumed, even on failure.
    _replaceStore(result, made, FALSE);
    interpolation_outline_->resetTransformMatrix();
    progressReport(0.9f);
    progressEnd();
}
