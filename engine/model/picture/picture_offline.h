// What an op recorded on an offline picture asks of the full picture when it
// becomes a full-resolution op: the pixels its graphics give there.
#pragma once

#include "engine/foundation/core/bbox.h"

class GRAPHIC_LIST;
class PICTURE;
class PIX_STORE;

// A new scratch store of the picture's size holding the display store's
// pixels of the area (blank without a display store) with every graphic of
// the list replayed over it, the area being the replay box; the picture's
// display store and replay box are put back afterwards, also on a failure.
// The caller frees the store with SESSION::deleteScratchStore; the display
// store's pixels may be read into it only as its pages are first looked at,
// so the display store must not change while the caller reads the store. Without a
// session: -3 at "PICTURE::replayOnCurrent( GRAPHIC_LIST *, const BBOX&,
// PIX_STORE ** )"; *out stays null after a failure.
void replayOnCurrent(PICTURE* picture, GRAPHIC_LIST* list, const BBOX& area, PIX_STORE** out);
