// The polyline's interior: coverage bytes into a buffer and pixel rows into a
// pixel-vector list, checked against worked rows, against each other, and
// against an independent even-odd rasteriser in double on random polygons.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/regular_polygon.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/test_shape.h"

namespace {

// Rasterises closed and open polygons through POLYSTR's interior loading and compares the coverage
// bytes with hand-worked rows, with centre and area computations in double, and between the two
// delivery forms. Points go through shapeOf into a shape; bytesOf or rowsOf then sets the box,
// initialises, loads and ends the load, in that order, since a load outside this cycle is refused.
// The two differ in that bytesOf fills a whole box in one call, while rowsOf repeats calls until
// the shape reports completion. Expected values come from insideAt and areaCoverage, which never
// touch the shape and so fail independently of it.
class PolylineInteriorTest : public ShapeTest {};

using Loop = std::vector<FLOAT_POINT>;

// Puts the points of the loops end to end in one array, so only the counts tell where a loop
// stops. The caller owns the result through the unique_ptr.
std::unique_ptr<POLYSTR> shapeOf(Boolean closed, const std::vector<Loop>& loops) {
    std::vector<FLOAT_POINT> all;
    std::vector<std::int32_t> counts;
    for (const Loop& l : loops) {
        all.insert(all.end(), l.begin(), l.end());
        counts.push_back(static_cast<std::int32_t>(l.size()));
    }
    std::unique_ptr<POLYSTR> shape(POLYSTR::create(closed, all.data(), static_cast<std::int32_t>(all.size())));
    // Counts are passed only for two or more loops; a single loop is left as create made it.
    if (loops.size() > 1) shape->setNumPtsOfLoops(counts.data(), static_cast<std::int32_t>(counts.size()));
    return shape;
}

// The interior into a byte buffer of the box (one call), the buffer filled
// with fill first.
std::vector<std::uint8_t> bytesOf(POLYSTR& shape, const BBOX& box, std::uint8_t fill = 0, int reduce = 1) {
    // Box edges are inclusive: 0 to 3 is four columns. The buffer is row by row without padding,
    // which the index arithmetic in the tests depends on.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight(), fill);
    shape.setInteriorBox(box);
    shape.initForLoadInterior(reduce);
    shape.loadInterior(GRAY8, reinterpret_cast<char*>(buffer.data()), box, 1);
    shape.endLoadInterior();
    return buffer;
}

// Every pixel row delivered into lists of the bucket size until complete: (x,
// y, bytes).
using Rows = std::vector<std::tuple<std::int32_t, std::int32_t, std::vector<std::uint8_t>>>;
Rows rowsOf(POLYSTR& shape, const BBOX& box, std::uint32_t bucket, std::int32_t scale = 1, int reduce = 1,
            int* calls = nullptr) {
    PIX_VEC_LIST list(bucket, GRAY8);
    list.setScale(scale);
    shape.setInteriorBox(box);
    shape.initForLoadInterior(reduce);
    Rows rows;
    Boolean complete = FALSE;
    int n = 0;
    // The counter rises only when a load follows, so after a complete delivery n is the exact
    // number of loadInterior calls. The limit ends the loop if complete never becomes true.
    while (!complete && n++ < 10000) {
        shape.loadInterior(&list, &complete);
        // After a failure the list is not read; rows gathered so far are kept and endLoadInterior
        // still runs below.
        if (statusFailed()) break;
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        list.viewFirst(&v, &found);
        while (found) {
            // The bytes are copied out because the pixel vectors belong to the list, which the
            // next loadInterior call fills again.
            std::vector<std::uint8_t> bytes(v->viewDataPtr(), v->viewDataPtr() + v->viewCount());
            rows.emplace_back(v->viewX(), v->viewY(), bytes);
            list.viewNext(&v, &found);
        }
    }
    shape.endLoadInterior();
    if (calls) *calls = n;
    return rows;
}

// Consecutive rows on one line, adjoining, joined into one.
Rows joined(const Rows& rows) {
    // Example: (3, y, 2 bytes) followed by (5, y, 1 byte) becomes (3, y, 3 bytes), as 3 + 2 = 5.
    // Only the last output row is considered, so pieces must arrive left to right within a line.
    Rows out;
    for (const auto& [x, y, bytes] : rows) {
        if (!out.empty()) {
            auto& [px, py, pbytes] = out.back();
            if (py == y && px + static_cast<std::int32_t>(pbytes.size()) == x) {
                pbytes.insert(pbytes.end(), bytes.begin(), bytes.end());
                continue;
            }
        }
        out.emplace_back(x, y, bytes);
    }
    return out;
}

// Copies one line out of a box buffer. y is an absolute row and must lie within the box, since
// neither end is checked.
std::vector<std::uint8_t> row(const std::vector<std::uint8_t>& buffer, const BBOX& box, std::int32_t y) {
    const auto w = static_cast<std::size_t>(box.viewWidth());
    const auto at = static_cast<std::size_t>(y - box.top) * w;
    return std::vector<std::uint8_t>(buffer.begin() + static_cast<std::ptrdiff_t>(at),
                                     buffer.begin() + static_cast<std::ptrdiff_t>(at + w));
}

TEST_F(PolylineInteriorTest, WorkedRows) {
    // A 2 x 2 square, anti-aliased, into the box (0,0)-(3,3): its two rows,
    // row 2 cleared (the edges reach it), row 3 not written.
    auto square = shapeOf(TRUE, {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}});
    square->setAntiAliased(TRUE);
    const BBOX box(0, 0, 3, 3);
    // The 0xAB fill makes a row that was cleared to 0 distinguishable from one that was never
    // written.
    const auto bytes = bytesOf(*square, box, 0xAB);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(row(bytes, box, 0), (std::vector<std::uint8_t>{255, 255, 0, 0}));
    EXPECT_EQ(row(bytes, box, 1), (std::vector<std::uint8_t>{255, 255, 0, 0}));
    EXPECT_EQ(row(bytes, box, 2), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(row(bytes, box, 3), (std::vector<std::uint8_t>{0xAB, 0xAB, 0xAB, 0xAB}));

    // A span from 0.5 to 2.25: one sample line gives 127.5, 255, 63.75 ->
    // 255, 255, 0; four equal sample lines anti-aliased give 127, 255, 63.
    auto span = shapeOf(TRUE, {{{0.5f, 0}, {2.25f, 0}, {2.25f, 1}, {0.5f, 1}}});
    const BBOX three(0, 0, 2, 0);
    EXPECT_EQ(bytesOf(*span, three), (std::vector<std::uint8_t>{255, 255, 0}));
    span->setAntiAliased(TRUE);
    // Fractions are cut off, not rounded: 63.75 gives 63.
    EXPECT_EQ(bytesOf(*span, three), (std::vector<std::uint8_t>{127, 255, 63}));
    // Anti-aliasing asked for with one sample line: the plain threshold.
    span->setSubsampleFactor(1);
    EXPECT_EQ(bytesOf(*span, three), (std::vector<std::uint8_t>{255, 255, 0}));
    EXPECT_NO_FAILURE();
}

// Pixel-centre even-odd membership in double.
bool insideAt(const std::vector<Loop>& loops, double x, double y) {
    // Counts the edges crossed to the left of the point; an odd count is inside.
    bool inside = false;
    for (const Loop& l : loops)
        for (std::size_t i = 0; i < l.size(); ++i) {
            const FLOAT_POINT& a = l[i];
            // The modulo joins the last vertex to the first, so open shapes are closed here as
            // well.
            const FLOAT_POINT& b = l[(i + 1) % l.size()];
            // A vertex exactly at y counts as not above it, so two edges meeting there are never
            // miscounted. Horizontal edges fail the test, which also keeps the division below from
            // dividing by zero.
            if ((a.y > y) != (b.y > y)) {
                const double cx = a.x + (y - a.y) * (static_cast<double>(b.x) - a.x) / (static_cast<double>(b.y) - a.y);
                // The strict comparison puts a centre lying on a right-hand edge inside. In the
                // open triangle below, the diagonal crosses y 0.5 at x 9.5, so pixel 9 of row 0
                // counts as filled.
                if (cx < x) inside = !inside;
            }
        }
    return inside;
}

// The plain mask by pixel centres.
std::vector<std::uint8_t> centresOf(const std::vector<Loop>& loops, const BBOX& box) {
    // Pixels are appended in the row order bytesOf uses, so whole vectors can be compared.
    std::vector<std::uint8_t> out;
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x) out.push_back(insideAt(loops, x + 0.5, y + 0.5) ? 255 : 0);
    return out;
}

TEST_F(PolylineInteriorTest, EvenOddShapes) {
    const BBOX box(0, 0, 11, 11);
    const Loop outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Loop inner = {{3, 3}, {7, 3}, {7, 7}, {3, 7}};
    // Both directions are tried because a winding-number fill would fill the hole when the squares
    // run the same way; even-odd must leave it empty either way.
    Loop inner_reversed(inner.rbegin(), inner.rend());
    const struct {
        const char* name;
        Boolean closed;
        std::vector<Loop> loops;
    } cases[] = {
        {"square in a square, same direction", TRUE, {outer, inner}},
        {"square in a square, opposite directions", TRUE, {outer, inner_reversed}},
        {"open triangle, closed for the fill", FALSE, {{{0, 0}, {10, 0}, {0, 10}}}},
        {"a vertex on a sample line where one edge ends and the next begins",
         TRUE,
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5.5f}}}},
        {"a local minimum on a sample line", TRUE, {{{0, 10}, {5, 0.5f}, {10, 10}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shape = shapeOf(c.closed, c.loops);
        const auto bytes = bytesOf(*shape, box);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(bytes, centresOf(c.loops, box));
    }
    auto ring = shapeOf(TRUE, {outer, inner_reversed});
    const auto bytes = bytesOf(*ring, box);
    EXPECT_EQ(bytes[5 * 12 + 5], 0) << "the hole";
    EXPECT_EQ(bytes[5 * 12 + 1], 255);
    // A bow-tie fills both of its triangles (left and right), not the two
    // between them.
    auto bow_tie = shapeOf(TRUE, {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}});
    const auto tie = bytesOf(*bow_tie, box);
    // Pixel (5, 1) has its centre at (5.5, 1.5), between the diagonals at x 1.5 and 8.5. The left
    // edge and one diagonal lie to its left, an even count, so it stays 0.
    for (const auto& [x, y, want] : {std::tuple{1, 5, 255}, {2, 3, 255}, {8, 5, 255}, {8, 7, 255}, {5, 1, 0}, {5, 8, 0}})
        EXPECT_EQ(tie[static_cast<std::size_t>(y * 12 + x)], want) << x << "," << y;
    auto valley = shapeOf(TRUE, {{{0, 10}, {5, 0.5f}, {10, 10}}});
    EXPECT_EQ(row(bytesOf(*valley, box), box, 0), std::vector<std::uint8_t>(12, 0))
        << "two equal crossings: an empty span";
}

TEST_F(PolylineInteriorTest, NegativeCoordinatesCountWholePixels) {
    // Columns and rows left of and above 0 are whole pixels too.
    const std::vector<Loop> loops = {{{-3.25f, -2.25f}, {1.75f, -2.25f}, {1.75f, 1.75f}, {-3.25f, 1.75f}}};
    auto shape = shapeOf(TRUE, loops);
    // The arguments are top, left, right, bottom: rows -4 to 3 and columns -5 to 2. That makes the
    // width 8, the row stride in the indices below.
    const BBOX box(-4, -5, 2, 3);
    EXPECT_EQ(bytesOf(*shape, box), centresOf(loops, box));
    shape->setAntiAliased(TRUE);
    const auto soft = bytesOf(*shape, box);
    // Column -4 is a quarter covered, column -3 fully; row -3 a quarter.
    EXPECT_EQ(soft[static_cast<std::size_t>((-2 - -4) * 8 + (-4 - -5))], 63);
    EXPECT_EQ(soft[static_cast<std::size_t>((-2 - -4) * 8 + (-3 - -5))], 255);
    EXPECT_EQ(soft[static_cast<std::size_t>((-3 - -4) * 8 + (-3 - -5))], 63);
    EXPECT_NO_FAILURE();
}

TEST_F(PolylineInteriorTest, ListDeliveryResumesAtTheSameColumn) {
    auto shape = shapeOf(TRUE, {{{0.5f, 0.25f}, {30.5f, 5}, {12, 19.75f}}, {{8, 6}, {16, 7}, {12, 12}}});
    shape->setAntiAliased(TRUE);
    const BBOX box(0, 0, 40, 40);
    int calls = 0;
    // The box holds 41 x 41 = 1681 pixels, so a bucket of 100000 takes the whole interior in one
    // call and serves as the reference for the small buckets.
    const Rows whole = rowsOf(*shape, box, 100000, 1, 1, &calls);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(calls, 1);
    ASSERT_FALSE(whole.empty());
    // The same rows as the byte buffer's non-zero runs.
    const auto bytes = bytesOf(*shape, box);
    Rows from_bytes;
    for (std::int32_t y = 0; y <= 40; ++y) {
        const auto r = row(bytes, box, y);
        // The loop header has no increment: a zero byte advances i by one, and a run moves it to
        // the run's end.
        for (std::size_t i = 0; i < r.size();) {
            if (!r[i]) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < r.size() && r[j]) ++j;
            // The index i can stand for the column only because this box starts at column 0.
            from_bytes.emplace_back(static_cast<std::int32_t>(i), y, std::vector<std::uint8_t>(r.begin() + i, r.begin() + j));
            i = j;
        }
    }
    EXPECT_EQ(whole, from_bytes);
    // Small buckets: runs cut in the middle go on at the same column.
    for (std::uint32_t bucket : {7u, 13u, 64u}) {
        // Near row 5 the outer triangle is about 27 pixels wide, so buckets of 7 and 13 cannot
        // hold such a row and must cut it.
        const Rows pieces = rowsOf(*shape, box, bucket, 1, 1, &calls);
        ASSERT_NO_FAILURE();
        EXPECT_GT(calls, 2) << bucket;
        EXPECT_EQ(joined(pieces), whole) << bucket;
    }
    // A further call after a complete delivery is refused.
    PIX_VEC_LIST list(100000, GRAY8);
    shape->setInteriorBox(box);
    shape->initForLoadInterior(1);
    Boolean complete = FALSE;
    shape->loadInterior(&list, &complete);
    ASSERT_TRUE(complete);
    shape->loadInterior(&list, &complete);
    EXPECT_EQ(takeCode(), POLYSTR_INTERIOR_NOT_READY);
    shape->endLoadInterior();
    shape->loadInterior(&list, &complete);
    EXPECT_EQ(takeCode(), POLYSTR_INTERIOR_NOT_READY) << "released: made ready again first";
}

// A loader that hands the scan converter a bucket of a type it does not
// know.
class ODD_BUCKET_POLYSTR : public POLYSTR {
public:
    using POLYSTR::POLYSTR;
    // Makes the inherited _loadInterior callable with a freely chosen type number, which the
    // ordinary loadInterior calls in these tests do not need.
    void loadInto(void* bucket, std::int16_t type, Boolean* complete) { _loadInterior(bucket, type, 1, complete); }
};

// A bucket type other than the pixel-vector list and the byte buffer fails
// with -7114 before anything is written; the known types still deliver.
TEST_F(PolylineInteriorTest, AnUnknownBucketTypeIsRefused) {
    const std::vector<FLOAT_POINT> points = {{2, 2}, {30, 4}, {12, 20}};
    // Built directly rather than through shapeOf, whose create returns a plain POLYSTR without
    // loadInto.
    ODD_BUCKET_POLYSTR shape(TRUE, points.data(), 3,
                             ImplConstr::detached(POLYSTR::CLASS_ID, POLYSTR::BODY_SIZE, POLYSTR::LINK_SIZE));
    ASSERT_NO_FAILURE();
    const BBOX box(0, 0, 40, 40);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight(), 0);
    shape.setInteriorBox(box);
    shape.initForLoadInterior(1);
    Boolean complete = FALSE;
    shape.loadInto(buffer.data(), 7, &complete);
    EXPECT_EQ(takeCode(), POLYSTR_UNKNOWN_BUCKET);
    // The refused load still needs its cycle ended; rowsOf then sets up a new one on the same
    // shape.
    shape.endLoadInterior();
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(rowsOf(shape, box, 100000).empty()) << "the known types still deliver";
    ASSERT_NO_FAILURE();
}

TEST_F(PolylineInteriorTest, ReducedInteriorAtTheListScale) {
    // Reduce 2 into a list of scale 2: the halved square's rows placed at
    // twice their column and row.
    auto square = shapeOf(TRUE, {{{0, 0}, {20, 0}, {20, 20}, {0, 20}}});
    // The 20 x 20 square halves to 10 x 10, giving ten rows. Row index 3 is placed at y 6, but its
    // byte count stays at the reduced 10 because the scale moves positions, not data.
    const Rows rows = rowsOf(*square, BBOX(0, 0, 39, 39), 1000, 2, 2);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(rows.size(), 10u);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(std::get<0>(rows[r]), 0);
        EXPECT_EQ(std::get<1>(rows[r]), static_cast<std::int32_t>(2 * r));
        EXPECT_EQ(std::get<2>(rows[r]), std::vector<std::uint8_t>(10, 255));
    }
    // Gathering: with keep_bucket the list is not cleared between shapes.
    PIX_VEC_LIST list(1000, GRAY8);
    auto a = shapeOf(TRUE, {{{0, 0}, {4, 0}, {4, 1}, {0, 1}}});
    auto b = shapeOf(TRUE, {{{0, 5}, {4, 5}, {4, 6}, {0, 6}}});
    Boolean complete = FALSE;
    for (POLYSTR* s : {a.get(), b.get()}) {
        // Must be set before the load, for both shapes, or the second would clear what the first
        // delivered.
        s->keep_bucket = TRUE;
        s->setInteriorBox(BBOX(0, 0, 9, 9));
        s->initForLoadInterior(1);
        s->loadInterior(&list, &complete);
        s->endLoadInterior();
    }
    // Each shape covers a single pixel row, 0 and 5, so a cleared list would hold 1 instead of 2.
    EXPECT_EQ(list.viewCount(), 2u);
    EXPECT_NO_FAILURE();
}

// The exact share of each pixel of the box that the even-odd interior
// covers, integrated over 64 lines per pixel row (exact across each line).
std::vector<double> areaCoverage(const std::vector<Loop>& loops, const BBOX& box) {
    const std::int32_t w = box.viewWidth();
    std::vector<double> out(static_cast<std::size_t>(w) * box.viewHeight(), 0.0);
    constexpr int LINES = 64;
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (int k = 0; k < LINES; ++k) {
            // Each line runs through the middle of its strip, the first at y + 1/128, so it stands
            // for 1/64 of the pixel's height.
            const double sy = y + (k + 0.5) / LINES;
            std::vector<double> xs;
            for (const Loop& l : loops)
                for (std::size_t i = 0; i < l.size(); ++i) {
                    const FLOAT_POINT& a = l[i];
                    const FLOAT_POINT& b = l[(i + 1) % l.size()];
                    if ((a.y > sy) != (b.y > sy))
                        xs.push_back(a.x + (sy - a.y) * (static_cast<double>(b.x) - a.x) / (static_cast<double>(b.y) - a.y));
                }
            // Crossings of all loops are sorted together and taken in pairs, which is the even-odd
            // rule: 0, 3, 7, 10 gives the spans 0 to 3 and 7 to 10, with the hole between.
            std::sort(xs.begin(), xs.end());
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
                for (std::int32_t x = box.left; x <= box.right; ++x) {
                    // For a span from 0.5 to 2.25, pixel 0 gets 1 - 0.5 = 0.5 and pixel 2 gets
                    // 0.25. Pixel 3 would get 2.25 - 3 = -0.75, which the outer max turns into 0.
                    const double share = std::max(0.0, std::min(xs[i + 1], x + 1.0) - std::max(xs[i], double(x)));
                    out[static_cast<std::size_t>((y - box.top) * w + (x - box.left))] += share / LINES;
                }
        }
    return out;
}

double distanceToEdges(const std::vector<Loop>& loops, double x, double y) {
    double best = 1e30;
    for (const Loop& l : loops)
        for (std::size_t i = 0; i < l.size(); ++i) {
            const double ax = l[i].x, ay = l[i].y;
            const double bx = l[(i + 1) % l.size()].x, by = l[(i + 1) % l.size()].y;
            const double dx = bx - ax, dy = by - ay;
            const double len2 = dx * dx + dy * dy;
            // Clamping keeps the nearest point on the segment instead of its infinite line. An
            // edge of zero length uses t = 0, the distance to its vertex, and avoids dividing by
            // zero.
            const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
        }
    return best;
}

TEST_F(PolylineInteriorTest, RandomPolygonsMatchAnIndependentRasteriser) {
    // Self-crossing loops, holes, negative coordinates, vertices anywhere in
    // their pixels.
    const BBOX box(-20, -20, 27, 27);
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        // A seed repeats its polygons with the same standard library; the distributions may give
        // other values with another one.
        std::mt19937 random(seed);
        // The range stays within the box, so no outline is clipped at its border.
        std::uniform_real_distribution<float> coordinate(-19.0f, 26.0f);
        std::uniform_int_distribution<int> loops_count(1, 3), vertices(3, 9);
        std::vector<Loop> loops(static_cast<std::size_t>(loops_count(random)));
        for (Loop& l : loops) {
            l.resize(static_cast<std::size_t>(vertices(random)));
            for (FLOAT_POINT& p : l) p = FLOAT_POINT(coordinate(random), coordinate(random));
        }
        auto shape = shapeOf(TRUE, loops);
        // The plain fill comes first because the anti-aliasing flag stays set on the shape.
        const auto plain = bytesOf(*shape, box);
        shape->setAntiAliased(TRUE);
        const auto soft = bytesOf(*shape, box);
        ASSERT_NO_FAILURE();
        const auto area = areaCoverage(loops, box);
        int checked = 0;
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x) {
                const auto at = static_cast<std::size_t>((y - box.top) * box.viewWidth() + (x - box.left));
                const double exact = 255.0 * area[at];
                // With four sample lines per row, a near-edge pixel may be off by about one line's
                // share, 63.75, plus 1 for the cut-off fraction.
                EXPECT_NEAR(soft[at], exact, 255.0 / 4 + 1) << x << "," << y;
                // A pixel's corners are about 0.71 from its centre, so beyond 1.0 no edge touches
                // it. It is then wholly in or out, and the plain, soft and expected values must
                // agree exactly.
                if (distanceToEdges(loops, x + 0.5, y + 0.5) <= 1.0) continue;
                ++checked;
                ASSERT_EQ(plain[at], insideAt(loops, x + 0.5, y + 0.5) ? 255 : 0) << x << "," << y;
                ASSERT_EQ(soft[at], plain[at]) << x << "," << y << " away from the edges";
            }
        // Guards against a polygon whose edges leave no pixel to compare, which would pass without
        // testing anything.
        EXPECT_GT(checked, 0);
    }
}

// The template shapes stand on the polyline: a rectangle fills exactly the
// pixels whose centres it covers, and a star and a hexagon about the origin
// (negative coordinates) fill their vertices' even-odd interior away from
// their edges.
TEST_F(PolylineInteriorTest, TemplateShapesFillTheirOutlines) {
    std::unique_ptr<RECTANGLE> rectangle(RECTANGLE::create(LONG_POINT(2, 3), LONG_POINT(40, 30)));
    ASSERT_NO_FAILURE();
    const BBOX near(0, 0, 45, 35);
    // Right and bottom are exclusive: column 39 has its centre at 39.5 and is filled, column 40 at
    // 40.5 is not.
    std::vector<std::uint8_t> want;
    for (std::int32_t y = near.top; y <= near.bottom; ++y)
        for (std::int32_t x = near.left; x <= near.right; ++x)
            want.push_back(x >= 2 && x < 40 && y >= 3 && y < 30 ? 255 : 0);
    EXPECT_EQ(bytesOf(*rectangle, near), want);

    REGULAR_POLYGON star(5, TRUE, 0.4f), hexagon(6, FALSE, 0.0f);
    const BBOX box(-105, -105, 105, 105);
    for (ANALYTIC_SHAPE* shape : {static_cast<ANALYTIC_SHAPE*>(&star), static_cast<ANALYTIC_SHAPE*>(&hexagon)}) {
        auto* polygon = dynamic_cast<POLYSTR*>(shape);
        ASSERT_NE(polygon, nullptr);
        Loop loop;
        // The outline is read back from the shape, so this checks the fill against the shape's own
        // vertices, not whether those vertices form a correct star or hexagon.
        for (std::int32_t i = 0; i < shape->viewNumVertices(); ++i) {
            FLOAT_POINT p;
            shape->viewVertexAt(i, p);
            loop.push_back(p);
        }
        const std::vector<Loop> loops = {loop};
        const auto bytes = bytesOf(*polygon, box);
        ASSERT_NO_FAILURE();
        int checked = 0, inside = 0;
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x) {
                if (distanceToEdges(loops, x + 0.5, y + 0.5) <= 1.0) continue;
                ++checked;
                const bool in = insideAt(loops, x + 0.5, y + 0.5);
                inside += in;
                const auto at = static_cast<std::size_t>((y - box.top) * box.viewWidth() + (x - box.left));
                ASSERT_EQ(bytes[at], in ? 255 : 0) << x << "," << y;
            }
        // Without a minimum of inside pixels, a collapsed outline and an empty fill would agree
        // and pass.
        EXPECT_GT(inside, 3000);
        EXPECT_GT(checked, 30000);
    }
}

}  // namespace
