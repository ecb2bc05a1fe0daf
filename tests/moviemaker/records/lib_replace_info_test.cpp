// The movie maker's replace-info arrays, and text groups filled in them.
#include "moviemaker/records/lib_replace_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/model/picture/op_list_records.h"
#include "support/engine_test.h"

namespace {

// Checks CLibReplaceInfo's allocators on their own, then as the storage that a TEXTINFO_LIST
// fills. Each allocator returns its array and keeps the count in the info. In the second test the
// order of calls matters: the distinct texts are counted, that many groups are allocated, the list
// sorts its records into them, and the groups are written back out as one run of records in list
// order.
class LibReplaceInfoTest : public EngineTest {};

TEST_F(LibReplaceInfoTest, AllocatorsStoreTheCountAndMakeTheirArrays) {
    CLibReplaceInfo info;
    CTextInfoExt* groups = info.AllocTextGroups(3);
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(info.text_group_count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(groups[i].group.identical, 1);
        EXPECT_EQ(groups[i].group.count, 0);
        EXPECT_EQ(groups[i].group.record, nullptr);
        EXPECT_EQ(groups[i].group.positions, nullptr);
    }
    CSourceInfoExt** sources = info.AllocSourceInfos(2);
    ASSERT_NE(sources, nullptr);
    EXPECT_EQ(info.source_info_count, 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(sources[i], nullptr);
        EXPECT_EQ(sources[i]->viewRecord(), nullptr);
    }
    void** pointers = info.AllocPointerArray(4);
    ASSERT_NE(pointers, nullptr);
    EXPECT_EQ(info.pointer_count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pointers[i], nullptr);
    // Asking for zero gives null and resets the count left by the call for four.
    EXPECT_EQ(info.AllocPointerArray(0), nullptr);
    EXPECT_EQ(info.pointer_count, 0);
}

TEST_F(LibReplaceInfoTest, TextGroupsFillAndExpandThroughTheList) {
    TEXTINFO_LIST list;
    list.addATextInfo(1, "Arial", 0, 20, 0, 0, 0, 0, 1, 0, 0, 0, "Title");
    list.addATextInfo(2, "Arial", 0, 20, 0, 0, 0, 0, 1, 0, 0, 0, "Credits");
    // Same text as the first but 24 where that has 20, so the two share a group whose identical
    // ends up 0.
    list.addATextInfo(3, "Arial", 0, 24, 0, 0, 0, 0, 1, 0, 0, 0, "Title");
    std::int32_t n = 0;
    list.countDistinct(&n);
    ASSERT_EQ(n, 2);
    CLibReplaceInfo info;
    CTextInfoExt* groups = info.AllocTextGroups(n);
    ASSERT_NE(groups, nullptr);
    std::vector<TEXT_GROUP*> pointers = {&groups[0].group, &groups[1].group};
    list.groupInto(pointers.data(), pointers.size());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(groups[0].group.count, 2);
    EXPECT_EQ(groups[0].group.identical, 0);
    EXPECT_EQ(groups[1].group.count, 1);
    // Each record takes 104 bytes plus its text, so Title ends at 109, Credits at 109 + 111 = 220,
    // and the repeated Title starts there.
    std::vector<std::uint8_t> buffer(3 * 104 + 5 + 7 + 5);
    list.expandGroups(2, pointers.data(), buffer.data(), buffer.size());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(TEXT_RECORD::read(buffer.data()).text, "Title");
    EXPECT_EQ(TEXT_RECORD::read(buffer.data() + 109).text, "Credits");
    EXPECT_EQ(TEXT_RECORD::read(buffer.data() + 220).owner, 1) << "the group's record stands for each member";
}

}  // namespace
