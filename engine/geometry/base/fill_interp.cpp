// FILL_INTERP: the whole interior of a shape as pixel rows.
//
// A vertex shape is filled by the polyline's scan converter: its loops,
// flattened, become the loops of a private polyline that is filled plainly
// (one sample line per row, so a pixel is delivered when its centre lies
// inside by the even-odd rule), in the interpreter's box. The shape itself
// is not touched (its own interior delivery and flags stay as they are).
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/loops/shape_elmt.h"
#include "engine/geometry/loops/shape_elmt_list.h"
#include "engine/pixels/kernels/pix_vec_list.h"

namespace {

constexpr const char* LOC_INTERPRET = "FILL_INTERP::interpretGeom( PIX_VEC_LIST*, Boolean*, Boolean )";

}  // namespace

FILL_INTERP::FILL_INTERP() : FILL_INTERP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

FILL_INTERP::FILL_INTERP(const ImplConstr& ic) : GEOM_INTERP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    kind_ = GEOM_INTERP_KIND_FILL;
}

FILL_INTERP::~FILL_INTERP() { delete polygon_; }

void FILL_INTERP::duplicate(GEOM_INTERP** out, OP_RASTER_MGR*) {
    ENGINE_ROUTINE;
    *out = new (std::nothrow) FILL_INTERP;
    if (!*out) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "FILL_INTERP::duplicate( GEOM_INTERP **, OP_RASTER_MGR * )");
}

void FILL_INTERP::prepare() {
    delete polygon_;
    polygon_ = nullptr;
    started_ = FALSE;
    loading_ = FALSE;
}

void FILL_INTERP::endInterpreting() {
    ENGINE_ROUTINE;
    if (loading_ && shape_) shape_->endLoadInterior();
    prepare();
}

void FILL_INTERP::viewOpBBox(BBOX& op_bbox) {
    if (!shape_ || !shape_->isVertexBased()) {
        GEOM_INTERP::viewOpBBox(op_bbox);
        return;
    }
    FLOAT_BBOX f;
    shape_->viewBBox(f);
    if (!(f.left <= f.right && f.top <= f.bottom) || !std::isfinite(f.left) || !std::isfinite(f.right) ||
        !std::isfinite(f.top) || !std::isfinite(f.bottom)) {
        op_bbox = BBOX();
        return;
    }
    auto whole = [](float v) {
        return static_cast<std::int32_t>(std::clamp(std::floor(static_cast<double>(v)), -2147483000.0, 2147483000.0));
    };
    op_bbox = BBOX(whole(f.top), whole(f.left), whole(f.right), whole(f.bottom));
}

bool FILL_INTERP::makePolygon() {
    ENGINE_ROUTINE;
    LOOP_LIST* loops = shape_->viewLoopListPtr();
    if (!loops) return false;
    LOOP_LIST* flat = nullptr;
    if (loops->viewNumLoops() > 0) loops->generateFillPolyStr(&flat, 1.0f);
    if (statusFailed()) {
        delete flat;
        return false;
    }
    // Each loop's vertices are its elements' starts.
    std::vector<FLOAT_POINT> points;
    std::vector<std::int32_t> counts;
    for (std::int32_t l = 0; flat && l < flat->viewNumLoops(); ++l) {
        SHAPE_ELMT_LIST* elmts = flat->viewLoopAt(l)->viewElmtList();
        std::int32_t n = 0;
        for (SHAPE_ELMT* e = elmts->viewFirstElmt(); e; e = elmts->viewNextElmt(), ++n)
            points.push_back(e->viewStartPt());
        if (n > 0) counts.push_back(n);
    }
    delete flat;
    if (points.empty()) return true;  // nothing to fill
    polygon_ = POLYSTR::create(TRUE, points.data(), static_cast<std::int32_t>(points.size()));
    if (!polygon_) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INTERPRET);
        return false;
    }
    if (counts.size() > 1) polygon_->setNumPtsOfLoops(counts.data(), static_cast<std::int32_t>(counts.size()));
    // A plain fill into the caller's list, which is not cleared.
    polygon_->setAntiAliased(FALSE);
    polygon_->keep_bucket = TRUE;
    if (!statusFailed()) polygon_->setInteriorBox(area_);
    if (!statusFailed()) polygon_->initForLoadInterior(1);
    return !statusFailed();
}

void FILL_INTERP::interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean) {
    ENGINE_ROUTINE;
    *is_complete = FALSE;
    if (!shape_) {
        *is_complete = TRUE;
        return;
    }
    if (!shape_->isVertexBased()) {
        // The shape's own interior (a mask: its set pixels).
        if (!loading_) {
            BBOX box;
            viewOpBBox(box);
            if (statusFailed()) return;
            if (!roi_.isEmpty()) {
                BBOX clipped;
                box.intersect(roi_, clipped);
                box = clipped;
            }
            shape_->initForLoadInterior(1);
            if (!statusFailed()) shape_->setInteriorBox(box);
            if (statusFailed()) return;
            loading_ = TRUE;
        }
        shape_->loadInterior(list, is_complete);
        return;
    }
    if (!started_) {
        viewOpBBox(area_);
        if (statusFailed()) return;
        if (!roi_.isEmpty()) {
            BBOX clipped;
            area_.intersect(roi_, clipped);
            area_ = clipped;
        }
        if (area_.isEmpty() || !makePolygon() || !polygon_) {
            *is_complete = statusFailed() ? FALSE : TRUE;
            return;
        }
        started_ = TRUE;
    }
    if (!polygon_) {
        *is_complete = TRUE;
        return;
    }
    polygon_->loadInterior(list, is_complete);
}
