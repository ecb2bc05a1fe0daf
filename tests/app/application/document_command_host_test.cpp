// The document commands' hooks joined to the program's objects, started
// offscreen: a change broadcast by the application reaches each picture
// document and through it the ruler pair of its window (kind, unit and
// scale; shown rulers stay shown); the linked picture Undo also takes back
// is the session's.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/application/vitrel_app.h"
#include "app/document/document_commands.h"
#include "app/document/document_services.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/frame/rulers.h"
#include "app/view/vitrel_view.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "platform/ui/documents.h"
#include "platform/ui/message_map.h"
#include "support/file_test.h"
#include "support/ui/xdg_home.h"

namespace {

using app::application::CVitrelApp;
using app::document::CVitrelDoc;

const std::string HOOK_SAMPLE_PICTURE = std::string(GLIMMORA_SOURCE_DIR) + "/data/sample.png";
constexpr int HOOK_CMD_SHOW_RULER = 33033;


class DocumentHookTest : public AppInHomeTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startApp());
        ASSERT_NE(app_->mainFrame(), nullptr);
        // Messages collected instead of shown in boxes.
        shown_by_ = app_->session()->viewMessageService();
        app_->session()->setMessageService(nullptr);
        app_->session()->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    void TearDown() override {
        if (app_) app_->session()->setMessageService(shown_by_);
        AppInHomeTest::TearDown();
    }
    // Opens path; the document of the window it opened in.
    CVitrelDoc* openPicture(const std::string& path) {
        const std::size_t before = app_->documentManager()->documents().size();
        app_->OpenPictureFile(path, FALSE);
        QCoreApplication::processEvents();
        const auto& documents = app_->documentManager()->documents();
        if (documents.size() != before + 1) return nullptr;
        return dynamic_cast<CVitrelDoc*>(documents.back().get());
    }
    app::frame::CChildFrame* frameOf(CVitrelDoc* document) {
        for (app::frame::CChildFrame* child : app_->mainFrame()->childFrames())
            if (child->document() == document) return child;
        return nullptr;
    }

    std::vector<std::string> messages_;
    MessageService* shown_by_ = nullptr;
};

// 'RULc' gives the rulers the application's ruler kind and unit, 'UNIc'
// the unit alone, 'RESc' a new scale; hidden rulers stay hidden, shown ones
// stay shown, and the margins follow what is shown.
TEST_F(DocumentHookTest, BroadcastChangesReachTheRulersOfEachPictureWindow) {
    CVitrelDoc* document = openPicture(HOOK_SAMPLE_PICTURE);
    ASSERT_NE(document, nullptr);
    app::frame::CChildFrame* child = frameOf(document);
    ASSERT_NE(child, nullptr);
    app::frame::CRulers& rulers = child->rulers();
    ASSERT_NE(rulers.horizontalBar(), nullptr);
    ASSERT_TRUE(rulers.horizontalBar()->isHidden());
    int margins[2] = {-1, -1};
    document->GetRulerMargins(margins);
    EXPECT_EQ(margins[0], 0);

    app_->settings().ruler_id = 6153;
    app_->settings().unit = app::frame::RULER_CM;
    app_->BroadcastToDocuments(static_cast<std::int32_t>(app::document::NOTICE_RULER));
    EXPECT_EQ(rulers.style(), 6153);
    EXPECT_EQ(rulers.unit(), app::frame::RULER_CM);
    EXPECT_TRUE(rulers.horizontalBar()->isHidden()) << "hidden rulers stay hidden";
    EXPECT_TRUE(rulers.verticalBar()->isHidden());

    child->runCommand(HOOK_CMD_SHOW_RULER);
    ASSERT_FALSE(rulers.horizontalBar()->isHidden());
    document->GetRulerMargins(margins);
    EXPECT_EQ(margins[0], 19);
    EXPECT_EQ(margins[1], 19);
    app_->settings().ruler_id = 6155;
    app_->settings().unit = app::frame::RULER_INCHES;
    app_->BroadcastToDocuments(static_cast<std::int32_t>(app::document::NOTICE_UNIT));
    EXPECT_EQ(rulers.unit(), app::frame::RULER_INCHES);
    EXPECT_EQ(rulers.style(), 6153) << "the unit notice leaves the kind";
    EXPECT_FALSE(rulers.horizontalBar()->isHidden()) << "shown rulers stay shown";
    EXPECT_FALSE(rulers.verticalBar()->isHidden());

    // The scale notice takes the window's zoom.
    app::view::CVitrelView* view = rulers.imageView();
    ASSERT_NE(view, nullptr);
    view->GetBred()->setZoom(3);
    ASSERT_FALSE(statusFailed());
    EXPECT_NE(rulers.zoomFactor(), 4.0f);
    app_->BroadcastToDocuments(static_cast<std::int32_t>(app::document::NOTICE_RESOLUTION));
    EXPECT_EQ(rulers.zoomFactor(), 4.0f);
    EXPECT_TRUE(messages_.empty());
}

// The session's linked picture answers the plain hook and is forgotten when
// the picture goes.
TEST_F(DocumentHookTest, TheLinkedPictureIsTheSessionsAndGoesWithIt) {
    auto lone = std::make_unique<PICTURE>(8, 8);
    app_->session()->setLinkedPicture(lone.get());
    EXPECT_EQ(app::document::documentCommandSurroundings().LinkedPicture(), lone.get());
    lone.reset();
    EXPECT_EQ(app_->session()->viewLinkedPicture(), nullptr);
    EXPECT_EQ(app::document::documentCommandSurroundings().LinkedPicture(), nullptr);
}

}  // namespace
