#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/vl_path.h"
#include "engine/model/session.h"
#include "support/engine_test.h"

namespace {

class SessionTest : public EngineTest {};

TEST_F(SessionTest, ProgramFolderAndTheProcessWidePointer) {
    EXPECT_EQ(theSession, nullptr);
    {
        SESSION session;
        EXPECT_EQ(theSession, &session);
        VL_PATH* dir = nullptr;
        theSession->viewProgramDir(&dir);
        ASSERT_NE(dir, nullptr);
        EXPECT_STREQ(dir->viewString(), VL_PATH(true).viewString());
        EXPECT_EQ(std::string(dir->viewString()).back(), '/');

        // A working folder is built from a copy of it, as the session builds its own.
        VL_PATH scratch(*dir);
        scratch.setName("Temporary Items/");
        scratch.setFolderName("QVX Cache Folder");
        EXPECT_EQ(std::string(scratch.viewString()),
                  std::string(dir->viewString()) + "Temporary Items/QVX Cache Folder/");
        EXPECT_EQ(std::string(dir->viewString()).find("Temporary"), std::string::npos);
    }
    EXPECT_EQ(theSession, nullptr);
}

}  // namespace
