// The border fill over a lens of a picture: the band's rows and columns
// against the edges the widths give (a table), the silent refusal of an
// inner edge beyond the outer one, the cached band kept when both edges
// stay, the first of two selected lenses only, the mask-out message, the
// anchors that move a recorded border, the soft edge's scaling table, the
// four-point forms that change nothing, and the op's body and anchors
// through an object file byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/paint/border_fill_op.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_service_fakes.h"
#include "support/stored_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int BW = 60, BH = 50;
// The lens: the rectangle from (15, 12) to (40, 32), covering the pixels 15
// to 39 across and 12 to 31 down.
constexpr int LEFT = 15, TOP = 12, RIGHT = 40, BOTTOM = 32;
constexpr int MID_X = 27, MID_Y = 22;

class BorderFillOpTest : public ObjectRoundTripTest {
protected:
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        session_->setMessageService(&messages_box_);
        before_ = opaquePixels(std::size_t(BW) * BH, 5);
        display_ = storeOf(BW, BH, RGBA8, before_);
        picture_ = std::make_unique<PICTURE>(BW, BH);
        picture_->setDisplayStore(display_.get());
        session_->setCurrentPicture(picture_.get());
        lens_ = addLens(LEFT, TOP, RIGHT, BOTTOM);
        red_.setRGB(1.0f, 0.0f, 0.0f);
        op_ = std::make_unique<BORDER_FILL_OP>();
        op_->setSource(&red_);
        op_->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &fill_);
        op_->setPicture(picture_.get());
    }
    void TearDown() override {
        op_->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
        op_->setSource(nullptr);
        op_.reset();
        session_->setCurrentPicture(nullptr);
        picture_.reset();
        display_.reset();
        session_->setMessageService(nullptr);
        ObjectRoundTripTest::TearDown();
    }
    LENS* addLens(int l, int t, int r, int b) {
        REGION* region = REGION::create(RECTANGLE::create(LONG_POINT(l, t), LONG_POINT(r, b)), "test");
        LENS* lens = nullptr;
        picture_->addLens(region, &lens);
        EXPECT_NO_FAILURE();
        return lens;
    }
    void select(std::initializer_list<LENS*> lenses) {
        SELECTION* selection = picture_->viewSelection();
        selection->clear(FALSE);
        for (LENS* lens : lenses) selection->addLens(lens, FALSE);
        // None: mode 0; one lens: mode 2; several: mode 4.
        EXPECT_EQ(selection->viewMode(), lenses.size() == 0   ? SELECTION_NONE
                                         : lenses.size() == 1 ? SELECTION_LENSES
                                                              : SELECTION_MIXED);
    }
    // The op performed from the user interface on the first pixels; the
    // code it left (0: none) taken.
    Bytes performFresh(Status_Code* code = nullptr) {
        display_->putPixelBuffer(RGBA8, BBOX(0, 0, BW - 1, BH - 1), reinterpret_cast<char*>(before_.data()), FALSE);
        op_->_perform();
        const Status_Code left = takeCode();
        if (code) *code = left;
        else EXPECT_EQ(left, 0);
        return pixelsOf(display_.get(), RGBA8, BBOX(0, 0, BW - 1, BH - 1));
    }
    // Every pixel as it was (the first differing one named).
    ::testing::AssertionResult untouched(const Bytes& got) const {
        if (got.size() != before_.size()) return ::testing::AssertionFailure() << "size " << got.size();
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i] != before_[i])
                return ::testing::AssertionFailure() << "pixel " << i / 4 % BW << ", " << i / 4 / BW << " byte "
                                                     << i % 4 << ": " << int(got[i]) << " not " << int(before_[i]);
        return ::testing::AssertionSuccess();
    }
    static bool isRed(const Bytes& p, int x, int y) {
        const std::uint8_t* q = &p[std::size_t(y * BW + x) * 4];
        return q[0] == 255 && q[1] == 255 && q[2] == 0 && q[3] == 0;
    }
    // The red pixels of the middle row and column, as x and y lists.
    static std::vector<int> redRow(const Bytes& p) {
        std::vector<int> xs;
        for (int x = 0; x < BW; ++x)
            if (isRed(p, x, MID_Y)) xs.push_back(x);
        return xs;
    }
    static std::vector<int> redColumn(const Bytes& p) {
        std::vector<int> ys;
        for (int y = 0; y < BH; ++y)
            if (isRed(p, MID_X, y)) ys.push_back(y);
        return ys;
    }
    // The pixels from a to b (empty when b < a), then from c to d.
    static std::vector<int> runs(int a, int b, int c = 1, int d = 0) {
        std::vector<int> out;
        for (int v = a; v <= b; ++v) out.push_back(v);
        for (int v = c; v <= d; ++v) out.push_back(v);
        return out;
    }

    FakeMessageService messages_box_;
    Bytes before_;
    StorePtr display_;
    std::unique_ptr<PICTURE> picture_;
    LENS* lens_ = nullptr;
    RGB_COLOR red_;
    FILL_INTERP fill_;
    std::unique_ptr<BORDER_FILL_OP> op_;
};

// The band runs from (offset - inner) to (offset + outer) pixels from the
// lens edge, outside positive: along the middle row and column the band's
// pixels are exactly those.
TEST_F(BorderFillOpTest, TheBandLiesBetweenItsTwoEdges) {
    select({lens_});
    struct CASE {
        float inner, outer, offset;
        int in_edge, out_edge;  // the edges in whole pixels
        bool whole;             // equal edges: the area inside the contour
    };
    for (const CASE c : {CASE{0, 3, 0, 0, 3, false}, CASE{5, 2, 0, -5, 2, false}, CASE{0, 0, 2, 2, 2, true},
                         CASE{0, 0, -3, -3, -3, true}, CASE{1, 1, 1, 0, 2, false}}) {
        SCOPED_TRACE(std::to_string(c.inner) + " " + std::to_string(c.outer) + " " + std::to_string(c.offset));
        op_->setParameters(c.inner, c.outer, c.offset, 0, 0);
        const Bytes got = performFresh();
        ASSERT_NO_FAILURE();
        if (c.whole) {
            EXPECT_EQ(redRow(got), runs(LEFT - c.out_edge, RIGHT - 1 + c.out_edge));
            EXPECT_EQ(redColumn(got), runs(TOP - c.out_edge, BOTTOM - 1 + c.out_edge));
        } else {
            EXPECT_EQ(redRow(got), runs(LEFT - c.out_edge, LEFT - 1 - c.in_edge, RIGHT + c.in_edge,
                                        RIGHT - 1 + c.out_edge));
            EXPECT_EQ(redColumn(got), runs(TOP - c.out_edge, TOP - 1 - c.in_edge, BOTTOM + c.in_edge,
                                           BOTTOM - 1 + c.out_edge));
        }
        EXPECT_EQ(op_->viewBandCount(), 1);
        ASSERT_NE(op_->viewAnchors(), nullptr);
        EXPECT_EQ(op_->viewAnchors()->viewCount(), 1);
    }
    // An inner edge beyond the outer one ends silently, painting nothing.
    op_->setParameters(2.0f, -6.0f, -3.0f, 0, 0);
    Status_Code code = 0;
    EXPECT_TRUE(untouched(performFresh(&code)));
    EXPECT_EQ(code, STATUS_SILENT);
}

TEST_F(BorderFillOpTest, EdgesKeptInPlaceKeepTheCachedBand) {
    select({lens_});
    const Bytes first = performFresh();
    SHAPE_LIST* band = op_->viewBand();
    ASSERT_NE(band, nullptr);
    op_->setParameters(1.0f, 2.0f, 1.0f, 0, 0);  // edges 0 and 3 again
    EXPECT_FALSE(op_->isRebuildPending());
    EXPECT_EQ(performFresh(), first);
    EXPECT_EQ(op_->viewBand(), band) << "the same band shapes";
    op_->setParameters(1.0f, 3.0f, 1.0f, 0, 0);
    EXPECT_TRUE(op_->isRebuildPending());
    performFresh();
    EXPECT_FALSE(op_->isRebuildPending());
}

TEST_F(BorderFillOpTest, TwoSelectedLensesBorderTheFirstOnlyAndMaskOutRefuses) {
    LENS* second = addLens(48, 5, 56, 12);
    select({lens_, second});
    const Bytes got = performFresh();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(isRed(got, LEFT - 1, MID_Y));
    EXPECT_FALSE(isRed(got, 46, 8)) << "nothing round the second lens";
    EXPECT_FALSE(isRed(got, 57, 8));
    EXPECT_EQ(op_->viewParent(), nullptr) << "the parent link is set back";

    // The mask-out flag: message 4066, nothing painted, silent.
    op_->viewBody()[GRAPHIST_GI_OP::INVERTED_OFFSET] = 1;
    Status_Code code = 0;
    EXPECT_TRUE(untouched(performFresh(&code)));
    EXPECT_EQ(code, STATUS_SILENT);
    ASSERT_FALSE(messages_box_.asked.empty());
    EXPECT_EQ(messages_box_.asked.back(), "Border Fill\nBorder Fill cannot use maskout option.\nOK\t");
    op_->viewBody()[GRAPHIST_GI_OP::INVERTED_OFFSET] = 0;

    // Without a brush: message 4030.
    op_->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
    op_->_releaseShapes();
    EXPECT_TRUE(untouched(performFresh(&code)));
    EXPECT_EQ(code, STATUS_SILENT);
    EXPECT_EQ(messages_box_.asked.back(), "Brush\nInvalid Brush.\nPlease select a brush from brush palette.\nOK\t");
}

// A recorded copy under the lens replays its band; moving the op moves its
// anchors and so the band, the lens staying; the four-point forms change
// nothing; the copy and its anchors go through a file byte for byte.
TEST_F(BorderFillOpTest, AnchorsCarryTheTransformsAndTheOpReadsBack) {
    select({lens_});
    op_->setParameters(0.0f, 2.0f, 0.0f, 0, 0);
    BRED_OP* made = nullptr;
    op_->duplicate(nullptr, &made, nullptr);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BORDER_FILL_OP> copy(dynamic_cast<BORDER_FILL_OP*>(made));
    ASSERT_NE(copy, nullptr);
    copy->setParent(lens_);
    const auto replay = [&] {
        display_->putPixelBuffer(RGBA8, BBOX(0, 0, BW - 1, BH - 1), reinterpret_cast<char*>(before_.data()), FALSE);
        copy->replayOn(picture_.get());
        EXPECT_NO_FAILURE();
        return pixelsOf(display_.get(), RGBA8, BBOX(0, 0, BW - 1, BH - 1));
    };
    EXPECT_EQ(redRow(replay()), runs(13, 14, 40, 41));
    copy->moveBy(5.0f, 0.0f);
    EXPECT_EQ(redRow(replay()), runs(18, 19, 45, 46)) << "the band moved with its anchor";
    const Bytes moved = replay();
    copy->perspective(LONG_POINT(0, 0), LONG_POINT(9, 0), LONG_POINT(9, 9), LONG_POINT(0, 9));
    copy->perspective(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(replay(), moved);

    // Through a file: body and anchors byte for byte.
    copy->setParameters(0.0f, 2.0f, 0.0f, 6, 0);
    const Bytes body = storedBody(copy.get());
    ASSERT_EQ(body.size(), 216u);
    EXPECT_EQ(Bytes(body.begin() + 200, body.end()),
              StoredBytes(16).f32(0, 0.0f).f32(4, 2.0f).f32(8, 0.0f).i16(12, 6).bytes());
    ASSERT_NE(copy->viewAnchors(), nullptr);
    const Bytes anchors_body = storedBody(copy->viewAnchors());
    GEOM_COMP* anchor = nullptr;
    copy->viewAnchors()->viewAt(0, &anchor);
    ASSERT_NE(anchor, nullptr);
    const Bytes anchor_body = storedBody(anchor);
    const Otype anchor_class = anchor->viewClassId();
    copy->setParent(nullptr);
    const std::vector<std::int32_t> ids = writeObjects("border.q418", {copy.release()});
    auto* read = readBack<BORDER_FILL_OP>(ids[0]);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->viewClassId(), 249);
    EXPECT_EQ(read->viewKind(), 89);
    EXPECT_EQ(storedBody(read), body);
    ASSERT_NE(read->viewAnchors(), nullptr);
    EXPECT_EQ(storedBody(read->viewAnchors()), anchors_body);
    GEOM_COMP* read_anchor = nullptr;
    read->viewAnchors()->viewAt(0, &read_anchor);
    ASSERT_NE(read_anchor, nullptr);
    EXPECT_EQ(read_anchor->viewClassId(), anchor_class);
    EXPECT_EQ(storedBody(read_anchor), anchor_body);
}

// A lens of a composite of three rectangles: three band shapes and three
// anchors, one band round each member; with a member gone the third anchor
// goes too.
TEST_F(BorderFillOpTest, ACompositeLensHasABandAndAnAnchorPerMember) {
    POLY_GC* composite = POLY_GC::create("test");
    ASSERT_NE(composite, nullptr);
    for (const int left : {4, 22, 40}) {
        GEOM_COMP* member = RECTANGLE::create(LONG_POINT(left, 40), LONG_POINT(left + 12, 46));
        composite->addShape(&member);
    }
    ASSERT_NO_FAILURE();
    REGION* region = REGION::create(composite, "test");
    LENS* lens = nullptr;
    picture_->addLens(region, &lens);
    ASSERT_NO_FAILURE();
    select({lens});
    op_->setParameters(0.0f, 2.0f, 0.0f, 0, 0);
    const Bytes got = performFresh();
    ASSERT_EQ(op_->viewBandCount(), 3);
    ASSERT_NE(op_->viewAnchors(), nullptr);
    EXPECT_EQ(op_->viewAnchors()->viewCount(), 3);
    for (const int left : {4, 22, 40}) EXPECT_TRUE(isRed(got, left - 1, 43)) << left;

    BRED_OP* made = nullptr;
    op_->duplicate(nullptr, &made, nullptr);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BORDER_FILL_OP> copy(dynamic_cast<BORDER_FILL_OP*>(made));
    ASSERT_NE(copy, nullptr);
    copy->setParent(lens);
    select({});
    const auto replay = [&] {
        display_->putPixelBuffer(RGBA8, BBOX(0, 0, BW - 1, BH - 1), reinterpret_cast<char*>(before_.data()), FALSE);
        copy->replayOn(picture_.get());
        EXPECT_NO_FAILURE();
        return pixelsOf(display_.get(), RGBA8, BBOX(0, 0, BW - 1, BH - 1));
    };
    const Bytes replayed = replay();
    EXPECT_EQ(replayed, got) << "the recorded op paints the same three bands";
    // The third member goes: the band is built again with two shapes and
    // the third anchor is deleted.
    SHAPE_LIST* members = composite->viewStoredList();
    GEOM_COMP* third = nullptr;
    members->viewAt(2, &third);
    ASSERT_NE(third, nullptr);
    members->removeMember(third);
    delete third;
    copy->updateSrcShape(composite, nullptr);
    replay();
    EXPECT_EQ(copy->viewBandCount(), 2);
    EXPECT_EQ(copy->viewAnchors()->viewCount(), 2);
    copy->setParent(nullptr);
}

// A recorded border of a composite lens moved: its replay paints, pixel for
// pixel, the border a fresh op paints round the same members moved, from
// the cached bands and from bands built again.
TEST_F(BorderFillOpTest, AMovedCompositeBorderReplaysAtTheMovedPlace) {
    const auto compositeLens = [&](int dx) {
        POLY_GC* composite = POLY_GC::create("test");
        EXPECT_NE(composite, nullptr);
        for (const int left : {4, 22, 40}) {
            GEOM_COMP* member = RECTANGLE::create(LONG_POINT(left + dx, 38), LONG_POINT(left + dx + 12, 44));
            composite->addShape(&member);
        }
        EXPECT_NO_FAILURE();
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(composite, "test"), &lens);
        EXPECT_NO_FAILURE();
        return lens;
    };
    LENS* lens = compositeLens(0);
    LENS* moved_lens = compositeLens(3);
    ASSERT_NE(moved_lens, nullptr);
    op_->setParameters(0.0f, 2.0f, 0.0f, 0, 0);
    select({moved_lens});
    const Bytes expected = performFresh();
    ASSERT_EQ(op_->viewBandCount(), 3);
    op_->_releaseShapes();
    select({lens});
    const Bytes unmoved = performFresh();
    ASSERT_NE(unmoved, expected);

    BRED_OP* made = nullptr;
    op_->duplicate(nullptr, &made, nullptr);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BORDER_FILL_OP> copy(dynamic_cast<BORDER_FILL_OP*>(made));
    ASSERT_NE(copy, nullptr);
    copy->setParent(lens);
    select({});
    const auto replay = [&] {
        display_->putPixelBuffer(RGBA8, BBOX(0, 0, BW - 1, BH - 1), reinterpret_cast<char*>(before_.data()), FALSE);
        copy->replayOn(picture_.get());
        EXPECT_NO_FAILURE();
        return pixelsOf(display_.get(), RGBA8, BBOX(0, 0, BW - 1, BH - 1));
    };
    EXPECT_EQ(replay(), unmoved);
    // The op alone moved: the cached bands move with the anchors.
    copy->moveBy(3.0f, 0.0f);
    EXPECT_EQ(replay(), expected) << "the bands moved with their anchors";
    copy->moveBy(-3.0f, 0.0f);
    // The lens moved as a lens moves (its region, then its ops), and the
    // bands built again (the cached ones dropped) from the moved members
    // in the anchors' frames.
    lens->viewRegion()->moveBy(FLOAT_POINT(3.0f, 0.0f));
    ASSERT_NO_FAILURE();
    copy->moveBy(3.0f, 0.0f);
    EXPECT_EQ(replay(), expected) << "the cached bands";
    copy->updateSrcShape(nullptr, nullptr);
    EXPECT_EQ(replay(), expected) << "the bands built again";
    copy->setParent(nullptr);
}

TEST_F(BorderFillOpTest, TheSoftEdgeScalesByTheCommonFactor) {
    struct CASE {
        std::uint16_t soft;
        float sx, sy;
        std::uint16_t scaled;
    };
    for (const CASE c : {CASE{10, 2.0f, 3.0f, 20}, CASE{10, 0.5f, 0.25f, 5}, CASE{10, 2.0f, 0.5f, 10},
                         CASE{3, 1.3f, 1.3f, 4}, CASE{0, 4.0f, 4.0f, 0}, CASE{10, 1.0f, 3.0f, 10}}) {
        op_->setParameters(0.0f, 3.0f, 0.0f, c.soft, 0);
        op_->scaleSoftEdge(c.sx, c.sy);
        EXPECT_EQ(op_->viewSoftEdge(), c.scaled) << c.soft << " by " << c.sx << ", " << c.sy;
    }
    // The scale transform scales it too.
    op_->setParameters(0.0f, 3.0f, 0.0f, 10, 0);
    op_->scale(2.0f, 3.0f, FLOAT_POINT(0.0f, 0.0f));
    EXPECT_EQ(op_->viewSoftEdge(), 20);
}

}  // namespace
