// The lens mask: one mask per setter, gray masks placed at offsets truncated
// toward zero and reduced for the picture's fast mode, shapes and geometry
// forwarded to the masks it holds, copies one per object while a picture is
// copied, and the stored bytes of a lens mask with each kind of mask.
#include "engine/geometry/masks/lens_mask.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/pixels/color/pix_types.h"
#include "support/object_round_trip.h"
#include "support/region_test.h"
#include "support/text_stand_in.h"
#include "support/memory_pix_store.h"

namespace {

// Drives lens masks from the outside: through the setters and transforms on live objects, then
// through an object file that is written and reopened. A fake host supplies the fast-mode factor
// that createGrayMask reads, so a test sets the host before it makes the mask. Box literals here
// read top, left, right, bottom, with right and bottom included, so a 30 x 20 store at (1, 1)
// gives BBOX(1, 1, 30, 20). The setters keep one mask at a time; the tests that need both masks
// plant the gray one straight into its link slot. The file tests compare body bytes before and
// after the round trip, then exercise the reloaded masks.
STAND_IN_TEXT* newText() { return new STAND_IN_TEXT(); }

// The region test's host with a fast-mode factor for its current picture.
class FastModeRegionHost : public RegionTestHost {
public:
    // Writes the factor even when there is no picture; the return value alone tells the caller
    // whether it counts. That lets a test pair picture = FALSE with factor 3 and expect no
    // reduction.
    Boolean viewCurrentFastModeFactor(std::int32_t* f) override {
        *f = factor;
        return picture;
    }
    std::int32_t factor = 1;
};

// Fixture for lens masks that live only in memory, with the fast-mode host in place of the region
// test's own.
class LensMaskTest : public RegionTest {
protected:
    // The base set-up runs first, so a host it installs cannot replace this one. The geometry
    // state holds a plain pointer to the fixture's member, which therefore has to outlive each use
    // of the state in the test.
    void SetUp() override {
        RegionTest::SetUp();
        geometryState().host = &fast_host;
    }
    // Owned by a unique_ptr because a failing ASSERT returns from the test at once and would
    // otherwise leak the mask.
    static std::unique_ptr<LENS_MASK> newLensMask() { return std::unique_ptr<LENS_MASK>(LENS_MASK::create("test")); }
    // Returns the box by value so that it can stand directly in an EXPECT_EQ; the shape must not
    // be null.
    static FLOAT_BBOX shapeBox(GEOM_COMP* shape) {
        FLOAT_BBOX box;
        shape->viewBBox(box);
        return box;
    }
    FastModeRegionHost fast_host;
};

// The negative fractions separate truncation from flooring: -1.7 must give -1 where flooring gives
// -2, and -0.5 must give 0 where flooring gives -1. The whole numbers -7 and 7 must pass
// unchanged.
TEST_F(LensMaskTest, GrayMaskOffsetsAreTruncatedTowardZero) {
    const struct {
        float x, y;
        std::int32_t ex, ey;
    } cases[] = {{2.9f, -1.7f, 2, -1}, {-2.9f, 1.7f, -2, 1}, {0.5f, -0.5f, 0, 0}, {-7.0f, 7.0f, -7, 7}};
    auto lens = newLensMask();
    // One lens serves all the cases, so each call also replaces the gray mask of the case before
    // it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        lens->createGrayMask(nullptr, nullptr, FLOAT_POINT(c.x, c.y));
        ASSERT_NO_FAILURE();
        auto* gray = dynamic_cast<MASK*>(lens->viewGrayMask());
        ASSERT_NE(gray, nullptr);
        EXPECT_EQ(gray->viewPosition().x, c.ex);
        EXPECT_EQ(gray->viewPosition().y, c.ey);
        EXPECT_EQ(gray->viewKind(), ATTENUATOR::KIND_MASK);
    }
}

TEST_F(LensMaskTest, GrayMaskTakesTheStoresBoxAndIsReducedOnlyFromFactorTwo) {
    MEMORY_PIX_STORE store;
    store._create(30, 20, GRAY8, 128, 128, 72.0f, nullptr, 1, FALSE, 0);
    ASSERT_NO_FAILURE();
    BBOX box;
    store.viewBBox(&box);
    // Factors 0 and 1 must leave the reduced store null, while 2 and 3 must build it. The factor
    // is set before createGrayMask, as the reduction happens during that call.
    for (std::int32_t factor : {0, 1, 2, 3}) {
        SCOPED_TRACE(factor);
        fast_host.factor = factor;
        auto lens = newLensMask();
        lens->createGrayMask(nullptr, &store, FLOAT_POINT(1, 1));
        ASSERT_NO_FAILURE();
        auto* gray = dynamic_cast<MASK*>(lens->viewGrayMask());
        ASSERT_NE(gray, nullptr);
        // A grey copy of the store, its outline at the offset.
        ASSERT_NE(gray->viewStore(), nullptr);
        EXPECT_NE(gray->viewStore(), &store);
        BBOX copied;
        gray->viewStore()->viewBBox(&copied);
        EXPECT_EQ(copied, box);
        BBOX outline;
        gray->viewOutline()->viewBBox(outline);
        EXPECT_EQ(outline, BBOX(1, 1, 30, 20));
        EXPECT_EQ(gray->viewReducedStore() != nullptr, factor >= 2);
    }
    // No current picture: nothing reduced.
    fast_host.picture = FALSE;
    // A factor of 3 would reduce if a picture were current, so a null reduced store here can only
    // come from the host's FALSE.
    fast_host.factor = 3;
    auto lens = newLensMask();
    lens->createGrayMask(nullptr, &store, FLOAT_POINT(0, 0));
    EXPECT_EQ(dynamic_cast<MASK*>(lens->viewGrayMask())->viewReducedStore(), nullptr);
}

TEST_F(LensMaskTest, EverySetterLeavesAtMostOneMask) {
    OwnedRegion pasted = rectangleRegion(1, 2, 30, 40);
    auto lens = newLensMask();
    // A made-up address that is not null: the test shows that viewShape clears the pointer when
    // the lens holds no mask. It must not be dereferenced.
    GEOM_COMP* shape = reinterpret_cast<GEOM_COMP*>(0x8);
    lens->viewShape(&shape);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(shape, nullptr);

    lens->createGrayMask(nullptr, nullptr, FLOAT_POINT(0, 0));
    // The gray mask made just before has to disappear when the paste mask arrives.
    lens->setPasteMask(nullptr, pasted.get(), TRUE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(lens->viewPasteMask(), nullptr);
    EXPECT_EQ(lens->viewGrayMask(), nullptr);
    lens->viewShape(&shape);
    // With a paste mask held, the lens answers with the shape of that mask's region. The region is
    // a copy, so this shape differs from the one still owned by the test.
    EXPECT_EQ(shape, lens->viewPasteMask()->viewRegion()->viewShape());
    EXPECT_NE(shape, pasted.shape.get());

    lens->createGrayMask(nullptr, nullptr, FLOAT_POINT(0, 0));
    EXPECT_EQ(lens->viewPasteMask(), nullptr);
    ASSERT_NE(lens->viewGrayMask(), nullptr);

    lens->setPasteMask(nullptr, pasted.get(), FALSE);
    // The lens takes this mask over, so the test does not delete it. After setGrayMask(nullptr)
    // below, the pointer is not used again.
    MASK* given = MASK::create("test");
    lens->setGrayMask(given);
    EXPECT_EQ(lens->viewPasteMask(), nullptr);
    EXPECT_EQ(lens->viewGrayMask(), given);
    // The same mask again is kept, not deleted.
    lens->setGrayMask(given);
    EXPECT_EQ(lens->viewGrayMask(), given);
    lens->setGrayMask(nullptr);
    EXPECT_EQ(lens->viewGrayMask(), nullptr);
    EXPECT_NO_FAILURE();
}

// The gray mask is created first to show that a failed paste does not bring it back: the old mask
// is gone and no new one is held.
TEST_F(LensMaskTest, AFailedPasteMaskLeavesBothLinksEmpty) {
    OwnedRegion pasted = rectangleRegion(1, 1, 5, 5);
    STAND_IN_TEXT* text = newText();
    text->fail_copies = true;  // a region whose text cannot be copied cannot be pasted
    pasted->setLinkAt(REGION::TEXT_LINK, text);
    auto lens = newLensMask();
    lens->createGrayMask(nullptr, nullptr, FLOAT_POINT(0, 0));
    lens->setPasteMask(nullptr, pasted.get(), FALSE);
    // The failure is expected, so its code is taken here instead of being ruled out by a
    // no-failure check.
    EXPECT_EQ(takeCode(), STATUS_OUT_OF_MEMORY);
    EXPECT_EQ(lens->viewPasteMask(), nullptr);
    EXPECT_EQ(lens->viewGrayMask(), nullptr);
}

TEST_F(LensMaskTest, GeometryReachesBothMasksLoadsOnlyThePasteMask) {
    OwnedRegion pasted = rectangleRegion(10, 10, 29, 19);
    auto lens = newLensMask();
    lens->setPasteMask(nullptr, pasted.get(), FALSE);
    MEMORY_PIX_STORE store;
    store._create(10, 10, GRAY8, 128, 128, 72.0f, nullptr, 1, FALSE, 0);
    MASK* gray = MASK::create("test");
    gray->create(&store, BBOX(0, 0, 9, 9), LONG_POINT(4, 5), nullptr);
    // Goes round setGrayMask, which would drop the paste mask and leave nothing to compare.
    lens->setLinkAt(LENS_MASK::GRAY_MASK_LINK, gray);  // as a file may hold
    REGION* copy = lens->viewPasteMask()->viewRegion();

    lens->moveBy(FLOAT_POINT(3.5f, -2.5f));
    ASSERT_NO_FAILURE();
    // The region spans x 10 to 29 and y 10 to 19. Moved by (3.5, -2.5) it spans x 13.5 to 32.5 and
    // y 7.5 to 16.5: the fractions are kept, not truncated.
    EXPECT_EQ(shapeBox(copy->viewShape()), FLOAT_BBOX(7.5f, 13.5f, 32.5f, 16.5f));
    EXPECT_EQ(shapeBox(gray->viewOutline()), FLOAT_BBOX(2.5f, 7.5f, 16.5f, 11.5f));
    // Kept only to compare addresses; scaling replaces the store, so it must not be dereferenced
    // afterwards.
    PIX_STORE* before = gray->viewStore();
    lens->scale(2, 2, FLOAT_POINT(0, 0), nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_NE(gray->viewStore(), before) << "scaled: resampled";
    // The gray outline started at x 4 to 13 and y 5 to 14. The move made that 7.5 to 16.5 and 2.5
    // to 11.5, and doubling about the origin gives 15 to 33 and 5 to 23.
    EXPECT_EQ(shapeBox(gray->viewOutline()), FLOAT_BBOX(5.0f, 15.0f, 33.0f, 23.0f));
    lens->rotate(1.0f, FLOAT_POINT(0, 0), nullptr);
    ASSERT_NO_FAILURE();
    // The region's own box has to follow its shape through the rotation, so the two are compared
    // with each other and not with literals.
    EXPECT_EQ(copy->viewBBox(), shapeBox(copy->viewShape()));

    // The shape is the paste mask's.
    GEOM_COMP* shape = nullptr;
    lens->viewShape(&shape);
    EXPECT_EQ(shape, copy->viewShape());
    std::vector<char> buffer(64 * 64, 0);
    int s = 1;
    // Loading is a bracket: initForLoad, then load, then endLoad. The box includes its last row
    // and column, so 0 to 63 needs the 64 * 64 bytes of the buffer.
    lens->initForLoad(BBOX(0, 0, 63, 63), &s);
    lens->load(REGION::ALPHA_TYPE, buffer.data(), BBOX(0, 0, 63, 63), BBOX(0, 0, 63, 63), &s);
    lens->endLoad();
    ASSERT_NO_FAILURE();
}

TEST_F(LensMaskTest, MoveMaskByTruncatesForThePasteMaskAndMovesTheGrayMask) {
    auto lens = newLensMask();
    MEMORY_PIX_STORE store;
    store._create(8, 8, GRAY8, 128, 128, 72.0f, nullptr, 1, FALSE, 0);
    lens->createGrayMask(nullptr, &store, FLOAT_POINT(10, 20));
    // The 8 x 8 outline at (10, 20) spans x 10 to 17 and y 20 to 27; the move takes it to 8.5 to
    // 15.5 and 22.5 to 29.5. The stored position stays at 10, since only the outline moves.
    lens->moveMaskBy(FLOAT_POINT(-1.5f, 2.5f));
    ASSERT_NO_FAILURE();
    auto* gray = dynamic_cast<MASK*>(lens->viewGrayMask());
    EXPECT_EQ(gray->viewPosition().x, 10) << "the offset is not geometry";
    EXPECT_EQ(shapeBox(gray->viewOutline()), FLOAT_BBOX(22.5f, 8.5f, 15.5f, 29.5f));
    // Here the factor comes from the argument: 4 builds the reduced store, and 1 drops it again.
    lens->makeLowResStore(4);
    EXPECT_NE(gray->viewReducedStore(), nullptr);
    lens->makeLowResStore(1);
    EXPECT_EQ(gray->viewReducedStore(), nullptr);
    lens->refreshMask();
    EXPECT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> reference(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(5, 5)));
    lens->setReferenceShape(reference.get());
    // The mask keeps the very pointer it was given, not a copy of the shape.
    EXPECT_EQ(gray->viewGivenShape(), reference.get());
    EXPECT_FALSE(lens->interpolateObjects(nullptr, nullptr, 0.5f));
    EXPECT_NO_FAILURE();
}

TEST_F(LensMaskTest, ACopyWithoutATableIsNewAndHoldsOneMask) {
    auto lens = newLensMask();
    std::strcpy(reinterpret_cast<char*>(lens->viewBody() + LENS_MASK::NAME_OFFSET), "mask");
    lens->setDisabled(TRUE);
    lens->createGrayMask(nullptr, nullptr, FLOAT_POINT(3, 4));
    LENS_MASK* copy = nullptr;
    Boolean created = FALSE;
    // An invented address, fit only for comparing. The gray mask was made without a source store,
    // so the copy has no pixels to place through a manager.
    auto* mgr = reinterpret_cast<OP_RASTER_MGR*>(0x40);  // only remembered
    lens->duplicate(mgr, &copy, &created);
    ASSERT_NO_FAILURE();
    // Takes ownership before the first ASSERT, so that the copy is freed even when a later check
    // ends the test.
    std::unique_ptr<LENS_MASK> owned(copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(created);
    OP_RASTER_MGR* copy_mgr = nullptr;
    copy->viewOpRasterMgr(&copy_mgr);
    EXPECT_EQ(copy_mgr, mgr);
    EXPECT_STREQ(reinterpret_cast<const char*>(copy->viewBody() + LENS_MASK::NAME_OFFSET), "mask");
    EXPECT_TRUE(copy->isDisabled());
    auto* gray = dynamic_cast<MASK*>(copy->viewGrayMask());
    ASSERT_NE(gray, nullptr);
    EXPECT_NE(gray, lens->viewGrayMask());
    EXPECT_EQ(gray->viewPosition().x, 3);
    EXPECT_EQ(copy->viewPasteMask(), nullptr);
}

class LensMaskFileTest : public ObjectRoundTripTest {};

// The stored body of a lens mask: name at 4 (offset 0 here), flags at 36.
std::vector<std::uint8_t> lensBody(const char* name, std::int32_t flags) {
    // The flags sit at 32 because the body starts 4 bytes into the stored object: 36 - 4 = 32.
    StoredBytes bytes(36);
    std::vector<std::uint8_t> out = bytes.i32(32, flags).bytes();
    // Copies the name without its terminator. A name must stay within the first 32 bytes, or it
    // would overwrite the flags.
    std::memcpy(out.data(), name, std::strlen(name));
    return out;
}

TEST_F(LensMaskFileTest, ALensMaskWithEachMaskKeepsItsBytes) {
    std::unique_ptr<GEOM_COMP> pasted_shape(RECTANGLE::create(LONG_POINT(1, 2), LONG_POINT(30, 40)));
    std::unique_ptr<REGION> pasted(REGION::create(pasted_shape.get(), "test"));
    LENS_MASK* with_paste = LENS_MASK::create("test");
    LENS_MASK* with_gray = LENS_MASK::create("test");
    ASSERT_NE(with_paste, nullptr);
    ASSERT_NE(with_gray, nullptr);
    std::strcpy(reinterpret_cast<char*>(with_paste->viewBody() + LENS_MASK::NAME_OFFSET), "Paste");
    with_paste->setDisabled(TRUE);
    with_paste->setPasteMask(nullptr, pasted.get(), TRUE);
    std::strcpy(reinterpret_cast<char*>(with_gray->viewBody() + LENS_MASK::NAME_OFFSET), "Gray");
    with_gray->createGrayMask(nullptr, nullptr, FLOAT_POINT(2.9f, -1.7f));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(storedBody(with_paste), lensBody("Paste", LENS_MASK::FLAG_DISABLED));
    EXPECT_EQ(storedBody(with_gray), lensBody("Gray", 0));
    // Taken before the file is written, as the yardstick for the masks read back later.
    const std::vector<std::uint8_t> paste_body = storedBody(with_paste->viewPasteMask());
    const std::vector<std::uint8_t> gray_body = storedBody(with_gray->viewGrayMask());
    // The offset (2.9, -1.7) is already truncated when stored: x = 2 at byte 4 and y = -1 at byte
    // 8.
    EXPECT_EQ(gray_body, StoredBytes(12).i32(4, 2).i32(8, -1).bytes());

    // The ids come back in the order of the list: ids[0] is the lens with the paste mask, ids[1]
    // the one with the gray mask.
    const std::vector<std::int32_t> ids = writeObjects("lens_mask.pof", {with_paste, with_gray});
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* a = nullptr;
    PERS_OBJECT* b = nullptr;
    file->viewObject(ids[0], &a);
    file->viewObject(ids[1], &b);
    ASSERT_NO_FAILURE();
    auto* loaded_paste = dynamic_cast<LENS_MASK*>(a);
    auto* loaded_gray = dynamic_cast<LENS_MASK*>(b);
    ASSERT_NE(loaded_paste, nullptr);
    ASSERT_NE(loaded_gray, nullptr);
    EXPECT_EQ(loaded_paste->viewLinkSlotCount(), 3);
    EXPECT_EQ(storedBody(loaded_paste), lensBody("Paste", LENS_MASK::FLAG_DISABLED));
    EXPECT_TRUE(loaded_paste->isDisabled());
    ASSERT_NE(loaded_paste->viewPasteMask(), nullptr);
    EXPECT_EQ(loaded_paste->viewGrayMask(), nullptr);
    EXPECT_EQ(storedBody(loaded_paste->viewPasteMask()), paste_body);
    ASSERT_NE(loaded_paste->viewPasteMask()->viewRegion(), nullptr);
    EXPECT_EQ(storedBody(loaded_gray), lensBody("Gray", 0));
    EXPECT_FALSE(loaded_gray->isDisabled());
    EXPECT_EQ(loaded_gray->viewPasteMask(), nullptr);
    ASSERT_NE(loaded_gray->viewGrayMask(), nullptr);
    EXPECT_EQ(loaded_gray->viewGrayMask()->viewKind(), ATTENUATOR::KIND_MASK);
    EXPECT_EQ(storedBody(loaded_gray->viewGrayMask()), gray_body);

    // While a picture is copied, the same lens mask gives one copy.
    ENTITY_TABLE::create(64);
    LENS_MASK* first = nullptr;
    LENS_MASK* second = nullptr;
    // Each flag starts at the opposite of what is expected, so a call that failed to write it
    // would be caught.
    Boolean first_new = FALSE, second_new = TRUE;
    loaded_gray->duplicate(nullptr, &first, &first_new);
    loaded_gray->duplicate(nullptr, &second, &second_new);
    // The table is shared state and is what makes the second call find the first copy. It is
    // destroyed before the checks, because a failing ASSERT would otherwise leave it behind for
    // later tests.
    ENTITY_TABLE::destroy();
    ASSERT_NO_FAILURE();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(first_new);
    EXPECT_FALSE(second_new);
    ASSERT_NE(first->viewGrayMask(), nullptr);
    EXPECT_EQ(storedBody(first->viewGrayMask()), gray_body);
    // Both pointers name the same copy, so it is deleted once.
    delete first;
    EXPECT_NO_FAILURE();
}

// A file may hold a lens mask with both masks: the reopened mask loads
// through the paste mask alone, as one that holds only the paste mask.
TEST_F(LensMaskFileTest, AStoredLensMaskWithBothMasksLoadsThroughThePasteMaskOnly) {
    std::unique_ptr<GEOM_COMP> pasted_shape(RECTANGLE::create(LONG_POINT(10, 5), LONG_POINT(29, 19)));
    std::unique_ptr<REGION> pasted(REGION::create(pasted_shape.get(), "test"));
    LENS_MASK* both = LENS_MASK::create("test");
    ASSERT_NE(both, nullptr);
    both->setPasteMask(nullptr, pasted.get(), FALSE);
    MASK* gray = MASK::create("test");
    ASSERT_NE(gray, nullptr);
    // This gray mask gets an offset but no store, which is enough to fill the second link in the
    // file.
    gray->setOffset(LONG_POINT(4, 5));
    both->setLinkAt(LENS_MASK::GRAY_MASK_LINK, gray);
    const std::vector<std::int32_t> ids = writeObjects("both_masks.pof", {both});
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<LENS_MASK*>(object);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->viewPasteMask(), nullptr);
    auto* loaded_gray = dynamic_cast<MASK*>(loaded->viewGrayMask());
    ASSERT_NE(loaded_gray, nullptr);

    // Runs one full load over a 40 x 40 area into a buffer that starts at 255, so any other value
    // in the result was written by the load. Both lenses go through it and differ only in the
    // masks they hold.
    auto alphas = [](LENS_MASK* mask) {
        std::vector<char> buffer(40 * 40, static_cast<char>(255));
        int reduction = 1;
        const BBOX area(0, 0, 39, 39);
        mask->initForLoad(area, &reduction);
        mask->load(REGION::ALPHA_TYPE, buffer.data(), area, area, &reduction);
        mask->endLoad();
        return buffer;
    };
    const std::vector<char> loaded_alphas = alphas(loaded);
    ASSERT_NO_FAILURE();
    // The yardstick is a lens that has not been through a file and holds the paste mask alone,
    // built from the same region with the same flag.
    std::unique_ptr<LENS_MASK> paste_only(LENS_MASK::create("test"));
    paste_only->setPasteMask(nullptr, pasted.get(), FALSE);
    const std::vector<char> expected = alphas(paste_only.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(loaded_alphas, expected);
    // The paste mask's sense flag is clear: the lens shows outside the
    // pasted region only.
    EXPECT_EQ(expected[12 * 40 + 20], 0) << "inside the pasted region";
    // A pixel's index is y * 40 + x. The check above reads (20, 12), within the region's x 10 to
    // 29 and y 5 to 19; this one reads (2, 2), which lies outside and keeps its 255.
    EXPECT_EQ(expected[2 * 40 + 2], static_cast<char>(255)) << "outside it";
}

}  // namespace
