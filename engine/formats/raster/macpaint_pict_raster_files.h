// The MacPaint and PICT format classes.
//
//   MACPAINT_RASTER_FILE      a MacPaint document (file kind 11): a 512-byte
//                             header, unread, then PackBits data of 720 rows
//                             of 72 bytes, one bit a pixel, most significant
//                             first, a set bit black. Read as a 576 x 720
//                             grey picture (file layout 9). Writes nothing.
//   PICT_RASTER_FILE          the PICT kind (3): no codec; every file is not
//                             valid (message 4044 from the open).
//   PICT_VARIANT_RASTER_FILE  the PICT variant kind (17): the same, and its
//                             close does nothing.
//
// MacPaint validation (1): the document validates itself, without the
// generic reader: the file is valid when the bytes after the header decode
// to exactly 51,840 bytes using the whole rest of the file (a padded or a
// short file is not valid, so the open shows 4044). Rests above 1 MiB are
// not looked at.
//
// Exports (2): create reports -5800 "Unsupported export format." at
// "CUSTOM_FILE_SELECT::export( VL_PATH *, int, PICTURE * )" and touches no
// file, for MacPaint and PICT alike: a writer that writes nothing must not
// answer success.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/formats/raster/packbits.h"
#include "engine/pixels/store/foreign_raster_file.h"

inline constexpr std::uint32_t MACPAINT_WIDTH = 576;
inline constexpr std::uint32_t MACPAINT_HEIGHT = 720;
inline constexpr std::uint32_t MACPAINT_HEADER = 512;
inline constexpr std::uint32_t MACPAINT_ROW_BYTES = 72;
inline constexpr std::uint32_t MACPAINT_BITMAP_BYTES = MACPAINT_ROW_BYTES * MACPAINT_HEIGHT;

// The export refusal of the writers that have no codec.
void reportNoWriter();

class MACPAINT_RASTER_FILE : public FOREIGN_RASTER_FILE {
public:
    explicit MACPAINT_RASTER_FILE(const VL_PATH* path) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {}

    // See validation (1): the bitmap is decoded here; size 576 x 720,
    // layout 9, when valid.
    void validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean feedBack, CustomSelectPtr state) override;
    // The current tile: set bits black (grey 0), clear bits white; the
    // pad columns and rows zero with alpha 255. Grey and ARGB stores; any
    // other type -3705.
    void viewTile(char* tile) override;
    void create(PIX_STORE*, EXPORT_OPTIONS*) override { reportNoWriter(); }

    const std::vector<std::uint8_t>& viewBitmap() const noexcept { return bitmap_; }

private:
    std::vector<std::uint8_t> bitmap_;
    PACKBITS packbits_;
};

class PICT_RASTER_FILE : public FOREIGN_RASTER_FILE {
public:
    explicit PICT_RASTER_FILE(const VL_PATH* path) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {}
    void validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean, CustomSelectPtr) override {
        *is_frgn_file = FALSE;
    }
    void create(PIX_STORE*, EXPORT_OPTIONS*) override { reportNoWriter(); }
};

class PICT_VARIANT_RASTER_FILE : public PICT_RASTER_FILE {
public:
    explicit PICT_VARIANT_RASTER_FILE(const VL_PATH* path) : PICT_RASTER_FILE(path) {}
    // Nothing is kept open beyond the open's own close.
    void close() override {}
};
