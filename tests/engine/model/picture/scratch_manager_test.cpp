// The scratch manager: its private folder under a parent, emptied without
// touching anything else, kept from other running processes and swept after
// a process that ended without cleaning up; the simple stores it hands out;
// stores still listed and open at the session's end are closed before they
// go.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/curr_pix_store.h"
#include "engine/pixels/store/pix_store_list.h"
#include "engine/pixels/store/simple_raster.h"
#include "support/session_test.h"

namespace {

namespace fs = std::filesystem;

class ScratchManagerTest : public SessionScratchTest {
protected:
    SCRATCH_MANAGER* manager() {
        SCRATCH_MANAGER* out = nullptr;
        session_->viewScratchManager(&out);
        EXPECT_NE(out, nullptr);
        return out;
    }
    std::string newScratchName() {
        VL_PATH* name = nullptr;
        session_->genScratchPathName(&name);
        EXPECT_NE(name, nullptr);
        return name ? name->viewString() : std::string();
    }
    // The scratch folders under the parent.
    std::vector<std::string> scratchFolders() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(parent_.path(), ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(SCRATCH_FOLDER_PREFIX, 0) == 0) out.push_back(entry.path().string());
        }
        return out;
    }
    // Runs body in a child process that then waits until the parent closes
    // the pipe (stay) or ends at once without cleaning up (crash).
    pid_t child(bool stay, std::string* made, int* release) {
        int to_parent[2], to_child[2];
        EXPECT_EQ(::pipe(to_parent), 0);
        EXPECT_EQ(::pipe(to_child), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(to_parent[0]);
            ::close(to_child[1]);
            const std::string name = newScratchName();
            const std::string line = name + "\n";
            if (::write(to_parent[1], line.data(), line.size()) < 0) ::_exit(3);
            if (stay) {
                char c;
                while (::read(to_child[0], &c, 1) > 0) {
                }
            }
            ::_exit(0);  // no destructors: the folder stays as a crash leaves it
        }
        ::close(to_parent[1]);
        ::close(to_child[0]);
        std::string got;
        char c;
        while (::read(to_parent[0], &c, 1) > 0 && c != '\n') got.push_back(c);
        ::close(to_parent[0]);
        *made = got;
        if (release) {
            *release = to_child[1];
        } else {
            ::close(to_child[1]);
        }
        return pid;
    }
};

TEST_F(ScratchManagerTest, CleaningEmptiesOnlyThePrivateFolder) {
    const std::string keep = parent_.path() + "keep.txt";
    std::ofstream(keep) << "mine";
    const std::string name = newScratchName();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(fs::path(name).filename().string().rfind("store_", 0), 0u);
    EXPECT_EQ(fs::path(name).filename().string().size(), 11u);
    EXPECT_TRUE(fs::exists(name));
    EXPECT_EQ(fs::status(scratchFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(manager()->isLocked());
    manager()->cleanFolder();
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(fs::exists(name));
    EXPECT_TRUE(scratchFiles().empty());
    EXPECT_TRUE(fs::exists(keep));
    const std::string folder = scratchFolder();
    session_->setScratchParent("");
    delete session_;
    session_ = nullptr;
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(keep));
    session_ = new SESSION;
}

TEST_F(ScratchManagerTest, ARunningProcessKeepsItsFilesAndAnEndedOnesFolderIsSwept) {
    std::string running_file, crashed_file;
    int release = -1;
    const pid_t running = child(true, &running_file, &release);
    const pid_t crashed = child(false, &crashed_file, nullptr);
    int status = 0;
    ASSERT_EQ(::waitpid(crashed, &status, 0), crashed);
    ASSERT_TRUE(fs::exists(running_file));
    ASSERT_TRUE(fs::exists(crashed_file));
    EXPECT_NE(fs::path(running_file).parent_path(), fs::path(crashed_file).parent_path());
    // This process's scratch folder comes with a sweep of the others.
    newScratchName();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(fs::exists(running_file));
    EXPECT_FALSE(fs::exists(fs::path(crashed_file).parent_path()));
    EXPECT_EQ(scratchFolders().size(), 2u);
    ::close(release);
    ASSERT_EQ(::waitpid(running, &status, 0), running);
}

TEST_F(ScratchManagerTest, SimpleStoresAreListedUntilTakenOff) {
    SCRATCH_MANAGER* scratch = manager();
    PIX_STORE* first = nullptr;
    PIX_STORE* second = nullptr;
    scratch->viewSimpleStore(&first);
    scratch->viewSimpleStore(&second);
    ASSERT_NO_FAILURE();
    VL_PATH* a = nullptr;
    VL_PATH* b = nullptr;
    first->viewPathName(&a);
    second->viewPathName(&b);
    // Two stores, two scratch names numbered in order.
    EXPECT_LT(std::string(a->viewString()), std::string(b->viewString()));
    EXPECT_TRUE(scratch->viewSimpleStores()->holds(first));
    EXPECT_EQ(scratch->viewSimpleStores()->viewCount(), 2);
    scratch->removeSimpleStore(first);
    scratch->removeSimpleStore(first);  // not listed: nothing
    EXPECT_FALSE(scratch->viewSimpleStores()->holds(first));
    // A store deleted by its owner leaves the list itself.
    PIX_STORE* third = nullptr;
    scratch->viewSimpleStore(&third);
    delete third;
    EXPECT_EQ(scratch->viewSimpleStores()->viewCount(), 1);
    // The session's end deletes the store still listed (second); first is
    // the test's and outlives it.
    delete session_;
    session_ = nullptr;
    delete first;
    session_ = new SESSION;
}

// Temporary stores are native raster files on scratch paths: a plain one, or
// the picture's current store (sub-file 2, packed: the colour bytes alone
// after the 1024-byte header area). Both are listed until deleted.
TEST_F(ScratchManagerTest, TemporaryStoresAreNativeRasterFilesOnScratchPaths) {
    SCRATCH_MANAGER* scratch = manager();
    PIX_STORE* plain = nullptr;
    PIX_STORE* current = nullptr;
    scratch->viewTmpStore(&plain, FALSE);
    scratch->viewTmpStore(&current, TRUE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(dynamic_cast<VL_RASTER_FILE*>(plain), nullptr);
    ASSERT_NE(dynamic_cast<CURR_PIX_STORE*>(current), nullptr);
    EXPECT_EQ(dynamic_cast<CURR_PIX_STORE*>(plain), nullptr);
    EXPECT_EQ(current->viewFileId(), 2);
    EXPECT_EQ(plain->viewFileId(), 0);
    EXPECT_TRUE(scratch->viewTmpStores()->holds(plain));
    EXPECT_TRUE(scratch->viewTmpStores()->holds(current));
    for (PIX_STORE* store : {plain, current}) {
        store->createBlank(30, 20, RGBA8, 16, 16, 255);
        store->commit();
        ASSERT_NO_FAILURE();
        VL_PATH* path = nullptr;
        store->viewPathName(&path);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(std::string(path->viewString()).rfind(std::string(scratch->viewFolder()->viewString()), 0), 0u);
        store->close(FALSE);
        std::error_code ec;
        const auto size = std::filesystem::file_size(path->viewString(), ec);
        if (store == current) {
            EXPECT_EQ(size, 1024u + 30u * 20u * 3u);
        } else {
            EXPECT_EQ(size, 1024u + 2u * 2u * 16u * 16u * 4u);
        }
    }
    // Deleted by its owner, a store leaves the list; the session's end
    // deletes the one still listed.
    delete plain;
    EXPECT_FALSE(scratch->viewTmpStores()->holds(plain));
    EXPECT_EQ(scratch->viewTmpStores()->viewCount(), 1);
    delete session_;
    session_ = nullptr;
    session_ = new SESSION;
}

// A defined pattern's store stays listed and open for editing until the
// session ends: the end closes it before deleting it, so no container is
// left open (nothing printed) and its file is gone.
TEST_F(ScratchManagerTest, StoresStillOpenAtTheSessionsEndAreClosedFirst) {
    SCRATCH_MANAGER* scratch = manager();
    PIX_STORE* plain = nullptr;
    PIX_STORE* current = nullptr;
    PIX_STORE* simple = nullptr;
    scratch->viewTmpStore(&plain, FALSE);
    scratch->viewTmpStore(&current, TRUE);
    scratch->viewSimpleStore(&simple);
    ASSERT_NO_FAILURE();
    std::vector<std::string> paths;
    for (PIX_STORE* store : {plain, current, simple}) {
        store->createBlank(30, 20, RGBA8, 16, 16, 255);
        ASSERT_NO_FAILURE();
        store->open(TRUE);
        ASSERT_NO_FAILURE();
        VL_PATH* path = nullptr;
        store->viewPathName(&path);
        if (path) paths.emplace_back(path->viewString());
    }
    ASSERT_GE(paths.size(), 2u);
    testing::internal::CaptureStdout();
    delete session_;
    session_ = nullptr;
    const std::string printed = testing::internal::GetCapturedStdout();
    session_ = new SESSION;
    EXPECT_EQ(printed.find("is open"), std::string::npos) << printed;
    for (const std::string& path : paths) EXPECT_FALSE(fs::exists(path)) << path;
}

}  // namespace
