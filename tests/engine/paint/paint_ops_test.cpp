// The fill ops in their stored layouts: what a new op holds and what a file
// gives back, the fill source a live op borrows and a recorded copy owns,
// and the pattern fill painting a lent pattern repeated over the plane.
#include "engine/paint/paint_ops.h"

#include <memory>
#include <vector>

#include "engine/geometry/base/geom_interp.h"
#include "engine/paint/border_fill_op.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/golden_image.h"
#include "support/object_round_trip.h"
#include "support/paint_reference.h"
#include "support/picture_pixels.h"
#include "support/stored_bytes.h"

namespace {

class PaintOpsTest : public ObjectRoundTripTest {};

// A new op of each class, written and read back: class, kind and the stored
// fields at their offsets; the border's fill style is the class's own on
// load, whatever was stored.
TEST_F(PaintOpsTest, EachFillOpReadsBackItsLayout) {
    auto* paint = new PAINT_OP;
    auto* border = new BORDER_FILL_OP;
    auto* fresh_border = new BORDER_FILL_OP;
    auto* pattern = new PATTERN_OP;
    border->setParameters(1.5f, 4.0f, -2.0f, 3, 7);
    pattern->setTileMethod(3);
    const std::vector<std::int32_t> ids = writeObjects("fills.q418", {paint, border, fresh_border, pattern});
    PERS_OBJECT_FILE* file = reopen();
    const struct {
        Otype class_id;
        std::int16_t kind;
        std::size_t body;
    } want[] = {{20, 39, 200}, {249, 89, 216}, {249, 89, 216}, {132, 38, 208}};
    std::vector<PERS_OBJECT*> loaded;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        PERS_OBJECT* object = nullptr;
        file->viewObject(ids[i], &object);
        ASSERT_NO_FAILURE();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->viewClassId(), want[i].class_id);
        auto* op = dynamic_cast<PAINT_OP*>(object);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->viewKind(), want[i].kind);
        EXPECT_EQ(storedBody(op).size(), want[i].body);
        float opacity = 0.0f;
        op->viewOpacity(&opacity);
        EXPECT_EQ(opacity, 1.0f);
        EXPECT_EQ(op->viewSource(), nullptr);
        loaded.push_back(object);
    }
    const std::vector<std::uint8_t> stored = storedBody(loaded[1]);
    const std::vector<std::uint8_t> golden =
        StoredBytes(216).f32(200, 1.5f).f32(204, 4.0f).f32(208, -2.0f).i16(212, 3).bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(stored.begin() + 200, stored.end()),
              std::vector<std::uint8_t>(golden.begin() + 200, golden.end()))
        << "the fill style byte reads 0 for a border fill";
    auto* fresh = dynamic_cast<BORDER_FILL_OP*>(loaded[2]);
    EXPECT_EQ(fresh->viewInnerWidth(), 0.0f);
    EXPECT_EQ(fresh->viewOuterWidth(), 3.0f);
    EXPECT_EQ(fresh->viewCenterOffset(), 0.0f);
    EXPECT_EQ(fresh->viewSoftEdge(), 0);
    auto* read_pattern = dynamic_cast<PATTERN_OP*>(loaded[3]);
    EXPECT_EQ(read_pattern->viewTileMethod(), 3);
    EXPECT_EQ(read_pattern->viewCompressionLevel(), 0);
    EXPECT_TRUE(read_pattern->viewAcquireFlag());
}

// A live op borrows its fill source; a recorded copy keeps a duplicate; a
// colour of another model replaces the one a copy holds. The sanitizer
// judges who deletes what.
TEST_F(PaintOpsTest, ALiveOpBorrowsItsFillSourceAndARecordedCopyOwnsADuplicate) {
    RGB_COLOR red;
    red.setRGB(1.0f, 0.0f, 0.0f);
    {
        PAINT_OP live;
        live.setSource(&red);
        EXPECT_EQ(live.viewSource(), &red);
        BRED_OP* made = nullptr;
        Boolean is_new = FALSE;
        live.duplicate(nullptr, &made, &is_new);
        ASSERT_NO_FAILURE();
        std::unique_ptr<BRED_OP> copy_owner(made);
        auto* copy = dynamic_cast<PAINT_OP*>(made);
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->viewLinksOwned());
        ASSERT_NE(copy->viewSource(), nullptr);
        EXPECT_NE(copy->viewSource(), &red);
        EXPECT_TRUE(copy->viewSource()->isEqual(&red));
        GRAY_COLOR grey;
        grey.setGray(0.5f);
        copy->setSource(&grey);
        ASSERT_NO_FAILURE();
        ASSERT_NE(copy->viewSource(), nullptr);
        EXPECT_NE(copy->viewSource(), &grey);
        EXPECT_EQ(copy->viewSource()->viewModel(), grey.viewModel());
        live.setSource(nullptr);
    }
    float r = 0, g = 0, b = 0;
    red.getRGB(&r, &g, &b);
    EXPECT_EQ(r, 1.0f);
}

// A lent pattern repeats over the whole plane (its pixel (X, Y) at
// (X + W c, Y + H r)) and is painted through the shape at the op's opacity.
TEST_F(PaintOpsTest, APatternFillRepeatsTheLentPatternThroughTheShape) {
    constexpr std::int32_t PW = 40, PH = 30, TW = 3, TH = 2;
    std::vector<std::uint8_t> before = randomBytes(static_cast<std::size_t>(PW) * PH * 4, 11);
    for (std::size_t i = 0; i < before.size(); i += 4) before[i] = 255;
    std::vector<std::uint8_t> tile = randomBytes(static_cast<std::size_t>(TW) * TH * 4, 12);
    for (std::size_t i = 0; i < tile.size(); i += 4) tile[i] = 255;
    StorePtr display = storeOf(PW, PH, RGBA8, before);
    StorePtr pattern_store = storeOf(TW, TH, RGBA8, tile);
    PICTURE picture(PW, PH);
    picture.setDisplayStore(display.get());
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(5, 4), LONG_POINT(33, 25)));
    FILL_INTERP fill;
    for (float opacity : {1.0f, 0.4f}) {
        SCOPED_TRACE(opacity);
        display->putPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(before.data()), FALSE);
        PATTERN_OP op;
        op.setAcquireFlag(FALSE);
        op.setPatternStore(pattern_store.get());
        op.setOpacity(opacity);
        op.setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, shape.get());
        op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &fill);
        op.replayOn(&picture);
        op.setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, nullptr);
        op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
        op.setPatternStore(nullptr);
        ASSERT_NO_FAILURE();
        std::vector<std::uint8_t> cov(static_cast<std::size_t>(PW) * PH, 0);
        std::unique_ptr<PIX_VEC_LIST> list;
        fill.setShape(shape.get());
        ASSERT_TRUE(PICTURE::interpreterCoverage(&fill, BBOX(0, 0, PW - 1, PH - 1), cov.data(), list, "test"));
        const std::vector<std::uint8_t> want = paintedOver(before, PW, PH, cov, opacity, [&](std::int32_t x, std::int32_t y) {
            return &tile[static_cast<std::size_t>(((y % TH) * TW + x % TW) * 4)];
        });
        std::vector<std::uint8_t> got(want.size());
        display->copyToPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(got.data()), TRUE);
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), PW, PH, 4), GOLDEN_VIEW::of(want.data(), PW, PH, 4), 2,
                                "pattern_fill"));
    }
}

}  // namespace
