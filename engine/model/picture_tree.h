// What the regions and the region tools use of the picture tree: the lenses,
// the graphic's note of a changed region, and the layer that shows the
// selection regions.
//
// This is a minimal interface until the graphic objects, lenses and layers
// land: the classes hold what the shape code reads and record the calls they
// are given, so that tests can see them; nothing is rendered.
#pragma once

#include <cstdint>

#include "engine/foundation/engine_types.h"
#include "engine/geometry/bbox.h"

class GEOM_COMP;
class REGION;

class GRAPHIC {
public:
    GRAPHIC() = default;
    virtual ~GRAPHIC() = default;
    GRAPHIC(const GRAPHIC&) = delete;
    GRAPHIC& operator=(const GRAPHIC&) = delete;

    // Called after the graphic's region changed over the area.
    void noteRegionChanged(BBOX& area) noexcept {
        ++region_changes;
        last_changed_area = area;
    }

    std::int32_t region_changes = 0;
    BBOX last_changed_area;
};

class LENS : public GRAPHIC {
public:
    LENS() = default;
    // A lens on a region (not owned) whose shape is the given one.
    LENS(REGION* region, GEOM_COMP* shape) noexcept : region_(region), shape_(shape) {}

    // The integer box of the lens region's shape (empty without a shape).
    void viewBBox(BBOX& box);
    // Marks every operation of the lens for re-rendering.
    void invalidateOps() noexcept { ++invalidations; }
    // The lens's region (not owned) and its shape.
    void bind(REGION* region, GEOM_COMP* shape) noexcept {
        region_ = region;
        shape_ = shape;
    }
    REGION* viewRegion() const noexcept { return region_; }
    GEOM_COMP* viewShape() const noexcept { return shape_; }

    std::int32_t invalidations = 0;

private:
    REGION* region_ = nullptr;
    GEOM_COMP* shape_ = nullptr;
};

class REGION_LAYER {
public:
    void addRegion(REGION* region, Boolean now) noexcept {
        ++regions_added;
        last_region = region;
        last_now = now;
    }
    void removeAllRegions(Boolean now) noexcept {
        ++removals;
        last_now = now;
    }
    void addDamage(REGION* region, const BBOX& area, Boolean now) noexcept {
        ++damages;
        last_region = region;
        last_damage = area;
        last_now = now;
    }

    std::int32_t regions_added = 0;
    std::int32_t removals = 0;
    std::int32_t damages = 0;
    REGION* last_region = nullptr;
    BBOX last_damage;
    Boolean last_now = FALSE;
};
