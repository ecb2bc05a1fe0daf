// Grayscale: the effect and its operation (the rules are in the header).
#include "engine/effects/tonal/grayscale.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/tonal/run_store.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"

namespace {

using u8 = std::uint8_t;

constexpr const char* LOC_DUPLICATE = "CONVERT_TO_GRAY_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

// The whole-area road's two roundings over (alpha, value): index a x 256 + c.
// Constant data, filled once a process.
struct GREY_TABLES {
    // Each alpha owns a row of 256 entries, so a loop can fix the row pointer once per pixel and
    // index it by colour byte.
    u8 unpremultiplied[256 * 256];
    u8 premultiplied[256 * 256];
};

// Rounds to nearest: value 64 at alpha 128 gives 127.5 + 0.5 = 128. Alpha 0 returns 0 before the
// division, and a value above its alpha is held to 255.
std::uint8_t unpremultiplyByte(std::int32_t c, std::int32_t a) noexcept {
    if (a <= 0) return 0;
    const auto u = static_cast<std::int32_t>(static_cast<double>(c * 255) / a + 0.5);
    return static_cast<u8>(std::clamp(u, 0, 255));
}

// The way back: grey 128 at alpha 128 gives 16384 x 0.003921569 = 64.25, plus 0.5, truncated to
// 64. The product is made in single precision and only then widened for the rounding; changing
// either precision can move results that lie close to a half.
std::uint8_t premultiplyByte(std::int32_t g, std::int32_t a) noexcept {
    const float product = static_cast<float>(g * a) * 0.003921569f;
    return static_cast<u8>(std::clamp(static_cast<std::int32_t>(static_cast<double>(product) + 0.5), 0, 255));
}

const GREY_TABLES& greyTables() {
    static GREY_TABLES tables;
    // The initialiser of a function-local static runs once, and other threads that arrive
    // meanwhile wait for it, so no caller gets half-filled tables.
    static const bool filled = [] {
        for (std::int32_t a = 0; a < 256; ++a) {
            for (std::int32_t c = 0; c < 256; ++c) {
                tables.unpremultiplied[a * 256 + c] = unpremultiplyByte(c, a);
                tables.premultiplied[a * 256 + c] = premultiplyByte(c, a);
            }
        }
        return true;
    }();
    (void)filled;
    return tables;
}

// count pixels of one colour run type into alpha plus grey (a copy within
// the type).
void toGreyRun(Otype from, const u8* source, u8* grey, std::int32_t count) {
    if (from == GRAYA8) {
        std::memcpy(grey, source, static_cast<std::size_t>(count) * 2);
        return;
    }
    // The converter table holds 15 targets for each source type. The entry is called without a
    // null test, so from must be a type that has a run converter to GRAYA8; _applyEffect makes
    // sure of that with isColourRunType.
    runConvertAlphaTable[static_cast<std::size_t>(from) * 15 + GRAYA8](source, grey, count);
}

}  // namespace

CONVERT_TO_GRAY_EFFECT::CONVERT_TO_GRAY_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Goes through the same function that fills the table, so its result matches the table entry for
// the same value and alpha.
std::uint8_t CONVERT_TO_GRAY_EFFECT::unpremultiplied(std::int32_t c, std::int32_t a) noexcept {
    return unpremultiplyByte(c, a);
}

std::uint8_t CONVERT_TO_GRAY_EFFECT::premultiplied(std::int32_t g, std::int32_t a) noexcept {
    return premultiplyByte(g, a);
}

void CONVERT_TO_GRAY_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    // Called only for its side effect: the tables are filled before the pass starts, so
    // _updatePixels finds them ready and does not pay for the 65536 entries of each in the middle
    // of a pass.
    greyTables();
    POINT_EFFECT::initEffect(store, type);
}

Boolean CONVERT_TO_GRAY_EFFECT::performsWholeArea(Otype type) {
    // Type 0 is accepted without knowing the store's real type, so _updatePixels has to cope with
    // types that have no run converter.
    return type == 0 || isColourRunType(type) ? TRUE : FALSE;
}

void CONVERT_TO_GRAY_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<CONVERT_TO_GRAY_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean CONVERT_TO_GRAY_EFFECT::isEquivalent(const EFFECT* other) {
    // Effects of another class, and null, are unequal before any parameter is looked at.
    return other && other->viewClassId() == CLASS_ID ? POINT_EFFECT::isEquivalent(other) : FALSE;
}

void CONVERT_TO_GRAY_EFFECT::copyParametersTo(EFFECT* other) {
    // Another class or null is ignored silently; the caller gets no sign that nothing was copied.
    if (other && other->viewClassId() == CLASS_ID) copyPointParametersTo(other);
}

void CONVERT_TO_GRAY_EFFECT::greyOneByOne(Otype from, const std::uint8_t* pixels, std::int32_t count, Otype out,
                                          std::uint8_t* result) {
    // Both types index the tables below, so they are checked first. On this return, and on a
    // missing reader or packer, result is left unwritten.
    if (from <= 0 || from >= PIX_CONVERTER_TYPES || out <= 0 || out >= PIX_CONVERTER_TYPES) return;
    const PixToIntFn read = pixToAlphaIntTable[static_cast<std::size_t>(from) * 15 + GRAYA8];
    const IntToPixFn pack = alphaIntToPixTable[static_cast<std::size_t>(out) * 15 + GRAYA8];
    if (!read || !pack) return;
    const std::size_t b = static_cast<std::size_t>(pixBytesPerPixel[from]);
    const std::size_t ob = static_cast<std::size_t>(pixBytesPerPixel[out]);
    for (std::int32_t i = 0; i < count; ++i) {
        // The values start at zero for each pixel, so nothing carries over from the pixel before.
        std::int32_t values[8] = {};
        read(pixels + i * b, values);
        // The source pixel has already been read, so clearing here is harmless when source and
        // result are the same pixel. Bytes the packer does not set come out as 0.
        std::memset(result + i * ob, 0, ob);
        pack(result + i * ob, values);
    }
}

// ----- The pixel-vector road

void CONVERT_TO_GRAY_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    ENGINE_ROUTINE;
    const Otype work = viewPixelType();
    if (!scan || !edit || count <= 0 || work <= 0 || work >= PIX_CONVERTER_TYPES) return;
    const Otype from = scan->viewPixelType();
    // GRAY8 has no alpha, so it is widened to GRAYA8 first and then follows the same path as the
    // colour runs.
    if (isColourRunType(from) || from == GRAY8) {
        // In runs of at most a buffer of the wider of the two types.
        const Otype type = from == GRAY8 ? GRAYA8 : from;
        // The run length is set by the wider of the source pixel and the 2-byte grey pixel, so
        // both the widened source and the grey result fit their buffers. ARGB runs hold a quarter
        // as many pixels as the buffer has bytes, GRAYA8 runs half.
        const std::int32_t part = WORK_BUFFER_BYTES / std::max(pixBytesPerPixel[type], 2);
        u8 wide[WORK_BUFFER_BYTES];
        u8 buffer[WORK_BUFFER_BYTES];
        // The last run takes what is left: with a part of 1000, a count of 2500 goes as 1000, 1000
        // and 500. A failure on the status stack stops the loop, and the runs already stored stay
        // in the edit vector.
        for (std::int32_t first = 0; first < count && !statusFailed(); first += part) {
            const std::int32_t n = std::min(part, count - first);
            const u8* source = scan->pixelAt(first);
            if (from == GRAY8) {
                widenGrey(source, wide, n);
                source = wide;
            }
            std::memset(buffer, 0, WORK_BUFFER_BYTES);
            toGreyRun(type, source, buffer, n);
            // The run is handed over as GRAYA8 whatever the edit vector's type; storeRunInto does
            // the conversion.
            storeRunInto(edit, first, GRAYA8, buffer, n);
        }
        return;
    }
    // Both the reader and the packer are needed. Without this test greyOneByOne would return
    // without writing, and the loop at the end would store an uninitialised pixel.
    const bool readable = pixToAlphaIntTable[static_cast<std::size_t>(from) * 15 + GRAYA8] &&
                          alphaIntToPixTable[static_cast<std::size_t>(work) * 15 + GRAYA8];
    if (!readable) {
        // A type the engine reads no grey of passes as it is.
        for (std::int32_t i = 0; i < count && !statusFailed(); ++i) storeRunInto(edit, i, from, scan->pixelAt(i), 1);
        return;
    }
    // Pixel by pixel: read as alpha and grey, packed into the work type.
    u8 pixel[BLACK_PIXEL_BYTES];
    for (std::int32_t i = 0; i < count && !statusFailed(); ++i) {
        // The pixel is packed into the work type, so that is the type named when it is stored, not
        // the scan vector's own.
        greyOneByOne(from, scan->pixelAt(i), 1, work, pixel);
        storeRunInto(edit, i, work, pixel, 1);
    }
}

// ----- The whole-area road

void CONVERT_TO_GRAY_EFFECT::_updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) {
    const Otype type = viewSourceType();
    if (box.isEmpty() || type <= 0 || type >= PIX_CONVERTER_TYPES) return;
    const std::int32_t b = pixBytesPerPixel[type];
    const std::int32_t width = box.viewWidth();
    const GREY_TABLES& t = greyTables();
    // Destination rows are packed and keep the store's type, so a pixel has the same size on both
    // sides; only the source rows step by row_bytes.
    const std::size_t out_row = static_cast<std::size_t>(width) * static_cast<std::size_t>(b);
    for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes, dst += out_row) {
        const u8* s = src;
        u8* d = dst;
        switch (type) {
            case RGBA8:
                for (std::int32_t x = 0; x < width; ++x, s += 4, d += 4) {
                    const std::int32_t a = s[0];
                    // The tables would give the same grey at alpha 255, where both rows return
                    // their index unchanged; this branch only saves the lookups.
                    if (a == 255) {
                        const u8 g = greyOf(s[1], s[2], s[3]);
                        d[0] = 255;
                        d[1] = d[2] = d[3] = g;
                    } else if (a == 0) {
                        // Colour bytes left under alpha 0 are cleared as well, so the output pixel
                        // is entirely zero.
                        std::memset(d, 0, 4);
                    } else {
                        const u8* u = t.unpremultiplied + a * 256;
                        // ARGB (128, 64, 32, 0) becomes straight colour (128, 64, 0), its grey is
                        // 7616 / 100 = 76, and premultiplied again that is 38, so the pixel is
                        // written as (128, 38, 38, 38).
                        const u8 g = t.premultiplied[a * 256 + greyOf(u[s[1]], u[s[2]], u[s[3]])];
                        d[0] = static_cast<u8>(a);
                        d[1] = d[2] = d[3] = g;
                    }
                }
                break;
            case CMYKA8:
                for (std::int32_t x = 0; x < width; ++x, s += 5, d += 5) {
                    const std::int32_t a = s[0];
                    if (a == 0) {
                        std::memset(d, 0, 5);
                        continue;
                    }
                    const u8* u = t.unpremultiplied + a * 256;
                    // The grey is worked out as for an opaque pixel, hence alpha 255 with straight
                    // inks. An opaque source needs no case of its own here, since row 255 returns
                    // each ink unchanged.
                    const u8 straight[5] = {255, u[s[1]], u[s[2]], u[s[3]], u[s[4]]};
                    const u8 grey[2] = {255, pixkern::cmykaGrayInt(straight)};
                    u8 ink[5];
                    grayToCmyka(grey, ink);
                    const u8* p = t.premultiplied + a * 256;
                    // The pixel's own alpha is written back; ink[0] belongs to the opaque grey and
                    // is not used. The four inks are premultiplied by that alpha, which an opaque
                    // pixel does not need.
                    d[0] = static_cast<u8>(a);
                    for (int k = 1; k < 5; ++k) d[k] = a == 255 ? ink[k] : p[ink[k]];
                }
                break;
            case GRAYA8:
                for (std::int32_t x = 0; x < width; ++x, s += 2, d += 2) {
                    const std::int32_t a = s[0];
                    d[0] = static_cast<u8>(a);
                    // Going through both tables returns a value that does not exceed its alpha
                    // unchanged: 64 at alpha 128 goes to 128 and back to 64. A value above its
                    // alpha is brought down to it: 200 at alpha 100 is held to 255 and comes back
                    // as 100.
                    d[1] = a == 255 ? s[1] : a == 0 ? 0 : t.premultiplied[a * 256 + t.unpremultiplied[a * 256 + s[1]]];
                }
                break;
            default: {
                // No converter to grey: each pixel as the vector road's
                // one-by-one branch gives it, or as it is (a grey without
                // alpha is grey already).
                const bool readable = pixToAlphaIntTable[static_cast<std::size_t>(type) * 15 + GRAYA8] &&
                                      alphaIntToPixTable[static_cast<std::size_t>(type) * 15 + GRAYA8];
                if (readable) {
                    // Source and output types are the same, so a whole row can be converted in one
                    // call and fills exactly out_row bytes.
                    greyOneByOne(type, src, width, type, dst);
                } else {
                    std::memcpy(dst, src, out_row);
                }
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------

void registerGrayscaleClasses() {
    // Loading goes through these factories; when memory runs out they return null rather than
    // throw.
    PERS_CLASS_FACTORY::registerClass(CONVERT_TO_GRAY_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) CONVERT_TO_GRAY_EFFECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(CONVERT_TO_GRAY_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) CONVERT_TO_GRAY_OP(ic);
                                      });
    registerEffectPairOf<CONVERT_TO_GRAY_OP, CONVERT_TO_GRAY_EFFECT>();
    // The session's op of the Grayscale command.
    registerCachedObject("ConvertToGrayOp", makeCachedObject<CONVERT_TO_GRAY_OP>);
}
