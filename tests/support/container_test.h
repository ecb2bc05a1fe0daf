// Helpers for tests on containers' files: pages filled with one letter, and
// what a reader sees of a container in one line.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"

// Page n of an open container (a new page when n is the page count) filled
// with one letter; a failure stays pending.
inline void fillQ418Page(Q418_FILE& file, std::int32_t n, char letter) {
    PAGE* page = nullptr;
    if (n == file.viewPageCount()) {
        file.newPage(&page);
    } else {
        file.editPage(n, &page);
    }
    if (statusFailed()) return;
    std::memset(page->viewBuffer(), letter, static_cast<std::size_t>(file.viewPageSize()));
    file.releasePage(page);
}

// What a reader of the container at path sees: "pages/counter/" then the
// first header_length bytes of the application header and "/" (none when
// 0), then the first byte of every page. A refused opening gives
// "code <status>" and a failed page read ends the line with " code
// <status>"; the failure stays pending.
inline std::string describeQ418(const std::string& path, std::int32_t header_length);

// What describeQ418 tells of a container already open for reading.
inline std::string describeOpenQ418(Q418_FILE& file, std::int32_t header_length) {
    std::string out = std::to_string(file.viewPageCount()) + "/" + std::to_string(file.viewCommitCounter()) + "/";
    if (header_length > 0) {
        std::string header(static_cast<std::size_t>(header_length), '\0');
        file.readApplHeader(0, header_length, header.data());
        out += header + "/";
    }
    for (std::int32_t n = 0; n < file.viewPageCount() && !statusFailed(); ++n) {
        PAGE* page = nullptr;
        file.viewPage(n, &page);
        if (statusFailed()) break;
        out += page->viewBuffer()[0];
        file.releasePage(page);
    }
    if (statusFailed()) {
        out += " code " + std::to_string(statusCode());
        openLevel();
    }
    return out;
}

inline std::string describeQ418(const std::string& path, std::int32_t header_length) {
    VL_PATH p(path.c_str());
    Q418_FILE file(&p, 0);
    file.open();
    if (statusFailed()) return "code " + std::to_string(statusCode());
    std::string out = describeOpenQ418(file, header_length);
    file.close();
    return out;
}

// describeQ418, the failure it tells of taken off the status stack.
inline std::string describeQ418Taken(const std::string& path, std::int32_t header_length) {
    std::string seen = describeQ418(path, header_length);
    clearError();
    return seen;
}
