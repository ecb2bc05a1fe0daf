// A session with its scratch folder, a picture of random opaque pixels with
// its document, and an offscreen picture window on it; the session's messages
// and questions collected (questions answered with answer_).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/document/picture_doc.h"
#include "app/view/vitrel_view.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/tool_manager.h"
#include "engine/pixels/color/pix_types.h"
#include "support/picture_pixels.h"
#include "support/random_bytes.h"
#include "support/session_test.h"

class PictureWindowTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        tools_ = std::make_unique<TOOL_MANAGER>();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        session_->setPromptDisplay([this](const std::string& text) {
            questions_.push_back(text);
            return answer_;
        });
    }
    void TearDown() override {
        session_->setClipboardService(nullptr);
        if (view_) view_->OnDestroy();
        host_.reset();
        view_ = nullptr;
        document_.reset();
        if (picture_) {
            picture_->dropSelection(FALSE);
            picture_->setDisplayStore(nullptr);
        }
        picture_.reset();
        store_.reset();
        tools_.reset();
        SessionScratchTest::TearDown();
    }

    // A w x h picture of random opaque pixels (A, R, G, B from seed), its
    // document, and a window_w x window_h window on it made current (no
    // window when window_w is 0).
    void openPictureWindow(int w, int h, unsigned seed, int window_w, int window_h) {
        bytes_ = randomBytes(static_cast<std::size_t>(w) * h * 4, seed);
        for (std::size_t i = 0; i < bytes_.size(); i += 4) bytes_[i] = 255;
        store_ = storeOf(w, h, RGBA8, bytes_);
        picture_ = std::make_unique<PICTURE>(w, h);
        ASSERT_NO_FAILURE();
        picture_->setDisplayStore(store_.get());
        session_->setCurrentPicture(picture_.get());
        document_ = std::make_unique<app::document::CVitrelDoc>();
        document_->m_pPicture = picture_.get();
        if (window_w <= 0) return;
        host_ = std::make_unique<QWidget>();
        host_->resize(window_w, window_h);
        view_ = new app::view::CVitrelView(document_.get(), host_.get());
        view_->setGeometry(0, 0, window_w, window_h);
        host_->show();
        QApplication::processEvents();
        ASSERT_TRUE(view_->OnInitialUpdate());
        ASSERT_NO_FAILURE();
        session_->setCurrentBred(view_->GetBred());
        session_->setCurrentPicture(picture_.get());
    }
    // A rectangular lens added to the picture.
    LENS* addLens(int left, int top, int right, int bottom) {
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom)), "t"),
                          &lens);
        EXPECT_NO_FAILURE();
        return lens;
    }

    std::unique_ptr<TOOL_MANAGER> tools_;
    std::vector<std::uint8_t> bytes_;
    StorePtr store_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<app::document::CVitrelDoc> document_;
    std::unique_ptr<QWidget> host_;
    app::view::CVitrelView* view_ = nullptr;
    std::vector<std::string> messages_;
    std::vector<std::string> questions_;
    bool answer_ = false;
};
