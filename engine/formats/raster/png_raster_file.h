// PNG_RASTER_FILE: the format class of PNG files. Reading goes through the
// base's generic reader (the image layer's libpng reader); writing makes an
// 8-bit RGBA PNG of the store, whole or cut to the current picture's
// selection, through PNG_WRITER.
//
// create: the base's set-up (a pixel type other than 1, 12 or 13: -3705,
// nothing written), then the writer. Its failures are reported at
// "PNG_RASTER_FILE::create" (see png_writer.h): an empty area, libpng's
// errors and a file that cannot be written; no file is left by a failure,
// and a file already at the path stays as it was.
#pragma once

#include "engine/pixels/store/foreign_raster_file.h"

class PNG_RASTER_FILE : public FOREIGN_RASTER_FILE {
public:
    // The reading constructor: frame time 0, no fit box.
    explicit PNG_RASTER_FILE(const VL_PATH* path);

    void create(PIX_STORE* store, EXPORT_OPTIONS* settings) override;

    // Whole image (0 at construction): the export settings' whole-image
    // byte, handed over by the export.
    void setWholeImage(Boolean whole) noexcept { whole_image_ = whole; }
    Boolean viewWholeImage() const noexcept { return whole_image_; }

private:
    Boolean whole_image_ = FALSE;
};
