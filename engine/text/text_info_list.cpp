/*
 * Builds, compares, groups and unpacks text info records, each a single byte block with fixed
 * fields followed by the text. Records enter the list through addATextInfo or addACopy, and the
 * list owns them from then on. Grouping takes a snapshot of the record pointers, maps each record
 * to the first one with the same key, and gives every group its own copy, so groups can be edited
 * apart from the list. expandGroups goes the other way, from groups to one packed buffer, and
 * reads nothing from the list. countDistinct gives the number of groups that groupInto needs.
 */
#include "engine/text/text_info_list.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/core/byte_order.h"

namespace {

using L = TEXTINFO_LAYOUT;

// The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and negative values survive the
// round trip through getI32.
void putI32(std::uint8_t* at, std::int32_t value) noexcept { putU32(at, static_cast<std::uint32_t>(value)); }

constexpr const char* LOC_CREATE = "TEXTINFO_LIST::createATextInfo( )";
constexpr const char* LOC_GROUP = "TEXTINFO_LIST::groupInto( )";
constexpr const char* LOC_EXPAND = "TEXTINFO_LIST::expandGroups( )";

// Bounded to 63 bytes, so a face field without a NUL does not run on into the style field.
std::size_t faceLength(const std::uint8_t* record) noexcept {
    return strnlen(reinterpret_cast<const char*>(record + L::FACE_NAME_OFFSET), L::FACE_NAME_SIZE - 1);
}

// A negative stored length counts as 0; cast directly to size_t it would become a huge size in
// recordSize and in the comparisons.
std::size_t textLength(const std::uint8_t* record) noexcept {
    const std::int32_t length = getI32(record + L::TEXT_LENGTH_OFFSET);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

// The key's bytes in one string (face, NUL, the four key fields, text).
std::string keyOf(const std::uint8_t* r) {
    std::string key(reinterpret_cast<const char*>(r + L::FACE_NAME_OFFSET), faceLength(r));
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(r + L::STYLE_OFFSET), 4);
    key.append(reinterpret_cast<const char*>(r + L::ANGLE_OFFSET), 4);
    key.append(reinterpret_cast<const char*>(r + L::ALIGNMENT_OFFSET), 4);
    key.push_back(static_cast<char>(r[L::VERTICAL_OFFSET]));
    key.append(reinterpret_cast<const char*>(r + L::TEXT_OFFSET), textLength(r));
    return key;
}

}  // namespace

// Records are freed while the nodes that point to them still exist, since the base class
// destructor runs after this body.
TEXTINFO_LIST::~TEXTINFO_LIST() {
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (viewFirst(&member, &found); found; viewNext(&member, &found)) delete[] static_cast<std::uint8_t*>(member);
}

std::size_t TEXTINFO_LIST::recordSize(const std::uint8_t* record) noexcept {
    return L::FIXED_SIZE + L::PACKED_EXTRA + textLength(record);
}

// The lengths are compared before the bytes, so memcmp stays within the shorter record. Bytes
// after the face's NUL are ignored.
bool TEXTINFO_LIST::sameKey(const std::uint8_t* a, const std::uint8_t* b) noexcept {
    const std::size_t fa = faceLength(a), fb = faceLength(b);
    const std::size_t ta = textLength(a), tb = textLength(b);
    return fa == fb && std::memcmp(a + L::FACE_NAME_OFFSET, b + L::FACE_NAME_OFFSET, fa) == 0 &&
           std::memcmp(a + L::STYLE_OFFSET, b + L::STYLE_OFFSET, 4) == 0 &&
           std::memcmp(a + L::ANGLE_OFFSET, b + L::ANGLE_OFFSET, 4) == 0 &&
           std::memcmp(a + L::ALIGNMENT_OFFSET, b + L::ALIGNMENT_OFFSET, 4) == 0 &&
           a[L::VERTICAL_OFFSET] == b[L::VERTICAL_OFFSET] && ta == tb &&
           std::memcmp(a + L::TEXT_OFFSET, b + L::TEXT_OFFSET, ta) == 0;
}

// Stricter than sameKey: two records of one group may still differ here, for example in size or
// owner.
bool TEXTINFO_LIST::sameFields(const std::uint8_t* a, const std::uint8_t* b) noexcept {
    const std::size_t fa = faceLength(a), fb = faceLength(b);
    const std::size_t ta = textLength(a), tb = textLength(b);
    // Owner to line spacing, the four flag bytes and the length: bytes 0..3
    // and 68..99 compared whole; the face and the text by their lengths.
    return fa == fb && std::memcmp(a + L::FACE_NAME_OFFSET, b + L::FACE_NAME_OFFSET, fa) == 0 &&
           std::memcmp(a, b, 4) == 0 &&
           std::memcmp(a + L::STYLE_OFFSET, b + L::STYLE_OFFSET, L::TEXT_OFFSET - L::STYLE_OFFSET) == 0 &&
           ta == tb && std::memcmp(a + L::TEXT_OFFSET, b + L::TEXT_OFFSET, ta) == 0;
}

std::uint8_t* TEXTINFO_LIST::copyRecord(const std::uint8_t* record) noexcept {
    // The text is cut at its first NUL and the stored length follows: a record with length 10 and
    // a NUL at text byte 4 is copied with length 4, in 108 bytes.
    const std::size_t text = strnlen(reinterpret_cast<const char*>(record + L::TEXT_OFFSET), textLength(record));
    auto* copy = new (std::nothrow) std::uint8_t[L::FIXED_SIZE + L::PACKED_EXTRA + text]();
    if (!copy) return nullptr;
    std::memcpy(copy, record, L::FIXED_SIZE);
    // The field is cleared and the name written again, so bytes left behind the NUL in the source
    // do not reach the copy.
    std::memset(copy + L::FACE_NAME_OFFSET, 0, L::FACE_NAME_SIZE);
    std::memcpy(copy + L::FACE_NAME_OFFSET, record + L::FACE_NAME_OFFSET, faceLength(record));
    putI32(copy + L::TEXT_LENGTH_OFFSET, static_cast<std::int32_t>(text));
    std::memcpy(copy + L::TEXT_OFFSET, record + L::TEXT_OFFSET, text);
    return copy;
}

// The caller owns *out and frees it with delete[]. The block is allocated zeroed, which ends both
// the cut face name and the text with NULs: "Hello" has length 5 and takes 109 bytes.
void TEXTINFO_LIST::createATextInfo(std::int32_t owner, const char* face_name, std::int32_t style, std::int32_t size,
                                    std::int32_t angle, std::int32_t alignment, std::int32_t letter_spacing,
                                    std::int32_t line_spacing, std::uint8_t fit, std::uint8_t antialias,
                                    std::uint8_t vertical, std::uint8_t replace, const char* text,
                                    std::uint8_t** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    const std::size_t length = text ? std::strlen(text) : 0;
    auto* r = new (std::nothrow) std::uint8_t[length + L::FIXED_SIZE + L::PACKED_EXTRA]();
    if (!r) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
        return;
    }
    putI32(r + L::TEXT_LENGTH_OFFSET, static_cast<std::int32_t>(length));
    putI32(r + L::OWNER_OFFSET, owner);
    if (face_name) std::memcpy(r + L::FACE_NAME_OFFSET, face_name, strnlen(face_name, L::FACE_NAME_SIZE - 1));
    putI32(r + L::STYLE_OFFSET, style);
    putI32(r + L::FONT_SIZE_OFFSET, size);
    putI32(r + L::ANGLE_OFFSET, angle);
    putI32(r + L::ALIGNMENT_OFFSET, alignment);
    putI32(r + L::LETTER_SPACING_OFFSET, letter_spacing);
    putI32(r + L::LINE_SPACING_OFFSET, line_spacing);
    r[L::FIT_OFFSET] = fit;
    r[L::ANTIALIAS_OFFSET] = antialias;
    r[L::VERTICAL_OFFSET] = vertical;
    r[L::REPLACE_OFFSET] = replace;
    if (length) std::memcpy(r + L::TEXT_OFFSET, text, length);
    *out = r;
}

void TEXTINFO_LIST::addATextInfo(std::int32_t owner, const char* face_name, std::int32_t style, std::int32_t size,
                                 std::int32_t angle, std::int32_t alignment, std::int32_t letter_spacing,
                                 std::int32_t line_spacing, std::uint8_t fit, std::uint8_t antialias,
                                 std::uint8_t vertical, std::uint8_t replace, const char* text) {
    ENGINE_ROUTINE;
    std::uint8_t* record = nullptr;
    createATextInfo(owner, face_name, style, size, angle, alignment, letter_spacing, line_spacing, fit, antialias,
                    vertical, replace, text, &record);
    // createATextInfo has already reported the failure.
    if (!record) return;
    addAtEnd(record);
    // Ownership passes to the list only when the append succeeds; otherwise the record is freed
    // here. This reads the overall status, so the method expects to be entered without a pending
    // failure.
    if (statusFailed()) delete[] record;
}

void TEXTINFO_LIST::addACopy(const std::uint8_t* record) {
    ENGINE_ROUTINE;
    std::uint8_t* copy = copyRecord(record);
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
        return;
    }
    addAtEnd(copy);
    if (statusFailed()) delete[] copy;
}

// The pointer is a view: the list keeps the record, and callers copy it if they need it after the
// list is gone.
std::uint8_t* TEXTINFO_LIST::viewRecordAt(std::int32_t position) {
    if (position < 0 || position >= viewCount()) return nullptr;
    LL_Member member = nullptr;
    viewAt(static_cast<Ordinal>(position), &member);
    return static_cast<std::uint8_t*>(member);
}

namespace {

// The records in list order, the cursor kept.
std::vector<const std::uint8_t*> recordsOf(TEXTINFO_LIST& list) {
    std::vector<const std::uint8_t*> out;
    out.reserve(static_cast<std::size_t>(list.viewCount()));
    list.pushCursor();
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (list.viewFirst(&member, &found); found; list.viewNext(&member, &found))
        out.push_back(static_cast<const std::uint8_t*>(member));
    list.popCursor();
    return out;
}

// For every record, the index of its first occurrence by key.
std::vector<std::size_t> firstOccurrences(const std::vector<const std::uint8_t*>& records) {
    std::vector<std::size_t> first(records.size());
    std::unordered_map<std::string, std::size_t> seen;
    seen.reserve(records.size());
    // try_emplace leaves an existing entry alone, so a repeated key returns the earlier index.
    // Keys A, B, A give 0, 1, 0; a record is the first of its key exactly when first[i] == i.
    for (std::size_t i = 0; i < records.size(); ++i) first[i] = seen.try_emplace(keyOf(records[i]), i).first->second;
    return first;
}

}  // namespace

void TEXTINFO_LIST::countDistinct(std::int32_t* count) {
    ENGINE_ROUTINE;
    *count = 0;
    try {
        const std::vector<const std::uint8_t*> records = recordsOf(*this);
        const std::vector<std::size_t> first = firstOccurrences(records);
        for (std::size_t i = 0; i < first.size(); ++i)
            if (first[i] == i) ++*count;
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "TEXTINFO_LIST::countDistinct( )");
    }
}

// Runs in stages: find the groups, check the caller's space, allocate, then write. Reported
// failures come before the first write, so the groups keep their old contents. Groups beyond the
// distinct count are not touched.
void TEXTINFO_LIST::groupInto(TEXT_GROUP* const* groups, std::size_t group_count) {
    ENGINE_ROUTINE;
    std::vector<const std::uint8_t*> records;
    std::vector<std::size_t> first;
    try {
        records = recordsOf(*this);
        first = firstOccurrences(records);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GROUP);
        return;
    }
    // First pass: the member count of every distinct record, in the order
    // of first occurrence.
    std::vector<std::size_t> group_of(records.size());
    std::vector<std::size_t> members;
    try {
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (first[i] == i) {
                group_of[i] = members.size();
                members.push_back(0);
            } else {
                // first[i] is less than i here, so its group number is already set. Keys A, B, A,
                // A give group_of 0, 1, 0, 0 and members 3, 1.
                group_of[i] = group_of[first[i]];
            }
            ++members[group_of[i]];
        }
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GROUP);
        return;
    }
    // With an empty list nothing is reported, even when groups is null.
    if (members.size() > group_count || !groups) {
        if (!members.empty()) reportError(TEXTINFO_SPACE_TOO_SMALL, MSG_TEXTINFO_SPACE_TOO_SMALL, LOC_GROUP);
        return;
    }
    for (std::size_t g = 0; g < members.size(); ++g) {
        // TEXT_GROUP::count has 16 bits: 65535 members fit, while 65536 would wrap to 0.
        if (!groups[g] || members[g] > 0xFFFFu) {
            reportError(TEXTINFO_SPACE_TOO_SMALL, MSG_TEXTINFO_SPACE_TOO_SMALL, LOC_GROUP);
            return;
        }
    }
    // The arrays and the record copies, made before any group is written.
    std::vector<std::int32_t*> arrays(members.size(), nullptr);
    std::vector<std::uint8_t*> copies(members.size(), nullptr);
    bool failed = false;
    for (std::size_t g = 0; g < members.size() && !failed; ++g) {
        arrays[g] = new (std::nothrow) std::int32_t[members[g]];
        failed = arrays[g] == nullptr;
    }
    for (std::size_t i = 0; i < records.size() && !failed; ++i) {
        // Only first occurrences are copied, one for each group.
        if (first[i] != i) continue;
        copies[group_of[i]] = copyRecord(records[i]);
        failed = copies[group_of[i]] == nullptr;
    }
    if (failed) {
        // Entries not reached are still null, and delete[] accepts them.
        for (std::int32_t* a : arrays) delete[] a;
        for (std::uint8_t* c : copies) delete[] c;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GROUP);
        return;
    }
    // Second pass: positions in order, the all-identical byte cleared by a
    // member that differs from the first.
    for (std::size_t g = 0; g < members.size(); ++g) {
        TEXT_GROUP* group = groups[g];
        // Old contents are released, so a group can be filled again. For the same reason its
        // pointers must be null or come from new[].
        delete[] group->positions;
        delete[] group->record;
        group->positions = arrays[g];
        group->record = copies[g];
        group->count = 0;
        group->identical = 1;
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        TEXT_GROUP* group = groups[group_of[i]];
        // count serves as the write position and ends at members[g], the size the array was given.
        // Keys A, B, A, A leave positions 0, 2, 3 in the first group and 1 in the second.
        group->positions[group->count++] = static_cast<std::int32_t>(i);
        if (first[i] != i && !sameFields(records[i], records[first[i]])) group->identical = 0;
    }
}

// Turns the groups round, from positions per group to a group per position, then writes the
// records in position order. Members of a group all receive its record whole, owner and flag bytes
// included. Checks come first, so the buffer is untouched on a reported failure.
void TEXTINFO_LIST::expandGroups(std::int32_t group_count, const TEXT_GROUP* const* groups, std::uint8_t* buffer,
                                 std::size_t buffer_size) {
    ENGINE_ROUTINE;
    if (group_count <= 0) return;
    if (!groups) {
        reportInvalidInvocation(LOC_EXPAND);
        return;
    }
    std::size_t n = 0;
    for (std::int32_t g = 0; g < group_count; ++g) {
        // A group with count 0 may have null positions, but it still needs a record.
        if (!groups[g] || !groups[g]->record || (groups[g]->count > 0 && !groups[g]->positions)) {
            reportInvalidInvocation(LOC_EXPAND);
            return;
        }
        n += groups[g]->count;
    }
    std::vector<const TEXT_GROUP*> owner_of;
    try {
        owner_of.assign(n, nullptr);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_EXPAND);
        return;
    }
    for (std::int32_t g = 0; g < group_count; ++g) {
        for (std::uint16_t k = 0; k < groups[g]->count; ++k) {
            const std::int32_t p = groups[g]->positions[k];
            // There are n positions for n slots; when each is in range and none repeats, every
            // slot is filled and owner_of holds no null below. Positions {0, 2} and {1} pass with
            // n = 3; {0, 2} and {2} fail at the second 2.
            if (p < 0 || static_cast<std::size_t>(p) >= n || owner_of[static_cast<std::size_t>(p)]) {
                reportInvalidInvocation(LOC_EXPAND);
                return;
            }
            owner_of[static_cast<std::size_t>(p)] = groups[g];
        }
    }
    std::size_t total = 0;
    // Sizes come from the record's present length field, so an edited text counts with its new
    // length. Texts of 5 and 3 bytes at positions {0, 2} and {1} need 109 + 107 + 109 = 325 bytes.
    for (const TEXT_GROUP* group : owner_of) total += recordSize(group->record);
    if (total > buffer_size || !buffer) {
        reportError(TEXTINFO_SPACE_TOO_SMALL, MSG_TEXTINFO_SPACE_TOO_SMALL, LOC_EXPAND);
        return;
    }
    std::size_t at = 0;
    for (const TEXT_GROUP* group : owner_of) {
        const std::size_t size = recordSize(group->record);
        // Records are packed without gaps, so a reader steps from one to the next by recordSize.
        // The group's block must really hold that many bytes, whoever allocated it.
        std::memcpy(buffer + at, group->record, size);
        at += size;
    }
}
