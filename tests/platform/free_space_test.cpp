#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/free_space.h"
#include "support/file_test.h"

namespace {

// The room of a folder is what statvfs tells an unprivileged writer (the
// available blocks in fragment units); a path that does not exist cannot be
// asked and says why.
TEST(FreeSpaceTest, TheRoomOfAFolderAndOfAMissingPath) {
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    std::uint64_t bytes = 0;
    int error = 0;
    ASSERT_TRUE(platform::viewFreeBytes(folder.path(), &bytes, &error));
    struct statvfs info {};
    ASSERT_EQ(::statvfs(folder.path().c_str(), &info), 0);
    const std::uint64_t expected = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    // Other writers may change the room between the two questions.
    const std::uint64_t slack = std::uint64_t{64} << 20;
    EXPECT_LE(bytes, expected + slack);
    EXPECT_GE(bytes + slack, expected);

    bytes = 7;
    EXPECT_FALSE(platform::viewFreeBytes(folder / "missing/deeper", &bytes, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(bytes, 7u) << "nothing written on failure";
}

}  // namespace
