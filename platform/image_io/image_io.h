// image_io: reading and writing raster image files, over libpng,
// libjpeg-turbo, our own BMP codec and GraphicsMagick. Toolkit-free and
// engine-free: plain results, RGBA rows (red, green, blue, alpha bytes, rows
// back to back).
//
// Reading:
//  1. detect() decides the reader from the file's first 128 bytes (bytes the
//     file does not have count as zero and never decide), and for Photo CD
//     from the four bytes at 2048 where its signature lives. The name of the
//     file is never consulted, and GraphicsMagick never chooses a coder of
//     its own: it is handed the bytes with the coder we chose, from an
//     allow-list of raster coders (no script, vector, delegate or URL coder).
//  2. readInfo() reads the header only: size, pages, colour space, density.
//  3. loadPage() decodes one page to RGBA.
//  The size limits (more than 2^28 pixels, or a side above 65,535) are
//  checked on the header before any pixel memory is taken; GraphicsMagick's
//  own resource limits are set to the same values when it is started (on
//  first use). No exception leaves this layer.
//
// Outcomes: Ok; NotImage (no reader takes the bytes); TooLarge; Damaged
// (truncated or corrupt data: the reason is the library's text); IoError
// (the file cannot be opened, read or written: the reason is the system's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace image_io {

enum class Outcome { Ok, NotImage, TooLarge, Damaged, IoError, BadRequest };

enum class Coder { None, Png, Jpeg, Bmp, Gif, Tiff, Sun, Pcd, Pcx, Pnm, Psd, Webp };

enum class ColourSpace { Rgb, Grey, Cmyk };

struct Limits {
    std::uint64_t max_pixels = std::uint64_t{1} << 28;
    std::uint32_t max_side = 65535;
};

// The limits every read checks (process-wide; tests lower them).
Limits limits() noexcept;
void setLimits(const Limits& limits) noexcept;

struct Info {
    Coder coder = Coder::None;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pages = 0;
    ColourSpace colour = ColourSpace::Rgb;
    bool has_alpha = false;
    // Dots per inch; 0 when the file gives none.
    double resolution = 0.0;
};

// A decoded page: width x height RGBA pixels.
class Image {
public:
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    std::uint8_t* row(std::uint32_t y) noexcept { return rgba.data() + std::size_t{y} * width * 4; }
    const std::uint8_t* row(std::uint32_t y) const noexcept { return rgba.data() + std::size_t{y} * width * 4; }
};

struct Result {
    Outcome outcome = Outcome::Ok;
    std::string reason;
    bool ok() const noexcept { return outcome == Outcome::Ok; }
};

// The reader for these bytes (the first bytes of a file; at least 128 are
// looked at when there, and 2052 for Photo CD).
Coder detect(const std::uint8_t* bytes, std::size_t size) noexcept;
// The reader's name: "PNG", "JPEG", "BMP", "GIF", "TIFF", "SUN", "PCD",
// "PCX", "PNM", "PSD", "WEBP"; "" for none.
const char* coderName(Coder coder) noexcept;

// The file's information (the header only).
Result readInfo(const std::string& path, Info* info);
// Decodes a page (0 = first, beyond the last the last; Photo CD: 0..5 select
// its sizes from 192 x 128 up, of which a file holds the first three or
// more) of the file.
Result loadPage(const std::string& path, std::uint32_t page, Image* image);
// The same from bytes in memory (the fuzz target's road).
Result readInfoMemory(const std::uint8_t* bytes, std::size_t size, Info* info);
Result loadPageMemory(const std::uint8_t* bytes, std::size_t size, std::uint32_t page, Image* image);

// Copies the inclusive rectangle of the image into out as RGBA rows of
// (right - left + 1) pixels plus pad zero pixels each; positions outside the
// image are opaque black.
void copyRect(const Image& image, std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom,
              std::int32_t pad, std::uint8_t* out) noexcept;
// Scales to width x height by the nearest pixel.
void resizeNearest(const Image& source, std::uint32_t width, std::uint32_t height, Image* out);

// ----- Writing. Each writer writes the whole file or, on failure, removes
// what it wrote.

struct PngOptions {
    int compression_level = -1;  // zlib level, -1 the library's default
    int filter = -1;             // PNG_FILTER_* mask, -1 the library's default
};
// 8-bit RGBA, not interlaced.
Result savePng(const std::string& path, const Image& image, const PngOptions& options = {});

struct JpegOptions {
    int quality = 75;            // libjpeg's 1..100
    bool grey = false;           // one component (the red sample)
    double resolution = 0.0;     // JFIF density in dots per inch, 0 none
};
// Baseline JFIF, 4:2:0 for colour.
Result saveJpeg(const std::string& path, const Image& image, const JpegOptions& options);

enum class BmpLayout { Windows, WindowsRle, Os2v1, Os2v2 };
// bits: Windows 1, 4, 8, 16 (5-5-5), 24, 32 (blue, green, red, then the
// alpha byte); WindowsRle 4 (RLE4) or 8 (RLE8); Os2v1 1, 4, 8, 24; Os2v2 1,
// 4, 8, 24. Images with more colours than a palette holds are mapped to a
// fixed palette (1: black and white; 4: the 16 standard colours; 8: a
// 6 x 6 x 6 cube and 40 greys); with few enough colours the palette is exact.
// Palette entries are 3 bytes (blue, green, red) after the 12-byte OS/2 1.x
// header, 4 (blue, green, red, 0) after the Windows and the 64-byte OS/2 2.x
// headers.
Result saveBmp(const std::string& path, const Image& image, BmpLayout layout, int bits);
// The BMP bytes in memory (the writer behind saveBmp).
Result encodeBmp(const Image& image, BmpLayout layout, int bits, std::vector<std::uint8_t>* out);

// ----- Writing from rows handed over in bands. The whole-image writers
// above are this road over one band holding the image, and give the same
// bytes. The PNG and JPEG writers stream: they hold a few rows, never the
// image, and write the file as they go (under a temporary name beside the
// target, renamed over it when complete).

// The order of a pixel's four bytes.
enum class RowOrder { Rgba, Argb };

// The rows of a width x height picture, handed over from the top in bands of
// any height.
class RowSource {
public:
    RowSource(std::uint32_t width, std::uint32_t height, RowOrder order) noexcept
        : width_(width), height_(height), order_(order) {}
    virtual ~RowSource() = default;
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;

    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    RowOrder order() const noexcept { return order_; }
    // The next band: *rows points at *count (at least one) rows of width
    // pixels of four bytes, back to back, valid until the next call; rows
    // past the picture's height are ignored. False ends the write with
    // IoError (the source keeps its own account of why).
    virtual bool nextRows(const std::uint8_t** rows, std::uint32_t* count) = 0;

private:
    std::uint32_t width_;
    std::uint32_t height_;
    RowOrder order_;
};

// A whole image handed over as one band.
class ImageRows final : public RowSource {
public:
    explicit ImageRows(const Image& image) noexcept
        : RowSource(image.width, image.height, RowOrder::Rgba), image_(image) {}
    bool nextRows(const std::uint8_t** rows, std::uint32_t* count) override;

private:
    const Image& image_;
    bool given_ = false;
};

// As savePng and saveJpeg, from the source's rows.
Result savePngRows(const std::string& path, RowSource& rows, const PngOptions& options = {});
Result saveJpegRows(const std::string& path, RowSource& rows, const JpegOptions& options);

}  // namespace image_io
