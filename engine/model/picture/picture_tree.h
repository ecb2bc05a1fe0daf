// The picture tree as the regions, the region tools and the picture see it:
// the graphic nodes (graphic.h), the lenses and groups (lens.h), their lists
// (graphic_lists.h), and the layer that shows the selection regions.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/bbox.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/region_layer.h"

class GEOM_COMP;
class REGION;

