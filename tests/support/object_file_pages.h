// The pages of an object file as its container shows them at the level the
// file stands on: the application header (the entity store's header as the
// store holds it, which reaches the container's copy only at the next
// checkpoint or commit, then the rest of the level's copy), the page count,
// and every page's bytes. Two
// states of a file compare byte for byte; where they differ, the differing
// byte runs are named (page, offset, length) for failure messages.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"

using PageBytes = std::vector<std::vector<std::uint8_t>>;

// Entry 0: the application header copy; entry 1: the page count as four
// little-endian bytes; then page 0, 1, ... Empty when the file has no open
// container. A page that cannot be read leaves its failure on the status
// stack and ends the list.
inline PageBytes objectFilePages(PERS_OBJECT_FILE& file) {
    PageBytes out;
    SM_FILE* store = file.viewStore();
    Q418_FILE* container = store ? store->viewContainer() : nullptr;
    if (!container || container->viewOpenCount() == 0) return out;
    const std::int32_t header_length = container->viewApplHeaderLength();
    std::vector<std::uint8_t> header(static_cast<std::size_t>(header_length > 0 ? header_length : 0));
    if (!header.empty()) container->readApplHeader(0, header_length, reinterpret_cast<char*>(header.data()));
    if (const char* held = store->viewHeader(); held && header.size() >= static_cast<std::size_t>(SM_HEADER_SIZE))
        std::copy(held, held + SM_HEADER_SIZE, header.begin());
    out.push_back(std::move(header));
    const std::int32_t count = container->viewPageCount();
    out.push_back({static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
                   static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)});
    const std::size_t size = static_cast<std::size_t>(container->viewPageSize());
    for (std::int32_t n = 0; n < count && !statusFailed(); ++n) {
        PAGE* page = nullptr;
        container->viewPage(n, &page);
        if (!page) break;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(page->viewBuffer());
        out.emplace_back(bytes, bytes + size);
        container->releasePage(page);
    }
    return out;
}

// The byte runs where two page lists differ, as "header 12+2", "count",
// "page 5 +100+4" (offset + length), "page 9 only in one"; at most limit
// runs, then "...".
inline std::string pageDifferences(const PageBytes& a, const PageBytes& b, std::size_t limit = 12) {
    std::string out;
    std::size_t runs = 0;
    // One run named: " <entry> <text>" (the entry "header", "count" or
    // "page <n>").
    auto note = [&](std::size_t entry, const std::string& text) {
        out += ' ';
        if (entry < 2) {
            out += entry == 0 ? "header" : "count";
        } else {
            out += "page ";
            out += std::to_string(entry - 2);
        }
        out += ' ';
        out += text;
        ++runs;
    };
    for (std::size_t e = 0; e < std::max(a.size(), b.size()); ++e) {
        if (runs >= limit) {
            out += " ...";
            return out;
        }
        if (e >= a.size() || e >= b.size()) {
            note(e, "only in one");
            continue;
        }
        const std::vector<std::uint8_t>& x = a[e];
        const std::vector<std::uint8_t>& y = b[e];
        const std::size_t n = std::min(x.size(), y.size());
        for (std::size_t i = 0; i < n && runs < limit;) {
            if (x[i] == y[i]) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < n && x[j] != y[j]) ++j;
            note(e, '+' + std::to_string(i) + '+' + std::to_string(j - i));
            i = j;
        }
        if (x.size() != y.size()) note(e, "sizes " + std::to_string(x.size()) + '/' + std::to_string(y.size()));
    }
    return out;
}
