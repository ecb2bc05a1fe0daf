// The magnify and reduce operations: kinds and margins, the margins as the
// render borders a change in a lens grows by, the one region's shape as the
// effect's area (the picture magnified about its box's centre), two regions
// refused with the picture unchanged, equivalence and duplicates, failed
// allocations of the constructors and duplicates, and round trips of the
// four warp effects and both operations through an object file, bodies
// byte-exact.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/effects/warp/cylinder_effect.h"
#include "engine/effects/warp/magnify_op.h"
#include "engine/effects/warp/sphere_effect.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/graphics/lens.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/failing_allocation.h"
#include "support/graphic_test.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using MgBytes = std::vector<std::uint8_t>;
constexpr std::int32_t MG_W = 120, MG_H = 80;

class MagnifyOpTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        before_ = opaqueSmoothPicture(MG_W, MG_H, 31);
        store_.reset(FAST_RASTER::make("test"));
        store_->createBlank(MG_W, MG_H, RGBA8, 64, 64, 0);
        store_->putPixelBuffer(RGBA8, all(), reinterpret_cast<char*>(before_.data()), FALSE);
        store_->commit();
        picture_ = std::make_unique<PICTURE>(MG_W, MG_H);
        picture_->setDisplayStore(store_.get());
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        picture_->viewRegionLayer()->removeAllRegions(FALSE);
        picture_->setDisplayStore(nullptr);
        picture_.reset();
        store_.reset();
        SessionScratchTest::TearDown();
    }
    static BBOX all() { return BBOX(0, 0, MG_W - 1, MG_H - 1); }
    MgBytes pixels() { return pixelsOf(store_.get(), RGBA8, all()); }
    REGION* addRegion(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
        shapes_.emplace_back(RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom)));
        regions_.emplace_back(REGION::create(shapes_.back().get(), "test"));
        picture_->viewRegionLayer()->addRegion(regions_.back().get(), TRUE);
        return regions_.back().get();
    }

    MgBytes before_;
    StorePtr store_;
    std::unique_ptr<PICTURE> picture_;
    std::vector<std::unique_ptr<RECTANGLE>> shapes_;
    std::vector<std::unique_ptr<REGION>> regions_;
};

TEST_F(MagnifyOpTest, KindsAndMargins) {
    MAGNIFY_OP magnify;
    REDUCE_OP reduce;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(magnify.viewKind(), 10);
    EXPECT_EQ(reduce.viewKind(), 11);
    EXPECT_EQ(magnify.viewFactor(), 2);
    EXPECT_EQ(reduce.viewFactor(), 2);
    std::int16_t margin = -1;
    magnify.viewMargin(&margin);
    EXPECT_EQ(margin, 0) << "the second value never set";
    magnify.viewMagnifyEffect()->setSecondValue(0x12345);
    magnify.viewMargin(&margin);
    EXPECT_EQ(margin, 0x2345);
    reduce.viewMargin(&margin);
    EXPECT_EQ(margin, 64);
    // Equivalent when the factors are; a copy keeps them.
    MAGNIFY_OP other;
    EXPECT_TRUE(magnify.isEquivalent(&other));
    other.setFactor(5);
    EXPECT_FALSE(magnify.isEquivalent(&other));
    EXPECT_FALSE(magnify.isEquivalent(&reduce));
    other.copyTo(&magnify);
    EXPECT_EQ(magnify.viewFactor(), 5);
    other.copyTo(&reduce);
    EXPECT_EQ(reduce.viewFactor(), 2) << "another kind takes nothing";
}

class WarpOpBorderTest : public GraphicTest {
protected:
    PICTURE picture_{200, 100};
};

// The margins are the render borders the rendered-area query gives (the
// int32 margin stays 0), and a change inside a lens holding the op grows
// by them: magnify by its second value (0 when never set), reduce by 64.
TEST_F(WarpOpBorderTest, TheMarginsAreTheBordersAChangeGrowsBy) {
    MAGNIFY_OP plain, wide;
    wide.viewMagnifyEffect()->setSecondValue(0x10007);
    REDUCE_OP reduce;
    const struct {
        const char* name;
        BRED_OP* op;
        std::int16_t border;
    } rows[] = {{"magnify", &plain, 0}, {"magnify, second value 0x10007", &wide, 7}, {"reduce", &reduce, 64}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BBOX box(1, 2, 3, 4);
        std::int16_t border = -1;
        std::int32_t margin = 9, extra = 9;
        row.op->viewRenderedBBox(box, &border, &margin, &extra);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(border, row.border);
        EXPECT_EQ(margin, 0);
        EXPECT_TRUE(box.isEmpty()) << "no stroke: the area is the region's";
        LENS* l = lens(region(0, 0, 50, 50));
        BRED_OP* added = nullptr;
        l->addOp(row.op, nullptr, &added, nullptr);
        ASSERT_NO_FAILURE();
        ASSERT_NE(added, nullptr);
        // A change at the region's corner: the lens's new cache takes the
        // whole region, and the border reaches beyond it.
        BBOX damage(48, 48, 49, 49);
        l->spreadDamageAfter(&picture_, damage, nullptr, nullptr);
        ASSERT_NO_FAILURE();
        const std::int32_t b = row.border;
        BBOX want = l->viewRegionBox();
        want.expandToInclude(BBOX(48 - b, 48 - b, 49 + b, 49 + b));
        EXPECT_EQ(damage, want);
        if (b > 0) EXPECT_FALSE(damage == l->viewRegionBox());
    }
}

// Each allocation the constructors and the duplicates make, failed in turn:
// code 1, the op's own location among those reported, no copy handed out.
TEST_F(MagnifyOpTest, FailedAllocationsOfTheOpsReportTheirLocations) {
    if (!allocationFailuresInjected()) GTEST_SKIP() << "no allocation can be made to fail in this build";
    const struct {
        const char* name;
        std::function<EFFECT_OP*()> make;
        const char* new_location;
        const char* duplicate_location;
    } rows[] = {{"magnify", [] { return new (std::nothrow) MAGNIFY_OP; }, "MAGNIFY_OP::MAGNIFY_OP()",
                 "MAGNIFY_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"},
                {"reduce", [] { return new (std::nothrow) REDUCE_OP; }, "REDUCE_OP::REDUCE_OP()",
                 "REDUCE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::set<std::string> made_at, copied_at;
        for (int n = 1; n <= 64; ++n) {
            failAllocationIn(n);
            std::unique_ptr<EFFECT_OP> op(row.make());
            const bool reached = allocationFailureReached();
            failAllocationIn(0);
            if (statusFailed()) {
                EXPECT_EQ(statusCode(), 1);
                made_at.insert(statusLocation());
                clearError();
            }
            if (!reached) break;
        }
        EXPECT_EQ(made_at.count(row.new_location), 1u);
        std::unique_ptr<EFFECT_OP> op(row.make());
        ASSERT_NO_FAILURE();
        auto* factor = dynamic_cast<FACTOR_EFFECT*>(op->viewEffect());
        ASSERT_NE(factor, nullptr);
        factor->setFactor(9);
        for (int n = 1; n <= 64; ++n) {
            BRED_OP* copy = nullptr;
            Boolean is_new = FALSE;
            failAllocationIn(n);
            op->duplicate(nullptr, &copy, &is_new);
            const bool reached = allocationFailureReached();
            failAllocationIn(0);
            if (statusFailed()) {
                EXPECT_EQ(statusCode(), 1);
                EXPECT_EQ(copy, nullptr);
                copied_at.insert(statusLocation());
                clearError();
            } else {
                ASSERT_NE(copy, nullptr);
                EXPECT_TRUE(op->isEquivalent(copy));
                if (is_new) delete copy;
            }
            if (!reached) break;
        }
        EXPECT_EQ(copied_at.count(row.duplicate_location), 1u);
    }
}

// One region: the effect magnifies about the centre of the region's box,
// inside the region only.
TEST_F(MagnifyOpTest, TheRegionsBoxCentresTheMagnification) {
    addRegion(20, 10, 100, 70);
    MAGNIFY_OP op;
    op.setFactor(2);
    op.setPicture(picture_.get());
    picture_->softCommitActiveStore();
    op._perform();
    ASSERT_NO_FAILURE();
    const MgBytes got = pixels();
    BBOX box;
    shapes_[0]->viewBBox(box);
    const std::int32_t cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    std::size_t checked = 0;
    for (std::int32_t y = 0; y < MG_H; ++y)
        for (std::int32_t x = 0; x < MG_W; ++x) {
            const bool inside = x > 21 && x < 98 && y > 11 && y < 68;
            const bool outside = x < 19 || x > 101 || y < 9 || y > 71;
            if (!inside && !outside) continue;
            const std::int32_t sx = inside ? cx + (x - cx) / 2 : x, sy = inside ? cy + (y - cy) / 2 : y;
            const std::uint8_t* p = &got[(static_cast<std::size_t>(y) * MG_W + x) * 4];
            const std::uint8_t* q = &before_[(static_cast<std::size_t>(sy) * MG_W + sx) * 4];
            ASSERT_EQ(std::memcmp(p, q, 4), 0) << "(" << x << ", " << y << ") from (" << sx << ", " << sy << ")";
            ++checked;
        }
    EXPECT_GT(checked, 8000u);
}

// Reduce 3 about a centre 20 pixels from the right edge of the 120-wide
// store: the destination 10 pixels right of the centre would read 30 to
// the right, outside the store, and keeps its own pixel; nearer ones read
// three times as far.
TEST_F(MagnifyOpTest, AReducedSourceOutsideTheStoreKeepsThePixel) {
    addRegion(81, 20, 120, 61);
    REDUCE_OP op;
    op.setFactor(3);
    op.setPicture(picture_.get());
    picture_->softCommitActiveStore();
    op._perform();
    ASSERT_NO_FAILURE();
    BBOX box;
    shapes_[0]->viewBBox(box);
    const std::int32_t cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    ASSERT_EQ(cx, 100);
    const MgBytes got = pixels();
    const auto at = [](const MgBytes& b, std::int32_t x, std::int32_t y) {
        return MgBytes(b.begin() + static_cast<std::ptrdiff_t>((y * MG_W + x) * 4),
                       b.begin() + static_cast<std::ptrdiff_t>((y * MG_W + x) * 4 + 4));
    };
    EXPECT_EQ(at(got, 110, cy), at(before_, 110, cy)) << "(110, y) from (130, y): outside, kept";
    EXPECT_EQ(at(got, 103, cy), at(before_, 109, cy)) << "(103, y) from (109, y)";
    std::size_t kept = 0, moved = 0;
    for (std::int32_t y = 23; y < 58; ++y)
        for (std::int32_t x = 84; x < 117; ++x) {
            const std::int32_t sx = cx + (x - cx) * 3, sy = cy + (y - cy) * 3;
            const bool outside = sx < 0 || sx >= MG_W || sy < 0 || sy >= MG_H;
            ASSERT_EQ(at(got, x, y), outside ? at(before_, x, y) : at(before_, sx, sy)) << "(" << x << ", " << y << ")";
            (outside ? kept : moved) += 1;
        }
    EXPECT_GT(kept, 100u);
    EXPECT_GT(moved, 100u);
}

// Two regions: -31403 at each operation's location; nothing applied.
TEST_F(MagnifyOpTest, TwoRegionsAreRefused) {
    addRegion(5, 5, 40, 40);
    addRegion(60, 20, 110, 70);
    MAGNIFY_OP magnify;
    REDUCE_OP reduce;
    const struct {
        EFFECT_OP* op;
        const char* location;
    } cases[] = {{&magnify, "MAGNIFY_OP::_perform(  )"}, {&reduce, "REDUCE_OP::_perform(  )"}};
    for (const auto& c : cases) {
        c.op->setPicture(picture_.get());
        picture_->softCommitActiveStore();
        c.op->_perform();
        EXPECT_EQ(statusCode(), -31403);
        EXPECT_STREQ(statusMessage(), "Two regions in region layer.");
        EXPECT_STREQ(statusLocation(), c.location);
        clearError();
        EXPECT_EQ(pixels(), before_);
    }
}

class WarpFileTest : public ObjectRoundTripTest {};

// Effects 79, 80, 135, 133 and operations 6 and 88 written and read back:
// the effects' stored bodies are the factor and the second value; the
// operations' whole stored bodies come back as written.
TEST_F(WarpFileTest, RoundTripsKeepTheBodies) {
    auto* magnify = new MAGNIFY_OP;
    magnify->setFactor(7);
    magnify->viewMagnifyEffect()->setSecondValue(-3);
    auto* reduce = new REDUCE_OP;
    reduce->setFactor(16);
    auto* sphere = new SPHERE_EFFECT;
    sphere->setFactor(0x01020304);
    auto* cylinder = new CYLINDER_EFFECT;
    cylinder->setSecondValue(0x7f);
    const std::vector<std::uint8_t> magnify_body = storedBody(magnify), reduce_body = storedBody(reduce);
    const std::vector<std::int32_t> ids = writeObjects("warps.q418", {magnify, reduce, sphere, cylinder});
    ASSERT_EQ(ids.size(), 4u);
    PERS_OBJECT_FILE* file = reopen();
    const auto load = [&](std::int32_t id) {
        PERS_OBJECT* object = nullptr;
        file->viewObject(id, &object);
        EXPECT_NO_FAILURE();
        return object;
    };
    auto* m = dynamic_cast<MAGNIFY_OP*>(load(ids[0]));
    auto* r = dynamic_cast<REDUCE_OP*>(load(ids[1]));
    auto* s = dynamic_cast<SPHERE_EFFECT*>(load(ids[2]));
    auto* c = dynamic_cast<CYLINDER_EFFECT*>(load(ids[3]));
    ASSERT_TRUE(m && r && s && c);
    EXPECT_EQ(m->viewClassId(), 6);
    EXPECT_EQ(r->viewClassId(), 88);
    EXPECT_EQ(storedBody(m), magnify_body);
    EXPECT_EQ(storedBody(r), reduce_body);
    EXPECT_EQ(m->viewBodyLength() + 4, 204u);
    ASSERT_NE(m->viewMagnifyEffect(), nullptr);
    ASSERT_NE(r->viewReduceEffect(), nullptr);
    EXPECT_EQ(m->viewMagnifyEffect()->viewClassId(), 79);
    EXPECT_EQ(r->viewReduceEffect()->viewClassId(), 80);
    EXPECT_EQ(storedBody(m->viewMagnifyEffect()), (std::vector<std::uint8_t>{7, 0, 0, 0, 0xfd, 0xff, 0xff, 0xff}));
    EXPECT_EQ(storedBody(r->viewReduceEffect()), (std::vector<std::uint8_t>{16, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(storedBody(s), (std::vector<std::uint8_t>{4, 3, 2, 1, 0, 0, 0, 0}));
    EXPECT_EQ(storedBody(c), (std::vector<std::uint8_t>{2, 0, 0, 0, 0x7f, 0, 0, 0}));
}

}  // namespace
