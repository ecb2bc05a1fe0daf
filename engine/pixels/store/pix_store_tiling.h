// Filling a store with a pattern store repeated over it (the store's tiling
// from a pattern): the pattern's pixel (X, Y) lands at (X + W c + px,
// Y + H r + py) for every whole c and r, W x H the pattern's size and
// (px, py) the phase (where the pattern's top-left pixel falls, modulo its
// size). Pixels are copied as they are, alpha included. The store must be
// set; an unset or empty pattern changes nothing. The failures of the copy
// stay on the status stack.
#pragma once

#include "engine/foundation/core/points.h"

class PIX_STORE;

void tileStoreFrom(PIX_STORE* store, PIX_STORE* pattern, const LONG_POINT& phase = LONG_POINT(0, 0));
