/*
 * Turns a text object into a composite of vector shapes. The text's bytes are split into character
 * codes by the session's code page, and a font is opened from the text's record and angle. Line
 * measuring and glyph placement then walk the same code list. A glyph's outline records become
 * loops, the loops a shape, and the shape plain point data kept with the glyph, from which later
 * occurrences are built directly. Failures travel through the shared status stack rather than
 * return values, so helpers return null and their callers test statusFailed() to tell a failure
 * from an empty result.
 */
#include "engine/text/atm_font_mgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/curves/bezier_curve.h"
#include "engine/geometry/curves/controlled_cur.h"
#include "engine/geometry/curves/controlled_str.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_elmt.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/session/session.h"
#include "engine/text/vl_text.h"
#include "platform/fonts/font_outlines.h"

namespace fonts = platform::fonts;

namespace {

constexpr const char* LOC_SHAPE =
    "ATM_FONT_MGR::createTextShape(const TEXT_OP * curr_text_op_ptr,GEOM_COMP** shape_ptr_ptr)";
constexpr const char* LOC_LOOPS =
    "ATM_FONT_MGR::_viewLoopList (CDC * , const LPTTPOLYGONHEADER ,DWORD , FLOAT_POINT,LOOP_LIST **  )";

// The conversion factor of a 16.16 fraction: 1/65535 in single precision.
constexpr float FIXED_FRACTION = 1.0f / 65535.0f;

// The language code of a Japanese client.
constexpr std::uint16_t LANGUAGE_JAPANESE = 17;

constexpr std::uint32_t CODE_SPACE = 32;
constexpr std::uint32_t CODE_RETURN = 13;
constexpr std::uint32_t CODE_LINE_FEED = 10;

fonts::CodePage programCodePage() {
    // Both values start at 0, so without a session the comparison fails and the text is read as
    // Windows 1252.
    std::uint16_t language = 0, sub = 0;
    if (theSession) theSession->viewClientMode(&language, &sub);
    return language == LANGUAGE_JAPANESE ? fonts::CodePage::SHIFT_JIS : fonts::CodePage::WINDOWS_1252;
}

// One character of the walk: its code and the byte it starts at.
struct CHARACTER {
    std::uint32_t code;
    std::size_t at;
};

// The text's characters by the code page's rule: a Shift-JIS lead byte and
// its trail byte are one code (a lead byte at the very end stands alone).
std::vector<CHARACTER> charactersOf(const char* text, fonts::CodePage page) {
    std::vector<CHARACTER> out;
    // A null text is read as an empty one, so callers get an empty list and need no test of their
    // own.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text ? text : "");
    const std::size_t length = std::strlen(reinterpret_cast<const char*>(bytes));
    for (std::size_t i = 0; i < length;) {
        // The test on i + 1 keeps the pair read inside the text. In Shift-JIS the bytes 130 and
        // 160 give the code 130 * 256 + 160 = 33440 with at = 0, and the next character starts at
        // byte 2. Because of such pairs an index into the list is not a byte index, which is why
        // the byte position is kept beside the code.
        if (fonts::isLeadByte(bytes[i], page) && i + 1 < length) {
            out.push_back({static_cast<std::uint32_t>(bytes[i]) * 256u + bytes[i + 1], i});
            i += 2;
        } else {
            out.push_back({bytes[i], i});
            i += 1;
        }
    }
    return out;
}

// The font of a text's record and angle, with the code page of its bytes.
struct TEXT_FONT {
    std::shared_ptr<fonts::FONT> font;
    fonts::CodePage page = fonts::CodePage::WINDOWS_1252;
    std::int32_t size = 0;

    // The glyph of a code: null for a character without an outline (a code
    // the code page or the face lacks, or a glyph without contours other
    // than the space's).
    const fonts::GLYPH* outlineOf(std::uint32_t code) const {
        if (!font) return nullptr;
        const char32_t unicode = fonts::unicodeOf(code, page);
        if (unicode == 0) return nullptr;
        const fonts::GLYPH& glyph = font->glyph(unicode);
        // The space is answered before the test for contours, since it has none and would
        // otherwise be dropped from the measures and the advance. The glyph may then be one the
        // face lacks, a case advanceOf handles by its found flag.
        if (code == CODE_SPACE) return &glyph;
        return glyph.found && !glyph.records.empty() ? &glyph : nullptr;
    }
    // The advance of a counted character (the space's even when the face
    // lacks one: a quarter of the size).
    std::int32_t advanceOf(std::uint32_t code, const fonts::GLYPH* glyph) const {
        // The division is an integer one: a size of 30 gives 7, not 7.5.
        if (code == CODE_SPACE && (!glyph || !glyph->found)) return static_cast<std::int32_t>(size / 4);
        return glyph ? glyph->advance : 0;
    }
};

// The faces noted as missing during this run.
std::set<std::string>& notedFaces() {
    static std::set<std::string> noted;
    return noted;
}

void noteMissingFace(const std::string& asked, const std::string& used) {
    // The session is tested before the insert, so a face asked for while there is no session is
    // not marked as noted and can still be shown later. The insert fails for a name already in the
    // set, which is what limits the note to once per name.
    if (!theSession || !notedFaces().insert(asked).second) return;
    const std::string text = "The font \"" + asked + "\" is not installed; \"" + used + "\" is used in its place.";
    theSession->showMessage(text.c_str());
}

// The font of a record at an angle (no font: its size is below 1 or no face
// can be had).
TEXT_FONT openFont(const VL_FONT& record, int angle, bool note_missing) {
    TEXT_FONT out;
    // Page and size are filled before the early returns, so a result without a font can still be
    // used to split and measure text; its outlineOf then gives null for every code.
    out.page = programCodePage();
    out.size = record.size;
    if (record.size < 1) return out;
    const bool bold = record.style == 2 || record.style == 3;
    const bool italic = record.style == 1 || record.style == 3;
    fonts::FACE_MATCH face;
    // The length is bounded by the field's size, so a name that fills the whole field without a
    // terminating zero is still read correctly.
    const std::string asked(record.face_name, strnlen(record.face_name, VL_FONT::FACE_NAME_SIZE));
    try {
        if (!fonts::matchFace(asked, bold, italic, &face)) return out;
        if (!face.installed && note_missing) noteMissingFace(asked, face.family);
        out.font = fonts::FONT::open(face, record.size, ATM_FONT_MGR::viewCharWidth(-record.size), angle);
    } catch (const std::bad_alloc&) {
        // Running out of memory here is treated like having no face: the caller gets an empty font
        // and no status is reported.
        out.font.reset();
    }
    return out;
}

// The text's parameters.
struct TEXT_PARAMS {
    char* string = nullptr;
    VL_FONT font;
    int angle = 0, alignment = 0, letter = 0, line = 0;
    Boolean vertical = FALSE;
    FLOAT_POINT origin;
};

TEXT_PARAMS paramsOf(OUTLINE_TEXT* text) {
    TEXT_PARAMS p;
    VL_FONT* font = nullptr;
    // The string stays the pointer that viewParams wrote; it is neither copied nor freed here, so
    // the parameters must not be used after the text is gone.
    text->viewParams(&p.string, &font, &p.angle, &p.alignment, &p.letter, &p.line, &p.vertical);
    if (font) p.font = *font;
    text->viewPoint(p.origin);
    return p;
}

// A line's measures from character `first` up to its line feed.
struct TEXT_LINE {
    float width = 0.0f;
    std::int32_t glyphs = 0;
    std::int32_t words = 0;
};

// Measures what createTextShape later lays out, so the two must agree on which characters count
// and how far they advance. If they differ, justified lines no longer end at the widest line's
// width.
TEXT_LINE measureLine(const std::vector<CHARACTER>& chars, std::size_t first, const TEXT_FONT& font,
                 const TEXT_PARAMS& p) {
    TEXT_LINE line;
    bool previous_non_space = false;
    std::size_t i = first;
    for (; i < chars.size() && chars[i].code != CODE_LINE_FEED; ++i) {
        const std::uint32_t code = chars[i].code;
        if (code == CODE_RETURN) continue;
        if (const fonts::GLYPH* glyph = font.outlineOf(code)) {
            const std::int32_t advance = p.vertical ? font.size : font.advanceOf(code, glyph);
            line.width += static_cast<float>(advance + p.letter);
            ++line.glyphs;
        }
        // Words are counted at the change from a non-space to a space, so a run of spaces counts
        // once: "ab  cd" gives 2. This stands outside the outline test, so a character without an
        // outline still forms part of a word.
        if (code == CODE_SPACE) {
            if (previous_non_space) ++line.words;
            previous_non_space = false;
        } else {
            previous_non_space = true;
        }
    }
    const bool at_end = i >= chars.size();
    // The last word has no space after it and is added here. At the end of the text one is added
    // in either case: "ab " gives 2 as the last line, but 1 when a line feed follows.
    if (at_end || previous_non_space) ++line.words;
    return line;
}

// The widest line of a text in its font.
float widestLine(const std::vector<CHARACTER>& chars, const TEXT_FONT& font, const TEXT_PARAMS& p) {
    // Starting from 0 keeps the result from going below 0 when a negative letter spacing makes the
    // line widths negative.
    float widest = 0.0f;
    std::size_t first = 0;
    while (true) {
        widest = std::max(widest, measureLine(chars, first, font, p).width);
        std::size_t i = first;
        while (i < chars.size() && chars[i].code != CODE_LINE_FEED) ++i;
        // The end is tested after measuring, so an empty text is measured once, and a text ending
        // in a line feed has its empty last line measured with first equal to the list's size.
        if (i >= chars.size()) break;
        first = i + 1;
    }
    return widest;
}

// The shape of one glyph's records as made from its loops (null: no loop).
GEOM_COMP* shapeOfLoops(const fonts::GLYPH& glyph) {
    ENGINE_ROUTINE;
    LOOP_LIST* loops = nullptr;
    ATM_FONT_MGR::_viewLoopList(glyph.records.data(), glyph.records.size(), FLOAT_POINT(0, 0), &loops, 0,
                                FLOAT_POINT(0, 0));
    if (statusFailed()) return nullptr;
    if (!loops) return nullptr;
    if (loops->viewNumLoops() == 0) {
        delete loops;
        return nullptr;
    }
    SHAPE_SET_CAL calculator(&loops);
    // The calculator was given the address of the list pointer; whatever it left there is deleted
    // at once, before the status is looked at, so both outcomes below are covered.
    delete loops;
    if (statusFailed()) {
        // Left standing, the silent status would look like a cancel to createTextShape and cost
        // the whole text. Cleared, the glyph is merely one without a shape, and the walk goes on
        // to its advance.
        if (statusCode() == STATUS_SILENT) clearError();  // no element after all
        return nullptr;
    }
    GEOM_COMP* shape = nullptr;
    calculator.makeIntoAShape(&shape);
    return statusFailed() ? nullptr : shape;
}

// The shape a glyph's loops make, kept with the glyph as plain data: a
// poly-curve's knots and handles or a polygon's vertices and its loop
// counts, at the glyph's origin. Made once per glyph of a font; each
// text's glyph is then a new shape of that data.
struct GLYPH_SHAPE {
    bool curve = false;
    // For a curve the three arrays run in parallel, entry i of ins and outs belonging to knot i.
    // For a polygon the vertices are in knots and the other two stay empty.
    std::vector<FLOAT_POINT> knots, ins, outs;
    std::vector<std::int32_t> loops;
};

bool readPoints(FLOAT_POINT_ARRAY* array, std::vector<FLOAT_POINT>* out) {
    if (!array) return false;
    // A negative count is taken as 0, since the cast to an unsigned size would turn it into a huge
    // one.
    out->resize(static_cast<std::size_t>(std::max(array->viewCount(), 0)));
    for (std::size_t i = 0; i < out->size(); ++i) array->viewPointAt(static_cast<std::int32_t>(i), (*out)[i]);
    return !statusFailed();
}

// The data of a made glyph shape (null: a shape of another form).
std::shared_ptr<GLYPH_SHAPE> dataOf(GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    auto data = std::make_shared<GLYPH_SHAPE>();
    auto* vertex = dynamic_cast<ANALYTIC_SHAPE*>(shape);
    if (!vertex) return nullptr;
    if (auto* curve = dynamic_cast<CONTROLLED_CUR*>(shape)) {
        data->curve = true;
        if (!readPoints(curve->viewVertices(), &data->knots) || !readPoints(curve->viewInCntrlPts(), &data->ins) ||
            !readPoints(curve->viewOutCntrlPts(), &data->outs))
            return nullptr;
        // Handles that do not pair up with the knots cannot be rebuilt from this data. Null
        // without a failed status makes glyphShape fall back to the made shape itself.
        if (data->ins.size() != data->knots.size() || data->outs.size() != data->knots.size()) return nullptr;
    } else if (dynamic_cast<CONTROLLED_STR*>(shape)) {
        if (!readPoints(vertex->viewVertices(), &data->knots)) return nullptr;
    } else {
        return nullptr;
    }
    for (std::int32_t l = 0; l < vertex->viewLoopCount(); ++l) data->loops.push_back(vertex->viewNumPtsOfLoop(l));
    return statusFailed() ? nullptr : data;
}

// A point moved by two offsets in turn, as two moves of the shape move it.
FLOAT_POINT movedPoint(const FLOAT_POINT& p, const FLOAT_POINT& first, const FLOAT_POINT& then) {
    FLOAT_POINT q = p;
    q.flag = 0;
    // The offsets are added one after the other and not as a sum, because single precision rounds
    // after each step. With x = 16777216 and two offsets of 1, adding in turn stays at 16777216,
    // while adding their sum gives 16777218.
    q.x += first.x;
    q.y += first.y;
    q.x += then.x;
    q.y += then.y;
    return q;
}

// A new array of the points, moved by first and then by then when moved
// (scratch holds the moved points).
FLOAT_POINT_ARRAY* newArray(const std::vector<FLOAT_POINT>& points, bool moved, const FLOAT_POINT& first,
                            const FLOAT_POINT& then, std::vector<FLOAT_POINT>& scratch) {
    const std::vector<FLOAT_POINT>* from = &points;
    if (moved) {
        // The next call overwrites scratch, so the array built below must not go on pointing into
        // it.
        scratch.resize(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) scratch[i] = movedPoint(points[i], first, then);
        from = &scratch;
    }
    return new (std::nothrow) FLOAT_POINT_ARRAY(
        from->data(), static_cast<std::int32_t>(from->size()),
        ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, FLOAT_POINT_ARRAY::BODY_SIZE, FLOAT_POINT_ARRAY::LINK_SIZE));
}

// A new shape of the data, moved by first and then by then when moved.
GEOM_COMP* shapeOfData(const GLYPH_SHAPE& data, bool moved, const FLOAT_POINT& first, const FLOAT_POINT& then) {
    ENGINE_ROUTINE;
    const auto count = static_cast<std::int32_t>(data.knots.size());
    std::unique_ptr<ANALYTIC_SHAPE> shape;
    if (data.curve) {
        std::unique_ptr<CONTROLLED_CUR> curve(new (std::nothrow) CONTROLLED_CUR(
            TRUE, ImplConstr::detached(CONTROLLED_CUR::CLASS_ID, CONTROLLED_CUR::BODY_SIZE, CONTROLLED_CUR::LINK_SIZE)));
        std::vector<FLOAT_POINT> scratch;
        std::unique_ptr<FLOAT_POINT_ARRAY> knots(newArray(data.knots, moved, first, then, scratch));
        std::unique_ptr<FLOAT_POINT_ARRAY> ins(newArray(data.ins, moved, first, then, scratch));
        std::unique_ptr<FLOAT_POINT_ARRAY> outs(newArray(data.outs, moved, first, then, scratch));
        // The four allocations are tested together; the unique pointers free those that succeeded.
        // A status already set by one of the constructors is kept rather than covered by the
        // out-of-memory report.
        if (!curve || !knots || !ins || !outs) {
            if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SHAPE);
            return nullptr;
        }
        if (statusFailed()) return nullptr;
        curve->setBezierForm(TRUE);
        // The arrays are released only here, after the tests, so that until this point an early
        // return frees them.
        curve->setBezierArrays(knots.release(), ins.release(), outs.release());
        shape = std::move(curve);
    } else {
        std::vector<FLOAT_POINT> vertices;
        if (moved) {
            vertices.resize(data.knots.size());
            for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i] = movedPoint(data.knots[i], first, then);
        }
        shape.reset(new (std::nothrow) CONTROLLED_STR(
            TRUE, moved ? vertices.data() : data.knots.data(), count,
            ImplConstr::detached(CONTROLLED_STR::CLASS_ID, CONTROLLED_STR::BODY_SIZE, CONTROLLED_STR::LINK_SIZE)));
        if (!shape) {
            if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SHAPE);
            return nullptr;
        }
    }
    if (statusFailed()) return nullptr;
    // The points arrive as one flat run, and these counts divide it into loops. They are in the
    // order dataOf read them, so their sum has to match the number of points.
    shape->setNumPtsOfLoops(data.loops.data(), static_cast<std::int32_t>(data.loops.size()));
    if (statusFailed()) return nullptr;
    // The box of the points as placed (a box of the knots and handles: the
    // same as the box moved with them).
    shape->_updateBBox();
    if (data.curve) shape->dropCachedLoops(FALSE);
    if (!statusFailed()) shape->resetTransformMatrix();
    return statusFailed() ? nullptr : shape.release();
}

// The shape of one glyph's records (null: no loop), at the glyph's origin,
// or moved by first and then by then when moved.
GEOM_COMP* glyphShape(const fonts::GLYPH& glyph, bool moved, const FLOAT_POINT& first, const FLOAT_POINT& then) {
    ENGINE_ROUTINE;
    // The cast is unchecked: it relies on glyph.made holding nothing but a GLYPH_SHAPE, which is
    // what is stored below. The data stays at the glyph's origin, so one copy serves the glyph at
    // whatever place it is wanted.
    if (auto data = std::static_pointer_cast<const GLYPH_SHAPE>(glyph.made))
        return shapeOfData(*data, moved, first, then);
    std::unique_ptr<GEOM_COMP> made(shapeOfLoops(glyph));
    if (!made || statusFailed()) return nullptr;
    std::shared_ptr<GLYPH_SHAPE> data;
    try {
        data = dataOf(made.get());
    } catch (const std::bad_alloc&) {
        // Keeping the data is a saving, not a need. Without memory for it the made shape is used
        // directly, and the next occurrence tries again.
        data.reset();
    }
    if (statusFailed()) return nullptr;
    if (data) {
        glyph.made = data;
        // The first occurrence is built from the data as well, though a finished shape is at hand,
        // so that it comes out by the same steps as the later ones. The made shape is freed on
        // return.
        return shapeOfData(*data, moved, first, then);
    }
    // A shape of another form is moved as it is.
    if (moved) {
        made->moveBy(first);
        if (!statusFailed()) made->moveBy(then);
        if (!statusFailed()) made->resetTransformMatrix();
    }
    return statusFailed() ? nullptr : made.release();
}

// The glyph angle (radians, y downward) of a direction, per quadrant.
float directionAngle(float dx, float dy, float length) {
    // Rounding can put the quotient just above 1, where acos gives NaN, hence the limit. The
    // length must be above 0. With a = pi / 4, the direction (1, 1) gives pi / 4, (-1, 1) gives 3
    // pi / 4, (-1, -1) gives 5 pi / 4 and (1, -1) gives -pi / 4.
    const float a = std::acos(std::min(1.0f, std::fabs(dx) / length));
    if (dx >= 0.0f) return dy > 0.0f ? a : -a;
    return dy >= 0.0f ? std::numbers::pi_v<float> - a : std::numbers::pi_v<float> + a;
}

}  // namespace

// ---------------------------------------------------------------------------

OUTLINE_TEXT* ATM_FONT_MGR::createText(const char* text, const VL_FONT* font, const FLOAT_POINT* origin, int angle,
                                       int alignment, int letter_spacing, int line_spacing, Boolean vertical,
                                       const char* location) {
    return VL_TEXT::create(text, font, origin, angle, alignment, letter_spacing, line_spacing, vertical, location);
}

std::int32_t ATM_FONT_MGR::viewCharWidth(std::int32_t height) noexcept {
    if (height <= -16 || height >= 16) return 0;
    // The remainder keeps the sign, so an odd height moves further from zero before the cut: -12
    // gives -6 + 0 and so 6, while -13 gives -6.5 - 1 = -7.5 and so 7.
    const float value = static_cast<float>(height) * 0.5f + static_cast<float>(height % 2);
    return std::abs(static_cast<std::int32_t>(value));
}

void ATM_FONT_MGR::_viewFloatPoints(const std::int32_t* fixed, FLOAT_POINT* out, int count) noexcept {
    for (int i = 0; i < count; ++i) {
        auto convert = [](std::int32_t v) {
            const auto u = static_cast<std::uint32_t>(v);
            // The upper half is signed and the fraction is added upward for negative values too:
            // -1.5 is stored as -2 and 32768, which gives -2 + 0.50001, about -1.49999.
            const auto whole = static_cast<std::int16_t>(u >> 16);
            const auto fraction = static_cast<std::uint16_t>(u & 0xFFFF);
            return static_cast<float>(whole) + static_cast<float>(fraction) * FIXED_FRACTION;
        };
        out[i] = FLOAT_POINT(convert(fixed[2 * i]), -convert(fixed[2 * i + 1]));
    }
}

void ATM_FONT_MGR::_viewLoopList(const std::uint8_t* buffer, std::size_t size, FLOAT_POINT, LOOP_LIST** out, int,
                                 FLOAT_POINT) {
    ENGINE_ROUTINE;
    auto* list = new (std::nothrow) LOOP_LIST;
    if (!list) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_LOOPS);
        return;
    }
    // Reads 8 bytes without a bounds test, so the size checks in the loops below have to come
    // before its use.
    auto point = [&](std::size_t at) {
        const std::int32_t fixed[2] = {getI32(buffer + at), getI32(buffer + at + 4)};
        FLOAT_POINT p;
        _viewFloatPoints(fixed, &p, 1);
        return p;
    };
    // Frees the list and the loop under construction, which may be null. *out is written only at
    // the very end, so a failed call leaves the caller's pointer as it was.
    auto fail = [&](LOOP* loop) {
        delete loop;
        delete list;
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_LOOPS);
    };
    std::size_t at = 0;
    while (buffer && at + fonts::POLYGON_HEADER_SIZE <= size) {
        const std::uint32_t bytes = getU32(buffer + at);
        // A record length below the header's size could stop the walk from moving on (0 would
        // repeat the same record), and one beyond the buffer would read past it. Either ends the
        // walk, and the loops gathered so far are still returned. The subtraction cannot wrap, as
        // the loop condition keeps at within size.
        if (bytes < fonts::POLYGON_HEADER_SIZE || bytes > size - at) break;
        const std::size_t end = at + bytes;
        auto* loop = new (std::nothrow) LOOP;
        if (!loop) return fail(nullptr);
        const FLOAT_POINT start = point(at + 8);
        FLOAT_POINT last = start;
        std::size_t c = at + fonts::POLYGON_HEADER_SIZE;
        while (c + fonts::CURVE_HEADER_SIZE <= end) {
            const std::uint16_t type = getU16(buffer + c);
            const std::uint16_t count = getU16(buffer + c + 2);
            const std::size_t points = c + fonts::CURVE_HEADER_SIZE;
            // A point takes 8 bytes. A count reaching past the polygon ends its curve records, and
            // the loop is then closed from the last good point.
            if (static_cast<std::size_t>(count) * 8 > end - points) break;
            if (type == fonts::CURVE_LINE) {
                for (std::uint16_t i = 0; i < count; ++i) {
                    const FLOAT_POINT to = point(points + 8u * i);
                    loop->addAShapeElmt(last, to);
                    if (statusFailed()) return fail(loop);
                    last = to;
                }
            } else if (type == fonts::CURVE_QSPLINE && count >= 2) {
                FLOAT_POINT control = point(points);
                for (std::uint16_t i = 1; i < count; ++i) {
                    const FLOAT_POINT p = point(points + 8u * i);
                    // From (0, 0) with the points (0, 4), (4, 4), (4, 0), the first piece has
                    // control (0, 4) and ends at the midpoint (2, 4); the second has control (4,
                    // 4) and ends at (4, 0) itself.
                    const FLOAT_POINT end_point =
                        i + 1 == count ? p : FLOAT_POINT((control.x + p.x) / 2.0f, (control.y + p.y) / 2.0f);
                    const FLOAT_POINT three[3] = {last, control, end_point};
                    auto* element = new (std::nothrow) SHAPE_ELMT(three, BEZIER_FROM_QUADRATIC);
                    if (!element) return fail(loop);
                    loop->addAShapeElmt(&element);
                    // addAShapeElmt gets the pointer's address; what is left in it afterwards is
                    // deleted, and deleting null does nothing.
                    delete element;
                    if (statusFailed()) return fail(loop);
                    last = end_point;
                    control = p;
                }
            } else if (type == fonts::CURVE_CSPLINE) {
                // Points are used in threes, and one or two left over are ignored: with 7 points
                // the elements start at points 0 and 3, and the last point is not used.
                for (std::uint16_t i = 0; i + 2 < count; i += 3) {
                    const FLOAT_POINT four[4] = {last, point(points + 8u * i), point(points + 8u * (i + 1)),
                                                 point(points + 8u * (i + 2))};
                    auto* element = new (std::nothrow) SHAPE_ELMT(four, BEZIER_FROM_CONTROL_PTS);
                    if (!element) return fail(loop);
                    loop->addAShapeElmt(&element);
                    delete element;
                    if (statusFailed()) return fail(loop);
                    last = four[3];
                }
            }
            // The step goes by the record's own count and not by the points used, so records of
            // other types and left-over points are passed over while last stays where it was.
            c = points + static_cast<std::size_t>(count) * 8;
        }
        // An exact comparison works here because both points come from the same conversion, so
        // equal stored values give equal floats.
        if (last.x != start.x || last.y != start.y) {
            loop->addAShapeElmt(last, start);
            if (statusFailed()) return fail(loop);
        }
        list->addLoopOrDelete(&loop);
        if (statusFailed()) return fail(loop);
        at = end;
    }
    *out = list;
}

std::int32_t ATM_FONT_MGR::viewWidestLine(OUTLINE_TEXT* text) {
    if (!text) return 0;
    const TEXT_PARAMS p = paramsOf(text);
    // Measuring passes false, so it does not raise the message about a missing face. The sum is
    // cut to a whole number on return, so a width of 99.5 becomes 99.
    const TEXT_FONT font = openFont(p.font, p.angle, false);
    return static_cast<std::int32_t>(widestLine(charactersOf(p.string, font.page), font, p));
}

Boolean ATM_FONT_MGR::isOutlineFont(const VL_FONT& record) {
    if (record.size < 1) return FALSE;
    const TEXT_FONT font = openFont(record, 0, false);
    // A face that is not installed can also give TRUE, since openFont goes on with the matched
    // face and it is that face's 'g' that is tested.
    return font.outlineOf('g') ? TRUE : FALSE;
}

void ATM_FONT_MGR::createTextShape(OUTLINE_TEXT* text, POLY_GC** out, OUTLINE_TEXT* reference, GEOM_COMP** frame,
                                   int kind_code, int frame_width) {
    ENGINE_ROUTINE;
    // The frame is taken over in every case: it goes to the composite, or
    // here.
    GEOM_COMP* frame_shape = frame ? *frame : nullptr;
    if (frame) *frame = nullptr;
    std::unique_ptr<GEOM_COMP> frame_holder(frame_shape);
    if (!text) return;
    const TEXT_PARAMS p = paramsOf(text);
    const TEXT_FONT font = openFont(p.font, p.angle, true);
    std::vector<CHARACTER> chars;
    try {
        chars = charactersOf(p.string, font.page);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SHAPE);
        return;
    }
    // 1. Widest line, frame width and ratio.
    if (theSession) theSession->progressBegin();
    const float widest = widestLine(chars, font, p);
    float frame_w = static_cast<float>(frame_width);
    if (frame_width <= 0) frame_w = reference ? static_cast<float>(viewWidestLine(reference)) : widest;
    float r = frame_w / widest;
    // Written as a negated test so that NaN is caught too. A widest line of 0 gives infinity or,
    // with a frame width of 0, NaN, and both end as 1. A frame width of 150 for a widest line of
    // 200 gives 0.75.
    if (!(r > 0.0f) || r > 1.0f) r = 1.0f;
    // 2. The alignment factor.
    const float f = p.alignment == 1 ? 0.5f : p.alignment == 2 ? 1.0f : 0.0f;
    const float s = static_cast<float>(p.font.size);
    const float quarter = s * 0.25f;
    // The pen starts a line a full quarter to the right and each glyph is moved back by the cut
    // value, so just the fraction remains: a size of 30 leaves 7.5 - 7 = 0.5.
    const float shift = std::trunc(quarter);

    std::unique_ptr<POLY_GC> composite;
    FLOAT_POINT pen = p.origin;
    FLOAT_POINT first_pen;
    TEXT_LINE line;
    bool first = true;
    const std::size_t length = std::strlen(p.string ? p.string : "");
    // Failures inside the walk leave it by break, not by return, so that the progress range opened
    // above is closed by one of the two progressEnd calls below.
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const std::uint32_t code = chars[k].code;
        // 3. Progress before each character.
        if (theSession) {
            theSession->progressReportCount(static_cast<std::int32_t>(chars[k].at), static_cast<std::int32_t>(length));
            if (statusFailed()) {
                // A cancel stays (what was built goes below); another failure
                // is shown and cleared, and the walk ends with what was built.
                if (statusCode() != STATUS_SILENT) {
                    // Location and message are copied into the string before clearError, which
                    // must not run until they have been read.
                    const std::string shown = std::string(statusLocation()) + "\n" + statusMessage();
                    const bool show = !theSession->isErrorDisplaySuppressed();
                    clearError();
                    if (show) theSession->showMessage(shown.c_str());
                }
                break;
            }
        }
        if (code == CODE_RETURN) continue;
        // 4. A new line (column).
        if (first || code == CODE_LINE_FEED) {
            // A line feed belongs to the line it ends, so measuring starts behind it; at the first
            // character it starts at the character itself.
            line = measureLine(chars, code == CODE_LINE_FEED ? k + 1 : k, font, p);
            if (p.vertical) {
                pen.y = p.origin.y - line.width * f + s;
                pen.x = pen.x - s - (first ? 0.0f : static_cast<float>(p.line)) + quarter;
            } else {
                pen.x = p.origin.x - line.width * f + quarter;
                pen.y = pen.y + (first ? 0.0f : s) + static_cast<float>(p.line);
            }
            if (first) {
                // The frame leaves its holder here and the constructor gets the pointer's address.
                // If the allocation fails the constructor has not run, so the frame is still in
                // taken and is deleted below.
                GEOM_COMP* taken = frame_holder.release();
                composite.reset(new (std::nothrow) POLY_GC(
                    text, &taken, kind_code, static_cast<int>(frame_w),
                    ImplConstr::detached(POLY_GC::CLASS_ID, POLY_GC::BODY_SIZE, POLY_GC::LINK_SIZE)));
                if (!composite) {
                    delete taken;
                    reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SHAPE);
                    break;
                }
                if (statusFailed()) break;
                first_pen = pen;
                // From here on composite is set, which the glyph steps below rely on when they use
                // it without a test.
                first = false;
            }
            if (code == CODE_LINE_FEED) continue;
        }
        const fonts::GLYPH* glyph = font.outlineOf(code);
        if (!glyph) continue;  // no outline: skipped without advancing
        GEOM_COMP* shape = nullptr;
        if (code != CODE_SPACE) {
            // 5. The glyph's place and angle.
            FLOAT_POINT place = pen;
            float angle = 0.0f;
            if (composite->hasFrameShape()) {
                // The distances from first_pen cancel out, leaving the pen's offset from the
                // origin. With pen x 130, first pen 105, origin 100 and r = 0.5 this is (25 + 5) *
                // 0.5 = 15.
                const FLOAT_POINT offset(((pen.x - first_pen.x) - (p.origin.x - first_pen.x)) * r,
                                         ((pen.y - first_pen.y) - (p.origin.y - first_pen.y)) * r);
                FLOAT_POINT a, b;
                float t = 0.0f;
                // If no place is found on the frame, the glyph stays at the pen without a turn.
                if (composite->locateOnFrame(offset, &a, &b, &t)) {
                    place = FLOAT_POINT(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
                    const float dx = b.x - a.x, dy = b.y - a.y;
                    const float ab = std::sqrt(dx * dx + dy * dy);
                    // On a segment of almost no length the direction means nothing and the
                    // division by it would be unstable, so the angle stays 0.
                    if (ab > 0.001f) angle = directionAngle(dx, dy, ab);
                }
                if (statusFailed()) break;
            }
            // A glyph only moved is made in its place.
            const bool scaled = composite->hasFrameShape() && r > 0.0f && r < 1.0f;
            const bool moved_only = !scaled && angle == 0.0f;
            // Null without a failure means a glyph whose records gave no loop; it still takes part
            // in justification and advance below.
            shape = glyphShape(*glyph, moved_only, FLOAT_POINT(-shift, 0.0f), place);
            if (statusFailed()) break;
            if (shape && !moved_only) {
                // The order matters: scaling and turning work about (0, 0), so they come before
                // the move to the place. Narrowing comes before the turn so that it acts along the
                // glyph's own horizontal and not the page's.
                shape->moveBy(FLOAT_POINT(-shift, 0.0f));
                if (!statusFailed() && composite->hasFrameShape() && r > 0.0f && r < 1.0f)
                    shape->scale(r, 1.0f, FLOAT_POINT(0.0f, 0.0f));
                if (!statusFailed() && angle != 0.0f) shape->rotate(angle, FLOAT_POINT(0.0f, 0.0f));
                if (!statusFailed()) shape->moveBy(place);
                if (!statusFailed()) shape->resetTransformMatrix();
                if (statusFailed()) {
                    delete shape;
                    break;
                }
            }
        }
        // 6. Justification.
        float extra = 0.0f;
        if (p.alignment == 3) {
            // Looking back one character gives the extra to the first space of a run only,
            // matching the way measureLine counts words. With a widest line of 200, a line of 170
            // and 4 words, each such space adds 30 / 3 = 10.
            const bool after_word = code == CODE_SPACE && k > 0 && chars[k - 1].code != CODE_SPACE;
            if (after_word) extra = line.words > 1 ? (widest - line.width) / static_cast<float>(line.words - 1)
                                                   : widest - line.width;
        } else if (p.alignment == 4) {
            // The last glyph gets the extra too, but nothing follows it on its line and the next
            // line sets the pen anew. A line of 170 with 11 glyphs against 200 gives 3 after each.
            extra = line.glyphs > 1 ? (widest - line.width) / static_cast<float>(line.glyphs - 1) : widest - line.width;
        } else if (p.alignment == 5 && line.glyphs > 0) {
            // With 30 to fill and 10 glyphs q is 3, and a glyph 12 wide is scaled by 1 + 3 / 12 =
            // 1.25 to 15. The left and top edges stay in place, so the growth goes into the room
            // that q adds to the advance. A space has no shape to widen and just advances further.
            const float q = (widest - line.width) / static_cast<float>(line.glyphs);
            if (shape && q > 0.0f) {
                FLOAT_BBOX box;
                shape->viewBBox(box);
                const float w = box.right - box.left, h = box.bottom - box.top;
                if (p.vertical && h > 0.0f) shape->scale(1.0f, 1.0f + q / h, FLOAT_POINT(box.left, box.top));
                if (!p.vertical && w > 0.0f) shape->scale(1.0f + q / w, 1.0f, FLOAT_POINT(box.left, box.top));
                if (!statusFailed()) shape->resetTransformMatrix();
                if (statusFailed()) {
                    delete shape;
                    break;
                }
            }
            extra = q;
        }
        // 7. Advance, and the shape to the composite.
        if (p.vertical) {
            pen.y += s + static_cast<float>(p.letter) + extra;
        } else {
            // These are the amounts measureLine summed, plus the extra; a change to one needs the
            // same change to the other.
            pen.x += static_cast<float>(font.advanceOf(code, glyph) + p.letter) + extra;
        }
        if (shape) {
            composite->addShape(&shape);
            // A pointer still set after the call means the composite did not take the shape, so it
            // is still owned here and must be deleted.
            if (shape) {
                delete shape;
                if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SHAPE);
                break;
            }
            if (statusFailed()) break;
        }
    }
    // 8. The sub-range closed; nothing built or a cancel: no result.
    if (statusFailed()) {
        // A cancel or a failure: what was built goes (the failure stays).
        openLevel();
        if (theSession) theSession->progressEnd();
        return;
    }
    if (theSession) theSession->progressEnd();
    // Tested a second time so that a failure raised while closing the progress range also ends
    // without a result.
    if (statusFailed()) return;
    SHAPE_LIST* glyphs = composite ? composite->viewGlyphList() : nullptr;
    // There is no composite when the text is empty or holds nothing but returns. *out is left
    // untouched on this and the other early returns, so callers should set it to null beforehand,
    // as the call for the reference below does.
    if (!composite || !glyphs || glyphs->viewCount() == 0) return;
    // 9. Fitted to the reference text's box.
    if (reference && !composite->hasFrameShape()) {
        POLY_GC* fitted_to = nullptr;
        // The call passes no reference and no frame, so it cannot come back to this step and goes
        // one level deep. It opens its own progress range, the one for this text being closed
        // already.
        createTextShape(reference, &fitted_to, nullptr, nullptr, kind_code, static_cast<int>(frame_w));
        if (statusFailed()) return;
        std::unique_ptr<POLY_GC> reference_shape(fitted_to);
        FLOAT_BBOX t_box, r_box;
        composite->viewBBox(t_box);
        if (reference_shape) reference_shape->viewBBox(r_box);
        if (statusFailed()) return;
        const float t_width = t_box.right - t_box.left, t_height = t_box.bottom - t_box.top;
        const bool r_empty = !reference_shape || r_box.isEmpty();
        // The width of at least 1 keeps the quotient below from growing out of bounds.
        if (!t_box.isEmpty() && t_width >= 1.0f && !r_empty) {
            const float r_width = r_box.right - r_box.left, r_height = r_box.bottom - r_box.top;
            // A text box of 200 by 50 against a reference box of 100 by 40 gives the smaller of 1,
            // 0.5 and 0.8, so the text becomes 100 by 25. The limit of 1 means a smaller text is
            // centred but not enlarged.
            float factor = std::min(1.0f, r_width / t_width);
            if (t_height > 0.0f) factor = std::min(factor, r_height / t_height);
            const FLOAT_POINT t_centre((t_box.left + t_box.right) / 2.0f, (t_box.top + t_box.bottom) / 2.0f);
            const FLOAT_POINT r_centre((r_box.left + r_box.right) / 2.0f, (r_box.top + r_box.bottom) / 2.0f);
            // Scaling about the text's own centre leaves that centre where it was, so the move can
            // use the value computed before the scaling.
            composite->scale(factor, factor, t_centre);
            if (!statusFailed()) composite->moveBy(FLOAT_POINT(r_centre.x - t_centre.x, r_centre.y - t_centre.y));
            if (statusFailed()) return;
        }
    }
    *out = composite.release();
}
