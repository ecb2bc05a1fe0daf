// The Crop step and the picture window's placement: a maximized child frame
// is maximized again after the crop; a normal one is moved clear of a
// floating Tools palette over the left of the MDI area. The crop itself
// makes the new current picture of the selected lens's box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/frame/child_frame.h"
#include "app/frame/crop.h"
#include "app/frame/main_frame.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/documents.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"

using app::frame::CCrop;
using app::frame::CChildFrame;
using app::frame::CMainFrame;

namespace {

// Opening and saving report success without touching a file, so a child frame can be opened on
// this document with no data behind it.
class CropPlacementDocument : public platform::ui::Document {
public:
    bool onOpenDocument(const std::string&) override { return true; }
    bool onSaveDocument(const std::string&) override { return true; }
};

// The fixture owns the frame, picture and store, while the session, the picture and CCrop are
// given raw pointers to them. Teardown therefore has to undo those links before the owners let go.
class CropPlacementTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        frame_ = std::make_unique<CMainFrame>(session_);
        ASSERT_TRUE(frame_->create());
        frame_->setViewFactory([](platform::ui::Document&) { return new platform::ui::View; });
        frame_->resize(800, 600);
        frame_->show();
        // CCrop is constructed without arguments, so it gets the frame through this static
        // setting, which outlasts a single test unless cleared.
        CCrop::SetMainFrame(frame_.get());
    }
    void TearDown() override {
        // Cleared first, so the static setting does not point at a destroyed frame.
        CCrop::SetMainFrame(nullptr);
        frame_.reset();
        session_->setCurrentPicture(nullptr);
        // Null when the test body ran to its end, as each pass releases its own picture; set when
        // an assertion stopped it midway.
        if (picture_) {
            picture_->dropSelection(FALSE);
            picture_->setDisplayStore(nullptr);
        }
        picture_.reset();
        store_.reset();
        SessionScratchTest::TearDown();
    }
    // A 40 x 30 picture with one selected lens over (5, 4)-(24, 19).
    void openPicture() {
        std::vector<std::uint8_t> bytes = randomBytes(40 * 30 * 4, 3);
        // Sets the first byte of each four-byte pixel to 255; the other three keep their random
        // values.
        for (std::size_t i = 0; i < bytes.size(); i += 4) bytes[i] = 255;
        store_ = storeOf(40, 30, RGBA8, bytes);
        picture_ = std::make_unique<PICTURE>(40, 30);
        picture_->setDisplayStore(store_.get());
        session_->setCurrentPicture(picture_.get());
        LENS* lens = nullptr;
        // Both corners belong to the box: 24 - 5 + 1 = 20 wide and 19 - 4 + 1 = 16 high, the size
        // expected after the crop.
        picture_->addLens(REGION::create(RECTANGLE::create(LONG_POINT(5, 4), LONG_POINT(24, 19)), "t"), &lens);
        ASSERT_NE(lens, nullptr);
        picture_->viewSelection()->addLens(lens, FALSE);
        ASSERT_NO_FAILURE();
    }
    PICTURE* current() const {
        PICTURE* picture = nullptr;
        session_->viewCurrentPicture(&picture);
        return picture;
    }

    std::unique_ptr<CMainFrame> frame_;
    CropPlacementDocument document_;
    StorePtr store_;
    std::unique_ptr<PICTURE> picture_;
    std::vector<std::string> messages_;
};

TEST_F(CropPlacementTest, MaximizedWindowStaysMaximizedAndANormalOneAvoidsThePalette) {
    QWidget* palette = new QWidget(nullptr, Qt::Tool);
    frame_->setPaletteWindow(app::frame::PaletteKind::Tools, palette);
    for (const bool maximized : {true, false}) {
        SCOPED_TRACE(maximized);
        openPicture();
        CChildFrame* child = frame_->openChildFrame(document_);
        ASSERT_NE(child, nullptr);
        if (maximized) child->showMaximized();
        else {
            // At x = 0 and 200 wide, the child starts under the 60 pixel wide palette, so only a
            // move to the right gives the positive x checked below.
            child->showNormal();
            child->setGeometry(0, 0, 200, 150);
        }
        // The palette covers the left of the MDI area.
        const QPoint client = frame_->mdiArea()->viewport()->mapToGlobal(QPoint(0, 0));
        palette->setGeometry(client.x(), client.y(), 60, 200);
        palette->show();
        // Handles pending show and resize events, so the crop starts from settled windows.
        QApplication::processEvents();
        CCrop crop;
        crop.PerformCrop();
        ASSERT_NO_FAILURE();
        QApplication::processEvents();
        EXPECT_EQ(child->isMaximized(), maximized);
        if (!maximized) {
            EXPECT_GT(child->x(), 0) << "moved clear of the palette";
        }
        PICTURE* made = current();
        // The crop must install a different picture, not alter the old one. This also makes it
        // sound to destroy picture_ below without first clearing the session's current picture.
        ASSERT_NE(made, picture_.get());
        std::uint32_t w = 0, h = 0;
        made->viewCurrentStore()->viewSize(&w, &h);
        EXPECT_EQ(w, 20u);
        EXPECT_EQ(h, 16u);
        EXPECT_TRUE(messages_.empty());
        child->close();
        picture_->dropSelection(FALSE);
        // The picture holds a raw pointer to the store, so it is detached before either is
        // released.
        picture_->setDisplayStore(nullptr);
        picture_.reset();
        store_.reset();
    }
    // The frame must forget the palette before the delete; having no parent, the palette is the
    // test's to free.
    frame_->setPaletteWindow(app::frame::PaletteKind::Tools, nullptr);
    delete palette;
}

}  // namespace
