// SOURCE_INFO_LIST: making, viewing and placing source records.
#include "engine/model/picture/source_info_list.h"

#include <bit>
#include <cstring>
#include <new>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/status_stack.h"

namespace {

constexpr const char* LOC_ADD_AT_END = "SOURCE_INFO_LIST::addAtEnd( )";

void putFloat(std::uint8_t* at, float value) noexcept { putU32(at, std::bit_cast<std::uint32_t>(value)); }

}  // namespace

void SOURCE_INFO_LIST::append(std::size_t size, float top, float left, float right, float bottom,
                              std::int16_t slot, std::int32_t first_frame, std::int32_t last_frame) {
    ENGINE_ROUTINE;
    std::unique_ptr<std::uint8_t[]> record(new (std::nothrow) std::uint8_t[size]);
    if (!record) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD_AT_END);
        return;
    }
    std::uint8_t* r = record.get();
    std::memset(r, 0, size);
    putFloat(r + X_SCALE_OFFSET, 1.0f);
    putFloat(r + Y_SCALE_OFFSET, 1.0f);
    const float box[4] = {top, left, right, bottom};
    for (int i = 0; i < 4; ++i) {
        putFloat(r + FOUND_BOX_OFFSET + 4 * i, box[i]);
        putFloat(r + WANTED_BOX_OFFSET + 4 * i, box[i]);
    }
    putU16(r + SLOT_FOUND_OFFSET, static_cast<std::uint16_t>(slot));
    putU16(r + SLOT_WANTED_OFFSET, static_cast<std::uint16_t>(slot));
    putU16(r + TAG_OFFSET, 0xFFFFu);
    putU32(r + OP_ID_OFFSET, 0xFFFFFFFFu);
    if (size == ANIMATION_RECORD_SIZE) {
        putU32(r + 60, static_cast<std::uint32_t>(first_frame));
        putU32(r + 64, static_cast<std::uint32_t>(last_frame));
        putFloat(r + 72, -1.0f);
    }
    try {
        owned_.reserve(owned_.size() + 1);
        records_.push_back(r);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD_AT_END);
        return;
    }
    owned_.push_back(std::move(record));
}

void SOURCE_INFO_LIST::addAtEnd(float top, float left, float right, float bottom, std::int16_t slot) {
    append(RECORD_SIZE, top, left, right, bottom, slot, 0, 0);
}

void SOURCE_INFO_LIST::addAtEnd(float top, float left, float right, float bottom, std::int16_t slot,
                                std::int32_t first_frame, std::int32_t last_frame) {
    append(ANIMATION_RECORD_SIZE, top, left, right, bottom, slot, first_frame, last_frame);
}

void SOURCE_INFO_LIST::addView(std::uint8_t* record) {
    ENGINE_ROUTINE;
    try {
        records_.push_back(record);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD_AT_END);
    }
}

void SOURCE_INFO_LIST::removeAll() noexcept {
    records_.clear();
    owned_.clear();
}

void SOURCE_INFO_LIST::setPlacementOfAll(float x_scale, float y_scale, float x_offset, float y_offset) noexcept {
    for (std::uint8_t* r : records_) {
        putFloat(r + X_SCALE_OFFSET, x_scale);
        putFloat(r + Y_SCALE_OFFSET, y_scale);
        putFloat(r + X_OFFSET_OFFSET, x_offset);
        putFloat(r + Y_OFFSET_OFFSET, y_offset);
    }
}
