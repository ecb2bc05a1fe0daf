#include "engine/geometry/bezier_curve.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/foundation/status_stack.h"
#include "engine/geometry/point_geometry.h"

namespace {

// The cubic Bezier matrix: row j gives coefficient j (a, b, c, d) from P0..P3.
constexpr float BEZIER_MATRIX[4][4] = {
    {-1.0f, 3.0f, -3.0f, 1.0f},
    {3.0f, -6.0f, 3.0f, 0.0f},
    {-3.0f, 3.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.0f, 0.0f},
};

// Slack of the box test and distance within which two crossings are one.
constexpr float BOX_SLACK = 0.001f;
constexpr float SAME_CROSSING = 0.001f;
// Vectors shorter than this normalise to the zero vector.
constexpr double SHORT_VECTOR = 0.00001;

// Distance of a from the line through m and b.
double deviation(const FLOAT_POINT& a, const FLOAT_POINT& m, const FLOAT_POINT& b) {
    double ux = static_cast<double>(b.x) - m.x, uy = static_cast<double>(b.y) - m.y;
    const double len = std::sqrt(ux * ux + uy * uy);
    if (len < SHORT_VECTOR) {
        ux = uy = 0.0;
    } else {
        ux /= len;
        uy /= len;
    }
    const double ax = static_cast<double>(a.x) - m.x, ay = static_cast<double>(a.y) - m.y;
    const double along = ax * ux + ay * uy;
    const double fx = ax - along * ux, fy = ay - along * uy;
    return std::sqrt(fx * fx + fy * fy);
}

}  // namespace

BEZIER_CURVE::~BEZIER_CURVE() { delete[] discrete_; }

void BEZIER_CURVE::define(const FLOAT_POINT& ctrl_pt_0, const FLOAT_POINT& ctrl_pt_1, const FLOAT_POINT& ctrl_pt_2,
                          const FLOAT_POINT& ctrl_pt_3) noexcept {
    control_[0] = ctrl_pt_0;
    control_[1] = ctrl_pt_1;
    control_[2] = ctrl_pt_2;
    control_[3] = ctrl_pt_3;
}

void BEZIER_CURVE::viewControlPts(FLOAT_POINT out[4]) const noexcept {
    for (int k = 0; k < 4; ++k) out[k] = control_[k];
}

void BEZIER_CURVE::getBez3curData() noexcept {
    for (int j = 0; j < 4; ++j) {
        float x = 0.0f, y = 0.0f;
        for (int k = 0; k < 4 - j; ++k) {
            x += BEZIER_MATRIX[j][k] * control_[k].x;
            y += BEZIER_MATRIX[j][k] * control_[k].y;
        }
        coefficients_[j] = x;
        coefficients_[4 + j] = y;
    }
    has_coefficients_ = TRUE;
}

void BEZIER_CURVE::viewPointFromBez3curData(float t, float out[2]) noexcept {
    if (!has_coefficients_) getBez3curData();
    const float t2 = t * t, t3 = t2 * t;
    const float* c = coefficients_;
    out[0] = c[0] * t3 + c[1] * t2 + c[2] * t + c[3];
    out[1] = c[4] * t3 + c[5] * t2 + c[6] * t + c[7];
}

void BEZIER_CURVE::_calControlBBox() noexcept {
    float* box = control_box_;
    if (!(box[2] < box[0] || box[3] < box[1])) return;
    box[0] = box[1] = 1000000.0f;
    box[2] = box[3] = -1000000.0f;
    for (const FLOAT_POINT& p : control_) {
        box[0] = std::min(box[0], p.x);
        box[1] = std::min(box[1], p.y);
        box[2] = std::max(box[2], p.x);
        box[3] = std::max(box[3], p.y);
    }
}

void BEZIER_CURVE::viewControlExtent(float out[4]) noexcept {
    _calControlBBox();
    for (int k = 0; k < 4; ++k) out[k] = control_box_[k];
}

void BEZIER_CURVE::getDiscretePts(float tolerance) {
    ENGINE_ROUTINE;
    delete[] discrete_;
    discrete_ = nullptr;
    num_discrete_ = 0;
    if (!has_coefficients_) getBez3curData();

    auto at = [this](float t) {
        float xy[2];
        viewPointFromBez3curData(t, xy);
        return FLOAT_POINT(xy[0], xy[1]);
    };
    std::int32_t segments = 4;
    auto* points = new (std::nothrow) FLOAT_POINT[static_cast<std::size_t>(segments) + 1];
    if (!points) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "getDiscretePts ()");
        return;
    }
    float h = (1.0f - 0.0f) * 0.25f;  // the parameter range is always 0 to 1
    points[0] = control_[0];
    points[1] = at(h);
    points[2] = at(2 * h);
    points[3] = at(3 * h);
    points[4] = control_[3];

    for (int pass = 0; pass < BEZIER_MAX_REFINEMENTS; ++pass) {
        const std::int32_t doubled = 2 * segments;
        // The count of discrete points is a 16-bit value; coordinates so large
        // that float rounding never meets the tolerance stop here.
        if (doubled + 1 > BEZIER_MAX_DISCRETE_PTS) break;
        auto* refined = new (std::nothrow) FLOAT_POINT[static_cast<std::size_t>(doubled) + 1];
        if (!refined) {
            delete[] points;
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "getDiscretePts ()");
            return;
        }
        float t = h * 0.5f;
        double worst = 0.0;
        FLOAT_POINT a = points[0];
        refined[0] = a;
        for (std::int32_t i = 0; i < segments; ++i) {
            const FLOAT_POINT b = points[i + 1];
            const FLOAT_POINT m = at(t);
            refined[2 * i + 1] = m;
            refined[2 * i + 2] = b;
            worst = std::max(worst, deviation(a, m, b));
            a = b;
            t += h;
        }
        if (worst < tolerance) {
            delete[] refined;
            break;
        }
        delete[] points;
        points = refined;
        h *= 0.5f;
        segments = doubled;
    }
    discrete_ = points;
    num_discrete_ = segments + 1;
}

std::int32_t BEZIER_CURVE::viewNumDiscretePts() {
    ENGINE_ROUTINE;
    if (!discrete_) getDiscretePts(BEZIER_DISCRETE_TOLERANCE);
    return discrete_ ? num_discrete_ : 0;
}

const FLOAT_POINT* BEZIER_CURVE::viewDiscretePts() {
    ENGINE_ROUTINE;
    if (!discrete_) getDiscretePts(BEZIER_DISCRETE_TOLERANCE);
    return discrete_;
}

void BEZIER_CURVE::viewIntersectionWithLine(const FLOAT_POINT& start, const FLOAT_POINT& end, std::int16_t* status,
                                            std::uint16_t* count, FLOAT_POINT* points, float* curve_params,
                                            float* segment_params, std::uint16_t capacity) {
    ENGINE_ROUTINE;
    *status = BEZIER_STATUS_NONE;
    *count = 0;

    float box[4];
    viewControlExtent(box);
    const float seg_min_x = std::min(start.x, end.x), seg_max_x = std::max(start.x, end.x);
    const float seg_min_y = std::min(start.y, end.y), seg_max_y = std::max(start.y, end.y);
    if (seg_min_x - box[2] > BOX_SLACK || box[0] - seg_max_x > BOX_SLACK || seg_min_y - box[3] > BOX_SLACK ||
        box[1] - seg_max_y > BOX_SLACK)
        return;

    // The curve lies within the hull of its control points.
    const std::int16_t first_side = sideOfLine(control_[0], start, end);
    if (first_side != 0 && sideOfLine(control_[1], start, end) == first_side &&
        sideOfLine(control_[2], start, end) == first_side && sideOfLine(control_[3], start, end) == first_side)
        return;

    const FLOAT_POINT* p = viewDiscretePts();
    if (statusFailed()) return;
    const std::int32_t segments = num_discrete_ - 1;
    const float step = 1.0f / static_cast<float>(segments);

    for (std::int32_t i = 0; i < segments; ++i) {
        const std::int16_t side_a = sideOfLine(p[i], start, end);
        const std::int16_t side_b = sideOfLine(p[i + 1], start, end);
        if (side_a == side_b) continue;
        const std::int16_t side_p = sideOfLine(start, p[i], p[i + 1]);
        const std::int16_t side_q = sideOfLine(end, p[i], p[i + 1]);
        if (side_p == side_q) continue;

        std::int16_t code = 0, found = 0;
        FLOAT_POINT crossing[2];
        float t_line[2], t_piece[2];
        intersectSegments(start, end, p[i], p[i + 1], &code, &found, crossing, t_line, t_piece);
        for (std::int16_t k = 0; k < found; ++k) {
            bool known = false;
            for (std::uint16_t j = 0; j < *count && !known; ++j)
                known = std::fabs(points[j].x - crossing[k].x) < SAME_CROSSING &&
                        std::fabs(points[j].y - crossing[k].y) < SAME_CROSSING;
            if (known || *count >= capacity) continue;
            points[*count] = crossing[k];
            curve_params[*count] = static_cast<float>(i) * step + step * t_piece[k];
            segment_params[*count] = t_line[k];
            ++*count;
        }
    }
    if (*count > 0) *status = BEZIER_STATUS_INTERSECTED;
}
