// Colour access: reading and writing any pixel as colour numbers of any model.
//
// The six colour-component tables of pix_types.h hold, per (pixel type, model),
// the routine that reads a pixel as numbers of the model or writes it from
// them; floatsToOpaquePixTable makes an opaque pixel from three floats. This
// header adds the lookups that callers use when a (type, model) pair comes
// from data: they never hand out an empty cell.
//
// Models (column index): 1 R, G, B; 3, 4, 5 R, G or B alone; 6, 7, 8 C, M or Y
// alone; 9, 10, 11 H, S or V alone; 12 C, M, Y, K; 13 grey; 14 H, S, V.
// Integers are 0..255 (only the low byte counts); floats are 0..1.
//
// Reading gives the colour of the pixel as it is stored: the pixel's own bytes
// in its own model, otherwise the model's values of the pixel converted by the
// engine's conversions (premultiplied pixels convert as premultiplied pixels,
// so that every converted byte stays within its alpha; at alpha 255 they are
// the plain formulas). Floats are byte x R1 rounded to single precision.
//
// Writing without alpha (intToPixTable, floatToPixTable) takes the numbers as a
// plain colour, converts it, and stores each colour byte premultiplied by the
// pixel's own alpha A as trunc((byte x A) x R1); the alpha is not changed. The
// cells that store a byte of the pixel's own model from an integer copy it as
// it is. Floats become bytes rounded, trunc(x x 255 + 0.5), or truncated,
// trunc(x x 255), as each cell states; nothing is clamped.
//
// Writing with alpha (alphaIntToPixTable) stores the first number's low byte as
// the alpha and the components as they are (premultiplied by the caller, as
// pixToAlphaIntTable reads them); conversions between models run on a pixel of
// that alpha, so a component read in any model and written back in the same
// model gives the pixel back. Channels a cell does not name keep their bytes.
//
// Grey of ink: the grey of C, M, Y, K counts the black on top of each ink (at
// most full ink), as everywhere in the engine; with K = 0 it is the plain grey
// of C, M, Y.
#pragma once

#include <cstdint>

#include "engine/pixels/color/pix_types.h"

// The cell of (row type, model), or a routine that writes the not-implemented
// message and changes nothing when the cell is empty or either index is
// outside 0..14.
PixToFloatFn pixToFloatCell(Otype row, Otype model);
FloatToPixFn floatToPixCell(Otype row, Otype model);
IntToPixFn intToPixCell(Otype row, Otype model);
PixToIntFn pixToIntCell(Otype row, Otype model);
IntToPixFn alphaIntToPixCell(Otype row, Otype model);
PixToIntFn pixToAlphaIntCell(Otype row, Otype model);

// Number of components of a model (3 for models 1 and 14, 4 for 12, else 1);
// 0 for an index that is no model.
int colorModelComponents(Otype model);

// The quantising of colour numbers, as every cell above does it: a float as a
// byte, trunc(x x 255 + 0.5) or trunc(x x 255) computed in double, low eight
// bits, nothing clamped (1.01 rounds to 2, -0.01 to 254); a byte as a float,
// byte x R1 rounded to single precision (255 gives exactly 1.0).
std::uint8_t colorRoundedByte(float x);
std::uint8_t colorTruncatedByte(float x);
float colorFloatOf(std::uint8_t byte);
