// The region list: stored bytes through an object file, and members that
// outlive the list. The list's layout does not depend on what it holds, so
// stored shapes stand in for the regions here.
#include "engine/geometry/shapes/region_list.h"

#include <vector>

#include "engine/geometry/shapes/rectangle.h"
#include "support/object_round_trip.h"

namespace {

class RegionListFileTest : public ObjectRoundTripTest {};

TEST_F(RegionListFileTest, EmptyAndFilledListsKeepTheirBytes) {
    REGION_LIST* empty = REGION_LIST::create("test");
    REGION_LIST* filled = REGION_LIST::create("test");
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(filled, nullptr);
    auto* first = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(10, 10));
    auto* second = RECTANGLE::create(LONG_POINT(5, 6), LONG_POINT(7, 8));
    filled->addAtEnd(first);
    filled->addAtEnd(second);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> second_body = storedBody(second);

    const std::vector<std::int32_t> ids = writeObjects("region_list.pof", {empty, filled});
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    const std::int32_t counts[] = {0, 2};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        PERS_OBJECT* object = nullptr;
        file->viewObject(ids[i], &object);
        ASSERT_NO_FAILURE();
        auto* loaded = dynamic_cast<REGION_LIST*>(object);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->viewClassId(), 9);
        EXPECT_EQ(loaded->viewLinkSlotCount(), 2);
        EXPECT_EQ(storedBody(loaded), StoredBytes(4).i32(0, counts[i]).bytes());
    }
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[1], &object);
    auto* loaded = dynamic_cast<REGION_LIST*>(object);
    PERS_OBJECT* member = nullptr;
    loaded->viewAt(1, &member);
    ASSERT_NO_FAILURE();
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->viewClassId(), 64);
    EXPECT_EQ(storedBody(member), second_body);
}

class RegionListTest : public EngineTest {};

TEST_F(RegionListTest, DestroyingTheListLeavesItsMembers) {
    REGION_LIST* list = REGION_LIST::create("test");
    ASSERT_NE(list, nullptr);
    auto* member = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(3, 3));
    list->addAtEnd(member);
    delete list;
    FLOAT_BBOX box;
    member->viewBBox(box);  // still alive: the sanitizer would catch a freed member
    EXPECT_EQ(box, FLOAT_BBOX(0, 0, 3, 3));
    delete member;
    EXPECT_NO_FAILURE();
}

}  // namespace
