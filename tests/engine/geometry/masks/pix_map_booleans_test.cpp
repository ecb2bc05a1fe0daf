// The set operations of the mask shape, and the mask road the vector
// shapes take when the other operand is a mask: checked pixel by pixel
// against set operations on the operands' own masks and against a
// pixel-centre rasteriser typed again here.
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/polypoint.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/pixels/color/pix_types.h"
#include "support/mask_test.h"

namespace {

using POLYGON = std::vector<FLOAT_POINT>;

std::unique_ptr<POLYSTR> polystr(const POLYGON& p) {
    return std::unique_ptr<POLYSTR>(POLYSTR::create(TRUE, p.data(), static_cast<std::int32_t>(p.size())));
}

// A random star-shaped polygon around a centre, vertices off pixel centres
// and off pixel edges.
POLYGON randomPolygon(std::mt19937& rng, float cx, float cy, float radius) {
    std::uniform_real_distribution<float> r(0.35f * radius, radius);
    std::uniform_int_distribution<int> n(5, 11);
    const int count = n(rng);
    POLYGON p;
    for (int i = 0; i < count; ++i) {
        const float a = 6.2831853f * (static_cast<float>(i) + 0.3f) / static_cast<float>(count);
        const float d = r(rng);
        // Keep clear of .0 and .5 so that no vertex sits on a centre or edge.
        const float x = std::floor(cx + d * std::cos(a)) + 0.17f + 0.6f * static_cast<float>(i % 2);
        const float y = std::floor(cy + d * std::sin(a)) + 0.31f + 0.4f * static_cast<float>(i % 3 == 0);
        p.emplace_back(x, y);
    }
    return p;
}

double distanceToOutline(const POLYGON& p, double x, double y) {
    double best = 1e30;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const double ax = p[j].x, ay = p[j].y, bx = p[i].x, by = p[i].y;
        const double dx = bx - ax, dy = by - ay;
        double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        best = std::min(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
    }
    return best;
}

MaskGrid combined(const MaskGrid& a, const MaskGrid& b, int op) {
    MaskGrid out(a.box);
    for (std::size_t i = 0; i < a.bits.size(); ++i)
        out.bits[i] = op == 0 ? (a.bits[i] | b.bits[i]) : op == 1 ? (a.bits[i] & !b.bits[i]) : (a.bits[i] & b.bits[i]);
    return out;
}

class PixMapBooleansTest : public MaskTest {
protected:
    // The vector shape's own mask: an empty mask assigned the shape.
    MaskGrid maskOf(GEOM_COMP& shape, const BBOX& box) {
        PIX_MAP m(nullptr);
        m = shape;
        EXPECT_NO_FAILURE();
        return gridOf(&m, box);
    }
    static MaskGrid resultGrid(GEOM_COMP* result, const BBOX& box) {
        EXPECT_NE(result, nullptr);
        if (!result) return MaskGrid(box);
        EXPECT_EQ(result->viewKind(), GEOM_KIND_MASK);
        return gridOf(static_cast<PIX_MAP*>(result), box);
    }
};

using OP = void (GEOM_COMP::*)(const GEOM_COMP&, GEOM_COMP**) const;
const OP kOps[3] = {&GEOM_COMP::plus, &GEOM_COMP::minus, &GEOM_COMP::intersect};
const char* const kOpNames[3] = {"plus", "minus", "intersect"};

// Random polygons against random polygon masks, both ways round and mask
// with mask: every result equals the set operation on the operands' own
// masks, and, away from the outline, on the polygons rasterised here.
TEST_F(PixMapBooleansTest, RandomPolygonsMatchPixelwiseSetOperations) {
    std::mt19937 rng(20261214);
    const BBOX box(-40, -40, 80, 80);
    for (int round = 0; round < 4; ++round) {
        const POLYGON pa = randomPolygon(rng, 15.0f + round, 20.0f, 30.0f);
        const POLYGON pb = randomPolygon(rng, 30.0f, 12.0f - round, 28.0f);
        auto vector_a = polystr(pa);
        const MaskGrid b_grid = rasterised(pb, box);
        std::unique_ptr<PIX_MAP> mask_b(newMask(b_grid));
        const MaskGrid a_own = maskOf(*vector_a, box);
        const MaskGrid a_ref = rasterised(pa, box);
        std::unique_ptr<PIX_MAP> mask_a(newMask(a_own));

        for (int op = 0; op < 3; ++op) {
            struct RUN {
                const char* name;
                const GEOM_COMP* self;
                const GEOM_COMP* other;
                MaskGrid expected;
                MaskGrid reference;
            };
            const RUN runs[] = {
                {"vector with mask", vector_a.get(), mask_b.get(), combined(a_own, b_grid, op), combined(a_ref, b_grid, op)},
                {"mask with vector", mask_b.get(), vector_a.get(), combined(b_grid, a_own, op), combined(b_grid, a_ref, op)},
                {"mask with mask", mask_a.get(), mask_b.get(), combined(a_own, b_grid, op), combined(a_ref, b_grid, op)},
            };
            for (const RUN& run : runs) {
                GEOM_COMP* result = nullptr;
                ((*run.self).*kOps[op])(*run.other, &result);
                ASSERT_NO_FAILURE() << run.name << " " << kOpNames[op];
                std::unique_ptr<GEOM_COMP> owned(result);
                const MaskGrid got = resultGrid(result, box);
                EXPECT_EQ(got, run.expected) << run.name << " " << kOpNames[op] << "\n" << got.text();
                int compared = 0;
                for (std::int32_t y = box.top; y <= box.bottom; ++y)
                    for (std::int32_t x = box.left; x <= box.right; ++x) {
                        if (distanceToOutline(pa, x + 0.5, y + 0.5) <= 1.0) continue;
                        ++compared;
                        ASSERT_EQ(got.get(x, y), run.reference.get(x, y))
                            << run.name << " " << kOpNames[op] << " at " << x << ", " << y;
                    }
                EXPECT_GT(compared, 1000);
            }
        }
    }
}

// A vector shape's interior in a mask is the polyline's plain fill: random
// shapes of several loops (self-crossing, holes, negative coordinates,
// vertices off pixel centres), plain and anti-aliased, assigned to an empty
// mask set exactly the pixels the shape's own plain byte fill sets, and away
// from the outline the pixels an even-odd test of their centres in double
// puts inside. (A shape reaching left of 0 keeps its first column: its
// integer box, truncated toward zero, would have cut it off.)
TEST_F(PixMapBooleansTest, AVectorShapesInteriorIsItsPlainFill) {
    std::mt19937 rng(30251214);
    std::uniform_real_distribution<float> coord(-45.0f, 45.0f);
    std::uniform_int_distribution<int> loops_n(1, 3), vertices_n(3, 9);
    const BBOX box(-50, -50, 50, 50);
    for (int round = 0; round < 12; ++round) {
        std::vector<POLYGON> loops(static_cast<std::size_t>(loops_n(rng)));
        std::vector<FLOAT_POINT> all;
        std::vector<std::int32_t> counts;
        for (POLYGON& loop : loops) {
            const int n = vertices_n(rng);
            for (int i = 0; i < n; ++i) loop.emplace_back(coord(rng) + 0.013f, coord(rng) + 0.029f);
            all.insert(all.end(), loop.begin(), loop.end());
            counts.push_back(n);
        }
        std::unique_ptr<POLYSTR> shape(POLYSTR::create(TRUE, all.data(), static_cast<std::int32_t>(all.size())));
        if (loops.size() > 1) shape->setNumPtsOfLoops(counts.data(), static_cast<std::int32_t>(counts.size()));
        shape->setAntiAliased(round % 2 ? TRUE : FALSE);
        ASSERT_NO_FAILURE();

        // The shape's own fill, plain, into bytes.
        std::unique_ptr<POLYSTR> plain(POLYSTR::create(TRUE, all.data(), static_cast<std::int32_t>(all.size())));
        if (loops.size() > 1) plain->setNumPtsOfLoops(counts.data(), static_cast<std::int32_t>(counts.size()));
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight(), 0);
        plain->setInteriorBox(box);
        plain->initForLoadInterior(1);
        plain->loadInterior(GRAY8, reinterpret_cast<char*>(bytes.data()), box, 1);
        plain->endLoadInterior();
        ASSERT_NO_FAILURE();
        MaskGrid filled(box);
        for (std::size_t i = 0; i < bytes.size(); ++i) filled.bits[i] = bytes[i] ? 1 : 0;

        const MaskGrid got = maskOf(*shape, box);
        EXPECT_EQ(got, filled) << "round " << round << "\n" << got.text();
        int compared = 0;
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x) {
                bool inside = false, near = false;
                for (const POLYGON& loop : loops) {
                    inside ^= insidePolygon(loop, x + 0.5, y + 0.5);
                    near = near || distanceToOutline(loop, x + 0.5, y + 0.5) <= 1.0;
                }
                if (near) continue;
                ++compared;
                ASSERT_EQ(got.get(x, y), inside ? 1 : 0) << "round " << round << " at " << x << ", " << y;
            }
        EXPECT_GT(compared, 2000);
    }
}

TEST_F(PixMapBooleansTest, TenByTenSquareCases) {
    MaskGrid square(BBOX(0, 0, 9, 9));
    for (auto& v : square.bits) v = 1;
    const BBOX box(-2, -2, 30, 12);
    std::unique_ptr<PIX_MAP> mask(newMask(square));
    // A rectangle whose pixel centres are x 20..24, y 2..6.
    auto disjoint = polystr({FLOAT_POINT(19.8f, 1.7f), FLOAT_POINT(25.2f, 1.7f), FLOAT_POINT(25.2f, 7.3f),
                             FLOAT_POINT(19.8f, 7.3f)});
    // A rectangle over the right half: centres x 5..12, y -1..10.
    auto right_half = polystr({FLOAT_POINT(4.6f, -1.2f), FLOAT_POINT(13.1f, -1.2f), FLOAT_POINT(13.1f, 11.4f),
                               FLOAT_POINT(4.6f, 11.4f)});
    MaskGrid both(box), left(box), right(box);
    for (std::int32_t y = 0; y <= 9; ++y)
        for (std::int32_t x = 0; x <= 9; ++x) {
            both.at(x, y) = 1;
            (x < 5 ? left : right).at(x, y) = 1;
        }
    for (std::int32_t y = 2; y <= 6; ++y)
        for (std::int32_t x = 20; x <= 24; ++x) both.at(x, y) = 1;

    GEOM_COMP* result = nullptr;
    mask->plus(*disjoint, &result);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> r1(result);
    EXPECT_EQ(resultGrid(result, box), both);
    mask->intersect(*right_half, &result);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> r2(result);
    EXPECT_EQ(resultGrid(result, box), right);
    mask->minus(*right_half, &result);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> r3(result);
    EXPECT_EQ(resultGrid(result, box), left);
}

// With itself: union, difference and overlap are each a copy of the mask
// (the overlap too, so that the shape is not lost); the in-place forms and
// the assignment change nothing.
TEST_F(PixMapBooleansTest, AMaskWithItself) {
    const MaskGrid g = MaskGrid::noise(BBOX(3, 4, 40, 30), 0.4, 5);
    std::unique_ptr<PIX_MAP> mask(newMask(g));
    const GEOM_COMP& self = *mask;
    for (int op = 0; op < 3; ++op) {
        GEOM_COMP* result = nullptr;
        (self.*kOps[op])(self, &result);
        ASSERT_NO_FAILURE() << kOpNames[op];
        std::unique_ptr<GEOM_COMP> owned(result);
        ASSERT_NE(result, nullptr) << kOpNames[op];
        EXPECT_NE(result, mask.get());
        EXPECT_EQ(resultGrid(result, g.box), g) << kOpNames[op];
    }
    mask->plusInPlace(*mask);
    mask->minusInPlace(*mask);
    mask->intersectInPlace(*mask);
    *mask = *mask;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(gridOf(mask.get(), g.box), g);
}

TEST_F(PixMapBooleansTest, AssignmentAndInPlaceForms) {
    const BBOX box(-5, -5, 40, 40);
    MaskGrid g(box);
    for (std::int32_t y = 0; y < 20; ++y)
        for (std::int32_t x = 0; x < 20; ++x) g.at(x, y) = 1;
    const POLYGON tri = {FLOAT_POINT(10.2f, 5.3f), FLOAT_POINT(35.7f, 12.1f), FLOAT_POINT(14.4f, 33.6f)};
    auto shape = polystr(tri);
    const MaskGrid t = rasterised(tri, box);

    // Assignment: exactly the other's pixels; the matrix stays.
    std::unique_ptr<PIX_MAP> mask(newMask(g));
    const float shift[3][3] = {{1, 0, 3}, {0, 1, 0}, {0, 0, 1}};
    mask->composeTransformMatrix(shift);
    *mask = *shape;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(gridOf(mask.get(), box), t);
    EXPECT_FLOAT_EQ(mask->viewTransformMatrix()[0][2], 3.0f);

    const struct {
        void (GEOM_COMP::*in_place)(const GEOM_COMP&);
        int op;
    } cases[] = {{&GEOM_COMP::plusInPlace, 0}, {&GEOM_COMP::minusInPlace, 1}, {&GEOM_COMP::intersectInPlace, 2}};
    for (const auto& c : cases) {
        std::unique_ptr<PIX_MAP> m(newMask(g));
        ((*m).*c.in_place)(*shape);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(gridOf(m.get(), box), combined(g, t, c.op)) << kOpNames[c.op];
    }
}

// The border band: the mask grown by outer less the mask grown by inner
// (negative widths shrink), widths truncated to whole pixels.
TEST_F(PixMapBooleansTest, BorderBands) {
    const MaskGrid g = MaskGrid::fromPicture({"..####....", ".######...", "#########.", "##########", ".#######..",
                                              "..#####...", "...##....."},
                                             20, 30);
    const BBOX box(20, 10, 40, 50);
    const MaskGrid shrunk2 = erodeReference(erodeReference(g));
    MaskGrid outermost(box), ring(box);
    const MaskGrid grown2 = dilateReference(g, 2, box), grown3 = dilateReference(g, 3, box),
                   grown5 = dilateReference(g, 5, box);
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x) {
            outermost.at(x, y) = g.get(x, y) && !shrunk2.get(x, y);
            ring.at(x, y) = grown5.get(x, y) && !grown2.get(x, y);
        }
    const struct {
        float inner, outer;
        MaskGrid expected;
    } cases[] = {
        {3.0f, 3.0f, grown3},          // equal widths: the grown mask
        {3.7f, 3.2f, MaskGrid(box)},   // both truncate to 3: empty, still a band
        {0.0f, 0.0f, gridOf(std::unique_ptr<PIX_MAP>(newMask(g)).get(), box)},
        {2.0f, 5.0f, ring},
        {-2.0f, 0.0f, outermost},
    };
    std::unique_ptr<PIX_MAP> mask(newMask(g));
    for (const auto& c : cases) {
        GEOM_COMP* out = nullptr;
        EXPECT_FALSE(mask->_viewBorderShape(&out, c.inner, c.outer, 0.0f));
        ASSERT_NO_FAILURE() << c.inner << ", " << c.outer;
        std::unique_ptr<GEOM_COMP> owned(out);
        EXPECT_EQ(resultGrid(out, box), c.expected) << c.inner << ", " << c.outer << "\n" << resultGrid(out, box).text();
    }
    EXPECT_EQ(gridOf(mask.get(), box), gridOf(std::unique_ptr<PIX_MAP>(newMask(g)).get(), box));
}

// The vector road and the mask road give the same band: a polygon on whole
// pixels banded as a shape (offset outlines, by the loop calculus) and as
// its own mask (grown by squares of pixels) cover the same pixels.
TEST_F(PixMapBooleansTest, BorderBandsOfBothRoadsAgree) {
    const POLYGON frame = {{3, 7}, {13, 7}, {13, 15}, {21, 15}, {21, 7}, {43, 7}, {43, 31}, {28, 31}, {28, 22},
                           {24, 22}, {24, 31}, {3, 31}};
    const BBOX box(-5, -5, 55, 45);
    auto shape = polystr(frame);
    PIX_MAP mask(nullptr);
    mask = *shape;
    ASSERT_NO_FAILURE();
    const struct {
        float inner, outer;
    } widths[] = {{2, 5}, {0, 3}, {3, 3}, {1, 1}, {0, 0}};
    for (const auto& w : widths) {
        GEOM_COMP* by_outline = nullptr;
        GEOM_COMP* by_mask = nullptr;
        EXPECT_FALSE(shape->_viewBorderShape(&by_outline, w.inner, w.outer, 0.0f)) << w.inner << ", " << w.outer;
        EXPECT_FALSE(mask._viewBorderShape(&by_mask, w.inner, w.outer, 0.0f)) << w.inner << ", " << w.outer;
        std::unique_ptr<GEOM_COMP> owned_outline(by_outline), owned_mask(by_mask);
        ASSERT_NO_FAILURE() << w.inner << ", " << w.outer;
        ASSERT_NE(by_outline, nullptr) << w.inner << ", " << w.outer;
        const MaskGrid want = resultGrid(by_mask, box);
        const MaskGrid got = maskOf(*by_outline, box);
        EXPECT_GT(want.count(), 0) << w.inner << ", " << w.outer;
        EXPECT_EQ(got, want) << w.inner << ", " << w.outer << "\n" << got.text() << "\n" << want.text();
    }
}

// The list form: each call appends the band (the list does not own it);
// with a reference list, the band is measured in the frame of the reference
// at the list's count (or the last one): here a shift by (3, 0), so the band
// comes out 3 pixels left. The source mask is left as it was. A shape with
// no band stands in the list as its centroid.
TEST_F(PixMapBooleansTest, BorderBandsIntoAShapeList) {
    const MaskGrid g = MaskGrid::fromPicture({"###", "###", "###"}, 10, 10);
    const BBOX box(0, 0, 20, 20);
    std::unique_ptr<PIX_MAP> mask(newMask(g));
    std::unique_ptr<SHAPE_LIST> list(SHAPE_LIST::create("test"));
    std::unique_ptr<SHAPE_LIST> references(SHAPE_LIST::create("test"));
    ASSERT_NE(list, nullptr);
    std::unique_ptr<PIX_MAP> plain_reference(newMask(g)), shifted_reference(newMask(g));
    const float shift[3][3] = {{1, 0, 3}, {0, 1, 0}, {0, 0, 1}};
    shifted_reference->composeTransformMatrix(shift);
    references->addAtEnd(plain_reference.get());
    references->addAtEnd(shifted_reference.get());
    ASSERT_NO_FAILURE();

    mask->viewBorderShape(list.get(), 0.0f, 2.0f, nullptr, 0.0f);
    mask->viewBorderShape(list.get(), 0.0f, 2.0f, references.get(), 0.0f);  // at 1: shifted
    mask->viewBorderShape(list.get(), -1.0f, 0.0f, references.get(), 0.0f);  // past the end: the last
    ASSERT_NO_FAILURE();
    ASSERT_EQ(list->viewCount(), 3);
    std::vector<std::unique_ptr<GEOM_COMP>> members;
    for (std::int32_t i = 0; i < 3; ++i) {
        GEOM_COMP* member = nullptr;
        list->viewAt(i, &member);
        members.emplace_back(member);
    }
    MaskGrid band(box), shifted_band(box), inner_band(box);
    for (std::int32_t y = 8; y <= 14; ++y)
        for (std::int32_t x = 8; x <= 14; ++x) {
            const bool centre = x >= 10 && x <= 12 && y >= 10 && y <= 12;
            band.at(x, y) = !centre;
            shifted_band.at(x - 3, y) = !centre;
            if (centre && !(x == 11 && y == 11)) inner_band.at(x - 3, y) = 1;
        }
    EXPECT_EQ(resultGrid(members[0].get(), box), band) << resultGrid(members[0].get(), box).text();
    EXPECT_EQ(resultGrid(members[0].get(), box).count(), 40);
    EXPECT_EQ(resultGrid(members[1].get(), box), shifted_band) << resultGrid(members[1].get(), box).text();
    EXPECT_EQ(resultGrid(members[2].get(), box), inner_band) << resultGrid(members[2].get(), box).text();
    EXPECT_EQ(gridOf(mask.get(), box), gridOf(std::unique_ptr<PIX_MAP>(newMask(g)).get(), box));
    list->removeAll();

    // No closed outline, no band: a one-point shape at the centroid.
    const FLOAT_POINT ends[2] = {FLOAT_POINT(20, 10), FLOAT_POINT(41, 30)};
    std::unique_ptr<POLYSTR> line(POLYSTR::create(FALSE, ends, 2));
    POLYSTR& loopless = *line;
    loopless.viewBorderShape(list.get(), 0.0f, 2.0f, nullptr, 0.0f);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(list->viewCount(), 1);
    GEOM_COMP* point = nullptr;
    list->viewAt(0, &point);
    std::unique_ptr<GEOM_COMP> point_owner(point);
    auto* polypoint = dynamic_cast<POLYPOINT*>(point);
    ASSERT_NE(polypoint, nullptr);
    ASSERT_EQ(polypoint->viewNumVertices(), 1);
    FLOAT_POINT p;
    polypoint->viewVertexAt(0, p);
    LONG_POINT lc;
    loopless.viewCentroid(lc);
    EXPECT_EQ(p.x, static_cast<float>(lc.x));
    EXPECT_EQ(p.y, static_cast<float>(lc.y));
    list->removeAll();
    references->removeAll();

    mask->viewBorderShape(nullptr, 0.0f, 2.0f, nullptr, 0.0f);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
}

TEST_F(PixMapBooleansTest, ElementDataIsTheBoxCorners) {
    std::unique_ptr<PIX_MAP> mask(newMask(MaskGrid::fromPicture({"#..", "..#"}, 10, 20)));
    int shapes = 0, loops = 0, points = 0, coords = 0;
    mask->viewElmtCounts(shapes, loops, points, coords);
    EXPECT_EQ(std::vector<int>({shapes, loops, points, coords}), std::vector<int>({1, 1, 4, 4}));
    std::int16_t num_kinds = 0;
    std::int16_t* kinds = nullptr;
    std::int32_t* sizes = nullptr;
    float* xy = nullptr;
    int loop_pos = 0, coord_pos = 0;
    mask->createElmtsData(num_kinds, &kinds, 0, loop_pos, &sizes, 0, coord_pos, &xy, 0);
    ASSERT_NO_FAILURE();
    std::unique_ptr<std::int16_t[]> k(kinds);
    std::unique_ptr<std::int32_t[]> l(sizes);
    std::unique_ptr<float[]> c(xy);
    EXPECT_EQ(num_kinds, 1);
    EXPECT_EQ(kinds[0], GEOM_KIND_POLYSTR);
    EXPECT_EQ(loop_pos, 1);
    EXPECT_EQ(sizes[0], 4);
    EXPECT_EQ(coord_pos, 8);
    const float r = 12.0f + 0.99999988f + 1.0f, b = 21.0f + 0.99999988f + 1.0f;
    EXPECT_EQ(std::vector<float>(xy, xy + 8), (std::vector<float>{10, 20, 10, b, r, b, r, 20}));
}

}  // namespace
