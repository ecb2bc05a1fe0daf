// ELLIPSE_BRUSH (class id 206, body 96, links 12): the round brush, kind 801.
//
// A minimal form until the brushes land: it keeps its size and its density
// array in memory and paints only what a tip of one pixel paints: the pixel
// under every vertex of the stroke and the pixels of the straight runs
// between consecutive vertices (spacing 0 leaves no gap). That is what the
// tools that paint a seed or a click into a mask need. A vertex (x, y) covers
// pixel (floor x, floor y); the runs between two vertices are the
// eight-connected line between their pixels. The pixels go out as
// single-pixel vectors with 255 in their first byte, cut to the region of
// interest when one is set, and resume across calls when the list's bucket
// fills. A stroke is read through its walk (a freehand stroke, also while it
// is drawn) or through its vertices (other vertex shapes); any other shape
// paints nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/geometry/base/geom_interp.h"

class ELLIPSE_BRUSH : public BRUSH {
public:
    static constexpr Otype CLASS_ID = 206;
    static constexpr std::uint32_t BODY_SIZE = 96;
    static constexpr std::uint32_t LINK_SIZE = 12;

    // A new brush in no file: 1 x 1, spacing 0, no density array.
    ELLIPSE_BRUSH();

    // The density array: columns x rows values (copied; null or a size not
    // above 0 empties it).
    void setDensity(std::int32_t columns, std::int32_t rows, const float* values);
    std::int32_t viewDensityColumns() const noexcept { return density_columns_; }
    std::int32_t viewDensityRows() const noexcept { return density_rows_; }
    const std::vector<float>& viewDensity() const noexcept { return density_; }

    // The pixels of the stroke are collected here (the walk restarts).
    void prepare() override;
    // The box of the stroke's pixels (empty for no pixel).
    void viewOpBBox(BBOX& op_bbox) override;
    void interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean one_plop_at_a_time) override;
    void endInterpreting() override { next_ = 0; }

private:
    std::int32_t density_columns_ = 0;
    std::int32_t density_rows_ = 0;
    std::vector<float> density_;
    std::vector<LONG_POINT> pixels_;  // the stroke's pixels in stroke order
    std::size_t next_ = 0;            // the next one to deliver
};
