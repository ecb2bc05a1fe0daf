// Regions for the tests of REGION: a geometry host standing for a session
// with or without a current picture (so that regions can keep masks), and
// shapes that regions are made around.
#pragma once

#include <memory>

#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "support/mask_test.h"

// Answers a current picture (when picture is TRUE) whose raster manager is
// null; transforms are never recorded; redraws do nothing.
class RegionTestHost : public GEOMETRY_HOST {
public:
    void updateBeachBall() override {}
    Boolean viewCurrentPictureState(Boolean*) override { return FALSE; }
    void redrawShape(RBAND_REND_LAYER*, GEOM_COMP*, Boolean) override {}
    void redrawKnots(RBAND_REND_LAYER*, GEOM_COMP*) override {}
    Boolean viewPictureRasterMgr(OP_RASTER_MGR** mgr) override {
        *mgr = nullptr;
        return picture;
    }
    Boolean picture = TRUE;
};

// A region does not own its shape: the test deletes both, the region first.
struct OwnedRegion {
    std::unique_ptr<GEOM_COMP> shape;
    std::unique_ptr<REGION> region;
    REGION* operator->() const { return region.get(); }
    REGION* get() const { return region.get(); }
};

class RegionTest : public MaskTest {
protected:
    void SetUp() override {
        MaskTest::SetUp();
        saved_host_ = geometryState().host;
        geometryState().host = &host;
    }
    void TearDown() override {
        geometryState().host = saved_host_;
        MaskTest::TearDown();
    }

    static OwnedRegion around(GEOM_COMP* shape) {
        OwnedRegion r;
        r.shape.reset(shape);
        r.region.reset(REGION::create(shape, "test"));
        return r;
    }
    static OwnedRegion rectangleRegion(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
        return around(RECTANGLE::create(LONG_POINT(x0, y0), LONG_POINT(x1, y1)));
    }
    OwnedRegion maskRegion(const MaskGrid& g) { return around(newMask(g)); }

    RegionTestHost host;

private:
    GEOMETRY_HOST* saved_host_ = nullptr;
};
