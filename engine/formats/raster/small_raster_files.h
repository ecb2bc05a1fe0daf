// Four thin format classes over FOREIGN_RASTER_FILE whose work is done by
// the base's generic reader or by the imaging-library binding (CFileIO):
//
//   BMP_RASTER_FILE         BMP files: read by the generic reader, written
//                           through CFileIO in the layout and depth the
//                           export settings carry (option value 2 the
//                           layout, option value 1 the bits; 0: Windows, 24).
//   AVI_RASTER_FILE         the AVI export of a still picture: writes
//                           nothing (movies are written by the animation
//                           export).
//   JPEG_RASTER_FILE        the JPEG export: CFileIO, 24 bits, the quality
//                           factor of the animation settings' JPEG options
//                           when there are such, else option value 1.
//   IMPORT_IMG_RASTER_FILE  an image handed over in memory (rows of width x
//                           channels bytes, top row first) read as a file of
//                           layout 4; no file is opened or closed.
//
// Failures: those of CFileIO::saveFile (see cfile_io.h); -6802 "Invalid
// channel counts." for an imported buffer of neither 3 nor 4 channels, at
// "IMPORT_IMG_RASTER_FILE::validateWithOrWithoutFeedBack( Boolean
// *is_frgn_file, Boolean feedBack)".
#pragma once

#include <cstdint>

#include "engine/pixels/store/foreign_raster_file.h"

inline constexpr Status_Code IMPORT_IMG_INVALID_CHANNELS = -6802;
inline constexpr const char* MSG_IMPORT_IMG_INVALID_CHANNELS = "Invalid channel counts.";

class BMP_RASTER_FILE : public FOREIGN_RASTER_FILE {
public:
    // The export constructor: frame time 0, no fit box.
    explicit BMP_RASTER_FILE(const VL_PATH* path) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {}
    // The reading constructor of the open dispatch.
    BMP_RASTER_FILE(const VL_PATH* path, double frame_time, std::int32_t fit_width, std::int32_t fit_height)
        : FOREIGN_RASTER_FILE(path, frame_time, fit_width, fit_height) {}
    // The whole store saved in the settings' layout and depth (the base's
    // set-up is not run).
    void create(PIX_STORE* store, EXPORT_OPTIONS* settings) override;
};

class AVI_RASTER_FILE : public FOREIGN_RASTER_FILE {
public:
    explicit AVI_RASTER_FILE(const VL_PATH* path) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {}
    // Writes nothing.
    void create(PIX_STORE*, EXPORT_OPTIONS*) override {}
};

class JPEG_RASTER_FILE : public FOREIGN_RASTER_FILE {
public:
    explicit JPEG_RASTER_FILE(const VL_PATH* path) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {}
    // Whole image := the settings' whole-image byte; the store (or the
    // current picture's selection of it) saved as JPEG.
    void create(PIX_STORE* store, EXPORT_OPTIONS* settings) override;
    Boolean viewWholeImage() const noexcept { return whole_image_; }

private:
    Boolean whole_image_ = FALSE;
};

class IMPORT_IMG_RASTER_FILE : public FOREIGN_RASTER_FILE {
public:
    // The caller's buffer (not owned, kept until the destructor) of width x
    // height pixels of channels bytes; reverse: the bytes of every pixel
    // are reversed before the alpha byte (the first) is set to 255.
    IMPORT_IMG_RASTER_FILE(char* pixels, std::int32_t channels, std::int32_t width, std::int32_t height,
                           Boolean reverse);
    ~IMPORT_IMG_RASTER_FILE() override;

    // There is no file: open only checks the channel count (the header
    // reader), close does nothing.
    void open(Boolean feedback, Boolean* ok) override;
    void close() override {}
    // Channel count 3 or 4: layout 4, data offset 0, valid; else -6802.
    void validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean feedBack, CustomSelectPtr state) override;
    // The current tile from the buffer (see the tile rule in the source).
    void viewTile(char* tile) override;
    // The base's writer set-up only.
    void create(PIX_STORE* store, EXPORT_OPTIONS* settings) override { FOREIGN_RASTER_FILE::create(store, settings); }

private:
    const std::uint8_t* pixels_ = nullptr;
    std::int32_t channels_ = 0;
    Boolean reverse_ = FALSE;
};
