/*
 * Combines boxes by union, intersection and subtraction, and converts float boxes to integer ones.
 * Both box types share one union template, while the other operations serve the inclusive integer
 * box, where a neighbouring edge lies one row or column away. Results are built in locals before
 * they are stored, so outputs may alias inputs.
 */
#include "engine/foundation/core/bbox.h"

#include <algorithm>
#include <cmath>

namespace {

// Grows box to take in other; an empty box becomes other.
template <class Box>
void expandBox(Box& box, const Box& other) noexcept {
    if (other.isEmpty()) return;
    // Without this case the empty box's zeros would count as a corner: (0, 0, -1, -1) joined with
    // (5, 5, 9, 9) would give (0, 0, 9, 9).
    if (box.isEmpty()) {
        box = other;
        return;
    }
    box.top = std::min(box.top, other.top);
    box.left = std::min(box.left, other.left);
    box.right = std::max(box.right, other.right);
    box.bottom = std::max(box.bottom, other.bottom);
}

}  // namespace

void BBOX::expandToInclude(const BBOX& other) noexcept { expandBox(*this, other); }

void BBOX::intersect(const BBOX& other, BBOX& result) const noexcept {
    const BBOX r(std::max(top, other.top), std::max(left, other.left), std::min(right, other.right),
                 std::min(bottom, other.bottom));
    result = r;
}

bool BBOX::meets(const BBOX& other) const noexcept {
    return std::max(top, other.top) <= std::min(bottom, other.bottom) &&
           std::max(left, other.left) <= std::min(right, other.right);
}

BBOX BBOX::clippedTo(const BBOX& clip) const noexcept {
    if (!meets(clip)) return BBOX();
    BBOX out;
    intersect(clip, out);
    return out;
}

void BBOX::setFromFloatBBox(const FLOAT_BBOX& box) noexcept {
    top = truncateToInt32(box.top);
    left = truncateToInt32(box.left);
    right = truncateToInt32(box.right);
    bottom = truncateToInt32(box.bottom);
}

void BBOX::viewDifference(const BBOX& other, BBOX& first, BBOX& second, BBOX& third,
                          BBOX& fourth) const noexcept {
    BBOX out[4];  // all empty
    if (isEmpty()) {
        out[0] = other;
    } else if (other.isEmpty() || right < other.left || left > other.right ||
               bottom < other.top || top > other.bottom) {
        // Nothing of this box lies inside the other. Boxes that share a single
        // row or column do overlap (both ends are inclusive) and are split below.
        out[0] = *this;
    } else {
        int n = 0;
        const std::int32_t shared_top = std::max(top, other.top);
        const std::int32_t shared_bottom = std::min(bottom, other.bottom);
        // Taking (3, 3, 5, 5) out of (0, 0, 9, 9) gives (0, 0, 9, 2), (3, 0, 2, 5), (3, 6, 9, 5)
        // and (6, 0, 9, 9): 30 + 9 + 12 + 40 = 91 pixels, with none counted twice.
        if (top < other.top) out[n++] = BBOX(top, left, right, other.top - 1);
        if (left < other.left) out[n++] = BBOX(shared_top, left, other.left - 1, shared_bottom);
        if (right > other.right) out[n++] = BBOX(shared_top, other.right + 1, right, shared_bottom);
        if (bottom > other.bottom) out[n++] = BBOX(other.bottom + 1, left, right, bottom);
    }
    first = out[0];
    second = out[1];
    third = out[2];
    fourth = out[3];
}

void FLOAT_BBOX::expandToInclude(const FLOAT_BBOX& other) noexcept { expandBox(*this, other); }
