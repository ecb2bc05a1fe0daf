// Where a picture file keeps its three sub-files, and the picture's sizes
// that follow from its pixels.
//
// One disk file, three containers one after the other:
//   sub-file 1  the full store (packed native raster file)   at byte 0
//   sub-file 2  the current store (packed native raster file) at byte R
//   sub-file 3  the object store (the picture's tree)         at byte 2R
// R = width x height x (bytes per pixel - 1) + 1024: a packed store's colour
// bytes and its container's header area. When the current store is a scratch
// store instead (kept in a file of its own), the object store starts at R.
//
// Bounds: the picture's root keeps width and height as 16-bit numbers, so a
// side above 32,767 (or one of 0) is refused; the containers' base offsets
// are 32-bit, so a current store whose end 2R lies beyond them stays a
// scratch store, and a picture whose R lies beyond them is refused like a
// side too large. Refusals are -1707 "The picture is too large for a picture
// file" and come before any byte is written.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"

inline constexpr Status_Code PICTURE_FILE_TOO_LARGE = -1707;
inline constexpr const char* MSG_PICTURE_FILE_TOO_LARGE = "The picture is too large for a picture file";

inline constexpr std::int16_t PICTURE_FULL_STORE_ID = 1;
inline constexpr std::int16_t PICTURE_CURRENT_STORE_ID = 2;
inline constexpr std::int16_t PICTURE_OBJECT_STORE_ID = 3;
// The largest side the picture's root can keep.
inline constexpr std::uint32_t PICTURE_MAX_SIDE = 32767;
// The longest side of a picture's thumbnail.
inline constexpr std::uint32_t PICTURE_THUMBNAIL_SIDE = 128;

struct PICTURE_FILE_LAYOUT {
    std::int64_t sub_file_size = 0;          // R
    std::int64_t full_store_offset = 0;      // always 0
    std::int64_t current_store_offset = -1;  // R, or -1 when a scratch store
    std::int64_t object_store_offset = 0;    // 2R, or R
    Boolean current_in_file = FALSE;
};

// The bytes a pixel of the type takes in a store (1: 4, 2: 1, 3..11: 2,
// 12: 5, 13: 2, 14: 4); 0 for any other type.
std::int32_t pictureBytesPerPixel(Otype type) noexcept;
// R for a picture of that size and type (no bounds checked).
std::int64_t pictureSubFileSize(std::uint32_t width, std::uint32_t height, Otype type) noexcept;
// The layout of a picture of that size and type. With current_in_file TRUE
// the current store goes into the file when 2R fits the containers' offsets;
// otherwise it stays a scratch store. Sides of 0 or above 32,767, an unknown
// type or an R beyond the offsets: -1707 at location, layout untouched,
// FALSE answered.
bool planPictureFile(std::uint32_t width, std::uint32_t height, Otype type, Boolean current_in_file,
                     PICTURE_FILE_LAYOUT* layout, const char* location);
// The thumbnail's size: g = (max(width, height) + 127) div 128, then
// (width + g - 1) div g by (height + g - 1) div g. Zero sides give 0 x 0.
void pictureThumbnailSize(std::uint32_t width, std::uint32_t height, std::uint32_t* thumb_width,
                          std::uint32_t* thumb_height) noexcept;
