// Conditional layer blending: the condition routines that run for each pixel
// just before a compositing kernel when painting or filling is told to act
// only where the paint is lighter or darker than the picture, only inside
// brightness ranges, or to combine the paint with what was there.
//
// A routine looks at the paint, at the reference pixel (the same place in the
// destination's previous version, or the pixel the walker names) and at the
// destination pixel, and then lets the paint through, changes it, or blocks it
// by pointing the kernel's source and colour pointers at scratch pixels whose
// alpha is 0. The kernel then composites as usual with the pointers as the
// routine left them.
//
// Reached only through pixConditionTable [source type][destination type]:
//   [RGBA8][RGBA8], [GRAY8][RGBA8]     conditionArgb8, conditionArgb8Coverage
//   [CMYKA8][CMYKA8], [GRAY8][CMYKA8]  conditionCmyka8, conditionCmyka8Coverage
//   [GRAYA8][GRAYA8], [GRAY8][GRAYA8]  conditionGraya8, conditionGraya8Coverage
// every other cell null. The paint is read in the destination's layout; the
// coverage forms are the same routines for a one-byte GRAY8 source.
//
// Arguments, in order: the address of the source pointer; the reference; the
// destination; the address of the colour pointer; colour given (the paint is
// the colour when set, else the source); c1 the condition (0 always, 1 where
// the reference is at least as light as the paint, 2 where the paint is at
// least as light as the reference, 3 where both lie in the ranges of cword,
// any other value always); c2 the combine mode (0 replace, 1 subtract, 2 add,
// 3 channel mix; any other value returns without touching anything); c3 the
// channel choice of mode 3 (bits 0..2 hue, saturation, value from the source,
// bits 3..5 from the colour, the rest from the reference); cword the inclusive
// ranges of condition 3 (byte 0..1 the paint's brightness, byte 2..3 the
// reference's, or the destination's in mode 3).
//
// Protocol
//  1. Blocked: both pointers point at the routine's scratch pixels, every byte
//     of both 0, so every kernel composites nothing. A paint whose alpha is 0
//     is blocked in modes 0 to 2.
//  2. Let through (mode 0): the paint is copied into its own scratch pixel and
//     its pointer moved there; the other pointer is left alone.
//  3. The repointed pointers stay valid until the same routine's next call:
//     the scratch pixels are process-wide, so the routines are not reentrant
//     (one walker at a time, on the engine's thread).
//  4. A GRAY8 source pixel is one coverage byte: the routine reads its byte 0
//     and nothing beyond. Its paint is the colour operand the walker passes,
//     given or not (a coverage cannot carry a colour); without one (null, or
//     the source itself) the source paints its own grey, (255, m, m, m) in
//     the destination's layout, exactly as the compositing kernels do. Its
//     own hue, saturation and value in mode 3 are those of the grey m.
//  5. No division by an alpha of 0: such a pixel's divided channels are 0.
#pragma once

#include <array>
#include <cstdint>

#include "engine/pixels/color/pix_types.h"

using ConditionRoutine = void (*)(const std::uint8_t** source, const std::uint8_t* reference,
                                  const std::uint8_t* destination, const std::uint8_t** colour,
                                  std::uint8_t colour_given, std::uint8_t c1, std::uint8_t c2, std::uint8_t c3,
                                  std::uint32_t cword);

// The four condition values that travel unchanged from the painting settings
// to the routine.
struct CONDITION_VALUES {
    std::uint8_t c1 = 0;
    std::uint8_t c2 = 0;
    std::uint8_t c3 = 0;
    std::uint32_t cword = 0;
};

void conditionArgb8(const std::uint8_t** source, const std::uint8_t* reference, const std::uint8_t* destination,
                    const std::uint8_t** colour, std::uint8_t colour_given, std::uint8_t c1, std::uint8_t c2,
                    std::uint8_t c3, std::uint32_t cword);
void conditionCmyka8(const std::uint8_t** source, const std::uint8_t* reference, const std::uint8_t* destination,
                     const std::uint8_t** colour, std::uint8_t colour_given, std::uint8_t c1, std::uint8_t c2,
                     std::uint8_t c3, std::uint32_t cword);
void conditionGraya8(const std::uint8_t** source, const std::uint8_t* reference, const std::uint8_t* destination,
                     const std::uint8_t** colour, std::uint8_t colour_given, std::uint8_t c1, std::uint8_t c2,
                     std::uint8_t c3, std::uint32_t cword);
// The same with a one-byte GRAY8 source (protocol 4); they share the scratch
// pixels of their routine.
void conditionArgb8Coverage(const std::uint8_t** source, const std::uint8_t* reference, const std::uint8_t* destination,
                            const std::uint8_t** colour, std::uint8_t colour_given, std::uint8_t c1, std::uint8_t c2,
                            std::uint8_t c3, std::uint32_t cword);
void conditionCmyka8Coverage(const std::uint8_t** source, const std::uint8_t* reference, const std::uint8_t* destination,
                             const std::uint8_t** colour, std::uint8_t colour_given, std::uint8_t c1, std::uint8_t c2,
                             std::uint8_t c3, std::uint32_t cword);
void conditionGraya8Coverage(const std::uint8_t** source, const std::uint8_t* reference, const std::uint8_t* destination,
                             const std::uint8_t** colour, std::uint8_t colour_given, std::uint8_t c1, std::uint8_t c2,
                             std::uint8_t c3, std::uint32_t cword);

inline constexpr int PIX_CONDITION_TYPES = 14;
extern const std::array<ConditionRoutine, PIX_CONDITION_TYPES * PIX_CONDITION_TYPES> pixConditionTable;

// The routine of (source, destination); null outside the filled cells and
// for types outside 0..13.
ConditionRoutine conditionRoutineOf(Otype source, Otype destination) noexcept;
