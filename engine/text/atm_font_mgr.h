// ATM_FONT_MGR: a text object (VL_TEXT) made into vector shapes. Each
// character's glyph outline comes from the fonts layer (platform/fonts,
// fontconfig and FreeType) in its native record form, becomes closed loops
// of straight, quadratic and cubic elements, one shape per character through
// the shape calculus, and the characters are laid out in lines or vertical
// columns with alignment, justification and spacing, optionally along a
// frame shape, into a text composite (POLY_GC). The class holds no state:
// callers make one on the stack, call one operation and drop it; the text
// layer installs one as the composites' text service.
//
// Fonts. The font record's face with weight 700 for styles 2 and 3 (else
// 400), italic for styles 1 and 3, at an em height of the record's size and
// the width viewCharWidth(-size) (0: the face's own proportions); each glyph
// turned by the text's angle about its origin. A face the machine lacks is
// laid out with fontconfig's best match, and the note "The font "X" is not
// installed; "Y" is used in its place." is shown once per face and run; the
// text object keeps the name it has. Texts are bytes of the program's code
// page: Shift-JIS (two-byte characters, lead byte x 256 + trail byte) when
// the session's client language is 17 (Japanese), else Windows 1252, one
// byte a character. Code 13 is skipped, code 10 ends a line.
//
// Outline records to loops (_viewLoopList): per polygon a new loop from its
// start point; a line record adds straight elements to each point; a
// quadratic record (p0..pn-1) takes p0 as control point and makes a piece
// for each further point pi ending at the midpoint of the control point and
// pi, the last piece at pn-1 itself (quadratic elements, construct method
// 3), pi becoming the next control point; a cubic record makes a cubic
// element of each three points; other records are skipped; a loop whose end
// is not its start is closed by a straight element; loops of two vertices
// or fewer are dropped. Coordinates (_viewFloatPoints): a 16.16 value is its
// integer part plus its fraction times k, k = 1/65535 in single precision;
// y is negated (y grows downward).
//
// Layout (createTextShape), with the origin (x0, y0), size s, letter
// spacing ls, line spacing ln, alignment a:
//  - W the widest line (viewWidestLine); the frame width F, when 0 or less,
//    the reference text's widest line or W; r = F / W, and 1 when r > 1 or
//    r <= 0; the alignment factor f is 0.5 for Centered, 1 for Right, else 0.
//  - Lines: at the first character and at every line feed the next line's
//    width w, glyph count g (characters with outlines and spaces) and word
//    count n are measured; horizontal text: pen x = x0 - w f + s / 4, pen y
//    += ln (+ s after the first line); vertical text: pen y = y0 - w f + s,
//    pen x -= s (and ln after the first column) and += s / 4. The composite
//    is made at the first line.
//  - A glyph is moved by (-trunc(s / 4), 0), scaled by (r, 1) along a frame
//    with 0 < r < 1, turned by the frame's direction at its place and moved
//    to its place: the pen, or along a frame the point at the pen's offset
//    from the origin times r. Justification adds e to the advance: Word at a
//    space after a non-space (W - w) / (n - 1), Letter after each character
//    (W - w) / (g - 1) (W - w when the count is 1 or less), Stretch
//    q = (W - w) / g with the glyph scaled about its top-left corner by
//    1 + q / its width (height in columns). Advance: horizontal by the
//    glyph's advance + ls + e, vertical by s + ls + e. A character without
//    an outline (other than the space) is skipped without advancing.
//  - A composite without glyphs is deleted (the result null). With a
//    reference text and no frame the result is fitted into the reference
//    text's box: scaled by the smaller of 1, R.width / T.width and
//    R.height / T.height and centred on it (when its box is at least 1 wide
//    and the reference's box is not empty).
//
// Progress: a sub-range around the walk, the byte index reported before each
// character. A cancel there deletes what was built and leaves the silent
// 10000 (the caller shows nothing more); another failure of the report is
// shown (unless silent or suppressed), cleared, and ends the walk with what
// was built. Failures: 1 "The process has run out of virtual memory" at
// "ATM_FONT_MGR::createTextShape(const TEXT_OP * curr_text_op_ptr,GEOM_COMP**
// shape_ptr_ptr)" and at "ATM_FONT_MGR::_viewLoopList (CDC * , const
// LPTTPOLYGONHEADER ,DWORD , FLOAT_POINT,LOOP_LIST **  )"; after a failure
// nothing built is left and the out pointer is not set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/geometry/shapes/text_outline.h"

class LOOP_LIST;

class ATM_FONT_MGR : public TEXT_OUTLINE_SERVICE {
public:
    // A new transient VL_TEXT; null after reporting 1 at location.
    OUTLINE_TEXT* createText(const char* text, const VL_FONT* font, const FLOAT_POINT* origin, int angle,
                             int alignment, int letter_spacing, int line_spacing, Boolean vertical,
                             const char* location) override;
    void createTextShape(OUTLINE_TEXT* text, POLY_GC** out, OUTLINE_TEXT* reference, GEOM_COMP** frame,
                         int kind_code, int frame_width) override;

    // The widest line in pixels: per line the sum, over its characters with
    // an outline and its spaces, of the advance (the size for vertical text)
    // plus the letter spacing.
    std::int32_t viewWidestLine(OUTLINE_TEXT* text);
    // FALSE when the size is below 1 or the font gives no outline for 'g'.
    static Boolean isOutlineFont(const VL_FONT& font);
    // The character width given with a height: |trunc(h / 2 + h mod 2)| for
    // -16 < h < 16 (the remainder keeping h's sign), else 0.
    static std::int32_t viewCharWidth(std::int32_t height) noexcept;
    // One character's outline records (size bytes) as loops appended to a
    // new list (*out; null when the list cannot be had). The origin, angle
    // and second point are accepted and not used.
    static void _viewLoopList(const std::uint8_t* buffer, std::size_t size, FLOAT_POINT origin, LOOP_LIST** out,
                              int angle, FLOAT_POINT second);
    // count 16.16 points (x, y pairs) to float points, y negated.
    static void _viewFloatPoints(const std::int32_t* fixed, FLOAT_POINT* out, int count) noexcept;
};
