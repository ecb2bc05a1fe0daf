// The paint op: its stored body and fill source through an object file, the
// host's background colour taking the place of the fill colour, a colour of
// another model replacing the linked one, and the two roads (the tool-paint
// record of a perform, the render of a replay) painting nothing at opacity 0
// or without an interpreter, and the fill colour with preserve transparency
// keeping clear pixels clear.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/rend_params.h"
#include "engine/model/session/session.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/stored_bytes.h"

namespace {

// The op with its shape and interpreter links reachable, as a recorded copy
// or the session's perform sets them.
class LinkedPaintOp : public PAINT_OP {
public:
    using PAINT_OP::setBrushLink;
    using PAINT_OP::setStrokeShapeLink;
    ~LinkedPaintOp() override {
        setBrushLink(nullptr);
        setStrokeShapeLink(nullptr);
    }
};

class PaintOpTest : public ObjectRoundTripTest {};

// Every field this class reads, set, written and read back byte for byte;
// the fill colour comes back as a colour of its own with its value.
TEST_F(PaintOpTest, TheStoredBodyAndTheFillColourReadBackExactly) {
    auto* op = new PAINT_OP;
    auto* colour = new RGB_COLOR;
    colour->setRGB(0.25f, 0.5f, 0.75f);
    op->setLinksOwned(TRUE);
    op->setSource(colour);
    op->setModeByte(1, 6);
    op->setModeByte(2, 3);
    op->setModeByte(3, 0x2D);
    op->setFlagsWord(PAINT_OP::FLAG_CONSISTENT_OPACITY | PAINT_OP::FLAG_PRESERVE_TRANSPARENCY);
    op->setScatter(50);
    op->setSCPixelType(5);
    op->setOpacity(0.625f);
    op->setBuildUp(TRUE);
    delete colour;  // the owned copy stays
    ASSERT_NE(op->viewSource(), nullptr);
    const std::vector<std::uint8_t> written = storedBody(op);
    ASSERT_EQ(written.size(), 200u);
    // Stored offsets are the body's less the header word.
    const std::vector<std::uint8_t> fields =
        StoredBytes(200).i32(52, 6).i32(184, 50).i32(188, 5).f32(192, 0.625f).bytes();
    EXPECT_EQ(written[41], 6);
    EXPECT_EQ(written[42], 3);
    EXPECT_EQ(written[43], 0x2D);
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 52, written.begin() + 56),
              std::vector<std::uint8_t>(fields.begin() + 52, fields.begin() + 56));
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 184, written.begin() + 196),
              std::vector<std::uint8_t>(fields.begin() + 184, fields.begin() + 196));
    EXPECT_EQ(written[196], 1);

    const std::vector<std::int32_t> ids = writeObjects("paint.q418", {op});
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* read = dynamic_cast<PAINT_OP*>(object);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->viewClassId(), 20);
    EXPECT_EQ(read->viewKind(), 39);
    EXPECT_EQ(storedBody(read), written);
    EXPECT_EQ(read->viewScatter(), 50);
    EXPECT_TRUE(read->viewPreserveTransparency());
    ASSERT_NE(read->viewSource(), nullptr);
    float r = 0, g = 0, b = 0;
    read->viewSource()->getRGB(&r, &g, &b);
    EXPECT_EQ(r, 0.25f);
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(b, 0.75f);
    EXPECT_EQ(read->viewPaintEffect(), nullptr);
    // The link area (28 bytes: six links after its count word) as stored:
    // only link 5, the fill colour, names an entity; link 6, the effect, is
    // empty like the others.
    std::int32_t body_length = 0, link_count = 0, elements = 0;
    std::int16_t element_size = 0;
    file->viewEntityAttr(ids[0], &body_length, &link_count, &elements, &element_size);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(body_length, 200);
    ASSERT_EQ(link_count, 6);
    std::vector<std::int32_t> links(6, -1);
    file->viewLinks(ids[0], 1, 6, links.data());
    ASSERT_NO_FAILURE();
    const std::int32_t colour_id = read->viewSource()->viewId();
    EXPECT_GT(colour_id, 0);
    EXPECT_NE(colour_id, ids[0]);
    EXPECT_EQ(links, (std::vector<std::int32_t>{0, 0, 0, 0, colour_id, 0}));
}

// The readers of every paint-class op (the animation export's graphic
// scripts) ask through the base class: a real Paint op answers its tip
// (link 3), its opacity and its fill colour (link 5), as viewParams does.
TEST_F(PaintOpTest, TheBaseClassQueryOfThePaintParametersAnswersTheTipTheOpacityAndTheColour) {
    ELLIPSE_BRUSH tip;
    RGB_COLOR colour;
    colour.setRGB(0.2f, 0.4f, 0.6f);
    LinkedPaintOp op;
    op.setSource(&colour);
    op.setOpacity(0.375f);
    op.setBrushLink(&tip);
    BRED_OP* base = &op;
    GEOM_INTERP* brush = nullptr;
    COLOR* source = nullptr;
    float opacity = 0.0f;
    base->viewPaintParams(&brush, &opacity, &source);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(brush, &tip);
    EXPECT_EQ(opacity, 0.375f);
    EXPECT_EQ(source, &colour);
    EXPECT_EQ(source, op.viewSource());
    op.setSource(nullptr);
}

// Between two key frames the fill colour takes the colour between its
// versions; a colour alike in both leaves the op as it was.
TEST_F(PaintOpTest, KeyFramesInterpolateTheFillColour) {
    VL_PATH first_path = pathOf("paint first.pof");
    VL_PATH later_path = pathOf("paint later.pof");
    const std::int32_t id = writeKeyFramePair(
        first_path, later_path,
        [](PERS_OBJECT_FILE*) {
            auto* op = new PAINT_OP;
            op->setLinksOwned(TRUE);
            RGB_COLOR red;
            red.setRGB(1.0f, 0.0f, 0.0f);
            op->setSource(&red);
            return op;
        },
        [](PERS_OBJECT* object) { static_cast<PAINT_OP*>(object)->viewSource()->setRGB(0.0f, 0.0f, 1.0f); });
    ASSERT_NE(id, 0);
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE first(&first_path), later(&later_path);
    openKeyFrameFiles(first, later);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    first.viewObject(id, &object);
    auto* op = dynamic_cast<PAINT_OP*>(object);
    ASSERT_NE(op, nullptr);
    EXPECT_TRUE(op->interpolateObjects(&first, &later, 0.25f));
    ASSERT_NO_FAILURE();
    float r = 0, g = 0, b = 0;
    op->viewSource()->getRGB(&r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.75f);
    EXPECT_FLOAT_EQ(b, 0.25f);
    EXPECT_FALSE(op->interpolateObjects(&first, &first, 0.5f)) << "one version: nothing";
    closeKeyFrameFiles(first, later);
    EXPECT_NO_FAILURE();
}

// With flags bit 3 the host's background colour, when the host set one,
// is the fill colour whatever setSource gives, and a copy takes it; without
// the bit or without a host colour the given colour.
TEST_F(PaintOpTest, TheHostBackgroundReplacesTheFillColourOnlyWhenAskedAndSet) {
    SESSION session;
    RGB_COLOR given, host;
    given.setRGB(1.0f, 0.0f, 0.0f);
    host.setRGB(0.0f, 0.0f, 1.0f);
    const struct {
        bool flag, host_set;
        float blue;
    } cases[] = {{false, false, 0.0f}, {false, true, 0.0f}, {true, false, 0.0f}, {true, true, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flag) + " " + std::to_string(c.host_set));
        session.setHostBgColor(c.host_set ? &host : nullptr);
        PAINT_OP op;
        op.setLinksOwned(TRUE);
        op.setFlagsWord(c.flag ? PAINT_OP::FLAG_HOST_BACKGROUND : 0);
        op.setSource(&given);
        ASSERT_NO_FAILURE();
        ASSERT_NE(op.viewSource(), nullptr);
        float r = 0, g = 0, b = 0;
        op.viewSource()->getRGB(&r, &g, &b);
        EXPECT_EQ(b, c.blue);
        PAINT_OP copy;
        copy.setLinksOwned(TRUE);
        op._copyTo(&copy);
        ASSERT_NO_FAILURE();
        ASSERT_NE(copy.viewSource(), nullptr);
        copy.viewSource()->getRGB(&r, &g, &b);
        EXPECT_EQ(b, c.blue);
    }
    session.setHostBgColor(nullptr);
}

// A live op's colour of another model is replaced by the new one, never
// written over.
TEST_F(PaintOpTest, AColourOfAnotherModelReplacesTheLinkedOne) {
    RGB_COLOR red;
    red.setRGB(1.0f, 0.0f, 0.0f);
    GRAY_COLOR grey;
    grey.setGray(0.5f);
    PAINT_OP op;
    op.setSource(&red);
    op.setSource(&grey);
    EXPECT_EQ(op.viewSource(), &grey);
    float r = 0, g = 0, b = 0;
    red.getRGB(&r, &g, &b);
    EXPECT_EQ(r, 1.0f) << "the red colour was not written over";
    op.setSource(nullptr);
}

// The two roads on a picture of clear and opaque columns.
constexpr std::int32_t OP_W = 40, OP_H = 24;

class PaintOpRoadTest : public ObjectRoundTripTest {
protected:
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        before_ = opaquePixels(static_cast<std::size_t>(OP_W) * OP_H, 9);
        for (std::size_t i = 0; i < before_.size(); i += 8) before_[i] = before_[i + 1] = before_[i + 2] = before_[i + 3] = 0;
        colour_.setRGB(0.1f, 0.7f, 0.3f);
    }
    // The pixels the op paints with the settings, by the record road (the
    // op's _acqData, _perform, _releaseData on the session's current
    // picture) or the replay road.
    std::vector<std::uint8_t> painted(bool record_road, float opacity, bool with_interp, bool preserve,
                                      long scatter = 0) {
        SESSION session;
        PICTURE picture(OP_W, OP_H);
        StorePtr target = storeOf(OP_W, OP_H, RGBA8, before_);
        picture.setDisplayStore(target.get());
        picture.setReplayBBox(BBOX(0, 0, OP_W - 1, OP_H - 1));
        session.setCurrentPicture(&picture);
        FILL_INTERP fill;
        std::unique_ptr<RECTANGLE> rect(RECTANGLE::create(LONG_POINT(3, 2), LONG_POINT(33, 20)));
        {
            LinkedPaintOp op;
            op.setSource(&colour_);
            op.setOpacity(opacity);
            op.setFlagsWord(preserve ? PAINT_OP::FLAG_PRESERVE_TRANSPARENCY : 0);
            op.setStrokeShapeLink(rect.get());
            op.setBrushLink(with_interp ? &fill : nullptr);
            op.setScatter(scatter);
            if (record_road) {
                op.setPicture(&picture);
                op._acqData();
                EXPECT_EQ(op.viewPaintRecord() != nullptr, true);
                if (op.viewPaintRecord()) {
                    EXPECT_EQ(op.viewPaintRecord()->preserve_alpha, preserve ? 1 : 0);
                }
                op._perform();
                op._releaseData();
                EXPECT_EQ(op.viewPaintRecord(), nullptr);
            } else {
                op.replayOn(&picture);
            }
            EXPECT_FALSE(statusFailed()) << statusMessage();
            op.setSource(nullptr);
        }
        session.setCurrentPicture(nullptr);
        std::vector<std::uint8_t> out = pixelsOf(target.get(), RGBA8, BBOX(0, 0, OP_W - 1, OP_H - 1));
        picture.setDisplayStore(nullptr);
        return out;
    }

    std::vector<std::uint8_t> before_;
    RGB_COLOR colour_;
};

TEST_F(PaintOpRoadTest, BothRoadsPaintTheSamePixelsAndNothingWithoutOpacityOrInterpreter) {
    std::uint8_t* value = nullptr;
    colour_.viewValue(RGBA8, &value);
    ASSERT_NE(value, nullptr);
    for (bool record_road : {true, false}) {
        SCOPED_TRACE(record_road ? "record road" : "replay road");
        EXPECT_EQ(painted(record_road, 0.0f, true, false), before_) << "opacity 0";
        EXPECT_EQ(painted(record_road, 1.0f, false, false), before_) << "no interpreter";
        const std::vector<std::uint8_t> plain = painted(record_road, 1.0f, true, false);
        const std::vector<std::uint8_t> kept = painted(record_road, 1.0f, true, true);
        // The scatter is a tip's: the fill interpreter paints the same.
        EXPECT_EQ(painted(record_road, 1.0f, true, false, 80), plain) << "scattered fill";
        for (std::int32_t y = 0; y < OP_H; ++y) {
            for (std::int32_t x = 0; x < OP_W; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * OP_W + x) * 4;
                const bool inside = x >= 3 && x < 33 && y >= 2 && y < 20;
                const bool clear = x % 2 == 0;
                const std::vector<std::uint8_t> was(before_.begin() + at, before_.begin() + at + 4);
                const std::vector<std::uint8_t> fill(value, value + 4);
                SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
                ASSERT_EQ(std::vector<std::uint8_t>(plain.begin() + at, plain.begin() + at + 4), inside ? fill : was);
                ASSERT_EQ(std::vector<std::uint8_t>(kept.begin() + at, kept.begin() + at + 4),
                          inside && !clear ? fill : was);
            }
        }
    }
}

// The scatter percentage reaches a tip for the length of a perform only
// (a recorded copy hands it over at once), and is 0 again after it.
TEST_F(PaintOpRoadTest, TheScatterReachesATipOnlyWhileAPerformRuns) {
    SESSION session;
    PICTURE picture(OP_W, OP_H);
    StorePtr target = storeOf(OP_W, OP_H, RGBA8, before_);
    picture.setDisplayStore(target.get());
    picture.setReplayBBox(BBOX(0, 0, OP_W - 1, OP_H - 1));
    session.setCurrentPicture(&picture);
    ELLIPSE_BRUSH tip;
    tip.setTipSize(5.0f, 5.0f);
    const FLOAT_POINT points[2] = {FLOAT_POINT(4, 4), FLOAT_POINT(30, 18)};
    std::unique_ptr<POLYSTR> stroke(POLYSTR::create(FALSE, points, 2));
    {
        LinkedPaintOp op;
        op.setSource(&colour_);
        op.setStrokeShapeLink(stroke.get());
        op.setBrushLink(&tip);
        op.setScatter(50);
        EXPECT_EQ(op.viewScatter(), 50);
        EXPECT_EQ(tip.viewScatter(), 0) << "a live op keeps it until it performs";
        op.setPicture(&picture);
        op._acqData();
        op._perform();
        EXPECT_EQ(tip.viewScatter(), 50) << "during the perform";
        op._releaseData();
        EXPECT_EQ(tip.viewScatter(), 0) << "after it";
        EXPECT_NO_FAILURE();
        op.setSource(nullptr);
        op.setLinksOwned(TRUE);
        op.setScatter(30);
        EXPECT_EQ(tip.viewScatter(), 30) << "a recorded copy hands it over at once";
        tip.setScatter(0);
        op.setLinksOwned(FALSE);
    }
    session.setCurrentPicture(nullptr);
    picture.setDisplayStore(nullptr);
}

}  // namespace
