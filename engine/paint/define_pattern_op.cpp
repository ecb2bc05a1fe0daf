// DEFINE_PATTERN_OP: a pattern from the selection (the protocol is in the
// header).
#include "engine/paint/define_pattern_op.h"

#include <cmath>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

DEFINE_PATTERN_OP::DEFINE_PATTERN_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

bool DEFINE_PATTERN_OP::isRectilinear(GEOM_COMP* shape) {
    auto* poly = dynamic_cast<POLYSTR*>(shape);
    // Any shape that is not a poly-line counts as zero vertices and so as not rectilinear.
    FLOAT_POINT_ARRAY* vertices = poly ? poly->viewVertices() : nullptr;
    const std::int32_t n = vertices ? vertices->viewCount() : 0;
    if (n <= 3) return false;
    for (std::int32_t i = 0; i < n; ++i) {
        FLOAT_POINT a, b;
        vertices->viewPointAt(i, a);
        // The remainder joins the last vertex to the first, so the closing edge is tested too:
        // with 4 vertices, edge 3 runs from vertex 3 to vertex 0.
        vertices->viewPointAt((i + 1) % n, b);
        // Two equal neighbours, such as a repeated closing vertex, form an edge without a
        // direction, which must not decide the answer.
        if (a.x == b.x && a.y == b.y) continue;
        // Dropping the sign folds opposite directions together: edges going up and down both give
        // 90, and a nearly level edge at -179.95 passes as 179.95.
        const double angle = std::fabs(std::atan2(static_cast<double>(b.y) - a.y, static_cast<double>(b.x) - a.x) *
                                       180.0 / 3.141592653589793);
        if (!(angle <= 0.1 || std::fabs(angle - 90.0) <= 0.1 || std::fabs(angle - 180.0) <= 0.1)) return false;
    }
    return true;
}

void DEFINE_PATTERN_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    // Success is assumed here, so each path that gives up has to set the flag back to FALSE before
    // it returns.
    defined_ = TRUE;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    if (!picture || !selection || !theSession) {
        defined_ = FALSE;
        return;
    }
    REGION* region = nullptr;
    switch (selection->viewMode()) {
        case SELECTION_NONE:
            theSession->showMessageBox(STR_DEFINE_PATTERN_NO_SELECTION, -1, 0);
            defined_ = FALSE;
            return;
        case SELECTION_REGION: region = selection->viewRegion(); break;
        case SELECTION_LENSES: {
            selection->pushCursors();
            LENS* lens = nullptr;
            Boolean found = FALSE;
            selection->viewFirstLens(&lens, &found);
            selection->popCursors();
            if (found && lens) region = lens->viewRegion();
            break;
        }
        default: defined_ = FALSE; return;
    }
    if (statusFailed() || !region) {
        defined_ = FALSE;
        return;
    }
    GEOM_COMP* shape = region->viewShape();
    // A region without a shape is asked about as well. The answer starts as FALSE, so only an
    // explicit yes lets the work go on.
    if (!shape || !isRectilinear(shape)) {
        Boolean answer = FALSE;
        theSession->askUser(STR_DEFINE_PATTERN_NOT_RECTANGULAR, &answer, -1, 0);
        defined_ = answer;
    }
    const FLOAT_BBOX box = region->viewBBox();
    if (!defined_ || statusFailed()) {
        defined_ = FALSE;
        return;
    }
    // What the picture shows: its display store, or its current store when
    // no window displays it.
    PIX_STORE* display = picture->viewDisplayStore();
    if (!display) display = picture->viewCurrentStore();
    SCRATCH_MANAGER* scratch = nullptr;
    theSession->viewScratchManager(&scratch);
    if (!display || !scratch) {
        defined_ = FALSE;
        return;
    }
    PIX_STORE* pattern = nullptr;
    scratch->viewTmpStore(&pattern, FALSE);
    if (statusFailed() || !pattern) {
        defined_ = FALSE;
        return;
    }
    const bool empty = box.top > box.bottom || box.left > box.right;
    // Sizes that are not finite, not positive or too large become 0, which keeps the cast to
    // unsigned defined.
    const auto ceilOf = [](double v) {
        const double c = std::ceil(v);
        return std::isfinite(c) && c > 0 && c < 2.0e9 ? static_cast<std::uint32_t>(c) : 0u;
    };
    // The size comes from the exact edges and not from the truncated box: left 10.2 and right 20.5
    // give a width of 11, with the copy starting at column 10.
    const std::uint32_t width = empty ? 0 : ceilOf(static_cast<double>(box.right) - box.left);
    const std::uint32_t height = empty ? 0 : ceilOf(static_cast<double>(box.bottom) - box.top);
    Otype type = 0;
    display->viewPixelType(&type);
    if (!statusFailed()) pattern->createBlank(width, height, type, 0, 0, 0);
    const auto truncOf = [](float v) { return std::isfinite(v) && std::fabs(v) < 2.0e9f ? static_cast<std::int32_t>(v) : 0; };
    // The box constructor takes top, left, right, bottom, while the point below takes x before y.
    const BBOX source(truncOf(box.top), truncOf(box.left), truncOf(box.right), truncOf(box.bottom));
    LONG_POINT offset(source.left, source.top);
    if (!statusFailed()) pattern->copyFrom(display, source, offset, 1.0f, -1, -1, 0);
    if (!statusFailed()) {
        theSession->setSrcPixStore(pattern);
        theSession->updateCursors();
    }
    // This covers a failure in any step since the store was obtained. The store comes off the
    // scratch manager's list before it is deleted, so that the list does not keep a dead pointer.
    if (statusFailed()) {
        openLevel();
        pattern->removeData();
        scratch->removeTmpStore(pattern);
        delete pattern;
        theSession->updateCursors();
        defined_ = FALSE;
    }
}
