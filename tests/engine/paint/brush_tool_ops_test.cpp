// The line tool, paint-source and erase operations: their bodies and links
// through an object file, byte for byte; the paint source painting the host's
// background image at its own coordinates (and the fill colour exactly as a
// paint op without it); the line tool taking the session's line and line
// brush and the colour of the moment, and letting both go; the erase op's
// page versions by road and its background colour of the moment.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/paint/erase_op.h"
#include "engine/paint/line_tool_op.h"
#include "engine/paint/paint_source_op.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "support/object_round_trip.h"
#include "support/paint_reference.h"
#include "support/picture_pixels.h"
#include "support/stored_bytes.h"

namespace {

template <class OP>
class LinkedToolOp : public OP {
public:
    using OP::setBrushLink;
    using OP::setStrokeShapeLink;
    ~LinkedToolOp() override {
        setBrushLink(nullptr);
        setStrokeShapeLink(nullptr);
    }
};

class BrushToolOpsTest : public ObjectRoundTripTest {};

// Equal within one per channel: a partly opaque raster or colour pass takes
// the picture's kernel form for consistent opacity, whose rounding differs
// from the plain form the reference takes by at most one (a raster source
// blended at partial opacity, rounded twice, by at most two: the tolerance).
::testing::AssertionResult withinOne(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want,
                                     int tolerance = 1) {
    if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (std::abs(int(got[i]) - int(want[i])) > tolerance)
            return ::testing::AssertionFailure() << "byte " << i << ": " << int(got[i]) << " vs " << int(want[i]);
    }
    return ::testing::AssertionSuccess();
}
// Each op written with its links and read back: class, kind, the whole
// stored body equal, the fields at their offsets, the colour links' values.
TEST_F(BrushToolOpsTest, TheThreeOpsReadBackTheirBodiesAndLinks) {
    auto* source = new PAINT_SOURCE_OP;
    auto* line = new LINE_TOOL_OP;
    auto* erase = new ERASE_OP;
    auto* erase_plain = new ERASE_OP;
    RGB_COLOR colour;
    colour.setRGB(0.25f, 0.5f, 0.75f);
    for (PAINT_OP* op : {static_cast<PAINT_OP*>(source), static_cast<PAINT_OP*>(line)}) {
        op->setLinksOwned(TRUE);
        op->setSource(&colour);
        op->setOpacity(0.625f);
    }
    source->setSourceChoice(3);
    erase->setLinksOwned(TRUE);
    {
        // A recorded copy's colour: copied in from a live op that lent it.
        ERASE_OP live;
        live._acqData();
        ASSERT_NE(live.viewEraseColor(), nullptr) << "the session's background colour is lent";
        COLOR* lent = live.viewEraseColor();
        lent->copyTo(&colour);
        live.copyTo(erase);
        ASSERT_NO_FAILURE();
        EXPECT_NE(erase->viewEraseColor(), lent) << "a recorded copy keeps a duplicate";
        live._releaseData();
        EXPECT_EQ(live.viewEraseColor(), nullptr);
    }
    erase->setEraseToOriginal(1);
    erase->setEraseToBackground(1);
    erase->setOpacity(0.5f);
    EXPECT_EQ(source->viewFlagsWord() & PAINT_OP::FLAG_HOST_BACKGROUND, PAINT_OP::FLAG_HOST_BACKGROUND);
    EXPECT_EQ(source->viewSourceChoice(), 3);
    EXPECT_EQ(PAINT_SOURCE_OP().viewSourceChoice(), 0) << "a new op chooses the host background";
    EXPECT_EQ(erase_plain->viewEraseToOriginal(), 0);
    EXPECT_EQ(erase_plain->viewEraseToBackground(), 0);
    EXPECT_EQ(erase_plain->viewRestoreMode(), 0);

    const std::vector<std::vector<std::uint8_t>> written = {storedBody(source), storedBody(line), storedBody(erase),
                                                            storedBody(erase_plain)};
    const std::vector<std::int32_t> ids = writeObjects("brush tool ops.q418", {source, line, erase, erase_plain});
    PERS_OBJECT_FILE* file = reopen();
    const struct {
        Otype class_id;
        std::int16_t kind;
        std::size_t body;
        std::int32_t links;
    } want[] = {{321, 105, 204, 6}, {250, 88, 200, 6}, {19, 1, 204, 5}, {19, 1, 204, 5}};
    std::vector<PERS_OBJECT*> loaded;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        PERS_OBJECT* object = nullptr;
        file->viewObject(ids[i], &object);
        ASSERT_NO_FAILURE();
        ASSERT_NE(object, nullptr);
        auto* op = dynamic_cast<BRED_OP*>(object);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(object->viewClassId(), want[i].class_id);
        EXPECT_EQ(op->viewKind(), want[i].kind);
        EXPECT_EQ(storedBody(object).size(), want[i].body);
        EXPECT_EQ(object->viewLinkSlotCount(), want[i].links);
        EXPECT_EQ(storedBody(object), written[i]);
        loaded.push_back(object);
    }
    // The fields at their stored offsets (the body's less the header word).
    EXPECT_EQ(std::vector<std::uint8_t>(written[0].begin() + 200, written[0].end()), StoredBytes(4).i32(0, 3).bytes());
    EXPECT_EQ(std::vector<std::uint8_t>(written[0].begin() + 192, written[0].begin() + 196),
              StoredBytes(4).f32(0, 0.625f).bytes());
    EXPECT_EQ(written[0][52] & 8, 8);
    EXPECT_EQ(std::vector<std::uint8_t>(written[2].begin() + 200, written[2].end()),
              (std::vector<std::uint8_t>{1, 1, 0, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(written[3].begin() + 200, written[3].end()),
              (std::vector<std::uint8_t>{0, 0, 0, 0}));
    for (int i : {0, 1}) {
        COLOR* read = static_cast<PAINT_OP*>(loaded[static_cast<std::size_t>(i)])->viewSource();
        ASSERT_NE(read, nullptr);
        float r = 0, g = 0, b = 0;
        read->getRGB(&r, &g, &b);
        EXPECT_EQ(std::vector<float>({r, g, b}), std::vector<float>({0.25f, 0.5f, 0.75f}));
    }
    auto* read_erase = static_cast<ERASE_OP*>(loaded[2]);
    ASSERT_NE(read_erase->viewEraseColor(), nullptr);
    EXPECT_TRUE(read_erase->viewEraseColor()->isEqual(&colour));
    EXPECT_EQ(static_cast<ERASE_OP*>(loaded[3])->viewEraseColor(), nullptr);
    EXPECT_EQ(static_cast<PAINT_SOURCE_OP*>(loaded[0])->viewSourceChoice(), 3);
}

// Equivalence follows the choice and the erase modes; a copy takes them.
TEST_F(BrushToolOpsTest, CopiesCarryTheChoiceAndTheEraseModes) {
    PAINT_SOURCE_OP a, b;
    EXPECT_TRUE(a.isEquivalent(&b));
    b.setSourceChoice(2);
    EXPECT_FALSE(a.isEquivalent(&b)) << "they paint the same pixels, but are not the same op";
    b.copyTo(&a);
    EXPECT_EQ(a.viewSourceChoice(), 2);
    EXPECT_TRUE(a.isEquivalent(&b));
    PAINT_OP plain;
    EXPECT_FALSE(a.isEquivalent(&plain));

    ERASE_OP e, f;
    EXPECT_TRUE(e.isEquivalent(&f));
    for (int which : {0, 1}) {
        ERASE_OP g;
        (which ? g.setEraseToBackground(1) : g.setEraseToOriginal(1));
        EXPECT_FALSE(e.isEquivalent(&g)) << which;
    }
    f.setEraseToOriginal(1);
    f.updateRestoreMode();
    EXPECT_EQ(f.viewRestoreMode(), 4);
    f.copyTo(&e);
    EXPECT_EQ(e.viewEraseToOriginal(), 1);
    EXPECT_EQ(e.viewRestoreMode(), 4);
    BRED_OP* made = nullptr;
    Boolean is_new = FALSE;
    f.duplicate(nullptr, &made, &is_new);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> copy(made);
    ASSERT_NE(dynamic_cast<ERASE_OP*>(made), nullptr);
    EXPECT_TRUE(f.isEquivalent(made));
    for (BRED_OP* op : {static_cast<BRED_OP*>(&a), static_cast<BRED_OP*>(&plain)}) {
        BRED_OP* dup = nullptr;
        op->duplicate(nullptr, &dup, &is_new);
        ASSERT_NO_FAILURE();
        std::unique_ptr<BRED_OP> held(dup);
        EXPECT_EQ(dup->viewClassId(), op->viewClassId());
    }
}

constexpr std::int32_t SRC_W = 36, SRC_H = 28;

class PaintSourceRoadTest : public ObjectRoundTripTest {
protected:
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        before_ = opaquePixels(static_cast<std::size_t>(SRC_W) * SRC_H, 21);
        host_ = opaquePixels(static_cast<std::size_t>(SRC_W) * SRC_H, 22);
        colour_.setRGB(0.9f, 0.2f, 0.4f);
        for (std::int32_t y = 0; y < SRC_H; ++y)
            for (std::int32_t x = 0; x < SRC_W; ++x) cov_.push_back(x >= 5 && x < 29 && y >= 4 && y < 23 ? 255 : 0);
    }
    // The op's replay over the picture's pixels; the host's store in slot 0
    // when asked.
    template <class OP>
    std::vector<std::uint8_t> replayed(bool with_store, Boolean flag, float opacity, std::int32_t choice = 0) {
        PICTURE picture(SRC_W, SRC_H);
        StorePtr target = storeOf(SRC_W, SRC_H, RGBA8, before_);
        StorePtr host = storeOf(SRC_W, SRC_H, RGBA8, host_);
        // Other stores in the other slots: the choice never reaches them.
        StorePtr others = storeOf(SRC_W, SRC_H, RGBA8, opaquePixels(static_cast<std::size_t>(SRC_W) * SRC_H, 23));
        picture.setDisplayStore(target.get());
        picture.setReplayBBox(BBOX(0, 0, SRC_W - 1, SRC_H - 1));
        session_->setSlot(0, with_store ? host.get() : nullptr);
        for (int slot = 1; slot <= 3; ++slot) session_->setSlot(slot, others.get());
        session_->setUseBackgroundFlag(flag);
        FILL_INTERP fill;
        std::unique_ptr<RECTANGLE> rect(RECTANGLE::create(LONG_POINT(5, 4), LONG_POINT(29, 23)));
        {
            LinkedToolOp<OP> op;
            if constexpr (std::is_same_v<OP, PAINT_SOURCE_OP>) op.setSourceChoice(choice);
            op.setSource(&colour_);
            op.setOpacity(opacity);
            op.setStrokeShapeLink(rect.get());
            op.setBrushLink(&fill);
            op.replayOn(&picture);
            EXPECT_NO_FAILURE();
            op.setSource(nullptr);
        }
        for (int slot = 0; slot <= 3; ++slot) session_->setSlot(slot, nullptr);
        session_->setUseBackgroundFlag(TRUE);
        std::vector<std::uint8_t> out = pixelsOf(target.get(), RGBA8, BBOX(0, 0, SRC_W - 1, SRC_H - 1));
        picture.setDisplayStore(nullptr);
        return out;
    }

    std::vector<std::uint8_t> before_, host_, cov_;
    RGB_COLOR colour_;
};

TEST_F(PaintSourceRoadTest, TheHostBackgroundIsPaintedAtItsOwnCoordinates) {
    for (float opacity : {1.0f, 0.5f}) {
        SCOPED_TRACE(opacity);
        const std::vector<std::uint8_t> expected =
            paintedOver(before_, SRC_W, SRC_H, cov_, opacity, [&](std::int32_t x, std::int32_t y) {
                return &host_[static_cast<std::size_t>(y * SRC_W + x) * 4];
            });
        // At full opacity the background's own pixels; partly opaque, the
        // picture's consistent-opacity form over the stroke's earlier tile,
        // the plain blend within two.
        const std::vector<std::uint8_t> painted = replayed<PAINT_SOURCE_OP>(true, TRUE, opacity);
        if (opacity == 1.0f) EXPECT_EQ(painted, expected);
        else EXPECT_TRUE(withinOne(painted, expected, 2));
        // Whatever the choice, slot 0.
        for (std::int32_t choice : {1, 3}) EXPECT_EQ(replayed<PAINT_SOURCE_OP>(true, TRUE, opacity, choice), painted);
        // Without the flag or without a store: exactly a paint op's pixels.
        const std::vector<std::uint8_t> paint = replayed<PAINT_OP>(true, TRUE, opacity);
        EXPECT_NE(paint, expected);
        EXPECT_EQ(replayed<PAINT_SOURCE_OP>(true, FALSE, opacity), paint);
        EXPECT_EQ(replayed<PAINT_SOURCE_OP>(false, TRUE, opacity), paint);
    }
}

// The line tool takes the session's line, its line brush and the colour of
// the moment when a line starts, and lets both go when it ends.
TEST_F(BrushToolOpsTest, TheLineToolTakesTheSessionsLineAndBrushForOneLine) {
    PICTURE picture(SRC_W, SRC_H);
    StorePtr target = storeOf(SRC_W, SRC_H, RGBA8, opaquePixels(static_cast<std::size_t>(SRC_W) * SRC_H, 3));
    picture.setDisplayStore(target.get());
    session_->setCurrentPicture(&picture);
    auto* op = viewCachedObjectAs<LINE_TOOL_OP>("LineToolOp");
    ASSERT_NE(op, nullptr);
    GEOM_INTERP* brush = nullptr;
    session_->viewLineBrush(&brush);
    RGB_COLOR red, blue;
    red.setRGB(1, 0, 0);
    blue.setRGB(0, 0, 1);
    for (RGB_COLOR* colour : {&red, &blue}) {
        session_->setForegroundColor(colour);
        COLOR* foreground = nullptr;
        session_->viewForegroundColor(&foreground);
        for (Boolean antialias : {FALSE, TRUE}) {
            session_->setAntialias(antialias);
            op->acquireData();
            ASSERT_NO_FAILURE();
            EXPECT_EQ(op->viewStrokeShape(), viewCachedObjectAs<GEOM_COMP>("LineToolCurve"));
            EXPECT_EQ(op->viewBrush(), brush);
            EXPECT_EQ(op->viewStrokeShape()->isAntiAliased(), antialias);
            ASSERT_NE(op->viewSource(), nullptr);
            EXPECT_TRUE(op->viewSource()->isEqual(colour)) << "the foreground of the moment";
            EXPECT_EQ(op->viewSource(), foreground);
            op->releaseData();
            ASSERT_NO_FAILURE();
            EXPECT_EQ(op->viewStrokeShape(), nullptr);
            EXPECT_EQ(op->viewBrush(), nullptr);
            EXPECT_EQ(op->viewPaintRecord(), nullptr);
        }
    }
    session_->setCurrentPicture(nullptr);
    picture.setDisplayStore(nullptr);
}

// The page version the restore source reads, by road; the background colour
// of the moment painted whatever body 204 holds.
TEST_F(BrushToolOpsTest, TheEraseReadsItsPageVersionByRoadAndPaintsTheBackgroundOfTheMoment) {
    struct CASE {
        std::uint8_t original;
        std::int32_t replay, perform;
    };
    for (const CASE& c : {CASE{0, 0, 0}, CASE{1, 3, 4}}) {
        LinkedToolOp<ERASE_OP> op;
        op.setEraseToOriginal(c.original);
        op.replayOn(nullptr);
        EXPECT_EQ(op.viewRestoreMode(), c.replay);
        op.updateRestoreMode();
        EXPECT_EQ(op.viewRestoreMode(), c.perform);
    }
    const std::vector<std::uint8_t> before = opaquePixels(static_cast<std::size_t>(SRC_W) * SRC_H, 5);
    std::vector<std::uint8_t> cov;
    for (std::int32_t y = 0; y < SRC_H; ++y)
        for (std::int32_t x = 0; x < SRC_W; ++x) cov.push_back(x >= 2 && x < 20 && y >= 3 && y < 9 ? 255 : 0);
    RGB_COLOR green;
    green.setRGB(0.1f, 0.8f, 0.3f);
    session_->setBackgroundColor(&green);
    COLOR* background = nullptr;
    session_->viewBackgroundColor(&background);
    ASSERT_NE(background, nullptr);
    for (float opacity : {1.0f, 0.75f})
    for (std::uint8_t original : {0, 1}) {
        PICTURE picture(SRC_W, SRC_H);
        StorePtr target = storeOf(SRC_W, SRC_H, RGBA8, before);
        picture.setDisplayStore(target.get());
        picture.setReplayBBox(BBOX(0, 0, SRC_W - 1, SRC_H - 1));
        FILL_INTERP fill;
        std::unique_ptr<RECTANGLE> rect(RECTANGLE::create(LONG_POINT(2, 3), LONG_POINT(20, 9)));
        LinkedToolOp<ERASE_OP> op;
        op.setEraseToBackground(1);
        op.setEraseToOriginal(original);
        op.setOpacity(opacity);
        op.setStrokeShapeLink(rect.get());
        op.setBrushLink(&fill);
        op.replayOn(&picture);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(op.viewEraseColor(), nullptr) << "lent for the perform only";
        const std::vector<std::uint8_t> got = pixelsOf(target.get(), RGBA8, BBOX(0, 0, SRC_W - 1, SRC_H - 1));
        const std::vector<std::uint8_t> want = paintedWithColour(before, SRC_W, SRC_H, cov, opacity, background);
        if (opacity == 1.0f) EXPECT_EQ(got, want);
        else EXPECT_TRUE(withinOne(got, want));
        picture.setDisplayStore(nullptr);
    }
}

}  // namespace
