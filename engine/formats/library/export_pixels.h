// The pixels an export writes: the area of a store (whole, or cut to the
// current picture's selection) collected as RGBA rows for the image layer.
//
// The area (exportArea): the store's box. When whole is FALSE and the
// picture of the current edit window has a selection in any mode but 0, the
// store's box intersected with the union of the selection's own box (its
// coordinates truncated to whole pixels) and the box of the selected items;
// an empty items' box leaves the own box alone, an empty own box adds
// nothing. The area may come out empty.
//
// Collecting (collectRgba): ARGB stores give red, green, blue and their
// alpha; alpha-plus-grey stores the grey three times; alpha-plus-CMYK stores
// are converted to RGB (R = (255 - C)(255 - K) / 255 ...). Other types are -3.
// The store is opened for the reading and closed after it, also on failure.
#pragma once

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"

class PIX_STORE;

namespace image_io {
class Image;
}

void exportArea(PIX_STORE* store, Boolean whole, BBOX* area);
void collectRgba(PIX_STORE* store, const BBOX& area, image_io::Image* out);
