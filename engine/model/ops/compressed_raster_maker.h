// Making a COMPRESSED_RASTER (class id 320) from the model: the class lives in
// the formats layer above, so it is made through the class factory.
#pragma once

#include "engine/foundation/core/engine_types.h"

class PIX_STORE;

inline constexpr Otype COMPRESSED_RASTER_CLASS_ID = 320;

// A new COMPRESSED_RASTER in no file; null with 1 reported at location when
// it cannot be made (or the class is not registered).
PIX_STORE* newCompressedRaster(const char* location);
