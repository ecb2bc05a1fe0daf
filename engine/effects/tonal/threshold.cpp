// Threshold: the effect, its histograms and its operation (the rules are in
// the header).
#include "engine/effects/tonal/threshold.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/covered_pixels.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_DUPLICATE = "CONVERT_TO_BW_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";
constexpr const char* LOC_COUNT = "CONVERT_TO_BW_EFFECT::recountHistogram( GEOM_INTERP*, PIX_STORE* )";
constexpr Status_Code THRESHOLD_COLUMNS = -22600;
constexpr const char* MSG_THRESHOLD_COLUMNS = "No implementation for pixel columns";
constexpr Status_Code THRESHOLD_BAD_VECTOR = -22601;
constexpr const char* MSG_THRESHOLD_BAD_VECTOR = "Unknown Pix_Vec type";
// Pixels a vector list takes at a time while counting.
constexpr std::int32_t COUNT_BUCKET_PIXELS = 4096;

// The alpha and premultiplied grey of one pixel of the type.
void alphaAndGrey(const std::uint8_t* p, Otype type, int bytes, int* a, int* g) {
    switch (type) {
        case RGBA8:
            *a = p[0];
            *g = std::min(pixelLuminance(p), *a);
            return;
        case CMYKA8:
            *a = p[0];
            *g = std::min<int>(cmykaGrayOf(p), *a);
            return;
        case GRAY8:
            *a = 255;
            *g = p[0];
            return;
        default:
            *a = p[0];
            *g = bytes > 1 ? std::min<int>(p[1], *a) : 0;
            return;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// CONVERT_TO_BW_EFFECT

CONVERT_TO_BW_EFFECT::CONVERT_TO_BW_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || isAttached() || !viewBody()) return;
    setThreshold(DEFAULT_THRESHOLD);
    clearHistogram();
}

std::int32_t CONVERT_TO_BW_EFFECT::viewCount(int h, int level) const noexcept {
    if (h < 0 || h >= THRESHOLD_HISTOGRAMS || level < 0 || level >= THRESHOLD_LEVELS || !viewBody()) return 0;
    return viewBodyInt32(HISTOGRAMS_OFFSET + 4 + HISTOGRAM_BYTES * static_cast<std::size_t>(h) + 4 + 4 * level);
}

void CONVERT_TO_BW_EFFECT::addCount(int h, int level) noexcept {
    const std::size_t at = HISTOGRAMS_OFFSET + 4 + HISTOGRAM_BYTES * static_cast<std::size_t>(h) + 4 + 4 * level;
    setBodyInt32(at, viewBodyInt32(at) + 1);
}

void CONVERT_TO_BW_EFFECT::clearHistogram() noexcept {
    if (!viewBody()) return;
    for (int h = 0; h < THRESHOLD_HISTOGRAMS; ++h)
        for (int level = 0; level < THRESHOLD_LEVELS; ++level)
            setBodyInt32(HISTOGRAMS_OFFSET + 4 + HISTOGRAM_BYTES * static_cast<std::size_t>(h) + 4 + 4 * level, 0);
}

void CONVERT_TO_BW_EFFECT::recountHistogram(GEOM_INTERP* interp, PIX_STORE* store) {
    clearHistogram();
    addToHistogram(interp, store);
}

void CONVERT_TO_BW_EFFECT::addToHistogram(GEOM_INTERP* interp, PIX_STORE* store) {
    ENGINE_ROUTINE;
    if (!interp || !store || !viewBody()) return;
    const Otype type = store->pixelType();
    const int bytes = pixBytesPerPixel[type < PIX_CONVERTER_TYPES ? type : 0];
    // A type without an alpha byte has nothing to count.
    if (bytes <= 1) return;
    const COVERED_PIXEL_ERRORS errors{THRESHOLD_COLUMNS, MSG_THRESHOLD_COLUMNS, THRESHOLD_BAD_VECTOR,
                                      MSG_THRESHOLD_BAD_VECTOR, LOC_COUNT};
    walkCoveredPixels(interp, store, type, bytes, COUNT_BUCKET_PIXELS, GRAY8, errors,
                      [&](const std::uint8_t* pixels, std::size_t count) {
                          for (std::size_t i = 0; i < count; ++i) {
                              const std::uint8_t* p = pixels + i * static_cast<std::size_t>(bytes);
                              const int a = p[0];
                              if (a == 0) continue;
                              for (int j = 1; j < bytes && j <= THRESHOLD_HISTOGRAMS; ++j)
                                  addCount(j - 1, std::min(p[j] * 255 / a, 255));
                          }
                      });
}

void CONVERT_TO_BW_EFFECT::applyToPixels(std::uint8_t* pixels, std::int32_t count) {
    const Otype type = viewPixelType();
    const int bytes = viewBytesPerPixel();
    if (bytes <= 0) return;
    const std::int32_t threshold = viewThreshold();
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + static_cast<std::ptrdiff_t>(bytes) * i;
        int a = 0, g = 0;
        alphaAndGrey(p, type, bytes, &a, &g);
        if (a == 0) {
            std::memset(p, 0, static_cast<std::size_t>(bytes));
            continue;
        }
        const auto grey = static_cast<std::uint8_t>(g * 255 / a > threshold ? a : 0);
        switch (type) {
            case RGBA8:
                p[1] = p[2] = p[3] = grey;
                break;
            case CMYKA8:
                p[1] = p[2] = p[3] = 0;
                p[4] = static_cast<std::uint8_t>(a - grey);
                break;
            case GRAY8:
                p[0] = grey;
                break;
            default:
                for (int k = 1; k < bytes; ++k) p[k] = grey;
                break;
        }
    }
}

void CONVERT_TO_BW_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    applyByRuns(scan, edit, count);
}

void CONVERT_TO_BW_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<CONVERT_TO_BW_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean CONVERT_TO_BW_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o =
        other && other->viewClassId() == CLASS_ID ? dynamic_cast<const CONVERT_TO_BW_EFFECT*>(other) : nullptr;
    return o && o->viewThreshold() == viewThreshold() ? TRUE : FALSE;
}

void CONVERT_TO_BW_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<CONVERT_TO_BW_EFFECT*>(other) : nullptr;
    if (!o || o == this || !o->viewBody() || !viewBody()) return;
    o->setThreshold(viewThreshold());
    std::memcpy(o->viewBody() + HISTOGRAMS_OFFSET + 4, viewBody() + HISTOGRAMS_OFFSET + 4,
                HISTOGRAM_BYTES * THRESHOLD_HISTOGRAMS);
    copyPointParametersTo(o);
}

Boolean CONVERT_TO_BW_EFFECT::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (!from || !to) return FALSE;
    std::int32_t v_from = 0, v_to = 0;
    if (!PERS_OBJECT_FILE::viewEntityVersions(from, to, viewId(), &v_from, &v_to) || v_to <= v_from) return FALSE;
    PERS_OBJECT* first = nullptr;
    PERS_OBJECT* second = nullptr;
    from->viewObject(viewId(), &first);
    if (!statusFailed()) to->viewObject(viewId(), &second);
    if (statusFailed()) return FALSE;
    const auto* a = dynamic_cast<CONVERT_TO_BW_EFFECT*>(first);
    const auto* b = dynamic_cast<CONVERT_TO_BW_EFFECT*>(second);
    if (!a || !b) return FALSE;
    const std::int32_t t1 = a->viewThreshold(), t2 = b->viewThreshold();
    setThreshold(static_cast<std::int32_t>(static_cast<float>(t2 - t1) * t + static_cast<float>(t1)));
    return TRUE;
}

// ---------------------------------------------------------------------------
// CONVERT_TO_BW_OP

CONVERT_TO_BW_EFFECT* CONVERT_TO_BW_OP::viewBwEffect() const noexcept {
    return dynamic_cast<CONVERT_TO_BW_EFFECT*>(viewEffect());
}

void CONVERT_TO_BW_OP::setThreshold(std::int32_t threshold) noexcept {
    if (CONVERT_TO_BW_EFFECT* effect = viewBwEffect()) effect->setThreshold(threshold);
}

void CONVERT_TO_BW_OP::viewThreshold(GEOM_INTERP** interp, std::int32_t* threshold) const noexcept {
    if (interp) *interp = const_cast<CONVERT_TO_BW_OP*>(this)->viewBrush();
    if (threshold) {
        const CONVERT_TO_BW_EFFECT* effect = viewBwEffect();
        *threshold = effect ? effect->viewThreshold() : CONVERT_TO_BW_EFFECT::DEFAULT_THRESHOLD;
    }
}

void CONVERT_TO_BW_OP::clearHistogram() noexcept {
    if (CONVERT_TO_BW_EFFECT* effect = viewBwEffect()) effect->clearHistogram();
}

void CONVERT_TO_BW_OP::updateHistogram(Boolean recompute) {
    ENGINE_ROUTINE;
    CONVERT_TO_BW_EFFECT* effect = viewBwEffect();
    if (!recompute) {
        histogram_ = effect;
        return;
    }
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    if (!picture) return;
    histogram_ = effect;
    GEOM_INTERP* interp = nullptr;
    theSession->viewFillInterp(&interp);
    if (statusFailed() || !interp || !effect) return;
    PIX_STORE* store = picture->viewDisplayStore();
    REGION_LAYER* layer = picture->viewRegionLayer();
    REGION_LIST* regions = layer ? layer->viewRegionList() : nullptr;
    if (!regions || regions->viewCount() == 0) {
        GEOM_COMP* frame = nullptr;
        picture->viewPictureShape(&frame);
        interp->setGeomComp(frame);
        if (statusFailed()) return;
        effect->recountHistogram(interp, store);
        return;
    }
    std::vector<REGION*> shown;
    regions->pushCursor();
    if (statusFailed()) return;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (regions->viewFirst(&member, &found); found && !statusFailed(); regions->viewNext(&member, &found)) {
        if (auto* region = dynamic_cast<REGION*>(member)) shown.push_back(region);
    }
    if (statusFailed()) openLevel();
    regions->popCursor();
    if (statusFailed()) return;
    effect->clearHistogram();
    for (REGION* region : shown) {
        interp->setGeomComp(region->viewShape());
        if (statusFailed()) return;
        effect->addToHistogram(interp, store);
        if (statusFailed()) return;
    }
}

void registerThresholdClasses() {
    PERS_CLASS_FACTORY::registerClass(CONVERT_TO_BW_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) CONVERT_TO_BW_EFFECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(CONVERT_TO_BW_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) CONVERT_TO_BW_OP(ic);
                                      });
    registerEffectPairOf<CONVERT_TO_BW_OP, CONVERT_TO_BW_EFFECT>();
    // The session's op of the Threshold command.
    registerCachedObject("ConvertToBwOp", makeCachedObject<CONVERT_TO_BW_OP>);
}
