// SOURCE_INFO_LIST: the source images a content search collects, one source
// record per source a lens-transform op uses. A record is handed to and
// taken back from automation callers as raw bytes, so its bytes are kept in
// their fixed little-endian layout: 60 bytes, or 76 in the animation form.
//
//   0 f32 x scale (1.0)            4 f32 y scale (1.0)
//   8 f32 x offset (0)            12 f32 y offset (0)
//  16 f32 x 4 source box found (top, left, right, bottom)
//  32 f32 x 4 source box wanted (a copy of the found box)
//  48 i16 slot number found       50 i16 slot number wanted (a copy)
//  52 i16 the slot's tag (-1)     54 two reserved bytes
//  56 i32 the op the record is bound to (-1)
//  animation form: 60 i32 first frame, 64 i32 last frame, 68 i32 reserved
//  (0), 72 f32 time (-1.0)
//
// The list owns its records; deleting it frees them all.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"

struct SOURCE_INFO {
    static constexpr std::int32_t SIZE = 60;
    static constexpr std::int32_t ANIMATION_SIZE = 76;
    static constexpr std::int32_t BOX_FOUND = 16;
    static constexpr std::int32_t BOX_WANTED = 32;
    static constexpr std::int32_t SLOT_FOUND = 48;
    static constexpr std::int32_t SLOT_WANTED = 50;
    static constexpr std::int32_t TAG = 52;
    static constexpr std::int32_t OP_ID = 56;
    static constexpr std::int32_t FIRST_FRAME = 60;
    static constexpr std::int32_t LAST_FRAME = 64;
    static constexpr std::int32_t TIME = 72;
    // A wanted box differs from the found one when one of its values does by
    // more than this.
    static constexpr float BOX_TOLERANCE = 0.01f;

    std::int32_t size = SIZE;  // SIZE or ANIMATION_SIZE
    std::uint8_t bytes[ANIMATION_SIZE] = {};

    // A new record of the box and slot number (first and last frame in the
    // animation form).
    void make(float top, float left, float right, float bottom, std::int16_t slot) noexcept;
    void make(float top, float left, float right, float bottom, std::int16_t slot, std::int32_t first_frame,
              std::int32_t last_frame) noexcept;
    float viewFloat(std::int32_t offset) const noexcept;
    void setFloat(std::int32_t offset, float value) noexcept;
    std::int16_t viewInt16(std::int32_t offset) const noexcept;
    void setInt16(std::int32_t offset, std::int16_t value) noexcept;
    std::int32_t viewInt32(std::int32_t offset) const noexcept;
    void setInt32(std::int32_t offset, std::int32_t value) noexcept;
    // TRUE when a value of the wanted box differs from the found one by more
    // than BOX_TOLERANCE.
    Boolean isBoxChanged() const noexcept;
};

class SOURCE_INFO_LIST : public LINKED_LIST {
public:
    SOURCE_INFO_LIST() = default;
    // Frees every record.
    ~SOURCE_INFO_LIST() override;

    // A new record inserted before the list cursor, or appended. Out of
    // memory: 1 at "SOURCE_INFO_LIST::addBefore( )" or
    // "SOURCE_INFO_LIST::addAtEnd( )", nothing added.
    void addBefore(float top, float left, float right, float bottom, std::int16_t slot);
    void addBefore(float top, float left, float right, float bottom, std::int16_t slot, std::int32_t first_frame,
                   std::int32_t last_frame);
    void addAtEnd(float top, float left, float right, float bottom, std::int16_t slot);
    void addAtEnd(float top, float left, float right, float bottom, std::int16_t slot, std::int32_t first_frame,
                  std::int32_t last_frame);

    void viewFirst(SOURCE_INFO** record, Boolean* found);
    void viewNext(SOURCE_INFO** record, Boolean* found);

private:
    void add(SOURCE_INFO* record, bool at_end, const char* location);
};
