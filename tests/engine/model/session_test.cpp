/*
 * Checks what a session offers the rest of the engine: the process-wide pointer, the program
 * folder, message texts and progress reports. Each test builds its own SESSION on the stack, and
 * theSession points to it only while it lives. Messages and progress leave the session through
 * callbacks that the tests install, so no window is needed. A stop asked for by the progress
 * callback comes back through the status functions and not as a return value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/vl_path.h"
#include "engine/model/session.h"
#include "support/engine_test.h"

namespace {

class SessionTest : public EngineTest {};

TEST_F(SessionTest, ProgramFolderAndTheProcessWidePointer) {
    EXPECT_EQ(theSession, nullptr);
    {
        // The inner block ends the session's life before the test does, so that the pointer can be
        // seen going back to null.
        SESSION session;
        EXPECT_EQ(theSession, &session);
        VL_PATH* dir = nullptr;
        theSession->viewProgramDir(&dir);
        ASSERT_NE(dir, nullptr);
        EXPECT_STREQ(dir->viewString(), VL_PATH(true).viewString());
        EXPECT_EQ(std::string(dir->viewString()).back(), '/');

        // A working folder is built from a copy of it, as the session builds its own.
        VL_PATH scratch(*dir);
        // The name goes in first with its own slash; setFolderName then adds the cache folder
        // after it and closes it with another slash.
        scratch.setName("Temporary Items/");
        scratch.setFolderName("QVX Cache Folder");
        EXPECT_EQ(std::string(scratch.viewString()),
                  std::string(dir->viewString()) + "Temporary Items/QVX Cache Folder/");
        // The copy has its own text: building the longer path has left the session's folder as it
        // was.
        EXPECT_EQ(std::string(dir->viewString()).find("Temporary"), std::string::npos);
    }
    EXPECT_EQ(theSession, nullptr);
}

TEST_F(SessionTest, MessageBoxShowsTheStringTableText) {
    SESSION session;
    std::vector<std::string> shown;
    session.setMessageDisplay([&](const std::string& text) { shown.push_back(text); });
    session.showMessageBox(4068, -1, 0);
    session.showMessageBox(4070, -1, 0);
    session.showMessageBox(1, -1, 0);  // no such text: nothing
    session.showMessageBox(4071, 4014, 0x30);
    // Four calls but three texts, since number 1 has none and the display is not called for it.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Operating System Error\nThe volume is full.\nOK\t");
    EXPECT_EQ(shown[1], "Operating System Error\nThe file could not be read.\nOK\t");
    // When a second number is given, its text comes first, then a newline, then the text of the
    // first number. With -1, as in the calls above, the first text stands alone.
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

TEST_F(SessionTest, ProgressReportsStopWhenTheDisplaySaysSo) {
    SESSION session;
    session.progressReportCount(1, 2);  // no display: nothing
    EXPECT_NO_FAILURE();
    // Returning true lets the work go on: 4 of 10 passes, while 5 fails the test done < 5 and asks
    // for a stop.
    session.setProgressDisplay([](std::int32_t done, std::int32_t) { return done < 5; });
    session.progressBegin();
    session.progressReportCount(4, 10);
    EXPECT_NO_FAILURE();
    session.progressReportCount(5, 10);
    // A stop by the user is a failure status with an empty message, so callers unwind as for an
    // error but have no text to show.
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    EXPECT_STREQ(statusMessage(), "");
    clearError();
    session.progressEnd();
}

}  // namespace
