// The library areas the layout op reads, from the files themselves: an
// animation library's stored picture size and an operation-list file's
// stored box, a missing file, a file of the other kind, a damaged one and a
// null path refused, and the layout op's scale and offset through the
// session for the worked examples.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "engine/libraries/media/library_areas.h"
#include "engine/model/ops/layout_op.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "support/session_test.h"

namespace {

class LibraryAreasTest : public SessionScratchTest {
protected:
    void TearDown() override {
        session_->setLibraryAreaService(nullptr);
        SessionScratchTest::TearDown();
    }
    // A picture file of the size, as an animation library is one.
    std::string animation(const std::string& name, std::int32_t w, std::int32_t h) {
        const std::string text = parent_.path() + name;
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.create(w, h, RGBA8, 72.0f, nullptr);
        picture.close(FALSE);
        EXPECT_NO_FAILURE();
        return text;
    }
    // An operation-list file with its box.
    std::string lensFile(const std::string& name, const BBOX& box) {
        const std::string text = parent_.path() + name;
        VL_PATH path(text.c_str());
        OP_LIST_FILE file(&path);
        file.create();
        file.setBBox(box);
        file.commit();
        file.close(FALSE);
        EXPECT_NO_FAILURE();
        return text;
    }
    LIBRARY_AREAS areas_;
};

TEST_F(LibraryAreasTest, AreasReadFromTheFiles) {
    const std::string walk = animation("walk.anim", 300, 200);
    const std::string glow = lensFile("glow.lens", BBOX(20, 10, 109, 59));
    const std::string broken = parent_.path() + "broken.lens";
    std::ofstream(broken) << "not a file of either kind";
    const std::string missing = parent_.path() + "missing.anim";
    struct Case {
        const char* path;
        std::int16_t kind;
        bool found;
        FLOAT_BBOX area;
    };
    const Case cases[] = {
        {walk.c_str(), LIBRARY_KIND_ANIMATION, true, FLOAT_BBOX(0, 0, 300, 200)},
        {glow.c_str(), LIBRARY_KIND_LENS_FILE, true, FLOAT_BBOX(20, 10, 109, 59)},
        {walk.c_str(), LIBRARY_KIND_LENS_FILE, false, {}},
        {broken.c_str(), LIBRARY_KIND_LENS_FILE, false, {}},
        {broken.c_str(), LIBRARY_KIND_ANIMATION, false, {}},
        {missing.c_str(), LIBRARY_KIND_ANIMATION, false, {}},
        {walk.c_str(), 7, false, {}},
        {nullptr, LIBRARY_KIND_ANIMATION, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.path ? c.path : "null") << " kind " << c.kind);
        FLOAT_BBOX area(1, 2, 3, 4);
        areas_.viewLibraryArea(c.path, c.kind, &area);
        if (c.found) {
            ASSERT_FALSE(statusFailed()) << statusMessage();
            EXPECT_EQ(area, c.area);
        } else {
            EXPECT_EQ(statusCode(), LIBRARY_AREAS_UNREADABLE);
            EXPECT_STREQ(statusMessage(), "The library file cannot be read");
            EXPECT_STREQ(statusLocation(), "LIBRARY_AREAS::viewLibraryArea( )");
            clearError();
            EXPECT_EQ(area, FLOAT_BBOX(1, 2, 3, 4));
        }
    }
}

// The layout op reads them through the session: an animation of 300 x 200
// on a 640 x 480 picture lands at (170, 140) at scale 1; one of 1000 x 500 on
// 400 x 400 is shrunk to 400 x 200 and centred; a lens file inside the
// picture keeps scale 1 and the caller's offset.
TEST_F(LibraryAreasTest, TheLayoutOpsScaleAndOffsetThroughTheSession) {
    session_->setLibraryAreaService(&areas_);
    const std::string walk = animation("walk.anim", 300, 200);
    const std::string wide = animation("wide.anim", 1000, 500);
    const std::string glow = lensFile("glow.lens", BBOX(20, 10, 109, 59));
    struct Case {
        std::int32_t w, h;
        const char* path;
        std::int16_t kind;
        float scale;
        FLOAT_POINT offset;
    };
    const Case cases[] = {
        {640, 480, walk.c_str(), LIBRARY_KIND_ANIMATION, 1.0f, FLOAT_POINT(170, 140)},
        {400, 400, wide.c_str(), LIBRARY_KIND_ANIMATION, 0.4f, FLOAT_POINT(0, 100)},
        {640, 480, glow.c_str(), LIBRARY_KIND_LENS_FILE, 1.0f, FLOAT_POINT(-1, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto picture = std::make_unique<PICTURE>(c.w, c.h);
        LAYOUT_OP op;
        float sx = 0, sy = 0;
        FLOAT_POINT offset(-1, -1);
        FLOAT_BBOX library;
        op.viewScaleOffset(picture.get(), c.path, c.kind, &sx, &sy, &offset, &library);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        EXPECT_FLOAT_EQ(sx, c.scale);
        EXPECT_FLOAT_EQ(sy, c.scale);
        EXPECT_EQ(offset.x, c.offset.x);
        EXPECT_EQ(offset.y, c.offset.y);
    }
}

}  // namespace
