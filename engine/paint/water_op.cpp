// The water effect and its operation (the rules are in the header).
#include "engine/paint/water_op.h"

#include <algorithm>
#include <new>

#include "engine/effects/area/area_effect.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/paint/dab_buffer.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_PERFORM = "WATER_EFFECT::_perform( )";
constexpr const char* LOC_DUPLICATE = "WATER_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

}  // namespace

WATER_EFFECT::WATER_EFFECT(const ImplConstr& ic) : EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void WATER_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<WATER_EFFECT>(this, copy, LOC_DUPLICATE); }

// Only the class is compared. The mixture is left to WATER_OP::isEquivalent, which reads it from
// the op's body.
Boolean WATER_EFFECT::isEquivalent(const EFFECT* other) {
    return other && other->viewClassId() == CLASS_ID ? TRUE : FALSE;
}

void WATER_EFFECT::setAttributes(const BBOX& box, const BBOX& dab, Boolean use_alpha, Boolean invert_alpha) {
    EFFECT::setAttributes(box, dab, use_alpha, invert_alpha);
    dab_box_ = storeBoxOf(dab, viewScaleFactor());
    // A 4 by 3 box counts 12 pixels. An empty box counts 0, which makes _perform return before it
    // touches the carried colour.
    dab_count_ = dab_box_.isEmpty() ? 0 : dab_box_.viewWidth() * dab_box_.viewHeight();
}

void WATER_EFFECT::_perform() {
    ENGINE_ROUTINE;
    PIX_STORE* store = viewSourceStore();
    // Capped at CHANNELS, the length of sums, mixed_, carried_ and colour, which are all indexed
    // by byte below.
    const std::int32_t bpp = std::min(viewBytesPerPixel(), CHANNELS);
    if (!store || bpp <= 0 || dab_count_ <= 0) return;
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    DAB_BUFFER dab;
    // Only the inside part is read and averaged (the outside stays zero
    // and is painted over below).
    if (!dab.read(store, viewPixelType(), bpp, s, dab_box_, FALSE, LOC_PERFORM)) return;
    const BBOX& inside = dab.viewInside();
    std::uint8_t* p = dab.data();
    const std::size_t w = static_cast<std::size_t>(dab_box_.viewWidth());
    // Offset of the inside part within the dab buffer: a dab box starting at 10 with its inside
    // part starting at 13 gives 3.
    const std::size_t x0 = static_cast<std::size_t>(inside.left - dab_box_.left);
    const std::size_t y0 = static_cast<std::size_t>(inside.top - dab_box_.top);
    const std::size_t iw = static_cast<std::size_t>(inside.viewWidth());
    const std::size_t ih = static_cast<std::size_t>(inside.viewHeight());
    const std::size_t pixel = static_cast<std::size_t>(bpp);
    std::uint64_t sums[CHANNELS] = {};
    for (std::size_t y = 0; y < ih; ++y) {
        // Rows in the buffer are as wide as the whole dab box, not the inside part. With w 8, x0
        // 3, y0 2 and 3 bytes a pixel, the first inside row starts at (2 x 8 + 3) x 3 = 57.
        const std::uint8_t* q = p + ((y0 + y) * w + x0) * pixel;
        for (std::size_t x = 0; x < iw; ++x, q += pixel)
            for (std::size_t k = 0; k < pixel; ++k) sums[k] += q[k];
    }
    // This is the divisor below, so the code relies on read answering FALSE when no dab pixel lies
    // inside the store.
    const std::uint64_t count = static_cast<std::uint64_t>(iw) * static_cast<std::uint64_t>(ih);
    const float wgt = carry_weight_;
    std::uint8_t colour[CHANNELS] = {};
    for (std::size_t k = 0; k < pixel; ++k) {
        const auto avg = static_cast<std::int32_t>(sums[k] / count);
        // With average 200, carried 101 and weight 0.5 the sum is 150.5 and 150 is kept; the lost
        // fraction is not carried to the next dab.
        mixed_[k] = static_cast<std::int32_t>(static_cast<float>(avg) * (1.0f - wgt) +
                                              static_cast<float>(carried_[k]) * wgt);
        carried_[k] = mixed_[k];
        // setMixture takes any float, so the sum can leave the byte range: average 0, carried 200
        // and weight 1.5 give 300, painted as 255. The carried value stays 300.
        colour[k] = static_cast<std::uint8_t>(std::clamp(mixed_[k], 0, 255));
    }
    // Set after the loop so that all channels of one dab share one weight. As initForStroke makes
    // it 0, the first dab multiplies the old carried colour away and carried_ needs no clearing.
    carry_weight_ = mixture_;
    const std::size_t pixels = static_cast<std::size_t>(dab_count_);
    for (std::size_t i = 0; i < pixels; ++i)
        for (std::size_t k = 0; k < pixel; ++k) p[i * pixel + k] = colour[k];
    writeResult(reinterpret_cast<char*>(p), pictureBoxOf(dab_box_, s), EFFECT_WRITE_COPY);
}

WATER_OP::WATER_OP(const ImplConstr& ic) : EFFECT_OP_OF(ic) {
    ENGINE_ROUTINE;
    if (statusFailed() || !viewBody()) return;
    // Only a body that is not attached gets the starting mixture; an attached one keeps the value
    // it already holds.
    if (!isAttached()) setBodyFloat(MIXTURE_OFFSET, NEW_MIXTURE);
    if (WATER_EFFECT* effect = viewWaterEffect()) effect->setMixture(viewMixture());
    setDefaultBrush(NEW_BRUSH[0], NEW_BRUSH[1], NEW_BRUSH[2]);
    setUserBrush(NEW_BRUSH[0], NEW_BRUSH[1], NEW_BRUSH[2]);
    setDefaultSpacing(NEW_SPACING);
    setUserSpacing(NEW_SPACING);
}

WATER_EFFECT* WATER_OP::viewWaterEffect() const noexcept { return dynamic_cast<WATER_EFFECT*>(viewEffect()); }

// The mixture lives twice: the body float is what viewMixture and the comparisons read, the
// effect's copy is what _perform paints with. Both must change together.
void WATER_OP::setMixture(float mixture) noexcept {
    setBodyFloat(MIXTURE_OFFSET, mixture);
    if (WATER_EFFECT* effect = viewWaterEffect()) effect->setMixture(mixture);
}

void WATER_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    ENGINE_ROUTINE;
    // Taken in locals because out and is_new may be null, while the flag still decides whether the
    // mixture is handed over.
    BRED_OP* copy = nullptr;
    Boolean made = FALSE;
    EFFECT_OP_OF::duplicate(mgr, &copy, &made);
    if (out) *out = copy;
    if (is_new) *is_new = made;
    if (statusFailed() || !made) return;
    if (auto* water = dynamic_cast<WATER_OP*>(copy)) water->setMixture(viewMixture());
}

void WATER_OP::copyTo(BRED_OP* other) {
    ENGINE_ROUTINE;
    auto* op = dynamic_cast<WATER_OP*>(other);
    if (!op || op == this || op->viewKind() != KIND) return;
    op->setMixture(viewMixture());
    copyEffectOpTo(other);
}

Boolean WATER_OP::isEquivalent(const BRED_OP* other) {
    const auto* op = other && other->viewClassId() == CLASS_ID ? dynamic_cast<const WATER_OP*>(other) : nullptr;
    if (!op || op->viewMixture() != viewMixture()) return FALSE;
    return EFFECT_OP::isEquivalent(other);
}

Boolean WATER_OP::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    const WATER_OP* a = nullptr;
    const WATER_OP* b = nullptr;
    if (PERS_OBJECT_FILE::viewKeyFrames(from, to, viewId(), &a, &b)) {
        const float ma = a->viewMixture(), mb = b->viewMixture();
        // With 0.25 and 0.75 at the key frames, t = 0.5 gives 0.5. setMixture also brings the
        // effect up to date.
        setMixture(ma + (mb - ma) * t);
        changed = TRUE;
    }
    if (statusFailed()) return changed;
    // The base call stands first in the || so that it runs even when the mixture has already
    // changed; the other way round it would be skipped.
    return EFFECT_OP::interpolateObjects(from, to, t) || changed ? TRUE : FALSE;
}

void registerWaterClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<WATER_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<WATER_OP>();
    registerCachedObject("WaterOp", makeCachedObject<WATER_OP>);
}
