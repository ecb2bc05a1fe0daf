// PostScript path text of shapes: the box path of the base, polylines,
// poly-curves and composites, byte for byte, in any numeric locale.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/postscript_path.h"
#include "support/test_shape.h"

namespace {

class PostScriptPathTest : public ShapeTest {};

// What the EPS writer gets from a shape: one entry per call that reported
// more = 1 (the text as it stands, possibly empty). has_path FALSE when the
// first call left more at 0.
struct Path {
    bool has_path = false;
    std::vector<std::string> texts;
    std::string joined() const {
        std::string all;
        for (const std::string& t : texts) all += t;
        return all;
    }
};

template <class FIRST, class NEXT>
Path drive(FIRST first, NEXT next) {
    Path path;
    std::string text = "stale";
    int more = 0;
    first(text, &more);
    if (!more) return path;
    path.has_path = true;
    for (int calls = 0; more && calls < 1000; ++calls) {
        path.texts.push_back(text);
        next(text, &more);
    }
    EXPECT_EQ(more, 0) << "the path ends";
    return path;
}

Path pathOf(GEOM_COMP& shape) {
    return drive([&](std::string& t, int* m) { shape.viewFirstPathLine(t, m); },
                 [&](std::string& t, int* m) { shape.viewNextPathLine(t, m); });
}

std::unique_ptr<POLYSTR> polyline(Boolean closed, std::vector<FLOAT_POINT> pts) {
    return std::unique_ptr<POLYSTR>(POLYSTR::create(closed, pts.data(), static_cast<std::int32_t>(pts.size())));
}

std::unique_ptr<POLYCUR> polycurve(Boolean closed, std::vector<FLOAT_POINT> pts) {
    auto curve = std::make_unique<POLYCUR>(ImplConstr::detached(POLYCUR::CLASS_ID, POLYCUR::BODY_SIZE, POLYCUR::LINK_SIZE));
    curve->setVertices(pts.data(), static_cast<std::int32_t>(pts.size()), closed);
    return curve;
}

TEST_F(PostScriptPathTest, BoxPathOfTheBase) {
    // Box (top 10, left 20, right 30, bottom 40).
    std::unique_ptr<TEST_SHAPE> box(TEST_SHAPE::rectangle(20, 10, 30, 40));
    const Path path = pathOf(*box);
    ASSERT_TRUE(path.has_path);
    EXPECT_EQ(path.texts,
              (std::vector<std::string>{"20 10 moveto\n", "30 10 lineto\n", "30 40 lineto\n", "20 40 lineto\n",
                                        "closepath\n"}));
    // Fractions and negative values truncated toward zero.
    std::unique_ptr<TEST_SHAPE> odd(TEST_SHAPE::rectangle(-2.7f, -0.5f, 3.9f, 7.2f));
    EXPECT_EQ(pathOf(*odd).joined(), "-2 0 moveto\n3 0 lineto\n3 7 lineto\n-2 7 lineto\nclosepath\n");
    // An empty box: no path.
    TEST_SHAPE empty;
    EXPECT_FALSE(pathOf(empty).has_path);
    EXPECT_NO_FAILURE();
}

TEST_F(PostScriptPathTest, Polylines) {
    const std::vector<FLOAT_POINT> pts = {FLOAT_POINT(0, 0), FLOAT_POINT(10.5f, -1.25f), FLOAT_POINT(1e6f, 0.1f)};
    auto open = polyline(FALSE, pts);
    EXPECT_EQ(pathOf(*open).texts,
              (std::vector<std::string>{"0.000000 0.000000 moveto\n", "10.500000 -1.250000 lineto\n",
                                        "1000000.000000 0.100000 lineto\n"}));
    auto closed = polyline(TRUE, pts);
    const Path path = pathOf(*closed);
    ASSERT_EQ(path.texts.size(), 4u);
    EXPECT_EQ(path.texts.back(), "closepath\n");
    EXPECT_FALSE(pathOf(*polyline(TRUE, {})).has_path);

    auto triangle = polyline(TRUE, {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(0, 10)});
    EXPECT_EQ(pathOf(*triangle).texts,
              (std::vector<std::string>{"0.000000 0.000000 moveto\n", "10.000000 0.000000 lineto\n",
                                        "0.000000 10.000000 lineto\n", "closepath\n"}));

    // A ring: each loop its own subpath, closed on itself (not one subpath
    // bridging from the outer loop to the hole).
    auto ring = polyline(TRUE, {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(10, 10), FLOAT_POINT(0, 10),
                                FLOAT_POINT(3, 3), FLOAT_POINT(3, 7), FLOAT_POINT(7, 7)});
    const std::int32_t counts[2] = {4, 3};
    ring->setNumPtsOfLoops(counts, 2);
    EXPECT_EQ(pathOf(*ring).joined(),
              "0.000000 0.000000 moveto\n10.000000 0.000000 lineto\n10.000000 10.000000 lineto\n"
              "0.000000 10.000000 lineto\nclosepath\n"
              "3.000000 3.000000 moveto\n3.000000 7.000000 lineto\n7.000000 7.000000 lineto\nclosepath\n");
    ring->setVertices(FALSE, ring->viewVertices());
    EXPECT_EQ(pathOf(*ring).joined(),
              "0.000000 0.000000 moveto\n10.000000 0.000000 lineto\n10.000000 10.000000 lineto\n"
              "0.000000 10.000000 lineto\n"
              "3.000000 3.000000 moveto\n3.000000 7.000000 lineto\n7.000000 7.000000 lineto\n")
        << "open: no closepath";
    // Two paths interleaved: each shape keeps its own place.
    std::string t1, t2;
    int m1 = 0, m2 = 0;
    triangle->viewFirstPathLine(t1, &m1);
    ring->viewFirstPathLine(t2, &m2);
    triangle->viewNextPathLine(t1, &m1);
    EXPECT_EQ(t1, "10.000000 0.000000 lineto\n");
    EXPECT_NO_FAILURE();
}

TEST_F(PostScriptPathTest, PolyCurves) {
    // A closed square of spline vertices: c1 = S + (E - B) / 6, c2 = E - (A - S) / 6.
    auto square = polycurve(TRUE, {FLOAT_POINT(0, 0), FLOAT_POINT(60, 0), FLOAT_POINT(60, 60), FLOAT_POINT(0, 60)});
    EXPECT_EQ(pathOf(*square).texts,
              (std::vector<std::string>{
                  "% start a new path\n",
                  "0.000000 0.000000 moveto\n10.000000 -10.000000 50.000000 -10.000000 60.000000 0.000000 curveto\n",
                  "70.000000 10.000000 70.000000 50.000000 60.000000 60.000000 curveto\n",
                  "50.000000 70.000000 10.000000 70.000000 0.000000 60.000000 curveto\n",
                  "-10.000000 50.000000 -10.000000 10.000000 0.000000 0.000000 curveto\nclosepath\n"}));

    // Straight segments (flag of the start vertex) give lines.
    square->_setStrlineFlag(0);
    square->_setStrlineFlag(3);
    const Path mixed = pathOf(*square);
    ASSERT_EQ(mixed.texts.size(), 5u);
    EXPECT_EQ(mixed.texts[1], "0.000000 0.000000 moveto\n60.000000 0.000000 lineto\n");
    EXPECT_EQ(mixed.texts[4], "0.000000 0.000000 lineto\nclosepath\n");

    // Open, three vertices: two segments, the missing neighbours the end
    // vertices themselves, no closepath.
    auto open = polycurve(FALSE, {FLOAT_POINT(0, 0), FLOAT_POINT(60, 0), FLOAT_POINT(60, 60)});
    EXPECT_EQ(pathOf(*open).texts,
              (std::vector<std::string>{
                  "% start a new path\n",
                  "0.000000 0.000000 moveto\n10.000000 0.000000 50.000000 -10.000000 60.000000 0.000000 curveto\n",
                  "70.000000 10.000000 60.000000 50.000000 60.000000 60.000000 curveto\n"}));

    // A segment that ends on the subpath's start closes it in the middle;
    // the next segment starts a new subpath.
    auto back = polycurve(FALSE, {FLOAT_POINT(0, 0), FLOAT_POINT(30, 30), FLOAT_POINT(0, 0), FLOAT_POINT(-30, 30)});
    back->_setStrlineFlag(0);
    back->_setStrlineFlag(1);
    back->_setStrlineFlag(2);
    EXPECT_EQ(pathOf(*back).texts,
              (std::vector<std::string>{"% start a new path\n", "0.000000 0.000000 moveto\n30.000000 30.000000 lineto\n",
                                        "0.000000 0.000000 lineto\nclosepath\n",
                                        "0.000000 0.000000 moveto\n-30.000000 30.000000 lineto\n"}));

    // One vertex: no path.
    auto dot = polycurve(FALSE, {FLOAT_POINT(5, 5)});
    EXPECT_FALSE(pathOf(*dot).has_path);
    EXPECT_NO_FAILURE();
}

TEST_F(PostScriptPathTest, PolyCurveGapsBezierLinesAndTwoVertices) {
    // An invisible segment writes nothing and ends the subpath: the next
    // segment starts from its own point.
    auto gap = polycurve(TRUE, {FLOAT_POINT(0, 0), FLOAT_POINT(60, 0), FLOAT_POINT(60, 60), FLOAT_POINT(0, 60)});
    for (int i : {0, 2, 3}) gap->_setStrlineFlag(i);
    gap->_setInvisibleFlag(1);
    EXPECT_EQ(pathOf(*gap).texts,
              (std::vector<std::string>{"% start a new path\n", "0.000000 0.000000 moveto\n60.000000 0.000000 lineto\n",
                                        "", "60.000000 60.000000 moveto\n0.000000 60.000000 lineto\n",
                                        "0.000000 0.000000 lineto\n"}));

    // A Bezier-line segment takes its outer neighbours as control points; the
    // all-straight override of interactive drawing does not reach the path.
    auto bez = polycurve(FALSE, {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(20, 5), FLOAT_POINT(30, 0)});
    bez->_setBezlineFlag(1);
    bez->all_straight = TRUE;
    const Path bez_path = pathOf(*bez);
    ASSERT_EQ(bez_path.texts.size(), 4u);
    EXPECT_EQ(bez_path.texts[2], "0.000000 0.000000 30.000000 0.000000 20.000000 5.000000 curveto\n");

    // Two open vertices: one segment, not the walk's degenerate one at the
    // first vertex.
    auto pair = polycurve(FALSE, {FLOAT_POINT(0, 0), FLOAT_POINT(60, 0)});
    pair->_setStrlineFlag(1);
    EXPECT_EQ(pathOf(*pair).texts, (std::vector<std::string>{"% start a new path\n",
                                                             "0.000000 0.000000 moveto\n60.000000 0.000000 lineto\n"}));
    EXPECT_NO_FAILURE();
}

TEST_F(PostScriptPathTest, BezierFormWritesEachLoopAsItsOwnClosedSubpath) {
    auto curve = polycurve(TRUE, {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(10, 10), FLOAT_POINT(20, 20),
                                  FLOAT_POINT(30, 20), FLOAT_POINT(30, 30)});
    const std::int32_t counts[2] = {3, 3};
    curve->setNumPtsOfLoops(counts, 2);
    auto arrayOf = [](float d) {
        const float xs[6] = {0, 10, 10, 20, 30, 30}, ys[6] = {0, 0, 10, 20, 20, 30};
        std::vector<FLOAT_POINT> pts;
        for (int i = 0; i < 6; ++i) pts.push_back(FLOAT_POINT(xs[i] + d, ys[i]));
        return new FLOAT_POINT_ARRAY(pts.data(), 6, ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
    };
    curve->setBezierArrays(arrayOf(0), arrayOf(-1), arrayOf(1));
    curve->setNumPtsOfLoops(counts, 2);
    curve->setBezierForm(TRUE);
    curve->_setStrlineFlag(0);  // no bit is read in Bezier form
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pathOf(*curve).texts,
              (std::vector<std::string>{
                  "% start a new path\n",
                  "0.000000 0.000000 moveto\n1.000000 0.000000 9.000000 0.000000 10.000000 0.000000 curveto\n",
                  "11.000000 0.000000 9.000000 10.000000 10.000000 10.000000 curveto\n",
                  "11.000000 10.000000 -1.000000 0.000000 0.000000 0.000000 curveto\nclosepath\n",
                  "20.000000 20.000000 moveto\n21.000000 20.000000 29.000000 20.000000 30.000000 20.000000 curveto\n",
                  "31.000000 20.000000 29.000000 30.000000 30.000000 30.000000 curveto\n",
                  "31.000000 30.000000 19.000000 20.000000 20.000000 20.000000 curveto\nclosepath\n"}));
}

TEST_F(PostScriptPathTest, TwoPolyCurvesWriteTheirPathsAtTheSameTime) {
    auto a = polycurve(TRUE, {FLOAT_POINT(0, 0), FLOAT_POINT(60, 0), FLOAT_POINT(60, 60), FLOAT_POINT(0, 60)});
    auto b = polycurve(FALSE, {FLOAT_POINT(5, 5), FLOAT_POINT(9, 9), FLOAT_POINT(5, 9)});
    const std::vector<std::string> alone_a = pathOf(*a).texts, alone_b = pathOf(*b).texts;
    std::vector<std::string> ta, tb;
    std::string text;
    int more_a = 0, more_b = 0;
    a->viewFirstPathLine(text, &more_a);
    ta.push_back(text);
    b->viewFirstPathLine(text, &more_b);
    tb.push_back(text);
    while (more_a || more_b) {
        if (more_a) {
            a->viewNextPathLine(text, &more_a);
            if (more_a) ta.push_back(text);
        }
        if (more_b) {
            b->viewNextPathLine(text, &more_b);
            if (more_b) tb.push_back(text);
        }
    }
    EXPECT_EQ(ta, alone_a);
    EXPECT_EQ(tb, alone_b);
}

TEST_F(PostScriptPathTest, CompositesRunTheirSubShapesAsOnePath) {
    std::unique_ptr<TEST_SHAPE> box(TEST_SHAPE::rectangle(1, 2, 3, 4));
    TEST_SHAPE no_path;
    auto line = polyline(FALSE, {FLOAT_POINT(5, 6), FLOAT_POINT(7, 8)});
    std::vector<GEOM_COMP*> shapes = {&no_path, box.get(), &no_path, line.get(), &no_path};
    COMPOSITE_PATH composite;
    auto at = [&](std::int32_t i) { return shapes[static_cast<std::size_t>(i)]; };
    const auto count = static_cast<std::int32_t>(shapes.size());
    const Path path =
        drive([&](std::string& t, int* m) { composite.first(count, at, t, m); },
              [&](std::string& t, int* m) { composite.next(count, at, t, m); });
    // The polyline's moveto comes in the call that ends the box; the
    // sub-shapes without a path are passed over.
    EXPECT_EQ(path.texts, (std::vector<std::string>{"1 2 moveto\n", "3 2 lineto\n", "3 4 lineto\n", "1 4 lineto\n",
                                                    "closepath\n", "5.000000 6.000000 moveto\n",
                                                    "7.000000 8.000000 lineto\n"}));
    EXPECT_EQ(composite.viewIndex(), count);

    // No sub-shapes, or none with a path: no path.
    const Path none = drive([&](std::string& t, int* m) { composite.first(0, at, t, m); },
                            [&](std::string& t, int* m) { composite.next(0, at, t, m); });
    EXPECT_FALSE(none.has_path);
    std::vector<GEOM_COMP*> empties = {&no_path, &no_path};
    auto empty_at = [&](std::int32_t i) { return empties[static_cast<std::size_t>(i)]; };
    EXPECT_FALSE(drive([&](std::string& t, int* m) { composite.first(2, empty_at, t, m); },
                       [&](std::string& t, int* m) { composite.next(2, empty_at, t, m); })
                     .has_path);
    EXPECT_NO_FAILURE();
}

// Sets LC_NUMERIC to a locale that writes a decimal comma for the scope: an
// installed one, or else a German one made with localedef into a temporary
// folder that LOCPATH points at while the scope lasts. Empty name when
// neither works.
class CommaLocale {
public:
    CommaLocale() {
        const char* previous = std::setlocale(LC_NUMERIC, nullptr);
        saved_ = previous ? previous : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE@euro", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (use(name)) return;
        if (make()) return;
        std::setlocale(LC_NUMERIC, saved_.c_str());
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, saved_.c_str());
        if (folder_.empty()) return;
        if (had_locpath_)
            setenv("LOCPATH", saved_locpath_.c_str(), 1);
        else
            unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& name() const { return name_; }

private:
    bool use(const char* name) {
        if (!std::setlocale(LC_NUMERIC, name)) return false;
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        if (std::string(probe) != "1,5") return false;
        name_ = name;
        return true;
    }
    // de_DE in Latin-1 (the quickest charmap to compile) under a new folder.
    bool make() {
        char folder[] = "/tmp/glimmora-locale-XXXXXX";
        if (!mkdtemp(folder)) return false;
        folder_ = folder;
        const std::string command =
            "localedef -i de_DE -f ISO-8859-1 '" + folder_ + "/de_DE' >/dev/null 2>&1";
        (void)std::system(command.c_str());  // warnings give a non-zero status; the probe decides
        const char* locpath = std::getenv("LOCPATH");
        had_locpath_ = locpath != nullptr;
        if (locpath) saved_locpath_ = locpath;
        setenv("LOCPATH", folder_.c_str(), 1);
        return use("de_DE");
    }

    std::string saved_, name_, folder_, saved_locpath_;
    bool had_locpath_ = false;
};

TEST_F(PostScriptPathTest, SameBytesUnderADecimalCommaLocale) {
    auto line = polyline(TRUE, {FLOAT_POINT(0.5f, -1.25f), FLOAT_POINT(10.75f, 3), FLOAT_POINT(2, 1e3f),
                                FLOAT_POINT(-3.5f, 0.125f), FLOAT_POINT(4, 4.75f), FLOAT_POINT(0, 9)});
    const std::int32_t loops[2] = {3, 3};
    line->setNumPtsOfLoops(loops, 2);
    auto curve = polycurve(TRUE, {FLOAT_POINT(0.5f, 0), FLOAT_POINT(60, 0.25f), FLOAT_POINT(60, 60), FLOAT_POINT(0, 60)});
    std::unique_ptr<TEST_SHAPE> box(TEST_SHAPE::rectangle(-1200.5f, 3, 4000, 5));
    const std::string in_c = pathOf(*line).joined() + pathOf(*curve).joined() + pathOf(*box).joined();
    ASSERT_NE(in_c.find("0.500000 -1.250000 moveto"), std::string::npos);

    const CommaLocale comma;
    if (comma.name().empty())
        GTEST_SKIP() << "no locale with a decimal comma is installed and localedef could not make de_DE "
                        "(it needs the locale sources of the locales package); the C-locale bytes were checked above";
    const std::string in_comma = pathOf(*line).joined() + pathOf(*curve).joined() + pathOf(*box).joined();
    EXPECT_EQ(in_comma, in_c) << "under LC_NUMERIC=" << comma.name();
    EXPECT_EQ(in_comma.find(','), std::string::npos);
}

}  // namespace
