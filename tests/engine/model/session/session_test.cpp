/*
 * Drives SESSION objects and checks what they publish to the rest of the engine: the process-wide
 * pointers, the program folder, string-table texts, progress marks, the undo option and the
 * scratch folder. Each test builds its own SESSION as a local, and construction sets theSession
 * and the engine's host, so the object's scope decides how long those are valid. What a session
 * tells its user is gathered through callbacks that append to a local vector, or by capturing
 * stdout. Failures go through the shared status functions, so a test that provokes one on purpose
 * also has to clear or take it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/engine_test.h"
#include "support/file_test.h"

#include <sys/stat.h>

#include <cstdlib>
#include <regex>

namespace {

class SessionTest : public EngineTest {};

TEST_F(SessionTest, ProgramFolderAndTheProcessWidePointer) {
    // Both pointers must be null before a session exists, so a session left behind by an earlier
    // test would be noticed here.
    EXPECT_EQ(theSession, nullptr);
    EXPECT_EQ(engineHost(), nullptr);
    {
        // The inner scope ends the session before the last two checks, which therefore see what
        // its destructor leaves.
        SESSION session;
        EXPECT_EQ(theSession, &session);
        EXPECT_EQ(engineHost(), &session) << "the session is the engine's host";
        PAGE_MEMORY_LIST* memory = nullptr;
        session.viewPageMemoryList(&memory);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(memory->viewBudget(), 1500000);
        VL_PATH* dir = nullptr;
        theSession->viewProgramDir(&dir);
        ASSERT_NE(dir, nullptr);
        // The temporary VL_PATH lives until the comparison is done, so its string pointer is still
        // good when it is read.
        EXPECT_STREQ(dir->viewString(), VL_PATH(true).viewString());
        EXPECT_EQ(std::string(dir->viewString()).back(), '/');

        // A working folder is built from a copy of it, as the session builds its own.
        VL_PATH scratch(*dir);
        // setName takes its text as given, slash included, while setFolderName adds the closing
        // slash itself, as the expected string shows.
        scratch.setName("Temporary Items/");
        scratch.setFolderName("QVX Cache Folder");
        EXPECT_EQ(std::string(scratch.viewString()),
                  std::string(dir->viewString()) + "Temporary Items/QVX Cache Folder/");
        // The copy must own its text: if it shared the buffer, the session's program folder would
        // now contain the scratch parts too.
        EXPECT_EQ(std::string(dir->viewString()).find("Temporary"), std::string::npos);

        // One shared pixel-vector list, made on first use: 16384 GRAY8 pixels.
        PIX_VEC_LIST* shared = session.viewSharedPixVecList();
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(session.viewSharedPixVecList(), shared);
        EXPECT_EQ(shared->viewPixelType(), GRAY8);
        EXPECT_EQ(shared->viewBucketFree(), 16384);
        EXPECT_NO_FAILURE();
    }
    EXPECT_EQ(theSession, nullptr);
    EXPECT_EQ(engineHost(), nullptr);
}

// The foundation asks the session, as its host, for the object file of a
// raster manager (graph copies load earlier copies from it).
TEST_F(SessionTest, TheObjectFileOfARasterManager) {
    SESSION session;
    // The path need not exist, since the test only compares the address of the object file.
    VL_PATH path("/nowhere/copies.pof");
    PERS_OBJECT_FILE destination(&path);
    // Declared after the file it points to, the manager is destroyed first and does not outlive
    // its destination.
    OP_RASTER_MGR manager(&destination);
    OP_RASTER_MGR without(nullptr);
    ENGINE_HOST* host = engineHost();
    ASSERT_EQ(host, &session);
    EXPECT_EQ(host->viewObjectFileOf(&manager), &destination);
    // Null is the answer both for a manager without a file and for no manager at all, so a caller
    // needs only one check.
    EXPECT_EQ(host->viewObjectFileOf(&without), nullptr);
    EXPECT_EQ(host->viewObjectFileOf(nullptr), nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(SessionTest, MessageBoxShowsTheStringTableText) {
    SESSION session;
    std::vector<std::string> shown;
    // The display is handed the finished text; the vector keeps the texts in the order of the
    // calls.
    session.setMessageDisplay([&](const std::string& text) { shown.push_back(text); });
    session.showMessageBox(4068, -1, 0);
    session.showMessageBox(4070, -1, 0);
    session.showMessageBox(1, -1, 0);  // no such text: nothing
    // The second argument names a text to put in front: 4014 comes first, then a newline, then
    // 4071. With -1 nothing is put in front.
    session.showMessageBox(4071, 4014, 0x30);
    ASSERT_EQ(shown.size(), 3u);
    // The closing "OK" and tab are part of the table entry itself; the message box passes the
    // entry on unaltered.
    EXPECT_EQ(shown[0], "Operating System Error\nThe volume is full.\nOK\t");
    EXPECT_EQ(shown[1], "Operating System Error\nThe file could not be read.\nOK\t");
    EXPECT_EQ(shown[2], std::string(SESSION::viewString(4014)) + "\n" + SESSION::viewString(4071));
    EXPECT_STREQ(SESSION::viewString(4014),
                 "Error\nThis file is already open.\nWrite permission has not been granted. Meridel or another "
                 "application is currently working on this file.\nOK\t");
    EXPECT_STREQ(SESSION::viewString(4069),
                 "Operating System Error\nThe file could not be closed.\nIt appears that the former operations "
                 "have been performed properly, but the file could not be closed.\nOK\t");
    EXPECT_STREQ(SESSION::viewString(4071), "Operating System Error\nThe file has not been created.\nOK\t");
    EXPECT_STREQ(SESSION::viewString(4073),
                 "Caution\nThe volume is getting full.\nThe operation might not complete. Please save your "
                 "current documents.\nOK\t");
}

// Progress reports nest in ranges of the display scale 0 .. 65535: the
// display function is told the mark reached before each report as a
// fraction of the scale; a nested range runs from the position before the
// latest advance to the mark reached.
TEST_F(SessionTest, ProgressRangesNest) {
    SESSION session;
    session.progressBegin();  // no display: nothing at all
    session.progressReportCount(1, 2);
    session.progressEnd();
    EXPECT_EQ(session.viewProgressDepth(), 0);
    EXPECT_NO_FAILURE();

    std::vector<double> shown;
    // The answer true lets the work go on; false would be the user's stop.
    session.setProgressDisplay([&](double fraction) {
        shown.push_back(fraction);
        return true;
    });
    session.progressBegin();
    session.progressReportCount(1, 2);
    // This range covers the step just reported, from 655 to 32767, which is 32112 long. Half of it
    // gives 655 + 16056 = 16711, and a hundredth gives 655 + 321 = 976.
    session.progressBegin();
    EXPECT_EQ(session.viewProgressDepth(), 2);
    session.progressReportCount(1, 2);
    session.progressReportCount(0, 2);  // never back: nothing told
    session.progressEnd();
    session.progressReportCount(3, 4);
    session.progressEnd();
    session.progressReportCount(5, 0);  // outside every range: (0, 0)
    EXPECT_NO_FAILURE();
    EXPECT_EQ(session.viewProgressDepth(), 0);
    // On the outer scale of 65535, a hundredth is 655, a half 32767 and three quarters 49151, each
    // cut to a whole number. The last mark is the full scale, reached when the outer range ends.
    const std::vector<double> marks = {0, 655, 655, 976, 16711, 32767, 32767, 49151, 65535};
    // The one entry beyond the marks comes from the report made outside every range.
    ASSERT_EQ(shown.size(), marks.size() + 1);
    for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(shown[i], marks[i] / 65535) << i;
    EXPECT_EQ(shown.back(), 0.0);
    // The callback refers to the local vector, which is destroyed before the session because it
    // was declared later, so it is detached first.
    session.setProgressDisplay(nullptr);
}

// The user's stop is status 10000 with an empty message, in a report or at a
// range's end; it closes the display, so nothing stays open.
TEST_F(SessionTest, ProgressReportsStopWhenTheDisplaySaysSo) {
    SESSION session;
    struct CASE {
        double stop_from;  // the display answers false from this fraction on
        const char* location;
    };
    const CASE cases[] = {
        {0.0, "PROGRESS_BAR::_progressReport( float percentile, Boolean absolute )"},
        {0.3, "PROGRESS_BAR::_progressReport( float percentile, Boolean absolute )"},
        {0.9, "PROGRESS_BAR::progressEnd( )"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.location);
        // Worked through: with 0.0 the very first mark, 0, is already refused. With 0.3 the
        // reported 4 of 10 is refused. With 0.9 that passes, and only the full scale at the
        // range's end is refused.
        session.setProgressDisplay([&](double fraction) { return fraction < c.stop_from; });
        session.progressBegin();
        // Once stopped, the remaining calls are skipped, so the location checked below is that of
        // the call that noticed the stop.
        if (!statusFailed()) session.progressReportCount(4, 10);
        if (!statusFailed()) session.progressEnd();
        EXPECT_EQ(statusCode(), STATUS_SILENT);
        EXPECT_STREQ(statusMessage(), "");
        EXPECT_STREQ(statusLocation(), c.location);
        clearError();
        // In the first two cases progressEnd was not called, so a depth of 0 shows that the stop
        // itself closed the open range.
        EXPECT_EQ(session.viewProgressDepth(), 0);
        EXPECT_EQ(session.viewProgressBar()->viewDisplayDepth(), 0);
    }
    session.setProgressDisplay(nullptr);
}

// The session has its progress bar from the start, so the status-stack
// contract shows failures through its message display.
TEST_F(SessionTest, FailuresAreShownOnceTheSessionHasItsBar) {
    SESSION session;
    std::vector<std::string> shown;
    session.setMessageDisplay([&](const std::string& text) { shown.push_back(text); });
    ASSERT_NE(session.viewProgressBar(), nullptr);
    EXPECT_FALSE(session.isErrorDisplaySuppressed());
    reportError(-9, "damaged", "L::f(  )");
    // Taking the failure sends it to the message display as the location, a newline and the
    // message; the code -9 does not appear in the text.
    EXPECT_TRUE(takeFailureForDisplay());
    EXPECT_EQ(shown, std::vector<std::string>{"L::f(  )\ndamaged"});
}

TEST_F(SessionTest, UndoLevelsFromTheCommandLine) {
    struct CASE {
        std::vector<const char*> args;
        // A value over the limit is not cut down to it: 26 falls back to 1, not 25. The digits
        // 99999999999 are read as 2147483647, the largest 32-bit value, before they are refused.
        std::int32_t levels;
        const char* printed;
    };
    // Only "-u" exactly, as the first argument, counts; the value is read as
    // "%d" reads it, and the level taken is then printed.
    const CASE cases[] = {
        {{"glimmora"}, 1, ""},
        {{"glimmora", "-u", "7"}, 7, "\nUndo level set at: 7"},
        {{"glimmora", "-u", "25"}, 25, "\nUndo level set at: 25"},
        {{"glimmora", "-u", "1"}, 1, "\nUndo level set at: 1"},
        {{"glimmora", "-u", "3x"}, 3, "\nUndo level set at: 3"},
        {{"glimmora", "-u25"}, 1, ""},
        {{"glimmora", "-U", "7"}, 1, ""},
        {{"glimmora", "picture.q418", "-u", "7"}, 1, ""},
        {{"glimmora", "-u"}, 1, "\nUndo level set at: 1"},
        {{"glimmora", "-u", "0"}, 1, "\nUndo level set at: 1"},
        {{"glimmora", "-u", "-4"}, 1, "\nUndo level set at: 1"},
        {{"glimmora", "-u", "lots"}, 1, "\nUndo level set at: 1"},
        {{"glimmora", "-u", "26"},
         1,
         "error: undo levels: 26 provided exceeds the undo level limit: 25\nUsing default.\nUndo level set at: 1"},
        {{"glimmora", "-u", "30"},
         1,
         "error: undo levels: 30 provided exceeds the undo level limit: 25\nUsing default.\nUndo level set at: 1"},
        {{"glimmora", "-u", "99999999999"},
         1,
         "error: undo levels: 2147483647 provided exceeds the undo level limit: 25\nUsing default."
         "\nUndo level set at: 1"},
    };
    {
        // The program's own call: no arguments at all.
        testing::internal::CaptureStdout();
        SESSION session(0, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(session.viewUndoLevels(), 1);
    }
    for (const CASE& c : cases) {
        // Capturing has to start before the constructor runs, because the undo line is printed
        // during construction.
        testing::internal::CaptureStdout();
        // The vector has no null pointer after its last entry, so only the count limits the
        // reading: a lone "-u" gives a count of 2 and no value to look at.
        SESSION session(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.args.back();
        EXPECT_EQ(session.viewUndoLevels(), c.levels) << c.args.back();
        CACHE_MANAGER* manager = nullptr;
        session.viewCacheManager(&manager);
        ASSERT_NE(manager, nullptr);
        // The level also has to reach the cache manager as its default, not just be remembered by
        // the session.
        EXPECT_EQ(manager->viewDefaultUndoLevels(), c.levels);
        EXPECT_NO_FAILURE();
    }
}

TEST_F(SessionTest, ScratchFilesAreNumberedClaimedAndPrivate) {
    TempFolder runtime;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // The text is copied because setenv may invalidate what getenv returned. Afterwards the
    // pointer only tells whether the variable was set.
    const std::string saved_value = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    std::string folder;
    {
        // Built after the variable is changed, since the scratch folder is expected below the new
        // runtime folder.
        SESSION session;
        VL_PATH* scratch = nullptr;
        session.viewScratchPath(&scratch);
        ASSERT_NE(scratch, nullptr);
        folder = scratch->viewString();
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_EQ(folder.rfind(runtime.path(), 0), 0u);
        EXPECT_EQ(folder.back(), '/');
        struct stat st{};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        // The mask leaves just the permission bits: everything for the owner, nothing for group
        // and others.
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        VL_PATH* name = nullptr;
        session.genScratchPathName(&name);
        ASSERT_NE(name, nullptr);
        // Copied into a string because the next request reuses the same path pointer.
        const std::string first = name->viewString();
        // A name taken by someone else is skipped.
        const std::regex pattern(".*/store_([0-9]{5})");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(first, m, pattern)) << first;
        const int number = std::stoi(m[1]);
        char next[32];
        // If the first name were store_00001, the file made here would be store_00002, and the
        // next request would have to give store_00003.
        std::snprintf(next, sizeof next, "store_%05d", number + 1);
        writeFileBytes(folder + next, "taken");
        session.genScratchPathName(&name);
        const std::string second = name->viewString();
        EXPECT_TRUE(fileExists(first));  // claimed by creating it
        EXPECT_TRUE(fileExists(second));
        char after[32];
        std::snprintf(after, sizeof after, "store_%05d", number + 2);
        EXPECT_EQ(second, folder + after);
        // The foreign file must keep its content; opening it for writing would have emptied it.
        EXPECT_EQ(readFileBytes(folder + next), "taken");
    }
    // The folder goes with the session.
    EXPECT_FALSE(fileExists(folder));
    // Unset and empty are different states of the variable, so each is restored in its own way.
    if (saved) {
        ::setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

}  // namespace
