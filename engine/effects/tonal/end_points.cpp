// End Points: the effect, its tables and its operation (the rules are in the
// header).
#include "engine/effects/tonal/end_points.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/tonal/premultiplied_levels.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"

namespace {

constexpr const char* LOC_DUPLICATE = "END_POINTS_EFFECT::duplicate( EFFECT **effect_ptr_ptr )";

// Offsets of the record's fields in the body.
constexpr std::size_t AT = END_POINTS_EFFECT::PARAMS_OFFSET;
// With PARAMS_OFFSET 12 the output range sits at 12 and 16, the picker at 20, and input range k at
// 24 + 8k (low) and 28 + 8k (high). The high of k = 3 ends at byte 56, exactly BODY_SIZE.
constexpr std::size_t OUT_LOW = AT;
constexpr std::size_t OUT_HIGH = AT + 4;
constexpr std::size_t PICKER = AT + 8;
constexpr std::size_t INPUT = AT + 12;

// A fraction held to 0..1 (NaN as 0).
float heldFraction(float f) noexcept { return f > 1.0f ? 1.0f : f >= 0.0f ? f : 0.0f; }

// count pixels of b bytes (alpha first) mapped from src into dst through
// the components' levels: a clear pixel is left (dst untouched), an opaque
// one looked up, any other looked up un-premultiplied.
template <int B>
inline void mapPixels(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count, int b,
                      const std::uint8_t (*levels)[256]) {
    // A nonzero B fixes the pixel size at compile time, so the inner loops have a constant length;
    // B = 0 falls back on the b passed at run time.
    const int bytes = B > 0 ? B : b;
    const std::uint8_t* unpremultiplied = unpremultipliedLevels();
    for (std::int32_t i = 0; i < count; ++i, src += bytes, dst += bytes) {
        const int a = src[0];
        if (a == 0) continue;
        // Redundant when src and dst are the same run, but needed on the whole-area road, where
        // dst is a separate block.
        dst[0] = static_cast<std::uint8_t>(a);
        // At full alpha the stored byte already is the plain colour, so neither the un-premultiply
        // nor the scaling back is needed.
        if (a == 255) {
            for (int k = 1; k < bytes; ++k) dst[k] = levels[k - 1][src[k]];
            continue;
        }
        // One row of 256 levels per alpha. For a = 51 and v = 10 the row gives 10 x 255 / 51 = 50;
        // if the table maps 50 to 100, the stored byte becomes 51 x 100 / 255 = 20.
        const std::uint8_t* row = unpremultiplied + static_cast<std::size_t>(a) * 256;
        for (int k = 1; k < bytes; ++k) dst[k] = scaleByAlpha(levels[k - 1][row[src[k]]], a);
    }
}

void mapRun(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count, int b, const std::uint8_t (*levels)[256]) {
    // Sizes 4, 2 and 5 get their own instance and 3 takes the run-time one. One-byte pixels and
    // sizes above 5 are left untouched: levels has four rows, so a fifth colour byte would read
    // past it.
    switch (b) {
        case 4:
            mapPixels<4>(src, dst, count, b, levels);
            return;
        case 2:
            mapPixels<2>(src, dst, count, b, levels);
            return;
        case 5:
            mapPixels<5>(src, dst, count, b, levels);
            return;
        default:
            if (b > 1 && b <= 5) mapPixels<0>(src, dst, count, b, levels);
            return;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// END_POINTS_EFFECT

END_POINTS_EFFECT::END_POINTS_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // An attached effect keeps the body it was loaded with; writing the defaults there would
    // overwrite the stored record.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setToDefault();
}

void END_POINTS_EFFECT::setToDefault() {
    // The new values come from the member initialisers of the record. With both ranges 0..1 the
    // slope is 255 / 255 = 1, so every level maps to itself.
    const END_POINTS_PARAMS fresh;
    setParams(&fresh);
}

void END_POINTS_EFFECT::setParams(const END_POINTS_PARAMS* params) {
    // Values are stored as given, without a range check; buildTable holds them to 0..1 later. The
    // tables are not rebuilt here, so a change shows in the pixels only after the next initEffect.
    if (!params || !viewBody()) return;
    setBodyFloat(OUT_LOW, params->output_low);
    setBodyFloat(OUT_HIGH, params->output_high);
    std::uint8_t* body = viewBody();
    body[PICKER] = params->picker;
    // The padding shares a 32-bit word with the picker, and isEquivalent compares that whole word,
    // so it has to travel with the record.
    std::memcpy(body + PICKER + 1, params->padding, 3);
    for (int k = 0; k < COMPONENTS; ++k) {
        setBodyFloat(INPUT + 8 * static_cast<std::size_t>(k), params->input[k].low);
        setBodyFloat(INPUT + 8 * static_cast<std::size_t>(k) + 4, params->input[k].high);
    }
}

void END_POINTS_EFFECT::viewParams(END_POINTS_PARAMS* params) const {
    // Without a body the caller's record stays as it was, which is why callers pass one already
    // holding the new values.
    if (!params || !viewBody()) return;
    params->output_low = viewBodyFloat(OUT_LOW);
    params->output_high = viewBodyFloat(OUT_HIGH);
    const std::uint8_t* body = viewBody();
    params->picker = body[PICKER];
    std::memcpy(params->padding, body + PICKER + 1, 3);
    for (int k = 0; k < COMPONENTS; ++k) {
        params->input[k].low = viewBodyFloat(INPUT + 8 * static_cast<std::size_t>(k));
        params->input[k].high = viewBodyFloat(INPUT + 8 * static_cast<std::size_t>(k) + 4);
    }
}

void END_POINTS_EFFECT::buildTable(float out_lo, float out_hi, float in_lo, float in_hi, std::int32_t* table) {
    out_lo = heldFraction(out_lo);
    out_hi = heldFraction(out_hi);
    in_lo = heldFraction(in_lo);
    in_hi = heldFraction(in_hi);
    // Input points become whole levels by truncation: 0.5 x 255 = 127.5 gives 127.
    const auto e = static_cast<float>(static_cast<std::int32_t>(in_lo * 255.0f));
    const auto f = static_cast<float>(static_cast<std::int32_t>(in_hi * 255.0f));
    const auto low = static_cast<std::int32_t>(out_lo * 255.0f);
    const auto high = static_cast<std::int32_t>(out_hi * 255.0f);
    if (out_lo == out_hi) {
        for (int i = 0; i < 256; ++i) table[i] = low;
        return;
    }
    const auto first = static_cast<std::int32_t>(e);
    // Tested on the truncated levels, so close fractions such as 0.5 and 0.501 (both 127) also
    // make a step. This also keeps the division below from having a zero divisor.
    if (e == f) {
        for (int i = 0; i < 256; ++i) table[i] = i < first ? low : high;
        return;
    }
    // Input 0.2..0.6 gives E = 51 and F = 153; with output 0..1 the slope is 255 / 102 = 2.5, so
    // entry 52 is 2 (from 2.5), entry 53 is 5 and entry 153 is 255. An output falling from 1 to 0
    // makes the slope negative.
    const float slope = static_cast<float>(static_cast<std::int32_t>((out_hi - out_lo) * 255.0f)) / (f - e);
    int i = 0;
    // The three loops share i, so each entry is written once. When the input low lies above the
    // high, i is already past F here and the ramp loop does not run.
    for (; i <= first; ++i) table[i] = low;
    for (; static_cast<float>(i) <= f; ++i)
        table[i] = static_cast<std::int32_t>(static_cast<float>(low) + static_cast<float>(i - first) * slope);
    for (; i < 256; ++i) table[i] = high;
}

void END_POINTS_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    // The base set-up runs first; if it fails, the tables of the previous call stay in place.
    POINT_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    END_POINTS_PARAMS p;
    viewParams(&p);
    for (int k = 0; k < COMPONENTS; ++k) {
        buildTable(p.output_low, p.output_high, p.input[k].low, p.input[k].high, tables_[k]);
        // The fractions were held to 0..1, so the entries lie in 0..255 and the narrowing loses
        // nothing. The pixel loops read these bytes, while viewTable hands out the 32-bit entries.
        for (int i = 0; i < 256; ++i) levels_[k][i] = static_cast<std::uint8_t>(tables_[k][i]);
    }
}

const std::int32_t* END_POINTS_EFFECT::viewTable(int k) const noexcept {
    return k >= 0 && k < COMPONENTS ? tables_[k] : nullptr;
}

void END_POINTS_EFFECT::applyToPixels(std::uint8_t* pixels, std::int32_t count) {
    // Source and destination are the same run, so clear pixels and one-byte pixels simply keep
    // their bytes.
    mapRun(pixels, pixels, count, viewBytesPerPixel(), levels_);
}

void END_POINTS_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    applyByRuns(scan, edit, count);
}

void END_POINTS_EFFECT::_updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) {
    const Otype type = viewSourceType();
    // The type is checked against the table bounds before it is used as an index; an unknown type
    // gives 0 and nothing is written.
    const std::int32_t b = type > 0 && type < PIX_CONVERTER_TYPES ? pixBytesPerPixel[type] : 0;
    if (b <= 0 || box.isEmpty()) return;
    const std::int32_t width = box.viewWidth();
    const std::size_t packed = static_cast<std::size_t>(width) * static_cast<std::size_t>(b);
    // src must already point at the first row of the box, whose bottom row is included. Source
    // rows are row_bytes apart but destination rows are packed: 10 pixels of 4 bytes advance dst
    // by 40.
    for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes, dst += packed) {
        if (b == 1) {
            // mapRun ignores one-byte pixels, so without this copy dst would never receive them.
            std::memcpy(dst, src, packed);  // no alpha: unchanged
            continue;
        }
        // Clear pixels are not written to dst, so the block must arrive cleared.
        mapRun(src, dst, width, b, levels_);
    }
}

void END_POINTS_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<END_POINTS_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean END_POINTS_EFFECT::isEquivalent(const EFFECT* other) {
    if (!other || other->viewClassId() != CLASS_ID || !other->viewBody() || !viewBody()) return FALSE;
    // Comparing bits rather than floats makes 0.0 and -0.0 count as different.
    for (std::size_t at = AT; at < AT + PARAMS_BYTES; at += 4)
        if (static_cast<std::uint32_t>(other->viewBodyInt32(at)) != static_cast<std::uint32_t>(viewBodyInt32(at)))
            return FALSE;
    return POINT_EFFECT::isEquivalent(other);
}

void END_POINTS_EFFECT::copyParametersTo(EFFECT* other) {
    ENGINE_ROUTINE;
    if (!other || other == this || other->viewClassId() != CLASS_ID) return;
    auto* target = dynamic_cast<END_POINTS_EFFECT*>(other);
    if (!target) return;
    END_POINTS_PARAMS p;
    viewParams(&p);
    target->setParams(&p);
    // setParams writes only from offset 12 on, so the point effect's float and word need this
    // separate copy. The target's tables are not copied either; they follow at its next
    // initEffect.
    copyPointParametersTo(other);
}

Boolean END_POINTS_EFFECT::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (!from || !to) return FALSE;
    std::int32_t v_from = 0, v_to = 0;
    // Only a strictly newer version in the second file is blended: versions 3 and 5 go on, 4 and 4
    // return FALSE.
    if (!PERS_OBJECT_FILE::viewEntityVersions(from, to, viewId(), &v_from, &v_to) || v_from >= v_to) return FALSE;
    PERS_OBJECT* first = nullptr;
    PERS_OBJECT* second = nullptr;
    from->viewObject(viewId(), &first);
    if (!statusFailed()) to->viewObject(viewId(), &second);
    if (statusFailed()) return FALSE;
    const auto* a = dynamic_cast<END_POINTS_EFFECT*>(first);
    const auto* b = dynamic_cast<END_POINTS_EFFECT*>(second);
    if (!a || !b) return FALSE;
    END_POINTS_PARAMS pa, pb;
    a->viewParams(&pa);
    b->viewParams(&pb);
    // t is not held to 0..1. From 0.2 to 0.6 at t = 0.25 the result is 0.3; a t outside the range
    // extrapolates, and buildTable holds the fractions when the tables are built.
    const auto blend = [t](float x, float y) { return x + (y - x) * t; };
    END_POINTS_PARAMS mixed = pa;  // the flag and the padding A's
    mixed.output_low = blend(pa.output_low, pb.output_low);
    mixed.output_high = blend(pa.output_high, pb.output_high);
    for (int k = 0; k < COMPONENTS; ++k) {
        mixed.input[k].low = blend(pa.input[k].low, pb.input[k].low);
        mixed.input[k].high = blend(pa.input[k].high, pb.input[k].high);
    }
    setParams(&mixed);
    return TRUE;
}

// ---------------------------------------------------------------------------
// END_POINTS_OP

END_POINTS_EFFECT* END_POINTS_OP::viewEndPointsEffect() const noexcept {
    // Gives null both without an effect and for one of another class, so callers test the result.
    return dynamic_cast<END_POINTS_EFFECT*>(viewEffect());
}

void END_POINTS_OP::setParams(const END_POINTS_PARAMS* params) {
    if (END_POINTS_EFFECT* effect = viewEndPointsEffect()) effect->setParams(params);
}

void END_POINTS_OP::viewParams(GEOM_INTERP** interp, END_POINTS_PARAMS* params) const {
    // The interpreter is handed out even when no record is asked for.
    if (interp) *interp = viewBrush();
    if (!params) return;
    if (const END_POINTS_EFFECT* effect = viewEndPointsEffect()) {
        effect->viewParams(params);
    } else {
        *params = END_POINTS_PARAMS{};
    }
}

void registerEndPointsClasses() {
    PERS_CLASS_FACTORY::registerClass(END_POINTS_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // A failed allocation yields null here instead of
                                          // throwing.
                                          return new (std::nothrow) END_POINTS_EFFECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(END_POINTS_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) END_POINTS_OP(ic);
                                      });
    registerEffectPairOf<END_POINTS_OP, END_POINTS_EFFECT>();
    // The session's op of the End Points command.
    registerCachedObject("EndPointsOp", makeCachedObject<END_POINTS_OP>);
}
