// Making a folder path whole.
#pragma once

#include <string>

namespace platform {

// Makes the folder and every missing folder above it (a trailing '/' is
// allowed); folders that exist are left as they are. False, with errno in
// *error when error is not null, when one cannot be made.
bool makeDirectories(const std::string& path, int* error);

}  // namespace platform
