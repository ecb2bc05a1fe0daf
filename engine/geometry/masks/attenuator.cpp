/*
 * Gives pixel masks their common base: ownership of one reduced store, the choice of working
 * scale, and default answers for the virtual operations. `viewScaleFactor` takes the factor from
 * the geometry host and may call the virtual `makeLowResStore`, whose override hands its result
 * back through `setReducedStore`. Replacement and destruction both free the store through
 * `releaseStore`. The remaining defaults either report an invalid call or quietly do nothing.
 */
#include "engine/geometry/masks/attenuator.h"

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/pixels/store/pix_store.h"

namespace {

void invalidCall(const char* location) {
    reportError(ATTENUATOR_INVALID_CALL, MSG_ATTENUATOR_INVALID_CALL, location);
}

}  // namespace

ATTENUATOR::ATTENUATOR(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    // A failure already on the status stack ends construction here, before the version check.
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

ATTENUATOR::~ATTENUATOR() {
    releaseStore(reduced_store_);
    reduced_store_ = nullptr;
}

void ATTENUATOR::releaseStore(PIX_STORE* store) noexcept {
    // Null is accepted because the destructor and the first `setReducedStore` may run with no
    // store held.
    if (!store) return;
    // The reset works on the live store, so it has to come before the delete.
    store->_resetGeometry();
    delete store;
}

void ATTENUATOR::setReducedStore(PIX_STORE* store) noexcept {
    // Setting the store already held must do nothing: releasing it first would leave the member
    // pointing at freed memory.
    if (store == reduced_store_) return;
    releaseStore(reduced_store_);
    reduced_store_ = store;
}

std::int32_t ATTENUATOR::viewScaleFactor() {
    GEOMETRY_HOST* host = geometryState().host;
    std::int32_t factor = 0;
    // 0 is answered both without a host and when the host gives no factor, before any store is
    // built.
    if (!host || !host->viewCurrentFastModeFactor(&factor)) return 0;
    // A factor of 4 with no store calls `makeLowResStore(4)`; once a store is set, later calls
    // skip the build. Factors 0 and 1 never build.
    if (factor > 1 && !reduced_store_) makeLowResStore(factor);
    // A host factor of 0 becomes 1, which keeps it apart from the 0 returned above.
    return factor == 0 ? 1 : factor;
}

void ATTENUATOR::create(PIX_STORE*, const BBOX&, const LONG_POINT&, OP_RASTER_MGR*) {
    invalidCall(
        "ATTENUATOR::create( PIX_STORE *, const BBOX&,                            const LONG_POINT&, OP_RASTER_MGR * )");
}

// The framing calls are silent, unlike `loadPixelData`, so a subclass need override only the ones
// it uses.
void ATTENUATOR::setArea(const BBOX&) {}
void ATTENUATOR::initForLoad(Otype) {}
void ATTENUATOR::beginLoad() {}
void ATTENUATOR::endLoad() {}

void ATTENUATOR::loadPixelData(TILE*, const BBOX&) { invalidCall("ATTENUATOR::loadPixelData( TILE*, const BBOX& )"); }

void ATTENUATOR::loadPixelData(PIX_VEC_LIST*) { invalidCall("ATTENUATOR::loadPixelData( PIX_VEC_LIST * )"); }

// Neither output is written and no status is reported, so a caller must set both beforehand to
// recognise this case.
void ATTENUATOR::duplicate(OP_RASTER_MGR*, ATTENUATOR**, Boolean*) {}

void ATTENUATOR::moveBy(float, float) { invalidCall("ATTENUATOR::moveBy(float ,float )"); }

void ATTENUATOR::resizeBy(float, float, OP_RASTER_MGR*) {
    invalidCall("ATTENUATOR::resizeBy(float ,float, OP_RASTER_MGR )");
}

void ATTENUATOR::shear(float, float, const LONG_POINT&, OP_RASTER_MGR*) {
    invalidCall("ATTENUATOR::shear(float ,float,const LONG_POINT, OP_RASTER_MGR )");
}

void ATTENUATOR::rotate(float, const LONG_POINT&, OP_RASTER_MGR*) {
    invalidCall("ATTENUATOR::rotate(float , LONG_POINT , OP_RASTER_MGR )");
}

void ATTENUATOR::flip(float, const LONG_POINT&, OP_RASTER_MGR*) {
    invalidCall("ATTENUATOR::flip(float , const LONG_POINT, OP_RASTER_MGR )");
}

void ATTENUATOR::bilinear(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&,
                          OP_RASTER_MGR*) {
    invalidCall(
        "ATTENUATOR::bilinear(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, "
        "OP_RASTER_MGR*)");
}

void ATTENUATOR::perspective(const float[3][3], OP_RASTER_MGR*) {
    invalidCall("ATTENUATOR::perspective(const float[3][3], OP_RASTER_MGR*)");
}

void ATTENUATOR::perspective(float, float, float, OP_RASTER_MGR*) {
    invalidCall("ATTENUATOR::perspective(float, float, float, OP_RASTER_MGR*)");
}

void ATTENUATOR::perspective(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&,
                             OP_RASTER_MGR*) {
    invalidCall(
        "ATTENUATOR::perspective(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, "
        "OP_RASTER_MGR*)");
}

// The output pointer stays untouched; only the reported status tells the caller that no store was
// given.
void ATTENUATOR::viewMaskPixStore(PIX_STORE**) {
    invalidCall("ATTENUATOR::viewMaskPixStore( PIX_STORE **mask_pix_store_ptr_ptr )");
}

void ATTENUATOR::viewShape(GEOM_COMP**) { invalidCall("ATTENUATOR::viewShape( GEOM_COMP **shape_ptr_ptr )"); }

void ATTENUATOR::setOffset(const LONG_POINT&) { invalidCall("ATTENUATOR::setOffset( const LONG_POINT& offset )"); }

void ATTENUATOR::viewOffset(LONG_POINT&) { invalidCall("ATTENUATOR::viewOffset( const LONG_POINT& offset )"); }

// This default sets no store, so without an override `viewScaleFactor` calls it again each time
// the factor is above 1.
void ATTENUATOR::makeLowResStore(int) {}
void ATTENUATOR::refreshMask() {}

Boolean ATTENUATOR::interpolateObjects(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) { return FALSE; }
