// The library files of the four kinds (their bytes on disk, roots and
// lists), the kind probes and the library folders as directories, the
// session's caches, and the directory entries that open files through them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/core/element.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/libraries/brushes/brush_library.h"
#include "engine/libraries/files/library_caches.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/files/library_kinds.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/files/library_roots.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/store/raster_file.h"
#include "support/session_test.h"

namespace {

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::int32_t int32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

class LibraryFilesTest : public SessionFileTest {
protected:
    void SetUp() override {
        registerLibraryParts();
        SessionFileTest::SetUp();
        session_->data_dir = folder_.path();
    }
    std::string pathText(const std::string& name) const { return folder_ / name; }

    // A library of the kind made by create and closed.
    template <class LIBRARY>
    void makeLibrary(const std::string& path_text) {
        VL_PATH path(path_text.c_str());
        LIBRARY library(&path);
        library.create();
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(library.isOpenForEditing());
        library.close(FALSE);
        ASSERT_NO_FAILURE();
    }
};

// Each kind: its header at 162 (name NUL-padded to 20 or 16 bytes, the
// int32 1 after it), its root and list read back by class id, the pattern
// root's raster file; the library left open for editing by create.
TEST_F(LibraryFilesTest, CreateWritesTheKindHeaderRootAndList) {
    const struct {
        const char* name;
        std::size_t width;
        Otype root, list;
        std::int32_t links;
    } kinds[] = {
        {"TEXTURE_LIBRARY", 20, 185, 184, 1},
        {"PATTERN_LIBRARY", 16, 131, 130, 2},
        {"BRUSH_LIBRARY", 16, 74, 76, 1},
        {"MEDIUM_LIBRARY", 16, 189, 191, 1},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string text = pathText(kind.name);
        std::unique_ptr<LIBRARY_FILE> library;
        VL_PATH path(text.c_str());
        switch (kind.root) {
            case 185: library = std::make_unique<TEXTURE_LIBRARY>(&path); break;
            case 131: library = std::make_unique<PATTERN_LIBRARY>(&path); break;
            case 74: library = std::make_unique<BRUSH_LIBRARY>(&path); break;
            default: library = std::make_unique<MEDIUM_LIBRARY>(&path); break;
        }
        switch (kind.root) {
            case 185: static_cast<TEXTURE_LIBRARY*>(library.get())->create(); break;
            case 131: static_cast<PATTERN_LIBRARY*>(library.get())->create(); break;
            case 74: static_cast<BRUSH_LIBRARY*>(library.get())->create(); break;
            default: static_cast<MEDIUM_LIBRARY*>(library.get())->create(); break;
        }
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(library->isOpenForEditing());
        library->close(FALSE);
        ASSERT_NO_FAILURE();

        const std::vector<std::uint8_t> bytes = fileBytes(text);
        ASSERT_GT(bytes.size(), 162 + kind.width + 4);
        std::vector<std::uint8_t> want(kind.width, 0);
        std::memcpy(want.data(), kind.name, std::strlen(kind.name));
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 162, bytes.begin() + 162 + kind.width), want);
        EXPECT_EQ(int32At(bytes, 162 + kind.width), 1);

        library->open(TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(library->isOpenForEditing());
        PERS_OBJECT* root = nullptr;
        library->viewRoot(&root);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->viewClassId(), kind.root);
        EXPECT_EQ(root->viewLinkSlotCount(), kind.links);
        PERS_LINKED_LIST* list = nullptr;
        library->viewElements(&list);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->viewClassId(), kind.list);
        EXPECT_EQ(list->viewCount(), 0);
        if (kind.links == 2) EXPECT_EQ(root->viewLinkSlot(2).object->viewClassId(), RASTER_FILE::CLASS_ID);
        library->close(TRUE);
        ASSERT_NO_FAILURE();
    }
}

// The probes and what each folder lists, in one table: the texture probe
// and the texture folder take only texture libraries; the pattern folder
// every file; the brush probe its 13 bytes, the brush folder nothing;
// folders never; a missing folder or a file named as the folder nothing.
TEST_F(LibraryFilesTest, ProbesAndFoldersListWhatTheirKindTakes) {
    const std::string folder = pathText("lib") + "/";
    std::filesystem::create_directories(folder + "sub");
    makeLibrary<TEXTURE_LIBRARY>(folder + "Tex");
    makeLibrary<PATTERN_LIBRARY>(folder + "Pat");
    makeLibrary<BRUSH_LIBRARY>(folder + "Bru");
    const std::string long_name(80, 'n');
    makeLibrary<TEXTURE_LIBRARY>(folder + long_name);
    {
        VL_PATH path((folder + "Pic").c_str());
        PICTURE picture(&path, 0.0);
        picture.create(8, 8, RGBA8, 72.0f, nullptr);
        ASSERT_NO_FAILURE();
        picture.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    writeBytes(folder + "Hundred", std::vector<std::uint8_t>(100, 0x41));
    // A brush header whose name differs only after the 13th byte is a brush.
    std::vector<std::uint8_t> brush13 = fileBytes(folder + "Bru");
    brush13[162 + 13] = 'X';
    writeBytes(folder + "Bru13", brush13);
    std::vector<std::uint8_t> texture14 = fileBytes(folder + "Tex");
    texture14[162 + 14] = 'X';
    writeBytes(folder + "Tex14", texture14);
    // A texture header in a file that is no object file (each of the three
    // magics before it broken), and one cut inside its kind header.
    for (const std::size_t at : {0u, 66u, 142u}) {
        std::vector<std::uint8_t> broken = fileBytes(folder + "Tex");
        broken[at] ^= 0x20;
        writeBytes(folder + "Broken" + std::to_string(at), broken);
        VL_PATH path((folder + "Broken" + std::to_string(at)).c_str());
        EXPECT_FALSE(PERS_OBJECT_FILE::isPersObjectFile(&path)) << at;
        clearError();
    }
    std::vector<std::uint8_t> cut = fileBytes(folder + "Tex");
    cut.resize(180);
    writeBytes(folder + "Cut", cut);

    const struct {
        const char* name;
        bool texture, brush;
    } probes[] = {
        {"Tex", true, false}, {"Pat", false, false}, {"Bru", false, true},    {"Pic", false, false},
        {"Hundred", false, false}, {"Bru13", false, true}, {"Tex14", false, false}, {"sub", false, false},
        {"missing", false, false}, {"Broken0", false, false}, {"Broken66", false, false},
        {"Broken142", false, false}, {"Cut", false, false},
    };
    for (const auto& probe : probes) {
        VL_PATH path((folder + probe.name).c_str());
        EXPECT_EQ(TEXTURE_LIBRARY::isTextureLibrary(&path) != FALSE, probe.texture) << probe.name;
        EXPECT_EQ(BRUSH_LIBRARY::isBrushLibrary(&path) != FALSE, probe.brush) << probe.name;
        EXPECT_NO_FAILURE();
    }

    auto names = [](OS_DIRECTORY& directory, std::int32_t type) {
        ELEMENT_LIST* list = nullptr;
        directory.viewElements(&list);
        std::set<std::string> out;
        if (!list) return out;
        ELEMENT* element = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&element, &found); found; list->viewNext(&element, &found)) {
            EXPECT_EQ(element->viewType(), type);
            EXPECT_EQ(element->viewOwner(), &directory);
            out.insert(element->viewName());
        }
        return out;
    };
    const VL_PATH at(folder.c_str());
    TEXTURE_LIB_DIRECTORY textures(&at);
    PATTERN_LIB_DIRECTORY patterns(&at);
    BRUSH_LIB_DIRECTORY brushes(&at);
    EXPECT_EQ(names(textures, 112), (std::set<std::string>{"Tex", long_name}));
    EXPECT_EQ(names(patterns, 111),
              (std::set<std::string>{"Tex", long_name, "Pat", "Bru", "Pic", "Hundred", "Bru13", "Tex14", "Broken0",
                                     "Broken66", "Broken142", "Cut"}));
    EXPECT_EQ(names(brushes, 104), std::set<std::string>{});
    // A second scan gives the same list, not twice the elements.
    EXPECT_EQ(names(textures, 112).size(), 2u);
    ASSERT_NO_FAILURE();

    for (const std::string& bad : {pathText("nowhere") + "/", folder + "Hundred/"}) {
        const VL_PATH missing(bad.c_str());
        TEXTURE_LIB_DIRECTORY none(&missing);
        PATTERN_LIB_DIRECTORY none_either(&missing);
        EXPECT_TRUE(names(none, 112).empty()) << bad;
        EXPECT_TRUE(names(none_either, 111).empty()) << bad;
    }
    ASSERT_NO_FAILURE();
}

// Creating in the folders: "Default" over an existing file keeps that file
// as "Default.1" (then "Default.2"); any other existing name is refused and
// its file stays byte for byte; a new name is made closed and listed.
TEST_F(LibraryFilesTest, CreatingNeverOverwritesAFile) {
    TEXTURE_LIB_DIRECTORY* textures = session_->viewCurrentTextureLibDir();
    PATTERN_LIB_DIRECTORY* patterns = session_->viewCurrentPatternLibDir();
    ASSERT_NE(textures, nullptr);
    ASSERT_NE(patterns, nullptr);
    EXPECT_EQ(session_->viewCurrentTextureLibDir(), textures);
    EXPECT_EQ(std::string(textures->viewPath()->viewString()), pathText("Texture Library/"));
    EXPECT_TRUE(std::filesystem::is_directory(pathText("Texture Library")));
    EXPECT_TRUE(std::filesystem::is_directory(pathText("Pattern Library")));
    ASSERT_NE(session_->viewCurrentBrushLibDir(), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(pathText("Brush Library")));

    const std::string tex = pathText("Texture Library/"), pat = pathText("Pattern Library/");
    const std::vector<std::uint8_t> keep = {'k', 'e', 'e', 'p'};
    writeBytes(tex + "Default", keep);
    writeBytes(tex + "Mine", keep);
    writeBytes(pat + "Mine", keep);

    TEXTURE_LIBRARY* made = nullptr;
    textures->createTextureLib("Default", &made);
    ASSERT_NO_FAILURE();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->isOpen());
    EXPECT_EQ(fileBytes(tex + "Default.1"), keep);
    VL_PATH default_path((tex + "Default").c_str());
    EXPECT_TRUE(TEXTURE_LIBRARY::isTextureLibrary(&default_path));
    textures->createTextureLib("Default", &made);  // the library file itself kept aside now
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(std::filesystem::exists(tex + "Default.2"));

    for (auto create : {+[](TEXTURE_LIB_DIRECTORY* t, PATTERN_LIB_DIRECTORY*) {
                            TEXTURE_LIBRARY* out = nullptr;
                            t->createTextureLib("Mine", &out);
                            EXPECT_EQ(out, nullptr);
                        },
                        +[](TEXTURE_LIB_DIRECTORY*, PATTERN_LIB_DIRECTORY* p) {
                            PATTERN_LIBRARY* out = nullptr;
                            p->createPatternLib("Mine", &out);
                            EXPECT_EQ(out, nullptr);
                        }}) {
        create(textures, patterns);
        EXPECT_EQ(statusCode(), LIBRARY_NAME_EXISTS);
        EXPECT_STREQ(statusMessage(), "A library of that name already exists");
        clearError();
    }
    EXPECT_EQ(fileBytes(tex + "Mine"), keep);
    EXPECT_EQ(fileBytes(pat + "Mine"), keep);

    PATTERN_LIBRARY* pattern = nullptr;
    patterns->createPatternLib("Stripes", &pattern);
    ASSERT_NO_FAILURE();
    ASSERT_NE(pattern, nullptr);
    EXPECT_FALSE(pattern->isOpen());
    ELEMENT_LIST* list = nullptr;
    patterns->viewElements(&list);
    std::set<std::string> listed;
    ELEMENT* element = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&element, &found); found; list->viewNext(&element, &found)) listed.insert(element->viewName());
    EXPECT_EQ(listed, (std::set<std::string>{"Mine", "Stripes"}));
}

// Removing: an open library is refused with 46900 (27300, 27400) and
// nothing changes; a closed one loses its file and its cache entry while
// its element stays until the next scan; other kinds are refused.
TEST_F(LibraryFilesTest, RemovingAnOpenLibraryIsRefusedAClosedOneGoes) {
    TEXTURE_LIB_DIRECTORY* textures = session_->viewCurrentTextureLibDir();
    ASSERT_NE(textures, nullptr);
    TEXTURE_LIBRARY* library = nullptr;
    textures->createTextureLib("Grain", &library);
    ASSERT_NO_FAILURE();
    const std::string file = pathText("Texture Library/Grain");
    const std::vector<std::uint8_t> before = fileBytes(file);
    library->open(FALSE);
    textures->remove("Grain");
    EXPECT_EQ(statusCode(), 46900);
    EXPECT_STREQ(statusMessage(), "Cannot remove texture library");
    EXPECT_STREQ(statusLocation(), "TEXTURE_LIB_DIRECTORY::_remove( ELEMENT *elmt_ptr )");
    clearError();
    EXPECT_EQ(fileBytes(file), before);
    TEXTURE_LIBRARY* cached = nullptr;
    Boolean is_new = TRUE;
    VL_PATH path(file.c_str());
    session_->viewTextureLibCache()->get(&path, &cached, &is_new);
    EXPECT_EQ(cached, library);
    EXPECT_FALSE(is_new);
    library->close(FALSE);
    ASSERT_NO_FAILURE();

    textures->remove("Grain");
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(std::filesystem::exists(file));
    ELEMENT_LIST* list = nullptr;
    textures->OS_DIRECTORY::viewElements(&list);  // the list as it stands, not scanned
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->viewCount(), 1) << "the element stays until the next scan";
    session_->viewTextureLibCache()->get(&path, &cached, &is_new);
    EXPECT_TRUE(is_new) << "the cache entry went";
    textures->viewElements(&list);
    EXPECT_EQ(list->viewCount(), 0);

    const struct {
        OS_DIRECTORY* directory;
        Status_Code code;
    } others[] = {{textures, -46900}, {session_->viewCurrentPatternLibDir(), -27300},
                  {session_->viewCurrentBrushLibDir(), -27400}};
    for (const auto& other : others) {
        ELEMENT wrong("x", ELEMENT_PICTURE, other.directory);
        other.directory->_remove(&wrong);
        EXPECT_EQ(statusCode(), other.code);
        EXPECT_STREQ(statusMessage(), "Invalid element type");
        clearError();
    }
    // A brush library opened through its element is refused while open.
    const std::string brush = pathText("Brush Library/Tips");
    makeLibrary<BRUSH_LIBRARY>(brush);
    ELEMENT tips("Tips", ELEMENT_BRUSH_LIBRARY, session_->viewCurrentBrushLibDir());
    BRUSH_LIBRARY* brushes = nullptr;
    tips.viewBrushLib(&brushes);
    ASSERT_NE(brushes, nullptr);
    brushes->open(TRUE);
    session_->viewCurrentBrushLibDir()->_remove(&tips);
    EXPECT_EQ(statusCode(), 27400);
    clearError();
    brushes->close(TRUE);
    session_->viewCurrentBrushLibDir()->_remove(&tips);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(std::filesystem::exists(brush));
}

// One object per path text: the same text twice gives one library, new
// only the first time; a change of letter case or a doubled separator is
// another path and another object; remove drops without deleting.
TEST_F(LibraryFilesTest, CachesCompareTheirPathsExactly) {
    makeLibrary<TEXTURE_LIBRARY>(pathText("Lib"));
    const std::string same = pathText("Lib");
    const std::string doubled = folder_.path() + "/Lib";
    std::string upper = same;
    upper.back() = 'B';
    TEXTURE_LIB_CACHE* cache = session_->viewTextureLibCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(session_->viewTextureLibCache(), cache);
    TEXTURE_LIBRARY* first = nullptr;
    TEXTURE_LIBRARY* again = nullptr;
    Boolean first_new = FALSE, again_new = TRUE;
    VL_PATH a(same.c_str()), b(same.c_str());
    cache->get(&a, &first, &first_new);
    cache->get(&b, &again, &again_new);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(first_new);
    EXPECT_FALSE(again_new);
    EXPECT_EQ(first, again);
    for (const std::string& other : {doubled, upper}) {
        VL_PATH path(other.c_str());
        TEXTURE_LIBRARY* library = nullptr;
        Boolean is_new = FALSE;
        cache->get(&path, &library, &is_new);
        EXPECT_TRUE(is_new) << other;
        EXPECT_NE(library, first) << other;
    }
    Boolean can = FALSE;
    first->open(TRUE);
    cache->canRemove(first, &can);
    EXPECT_FALSE(can);
    first->close(TRUE);
    cache->canRemove(first, &can);
    EXPECT_TRUE(can);
    cache->remove(first);
    std::unique_ptr<TEXTURE_LIBRARY> dropped(first);  // the cache let it go without deleting it
    cache->get(&a, &again, &again_new);
    EXPECT_TRUE(again_new);
    EXPECT_NE(again, first);

    // The pattern and brush caches alike.
    makeLibrary<BRUSH_LIBRARY>(pathText("Tips"));
    VL_PATH tips(pathText("Tips").c_str());
    BRUSH_LIBRARY* brush = nullptr;
    BRUSH_LIBRARY* brush_again = nullptr;
    session_->viewBrushLibCache()->get(&tips, &brush, &first_new);
    session_->viewBrushLibCache()->get(&tips, &brush_again, &again_new);
    EXPECT_EQ(brush, brush_again);
    EXPECT_TRUE(first_new && !again_new);
    PATTERN_LIBRARY* pattern = nullptr;
    PATTERN_LIBRARY* pattern_again = nullptr;
    session_->viewPatternLibCache()->get(&tips, &pattern, &first_new);
    session_->viewPatternLibCache()->get(&tips, &pattern_again, &again_new);
    EXPECT_EQ(pattern, pattern_again);
    EXPECT_TRUE(first_new && !again_new);
    // A texture library left open is closed when the cache goes.
    TEXTURE_LIBRARY* open = nullptr;
    cache->get(&a, &open, &again_new);
    open->open(FALSE);
    ASSERT_NO_FAILURE();
}

// Entries: kinds 100 and 113 taken, 99 and 114 refused, an empty name 27000
// even with a good kind; each view refuses the other kinds with its code;
// a picture element viewed twice is one picture; deleting the list leaves
// its elements.
TEST_F(LibraryFilesTest, ElementsCheckTheirKindAndOpenThroughTheCaches) {
    const struct {
        const char* name;
        std::int32_t kind;
        Status_Code code;
    } made[] = {{"a", 100, 0}, {"a", 113, 0}, {"a", 99, -27000}, {"a", 114, -27000}, {"", 101, 27000}};
    for (const auto& m : made) {
        ELEMENT element(m.name, m.kind, nullptr);
        EXPECT_EQ(statusCode(), m.code) << m.kind;
        EXPECT_EQ(element.viewType(), m.code == 0 ? m.kind : 0);
        clearError();
    }
    ELEMENT plain("x", ELEMENT_PLAIN, nullptr);
    PICTURE* picture = nullptr;
    TEXTURE_LIBRARY* texture = nullptr;
    PATTERN_LIBRARY* pattern = nullptr;
    BRUSH_LIBRARY* brush = nullptr;
    plain.viewPicture(&picture);
    EXPECT_EQ(statusCode(), -27001);
    EXPECT_STREQ(statusMessage(), "Not a Picture Element");
    clearError();
    plain.viewBrushLib(&brush);
    EXPECT_EQ(statusCode(), -27005);
    clearError();
    plain.viewPatternLib(&pattern);
    EXPECT_EQ(statusCode(), -27006);
    clearError();
    plain.viewTextureLib(&texture);
    EXPECT_EQ(statusCode(), -27007);
    EXPECT_STREQ(statusLocation(), "ELEMENT::viewTextureLib( TEXTURE_LIBRARY ** )");
    clearError();
    EXPECT_EQ(picture, nullptr);
    EXPECT_EQ(texture, nullptr);

    {
        VL_PATH path(pathText("Pic").c_str());
        PICTURE made_picture(&path, 0.0);
        made_picture.create(8, 8, RGBA8, 72.0f, nullptr);
        made_picture.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    const VL_PATH at(folder_.path().c_str());
    OS_DIRECTORY folder(&at);
    ELEMENT pic("Pic", ELEMENT_PICTURE, &folder);
    PICTURE* first = nullptr;
    PICTURE* second = nullptr;
    pic.viewPicture(&first);
    pic.viewPicture(&second);
    ASSERT_NO_FAILURE();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);

    makeLibrary<TEXTURE_LIBRARY>(pathText("Tex"));
    ELEMENT tex("Tex", ELEMENT_TEXTURE_LIBRARY, &folder);
    tex.viewTextureLib(&texture);
    ASSERT_NO_FAILURE();
    VL_PATH tex_path(pathText("Tex").c_str());
    TEXTURE_LIBRARY* cached = nullptr;
    Boolean is_new = TRUE;
    session_->viewTextureLibCache()->get(&tex_path, &cached, &is_new);
    EXPECT_EQ(cached, texture);
    EXPECT_FALSE(is_new);

    auto* kept = new ELEMENT("kept", ELEMENT_PLAIN, nullptr);
    {
        ELEMENT_LIST list;
        list.addAtEnd(kept);
    }
    EXPECT_STREQ(kept->viewName(), "kept") << "the list did not delete it";
    delete kept;
}

}  // namespace
