// The brush tips: the elliptic tip's alphas against the profile typed again,
// the worked sizes, resizing, the stored bodies and links through object
// files, copies and equivalence.
#include "engine/geometry/brushes/brush.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/foundation/objects/pers_list.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/raster_file.h"
#include "support/memory_object_file.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"

namespace {

// The elliptic profile typed again: the g x g work grid and the tight box of
// its non-zero alphas.
struct TipProfile {
    // Side of the square work grid, in pixels.
    std::int32_t side = 0;
    // The grid's alphas row by row, side x side of them, with the zeros outside the box included.
    std::vector<std::uint8_t> work;
    std::int32_t left = 0, top = 0, width = 0, height = 0;

    // Cuts the tight box out of the work grid, row by row, in the order alphasOf returns, so that
    // the two vectors compare directly. If no alpha was set, width and height come out as -side,
    // the loops do not run and the result is empty.
    std::vector<std::uint8_t> box() const {
        std::vector<std::uint8_t> out;
        for (std::int32_t y = top; y < top + height; ++y)
            for (std::int32_t x = left; x < left + width; ++x) out.push_back(work[std::size_t(y) * side + x]);
        return out;
    }
};

// Computes the expected alphas from the tip's parameters without calling the engine. Each grid
// pixel is turned into the tip's own axes, its squared elliptic distance q is scaled, and the
// alpha falls off as exp(-q^e). Softness sets how steep the fall is, roundness squeezes one axis
// and the angle turns both.
TipProfile typedProfile(float size, float softness, float roundness, float angle) {
    TipProfile t;
    // Size 10 gives d = 9, size 1 gives 1.8. Distances below are measured in units of d.
    const double d = size * 0.8 + 1.0;
    // The cast drops the fraction: size 10 gives 13.5, so 13, and with softness 1 it gives 27.
    // Size 13 with softness 0.5 gives 25.65, so 25.
    t.side = static_cast<std::int32_t>((softness + 1.0) * d * 1.5);
    const double p = 1.0 - softness;
    // A large exponent makes a hard edge. Softness 0 gives p = 1 and e = 60, so the alpha drops
    // from 255 to 0 within about a pixel at size 10; softness 1 gives e = 1, a plain bell curve.
    // The two formulas meet at p = 0.8, where 250p - 190 is 10.
    const double e = p < 0.8 ? std::pow(10.0, p) : std::pow(250.0 * p - 190.0, p);
    // The scale is continuous too: at p = 0.8, 5p - 1.5 is 2.5. At softness 0 it is 3.5.
    const double k = p < 0.8 ? 2.5 : 5.0 * p - 1.5;
    float c = roundness == 0.0f ? 0.01f : roundness;
    // Holds the short axis at about one pixel or more. With d = 9, roundness 0 first becomes 0.01,
    // then 1/9.
    if (c * d < 1.0) c = static_cast<float>(1.0 / d);
    const double th = angle * 3.14159265358979323846 / 180.0;
    // The bounds start inverted, so the first non-zero alpha sets all four of them.
    std::int32_t x0 = t.side, y0 = t.side, x1 = -1, y1 = -1;
    for (std::int32_t y = 0; y < t.side; ++y)
        for (std::int32_t x = 0; x < t.side; ++x) {
            // The centre is side / 2 counted in pixel indices. A side of 13 puts it at 6.5,
            // between pixels 6 and 7; a side of 2 puts it exactly on pixel 1.
            const double u = (y - t.side * 0.5) / d, v = (x - t.side * 0.5) / d;
            const double X = v * std::cos(th) - u * std::sin(th), Y = v * std::sin(th) + u * std::cos(th);
            // Dividing Y by the roundness makes a step along that axis count for more, so the tip
            // is narrower there.
            const double q = (Y * Y / (double(c) * c) + X * X) * k;
            // Adding 0.5 before the cast rounds to the nearest alpha, so values under 0.5 become 0
            // and fall outside the box.
            const auto a = static_cast<std::uint8_t>(255.0 * std::exp(-std::pow(q, e)) + 0.5);
            t.work.push_back(a);
            if (a) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    t.left = x0, t.top = y0, t.width = x1 - x0 + 1, t.height = y1 - y0 + 1;
    return t;
}

// The tip's alpha store as bytes (and its size).
std::vector<std::uint8_t> alphasOf(BRUSH& tip, std::int32_t* w, std::int32_t* h) {
    PIX_STORE* store = nullptr;
    tip.viewAlphaStore(*w, *h, store);
    std::vector<std::uint8_t> out;
    // A missing store or a failed status gives an empty vector, which then fails the caller's
    // comparison instead of reading through a null pointer.
    if (!store || statusFailed()) return out;
    BBOX box;
    store->viewBBox(&box);
    // GRAY8 takes one byte for each pixel, so the buffer is width x height bytes.
    out.resize(std::size_t(box.viewWidth()) * box.viewHeight());
    store->copyToPixelBuffer(GRAY8, box, reinterpret_cast<char*>(out.data()), TRUE);
    return out;
}

class BrushTest : public ObjectRoundTripTest {};

TEST_F(BrushTest, EllipticAlphasFollowTheProfileAtTheWorkedSizes) {
    // A width of 0 marks a row whose box was not worked out by hand; it is compared with the typed
    // profile alone. For roundness 0.5 the short axis is 4.5 pixels: rows 0.5 and 1.5 from the
    // centre are full, and at 2.5 the alpha is already 0, which makes a height of 4. Turning by 90
    // degrees swaps width and height.
    const struct {
        const char* what;
        float size, softness, roundness, angle;
        std::int32_t side, w, h;
    } cases[] = {
        {"size 1", 1.0f, 0.0f, 1.0f, 0.0f, 2, 1, 1},
        {"size 10", 10.0f, 0.0f, 1.0f, 0.0f, 13, 10, 10},
        {"roundness 0.5", 10.0f, 0.0f, 0.5f, 0.0f, 13, 10, 4},
        {"roundness 0.5 at 90 degrees", 10.0f, 0.0f, 0.5f, 90.0f, 13, 4, 10},
        {"softness 1", 10.0f, 1.0f, 1.0f, 0.0f, 27, 27, 27},
        {"softness 0.5 at 30 degrees", 13.0f, 0.5f, 0.3f, 30.0f, 25, 0, 0},
        {"roundness 0", 10.0f, 0.0f, 0.0f, 0.0f, 13, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ELLIPSE_BRUSH tip;
        tip.setTipSize(c.size, c.size);
        tip.setSoftness(c.softness);
        tip.setRoundness(c.roundness);
        tip.setAngle(c.angle);
        std::int32_t w = 0, h = 0;
        const std::vector<std::uint8_t> alphas = alphasOf(tip, &w, &h);
        ASSERT_NO_FAILURE();
        const TipProfile typed = typedProfile(c.size, c.softness, c.roundness, c.angle);
        EXPECT_EQ(tip.viewWorkSide(), c.side);
        // The typed side is held against the number in the table as well, so a slip in the
        // reference cannot hide behind the same slip in the tip.
        EXPECT_EQ(typed.side, c.side);
        if (c.w) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
        EXPECT_EQ(w, typed.width);
        EXPECT_EQ(h, typed.height);
        EXPECT_EQ(alphas, typed.box());
        // Integer halves: a width of 27 gives 13, a width of 1 gives 0.
        EXPECT_EQ(tip.viewHotSpot().x, w / 2);
        EXPECT_EQ(tip.viewHotSpot().y, h / 2);
        EXPECT_TRUE(tip.isAlphasComputed());
    }
}

TEST_F(BrushTest, TheWorkedExamplesHoldTheirNamedValues) {
    std::int32_t w = 0, h = 0;
    {
        ELLIPSE_BRUSH one;
        one.setTipSize(1.0f, 1.0f);
        // With a side of 2 the centre falls on pixel (1, 1), whose distance is 0, so its alpha is
        // 255. Its neighbours lie 1 / 1.8 away and round to 0, which leaves one pixel.
        EXPECT_EQ(alphasOf(one, &w, &h), std::vector<std::uint8_t>{255});
    }
    {
        ELLIPSE_BRUSH ten;
        ten.setTipSize(10.0f, 10.0f);
        const std::vector<std::uint8_t> a = alphasOf(ten, &w, &h);
        ASSERT_EQ(a.size(), 100u);
        // In a 10 x 10 box the entries 50 to 59 are row 5, next to the centre.
        EXPECT_TRUE(std::all_of(a.begin() + 50, a.begin() + 60, [](std::uint8_t v) { return v == 255; }))
            << "a full middle row";
    }
    {
        ELLIPSE_BRUSH soft;
        soft.setTipSize(10.0f, 10.0f);
        soft.setSoftness(1.0f);
        const std::vector<std::uint8_t> a = alphasOf(soft, &w, &h);
        ASSERT_EQ(a.size(), 27u * 27u);
        // The nearest pixel is half a pixel off on both axes: q = 2 x (0.5 / 9)^2 x 2.5, about
        // 0.0154, and 255 x exp(-0.0154) rounds to 251.
        EXPECT_EQ(*std::max_element(a.begin(), a.end()), 251) << "no pixel on the exact centre";
        EXPECT_EQ(a[0], 0) << "the corners stay 0";
        // At 13.5 pixels above the centre the alpha is about 0.9 and rounds to 1, which keeps the
        // top row in the box.
        EXPECT_NE(a[13], 0) << "the middle of the top edge";
    }
    // Roundness 0 acts as 0.01, never below 1 / d.
    ELLIPSE_BRUSH zero, least;
    zero.setTipSize(10.0f, 10.0f);
    zero.setRoundness(0.0f);
    least.setTipSize(10.0f, 10.0f);
    // The size 10 tip has d = 9, so 1/9 is the floor that roundness 0 is raised to.
    least.setRoundness(1.0f / 9.0f);
    std::int32_t w2 = 0, h2 = 0;
    EXPECT_EQ(alphasOf(zero, &w, &h), alphasOf(least, &w2, &h2));
    // A tip with no non-zero alpha: a 1 x 1 store of alpha 0.
    ELLIPSE_BRUSH empty;
    EXPECT_EQ(alphasOf(empty, &w, &h), std::vector<std::uint8_t>{0});
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    ASSERT_NO_FAILURE();
}

TEST_F(BrushTest, AlphaUsersHoldTheStoreUntilTheLastRelease) {
    ELLIPSE_BRUSH tip;
    tip.setTipSize(6.0f, 6.0f);
    tip.computeAlphas();
    // Each compute adds a user, even when the alphas are already there, so two releases are needed
    // before the store goes.
    tip.computeAlphas();
    EXPECT_EQ(tip.viewAlphaUsers(), 2);
    tip.releaseAlphas();
    EXPECT_NE(tip.viewStoredAlphas(), nullptr);
    tip.releaseAlphas();
    EXPECT_EQ(tip.viewStoredAlphas(), nullptr);
    tip.setReduceFactor(2);
    EXPECT_EQ(tip.viewAlphaUsers(), 0);
    // A reduce factor of 2 halves the size of 6 to 3, and the side follows from it: (3 x 0.8 + 1)
    // x 1.5 = 5.1, so 5.
    EXPECT_EQ(tip.viewWorkSide(), static_cast<std::int32_t>((3.0 * 0.8 + 1.0) * 1.5));
    BRUSH plain;
    // The base tip has no profile to compute from and refuses. The status is read before
    // clearError, which wipes it for the next part.
    plain.computeAlphas();
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    EXPECT_STREQ(statusLocation(), "BRUSH::computeAlphas( )");
    clearError();
    AIR_BRUSH air;
    air.computeAlphas();
    // An air brush answers that its alphas are ready without counting a user for the call.
    EXPECT_TRUE(air.isAlphasComputed());
    EXPECT_EQ(air.viewAlphaUsers(), 0);
}

TEST_F(BrushTest, ResizingAComputedRoundTipSetsItsReferenceAndRoundness) {
    // Each row scales a tip whose alpha box is 10 x 10. Roundness becomes the short side over the
    // long one, so 20 x 10 and 10 x 20 both give 0.5, and the taller one says so with an angle of
    // 90 degrees. A scale of 0.01 would leave a tenth of a pixel; the sides stay at 1.
    const struct {
        float sx, sy;
        std::int32_t w, h;
        float roundness, angle, size;
    } cases[] = {
        {2.0f, 2.0f, 20, 20, 1.0f, 0.0f, 19.0f},
        {2.0f, 1.0f, 20, 10, 0.5f, 0.0f, 19.0f},
        {1.0f, 2.0f, 10, 20, 0.5f, 90.0f, 19.0f},
        {0.01f, 0.01f, 1, 1, 1.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << " x " << c.sy);
        ELLIPSE_BRUSH tip;
        tip.setTipSize(10.0f, 10.0f);
        std::int32_t w = 0, h = 0;
        alphasOf(tip, &w, &h);
        tip.resizeBy(c.sx, c.sy);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(tip.viewRefRatio(), 1.0f);
        EXPECT_EQ(tip.viewRefRoundness(), 1.0f);
        EXPECT_EQ(tip.viewWidth(), c.w);
        EXPECT_EQ(tip.viewHeight(), c.h);
        EXPECT_EQ(tip.viewTipSize(), c.size);
        float roundness = 0, angle = 0;
        tip.viewRoundness(roundness);
        tip.viewAngle(angle);
        EXPECT_EQ(roundness, c.roundness);
        EXPECT_EQ(angle, c.angle);
        // The old alphas no longer fit the new size, so the tip must be marked for computing
        // again.
        EXPECT_FALSE(tip.isAlphasComputed());
        EXPECT_EQ(tip.viewHotSpot().x, c.w / 2);
    }
    // The tip turns; the plain tip has no angle to turn.
    ELLIPSE_BRUSH turned;
    turned.setAngle(170.0f);
    // rotateBy takes radians, hence the division by the degrees in a radian. 170 + 30 is 200,
    // which the tip holds as -160.
    turned.rotateBy(static_cast<float>(30.0 / 57.29577951308232));
    float angle = 0;
    turned.viewAngle(angle);
    EXPECT_NEAR(angle, -160.0f, 1e-3f);
    BRUSH plain;
    plain.rotateBy(1.0f);
    EXPECT_NO_FAILURE();
}

TEST_F(BrushTest, SettersSpacingFadeAndScatter) {
    ELLIPSE_BRUSH tip;
    EXPECT_EQ(tip.interpKind, GEOM_INTERP_KIND_BRUSH);
    tip.setSpacing(0.25f);
    // Overlap is the spacing turned round, in percent: 100 x (1 - 0.25) = 75.
    EXPECT_EQ(tip.viewOverlap(), 75);
    float spacing = 0;
    tip.viewSpacing(spacing);
    EXPECT_FLOAT_EQ(spacing, 0.25f);
    tip.setFade(0x1234);
    EXPECT_EQ(tip.viewFade(), 0x1234);
    // fadeFlag holds the low byte of the fade, 0x34 of 0x1234, while viewFade returns the whole
    // value.
    EXPECT_EQ(tip.fadeFlag, 0x34);
    EXPECT_EQ(tip.viewFadedOpacity(), 255);
    tip.setSize(30.0f, 20.0f);
    tip.setScatter(50);
    // Scatter is a percentage: 50 percent of 20 is 10, where 30 would have given 15.
    EXPECT_EQ(tip.viewScatterPixels(), 10);
    // Softness, roundness and angle leave the alphas as they were.
    tip.setAlphasComputed(TRUE);
    // The mark was set by hand, so these three setters can be seen to leave it alone without any
    // alphas being computed.
    tip.setSoftness(0.5f);
    tip.setRoundness(0.5f);
    tip.setAngle(3.0f);
    EXPECT_TRUE(tip.isAlphasComputed());
    tip.setTipSize(8.0f, 8.0f);
    // Unlike the three setters above, a new tip size clears the mark, and it also sets the nominal
    // size to 8 x 8.
    EXPECT_FALSE(tip.isAlphasComputed());
    float nw = 0, nh = 0;
    tip.viewNominalSize(nw, nh);
    EXPECT_EQ(nw, 8.0f);
    EXPECT_EQ(nh, 8.0f);
}

TEST_F(BrushTest, CopiesCarryTheParametersAndEquivalenceComparesThem) {
    ELLIPSE_BRUSH a;
    a.setTipSize(9.0f, 9.0f);
    a.setSize(12.0f, 7.0f);
    a.setSoftness(0.25f);
    a.setRoundness(0.5f);
    a.setAngle(20.0f);
    a.setScatter(30);
    a.setFade(4);
    a.setOverlap(60);
    const float density[6] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f};
    // Three by two, so six floats are read from the array.
    a.setDensity(3, 2, density);
    GEOM_INTERP* made = nullptr;
    Boolean created = FALSE;
    a.duplicate(&made, nullptr, &created);
    ASSERT_NO_FAILURE();
    // The duplicate belongs to the caller; the smart pointer deletes it even if an assertion below
    // ends the test.
    std::unique_ptr<GEOM_INTERP> copy(made);
    auto* b = dynamic_cast<ELLIPSE_BRUSH*>(made);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(created);
    EXPECT_TRUE(a.isEquivalent(b));
    EXPECT_EQ(b->fadeFlag, 4);
    float r = 0;
    b->viewRoundness(r);
    EXPECT_EQ(r, 0.5f);
    EXPECT_EQ(b->viewRefRoundness(), 0.5f);
    ASSERT_NE(b->viewDensityGrid(), nullptr);
    EXPECT_EQ(std::memcmp(b->viewDensityGrid()->viewElements(), density, sizeof density), 0);
    // One degree of difference is enough to end the equivalence.
    b->setAngle(21.0f);
    EXPECT_FALSE(a.isEquivalent(b));
    EXPECT_FALSE(a.isEquivalent(nullptr));
    // Another class takes nothing; a plain BRUSH is not an elliptic one.
    BRUSH plain;
    a.copyParamsTo(&plain);
    // The width of 12 did not reach the plain tip, so copying to another class changed nothing.
    EXPECT_EQ(plain.viewWidth(), 0);
    EXPECT_FALSE(a.isEquivalent(&plain));
    AIR_BRUSH air;
    GEOM_INTERP* air_copy = nullptr;
    air.setSize(5.0f, 6.0f);
    air.duplicate(&air_copy);
    std::unique_ptr<GEOM_INTERP> owned_air(air_copy);
    ASSERT_NE(dynamic_cast<AIR_BRUSH*>(air_copy), nullptr);
    EXPECT_TRUE(air.isEquivalent(air_copy));
}

TEST_F(BrushTest, TheThreeTipsRoundTripTheirBodiesAndDensityLinksByteForByte) {
    const float density[4] = {1.0f, 0.5f, 0.25f, 2.0f};
    // Gives most fields a value of their own, so that two fields swapped in the stored body would
    // show up in the byte comparison.
    auto fill = [&](BRUSH* t) {
        t->setHotSpot(3, 4);
        t->setSize(7.0f, 9.0f);
        t->setOverlap(40);
        t->setAlphasComputed(FALSE);
        t->setDensity(2, 2, density);
        t->setSoftness(0.75f);
        t->setScatter(12);
        t->setFade(6);
        t->setNominalSize(7.5f, 9.5f);
        t->setContinuousSpray(TRUE);
        t->setReferenceSize(14.0f, 18.0f);
        t->setTipSizeField(8.0f);
    };
    auto* plain = new BRUSH;
    auto* air = new AIR_BRUSH;
    auto* round = new ELLIPSE_BRUSH;
    for (BRUSH* t : {static_cast<BRUSH*>(plain), static_cast<BRUSH*>(air), static_cast<BRUSH*>(round)}) fill(t);
    round->setRoundness(0.4f);
    round->setAngle(-33.0f);
    const std::vector<std::int32_t> ids = writeObjects("tips.q418", {plain, air, round});
    // Stored byte i is body byte i + 4.
    StoredBytes common(84);
    // By offset: hot spot at 4 and 8, width and height at 12 and 16, overlap at 20, the density
    // grid's sides at 28 and 32, softness at 36, scatter at 40. The next line goes on with the
    // 16-bit fade at 44, the nominal size at 52 and 56, the reference size at 72 and 76 and the
    // tip size at 80.
    common.i32(4, 3).i32(8, 4).i32(12, 7).i32(16, 9).i32(20, 40).i32(28, 2).i32(32, 2).f32(36, 0.75f).i32(40, 12);
    common.i16(44, 6).f32(52, 7.5f).f32(56, 9.5f).f32(72, 14.0f).f32(76, 18.0f).f32(80, 8.0f);
    std::vector<std::uint8_t> golden = common.bytes();
    // The continuous spray flag is a single byte at offset 68.
    golden[68] = 1;
    std::vector<std::uint8_t> round_golden = golden;
    // An elliptic tip stores the same 84 bytes and then its roundness and angle, 92 in all.
    StoredBytes tail(8);
    const std::vector<std::uint8_t> extra = tail.f32(0, 0.4f).f32(4, -33.0f).bytes();
    round_golden.insert(round_golden.end(), extra.begin(), extra.end());
    PERS_OBJECT_FILE* file = reopen();
    // The ids come back in the order in which the tips were handed to writeObjects, so each row
    // pairs an id with its class number and expected body.
    const struct {
        std::int32_t id;
        Otype class_id;
        const std::vector<std::uint8_t>* body;
    } rows[] = {{ids[0], 41, &golden}, {ids[1], 27, &golden}, {ids[2], 206, &round_golden}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.class_id);
        PERS_OBJECT* object = nullptr;
        file->viewObject(row.id, &object);
        ASSERT_NO_FAILURE();
        auto* tip = dynamic_cast<BRUSH*>(object);
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->viewClassId(), row.class_id);
        EXPECT_EQ(storedBody(tip), *row.body);
        std::int32_t link = -1;
        file->viewLink(row.id, 1, &link);
        EXPECT_EQ(link, 0) << "no alpha store";
        file->viewLink(row.id, 2, &link);
        EXPECT_GT(link, 0) << "the density grid";
        // The grid is loaded through the tip, so this follows the stored link instead of only
        // seeing that one exists.
        PERSD_ARRAY* grid = tip->viewDensityGrid();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->viewElementCount(), 4);
        EXPECT_EQ(std::memcmp(grid->viewElements(), density, sizeof density), 0);
        EXPECT_EQ(tip->interpKind, GEOM_INTERP_KIND_BRUSH);
    }
}

TEST_F(BrushTest, AnAirBrushKeepsItsStoredAlphasThroughItsFile) {
    // Three rows of five, laid out for a 5 x 3 raster.
    const std::vector<std::uint8_t> alphas = {0, 40, 90, 40, 0, 40, 200, 255, 200, 40, 0, 40, 90, 40, 0};
    const std::vector<std::int32_t> ids = writeObjectsMadeBy("air.q418", [&](PERS_OBJECT_FILE* file) {
        auto* tip = new AIR_BRUSH;
        tip->setPersistentAlphas(TRUE);
        tip->setSize(5.0f, 3.0f);
        tip->setHotSpot(2, 1);
        // Made inside the callback because the raster needs the object file it is going to be
        // stored in.
        auto* raster = new RASTER_FILE(
            Boolean{TRUE}, file,
            ImplConstr::detached(RASTER_FILE::CLASS_ID, RASTER_FILE::BODY_SIZE, RASTER_FILE::LINK_SIZE));
        raster->createBlank(5, 3, GRAY8, 128, 128, 0);
        std::vector<std::uint8_t> bytes = alphas;
        // Box edges are inclusive: a right of 4 and a bottom of 2 cover five columns and three
        // rows.
        raster->putPixelBuffer(GRAY8, BBOX(0, 0, 4, 2), reinterpret_cast<char*>(bytes.data()), FALSE);
        tip->setLinkAt(BRUSH::ALPHA_LINK, raster);
        return std::vector<PERS_OBJECT*>{tip};
    });
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<AIR_BRUSH*>(object);
    ASSERT_NE(loaded, nullptr);
    std::vector<std::uint8_t> golden = StoredBytes(84).i32(4, 2).i32(8, 1).i32(12, 5).i32(16, 3).bytes();
    golden[69] = 1;  // persistent alphas
    EXPECT_EQ(storedBody(loaded), golden);
    std::int32_t link = 0;
    file->viewLink(ids[0], 1, &link);
    EXPECT_GT(link, 0) << "the stored raster";
    std::int32_t w = 0, h = 0;
    EXPECT_EQ(alphasOf(*loaded, &w, &h), alphas);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_TRUE(loaded->isAlphasComputed());
    // A pass's release leaves the stored alphas with the tip.
    loaded->setAlphaUsers(1);
    loaded->releaseAlphas();
    EXPECT_EQ(alphasOf(*loaded, &w, &h), alphas);
}

TEST_F(BrushTest, AnEllipticTipInterpolatesTowardItsLaterKeyFrame) {
    auto* first = new ELLIPSE_BRUSH;
    first->setTipSize(10.0f, 10.0f);
    first->setOverlap(50);
    const std::int32_t id = writeObjects("later_tip.q418", {first})[0];
    VL_PATH later_path = pathOf("later_tip.q418");
    VL_PATH first_path = pathOf("first_tip.q418");
    // The copy is taken before the later key frame is written, so both files hold the same object
    // id, one with the first version alone and the other with both.
    std::filesystem::copy_file(later_path.viewString(), first_path.viewString());
    writeLaterKeyFrame(later_path, id, [](PERS_OBJECT* object) {
        auto* later = dynamic_cast<ELLIPSE_BRUSH*>(object);
        // This assertion leaves only the lambda, not the test around it.
        ASSERT_NE(later, nullptr);
        later->setTipSize(20.0f, 20.0f);
        later->setSoftness(1.0f);
        later->setOverlap(10);
        later->setRoundness(0.5f);
        later->setAngle(40.0f);
    });
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE from(&first_path);
    PERS_OBJECT_FILE to(&later_path);
    from.open(FALSE);
    to.open(FALSE);
    PERS_OBJECT* object = nullptr;
    from.viewObject(id, &object);
    auto* tip = dynamic_cast<ELLIPSE_BRUSH*>(object);
    ASSERT_NE(tip, nullptr);
    // With the files swapped nothing is interpolated, and the tip keeps its size of 10.
    EXPECT_FALSE(tip->interpolateObjects(&to, &from, 0.5f)) << "the version in `to` is not later";
    EXPECT_EQ(tip->viewTipSize(), 10.0f);
    tip->setAlphasComputed(TRUE);
    EXPECT_TRUE(tip->interpolateObjects(&from, &to, 0.5f));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(tip->viewTipSize(), 15.5f) << "10 + 10 x 0.5, plus 0.5";
    float softness = 0, roundness = 0, angle = 0;
    tip->viewSoftness(softness);
    tip->viewRoundness(roundness);
    tip->viewAngle(angle);
    // Halfway between 0 and 1. Roundness goes halfway from 1 to 0.5 and the angle from 0 to 40.
    EXPECT_EQ(softness, 0.5f);
    EXPECT_EQ(roundness, 0.75f);
    EXPECT_EQ(angle, 20.0f);
    // The spacing is what is blended: halfway between 0.5 and 0.9 is 0.7, which is an overlap of
    // 30.
    EXPECT_EQ(tip->viewOverlap(), 30) << "spacing 0.5 to 0.9";
    EXPECT_FALSE(tip->isAlphasComputed());
    EXPECT_EQ(tip->viewWidth(), 29) << "the nominal side of size 15.5, softness 0.5";
    from.close(FALSE);
    to.close(FALSE);
    EXPECT_NO_FAILURE();
}

TEST_F(BrushTest, ATipWidenedFromTheOlderLayoutTakesItsReferenceAndSizeFromItsOldFields) {
    // The older bodies are 32 bytes shorter than the current ones: 56 and 64 against 88 and 96,
    // the header word included.
    const struct {
        Otype class_id;
        std::uint16_t old_size;
    } rows[] = {{BRUSH::CLASS_ID, 56}, {ELLIPSE_BRUSH::CLASS_ID, 64}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.class_id);
        MEMORY_OBJECT_FILE file;
        // Tells the file which body size its objects were stored with, so that loading has to
        // widen them.
        file.setStoredLayout(BRUSH::CLASS_ID, 56, 2);
        file.setStoredLayout(ELLIPSE_BRUSH::CLASS_ID, 64, 2);
        auto& entity = file.entities[1];
        entity.record_id = row.class_id;
        // width 12, height 8, softness 0.5, oldSize 10; an elliptic tip's
        // roundness and angle after them.
        StoredBytes old(static_cast<std::size_t>(row.old_size - 4));
        old.i32(12, 12).i32(16, 8).f32(36, 0.5f).i32(48, 10);
        // In the current layout offset 52 holds the nominal width, and roundness and angle sit at
        // 84 and 88. The old pair therefore has to be moved while widening, not read where it
        // stands.
        if (row.class_id == ELLIPSE_BRUSH::CLASS_ID) old.f32(52, 0.25f).f32(56, 45.0f);
        entity.body = old.bytes();
        entity.links = {0, 0};
        file.next_id = 2;
        PERS_OBJECT* object = nullptr;
        file.viewObject(1, &object);
        ASSERT_NO_FAILURE();
        auto* tip = dynamic_cast<BRUSH*>(object);
        ASSERT_NE(tip, nullptr);
        float rw = 0, rh = 0;
        tip->viewReferenceSize(rw, rh);
        // The old layout has no reference size, so width and height supply it, and the old integer
        // size of 10 becomes the tip size.
        EXPECT_EQ(rw, 12.0f);
        EXPECT_EQ(rh, 8.0f);
        EXPECT_EQ(tip->viewTipSize(), 10.0f);
        EXPECT_EQ(tip->viewWidth(), 12);
        float softness = 0;
        tip->viewSoftness(softness);
        EXPECT_EQ(softness, 0.5f);
        // The cast gives null for the plain tip, which skips the two fields it does not have.
        if (auto* round = dynamic_cast<ELLIPSE_BRUSH*>(tip)) {
            float roundness = 0, angle = 0;
            round->viewRoundness(roundness);
            round->viewAngle(angle);
            EXPECT_EQ(roundness, 0.25f);
            EXPECT_EQ(angle, 45.0f);
        }
    }
}

}  // namespace
