// BORDER_FILL_OP: the band along the outline of the op's shape, cached
// between paints (the rules are in the header).
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/paint/paint_ops.h"

namespace {

constexpr const char* LOC_BAND = "BORDER_FILL_OP::_setTempShapeIfNeed( )";

}  // namespace

BORDER_FILL_OP::~BORDER_FILL_OP() { releaseCache(); }

void BORDER_FILL_OP::releaseCache() noexcept {
    if (band_) {
        band_->deleteAllShapes();
        delete band_;
    }
    band_ = nullptr;
    banded_shape_ = nullptr;
}

void BORDER_FILL_OP::updateSrcShape(GEOM_COMP*, BBOX*) { releaseCache(); }

std::int32_t BORDER_FILL_OP::viewBandCount() const noexcept { return band_ ? band_->viewCount() : 0; }

SHAPE_LIST* BORDER_FILL_OP::bandOf(GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    if (!shape) return nullptr;
    const float inner_edge = viewOffset() - viewInnerWidth();
    const float outer_edge = viewOffset() + viewOuterWidth();
    if (outer_edge < inner_edge) return nullptr;
    // The shape's box and transform matrix tell a moved or reshaped outline.
    FLOAT_BBOX box;
    shape->viewBBox(box);
    if (statusFailed()) return nullptr;
    std::array<std::uint8_t, MATRIX_BYTES> matrix{};
    if (shape->viewBody()) std::memcpy(matrix.data(), shape->viewBody() + GEOM_COMP::MATRIX_OFFSET, MATRIX_BYTES);
    if (band_ && banded_shape_ == shape && banded_inner_edge_ == inner_edge && banded_outer_edge_ == outer_edge &&
        banded_box_ == box && banded_matrix_ == matrix)
        return band_;
    releaseCache();
    SHAPE_LIST* made = SHAPE_LIST::create(LOC_BAND);
    if (!made) return nullptr;
    // The shape model measures the band inward and outward from the outline.
    shape->viewBorderShape(made, -inner_edge, outer_edge, nullptr, 1.0f);
    if (statusFailed()) {
        openLevel();
        made->deleteAllShapes();
        delete made;
        return nullptr;
    }
    band_ = made;
    banded_shape_ = shape;
    banded_inner_edge_ = inner_edge;
    banded_outer_edge_ = outer_edge;
    banded_box_ = box;
    banded_matrix_ = matrix;
    return band_;
}

void BORDER_FILL_OP::_perform() {
    ENGINE_ROUTINE;
    GEOM_COMP* outline = viewStrokeShape();
    SHAPE_LIST* band = bandOf(outline);
    if (statusFailed() || !band) return;
    std::vector<GEOM_COMP*> shapes;
    band->pushCursor();
    if (statusFailed()) return;
    GEOM_COMP* member = nullptr;
    Boolean found = FALSE;
    for (band->viewFirst(&member, &found); found && !statusFailed(); band->viewNext(&member, &found)) {
        // A one-point stand-in of a shape without a band paints nothing.
        if (member && member->viewKind() != GEOM_KIND_POINT_SET) shapes.push_back(member);
    }
    if (statusFailed()) openLevel();
    band->popCursor();
    if (statusFailed()) return;
    // Each band shape is painted as the op's shape; the outline comes back.
    for (GEOM_COMP* shape : shapes) {
        setStrokeShapeLink(shape);
        paintColourThroughShape();
        if (statusFailed()) break;
    }
    setStrokeShapeLink(outline);
}
