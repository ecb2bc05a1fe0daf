// Send to PowerPoint, and the Edit menu's Copy and Paste over the desktop's
// clipboard service: Send puts the whole picture on the clipboard and does
// nothing else (no message, the picture unchanged, no failure); Copy of a
// selected lens puts the lens's box there, read back equal; another
// program's image pastes as a new lens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/document/document_commands.h"
#include "app/document/picture_doc.h"
#include "app/shell/desktop_clipboard.h"
#include "app/view/vitrel_view.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/command_routing.h"
#include "support/picture_pixels.h"
#include "support/random_bytes.h"
#include "support/session_test.h"
#include "support/ui/picture_window_test.h"

namespace {

constexpr int PRESENTATION_SEND_ID = 33819;

class PresentationSendTest : public PictureWindowTest {
protected:
    void SetUp() override {
        PictureWindowTest::SetUp();
        QGuiApplication::clipboard()->clear();
        app::shell::installDesktopClipboard(session_);
    }
    void TearDown() override {
        PictureWindowTest::TearDown();
        QGuiApplication::clipboard()->clear();
    }
    // A w x h picture of random opaque pixels, its document, and with
    // with_view a 200 x 150 window on it.
    void open(int w, int h, bool with_view) {
        width_ = w;
        height_ = h;
        openPictureWindow(w, h, 17, with_view ? 200 : 0, with_view ? 150 : 0);
    }
    void run(int id) {
        try {
            ASSERT_TRUE(document_->runCommand(id)) << id;
        } catch (const platform::ui::UserException&) {
        }
    }
    bool enabled(int id) {
        platform::ui::CommandState s;
        s.id = id;
        document_->runUpdate(s);
        return s.enabled;
    }
    // The clipboard's image through the service.
    std::vector<std::uint8_t> pasted(std::int32_t* w, std::int32_t* h) {
        const std::uint8_t* pixels = app::shell::desktopClipboard().viewImageARGB(w, h);
        return pixels ? std::vector<std::uint8_t>(pixels, pixels + std::size_t(*w) * *h * 4)
                      : std::vector<std::uint8_t>();
    }
    std::vector<std::uint8_t> displayBytes() {
        std::vector<std::uint8_t> out(bytes_.size());
        store_->copyToPixelBuffer(RGBA8, BBOX(0, 0, width_ - 1, height_ - 1),
                                  reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }

    int width_ = 0, height_ = 0;
};

// Enabled only for a document the presentation program activated; the
// image lands on the clipboard, nothing else happens.
TEST_F(PresentationSendTest, SendPutsTheImageOnTheClipboardAndNothingElse) {
    open(45, 31, false);
    EXPECT_FALSE(enabled(PRESENTATION_SEND_ID));
    document_->m_bPowerPointClient = 1;
    EXPECT_TRUE(enabled(PRESENTATION_SEND_ID));
    run(PRESENTATION_SEND_ID);
    EXPECT_TRUE(messages_.empty()) << (messages_.empty() ? "" : messages_[0]);
    EXPECT_NO_FAILURE();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(QString::fromLatin1(app::shell::BMP_MIME_TYPE)));
    EXPECT_TRUE(app::shell::desktopClipboard().isOwnContent());
    std::int32_t w = 0, h = 0;
    EXPECT_EQ(pasted(&w, &h), bytes_);
    EXPECT_EQ(w, 45);
    EXPECT_EQ(h, 31);
    // The picture is as it was.
    EXPECT_EQ(displayBytes(), bytes_);
    EXPECT_EQ(picture_->viewSelection()->viewMode(), 0);
}

// Copy of a selected lens reaches the desktop's clipboard: the lens's box,
// read back equal.
TEST_F(PresentationSendTest, CopyOfTheViewReachesTheDesktopClipboard) {
    open(64, 48, true);
    LENS* lens = nullptr;
    picture_->addLens(REGION::create(RECTANGLE::create(LONG_POINT(4, 6), LONG_POINT(20, 30)), "t"), &lens);
    ASSERT_NO_FAILURE();
    picture_->viewSelection()->addLens(lens, FALSE);
    ASSERT_NO_FAILURE();
    BBOX box;
    picture_->viewSelection()->viewBBox(&box);
    ASSERT_FALSE(box.isEmpty());
    run(app::document::ID_EDIT_COPY);
    EXPECT_TRUE(messages_.empty()) << (messages_.empty() ? "" : messages_[0]);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(app::shell::desktopClipboard().isOwnContent());
    std::int32_t w = 0, h = 0;
    const std::vector<std::uint8_t> got = pasted(&w, &h);
    ASSERT_EQ(w, box.viewWidth());
    ASSERT_EQ(h, box.viewHeight());
    std::vector<std::uint8_t> expected;
    for (int y = box.top; y <= box.bottom; ++y)
        expected.insert(expected.end(), bytes_.begin() + (std::size_t(y) * 64 + box.left) * 4,
                        bytes_.begin() + (std::size_t(y) * 64 + box.right + 1) * 4);
    EXPECT_EQ(got, expected);
}

// Another program's image on the desktop's clipboard: Paste is enabled and
// makes a new lens of it.
TEST_F(PresentationSendTest, PasteTakesAnotherProgramsImageFromTheDesktopClipboard) {
    open(64, 48, true);
    QImage foreign(9, 7, QImage::Format_RGB32);
    foreign.fill(qRgb(10, 200, 30));
    QGuiApplication::clipboard()->setImage(foreign);
    platform::ui::CommandState s;
    s.id = app::document::ID_EDIT_PASTE;
    document_->runUpdate(s);
    EXPECT_TRUE(s.enabled);
    GRAPHIC_LIST* before = picture_->_viewGraphicList();
    const std::size_t count = before ? listEntries<GRAPHIC>(before).size() : 0;
    run(app::document::ID_EDIT_PASTE);
    EXPECT_TRUE(messages_.empty()) << (messages_.empty() ? "" : messages_[0]);
    ASSERT_NO_FAILURE();
    GRAPHIC_LIST* after = picture_->_viewGraphicList();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(listEntries<GRAPHIC>(after).size(), count + 1);
}

}  // namespace
