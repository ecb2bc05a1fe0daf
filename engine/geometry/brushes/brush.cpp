// The brush tips: parameters, bodies, alpha stores, copies, resizing and
// interpolation (the dab walk is in brush_walk.cpp).
#include "engine/geometry/brushes/brush.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/base/point_path_iterator.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/link_loading.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pixels_host.h"
#include "engine/pixels/store/raster_file.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_GEN_ALPHA = "BRUSH::genAlphaStore( int, int, int, int )";
constexpr const char* LOC_DENSITY = "BRUSH::setDensity( int arr_width, int arr_height, \t\t\t\t    float *den_arr_ptr )";
constexpr const char* LOC_COPY = "BRUSH::_copyTo( BRUSH *brush_ptr )";
constexpr const char* LOC_LINK = "BRUSH::viewAlphaStore( int&, int&, PIX_STORE*& )";
constexpr std::uint32_t ALPHA_TILE = 128;
constexpr double RADIANS_TO_DEGREES = 57.29577951308232;

// Whole pixels from a double, held within 32 bits (NaN gives 0).
std::int32_t wholeOf(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

float wrapDegrees(float d) {
    if (d > 180.0f) d -= 360.0f;
    else if (d < -180.0f) d += 360.0f;
    return d;
}

void discardStore(PIX_STORE* store) noexcept {
    if (!store) return;
    store->_resetGeometry();
    if (PIXELS_HOST* host = pixelsHost()) host->removeScratchStore(store);
    delete store;
}

}  // namespace

// ---------------------------------------------------------------------------
// The base

BRUSH_BASE::BRUSH_BASE(const ImplConstr& ic) : GEOM_INTERP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    interpKind = GEOM_INTERP_KIND_BRUSH;
}

void BRUSH_BASE::viewCurrentSrcPoint(LONG_POINT& point) {
    point.x = 0;
    point.y = 0;
    if (shape_) shape_->viewSrcPoint(point);
}

void BRUSH_BASE::copyParamsTo(GEOM_INTERP* target) {
    if (target) target->fadeFlag = fadeFlag;
}

// ---------------------------------------------------------------------------
// BRUSH: construction and fields

BRUSH::BRUSH() : BRUSH(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

BRUSH::BRUSH(const ImplConstr& ic) : BRUSH_BASE(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    if (isConverted()) {
        setBodyFloat(REF_WIDTH_OFFSET, static_cast<float>(viewWidth()));
        setBodyFloat(REF_HEIGHT_OFFSET, static_cast<float>(viewHeight()));
        setBodyFloat(SIZE_OFFSET, static_cast<float>(viewOldSize()));
    }
}

BRUSH::~BRUSH() {
    releaseWalkTiles();
    if (cachedTile_) {
        if (PIX_STORE* store = dynamic_cast<PIX_STORE*>(viewLinkSlot(ALPHA_LINK).object)) store->releaseTile(cachedTile_);
        cachedTile_ = nullptr;
    }
    delete iterator_;
    delete pass_.points;
    delete pass_.opacities;
    if (!viewBody()) return;
    if (auto* store = dynamic_cast<PIX_STORE*>(viewLinkSlot(ALPHA_LINK).object)) {
        setLinkAt(ALPHA_LINK, nullptr);
        if (!store->isAttached()) discardStore(store);
    }
    if (auto* grid = dynamic_cast<PERSD_ARRAY*>(viewLinkSlot(DENSITY_LINK).object)) {
        setLinkAt(DENSITY_LINK, nullptr);
        if (!grid->isAttached()) delete grid;
    }
}

LONG_POINT BRUSH::viewHotSpot() const {
    LONG_POINT p;
    p.flag = viewBodyInt16(HOT_SPOT_OFFSET);
    p.x = viewBodyInt32(HOT_SPOT_OFFSET + 4);
    p.y = viewBodyInt32(HOT_SPOT_OFFSET + 8);
    return p;
}

void BRUSH::setHotSpot(std::int32_t x, std::int32_t y) {
    setBodyInt16(HOT_SPOT_OFFSET, 0);
    setBodyInt16(HOT_SPOT_OFFSET + 2, 0);
    setBodyInt32(HOT_SPOT_OFFSET + 4, x);
    setBodyInt32(HOT_SPOT_OFFSET + 8, y);
}

PIX_STORE* BRUSH::viewStoredAlphas() {
    return loadLinkOnDemand<PIX_STORE>(this, ALPHA_LINK, LOC_LINK,
                                       [this](std::int32_t id) { _noteLinkRead(ALPHA_LINK, id); });
}

PERSD_ARRAY* BRUSH::viewDensityGrid() {
    return loadLinkOnDemand<PERSD_ARRAY>(this, DENSITY_LINK, LOC_LINK,
                                         [this](std::int32_t id) { _noteLinkRead(DENSITY_LINK, id); });
}

void BRUSH::setOverlap(std::int32_t overlap) { setBodyInt32(OVERLAP_OFFSET, overlap); }

void BRUSH::setSpacing(float fraction) {
    setBodyInt32(OVERLAP_OFFSET, wholeOf((1.0 - fraction) * 100.0));
}

void BRUSH::setFade(std::int16_t fade) {
    setBodyInt16(FADE_OFFSET, fade);
    fadeFlag = static_cast<std::uint8_t>(fade & 0xFF);
    dabOpacity_ = 255;
}

void BRUSH::viewVertexCount(long& count) {
    count = shape_ ? shape_->viewVertexCount() : 0;
}

void BRUSH::setTipSize(float w, float h) {
    setBodyFloat(SIZE_OFFSET, w);
    setAlphasComputed(FALSE);
    setNominalSize(w, h);
}

void BRUSH::setSize(float w, float h) {
    setBodyInt32(WIDTH_OFFSET, truncateToInt32(w));
    setBodyInt32(HEIGHT_OFFSET, truncateToInt32(h));
}

void BRUSH::setNominalSize(float w, float h) {
    setBodyFloat(NOMINAL_WIDTH_OFFSET, w);
    setBodyFloat(NOMINAL_HEIGHT_OFFSET, h);
}

void BRUSH::viewNominalSize(float& w, float& h) const {
    w = viewBodyFloat(NOMINAL_WIDTH_OFFSET);
    h = viewBodyFloat(NOMINAL_HEIGHT_OFFSET);
}

void BRUSH::viewSize(float& w, float& h) const {
    w = static_cast<float>(viewWidth());
    h = static_cast<float>(viewHeight());
}

void BRUSH::viewReferenceSize(float& w, float& h) const {
    w = viewBodyFloat(REF_WIDTH_OFFSET);
    h = viewBodyFloat(REF_HEIGHT_OFFSET);
}

void BRUSH::setReferenceSize(float w, float h) {
    setBodyFloat(REF_WIDTH_OFFSET, w);
    setBodyFloat(REF_HEIGHT_OFFSET, h);
}

void BRUSH::viewSpacing(float& spacing) const {
    spacing = static_cast<float>(1.0 - viewOverlap() * 0.01);
}

std::int32_t BRUSH::scatterOf(std::int32_t w, std::int32_t h) const {
    // A negative scatter or footprint scatters nothing; a huge one is held
    // where the walk's arithmetic stays whole.
    const std::int64_t s = std::int64_t{viewScatter()} * std::min(w, h) / 100;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, 0, 1 << 20));
}

void BRUSH::setScatter(std::int32_t percent) {
    setBodyInt32(SCATTER_OFFSET, percent);
    scatterPixels_ = scatterOf(viewWidth(), viewHeight());
}

Boolean BRUSH::viewEllipse(float& roundness, float& angle) const {
    roundness = 1.0f;
    angle = 0.0f;
    return FALSE;
}

// ---------------------------------------------------------------------------
// Alpha store and density grid

PIX_STORE* BRUSH::newAlphaStore(const char* location) {
    ENGINE_ROUTINE;
    PIX_STORE* made = nullptr;
    if (hasPersistentAlphas()) {
        PERS_OBJECT_FILE* file = viewFile();
        if (!file) {
            OP_RASTER_MGR* mgr = nullptr;
            viewOpRasterMgr(&mgr);
            if (mgr && engineHost()) file = engineHost()->viewObjectFileOf(mgr);
        }
        made = new (std::nothrow) RASTER_FILE(
            Boolean{TRUE}, file,
            ImplConstr::detached(RASTER_FILE::CLASS_ID, RASTER_FILE::BODY_SIZE, RASTER_FILE::LINK_SIZE));
        if (made && statusFailed()) {
            clearError();
            delete made;
            made = nullptr;
        }
    } else if (PIXELS_HOST* host = pixelsHost()) {
        host->newScratchStore(&made);
        if (statusFailed()) return nullptr;
    }
    if (!made) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return made;
}

void BRUSH::dropAlphaStore() {
    PIX_STORE* old = dynamic_cast<PIX_STORE*>(viewLinkSlot(ALPHA_LINK).object);
    // A pass's tiles go back to the store before it does.
    releaseWalkTiles();
    if (cachedTile_ && old) {
        old->releaseTile(cachedTile_);
        old->close(TRUE);
    }
    cachedTile_ = nullptr;
    setLinkAt(ALPHA_LINK, nullptr);
    // A store read from the tip's file stays the file's; a scratch store goes.
    if (old && !old->isAttached()) discardStore(old);
}

void BRUSH::genAlphaStore(float w, float h, std::int32_t store_width, std::int32_t store_height) {
    ENGINE_ROUTINE;
    dropAlphaStore();
    setBodyInt32(WIDTH_OFFSET, truncateToInt32(w));
    setBodyInt32(HEIGHT_OFFSET, truncateToInt32(h));
    PIX_STORE* store = newAlphaStore(LOC_GEN_ALPHA);
    if (!store) return;
    setLinkAt(ALPHA_LINK, store);
    store->createBlank(static_cast<std::uint32_t>(store_width), static_cast<std::uint32_t>(store_height), GRAY8,
                       ALPHA_TILE, ALPHA_TILE, 0);
    if (statusFailed()) {
        setLinkAt(ALPHA_LINK, nullptr);
        discardStore(store);
        return;
    }
    setHotSpot(viewWidth() / 2, viewHeight() / 2);
    setNominalSize(static_cast<float>(viewWidth()), static_cast<float>(viewHeight()));
    scatterPixels_ = scatterOf(store_width, store_height);
}

void BRUSH::setDensity(std::int32_t arr_width, std::int32_t arr_height, const float* den_arr_ptr) {
    ENGINE_ROUTINE;
    setAlphasComputed(FALSE);
    if (arr_width < 0 || arr_height < 0) arr_width = arr_height = 0;
    PERSD_ARRAY* grid = viewDensityGrid();
    if (statusFailed()) return;
    const std::int64_t count = std::int64_t{arr_width} * arr_height;
    if (arr_width != viewArrWidth() || arr_height != viewArrHeight() || !grid) {
        setLinkAt(DENSITY_LINK, nullptr);
        if (grid && !grid->isAttached()) delete grid;
        grid = nullptr;
        setBodyInt32(ARR_WIDTH_OFFSET, 0);
        setBodyInt32(ARR_HEIGHT_OFFSET, 0);
        if (count > 0) {
            if (count > (1 << 24)) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DENSITY);
                return;
            }
            grid = new (std::nothrow) PERSD_ARRAY(4, static_cast<std::int32_t>(count),
                                                  ImplConstr::detached(PERSD_ARRAY::CLASS_ID, PERSD_ARRAY::BODY_SIZE,
                                                                       PERSD_ARRAY::LINK_SIZE));
            if (grid && statusFailed()) {
                clearError();
                delete grid;
                grid = nullptr;
            }
            if (!grid) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DENSITY);
                return;
            }
            setLinkAt(DENSITY_LINK, grid);
        }
        setBodyInt32(ARR_WIDTH_OFFSET, arr_width);
        setBodyInt32(ARR_HEIGHT_OFFSET, arr_height);
    }
    if (!grid || !den_arr_ptr || count <= 0) return;
    std::uint8_t* elements = grid->viewElements();
    for (std::int64_t i = 0; i < count; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, den_arr_ptr + i, 4);
        putU32(elements + 4 * i, bits);
    }
    grid->markChanged();
}

void BRUSH::makeAlphasCurrent() {
    ENGINE_ROUTINE;
    PIX_STORE* store = viewStoredAlphas();
    if (statusFailed()) return;
    if (!isAlphasComputed() || !store) {
        alphaUsers_ = 0;
        computeAlphas();
    }
}

void BRUSH::viewAlphaSize(std::int32_t& w, std::int32_t& h) {
    makeAlphasCurrent();
    w = viewWidth();
    h = viewHeight();
}

void BRUSH::viewAlphaStore(std::int32_t& w, std::int32_t& h, PIX_STORE*& store) {
    makeAlphasCurrent();
    w = viewWidth();
    h = viewHeight();
    store = statusFailed() ? nullptr : viewStoredAlphas();
}

void BRUSH::computeAlphas() { reportInvalidInvocation("BRUSH::computeAlphas( )"); }

void BRUSH::releaseAlphas() {
    alphaUsers_ = static_cast<std::int16_t>(alphaUsers_ - 1);
    if (alphaUsers_ != 0) return;
    if (viewLinkSlot(ALPHA_LINK).object || viewLinkSlot(ALPHA_LINK).isNotLoaded()) dropAlphaStore();
}

void BRUSH::setReduceFactor(long factor) {
    reduceFactor_ = factor;
    computeAlphas();
    releaseAlphas();
}

// ---------------------------------------------------------------------------
// Resizing, rotation, interpolation

void BRUSH::resizeBy(const float sx, const float sy) {
    float rw = viewBodyFloat(REF_WIDTH_OFFSET), rh = viewBodyFloat(REF_HEIGHT_OFFSET);
    if (rw == 0.0f) viewNominalSize(rw, rh);
    if (rw == 0.0f) rw = static_cast<float>(viewWidth());
    if (rh == 0.0f) rh = static_cast<float>(viewHeight());
    float s = viewTipSize();
    if (s == 0.0f) s = std::max(rw, rh);
    setReferenceSize(rw * sx, rh * sy);
    const float nw = std::max(1.0f, rw * sx);
    const float nh = std::max(1.0f, rh * sy);
    if (viewRefRatio() == 0.0f) {
        const float m = std::max(rw, rh);
        setBodyFloat(REF_RATIO_OFFSET, std::fabs(m - s) <= 1.0f ? 1.0f : (m - 1.0f) / s);
    }
    if (viewRefRoundness() == 0.0f) setBodyFloat(REF_ROUNDNESS_OFFSET, 1.0f);
    const float s2 = std::max(nw, nh) / viewRefRatio() - 1.0f;
    float roundness = 1.0f, angle = 0.0f;
    if (viewEllipse(roundness, angle)) {
        const float slope = static_cast<float>(std::atan2(nh, nw) * RADIANS_TO_DEGREES);
        const float signed_slope = angle < 0.0f ? -slope : slope;
        const bool square = angle == 0.0f || angle == 90.0f;
        if (nh <= nw) {
            if (square) setEllipse(nh / nw, 0.0f);
            else setEllipse(viewRefRoundness() * nh / nw, signed_slope);
        } else {
            if (square) setEllipse(nw / nh, 90.0f);
            else setEllipse(viewRefRoundness() * nw / nh, signed_slope);
        }
    }
    setSize(nw, nh);
    scatterPixels_ = scatterOf(viewWidth(), viewHeight());
    setBodyFloat(SIZE_OFFSET, std::max(1.0f, s2));
    setAlphasComputed(FALSE);
    setNominalSize(rw * sx, rh * sy);
    setHotSpot(viewWidth() / 2, viewHeight() / 2);
}

void BRUSH::rotateBy(float radians) {
    float roundness = 1.0f, angle = 0.0f;
    if (!viewEllipse(roundness, angle)) return;
    const float d = wrapDegrees(static_cast<float>(radians * RADIANS_TO_DEGREES));
    setEllipse(roundness, wrapDegrees(angle + d));
}

Boolean BRUSH::interpolateObjects(PERS_OBJECT_FILE* a, PERS_OBJECT_FILE* b, float t) {
    ENGINE_ROUTINE;
    std::int32_t va = 0, vb = 0;
    const std::int32_t id = viewId();
    if (id <= 0 || !PERS_OBJECT_FILE::viewEntityVersions(a, b, id, &va, &vb)) return FALSE;
    Boolean result = FALSE;
    if (vb > va) {
        PERS_OBJECT* la = nullptr;
        PERS_OBJECT* lb = nullptr;
        a->viewObject(id, &la);
        if (!statusFailed()) b->viewObject(id, &lb);
        if (statusFailed()) return FALSE;
        auto* A = dynamic_cast<BRUSH*>(la);
        auto* B = dynamic_cast<BRUSH*>(lb);
        if (A && B) {
            const float size = A->viewTipSize() + (B->viewTipSize() - A->viewTipSize()) * t + 0.5f;
            setBodyFloat(SIZE_OFFSET, size);
            setAlphasComputed(FALSE);
            float sa = 0, sb = 0;
            A->viewSoftness(sa);
            B->viewSoftness(sb);
            setSoftness(sa + (sb - sa) * t);
            float pa = 0, pb = 0;
            A->viewSpacing(pa);
            B->viewSpacing(pb);
            setSpacing(pa + (pb - pa) * t);
            result = TRUE;
        }
    }
    updateNominalSize();
    return result;
}

// ---------------------------------------------------------------------------
// Copies and equivalence

// The alphas of one grey store copied byte for byte into a blank one, a
// band of tile rows at a time (a whole-store copy would also give the grey
// copy a background from the store's RGB one, a conversion the kernels
// lack).
namespace {
void copyAlphasInto(PIX_STORE* from, PIX_STORE* to) {
    ENGINE_ROUTINE;
    std::uint32_t w = 0, h = 0;
    from->viewSize(&w, &h);
    if (statusFailed()) return;
    to->createBlank(w, h, GRAY8, ALPHA_TILE, ALPHA_TILE, 0);
    if (statusFailed() || w == 0 || h == 0) return;
    std::vector<std::uint8_t> band;
    from->open(TRUE);
    if (statusFailed()) return;
    for (std::uint32_t top = 0; top < h && !statusFailed(); top += ALPHA_TILE) {
        const std::uint32_t rows = std::min<std::uint32_t>(ALPHA_TILE, h - top);
        band.assign(std::size_t{w} * rows, 0);
        const BBOX box(static_cast<std::int32_t>(top), 0, static_cast<std::int32_t>(w - 1),
                       static_cast<std::int32_t>(top + rows - 1));
        from->copyToPixelBuffer(GRAY8, box, reinterpret_cast<char*>(band.data()), TRUE);
        if (!statusFailed()) to->putPixelBuffer(GRAY8, box, reinterpret_cast<char*>(band.data()), FALSE);
    }
    const bool failed = statusFailed();
    from->close(TRUE);
    if (!failed && !statusFailed()) to->commit();
}
}  // namespace

void BRUSH::_copyTo(BRUSH* target) {
    ENGINE_ROUTINE;
    if (!target || target == this) return;
    PIX_STORE* made_store = nullptr;
    PERSD_ARRAY* made_grid = nullptr;
    auto fail = [&] {
        if (made_store) {
            target->setLinkAt(ALPHA_LINK, nullptr);
            discardStore(made_store);
        }
        if (made_grid) {
            target->setLinkAt(DENSITY_LINK, nullptr);
            delete made_grid;
        }
    };
    // 1. The alpha store, for a target keeping persistent alphas whose
    // footprint differs in area.
    if (target->hasPersistentAlphas() &&
        std::int64_t{viewWidth()} * viewHeight() != std::int64_t{target->viewWidth()} * target->viewHeight()) {
        target->dropAlphaStore();
        PIX_STORE* mine = viewStoredAlphas();
        if (statusFailed()) return fail();
        if (viewWidth() > 0 && viewHeight() > 0 && mine) {
            made_store = target->newAlphaStore(LOC_COPY);
            if (!made_store) return fail();
            target->setLinkAt(ALPHA_LINK, made_store);
            if (isAlphasComputed()) {
                copyAlphasInto(mine, made_store);
                if (statusFailed()) return fail();
            }
        }
    }
    // 2. The density grid.
    PERSD_ARRAY* grid = viewDensityGrid();
    PERSD_ARRAY* theirs = target->viewDensityGrid();
    if (statusFailed()) return fail();
    const std::int32_t count = grid ? grid->viewElementCount() : 0;
    const std::int32_t their_count = theirs ? theirs->viewElementCount() : 0;
    if (count != their_count) {
        target->setLinkAt(DENSITY_LINK, nullptr);
        if (theirs && !theirs->isAttached()) delete theirs;
        theirs = nullptr;
        if (count > 0) {
            made_grid = new (std::nothrow) PERSD_ARRAY(
                4, count, ImplConstr::detached(PERSD_ARRAY::CLASS_ID, PERSD_ARRAY::BODY_SIZE, PERSD_ARRAY::LINK_SIZE));
            if (made_grid && statusFailed()) {
                clearError();
                delete made_grid;
                made_grid = nullptr;
            }
            if (!made_grid) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COPY);
                return fail();
            }
            target->setLinkAt(DENSITY_LINK, made_grid);
            theirs = made_grid;
        }
    }
    if (grid && theirs && count > 0) {
        std::memcpy(theirs->viewElements(), grid->viewElements(), static_cast<std::size_t>(count) * 4);
        theirs->markChanged();
    }
    // 3. The fields.
    target->fadeFlag = fadeFlag;
    const LONG_POINT hot = viewHotSpot();
    target->setHotSpot(hot.x, hot.y);
    for (std::size_t offset : {WIDTH_OFFSET, HEIGHT_OFFSET, OVERLAP_OFFSET, ARR_WIDTH_OFFSET, ARR_HEIGHT_OFFSET,
                               SCATTER_OFFSET})
        target->setBodyInt32(offset, viewBodyInt32(offset));
    for (std::size_t offset : {REF_WIDTH_OFFSET, REF_HEIGHT_OFFSET, SOFTNESS_OFFSET, SIZE_OFFSET})
        target->setBodyFloat(offset, viewBodyFloat(offset));
    target->setAlphasComputed(isAlphasComputed());
    target->setBodyInt16(FADE_OFFSET, viewFade());
    target->setContinuousSpray(isContinuousSpray());
    target->setNominalSize(static_cast<float>(viewWidth()), static_cast<float>(viewHeight()));
    const float nominal_width = viewBodyFloat(NOMINAL_WIDTH_OFFSET);
    const float size = viewTipSize();
    target->setBodyFloat(REF_RATIO_OFFSET,
                         std::fabs(nominal_width - size) <= 1.0f || size == 0.0f ? 1.0f : (nominal_width - 1.0f) / size);
    float roundness = 1.0f, angle = 0.0f;
    viewEllipse(roundness, angle);
    target->setBodyFloat(REF_ROUNDNESS_OFFSET, roundness);
    target->scatterPixels_ = scatterPixels_;
}

void BRUSH::copyParamsTo(GEOM_INTERP* target) {
    if (target && target->viewClassId() == viewClassId()) _copyTo(static_cast<BRUSH*>(target));
}

BRUSH* BRUSH::makeSameClass(OP_RASTER_MGR*) const { return new (std::nothrow) BRUSH; }

void BRUSH::duplicate(GEOM_INTERP** out, OP_RASTER_MGR* mgr, Boolean* created) {
    ENGINE_ROUTINE;
    _duplicateInterp<BRUSH>(out, mgr, created, duplicateLocation(), [this, mgr, created] {
        return makeSameClass(created ? nullptr : mgr);
    });
}

Boolean BRUSH::isEquivalent(const GEOM_INTERP* other) const {
    const auto* b = dynamic_cast<const BRUSH*>(other);
    if (!b) return FALSE;
    const LONG_POINT h1 = viewHotSpot(), h2 = b->viewHotSpot();
    return h1.x == h2.x && h1.y == h2.y && viewWidth() == b->viewWidth() && viewHeight() == b->viewHeight() &&
                   viewOverlap() == b->viewOverlap() && isAlphasComputed() == b->isAlphasComputed() &&
                   viewBodyFloat(SOFTNESS_OFFSET) == b->viewBodyFloat(SOFTNESS_OFFSET) &&
                   viewScatter() == b->viewScatter() && viewFade() == b->viewFade() &&
                   viewArrWidth() == b->viewArrWidth() && viewArrHeight() == b->viewArrHeight() &&
                   viewTipSize() == b->viewTipSize()
               ? TRUE
               : FALSE;
}

// ---------------------------------------------------------------------------
// AIR_BRUSH

AIR_BRUSH::AIR_BRUSH() : AIR_BRUSH(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

AIR_BRUSH::AIR_BRUSH(const ImplConstr& ic) : BRUSH(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void AIR_BRUSH::computeAlphas() { setAlphasComputed(TRUE); }

void AIR_BRUSH::releaseAlphas() {
    // The stored alphas cannot be computed again: they stay with the tip.
    alphaUsers_ = static_cast<std::int16_t>(alphaUsers_ - 1);
}

BRUSH* AIR_BRUSH::makeSameClass(OP_RASTER_MGR*) const { return new (std::nothrow) AIR_BRUSH; }

// ---------------------------------------------------------------------------
// ELLIPSE_BRUSH

ELLIPSE_BRUSH::ELLIPSE_BRUSH() : ELLIPSE_BRUSH(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {
    if (statusFailed() || !viewBody()) return;
    setRoundness(1.0f);
    setAngle(0.0f);
}

ELLIPSE_BRUSH::ELLIPSE_BRUSH(OP_RASTER_MGR* mgr) : ELLIPSE_BRUSH() {
    ENGINE_ROUTINE;
    if (statusFailed() || !viewBody()) return;
    setOpRasterMgr(mgr);
    setPersistentAlphas(TRUE);
    PERS_OBJECT_FILE* file = mgr && engineHost() ? engineHost()->viewObjectFileOf(mgr) : nullptr;
    if (file) writeTree(file);
}

ELLIPSE_BRUSH::ELLIPSE_BRUSH(const ImplConstr& ic) : BRUSH(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    if (!ic.file) setRoundness(1.0f);
}

Boolean ELLIPSE_BRUSH::viewEllipse(float& roundness, float& angle) const {
    roundness = viewBodyFloat(ROUNDNESS_OFFSET);
    angle = viewBodyFloat(ANGLE_OFFSET);
    return TRUE;
}

void ELLIPSE_BRUSH::setEllipse(float roundness, float angle) {
    setRoundness(roundness);
    setAngle(angle);
}

BRUSH* ELLIPSE_BRUSH::makeSameClass(OP_RASTER_MGR* mgr) const {
    return mgr ? new (std::nothrow) ELLIPSE_BRUSH(mgr) : new (std::nothrow) ELLIPSE_BRUSH;
}

void ELLIPSE_BRUSH::copyParamsTo(GEOM_INTERP* target) {
    if (!target || target->viewClassId() != CLASS_ID) return;
    auto* e = static_cast<ELLIPSE_BRUSH*>(target);
    e->setRoundness(viewBodyFloat(ROUNDNESS_OFFSET));
    e->setAngle(viewBodyFloat(ANGLE_OFFSET));
    _copyTo(e);
}

Boolean ELLIPSE_BRUSH::isEquivalent(const GEOM_INTERP* other) const {
    const auto* e = dynamic_cast<const ELLIPSE_BRUSH*>(other);
    if (!e || !BRUSH::isEquivalent(other)) return FALSE;
    return viewBodyFloat(ROUNDNESS_OFFSET) == e->viewBodyFloat(ROUNDNESS_OFFSET) &&
                   viewBodyFloat(ANGLE_OFFSET) == e->viewBodyFloat(ANGLE_OFFSET)
               ? TRUE
               : FALSE;
}

Boolean ELLIPSE_BRUSH::interpolateObjects(PERS_OBJECT_FILE* a, PERS_OBJECT_FILE* b, float t) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    std::int32_t va = 0, vb = 0;
    const std::int32_t id = viewId();
    if (id > 0 && PERS_OBJECT_FILE::viewEntityVersions(a, b, id, &va, &vb) && vb > va) {
        PERS_OBJECT* la = nullptr;
        PERS_OBJECT* lb = nullptr;
        a->viewObject(id, &la);
        if (!statusFailed()) b->viewObject(id, &lb);
        if (statusFailed()) return FALSE;
        auto* A = dynamic_cast<ELLIPSE_BRUSH*>(la);
        auto* B = dynamic_cast<ELLIPSE_BRUSH*>(lb);
        if (A && B) {
            const float aa = A->viewBodyFloat(ANGLE_OFFSET), ab = B->viewBodyFloat(ANGLE_OFFSET);
            const float ra = A->viewBodyFloat(ROUNDNESS_OFFSET), rb = B->viewBodyFloat(ROUNDNESS_OFFSET);
            setAngle(aa + (ab - aa) * t);
            setRoundness(ra + (rb - ra) * t);
            changed = TRUE;
        }
    }
    if (statusFailed()) return FALSE;
    if (BRUSH::interpolateObjects(a, b, t)) changed = TRUE;
    return changed;
}

void ELLIPSE_BRUSH::updateNominalSize() {
    const long f = reduceFactor_ == 0 ? 1 : reduceFactor_;
    const std::int32_t d = wholeOf(viewTipSize() * 0.8 + 1.0);
    float softness = 0;
    viewSoftness(softness);
    const std::int64_t side = wholeOf(static_cast<double>(d) * (softness + 1.0) * 1.5) / f;
    setSize(static_cast<float>(side), static_cast<float>(side));
}

void ELLIPSE_BRUSH::computeAlphas() {
    ENGINE_ROUTINE;
    if (alphaUsers_ == 0) {
        if (reduceFactor_ == 0) reduceFactor_ = 1;
        float softness = 0, c = 1, angle = 0;
        viewSoftness(softness);
        viewRoundness(c);
        viewAngle(angle);
        const double d = viewTipSize() / static_cast<float>(reduceFactor_) * 0.8 + 1.0;
        const double gd = (softness + 1.0) * d * 1.5;
        // A side beyond what a store can hold is refused as memory.
        if (!(gd >= 0.0) || gd > 16384.0) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GEN_ALPHA);
            return;
        }
        const auto g = static_cast<std::int32_t>(gd);
        workSide_ = g;
        const double half = g * 0.5;
        const double p = 1.0 - softness;
        double e = 0, k = 0;
        if (p < 0.8) {
            e = std::pow(10.0, p);
            k = 2.5;
        } else {
            k = 5.0 * p - 1.5;
            e = std::pow(250.0 * p - 190.0, p);
        }
        if (c == 0.0f) c = 0.01f;
        if (c * d < 1.0) c = static_cast<float>(1.0 / d);
        const double theta = angle * 3.14159265358979323846 / 180.0;
        const double cs = std::cos(theta), sn = std::sin(theta);
        const double c2 = static_cast<double>(c) * c;
        std::unique_ptr<std::uint8_t[]> work(new (std::nothrow) std::uint8_t[std::size_t(g) * std::size_t(g) + 1]);
        if (!work) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GEN_ALPHA);
            return;
        }
        std::int32_t min_row = g - 1, min_col = g - 1, max_row = 0, max_col = 0;
        bool any = false;
        for (std::int32_t y = 0; y < g; ++y) {
            const double u = (y - half) / d;
            for (std::int32_t x = 0; x < g; ++x) {
                const double v = (x - half) / d;
                const double X = v * cs - u * sn;
                const double Y = v * sn + u * cs;
                const double q = (Y * Y / c2 + X * X) * k;
                // A stored softness or roundness out of its range can make
                // the profile no number: such a pixel stays clear.
                const double level = 255.0 * std::exp(-std::pow(q, e)) + 0.5;
                const auto alpha = static_cast<std::uint8_t>(level >= 0.0 && level < 256.0 ? level : 0.0);
                work[static_cast<std::size_t>(y) * g + x] = alpha;
                if (alpha) {
                    any = true;
                    min_row = std::min(min_row, y);
                    max_row = std::max(max_row, y);
                    min_col = std::min(min_col, x);
                    max_col = std::max(max_col, x);
                }
            }
        }
        // A tip with no non-zero alpha gets a 1 x 1 store of alpha 0.
        std::int32_t w = 1, h = 1;
        if (any) {
            w = max_col - min_col + 1;
            h = max_row - min_row + 1;
        }
        genAlphaStore(static_cast<float>(w), static_cast<float>(h), w, h);
        if (statusFailed()) return;
        setHotSpot(w / 2, h / 2);
        PIX_STORE* store = viewStoredAlphas();
        if (!store || statusFailed()) return;
        std::vector<std::uint8_t> box(static_cast<std::size_t>(w) * h, 0);
        if (any)
            for (std::int32_t y = 0; y < h; ++y)
                std::memcpy(box.data() + static_cast<std::size_t>(y) * w,
                            work.get() + static_cast<std::size_t>(min_row + y) * g + min_col,
                            static_cast<std::size_t>(w));
        store->putPixelBuffer(GRAY8, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(box.data()), FALSE);
        if (!statusFailed()) store->commit();
        if (statusFailed()) return;
        setAlphasComputed(TRUE);
    }
    ++alphaUsers_;
}

void registerBrushClasses() {
    PERS_CLASS_FACTORY::registerClass(BRUSH::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
        return new (std::nothrow) BRUSH(ic);
    });
    PERS_CLASS_FACTORY::registerClass(AIR_BRUSH::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) AIR_BRUSH(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(ELLIPSE_BRUSH::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) ELLIPSE_BRUSH(ic);
                                      });
}
