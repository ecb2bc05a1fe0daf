// Arbitrary bytes as the rollback journal beside a container whose commit was
// cut short (its write marker set, some pages and the header already new):
// opening the container recovers with the journal. The journal's CRC and end
// magic are stamped anew over every input, so that the parser behind the CRC
// check (identity, bounds, entries) is what the fuzzer reaches. Recovery must
// refuse what does not fit the container, write nothing outside it, and
// leave the file either rolled back or refused.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/core/vl_path.h"
#include "fuzz_support.h"

namespace {

constexpr std::int32_t PAGE_SIZE = 256;
constexpr std::int32_t PAGES = 4;
constexpr std::int32_t CREATION_TIME = 1700000000;

// The container before the commit (four pages "abcd", header "before!!",
// commit counter 1) and as the cut-short commit left it (marker set, counter
// 2, pages 1 and 2 "X", two pages "YZ" added, header "after!!!"). Built
// field by field, so that every run has the same bytes.
std::string containerBefore() {
    std::string b(1024 + PAGES * PAGE_SIZE, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(b.data());
    std::memcpy(p, "Q418FILE", 8);
    putU32(p + 8, 1);
    putU32(p + 12, CREATION_TIME);
    putU32(p + 16, 9);
    putU32(p + 20, PAGE_SIZE);
    putU32(p + 24, 8);
    putU32(p + 40, PAGES);
    putU32(p + 44, 1);
    putU16(p + 54, 0);   // file id
    putU16(p + 56, 1);   // last
    putU32(p + 58, 0);   // base
    putU32(p + 62, 0);   // length
    std::memcpy(p + 66, "before!!", 8);
    for (std::int32_t n = 0; n < PAGES; ++n) std::memset(p + 1024 + n * PAGE_SIZE, 'a' + n, PAGE_SIZE);
    return b;
}

std::string containerCutShort() {
    std::string b = containerBefore();
    b += std::string(PAGE_SIZE, 'Y') + std::string(PAGE_SIZE, 'Z');
    auto* p = reinterpret_cast<std::uint8_t*>(b.data());
    putU32(p + 40, PAGES + 2);
    putU32(p + 44, 2);
    p[48] = 99;
    std::memcpy(p + 66, "after!!!", 8);
    std::memset(p + 1024 + 1 * PAGE_SIZE, 'X', 2 * PAGE_SIZE);
    return b;
}

// A journal of the commit: the old header block and the old pages given.
std::string journalOf(const std::string& before, std::initializer_list<std::int32_t> pages) {
    std::string j(44, '\0');
    auto* h = reinterpret_cast<std::uint8_t*>(j.data());
    std::memcpy(h, "Q418JRNL", 8);
    putU32(h + 8, 2);
    putU64(h + 12, static_cast<std::int64_t>(before.size()));
    putU64(h + 20, 0);
    putU32(h + 28, 1);
    putU32(h + 32, CREATION_TIME);
    putU16(h + 36, 0);
    putU32(h + 40, static_cast<std::int32_t>(pages.size() + 1));
    const auto entry = [&](std::int64_t offset, std::int32_t length) {
        std::uint8_t e[12];
        putU64(e, offset);
        putU32(e + 8, length);
        j.append(reinterpret_cast<const char*>(e), sizeof e);
        j.append(before, static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    };
    entry(0, 1024);
    for (std::int32_t n : pages) entry(1024 + static_cast<std::int64_t>(n) * PAGE_SIZE, PAGE_SIZE);
    j.append(12, '\0');
    return j;
}

// The CRC of everything before the last 12 bytes, then "JRNLDONE".
std::string restamped(const std::uint8_t* data, std::size_t size) {
    std::string j(reinterpret_cast<const char*>(data), size);
    if (j.size() < 12) return j;
    const std::size_t end = j.size() - 12;
    putU32(reinterpret_cast<std::uint8_t*>(j.data()) + end,
           static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(j.data()), static_cast<uInt>(end))));
    std::memcpy(j.data() + end + 4, "JRNLDONE", 8);
    return j;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    const std::string before = containerBefore();
    fuzz::writeSeed(dir, "header_and_two_pages", journalOf(before, {1, 2}));
    fuzz::writeSeed(dir, "header_only", journalOf(before, {}));
    fuzz::writeSeed(dir, "every_page", journalOf(before, {0, 1, 2, 3}));
    fuzz::writeSeed(dir, "head_only", journalOf(before, {}).substr(0, 44) + std::string(12, '\0'));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string cut_short = containerCutShort();
    const std::string path = fuzz::environment().path("input.q418");
    const std::string journal = restamped(data, size);
    fuzz::environment().writeInput(reinterpret_cast<const std::uint8_t*>(cut_short.data()), cut_short.size(),
                                   "input.q418");
    fuzz::environment().writeInput(reinterpret_cast<const std::uint8_t*>(journal.data()), journal.size(),
                                   "input.q418-journal");
    fuzz::readContainer(path, 8);
    std::remove((path + "-journal").c_str());
    fuzz::ENVIRONMENT::clean();
    return 0;
}
