// The road from the picture: a two-keyframe animation of a lens that moves
// and fades, written by PICTURE::generateIntermediaScripts into a real movie
// and saved; the file has the frame protocol's tag order and one ShowFrame
// per frame, and yaswfp reads it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/formats/flash/flash_movie.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "support/opacity_spread_maker.h"
#include "support/undo_walk.h"
#include "swf_test_tools.h"

namespace {

class FlashPictureRoadTest : public PictureOnFileTest {
protected:
    static void save(PICTURE& picture) {
        picture.revertToCurrent(TRUE);
        EXPECT_NO_FAILURE();
    }
    static void keyframe(PICTURE& picture, const char* name, std::int32_t count) {
        picture.snapshot(name);
        picture.setCkptValue(name, count);
        EXPECT_NO_FAILURE();
        save(picture);
    }
};

TEST_F(FlashPictureRoadTest, AMovingFadingLensGivesTheFrameProtocolsTags) {
    const std::string file = folder_ / "road.vtl";
    VL_PATH path(file.c_str());
    auto picture = std::make_unique<PICTURE>(&path, 0.0);
    createFromRandom(*picture, TRUE, 9);
    ASSERT_NO_FAILURE();
    LENS* lens = nullptr;
    picture->addLens(REGION::create(RECTANGLE::create(LONG_POINT(10, 5), LONG_POINT(30, 25)), "test"), &lens);
    ASSERT_NO_FAILURE();
    ASSERT_NE(lens, nullptr);
    picture->noteLensAdded(lens);
    REGION* region = lens->viewRegion();
    region->setLinkAt(REGION::SPREAD_LINK, makeOpacitySpread(OPACITY_SPREAD::UNIFORM_CLASS_ID, 0, 255));
    ASSERT_NO_FAILURE();
    OPACITY_SPREAD* spread = region->viewOpacitySpread();
    ASSERT_NE(spread, nullptr);
    picture->writeObject(region);
    picture->writeObject(spread);
    save(*picture);
    keyframe(*picture, "A", 2);
    // B: moved 12 pixels right, half as opaque.
    region->moveBy(FLOAT_POINT(12.0f, 0.0f));
    lens->invalidateBoxes();
    spread->setOpacity(0.5f, 0.5f);
    picture->writeObject(region);
    picture->writeObject(region->viewShape());
    picture->writeObject(spread);
    save(*picture);
    keyframe(*picture, "B", 0);
    ASSERT_NO_FAILURE();

    const std::string swf = folder_ / "road.swf";
    SWF_FLASH_MOVIE movie(swf.c_str(), W, H, 12);
    picture->setScriptBackground(&movie);
    ASSERT_NO_FAILURE();
    picture->generateIntermediaScripts(&movie, "A", "B", 2, 0, FALSE);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(movie.save());
    ASSERT_NO_FAILURE();

    const std::vector<SWF_TAG_BYTES> tags = tagsOf(fileBytes(swf));
    // The background picture; the lens defined and placed in the first
    // frame, moved in the two others; End.
    ASSERT_EQ(codesOf(tags), (std::vector<std::uint32_t>{21, 32, 26, 32, 26, 1, 26, 1, 26, 1, 0}));
    const std::vector<std::string> lines = yaswfpSummary(swf);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 19), " 0 1400 0 1000 12 3") << lines[0];
    EXPECT_EQ(lines[3], "PlaceObject2 - 1 2 - -");
    EXPECT_EQ(lines[4].substr(0, 15), "DefineShape3 3 ");
    EXPECT_EQ(lines[5].substr(0, 26), "PlaceObject2 - 2 3 matrix ");
    EXPECT_EQ(lines[7], "PlaceObject2 move 2 - matrix cxform") << "moved and faded";
    EXPECT_EQ(lines[9], "PlaceObject2 move 2 - matrix cxform");
    int shows = 0;
    for (const std::string& line : lines) shows += line == "ShowFrame";
    EXPECT_EQ(shows, 3);
    picture->shiftToLatestSnapshot(FALSE);
    picture->close(FALSE);
}

}  // namespace
