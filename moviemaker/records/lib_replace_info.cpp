#include "moviemaker/records/lib_replace_info.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/archive.h"

CLibReplaceInfo::~CLibReplaceInfo() {
    delete[] text_groups;
    // The array can be null while its count is not zero, after a failed allocation, so the pointer
    // is tested before the loop trusts the count.
    if (source_infos)
        for (std::int32_t i = 0; i < source_info_count; ++i) delete source_infos[i];
    delete[] source_infos;
    // Only the array itself is freed; what its entries point to belongs to someone else.
    delete[] pointers;
}

// Frees the previous groups first, so pointers into them end here. The count takes n even when the
// result is null; callers must test the returned pointer.
CTextInfoExt* CLibReplaceInfo::AllocTextGroups(std::int32_t n) {
    text_group_count = n;
    delete[] text_groups;
    text_groups = n > 0 ? new (std::nothrow) CTextInfoExt[static_cast<std::size_t>(n)] : nullptr;
    return text_groups;
}

CSourceInfoExt** CLibReplaceInfo::AllocSourceInfos(std::int32_t n) {
    // The old entries are deleted while source_info_count still describes them, which is why the
    // new count is stored only afterwards.
    if (source_infos)
        for (std::int32_t i = 0; i < source_info_count; ++i) delete source_infos[i];
    delete[] source_infos;
    source_infos = nullptr;
    source_info_count = n;
    if (n <= 0) return nullptr;
    source_infos = new (std::nothrow) CSourceInfoExt*[static_cast<std::size_t>(n)]();
    if (!source_infos) return nullptr;
    for (std::int32_t i = 0; i < n; ++i) {
        source_infos[i] = new (std::nothrow) CSourceInfoExt;
        if (!source_infos[i]) {
            // Undoes a partial fill: if entry 2 of 3 fails, entries 0 and 1 are deleted, then the
            // array, and the pointer is left null.
            for (std::int32_t k = 0; k < i; ++k) delete source_infos[k];
            delete[] source_infos;
            source_infos = nullptr;
            return nullptr;
        }
    }
    return source_infos;
}

void** CLibReplaceInfo::AllocPointerArray(std::int32_t n) {
    pointer_count = n;
    delete[] pointers;
    // The trailing parentheses start the entries as null.
    pointers = n > 0 ? new (std::nothrow) void*[static_cast<std::size_t>(n)]() : nullptr;
    return pointers;
}

namespace {

// A record is 104 bytes plus its text length. The length sits at 96 and the text starts at 100, so
// a 5-byte text makes 109 bytes, with 4 left after the text.
constexpr std::size_t TEXT_FIXED = 104;
constexpr std::size_t TEXT_LENGTH_AT = 96;
constexpr std::size_t TEXT_AT = 100;

// Assembling single bytes makes the result independent of the machine's byte order and of
// alignment: 68 00 00 00 in hex reads as 104.
std::uint32_t viewU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

void putU32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void putU16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

// Copies the bit pattern without converting the number; 1.0f gives 0x3F800000.
std::uint32_t floatBits(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

// Relies on the record being as long as its length field says, which loading checks. Without a
// record the text is empty.
std::string CTextInfoExt::viewText() const {
    if (!group.record) return {};
    const std::uint32_t n = viewU32(group.record + TEXT_LENGTH_AT);
    const char* text = reinterpret_cast<const char*>(group.record + TEXT_AT);
    // The text ends at its length or at its terminator, whichever is first.
    std::size_t length = 0;
    while (length < n && text[length] != '\0') ++length;
    return std::string(text, length);
}

bool CTextInfoExt::Serialize(platform::Archive& ar) {
    if (ar.isStoring()) {
        const std::uint32_t n = group.record ? viewU32(group.record + TEXT_LENGTH_AT) : 0;
        // The leading length covers the fixed part too: 109 for a 5-byte text.
        ar.writeI32(static_cast<std::int32_t>(n + TEXT_FIXED));
        if (group.record) {
            ar.writeBytes(group.record, n + TEXT_FIXED);
        } else {
            // All zeros means a text length of 0, which agrees with the leading 104 and so passes
            // the loader's check.
            const std::uint8_t zeros[TEXT_FIXED] = {};
            ar.writeBytes(zeros, TEXT_FIXED);
        }
        ar.writeU8(group.identical);
        ar.writeI16(static_cast<std::int16_t>(group.count));
        // Missing positions are written as zeros, so the number of entries still matches the count
        // before them.
        for (std::uint16_t i = 0; i < group.count; ++i) ar.writeI32(group.positions ? group.positions[i] : 0);
        return true;
    }
    // The old contents go first and the new ones are attached only at the end, so a failed load
    // leaves no record, no positions and a count of 0.
    delete[] group.record;
    delete[] group.positions;
    group.record = nullptr;
    group.positions = nullptr;
    group.count = 0;
    std::int32_t length = 0;
    if (!ar.readI32(length)) return false;
    // This also turns away negative lengths, before the casts to an unsigned size below.
    if (length < static_cast<std::int32_t>(TEXT_FIXED)) return ar.fail(platform::ArchiveError::BadFormat);
    // Comparing with the bytes left before allocating keeps a damaged length from asking for a
    // huge block.
    if (static_cast<std::size_t>(length) > ar.bytesLeft()) return ar.fail(platform::ArchiveError::EndOfFile);
    std::unique_ptr<std::uint8_t[]> record(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(length)]);
    if (!record) return ar.fail(platform::ArchiveError::EndOfFile);
    if (!ar.readBytes(record.get(), static_cast<std::size_t>(length))) return false;
    // Both lengths must agree exactly, since viewText and storing later go by the one inside the
    // record.
    if (viewU32(record.get() + TEXT_LENGTH_AT) != static_cast<std::uint32_t>(length) - TEXT_FIXED)
        return ar.fail(platform::ArchiveError::BadFormat);
    std::uint8_t identical = 0;
    std::int16_t count = 0;
    if (!ar.readU8(identical) || !ar.readI16(count)) return false;
    if (count < 0) return ar.fail(platform::ArchiveError::BadFormat);
    // Each position takes 4 bytes; dividing what is left avoids a multiplication, so 10 positions
    // need at least 40 bytes.
    if (static_cast<std::size_t>(count) > ar.bytesLeft() / 4) return ar.fail(platform::ArchiveError::EndOfFile);
    std::unique_ptr<std::int32_t[]> positions;
    if (count > 0) {
        positions.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(count)]);
        if (!positions) return ar.fail(platform::ArchiveError::EndOfFile);
        for (std::int16_t i = 0; i < count; ++i)
            if (!ar.readI32(positions[static_cast<std::size_t>(i)])) return false;
    }
    // Nothing can fail any more, so ownership passes from the smart pointers to the group; the
    // early returns above free their blocks by themselves.
    group.record = record.release();
    group.identical = identical;
    group.count = static_cast<std::uint16_t>(count);
    group.positions = positions.release();
    return true;
}

// Only part of the record is archived, 34 bytes: four box values, a 16-bit slot, and two frames
// and two times of 4 bytes each. Loading must read them in this same order.
bool CSourceInfoExt::Serialize(platform::Archive& ar) {
    if (ar.isStoring()) {
        std::uint8_t zeros[RECORD_SIZE] = {};
        const std::uint8_t* r = record_ ? record_ : zeros;
        for (int i = 0; i < 4; ++i) ar.writeU32(viewU32(r + FOUND_BOX_OFFSET + 4 * i));
        ar.writeU16(static_cast<std::uint16_t>(r[SLOT_FOUND_OFFSET] | (r[SLOT_FOUND_OFFSET + 1] << 8)));
        ar.writeU32(viewU32(r + FIRST_FRAME_OFFSET));
        ar.writeU32(viewU32(r + LAST_FRAME_OFFSET));
        ar.writeU32(viewU32(r + START_TIME_OFFSET));
        ar.writeU32(viewU32(r + END_TIME_OFFSET));
        return true;
    }
    setRecord(nullptr);
    std::uint32_t box[4] = {};
    std::uint16_t slot = 0;
    std::uint32_t first = 0, last = 0, start = 0, end = 0;
    for (std::uint32_t& b : box)
        if (!ar.readU32(b)) return false;
    if (!ar.readU16(slot) || !ar.readU32(first) || !ar.readU32(last) || !ar.readU32(start) || !ar.readU32(end))
        return false;
    // The parentheses zero the block, so fields not set below stay 0.
    auto* r = new (std::nothrow) std::uint8_t[RECORD_SIZE]();
    if (!r) return ar.fail(platform::ArchiveError::EndOfFile);
    putU32(r + 0, floatBits(1.0f));
    putU32(r + 4, floatBits(1.0f));
    // The archive holds only the found box and slot; the wanted ones start out equal to them.
    for (int i = 0; i < 4; ++i) {
        putU32(r + FOUND_BOX_OFFSET + 4 * i, box[i]);
        putU32(r + WANTED_BOX_OFFSET + 4 * i, box[i]);
    }
    putU16(r + SLOT_FOUND_OFFSET, slot);
    putU16(r + SLOT_WANTED_OFFSET, slot);
    // The tag and entity aren't archived either and start with all bits set.
    putU16(r + TAG_OFFSET, 0xFFFF);
    putU32(r + ENTITY_OFFSET, 0xFFFFFFFFu);
    putU32(r + FIRST_FRAME_OFFSET, first);
    putU32(r + LAST_FRAME_OFFSET, last);
    putU32(r + START_TIME_OFFSET, start);
    putU32(r + END_TIME_OFFSET, end);
    record_ = r;
    return true;
}
