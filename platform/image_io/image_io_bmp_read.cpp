// image_io: the BMP reader. Every layout the writer makes and the common
// ones it does not are decoded here, byte by byte from the file's fields:
//
//  1. Headers: 12 bytes (OS/2 1.x: 16-bit width and height, 3-byte palette
//     entries); 16 and 64 bytes (OS/2 2.x: 32-bit fields, 4-byte palette
//     entries, compressions 0 to 2 only); 40, 52, 56, 108 and 124 bytes
//     (Windows: 4-byte entries; bit-field masks after a 40-byte header,
//     inside the longer ones, with an alpha mask from 56 bytes on).
//  2. Rows bottom-up, or top-down when the height is negative (uncompressed
//     rows only), each padded to four bytes; RLE8 and RLE4 runs, deltas and
//     literal stretches, pixels they skip taking palette entry 0.
//  3. Palette depths 1, 4 and 8: the colours-used field (0: all 2^bits)
//     entries at the end of the header, fewer when the pixel offset leaves
//     room for fewer; an index past the palette is opaque black.
//  4. 24 bits blue, green, red; 32 bits blue, green, red and a fourth byte
//     taken as alpha unless every pixel's is 0 (then opaque); 16 and 32 bits
//     with bit fields, or 16 bits without (5-5-5, the top bit unused): each
//     channel of n bits widened to 8 by repeating its bits from the top
//     (n <= 8: 5 bits x -> x << 3 | x >> 2, so 31 reads 255 and 0 reads 0;
//     6 bits x -> x << 2 | x >> 4), or rounded down from more (value x 255 /
//     (2^n - 1), rounded); without an alpha mask, or with one whose values
//     are all 0, opaque. The widening is ImageMagick's, whose decode of a
//     16-bit file ours equals.
//
// Sizes are checked against the limits on the header; a file shorter than
// its header, palette or uncompressed rows is Damaged. What is not decoded
// here (the JPEG and PNG compressions of the Windows headers, the OS/2 2.x
// Huffman and RLE24 compressions, depths other than 1, 4, 8, 16, 24 and 32)
// goes to GraphicsMagick, which reads it or refuses it.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "platform/image_io/image_io_readers.h"

namespace image_io::detail {

namespace {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BI_ALPHABITFIELDS = 6;

std::uint32_t le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

// One channel of a bit-field pixel: its mask's place and width, and the
// widening of its values to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    std::array<std::uint8_t, 256> table{};  // for bits <= 8

    void set(std::uint32_t m) {
        mask = m;
        shift = 0;
        bits = 0;
        if (m == 0) return;
        while (((m >> shift) & 1) == 0) ++shift;
        // The width up to the mask's highest bit (holes count as bits).
        for (std::uint32_t rest = m >> shift; rest; rest >>= 1) ++bits;
        if (bits <= 8)
            for (std::uint32_t v = 0; v < (1u << bits); ++v) {
                unsigned wide = 0;
                for (int at = 8 - bits; at > -bits; at -= bits) wide |= at >= 0 ? v << at : v >> -at;
                table[v] = static_cast<std::uint8_t>(wide);
            }
    }
    std::uint8_t widen(std::uint32_t pixel) const {
        const std::uint32_t v = (pixel & mask) >> shift;
        if (bits <= 8) return table[v];
        const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
        return static_cast<std::uint8_t>((v * std::uint64_t{255} + max / 2) / max);
    }
};

struct BmpHeader {
    std::uint32_t header_size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool top_down = false;
    std::uint32_t bits = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t masks[4] = {};  // red, green, blue, alpha
    bool bit_fields = false;
    std::size_t palette_at = 0;
    std::size_t entry_size = 4;
    std::size_t palette_count = 0;
    std::size_t pixels_at = 0;
    double resolution = 0.0;
};

// Reads the header. *ours false: the layout is left to GraphicsMagick.
Result readHeader(Bytes bytes, BmpHeader* h, bool* ours) {
    *ours = false;
    const std::uint8_t* d = bytes.data;
    if (bytes.size < 18) return {Outcome::Damaged, "the BMP header is cut short"};
    h->header_size = le32(d + 14);
    const std::uint32_t hs = h->header_size;
    const bool core = hs == 12;
    const bool windows = hs == 40 || hs == 52 || hs == 56 || hs == 108 || hs == 124;
    const bool os2 = hs == 16 || hs == 64;
    if (!core && !windows && !os2) return {};
    if (bytes.size < 14 + std::size_t{hs}) return {Outcome::Damaged, "the BMP header is cut short"};
    std::int64_t width = 0, height = 0;
    if (core) {
        width = le16(d + 18);
        height = le16(d + 20);
        h->bits = le16(d + 24);
    } else {
        width = static_cast<std::int32_t>(le32(d + 18));
        height = static_cast<std::int32_t>(le32(d + 22));
        h->bits = le16(d + 28);
        if (hs >= 20) h->compression = le32(d + 30);
        if (hs >= 28) {
            const auto per_metre = static_cast<std::int32_t>(le32(d + 38));
            if (per_metre > 0) h->resolution = per_metre * 0.0254;
        }
    }
    const std::uint32_t colours_used = hs >= 36 ? le32(d + 46) : 0;
    if (height < 0) {
        h->top_down = true;
        height = -height;
    }
    if (width <= 0 || height <= 0) return {Outcome::Damaged, "the image has no pixels"};
    const std::uint32_t c = h->compression;
    const std::uint32_t bits = h->bits;
    const bool plain = c == BI_RGB && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool rle = (c == BI_RLE8 && bits == 8) || (c == BI_RLE4 && bits == 4);
    const bool fields = windows && (c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) && (bits == 16 || bits == 32);
    if (!plain && !rle && !fields) return {};
    *ours = true;
    if (rle && h->top_down) return {Outcome::Damaged, "a compressed BMP cannot be stored top-down"};
    Result size = checkSize(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    if (!size.ok()) return size;
    h->width = static_cast<std::uint32_t>(width);
    h->height = static_cast<std::uint32_t>(height);

    std::size_t after_header = 14 + std::size_t{hs};
    if (fields) {
        h->bit_fields = true;
        const std::size_t count = c == BI_ALPHABITFIELDS ? 4 : 3;
        // A 40-byte header is followed by the masks; longer ones hold them.
        const std::size_t masks_at = 14 + 40;
        if (hs == 40) after_header += count * 4;
        if (bytes.size < masks_at + count * 4) return {Outcome::Damaged, "the BMP colour masks are cut short"};
        for (std::size_t i = 0; i < count; ++i) h->masks[i] = le32(d + masks_at + 4 * i);
        if (count == 3 && hs >= 56) h->masks[3] = le32(d + 14 + 52);
    } else if (bits == 16) {
        h->bit_fields = true;
        h->masks[0] = 0x7C00;
        h->masks[1] = 0x03E0;
        h->masks[2] = 0x001F;
    }
    h->palette_at = after_header;
    h->entry_size = core ? 3 : 4;
    // The pixels where the file says, when that lies past the header and
    // inside the file; else right after the palette.
    const std::uint32_t offset = le32(d + 10);
    const bool offset_valid = offset >= h->palette_at && offset < bytes.size;
    // Above 8 bits a palette, when there is one, is only a hint.
    std::size_t table = colours_used;
    if (bits <= 8) {
        table = std::size_t{1} << bits;
        if (colours_used != 0 && colours_used < table) table = colours_used;
        if (offset_valid) table = std::min(table, (offset - h->palette_at) / h->entry_size);
        if (h->palette_at + table * h->entry_size > bytes.size)
            return {Outcome::Damaged, "the BMP palette is cut short"};
        h->palette_count = table;
    }
    h->pixels_at = offset_valid ? offset : h->palette_at + table * h->entry_size;
    return {};
}

// RLE8 or RLE4 runs into one index a pixel, rows from the top; pixels the
// runs skip stay 0.
Result expandRuns(Bytes bytes, const BmpHeader& h, std::vector<std::uint8_t>* indices) {
    const bool four = h.compression == BI_RLE4;
    const std::uint8_t* p = bytes.data + h.pixels_at;
    const std::uint8_t* end = bytes.data + bytes.size;
    std::uint32_t x = 0, row = 0;  // row counted from the bottom
    const auto put = [&](std::uint8_t index) {
        if (x < h.width && row < h.height) (*indices)[std::size_t{h.height - 1 - row} * h.width + x] = index;
        ++x;
    };
    while (row < h.height) {
        if (end - p < 2) return {Outcome::Damaged, "the BMP runs end early"};
        const std::uint32_t count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            for (std::uint32_t k = 0; k < count && x < h.width; ++k)
                put(static_cast<std::uint8_t>(four ? (k % 2 ? value & 0x0F : value >> 4) : value));
            continue;
        }
        if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (end - p < 2) return {Outcome::Damaged, "the BMP runs end early"};
            x += p[0];
            row += p[1];
            p += 2;
        } else {
            const std::size_t data = four ? (value + 1) / 2 : value;
            const std::size_t padded = data + (data & 1);
            if (static_cast<std::size_t>(end - p) < data) return {Outcome::Damaged, "the BMP runs end early"};
            for (std::uint32_t k = 0; k < value; ++k)
                put(static_cast<std::uint8_t>(four ? (k % 2 ? p[k / 2] & 0x0F : p[k / 2] >> 4) : p[k]));
            p += std::min(padded, static_cast<std::size_t>(end - p));
        }
    }
    return {};
}

Result decode(Bytes bytes, const BmpHeader& h, Image* image) {
    const bool runs = h.compression == BI_RLE8 || h.compression == BI_RLE4;
    const std::size_t stride = (std::size_t{h.width} * h.bits + 31) / 32 * 4;
    if (!runs && (h.pixels_at > bytes.size || stride * h.height > bytes.size - h.pixels_at))
        return {Outcome::Damaged, "the BMP rows end before the file does"};
    Image out;
    out.width = h.width;
    out.height = h.height;
    out.rgba.resize(std::size_t{h.width} * h.height * 4);
    std::array<std::uint8_t, 256 * 3> palette{};  // missing entries black
    for (std::size_t i = 0; i < h.palette_count; ++i) {
        const std::uint8_t* e = bytes.data + h.palette_at + i * h.entry_size;
        palette[i * 3] = e[2];
        palette[i * 3 + 1] = e[1];
        palette[i * 3 + 2] = e[0];
    }
    const auto colour = [&](std::uint8_t* to, std::uint32_t index) {
        std::memcpy(to, palette.data() + index * 3, 3);
        to[3] = 255;
    };
    if (runs) {
        std::vector<std::uint8_t> indices(std::size_t{h.width} * h.height, 0);
        Result runs = expandRuns(bytes, h, &indices);
        if (!runs.ok()) return runs;
        for (std::size_t i = 0; i < indices.size(); ++i) colour(out.rgba.data() + i * 4, indices[i]);
        *image = std::move(out);
        return {};
    }
    Channel channels[4];
    for (int i = 0; i < 4; ++i) channels[i].set(h.masks[i]);
    bool any_alpha = false;
    const bool alpha_byte = h.bits == 32 && !h.bit_fields;
    const bool alpha_field = h.bit_fields && channels[3].mask != 0;
    for (std::uint32_t y = 0; y < h.height; ++y) {
        const std::uint8_t* row = bytes.data + h.pixels_at + stride * (h.top_down ? y : h.height - 1 - y);
        std::uint8_t* to = out.row(y);
        switch (h.bits) {
        case 1:
        case 4:
        case 8: {
            const std::uint32_t per_byte = 8 / h.bits, mask = (1u << h.bits) - 1;
            for (std::uint32_t x = 0; x < h.width; ++x) {
                const std::uint32_t shift = 8 - h.bits * (x % per_byte + 1);
                colour(to + x * 4, (row[x / per_byte] >> shift) & mask);
            }
            break;
        }
        case 24:
            for (std::uint32_t x = 0; x < h.width; ++x, row += 3, to += 4) {
                to[0] = row[2];
                to[1] = row[1];
                to[2] = row[0];
                to[3] = 255;
            }
            break;
        default:
            if (alpha_byte) {
                for (std::uint32_t x = 0; x < h.width; ++x, row += 4, to += 4) {
                    to[0] = row[2];
                    to[1] = row[1];
                    to[2] = row[0];
                    to[3] = row[3];
                    any_alpha |= row[3] != 0;
                }
                break;
            }
            for (std::uint32_t x = 0; x < h.width; ++x, to += 4) {
                const std::uint32_t pixel = h.bits == 16 ? le16(row + x * 2) : le32(row + x * 4);
                to[0] = channels[0].widen(pixel);
                to[1] = channels[1].widen(pixel);
                to[2] = channels[2].widen(pixel);
                to[3] = alpha_field ? channels[3].widen(pixel) : 255;
                any_alpha |= alpha_field && to[3] != 0;
            }
            break;
        }
    }
    // A fourth byte or alpha field that is 0 everywhere carries no alpha.
    if ((alpha_byte || alpha_field) && !any_alpha)
        for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    *image = std::move(out);
    return {};
}

}  // namespace

Result bmpInfo(Bytes bytes, Info* info) {
    BmpHeader h;
    bool ours = false;
    Result result = readHeader(bytes, &h, &ours);
    if (!ours) return result.ok() ? magickInfo(bytes, Coder::Bmp, info) : result;
    if (!result.ok()) return result;
    info->width = h.width;
    info->height = h.height;
    info->pages = 1;
    info->colour = ColourSpace::Rgb;
    info->has_alpha = (h.bits == 32 && !h.bit_fields) || (h.bit_fields && h.masks[3] != 0);
    info->resolution = h.resolution;
    return {};
}

Result bmpLoad(Bytes bytes, Image* image) {
    BmpHeader h;
    bool ours = false;
    Result result = readHeader(bytes, &h, &ours);
    if (!ours) return result.ok() ? magickLoad(bytes, Coder::Bmp, 0, image) : result;
    if (!result.ok()) return result;
    try {
        return decode(bytes, h, image);
    } catch (const std::bad_alloc&) {
        return {Outcome::TooLarge, "out of memory"};
    }
}

}  // namespace image_io::detail
