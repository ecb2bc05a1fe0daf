// The low-resolution clip, clone and pattern ops.
#include "engine/model/ops/low_res_ops.h"
#include "engine/pixels/color/color.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/user_prompt.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/source_define_ops.h"
#include "engine/model/ops/pattern_remap.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/brush_sources.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_tiling.h"
#include "engine/pixels/store/source_raster.h"

namespace {

// These labels go with each reported failure and name the method it is charged to. Helpers report
// under their caller's label: frameMask and paintPattern both use the one of the pattern op's
// _perform.
constexpr const char* LOC_CLIP_DUPLICATE = "LOW_RES_CLIP_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
constexpr const char* LOC_CLONE_DUPLICATE = "LOW_RES_CLONE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
constexpr const char* LOC_PATTERN_DUPLICATE = "LOW_RES_PATTERN_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
constexpr const char* LOC_CLIP_BEGIN = "LOW_RES_CLIP_OP::noteConstructionBegin( LONG_POINT&, GEOM_COMP ** )";
constexpr const char* LOC_CLIP_END = "LOW_RES_CLIP_OP::noteConstructionEnd( )";
constexpr const char* LOC_CLIP_FAILURE = "LOW_RES_CLIP_OP::noteConstructionFailure( )";
constexpr const char* LOC_CLIP_LIMIT = "LOW_RES_CLIP_OP::getLimitBBox( const LONG_POINT&, BBOX& )";
constexpr const char* LOC_CLIP_SOURCE = "LOW_RES_CLIP_OP::getSrcPixStore( PIX_STORE ** )";
constexpr const char* LOC_CLIP_REMAP_RENDERED = "LOW_RES_CLIP_OP::_remap( PICTURE *, PIX_STORE *, \t\t\t\t\t  RASTER_OP ** )";
constexpr const char* LOC_CLIP_REMAP_OWN = "LOW_RES_CLIP_OP::_remap( PICTURE *, \t\t\t\t\t  RASTER_OP ** )";
constexpr const char* LOC_CLONE_SOURCE = "LOW_RES_CLONE_OP::getSrcPixStore( PIX_STORE ** )";
constexpr const char* LOC_CLONE_REMAP_RENDERED =
    "LOW_RES_CLONE_OP::_remap( PICTURE *, PIX_STORE *, \t\t\t\t\t  RASTER_OP ** )";
constexpr const char* LOC_CLONE_REMAP_OWN = "LOW_RES_CLONE_OP::_remap( PICTURE *, \t\t\t\t\t  RASTER_OP ** )";
constexpr const char* LOC_PATTERN_REMAP_RENDERED =
    "LOW_RES_PATTERN_OP::_remap( PICTURE *, PIX_STORE *, \t\t\t\t\t  RASTER_OP ** )";
constexpr const char* LOC_PATTERN_PERFORM = "LOW_RES_PATTERN_OP::_perform(  )";

// The classes the remaps make (the clone and pattern ops live in a higher
// layer: they are made through the class factory).
constexpr Otype CLONE_OP_CLASS_ID = 55;
constexpr Otype PATTERN_OP_CLASS_ID = 132;

// The box of a shape as whole pixels.
void shapeBox(GEOM_COMP* shape, BBOX* box) {
    shape->viewBBox(*box);
}

// A new pixel map on mgr holding the picture's frame (its box, the
// rectangle reaching one pixel further right and down as the op's) drawn
// with the brush;
// null, the failure reported, when it cannot be made.
PIX_MAP* frameMask(PICTURE* picture, OP_RASTER_MGR* mgr, GEOM_INTERP* brush) {
    ENGINE_ROUTINE;
    BBOX whole;
    picture->viewBBox(&whole);
    // The rectangle is needed only while the brush draws it into the map, so it is freed on every
    // way out of this function.
    std::unique_ptr<RECTANGLE> frame(
        RECTANGLE::create(LONG_POINT(whole.left, whole.top), LONG_POINT(whole.right + 1, whole.bottom + 1)));
    if (!frame) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PATTERN_PERFORM);
        return nullptr;
    }
    PIX_MAP* mask = PIX_MAP::create(mgr, LOC_PATTERN_PERFORM);
    if (!mask) return nullptr;
    // A missing brush is reported rather than returned on at once, so that the status check below
    // also frees the map in this case.
    if (brush) mask->add(brush, frame.get());
    else reportInvalidInvocation(LOC_PATTERN_PERFORM);
    if (statusFailed()) {
        // The failure is still pending here and has to reach the caller, so the map is deleted in
        // a nested routine with a level of its own.
        ENGINE_ROUTINE;
        openLevel();
        delete mask;
        return nullptr;
    }
    return mask;
}

// The display store of a picture and its size (0 x 0 without one).
void displaySize(PICTURE* picture, std::int32_t* width, std::int32_t* height) {
    *width = 0;
    *height = 0;
    // A null picture is allowed. The 0 x 0 that results makes the clone op's limit box an empty
    // one.
    PIX_STORE* store = picture ? picture->viewDisplayStore() : nullptr;
    if (!store) return;
    BBOX box;
    store->viewBBox(&box);
    *width = box.viewWidth();
    *height = box.viewHeight();
}

}  // namespace

// ---------------------------------------------------------------------------
// LOW_RES_CLIP_OP

LOW_RES_CLIP_OP::LOW_RES_CLIP_OP() : LOW_RES_CLIP_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

// The base constructor can fail. The version check is then skipped, and the creator has to look at
// the status before using the object.
LOW_RES_CLIP_OP::LOW_RES_CLIP_OP(const ImplConstr& ic) : LOW_RES_RASTER_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Scales this op in place. The manager is set first, and nothing is written through the last
// argument, so a caller that passes one must go on using this op.
void LOW_RES_CLIP_OP::scaleAbout(PICTURE*, OP_RASTER_MGR* mgr, float x_factor, float y_factor,
                                 const LONG_POINT& anchor, BRED_OP**) {
    setOwnRasterMgr(mgr);
    RASTER_OP::scale(x_factor, y_factor, FLOAT_POINT(anchor));
}

// duplicateLowRes does the shared work. It is given a maker for an empty op, which yields null
// when memory runs out, and a step for the data only this class has. The clip op has none, so that
// step is empty.
void LOW_RES_CLIP_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateLowRes<LOW_RES_CLIP_OP>(
        mgr, out, is_new, LOC_CLIP_DUPLICATE, [] { return new (std::nothrow) LOW_RES_CLIP_OP; },
        [](LOW_RES_CLIP_OP*) {});
}

// The clip op takes no part in the construction notices. This call and the two below only report
// that they should not have been made.
void LOW_RES_CLIP_OP::noteConstructionBegin(const LONG_POINT&, GEOM_COMP**) {
    reportInvalidInvocation(LOC_CLIP_BEGIN);
}
void LOW_RES_CLIP_OP::noteConstructionEnd() { reportInvalidInvocation(LOC_CLIP_END); }
void LOW_RES_CLIP_OP::noteConstructionFailure() { reportInvalidInvocation(LOC_CLIP_FAILURE); }

// Takes the session's foreground color for the coming perform. Without a session or a color the op
// keeps the color it had.
void LOW_RES_CLIP_OP::_acqData() {
    ENGINE_ROUTINE;
    // The list kept from the last perform was for that perform's copy; a
    // new one borrows its picture's list afresh (the last picture may have
    // gone since).
    letGoOfGraphics();
    COLOR* foreground = theSession ? theSession->viewForegroundColor() : nullptr;
    if (foreground) setColor(foreground);
}

// A clip paints pixels back where they came from, so source and destination never differ, whatever
// the point.
void LOW_RES_CLIP_OP::getOffset(const LONG_POINT&, LONG_POINT& offset) { offset = LONG_POINT(0, 0); }

void LOW_RES_CLIP_OP::getLimitBBox(const LONG_POINT&, BBOX&) { reportInvalidInvocation(LOC_CLIP_LIMIT); }

// The source is the display store of the op's own picture. Without a picture the failure is
// reported and *store is left as it was, so the caller must set it beforehand.
void LOW_RES_CLIP_OP::getSrcPixStore(PIX_STORE** store) {
    PICTURE* picture = owningPicture();
    if (!picture) {
        reportInvalidInvocation(LOC_CLIP_SOURCE);
        return;
    }
    *store = picture->viewDisplayStore();
}

// Remaps from the pixels the op has stored itself; the overload below cuts them from a rendered
// picture instead. In both, *out is written only when an op was made, so a caller should start it
// at null.
void LOW_RES_CLIP_OP::_remap(PICTURE*, BRED_OP** out) {
    ENGINE_ROUTINE;
    RASTER_OP* made = newRemappedOp(CLIP_OP_CLASS_ID, viewOwnRasterMgr(), viewStoredPixels(), LOC_CLIP_REMAP_OWN);
    if (made) *out = made;
}

// Cuts the box of the op's area out of the rendered picture into a scratch store and makes the new
// op from that. An op without an area, or a call without a rendered picture, still gives an op,
// but one made without pixels.
void LOW_RES_CLIP_OP::_remap(PICTURE*, PIX_STORE* rendered, BRED_OP** out) {
    ENGINE_ROUTINE;
    GEOM_COMP* area = viewAreaShape();
    if (!area || !rendered) {
        RASTER_OP* made = newRemappedOp(CLIP_OP_CLASS_ID, viewOwnRasterMgr(), nullptr, LOC_CLIP_REMAP_RENDERED);
        if (made) *out = made;
        return;
    }
    BBOX box;
    shapeBox(area, &box);
    if (statusFailed()) return;
    PIX_STORE* pixels = newBlankScratch(box, rendered->pixelType(), LOC_CLIP_REMAP_RENDERED);
    if (!pixels) return;
    rendered->commit();
    LONG_POINT origin(box.left, box.top);
    if (!statusFailed()) pixels->copyFrom(rendered, box, origin, 1.0f, -1, -1, 0);
    RASTER_OP* made = nullptr;
    if (!statusFailed()) made = newRemappedOp(CLIP_OP_CLASS_ID, viewOwnRasterMgr(), pixels, LOC_CLIP_REMAP_RENDERED);
    // The scratch store goes whether or not the op was made, so the new op must not depend on it
    // after newRemappedOp returns.
    theSession->deleteScratchStore(pixels);
    if (made) *out = made;
}

// ---------------------------------------------------------------------------
// LOW_RES_CLONE_OP

LOW_RES_CLONE_OP::LOW_RES_CLONE_OP() : LOW_RES_CLONE_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

LOW_RES_CLONE_OP::LOW_RES_CLONE_OP(const ImplConstr& ic) : LOW_RES_RASTER_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void LOW_RES_CLONE_OP::scaleAbout(PICTURE*, OP_RASTER_MGR* mgr, float x_factor, float y_factor,
                                  const LONG_POINT& anchor, BRED_OP**) {
    setOwnRasterMgr(mgr);
    RASTER_OP::scale(x_factor, y_factor, FLOAT_POINT(anchor));
}

// Moves the op, then works out its limit again, since that box depends on where the anchor lies.
// The casts cut toward zero: a dx of 2.7 moves the anchor by 2, and -2.7 moves it by -2.
void LOW_RES_CLONE_OP::moveBy(float dx, float dy) {
    ENGINE_ROUTINE;
    LOW_RES_RASTER_OP::moveBy(dx, dy);
    if (statusFailed()) return;
    LONG_POINT anchor = viewAnchorPoint();
    anchor.x += static_cast<std::int32_t>(dx);
    anchor.y += static_cast<std::int32_t>(dy);
    BBOX box;
    // Called for what it stores, the new anchor and limit box; the box it hands back is not used.
    getLimitBBox(anchor, box);
}

void LOW_RES_CLONE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateLowRes<LOW_RES_CLONE_OP>(
        mgr, out, is_new, LOC_CLONE_DUPLICATE, [] { return new (std::nothrow) LOW_RES_CLONE_OP; },
        [](LOW_RES_CLONE_OP*) {});
}

// Keeps the pointer's position in whole pixels for insideLimit and followPoint. Each event handler
// calls this first, as those two read the kept point and not the event.
void LOW_RES_CLONE_OP::notePoint(const Q418_EVENT& event) noexcept {
    last_point_ = LONG_POINT(static_cast<std::int32_t>(event.position.x), static_cast<std::int32_t>(event.position.y));
    last_point_.flag = event.position.flag;
}

// Tests the kept point against the limit last stored by getLimitBBox. All four edges belong to the
// box, so with right at 129 a point at x = 129 is inside and one at 130 is outside.
Boolean LOW_RES_CLONE_OP::insideLimit() const noexcept {
    BBOX limit;
    viewLimitBBox(limit);
    return last_point_.x >= limit.left && last_point_.x <= limit.right && last_point_.y >= limit.top &&
                   last_point_.y <= limit.bottom
               ? TRUE
               : FALSE;
}

// Puts the cross hair on the pixel now being copied, which is the pointer less the stored offset.
// With an offset of (70, 30) and the pointer at (110, 85) the mark goes to (40, 55). Outside the
// limit there is no source pixel to show, so the mark stays where it was.
void LOW_RES_CLONE_OP::followPoint() {
    if (statusFailed() || !cross_hair_ || !insideLimit()) return;
    const LONG_POINT offset = viewOffset();
    cross_hair_->moveCenterTo(LONG_POINT(last_point_.x - offset.x, last_point_.y - offset.y));
}

// Hands out the shared op that defines the clone source, the same one that shows and hides the
// source mark below. The caller must not delete it.
BRED_OP* LOW_RES_CLONE_OP::viewAlternateOp() { return &sharedDefineOp<DEFINE_CLONE_SRC_OP>(); }

// The source mark is shown before the base class refreshes the layer; if showing it fails, the
// refresh is left out.
void LOW_RES_CLONE_OP::refreshRegionLayer() {
    ENGINE_ROUTINE;
    sharedDefineOp<DEFINE_CLONE_SRC_OP>().showSourceCrossHair();
    if (statusFailed()) return;
    BRED_OP::refreshRegionLayer();
}

void LOW_RES_CLONE_OP::hideSourceMark() { sharedDefineOp<DEFINE_CLONE_SRC_OP>().hideSourceCrossHair(); }

void LOW_RES_CLONE_OP::releaseSourceMark(BRED* window) {
    sharedDefineOp<DEFINE_CLONE_SRC_OP>().forgetSourceIn(window);
}

// The window picture's graphics are borrowed before the base class sees the press, so they are in
// place for whatever it starts. A null window, or one without a picture, borrows nothing. The
// cross hair is not moved until a later event.
void LOW_RES_CLONE_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    notePoint(event);
    PICTURE* picture = nullptr;
    if (bred) picture = bred->viewPicture();
    if (picture) borrowGraphicsOf(picture);
    GEOM_OP::handleEvent(event, bred, is_op_completed);
}

// The order matters here and in the two handlers below: the point is noted first because
// followPoint reads it, and the mark moves last so that a failure in the base class leaves it
// alone.
void LOW_RES_CLONE_OP::handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) {
    notePoint(event);
    GEOM_OP::handleEvent(event, is_op_completed);
    followPoint();
}

void LOW_RES_CLONE_OP::handleEvent(MULTI_CLICK_EVENT& event, Boolean* is_op_completed) {
    notePoint(event);
    GEOM_OP::handleEvent(event, is_op_completed);
    followPoint();
}

void LOW_RES_CLONE_OP::handleEvent(MOTION_EVENT& event, Boolean* is_op_completed) {
    notePoint(event);
    GEOM_OP::handleEvent(event, is_op_completed);
    followPoint();
}

// On release the mark goes back to the source point instead of following the pointer. A release
// outside the limit, or after a failure, leaves it at its last place.
void LOW_RES_CLONE_OP::handleEvent(UP_EVENT& event, Boolean* is_op_completed) {
    notePoint(event);
    GEOM_OP::handleEvent(event, is_op_completed);
    if (statusFailed() || !cross_hair_ || !insideLimit()) return;
    cross_hair_->moveCenterTo(viewSourcePoint());
}

// Copies the clone source out of the session's brush sources, so the op works from one fixed
// source until it acquires again. getOffset and getLimitBBox both calculate from the point set
// here.
void LOW_RES_CLONE_OP::_acqData() {
    ENGINE_ROUTINE;
    BRUSH_SOURCES* sources = viewBrushSources();
    setSourcePoint(sources->clone_source.point);
    source_picture_ = sources->clone_source.picture;
    source_second_ = sources->clone_source.second;
    cross_hair_ = viewCloneCrossHair();
    LOW_RES_RASTER_OP::_acqData();
}

// Drops the source picture, which was held only for the perform. From here on getSrcPixStore falls
// back to the op's own picture.
void LOW_RES_CLONE_OP::_releaseData() {
    source_picture_ = nullptr;
    source_second_ = 0;
    LOW_RES_RASTER_OP::_releaseData();
}

// Narrows the picture's replay box to the limit while the base class performs, so that painting
// keeps to pixels that have a source. The old box is put back even when the perform fails. The
// limit must already have been stored by getLimitBBox.
void LOW_RES_CLONE_OP::_perform() {
    ENGINE_ROUTINE;
    PICTURE* picture = owningPicture();
    if (!picture) return LOW_RES_RASTER_OP::_perform();
    BBOX saved;
    picture->viewReplayBBox(&saved);
    BBOX limit;
    viewLimitBBox(limit);
    picture->setReplayBBox(limit);
    LOW_RES_RASTER_OP::_perform();
    picture->setReplayBBox(saved);
}

// The offset is destination less source: a stroke begun at (100, 80) from a source at (30, 50)
// gives (70, 30). It is stored as well as returned, because followPoint and the remap subtract it
// later to get back to the source.
void LOW_RES_CLONE_OP::getOffset(const LONG_POINT& point, LONG_POINT& offset) {
    const LONG_POINT source = viewSourcePoint();
    offset = LONG_POINT(point.x - source.x, point.y - source.y);
    offset.flag = 0;
    setOffset(offset);
}

// Finds the box around the anchor within which both the painted pixel and its source lie in the
// picture. In each direction the nearer edge decides. In a 200 x 100 picture with the anchor at
// (50, 40) and the source at (120, 10), left is 50 - 50 = 0, top 40 - 10 = 30, right 50 + min(149,
// 79) = 129 and bottom 40 + min(59, 89) = 99. The source of x = 129 is then 199, the last column.
void LOW_RES_CLONE_OP::getLimitBBox(const LONG_POINT& point, BBOX& box) {
    setAnchorPoint(point);
    PICTURE* picture = owningPicture();
    // An op that has no picture yet is measured against the session's current one.
    if (!picture && theSession) theSession->viewCurrentPicture(&picture);
    // If these stay 0, right and bottom come out below zero while left and top do not, so the box
    // is empty and insideLimit turns down every point.
    std::int32_t w = 0, h = 0;
    displaySize(picture, &w, &h);
    const LONG_POINT src = viewSourcePoint();
    box.top = point.y - std::min(point.y, src.y);
    box.left = point.x - std::min(point.x, src.x);
    box.right = point.x + std::min(w - point.x - 1, w - src.x - 1);
    box.bottom = point.y + std::min(h - point.y - 1, h - src.y - 1);
    setLimitBBox(box);
}

// Picks the store to clone from: the picture noted as source or, when none is noted, the op's own.
// *store becomes null when there is neither.
void LOW_RES_CLONE_OP::getSrcPixStore(PIX_STORE** store) {
    ENGINE_ROUTINE;
    PICTURE* own = owningPicture();
    PICTURE* source = source_picture_ ? source_picture_ : own;
    // A reduced copy can be cloned only from itself. With any other source the error is reported
    // and *store is left untouched.
    if (own && own->isReducedCopy() && source != own) {
        reportError(LOW_RES_CLONE_OTHER_PICTURE, MSG_LOW_RES_CLONE_OTHER_PICTURE, LOC_CLONE_SOURCE);
        return;
    }
    *store = source ? source->viewDisplayStore() : nullptr;
}

void LOW_RES_CLONE_OP::_remap(PICTURE*, BRED_OP** out) {
    ENGINE_ROUTINE;
    RASTER_OP* made = newRemappedOp(CLONE_OP_CLASS_ID, viewOwnRasterMgr(), viewStoredPixels(), LOC_CLONE_REMAP_OWN);
    if (made) *out = made;
}

// Like the clip op's remap, but the pixels are cut from the place the stroke was cloned from and
// not from where it was painted.
void LOW_RES_CLONE_OP::_remap(PICTURE*, PIX_STORE* rendered, BRED_OP** out) {
    ENGINE_ROUTINE;
    GEOM_COMP* area = viewAreaShape();
    if (!area || !rendered) {
        RASTER_OP* made = newRemappedOp(CLONE_OP_CLASS_ID, viewOwnRasterMgr(), nullptr, LOC_CLONE_REMAP_RENDERED);
        if (made) *out = made;
        return;
    }
    BBOX box;
    if (GEOM_INTERP* brush = viewBrush()) {
        // A brush may paint beyond the bare shape, so its own box is used when there is one. The
        // shape has to be set first, since the box is worked out for it.
        brush->setShape(area);
        brush->viewOpBBox(box);
    } else {
        shapeBox(area, &box);
    }
    if (statusFailed()) return;
    PIX_STORE* pixels = newBlankScratch(box, rendered->pixelType(), LOC_CLONE_REMAP_RENDERED);
    if (!pixels) return;
    const LONG_POINT offset = viewOffset();
    // Shifts the painted box back to its source. With an offset of (70, 30), a box from (100, 80)
    // to (139, 99) becomes (30, 50) to (69, 69), the same size as the scratch store. Note the
    // argument order: top, left, right, bottom.
    const BBOX source(box.top - offset.y, box.left - offset.x, box.right - offset.x, box.bottom - offset.y);
    LONG_POINT origin(source.left, source.top);
    pixels->copyFrom(rendered, source, origin, 1.0f, -1, -1, 0);
    RASTER_OP* made = nullptr;
    if (!statusFailed()) made = newRemappedOp(CLONE_OP_CLASS_ID, viewOwnRasterMgr(), pixels, LOC_CLONE_REMAP_RENDERED);
    theSession->deleteScratchStore(pixels);
    if (made) *out = made;
}

// ---------------------------------------------------------------------------
// LOW_RES_PATTERN_OP

LOW_RES_PATTERN_OP::LOW_RES_PATTERN_OP()
    : LOW_RES_PATTERN_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

LOW_RES_PATTERN_OP::LOW_RES_PATTERN_OP(const ImplConstr& ic) : LOW_RES_RASTER_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // Only a body not tied to a file has its pattern link cleared; one read from a file keeps the
    // link stored there.
    if (statusFailed() || !viewBody() || viewFile()) return;
    setLinkAt(PATTERN_LINK, nullptr);
}

LOW_RES_PATTERN_OP::~LOW_RES_PATTERN_OP() {
    ENGINE_ROUTINE;
    // An op may be destroyed while a failure is pending, so the cleanup then gets a level of its
    // own.
    if (statusFailed()) openLevel();
    if (scratch_pattern_ && theSession) theSession->deleteScratchStore(scratch_pattern_);
    scratch_pattern_ = nullptr;
    // Without a loaded body there is no link slot to read, so the pattern link is left alone.
    if (isUnloaded() || !viewBody()) return;
    freePatternLink();
}

// Gives null when the slot is empty or holds something other than a pixel store; callers have to
// test for it.
PIX_STORE* LOW_RES_PATTERN_OP::viewPatternStore() const noexcept {
    return dynamic_cast<PIX_STORE*>(viewLinkSlot(PATTERN_LINK).object);
}

// Empties the slot before anything is deleted, so it never points at a store that has gone. The
// store itself is freed only if the op owns its links; a pattern borrowed from the brush sources
// is just let go.
void LOW_RES_PATTERN_OP::freePatternLink() noexcept {
    PIX_STORE* pattern = viewPatternStore();
    setLinkAt(PATTERN_LINK, nullptr);
    if (!pattern || !viewLinksOwned()) return;
    pattern->release();
    delete pattern;
}

void LOW_RES_PATTERN_OP::setPatternStore(PIX_STORE* store) noexcept {
    // Without this test, setting the store already held would free it and then link the freed
    // store.
    if (store == viewPatternStore()) return;
    freePatternLink();
    setLinkAt(PATTERN_LINK, store);
}

// The copy gets a duplicate of the pattern, on the given manager if there is one, so that neither
// op's store depends on the other's. If duplicating fails, the copy is left without a pattern and
// the status tells the caller.
void LOW_RES_PATTERN_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateLowRes<LOW_RES_PATTERN_OP>(
        mgr, out, is_new, LOC_PATTERN_DUPLICATE, [] { return new (std::nothrow) LOW_RES_PATTERN_OP; },
        [&](LOW_RES_PATTERN_OP* copy) {
            PIX_STORE* pattern = viewPatternStore();
            if (!pattern) return;
            PIX_STORE* made = nullptr;
            if (mgr) pattern->duplicate(mgr, &made);
            else pattern->duplicate(&made);
            if (statusFailed() || !made) return;
            copy->setPatternStore(made);
        });
}

void LOW_RES_PATTERN_OP::_perform() {
    ENGINE_ROUTINE;
    // An op that owns its links already holds its finished raster, so the base class can paint it.
    // Only a live op goes on to build one from the current brush and pattern.
    if (viewLinksOwned()) return LOW_RES_RASTER_OP::_perform();
    dropClipShape();
    setLinkAt(PATTERN_LINK, nullptr);  // a live op's pattern is borrowed
    GEOM_INTERP* brush = viewBrush();
    // A border brush is refused before the pattern is looked up, so that is the error reported
    // when both are at fault.
    if (brush && brush->interpKind == GEOM_INTERP_KIND_BORDER) {
        reportError(LOW_RES_PATTERN_BORDER, MSG_LOW_RES_PATTERN_BORDER, LOC_PATTERN_PERFORM);
        return;
    }
    PIX_STORE* pattern = viewBrushSources()->pattern;
    if (!pattern) {
        reportError(LOW_RES_PATTERN_NONE, MSG_LOW_RES_PATTERN_NONE, LOC_PATTERN_PERFORM);
        return;
    }
    PICTURE* picture = owningPicture();
    if (!picture || !brush) return;
    paintPattern(picture, pattern);
}

// Paints in three stages: the pattern is reduced to the picture's scale, tiled over a raster as
// large as the mask's box, and rendered through the mask with the op's brush. On success the
// raster and mask stay linked to the op, and the scratch pattern is freed.
void LOW_RES_PATTERN_OP::paintPattern(PICTURE* picture, PIX_STORE* pattern) {
    ENGINE_ROUTINE;
    SELECTION* selection = picture->viewSelection();
    REGION* region = nullptr;
    switch (selection->viewMode()) {
        case SELECTION_REGION:
            region = selection->viewRegion();
            break;
        case SELECTION_LENSES:
            // With lenses selected only the first one's region is filled. If there is no lens,
            // region stays null and the op ends below without an error.
            if (LENS* lens = selection->viewFirstLens()) region = lens->viewRegion();
            break;
        default:
            reportError(LOW_RES_PATTERN_BAD_MODE, MSG_LOW_RES_PATTERN_BAD_MODE, LOC_PATTERN_PERFORM);
            return;
    }
    if (!region || !theSession) return;
    // A text region becomes plain pixels first: the user is told that its
    // text will no longer be editable.
    if (region->isText()) {
        // The prompt offers only Ok, so the user is informed but cannot stop the conversion here.
        askUser(STR_PATTERN_TEXT_CONVERSION, MSG_PATTERN_TEXT_CONVERSION, USER_PROMPT_BUTTONS::Ok);
        region->setText(nullptr);
        if (statusFailed()) return;
    }
    OP_RASTER_MGR* mgr = nullptr;
    picture->viewOpRasterMgr(&mgr);
    setOwnRasterMgr(mgr);
    long factor = 1;
    picture->viewReductionFactor(&factor);
    // Keeps the factor at 1 or more, as the pattern is reduced by it below.
    if (factor < 1) factor = 1;
    PIX_STORE* raster = nullptr;
    SOURCE_RASTER* source = viewRasterSource();
    // Undoes a paint that was begun. The raster is unlinked before it is deleted, so the op is not
    // left pointing at it, and the source lets go of it too. raster is captured by reference, so
    // setting it to null beforehand keeps it from being deleted here.
    auto fail = [&]() {
        openLevel();
        if (raster && viewRaster() == raster) setRasterLink(nullptr, FALSE);
        if (raster) theSession->deleteScratchStore(raster);
        if (scratch_pattern_) theSession->deleteScratchStore(scratch_pattern_);
        scratch_pattern_ = nullptr;
        dropClipShape();
        if (source) source->setPixStore(nullptr);
    };
    // The raster of the last perform goes before a new one is made, so a failure from here on
    // leaves the op with no raster and not with an outdated one.
    dropRaster();
    raster = theSession->makeScratchStore(LOC_PATTERN_PERFORM);
    if (!raster) return fail();
    scratch_pattern_ = theSession->makeScratchStore(LOC_PATTERN_PERFORM);
    if (!scratch_pattern_) return fail();
    setLinkAt(PATTERN_LINK, pattern);
    pattern->reduceInto(static_cast<std::uint32_t>(factor), scratch_pattern_);
    if (statusFailed()) return fail();
    PIX_MAP* mask = nullptr;
    if (viewInvertedFlag()) {
        // Mask Out: the picture's frame drawn with the op's brush.
        mask = frameMask(picture, mgr, viewBrush());
        if (!mask) return fail();
        setClipShapeLink(mask);
    } else {
        // The region's pixels, grown by half its soft edge.
        region->ensurePixMap(&mask, FALSE);
        if (statusFailed() || !mask) return fail();
        // Linked before it is grown, so that fail can drop it through the op if growing goes
        // wrong.
        setClipShapeLink(mask);
        mask->expandBy(region->viewSoftEdge() / 2);
        if (statusFailed()) return fail();
    }
    BBOX box;
    mask->viewBBox(box);
    // The raster covers only the mask's box and not the whole picture. Its pixel type is that of
    // the reduced pattern it is tiled from.
    raster->createBlank(static_cast<std::uint32_t>(box.viewWidth()), static_cast<std::uint32_t>(box.viewHeight()),
                        scratch_pattern_->pixelType(), 0, 0, 0);
    if (!statusFailed()) tileStoreFrom(raster, scratch_pattern_);
    if (statusFailed()) return fail();
    setRasterLink(raster, TRUE);
    GEOM_INTERP* brush = viewBrush();
    brush->setShape(mask);
    source->setPixStore(raster);
    // Sets the raster's corner on the box's corner. For a box starting at (40, 25), raster pixel
    // (0, 0) is painted at picture pixel (40, 25).
    source->positionX = box.left;
    source->positionY = box.top;
    float opacity = 1.0f;
    viewOpacity(&opacity);
    const std::uint8_t* body = viewBody();
    picture->render(1, brush, mask, viewInvertedFlag(), viewBodyInt32(PIXEL_TYPE_OFFSET), source, opacity,
                    body[MODE_OFFSET + 2], body[MODE_OFFSET + 1], body[MODE_OFFSET + 3], 0, viewColor(),
                    viewAttenuator(), nullptr, 0, 0, 0);
    if (statusFailed()) {
        raster = nullptr;  // the op's raster from now on
        return fail();
    }
    // The source is only lent the raster for the render; the op's link keeps the raster
    // afterwards.
    source->setPixStore(nullptr);
    theSession->deleteScratchStore(scratch_pattern_);
    scratch_pattern_ = nullptr;
}

// Takes nothing from the rendered picture: the fill is built again from the op's own unreduced
// pattern. Both an area and a pattern are therefore required.
void LOW_RES_PATTERN_OP::_remap(PICTURE*, PIX_STORE*, BRED_OP** out) {
    ENGINE_ROUTINE;
    GEOM_COMP* area = viewAreaShape();
    PIX_STORE* pattern = viewPatternStore();
    if (!area || !pattern) {
        reportInvalidInvocation(LOC_PATTERN_REMAP_RENDERED);
        return;
    }
    BBOX box;
    shapeBox(area, &box);
    if (statusFailed()) return;
    // The pattern tiled from the box's top-left corner ...
    PIX_STORE* block = newBlankScratch(box, pattern->pixelType(), LOC_PATTERN_REMAP_RENDERED);
    if (!block) return;
    tileStoreFrom(block, pattern);
    // ... turned about so that the fill, which repeats its pattern from the
    // picture's origin, lays it down at that corner.
    PIX_STORE* filled = nullptr;
    if (!statusFailed()) filled = newBlankScratch(box, pattern->pixelType(), LOC_PATTERN_REMAP_RENDERED);
    // Take a box 30 wide with its left at 70. Repeats counted from the picture's origin start at
    // 0, 30 and 60, so the box's left edge falls on column 10 of this store, and that is where the
    // block's column 0 has to be.
    if (filled) tileStoreFrom(filled, block, LONG_POINT(box.left, box.top));
    PERS_OBJECT* made = nullptr;
    if (!statusFailed()) {
        // The factory gives no constructor for a class that was not registered. That case, an
        // object without the PATTERN_REMAP interface and a failed construction all end in the same
        // out-of-memory report.
        PERS_LOAD_CONSTRUCTOR make = PERS_CLASS_FACTORY::viewLoadConstructor(PATTERN_OP_CLASS_ID);
        made = make ? make(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PATTERN_OP_CLASS_ID), 0, 0) : nullptr;
        auto* remap = dynamic_cast<PATTERN_REMAP*>(made);
        if (!remap || statusFailed()) {
            if (statusFailed()) openLevel();
            delete made;
            made = nullptr;
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PATTERN_REMAP_RENDERED);
        } else {
            float opacity = 1.0f;
            viewOpacity(&opacity);
            remap->remap(viewOwnRasterMgr(), opacity, filled, viewColor(), area, viewBrush());
            // A failed remap leaves a half-made op. It is deleted on a level of its own so that
            // the first failure stays for the caller, and *out is not written.
            if (statusFailed()) {
                ENGINE_ROUTINE;
                openLevel();
                delete made;
                made = nullptr;
            }
        }
    }
    // Both scratch stores are freed on success and failure alike, so the new op must be done with
    // filled once remap returns.
    theSession->deleteScratchStore(block);
    if (filled) theSession->deleteScratchStore(filled);
    if (auto* op = dynamic_cast<BRED_OP*>(made)) *out = op;
}

// Lets the class factory make the three ops from a construction record. It has to run before the
// factory is asked for any of them. Each maker ignores its two number arguments and gives null
// when memory runs out.
void registerLowResOpClasses() {
    PERS_CLASS_FACTORY::registerClass(LOW_RES_CLIP_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) LOW_RES_CLIP_OP(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(LOW_RES_CLONE_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) LOW_RES_CLONE_OP(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(LOW_RES_PATTERN_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) LOW_RES_PATTERN_OP(ic);
                                      });
}
