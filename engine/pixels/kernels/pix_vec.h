// Pixel vectors: typed views onto one pixel, a row or a column of pixels
// placed at a position of the picture.
//
// Effects receive the pixels they read and return the pixels they write as
// PIX_VECs; tiles hand out their pixels through scan cursors, which are
// vectors whose data pointer is made to point straight into a tile's page.
// Every pixel access goes through the pixel-type registry and the kernel
// tables, so one vector class serves every pixel type.
//
// Protocol
//  1. Kind (a code 0..7): bit 0 set means the vector owns a copy of its
//     pixels; the other bits give the shape: 2/3 one pixel (PIXEL,
//     COPY_PIXEL), 4/5 row (PIX_ROW), 6/7 column (PIX_COLUMN). A kind outside
//     0..7 is reduced to its bit 0 (no particular shape).
//  2. Pixel i lies at data + i x stride. The stride is the pixel type's bytes
//     per pixel, except for a column, whose stride is given.
//  3. An owning vector allocates count x bytes per pixel, rounded up to a
//     multiple of 4 bytes, once (at construction or at the first setPixCount
//     after a construction with count 0), zeroes it and frees it when
//     destroyed. Any other vector never frees the memory it points at.
//  4. Index arguments are not compared with the count: callers keep them below
//     it (asserted in debug builds).
//  5. A scan cursor is attached to a tile by setting its position, data
//     pointer, count and editable flag, and detached by a null data pointer
//     and count 0 (TILE::attach, TILE::detach).
//
// Failures go on the status stack: 1 out of memory, -3 from the alpha
// operations of classes that do not have them, -4100 "Count too big for pixel
// type", -4101 "Cannot reset count on copy_vec".
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"

inline constexpr Status_Code PIX_VEC_COUNT_TOO_BIG = -4100;
inline constexpr Status_Code PIX_VEC_CANNOT_RESET_COUNT = -4101;
inline constexpr const char* MSG_PIX_VEC_COUNT_TOO_BIG = "Count too big for pixel type";
inline constexpr const char* MSG_PIX_VEC_CANNOT_RESET_COUNT = "Cannot reset count on copy_vec";

// Vector kinds.
enum PIX_VEC_KIND : Otype {
    PIX_VEC_PLAIN = 0,
    PIX_VEC_PLAIN_COPY = 1,
    PIX_VEC_PIXEL = 2,
    PIX_VEC_PIXEL_COPY = 3,
    PIX_VEC_ROW = 4,
    PIX_VEC_ROW_COPY = 5,
    PIX_VEC_COLUMN = 6,
    PIX_VEC_COLUMN_COPY = 7,
};

class COMPIXEL_LIST;

class PIX_VEC {
public:
    // Kind and type as in the protocol (a type outside 0..13 becomes 0); x, y
    // 0; editable; not indirect. An owning kind allocates count pixels when
    // both the count and the bytes per pixel are above 0 (data_ptr is then
    // ignored), otherwise it has no storage and count 0; failing, 1 and no
    // storage, count 0. Any other kind points at data_ptr.
    PIX_VEC(Otype pix_vec_type_code, Otype pixel_type_code, std::int32_t count, void* data_ptr);
    virtual ~PIX_VEC();
    PIX_VEC(const PIX_VEC&) = delete;
    PIX_VEC& operator=(const PIX_VEC&) = delete;

    // Alpha of every pixel := the low byte of alpha; alpha := 255 - alpha.
    // Here (and in PIX_COLUMN): -3 "Invalid invocation of the method".
    virtual void initAlpha(std::int32_t alpha);
    virtual void invertAlpha();

    // A one-pixel kind refuses a count above 1 (-4100). An owning vector
    // allocates its storage here (1 when it cannot) and refuses when it
    // already has storage (-4101). Nothing changes on a failure.
    void setPixCount(std::int32_t new_count);

    Otype viewKind() const noexcept { return kind_; }
    Otype viewPixelType() const noexcept { return type_; }
    std::uint8_t* viewDataPtr() const noexcept { return data_; }
    std::int32_t viewCount() const noexcept { return count_; }
    std::ptrdiff_t viewStride() const noexcept { return stride_; }
    std::int32_t viewX() const noexcept { return x_; }
    std::int32_t viewY() const noexcept { return y_; }
    std::int32_t viewChannelCount() const noexcept { return channels_; }
    Boolean isEditable() const noexcept { return editable_; }
    Boolean isIndirect() const noexcept { return indirect_; }
    bool ownsPixels() const noexcept { return (kind_ & 1) != 0; }

    void setDataPtr(void* data_ptr) noexcept { data_ = static_cast<std::uint8_t*>(data_ptr); }
    void setStride(std::ptrdiff_t stride) noexcept { stride_ = stride; }
    void setEditable(Boolean editable) noexcept { editable_ = editable; }
    // Both answer the previous value.
    std::int32_t setX(std::int32_t x) noexcept;
    std::int32_t setY(std::int32_t y) noexcept;
    void clearIndirect() noexcept { indirect_ = FALSE; }
    // The count without the checks of setPixCount (the tile's attach and
    // detach steps).
    void _setCount(std::int32_t count) noexcept { count_ = count; }

    // TRUE when low <= data pointer <= high, addresses compared unsigned.
    Boolean isWithin(const void* low, const void* high) const noexcept;

    // Address of pixel index.
    void viewPixelPtr(void** pixel_ptr, std::int32_t index) const noexcept;
    std::uint8_t* pixelAt(std::int32_t index) const noexcept;

    // Channel chan of pixel index in the registry's channel scale (0..256).
    void viewChannel(std::int32_t index, int chan, std::int32_t* value) const;
    void setChannel(std::int32_t index, int chan, std::int32_t value);
    // Byte 0 of pixel index, unconverted (the grey of a GRAY8 pixel).
    void viewAlpha(std::int32_t index, std::int32_t* alpha) const noexcept;
    void setAlpha(std::int32_t index, std::int32_t alpha) noexcept;
    // Scales the alpha of pixel index through the registry's routine.
    void multiplyAlpha(std::int32_t index, std::int32_t factor);

    // Pixel index as the colour channels (values[0..]) of another type,
    // through the registry's converters.
    void viewPixelAs(std::int32_t index, Otype type, std::int32_t* values) const;
    // Pixel index converted into the type as one value per channel, alpha
    // first (values[0]); the values of a type with alpha stay premultiplied.
    void viewPixelValues(std::int32_t index, Otype type, std::int32_t* values) const;

    // One source pixel of src_type into pixel index through OP_LOAD_IN.
    void storePixelFrom(std::int32_t index, Otype src_type, const void* src);
    // Source pixels src_stride bytes apart into the pixels from start_index to
    // the end of the vector through OP_LOAD_IN: one block call when the table
    // has one, else the per-pixel kernel for each pixel. A stride of 0 repeats
    // one source pixel. Steps and counts are full width, never cut.
    void storePixelsFrom(Otype src_type, const void* src, std::ptrdiff_t src_stride, std::int32_t start_index);
    // The colour of one source pixel into every pixel through OP_COPY_COLOR;
    // each pixel keeps its alpha.
    void fillWithColor(Otype src_type, const void* src);
    void storeColor(Otype src_type, const void* src) { fillWithColor(src_type, src); }
    // n grey mask bytes into pixels index.. through the block OP_COPY cell of
    // GRAY8 into this type; without one, each byte into byte 0 of its pixel.
    void storeMaskBytes(std::int32_t index, std::int32_t n, const std::uint8_t* bytes);
    // Every byte of every pixel := byte (the pixels only: a column's stride
    // gap is not touched).
    void fillBytes(int byte);

    // group[c] += weight x channel c of pixel k, for the k-th group of the list.
    void accumulateInto(std::int32_t weight, COMPIXEL_LIST* list);
    // channel c of pixel k := group[c] / divisor (truncating).
    void storeQuotientFrom(std::int32_t divisor, COMPIXEL_LIST* list);

protected:
    std::int32_t pixelBytes() const noexcept { return pixBytesPerPixel[type_]; }

private:
    bool allocate(std::int32_t count);
    template <class STEP>
    void eachGroup(COMPIXEL_LIST* list, STEP step);

    Otype kind_;
    Otype type_;
    std::uint8_t* data_ = nullptr;
    std::int32_t count_ = 0;
    std::ptrdiff_t stride_ = 0;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    Boolean editable_ = TRUE;
    Boolean indirect_ = FALSE;
    std::int32_t channels_ = 0;
};

// Pixels side by side (kind 4 or 5).
class PIX_ROW : public PIX_VEC {
public:
    PIX_ROW(Otype pix_vec_type_code, Otype pixel_type_code, std::int32_t count, void* data_ptr);
    ~PIX_ROW() override;
    // Byte 0 of every pixel := the low byte of alpha, or its complement.
    void initAlpha(std::int32_t alpha) override;
    void invertAlpha() override;
};

// Pixels a stride apart (kind 6 or 7); a stride of 0 keeps the bytes per
// pixel. The alpha operations are PIX_VEC's (-3).
class PIX_COLUMN : public PIX_VEC {
public:
    PIX_COLUMN(Otype pix_vec_type_code, Otype pixel_type_code, std::int32_t count, void* data_ptr,
               std::ptrdiff_t stride);
    ~PIX_COLUMN() override;
};

// One pixel (kind 2 points at data, kind 3 owns its pixel).
class PIXEL : public PIX_VEC {
public:
    PIXEL(Otype pix_vec_type_code, Otype pixel_type_code, std::int32_t count, void* data_ptr);
    ~PIXEL() override;
    // Byte 0 of pixel 0 := the low byte of alpha, or its complement; nothing
    // for a vector without a pixel.
    void initAlpha(std::int32_t alpha) override;
    void invertAlpha() override;
};

// A one-pixel vector that owns its pixel (kind 3, count 1).
class COPY_PIXEL : public PIXEL {
public:
    explicit COPY_PIXEL(Otype pixel_type_code);
    ~COPY_PIXEL() override;
};

// The scan cursors: vectors a tile attaches to its memory and a pixel-vector
// list makes over its bucket. They never own their pixels.
class SCAN_PIXEL : public PIXEL {
public:
    // Kind 2 over data; count 1 when data is given, else 0.
    SCAN_PIXEL(Otype pixel_type_code, std::uint8_t* data);
};

class SCAN_PIX_ROW : public PIX_ROW {
public:
    SCAN_PIX_ROW(Otype pixel_type_code, std::int32_t count, std::uint8_t* data);
};

class SCAN_PIX_COLUMN : public PIX_COLUMN {
public:
    // The stride is the pixel size when 0.
    SCAN_PIX_COLUMN(Otype pixel_type_code, std::int32_t count, std::uint8_t* data, std::ptrdiff_t stride);
};

// Per-channel integer accumulators of compound pixels, used when pixels are
// averaged: one group of channel-count integers per compound pixel, each
// group's address a member of the list, in buffer order. The list owns the
// buffer. Walks stop at the active count.
class COMPIXEL_LIST : public LINKED_LIST {
public:
    // mem_count groups of the type's channel count, zeroed; active count
    // mem_count. Failing, 1 at "COMPIXEL_LIST::_create( int mem_count )" and an
    // empty list with active count 0.
    COMPIXEL_LIST(std::int32_t mem_count, Otype pixel_type);
    ~COMPIXEL_LIST() override;

    void _create(std::int32_t mem_count);
    // The first group (position 1) while the active count is above 0.
    void viewFirst(std::int32_t** item, Boolean* is_found);
    // The next group while the position is below the active count.
    void viewNext(std::int32_t** item, Boolean* is_found);
    // Zeroes every accumulator.
    void clear() noexcept;
    // Active count := count (at most the groups made), position := 0.
    void setCount(std::int32_t count) noexcept;

    std::int32_t viewChannelCount() const noexcept { return channels_; }
    std::int32_t viewActiveCount() const noexcept { return active_; }

private:
    std::int32_t* buffer_ = nullptr;
    std::int32_t length_ = 0;  // integers in the buffer
    std::int32_t channels_ = 0;
    std::int32_t groups_ = 0;  // groups made
    std::int32_t active_ = 0;
    std::int32_t position_ = 0;
};
