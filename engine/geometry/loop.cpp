#include "engine/geometry/loop.h"

#include <cmath>
#include <new>

#include "engine/foundation/status_stack.h"

namespace {

// Crossings closer than this in x and y are one (a crossing at a joint is
// found on both elements).
constexpr float SAME_CROSSING = 0.0007f;
// Room for the crossings of one element with a straight line.
constexpr std::uint16_t ELEMENT_CROSSINGS = 3;

constexpr float ONE_SIXTH = 0.16666667f;

}  // namespace

LOOP::LOOP(const FLOAT_POINT* pts, std::int32_t n) {
    ENGINE_ROUTINE;
    kind_ = LOOP_KIND_CURVE;
    if (n <= 0) return;
    elmts_ = new (std::nothrow) BEZIER_CURVE*[static_cast<std::size_t>(n)];
    if (!elmts_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "LOOP::LOOP ()");
        return;
    }
    auto at = [pts, n](std::int32_t i) { return pts[((i % n) + n) % n]; };
    for (std::int32_t i = 0; i < n; ++i) {
        auto* curve = new (std::nothrow) BEZIER_CURVE;
        if (!curve) {
            deleteElmts();
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "LOOP::LOOP ()");
            return;
        }
        const FLOAT_POINT p = at(i), next = at(i + 1);
        elmts_[num_elmts_++] = curve;
        curve->define(p, p + (next - at(i - 1)) * ONE_SIXTH, next - (at(i + 2) - p) * ONE_SIXTH, next);
        if (statusFailed()) {  // a point that is not a finite number
            deleteElmts();
            return;
        }
    }
    num_curves_ = static_cast<std::int16_t>(n);
}

LOOP::~LOOP() { deleteElmts(); }

void LOOP::deleteElmts() noexcept {
    for (std::int32_t i = 0; i < num_elmts_; ++i) delete elmts_[i];
    delete[] elmts_;
    elmts_ = nullptr;
    num_elmts_ = 0;
    num_curves_ = 0;
}

void LOOP::intersectionWithALine(FLOAT_POINT start, FLOAT_POINT end, X_POINT_LIST** list) {
    ENGINE_ROUTINE;
    if (*list) (*list)->deleteAll();
    bool created = false;
    auto fail = [&] {
        if (!created) return;
        openLevel();
        (*list)->deleteAll();
    };

    for (std::int32_t e = 0; e < num_elmts_; ++e) {
        std::int16_t status = 0;
        std::uint16_t count = 0;
        FLOAT_POINT points[ELEMENT_CROSSINGS];
        float curve_params[ELEMENT_CROSSINGS], segment_params[ELEMENT_CROSSINGS];
        elmts_[e]->viewIntersectionWithLine(start, end, &status, &count, points, curve_params, segment_params,
                                            ELEMENT_CROSSINGS);
        if (statusFailed()) return fail();
        for (std::uint16_t k = 0; k < count; ++k) {
            if (!*list) {
                *list = new (std::nothrow) X_POINT_LIST;
                if (!*list) {
                    reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "LOOP::intersectionWithALine ()");
                    return;
                }
                created = true;
                if (statusFailed()) return fail();  // the list's own set-up
            }
            bool known = false;
            LL_Member member = nullptr;
            Boolean found = FALSE;
            for ((*list)->viewFirst(&member, &found); found && !known; (*list)->viewNext(&member, &found)) {
                const FLOAT_POINT& q = static_cast<X_POINT*>(member)->coordinate;
                known = std::fabs(q.x - points[k].x) < SAME_CROSSING && std::fabs(q.y - points[k].y) < SAME_CROSSING;
            }
            if (known) continue;
            X_POINT record;
            record.coordinate = points[k];
            (*list)->_addAtEnd(record);
            if (statusFailed()) return fail();
        }
    }
}
