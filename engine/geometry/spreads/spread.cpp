/*
 * Turns pixel positions into gradient colours or opacities. Key 0 holds the start value and key 1
 * the end value; initForSpread lets the derived class prepare and then bakes the keys into table_,
 * which the drawing routines read through an index from _computeCoeffsFor or indexRun. Class 32
 * has no such table: applySpreadOn mixes its keys pixel by pixel with coefficients_. The order is
 * keys first, then initForSpread, then drawing, then releaseSpread, and colorRow also needs
 * prepareColorRows before it. The static helpers at the end move a derived spread's control points
 * through 3x3 matrices or, for bilinear, through a temporary curve.
 */
#include "engine/geometry/spreads/spread.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/curves/controlled_str.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"

namespace {

constexpr const char* LOC_CONSTRUCT = "SPREAD::SPREAD( short type_of_source, ImplConstr )";
constexpr const char* LOC_SET_COLOR = "SPREAD::setColor( COLOR *, COLOR * )";
constexpr const char* LOC_SET_OPACITY = "SPREAD::setOpacity( const float , const float )";
constexpr const char* LOC_VIEW_OPACITIES = "SPREAD::viewOpacities( float *start_ptr, float *end_ptr )";
constexpr const char* LOC_APPLY = "SPREAD::applySpreadOn( PIX_VEC_LIST *pix_vec_list_ptr)";
constexpr const char* LOC_COEFFS = "SPREAD::_computeCoeffsFor( long x, long y )";
constexpr const char* LOC_DUPLICATE = "SPREAD::duplicate( SPREAD **dup_spread_ptr_ptr )";
constexpr const char* LOC_BILINEAR =
    "SPREAD::bilinear(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&)";
constexpr const char* LOC_BILINEAR_HELPER =
    "SPREAD::_bilinear( const FLOAT_POINT&, const LONG_POINT&, const LONG_POINT& )";

// A byte from a value that should lie in 0..255: truncated toward zero,
// clamped, NaN giving 0.
template <class T>
std::uint8_t byteOf(T value) noexcept {
    // Written as a negated test because a comparison with NaN is false, so NaN leaves here too;
    // casting NaN or an out-of-range value to a byte would be undefined.
    if (!(value > 0)) return 0;
    if (value >= 255) return 255;
    return static_cast<std::uint8_t>(value);
}

// Row-major layout: x' = a*x + b*y + c and y' = d*x + e*y + f. The last row 0, 0, 1 keeps w at 1,
// so _transformPoints does not divide.
void fillAffine(float m[9], float a, float b, float c, float d, float e, float f) noexcept {
    m[0] = a, m[1] = b, m[2] = c;
    m[3] = d, m[4] = e, m[5] = f;
    m[6] = 0.0f, m[7] = 0.0f, m[8] = 1.0f;
}

}  // namespace

// The source type is checked before the body is written. A failure shows only in the status, so
// whoever constructs a spread has to test it.
SPREAD::SPREAD(std::int16_t type_of_source, const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    if (type_of_source != COLOR_SOURCE && type_of_source != OPACITY_SOURCE) {
        reportError(SPREAD_UNKNOWN_SOURCE, "Spread for unknown type of source.", LOC_CONSTRUCT);
        return;
    }
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    setBodyInt16(TYPE_OFFSET, type_of_source);
    // Three components for colour, one for opacity. Each key has room for three floats either way;
    // an opacity lives in component 0.
    setBodyInt16(COMPONENTS_OFFSET, type_of_source == COLOR_SOURCE ? 3 : 1);
}

// Sets neither source type nor component count, unlike the constructor above.
SPREAD::SPREAD(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Does not call _releaseSpread: from a base destructor the virtual call would reach only the empty
// version here, so a derived class frees its own preparation.
SPREAD::~SPREAD() {
    if (initialized_) initialized_ = false;
}

// The stored count is clamped to 0..MAX_KEYS so that loops over the keys stay in range; a stored
// -2 reads as 0.
int SPREAD::viewKeyCount() const noexcept {
    const std::int16_t n = viewBodyInt16(COUNT_OFFSET);
    return n < 0 ? 0 : n > MAX_KEYS ? MAX_KEYS : n;
}

// Only the keys change here. Table-driven drawing sees the new colours once initForSpread has
// filled the table again.
void SPREAD::setColor(COLOR* start, COLOR* end) {
    ENGINE_ROUTINE;
    if (viewTypeOfSource() != COLOR_SOURCE) {
        reportError(SPREAD_NOT_COLOR, "Not a color spread", LOC_SET_COLOR);
        return;
    }
    float rgb[3];
    start->getRGB(&rgb[0], &rgb[1], &rgb[2]);
    for (int c = 0; c < 3; ++c) setKey(0, c, rgb[c]);
    end->getRGB(&rgb[0], &rgb[1], &rgb[2]);
    for (int c = 0; c < 3; ++c) setKey(1, c, rgb[c]);
}

void SPREAD::setOpacity(float start, float end) {
    ENGINE_ROUTINE;
    if (viewTypeOfSource() != OPACITY_SOURCE) {
        reportError(SPREAD_NOT_OPACITY, "Not a opacity spread", LOC_SET_OPACITY);
        return;
    }
    setKey(0, 0, start);
    setKey(1, 0, end);
}

// Either pointer may be null when the caller wants just one of the values.
void SPREAD::viewOpacities(float* start_ptr, float* end_ptr) {
    ENGINE_ROUTINE;
    if (viewTypeOfSource() != OPACITY_SOURCE) {
        reportError(SPREAD_NOT_OPACITY, "Not a opacity spread", LOC_VIEW_OPACITIES);
        return;
    }
    if (start_ptr) *start_ptr = viewKey(0, 0);
    if (end_ptr) *end_ptr = viewKey(1, 0);
}

// Entry 0 is the end value (key 1), and rising indices move towards the start value (key 0). With
// an end component of 0.5, entry 0 is 255 * 0.5 = 127.5, stored as 127.
void SPREAD::fillRamp() noexcept {
    // Accumulated by repeated addition in extended precision, the steps
    // being the float constant, so the entries fall as the stored pictures'.
    const long double step = static_cast<long double>(RAMP_STEP);
    // Computing i * step instead could round differently, and since byteOf truncates, a tiny
    // difference can shift an entry by a whole level.
    long double a = 1.0L;
    long double b = 0.0L;
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            const long double v = 255.0L * (a * static_cast<long double>(viewKey(1, c)) +
                                            b * static_cast<long double>(viewKey(0, c)));
            table_[i][c] = byteOf(v);
        }
        a -= step;
        b += step;
    }
}

// The derived class prepares first, and a failure there returns before the table is filled or the
// flag is set.
void SPREAD::initForSpread(int sc_fact) {
    ENGINE_ROUTINE;
    _initForSpread(sc_fact);
    if (statusFailed()) return;
    if (viewClassId() != 32) fillRamp();
    initialized_ = true;
}

// Does nothing on a spread that is not initialized, so a second call in a row does not run the
// _releaseSpread hook again.
void SPREAD::releaseSpread() {
    if (!initialized_) return;
    _releaseSpread();
    initialized_ = false;
}

// Checks the whole request first, then colours the list vector by vector. A colour source replaces
// the pixels; an opacity source multiplies their alpha.
void SPREAD::applySpreadOn(PIX_VEC_LIST* list) {
    ENGINE_ROUTINE;
    if (!initialized_) {
        reportError(SPREAD_NOT_INITIALIZED, "applySpreadOn( PIX_VEC_LIST * ) has not been initialized", LOC_APPLY);
        return;
    }
    PIX_VEC* vec = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&vec, &found);
    // An empty list is no error; there is simply nothing to draw.
    if (!found || !vec) return;
    const std::int32_t step = list->viewScale() < 1 ? 1 : list->viewScale();
    const Otype kind = vec->viewKind();
    std::int32_t increment = 0;
    // The first vector's kind sets the increment for the whole list. With 0, all pixels of a
    // vector are evaluated at the same position; in a row they lie one step apart.
    if (kind == PIX_VEC_PIXEL || kind == PIX_VEC_PIXEL_COPY) {
        increment = 0;
    } else if (kind == PIX_VEC_ROW || kind == PIX_VEC_ROW_COPY) {
        increment = step;
    } else {
        reportError(SPREAD_UNKNOWN_VECTOR, "Unknown PIX_VEC type.", LOC_APPLY);
        return;
    }
    // Every vector of the list is checked before any pixel is written: a
    // type without colour routines (none, one grey byte) is refused.
    for (PIX_VEC* v = vec; found && v; list->viewNext(&v, &found)) {
        const Otype t = v->viewPixelType();
        if (t <= 0 || t == 2 || t >= 14) {
            reportError(SPREAD_UNKNOWN_VECTOR, "Unknown PIX_VEC type.", LOC_APPLY);
            return;
        }
    }
    const std::int16_t source = viewTypeOfSource();
    if (source != COLOR_SOURCE && source != OPACITY_SOURCE) {
        reportError(SPREAD_UNKNOWN_SOURCE, "Unknown source type.", LOC_APPLY);
        return;
    }
    step_ = static_cast<unsigned>(step);
    const bool blends = viewClassId() == 32;
    const int keys = viewKeyCount();
    // The run is made as ARGB pixels (alpha 255) and stored through the
    // vector type's own conversion.
    std::vector<std::uint8_t> run;
    std::vector<std::uint8_t> indices;
    // The check above walked the list to its end, so it has to be rewound before drawing.
    list->viewFirst(&vec, &found);
    for (; found && vec; list->viewNext(&vec, &found)) {
        const std::int32_t n = vec->viewCount();
        if (n <= 0) continue;
        // Filling with 0xFF sets each alpha byte, leaving just bytes 1 to 3 of a pixel to be
        // written.
        run.assign(static_cast<std::size_t>(n) * 4, 0xFF);
        long x = vec->viewX();
        const long y = vec->viewY();
        if (!blends) {
            // The indices a row at a time, then the table's colours.
            indices.resize(static_cast<std::size_t>(n));
            indexRun(x, y, increment, n, indices.data());
            // The indices are valid only if the run succeeded. Vectors stored before a failure
            // keep their new pixels.
            if (statusFailed()) return;
            for (std::int32_t i = 0; i < n; ++i) {
                std::uint8_t* px = run.data() + static_cast<std::size_t>(i) * 4;
                const std::uint8_t* entry = table_[indices[static_cast<std::size_t>(i)]];
                px[1] = entry[0];
                px[2] = entry[1];
                px[3] = entry[2];
            }
            if (source == COLOR_SOURCE) {
                vec->storePixelsFrom(1, run.data(), 4, 0);
            } else {
                // Byte 1 of the run pixel carries component 0, which is where an opacity spread
                // keeps its value.
                for (std::int32_t i = 0; i < n; ++i) vec->multiplyAlpha(i, run[static_cast<std::size_t>(i) * 4 + 1]);
            }
            if (statusFailed()) return;
            continue;
        }
        // Reached for class 32 only, as the table case has already continued with the next vector.
        for (std::int32_t i = 0; i < n; ++i) {
            _computeCoeffsFor(x, y);
            if (statusFailed()) return;
            std::uint8_t* px = run.data() + static_cast<std::size_t>(i) * 4;
            for (int c = 0; c < 3; ++c) {
                if (blends) {
                    double sum = 0.0;
                    // The weights are used as they come, without normalizing. Weights 0.5 and 0.5
                    // over key values 1.0 and 0.5 sum to 0.75, so 191.25 is stored as 191; a sum
                    // above 1 is clamped to 255.
                    for (int k = 0; k < keys; ++k) sum += static_cast<double>(coefficients_[k]) * viewKey(k, c);
                    px[1 + c] = byteOf(255.0 * sum);
                } else {
                    px[1 + c] = table_[ramp_index_][c];
                }
            }
            x += increment;
        }
        if (source == COLOR_SOURCE) {
            vec->storePixelsFrom(1, run.data(), 4, 0);
        } else {
            for (std::int32_t i = 0; i < n; ++i) vec->multiplyAlpha(i, run[static_cast<std::size_t>(i) * 4 + 1]);
        }
        if (statusFailed()) return;
    }
}

// Takes each index from ramp_index_, where _computeCoeffsFor leaves it. After a failure the rest
// of out is unwritten, so callers test the status before reading it. An override has to yield the
// same indices as this loop.
void SPREAD::indexRun(long x, long y, long step, std::int32_t n, std::uint8_t* out) {
    ENGINE_ROUTINE;
    for (std::int32_t i = 0; i < n; ++i) {
        _computeCoeffsFor(x, y);
        if (statusFailed()) return;
        out[i] = static_cast<std::uint8_t>(ramp_index_);
        x += step;
    }
}

// Rows can be coloured from the table alone only for a colour source with a filled table, which
// rules out opacity spreads and class 32.
Boolean SPREAD::colorsRows() const noexcept {
    return initialized_ && viewTypeOfSource() == COLOR_SOURCE && viewClassId() != 32 ? TRUE : FALSE;
}

// Call after initForSpread and before colorRow. It drops the remembered row, which may stem from
// earlier colours, and FALSE means colorRow must not be used.
Boolean SPREAD::prepareColorRows() {
    has_last_row_ = false;
    if (!colorsRows()) return FALSE;
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t px[4] = {0xFF, table_[i][0], table_[i][1], table_[i][2]};
        // Copying bytes keeps the order A, R, G, B in memory whatever the machine's byte order.
        std::memcpy(&row_colors_[i], px, 4);
    }
    return TRUE;
}

// Writes n pixels, four bytes each, to argb. When rowsAlike holds, a row with the same x and
// length as the last one is copied instead of computed; y is not compared because it makes no
// difference then.
void SPREAD::colorRow(long x, long y, std::int32_t n, std::uint8_t* argb) {
    ENGINE_ROUTINE;
    if (n <= 0) return;
    const auto count = static_cast<std::size_t>(n);
    const bool alike = rowsAlike() != FALSE;
    if (alike && has_last_row_ && last_x_ == x && last_row_.size() == count) {
        std::memcpy(argb, last_row_.data(), count * 4);
        return;
    }
    step_ = 1;
    // The indices land in the row's last quarter, read before the pixels
    // in front of them are written.
    std::uint8_t* indices = argb + count * 3;
    indexRun(x, y, 1, n, indices);
    if (statusFailed()) return;
    // Must run forwards. With n = 4 the indices sit in bytes 12 to 15; pixel 2 ends at byte 11,
    // and pixel 3 overwrites 12 to 15 only after its index in byte 15 has been read.
    for (std::size_t i = 0; i < count; ++i) std::memcpy(argb + i * 4, &row_colors_[indices[i]], 4);
    if (alike) {
        last_row_.resize(count);
        std::memcpy(last_row_.data(), argb, count * 4);
        last_x_ = x;
        has_last_row_ = true;
    }
}

// Scales a mask of one byte per sample by component 0 of the table. It reads table_ without
// testing initialized_, so initForSpread must have succeeded before.
void SPREAD::applySpreadOnMask(Otype, std::uint8_t* mask, const BBOX& box, unsigned* step) {
    ENGINE_ROUTINE;
    if (!mask || box.isEmpty()) return;
    const unsigned s = step && *step > 0 ? *step : 1;
    step_ = s;
    // The box includes its right and bottom edges. Left 0, right 9 and step 4 give (9 - 0 + 4) / 4
    // = 3 columns, at x = 0, 4 and 8. The 64-bit difference keeps a very wide box from
    // overflowing.
    const std::uint32_t columns = static_cast<std::uint32_t>((std::int64_t{box.right} - box.left + s) / s);
    const std::uint32_t rows = static_cast<std::uint32_t>((std::int64_t{box.bottom} - box.top + s) / s);
    for (std::uint32_t r = 0; r < rows; ++r) {
        const long y = box.top + static_cast<long>(r) * static_cast<long>(s);
        // Mask rows follow each other without padding, so the stride equals the column count.
        std::uint8_t* row = mask + static_cast<std::size_t>(r) * columns;
        for (std::uint32_t col = 0; col < columns; ++col) {
            const unsigned m = row[col];
            // A zero would stay zero after the product, so the costly index is not computed.
            if (m == 0) continue;
            _computeCoeffsFor(box.left + static_cast<long>(col) * static_cast<long>(s), y);
            if (statusFailed()) return;
            // A table value of 200 under a mask of 128 gives 25600 / 255 = 100; a mask of 255
            // keeps the table value as it is.
            row[col] = static_cast<std::uint8_t>(table_[ramp_index_][0] * m / 255u);
        }
    }
}

// A spread that is to be duplicated has to override this; the base version only reports an error.
void SPREAD::duplicate(SPREAD**, OP_RASTER_MGR*, Boolean*) { reportInvalidInvocation(LOC_DUPLICATE); }

// Copies the raw count, not the clamped one, and the keys beyond it too. The table and the
// initialized flag are not carried over, so the copy needs its own initForSpread.
void SPREAD::_copyTo(SPREAD* other) {
    // The body from offset 4 on: type, components, count and all 12 key
    // floats.
    other->setBodyInt16(TYPE_OFFSET, viewTypeOfSource());
    other->setBodyInt16(COMPONENTS_OFFSET, viewComponents());
    other->setBodyInt16(COUNT_OFFSET, viewBodyInt16(COUNT_OFFSET));
    for (int k = 0; k < MAX_KEYS; ++k)
        for (int c = 0; c < 3; ++c) other->setKey(k, c, viewKey(k, c));
}

// The base has no position or shape, so these transforms leave it unchanged; a spread with
// geometry overrides them.
void SPREAD::moveBy(const FLOAT_POINT&) {}
void SPREAD::rotate(float, const FLOAT_POINT&) {}
void SPREAD::flip(float, const FLOAT_POINT&) {}
void SPREAD::shear(float, float, const FLOAT_POINT&, float*) {}
void SPREAD::scale(float, float, const FLOAT_POINT&) {}
// Unlike its neighbours this is an error rather than a no-op, so a spread that may meet a bilinear
// transform must override it.
void SPREAD::bilinear(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&) {
    reportInvalidInvocation(LOC_BILINEAR);
}
void SPREAD::perspective(const float[9], float*) {}
// By default a spread neither grows nor shrinks the area it is applied to.
void SPREAD::viewSpreadBBox(const BBOX& in, BBOX* out) { *out = in; }
void SPREAD::updateShape(GEOM_COMP*) {}
void SPREAD::setBorderWidth(int) {}

Boolean SPREAD::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    const SPREAD* a = nullptr;
    const SPREAD* b = nullptr;
    if (!PERS_OBJECT_FILE::viewKeyFrames<SPREAD>(from, to, viewId(), &a, &b)) return FALSE;
    for (int k = 0; k < MAX_KEYS; ++k) {
        for (int c = 0; c < 3; ++c) {
            const float va = a->viewKey(k, c);
            setKey(k, c, va + (b->viewKey(k, c) - va) * t);
        }
    }
    return TRUE;
}

Boolean SPREAD::isBorderSpread() { return FALSE; }

// Reports -1 for both indices; either pointer may be null.
void SPREAD::viewGCIdx(std::int16_t* a, std::int16_t* b) {
    if (a) *a = -1;
    if (b) *b = -1;
}

void SPREAD::setGCIdx(std::int16_t, std::int16_t) {}

// Each drawable spread overrides this to leave its result in ramp_index_, or in coefficients_ for
// class 32. Reaching the base version sets an error that stops the drawing loops at that pixel.
void SPREAD::_computeCoeffsFor(long, long) { reportInvalidInvocation(LOC_COEFFS); }
void SPREAD::_initForSpread(int) {}
void SPREAD::_releaseSpread() {}

// ---------------------------------------------------------------------------
// Point helpers

void SPREAD::_transformPoints(FLOAT_POINT* points, long count, const float m[9]) {
    for (long i = 0; i < count; ++i) {
        const float x = points[i].x;
        const float y = points[i].y;
        const float w = m[6] * x + m[7] * y + m[8];
        float nx = m[0] * x + m[1] * y + m[2];
        float ny = m[3] * x + m[4] * y + m[5];
        // The division is needed only for a projective matrix. At w = 0 it is skipped, and the
        // point keeps its undivided coordinates.
        if (w != 1.0f && w != 0.0f) {
            nx /= w;
            ny /= w;
        }
        points[i].x = nx;
        points[i].y = ny;
    }
}

void SPREAD::_scale(FLOAT_POINT* points, long count, float sx, float sy, const FLOAT_POINT& c) {
    float m[9];
    // The offsets keep c in place: with c.x = 10 and sx = 2 the offset is -10, so x = 10 stays at
    // 10 and x = 15 goes to 20.
    fillAffine(m, sx, 0.0f, c.x - c.x * sx, 0.0f, sy, c.y - c.y * sy);
    _transformPoints(points, count, m);
}

void SPREAD::_shear(FLOAT_POINT* points, long count, float shx, float shy, const FLOAT_POINT& c) {
    float m[9];
    // Shears along one axis only. A horizontal factor above 0.01 in size wins and shy is ignored;
    // otherwise shy is used. With shx = 0.5 and c.y = 10, a point at y = 14 moves right by 2,
    // while points at y = 10 stay.
    if (std::fabs(shx) > 0.01f)
        fillAffine(m, 1.0f, shx, -(c.y * shx), 0.0f, 1.0f, 0.0f);
    else
        fillAffine(m, 1.0f, 0.0f, 0.0f, shy, 1.0f, -(c.x * shy));
    _transformPoints(points, count, m);
}

// The angle is in radians, and the offsets in the third column keep c fixed.
void SPREAD::_rotate(FLOAT_POINT* points, long count, float angle, const FLOAT_POINT& c) {
    const float co = std::cos(angle);
    const float si = std::sin(angle);
    float m[9];
    fillAffine(m, co, -si, (1.0f - co) * c.x + si * c.y, si, co, (1.0f - co) * c.y - si * c.x);
    _transformPoints(points, count, m);
}

void SPREAD::_flip(FLOAT_POINT* points, long count, float angle, const FLOAT_POINT& c) {
    constexpr float PI = 3.14159265358979f;
    const float a = std::fabs(angle) > PI ? 2.0f * PI - angle : angle;
    const float p = 2.0f * a + PI;
    const float co = std::cos(p);
    const float si = std::sin(p);
    float m[9];
    // A reflection in a line through c, perpendicular to the direction a. For angle 0, p is PI, so
    // co = -1 and si = 0: x becomes 2 * c.x - x and y stays, taking x = 3 to 17 when c.x = 10.
    fillAffine(m, co, si, c.x - (c.y * si + c.x * co), si, -co, c.y - c.x * si + c.y * co);
    _transformPoints(points, count, m);
}

// The caller's matrix is used whole, in the same row-major layout; its last row may make w differ
// from 1, which brings in the division in _transformPoints.
void SPREAD::_perspective(FLOAT_POINT* points, long count, const float matrix[9]) {
    float m[9];
    for (int i = 0; i < 9; ++i) m[i] = matrix[i];
    _transformPoints(points, count, m);
}

void SPREAD::_bilinear(FLOAT_POINT* points, long count, const LONG_POINT& a, const LONG_POINT& b,
                       const LONG_POINT& c, const LONG_POINT& d) {
    ENGINE_ROUTINE;
    if (count <= 0) return;
    // The curve is built from a copy, so the caller's points change only after the transform has
    // succeeded.
    std::vector<FLOAT_POINT> vertices(points, points + count);
    std::unique_ptr<CONTROLLED_STR> line(new (std::nothrow) CONTROLLED_STR(
        FALSE, vertices.data(), static_cast<int>(count),
        ImplConstr::detached(CONTROLLED_STR::CLASS_ID, CONTROLLED_STR::BODY_SIZE, CONTROLLED_STR::LINK_SIZE)));
    // A curve whose constructor failed is dropped and its status cleared, so that the caller sees
    // the same out-of-memory error as for a failed allocation.
    if (line && statusFailed()) {
        line.reset();
        clearError();
    }
    if (!line) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BILINEAR_HELPER);
        return;
    }
    line->bilinear(a, b, c, d);
    if (statusFailed()) return;
    // Bounded by both counts, so neither the caller's array nor the curve is overrun. The flag is
    // taken back along with the coordinates.
    for (long i = 0; i < count && i < line->viewVertexCount(); ++i) {
        FLOAT_POINT p;
        line->viewVertexAt(static_cast<std::int32_t>(i), p);
        points[i].flag = p.flag;
        points[i].x = p.x;
        points[i].y = p.y;
    }
}
