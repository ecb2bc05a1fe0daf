// The pixels of one dab box for the effects that paint dab by dab (smudge,
// water): a buffer of the box's pixels in store pixels, row by row, read
// from the source store where the box lies inside it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"

class PIX_STORE;

class DAB_BUFFER {
public:
    // Reads the box (store pixels; s the store's scale) from the store's
    // current pages into a buffer of the whole box. repeat_edges TRUE: the
    // part outside the store repeats the nearest inside pixel (rows above
    // and below the first and last inside row, then columns left and right
    // the first and last pixel of each row); FALSE: it stays zero. FALSE
    // answered, nothing read, when the box misses the store or a read
    // fails; out of memory: 1 at location.
    bool read(PIX_STORE* store, Otype type, std::int32_t bpp, std::int32_t s, const BBOX& box, Boolean repeat_edges,
              const char* location);

    std::uint8_t* data() noexcept { return pixels_.data(); }
    // The part of the box inside the store (store pixels).
    const BBOX& viewInside() const noexcept { return inside_; }

private:
    std::vector<std::uint8_t> pixels_;
    BBOX inside_;
};
