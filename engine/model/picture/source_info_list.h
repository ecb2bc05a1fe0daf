// SOURCE_INFO_LIST: the source records that content searches collect and
// that an operation-list import hands to the ops it copies. A record is 60
// bytes (76 in the animation form), little-endian, laid out for automation
// callers that pass it as raw bytes:
//     0  float32  x scale of the source placement (1.0 when made)
//     4  float32  y scale (1.0)
//     8  float32  x offset (0)         12  float32  y offset (0)
//    16  float32 x 4  source box found (top, left, right, bottom)
//    32  float32 x 4  source box wanted (a copy of the box found)
//    48  int16  slot found             50  int16  slot wanted (a copy)
//    52  int16  the slot's tag (-1)    54  2 bytes reserved
//    56  int32  entity id of the op the record is bound to (-1: none)
// Animation form: 60 int32 first frame, 64 int32 last frame, 68 int32 0,
// 72 float32 time (-1.0).
//
// The list owns the records it makes; records it only views (the packed
// bytes of a caller, addView) stay the caller's and are never freed here.
// Failures: 1 "The process has run out of virtual memory" at
// "SOURCE_INFO_LIST::addAtEnd( )" and "SOURCE_INFO_LIST::addBefore( )".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/core/engine_types.h"

class SOURCE_INFO_LIST {
public:
    static constexpr std::size_t RECORD_SIZE = 60;
    static constexpr std::size_t ANIMATION_RECORD_SIZE = 76;
    static constexpr std::size_t X_SCALE_OFFSET = 0;
    static constexpr std::size_t Y_SCALE_OFFSET = 4;
    static constexpr std::size_t X_OFFSET_OFFSET = 8;
    static constexpr std::size_t Y_OFFSET_OFFSET = 12;
    static constexpr std::size_t FOUND_BOX_OFFSET = 16;
    static constexpr std::size_t WANTED_BOX_OFFSET = 32;
    static constexpr std::size_t SLOT_FOUND_OFFSET = 48;
    static constexpr std::size_t SLOT_WANTED_OFFSET = 50;
    static constexpr std::size_t TAG_OFFSET = 52;
    static constexpr std::size_t OP_ID_OFFSET = 56;
    static constexpr std::size_t FIRST_FRAME_OFFSET = 60;
    static constexpr std::size_t LAST_FRAME_OFFSET = 64;
    static constexpr std::size_t START_TIME_OFFSET = 68;
    static constexpr std::size_t END_TIME_OFFSET = 72;

    SOURCE_INFO_LIST() = default;
    ~SOURCE_INFO_LIST() = default;
    SOURCE_INFO_LIST(const SOURCE_INFO_LIST&) = delete;
    SOURCE_INFO_LIST& operator=(const SOURCE_INFO_LIST&) = delete;

    // A new 60-byte record (the box in both boxes, the slot in both slot
    // fields) appended.
    void addAtEnd(float top, float left, float right, float bottom, std::int16_t slot);
    // The 76-byte animation form.
    void addAtEnd(float top, float left, float right, float bottom, std::int16_t slot, std::int32_t first_frame,
                  std::int32_t last_frame);
    // The same two forms inserted before position (0-based; at the end when
    // position is the count or more).
    void addBefore(std::size_t position, float top, float left, float right, float bottom, std::int16_t slot);
    void addBefore(std::size_t position, float top, float left, float right, float bottom, std::int16_t slot,
                   std::int32_t first_frame, std::int32_t last_frame);
    // A caller's record viewed at the end (not owned, at least 60 bytes).
    void addView(std::uint8_t* record);
    // Every record taken off; owned ones are freed, viewed ones left alone.
    void removeAll() noexcept;

    std::size_t viewCount() const noexcept { return records_.size(); }
    Boolean isEmpty() const noexcept { return records_.empty() ? TRUE : FALSE; }
    std::uint8_t* viewAt(std::size_t i) const noexcept { return i < records_.size() ? records_[i] : nullptr; }

    // The first four floats of every record: the inverse of a placement.
    void setPlacementOfAll(float x_scale, float y_scale, float x_offset, float y_offset) noexcept;

    // Fields of a record (the offsets above).
    static float viewFloat(const std::uint8_t* record, std::size_t offset) noexcept;
    static void setFloat(std::uint8_t* record, std::size_t offset, float value) noexcept;
    static std::int16_t viewInt16(const std::uint8_t* record, std::size_t offset) noexcept;
    static void setInt16(std::uint8_t* record, std::size_t offset, std::int16_t value) noexcept;
    static std::int32_t viewInt32(const std::uint8_t* record, std::size_t offset) noexcept;
    static void setInt32(std::uint8_t* record, std::size_t offset, std::int32_t value) noexcept;
    // A box of four floats (top, left, right, bottom) at offset.
    static void viewBox(const std::uint8_t* record, std::size_t offset, float box[4]) noexcept;
    static void setBox(std::uint8_t* record, std::size_t offset, const float box[4]) noexcept;
    // TRUE for the 76-byte form (an owned record knows its size; a viewed
    // one is taken as the short form).
    Boolean isFrameForm(std::size_t i) const noexcept;

private:
    void insert(std::size_t position, std::size_t size, float top, float left, float right, float bottom,
                std::int16_t slot, std::int32_t first_frame, std::int32_t last_frame, const char* location);

    std::vector<std::uint8_t*> records_;
    std::vector<std::unique_ptr<std::uint8_t[]>> owned_;
    std::vector<std::uint8_t*> frame_form_;  // the owned records of the 76-byte form
};
