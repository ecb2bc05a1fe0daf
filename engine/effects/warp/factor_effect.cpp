// FACTOR_EFFECT (the rules are in the header).
#include "engine/effects/warp/factor_effect.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/effects/warp/warp_store_pass.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

// Runs a warp over a whole area by way of a scratch work store, and holds the factor handling that
// derived effects share. setAttributes clips the area and makes the store, _perform lets
// _warpStore change it, and _updateByStore writes it back to the picture. The copy of the source
// into the store may be put off: unfilled_ then holds the box still owed, and either
// warpFromSource or _perform settles it. The store lives from setAttributes to the end of
// _perform, and dropWorkStore may be called at any point between.
constexpr const char* LOC_SET_ATTRIBUTES = "FACTOR_EFFECT::setAttributes( const BBOX&, const BBOX&, Boolean, Boolean )";
constexpr const char* LOC_PERFORM = "FACTOR_EFFECT::_perform( )";

// The store closed on a fresh level (the failure pending stays).
void closeAfterFailure(PIX_STORE* store) {
    ENGINE_ROUTINE;
    openLevel();
    store->close(FALSE);
}

}  // namespace

FACTOR_EFFECT::FACTOR_EFFECT(const ImplConstr& ic) : TRANSFORM_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // A loaded effect keeps its stored factor; only a new one with a body gets the default.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setFactor(NEW_FACTOR);
}

FACTOR_EFFECT::~FACTOR_EFFECT() { dropWorkStore(); }

void FACTOR_EFFECT::dropWorkStore() noexcept {
    // Cleared even when there is no store, since a pending box means nothing without the store it
    // was meant for.
    unfilled_ = BBOX();
    if (!work_store_) return;
    PIX_STORE* store = work_store_;
    // The member is emptied before the store is deleted, so a repeated call finds nothing to free.
    work_store_ = nullptr;
    if (theSession) {
        theSession->deleteScratchStore(store);
    } else {
        delete store;
    }
}

BBOX FACTOR_EFFECT::scaledBox(const BBOX& box, std::int32_t scale) noexcept {
    if (box.isEmpty()) return BBOX();
    // Each edge is multiplied by the single precision reciprocal and cut towards zero on its own:
    // at scale 4, edges 10 and 30 become 2 and 7. A scale below 1 counts as 1.
    const float f = 1.0f / static_cast<float>(std::max(scale, 1));
    const auto cut = [f](std::int32_t v) { return static_cast<std::int32_t>(static_cast<float>(v) * f); };
    return BBOX(cut(box.top), cut(box.left), cut(box.right), cut(box.bottom));
}

void FACTOR_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    // A store left from an earlier run was made for the earlier source, so it goes before the base
    // takes the new one.
    dropWorkStore();
    TRANSFORM_EFFECT::initEffect(store, type);
}

void FACTOR_EFFECT::releaseBuffers() {
    ENGINE_ROUTINE;
    // The shape is only forgotten here, not deleted; this class does not own it.
    area_shape_ = nullptr;
    dropWorkStore();
    TRANSFORM_EFFECT::releaseBuffers();
}

EFFECT* FACTOR_EFFECT::newWorkerCopy() {
    EFFECT* copy = EFFECT::newWorkerCopy();
    // The worker shares the shape pointer and takes the centre as already computed. The work store
    // is not handed over, as it has a single owner that deletes it. A null copy fails the cast and
    // is returned as it is.
    if (auto* factor = dynamic_cast<FACTOR_EFFECT*>(copy)) {
        factor->area_shape_ = area_shape_;
        factor->centre_x_ = centre_x_;
        factor->centre_y_ = centre_y_;
        factor->setSmoothing(viewSmoothing());
    }
    return copy;
}

void FACTOR_EFFECT::centreFromArea(GEOM_INTERP* interp) {
    ENGINE_ROUTINE;
    BBOX box;
    // The area shape wins over the interpreter's operation box. With neither, the box stays empty
    // and the centre becomes (0, 0).
    if (area_shape_) {
        area_shape_->viewBBox(box);
    } else if (interp) {
        interp->viewOpBBox(box);
    }
    if (statusFailed()) return;
    const BBOX b = scaledBox(box, viewScaleFactor());
    if (b.isEmpty()) {
        centre_x_ = centre_y_ = 0;
        return;
    }
    // The midpoint is taken after scaling, so both steps truncate: edges 10 and 30 at scale 4
    // become 2 and 7 and give 4, not the 5 that scaling the midpoint 20 would give.
    centre_x_ = (b.left + b.right) / 2;
    centre_y_ = (b.top + b.bottom) / 2;
}

void FACTOR_EFFECT::copyFactorsTo(FACTOR_EFFECT* other) const noexcept {
    if (!other || other == this || !other->viewBody() || !viewBody()) return;
    other->setFactor(viewFactor());
    other->setSecondValue(viewSecondValue());
}

Boolean FACTOR_EFFECT::isEquivalent(const EFFECT* other) {
    // Any factor effect passes this cast, so a derived class has to compare class ids first, as
    // CYLINDER_EFFECT does.
    const auto* o = dynamic_cast<const FACTOR_EFFECT*>(other);
    return o && o->viewFactor() == viewFactor() ? TRUE : FALSE;
}

Boolean FACTOR_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const FACTOR_EFFECT* a = nullptr;
    const FACTOR_EFFECT* b = nullptr;
    if (!PERS_OBJECT_FILE::viewKeyFrames(first, second, viewId(), &a, &b)) return FALSE;
    const double from = a->viewFactor(), to = b->viewFactor();
    // Linear between the two key frames, then cut towards zero: from 10 to 15 at t = 0.5 gives 12.
    setFactor(static_cast<std::int32_t>(from + (to - from) * static_cast<double>(t)));
    return TRUE;
}

// ---------------------------------------------------------------------------
// The whole-area road

void FACTOR_EFFECT::setAttributes(const BBOX& area, const BBOX& shape_box, Boolean use_alpha, Boolean invert_alpha) {
    ENGINE_ROUTINE;
    EFFECT::setAttributes(area, shape_box, use_alpha, invert_alpha);
    dropWorkStore();
    PIX_STORE* source = viewSourceStore();
    if (statusFailed() || !source) return;
    BBOX b = shape_box.isEmpty() ? area : shape_box;
    BBOX store_box;
    source->viewBBox(&store_box);
    // Clipped so that neither the copy nor the warp reads outside the source; an area wholly
    // outside leaves no work store, and _perform then does nothing.
    b = b.clippedTo(store_box);
    if (b.isEmpty()) return;
    if (!theSession) {
        reportError(EFFECT_INVALID_CALL, MSG_EFFECT_INVALID_CALL, LOC_SET_ATTRIBUTES);
        return;
    }
    PIX_STORE* work = theSession->makeScratchStore(LOC_SET_ATTRIBUTES);
    if (!work) return;
    // Held by the member at once, so the failure branch at the end can find it and drop it.
    work_store_ = work;
    float resolution = 0.0f;
    source->viewResolution(&resolution);
    if (!statusFailed()) {
        work->createWithColor(static_cast<std::uint32_t>(b.viewWidth()), static_cast<std::uint32_t>(b.viewHeight()),
                              source->pixelType(), resolution, nullptr, 0, 0,
                              static_cast<std::int32_t>(std::max<std::uint32_t>(source->scaleFactor(), 1)), 0);
    }
    // Maps work pixels back to the picture: with origin (40, 25), work pixel (3, 2) is written to
    // (43, 27).
    work_origin_ = LONG_POINT(b.left, b.top);
    // The copy is skipped only when source, work store and effect share one known pixel type and
    // the work store is at scale 1, because the kernel then reads source pixels with no conversion
    // in between.
    if (!statusFailed() && readsSourceStraight() && writesBackInBands(source) && work->isSet() &&
        work->scaleFactor() == 1 && source->pixelType() == work->pixelType() &&
        viewPixelType() == source->pixelType() && viewPixelType() > 0 && viewPixelType() < PIX_KERNEL_TYPES) {
        // The warp reads the area from the source store itself.
        unfilled_ = b;
    } else if (!statusFailed()) {
        copyIntoWork(source, work, b, LONG_POINT(b.left, b.top), LOC_SET_ATTRIBUTES);
    }
    if (statusFailed()) {
        ENGINE_ROUTINE;
        // A fresh level lets the store be dropped while the failure stays pending for the caller.
        openLevel();
        dropWorkStore();
    }
}

// The base warps nothing. If the copy is still owed, _perform makes it afterwards, so the area is
// written back unchanged.
void FACTOR_EFFECT::_warpStore(PIX_STORE*) {}

void FACTOR_EFFECT::warpFromSource(PIX_STORE* work, const WARP_ROW_KERNEL& kernel, const char* location) {
    ENGINE_ROUTINE;
    PIX_STORE* source = viewSourceStore();
    if (!unfilled_.isEmpty() && source && work == work_store_) {
        // The box is copied out and the member cleared before the warp, which marks the work store
        // as filled; otherwise _perform would copy the source over the warped pixels.
        const BBOX part = unfilled_;
        unfilled_ = BBOX();
        warpStoreByTiles(source, work, viewPixelType(), kernel, location, &part);
        return;
    }
    // With the area already copied in, the work store is both input and output.
    warpStoreByTiles(work_store_, work, viewPixelType(), kernel, location);
}

void FACTOR_EFFECT::_perform() {
    ENGINE_ROUTINE;
    if (!work_store_) return;
    if (!theSession) {
        reportError(EFFECT_INVALID_CALL, MSG_EFFECT_INVALID_CALL, LOC_PERFORM);
        return;
    }
    // W is the work store itself: a warp reads the work store whole before
    // it writes W (warpStoreByTiles), so that a converted copy of the same
    // type would only be overwritten.
    _warpStore(work_store_);
    if (!statusFailed() && !unfilled_.isEmpty()) {
        // The warp left W as it was: W is the area's copy.
        const BBOX copy = unfilled_;
        unfilled_ = BBOX();
        PIX_STORE* source = viewSourceStore();
        if (!source) {
            // Without a source the work store has no valid content, so it is dropped rather than
            // written back.
            dropWorkStore();
            return;
        }
        copyIntoWork(source, work_store_, copy, LONG_POINT(copy.left, copy.top), LOC_PERFORM);
    }
    if (statusFailed()) {
        ENGINE_ROUTINE;
        openLevel();
        dropWorkStore();
        return;
    }
    _updateByStore();
    {
        ENGINE_ROUTINE;
        // The store is dropped whether or not the write-back succeeded; a failure gets its own
        // level so that it outlasts the clean-up.
        if (statusFailed()) openLevel();
        dropWorkStore();
    }
}

void FACTOR_EFFECT::_updateByStore() {
    ENGINE_ROUTINE;
    PIX_STORE* work = work_store_;
    if (!work) return;
    work->open(FALSE);
    if (statusFailed()) return;
    std::uint32_t rows = 0, columns = 0, tw = 0, th = 0;
    work->viewTileCounts(&rows, &columns);
    work->viewTileSize(&tw, &th);
    BBOX work_box;
    work->viewBBox(&work_box);
    const Otype type = viewPixelType();
    // The range test guards the table index. An unknown type gives 0, which the size below raises
    // to 1 so that the buffer is never empty.
    const std::int32_t bpp = type > 0 && type < PIX_KERNEL_TYPES ? pixBytesPerPixel[type] : 0;
    // One tile of the work type, reused for every tile.
    const std::size_t bytes = static_cast<std::size_t>(std::max(bpp, 1)) * std::max<std::uint32_t>(tw, 1) *
                              std::max<std::uint32_t>(th, 1);
    const auto release = [](std::uint8_t* p) { ::operator delete(p); };
    // The memory comes from plain operator new, hence the matching deleter. The nothrow form
    // returns null, which is reported through the status stack instead of thrown.
    std::unique_ptr<std::uint8_t, decltype(release)> buffer(
        static_cast<std::uint8_t*>(::operator new(bytes, std::nothrow)), release);
    if (!buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FACTOR_UPDATE);
        closeAfterFailure(work);
        return;
    }
    if (writesBackInBands(work)) {
        // Work pixel (0, 0) is the area's corner.
        writeBackInBands(work, type, work_box, -1, LOC_FACTOR_UPDATE, [&](char* band, const BBOX& box) {
            writeResult(band, box.movedBy(work_origin_.x, work_origin_.y), EFFECT_WRITE_COPY);
        });
        // The bands have written everything, so the tile loop is skipped while the close at the
        // end still runs.
        rows = 0;
    }
    for (std::uint32_t r = 0; r < rows && !statusFailed(); ++r) {
        for (std::uint32_t c = 0; c < columns && !statusFailed(); ++c) {
            TILE* tile = nullptr;
            work->viewTile(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &tile);
            // No tile was obtained, so there is none to release.
            if (statusFailed()) break;
            BBOX box;
            tile->viewBBox(box);
            // Tiles at the right and bottom edges may reach past the store, and only the part
            // inside it is written.
            box = box.clippedTo(work_box);
            if (!box.isEmpty()) {
                tile->copyToBuffer(type, box, buffer.get(), FALSE);
                if (!statusFailed()) {
                    // Work pixel (0, 0) is the area's corner.
                    const BBOX target = box.movedBy(work_origin_.x, work_origin_.y);
                    writeResult(reinterpret_cast<char*>(buffer.get()), target, EFFECT_WRITE_COPY);
                }
            }
            if (statusFailed()) {
                // Each tile obtained is released exactly once, here after a failure or below after
                // success.
                work->releaseTileAfterFailure(tile);
                break;
            }
            work->releaseTile(tile);
        }
    }
    if (statusFailed()) {
        closeAfterFailure(work);
    } else {
        work->close(FALSE);
    }
}

void FACTOR_EFFECT::workAreaSize(const BBOX& area, const BBOX& shape_box, std::int32_t* width, std::int32_t* height) {
    // Chooses and clips the box in the same way as setAttributes, except that without a source it
    // stays unclipped.
    BBOX b = shape_box.isEmpty() ? area : shape_box;
    if (PIX_STORE* source = viewSourceStore(); source && !b.isEmpty()) {
        BBOX store_box;
        source->viewBBox(&store_box);
        b = b.clippedTo(store_box);
    }
    // Sizes are inclusive and the division truncates: 101 columns at scale 2 give 50, and an area
    // narrower than the scale gives 0.
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    *width = b.isEmpty() ? 0 : static_cast<std::int32_t>((std::int64_t{b.right} - b.left + 1) / s);
    *height = b.isEmpty() ? 0 : static_cast<std::int32_t>((std::int64_t{b.bottom} - b.top + 1) / s);
}
