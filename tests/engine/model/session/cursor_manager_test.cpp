// The cursor manager: the cursor each operation kind gives a window, the
// cursor objects' lifetimes, and the session's refresh of its windows.
#include "engine/model/session/cursor_manager.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/zoom_ops.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_parts.h"
#include "support/canvas_fakes.h"
#include "support/engine_test.h"
#include "support/failing_allocation.h"

namespace {

// An operation of any kind code.
class KindOp : public BRED_OP {
public:
    explicit KindOp(std::int16_t k) : kind(k) {}
    std::int16_t viewKind() const override { return kind; }
    std::int16_t kind;
};

// A pane that writes each cursor it is given into a log shared by several
// panes ("<pane> <cursor>").
class CursorPane : public FakeCanvasPane {
public:
    CursorPane(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    void setCursor(const char* cursor) override { log->push_back(name + " " + cursor); }
    std::string name;
    std::vector<std::string>* log;
};

class CursorManagerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        session_ = std::make_unique<SESSION>();
        manager_ = std::make_unique<VL_CURSOR_MANAGER>();
        window_ = std::make_unique<BRED>(&pane_, nullptr, FALSE);
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        window_.reset();
        manager_.reset();
        session_.reset();
        EngineTest::TearDown();
    }
    // The cursor set for an op of the kind, as the pane saw it.
    std::string cursorOf(std::int16_t kind, Boolean dot = FALSE) {
        KindOp op(kind);
        log_.clear();
        manager_->setCursorFor(window_.get(), &op, dot);
        return log_.size() == 1 ? log_[0].substr(2) : "(" + std::to_string(log_.size()) + " calls)";
    }

    std::unique_ptr<SESSION> session_;
    std::vector<std::string> log_;
    CursorPane pane_{"w", &log_};
    std::unique_ptr<VL_CURSOR_MANAGER> manager_;
    std::unique_ptr<BRED> window_;
};

TEST_F(CursorManagerTest, EachKindGivesItsCursor) {
    struct ROW {
        std::int16_t kind;
        const char* cursor;
    };
    const ROW rows[] = {
        {1, "erase"},        {2, "blur"},         {3, "sharpen"},      {4, "crosshairs"},   {13, "crosshairs"},
        {62, "crosshairs"},  {66, "crosshairs"},  {68, "crosshairs"},  {69, "crosshairs"},  {70, "crosshairs"},
        {6, "brighten"},     {7, "darken"},       {8, "reveal"},       {9, "paint"},        {12, "paint"},
        {22, "paint"},       {32, "paint"},       {39, "paint"},       {31, "smudge"},      {40, "airbrush"},
        {57, "circle_cross"}, {63, "circle_cross"}, {58, "x_cross"},   {59, "x_cross"},     {60, "define_text"},
        {61, "flip"},        {64, "knot"},        {65, "move"},        {67, "pick_color"},  {71, "rotate"},
        {72, "scale"},       {74, "shear"},       {76, "zoom_in"},     {77, "zoom_out"},
        // Every other kind: the arrow.
        {0, "arrow"},        {5, "arrow"},        {10, "arrow"},       {11, "arrow"},       {14, "arrow"},
        {21, "arrow"},       {23, "arrow"},       {30, "arrow"},       {33, "arrow"},       {38, "arrow"},
        {41, "arrow"},       {56, "arrow"},       {73, "arrow"},       {75, "arrow"},       {78, "arrow"},
        {80, "arrow"},       {81, "arrow"},       {98, "arrow"},       {-1, "arrow"},       {32000, "arrow"},
    };
    int table_kinds = 0;
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(cursorOf(row.kind), row.cursor);
        ASSERT_NO_FAILURE();
        EXPECT_STREQ(manager_->viewCurrentCursor()->viewName(), row.cursor);
        if (std::string(row.cursor) != "arrow") ++table_kinds;
    }
    EXPECT_EQ(table_kinds, 34) << "every kind of the table is listed";
    // Every kind from 0 to 120 outside the table gives the arrow object.
    for (std::int16_t kind = 0; kind <= 120; ++kind) {
        if (cursorOfKind(kind) != VL_CURSOR_ID::ARROW) continue;
        KindOp op(kind);
        manager_->setCursorFor(nullptr, &op, FALSE);
        EXPECT_EQ(manager_->viewCurrentCursor(), manager_->viewCursor(VL_CURSOR_ID::ARROW)) << kind;
    }
    // The file names follow the cursor names.
    EXPECT_STREQ(viewCursorFileName(VL_CURSOR_ID::PICK_COLOR), "pick_color.cursor");
    EXPECT_STREQ(VL_CURSOR("zoom_out.cursor").viewName(), "zoom_out");
}

TEST_F(CursorManagerTest, CursorsAreMadeOnFirstUseAndKept) {
    // Made at construction: the arrow and the hourglass, lent to the four
    // borrowed members.
    VL_CURSOR* arrow = manager_->viewCursor(VL_CURSOR_ID::ARROW);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(manager_->viewCursor(VL_CURSOR_ID::HOURGLASS), nullptr);
    EXPECT_EQ(manager_->viewDefaultCursor(), arrow);
    EXPECT_EQ(manager_->viewCurrentCursor(), arrow);
    EXPECT_EQ(manager_->viewOverrideCursor(), arrow);
    EXPECT_EQ(manager_->viewBusyCursor(), manager_->viewCursor(VL_CURSOR_ID::HOURGLASS));
    for (int i = 2; i < VL_CURSOR_COUNT; ++i) EXPECT_EQ(manager_->viewCursor(static_cast<VL_CURSOR_ID>(i)), nullptr) << i;

    // A second op of the same kind reuses the object.
    EXPECT_EQ(cursorOf(2), "blur");
    VL_CURSOR* blur = manager_->viewCurrentCursor();
    EXPECT_EQ(manager_->viewCursor(VL_CURSOR_ID::BLUR), blur);
    EXPECT_EQ(cursorOf(65), "move");
    EXPECT_EQ(cursorOf(2), "blur");
    EXPECT_EQ(manager_->viewCurrentCursor(), blur);

    // Kinds 73 (select) and 80 (reveal) give the arrow itself.
    EXPECT_EQ(cursorOf(73), "arrow");
    EXPECT_EQ(manager_->viewCurrentCursor(), arrow);
    EXPECT_EQ(cursorOf(80), "arrow");
    EXPECT_EQ(manager_->viewCurrentCursor(), arrow);

    // No op: the default cursor. The dot flag wins over the kind but not
    // over a missing op.
    EXPECT_EQ(cursorOf(76, TRUE), "dot_cross");
    EXPECT_EQ(manager_->viewCurrentCursor(), manager_->viewCursor(VL_CURSOR_ID::DOT_CROSS));
    log_.clear();
    manager_->setCursorFor(window_.get(), nullptr, TRUE);
    EXPECT_EQ(log_, std::vector<std::string>{"w arrow"});
    EXPECT_EQ(manager_->viewCurrentCursor(), manager_->viewDefaultCursor());
    EXPECT_NO_FAILURE();
}

TEST_F(CursorManagerTest, UpdateGivesEveryListedWindowTheCurrentCursor) {
    EXPECT_EQ(cursorOf(77), "zoom_out");
    // An empty list: only the current cursor changes.
    BRED_LIST empty;
    log_.clear();
    manager_->updateCursors(&empty);
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(manager_->viewCurrentCursor(), manager_->viewDefaultCursor());
    manager_->updateCursors(nullptr);
    EXPECT_NO_FAILURE();

    // Three windows, first to last.
    EXPECT_EQ(cursorOf(77), "zoom_out");
    CursorPane a("a", &log_), b("b", &log_), c("c", &log_);
    BRED_LIST list;
    for (CursorPane* pane : {&a, &b, &c}) list.addAtEnd(new BRED(pane, nullptr, FALSE));
    ASSERT_NO_FAILURE();
    log_.clear();
    manager_->updateCursors(&list);
    EXPECT_EQ(log_, (std::vector<std::string>{"a arrow", "b arrow", "c arrow"}));
    EXPECT_EQ(manager_->viewCurrentCursor(), manager_->viewOverrideCursor());
    EXPECT_NO_FAILURE();
}

TEST_F(CursorManagerTest, OutOfMemoryLeavesTheCursorsAsTheyWere) {
    // A cursor that cannot be made: the current cursor and the window stay.
    EXPECT_EQ(cursorOf(3), "sharpen");
    VL_CURSOR* before = manager_->viewCurrentCursor();
    KindOp erase(1);
    log_.clear();
    failAllocationIn(1);
    manager_->setCursorFor(window_.get(), &erase, FALSE);
    EXPECT_TRUE(allocationFailureReached());
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(statusCode(), STATUS_OUT_OF_MEMORY);
    EXPECT_STREQ(statusLocation(), "VL_CURSOR_MANAGER::setCursorFor( CANVAS_WINDOW *, BRED_OP *, Boolean )");
    clearError();
    EXPECT_EQ(manager_->viewCurrentCursor(), before);
    EXPECT_EQ(manager_->viewCursor(VL_CURSOR_ID::ERASE), nullptr);
    EXPECT_EQ(cursorOf(1), "erase") << "made at the next use";

    // Construction: the hourglass fails, the arrow made before goes.
    failAllocationIn(2);
    VL_CURSOR_MANAGER failed;
    EXPECT_TRUE(allocationFailureReached());
    EXPECT_EQ(statusCode(), STATUS_OUT_OF_MEMORY);
    EXPECT_STREQ(statusLocation(), "VL_CURSOR_MANAGER::VL_CURSOR_MANAGER( )");
    clearError();
    for (int i = 0; i < VL_CURSOR_COUNT; ++i) EXPECT_EQ(failed.viewCursor(static_cast<VL_CURSOR_ID>(i)), nullptr) << i;
    EXPECT_EQ(failed.viewDefaultCursor(), nullptr);
    EXPECT_EQ(failed.viewCurrentCursor(), nullptr);
    EXPECT_EQ(failed.viewBusyCursor(), nullptr);
    EXPECT_EQ(failed.viewOverrideCursor(), nullptr);
}

// The session made by the program's start-up has a manager: its windows get
// the cursor of the tool when entered and the plain cursor after each op.
TEST(CursorManagerSessionTest, TheSessionsWindowsFollowTheirOps) {
    std::memset(&statusStack, 0, sizeof statusStack);
    registerSessionPart(SessionPart::CURSOR_MANAGER, {});
    registerDefaultCursorManager();
    {
        std::vector<std::string> log;
        CursorPane pane("w", &log);
        ZOOM_IN_OP zoom;
        SESSION session;
        ASSERT_FALSE(statusFailed()) << statusMessage();
        ASSERT_NE(session.viewCursorManager(), nullptr);
        auto* window = new BRED(&pane, nullptr, FALSE);
        session.viewBredList()->addAtEnd(window);
        session.setCurrentTool(&zoom);
        ENTER_EVENT enter;
        window->handleEvent(enter);
        session.updateCursors();
        EXPECT_EQ(log, (std::vector<std::string>{"w zoom_in", "w arrow"}));
        EXPECT_FALSE(statusFailed()) << statusMessage();
        session.setCurrentTool(nullptr);
        session.setCurrentBred(nullptr);
    }
    registerSessionPart(SessionPart::CURSOR_MANAGER, {});
    EXPECT_FALSE(statusFailed());
}

}  // namespace
