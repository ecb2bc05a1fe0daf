/*
 * Keeps a picture's lenses and answers change notices by counting them. addLens takes a region
 * into a new lens, and the destructor frees the lenses, regions and shapes together.
 */
#include "engine/model/picture.h"

#include <new>
#include <vector>

#include "engine/geometry/region.h"

PICTURE::PICTURE(std::int32_t width, std::int32_t height, OP_RASTER_MGR* mgr)
    : PERS_OBJECT_FILE(), width_(width), height_(height), mgr_(mgr) {}

PICTURE::~PICTURE() {
    // The lenses go first (a lens may still look at its region), then the
    // regions given with them and their shapes.
    std::vector<REGION*> regions;
    // Regions are gathered while the lenses can still be asked for them. No two lenses may share a
    // region, or it would be deleted twice.
    for (const auto& lens : lenses_) {
        if (REGION* region = lens->viewRegion()) regions.push_back(region);
    }
    lenses_.clear();
    for (REGION* region : regions) {
        // Read first, because the region is gone after the next line.
        GEOM_COMP* shape = region->viewShape();
        delete region;
        delete shape;
    }
}

void PICTURE::addLens(REGION* region, LENS** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    constexpr const char* location = "PICTURE::addLens( REGION*, LENS** )";
    std::unique_ptr<LENS> lens(new (std::nothrow) LENS(region, ImplConstr::detached(LENS::CLASS_ID, LENS::BODY_SIZE, LENS::LINK_SIZE)));
    // A lens whose constructor reported an error is dropped and that error replaced, so callers
    // see out of memory in either case.
    if (lens && statusFailed()) {
        lens.reset();
        clearError();
    }
    if (!lens) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    try {
        lenses_.push_back(std::move(lens));
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    ++lens_count;
    *out = lenses_.back().get();
}

void PICTURE::noteGraphicChange(GRAPHIC*, int, const BBOX& area, BBOX* out1, BBOX* out2, int) noexcept {
    // Only counts the notice and hands the area back unchanged through whichever outputs are
    // given.
    ++graphic_notes;
    if (out1) *out1 = area;
    if (out2) *out2 = area;
}

void PICTURE::updateArea(BBOX*, BBOX*) noexcept { ++area_updates; }
