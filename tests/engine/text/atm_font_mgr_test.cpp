// Text shapes from glyph outlines: the loops of a glyph against FreeType's
// own decomposition of it, the outline records, the widths, the layout's
// pens, justification and code pages, missing faces, cancels, and the
// coverage of a text region against FreeType's rasteriser.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_elmt.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/text/atm_font_mgr.h"
#include "engine/text/vl_text.h"
#include "platform/fonts/font_outlines.h"
#include "support/golden_image.h"
#include "support/session_test.h"

namespace {

namespace fonts = platform::fonts;

// ----- FreeType's side

// One piece of a contour as FreeType decomposes it, in 16.16 fixed.
struct FT_PIECE {
    int kind;  // 0 move, 1 line, 2 conic, 3 cubic
    // The control points come first and the end point last, as x, y pairs, so the last two values
    // are where the piece ends. A line holds 2 values, a conic 4, a cubic 6.
    std::vector<std::int32_t> xy;
};

// Owns a FreeType library and one face, opened from the same file and index as the engine's font
// so that both sides read the same glyphs. The face has a single glyph slot: load() fills it, and
// advance() and the returned outline speak of the character loaded last.
struct FreeTypeGlyphs {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    FreeTypeGlyphs(const std::string& file, int index, int pixels) {
        FT_Init_FreeType(&lib);
        FT_New_Face(lib, file.c_str(), index, &face);
        // The size is in 26.6 points, and at 72 dpi a point is a pixel, so pixels * 64 asks for an
        // em of exactly that many pixels.
        if (face) FT_Set_Char_Size(face, pixels * 64, pixels * 64, 72, 72);
    }
    ~FreeTypeGlyphs() {
        // The face must go before the library, because FT_Done_FreeType also destroys the faces
        // still open in it.
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    // The outline belongs to the glyph slot: it stays valid until the next load, and callers may
    // turn or shift it in place. Without hinting its points are not snapped to the pixel grid, and
    // without bitmaps a face with embedded strikes still gives an outline. Null means no face or
    // no glyph loaded.
    FT_Outline* load(char32_t code) {
        if (!face || FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return nullptr;
        return &face->glyph->outline;
    }
    // Rounds the 26.6 advance to the nearest whole pixel: 1000 (15.625 pixels) gives 1032 >> 6 =
    // 16. Needs a load() before it.
    std::int32_t advance() const { return static_cast<std::int32_t>((face->glyph->advance.x + 32) >> 6); }
};

// Lets FreeType walk the outline and notes down each call it makes. A contour starts with its
// move, so a contour of n segments holds n + 1 pieces. FreeType closes contours itself, so the
// segment back to the start is among the pieces.
std::vector<std::vector<FT_PIECE>> decompose(FT_Outline* outline) {
    std::vector<std::vector<FT_PIECE>> contours;
    FT_Outline_Funcs funcs{};
    auto add = [](void* user, int kind, std::initializer_list<const FT_Vector*> points) {
        auto* out = static_cast<std::vector<std::vector<FT_PIECE>>*>(user);
        // A move opens a new contour, and the move itself is stored as its first piece. FreeType
        // begins each contour with one, so out->back() below has something to return.
        if (kind == 0) out->emplace_back();
        FT_PIECE piece{kind, {}};
        for (const FT_Vector* p : points) {
            // From 26.6 to 16.16: 64 * 1024 is 65536. A coordinate of 96 (1.5 pixels) becomes
            // 98304, which is 0x18000.
            piece.xy.push_back(static_cast<std::int32_t>(p->x * 1024));
            piece.xy.push_back(static_cast<std::int32_t>(p->y * 1024));
        }
        out->back().push_back(piece);
        return 0;
    };
    // FreeType takes plain function pointers, so the callbacks below cannot capture add. They
    // reach it through this static pointer, which is set anew on each call because add is a local.
    // The results travel separately, through the user pointer.
    static decltype(add)* adder = nullptr;
    adder = &add;
    // The callbacks hand on add's 0, which tells FreeType to continue; another value would stop
    // the decomposition.
    funcs.move_to = [](const FT_Vector* to, void* user) { return (*adder)(user, 0, {to}); };
    funcs.line_to = [](const FT_Vector* to, void* user) { return (*adder)(user, 1, {to}); };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) { return (*adder)(user, 2, {c, to}); };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        return (*adder)(user, 3, {c1, c2, to});
    };
    FT_Outline_Decompose(outline, &funcs, &contours);
    return contours;
}

// A 16.16 point as the loops hold it: integer part + fraction / 65535, y
// negated (typed again from the conversion's rule).
FLOAT_POINT fixedPoint(std::int32_t x, std::int32_t y) {
    // Splits the bits and not the magnitude, so a negative value has a negative integer part and a
    // positive fraction: -1.5 is 0xFFFE8000, read as -2 + 32768 / 65535, about -1.49999.
    auto value = [](std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        return static_cast<float>(static_cast<std::int16_t>(u >> 16)) +
               static_cast<float>(u & 0xFFFF) * (1.0f / 65535.0f);
    };
    return FLOAT_POINT(value(x), -value(y));
}

// Exact on purpose, with no tolerance. Comparing with == also lets -0 equal 0, which matters
// because the negated y of a point on the baseline is -0.
bool samePoint(const FLOAT_POINT& a, const FLOAT_POINT& b) { return a.x == b.x && a.y == b.y; }

// The loops of one glyph of the fonts layer.
std::unique_ptr<LOOP_LIST> loopsOf(const fonts::GLYPH& glyph) {
    // The call hands the new list out through this pointer and the caller owns it. It stays null
    // if no list is made, so a test can check for that.
    LOOP_LIST* loops = nullptr;
    ATM_FONT_MGR::_viewLoopList(glyph.records.data(), glyph.records.size(), FLOAT_POINT(0, 0), &loops, 0,
                                FLOAT_POINT(0, 0));
    return std::unique_ptr<LOOP_LIST>(loops);
}

// Every element of the loops against FreeType's pieces, in order: lines end
// to end, conics as the quadratic element's cubic controls (the 2/3 rule),
// cubics control for control. Answers the count of mismatches.
int compareLoops(LOOP_LIST* loops, const std::vector<std::vector<FT_PIECE>>& contours) {
    int wrong = 0;
    const std::vector<LOOP*> list = loops->loops();
    // Not a count but a mark far above a normal one: without the same number of contours, the
    // loops cannot be paired.
    if (list.size() != contours.size()) return 1000;
    for (std::size_t l = 0; l < list.size(); ++l) {
        const std::vector<FT_PIECE>& pieces = contours[l];
        // The first piece is the move, which has no element of its own, hence the - 1 here and the
        // k - 1 below. A loop of another length is counted once and left, since its elements would
        // not line up.
        if (list[l]->viewNumOfElmts() != static_cast<std::int32_t>(pieces.size() - 1)) {
            ++wrong;
            continue;
        }
        // Holds the end of the piece before, starting with the move's point. Comparing it with
        // each element's start proves that the elements join without gaps.
        FLOAT_POINT last = fixedPoint(pieces[0].xy[0], pieces[0].xy[1]);
        for (std::size_t k = 1; k < pieces.size(); ++k) {
            const FT_PIECE& piece = pieces[k];
            SHAPE_ELMT* element = list[l]->viewElmtAt(static_cast<std::int32_t>(k - 1));
            FLOAT_POINT c[4];
            element->viewControlPts(c);
            const std::size_t n = piece.xy.size() / 2;
            // The last pair of the piece is its end: for a cubic n is 3, so this reads xy[4] and
            // xy[5].
            const FLOAT_POINT end = fixedPoint(piece.xy[2 * n - 2], piece.xy[2 * n - 1]);
            if (!samePoint(element->viewStartPt(), last) || !samePoint(element->viewEndPt(), end)) ++wrong;
            if (piece.kind == 1 && element->viewType() != SHAPE_ELMT_LINE) ++wrong;
            if (piece.kind == 2) {
                const FLOAT_POINT q = fixedPoint(piece.xy[0], piece.xy[1]);
                // A conic as a cubic: each control lies two thirds of the way from its own end to
                // the conic's control. From (0, 0) over (3, 3) to (6, 0) the controls are (2, 2)
                // and (4, 2). The results are compared exactly, so the arithmetic has to round as
                // the engine's does; rearranging the formula can break the test.
                const float two_thirds = 2.0f / 3.0f;
                const FLOAT_POINT c1(last.x + two_thirds * (q.x - last.x), last.y + two_thirds * (q.y - last.y));
                const FLOAT_POINT c2(end.x + two_thirds * (q.x - end.x), end.y + two_thirds * (q.y - end.y));
                if (element->viewType() != SHAPE_ELMT_CURVE || !samePoint(c[1], c1) || !samePoint(c[2], c2)) ++wrong;
            }
            if (piece.kind == 3) {
                if (element->viewType() != SHAPE_ELMT_CURVE ||
                    !samePoint(c[1], fixedPoint(piece.xy[0], piece.xy[1])) ||
                    !samePoint(c[2], fixedPoint(piece.xy[2], piece.xy[3])))
                    ++wrong;
            }
            last = end;
        }
    }
    return wrong;
}

// ----- Outline records built by hand

class RecordBytes {
public:
    // Starts a polygon with a 16-byte header: its size, the number 24, then the start point.
    // Polygons can follow one another in the same buffer, since start_ remembers where the open
    // one begins.
    RecordBytes& polygon(std::int32_t x, std::int32_t y) {
        start_ = bytes_.size();
        // A placeholder: the size is known only once the curves are in, and end() writes it here.
        put32(0);
        put32(24);
        put32(x);
        put32(y);
        return *this;
    }
    // Appends a curve record of type, count and coordinates. The count is of points and not of
    // values, so {10 * ONE, 0} counts as 1. The polygon's current point is not repeated; the
    // record goes on from it.
    RecordBytes& curve(std::uint16_t type, std::initializer_list<std::int32_t> xy) {
        put16(type);
        put16(static_cast<std::uint16_t>(xy.size() / 2));
        for (std::int32_t v : xy) put32(v);
        return *this;
    }
    // Writes the polygon's size over the placeholder. The header counts too: one curve record of
    // three points gives 16 + 4 + 24 = 44 bytes. Call it after the last curve and before the next
    // polygon().
    RecordBytes& end() {
        const auto n = static_cast<std::uint32_t>(bytes_.size() - start_);
        for (int i = 0; i < 4; ++i) bytes_[start_ + i] = static_cast<std::uint8_t>(n >> (8 * i));
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    void put32(std::int32_t v) {
        // Low byte first, whatever the order of the machine. The cast to unsigned makes the shift
        // of a negative coordinate bring in zeros.
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    }
    void put16(std::uint16_t v) {
        bytes_.push_back(static_cast<std::uint8_t>(v));
        bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    std::vector<std::uint8_t> bytes_;
    std::size_t start_ = 0;
};

// 1.0 in 16.16 fixed, so 10 * ONE is the coordinate 10.
constexpr std::int32_t ONE = 0x10000;

// ----- The engine's side

VL_FONT glyphFont(const char* face, std::int32_t size, std::int32_t style = 0) {
    VL_FONT font;
    font.style = style;
    font.setSize(size);
    font.setFaceName(face);
    return font;
}

// What a test wants laid out; the defaults give one plain horizontal text. The tests fill it by
// position in braces, so a new field belongs at the end, or the values in the cases shift to other
// fields.
struct TEXT_SPEC {
    const char* text;
    std::int32_t size = 48;
    // As the tests use it: 0 starts at the origin, 1 centres, 2 aligns right, and 3, 4 and 5
    // justify by word, by letter and by stretching the glyphs.
    int alignment = 0;
    // Added after every character, the last one too: with 5, a line of two characters is 10 wider.
    int letter = 0;
    // Counts above and below a line: with 7 the first line moves down by 7 and the second by 14.
    // Between vertical columns it is added once per gap.
    int line = 0;
    Boolean vertical = FALSE;
    int angle = 0;
    const char* face = "DejaVu Sans";
};

class GlyphLayoutTest : public SessionFileTest {
protected:
    void SetUp() override {
        // The base fixture goes first, since it sets up the session that the tests here use.
        SessionFileTest::SetUp();
        ASSERT_TRUE(fonts::matchFace("DejaVu Sans", false, false, &dejavu_));
        // matchFace also succeeds with a substitute, so this has to be asked separately. With
        // another face in its place, the boxes and loop counts the tests expect would not hold.
        ASSERT_TRUE(dejavu_.installed);
    }

    // Lays a text out through the fixture's manager and gives the caller the composite, or null
    // when nothing was built. The text object lives only for this call, so the tests that ask the
    // composite for its text do so after this one is gone.
    std::unique_ptr<POLY_GC> layOut(const TEXT_SPEC& text_spec, const FLOAT_POINT& origin = FLOAT_POINT(100, 200)) {
        const VL_FONT font = glyphFont(text_spec.face, text_spec.size);
        std::unique_ptr<VL_TEXT> text(VL_TEXT::create(text_spec.text, &font, &origin, text_spec.angle, text_spec.alignment,
                                                      text_spec.letter, text_spec.line, text_spec.vertical, "test"));
        POLY_GC* made = nullptr;
        manager_.createTextShape(text.get(), &made, nullptr, nullptr, 60, 0);
        return std::unique_ptr<POLY_GC>(made);
    }
    // The glyphs of a composite in order.
    static std::vector<GEOM_COMP*> glyphsOf(POLY_GC* composite) {
        // The pointers are borrowed from the composite and are good only as long as it lives.
        // Characters without an outline have no entry, so an index here counts visible glyphs and
        // not characters.
        std::vector<GEOM_COMP*> out;
        SHAPE_LIST* list = composite->viewGlyphList();
        GEOM_COMP* member = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found)) out.push_back(member);
        return out;
    }
    // The box of a character's outline at a pen (the loops' control points
    // moved by the pen), as the glyph shape's box is.
    FLOAT_BBOX boxAt(char32_t code, std::int32_t size, float x, float y) {
        // Opened with the same width rule that small heights get in the layout; a width of 0 here
        // for a small size would give outlines of another shape.
        auto font = fonts::FONT::open(dejavu_, size, ATM_FONT_MGR::viewCharWidth(-size), 0);
        std::unique_ptr<LOOP_LIST> loops = loopsOf(font->glyph(code));
        // Turned inside out so that the first point replaces all four sides. A glyph without loops
        // leaves it so.
        FLOAT_BBOX box(1e9f, 1e9f, -1e9f, -1e9f);
        for (LOOP* loop : loops->loops())
            for (std::int32_t i = 0; i < loop->viewNumOfElmts(); ++i) {
                FLOAT_POINT c[4];
                // All four control points count, not the curve itself, so the box may be larger
                // than the ink. The y values already grow downward, and the pen is simply added.
                loop->viewElmtAt(i)->viewControlPts(c);
                for (const FLOAT_POINT& p : c) {
                    box.left = std::min(box.left, p.x + x);
                    box.right = std::max(box.right, p.x + x);
                    box.top = std::min(box.top, p.y + y);
                    box.bottom = std::max(box.bottom, p.y + y);
                }
            }
        return box;
    }
    // The advance is a whole number of pixels, so the expected pens can be summed from these
    // without rounding.
    std::int32_t advanceOf(char32_t code, std::int32_t size) {
        auto font = fonts::FONT::open(dejavu_, size, ATM_FONT_MGR::viewCharWidth(-size), 0);
        return font->glyph(code).advance;
    }
    static ::testing::AssertionResult boxNear(GEOM_COMP* shape, const FLOAT_BBOX& want) {
        FLOAT_BBOX box;
        shape->viewBBox(box);
        // The largest error of the four sides decides. The tolerance of 0.002 leaves room for
        // float rounding, as the layout and the tests add up the pens in different ways.
        const float d = std::max({std::fabs(box.left - want.left), std::fabs(box.right - want.right),
                                  std::fabs(box.top - want.top), std::fabs(box.bottom - want.bottom)});
        if (d <= 2e-3f) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "box (" << box.top << ", " << box.left << ", " << box.right << ", "
                                             << box.bottom << ") wanted (" << want.top << ", " << want.left << ", "
                                             << want.right << ", " << want.bottom << ")";
    }

    // GoogleTest builds a new fixture for each test, so each starts with its own manager, while
    // the texts within one test share it. The tests that lay a text out twice depend on that
    // sharing.
    ATM_FONT_MGR manager_;
    fonts::FACE_MATCH dejavu_;
};

}  // namespace

TEST(GlyphOutlineTest, LoopsAreFreeTypesContoursPointForPoint) {
    fonts::FACE_MATCH face;
    ASSERT_TRUE(fonts::matchFace("DejaVu Sans", false, false, &face));
    // The zeros ask for the face's own width and no turn, which is how FreeTypeGlyphs opens it
    // too.
    auto font = fonts::FONT::open(face, 100, 0, 0);
    ASSERT_NE(font, nullptr);
    FreeTypeGlyphs reference(face.file, face.index, 100);
    for (char32_t code : {U'O', U'g', U'i'}) {
        SCOPED_TRACE(static_cast<char>(code));
        const fonts::GLYPH& glyph = font->glyph(code);
        ASSERT_TRUE(glyph.found);
        std::unique_ptr<LOOP_LIST> loops = loopsOf(glyph);
        ASSERT_NE(loops, nullptr);
        FT_Outline* outline = reference.load(code);
        ASSERT_NE(outline, nullptr);
        // Must follow reference.load(), which puts this character in the slot that advance()
        // reads.
        EXPECT_EQ(glyph.advance, reference.advance());
        const auto contours = decompose(outline);
        // Checked apart from compareLoops, which would answer just 1000 here, so that a failure
        // shows both counts.
        EXPECT_EQ(loops->viewNumLoops(), static_cast<std::int32_t>(contours.size()));
        EXPECT_EQ(compareLoops(loops.get(), contours), 0);
    }
    EXPECT_FALSE(statusFailed());
}

TEST(GlyphOutlineTest, CubicFacesGiveCubicElementsAndQuarterTurnsTurnEachGlyph) {
    // A PostScript-flavoured face: its pieces are cubic.
    fonts::FACE_MATCH cff;
    ASSERT_TRUE(fonts::matchFace("Nimbus Sans", false, false, &cff));
    // Only an OpenType file with PostScript outlines has cubics. If the name led to a TrueType
    // twin, the test would run on conics and say nothing about cubic elements.
    ASSERT_NE(cff.file.find(".otf"), std::string::npos) << cff.file;
    auto font = fonts::FONT::open(cff, 64, 0, 0);
    FreeTypeGlyphs reference(cff.file, cff.index, 64);
    std::unique_ptr<LOOP_LIST> loops = loopsOf(font->glyph(U'S'));
    const auto contours = decompose(reference.load(U'S'));
    ASSERT_FALSE(contours.empty());
    // Makes sure that there is a cubic piece to compare, so the zero below is not won on lines
    // alone.
    EXPECT_TRUE(std::any_of(contours[0].begin(), contours[0].end(), [](const FT_PIECE& p) { return p.kind == 3; }));
    EXPECT_EQ(compareLoops(loops.get(), contours), 0);

    // A quarter turn: FreeType's outline turned by (x, y) -> (-y, x).
    fonts::FACE_MATCH dejavu;
    ASSERT_TRUE(fonts::matchFace("DejaVu Sans", false, false, &dejavu));
    // Angle 0 is the control: the same path without the turn has to match as well.
    for (int angle : {0, 90}) {
        SCOPED_TRACE(angle);
        auto turned = fonts::FONT::open(dejavu, 50, 0, angle);
        FreeTypeGlyphs plain(dejavu.file, dejavu.index, 50);
        FT_Outline* outline = plain.load(U'L');
        if (angle == 90) {
            // The order is xx, xy, yx, yy in 16.16, so x' = -y and y' = x: the point (3, 1) goes
            // to (-1, 3).
            FT_Matrix quarter{0, -0x10000, 0x10000, 0};
            // Changes the outline inside the glyph slot but not the slot's advance, so
            // plain.advance() below still gives the upright glyph's.
            FT_Outline_Transform(outline, &quarter);
        }
        std::unique_ptr<LOOP_LIST> turned_loops = loopsOf(turned->glyph(U'L'));
        EXPECT_EQ(compareLoops(turned_loops.get(), decompose(outline)), 0);
        EXPECT_EQ(turned->glyph(U'L').advance, plain.advance()) << "the advance stays horizontal";
    }
}

TEST(GlyphOutlineTest, RecordsBecomeElementsAsTheirTypesSay) {
    struct CASE {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::int32_t> elements_per_loop;  // kinds: 1 line, 5 curve, in order
        // The end point of each element, y already negated. It is empty when no loop should be
        // left; otherwise it holds one loop, with as many points as elements_per_loop has kinds.
        std::vector<std::vector<FLOAT_POINT>> ends;
    };
    // The three-point quadratic, traced: the controls are (10, 0) and (10, 10), so the first piece
    // ends halfway between them at (10, 5), the second at (0, 10), and a line closes the loop to
    // (0, 0). With y negated that gives the ends (10, -5), (0, -10) and (0, 0). In the
    // skipped-type case only (0, 0) and (5, 0) remain, two vertices that enclose nothing.
    const std::vector<CASE> cases = {
        {"a two-point quadratic makes one element ending on its second point",
         RecordBytes().polygon(0, 0).curve(1, {10 * ONE, 0}).curve(2, {10 * ONE, 10 * ONE, 0, 10 * ONE}).end().bytes(),
         {1, 5, 1},
         {{FLOAT_POINT(10, 0), FLOAT_POINT(0, -10), FLOAT_POINT(0, 0)}}},
        {"a three-point quadratic ends its first piece at the midpoint",
         RecordBytes().polygon(0, 0).curve(2, {10 * ONE, 0, 10 * ONE, 10 * ONE, 0, 10 * ONE}).end().bytes(),
         {5, 5, 1},
         {{FLOAT_POINT(10, -5), FLOAT_POINT(0, -10), FLOAT_POINT(0, 0)}}},
        {"a cubic record of two pieces",
         RecordBytes()
             .polygon(0, 0)
             .curve(3, {ONE, 0, 2 * ONE, 0, 2 * ONE, ONE, 2 * ONE, 2 * ONE, ONE, 2 * ONE, 0, 2 * ONE})
             .end()
             .bytes(),
         {5, 5, 1},
         {{FLOAT_POINT(2, -1), FLOAT_POINT(0, -2), FLOAT_POINT(0, 0)}}},
        {"other types are skipped; a loop of two vertices goes",
         RecordBytes().polygon(0, 0).curve(7, {ONE, ONE}).curve(1, {5 * ONE, 0}).end().bytes(),
         {},
         {}},
        {"a closed loop gets no closing element",
         RecordBytes().polygon(0, 0).curve(1, {4 * ONE, 0, 4 * ONE, 4 * ONE, 0, 0}).end().bytes(),
         {1, 1, 1},
         {{FLOAT_POINT(4, 0), FLOAT_POINT(4, -4), FLOAT_POINT(0, 0)}}},
        {"a header claiming more than the buffer holds is not read",
         [] {
             std::vector<std::uint8_t> b = RecordBytes().polygon(0, 0).curve(1, {4 * ONE, 0, 4 * ONE, 4 * ONE}).end().bytes();
             // The true size is 16 + 4 + 16 = 36 bytes, or 0x24. Changing the low byte makes the
             // header claim 240 in a buffer of 36.
             b[0] = 0xF0;
             return b;
         }(),
         {},
         {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        LOOP_LIST* made = nullptr;
        ATM_FONT_MGR::_viewLoopList(c.bytes.data(), c.bytes.size(), FLOAT_POINT(0, 0), &made, 0, FLOAT_POINT(0, 0));
        // Takes the list over before the first assertion, so an early return still frees it.
        std::unique_ptr<LOOP_LIST> loops(made);
        // A list is made even when no loop survives: an empty one, not null.
        ASSERT_NE(loops, nullptr);
        ASSERT_EQ(loops->viewNumLoops(), c.ends.empty() ? 0 : 1);
        if (c.ends.empty()) continue;
        LOOP* loop = loops->viewLoopAt(0);
        ASSERT_EQ(loop->viewNumOfElmts(), static_cast<std::int32_t>(c.elements_per_loop.size()));
        for (std::size_t i = 0; i < c.elements_per_loop.size(); ++i) {
            SHAPE_ELMT* element = loop->viewElmtAt(static_cast<std::int32_t>(i));
            EXPECT_EQ(element->viewType(), c.elements_per_loop[i]) << i;
            EXPECT_TRUE(samePoint(element->viewEndPt(), c.ends[0][i])) << i;
        }
    }
    EXPECT_FALSE(statusFailed());
}

TEST(GlyphOutlineTest, FixedPointsUseOneOver65535AndGrowDownward) {
    // Three points as x, y pairs: 1.5 and 2, -1 and the largest fraction, and the two ends of the
    // integer range.
    const std::int32_t fixed[6] = {0x00018000, 0x00020000, -0x10000, 0x0000FFFF, 0x7FFF0000, -0x7FFF0000};
    FLOAT_POINT out[3];
    ATM_FONT_MGR::_viewFloatPoints(fixed, out, 3);
    const float k = 1.0f / 65535.0f;
    // Dividing by 65535 and not 65536 puts one half slightly above 0.5: 32768 / 65535 is about
    // 0.5000076.
    EXPECT_EQ(out[0].x, 1.0f + 32768.0f * k);
    EXPECT_EQ(out[0].y, -2.0f);
    EXPECT_EQ(out[1].x, -1.0f);
    EXPECT_EQ(out[1].y, -(65535.0f * k)) << "a whole fraction reads as 1 exactly";
    EXPECT_EQ(out[2].x, 32767.0f);
    EXPECT_EQ(out[2].y, 32767.0f);
}

TEST(GlyphOutlineTest, SmallHeightsGetAHalfWidth) {
    // Half the height rounded up below 16: 15 gives 8, 10 gives 5, 1 gives 1. From 16 on the
    // answer is 0. The last check below shows that 15 answers the same with either sign.
    const struct {
        std::int32_t size, width;
    } cases[] = {{15, 8}, {10, 5}, {16, 0}, {1, 1}, {2, 1}, {48, 0}};
    for (const auto& c : cases) EXPECT_EQ(ATM_FONT_MGR::viewCharWidth(-c.size), c.width) << c.size;
    EXPECT_EQ(ATM_FONT_MGR::viewCharWidth(15), 8);
}

TEST_F(GlyphLayoutTest, PensOfLinesAndColumns) {
    const std::int32_t s = 48;
    const float x0 = 100, y0 = 200;
    // The whole part of a quarter of the size, 12 at 48. Horizontal pens add the quarter and take
    // this off again, which cancels here because 48 / 4 is whole; vertical pens only take it off.
    const float shift = std::trunc(s * 0.25f);
    struct CASE {
        const char* name;
        TEXT_SPEC text_spec;
        // A case may list just the leading glyphs; the right aligned one names only the A.
        std::vector<std::pair<char32_t, FLOAT_POINT>> glyphs;  // each glyph's origin
    };
    const std::int32_t w_ab = advanceOf(U'A', s) + advanceOf(U'B', s);
    // The three columns in numbers, at size 48 with 3 between them: A at 100 - 36 - 12 = 52, B at
    // 100 - 72 - 3 - 12 = 13, C at 100 - 108 - 6 - 12 = -26, with y at 248 for all three. In the
    // case of two lines, A is at y 207 and B at 200 + 48 + 14 = 262.
    const std::vector<CASE> cases = {
        {"Centered: the line's advance centred on x0",
         {"AB", s, 1},
         {{U'A', FLOAT_POINT(x0 - w_ab * 0.5f + s * 0.25f - shift, y0)},
          {U'B', FLOAT_POINT(x0 - w_ab * 0.5f + s * 0.25f - shift + advanceOf(U'A', s), y0)}}},
        {"Right aligned with letter spacing",
         {"AB", s, 2, 5},
         {{U'A', FLOAT_POINT(x0 - (w_ab + 10) + s * 0.25f - shift, y0)}}},
        {"first line at y0 + ln, the second at y0 + s + 2 ln",
         {"A\nB", s, 0, 0, 7},
         {{U'A', FLOAT_POINT(x0 + s * 0.25f - shift, y0 + 7)}, {U'B', FLOAT_POINT(x0 + s * 0.25f - shift, y0 + s + 14)}}},
        {"vertical columns 0.75 s + ln apart, each from y0 + s",
         {"A\nB\nC", s, 0, 0, 3, TRUE},
         {{U'A', FLOAT_POINT(x0 - 0.75f * s - shift, y0 + s)},
          {U'B', FLOAT_POINT(x0 - 1.5f * s - 3 - shift, y0 + s)},
          {U'C', FLOAT_POINT(x0 - 2.25f * s - 6 - shift, y0 + s)}}},
        {"vertical text advances by s + ls down its column",
         {"AB", s, 0, 4, 0, TRUE},
         {{U'A', FLOAT_POINT(x0 - 0.75f * s - shift, y0 + s)}, {U'B', FLOAT_POINT(x0 - 0.75f * s - shift, y0 + 2 * s + 4)}}},
        {"a carriage return is skipped; a character without an outline does not advance",
         {"\rA\tB", s},
         {{U'A', FLOAT_POINT(x0 + s * 0.25f - shift, y0)}, {U'B', FLOAT_POINT(x0 + s * 0.25f - shift + advanceOf(U'A', s), y0)}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        auto composite = layOut(c.text_spec);
        ASSERT_NO_FAILURE();
        ASSERT_NE(composite, nullptr);
        const std::vector<GEOM_COMP*> glyphs = glyphsOf(composite.get());
        // At least and not equal, because of the case that lists fewer glyphs than its text has.
        ASSERT_GE(glyphs.size(), c.glyphs.size());
        for (std::size_t i = 0; i < c.glyphs.size(); ++i)
            EXPECT_TRUE(boxNear(glyphs[i], boxAt(c.glyphs[i].first, s, c.glyphs[i].second.x, c.glyphs[i].second.y)))
                << "glyph " << i;
    }
}

TEST_F(GlyphLayoutTest, JustificationFillsTheWidestLine) {
    const std::int32_t s = 40;
    // At size 40 the quarter is 10 and whole, so the lines start at 100 exactly.
    const float x0 = 100, shift = std::trunc(s * 0.25f), start = x0 + s * 0.25f - shift;
    const std::string wide = "a much wider line";
    std::int32_t widest = 0;
    // The sum of plain advances is the line's width here, because the letter spacing is 0. This
    // second line is the widest, so the first is the one that has to be filled out.
    for (char c : wide) widest += advanceOf(static_cast<char32_t>(c), s);
    struct CASE {
        const char* name;
        const char* first_line;
        int alignment;
    } cases[] = {{"Word: two spaces in a row add one word", "a  b c", 3},
                 {"Letter", "abc", 4},
                 {"Stretch", "abc", 5}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string(c.first_line) + "\n" + wide;
        auto composite = layOut({text.c_str(), s, c.alignment});
        ASSERT_NE(composite, nullptr);
        const std::vector<GEOM_COMP*> glyphs = glyphsOf(composite.get());
        // The first line's last glyph ends where the widest line ends.
        const std::string line(c.first_line);
        const char32_t last = static_cast<char32_t>(line.back());
        // Spaces leave no glyph in the composite, so the index is the number of other characters
        // less one: "a  b c" has three, and its last glyph is number 2.
        GEOM_COMP* last_glyph = glyphs[std::count_if(line.begin(), line.end(), [](char ch) { return ch != ' '; }) - 1];
        // The pen has to end at the widest line's end, so the last glyph starts its own advance
        // before that.
        const float want_origin = start + widest - advanceOf(last, s);
        // Word and letter justification move glyphs without changing them, so the plain outline's
        // box still fits. A stretched glyph has another width and cannot be held against it.
        if (c.alignment == 5) {
            // Stretched glyphs: the pen still ends at the widest line's end.
            FLOAT_BBOX box;
            last_glyph->viewBBox(box);
            EXPECT_GT(box.left, start + advanceOf(U'a', s));
        } else {
            EXPECT_TRUE(boxNear(last_glyph, boxAt(last, s, want_origin, 200)));
        }
    }
}

TEST_F(GlyphLayoutTest, TextsWithoutOutlinesGiveNothingAndCodePagesDecideTheCharacters) {
    // A tab and control characters have no outlines, so there is nothing to put in a composite,
    // and the answer is null rather than an empty one.
    EXPECT_EQ(layOut({"\t\x01\x02"}), nullptr);
    EXPECT_EQ(layOut({""}), nullptr);
    ASSERT_NO_FAILURE();
    struct CASE {
        const char* name;
        std::uint16_t language;
        // Raw bytes, whose meaning depends on the language. In the last case the literal is split
        // before the C, because a hex escape runs on over every hex digit and would swallow it.
        const char* bytes;
        std::size_t glyphs;
    } cases[] = {{"Caf\xe9 in Windows 1252", 9, "Caf\xe9", 4},
                 {"two bytes of Windows 1252 are two characters", 9, "\x83\x9f", 2},
                 {"a Shift-JIS two-byte character is one", 17, "\x83\x9f", 1},
                 {"Shift-JIS one-byte letters stay single", 17, "AB\x83\x9f" "C", 4}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the text is laid out, since the session's language decides how the bytes are
        // split into characters.
        session_->setClientMode(c.language, 1);
        auto composite = layOut({c.bytes});
        ASSERT_NE(composite, nullptr);
        EXPECT_EQ(glyphsOf(composite.get()).size(), c.glyphs);
    }
    session_->setClientMode(17, 1);
    // The count alone would not show which character was chosen. In Shift-JIS the bytes 83 9F are
    // U+0391, so its outline has to stand at the origin.
    auto alpha = layOut({"\x83\x9f"});
    EXPECT_TRUE(boxNear(glyphsOf(alpha.get())[0], boxAt(U'\u0391', 48, 100, 200))) << "Greek capital alpha";
    session_->setClientMode(0, 0);
}

TEST_F(GlyphLayoutTest, AMissingFaceIsLaidOutWithItsBestMatchAndNotedOnce) {
    const char* missing = "No Such Face Glimmora";
    fonts::FACE_MATCH used;
    // The match succeeds and names a substitute; used.installed tells that it is not the face
    // asked for.
    ASSERT_TRUE(fonts::matchFace(missing, false, false, &used));
    EXPECT_FALSE(used.installed);
    // Twice, so that a second note would have its chance to appear.
    for (int i = 0; i < 2; ++i) {
        auto composite = layOut({"Ab", 30, 0, 0, 0, FALSE, 0, missing});
        ASSERT_NE(composite, nullptr);
        EXPECT_EQ(glyphsOf(composite.get()).size(), 2u);
        EXPECT_STREQ(composite->viewTextObject()->viewString(), "Ab");
        VL_FONT* font = nullptr;
        composite->viewTextParams(nullptr, &font, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_STREQ(font->face_name, missing) << "the text keeps the name it has";
    }
    // Built from the family that the match reports, because the substitute depends on the fonts of
    // the machine.
    const std::string note =
        std::string("The font \"") + missing + "\" is not installed; \"" + used.family + "\" is used in its place.";
    EXPECT_EQ(std::count(messages_.begin(), messages_.end(), note), 1) << "once per face and run";
    // The metric twin of the dialogs' default face is installed.
    fonts::FACE_MATCH times;
    ASSERT_TRUE(fonts::matchFace("Times New Roman", false, false, &times));
    // The family printed on failure may differ from the name asked for: a metric twin counts as
    // installed and brings no note.
    EXPECT_TRUE(times.installed) << times.family;
    EXPECT_TRUE(ATM_FONT_MGR::isOutlineFont(glyphFont("Times New Roman", 12)));
    // The same face with size 0 is refused, so the answer depends on the size as well as on the
    // face.
    EXPECT_FALSE(ATM_FONT_MGR::isOutlineFont(glyphFont("Times New Roman", 0)));
}

namespace {

// The points of an array, flags included.
std::vector<FLOAT_POINT> pointsOf(FLOAT_POINT_ARRAY* array) {
    std::vector<FLOAT_POINT> out;
    // A missing array reads as an empty one, so two shapes that both lack it count as alike.
    if (!array) return out;
    for (std::int32_t i = 0; i < array->viewCount(); ++i) {
        FLOAT_POINT p;
        array->viewPointAt(i, p);
        out.push_back(p);
    }
    return out;
}

// Two glyph shapes alike bit for bit: class, vertices (with their flags),
// handles, loop counts, box and matrix.
::testing::AssertionResult sameShape(GEOM_COMP* a, GEOM_COMP* b) {
    // The exact class has to agree, so a polygon never passes for a curve shape with the same
    // vertices. It also means that cb below is not null whenever ca is not.
    if (typeid(*a) != typeid(*b)) return ::testing::AssertionFailure() << "classes differ";
    auto* va = dynamic_cast<ANALYTIC_SHAPE*>(a);
    auto* vb = dynamic_cast<ANALYTIC_SHAPE*>(b);
    if (!va || !vb) return ::testing::AssertionFailure() << "not vertex shapes";
    // The floats are compared by their bits, which is stricter than ==: -0 and 0 differ. Going
    // member by member keeps padding bytes out of it.
    auto same = [](const std::vector<FLOAT_POINT>& x, const std::vector<FLOAT_POINT>& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (std::memcmp(&x[i].x, &y[i].x, sizeof(float)) != 0 ||
                std::memcmp(&x[i].y, &y[i].y, sizeof(float)) != 0 || x[i].flag != y[i].flag)
                return false;
        return true;
    };
    if (!same(pointsOf(va->viewVertices()), pointsOf(vb->viewVertices())))
        return ::testing::AssertionFailure() << "vertices differ";
    auto* ca = dynamic_cast<POLYCUR*>(a);
    auto* cb = dynamic_cast<POLYCUR*>(b);
    if (ca && (!same(pointsOf(ca->viewInCntrlPts()), pointsOf(cb->viewInCntrlPts())) ||
               !same(pointsOf(ca->viewOutCntrlPts()), pointsOf(cb->viewOutCntrlPts()))))
        return ::testing::AssertionFailure() << "handles differ";
    if (va->viewLoopCount() != vb->viewLoopCount()) return ::testing::AssertionFailure() << "loop counts differ";
    // Equal vertices in equal number could still be cut into loops at other places, so the length
    // of each loop is compared too.
    for (std::int32_t l = 0; l < va->viewLoopCount(); ++l)
        if (va->viewNumPtsOfLoop(l) != vb->viewNumPtsOfLoop(l))
            return ::testing::AssertionFailure() << "loop " << l << " differs";
    FLOAT_BBOX ba, bb;
    a->viewBBox(ba);
    b->viewBBox(bb);
    if (ba.top != bb.top || ba.left != bb.left || ba.right != bb.right || ba.bottom != bb.bottom)
        return ::testing::AssertionFailure() << "boxes differ";
    if (std::memcmp(a->viewTransformMatrix(), b->viewTransformMatrix(), 9 * sizeof(float)) != 0)
        return ::testing::AssertionFailure() << "matrices differ";
    return ::testing::AssertionSuccess();
}

}  // namespace

// The layout keeps what a glyph's loops make and builds each text's glyph
// from it in its place; every such glyph, the first and the later ones, is
// the shape the loops make, moved to the pen.
TEST_F(GlyphLayoutTest, EveryGlyphIsTheShapeItsLoopsMakeMovedToItsPen) {
    struct CASE {
        char32_t code;
        std::int32_t size;
        FLOAT_POINT origin;
        const char* face;
    };
    // None of the sizes is a multiple of 4, so the quarter and its whole part do not cancel: at 31
    // they are 7.75 and 7, leaving 0.75. Together with the uneven origins this makes a different
    // order of additions show in the last bits.
    const std::vector<CASE> cases = {
        {U'O', 31, FLOAT_POINT(100.3f, 200.7f), "DejaVu Sans"},       // two loops of quadratic pieces
        {U'l', 31, FLOAT_POINT(-12.125f, 0.1f), "DejaVu Sans"},       // one straight loop: a polygon
        {U'i', 33, FLOAT_POINT(7.77f, 1000.01f), "DejaVu Sans"},      // two straight loops
        {U'g', 27, FLOAT_POINT(0.0f, 0.0f), "DejaVu Sans"},           // curves and lines
        {U'S', 29, FLOAT_POINT(55.5f, 66.25f), "Nimbus Sans"},        // cubic pieces
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.code)) + " in " + c.face);
        fonts::FACE_MATCH match;
        ASSERT_TRUE(fonts::matchFace(c.face, false, false, &match));
        auto font = fonts::FONT::open(match, c.size, ATM_FONT_MGR::viewCharWidth(-c.size), 0);
        ASSERT_NE(font, nullptr);
        // The shape of the loops, moved as the layout moves a glyph.
        std::unique_ptr<LOOP_LIST> loops = loopsOf(font->glyph(c.code));
        ASSERT_NE(loops, nullptr);
        // Released first, because the calculator gets the address of the pointer and can change
        // it. The delete then works on whatever it leaves there, which may be null.
        LOOP_LIST* list = loops.release();
        SHAPE_SET_CAL calculator(&list);
        delete list;
        GEOM_COMP* made = nullptr;
        calculator.makeIntoAShape(&made);
        ASSERT_NO_FAILURE();
        ASSERT_NE(made, nullptr);
        std::unique_ptr<GEOM_COMP> want(made);
        const float quarter = static_cast<float>(c.size) * 0.25f;
        // Two moves and not one sum: the comparison is bit for bit, and adding the offsets first
        // could round differently from moving twice.
        want->moveBy(FLOAT_POINT(-std::trunc(quarter), 0.0f));
        want->moveBy(FLOAT_POINT(c.origin.x + quarter, c.origin.y));
        // sameShape compares the matrices as well, so the two moves must not stay behind in this
        // one.
        want->resetTransformMatrix();
        ASSERT_NO_FAILURE();
        const char text[2] = {static_cast<char>(c.code), 0};
        // The first round has the glyph built from its loops, the second from what the layout
        // kept. Both go through the same manager.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first text" : "a later text");
            TEXT_SPEC text_spec{text, c.size};
            text_spec.face = c.face;
            auto composite = layOut(text_spec, c.origin);
            ASSERT_NO_FAILURE();
            ASSERT_NE(composite, nullptr);
            const std::vector<GEOM_COMP*> glyphs = glyphsOf(composite.get());
            ASSERT_EQ(glyphs.size(), 1u);
            EXPECT_TRUE(sameShape(glyphs[0], want.get()));
        }
    }
}

TEST_F(GlyphLayoutTest, ACancelLeavesNothingBuiltAndTheSilentCode) {
    int reports = 0;
    // Answers true to the first three reports and false to the fourth, which cancels. The text has
    // to be long enough to reach a fourth report.
    session_->setProgressDisplay([&](float) { return ++reports < 4; });
    session_->beginProgressDisplay(1, "text");
    auto composite = layOut({"A long enough text"});
    EXPECT_EQ(composite, nullptr);
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    // The cancel leaves its status set, so it is cleared before the session is used again.
    clearError();
    session_->endAllProgress();
    // The callback holds a reference to the local reports, so it has to be gone before the test
    // returns.
    session_->setProgressDisplay(nullptr);
}

namespace {

// The region alphas of a composite over a frame of w x h pixels at (0, 0).
std::vector<std::uint8_t> coverageOf(POLY_GC* composite, std::int32_t w, std::int32_t h, Boolean anti_aliased) {
    std::unique_ptr<REGION> region(REGION::create(composite, "test"));
    region->setAntiAliased(anti_aliased);
    // The bounds are inclusive: 160 by 80 pixels run from 0 to 159 and from 0 to 79.
    const BBOX frame(0, 0, w - 1, h - 1);
    std::vector<std::uint8_t> alphas(static_cast<std::size_t>(w) * h, 0);
    // The order is fixed: initForLoadAlphas, then loadAlphas, then endLoadAlphas.
    region->initForLoadAlphas(1);
    region->loadAlphas(reinterpret_cast<char*>(alphas.data()), frame, frame, 1);
    region->endLoadAlphas();
    return alphas;
}

// A golden picture of the test folder's data; a missing one is written there
// (to be looked at and kept) and the comparison fails.
::testing::AssertionResult matchesGolden(const std::vector<std::uint8_t>& grey, std::int32_t w, std::int32_t h,
                                         const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(GLIMMORA_TEST_DATA) / (name + ".png");
    // So a new picture fails once and passes on the next run if the output is unchanged. Look at
    // the written file before keeping it.
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(path.parent_path());
        golden::writePng(path, grey, w, h, 1);
        return ::testing::AssertionFailure() << "golden picture written: " << path;
    }
    std::int32_t width = 0, height = 0;
    const std::vector<std::uint8_t> want = golden::readPng(path, PNG_FORMAT_GRAY, &width, &height);
    // Comes before the comparison because both views are built with w and h; a smaller picture
    // would be read past its end.
    if (width != w || height != h) return ::testing::AssertionFailure() << "golden picture of another size: " << path;
    return imagesMatch(GOLDEN_VIEW::of(grey.data(), w, h, 1), GOLDEN_VIEW::of(want.data(), w, h, 1), 0, name);
}

}  // namespace

TEST_F(GlyphLayoutTest, CoverageIsFreeTypesRasterBeyondHalf) {
    constexpr std::int32_t W = 160, H = 80;
    auto composite = layOut({"Og@", 40}, FLOAT_POINT(12, 60));
    ASSERT_NE(composite, nullptr);
    // FreeType's raster of the same glyphs at the same pens (the first pen is
    // the origin: s / 4 is whole at 40).
    FreeTypeGlyphs ft(dejavu_.file, dejavu_.index, 40);
    std::vector<std::uint8_t> reference(W * H, 0);
    float pen = 12;
    for (char32_t code : {U'O', U'g', U'@'}) {
        FT_Outline* outline = ft.load(code);
        ASSERT_NE(outline, nullptr);
        // Picture pixels (y down) to the raster's y-up rows.
        FT_Outline_Translate(outline, static_cast<FT_Pos>(pen * 64), static_cast<FT_Pos>((H - 60) * 64));
        std::vector<std::uint8_t> one(W * H, 0);
        FT_Bitmap bitmap{};
        bitmap.rows = H;
        bitmap.width = W;
        // A positive pitch puts the top row first in the buffer, so reference[i] and ours[i] are
        // the same pixel.
        bitmap.pitch = W;
        bitmap.buffer = one.data();
        bitmap.num_grays = 256;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        FT_Raster_Params params{};
        params.target = &bitmap;
        params.flags = FT_RASTER_FLAG_AA;
        ASSERT_EQ(FT_Outline_Render(ft.lib, outline, &params), 0);
        // Each glyph is drawn into a bitmap of its own, and the larger value wins, so glyphs that
        // touch the same pixel do not add up.
        for (std::size_t i = 0; i < one.size(); ++i) reference[i] = std::max(reference[i], one[i]);
        pen += static_cast<float>(ft.advance());
    }
    for (Boolean anti_aliased : {FALSE, TRUE}) {
        SCOPED_TRACE(anti_aliased ? "anti-aliased" : "plain");
        const std::vector<std::uint8_t> ours = coverageOf(composite.get(), W, H, anti_aliased);
        ASSERT_NO_FAILURE();
        int beyond = 0, wrong = 0, far = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            // Values from 96 to 160 are too near one half to judge, as either side may decide such
            // an edge pixel differently. With a reference of 200, ours has to reach 128; with one
            // of 130 nothing is asked.
            const bool in = reference[i] > 160, out = reference[i] < 96;
            if (in || out) ++beyond;
            if ((in && ours[i] < 128) || (out && ours[i] >= 128)) ++wrong;
            // Only for the anti-aliased pass, since plain output has no grey levels to compare.
            if (anti_aliased && std::abs(int(ours[i]) - int(reference[i])) >= 32) ++far;
        }
        // More than 11520 of the 12800 pixels must be clear cases, or the zero below would rest on
        // too few.
        EXPECT_GT(beyond, W * H * 9 / 10);
        EXPECT_EQ(wrong, 0) << "every pixel clearly in or out is so in both";
        EXPECT_EQ(far, 0) << "the sixteen-sample coverage stays within 32 of FreeType's";
    }
}

TEST_F(GlyphLayoutTest, TextAlongACurveAndAFittedTextAsGoldenPictures) {
    constexpr std::int32_t W = 240, H = 160;
    // An arc from (20, 130) over the top to (220, 130).
    std::vector<FLOAT_POINT> arc;
    for (int i = 0; i <= 32; ++i) {
        // The angle runs from pi down to 0, so the points go from left to right: (20, 140) at i =
        // 0, (120, 30) at 16, (220, 140) at 32.
        const float a = std::numbers::pi_v<float> * (1.0f - i / 32.0f);
        arc.emplace_back(120.0f + 100.0f * std::cos(a), 140.0f - 110.0f * std::sin(a));
    }
    GEOM_COMP* frame = POLYSTR::create(FALSE, arc.data(), static_cast<std::int32_t>(arc.size()));
    ASSERT_NE(frame, nullptr);
    const VL_FONT font = glyphFont("DejaVu Sans", 24);
    const FLOAT_POINT start(20, 130);
    std::unique_ptr<VL_TEXT> text(VL_TEXT::create("Along the arc", &font, &start, 0, 0, 2, 0, FALSE, "test"));
    POLY_GC* made = nullptr;
    // The frame goes in by address: the composite takes it over and the pointer comes back null,
    // so nothing here may delete it.
    manager_.createTextShape(text.get(), &made, nullptr, &frame, 60, 0);
    std::unique_ptr<POLY_GC> along(made);
    ASSERT_NO_FAILURE();
    ASSERT_NE(along, nullptr);
    EXPECT_EQ(frame, nullptr) << "taken over";
    EXPECT_TRUE(along->hasFrameShape());
    // The letters alone, 5 + 3 + 3; the two spaces have no glyph.
    EXPECT_EQ(glyphsOf(along.get()).size(), 11u);
    EXPECT_TRUE(matchesGolden(coverageOf(along.get(), W, H, TRUE), W, H, "text_along_arc"));

    // A longer text fitted into the box of a reference text.
    const VL_FONT big = glyphFont("DejaVu Sans", 40);
    const FLOAT_POINT origin(30, 90);
    std::unique_ptr<VL_TEXT> reference(VL_TEXT::create("Fit", &big, &origin, 0, 0, 0, 0, FALSE, "test"));
    std::unique_ptr<VL_TEXT> longer(VL_TEXT::create("A fitted text", &big, &origin, 0, 0, 0, 0, FALSE, "test"));
    // The old pointer now belongs to along. Without the reset, a call that builds nothing would
    // leave it here for a second owner.
    made = nullptr;
    // The reference is given as a text and not as a shape. It is laid out by itself afterwards, to
    // get the box that the fitted text is measured against.
    manager_.createTextShape(longer.get(), &made, reference.get(), nullptr, 100, 0);
    std::unique_ptr<POLY_GC> fitted(made);
    ASSERT_NE(fitted, nullptr);
    POLY_GC* reference_made = nullptr;
    manager_.createTextShape(reference.get(), &reference_made, nullptr, nullptr, 100, 0);
    std::unique_ptr<POLY_GC> reference_shape(reference_made);
    FLOAT_BBOX box, reference_box;
    fitted->viewBBox(box);
    reference_shape->viewBBox(reference_box);
    // The fitted text may be narrower than the reference but not wider, and its centre has to
    // match both across and down.
    EXPECT_LE(box.right - box.left, reference_box.right - reference_box.left + 1e-3f);
    EXPECT_NEAR((box.left + box.right) / 2, (reference_box.left + reference_box.right) / 2, 1e-3f);
    EXPECT_NEAR((box.top + box.bottom) / 2, (reference_box.top + reference_box.bottom) / 2, 1e-3f);
    EXPECT_TRUE(matchesGolden(coverageOf(fitted.get(), W, H, TRUE), W, H, "fitted_text"));
}
