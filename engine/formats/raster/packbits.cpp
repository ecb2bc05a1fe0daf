// PACKBITS: run-length decoding.
#include "engine/formats/raster/packbits.h"

#include <cstring>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/status_stack.h"

namespace {

constexpr const char* LOC_DECODE =
    "PACKBITS::packBitsDecode(  char *unpack_source_ptr, char *destination_ptr, u_int unpack_count, u_int "
    "check_count )";

}  // namespace

// Only bytes_left_ needs resetting, since the first header read sets repeating_ and, for a repeat
// run, repeat_byte_ before they are used. For example, FE 41 01 42 43 with five bytes wanted gives
// 257 - 254 = 3 copies of 41, then the two literals 42 43, and returns 5.
std::int64_t PACKBITS::decode(const std::uint8_t* source, std::size_t source_size, std::uint8_t* destination,
                              std::uint32_t unpack_count) {
    std::size_t at = 0;
    std::uint32_t out = 0;
    bytes_left_ = 0;
    while (out < unpack_count) {
        if (bytes_left_ == 0) {
            // The next run header; 0x80 headers carry nothing.
            std::uint8_t n = 0x80;
            while (n == 0x80) {
                if (at >= source_size) return -1;
                n = source[at++];
            }
            if (n < 0x80) {
                repeating_ = 0;
                bytes_left_ = n + 1u;
            } else {
                if (at >= source_size) return -1;
                repeating_ = 1;
                repeat_byte_ = source[at++];
                bytes_left_ = 257u - n;
            }
        }
        // A run longer than the space left is cut to fit, and the rest stays in bytes_left_. That
        // ends the loop and also keeps the trailing 0x80 skip from running in the middle of a run.
        const std::uint32_t take = bytes_left_ < unpack_count - out ? bytes_left_ : unpack_count - out;
        if (repeating_) {
            std::memset(destination + out, repeat_byte_, take);
        } else {
            // at never exceeds source_size, so the unsigned subtraction cannot wrap.
            if (source_size - at < take) return -1;
            std::memcpy(destination + out, source + at, take);
            at += take;
        }
        out += take;
        bytes_left_ -= take;
    }
    // No-op headers behind the last run belong to the data (writers pad
    // rows with them).
    while (bytes_left_ == 0 && at < source_size && source[at] == 0x80) ++at;
    return static_cast<std::int64_t>(at);
}

void PACKBITS::packBitsDecode(const char* source, std::size_t source_size, char* destination,
                              std::uint32_t unpack_count, std::uint32_t check_count) {
    ENGINE_ROUTINE;
    const std::size_t available = check_count < source_size ? check_count : source_size;
    const std::int64_t used = decode(reinterpret_cast<const std::uint8_t*>(source), available,
                                     reinterpret_cast<std::uint8_t*>(destination), unpack_count);
    // A return of -1 can never match, because check_count is unsigned before it is widened. A
    // check_count above source_size cannot match either, as the decode sees just the smaller size.
    if (used == static_cast<std::int64_t>(check_count)) return;
    if (engineHost()) engineHost()->showMessageBox(STR_UNSUPPORTED_FILE, -1, 0);
    reportError(STATUS_SILENT, "", LOC_DECODE);
}
