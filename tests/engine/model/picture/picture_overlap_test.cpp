// Where a graphic of the picture is covered by the graphics after it: over
// its rendered box or over the box one of its ops affects, by all the
// graphics after it or by the next few only.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "support/graphic_test.h"

namespace {

class PictureOverlapTest : public GraphicTest {
protected:
    // A lens over a wide region whose ops affect the boxes given; answers
    // the last op's copy.
    LENS* lensWith(PICTURE& picture, std::initializer_list<BBOX> boxes, BRED_OP** last = nullptr) {
        LENS* lens = nullptr;
        picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(100, 100)), "test"), &lens);
        if (!lens) return nullptr;
        for (const BBOX& box : boxes) {
            TestOpSettings settings;
            settings.box = box;
            TestOp op(settings);
            lens->addOp(&op, nullptr, last, &picture);
        }
        return lens;
    }
};

TEST_F(PictureOverlapTest, CoveredAreaOfAGraphic) {
    PICTURE picture(DISPLAY_SIDE, DISPLAY_SIDE);
    BRED_OP* corner = nullptr;
    // a renders (0, 0)-(50, 50): one op over (10, 10)-(50, 50), its last one
    // over the corner (0, 0)-(5, 5); b and c come after it.
    LENS* a = lensWith(picture, {BBOX(10, 10, 50, 50), BBOX(0, 0, 5, 5)}, &corner);
    LENS* b = lensWith(picture, {BBOX(40, 40, 60, 60)});
    LENS* c = lensWith(picture, {BBOX(0, 0, 20, 20)});
    ASSERT_TRUE(a && b && c && corner);
    struct ROW {
        const char* name;
        LENS* graphic;
        BRED_OP* op;
        std::int32_t count;
        BBOX covered;
    };
    const ROW rows[] = {
        {"by all after it", a, nullptr, 0, BBOX(0, 0, 50, 50)},
        {"by the next one", a, nullptr, 1, BBOX(40, 40, 50, 50)},
        {"by the next two", a, nullptr, 2, BBOX(0, 0, 50, 50)},
        {"over one op's box, the first cover missing it", a, corner, 0, BBOX(0, 0, 5, 5)},
        {"over one op's box, by the next one only", a, corner, 1, BBOX()},
        {"apart from the graphic after it", b, nullptr, 0, BBOX()},
        {"the last graphic", c, nullptr, 0, BBOX()},
        {"a graphic not in the picture", nullptr, nullptr, 0, BBOX()},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.name);
        BBOX box(1, 2, 3, 4);
        picture.viewOverlapBBox(row.graphic, row.op, row.count, &box);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        EXPECT_EQ(box, row.covered);
        if (row.covered.isEmpty()) {
            EXPECT_EQ(box, BBOX(0, 0, -1, -1)) << "the empty box";
        }
    }
}

}  // namespace
