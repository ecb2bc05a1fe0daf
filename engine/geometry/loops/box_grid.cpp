// BOX_GRID: a uniform grid of about one cell per box over the boxes'
// common extent, each box listed in every cell it covers (widened by half
// the margin); coarser while long boxes would fill too many cells.
#include "engine/geometry/loops/box_grid.h"

#include <algorithm>
#include <cmath>

namespace {

// At most this many cells on an axis.
constexpr std::int32_t MOST_CELLS = 2048;

// Boxes with an infinite or NaN coordinate must be kept away from the grid: NaN passes through
// std::clamp unchanged, and converting it to an integer cell number is undefined.
bool finite(const FLOAT_BBOX& box) {
    return std::isfinite(box.top) && std::isfinite(box.left) && std::isfinite(box.right) &&
           std::isfinite(box.bottom);
}

}  // namespace

bool BOX_GRID::near(const FLOAT_BBOX& a, const FLOAT_BBOX& b, double margin) noexcept {
    if (a.isEmpty() || b.isEmpty()) return false;
    // A gap equal to the margin still counts as near: with margin 2, a box ending at 10 is near
    // one starting at 12 but not one starting at 12.5. The negated form lets a NaN coordinate come
    // out as near, since every comparison with it is false.
    return !(static_cast<double>(a.top) - b.bottom > margin || static_cast<double>(a.left) - b.right > margin ||
             static_cast<double>(b.top) - a.bottom > margin || static_cast<double>(b.left) - a.right > margin);
}

// Finds the range of cells a box covers after growing by half the margin on each side. Two boxes
// within the margin then overlap or touch and share at least one cell, so a query need only look
// at its own cells: with margin 2, boxes ending at 10 and starting at 12 both reach 11.
BOX_GRID::CELLS BOX_GRID::cellsOf(const FLOAT_BBOX& box) const noexcept {
    const double half = margin_ / 2.0;
    const auto column = [this](double x) {
        const double c = std::floor((x - left_) * per_x_);
        // Clamping comes before the conversion, so a far-off value cannot overflow the integer.
        // Boxes outside the grid land in its edge cells.
        return static_cast<std::int32_t>(std::clamp(c, 0.0, static_cast<double>(columns_ - 1)));
    };
    const auto row = [this](double y) {
        const double r = std::floor((y - top_) * per_y_);
        return static_cast<std::int32_t>(std::clamp(r, 0.0, static_cast<double>(rows_ - 1)));
    };
    CELLS cells;
    cells.x0 = column(box.left - half);
    cells.x1 = column(box.right + half);
    cells.y0 = row(box.top - half);
    cells.y1 = row(box.bottom + half);
    return cells;
}

bool BOX_GRID::build(const std::vector<FLOAT_BBOX>& boxes, double margin) noexcept {
    try {
        boxes_ = boxes;
        margin_ = margin;
        everything_ = false;
        starts_.clear();
        entries_.clear();
        // Stamp 0 means not met yet; collect raises query_ before using it, so a fresh entry never
        // matches.
        seen_.assign(boxes.size(), 0);
        query_ = 0;
        columns_ = rows_ = 0;
        std::size_t count = 0;
        double left = 0, top = 0, right = 0, bottom = 0;
        for (const FLOAT_BBOX& box : boxes_) {
            if (box.isEmpty()) continue;
            if (!finite(box)) {
                everything_ = true;
                return true;
            }
            // The first box that is not empty sets the extent, so the origin is not drawn into it.
            if (count++ == 0) {
                left = box.left;
                top = box.top;
                right = box.right;
                bottom = box.bottom;
            }
            left = std::min(left, static_cast<double>(box.left));
            top = std::min(top, static_cast<double>(box.top));
            right = std::max(right, static_cast<double>(box.right));
            bottom = std::max(bottom, static_cast<double>(box.bottom));
        }
        // With only empty boxes starts_ stays empty, which collect takes as nothing to find.
        if (count == 0) return true;
        left_ = left - margin;
        top_ = top - margin;
        const double width = right - left + 2 * margin;
        const double height = bottom - top + 2 * margin;
        const auto most = static_cast<double>(MOST_CELLS);
        double columns = 1, rows = 1;
        if (width > 0 && height > 0) {
            // Aims at roughly square cells, one per box: 100 boxes over 400 by 100 give sqrt(400)
            // = 20 columns and 5 rows, so cells of 20 by 20. If one side is zero, the cells are
            // laid along the other.
            columns = std::clamp(std::round(std::sqrt(static_cast<double>(count) * width / height)), 1.0, most);
            rows = std::clamp(std::round(static_cast<double>(count) / columns), 1.0, most);
        } else if (width > 0) {
            columns = std::min(static_cast<double>(count), most);
        } else if (height > 0) {
            rows = std::min(static_cast<double>(count), most);
        }
        // Long boxes cover many cells: halve the grid until the lists stay
        // within a few entries a box.
        const auto budget = static_cast<std::int64_t>(8 * count + 1024);
        // The limit is 8 entries a box plus 1024, so 1824 for 100 boxes. Halving never goes below
        // one cell on an axis, so the loop ends at a single cell at the latest.
        for (;;) {
            columns_ = static_cast<std::int32_t>(columns);
            rows_ = static_cast<std::int32_t>(rows);
            // cellsOf reads these members, so they must be set for each grid size before the
            // entries are counted.
            per_x_ = width > 0 ? columns / width : 0.0;
            per_y_ = height > 0 ? rows / height : 0.0;
            std::int64_t total = 0;
            for (const FLOAT_BBOX& box : boxes_) {
                if (box.isEmpty()) continue;
                const CELLS c = cellsOf(box);
                total += std::int64_t{c.x1 - c.x0 + 1} * (c.y1 - c.y0 + 1);
            }
            if (total <= budget || (columns_ == 1 && rows_ == 1)) break;
            columns = std::max(1.0, std::floor(columns / 2));
            rows = std::max(1.0, std::floor(rows / 2));
        }
        const auto cells = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
        starts_.assign(cells + 1, 0);
        for (const FLOAT_BBOX& box : boxes_) {
            if (box.isEmpty()) continue;
            const CELLS c = cellsOf(box);
            // Each count is stored one slot above its cell, so that the running sum turns it into
            // start positions: counts 2, 0, 3 become 0, 2, 2, 5.
            for (std::int32_t y = c.y0; y <= c.y1; ++y)
                for (std::int32_t x = c.x0; x <= c.x1; ++x) ++starts_[static_cast<std::size_t>(y) * columns_ + x + 1];
        }
        for (std::size_t k = 1; k <= cells; ++k) starts_[k] += starts_[k - 1];
        entries_.resize(starts_[cells]);
        // The write positions are a separate copy, because starts_ must keep the cell bounds for
        // the queries.
        std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
        // Going through the boxes in index order leaves each cell's entries ascending, which the
        // binary search in collect relies on.
        for (std::size_t i = 0; i < boxes_.size(); ++i) {
            if (boxes_[i].isEmpty()) continue;
            const CELLS c = cellsOf(boxes_[i]);
            for (std::int32_t y = c.y0; y <= c.y1; ++y)
                for (std::int32_t x = c.x0; x <= c.x1; ++x)
                    entries_[next[static_cast<std::size_t>(y) * columns_ + x]++] = static_cast<std::uint32_t>(i);
        }
        return true;
    } catch (...) {
        // With the arrays emptied, later queries find nothing instead of reading a half-built
        // grid.
        boxes_.clear();
        starts_.clear();
        entries_.clear();
        return false;
    }
}

bool BOX_GRID::nearAfter(std::size_t index, std::vector<std::uint32_t>& out) noexcept {
    if (index >= boxes_.size()) {
        out.clear();
        return true;
    }
    // Starting past index reports each pair once, from its lower member: 3 and 7 are found by
    // asking for 3, not for 7.
    return collect(boxes_[index], index + 1, out);
}

bool BOX_GRID::nearTo(const FLOAT_BBOX& box, std::vector<std::uint32_t>& out) noexcept {
    return collect(box, 0, out);
}

bool BOX_GRID::collect(const FLOAT_BBOX& box, std::size_t from, std::vector<std::uint32_t>& out) noexcept {
    out.clear();
    try {
        if (everything_ || (!box.isEmpty() && !finite(box))) {
            for (std::size_t j = from; j < boxes_.size(); ++j) out.push_back(static_cast<std::uint32_t>(j));
            return true;
        }
        if (box.isEmpty() || starts_.empty()) return true;
        // When the counter wraps to 0, old stamps could match new query numbers, so they are all
        // cleared and counting restarts at 1.
        if (++query_ == 0) {
            std::fill(seen_.begin(), seen_.end(), 0);
            query_ = 1;
        }
        const CELLS c = cellsOf(box);
        const auto lowest = static_cast<std::uint32_t>(std::min<std::size_t>(from, boxes_.size()));
        for (std::int32_t y = c.y0; y <= c.y1; ++y) {
            for (std::int32_t x = c.x0; x <= c.x1; ++x) {
                const std::size_t cell = static_cast<std::size_t>(y) * columns_ + x;
                const auto first = entries_.begin() + starts_[cell];
                const auto last = entries_.begin() + starts_[cell + 1];
                for (auto at = std::lower_bound(first, last, lowest); at != last; ++at) {
                    const std::uint32_t j = *at;
                    // A box spanning several cells turns up in each of them; the stamp lets it be
                    // tested only once per query.
                    if (seen_[j] == query_) continue;
                    seen_[j] = query_;
                    // Sharing a cell only makes a box a candidate, so the exact gap test decides.
                    if (near(box, boxes_[j], margin_)) out.push_back(j);
                }
            }
        }
        // The indices ascend within a cell but not from one cell to the next, so the promised
        // order needs this sort.
        std::sort(out.begin(), out.end());
        return true;
    } catch (...) {
        out.clear();
        return false;
    }
}
