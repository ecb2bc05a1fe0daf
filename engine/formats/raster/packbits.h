// PACKBITS: the PackBits run-length decoder (Apple's scheme) of the MacPaint
// and Photoshop readers.
//
// The compressed bytes are runs, each behind a header byte n: 0 to 127 a
// literal run of the n + 1 bytes that follow; 0x81 to 0xFF a repeat run of
// 257 - n copies (2 to 128) of the next byte; 0x80 is skipped. A decode
// starts a fresh run state, produces exactly the bytes asked for and must
// have used exactly the number of source bytes the caller names. 0x80
// headers right behind the last complete run count as used (writers such
// as ImageMagick end rows with one).
//
// Bounds (1): the decoder never reads past the source it is given (its size
// is a parameter), nor writes past the bytes asked for; a run that goes on
// past either ends the decode as not used up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/core/engine_types.h"

class PACKBITS {
public:
    PACKBITS() = default;
    virtual ~PACKBITS() = default;

    // Decodes unpack_count bytes into destination from the source_size
    // bytes at source; the decode must have consumed exactly check_count
    // source bytes. Otherwise (too few bytes, or bytes left over): message
    // 4044 and the silent code 10000 at "PACKBITS::packBitsDecode(  char
    // *unpack_source_ptr, char *destination_ptr, u_int unpack_count, u_int
    // check_count )"; the destination then holds what was decoded.
    void packBitsDecode(const char* source, std::size_t source_size, char* destination, std::uint32_t unpack_count,
                        std::uint32_t check_count);

    // The decode without a report: the source bytes consumed for exactly
    // unpack_count output bytes, or -1 when the source ran out first.
    std::int64_t decode(const std::uint8_t* source, std::size_t source_size, std::uint8_t* destination,
                        std::uint32_t unpack_count);

private:
    std::uint32_t bytes_left_ = 0;
    std::uint8_t repeating_ = 0;
    std::uint8_t repeat_byte_ = 0;
};
