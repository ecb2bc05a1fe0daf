/*
 * Keeps a shape, its soft edge and its linked attachments in step, so that a change to one reaches
 * the others. Stored state sits in body fields and link slots. The members soft_edge_, bbox_ and
 * previous_bbox_ are working values, brought up to date by _rescaleSoftEdge first and _updateBBox
 * second, because the box is widened by the soft edge. A transform goes to the shape, then in most
 * cases to the lens mask, and ends in noteTransform, which reads the shape's new geometry.
 * Failures travel on the status stack: callees are followed by a statusFailed() test, and cleanup
 * after a failure calls openLevel() before it deletes anything.
 */
#include "engine/geometry/shapes/region.h"

#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/region_shadow.h"

namespace {

// Labels passed as the location of an error report. The two addGrayMask overloads have separate
// ones, so a report tells them apart.
constexpr const char* LOC_CREATE = "REGION::REGION( GEOM_COMP *, ImplConstr )";
constexpr const char* LOC_VIEW_PIX_MAP = "REGION::_viewPixMap( PIX_MAP *converted_pm_ptr, int scale_factor )";
constexpr const char* LOC_ADD_PASTE_MASK = "REGION::addPasteMask( REGION *, Boolean * )";
constexpr const char* LOC_ADD_GRAY_MASK = "REGION::addGrayMask( MASK *)";
constexpr const char* LOC_ADD_GRAY_PIXELS = "REGION::addGrayMask( PIX_STORE*, OP_RATSER_MGR*, const LONG_POINT* )";
constexpr const char* LOC_ENSURE_PIX_MAP = "REGION::ensurePixMap( PIX_MAP **pix_map_ptr_ptr, Boolean )";
constexpr const char* LOC_BOUNDING_SHAPE = "REGION::viewBoundingShape( GEOM_COMP **bounding_shape_ptr_ptr )";
constexpr const char* LOC_DUPLICATE = "REGION::duplicate(OP_RASTER_MGR*, REGION**)";
constexpr const char* LOC_SET_SPREAD = "REGION::setOpacitySpread( OPACITY_SPREAD * )";

// Halves are kept: left 10, right 20, top 0, bottom 5 gives (15, 2.5).
FLOAT_POINT centreOf(const FLOAT_BBOX& b) { return FLOAT_POINT((b.left + b.right) / 2, (b.top + b.bottom) / 2); }

BBOX truncated(const FLOAT_BBOX& b) {
    BBOX out;
    out.setFromFloatBBox(b);
    return out;
}

// The current picture's raster manager; -24103 at location without one.
bool pictureRasterMgr(OP_RASTER_MGR** mgr, const char* location) {
    GEOMETRY_HOST* host = geometryState().host;
    // A missing host and a host that yields no picture manager end in the same error. The short
    // circuit keeps the null host from being called.
    if (!host || !host->viewPictureRasterMgr(mgr)) {
        reportError(REGION_NO_PICTURE, MSG_REGION_NO_PICTURE, location);
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

void REGION::initMembers() noexcept {
    // load_scale_ is not set here. It keeps its in-class value of 1, which the destructor may pass
    // to _endLoadAlphas before any load has chosen a scale.
    bbox_ = FLOAT_BBOX();
    previous_bbox_ = BBOX();
    soft_edge_ = 0;
    border_pix_map_ = nullptr;
    converted_pix_map_ = nullptr;
    load_shape_ = nullptr;
    load_shape_owned_ = FALSE;
    alphas_ready_ = FALSE;
}

REGION::REGION(GEOM_COMP* shape, const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    initMembers();
    setBodyInt32(STORED_SOFT_EDGE_OFFSET, 0);
    setBodyInt16(MARKER_OFFSET, 1);
    // The link is set before the calls that can fail. The destructor does not delete link 1, so
    // after a failed construction the shape still belongs to the caller.
    setLinkAt(SHAPE_LINK, shape);
    if (shape) {
        shape->setDashedOutline(TRUE);
        if (statusFailed()) return;
        shape->hide(FALSE);
        if (statusFailed()) return;
    }
    // Needs link 1 in place, since it reads the box through viewShape(). Without a shape it leaves
    // the centre alone.
    rememberPosition();
    if (statusFailed()) return;
    _updateBBox();
}

REGION::REGION(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    initMembers();
    // A failure from here on leaves the stored entity as it is.
    auto failed = [this] {
        if (!statusFailed()) return false;
        _failConstruction();
        return true;
    };
    GEOM_COMP* shape = viewShape();
    if (shape) {
        shape->setDashedOutline(TRUE);
        if (failed()) return;
        shape->hide(FALSE);
        if (failed()) return;
    }
    // A region stored without a reference box (empty, or all zero as in a
    // body widened from an older layout) takes the shape's box before the
    // soft edge is rescaled (a ratio to a missing box has no value).
    const BBOX reference = viewReferenceBBox();
    const bool no_reference = reference.isEmpty() || reference == BBOX(0, 0, 0, 0);
    // With no stored width there is nothing to rescale, so the reference box is left as it was
    // read. Otherwise the shape's present box makes both ratios 1, and the stored width becomes
    // the current one, up to the cap of 255.
    if (no_reference && viewStoredSoftEdge() > 0 && shape) {
        BBOX box;
        shape->viewBBox(box);
        if (failed()) return;
        writeReferenceBBox(box);
    }
    // A stored width of 0 needs no call, because initMembers has already set soft_edge_ to 0. The
    // rescale must come before _updateBBox, which widens the box by the result.
    if (viewStoredSoftEdge() != 0) _rescaleSoftEdge();
    if (failed()) return;
    _updateBBox();
    if (failed()) return;
    // Restores the shadow's link back to its region, the same link setShadowOp makes for a new
    // shadow.
    if (REGION_SHADOW* shadow = viewShadowOp()) shadow->viewShadowObject()->setFirstLink(this);
}

REGION* REGION::create(GEOM_COMP* shape, const char* location) {
    ENGINE_ROUTINE;
    auto* region = new (std::nothrow) REGION(shape);
    // The constructor cannot return an error, so its failure shows only in the status. That status
    // is already set, so nothing more is reported here; only a failed allocation reports its own
    // error.
    if (region && statusFailed()) {
        delete region;
        return nullptr;
    }
    if (!region) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location ? location : LOC_CREATE);
    return region;
}

REGION::~REGION() {
    ENGINE_ROUTINE;
    // The destructor may run while a failure is pending, as it does when create() gives up.
    // openLevel comes first here, as in the other cleanup paths.
    if (statusFailed()) openLevel();
    // A region its file unloads leaves its attachments to the file, which
    // unloads each of them itself (deleting one here would delete its
    // entity, or delete it twice).
    if (!isUnloaded()) {
        deleteLink(TEXT_LINK);
        deleteLink(LENS_MASK_LINK);
        deleteLink(SPREAD_LINK);
        deleteLink(SHADOW_LINK);
    }
    // Any one of the three is enough, so a load whose preparation stopped before alphas_ready_ was
    // set is still ended and its shape or mask is not left behind.
    if (alphas_ready_ || load_shape_ || converted_pix_map_) _endLoadAlphas(load_scale_);
    endLoadBorder();
}

// Empties the slot before deleting the object, so that link never points at an object being
// destroyed. An empty slot is left as it is, which lets callers use this without checking first.
void REGION::deleteLink(int slot) noexcept {
    PERS_OBJECT* object = viewLinkSlot(slot).object;
    if (!object) return;
    setLinkAt(slot, nullptr);
    delete object;
}

// ---------------------------------------------------------------------------
// Body fields

BBOX REGION::viewReferenceBBox() const noexcept {
    return viewBodyBBox(REFERENCE_BBOX_OFFSET);
}

void REGION::writeReferenceBBox(const BBOX& box) noexcept {
    setBodyBBox(REFERENCE_BBOX_OFFSET, box);
}

// Fills the 12 bytes from body offset 12 to 23: flag at 12, zeroed padding at 14, x at 16, y at
// 20. The reference box starts right behind, at 24, so the centre cannot grow without moving it.
void REGION::writeCentre(const FLOAT_POINT& centre) noexcept {
    setBodyInt16(CENTRE_OFFSET, centre.flag);
    setBodyInt16(CENTRE_OFFSET + 2, 0);
    setBodyFloat(CENTRE_OFFSET + 4, centre.x);
    setBodyFloat(CENTRE_OFFSET + 8, centre.y);
}

void REGION::viewRememberedPosition(FLOAT_POINT& out) const noexcept {
    out.flag = viewBodyInt16(CENTRE_OFFSET);
    out.x = viewBodyFloat(CENTRE_OFFSET + 4);
    out.y = viewBodyFloat(CENTRE_OFFSET + 8);
}

// Overwrites the stored centre with the shape's present one. The moves and transforms below do not
// call this, so the remembered position stays put while the region travels.
void REGION::rememberPosition() {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewShape();
    if (!shape) return;
    FLOAT_BBOX box;
    shape->viewBBox(box);
    if (statusFailed()) return;
    writeCentre(centreOf(box));
}

// ---------------------------------------------------------------------------
// Shape and outline

GEOM_COMP* REGION::viewShape() const noexcept { return dynamic_cast<GEOM_COMP*>(viewLinkSlot(SHAPE_LINK).object); }

// Common body of setShape and _replaceShape, which differ only in whether setting the outline
// style redraws. The flags go onto the new shape before it is linked, so a failure there leaves
// the old shape in link 1.
void REGION::replaceShape(GEOM_COMP* shape, bool redraw_dashed) {
    ENGINE_ROUTINE;
    GEOM_COMP* old = viewShape();
    // Flags are carried over only between two different shapes. A null shape just empties the
    // link, and setting the same shape again only refreshes the box.
    if (old && shape && shape != old) {
        const Boolean redraw = redraw_dashed ? TRUE : FALSE;
        if (old->isDashedOutline()) {
            shape->setDashedOutline(redraw);
        } else {
            shape->setSolidOutline(redraw);
        }
        if (statusFailed()) return;
        if (old->isVisible()) {
            shape->show(FALSE);
        } else {
            shape->hide(FALSE);
        }
        if (statusFailed()) return;
    }
    setLinkAt(SHAPE_LINK, shape);
    _updateBBox();
}

void REGION::setShape(GEOM_COMP* shape) { replaceShape(shape, true); }

void REGION::_replaceShape(GEOM_COMP* shape) { replaceShape(shape, false); }

Boolean REGION::isAntiAliased() const noexcept {
    GEOM_COMP* shape = viewShape();
    return shape ? shape->isAntiAliased() : FALSE;
}

void REGION::setAntiAliased(Boolean anti_aliased) {
    if (GEOM_COMP* shape = viewShape()) shape->setAntiAliased(anti_aliased);
}

void REGION::_viewPixMap(PIX_MAP* converted, int scale_factor) {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewShape();
    if (!shape) return;
    // A mask shape already has pixels, so drawing it into another mask is refused. Callers such as
    // ensurePixMap and viewBoundingShape test for a mask first and use it directly.
    if (shape->viewKind() == GEOM_KIND_MASK) {
        reportError(REGION_ALREADY_PIX_MAP, MSG_REGION_ALREADY_PIX_MAP, LOC_VIEW_PIX_MAP);
        return;
    }
    auto* interp = new (std::nothrow) FILL_INTERP();
    if (!interp) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_PIX_MAP);
        return;
    }
    // At full size the shape is drawn as it stands, which avoids a scaling round trip through
    // floats. scale_factor must not be 0, since the other branch divides by it.
    if (scale_factor == 1) {
        converted->add(interp, shape);
    } else {
        // The shape is drawn at the reduced size and put back; the temporary
        // scaling is not recorded.
        const Boolean suppressed = shape->isRecordingSuppressed();
        shape->setRecordingSuppressed(TRUE);
        const float s = 1.0f / static_cast<float>(scale_factor);
        // Both scalings use the origin as anchor, so they cancel out in position as well as size.
        // With factor 4 a point at (80, 40) is drawn at (20, 10) and then returns to (80, 40).
        shape->scale(s, s, LONG_POINT(0, 0));
        if (!statusFailed()) converted->add(interp, shape);
        {
            // The shape goes back to its size whatever the add did.
            ENGINE_ROUTINE;
            const bool failed = statusFailed();
            // A level is opened only when a failure is pending, and clearError below runs in just
            // that case, so the two calls stay paired.
            if (failed) openLevel();
            const auto f = static_cast<float>(scale_factor);
            shape->scale(f, f, LONG_POINT(0, 0));
            if (failed) clearError();
        }
        // Puts back the earlier setting rather than FALSE, so a caller that had already suppressed
        // recording still has it suppressed.
        shape->setRecordingSuppressed(suppressed);
    }
    delete interp;
}

void REGION::ensurePixMap(PIX_MAP** out, Boolean keep) {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewShape();
    // Stays null for a mask shape or no shape. The overload called below returns in both cases
    // before it would use the manager.
    OP_RASTER_MGR* mgr = nullptr;
    // A mask shape needs no picture.
    if (shape && shape->viewKind() != GEOM_KIND_MASK && !pictureRasterMgr(&mgr, LOC_ENSURE_PIX_MAP)) return;
    ensurePixMap(out, keep, mgr);
}

void REGION::ensurePixMap(PIX_MAP** out, Boolean keep, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewShape();
    if (!shape) return;
    // The result is the linked shape itself and not a copy, so keep makes no difference here. A
    // caller that deleted it would leave link 1 pointing at a dead object.
    if (shape->viewKind() == GEOM_KIND_MASK) {
        *out = static_cast<PIX_MAP*>(shape);
        return;
    }
    PIX_MAP* mask = PIX_MAP::create(mgr, LOC_ENSURE_PIX_MAP);
    if (!mask) return;
    _viewPixMap(mask, 1);
    // Each step runs only while the status is good, so any failure since the mask was made falls
    // through to the single cleanup below, before link 1 is touched.
    if (!statusFailed()) {
        if (shape->isDashedOutline()) {
            mask->setDashedOutline(TRUE);
        } else {
            mask->setSolidOutline(TRUE);
        }
    }
    if (!statusFailed()) {
        if (shape->isVisible()) {
            mask->show(FALSE);
        } else {
            mask->hide(FALSE);
        }
    }
    if (statusFailed()) {
        openLevel();
        delete mask;
        return;
    }
    if (keep) {
        // From here the mask belongs to the link. If the box update fails, it must not be deleted,
        // and *out stays unwritten.
        setLinkAt(SHAPE_LINK, mask);
        // The box follows the new shape (a vector shape and its pixels differ
        // by the pixels' edges).
        _updateBBox();
        if (statusFailed()) return;
    }
    *out = mask;
}

// Uses the host's temporary manager, so unlike pictureRasterMgr it works without a current
// picture. Without a host no error is reported here and PIX_MAP::create gets a null manager.
PIX_MAP* REGION::newScratchPixMap(const char* location) {
    ENGINE_ROUTINE;
    OP_RASTER_MGR* mgr = nullptr;
    if (GEOMETRY_HOST* host = geometryState().host) host->viewTemporaryRasterMgr(&mgr);
    if (statusFailed()) return nullptr;
    return PIX_MAP::create(mgr, location);
}

void REGION::viewBoundingShape(GEOM_COMP** out) {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewShape();
    if (!shape) return;
    // Only a width of 0 takes the plain copy. A width of 1 still goes through the mask path below,
    // where 1 / 2 gives a growth of 0.
    if (soft_edge_ <= 0) {
        shape->duplicate(out, nullptr, nullptr);
        return;
    }
    PIX_MAP* bounding = newScratchPixMap(LOC_BOUNDING_SHAPE);
    if (!bounding) return;
    // drawn owns a temporary mask, while source only points at the mask to read, which may be the
    // region's own shape. Only drawn is ever deleted.
    PIX_MAP* drawn = nullptr;
    PIX_MAP* source = nullptr;
    if (shape->viewKind() == GEOM_KIND_MASK) {
        source = static_cast<PIX_MAP*>(shape);
    } else {
        drawn = newScratchPixMap(LOC_BOUNDING_SHAPE);
        if (drawn) _viewPixMap(drawn, 1);
        source = drawn;
    }
    if (source && !statusFailed()) source->viewBoundingShape(bounding, soft_edge_ / 2);
    // The test of source catches a scratch mask that could not be made. Both masks are dropped and
    // *out is left untouched; deleting a null drawn does nothing.
    if (statusFailed() || !source) {
        openLevel();
        delete drawn;
        delete bounding;
        return;
    }
    delete drawn;
    *out = bounding;
}

// ---------------------------------------------------------------------------
// Soft edge and boxes

void REGION::setCurrentSoftEdge(std::int32_t width) {
    // The stored width and the reference box are not touched, so this value lasts only until the
    // next _rescaleSoftEdge or setSoftEdge replaces it.
    soft_edge_ = width < 0 ? 0 : width;
    _updateBBox();
}

// Ties the width to the shape's present size, so the ratio starts at 1. A width of 10 set on a 100
// by 100 shape becomes 5 once the shape has been scaled to 50 by 50.
void REGION::setSoftEdge(std::int32_t width) {
    ENGINE_ROUTINE;
    const std::int32_t stored = width < 1 ? 0 : width;
    setBodyInt32(STORED_SOFT_EDGE_OFFSET, stored);
    BBOX box;
    if (GEOM_COMP* shape = viewShape()) shape->viewBBox(box);
    if (statusFailed()) return;
    writeReferenceBBox(box);
    soft_edge_ = stored;
    _updateBBox();
}

// Computes the current width from the stored one each time, so repeated resizing does not add up
// rounding errors. Callers must follow with _updateBBox. Without a shape the current width stays
// as it was.
void REGION::_rescaleSoftEdge() {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewShape();
    if (!shape) return;
    BBOX c;
    shape->viewBBox(c);
    if (statusFailed()) return;
    const BBOX reference = viewReferenceBBox();
    // Also keeps the two divisions below from dividing by zero.
    if (reference.viewWidth() == 0 || reference.viewHeight() == 0) {
        // No reference size: no ratio, and no soft edge.
        soft_edge_ = 0;
        return;
    }
    const float rw = static_cast<float>(c.viewWidth()) / static_cast<float>(reference.viewWidth());
    const float rh = static_cast<float>(c.viewHeight()) / static_cast<float>(reference.viewHeight());
    // The smaller ratio wins, so the edge follows the side that shrank most. Stored width 20,
    // reference 100 by 200, shape now 150 by 100: the ratios are 1.5 and 0.5, so the width becomes
    // 10.
    const float f = rw < rh ? rw : rh;
    const float width = static_cast<float>(viewStoredSoftEdge()) * f;
    // The limit is tested before the cast, because converting a float beyond the integer range is
    // undefined. Fractions are dropped: 3.5 becomes 3.
    soft_edge_ = width >= 255.0f ? 255 : static_cast<std::int32_t>(width);
    if (soft_edge_ < 0) soft_edge_ = 0;
}

// Derives bbox_ from the shape's float box and the current soft edge, and keeps the box it
// replaces. Without a shape the default box is used in place of the shape's.
void REGION::_updateBBox() {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewShape();
    FLOAT_BBOX b;
    if (shape) {
        shape->viewBBox(b);
        if (statusFailed()) return;
    }
    if (soft_edge_ > 1) {
        // The division is done in integers before the cast. A width of 5 gives 2, not 2.5, so a
        // shape from 10 to 20 gets a box from 8 to 22.
        const auto h = static_cast<float>(soft_edge_ / 2);
        b.top -= h;
        b.left -= h;
        b.right += h;
        b.bottom += h;
    }
    // Only a real change shifts the boxes. Several methods here call this more than once per
    // operation, and without the test a second call would overwrite the old outline's box with the
    // current one.
    if (!(b == bbox_)) {
        previous_bbox_ = truncated(bbox_);
        bbox_ = b;
    }
    // On the first update there is no earlier area, so the previous box is set to the current one
    // instead of staying empty.
    if (previous_bbox_.isEmpty()) previous_bbox_ = truncated(bbox_);
}

void REGION::viewAffectedBBox(const BBOX& in, BBOX& out) {
    ENGINE_ROUTINE;
    _updateBBox();
    if (statusFailed()) return;
    // The work is done on a local copy, so out is written only after every step has succeeded, and
    // in and out may be the same object.
    BBOX result = in;
    if (OPACITY_SPREAD* spread = viewOpacitySpread()) {
        // The spread gets the current shape before it maps the box, so that the mapping does not
        // rest on an earlier shape.
        spread->updateShape(viewShape());
        if (statusFailed()) return;
        spread->viewSpreadBBox(in, &result);
        if (statusFailed()) return;
    }
    if (soft_edge_ > 1) result.inflate(soft_edge_ / 2);
    out = result;
}

// ---------------------------------------------------------------------------
// Attachments

OPACITY_SPREAD* REGION::viewOpacitySpread() const noexcept {
    return dynamic_cast<OPACITY_SPREAD*>(viewLinkSlot(SPREAD_LINK).object);
}

void REGION::setOpacitySpread(OPACITY_SPREAD* spread) {
    ENGINE_ROUTINE;
    OP_RASTER_MGR* mgr = nullptr;
    // The picture is needed even when only parameters are copied, because this test comes before
    // the choice between the two cases.
    if (!pictureRasterMgr(&mgr, LOC_SET_SPREAD)) return;
    OPACITY_SPREAD* attached = viewOpacitySpread();
    // The attached object stays in place here and only takes new parameters, so pointers to it
    // remain valid. If the caller passes the attached spread itself, the classes match and it
    // never reaches the delete below.
    if (attached && attached->viewClassId() == spread->viewClassId()) {
        spread->copyTo(attached);
        return;
    }
    deleteLink(SPREAD_LINK);
    OPACITY_SPREAD* copy = nullptr;
    spread->duplicate(&copy, mgr, nullptr);
    if (statusFailed()) return;
    setLinkAt(SPREAD_LINK, copy);
}

void REGION::removeOpacitySpread() { deleteLink(SPREAD_LINK); }

REGION_SHADOW* REGION::viewShadowOp() const noexcept {
    return dynamic_cast<REGION_SHADOW*>(viewLinkSlot(SHADOW_LINK).object);
}

void REGION::setShadowOp(REGION_SHADOW* op) {
    ENGINE_ROUTINE;
    deleteLink(SHADOW_LINK);
    if (!op) return;
    REGION_SHADOW* copy = nullptr;
    op->duplicateShadow(nullptr, &copy, nullptr);
    if (statusFailed() || !copy) return;
    // The slot holds the shadow's persistent object, while the class is used through the
    // REGION_SHADOW interface. viewShadowOp gets from one to the other by dynamic_cast.
    setLinkAt(SHADOW_LINK, copy->viewShadowObject());
    copy->viewShadowObject()->setFirstLink(this);
}

void REGION::removeShadowOp() { deleteLink(SHADOW_LINK); }

LENS_MASK* REGION::viewLensMask() const noexcept {
    return dynamic_cast<LENS_MASK*>(viewLinkSlot(LENS_MASK_LINK).object);
}

void REGION::addPasteMask(OP_RASTER_MGR* mgr, REGION* pasted, Boolean flag) {
    ENGINE_ROUTINE;
    LENS_MASK* lens = viewLensMask();
    // Remembers whether the lens mask was made by this call. On failure only such a new one is
    // removed, so a lens mask that already carries another mask survives.
    const bool made = lens == nullptr;
    if (made) {
        lens = LENS_MASK::create(LOC_ADD_PASTE_MASK);
        if (!lens) return;
        setLinkAt(LENS_MASK_LINK, lens);
    }
    lens->setPasteMask(mgr, pasted, flag);
    if (statusFailed() && made) deleteLink(LENS_MASK_LINK);
}

void REGION::addGrayMask(PIX_STORE* store, OP_RASTER_MGR* mgr, const FLOAT_POINT* position) {
    ENGINE_ROUTINE;
    LENS_MASK* lens = viewLensMask();
    const bool made = lens == nullptr;
    if (made) {
        lens = LENS_MASK::create(LOC_ADD_GRAY_PIXELS);
        if (!lens) return;
        setLinkAt(LENS_MASK_LINK, lens);
    }
    // The default corner comes from bbox_, which includes the soft edge. For a shape at left 10
    // with a soft edge of 6, the mask is placed at 7.
    const FLOAT_POINT at = position ? *position : FLOAT_POINT(bbox_.left, bbox_.top);
    lens->createGrayMask(mgr, store, at);
    if (statusFailed() && made) deleteLink(LENS_MASK_LINK);
}

void REGION::addGrayMask(MASK* mask) {
    ENGINE_ROUTINE;
    LENS_MASK* lens = viewLensMask();
    if (!lens) {
        lens = LENS_MASK::create(LOC_ADD_GRAY_MASK);
        if (!lens) return;
        setLinkAt(LENS_MASK_LINK, lens);
    }
    lens->setGrayMask(mask);
}

void REGION::removeLensMask() noexcept { deleteLink(LENS_MASK_LINK); }

// Clears *out before doing anything else, so here null can mean no lens mask, no shape or a
// failure. The status tells the failure apart.
void REGION::viewMaskShape(GEOM_COMP** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    LENS_MASK* lens = viewLensMask();
    if (!lens) return;
    GEOM_COMP* shape = nullptr;
    lens->viewShape(&shape);
    if (statusFailed() || !shape) return;
    shape->setDashedOutline(TRUE);
    if (statusFailed()) return;
    *out = shape;
}

PASTE_MASK* REGION::viewPasteMask() const noexcept {
    LENS_MASK* lens = viewLensMask();
    return lens ? lens->viewPasteMask() : nullptr;
}

MASK* REGION::viewGrayMask() const noexcept {
    LENS_MASK* lens = viewLensMask();
    // A gray mask that is not a MASK also gives null, and hasGrayMask then answers FALSE.
    return lens ? dynamic_cast<MASK*>(lens->viewGrayMask()) : nullptr;
}

void REGION::refreshMask() {
    if (LENS_MASK* lens = viewLensMask()) lens->refreshMask();
}

// ---------------------------------------------------------------------------
// Geometry

void REGION::moveBy(const FLOAT_POINT& delta) {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewShape();
    if (!shape) return;
    shape->moveBy(delta);
    if (statusFailed()) return;
    if (LENS_MASK* lens = viewLensMask()) {
        lens->moveBy(delta);
        if (statusFailed()) return;
    }
    // Comes last because the note reads the shape's box and index range, which must already be the
    // moved ones.
    _noteMoved(delta);
}

void REGION::scale(float x, float y, const FLOAT_POINT& anchor, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewShape();
    if (!shape) return;
    shape->scale(x, y, anchor);
    if (statusFailed()) return;
    if (LENS_MASK* lens = viewLensMask()) {
        lens->scale(x, y, anchor, mgr);
        if (statusFailed()) return;
    }
    // The shape must already have its new size here, since the soft edge is rescaled from the
    // ratio of its present box to the reference box.
    noteShapeScale(x, y, anchor);
}

void REGION::rotate(float angle, const FLOAT_POINT& anchor, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewShape();
    if (!shape) return;
    shape->rotate(angle, anchor);
    if (statusFailed()) return;
    if (LENS_MASK* lens = viewLensMask()) {
        lens->rotate(angle, anchor, mgr);
        if (statusFailed()) return;
    }
    noteShapeRotate(angle, anchor);
}

void REGION::flip(float angle, const FLOAT_POINT& anchor, OP_RASTER_MGR*) {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewShape();
    if (!shape) return;
    shape->flip(angle, anchor);
    if (statusFailed()) return;
    noteShapeFlip(angle, anchor);
}

// Shared tail of every transform, run after the shape itself has changed. The callback applies the
// same transform to the opacity spread, and the two flags say whether the soft edge is rescaled
// and whether a text in link 5 may be dropped.
template <class TRANSFORM>
void REGION::noteTransform(bool rescale, bool drop_raster_text, TRANSFORM spread_transform) {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewShape();
    // Skipped for a stored width of 0, so a width set only through setCurrentSoftEdge is not reset
    // to 0. It runs before _updateBBox so that the box is widened by the new width.
    if (rescale && viewStoredSoftEdge() != 0) {
        _rescaleSoftEdge();
        if (statusFailed()) return;
    }
    _updateBBox();
    if (statusFailed()) return;
    if (OPACITY_SPREAD* spread = viewOpacitySpread()) {
        std::int16_t start = 0, end = 0;
        if (shape) shape->viewGCIdx(start, end);
        if (statusFailed()) return;
        // The spread has the shape's index range only while it is being transformed; afterwards
        // the range is set to -1, -1. Without a shape the range is 0, 0.
        spread->setGCIdx(start, end);
        spread_transform(spread);
        if (statusFailed()) return;
        spread->setGCIdx(-1, -1);
    }
    // Applies only to a shape that is not vertex based. A vertex-based shape keeps its text
    // object.
    if (drop_raster_text && viewLinkSlot(TEXT_LINK).object && shape && !shape->isVertexBased()) deleteLink(TEXT_LINK);
    if (REGION_SHADOW* shadow = viewShadowOp()) shadow->noteShapeScale(shape);
}

void REGION::noteShapeMove(const LONG_POINT& delta) { _noteMoved(FLOAT_POINT(delta)); }

void REGION::_noteMoved(const FLOAT_POINT& delta) {
    // A move changes neither size nor form, so the soft edge and the text in link 5 both stay.
    noteTransform(false, false, [&](OPACITY_SPREAD* s) { s->moveBy(delta); });
}

void REGION::noteShapeScale(float x, float y, const FLOAT_POINT& anchor) {
    noteTransform(true, true, [&](OPACITY_SPREAD* s) { s->scale(x, y, anchor); });
}

void REGION::noteShapeRotate(float angle, const FLOAT_POINT& anchor) {
    // No rescale, because a turn changes the box without resizing the shape. A 100 by 20 box
    // turned by 90 degrees becomes 20 by 100, and the smaller ratio of 0.2 would shrink the soft
    // edge to a fifth.
    noteTransform(false, true, [&](OPACITY_SPREAD* s) { s->rotate(angle, anchor); });
}

void REGION::noteShapeFlip(float angle, const FLOAT_POINT& anchor) {
    noteTransform(false, true, [&](OPACITY_SPREAD* s) { s->flip(angle, anchor); });
}

void REGION::noteShapeShear(float x, float y, const FLOAT_POINT& anchor) {
    noteTransform(false, true, [&](OPACITY_SPREAD* s) { s->shear(x, y, anchor); });
}

void REGION::noteShapeBilinear(const LONG_POINT& c0, const LONG_POINT& c1, const LONG_POINT& c2,
                               const LONG_POINT& c3) {
    noteTransform(true, true, [&](OPACITY_SPREAD* s) { s->bilinear(c0, c1, c2, c3); });
}

void REGION::noteShapePerspective(const float m[3][3]) {
    // The matrix is passed on as a pointer to its first element, with the nine floats row after
    // row.
    noteTransform(true, true, [&](OPACITY_SPREAD* s) { s->perspective(&m[0][0]); });
}

// ---------------------------------------------------------------------------
// Copy and animation

void REGION::_duplicateAttachments(OP_RASTER_MGR* mgr, REGION* copy) {
    ENGINE_ROUTINE;
    OPACITY_SPREAD* spread = nullptr;
    REGION_SHADOW* shadow = nullptr;
    LENS_MASK* lens = nullptr;
    // Each flag tells whether duplicate made a new object or handed back an existing one. Undo
    // deletes only the new ones.
    Boolean spread_new = FALSE, shadow_new = FALSE, lens_new = FALSE;
    auto undo = [&] {
        openLevel();
        if (spread_new) delete spread;
        if (shadow_new) delete shadow->viewShadowObject();
        if (lens_new) delete lens;
    };
    if (OPACITY_SPREAD* s = viewOpacitySpread()) {
        s->duplicate(&spread, mgr, &spread_new);
        if (statusFailed()) return undo();
    }
    if (REGION_SHADOW* s = viewShadowOp()) {
        s->duplicateShadow(mgr, &shadow, &shadow_new);
        if (statusFailed()) return undo();
        shadow->viewShadowObject()->setFirstLink(copy);
    }
    if (LENS_MASK* l = viewLensMask()) {
        l->duplicate(mgr, &lens, &lens_new);
        if (statusFailed()) return undo();
    }
    // The copy may already hold the very object that duplicate returned. Deleting it then would
    // leave the link set below pointing at a dead object, so only a different one is removed.
    if (copy->viewOpacitySpread() != spread) copy->deleteLink(SPREAD_LINK);
    if (copy->viewShadowOp() != shadow) copy->deleteLink(SHADOW_LINK);
    if (copy->viewLensMask() != lens) copy->deleteLink(LENS_MASK_LINK);
    copy->setLinkAt(SPREAD_LINK, spread);
    copy->setLinkAt(SHADOW_LINK, shadow ? shadow->viewShadowObject() : nullptr);
    copy->setLinkAt(LENS_MASK_LINK, lens);
    copy->setSoftEdge(viewStoredSoftEdge());
    if (statusFailed()) return;
    // setSoftEdge has just made the copy's own box the reference, which would fix the ratio at 1.
    // With stored width 20, reference 100 by 100 and shape 50 by 50, this region shows 10; taking
    // over its reference box gives the copy 10 as well, not 20.
    copy->writeReferenceBBox(viewReferenceBBox());
    copy->_rescaleSoftEdge();
    if (statusFailed()) return;
    copy->_updateBBox();
    if (statusFailed()) return;
    copy->setMarker(viewMarker());
}

// Copies the shape first, then makes or finds the region copy, then adds attachments and text.
// *out is written last, after every step that can fail.
void REGION::duplicate(OP_RASTER_MGR* mgr, REGION** out) {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewShape();
    if (!shape) return;
    // A mask copies its rows with the copy's manager.
    const bool raster = !shape->isVertexBased();
    OP_RASTER_MGR* shape_mgr = nullptr;
    if (raster) {
        shape->viewOpRasterMgr(&shape_mgr);
        shape->setOpRasterMgr(mgr);
    }
    GEOM_COMP* new_shape = nullptr;
    Boolean shape_new = FALSE;
    shape->duplicate(&new_shape, mgr, &shape_new);
    // The shape gets its own manager back before the status is looked at, so a failed copy does
    // not leave it on the target's manager.
    if (raster) shape->setOpRasterMgr(shape_mgr);
    if (statusFailed()) return;

    Boolean region_new = FALSE;
    // The callback makes a fresh region when one is needed. region_new stays FALSE when an
    // existing copy is returned, and the steps below treat the two cases differently.
    REGION* copy = _duplicateWith<REGION>(mgr, &region_new, LOC_DUPLICATE, [new_shape] {
        return new (std::nothrow) REGION(new_shape);
    });
    // A region does not delete its shape, so the two are cleaned up separately. While an entity
    // table is current, neither is deleted here.
    auto fail = [&] {
        openLevel();
        const bool tabled = ENTITY_TABLE::viewCurrent() != nullptr;
        if (copy && region_new && !tabled) {
            if (copy->viewShape() == new_shape) copy->setLinkAt(SHAPE_LINK, nullptr);
            delete copy;
        }
        if (shape_new && !tabled) delete new_shape;
    };
    if (!copy) return fail();
    if (!ENTITY_TABLE::viewCurrent()) copy->setOpRasterMgr(mgr);

    _duplicateAttachments(mgr, copy);
    if (statusFailed()) return fail();
    _duplicateText(mgr, copy);
    if (statusFailed()) return fail();
    // A copy found in the table takes the new shape; its former shape goes.
    if (shape_new && !region_new && copy->viewShape() != new_shape) {
        GEOM_COMP* former = copy->viewShape();
        // Must run before the former shape is deleted, because the display flags are read from it
        // and it remains linked until the replacement succeeds.
        copy->_replaceShape(new_shape);
        if (statusFailed()) return fail();
        delete former;
    }
    // The constructor stored the centre of the new shape. It is replaced by this region's
    // remembered centre, which differs once the region has moved. An existing copy keeps the
    // centre it had.
    if (region_new) {
        FLOAT_POINT centre;
        viewRememberedPosition(centre);
        copy->writeCentre(centre);
    }
    *out = copy;
}

// Looks up its own id in both files and writes the result into this region; the two stored
// versions are only read.
Boolean REGION::interpolate(PERS_OBJECT_FILE* file_a, PERS_OBJECT_FILE* file_b, float t) {
    ENGINE_ROUTINE;
    PERS_OBJECT* a = nullptr;
    PERS_OBJECT* b = nullptr;
    file_a->viewObject(viewId(), &a);
    if (statusFailed()) return FALSE;
    file_b->viewObject(viewId(), &b);
    if (statusFailed()) return FALSE;
    auto* ra = dynamic_cast<REGION*>(a);
    auto* rb = dynamic_cast<REGION*>(b);
    if (!ra || !rb) {
        reportError(PERS_UNEXPECTED_CLASS, MSG_PERS_UNEXPECTED_CLASS, "REGION::interpolate( )");
        return FALSE;
    }
    Boolean changed = FALSE;
    const std::int32_t wa = ra->viewStoredSoftEdge(), wb = rb->viewStoredSoftEdge();
    if (wa != wb) {
        // The 0.5 rounds the step to the nearest integer when the width grows: from 10 to 20 at t
        // = 0.25 the step is 2.5 + 0.5 = 3, giving 13.
        const auto step = static_cast<std::int32_t>(static_cast<float>(wb - wa) * t + 0.5f);
        setBodyInt32(STORED_SOFT_EDGE_OFFSET, wa + step);
        changed = TRUE;
    }
    GEOM_COMP* shape = viewShape();
    if (shape) {
        if (shape->interpolate(file_a, file_b, t)) changed = TRUE;
        if (statusFailed()) return FALSE;
    }
    // Runs after the shape is interpolated, because the ratio needs its new box. It is called even
    // when the two widths are equal, as the shape's size may have changed. This region's own
    // reference box is used.
    _rescaleSoftEdge();
    if (statusFailed()) return FALSE;
    if (REGION_SHADOW* shadow = viewShadowOp()) {
        if (shadow->interpolateObjects(file_a, file_b, t)) changed = TRUE;
        if (statusFailed()) return FALSE;
    }
    if (OPACITY_SPREAD* spread = viewOpacitySpread()) {
        if (spread->interpolateObjects(file_a, file_b, t)) changed = TRUE;
        if (statusFailed()) return FALSE;
    }
    if (LENS_MASK* lens = viewLensMask()) {
        // The lens mask gets the shape in its in-between form before it interpolates its own
        // contents.
        lens->setReferenceShape(shape);
        if (lens->interpolateObjects(file_a, file_b, t)) changed = TRUE;
        if (statusFailed()) return FALSE;
    }
    if (changed) _updateBBox();
    return changed;
}

Boolean REGION::needsInterpolation(INTERPOLATION_CHANGE* change, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) {
    ENGINE_ROUTINE;
    Boolean needed = FALSE;
    if (GEOM_COMP* shape = viewShape()) needed = shape->needsInterpolation(change, from, to);
    if (statusFailed()) return FALSE;
    if (OPACITY_SPREAD* spread = viewOpacitySpread()) {
        // The spread is asked even when the shape has already answered TRUE, since it is also
        // handed change.
        if (spread->isOpacityChanged(change, from, to)) needed = TRUE;
    }
    return needed;
}

// Only the shape supplies a matrix. Without a shape the receiver is not called.
void REGION::interpolateMatrix(MATRIX_RECEIVER* receiver, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (GEOM_COMP* shape = viewShape()) shape->interpolateMatrix(receiver, from, to, t);
}

// ---------------------------------------------------------------------------
// Registration

void registerRegionClasses() {
    // The factory uses the constructor that reads an existing body, not the one that takes a
    // shape. The size and version style arguments are not needed, and a failed allocation gives
    // null.
    PERS_CLASS_FACTORY::registerClass(REGION::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) REGION(ic);
                                      });
    registerSpreadClasses();
    registerLensMaskClasses();
}
