// GRAPHIST_GI_OP: the brush-driven operation base.
#include "engine/model/ops/graphist_gi_op.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/masks/attenuator.h"
#include "engine/geometry/masks/mask.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/rend_params.h"
#include "engine/model/session/brush_services.h"
#include "engine/model/session/session.h"
#include "engine/model/session/q418_canvas.h"

namespace {

// Runs operations that paint a picture with a brush or a fill, optionally through an attenuator
// such as a texture or MASK. A gesture borrows the session's shape and brush in acquireData,
// paints between noteConstructionBegin and noteConstructionEnd, and gives them back in
// releaseData; performOn does the same work for an op without a stroke, and replayOn paints from
// the op's own links. These paths end in _perform, which a derived class supplies, and picture_
// tells it where to paint. Ownership of the shape and brush follows viewLinksOwned(), while
// attenuator_owned_ tracks the attenuator separately, and the cleanup code depends on both.
constexpr const char* LOC_PERFORM = "GRAPHIST_GI_OP::_perform( )";
constexpr const char* LOC_ACQUIRE = "GRAPHIST_GI_OP::acquireData( )";
constexpr const char* LOC_DEFAULT_FILL = "GRAPHIST_GI_OP::viewDefaultFillInterp( )";
constexpr std::int16_t FREEHAND_STR_CLASS_ID = 12;

// One fill for the whole process, made at the first request. Ops link to it without owning it, so
// the destructor compares against this pointer before deleting a brush.
FILL_INTERP* default_fill = nullptr;

// Clears the whole field before copying, so no bytes of a longer earlier name remain, and copies
// at most GRAPHIST_NAME_LENGTH - 1 bytes, so a terminator always follows. A null name gives an
// empty one.
void copyName(std::uint8_t* dst, const char* name) noexcept {
    std::memset(dst, 0, GRAPHIST_NAME_LENGTH);
    if (!name) return;
    const std::size_t n = ::strnlen(name, GRAPHIST_NAME_LENGTH - 1);
    std::memcpy(dst, name, n);
}

// The dynamic cast makes an empty slot and an object of another type look the same to callers:
// both give null.
template <class T>
T* linkAs(const PERS_OBJECT* op, int slot) noexcept {
    return dynamic_cast<T*>(op->viewLinkSlot(slot).object);
}

// A colour byte moved from a toward b by t, rounded.
std::uint8_t lerpByte(std::uint8_t a, std::uint8_t b, float t) noexcept {
    // The added half turns the truncation below into rounding: 10 toward 20 at t = 0.25 is 12.5 +
    // 0.5 = 13.
    const float value = static_cast<float>(a) + t * (static_cast<float>(b) - static_cast<float>(a)) + 0.5f;
    // Written as a negated test so that a NaN also ends here and does not reach the integer
    // conversion.
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<std::uint8_t>(static_cast<int>(value));
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

GRAPHIST_GI_OP::GRAPHIST_GI_OP(Boolean replay_commit, const ImplConstr& ic) : GEOM_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // This form names the medium and the preset and stores 2 in the flags; the form with
    // shared_fill leaves both names empty and the flags 0.
    initMembers(replay_commit, FALSE, TRUE);
}

GRAPHIST_GI_OP::GRAPHIST_GI_OP(Boolean replay_commit, Boolean shared_fill, const ImplConstr& ic) : GEOM_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    initMembers(replay_commit, shared_fill, FALSE);
}

// Sets the state a new or loaded op starts from. The two flags are taken in both cases, but the
// body is filled only for a new op.
void GRAPHIST_GI_OP::initMembers(Boolean replay_commit, Boolean shared_fill, Boolean one_flag_form) {
    replay_commit_ = replay_commit;
    shared_fill_ = shared_fill;
    if (!viewBody()) return;
    // An op attached to a file under an id of 0 or more keeps its stored body: the return below
    // comes before the defaults, which would overwrite it.
    if (isAttached() && viewId() >= 0) {
        // A loaded op: what link 4 holds is the op's (stored with it).
        if (ATTENUATOR* attenuator = viewAttenuator()) {
            attenuator_owned_ = TRUE;
            if (attenuator->viewKind() == ATTENUATOR::KIND_TEXTURE) texture_flag_ = TRUE;
            else attenuator_flag_ = TRUE;
        }
        return;
    }
    std::uint8_t* body = viewBody();
    // The first two mode bytes start as 1 and 0, so the 0 and 3 pair that replayOn looks for is
    // not met by default.
    body[MODE_OFFSET] = 1;
    body[MODE_OFFSET + 1] = 0;
    body[MODE_OFFSET + 2] = 0;
    body[MODE_OFFSET + 3] = 0;
    setBodyInt32(BRUSH_PARAMETER_OFFSET, 0);
    setBodyInt32(PIXEL_TYPE_OFFSET, 0);
    setBodyFloat(OPACITY_OFFSET, 1.0f);
    body[BUILD_UP_OFFSET] = 0;
    copyName(body + MEDIUM_OFFSET, one_flag_form ? "Default" : nullptr);
    copyName(body + PRESET_NAME_OFFSET, one_flag_form ? "default" : nullptr);
    setBodyInt32(FLAGS_OFFSET, one_flag_form ? 2 : 0);
}

GRAPHIST_GI_OP::~GRAPHIST_GI_OP() {
    ENGINE_ROUTINE;
    // With an error already pending, the cleanup below runs in a new status level.
    if (statusFailed()) openLevel();
    // GEOM_OP must not delete the stroke shape. Compared by address alone:
    // while the file unloads, the shape linked may be gone already.
    if (shape_ && static_cast<PERS_OBJECT*>(shape_) == viewLinkSlot(SHAPE_LINK).object) shape_ = nullptr;
    // Must come before the links are deleted: it also clears the brush link if that points at the
    // fast copy, which would otherwise be deleted a second time below.
    freeFastBrush();
    // An op its file unloads leaves its links to the file, all but an owned
    // attenuator that was never written (a picture closed unsaved): the file
    // does not hold it, so it is the op's to delete.
    if (isUnloaded() || !viewBody()) {
        if (viewBody() && holdsUnfiledAttenuator()) delete viewAttenuator();
        return;
    }
    // Fetched now but deleted last, after the brush that replayOn may have pointed at it.
    GEOM_COMP* stroke = viewStrokeShape();
    if (viewLinksOwned()) {
        if (ATTENUATOR* attenuator = viewAttenuator()) {
            if (attenuator->viewKind() == ATTENUATOR::KIND_MASK && theSession) {
                MASK_MOVE_OP* mover = nullptr;
                theSession->viewMaskMoveOp(&mover);  // drops the outline once it is built
            }
            delete attenuator;
        }
        setLinkAt(ATTENUATOR_LINK, nullptr);
        GEOM_INTERP* brush = viewBrush();
        // The shared fill outlives the op, so it is only unlinked.
        if (brush && brush != default_fill) delete brush;
        setLinkAt(BRUSH_LINK, nullptr);
        delete stroke;
        setLinkAt(SHAPE_LINK, nullptr);
        return;
    }
    // Here the shape and brush are borrowed and stay alive. Only an attenuator marked as owned is
    // deleted.
    dropAttenuator();
}

// Makes the shared fill on demand. Whatever goes wrong is reported as out of memory, and the
// pointer is left null, so the next call tries again.
FILL_INTERP* GRAPHIST_GI_OP::viewDefaultFillInterp() {
    ENGINE_ROUTINE;
    if (!default_fill) {
        default_fill = new (std::nothrow) FILL_INTERP;
        if (!default_fill || statusFailed()) {
            // The first error is cleared so that the one reported below takes its place.
            if (statusFailed()) clearError();
            delete default_fill;
            default_fill = nullptr;
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DEFAULT_FILL);
        }
    }
    return default_fill;
}

// ---------------------------------------------------------------------------
// Links and fields

GEOM_COMP* GRAPHIST_GI_OP::viewStrokeShape() const noexcept { return linkAs<GEOM_COMP>(this, SHAPE_LINK); }
GEOM_INTERP* GRAPHIST_GI_OP::viewBrush() const noexcept { return linkAs<GEOM_INTERP>(this, BRUSH_LINK); }
ATTENUATOR* GRAPHIST_GI_OP::viewAttenuator() const noexcept { return linkAs<ATTENUATOR>(this, ATTENUATOR_LINK); }

void GRAPHIST_GI_OP::setStrokeShapeLink(GEOM_COMP* shape) noexcept { setLinkAt(SHAPE_LINK, shape); }
void GRAPHIST_GI_OP::setBrushLink(GEOM_INTERP* brush) noexcept { setLinkAt(BRUSH_LINK, brush); }

// Replaces the link without deleting what it held, so the caller must first drop or delete an
// attenuator the op owns. A null attenuator also resets the ownership.
void GRAPHIST_GI_OP::setAttenuatorLink(ATTENUATOR* attenuator, Boolean owned) noexcept {
    setLinkAt(ATTENUATOR_LINK, attenuator);
    attenuator_owned_ = attenuator ? owned : FALSE;
    // An owned attenuator no file holds yet: the slot's written id is marked
    // with an id no entity has, so that the op's next write (which gives the
    // attenuator an entity) shows; until then an unload leaves it to the op.
    attenuator_unfiled_ = attenuator && owned && !attenuator->isAttached() ? TRUE : FALSE;
    if (attenuator_unfiled_) _noteLinkRead(ATTENUATOR_LINK, LINK_SLOT::NOT_LOADED);
}

// True only while the written id is still the marker set by setAttenuatorLink. Once a write has
// replaced the marker, the attenuator belongs to the file and the destructor must leave it alone
// on an unload.
Boolean GRAPHIST_GI_OP::holdsUnfiledAttenuator() const noexcept {
    return attenuator_unfiled_ && attenuator_owned_ && viewLinkSlot(ATTENUATOR_LINK).object &&
                   viewLinkIdWritten(ATTENUATOR_LINK) == LINK_SLOT::NOT_LOADED
               ? TRUE
               : FALSE;
}

MASK* GRAPHIST_GI_OP::viewMaskAttenuator() const noexcept {
    ATTENUATOR* attenuator = viewAttenuator();
    return attenuator && attenuator->viewKind() == ATTENUATOR::KIND_MASK ? dynamic_cast<MASK*>(attenuator)
                                                                          : nullptr;
}

// Null without a current picture. The manager therefore depends on picture_, which is set only for
// part of the op's life.
OP_RASTER_MGR* GRAPHIST_GI_OP::pictureRasterMgr() const noexcept {
    OP_RASTER_MGR* mgr = nullptr;
    if (picture_) picture_->viewOpRasterMgr(&mgr);
    return mgr;
}

// Deletes an owned attenuator, merely unlinks a borrowed one. texture_flag_ and attenuator_flag_
// keep their values, and callers set them as needed.
void GRAPHIST_GI_OP::dropAttenuator() noexcept {
    ATTENUATOR* attenuator = viewAttenuator();
    if (attenuator && attenuator_owned_) delete attenuator;
    setAttenuatorLink(nullptr, FALSE);
}

void GRAPHIST_GI_OP::freeFastBrush() noexcept {
    if (!fast_brush_) return;
    // The link may already point at another brush or at nothing, and then it is left as it is.
    if (viewBrush() == fast_brush_) setBrushLink(nullptr);
    fast_brush_->releaseAlphas();
    delete fast_brush_;
    fast_brush_ = nullptr;
}

// Points into the body, so the text changes with setMediumName and must not outlive the op.
const char* GRAPHIST_GI_OP::viewMediumName() const noexcept {
    return reinterpret_cast<const char*>(viewBody() + MEDIUM_OFFSET);
}
const char* GRAPHIST_GI_OP::viewPresetName() const noexcept {
    return reinterpret_cast<const char*>(viewBody() + PRESET_NAME_OFFSET);
}
void GRAPHIST_GI_OP::setMediumName(const char* name) noexcept { copyName(viewBody() + MEDIUM_OFFSET, name); }
void GRAPHIST_GI_OP::setPresetName(const char* name) noexcept { copyName(viewBody() + PRESET_NAME_OFFSET, name); }

void GRAPHIST_GI_OP::setOpacity(float opacity) noexcept {
    // The negated test sends a NaN to 0 along with the negative values; 1.7 becomes 1.
    if (!(opacity > 0.0f)) opacity = 0.0f;
    else if (opacity >= 1.0f) opacity = 1.0f;
    setBodyFloat(OPACITY_OFFSET, opacity);
}

void GRAPHIST_GI_OP::setColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) noexcept {
    // Red is the lowest byte: red 1, green 2, blue 3, alpha 4 pack to 0x04030201. viewColor
    // unpacks in the same order.
    const std::uint32_t packed = static_cast<std::uint32_t>(red) | static_cast<std::uint32_t>(green) << 8 |
                                 static_cast<std::uint32_t>(blue) << 16 | static_cast<std::uint32_t>(alpha) << 24;
    setBodyInt32(COLOR_OFFSET, static_cast<std::int32_t>(packed));
}

void GRAPHIST_GI_OP::viewColor(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue,
                               std::uint8_t* alpha) const noexcept {
    // Read as unsigned because an alpha of 128 or more makes the stored 32-bit integer negative.
    const auto packed = static_cast<std::uint32_t>(viewBodyInt32(COLOR_OFFSET));
    *red = packed & 0xFF;
    *green = (packed >> 8) & 0xFF;
    *blue = (packed >> 16) & 0xFF;
    *alpha = (packed >> 24) & 0xFF;
}

void GRAPHIST_GI_OP::viewDefaultBrush(std::int16_t* a, std::int16_t* b, std::int16_t* c) {
    *a = default_brush_[0];
    *b = default_brush_[1];
    *c = default_brush_[2];
}
void GRAPHIST_GI_OP::viewUserBrush(std::int16_t* a, std::int16_t* b, std::int16_t* c) {
    *a = user_brush_[0];
    *b = user_brush_[1];
    *c = user_brush_[2];
}
void GRAPHIST_GI_OP::setUserBrush(std::int16_t a, std::int16_t b, std::int16_t c) {
    user_brush_[0] = a;
    user_brush_[1] = b;
    user_brush_[2] = c;
}
void GRAPHIST_GI_OP::setDefaultBrush(std::int16_t a, std::int16_t b, std::int16_t c) {
    default_brush_[0] = a;
    default_brush_[1] = b;
    default_brush_[2] = c;
}

// ---------------------------------------------------------------------------
// Non-virtual operations

void GRAPHIST_GI_OP::setBrush(std::int16_t index, std::int16_t shape_row, std::int16_t size_row) {
    ENGINE_ROUTINE;
    // Only an op that owns its links may be changed here: a borrowed brush belongs to the session
    // and would be altered for other users too.
    if (!viewLinksOwned() || !theSession) return;
    BRUSH* palette = theSession->viewPaletteBrush(index, shape_row, size_row);
    if (!palette) return;
    GEOM_INTERP* brush = viewBrush();
    // The fade is settled before the palette's parameters are copied and is set again afterwards.
    // An op whose BRUSH has fade 40 keeps 40; without a brush, a size_row of 3 gives fade 3.
    std::int32_t fade = size_row;
    if (brush) {
        auto* own = dynamic_cast<BRUSH*>(brush);
        if (own) fade = own->viewFade();
        palette->copyParamsTo(brush);
    } else {
        // No brush yet, so the op gets a duplicate of its own and the palette's brush stays
        // untouched.
        palette->duplicate(&brush, nullptr);
        if (statusFailed()) {
            setBrushLink(nullptr);
            return;
        }
        setBrushLink(brush);
    }
    brush->setFade(static_cast<std::int16_t>(fade));
    if (statusFailed()) setBrushLink(nullptr);
}

// Links duplicates, so the caller keeps its own shape and brush. A null argument leaves that link
// as it was.
void GRAPHIST_GI_OP::setShapeAndBrush(GEOM_COMP* shape, GEOM_INTERP* brush) {
    ENGINE_ROUTINE;
    if (shape) {
        GEOM_COMP* copy = nullptr;
        Boolean is_new = FALSE;
        shape->duplicate(&copy, nullptr, &is_new);
        if (statusFailed()) return;
        setStrokeShapeLink(copy);
    }
    if (brush) {
        GEOM_INTERP* copy = nullptr;
        brush->duplicate(&copy, nullptr);
        // The shape is already linked by now, so a failed brush copy leaves the op with the new
        // shape and its former brush.
        if (statusFailed()) return;
        setBrushLink(copy);
    }
}

void GRAPHIST_GI_OP::setTexture(ATTENUATOR* texture) {
    ENGINE_ROUTINE;
    dropAttenuator();
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    // Set before the duplicate is made, because pictureRasterMgr reads the manager from picture_.
    picture_ = picture;
    if (!texture) return;
    ATTENUATOR* copy = nullptr;
    Boolean is_new = FALSE;
    texture->duplicate(pictureRasterMgr(), &copy, &is_new);
    if (statusFailed()) return;
    // This copy is the op's own, unlike the session texture that takeSessionTexture only borrows.
    setAttenuatorLink(copy, TRUE);
    texture_flag_ = TRUE;
}

void GRAPHIST_GI_OP::setMediumTransfer(char transfer) {
    medium_transfer_ = transfer;
    if (theSession) theSession->setMediumTransfer(transfer);
}

// Takes ownership of the attenuator. It must not be the one the op already owns, since that one is
// deleted first.
void GRAPHIST_GI_OP::setAttenuator(ATTENUATOR* attenuator) {
    // Only what the op owns is deleted: a borrowed texture is the session's.
    dropAttenuator();
    setAttenuatorLink(attenuator, TRUE);
    if (attenuator && attenuator->viewKind() == ATTENUATOR::KIND_TEXTURE) texture_flag_ = TRUE;
    else attenuator_flag_ = TRUE;
}

void GRAPHIST_GI_OP::releaseMaskAttenuator() {
    if (MASK* mask = viewMaskAttenuator()) {
        // Either sign of ownership is enough: the attenuator's own mark or that of the links as a
        // whole. Otherwise the MASK is only unlinked.
        if (attenuator_owned_ || viewLinksOwned()) delete mask;
    }
    setAttenuatorLink(nullptr, FALSE);
}

void GRAPHIST_GI_OP::setPresetFlag(Boolean flag) {
    preset_flag_ = flag;
    if (theSession) theSession->setPresetFlag(flag);
}

// ---------------------------------------------------------------------------
// Copy, comparison, key frames

void GRAPHIST_GI_OP::_copyTo(GRAPHIST_GI_OP* other) {
    ENGINE_ROUTINE;
    if (!other || other == this) return;
    // Copies are made with this op's raster manager, not with the picture's or the other op's.
    OP_RASTER_MGR* mgr = raster_mgr_;
    GEOM_INTERP* made_brush = nullptr;
    GEOM_COMP* made_shape = nullptr;
    // Takes back only what this call has made and linked. A brush or shape the other op had before
    // is not deleted, though its parameters may have been overwritten by then.
    auto undo = [&]() {
        if (made_brush) {
            other->setBrushLink(nullptr);
            delete made_brush;
        }
        if (made_shape) {
            other->setStrokeShapeLink(nullptr);
            delete made_shape;
        }
    };
    if (GEOM_INTERP* brush = viewBrush()) {
        // An existing brush is updated in place, so pointers to it stay valid; only a missing one
        // is made and remembered for undo.
        if (GEOM_INTERP* theirs = other->viewBrush()) {
            brush->copyParamsTo(theirs);
        } else {
            brush->duplicate(&made_brush, mgr);
            if (statusFailed()) return undo();
            other->setBrushLink(made_brush);
        }
        if (statusFailed()) return undo();
    }
    if (GEOM_COMP* shape = viewStrokeShape()) {
        if (GEOM_COMP* theirs = other->viewStrokeShape()) {
            theirs->setOpRasterMgr(mgr);
            // A pixel-mask shape makes its stores with its own manager: M
            // while it copies.
            const Boolean swap = shape->isVertexBased() ? FALSE : TRUE;
            OP_RASTER_MGR* previous = nullptr;
            if (swap) {
                shape->viewOpRasterMgr(&previous);
                shape->setOpRasterMgr(mgr);
            }
            shape->copyTo(theirs);
            // The manager is put back before the status is looked at, so a failed copy does not
            // leave the source shape with the borrowed one.
            if (swap) shape->setOpRasterMgr(previous);
        } else {
            Boolean is_new = FALSE;
            shape->duplicate(&made_shape, mgr, &is_new);
            if (statusFailed()) return undo();
            other->setStrokeShapeLink(made_shape);
        }
        if (statusFailed()) return undo();
    }
    if (ATTENUATOR* attenuator = viewAttenuator()) {
        // An attenuator the other op already has is kept, not updated. The new copy needs no part
        // in undo, because nothing after this block calls it.
        if (!other->viewAttenuator()) {
            ATTENUATOR* copy = nullptr;
            Boolean is_new = FALSE;
            attenuator->duplicate(mgr, &copy, &is_new);
            if (statusFailed()) return undo();
            other->setAttenuatorLink(copy, TRUE);
            other->texture_flag_ = texture_flag_;
            other->attenuator_flag_ = attenuator_flag_;
        }
    }
    BRED_OP::copyTo(other);
    // The body fields are copied only after the base part has succeeded. A failure here leaves the
    // new links in place.
    if (statusFailed()) return;
    const std::uint8_t* src = viewBody();
    std::uint8_t* dst = other->viewBody();
    // Five bytes: the four mode bytes and the one that follows them.
    std::memcpy(dst + MODE_OFFSET, src + MODE_OFFSET, 5);
    other->setBodyInt32(COLOR_OFFSET, viewBodyInt32(COLOR_OFFSET));
    other->replay_commit_ = replay_commit_;
    dst[BUILD_UP_OFFSET] = src[BUILD_UP_OFFSET];
    std::memcpy(dst + MEDIUM_OFFSET, src + MEDIUM_OFFSET, GRAPHIST_NAME_LENGTH);
    std::memcpy(dst + PRESET_NAME_OFFSET, src + PRESET_NAME_OFFSET, GRAPHIST_NAME_LENGTH);
    other->setBodyInt32(BRUSH_PARAMETER_OFFSET, viewBodyInt32(BRUSH_PARAMETER_OFFSET));
    other->setBodyInt32(PIXEL_TYPE_OFFSET, viewBodyInt32(PIXEL_TYPE_OFFSET));
    other->setBodyInt32(FLAGS_OFFSET, viewBodyInt32(FLAGS_OFFSET));
    // Copied as raw bits, so the value arrives exactly and does not pass through setOpacity's
    // clamp.
    other->setBodyInt32(OPACITY_OFFSET, viewBodyInt32(OPACITY_OFFSET));
}

// An op of another family receives only the part that BRED_OP knows.
void GRAPHIST_GI_OP::copyTo(BRED_OP* other) {
    if (auto* op = dynamic_cast<GRAPHIST_GI_OP*>(other)) _copyTo(op);
    else BRED_OP::copyTo(other);
}

// Compares settings, not results: the stroke shape and the attenuator take no part, so two strokes
// in different places can be equivalent.
Boolean GRAPHIST_GI_OP::isEquivalent(const BRED_OP* other_op) {
    const auto* other = dynamic_cast<const GRAPHIST_GI_OP*>(other_op);
    if (!other) return FALSE;
    const std::uint8_t* a = viewBody();
    const std::uint8_t* b = other->viewBody();
    if (a[MODE_OFFSET] != b[MODE_OFFSET] || a[MODE_OFFSET + 2] != b[MODE_OFFSET + 2] ||
        a[MODE_OFFSET + 1] != b[MODE_OFFSET + 1] || a[MODE_OFFSET + 3] != b[MODE_OFFSET + 3])
        return FALSE;
    if (viewBodyFloat(OPACITY_OFFSET) != other->viewBodyFloat(OPACITY_OFFSET)) return FALSE;
    for (std::size_t offset : {COLOR_OFFSET, BRUSH_PARAMETER_OFFSET, FLAGS_OFFSET, PIXEL_TYPE_OFFSET})
        if (viewBodyInt32(offset) != other->viewBodyInt32(offset)) return FALSE;
    if (std::strncmp(viewMediumName(), other->viewMediumName(), GRAPHIST_NAME_LENGTH) != 0) return FALSE;
    if (std::strncmp(viewPresetName(), other->viewPresetName(), GRAPHIST_NAME_LENGTH) != 0) return FALSE;
    if (GEOM_INTERP* brush = viewBrush()) return brush->isEquivalent(other->viewBrush());
    // Without a brush here, the two are equivalent only if the other has none either.
    return other->viewBrush() ? FALSE : TRUE;
}

// Blends the op between two key-frame files at t and tells whether anything changed. The op's own
// fields, its shape, attenuator and brush are treated one after the other, so a failure part way
// leaves the earlier ones already blended.
Boolean GRAPHIST_GI_OP::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (theSession) theSession->updateProgressBarText(this);
    const std::int32_t id = viewId();
    std::int32_t vf = 0;
    std::int32_t vt = 0;
    if (id <= 0 || !PERS_OBJECT_FILE::viewEntityVersions(from, to, id, &vf, &vt)) return FALSE;
    Boolean result = FALSE;
    // Opacity and colour are blended only if the op has a newer version in the second file. The
    // linked objects further down are asked in any case, since they may have changed on their own.
    if (vt > vf) {
        std::int32_t own = -1;
        GRAPHIST_GI_OP* a = this;
        // This op can stand for the starting state only if its own file holds the same version.
        // With vf = 3 and an own version of 5, the op is loaded from the first file instead.
        if (!viewFile() || !viewFile()->viewEntityVersion(id, &own) || own != vf) {
            PERS_OBJECT* loaded = nullptr;
            from->viewObject(id, &loaded);
            if (statusFailed()) return FALSE;
            a = dynamic_cast<GRAPHIST_GI_OP*>(loaded);
        }
        PERS_OBJECT* loaded_b = nullptr;
        to->viewObject(id, &loaded_b);
        if (statusFailed()) return FALSE;
        auto* b = dynamic_cast<GRAPHIST_GI_OP*>(loaded_b);
        if (a && b) {
            float oa = 0;
            float ob = 0;
            // Both ends are read into locals before anything is set, because a may be this op
            // itself.
            a->viewOpacity(&oa);
            b->viewOpacity(&ob);
            // From 0.2 to 0.6 at t = 0.5 gives 0.4. With equal ends the op's present opacity
            // stays.
            if (oa != ob) setOpacity(oa + (ob - oa) * t);
            std::uint8_t ca[4];
            std::uint8_t cb[4];
            a->viewColor(&ca[0], &ca[1], &ca[2], &ca[3]);
            b->viewColor(&cb[0], &cb[1], &cb[2], &cb[3]);
            setColor(lerpByte(ca[0], cb[0], t), lerpByte(ca[1], cb[1], t), lerpByte(ca[2], cb[2], t),
                     lerpByte(ca[3], cb[3], t));
            result = TRUE;
        }
    }
    if (GEOM_COMP* shape = viewStrokeShape()) {
        if (shape->interpolate(from, to, t)) result = TRUE;
        if (statusFailed()) return FALSE;
    }
    if (ATTENUATOR* attenuator = viewAttenuator()) {
        if (attenuator->interpolateObjects(from, to, t)) result = TRUE;
        if (statusFailed()) return FALSE;
    }
    if (GEOM_INTERP* brush = viewBrush()) {
        if (brush->interpolateObjects(from, to, t)) result = TRUE;
        if (statusFailed()) return FALSE;
    }
    if (theSession) theSession->updateProgressBarText(this);
    return result;
}

Boolean GRAPHIST_GI_OP::isNewerIn(CHANGE_RECORD& record, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) {
    ENGINE_ROUTINE;
    // The base decides first, so the two versions are loaded only for an op it already counts as
    // newer.
    if (!BRED_OP::isNewerIn(record, from, to)) return FALSE;
    PERS_OBJECT* a = nullptr;
    PERS_OBJECT* b = nullptr;
    from->viewObject(viewId(), &a);
    if (statusFailed()) return FALSE;
    to->viewObject(viewId(), &b);
    if (statusFailed()) return FALSE;
    auto* op_a = dynamic_cast<GRAPHIST_GI_OP*>(a);
    auto* op_b = dynamic_cast<GRAPHIST_GI_OP*>(b);
    if (!op_a || !op_b) return FALSE;
    float oa = 0;
    float ob = 0;
    op_a->viewOpacity(&oa);
    op_b->viewOpacity(&ob);
    // Opacity is the only field compared here, so a change of colour alone gives FALSE and sets no
    // bit.
    if (oa == ob) return FALSE;
    record.change_bits |= CHANGE_BIT_OPACITY;
    return TRUE;
}

// ---------------------------------------------------------------------------
// Gesture, perform and replay

void GRAPHIST_GI_OP::acquireData() {
    // Sets the op up for a gesture with the session's shape and brush, which stay the session's.
    // releaseData is the counterpart and must follow before the op is used otherwise; on failure
    // the links are already cleared on return.
    ENGINE_ROUTINE;
    if (!theSession) return;
    GEOM_COMP* shape = nullptr;
    theSession->viewCurrentStrokeShape(&shape);
    setStrokeShapeLink(shape);
    GEOM_INTERP* brush = nullptr;
    theSession->viewCurrentBrush(&brush);
    if (!brush) {
        setStrokeShapeLink(nullptr);
        theSession->showMessageBox(STR_INVALID_BRUSH, -1, 0);
        // The message box has told the user, so the error carries the silent status and no text,
        // just to stop the caller.
        reportError(STATUS_SILENT, "", LOC_ACQUIRE);
        return;
    }
    setBrushLink(brush);
    // Undoes a partly finished set-up. It can run before _acqData has been called, so a derived
    // _releaseData must cope with data that was never acquired.
    auto fail = [this]() {
        openLevel();
        freeFastBrush();
        setStrokeShapeLink(nullptr);
        setBrushLink(nullptr);
        viewBody()[INVERTED_OFFSET] = 0;
        _releaseData();
    };
    theSession->viewCurrentPicture(&picture_);
    // Fast mode with a real reduction works on a private duplicate, so that the reduce factor is
    // not set on the session's brush.
    if (picture_ && picture_->isFastMode() && picture_->viewFastModeFactor() != 1) {
        GEOM_INTERP* copy = nullptr;
        brush->duplicate(&copy, nullptr);
        if (statusFailed()) return fail();
        // Noted at once, so that fail can free the copy if setting the factor goes wrong.
        fast_brush_ = copy;
        setBrushLink(copy);
        copy->setReduceFactor(picture_->viewFastModeFactor());
        if (statusFailed()) return fail();
        // The shape, overlap and fade set below then go to the copy too.
        brush = copy;
    }
    brush->setShape(shape);
    brush->noteShapeChanged();
    std::int32_t value = 0;
    theSession->viewInverseToolPercent(&value);
    brush->setOverlap(value);
    int fade = 0;
    theSession->viewToolFade(&fade);
    brush->setFade(static_cast<std::int16_t>(fade));
    if (statusFailed()) return fail();
    noteToolSettings();
    if (texture_flag_) {
        takeSessionTexture();
        if (statusFailed()) return fail();
    }
    std::uint8_t a = 0, b = 0, c = 0;
    theSession->viewPaletteBrushIndices(&a, &b, &c);
    setUserBrush(a, b, c);
    // user_opacity_ keeps the palette's value as given, while the body gets the clamped one.
    user_opacity_ = theSession->viewPaletteOpacity();
    setOpacity(user_opacity_);
    user_spacing_ = theSession->viewPaletteSpacing();
    // Comes last, so the derived class finds the links, tool settings and opacity in place.
    _acqData();
    if (statusFailed()) return fail();
}

// Copies the session's settings into the body. It uses theSession unchecked: both callers have
// tested it.
void GRAPHIST_GI_OP::noteToolSettings() {
    Boolean inverted = FALSE;
    theSession->viewRegionLayerFlag(&inverted);
    viewBody()[INVERTED_OFFSET] = inverted ? 1 : 0;
    std::int32_t pixel_type = 0;
    theSession->viewToolOption(&pixel_type);
    setSCPixelType(pixel_type);
}

void GRAPHIST_GI_OP::takeSessionTexture() {
    ATTENUATOR* texture = nullptr;
    theSession->viewCurrentTexture(&texture);
    // If the session's texture is already linked, neither the link nor its ownership changes.
    if (texture != viewAttenuator()) {
        // What the op owns goes; the session's texture is borrowed.
        dropAttenuator();
        setAttenuatorLink(texture, FALSE);
    }
    // Each beginLoad here is balanced by an endLoad in releaseData, performOn or failPerform.
    if (texture) texture->beginLoad();
}

// Ends what acquireData began. The order matters: shape_ is compared with the link before the link
// is cleared, and the derived class releases its data while the links and picture_ still stand.
void GRAPHIST_GI_OP::releaseData() {
    ENGINE_ROUTINE;
    if (shape_ && shape_ == viewStrokeShape()) shape_ = nullptr;  // borrowed, not GEOM_OP's
    _releaseData();
    if (picture_) {
        GEOM_INTERP* brush = viewBrush();
        // The fast copy of a line brush is not freed here: only its link goes, and the object
        // stays in fast_brush_.
        if (fast_brush_ && (!brush || brush->interpKind != GEOM_INTERP_KIND_LINE_BRUSH)) freeFastBrush();
        picture_ = nullptr;
    }
    setStrokeShapeLink(nullptr);
    setBrushLink(nullptr);
    viewBody()[INVERTED_OFFSET] = 0;
    if (ATTENUATOR* attenuator = viewAttenuator()) {
        attenuator->endLoad();
        // A borrowed texture is let go; what the op owns stays its own.
        if (!attenuator_owned_) setAttenuatorLink(nullptr, FALSE);
    }
}

// For an op without a stroke: no shape, and a fill in the brush slot. The fill is borrowed in both
// cases, from the process or from the session, and is null without either.
void GRAPHIST_GI_OP::useFillInterp() {
    setStrokeShapeLink(nullptr);
    GEOM_INTERP* fill = nullptr;
    if (shared_fill_) fill = viewDefaultFillInterp();
    else if (theSession) theSession->viewFillInterp(&fill);
    setBrushLink(fill);
}

// The failure exit of performOn after progressBegin, which is why it must end the progress display
// itself.
void GRAPHIST_GI_OP::failPerform() {
    openLevel();
    picture_ = nullptr;
    setBrushLink(nullptr);
    viewBody()[INVERTED_OFFSET] = 0;
    // By now picture_ and the brush link are null, unlike on the successful path, and _acqData may
    // not have run. A derived _releaseData must work in that state too.
    _releaseData();
    if (ATTENUATOR* attenuator = viewAttenuator()) {
        attenuator->endLoad();
        // An op that owns its links keeps its attenuator even after a failure. Otherwise an owned
        // MASK, which success would keep for recording, is deleted here, and a borrowed texture is
        // unlinked.
        if (!viewLinksOwned()) {
            if (attenuator->viewKind() == ATTENUATOR::KIND_MASK) dropAttenuator();
            else if (!attenuator_owned_) setAttenuatorLink(nullptr, FALSE);
        }
    }
    if (theSession) theSession->progressEnd();
}

void GRAPHIST_GI_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    // Returns before progressBegin, so there is nothing to end.
    if (!theSession || !bred) return;
    theSession->progressBegin();
    theSession->updateProgressBarText(this);
    theSession->progressReport(0.3f);
    if (statusFailed()) return failPerform();
    useFillInterp();
    if (statusFailed()) return failPerform();
    noteToolSettings();
    picture_ = bred->viewPicture();
    // An op with links of its own already has its attenuator and does not look at the session's
    // texture.
    if (!viewLinksOwned()) {
        // Read before the texture is taken, because resetPick below may switch the pick off. The
        // pick is reset only if taking the texture succeeded.
        const Boolean picked = theSession->isTextureOn();
        if (texture_flag_ || picked) {
            takeSessionTexture();
            // The page's switch serves one operation.
            TexturePickService* texture_pick = theSession->viewTexturePickService();
            if (picked && texture_pick && !statusFailed()) texture_pick->resetPick();
        } else if (ATTENUATOR* attenuator = viewAttenuator()) {
            attenuator->endLoad();
            // A borrowed texture is let go; an owned MASK stays for
            // releaseMaskAttenuator after recording.
            if (!attenuator_owned_) setAttenuatorLink(nullptr, FALSE);
        }
        if (statusFailed()) return failPerform();
    }
    _acqData();
    if (statusFailed()) return failPerform();
    theSession->progressReport(0.7f);
    if (statusFailed()) return failPerform();
    if (picture_) {
        const std::int16_t mode = picture_->viewSelection()->viewMode();
        const Boolean fast = picture_->isFastMode();
        // An area-wide op is not painted here in selection modes 3 and 4 or in fast mode, yet it
        // still finishes normally. Any other op is painted in every mode.
        if (!(isAreaWide() && (mode == 3 || mode == 4 || fast))) {
            if (!fast) {
                _perform();
            } else {
                // Fast mode paints only what the window shows; without a canvas that is the whole
                // picture.
                Q418_CANVAS* canvas = bred->viewCanvas();
                BBOX shown;
                if (canvas) shown = canvas->viewVisibleBBox();
                else picture_->viewBBox(&shown);
                picture_->setReplayBBox(shown);
                _perform();
                BBOX whole;
                picture_->viewBBox(&whole);
                // Restored before the status is checked, so a failed _perform does not leave the
                // picture limited to the visible part.
                picture_->setReplayBBox(whole);
            }
            if (statusFailed()) return failPerform();
        }
    }
    theSession->progressReport(1.0f);
    if (statusFailed()) return failPerform();
    if (ATTENUATOR* attenuator = viewAttenuator()) attenuator->endLoad();
    theSession->progressEnd();
    // picture_ is cleared only after this call, so the derived class can still use it while
    // releasing.
    _releaseData();
    picture_ = nullptr;
    theSession->updateProgressBarText(this);
}

void GRAPHIST_GI_OP::replayOn(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (theSession) theSession->updateProgressBarText(this);
    if (GEOM_INTERP* brush = viewBrush()) {
        // A brush of this kind must be pointed at the op's shape again before it can paint, and
        // told that the shape changed. Other kinds are used as they are.
        if (brush->interpKind == GEOM_INTERP_KIND_BRUSH) {
            brush->setShape(viewStrokeShape());
            brush->noteShapeChanged();
            if (statusFailed()) return;
        }
    }
    const std::uint8_t* body = viewBody();
    // The commit has to come before painting, so that the op's marks are not part of it. It
    // happens on request or for the mode bytes 0 and 3.
    if (picture && (replay_commit_ || (body[MODE_OFFSET] == 0 && body[MODE_OFFSET + 1] == 3)))
        picture->softCommitActiveStore();
    // Valid only during _perform: it is cleared at the end, also when painting fails.
    picture_ = picture;
    if (ATTENUATOR* attenuator = viewAttenuator()) {
        // The attenuator must be loaded before _perform reads through it, and a failed load skips
        // the painting.
        attenuator->beginLoad();
        if (!statusFailed()) _perform();
        if (!statusFailed()) attenuator->endLoad();
    } else {
        _perform();
    }
    picture_ = nullptr;
}

// Reached only if a derived class does not override it, and then reported as an error.
void GRAPHIST_GI_OP::_perform() { reportInvalidInvocation(LOC_PERFORM); }

// ---------------------------------------------------------------------------
// Stroke

void GRAPHIST_GI_OP::noteConstructionBegin(const LONG_POINT&, GEOM_COMP** shape_ptr) {
    ENGINE_ROUTINE;
    *shape_ptr = nullptr;
    // Each stroke counts its dabs from 0. A count left from an earlier stroke would make
    // paintNewDabs skip the beginning of this one.
    laid_dabs_ = 0;
    GEOM_COMP* shape = viewStrokeShape();
    if (!shape) return;
    shape->initForConstruction();
    if (statusFailed()) return;
    // Shown on the rubber-band layer as kind 1. noteConstructionEnd and noteConstructionFailure
    // remove it under the same kind.
    if (picture_) picture_->viewRbandRendLayer()->addShape(shape, 1, 0);
    if (statusFailed()) return;
    if (shape->isOpen()) shape->setStrokeMode(TRUE);
    *shape_ptr = shape;
}

// Answers whether a freehand stroke can be painted while it is drawn, by returning the tip or
// null. A constant opacity of 0.5 gives null, one of 1.0 gives the tip. The record must have
// begun, and other shape classes are excluded.
GEOM_INTERP* GRAPHIST_GI_OP::liveTipOf(const Rend_Params* record, GEOM_INTERP* tip) const {
    GEOM_COMP* shape = viewStrokeShape();
    if (!tip || !record || !record->begun || !shape || shape->viewClassId() != FREEHAND_STR_CLASS_ID) return nullptr;
    return record->const_opacity && record->opacity != 1.0f ? nullptr : tip;
}

void GRAPHIST_GI_OP::paintNewDabs(GEOM_INTERP* tip) {
    ENGINE_ROUTINE;
    // The tip leaves out dabs already on the picture. With laid_dabs_ at 12 and a last ordinal of
    // 15, this call paints dabs 13 to 15 and the count becomes 15.
    tip->setFirstDabAfter(laid_dabs_);
    _perform();
    // Reset before the status check, so that the tip does not go on skipping dabs in later full
    // paints, even after a failure.
    tip->setFirstDabAfter(0);
    if (statusFailed()) return;
    // The maximum keeps the count from falling when a step adds no dab, which would paint some
    // dabs twice.
    laid_dabs_ = std::max(laid_dabs_, tip->viewLastDabOrdinal());
}

void GRAPHIST_GI_OP::noteConstructionStep() {
    ENGINE_ROUTINE;
    // Without a live tip nothing is painted during the drag, and the whole stroke waits for
    // noteConstructionEnd.
    if (GEOM_INTERP* tip = viewLiveTip()) paintNewDabs(tip);
}

void GRAPHIST_GI_OP::noteConstructionEnd() {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = viewStrokeShape();
    if (shape_ == shape) shape_ = nullptr;  // the link's, not GEOM_OP's
    if (theSession) theSession->updateProgressBarText(this);
    if (!shape) return;
    const bool freehand = shape->viewClassId() == FREEHAND_STR_CLASS_ID;
    // Shapes other than freehand strokes are always painted here; for freehand ones the derived
    // class decides.
    const bool paints = !freehand || paintsFreehandStroke();
    GEOM_INTERP* tip = freehand ? viewLiveTip() : nullptr;
    // The shape as the recorded copy will hold it (a stroke-mode polyline's
    // vertices installed, a polygon closed) before it is painted.
    shape->endConstruction();
    if (statusFailed()) return;
    if (picture_) picture_->viewRbandRendLayer()->removeShape(shape, 1);
    if (statusFailed()) return;
    if (paints) {
        // With a live tip only the dabs since the last step remain. Otherwise the stroke is
        // painted in one go.
        if (tip) paintNewDabs(tip);
        else _perform();
        // Cleared before the status check, so a failed stroke leaves no count behind.
        laid_dabs_ = 0;
        if (statusFailed()) return;
    }
    if (theSession) theSession->updateProgressBarText(this);
}

// Ends the stroke without painting the rest. No status is checked between the steps, so the shape
// leaves the rubber-band layer even if ending the construction fails.
void GRAPHIST_GI_OP::noteConstructionFailure() {
    laid_dabs_ = 0;
    GEOM_COMP* shape = viewStrokeShape();
    if (shape_ == shape) shape_ = nullptr;
    if (!shape) return;
    shape->endConstruction();
    if (picture_) picture_->viewRbandRendLayer()->removeShape(shape, 1);
}

void GRAPHIST_GI_OP::viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* a, std::int32_t* b) {
    std::int16_t render_border = 0;
    viewRenderBorder(&render_border);
    if (border) *border = render_border;
    // Without a shape or a brush the box stays in this default state. The border, a and b pointers
    // may be null; box is always written.
    box = BBOX();
    if (GEOM_COMP* shape = viewStrokeShape()) {
        if (GEOM_INTERP* brush = viewBrush()) {
            // The query has a side effect: the brush is left pointing at this op's shape, from
            // which it works out the box.
            brush->setShape(shape);
            brush->viewOpBBox(box);
        }
    }
    if (a) *a = 0;
    if (b) *b = 0;
}

void GRAPHIST_GI_OP::viewStrokeBBox(BBOX& box, std::int32_t* border, std::int32_t* a, std::int32_t* b) {
    // The border is not asked for here, since the stroke's border comes from viewStrokeBorder and
    // has another integer type.
    viewRenderedBBox(box, nullptr, a, b);
    if (border) viewStrokeBorder(border);
}

void GRAPHIST_GI_OP::updateStrokeBBox() {
    ENGINE_ROUTINE;
    BBOX box;
    std::int32_t border = 0, a = 0, b = 0;
    viewStrokeBBox(box, &border, &a, &b);
    if (statusFailed()) return;
    // Mind the argument order: top, left, right, bottom.
    const FLOAT_BBOX f(static_cast<float>(box.top), static_cast<float>(box.left), static_cast<float>(box.right),
                       static_cast<float>(box.bottom));
    // Called before stroke_box_ is replaced, so that an override can still compare the old box
    // with the new one.
    _updateStrokeBorder(f);
    stroke_box_ = f;
}

// How far the border should follow a change of the stroke box is not
// settled: it stays 0.
void GRAPHIST_GI_OP::_updateStrokeBorder(const FLOAT_BBOX&) { stroke_border_ = 0; }

// ---------------------------------------------------------------------------
// Transforms

void GRAPHIST_GI_OP::moveBy(float dx, float dy) {
    ENGINE_ROUTINE;
    if (GEOM_COMP* shape = viewStrokeShape()) {
        // The shape moves by whole pixels, truncated toward zero: 2.7 moves it by 2 and -1.6 by
        // -1. The mask gets the unrounded values.
        shape->moveBy(static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy));
        if (statusFailed()) return;
    }
    // The working pair, as the other transforms of the mask.
    if (MASK* mask = viewMaskAttenuator()) mask->moveBy(dx, dy, FALSE);
}

void GRAPHIST_GI_OP::scale(float sx, float sy, const FLOAT_POINT& anchor) {
    ENGINE_ROUTINE;
    if (GEOM_COMP* shape = viewStrokeShape()) {
        shape->scale(sx, sy, anchor);
        if (statusFailed()) return;
    }
    if (GEOM_INTERP* brush = viewBrush()) {
        // The tip grows with the stroke, so line widths keep their proportion to the shape.
        brush->resizeBy(sx, sy);
        if (statusFailed()) return;
    }
    if (MASK* mask = viewMaskAttenuator()) {
        // The mask is resized about a whole pixel, the shape about the exact anchor: 10.5 becomes
        // 11 for the mask.
        const FLOAT_POINT rounded(std::round(anchor.x), std::round(anchor.y));
        mask->resizeBy(sx, sy, rounded, pictureRasterMgr(), FALSE);
    }
}

void GRAPHIST_GI_OP::scale(float sx, float sy, const LONG_POINT& anchor) {
    scale(sx, sy, FLOAT_POINT(static_cast<float>(anchor.x), static_cast<float>(anchor.y)));
}

void GRAPHIST_GI_OP::shear(float sx, float sy, const LONG_POINT& anchor) {
    ENGINE_ROUTINE;
    // The brush takes no part in a shear, unlike in scale and rotate.
    if (GEOM_COMP* shape = viewStrokeShape()) {
        shape->shear(sx, sy, anchor);
        if (statusFailed()) return;
    }
    // A MASK does not shear: the attenuator's own answer (-3) stays.
    if (MASK* mask = viewMaskAttenuator()) static_cast<ATTENUATOR*>(mask)->shear(sx, sy, anchor, pictureRasterMgr());
}

void GRAPHIST_GI_OP::rotate(float angle, const LONG_POINT& anchor) {
    ENGINE_ROUTINE;
    if (GEOM_INTERP* brush = viewBrush()) {
        // Only a BRUSH of the plain brush kind has a tip to turn; fills and other kinds are left
        // alone.
        if (auto* tip = dynamic_cast<BRUSH*>(brush); tip && brush->interpKind == GEOM_INTERP_KIND_BRUSH)
            tip->rotateBy(angle);
    }
    if (GEOM_COMP* shape = viewStrokeShape()) {
        // The shape and the mask take the negated angle, the tip the angle as given: for 0.5 the
        // tip gets 0.5 and the other two -0.5. Change the signs only together.
        shape->rotate(-angle, anchor);
        if (statusFailed()) return;
    }
    if (MASK* mask = viewMaskAttenuator()) {
        mask->rotate(-angle, FLOAT_POINT(static_cast<float>(anchor.x), static_cast<float>(anchor.y)),
                     pictureRasterMgr(), FALSE);
    }
}

void GRAPHIST_GI_OP::flip(float angle, const LONG_POINT& anchor) {
    ENGINE_ROUTINE;
    if (GEOM_COMP* shape = viewStrokeShape()) {
        shape->flip(angle, anchor);
        if (statusFailed()) return;
    }
    // A MASK does not flip: the attenuator's own answer (-3) stays.
    if (MASK* mask = viewMaskAttenuator()) static_cast<ATTENUATOR*>(mask)->flip(angle, anchor, pictureRasterMgr());
}

// Moves the shape alone; the brush and a mask keep their state.
void GRAPHIST_GI_OP::bilinear(const LONG_POINT& ul, const LONG_POINT& ur, const LONG_POINT& ll,
                              const LONG_POINT& lr) {
    if (GEOM_COMP* shape = viewStrokeShape()) shape->bilinear(ul, ur, ll, lr);
}

void GRAPHIST_GI_OP::perspective(const float matrix[3][3]) {
    ENGINE_ROUTINE;
    if (GEOM_COMP* shape = viewStrokeShape()) {
        LONG_POINT c0, c1, c2, c3;
        BBOX source;
        // The box is taken before the transform, because perspective needs the shape's extent as
        // it was.
        shape->viewBBox(source);
        // The four corners are required by the call, but nothing here uses them afterwards.
        shape->perspective(matrix, &c0, &c1, &c2, &c3, source);
        if (statusFailed()) return;
    }
    if (MASK* mask = viewMaskAttenuator()) mask->perspective(matrix, pictureRasterMgr(), FALSE);
}

// Ignores the distances and works the mask's offset out afresh from the present boxes, so a
// repeated call with unchanged boxes gives the same offset. Without a MASK, a parent lens or an
// outline nothing happens.
void GRAPHIST_GI_OP::moveMaskBy(std::int32_t, std::int32_t) {
    ENGINE_ROUTINE;
    MASK* mask = viewMaskAttenuator();
    if (!mask) return;
    // The lens whose op list holds this op: its box is the mask's frame.
    auto* lens = dynamic_cast<LENS*>(viewParent());
    if (!lens) return;
    GEOM_COMP* outline = nullptr;
    mask->viewShape(&outline);
    if (statusFailed() || !outline) return;
    BBOX outline_box;
    outline->viewBBox(outline_box);
    if (theSession) theSession->viewCurrentBred(&controller_);
    BBOX lens_box;
    lens->viewBBox(lens_box);
    // The offset is the outline's corner relative to the lens's. With lefts of 120 and 100 and a
    // soft edge of 9, x is 20 + 4 = 24, since the half is an integer division.
    LONG_POINT offset(outline_box.left - lens_box.left, outline_box.top - lens_box.top);
    if (REGION* region = lens->viewRegion()) {
        const std::int32_t half = region->viewSoftEdge() / 2;
        offset.x += half;
        offset.y += half;
    }
    mask->setOffset(offset);
}

void GRAPHIST_GI_OP::applyDeferredTransform() {
    reapplyTransform();
    // Comes after the transform has been reapplied, so the mask is refreshed from the new state
    // and not from the previous one.
    if (MASK* mask = viewMaskAttenuator()) mask->refreshMask();
}

void GRAPHIST_GI_OP::setScaleFactor(int factor) {
    // Only the attenuator takes the factor here; the shape and brush are not changed.
    if (ATTENUATOR* attenuator = viewAttenuator()) attenuator->makeLowResStore(factor);
}
