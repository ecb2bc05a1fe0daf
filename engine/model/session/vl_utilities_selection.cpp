// VL_UTILITIES: the box of the current selection. Here, above the session,
// the picture and the lenses it reads; the class is declared with the curves.
#include <cmath>
#include <cstdint>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

// What the picture's box grows by on its right and bottom.
constexpr float WHOLE_PIXEL_EDGE = 0.9999999f;

// Widens out by one lens, using either the box of the lens itself or that of its shape. A null
// lens adds nothing, and a failed lookup leaves out as it was.
void addLensBox(LENS* lens, Boolean lens_boxes, FLOAT_BBOX* out) {
    if (!lens) return;
    FLOAT_BBOX box;
    if (lens_boxes) {
        lens->viewFloatBBox(&box);
    } else if (GEOM_COMP* shape = lens->viewShape()) {
        shape->viewBBox(box);
    }
    if (statusFailed()) return;
    out->expandToInclude(box);
}

// Converting a float outside the 32-bit range is undefined in C++, so such values are pinned to
// the limits and NaN becomes 0. Others are cut toward zero: 10.7 gives 10 and -3.7 gives -3.
std::int32_t truncated(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace

void VL_UTILITIES::viewSelectionFloatBBox(FLOAT_BBOX* out, Boolean lens_boxes) {
    ENGINE_ROUTINE;
    if (!out) return;
    *out = FLOAT_BBOX();
    // The box has already been reset, so a missing session, picture or selection leaves the caller
    // a default box and not old values.
    if (!theSession) return;
    PICTURE* picture = nullptr;
    theSession->viewCurrentPicture(&picture);
    if (!picture) return;
    SELECTION* selection = picture->viewSelection();
    if (!selection) return;
    switch (selection->viewMode()) {
    case SELECTION_REGION: {
        REGION* region = selection->viewRegion();
        if (GEOM_COMP* shape = region ? region->viewShape() : nullptr) shape->viewBBox(*out);
        break;
    }
    case SELECTION_LENSES:
    case SELECTION_GROUPS:
    case SELECTION_MIXED: {
        // The walks below move the selection's own cursors, so a caller's position is saved first.
        // A failure only ends the loops, without returning, so popCursors is reached on that path
        // too.
        selection->pushCursors();
        LENS* lens = nullptr;
        Boolean found = FALSE;
        for (selection->viewFirstLens(&lens, &found); found && !statusFailed();
             selection->viewNextLens(&lens, &found)) {
            addLensBox(lens, lens_boxes, out);
        }
        GROUP* group = nullptr;
        for (selection->viewFirstGroup(&group, &found); found && !statusFailed();
             selection->viewNextGroup(&group, &found)) {
            if (!group) continue;
            for (GRAPHIC* member : group->viewMembers()) {
                // A group member that is not a lens makes the cast give null, which addLensBox
                // passes over.
                addLensBox(dynamic_cast<LENS*>(member), lens_boxes, out);
                // This leaves the member loop only; the group loop then stops on its own status
                // test.
                if (statusFailed()) break;
            }
        }
        selection->popCursors();
        break;
    }
    // A mode not listed above stands for the whole picture, whose right and bottom edges are
    // widened to take in their last pixels.
    default: {
        BBOX box;
        picture->viewBBox(&box);
        *out = FLOAT_BBOX(static_cast<float>(box.top), static_cast<float>(box.left),
                          static_cast<float>(box.right) + WHOLE_PIXEL_EDGE,
                          static_cast<float>(box.bottom) + WHOLE_PIXEL_EDGE);
        break;
    }
    }
}

void VL_UTILITIES::viewSelectionBBox(BBOX* out, Boolean lens_boxes) {
    ENGINE_ROUTINE;
    if (!out) return;
    FLOAT_BBOX box;
    viewSelectionFloatBBox(&box, lens_boxes);
    // A failure gives a default box, whereas the float version may leave the part it had gathered.
    if (statusFailed()) {
        *out = BBOX();
        return;
    }
    *out = BBOX(truncated(box.top), truncated(box.left), truncated(box.right), truncated(box.bottom));
}
