/*
 * Restricts a lens's result to part of its area, using either a copied region or gray pixels as
 * the mask. LENS_MASK owns both kinds through link slots and forwards loads and geometric changes
 * to them; PASTE_MASK turns its region into one-byte values and combines them with the target
 * through a kernel pair. A paste mask is loaded in three steps, initForLoad, load and endLoad,
 * which share one buffer and the loading_ flag, while a gray mask does all its work in load.
 * Failures travel through the status, so callers test statusFailed after a call as well as the
 * pointer it gives.
 */
#include "engine/geometry/masks/lens_mask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/shapes/region.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/kernel_pair.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_PASTE_DUPLICATE = "PASTE_MASK::duplicate( OP_RASTER_MGR *, PASTE_MASK ** )";
constexpr const char* LOC_PASTE_LOAD = "PASTE_MASK::allocMaskBuffer( const BBOX&, long * )";
constexpr const char* LOC_LENS_DUPLICATE = "LENS_MASK::duplicate(OP_RASTER_MGR*, LENS_MASK**)";
constexpr const char* LOC_SET_PASTE = "LENS_MASK::setPasteMask( OP_RASTER_MGR *, REGION *, Boolean )";
constexpr const char* LOC_CREATE_GRAY =
    "LENS_MASK::createGrayMask( OP_RASTER_MGR *, PIX_STORE *, const FLOAT_POINT& )";

// A constructor cannot return an error, so a non-null result may still be half built: the caller
// has to test the status too, as makeDetached does. Null means the allocation itself failed.
template <class T>
T* newDetached() {
    return new (std::nothrow) T(ImplConstr::detached(T::CLASS_ID, T::BODY_SIZE, T::LINK_SIZE));
}

// An object whose constructor failed is deleted and its error cleared, so both ways of failing
// reach the caller as null, with out-of-memory reported at location.
template <class T>
T* makeDetached(const char* location) {
    ENGINE_ROUTINE;
    T* object = newDetached<T>();
    if (object && statusFailed()) {
        delete object;
        object = nullptr;
        clearError();
    }
    if (!object) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return object;
}

// Bytes of a buffer laid out for the area at the reduction.
std::size_t bufferBytes(const BBOX& area, int reduction) {
    if (area.isEmpty()) return 0;
    // A reduction of 0 or less counts as 1, which also keeps the divisions below from dividing by
    // zero.
    const std::int64_t s = std::max(reduction, 1);
    // Box edges are inclusive and the division rounds up: columns 0 to 9 at reduction 4 give (9 -
    // 0 + 1 + 3) / 4 = 3 values, for columns 0, 4 and 8. The sums are done in 64 bits so that
    // far-apart edges do not overflow.
    const std::int64_t w = (std::int64_t{area.right} - area.left + 1 + s - 1) / s;
    const std::int64_t h = (std::int64_t{area.bottom} - area.top + 1 + s - 1) / s;
    return static_cast<std::size_t>(w * h);
}

}  // namespace

// ---------------------------------------------------------------------------
// PASTE_MASK

PASTE_MASK::PASTE_MASK(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    // The failure stays in the status, where makeDetached finds it once the constructor has
    // returned.
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

PASTE_MASK::~PASTE_MASK() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    // The load is ended while the region is still linked, because freeMaskBuffer reaches it
    // through viewRegion to call endLoadAlphas.
    if (loading_) freeMaskBuffer();
    // A paste mask its file unloads leaves its region and the region's shape
    // to the file, which unloads each of them itself (deleting them here
    // would delete their entities from the file, or delete them twice).
    if (isUnloaded()) return;
    REGION* region = viewRegion();
    if (!region) return;
    // The shape has to be fetched before its region is deleted. Both links are cleared ahead of
    // the deletes, so neither destructor can follow a link to an object that is going away.
    GEOM_COMP* shape = region->viewShape();
    setLinkAt(REGION_LINK, nullptr);
    region->setLinkAt(REGION::SHAPE_LINK, nullptr);
    delete region;
    delete shape;
}

// The cast gives null for an empty slot and for an object of another class alike, so the methods
// here test the result before using it.
REGION* PASTE_MASK::viewRegion() const noexcept {
    return dynamic_cast<REGION*>(viewLinkSlot(REGION_LINK).object);
}

// The region passed in is copied and stays the caller's; it must not be null. The location is used
// for the report when the paste mask itself cannot be made.
PASTE_MASK* PASTE_MASK::create(OP_RASTER_MGR* mgr, REGION* pasted, Boolean flag, const char* location) {
    ENGINE_ROUTINE;
    PASTE_MASK* paste = makeDetached<PASTE_MASK>(location);
    if (!paste) return nullptr;
    REGION* copy = nullptr;
    pasted->duplicate(mgr, &copy);
    // The region link is still null here, so deleting the paste mask touches no region. openLevel
    // comes first because the destructor runs while a failure is pending.
    if (statusFailed()) {
        openLevel();
        delete paste;
        return nullptr;
    }
    // From here the paste mask owns the copy, and its destructor deletes it together with its
    // shape.
    paste->setLinkAt(REGION_LINK, copy);
    paste->setBodyInt32(FLAG_OFFSET, flag ? 1 : 0);
    return paste;
}

void PASTE_MASK::duplicate(OP_RASTER_MGR* mgr, PASTE_MASK** out, Boolean* created) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    // The copy may be one that already exists in a running object-graph copy; made then stays
    // FALSE and its contents are left as they are.
    PASTE_MASK* copy =
        _duplicateWith<PASTE_MASK>(mgr, &made, LOC_PASTE_DUPLICATE, [] { return newDetached<PASTE_MASK>(); });
    if (!copy) return;
    if (made) {
        if (REGION* region = viewRegion()) {
            REGION* region_copy = nullptr;
            region->duplicate(mgr, &region_copy);
            if (statusFailed()) {
                openLevel();
                // While a copy table is current it may still refer to the new object, so the copy
                // is deleted here only when no table is running.
                if (!ENTITY_TABLE::viewCurrent()) delete copy;
                return;
            }
            copy->setLinkAt(REGION_LINK, region_copy);
        }
        copy->setBodyInt32(FLAG_OFFSET, viewBodyInt32(FLAG_OFFSET));
    }
    // Both results are written last, so a caller sees them unchanged after any of the returns
    // above.
    if (created) *created = made;
    *out = copy;
}

void PASTE_MASK::moveBy(const FLOAT_POINT& delta) {
    if (REGION* region = viewRegion()) region->moveBy(delta);
}

// Only the shape changes here. LENS_MASK::scale follows up with noteShapeScale, and
// LENS_MASK::rotate with noteShapeRotate, so a new caller has to tell the region in the same way.
void PASTE_MASK::scale(float x, float y, const FLOAT_POINT& anchor) {
    REGION* region = viewRegion();
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    if (shape) shape->scale(x, y, anchor);
}

void PASTE_MASK::rotate(float angle, const FLOAT_POINT& anchor) {
    REGION* region = viewRegion();
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    if (shape) shape->rotate(angle, anchor);
}

// A paste mask takes no part in interpolation, so it adds nothing to the result of
// LENS_MASK::interpolateObjects.
Boolean PASTE_MASK::interpolateObjects(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) { return FALSE; }

void PASTE_MASK::allocMaskBuffer(const BBOX& box, int* step) {
    ENGINE_ROUTINE;
    // A load still open from an earlier call is ended first, which keeps initForLoadAlphas and
    // endLoadAlphas paired on the region.
    if (loading_) freeMaskBuffer();
    REGION* region = viewRegion();
    if (!region) return;
    const int s = std::max(step ? *step : 1, 1);
    if (!reserveBuffer(bufferBytes(box, s))) return;
    // The buffer is reserved before the region is prepared, so running out of memory leaves
    // nothing to undo in the region. If the preparation fails, loading_ stays FALSE and
    // freeMaskBuffer will not call endLoadAlphas.
    region->initForLoadAlphas(s);
    if (statusFailed()) {
        buffer_.reset();
        buffer_size_ = 0;
        return;
    }
    loading_ = TRUE;
}

void PASTE_MASK::applyToPixels(Otype target_type, char* pixels, const BBOX& box, const BBOX& clip_box, int* step) {
    ENGINE_ROUTINE;
    REGION* region = viewRegion();
    // Without a successful allocMaskBuffer the target is left as it is and no error is reported.
    if (!loading_ || !region || !pixels) return;
    const int s = std::max(step ? *step : 1, 1);
    const std::size_t n = bufferBytes(box, s);
    // A box larger than the one prepared gets a new buffer. Its old contents are lost, which does
    // no harm because the buffer is cleared next.
    if (n > buffer_size_ && !reserveBuffer(n)) return;
    // A value that loadAlphas does not write then counts as 0 and not as whatever an earlier call
    // left there.
    std::memset(buffer_.get(), 0, n);
    region->loadAlphas(reinterpret_cast<char*>(buffer_.get()), box, clip_box, s);
    if (statusFailed()) return;
    // Inside the region (sense set) or outside it (sense clear).
    const KERNEL_PAIR pair = kernelPairOf(REGION::ALPHA_TYPE, target_type, viewFlag() ? OP_MASK : OP_MASK_OUT);
    // The type indexes pixBytesPerPixel, so only 0 to 25 may go on; for another type the pixels
    // stay unchanged.
    if (target_type < 0 || target_type >= 26) return;
    const std::ptrdiff_t target_step = pixBytesPerPixel[target_type];
    // The whole box is passed as one run of n values, one byte apart in the buffer and target_step
    // apart in the target. The target's rows must therefore follow each other without padding.
    runKernelPair(pair, buffer_.get(), reinterpret_cast<std::uint8_t*>(pixels), 0, nullptr, 1,
                  static_cast<std::int32_t>(n), 0, target_step, 0, 1);
}

// Calling this twice, or without a load, does nothing. The flag is true only after
// initForLoadAlphas succeeded, so endLoadAlphas is called once for each successful preparation.
void PASTE_MASK::freeMaskBuffer() {
    if (!loading_) return;
    loading_ = FALSE;
    if (REGION* region = viewRegion()) region->endLoadAlphas();
    buffer_.reset();
    buffer_size_ = 0;
}

Boolean PASTE_MASK::reserveBuffer(std::size_t bytes) {
    // At least one byte is asked for, so an empty box still gives a non-null buffer and null can
    // only mean that the allocation failed. The new bytes are not initialized.
    buffer_.reset(new (std::nothrow) std::uint8_t[std::max<std::size_t>(bytes, 1)]);
    buffer_size_ = buffer_ ? bytes : 0;
    if (!buffer_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PASTE_LOAD);
    return buffer_ ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// LENS_MASK

LENS_MASK::LENS_MASK(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

LENS_MASK::~LENS_MASK() {
    ENGINE_ROUTINE;
    // The deletes below run engine routines of their own, so a failure that is already pending
    // gets a new level first.
    if (statusFailed()) openLevel();
    // A lens mask its file unloads leaves its masks to the file, which
    // unloads each of them itself (deleting one here would delete its
    // entity from the file, or delete it twice).
    if (!isUnloaded()) clearMasks();
}

LENS_MASK* LENS_MASK::create(const char* location) { return makeDetached<LENS_MASK>(location); }

void LENS_MASK::setDisabled(Boolean disabled) noexcept {
    const std::int32_t flags = viewBodyInt32(FLAGS_OFFSET);
    // The other bits are kept: flags 3 (marked and disabled) become 3 & ~2 = 1 when the mask is
    // enabled again.
    setBodyInt32(FLAGS_OFFSET, disabled ? (flags | FLAG_DISABLED) : (flags & ~FLAG_DISABLED));
}

// Works on the raw slot without a cast, so an object of an unexpected class is deleted too. The
// link is cleared before the delete, so the slot does not point to the object while its destructor
// runs.
void LENS_MASK::deleteLink(int slot) noexcept {
    PERS_OBJECT* object = viewLinkSlot(slot).object;
    if (!object) return;
    setLinkAt(slot, nullptr);
    delete object;
}

void LENS_MASK::clearMasks() noexcept {
    clearPasteMask();
    clearGrayMask();
}

void LENS_MASK::clearPasteMask() noexcept { deleteLink(PASTE_MASK_LINK); }

void LENS_MASK::clearGrayMask() noexcept { deleteLink(GRAY_MASK_LINK); }

PASTE_MASK* LENS_MASK::viewPasteMask() const noexcept {
    return dynamic_cast<PASTE_MASK*>(viewLinkSlot(PASTE_MASK_LINK).object);
}

// The link may hold any ATTENUATOR. Methods that need more than that interface cast the result
// again to MASK and skip the gray mask when the cast fails.
ATTENUATOR* LENS_MASK::viewGrayMask() const noexcept {
    return dynamic_cast<ATTENUATOR*>(viewLinkSlot(GRAY_MASK_LINK).object);
}

void LENS_MASK::viewShape(GEOM_COMP** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    // A paste mask decides the answer even when it has no region: the result is then null and the
    // gray mask is not asked.
    if (PASTE_MASK* paste = viewPasteMask()) {
        if (REGION* region = paste->viewRegion()) *out = region->viewShape();
        return;
    }
    if (ATTENUATOR* gray = viewGrayMask()) gray->viewShape(out);
}

// The old masks go before the copy is made, so the region must not be the one the current paste
// mask holds. After a failure the lens mask has neither mask.
void LENS_MASK::setPasteMask(OP_RASTER_MGR* mgr, REGION* region, Boolean flag) {
    ENGINE_ROUTINE;
    clearMasks();
    PASTE_MASK* paste = PASTE_MASK::create(mgr, region, flag, LOC_SET_PASTE);
    if (!paste) return;
    setLinkAt(PASTE_MASK_LINK, paste);
}

void LENS_MASK::createGrayMask(OP_RASTER_MGR* mgr, PIX_STORE* store, const FLOAT_POINT& offset) {
    ENGINE_ROUTINE;
    const LONG_POINT at(static_cast<std::int32_t>(std::trunc(offset.x)),
                        static_cast<std::int32_t>(std::trunc(offset.y)));
    // The store is read after this, so it must not belong to the gray mask being replaced.
    clearMasks();
    BBOX box;
    if (store) store->viewBBox(&box);
    MASK* mask = MASK::create(LOC_CREATE_GRAY);
    if (!mask) return;
    // The mask is linked before it is filled, so the failure path only has to clear the slot to
    // delete the mask with everything it has gathered so far.
    setLinkAt(GRAY_MASK_LINK, mask);
    auto fail = [&] {
        openLevel();
        clearGrayMask();
    };
    // With a null store, MASK::create returns without an error and leaves the mask with neither
    // store nor outline.
    mask->create(store, box, at, mgr);
    if (statusFailed()) return fail();
    mask->setOffset(at);
    std::int32_t factor = 0;
    GEOMETRY_HOST* host = geometryState().host;
    // Without a host, or at a factor below 2, the mask works on its full store.
    if (host && host->viewCurrentFastModeFactor(&factor) && factor >= 2) {
        mask->makeLowResStore(factor);
        if (statusFailed()) return fail();
    }
    mask->setArea(box);
    if (statusFailed()) return fail();
}

void LENS_MASK::setGrayMask(ATTENUATOR* mask) {
    ENGINE_ROUTINE;
    // Passing the mask that is already linked must not go through clearMasks, which would delete
    // it just before it is linked again; only the paste mask is removed.
    if (mask && viewGrayMask() == mask) {
        clearPasteMask();
    } else {
        clearMasks();
        setLinkAt(GRAY_MASK_LINK, mask);
    }
    // A null mask is a valid way to clear both slots.
    if (!mask) return;
    GEOM_COMP* shape = nullptr;
    mask->viewShape(&shape);
    if (statusFailed() || !shape) return;
    BBOX box;
    shape->viewBBox(box);
    if (statusFailed()) return;
    mask->setArea(box);
}

void LENS_MASK::initForLoad(const BBOX& area, int* reduction) {
    ENGINE_ROUTINE;
    if (isDisabled()) return;
    // Only the paste mask needs preparing. MASK::loadAlphas allocates and frees its own buffer
    // within a single call.
    if (PASTE_MASK* paste = viewPasteMask()) {
        paste->allocMaskBuffer(area, reduction);
    }
}

void LENS_MASK::load(Otype type, void* dst, const BBOX& area, const BBOX& clip, int* reduction) {
    ENGINE_ROUTINE;
    if (isDisabled()) return;
    if (PASTE_MASK* paste = viewPasteMask()) {
        paste->applyToPixels(type, static_cast<char*>(dst), area, clip, reduction);
    } else if (auto* gray = dynamic_cast<MASK*>(viewGrayMask())) {
        // The type and the clip box are not passed on: the gray mask takes dst as one byte per
        // value over the whole area. A null reduction means 1.
        gray->loadAlphas(dst, area, reduction ? *reduction : 1);
    }
}

void LENS_MASK::endLoad() {
    ENGINE_ROUTINE;
    // The disabled flag should stay the same from initForLoad to endLoad. If it is set in between,
    // this returns early and the paste mask keeps its buffer until its next allocMaskBuffer or its
    // destruction.
    if (isDisabled()) return;
    if (PASTE_MASK* paste = viewPasteMask()) {
        paste->freeMaskBuffer();
    }
}

void LENS_MASK::moveBy(const FLOAT_POINT& delta) {
    ENGINE_ROUTINE;
    if (PASTE_MASK* paste = viewPasteMask()) {
        paste->moveBy(delta);
        if (statusFailed()) return;
    }
    // FALSE makes the change start on the mask's working outline; MASK::moveBy then carries it to
    // the full-size pair itself.
    if (auto* gray = dynamic_cast<MASK*>(viewGrayMask())) gray->moveBy(delta.x, delta.y, FALSE);
}

void LENS_MASK::scale(float x_factor, float y_factor, const FLOAT_POINT& anchor, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    if (PASTE_MASK* paste = viewPasteMask()) {
        paste->scale(x_factor, y_factor, anchor);
        if (statusFailed()) return;
        // The shape has already been scaled, so the region is told afterwards, with the same
        // factors and anchor.
        if (REGION* region = paste->viewRegion()) region->noteShapeScale(x_factor, y_factor, anchor);
        if (statusFailed()) return;
    }
    if (auto* gray = dynamic_cast<MASK*>(viewGrayMask())) gray->resizeBy(x_factor, y_factor, anchor, mgr, FALSE);
}

void LENS_MASK::rotate(float angle, const FLOAT_POINT& anchor, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    if (PASTE_MASK* paste = viewPasteMask()) {
        paste->rotate(angle, anchor);
        if (statusFailed()) return;
        // As in scale, the region learns of the turn only after its shape has taken it.
        if (REGION* region = paste->viewRegion()) region->noteShapeRotate(angle, anchor);
        if (statusFailed()) return;
    }
    if (auto* gray = dynamic_cast<MASK*>(viewGrayMask())) gray->rotate(angle, anchor, mgr, FALSE);
}

void LENS_MASK::moveMaskBy(const FLOAT_POINT& delta) {
    ENGINE_ROUTINE;
    if (PASTE_MASK* paste = viewPasteMask()) {
        if (REGION* region = paste->viewRegion()) {
            // The shape is not moved here, only reported as moved. The region gets whole pixels
            // while the gray mask below gets the exact delta: for 0.6 the region is told 0 and the
            // gray mask moves by 0.6.
            region->noteShapeMove(LONG_POINT(static_cast<std::int32_t>(std::trunc(delta.x)),
                                             static_cast<std::int32_t>(std::trunc(delta.y))));
        }
        if (statusFailed()) return;
    }
    auto* gray = dynamic_cast<MASK*>(viewGrayMask());
    if (!gray) return;
    gray->moveBy(delta.x, delta.y, FALSE);
}

// A paste mask has no pixel store to reduce. For a MASK, a factor of 1 or less drops the reduced
// pair and returns it to the full store.
void LENS_MASK::makeLowResStore(int factor) {
    if (ATTENUATOR* gray = viewGrayMask()) gray->makeLowResStore(factor);
}

void LENS_MASK::setReferenceShape(GEOM_COMP* shape) {
    if (auto* gray = dynamic_cast<MASK*>(viewGrayMask())) gray->setShape(shape);
}

void LENS_MASK::duplicate(OP_RASTER_MGR* mgr, LENS_MASK** out, Boolean* created) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    LENS_MASK* copy =
        _duplicateWith<LENS_MASK>(mgr, &made, LOC_LENS_DUPLICATE, [] { return newDetached<LENS_MASK>(); });
    if (!copy) return;
    copy->setOpRasterMgr(mgr);
    // A copy that the table already held was filled when it was first made, so name, flags and
    // masks are copied only into a new one.
    if (made) {
        // The name (at most 31 characters and its NUL) and the flags.
        std::uint8_t* name = copy->viewBody() + NAME_OFFSET;
        std::memcpy(name, viewBody() + NAME_OFFSET, NAME_SIZE - 1);
        name[NAME_SIZE - 1] = 0;
        copy->setBodyInt32(FLAGS_OFFSET, viewBodyInt32(FLAGS_OFFSET));
        // The paste mask has priority here as it has in load: if both slots are filled, only the
        // paste mask is copied.
        if (PASTE_MASK* paste = viewPasteMask()) {
            PASTE_MASK* paste_copy = nullptr;
            paste->duplicate(mgr, &paste_copy, nullptr);
            if (!statusFailed()) copy->setLinkAt(PASTE_MASK_LINK, paste_copy);
        } else if (ATTENUATOR* gray = viewGrayMask()) {
            ATTENUATOR* gray_copy = nullptr;
            gray->duplicate(mgr, &gray_copy, nullptr);
            if (!statusFailed()) copy->setLinkAt(GRAY_MASK_LINK, gray_copy);
        }
        // One test serves both branches. A mask already linked to the copy is deleted along with
        // it by its destructor.
        if (statusFailed()) {
            openLevel();
            if (!ENTITY_TABLE::viewCurrent()) delete copy;
            return;
        }
    }
    if (created) *created = made;
    *out = copy;
}

Boolean LENS_MASK::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float factor) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    if (PASTE_MASK* paste = viewPasteMask()) {
        // PASTE_MASK's own version returns FALSE, so with a plain paste mask the result depends on
        // the gray mask.
        changed = paste->interpolateObjects(from, to, factor);
        if (statusFailed()) return FALSE;
    }
    if (ATTENUATOR* gray = viewGrayMask()) {
        if (gray->interpolateObjects(from, to, factor)) changed = TRUE;
    }
    return changed;
}

// Transforms that a MASK collected while updates were suspended reach its pixels through this
// call.
void LENS_MASK::refreshMask() {
    if (ATTENUATOR* gray = viewGrayMask()) gray->refreshMask();
}

// Each function ignores the two numbers it is handed and returns null when memory runs out; a
// failure inside a constructor is left in the status. MASK is registered here along with the two
// classes of this module.
void registerLensMaskClasses() {
    PERS_CLASS_FACTORY::registerClass(LENS_MASK::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) LENS_MASK(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(PASTE_MASK::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) PASTE_MASK(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(MASK::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) MASK(ic);
                                      });
}
