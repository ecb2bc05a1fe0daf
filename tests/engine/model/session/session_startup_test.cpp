// Starting the session in one call: the default media library created or
// opened, the default brush library opened or, when the file is of another
// kind, kept beside itself under a free name; a start-up that fails shows
// its failure, answers its code and leaves the profile alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/model/session/session_parts.h"
#include "engine/model/session/session_startup.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/profile_fake.h"
#include "support/session_service_fakes.h"

namespace {

class FakeMediaService : public MediaLibraryService {
public:
    void openMediaLibrary(const std::string& path) override { log.push_back("open media " + path); }
    void createMediaLibrary(const std::string& path, const MEDIA_GROUP_SETTING* table, int count) override {
        log.push_back("create media " + path);
        groups.assign(table, table + count);
    }
    bool isBrushLibrary(const std::string& path) override {
        return readFileBytes(path).rfind("BRUSH_LIBRARY", 0) == 0;
    }
    void openBrushLibrary(const std::string& path) override { log.push_back("open brushes " + path); }

    std::vector<std::string> log;
    std::vector<MEDIA_GROUP_SETTING> groups;
};

std::string joined(const std::int32_t (&values)[14]) {
    std::string text;
    for (std::int32_t v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
    return text;
}

class SessionStartupTest : public EngineTest {
protected:
    // The start-up registers the tool and cursor managers for every session
    // made after it: the program's other tests make sessions without them.
    void SetUp() override {
        EngineTest::SetUp();
        tool_manager_ = viewSessionPartMaker(SessionPart::TOOL_MANAGER);
        cursor_manager_ = viewSessionPartMaker(SessionPart::CURSOR_MANAGER);
    }
    void TearDown() override {
        if (session_) {
            session_->setProfile(nullptr);
            delete session_;
        }
        registerSessionPart(SessionPart::TOOL_MANAGER, tool_manager_);
        registerSessionPart(SessionPart::CURSOR_MANAGER, cursor_manager_);
        EngineTest::TearDown();
    }
    Status_Code start(const std::vector<const char*>& args = {"glimmora"}) {
        config_.argc = static_cast<int>(args.size());
        config_.argv = args.data();
        config_.data_folder = data_;
        services_.profile = &profile_;
        services_.messages = &messages_;
        services_.media = &media_;
        return createSession(config_, services_, &session_);
    }
    TempFolder folder_;
    std::string data_ = folder_ / "data/";
    SessionConfig config_;
    SessionServices services_;
    FakeProfile profile_;
    FakeMessageService messages_;
    FakeMediaService media_;
    SESSION* session_ = nullptr;
    SESSION_PART_MAKER tool_manager_, cursor_manager_;
};

// Without a media library file the default one is made from the table: 8
// groups of 5 media in their order, the rows as given.
TEST_F(SessionStartupTest, MissingMediaLibraryIsCreatedFromTheTable) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(start({"glimmora", "-u", "7"}), STATUS_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nUndo level set at: 7");
    ASSERT_NE(session_, nullptr);
    EXPECT_EQ(session_->viewUndoLevels(), 7);
    EXPECT_EQ(session_->reveal_layer_percent, 80);
    EXPECT_TRUE(std::filesystem::is_directory(data_ + "Media Library"));
    EXPECT_TRUE(std::filesystem::is_directory(data_ + "Brush Library"));
    EXPECT_EQ(media_.log, std::vector<std::string>{"create media " + data_ + "Media Library/Default"});
    ASSERT_EQ(media_.groups.size(), 8u);
    const char* names[] = {"Default", "Pencil", "Chalk", "Pen", "Paint", "Crayon", "Felt Marker", "Air Brush"};
    const bool textured[] = {false, true, true, false, false, true, false, false};
    const char* media[] = {"Empty Container", "Default", "Bold", "Fine", "Single Pixel"};
    for (int g = 0; g < 8; ++g) {
        const MEDIA_GROUP_SETTING& group = media_.groups[g];
        EXPECT_STREQ(group.name, names[g]);
        EXPECT_EQ(group.texture != nullptr, textured[g]) << g;
        if (group.texture) {
            EXPECT_STREQ(group.texture, "Default");
        }
        for (int m = 0; m < 5; ++m) EXPECT_STREQ(group.media[m].name, media[m]) << g << " " << m;
        // The empty container is set as the default medium in every group.
        EXPECT_EQ(joined(group.media[0].values), joined(group.media[1].values)) << g;
    }
    const struct {
        int group, medium;
        const char* values;
    } rows[] = {
        {0, 0, "4,0,0,25,0,0,0,0,39,0,0,2,0,1"},  {0, 4, "0,0,0,0,0,0,0,0,39,0,0,0,0,1"},
        {1, 3, "2,0,40,25,1,0,0,0,39,0,0,1,0,0"}, {2, 2, "7,0,60,25,1,0,0,0,39,0,0,3,0,0"},
        {3, 4, "0,0,0,25,0,0,0,0,39,0,0,0,0,1"},  {4, 3, "3,0,15,25,0,0,0,0,39,0,0,2,0,1"},
        {5, 2, "8,0,5,25,1,0,0,0,39,0,0,1,0,0"},  {6, 4, "0,0,20,25,0,1,0,0,39,0,0,0,1,1"},
        {7, 2, "11,0,20,25,0,0,0,0,39,0,0,4,1,0"}, {7, 3, "8,0,20,25,0,0,0,0,39,0,0,4,1,0"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(joined(media_.groups[r.group].media[r.medium].values), r.values) << r.group << " " << r.medium;
    }
    EXPECT_TRUE(messages_.shown.empty());
}

// Present files: a brush library is opened (by the second stage), then the
// media library as it is; a "Default" that is no brush library is kept beside itself under
// the first free number and nothing is opened.
TEST_F(SessionStartupTest, PresentLibrariesAreOpenedAndAStrangeBrushFileKept) {
    std::filesystem::create_directories(data_ + "Media Library");
    std::filesystem::create_directories(data_ + "Brush Library");
    writeFileBytes(data_ + "Media Library/Default", "media");
    writeFileBytes(data_ + "Brush Library/Default", "BRUSH_LIBRARY...");
    ASSERT_EQ(start(), STATUS_OK);
    EXPECT_EQ(media_.log, (std::vector<std::string>{"open brushes " + data_ + "Brush Library/Default",
                                                    "open media " + data_ + "Media Library/Default"}));
    EXPECT_EQ(readFileBytes(data_ + "Media Library/Default"), "media");
    session_->setProfile(nullptr);
    delete session_;
    session_ = nullptr;

    writeFileBytes(data_ + "Brush Library/Default", "not a library");
    writeFileBytes(data_ + "Brush Library/Default.1", "older");
    media_.log.clear();
    ASSERT_EQ(start(), STATUS_OK);
    EXPECT_EQ(media_.log, std::vector<std::string>{"open media " + data_ + "Media Library/Default"});
    EXPECT_FALSE(fileExists(data_ + "Brush Library/Default"));
    EXPECT_EQ(readFileBytes(data_ + "Brush Library/Default.1"), "older");
    EXPECT_EQ(readFileBytes(data_ + "Brush Library/Default.2"), "not a library");
}

// A data folder that cannot be made: the code is answered, the failure
// shown once and cleared, no session, and the profile not written.
TEST_F(SessionStartupTest, FailedStartUpAnswersItsCodeAndWritesNothing) {
    writeFileBytes(folder_ / "file", "x");
    data_ = folder_ / "file/data/";
    EXPECT_EQ(start(), -1520);
    EXPECT_EQ(session_, nullptr);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(messages_.shown.size(), 1u);
    EXPECT_TRUE(profile_.writes.empty());
    EXPECT_EQ(profile_.flushes, 0);
    EXPECT_TRUE(media_.log.empty());
    EXPECT_EQ(theSession, nullptr);
}

// Without services the session starts on its defaults and writes nothing.
TEST_F(SessionStartupTest, WithoutServicesTheDefaultsHold) {
    SessionConfig config;
    config.data_folder = data_;
    ASSERT_EQ(createSession(config, SessionServices{}, &session_), STATUS_OK);
    EXPECT_EQ(session_->viewUndoLevels(), 1);
    EXPECT_EQ(session_->lens_lib_dir, data_ + "Still TW Library/");
    EXPECT_EQ(session_->viewProfile(), nullptr);
}

}  // namespace
