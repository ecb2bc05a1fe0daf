// Compute combination modes: the per-pixel arithmetic of the image
// calculation command, which combines one, two or three source pictures pixel
// by pixel into a destination.
//
// pixModifyTable holds ten routines (modes 0 to 9) for each destination pixel
// type, at index type x 10 + mode; rows exist for RGBA8, CMYKA8 and GRAYA8 and
// every other row is null. The tile's modifyPixels picks the routine for its
// own type and calls it once per pixel with the pixels at the same position in
// the source stores; all sources are read in the destination's layout.
//
// A routine takes (S1, S2, S3, D, value, P): the source pixels (a source the
// call does not have is null and its modes do not read it), the destination
// pixel, a word (mode 9: the address of a colour pixel C in the destination's
// layout) and the mode's parameters (MODIFY_PARAMETERS). Only the colour
// bytes of D are written (1..3 RGBA8, 1..4 CMYKA8, 1 GRAYA8), never the alpha;
// each channel from the same channel of the sources. Results are truncated
// toward zero and their low eight bits stored unless a mode clamps.
//
//   mode  result per channel x (x1, x2, x3 of S1, S2, S3)
//   0     trunc((x1 + x2) / d) in single precision, above 255 -> 255
//   1     trunc((x1 - x2) / d + o) in single precision, clamped to 0..255
//   2     x1 + o, clamped to 0..255
//   3     trunc(x1 x x2 x Q1), Q1 = 1/255 in double
//   4     |x1 - x2|
//   5     trunc(x1 x a x R1 + x2 x (255 - a) x R1)
//   6     g = byte 1 of S3: trunc(x2 x (255 - g) x R1 + x1 x g x R1)
//   7, 8  lighter / darker: whole colours (below)
//   9     trunc(x1 x a x R1 + c x (255 - a) x R1), c the channel of C
// R1 is the single-precision 1/255 of the kernels, the products integers, the
// sums in double. The weight a of modes 5 and 9 is the low byte of the
// truncated float (256.0 gives 0, so the result is x2 or c).
// Lighter and darker: GRAYA8 max and min; RGBA8 compares L = (30 R + 59 G +
// 11 B) / 100 and copies S1's colour for lighter when L(S2) < L(S1), for
// darker when L(S1) < L(S2), else S2's; CMYKA8 compares L = (30 C + 59 M +
// 11 Y) / 100 (more ink is larger, black takes no part) and copies S1's inks
// for lighter when L(S1) < L(S2), for darker when L(S2) < L(S1), else S2's.
//
// A routine whose mode needs parameters (or mode 9's colour) and is given
// none writes nothing; callers check the parameters first (a divisor of 0 is
// refused by the tile before any pixel changes). The routines keep no state
// and allocate nothing.
#pragma once

#include <array>
#include <cstdint>

#include "engine/pixels/color/pix_types.h"

using ModifyRoutine = void (*)(const std::uint8_t* s1, const std::uint8_t* s2, const std::uint8_t* s3,
                               std::uint8_t* d, std::intptr_t value, const void* params);

// What P points at: modes 0 and 1 read the divisor d and mode 1 the offset o;
// mode 2 the offset o (the intensity) alone; modes 5 and 9 the weight as the
// float of the first word.
struct MODIFY_PARAMETERS {
    float first = 0.0f;       // d, or the weight
    std::int32_t offset = 0;  // o
};

inline constexpr int PIX_MODIFY_MODES = 10;
inline constexpr int PIX_MODIFY_TYPES = 14;
extern const std::array<ModifyRoutine, PIX_MODIFY_TYPES * PIX_MODIFY_MODES> pixModifyTable;

// The routine of (type, mode), null for a type without a row or a mode
// outside 0..9.
ModifyRoutine modifyRoutineOf(Otype type, std::int32_t mode) noexcept;

// The program's own label of each mode, in mode order.
extern const char* const MODIFY_MODE_LABELS[PIX_MODIFY_MODES];

// How many sources a mode reads (1, 2 or 3) and whether it reads the divisor.
std::int32_t modifySourcesOf(std::int32_t mode) noexcept;
inline bool modifyDivides(std::int32_t mode) noexcept { return mode == 0 || mode == 1; }
