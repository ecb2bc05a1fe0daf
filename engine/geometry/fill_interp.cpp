// FILL_INTERP: the whole interior of a shape as pixel rows.
#include <algorithm>
#include <cmath>
#include <new>

#include "engine/foundation/status_stack.h"
#include "engine/geometry/geom_comp.h"
#include "engine/geometry/geom_interp.h"
#include "engine/geometry/loop.h"
#include "engine/geometry/shape_elmt.h"
#include "engine/geometry/shape_elmt_list.h"
#include "engine/pixels/pix_vec_list.h"

namespace {

constexpr const char* LOC_INTERPRET = "FILL_INTERP::interpretGeom( PIX_VEC_LIST*, Boolean*, Boolean )";

}  // namespace

FILL_INTERP::~FILL_INTERP() {
    delete[] edges_;
    delete[] spans_;
}

void FILL_INTERP::prepare() {
    // Only the edges are freed. The span buffer and its size stay, so the next shape can use them
    // again.
    delete[] edges_;
    edges_ = nullptr;
    edge_count_ = 0;
    span_count_ = 0;
    started_ = FALSE;
    loading_ = FALSE;
}

void FILL_INTERP::endInterpreting() {
    ENGINE_ROUTINE;
    // Must come before prepare, which clears loading_ and with it the only sign that the shape's
    // load is still open.
    if (loading_ && shape_) shape_->endLoadInterior();
    prepare();
}

bool FILL_INTERP::collectEdges() {
    ENGINE_ROUTINE;
    LOOP_LIST* loops = shape_->viewLoopListPtr();
    // False without a failure means there is nothing to fill; interpretGeom tells the two cases
    // apart by the status.
    if (!loops) return false;
    LOOP_LIST* flat = nullptr;
    if (loops->viewNumLoops() > 0) loops->generatePolyStr(&flat, 1.0f);
    if (statusFailed()) {
        delete flat;
        return false;
    }
    const std::int32_t total = flat ? flat->viewTotalVertexCount() : 0;
    edges_ = new (std::nothrow) EDGE[static_cast<std::size_t>(std::max(total, 1))];
    if (!edges_) {
        delete flat;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INTERPRET);
        return false;
    }
    for (std::int32_t l = 0; flat && l < flat->viewNumLoops(); ++l) {
        LOOP* loop = flat->viewLoopAt(l);
        SHAPE_ELMT_LIST* elmts = loop->viewElmtList();
        for (SHAPE_ELMT* e = elmts->viewFirstElmt(); e; e = elmts->viewNextElmt()) {
            const FLOAT_POINT a = e->viewStartPt(), b = e->viewEndPt();
            // The vertex count is the size of the array, so the second test keeps the writing
            // inside it. Dropping level edges also keeps the division in spansOfRow from being by
            // zero.
            if (a.y == b.y || edge_count_ >= total) continue;  // level edges cross no centre row
            edges_[edge_count_++] = EDGE{a.x, a.y, b.x, b.y};
        }
    }
    delete flat;
    return true;
}

void FILL_INTERP::spansOfRow(std::int32_t y) {
    ENGINE_ROUTINE;
    span_count_ = 0;
    const double yc = y + 0.5;
    // Crossings of the centre row, kept in spans_ as doubles' ceilings.
    std::int32_t n = 0;
    // An edge gives at most one crossing, so this is room enough. The buffer only grows, and its
    // size is set to 0 when the allocation fails so that a later call tries again.
    if (span_room_ < edge_count_ + 2) {
        delete[] spans_;
        span_room_ = edge_count_ + 2;
        spans_ = new (std::nothrow) std::int32_t[static_cast<std::size_t>(span_room_)];
        if (!spans_) {
            span_room_ = 0;
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INTERPRET);
            return;
        }
    }
    for (std::int32_t i = 0; i < edge_count_; ++i) {
        const EDGE& e = edges_[i];
        const double lo = std::min(e.y0, e.y1), hi = std::max(e.y0, e.y1);
        // The lower end counts and the upper does not, so a vertex exactly on the centre row is
        // not counted twice. At yc = 2.5, an edge from 0 to 2.5 is skipped and its neighbour from
        // 2.5 to 5 counts.
        if (yc < lo || yc >= hi) continue;
        const double x = e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
        // The first pixel whose centre lies at or right of the crossing.
        const double first = std::ceil(x - 0.5);
        // Held short of the 32-bit ends so that the cast is defined and the - 1 below cannot
        // overflow.
        spans_[n++] = static_cast<std::int32_t>(std::clamp(first, -2147483000.0, 2147483000.0));
    }
    std::sort(spans_, spans_ + n);
    // Even-odd: pixels from one crossing up to (not including) the next.
    std::int32_t out = 0;
    // Spans are written over the crossings already read: out never passes i. A crossing left
    // without a partner is ignored.
    for (std::int32_t i = 0; i + 1 < n; i += 2) {
        // Crossings at 2.3 and 6.7 were stored as 2 and 7, which gives pixels 2 to 6. Crossings at
        // 3.1 and 3.4 both give 3, so last is 2 and the span is dropped: no pixel centre lies
        // between them.
        std::int32_t first = std::max(spans_[i], area_.left), last = std::min(spans_[i + 1] - 1, area_.right);
        if (first > last) continue;
        spans_[out++] = first;
        spans_[out++] = last;
    }
    span_count_ = out / 2;
}

// To be called until *is_complete is TRUE. The place reached is kept in row_, span_ and next_x_
// between calls, or by the shape itself when it is not vertex based. After a failure *is_complete
// stays FALSE.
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
            // An empty roi_ means no restriction, not an empty result.
            if (!roi_.isEmpty()) {
                BBOX clipped;
                box.intersect(roi_, clipped);
                box = clipped;
            }
            shape_->initForLoadInterior(1);
            if (!statusFailed()) shape_->setInteriorBox(box);
            if (statusFailed()) return;
            // Set only after the box is accepted, so later calls go straight on to loadInterior
            // and endInterpreting knows there is a load to end.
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
        if (area_.isEmpty() || !collectEdges()) {
            *is_complete = statusFailed() ? FALSE : TRUE;
            return;
        }
        started_ = TRUE;
        row_ = area_.top;
        spansOfRow(row_);
        span_ = 0;
        next_x_ = span_count_ ? spans_[0] : 0;
    }
    while (row_ <= area_.bottom) {
        while (span_ < span_count_) {
            const std::int32_t last = spans_[2 * span_ + 1];
            PIX_ROW* row = nullptr;
            Boolean full = FALSE;
            list->addPixRow(next_x_, row_, last - next_x_ + 1, &row, full);
            if (statusFailed()) return;
            // The list may take fewer pixels than it was offered. Of the span 2 to 6, a row of 3
            // moves next_x_ to 5, and 5 and 6 are offered next.
            if (row) next_x_ += row->viewCount();
            if (next_x_ > last) {
                ++span_;
                if (span_ < span_count_) next_x_ = spans_[2 * span_];
            }
            // The position has already moved past what was taken, so the next call neither repeats
            // nor skips a pixel.
            if (full || !row) return;  // resumes here on the next call
        }
        // Leaves row_ below the area, so a further call before prepare adds nothing and reports
        // completion again.
        if (++row_ > area_.bottom) break;
        spansOfRow(row_);
        if (statusFailed()) return;
        span_ = 0;
        next_x_ = span_count_ ? spans_[0] : 0;
    }
    *is_complete = TRUE;
}
