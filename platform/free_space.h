// The room left on the volume that holds a path.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The bytes an unprivileged caller may still write on the volume holding
// path (a file or a folder that exists). False, with errno in *error when
// error is not null, when the volume cannot be asked.
bool viewFreeBytes(const std::string& path, std::uint64_t* bytes, int* error);

}  // namespace platform
