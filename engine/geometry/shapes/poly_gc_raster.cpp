// POLY_GC: the coverage of a text composite's glyphs in a byte buffer. A
// text is many small closed outlines; rather than filling each glyph shape
// on its own (a polyline made of every curve, then sixteen samples a pixel
// row by row), the composite draws every glyph's knots and handles at once
// into one row of signed area per pixel row: each straight or flattened
// cubic piece adds, in each pixel it crosses, the share of the pixel's area
// to its right that it bounds, with the piece's direction; the running sum
// along a row is then the covered share of each pixel (nonzero winding,
// held to 1). Anti-aliased composites write that share as 0 to 255; others
// 255 where at least half of the pixel is covered. Curves are cut into
// straight pieces an eighth of a pixel from the curve at most, evenly in
// the curve's parameter (forward differences).
//
// Only composites holding a text whose working members are all vertex
// shapes (poly-curves and polylines) take this road; the members' own
// interior loading is then prepared only when another road asks for it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/shape_list.h"

namespace {

constexpr const char* LOC_COVERAGE = "POLY_GC::loadInterior( Otype, char *, const BBOX&, const int& )";
// The largest distance of a flattened curve from the curve, in pixels.
constexpr float FLATNESS = 0.125f;

// The smallest whole number not below v, for v not below 0.
inline std::int32_t ceilOf(float v) {
    const auto t = static_cast<std::int32_t>(v);
    return static_cast<float>(t) < v ? t + 1 : t;
}

// Signed area accumulation over w x h pixels (one spare column).
class AREA_ROWS {
public:
    // Empty rows of w x h pixels (the storage kept from one glyph to the
    // next).
    void reset(std::int32_t w, std::int32_t h) {
        w_ = w;
        h_ = h;
        a_.assign(static_cast<std::size_t>(w + 2) * h, 0.0f);
        first_.assign(static_cast<std::size_t>(h), w + 2);
        last_.assign(static_cast<std::size_t>(h), -1);
    }

    void line(float x0, float y0, float x1, float y1) {
        if (y0 == y1) return;
        float dir = 1.0f;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            dir = -1.0f;
        }
        if (y1 <= 0.0f || y0 >= static_cast<float>(h_)) return;
        const float dxdy = (x1 - x0) / (y1 - y0);
        float x = x0;
        if (y0 < 0.0f) {
            x -= y0 * dxdy;
            y0 = 0.0f;
        }
        // Whole parts of values not below 0 by truncation (no library
        // rounding calls in the loop).
        const auto first = static_cast<std::int32_t>(y0);
        const std::int32_t last = std::min(h_, ceilOf(y1));
        const float right = static_cast<float>(w_);
        const std::size_t stride = static_cast<std::size_t>(w_) + 2;
        float* row = a_.data() + static_cast<std::size_t>(first) * stride;
        for (std::int32_t y = first; y < last; ++y, row += stride) {
            const float dy = std::min(static_cast<float>(y + 1), y1) - std::max(static_cast<float>(y), y0);
            const float xnext = x + dxdy * dy;
            const float d = dy * dir;
            // Pieces left of the buffer give their cover to its first column,
            // those right of it to the spare one.
            const float xa = std::clamp(std::min(x, xnext), 0.0f, right);
            const float xb = std::clamp(std::max(x, xnext), 0.0f, right);
            x = xnext;
            const auto xai = static_cast<std::int32_t>(xa);
            const float xa_floor = static_cast<float>(xai);
            const std::int32_t xbi = ceilOf(xb);
            if (xai < first_[y]) first_[y] = xai;
            const std::int32_t reach = std::min(xbi + 1, w_ + 1);
            if (reach > last_[y]) last_[y] = reach;
            if (xbi <= xai + 1) {
                const float xm = 0.5f * (xa + xb) - xa_floor;
                row[xai] += d - d * xm;
                row[xai + 1] += d * xm;
                continue;
            }
            const float s = 1.0f / (xb - xa);
            const float xaf = xa - xa_floor;
            const float a0 = 0.5f * s * (1.0f - xaf) * (1.0f - xaf);
            const float xbf = xb - static_cast<float>(xbi) + 1.0f;
            const float am = 0.5f * s * xbf * xbf;
            row[xai] += d * a0;
            if (xbi == xai + 2) {
                row[xai + 1] += d * (1.0f - a0 - am);
            } else {
                const float a1 = s * (1.5f - xaf);
                row[xai + 1] += d * (a1 - a0);
                const float ds = d * s;
                for (std::int32_t xi = xai + 2; xi < xbi - 1; ++xi) row[xi] += ds;
                const float a2 = a1 + static_cast<float>(xbi - xai - 3) * s;
                row[xbi - 1] += d * (1.0f - a2 - am);
            }
            row[xbi] += d * am;
        }
    }

    void cubic(const FLOAT_POINT& p0, const FLOAT_POINT& p1, const FLOAT_POINT& p2, const FLOAT_POINT& p3) {
        const float ddx = std::max(std::fabs(p0.x - 2 * p1.x + p2.x), std::fabs(p1.x - 2 * p2.x + p3.x));
        const float ddy = std::max(std::fabs(p0.y - 2 * p1.y + p2.y), std::fabs(p1.y - 2 * p2.y + p3.y));
        const float dd = std::sqrt(ddx * ddx + ddy * ddy);
        const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75f * dd / FLATNESS))), 1, 256);
        if (n == 1) {
            line(p0.x, p0.y, p3.x, p3.y);
            return;
        }
        // The points at steps of 1/n by forward differences.
        const float h = 1.0f / static_cast<float>(n), h2 = h * h, h3 = h2 * h;
        const float ax = -p0.x + 3 * p1.x - 3 * p2.x + p3.x, ay = -p0.y + 3 * p1.y - 3 * p2.y + p3.y;
        const float bx = 3 * p0.x - 6 * p1.x + 3 * p2.x, by = 3 * p0.y - 6 * p1.y + 3 * p2.y;
        const float cx = 3 * (p1.x - p0.x), cy = 3 * (p1.y - p0.y);
        float x = p0.x, y = p0.y;
        float dx = ax * h3 + bx * h2 + cx * h, dy = ay * h3 + by * h2 + cy * h;
        float ddx2 = 6 * ax * h3 + 2 * bx * h2, ddy2 = 6 * ay * h3 + 2 * by * h2;
        const float dddx = 6 * ax * h3, dddy = 6 * ay * h3;
        for (int i = 1; i < n; ++i) {
            const float nx = x + dx, ny = y + dy;
            line(x, y, nx, ny);
            x = nx;
            y = ny;
            dx += ddx2;
            dy += ddy2;
            ddx2 += dddx;
            ddy2 += dddy;
        }
        line(x, y, p3.x, p3.y);
    }

    // The covered shares united (the larger kept) into the buffer's pixels
    // at out, rows stride bytes apart. A row is summed only over the columns
    // its pieces reached.
    void uniteInto(std::uint8_t* out, std::size_t stride, bool anti_aliased) const {
        for (std::int32_t y = 0; y < h_; ++y) {
            const float* row = a_.data() + static_cast<std::size_t>(y) * (w_ + 2);
            std::uint8_t* target = out + static_cast<std::size_t>(y) * stride;
            const std::int32_t from = std::min(first_[y], w_), to = std::min(last_[y], w_ - 1);
            float sum = 0.0f;
            if (anti_aliased) {
                for (std::int32_t x = from; x <= to; ++x) {
                    sum += row[x];
                    const float share = std::min(1.0f, std::fabs(sum));
                    const auto value = static_cast<std::uint8_t>(share * 255.0f + 0.5f);
                    target[x] = std::max(target[x], value);
                }
            } else {
                for (std::int32_t x = from; x <= to; ++x) {
                    sum += row[x];
                    const std::uint8_t value = std::fabs(sum) >= 0.5f ? 255 : 0;
                    target[x] = std::max(target[x], value);
                }
            }
        }
    }

private:
    std::int32_t w_ = 0, h_ = 0;
    std::vector<float> a_;
    std::vector<std::int32_t> first_, last_;  // the columns each row's pieces reached
};

// A member's knots in buffer pixels.
struct TO_BUFFER {
    float left, top, scale;
    FLOAT_POINT operator()(const FLOAT_POINT& p) const { return FLOAT_POINT(p.x * scale - left, p.y * scale - top); }
};

// The points of an array in buffer pixels, into out (false: the array
// holds fewer than count).
bool mappedPoints(FLOAT_POINT_ARRAY* array, std::int32_t count, const TO_BUFFER& to, std::vector<FLOAT_POINT>& out) {
    if (!array || array->viewCount() < count) return false;
    out.resize(static_cast<std::size_t>(count));
    FLOAT_POINT p;
    for (std::int32_t i = 0; i < count; ++i) {
        array->viewPointAt(i, p);
        out[static_cast<std::size_t>(i)] = to(p);
    }
    return true;
}

// Scratch points kept from one glyph to the next.
struct SCRATCH {
    std::vector<FLOAT_POINT> knots, ins, outs;
};

void drawPolyline(AREA_ROWS& rows, POLYSTR* shape, const TO_BUFFER& to, SCRATCH& scratch) {
    FLOAT_POINT_ARRAY* points = shape->viewVertices();
    if (!points) return;
    const std::int32_t count = points->viewCount();
    if (!mappedPoints(points, count, to, scratch.knots)) return;
    const std::int32_t loops = std::max(shape->viewLoopCount(), 1);
    std::int32_t first = 0;
    for (std::int32_t l = 0; l < loops; ++l) {
        const std::int32_t n = shape->viewLoopCount() > 0 ? shape->viewNumPtsOfLoop(l) : count;
        if (n <= 0 || first + n > count) return;
        const FLOAT_POINT* p = scratch.knots.data() + first;
        for (std::int32_t i = 0; i < n; ++i) {
            const FLOAT_POINT& a = p[i];
            const FLOAT_POINT& b = p[i + 1 < n ? i + 1 : 0];
            rows.line(a.x, a.y, b.x, b.y);
        }
        first += n;
    }
}

void drawPolycurve(AREA_ROWS& rows, POLYCUR* shape, const TO_BUFFER& to, SCRATCH& scratch) {
    FLOAT_POINT_ARRAY* knots = shape->viewVertices();
    if (!knots) return;
    const std::int32_t count = knots->viewCount();
    if (!mappedPoints(knots, count, to, scratch.knots) || !mappedPoints(shape->viewInCntrlPts(), count, to, scratch.ins) ||
        !mappedPoints(shape->viewOutCntrlPts(), count, to, scratch.outs))
        return;
    const std::int32_t loops = std::max(shape->viewLoopCount(), 1);
    std::int32_t first = 0;
    for (std::int32_t l = 0; l < loops; ++l) {
        const std::int32_t n = shape->viewLoopCount() > 0 ? shape->viewNumPtsOfLoop(l) : count;
        if (n <= 0 || first + n > count) return;
        for (std::int32_t i = 0; i < n; ++i) {
            const auto at = static_cast<std::size_t>(first + i);
            const auto next = static_cast<std::size_t>(first + (i + 1 < n ? i + 1 : 0));
            rows.cubic(scratch.knots[at], scratch.outs[at], scratch.ins[next], scratch.knots[next]);
        }
        first += n;
    }
}

}  // namespace

Boolean POLY_GC::drawsCoverageItself() {
    if (!hasText() || !glyphs_ || glyphs_->viewCount() == 0) return FALSE;
    Boolean all_vertex = TRUE;
    SHAPE_LIST* list = glyphs_;
    list->pushCursor();
    GEOM_COMP* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found)) {
        if (!dynamic_cast<POLYCUR*>(member) && !dynamic_cast<POLYSTR*>(member)) {
            all_vertex = FALSE;
            break;
        }
    }
    list->popCursor();
    return statusFailed() ? FALSE : all_vertex;
}

void POLY_GC::drawCoverage(char* buffer, const BBOX& box, int scale_factor) {
    ENGINE_ROUTINE;
    const int s = std::max(scale_factor, 1);
    const float r = 1.0f / static_cast<float>(s);
    auto reduced = [r, s](std::int32_t v) { return s <= 1 ? v : static_cast<std::int32_t>(static_cast<float>(v) * r); };
    const BBOX scaled(reduced(box.top), reduced(box.left), reduced(box.right), reduced(box.bottom));
    const std::int32_t w = scaled.viewWidth(), h = scaled.viewHeight();
    if (w <= 0 || h <= 0) return;
    const auto stride = static_cast<std::size_t>(w);
    auto* out = reinterpret_cast<std::uint8_t*>(buffer);
    std::memset(out, 0, stride * static_cast<std::size_t>(h));
    const bool anti_aliased = isAntiAliased() != FALSE;
    try {
        // Each glyph drawn on its own rows over its box within the buffer's,
        // and united into the buffer.
        AREA_ROWS rows;
        SCRATCH scratch;
        SHAPE_LIST* list = glyphs_;
        list->pushCursor();
        GEOM_COMP* member = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found)) {
            FLOAT_BBOX member_box;
            member->viewBBox(member_box);
            if (statusFailed()) break;
            if (member_box.isEmpty()) continue;
            const std::int32_t left = std::max(static_cast<std::int32_t>(std::floor(member_box.left * r)) - 1, scaled.left);
            const std::int32_t top = std::max(static_cast<std::int32_t>(std::floor(member_box.top * r)) - 1, scaled.top);
            const std::int32_t right =
                std::min(static_cast<std::int32_t>(std::ceil(member_box.right * r)) + 1, scaled.right);
            const std::int32_t bottom =
                std::min(static_cast<std::int32_t>(std::ceil(member_box.bottom * r)) + 1, scaled.bottom);
            if (right < left || bottom < top) continue;
            rows.reset(right - left + 1, bottom - top + 1);
            const TO_BUFFER to{static_cast<float>(left), static_cast<float>(top), r};
            if (auto* curve = dynamic_cast<POLYCUR*>(member)) drawPolycurve(rows, curve, to, scratch);
            else if (auto* polyline = dynamic_cast<POLYSTR*>(member)) drawPolyline(rows, polyline, to, scratch);
            rows.uniteInto(out + static_cast<std::size_t>(top - scaled.top) * stride + (left - scaled.left), stride,
                           anti_aliased);
        }
        list->popCursor();
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COVERAGE);
    }
}
