/*
 * Turns a pixel position into a ramp index from 0 to 255 by its distance along a baseline, and
 * multiplies masks by the ramp. setBaseline stores the ends in the owned line and derives the
 * length and four corner points, from which deriveFrame fills frame_. The index routines read
 * nothing but that frame, so whatever changes the corners, the length or the baseline flag must
 * call deriveFrame before pixels are asked for. Transforms and interpolation change the owned line
 * first and then run _updateFromLine, which goes back through setBaseline.
 */
#include "engine/geometry/spreads/line_spread.h"

#include <climits>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/shapes/straight_line.h"

namespace {

constexpr const char* LOC_SET_BASELINE =
    "LINE_SPREAD::setBaseline( const FLOAT_POINT& start_pt, const LONG_POINT& end_pt )";
constexpr const char* LOC_DUPLICATE = "LINE_SPREAD::duplicate( SPREAD **dup_spread_ptr_ptr )";

float distance(const FLOAT_POINT& a, const FLOAT_POINT& b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

LINE_SPREAD::LINE_SPREAD(std::int16_t type_of_source)
    : SPREAD(type_of_source, ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    // Two keys: the start and the end of the ramp.
    setKeyCount(2);
    setLinkAt(LINE_LINK, nullptr);
}

LINE_SPREAD::LINE_SPREAD(const ImplConstr& ic) : SPREAD(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    // An object read from a file keeps its own key count and line.
    if (!ic.file) {
        setKeyCount(2);
        setLinkAt(LINE_LINK, nullptr);
    }
}

LINE_SPREAD::~LINE_SPREAD() {
    if (isUnloaded()) return;
    PERS_OBJECT* line = viewLinkSlot(LINE_LINK).object;
    if (!line) return;
    // Unlinked before the delete, so the link never names a deleted line.
    setLinkAt(LINE_LINK, nullptr);
    delete line;
}

// Null when there is no line or when the linked object is not an ANALYTIC_SHAPE.
ANALYTIC_SHAPE* LINE_SPREAD::viewLine() const noexcept {
    return dynamic_cast<ANALYTIC_SHAPE*>(viewLinkSlot(LINE_LINK).object);
}

void LINE_SPREAD::setBaseline(const FLOAT_POINT& start_pt, const FLOAT_POINT& end_pt) {
    ENGINE_ROUTINE;
    ANALYTIC_SHAPE* line = viewLine();
    if (!line) {
        auto* made = new (std::nothrow) STRAIGHT_LINE();
        if (made && statusFailed()) {
            delete made;
            made = nullptr;
            // The constructor's own error is dropped, so a failure to make the line is reported
            // once, as out of memory at this location.
            clearError();
        }
        if (!made) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_BASELINE);
            return;
        }
        // Linked before its ends are set: if that step fails, the spread already owns the line and
        // the destructor deletes it.
        setLinkAt(LINE_LINK, made);
        line = made;
    }
    if (auto* straight = dynamic_cast<STRAIGHT_LINE*>(line)) {
        straight->_setEnds(start_pt, end_pt);
    } else {
        const FLOAT_POINT ends[2] = {start_pt, end_pt};
        line->setVertices(ends, 2, FALSE);
    }
    if (statusFailed()) return;
    // Reached once the line has taken its ends; a failure above leaves the flag, length, corners
    // and frame as they were.
    viewBody()[BASELINE_FLAG_OFFSET] = 1;
    markChanged();
    FLOAT_POINT end = end_pt;
    float dx = end.x - start_pt.x;
    float dy = end.y - start_pt.y;
    // Equal ends give no direction. The end is moved one pixel right for the derived values alone,
    // giving length 1, while the line keeps the equal ends.
    if (dx == 0.0f && dy == 0.0f) {
        end.x += 1.0f;
        dx = end.x - start_pt.x;
        dy = end.y - start_pt.y;
    }
    const float length =
        static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    setBodyFloat(LENGTH_OFFSET, length);
    // The baseline's direction turned by a quarter circle, so the corners lie 100 to either side
    // of each end. For (10, 20) to (60, 20), c is 0 and s is 1: the corners are (10, 120), (10,
    // -80), (60, 120) and (60, -80).
    const float theta = std::atan2(dy, dx) + 1.5707964f;
    float c = std::cos(theta);
    float s = std::sin(theta);
    // The cosine of a rounded quarter circle is not exactly 0. Snapping it, for directions within
    // about 0.06 degrees of an axis, gives the exact zero differences that applySpreadOnMask,
    // indexRun and rowsAlike test for; without it their shortcuts could be missed.
    if (std::fabs(c) < 0.001f) c = 0.0f;
    if (std::fabs(s) < 0.001f) s = 0.0f;
    corners_[0] = FLOAT_POINT(start_pt.x + 100.0f * c, start_pt.y + 100.0f * s);
    corners_[1] = FLOAT_POINT(start_pt.x - 100.0f * c, start_pt.y - 100.0f * s);
    corners_[2] = FLOAT_POINT(end.x + 100.0f * c, end.y + 100.0f * s);
    corners_[3] = FLOAT_POINT(end.x - 100.0f * c, end.y - 100.0f * s);
    deriveFrame();
}

void LINE_SPREAD::deriveFrame() noexcept {
    FRAME f;
    f.baseline = hasBaseline() == TRUE;
    f.p1x = corners_[0].x;
    f.p1y = corners_[0].y;
    f.p3x = corners_[2].x;
    f.p3y = corners_[2].y;
    f.dx12 = corners_[1].x - corners_[0].x;
    f.dy12 = corners_[1].y - corners_[0].y;
    f.dx34 = corners_[3].x - corners_[2].x;
    f.dy34 = corners_[3].y - corners_[2].y;
    const float d12 = distance(corners_[0], corners_[1]);
    const float d34 = distance(corners_[2], corners_[3]);
    // A zero distance (a baseline that is not a number) divides to NaN,
    // which the index turns into 0.
    f.d12 = d12;
    f.d34 = d34;
    f.length = viewLength();
    // Maps a distance of one full length to 255, so length 50 gives 5.1. A zero length gives 0,
    // and with it index 0, instead of an infinite scale.
    f.scale = f.length != 0.0f ? 255.0f / f.length : 0.0f;
    frame_ = f;
}

// Measures the distance to two lines across the baseline, one through its start (e1) and one
// through its end (e2), each a cross product divided by the distance between that line's corners.
// The index follows the distance to the end, so it is 255 at the start and 0 at the end. For the
// baseline (10, 20) to (60, 20), x = 35 gives 25 x 5.1 = 127.5, cut to 127.
int LINE_SPREAD::FRAME::indexAt(float x, float y) const noexcept {
    if (!baseline) return 0;
    const float e1 = ((x - p1x) * dy12 - (y - p1y) * dx12) / d12;
    const float e2 = ((x - p3x) * dy34 - (y - p3y) * dx34) / d34;
    const float a1 = std::fabs(e1);
    const float a2 = std::fabs(e2);
    // The farther line tells the side. In the same example x = 70 is 60 from the start, more than
    // 50, and takes 0; x = 0 is 60 from the end and takes 255.
    if (a1 > a2) {
        if (a1 > length) return 0;
    } else if (a2 > length) {
        return 255;
    }
    const float v = a2 * scale;
    // Not a number (a stored length or corner that is none) gives 0.
    if (!(v > 0.0f)) return 0;
    // Rounding can bring the product to 255 or a little over at the start, so it is capped before
    // it is narrowed to a byte.
    return v >= 255.0f ? 255 : static_cast<int>(v);
}

void LINE_SPREAD::_updateFromLine() {
    ENGINE_ROUTINE;
    ANALYTIC_SHAPE* line = viewLine();
    // With no line, or fewer than two vertices, the length and corners already held stay in force.
    if (!line || line->viewVertexCount() < 2) return;
    FLOAT_POINT a, b;
    line->viewVertexAt(0, a);
    line->viewVertexAt(1, b);
    if (statusFailed()) return;
    // a and b are local copies, needed because setBaseline replaces the vertices they were read
    // from.
    setBaseline(a, b);
}

void LINE_SPREAD::_initForSpread(int) {
    _updateFromLine();
    if (statusFailed()) return;
    // _updateFromLine returns without touching the frame when there is no usable line; this call
    // then builds it from the length and corners held.
    deriveFrame();
}

void LINE_SPREAD::_computeCoeffsFor(long x, long y) {
    ramp_index_ = frame_.indexAt(static_cast<float>(x), static_cast<float>(y));
}

// Writes n indices for x = left, left + s and so on. The caller must see that the positions used
// fit in 32 bits.
void LINE_SPREAD::FRAME::indexRow(float y, std::int32_t left, std::int32_t s, std::uint32_t n,
                                 std::uint8_t* out) const noexcept {
    if (!baseline) {
        std::memset(out, 0, n);
        return;
    }
    // The terms of y are the row's; the rest are the very operations of
    // indexAt, in the same order, so every pixel takes the same index.
    const float r1 = (y - p1y) * dx12;
    const float r3 = (y - p3y) * dx34;
    std::uint32_t c = 0;
#if defined(__SSE2__)
    const __m128 vp1x = _mm_set1_ps(p1x), vp3x = _mm_set1_ps(p3x);
    const __m128 vdy12 = _mm_set1_ps(dy12), vdy34 = _mm_set1_ps(dy34);
    const __m128 vr1 = _mm_set1_ps(r1), vr3 = _mm_set1_ps(r3);
    const __m128 vd12 = _mm_set1_ps(d12), vd34 = _mm_set1_ps(d34);
    const __m128 vlength = _mm_set1_ps(length), vscale = _mm_set1_ps(scale);
    const __m128 v255 = _mm_set1_ps(255.0f), vzero = _mm_setzero_ps();
    // Clears the sign bit of each lane, which is fabs for four floats at once.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128i i255 = _mm_set1_epi32(255);
    // Lanes past the row's end may wrap; they are never used.
    const auto lane = [left, s](std::uint32_t k) {
        return static_cast<int>(static_cast<std::uint32_t>(left) + k * static_cast<std::uint32_t>(s));
    };
    // Computed unsigned, so a large step wraps instead of overflowing a signed integer.
    const __m128i ahead = _mm_set1_epi32(static_cast<int>(4u * static_cast<std::uint32_t>(s)));
    __m128i xi = _mm_setr_epi32(lane(0), lane(1), lane(2), lane(3));
    for (; c + 4 <= n; c += 4) {
        const __m128 x = _mm_cvtepi32_ps(xi);
        xi = _mm_add_epi32(xi, ahead);
        const __m128 e1 = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(x, vp1x), vdy12), vr1), vd12);
        const __m128 e2 = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(x, vp3x), vdy34), vr3), vd34);
        const __m128 a1 = _mm_and_ps(e1, magnitude);
        const __m128 a2 = _mm_and_ps(e2, magnitude);
        // Set in the lanes where the start line is the farther one, the a1 > a2 case of indexAt.
        // past_end applies to these lanes and before_start to the others, so no lane is in both.
        const __m128 nearer_start = _mm_cmpgt_ps(a1, a2);
        const __m128i past_end = _mm_castps_si128(_mm_and_ps(nearer_start, _mm_cmpgt_ps(a1, vlength)));
        const __m128i before_start = _mm_castps_si128(_mm_andnot_ps(nearer_start, _mm_cmpgt_ps(a2, vlength)));
        const __m128 v = _mm_mul_ps(a2, vscale);
        // Truncates as the scalar cast does. A lane that is too large or not a number comes out as
        // a meaningless integer, and the next two steps replace it.
        __m128i idx = _mm_cvttps_epi32(v);
        const __m128i full = _mm_castps_si128(_mm_cmpge_ps(v, v255));
        // Lanes at 255 or more take exactly 255.
        idx = _mm_or_si128(_mm_andnot_si128(full, idx), _mm_and_si128(full, i255));
        // Lanes where v is not above 0 become 0. The comparison is false for a value that is not a
        // number, so those lanes become 0 as well.
        idx = _mm_and_si128(idx, _mm_castps_si128(_mm_cmpgt_ps(v, vzero)));
        // The two outer regions are applied last, over whatever the ramp product gave there.
        idx = _mm_or_si128(_mm_andnot_si128(before_start, idx), _mm_and_si128(before_start, i255));
        idx = _mm_andnot_si128(past_end, idx);
        // The lanes already hold 0 to 255, so neither saturating pack alters them. The low four
        // bytes are the four pixels in order, and memcpy stores them at an address that need not
        // be aligned.
        const __m128i words = _mm_packs_epi32(idx, idx);
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(out + c, &bytes, 4);
    }
#endif
    // Finishes the last zero to three pixels, or the whole row without SSE2. x is summed in 64
    // bits.
    for (; c < n; ++c)
        out[c] = static_cast<std::uint8_t>(indexAt(static_cast<float>(left + static_cast<std::int64_t>(c) * s), y));
}

void LINE_SPREAD::indexRun(long x, long y, long step, std::int32_t n, std::uint8_t* out) {
    const FRAME& f = frame_;
    // indexRow takes 32-bit positions. The test covers x one step beyond the last pixel, and a
    // backward step is refused as well.
    const bool words = step >= 0 && step <= 0x40000000L && x >= INT32_MIN && x <= INT32_MAX &&
                       x + step * static_cast<long>(n) <= INT32_MAX;
    if (!words || n <= 0) {
        // Backward or wide runs go pixel by pixel with the same indexAt; n of 0 or less writes
        // nothing.
        for (std::int32_t i = 0; i < n; ++i, x += step) out[i] = static_cast<std::uint8_t>(f.indexAt(static_cast<float>(x), static_cast<float>(y)));
        return;
    }
    // With step 0, or a vertical baseline whose x terms vanish, one index serves the whole run.
    if (step == 0 || (f.dy12 == 0.0f && f.dy34 == 0.0f)) {
        std::memset(out, f.indexAt(static_cast<float>(x), static_cast<float>(y)), static_cast<std::size_t>(n));
        return;
    }
    f.indexRow(static_cast<float>(y), static_cast<std::int32_t>(x), static_cast<std::int32_t>(step),
               static_cast<std::uint32_t>(n), out);
}

// TRUE means that the indices of one row hold for the others too, which is the case for a
// horizontal baseline. The corner heights must be finite because infinity times 0 is not a number.
Boolean LINE_SPREAD::rowsAlike() const noexcept {
    const FRAME& f = frame_;
    // No baseline: index 0 everywhere. Otherwise (y - p) * 0 is 0 for every
    // finite y, and each pixel's sums are those of any other row.
    if (!f.baseline) return TRUE;
    return f.dx12 == 0.0f && f.dx34 == 0.0f && std::isfinite(f.p1y) && std::isfinite(f.p3y) ? TRUE : FALSE;
}

void LINE_SPREAD::applySpreadOnMask(Otype, std::uint8_t* mask, const BBOX& box, unsigned* step) {
    if (!mask || box.isEmpty()) return;
    const unsigned s = step && *step > 0 ? *step : 1;
    step_ = s;
    // The right and bottom edges are inclusive: left 0, right 9 and step 4 give 13 / 4 = 3
    // columns, at 0, 4 and 8. The mask holds exactly this many bytes a row, with no padding.
    const auto columns = static_cast<std::uint32_t>((std::int64_t{box.right} - box.left + s) / s);
    const auto rows = static_cast<std::uint32_t>((std::int64_t{box.bottom} - box.top + s) / s);
    const FRAME f = frame_;
    std::uint16_t ramp[256];
    // Takes the first entry of each table_ row, so the table must be filled before this call.
    for (int i = 0; i < 256; ++i) ramp[i] = table_[i][0];
    // The row's x positions stay in 32 bits (the box is in 32 bits and the
    // last column lies within it); a step beyond them takes the pixel walk.
    const bool rows_in_words = s <= 0x40000000u;
    std::vector<std::uint8_t> index(rows_in_words ? columns : 0);
    bool have_row = false;
    float last_r1 = 0.0f, last_r3 = 0.0f;
    for (std::uint32_t r = 0; r < rows; ++r) {
        std::uint8_t* row = mask + static_cast<std::size_t>(r) * columns;
        const float y = static_cast<float>(box.top + static_cast<long>(r) * static_cast<long>(s));
        if (!rows_in_words) {
            for (std::uint32_t c = 0; c < columns; ++c) {
                const unsigned m = row[c];
                if (m == 0) continue;
                const float x = static_cast<float>(box.left + static_cast<long>(c) * static_cast<long>(s));
                // Scales the mask byte by the ramp, rounding down: ramp 128 and mask 200 give
                // 25600 / 255 = 100.
                row[c] = static_cast<std::uint8_t>(ramp[f.indexAt(x, y)] * m / 255u);
            }
            continue;
        }
        // The indices depend on the row through the terms of y alone: rows
        // whose terms equal the last row's (a horizontal baseline) take its
        // indices again.
        const float r1 = (y - f.p1y) * f.dx12, r3 = (y - f.p3y) * f.dx34;
        // have_row forces the first row to be computed. Terms that are not numbers never compare
        // equal, so such rows are computed again.
        if (!(have_row && r1 == last_r1 && r3 == last_r3)) {
            if (f.dy12 == 0.0f && f.dy34 == 0.0f) {
                // A vertical baseline: the terms of x vanish, one index a row.
                std::memset(index.data(), f.indexAt(static_cast<float>(box.left), y), columns);
            } else {
                f.indexRow(y, box.left, static_cast<std::int32_t>(s), columns, index.data());
            }
            have_row = true;
            last_r1 = r1;
            last_r3 = r3;
        }
        // A clear byte stays clear (0 x anything / 255).
        for (std::uint32_t c = 0; c < columns; ++c)
            row[c] = static_cast<std::uint8_t>(ramp[index[c]] * row[c] / 255u);
    }
}

void LINE_SPREAD::duplicate(SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    duplicateAs<LINE_SPREAD>(out, mgr, is_new, LOC_DUPLICATE);
}

void LINE_SPREAD::_copyTo(SPREAD* other) {
    ENGINE_ROUTINE;
    // The base part is copied first; a target of another class gets that part and no more.
    SPREAD::_copyTo(other);
    auto* o = dynamic_cast<LINE_SPREAD*>(other);
    if (!o) return;
    if (ANALYTIC_SHAPE* line = viewLine()) {
        OP_RASTER_MGR* mgr = nullptr;
        o->viewOpRasterMgr(&mgr);
        // Drops an error left by asking for the manager, so that the test after duplicate sees
        // duplicate's own result.
        clearError();
        GEOM_COMP* copy = nullptr;
        Boolean made = FALSE;
        line->duplicate(&copy, mgr, &made);
        if (statusFailed()) return;
        PERS_OBJECT* old = o->viewLinkSlot(LINE_LINK).object;
        // duplicate may hand back the very object the target already links; deleting it then would
        // leave the link dangling. Otherwise the link is changed first and the old line deleted
        // after.
        if (old != copy) {
            o->setLinkAt(LINE_LINK, copy);
            delete old;
        }
    }
    o->viewBody()[BASELINE_FLAG_OFFSET] = viewBody()[BASELINE_FLAG_OFFSET];
    o->setBodyFloat(LENGTH_OFFSET, viewLength());
    for (int i = 0; i < 4; ++i) o->corners_[i] = corners_[i];
    // The flag, length and corners are copied as they stand rather than derived again; the frame
    // is not copied, so it is rebuilt from them.
    o->deriveFrame();
}

// The line's direction in radians, counter-clockwise as seen, cut to whole degrees and brought
// into 0 to 359. Straight down gives -90, then 270, returned as about 4.712. Without two vertices
// the answer is 0.
float LINE_SPREAD::lineAngle() {
    ANALYTIC_SHAPE* line = viewLine();
    if (!line || line->viewVertexCount() < 2) return 0.0f;
    FLOAT_POINT a, b;
    line->viewVertexAt(0, a);
    line->viewVertexAt(1, b);
    int degrees = static_cast<int>(std::atan2(-(b.y - a.y), b.x - a.x) * 180.0f / 3.14159265358979f);
    if (degrees < 0) degrees += 360;
    return static_cast<float>(degrees) * 3.14159265358979f / 180.0f;
}

// Runs one change on the owned line and then derives everything from its new ends. With no line
// nothing happens, and a failed change leaves the derived values as they were.
template <class F>
void LINE_SPREAD::transformLine(F f) {
    ENGINE_ROUTINE;
    ANALYTIC_SHAPE* line = viewLine();
    if (!line) return;
    f(line);
    if (statusFailed()) return;
    _updateFromLine();
}

void LINE_SPREAD::moveBy(const FLOAT_POINT& offset) {
    transformLine([&](ANALYTIC_SHAPE* l) { l->moveBy(offset); });
}
void LINE_SPREAD::rotate(float angle, const FLOAT_POINT& centre) {
    transformLine([&](ANALYTIC_SHAPE* l) { l->rotate(angle, centre); });
}
void LINE_SPREAD::flip(float angle, const FLOAT_POINT& centre) {
    transformLine([&](ANALYTIC_SHAPE* l) { l->flip(angle, centre); });
}
void LINE_SPREAD::scale(float sx, float sy, const FLOAT_POINT& centre) {
    transformLine([&](ANALYTIC_SHAPE* l) { l->scale(sx, sy, centre); });
}
void LINE_SPREAD::bilinear(const LONG_POINT& a, const LONG_POINT& b, const LONG_POINT& c, const LONG_POINT& d) {
    transformLine([&](ANALYTIC_SHAPE* l) { l->bilinear(a, b, c, d); });
}

void LINE_SPREAD::shear(float shx, float shy, const FLOAT_POINT& centre, float* angle_out) {
    transformLine([&](ANALYTIC_SHAPE* l) {
        l->shear(shx, shy, centre);
        // Measured after the shear, from the line's new vertices. *angle_out is left alone when
        // there is no line or the shear fails.
        if (!statusFailed() && angle_out) *angle_out = lineAngle();
    });
}

void LINE_SPREAD::perspective(const float matrix[9], float* angle_out) {
    transformLine([&](ANALYTIC_SHAPE* l) {
        // The nine values are taken row by row.
        const float m[3][3] = {{matrix[0], matrix[1], matrix[2]},
                               {matrix[3], matrix[4], matrix[5]},
                               {matrix[6], matrix[7], matrix[8]}};
        l->perspective(m, nullptr, nullptr, nullptr, nullptr, BBOX());
        if (!statusFailed() && angle_out) *angle_out = lineAngle();
    });
}

Boolean LINE_SPREAD::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    if (ANALYTIC_SHAPE* line = viewLine()) {
        changed = line->interpolate(from, to, t);
        if (statusFailed()) return FALSE;
        // The baseline is derived again just when the line moved, which spares a rebuild for equal
        // key frames.
        if (changed) {
            _updateFromLine();
            if (statusFailed()) return FALSE;
        }
    }
    // The base's answer can raise changed to TRUE but does not take back a TRUE from the line.
    if (SPREAD::interpolateObjects(from, to, t)) changed = TRUE;
    if (statusFailed()) return FALSE;
    return changed;
}
