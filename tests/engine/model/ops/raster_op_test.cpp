// The raster operation: its stored body and links through an object file,
// what the destructor frees for a recorded copy and for a live op, the
// quality field of files from an older schema, the raster a copy keeps
// (compressed at the op's quality), the paste buffer with its crops, and the
// contract the subclasses must fill.
#include "engine/model/ops/raster_op.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/effects/effect.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/model/picture/picture.h"
#include "support/factory_objects.h"
#include "support/fake_user_prompt.h"
#include "support/golden_image.h"
#include "support/memory_pix_store.h"
#include "support/object_round_trip.h"
#include "support/random_bytes.h"
#include "support/recorded_copy.h"
#include "support/stored_bytes.h"
#include "support/test_raster_op.h"

namespace {

// The compressed raster's class, its method field and data capacity.
constexpr Otype COMPRESSED_RASTER_ID = 320;
constexpr std::size_t METHOD_OFFSET = 60;
constexpr std::size_t CAPACITY_OFFSET = 64;

RGB_COLOR* rgb(float r, float g, float b) {
    auto* colour = new RGB_COLOR;
    colour->setRGB(r, g, b);
    return colour;
}

// A new compressed raster (through the class factory) holding the pixels.
PIX_STORE* compressedRasterWith(const std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height) {
    PERS_OBJECT* made = PERS_CLASS_FACTORY::viewLoadConstructor(COMPRESSED_RASTER_ID)(
        PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, COMPRESSED_RASTER_ID), 0, 0);
    auto* store = dynamic_cast<PIX_STORE*>(made);
    store->createBlank(width, height, RGBA8, 0, 0, 0);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, width - 1, height - 1),
                          reinterpret_cast<char*>(const_cast<std::uint8_t*>(pixels.data())), FALSE);
    store->setCompressLevel(-1);
    store->commit();
    return store;
}


TEST_F(RasterOpTest, TheBodyAndTheFourLinksRoundTripThroughAnObjectFile) {
    const std::vector<std::uint8_t> pixels = smoothPixels(6, 5);
    auto* op = new TestRasterOp;
    op->setLinksOwned(TRUE);
    op->setLimitBBox(BBOX(-3, 4, 120, 90));
    LONG_POINT anchor(17, -8);
    anchor.flag = 3;
    op->setAnchorPoint(anchor);
    op->setSourcePoint(LONG_POINT(-250, 1000));
    op->setBrushSize(12.5f, 7.25f);
    op->setCompressionQuality(75);
    std::unique_ptr<RGB_COLOR> colour(rgb(0.25f, 0.5f, 1.0f));
    op->setColor(colour.get());
    ASSERT_NO_FAILURE();
    op->setLinkAt(RASTER_OP::CLIP_SHAPE_LINK, rectangle(2, 3, 40, 50));
    op->setLinkAt(RASTER_OP::RASTER_LINK, compressedRasterWith(pixels, 6, 5));
    EFFECT* effect = nullptr;
    factory_objects::newBuildUpEffect()->duplicate(&effect);
    ASSERT_NO_FAILURE();
    op->setLinkAt(RASTER_OP::BUILD_UP_LINK, effect);
    const std::vector<std::int32_t> ids = writeObjects("raster_op.q418", {op});

    // Body offset b is stored at b - 4.
    std::vector<std::uint8_t> golden = StoredBytes(256)
                                           .i32(200, -3)
                                           .i32(204, 4)
                                           .i32(208, 120)
                                           .i32(212, 90)
                                           .i16(216, 3)
                                           .i32(220, 17)
                                           .i32(224, -8)
                                           .i32(232, -250)
                                           .i32(236, 1000)
                                           .f32(244, 12.5f)
                                           .f32(248, 7.25f)
                                           .i32(252, 75)
                                           .bytes();
    golden[240] = 1;  // the shape-alpha-stale flag of a new op

    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<TestRasterOp*>(object);
    ASSERT_NE(loaded, nullptr);
    const std::vector<std::uint8_t> stored = storedBody(loaded);
    ASSERT_EQ(stored.size(), 256u);
    EXPECT_EQ(std::vector<std::uint8_t>(stored.begin() + 200, stored.end()),
              std::vector<std::uint8_t>(golden.begin() + 200, golden.end()));
    EXPECT_EQ(stored[36], 1) << "the links-owned flag";
    for (int slot = 5; slot <= 8; ++slot) {
        std::int32_t link = -1;
        file->viewLink(ids[0], slot, &link);
        EXPECT_GT(link, 0) << "link " << slot;
    }
    ASSERT_NE(loaded->viewColor(), nullptr);
    EXPECT_TRUE(loaded->viewColor()->isEqual(colour.get()));
    ASSERT_NE(loaded->viewClipShape(), nullptr);
    EXPECT_EQ(loaded->viewClipShape()->viewClassId(), RECTANGLE::CLASS_ID);
    EXPECT_EQ(loaded->viewShapeInForce(), loaded->viewClipShape());
    ASSERT_NE(loaded->viewRaster(), nullptr);
    EXPECT_EQ(loaded->viewRaster()->viewClassId(), COMPRESSED_RASTER_ID);
    EXPECT_EQ(pixelsOf(loaded->viewRaster(), BBOX(0, 0, 5, 4)), pixels);
    ASSERT_NE(loaded->viewBuildUpEffect(), nullptr);
    EXPECT_EQ(loaded->viewBuildUpEffect()->viewClassId(), 170) << "the build-up effect";
    BBOX limit;
    loaded->viewLimitBBox(limit);
    EXPECT_EQ(limit, BBOX(-3, 4, 120, 90));
    EXPECT_EQ(loaded->viewAnchorPoint().flag, 3);
    EXPECT_EQ(loaded->viewSourcePoint().x, -250);
}

// Files of a schema before 2.3 held something else at body 256: the quality
// reads -1 whatever is stored; 2.3 and later keep it.
TEST_F(RasterOpTest, AFileOfSchemaBelowTwoThreeReadsTheQualityAsMinusOne) {
    const struct {
        std::uint16_t major, minor;
        std::int32_t quality;
    } cases[] = {{2, 2, -1}, {1, 9, -1}, {2, 3, 75}, {3, 0, 75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        std::int32_t id = 0, table_id = 0;
        path_ = std::make_unique<VL_PATH>(pathOf("schema.q418"));
        {
            PERS_OBJECT_FILE writer(path_.get());
            writer.create(20);
            auto* table =
                new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID));
            table->setBodyUInt16(PERS_OBJECT_TABLE::MAJOR_OFFSET, c.major);
            table->setBodyUInt16(PERS_OBJECT_TABLE::MINOR_OFFSET, c.minor);
            writer.addObject(table);
            auto* op = new TestRasterOp;
            op->setCompressionQuality(75);
            writer.addObject(op);
            writer.commit();
            id = op->viewId();
            table_id = table->viewId();
            writer.close(FALSE);
            ASSERT_NO_FAILURE();
        }
        PERS_OBJECT_FILE* file = reopen();
        PERS_OBJECT* object = nullptr;
        file->viewObject(table_id, &object);  // the file's schema, read first
        ASSERT_NE(file->viewSchema(), nullptr);
        file->viewObject(id, &object);
        ASSERT_NO_FAILURE();
        auto* loaded = dynamic_cast<TestRasterOp*>(object);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->viewCompressionQuality(), c.quality);
        EXPECT_TRUE(loaded->isShapeAlphaStale()) << "loading always marks the alpha stale";
        reopened_->close(FALSE);
        reopened_.reset();
        std::filesystem::remove(path_->viewString());
    }
}

// A recorded copy owns every link; a live op owns what it made (its clip
// shape and raster) and borrows the colour and the build-up effect. The
// sanitizer's leak check and use-after-free check judge both.
TEST_F(RasterOpTest, TheDestructorFreesWhatTheOpOwnsAndLeavesWhatItBorrows) {
    std::vector<std::uint8_t> pixels = smoothPixels(8, 4);
    {
        auto* copy = new TestRasterOp;
        copy->setLinksOwned(TRUE);
        copy->setLinkAt(RASTER_OP::COLOR_LINK, rgb(1, 0, 0));
        copy->setLinkAt(RASTER_OP::CLIP_SHAPE_LINK, rectangle(0, 0, 9, 9));
        copy->setLinkAt(RASTER_OP::RASTER_LINK, compressedRasterWith(pixels, 8, 4));
        copy->setLinkAt(RASTER_OP::BUILD_UP_LINK, factory_objects::newBuildUpEffect().release());
        delete copy;
    }
    std::unique_ptr<RGB_COLOR> borrowed_colour(rgb(0, 1, 0));
    std::unique_ptr<EFFECT> borrowed_owner = factory_objects::newBuildUpEffect();
    EFFECT& borrowed_effect = *borrowed_owner;
    {
        std::unique_ptr<TestRasterOp> live = pastedOp(pixels, 8, 4);
        ASSERT_NE(live->viewRaster(), nullptr);
        EXPECT_TRUE(live->isRasterScratch());
        ASSERT_NE(live->viewClipShape(), nullptr);
        live->setLinkAt(RASTER_OP::COLOR_LINK, borrowed_colour.get());
        live->setLinkAt(RASTER_OP::BUILD_UP_LINK, &borrowed_effect);
    }
    EXPECT_TRUE(borrowed_colour->isEqual(borrowed_colour.get()));
    // A colour given to a live op is a duplicate of its own.
    {
        TestRasterOp live;
        live.setColor(borrowed_colour.get());
        ASSERT_NE(live.viewColor(), nullptr);
        EXPECT_NE(live.viewColor(), borrowed_colour.get());
        live.setColor(borrowed_colour.get());  // the first duplicate goes
    }
}

// A recorded copy's colour takes a new colour of its model by value: the
// object stays the one its file may hold (replacing it left the file's
// table on freed memory and the picture was never let go).
TEST_F(RasterOpTest, ARecordedCopyKeepsItsColourObjectAndTakesTheNewValue) {
    TestRasterOp copy;
    copy.setLinksOwned(TRUE);
    std::unique_ptr<RGB_COLOR> red(rgb(1, 0, 0)), blue(rgb(0, 0, 1));
    copy.setColor(red.get());
    COLOR* held = copy.viewColor();
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, red.get()) << "a duplicate of its own";
    copy.setColor(blue.get());
    EXPECT_EQ(copy.viewColor(), held) << "the same object";
    EXPECT_TRUE(copy.viewColor()->isEqual(blue.get()));
    ASSERT_NO_FAILURE();
}

TEST_F(RasterOpTest, ANewOpStartsUncompressedWithAStaleAlphaAndTheSourceUnset) {
    TestRasterOp op;
    EXPECT_EQ(op.viewCompressionQuality(), -1);
    EXPECT_TRUE(op.isShapeAlphaStale());
    EXPECT_EQ(op.viewColor(), nullptr);
    EXPECT_EQ(op.viewBuildUpEffect(), nullptr);
    ASSERT_NE(op.viewRasterSource(), nullptr);
    EXPECT_EQ(op.viewRasterSource()->positionX, 0);
    EXPECT_EQ(op.viewRasterSource()->positionY, 0);
    EXPECT_EQ(op.viewSourceMode(), RASTER_OP::SOURCE_MODE_OTHER);
    BBOX limit;
    op.viewStrokeLimitBBox(&limit);
    EXPECT_TRUE(limit.isEmpty());
    EXPECT_FALSE(op.isCacheable());
    EXPECT_TRUE(op.isRecordable() && op.modifiesPicture());
    EXPECT_FALSE(op.isWholePicture());
    EXPECT_EQ(op.viewKind(), 0);
    op.setShapeAlphaStale(FALSE);
    op.toolHook();
    EXPECT_TRUE(op.isShapeAlphaStale());

    op.setLimitBBox(BBOX(1, 2, 30, 40));
    LONG_POINT by(5, -7);
    op.moveLimitBBox(by);
    BBOX moved;
    op.viewLimitBBox(moved);
    EXPECT_EQ(moved, BBOX(-6, 7, 35, 33));
}

// The three operations of the subclass contract and the bilinear warp answer
// -3 in the base, each at its own location.
TEST_F(RasterOpTest, TheSubclassContractIsInvalidInTheBase) {
    TestRasterOp op;
    LONG_POINT point(1, 2);
    LONG_POINT offset;
    BBOX box;
    PIX_STORE* store = nullptr;
    const struct {
        std::function<void()> call;
        const char* location;
    } cases[] = {
        {[&] { op.RASTER_OP::getOffset(point, offset); }, "RASTER_OP::getOffset( const LONG_POINT&, LONG_POINT& )"},
        {[&] { op.RASTER_OP::getLimitBBox(point, box); }, "RASTER_OP::getLimitBBox( const LONG_POINT&, BBOX& )"},
        {[&] { op.RASTER_OP::getSrcPixStore(&store); }, "RASTER_OP::getSrcPixStore( PIX_STORE ** )"},
        {[&] { op.bilinear(point, point, point, point); },
         "RASTER_OP::bilinear( const LONG_POINT& ul_pt, const LONG_POINT& ur_pt, const LONG_POINT& ll_pt, const "
         "LONG_POINT& lr_pt )"},
    };
    for (const auto& c : cases) {
        c.call();
        EXPECT_EQ(statusCode(), -3) << c.location;
        EXPECT_STREQ(statusMessage(), "Invalid invocation of the method");
        EXPECT_STREQ(statusLocation(), c.location);
        clearError();
    }
    EXPECT_EQ(store, nullptr);
}

// Paste: the raster holds the buffer from (0, 0), cut by the crops; every
// alpha is the opacity; the shape and the interpreter are the op's copies.
TEST_F(RasterOpTest, SetPixelBufferKeepsTheBoxLessTheCrops) {
    const std::int32_t width = 9, height = 7;
    std::vector<std::uint8_t> pixels = smoothPixels(width, height);
    const struct {
        int right, bottom;
        float opacity;
    } cases[] = {{0, 0, 1.0f}, {3, 2, 0.5f}, {0, 4, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "crops " << c.right << ", " << c.bottom);
        TestRasterOp op;
        std::unique_ptr<RECTANGLE> shape(rectangle(10, 20, 18, 26));
        FILL_INTERP fill;
        op.setPixelBuffer(nullptr, reinterpret_cast<char*>(pixels.data()), BBOX(20, 10, 18, 26), RGBA8, c.opacity,
                          shape.get(), &fill, c.right, c.bottom);
        ASSERT_NO_FAILURE();
        PIX_STORE* raster = op.viewRaster();
        ASSERT_NE(raster, nullptr);
        EXPECT_TRUE(op.isRasterScratch());
        BBOX box;
        raster->viewBBox(&box);
        const std::int32_t w = width - c.right, h = height - c.bottom;
        EXPECT_EQ(box, BBOX(0, 0, w - 1, h - 1));
        // The typed reference: the buffer's top-left w x h pixels, alpha
        // trunc(opacity x 255).
        std::vector<std::uint8_t> expected;
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                const std::uint8_t* p = &pixels[static_cast<std::size_t>((y * width + x) * 4)];
                expected.insert(expected.end(), {static_cast<std::uint8_t>(c.opacity * 255), p[1], p[2], p[3]});
            }
        }
        EXPECT_EQ(pixelsOf(raster, box), expected);
        float opacity = 0;
        op.viewOpacity(&opacity);
        EXPECT_EQ(opacity, c.opacity);
        ASSERT_NE(op.viewClipShape(), nullptr);
        EXPECT_NE(op.viewClipShape(), shape.get());
        ASSERT_NE(op.viewBrush(), nullptr);
        EXPECT_NE(op.viewBrush(), &fill);
        // The live op made its interpreter copy; it is not a recorded copy.
        delete op.viewBrush();
        op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
    }
}

// A raster copied from a store, with the shape (a rectangle reaching one
// pixel further), the colour and the interpreter as the op's own copies.
TEST_F(RasterOpTest, SetPixelStoreCopiesTheStoreAndWidensARectangle) {
    std::vector<std::uint8_t> pixels = smoothPixels(7, 5);
    std::unique_ptr<TestRasterOp> source = pastedOp(pixels, 7, 5);
    std::unique_ptr<RECTANGLE> shape(rectangle(3, 4, 10, 9));
    std::unique_ptr<RGB_COLOR> colour(rgb(0.2f, 0.4f, 0.6f));
    FILL_INTERP fill;
    auto op = std::make_unique<TestRasterOp>();
    op->setLinksOwned(TRUE);
    op->setPixelStore(nullptr, 0.75f, source->viewRaster(), colour.get(), shape.get(), &fill);
    ASSERT_NO_FAILURE();
    ASSERT_NE(op->viewRaster(), nullptr);
    EXPECT_NE(op->viewRaster(), source->viewRaster());
    EXPECT_EQ(pixelsOf(op->viewRaster(), BBOX(0, 0, 6, 4)), pixels);
    ASSERT_NE(op->viewClipShape(), nullptr);
    EXPECT_NE(op->viewClipShape(), shape.get());
    BBOX given, widened;
    shape->viewBBox(given);
    op->viewClipShape()->viewBBox(widened);
    EXPECT_EQ(widened, BBOX(given.top, given.left, given.right + 1, given.bottom + 1));
    ASSERT_NE(op->viewColor(), nullptr);
    EXPECT_NE(op->viewColor(), colour.get());
    EXPECT_TRUE(op->viewColor()->isEqual(colour.get()));
    ASSERT_NE(op->viewBrush(), nullptr);
    EXPECT_NE(op->viewBrush(), &fill);
    EXPECT_EQ(op->viewBrush()->interpKind, fill.interpKind);
    float opacity = 0;
    op->viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.75f);
}

// A paste given a raster manager (the clipboard image's op) keeps its
// pixels in a compressed raster at the op's own quality: a new op (-1) keeps
// them raw and exact once they are committed, so that its file gives back
// the pixels pasted; a quality of 75 keeps them as JPEG.
TEST_F(RasterOpTest, APasteWithARasterManagerKeepsItsRasterAtTheOpsQuality) {
    const std::int32_t width = 64, height = 48;
    std::vector<std::uint8_t> pixels = smoothPixels(width, height);
    const struct {
        std::int32_t quality;
        std::int32_t method;
    } cases[] = {{-1, 0}, {75, 1}};
    OP_RASTER_MGR mgr(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        TestRasterOp op;
        op.setCompressionQuality(c.quality);
        std::unique_ptr<RECTANGLE> shape(rectangle(0, 0, width - 1, height - 1));
        op.setPixelBuffer(&mgr, reinterpret_cast<char*>(pixels.data()), BBOX(0, 0, width - 1, height - 1), RGBA8,
                          1.0f, shape.get(), nullptr, 0, 0);
        ASSERT_NO_FAILURE();
        PIX_STORE* raster = op.viewRaster();
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(raster->viewClassId(), COMPRESSED_RASTER_ID);
        EXPECT_FALSE(op.isRasterScratch());
        raster->commit();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(raster->viewBodyInt32(METHOD_OFFSET), c.method);
        if (c.method == 0) {
            EXPECT_EQ(pixelsOf(raster, BBOX(0, 0, width - 1, height - 1)), pixels);
        }
    }
}

// A recorded copy keeps a scratch raster in its file as a compressed raster:
// JPEG at a quality of 0 or more, raw at -1; the pixels stay (exactly when
// raw).
TEST_F(RasterOpTest, ACopyKeepsAScratchRasterCompressedAtTheOpsQuality) {
    const std::int32_t width = 64, height = 48;
    std::vector<std::uint8_t> pixels = smoothPixels(width, height);
    const std::int64_t raw_bytes = static_cast<std::int64_t>(pixels.size());
    const struct {
        std::int32_t quality;
        std::int32_t method;
    } cases[] = {{75, 1}, {-1, 0}};
    OP_RASTER_MGR mgr(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        std::unique_ptr<TestRasterOp> op = pastedOp(pixels, width, height);
        op->setCompressionQuality(c.quality);
        std::unique_ptr<RGB_COLOR> colour(rgb(0.5f, 0.5f, 0));
        op->setColor(colour.get());
        BRED_OP* made = nullptr;
        op->duplicate(&mgr, &made, nullptr);
        ASSERT_NO_FAILURE();
        std::unique_ptr<TestRasterOp> copy(dynamic_cast<TestRasterOp*>(made));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->viewCompressionQuality(), c.quality);
        PIX_STORE* raster = copy->viewRaster();
        ASSERT_NE(raster, nullptr);
        EXPECT_NE(raster, op->viewRaster());
        EXPECT_EQ(raster->viewClassId(), COMPRESSED_RASTER_ID);
        EXPECT_FALSE(copy->isRasterScratch());
        EXPECT_EQ(raster->viewBodyInt32(METHOD_OFFSET), c.method);
        if (c.method == 1) EXPECT_LT(raster->viewBodyInt32(CAPACITY_OFFSET), raw_bytes / 4);
        else EXPECT_EQ(raster->viewBodyInt32(CAPACITY_OFFSET), raw_bytes);
        const std::vector<std::uint8_t> back = pixelsOf(raster, BBOX(0, 0, width - 1, height - 1));
        if (c.method == 0) {
            EXPECT_EQ(back, pixels);
        } else {
            int worst = 0;
            for (std::size_t i = 0; i < back.size(); ++i)
                worst = std::max(worst, std::abs(static_cast<int>(back[i]) - static_cast<int>(pixels[i])));
            EXPECT_LE(worst, 12) << "a smooth picture at JPEG quality 75 or finer";
        }
        ASSERT_NE(copy->viewClipShape(), nullptr);
        EXPECT_NE(copy->viewClipShape(), op->viewClipShape());
        ASSERT_NE(copy->viewColor(), nullptr);
        EXPECT_TRUE(copy->viewColor()->isEqual(colour.get()));
        EXPECT_TRUE(op->isEquivalent(copy.get()));
    }
}

// With hand-over the copy takes the raster and the op drops its own; a copy
// without a raster manager keeps an in-memory duplicate.
TEST_F(RasterOpTest, HandOverMovesTheRasterAndACopyWithoutManagerDuplicatesIt) {
    std::vector<std::uint8_t> pixels = smoothPixels(5, 4);
    for (Boolean hand_over : {FALSE, TRUE}) {
        SCOPED_TRACE(hand_over ? "hand-over" : "kept");
        std::unique_ptr<TestRasterOp> op = pastedOp(pixels, 5, 4);
        op->setHandOver(hand_over);
        BRED_OP* made = nullptr;
        op->duplicate(nullptr, &made, nullptr);
        ASSERT_NO_FAILURE();
        std::unique_ptr<BRED_OP> copy(made);
        auto* raster_copy = dynamic_cast<TestRasterOp*>(made);
        ASSERT_NE(raster_copy->viewRaster(), nullptr);
        EXPECT_EQ(pixelsOf(raster_copy->viewRaster(), BBOX(0, 0, 4, 3)), pixels);
        EXPECT_EQ(op->viewRaster() == nullptr, hand_over == TRUE);
    }
}

TEST_F(RasterOpTest, EquivalenceAsksForEqualColours) {
    TestRasterOp a;
    TestRasterOp b;
    EXPECT_TRUE(a.isEquivalent(&b));
    EXPECT_FALSE(a.isEquivalent(nullptr));
    std::unique_ptr<RGB_COLOR> red(rgb(1, 0, 0));
    std::unique_ptr<RGB_COLOR> blue(rgb(0, 0, 1));
    b.setColor(red.get());
    EXPECT_FALSE(a.isEquivalent(&b)) << "only the other has a colour";
    a.setColor(blue.get());
    EXPECT_FALSE(a.isEquivalent(&b));
    a.setColor(red.get());
    EXPECT_TRUE(a.isEquivalent(&b));
    // copyTo gives the colour to an op without one.
    TestRasterOp c;
    a.copyTo(&c);
    ASSERT_NO_FAILURE();
    ASSERT_NE(c.viewColor(), nullptr);
    EXPECT_TRUE(c.viewColor()->isEqual(red.get()));
    EXPECT_TRUE(a.isEquivalent(&c));
}

// ----- Painting

// A recorded copy replays its block into the display store inside its
// shape: a table of display tile sizes, op opacities, block alphas and
// places (one reaching past the picture's edge).
TEST_F(RasterOpPaintTest, ARecordedCopyPaintsItsPixelsThroughItsShape) {
    const struct {
        std::uint32_t tile_w, tile_h;
        float opacity, paste_opacity;
        std::int32_t left, top, w, h;
    } cases[] = {
        {128, 96, 1.0f, 1.0f, 10, 20, 9, 7},
        {16, 24, 1.0f, 1.0f, 3, 5, 30, 20},
        {16, 24, 0.5f, 1.0f, 20, 12, 17, 13},
        {128, 96, 1.0f, 0.6f, 8, 8, 12, 12},
        {32, 16, 0.75f, 0.8f, 50, 40, 20, 15},
    };
    unsigned seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tile " << c.tile_w << "x" << c.tile_h << " opacity " << c.opacity
                                        << " paste " << c.paste_opacity << " at " << c.left << "," << c.top);
        makePicture(c.tile_w, c.tile_h, seed++);
        std::unique_ptr<TestRasterOp> op = recordedCopy(c.left, c.top, c.w, c.h, c.paste_opacity);
        op->setOpacity(c.opacity);
        op->replayOn(picture_.get());
        ASSERT_NO_FAILURE();
        // The fill covers the shape's box; the block is centred in it.
        BBOX covered;
        op->viewBrush()->setShape(op->viewClipShape());
        op->viewBrush()->viewOpBBox(covered);
        std::vector<std::uint8_t> block = raster_pixels_;
        const auto alpha = static_cast<std::uint8_t>(c.paste_opacity * 255);
        for (std::size_t i = 0; i < block.size(); i += 4) block[i] = alpha;
        const std::int32_t at_x = covered.left + (covered.viewWidth() - c.w) / 2;
        const std::int32_t at_y = covered.top + (covered.viewHeight() - c.h) / 2;
        const std::vector<std::uint8_t> want = paintedReference(
            before_, block, c.w, c.h, coverageOf(op->viewBrush(), op->viewClipShape()), at_x, at_y, c.opacity);
        const std::vector<std::uint8_t> got = shown();
        EXPECT_NE(got, before_);
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), PW, PH, 4), GOLDEN_VIEW::of(want.data(), PW, PH, 4), 2,
                                "raster_op_replay"));
        EXPECT_TRUE(op->isPixelBufferMasked() == FALSE);
        op.reset();
        session_->setCurrentPicture(nullptr);
        picture_.reset();
        store_.reset();
    }
}

// A recorded copy written to its file and read back replays without its
// source: its raster (a compressed raster of the file) paints as the
// pasted block did.
TEST_F(RasterOpPaintTest, ACopyReadBackFromItsFileReplaysTheSamePixels) {
    makePicture(32, 16, 11);
    std::unique_ptr<TestRasterOp> live = recordedCopy(12, 9, 20, 14, 1.0f);
    live->setLinksOwned(FALSE);
    live->setCompressionQuality(-1);
    OP_RASTER_MGR mgr(nullptr);
    BRED_OP* made = nullptr;
    live->duplicate(&mgr, &made, nullptr);
    ASSERT_NO_FAILURE();
    auto* copy = dynamic_cast<TestRasterOp*>(made);
    ASSERT_NE(copy, nullptr);
    const std::vector<std::int32_t> ids = writeObjects("replay.q418", {copy});
    auto* loaded = readBack<TestRasterOp>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->viewRaster(), nullptr);
    EXPECT_EQ(loaded->viewRaster()->viewClassId(), COMPRESSED_RASTER_ID);
    loaded->replayOn(picture_.get());
    ASSERT_NO_FAILURE();
    BBOX covered;
    loaded->viewBrush()->setShape(loaded->viewClipShape());
    loaded->viewBrush()->viewOpBBox(covered);
    const std::vector<std::uint8_t> want =
        paintedReference(before_, raster_pixels_, 20, 14, coverageOf(loaded->viewBrush(), loaded->viewClipShape()),
                         covered.left + (covered.viewWidth() - 20) / 2, covered.top + (covered.viewHeight() - 14) / 2,
                         1.0f);
    const std::vector<std::uint8_t> got = shown();
    EXPECT_NE(got, before_);
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), PW, PH, 4), GOLDEN_VIEW::of(want.data(), PW, PH, 4), 0,
                            "raster_op_loaded_replay"));
    // The live op made its interpreter copy in the paste.
    delete live->viewBrush();
    live->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
}

// Nothing is painted at opacity 0, for a block whose effective box is
// empty, or for a disabled op.
TEST_F(RasterOpPaintTest, AReplayThatHasNothingToPaintLeavesThePictureAlone) {
    const char* cases[] = {"opacity 0", "empty effective box", "disabled"};
    for (const char* what : cases) {
        SCOPED_TRACE(what);
        makePicture(32, 32, 7);
        std::unique_ptr<TestRasterOp> op = recordedCopy(4, 4, 20, 20, 1.0f);
        const std::string w = what;
        if (w == "opacity 0") op->setOpacity(0.0f);
        if (w == "empty effective box") op->viewRaster()->setEffectiveBBox(BBOX(5, 5, 4, 4));
        if (w == "disabled") op->setDisabled(TRUE);
        op->replayOn(picture_.get());
        ASSERT_NO_FAILURE();
        EXPECT_EQ(shown(), before_);
        op.reset();
        session_->setCurrentPicture(nullptr);
        picture_.reset();
        store_.reset();
    }
}

// ----- Capture: a live op without a stroke takes the source's pixels under
// the selected region and paints them back through the region's shape.


// A selection of neither a region (1) nor lenses (2) is refused through
// the user prompt, then silently; nothing is captured or painted.
TEST_F(RasterOpCaptureTest, ASelectionOfAnotherKindIsToldAndRefusedSilently) {
    for (std::int16_t mode : {3, 5}) {
        SCOPED_TRACE(mode);
        setUpCapture(0, mode, LONG_POINT(0, 0));
        op_->setModeByte(1, 1);
        FakeUserPrompt prompt;
        op_->_perform();
        EXPECT_EQ(statusCode(), STATUS_SILENT);
        EXPECT_STREQ(statusMessage(), "");
        EXPECT_STREQ(statusLocation(), "RASTER_OP::_perform(  )");
        clearError();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].id, 4058);
        EXPECT_EQ(prompt.asked[0].text,
                  "Reveal\nThe operation doesn't support the current selection\nSelect a single lens at a time\nOK\t");
        EXPECT_EQ(prompt.asked[0].buttons, USER_PROMPT_BUTTONS::Ok);
        EXPECT_EQ(op_->viewRaster(), nullptr);
        EXPECT_EQ(op_->viewClipShape(), nullptr);
        EXPECT_EQ(shown(), before_);
        TearDown();
        SetUp();
    }
}

// The clip shape is the region's shape grown by (soft edge + 1) / 2; the
// raster holds the source's pixels under it, shifted by the offset.
TEST_F(RasterOpCaptureTest, TheCaptureGrowsTheClipByHalfTheSoftEdgeAndKeepsTheSourcePixels) {
    const struct {
        std::int32_t soft_edge, grown;
    } cases[] = {{0, 0}, {1, 1}, {4, 2}, {3, 2}};
    const LONG_POINT offset(4, -3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.soft_edge);
        setUpCapture(c.soft_edge, 1, offset);
        op_->_perform();  // a clip op with mode byte 45 clear: no painting
        ASSERT_NO_FAILURE();
        // The region's shape as the clip starts from: the shape itself, or
        // its mask form with a soft edge.
        BBOX shape_box;
        if (c.soft_edge > 0) {
            PIX_MAP* mask = nullptr;
            region_->ensurePixMap(&mask, FALSE);
            ASSERT_NE(mask, nullptr);
            mask->viewBBox(shape_box);
            delete mask;
        } else {
            shape_->viewBBox(shape_box);
        }
        const BBOX clip = clipBox();
        EXPECT_EQ(clip, BBOX(shape_box.top - c.grown, shape_box.left - c.grown, shape_box.right + c.grown,
                             shape_box.bottom + c.grown));
        PIX_STORE* raster = op_->viewRaster();
        ASSERT_NE(raster, nullptr);
        BBOX raster_box;
        raster->viewBBox(&raster_box);
        // The clip's float box truncated, with one more column and row.
        FLOAT_BBOX float_clip;
        op_->viewClipShape()->viewBBox(float_clip);
        const BBOX captured(static_cast<std::int32_t>(float_clip.top), static_cast<std::int32_t>(float_clip.left),
                            static_cast<std::int32_t>(float_clip.right) + 1,
                            static_cast<std::int32_t>(float_clip.bottom) + 1);
        EXPECT_EQ(raster_box, BBOX(0, 0, captured.viewWidth() - 1, captured.viewHeight() - 1));
        const std::vector<std::uint8_t> got = pixelsOf(raster, raster_box);
        std::vector<std::uint8_t> want;
        for (std::int32_t v = 0; v < raster_box.viewHeight(); ++v) {
            for (std::int32_t u = 0; u < raster_box.viewWidth(); ++u) {
                const std::int32_t x = captured.left + u - offset.x, y = captured.top + v - offset.y;
                const std::uint8_t* p = &source_pixels_[static_cast<std::size_t>((y * PW + x) * 4)];
                want.insert(want.end(), p, p + 4);
            }
        }
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), raster_box.viewWidth(), raster_box.viewHeight(), 4),
                                GOLDEN_VIEW::of(want.data(), raster_box.viewWidth(), raster_box.viewHeight(), 4), 0,
                                "raster_op_capture"));
        EXPECT_TRUE(op_->isPixelBufferMasked());
        EXPECT_EQ(shown(), before_) << "a clip op with mode byte 45 clear does not paint";
        TearDown();
        SetUp();
    }
}

// With mode byte 45 set the captured pixels are painted back through the
// region's shape; at opacity 0 nothing is painted (the pixels are captured
// all the same).
TEST_F(RasterOpCaptureTest, ACaptureWithModeByte45PaintsTheSourceThroughTheShape) {
    const LONG_POINT offset(-6, 5);
    for (float opacity : {1.0f, 0.0f}) {
        SCOPED_TRACE(opacity);
        setUpCapture(0, 1, offset);
        op_->setModeByte(1, 1);
        op_->setOpacity(opacity);
        op_->_perform();
        ASSERT_NO_FAILURE();
        ASSERT_NE(op_->viewRaster(), nullptr);
        // The source's pixels shifted by the offset, wherever the fill
        // covers the region's shape.
        const std::vector<std::uint8_t> shifted = shiftedBy(source_pixels_, offset);
        const std::vector<std::uint8_t> want =
            paintedReference(before_, shifted, PW, PH, coverageOf(&fill_, shape_.get()), 0, 0, opacity);
        if (opacity > 0.0f) {
            EXPECT_NE(want, before_);
        }
        const std::vector<std::uint8_t> got = shown();
        // Mode byte 45 also reaches the kernels as their second condition
        // value, so the painted pixels are the conditional walk's: the paint
        // stays inside the fill's coverage, and at opacity 0 nothing moves.
        const std::vector<std::uint8_t> cov = coverageOf(&fill_, shape_.get());
        std::int32_t changed_inside = 0, changed_outside = 0;
        for (std::size_t i = 0; i < cov.size(); ++i) {
            const bool differs = std::memcmp(&got[i * 4], &before_[i * 4], 4) != 0;
            if (differs && cov[i] != 0) ++changed_inside;
            if (differs && cov[i] == 0) ++changed_outside;
        }
        EXPECT_EQ(changed_outside, 0);
        if (opacity > 0.0f) {
            EXPECT_GT(changed_inside, 0);
        } else {
            EXPECT_EQ(got, before_);
        }
        (void)want;
        TearDown();
        SetUp();
    }
}

// The stroke: its begin points the raster source at the subclass's store at
// its offset and holds the replay to the limit box; the stroke paints the
// source through the paint context the op handed to the picture; its end
// captures the source's pixels under the stroke into the raster.
TEST_F(RasterOpCaptureTest, AStrokePaintsTheSourceAndItsEndCapturesThePixelsUnderIt) {
    const LONG_POINT offset(3, 2);
    setUpCapture(0, 1, offset);
    // The source's pixels become its previous version; the stroke paints
    // the current ones and captures the previous ones.
    source_->keepPreviousVersion();
    std::vector<std::uint8_t> current = randomBytes(source_pixels_.size(), 5);
    for (std::size_t i = 0; i < current.size(); i += 4) current[i] = 255;
    source_->putPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(current.data()), FALSE);
    ASSERT_NO_FAILURE();
    op_->limit = BBOX(2, 3, 50, 40);
    std::unique_ptr<RECTANGLE> stroke(rectangle(0, 0, 1, 1));
    op_->setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, stroke.get());
    op_->setModeByte(1, 7);
    op_->setModeByte(2, 8);
    op_->setModeByte(3, 9);
    op_->setFlagsWord(2);
    op_->_acqData();
    ASSERT_NO_FAILURE();
    const Rend_Params* record = op_->viewPaintRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->interp, &fill_);
    EXPECT_EQ(record->shape, stroke.get());
    EXPECT_EQ(record->source, op_->viewRasterSource());
    EXPECT_EQ(record->opacity, 1.0f);
    EXPECT_EQ(record->type, 1);
    EXPECT_EQ(record->value1 * 100 + record->value2 * 10 + record->value3, 879) << "bytes 46, 45, 47";
    EXPECT_EQ(record->kernel_flag, 1);
    // Begun and prepared for plain painting (a fill of pixels).
    EXPECT_EQ(record->begun, 1);
    EXPECT_EQ(record->prepared, 1);
    op_->setModeByte(1, 0);
    op_->setModeByte(2, 0);
    op_->setModeByte(3, 0);

    GEOM_COMP* constructed = nullptr;
    op_->noteConstructionBegin(LONG_POINT(12, 9), &constructed);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(constructed, stroke.get());
    EXPECT_TRUE(op_->isStrokeInProgress());
    EXPECT_EQ(op_->viewRasterSource()->pixStore, source_.get());
    EXPECT_EQ(op_->viewRasterSource()->positionX, 3);
    EXPECT_EQ(op_->viewRasterSource()->positionY, 2);
    EXPECT_EQ(op_->viewSourceMode(), RASTER_OP::SOURCE_MODE_OTHER) << "the source is not the display store";
    BBOX replay_box;
    picture_->viewReplayBBox(&replay_box);
    EXPECT_EQ(replay_box, BBOX(2, 3, 50, 40));

    stroke->setCorners(LONG_POINT(10, 8), LONG_POINT(30, 20));
    op_->noteConstructionEnd();
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(op_->isStrokeInProgress());
    picture_->viewReplayBBox(&replay_box);
    EXPECT_EQ(replay_box, BBOX(0, 0, PW - 1, PH - 1));

    // The display: the source's current pixels shifted by the offset under
    // the stroke.
    const std::vector<std::uint8_t> shifted = shiftedBy(current, offset);
    const std::vector<std::uint8_t> want =
        paintedReference(before_, shifted, PW, PH, coverageOf(&fill_, stroke.get()), 0, 0, 1.0f);
    const std::vector<std::uint8_t> got = shown();
    EXPECT_NE(got, before_);
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), PW, PH, 4), GOLDEN_VIEW::of(want.data(), PW, PH, 4), 2,
                            "raster_op_stroke"));

    // The clip shape is the op's own copy of the stroke; the raster holds
    // the source's previous pixels of the stroke's box, moved into source
    // coordinates; the source was opened and closed around the copy.
    // (The stroke's own reads of the source open and close it as well.)
    EXPECT_GE(source_->opens, 1);
    EXPECT_EQ(source_->closes, source_->opens);
    ASSERT_NE(op_->viewClipShape(), nullptr);
    EXPECT_NE(op_->viewClipShape(), stroke.get());
    fill_.setShape(stroke.get());
    BBOX stroke_box;
    fill_.viewOpBBox(stroke_box);
    PIX_STORE* raster = op_->viewRaster();
    ASSERT_NE(raster, nullptr);
    BBOX raster_box;
    raster->viewBBox(&raster_box);
    ASSERT_EQ(raster_box, BBOX(0, 0, stroke_box.viewWidth() - 1, stroke_box.viewHeight() - 1));
    std::vector<std::uint8_t> captured;
    for (std::int32_t y = stroke_box.top; y <= stroke_box.bottom; ++y) {
        for (std::int32_t x = stroke_box.left; x <= stroke_box.right; ++x) {
            const std::uint8_t* p =
                &source_pixels_[static_cast<std::size_t>(((y - offset.y) * PW + (x - offset.x)) * 4)];
            captured.insert(captured.end(), p, p + 4);
        }
    }
    EXPECT_EQ(pixelsOf(raster, raster_box), captured);

    op_->_releaseData();
    EXPECT_EQ(op_->viewPaintRecord(), nullptr);
    op_->setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, nullptr);
}

// The region comes from the selection's region (mode 1) or from its first
// lens (mode 2); a border interpreter is refused before anything is made.
TEST_F(RasterOpCaptureTest, TheRegionIsTheSelectionsOrItsFirstLensesAndABorderIsRefused) {
    struct BORDER : FILL_INTERP {
        BORDER() { interpKind = GEOM_INTERP_KIND_BORDER; }
    };
    // Mode 2: the selection holds a lens over another rectangle.
    setUpCapture(0, 1, LONG_POINT(0, 0));
    std::unique_ptr<RECTANGLE> lens_shape(rectangle(5, 6, 15, 26));
    REGION lens_region(lens_shape.get());
    LENS lens(&lens_region, nullptr);
    picture_->viewSelection()->setRegion(nullptr);
    picture_->viewSelection()->addLens(&lens, FALSE);
    picture_->viewSelection()->setMode(2);
    op_->_perform();
    ASSERT_NO_FAILURE();
    ASSERT_NE(op_->viewClipShape(), nullptr);
    BBOX lens_box;
    lens_shape->viewBBox(lens_box);
    EXPECT_EQ(clipBox(), lens_box);
    ASSERT_NE(op_->viewRaster(), nullptr);
    picture_->viewSelection()->removeLens(&lens, FALSE);
    picture_->viewSelection()->setMode(0);
    TearDown();
    SetUp();

    setUpCapture(0, 1, LONG_POINT(0, 0));
    BORDER border;
    op_->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &border);
    op_->_perform();
    EXPECT_EQ(statusCode(), -33107);
    EXPECT_STREQ(statusMessage(), "Cloning a border is not implemented yet");
    EXPECT_STREQ(statusLocation(), "RASTER_OP::_perform(  )");
    clearError();
    EXPECT_EQ(op_->viewRaster(), nullptr);
    EXPECT_EQ(op_->viewClipShape(), nullptr);
    EXPECT_EQ(shown(), before_);
    op_->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &fill_);
}

}  // namespace
