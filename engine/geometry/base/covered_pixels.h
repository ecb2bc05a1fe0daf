// The store pixels an interpreter's coverage reaches, read run by run: for
// the routines that gather from what a shape covers (histograms, colour
// seeds) rather than paint it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"

class GEOM_INTERP;
class PIX_STORE;

// What the walk reports, at the caller's location, when the interpreter hands
// it pixel columns or a vector kind it does not know.
struct COVERED_PIXEL_ERRORS {
    Status_Code columns;
    const char* columns_message;
    Status_Code bad_vector;
    const char* bad_vector_message;
    const char* location;
};

// Interprets interp's coverage of its op box within store's box, in buckets
// of bucket_pixels pixels of list_type, and hands each covered run of store
// pixels, read as type at bytes_per_pixel bytes, to on_run (pixels, count).
// Nothing happens when the boxes do not meet. The interpreter's end runs also
// after a failure, which stays pending below the clean-up level this opens
// for the calling routine: the answer (false) is then the only sign of it.
bool walkCoveredPixels(GEOM_INTERP* interp, PIX_STORE* store, Otype type, int bytes_per_pixel,
                       std::int32_t bucket_pixels, Otype list_type, const COVERED_PIXEL_ERRORS& errors,
                       const std::function<void(const std::uint8_t*, std::size_t)>& on_run);
