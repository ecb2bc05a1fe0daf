// COLUMN_FILL_OP: the lens as the top of a lit column (the rules are in
// the header).
#include "engine/paint/column_fill_op.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/foundation/core/d2_vector.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"

namespace {

// Locations handed to the duplicate helper and to the creation of the wall lists, followed by the
// factor from degrees to radians (pi / 180).
constexpr const char* LOC_DUPLICATE =
    "COLUMN_FILL_OP::duplicate( OP_RASTER_MGR * dest_ras_mgr_ptr,BRED_OP **dup_op_ptr_ptr )";
constexpr const char* LOC_WALLS = "COLUMN_FILL_OP::_setTempShapeIfNeed( )";
constexpr float DEGREES = 0.017453292f;

// Casting a NaN or infinite float to int is undefined, so those become 0, and the clamp keeps the
// rest within int range. The cast drops the fraction towards zero: 135.9 gives 135, -0.5 gives 0.
int wholeOf(float v) noexcept { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1.0e6f, 1.0e6f)) : 0; }

// The remainder keeps the sign of its left operand, so negative angles need one more turn: -45
// stays -45 and becomes 315, while 720 becomes 0.
int angleOf(int a) noexcept {
    a %= 360;
    return a < 0 ? a + 360 : a;
}

}  // namespace

COLUMN_FILL_OP::COLUMN_FILL_OP(const ImplConstr& ic) : BORDER_FILL_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    // Defaults go only into an op that is not being read from a file; a loaded op keeps the
    // angles, distance and side colour it was stored with.
    if (!viewFile()) {
        setWidths(135.0f, 135.0f, 5.0f);
        setBodyFloat(SIDE_OPACITY_OFFSET, 1.0f);
        setLinkAt(SIDE_COLOR_LINK, nullptr);
    }
    // From here on loaded ops are treated like new ones: style 2 and the cleared flag replace
    // whatever the body held, and the walls list starts empty because walls are built on demand.
    setFillStyleByte(2);
    anchor_transform_ = FALSE;
    all_walls_ = SHAPE_LIST::create("COLUMN_FILL_OP::COLUMN_FILL_OP( )");
}

COLUMN_FILL_OP::~COLUMN_FILL_OP() {
    // The walls go before the early return below, so an unloaded op or one without a body also
    // gives them up.
    _freeTempShape();
    if (all_walls_) {
        all_walls_->removeAll();
        delete all_walls_;
        all_walls_ = nullptr;
    }
    if (isUnloaded() || !viewBody()) return;
    // A borrowed side colour must outlive this op, so it is deleted only when the op owns its
    // links. The slot is emptied in both cases.
    if (viewLinksOwned()) delete viewSideColor();
    setLinkAt(SIDE_COLOR_LINK, nullptr);
}

COLOR* COLUMN_FILL_OP::viewSideColor() const noexcept {
    return dynamic_cast<COLOR*>(viewLinkSlot(SIDE_COLOR_LINK).object);
}

void COLUMN_FILL_OP::viewSideColor(COLOR** out) const noexcept { *out = viewSideColor(); }

// With the host background flag set and a session present, the host's background colour replaces
// the argument, even a null one. If there is still no colour after that, the present side colour
// stays.
void COLUMN_FILL_OP::setSideColor(COLOR* colour) {
    ENGINE_ROUTINE;
    if (viewFlagsWord() & FLAG_HOST_BACKGROUND && theSession) {
        COLOR* host = nullptr;
        theSession->viewHostBgColor(&host);
        if (host) colour = host;
    }
    if (!colour) return;
    COLOR* side = viewSideColor();
    if (side == colour) return;
    // A live op borrows the colour it is given (as its fill source); a
    // recorded copy owns its own.
    if (!viewLinksOwned()) {
        setLinkAt(SIDE_COLOR_LINK, colour);
        return;
    }
    // An owned colour of the same model is overwritten in place; one of another model is replaced
    // by a duplicate. The slot is emptied at once, so a failing duplicate cannot leave it pointing
    // at the deleted colour.
    if (side && side->viewModel() != colour->viewModel()) {
        delete side;
        setLinkAt(SIDE_COLOR_LINK, nullptr);
        side = nullptr;
    }
    if (side) {
        colour->copyTo(side);
        return;
    }
    COLOR* copy = nullptr;
    colour->duplicate(&copy);
    if (!statusFailed()) setLinkAt(SIDE_COLOR_LINK, copy);
}

Boolean COLUMN_FILL_OP::setSideOpacity(float opacity) noexcept {
    const Boolean changed = viewBodyFloat(SIDE_OPACITY_OFFSET) != opacity ? TRUE : FALSE;
    setBodyFloat(SIDE_OPACITY_OFFSET, opacity);
    return changed;
}

// The column angle goes first and the light angle second, the reverse of this method's own
// arguments, because the inherited width slots hold them in that order. A column angle of -90 is
// stored as 270; the distance keeps its sign.
void COLUMN_FILL_OP::setAngles(int light, int column, int distance) {
    // The op's own soft edge and fill style stay.
    setParameters(static_cast<float>(angleOf(column)), static_cast<float>(angleOf(light)), static_cast<float>(distance),
                  viewSoftEdge(), viewFillStyle());
}

// A null pointer skips that value. Truncation comes before the wrap, so a stored -45.7 reads as
// -45 and then 315.
void COLUMN_FILL_OP::viewAngles(int* light, int* column, int* distance) const noexcept {
    if (light) *light = angleOf(wholeOf(viewLightAngle()));
    if (column) *column = angleOf(wholeOf(viewColumnAngle()));
    if (distance) *distance = wholeOf(viewDistance());
}

// Null can mean an index out of range or a band shape without walls, so callers must test the
// result either way.
SHAPE_LIST* COLUMN_FILL_OP::viewWalls(int i) const noexcept {
    return i >= 0 && std::size_t(i) < per_shape_.size() ? per_shape_[std::size_t(i)] : nullptr;
}

void COLUMN_FILL_OP::_freeTempShape() {
    // The combined list only borrows its faces from the per-shape lists, so it lets go of them
    // before the base class frees the temporary shapes.
    if (all_walls_) all_walls_->removeAll();
    BORDER_FILL_OP::_freeTempShape();
}

// ----- Walls

void COLUMN_FILL_OP::_setTempShapeIfNeed() {
    // The base class first builds the band from the lens outline, then each polygon contour of the
    // band is extruded into wall faces. Walls that still fit the angle and distance are kept, so
    // calling this before each paint is cheap.
    ENGINE_ROUTINE;
    LENS* lens = parentLens();
    GEOM_COMP* shape = lensShape(lens);
    if (!shape) return;
    const int column = wholeOf(viewColumnAngle()), light = wholeOf(viewLightAngle()),
              distance = wholeOf(viewDistance());
    // Walls built for another column angle or distance go, whatever the
    // two sums the border compares.
    if (!per_shape_.empty() && (column != built_column_ || distance != built_distance_)) _freeTempShape();
    // The base class reads the three body floats as border widths, while here they hold angles and
    // a distance. They are zeroed for the call so that the band follows the outline itself.
    setWidths(0.0f, 0.0f, 0.0f);
    BORDER_FILL_OP::_setTempShapeIfNeed();
    // The values go back before the status check, so a failed band does not leave the op with
    // zeros. They go back truncated: a column angle of 135.7 is 135 from here on.
    setWidths(static_cast<float>(column), static_cast<float>(light), static_cast<float>(distance));
    if (statusFailed()) return;
    SHAPE_LIST* anchors = viewAnchors();
    if (!anchors || !band_ || !shape->isVertexBased() || !all_walls_) return;
    // Lists that survived both checks above still fit, so only their display settings are brought
    // up to date with the lens shape.
    if (!per_shape_.empty()) {
        for (SHAPE_LIST* list : per_shape_)
            if (list && !statusFailed()) list->copyDisplaySettings(shape);
        return;
    }
    built_column_ = column;
    built_distance_ = distance;
    const std::vector<GEOM_COMP*> contours = listEntries<GEOM_COMP>(band_);
    // The extra slot keeps the vector non-empty even when the band has no contours, so that the
    // test above takes the walls as built and does not start over on each call.
    per_shape_.assign(contours.size() + 1, nullptr);
    all_walls_->removeAll();
    // Half a turn and the negative distance cancel out, and the sine is negated because y grows
    // downwards. For column 135 and distance 5 the direction is (0.71, 0.71) and the sweep (-3.5,
    // -3.5), up and to the left.
    const float a = (static_cast<float>(column) + 180.0f) * DEGREES;
    const FLOAT_POINT direction(std::cos(a), -std::sin(a));
    for (std::size_t j = 0; j < contours.size() && !statusFailed(); ++j) {
        auto* contour = dynamic_cast<POLYSTR*>(contours[j]);
        // A skipped contour leaves a null in its slot, so index j keeps meaning band shape j in
        // viewWalls and in the matrix loop below.
        if (!contour || contour->viewKind() != GEOM_KIND_POLYSTR) continue;
        SHAPE_LIST* faces = nullptr;
        contour->generateExtrusionFaces(&faces, -static_cast<float>(distance), &direction);
        if (statusFailed() || !faces) continue;
        const std::vector<GEOM_COMP*> made = listEntries<GEOM_COMP>(faces);
        // The temporary list is emptied before it is deleted, which leaves the faces to the
        // pointers in made until a wall list takes them.
        faces->removeAll();
        delete faces;
        if (made.empty()) continue;
        per_shape_[j] = SHAPE_LIST::create(LOC_WALLS);
        if (!per_shape_[j]) {
            // No list has taken these faces yet, so they are deleted by hand.
            for (GEOM_COMP* face : made) delete face;
            break;
        }
        for (GEOM_COMP* face : made) {
            per_shape_[j]->addAtEnd(face);
            if (!statusFailed()) all_walls_->addAtEnd(face);
        }
    }
    const float b = static_cast<float>(column) * DEGREES;
    if (!statusFailed())
        all_walls_->sortByDistance(FLOAT_POINT(0.0f, 0.0f),
                                   FLOAT_POINT(65535.0f * std::sin(b), -65535.0f * std::cos(b)));
    for (SHAPE_LIST* list : per_shape_)
        if (list && !statusFailed()) list->copyDisplaySettings(shape);
    // The last index is inclusive, so an empty anchor list, which would give -1, is skipped.
    if (!statusFailed() && anchors->viewCount() > 0) band_->copyMatrices(anchors, 0, anchors->viewCount() - 1);
    const std::vector<GEOM_COMP*> anchor_list = listEntries<GEOM_COMP>(anchors);
    // Wall list j takes the transform of anchor j, so that the walls stay attached to their band
    // shape. Both lengths are checked because the two lists are sized separately.
    for (std::size_t j = 0; j < anchor_list.size() && j < per_shape_.size() && !statusFailed(); ++j)
        if (per_shape_[j]) per_shape_[j]->setAllMatrices(anchor_list[j]->viewTransformMatrix());
    // Half-built walls must go: a non-empty per_shape_ would pass for a finished set on the next
    // call.
    if (statusFailed()) {
        openLevel();
        _freeTempShape();
    }
}

// ----- Painting

void COLUMN_FILL_OP::_paintBorder(LENS* lens) {
    ENGINE_ROUTINE;
    float top = 0.0f;
    viewOpacity(&top);
    _setTempShapeIfNeed();
    if (statusFailed() || !band_) return;
    float side = 0.0f;
    viewSideOpacity(&side);
    PERS_OBJECT* colour_link = viewLinkSlot(SOURCE_LINK).object;
    // Painting reads the op's own opacity and source link, so the side pass swaps both for its
    // own. They are put back before the return on failure, or the op would keep the side colour as
    // its fill.
    if (side > 0.0f && viewSideColor()) {
        setOpacity(side);
        setLinkAt(SOURCE_LINK, viewSideColor());
        // An index of -1 picks the combined list, so the walls of different contours are painted
        // in one common order.
        _paintColumnBorder(lens, -1);
        const bool failed = statusFailed();
        if (failed) openLevel();
        setLinkAt(SOURCE_LINK, colour_link);
        setOpacity(top);
        if (failed) return;
    }
    if (top > 0.0f) {
        // The top comes after the walls and covers them where they overlap. With a top opacity of
        // 0 only the walls show.
        for (GEOM_COMP* shape : listEntries<GEOM_COMP>(band_)) {
            if (statusFailed()) break;
            setOpacity(top);
            paintOneShape(lens, shape);
        }
    }
}

void COLUMN_FILL_OP::_paintColumnBorder(LENS* lens, int gc_idx) {
    ENGINE_ROUTINE;
    // A negative index means the walls of all band shapes, otherwise those of one. The colour
    // comes from viewSource, so the caller must have put the side colour in the source link
    // beforehand.
    SHAPE_LIST* list = gc_idx < 0 ? all_walls_ : viewWalls(gc_idx);
    if (!list) return;
    const float l = viewLightAngle() * DEGREES;
    const float sl = std::sin(l), cl = std::cos(l);
    COLOR* colour = viewSource();
    float c[3] = {0.0f, 0.0f, 0.0f};
    if (colour) colour->getRGB(&c[0], &c[1], &c[2]);
    for (float& v : c) v = std::min(v, 1.0f);
    PERS_OBJECT* colour_link = viewLinkSlot(SOURCE_LINK).object;
    RGB_COLOR shaded;
    std::vector<GEOM_COMP*> walls;
    for (GEOM_COMP* wall : listEntries<GEOM_COMP>(list))
        if (wall->viewKind() == GEOM_KIND_POLYSTR) walls.push_back(wall);
    // The link points at a local colour that is set anew for each wall, so it must be put back
    // before this method returns, also after a failure.
    setLinkAt(SOURCE_LINK, &shaded);
    paintShapesThrough(lens, walls, true, [&](GEOM_COMP* wall) {
        auto* poly = dynamic_cast<POLYSTR*>(wall);
        const D2_VECTOR* n = poly ? poly->viewExtrusionDirection() : nullptr;
        // With the light at 135 degrees the sine is 0.71 and the cosine -0.71: a wall vector of
        // (0.71, -0.71) gives 1 and the full colour, (0.71, 0.71) gives 0 and black, and the
        // opposite (-0.71, 0.71) gives -1, held to 0.
        const float u = n ? std::clamp(n->viewDx() * sl + n->viewDy() * cl, 0.0f, 1.0f) : 1.0f;
        shaded.setRGB(u * c[0], u * c[1], u * c[2]);
    });
    const bool failed = statusFailed();
    if (failed) openLevel();
    setLinkAt(SOURCE_LINK, colour_link);
}

// ----- Copies

void COLUMN_FILL_OP::copyParametersTo(BORDER_FILL_OP* other) {
    ENGINE_ROUTINE;
    // Side colour and side opacity are copied only to another column fill; a different border op
    // gets just the base class part at the end.
    if (auto* column = dynamic_cast<COLUMN_FILL_OP*>(other); column && column != this) {
        if (COLOR* side = viewSideColor()) {
            COLOR* theirs = column->viewSideColor();
            if (theirs && theirs->viewModel() == side->viewModel()) {
                side->copyTo(theirs);
            } else {
                COLOR* copy = nullptr;
                side->duplicate(&copy);
                if (statusFailed()) return;
                // The duplicate is made first, so a failure leaves the target's colour alone. A
                // colour lent to the target is only replaced in the slot, not deleted.
                if (column->viewLinksOwned()) delete theirs;
                column->setLinkAt(SIDE_COLOR_LINK, copy);
            }
            if (statusFailed()) return;
            // When this op follows the host background, the target's side colour takes the host's
            // present colour over the one just copied.
            if (viewFlagsWord() & FLAG_HOST_BACKGROUND && theSession) {
                COLOR* host = nullptr;
                theSession->viewHostBgColor(&host);
                if (host && column->viewSideColor()) host->copyTo(column->viewSideColor());
            }
        }
        float side_opacity = 0.0f;
        viewSideOpacity(&side_opacity);
        column->setSideOpacity(side_opacity);
    }
    if (!statusFailed()) BORDER_FILL_OP::copyParametersTo(other);
}

void COLUMN_FILL_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateOp<COLUMN_FILL_OP>(mgr, out, is_new, LOC_DUPLICATE, [] { return new (std::nothrow) COLUMN_FILL_OP; },
                                [this](COLUMN_FILL_OP* copy, Boolean) { copyParametersTo(copy); });
}

Boolean COLUMN_FILL_OP::isEquivalent(const BRED_OP* other) {
    const auto* column = dynamic_cast<const COLUMN_FILL_OP*>(other);
    if (!column) return FALSE;
    COLOR* mine = viewSideColor();
    COLOR* theirs = column->viewSideColor();
    // This settles the cases where one side has no colour, so isEqual below gets a real colour to
    // compare with.
    if ((mine == nullptr) != (theirs == nullptr)) return FALSE;
    if (mine && !mine->isEqual(theirs)) return FALSE;
    float a = 0.0f, b = 0.0f;
    viewSideOpacity(&a);
    column->viewSideOpacity(&b);
    if (a != b) return FALSE;
    return BORDER_FILL_OP::isEquivalent(other);
}

Boolean COLUMN_FILL_OP::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    const COLUMN_FILL_OP* a = nullptr;
    const COLUMN_FILL_OP* b = nullptr;
    // The side opacity runs linearly between the two key frames: from 1.0 to 0.5 at t = 0.25 it is
    // 0.875. Finding the frames counts as a change even when both opacities are equal.
    if (PERS_OBJECT_FILE::viewKeyFrames(from, to, viewId(), &a, &b)) {
        float x = 0.0f, y = 0.0f;
        a->viewSideOpacity(&x);
        b->viewSideOpacity(&y);
        if (x != y) setSideOpacity(x + (y - x) * t);
        changed = TRUE;
    }
    if (statusFailed()) return FALSE;
    if (COLOR* side = viewSideColor()) {
        if (side->interpolateObjects(from, to, t)) changed = TRUE;
        if (statusFailed()) return FALSE;
    }
    // The base result is fetched into a variable first, because calling it inside the "or" below
    // would skip the base class whenever something had already changed.
    const Boolean base = BORDER_FILL_OP::interpolateObjects(from, to, t);
    if (statusFailed()) return FALSE;
    return changed || base ? TRUE : FALSE;
}

void registerColumnFillOpClass() {
    PERS_CLASS_FACTORY::registerClass(COLUMN_FILL_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // When memory runs out the loader gets a null pointer,
                                          // not an exception.
                                          return new (std::nothrow) COLUMN_FILL_OP(ic);
                                      });
    registerCachedObject("ColumnFillOp", makeCachedObject<COLUMN_FILL_OP>);
}
