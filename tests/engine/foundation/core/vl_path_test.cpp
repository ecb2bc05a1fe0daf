/*
 * Checks the path class on text alone, apart from the last two tests, which look at real files.
 * Paths are kept with forward slashes however they were handed in, and splitting, renaming and
 * comparison work on that stored form. Each path also carries a compression mode, which copies
 * take over and assignments leave alone.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/foundation/core/vl_path.h"
#include "support/engine_test.h"

namespace {

class VlPathTest : public EngineTest {};

// Building a std::string from a null pointer is undefined, so null is turned into a marker that
// the table can hold.
std::string orNull(const char* p) { return p ? std::string(p) : std::string("<null>"); }

// How a path splits into folder and last component, and what setName and
// setFolderName make of it.
TEST_F(VlPathTest, SplittingAndRenaming) {
    struct Case {
        const char* text;         // as handed in
        const char* stored;       // as kept
        const char* name;         // last component
        const char* last_folder;  // viewLastFolderPtr, null as "<null>"
        const char* set_name;     // after setName("new.ext")
        const char* set_folder;   // after setFolderName("Temp")
    };
    // The name is what follows the last slash. The last folder starts after the last slash that
    // does not end the path, so "/home/ann/dir/" gives "dir/" while "dir/" and "/" give null. A
    // colon does not separate anything, as "12:30 shot.jpg" shows. Both setters replace the name,
    // and setFolderName adds a closing slash.
    const std::vector<Case> cases = {
        {"/home/ann/pics/file.ext", "/home/ann/pics/file.ext", "file.ext", "file.ext",
         "/home/ann/pics/new.ext", "/home/ann/pics/Temp/"},
        {"C:\\dir\\file.ext", "C:/dir/file.ext", "file.ext", "file.ext", "C:/dir/new.ext", "C:/dir/Temp/"},
        {"/home/ann/dir/", "/home/ann/dir/", "", "dir/", "/home/ann/dir/new.ext", "/home/ann/dir/Temp/"},
        {"C:\\dir\\", "C:/dir/", "", "dir/", "C:/dir/new.ext", "C:/dir/Temp/"},
        {"archive.tar.gz", "archive.tar.gz", "archive.tar.gz", "<null>", "new.ext", "Temp/"},
        {"12:30 shot.jpg", "12:30 shot.jpg", "12:30 shot.jpg", "<null>", "new.ext", "Temp/"},
        {"dir/", "dir/", "", "<null>", "dir/new.ext", "dir/Temp/"},
        {"/", "/", "", "<null>", "/new.ext", "/Temp/"},
        {"C:\\", "C:/", "", "<null>", "C:/new.ext", "C:/Temp/"},
        {"", "", "", "<null>", "new.ext", "Temp/"},
        {"mixed\\old/new\\name", "mixed/old/new/name", "name", "name", "mixed/old/new/new.ext",
         "mixed/old/new/Temp/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const VL_PATH p(c.text);
        EXPECT_STREQ(p.viewString(), c.stored);
        EXPECT_STREQ(p.viewNamePtr(), c.name);
        // The name pointer lies inside the text, at its end for a folder path.
        EXPECT_EQ(p.viewNamePtr(), p.viewString() + std::strlen(c.stored) - std::strlen(c.name));
        EXPECT_EQ(orNull(p.viewLastFolderPtr()), c.last_folder);
        if (const char* f = p.viewLastFolderPtr()) {
            EXPECT_GE(f, p.viewString());
            EXPECT_LE(f, p.viewString() + std::strlen(c.stored));
        }
        char buffer[64];
        p.viewName(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.name);

        // Each setter works on its own copy, so both results start from the same path.
        VL_PATH named(p);
        named.setName("new.ext");
        EXPECT_STREQ(named.viewString(), c.set_name);
        VL_PATH folder(p);
        folder.setFolderName("Temp");
        EXPECT_STREQ(folder.viewString(), c.set_folder);
    }
}

TEST_F(VlPathTest, BackslashesAreTurnedIntoSlashesEverywhere) {
    VL_PATH p("C:\\dir");
    p.append("x");
    EXPECT_STREQ(p.viewString(), "C:/dirx");  // no separator added
    p.append("\\sub\\");
    EXPECT_STREQ(p.viewString(), "C:/dirx/sub/");
    p.setName("a\\b");
    EXPECT_STREQ(p.viewString(), "C:/dirx/sub/a/b");
    // After setName("a\\b") the name is only "b", so that is the part replaced here and "a/"
    // stays.
    p.setFolderName("c\\d");
    EXPECT_STREQ(p.viewString(), "C:/dirx/sub/a/c/d/");
    p = "\\\\server\\share";
    EXPECT_STREQ(p.viewString(), "//server/share");
    // The cast selects the text overload; a bare nullptr would also fit the constructor that takes
    // a VL_PATH pointer. Null text gives an empty path.
    p = static_cast<const char*>(nullptr);
    EXPECT_STREQ(p.viewString(), "");
    EXPECT_STREQ(VL_PATH(static_cast<const char*>(nullptr)).viewString(), "");
    EXPECT_STREQ(VL_PATH().viewString(), "");
    EXPECT_STREQ(VL_PATH(false).viewString(), "");
}

TEST_F(VlPathTest, NameIsCutToTheBuffer) {
    const VL_PATH p("/x/file.ext");
    char buffer[8] = "#######";
    // The size counts the terminating null: 4 leaves room for "fil", and 1 leaves room for the
    // null alone.
    p.viewName(buffer, 4);
    EXPECT_STREQ(buffer, "fil");
    EXPECT_EQ(buffer[5], '#');  // nothing written past the given size
    p.viewName(buffer, 1);
    EXPECT_STREQ(buffer, "");
    p.viewName(buffer, 0);  // writes nothing
    EXPECT_EQ(buffer[0], '\0');
}

TEST_F(VlPathTest, CopiesTakeTheModeAssignmentsKeepTheirOwn) {
    VL_PATH b("/b/file");
    EXPECT_EQ(b.viewCompressionMode(), 1);
    b.setCompressionMode(0);

    const VL_PATH copied(b);
    EXPECT_STREQ(copied.viewString(), "/b/file");
    EXPECT_EQ(copied.viewCompressionMode(), 0);
    const VL_PATH from_pointer(&b);
    EXPECT_STREQ(from_pointer.viewString(), "/b/file");
    EXPECT_EQ(from_pointer.viewCompressionMode(), 0);
    // With no source to take a mode from, the path is empty and has the default mode 1.
    const VL_PATH from_null(static_cast<const VL_PATH*>(nullptr));
    EXPECT_STREQ(from_null.viewString(), "");
    EXPECT_EQ(from_null.viewCompressionMode(), 1);

    VL_PATH a("/a");
    a.setCompressionMode(2);
    // Only the text is taken over: b has mode 0, yet a keeps the 2 set above, and assigning plain
    // text keeps it too.
    a = b;
    EXPECT_STREQ(a.viewString(), "/b/file");
    EXPECT_EQ(a.viewCompressionMode(), 2);
    a = "/c";
    EXPECT_EQ(a.viewCompressionMode(), 2);

    EXPECT_TRUE(VL_PATH("/b/file") == b);  // modes differ, texts equal
    EXPECT_FALSE(VL_PATH("/b/File") == b);
    // Equal because the backslash is already converted when the path is stored; the comparison
    // itself is exact, including upper and lower case.
    EXPECT_TRUE(VL_PATH("C:\\x") == VL_PATH("C:/x"));
}

TEST_F(VlPathTest, ProgramFolderHoldsTheRunningProgram) {
    const VL_PATH folder(true);
    const std::string text = folder.viewString();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '/');
    EXPECT_EQ(text.back(), '/');
    EXPECT_EQ(folder.viewCompressionMode(), 1);
    // argv[0] as the C library keeps it, independent of /proc/self/exe.
    const std::filesystem::path invoked(program_invocation_name);
    VL_PATH program(folder);
    // The folder ends in a slash, so setting the name only appends the program's file name to it.
    program.setName(invoked.filename().c_str());
    // Compares the files themselves and not their spelling, since the program may have been
    // started by a relative path or through a link. A relative one is resolved against the current
    // directory, which therefore must not have changed since the start.
    EXPECT_TRUE(std::filesystem::equivalent(program.viewString(), invoked)) << program.viewString();
}

TEST_F(VlPathTest, RemoveFileDeletesAndIgnoresMissing) {
    // The process id in the name keeps test runs going on at the same time from deleting each
    // other's file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vl_path_remove_" + std::to_string(::getpid()));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is checked and removed.
    std::ofstream(file) << "x";
    ASSERT_TRUE(std::filesystem::exists(file));
    const VL_PATH p(file.c_str());
    p.removeFile();
    EXPECT_FALSE(std::filesystem::exists(file));
    p.removeFile();  // already gone
    EXPECT_NO_FAILURE();
}

}  // namespace
