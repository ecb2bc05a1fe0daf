// Build up (the rules are in the header).
#include "engine/effects/tonal/build_up.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/pixels/color/color_access.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"

namespace {

using u8 = std::uint8_t;

// Lays a run of paint over a run of existing pixels and darkens it where the hues are close.
// _applyEffect picks the road: applyBlocks converts whole runs to HSV and stores the result in one
// go, while applyPixels reads and writes single pixels. Both divide by the K in the effect's body,
// which initEffect sets before a pass. The output buffer belongs to the effect and outlives a
// call, so initEffect and the destructor free it.
constexpr std::int32_t HSV_BYTES = 4;
// HSV pixels of one run (the 1,500-byte buffers of the block branch).
constexpr std::int32_t RUN_PIXELS = POINT_EFFECT::WORK_BUFFER_BYTES / HSV_BYTES;

// The engine reads a pixel of the type as alpha-plus-HSV integers, and
// packs such integers into one (the per-pixel branch needs both).
bool pixToAlphaIntFilled(Otype type) noexcept {
    // The range test comes first because the type selects a row of 15 cells; type 2 with HSVA8
    // (14) reads cell 44.
    return type > 0 && type < PIX_CONVERTER_TYPES && pixToAlphaIntTable[static_cast<std::size_t>(type) * 15 + HSVA8];
}
bool alphaIntToPixFilled(Otype type) noexcept {
    return type > 0 && type < PIX_CONVERTER_TYPES && alphaIntToPixTable[static_cast<std::size_t>(type) * 15 + HSVA8];
}

RunConvertFn toHsvRun(Otype type) noexcept {
    if (type <= 0 || type >= PIX_CONVERTER_TYPES) return nullptr;
    return runConvertAlphaTable[static_cast<std::size_t>(type) * 15 + HSVA8];
}

// The colour bytes of an opaque pixel of the work type from an HSV pixel
// (alpha not read); out[0] := 255.
void hsvToWorkPixel(Otype work, const u8* hsv, u8* out) {
    switch (work) {
        case RGBA8:
            hsva8ToRgba8(hsv, out);
            break;
        case CMYKA8:
            hsva8ToCmyka(hsv, out);
            break;
        case GRAYA8:
            // The grey converter gives a colour byte alone, so it writes behind the alpha byte.
            hsva8ToGray(hsv, out + 1);
            break;
        default:
            break;
    }
    out[0] = 255;
}

}  // namespace

BUILD_UP_EFFECT::BUILD_UP_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // An attached object already has its stored body, so the defaults go into a new one only.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setFloat(NEW_K);
    setInteger(0);
}

BUILD_UP_EFFECT::~BUILD_UP_EFFECT() { freeOutput(); }

void BUILD_UP_EFFECT::freeOutput() noexcept {
    ::operator delete(output_, std::nothrow);
    // Pointer and size are reset together: applyBlocks decides by the size alone whether it may
    // write to the buffer.
    output_ = nullptr;
    output_size_ = 0;
}

void BUILD_UP_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    POINT_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    saturation_threshold_ = 0;
    setFloat(PASS_K);
    freeOutput();
}

void BUILD_UP_EFFECT::duplicate(EFFECT** copy) {
    ENGINE_ROUTINE;
    auto* made = new (std::nothrow) BUILD_UP_EFFECT;
    if (!made || statusFailed()) {
        if (statusFailed()) openLevel();
        delete made;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DUPLICATE);
        return;
    }
    made->setFloat(viewFloat());
    made->setInteger(viewInteger());
    if (copy) *copy = made;
}

Boolean BUILD_UP_EFFECT::isEquivalent(const EFFECT* other) {
    return other && other->viewClassId() == CLASS_ID ? POINT_EFFECT::isEquivalent(other) : FALSE;
}

void BUILD_UP_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    const Otype work = viewPixelType();
    if (!scan || !edit || count <= 0 || work <= 0 || work >= PIX_CONVERTER_TYPES) return;
    // Blocks win whenever both converters exist; the per-pixel road is tried only after that.
    if (toHsvRun(scan->viewPixelType()) && toHsvRun(work)) {
        applyBlocks(scan, edit, count);
    } else if (scan->viewPixelType() == work && alphaIntToPixFilled(work) && pixToAlphaIntFilled(work)) {
        applyPixels(scan, edit, count);
    }
}

// ----- The block branch

void BUILD_UP_EFFECT::applyBlocks(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    ENGINE_ROUTINE;
    const Otype work = viewPixelType();
    const Otype scan_type = scan->viewPixelType();
    const RunConvertFn scan_to_hsv = toHsvRun(scan_type);
    const RunConvertFn work_to_hsv = toHsvRun(work);
    const std::int32_t work_bytes = pixBytesPerPixel[work];
    const std::int32_t scan_bytes = pixBytesPerPixel[scan_type];
    const std::int32_t max_value = pixChannelMax[work];

    // The output run: grown when short, else cleared.
    const std::int32_t needed = count * work_bytes;
    // The old run is freed before the new one is allocated, since nothing in it is needed again. A
    // buffer that is already long enough stays at its larger size.
    if (output_size_ < needed) {
        ::operator delete(output_, std::nothrow);
        output_ = static_cast<u8*>(::operator new(static_cast<std::size_t>(needed), std::nothrow));
        if (!output_) {
            output_size_ = 0;
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_APPLY);
            return;
        }
        output_size_ = needed;
    }
    // Pixels skipped in the loop below rely on these zeros; without them they would show the
    // result of an earlier call.
    std::memset(output_, 0, static_cast<std::size_t>(output_size_));

    const float k = viewFloat();
    u8 paint[WORK_BUFFER_BYTES];
    u8 under[WORK_BUFFER_BYTES];
    // The last HSV triple converted and its pixel (runs of one colour are
    // converted once).
    u8 last_hsv[3] = {0, 0, 0};
    u8 last_pixel[8] = {};
    // last_hsv starts as black, so without this flag a black first pixel would match it and copy
    // the still empty last_pixel instead of an opaque black.
    bool have_last = false;
    // A run holds 1500 / 4 = 375 pixels, so a count of 1000 goes as 375, 375 and 250.
    for (std::int32_t first = 0; first < count; first += RUN_PIXELS) {
        const std::int32_t n = std::min(RUN_PIXELS, count - first);
        std::memset(paint, 0, sizeof paint);
        std::memset(under, 0, sizeof under);
        scan_to_hsv(scan->viewDataPtr() + static_cast<std::ptrdiff_t>(first) * scan_bytes, paint, n);
        work_to_hsv(edit->viewDataPtr() + static_cast<std::ptrdiff_t>(first) * work_bytes, under, n);
        u8* out = output_ + static_cast<std::ptrdiff_t>(first) * work_bytes;
        for (std::int32_t i = 0; i < n; ++i, out += work_bytes) {
            u8* s = paint + i * HSV_BYTES;
            const u8* e = under + i * HSV_BYTES;
            // This also keeps the division by e[0] below from meeting a zero; the next test does
            // the same for s[0].
            if (e[0] == 0) continue;
            if (s[0] == 0) {
                s[1] = e[1];
                s[2] = e[2];
                s[3] = e[3];
            } else {
                // Stored values are multiplied by alpha. A value of 64 at alpha 128 becomes 64 *
                // 255 / 128 = 127.
                std::int32_t sv = std::clamp(s[3] * 255 / s[0], 0, max_value);
                const std::int32_t ev = std::clamp(e[3] * 255 / e[0], 0, max_value);
                if (std::abs(s[1] - e[1]) < BLOCK_HUE_REACH) {
                    // With K 7650, a paint value of 180 over 200 loses trunc(36000 / 7650) = 4 and
                    // becomes 176.
                    const auto t = static_cast<std::int32_t>(static_cast<float>(ev * sv) / k);
                    sv = std::clamp(sv - t, 0, 255);
                }
                s[1] = e[1];
                s[2] = std::max(s[2], e[2]);
                s[3] = static_cast<u8>(std::min(sv, ev));
            }
            // Alpha is left out of the comparison because the conversion does not read it and
            // always writes 255.
            if (!have_last || std::memcmp(last_hsv, s + 1, 3) != 0) {
                std::memcpy(last_hsv, s + 1, 3);
                std::memset(last_pixel, 0, sizeof last_pixel);
                hsvToWorkPixel(work, s, last_pixel);
                have_last = true;
            }
            std::memcpy(out, last_pixel, static_cast<std::size_t>(work_bytes));
        }
    }

    // The whole run through the alpha-multiplying load: the result takes the
    // edit pixel's alpha.
    if (count == edit->viewCount()) {
        edit->storePixelsFrom(work, output_, work_bytes, 0);
    } else {
        PIX_ROW part(PIX_VEC_ROW, edit->viewPixelType(), count, edit->viewDataPtr());
        part.storePixelsFrom(work, output_, work_bytes, 0);
    }
}

// ----- The per-pixel branch

void BUILD_UP_EFFECT::applyPixels(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    ENGINE_ROUTINE;
    const Otype work = viewPixelType();
    const IntToPixFn pack = alphaIntToPixCell(work, HSVA8);
    const float k = viewFloat();
    u8 pixel[8];
    for (std::int32_t i = 0; i < count && !statusFailed(); ++i) {
        std::int32_t s[8] = {};
        std::int32_t e[8] = {};
        scan->viewPixelValues(i, HSVA8, s);
        edit->viewPixelValues(i, HSVA8, e);
        // The paint's own hue and saturation are kept before the edit pixel's replace them,
        // because the tests below still need them.
        const std::int32_t own_hue = s[1];
        const std::int32_t s0 = s[2];
        s[1] = e[1];
        s[2] = e[2];
        // With whole hue bytes, only a difference of 0 or 1 passes.
        if (std::abs(own_hue - e[1]) < PIXEL_HUE_REACH) {
            if (s0 > saturation_threshold_) {
                // Here the result is cut to an integer, not the loss: 180 over 200 with K 7650
                // gives 175.29 and so 175, where the block road gives 176. The upper limit is the
                // alpha, as the values are still multiplied by it.
                const float darker = static_cast<float>(s[3]) - static_cast<float>(s[3]) * (static_cast<float>(e[3]) / k);
                s[3] = std::clamp(static_cast<std::int32_t>(darker), 0, s[0]);
            } else {
                const float richer = static_cast<float>(s0) + static_cast<float>(s0) * (static_cast<float>(e[2]) / k);
                s[2] = std::clamp(static_cast<std::int32_t>(richer), 0, s[0]);
            }
        }
        // These two lines run for distant hues as well, so the result is never lighter or less
        // saturated than the edit pixel.
        s[3] = std::min(s[3], e[3]);
        s[2] = std::max(s[2], e[2]);
        std::memset(pixel, 0, sizeof pixel);
        pack(pixel, s);
        edit->storePixelFrom(i, work, pixel);
    }
}

void registerBuildUpEffectClass() { PERS_CLASS_FACTORY::registerLoadOf<BUILD_UP_EFFECT>(); }
