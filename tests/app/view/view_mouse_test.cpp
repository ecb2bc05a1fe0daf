// The picture view's mouse tools and keys driven as a user would (mouse and
// key events on an offscreen picture window) over a real session, tool
// manager and edit controller whose current tool is a recording probe op:
// zoom clicks, refusals, the move tool's Shift-drag, a construction finished
// by a click outside the picture, the temporary pan tool, arrow nudges and
// their delayed commit, auto-scroll and the tool keys for the main frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/document/picture_doc.h"
#include "app/view/vitrel_view.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/mask_move_op.h"
#include "engine/model/ops/scale_op.h"
#include "engine/model/ops/zoom_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/tool_manager.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/virtual_keys.h"
#include "support/bred_drive.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"

using namespace app::view;
using app::document::CVitrelDoc;

namespace {

// A probe that also records multi-clicks ("C x,y") and may complete on one.
class MouseProbe : public ProbeOp {
public:
    using ProbeOp::handleEvent;
    void handleEvent(MULTI_CLICK_EVENT& e, Boolean* done) override {
        log.push_back("C" + std::to_string(static_cast<int>(e.position.x)) + "," +
                      std::to_string(static_cast<int>(e.position.y)));
        *done = complete_on == 'C' ? TRUE : FALSE;
    }
    // The events only (not the hooks), in order.
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const std::string& entry : log)
            if (entry.size() > 1 && std::string("DGUMCK").find(entry[0]) != std::string::npos &&
                (std::isdigit(static_cast<unsigned char>(entry[1])) || entry[1] == '-'))
                out.push_back(entry);
        return out;
    }
};

// What the view asked of its surroundings.
class MouseSurroundings : public ViewSurroundings {
public:
    void PostKeyToMainFrame(int key_code, int) override { posted.push_back(key_code); }
    SelectionDragOutcome DragSelection(CVitrelView*, QPoint) override {
        ++drags;
        return {};
    }
    void NudgeBy(int dx, int dy, bool) override { nudges.emplace_back(dx, dy); }
    void CommitNudge() override { ++commits; }
    void ModifySelectedText(CVitrelView*) override { ++text_edits; }

    std::vector<int> posted;
    int drags = 0;
    std::vector<std::pair<int, int>> nudges;
    int commits = 0;
    int text_edits = 0;
};

// A timer run by hand: advance moves its clock.
class MouseFakeTimer : public NudgeTimer {
public:
    void SetCallback(std::function<void()> fire) override { fire_ = std::move(fire); }
    void Restart(int ms) override {
        active_ = true;
        deadline_ = now_ + ms;
    }
    void Stop() override { active_ = false; }
    bool IsActive() const override { return active_; }
    void advance(int ms) {
        now_ += ms;
        if (active_ && now_ >= deadline_) {
            active_ = false;
            if (fire_) fire_();
        }
    }

private:
    std::function<void()> fire_;
    bool active_ = false;
    long now_ = 0, deadline_ = 0;
};

class MouseViewTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        platform::ui::toolkitKeyState().releaseAll();
        tools_ = std::make_unique<TOOL_MANAGER>();
        CVitrelView::SetSurroundings(&around_);
        CVitrelView::Interaction() = {};
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    void TearDown() override {
        if (tools_) tools_->setCurrentTool(nullptr);
        if (view_) view_->OnDestroy();
        host_.reset();
        view_ = nullptr;
        document_.reset();
        if (picture_) picture_->setDisplayStore(nullptr);
        picture_.reset();
        store_.reset();
        tools_.reset();
        CVitrelView::SetSurroundings(nullptr);
        platform::ui::toolkitKeyState().releaseAll();
        SessionScratchTest::TearDown();
    }
    // A w x h picture in a client of cw x ch, the probe of kind current.
    void open(int w, int h, int cw, int ch, std::int16_t kind) {
        store_ = std::make_unique<MEMORY_PIX_STORE>();
        store_->_create(w, h, RGBA8, 64, 64, 72.0f, nullptr, 1, FALSE, 255);
        ASSERT_NO_FAILURE();
        picture_ = std::make_unique<PICTURE>(w, h);
        ASSERT_NO_FAILURE();
        picture_->setDisplayStore(store_.get());
        document_ = std::make_unique<CVitrelDoc>();
        document_->m_pPicture = picture_.get();
        host_ = std::make_unique<QWidget>();
        host_->resize(cw, ch);
        view_ = new CVitrelView(document_.get(), host_.get());
        view_->setGeometry(0, 0, cw, ch);
        host_->show();
        QApplication::processEvents();
        ASSERT_TRUE(view_->OnInitialUpdate());
        ASSERT_NO_FAILURE();
        // At 100 %, scrolled to the picture's top-left corner.
        view_->GetBred()->setZoom(0);
        ASSERT_NO_FAILURE();
        QApplication::processEvents();
        ASSERT_EQ(zoomLevel(), 0);
        view_->OnScrollBy(QSize(-view_->horizontalScrollBar()->value(), -view_->verticalScrollBar()->value()));
        auto timer = std::make_unique<MouseFakeTimer>();
        timer_ = timer.get();
        view_->SetNudgeTimer(std::move(timer));
        session_->setCurrentBred(view_->GetBred());
        probe_.settings.kind = kind;
        // Nothing recorded into the picture when the probe completes.
        probe_.modifies = FALSE;
        probe_.recordable = FALSE;
        tools_->setCurrentTool(&probe_);
        ASSERT_NO_FAILURE();
        QApplication::processEvents();
    }
    QWidget* port() const { return view_->viewport(); }
    void press(QPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QTest::mousePress(port(), Qt::LeftButton, keys, p);
    }
    void release(QPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QTest::mouseRelease(port(), Qt::LeftButton, keys, p);
    }
    // A move with the left button held (or none).
    void move(QPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier, bool held = true) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(port()->mapToGlobal(p)), Qt::NoButton,
                      held ? Qt::LeftButton : Qt::NoButton, keys);
        QApplication::sendEvent(port(), &e);
    }
    void key(QEvent::Type type, int qt_key, Qt::KeyboardModifiers keys = Qt::NoModifier, bool repeat = false,
             const QString& text = QString()) {
        QKeyEvent e(type, qt_key, keys, text, repeat);
        QApplication::sendEvent(view_, &e);
    }
    std::int32_t zoomLevel() const { return view_->GetCanvas()->viewZoomLevel(); }

    std::unique_ptr<TOOL_MANAGER> tools_;
    MouseSurroundings around_;
    MouseProbe probe_;
    MouseFakeTimer* timer_ = nullptr;
    std::vector<std::string> messages_;
    std::unique_ptr<MEMORY_PIX_STORE> store_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<CVitrelDoc> document_;
    std::unique_ptr<QWidget> host_;
    CVitrelView* view_ = nullptr;
};

using MouseEvents = std::vector<std::string>;

// Control-click zooms in one step, Control-Alt-click out; the tool sees
// neither the press nor the release.
TEST_F(MouseViewTest, ZoomClicksNeverReachTheTool) {
    open(600, 400, 300, 200, 13);
    ASSERT_EQ(zoomLevel(), 0);
    QTest::mouseClick(port(), Qt::LeftButton, Qt::ControlModifier, QPoint(60, 40));
    EXPECT_EQ(zoomLevel(), 1);
    QTest::mouseClick(port(), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, QPoint(60, 40));
    EXPECT_EQ(zoomLevel(), 0);
    QTest::mouseClick(port(), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, QPoint(60, 40));
    EXPECT_LT(zoomLevel(), 0);
    EXPECT_TRUE(probe_.events().empty());
    EXPECT_TRUE(view_->m_bToolIdle);
}

// Op kind 13 with the mask-out option gives message 4041, a rotate without
// a lens selected 4026; press, drag and release reach nothing. The same
// rotate with a lens selected is handed over.
TEST_F(MouseViewTest, RefusedPressesShowTheirMessageAndReachNothing) {
    struct CASE {
        std::int16_t kind;
        bool mask_out;
        std::int16_t selection_mode;
        const char* message;  // null: not refused
    };
    const CASE cases[] = {
        {13, true, 0, "Mask Out\nThis operation cannot use \"Mask Out\" option."},
        {71, false, 0, "Selection\nNo lens is selected."},
        {74, false, 1, "Selection\nNo lens is selected."},
        {71, false, 2, nullptr},
        {13, false, 0, nullptr},
    };
    open(600, 400, 300, 200, 13);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.kind);
        probe_.log.clear();
        messages_.clear();
        probe_.settings.kind = c.kind;
        session_->setRegionLayerFlag(c.mask_out ? TRUE : FALSE);
        picture_->viewSelection()->setMode(c.selection_mode);
        press(QPoint(30, 30));
        move(QPoint(40, 35));
        release(QPoint(40, 35));
        if (c.message) {
            ASSERT_EQ(messages_.size(), 1u);
            EXPECT_EQ(messages_[0].rfind(c.message, 0), 0u) << messages_[0];
            EXPECT_TRUE(probe_.events().empty());
            EXPECT_TRUE(view_->m_bToolIdle);
        } else {
            EXPECT_TRUE(messages_.empty());
            EXPECT_EQ(probe_.events(), (MouseEvents{"D30,30", "G40,35", "M40,35", "U40,35"}));
        }
    }
    session_->setRegionLayerFlag(FALSE);
    picture_->viewSelection()->setMode(0);
}

// With the move tool a Shift-drag moves at once (no drag and drop); a plain
// press hands the press to the drag and drop, and one that never left its
// point is a press and a release there.
TEST_F(MouseViewTest, MoveToolShiftDragSkipsDragAndDrop) {
    open(600, 400, 300, 200, 65);
    press(QPoint(50, 50), Qt::ShiftModifier);
    move(QPoint(60, 55), Qt::ShiftModifier);
    move(QPoint(70, 60), Qt::ShiftModifier);
    release(QPoint(70, 60), Qt::ShiftModifier);
    EXPECT_EQ(around_.drags, 0);
    EXPECT_EQ(probe_.events(), (MouseEvents{"D50,50", "G60,55", "M60,55", "G70,60", "M70,60", "U70,60"}));

    probe_.log.clear();
    press(QPoint(80, 90));
    EXPECT_EQ(around_.drags, 1);
    EXPECT_EQ(probe_.events(), (MouseEvents{"D80,90", "U80,90"}));
    release(QPoint(80, 90));
    EXPECT_EQ(probe_.events(), (MouseEvents{"D80,90", "U80,90"}));
}

// A polygon under construction (a tool that builds over several clicks) is
// finished by a click outside the picture, at the point clamped into it.
TEST_F(MouseViewTest, ClickOutsideFinishesPolygonAtClampedPoint) {
    open(200, 150, 300, 200, 70);
    probe_.complete_on = 'C';
    const QPoint corner = view_->ScrolledToClient(QPoint(0, 0));
    ASSERT_GT(corner.x(), 0);
    QTest::mouseClick(port(), Qt::LeftButton, Qt::NoModifier, corner + QPoint(40, 30));
    move(corner + QPoint(60, 50), Qt::NoModifier, false);
    EXPECT_FALSE(view_->m_bToolIdle);
    // Right of the picture, level with y 50.
    QTest::mouseClick(port(), Qt::LeftButton, Qt::NoModifier, corner + QPoint(230, 50));
    EXPECT_EQ(probe_.events(), (MouseEvents{"D40,30", "U40,30", "M60,50", "D199,50", "C199,50"}));
    EXPECT_TRUE(view_->m_bToolIdle);

    // The template shapes take a press outside as one at the clamped point.
    probe_.log.clear();
    probe_.complete_on = 'U';
    probe_.settings.kind = 69;
    QTest::mouseClick(port(), Qt::LeftButton, Qt::NoModifier, corner + QPoint(-20, 170));
    EXPECT_EQ(probe_.events(), (MouseEvents{"D0,149", "U0,149"}));
}

// Space held over the picture makes the pan tool the temporary tool; its
// release puts the tool back.
TEST_F(MouseViewTest, SpaceSwitchesToPanAndBack) {
    open(600, 400, 300, 200, 13);
    move(QPoint(50, 50), Qt::NoModifier, false);
    ASSERT_EQ(session_->viewCurrentTool(), &probe_);
    key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, false, " ");
    ASSERT_NE(session_->viewCurrentTool(), nullptr);
    EXPECT_EQ(session_->viewCurrentTool()->viewKind(), 81);
    key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, true, " ");
    key(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, true, " ");
    EXPECT_EQ(session_->viewCurrentTool()->viewKind(), 81);
    key(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, false, " ");
    EXPECT_EQ(session_->viewCurrentTool(), &probe_);
    EXPECT_TRUE(around_.posted.empty());
}

// Arrow nudges: 1 pixel for presses 1 to 19, 2 for 20 to 29, 4 for 30 to
// 39, 8 from 40 on, 20 with Shift; the count starts again after a release.
// One commit, 2000 ms after the last arrow key was let go.
TEST_F(MouseViewTest, ArrowNudgesGrowAndCommitAfterThePause) {
    open(600, 400, 300, 200, 65);
    picture_->viewSelection()->setMode(2);
    for (int i = 0; i < 45; ++i) key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, i > 0);
    EXPECT_EQ(view_->GetArrowRepeat(), 45);
    key(QEvent::KeyRelease, Qt::Key_Right);
    EXPECT_EQ(view_->GetArrowRepeat(), 0);
    std::vector<std::pair<int, int>> expected;
    for (int i = 1; i <= 45; ++i) expected.emplace_back(i >= 40 ? 8 : i >= 30 ? 4 : i >= 20 ? 2 : 1, 0);
    EXPECT_EQ(around_.nudges, expected);

    timer_->advance(1999);
    EXPECT_EQ(around_.commits, 0);
    // Another arrow within the pause: the commit waits for its release.
    around_.nudges.clear();
    key(QEvent::KeyPress, Qt::Key_Up);
    key(QEvent::KeyPress, Qt::Key_Left);
    key(QEvent::KeyRelease, Qt::Key_Left);
    key(QEvent::KeyRelease, Qt::Key_Up);
    timer_->advance(1999);
    EXPECT_EQ(around_.commits, 0);
    timer_->advance(1);
    EXPECT_EQ(around_.commits, 1);
    EXPECT_EQ(around_.nudges, (std::vector<std::pair<int, int>>{{0, -1}, {-1, -1}}));

    around_.nudges.clear();
    key(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
    key(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier, true);
    key(QEvent::KeyRelease, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(around_.nudges, (std::vector<std::pair<int, int>>{{0, 20}, {0, 20}}));
    timer_->advance(5000);
    EXPECT_EQ(around_.commits, 2);
    timer_->advance(5000);
    EXPECT_EQ(around_.commits, 2);
    picture_->viewSelection()->setMode(0);
}

// Shift pressed while an arrow is held nudges by 20; let go while the arrow
// is still held, the arrow goes on by single pixels.
TEST_F(MouseViewTest, ShiftWithAnArrowHeld) {
    open(600, 400, 300, 200, 65);
    picture_->viewSelection()->setMode(2);
    key(QEvent::KeyPress, Qt::Key_Right);
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    key(QEvent::KeyRelease, Qt::Key_Shift);
    QApplication::processEvents();
    EXPECT_EQ(around_.nudges, (std::vector<std::pair<int, int>>{{1, 0}, {20, 0}, {1, 0}}));
    key(QEvent::KeyRelease, Qt::Key_Right);
    timer_->advance(2000);
    EXPECT_EQ(around_.commits, 1);
    picture_->viewSelection()->setMode(0);
}

// Without surroundings of its own the view nudges the session's move op:
// the selected lens moves by the nudges once they are committed.
TEST_F(MouseViewTest, NudgesMoveTheSelectedLensThroughTheMoveOp) {
    open(600, 400, 300, 200, 65);
    CVitrelView::SetSurroundings(nullptr);
    auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
    rectangle->setCorners(FLOAT_POINT(30, 40), FLOAT_POINT(90, 70));
    LENS* lens = nullptr;
    picture_->addLens(REGION::create(rectangle, "nudged"), &lens);
    ASSERT_NO_FAILURE();
    ASSERT_NE(lens, nullptr);
    picture_->viewSelection()->addLens(lens, FALSE);
    const FLOAT_BBOX before = lens->viewRegion()->viewBBox();
    for (int i = 0; i < 3; ++i) key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, i > 0);
    key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    key(QEvent::KeyRelease, Qt::Key_Down);
    key(QEvent::KeyRelease, Qt::Key_Right);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(lens->viewRegion()->viewBBox().left, before.left);
    timer_->advance(2000);
    ASSERT_NO_FAILURE();
    const FLOAT_BBOX after = lens->viewRegion()->viewBBox();
    EXPECT_FLOAT_EQ(after.left - before.left, 4.0f);
    EXPECT_FLOAT_EQ(after.top - before.top, 1.0f);
    EXPECT_TRUE(messages_.empty());
    picture_->viewSelection()->clear(FALSE);
}

// A drag past the right edge scrolls at most 20 pixels a move (10 with the
// drag event, 10 with the motion event) and never past the picture.
TEST_F(MouseViewTest, AutoScrollNearTheRightEdge) {
    open(1000, 700, 300, 200, 13);
    QScrollBar* bar = view_->horizontalScrollBar();
    const int most = 1000 - port()->width();
    ASSERT_GT(most, 100);
    press(QPoint(100, 80));
    int at = bar->value();
    ASSERT_EQ(at, 0);
    std::vector<int> steps;
    for (int i = 0; i < 40; ++i) {
        move(QPoint(port()->width() + 30, 80));
        steps.push_back(bar->value() - at);
        at = bar->value();
        ASSERT_LE(at, most);
    }
    release(QPoint(port()->width() + 30, 80));
    EXPECT_EQ(steps.front(), 20);
    for (int s : steps) {
        EXPECT_GE(s, 0);
        EXPECT_LE(s, 20);
    }
    EXPECT_EQ(at, most);
    EXPECT_EQ(view_->verticalScrollBar()->value(), 0);
    // The drag events followed the scrolled picture.
    const MouseEvents events = probe_.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "U999,80");
}

// A double click is a press and a multi-click for the tool; with the move
// tool and a lens selected it edits the lens's text instead. Enter during an
// interaction is a key event at the last mouse point.
TEST_F(MouseViewTest, DoubleClickAndEnter) {
    open(600, 400, 300, 200, 70);
    probe_.complete_on = 'C';
    view_->OnLButtonDblClk(QPoint(20, 30), Qt::NoModifier);
    EXPECT_EQ(probe_.events(), (MouseEvents{"D20,30", "C20,30"}));
    EXPECT_TRUE(view_->m_bToolIdle);

    probe_.log.clear();
    probe_.complete_on = 'U';
    probe_.settings.kind = 65;
    picture_->viewSelection()->setMode(2);
    view_->OnLButtonDblClk(QPoint(20, 30), Qt::NoModifier);
    EXPECT_EQ(around_.text_edits, 1);
    EXPECT_TRUE(probe_.events().empty());
    picture_->viewSelection()->setMode(0);

    probe_.settings.kind = 13;
    probe_.complete_on = 0;
    press(QPoint(40, 50));
    key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, false, "\r");
    EXPECT_EQ(probe_.events(), (MouseEvents{"D40,50", "K40,50"}));
}

// Tool keys go to the main frame as key-down codes (the key's and the
// character's); with Control, F2 to F9 and while a tool works they do not.
TEST_F(MouseViewTest, ToolKeysGoToTheMainFrame) {
    open(600, 400, 300, 200, 13);
    struct CASE {
        int qt_key;
        Qt::KeyboardModifiers keys;
        const char* text;
        std::vector<int> posted;
    };
    const CASE cases[] = {
        {Qt::Key_B, Qt::NoModifier, "b", {66, 98}},
        {Qt::Key_End, Qt::NoModifier, "", {35}},
        {Qt::Key_F1, Qt::NoModifier, "", {112}},
        {Qt::Key_F10, Qt::NoModifier, "", {121}},
        {Qt::Key_B, Qt::ControlModifier, "\x02", {}},
        {Qt::Key_F3, Qt::NoModifier, "", {}},
        {Qt::Key_J, Qt::NoModifier, "", {}},
    };
    for (const CASE& c : cases) {
        around_.posted.clear();
        key(QEvent::KeyPress, c.qt_key, c.keys, false, QString::fromLatin1(c.text));
        key(QEvent::KeyRelease, c.qt_key, c.keys, false, QString::fromLatin1(c.text));
        EXPECT_EQ(around_.posted, c.posted) << c.qt_key;
    }
}

// Hovering with the move tool over the selection's handles: the handle goes
// to the session's scale variant 91 (its anchor on the opposite side of the
// box), which becomes the temporary tool; inside the box the move op, outside
// it the selection op, and with Alt the session's mask move op.
TEST_F(MouseViewTest, HoverHandsTheHandleToTheScaleVariant) {
    open(600, 400, 300, 200, 65);
    auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
    rectangle->setCorners(FLOAT_POINT(30, 40), FLOAT_POINT(90, 70));
    LENS* lens = nullptr;
    picture_->addLens(REGION::create(rectangle, "hovered"), &lens);
    ASSERT_NO_FAILURE();
    picture_->viewSelection()->addLens(lens, FALSE);
    view_->UpdateHandles();
    ASSERT_TRUE(view_->AreHandlesShown());
    const QRect* handles = view_->GetHandleRects();
    SCALE_OP* variant = nullptr;
    session_->viewMoveScaleHandleOp(&variant);
    MASK_MOVE_OP* mask_move = nullptr;
    session_->viewMaskMoveOp(&mask_move);
    ASSERT_NE(variant, nullptr);
    ASSERT_NE(mask_move, nullptr);
    const FLOAT_BBOX box = picture_->viewSelection()->viewBox();
    struct CASE {
        int handle;  // the handle hovered (-1: the point below)
        QPoint at;
        Qt::KeyboardModifiers keys;
        std::int16_t kind;       // the current tool's kind after the move
        FLOAT_POINT anchor;      // the variant's centre (handles only)
    };
    const CASE cases[] = {
        {4, {}, Qt::NoModifier, 91, FLOAT_POINT(box.left, box.top)},
        {1, {}, Qt::NoModifier, 91, FLOAT_POINT((box.left + box.right) / 2, box.bottom)},
        {-1, QPoint(60, 55), Qt::NoModifier, 65, {}},
        {-1, QPoint(200, 150), Qt::NoModifier, 73, {}},
        {-1, QPoint(60, 55), Qt::AltModifier, 90, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.handle);
        const QPoint at = c.handle >= 0 ? view_->ScrolledToClient(handles[c.handle].center()) : c.at;
        move(at, c.keys, false);
        ASSERT_NO_FAILURE();
        BRED_OP* current = session_->viewCurrentTool();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->viewKind(), c.kind);
        if (current != &probe_) EXPECT_EQ(tools_->viewKeptOp(), &probe_);
        if (c.handle >= 0) {
            EXPECT_EQ(current, variant);
            EXPECT_EQ(variant->viewHandle(), c.handle);
            EXPECT_FLOAT_EQ(variant->viewTransformCenter().x, c.anchor.x);
            EXPECT_FLOAT_EQ(variant->viewTransformCenter().y, c.anchor.y);
        } else {
            EXPECT_EQ(variant->viewHandle(), 9);
        }
        if (c.kind == 90) EXPECT_EQ(current, mask_move);
        // Back to the move tool before the next point.
        tools_->popTemporaryTool();
    }
    // Without a selection the kept tool comes back.
    move(view_->ScrolledToClient(handles[4].center()), Qt::NoModifier, false);
    picture_->viewSelection()->clear(FALSE);
    view_->UpdateHandles();
    ASSERT_EQ(session_->viewCurrentTool(), variant);
    move(QPoint(60, 55), Qt::NoModifier, false);
    EXPECT_EQ(session_->viewCurrentTool(), &probe_);
}

// The scale tool takes the handle under the point (Alt makes it pick its
// centre) and becomes the temporary tool over a handle; the perspective tool
// with Tab held hands over to the selection op and shows the handles of a
// marked lens, with none marked no handles.
TEST_F(MouseViewTest, ScaleHoverAndTabWithPerspective) {
    open(600, 400, 300, 200, 72);
    auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
    rectangle->setCorners(FLOAT_POINT(30, 40), FLOAT_POINT(90, 70));
    LENS* lens = nullptr;
    picture_->addLens(REGION::create(rectangle, "scaled"), &lens);
    ASSERT_NO_FAILURE();
    picture_->viewSelection()->addLens(lens, FALSE);
    ASSERT_EQ(lens->selected, 1);
    view_->UpdateHandles();
    SCALE_OP* scale = nullptr;
    session_->viewScaleOp(&scale);
    ASSERT_NE(scale, nullptr);
    const QRect* handles = view_->GetHandleRects();
    move(view_->ScrolledToClient(handles[2].center()), Qt::AltModifier, false);
    EXPECT_EQ(session_->viewCurrentTool(), scale);
    EXPECT_EQ(scale->viewHandle(), 2);
    EXPECT_TRUE(scale->isPickCenter());
    EXPECT_FLOAT_EQ(scale->viewTransformCenter().x, 30.0f);
    EXPECT_FLOAT_EQ(scale->viewTransformCenter().y, 70.0f);
    tools_->popTemporaryTool();

    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked);
        lens->selected = marked ? 1 : 0;
        view_->hideHandles();
        tools_->setCurrentTool(&probe_);
        probe_.settings.kind = 78;
        move(QPoint(150, 120), Qt::NoModifier, false);
        EXPECT_FALSE(view_->AreHandlesShown());
        key(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, false, "\t");
        ASSERT_NE(session_->viewCurrentTool(), nullptr);
        EXPECT_EQ(session_->viewCurrentTool()->viewKind(), 73);
        EXPECT_EQ(view_->AreHandlesShown(), marked);
        key(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, false, "\t");
        tools_->popTemporaryTool();
    }
    lens->selected = 1;
    picture_->viewSelection()->clear(FALSE);
}

// A zoom-in tool that records its zoom-in flag at every release; it keeps
// the gesture with Alt (no alternative op), so the release ends its box.
class MouseZoomInRecorder : public ZOOM_IN_OP {
public:
    using ZOOM_IN_OP::handleEvent;
    BRED_OP* viewAlternateOp() override { return this; }
    void handleEvent(UP_EVENT& event, Boolean* done) override {
        flags.push_back(isZoomIn() == TRUE);
        ZOOM_IN_OP::handleEvent(event, done);
    }
    std::vector<bool> flags;
};

// Released with Alt, the zoom-in tool's flag is off for that release only:
// the Alt-click's box zooms out, and the op is a zoom-in op again afterwards.
TEST_F(MouseViewTest, ZoomInFlagClearedForAnAltRelease) {
    open(600, 400, 300, 200, 13);
    MouseZoomInRecorder zoom;
    ASSERT_NO_FAILURE();
    tools_->setCurrentTool(&zoom);
    QTest::mouseClick(port(), Qt::LeftButton, Qt::AltModifier, QPoint(60, 40));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(zoomLevel(), -1);
    EXPECT_EQ(zoom.flags, std::vector<bool>{false});
    EXPECT_TRUE(zoom.isZoomIn());
    EXPECT_EQ(zoom.viewKind(), 76);
    QTest::mouseClick(port(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 40));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(zoom.flags, (std::vector<bool>{false, true}));
    EXPECT_EQ(zoomLevel(), 0);
    tools_->setCurrentTool(&probe_);
}

// The key table: the toolkit's keys under the codes the key rules name;
// the keyboard state follows the key events, Caps Lock toggling.
TEST(MouseVirtualKeys, TableAndKeyboardState) {
    using platform::ui::virtualKeyOf;
    const std::pair<int, int> table[] = {
        {Qt::Key_End, 35},   {Qt::Key_Home, 36}, {Qt::Key_Left, 37},  {Qt::Key_Down, 40},  {Qt::Key_Plus, 43},
        {Qt::Key_Print, 44}, {Qt::Key_Slash, 47}, {Qt::Key_A, 65},    {Qt::Key_Z, 90},     {Qt::Key_F1, 112},
        {Qt::Key_F10, 121},  {Qt::Key_Space, 32}, {Qt::Key_Tab, 9},   {Qt::Key_Delete, 46}, {Qt::Key_Return, 13},
    };
    for (const auto& [qt, vk] : table) EXPECT_EQ(virtualKeyOf(qt, false), vk) << qt;
    EXPECT_EQ(virtualKeyOf(Qt::Key_1, true), 97);
    EXPECT_EQ(virtualKeyOf(Qt::Key_1, false), 49);
    EXPECT_EQ(virtualKeyOf(Qt::Key_Period, true), 110);
    EXPECT_EQ(virtualKeyOf(Qt::Key_unknown, false), 0);

    platform::ui::ToolkitKeyState held;
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    held.noteEvent(shift);
    EXPECT_TRUE(held.isShiftDown());
    held.noteEvent(QKeyEvent(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier));
    EXPECT_FALSE(held.isShiftDown());
    for (int i = 0; i < 2; ++i) {
        held.noteEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier));
        held.noteEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier));  // offered again
        held.noteEvent(QKeyEvent(QEvent::KeyRelease, Qt::Key_CapsLock, Qt::NoModifier));
        EXPECT_EQ(held.isCapsLockDown(), i == 0);
    }
}

}  // namespace
