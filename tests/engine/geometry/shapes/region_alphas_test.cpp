// The region's alphas in the tiles of a grey store, byte for byte against
// rasters computed here (pixel-centre coverage of a rectangle, a box filter
// of a mask), the coverage union of combined writes, the loads' life cycle,
// and the border band against the mask's own border.
#include <cstring>
#include <memory>
#include <vector>

#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "support/opacity_spread_maker.h"
#include "engine/geometry/shapes/polypoint.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/region_test.h"
#include "support/memory_pix_store.h"
#include "support/random_bytes.h"

namespace {

using u8 = std::uint8_t;

constexpr std::uint32_t TILE = 128;
constexpr u8 UNTOUCHED = 7;

// A grey store of 128 x 128 tiles at the scale, every byte UNTOUCHED.
std::unique_ptr<MEMORY_PIX_STORE> greyStore(std::uint32_t width, std::uint32_t height, std::int32_t scale) {
    auto store = std::make_unique<MEMORY_PIX_STORE>();
    store->_create(width, height, GRAY8, TILE, TILE, 72.0f, nullptr, scale, FALSE, 255);
    for (std::int32_t n = 0; n < store->pageCount(); ++n) std::memset(store->pageBytes(n), UNTOUCHED, TILE * TILE);
    return store;
}

// The store's pixels (store pixel (i, j), row-major over columns x rows).
struct Raster {
    std::int32_t columns = 0, rows = 0;
    std::vector<u8> bytes;
    u8& at(std::int32_t i, std::int32_t j) { return bytes[static_cast<std::size_t>(j) * columns + i]; }
    u8 get(std::int32_t i, std::int32_t j) const { return bytes[static_cast<std::size_t>(j) * columns + i]; }
};

Raster rasterOf(MEMORY_PIX_STORE& store) {
    std::uint32_t rows = 0, columns = 0;
    store.viewTileCounts(&rows, &columns);
    Raster r;
    r.columns = static_cast<std::int32_t>(columns * TILE);
    r.rows = static_cast<std::int32_t>(rows * TILE);
    r.bytes.assign(static_cast<std::size_t>(r.columns) * r.rows, 0);
    for (std::int32_t j = 0; j < r.rows; ++j)
        for (std::int32_t i = 0; i < r.columns; ++i)
            r.at(i, j) = store.pageBytes(static_cast<std::int32_t>((j / TILE) * columns + i / TILE))[(j % TILE) * TILE +
                                                                                                   i % TILE];
    return r;
}

// The first store pixel where two rasters differ, for a readable failure.
std::string firstDifference(const Raster& got, const Raster& expected) {
    for (std::int32_t j = 0; j < got.rows; ++j)
        for (std::int32_t i = 0; i < got.columns; ++i)
            if (got.get(i, j) != expected.get(i, j))
                return "(" + std::to_string(i) + ", " + std::to_string(j) + "): " + std::to_string(got.get(i, j)) +
                       " instead of " + std::to_string(expected.get(i, j));
    return "";
}

class RegionAlphasTest : public RegionTest {
protected:
    std::vector<char> buffer = std::vector<char>(TILE * TILE);
};

TEST_F(RegionAlphasTest, RectangleAcrossTilesWithAndWithoutOffsetAtScalesOneAndTwo) {
    // Corners on multiples of four: no pixel centre lies on an edge at either
    // scale, and the written box maps onto whole store pixels.
    const std::int32_t x0 = 36, y0 = 20, x1 = 556, y1 = 412;
    const struct {
        std::int32_t scale;
        bool offset;
        std::int32_t ox, oy;
    } cases[] = {{1, false, 0, 0}, {1, true, -64, 40}, {2, false, 0, 0}, {2, true, -64, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + (c.offset ? " offset" : ""));
        auto store = greyStore(640, 480, c.scale);
        ASSERT_NO_FAILURE();
        OwnedRegion r = rectangleRegion(x0, y0, x1, y1);
        const LONG_POINT offset(c.ox, c.oy);
        r->writeAlphas(store.get(), buffer.data(), static_cast<std::int64_t>(buffer.size()),
                       BBOX(-1000, -1000, 5000, 5000), FALSE, c.offset ? &offset : nullptr);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(store->pagesOut(), 0);
        EXPECT_FALSE(r->isAlphasReady());

        // The written box in store units: the region's box moved by -offset.
        const std::int32_t dl = x0 - c.ox, dt = y0 - c.oy, dr = x1 - c.ox, db = y1 - c.oy;
        Raster expected = rasterOf(*store);
        std::int32_t inside = 0;
        for (std::int32_t j = 0; j < expected.rows; ++j) {
            for (std::int32_t i = 0; i < expected.columns; ++i) {
                const std::int32_t ix = i * c.scale, iy = j * c.scale;
                if (ix < dl || ix > dr || iy < dt || iy > db || ix >= 640 || iy >= 480) {
                    expected.at(i, j) = UNTOUCHED;
                    continue;
                }
                // The pixel's centre in region units.
                const double px = (i + 0.5) * c.scale + c.ox, py = (j + 0.5) * c.scale + c.oy;
                const bool in = px > x0 && px < x1 && py > y0 && py < y1;
                expected.at(i, j) = in ? 255 : 0;
                inside += in;
            }
        }
        EXPECT_GT(inside, 1000);
        const Raster got = rasterOf(*store);
        EXPECT_EQ(firstDifference(got, expected), "");
    }
}

TEST_F(RegionAlphasTest, ColourStoreTakesTheAlphasInItsFirstChannel) {
    MEMORY_PIX_STORE store;
    store._create(200, 150, RGBA8, TILE, TILE, 72.0f, nullptr, 1, FALSE, 255);
    ASSERT_NO_FAILURE();
    for (std::int32_t n = 0; n < store.pageCount(); ++n) std::memset(store.pageBytes(n), UNTOUCHED, TILE * TILE * 4);
    OwnedRegion r = rectangleRegion(100, 20, 140, 30);
    r->writeAlphas(&store, buffer.data(), static_cast<std::int64_t>(buffer.size()), BBOX(0, 0, 199, 149), FALSE,
                   nullptr);
    ASSERT_NO_FAILURE();
    for (std::int32_t y = 0; y < 150; ++y) {
        for (std::int32_t x = 0; x < 200; ++x) {
            if (y >= static_cast<std::int32_t>(TILE)) continue;  // the second row of tiles is not touched
            const u8* p = store.pageBytes(x / TILE) + ((y % TILE) * TILE + x % TILE) * 4;
            const bool in = x >= 100 && x < 140 && y >= 20 && y < 30;
            const bool written = x >= 100 && x <= 140 && y >= 20 && y <= 30;
            ASSERT_EQ(p[0], written ? (in ? 255 : 0) : UNTOUCHED) << x << ", " << y;
            ASSERT_EQ(p[1], UNTOUCHED);
            ASSERT_EQ(p[3], UNTOUCHED);
        }
    }
}

// floor(255 x set pixels of the 5 x 5 square around each pixel / 25).
Raster boxFiltered(const MaskGrid& g, std::int32_t columns, std::int32_t rows) {
    Raster r;
    r.columns = columns;
    r.rows = rows;
    r.bytes.assign(static_cast<std::size_t>(columns) * rows, 0);
    for (std::int32_t j = 0; j < rows; ++j)
        for (std::int32_t i = 0; i < columns; ++i) {
            std::int32_t n = 0;
            for (std::int32_t y = j - 2; y <= j + 2; ++y)
                for (std::int32_t x = i - 2; x <= i + 2; ++x) n += g.get(x, y);
            r.at(i, j) = static_cast<u8>(255 * n / 25);
        }
    return r;
}

TEST_F(RegionAlphasTest, MaskWithSoftEdgeFourIsItsBoxFilter) {
    // A noisy blob across the tile corner at (128, 128) with clear holes.
    MaskGrid g = MaskGrid::noise(BBOX(100, 90, 170, 150), 0.7, 11);
    OwnedRegion r = maskRegion(g);
    r->setSoftEdge(4);
    auto store = greyStore(300, 260, 1);
    r->writeAlphas(store.get(), buffer.data(), static_cast<std::int64_t>(buffer.size()), BBOX(0, 0, 299, 259), FALSE,
                   nullptr);
    ASSERT_NO_FAILURE();
    BBOX written;
    written.setFromFloatBBox(r->viewBBox());
    EXPECT_TRUE(written.top <= 98 && written.left <= 88 && written.right >= 172 && written.bottom >= 152);
    Raster expected = boxFiltered(g, 384, 384);
    for (std::int32_t j = 0; j < expected.rows; ++j)
        for (std::int32_t i = 0; i < expected.columns; ++i)
            if (i < written.left || i > written.right || j < written.top || j > written.bottom || i >= 300 || j >= 260)
                expected.at(i, j) = UNTOUCHED;
    EXPECT_EQ(firstDifference(rasterOf(*store), expected), "");
}

// maskAlpha scales the alphas of an ARGB store by the coverage writeAlphas
// gives (rectangle and soft-edged mask, with and without an origin): inside
// the box a := (a c + 127) / 255, with the whole box also 0 where the
// region's box is not, and nothing outside the box or in the colour bytes.
TEST_F(RegionAlphasTest, MaskAlphaMultipliesTheAlphasByTheCoverageInsideTheBox) {
    MaskGrid g = MaskGrid::noise(BBOX(100, 90, 170, 150), 0.7, 5);
    const struct {
        bool mask;
        Boolean whole_box;
        std::int32_t ox, oy;
    } cases[] = {{false, TRUE, 0, 0}, {false, FALSE, 0, 0}, {true, TRUE, 0, 0}, {true, TRUE, 60, 40},
                 {true, FALSE, 60, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.mask ? "mask" : "rectangle") << " whole " << int(c.whole_box)
                                        << " origin " << c.ox << "," << c.oy);
        OwnedRegion r = c.mask ? maskRegion(g) : rectangleRegion(120, 100, 200, 180);
        if (c.mask) r->setSoftEdge(4);
        const BBOX box(80, 70, 250, 210);  // image units, wider than the region
        const LONG_POINT origin(c.ox, c.oy);
        const LONG_POINT* at = c.ox || c.oy ? &origin : nullptr;
        // The coverage as writeAlphas loads it, over the same box.
        auto coverage = greyStore(300, 260, 1);
        for (std::int32_t n = 0; n < coverage->pageCount(); ++n) std::memset(coverage->pageBytes(n), 0, TILE * TILE);
        r->writeAlphas(coverage.get(), buffer.data(), static_cast<std::int64_t>(buffer.size()), box, FALSE, at);
        ASSERT_NO_FAILURE();
        const Raster cov = rasterOf(*coverage);
        MEMORY_PIX_STORE store;
        store._create(300, 260, RGBA8, TILE, TILE, 72.0f, nullptr, 1, FALSE, 255);
        std::vector<u8> before = randomBytes(std::size_t{300} * 260 * 4, 17);
        store.putPixelBuffer(RGBA8, BBOX(0, 0, 299, 259), reinterpret_cast<char*>(before.data()), FALSE);
        r->maskAlpha(&store, buffer.data(), static_cast<std::int64_t>(buffer.size()), box, c.whole_box, at);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(r->isAlphasReady());
        std::vector<u8> after(before.size());
        store.copyToPixelBuffer(RGBA8, BBOX(0, 0, 299, 259), reinterpret_cast<char*>(after.data()), TRUE);
        BBOX region_box;
        region_box.setFromFloatBBox(r->viewBBox());
        std::int32_t scaled = 0;
        for (std::int32_t y = 0; y < 260; ++y) {
            for (std::int32_t x = 0; x < 300; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * 300 + x) * 4;
                ASSERT_EQ(std::memcmp(&after[i + 1], &before[i + 1], 3), 0) << x << ", " << y;
                const std::int32_t ix = x + c.ox, iy = y + c.oy;  // image units
                const bool in_box = ix >= box.left && ix <= box.right && iy >= box.top && iy <= box.bottom;
                const bool in_region = ix >= region_box.left && ix <= region_box.right && iy >= region_box.top &&
                                       iy <= region_box.bottom;
                u8 want = before[i];
                if (in_box && (in_region || c.whole_box)) {
                    want = static_cast<u8>((before[i] * cov.get(x, y) + 127) / 255);
                    ++scaled;
                }
                ASSERT_EQ(after[i], want) << x << ", " << y;
            }
        }
        EXPECT_GT(scaled, 2000);
    }
}

// The soft coverage of the pixels x0 <= x < x1, y0 <= y < y1 with soft edge
// n over columns 0 .. columns - 1 and rows 0 .. rows - 1: floor(255 x set
// pixels of the (n + 1) x (n + 1) square reaching (n + 1) / 2 past each
// pixel / (n + 1)^2); the pixels themselves for n = 0.
std::vector<u8> softBlock(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t n,
                          std::int32_t columns, std::int32_t rows) {
    auto set = [&](std::int32_t x, std::int32_t y) { return x >= x0 && x < x1 && y >= y0 && y < y1 ? 1 : 0; };
    std::vector<u8> out(static_cast<std::size_t>(columns) * rows, 0);
    const std::int32_t d = n == 0 ? 0 : (n + 1) / 2;
    for (std::int32_t j = 0; j < rows; ++j)
        for (std::int32_t i = 0; i < columns; ++i) {
            std::int32_t count = 0;
            for (std::int32_t y = j + d - n; y <= j + d; ++y)
                for (std::int32_t x = i + d - n; x <= i + d; ++x) count += set(x, y);
            out[static_cast<std::size_t>(j) * columns + i] = static_cast<u8>(255 * count / ((n + 1) * (n + 1)));
        }
    return out;
}

// A region loaded again and again while its shape and soft edge change under
// it: every load gives the coverage of the shape and width it has then,
// never that of an earlier load (the soft coverage kept between loads is
// only read back for the very same mask and width): moved, one pixel wider,
// another outline in the very same box, other widths, back again.
TEST_F(RegionAlphasTest, EachLoadFollowsTheShapeAndSoftEdgeItHasThen) {
    constexpr std::int32_t W = 200, H = 160;
    std::vector<std::unique_ptr<GEOM_COMP>> shapes;
    OwnedRegion r = rectangleRegion(40, 30, 140, 90);
    enum { SAME, RECT, L_SHAPE };
    const struct {
        const char* change;
        int outline;  // SAME: the shape before
        std::int32_t x0, y0, x1, y1;
        std::int32_t soft;
    } steps[] = {
        {"soft edge 4", SAME, 0, 0, 0, 0, 4},
        {"loaded again", SAME, 0, 0, 0, 0, 4},
        {"soft edge 7", SAME, 0, 0, 0, 0, 7},
        {"moved by (5, 3)", RECT, 45, 33, 145, 93, 7},
        {"one pixel wider", RECT, 45, 33, 146, 93, 7},
        {"an L in the same box", L_SHAPE, 45, 33, 146, 93, 7},
        {"the rectangle again", RECT, 45, 33, 146, 93, 7},
        {"soft edge 6", SAME, 0, 0, 0, 0, 6},
        {"hard edge", SAME, 0, 0, 0, 0, 0},
        {"back to the first, soft edge 4", RECT, 40, 30, 140, 90, 4},
        {"an L in the first box", L_SHAPE, 40, 30, 140, 90, 4},
        {"soft edge 1", SAME, 0, 0, 0, 0, 1},
        {"one pixel lower at the bottom", RECT, 40, 30, 140, 91, 1},
    };
    std::int32_t x0 = 40, y0 = 30, x1 = 140, y1 = 90;
    bool l_shape = false;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        if (step.outline != SAME) {
            x0 = step.x0, y0 = step.y0, x1 = step.x1, y1 = step.y1;
            l_shape = step.outline == L_SHAPE;
            const auto fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0), fx1 = static_cast<float>(x1),
                       fy1 = static_cast<float>(y1), mx = static_cast<float>((x0 + x1) / 2),
                       my = static_cast<float>((y0 + y1) / 2);
            const FLOAT_POINT l[] = {{fx0, fy0}, {mx, fy0}, {mx, my}, {fx1, my}, {fx1, fy1}, {fx0, fy1}};
            if (l_shape) shapes.emplace_back(POLYPOINT::create(l, 6));
            else shapes.emplace_back(RECTANGLE::create(LONG_POINT(x0, y0), LONG_POINT(x1, y1)));
            ASSERT_TRUE(shapes.back());
            shapes.back()->setAntiAliased(FALSE);
            r->setShape(shapes.back().get());
        }
        r->setCurrentSoftEdge(step.soft);
        std::vector<char> bytes(static_cast<std::size_t>(W) * H, 0);
        const BBOX all(0, 0, W - 1, H - 1);
        r->initForLoadAlphas(1);
        r->loadAlphas(bytes.data(), all, all, 1);
        r->endLoadAlphas();
        ASSERT_NO_FAILURE();
        std::vector<u8> expected = softBlock(x0, y0, x1, y1, step.soft, W, H);
        if (l_shape) {
            // The L's own coverage: that of a region of its own, loaded once;
            // it must differ from the rectangle's in the same box.
            std::unique_ptr<REGION> fresh(REGION::create(shapes.back().get(), "fresh"));
            fresh->setCurrentSoftEdge(step.soft);
            std::vector<char> theirs(bytes.size(), 0);
            fresh->initForLoadAlphas(1);
            fresh->loadAlphas(theirs.data(), all, all, 1);
            fresh->endLoadAlphas();
            fresh.reset();
            ASSERT_NO_FAILURE();
            std::vector<u8> own(theirs.begin(), theirs.end());
            ASSERT_NE(own, expected);
            expected = own;
        }
        for (std::int32_t j = 0; j < H; ++j)
            for (std::int32_t i = 0; i < W; ++i)
                ASSERT_EQ(static_cast<u8>(bytes[static_cast<std::size_t>(j) * W + i]),
                          expected[static_cast<std::size_t>(j) * W + i])
                    << i << ", " << j;
    }
}

TEST_F(RegionAlphasTest, SoftEdgeOfOneSelectsTheSoftLoaderWithoutWideningTheBox) {
    OwnedRegion r = maskRegion(MaskGrid::fromPicture({"####", "####", "####"}, 10, 10));
    r->setSoftEdge(1);
    const FLOAT_BBOX shape_box = [&] {
        FLOAT_BBOX b;
        r.shape->viewBBox(b);
        return b;
    }();
    EXPECT_EQ(r->viewBBox(), shape_box);
    std::vector<char> bytes(20 * 20, 0);
    r->initForLoadAlphas(1);
    r->loadAlphas(bytes.data(), BBOX(0, 0, 19, 19), BBOX(0, 0, 19, 19), 1);
    r->endLoadAlphas();
    ASSERT_NO_FAILURE();
    // The 2 x 2 square from each pixel: 255 inside, 127 along the last
    // column and row, 63 at the last corner.
    EXPECT_EQ(static_cast<u8>(bytes[11 * 20 + 11]), 255);
    EXPECT_EQ(static_cast<u8>(bytes[11 * 20 + 13]), 127);
    EXPECT_EQ(static_cast<u8>(bytes[12 * 20 + 13]), 63);
    EXPECT_EQ(static_cast<u8>(bytes[11 * 20 + 9]), 127);
}

TEST_F(RegionAlphasTest, CombineUnitesCoveragesWhereCopyReplaces) {
    OwnedRegion square = rectangleRegion(100, 100, 200, 200);
    OwnedRegion blob = maskRegion(MaskGrid::noise(BBOX(150, 150, 260, 230), 0.6, 5));
    blob->setSoftEdge(6);
    const BBOX all(0, 0, 299, 299);
    auto write = [&](REGION* region, MEMORY_PIX_STORE& store, Boolean combine) {
        region->writeAlphas(&store, buffer.data(), static_cast<std::int64_t>(buffer.size()), all, combine, nullptr);
        ASSERT_NO_FAILURE();
    };
    auto a = greyStore(300, 300, 1), b = greyStore(300, 300, 1), combined = greyStore(300, 300, 1),
         replaced = greyStore(300, 300, 1);
    write(square.get(), *a, FALSE);
    write(blob.get(), *b, FALSE);
    write(square.get(), *combined, FALSE);
    write(blob.get(), *combined, TRUE);
    write(square.get(), *replaced, FALSE);
    write(blob.get(), *replaced, FALSE);
    const Raster ra = rasterOf(*a), rb = rasterOf(*b);
    Raster expected_combined = ra, expected_replaced = ra;
    std::int32_t soft_over_square = 0;
    for (std::int32_t j = 0; j < ra.rows; ++j)
        for (std::int32_t i = 0; i < ra.columns; ++i) {
            if (rb.get(i, j) == UNTOUCHED) continue;  // outside the blob's box
            const std::uint32_t v = rb.get(i, j), d = ra.get(i, j);
            expected_combined.at(i, j) = static_cast<u8>(v + (255 - v) * d / 255);
            expected_replaced.at(i, j) = static_cast<u8>(v);
            soft_over_square += v > 0 && v < 255 && d == 255;
        }
    EXPECT_GT(soft_over_square, 10);
    EXPECT_EQ(firstDifference(rasterOf(*combined), expected_combined), "");
    EXPECT_EQ(firstDifference(rasterOf(*replaced), expected_replaced), "");

    // A stored soft edge with an opacity spread combines even without the flag.
    std::unique_ptr<OPACITY_SPREAD> spread(makeOpacitySpread(OPACITY_SPREAD::UNIFORM_CLASS_ID, 1, 255));
    blob->setOpacitySpread(spread.get());
    auto spread_store = greyStore(300, 300, 1);
    write(square.get(), *spread_store, FALSE);
    write(blob.get(), *spread_store, FALSE);
    EXPECT_EQ(firstDifference(rasterOf(*spread_store), expected_combined), "");
}

TEST_F(RegionAlphasTest, SpreadOpacityScalesTheAlphasAndFollowsTheLoad) {
    OwnedRegion r = rectangleRegion(10, 10, 50, 50);
    std::unique_ptr<OPACITY_SPREAD> spread(makeOpacitySpread(OPACITY_SPREAD::UNIFORM_CLASS_ID, 1, 128));
    r->setOpacitySpread(spread.get());
    OPACITY_SPREAD* attached = r->viewOpacitySpread();
    auto store = greyStore(100, 100, 1);
    r->writeAlphas(store.get(), buffer.data(), static_cast<std::int64_t>(buffer.size()), BBOX(0, 0, 99, 99), FALSE,
                   nullptr);
    ASSERT_NO_FAILURE();
    const Raster got = rasterOf(*store);
    EXPECT_EQ(got.get(30, 30), 128);
    EXPECT_EQ(got.get(5, 30), UNTOUCHED);
    EXPECT_EQ(got.get(52, 30), UNTOUCHED);
    EXPECT_FALSE(attached->viewSpread()->isInitialized()) << "released after the load";

    // A box that misses the region writes nothing.
    auto untouched = greyStore(100, 100, 1);
    r->writeAlphas(untouched.get(), buffer.data(), static_cast<std::int64_t>(buffer.size()), BBOX(60, 60, 99, 99),
                   FALSE, nullptr);
    ASSERT_NO_FAILURE();
    for (u8 b : rasterOf(*untouched).bytes) ASSERT_EQ(b, UNTOUCHED);
}

TEST_F(RegionAlphasTest, ShortBufferIsRefusedBeforeAnythingIsPrepared) {
    OwnedRegion r = rectangleRegion(10, 10, 50, 50);
    auto store = greyStore(100, 100, 1);
    r->writeAlphas(store.get(), buffer.data(), TILE * TILE - 1, BBOX(0, 0, 99, 99), FALSE, nullptr);
    EXPECT_EQ(takeCode(), REGION_SHORT_BUFFER);
    EXPECT_FALSE(r->isAlphasReady());
    for (u8 b : rasterOf(*store).bytes) ASSERT_EQ(b, UNTOUCHED);
}

// A grey store w x h of one value, for gray masks.
std::unique_ptr<MEMORY_PIX_STORE> flatGrey(std::uint32_t width, std::uint32_t height, u8 value) {
    auto store = std::make_unique<MEMORY_PIX_STORE>();
    store->_create(width, height, GRAY8, TILE, TILE, 72.0f, nullptr, 1, FALSE, 255);
    for (std::int32_t n = 0; n < store->pageCount(); ++n) std::memset(store->pageBytes(n), value, TILE * TILE);
    return store;
}

// The alphas a region writes over a 300 x 300 grey store (UNTOUCHED where
// it writes nothing).
Raster alphasOf(REGION* region, std::vector<char>& buffer) {
    auto store = greyStore(300, 300, 1);
    region->writeAlphas(store.get(), buffer.data(), static_cast<std::int64_t>(buffer.size()), BBOX(0, 0, 299, 299),
                        FALSE, nullptr);
    return rasterOf(*store);
}

// A gray mask multiplies its values into the region's alphas on every tile
// the region crosses, and leaves them where its outline does not reach.
TEST_F(RegionAlphasTest, AGrayMaskMultipliesItsValuesInOnEveryTile) {
    OwnedRegion r = rectangleRegion(100, 100, 200, 140);  // two tiles wide
    const Raster plain = alphasOf(r.get(), buffer);
    auto grey = flatGrey(60, 20, 128);
    const FLOAT_POINT at(120, 110);
    r->addGrayMask(grey.get(), nullptr, &at);
    ASSERT_NO_FAILURE();
    const Raster masked = alphasOf(r.get(), buffer);
    ASSERT_NO_FAILURE();
    Raster expected = plain;
    for (std::int32_t j = 110; j <= 129; ++j)
        for (std::int32_t i = 120; i <= 179; ++i)
            if (plain.get(i, j) != UNTOUCHED) expected.at(i, j) = static_cast<u8>((plain.get(i, j) * 128u + 127u) / 255u);
    EXPECT_EQ(firstDifference(masked, expected), "");
    EXPECT_NE(masked.get(128, 120), plain.get(128, 120)) << "the left tile";
    EXPECT_NE(masked.get(170, 120), plain.get(170, 120)) << "the right tile";

    // Disabled, the lens mask asks nothing of the gray mask.
    r->viewLensMask()->setDisabled(TRUE);
    const Raster disabled = alphasOf(r.get(), buffer);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(firstDifference(disabled, plain), "");
}

TEST_F(RegionAlphasTest, APasteMaskMultipliesItsRegionInUnlessTheLensMaskIsDisabled) {
    OwnedRegion r = rectangleRegion(20, 12, 200, 150);  // across four tiles
    OwnedRegion pasted = rectangleRegion(60, 40, 280, 100);
    const Raster plain = alphasOf(r.get(), buffer);
    const Raster paste = alphasOf(pasted.get(), buffer);
    ASSERT_NO_FAILURE();
    // Where the region writes, its alphas times the pasted region's (0 where
    // that one writes nothing).
    Raster expected = plain;
    int kept = 0, cleared = 0;
    for (std::size_t n = 0; n < expected.bytes.size(); ++n) {
        if (plain.bytes[n] == UNTOUCHED) continue;
        const unsigned m = paste.bytes[n] == UNTOUCHED ? 0u : paste.bytes[n];
        expected.bytes[n] = static_cast<u8>((plain.bytes[n] * m + 127u) / 255u);
        (expected.bytes[n] == 255 ? kept : cleared) += plain.bytes[n] == 255;
    }
    ASSERT_GT(kept, 0);
    ASSERT_GT(cleared, 0);

    // Sense flag set: the lens keeps what lies inside the pasted region.
    r->addPasteMask(nullptr, pasted.get(), TRUE);
    ASSERT_NO_FAILURE();
    const Raster masked = alphasOf(r.get(), buffer);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(firstDifference(masked, expected), "");

    // Disabled, the lens mask loads nothing: the alphas are the region's own.
    r->viewLensMask()->setDisabled(TRUE);
    const Raster disabled = alphasOf(r.get(), buffer);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(disabled.bytes, plain.bytes) << firstDifference(disabled, plain);

    // With a gray mask beside the paste mask (as a file may hold), loads go to
    // the paste mask alone.
    r->viewLensMask()->setDisabled(FALSE);
    MASK* gray = MASK::create("test");
    ASSERT_NE(gray, nullptr);
    r->viewLensMask()->setLinkAt(LENS_MASK::GRAY_MASK_LINK, gray);
    const Raster both = alphasOf(r.get(), buffer);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(firstDifference(both, expected), "");
    EXPECT_FALSE(r->viewPasteMask()->viewRegion()->isAlphasReady());
}

TEST_F(RegionAlphasTest, AFailedTileEndsTheLoadAndGivesEverythingBack) {
    // Pages one byte short of a tile: the first tile opened fails.
    MEMORY_PIX_STORE store;
    store.short_pages_by = 1;
    store._create(300, 300, GRAY8, TILE, TILE, 72.0f, nullptr, 1, FALSE, 255);
    ASSERT_NO_FAILURE();
    OwnedRegion r = rectangleRegion(100, 100, 200, 140);
    r->setSoftEdge(3);
    r->addGrayMask(nullptr, nullptr, nullptr);
    r->writeAlphas(&store, buffer.data(), static_cast<std::int64_t>(buffer.size()), BBOX(0, 0, 299, 299), FALSE,
                   nullptr);
    EXPECT_EQ(takeCode(), PIX_STORE_BAD_GEOMETRY);
    EXPECT_FALSE(r->isAlphasReady());
    EXPECT_EQ(r->viewLoadShape(), nullptr);
    EXPECT_EQ(store.pagesOut(), 0);
}

TEST_F(RegionAlphasTest, MaskAtScaleTwoReadsAScaledCopyDeletedByEitherEnd) {
    OwnedRegion r = maskRegion(MaskGrid::fromPicture({"####", "####", "####", "####"}, 8, 8));
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        r->initForLoadAlphas(2);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(r->isAlphasReady());
        GEOM_COMP* copy = r->viewLoadShape();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, r.shape.get());
        std::vector<char> bytes(16 * 16, 0);
        r->loadAlphas(bytes.data(), BBOX(0, 0, 31, 31), BBOX(0, 0, 31, 31), 2);
        ASSERT_NO_FAILURE();
        // The 4 x 4 square at half size: a 2 x 2 square (where the mask's own
        // scaling puts it).
        int set = 0;
        for (char b : bytes) set += static_cast<u8>(b) == 255;
        EXPECT_EQ(set, 4);
        if (way == 0) r->endLoadAlphas();
        if (way == 1) r->_endLoadAlphas(2);
        // way 2: a second preparation ends the first.
        if (way == 2) {
            r->initForLoadAlphas(2);
            r->endLoadAlphas();
        }
        EXPECT_EQ(r->viewLoadShape(), nullptr);
        EXPECT_FALSE(r->isAlphasReady());
    }
    // At scale 1 the shape itself is read.
    r->initForLoadAlphas(1);
    EXPECT_EQ(r->viewLoadShape(), r.shape.get());
    r->endLoadAlphas();
    EXPECT_NO_FAILURE();
}

TEST_F(RegionAlphasTest, PartBoxMissingTheRegionLeavesTheBuffer) {
    OwnedRegion r = rectangleRegion(10, 10, 20, 20);
    std::vector<char> bytes(64 * 64, 9);
    r->initForLoadAlphas(1);
    r->loadAlphas(bytes.data(), BBOX(0, 0, 63, 63), BBOX(30, 30, 63, 63), 1);
    r->endLoadAlphas();
    ASSERT_NO_FAILURE();
    for (char b : bytes) ASSERT_EQ(b, 9);
}

TEST_F(RegionAlphasTest, RegionDeletedDuringAnAlphaLoadEndsIt) {
    OwnedRegion r = rectangleRegion(10, 10, 20, 20);
    r->setSoftEdge(4);
    r->initForLoadAlphas(2);
    ASSERT_NO_FAILURE();
    EXPECT_NE(r->viewLoadShape(), r.shape.get());
    r.region.reset();  // the temporary mask goes with it (the sanitizer checks)
    EXPECT_NO_FAILURE();
}

// The band's pixels as the region streams them.
MaskGrid streamedBand(REGION* region, const BBOX& box) {
    MaskGrid got(box);
    PIX_VEC_LIST list(50, GRAY8);
    Boolean complete = FALSE;
    for (int calls = 0; !complete && calls < 100000; ++calls) {
        list.clear();
        region->loadBorder(&list, &complete);
        if (statusFailed()) break;
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list.viewFirst(&v, &found); found; list.viewNext(&v, &found))
            for (std::int32_t i = 0; i < v->viewCount(); ++i)
                if (got.inside(v->viewX() + i, v->viewY())) got.at(v->viewX() + i, v->viewY()) = 1;
    }
    return got;
}

TEST_F(RegionAlphasTest, BorderBandIsTheMasksBorderShape) {
    OwnedRegion r = rectangleRegion(20, 30, 60, 50);
    const BBOX view(0, 0, 99, 99);
    // The mask's own border of the region's pixels.
    PIX_MAP drawn(nullptr), expected_band(nullptr);
    r->_viewPixMap(&drawn, 1);
    drawn.viewBorderShape(2, 3, &expected_band);
    ASSERT_NO_FAILURE();
    const MaskGrid expected = gridOf(&expected_band, view);
    ASSERT_GT(expected.count(), 100);

    r->initForLoadBorder(2, 3);
    r->setBorderROI(view);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(streamedBand(r.get(), view), expected);
    ASSERT_NO_FAILURE();
    r->endLoadBorder();
    EXPECT_EQ(r->viewBorderPixMap(), nullptr);

    // A mask region builds the band from its own shape; the band goes with
    // the region when it is deleted while prepared.
    OwnedRegion m = maskRegion(gridOf(&drawn, view));
    m->initForLoadBorder(2, 3);
    m->setBorderROI(view);
    EXPECT_EQ(streamedBand(m.get(), view), expected);
    ASSERT_NO_FAILURE();
    m->initForLoadBorder(1, 1);  // a second band replaces the first
    ASSERT_NO_FAILURE();
    m.region.reset();
    EXPECT_NO_FAILURE();
}

TEST_F(RegionAlphasTest, BorderCallsWithoutABand) {
    OwnedRegion r = rectangleRegion(0, 0, 9, 9);
    r->setBorderROI(BBOX(0, 0, 5, 5));
    EXPECT_NO_FAILURE();
    PIX_VEC_LIST list(50, GRAY8);
    Boolean complete = FALSE;
    r->loadBorder(&list, &complete);
    EXPECT_EQ(takeCode(), REGION_BORDER_NOT_READY);
    EXPECT_TRUE(complete);
    EXPECT_EQ(list.viewCount(), 0);
}

}  // namespace

namespace {

// The ramp of an opacity spread from start to end as typed here: entry i
// is the truncation of 255 (a end + b start), a falling from 1 and b rising
// from 0 by the float step 0.003922, summed in long double.
std::vector<int> typedRamp(float start, float end) {
    std::vector<int> ramp(256);
    long double a = 1.0L, b = 0.0L;
    const long double d = static_cast<long double>(0.003922f);
    for (int i = 0; i < 256; ++i) {
        const long double v = 255.0L * (a * end + b * start);
        ramp[static_cast<std::size_t>(i)] = v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(v);
        a -= d;
        b += d;
    }
    return ramp;
}

// The index of an axis-parallel baseline of length L at the pixel whose
// distance along it from the start is t: 255 before the start, 0 beyond
// the end, 255 (L - t) / L truncated between.
int typedIndex(std::int64_t t, std::int64_t length) {
    if (t < 0) return 255;
    if (t > length) return 0;
    return static_cast<int>(255 * (length - t) / length);
}

}  // namespace

TEST_F(RegionAlphasTest, ALinearSpreadScalesTheAlphasAndTurnsWithTheRegion) {
    const std::vector<int> ramp = typedRamp(1.0f, 0.0f);
    // The expected alphas: the plain region's, each scaled by the ramp at
    // its index.
    const auto scaled = [&](const Raster& plain, auto index_at) {
        Raster out = plain;
        for (std::int32_t j = 0; j < plain.rows; ++j)
            for (std::int32_t i = 0; i < plain.columns; ++i) {
                const u8 p = plain.get(i, j);
                if (p == UNTOUCHED || p == 0) continue;
                out.at(i, j) = static_cast<u8>(ramp[static_cast<std::size_t>(index_at(i, j))] * p / 255);
            }
        return out;
    };
    const auto alphasOf = [&](REGION* region) {
        auto store = greyStore(240, 240, 1);
        region->writeAlphas(store.get(), buffer.data(), static_cast<std::int64_t>(buffer.size()), BBOX(0, 0, 239, 239),
                            FALSE, nullptr);
        EXPECT_NO_FAILURE();
        return rasterOf(*store);
    };
    OwnedRegion plain = rectangleRegion(20, 20, 220, 220);
    OwnedRegion r = rectangleRegion(20, 20, 220, 220);
    std::unique_ptr<OPACITY_SPREAD> spread(OPACITY_SPREAD::create(OPACITY_SPREAD::LINE_CLASS_ID, "test"));
    spread->setOpacity(1.0f, 0.0f);
    spread->setBaseline(FLOAT_POINT(40, 120), FLOAT_POINT(200, 120));
    r->setOpacitySpread(spread.get());
    ASSERT_NO_FAILURE();
    const Raster expected = scaled(alphasOf(plain.region.get()), [](std::int32_t i, std::int32_t) {
        return typedIndex(std::int64_t{i} - 40, 160);
    });
    EXPECT_EQ(firstDifference(alphasOf(r.region.get()), expected), "");

    // Turned by a quarter about the square's centre (a quarter clockwise on
    // the screen): the baseline runs down from (120, 40) to (120, 200).
    const FLOAT_POINT centre(120, 120);
    for (OwnedRegion* o : {&plain, &r}) {
        o->shape->rotate(1.5707964f, centre);
        (*o)->noteShapeRotate(1.5707964f, centre);
    }
    ASSERT_NO_FAILURE();
    const Raster turned = scaled(alphasOf(plain.region.get()), [](std::int32_t, std::int32_t j) {
        return typedIndex(std::int64_t{j} - 40, 160);
    });
    EXPECT_EQ(firstDifference(alphasOf(r.region.get()), turned), "");
}
