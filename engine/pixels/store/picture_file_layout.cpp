/*
 * Derives a picture's file offsets and thumbnail size from its sides and pixel type by arithmetic
 * alone: the pixel size feeds the sub-file size, which planPictureFile checks before it fills the
 * layout.
 */
#include "engine/pixels/store/picture_file_layout.h"

#include <algorithm>

#include "engine/foundation/storage/q418_file.h"
#include "engine/pixels/color/pix_types.h"

std::int32_t pictureBytesPerPixel(Otype type) noexcept {
    return type >= RGBA8 && type <= HSVA8 ? pixBytesPerPixel[type] : 0;
}

std::int64_t pictureSubFileSize(std::uint32_t width, std::uint32_t height, Otype type) noexcept {
    const std::int64_t b = pictureBytesPerPixel(type);
    // A 100 x 50 picture of 4-byte pixels gives 100 x 50 x 3 + 1024 = 16,024. Widening width first
    // keeps the product out of 32-bit arithmetic.
    return std::int64_t{width} * height * (b > 0 ? b - 1 : 0) + Q418_HEADER_AREA;
}

bool planPictureFile(std::uint32_t width, std::uint32_t height, Otype type, Boolean current_in_file,
                     PICTURE_FILE_LAYOUT* layout, const char* location) {
    ENGINE_ROUTINE;
    const std::int64_t r = pictureSubFileSize(width, height, type);
    if (width == 0 || height == 0 || width > PICTURE_MAX_SIDE || height > PICTURE_MAX_SIDE ||
        pictureBytesPerPixel(type) == 0 || r > INT32_MAX) {
        reportError(PICTURE_FILE_TOO_LARGE, MSG_PICTURE_FILE_TOO_LARGE, location);
        return false;
    }
    // 20,000 x 20,000 at 4 bytes gives R = 1,200,001,024, which fits, but 2R does not, so the
    // object store starts at R.
    const bool in_file = current_in_file && 2 * r <= INT32_MAX;
    layout->sub_file_size = r;
    layout->full_store_offset = 0;
    layout->current_store_offset = in_file ? r : -1;
    layout->object_store_offset = in_file ? 2 * r : r;
    layout->current_in_file = in_file ? TRUE : FALSE;
    return true;
}

void pictureThumbnailSize(std::uint32_t width, std::uint32_t height, std::uint32_t* thumb_width,
                          std::uint32_t* thumb_height) noexcept {
    if (width == 0 || height == 0) {
        *thumb_width = *thumb_height = 0;
        return;
    }
    // 1000 x 500 gives g = 8 and 125 x 63. Rounding up keeps a thin picture's short side at 1 or
    // more.
    const std::uint64_t g = (std::uint64_t{std::max(width, height)} + PICTURE_THUMBNAIL_SIDE - 1) / PICTURE_THUMBNAIL_SIDE;
    *thumb_width = static_cast<std::uint32_t>((width + g - 1) / g);
    *thumb_height = static_cast<std::uint32_t>((height + g - 1) / g);
}
