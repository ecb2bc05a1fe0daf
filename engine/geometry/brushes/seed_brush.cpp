// SEED_BRUSH: the one-pixel stroke of the seed tools.
#include "engine/geometry/brushes/seed_brush.h"

#include <new>

#include <cmath>
#include <cstdlib>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"

namespace {

// Floor, not a plain cast, because a cast truncates toward zero: x = -0.5 belongs to pixel -1, but
// a cast would put it in pixel 0 together with x = 0.5.
LONG_POINT pixelUnder(const FLOAT_POINT& p) {
    return LONG_POINT(static_cast<std::int32_t>(std::floor(p.x)), static_cast<std::int32_t>(std::floor(p.y)));
}

// The eight-connected line from a to b, a left out (it is already there).
void appendLine(std::vector<LONG_POINT>& out, const LONG_POINT& a, const LONG_POINT& b) {
    // Integer error stepping with dy held negative. The differences are 64-bit because two 32-bit
    // coordinates can lie further apart than 32 bits hold. From (0, 0) to (3, 1) dx is 3, dy is -1
    // and err starts at 2; the pixels appended are (1, 0), (2, 1) and (3, 1).
    const std::int64_t dx = std::llabs(std::int64_t{b.x} - a.x), dy = -std::llabs(std::int64_t{b.y} - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    std::int64_t err = dx + dy;
    // a may refer to the last element of out itself, as setShape passes pixels_.back(). Everything
    // needed from it is read before the first push_back, which can move the vector's storage and
    // leave a dangling.
    LONG_POINT p = a;
    while (p.x != b.x || p.y != b.y) {
        // Taken once per step, so both tests judge the same error; when both pass, the step is
        // diagonal.
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            p.x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            p.y += sy;
        }
        out.push_back(p);
    }
}

}  // namespace

SEED_BRUSH::SEED_BRUSH() : GEOM_INTERP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {
    interpKind = GEOM_INTERP_KIND_BRUSH;
}

void SEED_BRUSH::duplicate(GEOM_INTERP** out, OP_RASTER_MGR*, Boolean* created) {
    ENGINE_ROUTINE;
    auto* copy = new (std::nothrow) SEED_BRUSH;
    if (created) *created = copy ? TRUE : FALSE;
    if (!copy) {
        // created is already FALSE here and out keeps its former value.
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SEED_BRUSH::duplicate( GEOM_INTERP ** )");
        return;
    }
    copyParamsTo(copy);
    *out = copy;
}

void SEED_BRUSH::viewAffectedBBox(const LONG_POINT& point, BBOX& box) const {
    box = BBOX(point.y, point.x, point.x, point.y);
}

void SEED_BRUSH::setShape(GEOM_COMP* shape_ptr) {
    shape_ = shape_ptr;
    pixels_.clear();
    next_ = 0;
    std::vector<FLOAT_POINT> vertices;
    if (auto* stroke = dynamic_cast<FREEHAND_STR*>(shape_)) {
        const std::int32_t n = stroke->viewWalkVertexCount();
        stroke->beginWalkReads();
        // A failed read ends the loop but not the method, so endWalkReads still closes the walk
        // and the vertices read so far are still turned into pixels.
        for (std::int32_t i = 0; i < n && !statusFailed(); ++i) {
            FLOAT_POINT p;
            stroke->viewWalkVertexAt(i, p, nullptr);
            vertices.push_back(p);
        }
        stroke->endWalkReads();
    } else if (auto* shape = dynamic_cast<ANALYTIC_SHAPE*>(shape_)) {
        const std::int32_t n = shape->viewNumVertices();
        for (std::int32_t i = 0; i < n; ++i) {
            FLOAT_POINT p;
            shape->viewVertexAt(i, p);
            vertices.push_back(p);
        }
    }
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const LONG_POINT p = pixelUnder(vertices[i]);
        // appendLine leaves out its start, so the first pixel has to be put in by hand. A later
        // vertex in the same pixel as the one before adds nothing.
        if (pixels_.empty()) pixels_.push_back(p);
        else appendLine(pixels_, pixels_.back(), p);
    }
}

void SEED_BRUSH::viewOpBBox(BBOX& op_bbox) {
    op_bbox = BBOX();
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
        const LONG_POINT& p = pixels_[i];
        if (i == 0) op_bbox = BBOX(p.y, p.x, p.x, p.y);
        else op_bbox.expandToInclude(BBOX(p.y, p.x, p.x, p.y));
    }
}

void SEED_BRUSH::interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean) {
    ENGINE_ROUTINE;
    list->clear();
    *is_complete = FALSE;
    const bool clip = !roi_.isEmpty();
    while (next_ < pixels_.size()) {
        const LONG_POINT& p = pixels_[next_];
        // The region's edges are inclusive on all four sides. A pixel outside is passed over for
        // good, so it is not tested again on the next call.
        if (clip && (p.x < roi_.left || p.x > roi_.right || p.y < roi_.top || p.y > roi_.bottom)) {
            ++next_;
            continue;
        }
        PIXEL* pixel = nullptr;
        Boolean full = FALSE;
        list->addPixel(p.x, p.y, &pixel, full);
        if (statusFailed()) return;
        // next_ has not moved yet, so the next call offers this same pixel again.
        if (!pixel) return;  // the bucket was full: the caller empties it and calls again
        pixel->initAlpha(255);
        ++next_;
        // The pixel was placed, so next_ moves before leaving. If it was the last one, the stroke
        // is reported complete by the next call, with an empty list.
        if (full) return;
    }
    // Rewound so that another pass starts at the stroke's first pixel.
    next_ = 0;
    *is_complete = TRUE;
}
