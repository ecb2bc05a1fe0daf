// The choice of a video compressor, asked when the AVI writer's encoder
// refuses the frames: the program shows its "Save As AVI" dialog; without
// a chooser the choice is cancelled.
#pragma once

#include <cstdint>

class AviCompressorChooser {
public:
    virtual ~AviCompressorChooser() = default;
    // Offers the installed compressors with *handler (a four-character
    // code) and *quality (-1 the compressor's default, else 0..10000)
    // chosen; true with both set to the choice, false when cancelled
    // (both left as they were).
    virtual bool chooseCompressor(const char* title, std::uint32_t* handler, std::int32_t* quality) = 0;
};
