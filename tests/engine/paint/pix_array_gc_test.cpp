// The pixel-array shape: dabs added with saturation at a per-plop origin,
// writes clipped to the array, the centroid of the painted box, the mask
// bytes, and an interior loaded in bucket-sized portions covering the load
// box once; a file holding the shape written and loaded by a new session,
// which knows the class by itself.
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "support/test_interp.h"
#include "engine//foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_interp.h"
#include "support/object_round_trip.h"
#include "engine/paint/pix_array_gc.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/stored_bytes.h"
#include "support/test_host.h"

namespace {

using u8 = std::uint8_t;

struct DAB {
    std::int32_t x, y;
    std::vector<u8> values;  // one value: a pixel, more: a row
};

// Lays one plop's dabs per interpretGeom call.
class DAB_INTERP : public TEST_INTERP {
public:
    std::vector<std::vector<DAB>> plops;
    std::int32_t tip_width = 8, tip_height = 8;
    std::size_t next = 0;
    void viewAffectedBBox(const LONG_POINT& point, BBOX& box) const override {
        box = BBOX(point.y, point.x, point.x + tip_width - 1, point.y + tip_height - 1);
    }
    void interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean) override {
        for (const DAB& d : plops[next]) {
            Boolean full = FALSE;
            if (d.values.size() == 1) {
                PIXEL* p = nullptr;
                list->addPixel(d.x, d.y, &p, full);
                p->viewDataPtr()[0] = d.values[0];
            } else {
                PIX_ROW* r = nullptr;
                list->addPixRow(d.x, d.y, static_cast<std::int32_t>(d.values.size()), &r, full);
                std::memcpy(r->viewDataPtr(), d.values.data(), d.values.size());
            }
        }
        ++next;
        *is_complete = next >= plops.size() ? TRUE : FALSE;
    }
};

PIX_ARRAY_GC* newShape() {
    return new PIX_ARRAY_GC(
        ImplConstr::detached(PIX_ARRAY_GC::CLASS_ID, PIX_ARRAY_GC::BODY_SIZE, PIX_ARRAY_GC::LINK_SIZE));
}

std::vector<u8> mask(PIX_ARRAY_GC* shape, const BBOX& box) {
    std::vector<u8> out(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight(), 0xEE);
    shape->viewMaskBytes(nullptr, out.data(), box);
    return out;
}

class PixArrayTest : public HostTest {};

TEST_F(PixArrayTest, DabsAddUpAndSaturateInsideTheArrayOnly) {
    DAB_INTERP interp;
    interp.onePlopAtATime = TRUE;
    interp.plops = {{{10, 20, {200}}, {10, 20, {200}}, {11, 20, {100}}, {11, 20, {50}},
                     // A row reaching past the 8-wide array.
                     {12, 22, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}};
    PIX_VEC_LIST list(256, GRAY8);
    PIX_ARRAY_GC* shape = newShape();
    shape->setPixVecList(&list);
    shape->initForPlops(&interp, nullptr, 1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(shape->viewArrayBox(), BBOX(0, 0, 7, 7));
    Boolean complete = FALSE;
    shape->addForOnePlop(&complete);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(complete);
    // The array moved to the painted box's corner, keeping its size.
    EXPECT_EQ(shape->viewArrayBox(), BBOX(20, 10, 17, 27));
    EXPECT_EQ(shape->viewPaintedBox(), BBOX(20, 10, 21, 22));
    const std::vector<u8> m = mask(shape, BBOX(20, 10, 23, 22));  // 14 wide, 3 high
    EXPECT_EQ(m[0], 255);
    EXPECT_EQ(m[1], 150);
    // Row 22 from x = 12: six values fit (x 12..17); nothing beyond the array.
    const std::vector<u8> row22(m.begin() + 2 * 14, m.end());
    EXPECT_EQ(row22, (std::vector<u8>{0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));
    LONG_POINT c;
    shape->viewCentroid(c);
    EXPECT_EQ(c.x, 15);
    EXPECT_EQ(c.y, 21);
    shape->endPlops();
    EXPECT_EQ(shape->viewArray(), nullptr);
    EXPECT_TRUE(shape->viewArrayBox().isEmpty());
    delete shape;
}

TEST_F(PixArrayTest, CentroidHalvesTheSumsTowardZero) {
    DAB_INTERP interp;
    interp.plops = {{{20, 10, {1}}, {31, 33, {1}}}};
    PIX_VEC_LIST list(64, GRAY8);
    PIX_ARRAY_GC* shape = newShape();
    shape->setPixVecList(&list);
    shape->initForPlops(&interp, nullptr, 1);
    Boolean complete = FALSE;
    shape->addForOnePlop(&complete);
    ASSERT_NO_FAILURE();
    LONG_POINT c;
    c.flag = 7;
    shape->viewCentroid(c);
    EXPECT_EQ(c.x, 25);
    EXPECT_EQ(c.y, 21);
    EXPECT_EQ(c.flag, 7);
    delete shape;
}

TEST_F(PixArrayTest, ResumedLoadCoversTheLoadBoxOnce) {
    DAB_INTERP interp;
    interp.onePlopAtATime = TRUE;
    std::vector<DAB> plop;
    for (int y = 0; y < 8; ++y) {
        std::vector<u8> values(8);
        for (int x = 0; x < 8; ++x) values[x] = static_cast<u8>(y * 8 + x + 1);
        plop.push_back({100, 50 + y, values});
    }
    interp.plops = {plop};
    PIX_VEC_LIST dabs(256, GRAY8);
    PIX_ARRAY_GC* shape = newShape();
    shape->setPixVecList(&dabs);
    shape->initForPlops(&interp, nullptr, 1);
    Boolean complete = FALSE;
    shape->addForOnePlop(&complete);
    ASSERT_NO_FAILURE();

    // Load box rows 51..56, columns 102..106: 30 pixels in buckets of 7.
    shape->setInteriorBox(BBOX(51, 102, 106, 56));
    shape->initForLoadInterior(1);
    PIX_VEC_LIST list(7, GRAY8);
    std::set<std::pair<int, int>> seen;
    int calls = 0;
    do {
        shape->loadInterior(&list, &complete);
        ASSERT_NO_FAILURE();
        ++calls;
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list.viewFirst(&v, &found); found; list.viewNext(&v, &found)) {
            for (int i = 0; i < v->viewCount(); ++i) {
                const int x = v->viewX() + i, y = v->viewY();
                EXPECT_TRUE(seen.insert({x, y}).second) << x << "," << y;
                EXPECT_EQ(v->viewDataPtr()[i], (y - 50) * 8 + (x - 100) + 1) << x << "," << y;
            }
        }
    } while (!complete && calls < 20);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(seen.size(), 30u);
    // Once finished, another call is refused.
    shape->loadInterior(&list, &complete);
    EXPECT_EQ(takeCode(), PIX_ARRAY_NOT_INITIALIZED);

    // A load box away from the painted box completes at once with nothing.
    shape->setInteriorBox(BBOX(0, 0, 5, 5));
    shape->initForLoadInterior(1);
    shape->loadInterior(&list, &complete);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(complete);
    EXPECT_EQ(list.viewCount(), 0);
    delete shape;
}

TEST_F(PixArrayTest, CopyToTakesBothBoxesAndTheBytes) {
    DAB_INTERP interp;
    interp.onePlopAtATime = TRUE;
    interp.plops = {{{3, 4, {9, 8, 7}}}};
    PIX_VEC_LIST list(64, GRAY8);
    PIX_ARRAY_GC* shape = newShape();
    shape->setPixVecList(&list);
    shape->initForPlops(&interp, nullptr, 1);
    Boolean complete = FALSE;
    shape->addForOnePlop(&complete);
    ASSERT_NO_FAILURE();
    PIX_ARRAY_GC* copy = newShape();
    shape->copyTo(copy);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(copy->viewArrayBox(), shape->viewArrayBox());
    EXPECT_EQ(copy->viewPaintedBox(), shape->viewPaintedBox());
    EXPECT_EQ(mask(copy, BBOX(4, 3, 5, 4)), (std::vector<u8>{9, 8, 7}));
    delete copy;
    delete shape;
}

class PixArrayFileTest : public ObjectRoundTripTest {};

TEST_F(PixArrayFileTest, AFileHoldingTheShapeLoadsInANewSessionWithoutARegistrationCall) {
    // Dabs laid through the session's shared list (none given).
    DAB_INTERP interp;
    interp.onePlopAtATime = TRUE;
    interp.plops = {{{30, 40, {9, 8, 7}}, {31, 42, {200}}, {31, 42, {100}}}};
    PIX_ARRAY_GC* shape = newShape();
    shape->initForPlops(&interp, nullptr, 1);
    ASSERT_NO_FAILURE();
    PIX_VEC_LIST* shared = session_->viewSharedPixVecList();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->viewPixelType(), GRAY8);
    Boolean complete = FALSE;
    shape->addForOnePlop(&complete);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(shared->viewCount(), 3);  // the plop's dabs went through it
    const BBOX painted(40, 30, 32, 42);
    ASSERT_EQ(shape->viewPaintedBox(), painted);
    const BBOX array_box = shape->viewArrayBox();
    const std::vector<u8> bytes = mask(shape, painted);
    EXPECT_EQ(bytes, (std::vector<u8>{9, 8, 7, 0, 0, 0, 0, 255, 0}));
    const std::vector<std::int32_t> ids = writeObjects("pixarray.pof", {shape});
    ASSERT_EQ(ids.size(), 1u);

    // A session made after the class was forgotten knows it again.
    session_.reset();
    PERS_CLASS_FACTORY::registerClass(PIX_ARRAY_GC::CLASS_ID, nullptr);
    session_ = std::make_unique<SESSION>();
    ASSERT_NE(PERS_CLASS_FACTORY::viewLoadConstructor(PIX_ARRAY_GC::CLASS_ID), nullptr);
    PERS_OBJECT* loaded = nullptr;
    reopen()->viewObject(ids[0], &loaded);
    ASSERT_NO_FAILURE();
    auto* again = dynamic_cast<PIX_ARRAY_GC*>(loaded);
    ASSERT_NE(again, nullptr);
    // The boxes at their stored offsets (60 and 76: the body less its header).
    const std::vector<u8> body = storedBody(again);
    ASSERT_EQ(body.size(), PIX_ARRAY_GC::BODY_SIZE - 4);
    EXPECT_EQ(std::vector<u8>(body.begin() + 60, body.begin() + 92),
              le32({array_box.top, array_box.left, array_box.right, array_box.bottom, painted.top, painted.left,
                    painted.right, painted.bottom}));
    EXPECT_EQ(mask(again, painted), bytes);
}

}  // namespace
