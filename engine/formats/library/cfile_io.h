// CFileIO: the imaging-library binding of the image formats. Over our own
// image layer (platform/image_io) it gives the formats four services: the
// size of an image file, the pixels of any rectangle of one of its pages
// (optionally scaled), and saving a pixel store in a format of the layer.
//
// Life of a reader:
//  1. The constructor reads the file's information (size, page count,
//     colour space, resolution). Nothing is decoded yet.
//  2. readRect and resize decode the chosen page on first use ("loaded");
//     unload drops the decoded page, release drops everything. A failed
//     decode leaves the page unloaded; the next access tries again.
//  3. The page given to the constructor, and to resize, is clamped to the
//     last page before it is loaded.
//
// Which reader runs is decided by the file's own bytes (never its name):
// PNG through libpng, JPEG through libjpeg-turbo, the other raster formats of
// an allow-list through GraphicsMagick. A file none of them takes is not
// readable: the constructor reports nothing, answers 0 x 0 and 0 pages, and
// viewReadable() answers FALSE; the caller decides whether to tell the user
// (message 4044) or stay silent.
//
// Failures (location "CFileIO::CFileIO( )", "CFileIO::readRect( )",
// "CFileIO::resize( )" or "CFileIO::saveFile( )"):
//   -3706 "Image too large": more than 2^28 pixels or a side above 65,535,
//         refused before any pixel memory is taken;
//   -3707 "The image data is damaged": truncated or corrupt data; the
//         message goes on with ": " and the library's reason;
//   -1512 "File error": the file could not be opened or read, or the output
//         file could not be made or written (the message goes on with ": "
//         and the system's reason; a failed save leaves no file);
//   -3 "Invalid invocation of the method": a save format or depth the layer
//         does not write, or an empty area.
//
// Pixels given out are ARGB (alpha, red, green, blue bytes), alpha 255: the
// file's own transparency is not carried into the picture. Grey images give
// R = G = B; CMYK images are converted to RGB.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"

class EXPORT_OPTIONS;
class PIX_STORE;

namespace image_io {
struct Info;
struct Result;
class Image;
}  // namespace image_io

inline constexpr Status_Code CFILEIO_TOO_LARGE = -3706;
inline constexpr Status_Code CFILEIO_DAMAGED = -3707;
inline constexpr const char* MSG_CFILEIO_TOO_LARGE = "Image too large";
inline constexpr const char* MSG_CFILEIO_DAMAGED = "The image data is damaged";

// Save formats of saveFile: JPEG, and the four BMP layouts the BMP options
// offer (Windows, Windows with run-length compression, OS/2 1.x, OS/2 2.x).
inline constexpr std::int32_t CFILEIO_FORMAT_JPEG = 10;
inline constexpr std::int32_t CFILEIO_FORMAT_BMP = 6;
inline constexpr std::int32_t CFILEIO_FORMAT_BMP_RLE = 84;
inline constexpr std::int32_t CFILEIO_FORMAT_OS2_1 = 14;
inline constexpr std::int32_t CFILEIO_FORMAT_OS2_2 = 74;

// Colour spaces of viewColourSpace.
inline constexpr std::int32_t CFILEIO_RGB = 0;
inline constexpr std::int32_t CFILEIO_GREY = 1;
inline constexpr std::int32_t CFILEIO_CMYK = 2;

class CFileIO {
public:
    // Reads the file's information; width, height and page count go back to
    // the caller (0 when the file is not readable or a failure is reported).
    // Any out pointer may be null.
    CFileIO(const char* path, std::int32_t* width, std::int32_t* height, std::int32_t page,
            std::int32_t* page_count);
    ~CFileIO();
    CFileIO(const CFileIO&) = delete;
    CFileIO& operator=(const CFileIO&) = delete;

    // Writes the inclusive rectangle (coordinates of the decoded, possibly
    // resized page) as opaque ARGB into out, row after row, each row
    // followed by pad zero pixels; positions outside the page are opaque
    // black. A picture's stores hold no alpha: a pixel of the file's alpha a
    // is laid over the backdrop, each colour byte c becoming
    // (c x a + backdrop x (255 - a) + 127) / 255, so opaque pixels keep
    // their colour exactly. Decodes the page first when needed (-3706,
    // -3707).
    void readRect(char* out, std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom,
                  std::int32_t pad);
    // The colour under the file's transparency (white until set).
    void setBackdrop(std::uint8_t red, std::uint8_t green, std::uint8_t blue) noexcept {
        backdrop_[0] = red;
        backdrop_[1] = green;
        backdrop_[2] = blue;
    }
    // Selects the page (another page drops the decoded one), decodes it and
    // scales it to width x height (nearest pixel). Sizes below 1 are -3.
    void resize(std::int32_t width, std::int32_t height, std::int32_t page);
    // Drops the decoded page.
    void unload() noexcept;
    // Drops the decoded page and the file's information.
    void release() noexcept;

    Boolean viewReadable() const noexcept { return readable_; }
    Boolean viewLoaded() const noexcept { return image_ != nullptr; }
    // Size of the decoded page (the file's size until resized).
    std::int32_t viewWidth() const noexcept;
    std::int32_t viewHeight() const noexcept;
    std::int32_t viewPageCount() const noexcept { return page_count_; }
    std::int32_t viewColourSpace() const noexcept { return colour_space_; }
    // Dots per inch; a file giving less than 1 (or none) answers 72.
    float viewResolution() const noexcept { return resolution_; }
    // The reader that takes the file ("PNG", "JPEG", "BMP", "SUN"...), empty
    // when none.
    const char* viewFormatName() const noexcept { return format_.c_str(); }
    const char* viewPath() const noexcept { return path_.c_str(); }

    // Saves the store in a format: JPEG (quality is the quality factor,
    // 2 best .. 255 smallest) or a BMP layout (bits 1, 4, 8, 16, 24 or 32;
    // run-length layouts 4 or 8). A store of 2 bytes per pixel saves with 8
    // bits. When whole is FALSE and the current picture has a selection, the
    // area is cut to the selection's box, and the current picture's region
    // layer is brought up to date: each pixel's fourth byte (kept by 32-bit
    // BMP) is then 255 minus the region mask's coverage there (0 for grey
    // stores); a whole-store save keeps the store's alpha in it. JPEG
    // streams the store's bands into the encoder. Settings are not used by
    // these formats. The file is written under a temporary name
    // and renamed over the target only when complete.
    static void saveFile(PIX_STORE* store, const char* path, std::int32_t format, std::int32_t bits,
                         std::int32_t quality, Boolean whole, EXPORT_OPTIONS* settings);
    // Answers whether the image layer was started since the last call, and
    // clears that record (the session's end calls it, so that the next
    // session starts afresh).
    static Boolean takePreloadFlag() noexcept;

    // The libjpeg quality (1..100) for a quality factor: straight lines
    // through (2, 95), (10, 85), (64, 50), (128, 25), (255, 5), clamped.
    static std::int32_t jpegQualityFor(std::int32_t factor) noexcept;

private:
    void load();
    // Reports a failed result of the image layer (NotImage is no failure);
    // answers whether one was reported.
    static bool reportResult(const image_io::Result& result, const char* location);

    std::string path_;
    std::string format_;
    std::int32_t page_ = 0;
    std::int32_t page_count_ = 0;
    std::int32_t file_width_ = 0;
    std::int32_t file_height_ = 0;
    std::int32_t colour_space_ = CFILEIO_RGB;
    float resolution_ = 72.0f;
    Boolean readable_ = FALSE;
    std::uint8_t backdrop_[3] = {255, 255, 255};
    std::unique_ptr<image_io::Image> image_;
};
