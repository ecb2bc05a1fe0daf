// A picture's creation that fails on the way: a file found at the path keeps
// every byte, and whatever failed (a write of any file, any allocation) the
// creation leaves no half-made picture behind: no file at the path or beside
// it, no scratch file, no store and no tree in the picture, nothing leaked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/foundation/core/os_file.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "support/failing_allocation.h"
#include "platform/file_io.h"
#include "support/fake_foreign_file.h"
#include "support/file_test.h"
#include "support/picture_file_reader.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"

namespace {

constexpr int WIDTH = 100, HEIGHT = 50;
const std::string SOMEONE_ELSES = "someone else's bytes";

// An import file that, while its pixels are read, lets another program make
// a file at the picture's path.
class RACING_IMPORT : public FAKE_FOREIGN_FILE {
public:
    RACING_IMPORT(const std::string& path)
        : FAKE_FOREIGN_FILE(WIDTH, HEIGHT, RGBA8, 1, std::vector<std::uint8_t>(WIDTH * HEIGHT * 4, 90)), path_(path) {}
    void viewFirst(char* page, Boolean* last) override {
        writeFileBytes(path_, SOMEONE_ELSES);
        FAKE_FOREIGN_FILE::viewFirst(page, last);
    }

private:
    std::string path_;
};

// How a picture is made.
struct CREATION {
    const char* name;
    Boolean current_in_file;
    bool from_store;
};

const CREATION CREATIONS[] = {
    {"blank, current store in the file", TRUE, false},
    {"from a store, current store in a scratch file", FALSE, true},
};

}  // namespace

class PictureCreateFailureTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        fill_.setRGB(0.25f, 0.5f, 0.75f);
        source_ = storeOf(WIDTH, HEIGHT, RGBA8, randomBytes(WIDTH * HEIGHT * 4, 5));
    }
    void TearDown() override {
        source_.reset();  // its pages are the session's
        SessionScratchTest::TearDown();
    }
    void create(PICTURE& picture, const CREATION& c) {
        picture.setCurrentStoreInFile(c.current_in_file);
        picture._create(WIDTH, HEIGHT, RGBA8, 72.0f, c.from_store ? nullptr : &fill_,
                        c.from_store ? source_.get() : nullptr, nullptr);
    }
    // The names in the picture's folder.
    std::vector<std::string> folderFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path(), ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A failed creation left nothing: no file, no scratch file made by it, no
    // store, no tree, nothing open.
    void expectNothingLeft(PICTURE& picture, const std::vector<std::string>& scratch_before) {
        EXPECT_EQ(folderFiles(), std::vector<std::string>{});
        EXPECT_EQ(scratchFiles(), scratch_before);
        EXPECT_EQ(picture.viewFullStore(), nullptr);
        EXPECT_EQ(picture.viewCurrentStore(), nullptr);
        EXPECT_EQ(picture.viewPictureRoot(), nullptr);
        EXPECT_FALSE(picture.isOpen());
    }

    TempFolder folder_;
    RGB_COLOR fill_;
    StorePtr source_;
};

// A file that appears at the path while the picture is made (another program
// wrote it) is never written over: the creation fails when its file would
// take the path, the file found keeps every byte, and the creation's own file
// is gone.
TEST_F(PictureCreateFailureTest, AFileMadeAtThePathMeanwhileKeepsEveryByte) {
    const std::string text = folder_ / "raced.vtl";
    const std::vector<std::string> scratch_before = scratchFiles();
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    RACING_IMPORT import(text);
    picture._create(WIDTH, HEIGHT, RGBA8, 0.0f, nullptr, nullptr, &import);
    EXPECT_EQ(takeCode(), OS_FILE_OPERATION_ERROR);
    EXPECT_EQ(readFileBytes(text), SOMEONE_ELSES);
    EXPECT_EQ(folderFiles(), std::vector<std::string>{"raced.vtl"});
    EXPECT_EQ(scratchFiles(), scratch_before);
    EXPECT_EQ(picture.viewFullStore(), nullptr);
    EXPECT_EQ(picture.viewPictureRoot(), nullptr);
    EXPECT_FALSE(picture.isOpen());
    // The picture keeps its path: once the path is free it is made there.
    std::filesystem::remove(text);
    picture._create(WIDTH, HEIGHT, RGBA8, 72.0f, &fill_, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(folderFiles(), std::vector<std::string>{"raced.vtl"});
}

// Every write of the creation, of any file, fails in turn (a full volume):
// each time the creation reports it and leaves nothing; past the last write
// the picture is made and reads back whole.
TEST_F(PictureCreateFailureTest, AFailingWriteAnywhereLeavesNoHalfMadePicture) {
    for (const CREATION& c : CREATIONS) {
        SCOPED_TRACE(c.name);
        const std::string text = folder_ / "full.vtl";
        const std::vector<std::string> scratch_before = scratchFiles();
        int failures = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE("write " + std::to_string(n));
            ASSERT_LT(n, 1000);
            VL_PATH path(text.c_str());
            auto picture = std::make_unique<PICTURE>(&path, 0.0);
            platform::setFailingWrite(n);
            create(*picture, c);
            platform::setFailingWrite(0);
            if (!statusFailed()) {
                const PICTURE_FILE_CONTENT read = readPictureFile(text);
                ASSERT_NO_FAILURE();
                EXPECT_EQ(read.width, WIDTH);
                EXPECT_EQ(read.snapshots, 1);
                EXPECT_EQ(read.pixels.size(), std::size_t{WIDTH * HEIGHT * 4});
                picture.reset();
                std::filesystem::remove(text);
                break;
            }
            ++failures;
            clearError();
            expectNothingLeft(*picture, scratch_before);
            picture.reset();
            clearError();
            EXPECT_EQ(folderFiles(), std::vector<std::string>{});
        }
        EXPECT_GT(failures, 5);
    }
}

// Every allocation the creation asks for fails in turn, the object file's
// among them (an object given its entity, a link array, a page): each time
// the creation either copes (the picture reads back whole) or fails and
// leaves nothing. The leak check sees what either left in memory.
TEST_F(PictureCreateFailureTest, AnAllocationFailureAnywhereLeavesNoHalfMadePicture) {
    const CREATION& c = CREATIONS[0];
    const std::string text = folder_ / "oom.vtl";
    const std::vector<std::string> scratch_before = scratchFiles();
    int failures = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        ASSERT_LT(n, 20000);
        VL_PATH path(text.c_str());
        auto picture = std::make_unique<PICTURE>(&path, 0.0);
        ASSERT_NO_FAILURE();
        failAllocationIn(n);
        create(*picture, c);
        const bool reached = allocationFailureReached();
        failAllocationIn(0);
        if (statusFailed()) {
            ++failures;
            clearError();
            expectNothingLeft(*picture, scratch_before);
        } else {
            const PICTURE_FILE_CONTENT read = readPictureFile(text);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(read.snapshots, 1);
            EXPECT_EQ(read.pixels.size(), std::size_t{WIDTH * HEIGHT * 4});
        }
        picture.reset();
        clearError();
        std::filesystem::remove(text);
        if (!reached) break;
    }
    EXPECT_GT(failures, 20);
}
