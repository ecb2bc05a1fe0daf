// The picture the tile tests share: 70 x 50 pixels over 32 x 32 tiles (so
// that edges cut tiles), an offset for the moved copies, and the pixel types
// every case runs through.
#pragma once

#include <cstdint>

#include "engine/pixels/color/pix_types.h"

inline constexpr std::int32_t WIDTH = 70, HEIGHT = 50, TW = 32, TH = 32, OX = 3, OY = -2;
inline const Otype TYPES[] = {RGBA8, GRAYA8, CMYKA8};
