// Copies between open files done by the system.
#pragma once

#include <cstdint>

namespace platform {

// Copies length bytes at from_offset of from_fd to to_offset of to_fd inside
// the system (copy_file_range), without bringing them into this process;
// where the system cannot (another file system, an old kernel, ranges of one
// file that overlap) through a buffer instead. The bytes must all be there.
// A copy by the system counts as one write for the crash hooks; under
// power-loss simulation, and through the buffer, each piece is a write.
bool copyRange(int from_fd, std::int64_t from_offset, int to_fd, std::int64_t to_offset, std::int64_t length,
               int* error);

}  // namespace platform
