// A picture of random pixels on a file in the test's folder, its document
// and an offscreen 120 x 90 view on it made current; the session's messages
// collected. Each user sets, in its constructor, whether the view opens at
// set-up, whether the view's effect commands are added, and whether a
// message left at tear-down is a failure.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/document/picture_doc.h"
#include "app/shell/message_services.h"
#include "app/view/view_effect_commands.h"
#include "app/view/vitrel_view.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "platform/ui/command_routing.h"

class PictureFileViewTest : public PictureOnFileTest {
protected:
    PictureFileViewTest(std::string file_name, unsigned seed) : file_name_(std::move(file_name)), seed_(seed) {}

    void SetUp() override {
        PictureOnFileTest::SetUp();
        installShellStrings();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        const std::string name = folder_ / file_name_;
        VL_PATH path(name.c_str());
        picture_ = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*picture_, TRUE, seed_);
        ASSERT_NO_FAILURE();
        session_->setCurrentPicture(picture_.get());
        if (view_at_set_up_) openView();
    }
    void TearDown() override {
        if (view_) view_->OnDestroy();
        host_.reset();
        view_ = nullptr;
        document_.reset();
        session_->setCurrentPicture(nullptr);
        if (picture_) picture_->close(FALSE);
        picture_.reset();
        if (fail_on_messages_) {
            for (const std::string& message : messages_) ADD_FAILURE() << message;
        }
        PictureOnFileTest::TearDown();
    }
    // The document and the view on the picture, the view's bred made current.
    void openView() {
        document_ = std::make_unique<app::document::CVitrelDoc>();
        document_->m_pPicture = picture_.get();
        host_ = std::make_unique<QWidget>();
        host_->resize(120, 90);
        view_ = new app::view::CVitrelView(document_.get(), host_.get());
        view_->setGeometry(0, 0, 120, 90);
        host_->show();
        QApplication::processEvents();
        ASSERT_TRUE(view_->OnInitialUpdate());
        ASSERT_NO_FAILURE();
        if (effect_commands_) app::view::AddEffectCommands(*view_, target_);
        session_->setCurrentBred(view_->GetBred());
    }

    bool view_at_set_up_ = true;
    bool effect_commands_ = false;
    bool fail_on_messages_ = false;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<app::document::CVitrelDoc> document_;
    std::unique_ptr<QWidget> host_;
    app::view::CVitrelView* view_ = nullptr;
    platform::ui::CommandTarget target_;
    std::vector<std::string> messages_;

private:
    std::string file_name_;
    unsigned seed_;
};
