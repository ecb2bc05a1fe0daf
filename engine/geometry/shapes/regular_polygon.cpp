// REGULAR_POLYGON: the polygon and star generators.
#include "engine/geometry/shapes/regular_polygon.h"

#include <cmath>
#include <new>

#include "engine/geometry/base/point_geometry.h"

namespace {

constexpr long double PI_L = 3.141592653589793238462643383279502884L;
constexpr float RADIUS = 100.0f;

// The mirrored points are sign changes, not new sines and cosines, so opposite vertices match to
// the last bit.
FLOAT_POINT mirrorX(const FLOAT_POINT& p) { return FLOAT_POINT(-p.x, p.y); }
FLOAT_POINT mirrorXY(const FLOAT_POINT& p) { return FLOAT_POINT(-p.x, -p.y); }
FLOAT_POINT mirrorY(const FLOAT_POINT& p) { return FLOAT_POINT(p.x, -p.y); }

// The n outer points into out[0..n-1].
void outerPoints(int n, FLOAT_POINT* out) {
    // The square does not follow the circle rule: its corners lie about 141.4 from the origin,
    // where the general formula would put them at 100 and make the half-side about 70.7.
    if (n == 4) {
        out[0] = FLOAT_POINT(RADIUS, -RADIUS);
        out[1] = FLOAT_POINT(RADIUS, RADIUS);
        out[2] = FLOAT_POINT(-RADIUS, RADIUS);
        out[3] = FLOAT_POINT(-RADIUS, -RADIUS);
        return;
    }
    const long double step = 2.0L * PI_L / n;
    // Starting half a step past -pi / 2 leaves an edge, not a vertex, across the y axis at
    // negative y. For n = 5 the first angle is 36 - 90 = -54 degrees and the step is 72.
    long double a = PI_L / n - PI_L / 2.0L;
    auto at = [&a] { return FLOAT_POINT(static_cast<float>(RADIUS * std::cos(a)), static_cast<float>(RADIUS * std::sin(a))); };
    if (n % 2 == 1) {
        for (int j = 0; j < (n - 1) / 2; ++j, a += step) {
            out[j] = at();
            out[n - 1 - j] = mirrorX(out[j]);
        }
        // The unpaired vertex falls at pi / 2 exactly, so it is written as a constant and its x is
        // a true zero. For n = 5 the loop fills 0, 4, 1 and 3, and this line fills 2.
        out[(n - 1) / 2] = FLOAT_POINT(0.0f, RADIUS);
        return;
    }
    // One computed vertex serves four slots. For n = 8 the first pass fills 0, 7, 4 and 3 and the
    // second 1, 6, 5 and 2.
    const int quarter = n % 4 == 0 ? n / 4 : (n - 2) / 4;
    for (int j = 0; j < quarter; ++j, a += step) {
        out[j] = at();
        out[n - 1 - j] = mirrorX(out[j]);
        out[n / 2 + j] = mirrorXY(out[j]);
        out[n / 2 - 1 - j] = mirrorY(out[j]);
    }
    // When n is even but no multiple of 4, two vertices lie on the x axis and belong to no group
    // of four. For n = 6 they are slots 1 and 4.
    if (n % 4 != 0) {
        out[quarter] = FLOAT_POINT(RADIUS, 0.0f);
        out[n / 2 + quarter] = FLOAT_POINT(-RADIUS, 0.0f);
    }
}

// The crossing of the lines a-b and c-d.
FLOAT_POINT crossing(const FLOAT_POINT& a, const FLOAT_POINT& b, const FLOAT_POINT& c, const FLOAT_POINT& d) {
    // Only the first point found is used and the code and count are not looked at, so the two
    // lines passed in must cross.
    std::int16_t code = 0, count = 0;
    FLOAT_POINT pts[2];
    float t_ab[2] = {0, 0}, t_cd[2] = {0, 0};
    intersectSegments(a, b, c, d, &code, &count, pts, t_ab, t_cd);
    return FLOAT_POINT(pts[0].x, pts[0].y);
}

// The n outer points (at 0..n-1) spread to the even positions of 2n, the
// inner points between them; outer is scratch room for n points.
void makeStar(int n, float ratio, FLOAT_POINT* pts, FLOAT_POINT* outer) {
    // The outer points are saved first because spreading them overwrites low slots that are still
    // needed as input; slot 0 is already in place.
    for (int k = 0; k < n; ++k) outer[k] = pts[k];
    for (int k = n - 1; k >= 1; --k) pts[2 * k] = outer[k];
    // The index wraps both ways, so P(-1) is the last outer point and P(n) the first.
    auto P = [&](int k) -> const FLOAT_POINT& { return outer[((k % n) + n) % n]; };
    if (ratio >= 0.0f) {
        // Ratio 0.5 brings every inner point to the centre, and a larger one carries it to the
        // other side. On the square with ratio 0.25, l is 0.25 and the sum (200, 0) gives (50, 0),
        // halfway in from the edge's midpoint.
        const float l = 0.5f - ratio;
        for (int k = 0; k < n; ++k) {
            const FLOAT_POINT s = P(k) + P(k + 1);
            pts[2 * k + 1] = FLOAT_POINT(l * s.x, l * s.y);
        }
    } else if (n == 3) {
        const FLOAT_POINT& p0 = outer[0];
        // In a triangle the chords through every second vertex are the edges themselves, so no
        // inner crossings exist. Each edge's midpoint is halved instead: the first, near (43.3,
        // 25), becomes (21.65, 12.5).
        const float y = 0.25f * (p0.y + outer[1].y);
        pts[1] = FLOAT_POINT(0.25f * p0.x, y);
        pts[3] = FLOAT_POINT(-0.25f * p0.x, y);
        pts[5] = FLOAT_POINT(0.0f, 0.5f * p0.y);
    } else if (n == 4) {
        const FLOAT_POINT& p0 = outer[0];
        pts[1] = FLOAT_POINT(0.0f, 0.5f * p0.y);
        pts[3] = FLOAT_POINT(-0.5f * p0.x, 0.0f);
        pts[5] = FLOAT_POINT(0.0f, -0.5f * p0.y);
        pts[7] = FLOAT_POINT(0.5f * p0.x, 0.0f);
    } else {
        for (int k = 0; k <= (n - 1) / 2; ++k) {
            // The inner point between P(k) and P(k + 1) is where the two chords that each skip one
            // of them cross. Half the points are computed and the rest mirrored; for n = 5, k = 0
            // fills slots 1 and 7.
            const FLOAT_POINT q = crossing(P(k - 1), P(k + 1), P(k), P(k + 2));
            pts[2 * k + 1] = q;
            if (n % 2 == 1) {
                pts[2 * n - 3 - 2 * k] = mirrorX(q);
            } else {
                pts[2 * k + n + 1] = mirrorXY(q);
            }
        }
        // The inner point between the last and the first outer vertex lies on the axis and is
        // reached by neither the loop nor its mirror, so it is computed alone.
        if (n % 2 == 1) pts[2 * n - 1] = crossing(P(n - 2), P(0), P(n - 1), P(1));
    }
}

}  // namespace

REGULAR_POLYGON::REGULAR_POLYGON(int sides, Boolean star, float ratio)
    : CONSTRAINED_STR(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    genRegularPolygon(sides, star, ratio, 0, nullptr);
}

void REGULAR_POLYGON::genRegularPolygon(int sides, Boolean star, float ratio, int, std::vector<FLOAT_POINT>* points) {
    ENGINE_ROUTINE;
    constexpr const char* location = "REGULAR_POLYGON::genRegularPolygon( )";
    if (sides < 3) {
        reportError(REGULAR_POLYGON_FEW_SIDES, MSG_REGULAR_POLYGON_FEW_SIDES, location);
        return;
    }
    // Near ratio 0 the inner points would add nothing visible to the edges, so the plain polygon
    // is made.
    const bool star_points = star && std::fabs(static_cast<double>(ratio)) > static_cast<double>(0.001f);
    const int m = star_points ? 2 * sides : sides;
    // The outline, then room for the outer points while the star is made.
    auto* buffer = new (std::nothrow) FLOAT_POINT[static_cast<std::size_t>(m + sides)];
    if (!buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    outerPoints(sides, buffer);
    if (star_points) makeStar(sides, ratio, buffer, buffer + m);
    if (points) {
        points->assign(buffer, buffer + m);
        delete[] buffer;
        return;
    }
    FLOAT_POINT_ARRAY* array = newPointArray(m, location);
    if (array) {
        array->setFromFloatPoints(buffer, m);
        if (!statusFailed()) setVertices(TRUE, array);
    }
    // The array is still owned here after setVertices, so it is deleted on success and failure
    // alike; when none was made the delete does nothing.
    delete array;
    delete[] buffer;
}

void REGULAR_POLYGON::loadPreviewPoints(std::vector<FLOAT_POINT>& out, float scale, int, float x_offset,
                                        float y_offset) {
    ENGINE_ROUTINE;
    const std::int32_t n = viewNumVertices();
    out.assign(static_cast<std::size_t>(n), FLOAT_POINT());
    for (std::int32_t i = 0; i < n; ++i) {
        FLOAT_POINT v;
        viewVertexAt(i, v);
        FLOAT_POINT& o = out[static_cast<std::size_t>(i)];
        // The y axis is flipped before the offset is taken off. With scale 0.5 and both offsets
        // -50, (100, -100) becomes (100, 100), which maps the square onto 0 to 100.
        o.set(scale * v.x - x_offset, -(v.y) * scale - y_offset);
        o.flag = v.flag;
    }
}
