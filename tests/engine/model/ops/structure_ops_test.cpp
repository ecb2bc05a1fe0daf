// Duplicate, extract region, group, ungroup, pop and push performed through
// a controller on a picture with a file: the stacking order, the groups and
// the selection they leave, the display notes they make, their refusals,
// and undo and redo over random runs of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/model/graphics/rtop.h"
#include "engine/model/ops/structure_ops.h"
#include "engine/model/session/session.h"
#include "support/clipboard_test.h"

namespace {

// Helpers shared by the tests below. The lists run from bottom to top, so the last graphic of
// order() is the topmost one.
class StructureOpsTest : public ClipboardTest {
protected:
    std::vector<GROUP*> groups() { return membersAs<GROUP>(picture_->viewGroupList()); }
    std::vector<LENS*> lensList() { return membersAs<LENS>(picture_->_viewLensList()); }
    std::vector<GRAPHIC*> order() { return graphicsOf(*picture_); }
    // The lens list as graphics.
    std::vector<GRAPHIC*> lensOrder() {
        // Converted to GRAPHIC pointers so that the lens list and the graphic list can be checked
        // against one and the same expected vector.
        const std::vector<LENS*> lenses = lensList();
        return std::vector<GRAPHIC*>(lenses.begin(), lenses.end());
    }
    // As the selection tool does, a group already selected (an undo brings
    // back the selection of its level) is not added again.
    void selectGroup(GROUP* group) {
        SELECTION* s = picture_->viewSelection();
        if (!s->isGroupSelected(group)) s->add(group, FALSE);
    }
    // Counts all structure notices the session has gathered so far. Tests therefore take the count
    // before an operation and compare the difference.
    std::size_t structureNotices() {
        return static_cast<std::size_t>(std::count(session_->application_notices.begin(),
                                                   session_->application_notices.end(),
                                                   SESSION::NOTICE_STRUCTURE_CHANGED));
    }
    // Pops or pushes the selection by steps: the graphic and lens lists then
    // hold the lenses in the expected order (indexes into lenses); the
    // selection is dropped.
    void moveAndExpect(bool pop_it, std::int32_t steps, const std::vector<LENS*>& lenses,
                       const std::vector<int>& expected) {
        // Both operations get the step count, but only the chosen one is performed, on whatever
        // the caller has selected.
        POP_OP pop;
        PUSH_OP push;
        pop.setStepCount(steps);
        push.setStepCount(steps);
        bred_->perform(pop_it ? static_cast<BRED_OP*>(&pop) : static_cast<BRED_OP*>(&push));
        ASSERT_NO_FAILURE();
        std::vector<GRAPHIC*> want;
        // The indexes refer to the order of creation: {0, 2, 1, 3} means that the lens made third
        // now lies directly below the one made second.
        for (int i : expected) want.push_back(lenses[static_cast<std::size_t>(i)]);
        EXPECT_EQ(order(), want);
        EXPECT_EQ(lensOrder(), want);
        picture_->dropSelection(FALSE);
    }
    // Four lenses side by side, each overlapping the next by 10 pixels.
    std::vector<LENS*> fourLenses() {
        std::vector<LENS*> out;
        // The lenses span x 10..50, 40..80, 70..110 and 100..140. Only neighbours overlap; lens 0
        // ends at 50 and lens 2 starts at 70.
        for (int i = 0; i < 4; ++i) out.push_back(lensOver(20, 10.0f + 30.0f * i, 50.0f + 30.0f * i, 60));
        return out;
    }
};

TEST_F(StructureOpsTest, DuplicateOfOneLensSelectsAReplayedCopyOnTop) {
    LENS* a = lensOver(20, 20, 60, 60);
    LENS* b = lensOver(40, 40, 90, 90);
    ASSERT_NE(addRasterOp(a), nullptr);
    // The op captured the display over a; the display is cleared there so
    // that only the copy's replay can bring those pixels back.
    BBOX rendered;
    a->viewRenderedBox(picture_.get(), &rendered);
    ASSERT_FALSE(rendered.isEmpty());
    // Inside the lens, clear of its antialiased edge.
    const BBOX box(rendered.top + 2, rendered.left + 2, rendered.right - 2, rendered.bottom - 2);
    // Taken before the clearing, as the reference that the replayed pixels are measured against at
    // the end.
    const std::vector<std::uint8_t> captured = displayPixels(box);
    std::vector<std::uint8_t> zeros(captured.size(), 0);
    display_->putPixelBuffer(RGBA8, box, reinterpret_cast<char*>(zeros.data()), FALSE);
    select(a);
    // Turned on so that the check after the operation can show that duplicating turns the knots of
    // the source off again.
    a->viewRegion()->viewShape()->markKnotsShown(TRUE);
    // Counted after the setup, so that notices from making the lenses do not enter the comparison.
    const std::size_t notices = structureNotices();

    DUPLICATE_OP op;
    bred_->perform(&op);
    ASSERT_NO_FAILURE();

    const std::vector<GRAPHIC*> now = order();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0], a);
    EXPECT_EQ(now[1], b);
    auto* copy = dynamic_cast<LENS*>(now[2]);
    ASSERT_NE(copy, nullptr);
    // The copy has to be appended to the lens list as well as to the graphic list; the two are
    // kept in step.
    EXPECT_EQ(lensList(), (std::vector<LENS*>{a, b, copy}));
    SELECTION* s = picture_->viewSelection();
    EXPECT_EQ(s->viewMode(), SELECTION_LENSES);
    EXPECT_EQ(s->viewLenses(), std::vector<LENS*>{copy});
    EXPECT_FALSE(s->isLensSelected(a));
    EXPECT_EQ(regionBox(copy), regionBox(a));
    ASSERT_EQ(copy->viewOps().size(), 1u);
    // The copied operation is compared by its stored body, since it is a separate object from the
    // one on the source lens.
    EXPECT_EQ(storedBody(copy->viewOps()[0]), storedBody(a->viewOps()[0]));
    EXPECT_FALSE(a->viewRegion()->viewShape()->isKnotsShown());
    // The copy was replayed: the same pixels, within the compositing
    // kernels' rounding of a second pass over the first.
    const std::vector<std::uint8_t> replayed = displayPixels(box);
    ASSERT_EQ(replayed.size(), captured.size());
    // The largest difference of any single byte. Had the copy not been replayed, the area would
    // still hold the zeros written above, and captured content brighter than 2 would break the
    // limit.
    int worst = 0;
    for (std::size_t i = 0; i < replayed.size(); ++i) worst = std::max(worst, std::abs(int(replayed[i]) - int(captured[i])));
    EXPECT_LE(worst, 2) << "the copy was replayed";
    EXPECT_EQ(structureNotices(), notices + 1);
}

// Lens x stays outside the group and below it, to show that only the members are copied and that
// the new group leaves it alone.
TEST_F(StructureOpsTest, DuplicateOfAGroupOfThreeMakesANewSelectedGroup) {
    LENS* x = lensOver(10, 10, 30, 30);
    LENS* a = lensOver(20, 20, 40, 40);
    LENS* b = lensOver(30, 30, 50, 50);
    LENS* c = lensOver(40, 40, 60, 60);
    GROUP* old = groupOf({a, b, c});
    selectGroup(old);

    DUPLICATE_OP op;
    bred_->perform(&op);
    ASSERT_NO_FAILURE();

    const std::vector<GRAPHIC*> now = order();
    ASSERT_EQ(now.size(), 7u);
    EXPECT_EQ(std::vector<GRAPHIC*>(now.begin(), now.begin() + 4), (std::vector<GRAPHIC*>{x, a, b, c}));
    const std::vector<GROUP*> all = groups();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], old);
    GROUP* made = all[1];
    // Places 0 to 3 hold the originals x, a, b, c and places 4 to 6 the copies, so copy 4 + i
    // belongs to original 1 + i. The new group lists its members in that same order.
    EXPECT_EQ(made->viewMembers(), std::vector<GRAPHIC*>(now.begin() + 4, now.end()));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(now[4 + i]->viewGroup(), made);
        EXPECT_EQ(regionBox(now[4 + i]), regionBox(now[1 + i]));
    }
    EXPECT_EQ(old->viewMembers(), (std::vector<GRAPHIC*>{a, b, c}));
    SELECTION* s = picture_->viewSelection();
    EXPECT_EQ(s->viewMode(), SELECTION_GROUPS);
    EXPECT_EQ(s->viewGroups(), std::vector<GROUP*>{made});
    EXPECT_FALSE(s->isGroupSelected(old));
}

// The lens is left unselected, so the single added graphic must be the copy of the rtop. It is
// appended at the end and replaces the source in the selection.
TEST_F(StructureOpsTest, DuplicateOfRtopsAppendsSelectedCopies) {
    LENS* a = lensOver(10, 10, 30, 30);
    RTOP* rtop = nullptr;
    picture_->addRtop(&rtop);
    ASSERT_NE(rtop, nullptr);
    picture_->viewSelection()->addRtop(rtop, FALSE);

    DUPLICATE_OP op;
    bred_->perform(&op);
    ASSERT_NO_FAILURE();
    const std::vector<GRAPHIC*> now = order();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0], a);
    EXPECT_EQ(now[1], rtop);
    EXPECT_EQ(picture_->viewSelection()->viewRtops(), std::vector<RTOP*>{static_cast<RTOP*>(now[2])});
}

// An empty selection is not refused: no status is set, the picture keeps its one graphic, and the
// structure notice is still sent once.
TEST_F(StructureOpsTest, DuplicateWithNothingSelectedCopiesNothingButNotifies) {
    lensOver(10, 10, 30, 30);
    const std::size_t notices = structureNotices();
    DUPLICATE_OP op;
    bred_->perform(&op);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(order().size(), 1u);
    EXPECT_EQ(structureNotices(), notices + 1);
}

// Runs each operation in a selection mode it does not accept. A refusal must set its code and
// message, leave the stored tree as it was and send no structure notice.
TEST_F(StructureOpsTest, RefusalsByModeReportAndChangeNothing) {
    struct CASE {
        const char* name;
        bool region;  // a region selected; else nothing, or two lenses for extract
        Status_Code code;
    };
    LENS* a = lensOver(10, 10, 30, 30);
    LENS* b = lensOver(20, 20, 40, 40);
    for (const CASE& c : {CASE{"duplicate", true, DUPLICATE_UNEXPECTED_MODE}, CASE{"extract", false, EXTRACT_INVALID_MODE},
                          CASE{"pop", false, POP_NO_LENS}, CASE{"push", true, PUSH_NO_LENS},
                          CASE{"pop region", true, POP_NO_LENS}}) {
        SCOPED_TRACE(c.name);
        picture_->dropSelection(FALSE);
        if (c.region) {
            picture_->viewSelection()->setRegion(ownRegion(5, 5, 25, 25));
        } else if (std::string(c.name) == "extract") {
            // Extracting wants exactly one lens, so two selected lenses bring the refusal here.
            select(a);
            select(b);
        }
        const std::size_t notices = structureNotices();
        // Taken after the case has set up its selection, so that only the operation itself can
        // make a difference.
        const auto tree = storedTree(*picture_);
        DUPLICATE_OP duplicate;
        EXTRACT_REGION_OP extract;
        POP_OP pop;
        PUSH_OP push;
        const std::string name = c.name;
        // The case name picks the operation. Both "pop" and "pop region" match none of the tests
        // and end in the last branch, so a new case with an unlisted name would run a pop.
        BRED_OP* op = name == "duplicate" ? static_cast<BRED_OP*>(&duplicate)
                      : name == "extract" ? static_cast<BRED_OP*>(&extract)
                      : name == "push"    ? static_cast<BRED_OP*>(&push)
                                          : static_cast<BRED_OP*>(&pop);
        bred_->perform(op);
        EXPECT_EQ(statusCode(), c.code);
        EXPECT_STREQ(statusMessage(), name == "duplicate" ? MSG_DUPLICATE_UNEXPECTED_MODE
                                      : name == "extract" ? MSG_EXTRACT_INVALID_MODE
                                                          : MSG_SELECT_LENS_FIRST);
        // The status is cleared before the next round; otherwise a case that reported nothing
        // could pass on the code left by the one before it, as both pop cases expect the same
        // code.
        clearError();
        EXPECT_EQ(storedTree(*picture_), tree);
        EXPECT_EQ(structureNotices(), notices);
    }
    picture_->dropSelection(FALSE);
}

TEST_F(StructureOpsTest, ExtractRegionMakesABareSelectedLensOverACopyOfTheRegion) {
    LENS* a = lensOver(20, 20, 60, 50);
    // The source gets an operation so that the empty operation list of the new lens means
    // something: the region is copied, the operations are not.
    ASSERT_NE(addRasterOp(a), nullptr);
    select(a);
    EXTRACT_REGION_OP op;
    bred_->perform(&op);
    ASSERT_NO_FAILURE();
    const std::vector<GRAPHIC*> now = order();
    ASSERT_EQ(now.size(), 2u);
    auto* made = dynamic_cast<LENS*>(now[1]);
    ASSERT_NE(made, nullptr);
    // The region must be a different object with the same box, so that a later change to one
    // lens's region does not reach the other.
    EXPECT_NE(made->viewRegion(), a->viewRegion());
    EXPECT_EQ(regionBox(made), regionBox(a));
    EXPECT_TRUE(made->viewOps().empty());
    EXPECT_EQ(a->viewOps().size(), 1u);
    EXPECT_EQ(picture_->viewSelection()->viewLenses(), std::vector<LENS*>{made});
}

TEST_F(StructureOpsTest, GroupOfALensAndAGroupMakesOneGroupInPlace) {
    LENS* a = lensOver(10, 10, 30, 30);
    LENS* b = lensOver(20, 20, 40, 40);
    LENS* c = lensOver(30, 30, 50, 50);
    LENS* d = lensOver(40, 40, 60, 60);
    // The members b and d are not neighbours, since c lies between them. This lets the test show
    // that grouping does not gather the members together in the stacking order.
    GROUP* old = groupOf({b, d});
    select(c);
    selectGroup(old);
    ASSERT_EQ(picture_->viewSelection()->viewMode(), SELECTION_MIXED);

    GROUP_OP op;
    bred_->perform(&op);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewController(), nullptr);
    EXPECT_EQ(order(), (std::vector<GRAPHIC*>{a, b, c, d})) << "the members keep their places";
    const std::vector<GROUP*> all = groups();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_NE(all[0], old);
    // The member list follows the selection and not the stacking order: first the lens selected by
    // itself, c, then the members of the old group, b and d.
    EXPECT_EQ(all[0]->viewMembers(), (std::vector<GRAPHIC*>{c, b, d}));
    for (LENS* lens : {b, c, d}) EXPECT_EQ(lens->viewGroup(), all[0]);
    EXPECT_EQ(a->viewGroup(), nullptr);
    EXPECT_EQ(picture_->viewSelection()->viewMode(), SELECTION_GROUPS);
    EXPECT_EQ(picture_->viewSelection()->viewGroups(), std::vector<GROUP*>{all[0]});
}

TEST_F(StructureOpsTest, GroupRefusesASingleChannelLensWithNothingMoved) {
    // Wherever the single-channel lens stands, nothing is grouped.
    for (int which : {0, 1, 2}) {
        SCOPED_TRACE(which);
        startNewPicture();
        LENS* a = lensOver(10, 10, 30, 30);
        LENS* b = lensOver(20, 20, 40, 40);
        LENS* c = lensOver(30, 30, 50, 50);
        GROUP* old = groupOf({c});
        // The third choice is c, which is selected only through its group. The refusal must
        // therefore also look at the members of selected groups, not just at the lenses selected
        // directly.
        LENS* single = which == 0 ? a : which == 1 ? b : c;
        single->viewRegion()->setMarker(4);
        select(a);
        select(b);
        selectGroup(old);
        // Read after the marker is set, so that the marker is part of the state the refusal has to
        // leave untouched.
        const auto tree = storedTree(*picture_);
        GROUP_OP op;
        bred_->perform(&op);
        EXPECT_EQ(statusCode(), GROUP_SINGLE_CHANNEL);
        EXPECT_STREQ(statusMessage(), MSG_GROUP_SINGLE_CHANNEL);
        EXPECT_STREQ(statusLocation(), LOC_GROUP_PERFORM);
        clearError();
        EXPECT_EQ(storedTree(*picture_), tree);
        // A refusal that came halfway could already have dissolved the old group or moved a lens.
        // Group, members, back pointers and selection are therefore each checked.
        EXPECT_EQ(groups(), std::vector<GROUP*>{old});
        EXPECT_EQ(old->viewMembers(), std::vector<GRAPHIC*>{c});
        EXPECT_EQ(a->viewGroup(), nullptr);
        EXPECT_EQ(b->viewGroup(), nullptr);
        SELECTION* s = picture_->viewSelection();
        EXPECT_EQ(s->viewLenses(), (std::vector<LENS*>{a, b}));
        EXPECT_EQ(s->viewGroups(), std::vector<GROUP*>{old});
        picture_->dropSelection(FALSE);
    }
}

// With a single lens selected there is nothing to join. Unlike the single-channel case, this
// leaves no status behind.
TEST_F(StructureOpsTest, GroupOutsideSeveralItemsDoesNothingSilently) {
    LENS* a = lensOver(10, 10, 30, 30);
    select(a);
    GROUP_OP op;
    bred_->perform(&op);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(groups().empty());
    EXPECT_EQ(a->viewGroup(), nullptr);
}

// The freed members join the lens that was already selected, and no graphic changes its place.
TEST_F(StructureOpsTest, UngroupOfAGroupAndALensSelectsEveryLens) {
    LENS* a = lensOver(10, 10, 30, 30);
    LENS* b = lensOver(20, 20, 40, 40);
    LENS* c = lensOver(30, 30, 50, 50);
    GROUP* old = groupOf({b, c});
    select(a);
    selectGroup(old);
    UNGROUP_OP op;
    bred_->perform(&op);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(groups().empty());
    EXPECT_EQ(order(), (std::vector<GRAPHIC*>{a, b, c}));
    for (LENS* lens : {a, b, c}) EXPECT_EQ(lens->viewGroup(), nullptr);
    SELECTION* s = picture_->viewSelection();
    // The mode remains mixed although no group is left in the selection; code that reads the mode
    // must not conclude from it that a group is present.
    EXPECT_EQ(s->viewMode(), SELECTION_MIXED);
    EXPECT_EQ(s->viewLenses(), (std::vector<LENS*>{a, b, c}));
    EXPECT_TRUE(s->viewGroups().empty());
}

// A count of 0, a negative one or one beyond the end moves the lens all the way. Popping lens 1 by
// 1 gives {0, 2, 1, 3}; by 0, 9 or -1 it gives {0, 2, 3, 1}. Popping the top lens or pushing the
// bottom one changes nothing.
TEST_F(StructureOpsTest, PopAndPushMoveOneLensByTheStepCount) {
    struct CASE {
        bool pop;
        int lens;  // index in a, b, c, d
        std::int32_t steps;
        std::vector<int> expected;
    };
    const CASE cases[] = {
        {true, 1, 1, {0, 2, 1, 3}},  {true, 1, 0, {0, 2, 3, 1}},  {true, 1, 9, {0, 2, 3, 1}},
        {true, 1, -1, {0, 2, 3, 1}}, {true, 3, 1, {0, 1, 2, 3}},  {false, 2, 1, {0, 2, 1, 3}},
        {false, 2, 0, {2, 0, 1, 3}}, {false, 2, 9, {2, 0, 1, 3}}, {false, 0, 2, {0, 1, 2, 3}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.pop ? "pop " : "push ") + std::to_string(c.lens) + " by " + std::to_string(c.steps));
        // Every case starts from a new picture, because the expected indexes assume that the
        // lenses stand in the order 0, 1, 2, 3.
        startNewPicture();
        const std::vector<LENS*> lenses = fourLenses();
        select(lenses[static_cast<std::size_t>(c.lens)]);
        // An ASSERT inside the helper only leaves the helper, so the wrapper is needed to stop
        // this test as well.
        ASSERT_NO_FATAL_FAILURE(moveAndExpect(c.pop, c.steps, lenses, c.expected));
    }
}

TEST_F(StructureOpsTest, TopOfTheLastAndBottomOfTheFirstChangeNothing) {
    const std::vector<LENS*> lenses = fourLenses();
    // Both directions use the same four lenses, which works because neither move is allowed to
    // change their order.
    for (bool pop : {true, false}) {
        select(pop ? lenses[3] : lenses[0]);
        // The rendered boxes the moves look at are cached in the lenses'
        // bodies: taken first, so that only a change of order shows.
        for (LENS* lens : lenses) {
            BBOX box;
            lens->viewRenderedBox(picture_.get(), &box);
        }
        const auto tree = storedTree(*picture_);
        // The noted changes and the area updates are counted separately: a move without effect
        // must not ask for any redrawing, besides leaving the tree alone.
        const std::size_t notes = picture_->noted_changes.size();
        const std::int32_t updates = picture_->area_updates;
        POP_OP pop_op;
        PUSH_OP push_op;
        bred_->perform(pop ? static_cast<BRED_OP*>(&pop_op) : static_cast<BRED_OP*>(&push_op));
        ASSERT_NO_FAILURE();
        EXPECT_EQ(storedTree(*picture_), tree);
        EXPECT_EQ(picture_->noted_changes.size(), notes);
        EXPECT_EQ(picture_->area_updates, updates);
        picture_->dropSelection(FALSE);
    }
}

TEST_F(StructureOpsTest, PushAndPopRedrawOnlyTheAreaWhereTheCoverChanged) {
    // a (10..50) and b (40..80) overlap over x 40..50; c (70..110) lies on top
    // and under nothing, overlapping b over x 70..80 only.
    LENS* a = lensOver(20, 10, 50, 60);
    LENS* b = lensOver(20, 40, 80, 60);
    LENS* c = lensOver(20, 70, 110, 60);
    for (LENS* lens : {a, b, c}) ASSERT_NE(addRasterOp(lens), nullptr);
    // Uses the rendered box, not the box of the region, because the expected redraw areas are
    // overlaps of what the lenses really cover on the display.
    auto boxOf = [this](GRAPHIC* g) {
        BBOX box;
        g->viewRenderedBox(picture_.get(), &box);
        return box;
    };
    BBOX bc;
    boxOf(c).intersect(boxOf(b), bc);
    ASSERT_FALSE(bc.isEmpty());
    select(c);
    PUSH_OP push;
    // One step takes c below b only, so the order becomes a, c, b and the overlap of those two is
    // the whole area that changed.
    push.setStepCount(1);
    std::size_t notes = picture_->noted_changes.size();
    bred_->perform(&push);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(order(), (std::vector<GRAPHIC*>{a, c, b}));
    ASSERT_EQ(picture_->noted_changes.size(), notes + 1);
    EXPECT_EQ(picture_->noted_changes.back().graphic, c);
    EXPECT_EQ(picture_->noted_changes.back().area, bc) << "only where b now covers c";
    EXPECT_EQ(picture_->updated_areas.back().first, bc);
    picture_->dropSelection(FALSE);

    // a by one over c: noted on c (what followed a) where c covered a: none.
    // Then over b as well (two steps): where b covered a.
    select(a);
    POP_OP pop;
    // From a, c, b two steps carry a past both others. It shares no pixels with c, so the area is
    // just its overlap with b, yet the note is made on c, the graphic that stood right above a.
    pop.setStepCount(2);
    BBOX ab;
    boxOf(a).intersect(boxOf(b), ab);
    // Counted anew, since the push above has already added its own note.
    notes = picture_->noted_changes.size();
    bred_->perform(&pop);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(order(), (std::vector<GRAPHIC*>{c, b, a}));
    ASSERT_EQ(picture_->noted_changes.size(), notes + 1);
    EXPECT_EQ(picture_->noted_changes.back().graphic, c);
    EXPECT_EQ(picture_->noted_changes.back().area, ab);
    picture_->dropSelection(FALSE);
}

// Lenses 0 and 2 move together and stay in their own order. Pushed, they give {0, 2, 1, 3}: 0 is
// at the bottom already and 2 passes 1. Popped, they land above 1 and 3 as {1, 3, 0, 2}.
TEST_F(StructureOpsTest, PopAndPushOfAGroupKeepItsMembersInOrder) {
    struct CASE {
        bool pop;
        std::int32_t steps;
        std::vector<int> expected;
    };
    // The group holds a and c of a, b, c, d. A selection moved up goes to
    // the top whatever the count, which only bounds the area redrawn.
    const CASE cases[] = {
        {true, 1, {1, 3, 0, 2}},
        {true, 0, {1, 3, 0, 2}},
        {false, 1, {0, 2, 1, 3}},
        {false, 0, {0, 2, 1, 3}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.pop ? "pop by " : "push by ") + std::to_string(c.steps));
        startNewPicture();
        const std::vector<LENS*> lenses = fourLenses();
        GROUP* group = groupOf({lenses[0], lenses[2]});
        selectGroup(group);
        ASSERT_NO_FATAL_FAILURE(moveAndExpect(c.pop, c.steps, lenses, c.expected));
    }
}

// ---------------------------------------------------------------------------
// Undo and redo

class StructureUndoTest : public StructureOpsTest {
protected:
    // The stored tree with the groups: each group's stored body and its
    // members' places in the graphic list.
    std::vector<std::vector<std::uint8_t>> treeWithGroups() {
        // Groups are added behind the graphics' own entries, two for each group. Members are
        // written as places in the graphic list and not as addresses, so that two states compare
        // equal whatever objects hold them.
        auto out = storedTree(*picture_);
        const std::vector<GRAPHIC*> graphics = order();
        for (GROUP* group : groups()) {
            out.push_back(storedBody(group));
            std::vector<std::uint8_t> places;
            for (GRAPHIC* member : group->viewMembers())
                places.push_back(static_cast<std::uint8_t>(
                    std::find(graphics.begin(), graphics.end(), member) - graphics.begin()));
            out.push_back(places);
        }
        return out;
    }

    // Selects each group and each ungrouped lens with a chance of one half and adds a letter for
    // each to the name used in failure messages, for example "ggl" for two groups and one lens.
    template <class BELOW>
    void selectSomeOf(BELOW& below, std::string& name) {
        const std::vector<GROUP*> all = groups();
        for (GROUP* group : all)
            if (below(2) == 0) {
                selectGroup(group);
                name += "g";
            }
        for (LENS* lens : lensesOf(*picture_)) {
            // A member of a group is skipped before a number is drawn, so it uses up none of the
            // random sequence. Changing the order of this test would change every run that
            // follows.
            if (lens->viewGroup() || below(2) != 0) continue;
            select(lens);
            name += "l";
        }
    }

    // Performs one random edit and records the state it leaves. The states vector and the index at
    // have to move together with the undo walk, so a state is added only when an edit was really
    // performed.
    template <class BELOW>
    void step(BELOW& below, std::vector<std::vector<std::vector<std::uint8_t>>>& states, std::size_t& at,
              UndoWalk& walk) {
        std::string name;
        selectSomeOf(below, name);
        const std::int16_t mode = picture_->viewSelection()->viewMode();
        DUPLICATE_OP duplicate;
        EXTRACT_REGION_OP extract;
        GROUP_OP group;
        UNGROUP_OP ungroup;
        POP_OP pop;
        PUSH_OP push;
        // Counts of 0, 1 and 2 are drawn, 0 being the move all the way to the end of the list.
        pop.setStepCount(static_cast<std::int32_t>(below(3)));
        push.setStepCount(static_cast<std::int32_t>(below(3)));
        BRED_OP* ops[] = {&duplicate, &extract, &group, &ungroup, &pop, &push};
        const char* names[] = {"duplicate", "extract", "group", "ungroup", "pop", "push"};
        // Indexes ops and names alike, so the two arrays must keep the same order; the conditions
        // below also rely on 1 being extract, 4 pop and 5 push.
        const std::size_t k = below(6);
        // Only what each op accepts without a message.
        if ((k == 1 && mode != SELECTION_LENSES) || ((k == 4 || k == 5) && mode == SELECTION_NONE)) {
            // The edit is given up without touching states or at, and the selection is dropped so
            // that the next step starts from an empty one.
            picture_->dropSelection(FALSE);
            return;
        }
        bred_->perform(ops[k]);
        ASSERT_TRUE(walk.editDone(std::string(names[k]) + "(" + name + ")"));
        // A new edit ends the chance to redo, so the states after the current one are cut off.
        // With six states and two undos at is 3: four states are kept, the new one is appended as
        // the fifth, and at becomes 4.
        states.resize(at + 1);
        states.push_back(treeWithGroups());
        ++at;
    }
};

// Random runs of edits, undos and redos, each checked against the state recorded when that point
// was first reached. Afterwards the history is walked back as far as it goes and then forward
// again.
TEST_F(StructureUndoTest, UndoAndRedoRestoreTheStoredTreeAndGroups) {
    for (std::uint32_t seed : {2u, 9u, 17u, 33u, 48u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // The raw generator output is reduced by a remainder, because the standard fixes the
        // sequence of mt19937 but not that of its distributions. A seed therefore gives the same
        // draws with any standard library.
        auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        startNewPicture();
        picture_->setDisplayStore(display_.get());
        for (int i = 0; i < 4; ++i) {
            // Every lens is 40 by 40 and shifted by 12 in x and 15 in y. All pairs overlap except
            // the first and the last, which span y 10..50 and 55..95, so most changes of order
            // also change what is covered.
            LENS* lens = lensOver(10.0f + 15.0f * i, 10.0f + 12.0f * i, 50.0f + 12.0f * i, 50.0f + 15.0f * i);
            ASSERT_NE(lens, nullptr);
            if (below(2) == 0) {
                ASSERT_NE(addRasterOp(lens), nullptr);
            }
        }
        ASSERT_NO_FAILURE();
        // The walk starts after the setup, and the state recorded next is the one it can return to
        // at its very beginning.
        UndoWalk walk(*picture_, static_cast<std::size_t>(session_->viewUndoLevels()));
        // The groups as each state of the walk left them.
        std::vector<std::vector<std::vector<std::uint8_t>>> states{treeWithGroups()};
        // Index of the state the picture is in now; states[at] must match the picture after every
        // undo, redo and edit.
        std::size_t at = 0;
        for (int s = 0; s < 30; ++s) {
            const std::size_t roll = below(7);
            // Both flags have to be read before undoOrRedoOn acts, since an undo or redo changes
            // what canUndo and canRedo answer. Rolls 0 and 1 ask for an undo, 2 and 3 for a redo.
            const bool back = roll < 2 && walk.canUndo();
            const bool forward = roll >= 2 && roll < 4 && walk.canRedo();
            if (walk.undoOrRedoOn(roll)) {
                at = back ? at - 1 : forward ? at + 1 : at;
                EXPECT_EQ(treeWithGroups(), states[at]) << walk.history() << (back ? " undo" : " redo");
                continue;
            }
            // Reached whenever no undo or redo took place, which includes a roll that asked for
            // one when none was available.
            ASSERT_NO_FATAL_FAILURE(step(below, states, at, walk));
        }
        // The walk decides when to stop, not the index: it was given the session's number of undo
        // levels, so the oldest recorded states need not be reachable any more.
        while (walk.canUndo()) {
            ASSERT_TRUE(walk.undo());
            --at;
            EXPECT_EQ(treeWithGroups(), states[at]) << walk.history();
        }
        // Goes forward again from the earliest state reached, so every redo is compared with the
        // state its edit left at first.
        while (walk.canRedo()) {
            ASSERT_TRUE(walk.redo());
            ++at;
            EXPECT_EQ(treeWithGroups(), states[at]) << walk.history();
        }
    }
}

}  // namespace
