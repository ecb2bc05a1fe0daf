// image_io: the BMP writer (Windows 1 to 32 bits, RLE4 and RLE8, OS/2 1.x
// and 2.x), written here because no Debian library writes all of them.
// Rows are stored bottom-up, each padded to four bytes.
#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "platform/image_io/image_io_readers.h"

namespace image_io {

namespace {

// One palette entry in red, green, blue order; encodeBmp writes the three bytes in reverse, since
// the file stores blue first.
struct Colour {
    std::uint8_t r, g, b;
};

// Appends little-endian values to a vector it does not own, which must outlive it. Whatever is
// appended moves size(), so the header fields whose values depend on the total are written as
// zeros and filled in at the end with patch32.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>* out) : out_(out) {}
    void u8(unsigned v) { out_->push_back(static_cast<std::uint8_t>(v)); }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // Overwrites four bytes that were appended earlier. There is no bounds check, so at + 3 must
    // already lie inside the vector.
    void patch32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) (*out_)[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::size_t size() const { return out_->size(); }

private:
    std::vector<std::uint8_t>* out_;
};

// The palette of an image of at most `entries` colours, or a fixed one, and
// the index of every pixel.
struct Indexed {
    std::vector<Colour> palette;
    std::vector<std::uint8_t> indices;  // width x height, top row first
};

const std::array<Colour, 16> STANDARD16 = {{{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                           {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                           {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                           {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}}};

// Squared distance, which orders colours as the true distance would without a square root. The
// largest value is 3 x 255 x 255 = 195,075, well below the 1 << 30 that nearest() starts from.
int distance(const Colour& a, int r, int g, int b) {
    return (a.r - r) * (a.r - r) + (a.g - g) * (a.g - g) + (a.b - b) * (a.b - b);
}

// On a tie the lowest index wins, because the comparison is strict.
std::uint8_t nearest(const std::vector<Colour>& palette, int r, int g, int b) {
    int best = 0, best_distance = 1 << 30;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int d = distance(palette[i], r, g, b);
        if (d < best_distance) {
            best_distance = d;
            best = static_cast<int>(i);
        }
    }
    return static_cast<std::uint8_t>(best);
}

// Tries an exact palette first and falls back to the fixed one for the depth. Bits must be 1, 4 or
// 8, so an index fits a byte. Alpha plays no part: pixels that differ in alpha alone share an
// entry.
Indexed toIndexed(const Image& image, int bits) {
    const std::size_t entries = std::size_t{1} << bits;
    const std::size_t count = std::size_t{image.width} * image.height;
    Indexed result;
    result.indices.resize(count);
    // Exact palette when the image has few enough colours.
    std::unordered_map<std::uint32_t, std::uint8_t> seen;
    bool exact = true;
    for (std::size_t i = 0; i < count && exact; ++i) {
        const std::uint8_t* p = image.rgba.data() + i * 4;
        const std::uint32_t key = p[0] | p[1] << 8 | std::uint32_t(p[2]) << 16;
        auto found = seen.find(key);
        if (found == seen.end()) {
            // A new colour with the table already full ends the exact attempt. Testing before the
            // insertion keeps the highest index at entries - 1, so 255 at 8 bits.
            if (seen.size() == entries) {
                exact = false;
                break;
            }
            // The size is taken before the insertion, so the new index is the position the colour
            // gets in the palette on the next line.
            found = seen.emplace(key, static_cast<std::uint8_t>(seen.size())).first;
            result.palette.push_back({p[0], p[1], p[2]});
        }
        result.indices[i] = found->second;
    }
    if (exact) return result;
    // Drops the colours gathered so far. The indices need no reset, because each branch below
    // writes all of them.
    result.palette.clear();
    if (bits == 1) {
        result.palette = {{0, 0, 0}, {255, 255, 255}};
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = image.rgba.data() + i * 4;
            // The weights add up to 1000, so the threshold is a grey of 128: grey 127 gives
            // 127,000 and turns black, grey 128 gives 128,000 and turns white.
            result.indices[i] = (p[0] * 299 + p[1] * 587 + p[2] * 114) >= 128000 ? 1 : 0;
        }
    } else if (bits == 4) {
        result.palette.assign(STANDARD16.begin(), STANDARD16.end());
        // Remembers the answer for each distinct colour, so the search through 16 entries runs
        // once a colour and not once a pixel.
        std::unordered_map<std::uint32_t, std::uint8_t> cache;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = image.rgba.data() + i * 4;
            const std::uint32_t key = p[0] | p[1] << 8 | std::uint32_t(p[2]) << 16;
            auto found = cache.find(key);
            if (found == cache.end()) found = cache.emplace(key, nearest(result.palette, p[0], p[1], p[2])).first;
            result.indices[i] = found->second;
        }
    } else {
        // A 6 x 6 x 6 cube, then 40 greys between its levels.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    result.palette.push_back({std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51)});
        // The 216 cube entries and these 40 fill the 256 places exactly. The greys run from 0 to
        // 249; pure white comes from the cube's last entry, 215.
        for (int i = 0; i < 40; ++i) {
            const std::uint8_t v = static_cast<std::uint8_t>((i * 255 + 20) / 40);
            result.palette.push_back({v, v, v});
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = image.rgba.data() + i * 4;
            // Rounds each channel to the nearest multiple of 51: 25 gives level 0, 26 gives level
            // 1, 255 gives level 5.
            const int r = (p[0] + 25) / 51, g = (p[1] + 25) / 51, b = (p[2] + 25) / 51;
            std::uint8_t best = static_cast<std::uint8_t>(r * 36 + g * 6 + b);
            int best_distance = distance(result.palette[best], p[0], p[1], p[2]);
            const int grey = (p[0] + p[1] + p[2]) / 3;
            const int gi = std::min(39, (grey * 40) / 256);
            // Compares the cube's choice with the grey nearest the pixel's mean and its two
            // neighbours, not the whole palette. For (90, 90, 90) the cube offers 102, at distance
            // 432, while grey 14 is 89, at distance 3, so the index is 216 + 14 = 230. On a tie
            // the cube entry stays.
            for (int k = std::max(0, gi - 1); k <= std::min(39, gi + 1); ++k) {
                const int d = distance(result.palette[216 + k], p[0], p[1], p[2]);
                if (d < best_distance) {
                    best_distance = d;
                    best = static_cast<std::uint8_t>(216 + k);
                }
            }
            result.indices[i] = best;
        }
    }
    return result;
}

// Takes the bytes written for this row, not the size of the whole output, because the pixels need
// not start at a multiple of four in the file. A row of 9 bytes gets 3 zeros.
void padRow(Writer& w, std::size_t row_bytes) {
    for (std::size_t i = row_bytes; i % 4 != 0; ++i) w.u8(0);
}

// One row of indices, run-length coded (RLE8, or RLE4 with nibbles).
void rleRow(Writer& w, const std::uint8_t* row, std::uint32_t width, bool four) {
    // Example for RLE8: the row 5 5 5 7 8 8 9 becomes 03 05 (a run), 00 04 07 08 08 09 (a literal
    // stretch, where the pair of 8s is not worth a break), then 00 00 to end the row.
    std::uint32_t i = 0;
    while (i < width) {
        std::uint32_t run = 1;
        if (four) {
            // A run of alternating pairs: same value here.
            while (i + run < width && run < 255 && row[i + run] == row[i]) ++run;
        } else {
            while (i + run < width && run < 255 && row[i + run] == row[i]) ++run;
        }
        if (run >= 2) {
            w.u8(run);
            // A run in RLE4 alternates between the high and the low nibble, so one repeated value
            // has to fill both.
            w.u8(four ? (row[i] << 4 | row[i]) : row[i]);
            i += run;
            continue;
        }
        // A literal stretch up to the next run of 3 or more.
        std::uint32_t end = i;
        // The pixel at i differs from the next one here, or is the row's last, so the stretch
        // takes at least one pixel and the outer loop moves on. The count is one byte, hence the
        // cap of 255.
        while (end < width && end - i < 255) {
            if (end + 2 < width && row[end] == row[end + 1] && row[end] == row[end + 2]) break;
            ++end;
        }
        const std::uint32_t n = end - i;
        // After a zero byte the values 0, 1 and 2 mean end of row, end of picture and a jump, so a
        // literal stretch cannot be shorter than 3. One or two pixels are written as runs of
        // length 1.
        if (n < 3) {
            for (std::uint32_t k = 0; k < n; ++k) {
                w.u8(1);
                w.u8(four ? (row[i + k] << 4) : row[i + k]);
            }
        } else {
            w.u8(0);
            w.u8(n);
            std::size_t bytes = 0;
            if (four) {
                for (std::uint32_t k = 0; k < n; k += 2, ++bytes)
                    w.u8(row[i + k] << 4 | (k + 1 < n ? row[i + k + 1] : 0));
            } else {
                for (std::uint32_t k = 0; k < n; ++k, ++bytes) w.u8(row[i + k]);
            }
            // Literal data fills an even number of bytes, which the reader skips over: 5 pixels in
            // RLE4 take 3 bytes and one zero.
            if (bytes % 2) w.u8(0);
        }
        i = end;
    }
    w.u8(0);
    w.u8(0);
}

bool validBits(BmpLayout layout, int bits) {
    switch (layout) {
    case BmpLayout::Windows: return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case BmpLayout::WindowsRle: return bits == 4 || bits == 8;
    case BmpLayout::Os2v1:
    case BmpLayout::Os2v2: return bits == 1 || bits == 4 || bits == 8 || bits == 24;
    }
    return false;
}

}  // namespace

// Builds palette and indices first, since the pixel offset depends on the number of entries, then
// writes headers, palette and rows in file order and patches the sizes last. A refused request
// leaves *out as it was.
Result encodeBmp(const Image& image, BmpLayout layout, int bits, std::vector<std::uint8_t>* out) {
    if (!validBits(layout, bits)) return {Outcome::BadRequest, "this BMP layout has no such depth"};
    const bool core = layout == BmpLayout::Os2v1;
    // The size test on rgba covers every pixel read below. The side limits come from the header
    // fields: 16 bits in OS/2 1.x, signed 32 bits elsewhere, where a negative height would mean
    // rows stored top-down.
    if (image.width == 0 || image.height == 0 || image.rgba.size() < std::size_t{image.width} * image.height * 4 ||
        (core && (image.width > 0xFFFF || image.height > 0xFFFF)) || image.width > 0x7FFFFFFF ||
        image.height > 0x7FFFFFFF)
        return {Outcome::BadRequest, "the image cannot be written as BMP"};
    const std::uint32_t header_size = core ? 12 : layout == BmpLayout::Os2v2 ? 64 : 40;
    const bool paletted = bits <= 8;
    Indexed indexed;
    if (paletted) indexed = toIndexed(image, bits);
    // Palette entries: 3 bytes after the short OS/2 1.x header, 4 (blue,
    // green, red, 0) for Windows and OS/2 2.x alike.
    const bool triples = core;
    const std::uint32_t entry_size = triples ? 3 : 4;
    // OS/2 1.x readers expect a full table; the others take the colours used.
    const std::uint32_t entries =
        paletted ? (core ? (1u << bits) : static_cast<std::uint32_t>(indexed.palette.size())) : 0;

    out->clear();
    Writer w(out);
    w.u8('B');
    w.u8('M');
    w.u32(0);  // file size, patched
    w.u32(0);
    // Where the pixels begin: 14 + 12 + 256 x 3 = 794 for OS/2 1.x at 8 bits, 14 + 40 + 10 x 4 =
    // 94 for Windows with 10 colours.
    w.u32(14 + header_size + entries * entry_size);
    w.u32(header_size);
    if (core) {
        w.u16(image.width);
        w.u16(image.height);
        w.u16(1);
        w.u16(bits);
    } else {
        const std::uint32_t compression =
            layout == BmpLayout::WindowsRle ? (bits == 8 ? 1 : 2) : 0;
        w.u32(image.width);
        w.u32(image.height);
        w.u16(1);
        w.u16(bits);
        w.u32(compression);
        w.u32(0);  // image size, patched
        w.u32(2835);  // 72 dots per inch
        w.u32(2835);
        w.u32(entries);
        w.u32(0);
        // The longer OS/2 2.x header shares its first 40 bytes with the Windows one; the remaining
        // 24 are zero.
        for (std::uint32_t i = 40; i < header_size; ++i) w.u8(0);
    }
    for (std::uint32_t i = 0; i < entries; ++i) {
        // The full OS/2 1.x table can be longer than the palette, so the rest is black.
        const Colour c = i < indexed.palette.size() ? indexed.palette[i] : Colour{0, 0, 0};
        w.u8(c.b);
        w.u8(c.g);
        w.u8(c.r);
        if (!triples) w.u8(0);
    }
    const std::size_t pixels_at = w.size();
    for (std::uint32_t y = image.height; y-- > 0;) {
        const std::uint8_t* row = image.row(y);
        if (layout == BmpLayout::WindowsRle) {
            // Coded rows carry their own end mark and are not padded to four bytes, so padRow is
            // skipped.
            rleRow(w, indexed.indices.data() + std::size_t{y} * image.width, image.width, bits == 4);
            continue;
        }
        std::size_t row_bytes = 0;
        if (paletted) {
            const std::uint8_t* index = indexed.indices.data() + std::size_t{y} * image.width;
            const int per_byte = 8 / bits;
            for (std::uint32_t x = 0; x < image.width; x += per_byte, ++row_bytes) {
                unsigned byte = 0;
                for (int k = 0; k < per_byte; ++k) {
                    const unsigned v = x + k < image.width ? index[x + k] : 0;
                    // The leftmost pixel takes the highest bits, and places past the row's end are
                    // 0: indices 1, 2, 3 at 4 bits give 0x12, 0x30.
                    byte |= v << (8 - bits * (k + 1));
                }
                w.u8(byte);
            }
        } else if (bits == 16) {
            for (std::uint32_t x = 0; x < image.width; ++x, row_bytes += 2) {
                const std::uint8_t* p = row + x * 4;
                // Keeps the top five bits of each channel: (255, 128, 0) becomes 31 << 10 | 16 <<
                // 5 | 0 = 0x7E00.
                w.u16((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
            }
        } else {
            for (std::uint32_t x = 0; x < image.width; ++x) {
                const std::uint8_t* p = row + x * 4;
                w.u8(p[2]);
                w.u8(p[1]);
                w.u8(p[0]);
                if (bits == 32) w.u8(p[3]);
                row_bytes += bits / 8;
            }
        }
        padRow(w, row_bytes);
    }
    // The end-of-picture mark counts as pixel data, so it has to come before the sizes are
    // patched.
    if (layout == BmpLayout::WindowsRle) {
        w.u8(0);
        w.u8(1);
    }
    w.patch32(2, static_cast<std::uint32_t>(w.size()));
    // The image size field is at byte 34. The 12-byte header has no such field, and a patch there
    // would overwrite palette or pixel bytes.
    if (!core) w.patch32(14 + 20, static_cast<std::uint32_t>(w.size() - pixels_at));
    return {};
}

}  // namespace image_io
