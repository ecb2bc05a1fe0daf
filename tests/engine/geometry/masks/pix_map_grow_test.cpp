// Region growing over real stores compared with a plain four-connected flood,
// the rows' enlargement and condensing at word granularity, and strokes
// added and removed through an interpreter.
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "support/test_interp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/pixels/kernels/filter.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/mask_test.h"

namespace {

// Passes pixels whose grey (the red channel) is at least the threshold.
class GREY_FILTER : public FILTER {
public:
    explicit GREY_FILTER(std::int32_t threshold) : FILTER(RGBA8), threshold_(threshold) {}
    Boolean passes(const std::int32_t* rgb) override {
        ++asked;
        return rgb[0] >= threshold_ ? TRUE : FALSE;
    }
    void _initForFiltering() override {}
    std::int64_t asked = 0;

private:
    std::int32_t threshold_;
};

class PixMapGrowTest : public MaskTest {
protected:
    void TearDown() override {
        delete store_;
        MaskTest::TearDown();
    }
    // A store of the given grey values (row-major), tiles tw x th.
    void makeStore(std::int32_t w, std::int32_t h, std::int32_t tile, const std::vector<std::uint8_t>& grey) {
        delete store_;
        store_ = nullptr;
        session_->newScratchStore(&store_);
        ASSERT_NE(store_, nullptr);
        store_->createBlank(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), RGBA8,
                            static_cast<std::uint32_t>(tile), static_cast<std::uint32_t>(tile), 255);
        std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
        for (std::size_t i = 0; i < grey.size(); ++i) {
            px[i * 4] = 255;
            px[i * 4 + 1] = px[i * 4 + 2] = px[i * 4 + 3] = grey[i];
        }
        store_->putPixelBuffer(RGBA8, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(px.data()), FALSE);
        ASSERT_NO_FAILURE();
    }
    // The pixels whose grey passes the threshold.
    static MaskGrid accepted(std::int32_t w, std::int32_t h, const std::vector<std::uint8_t>& grey, int threshold) {
        MaskGrid g(BBOX(0, 0, w - 1, h - 1));
        for (std::size_t i = 0; i < grey.size(); ++i) g.bits[i] = grey[i] >= threshold ? 1 : 0;
        return g;
    }
    // A picture drawn in text as a grey store: '#' 200, anything else 20.
    std::vector<std::uint8_t> greyOf(const std::vector<std::string>& rows) {
        std::vector<std::uint8_t> grey;
        for (const std::string& r : rows)
            for (char c : r) grey.push_back(c == '#' ? 200 : 20);
        return grey;
    }

    PIX_STORE* store_ = nullptr;
};

// Variants of the store (tile sizes that do and do not fill whole words,
// stores kept at half and third scale) against the flood over its pixels.
TEST_F(PixMapGrowTest, GrowEqualsAFourConnectedFloodOnRandomStores) {
    struct Case {
        std::int32_t w, h, tile, scale;
        std::uint32_t seed;
        int seeds;
    };
    const Case cases[] = {
        {1000, 700, 256, 1, 1, 1}, {240, 150, 64, 1, 2, 3}, {333, 170, 48, 1, 3, 2}, {200, 130, 20, 1, 4, 1},
        {180, 90, 100, 1, 5, 2},   {150, 110, 32, 2, 6, 1}, {170, 100, 40, 3, 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " tiles " << c.tile << " scale " << c.scale
                                        << " seed " << c.seed);
        std::mt19937 rng(c.seed);
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(c.w) * c.h);
        for (std::uint8_t& v : grey) v = static_cast<std::uint8_t>(rng() & 0xFF);
        if (c.scale == 1) {
            makeStore(c.w, c.h, c.tile, grey);
        } else {
            // c.w x c.h store pixels of an image c.scale times larger.
            delete store_;
            store_ = nullptr;
            session_->newScratchStore(&store_);
            ASSERT_NE(store_, nullptr);
            store_->createWithColor(static_cast<std::uint32_t>(c.scale * c.w), static_cast<std::uint32_t>(c.scale * c.h),
                                    RGBA8, 0.0f, nullptr, static_cast<std::uint32_t>(c.tile),
                                    static_cast<std::uint32_t>(c.tile), static_cast<std::uint32_t>(c.scale), 255);
            std::vector<std::uint8_t> px(grey.size() * 4);
            for (std::size_t i = 0; i < grey.size(); ++i) {
                px[i * 4] = 255;
                px[i * 4 + 1] = px[i * 4 + 2] = px[i * 4 + 3] = grey[i];
            }
            store_->putPixelBuffer(RGBA8, BBOX(0, 0, c.scale * c.w - 1, c.scale * c.h - 1),
                                   reinterpret_cast<char*>(px.data()), FALSE);
            ASSERT_NO_FAILURE();
            ASSERT_EQ(store_->scaleFactor(), static_cast<std::uint32_t>(c.scale));
        }
        // About 62 % accepted: large, ragged components that cross tiles in
        // every direction.
        const int threshold = 90 + static_cast<int>(rng() % 10);
        const MaskGrid accept = accepted(c.w, c.h, grey, threshold);
        MaskGrid seed(accept.box);
        for (int k = 0; k < c.seeds; ++k)
            seed.at(static_cast<std::int32_t>(rng() % c.w), static_cast<std::int32_t>(rng() % c.h)) = 1;
        std::unique_ptr<PIX_MAP> mask(newMask(seed));
        GREY_FILTER filter(threshold);
        Boolean valid = FALSE;
        mask->growContig(store_, &filter, nullptr, &valid);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(valid);
        const MaskGrid want = floodReference(seed, accept);
        EXPECT_EQ(gridOf(mask.get(), accept.box), want);
        // Nothing outside the store, and an exact box (full size).
        EXPECT_EQ(mask->viewPixelCount(), want.count());
        EXPECT_TRUE(mask->isBBoxExact());
        const BBOX tight = want.tightBox();
        EXPECT_EQ(mask->viewStoredBBox(), BBOX(c.scale * tight.top, c.scale * tight.left, c.scale * tight.right,
                                               c.scale * tight.bottom));
        // Condensed, the rows keep the same pixels.
        if (c.scale == 1) {
            mask->condense();
            ASSERT_NO_FAILURE();
            EXPECT_EQ(gridOf(mask.get(), accept.box), want);
        }
    }
}

TEST_F(PixMapGrowTest, GrowFollowsFourNeighboursAcrossTilesOnly) {
    struct Case {
        const char* what;
        std::vector<std::string> picture;
        std::int32_t tile;
        std::int32_t seed_x, seed_y;
        std::int32_t want_count;
    };
    // A spiral that leaves the seed's tile and comes back from above and
    // from the left; two areas meeting at a corner; a seed walled in; a
    // uniform store.
    const std::vector<std::string> spiral = {
        "##############################################################################",
        "#............................................................................#",
        "#.##########################################################################.#",
        "#.#........................................................................#.#",
        "#.#.######################################################################.#.#",
        "#.#.#....................................................................#.#.#",
        "#.#.#.#################################################################..#.#.#",
        "#.#.#.#...............................................................#..#.#.#",
        "#.#.#.#...............................................................#..#.#.#",
        "#.#.#.#...............................................................#..#.#.#",
        "#.#.#.#...............................................................####.#.#",
        "#.#.#.#...................................................................#.#.#",
        "#.#.#.#####################################################################.#.#",
        "#.#.........................................................................#.#",
        "#.###########################################################################.#",
        "#.............................................................................#",
        "###############################################################################",
    };
    const Case cases[] = {
        {"spiral, tiles of 16", spiral, 16, 70, 9, 230},
        {"corner", {"###.....", "###.....", "...#####", "...#####"}, 16, 0, 0, 6},
        {"walled in", {"........", "...#....", "........"}, 16, 3, 1, 1},
        {"uniform", {std::string(40, '#'), std::string(40, '#'), std::string(40, '#')}, 16, 39, 2, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int32_t w = static_cast<std::int32_t>(c.picture[0].size());
        const std::int32_t h = static_cast<std::int32_t>(c.picture.size());
        std::vector<std::string> rows = c.picture;
        for (std::string& r : rows) r.resize(static_cast<std::size_t>(w), '.');
        const std::vector<std::uint8_t> grey = greyOf(rows);
        makeStore(w, h, c.tile, grey);
        MaskGrid seed(BBOX(0, 0, w - 1, h - 1));
        seed.at(c.seed_x, c.seed_y) = 1;
        std::unique_ptr<PIX_MAP> mask(newMask(seed));
        GREY_FILTER filter(128);
        Boolean valid = FALSE;
        mask->growContig(store_, &filter, nullptr, &valid);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(valid);
        const MaskGrid got = gridOf(mask.get(), seed.box);
        EXPECT_EQ(got.count(), c.want_count) << got.text();
        EXPECT_EQ(got, floodReference(seed, accepted(w, h, grey, 128))) << got.text();
    }
}

// On a store kept at scale 2 the rows are store pixels: the grow equals a
// flood over the store pixels, and the mask's box is the tight box of its
// pixels scaled by 2, the full-size box its callers give reduced masks.
TEST_F(PixMapGrowTest, AtStoreScaleTwoRowsAreStorePixelsAndTheBoxIsFullSize) {
    const std::vector<std::string> picture = {
        "....................",
        ".#######......####..",
        ".#.....#......#..#..",
        ".#.###.#......####..",
        ".#.#.#.#............",
        ".#.#.###.....#####..",
        ".#.#.........#...#..",
        ".#.###########...#..",
        ".#...........#####..",
        ".#############......",
        "....................",
        "....................",
    };
    constexpr std::int32_t sw = 20, sh = 12;  // store pixels: 40 x 24 image units
    const std::vector<std::uint8_t> grey = greyOf(picture);
    delete store_;
    store_ = nullptr;
    session_->newScratchStore(&store_);
    ASSERT_NE(store_, nullptr);
    store_->createWithColor(2 * sw, 2 * sh, RGBA8, 0.0f, nullptr, 8, 8, 2, 255);
    std::vector<std::uint8_t> px(static_cast<std::size_t>(sw) * sh * 4);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        px[i * 4] = 255;
        px[i * 4 + 1] = px[i * 4 + 2] = px[i * 4 + 3] = grey[i];
    }
    store_->putPixelBuffer(RGBA8, BBOX(0, 0, 2 * sw - 1, 2 * sh - 1), reinterpret_cast<char*>(px.data()), FALSE);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(store_->scaleFactor(), 2u);

    MaskGrid seed(BBOX(0, 0, sw - 1, sh - 1));
    seed.at(5, 4) = 1;  // inside the spiral, which the tiles of 8 cut
    std::unique_ptr<PIX_MAP> mask(newMask(seed));
    GREY_FILTER filter(128);
    mask->growContig(store_, &filter, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    const MaskGrid want = floodReference(seed, accepted(sw, sh, grey, 128));
    const MaskGrid got = gridOf(mask.get(), seed.box);
    EXPECT_EQ(got, want) << got.text();
    EXPECT_EQ(got.count(), 64);
    const BBOX tight = want.tightBox();
    EXPECT_EQ(mask->viewStoredBBox(), BBOX(2 * tight.top, 2 * tight.left, 2 * tight.right, 2 * tight.bottom));
}

// A closed limit whose interior is a box, delivered as row vectors at the
// list's reduction (the way shapes hand out their interiors); or an open one.
class BOX_LIMIT : public GEOM_COMP {
public:
    BOX_LIMIT(const BBOX& b, Boolean closed)
        : GEOM_COMP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)), box_(b), closed_(closed) {
        setBBox(FLOAT_BBOX(static_cast<float>(b.top), static_cast<float>(b.left), static_cast<float>(b.right + 1),
                           static_cast<float>(b.bottom + 1)));
    }
    void _updateBBox() override {}
    Boolean isClosed() override { return closed_; }
    // A new box starts the delivery again.
    void setInteriorBox(const BBOX& b) override {
        GEOM_COMP::setInteriorBox(b);
        next_ = INT32_MIN;
    }
    void loadInterior(PIX_VEC_LIST* list, Boolean* is_complete) override {
        BBOX area;
        box_.intersect(viewLoaderBox(INTERIOR_LOADER), area);
        if (next_ < area.top) next_ = area.top;
        *is_complete = FALSE;
        for (; next_ <= area.bottom; ++next_) {
            PIX_ROW* row = nullptr;
            Boolean overflow = FALSE;
            if (list->viewBucketFree() < area.viewWidth()) return;  // the rest next time
            list->addPixRow(area.left, next_, area.viewWidth(), &row, overflow);
        }
        *is_complete = TRUE;
    }
    void endLoadInterior() override { ++ended; }
    int ended = 0;

private:
    BBOX box_;
    Boolean closed_;
    std::int32_t next_ = INT32_MIN;
};

// The limit is read for the tiles the grow reaches and extended as it
// spreads: a box shape and a ragged mask (holes, a diagonal band, a notch
// on a word edge), over tile sizes that make one and many growth rounds.
TEST_F(PixMapGrowTest, GrowStaysInsideTheLimitShape) {
    struct Case {
        std::int32_t tile;
        LONG_POINT seed;
    };
    const Case cases[] = {{64, LONG_POINT(120, 100)}, {20, LONG_POINT(61, 50)}, {128, LONG_POINT(200, 150)},
                          {33, LONG_POINT(150, 40)}};
    const std::int32_t w = 300, h = 200;
    std::mt19937 rng(7);
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * h);
    for (std::uint8_t& v : grey) v = static_cast<std::uint8_t>(rng() & 0xFF);
    // Mostly accepted, so that the limit's edges bound the grown area.
    for (std::uint8_t& v : grey) v = static_cast<std::uint8_t>(v < 60 ? v : 200);
    const MaskGrid accept = accepted(w, h, grey, 95);
    const BBOX limit_box(37, 45, 230, 170);
    MaskGrid box_pixels(BBOX(0, 0, w - 1, h - 1));
    for (std::int32_t y = limit_box.top; y <= limit_box.bottom; ++y)
        for (std::int32_t x = limit_box.left; x <= limit_box.right; ++x) box_pixels.at(x, y) = 1;
    MaskGrid ragged(BBOX(0, 0, w - 1, h - 1));
    for (std::int32_t y = 10; y < 190; ++y)
        for (std::int32_t x = 5; x < 290; ++x) {
            const bool hole = ((x / 16) + (y / 16)) % 5 == 0 && x % 16 > 3 && y % 16 > 3;
            const bool band = std::abs((x - 2 * y) % 97) < 3;
            const bool notch = x >= 96 && x < 128 && y >= 70 && y < 74;
            ragged.at(x, y) = hole || band || notch ? 0 : 1;
        }
    BOX_LIMIT box_limit(limit_box, TRUE);
    std::unique_ptr<PIX_MAP> box_mask(newMask(box_pixels));
    std::unique_ptr<PIX_MAP> ragged_mask(newMask(ragged));
    struct Limit {
        const char* name;
        GEOM_COMP* shape;
        const MaskGrid* pixels;
    };
    const Limit limits[] = {{"box shape", &box_limit, &box_pixels},
                            {"box mask", box_mask.get(), &box_pixels},
                            {"ragged mask", ragged_mask.get(), &ragged}};
    for (const Case& c : cases) {
        makeStore(w, h, c.tile, grey);
        MaskGrid seed(accept.box);
        seed.at(c.seed.x, c.seed.y) = 1;
        for (const Limit& l : limits) {
            SCOPED_TRACE(testing::Message() << l.name << " tiles " << c.tile);
            MaskGrid inside = accept;
            for (std::size_t i = 0; i < inside.bits.size(); ++i) inside.bits[i] &= l.pixels->bits[i];
            const MaskGrid want = floodReference(seed, inside);
            std::unique_ptr<PIX_MAP> mask(newMask(seed));
            GREY_FILTER filter(95);
            Boolean valid = FALSE;
            mask->growContig(store_, &filter, l.shape, &valid);
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(valid);
            const MaskGrid got = gridOf(mask.get(), accept.box);
            EXPECT_EQ(got.count(), want.count());
            EXPECT_EQ(got.tightBox(), want.tightBox());
            EXPECT_EQ(got, want);
            EXPECT_GT(want.count(), 5000);
        }
    }
    EXPECT_EQ(box_limit.ended, 4);

    // An open limit: 8600, nothing changes.
    BOX_LIMIT open(limit_box, FALSE);
    MaskGrid seed(accept.box);
    seed.at(120, 100) = 1;
    std::unique_ptr<PIX_MAP> mask(newMask(seed));
    GREY_FILTER filter(95);
    mask->growContig(store_, &filter, &open, nullptr);
    EXPECT_EQ(takeCode(), PIX_MAP_OPEN_BOUNDARY);
    EXPECT_EQ(mask->viewPixelCount(), 1);
    EXPECT_EQ(filter.asked, 0);
}

TEST_F(PixMapGrowTest, AnEmptySeedGrowsNothing) {
    makeStore(32, 8, 16, std::vector<std::uint8_t>(32 * 8, 200));
    PIX_MAP mask(nullptr);
    GREY_FILTER filter(128);
    Boolean valid = TRUE;
    mask.growContig(store_, &filter, nullptr, &valid);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(valid);
    EXPECT_EQ(filter.asked, 0);
    EXPECT_EQ(mask.viewPixelCount(), 0);
}

TEST_F(PixMapGrowTest, RowsGrowByWholeWordsAndCondenseToTheMargin) {
    // An empty shape: one word for a box 30 wide, two for 31.
    struct Empty {
        std::int32_t width, words;
    };
    for (const Empty& e : {Empty{30, 1}, Empty{31, 2}, Empty{1, 1}, Empty{62, 2}, Empty{63, 3}}) {
        PIX_MAP mask(nullptr);
        mask._expandToInclude(BBOX(5, 100, 100 + e.width - 1, 8));
        ASSERT_NO_FAILURE();
        EXPECT_EQ(mask.viewWordsPerRow(), e.words) << e.width;
        EXPECT_EQ(mask.viewRowCount(), 4);
        EXPECT_EQ(mask.viewRowBBox(), BBOX(5, 99, 99 + 32 * e.words - 1, 8));
    }

    // Enlarging keeps every bit at its absolute column.
    const MaskGrid g = MaskGrid::fromPicture({"#.#", "###"}, 40, 10);
    std::unique_ptr<PIX_MAP> mask(newMask(g));
    ASSERT_EQ(mask->viewRowBBox(), BBOX(10, 39, 70, 11));
    struct Grow {
        BBOX box;
        BBOX row_box;
    };
    const Grow grows[] = {
        {BBOX(10, 39, 41, 11), BBOX(10, 7, 70, 11)},      // one column left of the first: a word on the left
        {BBOX(10, 40, 69, 11), BBOX(10, 7, 70, 11)},      // inside: nothing
        {BBOX(8, 40, 70, 13), BBOX(8, 7, 102, 13)},       // rows above and below, a word on the right
        {BBOX(8, -60, 200, 13), BBOX(8, -89, 230, 13)},   // several words each side
    };
    for (const Grow& gr : grows) {
        mask->_expandToInclude(gr.box);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(mask->viewRowBBox(), gr.row_box);
        EXPECT_EQ(mask->viewWordsPerRow() * 32, gr.row_box.viewWidth());
        EXPECT_EQ(mask->viewRowCount(), gr.row_box.viewHeight());
        EXPECT_EQ(gridOf(mask.get(), BBOX(0, -100, 300, 20)).count(), g.count());
        EXPECT_EQ(gridOf(mask.get(), g.box), g);
        EXPECT_EQ(mask->viewStoredBBox(), BBOX(10, 40, 42, 11));
    }

    // Condensing: pixels at columns 40 .. 45 of rows whose left is 0 give
    // one word with the row box's left at 39 and pixel 40 at bit 1; a copy
    // that is not word-aligned takes the bit path.
    for (std::int32_t left : {0, 8}) {
        PIX_MAP c(nullptr);
        c._expandToInclude(BBOX(0, left + 1, 200, 5));
        PERS_BIT_ARRAY* row = c.viewRowAt(3);
        ASSERT_NE(row, nullptr);
        row->setRun(40 - c.viewRowBBox().left, 6);
        c.viewRowAt(5)->setBit(42 - c.viewRowBBox().left);
        c._setBBoxExact(FALSE);
        c.condense();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(c.viewRowBBox(), BBOX(3, 39, 70, 5));
        EXPECT_EQ(c.viewWordsPerRow(), 1);
        EXPECT_EQ(c.viewRowCount(), 3);
        EXPECT_EQ(c.viewRows()->viewRow(0)->viewWords()[0], 0x7E000000u);
        EXPECT_EQ(c.viewRows()->viewRow(2)->viewWords()[0], 0x10000000u);
        EXPECT_EQ(c.viewStoredBBox(), BBOX(3, 40, 45, 5));
        EXPECT_TRUE(c.isBBoxExact());
    }
}

// An interpreter that hands out fixed vectors: a brush row with zero bytes,
// a column and a single pixel, in one call or one vector per call.
class FIXED_INTERP : public TEST_INTERP {
public:
    explicit FIXED_INTERP(std::int16_t kind, BBOX box) : box_(box) { interpKind = kind; }
    void prepare() override { ++prepared; }
    void interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean) override {
        Boolean overflow = FALSE;
        if (step_ == 0) {
            PIX_ROW* row = nullptr;
            list->addPixRow(box_.left, box_.top, 5, &row, overflow);
            const std::uint8_t bytes[5] = {0, 255, 9, 255, 0};
            for (int i = 0; i < 5; ++i) row->pixelAt(i)[0] = bytes[i];
        } else {
            PIXEL* px = nullptr;
            list->addPixel(box_.left + 6, box_.top + 2, &px, overflow);
        }
        *is_complete = ++step_ == 2 ? TRUE : FALSE;
    }
    void endInterpreting() override { ++ended; }
    void restart() { step_ = 0; }
    int prepared = 0, ended = 0;

private:
    BBOX box_;
    int step_ = 0;
};

// A shape whose box the interpreter reports.
class BOX_SHAPE : public GEOM_COMP {
public:
    explicit BOX_SHAPE(const BBOX& b) : GEOM_COMP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {
        setBBox(FLOAT_BBOX(static_cast<float>(b.top), static_cast<float>(b.left), static_cast<float>(b.right),
                           static_cast<float>(b.bottom)));
    }
    void _updateBBox() override {}
};

TEST_F(PixMapGrowTest, StrokesSetAndClearTheirPixels) {
    const BBOX stroke(10, 20, 26, 12);
    BOX_SHAPE shape(stroke);
    struct Case {
        const char* what;
        std::int16_t kind;
        std::vector<std::string> after;  // from (20, 10)
    };
    const Case cases[] = {
        {"brush: zero bytes stay clear", GEOM_INTERP_KIND_BRUSH, {".###...", ".......", "......#"}},
        {"fill: whole runs", 0, {"#####..", ".......", "......#"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PIX_MAP mask(nullptr);
        FIXED_INTERP interp(c.kind, stroke);
        BBOX affected;
        mask.add(&interp, &shape, affected);
        ASSERT_NO_FAILURE();
        BBOX op;
        interp.viewOpBBox(op);
        EXPECT_EQ(affected, op);
        EXPECT_EQ(interp.prepared, 1);
        EXPECT_EQ(interp.ended, 1);
        const MaskGrid want = MaskGrid::fromPicture(c.after, 20, 10);
        EXPECT_EQ(gridOf(&mask, BBOX(5, 10, 40, 20)), [&] {
            MaskGrid big(BBOX(5, 10, 40, 20));
            for (std::int32_t y = 10; y <= 12; ++y)
                for (std::int32_t x = 20; x <= 26; ++x) big.at(x, y) = want.get(x, y);
            return big;
        }());
        BBOX b;
        mask.viewBBox(b);
        EXPECT_EQ(b, BBOX(10, 20, 27, 13));  // the stroke box: add keeps an exact box exact by union

        // Removing with the same interpreter clears them again.
        interp.restart();
        mask.remove(&interp, &shape, affected);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(affected.isEmpty());
        EXPECT_EQ(mask.viewPixelCount(), 0);
        mask.viewBBox(b);
        EXPECT_EQ(b, BBOX(0, 0, 0, 0));
    }

    // A stroke outside the mask's box: nothing changes, no box.
    std::unique_ptr<PIX_MAP> mask(newMask(MaskGrid::fromPicture({"##"}, 100, 100)));
    FIXED_INTERP interp(0, stroke);
    BBOX affected(1, 1, 5, 5);
    mask->remove(&interp, &shape, affected);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(affected.isEmpty());
    EXPECT_EQ(mask->viewPixelCount(), 2);
}

}  // namespace
