// Packed DIBs to and from ARGB rows (see dib_blocks.h). The row loops are
// chosen once per block; a 24- or 32-bit pixel moves as one 32-bit word with
// its bytes reversed.
#include "platform/image_io/dib_blocks.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace image_io {

namespace {

std::uint32_t u16At(const std::uint8_t* p) noexcept { return p[0] | p[1] << 8; }
std::uint32_t u32At(const std::uint8_t* p) noexcept {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void put16(std::uint8_t* p, std::uint32_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) noexcept {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

std::uint32_t load32(const std::uint8_t* p) noexcept {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void store32(std::uint8_t* p, std::uint32_t v) noexcept { std::memcpy(p, &v, 4); }

// What the header says, its positions worked out and checked against the
// block.
struct Layout {
    DibShape shape;
    std::uint64_t palette_at = 0;    // first palette entry
    std::uint32_t entry_size = 4;    // bytes a palette entry
    std::uint64_t rows_at = 0;       // first row in memory
    std::uint64_t stride = 0;        // bytes a row in memory
};

Result fail(Outcome outcome, const char* reason) { return Result{outcome, reason}; }

Result layoutOf(const std::uint8_t* dib, std::size_t size, Layout* layout) {
    if (!dib || size < 4) return fail(Outcome::Damaged, "the block is shorter than its header");
    const std::uint32_t header = u32At(dib);
    if (header != DIB_HEADER_SIZE && header != 12) return fail(Outcome::NotImage, "unknown header size");
    if (size < header) return fail(Outcome::Damaged, "the block is shorter than its header");
    std::int64_t width, height;
    std::uint32_t bits, compression = 0, colours_used = 0;
    if (header == 12) {
        width = u16At(dib + 4);
        height = u16At(dib + 6);
        bits = u16At(dib + 10);
        layout->entry_size = 3;
    } else {
        width = static_cast<std::int32_t>(u32At(dib + 4));
        height = static_cast<std::int32_t>(u32At(dib + 8));
        bits = u16At(dib + 14);
        compression = u32At(dib + 16);
        colours_used = u32At(dib + 32);
    }
    // Uncompressed rows only (3: the colour masks of 16 and 32 bits).
    if (compression != 0 && compression != 3) return fail(Outcome::NotImage, "compressed rows");
    std::uint64_t palette_entries;
    switch (bits) {
    case 1: palette_entries = 2; break;
    case 4: palette_entries = 16; break;
    case 8: palette_entries = 256; break;
    case 24: palette_entries = colours_used; break;
    case 16:
    case 32: palette_entries = 0; break;
    default: return fail(Outcome::NotImage, "unknown bit count");
    }
    const bool top_down = height < 0;
    const std::uint64_t rows = static_cast<std::uint64_t>(top_down ? -height : height);
    const Limits limits = image_io::limits();
    if (width < 0 || static_cast<std::uint64_t>(width) > limits.max_side || rows > limits.max_side ||
        static_cast<std::uint64_t>(width) * rows > limits.max_pixels)
        return fail(width < 0 ? Outcome::Damaged : Outcome::TooLarge,
                    width < 0 ? "negative width" : "the image is larger than the limits");
    if (width == 0 || rows == 0) return fail(Outcome::Damaged, "no pixels");
    layout->palette_at = header;
    layout->rows_at = header + palette_entries * layout->entry_size;
    if (bits == 16 || bits == 32) layout->rows_at = header + 12;
    layout->stride = dibStride(static_cast<std::uint32_t>(width), bits);
    if (layout->rows_at + layout->stride * rows > size)
        return fail(Outcome::Damaged, "the block is shorter than its palette and rows");
    layout->shape = DibShape{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(rows), bits, top_down};
    return Result{};
}

// ----- Source rows to ARGB rows, one policy per bit count.

// ARGB word (bytes 255, red, green, blue) of the blue, green, red bytes at
// the bottom of a little-endian word: the bytes reversed, alpha set.
std::uint32_t argbOfBgrWord(std::uint32_t bgrx) noexcept { return __builtin_bswap32(bgrx) | 0xFFu; }

void rowFrom32(const std::uint8_t* s, std::uint8_t* d, std::uint32_t width, const std::uint8_t*) noexcept {
    for (std::uint32_t x = 0; x < width; ++x) store32(d + 4 * x, argbOfBgrWord(load32(s + 4 * x)));
}

void rowFrom24(const std::uint8_t* s, std::uint8_t* d, std::uint32_t width, const std::uint8_t*) noexcept {
    // Every pixel but the last is read as a word (its fourth byte belongs
    // to the next pixel); the last one byte by byte, as the block may end
    // there.
    std::uint32_t x = 0;
    for (; x + 1 < width; ++x) store32(d + 4 * x, argbOfBgrWord(load32(s + 3 * x)));
    const std::uint8_t* p = s + 3 * x;
    d += 4 * x;
    d[0] = 255;
    d[1] = p[2];
    d[2] = p[1];
    d[3] = p[0];
}

void rowFrom16(const std::uint8_t* s, std::uint8_t* d, std::uint32_t width, const std::uint8_t*) noexcept {
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t v = u16At(s + 2 * x);
        d[4 * x] = 255;
        d[4 * x + 1] = static_cast<std::uint8_t>(((v >> 10) & 0x1F) << 3);
        d[4 * x + 2] = static_cast<std::uint8_t>(((v >> 5) & 0x1F) << 3);
        d[4 * x + 3] = static_cast<std::uint8_t>((v & 0x1F) << 3);
    }
}

// Indexed rows: `palette` is the ARGB word of every index, made once per
// block.
template <std::uint32_t Bits>
void rowFromIndexed(const std::uint8_t* s, std::uint8_t* d, std::uint32_t width, const std::uint8_t* palette) noexcept {
    constexpr std::uint32_t per_byte = 8 / Bits, mask = (1u << Bits) - 1;
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t shift = 8 - Bits * (x % per_byte + 1);
        const std::uint32_t index = (s[x / per_byte] >> shift) & mask;
        std::memcpy(d + 4 * x, palette + 4 * index, 4);
    }
}

}  // namespace

std::uint64_t dibStride(std::uint32_t width, std::uint32_t bits) noexcept {
    return (std::uint64_t{width} * bits + 31) / 32 * 4;
}

std::uint32_t dibBitCount(std::uint32_t bits) noexcept {
    if (bits <= 1) return 1;
    if (bits <= 4) return 4;
    if (bits <= 8) return 8;
    return 24;
}

std::uint64_t dibBlockSize(std::uint32_t width, std::uint32_t height, std::uint32_t bits) noexcept {
    const std::uint32_t count = dibBitCount(bits);
    const std::uint64_t palette = count < 24 ? (std::uint64_t{1} << count) * 4 : 0;
    return DIB_HEADER_SIZE + palette + dibStride(width, count) * height;
}

std::vector<std::uint8_t> CreateDibBlock(std::int32_t width, std::int32_t height, std::int32_t bits) {
    std::vector<std::uint8_t> block;
    if (width < 1 || height < 1) return block;
    const std::uint32_t count = dibBitCount(bits < 0 ? 0 : static_cast<std::uint32_t>(bits));
    try {
        block.assign(dibBlockSize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), count), 0);
    } catch (const std::bad_alloc&) {
        return {};
    } catch (const std::length_error&) {
        return {};
    }
    put32(block.data(), DIB_HEADER_SIZE);
    put32(block.data() + 4, static_cast<std::uint32_t>(width));
    put32(block.data() + 8, static_cast<std::uint32_t>(height));
    put16(block.data() + 12, 1);
    put16(block.data() + 14, count);
    return block;
}

std::int16_t DibNumColors(const std::uint8_t* dib, std::size_t size) noexcept {
    if (!dib || size < 4) return 0;
    const std::uint32_t header = u32At(dib);
    std::uint32_t bits;
    if (header == DIB_HEADER_SIZE) {
        if (size < DIB_HEADER_SIZE) return 0;
        const std::uint32_t used = u32At(dib + 32);
        if (used != 0) return static_cast<std::int16_t>(used);
        bits = u16At(dib + 14);
    } else {
        if (size < 12) return 0;
        bits = u16At(dib + 10);
    }
    switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

std::uint32_t DibPaletteSize(const std::uint8_t* dib, std::size_t size) noexcept {
    const std::int16_t colours = DibNumColors(dib, size);
    // A colours-used field beyond 32,767 reads negative: no palette.
    if (colours <= 0) return 0;
    return static_cast<std::uint32_t>(colours) * (u32At(dib) == DIB_HEADER_SIZE ? 4 : 3);
}

const std::uint8_t* DibBits(const std::uint8_t* dib, std::size_t size) noexcept {
    if (!dib || size < 4) return nullptr;
    const std::uint64_t at = std::uint64_t{u32At(dib)} + DibPaletteSize(dib, size);
    return at <= size ? dib + at : nullptr;
}

void WriteArgbAsDib(const std::uint8_t* argb, std::uint32_t width, std::uint32_t height, std::uint8_t* dib) noexcept {
    std::memset(dib, 0, DIB_HEADER_SIZE);
    put32(dib, DIB_HEADER_SIZE);
    put32(dib + 4, width);
    put32(dib + 8, height);
    put16(dib + 12, 1);
    put16(dib + 14, 24);
    const std::size_t stride = dibStride(width, 24), pixels = std::size_t{width} * 3;
    std::uint8_t* row = dib + DIB_HEADER_SIZE;
    for (std::uint32_t y = height; y-- > 0; row += stride) {
        const std::uint8_t* s = argb + std::size_t{y} * width * 4;
        // A, R, G, B bytes reversed are B, G, R, A: stored as a word, the
        // A byte is overwritten by the next pixel (the last one goes byte by
        // byte: its fourth byte would lie past the row).
        std::uint32_t x = 0;
        for (; x + 1 < width; ++x) store32(row + 3 * x, __builtin_bswap32(load32(s + 4 * x)));
        row[3 * x] = s[4 * x + 3];
        row[3 * x + 1] = s[4 * x + 2];
        row[3 * x + 2] = s[4 * x + 1];
        std::memset(row + pixels, 0, stride - pixels);
    }
}

void WriteBmpFileHeader(std::uint64_t dib_size, std::uint64_t rows_offset, std::uint8_t* at) noexcept {
    at[0] = 'B';
    at[1] = 'M';
    put32(at + 2, static_cast<std::uint32_t>(BMP_FILE_HEADER_SIZE + dib_size));
    put32(at + 6, 0);
    put32(at + 10, static_cast<std::uint32_t>(BMP_FILE_HEADER_SIZE + rows_offset));
}

Result MeasureDib(const std::uint8_t* dib, std::size_t size, DibShape* shape) {
    Layout layout;
    Result result = layoutOf(dib, size, &layout);
    if (result.ok()) *shape = layout.shape;
    return result;
}

Result ConvertDibToArgb(const std::uint8_t* dib, std::size_t size, std::uint8_t* out) {
    Layout layout;
    Result result = layoutOf(dib, size, &layout);
    if (!result.ok()) return result;
    const DibShape& shape = layout.shape;
    // The palette as ARGB words (entries past the block's palette never
    // arise: the fixed palette of 1, 4 and 8 bits covers every index).
    std::uint8_t palette[256 * 4] = {};
    using RowFn = void (*)(const std::uint8_t*, std::uint8_t*, std::uint32_t, const std::uint8_t*) noexcept;
    RowFn convert = nullptr;
    switch (shape.bits) {
    case 1: convert = rowFromIndexed<1>; break;
    case 4: convert = rowFromIndexed<4>; break;
    case 8: convert = rowFromIndexed<8>; break;
    case 16: convert = rowFrom16; break;
    case 24: convert = rowFrom24; break;
    default: convert = rowFrom32; break;
    }
    if (shape.bits <= 8) {
        const std::uint32_t entries = 1u << shape.bits;
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::uint8_t* e = dib + layout.palette_at + std::size_t{i} * layout.entry_size;
            palette[4 * i] = 255;
            palette[4 * i + 1] = e[2];
            palette[4 * i + 2] = e[1];
            palette[4 * i + 3] = e[0];
        }
    }
    const std::size_t out_row = std::size_t{shape.width} * 4;
    const std::uint8_t* source = dib + layout.rows_at;
    for (std::uint32_t y = 0; y < shape.height; ++y, source += layout.stride) {
        const std::uint32_t target = shape.top_down ? y : shape.height - 1 - y;
        convert(source, out + target * out_row, shape.width, palette);
    }
    return result;
}

}  // namespace image_io
