// FILTER: the pixel predicate with which a region grow tests a row of
// candidate bits. Every candidate whose pixel fails `passes` is cleared.
//
// A filter is a persistent object that is never stored (no file, entity -1,
// class 0, body 4, links 4). Subclasses give `passes` (one pixel as red,
// green and blue) and `_initForFiltering` (run before each row; the base
// reports -3).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/pixels/color/pix_types.h"

class PERS_BIT_ARRAY;
class SCAN_PIXEL;
class SCAN_PIX_ROW;
class TILE;

class FILTER : public PERS_OBJECT {
public:
    // The two scan cursors of that type. No memory: 1 at
    // "FILTER::FILTER( Otype pixel_type )".
    explicit FILTER(Otype pixel_type);
    ~FILTER() override;

    virtual Boolean passes(const std::int32_t* rgb);
    virtual void _initForFiltering();

    // The row holds candidate bits for pixels x0 + i of picture row y; bits
    // start..end whose pixel in the tile fails `passes` are cleared. A failure
    // (the preparation, the tile's attach) leaves every bit as it was.
    void filterRow(PERS_BIT_ARRAY* row, TILE* tile, std::int32_t x0, std::int32_t y, std::int32_t start,
                   std::int32_t end);

    // The same test in pieces, for callers that need only some of a row's
    // pixels: attachRow prepares the filter and takes the tile's pixels of
    // bits start..end once (TRUE when it succeeded; nothing stays attached
    // after a failure); filterBits clears the bits of first..last (inside
    // start..end) of words whose pixel fails, and may be called any number
    // of times; detachRow gives the pixels back. Words are indexed as in
    // filterRow (bit i stands for pixel x0 + i).
    bool attachRow(TILE* tile, std::int32_t x0, std::int32_t y, std::int32_t start, std::int32_t end);
    void filterBits(std::uint32_t* words, std::int32_t first, std::int32_t last);
    void detachRow(TILE* tile);

    // The row test over pixels of this filter's type RGBA8 (alpha first, four
    // bytes): bits start..end of words whose pixel fails are cleared; pixel i
    // lies at px + (i - start) x stride. This form calls `passes` for each set
    // bit; a subclass may test whole words of pixels without the calls, with
    // the same answers.
    virtual void filterRGBA8(std::uint32_t* words, const std::uint8_t* px, std::ptrdiff_t stride, std::int32_t start,
                             std::int32_t end);

    Otype viewPixelType() const noexcept { return pixel_type_; }
    std::int32_t viewColorChannelCount() const noexcept { return color_channels_; }

protected:
    Otype pixel_type_ = 0;
    std::int32_t color_channels_ = 0;
    std::int32_t origin_x_ = 0, origin_y_ = 0;
    std::int32_t attached_start_ = 0;  // the bit of the attached row's first pixel
    SCAN_PIXEL* pixel_cursor_ = nullptr;
    SCAN_PIX_ROW* row_cursor_ = nullptr;
    // Working values of the subclasses.
    std::uint8_t flags_ = 0;
    std::int32_t work_[6] = {0, 0, 0, 0, 0, 0};
};
