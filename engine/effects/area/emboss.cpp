// The emboss effect and its operation (the rules are in the header).
#include "engine/effects/area/emboss.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/color/pix_types.h"

namespace {

// Makes a relief picture: each colour byte becomes a mid-grey base plus a scaled difference
// between two neighbours that lie opposite each other along the angle. initEffect turns the stored
// angle, depth, intensity and style into a relief table, two sample positions, a base pixel and a
// cached style, so it has to run before any pixels are made. Byte tiles then go through
// _filterTile and single pixel vectors through _windowResult. Both share that state, pass their
// values through styleValues and finish with the same alpha table. The operation class reads, sets
// and rescales the parameters of its effect.
constexpr const char* LOC_DUPLICATE = "EMBOSS_EFFECT::duplicate( )";

using u8 = std::uint8_t;

// trunc(v x (a x 0.003921569)), the product in single precision: the
// output byte of a value v (0 .. a) of a pixel of alpha a.
struct EMBOSS_ALPHA_TABLE {
    // Indexed by alpha first and value second, so a loop over one pixel's colour bytes can stay
    // within a single row of 256. For alpha 128 and value 127 the factor is about 0.50196 and the
    // product 63.7, which is stored as 63.
    u8 at[256][256];
};

// The table is a function-local static: the first call builds it and the language makes that
// happen once, even when several threads arrive together. Later calls only return the reference.
const EMBOSS_ALPHA_TABLE& embossAlphaTable() {
    static const EMBOSS_ALPHA_TABLE table = [] {
        EMBOSS_ALPHA_TABLE t{};
        for (int a = 0; a < 256; ++a) {
            const float f = static_cast<float>(a) * 0.003921569f;
            for (int v = 0; v < 256; ++v) t.at[a][v] = static_cast<u8>(static_cast<std::int32_t>(static_cast<float>(v) * f));
        }
        return t;
    }();
    return table;
}

// The plain relief of RGBA8 over a row of columns pixels: base 127, the
// values held to the alpha, then scaled by it.
void embossPlainRow(const u8* __restrict m, const u8* __restrict f, const u8* __restrict b, u8* __restrict out,
                    std::int32_t columns, const std::int32_t* relief, const EMBOSS_ALPHA_TABLE& scale) noexcept {
    // m is the pixel being made, f and b its forward and backward samples, and all four pointers
    // move in step by one 4-byte pixel with alpha in byte 0. The output takes its alpha from m
    // alone; the alphas of f and b are not looked at.
    for (std::int32_t x = 0; x < columns; ++x, m += 4, f += 4, b += 4, out += 4) {
        const std::int32_t a = m[0];
        out[0] = static_cast<u8>(a);
        if (a == 255) {
            // f is exactly 1: the values as they are.
            for (int i = 1; i < 4; ++i) out[i] = static_cast<u8>(std::clamp(127 + relief[f[i] - b[i] + 255], 0, 255));
        } else if (a == 0) {
            // Holding a value to 0..0 could give nothing but 0, so the table lookups are skipped.
            out[1] = out[2] = out[3] = 0;
        } else {
            const u8* row = scale.at[a];
            // The difference runs from -255 to 255, and adding 255 makes it an index from 0 to
            // 510. With alpha 128 and a relief of 50, 127 + 50 = 177 is held to 128, and the table
            // turns that into 64.
            for (int i = 1; i < 4; ++i) out[i] = row[std::clamp(127 + relief[f[i] - b[i] + 255], 0, a)];
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// EMBOSS_EFFECT

EMBOSS_EFFECT::EMBOSS_EFFECT(const ImplConstr& ic) : NEIGHBOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setPremultiplied(FALSE);
    setRawWindow(true);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    // An attached body keeps the parameters it already holds; these starting values are written
    // only into a detached one.
    if (!isAttached()) {
        for (std::size_t k = 0; k < 3; ++k) setBodyInt32(BASE_RED_OFFSET + 4 * k, NEW_BASE);
        setBodyInt32(ANGLE_OFFSET, NEW_ANGLE);
        setBodyInt32(DEPTH_OFFSET, NEW_DEPTH);
        setBodyInt32(INTENSITY_OFFSET, NEW_INTENSITY);
    }
    // Done for both kinds of body, so the window size agrees with the depth from the start: always
    // one more than the depth.
    setSize(static_cast<long>(word(DEPTH_OFFSET)) + 1);
}

// Changing the depth also changes the window size, which is why both are set here together. The
// values are narrowed to 32 bits and stored without a range check. A pass already set up keeps its
// old relief table, sample positions and style until the next initEffect.
void EMBOSS_EFFECT::setParameters(long angle, long depth, long intensity, long style) {
    if (!viewBody()) return;
    setBodyInt32(ANGLE_OFFSET, static_cast<std::int32_t>(angle));
    setBodyInt32(DEPTH_OFFSET, static_cast<std::int32_t>(depth));
    setBodyInt32(INTENSITY_OFFSET, static_cast<std::int32_t>(intensity));
    setBodyInt32(STYLE_OFFSET, static_cast<std::int32_t>(style));
    setSize(depth + 1);
}

// Each output is optional: a null pointer is skipped.
void EMBOSS_EFFECT::viewParameters(long* angle, long* depth, long* intensity, long* style) const {
    if (angle) *angle = word(ANGLE_OFFSET);
    if (depth) *depth = word(DEPTH_OFFSET);
    if (intensity) *intensity = word(INTENSITY_OFFSET);
    if (style) *style = word(STYLE_OFFSET);
}

// Order matters here: the size is set from the depth before the base class sets itself up, and the
// matrix width, pixel size and window box are read only after that has succeeded. On failure the
// relief table is already new, but the sample positions, base and style are still those of the
// previous pass.
void EMBOSS_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    setSize(static_cast<long>(word(DEPTH_OFFSET)) + 1);
    // The factor 655 is close to 65536 / 100, so the intensity acts as a percentage in 16-bit
    // fixed point. At 100 each difference comes back unchanged; at 50 a difference of 100 gives
    // (100 x 32750 + 32750) >> 16 = 50. The product is kept in 64 bits because a large intensity
    // times 255 would not fit in 32.
    const std::int64_t intensity = static_cast<std::int64_t>(word(INTENSITY_OFFSET)) * 655;
    for (std::int32_t d = -255; d <= 255; ++d) {
        // Past +-1024 every value is held to 0 or the alpha alike.
        const std::int64_t r = (d * intensity + 32750) >> 16;
        relief_[d + 255] = static_cast<std::int32_t>(std::clamp<std::int64_t>(r, -1024, 1024));
    }
    NEIGHBOR_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    const std::int32_t k = viewMatrixWidth();
    const float theta = static_cast<float>(word(ANGLE_OFFSET)) * 3.14159265358979f / 180.0f;
    const float sine = std::sin(theta), cosine = std::cos(theta);
    // l and o are the height and width, in pixels, of the box inside the k x k matrix whose
    // opposite corners are sampled. Rounding up and the minimum of 1 keep a purely horizontal or
    // vertical angle on one row or column instead of an empty box.
    std::int32_t l = static_cast<std::int32_t>(std::ceil(static_cast<float>(k) * std::fabs(sine)));
    std::int32_t o = static_cast<std::int32_t>(std::ceil(static_cast<float>(k) * std::fabs(cosine)));
    if (l == 0) l = 1;
    if (o == 0) o = 1;
    l = std::min(l, k);
    o = std::min(o, k);
    // The margins centre the box; when the spare space is odd, the extra pixel goes to the top or
    // left. For k = 3 and angle 0, l = 1 and o = 3, so u = 1 and v = 0: the samples are (2, 1) and
    // (0, 1).
    const std::int32_t u = (k - l + 1) / 2, v = (k - o + 1) / 2;
    const std::int32_t top = u, bottom = u + l - 1, left = v, right = v + o - 1;
    // The signs of cosine and sine choose the corner, with rows counted downwards, and backward_
    // takes the opposite one. For k = 3 and angle 45 forward_ is (2, 0) and backward_ is (0, 2);
    // turning the angle by 180 degrees swaps them and so inverts the relief.
    forward_ = LONG_POINT(cosine > 0.0f ? right : left, sine > 0.0f ? top : bottom);
    backward_ = LONG_POINT(cosine > 0.0f ? left : right, sine > 0.0f ? bottom : top);
    const std::int32_t n = viewBytesPerPixel();
    const std::int32_t columns = viewWindowBox().isEmpty() ? 0 : viewWindowBox().viewWidth();
    // Byte offsets from the top-left of a pixel's window, taking a window row as columns x n
    // bytes. They must agree with the stride _filterTile steps by. With 4 bytes per pixel and 10
    // columns, (2, 0) gives 8 and (0, 2) gives 80.
    forward_offset_ = n * (columns * forward_.y + forward_.x);
    backward_offset_ = n * (columns * backward_.y + backward_.x);
    // Entry 0 belongs to the alpha, which gets no relief, so it stays 0.
    std::fill(base_, base_ + 8, u8{0});
    if (type == CMYKA8) {
        const u8 grey[4] = {255, 127, 127, 127};
        u8 inks[5] = {};
        // Inks need their own equivalent of RGB grey 127, so one opaque grey pixel is converted.
        // The converter table is indexed by source type x 15 + target type; without a converter
        // the ink bases stay 0.
        if (RunConvertFn convert = runConvertAlphaTable[RGBA8 * 15 + CMYKA8]) convert(grey, inks, 1);
        std::copy(inks + 1, inks + 5, base_ + 1);
    } else {
        for (std::int32_t i = 1; i < n && i < 8; ++i) base_[i] = 127;
    }
    // Both pixel roads test this copy rather than the body, so the style is fixed for the whole
    // pass.
    style_ = word(STYLE_OFFSET);
}

// Rewrites the colour entries of values in place, from index 1 on, and leaves the alpha entry
// alone. The entries must already lie in 0..255, since they are narrowed to bytes. It returns
// false only when a converter needed for CMYKA8 is absent, and values are then unchanged.
bool EMBOSS_EFFECT::styleValues(const std::uint8_t* source, std::int32_t* values) {
    const Otype type = viewPixelType();
    if (style_ != STYLE_GREY && style_ != STYLE_COLOUR) return true;
    if (type == RGBA8) {
        if (style_ == STYLE_GREY) {
            const u8 relief[4] = {255, static_cast<u8>(values[1]), static_cast<u8>(values[2]), static_cast<u8>(values[3])};
            const std::int32_t grey = pixelLuminance(relief) & 0xFF;
            values[1] = values[2] = values[3] = grey;
            return true;
        }
        const u8 relief[4] = {255, static_cast<u8>(values[1]), static_cast<u8>(values[2]), static_cast<u8>(values[3])};
        u8 source_hsv[4] = {255, 0, 0, 0}, relief_hsv[4] = {255, 0, 0, 0}, back[4] = {255, 0, 0, 0};
        rgba8ToHsva8(source, source_hsv);
        rgba8ToHsva8(relief, relief_hsv);
        // Hue and saturation come from the source pixel and only the brightness from the relief,
        // so the picture keeps its colours while the light follows the edges.
        relief_hsv[1] = source_hsv[1];
        relief_hsv[2] = source_hsv[2];
        hsva8ToRgba8(relief_hsv, back);
        for (int i = 1; i < 4; ++i) values[i] = back[i];
        return true;
    }
    if (type == CMYKA8) {
        u8 relief[5] = {255, static_cast<u8>(values[1]), static_cast<u8>(values[2]), static_cast<u8>(values[3]),
                        static_cast<u8>(values[4])};
        u8 back[5] = {255, 0, 0, 0, 0};
        if (style_ == STYLE_GREY) {
            // The grey is found by a round trip through the one-channel grey type, so the inks
            // that come back are those the converter uses for that grey.
            const RunConvertFn to_grey = runConvertAlphaTable[CMYKA8 * 15 + GRAYA8];
            const RunConvertFn from_grey = runConvertAlphaTable[GRAYA8 * 15 + CMYKA8];
            if (!to_grey || !from_grey) return false;
            u8 grey[2] = {255, 0};
            to_grey(relief, grey, 1);
            grey[0] = 255;
            from_grey(grey, back, 1);
        } else {
            const RunConvertFn to_rgb = runConvertAlphaTable[CMYKA8 * 15 + RGBA8];
            const RunConvertFn from_rgb = runConvertAlphaTable[RGBA8 * 15 + CMYKA8];
            if (!to_rgb || !from_rgb) return false;
            // The source is made opaque before conversion, matching the relief pixel, so both
            // reach the HSV step with the same alpha of 255.
            u8 source_opaque[5] = {255, source[1], source[2], source[3], source[4]};
            u8 source_rgb[4] = {255, 0, 0, 0}, relief_rgb[4] = {255, 0, 0, 0};
            to_rgb(source_opaque, source_rgb, 1);
            to_rgb(relief, relief_rgb, 1);
            u8 source_hsv[4] = {255, 0, 0, 0}, relief_hsv[4] = {255, 0, 0, 0}, rgb[4] = {255, 0, 0, 0};
            rgba8ToHsva8(source_rgb, source_hsv);
            rgba8ToHsva8(relief_rgb, relief_hsv);
            relief_hsv[1] = source_hsv[1];
            relief_hsv[2] = source_hsv[2];
            hsva8ToRgba8(relief_hsv, rgb);
            rgb[0] = 255;
            from_rgb(rgb, back, 1);
        }
        for (int i = 1; i < 5; ++i) values[i] = back[i];
        return true;
    }
    // One colour byte (grey and the one-value types): its own grey, and its
    // own value with no hue or saturation.
    return true;
}

// The window holds the tile plus the surrounding pixels that the samples reach, with rows
// viewWindowStride bytes apart; the output is packed, columns x n bytes per row. An empty tile or
// a pixel size outside 1..8 writes nothing, the upper limit being the length of values and base_.
bool EMBOSS_EFFECT::_filterTile(const std::uint8_t* window, std::uint8_t* out, std::int32_t rows,
                                std::int32_t columns) {
    const std::int32_t n = viewBytesPerPixel();
    if (n < 1 || n > 8 || rows <= 0 || columns <= 0) return true;
    const std::ptrdiff_t stride = viewWindowStride();
    const std::ptrdiff_t centre = viewCentreOffset();
    const EMBOSS_ALPHA_TABLE& scale = embossAlphaTable();
    // Plain RGBA8 needs no style step and has 127 as the base of each colour, so whole rows can
    // take the faster loop with the same result.
    const bool plain_rgb = viewPixelType() == RGBA8 && style_ != STYLE_GREY && style_ != STYLE_COLOUR;
    std::int32_t values[8] = {};
    for (std::int32_t r = 0; r < rows; ++r) {
        const u8* top = window + r * stride;
        u8* o = out + static_cast<std::ptrdiff_t>(r) * columns * n;
        if (plain_rgb) {
            embossPlainRow(top + centre, top + forward_offset_, top + backward_offset_, o, columns, relief_, scale);
            continue;
        }
        for (std::int32_t c = 0; c < columns; ++c, o += n) {
            const u8* hood = top + static_cast<std::ptrdiff_t>(c) * n;
            const u8* m = hood + centre;
            const u8* f = hood + forward_offset_;
            const u8* b = hood + backward_offset_;
            const std::int32_t a = m[0];
            values[0] = a;
            for (std::int32_t i = 1; i < n; ++i) values[i] = std::clamp(base_[i] + relief_[f[i] - b[i] + 255], 0, a);
            if (!styleValues(m, values)) {
                // The failure is passed on through reportError, not the return value. Pixels made
                // before this one remain in the output.
                reportError(EFFECT_INVALID_CALL, MSG_EFFECT_INVALID_CALL, "EMBOSS_EFFECT::_perform( )");
                return true;
            }
            o[0] = static_cast<u8>(a);
            // Colour conversion in styleValues may give a value above the alpha, so the index is
            // held to the byte range again before the lookup.
            for (std::int32_t i = 1; i < n; ++i) o[i] = scale.at[a][std::clamp(values[i], 0, 255)];
        }
    }
    return true;
}

// The counterpart of _filterTile for one pixel in vector form, taking its samples by the matrix
// positions forward_ and backward_ instead of byte offsets.
void EMBOSS_EFFECT::_windowResult() {
    long* acc = viewAccumulator();
    const std::int32_t* hot = viewVectorHotspot();
    const std::int32_t n = viewVectorChannels();
    // Without a colour byte the relief is the pixel itself.
    if (!acc || !hot || n < 2 || n > 8) {
        setWindowResultMade(false);
        return;
    }
    const std::int32_t* f = viewVectorPixel(forward_.x, forward_.y);
    const std::int32_t* b = viewVectorPixel(backward_.x, backward_.y);
    const std::int32_t a = std::clamp(hot[0], 0, 255);
    std::int32_t values[8] = {};
    u8 m[8] = {};
    values[0] = a;
    for (std::int32_t i = 0; i < n; ++i) m[i] = static_cast<u8>(std::clamp(hot[i], 0, 255));
    for (std::int32_t i = 1; i < n; ++i) {
        // Vector channels are wide integers, not bytes, so the difference is held to the 511
        // entries of the relief table before it is used as an index.
        const std::int32_t d = std::clamp(f[i] - b[i], -255, 255);
        values[i] = std::clamp(base_[i] + relief_[d + 255], 0, a);
    }
    if (!styleValues(m, values)) {
        reportError(EFFECT_INVALID_CALL, MSG_EFFECT_INVALID_CALL, "EMBOSS_EFFECT::loadPixelData( PIX_VEC_LIST * )");
        return;
    }
    const EMBOSS_ALPHA_TABLE& scale = embossAlphaTable();
    acc[0] = a;
    for (std::int32_t i = 1; i < n; ++i) acc[i] = scale.at[a][std::clamp(values[i], 0, 255)];
}

void EMBOSS_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<EMBOSS_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean EMBOSS_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const EMBOSS_EFFECT*>(other);
    if (!o || o->viewClassId() != CLASS_ID || !viewBody() || !o->viewBody()) return FALSE;
    // Compares the 4-byte words from offset 4 through the style, size included. A parameter added
    // after the style would go unnoticed unless this limit moves too, and the same holds for the
    // loop in copyParametersTo.
    for (std::size_t at = 4; at <= STYLE_OFFSET; at += 4)
        if (o->viewBodyInt32(at) != viewBodyInt32(at)) return FALSE;
    return TRUE;
}

void EMBOSS_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = dynamic_cast<EMBOSS_EFFECT*>(other);
    // The class id is checked as well as the cast, so an object of a derived class with another id
    // is refused; copying to itself does nothing.
    if (!o || o == this || o->viewClassId() != CLASS_ID || !viewBody() || !o->viewBody()) return;
    for (std::size_t at = BASE_RED_OFFSET; at <= STYLE_OFFSET; at += 4) o->setBodyInt32(at, viewBodyInt32(at));
    NEIGHBOR_EFFECT::copyParametersTo(other);
}

Boolean EMBOSS_EFFECT::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (!from || !to) return FALSE;
    std::int32_t v_from = 0, v_to = 0;
    // Only an entity whose version really advances between the two files is blended; otherwise the
    // answer is FALSE and this effect keeps its parameters.
    if (!PERS_OBJECT_FILE::viewEntityVersions(from, to, viewId(), &v_from, &v_to) || v_from >= v_to) return FALSE;
    PERS_OBJECT* first = nullptr;
    PERS_OBJECT* second = nullptr;
    from->viewObject(viewId(), &first);
    if (!statusFailed()) to->viewObject(viewId(), &second);
    if (statusFailed()) return FALSE;
    const auto* a = dynamic_cast<EMBOSS_EFFECT*>(first);
    const auto* b = dynamic_cast<EMBOSS_EFFECT*>(second);
    if (!a || !b) return FALSE;
    long p1[4] = {}, p2[4] = {};
    a->viewParameters(&p1[0], &p1[1], &p1[2], &p1[3]);
    b->viewParameters(&p2[0], &p2[1], &p2[2], &p2[3]);
    long p[4] = {};
    // Adding 0.5 before truncation rounds to the nearest whole number for values from 0 up: from
    // 10 to 20 at t = 0.25 gives 12.5 + 0.5 = 13. The results go through setParameters so that the
    // size follows the blended depth.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<long>(static_cast<double>(p1[i]) + static_cast<double>(p2[i] - p1[i]) * t + 0.5);
    setParameters(p[0], p[1], p[2], p[3]);
    return TRUE;
}

// ---------------------------------------------------------------------------
// EMBOSS_OP

void EMBOSS_OP::viewParameters(GEOM_INTERP** brush, long* angle, long* depth, long* intensity, long* style) const {
    if (brush) *brush = viewBrush();
    if (const EMBOSS_EFFECT* effect = viewEmbossEffect()) {
        effect->viewParameters(angle, depth, intensity, style);
        return;
    }
    // Without an effect the callers still get defined values: zeros in each output they asked for.
    for (long* p : {angle, depth, intensity, style})
        if (p) *p = 0;
}

void EMBOSS_OP::setParameters(long angle, long depth, long intensity, long style) {
    if (EMBOSS_EFFECT* effect = viewEmbossEffect()) effect->setParameters(angle, depth, intensity, style);
}

void EMBOSS_OP::scaleEffectBy(float x_factor, float y_factor) {
    EMBOSS_EFFECT* effect = viewEmbossEffect();
    if (!effect) return;
    long angle = 0, depth = 0, intensity = 0, style = 0;
    effect->viewParameters(&angle, &depth, &intensity, &style);
    // The intensity is multiplied by the mean of the two factors and truncated, then held to
    // 0..1000: factors 2 and 1 turn 100 into 150. Angle, depth and style stay as they were.
    const auto scaled = static_cast<long>((x_factor + y_factor) * static_cast<float>(intensity) * 0.5f);
    effect->setParameters(angle, depth, std::clamp(scaled, 0L, 1000L), style);
}

void EMBOSS_OP::scaleEffectForScaleBy() {
    EMBOSS_EFFECT* effect = viewEmbossEffect();
    if (!effect) return;
    long angle = 0, depth = 0, intensity = 0, style = 0;
    effect->viewParameters(&angle, &depth, &intensity, &style);
    // Here the depth is doubled and the intensity kept. Through setParameters the window grows as
    // well: depth 2 with size 3 becomes depth 4 with size 5.
    effect->setParameters(angle, 2 * depth, intensity, style);
}

// The operation and its effect are registered for loading separately and then tied together as a
// pair, so a change to either class has to be carried through both places.
void registerEmbossClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<EMBOSS_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<EMBOSS_OP>();
    registerEffectPairOf<EMBOSS_OP, EMBOSS_EFFECT>();
    registerCachedObject("EmbossOp", makeCachedObject<EMBOSS_OP>);
}
