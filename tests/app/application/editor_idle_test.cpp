// The running editor with a picture open: it sleeps while nothing happens
// (no idle pass, no timer), runs a bounded number of idle passes after an
// event, keeps Paste's state from the clipboard's change signal without
// asking the clipboard on each pass, and a greyed command's key does nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "app/application/picture_view_host.h"
#include "app/application/vitrel_app.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_toolbar.h"
#include "app/shell/desktop_clipboard.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "support/ui/loop_watch.h"
#include "support/ui/xdg_home.h"

namespace {

const std::string IDLE_SAMPLE = std::string(GLIMMORA_SOURCE_DIR) + "/data/sample.png";

constexpr int IDLE_COPY_ITEM = 3;   // the toolbar's Copy button
constexpr int IDLE_PASTE_ITEM = 4;  // and its Paste button

// The program started as a user starts it, the sample picture open in its
// window, the frame active; the session's messages kept, not shown.
class EditorIdleTest : public AppInHomeTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startApp());
        theSession->setMessageService(nullptr);
        theSession->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        app_->OpenPictureFile(IDLE_SAMPLE, FALSE);
        frame_ = app_->mainFrame();
        ASSERT_NE(frame_, nullptr);
        auto* host = dynamic_cast<app::application::PictureViewHost*>(frame_->activeChildFrame()->view());
        view_ = host ? host->pictureView() : nullptr;
        ASSERT_NE(view_, nullptr);
        bar_ = dynamic_cast<app::frame::CMainToolBar*>(frame_->mainToolBar());
        ASSERT_NE(bar_, nullptr);
        QApplication::setActiveWindow(frame_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
        view_->viewport()->setFocus();
    }
    void TearDown() override {
        app::shell::desktopClipboard().setReader(nullptr);
        if (QApplication::clipboard()) QApplication::clipboard()->clear();
        AppInHomeTest::TearDown();
    }
    std::uint64_t passes() const { return frame_->router().idlePasses(); }
    // A lens over the picture's top-left corner, selected.
    void selectLens() {
        PICTURE* picture = view_->GetDocument()->viewPicture();
        auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
        rectangle->setCorners(FLOAT_POINT(2, 2), FLOAT_POINT(12, 10));
        LENS* lens = nullptr;
        picture->addLens(REGION::create(rectangle, "copied"), &lens);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        picture->viewSelection()->addLens(lens, FALSE);
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }

    app::frame::CMainFrame* frame_ = nullptr;
    app::view::CVitrelView* view_ = nullptr;
    app::frame::CMainToolBar* bar_ = nullptr;
    std::vector<std::string> messages_;
};

// Two seconds of a quiet loop: no idle pass, no timer. One mouse move on the
// picture, or one key, brings a small number of passes, and the loop is
// quiet again after them.
TEST_F(EditorIdleTest, NothingRunsWhileNothingHappens) {
    uitest::LoopWatch watch;
    // Start-up settles: half-second stretches until one goes by quietly.
    for (int stretch = 0; stretch < 10; ++stretch) {
        const std::uint64_t start = passes();
        watch.runAfresh(500);
        if (passes() == start && watch.timers == 0) break;
    }
    std::uint64_t before = passes();
    watch.runAfresh(2000);
    EXPECT_EQ(passes(), before);
    EXPECT_EQ(watch.timers, 0);

    QTest::keyClick(view_->viewport(), Qt::Key_Shift);
    watch.runAfresh(300);
    EXPECT_GE(passes(), before + 1);
    EXPECT_LE(passes(), before + 3);
    before = passes();
    QTest::mouseMove(view_->viewport(), QPoint(40, 30));
    watch.runAfresh(300);
    EXPECT_GE(passes(), before + 1);
    EXPECT_LE(passes(), before + 3);
    before = passes();
    watch.runAfresh(500);
    EXPECT_EQ(passes(), before);
}

// Paste follows the clipboard: enabled once an image is put there (the
// change signal brings the pass), disabled once it is cleared; the content
// is read once per change, not on each pass.
TEST_F(EditorIdleTest, PasteFollowsTheClipboardWithoutAskingItEachPass) {
    int reads = 0;
    app::shell::desktopClipboard().setReader([&reads] {
        ++reads;
        return QApplication::clipboard()->mimeData();
    });
    QAction* paste = bar_->itemAction(IDLE_PASTE_ITEM);
    ASSERT_NE(paste, nullptr);
    ASSERT_EQ(app::frame::CMainToolBar::itemCommand(IDLE_PASTE_ITEM), 57637);
    uitest::LoopWatch watch;
    QApplication::clipboard()->clear();
    watch.runAfresh(200);
    EXPECT_FALSE(paste->isEnabled());

    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QApplication::clipboard()->setImage(image);
    watch.runAfresh(200);
    EXPECT_TRUE(paste->isEnabled());
    const int after_change = reads;
    EXPECT_GE(after_change, 1);

    // Passes without a change of the clipboard do not read it.
    const std::uint64_t before = passes();
    for (int i = 0; i < 5; ++i) {
        QTest::mouseMove(view_->viewport(), QPoint(20 + 7 * i, 20));
        watch.runAfresh(50);
    }
    EXPECT_GE(passes(), before + 5);
    EXPECT_EQ(reads, after_change);

    QApplication::clipboard()->clear();
    watch.runAfresh(200);
    EXPECT_FALSE(paste->isEnabled());
    EXPECT_EQ(reads, after_change + 1);
}

// Ctrl+C with nothing selected does nothing (no message, the clipboards
// untouched, Copy greyed); with a lens selected it copies the lens.
TEST_F(EditorIdleTest, CopyKeyDoesNothingWhileCopyIsGreyed) {
    QAction* copy = bar_->itemAction(IDLE_COPY_ITEM);
    ASSERT_NE(copy, nullptr);
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    uitest::LoopWatch watch;
    watch.runAfresh(100);
    EXPECT_FALSE(copy->isEnabled());
    for (const QKeyCombination key : {QKeyCombination(Qt::ControlModifier, Qt::Key_C),
                                      QKeyCombination(Qt::ControlModifier, Qt::Key_Insert)}) {
        QTest::keyClick(view_->viewport(), key.key(), key.keyboardModifiers());
        watch.runAfresh(50);
    }
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_TRUE(theSession->viewSelection()->viewLenses().empty());

    selectLens();
    QTest::keyClick(view_->viewport(), Qt::Key_C, Qt::ControlModifier);
    watch.runAfresh(100);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(theSession->viewSelection()->viewLenses().size(), 1u);
    EXPECT_TRUE(copy->isEnabled());
}

}  // namespace
