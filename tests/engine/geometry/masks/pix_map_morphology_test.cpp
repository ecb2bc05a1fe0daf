// Growing, shrinking and border bands of masks against per-pixel references:
// a (2n + 1)^2 square dilation, n plus-shaped erosions, the band between
// them; the small cases with known answers and the count limits.
#include <functional>
#include <memory>

#include "support/mask_test.h"

namespace {

// Fixture whose two helpers build the reference side: around picks the grid both results are read
// over, and erode repeats the one-step reference n times.
class PixMapMorphologyTest : public MaskTest {
protected:
    // The grid over a box wide enough for any of the operations here.
    static BBOX around(const MaskGrid& g, std::int32_t n) {
        // BBOX takes top, left, right, bottom, all inclusive. Growing by n reaches n pixels past
        // the mask, so the extra 2 leaves a clear rim where a pixel set too far out would show.
        BBOX b = g.box;
        b.inflate(n + 2);
        return b;
    }
    static MaskGrid erode(const MaskGrid& g, std::int32_t n, const BBOX& box) {
        // The copy into the larger box comes first, so that every step and the result share the
        // coordinates of the grid compared against. With n = 0 the plain copy is returned.
        MaskGrid out(box);
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x) out.at(x, y) = g.get(x, y);
        for (std::int32_t k = 0; k < n; ++k) out = erodeReference(out);
        return out;
    }
};

// Random masks crossing word edges, at negative and positive positions.
const struct Noise {
    // Top, left, right, bottom: the first entry covers rows 11 to 50 and columns -37 to 33, so it
    // crosses column 0.
    BBOX box;
    double density;
    // Fixes the noise, so a failure can be repeated from the seed printed in the trace.
    std::uint32_t seed;
} kNoise[] = {
    {BBOX(11, -37, 33, 50), 0.55, 1},
    {BBOX(-20, 5, 100, 9), 0.8, 2},
    {BBOX(0, 0, 63, 63), 0.7, 3},
};

TEST_F(PixMapMorphologyTest, ExpandIsASquareDilationAndShrinkPlusErosions) {
    for (const Noise& c : kNoise) {
        const MaskGrid g = MaskGrid::noise(c.box, c.density, c.seed);
        for (std::int32_t n : {1, 2, 5}) {
            SCOPED_TRACE(testing::Message() << "seed " << c.seed << " n " << n);
            // One box serves both halves, since shrinking never leaves the source's area.
            const BBOX box = around(g, n);
            std::unique_ptr<PIX_MAP> grown(newMask(g));
            grown->expandBy(n);
            ASSERT_NO_FAILURE();
            const MaskGrid want = dilateReference(g, n, box);
            EXPECT_EQ(gridOf(grown.get(), box), want);
            EXPECT_TRUE(grown->isBBoxExact());
            // The stored box is inclusive and must fit the grown pixels tightly, not merely
            // enclose them.
            EXPECT_EQ(grown->viewStoredBBox(), want.tightBox());
            // Rows built for the result box under the margin rule.
            EXPECT_EQ(grown->viewRowBBox(), PIX_MAP::rowBBoxFor(want.tightBox()));

            // expandBy works in place, so shrinking starts from a fresh mask of the same grid.
            std::unique_ptr<PIX_MAP> shrunk(newMask(g));
            shrunk->shrinkBy(n);
            ASSERT_NO_FAILURE();
            const MaskGrid eroded = erode(g, n, box);
            EXPECT_EQ(gridOf(shrunk.get(), box), eroded);
            BBOX b;
            shrunk->viewBBox(b);
            const BBOX t = eroded.tightBox();
            // viewBBox reports right and bottom one past the last pixel, unlike the stored box,
            // and four zeros for an empty mask.
            EXPECT_EQ(b, t.isEmpty() ? BBOX(0, 0, 0, 0) : BBOX(t.top, t.left, t.right + 1, t.bottom + 1));
        }
    }
}

TEST_F(PixMapMorphologyTest, SmallShapesGrowAndShrinkAsDrawn) {
    struct Case {
        const char* what;
        std::vector<std::string> before;
        std::int32_t n;  // > 0 expand, < 0 shrink
        std::vector<std::string> after;  // over the same origin, one larger on each side for expansion
    };
    // The 4 x 4 case loses its rim in the first step; the 2 x 2 left over is too small to shrink,
    // so the second step keeps it. In the diagonal case the pixels at offsets 2, 2 and 3, 3 become
    // 5 x 5 squares over 0 to 4 and 1 to 5, which miss only two corners of the 6 x 6 picture.
    const Case cases[] = {
        {"pixel grows to 3 x 3", {"...", ".#.", "..."}, 1, {"###", "###", "###"}},
        {"5 x 5 shrinks to 3 x 3", {"#####", "#####", "#####", "#####", "#####"}, -1,
         {".....", ".###.", ".###.", ".###.", "....."}},
        {"plus keeps its centre", {".#.", "###", ".#."}, -1, {"...", ".#.", "..."}},
        {"two rows high: nothing changes", {"######", "######"}, -1, {"######", "######"}},
        {"two columns wide: nothing changes", {"##", "##", "##", "##"}, -1, {"##", "##", "##", "##"}},
        {"4 x 4 by two leaves its middle", {"####", "####", "####", "####"}, -2, {"....", ".##.", ".##.", "...."}},
        {"diagonal pair grows by two", {".....", ".....", "..#..", "...#.", "....."}, 2,
         {"#####.", "######", "######", "######", "######", ".#####"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MaskGrid g = MaskGrid::fromPicture(c.before, 100, -7);
        std::unique_ptr<PIX_MAP> mask(newMask(g));
        // The sign of n picks the operation; both calls take a count that is not negative.
        if (c.n > 0) mask->expandBy(c.n);
        else mask->shrinkBy(-c.n);
        ASSERT_NO_FAILURE();
        const MaskGrid want = MaskGrid::fromPicture(c.after, 100, -7);
        EXPECT_EQ(gridOf(mask.get(), want.box), want) << gridOf(mask.get(), want.box).text();
        // The grid comparison sees only the picture's box; the total also catches pixels set
        // outside it.
        EXPECT_EQ(mask->viewPixelCount(), want.count());
    }
    // 5000 is the largest count; a mask too small to shrink stops at once.
    std::unique_ptr<PIX_MAP> mask(newMask(MaskGrid::fromPicture({"##", "##"}, 0, 0)));
    mask->shrinkBy(5000);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(mask->viewPixelCount(), 4);
}

TEST_F(PixMapMorphologyTest, CountsOutsideTheLimitsAreRefusedBeforeAnythingChanges) {
    std::unique_ptr<PIX_MAP> mask(newMask(MaskGrid::fromPicture({"###", "###", "###"}, 4, 4)));
    PIX_MAP out(nullptr);
    // Destination for the bounding and border calls. Its single pixel shows whether a refused call
    // has touched the output.
    std::unique_ptr<PIX_MAP> kept(newMask(MaskGrid::fromPicture({"#"}, 0, 0)));
    struct Case {
        const char* what;
        // The calls capture by reference and share one mask and one destination, so damage done by
        // one case also shows in those after it.
        std::function<void()> call;
        Status_Code code;
    };
    const Case cases[] = {
        {"expand -1", [&] { mask->expandBy(-1); }, PIX_MAP_NEGATIVE_NUMBER},
        {"expand 5001", [&] { mask->expandBy(5001); }, PIX_MAP_NUMBER_TOO_LARGE},
        {"shrink -1", [&] { mask->shrinkBy(-1); }, PIX_MAP_NEGATIVE_NUMBER},
        {"shrink 5001", [&] { mask->shrinkBy(5001); }, PIX_MAP_NUMBER_TOO_LARGE},
        {"bounding 5001", [&] { mask->viewBoundingShape(kept.get(), 5001); }, PIX_MAP_NUMBER_TOO_LARGE},
        {"bounding -2", [&] { mask->viewBoundingShape(kept.get(), -2); }, PIX_MAP_NEGATIVE_NUMBER},
        {"border -1 2", [&] { mask->viewBorderShape(-1, 2, kept.get()); }, PIX_MAP_NEGATIVE_NUMBER},
        {"border 1 5001", [&] { mask->viewBorderShape(1, 5001, kept.get()); }, PIX_MAP_NUMBER_TOO_LARGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(statusCode(), c.code);
        // Clears the expected error so that the next case reports its own code.
        clearError();
        EXPECT_EQ(mask->viewPixelCount(), 9);
        EXPECT_EQ(mask->viewStoredBBox(), BBOX(4, 4, 6, 6));
        EXPECT_EQ(kept->viewPixelCount(), 1);
    }
}

TEST_F(PixMapMorphologyTest, BoundingShapesAndBorderBands) {
    const MaskGrid square = MaskGrid::fromPicture({"###", "###", "###"}, 10, 10);
    std::unique_ptr<PIX_MAP> mask(newMask(square));
    // Reused for every result below, so each call has to replace what the previous one left.
    PIX_MAP out(nullptr);

    // Outside ring of width 2: the 7 x 7 square minus the 3 x 3 (40 pixels).
    mask->viewBorderShape(0, 2, &out);
    ASSERT_NO_FAILURE();
    MaskGrid ring = dilateReference(square, 2, BBOX(5, 5, 17, 17));
    // An inner count of 0 shrinks nothing, so the whole source is taken out of the grown square:
    // 49 - 9 = 40.
    for (std::int32_t y = 10; y <= 12; ++y)
        for (std::int32_t x = 10; x <= 12; ++x) ring.at(x, y) = 0;
    EXPECT_EQ(gridOf(&out, ring.box), ring);
    EXPECT_EQ(out.viewPixelCount(), 40);
    BBOX b;
    out.viewBBox(b);
    // The ring covers 8 to 14 both ways; right and bottom are reported one further.
    EXPECT_EQ(b, BBOX(8, 8, 15, 15));
    // The source keeps its own box.
    EXPECT_EQ(mask->viewStoredBBox(), BBOX(10, 10, 12, 12));

    // Inside border of width 1: the eight edge pixels; 0, 0: empty.
    mask->viewBorderShape(1, 0, &out);
    ASSERT_NO_FAILURE();
    MaskGrid edge = square;
    // One plus-shaped erosion of a 3 x 3 square leaves just its centre, so the band is everything
    // else.
    edge.at(11, 11) = 0;
    EXPECT_EQ(gridOf(&out, square.box), edge);
    EXPECT_EQ(out.viewPixelCount(), 8);
    mask->viewBorderShape(0, 0, &out);
    ASSERT_NO_FAILURE();
    // An empty result has no row storage at all, and its box reads as zeros.
    EXPECT_EQ(out.viewRows(), nullptr);
    out.viewBBox(b);
    EXPECT_EQ(b, BBOX(0, 0, 0, 0));

    // Random masks: the band is the grown mask minus the shrunk one, and the
    // bounding copies equal expansions of copies.
    for (const Noise& c : kNoise) {
        const MaskGrid g = MaskGrid::noise(c.box, c.density, c.seed);
        std::unique_ptr<PIX_MAP> m(newMask(g));
        for (auto [inner, outer] : {std::pair{1, 2}, std::pair{3, 1}, std::pair{2, 0}}) {
            SCOPED_TRACE(testing::Message() << "seed " << c.seed << " band " << inner << ", " << outer);
            // The outer count alone sets the reach, as the band cannot extend past the grown mask.
            const BBOX box = around(g, outer);
            m->viewBorderShape(inner, outer, &out);
            ASSERT_NO_FAILURE();
            MaskGrid want = dilateReference(g, outer, box);
            const MaskGrid eroded = erode(g, inner, box);
            // Both grids were built over the same box, so index i is the same pixel in each; a
            // pixel stays if it is grown but not in the eroded core.
            for (std::size_t i = 0; i < want.bits.size(); ++i) want.bits[i] &= !eroded.bits[i];
            EXPECT_EQ(gridOf(&out, box), want);
        }
        for (std::int32_t idx : {0, 3}) {
            m->viewBoundingShape(&out, idx);
            ASSERT_NO_FAILURE();
            // A new copy for each count, because expandBy changes its mask while m must stay as
            // the source of the next round.
            std::unique_ptr<PIX_MAP> copy(newMask(g));
            copy->expandBy(idx);
            const BBOX box = around(g, idx);
            EXPECT_EQ(gridOf(&out, box), gridOf(copy.get(), box));
            out.viewBBox(b);
            BBOX cb;
            copy->viewBBox(cb);
            EXPECT_EQ(b, cb);
        }
    }
}

}  // namespace
