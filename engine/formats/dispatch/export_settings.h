// EXPORT_OPTIONS: what an export of a picture to an image file carries to
// the format's writer (CUSTOM_FILE_SELECT::export hands it to the writer's
// create): the options the format's dialog chose, the picture exported and,
// for the frames of an animation, the store to write in the picture's place.
//
// The format option (option_value_1) is the JPEG quality factor (2 best ..
// 255 smallest), the PNG and BMP bit depth, the raw header size, 8 for PICT
// and grey Targa, or the TIFF lens saving (0 all lenses, 1 the selected
// lenses, -1 and other values none); the BMP format (option_value_2) the
// BMP variant (6 Windows, 84 Windows RLE, 14 OS/2 1.x, 74 OS/2 2.x). The
// Targa bits are fShortParam1, its "with background" targa_background; the
// TIFF byte order byte_order (1 PC "II", 0 Macintosh "MM"), its LZW
// tiff_lzw; the whole-picture flag interactive (0 for the Web Saver); the
// GIF colour count colour_count, interlacing interlace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_types.h"

class PICTURE;
class PIX_STORE;

// The animation export's part of the settings: a store written instead of
// the picture's (null: none) and the JPEG options of its frames.
struct EXPORT_ANIMATION_SETTINGS {
    PIX_STORE* replacement_store = nullptr;
    Boolean has_jpeg_options = FALSE;
    std::int16_t jpeg_quality = 0;
};

class EXPORT_OPTIONS {
public:
    // Colour count 256, reserved mode 3, Targa bits 24, the Targa background
    // option 1, proceed 1, resolution 72, pixel type 1; everything else 0 or
    // null.
    EXPORT_OPTIONS() = default;

    // Records the display store's (or, without one, the current store's)
    // resolution (72 when it reads 0), size and
    // the picture's pixel type, then asks the format's options (the
    // session's FileFormatPrompts: kinds 2, 12 and 16; none set: yes with
    // the defaults). Kind 3: option value 1 := 8; kind 12 for a picture that
    // is neither ARGB nor CMYK: both Targa bit fields := 8 without asking;
    // kinds 1, 4, 6, 7, 10, 14, 15 and 19 to 26 need nothing. Any other
    // kind, and the user's cancel: FALSE.
    Boolean askFormatOptions(const char* path, PICTURE* picture, std::int16_t kind);

    // The bytes an export of the picture to a file of the kind is expected
    // to take: kind 1 the picture file's size; other kinds (bytes per pixel
    // of the display store's type - 1) x width x height + 1024 (the current
    // store stands in for a display store not made yet). *out 0 without a
    // picture or a store. 64 bits: a 65,535-pixel square does not fit an int.
    static void estimateSaveSize(std::int16_t kind, PICTURE* picture, std::int64_t* out);

    std::int32_t colour_count = 256;
    // GIF: the palette index of the transparent colour (with transparency).
    std::int32_t transparent_index = 0;
    std::uint8_t interactive = 0;
    std::uint32_t background_colour = 0;
    std::uint8_t has_background_colour = 0;
    std::uint8_t transparency = 0;
    std::uint8_t interlace = 0;
    std::vector<std::string> keyframe_names;
    std::vector<std::int32_t> in_between_counts;
    std::int32_t segment_count = 0;
    PICTURE* keyframe_picture = nullptr;
    // The picture being exported (set by the export dispatch).
    PICTURE* picture = nullptr;
    // Not changed by any option dialog.
    std::int32_t reserved_mode = 3;
    // The document's export request (not owned; null: none).
    void* export_request = nullptr;
    // Targa bits per pixel.
    std::int16_t fShortParam1 = 24;
    // Targa: 1 with background, 0 overlay only.
    std::int16_t targa_background = 1;
    // Proceed: TRUE when the user accepted the options.
    std::uint8_t flag = 1;
    std::int16_t option_value_1 = 0;
    std::int16_t option_value_2 = 0;
    std::int16_t spare_short = 0;
    // Raw: set to 1 and 0 by the Save As RAW dialog's answer.
    std::int32_t raw_value_a = 0;
    std::int32_t raw_value_b = 0;
    // TIFF little-endian ("II"), raw interleaved.
    std::uint8_t byte_order = 0;
    std::uint8_t tiff_lzw = 0;
    std::uint8_t png_transparency = 0;
    float resolution = 72.0f;
    // The whole image (1) or only the selection's area (0).
    std::uint8_t whole_image = 0;
    // Recorded by askFormatOptions.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Otype pixel_type = 1;
    // Null: none.
    EXPORT_ANIMATION_SETTINGS* animation = nullptr;
};
