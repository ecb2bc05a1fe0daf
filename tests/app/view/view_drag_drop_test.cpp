// The selection's drag and drop between two offscreen picture windows, the
// drag runner delivering the drag events: the keys held choose move, copy
// or link (no drop); a drop on the press point is a click of the move tool
// and a drop elsewhere in the same window its drag; a 200 % target shows the
// outline twice as large and, with "Snap to Pixel", moves it in steps of 2;
// desktop files go to the main frame and never show the outline; data of
// other programs shows it and only records the drop point; the dropped lens
// lands under the outline, also in a centred window at 200 %.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/document/picture_doc.h"
#include "app/frame/main_frame.h"
#include "app/view/vitrel_view.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/tool_manager.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/virtual_keys.h"
#include "support/memory_pix_store.h"
#include "support/random_bytes.h"
#include "support/replay_ops.h"
#include "support/session_test.h"
#include "support/ui/drag_delivery.h"
#include "support/undo_walk.h"

using namespace app::view;
using app::document::CVitrelDoc;

namespace {

// One picture window: its store of known pixels, picture, document and view.
struct DragDropWindow {
    std::unique_ptr<MEMORY_PIX_STORE> store;
    std::unique_ptr<PICTURE> picture;
    std::unique_ptr<CVitrelDoc> document;
    std::unique_ptr<QWidget> host;
    CVitrelView* view = nullptr;
    std::vector<std::uint8_t> pixels;  // A, R, G, B as made

    QWidget* port() const { return view->viewport(); }
    // The client point of a picture point (the view scrolled to its corner).
    QPoint client(int x, int y) const {
        const double scale = view->DisplayScale();
        return view->ScrolledToClient(QPoint(static_cast<int>(x * scale), static_cast<int>(y * scale)));
    }
    // The bounds of the overlay's set pixels (empty: none).
    QRect overlayBounds() const {
        QRect bounds;
        for (int y = 0; y < view->GetDisplayHeight(); ++y)
            for (int x = 0; x < view->GetDisplayWidth(); ++x)
                if (view->IsOverlaySet(x, y)) bounds |= QRect(x, y, 1, 1);
        return bounds;
    }
};

// The move tool as the view drives it: the events it gets are logged
// ("D30,20"), a release completes it, and it changes nothing.
class DragDropMoveProbe : public MOVE_OP {
public:
    void handleEvent(DOWN_EVENT& e, BRED*, Boolean* done) override { note('D', e, done); }
    void handleEvent(DRAG_EVENT& e, Boolean* done) override { note('G', e, done); }
    void handleEvent(UP_EVENT& e, Boolean* done) override { note('U', e, done); }
    using MOVE_OP::handleEvent;
    void performOn(BRED*) override {}
    Boolean modifiesPicture() override { return FALSE; }
    Boolean isRecordable() override { return FALSE; }
    std::vector<std::string> log;

private:
    void note(char code, const Q418_EVENT& e, Boolean* done) {
        log.push_back(code + std::to_string(static_cast<int>(e.position.x)) + "," +
                      std::to_string(static_cast<int>(e.position.y)));
        *done = code == 'U' ? TRUE : FALSE;
    }
};

// The invert op of the replay tests, which a paste may move: it follows
// its lens's region and keeps no place of its own.
class DragDropInvertOp : public InvertTestOp {
public:
    void moveBy(float, float) override {}
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateAs<DragDropInvertOp>(mgr, out, is_new);
    }
};

// A window of another program: it takes every drop as a move.
class DragDropForeignTarget : public QWidget {
protected:
    void dragEnterEvent(QDragEnterEvent* event) override { take(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { take(event); }
    void dropEvent(QDropEvent* event) override { take(event); }

private:
    static void take(QDropEvent* event) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
};

// The source's lens, in picture pixels: its box and the grab point inside.
constexpr int kDragLensLeft = 20, kDragLensTop = 10, kDragLensRight = 50, kDragLensBottom = 30;
constexpr int kDragPressX = 30, kDragPressY = 20;

class DragDropViewTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        platform::ui::toolkitKeyState().releaseAll();
        tools_ = std::make_unique<TOOL_MANAGER>();
        CVitrelView::SetSurroundings(nullptr);
        CVitrelView::Interaction() = {};
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        session_->setSnapToPixel(FALSE);
        tools_->setCurrentTool(&probe_);
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        if (tools_) tools_->setCurrentTool(nullptr);
        close(target_);
        close(source_);
        tools_.reset();
        CVitrelView::DragState() = {};
        platform::ui::toolkitKeyState().releaseAll();
        SessionScratchTest::TearDown();
    }
    void open(DragDropWindow& w, int width, int height, int client_w, int client_h, std::int32_t level,
              unsigned seed) {
        w.store = std::make_unique<MEMORY_PIX_STORE>();
        w.store->_create(width, height, RGBA8, 64, 64, 72.0f, nullptr, 1, FALSE, 255);
        ASSERT_NO_FAILURE();
        w.pixels = randomBytes(static_cast<std::size_t>(width) * height * 4, seed);
        for (std::size_t i = 0; i < w.pixels.size(); i += 4) w.pixels[i] = 255;
        w.store->putPixelBuffer(RGBA8, BBOX(0, 0, width - 1, height - 1), reinterpret_cast<char*>(w.pixels.data()),
                                FALSE);
        w.picture = std::make_unique<PICTURE>(width, height);
        ASSERT_NO_FAILURE();
        w.picture->setDisplayStore(w.store.get());
        w.document = std::make_unique<CVitrelDoc>();
        w.document->m_pPicture = w.picture.get();
        w.host = std::make_unique<QWidget>();
        w.host->resize(client_w, client_h);
        w.view = new CVitrelView(w.document.get(), w.host.get());
        w.view->setGeometry(0, 0, client_w, client_h);
        w.host->show();
        QApplication::processEvents();
        ASSERT_TRUE(w.view->OnInitialUpdate());
        ASSERT_NO_FAILURE();
        w.view->GetBred()->setZoom(level);
        ASSERT_NO_FAILURE();
        QApplication::processEvents();
        ASSERT_EQ(w.view->GetCanvas()->viewZoomLevel(), level);
        w.view->OnScrollBy(
            QSize(-w.view->horizontalScrollBar()->value(), -w.view->verticalScrollBar()->value()));
        ASSERT_NO_FAILURE();
    }
    void close(DragDropWindow& w) {
        if (w.view) w.view->OnDestroy();
        w.host.reset();
        w.view = nullptr;
        w.document.reset();
        if (w.picture) w.picture->setDisplayStore(nullptr);
        w.picture.reset();
        w.store.reset();
    }
    // The source at 100 % with one selected lens that inverts its box; the
    // target at the level given.
    void openPair(std::int32_t target_level, int target_client_w = 200, int target_client_h = 150) {
        ASSERT_NO_FATAL_FAILURE(open(source_, 120, 90, 200, 150, 0, 3));
        ASSERT_NO_FATAL_FAILURE(open(target_, 120, 90, target_client_w, target_client_h, target_level, 4));
        auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
        rectangle->setCorners(FLOAT_POINT(kDragLensLeft, kDragLensTop), FLOAT_POINT(kDragLensRight, kDragLensBottom));
        LENS* lens = nullptr;
        source_.picture->addLens(REGION::create(rectangle, "dragged"), &lens);
        ASSERT_NO_FAILURE();
        ASSERT_NE(lens, nullptr);
        lens->addOp(&invert_, nullptr, nullptr, source_.picture.get());
        ASSERT_NO_FAILURE();
        source_.picture->viewSelection()->addLens(lens, FALSE);
        ASSERT_NO_FAILURE();
        session_->setCurrentBred(source_.view->GetBred());
        probe_.log.clear();
    }
    // A press of the move tool at the grab point: the drag runs at once
    // and takes the release, as a drag of the desktop does.
    void pressToDrag() {
        QTest::mousePress(source_.port(), Qt::LeftButton, Qt::NoModifier,
                          source_.client(kDragPressX, kDragPressY));
        QApplication::processEvents();
    }
    const std::vector<std::string>& events() const { return probe_.log; }
    static FLOAT_BBOX boxOf(LENS* lens) { return lens->viewRegion()->viewBBox(); }

    std::unique_ptr<TOOL_MANAGER> tools_;
    DragDropMoveProbe probe_;
    DragDropInvertOp invert_;
    std::vector<std::string> messages_;
    DragDropWindow source_, target_;
};

// Keys held during the drag: none moves the lens into the other window,
// Shift copies it, Shift with Control links, which the source treats as no
// drop. The move tool sees a click at the press point unless it copied
// (then only a release, which no press began). The dropped lens lies under
// the drop point less the grab offset, in the target's picture pixels
// (centred window), with its op, selected.
TEST_F(DragDropViewTest, KeysChooseMoveCopyOrNoDrop) {
    struct CASE {
        const char* name;
        Qt::KeyboardModifiers keys;
        Qt::DropAction action;
        std::size_t source_lenses, target_lenses;
        std::vector<std::string> events;
    };
    const CASE cases[] = {
        {"move", Qt::NoModifier, Qt::MoveAction, 0, 1, {"D30,20", "U30,20"}},
        {"copy", Qt::ShiftModifier, Qt::CopyAction, 1, 1, {}},
        {"link", Qt::ShiftModifier | Qt::ControlModifier, Qt::LinkAction, 1, 0, {"D30,20", "U30,20"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openPair(0));
        LENS* lens = lensesOf(*source_.picture).front();
        const FLOAT_BBOX before = boxOf(lens);
        uitest::DragDelivery delivery;
        delivery.keys = c.keys;
        delivery.aimAt(target_.port(), target_.client(70, 50));
        pressToDrag();
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(messages_.empty()) << messages_.front();
        EXPECT_EQ(delivery.drags, 1);
        EXPECT_EQ(delivery.lastResult, c.action);
        EXPECT_EQ(events(), c.events);
        const std::vector<LENS*> left = lensesOf(*source_.picture);
        const std::vector<LENS*> dropped = lensesOf(*target_.picture);
        ASSERT_EQ(left.size(), c.source_lenses);
        ASSERT_EQ(dropped.size(), c.target_lenses);
        if (!left.empty()) {
            EXPECT_EQ(boxOf(left.front()).left, before.left);
            EXPECT_EQ(source_.picture->viewSelection()->viewLenses().size(), 1u) << "the source keeps its selection";
        } else {
            EXPECT_EQ(source_.picture->viewSelection()->viewMode(), SELECTION_NONE);
        }
        EXPECT_FALSE(source_.view->IsDragSource());
        // Undo in the target takes back the source's removal too after a move.
        EXPECT_EQ(theSession->viewLinkedPicture(), c.source_lenses == 0 ? source_.picture.get() : nullptr);
        // Without a paste (which shows the pasted selection) nothing of the
        // outline stays.
        if (dropped.empty()) {
            EXPECT_FALSE(target_.overlayBounds().isValid()) << "the outline is gone after the drop";
        }
        if (!dropped.empty()) {
            // Grabbed 10 pixels right and down of the box's corner.
            const FLOAT_BBOX box = boxOf(dropped.front());
            EXPECT_NEAR(box.left, 60.0f, 1.0f);
            EXPECT_NEAR(box.top, 40.0f, 1.0f);
            EXPECT_NEAR(box.width(), before.width(), 1.0f);
            EXPECT_EQ(dropped.front()->viewOps().size(), 1u) << "the lens keeps its op";
            EXPECT_EQ(target_.picture->viewSelection()->viewLenses().size(), 1u) << "the dropped lens is selected";
        }
        close(target_);
        close(source_);
    }
}

// A copy into a 200 % window wider and higher than the picture (centred):
// the lens lands where the outline was shown, its corner under the outline's
// corner in the target's picture pixels.
TEST_F(DragDropViewTest, DropIntoACentredZoomedWindowLandsUnderTheOutline) {
    ASSERT_NO_FATAL_FAILURE(openPair(1, 320, 260));
    ASSERT_NE(target_.view->GetCenterOffset(), QPoint(0, 0));
    uitest::DragDelivery delivery;
    delivery.keys = Qt::ShiftModifier;
    delivery.aimAt(target_.port(), target_.client(70, 50));
    QPoint corner;
    delivery.afterOver = [&](QPoint, bool) { corner = target_.view->GetFeedbackPoint(); };
    pressToDrag();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(corner, target_.client(60, 40));
    const std::vector<LENS*> dropped = lensesOf(*target_.picture);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_NEAR(boxOf(dropped.front()).left, 60.0f, 1.0f);
    EXPECT_NEAR(boxOf(dropped.front()).top, 40.0f, 1.0f);
    EXPECT_EQ(lensesOf(*source_.picture).size(), 1u);
}

// A drop back on the press point is a click of the move tool (a down and an
// up there, nothing pasted); a move elsewhere in the same window is the
// move tool's own drag to the drop point; a copy there is pasted.
TEST_F(DragDropViewTest, DropsInTheSourceWindowAreTheMoveToolsClickOrDrag) {
    ASSERT_NO_FATAL_FAILURE(openPair(0));
    {
        uitest::DragDelivery delivery;
        delivery.aimAt(source_.port(), source_.client(kDragPressX, kDragPressY));
        pressToDrag();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(delivery.drags, 1);
        EXPECT_EQ(events(), (std::vector<std::string>{"D30,20", "U30,20"}));
    }
    probe_.log.clear();
    {
        uitest::DragDelivery delivery;
        delivery.aimAt(source_.port(), source_.client(45, 28));
        pressToDrag();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(delivery.lastResult, Qt::MoveAction);
        EXPECT_EQ(events(), (std::vector<std::string>{"D30,20", "G45,28", "U45,28"}));
    }
    EXPECT_EQ(lensesOf(*source_.picture).size(), 1u) << "the move tool moves; nothing is pasted";
    EXPECT_TRUE(lensesOf(*target_.picture).empty());
    // A copy in the same window pastes beside the original.
    {
        uitest::DragDelivery delivery;
        delivery.keys = Qt::ShiftModifier;
        delivery.aimAt(source_.port(), source_.client(75, 58));
        pressToDrag();
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(messages_.empty());
        EXPECT_EQ(delivery.lastResult, Qt::CopyAction);
    }
    const std::vector<LENS*> lenses = lensesOf(*source_.picture);
    ASSERT_EQ(lenses.size(), 2u);
    EXPECT_EQ(boxOf(lenses[0]).left, kDragLensLeft);
    EXPECT_NEAR(boxOf(lenses[1]).left, 65.0f, 1.0f);
    EXPECT_NEAR(boxOf(lenses[1]).top, 48.0f, 1.0f);
}

// The outline over a 100 % and a 200 % target: twice as large at 200 %.
// There, with "Snap to Pixel" on, its corner moves in steps of 2 as the
// mouse moves by 1; off, in steps of 1.
TEST_F(DragDropViewTest, OutlineScalesWithTheTargetAndSnapsToItsPixels) {
    QRect spans[2];
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        ASSERT_NO_FATAL_FAILURE(openPair(level));
        uitest::DragDelivery delivery;
        delivery.keys = Qt::ShiftModifier | Qt::ControlModifier;  // shown, never dropped
        const QPoint aim = target_.client(40, 30);
        delivery.aimAt(target_.port(), aim);
        QPoint corner;
        delivery.afterOver = [&](QPoint, bool accepted) {
            EXPECT_TRUE(accepted);
            spans[level] = target_.overlayBounds();
            corner = target_.view->GetFeedbackPoint();
        };
        pressToDrag();
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(spans[level].isValid());
        const int scale = level + 1;
        EXPECT_EQ(corner, aim - QPoint(10, 10) * scale);
        EXPECT_EQ(spans[level].topLeft(), corner);
        EXPECT_EQ(target_.overlayBounds(), QRect()) << "erased at the drop";
        close(target_);
        close(source_);
    }
    EXPECT_EQ(spans[1].width() - 1, 2 * (spans[0].width() - 1));
    EXPECT_EQ(spans[1].height() - 1, 2 * (spans[0].height() - 1));

    for (const bool snap : {true, false}) {
        SCOPED_TRACE(snap ? "snap" : "free");
        ASSERT_NO_FATAL_FAILURE(openPair(1));
        session_->setSnapToPixel(snap ? TRUE : FALSE);
        uitest::DragDelivery delivery;
        delivery.keys = Qt::ShiftModifier | Qt::ControlModifier;
        const QPoint start = target_.client(40, 30) + QPoint(1, 1);
        for (int i = 0; i < 5; ++i) delivery.path.push_back(start + QPoint(i, 0));
        delivery.aimAt(target_.port(), start + QPoint(5, 0));
        std::vector<int> xs;
        delivery.afterOver = [&](QPoint, bool) {
            xs.push_back(target_.view->GetFeedbackPoint().x());
            EXPECT_EQ(target_.overlayBounds().left(), xs.back());
        };
        pressToDrag();
        ASSERT_NO_FAILURE();
        ASSERT_EQ(xs.size(), 6u);
        const int x0 = start.x() - 20;
        std::vector<int> expected;
        for (int i = 0; i < 6; ++i) expected.push_back(snap ? (x0 + i) / 2 * 2 : x0 + i);
        EXPECT_EQ(xs, expected);
        close(target_);
        close(source_);
    }
}

// Files dragged from the desktop go to the main frame, which opens them;
// the outline never shows. Text of another program shows the outline and
// its drop only records the drop point: nothing is pasted.
TEST_F(DragDropViewTest, DesktopFilesGoToTheFrameOtherDataOnlyShowsTheOutline) {
    ASSERT_NO_FATAL_FAILURE(openPair(0));
    // The outline of the current selection as the last drag left it.
    {
        uitest::DragDelivery delivery;
        delivery.aimAt(nullptr, QPoint());
        pressToDrag();
    }
    app::frame::CMainFrame frame(session_);
    std::vector<std::string> opened;
    frame.setFilesDropped([&opened](const std::vector<std::string>& paths) { opened = paths; });
    uitest::DragDelivery delivery;
    delivery.aimAt(target_.port(), target_.client(40, 30));
    bool outline = false;
    delivery.afterOver = [&](QPoint, bool accepted) {
        EXPECT_TRUE(accepted);
        outline = outline || target_.overlayBounds().isValid() || target_.view->GetFeedbackShown() != 0;
    };
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile("/pictures/one.png"), QUrl::fromLocalFile("/pictures/two.vtl")});
    EXPECT_EQ(platform::ui::runDrag(nullptr, files, Qt::CopyAction, Qt::CopyAction), Qt::CopyAction);
    EXPECT_EQ(opened, (std::vector<std::string>{"/pictures/one.png", "/pictures/two.vtl"}));
    EXPECT_FALSE(outline) << "files never show the outline";

    auto* text = new QMimeData;
    text->setText("words");
    CVitrelView::DragState().target = nullptr;
    EXPECT_EQ(platform::ui::runDrag(nullptr, text, Qt::CopyAction | Qt::MoveAction, Qt::MoveAction),
              Qt::MoveAction);
    EXPECT_TRUE(outline);
    EXPECT_EQ(CVitrelView::DragState().target, target_.view);
    // Picture units over the client area (the centring margin included).
    EXPECT_EQ(CVitrelView::DragState().drop, target_.client(40, 30) - QPoint(10, 10));
    EXPECT_FALSE(target_.overlayBounds().isValid());
    EXPECT_EQ(lensesOf(*source_.picture).size(), 1u);
    EXPECT_TRUE(lensesOf(*target_.picture).empty());
}

}  // namespace

namespace {

// A move taken by a window of no picture view of this process (another
// program) pastes nothing anywhere, so the source keeps its lens: the move
// tool sees a plain click. The view that took the drag before (a link, no
// drop) is not taken for the target.
TEST_F(DragDropViewTest, AMoveIntoAnotherProgramKeepsTheSelection) {
    ASSERT_NO_FATAL_FAILURE(openPair(0));
    {
        uitest::DragDelivery earlier;
        earlier.keys = Qt::ShiftModifier | Qt::ControlModifier;
        earlier.aimAt(target_.port(), target_.client(70, 50));
        pressToDrag();
        ASSERT_EQ(CVitrelView::DragState().target, target_.view);
        probe_.log.clear();
    }
    DragDropForeignTarget foreign;
    foreign.setAcceptDrops(true);
    foreign.resize(50, 50);
    uitest::DragDelivery delivery;
    delivery.aimAt(&foreign, QPoint(20, 20));
    pressToDrag();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(delivery.lastResult, Qt::MoveAction);
    EXPECT_EQ(events(), (std::vector<std::string>{"D30,20", "U30,20"}));
    ASSERT_EQ(lensesOf(*source_.picture).size(), 1u);
    EXPECT_EQ(source_.picture->viewSelection()->viewLenses().size(), 1u);
    EXPECT_TRUE(lensesOf(*target_.picture).empty());
}

// A contour of single points is drawn as marks of the target's scale: a
// line from the point half a scale down and right (at least 1 pixel) and,
// from half a scale of 3 on, back up to twice that to the right. Drawn
// again at the leave, it is gone.
TEST_F(DragDropViewTest, SinglePointContoursDrawAsMarksOfTheTargetsScale) {
    struct CASE {
        std::int32_t level;
        int half;
    };
    for (const CASE c : {CASE{0, 1}, CASE{1, 1}, CASE{3, 2}, CASE{5, 3}}) {
        SCOPED_TRACE(c.level);
        ASSERT_NO_FATAL_FAILURE(open(target_, 120, 90, 200, 150, c.level, 4));
        CVitrelView::ObjectDragState& state = CVitrelView::DragState();
        state = {};
        state.box_width = state.box_height = 10;
        state.source_scale = c.level + 1;  // drawn at the source's size
        state.outline_x = {0};
        state.outline_y = {0};
        state.outline_counts = {1};
        state.outline_closed = {0};
        state.outline_total = 1;
        QMimeData text;
        text.setText("words");
        const QPoint at = target_.client(5, 5);
        EXPECT_EQ(target_.view->OnDragEnter(&text, Qt::NoModifier, at), 2);
        const int width = c.half > 2 ? 2 * c.half + 1 : c.half + 1;
        EXPECT_EQ(target_.overlayBounds(), QRect(at, QSize(width, c.half + 1)));
        EXPECT_TRUE(target_.view->IsOverlaySet(at.x(), at.y()));
        EXPECT_TRUE(target_.view->IsOverlaySet(at.x() + c.half, at.y() + c.half));
        EXPECT_EQ(target_.view->IsOverlaySet(at.x() + 2 * c.half, at.y()), c.half > 2);
        target_.view->OnDragLeave();
        EXPECT_FALSE(target_.overlayBounds().isValid());
        close(target_);
    }
}

}  // namespace
