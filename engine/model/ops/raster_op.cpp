// RASTER_OP: the data, the ownership, copying and the paste buffer of the
// operation that carries pixels through a lens.
#include "engine/model/ops/raster_op.h"
#include "engine/model/ops/compressed_raster_maker.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/foundation/core/user_prompt.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/effects/effect.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_CONSTRUCTOR = "RASTER_OP::RASTER_OP()";
constexpr const char* LOC_BILINEAR =
    "RASTER_OP::bilinear( const LONG_POINT& ul_pt, const LONG_POINT& ur_pt, const LONG_POINT& ll_pt, const "
    "LONG_POINT& lr_pt )";
constexpr const char* LOC_GET_OFFSET = "RASTER_OP::getOffset( const LONG_POINT&, LONG_POINT& )";
constexpr const char* LOC_GET_LIMIT = "RASTER_OP::getLimitBBox( const LONG_POINT&, BBOX& )";
constexpr const char* LOC_GET_SOURCE = "RASTER_OP::getSrcPixStore( PIX_STORE ** )";
constexpr const char* LOC_PERFORM = "RASTER_OP::_perform(  )";
constexpr const char* LOC_COPY_TO = "RASTER_OP::_copyTo(RASTER_OP*)";
constexpr const char* LOC_SET_PIXEL_BUFFER =
    "RASTER_OP::setPixelBuffer( OP_RASTER_MGR *, char*, const BBOX&,             Otype, float , PIX_STORE *, "
    "GEOM_COMP *, GEOM_INTERP *, int, int )";

// The compression level of a JPEG quality (0..100): the coarsest level whose
// quality is not below the one asked (levels 0..3 keep 100, 64, 10 and 2);
// -1 for a negative quality (raw).
std::int32_t compressLevelOf(std::int32_t quality) noexcept {
    // The limits belong to the finer neighbour's far side: 65 gives level 0 but 64 gives level 1,
    // 10 gives level 2, and 2 gives level 3.
    if (quality < 0) return -1;
    if (quality > 64) return 0;
    if (quality > 10) return 1;
    if (quality > 2) return 2;
    return 3;
}

// Box edges are inclusive, so left 0 and right 9 make a width of 10. A reversed box counts as 0,
// which matters because callers cast the result to an unsigned size and a negative number would
// become huge.
std::int32_t widthOf(const BBOX& box) noexcept { return box.right < box.left ? 0 : box.right - box.left + 1; }
std::int32_t heightOf(const BBOX& box) noexcept { return box.bottom < box.top ? 0 : box.bottom - box.top + 1; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction

RASTER_OP::RASTER_OP(Boolean replay_commit, const ImplConstr& ic) : GRAPHIST_GI_OP(replay_commit, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    // An op that belongs to a file takes that file's raster manager and keeps its stored links and
    // quality. One without a file starts with no colour, no build-up effect and quality -1, which
    // means raw pixels.
    if (PERS_OBJECT_FILE* file = viewFile()) {
        file->viewOpRasterMgr(&op_raster_mgr_);
    } else {
        setLinkAt(COLOR_LINK, nullptr);
        setLinkAt(BUILD_UP_LINK, nullptr);
        setCompressionQuality(-1);
    }
    // The source description lives as long as the op. The paint record points at this same object,
    // so moving its position or changing its store later is seen by a record that was prepared
    // earlier.
    source_ = new (std::nothrow) SOURCE_RASTER;
    if (!source_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        return;
    }
    // The op's pixels are read as they stand (its buffers are not committed).
    source_->tileKind = 2;
    source_->positionX = 0;
    source_->positionY = 0;
    source_mode_ = SOURCE_MODE_OTHER;
    setShapeAlphaStale(TRUE);
}

RASTER_OP::~RASTER_OP() {
    ENGINE_ROUTINE;
    // Destruction may happen while a failure is pending; the new status level lets the releases
    // below run apart from it.
    if (statusFailed()) openLevel();
    delete source_;
    source_ = nullptr;
    delete paint_record_;
    paint_record_ = nullptr;
    dropWorkShape();
    dropPixelBuffer();
    // An op its file unloads leaves its links to the file, all but an owned
    // colour that was never written (a picture closed unsaved).
    if (isUnloaded() || !viewBody()) {
        // The colour is deleted here only if it was set as the op's own, no file held it at that
        // time, and its slot still carries the NOT_LOADED mark made by setColorLink. A colour that
        // has since been written belongs to the file, and deleting it here would free it twice.
        if (viewBody() && colour_unfiled_ && colour_owned_ && viewLinkSlot(COLOR_LINK).object &&
            viewLinkIdWritten(COLOR_LINK) == LINK_SLOT::NOT_LOADED)
            delete viewColor();
        return;
    }
    // An op that is not being unloaded frees what it owns itself and clears each link after the
    // delete, so that the base destructor finds no pointer to freed memory.
    dropClipShape();
    dropRaster();
    COLOR* colour = viewColor();
    // A live op often borrows the session's foreground colour (see _acqData). The ownership test
    // keeps that colour alive when the op goes.
    if (colour && (viewLinksOwned() || colour_owned_)) delete colour;
    setColorLink(nullptr, FALSE);
    EFFECT* effect = viewBuildUpEffect();
    if (effect && viewLinksOwned()) delete effect;
    setBuildUpLink(nullptr);
}

void RASTER_OP::VERSION_CONTROL(Otype object_type, std::uint32_t body_size, std::uint32_t link_size) {
    ENGINE_ROUTINE;
    // The base must run first, since the version test below needs a body. Only an op stored in a
    // file with a known schema is adjusted; a new op got its -1 in the constructor.
    GRAPHIST_GI_OP::VERSION_CONTROL(object_type, body_size, link_size);
    if (statusFailed() || !viewBody()) return;
    PERS_OBJECT_FILE* file = viewFile();
    if (!file || viewId() < 0 || !file->viewSchema()) return;
    std::int16_t current = 0;
    const std::int16_t major = file->viewMajorVersion(&current);
    const std::int16_t minor = file->viewMinorVersion(&current);
    // Files before 2.3 did not keep a compression quality at this offset.
    if (major < 2 || (major == 2 && minor < 3)) setCompressionQuality(-1);
}

// ---------------------------------------------------------------------------
// Links, fields, ownership

COLOR* RASTER_OP::viewColor() const noexcept { return dynamic_cast<COLOR*>(viewLinkSlot(COLOR_LINK).object); }
GEOM_COMP* RASTER_OP::viewClipShape() const noexcept {
    return dynamic_cast<GEOM_COMP*>(viewLinkSlot(CLIP_SHAPE_LINK).object);
}
PIX_STORE* RASTER_OP::viewRaster() const noexcept {
    return dynamic_cast<PIX_STORE*>(viewLinkSlot(RASTER_LINK).object);
}
EFFECT* RASTER_OP::viewBuildUpEffect() const noexcept {
    return dynamic_cast<EFFECT*>(viewLinkSlot(BUILD_UP_LINK).object);
}
// The clip shape, a copy the op made for itself, takes precedence over the stroke shape, which
// serves only while there is no clip.
GEOM_COMP* RASTER_OP::viewShapeInForce() const noexcept {
    GEOM_COMP* clip = viewClipShape();
    return clip ? clip : viewStrokeShape();
}

// Replaces the link without deleting the colour that was there, so a caller must free an owned one
// first. A null colour is stored as not owned, whatever the flag says.
void RASTER_OP::setColorLink(COLOR* colour, Boolean owned) noexcept {
    setLinkAt(COLOR_LINK, colour);
    colour_owned_ = colour ? owned : FALSE;
    // As the attenuator's (graphist_gi_op.cpp): an owned colour no file holds
    // yet is marked, so that an unload before the op's next write leaves it
    // to the op.
    colour_unfiled_ = colour && owned && !colour->isAttached() ? TRUE : FALSE;
    // The destructor looks for this mark to decide whether an unloaded op must still free the
    // colour itself.
    if (colour_unfiled_) _noteLinkRead(COLOR_LINK, LINK_SLOT::NOT_LOADED);
}
void RASTER_OP::setClipShapeLink(GEOM_COMP* shape) noexcept { setLinkAt(CLIP_SHAPE_LINK, shape); }
// The previous store is not freed here; dropRaster does that. The captured tiles describe the
// previous store's contents, so they are cleared, and a caller that has a new tile list must set
// it after this call.
void RASTER_OP::setRasterLink(PIX_STORE* store, Boolean scratch) noexcept {
    setLinkAt(RASTER_LINK, store);
    captured_tiles_.clear();
    raster_scratch_ = store ? scratch : FALSE;
}
void RASTER_OP::setBuildUpLink(EFFECT* effect) noexcept { setLinkAt(BUILD_UP_LINK, effect); }

void RASTER_OP::dropRaster() noexcept {
    // The pixel buffer may read its pages from the raster.
    dropPixelBuffer();
    // The scratch flag must be read before setRasterLink resets it, since freeStore is told by it
    // what kind of store it gets.
    freeStore(viewRaster(), raster_scratch_);
    setRasterLink(nullptr, FALSE);
}
void RASTER_OP::dropPixelBuffer() noexcept {
    freeStore(pixel_buffer_, FALSE);
    pixel_buffer_ = nullptr;
}
void RASTER_OP::dropWorkShape() noexcept {
    delete work_shape_;
    work_shape_ = nullptr;
}
void RASTER_OP::dropClipShape() noexcept {
    delete viewClipShape();
    setClipShapeLink(nullptr);
}

// Duplicates first and drops the old clip afterwards. On failure the op therefore keeps the clip
// it had, and null is returned. The copy is linked as the op's clip, and the returned pointer
// gives the caller no second ownership.
GEOM_COMP* RASTER_OP::takeClipShapeFrom(GEOM_COMP* shape, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    GEOM_COMP* copy = nullptr;
    Boolean is_new = FALSE;
    shape->duplicate(&copy, mgr, &is_new);
    if (statusFailed()) return nullptr;
    dropClipShape();
    setClipShapeLink(copy);
    return copy;
}

// A stored point takes 12 bytes: a 16-bit flag, two bytes of filler, then x at 4 and y at 8.
// setPoint writes the same layout and zeroes the filler, so equal points give equal bytes.
LONG_POINT RASTER_OP::viewPoint(std::size_t offset) const noexcept {
    LONG_POINT point(viewBodyInt32(offset + 4), viewBodyInt32(offset + 8));
    point.flag = static_cast<std::int16_t>(viewBodyUInt16(offset));
    return point;
}

void RASTER_OP::setPoint(std::size_t offset, const LONG_POINT& point) noexcept {
    setBodyUInt16(offset, static_cast<std::uint16_t>(point.flag));
    setBodyUInt16(offset + 2, 0);
    setBodyInt32(offset + 4, point.x);
    setBodyInt32(offset + 8, point.y);
}

// Hands out the op's own objects, not copies, so the caller must not delete them.
void RASTER_OP::viewPaintSettings(GEOM_INTERP** interp, float* opacity, COLOR** colour) const noexcept {
    *interp = viewBrush();
    viewOpacity(opacity);
    *colour = viewColor();
}

void RASTER_OP::setColor(COLOR* colour) {
    ENGINE_ROUTINE;
    if (!colour) return;
    // A recorded copy's colour of the same model takes the value: the object
    // stays the one its file holds (deleting that one left the file's table
    // pointing at freed memory, and the picture was never let go).
    if (COLOR* linked = viewColor();
        linked && linked != colour && viewLinksOwned() && linked->viewModel() == colour->viewModel()) {
        colour->copyTo(linked);
        return;
    }
    // The copy is made before the old colour is deleted. A failed duplicate thus leaves the op
    // unchanged, and the argument may even be the op's present colour.
    COLOR* copy = nullptr;
    colour->duplicate(&copy);
    if (statusFailed()) return;
    COLOR* previous = viewColor();
    // A borrowed colour is only unlinked. It is deleted if the op owns it, either through its own
    // flag or because the op owns its links.
    if (previous && previous != copy && (colour_owned_ || viewLinksOwned())) delete previous;
    setColorLink(copy, TRUE);
}

// ---------------------------------------------------------------------------
// Limit box and the subclass contract

void RASTER_OP::moveLimitBBox(const LONG_POINT& point) {
    // All four edges move by the same amounts, so the size stays the same: left 10 and right 19
    // moved by 5 become 15 and 24.
    BBOX box;
    viewLimitBBox(box);
    box.left += point.x;
    box.right += point.x;
    box.top += point.y;
    box.bottom += point.y;
    setLimitBBox(box);
}

void RASTER_OP::viewLimitBBox(BBOX& box) const {
    box = viewBodyBBox(LIMIT_BOX_OFFSET);
}

void RASTER_OP::setLimitBBox(const BBOX& box) {
    setBodyBBox(LIMIT_BOX_OFFSET, box);
}

// The base versions only report an invalid invocation. A subclass that captures or paints a stroke
// must override them; noteConstructionBegin and capture test the status right after calling and
// stop there if it did not.
void RASTER_OP::getOffset(const LONG_POINT&, LONG_POINT&) { reportInvalidInvocation(LOC_GET_OFFSET); }
void RASTER_OP::getLimitBBox(const LONG_POINT&, BBOX&) { reportInvalidInvocation(LOC_GET_LIMIT); }
void RASTER_OP::getSrcPixStore(PIX_STORE**) { reportInvalidInvocation(LOC_GET_SOURCE); }

void RASTER_OP::bilinear(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&) {
    reportInvalidInvocation(LOC_BILINEAR);
}

// ---------------------------------------------------------------------------
// Comparison and copies

Boolean RASTER_OP::isEquivalent(const BRED_OP* other) {
    if (!other) return FALSE;
    const auto* raster_op = dynamic_cast<const RASTER_OP*>(other);
    // An op of another class counts as having no colour. It then differs from an op that has one,
    // while an op without a colour leaves the decision to the base comparison.
    COLOR* theirs = raster_op ? raster_op->viewColor() : nullptr;
    if (COLOR* mine = viewColor()) {
        if (!theirs || !mine->isEqual(theirs)) return FALSE;
    } else if (theirs) {
        return FALSE;
    }
    return GRAPHIST_GI_OP::isEquivalent(other);
}

void RASTER_OP::copyTo(BRED_OP* other) {
    ENGINE_ROUTINE;
    auto* raster_op = dynamic_cast<RASTER_OP*>(other);
    if (COLOR* colour = viewColor(); colour && raster_op && raster_op != this) {
        // An existing colour takes the value in place, so the other op's link and its ownership do
        // not change. Without one, the other op gets a duplicate that it owns. A failure returns
        // before the base fields are copied.
        if (COLOR* theirs = raster_op->viewColor()) {
            colour->copyTo(theirs);
        } else {
            COLOR* copy = nullptr;
            colour->duplicate(&copy);
            if (statusFailed()) return;
            raster_op->setColorLink(copy, TRUE);
        }
        if (statusFailed()) return;
    }
    GRAPHIST_GI_OP::copyTo(other);
}

void RASTER_OP::compressedCopyOfRaster(PIX_STORE** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    // The caller must have a raster linked, since it is read without a null test. On failure *out
    // stays null and the unfinished copy is freed.
    PIX_STORE* raster = viewRaster();
    PIX_STORE* copy = newCompressedRaster(LOC_COPY_TO);
    if (!copy) return;
    BBOX box;
    raster->viewBBox(&box);
    // The copy is given the raster's own tile size, so that each captured tile falls on one tile
    // of the copy and clear tiles are not touched.
    std::uint32_t tile_width = 0, tile_height = 0;
    raster->viewTileSize(&tile_width, &tile_height);
    copy->createBlank(static_cast<std::uint32_t>(widthOf(box)), static_cast<std::uint32_t>(heightOf(box)),
                      raster->pixelType(), tile_width, tile_height, 0);
    // copyFrom places a pixel at its source position minus this origin, so a raster starting at
    // (5, 7) has its first pixel copied to (0, 0).
    LONG_POINT origin(box.left, box.top);
    // A stroke's raster holds pixels only in the tiles its dabs reach; the
    // copy's other tiles stay clear as the raster's are.
    if (captured_tiles_.empty()) {
        if (!statusFailed()) copy->copyFrom(raster, box, origin, -1.0f, -1, -1, 0);
    } else {
        for (const BBOX& tile : captured_tiles_) {
            if (statusFailed()) break;
            copy->copyFrom(raster, tile, origin, -1.0f, -1, -1, 0);
        }
    }
    // The level must be set before commit, because commit is what compresses the pixels.
    if (!statusFailed()) copy->setCompressLevel(compressLevelOf(viewCompressionQuality()));
    // Compressed now, so that the copy's file keeps the small form.
    if (!statusFailed()) copy->commit();
    if (statusFailed()) {
        freeStore(copy, FALSE);
        return;
    }
    *out = copy;
}

void RASTER_OP::_copyTo(RASTER_OP* copy) {
    ENGINE_ROUTINE;
    if (!copy || copy == this) return;
    GEOM_COMP* made_clip = nullptr;
    COLOR* made_colour = nullptr;
    EFFECT* made_effect = nullptr;
    PIX_STORE* made_raster = nullptr;
    // Takes back only what this call made: each new object is unlinked from the copy and then
    // deleted, so the copy is not left pointing at freed memory. A colour the copy already had is
    // not listed here, since it was changed in place and still belongs to the copy.
    auto undo = [&]() {
        openLevel();
        if (made_clip) {
            copy->setClipShapeLink(nullptr);
            delete made_clip;
        }
        if (made_colour) {
            copy->setColorLink(nullptr, FALSE);
            delete made_colour;
        }
        if (made_effect) {
            copy->setBuildUpLink(nullptr);
            delete made_effect;
        }
        if (made_raster) {
            copy->setRasterLink(nullptr, FALSE);
            freeStore(made_raster, FALSE);
        }
    };
    GRAPHIST_GI_OP::_copyTo(copy);
    if (statusFailed()) return;
    // The body from the limit box to its end is copied as one block after the base has copied its
    // part. Fields in that range need no line of their own, but the limit box must remain the
    // first of them.
    std::memcpy(copy->viewBody() + LIMIT_BOX_OFFSET, viewBody() + LIMIT_BOX_OFFSET, BODY_SIZE - LIMIT_BOX_OFFSET);
    OP_RASTER_MGR* mgr = viewCopyRasterMgr();
    if (GEOM_COMP* clip = viewClipShape()) {
        // A pixel-mask shape makes its stores with its own manager: the copy's
        // while it duplicates.
        const Boolean swap = clip->isVertexBased() ? FALSE : TRUE;
        OP_RASTER_MGR* previous = nullptr;
        if (swap) {
            clip->viewOpRasterMgr(&previous);
            clip->setOpRasterMgr(mgr);
        }
        Boolean is_new = FALSE;
        clip->duplicate(&made_clip, mgr, &is_new);
        // The shape gets its own manager back before the status is tested, so a failed duplicate
        // does not leave it working with the copy's.
        if (swap) clip->setOpRasterMgr(previous);
        if (statusFailed()) return undo();
        copy->setClipShapeLink(made_clip);
    }
    if (COLOR* colour = viewColor()) {
        if (COLOR* theirs = copy->viewColor()) {
            colour->copyTo(theirs);
        } else {
            colour->duplicate(&made_colour);
            if (!statusFailed()) copy->setColorLink(made_colour, TRUE);
        }
        if (statusFailed()) return undo();
    }
    if (EFFECT* effect = viewBuildUpEffect()) {
        effect->duplicate(&made_effect);
        if (statusFailed()) return undo();
        copy->setBuildUpLink(made_effect);
    }
    if (PIX_STORE* raster = viewRaster()) {
        // The raster goes over in one of three ways. A copy without a manager gets a plain
        // duplicate; with a manager, a scratch raster becomes a new compressed store, and a raster
        // that is not scratch is duplicated through that manager.
        OP_RASTER_MGR* copy_mgr = copy->op_raster_mgr_;
        if (!copy_mgr) raster->duplicate(&made_raster);
        else if (raster_scratch_) compressedCopyOfRaster(&made_raster);
        else raster->duplicate(copy_mgr, &made_raster);
        if (statusFailed() || !made_raster) return undo();
        // The new raster is linked as not scratch, and this clears the captured tiles of the copy:
        // it is read as a whole from now on.
        copy->setRasterLink(made_raster, FALSE);
        // An op set to hand over gives up its raster only once the copy has one of its own.
        // dropRaster also frees the pixel buffer, so this op must capture again before it can
        // paint these pixels.
        if (hand_over_) dropRaster();
    }
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    setPicture(picture);
    // A copy made in fast mode masks its pixels again when it replays at
    // full size (the clone and reveal ops keep theirs).
    const std::int16_t kind = viewKind();
    if (copy->viewRaster() && picture && picture->viewFastModeFactor() > 0 && kind != 8 && kind != 4)
        copy->pixel_buffer_masked_ = FALSE;
}

// ---------------------------------------------------------------------------
// The paste buffer

void RASTER_OP::setPixelBuffer(OP_RASTER_MGR* mgr, char* data, const BBOX& box, Otype type, float opacity,
                               GEOM_COMP* shape, GEOM_INTERP* interp, int right_crop, int bottom_crop) {
    ENGINE_ROUTINE;
    GEOM_COMP* made_clip = nullptr;
    PIX_STORE* cropped = nullptr;
    // Unlinks the new clip before deleting it, so the link does not outlive the shape. A cropped
    // store is freed here only until the op has taken it over, which sets the local pointer to
    // null.
    auto undo = [&]() {
        openLevel();
        if (made_clip && viewClipShape() == made_clip) setClipShapeLink(nullptr);
        delete made_clip;
        freeStore(cropped, TRUE);
    };
    if (shape) {
        // Taken before the old raster is dropped, so an op whose shape cannot be copied still has
        // its pixels.
        made_clip = takeClipShapeFrom(shape, mgr);
        if (!made_clip) return undo();
    }
    dropRaster();
    Boolean scratch = FALSE;
    PIX_STORE* raster = nullptr;
    // With a manager the pixels go to a compressed store, without one to a scratch store. The flag
    // is kept with the link so that the store is later freed in the right way.
    if (mgr) {
        raster = newCompressedRaster(LOC_SET_PIXEL_BUFFER);
    } else {
        raster = newScratchStore(LOC_SET_PIXEL_BUFFER);
        scratch = TRUE;
    }
    if (!raster) return undo();
    setRasterLink(raster, scratch);
    // The raster keeps the op's compression: an op that keeps its pixels
    // uncompressed (-1) replays the same pixels after its file is read again.
    if (!scratch) raster->setCompressLevel(compressLevelOf(viewCompressionQuality()));
    const std::int32_t width = widthOf(box);
    const std::int32_t height = heightOf(box);
    raster->createBlank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), type, 0, 0, 0);
    // The buffer's top-left pixel lands at (0, 0) of the raster; uncropped,
    // the alphas are set as each tile is written (the box is the whole store).
    const bool crops = right_crop > 0 || bottom_crop > 0;
    const BBOX whole(0, 0, width - 1, height - 1);
    if (!statusFailed()) {
        if (crops) raster->writeBuffer(data, whole, PIX_STORE::WRITE_WHOLE);
        else raster->writeBufferWithAlpha(data, whole, opacity);
    }
    if (statusFailed()) return undo();
    if (crops) {
        // Crops are counted from the right and bottom edges: a width of 100 with a right crop of
        // 10 keeps columns 0 to 89. Negative crops count as 0.
        const BBOX kept(0, 0, width - 1 - (right_crop > 0 ? right_crop : 0),
                        height - 1 - (bottom_crop > 0 ? bottom_crop : 0));
        // The data must be read at its full width, so the whole buffer is written first and the
        // kept part then copied to a second store. The full store is dropped once that copy has
        // succeeded.
        cropped = newScratchStore(LOC_SET_PIXEL_BUFFER);
        if (!cropped) return undo();
        cropped->createBlank(static_cast<std::uint32_t>(widthOf(kept)), static_cast<std::uint32_t>(heightOf(kept)),
                             type, 0, 0, 0);
        LONG_POINT origin(0, 0);
        if (!statusFailed()) cropped->copyFrom(raster, kept, origin, -1.0f, -1, -1, 0);
        if (statusFailed()) return undo();
        dropRaster();
        setRasterLink(cropped, TRUE);
        raster = cropped;
        // The op owns the store now. Without this line a later failure would free it in undo while
        // the raster link still points at it.
        cropped = nullptr;
        // The cropped path wrote the pixels without the opacity, so the alphas are set here in one
        // step.
        raster->setUniformAlpha(opacity);
        if (statusFailed()) return undo();
    }
    setOpacity(opacity);
    takeInterpreterFrom(interp);
    if (statusFailed()) return undo();
}

void RASTER_OP::takeInterpreterFrom(GEOM_INTERP* interp) {
    ENGINE_ROUTINE;
    // No interpreter means the op keeps the brush it has.
    if (!interp) return;
    GEOM_INTERP* copy = nullptr;
    interp->duplicate(&copy, nullptr);
    if (statusFailed()) return;
    GEOM_INTERP* previous = viewBrush();
    // The previous brush is freed only when the op owns its links, and not when it is the default
    // fill interpreter, which is shared. The copy already exists by then, so a failed duplicate
    // leaves the old brush linked.
    if (previous && viewLinksOwned() && previous != viewDefaultFillInterp()) delete previous;
    setBrushLink(copy);
}

void RASTER_OP::setPixelStore(OP_RASTER_MGR* mgr, float opacity, PIX_STORE* store, COLOR* colour, GEOM_COMP* shape,
                              GEOM_INTERP* interp) {
    ENGINE_ROUTINE;
    COLOR* made_colour = nullptr;
    // The new colour is unlinked and then deleted, and the clip shape is dropped. A raster that
    // was already replaced does not come back.
    auto undo = [&]() {
        openLevel();
        if (made_colour && viewColor() == made_colour) setColorLink(nullptr, FALSE);
        delete made_colour;
        dropClipShape();
    };
    if (shape) {
        GEOM_COMP* clip = takeClipShapeFrom(shape, mgr);
        if (!clip) return undo();
        // A rectangle reaches one pixel further right and down as the op's
        // shape (the caller's shape is left as it is).
        if (auto* rect = dynamic_cast<RECTANGLE*>(clip)) {
            FLOAT_POINT upper_left, lower_right;
            rect->viewCorners(upper_left, lower_right);
            // Corners (10, 10) and (19, 19) become (10, 10) and (20, 20). Only the op's copy is
            // widened.
            rect->setCorners(upper_left, FLOAT_POINT(lower_right.x + 1.0f, lower_right.y + 1.0f));
            if (statusFailed()) return undo();
        }
    }
    if (colour) {
        colour->duplicate(&made_colour);
        if (statusFailed()) return undo();
        COLOR* previous = viewColor();
        // The duplicate exists at this point, so deleting the op's old colour is possible even if
        // the caller passed that same object.
        if (previous && (colour_owned_ || viewLinksOwned())) delete previous;
        setColorLink(made_colour, TRUE);
    }
    dropRaster();
    if (store) {
        PIX_STORE* raster = nullptr;
        // The store is duplicated, through the manager if there is one, so the caller keeps its
        // own. It is linked as not scratch in both cases.
        if (mgr) store->duplicate(mgr, &raster);
        else store->duplicate(&raster);
        if (statusFailed() || !raster) return undo();
        setRasterLink(raster, FALSE);
    }
    setOpacity(opacity);
    takeInterpreterFrom(interp);
    if (statusFailed()) return undo();
}

// ---------------------------------------------------------------------------
// Acquisition, stroke and painting

void RASTER_OP::_acqData() {
    ENGINE_ROUTINE;
    GEOM_INTERP* interp = viewBrush();
    // Only a live op painting with a brush follows the session's colour. A recorded copy owns its
    // links and must repaint with the colour it was recorded with.
    if (interp && interp->interpKind == GEOM_INTERP_KIND_BRUSH && theSession && !viewLinksOwned()) {
        // The session's colour, borrowed; a colour of the op's own goes.
        COLOR* own = viewColor();
        if (own && colour_owned_) delete own;
        setColorLink(theSession->viewForegroundColor(), FALSE);
    }
    takeSessionBuildUp();
    // A record left from an earlier stroke is ended on its picture before it is deleted, since
    // endToolPaint needs it.
    endStrokePaint();
    delete paint_record_;
    paint_record_ = new (std::nothrow) Rend_Params;
    if (!paint_record_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "RASTER_OP::_acqData( )");
        return;
    }
    Rend_Params& r = *paint_record_;
    const std::uint8_t* body = viewBody();
    // The record holds pointers to the op's brush, shape, colour, attenuator and effect without
    // owning them. They must stay in place until _releaseData or the next _acqData drops the
    // record.
    r.interp = interp;
    r.shape = viewStrokeShape();
    r.whole = body[INVERTED_OFFSET];
    // The op paints its source's pixels (placed when the stroke starts).
    r.source = source_;
    viewOpacity(&r.opacity);
    r.type = 1;
    r.value1 = body[MODE_OFFSET + 2];
    r.value2 = body[MODE_OFFSET + 1];
    r.value3 = body[MODE_OFFSET + 3];
    r.value4 = static_cast<std::uint32_t>(viewBodyInt32(COLOR_OFFSET));
    r.second = viewColor();
    r.attenuator = viewAttenuator();
    r.effect = viewBuildUpEffect();
    r.pix_type = viewBodyInt32(PIXEL_TYPE_OFFSET);
    r.kernel_flag = (viewFlagsWord() & 2) ? 1 : 0;
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    // Remembers the picture on which the record is begun, so that the same picture ends it and
    // paintStroke can refuse to use it on another one.
    record_picture_ = picture;
    if (picture && interp && r.source) {
        picture->beginToolPaint(r);
        // A record that failed to begin is removed at once; paintStroke and endStrokePaint both do
        // nothing without it.
        if (statusFailed()) {
            record_picture_ = nullptr;
            delete paint_record_;
            paint_record_ = nullptr;
            return;
        }
    }
}

void RASTER_OP::endStrokePaint() {
    // begun is cleared after the end, so calling this twice ends the paint only once.
    if (record_picture_ && paint_record_ && paint_record_->begun) {
        record_picture_->endToolPaint(*paint_record_);
        paint_record_->begun = 0;
    }
}

void RASTER_OP::_releaseData() {
    // On a pending failure the picture is not asked to end the paint, but the record is released
    // in either case.
    if (!statusFailed()) endStrokePaint();
    record_picture_ = nullptr;
    delete paint_record_;
    paint_record_ = nullptr;
}

void RASTER_OP::noteConstructionBegin(const LONG_POINT& point, GEOM_COMP** shape) {
    ENGINE_ROUTINE;
    // The flag goes up again only on the last line. After a return in between, _perform does not
    // take the stroke road with a half-prepared source.
    stroke_in_progress_ = FALSE;
    GRAPHIST_GI_OP::noteConstructionBegin(point, shape);
    if (statusFailed()) return;
    PIX_STORE* store = nullptr;
    // The subclass supplies three things in a fixed order: the store to read from, the offset from
    // source to picture, and the box that limits the stroke. Each step is checked before the next
    // one runs.
    getSrcPixStore(&store);
    if (statusFailed()) return;
    source_store_ = store;
    getOffset(point, source_offset_);
    if (statusFailed()) return;
    getLimitBBox(point, stroke_limit_);
    if (statusFailed()) return;
    // The source's pixel (0, 0) is placed at the offset: with an offset of (30, 0), the source
    // pixel at x 70 paints at x 100 of the picture.
    source_->setPixStore(source_store_);
    source_->positionX = source_offset_.x;
    source_->positionY = source_offset_.y;
    PICTURE* picture = viewPicture();
    source_mode_ = picture && source_store_ && source_store_ == picture->viewDisplayStore() ? SOURCE_MODE_DISPLAY
                                                                                            : SOURCE_MODE_OTHER;
    // The picture's replay box is narrowed to the stroke's limit here and set back to the whole
    // picture in noteConstructionEnd.
    if (picture) picture->setReplayBBox(stroke_limit_);
    stroke_in_progress_ = TRUE;
}

void RASTER_OP::noteConstructionEnd() {
    ENGINE_ROUTINE;
    source_mode_ = SOURCE_MODE_OTHER;
    auto fail = [this]() { stroke_in_progress_ = FALSE; };
    GRAPHIST_GI_OP::noteConstructionEnd();
    if (statusFailed()) return fail();
    GEOM_COMP* stroke = viewStrokeShape();
    GEOM_INTERP* interp = viewBrush();
    if (!stroke || !interp || !source_store_) return fail();
    // The brush must have the finished stroke as its shape before it is asked for its box, which
    // then covers what the stroke painted.
    interp->setShape(stroke);
    BBOX box;
    interp->viewOpBBox(box);
    if (statusFailed()) return fail();
    // Turns the box from picture into source coordinates by taking the offset off: left 100 with
    // an offset of 30 reads the source from 70.
    box = BBOX(box.top - source_offset_.y, box.left - source_offset_.x, box.right - source_offset_.x,
               box.bottom - source_offset_.y);
    if (interp->interpKind == GEOM_INTERP_KIND_BRUSH) {
        float tip_width = 0.0f, tip_height = 0.0f;
        if (auto* tip = dynamic_cast<BRUSH*>(interp)) tip->viewSize(tip_width, tip_height);
        setBrushSize(tip_width, tip_height);
    }
    // The op needs its own copy of the stroke, because the live stroke shape is only borrowed and
    // capture clears that link.
    if (!takeClipShapeFrom(stroke, nullptr)) return fail();
    dropRaster();
    PIX_STORE* raster = newScratchStore("RASTER_OP::noteConstructionEnd( )");
    if (!raster) return fail();
    setRasterLink(raster, TRUE);
    raster->createBlank(static_cast<std::uint32_t>(widthOf(box)), static_cast<std::uint32_t>(heightOf(box)),
                        source_store_->pixelType(), 0, 0, 0);
    if (statusFailed()) return fail();
    // Each way out after this succeeds must close the source store again; the failure branches
    // first open a new status level so that the close runs apart from the failure.
    source_store_->open(TRUE);
    if (statusFailed()) return fail();
    LONG_POINT origin(box.left, box.top);
    // Only the raster's tiles the dabs reach hold the source's pixels; the
    // rest stay clear (no dab of the stroke reads them). A tip whose dabs
    // cannot be walked takes the whole box.
    std::vector<BBOX> tiles;
    if (interp->interpKind == GEOM_INTERP_KIND_BRUSH) {
        // Adding the offset back gives the raster's top-left corner in picture coordinates, which
        // is where the brush's dabs are measured.
        const LONG_POINT placed(origin.x + source_offset_.x, origin.y + source_offset_.y);
        tilesUnderDabs(interp, stroke, raster, placed, &tiles);
    }
    if (statusFailed()) {
        openLevel();
        source_store_->close(TRUE);
        return fail();
    }
    if (tiles.empty()) {
        raster->copyFrom(source_store_, box, origin, 1.0f, -1, -1, 2);
    } else {
        for (const BBOX& tile : tiles) {
            if (statusFailed()) break;
            // A tile's box counts from the raster's corner, so the origin is added to find it in
            // the source. copyFrom takes the same origin off again, and the pixels land in the
            // tile they were listed for.
            const BBOX from(tile.top + origin.y, tile.left + origin.x, tile.right + origin.x, tile.bottom + origin.y);
            raster->copyFrom(source_store_, from, origin, 1.0f, -1, -1, 2);
        }
        // This must come after setRasterLink, which clears the list. compressedCopyOfRaster later
        // copies just these tiles.
        if (!statusFailed()) captured_tiles_ = std::move(tiles);
    }
    PICTURE* picture = viewPicture();
    if (picture) {
        BBOX whole;
        picture->viewBBox(&whole);
        picture->setReplayBBox(whole);
    }
    stroke_in_progress_ = FALSE;
    if (statusFailed()) {
        openLevel();
        source_store_->close(TRUE);
        return;
    }
    source_store_->close(TRUE);
}

void RASTER_OP::tilesUnderDabs(GEOM_INTERP* interp, GEOM_COMP* stroke, PIX_STORE* raster, const LONG_POINT& origin,
                               std::vector<BBOX>* tiles) {
    ENGINE_ROUTINE;
    // The list starts empty, and an early return leaves it so; without a failed status, the caller
    // then copies the whole box.
    tiles->clear();
    // A copy of the tip walks the stroke, so that the tip's own pass is left
    // as the paint left it.
    GEOM_INTERP* walker = nullptr;
    interp->duplicate(&walker, nullptr);
    if (statusFailed() || !walker) return;
    std::unique_ptr<GEOM_INTERP> owner(walker);
    std::uint32_t rows = 0, columns = 0;
    raster->viewTileCounts(&rows, &columns);
    if (rows == 0 || columns == 0) return;
    // One byte per tile, row after row: in a grid of 10 columns, row 2 and column 3 is entry 23.
    // Dabs overlap heavily, and marking keeps a tile from being listed more than once.
    std::vector<std::uint8_t> touched(std::size_t(rows) * columns, 0);
    PIX_VEC_LIST list(1u << 16, GRAY8);
    if (statusFailed()) return;
    walker->setShape(stroke);
    walker->initForInterpreting(1);
    if (statusFailed()) return;
    BBOX roi;
    // The walker's region of interest is the stroke's full box, so no dab is left out for lying
    // outside the part painted last.
    walker->viewOpBBox(roi);
    walker->setROI(roi);
    Boolean complete = FALSE;
    while (!complete && !statusFailed()) {
        // Emptied before each step, so that the box read afterwards belongs to this step's dab
        // alone and not to the dabs so far.
        list.clear();
        walker->interpretGeom(&list, &complete, TRUE);
        if (statusFailed()) break;
        const BBOX dab = list.viewBBox();
        // A step may yield no pixels. The loop still ends properly, because complete was set by
        // the step and is tested next.
        if (dab.isEmpty()) continue;
        // The dab's box in the raster (the picture's origin minus the raster's
        // place), with a margin for the resampling of
        // a transform and the reduced copies of fast mode.
        constexpr std::int32_t MARGIN = 8;
        // With the raster's corner at x 90, a dab from 100 to 120 covers 2 to 38 here: 10 to 30
        // plus the margin of 8 on both sides.
        const BBOX in_raster(dab.top - origin.y - MARGIN, dab.left - origin.x - MARGIN, dab.right - origin.x + MARGIN,
                             dab.bottom - origin.y + MARGIN);
        // The end values of -1 make both loops run zero times unless viewTileRange fills in a
        // range.
        std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
        raster->viewTileRange(in_raster, &r0, &c0, &r1, &c1);
        for (std::int32_t r = r0; r <= r1; ++r)
            for (std::int32_t c = c0; c <= c1; ++c) touched[std::size_t(r) * columns + std::size_t(c)] = 1;
    }
    walker->endInterpreting();
    if (statusFailed()) {
        tiles->clear();
        return;
    }
    BBOX whole;
    raster->viewBBox(&whole);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            if (!touched[std::size_t(r) * columns + c]) continue;
            BBOX tile;
            raster->viewTileBBox(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &tile);
            BBOX kept;
            // Tiles at the right and bottom edges may reach past the raster, so each is cut to it
            // before it is used as a copy box.
            tile.intersect(whole, kept);
            if (!kept.isEmpty()) tiles->push_back(kept);
        }
    }
}

void RASTER_OP::noteConstructionFailure() {
    source_mode_ = SOURCE_MODE_DISPLAY;
    stroke_in_progress_ = FALSE;
    GRAPHIST_GI_OP::noteConstructionFailure();
}

void RASTER_OP::_perform() {
    ENGINE_ROUTINE;
    // Done on all three roads, so that the build-up is up to date before pixels are painted.
    takeSessionBuildUp();
    // The order of the tests matters: an op that owns its links is a recorded copy and replays
    // what it holds. Otherwise a stroke under way paints its next part, and what remains is a
    // single pass over the selection.
    if (viewLinksOwned()) return replay();
    if (stroke_in_progress_) return paintStroke();
    capture();
}

void RASTER_OP::capture() {
    ENGINE_ROUTINE;
    // Shapes from an earlier pass go first, so the early returns below leave none of them behind.
    dropClipShape();
    dropWorkShape();
    setStrokeShapeLink(nullptr);  // the live op's stroke shape is borrowed
    GEOM_INTERP* interp = viewBrush();
    PICTURE* picture = viewPicture();
    if (!interp || !picture) return;
    if (interp->interpKind == GEOM_INTERP_KIND_BORDER) {
        reportError(RASTER_OP_BORDER_CLONE, MSG_RASTER_OP_BORDER_CLONE, LOC_PERFORM);
        return;
    }
    SELECTION* selection = picture->viewSelection();
    REGION* region = nullptr;
    // Mode 1 takes the selection's region and mode 2 the region of its first lens. In another mode
    // the user has already been told by the prompt, so the error carries an empty text and only
    // stops the operation.
    if (selection->viewMode() == 1) {
        region = selection->viewRegion();
    } else if (selection->viewMode() == 2) {
        if (LENS* lens = selection->viewFirstLens()) region = lens->viewRegion();
    } else {
        askUser(STR_SELECTION_NOT_SUPPORTED, MSG_SELECTION_NOT_SUPPORTED, USER_PROMPT_BUTTONS::Ok);
        reportError(STATUS_SILENT, "", LOC_PERFORM);
        return;
    }
    // With no shape selected there is nothing to capture, and the method ends without an error and
    // before the progress display begins.
    if (!region || !region->viewShape()) return;
    if (theSession) theSession->progressBegin();
    if (theSession) theSession->progressReport(0.05f);
    // From here on each failure must leave through this function: it drops what was captured so
    // far and closes the progress display opened above.
    auto fail = [this]() {
        openLevel();
        dropRaster();
        dropPixelBuffer();
        dropClipShape();
        dropWorkShape();
        if (theSession) theSession->progressEnd();
    };
    if (statusFailed()) return fail();
    // The clip shape.
    GEOM_COMP* clip = nullptr;
    OP_RASTER_MGR* session_mgr = nullptr;
    picture->viewOpRasterMgr(&session_mgr);
    if (viewInvertedFlag()) {
        // The whole picture: its frame.
        BBOX whole;
        picture->viewBBox(&whole);
        // Box edges are inclusive while the rectangle's corner lies one past them, so a picture
        // with right edge 99 gets a corner at 100.
        clip = RECTANGLE::create(LONG_POINT(whole.left, whole.top), LONG_POINT(whole.right + 1, whole.bottom + 1));
        if (!clip) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PERFORM);
    } else {
        GEOM_COMP* shape = region->viewShape();
        const std::int32_t soft = region->viewSoftEdge();
        // Half the soft edge, rounded up, so the mask has room for the part outside the shape: 5
        // gives 3, 4 gives 2 and 0 gives 0.
        const std::int32_t grow = (soft + 1) / 2;
        if (viewKind() == 80) {
            BBOX limit;
            viewLimitBBox(limit);
            BBOX shape_box;
            shape->viewBBox(shape_box);
            BBOX kept;
            limit.intersect(shape_box, kept);
            // A rectangle is made only when the limit box really cuts the shape. It stands for a
            // vertex-based shape without a soft edge; the two mask branches below replace it.
            if (kept != shape_box) {
                clip = RECTANGLE::create(LONG_POINT(kept.left, kept.top), LONG_POINT(kept.right, kept.bottom));
                if (!clip) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PERFORM);
            }
        }
        if (statusFailed()) return fail();
        if (!shape->isVertexBased()) {
            OP_RASTER_MGR* previous = nullptr;
            shape->viewOpRasterMgr(&previous);
            shape->setOpRasterMgr(session_mgr);
            Boolean is_new = FALSE;
            GEOM_COMP* copy = nullptr;
            shape->duplicate(&copy, session_mgr, &is_new);
            // The manager is put back before the status test, so the selection's shape returns to
            // its own manager even if the duplicate failed.
            shape->setOpRasterMgr(previous);
            if (!statusFailed()) {
                delete clip;
                clip = copy;
                if (auto* mask = dynamic_cast<PIX_MAP*>(clip)) mask->expandBy(grow);
            }
        } else if (soft > 0) {
            PIX_MAP* mask = nullptr;
            region->ensurePixMap(&mask, FALSE);
            if (!statusFailed() && mask) {
                delete clip;
                clip = mask;
                mask->expandBy(grow);
            }
        } else if (!clip) {
            Boolean is_new = FALSE;
            shape->duplicate(&clip, nullptr, &is_new);
        }
    }
    // Linked before the status is tested, because fail knows only the op's links: this is how a
    // clip made before the failure gets deleted.
    if (clip) setClipShapeLink(clip);
    if (statusFailed() || !clip) return fail();
    clip->resetTransformMatrix();
    Boolean is_new = FALSE;
    // The op keeps a second, separate copy of the clip as its work shape. If the duplicate fails,
    // the pointer is cleared so that dropWorkShape has nothing to delete.
    clip->duplicate(&work_shape_, nullptr, &is_new);
    if (statusFailed()) {
        work_shape_ = nullptr;
        return fail();
    }
    // The raster: the source's pixels under the clip shape.
    dropRaster();
    dropPixelBuffer();
    PIX_STORE* raster = newScratchStore(LOC_PERFORM);
    if (!raster) return fail();
    setRasterLink(raster, TRUE);
    FLOAT_BBOX float_box;
    clip->viewBBox(float_box);
    // Left and top are cut to whole numbers and right and bottom are moved on by one, so that
    // partly covered pixels are included: 10.4 to 20.7 becomes 10 to 21, 12 pixels wide.
    BBOX box(static_cast<std::int32_t>(float_box.top), static_cast<std::int32_t>(float_box.left),
             static_cast<std::int32_t>(float_box.right) + 1, static_cast<std::int32_t>(float_box.bottom) + 1);
    if (theSession) theSession->progressReport(0.1f);
    PIX_STORE* source = nullptr;
    getSrcPixStore(&source);
    if (statusFailed() || !source) return fail();
    source_store_ = source;
    raster->createBlank(static_cast<std::uint32_t>(widthOf(box)), static_cast<std::uint32_t>(heightOf(box)),
                        source->pixelType(), 0, 0, 0);
    if (statusFailed()) return fail();
    const FLOAT_BBOX region_box = region->viewBBox();
    // The middle of the region serves as the point that a stroke would give getOffset: edges 10
    // and 21 give 15, since the halves are dropped.
    const LONG_POINT centre((static_cast<std::int32_t>(region_box.left) + static_cast<std::int32_t>(region_box.right)) / 2,
                            (static_cast<std::int32_t>(region_box.top) + static_cast<std::int32_t>(region_box.bottom)) / 2);
    getOffset(centre, source_offset_);
    if (statusFailed()) return fail();
    if (theSession) theSession->progressReport(0.3f);
    // The clip's box seen from the source, as in noteConstructionEnd. Size and order of edges are
    // unchanged, so it fills the raster exactly.
    const BBOX source_box(box.top - source_offset_.y, box.left - source_offset_.x, box.right - source_offset_.x,
                          box.bottom - source_offset_.y);
    LONG_POINT origin(source_box.left, source_box.top);
    raster->copyFrom(source, source_box, origin, -1.0f, -1, -1, 0);
    if (statusFailed()) return fail();
    // In fast mode the pixel buffer is built at the reduction (unmasked);
    // otherwise it is a duplicate of the raster.
    const std::int32_t factor = picture->viewFastModeFactor();
    if (factor >= 2) {
        setScaleFactor(factor);
        if (statusFailed()) return fail();
    }
    // If setScaleFactor has already built a buffer, that one is kept. The duplicate gives the mask
    // a store of its own, so the raster keeps the alphas it was captured with.
    if (!pixel_buffer_) {
        raster->duplicate(&pixel_buffer_);
        if (statusFailed()) {
            pixel_buffer_ = nullptr;
            return fail();
        }
    }
    // The pixel buffer's alpha: the region layer's over the box, multiplied
    // into it under an overlay layer, else replacing it.
    picture->rebuildRegionLayerAlpha(box);
    PIX_STORE* mask = nullptr;
    picture->viewRegionMaskStore(&mask);
    if (statusFailed() || !mask) return fail();
    // The mask is read in picture coordinates, unlike the raster, which was read in the source's;
    // this origin brings the box to (0, 0) of the buffer.
    LONG_POINT mask_origin(box.left, box.top);
    if (picture->hasOverlayLayer()) pixel_buffer_->multiplyAlpha(mask, box, mask_origin);
    else pixel_buffer_->copyFrom(mask, box, mask_origin, -1.0f, 0, 0, 0);
    if (statusFailed()) return fail();
    // Tells later users of the buffer that the region's alpha is already in it; _copyTo clears the
    // copy's flag when it must be masked again.
    pixel_buffer_masked_ = TRUE;
    source_busy_ = FALSE;
    if (theSession) theSession->progressReport(0.8f);
    if (statusFailed()) return fail();
    float opacity = 0;
    viewOpacity(&opacity);
    // A clip op whose mode byte 1 is 0 captures its pixels but paints nothing, and neither does an
    // op with opacity 0. The raster and the clip shape are kept in both cases.
    const Boolean quiet_clip = viewClassId() == CLIP_OP_CLASS_ID && viewModeByte(1) == 0 ? TRUE : FALSE;
    if (!quiet_clip && opacity != 0.0f) {
        // A fast-mode picture paints a mask through its copy at the
        // reduction, over the same box.
        std::unique_ptr<GEOM_COMP> scaled;
        if (factor >= 2 && !clip->isVertexBased()) {
            scaled.reset(scaledForFastMode(clip, box, factor));
            if (!scaled) return fail();
            interp->setShape(scaled.get());
        }
        // The masked buffer stands in for the source during the call and is placed at the clip's
        // corner, because its pixels were already moved to start at (0, 0).
        source_->setPixStore(pixel_buffer_);
        source_->positionX = box.left;
        source_->positionY = box.top;
        const std::uint8_t* body = viewBody();
        picture->render(1, interp, scaled ? scaled.get() : clip, viewInvertedFlag(),
                        viewBodyInt32(PIXEL_TYPE_OFFSET), source_, opacity, body[MODE_OFFSET + 2],
                        body[MODE_OFFSET + 1], body[MODE_OFFSET + 3], viewBodyInt32(COLOR_OFFSET), viewColor(),
                        viewAttenuator(), nullptr, 1, 0, 0);
        // Cleared before the status is tested: on failure the pixel buffer is freed, and the
        // source must not go on pointing at it.
        source_->setPixStore(nullptr);
        if (statusFailed()) return fail();
    }
    if (factor >= 2) {
        // The reduction was set for this painting only; the op goes back to factor 1 before it is
        // recorded or performed again.
        setScaleFactor(1);
        if (statusFailed()) return fail();
    }
    if (theSession) theSession->progressReport(0.9f);
    if (theSession) theSession->progressEnd();
}

void RASTER_OP::paintStroke() {
    ENGINE_ROUTINE;
    // A clip from an earlier pass would take precedence over the stroke shape in viewShapeInForce,
    // so it goes before the stroke is painted.
    dropClipShape();
    float opacity = 0;
    viewOpacity(&opacity);
    PICTURE* picture = viewPicture();
    if (opacity == 0.0f || !picture) return;
    // In source brush mode each call passes the brush settings and renders the present stroke
    // shape with the op's current fields, without the prepared record.
    if (source_brush_mode_) {
        const std::uint8_t* body = viewBody();
        // The brush is told FALSE when the op paints its stroke as a whole and TRUE otherwise.
        passBrushMode(viewBrush(), paints_whole_stroke_ ? FALSE : TRUE);
        if (paints_dab_by_dab_ && viewBrush()) viewBrush()->onePlopAtATime = 1;
        picture->render(1, viewBrush(), viewStrokeShape(), viewInvertedFlag(), viewBodyInt32(PIXEL_TYPE_OFFSET),
                        source_, opacity, body[MODE_OFFSET + 2], body[MODE_OFFSET + 1], body[MODE_OFFSET + 3],
                        viewBodyInt32(COLOR_OFFSET), viewColor(), viewAttenuator(), viewBuildUpInForce(), 0, 0, 0);
    } else {
        // The usual road reuses the record begun in _acqData. If there is none, or it was begun on
        // another picture, nothing is painted.
        if (paint_record_ && record_picture_ == picture) picture->paintPrepared(*paint_record_);
    }
}
