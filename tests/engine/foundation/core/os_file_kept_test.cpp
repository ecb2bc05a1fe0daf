// A file kept beside a disk file while an editor holds its lock: taken only
// under the lock, deleted with the last unlock, a new path or the end of the
// disk file's object, and never deleted where its name now names another
// file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/foundation/core/os_file.h"
#include "platform/file_io.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/test_host.h"

namespace {

class OsFileKeptTest : public HostFileTest {
protected:
    std::string keptDisk() const { return folder_ / "disk.bin"; }
    std::string keptSide() const { return keptDisk() + "-side"; }

    // A new file beside the disk file, open, with a few bytes.
    OS_FILE* makeKeptSide() const {
        VL_PATH path(keptSide().c_str());
        auto* side = new OS_FILE(&path);
        side->setCompressionMode(0);
        side->createNew();
        side->write(0, 4, "side");
        return side;
    }
};

TEST_F(OsFileKeptTest, TheKeptFileGoesWithTheLockAndFollowsNoOtherName) {
    struct WAY {
        const char* name;
        std::function<void(OS_FILE*& disk)> end;
    };
    const std::string moved = folder_ / "moved.bin";
    const WAY ways[] = {
        {"last unlock",
         [](OS_FILE*& disk) {
             disk->unlockForEditing();
             EXPECT_NE(disk->viewKeptBeside(), nullptr) << "let go while a take remains";
             disk->unlockForEditing();
         }},
        {"move", [&](OS_FILE*& disk) {
             VL_PATH to(moved.c_str());
             disk->renameTo(&to);
         }},
        {"destructor", [](OS_FILE*& disk) {
             delete disk;
             disk = nullptr;
         }},
    };
    for (const WAY& way : ways) {
        SCOPED_TRACE(way.name);
        writeFileBytes(keptDisk(), "disk");
        VL_PATH path(keptDisk().c_str());
        auto* disk = new OS_FILE(&path);
        OS_FILE* side = makeKeptSide();
        ASSERT_NO_FAILURE();
        // Without the lock nothing is taken.
        EXPECT_FALSE(disk->keepBeside(side));
        Boolean in_use = FALSE;
        ASSERT_TRUE(disk->lockForEditing(FALSE, &in_use));
        ASSERT_TRUE(disk->lockForEditing(FALSE, &in_use));
        EXPECT_TRUE(disk->keepBeside(side));
        EXPECT_TRUE(side->isAtItsPath());
        way.end(disk);
        if (disk) EXPECT_EQ(disk->viewKeptBeside(), nullptr);
        EXPECT_FALSE(fileExists(keptSide()));
        delete disk;
        std::filesystem::remove(moved);
    }

    // A name that meanwhile names another file keeps that file.
    writeFileBytes(keptDisk(), "disk");
    VL_PATH path(keptDisk().c_str());
    OS_FILE disk(&path);
    Boolean in_use = FALSE;
    ASSERT_TRUE(disk.lockForEditing(FALSE, &in_use));
    OS_FILE* side = makeKeptSide();
    ASSERT_TRUE(disk.keepBeside(side));
    ASSERT_EQ(::unlink(keptSide().c_str()), 0);
    writeFileBytes(keptSide(), "another file");
    EXPECT_FALSE(side->isAtItsPath());
    disk.unlockForEditing();
    EXPECT_EQ(readFileBytes(keptSide()), "another file");
    ASSERT_NO_FAILURE();
}

}  // namespace
