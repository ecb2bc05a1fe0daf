// The pattern definition and the pattern fill: the pattern cut from a
// rectangular lens's box, the question for other shapes and the selections
// that make nothing; the fill's copy of the pattern (from the session or a
// given store, raw for files before 2.4), its tile methods painted against
// references typed here, the op without a pattern, and duplicates that own
// their copy.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/foundation/objects/pers_object_table.h"
#include "engine/formats/compressed_raster.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/paint/define_pattern_op.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/pix_types.h"
#include "support/golden_image.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_service_fakes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks, on a small picture held by the session, how a pattern is cut from the selected lens and
// how a stored pattern is painted back. The define tests select shapes, perform the operation
// through an edit window and read the result from the session's source store, which outlives the
// operation. The fill tests hand a store to PATTERN_OP, replay it on the picture with a shape and
// fill set as links, and compare the display pixels exactly. The file tests write the operation,
// reopen the file and look at what was kept. The source store is shared state: a test must empty
// it, or leave a scratch store there for TearDown to delete.
class PatternOpsTest : public ObjectRoundTripTest {
protected:
    // With the 40 x 30 pattern used below, the picture holds four whole repeats across and three
    // down. The doubled 80 x 60 block fits twice across but only one and a half times down, so a
    // block cut off by the picture's edge is covered too.
    static constexpr int W = 160, H = 90;
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        session_->setMessageService(&messages_);
        image_ = randomBytes(std::size_t(W) * H * 4, 21);
        // The first byte of each four is the alpha; random alphas would make the picture partly
        // transparent.
        for (std::size_t i = 0; i < image_.size(); i += 4) image_[i] = 255;
        display_ = storeOf(W, H, RGBA8, image_);
        picture_ = std::make_unique<PICTURE>(W, H);
        picture_->setDisplayStore(display_.get());
        session_->setCurrentPicture(picture_.get());
    }
    void TearDown() override {
        // The source store is read before the session's slot is emptied, since afterwards there
        // would be no pointer left to delete it by.
        PIX_STORE* defined = nullptr;
        session_->viewSrcPixStore(&defined);
        session_->setSrcPixStore(nullptr);
        if (defined && defined != kept_) session_->deleteScratchStore(defined);
        // Taken apart from the outside in: the session lets go of the picture, the picture goes,
        // and only then the display store that it was given as a bare pointer.
        session_->setCurrentPicture(nullptr);
        picture_.reset();
        display_.reset();
        session_->setMessageService(nullptr);
        ObjectRoundTripTest::TearDown();
    }
    // A lens over the shape, selected alone (or added to the selection).
    LENS* lensOf(GEOM_COMP* shape, bool add = false) {
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(shape, "test"), &lens);
        // Cleared after the lens is made and before it is selected, so the new lens ends up alone.
        // With add the earlier selection stays, which is how a test gets two lenses selected.
        if (!add) picture_->viewSelection()->clear(FALSE);
        picture_->viewSelection()->addLens(lens, FALSE);
        return lens;
    }
    // Define performed on the picture; the pattern it left (null: none).
    PIX_STORE* define(Boolean* defined) {
        // The pattern is read from the session and not from the operation, so a run that makes
        // nothing returns the store of an earlier run. A caller therefore has to look at defined
        // as well as at the pointer.
        DEFINE_PATTERN_OP op;
        BRED bred(picture_.get());
        op.performOn(&bred);
        EXPECT_NO_FAILURE();
        *defined = op.viewDefined();
        PIX_STORE* store = nullptr;
        session_->viewSrcPixStore(&store);
        return store;
    }
    // Sums all three lists of the fake, whichever way the message came. Nothing here empties them,
    // so the count grows over a whole test and each expectation is a running total.
    std::size_t boxes() const { return messages_.boxes.size() + messages_.shown.size() + messages_.asked.size(); }

    FakeMessageService messages_;
    Bytes image_;
    StorePtr display_;
    std::unique_ptr<PICTURE> picture_;
    // A store the test deletes itself; TearDown leaves it alone while it is set here.
    PIX_STORE* kept_ = nullptr;
};

TEST_F(PatternOpsTest, ARectangularLensGivesThePixelsOfItsBox) {
    auto* rect = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
    // Fractional corners, set afterwards because create takes whole points. A partly covered pixel
    // counts: columns 20 to 119 make 100 and rows 10 to 59 make 50.
    rect->setCorners(FLOAT_POINT(20.0f, 10.0f), FLOAT_POINT(119.5f, 59.2f));
    lensOf(rect);
    Boolean defined = FALSE;
    PIX_STORE* pattern = define(&defined);
    EXPECT_TRUE(defined);
    EXPECT_EQ(boxes(), 0u) << "a rectangle asks nothing";
    ASSERT_NE(pattern, nullptr);
    BBOX box;
    pattern->viewBBox(&box);
    EXPECT_EQ(box.viewWidth(), 100);
    EXPECT_EQ(box.viewHeight(), 50);
    const Bytes got = pixelsOf(pattern, RGBA8, BBOX(0, 0, 99, 49));
    // Pattern pixel (0, 0) has to be picture pixel (20, 10) and pattern pixel (99, 49) picture
    // pixel (119, 59), with all four bytes equal.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(got[(std::size_t(y) * 100 + x) * 4 + c], image_[(std::size_t(y + 10) * W + x + 20) * 4 + c])
                    << x << ", " << y;
}

TEST_F(PatternOpsTest, OtherShapesAskFirstAndOtherSelectionsMakeNothing) {
    // An ellipse asks 3007: Define Pattern makes its box's pattern.
    auto* ellipse = new ELLIPSE;
    ellipse->setCenterSize(LONG_POINT(50, 40), 40, 30);
    lensOf(ellipse);
    Boolean defined = FALSE;
    PIX_STORE* made = define(&defined);
    EXPECT_TRUE(defined);
    EXPECT_EQ(boxes(), 1u);
    ASSERT_NE(made, nullptr);
    // From here the test answers for this store, because the later runs are compared with its
    // address.
    kept_ = made;
    // Cancel: nothing made, the old pattern kept.
    messages_.answer = false;
    // The same ellipse is still selected, so the question comes again and only the answer differs.
    PIX_STORE* after = define(&defined);
    EXPECT_FALSE(defined);
    EXPECT_EQ(after, made);
    EXPECT_EQ(boxes(), 2u);
    // A rectangle turned by 45 degrees is no longer rectilinear.
    auto* turned = RECTANGLE::create(LONG_POINT(40, 30), LONG_POINT(80, 60));
    // The angle is in radians, a quarter of pi.
    turned->rotate(0.7853982f);
    EXPECT_FALSE(DEFINE_PATTERN_OP::isRectilinear(turned));
    lensOf(turned);
    // The answer is still cancel: this run only shows that the turned rectangle asks, raising the
    // count to 3.
    define(&defined);
    EXPECT_EQ(boxes(), 3u);
    // Two lenses (mode 4): nothing shown, nothing made.
    messages_.answer = true;
    // Joins the turned rectangle in the selection. The answer was set back to yes first, so a
    // missing pattern cannot be put down to a cancel.
    lensOf(RECTANGLE::create(LONG_POINT(1, 1), LONG_POINT(9, 9)), true);
    EXPECT_NE(picture_->viewSelection()->viewMode(), SELECTION_LENSES);
    EXPECT_EQ(define(&defined), made);
    EXPECT_FALSE(defined);
    EXPECT_EQ(boxes(), 3u);
    // Nothing selected: message 4111.
    picture_->viewSelection()->clear(FALSE);
    EXPECT_EQ(define(&defined), made);
    EXPECT_FALSE(defined);
    ASSERT_EQ(boxes(), 4u);
    // The slot is emptied before the store is deleted, so the session never points to a deleted
    // store and TearDown finds nothing to delete a second time.
    session_->setSrcPixStore(nullptr);
    session_->deleteScratchStore(made);
    kept_ = nullptr;
}

// The plane a tile method paints: the pattern (W x H), doubled below and
// beside by the repeat's mirror images, repeated from the picture's origin.
const std::uint8_t* tiledPixel(const Bytes& pattern, int pw, int ph, int method, int x, int y) {
    // Method 1 mirrors downwards, 2 across and 3 both ways; any other value repeats the plain
    // pattern.
    const bool down = method == 1 || method == 3, across = method == 2 || method == 3;
    const int bw = across ? 2 * pw : pw, bh = down ? 2 * ph : ph;
    int bx = x % bw, by = y % bh;
    // Folds the second half of the block back onto the pattern. For a width of 40, column 40 reads
    // 39 and column 79 reads 0, so the edge column stands twice side by side; x = 125 gives 45 in
    // the block and reads 34.
    if (bx >= pw) bx = 2 * pw - 1 - bx;
    if (by >= ph) by = 2 * ph - 1 - by;
    return &pattern[(std::size_t(by) * pw + bx) * 4];
}

TEST_F(PatternOpsTest, EachTileMethodPaintsItsBlockOverThePlane) {
    constexpr int PW = 40, PH = 30;
    Bytes tile = randomBytes(std::size_t(PW) * PH * 4, 5);
    for (std::size_t i = 0; i < tile.size(); i += 4) tile[i] = 255;
    StorePtr pattern = storeOf(PW, PH, RGBA8, tile);
    FILL_INTERP fill;
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(W, H)));
    // The block's width and height for methods 0 to 3, indexed by the method.
    const int sizes[4][2] = {{40, 30}, {40, 60}, {80, 30}, {80, 60}};
    // 7 lies outside the known methods and is expected to behave as 0, hence m below.
    for (int method : {0, 1, 2, 3, 7}) {
        SCOPED_TRACE(method);
        // The picture is put back each round, so pixels painted by the previous method cannot make
        // this one pass.
        display_->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(image_.data()), FALSE);
        PATTERN_OP op;
        op.ChangePattern(pattern.get());
        op.setTileMethod(method);
        ASSERT_NO_FAILURE();
        PIX_STORE* tiled = op.viewTiledPattern();
        ASSERT_NE(tiled, nullptr);
        BBOX tb;
        tiled->viewBBox(&tb);
        const int m = method > 3 ? 0 : method;
        EXPECT_EQ(tb.viewWidth(), sizes[m][0]);
        EXPECT_EQ(tb.viewHeight(), sizes[m][1]);
        if (m == 0) EXPECT_EQ(tiled, op.viewPatternCopy()) << "the pattern itself";
        op.setAcquireFlag(FALSE);
        op.setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, shape.get());
        op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &fill);
        op.replayOn(picture_.get());
        // The links are emptied before op ends: fill lives on the stack and shape has its own
        // owner, and both serve the next round as well.
        op.setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, nullptr);
        op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
        ASSERT_NO_FAILURE();
        Bytes want(std::size_t(W) * H * 4);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::uint8_t* p = tiledPixel(tile, PW, PH, m, x, y);
                std::copy(p, p + 4, &want[(std::size_t(y) * W + x) * 4]);
            }
        const Bytes got = pixelsOf(display_.get(), RGBA8, BBOX(0, 0, W - 1, H - 1));
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), W, H, 4), GOLDEN_VIEW::of(want.data(), W, H, 4), 0,
                                "pattern_tile_method"));
        // A change of the method makes the tiled pattern again.
        op.setTileMethod(m == 3 ? 0 : 3);
        PIX_STORE* again = op.viewTiledPattern();
        ASSERT_NE(again, nullptr);
        again->viewBBox(&tb);
        // From method 3 back to 0 the width drops from 80 to 40; from 0 or 1 to 3 it grows from 40
        // to 80.
        EXPECT_EQ(tb.viewWidth(), m == 3 ? 40 : 80);
    }
}

TEST_F(PatternOpsTest, TheCopyComesFromTheSessionOrTheGivenStoreAndDuplicatesOwnTheirs) {
    // The two patterns differ in size as well as content, so each check tells which store was
    // copied.
    Bytes a = randomBytes(std::size_t(8) * 6 * 4, 1), b = randomBytes(std::size_t(5) * 4 * 4, 2);
    for (std::size_t i = 0; i < a.size(); i += 4) a[i] = 255;
    for (std::size_t i = 0; i < b.size(); i += 4) b[i] = 255;
    StorePtr sa = storeOf(8, 6, RGBA8, a), sb = storeOf(5, 4, RGBA8, b);
    PATTERN_OP op;
    EXPECT_EQ(op.viewTileMethod(), 0);
    EXPECT_EQ(op.viewCompressionLevel(), 0);
    // No pattern anywhere: nothing painted, -32600.
    FILL_INTERP fill;
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(20, 20)));
    op.setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, shape.get());
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &fill);
    op.replayOn(picture_.get());
    EXPECT_EQ(statusCode(), -32600);
    EXPECT_STREQ(statusMessage(), "No pattern");
    EXPECT_STREQ(statusLocation(), "PATTERN_OP::_perform( )");
    // The expected failure is cleared, or the later checks for no failure would still see it.
    clearError();
    EXPECT_EQ(pixelsOf(display_.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), image_);
    op.setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, nullptr);
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
    // ChangePattern (null) without a session store keeps nothing new.
    op.ChangePattern(nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewPatternCopy(), nullptr);
    session_->setSrcPixStore(sa.get());
    op.ChangePattern(nullptr);
    ASSERT_NE(op.viewPatternCopy(), nullptr);
    EXPECT_EQ(op.viewPatternCopy()->viewClassId(), 320);
    EXPECT_EQ(pixelsOf(op.viewPatternCopy(), RGBA8, BBOX(0, 0, 7, 5)), a);
    op.ChangePattern(sb.get());
    EXPECT_EQ(pixelsOf(op.viewPatternCopy(), RGBA8, BBOX(0, 0, 4, 3)), b) << "the given store whatever the session holds";
    // Without a session store a perform keeps its copy; with one it takes it.
    session_->setSrcPixStore(nullptr);
    // Called directly, so that taking the pattern is tested without painting.
    op._acqData();
    EXPECT_EQ(pixelsOf(op.viewPatternCopy(), RGBA8, BBOX(0, 0, 4, 3)), b);
    session_->setSrcPixStore(sa.get());
    op._acqData();
    EXPECT_EQ(pixelsOf(op.viewPatternCopy(), RGBA8, BBOX(0, 0, 7, 5)), a);
    session_->setSrcPixStore(nullptr);
    // A duplicate owns an independent copy; patterns do not count for
    // equivalence.
    auto* first = new PATTERN_OP;
    // On the heap, so that it can be deleted while its duplicate lives on.
    first->ChangePattern(sb.get());
    BRED_OP* made = nullptr;
    first->duplicate(nullptr, &made, nullptr);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> copy(made);
    auto* dup = dynamic_cast<PATTERN_OP*>(made);
    ASSERT_NE(dup, nullptr);
    EXPECT_NE(dup->viewPatternCopy(), first->viewPatternCopy());
    // At this point op holds the 8 x 6 pattern and dup the 5 x 4 one, yet they count as
    // equivalent.
    EXPECT_TRUE(dup->isEquivalent(&op));
    EXPECT_FALSE(dup->isEquivalent(nullptr));
    // The original goes first; the duplicate's pixels are read afterwards and must not depend on
    // it.
    delete first;
    EXPECT_EQ(pixelsOf(dup->viewPatternCopy(), RGBA8, BBOX(0, 0, 4, 3)), b);
}

TEST_F(PatternOpsTest, FilesBeforeTwoPointFourKeepTheirPatternsRaw) {
    for (const auto& v : {std::pair<int, int>{2, 3}, std::pair<int, int>{2, 4}}) {
        SCOPED_TRACE(v.second);
        std::int32_t id = 0, table_id = 0;
        path_ = std::make_unique<VL_PATH>(pathOf("v.pof"));
        {
            // A file whose schema says it was written by that version.
            PERS_OBJECT_FILE writer(path_.get());
            writer.create(20);
            auto* table =
                new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID));
            table->setBodyUInt16(PERS_OBJECT_TABLE::MAJOR_OFFSET, static_cast<std::uint16_t>(v.first));
            table->setBodyUInt16(PERS_OBJECT_TABLE::MINOR_OFFSET, static_cast<std::uint16_t>(v.second));
            writer.addObject(table);
            auto* stored = new PATTERN_OP;
            // Both versions store level 2, so the different levels read back come from the version
            // alone.
            stored->setBodyInt32(PATTERN_OP::COMPRESSION_OFFSET, 2);
            writer.addObject(stored);
            writer.commit();
            // Only the two ids leave this block; the objects are looked up by them in the reopened
            // file.
            id = stored->viewId();
            table_id = table->viewId();
            writer.close(FALSE);
            ASSERT_NO_FAILURE();
        }
        PERS_OBJECT_FILE* file = reopen();
        PERS_OBJECT* object = nullptr;
        // The version table is read before the operation, whose level depends on that version. The
        // second call overwrites object, so only the operation is examined.
        file->viewObject(table_id, &object);
        file->viewObject(id, &object);
        ASSERT_NO_FAILURE();
        auto* op = dynamic_cast<PATTERN_OP*>(object);
        ASSERT_NE(op, nullptr);
        // The stored 2 is read as -1 from a 2.3 file and stays 2 from a 2.4 file.
        EXPECT_EQ(op->viewCompressionLevel(), v.second == 3 ? -1 : 2);
        Bytes p(std::size_t(4) * 4 * 4, 255);
        StorePtr store = storeOf(4, 4, RGBA8, p);
        op->ChangePattern(store.get());
        auto* copy = dynamic_cast<COMPRESSED_RASTER*>(op->viewPatternCopy());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->viewMethod(), v.second == 3 ? 0 : 1) << "raw, or JPEG at the stored level";
        if (v.second == 4) EXPECT_EQ(copy->viewCompressLevel(), 2);
        // The copy is not in the file the op is unloaded with.
        op->setLinkAt(PATTERN_OP::PATTERN_LINK, nullptr);
        // Deleted only after the link is emptied, so the operation is not left pointing to it.
        delete copy;
        std::filesystem::remove(pathOf("v.pof").viewString());
    }
}

TEST_F(PatternOpsTest, TheOpAndItsPatternCopyKeepTheirBytesThroughAFile) {
    Bytes p = randomBytes(std::size_t(6) * 5 * 4, 9);
    for (std::size_t i = 0; i < p.size(); i += 4) p[i] = 255;
    StorePtr store = storeOf(6, 5, RGBA8, p);
    auto* op = new PATTERN_OP;
    op->setBodyInt32(PATTERN_OP::COMPRESSION_OFFSET, -1);
    op->setTileMethod(2);
    op->ChangePattern(store.get());
    ASSERT_NO_FAILURE();
    const Bytes body = storedBody(op);
    ASSERT_EQ(body.size(), 208u);
    // The last eight bytes of the body are two little-endian 32-bit numbers: the tile method 2,
    // then the compression level -1 as four FF bytes.
    EXPECT_EQ(Bytes(body.begin() + 200, body.end()), Bytes({2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    const std::vector<std::int32_t> ids = writeObjects("pattern.pof", {op});
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* read = dynamic_cast<PATTERN_OP*>(object);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->viewLinkSlotCount(), 7);
    // Reading the file must not alter the body: the level -1 comes back as it was stored.
    EXPECT_EQ(storedBody(read), body);
    ASSERT_NE(read->viewPatternCopy(), nullptr);
    EXPECT_EQ(read->viewPatternCopy()->viewClassId(), 320);
    EXPECT_EQ(pixelsOf(read->viewPatternCopy(), RGBA8, BBOX(0, 0, 5, 4)), p);
}

}  // namespace
