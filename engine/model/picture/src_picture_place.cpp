// Placing a lens-transform op's source shape in its source picture.
#include <algorithm>
#include <vector>

#include "engine/foundation/core/points.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_FIT = "SRC_PICTURE::fitSourceToSelection( )";
constexpr const char* LOC_PLACE = "SRC_PICTURE::placeSource( )";
// A selection made of lenses.
constexpr std::int16_t SELECTION_OF_LENSES = 2;

SELECTION* currentSelection() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture ? picture->viewSelection() : nullptr;
}

// On false the box is untouched, and both callers then fall back to the selection's box.
bool regionBox(LENS* lens, FLOAT_BBOX* box) {
    REGION* region = lens ? lens->viewRegion() : nullptr;
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    if (!shape) return false;
    shape->viewBBox(*box);
    return true;
}

// The box of the current selection: for a selection of lenses its first
// lens's region box.
bool selectionBox(FLOAT_BBOX* box) {
    SELECTION* selection = currentSelection();
    if (!selection) return false;
    if (selection->viewMode() == SELECTION_OF_LENSES) {
        const std::vector<LENS*> lenses = selection->viewLenses();
        if (!lenses.empty() && regionBox(lenses.front(), box)) return true;
    }
    // Also reached in lens mode, when the list is empty or its first lens has no region shape.
    selection->viewFloatBBox(box);
    return true;
}

bool isIdentity(const float (*m)[3]) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The comparison is exact, so even a tiny rounding difference counts as a transform.
            if (m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
        }
    }
    return true;
}

}  // namespace

namespace {

// The slot's size, the slot opened (with a warning) while it is unknown;
// false when it stays unknown.
bool knownSize(std::int16_t index, float* width, float* height) {
    ENGINE_ROUTINE;
    std::int32_t w = 0, h = 0;
    // Callers pass an index from 0, while the slot functions used here take a number from 1.
    const auto number = static_cast<std::int16_t>(index + 1);
    SRC_PICTURE::viewSlotSize(number, &w, &h);
    if (w <= 0 || h <= 0) {
        SRC_PICTURE::openSlotPicture(number, TRUE);
        if (statusFailed()) return false;
        SRC_PICTURE::viewSlotSize(number, &w, &h);
        // A slot left without a picture shows the default picture.
        if (w <= 0 || h <= 0) w = h = SRC_PICTURE::DEFAULT_SIDE;
    }
    *width = static_cast<float>(w);
    *height = static_cast<float>(h);
    return true;
}

}  // namespace

// Scales the shape by the factor that fits the current selection's box inside the source picture,
// then hands the resulting matrix to op. Without a selection, or with an empty one, nothing
// changes.
void SRC_PICTURE::fitSourceToSelection(std::int16_t index, LENS_TRANSFORM_EFFECT_OP* op, GEOM_COMP* shape,
                                       Boolean keep_transform) {
    ENGINE_ROUTINE;
    if (!op || !shape || index < 0 || index >= SLOT_COUNT) {
        reportInvalidInvocation(LOC_FIT);
        return;
    }
    // With keep_transform, a shape that already carries a transform is left as it is.
    if (keep_transform && !isIdentity(shape->viewTransformMatrix())) return;
    FLOAT_BBOX box;
    if (!selectionBox(&box)) return;
    float sw = 0.0f, sh = 0.0f;
    if (!knownSize(index, &sw, &sh)) return;
    const float bw = box.right - box.left, bh = box.bottom - box.top;
    if (bw <= 0.0f || bh <= 0.0f || (bw == sw && bh == sh)) return;
    // The smaller ratio makes both sides fit: a source of 400 x 300 and a selection of 800 x 400
    // give min(0.5, 0.75) = 0.5.
    const float k = std::min(sw / bw, sh / bh);
    const float m[3][3] = {{k, 0.0f, 0.0f}, {0.0f, k, 0.0f}, {0.0f, 0.0f, 1.0f}};
    shape->composeTransformMatrix(m);
    if (statusFailed()) return;
    // op gets the shape's composed matrix, not m, so an earlier transform of the shape is
    // included.
    op->sourceTransform(shape->viewTransformMatrix());
}

// Gives op a pure translation, held in the third column of m; the shape itself is not changed.
void SRC_PICTURE::placeSource(std::int16_t index, LENS_TRANSFORM_EFFECT_OP* op, GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    if (!op || !shape || index < 0 || index >= SLOT_COUNT) {
        reportInvalidInvocation(LOC_PLACE);
        return;
    }
    float m[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    float sw = 0.0f, sh = 0.0f;
    if (!knownSize(index, &sw, &sh)) return;
    FLOAT_BBOX shape_box;
    shape->viewBBox(shape_box);
    if (statusFailed()) return;
    SELECTION* selection = currentSelection();
    if (selection && selection->viewMode() == SELECTION_OF_LENSES) {
        // Centres the shape's size in the source. The cast cuts the offset to a whole number
        // towards zero: a source 401 wide and a shape 100 wide give 150.5, hence 150.
        m[0][2] = static_cast<float>(static_cast<std::int32_t>((sw - (shape_box.right - shape_box.left)) / 2.0f));
        m[1][2] = static_cast<float>(static_cast<std::int32_t>((sh - (shape_box.bottom - shape_box.top)) / 2.0f));
    } else {
        FLOAT_BBOX s, r;
        if (!selectionBox(&s)) return;
        LENS* lens = dynamic_cast<LENS*>(op->viewParent());
        // Without a lens region as op's parent the lens offset becomes zero, which leaves just the
        // centring of the selection.
        if (!regionBox(lens, &r)) r = s;
        const float s_width = s.right - s.left, s_height = s.bottom - s.top;
        if (s_width > 0.0f && s_height > 0.0f) {
            // The selection is fitted into the source and centred, and the lens keeps its relative
            // place in it. For a 400 x 300 source and an 800 x 400 selection k is 0.5, so the
            // margins are 0 and 50; a lens 200 right of the selection's left edge gets x = 0 + 0.5
            // * 200 = 100. An empty selection leaves m the identity.
            const float k = std::min(sw / s_width, sh / s_height);
            m[0][2] = (sw - k * s_width) / 2.0f + k * (r.left - s.left);
            m[1][2] = (sh - k * s_height) / 2.0f + k * (r.top - s.top);
        }
    }
    op->sourceTransform(m);
}
