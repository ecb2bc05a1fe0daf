#include "engine/model/picture.h"

#include "engine/geometry/region.h"

PICTURE::PICTURE(std::int32_t width, std::int32_t height, OP_RASTER_MGR* mgr)
    : PERS_OBJECT_FILE(), width_(width), height_(height), mgr_(mgr) {}

PICTURE::~PICTURE() {
    for (std::int32_t i = 0; i < lens_count; ++i) {
        REGION* region = lenses_[i].viewRegion();
        if (!region) continue;
        GEOM_COMP* shape = region->viewShape();
        delete region;
        delete shape;
    }
}

void PICTURE::addLens(REGION* region, LENS** out) {
    ENGINE_ROUTINE;
    if (lens_count >= MAX_LENSES) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PICTURE::addLens( REGION*, LENS** )");
        return;
    }
    LENS& lens = lenses_[lens_count++];
    lens.bind(region, nullptr);
    *out = &lens;
}

void PICTURE::noteGraphicChange(GRAPHIC*, int, const BBOX& area, BBOX* out1, BBOX* out2, int) noexcept {
    ++graphic_notes;
    if (out1) *out1 = area;
    if (out2) *out2 = area;
}

void PICTURE::updateArea(BBOX*, BBOX*) noexcept { ++area_updates; }
