// A loop set made into a new lens of a picture: a selection region over the
// set's shape (see SHAPE_SET_CAL), anti-aliased as the session prefers, shown
// by the picture's region layer, the lens made by the picture (which owns it,
// the region and the shape from then on); and the border band of a set made
// into a lens the same way.
#pragma once

class LENS;
class PICTURE;
class SHAPE_SET_CAL;

// Nothing for a set without elements (-3 without a set or a picture).
// *made (when given) := the new lens, null when none was made. After a
// failure nothing built is left and the picture is unchanged.
void makeIntoALens(SHAPE_SET_CAL* set, PICTURE* picture_ptr, LENS** made = nullptr);

// The set's border band between the inner and the outer offset of its
// outlines (SHAPE_SET_CAL::viewBorderShapeSetCal) made into a new lens of
// the picture as above; the band itself is deleted, also after a failure.
// Nothing is added when no band results (inner above outer, or offsets that
// leave nothing). The set keeps its loops, except for widths 0 and 0, where
// the band takes them over. *made as for makeIntoALens.
//
// The calculator's constructor from a lens (SHAPE_SET_CAL(const LENS*)) and
// its setShapeByALens are defined beside these.
void makeBorderLens(SHAPE_SET_CAL* set, PICTURE* picture_ptr, float iner_width, float outer_width,
                    LENS** made = nullptr);
