// BBOX and FLOAT_BBOX: the engine's boxes, four values in the order top, left,
// right, bottom.
//
// BBOX is inclusive: it covers rows top..bottom and columns left..right, so
// its width is right - left + 1. It is empty when bottom < top or
// right < left; the canonical empty box is (0, 0, -1, -1). The type is also
// written `Bbox`.
//
// FLOAT_BBOX holds the same four values as floats; it is empty when
// top > bottom or left > right (canonical empty (0, 0, -1.0, -1.0)) and its
// width is right - left, with no + 1.
#pragma once

#include <cstdint>

#include "engine/foundation/core/points.h"

struct FLOAT_BBOX;

struct BBOX {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t right = -1;
    std::int32_t bottom = -1;

    BBOX() noexcept = default;  // the empty box (0, 0, -1, -1)
    BBOX(std::int32_t top_, std::int32_t left_, std::int32_t right_, std::int32_t bottom_) noexcept
        : top(top_), left(left_), right(right_), bottom(bottom_) {}

    bool isEmpty() const noexcept { return bottom < top || right < left; }
    bool operator==(const BBOX& other) const noexcept = default;

    // right - left + 1 and bottom - top + 1; 0 for an empty box.
    std::int32_t viewWidth() const noexcept {
        return isEmpty() ? 0 : static_cast<std::int32_t>(std::int64_t{right} - left + 1);
    }
    std::int32_t viewHeight() const noexcept {
        return isEmpty() ? 0 : static_cast<std::int32_t>(std::int64_t{bottom} - top + 1);
    }

    std::int32_t viewTop() const noexcept { return top; }
    std::int32_t viewLeft() const noexcept { return left; }
    std::int32_t viewRight() const noexcept { return right; }
    std::int32_t viewBottom() const noexcept { return bottom; }
    void setTop(std::int32_t v) noexcept { top = v; }
    void setLeft(std::int32_t v) noexcept { left = v; }
    void setRight(std::int32_t v) noexcept { right = v; }
    void setBottom(std::int32_t v) noexcept { bottom = v; }

    // The union: an empty other leaves this box; an empty box takes the other's
    // four values.
    void expandToInclude(const BBOX& other) noexcept;

    // result := (larger top, larger left, smaller right, smaller bottom); may
    // be empty. The result may be this box or the other.
    void intersect(const BBOX& other, BBOX& result) const noexcept;
    // Whether the two boxes share a pixel: the larger top at most the
    // smaller bottom and the larger left at most the smaller right (an empty
    // box meets none).
    bool meets(const BBOX& other) const noexcept;
    // The part of this box inside clip; the canonical empty box when the two
    // do not meet.
    BBOX clippedTo(const BBOX& clip) const noexcept;

    // The box moved by dx columns and dy rows.
    BBOX movedBy(std::int32_t dx, std::int32_t dy) const noexcept {
        return BBOX(top + dy, left + dx, right + dx, bottom + dy);
    }
    // Every side moved outward by n (inward for a negative n).
    void inflate(std::int32_t n) noexcept {
        top -= n;
        left -= n;
        right += n;
        bottom += n;
    }

    // point := ((left + right) / 2, (top + bottom) / 2), divisions truncating
    // toward zero; the point's leading word is left as it is.
    void viewCenter(LONG_POINT& point) const noexcept {
        point.x = static_cast<std::int32_t>((std::int64_t{left} + right) / 2);
        point.y = static_cast<std::int32_t>((std::int64_t{top} + bottom) / 2);
    }

    // Each coordinate of the float box truncated toward zero (values beyond the
    // 32-bit range are held at its ends, NaN gives 0).
    void setFromFloatBBox(const FLOAT_BBOX& box) noexcept;

    // This box minus the other as up to four boxes, filled in the order above,
    // left, right, below with the empty ones skipped; the outputs not used are
    // set to the empty box (0, 0, -1, -1). "Above" and "below" span the full
    // width of this box, "left" and "right" the rows the two boxes share.
    // When this box is empty, first is a copy of the other box; when the other
    // is empty or the two do not overlap, first is a copy of this box. The
    // outputs may alias either input.
    void viewDifference(const BBOX& other, BBOX& first, BBOX& second, BBOX& third,
                        BBOX& fourth) const noexcept;
};

using Bbox = BBOX;

struct FLOAT_BBOX {
    float top = 0.0f;
    float left = 0.0f;
    float right = -1.0f;
    float bottom = -1.0f;

    FLOAT_BBOX() noexcept = default;  // the empty box (0, 0, -1.0, -1.0)
    FLOAT_BBOX(float top_, float left_, float right_, float bottom_) noexcept
        : top(top_), left(left_), right(right_), bottom(bottom_) {}

    bool isEmpty() const noexcept { return top > bottom || left > right; }
    bool operator==(const FLOAT_BBOX& other) const noexcept = default;

    // right - left and bottom - top (no + 1); 0 for an empty box.
    float width() const noexcept { return isEmpty() ? 0.0f : right - left; }
    float height() const noexcept { return isEmpty() ? 0.0f : bottom - top; }
    float viewWidth() const noexcept { return width(); }
    float viewHeight() const noexcept { return height(); }

    float viewTop() const noexcept { return top; }
    float viewLeft() const noexcept { return left; }
    float viewRight() const noexcept { return right; }
    float viewBottom() const noexcept { return bottom; }

    // As BBOX::expandToInclude.
    void expandToInclude(const FLOAT_BBOX& other) noexcept;

    // Every side moved outward by d.
    void inflate(float d) noexcept {
        top -= d;
        left -= d;
        right += d;
        bottom += d;
    }

    // All four coordinates multiplied by k; an empty box is left unchanged.
    void scale(float k) noexcept {
        if (isEmpty()) return;
        top *= k;
        left *= k;
        right *= k;
        bottom *= k;
    }
};
