/*
 * Asks statvfs for the volume's figures, retrying calls cut short by a signal, and multiplies the
 * blocks open to unprivileged callers by the fragment size.
 */
#include "platform/free_space.h"

#include <sys/statvfs.h>

#include <cerrno>

namespace platform {

bool viewFreeBytes(const std::string& path, std::uint64_t* bytes, int* error) {
    struct statvfs info {};
    int result = 0;
    do {
        result = ::statvfs(path.c_str(), &info);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (error) *error = errno;
        return false;
    }
    *bytes = static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
    return true;
}

}  // namespace platform
