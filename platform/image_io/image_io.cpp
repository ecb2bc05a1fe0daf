// image_io: detection, limits, the dispatch to the readers, and the pixel
// helpers shared by every reader.
#include "platform/image_io/image_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/image_io/image_io_readers.h"

namespace image_io {

namespace {

std::atomic<std::uint64_t> limit_pixels{std::uint64_t{1} << 28};
std::atomic<std::uint32_t> limit_side{65535};

constexpr std::size_t SIGNATURE_BYTES = 128;
constexpr std::size_t PCD_SIGNATURE_AT = 2048;

// Compares by count, not as a C string, so a zero inside a signature is matched like any other
// byte. The head must hold length bytes.
bool startsWith(const std::uint8_t* head, const char* magic, std::size_t length) {
    return std::memcmp(head, magic, length) == 0;
}

// Reads to the end in 64 KiB blocks. The bytes gather in a local vector and move to out after a
// complete read, so a failure leaves out as it was.
Result readWholeFile(const std::string& path, std::vector<std::uint8_t>* out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {Outcome::IoError, std::strerror(errno)};
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, file);
        bytes.insert(bytes.end(), block, block + got);
        // A short count means the end of the file or an error; the stream's error flag tells
        // which, and must be asked before fclose.
        if (got < sizeof block) break;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return {Outcome::IoError, "the file could not be read"};
    *out = std::move(bytes);
    return {};
}

}  // namespace

Limits limits() noexcept { return {limit_pixels.load(), limit_side.load()}; }

void setLimits(const Limits& limits) noexcept {
    limit_pixels = limits.max_pixels;
    limit_side = limits.max_side;
}

Coder detect(const std::uint8_t* bytes, std::size_t size) noexcept {
    // The first 128 bytes; those the file does not have are zero and no
    // signature below ends in a zero byte that could be taken for one.
    std::uint8_t head[SIGNATURE_BYTES] = {};
    if (size > 0) std::memcpy(head, bytes, std::min(size, SIGNATURE_BYTES));
    // A three-byte file holding "II*" would otherwise match the TIFF signature, its missing fourth
    // byte supplied by the zero fill.
    if (size < 4) return Coder::None;
    if (startsWith(head, "\x89PNG\r\n\x1a\n", 8)) return Coder::Png;
    if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return Coder::Jpeg;
    // Two letters could open a plain text, so the little-endian size at offset 14 must fit too.
    // The 26 bytes are the 14-byte file header and the shortest header of 12.
    if (startsWith(head, "BM", 2) && size >= 26) {
        // The header's size field names one of the known headers.
        const std::uint32_t header = head[14] | head[15] << 8 | head[16] << 16 | std::uint32_t(head[17]) << 24;
        if (header == 12 || header == 16 || header == 40 || header == 52 || header == 56 || header == 64 ||
            header == 108 || header == 124)
            return Coder::Bmp;
    }
    if (startsWith(head, "GIF87a", 6) || startsWith(head, "GIF89a", 6)) return Coder::Gif;
    if (startsWith(head, "II*\0", 4) || startsWith(head, "MM\0*", 4)) return Coder::Tiff;
    if (startsWith(head, "\x59\xa6\x6a\x95", 4)) return Coder::Sun;
    if (head[0] == 0x0A && head[1] <= 5 && head[2] <= 1 &&
        (head[3] == 1 || head[3] == 2 || head[3] == 4 || head[3] == 8))
        return Coder::Pcx;
    // The white space after the digit keeps out text that merely starts alike: "P5" and a newline
    // passes, "P51" does not.
    if (head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
        (head[2] == ' ' || head[2] == '\n' || head[2] == '\r' || head[2] == '\t'))
        return Coder::Pnm;
    if (startsWith(head, "8BPS\0\x01", 6)) return Coder::Psd;
    if (startsWith(head, "RIFF", 4) && startsWith(head + 8, "WEBP", 4)) return Coder::Webp;
    // Photo CD's signature lives at 2048, after a sector of its own.
    if (size >= PCD_SIGNATURE_AT + 7 && std::memcmp(bytes + PCD_SIGNATURE_AT, "PCD_IPI", 7) == 0)
        return Coder::Pcd;
    return Coder::None;
}

const char* coderName(Coder coder) noexcept {
    switch (coder) {
    case Coder::Png: return "PNG";
    case Coder::Jpeg: return "JPEG";
    case Coder::Bmp: return "BMP";
    case Coder::Gif: return "GIF";
    case Coder::Tiff: return "TIFF";
    case Coder::Sun: return "SUN";
    case Coder::Pcd: return "PCD";
    case Coder::Pcx: return "PCX";
    case Coder::Pnm: return "PNM";
    case Coder::Psd: return "PSD";
    case Coder::Webp: return "WEBP";
    case Coder::None: break;
    }
    return "";
}

namespace detail {

// The sides are tested before the product: both then fit 32 bits, so the 64-bit multiplication
// cannot wrap. With the starting limits 65,535 x 4,096 is 268,431,360 pixels and passes; 65,535 x
// 4,097 does not.
bool withinLimits(std::uint64_t width, std::uint64_t height) noexcept {
    const Limits l = limits();
    return width != 0 && height != 0 && width <= l.max_side && height <= l.max_side &&
           width * height <= l.max_pixels;
}

Result checkSize(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return {Outcome::Damaged, "the image has no pixels"};
    if (!withinLimits(width, height)) return {Outcome::TooLarge, "the image is larger than the limits"};
    return {};
}

}  // namespace detail

// Detects the format, lets its reader fill a local Info, then holds the size against the limits.
// info is written last, so a failure leaves it unchanged.
Result readInfoMemory(const std::uint8_t* bytes, std::size_t size, Info* info) {
    const Coder coder = detect(bytes, size);
    const detail::Bytes data{bytes, size};
    Info found;
    Result result;
    switch (coder) {
    case Coder::None: return {Outcome::NotImage, "no reader takes the data"};
    case Coder::Png: result = detail::pngInfo(data, &found); break;
    case Coder::Jpeg: result = detail::jpegInfo(data, &found); break;
    case Coder::Bmp: result = detail::bmpInfo(data, &found); break;
    default: result = detail::magickInfo(data, coder, &found); break;
    }
    if (!result.ok()) return result;
    found.coder = coder;
    result = detail::checkSize(found.width, found.height);
    if (!result.ok()) return result;
    *info = found;
    return {};
}

// Takes the same route as readInfoMemory but decodes the pixels. page reaches magickLoad alone;
// for PNG, JPEG and BMP data it has no effect.
Result loadPageMemory(const std::uint8_t* bytes, std::size_t size, std::uint32_t page, Image* image) {
    const Coder coder = detect(bytes, size);
    const detail::Bytes data{bytes, size};
    Image decoded;
    Result result;
    switch (coder) {
    case Coder::None: return {Outcome::NotImage, "no reader takes the data"};
    case Coder::Png: result = detail::pngLoad(data, &decoded); break;
    case Coder::Jpeg: result = detail::jpegLoad(data, &decoded); break;
    case Coder::Bmp: result = detail::bmpLoad(data, &decoded); break;
    default: result = detail::magickLoad(data, coder, page, &decoded); break;
    }
    if (!result.ok()) return result;
    *image = std::move(decoded);
    return {};
}

// The whole file is read even for the size, since detect may need the bytes at 2048 and the
// readers work on memory.
Result readInfo(const std::string& path, Info* info) {
    std::vector<std::uint8_t> bytes;
    Result result = readWholeFile(path, &bytes);
    if (!result.ok()) return result;
    return readInfoMemory(bytes.data(), bytes.size(), info);
}

Result loadPage(const std::string& path, std::uint32_t page, Image* image) {
    std::vector<std::uint8_t> bytes;
    Result result = readWholeFile(path, &bytes);
    if (!result.ok()) return result;
    return loadPageMemory(bytes.data(), bytes.size(), page, image);
}

// Both ends of the rectangle count, and it may reach outside the image: pixels there come out
// opaque black. out must hold bottom - top + 1 rows of (width + pad) x 4 bytes.
void copyRect(const Image& image, std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom,
              std::int32_t pad, std::uint8_t* out) noexcept {
    if (right < left || bottom < top) return;
    const std::int64_t width = std::int64_t{right} - left + 1;
    const std::int64_t row_bytes = (width + std::max(pad, 0)) * 4;
    // The columns that lie inside the image, once for every row.
    const std::int64_t in_first = std::clamp<std::int64_t>(left, 0, image.width);
    // This end is exclusive. With left -2, right 5 and an image 4 wide, columns 0 to 3 are copied:
    // 16 bytes, placed 8 bytes into the output row.
    const std::int64_t in_last = std::clamp<std::int64_t>(std::int64_t{right} + 1, 0, image.width);
    for (std::int64_t y = top; y <= bottom; ++y) {
        std::uint8_t* row = out + (y - top) * row_bytes;
        std::memset(row, 0, static_cast<std::size_t>(row_bytes));
        // Alpha is set for the rectangle's own pixels only, so the pad pixels at the row's end
        // stay zero, fully transparent.
        for (std::int64_t x = 0; x < width; ++x) row[x * 4 + 3] = 255;
        // The column test matters for a rectangle wholly beside the image: left 10 in an image 8
        // wide would place the copy 8 bytes before the row.
        if (y < 0 || y >= image.height || in_last <= in_first) continue;
        std::memcpy(row + (in_first - left) * 4, image.row(static_cast<std::uint32_t>(y)) + in_first * 4,
                    static_cast<std::size_t>((in_last - in_first) * 4));
    }
}

// Builds the result apart and moves it in last, so out may be the source itself. A source without
// pixels gives a zero-filled image of the size asked for.
void resizeNearest(const Image& source, std::uint32_t width, std::uint32_t height, Image* out) {
    Image scaled;
    scaled.width = width;
    scaled.height = height;
    scaled.rgba.resize(std::size_t{width} * height * 4);
    if (source.width == 0 || source.height == 0) {
        *out = std::move(scaled);
        return;
    }
    // Column positions are worked out once for all rows. Rounding down keeps them below
    // source.width: 5 columns to 2 gives 0 and 2; 2 to 4 gives 0, 0, 1, 1.
    std::vector<std::uint32_t> columns(width);
    for (std::uint32_t x = 0; x < width; ++x)
        columns[x] = static_cast<std::uint32_t>((std::uint64_t{x} * source.width) / width);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* from = source.row(static_cast<std::uint32_t>((std::uint64_t{y} * source.height) / height));
        std::uint8_t* to = scaled.row(y);
        for (std::uint32_t x = 0; x < width; ++x) std::memcpy(to + x * 4, from + columns[x] * 4, 4);
    }
    *out = std::move(scaled);
}

Result savePng(const std::string& path, const Image& image, const PngOptions& options) {
    // The size test makes sure the buffer covers every row: 100 x 50 pixels need 20,000 bytes. A
    // longer buffer is accepted.
    if (image.width == 0 || image.height == 0 || image.rgba.size() < std::size_t{image.width} * image.height * 4)
        return {Outcome::BadRequest, "the image has no pixels"};
    ImageRows rows(image);
    return savePngRows(path, rows, options);
}

Result saveJpeg(const std::string& path, const Image& image, const JpegOptions& options) {
    if (image.rgba.size() < std::size_t{image.width} * image.height * 4)
        return {Outcome::BadRequest, "the image cannot be written as JPEG"};
    ImageRows rows(image);
    return saveJpegRows(path, rows, options);
}

// Encodes the complete file in memory first, so an image that cannot be encoded leaves the file at
// path untouched.
Result saveBmp(const std::string& path, const Image& image, BmpLayout layout, int bits) {
    std::vector<std::uint8_t> bytes;
    Result result = encodeBmp(image, layout, bits, &bytes);
    if (!result.ok()) return result;
    return detail::writeFileAtomically(path, bytes);
}

}  // namespace image_io
