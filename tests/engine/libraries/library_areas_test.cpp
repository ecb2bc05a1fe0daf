// The library areas the layout op reads, in their registered form: animation
// sizes and lens-file boxes by path, an unknown path or kind refused, and the
// layout op's scale and offset through the session for the worked examples.
#include <gtest/gtest.h>

#include <memory>

#include "engine/libraries/media/library_areas.h"
#include "engine/model/ops/layout_op.h"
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
    LIBRARY_AREAS areas_;
};

TEST_F(LibraryAreasTest, AreasByPathAndKind) {
    areas_.setAnimationSize("walk.anim", 300, 200);
    areas_.setLensFileBox("glow.lens", BBOX(20, 10, 109, 59));
    struct Case {
        const char* path;
        std::int16_t kind;
        bool found;
        FLOAT_BBOX area;
    };
    const Case cases[] = {
        {"walk.anim", LIBRARY_KIND_ANIMATION, true, FLOAT_BBOX(0, 0, 300, 200)},
        {"glow.lens", LIBRARY_KIND_LENS_FILE, true, FLOAT_BBOX(20, 10, 109, 59)},
        {"walk.anim", LIBRARY_KIND_LENS_FILE, false, {}},
        {"other", LIBRARY_KIND_ANIMATION, false, {}},
        {nullptr, LIBRARY_KIND_ANIMATION, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "null");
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
    areas_.setAnimationSize("walk.anim", 64, 48);  // the last one wins
    FLOAT_BBOX area;
    areas_.viewLibraryArea("walk.anim", LIBRARY_KIND_ANIMATION, &area);
    EXPECT_EQ(area, FLOAT_BBOX(0, 0, 64, 48));
    areas_.forget("walk.anim");
    areas_.viewLibraryArea("walk.anim", LIBRARY_KIND_ANIMATION, &area);
    EXPECT_EQ(statusCode(), LIBRARY_AREAS_UNREADABLE);
    clearError();
}

// The layout op reads them through the session: an animation of 300 x 200
// on a 640 x 480 picture lands at (170, 140) at scale 1; one of 1000 x 500 on
// 400 x 400 is shrunk to 400 x 200 and centred; a lens file inside the
// picture keeps scale 1 and the caller's offset.
TEST_F(LibraryAreasTest, TheLayoutOpsScaleAndOffsetThroughTheSession) {
    session_->setLibraryAreaService(&areas_);
    areas_.setAnimationSize("walk.anim", 300, 200);
    areas_.setAnimationSize("wide.anim", 1000, 500);
    areas_.setLensFileBox("glow.lens", BBOX(20, 10, 109, 59));
    struct Case {
        std::int32_t w, h;
        const char* path;
        std::int16_t kind;
        float scale;
        FLOAT_POINT offset;
    };
    const Case cases[] = {
        {640, 480, "walk.anim", LIBRARY_KIND_ANIMATION, 1.0f, FLOAT_POINT(170, 140)},
        {400, 400, "wide.anim", LIBRARY_KIND_ANIMATION, 0.4f, FLOAT_POINT(0, 100)},
        {640, 480, "glow.lens", LIBRARY_KIND_LENS_FILE, 1.0f, FLOAT_POINT(-1, -1)},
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
