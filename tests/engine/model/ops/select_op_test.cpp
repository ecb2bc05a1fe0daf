// The selection tool: gestures (press, drags, release with modifier codes)
// driven through GEOM_OP's routing over real pictures of lenses, groups,
// operation-layer entries and RTOPs, checked on the selection, the selected
// words, the outlines registered with the rubber-band layer, the regions on
// the region layer and the layer's drawn set (empty after every gesture);
// the direct modes (add, remove, select all, clear) through
// PICTURE::selectGraphic and performs; the tool manager's instance.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/picture/picture.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/session/selection.h"
#include "support/graphic_test.h"

namespace {

// One object of a scene: a lens (or an RTOP) over a box, its group ("" for
// none) and whether it carries the layer flag (an operation layer's entry).
struct ITEM {
    const char* name;
    BBOX box;  // top, left, right, bottom
    const char* group = "";
    bool layered = false;
    bool rtop = false;
};

// One gesture: press at `from`, drags to `to` (when it differs), release at
// `to`; the press carries the two modifier codes.
struct GESTURE {
    FLOAT_POINT from;
    FLOAT_POINT to;
    std::int16_t first_key = 0;
    std::int16_t second_key = 0;
};

struct CASE {
    const char* what;
    std::vector<ITEM> scene;
    std::vector<GESTURE> gestures;
    std::set<std::string> selected;  // lenses, groups and RTOPs in the main selection
    std::int16_t mode;
};

// Two overlapping lenses (B above A), a lens C apart, a group G of D and E.
const std::vector<ITEM> BASIC = {
    {"A", BBOX(10, 10, 30, 30)},
    {"B", BBOX(20, 20, 40, 40)},
    {"C", BBOX(10, 60, 80, 30)},
    {"D", BBOX(60, 60, 70, 70), "G"},
    {"E", BBOX(60, 75, 85, 70), "G"},
};
// A, then an operation layer's entry far away, then B over A.
const std::vector<ITEM> LAYERED = {
    {"A", BBOX(10, 10, 30, 30)},
    {"X", BBOX(90, 90, 95, 95), "", true},
    {"B", BBOX(20, 20, 40, 40)},
};
// An RTOP R apart from lens A.
const std::vector<ITEM> WITH_RTOP = {
    {"A", BBOX(10, 10, 30, 30)},
    {"R", BBOX(50, 50, 70, 70), "", false, true},
};

GESTURE click(float x, float y, std::int16_t key = 0) { return {{x, y}, {x, y}, key, 0}; }
GESTURE drag(float x0, float y0, float x1, float y1, std::int16_t key = 0) { return {{x0, y0}, {x1, y1}, key, 0}; }

const CASE CASES[] = {
    {"a click on two overlapping lenses takes the upper one", BASIC, {click(25, 25)}, {"B"}, SELECTION_LENSES},
    {"a click on the lower lens alone takes it", BASIC, {click(12, 12)}, {"A"}, SELECTION_LENSES},
    {"a click on nothing clears the selection", BASIC, {click(25, 25), click(50, 50)}, {}, SELECTION_NONE},
    {"a drag takes every lens it meets", BASIC, {drag(5, 5, 45, 45)}, {"A", "B"}, SELECTION_MIXED},
    {"a plain gesture replaces the selection", BASIC, {drag(5, 5, 45, 45), click(65, 15)}, {"C"}, SELECTION_LENSES},
    {"a Shift drag toggles each hit", BASIC,
     {drag(5, 5, 45, 45), drag(5, 5, 85, 35, MODIFIER_SHIFT)}, {"C"}, SELECTION_LENSES},
    {"Shift in the second code toggles too", BASIC,
     {click(65, 15), GESTURE{{25, 25}, {25, 25}, 0, MODIFIER_SHIFT}}, {"B", "C"}, SELECTION_MIXED},
    {"a 3 x 3 box is a click", BASIC, {drag(25, 25, 28, 28)}, {"B"}, SELECTION_LENSES},
    {"a 4 x 0 box is a drag", BASIC, {drag(25, 25, 29, 25)}, {"A", "B"}, SELECTION_MIXED},
    {"a 0 x 4 box is a drag", BASIC, {drag(25, 25, 25, 29)}, {"A", "B"}, SELECTION_MIXED},
    {"a click on a group member selects its group", BASIC, {click(65, 65)}, {"G"}, SELECTION_GROUPS},
    {"a drag over both members takes the group once", BASIC, {drag(55, 55, 90, 90)}, {"G"}, SELECTION_GROUPS},
    {"a Shift click on the selected group's other member deselects it", BASIC,
     {click(65, 65), click(80, 65, MODIFIER_SHIFT)}, {}, SELECTION_NONE},
    {"a lens below an operation layer's entry cannot be clicked", LAYERED, {click(12, 12)}, {}, SELECTION_NONE},
    {"a drag takes only what lies above the entry", LAYERED, {drag(5, 5, 45, 45)}, {"B"}, SELECTION_LENSES},
    {"code 18 picks RTOPs", WITH_RTOP, {click(60, 60, MODIFIER_ALT)}, {"R"}, SELECTION_RTOPS},
    {"code 18 in the second word picks RTOPs", WITH_RTOP,
     {GESTURE{{60, 60}, {60, 60}, 0, MODIFIER_ALT}}, {"R"}, SELECTION_RTOPS},
    {"an RTOP pick ignores lenses", WITH_RTOP, {drag(5, 5, 90, 90, MODIFIER_ALT)}, {"R"}, SELECTION_RTOPS},
    {"a lens pick ignores RTOPs", WITH_RTOP, {drag(5, 5, 90, 90)}, {"A"}, SELECTION_LENSES},
    {"a lens gesture clears selected RTOPs even with Shift", WITH_RTOP,
     {click(60, 60, MODIFIER_ALT), click(20, 20, MODIFIER_SHIFT)}, {"A"}, SELECTION_LENSES},
    {"an RTOP gesture clears selected lenses even with Shift", WITH_RTOP,
     {click(20, 20), GESTURE{{60, 60}, {60, 60}, MODIFIER_SHIFT, MODIFIER_ALT}}, {"R"}, SELECTION_RTOPS},
};

class SelectOpTest : public GraphicTest {
protected:
    void SetUp() override {
        GraphicTest::SetUp();
        picture_ = std::make_unique<PICTURE>(100, 100);
        bred_ = std::make_unique<BRED>(picture_.get());
        session_->setCurrentPicture(picture_.get());
        session_->setCurrentBred(bred_.get());
    }
    void TearDown() override {
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        session_->setToolManager(nullptr);
        // The picture owns the lenses, groups and RTOPs it was given.
        bred_.reset();
        picture_.reset();
        GraphicTest::TearDown();
    }

    // Builds the scene in the picture, bottom to top.
    void build(const std::vector<ITEM>& scene) {
        for (const ITEM& item : scene) {
            if (item.rtop) {
                RTOP* rtop = RTOP::create();
                ASSERT_NE(rtop, nullptr);
                shapes_.emplace_back(RECTANGLE::create(LONG_POINT(item.box.left, item.box.top),
                                                       LONG_POINT(item.box.right, item.box.bottom)));
                ShapedOp op(boxed(item.box), shapes_.back().get());
                rtop->addOp(&op, nullptr, nullptr, picture_.get());
                picture_->appendGraphic(rtop);
                named_[item.name] = rtop;
                continue;
            }
            auto* shape = RECTANGLE::create(LONG_POINT(item.box.left, item.box.top),
                                            LONG_POINT(item.box.right, item.box.bottom));
            REGION* region = REGION::create(shape, "test");
            LENS* lens = nullptr;
            picture_->addLens(region, &lens);  // the picture deletes region and shape
            ASSERT_NE(lens, nullptr);
            lens->layer_flag = item.layered ? TRUE : FALSE;
            named_[item.name] = lens;
            if (*item.group) {
                GROUP*& group = group_named_[item.group];
                if (!group) {
                    group = GROUP::create();
                    picture_->appendGroup(group);
                    named_[item.group] = group;
                }
                group->addMember(lens);
            }
        }
        ASSERT_FALSE(statusFailed());
    }

    Boolean run(SELECT_OP& op, const GESTURE& g) {
        Boolean done = FALSE;
        DOWN_EVENT down;
        down.position = g.from;
        down.first_key = g.first_key;
        down.second_key = g.second_key;
        op.handleEvent(down, bred_.get(), &done);
        if (g.to.x != g.from.x || g.to.y != g.from.y) {
            DRAG_EVENT move;
            move.position = g.to;
            op.handleEvent(move, bred_.get(), &done);
        }
        UP_EVENT up;
        up.position = g.to;
        op.handleEvent(up, bred_.get(), &done);
        return done;
    }

    // The names of the main selection's lenses, groups and RTOPs.
    std::set<std::string> selectedNames() {
        std::set<std::string> names;
        SELECTION* s = picture_->viewSelection();
        for (const auto& [name, graphic] : named_) {
            const bool in = graphic->isLens()    ? s->isLensSelected(static_cast<LENS*>(graphic))
                            : graphic->isGroup() ? s->isGroupSelected(static_cast<GROUP*>(graphic))
                                                 : s->isRtopSelected(static_cast<RTOP*>(graphic));
            if (in) names.insert(name);
        }
        return names;
    }

    // What the selection shows agrees with what it holds: every lens that is
    // selected, directly or through its group, has its selected word set, its
    // outline registered (kind 1) and its region on the region layer; no
    // other lens has; nothing is drawn and the rectangle is off the layer.
    void expectShownAsSelected(SELECT_OP& op, const char* what) {
        SCOPED_TRACE(what);
        SELECTION* s = picture_->viewSelection();
        RBAND_REND_LAYER* layer = picture_->viewRbandRendLayer();
        std::int32_t drawn = 0;
        for (const auto& [name, graphic] : named_) {
            SCOPED_TRACE(name);
            if (graphic->isGroup()) continue;
            GEOM_COMP* shape = nullptr;
            graphic->viewShape(&shape);
            bool selected;
            if (graphic->isRtop()) {
                selected = s->isRtopSelected(static_cast<RTOP*>(graphic));
            } else {
                auto* group = static_cast<GROUP*>(graphic->viewGroup());
                selected = s->isLensSelected(static_cast<LENS*>(graphic)) || (group && s->isGroupSelected(group));
                EXPECT_EQ(picture_->viewRegionLayer()->isShown(graphic->viewRegion()) != FALSE, selected);
            }
            EXPECT_EQ(graphic->selected, selected ? 1 : 0);
            EXPECT_EQ(layer->isRegistered(shape, RBAND_KIND_SELECTION) != FALSE, selected);
            // A selected object's outline is drawn when it is registered.
            EXPECT_EQ(layer->isOutlineDrawn(shape) != FALSE, selected);
            drawn += selected ? 1 : 0;
        }
        EXPECT_EQ(layer->viewDrawnCount(), drawn) << "the selected outlines alone";
        EXPECT_FALSE(layer->isRegistered(op.viewRectangle(), RBAND_KIND_SELECTION));
        EXPECT_EQ(op.viewShape(), nullptr);
        EXPECT_TRUE(op.viewPickKind());
    }

    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<BRED> bred_;
    std::map<std::string, GRAPHIC*> named_;
    std::map<std::string, GROUP*> group_named_;
};

TEST_F(SelectOpTest, GesturesPickAndToggle) {
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        // A fresh picture per case.
        TearDown();
        SetUp();
        named_.clear();
        group_named_.clear();
        build(c.scene);
        SELECT_OP op;
        ASSERT_FALSE(statusFailed());
        int n = 0;
        for (const GESTURE& g : c.gestures) {
            EXPECT_TRUE(run(op, g));
            ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
            expectShownAsSelected(op, ("after gesture " + std::to_string(++n)).c_str());
        }
        EXPECT_EQ(selectedNames(), c.selected);
        EXPECT_EQ(picture_->viewSelection()->viewMode(), c.mode);
    }
}

TEST_F(SelectOpTest, RectangleFollowsThePointerAndIsDrawnOnlyWhileDragged) {
    build(BASIC);
    SELECT_OP op;
    Boolean done = FALSE;
    DOWN_EVENT down;
    down.position = FLOAT_POINT(25, 25);
    op.handleEvent(down, bred_.get(), &done);
    ASSERT_FALSE(done);
    RBAND_REND_LAYER* layer = picture_->viewRbandRendLayer();
    EXPECT_TRUE(layer->isOutlineDrawn(op.viewRectangle()));
    DRAG_EVENT move;
    move.position = FLOAT_POINT(33.7f, 27.2f);
    op.handleEvent(move, bred_.get(), &done);
    EXPECT_TRUE(layer->isOutlineDrawn(op.viewRectangle()));
    UP_EVENT up;
    up.position = move.position;
    op.handleEvent(up, bred_.get(), &done);
    EXPECT_TRUE(done);
    // The box spans the pixels from the press to the pointer.
    EXPECT_EQ(op.viewRectangleBox(), BBOX(25, 25, 33, 27));
    EXPECT_FALSE(layer->isOutlineDrawn(op.viewRectangle()));
    EXPECT_EQ(layer->viewDrawnCount(), layer->viewShapeList(RBAND_KIND_SELECTION)->viewCount())
        << "the rectangle went, the selected outlines show";

    // A still click covers the one pixel under the pointer.
    EXPECT_TRUE(run(op, click(12.5f, 14.5f)));
    EXPECT_EQ(op.viewRectangleBox(), BBOX(14, 12, 12, 14));
    EXPECT_EQ(selectedNames(), std::set<std::string>{"A"});
}

TEST_F(SelectOpTest, BoxEdgesStayOnTheirPixelsFarFromTheOrigin) {
    // Far from the origin the float steps are wider than the gap left short
    // of the next pixel, and the template's map rounds: the box grew or
    // shrank by a pixel (a click at 2753 covered 2753 and 2754, one at 128
    // started at 127).
    picture_ = std::make_unique<PICTURE>(4096, 4096);
    bred_ = std::make_unique<BRED>(picture_.get());
    session_->setCurrentPicture(picture_.get());
    session_->setCurrentBred(bred_.get());
    SELECT_OP op;
    for (std::int32_t x : {128, 1000, 1024, 2753, 4000}) {
        for (std::int32_t y : {127, 2959}) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            EXPECT_TRUE(run(op, click(float(x) + 0.5f, float(y) + 0.5f)));
            EXPECT_EQ(op.viewRectangleBox(), BBOX(y, x, x, y));
            EXPECT_TRUE(run(op, drag(float(x) + 0.5f, float(y) + 0.5f, float(x) - 90.5f, float(y) + 40.5f)));
            EXPECT_EQ(op.viewRectangleBox(), BBOX(y, x - 91, x, y + 40));
        }
    }
}

TEST_F(SelectOpTest, FailedEventDropsTheRectangleAndKeepsTheSelection) {
    build(BASIC);
    SELECT_OP op;
    ASSERT_TRUE(run(op, click(25, 25)));
    Boolean done = FALSE;
    DOWN_EVENT down;
    down.position = FLOAT_POINT(65, 15);
    down.first_key = MODIFIER_ALT;  // an RTOP gesture: the pick kind is inverted
    op.handleEvent(down, bred_.get(), &done);
    EXPECT_FALSE(op.viewPickKind());
    Q418_EVENT bad;
    op._handleEvent(42, bad, bred_.get(), &done);
    EXPECT_EQ(statusCode(), GEOM_OP_UNKNOWN_EVENT);
    clearError();
    // The RTOP gesture had cleared the lenses; the rectangle is gone and the
    // next gesture starts afresh with lenses.
    expectShownAsSelected(op, "after the failure");
    EXPECT_TRUE(run(op, click(65, 15)));
    EXPECT_EQ(selectedNames(), std::set<std::string>{"C"});
    expectShownAsSelected(op, "after the next gesture");
}

TEST_F(SelectOpTest, TopmostOnlyOffTakesEveryHitOfAClick) {
    build(BASIC);
    SELECT_OP op;
    op.setTopmostOnly(FALSE);
    EXPECT_TRUE(run(op, click(25, 25)));
    EXPECT_EQ(selectedNames(), (std::set<std::string>{"A", "B"}));
    // Without the replace flag a plain gesture toggles.
    op.setReplace(FALSE);
    EXPECT_TRUE(run(op, click(25, 25)));
    EXPECT_EQ(selectedNames(), std::set<std::string>{});
    expectShownAsSelected(op, "toggled off");
}

TEST_F(SelectOpTest, RtopClickWithoutTopmostOnlyPutsFurtherHitsInTheSecondSelection) {
    build({{"R1", BBOX(10, 10, 40, 40), "", false, true}, {"R2", BBOX(20, 20, 50, 50), "", false, true}});
    SELECT_OP op;
    op.setTopmostOnly(FALSE);
    EXPECT_TRUE(run(op, click(30, 30, MODIFIER_ALT)));
    EXPECT_EQ(selectedNames(), std::set<std::string>{"R2"});
    SELECTION* second = picture_->viewSecondSelection();
    EXPECT_EQ(second->viewMode(), SELECTION_RTOPS);
    EXPECT_TRUE(second->isRtopSelected(static_cast<RTOP*>(named_["R1"])));
}

TEST_F(SelectOpTest, SelectedObjectsLeaveTheSecondSelectionKeepingTheirSelectedWord) {
    build(BASIC);
    auto* b = static_cast<LENS*>(named_["B"]);
    auto* g = group_named_["G"];
    SELECTION* second = picture_->viewSecondSelection();
    second->addLens(b, FALSE);
    second->add(g, FALSE);
    ASSERT_EQ(second->viewMode(), SELECTION_MIXED);
    SELECT_OP op;
    EXPECT_TRUE(run(op, click(25, 25)));
    EXPECT_FALSE(second->isLensSelected(b));
    EXPECT_EQ(b->selected, 1);
    EXPECT_TRUE(run(op, click(65, 65, MODIFIER_SHIFT)));
    EXPECT_FALSE(second->isGroupSelected(g));
    expectShownAsSelected(op, "both selected");
    // The next Shift click deselects B, as its word says.
    EXPECT_TRUE(run(op, click(25, 25, MODIFIER_SHIFT)));
    EXPECT_EQ(selectedNames(), std::set<std::string>{"G"});
    expectShownAsSelected(op, "B deselected");
}

TEST_F(SelectOpTest, SelectingALensBeforeTheRootMarkResetsIt) {
    build(BASIC);
    SELECT_OP op;
    picture_->setRootMark(1);  // at B
    EXPECT_TRUE(run(op, click(25, 25)));
    EXPECT_TRUE(picture_->viewRootMark());
    EXPECT_TRUE(run(op, click(12, 12)));  // A lies before the mark
    EXPECT_FALSE(picture_->viewRootMark());
}

TEST_F(SelectOpTest, SelectAllTakesGroupsForTheirLensesAndSkipsLayeredOnes) {
    build({
        {"A", BBOX(10, 10, 20, 20)},
        {"B", BBOX(30, 30, 40, 40)},
        {"J", BBOX(50, 50, 60, 60), "", true},
        {"D", BBOX(60, 60, 70, 70), "G"},
        {"E", BBOX(60, 75, 85, 70), "G"},
        {"F", BBOX(80, 10, 90, 20), "H", true},
        {"I", BBOX(80, 30, 90, 40), "H"},
    });
    // A group without members is passed over.
    GROUP* empty = GROUP::create();
    picture_->appendGroup(empty);
    SELECT_OP op;
    op.setSelectMode(SELECT_MODE_ALL);
    session_->performOnCurrentBred(&op);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(selectedNames(), (std::set<std::string>{"A", "B", "G"}));
    EXPECT_EQ(picture_->viewSelection()->viewMode(), SELECTION_MIXED);
    expectShownAsSelected(op, "all");
    EXPECT_GT(session_->selection_change_notes, 0);

    // Mode 5 clears.
    op.setSelectMode(SELECT_MODE_CLEAR);
    session_->performOnCurrentBred(&op);
    EXPECT_EQ(selectedNames(), std::set<std::string>{});
    EXPECT_EQ(picture_->viewSelection()->viewMode(), SELECTION_NONE);
    expectShownAsSelected(op, "cleared");
}

TEST_F(SelectOpTest, SelectGraphicAddsAndRemovesTheGraphicOrItsGroup) {
    build(BASIC);
    SELECT_OP op;
    picture_->selectGraphic(named_["D"], TRUE);
    EXPECT_EQ(selectedNames(), std::set<std::string>{"G"});
    picture_->selectGraphic(named_["C"], TRUE);
    EXPECT_EQ(selectedNames(), (std::set<std::string>{"C", "G"}));
    expectShownAsSelected(op, "added");
    picture_->selectGraphic(named_["E"], FALSE);
    EXPECT_EQ(selectedNames(), std::set<std::string>{"C"});
    EXPECT_TRUE(picture_->viewSecondSelection()->isGroupSelected(group_named_["G"]));
    picture_->selectGraphic(named_["C"], FALSE);
    EXPECT_EQ(selectedNames(), std::set<std::string>{});
    EXPECT_TRUE(picture_->viewSecondSelection()->isLensSelected(static_cast<LENS*>(named_["C"])));
    EXPECT_EQ(session_->viewCurrentOp(), nullptr) << "each selection op was performed and let go";
    // Adding again takes it out of the second selection.
    picture_->selectGraphic(named_["C"], TRUE);
    EXPECT_FALSE(picture_->viewSecondSelection()->isLensSelected(static_cast<LENS*>(named_["C"])));
    ASSERT_FALSE(statusFailed());
}

TEST_F(SelectOpTest, SelectGraphicChangesItsOwnPictureOnly) {
    build(BASIC);
    PICTURE other(50, 50);
    BRED other_window(&other);
    session_->setCurrentBred(&other_window);
    picture_->selectGraphic(named_["C"], TRUE);
    EXPECT_EQ(selectedNames(), std::set<std::string>{"C"});
    EXPECT_EQ(other.viewSelection()->viewMode(), SELECTION_NONE);
    EXPECT_EQ(other.soft_commits, 0);
    session_->setCurrentBred(bred_.get());
}

TEST_F(SelectOpTest, ToolManagerMakesTheSelectionTool) {
    build(BASIC);
    TOOL_MANAGER tools;
    session_->setToolManager(&tools);
    tools.selectTool(TOOL_SELECT_WITH_PANE);
    ASSERT_FALSE(statusFailed());
    BRED_OP* op = tools.viewCurrentOp();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->viewKind(), OP_KIND_SELECT);
    // Code + 1000 is not recorded; the plain code is.
    HeadlessToolUi* ui = session_->viewHeadlessToolUi();
    EXPECT_EQ(tools.viewCurrentCode(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ui->last_pane + 1), ui->last_pane[0]), SELECT_OPTION_PANE);
    tools.selectTool(TOOL_SELECT);
    EXPECT_EQ(tools.viewCurrentOp(), op);
    EXPECT_EQ(tools.viewCurrentCode(), TOOL_SELECT);
    // Events reach it through the session.
    for (Otype type : {EVENT_DOWN, EVENT_DRAG, EVENT_UP}) {
        Q418_EVENT e;
        e.position = type == EVENT_DOWN ? FLOAT_POINT(5, 5) : FLOAT_POINT(45, 45);
        session_->passEventToCurrentTool(type, e, bred_.get());
    }
    ASSERT_FALSE(statusFailed());
    EXPECT_EQ(selectedNames(), (std::set<std::string>{"A", "B"}));
    picture_->dropSelection(FALSE);
    // A code without a tool keeps the tool.
    tools.selectTool(999);
    ASSERT_FALSE(statusFailed());
    EXPECT_EQ(tools.viewCurrentOp(), op);
}

// The pick scans an in-memory copy of the lens list; after every kind of
// edit of the list (adds at either end and at the cursor, removals, moves,
// a replacement, emptying, an add through the untyped base) and after a
// layer flag is set on a lens, a click takes the topmost lens and a drag
// every lens that a plain walk of the list finds.
TEST_F(SelectOpTest, PicksFollowEditsOfTheLensList) {
    build({{"F", BBOX(80, 80, 90, 90)},
           {"L0", BBOX(40, 40, 60, 60)},
           {"L1", BBOX(42, 42, 62, 62)},
           {"L2", BBOX(44, 44, 64, 64)},
           {"L3", BBOX(46, 46, 66, 66)},
           {"L4", BBOX(48, 48, 68, 68)}});
    LENS_LIST* list = picture_->_viewLensList();
    ASSERT_NE(list, nullptr);
    auto lens = [&](const char* name) { return static_cast<LENS*>(named_.at(name)); };
    auto nameOf = [&](PERS_OBJECT* object) {
        for (const auto& [name, graphic] : named_)
            if (graphic == object) return name;
        return std::string("?");
    };
    // The lenses meeting (45, 45)-(55, 55) above the last layer entry, and
    // the topmost one meeting (50, 50), by a walk of the nodes.
    auto walk = [&](std::set<std::string>* under_drag, std::set<std::string>* under_click) {
        std::vector<PERS_OBJECT*> members;
        PERS_LINKED_LIST* nodes = list;
        nodes->pushCursor();
        PERS_OBJECT* object = nullptr;
        Boolean found = FALSE;
        for (nodes->viewFirst(&object, &found); found; nodes->viewNext(&object, &found)) members.push_back(object);
        nodes->popCursor();
        under_drag->clear();
        under_click->clear();
        for (PERS_OBJECT* member : members) {
            auto* l = static_cast<LENS*>(member);
            if (l->layer_flag) {
                under_drag->clear();
                under_click->clear();
                continue;
            }
            FLOAT_BBOX f;
            l->viewRegionFloatBBox(&f);
            if (f.left <= 55 && f.right >= 45 && f.top <= 55 && f.bottom >= 45) under_drag->insert(nameOf(l));
            if (f.left <= 50 && f.right >= 50 && f.top <= 50 && f.bottom >= 50) *under_click = {nameOf(l)};
        }
    };
    SELECT_OP op;
    std::string previous_top;
    auto check = [&](const char* what, bool top_changes = true) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        std::set<std::string> under_drag, under_click;
        walk(&under_drag, &under_click);
        EXPECT_TRUE(run(op, click(50, 50)));
        ASSERT_FALSE(statusFailed()) << statusMessage();
        EXPECT_EQ(selectedNames(), under_click);
        // Each edit moves the topmost lens, so a stale copy shows.
        const std::string top = under_click.empty() ? "" : *under_click.begin();
        if (top_changes) {
            EXPECT_NE(top, previous_top);
        }
        previous_top = top;
        EXPECT_TRUE(run(op, drag(45, 45, 55, 55)));
        ASSERT_FALSE(statusFailed()) << statusMessage();
        EXPECT_EQ(selectedNames(), under_drag);
    };

    check("as built");  // L4
    list->removeMember(lens("L4"));
    check("the top removed");  // L3
    list->removeMember(lens("L1"));
    list->addAtEnd(lens("L1"));
    check("a lens moved to the top");  // L1
    list->removeMember(lens("L1"));
    list->addAtBeginning(lens("L1"));
    check("a lens moved to the bottom");  // L3
    Boolean found = FALSE;
    list->replace(lens("L3"), lens("L4"), &found);
    EXPECT_TRUE(found);
    check("the top replaced");  // L4
    list->find(lens("L4"), &found);
    list->addAfter(lens("L3"));
    check("an add after the cursor");  // L3
    list->find(lens("L3"), &found);
    list->remove();
    check("the current node removed");  // L4
    list->find(lens("L4"), &found);
    list->addBefore(lens("L3"));
    check("an add before the cursor", false);  // L4
    lens("L4")->layer_flag = TRUE;
    check("the top made a layer entry");  // none: nothing lies above it
    lens("L4")->layer_flag = FALSE;
    list->removeAll();
    list->addAtEnd(lens("L2"));
    check("emptied and refilled");  // L2
    static_cast<PERS_LINKED_LIST*>(list)->addAtEnd(lens("L0"));
    check("an add through the base list");  // L0
}

TEST(SelectionRules, ModesFollowAddsAndRemoves) {
    LENS a, b;
    SELECTION s;
    s.addLens(&a, TRUE);
    EXPECT_EQ(s.viewMode(), SELECTION_LENSES);
    s.addLens(&b, TRUE);
    EXPECT_EQ(s.viewMode(), SELECTION_MIXED);
    s.removeLens(&a, TRUE);
    EXPECT_EQ(s.viewMode(), SELECTION_LENSES);
    EXPECT_EQ(a.selected, 0);
    EXPECT_EQ(b.selected, 1);
    std::unique_ptr<RTOP> r(RTOP::create());
    s.addRtop(r.get(), TRUE);
    EXPECT_EQ(s.viewMode(), SELECTION_RTOPS);
    s.removeLens(&b, TRUE);  // not in mode 5
    EXPECT_TRUE(s.isLensSelected(&b));
    s.removeRtop(r.get(), TRUE);
    EXPECT_EQ(s.viewMode(), SELECTION_NONE);
    std::unique_ptr<GROUP> empty(GROUP::create());
    s.add(empty.get(), TRUE);
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    clearError();
    EXPECT_FALSE(s.isGroupSelected(empty.get()));
    s.clear(TRUE);
    EXPECT_EQ(b.selected, 0);
}

}  // namespace
