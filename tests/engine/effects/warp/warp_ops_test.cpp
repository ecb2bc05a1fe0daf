// The warp effect operations: the table of kinds, margins, whole-area
// redraw and effects for all seven, the ripple's scaling, the sphere's
// factor-only equivalence, the allocation failures' locations, and round
// trips of the five new operations and the ripple, wave and curved wave
// effects through an object file with their stored bodies laid out by
// hand.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/effects/warp/cylinder_op.h"
#include "engine/effects/warp/magnify_op.h"
#include "engine/effects/warp/ripple_op.h"
#include "engine/effects/warp/sphere_op.h"
#include "engine/effects/warp/wave_c_op.h"
#include "engine/effects/warp/wave_op.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/cached_objects.h"
#include "support/failing_allocation.h"
#include "support/object_round_trip.h"
#include "support/session_test.h"

namespace {

using WoBytes = std::vector<std::uint8_t>;

// Each row holds what the tests expect of one operation class, and make builds a fresh one. The
// location strings are compared with statusLocation() character by character, so their spacing
// counts. A new row also needs its own branch where the allocation test picks effect_name, or it
// falls into the last one, WAVE_C_EFFECT.
struct WoRow {
    const char* name;
    // The lambdas use new (std::nothrow), so an operation whose own memory is refused comes back
    // as null instead of throwing. The allocation loop just holds that result and never
    // dereferences it.
    std::function<EFFECT_OP*()> make;
    Otype class_id;
    std::int16_t kind;
    Otype effect_id;
    std::int16_t border;
    bool whole_region;
    const char* getter;
    const char* new_location;
    const char* duplicate_location;
};

// Built once, on the first call. The allocation test makes that call before it arms a failure, so
// the table's own memory is not among the allocations counted.
const std::vector<WoRow>& woRows() {
    static const std::vector<WoRow> rows = {
        {"cylinder", [] { return new (std::nothrow) CYLINDER_OP; }, 134, 33, 133, 0, true, "CylinderOp",
         "CYLINDER_OP::CYLINDER_OP( )", "CYLINDER_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"},
        {"sphere", [] { return new (std::nothrow) SPHERE_OP; }, 136, 34, 135, 0, true, "SphereOp",
         "SPHERE_OP::SPHERE_OP( )", "SPHERE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"},
        {"ripple", [] { return new (std::nothrow) RIPPLE_OP; }, 138, 35, 137, 10, false, "RippleOp",
         "RIPPLE_OP::RIPPLE_OP( )", "RIPPLE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"},
        {"wave", [] { return new (std::nothrow) WAVE_OP; }, 323, 106, 322, 0, false, "WaveOp", "WAVE_OP::WAVE_OP( )",
         "WAVE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"},
        {"curved wave", [] { return new (std::nothrow) WAVE_C_OP; }, 325, 107, 324, 0, false, "WaveCOp",
         "WAVE_C_OP::WAVE_C_OP( )", "WAVE_C_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"},
        {"magnify", [] { return new (std::nothrow) MAGNIFY_OP; }, 6, 10, 79, 0, false, "MagnifyOp",
         "MAGNIFY_OP::MAGNIFY_OP()", "MAGNIFY_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"},
        {"reduce", [] { return new (std::nothrow) REDUCE_OP; }, 88, 11, 80, 64, false, "ReduceOp",
         "REDUCE_OP::REDUCE_OP()", "REDUCE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"},
    };
    return rows;
}

class WarpOpsTest : public SessionScratchTest {};

TEST_F(WarpOpsTest, TheTableOfTheSevenOperations) {
    for (const WoRow& row : woRows()) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<EFFECT_OP> op(row.make());
        ASSERT_NO_FAILURE();
        EXPECT_EQ(op->viewClassId(), row.class_id);
        EXPECT_EQ(op->viewKind(), row.kind);
        // viewBodyLength() itself has to be 200 in every row. The size checks of the round trip
        // add the same 4 to the bodies laid out by hand.
        EXPECT_EQ(op->viewBodyLength() + 4, 204);
        ASSERT_NE(op->viewEffect(), nullptr);
        EXPECT_EQ(op->viewEffect()->viewClassId(), row.effect_id);
        // Starts at -1 so that a viewRenderBorder() that writes nothing cannot pass in the rows
        // that expect 0.
        std::int16_t border = -1;
        op->viewRenderBorder(&border);
        EXPECT_EQ(border, row.border);
        EXPECT_EQ(op->dependsOnWholeRegion() == TRUE, row.whole_region);
        EXPECT_NE(PERS_CLASS_FACTORY::viewLoadConstructor(row.class_id), nullptr);
        PERS_OBJECT* cached = viewCachedObject(row.getter);
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(cached->viewClassId(), row.class_id);
        // Equivalent to a copy, not to another kind.
        BRED_OP* copy = nullptr;
        // is_new tells who owns the copy: it is deleted below only when duplicate() says it made a
        // new object, because otherwise the pointer may belong to someone else.
        Boolean is_new = FALSE;
        op->duplicate(nullptr, &copy, &is_new);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(op->isEquivalent(copy));
        if (is_new) delete copy;
        CYLINDER_OP cylinder;
        // The cylinder row is left out because a default cylinder would rightly be equivalent to
        // it; for the other six the class alone has to make the difference.
        if (row.class_id != 134) EXPECT_FALSE(op->isEquivalent(&cylinder));
    }
}

TEST_F(WarpOpsTest, RippleScalingAndForwarding) {
    RIPPLE_OP op;
    op.setParameters(10, 30, 20, TRUE);
    float amplitude = 0, angle = 0, spacing = 0;
    std::int32_t wrap = 0;
    op.viewParameters(&amplitude, &angle, &spacing, &wrap);
    EXPECT_EQ(amplitude, 10.0f);
    EXPECT_EQ(angle, 30.0f);
    // setParameters() keeps the spacing with 0.5 added, so 20 reads back as 20.5. Amplitude and
    // angle are kept as given.
    EXPECT_EQ(spacing, 20.5f);
    EXPECT_EQ(wrap, 1);
    std::int16_t border = 0;
    op.viewRenderBorder(&border);
    // The border follows the amplitude, here 10.
    EXPECT_EQ(border, 10);
    // The first factor acts on the spacing and the second on the amplitude. The stored 20.5
    // doubles to 41, and going through set parameters again makes it 41.5.
    op.scale(2.0f, 1.0f, FLOAT_POINT(0, 0));
    ASSERT_NO_FAILURE();
    op.viewParameters(&amplitude, &angle, &spacing, &wrap);
    EXPECT_EQ(spacing, 41.5f) << "doubled, then the 0.5 of set parameters";
    EXPECT_EQ(amplitude, 10.0f);
    // 41.5 doubled is 83, which the cap brings to 63 before the 0.5 is added, so the largest
    // spacing read back is 63.5. The amplitude goes from 10 to 5 and the angle is not scaled.
    op.scale(2.0f, 0.5f, FLOAT_POINT(0, 0));
    op.viewParameters(&amplitude, &angle, &spacing, &wrap);
    EXPECT_EQ(spacing, 63.5f) << "capped at 63";
    EXPECT_EQ(amplitude, 5.0f) << "halved";
    EXPECT_EQ(angle, 30.0f);
    op.scale(1.0005f, 1.0f, FLOAT_POINT(0, 0));
    float kept = 0;
    op.viewParameters(nullptr, nullptr, &kept, nullptr);
    EXPECT_EQ(kept, 63.5f) << "a factor within 0.001 of 1 changes nothing";
}

TEST_F(WarpOpsTest, SpheresWithEqualFactorsAreEquivalent) {
    SPHERE_OP a, b;
    EXPECT_TRUE(a.isEquivalent(&b));
    // The factor belongs to the effect inside the operation, and viewEffect() returns the base
    // type, hence the cast. With 5 in b alone the two differ; once a has 5 as well they match
    // again, although a's second value is now 77.
    dynamic_cast<FACTOR_EFFECT*>(b.viewEffect())->setFactor(5);
    EXPECT_FALSE(a.isEquivalent(&b));
    dynamic_cast<FACTOR_EFFECT*>(a.viewEffect())->setFactor(5);
    dynamic_cast<FACTOR_EFFECT*>(a.viewEffect())->setSecondValue(77);
    EXPECT_TRUE(a.isEquivalent(&b)) << "the factor alone";
}

// Each allocation of the constructors and the duplicates failed in turn:
// code 1 at the operation's own location, no copy handed out; and the
// effects' duplicates at theirs.
TEST_F(WarpOpsTest, FailedAllocationsReportTheirLocations) {
    if (!allocationFailuresInjected()) GTEST_SKIP() << "no allocation can be made to fail in this build";
    for (const WoRow& row : woRows()) {
        if (row.class_id == 6 || row.class_id == 88) continue;  // (the magnify op's own test)
        SCOPED_TRACE(row.name);
        std::set<std::string> made_at, copied_at, effect_at;
        // n names the allocation that fails, counted from 1. Once a round ends without reaching
        // its failure, construction needs fewer than n allocations and every one has had its turn.
        // The 64 merely bounds the loop.
        for (int n = 1; n <= 64; ++n) {
            failAllocationIn(n);
            std::unique_ptr<EFFECT_OP> op(row.make());
            const bool reached = allocationFailureReached();
            // Turned off before the checks, because the strings and sets used below allocate
            // memory themselves and would otherwise take the failure.
            failAllocationIn(0);
            if (statusFailed()) {
                EXPECT_EQ(statusCode(), 1);
                made_at.insert(statusLocation());
                // Without this the error would still stand in the next round and be counted there
                // as a new failure.
                clearError();
            }
            if (!reached) break;
        }
        // A set keeps one entry per location, so a count of 1 means the constructor's location was
        // reported at least once. Other locations may be in the set too.
        EXPECT_EQ(made_at.count(row.new_location), 1u);
        std::unique_ptr<EFFECT_OP> op(row.make());
        ASSERT_NO_FAILURE();
        for (int n = 1; n <= 64; ++n) {
            BRED_OP* copy = nullptr;
            Boolean is_new = FALSE;
            failAllocationIn(n);
            op->duplicate(nullptr, &copy, &is_new);
            const bool reached = allocationFailureReached();
            failAllocationIn(0);
            if (statusFailed()) {
                EXPECT_EQ(statusCode(), 1);
                // A failed duplicate() must leave the pointer null, so the failing branch has
                // nothing to free.
                EXPECT_EQ(copy, nullptr);
                copied_at.insert(statusLocation());
                clearError();
            } else if (is_new) {
                delete copy;
            }
            if (!reached) break;
        }
        EXPECT_EQ(copied_at.count(row.duplicate_location), 1u);
        for (int n = 1; n <= 8; ++n) {
            EFFECT* copy = nullptr;
            failAllocationIn(n);
            op->viewEffect()->duplicate(&copy);
            const bool reached = allocationFailureReached();
            failAllocationIn(0);
            if (statusFailed()) {
                effect_at.insert(statusLocation());
                clearError();
            }
            // The effect's duplicate() has no is_new flag: the copy is the caller's to delete, and
            // after a failure deleting a null pointer does nothing.
            delete copy;
            if (!reached) break;
        }
        // The last branch stands for class 325 alone, which holds because classes 6 and 88 were
        // skipped at the top of the loop.
        const std::string effect_name = row.class_id == 134   ? "CYLINDER_EFFECT"
                                        : row.class_id == 136 ? "SPHERE_EFFECT"
                                        : row.class_id == 138 ? "RIPPLE_EFFECT"
                                        : row.class_id == 323 ? "WAVE_EFFECT"
                                                              : "WAVE_C_EFFECT";
        EXPECT_EQ(effect_at.count(effect_name + "::duplicate( EFFECT **dup_effect_ptr_ptr )"), 1u);
    }
}

// ----- Stored bytes

void woPut32(WoBytes& out, std::uint32_t v) {
    // Lowest byte first, whatever the byte order of the machine: 114 is written as 114, 0, 0, 0.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void woPutF(WoBytes& out, float v) { woPut32(out, std::bit_cast<std::uint32_t>(v)); }
// The mode takes one byte and three zero bytes, then come the point count, all x values and all y
// values. The arrays are written whole, not just the first num_pts entries, so a profile has the
// same length whatever its count: 136 bytes, as the sizes checked below imply.
void woPutProfile(WoBytes& out, const ToneCastChannelSpec& p) {
    out.insert(out.end(), {static_cast<std::uint8_t>(p.mode), 0, 0, 0});
    woPut32(out, p.num_pts);
    for (float x : p.x) woPutF(out, x);
    for (float y : p.y) woPutF(out, y);
}

class WarpOpsFileTest : public ObjectRoundTripTest {};

TEST_F(WarpOpsFileTest, RoundTripsKeepTheBodiesByteForByte) {
    auto* ripple_op = new RIPPLE_OP;
    ripple_op->setParameters(12, 300, 33, FALSE);
    auto* wave_op = new WAVE_OP;
    // Starts from the operation's own settings, so the fields not set here keep valid values.
    WAVE_SETTINGS s = wave_op->viewParameters();
    s.first.y[3] = 0.25f;
    s.second.mode = 0;
    s.second.num_pts = 3;
    s.symmetric = 1;
    s.seamless = 1;
    s.mode = 1;
    s.first_range = 100;
    s.second_range = -7;
    wave_op->setParameters(s);
    auto* wave_c_op = new WAVE_C_OP;
    ToneCastChannelSpec shape = WAVE_C_EFFECT::referenceShape();
    shape.x[4] = 0.2f;
    wave_c_op->setParameters(shape, 0);
    auto* cylinder_op = new CYLINDER_OP;
    auto* sphere_op = new SPHERE_OP;
    dynamic_cast<FACTOR_EFFECT*>(sphere_op->viewEffect())->setFactor(9);
    auto* ripple = new RIPPLE_EFFECT;
    auto* wave = new WAVE_EFFECT;
    auto* wave_c = new WAVE_C_EFFECT;

    // The new bodies laid out by hand (from the factor at 4).
    WoBytes ripple_body;
    woPut32(ripple_body, 2);
    woPut32(ripple_body, 0);
    // The constructor's floats lie here without the 0.5, which comes in only through
    // setParameters().
    woPutF(ripple_body, 10.0f);
    woPutF(ripple_body, 0.0f);
    woPutF(ripple_body, 10.0f);
    ripple_body.insert(ripple_body.end(), {1, 0, 0, 0});
    WoBytes wave_body;
    woPut32(wave_body, 2);
    woPut32(wave_body, 0);
    woPutProfile(wave_body, WAVE_EFFECT::flatProfile());
    woPutProfile(wave_body, WAVE_EFFECT::flatProfile());
    for (std::uint32_t v : {0u, 0u, 2u, 114u, 114u}) woPut32(wave_body, v);
    WoBytes wave_c_body;
    woPut32(wave_c_body, 2);
    woPut32(wave_c_body, 0);
    woPutProfile(wave_c_body, WAVE_C_EFFECT::referenceShape());
    woPut32(wave_c_body, 2);
    EXPECT_EQ(storedBody(ripple), ripple_body);
    EXPECT_EQ(storedBody(wave), wave_body);
    EXPECT_EQ(storedBody(wave_c), wave_c_body);
    // The sums: 4 + 8 + 2 x 136 + 20 = 304 for the wave, 4 + 8 + 136 + 4 = 152 for the curved wave
    // and 4 + 8 + 12 + 4 = 28 for the ripple.
    EXPECT_EQ(wave_body.size() + 4, 304u);
    EXPECT_EQ(wave_c_body.size() + 4, 152u);
    EXPECT_EQ(ripple_body.size() + 4, 28u);

    // The order matters: ids, bodies and effect_bodies run parallel to this list, and the checks
    // at the end take ids[0] as the ripple operation and ids[1] as the wave operation.
    std::vector<PERS_OBJECT*> objects = {ripple_op, wave_op, wave_c_op, cylinder_op, sphere_op, ripple, wave, wave_c};
    std::vector<WoBytes> bodies, effect_bodies;
    for (PERS_OBJECT* o : objects) {
        bodies.push_back(storedBody(o));
        auto* op = dynamic_cast<EFFECT_OP*>(o);
        // A plain effect gets an empty entry, which keeps the indices in step with objects.
        effect_bodies.push_back(op ? storedBody(op->viewEffect()) : WoBytes());
    }
    const std::vector<std::int32_t> ids = writeObjects("warp_ops.q418", objects);
    ASSERT_EQ(ids.size(), objects.size());
    PERS_OBJECT_FILE* file = reopen();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        PERS_OBJECT* loaded = nullptr;
        file->viewObject(ids[i], &loaded);
        ASSERT_NO_FAILURE();
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(storedBody(loaded), bodies[i]);
        // An operation's effect is compared separately, since the operation's own body does not
        // show whether the effect's values came back, such as the sphere's factor 9.
        if (auto* op = dynamic_cast<EFFECT_OP*>(loaded)) {
            ASSERT_NE(op->viewEffect(), nullptr);
            EXPECT_EQ(storedBody(op->viewEffect()), effect_bodies[i]);
        }
    }
    PERS_OBJECT* loaded = nullptr;
    file->viewObject(ids[1], &loaded);
    auto* w = dynamic_cast<WAVE_OP*>(loaded);
    ASSERT_NE(w, nullptr);
    const WAVE_SETTINGS back = w->viewParameters();
    EXPECT_EQ(back.first.y[3], 0.25f);
    EXPECT_EQ(back.second.num_pts, 3u);
    EXPECT_EQ(back.second_range, -7);
    file->viewObject(ids[0], &loaded);
    float spacing = 0;
    dynamic_cast<RIPPLE_OP*>(loaded)->viewParameters(nullptr, nullptr, &spacing, nullptr);
    // 33 gained its 0.5 once, before writing. Loading must restore the stored value as it is; a
    // second pass through setParameters() would give 34.
    EXPECT_EQ(spacing, 33.5f);
}

// Key frames: ripple angles 350 and 10 give 180 at 0.5 (numbers after the
// modulo; the spacing gains its 0.5 again); the wave's points interpolate.
TEST_F(WarpOpsFileTest, KeyFramesInterpolateAsNumbers) {
    VL_PATH first_path = pathOf("ripple_first.pof"), later_path = pathOf("ripple_later.pof");
    // The first function makes the object for the first file and the second changes it for the
    // later one. Both versions go by the one id returned.
    const std::int32_t id = writeKeyFramePair(
        first_path, later_path,
        [](PERS_OBJECT_FILE*) {
            auto* effect = new RIPPLE_EFFECT;
            effect->setParameters(10, 350, 20, TRUE);
            return effect;
        },
        [](PERS_OBJECT* object) { static_cast<RIPPLE_EFFECT*>(object)->setParameters(20, 10, 40, FALSE); });
    ASSERT_NE(id, 0);
    PERS_OBJECT_FILE from(&first_path), to(&later_path);
    openKeyFrameFiles(from, to);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    from.viewObject(id, &object);
    auto* ripple = dynamic_cast<RIPPLE_EFFECT*>(object);
    ASSERT_NE(ripple, nullptr);
    // The object loaded from the first file is changed in place, so the values are read from it
    // afterwards.
    EXPECT_TRUE(ripple->interpolateObjects(&from, &to, 0.5f));
    float amplitude = 0, angle = 0, spacing = 0;
    std::int32_t wrap = 0;
    ripple->viewParameters(&amplitude, &angle, &spacing, &wrap);
    EXPECT_EQ(angle, 180.0f);
    EXPECT_EQ(amplitude, 15.0f);
    // The stored spacings are 20.5 and 40.5, whose middle is 30.5 before set parameters adds its
    // 0.5.
    EXPECT_EQ(spacing, 31.0f) << "30.5 + 0.5";
    EXPECT_EQ(wrap, 1) << "from the first version";
    closeKeyFrameFiles(from, to);
}

}  // namespace
