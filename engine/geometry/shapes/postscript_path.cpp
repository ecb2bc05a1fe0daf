/*
 * Writes PostScript path operators as text and chains the paths of several sub-shapes into one.
 * The appenders add to the given string without clearing it, operands first and operator last.
 * COMPOSITE_PATH keeps its place in index_ and current_ between calls, so first must come before
 * next, and the current sub-shape must stay alive until the walk has moved on.
 */
#include "engine/geometry/shapes/postscript_path.h"

#include <charconv>
#include <system_error>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"

namespace {

// A number as printf's "%d" and "%f" write it in the C locale: to_chars is
// defined that way and never reads the locale.
void appendNumber(std::string& text, std::int32_t v) {
    char buffer[16];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
    // to_chars writes no terminating zero, so the end comes from r.ptr. The longest value,
    // -2147483648, takes 11 of the 16 characters.
    text.append(buffer, r.ptr);
}

void appendNumber(std::string& text, float v) {
    char buffer[64];  // "%f" of the largest float has 39 digits before the point
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(v), std::chars_format::fixed, 6);
    if (r.ec == std::errc()) text.append(buffer, r.ptr);
}

// Each number is followed by a space, so the operator can be appended directly: 3 and 4 become "3
// 4 moveto", and as floats "3.000000 4.000000 moveto".
template <class T>
void appendPoint(std::string& text, T x, T y) {
    appendNumber(text, x);
    text += ' ';
    appendNumber(text, y);
    text += ' ';
}

}  // namespace

void appendPathMoveTo(std::string& text, std::int32_t x, std::int32_t y) {
    appendPoint(text, x, y);
    text += "moveto\n";
}

void appendPathLineTo(std::string& text, std::int32_t x, std::int32_t y) {
    appendPoint(text, x, y);
    text += "lineto\n";
}

void appendPathMoveTo(std::string& text, float x, float y) {
    appendPoint(text, x, y);
    text += "moveto\n";
}

void appendPathLineTo(std::string& text, float x, float y) {
    appendPoint(text, x, y);
    text += "lineto\n";
}

// The order is that of curveto: two control points, then the end point.
void appendPathCurveTo(std::string& text, float x1, float y1, float x2, float y2, float x3, float y3) {
    appendPoint(text, x1, y1);
    appendPoint(text, x2, y2);
    appendPoint(text, x3, y3);
    text += "curveto\n";
}

void appendPathClose(std::string& text) { text += "closepath\n"; }

void appendPathComment(std::string& text) { text += "% start a new path\n"; }

// ---------------------------------------------------------------------------
// COMPOSITE_PATH

void COMPOSITE_PATH::startFrom(std::int32_t count, const SUB_SHAPE_AT& sub_shape_at, std::string& text, int* more) {
    *more = 0;
    for (; index_ < count; ++index_) {
        current_ = sub_shape_at(index_);
        if (statusFailed() || !current_) break;
        current_->viewFirstPathLine(text, more);
        // Returning here keeps index_ and current_ on the sub-shape that has just started, which
        // is where next continues.
        if (statusFailed() || *more) return;
    }
    // Reached at the end of the sub-shapes or on a failure or null; a null current_ makes further
    // calls to next answer more 0.
    current_ = nullptr;
}

void COMPOSITE_PATH::first(std::int32_t count, const SUB_SHAPE_AT& sub_shape_at, std::string& text, int* more) {
    ENGINE_ROUTINE;
    index_ = 0;
    startFrom(count, sub_shape_at, text, more);
}

void COMPOSITE_PATH::next(std::int32_t count, const SUB_SHAPE_AT& sub_shape_at, std::string& text, int* more) {
    ENGINE_ROUTINE;
    *more = 0;
    if (!current_) return;
    current_->viewNextPathLine(text, more);
    if (statusFailed() || *more) return;
    // Steps past the ended sub-shape first; otherwise startFrom would begin the same path again.
    ++index_;
    startFrom(count, sub_shape_at, text, more);
}
