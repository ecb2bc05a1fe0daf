// The dab walk: a tip's alpha store laid at every point of a freehand
// stroke (the points typed again from the stroke's own walk), clipped,
// resumed across full buckets, one dab per call, faded and scattered (the
// scatter's generator typed again); its refusals, boxes and queries; passes
// of two tips side by side; stored tips no user can make.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/geometry/base/point_array.h"
#include "engine/geometry/base/point_path_iterator.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "support/memory_object_file.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"

namespace {

using WalkPixel = std::tuple<std::int32_t, std::int32_t, std::uint8_t>;  // y, x, value

// What one pass produced. per_call, points, ordinals and opacities have one entry for each
// interpretGeom call and share an index; pixels is the same output joined together, in the order
// it was laid.
struct WalkResult {
    std::vector<WalkPixel> pixels;
    std::vector<std::vector<WalkPixel>> per_call;
    std::vector<LONG_POINT> points;  // the brush point after each call
    std::vector<std::int16_t> ordinals;  // its ordinal (a copied point loses it)
    std::vector<std::int32_t> opacities;  // the dab opacity after each call
};

// Appends what the list holds to out, one entry for each pixel, and leaves the list as it is, so
// walkStroke can read the same list twice. Nothing here empties it between calls: interpretGeom
// has to start it afresh, or pixels would be counted twice.
void takeWalkPixels(PIX_VEC_LIST& list, std::vector<WalkPixel>& out) {
    PIX_VEC* v = nullptr;
    Boolean found = FALSE;
    for (list.viewFirst(&v, &found); found; list.viewNext(&v, &found)) {
        const std::uint8_t* p = v->viewDataPtr();
        // The stride is the distance between samples in the data, so pixel i lies at i x stride.
        for (std::int32_t i = 0; i < v->viewCount(); ++i) out.emplace_back(v->viewY(), v->viewX() + i, p[i * v->viewStride()]);
    }
}

// Runs one whole pass: the shape first, then initForInterpreting, then the region, then
// interpretGeom until it reports completion, then endInterpreting. The bucket is the number of
// pixels the list can take before a call has to stop and resume in the next one.
WalkResult walkStroke(BRUSH& tip, GEOM_COMP* stroke, const BBOX& roi, std::uint32_t bucket, Boolean one_plop = FALSE) {
    WalkResult r;
    tip.setShape(stroke);
    tip.initForInterpreting(1);
    // An empty region is not passed on, which leaves the tip with whatever region its set-up gave
    // it.
    if (!roi.isEmpty()) tip.setROI(roi);
    if (statusFailed()) return r;
    PIX_VEC_LIST list(bucket, GRAY8);
    Boolean done = FALSE;
    // The status is tested along with done, since a call that fails may leave done unset and the
    // loop would not end.
    while (!done && !statusFailed()) {
        tip.interpretGeom(&list, &done, one_plop);
        // An entry is added for each call, even one that laid nothing, which lets a test see an
        // empty last call.
        r.per_call.emplace_back();
        takeWalkPixels(list, r.per_call.back());
        takeWalkPixels(list, r.pixels);
        LONG_POINT p;
        tip.viewCurrBrushPoint(p);
        r.points.push_back(p);
        r.ordinals.push_back(p.flag);
        r.opacities.push_back(tip.viewDabOpacity());
    }
    tip.endInterpreting();
    return r;
}

std::unique_ptr<FREEHAND_STR> freehand(const std::vector<FLOAT_POINT>& path) {
    auto s = std::make_unique<FREEHAND_STR>(
        FALSE, ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE, FREEHAND_STR::LINK_SIZE));
    s->setVertices(path.data(), static_cast<std::int32_t>(path.size()), FALSE);
    return s;
}

// The stroke's points as its own walk lays them for the brush shape the tip
// set (its leading words the ordinals).
std::vector<LONG_POINT> strokePoints(FREEHAND_STR* stroke, const BBOX& box) {
    std::vector<LONG_POINT> out;
    // The box is set before the iterator is made, so that the iterator works with it.
    stroke->setPointPathBox(box);
    std::unique_ptr<POINT_PATH_ITERATOR> it(stroke->createPointPathIterator(FALSE));
    std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(100000));
    while (it && !it->isDone() && !statusFailed()) {
        // The array is reused, so its count goes back to 0 before each refill and only the new
        // points are copied out.
        array->setPointCount(0);
        it->next(array.get());
        for (std::int32_t i = 0; i < array->viewPointCount(); ++i) {
            LONG_POINT p;
            array->viewPointAt(i, p);
            out.push_back(p);
        }
    }
    return out;
}

// The reference typed again: the alpha box laid at every point, clipped to
// the region of interest, rows top to bottom, each from its left end.
std::vector<WalkPixel> typedDabs(const std::vector<LONG_POINT>& points, const std::vector<std::uint8_t>& alphas,
                                 std::int32_t aw, std::int32_t ah, const BBOX& roi) {
    std::vector<WalkPixel> out;
    for (const LONG_POINT& p : points) {
        // The point sits at width / 2 in the box: a width of 5 reaches 2 pixels to either side, a
        // width of 4 reaches 2 to the left and 1 to the right.
        const std::int32_t left = p.x - aw / 2, top = p.y - ah / 2;
        // Edges are inclusive. Clipping moves only the loop bounds; the alpha index still counts
        // from the uncut corner, so a clipped dab shows the right part of the tip. Where dabs
        // overlap, a pixel is listed once for each of them.
        for (std::int32_t y = std::max(top, roi.top); y <= std::min(top + ah - 1, roi.bottom); ++y)
            for (std::int32_t x = std::max(left, roi.left); x <= std::min(left + aw - 1, roi.right); ++x)
                out.emplace_back(y, x, alphas[std::size_t(y - top) * aw + (x - left)]);
    }
    return out;
}

std::vector<std::uint8_t> tipAlphas(BRUSH& tip, std::int32_t* w, std::int32_t* h) {
    PIX_STORE* store = nullptr;
    tip.viewAlphaStore(*w, *h, store);
    // Sized only after viewAlphaStore has filled in the width and height. If there is no store the
    // zeros stay.
    std::vector<std::uint8_t> out(std::size_t(*w) * *h);
    if (store) store->copyToPixelBuffer(GRAY8, BBOX(0, 0, *w - 1, *h - 1), reinterpret_cast<char*>(out.data()), TRUE);
    // Comes after the copy, because the last release drops the store.
    tip.releaseAlphas();
    return out;
}

const std::vector<FLOAT_POINT> WALK_PATH = {FLOAT_POINT(20.0f, 30.0f), FLOAT_POINT(70.0f, 42.0f),
                                            FLOAT_POINT(90.0f, 90.0f), FLOAT_POINT(35.0f, 80.0f)};
// BBOX takes top, left, right, bottom. The path's first point, (20, 30), lies 5 rows below this
// top edge, so a tip that reaches further up is cut there.
const BBOX WALK_ROI(25, 10, 110, 100);

class BrushWalkTest : public ObjectRoundTripTest {
protected:
    // Sets up a tip and keeps its alphas and their box as the reference for typedDabs. The members
    // describe the tip of the latest call only, so a tip that is resized afterwards has to come
    // through here again.
    void roundTip(ELLIPSE_BRUSH& tip, float size, float softness) {
        tip.setTipSize(size, size);
        tip.setSoftness(softness);
        std::int32_t w = 0, h = 0;
        alphas_ = tipAlphas(tip, &w, &h);
        aw_ = w, ah_ = h;
    }
    std::vector<std::uint8_t> alphas_;
    std::int32_t aw_ = 0, ah_ = 0;
};

TEST_F(BrushWalkTest, EveryPointGetsTheTipsAlphasClippedAndABucketCutAnywhereResumesExactly) {
    ELLIPSE_BRUSH tip;
    roundTip(tip, 13.0f, 0.5f);
    std::unique_ptr<FREEHAND_STR> stroke = freehand(WALK_PATH);
    // The bucket is larger than the whole output, so one call must deliver it all.
    const WalkResult whole = walkStroke(tip, stroke.get(), WALK_ROI, 1000000);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(whole.per_call.size(), 1u);
    // The stroke was given the tip's brush shape; its own walk is the reference.
    BBOX grown = WALK_ROI;
    tip.viewOpBBox(grown);
    BBOX path_box = WALK_ROI;
    // Grown by a full tip on each side: a point outside the region still counts if its dab reaches
    // in. Points whose dabs miss the region add nothing to the reference.
    path_box = BBOX(WALK_ROI.top - ah_, WALK_ROI.left - aw_, WALK_ROI.right + aw_, WALK_ROI.bottom + ah_);
    const std::vector<LONG_POINT> points = strokePoints(stroke.get(), path_box);
    ASSERT_GT(points.size(), 10u);
    EXPECT_EQ(whole.pixels, typedDabs(points, alphas_, aw_, ah_, WALK_ROI));
    // A bucket of every size up to a row and a little more.
    for (std::uint32_t bucket = 1; bucket <= static_cast<std::uint32_t>(aw_) + 2; ++bucket) {
        SCOPED_TRACE(bucket);
        const WalkResult cut = walkStroke(tip, stroke.get(), WALK_ROI, bucket);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(cut.pixels, whole.pixels) << "the same pixels, none twice";
        EXPECT_GT(cut.per_call.size(), 2u);
        // A call may stop short only when the stroke is finished, so each one before the last
        // fills its bucket exactly. Writing i + 1 < size avoids the wrap that size - 1 would have
        // on an empty vector.
        for (std::size_t i = 0; i + 1 < cut.per_call.size(); ++i) EXPECT_EQ(cut.per_call[i].size(), bucket);
    }
    // Walked again, the same: each pass starts the stroke afresh.
    EXPECT_EQ(walkStroke(tip, stroke.get(), WALK_ROI, 1000000).pixels, whole.pixels);
}

TEST_F(BrushWalkTest, OneDabPerCallAndFadeStepsEveryThirdOrdinal) {
    ELLIPSE_BRUSH tip;
    roundTip(tip, 5.0f, 0.0f);
    tip.setFade(10);
    // With a 5 pixel tip and a region 500 wide and 100 high no dab is clipped, so each call can be
    // compared with the full set of alphas.
    std::vector<FLOAT_POINT> line = {FLOAT_POINT(10.0f, 50.0f), FLOAT_POINT(400.0f, 50.0f)};
    std::unique_ptr<FREEHAND_STR> stroke = freehand(line);
    const BBOX roi(0, 0, 499, 99);
    const WalkResult plops = walkStroke(tip, stroke.get(), roi, 1000000, TRUE);
    ASSERT_NO_FAILURE();
    ASSERT_GT(plops.per_call.size(), 40u);
    // The fade typed again: (10000 - fade²) x opacity / 10000 at every third ordinal.
    bool saw_thirty = false;
    for (std::size_t i = 0; i + 1 < plops.per_call.size(); ++i) {
        const std::int16_t ordinal = plops.ordinals[i];
        std::uint32_t expected = 255;
        // The fraction is dropped at each step, so the steps have to be repeated and not folded
        // into one power: 255, 252, 249 and so on reach 225 after ten, where 255 x 0.99^10 would
        // be about 230.
        for (int s = 0; s < ordinal / 3; ++s) expected = (10000u - 100u) * expected / 10000u;
        EXPECT_EQ(plops.opacities[i], static_cast<std::int32_t>(expected)) << "ordinal " << ordinal;
        if (ordinal == 30) {
            saw_thirty = true;
            EXPECT_EQ(plops.opacities[i], 225);
        }
        // One whole dab, its alphas at the dab's opacity.
        ASSERT_EQ(plops.per_call[i].size(), alphas_.size()) << "call " << i;
        // Each alpha is scaled by the dab's opacity in integers, rounding down: 255 at opacity 252
        // gives 252.
        for (std::size_t k = 0; k < alphas_.size(); ++k)
            EXPECT_EQ(std::get<2>(plops.per_call[i][k]), alphas_[k] * expected / 255u);
    }
    EXPECT_TRUE(saw_thirty);
    EXPECT_TRUE(plops.per_call.back().empty()) << "the last call finds no point and completes";
    // Without the flag the same dabs come in one call.
    tip.setFade(0);
    const WalkResult at_once = walkStroke(tip, stroke.get(), roi, 1000000, FALSE);
    EXPECT_EQ(at_once.per_call.size(), 1u);
    // The tip's own field asks for single dabs as well, even though the argument is FALSE. The
    // call counts can be compared although the fade is now off, since fading changes values and
    // not the number of dabs.
    tip.onePlopAtATime = 1;
    EXPECT_EQ(walkStroke(tip, stroke.get(), roi, 1000000, FALSE).per_call.size(), plops.per_call.size());
}

TEST_F(BrushWalkTest, AScatteredStrokeLaysTheSameDabsAgainAndAfterReopeningAndScatterZeroLaysThemInPlace) {
    auto* tip = new ELLIPSE_BRUSH;
    tip->setTipSize(9.0f, 9.0f);
    tip->setScatter(80);
    std::unique_ptr<FREEHAND_STR> owned = freehand(WALK_PATH);
    // The stroke is handed to writeObjects later, together with the tip, so the smart pointer
    // gives it up here.
    FREEHAND_STR* stroke = owned.release();
    const BBOX roi(0, 0, 199, 199);
    const WalkResult first = walkStroke(*tip, stroke, roi, 1000000);
    ASSERT_NO_FAILURE();
    // Cutting the pass into buckets of 97 must not move a dab: its offset depends on its ordinal
    // and not on the number of calls made.
    EXPECT_EQ(walkStroke(*tip, stroke, roi, 97).pixels, first.pixels);
    tip->setScatter(0);
    const WalkResult still = walkStroke(*tip, stroke, roi, 1000000);
    EXPECT_NE(still.pixels, first.pixels) << "the scatter moved dabs";
    std::int32_t w = 0, h = 0;
    const std::vector<std::uint8_t> alphas = tipAlphas(*tip, &w, &h);
    // The 9 pixel tip is round, so w and h are equal and their order here makes no difference.
    BBOX path_box(-w, -h, 199 + w, 199 + h);
    EXPECT_EQ(still.pixels, typedDabs(strokePoints(stroke, path_box), alphas, w, h, roi));
    // The scatter goes back on before the tip is stored, so the reloaded one can be compared with
    // the first walk.
    tip->setScatter(80);
    tip->setShape(nullptr);
    const std::vector<std::int32_t> ids = writeObjects("scatter.q418", {tip, stroke});
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* a = nullptr;
    PERS_OBJECT* b = nullptr;
    file->viewObject(ids[0], &a);
    file->viewObject(ids[1], &b);
    ASSERT_NO_FAILURE();
    auto* loaded_tip = dynamic_cast<ELLIPSE_BRUSH*>(a);
    auto* loaded_stroke = dynamic_cast<FREEHAND_STR*>(b);
    ASSERT_TRUE(loaded_tip && loaded_stroke);
    // Equal pixels after reloading show that the offsets come from stored values and ordinals
    // alone, with nothing left over from the earlier passes.
    EXPECT_EQ(walkStroke(*loaded_tip, loaded_stroke, roi, 1000000).pixels, first.pixels);
    loaded_tip->setShape(nullptr);
}

TEST_F(BrushWalkTest, AWalkNeedsItsSetUpAndAnOverlapAbove100IsRefused) {
    ELLIPSE_BRUSH tip;
    roundTip(tip, 4.0f, 0.0f);
    PIX_VEC_LIST list(100, GRAY8);
    Boolean done = FALSE;
    // There has been no set-up at this point, so the call must refuse and leave a code instead of
    // walking.
    tip.interpretGeom(&list, &done);
    EXPECT_EQ(statusCode(), BRUSH_NOT_INITIALIZED);
    EXPECT_STREQ(statusMessage(), "initForInterpreting( ) has not been called");
    EXPECT_STREQ(statusLocation(), "BRUSH::interpretGeom(PIX_VEC_LIST*, Boolean*, Boolean)");
    clearError();
    std::unique_ptr<FREEHAND_STR> stroke = freehand(WALK_PATH);
    tip.setShape(stroke.get());
    tip.initForInterpreting(1);
    // The batch holds 4096 points, and the exact batch test below is built on that number.
    EXPECT_EQ(tip.viewOpacityCount(), 4096);
    while (!done && !statusFailed()) tip.interpretGeom(&list, &done);
    ASSERT_NO_FAILURE();
    // Completion ends the set-up: a further call is refused even though endInterpreting has not
    // run yet.
    tip.interpretGeom(&list, &done);
    EXPECT_EQ(statusCode(), BRUSH_NOT_INITIALIZED) << "after completion";
    clearError();
    tip.endInterpreting();
    // An overlap of 101 would mean a spacing of -1 percent, a step backwards along the stroke.
    tip.setOverlap(101);
    tip.initForInterpreting(1);
    EXPECT_EQ(statusCode(), -400);
    clearError();
    tip.endInterpreting();
}

TEST_F(BrushWalkTest, AFullBatchFollowedByAnEmptyRefillLaysNoMoreDabs) {
    ELLIPSE_BRUSH tip;
    roundTip(tip, 1.0f, 0.0f);
    // With a tip of one full pixel each point gives exactly one pixel, so pixels and points can be
    // matched one to one.
    ASSERT_EQ(alphas_, std::vector<std::uint8_t>{255});
    // A line whose walk lays exactly one batch of points.
    std::unique_ptr<FREEHAND_STR> stroke;
    std::vector<LONG_POINT> points;
    const BBOX roi(-10, -10, 5000, 20);
    // Looks for a length whose walk yields exactly 4096 points, in steps of a quarter pixel. The
    // loop can also end by running out of lengths, which the assertion after it catches.
    for (float x = 2880.0f; x < 2910.0f && points.size() != 4096; x += 0.25f) {
        stroke = freehand({FLOAT_POINT(0.0f, 5.0f), FLOAT_POINT(x, 5.0f)});
        walkStroke(tip, stroke.get(), roi, 10);  // sets the brush shape
        // The region grown by 1 on each side, the width and height of this tip.
        points = strokePoints(stroke.get(), BBOX(-11, -11, 5001, 21));
    }
    ASSERT_EQ(points.size(), 4096u);
    const WalkResult r = walkStroke(tip, stroke.get(), roi, 1000000);
    ASSERT_NO_FAILURE();
    // After a full batch the refill finds nothing. Dabs laid from the old batch again would show
    // here as extra pixels.
    EXPECT_EQ(r.pixels, typedDabs(points, alphas_, 1, 1, roi));
    // Longer: batches after the first.
    stroke = freehand({FLOAT_POINT(0.0f, 5.0f), FLOAT_POINT(4000.0f, 5.0f), FLOAT_POINT(4000.0f, 15.0f)});
    const WalkResult longer = walkStroke(tip, stroke.get(), roi, 1000000);
    points = strokePoints(stroke.get(), BBOX(-11, -11, 5001, 21));
    // More than 5000 points do not fit in one batch of 4096, so this walk has to refill with
    // points still to come.
    ASSERT_GT(points.size(), 5000u);
    EXPECT_EQ(longer.pixels, typedDabs(points, alphas_, 1, 1, roi));
}

TEST_F(BrushWalkTest, ATipWiderThan768PixelsPaintsWholeRows) {
    ELLIPSE_BRUSH tip;
    roundTip(tip, 1000.0f, 0.0f);
    // Makes sure the tip is wide enough for the case: its work side is (1000 x 0.8 + 1) x 1.5 =
    // 1201, but the box of non-zero alphas is narrower than that.
    ASSERT_GT(aw_, 768);
    // A stroke of one point gives one dab, so the reference needs only that point, typed by hand.
    std::unique_ptr<FREEHAND_STR> stroke = freehand({FLOAT_POINT(600.0f, 600.0f)});
    const BBOX roi(0, 0, 1299, 1299);
    const WalkResult r = walkStroke(tip, stroke.get(), roi, 4000000);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(r.pixels, typedDabs({LONG_POINT(600, 600)}, alphas_, aw_, ah_, roi));
}

TEST_F(BrushWalkTest, TwoTipsWalkingSideBySideLayWhatEachLaysAlone) {
    ELLIPSE_BRUSH a, b;
    roundTip(a, 7.0f, 0.3f);
    roundTip(b, 11.0f, 0.8f);
    std::unique_ptr<FREEHAND_STR> sa = freehand(WALK_PATH);
    std::unique_ptr<FREEHAND_STR> sb = freehand({FLOAT_POINT(5.0f, 5.0f), FLOAT_POINT(150.0f, 120.0f)});
    const BBOX roi(0, 0, 199, 199);
    // Each tip first walks alone with the same bucket of 50, which gives the output that the
    // interleaved passes must repeat.
    const WalkResult alone_a = walkStroke(a, sa.get(), roi, 50);
    const WalkResult alone_b = walkStroke(b, sb.get(), roi, 50);
    a.setShape(sa.get());
    b.setShape(sb.get());
    a.initForInterpreting(1);
    a.setROI(roi);
    b.initForInterpreting(1);
    b.setROI(roi);
    PIX_VEC_LIST la(50, GRAY8), lb(50, GRAY8);
    Boolean da = FALSE, db = FALSE;
    std::vector<WalkPixel> pa, pb;
    // Each tip has its own done flag, because a tip that is finished refuses another call while
    // the other still has dabs to lay.
    while ((!da || !db) && !statusFailed()) {
        if (!da) a.interpretGeom(&la, &da), takeWalkPixels(la, pa);
        if (!db) b.interpretGeom(&lb, &db), takeWalkPixels(lb, pb);
    }
    a.endInterpreting();
    b.endInterpreting();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pa, alone_a.pixels);
    EXPECT_EQ(pb, alone_b.pixels);
}

TEST_F(BrushWalkTest, BoxesGrowByTheFootprintAndTheScatterAndTheQueriesReadTheBatch) {
    ELLIPSE_BRUSH tip;
    tip.setSize(10.0f, 6.0f);
    BBOX box;
    tip.viewAffectedBBox(LONG_POINT(20, 30), box);
    // A 10 x 6 footprint around (20, 30): left is 20 - 5 = 15 and right is 15 + 10 - 1 = 24, top
    // is 30 - 3 = 27 and bottom is 32. The order is top, left, right, bottom.
    EXPECT_EQ(box, BBOX(27, 15, 24, 32));
    tip.setScatter(50);
    tip.viewAffectedBBox(LONG_POINT(20, 30), box);
    // 50 percent of 6 is 3, and with the extra pixel each edge moves out by 4.
    EXPECT_EQ(box, BBOX(27 - 4, 15 - 4, 24 + 4, 32 + 4)) << "3 pixels of scatter and one more";
    tip.setSize(1.0f, 1.0f);
    tip.setScatter(0);
    tip.viewAffectedBBox(LONG_POINT(20, 30), box);
    EXPECT_EQ(box, BBOX(30, 20, 20, 30));

    // The opacity of a point of the batch, handed out as a typed pointer.
    roundTip(tip, 3.0f, 0.0f);
    std::unique_ptr<FREEHAND_STR> stroke = freehand(WALK_PATH);
    tip.setShape(stroke.get());
    tip.initForInterpreting(1);
    std::int16_t* value = nullptr;
    tip.viewOpacityAt(&value, 7);
    ASSERT_NO_FAILURE();
    ASSERT_NE(value, nullptr);
    std::int16_t* next = nullptr;
    tip.viewOpacityAt(&next, 8);
    // Indices 7 and 8 lie one 16-bit element apart, so the opacities form a plain array of that
    // type.
    EXPECT_EQ(next - value, 1);
    // Reading opacities does not advance the walk.
    EXPECT_EQ(tip.viewPathPosition(), 0);
    tip.endInterpreting();
}

// The scatter's generator typed again: seeded with the dab's ordinal, four
// draws passed over before each offset, state x 214013 + 2531011, the draw
// (state >> 16) & 0x7FFF. The stored pictures' scattered dabs lie where this
// generator put them.
struct TypedScatter {
    // Offset in pixels, from -s to s on each axis.
    std::int32_t dx, dy;
};
// Returns the offset for one dab. It depends on the ordinal and s alone, which is why a stroke
// scatters the same way each time it is walked.
TypedScatter typedScatter(std::int32_t ordinal, std::int32_t s) {
    std::uint32_t state = static_cast<std::uint32_t>(ordinal);
    auto draw = [&state] {
        // The state is unsigned, so the multiplication wraps at 32 bits by definition; with a
        // signed type the overflow would be undefined.
        state = state * 214013u + 2531011u;
        return static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
    };
    for (int i = 0; i < 4; ++i) draw();
    // The remainder folds a draw of 0 to 32767 onto -s to s: with s = 1 it is 0, 1 or 2, so the
    // offset is -1, 0 or 1. This is the fifth draw; the one for dy is the tenth.
    const std::int32_t dx = draw() % (2 * s + 1) - s;
    for (int i = 0; i < 4; ++i) draw();
    const std::int32_t dy = draw() % (2 * s + 1) - s;
    return {dx, dy};
}

TEST_F(BrushWalkTest, AScatteredDabMovesByTheStoredPicturesGenerator) {
    ELLIPSE_BRUSH tip;
    roundTip(tip, 1.0f, 0.0f);
    ASSERT_EQ(alphas_, std::vector<std::uint8_t>{255});
    // Inside one 128-pixel cell, so that no scattered dab is held back.
    std::unique_ptr<FREEHAND_STR> stroke = freehand({FLOAT_POINT(40.0f, 64.0f), FLOAT_POINT(88.0f, 64.0f)});
    const BBOX roi(0, 0, 127, 127);
    for (const std::int32_t scatter : {100, 300, 700, 1900}) {
        SCOPED_TRACE(scatter);
        tip.setScatter(scatter);
        // Scatter is a percentage of the tip's size, here 1 pixel, so 300 gives offsets of up to
        // 3.
        const std::int32_t s = scatter / 100;
        // One dab for each call, so that points[i] and ordinals[i] belong to the pixel in
        // per_call[i].
        const WalkResult r = walkStroke(tip, stroke.get(), roi, 1000000, TRUE);
        ASSERT_NO_FAILURE();
        ASSERT_GT(r.per_call.size(), 8u);
        std::size_t moved = 0;
        for (std::size_t i = 0; i + 1 < r.per_call.size(); ++i) {
            const TypedScatter d = typedScatter(r.ordinals[i], s);
            ASSERT_EQ(r.per_call[i].size(), 1u) << "call " << i;
            EXPECT_EQ(r.per_call[i][0], WalkPixel(r.points[i].y + d.dy, r.points[i].x + d.dx, 255))
                << "ordinal " << r.ordinals[i];
            moved += d.dx != 0 || d.dy != 0;
        }
        // At least one dab has to move, or the comparison would also hold for a tip that ignores
        // its scatter.
        EXPECT_GT(moved, 0u);
    }
    // A few offsets worked out by hand from the generator.
    const struct {
        std::int32_t ordinal, s, dx, dy;
    } worked[] = {{1, 3, 0, 3}, {2, 3, -3, 1}, {3, 10, 7, -1}, {40, 19, 6, 6}};
    for (const auto& w : worked) {
        const TypedScatter d = typedScatter(w.ordinal, w.s);
        EXPECT_EQ(d.dx, w.dx) << w.ordinal;
        EXPECT_EQ(d.dy, w.dy) << w.ordinal;
    }
}

// Stored tips no user can make: a height and hot spot whose difference
// passes the 32-bit range (an air brush, whose stored fields stay), and
// elliptic tips whose roundness or angle is no number. Each pass ends in a
// code or completes, every pixel inside the region of interest; the
// elliptic tips' profile is clear, a 1 x 1 store of alpha 0.
TEST_F(BrushWalkTest, AStoredTipNoUserCanMakeEndsInACodeOrACompletedWalk) {
    constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
    // In the first row, height less hot spot is -1027423550 - 1560346624 = -2587770174, below the
    // 32-bit minimum. In the second it is the width less the hot spot that leaves the range, at
    // 4294967294.
    const struct {
        Otype class_id;
        std::int32_t width, height, hot_x, hot_y;
        float size, roundness, angle;
    } rows[] = {
        {AIR_BRUSH::CLASS_ID, -1027473408, -1027423550, 7, 1560346624, 9.0f, 1.0f, 0.0f},
        {AIR_BRUSH::CLASS_ID, 2147483647, 5, -2147483647, 3, 9.0f, 1.0f, 0.0f},
        {ELLIPSE_BRUSH::CLASS_ID, 5, -1027423550, 2, 1560346624, 9.0f, NOT_A_NUMBER, 0.0f},
        {ELLIPSE_BRUSH::CLASS_ID, 5, 5, 2, 2, 9.0f, 0.5f, NOT_A_NUMBER},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.class_id << " height " << row.height << " roundness " << row.roundness
                                        << " angle " << row.angle);
        MEMORY_OBJECT_FILE file;
        auto& entity = file.entities[1];
        entity.record_id = row.class_id;
        // Stored offsets: the body's less its header word.
        StoredBytes body(row.class_id == ELLIPSE_BRUSH::CLASS_ID ? 92 : 84);
        // Hot spot, width, height and size go to the same offsets as in the round trip of the
        // three tips; an elliptic tip adds roundness and angle at 84 and 88.
        body.i32(4, row.hot_x).i32(8, row.hot_y).i32(12, row.width).i32(16, row.height).f32(80, row.size);
        if (row.class_id == ELLIPSE_BRUSH::CLASS_ID) body.f32(84, row.roundness).f32(88, row.angle);
        entity.body = body.bytes();
        entity.links = {0, 0};
        file.next_id = 2;
        PERS_OBJECT* object = nullptr;
        file.viewObject(1, &object);
        ASSERT_NO_FAILURE();
        auto* tip = dynamic_cast<BRUSH*>(object);
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->viewHeight(), row.height) << "the stored field as it was read";
        std::unique_ptr<FREEHAND_STR> stroke = freehand(WALK_PATH);
        const WalkResult r = walkStroke(*tip, stroke.get(), WALK_ROI, 97);
        // Either ending is accepted. The status is cleared so that the checks further down start
        // from a good one, and pixels laid before a failure are still tested against the region.
        if (statusFailed()) {
            EXPECT_NE(statusCode(), 0);
            clearError();
        }
        for (const WalkPixel& p : r.pixels) {
            EXPECT_TRUE(std::get<0>(p) >= WALK_ROI.top && std::get<0>(p) <= WALK_ROI.bottom &&
                        std::get<1>(p) >= WALK_ROI.left && std::get<1>(p) <= WALK_ROI.right);
        }
        // The stroke is destroyed before the file that loaded the tip, so the tip must not be left
        // pointing at it.
        tip->setShape(nullptr);
        if (row.class_id == ELLIPSE_BRUSH::CLASS_ID) {
            std::int32_t w = 0, h = 0;
            const std::vector<std::uint8_t> alphas = tipAlphas(*tip, &w, &h);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(w, 1);
            EXPECT_EQ(h, 1);
            EXPECT_EQ(alphas, std::vector<std::uint8_t>{0});
            // An elliptic tip whose profile is clear may still lay dabs, but only with alpha 0.
            for (const WalkPixel& p : r.pixels) EXPECT_EQ(std::get<2>(p), 0);
        }
    }
}

}  // namespace
