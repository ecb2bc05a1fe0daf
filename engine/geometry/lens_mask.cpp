/*
 * Builds, copies, transforms and deletes the masks of a lens region. They form a tree: a LENS_MASK
 * owns up to two children through its link slots, and a PASTE_MASK in turn owns a region. New
 * masks come from makeDetached and copies from _duplicateWith, with the owned children copied only
 * when the parent's copy is newly made. Errors travel on the status stack, so the code asks
 * statusFailed after steps such as copying a region, and undoes its own partial work. Children are
 * reached by a dynamic_cast on their slot, and an empty slot is passed over.
 */
#include "engine/geometry/lens_mask.h"

#include <new>

#include "engine/foundation/class_factory.h"
#include "engine/foundation/status_stack.h"
#include "engine/geometry/region.h"

namespace {

constexpr const char* LOC_MASK_CREATE = "MASK::MASK( PIX_STORE *, OP_RASTER_MGR *, const LONG_POINT * )";
constexpr const char* LOC_MASK_DUPLICATE = "MASK::duplicate( OP_RASTER_MGR *, MASK ** )";
constexpr const char* LOC_PASTE_DUPLICATE = "PASTE_MASK::duplicate( OP_RASTER_MGR *, PASTE_MASK ** )";
constexpr const char* LOC_LENS_DUPLICATE = "LENS_MASK::duplicate( OP_RASTER_MGR *, LENS_MASK **, Boolean * )";

// Makes a T outside any file and checks the constructor through the status stack, since a
// constructor cannot return a result. Any failure in it is cleared and reported again as out of
// memory at the caller's location, so callers see one kind of error and a null pointer.
template <class T>
T* makeDetached(const char* location) {
    ENGINE_ROUTINE;
    auto* object = new (std::nothrow) T(ImplConstr::detached(T::CLASS_ID, T::BODY_SIZE, T::LINK_SIZE));
    if (object && statusFailed()) {
        delete object;
        object = nullptr;
        clearError();
    }
    if (!object) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return object;
}

// The bare maker that the duplicate methods hand to _duplicateWith. Unlike makeDetached it neither
// checks the status nor reports; a failed allocation just gives null.
template <class T>
T* newDetached() {
    return new (std::nothrow) T(ImplConstr::detached(T::CLASS_ID, T::BODY_SIZE, T::LINK_SIZE));
}

}  // namespace

// ---------------------------------------------------------------------------
// MASK

MASK::MASK(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    // A failure already pending after the base constructor ends the set-up here; makeDetached
    // finds it with statusFailed.
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

MASK::~MASK() = default;

MASK* MASK::create(PIX_STORE* store, const FLOAT_POINT& position, const char* location) {
    MASK* mask = makeDetached<MASK>(location ? location : LOC_MASK_CREATE);
    if (!mask) return nullptr;
    mask->store_ = store;
    // The cast drops the fraction towards zero: 3.9 is stored as 3 and -3.9 as -3.
    mask->setBodyInt32(X_OFFSET, static_cast<std::int32_t>(position.x));
    mask->setBodyInt32(Y_OFFSET, static_cast<std::int32_t>(position.y));
    return mask;
}

// The copy shares the pixel store and the given shape with its source, as only the pointers are
// taken over. The refreshes and transforms counters are not carried across. The out pointers are
// written last, so they stay untouched when no copy comes back.
void MASK::duplicate(OP_RASTER_MGR* mgr, MASK** out, Boolean* created) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    MASK* copy = _duplicateWith<MASK>(mgr, &made, LOC_MASK_DUPLICATE, [] { return newDetached<MASK>(); });
    if (!copy) return;
    copy->setBodyInt32(X_OFFSET, viewBodyInt32(X_OFFSET));
    copy->setBodyInt32(Y_OFFSET, viewBodyInt32(Y_OFFSET));
    copy->store_ = store_;
    copy->shape_ = shape_;
    if (created) *created = made;
    *out = copy;
}

Boolean MASK::interpolate(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) { return FALSE; }

// ---------------------------------------------------------------------------
// PASTE_MASK

PASTE_MASK::PASTE_MASK(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Takes the region and its shape apart by hand. The shape has to be fetched before the region's
// link to it is cleared, and both links are cleared before either object is deleted, so that no
// link is left pointing at a deleted object. A region without a shape is fine, since deleting null
// does nothing.
PASTE_MASK::~PASTE_MASK() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    REGION* region = viewRegion();
    if (!region) return;
    GEOM_COMP* shape = region->viewShape();
    setLinkAt(REGION_LINK, nullptr);
    region->setLinkAt(REGION::SHAPE_LINK, nullptr);
    delete region;
    delete shape;
}

REGION* PASTE_MASK::viewRegion() const noexcept {
    return dynamic_cast<REGION*>(viewLinkSlot(REGION_LINK).object);
}

// The region is copied, so the caller keeps pasted, which must not be null. If the copy fails, the
// new mask is deleted while its region link is still unset, and the error stays reported for the
// caller.
PASTE_MASK* PASTE_MASK::create(OP_RASTER_MGR* mgr, REGION* pasted, Boolean flag, const char* location) {
    ENGINE_ROUTINE;
    PASTE_MASK* paste = makeDetached<PASTE_MASK>(location);
    if (!paste) return nullptr;
    REGION* copy = nullptr;
    pasted->duplicate(mgr, &copy);
    if (statusFailed()) {
        openLevel();
        delete paste;
        return nullptr;
    }
    paste->setLinkAt(REGION_LINK, copy);
    paste->setBodyInt32(FLAG_OFFSET, flag ? 1 : 0);
    return paste;
}

void PASTE_MASK::duplicate(OP_RASTER_MGR* mgr, PASTE_MASK** out, Boolean* created) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    PASTE_MASK* copy =
        _duplicateWith<PASTE_MASK>(mgr, &made, LOC_PASTE_DUPLICATE, [] { return newDetached<PASTE_MASK>(); });
    if (!copy) return;
    // Region and flag are filled in only for a newly made copy. When made stays FALSE the object
    // that came back keeps the region it has; linking another one would lose the first.
    if (made) {
        if (REGION* region = viewRegion()) {
            REGION* region_copy = nullptr;
            region->duplicate(mgr, &region_copy);
            if (statusFailed()) {
                openLevel();
                // The half-filled copy is deleted here only when no ENTITY_TABLE is current;
                // otherwise it is left in place.
                if (!ENTITY_TABLE::viewCurrent()) delete copy;
                return;
            }
            copy->setLinkAt(REGION_LINK, region_copy);
        }
        copy->setBodyInt32(FLAG_OFFSET, viewBodyInt32(FLAG_OFFSET));
    }
    if (created) *created = made;
    *out = copy;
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
    if (statusFailed()) openLevel();
    deleteLink(PASTE_MASK_LINK);
    deleteLink(GRAY_MASK_LINK);
}

LENS_MASK* LENS_MASK::create(const char* location) { return makeDetached<LENS_MASK>(location); }

// Works on the plain object in the slot, whatever its class, and relies on the virtual destructor.
// The link is cleared first so that the slot never refers to a deleted object. An empty slot is
// left alone.
void LENS_MASK::deleteLink(int slot) noexcept {
    PERS_OBJECT* object = viewLinkSlot(slot).object;
    if (!object) return;
    setLinkAt(slot, nullptr);
    delete object;
}

PASTE_MASK* LENS_MASK::viewPasteMask() const noexcept {
    return dynamic_cast<PASTE_MASK*>(viewLinkSlot(PASTE_MASK_LINK).object);
}

MASK* LENS_MASK::viewGrayMask() const noexcept { return dynamic_cast<MASK*>(viewLinkSlot(GRAY_MASK_LINK).object); }

void LENS_MASK::addPasteMask(OP_RASTER_MGR* mgr, REGION* pasted, Boolean flag) {
    ENGINE_ROUTINE;
    // The new mask is complete before the old one goes. This also allows pasted to be the region
    // of the paste mask being replaced, because it is copied before deleteLink destroys it.
    PASTE_MASK* paste = PASTE_MASK::create(mgr, pasted, flag, "LENS_MASK::addPasteMask( )");
    if (!paste) return;
    deleteLink(PASTE_MASK_LINK);
    setLinkAt(PASTE_MASK_LINK, paste);
}

void LENS_MASK::addGrayMask(PIX_STORE* store, OP_RASTER_MGR*, const FLOAT_POINT& position) {
    ENGINE_ROUTINE;
    MASK* mask = MASK::create(store, position, "LENS_MASK::addGrayMask( )");
    if (!mask) return;
    deleteLink(GRAY_MASK_LINK);
    setLinkAt(GRAY_MASK_LINK, mask);
}

void LENS_MASK::setGrayMask(MASK* mask) {
    // Setting the same mask again must stop here, or deleteLink would destroy the mask about to be
    // linked. Passing null removes the current gray mask.
    if (viewGrayMask() == mask) return;
    deleteLink(GRAY_MASK_LINK);
    setLinkAt(GRAY_MASK_LINK, mask);
}

void LENS_MASK::viewShape(GEOM_COMP** out) {
    *out = nullptr;
    // A paste mask settles the answer alone: if it has no region, the result stays null and the
    // gray mask is not asked.
    if (PASTE_MASK* paste = viewPasteMask()) {
        if (REGION* region = paste->viewRegion()) *out = region->viewShape();
        return;
    }
    if (MASK* gray = viewGrayMask()) *out = gray->viewShape();
}

void LENS_MASK::duplicate(OP_RASTER_MGR* mgr, LENS_MASK** out, Boolean* created) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    LENS_MASK* copy =
        _duplicateWith<LENS_MASK>(mgr, &made, LOC_LENS_DUPLICATE, [] { return newDetached<LENS_MASK>(); });
    if (!copy) return;
    // Both children are copied into locals and linked only once both have succeeded. Until then
    // the copy does not own paste, which is why the failure path deletes the two separately; had
    // paste been linked already, deleting the copy would delete it too.
    if (made) {
        PASTE_MASK* paste = nullptr;
        MASK* gray = nullptr;
        if (PASTE_MASK* p = viewPasteMask()) p->duplicate(mgr, &paste, nullptr);
        if (!statusFailed()) {
            if (MASK* g = viewGrayMask()) g->duplicate(mgr, &gray, nullptr);
        }
        if (statusFailed()) {
            openLevel();
            if (!ENTITY_TABLE::viewCurrent()) {
                delete paste;
                delete copy;
            }
            return;
        }
        copy->setLinkAt(PASTE_MASK_LINK, paste);
        copy->setLinkAt(GRAY_MASK_LINK, gray);
    }
    if (created) *created = made;
    *out = copy;
}

void LENS_MASK::moveBy(const FLOAT_POINT& delta) {
    ENGINE_ROUTINE;
    if (PASTE_MASK* paste = viewPasteMask()) {
        if (REGION* region = paste->viewRegion()) region->moveBy(delta);
        // A failed region move returns before the gray mask's count goes up, so transforms counts
        // only the moves that went through. The scale and rotate methods keep the same rule.
        if (statusFailed()) return;
    }
    if (MASK* gray = viewGrayMask()) ++gray->transforms;
}

void LENS_MASK::scale(float x, float y, const FLOAT_POINT& anchor, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    if (PASTE_MASK* paste = viewPasteMask()) {
        if (REGION* region = paste->viewRegion()) region->scale(x, y, anchor, mgr);
        if (statusFailed()) return;
    }
    if (MASK* gray = viewGrayMask()) ++gray->transforms;
}

void LENS_MASK::rotate(float angle, const FLOAT_POINT& anchor, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    if (PASTE_MASK* paste = viewPasteMask()) {
        if (REGION* region = paste->viewRegion()) region->rotate(angle, anchor, mgr);
        if (statusFailed()) return;
    }
    if (MASK* gray = viewGrayMask()) ++gray->transforms;
}

void LENS_MASK::setGrayMaskShape(GEOM_COMP* shape) {
    if (MASK* gray = viewGrayMask()) gray->setShape(shape);
}

Boolean LENS_MASK::interpolate(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    MASK* gray = viewGrayMask();
    // Without a gray mask the answer is FALSE, the same as MASK itself gives; only a class derived
    // from MASK can answer otherwise.
    return gray ? gray->interpolate(from, to, t) : FALSE;
}

void LENS_MASK::refresh() {
    if (MASK* gray = viewGrayMask()) gray->refresh();
}

void LENS_MASK::initForLoad(const BBOX&, const int&) { ++load_inits; }

void LENS_MASK::load(Otype, char*, const BBOX&, const BBOX&, const int&) { ++loads; }

void LENS_MASK::endLoad() { ++load_ends; }

void registerLensMaskClasses() {
    // Each entry pairs a class id with a function that builds the object from the given ImplConstr
    // and ignores the other two arguments. Allocation is nothrow, so a lack of memory comes back
    // as null and not as an exception.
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
