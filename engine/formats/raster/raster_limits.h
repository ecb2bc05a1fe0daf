// The size checks of our own readers of uncompressed image files (Targa,
// Scitex, raw): the image layer's process-wide limits (platform/image_io)
// apply to every image read, before any pixel memory is taken.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"

// TRUE when width x height is inside the limits; otherwise -3706 "Image too
// large" is reported at location and FALSE answered.
Boolean checkRasterSize(std::uint64_t width, std::uint64_t height, const char* location);
// -3707 "The image data is damaged" at location, with the reason after ": ".
void reportDamagedRaster(const char* reason, const char* location);
// Shows message 4044 (the file is not one the reader takes) when feedback is
// set and a host is registered.
void showUnsupportedFile(Boolean feedback);
