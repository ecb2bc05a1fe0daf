// Enhance Edges: the weighted Laplacian of the whole-area road (the worked
// centres 100 and 70, flat and clear areas, a one-byte store, pictures of
// mixed alpha against the Laplacian typed again in extended precision),
// the vector road's three methods on worked neighbourhoods (the two-axis
// examples, gradients at the threshold, the fills, other methods) and on a
// photograph against the methods typed again, the stored threshold below 1,
// the copy and the body, the 3 x 3 sharpening convolution of older files on
// both roads, and an older file's operation running that effect, also in
// its duplicate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "area_stores.h"
#include "engine/effects/area/enhance_edges.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "support/area_reference.h"
#include "support/relief_edges_reference.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using EeBytes = std::vector<std::uint8_t>;
using EePicture = area_reference::Picture;
using area_stores::committedStore;
using area_stores::throughVectors;
using area_stores::VECTORS;
using EeParams = QD_EDGE_EFFECT::PARAMS;
using relief_reference::eeLaplaceReference;

// The effect's parameters as the reference takes them.
relief_reference::EeParams eeTyped(const EeParams& q) {
    // The braces fill the reference's own struct by position, so these seven values must stay in
    // the order in which it declares its fields. A swap of two would still compile.
    return {q.edge_fill, q.base_fill, q.method, q.threshold, q.min_step, q.max_step, q.strength};
}

class EnhanceEdgesTest : public SessionScratchTest {};

// 3 x 3 pictures whose centre goes through one road: byte 1 of the nine
// pixels holds the values given (row by row), bytes 2 and 3 are 60, every
// alpha 255 unless given; the centre's four bytes come out.
struct EeCase {
    const char* what;
    // In the case tables the braces read edge fill, base fill, method, threshold, smallest step,
    // largest step, strength. Empty braces leave the effect's defaults.
    EeParams q;
    // Nine values are needed, since eeCentreOf indexes 0 to 8 without a check; index 4 is the
    // centre.
    std::vector<int> value;
    std::vector<int> want;
    // Only the whole-area test sets another value. The vector test builds its reference picture
    // with alpha 255 throughout, so a case there must leave this at 255.
    int centre_alpha = 255;
};

// Builds the nine pixels, runs the effect on one road and cuts out the centre. The whole-area road
// is asked for the centre pixel alone, so its neighbours serve purely as input. The vector road is
// driven over the whole picture, pixel by pixel. Callers check the status stack afterwards, as
// nothing is asserted here.
EeBytes eeCentreOf(const EeCase& c, bool vectors) {
    // Filling everything with 60 sets bytes 2 and 3 for good; the loop then overwrites the alpha
    // and byte 1. The two flat channels show whether a result leaks from one channel into another.
    EeBytes pixels(9 * 4, 60);
    for (int i = 0; i < 9; ++i) {
        pixels[static_cast<std::size_t>(i) * 4] = static_cast<std::uint8_t>(i == 4 ? c.centre_alpha : 255);
        pixels[static_cast<std::size_t>(i) * 4 + 1] = static_cast<std::uint8_t>(c.value[static_cast<std::size_t>(i)]);
    }
    StorePtr store = committedStore(3, 3, RGBA8, pixels, 16);
    QD_EDGE_EFFECT effect;
    effect.setParams(c.q);
    if (vectors) {
        // The vectors return all 36 bytes of the picture. The centre is pixel 4, so its four bytes
        // start at 4 * 4 = 16.
        const EeBytes got = throughVectors(effect, store.get(), 3, 3, VECTORS::PIXELS, true);
        return EeBytes(got.begin() + 16, got.begin() + 20);
    }
    store->effect(BBOX(1, 1, 1, 1), &effect, 255);
    return pixelsOf(store.get(), RGBA8, BBOX(1, 1, 1, 1));
}

TEST_F(EnhanceEdgesTest, TheWholeAreaRoadOnWorkedNeighbourhoods) {
    // With neighbours of 0 the sum is the centre's weight alone, 4 + 4 / sqrt(2) or about 6.83
    // times its value. A centre of 100 gives about 683 and is sharpened to 143, while 70 gives
    // about 478, does not reach 500 and stays 70. The clear centre still has 60 in bytes 2 and 3,
    // above its alpha of 0, and must come out as four zeros.
    const EeCase cases[] = {
        {"centre 100 among 0s: 143", {}, {0, 0, 0, 0, 100, 0, 0, 0, 0}, {255, 143, 60, 60}},
        {"centre 70 among 0s: the sum stays under 500", {}, {0, 0, 0, 0, 70, 0, 0, 0, 0}, {255, 70, 60, 60}},
        {"centre 0 among 100s: falls to 0", {}, {100, 100, 100, 100, 0, 100, 100, 100, 100}, {255, 0, 60, 60}},
        {"centre 250 among 0s: held to the alpha", {}, {0, 0, 0, 0, 250, 0, 0, 0, 0}, {255, 255, 60, 60}},
        {"a flat area", {}, {90, 90, 90, 90, 90, 90, 90, 90, 90}, {255, 90, 60, 60}},
        {"a clear centre", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        // The parameters belong to the vector road only.
        {"method 1, fills set", {3, 2, 1, 10, 8, 60, 6}, {0, 0, 0, 0, 100, 0, 0, 0, 0}, {255, 143, 60, 60}},
    };
    for (const EeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const EeBytes got = eeCentreOf(c, false);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(got, EeBytes(c.want.begin(), c.want.end()));
    }
    // A one-byte store without alpha is never changed.
    const EeBytes grey = {0, 0, 0, 0, 100, 0, 0, 0, 0};
    // The neighbourhood is the one that turns 100 into 143 in a store with alpha, so finding 100
    // here shows that the pass left the store alone and not that the sum was too small.
    StorePtr store = committedStore(3, 3, GRAY8, grey, 16);
    QD_EDGE_EFFECT effect;
    store->effect(BBOX(0, 0, 2, 2), &effect, 255);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixelsOf(store.get(), GRAY8, BBOX(0, 0, 2, 2)), grey);
}

TEST_F(EnhanceEdgesTest, TheVectorRoadOnWorkedNeighbourhoods) {
    // The centre of 100 lies on the dark side of a step of 100. The change is held to the largest
    // step, 60, so the result is 100 - 60 = 40; with a grey base it is 127 - 60 = 67.
    const std::vector<int> left_200 = {200, 100, 100, 200, 100, 100, 200, 100, 100};
    // On the bright side the same step goes up: 200 + 60 = 260, held to 255. In the threshold case
    // the left column exceeds the centre by 4 + 3 + 3 = 10, equal to the threshold, and must not
    // count as an edge; the compass case has 3 + 3 + 3 = 9. An edge fill replaces all three colour
    // bytes, even the flat ones, whereas methods 0 and 4 ignore a base fill and return the source.
    const EeCase cases[] = {
        {"two-axis: C 100, left column 200: 40", {}, left_200, {255, 40, 60, 60}},
        {"two-axis: C 200, right column 100: 255", {}, {200, 200, 100, 200, 200, 100, 200, 200, 100}, {255, 255, 60, 60}},
        {"two-axis: |L| at the threshold keeps the base", {}, {104, 100, 100, 103, 100, 100, 103, 100, 100},
         {255, 100, 60, 60}},
        {"two-axis: a flat area", {}, {90, 90, 90, 90, 90, 90, 90, 90, 90}, {255, 90, 60, 60}},
        {"compass 1: 40", {0, 0, 1, 10, 8, 60, 6}, left_200, {255, 40, 60, 60}},
        {"compass 2: 40", {0, 0, 2, 10, 8, 60, 6}, left_200, {255, 40, 60, 60}},
        {"compass 1: |g| under the threshold keeps the base", {0, 0, 1, 10, 8, 60, 6},
         {103, 100, 100, 103, 100, 100, 103, 100, 100}, {255, 100, 60, 60}},
        {"compass 2, base grey: the step from 127, the flat channels 127", {0, 1, 2, 10, 8, 60, 6}, left_200,
         {255, 67, 127, 127}},
        {"two-axis, edges filled grey", {1, 0, 3, 10, 8, 60, 6}, left_200, {255, 127, 127, 127}},
        {"two-axis, edges filled white", {3, 0, 3, 10, 8, 60, 6}, left_200, {255, 255, 255, 255}},
        {"two-axis, edges filled black", {2, 0, 3, 10, 8, 60, 6}, left_200, {255, 0, 0, 0}},
        {"two-axis, base white, a flat area", {0, 3, 3, 10, 8, 60, 6}, {90, 90, 90, 90, 90, 90, 90, 90, 90},
         {255, 255, 255, 255}},
        {"method 4 keeps the source", {0, 3, 4, 10, 8, 60, 6}, left_200, {255, 100, 60, 60}},
        {"method 0 keeps the source", {0, 0, 0, 10, 8, 60, 6}, left_200, {255, 100, 60, 60}},
        // A stored threshold of 0 is taken as 1: a flat area divides by
        // nothing.
        {"compass 1, threshold 0, flat", {0, 0, 1, 0, 8, 60, 6}, {90, 90, 90, 90, 90, 90, 90, 90, 90}, {255, 90, 60, 60}},
        {"compass 2, threshold -4, flat", {0, 0, 2, -4, 8, 60, 6}, {90, 90, 90, 90, 90, 90, 90, 90, 90},
         {255, 90, 60, 60}},
    };
    for (const EeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The effect and the reference are each held to the hand-worked numbers, so an error
        // shared by both cannot pass as agreement between them.
        const EeBytes got = eeCentreOf(c, true);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(got, EeBytes(c.want.begin(), c.want.end()));
        // The reference gives the same.
        EeBytes pixels(9 * 4, 60);
        for (int i = 0; i < 9; ++i) {
            // Every alpha is 255 here and centre_alpha is not read, so the reference sees the same
            // picture as the effect only while the cases keep the default.
            pixels[static_cast<std::size_t>(i) * 4] = 255;
            pixels[static_cast<std::size_t>(i) * 4 + 1] = static_cast<std::uint8_t>(c.value[static_cast<std::size_t>(i)]);
        }
        const EeBytes typed = relief_reference::eeVectorReference(EePicture{3, 3, 4, pixels}, eeTyped(c.q));
        EXPECT_EQ(EeBytes(typed.begin() + 16, typed.begin() + 20), EeBytes(c.want.begin(), c.want.end())) << "typed";
    }
}

// Pictures of mixed alpha on the whole-area road (every pixel size), and
// opaque photographs with sharp steps on the vector road in each method,
// against the effect typed again.
TEST_F(EnhanceEdgesTest, PicturesMatchTheEffectTypedAgainOnBothRoads) {
    constexpr std::int32_t W = 51, H = 37;
    // Raised before each use, so every pixel type gets a different picture.
    unsigned seed = 60;
    for (const Otype type : {RGBA8, CMYKA8, GRAYA8, GRAY8}) {
        const int b = pixBytesPerPixel[type];
        EeBytes px = smoothPicture(W, H, type, ++seed);
        // Sharp steps and lone pixels, some clear.
        for (std::size_t i = 0; i < px.size(); i += static_cast<std::size_t>(b) * 23) {
            // With alpha present the colours start at byte 1; a one-byte type has its only value
            // at byte 0. Setting the alpha to 0 afterwards leaves the 250 or 3 in the colours, so
            // some pixels have colours above their alpha.
            for (int k = b > 1 ? 1 : 0; k < b; ++k) px[i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(i % 7 == 0 ? 250 : 3);
            if (b > 1 && i % 11 == 0) px[i] = 0;
        }
        const EeBytes want = eeLaplaceReference(EePicture{W, H, b, px});
        // Tiles of 16 cut the 51 x 37 picture into 4 columns and 3 rows, the last ones 3 pixels
        // wide and 5 high, while one tile of 64 holds it all. Both must give the same bytes, so
        // neighbours have to be read correctly across tile borders.
        for (const std::uint32_t tile : {16u, 64u}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " tiles " << tile);
            StorePtr store = committedStore(W, H, type, px, tile);
            QD_EDGE_EFFECT effect;
            store->effect(BBOX(0, 0, W - 1, H - 1), &effect, 255);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(pixelsOf(store.get(), type, BBOX(0, 0, W - 1, H - 1)), want);
        }
    }
    EeBytes opaque = smoothPicture(W, H, RGBA8, 71);
    for (std::size_t i = 0; i < opaque.size(); i += 4) {
        opaque[i] = 255;
        // Three pixels in every 13 are inverted, counted through the whole picture. A row of 51 is
        // 12 more than a multiple of 13, so the bands move one pixel to the right on each row and
        // give slanted edges, with differences along both axes. The alpha is not inverted.
        if ((i / 4) % 13 < 3)
            for (int k = 1; k < 4; ++k) opaque[i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(255 - opaque[i + static_cast<std::size_t>(k)]);
    }
    // Besides the three methods with plain settings, the list has both fills at work, a stored
    // threshold of 0 with a largest step of 255, and a method number outside 1 to 3.
    const EeParams methods[] = {{}, {0, 0, 1, 10, 8, 60, 6}, {0, 0, 2, 10, 8, 60, 6}, {1, 2, 3, 4, 2, 90, 40},
                                {3, 1, 1, 6, 3, 30, 9},   {0, 0, 2, 0, 1, 255, 12}, {0, 0, 7, 10, 8, 60, 6}};
    for (const EeParams& q : methods) {
        SCOPED_TRACE(testing::Message() << "method " << q.method << " threshold " << q.threshold << " fills "
                                        << q.edge_fill << ", " << q.base_fill);
        const EeBytes want = relief_reference::eeVectorReference(EePicture{W, H, 4, opaque}, eeTyped(q));
        // Without this, an effect and a reference that both did nothing would agree. Method 7 is
        // left out of the check.
        if (q.method >= 1 && q.method <= 3) EXPECT_NE(want, opaque);
        for (const VECTORS kind : {VECTORS::ROWS, VECTORS::COLUMNS}) {
            StorePtr store = committedStore(W, H, RGBA8, opaque, 16);
            QD_EDGE_EFFECT effect;
            effect.setParams(q);
            const EeBytes got = throughVectors(effect, store.get(), W, H, kind, true);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(got, want) << "vectors of kind " << static_cast<int>(kind);
        }
    }
}

TEST_F(EnhanceEdgesTest, TheTablesTheThresholdAndTheCopy) {
    // The store serves only to initialise the effect; no pixel of it is filtered.
    StorePtr store = committedStore(8, 8, RGBA8, EeBytes(8 * 8 * 4, 255), 16);
    QD_EDGE_EFFECT effect;
    EXPECT_EQ(effect.viewSize(), 3);
    EXPECT_FALSE(effect.viewSizeFollowsScale());
    EXPECT_FALSE(effect.viewBorderFilter());
    EXPECT_TRUE(effect.isPremultiplied());
    EeParams q;
    q.threshold = 0;
    effect.setParams(q);
    effect.initEffect(store.get(), RGBA8);
    ASSERT_NO_FAILURE();
    // initEffect raises the threshold in the values used by the pass and leaves the stored
    // parameters as they were, so saving the effect afterwards would not alter them.
    EXPECT_EQ(effect.viewPassParams().threshold, 1) << "a stored 0 runs as 1";
    EXPECT_EQ(effect.viewParams().threshold, 0) << "and stays stored";
    // The tables are indexed by the byte value. A diagonal neighbour weighs 1 / sqrt(2), so 100
    // gives 70.71. The centre balances four direct and four diagonal neighbours: 4 * 100 + 4 *
    // 70.71 = 682.84, which makes a flat area sum to 0.
    EXPECT_FLOAT_EQ(effect.viewDiagonalTable()[100], 70.710678f);
    EXPECT_FLOAT_EQ(effect.viewCentreTable()[100], 682.84271f);
    effect.releaseBuffers();

    QD_EDGE_EFFECT copy;
    effect.copyParametersTo(&copy);
    // Unlike initEffect, the copy changes the stored value. The copy therefore differs from its
    // own source until the source is given a threshold of 1 as well.
    EXPECT_EQ(copy.viewParams().threshold, 1) << "a copy from 0 takes 1";
    EXPECT_FALSE(copy.isEquivalent(&effect));
    q.threshold = 1;
    effect.setParams(q);
    EXPECT_TRUE(copy.isEquivalent(&effect));
    // Seven different numbers, so that a field that is lost or swapped on the way to the duplicate
    // does not match by chance. The threshold is above 0, which keeps the raise to 1 out of this
    // check.
    const EeParams odd{5, 2, 1, 33, 4, 70, 9};
    effect.setParams(odd);
    EFFECT* duplicated = nullptr;
    effect.duplicate(&duplicated);
    ASSERT_NO_FAILURE();
    // Takes ownership before the assertion below, which returns from the test when it fails and
    // would otherwise leak the duplicate.
    std::unique_ptr<EFFECT> owned(duplicated);
    ASSERT_NE(dynamic_cast<QD_EDGE_EFFECT*>(duplicated), nullptr);
    EXPECT_TRUE(duplicated->isEquivalent(&effect));
    effect.setSize(4);
    EXPECT_FALSE(duplicated->isEquivalent(&effect)) << "the size is compared";
    ENHANCE_EDGE_EFFECT convolution;
    EXPECT_FALSE(effect.isEquivalent(&convolution));
    // The target is of another class. The call must leave no failure on the status stack; what the
    // target then holds is not examined.
    effect.copyParametersTo(&convolution);
    ASSERT_NO_FAILURE();
}

// The sharpening kernel of older files on both roads, new and loaded.
class EnhanceEdgesFileTest : public ObjectRoundTripTest {};

TEST_F(EnhanceEdgesFileTest, TheOlderConvolutionFiltersBothRoadsNewAndLoaded) {
    constexpr std::int32_t W = 41, H = 29;
    const EePicture p{W, H, 4, smoothPicture(W, H, RGBA8, 17)};
    // The weights add up to 9 - 8 = 1, so a flat area keeps its value and only differences are
    // amplified.
    const std::vector<float> kernel = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
    const area_reference::Kernel k{3, 3, 1, 1};
    const std::vector<std::int32_t> ids = writeObjects("enhance_edge_effect.q418", {new ENHANCE_EDGE_EFFECT});
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<ENHANCE_EDGE_EFFECT*>(object);
    ASSERT_NE(loaded, nullptr);
    // The class stores nothing of its own, so a loaded effect cannot get its kernel from the file.
    // That is why the loaded one is run below next to a new one.
    EXPECT_EQ(storedBody(loaded).size(), 0u);
    ENHANCE_EDGE_EFFECT fresh;
    EXPECT_TRUE(fresh.isEquivalent(loaded));
    // The two roads have separate expected pictures: the whole-area road works with the float
    // kernel, the vector road with its integer form. Do not merge them into one.
    const EeBytes whole = area_reference::floatWholeArea(p, kernel, k);
    const EeBytes vectors = area_reference::vectorRoad(p, area_reference::integerKernel(kernel), k, true);
    EXPECT_NE(whole, p.px);
    // The casts give both list entries one type, which the braced list needs.
    for (EFFECT* effect : {static_cast<EFFECT*>(&fresh), static_cast<EFFECT*>(loaded)}) {
        SCOPED_TRACE(effect == loaded ? "loaded" : "new");
        // The same object runs twice on a new store, so state left by the first pass must not
        // change the second.
        for (int pass = 0; pass < 2; ++pass) {
            StorePtr store = committedStore(W, H, RGBA8, p.px, 16);
            effect->setOwnTileBuffer(TRUE);
            store->effect(BBOX(0, 0, W - 1, H - 1), effect, 255);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), whole);
        }
        for (bool prepared_for_vectors : {true, false}) {
            StorePtr store = committedStore(W, H, RGBA8, p.px, 16);
            // The vector road must give the same pixels with the flag either way. The whole-area
            // passes above leave it TRUE, so the first turn also covers switching it back on a
            // used effect.
            effect->setOwnTileBuffer(prepared_for_vectors ? FALSE : TRUE);
            EXPECT_EQ(throughVectors(*effect, store.get(), W, H, VECTORS::ROWS), vectors);
            ASSERT_NO_FAILURE();
        }
    }
    EFFECT* duplicated = nullptr;
    loaded->duplicate(&duplicated);
    ASSERT_NO_FAILURE();
    std::unique_ptr<EFFECT> owned(duplicated);
    ASSERT_NE(dynamic_cast<ENHANCE_EDGE_EFFECT*>(duplicated), nullptr);
    EXPECT_TRUE(duplicated->isEquivalent(loaded));
}

// An operation whose effect link holds the older convolution, as older
// files store it.
class EE_OLDER_OP : public ENHANCE_EDGE_OP {
public:
    void holdOlderEffect() {
        // Keeps the pointer to the effect held so far, because the link is about to be replaced.
        // The delete comes last, so the operation never points at a destroyed effect.
        EFFECT* made = viewEffect();
        setEffectLink(new ENHANCE_EDGE_EFFECT);
        delete made;
    }
};

TEST_F(EnhanceEdgesFileTest, AnOlderFilesOperationRunsItsConvolutionAlsoInItsDuplicate) {
    constexpr std::int32_t W = 30, H = 22;
    const EePicture p{W, H, 4, smoothPicture(W, H, RGBA8, 8)};
    const std::vector<float> kernel = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
    const EeBytes want = area_reference::floatWholeArea(p, kernel, area_reference::Kernel{3, 3, 1, 1});
    auto* older = new EE_OLDER_OP;
    older->holdOlderEffect();
    const std::vector<std::int32_t> ids = writeObjects("enhance_edge_op.q418", {older});
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<ENHANCE_EDGE_OP*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewKind(), 36);
    EXPECT_EQ(storedBody(loaded).size(), 200u);
    ASSERT_NE(dynamic_cast<ENHANCE_EDGE_EFFECT*>(loaded->viewEffect()), nullptr);
    BRED_OP* made = nullptr;
    Boolean is_new = FALSE;
    loaded->duplicate(nullptr, &made, &is_new);
    ASSERT_NO_FAILURE();
    // Checked before the unique_ptr takes the result: deleting it at the end of the test is right
    // only if the call made a new object.
    ASSERT_TRUE(is_new);
    std::unique_ptr<BRED_OP> copy(made);
    auto* copied = dynamic_cast<ENHANCE_EDGE_OP*>(made);
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(dynamic_cast<ENHANCE_EDGE_EFFECT*>(copied->viewEffect()), nullptr) << "the copy runs the same effect";
    // Two operations sharing one effect object would also pass the class check above, so the
    // pointers are compared too.
    EXPECT_NE(copied->viewEffect(), loaded->viewEffect());
    EXPECT_TRUE(copied->isEquivalent(loaded));
    // Class and equality do not prove that the copy's effect can run, so both effects filter a
    // store of their own and are held to the convolution's picture.
    for (EFFECT* effect : {loaded->viewEffect(), copied->viewEffect()}) {
        StorePtr store = committedStore(W, H, RGBA8, p.px, 16);
        store->effect(BBOX(0, 0, W - 1, H - 1), effect, 255);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), want);
    }
    // A new operation makes the Laplacian effect with the stored defaults.
    ENHANCE_EDGE_OP fresh;
    auto* effect = dynamic_cast<QD_EDGE_EFFECT*>(fresh.viewEffect());
    ASSERT_NE(effect, nullptr);
    const EeParams q = effect->viewParams();
    // The full stored body is compared, so a changed default, a reordered field or an added one
    // breaks this check, as it would break the reading of existing files.
    const EeBytes golden = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 10, 0, 0, 0, 8, 0, 0, 0, 60, 0, 0, 0, 6, 0, 0, 0};
    EXPECT_EQ(storedBody(effect), golden);
    EXPECT_EQ(q.method, 3);
}

}  // namespace
