/*
 * Walks the path left to right and makes each missing prefix in turn: "a/b/c" tries "a", "a/b",
 * then "a/b/c".
 */
#include "platform/folders.h"

#include <cerrno>

#include "platform/file_io.h"

namespace platform {

bool makeDirectories(const std::string& path, int* error) {
    // Starting at 1 keeps a leading '/' from giving an empty part.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (part == "/" || pathKind(part.c_str()) == EntryKind::Directory) continue;
        int err = 0;
        if (!makeDirectory(part.c_str(), &err) && err != EEXIST) {
            if (error) *error = err;
            return false;
        }
    }
    return true;
}

}  // namespace platform
