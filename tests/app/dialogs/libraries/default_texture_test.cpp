// The default texture in a temporary data folder: made in an empty folder
// and read back from its file (the name at body 4, the library name at 67,
// the pixels the drawn bitmap's grey by the formula), found again without a
// change of a byte, added to a "Default" library that lacks it, and placed
// by each form beside other libraries; the scratch stores released.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/dialogs/libraries/default_texture.h"
#include "app/dialogs/libraries/texture_library_walk.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store_list.h"
#include "support/picture_pixels.h"

using namespace app::dialogs::libraries;
using app::dialogs::libraries::forEachTextureLibrary;
using app::dialogs::libraries::textureLibraryName;

namespace {

// Each test runs against a session whose data folder is the fixture's own temporary one. Messages
// the session would show are collected instead, and TearDown turns each into a failure, so a test
// passes only when nothing was reported to the user.
class DefaultTextureTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        registerLibraryParts();
        registerLibraryFiles();
        PictureOnFileTest::SetUp();
        installShellStrings();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        session_->data_dir = folder_.path();
    }
    void TearDown() override {
        // The Texture page's form leaves its texture and library as the session's current ones, so
        // both are cleared first, while the session still exists. The stores go next, and the base
        // TearDown comes last.
        session_->setCurrentTexture(nullptr);
        session_->setCurrentTextureLib(nullptr);
        stores_.clear();
        for (const std::string& message : messages_) ADD_FAILURE() << message;
        PictureOnFileTest::TearDown();
    }
    std::string libraryPath(const std::string& name) { return folder_.path() + "/Texture Library/" + name; }
    // Reads in binary mode, so no line-end conversion can hide or invent a difference. A file that
    // can't be opened gives an empty string rather than an error, which is why the caller asserts
    // that the result is not empty.
    static std::string bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Builds a library through the session's directory, with one flat grey texture for each name,
    // in the order given. It is committed and returned closed, so the code under test has to open
    // it itself. A failed creation is recorded as a test failure and gives null.
    TEXTURE_LIBRARY* make(const std::string& name, const std::vector<std::string>& textures) {
        TEXTURE_LIBRARY* library = nullptr;
        session_->viewCurrentTextureLibDir()->createTextureLib(name.c_str(), &library);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        if (!library) return nullptr;
        library->open(FALSE);
        for (const std::string& texture : textures) {
            // An 8 by 8 store takes 64 bytes, one per pixel. The box names its last pixel, not its
            // size, so 0 to 7 covers all eight. Keeping the store in stores_ leaves it alive until
            // TearDown, past the commit and close below.
            stores_.push_back(storeOf(8, 8, GRAY8, std::vector<std::uint8_t>(64, 40)));
            library->addTexture(stores_.back().get(), BBOX(0, 0, 7, 7), texture.c_str());
        }
        library->commit();
        library->close(FALSE);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return library;
    }
    // Gives the texture names in list order and leaves the library as it found it: one already
    // open stays open, a closed one is opened just for the walk. Members that are not a TEXTURE
    // are passed over.
    std::vector<std::string> namesIn(TEXTURE_LIBRARY* library) {
        std::vector<std::string> names;
        const bool was_open = library->isOpen();
        if (!was_open) library->open(TRUE);
        PERS_LINKED_LIST* list = nullptr;
        library->viewElements(&list);
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        if (list)
            for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
                if (auto* t = dynamic_cast<TEXTURE*>(member)) names.push_back(t->viewName());
        if (!was_open) library->close(TRUE);
        return names;
    }
    // Lists the libraries in the order of the directory walk, which need not be the order in which
    // a test made them. Returning true lets the walk go on to the next one.
    std::vector<TEXTURE_LIBRARY*> libraries() {
        std::vector<TEXTURE_LIBRARY*> out;
        forEachTextureLibrary(session_->viewCurrentTextureLibDir(), [&](TEXTURE_LIBRARY* l) {
            out.push_back(l);
            return true;
        });
        return out;
    }
    std::vector<std::string> messages_;
    std::vector<StorePtr> stores_;
};

TEST_F(DefaultTextureTest, AnEmptyFolderGetsTheDefaultLibraryAndTextureReadBackFromTheFile) {
    DefaultTexture got;
    ASSERT_TRUE(GetDefaultTexture(DefaultTextureForm::TextureDialog, &got));
    ASSERT_NE(got.library, nullptr);
    ASSERT_NE(got.texture, nullptr);
    int mw = 0, mh = 0;
    // The pixels are copied out while the library is still open, to be compared later with both
    // the formula and the file.
    const std::vector<std::uint8_t> made = pixelsOf(got.texture->viewPixStore(), GRAY8, &mw, &mh);
    EXPECT_EQ(textureLibraryName(got.library), "Default");
    EXPECT_EQ(got.name, "Default");
    EXPECT_TRUE(got.library->isOpen()) << "a library giving a texture stays open";
    got.library->close(FALSE);
    ASSERT_FALSE(statusFailed()) << statusMessage();

    // The file read again by the library reader of its own.
    VL_PATH path(libraryPath("Default").c_str());
    ASSERT_TRUE(TEXTURE_LIBRARY::isTextureLibrary(&path));
    // A second library object on the same path, so the names and pixels below come from the file
    // and not from the session's object. The session's library was closed first for this.
    TEXTURE_LIBRARY reader(&path);
    reader.open(TRUE);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(namesIn(&reader), std::vector<std::string>{"Default"});
    TEXTURE* read = nullptr;
    reader.findTexture("Default", &read);
    ASSERT_NE(read, nullptr);
    const std::uint8_t* body = read->viewBody();
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(body + TEXTURE::NAME_OFFSET), "Default");
    EXPECT_STREQ(reinterpret_cast<const char*>(body + TEXTURE::SECOND_NAME_OFFSET), "Default");
    int w = 0, h = 0;
    const std::string grey = defaultTextureGrey(&w, &h);
    ASSERT_EQ(w, DEFAULT_TEXTURE_SIDE);
    ASSERT_EQ(h, DEFAULT_TEXTURE_SIDE);
    int sw = 0, sh = 0;
    const std::vector<std::uint8_t> stored = pixelsOf(read->viewPixStore(), GRAY8, &sw, &sh);
    EXPECT_EQ(sw, 63);
    EXPECT_EQ(sh, 63);
    EXPECT_EQ(std::string(made.begin(), made.end()), grey) << "made: the drawn paper's grey, byte for byte";
    // Read back: new textures are stored as JPEG at level 100, the drawn
    // paper's grey within one level.
    ASSERT_EQ(stored.size(), grey.size());
    // The sizes were asserted equal above, so one index serves both. The grey is held in a string,
    // whose char may be signed: a level of 200 would read as -56 and differ from a stored 200 by
    // 256, hence the cast to an unsigned byte first.
    int worst = 0;
    for (std::size_t i = 0; i < grey.size(); ++i)
        worst = std::max(worst, std::abs(int(stored[i]) - int(static_cast<std::uint8_t>(grey[i]))));
    EXPECT_LE(worst, 1) << "the drawn paper's grey";
    reader.close(TRUE);
    EXPECT_FALSE(statusFailed()) << statusMessage();
}

TEST_F(DefaultTextureTest, ASecondCallCreatesNothingAndLeavesTheFileByteIdentical) {
    // Only the first pass starts from an empty folder; from then on the opening call finds the
    // library already there too. The Texture page comes last, so the current texture checked after
    // the loop is the one its form set.
    for (const DefaultTextureForm form :
         {DefaultTextureForm::TextureDialog, DefaultTextureForm::ListDialog, DefaultTextureForm::TexturePage}) {
        SCOPED_TRACE(static_cast<int>(form));
        DefaultTexture first;
        GetDefaultTexture(DefaultTextureForm::TextureDialog, &first);
        ASSERT_NE(first.texture, nullptr);
        // The library is closed before its file is read, unless it is the session's current one,
        // which stays open for the session.
        if (first.library != session_->viewCurrentTextureLib()) first.library->close(FALSE);
        const std::string before = bytesOf(libraryPath("Default"));
        ASSERT_FALSE(before.empty());
        DefaultTexture again;
        GetDefaultTexture(form, &again);
        ASSERT_NE(again.texture, nullptr);
        EXPECT_EQ(again.library, first.library);
        EXPECT_EQ(namesIn(again.library), std::vector<std::string>{"Default"});
        if (again.library != session_->viewCurrentTextureLib()) again.library->close(FALSE);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both whole binary files on a
        // failure.
        EXPECT_TRUE(bytesOf(libraryPath("Default")) == before) << "found, not made again";
        EXPECT_EQ(libraries().size(), 1u);
    }
    ATTENUATOR* current = nullptr;
    session_->viewCurrentTexture(&current);
    EXPECT_NE(current, nullptr) << "the Texture page's form makes it the session's";
    EXPECT_FALSE(statusFailed()) << statusMessage();
}

TEST_F(DefaultTextureTest, ADefaultLibraryWithoutTheTextureGetsItAndKeepsItsOthers) {
    make("Default", {"Stone", "Sand"});
    DefaultTexture got;
    ASSERT_TRUE(GetDefaultTexture(DefaultTextureForm::TextureDialog, &got));
    ASSERT_NE(got.texture, nullptr);
    // The new texture goes after the existing ones, and the library count below shows that no
    // second "Default" was made.
    EXPECT_EQ(namesIn(got.library), (std::vector<std::string>{"Stone", "Sand", "Default"}));
    EXPECT_EQ(libraries().size(), 1u);
    got.library->close(FALSE);
    EXPECT_FALSE(statusFailed()) << statusMessage();
}

TEST_F(DefaultTextureTest, BesideOtherLibrariesTheDialogFormMakesDefaultTheListFormAddsToTheLast) {
    make("Paper", {"Fibre"});
    make("Canvas", {"Weave"});
    // The list form: the folder's last library receives the texture.
    TEXTURE_LIBRARY* last = libraries().back();
    const std::string last_name = textureLibraryName(last);
    // The expectation is built from what the last library holds beforehand, whichever that is:
    // with "Canvas" last, "Weave" becomes "Weave", "Default".
    std::vector<std::string> want = namesIn(last);
    want.push_back("Default");
    DefaultTexture listed;
    GetDefaultTexture(DefaultTextureForm::ListDialog, &listed);
    ASSERT_NE(listed.texture, nullptr);
    EXPECT_EQ(listed.library, last);
    EXPECT_EQ(namesIn(last), want);
    EXPECT_EQ(libraries().size(), 2u) << "no library made";
    last->close(FALSE);
    // The dialog form: a library "Default" beside them.
    DefaultTexture dialog;
    // A texture named "Default" already exists in another library by now, yet this form still
    // makes its own library, taking the count from 2 to 3.
    ASSERT_TRUE(GetDefaultTexture(DefaultTextureForm::TextureDialog, &dialog));
    ASSERT_NE(dialog.texture, nullptr);
    EXPECT_EQ(textureLibraryName(dialog.library), "Default");
    EXPECT_EQ(libraries().size(), 3u);
    dialog.library->close(FALSE);
    EXPECT_FALSE(statusFailed()) << statusMessage();
}

TEST_F(DefaultTextureTest, ReleasingANullStoreOrTwiceDoesNothing) {
    ReleaseScratchStore(nullptr);
    PIX_STORE* none = nullptr;
    ReleaseScratchStore(&none);
    EXPECT_EQ(none, nullptr);
    SCRATCH_MANAGER* scratch = nullptr;
    session_->viewScratchManager(&scratch);
    ASSERT_NE(scratch, nullptr);
    // The number of scratch stores before the test takes one, with a missing list counted as zero.
    // Both checks below compare with this number, so stores the session already had do not matter.
    const std::int32_t listed = scratch->viewTmpStores() ? scratch->viewTmpStores()->viewCount() : 0;
    PIX_STORE* store = nullptr;
    scratch->viewTmpStore(&store, FALSE);
    ASSERT_NE(store, nullptr);
    store->createBlank(4, 4, GRAY8, 0, 0, 0);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    ReleaseScratchStore(&store);
    EXPECT_EQ(store, nullptr);
    EXPECT_EQ(scratch->viewTmpStores() ? scratch->viewTmpStores()->viewCount() : 0, listed);
    // The first release set the pointer to null, so this second one is the same as releasing a
    // null store.
    ReleaseScratchStore(&store);
    EXPECT_EQ(store, nullptr);
    // The default texture's scratch stores are all released.
    DefaultTexture got;
    GetDefaultTexture(DefaultTextureForm::TextureDialog, &got);
    ASSERT_NE(got.texture, nullptr);
    EXPECT_EQ(scratch->viewTmpStores() ? scratch->viewTmpStores()->viewCount() : 0, listed);
    got.library->close(FALSE);
    EXPECT_FALSE(statusFailed()) << statusMessage();
}

}  // namespace
