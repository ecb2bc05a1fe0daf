// PICTURE_CACHE: the open pictures by path.
#include "engine/model/picture/picture_cache.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "engine/foundation/core/status_stack.h"

namespace {

std::vector<std::pair<std::string, PICTURE*>>& listed() {
    static std::vector<std::pair<std::string, PICTURE*>> pictures;
    return pictures;
}

}  // namespace

void PICTURE_CACHE::add(const std::string& path, PICTURE* picture) {
    remove(picture);
    try {
        listed().emplace_back(path, picture);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PICTURE_CACHE::add( )");
    }
}

void PICTURE_CACHE::remove(PICTURE* picture) noexcept {
    auto& pictures = listed();
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
        if (it->second != picture) continue;
        pictures.erase(it);
        return;
    }
}

void PICTURE_CACHE::getByPath(const std::string& path, PICTURE** out, Boolean* found) {
    *out = nullptr;
    *found = FALSE;
    for (const auto& [listed_path, picture] : listed()) {
        if (listed_path != path) continue;
        *out = picture;
        *found = TRUE;
        return;
    }
}

std::string PICTURE_CACHE::viewPathOf(PICTURE* picture) {
    for (const auto& [path, listed_picture] : listed())
        if (listed_picture == picture) return path;
    return {};
}

std::string fullPicturePath(const std::string& path) {
    const std::size_t n = std::strlen(OFFLINE_SUFFIX);
    if (path.size() > n && path.compare(path.size() - n, n, OFFLINE_SUFFIX) == 0) return path.substr(0, path.size() - n);
    return path;
}
