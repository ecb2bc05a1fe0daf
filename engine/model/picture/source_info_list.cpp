// SOURCE_INFO_LIST: making, viewing and placing source records.
#include "engine/model/picture/source_info_list.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/status_stack.h"

namespace {

constexpr const char* LOC_ADD_AT_END = "SOURCE_INFO_LIST::addAtEnd( )";
constexpr const char* LOC_ADD_BEFORE = "SOURCE_INFO_LIST::addBefore( )";

void putFloat(std::uint8_t* at, float value) noexcept { putU32(at, std::bit_cast<std::uint32_t>(value)); }

}  // namespace

// Behind all four public forms. The size alone selects the form: with 60 bytes the two frame
// arguments are ignored, and with 76 they are written and the record is also noted in frame_form_.
void SOURCE_INFO_LIST::insert(std::size_t position, std::size_t size, float top, float left, float right,
                              float bottom, std::int16_t slot, std::int32_t first_frame, std::int32_t last_frame,
                              const char* location) {
    ENGINE_ROUTINE;
    // The unique_ptr holds the record until the last line, so each early return frees it.
    std::unique_ptr<std::uint8_t[]> record(new (std::nothrow) std::uint8_t[size]);
    if (!record) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    std::uint8_t* r = record.get();
    // Zeroing covers the fields not written below: both offsets, the reserved bytes and, in the
    // long form, the four bytes at 68.
    std::memset(r, 0, size);
    putFloat(r + X_SCALE_OFFSET, 1.0f);
    putFloat(r + Y_SCALE_OFFSET, 1.0f);
    // The array order is the stored order. For i = 2 the right edge goes to byte 24 of the box
    // found and byte 40 of the box wanted.
    const float box[4] = {top, left, right, bottom};
    for (int i = 0; i < 4; ++i) {
        putFloat(r + FOUND_BOX_OFFSET + 4 * i, box[i]);
        putFloat(r + WANTED_BOX_OFFSET + 4 * i, box[i]);
    }
    putU16(r + SLOT_FOUND_OFFSET, static_cast<std::uint16_t>(slot));
    putU16(r + SLOT_WANTED_OFFSET, static_cast<std::uint16_t>(slot));
    // All bits set reads back as -1 through viewInt16, and the entity id below does the same
    // through viewInt32.
    putU16(r + TAG_OFFSET, 0xFFFFu);
    putU32(r + OP_ID_OFFSET, 0xFFFFFFFFu);
    if (size == ANIMATION_RECORD_SIZE) {
        putU32(r + 60, static_cast<std::uint32_t>(first_frame));
        putU32(r + 64, static_cast<std::uint32_t>(last_frame));
        putFloat(r + 72, -1.0f);
    }
    try {
        // Room in the two side lists is reserved before records_ changes, so the push_backs after
        // the try block cannot throw. If any of the three steps runs out of memory, no list has
        // gained an entry and the new record is freed.
        owned_.reserve(owned_.size() + 1);
        if (size == ANIMATION_RECORD_SIZE) frame_form_.reserve(frame_form_.size() + 1);
        // The position is clamped to the count: with 3 records, position 7 inserts at index 3, the
        // end.
        records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(std::min(position, records_.size())), r);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    if (size == ANIMATION_RECORD_SIZE) frame_form_.push_back(r);
    // Moving the unique_ptr hands over ownership without moving the bytes, so the raw pointers
    // already in records_ and frame_form_ stay valid.
    owned_.push_back(std::move(record));
}

void SOURCE_INFO_LIST::addAtEnd(float top, float left, float right, float bottom, std::int16_t slot) {
    insert(records_.size(), RECORD_SIZE, top, left, right, bottom, slot, 0, 0, LOC_ADD_AT_END);
}

void SOURCE_INFO_LIST::addAtEnd(float top, float left, float right, float bottom, std::int16_t slot,
                                std::int32_t first_frame, std::int32_t last_frame) {
    insert(records_.size(), ANIMATION_RECORD_SIZE, top, left, right, bottom, slot, first_frame, last_frame,
           LOC_ADD_AT_END);
}

void SOURCE_INFO_LIST::addBefore(std::size_t position, float top, float left, float right, float bottom,
                                 std::int16_t slot) {
    insert(position, RECORD_SIZE, top, left, right, bottom, slot, 0, 0, LOC_ADD_BEFORE);
}

void SOURCE_INFO_LIST::addBefore(std::size_t position, float top, float left, float right, float bottom,
                                 std::int16_t slot, std::int32_t first_frame, std::int32_t last_frame) {
    insert(position, ANIMATION_RECORD_SIZE, top, left, right, bottom, slot, first_frame, last_frame,
           LOC_ADD_BEFORE);
}

// The bytes of a record do not tell its form, so the answer comes from looking up its address in
// frame_form_. An index past the end gives FALSE.
Boolean SOURCE_INFO_LIST::isFrameForm(std::size_t i) const noexcept {
    if (i >= records_.size()) return FALSE;
    return std::find(frame_form_.begin(), frame_form_.end(), records_[i]) != frame_form_.end() ? TRUE : FALSE;
}

// None of these field accessors checks the offset. The caller must keep the whole field inside the
// record, so offsets from 60 on need the 76-byte form.
float SOURCE_INFO_LIST::viewFloat(const std::uint8_t* record, std::size_t offset) noexcept {
    return std::bit_cast<float>(getU32(record + offset));
}
void SOURCE_INFO_LIST::setFloat(std::uint8_t* record, std::size_t offset, float value) noexcept {
    putFloat(record + offset, value);
}
std::int16_t SOURCE_INFO_LIST::viewInt16(const std::uint8_t* record, std::size_t offset) noexcept {
    return static_cast<std::int16_t>(getU16(record + offset));
}
void SOURCE_INFO_LIST::setInt16(std::uint8_t* record, std::size_t offset, std::int16_t value) noexcept {
    putU16(record + offset, static_cast<std::uint16_t>(value));
}
std::int32_t SOURCE_INFO_LIST::viewInt32(const std::uint8_t* record, std::size_t offset) noexcept {
    return static_cast<std::int32_t>(getU32(record + offset));
}
void SOURCE_INFO_LIST::setInt32(std::uint8_t* record, std::size_t offset, std::int32_t value) noexcept {
    putU32(record + offset, static_cast<std::uint32_t>(value));
}
// The floats lie 4 bytes apart: offset 16 reads bytes 16, 20, 24 and 28 into box[0] to box[3].
void SOURCE_INFO_LIST::viewBox(const std::uint8_t* record, std::size_t offset, float box[4]) noexcept {
    for (int i = 0; i < 4; ++i) box[i] = viewFloat(record, offset + 4 * static_cast<std::size_t>(i));
}
void SOURCE_INFO_LIST::setBox(std::uint8_t* record, std::size_t offset, const float box[4]) noexcept {
    for (int i = 0; i < 4; ++i) setFloat(record, offset + 4 * static_cast<std::size_t>(i), box[i]);
}

// Stores the pointer alone, so the caller's bytes must outlive their place in the list. The
// pointer must not be null, since setPlacementOfAll writes through it.
void SOURCE_INFO_LIST::addView(std::uint8_t* record) {
    ENGINE_ROUTINE;
    try {
        records_.push_back(record);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD_AT_END);
    }
}

// Pointers to owned records obtained from viewAt are dead after this. frame_form_ has to be
// emptied too: a later record could be allocated at an old address and be taken for the long form.
void SOURCE_INFO_LIST::removeAll() noexcept {
    records_.clear();
    owned_.clear();
    frame_form_.clear();
}

// Writes into viewed records as well, which changes the caller's own bytes. Records added
// afterwards start again with scale 1 and offset 0.
void SOURCE_INFO_LIST::setPlacementOfAll(float x_scale, float y_scale, float x_offset, float y_offset) noexcept {
    for (std::uint8_t* r : records_) {
        putFloat(r + X_SCALE_OFFSET, x_scale);
        putFloat(r + Y_SCALE_OFFSET, y_scale);
        putFloat(r + X_OFFSET_OFFSET, x_offset);
        putFloat(r + Y_OFFSET_OFFSET, y_offset);
    }
}
