// SEED_BRUSH: the one-pixel stroke of the tools that paint a seed or a click
// into a mask (the area and grow tools): the pixel under every vertex of the
// stroke and the pixels of the straight runs between consecutive vertices,
// with no gap. A vertex (x, y) covers pixel (floor x, floor y); the runs
// between two vertices are the eight-connected line between their pixels.
// The pixels go out as single-pixel vectors with 255 in their first byte, cut
// to the region of interest when one is set, and resume across calls when
// the list's bucket fills. A stroke is read through its walk (a freehand
// stroke, also while it is drawn) or through its vertices (other vertex
// shapes); any other shape paints nothing. Kind 801 (its pixels are
// coverage), never stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/geometry/base/geom_interp.h"

class SEED_BRUSH : public GEOM_INTERP {
public:
    SEED_BRUSH();

    // The pixels of the stroke are collected here (the walk restarts).
    void setShape(GEOM_COMP* shape_ptr) override;
    void resizeBy(const float, const float) override {}
    void duplicate(GEOM_INTERP** out, OP_RASTER_MGR* mgr = nullptr, Boolean* created = nullptr) override;
    // The box of the stroke's pixels (empty for no pixel).
    void viewOpBBox(BBOX& op_bbox) override;
    void viewAffectedBBox(const LONG_POINT& point, BBOX& box) const override;
    void initForInterpreting(long) override { next_ = 0; }
    void setROI(const BBOX& roi_bbox) override { roi_ = roi_bbox; }
    void interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean one_plop_at_a_time = FALSE) override;
    void endInterpreting() override { next_ = 0; }

private:
    std::vector<LONG_POINT> pixels_;  // the stroke's pixels in stroke order
    std::size_t next_ = 0;            // the next one to deliver
    BBOX roi_;
};
