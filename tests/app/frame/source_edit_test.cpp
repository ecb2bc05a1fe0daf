// Source image editing: the window opens at the view's zoom halved until the
// picture fits, full screen is left and restored, only Edit, Lens and Help
// stay usable, File New takes the source picture, the bar's layout, and
// Cancel removes the edited lens while OK keeps it, both returning to the
// window before.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/application/picture_view_host.h"
#include "app/application/view_surroundings_host.h"
#include "app/controls/caption_bar.h"
#include "app/document/native_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/frame/source_edit_bar.h"
#include "app/view/vitrel_view.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/tool_manager.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/control_ids.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"

using namespace app::frame;
using app::application::PictureViewHost;

namespace {

// A picture of w x h in memory and its document.
struct SourceEditPicture {
    // The picture and the document point at each other's parts by raw pointer: the picture at the
    // store, the document at the picture. Moving the struct moves only the owners, so those
    // addresses stay valid.
    std::unique_ptr<MEMORY_PIX_STORE> store;
    std::unique_ptr<PICTURE> picture;
    std::unique_ptr<app::document::CVitrelDoc> document;
};

// Fixture with a main frame and one open window, the caller, over a 200 x 150 picture. Tests add
// the picture to edit with makeSource(), open the editing through the frame and end it with
// finish(). The callbacks given to the frame record what it asked for, so a test can check the
// calls and their order.
class SourceEditTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        frame_ = std::make_unique<CMainFrame>(session_);
        ASSERT_TRUE(frame_->create());
        // The factory has to be set before the first openWindow(), which expects the new child to
        // hold an image view.
        frame_->setViewFactory([](platform::ui::Document& document) -> platform::ui::View* {
            return new PictureViewHost(dynamic_cast<app::document::CVitrelDoc*>(&document));
        });
        CMainFrame::SourceEditCalls calls;
        calls.file_new = [this] {
            // The application's File New: a native document (over the
            // pending picture) in a new window.
            auto document = std::make_unique<app::document::CVtlDoc>();
            // A failed ASSERT leaves only this lambda, not the test. The window is then missing
            // and the test notices it through its own checks.
            ASSERT_TRUE(document->OnNewDocument());
            // The fixture keeps the document, because the window opened on it holds only a
            // reference. It is released in TearDown, after the frame.
            new_documents_.push_back(std::move(document));
            openWindow(*new_documents_.back());
        };
        calls.show_hide_palettes = [this](bool show) { palettes_.push_back(show); };
        calls.rebuild_operation_list = [this] { ++rebuilds_; };
        frame_->setSourceEditCalls(calls);
        frame_->resize(900, 700);
        frame_->show();
        QApplication::processEvents();
        // The caller window comes last: it needs the view factory and a frame that already has its
        // size.
        caller_ = makePicture(200, 150);
        caller_frame_ = openWindow(*caller_.document);
    }
    void TearDown() override {
        // Windows that closed go before the frame.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The frame goes while the documents and pictures its windows were opened on still exist.
        frame_.reset();
        new_documents_.clear();
        // source_ is empty in a test that never called makeSource(), hence the null check. The
        // picture is detached from its store before either is destroyed, so it is never left with
        // a pointer to a dead store.
        for (SourceEditPicture* p : {&caller_, &source_}) {
            if (p->picture) p->picture->setDisplayStore(nullptr);
            p->picture.reset();
            p->store.reset();
            p->document.reset();
        }
        SessionScratchTest::TearDown();
    }
    // Builds the store first, then the picture that displays it, then the document that shows the
    // picture. The three are joined by raw pointers, and the returned struct owns them.
    SourceEditPicture makePicture(int w, int h) {
        SourceEditPicture p;
        p.store = std::make_unique<MEMORY_PIX_STORE>();
        // The 72.0f given here is the resolution that RulersFollowTheImageView reads back from the
        // rulers.
        p.store->_create(w, h, RGBA8, 64, 64, 72.0f, nullptr, 1, FALSE, 255);
        p.picture = std::make_unique<PICTURE>(w, h);
        p.picture->setDisplayStore(p.store.get());
        p.document = std::make_unique<app::document::CVitrelDoc>();
        p.document->m_pPicture = p.picture.get();
        // EXPECT, since an ASSERT cannot be used in a function that returns a value.
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return p;
    }
    // Opens a child window and does by hand the view's initial update and activation, in that
    // order. A child without an image view is returned as it is, and a failed open gives null, so
    // callers check what they need.
    CChildFrame* openWindow(platform::ui::Document& document) {
        CChildFrame* child = frame_->openChildFrame(document);
        if (auto* view = child ? child->rulers().imageView() : nullptr) {
            view->OnInitialUpdate();
            view->OnActivateView(true);
        }
        // Lets the pending show and layout events run, so that sizes read by the caller are
        // settled.
        QApplication::processEvents();
        return child;
    }
    // The source picture with one selected lens.
    LENS* makeSource(int w, int h) {
        source_ = makePicture(w, h);
        auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
        // The lens covers (10, 10) to (60, 40) in the picture. The drag test presses at (30, 25),
        // which lies inside it.
        rectangle->setCorners(FLOAT_POINT(10, 10), FLOAT_POINT(60, 40));
        LENS* lens = nullptr;
        source_.picture->addLens(REGION::create(rectangle, "test"), &lens);
        EXPECT_NE(lens, nullptr);
        // The lens is selected as well as added. The tests look at the first selected lens
        // afterwards to tell whether the editing kept it.
        source_.picture->viewSelection()->addLens(lens, FALSE);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return lens;
    }
    // Gives -1 when the picture has no lens list, which keeps that case apart from an empty list
    // after Cancel.
    std::int32_t lensCount() {
        LENS_LIST* lenses = nullptr;
        source_.picture->viewLensList(&lenses);
        return lenses ? lenses->viewCount() : -1;
    }
    // Counts the shapes in list 1 of the rubber band layer; a missing list counts as none. The
    // tests expect one shape during the editing and none after it.
    std::int32_t outlineCount() {
        SHAPE_LIST* list = source_.picture->viewRbandRendLayer()->viewShapeList(1);
        return list ? list->viewCount() : 0;
    }
    // Looks only below the child's own bar host, so the result is null when the bar is not in that
    // window or the control found is of another type.
    CSourceEditBar* barOf(CChildFrame* child) {
        return dynamic_cast<CSourceEditBar*>(platform::ui::findControl(child->barHost(), ID_SOURCE_EDIT_BAR));
    }
    // Returns the texts in menu bar order with their ampersands, so expected names are written as
    // "&Edit".
    std::vector<std::string> enabledMenus() {
        std::vector<std::string> names;
        for (QAction* action : frame_->menuBar()->actions()) {
            if (action->isEnabled()) names.push_back(action->text().toStdString());
        }
        return names;
    }
    // Ends the editing by a real click on a bar button. Deferred deletes are flushed explicitly,
    // because processEvents() alone does not carry them out; after that a QPointer to the editing
    // window reads null. A failed ASSERT leaves only this helper, and the calling test goes on.
    void finish(CChildFrame* editing, int command) {
        CSourceEditBar* bar = barOf(editing);
        ASSERT_NE(bar, nullptr);
        auto* button = qobject_cast<QPushButton*>(platform::ui::findControl(bar, command));
        ASSERT_NE(button, nullptr);
        button->click();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    std::unique_ptr<CMainFrame> frame_;
    std::vector<std::unique_ptr<app::document::CVitrelDoc>> new_documents_;
    SourceEditPicture caller_, source_;
    // Belongs to the frame; not valid once frame_ is reset.
    CChildFrame* caller_frame_ = nullptr;
    // One entry for each call, in order: false for hide, true for show.
    std::vector<bool> palettes_;
    int rebuilds_ = 0;
};

// Level n from 0 up means a factor of n + 1, and a negative level means 1 / (1 - n): 3 gives 4, -3
// gives 1/4, -7 gives 1/8. These factors are powers of two and exact in a float, so plain equality
// works both ways.
TEST(SourceEditZoom, LevelsAndFactors) {
    const struct {
        std::int32_t level;
        float factor;
    } cases[] = {{0, 1}, {1, 2}, {3, 4}, {-1, 0.5f}, {-3, 0.25f}, {-7, 0.125f}};
    for (const auto& c : cases) {
        EXPECT_EQ(CMainFrame::zoomFactorOfLevel(c.level), c.factor);
        EXPECT_EQ(CMainFrame::zoomLevelOfFactor(c.factor), c.level);
    }
}

// File New while a source picture is pending makes a document over it.
TEST_F(SourceEditTest, FileNewTakesThePendingPicture) {
    makeSource(50, 40);
    app::document::setPendingSourcePicture(source_.picture.get());
    app::document::CVtlDoc document;
    EXPECT_TRUE(document.OnNewDocument());
    // The pending picture is shared state outside the document, so it is cleared at once;
    // otherwise a later new document could take it too.
    app::document::setPendingSourcePicture(nullptr);
    EXPECT_EQ(document.m_pPicture, source_.picture.get());
}

// A picture too large for the MDI area at the view's zoom opens at half, a
// quarter ... of it.
TEST_F(SourceEditTest, TooLargePictureOpensAtHalvedZoom) {
    // The frame is 900 x 700, so the MDI area is no larger. 2000 x 1500 is still 1000 x 750 at
    // half and fits only at a quarter, 500 x 375, which is level -3. From level 1, a 1200 wide
    // picture is tried at 2400, 1200 and then 600.
    const struct {
        std::int32_t caller_level;
        int width, height;
        std::int32_t level;
    } cases[] = {
        {0, 300, 200, 0},    // fits as it is
        {0, 1200, 800, -1},  // half
        {0, 2000, 1500, -3}, // a quarter
        {1, 300, 200, 1},    // the caller's double zoom
        {1, 1200, 800, -1},  // 2, 1, then a half
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " from level " << c.caller_level);
        app::view::CVitrelView* caller_view = caller_frame_->rulers().imageView();
        ASSERT_NE(caller_view, nullptr);
        // The opening zoom is taken from the caller's view, so each case sets it before the window
        // opens.
        caller_view->GetBred()->setZoom(c.caller_level);
        makeSource(c.width, c.height);
        ASSERT_TRUE(frame_->OpenSourceImageWindow(nullptr, source_.picture.get(), 0));
        CChildFrame* editing = frame_->activeChildFrame();
        ASSERT_NE(editing, caller_frame_);
        app::view::CVitrelView* view = editing->rulers().imageView();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->GetCanvas(), nullptr);
        EXPECT_EQ(view->GetCanvas()->viewZoomLevel(), c.level);
        EXPECT_EQ(view->GetDocument()->m_pPicture, source_.picture.get());
        // The window holds the picture at that zoom inside the MDI area.
        const QSize room = frame_->mdiArea()->viewport()->size();
        EXPECT_LT(editing->width(), room.width());
        EXPECT_LT(editing->height(), room.height());
        EXPECT_EQ(editing->windowTitle(), QStringLiteral("Edit Source Image"));
        // The editing has to end before the next case, which starts again from the caller window
        // and makes a new source picture.
        finish(editing, ID_SOURCE_OK);
        caller_view->GetBred()->setZoom(0);
        // The assignment below replaces the members in declaration order, so the old store dies
        // before the old picture. The picture has to let go of it first.
        source_.picture->setDisplayStore(nullptr);
        source_ = SourceEditPicture();
    }
    // One "Edit Source Image" bar served every editing.
    int bars = 0;
    // Counting over the whole frame shows a second bar, which a lookup by id would hide by
    // returning just one.
    for (QWidget* widget : frame_->findChildren<QWidget*>()) bars += platform::ui::controlId(widget) == 361 ? 1 : 0;
    EXPECT_EQ(bars, 1);
}

// While editing only Edit, Lens and Help are usable; the other windows are
// disabled; OK keeps the lens and everything returns as it was.
TEST_F(SourceEditTest, OkKeepsTheLensAndReturns) {
    LENS* lens = makeSource(300, 200);
    ASSERT_TRUE(frame_->OpenSourceImageWindow(nullptr, source_.picture.get(), 0));
    // QPointer turns null when the window is destroyed, so the check after finish() never touches
    // a dead window.
    QPointer<CChildFrame> editing = frame_->activeChildFrame();
    ASSERT_NE(editing.data(), caller_frame_);
    EXPECT_EQ(enabledMenus(), (std::vector<std::string>{"&Edit", "&Lens", "&Help"}));
    EXPECT_FALSE(caller_frame_->isEnabled());
    EXPECT_TRUE(editing->isEnabled());
    EXPECT_TRUE(sourceEditState().editing);
    EXPECT_EQ(sourceEditState().return_to, caller_frame_);
    EXPECT_EQ(outlineCount(), 1);
    EXPECT_EQ(palettes_, std::vector<bool>{false});
    CSourceEditBar* bar = barOf(editing);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(qobject_cast<QPushButton*>(platform::ui::findControl(bar, ID_SOURCE_MOVE))->isChecked());
    EXPECT_EQ(CSourceEditBar::toolTipOf(ID_SOURCE_ROTATE), QStringLiteral("Rotate Source Image"));
    EXPECT_NE(platform::ui::findControl(frame_.get(), 361), nullptr);

    // Zero is no button's code here, so the later check also proves that the callback ran.
    int resumed = 0;
    frame_->SetSourceEditCaller([&](int code, BRED_OP*) { resumed = code; });
    finish(editing, ID_SOURCE_OK);
    EXPECT_FALSE(editing);
    EXPECT_EQ(resumed, ID_SOURCE_OK);
    EXPECT_EQ(lensCount(), 1);
    // The same lens object is still there and still selected, not a copy put in its place.
    EXPECT_EQ(source_.picture->viewSelection()->viewFirstLens(), lens);
    EXPECT_EQ(outlineCount(), 0);
    EXPECT_EQ(frame_->activeChildFrame(), caller_frame_);
    EXPECT_TRUE(caller_frame_->isEnabled());
    EXPECT_FALSE(sourceEditState().editing);
    EXPECT_EQ(palettes_, (std::vector<bool>{false, true}));
    EXPECT_EQ(rebuilds_, 1);
    // As many enabled menus as there are menus means that none was left disabled.
    EXPECT_EQ(enabledMenus().size(), frame_->menuBar()->actions().size());
}

// Cancel removes the edited lens; editing from full screen leaves it and the
// end of editing enters it again.
TEST_F(SourceEditTest, CancelRemovesTheLensAndFullScreenComesBack) {
    makeSource(300, 200);
    // Checked beforehand, so that the zero after Cancel shows a removal and not a lens that was
    // never added.
    EXPECT_EQ(lensCount(), 1);
    frame_->toggleFullScreen();
    ASSERT_TRUE(frame_->isFullScreen());
    ASSERT_TRUE(frame_->OpenSourceImageWindow(nullptr, source_.picture.get(), 0));
    EXPECT_FALSE(frame_->isFullScreen());
    EXPECT_TRUE(sourceEditState().was_full_screen);
    QPointer<CChildFrame> editing = frame_->activeChildFrame();
    finish(editing, ID_SOURCE_CANCEL);
    EXPECT_FALSE(editing);
    EXPECT_EQ(lensCount(), 0);
    EXPECT_EQ(source_.picture->viewSelection()->viewFirstLens(), nullptr);
    EXPECT_EQ(frame_->activeChildFrame(), caller_frame_);
    EXPECT_TRUE(frame_->isFullScreen());
}

// Escape (Cancel in the editing window) ends the editing as Cancel does.
TEST_F(SourceEditTest, EscapeInTheEditingWindowCancels) {
    makeSource(300, 200);
    ASSERT_TRUE(frame_->OpenSourceImageWindow(nullptr, source_.picture.get(), 0));
    QPointer<CChildFrame> editing = frame_->activeChildFrame();
    // The command goes through the frame's router and not through a bar button, so the deletes
    // that finish() would flush are flushed here.
    EXPECT_TRUE(frame_->router().route(2));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_FALSE(editing);
    EXPECT_FALSE(sourceEditState().editing);
    EXPECT_EQ(lensCount(), 0);
    EXPECT_EQ(frame_->activeChildFrame(), caller_frame_);
    EXPECT_TRUE(caller_frame_->isEnabled());
    EXPECT_EQ(enabledMenus().size(), frame_->menuBar()->actions().size());
}

// A maximized window is restored for the editing and maximized again after.
TEST_F(SourceEditTest, MaximizedWindowComesBackMaximized) {
    makeSource(300, 200);
    // The window must really be maximized before the editing opens, because that is when its state
    // is remembered.
    caller_frame_->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(frame_->OpenSourceImageWindow(nullptr, source_.picture.get(), 0));
    EXPECT_TRUE(sourceEditState().was_maximized);
    EXPECT_FALSE(caller_frame_->isMaximized());
    finish(frame_->activeChildFrame(), ID_SOURCE_OK);
    EXPECT_TRUE(caller_frame_->isMaximized());
}

// The rulers of a picture window follow its view: the picture's rectangle
// and the origin at a resize, the cursor lines with the mouse.
TEST_F(SourceEditTest, RulersFollowTheImageView) {
    CRulers& rulers = caller_frame_->rulers();
    app::view::CVitrelView* view = rulers.imageView();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(rulers.horizontalBar()->isVisibleTo(caller_frame_));
    rulers.Show(true);
    caller_frame_->resize(500, 400);
    QApplication::processEvents();
    QApplication::processEvents();
    const QPoint corner = view->ScrolledToClient(QPoint(0, 0));
    // The 500 x 400 window is larger than the 200 x 150 picture, so the picture starts inside the
    // client area. A corner at zero would make the comparisons below prove little.
    EXPECT_GT(corner.x(), 0);
    EXPECT_EQ(rulers.pictureRect(), QRect(corner, view->GetExtent()));
    EXPECT_EQ(rulers.origin(), corner);
    QMouseEvent move(QEvent::MouseMove, QPointF(33, 44), QPointF(view->viewport()->mapToGlobal(QPoint(33, 44))),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent() delivers the move before it returns, so the cursor can be read at once. The
    // rulers keep it in the viewport's own coordinates.
    QApplication::sendEvent(view->viewport(), &move);
    EXPECT_EQ(rulers.cursor(), QPoint(33, 44));
    // The ruler bars answer no tip for any of their controls.
    for (QWidget* bar : {static_cast<QWidget*>(rulers.horizontalBar()), static_cast<QWidget*>(rulers.verticalBar())}) {
        EXPECT_TRUE(bar->toolTip().isEmpty());
        for (QWidget* control : bar->findChildren<QWidget*>()) EXPECT_TRUE(control->toolTip().isEmpty());
    }
    // The scale follows the view's zoom level and the document's resolution.
    const struct {
        std::int32_t level;
        float factor;
    } zooms[] = {{1, 2.0f}, {-2, 1.0f / 3.0f}, {0, 1.0f}};
    for (const auto& z : zooms) {
        view->GetBred()->setZoom(z.level);
        // The scale is recomputed explicitly after the zoom changes. Level -2 gives 1/3, and the
        // last entry, 0, puts the view back to full size. The resolution stays the same
        // throughout.
        rulers.RecomputeScale();
        EXPECT_EQ(rulers.zoomFactor(), z.factor) << z.level;
        EXPECT_EQ(rulers.resolution(), 72.0f);
    }
}

// The "Edit Source Image" caption targets the editing window; its close
// button ends the editing as Cancel does.
TEST_F(SourceEditTest, CaptionCloseButtonCancels) {
    makeSource(300, 200);
    ASSERT_TRUE(frame_->OpenSourceImageWindow(nullptr, source_.picture.get(), 0));
    QPointer<CChildFrame> editing = frame_->activeChildFrame();
    // The caption is looked up from the main frame, not from the editing window it targets.
    auto* caption = dynamic_cast<app::controls::CCaptionBar*>(platform::ui::findControl(frame_.get(), 2080));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->target(), editing.data());
    EXPECT_EQ(caption->windowTitle(), QStringLiteral("Edit Source Image"));
    EXPECT_EQ(caption->barHeight(), 13);
    EXPECT_EQ(caption->width(), editing->width());
    EXPECT_FALSE(platform::ui::findControl(frame_.get(), 361)->isHidden());
    // The bar's tips: the two tool buttons only.
    const std::pair<int, const char*> tips[] = {{ID_SOURCE_MOVE, "Move Sourc Image"},
                                                {ID_SOURCE_ROTATE, "Rotate Source Image"},
                                                {ID_SOURCE_OK, ""},
                                                {ID_SOURCE_CANCEL, ""}};
    for (const auto& [id, tip] : tips) {
        QWidget* control = platform::ui::findControl(barOf(editing), id);
        ASSERT_NE(control, nullptr) << id;
        // A control without a tip returns a null string, which compares equal to the empty one
        // expected for OK and Cancel.
        EXPECT_EQ(control->toolTip(), QString::fromLatin1(tip)) << id;
    }
    caption->closeButton()->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_FALSE(editing);
    EXPECT_FALSE(sourceEditState().editing);
    EXPECT_EQ(lensCount(), 0);
    EXPECT_EQ(frame_->activeChildFrame(), caller_frame_);
    EXPECT_TRUE(caller_frame_->isEnabled());
    QWidget* bar = platform::ui::findControl(frame_.get(), 361);
    ASSERT_NE(bar, nullptr);
    // The bar still exists after the editing and is only hidden, which lets the next editing use
    // it again.
    EXPECT_TRUE(bar->isHidden());
}

// A drag of the source lens in the editing window is carried back into the
// op that draws from the source image: the op's matrix takes the inverse of
// the drag; the session's fill interpreter and current picture and window
// are those of before.
TEST_F(SourceEditTest, DragInTheEditingWindowReachesTheSourceOp) {
    makeSource(300, 200);
    TOOL_MANAGER tools;
    LENS_TRANSFORM_EFFECT_OP op;
    ASSERT_FALSE(statusFailed()) << statusMessage();
    // Names the op to be changed and the caller's picture, and is set before the window opens. The
    // op is a local of this test, so the context is cleared again at the end.
    frame_->SetSourceEditContext(caller_.picture.get(), &op, 0);
    app::application::installViewSurroundings(frame_.get());
    ASSERT_TRUE(frame_->OpenSourceImageWindow(nullptr, source_.picture.get(), 0));
    CChildFrame* editing = frame_->activeChildFrame();
    app::view::CVitrelView* view = editing->rulers().imageView();
    ASSERT_NE(view, nullptr);
    // At level 0 one screen pixel is one picture pixel, so the drag distance can be compared
    // directly with the matrix.
    ASSERT_EQ(view->GetCanvas()->viewZoomLevel(), 0);
    MOVE_OP* move_op = nullptr;
    session_->viewMoveOp(&move_op);
    ASSERT_NE(move_op, nullptr);
    // The session's move op becomes the current tool, so the mouse events below move the lens.
    tools.setCurrentTool(move_op);
    GEOM_INTERP* fill_before = nullptr;
    session_->viewFillInterp(&fill_before);
    ASSERT_NE(fill_before, nullptr);

    // Shift-drag the lens 20 pixels right and 10 down: Shift holds the move
    // to the longer axis.
    QWidget* port = view->viewport();
    const QPoint from = view->ScrolledToClient(QPoint(30, 25));
    QTest::mousePress(port, Qt::LeftButton, Qt::ShiftModifier, from);
    // Two steps, to (10, 5) and then (20, 10). The events are built by hand because
    // QTest::mouseMove() takes no modifiers, and Shift and the left button must stay held during
    // the drag.
    for (int i = 1; i <= 2; ++i) {
        QMouseEvent drag(QEvent::MouseMove, QPointF(from + QPoint(10 * i, 5 * i)),
                         QPointF(port->mapToGlobal(from + QPoint(10 * i, 5 * i))), Qt::NoButton, Qt::LeftButton,
                         Qt::ShiftModifier);
        QApplication::sendEvent(port, &drag);
    }
    QTest::mouseRelease(port, Qt::LeftButton, Qt::ShiftModifier, from + QPoint(20, 10));
    ASSERT_FALSE(statusFailed()) << statusMessage();

    float m[3][3];
    op.viewMatrix(m);
    // Of 20 right and 10 down, Shift keeps only the 20 along x. The inverse of that move is -20 in
    // the last column of the first row and 0 in the second; the ones on the diagonal show that no
    // scaling came in.
    EXPECT_NEAR(m[0][2], -20.0f, 0.01f);
    EXPECT_NEAR(m[1][2], 0.0f, 0.01f);
    EXPECT_NEAR(m[0][0], 1.0f, 0.001f);
    EXPECT_NEAR(m[1][1], 1.0f, 0.001f);
    GEOM_INTERP* fill_after = nullptr;
    session_->viewFillInterp(&fill_after);
    EXPECT_EQ(fill_after, fill_before);
    PICTURE* current = nullptr;
    session_->viewCurrentPicture(&current);
    // The editing is still open here, so the session stays on the source picture and the editing
    // view, although the op was registered with the caller's picture.
    EXPECT_EQ(current, source_.picture.get());
    BRED* bred = nullptr;
    session_->viewCurrentBred(&bred);
    EXPECT_EQ(bred, view->GetBred());

    // The tool is dropped while the window and the local tool manager both still exist.
    tools.setCurrentTool(nullptr);
    finish(editing, ID_SOURCE_OK);
    frame_->SetSourceEditContext(nullptr, nullptr, 0);
    // The surroundings are set on the view class, not on one view, and would outlast this test's
    // frame.
    app::view::CVitrelView::SetSurroundings(nullptr);
}

// The bar keeps Cancel at its right edge and OK left of it.
TEST_F(SourceEditTest, BarLayoutFollowsItsWidth) {
    makeSource(300, 200);
    ASSERT_TRUE(frame_->OpenSourceImageWindow(nullptr, source_.picture.get(), 0));
    CChildFrame* editing = frame_->activeChildFrame();
    CSourceEditBar* bar = barOf(editing);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->naturalSize(), QSize(192, 26));
    EXPECT_EQ(bar->gap(), 96 - (27 + 21));
    // One width below the natural 192 and one well above it, to cover both a cramped and a roomy
    // bar.
    for (const int width : {150, 400}) {
        // Adds the difference between window and bar width, so that the bar itself, not the
        // window, gets the wanted width.
        editing->resize(width + (editing->width() - bar->width()), editing->height());
        QApplication::processEvents();
        bar->Layout();
        QWidget* body = bar->widget();
        const QRect cancel = platform::ui::findControl(bar, ID_SOURCE_CANCEL)->geometry();
        const QRect ok = platform::ui::findControl(bar, ID_SOURCE_OK)->geometry();
        const QRect rotate = platform::ui::findControl(bar, ID_SOURCE_ROTATE)->geometry();
        const QRect move = platform::ui::findControl(bar, ID_SOURCE_MOVE)->geometry();
        // This is the free height above and below Cancel together. With 6, Cancel ends 3 before
        // the right edge, OK ends 12 before Cancel and Move ends 6 before Rotate; an odd 7 gives
        // the same, since halves round down and the last bit is masked off. Edges are left plus
        // width because QRect::right() is one less.
        const int a = cancel.top() + body->height() - (cancel.top() + cancel.height());
        EXPECT_EQ(cancel.left() + cancel.width(), body->width() - a / 2) << width;
        EXPECT_EQ(ok.left() + ok.width(), cancel.left() - 4 * (a / 2)) << width;
        EXPECT_EQ(move.left() + move.width(), rotate.left() - (a & ~1)) << width;
        // The gap of 48 between Rotate and OK is checked only below 192 + 48 - a / 2, which is 237
        // when a is 6. The 150 wide bar is tested for it; in the 400 wide one the tool buttons are
        // not tied to OK.
        if (body->width() < bar->naturalSize().width() + bar->gap() - a / 2) {
            EXPECT_EQ(rotate.left() + rotate.width(), ok.left() - bar->gap()) << width;
        }
    }
    finish(editing, ID_SOURCE_OK);
}

}  // namespace
