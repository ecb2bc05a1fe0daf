// The projective warp of a box of a store read where it lies: the same bytes
// as PIX_STORE::perspectiveFrom gives for a new store holding a copy of
// those pixels alone, without the copy.
#pragma once

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/points.h"

class PIX_STORE;

// As copying `box` of `source` (store scale 1; its current pixels) into a new
// store at (0, 0) of the box's size, the source's pixel type, no fill colour
// (a new store's background) and the resolution given, then calling
// perspectiveFrom on that store with the other arguments. The source is read, never changed. A source kept at
// another scale: PIX_STORE_IMPROPER_SCALE at perspectiveFrom's location, the
// target untouched; other failures as perspectiveFrom's.
void perspectiveFromBox(PIX_STORE* source, const BBOX& box, float resolution, const float matrix[3][3],
                        PIX_STORE* target, const LONG_POINT& origin, LONG_POINT& mapped_origin,
                        const FLOAT_BBOX& target_region, Boolean fade_edges);
