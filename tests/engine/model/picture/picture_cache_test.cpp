// The picture cache and the picture directory on real files in a temporary
// folder: lookups by exact path, the online picture of an offline one (by
// its name or by the name its file records), the pictures the cache deletes
// with itself, pictures created in the directory and read again by a new
// session through its cache, and the removal of picture elements, where an
// open picture keeps its file byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/element.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "support/fake_foreign_file.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class PictureCacheTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        ASSERT_FALSE(folder_.path().empty());
        session_->setPictureFolderParent(folder_.path());
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    void newSession() {
        delete session_;
        session_ = new SESSION;
        session_->setScratchParent(parent_.path());
        session_->setPictureFolderParent(folder_.path());
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    PICTURE_CACHE* cache() {
        PICTURE_CACHE* made = nullptr;
        session_->viewPictureCache(&made);
        EXPECT_NE(made, nullptr) << pending();
        return made;
    }
    PICTURE_DIRECTORY* directory() {
        PICTURE_DIRECTORY* dir = nullptr;
        session_->viewCurrentPicDir(&dir);
        EXPECT_NE(dir, nullptr) << pending();
        return dir;
    }
    std::string inFolder(const std::string& name) { return directory()->viewPath()->viewString() + name; }
    // The cached picture of the path, made there when the cache has none.
    PICTURE* cached(const std::string& path, Boolean* created = nullptr) {
        PICTURE* picture = nullptr;
        Boolean made = FALSE;
        cache()->getByPath(path.c_str(), &picture, &made);
        EXPECT_NO_FAILURE();
        if (created) *created = made;
        return picture;
    }
    std::int32_t cachedCount() { return cache()->viewList() ? cache()->viewList()->viewCount() : -1; }
    // A red 12 x 8 picture file made by the directory under the name, open.
    PICTURE* createRed(const char* name, Boolean in_file = TRUE) {
        RGB_COLOR red;
        red.setRGB(1.0f, 0.0f, 0.0f);
        PICTURE* picture = nullptr;
        directory()->createPicture(name, 12, 8, 150, &red, &picture, RGBA8, in_file);
        EXPECT_NO_FAILURE();
        return picture;
    }
    std::vector<std::string> elementNames() {
        std::vector<std::string> names;
        ELEMENT_LIST* list = nullptr;
        directory()->viewElements(&list);
        ELEMENT* element = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&element, &found); found; list->viewNext(&element, &found))
            names.push_back(std::string(element->viewName()) + ":" + std::to_string(element->viewType()));
        return names;
    }
    ELEMENT* elementNamed(const std::string& name) {
        ELEMENT_LIST* list = nullptr;
        directory()->viewElements(&list);
        ELEMENT* element = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&element, &found); found; list->viewNext(&element, &found))
            if (name == element->viewName()) return element;
        return nullptr;
    }

    TempFolder folder_;
    std::vector<std::string> messages_;  // the texts the session showed
};

// Keys are exact strings: the same string finds the same object, a string
// differing in letter case or spelled with "./" is another picture.
TEST_F(PictureCacheTest, GetByPathFindsOnlyTheSameString) {
    const std::string base = inFolder("Moon.vtl");
    struct CASE {
        std::string second;
        bool same;
    };
    const CASE cases[] = {
        {base, true},
        {inFolder("moon.vtl"), false},
        {inFolder("MOON.VTL"), false},
        {inFolder("./Moon.vtl"), false},
    };
    Boolean created = FALSE;
    PICTURE* first = cached(base, &created);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(created);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.second);
        const std::int32_t before = cachedCount();
        PICTURE* second = cached(c.second, &created);
        EXPECT_EQ(second == first, c.same);
        EXPECT_EQ(created == TRUE, !c.same);
        EXPECT_EQ(cachedCount(), before + (c.same ? 0 : 1));
        EXPECT_EQ(PICTURE_CACHE::filePathOf(second), c.second);
    }
    EXPECT_FALSE(std::filesystem::exists(base)) << "construction writes nothing";
    // Taken out, the picture is the caller's; extract finds and takes.
    PICTURE* taken = nullptr;
    Boolean found = FALSE;
    cache()->extract(base.c_str(), &taken, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(taken, first);
    cache()->find(base.c_str(), &taken, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(taken, first) << "a miss leaves the output untouched";
    delete first;
}

// The online picture of an offline one: the offline file name cut at its
// first ".offline", else the name the offline file records; a new object
// in the same folder each time, even when the online picture is cached.
TEST_F(PictureCacheTest, GetFindsTheOnlinePictureOfAnOfflinePicture) {
    struct CASE {
        const char* offline;   // file name of the offline picture
        const char* recorded;  // name recorded in its file (null: no file)
        const char* online;    // expected online name (null: -27103)
    };
    const CASE cases[] = {
        {"moon.vtl.offline", nullptr, "moon.vtl"},
        {"moon.vtl.offline.2", nullptr, "moon.vtl"},
        {"a.offline.b.offline", nullptr, "a"},
        {"pic_00012", "moon.vtl", "moon.vtl"},
        {".offline", "sun.vtl", "sun.vtl"},
        {"pic_00013", "", nullptr},
        {"pic_00014", "../moon.vtl", nullptr},
        {"pic_00015", nullptr, nullptr},
    };
    PICTURE* online = cached(inFolder("moon.vtl"));
    ASSERT_NE(online, nullptr);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.offline);
        PICTURE* offline = cached(inFolder(c.offline));
        ASSERT_NE(offline, nullptr);
        if (c.recorded) {
            offline->create(4, 4, RGBA8, 72.0f, nullptr);
            char field[PICTURE_ONLINE_NAME_SIZE] = {};
            std::strncpy(field, c.recorded, sizeof field - 1);
            offline->writeApplHeader(PICTURE_ONLINE_NAME_OFFSET, sizeof field, field);
            offline->commit();
            offline->close(FALSE);
            ASSERT_NO_FAILURE();
        }
        const std::int32_t before = cachedCount();
        PICTURE* got = nullptr;
        Boolean created = FALSE;
        cache()->get(offline, &got, &created);
        if (!c.online) {
            EXPECT_EQ(statusCode(), PICTURE_CACHE_NO_ONLINE_NAME);
            EXPECT_STREQ(statusMessage(), "The offline picture names no online picture");
            clearError();
            EXPECT_EQ(got, nullptr);
            EXPECT_EQ(cachedCount(), before);
            continue;
        }
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(created);
        ASSERT_NE(got, nullptr);
        EXPECT_NE(got, online);
        EXPECT_EQ(PICTURE_CACHE::filePathOf(got), inFolder(c.online));
        EXPECT_EQ(cachedCount(), before + 1);
        EXPECT_EQ(offline->viewOpenCount(), 0) << "a file read for its name is closed again";
    }
    EXPECT_TRUE(messages_.empty()) << "a file read only for its name shows nothing";
    // The first object of the path is still the one find answers.
    PICTURE* first = nullptr;
    Boolean found = FALSE;
    cache()->find(inFolder("moon.vtl").c_str(), &first, &found);
    EXPECT_EQ(first, online);
}

// Deleting the cache deletes every picture in it: open pictures with their
// current store in a scratch file let go of that file.
TEST_F(PictureCacheTest, DeletingTheCacheDeletesEveryPicture) {
    const std::vector<std::string> before = scratchFiles();
    auto own = std::make_unique<PICTURE_CACHE>();
    for (const char* name : {"one.vtl", "two.vtl"}) {
        PICTURE* picture = nullptr;
        Boolean created = FALSE;
        own->getByPath(inFolder(name).c_str(), &picture, &created);
        ASSERT_TRUE(created);
        picture->setCurrentStoreInFile(FALSE);
        picture->create(16, 16, RGBA8, 72.0f, nullptr);
        ASSERT_NO_FAILURE();
    }
    EXPECT_EQ(scratchFiles().size(), before.size() + 2) << "each open picture's scratch current store";
    own.reset();
    EXPECT_NO_FAILURE();
    EXPECT_EQ(scratchFiles(), before);
    EXPECT_TRUE(std::filesystem::exists(inFolder("one.vtl")));
}

// A picture created in the directory is cached, open and listed; ended and
// begun again, a new session reads the same pixels through its own cache.
// A name whose file exists is refused and the file kept byte for byte.
TEST_F(PictureCacheTest, CreatedPicturesAreReadAgainByANewSession) {
    struct CASE {
        const char* name;
        Boolean in_file;
    };
    const CASE cases[] = {{"in_file.vtl", TRUE}, {"scratch_current.vtl", FALSE}};
    const Bytes red_pixel = {255, 255, 0, 0};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        PICTURE* picture = createRed(c.name, c.in_file);
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->isOpen());
        PICTURE* found_picture = nullptr;
        Boolean found = FALSE;
        cache()->find(inFolder(c.name).c_str(), &found_picture, &found);
        EXPECT_EQ(found_picture, picture);
        picture->revertToCurrent(TRUE);
        picture->close(FALSE);
        ASSERT_NO_FAILURE();
    }
    EXPECT_EQ(elementNames(), (std::vector<std::string>{"in_file.vtl:101", "scratch_current.vtl:101"}));

    const std::string kept = readFileBytes(inFolder("in_file.vtl"));
    const std::int32_t count = cachedCount();
    PICTURE* refused = nullptr;
    RGB_COLOR blue;
    blue.setRGB(0.0f, 0.0f, 1.0f);
    directory()->createPicture("in_file.vtl", 4, 4, 72, &blue, &refused, RGBA8, TRUE);
    EXPECT_EQ(statusCode(), 301);
    clearError();
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(readFileBytes(inFolder("in_file.vtl")), kept);
    EXPECT_EQ(cachedCount(), count);
    EXPECT_EQ(elementNames().size(), 2u);

    const std::string first = inFolder("in_file.vtl");
    const std::string second = inFolder("scratch_current.vtl");
    newSession();
    for (const std::string& path : {first, second}) {
        SCOPED_TRACE(path);
        Boolean created = FALSE;
        PICTURE* again = cached(path, &created);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(created);
        again->open(FALSE, FALSE);
        ASSERT_NO_FAILURE();
        int w = 0, h = 0;
        const Bytes pixels = pixelsOf(again->viewCurrentStore(), RGBA8, &w, &h);
        EXPECT_EQ(w, 12);
        EXPECT_EQ(h, 8);
        Bytes expected;
        for (int i = 0; i < 12 * 8; ++i) expected.insert(expected.end(), red_pixel.begin(), red_pixel.end());
        EXPECT_EQ(pixels, expected);
        again->close(FALSE);
        ASSERT_NO_FAILURE();
    }
}

// The pattern form makes its picture current (the pattern repeated over
// it); a failure puts the former current picture back and leaves no cached
// object.
TEST_F(PictureCacheTest, APatternPictureBecomesCurrent) {
    StorePtr pattern = storeOf(2, 2, RGBA8, Bytes{255, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12});
    PICTURE* made = nullptr;
    directory()->createPatternPicture("pattern.vtl", pattern.get(), 5, 3, &made);
    ASSERT_NO_FAILURE();
    ASSERT_NE(made, nullptr);
    PICTURE* current = nullptr;
    session_->viewCurrentPicture(&current);
    EXPECT_EQ(current, made);
    int w = 0, h = 0;
    const Bytes pixels = pixelsOf(made->viewCurrentStore(), RGBA8, &w, &h);
    ASSERT_EQ(pixels.size(), 5u * 3u * 4u);
    EXPECT_EQ(Bytes(pixels.begin() + 4 * 4, pixels.begin() + 5 * 4), Bytes(pixels.begin(), pixels.begin() + 4))
        << "column 4 repeats column 0";

    // A file already at the name: refused, the file kept, the object this
    // call made gone again.
    std::ofstream(inFolder("taken.vtl")) << "someone's";
    const std::int32_t count = cachedCount();
    PICTURE* refused = nullptr;
    directory()->createPatternPicture("taken.vtl", pattern.get(), 5, 3, &refused);
    EXPECT_EQ(statusCode(), 301);
    clearError();
    session_->viewCurrentPicture(&current);
    EXPECT_EQ(current, made);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(cachedCount(), count);
    EXPECT_EQ(readFileBytes(inFolder("taken.vtl")), "someone's");
    EXPECT_EQ(elementNames(), std::vector<std::string>{"pattern.vtl:101"});
    made->close(FALSE);
    ASSERT_NO_FAILURE();
}

// A picture made from an image: from a store's pixels or through an import
// file, with or without the file selection's state. The picture holds the
// image, carries the state's option and current-store place and the import
// parameter of the two words, and becomes current; a stopped import leaves
// no picture, file, element or change of the current picture behind.
TEST_F(PictureCacheTest, PicturesFromImagesTakeTheImportStateAndAStoppedImportLeavesNothing) {
    constexpr std::uint32_t W = 20, H = 10;
    const Bytes image = [] {
        Bytes bytes = randomBytes(std::size_t{W} * H * 4, 9);
        for (std::size_t i = 0; i < bytes.size(); i += 4) bytes[i] = 255;
        return bytes;
    }();
    StorePtr store = storeOf(W, H, RGBA8, image);
    // 4.25 is 0x4011000000000000: the high word carries it.
    constexpr std::uint32_t LOW = 0, HIGH = 0x40110000;
    struct CASE {
        const char* name;
        bool from_import;
        bool with_state;
        Boolean deferred;  // the state's
        bool cancel;
    };
    const CASE cases[] = {
        {"store.vtl", false, false, FALSE, false},
        {"store_state.vtl", false, true, TRUE, false},
        {"import.vtl", true, true, FALSE, false},
        {"import_no_state.vtl", true, false, FALSE, false},
        {"stopped.vtl", true, true, FALSE, true},
        {"stopped_no_state.vtl", true, false, FALSE, true},
    };
    PICTURE* before = nullptr;
    session_->viewCurrentPicture(&before);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        FAKE_FOREIGN_FILE import(W, H, RGBA8, 0, image);
        import.cancel_open = c.cancel;
        PICTURE_IMPORT_STATE state;
        state.import_option = 7;
        state.deferred = c.deferred;
        state.go_on = FALSE;
        const std::int32_t count = cachedCount();
        const std::size_t elements = elementNames().size();
        PICTURE* made = nullptr;
        directory()->createPicture(c.name, c.from_import ? nullptr : store.get(), &made,
                                   c.from_import ? &import : nullptr, 0, c.with_state ? &state : nullptr, LOW, HIGH);
        ASSERT_NO_FAILURE();
        PICTURE* current = nullptr;
        session_->viewCurrentPicture(&current);
        if (c.cancel) {
            EXPECT_EQ(made, nullptr);
            if (c.with_state) {
                EXPECT_FALSE(state.go_on);
            }
            EXPECT_EQ(current, before);
            EXPECT_EQ(cachedCount(), count);
            EXPECT_EQ(elementNames().size(), elements);
            EXPECT_FALSE(std::filesystem::exists(inFolder(c.name)));
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(current, made);
        EXPECT_EQ(made->viewImportParameter(), 4.25);
        if (c.from_import) {
            EXPECT_EQ(import.parameter, 4.25);
        }
        EXPECT_EQ(made->viewImportOption(), c.with_state ? 7 : 0);
        EXPECT_EQ(made->isCurrentStoreInFile(), c.with_state && c.deferred ? FALSE : TRUE);
        int w = 0, h = 0;
        EXPECT_EQ(pixelsOf(made->viewCurrentStore(), RGBA8, &w, &h), image);
        EXPECT_EQ(elementNames().back(), std::string(c.name) + ":101");
        made->close(FALSE);
        ASSERT_NO_FAILURE();
        before = made;
    }
}

// Removing elements: an open picture gives 27100 and keeps its file byte
// for byte, its cache entry and its element; closed, it goes with its file
// and its cached objects; a plain entry leaves the disk alone; any other
// type gives -27100.
TEST_F(PictureCacheTest, RemovingAnOpenPictureIsRefusedAndLeavesEverything) {
    PICTURE* picture = createRed("kept.vtl");
    ASSERT_NE(picture, nullptr);
    picture->revertToCurrent(TRUE);
    ASSERT_NO_FAILURE();
    const std::string path = inFolder("kept.vtl");
    const std::string bytes = readFileBytes(path);
    ASSERT_FALSE(bytes.empty());
    PICTURE_DIRECTORY* dir = directory();

    dir->remove("kept.vtl");
    EXPECT_EQ(statusCode(), PICTURE_DIRECTORY_CANNOT_REMOVE);
    EXPECT_EQ(statusCode(), 27100);
    EXPECT_STREQ(statusMessage(), "Cannot remove picture");
    EXPECT_STREQ(statusLocation(), "PICTURE_DIRECTORY::_remove( ELEMENT *elmt_ptr )");
    clearError();
    EXPECT_EQ(readFileBytes(path), bytes);
    PICTURE* found_picture = nullptr;
    Boolean found = FALSE;
    cache()->find(path.c_str(), &found_picture, &found);
    EXPECT_EQ(found_picture, picture);
    EXPECT_EQ(elementNames(), std::vector<std::string>{"kept.vtl:101"});

    picture->close(FALSE);
    ASSERT_NO_FAILURE();
    ELEMENT* element = elementNamed("kept.vtl");
    ASSERT_NE(element, nullptr);
    dir->remove("kept.vtl");
    ASSERT_NO_FAILURE();
    delete element;
    EXPECT_FALSE(std::filesystem::exists(path));
    cache()->find(path.c_str(), &found_picture, &found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(elementNames().empty());

    struct CASE {
        std::int32_t type;
        Status_Code code;  // 0: removed from the list
    };
    const CASE cases[] = {{ELEMENT_PLAIN, 0}, {102, PICTURE_DIRECTORY_INVALID_TYPE}, {ELEMENT_PATTERN_LIBRARY, -27100}};
    std::ofstream(inFolder("other.bin")) << "not a picture";
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.type);
        auto* other = new ELEMENT("other.bin", c.type, dir);
        ELEMENT_LIST* list = nullptr;
        dir->viewElements(&list);
        list->addAtEnd(other);
        dir->_remove(other);
        EXPECT_EQ(statusCode(), c.code);
        if (c.code != 0) {
            EXPECT_STREQ(statusMessage(), "Invalid element type");
            EXPECT_STREQ(statusLocation(), "PICTURE_DIRECTORY::_remove( ELEMENT *elmt_ptr )");
            clearError();
            list->removeMember(other);
        }
        delete other;
        EXPECT_EQ(readFileBytes(inFolder("other.bin")), "not a picture");
    }
}

// Validation: a picture file answers TRUE, anything else FALSE, always as
// type 101; it reports and shows nothing.
TEST_F(PictureCacheTest, OnlyPictureFilesAreValidElements) {
    PICTURE* picture = createRed("valid.vtl");
    ASSERT_NE(picture, nullptr);
    picture->close(FALSE);
    ASSERT_NO_FAILURE();
    std::ofstream(inFolder("text.vtl")) << "PICTURE but not one";
    struct CASE {
        std::string path;
        bool valid;
    };
    const CASE cases[] = {{inFolder("valid.vtl"), true}, {inFolder("text.vtl"), false}, {inFolder("none.vtl"), false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.path);
        VL_PATH path(c.path.c_str());
        std::int32_t type = 0;
        EXPECT_EQ(directory()->isValidElement(&path, &type) == TRUE, c.valid);
        EXPECT_EQ(type, ELEMENT_PICTURE);
        EXPECT_NO_FAILURE();
        std::int32_t answered = -1;
        directory()->_validate(const_cast<char*>(c.path.c_str()), &answered);
        EXPECT_EQ(answered, c.valid ? ELEMENT_PICTURE : 0);
        EXPECT_NO_FAILURE();
    }
    EXPECT_TRUE(messages_.empty()) << "the question shows nothing";
}

// The scratch manager keeps a picture directory over its folder.
TEST_F(PictureCacheTest, TheScratchManagerKeepsADirectoryOfItsFolder) {
    SCRATCH_MANAGER* manager = nullptr;
    session_->viewScratchManager(&manager);
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->viewPictureDirectory(), nullptr);
    EXPECT_STREQ(manager->viewPictureDirectory()->viewPath()->viewString(), scratchFolder().c_str());
}

}  // namespace
