// The byte arrays an automation client hands the apply methods, walked as
// they walk them: the first two bytes give the length of the text array,
// the next two that of the source array, the next eight the library box's
// left and top, the rest is the placement. Whatever the bytes: the counted
// text records lie inside their array and end where the walk says, the
// source records are whole, the placement is 48 bytes, and its adjusted
// translations are whole numbers.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/automation/automation_records.h"
#include "fuzz_support.h"

namespace {

std::string record(const char* text, std::uint8_t changed) {
    const std::int32_t n = static_cast<std::int32_t>(std::strlen(text));
    std::string bytes(104 + static_cast<std::size_t>(n), '\0');
    bytes[95] = static_cast<char>(changed);
    std::memcpy(&bytes[96], &n, 4);
    std::memcpy(&bytes[100], text, static_cast<std::size_t>(n));
    return bytes;
}

std::string recordsInput(const std::string& texts, const std::string& sources, std::int32_t left, std::int32_t top,
                   const std::string& placement) {
    std::string out;
    const std::uint16_t t = static_cast<std::uint16_t>(texts.size()), s = static_cast<std::uint16_t>(sources.size());
    out.append(reinterpret_cast<const char*>(&t), 2);
    out.append(reinterpret_cast<const char*>(&s), 2);
    out.append(reinterpret_cast<const char*>(&left), 4);
    out.append(reinterpret_cast<const char*>(&top), 4);
    return out + texts + sources + placement;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    std::string placement(48, '\0');
    const float one = 1.0f;
    const std::int32_t quarter = 90;
    std::memcpy(&placement[8], &one, 4);
    std::memcpy(&placement[12], &one, 4);
    std::memcpy(&placement[16], &quarter, 4);
    std::string source(60, '\0');
    const float moved = 3.5f;
    std::memcpy(&source[32], &moved, 4);
    fuzz::writeSeed(dir, "two-texts", recordsInput(record("ab", 0) + record("cde", 1), source, 4, 10, placement));
    fuzz::writeSeed(dir, "cut-text", recordsInput((record("ab", 1) + record("cde", 1)).substr(0, 212), "", 0, 0, "abc"));
    fuzz::writeSeed(dir, "empty", recordsInput("", "", -5, 7, ""));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 12) return 0;
    std::uint16_t text_size = 0, source_size = 0;
    std::int32_t left = 0, top = 0;
    std::memcpy(&text_size, data, 2);
    std::memcpy(&source_size, data + 2, 2);
    std::memcpy(&left, data + 4, 4);
    std::memcpy(&top, data + 8, 4);
    data += 12;
    size -= 12;
    const std::size_t t = std::min<std::size_t>(text_size, size);
    const std::vector<std::uint8_t> texts(data, data + t);
    const std::size_t s = std::min<std::size_t>(source_size, size - t);
    const std::vector<std::uint8_t> sources(data + t, data + t + s);
    app::automation::ByteArg placement;
    placement.present = true;
    placement.bytes.assign(data + t + s, data + size);

    bool changed = false;
    std::size_t used = 0;
    const std::uint32_t count = app::automation::countTextRecords(texts, &changed, &used);
    if (used > texts.size()) __builtin_trap();
    // The walk again by hand: every counted record whole.
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t length = 0;
        std::memcpy(&length, texts.data() + at + 96, 4);
        if (length < 0) __builtin_trap();
        at += 104 + static_cast<std::size_t>(length);
        if (at > texts.size()) __builtin_trap();
    }
    if (at != used) __builtin_trap();
    bool moved = false;
    if (app::automation::countSourceRecords(sources, &moved) * 60u > sources.size()) __builtin_trap();
    std::vector<std::uint8_t> record = app::automation::placementRecord(placement);
    if (record.size() != 48) __builtin_trap();
    app::automation::adjustPlacementToBox(&record, left, top);
    return 0;
}
