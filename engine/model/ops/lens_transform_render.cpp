// LENS_TRANSFORM_EFFECT_OP: the area it reads, its rendered box and read
// margin, and its painting of a lens.
//
// The area: the lens region's shape (grown by half its soft edge, a pixel
// map then) taken back into the source picture through M's inverse, cut to
// the source picture; the carrier is the rectangle around it. Painting: the
// source picture's pixels of that area go into a scratch store, which is
// resampled through M unless M is the identity or a pure translation, masked
// by the picture's region mask and painted through the carrier (then lying
// in the picture that holds the lens). An empty source slot fills the lens
// with the slot's default picture as a pattern instead.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/ops/pattern_fill.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_warp.h"
#include "engine/pixels/store/source_raster.h"

namespace {

constexpr const char* LOC_VIEW_SHAPE = "LENS_TRANSFORM_EFFECT_OP::viewShape( GEOM_COMP **shape_ptr_ptr )";
constexpr const char* LOC_PERFORM = "LENS_TRANSFORM_EFFECT_OP::_perform(  )";
constexpr const char* LOC_UPDATE = "LENS_TRANSFORM_EFFECT_OP::updataDelta()";

// The pattern fill the empty slot's painting borrows (made through the class
// factory: it lives in the paint layer).
constexpr Otype PATTERN_OP_CLASS_ID = 132;

// The resolution of the scratch copy of the source box.
constexpr float SCRATCH_RESOLUTION = 72.0f;

BBOX boxOf(GEOM_COMP* shape) {
    BBOX box;
    if (shape) shape->viewBBox(box);
    return box;
}

// Linear part exactly the identity (an offset alone).
bool isTranslation(const float m[3][3]) noexcept {
    return m[0][0] == 1.0f && m[0][1] == 0.0f && m[1][0] == 0.0f && m[1][1] == 1.0f && m[2][0] == 0.0f &&
           m[2][1] == 0.0f && m[2][2] == 1.0f;
}

// The nearest multiple of the scale at or below the value: a store reduced
// by the scale holds the image pixels on that grid.
std::int32_t onScaleGrid(std::int32_t value, std::int32_t scale) noexcept {
    const std::int32_t rest = value % scale;
    return rest < 0 ? value - rest - scale : value - rest;
}

void freeScratchStore(PIX_STORE* store) noexcept {
    if (theSession) theSession->deleteScratchStore(store);
}

PIX_STORE* newScratch() { return theSession ? theSession->makeScratchStore(LOC_PERFORM) : nullptr; }

// The resampled pixels made a band at a time as the picture's renderer
// reads them, each band masked by the picture's region mask as it is made:
// the bytes of the resampled store masked whole, without the store and its
// two passes.
class MASKED_WARP : public SOURCE_RASTER::BAND_SOURCE {
public:
    WARP_BANDS warp;
    // The mask over `masked` (picture pixels; none: nothing masked), the
    // warp's first pixel lying at `at` in the picture.
    PIX_STORE* mask = nullptr;
    BBOX masked;
    LONG_POINT at;

    BBOX viewBox() override { return warp.viewBox(); }
    bool readRGBA(const BBOX& box, std::uint8_t* out) override {
        ENGINE_ROUTINE;
        if (!warp.readRGBA(box, out)) return false;
        if (!mask) return true;
        const BBOX placed(box.top + at.y, box.left + at.x, box.right + at.x, box.bottom + at.y);
        BBOX clip;
        placed.intersect(masked, clip);
        if (clip.isEmpty()) return true;
        const Otype type = mask->pixelType();
        const std::int32_t mb = pixBytesPerPixel[type];
        const std::int32_t cw = clip.viewWidth(), ch = clip.viewHeight(), bw = box.viewWidth();
        values_.resize(static_cast<std::size_t>(cw) * ch * mb);
        mask->copyToPixelBuffer(type, clip, reinterpret_cast<char*>(values_.data()), TRUE);
        if (statusFailed()) return false;
        // Every byte of a pixel whose mask value m is not 255 := byte x m / 255.
        for (std::int32_t r = 0; r < ch; ++r) {
            const std::uint8_t* m = &values_[static_cast<std::size_t>(r) * cw * mb];
            std::uint8_t* p = out + (static_cast<std::size_t>(clip.top - placed.top + r) * bw + (clip.left - placed.left)) * 4;
            for (std::int32_t c = 0; c < cw; ++c, m += mb, p += 4) {
                const std::uint32_t value = m[0];
                if (value == 255) continue;
                for (int j = 0; j < 4; ++j) p[j] = static_cast<std::uint8_t>(p[j] * value / 255u);
            }
        }
        return true;
    }

private:
    std::vector<std::uint8_t> values_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The area

void LENS_TRANSFORM_EFFECT_OP::viewShape(GEOM_COMP** out) {
    ENGINE_ROUTINE;
    if (out) *out = nullptr;
    LENS* lens = findLens(LOC_VIEW_SHAPE, FALSE);
    if (!lens) return;
    takeDownCarrier();
    REGION* region = lens->viewRegion();
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    if (!shape) return;
    PICTURE* picture = opPicture();
    GEOM_COMP* work = nullptr;
    const auto fail = [&] {
        ENGINE_ROUTINE;
        openLevel();
        delete work;
        takeDownCarrier();
    };
    {
        ENTITY_TABLE_SUSPENSION suspension;
        Boolean is_new = FALSE;
        if (viewInvertedFlag()) {
            // Mask Out: the picture's frame.
            BBOX frame;
            if (picture) picture->viewBBox(&frame);
            work = RECTANGLE::create(LONG_POINT(frame.left, frame.top), LONG_POINT(frame.right + 1, frame.bottom + 1));
            if (!work) {
                if (statusFailed()) clearError();
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_SHAPE);
            }
        } else {
            const std::int32_t soft = region->viewSoftEdge();
            if (shape->isVertexBased() && soft <= 0) {
                shape->duplicate(&work, nullptr, &is_new);
            } else {
                if (shape->isVertexBased()) {
                    PIX_MAP* map = nullptr;
                    region->ensurePixMap(&map, FALSE);
                    if (!statusFailed() && map) map->duplicate(&work, nullptr, &is_new);
                    delete map;
                } else {
                    OP_RASTER_MGR* mgr = nullptr;
                    shape->viewOpRasterMgr(&mgr);
                    shape->duplicate(&work, mgr, &is_new);
                }
                if (auto* grown = dynamic_cast<PIX_MAP*>(work); grown && !statusFailed()) grown->expandBy((soft + 1) / 2);
            }
        }
    }
    if (statusFailed() || !work) return fail();
    work->resetTransformMatrix();
    const BBOX box0 = boxOf(work);
    BBOX box = box0;
    float m[3][3], inverse[3][3];
    viewMatrix(m);
    if (!isNearIdentity(m) && invertMatrix(m, inverse)) {
        work->perspective(inverse, nullptr, nullptr, nullptr, nullptr, BBOX());
        if (statusFailed()) return fail();
        box = boxOf(work);
        if (box.isEmpty()) box = box0;
    }
    // Cut to the source picture (unless the slot holds none).
    const std::int16_t slot = viewSrcSlot();
    if (!SRC_PICTURE::slotHasNoFileName(slot)) {
        std::int32_t w = 0, h = 0;
        BBOX bounds;
        if (slot == 0) {
            if (picture) picture->viewSize(&w, &h);
        } else {
            SRC_PICTURE::viewSlotSize(slot, &w, &h);
        }
        if (w > 0 && h > 0) {
            bounds = BBOX(0, 0, w - 1, h - 1);
        } else if (slot > 0 && theSession) {
            PICTURE* source = SRC_PICTURE::openSlotPicture(slot, TRUE);
            if (statusFailed()) return fail();
            if (source) source->viewBBox(&bounds);
            SRC_PICTURE::releaseSlotPicture(slot, source);
        }
        if (!bounds.isEmpty()) {
            BBOX cut;
            box.intersect(bounds, cut);
            // An area wholly outside the source reads the whole source.
            box = cut.isEmpty() ? bounds : cut;
        }
    }
    delete work;
    work = nullptr;
    if (box.isEmpty()) return;
    carrier_ = RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right + 1, box.bottom + 1));
    if (!carrier_) {
        if (statusFailed()) clearError();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_SHAPE);
        return fail();
    }
    carrier_->setDashedOutline(FALSE);
    if (picture) picture->viewRbandRendLayer()->addShape(carrier_, RBAND_KIND_SELECTION, 0);
    if (statusFailed()) return fail();
    if (out) *out = carrier_;
}

void LENS_TRANSFORM_EFFECT_OP::updataDelta() {
    ENGINE_ROUTINE;
    LENS* lens = findLens(LOC_UPDATE, TRUE);
    if (!lens) return;
    BBOX old = boxOf(carrier_);
    takeDownCarrier();
    GEOM_COMP* carrier = nullptr;
    viewShape(&carrier);
    if (statusFailed()) return;
    BBOX now = boxOf(carrier);
    if (!now.isEmpty()) {
        now.right += 1;
        now.bottom += 1;
    }
    if (now.isEmpty()) now = old;
    else if (!old.isEmpty()) now.expandToInclude(old);
    FLOAT_BBOX float_region;
    lens->viewRegionFloatBBox(&float_region);
    BBOX r;
    r.setFromFloatBBox(float_region);
    std::int32_t margin = 0;
    if (viewSrcSlot() == 0 && !now.isEmpty()) {
        margin = std::max({r.left - now.left, r.top - now.top, now.right - r.right, now.bottom - r.bottom});
    }
    setBodyInt16(MARGIN_OFFSET, static_cast<std::int16_t>(margin));
    setBodyBBox(LAST_BOX_OFFSET, r);
}

void LENS_TRANSFORM_EFFECT_OP::viewRenderedBBox(BBOX& out, std::int16_t* border, std::int32_t* margin,
                                                std::int32_t* extra) {
    ENGINE_ROUTINE;
    if (border) *border = viewUpdateMargin();
    if (margin) *margin = 0;
    if (extra) *extra = 0;
    BBOX result;
    if (needs_update_ || viewLastBox().isEmpty()) {
        result = viewLastBox();
        if (!isDisabled()) {
            updataDelta();
            if (statusFailed()) return;
            needs_update_ = FALSE;
        }
    }
    const BBOX last = viewLastBox();
    if (result.isEmpty()) result = last;
    else result.expandToInclude(last);
    out = result;
}

// ---------------------------------------------------------------------------
// Painting

PICTURE* LENS_TRANSFORM_EFFECT_OP::sourcePicture(Boolean* opened) {
    *opened = FALSE;
    const std::int16_t slot = viewSrcSlot();
    if (slot == 0) return opPicture();
    if (!theSession) return nullptr;
    if (PICTURE* open = SRC_PICTURE::viewSlotPicture(slot); open && open->isOpen()) return open;
    if (statusFailed()) return nullptr;
    PICTURE* picture = SRC_PICTURE::openSlotPicture(slot, TRUE);
    if (picture) *opened = TRUE;
    return picture;
}

void LENS_TRANSFORM_EFFECT_OP::paintDefaultPicture(LENS* lens, PICTURE* picture) {
    ENGINE_ROUTINE;
    const std::int16_t slot = viewSrcSlot();
    PICTURE* source = SRC_PICTURE::openSlotPicture(slot, TRUE);
    if (statusFailed() || !source) return;
    // Its pixels are read from its current store, which an open picture has.
    if (!source->isOpen()) source->open(FALSE, FALSE);
    if (statusFailed()) {
        ENGINE_ROUTINE;
        openLevel();
        SRC_PICTURE::releaseSlotPicture(slot, source);
        clearError();
        return;
    }
    PERS_LOAD_CONSTRUCTOR make = PERS_CLASS_FACTORY::viewLoadConstructor(PATTERN_OP_CLASS_ID);
    PERS_OBJECT* made =
        make ? make(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PATTERN_OP_CLASS_ID), 0, 0) : nullptr;
    auto* op = dynamic_cast<GRAPHIST_GI_OP*>(made);
    auto* fill = dynamic_cast<PATTERN_FILL*>(made);
    RGB_COLOR* black = new (std::nothrow) RGB_COLOR;
    BRED_OP* shown_op = theSession->progress_text_op;
    const auto finish = [&] {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        // The progress text must not keep the transient op.
        theSession->updateProgressBarText(shown_op);
        if (fill) {
            fill->setPatternStore(nullptr);
            fill->setFillSource(nullptr);
        }
        if (op) {
            op->setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, nullptr);
            op->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
        }
        delete made;
        delete black;
        // The default picture is closed, leaves the picture cache and goes.
        SRC_PICTURE::releaseSlotPicture(slot, source);
        if (statusFailed()) clearError();
    };
    if (!op || !fill || !black) {
        if (statusFailed()) clearError();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PERFORM);
        if (!op || !fill) {
            delete made;
            made = nullptr;
            op = nullptr;
            fill = nullptr;
        }
        finish();
        return;
    }
    fill->setAcquireFlag(FALSE);
    fill->setTileMethod(0);
    black->setRGB(0.0f, 0.0f, 0.0f);
    fill->setFillSource(black);
    float opacity = 0.0f;
    viewOpacity(&opacity);
    op->setOpacity(opacity);
    PIX_STORE* pattern = nullptr;
    source->viewCurrPixStore(&pattern);
    fill->setPatternStore(pattern ? pattern : source->viewDisplayStore());
    GEOM_INTERP* interp = viewBrush();
    if (!interp) interp = GRAPHIST_GI_OP::viewDefaultFillInterp();
    REGION* region = lens->viewRegion();
    op->setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, region ? region->viewShape() : nullptr);
    op->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, interp);
    if (!statusFailed()) op->_acqData();
    if (!statusFailed()) op->replayOn(picture);
    if (statusFailed()) {
        ENGINE_ROUTINE;
        openLevel();
        finish();
        return;
    }
    finish();
}

void LENS_TRANSFORM_EFFECT_OP::_perform() {
    ENGINE_ROUTINE;
    PICTURE* picture = viewPicture();
    if (!picture) picture = opPicture();
    float opacity = 0.0f;
    viewOpacity(&opacity);
    if (!picture || picture->isUpdatesSuspended() || isDisabled() || opacity <= 1e-7f) return;
    LENS* lens = findLens(LOC_PERFORM, FALSE);
    if (!lens) return;
    takeDownCarrier();
    if (theSession && SRC_PICTURE::slotHasNoFileName(viewSrcSlot())) return paintDefaultPicture(lens, picture);

    releaseScratch();
    GEOM_COMP* carrier = nullptr;
    viewShape(&carrier);
    if (statusFailed() || !carrier) return;
    BBOX b = boxOf(carrier);
    b.right += 1;
    b.bottom += 1;
    if (theSession) theSession->progressBegin();
    if (statusFailed()) return;
    PIX_STORE* g = nullptr;
    // The resampled pixels made as they are painted (instead of g).
    std::unique_ptr<MASKED_WARP> fused;
    Boolean opened = FALSE;
    PICTURE* source_picture = nullptr;
    const auto end = [&] {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        fused.reset();
        freeScratchStore(g);
        g = nullptr;
        scratch_ = nullptr;
        if (opened) SRC_PICTURE::releaseSlotPicture(viewSrcSlot(), source_picture);
        if (theSession) theSession->progressEnd();
        if (statusFailed()) clearError();
    };
    const auto fail = [&] {
        ENGINE_ROUTINE;
        openLevel();
        takeDownCarrier();
        end();
    };
    if (theSession) theSession->progressReport(0.2f);
    if (statusFailed()) return fail();
    source_picture = sourcePicture(&opened);
    if (statusFailed()) return fail();
    PIX_STORE* source = source_picture ? source_picture->viewDisplayStore() : nullptr;
    if (!source) return end();
    b.intersect(source->viewProcessedBBox(), b);
    if (b.isEmpty()) return end();
    PIX_STORE* display = picture->viewDisplayStore();
    const std::int32_t reduction = display ? static_cast<std::int32_t>(display->scaleFactor()) : 1;
    float m[3][3];
    viewMatrix(m);
    const bool moves = !isNearIdentity(m);
    const bool resamples = moves && !isTranslation(m);
    // The pixels read: a copy of the box, unless the resampling reads the
    // source store as it is: the whole of it, or (at scale 1) the box where
    // it lies, as from a copy (the same bytes, one copy fewer).
    const std::int32_t scale = reduction < 1 ? 1 : reduction;
    // A reduced store holds the image pixels on the scale's grid only: the
    // copy starts on it, so that its pixels are the source's own and the
    // warp's preimages (taken from the copy's origin) fall where they lie.
    const std::int32_t grown_x = b.left - onScaleGrid(b.left, scale), grown_y = b.top - onScaleGrid(b.top, scale);
    b.left -= grown_x;
    b.top -= grown_y;
    LONG_POINT origin(b.left, b.top);
    const bool same_scale = static_cast<std::int32_t>(source->scaleFactor()) == scale;
    const bool whole = b == source->viewProcessedBBox();
    const bool reads_box = resamples && same_scale && scale == 1 && !whole;
    PIX_STORE* read = source;
    // At scale 1 an RGBA8 source read where it lies is resampled as the
    // renderer reads it, a band at a time (the same bytes as the resampled
    // store, masked, painted).
    if (resamples && scale == 1 && same_scale && source->pixelType() == RGBA8 &&
        (reads_box || (whole && b.left == 0 && b.top == 0))) {
        fused.reset(new (std::nothrow) MASKED_WARP);
        if (!fused) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PERFORM);
            return fail();
        }
    }
    if (!resamples || !same_scale || !(whole || reads_box)) {
        g = newScratch();
        if (!g) return fail();
        scratch_ = g;
        g->createWithColor(static_cast<std::uint32_t>(b.viewWidth()), static_cast<std::uint32_t>(b.viewHeight()),
                           source->pixelType(), SCRATCH_RESOLUTION, nullptr, 0, 0, scale, 0);
        if (statusFailed()) return fail();
        // A source kept at another scale than the display's is read through
        // a view of it at the display's reduction.
        FAST_RASTER* reduced = same_scale ? nullptr : FAST_RASTER::makeReducedView(source, scale, LOC_PERFORM);
        if (statusFailed()) return fail();
        g->copyFrom(reduced ? reduced : source, b, origin, -1.0f, -1, -1, 0);
        FAST_RASTER::discardView(reduced);
        if (statusFailed()) return fail();
        read = g;
    }
    if (theSession) theSession->progressReport(0.9f);
    if (statusFailed()) return fail();

    if (moves) {
        carrier->perspective(m, nullptr, nullptr, nullptr, nullptr, BBOX());
        if (statusFailed()) return fail();
        if (resamples && fused) {
            FLOAT_BBOX area;
            carrier->viewBBox(area);
            LONG_POINT landing;
            fused->warp.begin(source, b, m, origin, landing, area, TRUE);
            if (statusFailed()) return fail();
        } else if (resamples) {
            PIX_STORE* d = newScratch();
            if (!d) return fail();
            FLOAT_BBOX area;
            carrier->viewBBox(area);
            if (scale > 1) {
                // The resampled pixels on the display's grid: the store
                // starts at the grid point at or before the carrier's box,
                // where it is placed for painting.
                const BBOX placed = boxOf(carrier);
                area.left = static_cast<float>(onScaleGrid(placed.left, scale));
                area.top = static_cast<float>(onScaleGrid(placed.top, scale));
            }
            LONG_POINT landing;
            if (reads_box) {
                perspectiveFromBox(source, b, SCRATCH_RESOLUTION, m, d, origin, landing, area, TRUE);
            } else {
                read->perspectiveFrom(m, d, origin, landing, area, TRUE);
            }
            if (statusFailed()) {
                freeScratchStore(d);
                return fail();
            }
            // The resampled store covers the carrier's box from its
            // top-left pixel: its effective box is its whole box.
            freeScratchStore(g);
            g = d;
            scratch_ = g;
        }
    }
    b = boxOf(carrier);
    if (resamples) {
        b.left = onScaleGrid(b.left, scale);
        b.top = onScaleGrid(b.top, scale);
    } else {
        // The copy, moved with the carrier, from its own first pixel.
        b.left -= grown_x;
        b.top -= grown_y;
    }
    picture->rebuildRegionLayerAlpha(b);
    PIX_STORE* mask = nullptr;
    picture->viewRegionMaskStore(&mask);
    if (statusFailed()) return fail();
    if (mask && fused) {
        if (static_cast<std::int32_t>(mask->scaleFactor()) != 1) {
            reportError(PIX_STORE_IMPROPER_SCALE, MSG_PIX_STORE_IMPROPER_SCALE, LOC_PERFORM);
            return fail();
        }
        b.intersect(mask->viewProcessedBBox(), fused->masked);
        fused->mask = fused->masked.isEmpty() ? nullptr : mask;
        fused->at = LONG_POINT(b.left, b.top);
    } else if (mask) {
        BBOX part;
        b.intersect(mask->viewProcessedBBox(), part);
        LONG_POINT at(b.left, b.top);
        // The mask is kept at full size: at a reduced display it is read
        // at the reduction of the pixels it masks.
        FAST_RASTER* reduced = nullptr;
        if (static_cast<std::int32_t>(g->scaleFactor()) != static_cast<std::int32_t>(mask->scaleFactor()) &&
            !part.isEmpty()) {
            reduced = FAST_RASTER::makeReducedView(mask, static_cast<std::int32_t>(g->scaleFactor()), LOC_PERFORM);
            if (statusFailed()) return fail();
        }
        if (!part.isEmpty()) g->applyMaskFrom(reduced ? reduced : mask, part, &at);
        FAST_RASTER::discardView(reduced);
        if (statusFailed()) return fail();
    }
    if (theSession) theSession->progressReport(1.0f);
    if (statusFailed()) return fail();
    GEOM_INTERP* interp = viewBrush();
    if (!interp) interp = GRAPHIST_GI_OP::viewDefaultFillInterp();
    if (!interp) return fail();
    interp->setShape(carrier);
    SOURCE_RASTER* raster = viewRasterSource();
    raster->setPixStore(g);
    raster->bandSource = fused.get();
    raster->positionX = b.left;
    raster->positionY = b.top;
    const std::uint8_t* body = viewBody();
    picture->render(1, interp, carrier, viewInvertedFlag(), viewBodyInt32(PIXEL_TYPE_OFFSET), raster, opacity,
                    body[MODE_OFFSET + 2], body[MODE_OFFSET + 1], body[MODE_OFFSET + 3], viewBodyInt32(COLOR_OFFSET),
                    viewColor(), viewAttenuator(), nullptr, 1, 0, 0);
    raster->setPixStore(nullptr);
    raster->bandSource = nullptr;
    if (statusFailed()) return fail();
    end();
}
