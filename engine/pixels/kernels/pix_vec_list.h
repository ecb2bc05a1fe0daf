// PIX_VEC_LIST: the list of pixel vectors in which pixels travel between the
// engine's operations and the tiles.
//
// Rows and single pixels are placed at store positions; the bytes of all of
// them live in one buffer the list owns, the bucket, in the order the vectors
// were added. Effects, brushes, fills, masks and the picture fill a list with
// addPixel and addPixRow until they are done or the bucket is full, hand it to
// tile routines (which read or write its pixels in place), and empty it with
// clear for the next pass; the bucket is reused and freed only with the list.
//
// Invariants
//  1. Every vector is a SCAN_PIXEL or SCAN_PIX_ROW whose data lies in the
//     bucket, in the order added; the list holds no columns. The list owns its
//     vectors.
//  2. bucketNext = bucket + (capacity - bucketFree) x pixelBytes.
//  3. bbox is the union of the positions added since the last clear (rows
//     reach start_x + width x scale - 1); empty is (0, 0, -1, -1).
//  4. A full bucket (bucketFree 0) refuses every add: no vector is made,
//     nothing is written, the overflow flag is set.
//  5. The pixel type changes only while the list is empty.
//
// Failures: 1 out of memory, -14500 "invalid bucket size" (a bucket of no
// bytes, or a type change refused), -3 from copyFrom on a column.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/bbox.h"
#include "engine/pixels/kernels/pix_vec.h"

inline constexpr Status_Code PIX_VEC_LIST_INVALID_BUCKET = -14500;
inline constexpr const char* MSG_PIX_VEC_LIST_INVALID_BUCKET = "invalid bucket size";

class PIX_VEC_LIST : public LINKED_LIST {
public:
    // A bucket of size_of_bucket pixels of the type. A type outside 1..13 or
    // an empty bucket reports -14500 and leaves the list without a bucket
    // (its adds then refuse); no memory: 1.
    PIX_VEC_LIST(std::uint32_t size_of_bucket, Otype type_of_pixel);
    // clear, then the bucket goes.
    ~PIX_VEC_LIST() override;

    void _construct(std::uint32_t size_of_bucket, Otype type_of_pixel);

    // Changes the pixel type and the bucket's capacity in pixels (the bucket's
    // bytes stay). Only on an empty list and to a type 1..13, else -14500.
    void setPixelType(Otype type);
    // Deletes every vector, rewinds the bucket and empties bbox; an empty list
    // is left as it is.
    void clear();

    // A single pixel at (x, y) in the next free pixel of the bucket.
    // *pixel_ptr_ptr := the pixel (null when refused); bucket_overflowed :=
    // the bucket is now full (or was already).
    void addPixel(std::int32_t x, std::int32_t y, PIXEL** pixel_ptr_ptr, Boolean& bucket_overflowed);
    // A row starting at (start_x, start_y) of row_width pixels, shortened to
    // the free pixels.
    void addPixRow(std::int32_t start_x, std::int32_t start_y, std::int32_t row_width, PIX_ROW** pix_row_ptr_ptr,
                   Boolean& bucket_overflowed);
    // Appends the positions of the other list's pixels and rows with the
    // first byte of each of their pixels; stops at a column (-3), at the first
    // failure, or when the bucket is full. is_bucket_full := the overflow flag
    // of the last add.
    void copyFrom(PIX_VEC_LIST* src_pvl_ptr, Boolean& is_bucket_full);
    // lastX, lastY := x, y; originBox moved so that its top-left is (x, y).
    void setOrigin(std::int32_t x, std::int32_t y) noexcept;
    // initAlpha of every vector in list order; stops at the first failure.
    void initAlpha(std::int32_t alpha);

    // The list's traversal, typed.
    void viewFirst(PIX_VEC** vector, Boolean* is_found);
    void viewNext(PIX_VEC** vector, Boolean* is_found);

    Otype viewPixelType() const noexcept { return pixel_type_; }
    std::int32_t viewPixelBytes() const noexcept { return pixel_bytes_; }
    std::uint8_t* viewBucket() const noexcept { return bucket_; }
    std::int64_t viewBucketBytes() const noexcept { return bucket_bytes_; }
    std::int32_t viewBucketFree() const noexcept { return bucket_free_; }
    const BBOX& viewBBox() const noexcept { return bbox_; }
    const BBOX& viewOriginBox() const noexcept { return origin_box_; }
    std::int32_t viewLastX() const noexcept { return last_x_; }
    std::int32_t viewLastY() const noexcept { return last_y_; }
    // Store pixels between neighbouring pixels of the list's vectors.
    std::int32_t viewScale() const noexcept { return scale_; }
    void setScale(std::int32_t scale) noexcept { scale_ = scale; }

private:
    // The next free pixels for a vector of width pixels (width > 0); false
    // when the bucket is full.
    bool hasRoom() const noexcept { return bucket_ && bucket_free_ > 0 && pixel_bytes_ > 0; }
    void append(PIX_VEC* vector, std::int32_t x, std::int32_t y, std::int32_t width, const char* location);
    void grow(std::int32_t x, std::int32_t y) noexcept;

    Otype pixel_type_ = UNKNOWN;
    std::int32_t pixel_bytes_ = 0;
    std::uint8_t* bucket_ = nullptr;
    std::int64_t bucket_bytes_ = 0;
    BBOX origin_box_;
    std::uint8_t* bucket_next_ = nullptr;
    std::int32_t bucket_free_ = 0;
    BBOX bbox_;
    std::int32_t last_x_ = 0;
    std::int32_t last_y_ = 0;
    std::int32_t scale_ = 1;
};
