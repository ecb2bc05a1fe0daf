// A region's shadow for the tests of the layers below the shadow operation
// (geometry, the picture model, formats): persistent in the shadow's stored
// layout (class id 145, body 240, links 28), answering what a region and its
// lens ask through REGION_SHADOW, and counting the shapes it is told and its
// replays instead of drawing. Loading class 145 from a file builds the real
// operation (the class factory's maker), which answers the same interface.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/geometry/shapes/region_shadow.h"

class SHADOW_STAND_IN : public PERS_OBJECT, public REGION_SHADOW {
public:
    SHADOW_STAND_IN() : PERS_OBJECT(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {
        ENGINE_ROUTINE;
        if (statusFailed()) return;
        VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    }
    // A new stand-in; null with 1 reported at location.
    static SHADOW_STAND_IN* create(const char* location) {
        ENGINE_ROUTINE;
        auto* made = new (std::nothrow) SHADOW_STAND_IN;
        if (made && statusFailed()) {
            delete made;
            made = nullptr;
            clearError();
        }
        if (!made) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return made;
    }

    PERS_OBJECT* viewShadowObject() noexcept override { return this; }
    void duplicateShadow(OP_RASTER_MGR* mgr, REGION_SHADOW** out, Boolean* created) override {
        ENGINE_ROUTINE;
        Boolean made = FALSE;
        SHADOW_STAND_IN* copy = _duplicateWith<SHADOW_STAND_IN>(
            mgr, &made, "SHADOW_STAND_IN::duplicate( )", [] { return new (std::nothrow) SHADOW_STAND_IN; });
        if (!copy) return;
        std::memcpy(copy->viewBody() + 4, viewBody() + 4, static_cast<std::size_t>(viewBodyLength()));
        if (created) *created = made;
        *out = copy;
    }
    void noteShapeScale(GEOM_COMP* region_shape) override {
        ++shape_updates;
        shape = region_shape;
    }
    Boolean interpolateObjects(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) override { return FALSE; }
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t* extra) override {
        if (border) *border = 0;
        if (extra) *extra = 0;
        if (margin) *margin = viewMargin();
        refreshShadowBox();
        box = viewStoredShadowBox();
    }
    Boolean isUnbounded() override { return FALSE; }
    Boolean dependsOnWholeRegion() override { return FALSE; }
    Boolean rendersWholeArea() override { return FALSE; }
    void replayOn(PICTURE* picture) override {
        ++replays;
        replayed_on = picture;
    }

    std::int32_t shape_updates = 0;
    GEOM_COMP* shape = nullptr;
    std::int32_t replays = 0;
    PICTURE* replayed_on = nullptr;
};
