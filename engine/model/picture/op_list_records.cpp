// The placement, the text records and the checks of raw record areas.
#include "engine/model/picture/op_list_records.h"

#include <bit>
#include <cstring>
#include <new>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/source_info_list.h"

namespace {

// Converts placements and text records to and from fixed-offset bytes, and checks raw record areas
// before a list points into them. A placement or text record is read and written field by field,
// so struct padding never reaches the bytes. A text record list keeps one row of pointers, some to
// bytes it packed itself and some to a caller's memory, which must outlive the list's use of it.
// The two area functions report bad input at the caller's location.
float getFloat(const std::uint8_t* at) noexcept { return std::bit_cast<float>(getU32(at)); }
void putFloat(std::uint8_t* at, float value) noexcept { putU32(at, std::bit_cast<std::uint32_t>(value)); }
// The cast wraps modulo 2^32, so an owner of -1 is stored as four 0xFF bytes and reads back as -1.
void putI32(std::uint8_t* at, std::int32_t value) noexcept { putU32(at, static_cast<std::uint32_t>(value)); }
void putI16(std::uint8_t* at, std::int16_t value) noexcept { putU16(at, static_cast<std::uint16_t>(value)); }

void reportBadRecords(const char* location) {
    reportError(OP_LIST_RECORDS_BAD, MSG_OP_LIST_RECORDS_BAD, location);
}

}  // namespace

// Needs 48 readable bytes and checks no values: scales, angle and flags are taken as they stand.
OP_LIST_PLACEMENT OP_LIST_PLACEMENT::fromBytes(const std::uint8_t* b) noexcept {
    OP_LIST_PLACEMENT p;
    p.x_offset = getI32(b + 0);
    p.y_offset = getI32(b + 4);
    p.x_scale = getFloat(b + 8);
    p.y_scale = getFloat(b + 12);
    p.angle = getI32(b + 16);
    p.flip_vertical = b[20];
    p.flip_horizontal = b[21];
    p.x_source_offset = getI32(b + 24);
    p.y_source_offset = getI32(b + 28);
    p.bevel_value = getI16(b + 32);
    p.replace_bevels = b[34];
    p.column_value_1 = getI16(b + 36);
    p.column_value_2 = getI16(b + 38);
    p.column_value_3 = getI16(b + 40);
    p.replace_columns = b[42];
    p.text_mode = b[44];
    return p;
}

void OP_LIST_PLACEMENT::toBytes(std::uint8_t* b) const noexcept {
    // Clears the reserved bytes (22-23, 35, 43, 45-47), which no line below writes.
    std::memset(b, 0, SIZE);
    putI32(b + 0, x_offset);
    putI32(b + 4, y_offset);
    putFloat(b + 8, x_scale);
    putFloat(b + 12, y_scale);
    putI32(b + 16, angle);
    b[20] = flip_vertical;
    b[21] = flip_horizontal;
    putI32(b + 24, x_source_offset);
    putI32(b + 28, y_source_offset);
    putI16(b + 32, bevel_value);
    b[34] = replace_bevels;
    putI16(b + 36, column_value_1);
    putI16(b + 38, column_value_2);
    putI16(b + 40, column_value_3);
    b[42] = replace_columns;
    b[44] = text_mode;
}

// Takes no area length, so the caller must know that the whole record, text included, is readable.
TEXT_RECORD TEXT_RECORD::read(const std::uint8_t* b) {
    TEXT_RECORD r;
    r.owner = getI32(b);
    const char* face = reinterpret_cast<const char*>(b + FACE_NAME_OFFSET);
    // Stops at 63 characters even when the field holds no NUL.
    r.face_name.assign(face, strnlen(face, FACE_NAME_SIZE - 1));
    r.style = getI32(b + STYLE_OFFSET);
    r.font_size = getI32(b + FONT_SIZE_OFFSET);
    r.angle = getI32(b + ANGLE_OFFSET);
    r.alignment = getI32(b + ALIGNMENT_OFFSET);
    r.letter_spacing = getI32(b + LETTER_SPACING_OFFSET);
    r.line_spacing = getI32(b + LINE_SPACING_OFFSET);
    r.fit = b[FIT_OFFSET];
    r.antialias = b[ANTIALIAS_OFFSET];
    r.vertical = b[VERTICAL_OFFSET];
    r.replace = b[REPLACE_OFFSET];
    const std::int32_t length = getI32(b + TEXT_LENGTH_OFFSET);
    // The stored length decides, not a NUL, so NULs inside the text are kept; a zero or negative
    // length leaves the text empty.
    if (length > 0) r.text.assign(reinterpret_cast<const char*>(b + TEXT_OFFSET), static_cast<std::size_t>(length));
    return r;
}

std::vector<std::uint8_t> TEXT_RECORD::packed() const {
    // The zero fill supplies both terminators. For the text "Hello" the record has 109 bytes: text
    // at 100-104, its NUL at 105 and three more zeros.
    std::vector<std::uint8_t> b(FIXED_SIZE + PACKED_EXTRA + text.size(), 0);
    putI32(b.data(), owner);
    std::memcpy(b.data() + FACE_NAME_OFFSET, face_name.data(), std::min(face_name.size(), FACE_NAME_SIZE - 1));
    putI32(b.data() + STYLE_OFFSET, style);
    putI32(b.data() + FONT_SIZE_OFFSET, font_size);
    putI32(b.data() + ANGLE_OFFSET, angle);
    putI32(b.data() + ALIGNMENT_OFFSET, alignment);
    putI32(b.data() + LETTER_SPACING_OFFSET, letter_spacing);
    putI32(b.data() + LINE_SPACING_OFFSET, line_spacing);
    b[FIT_OFFSET] = fit;
    b[ANTIALIAS_OFFSET] = antialias;
    b[VERTICAL_OFFSET] = vertical;
    b[REPLACE_OFFSET] = replace;
    putI32(b.data() + TEXT_LENGTH_OFFSET, static_cast<std::int32_t>(text.size()));
    std::memcpy(b.data() + TEXT_OFFSET, text.data(), text.size());
    return b;
}

void TEXT_RECORD_LIST::addAtEnd(const TEXT_RECORD& record) {
    ENGINE_ROUTINE;
    try {
        owned_.push_back(record.packed());
        // The pointer stays good when owned_ grows, because moving the inner vectors keeps their
        // heap buffers in place.
        records_.push_back(owned_.back().data());
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "TEXT_RECORD_LIST::addAtEnd( )");
    }
}

void TEXT_RECORD_LIST::addView(const std::uint8_t* record) {
    ENGINE_ROUTINE;
    try {
        records_.push_back(record);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "TEXT_RECORD_LIST::addView( )");
    }
}

void TEXT_RECORD_LIST::removeAll() noexcept {
    records_.clear();
    owned_.clear();
}

void viewPackedTextRecords(const std::uint8_t* area, std::size_t area_length, std::uint32_t count,
                           TEXT_RECORD_LIST* list, const char* location) {
    ENGINE_ROUTINE;
    // No records is not an error, even with a null area.
    if (count == 0) return;
    if (!area) {
        reportBadRecords(location);
        return;
    }
    // Every record is checked before any is viewed; each takes at least its
    // fixed bytes and four more, so a count the area cannot hold is refused
    // before anything is sized by it.
    if (count > area_length / (TEXT_RECORD::FIXED_SIZE + TEXT_RECORD::PACKED_EXTRA)) {
        reportBadRecords(location);
        return;
    }
    std::vector<std::size_t> starts;
    try {
        // Reserved up front so that the push_back in the loop below, outside this try, never
        // allocates.
        starts.reserve(count);
    } catch (const std::bad_alloc&) {
        reportBadRecords(location);
        return;
    }
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t need = TEXT_RECORD::FIXED_SIZE + TEXT_RECORD::PACKED_EXTRA;
        const std::size_t left = area_length - at;  // at never passes the area's end
        // The count test above assumes empty texts. With 208 bytes and a count of 2 it passes, but
        // a first text of 5 bytes leaves only 99 here, and the area is refused.
        if (left < need) {
            reportBadRecords(location);
            return;
        }
        const std::uint8_t* r = area + at;
        const std::int32_t length = getI32(r + TEXT_RECORD::TEXT_LENGTH_OFFSET);
        // The sign is tested before the cast, and left - need cannot wrap after the test above.
        // Passing also keeps the NUL lookup at 100 + length inside the area.
        if (length < 0 || static_cast<std::uint64_t>(length) > left - need) {
            reportBadRecords(location);
            return;
        }
        if (!std::memchr(r + TEXT_RECORD::FACE_NAME_OFFSET, 0, TEXT_RECORD::FACE_NAME_SIZE) ||
            r[TEXT_RECORD::TEXT_OFFSET + static_cast<std::size_t>(length)] != 0) {
            reportBadRecords(location);
            return;
        }
        starts.push_back(at);
        // Bytes left over after the last record are accepted.
        at += need + static_cast<std::size_t>(length);
    }
    for (std::size_t start : starts) {
        list->addView(area + start);
        if (statusFailed()) {
            // Empties the whole list, including records it held before this call.
            list->removeAll();
            return;
        }
    }
}

void viewPackedSourceRecords(std::uint8_t* area, std::size_t area_length, std::uint32_t count,
                             SOURCE_INFO_LIST* list, const char* location) {
    ENGINE_ROUTINE;
    if (count == 0) return;
    // Dividing avoids overflow in count x 60: 179 bytes hold 2 records, so a count of 3 is
    // refused, while 180 bytes pass. Only the size is checked, not the records' contents.
    if (!area || area_length / SOURCE_INFO_LIST::RECORD_SIZE < count) {
        reportBadRecords(location);
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // Widened before multiplying, so the offset is computed in size_t rather than 32 bits.
        list->addView(area + std::size_t{i} * SOURCE_INFO_LIST::RECORD_SIZE);
        if (statusFailed()) {
            list->removeAll();
            return;
        }
    }
}
