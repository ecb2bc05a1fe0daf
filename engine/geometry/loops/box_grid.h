// Which of many boxes come near a given one, through a uniform grid laid
// over all of them. The pair searches of a loop's elements ask it for the
// elements that may cross an element instead of trying every pair: every
// intersection routine of the elements gives up at once on boxes apart by
// more than its slack, so a pair the grid leaves out is a pair that would
// have been found apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/core/bbox.h"

class BOX_GRID {
public:
    // Boxes are near when the gap between them is at most margin on both
    // axes. An empty box is near nothing. With a coordinate that is not
    // finite anywhere, every box is near every other (the routines' own box
    // tests do not reject such boxes either). False when memory runs out.
    bool build(const std::vector<FLOAT_BBOX>& boxes, double margin) noexcept;

    // The indices above index whose boxes are near box index, ascending.
    // False (out left empty) when memory runs out.
    bool nearAfter(std::size_t index, std::vector<std::uint32_t>& out) noexcept;
    // Every index whose box is near box (a box of another set), ascending;
    // every index when box has a coordinate that is not finite.
    bool nearTo(const FLOAT_BBOX& box, std::vector<std::uint32_t>& out) noexcept;

    // Gap test of build's rule for two boxes.
    static bool near(const FLOAT_BBOX& a, const FLOAT_BBOX& b, double margin) noexcept;

private:
    struct CELLS {
        std::int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    };
    CELLS cellsOf(const FLOAT_BBOX& box) const noexcept;
    // The indices from `from` on near box, ascending.
    bool collect(const FLOAT_BBOX& box, std::size_t from, std::vector<std::uint32_t>& out) noexcept;

    std::vector<FLOAT_BBOX> boxes_;
    double margin_ = 0.0;
    bool everything_ = false;  // no usable grid: every index is near
    double left_ = 0.0, top_ = 0.0;
    double per_x_ = 0.0, per_y_ = 0.0;  // cells per unit on each axis
    std::int32_t columns_ = 0, rows_ = 0;
    // The indices in each cell (cell c holds entries_[starts_[c]] up to
    // entries_[starts_[c + 1]]), ascending.
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint32_t> entries_;
    // Last query that met each index, to list an index once.
    std::vector<std::uint32_t> seen_;
    std::uint32_t query_ = 0;
};
