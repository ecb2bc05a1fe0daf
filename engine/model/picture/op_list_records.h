// The records an operation-list import is handed: the placement, the text
// records of text lenses and the raw record areas of automation callers.
//
// OP_LIST_PLACEMENT, 48 bytes, little-endian (callers outside the engine pass
// it as raw bytes):
//     0 int32 x_offset       4 int32 y_offset     (the move applied last)
//     8 float32 x_scale     12 float32 y_scale    (1.0: no scaling)
//    16 int32 angle (degrees, modulo 360)
//    20 uint8 flip_vertical 21 uint8 flip_horizontal  22 2 bytes reserved
//    24 int32 x_source_offset  28 int32 y_source_offset (lens-transform ops)
//    32 int16 bevel_value   34 uint8 replace_bevels    35 reserved
//    36 int16 column_value_1  38 column_value_2  40 column_value_3
//    42 uint8 replace_columns 43 reserved
//    44 uint8 text_mode (bit 0: one text replaces every matching text)
//    45 3 bytes reserved
//
// A text record: the text info record of TEXTINFO_LAYOUT
// (engine/geometry/shapes/text_outline.h), 104 bytes plus its text length.
// Packed, records lie back to back, each 104 + its text length bytes.
//
// Raw areas (outside input): a packed text area is accepted only when every
// record lies inside it: 100 fixed bytes, a text length that is not negative,
// the record's 104 + length bytes within the area, the face name's NUL within
// its 64 bytes and the text's NUL at 100 + length; a source area only when it
// holds count x 60 bytes. Otherwise -27131 "The text or source records are
// not valid" at the location given, and nothing is viewed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_types.h"
#include "engine/geometry/shapes/text_outline.h"

class SOURCE_INFO_LIST;

struct OP_LIST_PLACEMENT {
    static constexpr std::size_t SIZE = 48;

    std::int32_t x_offset = 0;
    std::int32_t y_offset = 0;
    float x_scale = 1.0f;
    float y_scale = 1.0f;
    std::int32_t angle = 0;
    std::uint8_t flip_vertical = 0;
    std::uint8_t flip_horizontal = 0;
    std::int32_t x_source_offset = 0;
    std::int32_t y_source_offset = 0;
    std::int16_t bevel_value = 0;
    std::uint8_t replace_bevels = 0;
    std::int16_t column_value_1 = 0;
    std::int16_t column_value_2 = 0;
    std::int16_t column_value_3 = 0;
    std::uint8_t replace_columns = 0;
    std::uint8_t text_mode = 0;

    // Read field by field from 48 bytes; reserved bytes are ignored.
    static OP_LIST_PLACEMENT fromBytes(const std::uint8_t* bytes) noexcept;
    // Written field by field into 48 bytes, reserved bytes zero.
    void toBytes(std::uint8_t* bytes) const noexcept;
    // Both scales exactly 1.0: the graphics stay where they were stored.
    Boolean isUnscaled() const noexcept { return x_scale == 1.0f && y_scale == 1.0f ? TRUE : FALSE; }
    Boolean sameTextMode() const noexcept { return (text_mode & 1u) ? TRUE : FALSE; }
};

// The fields of one text info record, read from or written to its bytes.
struct TEXT_RECORD : TEXTINFO_LAYOUT {
    std::int32_t owner = -1;  // entity id of the text lens (-1: none)
    std::string face_name;    // at most 63 characters are kept
    std::int32_t style = 0;   // 0..3
    std::int32_t font_size = 0;
    std::int32_t angle = 0;
    std::int32_t alignment = 0;  // 0..5
    std::int32_t letter_spacing = 0;
    std::int32_t line_spacing = 0;
    std::uint8_t fit = 0;        // 1: fitted to the old text's box
    std::uint8_t antialias = 0;  // 1: the region is anti-aliased
    std::uint8_t vertical = 0;   // 1: the text runs in columns
    std::uint8_t replace = 0;    // nonzero: apply
    std::string text;

    // The record at bytes (its text read up to its length).
    static TEXT_RECORD read(const std::uint8_t* bytes);
    // The packed bytes: 100 fixed bytes, the text, its NUL and three zeros
    // (104 + length in all).
    std::vector<std::uint8_t> packed() const;
};

// Text records for an import: records the list owns (built from TEXT_RECORD
// values) or views into a caller's packed bytes (never freed here).
class TEXT_RECORD_LIST {
public:
    void addAtEnd(const TEXT_RECORD& record);
    void addView(const std::uint8_t* record);
    void removeAll() noexcept;
    std::size_t viewCount() const noexcept { return records_.size(); }
    const std::uint8_t* viewAt(std::size_t i) const noexcept { return i < records_.size() ? records_[i] : nullptr; }

private:
    std::vector<const std::uint8_t*> records_;
    std::vector<std::vector<std::uint8_t>> owned_;
};

// The record areas checked (see the header) and viewed by the lists; on a
// bad area the failure is reported at location and the lists stay empty.
void viewPackedTextRecords(const std::uint8_t* area, std::size_t area_length, std::uint32_t count,
                           TEXT_RECORD_LIST* list, const char* location);
void viewPackedSourceRecords(std::uint8_t* area, std::size_t area_length, std::uint32_t count,
                             SOURCE_INFO_LIST* list, const char* location);
