// The picture tree as the regions, the region tools and the picture see it:
// the graphic nodes (graphic.h), the lenses and groups (lens.h), their lists
// (graphic_lists.h), and the layer that shows the selection regions.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/bbox.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"

class GEOM_COMP;
class REGION;

// The layer that shows the selection regions. A minimal interface until the
// picture's layers land: it records the calls it is given.
class REGION_LAYER {
public:
    void addRegion(REGION* region, Boolean now) noexcept {
        ++regions_added;
        last_region = region;
        last_now = now;
        try {
            shown.insert(region);
        } catch (...) {
        }
    }
    void removeAllRegions(Boolean now) noexcept {
        ++removals;
        last_now = now;
        shown.clear();
    }
    // The region is no longer shown (nothing when it was not).
    void removeRegion(REGION* region, Boolean now) noexcept {
        last_now = now;
        shown.erase(region);
    }
    // Shows what was added and removed without drawing (counted).
    void flushDisplay() noexcept { ++flushes; }
    Boolean isShown(const REGION* region) const noexcept {
        return shown.count(region) ? TRUE : FALSE;
    }
    std::unordered_set<const REGION*> shown;
    std::int32_t flushes = 0;
    void addDamage(REGION* region, const BBOX& area, Boolean now) noexcept {
        ++damages;
        last_region = region;
        last_damage = area;
        last_now = now;
    }

    // Redraws a region whose shape changed (counted).
    void updateRegion(REGION* region, Boolean now) noexcept {
        ++region_updates;
        last_region = region;
        last_now = now;
    }
    std::int32_t region_updates = 0;

    std::int32_t regions_added = 0;
    std::int32_t removals = 0;
    std::int32_t damages = 0;
    REGION* last_region = nullptr;
    BBOX last_damage;
    Boolean last_now = FALSE;
};
