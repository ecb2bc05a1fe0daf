// The small questions a picture answers: whether an object file is a picture
// file (seven bytes of its kind header, open or closed), the counts of its
// graphics and lenses, and the two bytes of the offline block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/picture/picture.h"
#include "support/file_test.h"
#include "support/session_test.h"
#include "picture_on_file_test.h"

namespace {

class PictureQueriesTest : public PictureOnFileTest {};

// An object file whose kind header holds the 12 bytes given, closed.
void writeKindFile(const std::string& text, const char (&kind)[13]) {
    VL_PATH path(text.c_str());
    PERS_OBJECT_FILE file(&path);
    file.create(12);
    file.writeApplHeader(0, 12, kind);
    file.commit();
    file.close(FALSE);
}

TEST_F(PictureQueriesTest, APictureFileIsKnownBySevenBytesOpenOrClosed) {
    struct CASE {
        const char* name;
        char kind[13];
        Boolean answer;
    } cases[] = {{"PICTURE", "PICTURE\0\1\0\0\0", TRUE},
                 {"further letters", "PICTUREXYZ\0\0", TRUE},
                 {"six letters", "PICTUR\0\0\1\0\0\0", FALSE},
                 {"another kind", "PICTORIAL\0\0\0", FALSE},
                 {"lower case", "picture\0\1\0\0\0", FALSE}};
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = folder_ / ("kind" + std::to_string(n++) + ".obj");
        writeKindFile(text, c.kind);
        ASSERT_NO_FAILURE();
        VL_PATH path(text.c_str());
        PERS_OBJECT_FILE file(&path);
        // Closed: opened for the test and closed again.
        EXPECT_EQ(PICTURE::isPictureFile(&file), c.answer);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(file.isOpen());
        // Open: left open, still once.
        file.open(FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(PICTURE::isPictureFile(&file), c.answer);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(file.isOpen());
        file.close(FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(file.isOpen()) << "the test opened nothing that stays";
    }
    // No file at the path: not a picture file, and no failure.
    const std::string missing = folder_ / "missing.obj";
    VL_PATH path(missing.c_str());
    PERS_OBJECT_FILE file(&path);
    EXPECT_FALSE(PICTURE::isPictureFile(&file));
    EXPECT_NO_FAILURE();
    EXPECT_FALSE(file.isOpen());
}

TEST_F(PictureQueriesTest, APictureFileMadeByThePictureIsOne) {
    const std::string text = folder_ / "made.vtl";
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    createFromRandom(picture, TRUE, 5);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(PICTURE::isPictureFile(&picture));
    EXPECT_NO_FAILURE();
    EXPECT_EQ(picture.viewOpenCount(), 1);
    picture.close(FALSE);
    ASSERT_NO_FAILURE();
}

TEST_F(PictureQueriesTest, TheCountsFollowTheLayers) {
    // A picture on its path before its file is made has no tree: no lens
    // list answers 0, the graphics cannot be counted.
    const std::string text = folder_ / "count.vtl";
    VL_PATH path(text.c_str());
    PICTURE unmade(&path, 0.0);
    std::int32_t lenses = -1, graphics = -1;
    unmade.countLenses(&lenses);
    EXPECT_EQ(lenses, 0);
    EXPECT_NO_FAILURE();
    unmade.countBaseGraphics(&graphics);
    EXPECT_TRUE(statusFailed());
    clearError();
    EXPECT_EQ(graphics, -1) << "left as it was";

    PICTURE picture(100, 80);
    ASSERT_NO_FAILURE();
    picture.countLenses(&lenses);
    picture.countBaseGraphics(&graphics);
    EXPECT_EQ(lenses, 0);
    EXPECT_EQ(graphics, 0);
    LENS* lens = nullptr;
    for (int i = 0; i < 3; ++i) {
        picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(i * 10, 5), LONG_POINT(i * 10 + 8, 30)), "t"),
                        &lens);
    }
    picture.appendGraphic(RTOP::create());
    ASSERT_NO_FAILURE();
    picture.countLenses(&lenses);
    picture.countBaseGraphics(&graphics);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(lenses, 3);
    EXPECT_EQ(graphics, 4) << "the RTOP is a graphic, not a lens";
}

// Byte 0 and byte 2 of the offline block (at 12 of the kind area),
// byte 2 zero-extended.
TEST_F(PictureQueriesTest, TheOfflineBytesAreReadFromTheKindArea) {
    const std::string text = folder_ / "offline.vtl";
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    createFromRandom(picture, TRUE, 7);
    ASSERT_NO_FAILURE();
    struct CASE {
        std::uint8_t copy;
        std::uint8_t factor;
    } cases[] = {{0, 0}, {1, 4}, {255, 255}, {0, 128}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.copy) + ", " + std::to_string(c.factor));
        const std::uint8_t block[3] = {c.copy, 0x5A, c.factor};
        picture.writeApplHeader(12, 3, block);
        ASSERT_NO_FAILURE();
        std::uint8_t copy = 0xEE;
        std::int32_t factor = -1;
        picture.hasOfflineCopy(&copy);
        picture.viewOfflineFactor(&factor);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(copy, c.copy);
        EXPECT_EQ(factor, std::int32_t{c.factor});
    }
    picture.close(FALSE);
    ASSERT_NO_FAILURE();
}

}  // namespace
