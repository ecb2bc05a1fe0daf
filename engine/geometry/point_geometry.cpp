/*
 * Tests points against lines, mostly in double precision, and hands the results back as floats.
 * intersectSegments rests on projectPointOnLine: it projects both ends of AB on the line CD, and
 * the two distances choose between the collinear branch, which works from the feet and their
 * parameters, and the crossing branch, which solves for a single point. Nothing is kept between
 * calls.
 */
#include "engine/geometry/point_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Vectors shorter than this normalise to the zero vector.
constexpr double SHORT_VECTOR = 0.00001;
// Distance within which a point lies on a line for the segment intersection.
constexpr double ON_LINE = 0.001;

double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

double distance(const FLOAT_POINT& a, const FLOAT_POINT& b) {
    return length(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

}  // namespace

std::int16_t sideOfLine(const FLOAT_POINT& p, const FLOAT_POINT& a, const FLOAT_POINT& b) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double len = length(dx, dy);
    // Coinciding ends give no direction, and the divisions by len below need it nonzero.
    if (len == 0.0) return -1;
    // Dividing by len makes v a distance, so the tolerance does not grow with the line: A (0,0), B
    // (0,2), P (1,0) gives 1 * (2 / 2) = 1, the right side.
    const float v = static_cast<float>((static_cast<double>(p.x) - a.x) * (dy / len) -
                                       (static_cast<double>(p.y) - a.y) * (dx / len));
    if (v < -0.0002) return -1;
    if (v > 0.0002) return 1;
    return 0;
}

void projectPointOnLine(const FLOAT_POINT& p, const FLOAT_POINT& l0, const FLOAT_POINT& l1, float* dist,
                        FLOAT_POINT* foot, float* param) {
    const double dx = static_cast<double>(l1.x) - l0.x;
    const double dy = static_cast<double>(l1.y) - l0.y;
    const double len = length(dx, dy);
    const double ux = len < SHORT_VECTOR ? 0.0 : dx / len;
    const double uy = len < SHORT_VECTOR ? 0.0 : dy / len;
    // Signed length from L0 to the foot, not clamped to the segment: P (3,4) on (0,0)->(10,0)
    // gives b = 3, foot (3,0), distance 4 and parameter 0.3.
    const double b = (static_cast<double>(p.x) - l0.x) * ux + (static_cast<double>(p.y) - l0.y) * uy;
    const FLOAT_POINT f(static_cast<float>(l0.x + b * ux), static_cast<float>(l0.y + b * uy));
    const float ex = p.x - f.x;  // held as a float before squaring
    const double ey = static_cast<double>(p.y) - f.y;
    *dist = static_cast<float>(std::sqrt(static_cast<double>(ex) * ex + ey * ey));
    *foot = f;
    if (param) *param = len < SHORT_VECTOR ? 0.0f : static_cast<float>(b / len);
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
        // Here the tolerance is a fraction of CD, not a distance. Only when both feet lie beyond
        // the same end are the stretches apart; feet beyond opposite ends mean AB covers CD.
        if ((ta <= -ON_LINE && tb <= -ON_LINE) || (ta >= 1 + ON_LINE && tb >= 1 + ON_LINE)) return;
        *code = 11;
        *count = 2;
        // End k of the common stretch comes from A (k 0) or B (k 1): clipped
        // to C or D when its foot lies beyond them, its foot otherwise.
        auto end = [&](int k, float t, const FLOAT_POINT& foot, float own) {
            if (t <= -ON_LINE) {
                pts[k] = c;
                t_ab[k] = static_cast<float>(distance(a, c) / ab);
                t_cd[k] = 0.0f;
            } else if (t >= 1 + ON_LINE) {
                pts[k] = d;
                t_ab[k] = static_cast<float>(distance(a, d) / ab);
                t_cd[k] = 1.0f;
            } else {
                pts[k] = foot;
                t_ab[k] = own;
                t_cd[k] = t;
            }
            // A parameter such as -0.0005 passes as inside CD and is brought back to 0 here.
            t_ab[k] = std::clamp(t_ab[k], 0.0f, 1.0f);
            t_cd[k] = std::clamp(t_cd[k], 0.0f, 1.0f);
        };
        // With A (-2,0), B (5,0), C (0,0), D (10,0), ta is -0.2, so end 0 is C with t_ab 2/7; tb
        // is 0.5, so end 1 is B's own foot.
        end(0, ta, foot_a, 0.0f);
        end(1, tb, foot_b, 1.0f);
        return;
    }

    *code = 1;
    *count = 1;
    const double ux = ab < SHORT_VECTOR ? 0.0 : (static_cast<double>(b.x) - a.x) / ab;
    const double uy = ab < SHORT_VECTOR ? 0.0 : (static_cast<double>(b.y) - a.y) / ab;
    const double acx = static_cast<double>(a.x) - c.x, acy = static_cast<double>(a.y) - c.y;
    const double dcx = static_cast<double>(d.x) - c.x, dcy = static_cast<double>(d.y) - c.y;
    const double denominator = dcx * uy - dcy * ux;
    // s is the share of C->D at which the line AB is met; parallel lines have a zero denominator
    // and take s = 0, the point C. For A (0,0), B (4,0), C (1,-1), D (1,3) it is |-1 / -4| = 0.25,
    // the point (1,0).
    const double s = denominator == 0.0 ? 0.0 : std::fabs((acx * uy - acy * ux) / denominator);
    pts[0] = FLOAT_POINT(static_cast<float>(c.x + s * dcx), static_cast<float>(c.y + s * dcy));
    t_cd[0] = static_cast<float>(s);
    t_ab[0] = ab == 0.0 ? 0.0f : static_cast<float>(distance(pts[0], a) / ab);
}
