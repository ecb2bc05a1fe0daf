// Color Change: the effect and its operation (the rules are in the header).
#include "engine/effects/tonal/color_change.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/tonal/run_store.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"

namespace {

using u8 = std::uint8_t;

// Changes the channels of pixels in a chosen colour model: each enabled channel is scaled by a
// percentage, except the HSV hue, which is turned by degrees. The settings live in the effect's
// body, and initEffect turns them into the model, factors and tables that the pixel work reads, so
// it has to run before a pass and again after a change of settings. _applyEffect serves pixel
// vectors and _updatePixels whole areas. Both convert a run to the model, change it and convert it
// back, or go through changeOneByOne where a converter is missing. COLOR_BRUSH_OP passes its
// settings on to the effect.
constexpr const char* LOC_DUPLICATE = "COLOR_BRUSH_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

// A model the effect changes: a pixel type with an alpha and at least one
// channel.
bool validModel(std::int32_t model) noexcept {
    // The range is tested before the byte table is indexed. GRAY8 lies inside the range but has no
    // alpha, so it is ruled out by name.
    return model >= RGBA8 && model <= HSVA8 && model != GRAY8 && pixBytesPerPixel[model] >= 2;
}

// The type a changed run of the model is written back from: ARGB for HSV.
Otype backType(std::int32_t model) noexcept { return model == HSVA8 ? RGBA8 : static_cast<Otype>(model); }

// count pixels of one type into another: a copy within a type, else the run
// converter that carries the alpha. FALSE when there is none.
bool runInto(Otype from, Otype to, const u8* source, u8* destination, std::int32_t count) {
    if (count <= 0) return true;
    if (from == to) {
        // memmove allows source and destination to overlap.
        std::memmove(destination, source, static_cast<std::size_t>(count) * pixBytesPerPixel[from]);
        return true;
    }
    // Neither type is checked here, so callers must pass types inside the table of 15 cells a row.
    const RunConvertFn run = runConvertAlphaTable[static_cast<std::size_t>(from) * 15 + static_cast<std::size_t>(to)];
    if (!run) return false;
    run(source, destination, count);
    return true;
}

// The engine's reader of a type's pixels as channel values of a model (alpha
// first), and its packer of them into a type; null where there is none.
PixToIntFn readerOf(Otype type, std::int32_t model) noexcept {
    if (!validModel(model) || type <= 0 || type >= PIX_CONVERTER_TYPES) return nullptr;
    return pixToAlphaIntTable[static_cast<std::size_t>(type) * 15 + static_cast<std::size_t>(model)];
}
IntToPixFn packerOf(Otype type, std::int32_t model) noexcept {
    if (!validModel(model) || type <= 0 || type >= PIX_CONVERTER_TYPES) return nullptr;
    return alphaIntToPixTable[static_cast<std::size_t>(type) * 15 + static_cast<std::size_t>(model)];
}

// Changed HSV pixels turned back into ARGB in place, the alpha kept.
void hsvBackToArgb(u8* pixels, std::int32_t count) {
    // Both formats take four bytes a pixel, which is why the result can replace its source in the
    // same buffer.
    for (std::int32_t i = 0; i < count; ++i) hsva8ToRgba8(pixels + 4 * i, pixels + 4 * i);
}

}  // namespace

// ---------------------------------------------------------------------------
// COLOR_BRUSH_EFFECT

COLOR_BRUSH_EFFECT::COLOR_BRUSH_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // A loaded effect keeps the settings of its stored body.
    if (statusFailed() || isAttached() || !viewBody()) return;
    const COLOR_BRUSH_PARAMS fresh;
    setColorModel(fresh.model);
    setMode(fresh.mode);
    for (int k = 1; k <= 4; ++k) setChannel(k, fresh.amounts[k - 1], fresh.enabled[k - 1]);
}

// Channels count from 1 to 4 here but from 0 in the arrays and the body; other numbers are
// ignored. Amounts take two bytes and flags one, so channel 3 sits 4 bytes into the amounts and 2
// bytes into the flags. Only the body changes: the factors in use stay as they are until the next
// initEffect.
void COLOR_BRUSH_EFFECT::setChannel(int k, std::int16_t amount, Boolean enabled) noexcept {
    if (k < 1 || k > 4 || !viewBody()) return;
    setBodyInt16(AMOUNT_OFFSET + 2 * static_cast<std::size_t>(k - 1), amount);
    viewBody()[ENABLED_OFFSET + static_cast<std::size_t>(k - 1)] = enabled ? 1 : 0;
}

COLOR_BRUSH_PARAMS COLOR_BRUSH_EFFECT::viewParams() const noexcept {
    COLOR_BRUSH_PARAMS p;
    const std::uint8_t* body = viewBody();
    // Without a body the caller gets the default settings.
    if (!body) return p;
    p.model = viewBodyInt16(MODEL_OFFSET);
    p.mode = viewBodyInt16(MODE_OFFSET);
    for (std::size_t k = 0; k < 4; ++k) {
        p.amounts[k] = viewBodyInt16(AMOUNT_OFFSET + 2 * k);
        p.enabled[k] = body[ENABLED_OFFSET + k] ? TRUE : FALSE;
    }
    return p;
}

// Turns amounts into factors that changePixel can apply without looking at the flags. An amount of
// 25 gives 1.25, -100 gives 0, and a channel that is off gives 1. The HSV hue keeps its amount as
// degrees to add, so there the neutral value is 0.
void COLOR_BRUSH_EFFECT::factorsOf(const COLOR_BRUSH_PARAMS& p, float factors[4]) noexcept {
    for (int k = 0; k < 4; ++k) {
        const bool on = p.enabled[k] != FALSE;
        if (k == 0 && p.model == MODEL_HSV) {
            factors[k] = on ? static_cast<float>(p.amounts[k]) : 0.0f;
        } else {
            factors[k] = on ? 1.0f + static_cast<float>(p.amounts[k]) * 0.01f : 1.0f;
        }
    }
}

// Changes one pixel of the model in place. The pixel has its alpha first and its channels
// multiplied by alpha; the alpha itself is not changed.
void COLOR_BRUSH_EFFECT::changePixel(std::int32_t model, const float factors[4], std::uint8_t* pixel) noexcept {
    if (!validModel(model)) return;
    // There are four factors, so no more than four channels are touched.
    const std::int32_t channels = std::min(pixBytesPerPixel[model] - 1, 4);
    const std::int32_t a = pixel[0];
    for (std::int32_t k = 1; k <= channels; ++k) {
        if (k == 1 && model == HSVA8) {
            // Even a turn of 0 would alter the hue through integer rounding: byte 100 becomes 140
            // degrees and comes back as 99. Leaving early keeps it exact.
            if (factors[0] == 0.0f) continue;
            // Byte 200 is 281 degrees; a turn of 120 gives 401, which wraps to 41 and is stored as
            // byte 29. The single correction in each direction covers turns from -360 to 360.
            std::int32_t d = pixel[1] * 359 / 255 + static_cast<std::int32_t>(factors[0]);
            if (d > 360) d -= 360;
            if (d < 0) d += 360;
            pixel[1] = static_cast<u8>(d * 255 / 360);
            continue;
        }
        const auto v = static_cast<std::int32_t>(static_cast<float>(pixel[k]) * factors[k - 1]);
        // A channel multiplied by alpha may not exceed it: 150 at alpha 200 with factor 1.5 gives
        // 225 and is held to 200. At alpha 0 the scaled channels all become 0.
        pixel[k] = static_cast<u8>(v < 0 ? 0 : v > a ? a : v);
    }
}

void COLOR_BRUSH_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    const COLOR_BRUSH_PARAMS p = viewParams();
    model_ = p.model;
    factorsOf(p, factors_);
    // The tables serve changeArgbRow, which needs three channels. They are filled for other models
    // too, but are read only when the model is ARGB.
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 256; ++c) {
            const auto v = static_cast<std::int32_t>(static_cast<float>(c) * factors_[k]);
            // The pixel's alpha is not known yet, so entries are held to 255 here and to the alpha
            // when they are used.
            tables_[k][c] = static_cast<u8>(std::clamp(v, 0, 255));
        }
    }
    POINT_EFFECT::initEffect(store, type);
}

void COLOR_BRUSH_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<COLOR_BRUSH_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean COLOR_BRUSH_EFFECT::performsWholeArea(Otype type) {
    // Type 0 is accepted before the model is looked at.
    if (type == 0) return TRUE;
    const std::int32_t model = viewColorModel();
    if (!validModel(model) || type < 0 || type >= PIX_CONVERTER_TYPES) return FALSE;
    // Both directions are needed. HSV pixels return by way of ARGB, so for that model the second
    // test asks for a converter from ARGB.
    return convertsRun(type, model) && convertsRun(backType(model), type) ? TRUE : FALSE;
}

Boolean COLOR_BRUSH_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const COLOR_BRUSH_EFFECT*>(other);
    if (!o || o->viewClassId() != CLASS_ID) return FALSE;
    // Settings are compared as viewParams gives them, with flags reduced to TRUE or FALSE, so
    // different nonzero flag bytes count as equal.
    const COLOR_BRUSH_PARAMS a = viewParams(), b = o->viewParams();
    if (a.model != b.model || a.mode != b.mode) return FALSE;
    for (int k = 0; k < 4; ++k)
        if (a.amounts[k] != b.amounts[k] || a.enabled[k] != b.enabled[k]) return FALSE;
    return POINT_EFFECT::isEquivalent(other);
}

void COLOR_BRUSH_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = dynamic_cast<COLOR_BRUSH_EFFECT*>(other);
    // Nothing is copied unless both effects are of this exact class and have bodies.
    if (!o || o == this || o->viewClassId() != CLASS_ID || !viewBody() || !o->viewBody()) return;
    const COLOR_BRUSH_PARAMS p = viewParams();
    // Only settings are copied; the other effect derives its own factors and tables in its
    // initEffect.
    o->setColorModel(p.model);
    o->setMode(p.mode);
    for (int k = 1; k <= 4; ++k) o->setChannel(k, p.amounts[k - 1], p.enabled[k - 1]);
    copyPointParametersTo(other);
}

Boolean COLOR_BRUSH_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const COLOR_BRUSH_EFFECT* a = nullptr;
    const COLOR_BRUSH_EFFECT* b = nullptr;
    // Without both key frames the effect stays unchanged.
    if (!PERS_OBJECT_FILE::viewKeyFrames(first, second, viewId(), &a, &b)) return FALSE;
    const COLOR_BRUSH_PARAMS p1 = a->viewParams(), p2 = b->viewParams();
    // A colour model cannot be blended, so the first key frame's model holds for the whole span.
    setColorModel(p1.model);
    for (int k = 0; k < 4; ++k) {
        // The amounts are blended whatever the flags say, and the channel is on when either key
        // frame has it on. A channel that is off in one frame therefore still contributes its
        // stored amount.
        const float from = p1.amounts[k], to = p2.amounts[k];
        const auto amount = static_cast<std::int16_t>(static_cast<std::int32_t>(from + (to - from) * t + 0.5f));
        setChannel(k + 1, amount, p1.enabled[k] || p2.enabled[k] ? TRUE : FALSE);
    }
    return TRUE;
}

// ----- One pixel at a time

void COLOR_BRUSH_EFFECT::changeOneByOne(Otype from, const std::uint8_t* pixels, std::int32_t count, Otype to,
                                        std::uint8_t* result) const {
    const std::size_t fb = static_cast<std::size_t>(pixBytesPerPixel[from]);
    const std::size_t tb = static_cast<std::size_t>(pixBytesPerPixel[to]);
    const PixToIntFn read = readerOf(from, model_);
    const IntToPixFn pack = packerOf(to, model_);
    // When the types differ there is no way to copy, and the result buffer is left untouched.
    if (!read || !pack) {
        // Nothing of the model is read: the pixels as they are.
        if (from == to) std::memcpy(result, pixels, static_cast<std::size_t>(count) * fb);
        return;
    }
    const std::int32_t bytes = pixBytesPerPixel[model_];
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t values[8] = {};
        read(pixels + i * fb, values);
        u8 pixel[8] = {};
        // The reader gives integers while changePixel works on bytes, so the values are held to
        // the byte range first. The loop starts at 0 and takes the alpha along.
        for (std::int32_t k = 0; k < bytes; ++k) pixel[k] = static_cast<u8>(std::clamp(values[k], 0, 255));
        changePixel(model_, factors_, pixel);
        for (std::int32_t k = 0; k < bytes; ++k) values[k] = pixel[k];
        // Bytes the packer does not write then end up as 0 rather than as old contents.
        std::memset(result + i * tb, 0, tb);
        pack(result + i * tb, values);
    }
}

// ----- The pixel-vector road

void COLOR_BRUSH_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    ENGINE_ROUTINE;
    const Otype work = viewPixelType();
    if (!scan || !edit || count <= 0 || work <= 0 || work >= PIX_CONVERTER_TYPES) return;
    const Otype from = scan->viewPixelType();
    if (from <= 0 || from >= PIX_CONVERTER_TYPES) return;
    // A grey without alpha goes as an opaque alpha-plus-grey pixel.
    const Otype run_from = from == GRAY8 ? GRAYA8 : from;
    if (validModel(model_) && convertsRun(run_from, model_)) {
        const Otype back = backType(model_);
        // The buffer holds a run first in the model and then in the type it is written back from,
        // so the wider of the two sets the length: five-byte pixels go 300 at a time, four-byte
        // ones 375.
        const std::int32_t part = WORK_BUFFER_BYTES / std::max(pixBytesPerPixel[model_], pixBytesPerPixel[back]);
        const std::int32_t mb = pixBytesPerPixel[model_];
        u8 buffer[WORK_BUFFER_BYTES];
        u8 wide[WORK_BUFFER_BYTES];
        for (std::int32_t first = 0; first < count && !statusFailed(); first += part) {
            const std::int32_t n = std::min(part, count - first);
            const u8* source = scan->pixelAt(first);
            if (from == GRAY8) {
                // The widened run takes two bytes a pixel, and every valid model has at least two,
                // so a run that fits the buffer also fits here.
                widenGrey(source, wide, n);
                source = wide;
            }
            std::memset(buffer, 0, WORK_BUFFER_BYTES);
            runInto(run_from, model_, source, buffer, n);
            for (std::int32_t i = 0; i < n; ++i) changePixel(model_, factors_, buffer + i * mb);
            // This has to come before the store, which is told that the buffer holds ARGB when the
            // model is HSV.
            if (model_ == HSVA8) hsvBackToArgb(buffer, n);
            storeRunInto(edit, first, back, buffer, n);
        }
        return;
    }
    // Pixel by pixel through channel values of the model, packed into the
    // work type; a pixel nothing of the model is read from stays.
    const bool readable = readerOf(from, model_) && packerOf(work, model_);
    u8 pixel[BLACK_PIXEL_BYTES];
    for (std::int32_t i = 0; i < count && !statusFailed(); ++i) {
        if (!readable) {
            // The scan pixel is stored unchanged in its own type.
            storeRunInto(edit, i, from, scan->pixelAt(i), 1);
            continue;
        }
        changeOneByOne(from, scan->pixelAt(i), 1, work, pixel);
        storeRunInto(edit, i, work, pixel, 1);
    }
}

// ----- The whole-area road

void COLOR_BRUSH_EFFECT::changeArgbRow(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count) const {
    const u8* t1 = tables_[0];
    const u8* t2 = tables_[1];
    const u8* t3 = tables_[2];
    for (std::int32_t x = 0; x < count; ++x, src += 4, dst += 4) {
        const u8 a = src[0];
        dst[0] = a;
        // A clear pixel keeps its colour bytes; the limit to alpha below would set them to 0.
        if (a == 0) {
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = src[3];
            continue;
        }
        // Table and limit together match changePixel: 100 with factor 1.5 reads 150, and alpha 120
        // holds it to 120.
        dst[1] = std::min(t1[src[1]], a);
        dst[2] = std::min(t2[src[2]], a);
        dst[3] = std::min(t3[src[3]], a);
    }
}

// Changes the rows of the box from src into dst. The box includes its bottom row. Source rows lie
// row_bytes apart, while destination rows follow one another without padding, each width times the
// bytes per pixel long.
void COLOR_BRUSH_EFFECT::_updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) {
    const Otype type = viewSourceType();
    if (box.isEmpty() || type <= 0 || type >= PIX_CONVERTER_TYPES) return;
    const std::int32_t sb = pixBytesPerPixel[type];
    const std::int32_t width = box.viewWidth();
    const std::size_t out_row = static_cast<std::size_t>(width) * static_cast<std::size_t>(sb);
    const bool runs = validModel(model_) && convertsRun(type, model_) && convertsRun(backType(model_), type);
    // With an invalid model the source type stands in, so the table lookups and the division below
    // still have usable values.
    const Otype back = validModel(model_) ? backType(model_) : type;
    const std::int32_t mb = validModel(model_) ? pixBytesPerPixel[model_] : sb;
    const std::int32_t part =
        WORK_BUFFER_BYTES / std::max({sb, mb, static_cast<std::int32_t>(pixBytesPerPixel[back])});
    u8 buffer[WORK_BUFFER_BYTES];
    for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes, dst += out_row) {
        // ARGB changed as ARGB needs no conversion and can go straight through the tables.
        if (type == RGBA8 && model_ == RGBA8) {
            changeArgbRow(src, dst, width);
            continue;
        }
        // This case comes before the test of runs, because the converter it depends on starts from
        // alpha plus grey and not from the source type.
        if (type == GRAY8 && validModel(model_) && convertsRun(GRAYA8, model_)) {
            // A grey without alpha as the vector road takes it: an opaque
            // alpha plus grey, changed, and the grey of the result.
            u8 wide[WORK_BUFFER_BYTES];
            const std::int32_t bb = pixBytesPerPixel[back];
            const std::int32_t grey_part = WORK_BUFFER_BYTES / std::max({mb, bb, 2});
            for (std::int32_t first = 0; first < width; first += grey_part) {
                const std::int32_t n = std::min(grey_part, width - first);
                widenGrey(src + first, wide, n);
                runInto(GRAYA8, model_, wide, buffer, n);
                for (std::int32_t i = 0; i < n; ++i) changePixel(model_, factors_, buffer + i * mb);
                if (model_ == HSVA8) hsvBackToArgb(buffer, n);
                // The destination has one byte a pixel here, so the pixel number is also the byte
                // offset.
                for (std::int32_t i = 0; i < n; ++i) dst[first + i] = greyByteOf(back, buffer + i * bb);
            }
            continue;
        }
        if (!runs) {
            // No converter: each pixel as the vector road's one-by-one
            // branch gives it.
            changeOneByOne(type, src, width, type, dst);
            continue;
        }
        for (std::int32_t first = 0; first < width; first += part) {
            const std::int32_t n = std::min(part, width - first);
            runInto(type, model_, src + static_cast<std::ptrdiff_t>(first) * sb, buffer, n);
            for (std::int32_t i = 0; i < n; ++i) {
                u8* p = buffer + i * mb;
                // Clear pixels are passed over for the same reason as in changeArgbRow: their
                // channels would be cut to 0.
                if (p[0] != 0) changePixel(model_, factors_, p);
            }
            if (model_ == HSVA8) hsvBackToArgb(buffer, n);
            runInto(back, type, buffer, dst + static_cast<std::ptrdiff_t>(first) * sb, n);
        }
    }
}

// ---------------------------------------------------------------------------
// COLOR_BRUSH_OP

COLOR_BRUSH_EFFECT* COLOR_BRUSH_OP::viewColorBrushEffect() const noexcept {
    // The cast gives null when there is no effect or it is of another class; the setters below
    // then do nothing.
    return dynamic_cast<COLOR_BRUSH_EFFECT*>(viewEffect());
}

void COLOR_BRUSH_OP::setColorModel(std::int16_t model) {
    if (COLOR_BRUSH_EFFECT* effect = viewColorBrushEffect()) effect->setColorModel(model);
}

void COLOR_BRUSH_OP::setMode(std::int16_t mode) {
    if (COLOR_BRUSH_EFFECT* effect = viewColorBrushEffect()) effect->setMode(mode);
}

void COLOR_BRUSH_OP::setChannel1(std::int16_t amount, Boolean enabled) {
    if (COLOR_BRUSH_EFFECT* effect = viewColorBrushEffect()) effect->setChannel1(amount, enabled);
}

void COLOR_BRUSH_OP::setChannel2(std::int16_t amount, Boolean enabled) {
    if (COLOR_BRUSH_EFFECT* effect = viewColorBrushEffect()) effect->setChannel2(amount, enabled);
}

void COLOR_BRUSH_OP::setChannel3(std::int16_t amount, Boolean enabled) {
    if (COLOR_BRUSH_EFFECT* effect = viewColorBrushEffect()) effect->setChannel3(amount, enabled);
}

void COLOR_BRUSH_OP::setChannel4(std::int16_t amount, Boolean enabled) {
    if (COLOR_BRUSH_EFFECT* effect = viewColorBrushEffect()) effect->setChannel4(amount, enabled);
}

void COLOR_BRUSH_OP::viewParams(GEOM_INTERP** interp, COLOR_BRUSH_PARAMS* params) const {
    if (interp) *interp = viewBrush();
    if (!params) return;
    *params = COLOR_BRUSH_PARAMS{};
    if (const COLOR_BRUSH_EFFECT* effect = viewColorBrushEffect()) *params = effect->viewParams();
}

// ---------------------------------------------------------------------------

void registerColorChangeClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<COLOR_BRUSH_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<COLOR_BRUSH_OP>();
    registerEffectPairOf<COLOR_BRUSH_OP, COLOR_BRUSH_EFFECT>();
    // The session finds the operation under this name, so lookups must use the same spelling.
    registerCachedObject("ColorBrushOp", makeCachedObject<COLOR_BRUSH_OP>);
}
