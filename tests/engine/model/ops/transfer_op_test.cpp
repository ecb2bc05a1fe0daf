// The steps copy, cut and paste share: sorting copies into stacking order,
// the anchor of a picture's selection, placing a graphic into the picture by
// each insertion mode, the op clipboard, and the RTOP list the sorting
// buffers use, through a real object file.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/graphics/rtop.h"
#include "engine/model/ops/transfer_op.h"
#include "support/clipboard_test.h"
#include "support/stored_bytes.h"

namespace {

class TransferOpTest : public ClipboardTest {};

TEST_F(TransferOpTest, InsertByOrderSortsByPositionKeepingArrivalOrderForEqualOnes) {
    std::unique_ptr<LENS_LIST> list(LENS_LIST::create("test"));
    std::vector<std::unique_ptr<LENS>> lenses;
    const std::int32_t positions[] = {4, 1, 4, 2};
    for (std::int32_t p : positions) {
        lenses.push_back(std::make_unique<LENS>());
        TRANSFER_OP::_insertByOrder(lenses.back().get(), p, list.get());
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }
    const std::vector<LENS*> want{lenses[1].get(), lenses[3].get(), lenses[0].get(), lenses[2].get()};
    EXPECT_EQ(membersAs<LENS>(list.get()), want);
    std::vector<std::int32_t> recorded;
    for (LENS* lens : want) recorded.push_back(lens->transfer_position);
    EXPECT_EQ(recorded, (std::vector<std::int32_t>{1, 2, 4, 4}));
    list->removeAll();
}

TEST_F(TransferOpTest, TheAnchorIsTheFirstLensOrTheFirstOrLastGroupMember) {
    LENS* a = lensOver(10, 10, 20, 20);
    LENS* b = lensOver(30, 30, 40, 40);
    LENS* c = lensOver(50, 50, 60, 60);
    GROUP* group = groupOf({b, c});
    SELECTION* s = picture_->viewSelection();
    TRANSFER_OP op;
    GRAPHIC* anchor = reinterpret_cast<GRAPHIC*>(&op);

    op._findAnchor(s, &anchor);
    EXPECT_EQ(anchor, nullptr) << "nothing selected";
    s->addLens(a, FALSE);
    op._findAnchor(s, &anchor);
    EXPECT_EQ(anchor, a);
    s->clear(FALSE);
    s->add(group, FALSE);
    op._findAnchor(s, &anchor);
    EXPECT_EQ(anchor, b) << "the first member";
    op.insertion_mode = TRANSFER_OP::INSERT_AFTER_ANCHOR;
    op._findAnchor(s, &anchor);
    EXPECT_EQ(anchor, c) << "the last member when inserting after";
    s->addLens(a, FALSE);
    ASSERT_EQ(s->viewMode(), SELECTION_MIXED);
    op._findAnchor(s, &anchor);
    EXPECT_EQ(anchor, nullptr) << "several lenses and groups";
    ASSERT_FALSE(statusFailed()) << statusMessage();
}

// A copy of a lens placed by each insertion mode lands where the mode says,
// in the graphic list and the lens list alike; modes 2 and 3 without an
// anchor append; an unknown mode inserts nothing. The copy moves by target
// minus source; a disabled copy leaves both boxes as they were.
TEST_F(TransferOpTest, PlaceGraphicInsertsByModeMovesAndUnitesBoxesUnlessDisabled) {
    struct CASE {
        std::int32_t how;
        bool anchored;  // the middle lens is the anchor
    };
    const std::vector<CASE> cases{
        {TRANSFER_OP::INSERT_FRONT, false},         {TRANSFER_OP::INSERT_END, false},
        {TRANSFER_OP::INSERT_BEFORE_ANCHOR, true},  {TRANSFER_OP::INSERT_AFTER_ANCHOR, true},
        {TRANSFER_OP::INSERT_BEFORE_ANCHOR, false}, {TRANSFER_OP::INSERT_AFTER_ANCHOR, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.how << (c.anchored ? " with anchor" : ""));
        startNewPicture();
        picture_->setDisplayStore(display_.get());
        LENS* w = lensOver(10, 10, 20, 20);
        LENS* x = lensOver(30, 30, 40, 40);
        LENS* y = lensOver(50, 50, 60, 60);
        LENS* anchor = c.anchored ? x : nullptr;
        ASSERT_NE(addRasterOp(w), nullptr);  // something rendered
        OP_RASTER_MGR* m = nullptr;
        picture_->viewOpRasterMgr(&m);
        GRAPHIC* copy = nullptr;
        w->duplicate(m, &copy, nullptr);
        ASSERT_NE(copy, nullptr);
        TRANSFER_OP op;
        op.setPicture(picture_.get());
        op.rband_layer = picture_->viewRbandRendLayer();
        op.region_layer = picture_->viewRegionLayer();
        op.source_point = LONG_POINT(10, 10);
        op.target_point = LONG_POINT(15, 70);
        BBOX box1, box2;
        op._placeGraphic(copy, anchor, c.how, box1, box2);
        ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
        std::vector<LENS*> want;
        for (LENS* l : {w, x, y}) {
            if (c.how == TRANSFER_OP::INSERT_BEFORE_ANCHOR && anchor == l) want.push_back(static_cast<LENS*>(copy));
            want.push_back(l);
            if (c.how == TRANSFER_OP::INSERT_AFTER_ANCHOR && anchor == l) want.push_back(static_cast<LENS*>(copy));
        }
        if (c.how == TRANSFER_OP::INSERT_FRONT) want.insert(want.begin(), static_cast<LENS*>(copy));
        if (!anchor && c.how != TRANSFER_OP::INSERT_FRONT) want.push_back(static_cast<LENS*>(copy));
        EXPECT_EQ(lensesOf(*picture_), want);
        EXPECT_EQ(membersAs<LENS>(picture_->_viewLensList()), want);
        EXPECT_EQ(regionBox(copy), FLOAT_BBOX(70, 15, 25, 80)) << "moved by (5, 60)";
        EXPECT_FALSE(box1.isEmpty());
        EXPECT_EQ(box1, box2);
    }

    // A disabled copy is inserted all the same and leaves both boxes as
    // they were; an unknown mode inserts nothing.
    LENS* disabled = lensOver(5, 5, 9, 9);
    GRAPHIC* copy = nullptr;
    disabled->duplicate(nullptr, &copy, nullptr);
    ASSERT_NE(copy, nullptr);
    copy->setDisabled(TRUE);
    TRANSFER_OP op;
    op.setPicture(picture_.get());
    const std::size_t count = lensesOf(*picture_).size();
    BBOX box1(1, 2, 3, 4), box2;
    op._placeGraphic(copy, nullptr, TRANSFER_OP::INSERT_END, box1, box2);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(box1, BBOX(1, 2, 3, 4));
    EXPECT_TRUE(box2.isEmpty());
    EXPECT_EQ(lensesOf(*picture_).size(), count + 1) << "inserted all the same";
    GRAPHIC* loose = nullptr;
    disabled->duplicate(nullptr, &loose, nullptr);
    ASSERT_NE(loose, nullptr);
    op._placeGraphic(loose, nullptr, 7, box1, box2);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(lensesOf(*picture_).size(), count + 1) << "mode 7: not inserted";
    REGION* region = loose->viewRegion();
    GEOM_COMP* shape = region->viewShape();
    delete loose;
    delete region;
    delete shape;
}

TEST_F(TransferOpTest, TheOpClipboardClearsItsOpsAndAnEmptyOneStaysEmpty) {
    OP_CLIPBOARD* clipboard = opClipboard();
    ASSERT_NE(clipboard, nullptr);
    clipboard->clear();
    EXPECT_TRUE(opClipboardOps().empty());
    EXPECT_FALSE(statusFailed());
    BRED_OP_LIST* list = nullptr;
    clipboard->viewOpList(&list);
    for (int i = 0; i < 3; ++i) {
        BRED_OP* copy = nullptr;
        probe_.duplicate(nullptr, &copy, nullptr);
        list->addAtEnd(copy);
    }
    EXPECT_EQ(opClipboardOps().size(), 3u);
    clipboard->clear();  // ASan sees a leak or a double delete
    EXPECT_TRUE(opClipboardOps().empty());
    EXPECT_FALSE(statusFailed()) << statusMessage();
}

class RtopListFileTest : public ObjectRoundTripTest {};

// The sorting buffer of RTOP copies as a file holds it: the member count,
// and the members read back in order as RTOPs.
TEST_F(RtopListFileTest, AnRtopListWithMembersKeepsItsBytesAndOrder) {
    std::vector<RTOP*> made;
    const std::vector<std::int32_t> ids = writeObjectsMadeBy("rtops.q418", [&](PERS_OBJECT_FILE*) {
        RTOP_LIST* list = RTOP_LIST::create("test");
        for (const char* name : {"first", "second", "third"}) {
            RTOP* rtop = RTOP::create();
            rtop->setName(name);
            list->addAtEnd(rtop);
            made.push_back(rtop);
        }
        EXPECT_EQ(storedBody(list), StoredBytes(4).i32(0, 3).bytes());
        return std::vector<PERS_OBJECT*>{list};
    });
    ASSERT_NO_FAILURE();
    auto* list = readBack<RTOP_LIST>(ids[0]);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->viewClassId(), RTOP_LIST::CLASS_ID);
    EXPECT_EQ(storedBody(list), StoredBytes(4).i32(0, 3).bytes());
    EXPECT_EQ(list->viewLinkSlotCount(), 2);
    std::vector<std::string> names;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->PERS_LINKED_LIST::viewFirst(&member, &found); found; list->PERS_LINKED_LIST::viewNext(&member, &found)) {
        auto* rtop = dynamic_cast<RTOP*>(member);
        ASSERT_NE(rtop, nullptr);
        EXPECT_EQ(rtop->viewClassId(), RTOP::CLASS_ID);
        names.emplace_back(rtop->viewName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "third"}));
    ASSERT_NO_FAILURE();
}

}  // namespace
