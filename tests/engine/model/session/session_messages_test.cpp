#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_messages.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "support/session_service_fakes.h"
#include "support/session_test.h"

namespace {

using Texts = std::vector<std::string>;

class SessionMessagesTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMessageService(&messages_);
        session_->setProgressService(&progress_);
    }

    FakeMessageService messages_;
    FakeProgressService progress_;
};

// The rule every user-interface caller applies after an engine call: the
// location and the message joined by a newline, cut to the 128-byte UI text;
// a cancel (10000) is cleared without a word.
TEST_F(SessionMessagesTest, APendingErrorIsShownCutToTheUiText) {
    const std::string long_location(100, 'L');
    const std::string long_message(100, 'm');
    struct CASE {
        Status_Code code;
        std::string location, message;
        Texts shown;
    };
    const CASE cases[] = {
        {-9, "F::g( )", "damaged", {"F::g( )\ndamaged"}},
        {-9, long_location, long_message, {long_location + "\n" + long_message.substr(0, 26)}},
        {1, "F::g( )", "", {"F::g( )\n"}},
        {STATUS_SILENT, "F::g( )", "", {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.code);
        messages_.shown.clear();
        reportError(c.code, c.message.c_str(), c.location.c_str());
        EXPECT_TRUE(takeFailureForDisplay());
        EXPECT_EQ(messages_.shown, c.shown);
        EXPECT_FALSE(statusFailed());
        EXPECT_EQ(statusStack.ui_text[0], '\0');
    }
}

// recoverFromError logs the error (not 1, 20000 or a cancel), closes every
// progress display, clears the UI text and the code, and, unless it was a
// cancel, drops the current picture's selection, refreshes it and tells the
// tool windows. It shows nothing itself.
TEST_F(SessionMessagesTest, RecoveringFromAnError) {
    PICTURE picture(40, 30);
    session_->setCurrentPicture(&picture);
    struct CASE {
        Status_Code code;
        const char* ui_text;
        std::vector<Texts> logged;
        bool picture_refreshed;
    };
    const char* const LOC = "OP::step( )";
    const CASE cases[] = {
        {-1520, "", {{"Error (-1520)", LOC, "Create directory error"}}, true},
        {-9, "shown before", {{"Error (-9)", "shown before", LOC, "Create directory error"}}, true},
        {STATUS_OUT_OF_MEMORY, "", {}, true},
        {20000, "", {}, true},
        {STATUS_SILENT, "", {}, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.code);
        messages_ = FakeMessageService{};
        progress_.log.clear();
        session_->broadcast_changes.clear();
        const std::int32_t refreshes = session_->picture_refreshes;
        session_->beginProgressDisplay(1, "Step");
        session_->beginProgressDisplay(1, "Inner step");
        reportError(c.code, "Create directory error", LOC);
        std::snprintf(statusStack.ui_text, sizeof statusStack.ui_text, "%s", c.ui_text);
        session_->recoverFromError();
        EXPECT_EQ(messages_.logged, c.logged);
        EXPECT_TRUE(messages_.shown.empty() && messages_.boxes.empty());
        EXPECT_EQ(progress_.log, (Texts{"begin 1 Step", "end", "end"})) << "the service ended once per open level";
        EXPECT_EQ(session_->progress_displays_open, 0);
        EXPECT_FALSE(statusFailed());
        EXPECT_EQ(statusStack.ui_text[0], '\0');
        EXPECT_EQ(session_->picture_refreshes - refreshes, c.picture_refreshed ? 1 : 0);
        EXPECT_EQ(session_->broadcast_changes,
                  c.picture_refreshed ? std::vector<std::uint32_t>{SESSION::NOTICE_STRUCTURE_CHANGED}
                                      : std::vector<std::uint32_t>{});
    }
    session_->setCurrentPicture(nullptr);
    EXPECT_EQ(session_->logError(2, std::vector<const char*>{"a", "b", nullptr}.data()), -1);
    EXPECT_EQ(messages_.logged, (std::vector<Texts>{{"a", "b"}}));
}

// String-table texts go to the message dialog, or with a caption id and a
// style to the system box; the question forms answer what the service
// answers; formatted messages fill %1 and go to a system box without caption.
TEST_F(SessionMessagesTest, MessageBoxesQuestionsAndFormattedMessages) {
    const std::string volume_full = SESSION::viewString(STR_VOLUME_FULL);
    const std::string not_read = SESSION::viewString(STR_FILE_NOT_READ);
    session_->showMessageBox(STR_VOLUME_FULL, -1, 0);
    session_->showMessageBox(STR_VOLUME_FULL, 0, 0x30);  // no caption id: the dialog
    session_->showMessageBox(STR_FILE_NOT_READ, STR_VOLUME_FULL, 0x30);
    session_->showMessageBox(1, -1, 0);  // no such text: nothing
    EXPECT_EQ(messages_.asked, (Texts{volume_full, volume_full}));
    EXPECT_EQ(messages_.boxes, (std::vector<FakeMessageService::Box>{{volume_full, not_read, 0x30}}));

    Boolean answer = FALSE;
    for (const bool ok : {true, false}) {
        messages_.answer = ok;
        session_->askUser(STR_TEXT_LENS_CONVERSION, &answer, -1, 0);
        EXPECT_EQ(answer, ok ? TRUE : FALSE);
        session_->askUser(STR_TEXT_LENS_CONVERSION, &answer, STR_VOLUME_FULL, 0x21);
        EXPECT_EQ(answer, ok ? TRUE : FALSE);
    }
    session_->askUser(1, &answer, -1, 0);
    EXPECT_EQ(answer, FALSE);

    messages_.boxes.clear();
    session_->showFormattedMessage(STR_MISSING_PLUG_IN, "Plug-in \"Blur\"", nullptr, 0);
    session_->showFormattedMessage(STR_MISSING_PLUG_IN, "Sharpen", "unused", 0x30);
    ASSERT_EQ(messages_.boxes.size(), 2u);
    EXPECT_EQ(messages_.boxes[0].caption, "");
    EXPECT_NE(messages_.boxes[0].text.find("Plug-In\nPlug-in \"Blur\" does not exist"), std::string::npos);
    EXPECT_EQ(messages_.boxes[0].style, MESSAGE_STYLE_SYSTEM_MODAL | MESSAGE_STYLE_INFORMATION | MESSAGE_STYLE_OK_CANCEL);
    EXPECT_NE(messages_.boxes[1].text.find("\nSharpen does not exist"), std::string::npos);
    EXPECT_EQ(messages_.boxes[1].style, 0x30u | MESSAGE_STYLE_SYSTEM_MODAL);

    char buffer[12];
    SESSION::loadString(buffer, sizeof buffer, STR_VOLUME_FULL);
    EXPECT_STREQ(buffer, volume_full.substr(0, 11).c_str());
    SESSION::loadString(buffer, sizeof buffer, 1);
    EXPECT_STREQ(buffer, "");
}

// A render callback that keeps each frame it is handed.
class RecordingCallback : public CountedRenderCallback {
public:
    explicit RecordingCallback(std::int32_t bits) : bits_(bits) {}
    std::int32_t GetBitsPerPixel(std::int32_t* bits) override {
        *bits = bits_;
        return 0;
    }
    std::int32_t Frame(const std::uint8_t* buffer, std::int32_t width, std::int32_t height,
                       std::int32_t bytes_per_pixel, std::int32_t frame_value) override {
        const std::int32_t row_bytes = (width * bytes_per_pixel + 3) & ~3;
        frames.push_back({std::vector<std::uint8_t>(buffer, buffer + row_bytes * height), width, height,
                          bytes_per_pixel, frame_value});
        return 0;
    }
    std::int32_t Progress(float, float) override { return 0; }
    struct FRAME {
        std::vector<std::uint8_t> bytes;
        std::int32_t width, height, bytes_per_pixel, value;
    };
    std::vector<FRAME> frames;

private:
    std::int32_t bits_;
};

// A frame goes to the host as device-independent rows at the callback's
// depth (top row first, B G R and alpha, rows padded to 4 bytes); a depth
// other than 24 or 32, whose rows would overrun the buffer sized for it, is
// an error shown to the user and hands nothing.
TEST_F(SessionMessagesTest, RenderedFramesGoToTheHostAtItsDepth) {
    constexpr int W = 3, H = 2;
    std::vector<std::uint8_t> argb(W * H * 4);
    for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = static_cast<std::uint8_t>(10 + i);
    PIX_STORE* store = nullptr;
    session_->newScratchStore(&store);
    ASSERT_NE(store, nullptr);
    store->createBlank(W, H, RGBA8, 0, 0, 0);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(argb.data()), FALSE);
    ASSERT_NO_FAILURE();

    // The rows typed out: A R G B becomes B G R (A), 24-bit rows padded.
    auto expected = [&](int b) {
        const int row = (W * b + 3) & ~3;
        std::vector<std::uint8_t> out(static_cast<std::size_t>(row * H), 0);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const std::uint8_t* p = &argb[(y * W + x) * 4];
                std::uint8_t* d = &out[y * row + x * b];
                d[0] = p[3];
                d[1] = p[2];
                d[2] = p[1];
                if (b == 4) d[3] = p[0];
            }
        }
        return out;
    };
    struct CASE {
        std::int32_t bits;
        bool handed;
    };
    for (const CASE c : {CASE{32, true}, CASE{24, true}, CASE{8, false}, CASE{16, false}, CASE{48, false}}) {
        SCOPED_TRACE(c.bits);
        messages_.shown.clear();
        RecordingCallback callback(c.bits);
        session_->setRenderCallback(&callback);
        session_->renderFrameToHost(store, -1);
        session_->setRenderCallback(nullptr);
        EXPECT_FALSE(statusFailed()) << "shown and cleared as the user interface does";
        if (c.handed) {
            ASSERT_EQ(callback.frames.size(), 1u);
            const RecordingCallback::FRAME& f = callback.frames[0];
            EXPECT_EQ(f.width, W);
            EXPECT_EQ(f.height, H);
            EXPECT_EQ(f.bytes_per_pixel, c.bits / 8);
            EXPECT_EQ(f.value, -1);
            EXPECT_EQ(f.bytes, expected(c.bits / 8));
            EXPECT_TRUE(messages_.shown.empty());
        } else {
            EXPECT_TRUE(callback.frames.empty());
            ASSERT_EQ(messages_.shown.size(), 1u);
            EXPECT_EQ(messages_.shown[0].rfind("SESSION::renderFrameToHost( PIX_STORE *, int )\n", 0), 0u);
        }
    }
    session_->renderFrameToHost(store, 0);  // without a callback: nothing
    EXPECT_NO_FAILURE();
    delete store;
}

}  // namespace
