// PNG_RASTER_FILE: construction and export.
#include "engine/formats/raster/png_raster_file.h"

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/formats/raster/png_writer.h"

// Exports a store as PNG: the base's set-up runs first, exportPng follows only when no error is
// pending, and a missing path is handed on as null.
PNG_RASTER_FILE::PNG_RASTER_FILE(const VL_PATH* path) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {}

void PNG_RASTER_FILE::create(PIX_STORE* store, EXPORT_OPTIONS* settings) {
    ENGINE_ROUTINE;
    FOREIGN_RASTER_FILE::create(store, settings);
    if (statusFailed()) return;
    const VL_PATH* path = viewPath();
    exportPng(store, path ? path->viewString() : nullptr, whole_image_);
}
