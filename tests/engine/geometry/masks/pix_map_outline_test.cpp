// The loaders of masks: the contour point path against a reference raster of
// the contour (delivered through small arrays that have to resume), the
// rubber band at the three scales, the interior as vectors and bytes, the
// soft edge against a box-filter reference, contour layers against
// city-block distances, and the intersection of lines with the contour.
#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/geometry/base/point_array.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/mask_test.h"

namespace {

using Points = std::vector<std::pair<std::int32_t, std::int32_t>>;

class PixMapOutlineTest : public MaskTest {
protected:
    // Every point of a traversal, through an array of the given room; the
    // call after the last reports the code.
    template <class LOAD>
    Points drain(std::int32_t room, LOAD load, Status_Code finished_code, int* calls = nullptr) {
        std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(room));
        Points out;
        Boolean complete = FALSE;
        int n = 0;
        while (!complete) {
            load(array.get(), &complete);
            if (statusFailed()) {
                ADD_FAILURE() << pending();
                return out;
            }
            for (std::int32_t i = 0; i < array->viewPointCount(); ++i) {
                LONG_POINT p;
                array->viewPointAt(i, p);
                EXPECT_EQ(p.flag, 0);
                out.emplace_back(p.x, p.y);
            }
            if (++n > 100000) break;
        }
        if (calls) *calls = n;
        load(array.get(), &complete);
        EXPECT_EQ(statusCode(), finished_code);
        clearError();
        return out;
    }
    Points pointPath(PIX_MAP* mask, const BBOX& box, std::int32_t room, int* calls = nullptr) {
        mask->initForLoadPointPath();
        mask->setPointPathBox(box);
        return drain(room, [&](POINT_ARRAY* a, Boolean* c) { mask->loadPointPath(a, c); },
                     PIX_MAP_LOADER_NOT_READY_POINT_PATH, calls);
    }
    Points rubberBand(PIX_MAP* mask, float scale, const BBOX& box, std::int32_t room) {
        mask->initForLoadRubberBand(scale);
        mask->setRubberBandBox(box);
        return drain(room,
                     [&](POINT_ARRAY* a, Boolean* c) {
                         Boolean inter = TRUE;
                         mask->loadRubberBand(a, &inter, c);
                         EXPECT_FALSE(inter);
                     },
                     PIX_MAP_LOADER_NOT_READY_RUBBER_BAND);
    }
    // The set pixels of a grid in row order.
    static Points pixelsOf(const MaskGrid& g) {
        Points out;
        for (std::int32_t y = g.box.top; y <= g.box.bottom; ++y)
            for (std::int32_t x = g.box.left; x <= g.box.right; ++x)
                if (g.get(x, y)) out.emplace_back(x, y);
        return out;
    }
};

TEST_F(PixMapOutlineTest, PointPathIsTheContourRaster) {
    struct Case {
        BBOX box;
        double density;
        std::uint32_t seed;
        std::int32_t room;
    };
    const Case cases[] = {
        {BBOX(3, -40, 70, 30), 0.6, 1, 7},
        {BBOX(-9, 31, 95, 40), 0.85, 2, 1000},
        {BBOX(0, 0, 63, 63), 0.7, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        const MaskGrid g = MaskGrid::noise(c.box, c.density, c.seed);
        std::unique_ptr<PIX_MAP> mask(newMask(g));
        BBOX all = c.box;
        all.inflate(5);
        EXPECT_EQ(pointPath(mask.get(), all, c.room), pixelsOf(contourReference(g)));
        // A window: the contour pixels inside it only.
        const BBOX window(c.box.top + 4, c.box.left + 7, c.box.left + 40, c.box.top + 20);
        MaskGrid inside = contourReference(g);
        for (std::int32_t y = inside.box.top; y <= inside.box.bottom; ++y)
            for (std::int32_t x = inside.box.left; x <= inside.box.right; ++x)
                if (y < window.top || y > window.bottom || x < window.left || x > window.right) inside.at(x, y) = 0;
        EXPECT_EQ(pointPath(mask.get(), window, c.room), pixelsOf(inside));
        // The direct rubber band gives the same points.
        EXPECT_EQ(rubberBand(mask.get(), 1.0f, all, c.room), pixelsOf(contourReference(g)));
    }

    // A 3 x 3 square through an array of 5: 5 points, then 3, then done.
    std::unique_ptr<PIX_MAP> square(newMask(MaskGrid::fromPicture({"###", "###", "###"}, 2, 3)));
    int calls = 0;
    const Points got = pointPath(square.get(), BBOX(0, 0, 100, 100), 5, &calls);
    EXPECT_EQ(got, (Points{{2, 3}, {3, 3}, {4, 3}, {2, 4}, {4, 4}, {2, 5}, {3, 5}, {4, 5}}));
    EXPECT_EQ(calls, 2);
    // An empty window ends at once.
    EXPECT_TRUE(pointPath(square.get(), BBOX(50, 50, 60, 60), 5).empty());
}

TEST_F(PixMapOutlineTest, RubberBandAtTheCanvasScale) {
    // Magnified by 3: a single pixel gives the four sides of its block.
    std::unique_ptr<PIX_MAP> pixel(newMask(MaskGrid::fromPicture({"#"}, 5, 4)));
    Points want;
    for (int k = 0; k < 3; ++k) want.emplace_back(15 + k, 12);
    for (int k = 0; k < 3; ++k) want.emplace_back(15 + k, 14);
    for (int k = 0; k < 3; ++k) want.emplace_back(15, 12 + k);
    for (int k = 0; k < 3; ++k) want.emplace_back(17, 12 + k);
    EXPECT_EQ(rubberBand(pixel.get(), 3.0f, BBOX(0, 0, 99, 99), 5), want);

    // Reduced by 2: a 4 x 4 square at (0, 0) gives one dot per 2 x 2 group.
    std::unique_ptr<PIX_MAP> square(newMask(MaskGrid::fromPicture({"####", "####", "####", "####"}, 0, 0)));
    EXPECT_EQ(rubberBand(square.get(), 0.5f, BBOX(0, 0, 10, 10), 3), (Points{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));

    // Reduced by 4 over a random mask: a dot for every 4 x 4 group that holds
    // a contour pixel of the banded mask.
    const MaskGrid g = MaskGrid::noise(BBOX(0, 0, 47, 31), 0.2, 9);
    std::unique_ptr<PIX_MAP> mask(newMask(g));
    const Points got = rubberBand(mask.get(), 0.25f, BBOX(0, 0, 20, 20), 4);
    // Reference: OR rows into bands of 4, contour with the neighbouring bands.
    const BBOX t = g.tightBox();
    MaskGrid bands(BBOX(0, t.left, t.right, 7));
    for (std::int32_t y = t.top; y <= t.bottom; ++y)
        for (std::int32_t x = t.left; x <= t.right; ++x)
            if (g.get(x, y)) bands.at(x, y / 4) = 1;
    Points ref;
    const MaskGrid c = contourReference(bands);
    for (std::int32_t b = t.top / 4; b <= t.bottom / 4; ++b)
        for (std::int32_t grp = t.left / 4; grp <= t.right / 4; ++grp) {
            bool any = false;
            for (std::int32_t x = std::max(grp * 4, t.left); x <= std::min(grp * 4 + 3, t.right); ++x)
                any = any || c.get(x, b);
            if (any) ref.emplace_back(std::max(grp * 4, t.left) / 4, b);
        }
    EXPECT_EQ(got, ref);
}

TEST_F(PixMapOutlineTest, InteriorAsVectorsAndBytes) {
    const MaskGrid g = MaskGrid::noise(BBOX(-3, -20, 50, 17), 0.5, 4);
    std::unique_ptr<PIX_MAP> mask(newMask(g));
    // Through a list of 10 pixels, so that runs are split across calls.
    PIX_VEC_LIST list(10, GRAY8);
    mask->initForLoadInterior(1);
    mask->setInteriorBox(BBOX(-100, -100, 100, 100));
    MaskGrid got(g.box);
    Boolean complete = FALSE;
    int calls = 0;
    while (!complete && calls < 10000) {
        list.clear();
        mask->loadInterior(&list, &complete);
        ASSERT_NO_FAILURE();
        ++calls;
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list.viewFirst(&v, &found); found; list.viewNext(&v, &found)) {
            ASSERT_EQ(v->viewKind(), PIX_VEC_ROW);
            for (std::int32_t i = 0; i < v->viewCount(); ++i) {
                EXPECT_EQ(v->pixelAt(i)[0], 255);
                EXPECT_FALSE(got.get(v->viewX() + i, v->viewY())) << "twice";
                got.at(v->viewX() + i, v->viewY()) = 1;
            }
        }
    }
    EXPECT_EQ(got, g);
    EXPECT_GT(calls, static_cast<int>(g.count() / 10));
    list.clear();
    mask->loadInterior(&list, &complete);
    EXPECT_EQ(takeCode(), PIX_MAP_LOADER_NOT_READY_INTERIOR);

    // Bytes: 255 on set pixels, the rest untouched.
    const BBOX box(-5, -25, 40, 10);
    std::vector<char> bytes(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight(), 7);
    mask->loadInterior(GRAY8, bytes.data(), box, 1);
    ASSERT_NO_FAILURE();
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x)
            EXPECT_EQ(static_cast<std::uint8_t>(bytes[(y - box.top) * box.viewWidth() + (x - box.left)]),
                      g.get(x, y) ? 255 : 7);
    // A buffer too short for the box is refused before it is written.
    std::vector<char> short_buffer(10, 7);
    mask->loadInteriorInto(GRAY8, short_buffer.data(), 10, box, 1);
    EXPECT_EQ(takeCode(), PIX_MAP_BUFFER_TOO_SHORT);
    EXPECT_EQ(short_buffer, std::vector<char>(10, 7));
}

TEST_F(PixMapOutlineTest, SoftEdgeIsABoxFilterOfTheMask) {
    // A straight vertical edge: 255 inside, 170 on its last column, 85
    // beside it, 0 beyond.
    MaskGrid half(BBOX(0, 0, 19, 9));
    for (std::int32_t y = 0; y <= 9; ++y)
        for (std::int32_t x = 0; x <= 9; ++x) half.at(x, y) = 1;
    std::unique_ptr<PIX_MAP> edge(newMask(half));
    const BBOX box(2, 5, 14, 7);
    std::vector<char> out(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight(), 1);
    edge->loadInteriorWithSoftEdge(GRAY8, out.data(), box, 2, FALSE, 1);
    ASSERT_NO_FAILURE();
    const std::uint8_t row[10] = {255, 255, 255, 255, 170, 85, 0, 0, 0, 0};
    for (std::int32_t x = 0; x < 10; ++x) EXPECT_EQ(static_cast<std::uint8_t>(out[static_cast<std::size_t>(x)]), row[x]) << x;

    // Random masks, both kinds of offset, against the definition.
    const MaskGrid g = MaskGrid::noise(BBOX(4, 6, 40, 30), 0.6, 5);
    std::unique_ptr<PIX_MAP> mask(newMask(g));
    const BBOX area(0, 0, 45, 35);
    for (std::int32_t width : {0, 1, 3, 6}) {
        for (Boolean one_sided : {FALSE, TRUE}) {
            SCOPED_TRACE(testing::Message() << "width " << width << " one-sided " << one_sided);
            std::vector<char> buf(static_cast<std::size_t>(area.viewWidth()) * area.viewHeight(), 9);
            mask->loadInteriorWithSoftEdge(GRAY8, buf.data(), area, width, one_sided, 1);
            ASSERT_NO_FAILURE();
            const std::int32_t n = width, d = one_sided ? 0 : (n + 1) / 2;
            int wrong = 0;
            for (std::int32_t y = area.top; y <= area.bottom; ++y)
                for (std::int32_t x = area.left; x <= area.right; ++x) {
                    std::int64_t s = 0;
                    for (std::int32_t v = y + d - n; v <= y + d; ++v)
                        for (std::int32_t u = x + d - n; u <= x + d; ++u) s += 255 * g.get(u, v);
                    const auto want = static_cast<std::uint8_t>(s / ((n + 1) * (n + 1)));
                    wrong += static_cast<std::uint8_t>(buf[static_cast<std::size_t>(y * area.viewWidth() + x)]) != want;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
    // An empty mask clears the buffer; widths outside 0 .. 5000 are refused.
    PIX_MAP empty(nullptr);
    std::vector<char> buf(16, 3);
    empty.loadInteriorWithSoftEdge(GRAY8, buf.data(), BBOX(0, 0, 3, 3), 2, FALSE, 1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(buf, std::vector<char>(16, 0));
    mask->loadInteriorWithSoftEdge(GRAY8, buf.data(), BBOX(0, 0, 3, 3), -1, FALSE, 1);
    EXPECT_EQ(takeCode(), PIX_MAP_NEGATIVE_NUMBER);
    mask->loadInteriorWithSoftEdge(GRAY8, buf.data(), BBOX(0, 0, 3, 3), 5001, FALSE, 1);
    EXPECT_EQ(takeCode(), PIX_MAP_NUMBER_TOO_LARGE);
}

TEST_F(PixMapOutlineTest, ContourLayersAreCityBlockDistances) {
    auto layers = [&](const MaskGrid& g, const BBOX& box, std::int32_t max_layers, std::int32_t* count) {
        PIX_STORE* store = nullptr;
        session_->newScratchStore(&store);
        std::unique_ptr<PIX_STORE> owner(store);
        store->createBlank(static_cast<std::uint32_t>(box.viewWidth()), static_cast<std::uint32_t>(box.viewHeight()),
                           GRAY8, 128, 128, 255);
        std::unique_ptr<PIX_MAP> mask(newMask(g));
        mask->loadContours(store, box, max_layers, count);
        EXPECT_NO_FAILURE();
        char* bytes = nullptr;
        store->viewPixelBuffer(GRAY8, BBOX(0, 0, box.viewWidth() - 1, box.viewHeight() - 1), &bytes, TRUE, FALSE);
        MaskGrid out(box);
        for (std::size_t i = 0; i < out.bits.size(); ++i) out.bits[i] = static_cast<std::uint8_t>(bytes[i]);
        store->freeBuffer(bytes);
        return out;
    };
    const MaskGrid square = MaskGrid::fromPicture({"#####", "#####", "#####", "#####", "#####"}, 0, 0);
    std::int32_t count = 0;
    MaskGrid got = layers(square, square.box, 0, &count);
    EXPECT_EQ(got.bits, (std::vector<std::uint8_t>{1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 2, 3, 2, 1, 1, 2, 2, 2, 1,
                                                   1, 1, 1, 1, 1}));
    EXPECT_EQ(count, 3);
    got = layers(square, square.box, 2, &count);
    EXPECT_EQ(got.bits, (std::vector<std::uint8_t>{1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 2, 2, 2, 1, 1, 2, 2, 2, 1,
                                                   1, 1, 1, 1, 1}));
    EXPECT_EQ(count, 2);

    // A random mask: every pixel's layer is its city-block distance to the
    // nearest clear pixel.
    const MaskGrid g = MaskGrid::noise(BBOX(0, 0, 59, 39), 0.8, 6);
    const BBOX box(-2, -3, 62, 41);
    got = layers(g, box, 0, &count);
    MaskGrid dist(box);
    const std::vector<int> d = distanceReference(g, box);
    int deepest = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        dist.bits[i] = static_cast<std::uint8_t>(d[i]);
        deepest = std::max(deepest, d[i]);
    }
    int wrong = 0;
    for (std::size_t i = 0; i < d.size(); ++i)
        if (got.bits[i] != dist.bits[i] && wrong++ < 5)
            ADD_FAILURE() << "pixel " << static_cast<std::int64_t>(i % box.viewWidth()) + box.left << ", "
                          << static_cast<std::int64_t>(i / box.viewWidth()) + box.top
                          << ": layer " << int(got.bits[i]) << ", distance " << int(dist.bits[i]);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(count, deepest);

    // Deeper than 255: every layer is counted, its value stops at 255.
    MaskGrid deep(BBOX(0, 0, 519, 519));
    for (auto& v : deep.bits) v = 1;
    got = layers(deep, deep.box, 0, &count);
    EXPECT_EQ(count, 260);
    wrong = 0;
    for (std::int32_t y = 0; y < 520; ++y)
        for (std::int32_t x = 0; x < 520; ++x) {
            const int depth = std::min({x + 1, y + 1, 520 - x, 520 - y});
            if (got.get(x, y) != std::min(depth, 255) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << int(got.get(x, y)) << ", depth " << depth;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(PixMapOutlineTest, LinesMeetTheContour) {
    std::unique_ptr<PIX_MAP> mask(newMask(MaskGrid::fromPicture(
        {"##########", "##########", "##########", "##########", "##........", "##........", "##########"}, 10, 10)));
    mask->initForIntersection(LONG_POINT(0, 0));
    ASSERT_NO_FAILURE();
    struct Case {
        LONG_POINT start, end;
        bool hits;
        std::int32_t x, y;
    };
    const Case cases[] = {
        {LONG_POINT(0, 12), LONG_POINT(5, 12), true, 10, 12},    // horizontal, rightward: the left edge
        {LONG_POINT(30, 12), LONG_POINT(25, 12), true, 10, 12},  // leftward: from the box's left
        {LONG_POINT(0, 30), LONG_POINT(5, 30), false, 0, 0},     // a row outside the mask
        {LONG_POINT(15, 0), LONG_POINT(15, 5), true, 15, 16},    // steep, downward: from the bottom up
        {LONG_POINT(15, 40), LONG_POINT(15, 35), true, 15, 10},  // steep, upward: from the top down
        {LONG_POINT(0, 11), LONG_POINT(40, 13), true, 19, 12},   // shallow: from the far right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.x << "," << c.start.y << " -> " << c.end.x << "," << c.end.y);
        FLOAT_POINT p;
        Boolean hit = TRUE;
        mask->viewIntersection(c.start, c.end, p, hit);
        EXPECT_EQ(hit != FALSE, c.hits);
        if (c.hits) {
            EXPECT_EQ(p.x, static_cast<float>(c.x));
            EXPECT_EQ(p.y, static_cast<float>(c.y));
        }
    }
    mask->releaseIntersection();
    FLOAT_POINT p;
    Boolean hit = TRUE;
    mask->viewIntersection(LONG_POINT(0, 12), LONG_POINT(5, 12), p, hit);
    EXPECT_FALSE(hit);
}

}  // namespace
