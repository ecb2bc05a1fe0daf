// The interpreters' base and the fill interpreter: the base's hooks and
// abstract calls, the fill's pass over closed and open shapes, its copies,
// and its body through an object file.
#include "engine/geometry/base/geom_interp.h"

#include <functional>
#include <memory>
#include <vector>

#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"

namespace {

// The pixels a pass covers, row by row, as (y, x) of every vector pixel.
std::vector<std::pair<std::int32_t, std::int32_t>> fillPass(GEOM_INTERP& interp, GEOM_COMP* shape,
                                                            std::uint32_t bucket, int* calls) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    interp.setShape(shape);
    // The order matters to the caller: the shape goes in first, the pass is then opened, and the
    // region of interest follows. The region is far larger than the test shapes, so it clips
    // nothing.
    interp.initForInterpreting(1);
    interp.setROI(BBOX(-100, -100, 1000, 1000));
    PIX_VEC_LIST list(bucket, GRAY8);
    Boolean done = FALSE;
    *calls = 0;
    // The status is tested as well as done, because a call that fails may leave done at FALSE and
    // the loop would then never end.
    while (!done && !statusFailed()) {
        // The same list goes into each call, so its pixels are read out before the next call. The
        // results for small buckets equal the one-call result, which shows that a call leaves no
        // pixels of the call before in the list.
        interp.interpretGeom(&list, &done);
        ++*calls;
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        // An empty list gives FALSE from viewFirst, so a call that lays nothing adds nothing to
        // the result.
        for (list.viewFirst(&v, &found); found; list.viewNext(&v, &found))
            for (std::int32_t i = 0; i < v->viewCount(); ++i) out.emplace_back(v->viewY(), v->viewX() + i);
    }
    interp.endInterpreting();
    return out;
}

// Adds nothing to its base. It names the suite and brings the object-file helpers, which the last
// test uses to write and reopen a fill.
class GeomInterpTest : public ObjectRoundTripTest {};

TEST_F(GeomInterpTest, TheBasesAbstractCallsReportAtTheirLocationsAndItsHooksAnswerNothing) {
    GEOM_INTERP base;
    EXPECT_EQ(base.viewClassId(), 295);
    EXPECT_EQ(base.interpKind, 0);
    // The point and the box start with values other than zero, so that a cleared point and an
    // untouched box can both be seen after the calls.
    LONG_POINT point(7, 8);
    BBOX box(1, 2, 3, 4);
    PIX_VEC_LIST list(10, GRAY8);
    Boolean done = FALSE;
    REGION_LAYER* layer = nullptr;
    std::int16_t* opacity = nullptr;
    GEOM_INTERP* copy = nullptr;
    // Each row pairs the exact location text with a call. The lambdas capture by reference, so
    // whatever a call does to the locals is still there for the checks after the loop.
    const struct {
        const char* location;
        std::function<void()> call;
    } calls[] = {
        {"GEOM_INTERP::resizeBy( const float, const float )", [&] { base.resizeBy(2.0f, 2.0f); }},
        {"GEOM_INTERP::viewCurrentSrcPoint( LONG_POINT& )", [&] { base.viewCurrentSrcPoint(point); }},
        {"GEOM_INTERP::duplicate( GEOM_INTERP **gi_ptr_ptr )", [&] { base.duplicate(&copy); }},
        {"GEOM_INTERP::viewOpBBox( BBOX& op_bbox )", [&] { base.viewOpBBox(box); }},
        {"GEOM_INTERP::viewAffectedBBox( const LONG_POINT&, BBOX& ) const",
         [&] { base.viewAffectedBBox(point, box); }},
        {"GEOM_INTERP::initForInterpreting( long )", [&] { base.initForInterpreting(1); }},
        {"GEOM_INTERP::setROI( const BBOX& roi_bbox )", [&] { base.setROI(box); }},
        {"GEOM_INTERP::interpretGeom( PIX_VEC_LIST *pix_vec_list_ptr, Boolean *is_complete_ptr, Boolean "
         "one_plop_at_a_time = FALSE )",
         [&] { base.interpretGeom(&list, &done); }},
        {"GEOM_INTERP::setRegionLayer( REGION_LAYER * )", [&] { base.setRegionLayer(nullptr); }},
        {"GEOM_INTERP::viewRegionLayer( REGION_LAYER **)", [&] { base.viewRegionLayer(&layer); }},
        {"GEOM_INTERP::viewCurrBrushPoint( LONG_POINT& )", [&] { base.viewCurrBrushPoint(point); }},
        {"GEOM_INTERP::viewOpacityAt(short &val, Ordinal ord)", [&] { base.viewOpacityAt(&opacity, 0); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.location);
        c.call();
        EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
        EXPECT_STREQ(statusMessage(), "Invalid invocation of the method");
        EXPECT_STREQ(statusLocation(), c.location);
        // Without this the error would still be set in the next round, which could then pass on
        // its predecessor's code, and the last check of the test would fail.
        clearError();
    }
    EXPECT_EQ(point.x, 0) << "the point calls clear the point first";
    EXPECT_EQ(point.y, 0);
    // The box went through viewOpBBox, viewAffectedBBox and setROI. Unlike the point, it is not
    // cleared by the calls that refuse.
    EXPECT_EQ(box, BBOX(1, 2, 3, 4));
    EXPECT_EQ(copy, nullptr);
    EXPECT_FALSE(done);
    // The hooks: nothing, 0, TRUE for any argument, FALSE to interpolate.
    base.setOverlap(5);
    base.setSpacing(0.5f);
    base.setFade(3);
    base.computeAlphas();
    base.releaseAlphas();
    base.setReduceFactor(2);
    base.endInterpreting();
    // Starts at 9 so that the 0 below must have been written by the call.
    long count = 9;
    base.viewVertexCount(count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(base.viewPathPosition(), 0);
    EXPECT_EQ(base.viewOpacityCount(), 0);
    EXPECT_TRUE(base.isEquivalent(nullptr));
    EXPECT_FALSE(base.interpolateObjects(nullptr, nullptr, 0.5f));
    RECTANGLE* shape = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(4, 4));
    // The test keeps ownership; the base hands back the very pointer it was given.
    std::unique_ptr<RECTANGLE> owned(shape);
    base.setShape(shape);
    GEOM_COMP* held = nullptr;
    base.viewShape(&held);
    EXPECT_EQ(held, shape);
    EXPECT_NO_FAILURE();
}

TEST_F(GeomInterpTest, TheFillLaysAClosedShapesInteriorAcrossBucketsAndAnOpenShapeNothing) {
    const std::vector<FLOAT_POINT> triangle = {FLOAT_POINT(2.0f, 1.0f), FLOAT_POINT(30.0f, 4.0f),
                                               FLOAT_POINT(12.0f, 25.0f)};
    std::unique_ptr<POLYSTR> closed(POLYSTR::create(TRUE, triangle.data(), 3));
    std::unique_ptr<POLYSTR> open(POLYSTR::create(FALSE, triangle.data(), 3));
    FILL_INTERP fill;
    EXPECT_EQ(fill.interpKind, GEOM_INTERP_KIND_FILL);
    int calls = 0;
    // The bucket of 100000 is larger than the triangle's whole 28 by 24 bounding box, so one call
    // is enough.
    const auto whole = fillPass(fill, closed.get(), 100000, &calls);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(calls, 1);
    // The triangle's area is 321, so a correct fill is well above this floor; an empty pass cannot
    // slip through.
    ASSERT_GT(whole.size(), 200u);
    // The pixels whose centres lie inside, typed again (even-odd).
    std::vector<std::pair<std::int32_t, std::int32_t>> inside;
    // The ranges enclose the triangle (x from 2 to 30, y from 1 to 25) and run row by row, so the
    // two lists can be compared in order and not just as sets.
    for (std::int32_t y = 0; y < 30; ++y)
        for (std::int32_t x = 0; x < 35; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            bool in = false;
            // j trails i by one vertex and starts at the last, which gives the edges 2-0, 0-1 and
            // 1-2.
            for (int i = 0, j = 2; i < 3; j = i++) {
                const FLOAT_POINT& a = triangle[static_cast<std::size_t>(i)];
                const FLOAT_POINT& b = triangle[static_cast<std::size_t>(j)];
                // The first condition holds just when the ends lie on different sides of py, so
                // the division never meets a.y == b.y. An edge to the right flips the answer: for
                // pixel (12, 10) the centre is (12.5, 10.5), the edges cross at x = 5.96 and
                // 24.43, one of them is to the right, and the pixel is inside.
                if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) in = !in;
            }
            if (in) inside.emplace_back(y, x);
        }
    EXPECT_EQ(whole, inside);
    // Small buckets split the shape over several calls. The pixels and their order must not
    // change, and the same interpreter is used again for each pass.
    for (std::uint32_t bucket : {7u, 1u}) {
        EXPECT_EQ(fillPass(fill, closed.get(), bucket, &calls), whole) << bucket;
        EXPECT_GT(calls, 2);
    }
    EXPECT_TRUE(fillPass(fill, open.get(), 100, &calls).empty());
    EXPECT_EQ(calls, 1) << "an open shape: empty and complete at once";
    ASSERT_NO_FAILURE();

    BBOX box;
    fill.setShape(closed.get());
    fill.viewOpBBox(box);
    BBOX shape_box;
    closed->viewBBox(shape_box);
    EXPECT_EQ(box, shape_box);
    fill.viewAffectedBBox(LONG_POINT(5, 9), box);
    // The box of the point alone: y = 9 fills the outer two values and x = 5 the middle two.
    EXPECT_EQ(box, BBOX(9, 5, 5, 9));
    fill.resizeBy(2.0f, 2.0f);
    EXPECT_NO_FAILURE();
}

TEST_F(GeomInterpTest, TheFillCopiesItsFlagOnlyIntoAFillAndRoundTripsWithAnEmptyBody) {
    FILL_INTERP fill;
    // A value other than the default 0 checked further down, so that a copied flag can be told
    // from a fresh one.
    fill.fadeFlag = 5;
    GEOM_INTERP* made = nullptr;
    Boolean created = FALSE;
    fill.duplicate(&made, nullptr, &created);
    ASSERT_NO_FAILURE();
    // The copy comes back as a raw pointer that the caller must delete.
    std::unique_ptr<GEOM_INTERP> copy(made);
    ASSERT_NE(dynamic_cast<FILL_INTERP*>(made), nullptr);
    EXPECT_TRUE(created);
    EXPECT_EQ(made->fadeFlag, 5);
    EXPECT_TRUE(fill.isEquivalent(nullptr));
    GEOM_INTERP other;
    // The fill compares class ids before it copies, so a plain base keeps its 0.
    fill.copyParamsTo(&other);
    EXPECT_EQ(other.fadeFlag, 0) << "another class id";
    other.fadeFlag = 4;
    // 4 differs from the 5 that the copy holds, so the check shows that the base writes without
    // comparing class ids.
    other.copyParamsTo(made);
    EXPECT_EQ(made->fadeFlag, 4) << "the base copies into anything";

    const std::vector<std::int32_t> ids = writeObjects("fill.q418", {new FILL_INTERP});
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<FILL_INTERP*>(object);
    ASSERT_NE(loaded, nullptr);
    // With no stored bytes, the flag is not kept in the file, and the kind checked next must come
    // from building the object.
    EXPECT_TRUE(storedBody(loaded).empty());
    EXPECT_EQ(loaded->interpKind, GEOM_INTERP_KIND_FILL);
}

}  // namespace
