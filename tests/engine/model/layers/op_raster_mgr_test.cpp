// Raster and scratch names of the op raster manager in real folders, and its
// folder clean-ups.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/model/layers/op_raster_mgr.h"
#include "support/engine_test.h"
#include "support/file_test.h"

namespace {

namespace fs = std::filesystem;

// Runs an operation raster manager against real temporary folders, checking the names it hands
// out, its behaviour without a folder and its clean-ups. Raster and scratch names draw their
// numbers from one counter, which other managers share too, so the tests compare numbers relative
// to the first one seen and never expect a fixed value. A raster name is only handed out, while a
// scratch name also creates its file.
class OpRasterMgrTest : public EngineTest {
protected:
    static void touch(const std::string& path) { std::ofstream(path) << "x"; }
    // Searching from position 0 makes the prefix match only at the start. Leading zeros vanish in
    // the conversion, so pic_00012 gives 12.
    static int numberOf(const std::string& name, const std::string& prefix) {
        EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
        return std::stoi(name.substr(prefix.size()));
    }
    // A null name becomes an empty string, so a failure shows up in the checks rather than as a
    // string built from a null pointer.
    std::string nextRasterName(OP_RASTER_MGR& mgr) {
        char* name = nullptr;
        mgr.genRasterFileName(&name);
        EXPECT_NO_FAILURE();
        return name ? std::string(name) : std::string();
    }
    TempFolder folder_;
};

TEST_F(OpRasterMgrTest, RasterNamesSkipTakenFilesAndNeverReuseAValue) {
    const std::string dir = folder_.path() + "rasters/";  // made on first use
    VL_PATH path(dir.c_str());
    OP_RASTER_MGR mgr(&path, nullptr);
    const std::string first = nextRasterName(mgr);
    const int n = numberOf(first, "pic_");
    // The prefix takes 4 characters and the number at least 5: 7 gives pic_00007, 9 characters,
    // while 123456 gives 10.
    EXPECT_EQ(first.size(), std::max<std::size_t>(9, 4 + std::to_string(n).size())) << "five digits at least";
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_FALSE(fs::exists(dir + first)) << "a raster name is not claimed on disk";
    // The next two values are taken by files already there.
    char taken[32];
    for (int k = 1; k <= 2; ++k) {
        std::snprintf(taken, sizeof taken, "pic_%05d", n + k);
        // The folder must exist by now, since opening a file does not create folders; the first
        // name request above made it.
        touch(dir + taken);
    }
    std::snprintf(taken, sizeof taken, "pic_%05d", n + 3);
    // With n = 5, files 6 and 7 are taken, so the raster name gets 8 and the scratch name below
    // gets 9.
    EXPECT_EQ(nextRasterName(mgr), taken);
    // The counter went on past the skipped values: the scratch prefix shares it.
    VL_PATH* scratch = nullptr;
    mgr.genScratchPathName(&scratch);
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(numberOf(fs::path(scratch->viewString()).filename().string(), "store_"), n + 4);
    EXPECT_TRUE(fs::exists(scratch->viewString())) << "a scratch name is claimed by creating its file";
}

TEST_F(OpRasterMgrTest, TwoManagersNeverShareANumber) {
    const std::string a_dir = folder_.path() + "a/", b_dir = folder_.path() + "b/";
    VL_PATH a_path(a_dir.c_str()), b_path(b_dir.c_str());
    OP_RASTER_MGR a(&a_path, nullptr), b(&b_path, nullptr);
    std::set<int> numbers;
    // Requests alternate between two folders, so a counter kept per manager would repeat a number
    // at once, and insert reports a duplicate through second.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(numbers.insert(numberOf(nextRasterName(a), "pic_")).second);
        EXPECT_TRUE(numbers.insert(numberOf(nextRasterName(b), "pic_")).second);
    }
}

TEST_F(OpRasterMgrTest, ScratchPathIsReplacedByTheNextOne) {
    VL_PATH path(folder_.path().c_str());
    OP_RASTER_MGR mgr(&path, nullptr);
    VL_PATH* first = nullptr;
    mgr.genScratchPathName(&first);
    ASSERT_NE(first, nullptr);
    // Copies the text now, as first must not be read after the next request.
    const std::string first_text = first->viewString();
    VL_PATH* second = nullptr;
    mgr.genScratchPathName(&second);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->viewString(), first_text);
    EXPECT_NO_FAILURE();  // the first path was deleted (the sanitizer sees a use after it)
}

TEST_F(OpRasterMgrTest, WithoutAFolderNoNameIsHandedOut) {
    OP_RASTER_MGR mgr(nullptr);
    // Starts as a non-null address that is never meant to be read, so the null check shows that
    // the call cleared it.
    char* name = reinterpret_cast<char*>(&mgr);
    mgr.genRasterFileName(&name);
    EXPECT_EQ(name, nullptr);
    // Taking the code also clears the failure, so the final check covers only the two clean-up
    // calls, which do nothing without a folder.
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    VL_PATH* scratch = reinterpret_cast<VL_PATH*>(&mgr);
    mgr.genScratchPathName(&scratch);
    EXPECT_EQ(scratch, nullptr);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    mgr.removeDirectory();
    mgr.emptyDirectory();
    EXPECT_NO_FAILURE();
}

TEST_F(OpRasterMgrTest, FolderCleanUps) {
    const std::string dir = folder_.path() + "pics/";
    VL_PATH path(dir.c_str());
    OP_RASTER_MGR mgr(&path, nullptr);
    mgr.removeDirectory();  // missing: nothing, no failure
    mgr.emptyDirectory();
    EXPECT_NO_FAILURE();
    // Creates pics and sub together; the manager's constructor and the clean-ups above did not
    // make the folder.
    fs::create_directories(dir + "sub");
    touch(dir + "one");
    touch(dir + "sub/two");
    mgr.emptyDirectory();
    EXPECT_NO_FAILURE();
    EXPECT_FALSE(fs::exists(dir + "one"));
    EXPECT_TRUE(fs::exists(dir + "sub/two")) << "emptying leaves subfolders";
    // Unlike emptying, this also takes the subfolder's contents.
    mgr.removeDirectory();
    EXPECT_NO_FAILURE();
    EXPECT_FALSE(fs::exists(dir + "sub/two"));
    touch(dir + "three");
    VL_PATH file((dir + "three").c_str());
    OP_RASTER_MGR::removeFileIfExists(&file);
    OP_RASTER_MGR::removeFileIfExists(&file);  // gone: nothing
    OP_RASTER_MGR::removeFileIfExists(nullptr);
    EXPECT_FALSE(fs::exists(dir + "three"));
    EXPECT_NO_FAILURE();
}

}  // namespace
