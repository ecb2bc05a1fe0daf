// RASTER_OP: the data, the ownership, copying and the paste buffer of the
// operation that carries pixels through a lens.
#include "engine/model/ops/raster_op.h"

#include <cstring>
#include <new>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/effects/effect.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_CONSTRUCTOR = "RASTER_OP::RASTER_OP()";
constexpr const char* LOC_BILINEAR =
    "RASTER_OP::bilinear( const LONG_POINT& ul_pt, const LONG_POINT& ur_pt, const LONG_POINT& ll_pt, const "
    "LONG_POINT& lr_pt )";
constexpr const char* LOC_GET_OFFSET = "RASTER_OP::getOffset( const LONG_POINT&, LONG_POINT& )";
constexpr const char* LOC_GET_LIMIT = "RASTER_OP::getLimitBBox( const LONG_POINT&, BBOX& )";
constexpr const char* LOC_GET_SOURCE = "RASTER_OP::getSrcPixStore( PIX_STORE ** )";
constexpr const char* LOC_COPY_TO = "RASTER_OP::_copyTo(RASTER_OP*)";
constexpr const char* LOC_SET_PIXEL_BUFFER =
    "RASTER_OP::setPixelBuffer( OP_RASTER_MGR *, char*, const BBOX&,             Otype, float , PIX_STORE *, "
    "GEOM_COMP *, GEOM_INTERP *, int, int )";

// The class of the stores kept compactly in an object file (made through the
// class factory: the class lives in a higher layer).
constexpr Otype COMPRESSED_RASTER_CLASS_ID = 320;

// The compression level of a JPEG quality (0..100): the coarsest level whose
// quality is not below the one asked (levels 0..3 keep 100, 64, 10 and 2);
// -1 for a negative quality (raw).
std::int32_t compressLevelOf(std::int32_t quality) noexcept {
    if (quality < 0) return -1;
    if (quality > 64) return 0;
    if (quality > 10) return 1;
    if (quality > 2) return 2;
    return 3;
}

// A new COMPRESSED_RASTER, free-standing; null with 1 reported when it
// cannot be made.
PIX_STORE* newCompressedRaster(const char* location) {
    PERS_LOAD_CONSTRUCTOR make = PERS_CLASS_FACTORY::viewLoadConstructor(COMPRESSED_RASTER_CLASS_ID);
    PERS_OBJECT* made =
        make ? make(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, COMPRESSED_RASTER_CLASS_ID), 0, 0) : nullptr;
    auto* store = dynamic_cast<PIX_STORE*>(made);
    if (!store || statusFailed()) {
        if (statusFailed()) openLevel();
        delete made;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    return store;
}

// A new store of the session's scratch manager (listed there; the caller
// owns it); null with the failure reported.
PIX_STORE* newScratchStore(const char* location) {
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

// Frees a store: reset first, and off the scratch manager's list when it is
// one of its stores.
void freeStore(PIX_STORE* store, Boolean scratch) noexcept {
    if (!store) return;
    if (statusFailed()) openLevel();
    store->removeData();
    if (scratch && theSession) {
        SCRATCH_MANAGER* manager = nullptr;
        theSession->viewScratchManager(&manager);
        if (manager) manager->removeSimpleStore(store);
    }
    if (statusFailed()) clearError();
    delete store;
}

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
    if (PERS_OBJECT_FILE* file = viewFile()) {
        file->viewOpRasterMgr(&op_raster_mgr_);
    } else {
        setLinkAt(COLOR_LINK, nullptr);
        setLinkAt(BUILD_UP_LINK, nullptr);
        setCompressionQuality(-1);
    }
    source_ = new (std::nothrow) SOURCE_RASTER;
    if (!source_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        return;
    }
    source_->positionX = 0;
    source_->positionY = 0;
    source_mode_ = SOURCE_MODE_OTHER;
    setShapeAlphaStale(TRUE);
}

RASTER_OP::~RASTER_OP() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    delete source_;
    source_ = nullptr;
    delete paint_record_;
    paint_record_ = nullptr;
    dropWorkShape();
    dropPixelBuffer();
    // An op its file unloads leaves its links to the file.
    if (isUnloaded() || !viewBody()) return;
    dropClipShape();
    dropRaster();
    COLOR* colour = viewColor();
    if (colour && (viewLinksOwned() || colour_owned_)) delete colour;
    setColorLink(nullptr, FALSE);
    EFFECT* effect = viewBuildUpEffect();
    if (effect && viewLinksOwned()) delete effect;
    setBuildUpLink(nullptr);
}

void RASTER_OP::VERSION_CONTROL(Otype object_type, std::uint32_t body_size, std::uint32_t link_size) {
    ENGINE_ROUTINE;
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
GEOM_COMP* RASTER_OP::viewShapeInForce() const noexcept {
    GEOM_COMP* clip = viewClipShape();
    return clip ? clip : viewStrokeShape();
}

void RASTER_OP::setColorLink(COLOR* colour, Boolean owned) noexcept {
    setLinkAt(COLOR_LINK, colour);
    colour_owned_ = colour ? owned : FALSE;
}
void RASTER_OP::setClipShapeLink(GEOM_COMP* shape) noexcept { setLinkAt(CLIP_SHAPE_LINK, shape); }
void RASTER_OP::setRasterLink(PIX_STORE* store, Boolean scratch) noexcept {
    setLinkAt(RASTER_LINK, store);
    raster_scratch_ = store ? scratch : FALSE;
}
void RASTER_OP::setBuildUpLink(EFFECT* effect) noexcept { setLinkAt(BUILD_UP_LINK, effect); }

void RASTER_OP::dropRaster() noexcept {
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

void RASTER_OP::viewPaintSettings(GEOM_INTERP** interp, float* opacity, COLOR** colour) const noexcept {
    *interp = viewBrush();
    viewOpacity(opacity);
    *colour = viewColor();
}

void RASTER_OP::setColor(COLOR* colour) {
    ENGINE_ROUTINE;
    if (!colour) return;
    COLOR* copy = nullptr;
    colour->duplicate(&copy);
    if (statusFailed()) return;
    COLOR* previous = viewColor();
    if (previous && previous != copy && (colour_owned_ || viewLinksOwned())) delete previous;
    setColorLink(copy, TRUE);
}

// ---------------------------------------------------------------------------
// Limit box and the subclass contract

void RASTER_OP::moveLimitBBox(const LONG_POINT& point) {
    BBOX box;
    viewLimitBBox(box);
    box.left += point.x;
    box.right += point.x;
    box.top += point.y;
    box.bottom += point.y;
    setLimitBBox(box);
}

void RASTER_OP::viewLimitBBox(BBOX& box) const {
    box = BBOX(viewBodyInt32(LIMIT_BOX_OFFSET), viewBodyInt32(LIMIT_BOX_OFFSET + 4),
               viewBodyInt32(LIMIT_BOX_OFFSET + 8), viewBodyInt32(LIMIT_BOX_OFFSET + 12));
}

void RASTER_OP::setLimitBBox(const BBOX& box) {
    setBodyInt32(LIMIT_BOX_OFFSET, box.top);
    setBodyInt32(LIMIT_BOX_OFFSET + 4, box.left);
    setBodyInt32(LIMIT_BOX_OFFSET + 8, box.right);
    setBodyInt32(LIMIT_BOX_OFFSET + 12, box.bottom);
}

void RASTER_OP::getOffset(const LONG_POINT&, LONG_POINT&) { reportInvalidInvocation(LOC_GET_OFFSET); }
void RASTER_OP::getLimitBBox(const LONG_POINT&, BBOX&) { reportInvalidInvocation(LOC_GET_LIMIT); }
void RASTER_OP::getSrcPixStore(PIX_STORE**) { reportInvalidInvocation(LOC_GET_SOURCE); }

void RASTER_OP::bilinear(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&) {
    reportInvalidInvocation(LOC_BILINEAR);
}

// The accumulated transform of the working copies comes with the geometry
// of the op: until then key frames move nothing of the op's own.
void RASTER_OP::_interpolate(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float, const float[3][3]) {}
Boolean RASTER_OP::hasTransformChange(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*) { return FALSE; }
void RASTER_OP::takeTransformFrom(PERS_OBJECT_FILE*) {}

// ---------------------------------------------------------------------------
// Comparison and copies

Boolean RASTER_OP::isEquivalent(const BRED_OP* other) {
    if (!other) return FALSE;
    const auto* raster_op = dynamic_cast<const RASTER_OP*>(other);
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
    PIX_STORE* raster = viewRaster();
    PIX_STORE* copy = newCompressedRaster(LOC_COPY_TO);
    if (!copy) return;
    BBOX box;
    raster->viewBBox(&box);
    std::uint32_t tile_width = 0, tile_height = 0;
    raster->viewTileSize(&tile_width, &tile_height);
    copy->createBlank(static_cast<std::uint32_t>(widthOf(box)), static_cast<std::uint32_t>(heightOf(box)),
                      raster->pixelType(), tile_width, tile_height, 0);
    LONG_POINT origin(box.left, box.top);
    if (!statusFailed()) copy->copyFrom(raster, box, origin, -1.0f, -1, -1, 0);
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
        OP_RASTER_MGR* copy_mgr = copy->op_raster_mgr_;
        if (!copy_mgr) raster->duplicate(&made_raster);
        else if (raster_scratch_) compressedCopyOfRaster(&made_raster);
        else raster->duplicate(copy_mgr, &made_raster);
        if (statusFailed() || !made_raster) return undo();
        copy->setRasterLink(made_raster, FALSE);
        if (hand_over_) dropRaster();
    }
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    setPicture(picture);
}

// ---------------------------------------------------------------------------
// The paste buffer

void RASTER_OP::setPixelBuffer(OP_RASTER_MGR* mgr, char* data, const BBOX& box, Otype type, float opacity,
                               GEOM_COMP* shape, GEOM_INTERP* interp, int right_crop, int bottom_crop) {
    ENGINE_ROUTINE;
    GEOM_COMP* made_clip = nullptr;
    PIX_STORE* cropped = nullptr;
    auto undo = [&]() {
        openLevel();
        if (made_clip && viewClipShape() == made_clip) setClipShapeLink(nullptr);
        delete made_clip;
        freeStore(cropped, TRUE);
    };
    if (shape) {
        Boolean is_new = FALSE;
        shape->duplicate(&made_clip, mgr, &is_new);
        if (statusFailed()) return undo();
        dropClipShape();
        setClipShapeLink(made_clip);
    }
    dropRaster();
    Boolean scratch = FALSE;
    PIX_STORE* raster = nullptr;
    if (mgr) {
        raster = newCompressedRaster(LOC_SET_PIXEL_BUFFER);
    } else {
        raster = newScratchStore(LOC_SET_PIXEL_BUFFER);
        scratch = TRUE;
    }
    if (!raster) return undo();
    setRasterLink(raster, scratch);
    const std::int32_t width = widthOf(box);
    const std::int32_t height = heightOf(box);
    raster->createBlank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), type, 0, 0, 0);
    // The buffer's top-left pixel lands at (0, 0) of the raster.
    if (!statusFailed()) raster->writeBuffer(data, BBOX(0, 0, width - 1, height - 1), PIX_STORE::WRITE_WHOLE);
    if (statusFailed()) return undo();
    if (right_crop > 0 || bottom_crop > 0) {
        const BBOX kept(0, 0, width - 1 - (right_crop > 0 ? right_crop : 0),
                        height - 1 - (bottom_crop > 0 ? bottom_crop : 0));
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
        cropped = nullptr;
    }
    raster->setUniformAlpha(opacity);
    if (statusFailed()) return undo();
    setOpacity(opacity);
    if (interp) {
        GEOM_INTERP* copy = nullptr;
        interp->duplicate(&copy, nullptr);
        if (statusFailed()) return undo();
        GEOM_INTERP* previous = viewBrush();
        if (previous && viewLinksOwned() && previous != viewDefaultFillInterp()) delete previous;
        setBrushLink(copy);
    }
}
