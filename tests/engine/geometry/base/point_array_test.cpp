// The persistent point arrays: stored bytes at their documented offsets after
// a round trip through a new object file, the array of integer points the
// loaders fill, the length checks, and copies under a graph copy.
#include <memory>

#include "engine/geometry/base/point_array.h"
#include "engine/geometry/base/point_list.h"
#include "support/object_round_trip.h"
#include "support/memory_object_file.h"
#include "support/test_host.h"

namespace {

// Construction data for an array outside any object file. It serves arrays on the stack as well as
// ones that are handed to a file afterwards.
ImplConstr fresh(Otype class_id) { return ImplConstr::detached(class_id, 24, 4); }

class PointArrayFileTest : public ObjectRoundTripTest {};

TEST_F(PointArrayFileTest, BothArraysKeepTheirBytesThroughANewObjectFile) {
    FLOAT_POINT fpts[3] = {FLOAT_POINT(1.5f, -2.0f), FLOAT_POINT(0.25f, 8.0f), FLOAT_POINT(-3.0f, 1e6f)};
    // The flag goes on the middle point, so that a wrong step between points would move it.
    fpts[1].flag = 5;
    auto* floats = new FLOAT_POINT_ARRAY(fpts, 3, fresh(FLOAT_POINT_ARRAY::CLASS_ID));
    floats->setFillPosition(2);
    // Room for two points but only one is added, so the stored count and the capacity differ and
    // cannot be mixed up.
    auto* longs = POINT_ARRAY::create(2);
    ASSERT_NE(longs, nullptr);
    LONG_POINT lp(-7, 70000);
    lp.flag = 3;
    Boolean added = FALSE;
    longs->_addAtEnd(lp, &added);
    ASSERT_TRUE(added);
    const std::vector<std::int32_t> ids = writeObjects("arrays.pof", {floats, longs});
    ASSERT_NO_FAILURE();

    // 24 + 12 n bytes with the header; the 12 spare bytes at the end are zero.
    StoredBytes want_floats(20 + 36);
    // The fill position is at 0 and the length at 4. Point i begins at 8 + 12 i with its flag,
    // then x at +4 and y at +8, so point 1 has its flag at 20 and its coordinates at 24 and 28.
    want_floats.i32(0, 2).i32(4, 3);
    want_floats.f32(12, 1.5f).f32(16, -2.0f);
    want_floats.i16(20, 5).f32(24, 0.25f).f32(28, 8.0f);
    want_floats.f32(36, -3.0f).f32(40, 1e6f);
    StoredBytes want_longs(20 + 24);
    // One point used out of two. The unused second point, from 20 to 31, is expected to be stored
    // as zeros.
    want_longs.i32(0, 1).i32(4, 2);
    want_longs.i16(8, 3).i32(12, -7).i32(16, 70000);

    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded_floats = dynamic_cast<FLOAT_POINT_ARRAY*>(object);
    ASSERT_NE(loaded_floats, nullptr);
    EXPECT_EQ(storedBody(loaded_floats), want_floats.bytes());
    EXPECT_EQ(loaded_floats->viewCount(), 3);
    FLOAT_POINT p;
    // Ordinals start at 0, so this is the middle point, the one with the flag.
    loaded_floats->viewPointAt(1, p);
    EXPECT_EQ(p.flag, 5);
    EXPECT_EQ(p.y, 8.0f);

    file->viewObject(ids[1], &object);
    ASSERT_NO_FAILURE();
    auto* loaded_longs = dynamic_cast<POINT_ARRAY*>(object);
    ASSERT_NE(loaded_longs, nullptr);
    EXPECT_EQ(storedBody(loaded_longs), want_longs.bytes());
    EXPECT_EQ(loaded_longs->viewPointCount(), 1);
    EXPECT_EQ(loaded_longs->viewMemberCount(), 2);
}

class PointArrayTest : public HostTest {};

TEST_F(PointArrayTest, AnArrayOfFewerThanOnePointIsRefused) {
    EXPECT_EQ(POINT_ARRAY::create(0), nullptr);
    EXPECT_EQ(statusCode(), POINT_ARRAY_BAD_MEMBER_COUNT);
    EXPECT_STREQ(statusMessage(), "Member Count is < 1");
    EXPECT_STREQ(statusLocation(), "POINT_ARRAY::POINT_ARRAY( long member_count, ImplConstr )");
    clearError();
    // create gives back null on this error, but a direct construction still leaves an object,
    // which must be usable enough to be asked for its body and destroyed.
    POINT_ARRAY direct(-3, fresh(POINT_ARRAY::CLASS_ID));
    EXPECT_EQ(takeCode(), POINT_ARRAY_BAD_MEMBER_COUNT);
    EXPECT_EQ(direct.viewBody(), nullptr) << "the array is left without a body";
}

TEST_F(PointArrayTest, AddAtEndFillsToTheCapacityThenRefuses) {
    std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(3));
    ASSERT_NE(array, nullptr);
    // Two rounds more than the capacity: the adds at 0, 1 and 2 succeed, and those at 3 and 4
    // report FALSE without raising an error.
    for (int i = 0; i < 5; ++i) {
        Boolean added = FALSE;
        LONG_POINT p(i, -i);
        p.flag = static_cast<std::int16_t>(i);
        array->_addAtEnd(p, &added);
        EXPECT_EQ(added, i < 3 ? TRUE : FALSE) << i;
    }
    EXPECT_EQ(array->viewPointCount(), 3);
    LONG_POINT p;
    array->viewPointAt(2, p);
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.flag, 2) << "the leading word goes with the point";
    // A loader resets the count and the auxiliary word and fills again.
    array->setPointCount(0);
    array->setAuxWord(0);
    Boolean added = FALSE;
    // The array was full before the count went back to 0, so this add succeeds only because the
    // count decides where the next point goes.
    array->_addAtEnd(LONG_POINT(9, 9), &added);
    EXPECT_TRUE(added);
    // Ordinal 3 is one past the last place of an array of three. p still holds the point read
    // earlier, which shows whether the failed call wrote to it.
    array->viewPointAt(3, p);
    EXPECT_EQ(takeCode(), LL_ORDINAL_OUT_OF_BOUNDS);
    EXPECT_EQ(p.x, 2) << "untouched";
}

TEST_F(PointArrayTest, ConstructorsCopyAndConvert) {
    POINT_LIST list;
    FLOAT_POINT a(1, 2), b(3, 4);
    list._addAtEnd(a);
    list._addAtEnd(b);
    FLOAT_POINT_ARRAY from_list(list, fresh(FLOAT_POINT_ARRAY::CLASS_ID));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(from_list.viewCount(), 2);
    FLOAT_POINT p;
    from_list.viewPointAt(1, p);
    EXPECT_EQ(p.x, 3.0f);

    // 16777217 is 2^24 + 1, the first whole number a float cannot hold; it rounds to 16777216.
    LONG_POINT longs[2] = {LONG_POINT(-5, 6), LONG_POINT(16777217, 0)};
    longs[0].flag = 4;
    FLOAT_POINT_ARRAY converted(longs, 2, fresh(FLOAT_POINT_ARRAY::CLASS_ID));
    converted.viewPointAt(0, p);
    EXPECT_EQ(p.x, -5.0f);
    EXPECT_EQ(p.flag, 4);
    converted.viewPointAt(1, p);
    EXPECT_EQ(p.x, 16777216.0f) << "converted as a float holds it";

    // The pointers name b before a, so the array must follow the order of the pointers: ordinal 0
    // is b, with y = 4.
    FLOAT_POINT* pointers[2] = {&b, &a};
    FLOAT_POINT_ARRAY through(pointers, 2, fresh(FLOAT_POINT_ARRAY::CLASS_ID));
    through.viewPointAt(0, p);
    EXPECT_EQ(p.y, 4.0f);

    // Changed from its initial value so that the copy below is seen to take over the fill position
    // as well as the points.
    converted.setFillPosition(1);
    FLOAT_POINT_ARRAY copy(converted, fresh(FLOAT_POINT_ARRAY::CLASS_ID));
    EXPECT_EQ(copy.viewFillPosition(), 1);
    EXPECT_EQ(storedBody(&copy), storedBody(&converted));
    EXPECT_NO_FAILURE();
}

TEST_F(PointArrayTest, SourcesLongerThanTheArrayAreRefusedWithoutWriting) {
    FLOAT_POINT_ARRAY array(2, fresh(FLOAT_POINT_ARRAY::CLASS_ID));
    const FLOAT_POINT three[3] = {FLOAT_POINT(1, 1), FLOAT_POINT(2, 2), FLOAT_POINT(3, 3)};
    // A snapshot of all the bytes. One comparison after the three refusals then covers the points,
    // the length and the fill position.
    const std::vector<std::uint8_t> before = storedBody(&array);

    array.setFromFloatPoints(three, 3);
    EXPECT_EQ(takeCode(), POINT_ARRAY_TOO_SHORT);
    const LONG_POINT longs[3];
    array.setFromLongPoints(longs, 3);
    EXPECT_EQ(takeCode(), POINT_ARRAY_TOO_SHORT);
    FLOAT_POINT_ARRAY longer(three, 3, fresh(FLOAT_POINT_ARRAY::CLASS_ID));
    array.setFromArray(&longer);
    EXPECT_EQ(takeCode(), POINT_ARRAY_TOO_SHORT);
    // The length is checked before the first point is written; otherwise the first two points of a
    // source would already be in place when the call refused.
    EXPECT_EQ(storedBody(&array), before);

    // A shorter source overwrites the first points and keeps the count.
    array.setFromFloatPoints(three, 1);
    EXPECT_EQ(array.viewCount(), 2);
    FLOAT_POINT p;
    array.viewPointAt(0, p);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_NO_FAILURE();
}

TEST_F(PointArrayTest, DuplicateMakesACopyOnceWhileAGraphIsCopied) {
    const FLOAT_POINT pts[2] = {FLOAT_POINT(1, 2), FLOAT_POINT(3, 4)};
    FLOAT_POINT_ARRAY source(pts, 2, fresh(FLOAT_POINT_ARRAY::CLASS_ID));
    OP_RASTER_MGR* mgr = host_->rasterManagerFor(nullptr);

    // Without a graph copy every duplicate is new and gets no manager.
    FLOAT_POINT_ARRAY* copy = nullptr;
    Boolean is_new = FALSE;
    source.duplicate(&copy, mgr, &is_new);
    ASSERT_NO_FAILURE();
    std::unique_ptr<FLOAT_POINT_ARRAY> owned(copy);
    EXPECT_TRUE(is_new);
    EXPECT_EQ(storedBody(copy), storedBody(&source));
    OP_RASTER_MGR* got = nullptr;
    // The copy has no manager although one was passed to duplicate. In the graph copy tested next,
    // the copy does receive it.
    copy->viewOpRasterMgr(&got);
    EXPECT_EQ(got, nullptr);
}

TEST_F(PointArrayTest, UnderAGraphCopyTheSameCopyIsRefilled) {
    MEMORY_OBJECT_FILE file;
    const FLOAT_POINT pts[2] = {FLOAT_POINT(1, 2), FLOAT_POINT(3, 4)};
    auto* source = new FLOAT_POINT_ARRAY(pts, 2, fresh(FLOAT_POINT_ARRAY::CLASS_ID));
    file.addObject(source);
    ASSERT_NO_FAILURE();
    OP_RASTER_MGR* mgr = host_->rasterManagerFor(&file);

    // While this table exists, duplicates count as parts of one graph copy, and a second duplicate
    // of the same source finds the first copy again.
    ENTITY_TABLE::create(8);
    FLOAT_POINT_ARRAY* first = nullptr;
    Boolean is_new = FALSE;
    source->duplicate(&first, mgr, &is_new);
    ASSERT_NO_FAILURE();
    std::unique_ptr<FLOAT_POINT_ARRAY> owned(first);
    EXPECT_TRUE(is_new);
    OP_RASTER_MGR* got = nullptr;
    first->viewOpRasterMgr(&got);
    EXPECT_EQ(got, mgr);

    // The source changes between the two duplicates. If the second call merely returned the
    // earlier copy, the bytes would differ at the end.
    source->setPointAt(1, FLOAT_POINT(30, 40));
    source->setFillPosition(2);
    FLOAT_POINT_ARRAY* second = nullptr;
    source->duplicate(&second, mgr, &is_new);
    // Destroyed before the assertion below, which leaves the test when it fails; the table would
    // otherwise stay behind and change how duplicate works in later tests.
    ENTITY_TABLE::destroy();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(second, first);
    // is_new was TRUE after the first call, so the second call must have written FALSE. A caller
    // can use it to tell a fresh copy from one it already has.
    EXPECT_FALSE(is_new);
    EXPECT_EQ(storedBody(second), storedBody(source)) << "refilled from the source";
}

}  // namespace
