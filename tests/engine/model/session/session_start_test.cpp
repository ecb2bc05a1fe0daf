// The session's start-up and end in their orders: the parts of later
// subsystems made through their registered makers (fakes here, which log
// what the session holds at each step), the services called between them,
// a start-up failing at any allocation leaving nothing made, and the
// registered parts and cached objects all gone with the session.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session_parts.h"
#include "engine/model/session/session_startup.h"
#include "support/engine_test.h"
#include "support/failing_allocation.h"
#include "support/file_test.h"
#include "support/profile_fake.h"
#include "support/session_service_fakes.h"

namespace {

std::vector<std::string> g_log;
int g_live_parts = 0;
SessionPart g_refused = SessionPart::COUNT;  // the part whose maker fails

// What the session holds at the moment: its progress bar, cross hair,
// cache manager, memory list of pages, edit-window list and tool manager.
std::string held() {
    std::string text;
    auto add = [&text](bool there, const char* name) {
        if (there) text += text.empty() ? name : std::string(" ") + name;
    };
    if (SESSION* s = theSession) {
        CACHE_MANAGER* cache = nullptr;
        PAGE_MEMORY_LIST* pages = nullptr;
        s->viewCacheManager(&cache);
        s->viewPageMemoryList(&pages);
        add(s->viewProgressBar() != nullptr, "bar");
        add(s->viewCrossHair() != nullptr, "cross");
        add(cache != nullptr, "cache");
        add(pages != nullptr, "pages");
        add(s->viewBredList() != nullptr, "breds");
        add(s->viewToolManager() != nullptr, "tools");
    }
    return "[" + text + "]";
}

void note(const std::string& what) { g_log.push_back(what + " " + held()); }

struct FakePart {
    SessionPart part;
};

// A fake maker for each part; the tool manager's fake is a tool manager, as
// the session hands it out.
template <SessionPart P>
SESSION_PART_MAKER fakeMaker() {
    SESSION_PART_MAKER maker;
    maker.make = []() -> void* {
        if (P == g_refused) return nullptr;
        void* made = P == SessionPart::TOOL_MANAGER ? static_cast<void*>(new (std::nothrow) TOOL_MANAGER)
                                                    : static_cast<void*>(new (std::nothrow) FakePart{P});
        if (!made) return nullptr;
        ++g_live_parts;
        note(std::string("make ") + viewSessionPartName(P));
        return made;
    };
    maker.destroy = [](void* part) noexcept {
        note(std::string("delete ") + viewSessionPartName(P));
        --g_live_parts;
        if (P == SessionPart::TOOL_MANAGER) {
            delete static_cast<TOOL_MANAGER*>(part);
        } else {
            delete static_cast<FakePart*>(part);
        }
    };
    if (P == SessionPart::BRUSH_SETTINGS) maker.start = [](void*) { note("reset BrushSettings"); };
    return maker;
}

template <int... I>
void registerFakes(std::integer_sequence<int, I...>) {
    (registerSessionPart(static_cast<SessionPart>(I), fakeMaker<static_cast<SessionPart>(I)>()), ...);
}

class LoggingMediaService : public MediaLibraryService {
public:
    void openMediaLibrary(const std::string&) override { note("open media"); }
    void createMediaLibrary(const std::string&, const MEDIA_GROUP_SETTING*, int) override { note("create media"); }
    bool isBrushLibrary(const std::string&) override { return true; }
    void openBrushLibrary(const std::string&) override { note("open brushes"); }
    void commitBrushLibrary() override { note("commit brushes"); }
    void closeMediaLibrary() override { note("close media"); }
    void closeBrushLibrary() override { note("close brushes"); }
};

class SessionStartTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerFakes(std::make_integer_sequence<int, SESSION_PART_COUNT>());
        g_log.clear();
        g_live_parts = 0;
        g_refused = SessionPart::COUNT;
        std::filesystem::create_directories(data_ + "Brush Library");
        writeFileBytes(data_ + "Brush Library/Default", "BRUSH_LIBRARY");
        config_.data_folder = data_;
        config_.argc = 1;
        config_.argv = args_;
        services_.profile = &profile_;
        services_.messages = &messages_;
        services_.media = &media_;
        services_.info_box_reloader = [](platform::Profile&) { note("reload InfoBox"); };
    }
    void TearDown() override {
        for (int i = 0; i < SESSION_PART_COUNT; ++i) registerSessionPart(static_cast<SessionPart>(i), {});
        EngineTest::TearDown();
    }
    static void expectNoCachedObject() {
        for (const CACHED_OBJECT_GETTER& entry : viewCachedObjectTable()) EXPECT_EQ(entry.object, nullptr) << entry.name;
    }

    TempFolder folder_;
    std::string data_ = folder_ / "data/";
    const char* args_[1] = {"glimmora"};
    SessionConfig config_;
    SessionServices services_;
    FakeProfile profile_;
    FakeMessageService messages_;
    LoggingMediaService media_;
};

// The start-up makes the parts and calls the services in its order, each
// seeing what the steps before it made; the parts made on first request come
// when asked for; the end deletes them in its order, the libraries committed
// and closed between them, and leaves no part and no cached object.
TEST_F(SessionStartTest, StartAndEndFollowTheirOrder) {
    SESSION* session = nullptr;
    ASSERT_EQ(createSession(config_, services_, &session), STATUS_OK);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->isStarted(), TRUE);
    EXPECT_EQ(g_log, (std::vector<std::string>{
                         "make BorderInterp [bar]",
                         "reload InfoBox [bar]",
                         "make CursorManager [bar cross cache pages]",
                         "open brushes [bar cross cache pages]",
                         "make ToolManager [bar cross cache pages breds tools]",
                         "make BrushSettings [bar cross cache pages breds tools]",
                         "reset BrushSettings [bar cross cache pages breds tools]",
                         "create media [bar cross cache pages breds tools]",
                     }));
    EXPECT_EQ(session->viewToolManager(), viewSessionPart(session, SessionPart::TOOL_MANAGER));
    // The parts made on first request, once each.
    g_log.clear();
    for (int i = static_cast<int>(SessionPart::PLUG_IN_EFFECT_MANAGER); i < SESSION_PART_COUNT; ++i) {
        const auto part = static_cast<SessionPart>(i);
        void* made = viewSessionPart(session, part);
        EXPECT_NE(made, nullptr) << viewSessionPartName(part);
        EXPECT_EQ(viewSessionPart(session, part), made) << viewSessionPartName(part);
    }
    EXPECT_EQ(g_log.size(), 10u);
    EXPECT_EQ(g_live_parts, SESSION_PART_COUNT);
    EXPECT_NE(viewCachedObject("GrowOp"), nullptr);
    g_log.clear();
    delete session;
    EXPECT_NO_FAILURE();
    EXPECT_EQ(theSession, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{
                         "delete PatternLibCache [bar cross cache pages breds tools]",
                         "commit brushes [bar cross cache pages breds tools]",
                         "delete ToolManager [bar cross cache pages]",
                         "close media [bar cross cache pages]",
                         "delete CursorManager [bar cross cache pages]",
                         "delete BrushLibDirectory [bar cache pages]",
                         "close brushes [bar cache pages]",
                         "delete TextureLibDirectory [bar cache pages]",
                         "delete PatternLibDirectory [bar cache pages]",
                         "delete BrushLibCache [bar cache pages]",
                         "delete TextureLibCache [bar cache pages]",
                         "delete BorderInterp [bar cache pages]",
                         "delete TextSearchOp [bar cache pages]",
                         "delete ModifyTextOp [bar cache pages]",
                         "delete DefineTextOp [bar cache pages]",
                         "delete BrushSettings [bar cache pages]",
                         "delete PlugInEffectManager [bar]",
                     }));
    EXPECT_EQ(g_live_parts, 0);
    expectNoCachedObject();
    EXPECT_EQ(profile_.flushes, 1);
}

// Parts nobody registered are null, the session going without them; a
// plain session touches no folder and has no media service to call.
TEST_F(SessionStartTest, UnregisteredPartsAreNull) {
    for (int i = 0; i < SESSION_PART_COUNT; ++i) registerSessionPart(static_cast<SessionPart>(i), {});
    SESSION session;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(session.isStarted(), TRUE);
    for (int i = 0; i < SESSION_PART_COUNT; ++i) {
        EXPECT_EQ(viewSessionPart(&session, static_cast<SessionPart>(i)), nullptr) << i;
    }
    EXPECT_NO_FAILURE();
    EXPECT_EQ(session.viewToolManager(), nullptr);
    EXPECT_NE(session.viewBredList(), nullptr);
    EXPECT_TRUE(session.data_dir.empty());
}

// A part of the second stage that cannot be made: 1 at the stage's
// location, what the stage made deleted in its order (the cursor manager
// while the cache manager and the page list are still there), then the
// rest, the libraries closed uncommitted; nothing written to the profile,
// nothing left.
TEST_F(SessionStartTest, AFailedSecondStageUndoesItselfInOrder) {
    g_refused = SessionPart::TOOL_MANAGER;
    SESSION* session = nullptr;
    EXPECT_EQ(createSession(config_, services_, &session), STATUS_OUT_OF_MEMORY);
    EXPECT_EQ(session, nullptr);
    EXPECT_NO_FAILURE();
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].rfind("SESSION::initialize( )\n", 0), 0u) << messages_.shown[0];
    EXPECT_EQ(g_log, (std::vector<std::string>{
                         "make BorderInterp [bar]",
                         "reload InfoBox [bar]",
                         "make CursorManager [bar cross cache pages]",
                         "open brushes [bar cross cache pages]",
                         "delete CursorManager [bar cross cache pages]",
                         "close media [bar cross]",
                         "close brushes [bar]",
                         "delete BorderInterp [bar]",
                     }));
    EXPECT_EQ(g_live_parts, 0);
    expectNoCachedObject();
    EXPECT_TRUE(profile_.writes.empty());
    EXPECT_EQ(theSession, nullptr);
}

// Every allocation of the start-up fails in turn: each time the start-up
// either completes or answers its failure with no session, no part, no
// cached object, no scratch folder and nothing written to the profile. The
// leak check sees what either left in memory.
TEST_F(SessionStartTest, AnAllocationFailureAnywhereLeavesNothingMade) {
    const std::string scratch_parent = data_ + "Temporary Items/QVX Cache Folder";
    int failures = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        ASSERT_LT(n, 20000);
        g_log.clear();
        SESSION* session = nullptr;
        failAllocationIn(n);
        const Status_Code code = createSession(config_, services_, &session);
        const bool reached = allocationFailureReached();
        failAllocationIn(0);
        if (code != STATUS_OK) {
            ++failures;
            EXPECT_EQ(session, nullptr);
            EXPECT_NO_FAILURE();
            EXPECT_EQ(theSession, nullptr);
            EXPECT_EQ(g_live_parts, 0);
            expectNoCachedObject();
            EXPECT_TRUE(profile_.writes.empty());
            std::error_code ec;
            EXPECT_TRUE(std::filesystem::is_empty(scratch_parent, ec) || ec) << "a scratch folder left";
        } else {
            ASSERT_NE(session, nullptr);
            delete session;
            profile_.writes.clear();
        }
        clearError();
        EXPECT_EQ(g_live_parts, 0);
        if (!reached) break;
    }
    EXPECT_GT(failures, 10);
}

}  // namespace
