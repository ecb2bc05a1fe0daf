// The line brush as a table of cases: the pixels each polyline gives
// (gathered from every call of a pass), the walk's edge cases and codes,
// the widths and margins, and its stored body through an object file.
#include "engine/geometry/brushes/line_brush.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"

namespace {

using LinePixel = std::pair<std::int32_t, std::int32_t>;  // (x, y)

// Keeps a count for each pixel and not just a set, so a pixel delivered twice within a pass, or
// again after a resume, shows up in the comparison.
struct LinePass {
    std::map<LinePixel, int> hits;  // how often each pixel was delivered
    int calls = 0;
};

// A null from create is handed on unchanged, and the caller owns what comes back. The case table
// calls this only for lists with points; a list without any is walked with a null shape instead.
std::unique_ptr<POLYSTR> polylineOf(const std::vector<FLOAT_POINT>& points) {
    std::unique_ptr<POLYSTR> shape(POLYSTR::create(FALSE, points.data(), static_cast<std::int32_t>(points.size())));
    if (shape) shape->setAntiAliased(FALSE);
    return shape;
}

// One whole pass over the ROI into a list of the bucket size.
LinePass walkLine(LINE_BRUSH& brush, GEOM_COMP* shape, const BBOX& roi, std::uint32_t bucket = 1 << 16) {
    // The steps have a fixed order: shape, initForInterpreting, region of interest, then
    // interpretGeom until it reports complete, then endInterpreting. Calling interpretGeom before
    // the init or after the end fails with -47603. A small bucket makes one call stop early, and
    // the next call carries on from there.
    LinePass pass;
    PIX_VEC_LIST list(bucket, GRAY8);
    brush.setShape(shape);
    brush.initForInterpreting(1);
    brush.setROI(roi);
    Boolean complete = FALSE;
    // Completion, a failure status or the call cap ends the loop. The cap keeps a walk that makes
    // no progress from hanging the test run.
    while (!complete && !statusFailed() && pass.calls < 100000) {
        brush.interpretGeom(&list, &complete, FALSE);
        ++pass.calls;
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        // The list is emptied into hits after each call, because the next interpretGeom fills the
        // same list again.
        for (list.viewFirst(&v, &found); found && v; list.viewNext(&v, &found)) {
            // Masking the lowest bit lets both kinds that differ only in that bit count as
            // columns. A column advances in y and any other vector in x: with a start of (29, 9),
            // i = 3 means (29, 12) in a column and (32, 9) otherwise.
            const bool column = (v->viewKind() & ~Otype{1}) == PIX_VEC_COLUMN;
            for (std::int32_t i = 0; i < v->viewCount(); ++i) {
                // A vector can carry zero pixels, which are not covered, so its length alone does
                // not tell what was drawn.
                if (*v->pixelAt(i) == 0) continue;
                ++pass.hits[{v->viewX() + (column ? 0 : i), v->viewY() + (column ? i : 0)}];
            }
        }
    }
    brush.endInterpreting();
    return pass;
}

// Both corners are included: (-2, -2, 11, 1) gives 14 columns by 4 rows, 56 pixels.
std::set<LinePixel> boxPixels(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    std::set<LinePixel> out;
    for (std::int32_t y = y0; y <= y1; ++y)
        for (std::int32_t x = x0; x <= x1; ++x) out.insert({x, y});
    return out;
}

std::set<LinePixel> pixelsOf(const LinePass& pass) {
    std::set<LinePixel> out;
    for (const auto& [p, n] : pass.hits) out.insert(p);
    return out;
}

const BBOX LINE_ROI(-50, -50, 200, 200);

class LineBrushTest : public ObjectRoundTripTest {};

TEST_F(LineBrushTest, TheWidthsMarginsAndTheirCodes) {
    // The margins fit the distance from a vertex to the corner of its segment's rectangle, half
    // the width along and half across. That is width / sqrt(2) rounded up: 10 gives 7.07 and so 8,
    // 3 gives 2.12 and so 3. Width 0 still gets a margin of 1.
    const struct {
        std::int32_t width, margin;
    } margins[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {10, 8}};
    for (const auto& m : margins) EXPECT_EQ(LINE_BRUSH::marginOf(m.width), m.margin) << m.width;

    LINE_BRUSH brush;
    EXPECT_EQ(brush.interpKind, GEOM_INTERP_KIND_LINE_BRUSH);
    EXPECT_EQ(brush.viewClassId(), 193);
    long width = 0;
    brush.viewLineWidth(width);
    EXPECT_EQ(width, 1) << "a new brush";
    brush.setLineWidth(4);
    // 1001 lies just above the largest width this file stores, 1000. A refused width must leave
    // the earlier 4 in place, and the status is cleared each round so that the second value has to
    // raise its own error.
    for (long bad : {1001L, -1L}) {
        brush.setLineWidth(bad);
        EXPECT_EQ(statusCode(), -47600) << bad;
        EXPECT_STREQ(statusMessage(), "illegal line width");
        EXPECT_STREQ(statusLocation(), "LINE_BRUSH::setLineWidth( long width )");
        clearError();
        brush.viewLineWidth(width);
        EXPECT_EQ(width, 4);
    }
    // Only the first factor scales the width. Here 4 * 0.1 = 0.4 is raised to 1, although the
    // second factor alone would have given 20.
    brush.resizeBy(0.1f, 5.0f);
    brush.viewLineWidth(width);
    EXPECT_EQ(width, 1) << "never below 1";
    brush.setLineWidth(6);
    // 6 * 2.5 = 15; the zero as second factor has no effect.
    brush.resizeBy(2.5f, 0.0f);
    brush.viewLineWidth(width);
    EXPECT_EQ(width, 15);

    // Boxes: the shape's box and a point's pixel, grown by the margin.
    brush.setLineWidth(10);
    std::unique_ptr<POLYSTR> shape = polylineOf({FLOAT_POINT(3, 4), FLOAT_POINT(20, 9)});
    brush.setShape(shape.get());
    BBOX box;
    brush.viewOpBBox(box);
    // The box takes its arguments as smallest y, smallest x, largest x, largest y. With a margin
    // of 8 the vertices (3, 4) and (20, 9) give (-4, -5, 28, 17).
    EXPECT_EQ(box, BBOX(4 - 8, 3 - 8, 20 + 8, 9 + 8));
    brush.viewAffectedBBox(LONG_POINT(7, 5), box);
    EXPECT_EQ(box, BBOX(5 - 8, 7 - 8, 7 + 8, 5 + 8));
    // Locals are destroyed in reverse order, so the polyline goes before the brush. Detaching it
    // first leaves the brush without a pointer to freed memory.
    brush.setShape(nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(LineBrushTest, EachPolylineCoversItsSegmentsRectangles) {
    // A segment's rectangle reaches half the width past both ends as well as to both sides. The
    // vertical case spans x 29 to 31 and y 9 to 21, so the last pixels with their centres inside
    // are x = 30 and y = 20.
    const struct {
        const char* name;
        std::vector<FLOAT_POINT> points;
        long width;
        BBOX roi;
        std::set<LinePixel> covered;
    } cases[] = {
        {"no vertex", {}, 4, LINE_ROI, {}},
        {"one vertex", {FLOAT_POINT(5, 5)}, 4, LINE_ROI, {}},
        {"two equal vertices", {FLOAT_POINT(5, 5), FLOAT_POINT(5, 5)}, 4, LINE_ROI, {}},
        // Corners (-2, 2), (-2, -2), (12, -2), (12, 2): the pixels whose
        // centres lie inside.
        {"horizontal, width 4", {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0)}, 4, LINE_ROI, boxPixels(-2, -2, 11, 1)},
        {"a repeated vertex adds no segment",
         {FLOAT_POINT(0, 0), FLOAT_POINT(0, 0), FLOAT_POINT(10, 0)},
         4,
         LINE_ROI,
         boxPixels(-2, -2, 11, 1)},
        {"vertical, width 2", {FLOAT_POINT(30, 10), FLOAT_POINT(30, 20)}, 2, LINE_ROI, boxPixels(29, 9, 30, 20)},
        {"outside the grown region of interest",
         {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0)},
         4,
         BBOX(100, 100, 120, 120),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LINE_BRUSH brush;
        brush.setLineWidth(c.width);
        std::unique_ptr<POLYSTR> shape;
        if (!c.points.empty()) {
            shape = polylineOf(c.points);
            ASSERT_NE(shape, nullptr);
        }
        const LinePass pass = walkLine(brush, shape.get(), c.roi);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(pixelsOf(pass), c.covered);
        // One delivery per pixel holds here because no case has more than one segment of real
        // length. Where segments meet, a pixel counts once for each segment that covers it.
        for (const auto& [p, n] : pass.hits) EXPECT_EQ(n, 1) << p.first << "," << p.second;
        if (c.points.size() < 2) {
            EXPECT_EQ(pass.calls, 1) << "empty and complete at once";
        }
    }
}

// A polyline of three segments walked through a bucket so small that every
// segment is cut several times gives the pixels of one whole pass, each
// once per segment that covers it.
TEST_F(LineBrushTest, AFullListResumesInsideTheSegment) {
    std::unique_ptr<POLYSTR> shape =
        polylineOf({FLOAT_POINT(5, 5), FLOAT_POINT(60, 8), FLOAT_POINT(62, 50), FLOAT_POINT(20, 70)});
    ASSERT_NE(shape, nullptr);
    // Two brushes with equal widths, so that the second walk cannot lean on state left by the
    // first.
    LINE_BRUSH whole, cut;
    whole.setLineWidth(7);
    cut.setLineWidth(7);
    const LinePass one = walkLine(whole, shape.get(), LINE_ROI);
    const LinePass many = walkLine(cut, shape.get(), LINE_ROI, 96);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(one.calls, 1);
    // More than six calls for three segments means that at least one segment was cut more than
    // once, so resuming inside a segment is really exercised.
    EXPECT_GT(many.calls, 6);
    // Comparing the counts, not just the pixels, catches a resume that repeats its last vector as
    // well as one that skips a vector. Overlaps at the joints count the same in both walks.
    EXPECT_EQ(many.hits, one.hits);
}

TEST_F(LineBrushTest, AWalkOutsideAPassReportsItsCode) {
    std::unique_ptr<POLYSTR> shape = polylineOf({FLOAT_POINT(0, 0), FLOAT_POINT(10, 0)});
    LINE_BRUSH brush;
    brush.setShape(shape.get());
    PIX_VEC_LIST list(4096, GRAY8);
    Boolean complete = FALSE;
    // Even the failing call sets complete, so a caller that loops until completion stops instead
    // of spinning on the error. The status is cleared to let the following steps start without
    // one.
    const auto expectCode = [&](const char* when) {
        brush.interpretGeom(&list, &complete, FALSE);
        EXPECT_EQ(statusCode(), -47603) << when;
        EXPECT_STREQ(statusMessage(), "initForInterpreting( ) has not been called");
        EXPECT_TRUE(complete);
        clearError();
    };
    expectCode("before any pass");
    brush.initForInterpreting(1);
    brush.setROI(LINE_ROI);
    brush.interpretGeom(&list, &complete, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(complete);
    EXPECT_FALSE(list.viewBBox().isEmpty());
    // A completed pass without its end draws the line again.
    brush.interpretGeom(&list, &complete, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(list.viewBBox().isEmpty());
    // Ending the pass puts the brush back to where it was before initForInterpreting, so the same
    // code is expected again, although the shape is still set.
    brush.endInterpreting();
    expectCode("after the pass ended");
    brush.setShape(nullptr);
}

TEST_F(LineBrushTest, CopiesComparisonsAndTheStoredBody) {
    LINE_BRUSH brush;
    // A width of 23 differs from the 1 of a new brush, so a copy that kept its default would not
    // pass as equal.
    brush.setLineWidth(23);
    brush.fadeFlag = 9;
    GEOM_INTERP* made = nullptr;
    Boolean created = FALSE;
    brush.duplicate(&made, nullptr, &created);
    ASSERT_NO_FAILURE();
    ASSERT_NE(made, nullptr);
    // The duplicate belongs to the caller, so it is wrapped at once and freed with the test.
    std::unique_ptr<GEOM_INTERP> copy(made);
    EXPECT_TRUE(created);
    EXPECT_EQ(copy->viewClassId(), 193);
    EXPECT_EQ(copy->fadeFlag, 9);
    EXPECT_TRUE(brush.isEquivalent(copy.get()));
    EXPECT_TRUE(copy->isEquivalent(&brush));
    // A new brush differs until copyParamsTo carries the values over. Null and an interpreter of
    // another class compare as unequal without raising an error.
    LINE_BRUSH other;
    EXPECT_FALSE(brush.isEquivalent(&other));
    EXPECT_FALSE(brush.isEquivalent(nullptr));
    FILL_INTERP fill;
    EXPECT_FALSE(brush.isEquivalent(&fill));
    brush.copyParamsTo(&other);
    EXPECT_TRUE(brush.isEquivalent(&other));
    brush.copyParamsTo(&fill);  // another class: nothing
    EXPECT_NO_FAILURE();

    auto* stored = new LINE_BRUSH;
    stored->setLineWidth(1000);
    const std::vector<std::uint8_t> written = storedBody(stored);
    // The width is a long in the interface but is stored as a 32-bit integer at offset 0 of an
    // eight-byte body.
    EXPECT_EQ(written, StoredBytes(8).i32(0, 1000).bytes());
    const std::vector<std::int32_t> ids = writeObjects("line.q418", {stored});
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    // The object comes back as a general PERS_OBJECT, so the cast proves that the file led to the
    // right class. Writing it out again must give the same bytes.
    auto* read = dynamic_cast<LINE_BRUSH*>(object);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(storedBody(read), written);
    long width = 0;
    read->viewLineWidth(width);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(read->interpKind, GEOM_INTERP_KIND_LINE_BRUSH);
}

}  // namespace
