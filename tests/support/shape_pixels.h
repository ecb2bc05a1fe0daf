// The pixels a shape covers inside a box: a vertex shape filled through the
// fill interpreter into an empty mask, a mask as it stands.
#pragma once

#include <memory>

#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/pix_map.h"
#include "support/mask_test.h"

inline MaskGrid shapePixels(GEOM_COMP* shape, const BBOX& box) {
    if (auto* mask = dynamic_cast<PIX_MAP*>(shape)) return gridOf(mask, box);
    auto mask = std::make_unique<PIX_MAP>(nullptr);
    setMask(mask.get(), MaskGrid(box));
    FILL_INTERP fill;
    mask->add(&fill, shape);
    EXPECT_FALSE(statusFailed());
    return gridOf(mask.get(), box);
}
