#include "platform/process_info.h"

#include <filesystem>
#include <system_error>

namespace platform {

namespace {

std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::string programFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.is_absolute() && exe.has_parent_path()) return withSlash(exe.parent_path().string());
    const fs::path cwd = fs::current_path(ec);
    if (!ec && !cwd.empty()) return withSlash(cwd.string());
    return "./";
}

}  // namespace platform
