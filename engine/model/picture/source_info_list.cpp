// Source records in their fixed byte layout, and their list.
#include "engine/model/picture/source_info_list.h"

#include <bit>
#include <cmath>
#include <new>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/status_stack.h"

namespace {

constexpr const char* LOC_ADD_BEFORE = "SOURCE_INFO_LIST::addBefore( )";
constexpr const char* LOC_ADD_AT_END = "SOURCE_INFO_LIST::addAtEnd( )";

}  // namespace

float SOURCE_INFO::viewFloat(std::int32_t offset) const noexcept { return std::bit_cast<float>(getU32(bytes + offset)); }
void SOURCE_INFO::setFloat(std::int32_t offset, float value) noexcept {
    putU32(bytes + offset, std::bit_cast<std::uint32_t>(value));
}
std::int16_t SOURCE_INFO::viewInt16(std::int32_t offset) const noexcept { return getI16(bytes + offset); }
void SOURCE_INFO::setInt16(std::int32_t offset, std::int16_t value) noexcept { putU16(bytes + offset, value); }
std::int32_t SOURCE_INFO::viewInt32(std::int32_t offset) const noexcept { return getI32(bytes + offset); }
void SOURCE_INFO::setInt32(std::int32_t offset, std::int32_t value) noexcept { putU32(bytes + offset, value); }

void SOURCE_INFO::make(float top, float left, float right, float bottom, std::int16_t slot) noexcept {
    size = SIZE;
    for (std::uint8_t& b : bytes) b = 0;
    setFloat(0, 1.0f);
    setFloat(4, 1.0f);
    const float box[4] = {top, left, right, bottom};
    for (int i = 0; i < 4; ++i) {
        setFloat(BOX_FOUND + 4 * i, box[i]);
        setFloat(BOX_WANTED + 4 * i, box[i]);
    }
    setInt16(SLOT_FOUND, slot);
    setInt16(SLOT_WANTED, slot);
    setInt16(TAG, -1);
    setInt32(OP_ID, -1);
}

void SOURCE_INFO::make(float top, float left, float right, float bottom, std::int16_t slot, std::int32_t first_frame,
                       std::int32_t last_frame) noexcept {
    make(top, left, right, bottom, slot);
    size = ANIMATION_SIZE;
    setInt32(FIRST_FRAME, first_frame);
    setInt32(LAST_FRAME, last_frame);
    setFloat(TIME, -1.0f);
}

Boolean SOURCE_INFO::isBoxChanged() const noexcept {
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(viewFloat(BOX_WANTED + 4 * i) - viewFloat(BOX_FOUND + 4 * i)) > BOX_TOLERANCE) return TRUE;
    }
    return FALSE;
}

SOURCE_INFO_LIST::~SOURCE_INFO_LIST() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (LINKED_LIST::viewFirst(&member, &found); found; LINKED_LIST::viewNext(&member, &found)) {
        delete static_cast<SOURCE_INFO*>(member);
    }
    removeAll();
    if (statusFailed()) clearError();
}

void SOURCE_INFO_LIST::add(SOURCE_INFO* record, bool at_end, const char* location) {
    ENGINE_ROUTINE;
    if (!record) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    if (at_end) {
        LINKED_LIST::addAtEnd(record);
    } else {
        LINKED_LIST::addBefore(record);
    }
    if (statusFailed()) delete record;
}

void SOURCE_INFO_LIST::addBefore(float top, float left, float right, float bottom, std::int16_t slot) {
    auto* record = new (std::nothrow) SOURCE_INFO;
    if (record) record->make(top, left, right, bottom, slot);
    add(record, false, LOC_ADD_BEFORE);
}

void SOURCE_INFO_LIST::addBefore(float top, float left, float right, float bottom, std::int16_t slot,
                                 std::int32_t first_frame, std::int32_t last_frame) {
    auto* record = new (std::nothrow) SOURCE_INFO;
    if (record) record->make(top, left, right, bottom, slot, first_frame, last_frame);
    add(record, false, LOC_ADD_BEFORE);
}

void SOURCE_INFO_LIST::addAtEnd(float top, float left, float right, float bottom, std::int16_t slot) {
    auto* record = new (std::nothrow) SOURCE_INFO;
    if (record) record->make(top, left, right, bottom, slot);
    add(record, true, LOC_ADD_AT_END);
}

void SOURCE_INFO_LIST::addAtEnd(float top, float left, float right, float bottom, std::int16_t slot,
                                std::int32_t first_frame, std::int32_t last_frame) {
    auto* record = new (std::nothrow) SOURCE_INFO;
    if (record) record->make(top, left, right, bottom, slot, first_frame, last_frame);
    add(record, true, LOC_ADD_AT_END);
}

void SOURCE_INFO_LIST::viewFirst(SOURCE_INFO** record, Boolean* found) {
    LL_Member member = nullptr;
    LINKED_LIST::viewFirst(&member, found);
    *record = *found ? static_cast<SOURCE_INFO*>(member) : nullptr;
}

void SOURCE_INFO_LIST::viewNext(SOURCE_INFO** record, Boolean* found) {
    LL_Member member = nullptr;
    LINKED_LIST::viewNext(&member, found);
    *record = *found ? static_cast<SOURCE_INFO*>(member) : nullptr;
}
