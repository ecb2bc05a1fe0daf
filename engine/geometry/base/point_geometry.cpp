#include "engine/geometry/base/point_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Vectors shorter than this normalise to the zero vector.
constexpr double SHORT_VECTOR = 0.00001;
// Distance within which a point lies on a line for the segment intersection;
// the slack of the box overlap.
constexpr double ON_LINE = 0.001;
// Dead band of sideOfLine.
constexpr double SIDE_BAND = 0.0002;
// Tolerance of the point-in-polygon ray test.
constexpr float RAY_BAND = 0.0007f;
// An edge along the ray holds P when P's parameter lies strictly inside this
// band around 0..1.
constexpr float ALONG_BAND = 0.0001f;
// Dead band of the winding test: |pi - angle| and the turn count per vertex.
constexpr double WINDING_BAND = 0.00001;
constexpr double WINDING_PI = 3.14159265359;
constexpr double WINDING_TWO_PI = 6.28318530718;
// Degenerate segments of paramAlongSegment.
constexpr double SHORT_SEGMENT = 0.001;
// Start values of calPointsBBox.
constexpr float BOX_START = 1000000.0f;

double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

double distance(const FLOAT_POINT& a, const FLOAT_POINT& b) {
    return length(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

// The signed distance of (px, py) from the directed line A->B; NaN when A and
// B coincide.
double signedDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len = length(dx, dy);
    if (len == 0.0) return std::nan("");
    return (px - ax) * (dy / len) - (py - ay) * (dx / len);
}

std::int16_t sideOf(double v) {
    if (std::isnan(v)) return -1;  // A = B: no line
    if (v < -SIDE_BAND) return -1;
    if (v > SIDE_BAND) return 1;
    return 0;
}

template <class POINT>
std::int16_t straddle(const POINT& a, const POINT& b, const POINT& c, const POINT& d, std::int16_t side[4]) {
    side[0] = sideOfLine(c, a, b);
    side[1] = sideOfLine(d, a, b);
    if (side[0] == side[1] && side[0] != 0) return 0;
    side[2] = sideOfLine(a, c, d);
    side[3] = sideOfLine(b, c, d);
    if (side[2] == side[3] && side[2] != 0) return 0;
    return 1;
}

// The projection of both forms: foot, distance and parameter of P on L0->L1.
void project(double px, double py, double l0x, double l0y, double l1x, double l1y, float* dist, float* foot_x,
             float* foot_y, float* param) {
    const double dx = l1x - l0x, dy = l1y - l0y;
    const double len = length(dx, dy);
    const double ux = len < SHORT_VECTOR ? 0.0 : dx / len;
    const double uy = len < SHORT_VECTOR ? 0.0 : dy / len;
    const double b = (px - l0x) * ux + (py - l0y) * uy;
    *foot_x = static_cast<float>(l0x + b * ux);
    *foot_y = static_cast<float>(l0y + b * uy);
    const float ex = static_cast<float>(px - *foot_x);  // held as a float before squaring
    const double ey = py - *foot_y;
    *dist = static_cast<float>(std::sqrt(static_cast<double>(ex) * ex + ey * ey));
    if (param) *param = len < SHORT_VECTOR ? 0.0f : static_cast<float>(b / len);
}

}  // namespace

FLOAT_BBOX calPointsBBox(std::int32_t n, const FLOAT_POINT* pts) {
    FLOAT_BBOX box(BOX_START, BOX_START, -BOX_START, -BOX_START);
    for (std::int32_t i = 0; i < n; ++i) {
        const FLOAT_POINT& p = pts[i];
        if (p.y < box.top) box.top = p.y;
        if (p.x < box.left) box.left = p.x;
        if (p.y > box.bottom) box.bottom = p.y;
        if (p.x > box.right) box.right = p.x;
    }
    return box;
}

std::int16_t bboxesOverlap(const FLOAT_BBOX& a, const FLOAT_BBOX& b) {
    if (static_cast<double>(a.top) - b.bottom > ON_LINE || static_cast<double>(a.left) - b.right > ON_LINE ||
        static_cast<double>(b.top) - a.bottom > ON_LINE || static_cast<double>(b.left) - a.right > ON_LINE)
        return 0;
    return 1;
}

std::int16_t sideOfLine(const FLOAT_POINT& p, const FLOAT_POINT& a, const FLOAT_POINT& b) {
    const double v = signedDistance(p.x, p.y, a.x, a.y, b.x, b.y);
    return sideOf(std::isnan(v) ? v : static_cast<double>(static_cast<float>(v)));
}

std::int16_t sideOfLine(const CONTROL_PT& p, const CONTROL_PT& a, const CONTROL_PT& b) {
    return sideOf(signedDistance(p.x, p.y, a.x, a.y, b.x, b.y));
}

std::int16_t segmentsStraddle(const FLOAT_POINT& a, const FLOAT_POINT& b, const FLOAT_POINT& c, const FLOAT_POINT& d,
                              std::int16_t side[4]) {
    return straddle(a, b, c, d, side);
}

std::int16_t segmentsStraddle(const CONTROL_PT& a, const CONTROL_PT& b, const CONTROL_PT& c, const CONTROL_PT& d,
                              std::int16_t side[4]) {
    return straddle(a, b, c, d, side);
}

void projectPointOnLine(const FLOAT_POINT& p, const FLOAT_POINT& l0, const FLOAT_POINT& l1, float* dist,
                        FLOAT_POINT* foot, float* param) {
    project(p.x, p.y, l0.x, l0.y, l1.x, l1.y, dist, &foot->x, &foot->y, param);
}

void projectPointOnLine(const float p[2], const float l0[2], const float l1[2], float* dist, float foot[2],
                        float* param) {
    project(p[0], p[1], l0[0], l0[1], l1[0], l1[1], dist, &foot[0], &foot[1], param);
}

float paramAlongSegment(const FLOAT_POINT& a, const FLOAT_POINT& b, const FLOAT_POINT& p, Boolean signed_) {
    const double ab = distance(a, b);
    if (ab <= SHORT_SEGMENT) return 0.5f;
    float t = static_cast<float>(distance(a, p) / ab);
    const double dot = (static_cast<double>(b.x) - a.x) * (static_cast<double>(p.x) - a.x) +
                       (static_cast<double>(b.y) - a.y) * (static_cast<double>(p.y) - a.y);
    if (signed_ && dot < 0.0) t = -t;
    return t;
}

void intersectSegments(const FLOAT_POINT& a, const FLOAT_POINT& b, const FLOAT_POINT& c, const FLOAT_POINT& d,
                       std::int16_t* code, std::int16_t* count, FLOAT_POINT pts[2], float t_ab[2], float t_cd[2]) {
    *code = 0;
    *count = 0;
    float dist_a = 0, dist_b = 0, ta = 0, tb = 0;
    FLOAT_POINT foot_a, foot_b;
    projectPointOnLine(a, c, d, &dist_a, &foot_a, &ta);
    projectPointOnLine(b, c, d, &dist_b, &foot_b, &tb);
    const double ab = distance(a, b);

    if (std::fabs(dist_a) < ON_LINE && std::fabs(dist_b) < ON_LINE) {
        if ((ta <= -ON_LINE && tb <= -ON_LINE) || (ta >= 1 + ON_LINE && tb >= 1 + ON_LINE)) return;
        *code = SEGMENTS_COLLINEAR;
        *count = 2;
        // End k of the common stretch comes from A (k 0) or B (k 1): clipped
        // to C or D when its foot lies beyond them, its foot otherwise.
        auto end = [&](int k, float t, const FLOAT_POINT& foot, float own) {
            if (t <= -ON_LINE) {
                pts[k] = c;
                t_ab[k] = ab == 0.0 ? 0.0f : static_cast<float>(distance(a, c) / ab);
                t_cd[k] = 0.0f;
            } else if (t >= 1 + ON_LINE) {
                pts[k] = d;
                t_ab[k] = ab == 0.0 ? 0.0f : static_cast<float>(distance(a, d) / ab);
                t_cd[k] = 1.0f;
            } else {
                pts[k] = foot;
                t_ab[k] = own;
                t_cd[k] = t;
            }
            t_ab[k] = std::clamp(t_ab[k], 0.0f, 1.0f);
            t_cd[k] = std::clamp(t_cd[k], 0.0f, 1.0f);
        };
        end(0, ta, foot_a, 0.0f);
        end(1, tb, foot_b, 1.0f);
        return;
    }

    *code = SEGMENTS_CROSS;
    *count = 1;
    const double ux = ab < SHORT_VECTOR ? 0.0 : (static_cast<double>(b.x) - a.x) / ab;
    const double uy = ab < SHORT_VECTOR ? 0.0 : (static_cast<double>(b.y) - a.y) / ab;
    const double acx = static_cast<double>(a.x) - c.x, acy = static_cast<double>(a.y) - c.y;
    const double dcx = static_cast<double>(d.x) - c.x, dcy = static_cast<double>(d.y) - c.y;
    const double denominator = dcx * uy - dcy * ux;
    const double s = denominator == 0.0 ? 0.0 : std::fabs((acx * uy - acy * ux) / denominator);
    pts[0] = FLOAT_POINT(static_cast<float>(c.x + s * dcx), static_cast<float>(c.y + s * dcy));
    t_cd[0] = static_cast<float>(s);
    t_ab[0] = ab == 0.0 ? 0.0f : static_cast<float>(distance(pts[0], a) / ab);
}

float calPolygonArea(std::int32_t n, const FLOAT_POINT* pts) {
    if (n <= 2) return 0.0f;
    float sum = 0.0f;
    const FLOAT_POINT& o = pts[0];
    for (std::int32_t k = 2; k < n; ++k) {
        const float ax = pts[k - 1].x - o.x, ay = pts[k - 1].y - o.y;
        const float bx = pts[k].x - o.x, by = pts[k].y - o.y;
        sum += ax * by - ay * bx;
    }
    return 0.5f * sum;
}

std::int16_t windingAngleTest(const float p[2], std::int32_t n, const CONTROL_PT* pts) {
    if (n <= 0 || !pts) return 1;
    // The unit vector from P to a vertex; false when P is on the vertex.
    auto direction = [p](const CONTROL_PT& v, double* ux, double* uy) {
        const double dx = static_cast<double>(v.x) - p[0], dy = static_cast<double>(v.y) - p[1];
        const double len = length(dx, dy);
        if (len < SHORT_VECTOR) return false;
        *ux = dx / len;
        *uy = dy / len;
        return true;
    };
    double ux = 0, uy = 0;
    if (!direction(pts[n - 1], &ux, &uy)) return 0;
    double sum = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        double vx = 0, vy = 0;
        if (!direction(pts[i], &vx, &vy)) return 0;
        const double a = std::acos(std::clamp(ux * vx + uy * vy, -1.0, 1.0));
        if (std::fabs(WINDING_PI - a) < WINDING_BAND) return 0;
        sum += ux * vy - uy * vx > 0.0 ? a : -a;
        ux = vx;
        uy = vy;
    }
    return std::fabs(std::fabs(sum) - WINDING_TWO_PI) < n * WINDING_BAND ? -1 : 1;
}

std::int16_t pointInPolygon(const FLOAT_POINT& p, std::int32_t n, const FLOAT_POINT* pts, FLOAT_BBOX* box) {
    if (n <= 0 || !pts) return 1;
    if (box->isEmpty()) *box = calPointsBBox(n, pts);
    const float t = RAY_BAND;
    if (box->left - p.x >= t || p.x - box->right >= t || box->top - p.y >= t || p.y - box->bottom >= t) return 1;

    const FLOAT_POINT r(box->right + 10.0f, p.y);
    std::int32_t crossings = 0;
    FLOAT_POINT prev = pts[n - 1];
    for (std::int32_t i = 0; i < n; prev = pts[i], ++i) {
        const FLOAT_POINT& cur = pts[i];
        if ((p.y - prev.y >= t && p.y - cur.y >= t) || (prev.y - p.y >= t && cur.y - p.y >= t) ||
            (p.x - prev.x >= t && p.x - cur.x >= t) || (prev.x - r.x >= t && cur.x - r.x > t))
            continue;

        // 2 marks a side the straddle test did not come to.
        std::int16_t side[4] = {2, 2, 2, 2};
        segmentsStraddle(p, r, prev, cur, side);

        if (side[0] == 0 && side[1] == 0) {
            // The edge lies along the ray: P on it is on the boundary; it
            // adds no crossing by itself (its ends count as below the ray).
            const float u = paramAlongSegment(prev, cur, p, TRUE);
            if (u > -ALONG_BAND && u < 1.0f + ALONG_BAND && p.x - std::max(prev.x, cur.x) < t &&
                std::min(prev.x, cur.x) - p.x < t)
                return 0;
            continue;
        }
        if (side[2] == 0 && p.x - std::max(prev.x, cur.x) < t && std::min(prev.x, cur.x) - p.x < t)
            return 0;  // P on the edge's line within its extent
        if (side[0] == side[1] || side[2] == side[3]) continue;

        std::int16_t code = 0, found = 0;
        FLOAT_POINT at[2];
        float t_ray[2], t_edge[2];
        intersectSegments(p, r, prev, cur, &code, &found, at, t_ray, t_edge);
        // An edge whose ends lie on either side of the ray but so nearly level
        // that P and R both lie within 0.001 of its line reads as collinear;
        // it still crosses the ray once, where its line does.
        const double x = code == SEGMENTS_CROSS
                             ? at[0].x
                             : prev.x + (static_cast<double>(cur.x) - prev.x) * (static_cast<double>(p.y) - prev.y) /
                                            (static_cast<double>(cur.y) - prev.y);
        if (std::fabs(p.x - x) <= ON_LINE) return 0;
        if (x < p.x) continue;  // the edge meets the ray's line behind P
        // Half-open rule: a vertex on the ray counts as lying below it, so the
        // edge crosses when exactly one of its ends lies above.
        if ((side[0] == 1) != (side[1] == 1)) ++crossings;
    }
    return crossings % 2 ? -1 : 1;
}

std::int16_t classifyPointsBySide(std::int32_t n, const CONTROL_PT* pts, const CONTROL_PT& a, const CONTROL_PT& b) {
    if (!pts || n <= 0) return POINTS_NONE;
    bool negative = false, positive = false, on_line = false;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int16_t s = sideOfLine(pts[i], a, b);
        negative = negative || s == -1;
        positive = positive || s == 1;
        on_line = on_line || s == 0;
        if (negative && positive) return POINTS_ON_BOTH_SIDES;
    }
    if (on_line) return 0;
    return negative ? -1 : 1;
}
