/*
 * Converts single pixels between the byte layouts of image files and the engine's pixels, which
 * hold alpha first and then the colours. Small reader and writer functions do the work, and two
 * tables built at compile time map each layout and type pair to its function. Callers ask whether
 * a pair is supported or fetch its converter; an unsupported pair yields a function that only
 * reports itself. Only the 32-bit RGBA layout carries alpha, so the other readers leave the
 * engine's alpha byte untouched and it has to be set elsewhere.
 */
#include "engine/pixels/store/file_layouts.h"

#include "engine/foundation/core/byte_order.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/kernels/pix_ops.h"

namespace {

using u8 = std::uint8_t;
using colorconv::premultiply;
using colorconv::unpremultiply;

u8 inverse(u8 x) { return static_cast<u8>(255 - x); }

// ---- readers: file pixel p into engine pixel d ------------------------------------------------

// Straight R, G, B with alpha a into a premultiplied pixel.
void rgbaFileToRgba8(const u8* p, u8* d) {
    // The file bytes run blue, green, red, alpha, so red is p[2] and lands in d[1], right after
    // the alpha.
    const u8 a = p[3];
    d[0] = a;
    d[1] = premultiply(p[2], a);
    d[2] = premultiply(p[1], a);
    d[3] = premultiply(p[0], a);
}
void rgbaFileToCmyka8(const u8* p, u8* d) {
    const u8 a = p[3];
    u8 ink[4];
    // The inks are worked out from the straight colours and premultiplied afterwards; the
    // conversion expects colours not yet scaled by alpha.
    rgbToCmykStraight(p[2], p[1], p[0], ink);
    d[0] = a;
    for (int i = 0; i < 4; ++i) d[i + 1] = premultiply(ink[i], a);
}

// Writes the three colours only; d[0], the alpha, keeps whatever the caller put there.
void bgrFileToRgba8(const u8* p, u8* d) {
    d[1] = p[2];
    d[2] = p[1];
    d[3] = p[0];
}
void bgrFileToCmyka8(const u8* p, u8* d) { rgbToCmykStraight(p[2], p[1], p[0], d + 1); }

void rgbFileToRgba8(const u8* p, u8* d) {
    d[1] = p[0];
    d[2] = p[1];
    d[3] = p[2];
}
void rgbFileToCmyka8(const u8* p, u8* d) { rgbToCmykStraight(p[0], p[1], p[2], d + 1); }

void cmykFileToRgba8(const u8* p, u8* d) { cmykToRgbStraight(p[0], p[1], p[2], p[3], d + 1); }
void cmykFileToCmyka8(const u8* p, u8* d) {
    for (int i = 0; i < 4; ++i) d[i + 1] = p[i];
}

// Inverted files store 255 for no ink and 0 for full ink, so each byte is flipped before the usual
// conversion.
void cmykInvFileToRgba8(const u8* p, u8* d) {
    cmykToRgbStraight(inverse(p[0]), inverse(p[1]), inverse(p[2]), inverse(p[3]), d + 1);
}
void cmykInvFileToCmyka8(const u8* p, u8* d) {
    for (int i = 0; i < 4; ++i) d[i + 1] = inverse(p[i]);
}

void grayFileToRgba8(const u8* p, u8* d) { d[1] = d[2] = d[3] = p[0]; }
// Gray counts light and ink counts darkness: gray 255 gives no ink, gray 0 gives 255 in all four
// inks, black included.
void grayFileToCmyka8(const u8* p, u8* d) { d[1] = d[2] = d[3] = d[4] = inverse(p[0]); }
void grayFileToGraya8(const u8* p, u8* d) { d[1] = p[0]; }

void grayInvFileToRgba8(const u8* p, u8* d) { d[1] = d[2] = d[3] = inverse(p[0]); }
// An inverted gray byte is already an amount of ink, so it is copied unflipped.
void grayInvFileToCmyka8(const u8* p, u8* d) { d[1] = d[2] = d[3] = d[4] = p[0]; }
void grayInvFileToGraya8(const u8* p, u8* d) { d[1] = inverse(p[0]); }

// Five bits to eight: (x * 255 - 127) / 31, 0 staying 0.
u8 fiveToEight(unsigned x) { return x == 0 ? 0 : static_cast<u8>((x * 255 - 127) / 31); }
// Eight bits to five: (x * 31 - 15) / 255, 0 staying 0.
unsigned eightToFive(u8 x) { return x == 0 ? 0 : (x * 31u - 15u) / 255u; }

void rgb555FileToRgba8(const u8* p, u8* d) {
    const unsigned w = getU16(p);
    // Red sits in bits 10 to 14, green in 5 to 9 and blue in 0 to 4; the top bit is ignored.
    d[1] = fiveToEight((w >> 10) & 31);
    d[2] = fiveToEight((w >> 5) & 31);
    d[3] = fiveToEight(w & 31);
}

// ---- writers: engine pixel s into file pixel p ------------------------------------------------

// A premultiplied pixel as straight B, G, R, A.
void rgba8ToRgbaFile(const u8* s, u8* p) {
    const u8 a = s[0];
    // A fully transparent pixel has no colour to recover, so it is written as zeros and
    // unpremultiply is not called with an alpha of 0.
    p[0] = a == 0 ? 0 : unpremultiply(s[3], a);
    p[1] = a == 0 ? 0 : unpremultiply(s[2], a);
    p[2] = a == 0 ? 0 : unpremultiply(s[1], a);
    p[3] = a;
}
// The colours go out as stored: alpha is dropped and the premultiplication is not undone.
void rgba8ToBgrFile(const u8* s, u8* p) {
    p[0] = s[3];
    p[1] = s[2];
    p[2] = s[1];
}
void rgba8ToRgbFile(const u8* s, u8* p) {
    p[0] = s[1];
    p[1] = s[2];
    p[2] = s[3];
}
void rgba8ToRgb555File(const u8* s, u8* p) {
    // Each value fits in five bits, so the fields cannot overlap and the top bit stays clear.
    const unsigned w = eightToFive(s[1]) << 10 | eightToFive(s[2]) << 5 | eightToFive(s[3]);
    putU16(p, static_cast<std::uint16_t>(w));
}

void cmyka8ToBgrFile(const u8* s, u8* p) {
    u8 rgb[4];
    // Goes through a temporary engine RGBA pixel, alpha first, so the byte order is decided in one
    // place, the RGBA writer.
    cmykaToRgba(s, rgb);
    rgba8ToBgrFile(rgb, p);
}
void cmyka8ToCmykFile(const u8* s, u8* p) {
    for (int i = 0; i < 4; ++i) p[i] = s[i + 1];
}
void cmyka8ToCmykInvFile(const u8* s, u8* p) {
    for (int i = 0; i < 4; ++i) p[i] = inverse(s[i + 1]);
}
void cmyka8ToRgb555File(const u8* s, u8* p) {
    u8 rgb[4];
    cmykaToRgba(s, rgb);
    rgba8ToRgb555File(rgb, p);
}

void graya8ToGrayFile(const u8* s, u8* p) { p[0] = s[1]; }

// ---- the tables -------------------------------------------------------------------------------

constexpr int L(Otype layout) { return layout - FILE_NONE; }

// One row of 14 types per layout: the third layout (L = 2) with type 3 is entry 2 * 14 + 3 = 31.
// The lookups use fileToPixIndex, which must follow the same formula. Pairs not set here stay
// null, which is how they count as unsupported.
consteval std::array<FileConvertFn, FILE_LAYOUT_COUNT * 14> makeReaders() {
    std::array<FileConvertFn, FILE_LAYOUT_COUNT * 14> t{};
    auto set = [&t](Otype layout, Otype type, FileConvertFn fn) { t[L(layout) * 14 + type] = fn; };
    set(FILE_RGBA32, RGBA8, &rgbaFileToRgba8);
    set(FILE_RGBA32, CMYKA8, &rgbaFileToCmyka8);
    set(FILE_BGR24, RGBA8, &bgrFileToRgba8);
    set(FILE_BGR24, CMYKA8, &bgrFileToCmyka8);
    set(FILE_RGB24, RGBA8, &rgbFileToRgba8);
    set(FILE_RGB24, CMYKA8, &rgbFileToCmyka8);
    set(FILE_CMYK32, RGBA8, &cmykFileToRgba8);
    set(FILE_CMYK32, CMYKA8, &cmykFileToCmyka8);
    set(FILE_CMYK32_INV, RGBA8, &cmykInvFileToRgba8);
    set(FILE_CMYK32_INV, CMYKA8, &cmykInvFileToCmyka8);
    set(FILE_GRAY8, RGBA8, &grayFileToRgba8);
    set(FILE_GRAY8, CMYKA8, &grayFileToCmyka8);
    set(FILE_GRAY8, GRAYA8, &grayFileToGraya8);
    set(FILE_GRAY8_INV, RGBA8, &grayInvFileToRgba8);
    set(FILE_GRAY8_INV, CMYKA8, &grayInvFileToCmyka8);
    set(FILE_GRAY8_INV, GRAYA8, &grayInvFileToGraya8);
    set(FILE_RGB555, RGBA8, &rgb555FileToRgba8);
    return t;
}

// Here the type picks the row and the layout the column, the reverse of the readers, and
// pixToFileIndex must match. The two sets differ: inverted gray can be read but not written, while
// CMYKA8 can be written as RGB555 but not read from it.
consteval std::array<FileConvertFn, 14 * FILE_LAYOUT_COUNT> makeWriters() {
    std::array<FileConvertFn, 14 * FILE_LAYOUT_COUNT> t{};
    auto set = [&t](Otype type, Otype layout, FileConvertFn fn) { t[type * FILE_LAYOUT_COUNT + L(layout)] = fn; };
    set(RGBA8, FILE_RGBA32, &rgba8ToRgbaFile);
    set(RGBA8, FILE_BGR24, &rgba8ToBgrFile);
    set(RGBA8, FILE_RGB24, &rgba8ToRgbFile);
    set(RGBA8, FILE_RGB555, &rgba8ToRgb555File);
    set(CMYKA8, FILE_BGR24, &cmyka8ToBgrFile);
    set(CMYKA8, FILE_CMYK32, &cmyka8ToCmykFile);
    set(CMYKA8, FILE_CMYK32_INV, &cmyka8ToCmykInvFile);
    set(CMYKA8, FILE_RGB555, &cmyka8ToRgb555File);
    set(GRAYA8, FILE_GRAY8, &graya8ToGrayFile);
    return t;
}

// Takes the place of a null entry so that a fetched converter can be called without a check. It
// leaves the destination unchanged.
void convertNotImplemented(const u8*, u8*) { printNotImplemented(); }

// Relies on FILE_NONE being the lowest layout and FILE_RGB555 the highest; a layout added after it
// needs this bound moved. FILE_NONE passes the test, but its entries are null, so it is still
// unsupported.
bool isLayout(Otype layout) { return layout >= FILE_NONE && layout <= FILE_RGB555; }
bool isType(Otype type) { return type >= 0 && type < 14; }

}  // namespace

// Both tables are constant-initialized, so code running during static initialization can already
// use them.
constinit const std::array<FileConvertFn, FILE_LAYOUT_COUNT * 14> fileToPixTable = makeReaders();
constinit const std::array<FileConvertFn, 14 * FILE_LAYOUT_COUNT> pixToFileTable = makeWriters();

bool fileToPixSupported(Otype layout, Otype type) {
    // The range checks come first because the && then keeps a bad layout or type from indexing
    // outside the table.
    return isLayout(layout) && isType(type) && fileToPixTable[fileToPixIndex(layout, type)] != nullptr;
}
bool pixToFileSupported(Otype type, Otype layout) {
    return isLayout(layout) && isType(type) && pixToFileTable[pixToFileIndex(type, layout)] != nullptr;
}
FileConvertFn fileToPixConverter(Otype layout, Otype type) {
    return fileToPixSupported(layout, type) ? fileToPixTable[fileToPixIndex(layout, type)] : &convertNotImplemented;
}
FileConvertFn pixToFileConverter(Otype type, Otype layout) {
    return pixToFileSupported(type, layout) ? pixToFileTable[pixToFileIndex(type, layout)] : &convertNotImplemented;
}

// Converts one pixel and ignores its last two parameters. Only the gray byte is written, so the
// destination's alpha stays as it was.
void gray8ToGraya8Copy(const std::uint8_t* source, std::uint8_t* destination, std::int32_t, const std::uint8_t*) {
    grayFileToGraya8(source, destination);
}
void graya8ToGray8Copy(const std::uint8_t* source, std::uint8_t* destination, std::int32_t, const std::uint8_t*) {
    graya8ToGrayFile(source, destination);
}
