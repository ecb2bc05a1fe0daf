// Facts about the running process that only the operating system knows.
// Toolkit-free; plain POSIX and std::filesystem.
#pragma once

#include <string>

namespace platform {

// The absolute folder of the running executable (read from /proc/self/exe),
// ending with '/'. When that link cannot be read: the current working folder,
// and when even that fails, "./".
std::string programFolder();

}  // namespace platform
