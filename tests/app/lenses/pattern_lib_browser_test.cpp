// The pattern library browser in an offscreen dialog: the combo's libraries,
// selecting a library into the strip, thumbnail sizes, fetching, removing
// with the neighbour as the session's source pattern, an empty folder and
// the view's Pattern Fill state, an empty store refused, and a pattern
// added through the browser read back by a later session byte for byte.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/thumbnail_strip.h"
#include "app/lenses/pattern_lib_browser.h"
#include "app/view/view_command_states.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/files/library_kinds.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/patterns/pattern_elmt.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"

using app::lenses::CPatternLibBrowser;
using app::controls::CThumbnailStrip;

namespace {

constexpr int STRIP_ID = 1247;

class PatternBrowserTest : public SessionFileTest {
protected:
    void SetUp() override {
        registerLibraryParts();
        registerLibraryFiles();
        SessionFileTest::SetUp();
        startSession();
    }
    void startSession() {
        session_->data_dir = folder_.path();
        session_->setScratchParent(folder_.path());
        host_ = std::make_unique<QWidget>();
        host_->setGeometry(10, 10, 600, 200);
        auto* label = new QLabel(host_.get());
        label->setGeometry(5, 5, 580, 150);
        platform::ui::setControlId(label, STRIP_ID);
        combo_ = new QComboBox(host_.get());
        auto* table = new platform::ui::MessageTable(host_.get());
        table->add(app::controls::STRIP_SELECTED, [this](std::intptr_t first, std::intptr_t) {
            selected_.push_back(static_cast<int>(first));
            return std::intptr_t{0};
        });
        ASSERT_TRUE(strip_.Attach(STRIP_ID, host_.get(), 4, 0, false, false, true, false, 0));
        browser_ = std::make_unique<CPatternLibBrowser>();
        browser_->SetStrip(&strip_);
    }
    void TearDown() override {
        endSession();
        stores_.clear();
        SessionFileTest::TearDown();
    }
    void endSession() {
        if (browser_) platform::ui::runAbsorbingUserException([this] { browser_->CloseLibrary(); });
        browser_.reset();
        strip_.RemoveAll();
        host_.reset();
        session_->setSrcPixStore(nullptr);
    }
    // A store of w x h opaque random pixels, kept for the test.
    PIX_STORE* source(int w, int h, unsigned seed) {
        pixels_ = opaquePixels(static_cast<std::size_t>(w) * h, seed);
        stores_.push_back(storeOf(w, h, RGBA8, pixels_));
        stores_.back()->commit();
        return stores_.back().get();
    }
    // A library of the folder with count patterns of w x h.
    void library(const char* name, int count, int w = 8, int h = 6) {
        browser_->NewLibrary(name);
        for (int i = 0; i < count; ++i) browser_->AddPattern(source(w, h, 10 + i), ("p" + std::to_string(i)).c_str());
        ASSERT_NO_FAILURE();
    }
    std::vector<std::string> comboTexts() const {
        std::vector<std::string> texts;
        for (int i = 0; i < combo_->count(); ++i) texts.push_back(combo_->itemText(i).toStdString());
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    std::unique_ptr<QWidget> host_;
    QComboBox* combo_ = nullptr;
    CThumbnailStrip strip_;
    std::unique_ptr<CPatternLibBrowser> browser_;
    std::vector<std::uint8_t> pixels_;
    std::vector<StorePtr> stores_;
    std::vector<int> selected_;
};

// With all FALSE the libraries without patterns are left out; with TRUE
// every library is listed; a name no library has selects nothing.
TEST_F(PatternBrowserTest, TheComboListsTheLibrariesWithPatterns) {
    library("Empty", 0);
    library("Two", 2);
    library("One", 1);
    EXPECT_TRUE(browser_->FillLibraryCombo(combo_, false));
    EXPECT_EQ(comboTexts(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_TRUE(browser_->FillLibraryCombo(combo_, true));
    EXPECT_EQ(comboTexts(), (std::vector<std::string>{"Empty", "One", "Two"}));
    EXPECT_EQ(browser_->CountElements(), 3);
    EXPECT_EQ(browser_->SelectLibrary("Two", 0), 2);
    EXPECT_EQ(strip_.GetCount(), 2);
    EXPECT_EQ(browser_->SelectLibrary("two", 0), 0) << "names compare exactly";
    EXPECT_EQ(strip_.GetCount(), 2) << "the strip stays as it was";
    EXPECT_TRUE(messages_.empty());
}

// Selecting a library fills the strip; item P is selected only when P is
// below the count; thumbnails fit 128 x 128 (16 x 16 enlarged to 128 x 128,
// 512 x 256 reduced to 128 x 64); fetching answers the store and the name,
// and nothing past the end.
TEST_F(PatternBrowserTest, SelectingFillsTheStripWithFittedThumbnails) {
    browser_->NewLibrary("Sizes");
    PIX_STORE* small = source(16, 16, 1);
    const std::vector<std::uint8_t> small_pixels = pixels_;
    browser_->AddPattern(small, "small");
    browser_->AddPattern(source(512, 256, 2), "wide");
    ASSERT_NO_FAILURE();
    selected_.clear();
    EXPECT_EQ(browser_->SelectLibrary("Sizes", 2), 2);
    EXPECT_TRUE(selected_.empty()) << "a position equal to the count selects nothing";
    EXPECT_EQ(strip_.GetCount(), 2);
    EXPECT_EQ(browser_->SelectLibrary("Sizes", 1), 2);
    EXPECT_EQ(selected_, std::vector<int>{1});

    const struct {
        int position;
        int w, h;
        const char* name;
    } cases[] = {{0, 128, 128, "small"}, {1, 128, 64, "wide"}};
    for (const auto& c : cases) {
        PIX_STORE* thumbnail = nullptr;
        char name[64] = "";
        browser_->FetchPattern(c.position, &thumbnail, name, sizeof name, 1);
        ASSERT_NE(thumbnail, nullptr);
        BBOX box;
        thumbnail->viewBBox(&box);
        EXPECT_EQ(box.viewWidth(), c.w) << c.name;
        EXPECT_EQ(box.viewHeight(), c.h) << c.name;
        EXPECT_STREQ(name, c.name);
    }
    PIX_STORE* full = nullptr;
    PIX_STORE* thumbnail = nullptr;
    browser_->FetchPattern(0, &full, nullptr, 0, 2, &thumbnail);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(thumbnail, nullptr);
    full->open(TRUE);
    int w = 0, h = 0;
    EXPECT_EQ(pixelsOf(full, RGBA8, &w, &h), small_pixels);
    full->close(TRUE);
    PIX_STORE* untouched = small;
    char name[8] = "x";
    browser_->FetchPattern(2, &untouched, name, sizeof name, 0);
    EXPECT_EQ(untouched, small) << "past the end nothing is answered";
    EXPECT_STREQ(name, "x");
    ASSERT_NO_FAILURE();
}

// Removing pattern 0 of three makes the former pattern 1 the session's
// source and selects item 0; removing the only pattern sets no source and
// leaves the strip empty.
TEST_F(PatternBrowserTest, RemovingHandsTheNeighbourToTheSession) {
    library("Three", 3);
    EXPECT_EQ(browser_->SelectLibrary("Three", 0), 3);
    PATTERN_ELMT* second = nullptr;
    browser_->GetCurrentLibrary()->viewElementAt(1, &second);
    ASSERT_NE(second, nullptr);
    PIX_STORE* second_store = nullptr;
    second->viewPixStore(&second_store);
    selected_.clear();
    session_->setSrcPixStore(nullptr);
    browser_->RemovePattern(0);
    ASSERT_NO_FAILURE();
    PIX_STORE* source_pattern = nullptr;
    session_->viewSrcPixStore(&source_pattern);
    EXPECT_EQ(source_pattern, second_store);
    EXPECT_EQ(strip_.GetCount(), 2);
    EXPECT_EQ(selected_, std::vector<int>{0});
    EXPECT_EQ(browser_->GetCurrentLibrary()->viewElementCount(), 2);

    library("Single", 1);
    EXPECT_EQ(browser_->SelectLibrary("Single", 0), 1);
    session_->setSrcPixStore(nullptr);
    browser_->RemovePattern(0);
    ASSERT_NO_FAILURE();
    session_->viewSrcPixStore(&source_pattern);
    EXPECT_EQ(source_pattern, nullptr);
    EXPECT_EQ(strip_.GetCount(), 0);
}

// An empty folder holds no patterns, and the view's Pattern Fill is then
// disabled (and enabled once a library holds one); a store with no pixels
// is refused with its own message and adds nothing.
TEST_F(PatternBrowserTest, AnEmptyFolderDisablesPatternFill) {
    EXPECT_FALSE(browser_->HasPatterns());
    EXPECT_EQ(browser_->CountElements(), 0);
    const auto patternFillEnabled = [this] {
        app::view::ViewStateInputs in;
        in.has_patterns = browser_->HasPatterns();
        platform::ui::CommandState state;
        state.id = 32947;
        app::view::evaluateViewCommandState(in, state);
        return state.enabled;
    };
    EXPECT_FALSE(patternFillEnabled());
    library("Later", 0);
    EXPECT_FALSE(browser_->HasPatterns());
    StorePtr empty(FAST_RASTER::make("empty"));
    const bool ended = !platform::ui::runAbsorbingUserException([&] { browser_->AddPattern(empty.get(), "none"); });
    EXPECT_TRUE(ended) << "the failure ends the command";
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("The pattern area is empty"), std::string::npos) << messages_[0];
    EXPECT_FALSE(statusFailed());
    EXPECT_EQ(browser_->GetCurrentLibrary()->viewElementCount(), 0);
    browser_->AddPattern(source(4, 4, 3), "one");
    EXPECT_TRUE(browser_->HasPatterns());
    EXPECT_TRUE(patternFillEnabled());
}

// A pattern added through the browser to a new library is committed: a
// later session over the same data folder lists the library and fetches a
// store equal to the source byte for byte.
TEST_F(PatternBrowserTest, AnAddedPatternIsThereForTheNextSession) {
    browser_->NewLibrary("Kept");
    PIX_STORE* store = source(45, 33, 7);
    const std::vector<std::uint8_t> want = pixels_;
    browser_->AddPattern(store, "tiles");
    ASSERT_NO_FAILURE();
    endSession();
    stores_.clear();
    session_.reset();
    session_ = std::make_unique<SESSION>();
    session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    startSession();
    ASSERT_TRUE(browser_->FillLibraryCombo(combo_, false));
    EXPECT_EQ(comboTexts(), std::vector<std::string>{"Kept"});
    ASSERT_EQ(browser_->SelectLibrary("Kept", 0), 1);
    PIX_STORE* fetched = nullptr;
    char name[64] = "";
    browser_->FetchPattern(0, &fetched, name, sizeof name, 0);
    ASSERT_NE(fetched, nullptr);
    EXPECT_STREQ(name, "tiles");
    fetched->open(TRUE);
    int w = 0, h = 0;
    EXPECT_EQ(pixelsOf(fetched, RGBA8, &w, &h), want);
    EXPECT_EQ(w, 45);
    EXPECT_EQ(h, 33);
    fetched->close(TRUE);
    ASSERT_NO_FAILURE();
}

}  // namespace
