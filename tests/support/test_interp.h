// TEST_INTERP: the base of the tests' stand-in interpreters. It answers the
// pass protocol the plain way (setShape keeps the shape and calls prepare;
// initForInterpreting keeps its value; setROI keeps the box; the op box is
// the shape's integer box; a point affects its own pixel), so that a fake
// only lays its own vectors.
#pragma once

#include <cstdint>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"

class TEST_INTERP : public GEOM_INTERP {
public:
    TEST_INTERP() = default;
    explicit TEST_INTERP(const ImplConstr& ic) : GEOM_INTERP(ic) {}

    void setShape(GEOM_COMP* shape_ptr) override {
        shape_ = shape_ptr;
        prepare();
    }
    virtual void prepare() {}
    void resizeBy(const float, const float) override {}
    void initForInterpreting(long value) override { start_value_ = value; }
    void setROI(const BBOX& roi_bbox) override { roi_ = roi_bbox; }
    void viewOpBBox(BBOX& op_bbox) override {
        op_bbox = BBOX();
        if (shape_) shape_->viewBBox(op_bbox);
    }
    void viewAffectedBBox(const LONG_POINT& point, BBOX& box) const override {
        box = BBOX(point.y, point.x, point.x, point.y);
    }
    void interpretGeom(PIX_VEC_LIST*, Boolean* is_complete, Boolean = FALSE) override { *is_complete = TRUE; }

    GEOM_COMP* viewGeomComp() const noexcept { return shape_; }
    const BBOX& viewROI() const noexcept { return roi_; }
    long viewStartValue() const noexcept { return start_value_; }

protected:
    BBOX roi_;
    long start_value_ = 0;
};
