// A region in an exported Flash movie, over two key-frame versions of a
// stored region whose shape moved: the change bit its preparation sets, the
// in-between matrix a later frame sends, and the uniform opacity.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry/spreads/opacity_spread.h"
#include "support/opacity_spread_maker.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/pixels/color/color.h"
#include "support/object_round_trip.h"

namespace {

// A record that keeps the matrices it is handed.
struct MatrixRecord : FLASH_SHAPE {
    void setColor(float, float, float) override {}
    void setMatrix(const float m[3][3]) override {
        std::vector<float> copy;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) copy.push_back(m[r][c]);
        matrices.push_back(copy);
    }
    std::vector<std::vector<float>> matrices;
};

class RegionScriptTest : public ObjectRoundTripTest {};

TEST_F(RegionScriptTest, AMovedShapeMarksItsRecordAndSendsTheInBetweenMatrix) {
    VL_PATH first_path = pathOf("first.pof");
    VL_PATH later_path = pathOf("later.pof");
    const std::int32_t id = writeKeyFramePair(
        first_path, later_path,
        [](PERS_OBJECT_FILE*) { return REGION::create(RECTANGLE::create(LONG_POINT(20, 10), LONG_POINT(60, 30)), "test"); },
        [](PERS_OBJECT* object) { static_cast<REGION*>(object)->moveBy(FLOAT_POINT(10, 4)); });
    ASSERT_NO_FAILURE();
    ASSERT_NE(id, 0);
    PERS_OBJECT_FILE first(&first_path), later(&later_path);
    openKeyFrameFiles(first, later);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    first.viewObject(id, &object);
    auto* region = dynamic_cast<REGION*>(object);
    ASSERT_NE(region, nullptr);

    MatrixRecord record;
    EXPECT_FALSE(region->prepareScript(&record, &first, &first)) << "the same version: no change";
    EXPECT_EQ(record.flags, FLASH_SHAPE::FLAG_NEW);
    EXPECT_TRUE(region->prepareScript(&record, &first, &later));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(record.flags, FLASH_SHAPE::FLAG_NEW | FLASH_SHAPE::CHANGE_SHAPE);

    // Halfway, the shape's centre (40, 20) has gone half of (10, 4).
    record.flags = FLASH_SHAPE::CHANGE_SHAPE;
    region->updateScriptFrame(&record, &first, &later, 0.5f);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(record.matrices.size(), 1u);
    const std::vector<float> halfway = {1, 0, 45, 0, 1, 22, 0, 0, 1};
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(record.matrices[0][i], halfway[i], 0.001) << i;

    // Without the bit nothing is sent, except at t = 0 by the first-frame bit.
    record.flags = 0;
    region->updateScriptFrame(&record, &first, &later, 0.5f);
    EXPECT_EQ(record.matrices.size(), 1u);
    record.previous_flags = FLASH_SHAPE::CHANGE_SHAPE;
    region->updateScriptFrame(&record, &first, &later, 0.5f);
    EXPECT_EQ(record.matrices.size(), 1u);
    region->updateScriptFrame(&record, &first, &later, 0.0f);
    EXPECT_EQ(record.matrices.size(), 2u);

    // A spread's opacity is mixed between the key files: a spread the files
    // do not hold sends nothing.
    for (const Otype kind : {OPACITY_SPREAD::UNIFORM_CLASS_ID, OPACITY_SPREAD::LINE_CLASS_ID}) {
        std::unique_ptr<GEOM_COMP> shape(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(5, 5)));
        std::unique_ptr<REGION> plain(REGION::create(shape.get(), "test"));
        plain->setLinkAt(REGION::SPREAD_LINK, makeOpacitySpread(kind, 0, 51));
        MatrixRecord opacity;
        opacity.flags = FLASH_SHAPE::CHANGE_OPACITY;
        plain->updateScriptFrame(&opacity, &first, &later, 0.5f);
        EXPECT_FLOAT_EQ(opacity.opacity, 1.0f);
        plain.reset();
    }
    closeKeyFrameFiles(later, first);
    EXPECT_NO_FAILURE();
}

}  // namespace
