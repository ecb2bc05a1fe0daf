// The size checks of our own uncompressed readers.
#include "engine/formats/raster/raster_limits.h"

#include <string>

#include "engine/formats/library/cfile_io.h"
#include "engine/foundation/core/engine_host.h"
#include "platform/image_io/image_io.h"

// Compares a stated image size with the image layer's limits, and words the errors and the message
// that the readers share. Each side is tested before the product, so width x height is formed only
// from sides within max_side.
Boolean checkRasterSize(std::uint64_t width, std::uint64_t height, const char* location) {
    const image_io::Limits limits = image_io::limits();
    if (width > limits.max_side || height > limits.max_side || width * height > limits.max_pixels) {
        reportError(CFILEIO_TOO_LARGE, MSG_CFILEIO_TOO_LARGE, location);
        return FALSE;
    }
    return TRUE;
}

void reportDamagedRaster(const char* reason, const char* location) {
    std::string text = MSG_CFILEIO_DAMAGED;
    // A null or empty reason leaves the plain message, without the colon.
    if (reason && *reason) text += std::string(": ") + reason;
    reportError(CFILEIO_DAMAGED, text.c_str(), location);
}

void showUnsupportedFile(Boolean feedback) {
    if (feedback && engineHost()) engineHost()->showMessageBox(STR_UNSUPPORTED_FILE, -1, 0);
}
