// CFileIO: information and decoding through the image layer.
#include "engine/formats/library/cfile_io.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "engine/foundation/core/os_file.h"
#include "platform/image_io/image_io.h"

namespace {

// Locations name the entry point shown with an error. load has none of its own and reports under
// LOC_READ_RECT, so a decode that fails inside resize also appears as readRect.
constexpr const char* LOC_CONSTRUCT = "CFileIO::CFileIO( )";
constexpr const char* LOC_READ_RECT = "CFileIO::readRect( )";
constexpr const char* LOC_RESIZE = "CFileIO::resize( )";

}  // namespace

// Process-wide rather than per reader: the constructor sets it before touching the file, so even
// an unreadable file counts, and takePreloadFlag clears it.
std::atomic<bool> cfileioStartedSinceTaken{false};

namespace {

}  // namespace

// Turns an outcome of the image layer into an engine error. False covers both Ok and NotImage, so
// it does not mean success; a caller must still look at the result itself.
bool CFileIO::reportResult(const image_io::Result& result, const char* location) {
    switch (result.outcome) {
    case image_io::Outcome::Ok:
    case image_io::Outcome::NotImage:
        return false;
    case image_io::Outcome::TooLarge:
        reportError(CFILEIO_TOO_LARGE, MSG_CFILEIO_TOO_LARGE, location);
        return true;
    case image_io::Outcome::BadRequest:
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location);
        return true;
    case image_io::Outcome::IoError: {
        const std::string text = "File error: " + result.reason;
        reportError(OS_FILE_ERROR, text.c_str(), location);
        return true;
    }
    case image_io::Outcome::Damaged:
        break;
    }
    std::string text = MSG_CFILEIO_DAMAGED;
    if (!result.reason.empty()) text += ": " + result.reason;
    reportError(CFILEIO_DAMAGED, text.c_str(), location);
    return true;
}

CFileIO::CFileIO(const char* path, std::int32_t* width, std::int32_t* height, std::int32_t page,
                 std::int32_t* page_count)
    : path_(path ? path : ""), page_(std::max(page, 0)) {
    statusEnter();
    cfileioStartedSinceTaken = true;
    image_io::Info info;
    image_io::Result result = image_io::readInfo(path_, &info);
    // The second test is needed because NotImage passes reportResult silently; the fields then
    // keep their zeros and readable_ stays FALSE.
    if (!reportResult(result, LOC_CONSTRUCT) && result.ok()) {
        readable_ = TRUE;
        format_ = image_io::coderName(info.coder);
        file_width_ = static_cast<std::int32_t>(info.width);
        file_height_ = static_cast<std::int32_t>(info.height);
        page_count_ = static_cast<std::int32_t>(info.pages);
        colour_space_ = info.colour == image_io::ColourSpace::Grey   ? CFILEIO_GREY
                        : info.colour == image_io::ColourSpace::Cmyk ? CFILEIO_CMYK
                                                                     : CFILEIO_RGB;
        // The comparison also sends a NaN resolution to 72.
        resolution_ = info.resolution >= 1.0 ? static_cast<float>(info.resolution) : 72.0f;
    }
    if (width) *width = file_width_;
    if (height) *height = file_height_;
    if (page_count) *page_count = page_count_;
    statusExit();
}

// Defined here, where image_io::Image is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
CFileIO::~CFileIO() = default;

std::int32_t CFileIO::viewWidth() const noexcept {
    return image_ ? static_cast<std::int32_t>(image_->width) : file_width_;
}

std::int32_t CFileIO::viewHeight() const noexcept {
    return image_ ? static_cast<std::int32_t>(image_->height) : file_height_;
}

// Afterwards either image_ holds the page or an error has been reported, which is why readRect and
// resize test statusFailed before they dereference image_. Each return path must pair statusEnter
// with statusExit.
void CFileIO::load() {
    if (image_) return;
    statusEnter();
    if (!readable_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_READ_RECT);
        statusExit();
        return;
    }
    // The constructor only removes negative pages; the upper bound is applied here. Page 7 of a
    // 3-page file becomes 2.
    if (page_ > page_count_ - 1) page_ = std::max(page_count_ - 1, 0);
    auto image = std::make_unique<image_io::Image>();
    image_io::Result result = image_io::loadPage(path_, static_cast<std::uint32_t>(page_), image.get());
    if (!result.ok()) {
        // Information was read from this file earlier, so a refusal now counts as damage. Left as
        // NotImage it would go unreported, and callers would go on with a null image_.
        if (result.outcome == image_io::Outcome::NotImage) result.outcome = image_io::Outcome::Damaged;
        reportResult(result, LOC_READ_RECT);
    } else {
        image_ = std::move(image);
    }
    statusExit();
}

void CFileIO::readRect(char* out, std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom,
                       std::int32_t pad) {
    statusEnter();
    load();
    if (statusFailed()) {
        statusExit();
        return;
    }
    // An empty rectangle or a negative pad leaves out untouched and reports nothing.
    if (right < left || bottom < top || pad < 0) {
        statusExit();
        return;
    }
    // The layer gives straight RGBA; the engine's pixels are ARGB, opaque:
    // the file's transparency is laid over the backdrop.
    const std::int64_t width = std::int64_t{right} - left + 1;
    // Columns 0 to 9 with pad 2 give rows of 12 pixels, 48 bytes apart. The inner loop covers only
    // the 10 image pixels, so the padding is not made opaque.
    const std::int64_t row_pixels = width + pad;
    std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(out);
    image_io::copyRect(*image_, left, right, top, bottom, pad, bytes);
    const std::int64_t rows = std::int64_t{bottom} - top + 1;
    const unsigned back_r = backdrop_[0], back_g = backdrop_[1], back_b = backdrop_[2];
    for (std::int64_t y = 0; y < rows; ++y) {
        std::uint8_t* p = bytes + y * row_pixels * 4;
        for (std::int64_t x = 0; x < width; ++x, p += 4) {
            const unsigned a = p[3];
            const auto over = [a](unsigned c, unsigned back) {
                // Adding 127 rounds to the nearest value: c 200, a 128 over 255 gives (25600 +
                // 32385 + 127) / 255 = 227. Alpha 0 gives exactly the backdrop.
                return static_cast<std::uint8_t>((c * a + back * (255 - a) + 127) / 255);
            };
            // All three colours are computed before any byte is stored, since the ARGB result
            // overwrites the RGBA source in place.
            const std::uint8_t r = over(p[0], back_r), g = over(p[1], back_g), b = over(p[2], back_b);
            p[0] = 255;
            p[1] = r;
            p[2] = g;
            p[3] = b;
        }
    }
    statusExit();
}

void CFileIO::resize(std::int32_t width, std::int32_t height, std::int32_t page) {
    statusEnter();
    if (width < 1 || height < 1) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_RESIZE);
        statusExit();
        return;
    }
    // A page outside the file is ignored and the current one is scaled.
    if (page != page_ && page >= 0 && page < page_count_) {
        image_.reset();
        page_ = page;
    }
    // Scaling starts from the page as decoded, not from an earlier scale.
    if (image_ && (image_->width != static_cast<std::uint32_t>(file_width_) ||
                   image_->height != static_cast<std::uint32_t>(file_height_)))
        image_.reset();
    load();
    if (statusFailed()) {
        statusExit();
        return;
    }
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the pixel limit.
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    const image_io::Limits limits = image_io::limits();
    if (pixels > limits.max_pixels || std::uint32_t(width) > limits.max_side ||
        std::uint32_t(height) > limits.max_side) {
        reportError(CFILEIO_TOO_LARGE, MSG_CFILEIO_TOO_LARGE, LOC_RESIZE);
        statusExit();
        return;
    }
    auto scaled = std::make_unique<image_io::Image>();
    // Scaled into a second image because the source is still being read; from here on readRect
    // takes its coordinates in the new size.
    image_io::resizeNearest(*image_, std::uint32_t(width), std::uint32_t(height), scaled.get());
    image_ = std::move(scaled);
    statusExit();
}

void CFileIO::unload() noexcept { image_.reset(); }

// With readable_ FALSE a later load reports an invalid invocation instead of reopening the path,
// which is kept.
void CFileIO::release() noexcept {
    image_.reset();
    readable_ = FALSE;
    format_.clear();
    file_width_ = file_height_ = page_count_ = 0;
}

// Reading and clearing are one atomic step, so a reader constructed meanwhile on another thread is
// not lost.
Boolean CFileIO::takePreloadFlag() noexcept { return cfileioStartedSinceTaken.exchange(false) ? TRUE : FALSE; }

// Finds the first point at or above the factor and interpolates from the one before it. Factor 37
// lies between (10, 85) and (64, 50): 85 - 35 x 27 / 54 = 67.5, which gives 68.
std::int32_t CFileIO::jpegQualityFor(std::int32_t factor) noexcept {
    static constexpr int points[][2] = {{2, 95}, {10, 85}, {64, 50}, {128, 25}, {255, 5}};
    if (factor <= points[0][0]) return points[0][1];
    for (int i = 1; i < 5; ++i) {
        if (factor <= points[i][0]) {
            const int x0 = points[i - 1][0], y0 = points[i - 1][1];
            const int x1 = points[i][0], y1 = points[i][1];
            // Rounded to the nearest whole quality, halves upwards.
            const double v = y0 + double(y1 - y0) * (factor - x0) / double(x1 - x0);
            return static_cast<std::int32_t>(std::floor(v + 0.5));
        }
    }
    return points[4][1];
}
