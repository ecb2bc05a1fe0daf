// The session's current window and picture, its change broadcasts to the
// tool windows, the clone and reveal sources, and the Save command with its
// free-space check and questions.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/change_listeners.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "support/canvas_fakes.h"
#include "support/fake_user_prompt.h"
#include "support/session_service_fakes.h"
#include "support/session_test.h"
#include "engine/model/picture/picture_on_file_test.h"

namespace {

using Log = std::vector<std::string>;

std::string letters(CHANGE_CODE code) {
    return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
            static_cast<char>(code)};
}

// A tool window that writes "<name> <code>" for every code it is told, and
// fails with a code when asked to.
class RecordingListener : public ChangeListener {
public:
    RecordingListener(const char* n, Log* l) : name(n), log(l) {}
    Boolean isListening() override { return listening; }
    void noteChange(CHANGE_CODE code) override {
        log->push_back(name + " " + letters(code));
        if (fail_with != 0) reportError(fail_with, "refused", "RECORDING_LISTENER::noteChange( )");
    }
    std::string name;
    Log* log;
    Boolean listening = TRUE;
    Status_Code fail_with = 0;
};

// The seven roles, each with its recorder, registered in a scrambled order
// (the broadcast order is the roles', not the registration's).
class ListenerSet {
public:
    explicit ListenerSet(SESSION* session)
        : locator("locator", &log), options("options", &log), densitometer("densitometer", &log),
          tools("tools", &log), texture("texture", &log), keyframes("keyframes", &log), mask("mask", &log),
          session_(session) {
        session->setChangeListener(CHANGE_LISTENER_ROLE::OPERATION_MASK, &mask);
        session->setChangeListener(CHANGE_LISTENER_ROLE::KEYFRAME_EDITOR, &keyframes);
        session->setChangeListener(CHANGE_LISTENER_ROLE::TEXTURE_PAGE, &texture);
        session->setChangeListener(CHANGE_LISTENER_ROLE::LOCATOR, &locator);
        session->setChangeListener(CHANGE_LISTENER_ROLE::TOOLS_PALETTE, &tools);
        session->setChangeListener(CHANGE_LISTENER_ROLE::DENSITOMETER, &densitometer);
        session->setChangeListener(CHANGE_LISTENER_ROLE::TOOL_OPTIONS, &options);
    }
    ~ListenerSet() {
        for (std::size_t i = 0; i < CHANGE_LISTENER_ROLE_COUNT; ++i)
            session_->setChangeListener(static_cast<CHANGE_LISTENER_ROLE>(i), nullptr);
    }
    ListenerSet(const ListenerSet&) = delete;
    ListenerSet& operator=(const ListenerSet&) = delete;

    Log log;
    RecordingListener locator, options, densitometer, tools, texture, keyframes, mask;

private:
    SESSION* session_;
};

// A tool whose refresh of a window's picture fails when told to.
class RefreshingTool : public BRED_OP {
public:
    void refreshPictureRegionLayer(PICTURE* picture) override {
        refreshed.push_back(picture);
        if (fail) reportError(-9, "refresh failed", "REFRESHING_TOOL::refreshPictureRegionLayer( )");
    }
    std::vector<PICTURE*> refreshed;
    bool fail = false;
};

class SessionCurrentTest : public SessionScratchTest {
protected:
    void TearDown() override {
        session_->setCurrentTool(nullptr);
        SessionScratchTest::TearDown();
    }
    BRED* currentBred() {
        BRED* bred = nullptr;
        session_->viewCurrentBred(&bred);
        return bred;
    }
    PICTURE* currentPicture() {
        PICTURE* picture = nullptr;
        session_->viewCurrentPicture(&picture);
        return picture;
    }
};

// Every listening tool window is told, in the roles' order; one that is
// not listening is passed over (the densitometer hears 'UNIc' only while
// visible; a hidden locator with a window still hears 'PICc'); the first
// failure stops the broadcast and stays for the caller.
TEST_F(SessionCurrentTest, BroadcastsGoToTheListeningWindowsInOrderUntilOneFails) {
    struct CASE {
        const char* name;
        CHANGE_CODE code;
        bool densitometer_visible;
        bool texture_page_shown;
        Status_Code options_failure;
        Log told;
    } cases[] = {
        {"every window", CHANGE_PICTURE, true, true, 0,
         {"locator PICc", "options PICc", "densitometer PICc", "tools PICc", "texture PICc", "keyframes PICc",
          "mask PICc"}},
        {"densitometer visible", CHANGE_UNIT, true, true, 0,
         {"locator UNIc", "options UNIc", "densitometer UNIc", "tools UNIc", "texture UNIc", "keyframes UNIc",
          "mask UNIc"}},
        {"densitometer hidden", CHANGE_UNIT, false, true, 0,
         {"locator UNIc", "options UNIc", "tools UNIc", "texture UNIc", "keyframes UNIc", "mask UNIc"}},
        {"no texture page", CHANGE_FORCE_REFRESH, true, false, 0,
         {"locator FRCc", "options FRCc", "densitometer FRCc", "tools FRCc", "keyframes FRCc", "mask FRCc"}},
        {"the options palette fails", CHANGE_SELECTION, true, true, -9, {"locator SELc", "options SELc"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ListenerSet windows(session_);
        windows.densitometer.listening = c.densitometer_visible ? TRUE : FALSE;
        windows.texture.listening = c.texture_page_shown ? TRUE : FALSE;
        windows.options.fail_with = c.options_failure;
        session_->broadcastChange(c.code);
        EXPECT_EQ(windows.log, c.told);
        EXPECT_EQ(takeCode(), c.options_failure);
    }
}

// setCurrentBred's table: the same window again does nothing; another
// window takes the old window's flag and brings its picture, which the
// current tool refreshes; null clears the picture and leaves the old
// window's flag set.
TEST_F(SessionCurrentTest, TheCurrentWindowAndItsPicture) {
    PICTURE first_picture(40, 30), second_picture(20, 10), alone(8, 8);
    BRED first(&first_picture), second(&second_picture);
    RefreshingTool tool;
    session_->setCurrentTool(&tool);
    struct STEP {
        const char* name;
        BRED* set;
        BRED* current;
        PICTURE* picture;
        Boolean first_flag, second_flag;
        std::vector<PICTURE*> refreshed;
    } steps[] = {
        {"first", &first, &first, &first_picture, TRUE, FALSE, {&first_picture}},
        {"the same window", &first, &first, &alone, FALSE, FALSE, {}},
        {"second", &second, &second, &second_picture, FALSE, TRUE, {&second_picture}},
        {"null", nullptr, nullptr, nullptr, FALSE, TRUE, {}},
    };
    for (const STEP& s : steps) {
        SCOPED_TRACE(s.name);
        // Only the current window's flag set, unless the step sets that
        // window again: then no flag and another picture, which only
        // setCurrentBred's work would change.
        first.clearCurrent();
        second.clearCurrent();
        if (s.set && s.set == currentBred()) {
            session_->setCurrentPicture(&alone);
        } else if (BRED* old = currentBred()) {
            old->makeCurrent();
        }
        tool.refreshed.clear();
        session_->setCurrentBred(s.set);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(currentBred(), s.current);
        EXPECT_EQ(currentPicture(), s.picture);
        EXPECT_EQ(first.isCurrentWindow(), s.first_flag);
        EXPECT_EQ(second.isCurrentWindow(), s.second_flag);
        EXPECT_EQ(tool.refreshed, s.refreshed);
    }
}

// Opening windows for documents lists them and makes each current;
// closing the current one leaves none current and broadcasts 'PICc';
// closing another keeps the current window and picture.
TEST_F(SessionCurrentTest, OpeningAndClosingWindows) {
    ListenerSet windows(session_);
    PICTURE first_picture(40, 30), second_picture(20, 10);
    FakeCanvasDoc first_doc(&first_picture), second_doc(&second_picture);
    FakeCanvasPane first_pane, second_pane;
    session_->openBredByDocument(&first_pane, &first_doc, FALSE);
    session_->openBredByDocument(&second_pane, &second_doc, TRUE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(second_pane.bred, nullptr);
    EXPECT_EQ(session_->viewBredList()->viewCount(), 2);
    EXPECT_EQ(currentBred(), second_pane.bred);
    EXPECT_TRUE(second_pane.bred->isBrowseOnly());
    EXPECT_EQ(currentPicture(), &second_picture);
    EXPECT_TRUE(windows.log.empty());

    session_->closeBred(first_pane.bred);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(first_pane.bred, nullptr) << "the window is deleted";
    EXPECT_EQ(currentBred(), second_pane.bred);
    EXPECT_EQ(currentPicture(), &second_picture);
    EXPECT_EQ(windows.log, (Log{"locator PICc", "options PICc", "densitometer PICc", "tools PICc", "texture PICc",
                                "keyframes PICc", "mask PICc"}));

    windows.log.clear();
    windows.options.listening = FALSE;
    session_->closeBred(second_pane.bred);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(currentBred(), nullptr);
    EXPECT_EQ(currentPicture(), nullptr);
    EXPECT_EQ(session_->viewBredList()->viewCount(), 0);
    EXPECT_EQ(windows.log,
              (Log{"locator PICc", "densitometer PICc", "tools PICc", "texture PICc", "keyframes PICc", "mask PICc"}));
}

// A window that cannot be made current is taken out again and deleted, the
// old window current once more; the failure stays for the caller.
TEST_F(SessionCurrentTest, AWindowThatCannotBeMadeCurrentGoesAgain) {
    PICTURE old_picture(16, 16), new_picture(16, 16);
    FakeCanvasDoc old_doc(&old_picture), new_doc(&new_picture);
    FakeCanvasPane old_pane, new_pane;
    session_->openBredByDocument(&old_pane, &old_doc, FALSE);
    ASSERT_NO_FAILURE();
    RefreshingTool tool;
    tool.fail = true;
    session_->setCurrentTool(&tool);
    session_->openBredByDocument(&new_pane, &new_doc, FALSE);
    EXPECT_EQ(takeCode(), -9);
    EXPECT_EQ(new_pane.bred, nullptr) << "the new window was deleted";
    EXPECT_EQ(session_->viewBredList()->viewCount(), 1);
    EXPECT_EQ(currentBred(), old_pane.bred);
    EXPECT_EQ(currentPicture(), &old_picture);
    session_->setCurrentTool(nullptr);
    session_->closeBred(old_pane.bred);
    EXPECT_NO_FAILURE();
}

// A pane whose document refreshes its title (failing when told to).
class TitledDoc : public FakeCanvasDoc {
public:
    using FakeCanvasDoc::FakeCanvasDoc;
    Boolean isBrowseOnly() override { return browse_only; }
    void refreshTitle() override {
        ++title_refreshes;
        if (fail) reportError(-9, "no title", "TITLED_DOC::refreshTitle( )");
    }
    Boolean browse_only = FALSE;
    bool fail = false;
    int title_refreshes = 0;
};

class DocumentPane : public FakeCanvasPane {
public:
    explicit DocumentPane(CanvasDoc* d) : document(d) {}
    CanvasDoc* viewDocument() override { return document; }
    CanvasDoc* document;
};

// A view's first update opens its window for its document (browse-only as
// the document says), refreshes the title and broadcasts 'PICc'; a title
// that cannot be refreshed is recovered from instead ('NOTc', nothing left
// pending), the window staying open.
TEST_F(SessionCurrentTest, AttachingAView) {
    ListenerSet windows(session_);
    PICTURE picture(16, 16);
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "the title fails" : "the title refreshed");
        TitledDoc document(&picture);
        document.browse_only = TRUE;
        document.fail = fail;
        DocumentPane pane(&document);
        windows.log.clear();
        session_->attachView(&pane);
        ASSERT_NO_FAILURE();
        ASSERT_NE(pane.bred, nullptr);
        EXPECT_EQ(currentBred(), pane.bred);
        EXPECT_TRUE(pane.bred->isBrowseOnly());
        EXPECT_EQ(document.title_refreshes, 1);
        const char* code = fail ? "NOTc" : "PICc";
        EXPECT_EQ(windows.log.size(), 7u);
        for (const std::string& told : windows.log) EXPECT_EQ(told.substr(told.size() - 4), code);
        session_->closeBred(pane.bred);
        ASSERT_NO_FAILURE();
    }
}

// The reveal source and target as the windows show them: a new source
// deactivates every active reveal layer; a new target moves the active
// layers of the old target's windows to the new target's windows; the same
// target again leaves every window as it was.
TEST_F(SessionCurrentTest, RevealLayersFollowTheRevealTarget) {
    PICTURE t1(16, 16), t2(16, 16), s1(16, 16), s2(16, 16);
    struct SHOWN {
        explicit SHOWN(PICTURE* p) : document(p) { pane.canvas = &canvas; }
        Q418_CANVAS canvas;
        FakeCanvasPane pane;
        FakeCanvasDoc document;
    };
    SHOWN w1(&t1), w2(&t2), w3(&t2), w4(&s1);
    SHOWN* shown[] = {&w1, &w2, &w3, &w4};
    for (SHOWN* w : shown) session_->openBredByDocument(&w->pane, &w->document, FALSE);
    ASSERT_NO_FAILURE();
    auto active = [&]() {
        std::vector<bool> flags;
        for (SHOWN* w : shown) flags.push_back(w->pane.bred->isRevealLayerActive() == TRUE);
        return flags;
    };
    const LONG_POINT source(1, 1), target(2, 2);
    session_->setRevealSrcTgt(source, target, &s1, 0, &t1);
    w1.pane.bred->activateRevealLayer();
    w4.pane.bred->activateRevealLayer();
    struct STEP {
        const char* name;
        PICTURE* source;
        PICTURE* target;
        BRED* activate;  // before the step (null: none)
        std::vector<bool> active;
    } steps[] = {
        {"the same source and target", &s1, &t1, nullptr, {true, false, false, true}},
        {"null target", &s1, nullptr, nullptr, {true, false, false, true}},
        {"a new source", &s2, &t1, nullptr, {false, false, false, false}},
        {"a new target", &s2, &t2, w1.pane.bred, {false, true, true, false}},
        {"back to the first target", &s2, &t1, nullptr, {true, false, false, false}},
    };
    for (const STEP& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.activate) s.activate->activateRevealLayer();
        session_->setRevealSrcTgt(source, target, s.source, 0, s.target);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(active(), s.active);
    }
    for (SHOWN* w : shown) session_->closeBred(w->pane.bred);
    session_->setRevealSrcTgt(source, target, nullptr, 0, nullptr);
    EXPECT_NO_FAILURE();
}

// A selection change tells the tool options palette 'SELc' even when it is
// hidden, and only the palette; without a current picture nothing is told.
TEST_F(SessionCurrentTest, ASelectionChangeGoesToTheToolOptionsPaletteAlone) {
    ListenerSet windows(session_);
    windows.options.listening = FALSE;
    session_->noteSelectionChange(TRUE);
    EXPECT_TRUE(windows.log.empty());
    PICTURE picture(10, 10);
    session_->setCurrentPicture(&picture);
    session_->noteSelectionChange(FALSE);
    EXPECT_TRUE(windows.log.empty());
    session_->noteSelectionChange(TRUE);
    EXPECT_EQ(windows.log, Log{"options SELc"});
    session_->setCurrentPicture(nullptr);
    EXPECT_NO_FAILURE();
}

// The locator shows the current window's view only for the current
// picture with a current window (told as for 'PICc'), hidden or not.
TEST_F(SessionCurrentTest, TheLocatorFollowsTheCurrentWindow) {
    ListenerSet windows(session_);
    windows.locator.listening = FALSE;
    PICTURE shown(10, 10), other(10, 10);
    BRED window(&shown);
    session_->setCurrentPicture(&shown);
    session_->updateLocator(&shown);
    EXPECT_TRUE(windows.log.empty()) << "no current window";
    session_->setCurrentBred(&window);
    session_->updateLocator(&other);
    EXPECT_TRUE(windows.log.empty()) << "not the current picture";
    session_->updateLocator(&shown);
    EXPECT_EQ(windows.log, Log{"locator PICc"});
    session_->setCurrentBred(nullptr);
    EXPECT_NO_FAILURE();
}

// The view's "Show Lens Selection" command hides the current picture's
// outlines when they are shown and shows them when hidden; without a
// current picture it does nothing.
TEST_F(SessionCurrentTest, TogglingTheSelectionDisplay) {
    session_->toggleSelectionDisplay();
    EXPECT_NO_FAILURE();
    PICTURE shown(100, 100);
    std::unique_ptr<RECTANGLE> outline(RECTANGLE::create(LONG_POINT(10, 10), LONG_POINT(40, 30)));
    RBAND_REND_LAYER* rband = shown.viewRbandRendLayer();
    rband->addShape(outline.get(), RBAND_KIND_SELECTION, FALSE);
    ASSERT_TRUE(rband->isOutlineDrawn(outline.get()));
    session_->setCurrentPicture(&shown);
    session_->toggleSelectionDisplay();
    EXPECT_TRUE(rband->isHidden());
    EXPECT_FALSE(rband->isOutlineDrawn(outline.get()));
    session_->toggleSelectionDisplay();
    EXPECT_FALSE(rband->isHidden());
    EXPECT_TRUE(rband->isOutlineDrawn(outline.get()));
    rband->removeShape(outline.get(), RBAND_KIND_SELECTION);
    session_->setCurrentPicture(nullptr);
    EXPECT_NO_FAILURE();
}

// Releasing a picture that is both the reveal target and the clone source
// clears the reveal target, and the clone source too (neither may point at
// a picture closed for good); the points stay.
TEST_F(SessionCurrentTest, ReleasingASourcePicture) {
    PICTURE shared(10, 10), other(10, 10);
    const LONG_POINT clone_point(3, 4), source(1, 2), target(5, 6);
    session_->setCloneSource(clone_point, &shared, nullptr);
    session_->setRevealSrcTgt(source, target, &other, 2, &shared);
    ASSERT_NO_FAILURE();
    session_->releaseSrcPicture(&shared);
    LONG_POINT p, s, t;
    PICTURE* clone_picture = &other;
    PICTURE* reveal_source = nullptr;
    PICTURE* reveal_target = &other;
    std::int16_t mode = 0;
    session_->viewCloneSource(&p, &clone_picture, nullptr);
    session_->viewRevealSrcTgt(&s, &t, &reveal_source, &mode, &reveal_target);
    EXPECT_EQ(reveal_target, nullptr);
    EXPECT_EQ(clone_picture, nullptr);
    EXPECT_EQ(reveal_source, &other);
    EXPECT_EQ(mode, 2);
    EXPECT_TRUE(p.x == 3 && p.y == 4 && s.x == 1 && s.y == 2 && t.x == 5 && t.y == 6);
    session_->setRevealSrcTgt(source, target, nullptr, 0, nullptr);
    session_->setCloneSource(LONG_POINT(), nullptr, nullptr);
    EXPECT_NO_FAILURE();
}

// Slots 0 to 4 hold pointers (others read null); serials count up in 16
// bits; the client mode keeps its halves; the palette colours are copies.
TEST_F(SessionCurrentTest, SlotsSerialsClientModeAndColours) {
    int marker = 0;
    session_->setSlot(0, &marker);
    session_->setSlot(5, &marker);
    EXPECT_EQ(session_->viewSlot(0), &marker);
    EXPECT_EQ(session_->viewSlot(4), nullptr);
    EXPECT_EQ(session_->viewSlot(5), nullptr);
    session_->setSlot(0, nullptr);
    const std::uint16_t first = session_->nextSerial();
    EXPECT_EQ(session_->nextSerial(), static_cast<std::uint16_t>(first + 1));
    session_->setClientMode(9, 1);
    std::uint16_t a = 0, b = 0;
    session_->viewClientMode(&a, &b);
    EXPECT_TRUE(a == 9 && b == 1);

    RGB_COLOR red;
    red.setRGB(1.0f, 0.0f, 0.0f);
    session_->setBackgroundColor(&red);
    red.setRGB(0.0f, 0.0f, 1.0f);
    COLOR* back = nullptr;
    session_->viewBackgroundColor(&back);
    ASSERT_NO_FAILURE();
    ASSERT_NE(back, nullptr);
    float r = 0, g = 0, bl = 0;
    back->getRGB(&r, &g, &bl);
    EXPECT_TRUE(r == 1.0f && g == 0.0f && bl == 0.0f) << "the session keeps its own copy";
    EXPECT_NE(session_->viewBackgroundColor(), nullptr) << "the pixel layer's background";
    session_->setHostBgColor(&red);
    COLOR* host = nullptr;
    session_->viewHostBgColor(&host);
    ASSERT_NE(host, nullptr);
    EXPECT_NE(host, &red);
    session_->setHostBgColor(nullptr);
    session_->viewHostBgColor(&host);
    EXPECT_EQ(host, nullptr);
}

// ---------------------------------------------------------------------------
// Saving

// A file system whose volume has the room set here (failed: it cannot be
// asked); remembers the folders asked about.
class FakeFileSystem : public FileSystemService {
public:
    bool viewFreeBytes(const std::string& folder, std::uint64_t* bytes) override {
        asked.push_back(folder);
        if (failed) return false;
        *bytes = free_bytes;
        return true;
    }
    std::uint64_t free_bytes = 0;
    bool failed = false;
    std::vector<std::string> asked;
};

class SessionSaveTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        PictureOnFileTest::SetUp();
        newSession("5");
        session_->setMessageService(&messages_);
        session_->setFileSystemService(&file_system_);
    }
    std::vector<char> fileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    FakeMessageService messages_;
    FakeFileSystem file_system_;
};

// The Save command's table over an edited picture on its own file: a full
// (or unaskable) volume shows 4025 with the megabytes missing and the
// folder, and the file keeps its bytes; a suspended picture asks 3005:
// Update resumes and saves, Cancel saves nothing; with room and nothing
// suspended the picture is saved.
TEST_F(SessionSaveTest, SavingChecksTheRoomAndTheSuspendedState) {
    struct CASE {
        const char* name;
        bool volume_failed;
        std::uint64_t free_bytes;
        Boolean suspended;
        std::vector<USER_PROMPT_ANSWER> answers;
        bool no_room;
        std::vector<std::int32_t> asked;
        bool saved;
    } cases[] = {
        {"full volume", false, 0, FALSE, {}, true, {}, false},
        {"unaskable volume", true, 1ull << 40, FALSE, {}, true, {}, false},
        {"room", false, 1ull << 40, FALSE, {}, false, {}, true},
        {"suspended, Update", false, 1ull << 40, TRUE, {USER_PROMPT_ANSWER::Ok}, false, {3005}, true},
        {"suspended, Cancel", false, 1ull << 40, TRUE, {USER_PROMPT_ANSWER::Cancel}, false, {3005}, false},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_ / ("save" + std::to_string(n++) + ".vtl");
        VL_PATH vl_path(path.c_str());
        PICTURE picture(&vl_path, 0.0);
        createFromRandom(picture, TRUE, 3);
        ASSERT_NO_FAILURE();
        picture.softCommit();
        edit(picture, BBOX(3, 5, 40, 30), 11);
        ASSERT_NO_FAILURE();
        picture.setUpdatesSuspended(c.suspended);
        std::int64_t spare = 0;
        picture.viewSpareFileBytes(&spare);
        const std::vector<char> before = fileBytes(path);
        file_system_.failed = c.volume_failed;
        file_system_.free_bytes = c.free_bytes;
        file_system_.asked.clear();
        messages_.shown.clear();
        session_->broadcast_changes.clear();
        FakeUserPrompt prompt;
        prompt.script.assign(c.answers.begin(), c.answers.end());
        prompt.otherwise = USER_PROMPT_ANSWER::Cancel;

        session_->savePicture(&picture);
        ASSERT_NO_FAILURE();

        const std::string folder = std::filesystem::path(path).parent_path().string();
        EXPECT_EQ(file_system_.asked, std::vector<std::string>{folder});
        std::vector<std::string> shown;
        if (c.no_room) {
            const std::uint64_t missing = spare < 0 ? 0 : static_cast<std::uint64_t>(spare) + 1;
            const std::string megabytes = std::to_string((missing + (1u << 20) - 1) >> 20);
            shown.push_back("Save\nThere is not enough room on \"" + folder +
                            "\" to copy this document.\nAn additional " + megabytes +
                            " MB must be thrown away first.\nOK\t");
        }
        EXPECT_EQ(messages_.shown, shown);
        std::vector<std::int32_t> asked;
        for (const auto& q : prompt.asked) asked.push_back(q.id);
        EXPECT_EQ(asked, c.asked);
        const std::vector<char> after = fileBytes(path);
        EXPECT_EQ(after != before, c.saved) << "the file's bytes";
        EXPECT_EQ(picture.isUpdatesSuspended(), c.suspended && !c.saved);
        const bool resumed = c.suspended && c.saved;
        EXPECT_EQ(session_->broadcast_changes,
                  resumed ? std::vector<CHANGE_CODE>{CHANGE_SUSPENDED} : std::vector<CHANGE_CODE>{});
        picture.setUpdatesSuspended(FALSE);
    }
}

// A picture standing on an older snapshot asks 3004 before it is saved:
// Cancel saves nothing and leaves it there; Latest moves it to its latest
// snapshot ('FRCc') and saves it there.
TEST_F(SessionSaveTest, SavingFromAnOlderSnapshotAsksFirst) {
    file_system_.free_bytes = 1ull << 40;
    for (USER_PROMPT_ANSWER answer : {USER_PROMPT_ANSWER::Cancel, USER_PROMPT_ANSWER::Ok}) {
        const bool latest = answer == USER_PROMPT_ANSWER::Ok;
        SCOPED_TRACE(latest ? "Latest" : "Cancel");
        const std::string path = folder_ / (latest ? "latest.vtl" : "cancel.vtl");
        VL_PATH vl_path(path.c_str());
        PICTURE picture(&vl_path, 0.0);
        createFromRandom(picture, TRUE, 3);
        ASSERT_NO_FAILURE();
        // The snapshot "Older" named in the list and taken, then a change
        // made after it, all committed.
        SNAPSHOT_LIST* list = picture.viewPictureRoot()->viewSnapshotList();
        ASSERT_NE(list, nullptr);
        list->addAtEnd(newDetachedObject<SNAPSHOT>("test", nullptr, "Older"));
        picture.flushObjects();
        picture.commit();
        char name[64] = {};
        Boolean created = FALSE;
        picture.checkpoint("Older", name, &created);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(created);
        list->addAtEnd(newDetachedObject<SNAPSHOT>("test", nullptr, "Newer"));
        picture.flushObjects();
        picture.commit();
        picture.shiftToCkpt("Older");
        ASSERT_NO_FAILURE();
        ASSERT_FALSE(picture.isAtLatestCkpt());
        const std::vector<char> before = fileBytes(path);
        session_->broadcast_changes.clear();
        FakeUserPrompt prompt(answer);

        session_->savePicture(&picture);
        ASSERT_NO_FAILURE();

        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].id, SESSION::STR_SAVE_OLDER_SNAPSHOT);
        EXPECT_EQ(picture.isAtLatestCkpt(), latest ? TRUE : FALSE);
        if (!latest) {
            EXPECT_EQ(fileBytes(path), before) << "nothing saved";
        }
        EXPECT_EQ(session_->broadcast_changes,
                  latest ? std::vector<CHANGE_CODE>{CHANGE_FORCE_REFRESH} : std::vector<CHANGE_CODE>{});
    }
}

}  // namespace
