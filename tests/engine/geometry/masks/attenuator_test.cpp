// The attenuator base: the reduction factor it works at (built once per
// factor through the subclass), the entries it cannot serve, and the reduced
// store it gives back.
#include "engine/geometry/masks/attenuator.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/base/geometry_state.h"
#include "support/engine_test.h"
#include "support/memory_pix_store.h"

namespace {

// A current picture at a fast-mode factor (or none).
class FastModeHost : public GEOMETRY_HOST {
public:
    void updateBeachBall() override {}
    // Only the return value carries the answer; the Boolean out-parameter is left unwritten.
    Boolean viewCurrentPictureState(Boolean*) override { return picture; }
    void redrawShape(RBAND_REND_LAYER*, GEOM_COMP*, Boolean) override {}
    void redrawKnots(RBAND_REND_LAYER*, GEOM_COMP*) override {}
    // Without a picture the factor is reported as 0 whatever the field holds: picture FALSE with
    // factor 3 writes 0 and returns FALSE.
    Boolean viewCurrentFastModeFactor(std::int32_t* f) override {
        *f = picture ? factor : 0;
        return picture;
    }
    Boolean picture = TRUE;
    std::int32_t factor = 1;
};

// A store that tells when it is deleted.
class WatchedStore : public MEMORY_PIX_STORE {
public:
    // The counter belongs to the caller and must outlive the store, because the destructor writes
    // through this pointer.
    explicit WatchedStore(int* deletions) : deletions_(deletions) {}
    ~WatchedStore() override { ++*deletions_; }

private:
    int* deletions_;
};

// A subclass that builds its reduced store on request, as a mask does.
class ReducingAttenuator : public ATTENUATOR {
public:
    explicit ReducingAttenuator(int* deletions = nullptr)
        : ATTENUATOR(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)), deletions_(deletions ? deletions : &own_) {}
    // The request is logged before build is checked, so a request that yields no store still
    // counts. A store passed to setReducedStore becomes the attenuator's to delete, which the
    // destructor test below relies on.
    void makeLowResStore(int factor) override {
        requests.push_back(factor);
        if (build) setReducedStore(new WatchedStore(deletions_));
    }
    std::vector<int> requests;
    // Set to FALSE to act as a subclass that is asked for a store and supplies none.
    Boolean build = TRUE;

private:
    int own_ = 0;
    int* deletions_;
};

class AttenuatorTest : public EngineTest {
protected:
    // The base fixture is set up first, then the current host is saved and replaced by the
    // fixture's own. Tests can change host afterwards, since the global state holds its address.
    void SetUp() override {
        EngineTest::SetUp();
        saved_ = geometryState().host;
        geometryState().host = &host;
    }
    // Undoes SetUp in reverse order. The saved pointer has to go back before the fixture is
    // destroyed, or the global state would keep pointing at a dead host.
    void TearDown() override {
        geometryState().host = saved_;
        EngineTest::TearDown();
    }
    FastModeHost host;

private:
    GEOMETRY_HOST* saved_ = nullptr;
};

TEST_F(AttenuatorTest, ANewAttenuatorIsOfKindZeroWithNoReducedStore) {
    ReducingAttenuator a;
    // A constructor returns no status, so a failure in it shows up only in the engine's status,
    // which is checked before the members are read.
    ASSERT_NO_FAILURE();
    EXPECT_EQ(a.viewKind(), ATTENUATOR::KIND_BASE);
    EXPECT_EQ(a.viewReducedStore(), nullptr);
    EXPECT_EQ(a.viewClassId(), ATTENUATOR::CLASS_ID);
}

TEST_F(AttenuatorTest, ScaleFactorFollowsTheCurrentPicturesFastMode) {
    struct Case {
        Boolean picture;
        std::int32_t factor;
        std::int32_t answer;
        // Expected length of the request log after two calls to viewScaleFactor, not after one.
        std::size_t requests;
    };
    const Case cases[] = {
        {FALSE, 3, 0, 0},  // no current picture: 0, nothing built
        {TRUE, 0, 1, 0},   // factor 0 works at full resolution
        {TRUE, 1, 1, 0},
        {TRUE, 3, 3, 1},   // a reduced store is asked for once
        {TRUE, 4, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        host.picture = c.picture;
        host.factor = c.factor;
        // A fresh attenuator for each case keeps a store built for one factor from answering for
        // the next.
        ReducingAttenuator a;
        EXPECT_EQ(a.viewScaleFactor(), c.answer);
        // The repeated call shows that a store is reused: with factor 3 the first call logs 3 and
        // builds, the second finds the store and the log stays at one entry.
        EXPECT_EQ(a.viewScaleFactor(), c.answer);
        EXPECT_NO_FAILURE();
        // This must be an ASSERT, because the next check indexes the first entry of the log.
        ASSERT_EQ(a.requests.size(), c.requests);
        if (c.requests) {
            EXPECT_EQ(a.requests[0], c.factor);
        }
        EXPECT_EQ(a.viewReducedStore() != nullptr, c.requests != 0);
    }
}

// It is the presence of a store, not the fact of having asked, that stops further requests. With
// factor 3 and nothing built, both calls answer 3 and both are logged, giving two entries.
TEST_F(AttenuatorTest, ScaleFactorAsksAgainWhileTheSubclassBuildsNothing) {
    host.factor = 3;
    ReducingAttenuator a;
    a.build = FALSE;
    EXPECT_EQ(a.viewScaleFactor(), 3);
    EXPECT_EQ(a.viewScaleFactor(), 3);
    EXPECT_EQ(a.requests.size(), 2u);
}

// A null host gives the same answer as a host with no picture: 0, with no store requested.
TEST_F(AttenuatorTest, WithoutAHostThereIsNoPicture) {
    geometryState().host = nullptr;
    ReducingAttenuator a;
    EXPECT_EQ(a.viewScaleFactor(), 0);
    EXPECT_TRUE(a.requests.empty());
}

// The counter lives outside the attenuator so it can still be read after the reset. The first
// store is built at factor 2, the rebuild deletes it (count 1), and destroying the attenuator
// deletes the second (count 2).
TEST_F(AttenuatorTest, TheReducedStoreIsReleasedOnceByTheDestructor) {
    host.factor = 2;
    int deletions = 0;
    auto a = std::make_unique<ReducingAttenuator>(&deletions);
    // Called only for its side effect of building the store.
    a->viewScaleFactor();
    ASSERT_NE(a->viewReducedStore(), nullptr);
    // A rebuild releases the store it replaces.
    a->makeLowResStore(2);
    EXPECT_EQ(deletions, 1);
    a.reset();
    EXPECT_EQ(deletions, 2);
    EXPECT_NO_FAILURE();
}

// Each entry must fail with the same message and code, while the location tells them apart.
// Locations are compared character for character, so the uneven spacing in the expected strings
// matters.
TEST_F(AttenuatorTest, EntriesTheBaseCannotServeReportMinusThreeAndNameThemselves) {
    ReducingAttenuator a;
    LONG_POINT p(1, 2);
    const float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Made-up addresses that are only compared, never dereferenced. Being non-null, they reveal an
    // entry that clears its output as well as one that fills it.
    PIX_STORE* store = reinterpret_cast<PIX_STORE*>(0x10);
    GEOM_COMP* shape = reinterpret_cast<GEOM_COMP*>(0x20);
    LONG_POINT offset(7, 8);
    struct Case {
        std::function<void()> call;
        const char* location;
    };
    const std::vector<Case> cases = {
        {[&] { a.create(nullptr, BBOX(0, 0, 1, 1), p, nullptr); },
         "ATTENUATOR::create( PIX_STORE *, const BBOX&,                            const LONG_POINT&, OP_RASTER_MGR * )"},
        {[&] { a.loadPixelData(static_cast<TILE*>(nullptr), BBOX()); },
         "ATTENUATOR::loadPixelData( TILE*, const BBOX& )"},
        {[&] { a.loadPixelData(static_cast<PIX_VEC_LIST*>(nullptr)); },
         "ATTENUATOR::loadPixelData( PIX_VEC_LIST * )"},
        {[&] { a.moveBy(1, 2); }, "ATTENUATOR::moveBy(float ,float )"},
        {[&] { a.resizeBy(1, 2, nullptr); }, "ATTENUATOR::resizeBy(float ,float, OP_RASTER_MGR )"},
        {[&] { a.shear(1, 2, p, nullptr); }, "ATTENUATOR::shear(float ,float,const LONG_POINT, OP_RASTER_MGR )"},
        {[&] { a.rotate(1, p, nullptr); }, "ATTENUATOR::rotate(float , LONG_POINT , OP_RASTER_MGR )"},
        {[&] { a.flip(1, p, nullptr); }, "ATTENUATOR::flip(float , const LONG_POINT, OP_RASTER_MGR )"},
        {[&] { a.bilinear(p, p, p, p, nullptr); },
         "ATTENUATOR::bilinear(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, "
         "OP_RASTER_MGR*)"},
        {[&] { a.perspective(m, nullptr); }, "ATTENUATOR::perspective(const float[3][3], OP_RASTER_MGR*)"},
        {[&] { a.perspective(1.0f, 2.0f, 3.0f, nullptr); },
         "ATTENUATOR::perspective(float, float, float, OP_RASTER_MGR*)"},
        {[&] { a.perspective(p, p, p, p, nullptr); },
         "ATTENUATOR::perspective(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, "
         "OP_RASTER_MGR*)"},
        {[&] { a.viewMaskPixStore(&store); }, "ATTENUATOR::viewMaskPixStore( PIX_STORE **mask_pix_store_ptr_ptr )"},
        {[&] { a.viewShape(&shape); }, "ATTENUATOR::viewShape( GEOM_COMP **shape_ptr_ptr )"},
        {[&] { a.setOffset(p); }, "ATTENUATOR::setOffset( const LONG_POINT& offset )"},
        {[&] { a.viewOffset(offset); }, "ATTENUATOR::viewOffset( const LONG_POINT& offset )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        c.call();
        // Stops at the first entry that reports no failure, since the message and location would
        // then say nothing about this call; the trace names the entry.
        ASSERT_TRUE(statusFailed());
        EXPECT_STREQ(statusMessage(), "Invalid invocation of the method");
        EXPECT_EQ(std::string(statusLocation()), c.location);
        EXPECT_EQ(takeCode(), ATTENUATOR_INVALID_CALL);
    }
    // Outputs are left as they were.
    EXPECT_EQ(store, reinterpret_cast<PIX_STORE*>(0x10));
    EXPECT_EQ(shape, reinterpret_cast<GEOM_COMP*>(0x20));
    EXPECT_EQ(offset.x, 7);
    EXPECT_EQ(offset.y, 8);
}

// Unlike the entries above, these accept the call silently, even with null arguments, and leave
// the status without a failure.
TEST_F(AttenuatorTest, EmptyEntriesChangeNothingAndReportNothing) {
    ReducingAttenuator a;
    ATTENUATOR* copy = reinterpret_cast<ATTENUATOR*>(0x30);
    // 7 is neither TRUE nor FALSE, so a write of either value by duplicate would be noticed.
    Boolean created = 7;
    a.duplicate(nullptr, &copy, &created);
    a.setArea(BBOX(0, 0, 9, 9));
    a.initForLoad(1);
    a.beginLoad();
    a.endLoad();
    a.refreshMask();
    // The one entry here with a result to check: it answers false for two null objects.
    EXPECT_FALSE(a.interpolateObjects(nullptr, nullptr, 0.5f));
    EXPECT_NO_FAILURE();
    EXPECT_EQ(copy, reinterpret_cast<ATTENUATOR*>(0x30));
    EXPECT_EQ(created, 7);
}

}  // namespace
