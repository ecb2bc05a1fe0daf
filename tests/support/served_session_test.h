// A session served as the program serves it, for tests that save, read back
// and replay pictures: private scratch and picture folders, fake message,
// progress and cursor services; newSession ends the session and begins
// another over the same folders, as a second run of the program would; the
// session's picture cache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/model/picture/picture_cache.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/session/session.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "support/canvas_fakes.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/session_service_fakes.h"
#include "support/session_test.h"

class ServedSessionTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        ASSERT_FALSE(folder_.path().empty());
        useServices();
    }
    void TearDown() override {
        session_->setMessageService(nullptr);
        session_->setProgressService(nullptr);
        session_->setCursorService(nullptr);
        SessionScratchTest::TearDown();
    }
    // The session ended and a new one begun over the same folders.
    virtual void newSession() {
        delete session_;
        session_ = new SESSION;
        session_->setScratchParent(parent_.path());
        useServices();
    }

    // The session's picture cache (made on first use) and how many pictures
    // it holds (-1: none).
    PICTURE_CACHE* cache() {
        PICTURE_CACHE* made = nullptr;
        session_->viewPictureCache(&made);
        return made;
    }
    std::int32_t cachedCount() { return cache() && cache()->viewList() ? cache()->viewList()->viewCount() : -1; }

    // A forced full replay: the picture's current store overwritten with
    // scrambled opaque pixels, the whole picture (width x height) noted as
    // changed from its first graphic on and updated; the pixels it gives.
    std::vector<std::uint8_t> replayedFromBase(PICTURE* picture, GRAPHIC* first, std::int32_t width,
                                               std::int32_t height, unsigned seed) {
        const BBOX whole(0, 0, width - 1, height - 1);
        std::vector<std::uint8_t> scrambled = opaquePixels(static_cast<std::size_t>(width) * height, seed);
        picture->viewCurrentStore()->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(scrambled.data()), FALSE);
        BBOX changed, replay;
        if (!statusFailed()) picture->noteGraphicChange(first, nullptr, whole, &changed, &replay, TRUE);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        EXPECT_EQ(changed, whole);
        if (!statusFailed()) picture->updateArea(&changed, &replay);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return pixelsOf(picture->viewCurrentStore(), RGBA8, whole);
    }

    // The picture saved under the path, its window closed, every open of it
    // closed and let go of by the cache (then empty); a new session reads
    // the file back: *again the picture read, opened (left null, with a
    // test failure, after a failure).
    void saveAndReadBack(PICTURE* picture, BRED* window, const std::string& path, PICTURE** again) {
        *again = nullptr;
        VL_PATH target(path.c_str());
        picture->saveAs(&target, TRUE);
        ASSERT_NO_FAILURE();
        session_->closeBred(window);
        ASSERT_NO_FAILURE();
        while (picture->viewOpenCount() > 0) {
            picture->close(FALSE);
            ASSERT_NO_FAILURE();
        }
        PICTURE* taken = nullptr;
        Boolean found = FALSE;
        cache()->extract(path.c_str(), &taken, &found);
        ASSERT_TRUE(found);
        EXPECT_EQ(taken, picture);
        delete taken;
        ASSERT_NO_FAILURE();
        EXPECT_EQ(cachedCount(), 0);

        newSession();
        PICTURE* read = nullptr;
        Boolean created = FALSE;
        cache()->getByPath(path.c_str(), &read, &created);
        ASSERT_NO_FAILURE();
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(created);
        read->open(FALSE, FALSE);
        ASSERT_NO_FAILURE();
        *again = read;
    }
    // The picture read back (saveAndReadBack) closed and let go of by the
    // cache, so that the next case starts from an empty cache.
    void letGoOfReadBack(PICTURE* again, const std::string& path) {
        again->close(FALSE);
        EXPECT_NO_FAILURE();
        PICTURE* read = nullptr;
        Boolean found = FALSE;
        cache()->extract(path.c_str(), &read, &found);
        EXPECT_EQ(read, again);
        delete read;
        ASSERT_NO_FAILURE();
    }

    TempFolder folder_;
    FakeMessageService messages_;
    FakeProgressService progress_;
    FakeCursorService cursors_;

private:
    void useServices() {
        session_->setPictureFolderParent(folder_.path());
        session_->setMessageService(&messages_);
        session_->setProgressService(&progress_);
        session_->setCursorService(&cursors_);
    }
};
