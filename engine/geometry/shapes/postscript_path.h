// PostScript path text of shapes, for the EPS writer's clipping paths.
//
// Protocol (every shape, through GEOM_COMP::viewFirstPathLine and
// viewNextPathLine): the writer sets more to 0 and calls viewFirstPathLine;
// more still 0 means the shape has no path. Otherwise it writes the text when
// it is not empty and calls viewNextPathLine, again and again while more
// comes back 1; more 0 ends the path (that text is not written). Each call
// replaces the text with one to three lines, each ending in a line feed (the
// writer adds its own line ends); an empty text with more 1 means nothing to
// write this time.
//
// Texts: "%d %d moveto", "%d %d lineto" (the box path of the base, integer
// coordinates), "%f %f moveto", "%f %f lineto", "%f %f %f %f %f %f curveto"
// (six decimals), "closepath" and the comment "% start a new path". Numbers
// are always written as the C locale writes them, whatever LC_NUMERIC says.
//
// COMPOSITE_PATH walks the paths of a composite's sub-shapes as one path, the
// next sub-shape's first text following the previous one's last in the same
// call; a sub-shape without a path is passed over, and a composite without
// sub-shapes (or whose sub-shapes have no path) has none.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class GEOM_COMP;

// Appenders of one line each.
void appendPathMoveTo(std::string& text, std::int32_t x, std::int32_t y);
void appendPathLineTo(std::string& text, std::int32_t x, std::int32_t y);
void appendPathMoveTo(std::string& text, float x, float y);
void appendPathLineTo(std::string& text, float x, float y);
void appendPathCurveTo(std::string& text, float x1, float y1, float x2, float y2, float x3, float y3);
void appendPathClose(std::string& text);
void appendPathComment(std::string& text);

class COMPOSITE_PATH {
public:
    // Sub-shape i of the composite (0 first); null, or a failure on the
    // status stack, ends the call.
    using SUB_SHAPE_AT = std::function<GEOM_COMP*(std::int32_t)>;

    // The first text of the first sub-shape that has a path; more 0 when
    // none has.
    void first(std::int32_t count, const SUB_SHAPE_AT& sub_shape_at, std::string& text, int* more);
    // The next text of the current sub-shape, or, when its path has ended,
    // the first text of the next sub-shape that has a path; more 0 after the
    // last.
    void next(std::int32_t count, const SUB_SHAPE_AT& sub_shape_at, std::string& text, int* more);

    std::int32_t viewIndex() const noexcept { return index_; }

private:
    // From index_ on, the first sub-shape with a path starts it.
    void startFrom(std::int32_t count, const SUB_SHAPE_AT& sub_shape_at, std::string& text, int* more);

    std::int32_t index_ = 0;
    GEOM_COMP* current_ = nullptr;
};
