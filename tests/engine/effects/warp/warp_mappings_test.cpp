// The mappings of the sphere, cylinder, magnify and reduce effects on their
// worked examples (boxes at scales 1 and 2, a zero radius, a magnify factor
// 0 read from a file, sources beyond 32 bits), their class tests, copies and
// duplicates (with a failed allocation).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "engine/effects/warp/cylinder_effect.h"
#include "engine/effects/warp/magnify_effect.h"
#include "engine/effects/warp/sphere_effect.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/pixels/color/pix_types.h"
#include "support/failing_allocation.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"

namespace {

struct MappedPoint {
    std::int32_t x, y, sx, sy;
};

template <class E>
void expectMapping(E& effect, std::initializer_list<MappedPoint> points) {
    for (const MappedPoint& p : points) {
        std::int32_t sx = -7, sy = -7;
        effect.mapPixel(p.x, p.y, &sx, &sy);
        EXPECT_EQ(sx, p.sx) << "(" << p.x << ", " << p.y << ")";
        EXPECT_EQ(sy, p.sy) << "(" << p.x << ", " << p.y << ")";
        std::int32_t rx = -7, ry = -7;
        effect.mapRow(p.x, p.y, 1, &rx, &ry);
        EXPECT_EQ(rx, sx) << "the row mapping agrees at (" << p.x << ", " << p.y << ")";
        EXPECT_EQ(ry, sy);
    }
}

class WarpMappingTest : public SessionPoolTest {
protected:
    // An effect prepared over a store of the scale.
    template <class E>
    void prepare(E& effect, std::int32_t scale) {
        store_ = std::make_unique<MEMORY_PIX_STORE>();
        store_->_create(512, 512, RGBA8, 64, 64, 72.0f, nullptr, scale, FALSE, 255);
        effect.initEffect(store_.get(), RGBA8);
        ASSERT_NO_FAILURE();
    }
    std::unique_ptr<MEMORY_PIX_STORE> store_;
};

TEST_F(WarpMappingTest, SphereWorkedExamples) {
    SPHERE_EFFECT sphere;
    prepare(sphere, 1);
    sphere.setGeometryFrom(BBOX(0, 0, 100, 100));
    std::int32_t cx = 0, cy = 0;
    sphere.viewCentre(&cx, &cy);
    EXPECT_EQ(cx, 50);
    EXPECT_EQ(cy, 50);
    EXPECT_EQ(sphere.viewRadius(), 50.0f);
    expectMapping(sphere, {{50, 50, 50, 50}, {75, 50, 66, 50}, {50, 25, 50, 33}, {100, 50, 100, 50}, {90, 90, 90, 90},
                           {0, 0, 0, 0}});
    // 200 x 100: the radius is the smaller half; the rest of the box stays.
    sphere.setGeometryFrom(BBOX(0, 0, 199, 99));
    sphere.viewCentre(&cx, &cy);
    EXPECT_EQ(sphere.viewRadius(), 50.0f);
    EXPECT_EQ(cx, 99);
    EXPECT_EQ(cy, 49);
    expectMapping(sphere, {{124, 49, 115, 49}, {20, 49, 20, 49}, {180, 10, 180, 10}});
    // A zero radius (one pixel high, or no box) leaves every pixel.
    for (const BBOX& box : {BBOX(10, 10, 80, 10), BBOX()}) {
        sphere.setGeometryFrom(box);
        EXPECT_EQ(sphere.viewRadius(), 0.0f);
        expectMapping(sphere, {{10, 10, 10, 10}, {40, 10, 40, 10}, {0, 0, 0, 0}});
    }
}

// On a store reduced 2 times the sphere halves its box first; the cylinder
// halves its centre and width after taking them.
TEST_F(WarpMappingTest, ReducedStoresScaleTheBoxes) {
    SPHERE_EFFECT sphere;
    prepare(sphere, 2);
    sphere.setGeometryFrom(BBOX(0, 0, 201, 201));  // store pixels 0..100
    std::int32_t cx = 0, cy = 0;
    sphere.viewCentre(&cx, &cy);
    EXPECT_EQ(cx, 50);
    EXPECT_EQ(sphere.viewRadius(), 50.0f);
    expectMapping(sphere, {{75, 50, 66, 50}});
    CYLINDER_EFFECT cylinder;
    prepare(cylinder, 2);
    cylinder.setGeometryFrom(BBOX(0, 0, 201, 30));
    EXPECT_EQ(cylinder.viewCentreX(), 50.5f);
    EXPECT_EQ(cylinder.viewWidth(), 101);
    expectMapping(cylinder, {{75, 3, 66, 3}, {100, 9, 94, 9}});
}

TEST_F(WarpMappingTest, CylinderWorkedExamples) {
    CYLINDER_EFFECT cylinder;
    prepare(cylinder, 1);
    cylinder.setGeometryFrom(BBOX(0, 0, 100, 40));
    EXPECT_EQ(cylinder.viewCentreX(), 50.5f);
    EXPECT_EQ(cylinder.viewWidth(), 101);
    expectMapping(cylinder, {{75, 7, 66, 7}, {100, 0, 94, 0}, {50, 3, 50, 3}, {51, 40, 50, 40}, {25, 12, 33, 12},
                             {0, 5, 0, 5}, {101, 5, 101, 5}, {200, 300, 200, 300}});
    cylinder.setGeometryFrom(BBOX());
    expectMapping(cylinder, {{75, 7, 75, 7}});
}

// Magnify 2 and reduce 3 about (100, 100); a magnify factor of 0 leaves the
// pixel; reduce sources beyond 32 bits leave it too.
TEST_F(WarpMappingTest, MagnifyAndReduceWorkedExamples) {
    MAGNIFY_EFFECT magnify;
    prepare(magnify, 1);
    EXPECT_EQ(magnify.viewFactor(), 2);
    magnify.setCentre(100, 100);
    expectMapping(magnify, {{105, 100, 102, 100}, {95, 100, 98, 100}, {101, 99, 100, 100}, {99, 101, 100, 100},
                            {98, 102, 99, 101}});
    magnify.setFactor(0);
    expectMapping(magnify, {{105, 100, 105, 100}, {3, 4, 3, 4}});
    REDUCE_EFFECT reduce;
    prepare(reduce, 1);
    reduce.setFactor(3);
    reduce.setCentre(100, 100);
    expectMapping(reduce, {{110, 100, 130, 100}, {90, 97, 70, 91}});
    reduce.setFactor(std::numeric_limits<std::int32_t>::max());
    expectMapping(reduce, {{110, 100, 110, 100}, {100, 100, 100, 100}});
}

// The centre of magnify and reduce: the area shape's box (or else the
// interpreter's) in store pixels.
TEST_F(WarpMappingTest, TheCentreIsTheAreasBoxCentre) {
    REDUCE_EFFECT reduce;
    prepare(reduce, 2);
    reduce.centreFromArea(nullptr);
    std::int32_t cx = -1, cy = -1;
    reduce.viewCentre(&cx, &cy);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);
    // The area shape's box halved on the store reduced 2 times, before the
    // interpreter's; then the interpreter's alone.
    std::unique_ptr<RECTANGLE> area(RECTANGLE::create(LONG_POINT(40, 20), LONG_POINT(121, 91)));
    std::unique_ptr<RECTANGLE> other(RECTANGLE::create(LONG_POINT(200, 300), LONG_POINT(261, 341)));
    FILL_INTERP fill;
    fill.setShape(other.get());
    const auto centreOf = [](RECTANGLE& r) {
        BBOX b;
        r.viewBBox(b);
        const BBOX h = FACTOR_EFFECT::scaledBox(b, 2);
        return std::pair<std::int32_t, std::int32_t>((h.left + h.right) / 2, (h.top + h.bottom) / 2);
    };
    reduce.setShape(area.get());
    reduce.centreFromArea(&fill);
    reduce.viewCentre(&cx, &cy);
    EXPECT_EQ(std::make_pair(cx, cy), centreOf(*area));
    EXPECT_EQ(cx, (20 + 60) / 2) << "columns 40 to 120 or 121, halved";
    reduce.setShape(nullptr);
    reduce.centreFromArea(&fill);
    reduce.viewCentre(&cx, &cy);
    EXPECT_EQ(std::make_pair(cx, cy), centreOf(*other));
    ASSERT_NO_FAILURE();
}

// Each class is equivalent only to its own class with the same factor; the
// factor base alone compares factors; copies go to the same class only.
TEST_F(WarpMappingTest, EquivalenceCopiesAndDuplicates) {
    SPHERE_EFFECT sphere;
    CYLINDER_EFFECT cylinder;
    MAGNIFY_EFFECT magnify;
    REDUCE_EFFECT reduce;
    FACTOR_EFFECT plain;
    EFFECT* all[] = {&sphere, &cylinder, &magnify, &reduce};
    for (EFFECT* e : all) static_cast<FACTOR_EFFECT*>(e)->setFactor(3);
    plain.setFactor(3);
    EXPECT_TRUE(plain.isEquivalent(&sphere)) << "the base compares factors only";
    EXPECT_FALSE(plain.isEquivalent(nullptr));
    for (EFFECT* a : all)
        for (EFFECT* b : all) EXPECT_EQ(a->isEquivalent(b), a == b ? TRUE : FALSE) << a->viewClassId() << " " << b->viewClassId();
    for (EFFECT* e : all) {
        SCOPED_TRACE(e->viewClassId());
        auto* f = static_cast<FACTOR_EFFECT*>(e);
        f->setSecondValue(9);
        EFFECT* copy = nullptr;
        e->duplicate(&copy);
        ASSERT_NO_FAILURE();
        ASSERT_NE(copy, nullptr);
        std::unique_ptr<EFFECT> owned(copy);
        EXPECT_EQ(copy->viewClassId(), e->viewClassId());
        EXPECT_EQ(static_cast<FACTOR_EFFECT*>(copy)->viewFactor(), 3);
        EXPECT_EQ(static_cast<FACTOR_EFFECT*>(copy)->viewSecondValue(), 9);
        EXPECT_TRUE(e->isEquivalent(copy));
        sphere.copyParametersTo(copy);  // another class: nothing
        EXPECT_EQ(static_cast<FACTOR_EFFECT*>(copy)->viewSecondValue(), 9);
    }
    if (!allocationFailuresInjected()) return;
    const struct {
        EFFECT* effect;
        const char* location;
    } failing[] = {{&sphere, "SPHERE_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )"},
                   {&cylinder, "CYLINDER_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )"},
                   {&magnify, "MAGNIFY_EFFECT::duplicate( )"},
                   {&reduce, "REDUCE_EFFECT::duplicate( )"}};
    for (const auto& f : failing) {
        EFFECT* copy = nullptr;
        failAllocationIn(1);
        f.effect->duplicate(&copy);
        failAllocationIn(0);
        EXPECT_EQ(copy, nullptr);
        EXPECT_EQ(statusCode(), 1);
        EXPECT_STREQ(statusLocation(), f.location);
        clearError();
    }
}

}  // namespace
