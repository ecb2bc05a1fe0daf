// Media and mediums: a medium's stored fields after setParams read back from
// a medium library file, the media found by their exact names, a texture
// shared by both links deleted once; the session's start-up making the
// default media and brush libraries and a second start opening them with
// the files left byte for byte as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/foundation/core/element.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/libraries/brushes/brush_library.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/files/library_kinds.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/media/media.h"
#include "engine/libraries/media/media_library_service.h"
#include "engine/libraries/textures/texture.h"
#include "engine/model/session/session_parts.h"
#include "engine/model/session/session_startup.h"
#include "engine/paint/brush_box.h"
#include "support/profile_fake.h"
#include "support/session_service_fakes.h"
#include "support/session_test.h"

namespace {

std::vector<std::uint8_t> bytesOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class MediaTest : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        registerLibraryFiles();
    }
};

// Every number lands in its default and current field (16-bit fields their
// low 16 bits, byte fields their low 8), 7 at 150, the names cut to their
// fields; both links one texture of the two names; read back from a file.
TEST_F(MediaTest, SetParamsFillsEachPairAndReadsBack) {
    const std::int32_t values[14] = {0x10005, 6, 40, 25, 0x101, 1, 2, 3, 39, 12, 4, 5, 8, 9};
    const std::string text = folder_ / "Default";
    VL_PATH path(text.c_str());
    const std::string long_name(70, 'p');
    {
        MEDIUM_LIBRARY library(&path);
        library.create();
        ASSERT_NO_FAILURE();
        auto* group = new MEDIA("Pencil");
        auto* medium = new MEDIUM;
        medium->setParams(long_name.c_str(), "Paper", "A texture library named too long", values);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(medium->viewLinkSlot(1).object, medium->viewLinkSlot(2).object);
        group->addMedium(medium);
        library.addMedia(group);
        library.commit();
        library.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    MEDIUM_LIBRARY library(&path);
    library.open(TRUE);
    ASSERT_NO_FAILURE();
    MEDIA* group = nullptr;
    Boolean found = FALSE;
    library.findMedia("pencil", &group, &found);
    EXPECT_FALSE(found) << "names compare with their letter case";
    EXPECT_EQ(group, nullptr);
    library.findMedia("Pencil", &group, &found);
    ASSERT_TRUE(found);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->viewClassId(), 192);
    EXPECT_EQ(group->viewBodyLength(), 132 - 4);
    for (std::size_t at = 4; at < 67; ++at) EXPECT_EQ(group->viewBody()[at], 0) << at;
    EXPECT_STREQ(reinterpret_cast<const char*>(group->viewBody() + 67), "Pencil");
    PERS_LINKED_LIST* mediums = group->viewMediumList();
    ASSERT_NE(mediums, nullptr);
    EXPECT_EQ(mediums->viewClassId(), 190);
    const std::vector<PERS_OBJECT*> members = listEntries<PERS_OBJECT>(mediums);
    ASSERT_EQ(members.size(), 1u);
    auto* medium = dynamic_cast<MEDIUM*>(members[0]);
    ASSERT_NE(medium, nullptr);
    EXPECT_EQ(medium->viewBodyLength(), 168 - 4);
    const std::uint8_t* b = medium->viewBody();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 4)), std::string(62, 'p'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 67)), std::string("A texture library named too long").substr(0, 20));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 88)), std::string("A texture library named too long").substr(0, 21));
    struct Pair {
        std::size_t first, second;
        int width;
        std::int32_t want;
    };
    const Pair pairs[] = {{110, 112, 2, 5}, {122, 124, 2, 6}, {114, 116, 2, 40}, {118, 120, 2, 25},
                          {136, 137, 1, 1}, {138, 139, 1, 1}, {140, 141, 1, 2},  {142, 143, 1, 3},
                          {152, 154, 2, 12}, {126, 128, 2, 4}, {130, 132, 2, 5}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.first);
        const std::int32_t first = p.width == 2 ? medium->viewBodyUInt16(p.first) : b[p.first];
        const std::int32_t second = p.width == 2 ? medium->viewBodyUInt16(p.second) : b[p.second];
        EXPECT_EQ(first, p.want);
        EXPECT_EQ(second, first);
    }
    EXPECT_EQ(medium->viewBodyUInt16(134), 39);
    EXPECT_EQ(b[150], 7);
    EXPECT_EQ(b[164], 8);
    EXPECT_EQ(b[165], 9);
    TEXTURE* texture = medium->viewTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(medium->viewLinkSlot(1).object, texture);
    EXPECT_STREQ(texture->viewName(), "Paper");
    EXPECT_EQ(texture->viewPixStore(), nullptr);
    library.close(TRUE);
    ASSERT_NO_FAILURE();
}

// A medium in no file whose links share one texture deletes it once; a
// group in no file deletes its mediums and list (the sanitizers watch).
TEST_F(MediaTest, SharedTexturesGoOnce) {
    const std::int32_t values[14] = {};
    auto* group = new MEDIA("Chalk");
    for (int i = 0; i < 3; ++i) {
        auto* medium = new MEDIUM;
        medium->setParams("Fine", nullptr, "Default", values);
        medium->setParams("Fine", "Again", "Default", values);
        medium->setCurrentBrush("unused", 0x12345);
        EXPECT_EQ(medium->viewBodyUInt16(112), 0x2345);
        group->addMedium(medium);
    }
    ASSERT_NO_FAILURE();
    delete group;
    ASSERT_NO_FAILURE();
}

// The brush library of the cache's form keeps no raster manager, the
// service's form one; a library's journal beside it is no element of the
// pattern folder.
TEST_F(MediaTest, BrushLibraryFormsAndTheFolderWithoutJournals) {
    const std::string text = folder_ / "Tips";
    VL_PATH path(text.c_str());
    OP_RASTER_MGR* mgr = reinterpret_cast<OP_RASTER_MGR*>(&path);
    BRUSH_LIBRARY plain(&path);
    plain.viewOpRasterMgr(&mgr);
    EXPECT_EQ(mgr, nullptr);
    CACHE_MANAGER* cache = nullptr;
    session_->viewCacheManager(&cache);
    BRUSH_LIBRARY kept(&path, cache);
    kept.viewOpRasterMgr(&mgr);
    EXPECT_NE(mgr, nullptr);

    const std::string folder = folder_ / "Patterns/";
    std::filesystem::create_directories(folder);
    for (const char* name : {"Tiles", "Tiles-journal", "Lone-journal"}) std::ofstream(folder + name) << "x";
    const VL_PATH at(folder.c_str());
    PATTERN_LIB_DIRECTORY patterns(&at);
    ELEMENT_LIST* list = nullptr;
    patterns.viewElements(&list);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    ELEMENT* element = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&element, &found); found; list->viewNext(&element, &found)) names.push_back(element->viewName());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Lone-journal", "Tiles"})) << "a journal without its file is a file";
    ASSERT_NO_FAILURE();
}

// The start-up with the libraries' service: the media library made with its
// eight groups of five media in the table's order, the brush library made
// by the brush box with its tips; a second start opens both, and neither
// file changes by a byte.
class MediaStartupTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        tool_manager_ = viewSessionPartMaker(SessionPart::TOOL_MANAGER);
        cursor_manager_ = viewSessionPartMaker(SessionPart::CURSOR_MANAGER);
        brush_settings_ = viewSessionPartMaker(SessionPart::BRUSH_SETTINGS);
        registerLibraryParts();
        registerBrushBoxPart();
    }
    void TearDown() override {
        registerSessionPart(SessionPart::TOOL_MANAGER, tool_manager_);
        registerSessionPart(SessionPart::CURSOR_MANAGER, cursor_manager_);
        registerSessionPart(SessionPart::BRUSH_SETTINGS, brush_settings_);
        EngineTest::TearDown();
    }
    // One session started and ended; *groups the media library's groups
    // seen while it ran, *tips the brush list's count.
    void startAndEnd(std::vector<std::string>* groups, std::int32_t* tips) {
        SESSION_MEDIA_LIBRARIES libraries;
        SessionConfig config;
        config.data_folder = data_;
        const char* args[] = {"glimmora"};
        config.argc = 1;
        config.argv = args;
        SessionServices services;
        services.profile = &profile_;
        services.messages = &messages_;
        services.media = &libraries;
        SESSION* session = nullptr;
        ASSERT_EQ(createSession(config, services, &session), STATUS_OK);
        ASSERT_NE(libraries.viewMediumLibrary(), nullptr);
        PERS_LINKED_LIST* list = nullptr;
        MEDIUM_LIBRARY* media = libraries.viewMediumLibrary();
        if (!media->isOpen()) media->open(TRUE);
        media->viewList(&list);
        ASSERT_NE(list, nullptr);
        for (PERS_OBJECT* member : listEntries<PERS_OBJECT>(list)) {
            auto* group = dynamic_cast<MEDIA*>(member);
            ASSERT_NE(group, nullptr);
            const std::int32_t count = group->viewMediumList() ? group->viewMediumList()->viewCount() : -1;
            groups->push_back(std::string(group->viewName()) + ":" + std::to_string(count));
        }
        ASSERT_NE(libraries.viewBrushLibrary(), nullptr);
        PERS_LINKED_LIST* brushes = nullptr;
        libraries.viewBrushLibrary()->viewList(&brushes);
        ASSERT_NE(brushes, nullptr);
        *tips = brushes->viewCount();
        ASSERT_NO_FAILURE();
        session->setProfile(nullptr);
        delete session;
        ASSERT_NO_FAILURE();
    }
    TempFolder folder_;
    std::string data_ = folder_ / "data/";
    FakeProfile profile_;
    FakeMessageService messages_;
    SESSION_PART_MAKER tool_manager_, cursor_manager_, brush_settings_;
};

TEST_F(MediaStartupTest, DefaultLibrariesAreMadeThenOpenedUnchanged) {
    std::vector<std::string> groups;
    std::int32_t tips = 0;
    startAndEnd(&groups, &tips);
    const std::vector<std::string> want = {"Default:5", "Pencil:5", "Chalk:5", "Pen:5",
                                           "Paint:5",   "Crayon:5", "Felt Marker:5", "Air Brush:5"};
    EXPECT_EQ(groups, want);
    EXPECT_EQ(tips, 180);
    const std::string media_path = data_ + "Media Library/Default";
    const std::string brush_path = data_ + "Brush Library/Default";
    const std::vector<std::uint8_t> media_bytes = bytesOfFile(media_path);
    const std::vector<std::uint8_t> brush_bytes = bytesOfFile(brush_path);
    ASSERT_FALSE(media_bytes.empty());
    ASSERT_FALSE(brush_bytes.empty());
    {
        VL_PATH path(brush_path.c_str());
        EXPECT_TRUE(BRUSH_LIBRARY::isBrushLibrary(&path));
    }
    groups.clear();
    tips = 0;
    startAndEnd(&groups, &tips);
    EXPECT_EQ(groups, want);
    EXPECT_EQ(tips, 180);
    EXPECT_TRUE(bytesOfFile(media_path) == media_bytes) << "the media library unchanged";
    EXPECT_TRUE(bytesOfFile(brush_path) == brush_bytes) << "the brush library unchanged";
}

}  // namespace
