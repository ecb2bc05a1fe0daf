// A loop set made into a new lens of a picture: a selection region over the
// set's shape (see SHAPE_SET_CAL), anti-aliased as the session prefers, shown
// by the picture's region layer, the lens made by the picture (which owns it,
// the region and the shape from then on).
#pragma once

class LENS;
class PICTURE;
class SHAPE_SET_CAL;

// Nothing for a set without elements (-3 without a set or a picture).
// *made (when given) := the new lens, null when none was made. After a
// failure nothing built is left and the picture is unchanged.
void makeIntoALens(SHAPE_SET_CAL* set, PICTURE* picture_ptr, LENS** made = nullptr);
