// The lens-transform op: its stored body and the placeholder of a read op
// without a source shape, a new op, the source-side changes of M, the
// conjugation of an import, the key-frame comparison, copies, the carrier
// taken off the layer it was put on, the session's source slots and their
// picture cache, and the painting of a lens (identity, translation, a
// projective map against a resampler typed here, the default picture of
// an empty slot, the growth of a soft edge, the painted bytes of every
// road through the render pinned).
#include "engine/model/ops/lens_transform_op.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/polypoint.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/kernel_walk.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "support/fake_user_prompt.h"
#include "support/golden_image.h"
#include "support/object_round_trip.h"
#include "support/paint_reference.h"
#include "support/picture_pixels.h"
#include "support/stored_bytes.h"

namespace {

using OP = LENS_TRANSFORM_EFFECT_OP;

void matrixOf(const OP& op, float m[3][3]) { op.viewMatrix(m); }

void expectMatrixNear(const OP& op, const float want[3][3], float tolerance) {
    float m[3][3];
    matrixOf(op, m);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[r][c], want[r][c], tolerance) << r << "," << c;
    }
}

constexpr float IDENTITY[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

class LensTransformOpTest : public ObjectRoundTripTest {
protected:
    void TearDown() override {
        // The slots let their pictures go before the stores those show.
        SRC_PICTURE::clearAllSlots();
        slot_stores_.clear();
        ObjectRoundTripTest::TearDown();
    }
    // Source slot 1..10 names name and shows picture (opened here, the
    // slot's from now on); the store it shows (may be null) stays the
    // test's until the end.
    void putInSlot(std::int16_t slot, const char* name, PICTURE* picture, PIX_STORE* store = nullptr) {
        if (store) slot_stores_.emplace_back(store);
        picture->open(FALSE, FALSE);
        SRC_PICTURE::setSlot(static_cast<std::int16_t>(slot - 1), name, 0.0, 0.0, 0, 0, 1.0);
        SRC_PICTURE::setSlotPicture(slot, picture);
        ASSERT_NO_FAILURE();
    }
    static void emptySlot(std::int16_t slot) {
        SRC_PICTURE::setSlot(static_cast<std::int16_t>(slot - 1), nullptr, 0.0, 0.0, 0, 0, 1.0);
    }
    std::vector<StorePtr> slot_stores_;
};

// ----- Stored bytes

TEST_F(LensTransformOpTest, TheBodyRoundTripsByteForByteAndAReadOpWithoutSourceGetsAPlaceholder) {
    const float m[3][3] = {{1.25f, -0.5f, 12.0f}, {0.125f, 0.75f, -3.5f}, {0.001f, -0.002f, 1.0f}};
    auto* op = new OP;
    op->setLinksOwned(TRUE);
    op->setMatrix(m);
    op->setBodyInt16(OP::MARGIN_OFFSET, 7);
    op->setOriginalBackground(TRUE);  // the Fetch Image dialog's name of byte 298
    op->setBodyInt32(OP::LAST_BOX_OFFSET, 3);
    op->setBodyInt32(OP::LAST_BOX_OFFSET + 4, -4);
    op->setBodyInt32(OP::LAST_BOX_OFFSET + 8, 90);
    op->setBodyInt32(OP::LAST_BOX_OFFSET + 12, 70);
    op->setSrcPicture(4);
    op->setLinkAt(OP::SOURCE_SHAPE_LINK, RECTANGLE::create(LONG_POINT(2, 3), LONG_POINT(40, 30)));
    auto* bare = new OP;  // no source shape
    bare->setLinksOwned(TRUE);
    const std::vector<std::uint8_t> written = storedBody(op);
    const std::vector<std::int32_t> ids = writeObjects("lens_transform.q418", {op, bare});

    // Body offset b is stored at b - 4.
    StoredBytes golden(316);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) golden.f32(256 + 4 * static_cast<std::size_t>(r * 3 + c), m[r][c]);
    }
    golden.i16(292, 7).i32(296, 3).i32(300, -4).i32(304, 90).i32(308, 70).i16(312, 4);
    std::vector<std::uint8_t> want = golden.bytes();
    want[294] = 1;  // the read-full-store (original-background) flag

    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<OP*>(object);
    ASSERT_NE(loaded, nullptr);
    const std::vector<std::uint8_t> stored = storedBody(loaded);
    ASSERT_EQ(stored.size(), 316u);
    EXPECT_EQ(stored, written);
    EXPECT_EQ(std::vector<std::uint8_t>(stored.begin() + 256, stored.end()),
              std::vector<std::uint8_t>(want.begin() + 256, want.end()));
    EXPECT_EQ(loaded->viewKind(), 99);
    EXPECT_TRUE(loaded->viewOriginalBackground());
    EXPECT_TRUE(loaded->viewReadFullStore());
    // The parameter copy carries the flag, the slot and M; cleared, only
    // byte 298 changes.
    OP copy;
    loaded->_copyParams(&copy);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(copy.viewOriginalBackground());
    EXPECT_EQ(copy.viewSrcSlot(), 4);
    copy.setOriginalBackground(FALSE);
    std::vector<std::uint8_t> cleared = storedBody(loaded);
    cleared[294] = 0;
    const std::vector<std::uint8_t> copied = storedBody(&copy);
    EXPECT_EQ(std::vector<std::uint8_t>(copied.begin() + 256, copied.end()),
              std::vector<std::uint8_t>(cleared.begin() + 256, cleared.end()));
    ASSERT_NE(loaded->viewSourceShapeLink(), nullptr);
    EXPECT_EQ(loaded->viewSourceShapeLink()->viewClassId(), RECTANGLE::CLASS_ID);

    file->viewObject(ids[1], &object);
    ASSERT_NO_FAILURE();
    auto* read_bare = dynamic_cast<OP*>(object);
    ASSERT_NE(read_bare, nullptr);
    GEOM_COMP* placeholder = nullptr;
    read_bare->viewSrcShape(&placeholder, TRUE);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->viewClassId(), POLYPOINT::CLASS_ID);
    EXPECT_EQ(placeholder->viewKind(), 902);
}

// ----- The matrix

TEST_F(LensTransformOpTest, ANewOpIsTheIdentityWithAnEmptyLastBoxNoMarginAndTheCurrentPicture) {
    OP op;
    ASSERT_NO_FAILURE();
    expectMatrixNear(op, IDENTITY, 0.0f);
    EXPECT_TRUE(op.viewLastBox().isEmpty());
    EXPECT_EQ(op.viewLastBox(), BBOX(0, 0, -1, -1));
    EXPECT_EQ(op.viewUpdateMargin(), 0);
    EXPECT_EQ(op.viewSrcSlot(), 0);
    EXPECT_FALSE(op.viewReadFullStore());
    EXPECT_TRUE(op.needsUpdate());
    EXPECT_EQ(op.viewCarrier(), nullptr);
    EXPECT_EQ(op.rendersWholeArea(), TRUE);
}

// Moves of the source shape under 0.01 keep M but still ask for an update;
// larger ones compose a translation back by the move on the source side.
TEST_F(LensTransformOpTest, SourceMovesBelowTheThresholdKeepMAndStillAskForAnUpdate) {
    const struct {
        float dx, dy;
        float m02, m12;
    } cases[] = {{0.005f, -0.009f, 0.0f, 0.0f}, {0.02f, 0.0f, -0.02f, 0.0f}, {3.0f, -4.5f, -3.0f, 4.5f},
                 {0.0f, 0.011f, 0.0f, -0.011f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        OP op;
        // M scaled by 2 first: the move composes on the source side (M o T).
        const float two[3][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 1}};
        op.setMatrix(two);
        BBOX rendered;
        op.viewRenderedBBox(rendered, nullptr, nullptr, nullptr);  // clears the flag
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(op.needsUpdate());
        op.sourceMovedBy(c.dx, c.dy);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(op.needsUpdate());
        const float want[3][3] = {{2, 0, 2 * c.m02}, {0, 2, 2 * c.m12}, {0, 0, 1}};
        expectMatrixNear(op, want, 1e-6f);
    }
}

// sourceTransform: the identity (within 0.001) changes nothing; a scale
// gives M o S^-1; a singular S is refused and M kept.
TEST_F(LensTransformOpTest, SourceTransformComposesTheInverseAndRefusesASingularOne) {
    OP op;
    const float start[3][3] = {{1, 0, 10}, {0, 1, -5}, {0, 0, 1}};
    op.setMatrix(start);
    const float near_identity[3][3] = {{1.0009f, 0, 0.0005f}, {0, 0.9995f, 0}, {0, 0, 1}};
    op.sourceTransform(near_identity);
    ASSERT_NO_FAILURE();
    expectMatrixNear(op, start, 0.0f);

    const float s[3][3] = {{2, 0, 4}, {0, 4, 0}, {0, 0, 1}};
    op.sourceTransform(s);
    ASSERT_NO_FAILURE();
    // M o S^-1: S^-1 = (x / 2 - 2, y / 4).
    const float want[3][3] = {{0.5f, 0, 8}, {0, 0.25f, -5}, {0, 0, 1}};
    expectMatrixNear(op, want, 1e-6f);

    const float singular[3][3] = {{1, 2, 0}, {2, 4, 0}, {0, 0, 1}};
    op.sourceTransform(singular);
    EXPECT_EQ(statusCode(), LENS_TRANSFORM_SINGULAR_SOURCE);
    EXPECT_STREQ(statusMessage(), "The source transform cannot be inverted");
    EXPECT_STREQ(statusLocation(), "LENS_TRANSFORM_EFFECT_OP::sourceTransform( )");
    clearError();
    expectMatrixNear(op, want, 1e-6f);
    EXPECT_TRUE(op.needsUpdate());
}

// The lens-side operations compose after M; rotate is ignored while the
// current picture imports; a scale of the lens during an import conjugates
// M, so that a translation by (10, 0) becomes one by (20, 0).
TEST_F(LensTransformOpTest, LensSideChangesComposeAfterMAndAnImportConjugates) {
    PICTURE picture(64, 48);
    session_->setCurrentPicture(&picture);
    {
        OP op;
        const float shift[3][3] = {{1, 0, 10}, {0, 1, 0}, {0, 0, 1}};
        op.setMatrix(shift);
        op.moveBy(3.0f, -2.0f);
        ASSERT_NO_FAILURE();
        const float moved[3][3] = {{1, 0, 13}, {0, 1, -2}, {0, 0, 1}};
        expectMatrixNear(op, moved, 1e-5f);
        op.scale(2.0f, 3.0f, FLOAT_POINT(0.0f, 0.0f));
        ASSERT_NO_FAILURE();
        const float scaled[3][3] = {{2, 0, 26}, {0, 3, -6}, {0, 0, 1}};
        expectMatrixNear(op, scaled, 1e-5f);
        op.perspective(shift);
        const float then[3][3] = {{2, 0, 36}, {0, 3, -6}, {0, 0, 1}};
        expectMatrixNear(op, then, 1e-5f);
    }
    picture.setImportingAnimation(TRUE);
    {
        OP op;
        const float shift[3][3] = {{1, 0, 10}, {0, 1, 0}, {0, 0, 1}};
        op.setMatrix(shift);
        op.rotate(0.5f, FLOAT_POINT(4.0f, 4.0f));
        ASSERT_NO_FAILURE();
        expectMatrixNear(op, shift, 0.0f);
        BRED_OP::LENS_TRANSFORM_STEP params;
        params.x_factor = 2.0f;
        params.y_factor = 2.0f;
        op.setSourcePoint(LONG_POINT(5, -7));
        // Reached as a graphic's transform walk reaches it, through the op
        // base.
        static_cast<BRED_OP&>(op).scaleAndOffset(nullptr, params, FLOAT_POINT(0.0f, 0.0f), FLOAT_POINT(0.0f, 0.0f),
                                                 FLOAT_POINT(0.0f, 0.0f));
        ASSERT_NO_FAILURE();
        const float conjugated[3][3] = {{1, 0, 20}, {0, 1, 0}, {0, 0, 1}};
        expectMatrixNear(op, conjugated, 1e-5f);
        EXPECT_EQ(op.viewSourcePoint().x, 10);
        EXPECT_EQ(op.viewSourcePoint().y, -14);
    }
    picture.setImportingAnimation(FALSE);
    session_->setCurrentPicture(nullptr);
}

// Key frames: matrices whose entries differ by at most 0.001 are equal.
TEST_F(LensTransformOpTest, AKeyFrameWhoseMatrixDiffersByAtMostAThousandthIsUnchanged) {
    const float m[3][3] = {{1, 0, 10}, {0, 1, 5}, {0, 0, 1}};
    auto* op = new OP;
    op->setMatrix(m);
    const std::vector<std::int32_t> ids = writeObjects("frame_a.q418", {op});
    VL_PATH other_path = pathOf("frame_b.q418");
    std::filesystem::copy_file(path_->viewString(), other_path.viewString());
    PERS_OBJECT_FILE second(&other_path);
    second.open(FALSE);
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* first = reopen();
    PERS_OBJECT* object = nullptr;
    first->viewObject(ids[0], &object);
    auto* loaded = dynamic_cast<OP*>(object);
    ASSERT_NE(loaded, nullptr);
    const struct {
        float delta;
        Boolean changed;
    } cases[] = {{0.0f, FALSE}, {0.0009f, FALSE}, {-0.0009f, FALSE}, {0.002f, TRUE}, {-0.5f, TRUE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        float moved[3][3];
        std::memcpy(moved, m, sizeof moved);
        moved[1][2] += c.delta;
        loaded->setMatrix(moved);
        EXPECT_EQ(loaded->isChangedFrom(&second), c.changed);
        ASSERT_NO_FAILURE();
    }
    loaded->copyTransformFrom(&second);
    expectMatrixNear(*loaded, m, 0.0f);
    second.close(FALSE);
}

// Between two key frames M starts from the first frame's matrix (the op in
// the later frame interpolates back to it); without a transformed lens
// nothing counts as changed and no update is asked for.
TEST_F(LensTransformOpTest, BetweenKeyFramesMStartsFromTheFirstFramesMatrix) {
    const float m1[3][3] = {{1, 0, 10}, {0, 1, 5}, {0, 0, 1}};
    VL_PATH first_path = pathOf("first.pof");
    VL_PATH later_path = pathOf("later.pof");
    const std::int32_t id = writeKeyFramePair(
        first_path, later_path,
        [&](PERS_OBJECT_FILE*) {
            auto* op = new OP;
            op->setLinksOwned(TRUE);
            op->setMatrix(m1);
            return op;
        },
        [](PERS_OBJECT* object) {
            const float m2[3][3] = {{2, 0, 30}, {0, 2, -5}, {0, 0, 1}};
            static_cast<OP*>(object)->setMatrix(m2);
        });
    ASSERT_NO_FAILURE();
    ASSERT_NE(id, 0);
    PERS_OBJECT_FILE first(&first_path), later(&later_path);
    openKeyFrameFiles(first, later);
    PERS_OBJECT* object = nullptr;
    later.viewObject(id, &object);
    auto* op = dynamic_cast<OP*>(object);
    ASSERT_NE(op, nullptr);
    op->interpolateObjects(&first, &later, 0.5f);
    ASSERT_NO_FAILURE();
    expectMatrixNear(*op, m1, 0.0f);
    EXPECT_FALSE(op->needsUpdate());
    closeKeyFrameFiles(first, later);
}

// A copy takes M, the margin, the flag, the last box and the slot, and a
// source shape of its own; it is a recorded copy.
TEST_F(LensTransformOpTest, ADuplicateCarriesTheParametersAndItsOwnSourceShape) {
    OP op;
    const float m[3][3] = {{0.5f, 0.25f, 3}, {0, 2, -1}, {0.001f, 0, 1}};
    op.setMatrix(m);
    op.setSrcPicture(6);
    op.setReadFullStore(TRUE);
    op.setBodyInt16(OP::MARGIN_OFFSET, 9);
    op.setLinkAt(OP::SOURCE_SHAPE_LINK, RECTANGLE::create(LONG_POINT(1, 2), LONG_POINT(8, 9)));
    BRED_OP* made = nullptr;
    Boolean is_new = FALSE;
    op.duplicate(nullptr, &made, &is_new);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> owner(made);
    auto* copy = dynamic_cast<OP*>(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(is_new);
    EXPECT_TRUE(copy->viewLinksOwned());
    expectMatrixNear(*copy, m, 0.0f);
    EXPECT_EQ(copy->viewSrcSlot(), 6);
    EXPECT_TRUE(copy->viewReadFullStore());
    EXPECT_EQ(copy->viewUpdateMargin(), 9);
    ASSERT_NE(copy->viewSourceShapeLink(), nullptr);
    EXPECT_NE(copy->viewSourceShapeLink(), op.viewSourceShapeLink());
}

// Without a lens (no parent, nothing selected) the lookups are told through
// message 4058 and fail silently, each at its own location; the rendered
// box's refresh stays quiet.
TEST_F(LensTransformOpTest, WithoutALensTheLookupsAreToldAndFailSilently) {
    PICTURE picture(32, 32);
    session_->setCurrentPicture(&picture);
    const struct {
        const char* location;
        void (*call)(OP&);
    } cases[] = {
        {"LENS_TRANSFORM_EFFECT_OP::viewSrcShape( )",
         [](OP& op) {
             GEOM_COMP* shape = nullptr;
             op.viewSrcShape(&shape, FALSE);
         }},
        {"LENS_TRANSFORM_EFFECT_OP::viewShape( GEOM_COMP **shape_ptr_ptr )",
         [](OP& op) {
             GEOM_COMP* shape = nullptr;
             op.viewShape(&shape);
         }},
        {"LENS_TRANSFORM_EFFECT_OP::_perform(  )", [](OP& op) { op._perform(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        OP op;
        op.setPicture(&picture);
        FakeUserPrompt prompt;
        c.call(op);
        EXPECT_EQ(statusCode(), STATUS_SILENT);
        EXPECT_STREQ(statusMessage(), "");
        EXPECT_STREQ(statusLocation(), c.location);
        clearError();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].id, 4058);
        EXPECT_EQ(op.viewCarrier(), nullptr);
    }
    OP quiet;
    FakeUserPrompt prompt;
    quiet.updataDelta();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(prompt.asked.empty());
    session_->setCurrentPicture(nullptr);
}

// A picture imported into the op's slot: equal boxes, u = 1 and no offset
// change nothing; a box twice as wide scales the source shape and M
// follows on the source side (M o S^-1); another slot is left alone.
TEST_F(LensTransformOpTest, AnImportedSourcePictureIsFoldedIntoTheMatrix) {
    const FLOAT_BBOX box(0.0f, 0.0f, 100.0f, 50.0f);
    const struct {
        std::int16_t slot;
        FLOAT_BBOX new_box;
        float u;
        float m00, m11;
    } cases[] = {{2, box, 1.0f, 1.0f, 1.0f},
                 {2, FLOAT_BBOX(0.0f, 0.0f, 200.0f, 50.0f), 1.0f, 0.5f, 1.0f},
                 {2, box, 2.0f, 0.5f, 0.5f},
                 {3, FLOAT_BBOX(0.0f, 0.0f, 200.0f, 50.0f), 1.0f, 1.0f, 1.0f}};
    for (const auto& c : cases) {
        OP op;
        op.setSrcPicture(2);
        op.setLinkAt(OP::SOURCE_SHAPE_LINK, RECTANGLE::create(LONG_POINT(10, 10), LONG_POINT(30, 20)));
        SOURCE_FIT_RECORD record;
        record.uniform_scale = c.u;
        record.old_box = box;
        record.new_box = c.new_box;
        record.slot = c.slot;
        record.flags = -1;
        op.fitSourceChange(record);
        ASSERT_NO_FAILURE();
        const float want[3][3] = {{c.m00, 0, 0}, {0, c.m11, 0}, {0, 0, 1}};
        expectMatrixNear(op, want, 1e-6f);
    }
}

// ----- The session's source slots

// What the op reads of the slots: a named slot is not empty and tells its
// picture's size; opening it hands out the slot's own picture, which a
// release leaves with the slot; an empty slot hands out its default picture
// (8 x 8), which the release deletes (the leak check sees it go); slot 0 is
// the current picture, never released.
TEST_F(LensTransformOpTest, ASlotKeepsItsPictureAndADefaultPictureGoesWithItsRelease) {
    auto* picture = new PICTURE(20, 10);
    putInSlot(3, "three.vtl", picture);
    EXPECT_FALSE(SRC_PICTURE::slotHasNoFileName(3));
    EXPECT_TRUE(SRC_PICTURE::slotHasNoFileName(4));
    EXPECT_FALSE(SRC_PICTURE::slotHasNoFileName(0));
    std::int32_t w = 0, h = 0;
    SRC_PICTURE::viewSlotSize(3, &w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
    for (int round = 0; round < 2; ++round) {
        PICTURE* opened = SRC_PICTURE::openSlotPicture(3, TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(opened, picture);
        SRC_PICTURE::releaseSlotPicture(3, opened);
        EXPECT_EQ(SRC_PICTURE::viewSlotPicture(3), picture);
        picture->viewSize(&w, &h);  // still alive (the sanitizer checks)
    }
    PICTURE* fallback = SRC_PICTURE::openSlotPicture(4, TRUE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(fallback, nullptr);
    fallback->viewSize(&w, &h);
    EXPECT_EQ(w, SRC_PICTURE::DEFAULT_SIDE);
    EXPECT_TRUE(SRC_PICTURE::slotHasNoFileName(4));
    EXPECT_EQ(SRC_PICTURE::viewSlotPicture(4), nullptr);
    SRC_PICTURE::releaseSlotPicture(4, fallback);
    ASSERT_NO_FAILURE();
    PICTURE current(4, 4);
    session_->setCurrentPicture(&current);
    EXPECT_EQ(SRC_PICTURE::openSlotPicture(0, TRUE), &current);
    SRC_PICTURE::releaseSlotPicture(0, &current);
    current.viewSize(&w, &h);
    session_->setCurrentPicture(nullptr);
    // Emptying the slot lets its picture go.
    emptySlot(3);
    EXPECT_TRUE(SRC_PICTURE::slotHasNoFileName(3));
    EXPECT_EQ(SRC_PICTURE::viewSlotPicture(3), nullptr);
}

// ----- Painting

constexpr std::int32_t LENS_W = 64, LENS_H = 48;

// Opaque smooth pixels (A, R, G, B): gradients a bilinear sample keeps.
std::vector<std::uint8_t> gradientPixels(std::int32_t w, std::int32_t h) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * w + x) * 4)];
            p[0] = 255;
            p[1] = static_cast<std::uint8_t>(x * 3);
            p[2] = static_cast<std::uint8_t>(y * 5);
            p[3] = static_cast<std::uint8_t>(x + 2 * y);
        }
    }
    return pixels;
}

// A picture showing random opaque pixels, current, with one selected lens
// over a rectangle; slot 1 holds a picture of gradient pixels.
class LensTransformPaintTest : public LensTransformOpTest {
protected:
    void SetUp() override {
        LensTransformOpTest::SetUp();
        picture_ = std::make_unique<PICTURE>(LENS_W, LENS_H);
        before_ = randomBytes(static_cast<std::size_t>(LENS_W) * LENS_H * 4, 7);
        for (std::size_t i = 0; i < before_.size(); i += 4) before_[i] = 255;
        // A store that keeps soft commits (a fill op commits before it paints).
        store_ = storeOf(LENS_W, LENS_H, RGBA8, before_);
        picture_->setDisplayStore(store_.get());
        session_->setCurrentPicture(picture_.get());
        source_pixels_ = gradientPixels(LENS_W, LENS_H);
        StorePtr source = storeOf(LENS_W, LENS_H, RGBA8, source_pixels_);
        auto* source_picture = new PICTURE(LENS_W, LENS_H);
        source_picture->setDisplayStore(source.get());
        putInSlot(1, "source.vtl", source_picture, source.release());
    }
    void TearDown() override {
        op_.reset();
        if (lens_) picture_->viewSelection()->removeLens(lens_.get(), FALSE);
        picture_->viewSelection()->setMode(0);
        lens_.reset();
        region_.reset();
        shape_.reset();
        if (session_) session_->setCurrentPicture(nullptr);
        picture_.reset();
        store_.reset();
        LensTransformOpTest::TearDown();
    }
    void selectLens(GEOM_COMP* shape, std::int32_t soft_edge) {
        shape_.reset(shape);
        region_ = std::make_unique<REGION>(shape_.get());
        if (soft_edge > 0) region_->setSoftEdge(soft_edge);
        lens_ = std::make_unique<LENS>(region_.get(), nullptr);
        picture_->viewSelection()->addLens(lens_.get(), FALSE);
        picture_->viewSelection()->setMode(2);
        ASSERT_NO_FAILURE();
    }
    void makeOp(std::int16_t slot, const float m[3][3], float opacity) {
        op_ = std::make_unique<OP>();
        op_->setSrcPicture(slot);
        op_->setMatrix(m);
        op_->setOpacity(opacity);
        op_->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &fill_);
        op_->setPicture(picture_.get());
    }
    void perform() {
        op_->_perform();
        op_->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
    }
    std::vector<std::uint8_t> shown() {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(LENS_W) * LENS_H * 4);
        store_->copyToPixelBuffer(RGBA8, BBOX(0, 0, LENS_W - 1, LENS_H - 1), reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    // The fill interpreter's coverage of the shape over the picture.
    std::vector<std::uint8_t> coverageOf(GEOM_COMP* shape) {
        std::vector<std::uint8_t> cov(static_cast<std::size_t>(LENS_W) * LENS_H, 0);
        std::unique_ptr<PIX_VEC_LIST> list;
        fill_.setShape(shape);
        EXPECT_TRUE(PICTURE::interpreterCoverage(&fill_, BBOX(0, 0, LENS_W - 1, LENS_H - 1), cov.data(), list, "test"));
        return cov;
    }
    // The picture's painting rule over the pixels shown before.
    template <class GOT>
    std::vector<std::uint8_t> painted(const std::vector<std::uint8_t>& cov, float opacity, GOT got) {
        return paintedOver(before_, LENS_W, LENS_H, cov, opacity, got);
    }
    const std::uint8_t* sourceAt(std::int32_t x, std::int32_t y) const {
        return &source_pixels_[static_cast<std::size_t>((y * LENS_W + x) * 4)];
    }

    std::unique_ptr<PICTURE> picture_;
    StorePtr store_;
    std::vector<std::uint8_t> before_;
    std::vector<std::uint8_t> source_pixels_;
    std::unique_ptr<GEOM_COMP> shape_;
    std::unique_ptr<REGION> region_;
    std::unique_ptr<LENS> lens_;
    std::unique_ptr<OP> op_;
    FILL_INTERP fill_;
};

// M the identity paints the source box in place; a translation by (5, 0)
// paints it 5 pixels to the right; neither resamples (exact). The area
// read is the lens box taken back through M and cut to the source.
TEST_F(LensTransformPaintTest, AnIdentityOrATranslationPaintsTheSourceBoxExactly) {
    const struct {
        float dx, dy;
    } cases[] = {{0, 0}, {5, 0}, {-3, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        selectLens(RECTANGLE::create(LONG_POINT(10, 8), LONG_POINT(30, 24)), 0);
        const float m[3][3] = {{1, 0, c.dx}, {0, 1, c.dy}, {0, 0, 1}};
        makeOp(1, m, 1.0f);
        GEOM_COMP* area = nullptr;
        op_->viewShape(&area);
        ASSERT_NO_FAILURE();
        ASSERT_NE(area, nullptr);
        BBOX lens_box, area_box;
        shape_->viewBBox(lens_box);
        area->viewBBox(area_box);
        std::unique_ptr<RECTANGLE> expected_area(
            RECTANGLE::create(LONG_POINT(lens_box.left - static_cast<std::int32_t>(c.dx),
                                         lens_box.top - static_cast<std::int32_t>(c.dy)),
                              LONG_POINT(lens_box.right - static_cast<std::int32_t>(c.dx) + 1,
                                         lens_box.bottom - static_cast<std::int32_t>(c.dy) + 1)));
        BBOX want_box;
        expected_area->viewBBox(want_box);
        EXPECT_EQ(area_box, want_box) << "the lens box taken back through M";
        EXPECT_TRUE(picture_->viewRbandRendLayer()->isRegistered(area, RBAND_KIND_SELECTION));
        perform();
        ASSERT_NO_FAILURE();
        ASSERT_NE(op_->viewCarrier(), nullptr);
        const std::vector<std::uint8_t> cov = coverageOf(op_->viewCarrier());
        const std::int32_t dx = static_cast<std::int32_t>(c.dx), dy = static_cast<std::int32_t>(c.dy);
        const std::vector<std::uint8_t> want =
            painted(cov, 1.0f, [&](std::int32_t x, std::int32_t y) { return sourceAt(x - dx, y - dy); });
        const std::vector<std::uint8_t> got = shown();
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), LENS_W, LENS_H, 4), GOLDEN_VIEW::of(want.data(), LENS_W, LENS_H, 4), 0,
                                "lens_transform_shift"));
        EXPECT_NE(got, before_);
        EXPECT_EQ(op_->viewScratchStore(), nullptr) << "the scratch store goes after the render";
        TearDown();
        SetUp();
    }
}

// Nothing at opacity 5e-8, and no error; a lens wholly outside the source
// reads the whole source picture's box.
TEST_F(LensTransformPaintTest, ATinyOpacityPaintsNothingAndAnAreaOutsideReadsTheWholeSource) {
    selectLens(RECTANGLE::create(LONG_POINT(10, 8), LONG_POINT(30, 24)), 0);
    makeOp(1, IDENTITY, 5e-8f);
    perform();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(shown(), before_);

    const float far[3][3] = {{1, 0, 500}, {0, 1, 300}, {0, 0, 1}};
    makeOp(1, far, 1.0f);
    GEOM_COMP* area = nullptr;
    op_->viewShape(&area);
    ASSERT_NO_FAILURE();
    ASSERT_NE(area, nullptr);
    std::unique_ptr<RECTANGLE> whole(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(LENS_W, LENS_H)));
    BBOX got, want;
    area->viewBBox(got);
    whole->viewBBox(want);
    EXPECT_EQ(got, want);
}

// A projective M resamples the source bilinearly: inside the painted area,
// away from the edges, each pixel is the bilinear sample of the source at
// its preimage under M, within 1.
TEST_F(LensTransformPaintTest, AProjectiveMapMatchesABilinearReferenceWithinOne) {
    const struct {
        float m[3][3];
        LONG_POINT ul, lr;
    } cases[] = {
        {{{1.05f, 0.04f, 2.0f}, {-0.03f, 0.97f, 1.0f}, {0.0006f, 0.0004f, 1.0f}}, {14, 10}, {44, 34}},
        {{{0.9f, -0.1f, 6.0f}, {0.12f, 1.1f, -3.0f}, {-0.0008f, 0.0009f, 1.0f}}, {14, 10}, {44, 34}},
        {{{-1.0f, 0.0f, 62.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}, {14, 10}, {44, 34}},  // mirrored
        // The whole source read (the source store itself is resampled).
        {{{1.05f, 0.04f, -2.0f}, {-0.03f, 0.97f, 3.0f}, {0.0006f, 0.0004f, 1.0f}}, {0, 0}, {LENS_W, LENS_H}},
    };
    for (const auto& c : cases) {
        const auto& m = c.m;
        selectLens(RECTANGLE::create(c.ul, c.lr), 0);
        makeOp(1, m, 1.0f);
        GEOM_COMP* area = nullptr;
        op_->viewShape(&area);
        ASSERT_NO_FAILURE();
        ASSERT_NE(area, nullptr);
        BBOX read;
        area->viewBBox(read);  // the source box read (right and bottom one further)
        read.right += 1;
        read.bottom += 1;
        read.intersect(BBOX(0, 0, LENS_W - 1, LENS_H - 1), read);
        perform();
        ASSERT_NO_FAILURE();
        const std::vector<std::uint8_t> cov = coverageOf(op_->viewCarrier());
        const std::vector<std::uint8_t> got = shown();
        float inverse[3][3];
        ASSERT_TRUE(OP::invertMatrix(m, inverse));
        std::int32_t compared = 0, worst = 0;
        for (std::int32_t y = 0; y < LENS_H; ++y) {
            for (std::int32_t x = 0; x < LENS_W; ++x) {
                if (cov[static_cast<std::size_t>(y * LENS_W + x)] != 255) continue;
                const double px = x, py = y;
                const double w = inverse[2][0] * px + inverse[2][1] * py + inverse[2][2];
                const double sx = (inverse[0][0] * px + inverse[0][1] * py + inverse[0][2]) / w;
                const double sy = (inverse[1][0] * px + inverse[1][1] * py + inverse[1][2]) / w;
                const std::int32_t ix = static_cast<std::int32_t>(std::floor(sx));
                const std::int32_t iy = static_cast<std::int32_t>(std::floor(sy));
                // Well inside the box read: the bilinear rule alone applies.
                if (ix < read.left + 1 || ix > read.right - 2 || iy < read.top + 1 || iy > read.bottom - 2) continue;
                const double fx = sx - ix, fy = sy - iy;
                const std::uint8_t* d = &got[static_cast<std::size_t>((y * LENS_W + x) * 4)];
                for (int k = 0; k < 4; ++k) {
                    const double v = sourceAt(ix, iy)[k] * (1 - fx) * (1 - fy) + sourceAt(ix + 1, iy)[k] * fx * (1 - fy) +
                                     sourceAt(ix, iy + 1)[k] * (1 - fx) * fy + sourceAt(ix + 1, iy + 1)[k] * fx * fy;
                    worst = std::max(worst, std::abs(static_cast<std::int32_t>(std::lround(v)) - d[k]));
                }
                ++compared;
            }
        }
        EXPECT_GT(compared, 300);
        EXPECT_LE(worst, 1);
        // Outside the painted area nothing moved.
        for (std::size_t i = 0; i < cov.size(); ++i) {
            if (cov[i] != 0) continue;
            ASSERT_EQ(std::memcmp(&got[i * 4], &before_[i * 4], 4), 0) << "pixel " << i;
        }
        TearDown();
        SetUp();
    }
}

// An empty slot fills the lens with the slot's default picture laid out as
// a pattern (a black paint source) at the op's opacity; the default picture
// goes afterwards.
TEST_F(LensTransformPaintTest, AnEmptySlotPaintsTheDefaultPictureAsAPatternAtTheOpsOpacity) {
    for (float opacity : {1.0f, 0.5f}) {
        SCOPED_TRACE(opacity);
        selectLens(RECTANGLE::create(LONG_POINT(6, 5), LONG_POINT(50, 40)), 0);
        makeOp(2, IDENTITY, opacity);
        perform();
        ASSERT_NO_FAILURE();
        const std::vector<std::uint8_t> cov = coverageOf(shape_.get());
        // Slot 2's default picture: its colour (0x008080) in the top-left
        // and bottom-right 4 x 4 blocks of 8 x 8, white elsewhere.
        std::uint8_t white[4] = {255, 255, 255, 255}, colour[4] = {255, 0x80, 0x80, 0x00};
        const std::int32_t side = SRC_PICTURE::DEFAULT_SIDE, block = SRC_PICTURE::DEFAULT_BLOCK;
        const std::vector<std::uint8_t> want = painted(cov, opacity, [&](std::int32_t x, std::int32_t y) {
            const std::int32_t u = x % side, v = y % side;
            return (u / block) % 2 == (v / block) % 2 ? colour : white;
        });
        const std::vector<std::uint8_t> got = shown();
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), LENS_W, LENS_H, 4), GOLDEN_VIEW::of(want.data(), LENS_W, LENS_H, 4), 2,
                                "lens_transform_default"));
        EXPECT_EQ(op_->viewCarrier(), nullptr);
        TearDown();
        SetUp();
    }
}

// The area grows a soft-edged lens by (soft edge + 1) / 2 pixels around its
// pixel map; without a soft edge the lens shape is taken as it is.
TEST_F(LensTransformPaintTest, ASoftEdgeGrowsTheAreaByHalfItsWidth) {
    const struct {
        std::int32_t soft, grown;
    } cases[] = {{0, 0}, {3, 2}, {1, 1}, {4, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.soft);
        selectLens(RECTANGLE::create(LONG_POINT(20, 12), LONG_POINT(40, 30)), c.soft);
        makeOp(1, IDENTITY, 1.0f);
        BBOX shape_box;
        if (c.soft > 0) {
            PIX_MAP* mask = nullptr;
            region_->ensurePixMap(&mask, FALSE);
            ASSERT_NE(mask, nullptr);
            mask->viewBBox(shape_box);
            delete mask;
        } else {
            shape_->viewBBox(shape_box);
        }
        GEOM_COMP* area = nullptr;
        op_->viewShape(&area);
        ASSERT_NO_FAILURE();
        ASSERT_NE(area, nullptr);
        std::unique_ptr<RECTANGLE> want_area(
            RECTANGLE::create(LONG_POINT(shape_box.left - c.grown, shape_box.top - c.grown),
                              LONG_POINT(shape_box.right + c.grown + 1, shape_box.bottom + c.grown + 1)));
        BBOX got, want;
        area->viewBBox(got);
        want_area->viewBBox(want);
        EXPECT_EQ(got, want);
        TearDown();
        SetUp();
    }
}

// The carrier goes off the layer it was put on when the op goes, even
// after the session's current picture changed.
TEST_F(LensTransformPaintTest, TheDestructorTakesTheCarrierOffTheLayerItWasPutOn) {
    selectLens(RECTANGLE::create(LONG_POINT(10, 8), LONG_POINT(30, 24)), 0);
    makeOp(1, IDENTITY, 1.0f);
    op_->setPicture(nullptr);
    GEOM_COMP* area = nullptr;
    op_->viewShape(&area);
    ASSERT_NO_FAILURE();
    ASSERT_NE(area, nullptr);
    RBAND_REND_LAYER* layer = picture_->viewRbandRendLayer();
    EXPECT_TRUE(layer->isRegistered(area, RBAND_KIND_SELECTION));
    PICTURE other(8, 8);
    session_->setCurrentPicture(&other);
    op_->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
    op_.reset();
    EXPECT_FALSE(layer->isRegistered(area, RBAND_KIND_SELECTION));
    EXPECT_EQ(layer->viewDrawnCount(), 0);
    session_->setCurrentPicture(picture_.get());
}

// The rendered box: the last box comes back, refreshed while an update is
// due; a disabled op reports its last box without recomputing it.
TEST_F(LensTransformPaintTest, TheRenderedBoxIsTheLastBoxAndADisabledOpDoesNotRecomputeIt) {
    selectLens(RECTANGLE::create(LONG_POINT(10, 8), LONG_POINT(30, 24)), 0);
    const float shift[3][3] = {{1, 0, 4}, {0, 1, 0}, {0, 0, 1}};
    makeOp(0, shift, 1.0f);
    BBOX out;
    std::int16_t border = -1;
    std::int32_t margin = -1, extra = -1;
    op_->viewRenderedBBox(out, &border, &margin, &extra);
    ASSERT_NO_FAILURE();
    BBOX region_box;
    region_box.setFromFloatBBox(region_->viewBBox());
    EXPECT_EQ(out, region_box);
    EXPECT_EQ(border, 0) << "the margin as it stood on entry";
    EXPECT_EQ(margin, 0);
    EXPECT_EQ(extra, 0);
    EXPECT_FALSE(op_->needsUpdate());
    EXPECT_EQ(op_->viewLastBox(), region_box);
    EXPECT_GT(op_->viewUpdateMargin(), 0) << "slot 0 reads beyond the lens";

    op_->setDisabled(TRUE);
    op_->moveBy(2.0f, 0.0f);
    const BBOX kept = op_->viewLastBox();
    op_->viewRenderedBBox(out, &border, &margin, &extra);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(out, kept);
    EXPECT_TRUE(op_->needsUpdate()) << "a disabled op does not recompute";
}

}  // namespace

// ----- A new source shape placed in a slot's picture, key frames of a slot

// A new source shape goes into its slot's picture in the slot's two steps:
// scaled about the origin by k = min(source width / lens width, source
// height / lens height) (the lens is the selection), then moved by half the
// difference between the picture's size and the lens box, cut to whole
// pixels; M maps the placed shape back onto the lens. An empty slot places it in the default
// picture; a named slot whose file is missing warns, empties the slot and
// does the same.
TEST_F(LensTransformPaintTest, ANewSourceShapeIsScaledToTheSelectionAndCentredInTheSlotsPicture) {
    std::vector<std::string> messages;
    session_->setMessageDisplay([&](const std::string& text) { messages.push_back(text); });
    const struct {
        const char* name;
        std::int16_t slot;
        const char* file;            // null: an empty slot
        std::int32_t width, height;  // the slot's picture (0: none)
        LONG_POINT ul, lr;           // the lens rectangle
        float k;
        FLOAT_POINT shift;
    } cases[] = {
        {"same size", 2, "slot.vtl", 20, 10, {10, 10}, {30, 20}, 1.0f, {0, 0}},
        {"halved", 2, "slot.vtl", 60, 10, {10, 10}, {50, 30}, 0.5f, {10, -5}},
        {"narrow picture", 3, "slot.vtl", 10, 40, {0, 4}, {40, 24}, 0.25f, {-15, 10}},
        {"grown", 3, "slot.vtl", 40, 40, {5, 5}, {15, 25}, 2.0f, {15, 10}},
        {"default picture", 4, nullptr, 0, 0, {40, 0}, {56, 8}, 0.5f, {-4, 0}},
        {"missing file", 5, "/nonexistent/unread.vtl", 0, 0, {0, 0}, {16, 16}, 0.5f, {-4, -4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        if (c.width > 0) putInSlot(c.slot, c.file, new PICTURE(c.width, c.height));
        if (c.width == 0 && c.file) SRC_PICTURE::setSlot(static_cast<std::int16_t>(c.slot - 1), c.file, 0, 0, 0, 0, 1);
        selectLens(RECTANGLE::create(c.ul, c.lr), 0);
        makeOp(c.slot, IDENTITY, 1.0f);
        GEOM_COMP* shape = nullptr;
        op_->viewSrcShape(&shape, FALSE);
        ASSERT_NO_FAILURE();
        ASSERT_NE(shape, nullptr);
        EXPECT_NE(shape, shape_.get());
        EXPECT_EQ(messages.size(), c.width == 0 && c.file ? 1u : 0u) << "a missing file is told once";
        EXPECT_TRUE(c.width > 0 || SRC_PICTURE::slotHasNoFileName(c.slot));
        float m[3][3];
        op_->viewMatrix(m);
        const auto map = [&](float x, float y) {
            const float w = m[2][0] * x + m[2][1] * y + m[2][2];
            return FLOAT_POINT((m[0][0] * x + m[0][1] * y + m[0][2]) / w, (m[1][0] * x + m[1][1] * y + m[1][2]) / w);
        };
        for (const LONG_POINT& p : {c.ul, c.lr}) {
            const FLOAT_POINT back = map(c.k * p.x + c.shift.x, c.k * p.y + c.shift.y);
            EXPECT_NEAR(back.x, p.x, 1e-3f);
            EXPECT_NEAR(back.y, p.y, 1e-3f);
        }
        // Asked again, the op keeps the shape it has.
        GEOM_COMP* again = nullptr;
        op_->viewSrcShape(&again, FALSE);
        EXPECT_EQ(again, shape);
        TearDown();
        SetUp();
        session_->setMessageDisplay([&](const std::string& text) { messages.push_back(text); });
    }
    session_->setMessageDisplay(nullptr);
}

// Between two key frames an op on a slot counts as changed when the slot
// showed another picture at either frame (another name, or the same name
// given a picture again), even though M is the same in both; a slot that
// kept its picture, a frame without notes and slot 0 leave it unchanged.
TEST_F(LensTransformOpTest, AKeyFrameWhoseSlotPictureChangedRepaintsTheLens) {
    const float m[3][3] = {{1, 0, 10}, {0, 1, 5}, {0, 0, 1}};
    const struct {
        const char* name;
        std::int16_t op_slot;
        const char* second_name;  // null: the slot keeps its picture
        bool note_second;
        Boolean changed;
    } cases[] = {
        {"kept", 3, nullptr, true, FALSE},
        {"renamed", 3, "other.vtl", true, TRUE},
        {"given again", 3, "three.vtl", true, TRUE},
        {"other slot changed", 4, "other.vtl", true, FALSE},
        {"no notes", 3, "other.vtl", false, FALSE},
        {"slot 0", 0, "other.vtl", true, FALSE},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VL_PATH first_path = pathOf(("slot_first_" + std::to_string(round) + ".pof").c_str());
        VL_PATH later_path = pathOf(("slot_later_" + std::to_string(round) + ".pof").c_str());
        ++round;
        const std::int32_t id = writeKeyFramePair(
            first_path, later_path,
            [&](PERS_OBJECT_FILE*) {
                auto* op = new OP;
                op->setLinksOwned(TRUE);
                op->setMatrix(m);
                op->setSrcPicture(c.op_slot);
                return op;
            },
            [](PERS_OBJECT*) {});
        ASSERT_NO_FAILURE();
        ASSERT_NE(id, 0);
        PERS_OBJECT_FILE first(&first_path), later(&later_path);
        openKeyFrameFiles(first, later);
        putInSlot(3, "three.vtl", new PICTURE(8, 8));
        session_->noteSlotsAtKeyFrame(&first);
        if (c.second_name) putInSlot(3, c.second_name, new PICTURE(8, 8));
        if (c.note_second) session_->noteSlotsAtKeyFrame(&later);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(session_->isSlotChangedBetween(3, &first, &later), c.second_name && c.note_second ? TRUE : FALSE);
        PERS_OBJECT* object = nullptr;
        later.viewObject(id, &object);
        auto* op = dynamic_cast<OP*>(object);
        ASSERT_NE(op, nullptr);
        const Boolean answer = op->interpolateObjects(&first, &later, 0.5f);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(op->needsUpdate(), c.changed);
        if (c.changed) {
            EXPECT_TRUE(answer);
        }
        expectMatrixNear(*op, m, 0.0f);
        session_->forgetKeyFrame(&first);
        session_->forgetKeyFrame(&later);
        EXPECT_FALSE(session_->isSlotChangedBetween(3, &first, &later));
        closeKeyFrameFiles(first, later);
        emptySlot(3);
    }
}

namespace {

// FNV-1a over the bytes: a fingerprint of a painted picture.
std::uint64_t fingerprint(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

}  // namespace

// The painted bytes of a lens, pinned for every road through the render:
// stores of several tile shapes, a source of another pixel type,
// a rectangle, a polygon and a soft-edged polygon lens, a projective, an
// affine and a mirrored M, full and partial opacity, a lens whose source
// side covers the whole source, a region mask of many values. Each
// fingerprint is that of the picture the render gives through the tile
// kernels (the same for every tile shape and row width); any change to the
// bytes fails here.
TEST_F(LensTransformPaintTest, EveryRenderVariantPaintsThePinnedBytes) {
    // The veiled lenses are painted through a region mask of many values
    // that the picture's region layer keeps.
    enum Lens { RECT, POLY, SOFT_POLY, WHOLE, VEILED_RECT, VEILED_POLY, VEILED_WHOLE };
    const float projective[3][3] = {{1.05f, 0.04f, 2.0f}, {-0.03f, 0.97f, 1.0f}, {0.0006f, 0.0004f, 1.0f}};
    const float affine[3][3] = {{0.9f, -0.2f, 8.0f}, {0.25f, 1.1f, -4.0f}, {0.0f, 0.0f, 1.0f}};
    const float mirrored[3][3] = {{-1.0f, 0.05f, 62.0f}, {0.0f, 1.1f, -2.0f}, {0.0004f, 0.0f, 1.0f}};
    struct CASE {
        const char* name;
        Lens lens;
        const float (*m)[3];
        float opacity;
        Otype source_type;
        std::uint32_t tile_w, tile_h;
        std::uint64_t want;
    };
    const CASE cases[] = {
        {"rect projective", RECT, projective, 1.0f, RGBA8, 16, 16, 0xab0c354ca4ebdbe5ull},
        {"rect affine", RECT, affine, 1.0f, RGBA8, 16, 16, 0xaf7996c0bfd2c0cull},
        {"rect mirrored", RECT, mirrored, 1.0f, RGBA8, 16, 16, 0x4d7c2d7ef2b9df64ull},
        {"poly projective", POLY, projective, 1.0f, RGBA8, 16, 16, 0x5aa4941a2dceb32full},
        {"poly affine half", POLY, affine, 0.6f, RGBA8, 16, 16, 0x10aed9a0e38e464cull},
        {"soft poly projective", SOFT_POLY, projective, 1.0f, RGBA8, 16, 16, 0xcfdb8a18126c994cull},
        {"soft poly affine", SOFT_POLY, affine, 0.6f, RGBA8, 16, 16, 0x5be8ee99f4be34aaull},
        {"whole projective", WHOLE, projective, 1.0f, RGBA8, 16, 16, 0x681a10ab94622e11ull},
        {"rect projective tiles 8x32", RECT, projective, 1.0f, RGBA8, 8, 32, 0xab0c354ca4ebdbe5ull},
        {"poly affine tiles 64", POLY, affine, 1.0f, RGBA8, 64, 64, 0xe54b6584fac75c44ull},
        {"soft poly projective tiles 32x8", SOFT_POLY, projective, 1.0f, RGBA8, 32, 8, 0xcfdb8a18126c994cull},
        {"rect projective grey source", RECT, projective, 1.0f, GRAYA8, 16, 16, 0x99f1c6330fbcb41bull},
        {"poly mirrored grey source", POLY, mirrored, 0.6f, GRAYA8, 16, 16, 0x8b339a029a42895aull},
        {"veiled rect projective", VEILED_RECT, projective, 1.0f, RGBA8, 16, 16, 0x5a0b83c05d73dd69ull},
        {"veiled poly affine half", VEILED_POLY, affine, 0.6f, RGBA8, 8, 32, 0x2c1a16676fa6b1b4ull},
        {"veiled whole projective", VEILED_WHOLE, projective, 1.0f, RGBA8, 16, 16, 0xb624327b13085bc0ull},
        {"veiled rect mirrored grey source", VEILED_RECT, mirrored, 1.0f, GRAYA8, 16, 16, 0x1121dfad59bcb0e2ull},
    };
    const std::vector<FLOAT_POINT> polygon = {FLOAT_POINT(12.3f, 7.6f),  FLOAT_POINT(47.7f, 11.2f),
                                              FLOAT_POINT(52.1f, 38.4f), FLOAT_POINT(30.5f, 29.9f),
                                              FLOAT_POINT(9.2f, 41.3f)};
    // Both forms of the warp's row loops, where the processor has the wide one.
    const bool wide = pixkern::useWideVectors;
    for (int pass = 0; pass < (wide ? 2 : 1); ++pass) {
        for (const CASE& c : cases) {
            pixkern::useWideVectors = pass == 0 && wide;
            SCOPED_TRACE(testing::Message() << c.name << (pixkern::useWideVectors ? " (wide rows)" : " (narrow rows)"));
            // The picture's display store and the slot's source store, of the
            // case's tiles.
            std::vector<std::uint8_t> shown_bytes = before_;
            StorePtr display(FAST_RASTER::make("test"));
            display->createWithColor(LENS_W, LENS_H, RGBA8, 72.0f, nullptr, c.tile_w, c.tile_h, 1, 0);
            display->putPixelBuffer(RGBA8, BBOX(0, 0, LENS_W - 1, LENS_H - 1), reinterpret_cast<char*>(shown_bytes.data()),
                                    FALSE);
            picture_->setDisplayStore(display.get());
            store_ = std::move(display);
            const std::int32_t b = pixBytesPerPixel[c.source_type];
            std::vector<std::uint8_t> source_bytes(static_cast<std::size_t>(LENS_W) * LENS_H * b);
            for (std::int32_t i = 0; i < LENS_W * LENS_H; ++i) {
                std::memcpy(&source_bytes[static_cast<std::size_t>(i) * b],
                            &source_pixels_[static_cast<std::size_t>(i) * 4], static_cast<std::size_t>(b));
                // A few clear pixels: the warp takes the nearest pixel beside them.
                if (i % 37 == 5) source_bytes[static_cast<std::size_t>(i) * b] = 0;
            }
            PIX_STORE* source = FAST_RASTER::make("test");
            source->createWithColor(LENS_W, LENS_H, c.source_type, 72.0f, nullptr, c.tile_w, c.tile_h, 1, 0);
            source->putPixelBuffer(c.source_type, BBOX(0, 0, LENS_W - 1, LENS_H - 1),
                                   reinterpret_cast<char*>(source_bytes.data()), FALSE);
            auto* source_picture = new PICTURE(LENS_W, LENS_H);
            source_picture->setDisplayStore(source);
            putInSlot(1, "variant.vtl", source_picture, source);
            switch (c.lens) {
                case RECT:
                case VEILED_RECT: selectLens(RECTANGLE::create(LONG_POINT(10, 8), LONG_POINT(50, 40)), 0); break;
                case WHOLE:
                case VEILED_WHOLE: selectLens(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(LENS_W, LENS_H)), 0); break;
                case POLY:
                case SOFT_POLY:
                case VEILED_POLY:
                    selectLens(POLYSTR::create(TRUE, polygon.data(), static_cast<std::int32_t>(polygon.size())),
                               c.lens == SOFT_POLY ? 3 : 0);
                    break;
            }
            std::unique_ptr<RECTANGLE> veil_shape(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(LENS_W, LENS_H)));
            REGION veil(veil_shape.get());
            if (c.lens >= VEILED_RECT) {
                picture_->viewRegionLayer()->appendRegion(&veil);
                PIX_STORE* mask = nullptr;
                picture_->viewRegionMaskStore(&mask);
                ASSERT_NE(mask, nullptr);
                std::vector<std::uint8_t> alphas(static_cast<std::size_t>(LENS_W) * LENS_H * 4, 0);
                for (std::int32_t i = 0; i < LENS_W * LENS_H; ++i) {
                    const std::int32_t x = i % LENS_W, y = i / LENS_W;
                    alphas[static_cast<std::size_t>(i) * 4] =
                        static_cast<std::uint8_t>(x < 20 ? 255 : y > 40 ? 0 : (x * 9 + y * 23) % 256);
                }
                mask->putPixelBuffer(RGBA8, BBOX(0, 0, LENS_W - 1, LENS_H - 1), reinterpret_cast<char*>(alphas.data()), FALSE);
            }
            makeOp(1, c.m, c.opacity);
            perform();
            if (c.lens >= VEILED_RECT) picture_->viewRegionLayer()->removeAllRegions(FALSE);
            ASSERT_NO_FAILURE();
            const std::vector<std::uint8_t> got = shown();
            EXPECT_NE(got, shown_bytes) << "the lens painted something";
            EXPECT_EQ(fingerprint(got), c.want) << std::hex << "got 0x" << fingerprint(got);
            TearDown();
            SetUp();
        }
    }
    pixkern::useWideVectors = wide;
}

// Every s-th pixel of every s-th row: the picture as a display reduced by s
// shows it.
std::vector<std::uint8_t> pointSampled(const std::vector<std::uint8_t>& full, std::int32_t s) {
    const std::int32_t w = (LENS_W + s - 1) / s, h = (LENS_H + s - 1) / s;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            std::memcpy(&out[static_cast<std::size_t>((y * w + x) * 4)],
                        &full[static_cast<std::size_t>((y * s * LENS_W + x * s) * 4)], 4);
        }
    }
    return out;
}

// At a reduced display the lens paints what the full-size render paints,
// reduced the way the display reduces; the source is read at the display's
// reduction whether its own store is kept full size or already reduced. A
// resampled lens (projective, affine, mirrored M) at scales 2 and 4, with
// the lens at odd and even origins, paints inside it the full render's
// pixels within 1 (the rounding of the bilinear sample of the gradient
// source at a preimage computed in other units); a move without resampling
// paints them exactly.
TEST_F(LensTransformPaintTest, ReducedDisplayPaintsTheFullRenderReduced) {
    const float identity[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const float shifted[3][3] = {{1.0f, 0.0f, 8.0f}, {0.0f, 1.0f, 4.0f}, {0.0f, 0.0f, 1.0f}};
    const float projective[3][3] = {{1.05f, 0.04f, 2.0f}, {-0.03f, 0.97f, 1.0f}, {0.0006f, 0.0004f, 1.0f}};
    const float affine[3][3] = {{0.9f, -0.2f, 8.0f}, {0.25f, 1.1f, -4.0f}, {0.0f, 0.0f, 1.0f}};
    const float mirrored[3][3] = {{-1.0f, 0.05f, 62.0f}, {0.0f, 1.1f, -2.0f}, {0.0004f, 0.0f, 1.0f}};
    struct CASE {
        const char* name;
        std::int32_t scale;         // the display's reduction
        bool source_reduced;        // the slot's store kept at that reduction too
        const float (*m)[3];
        std::uint32_t tile_w, tile_h;
        LONG_POINT ul, lr;          // the lens rectangle
        std::int32_t tolerance;
    };
    const LONG_POINT even_ul(8, 8), even_lr(48, 40), odd_ul(9, 7), odd_lr(51, 41);
    const CASE cases[] = {
        {"scale 2 identity", 2, false, identity, 16, 16, even_ul, even_lr, 0},
        {"scale 2 identity reduced source", 2, true, identity, 16, 16, even_ul, even_lr, 0},
        {"scale 2 shifted", 2, false, shifted, 8, 32, even_ul, even_lr, 0},
        {"scale 2 shifted reduced source", 2, true, shifted, 16, 16, even_ul, even_lr, 0},
        {"scale 4 identity", 4, false, identity, 16, 16, even_ul, even_lr, 0},
        {"scale 4 shifted reduced source", 4, true, shifted, 8, 8, even_ul, even_lr, 0},
        {"scale 2 identity odd lens", 2, false, identity, 16, 16, odd_ul, odd_lr, 0},
        {"scale 2 shifted odd lens reduced source", 2, true, shifted, 16, 16, odd_ul, odd_lr, 0},
        {"scale 2 projective", 2, false, projective, 16, 16, even_ul, even_lr, 1},
        {"scale 2 projective odd lens", 2, false, projective, 16, 16, odd_ul, odd_lr, 1},
        {"scale 2 projective odd lens reduced source", 2, true, projective, 8, 32, odd_ul, odd_lr, 1},
        {"scale 2 affine odd lens", 2, false, affine, 16, 16, odd_ul, odd_lr, 1},
        {"scale 2 mirrored odd lens", 2, false, mirrored, 16, 16, odd_ul, odd_lr, 1},
        {"scale 4 projective", 4, false, projective, 16, 16, even_ul, even_lr, 1},
        {"scale 4 projective odd lens reduced source", 4, true, projective, 16, 16, odd_ul, odd_lr, 1},
        {"scale 4 affine odd lens", 4, false, affine, 8, 8, odd_ul, odd_lr, 1},
        {"scale 4 affine reduced source", 4, true, affine, 16, 16, even_ul, even_lr, 1},
    };
    const auto lensAndOp = [&](const CASE& c) {
        selectLens(RECTANGLE::create(c.ul, c.lr), 0);
        makeOp(1, c.m, 1.0f);
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        lensAndOp(c);
        perform();
        ASSERT_NO_FAILURE();
        const std::vector<std::uint8_t> want = pointSampled(shown(), c.scale);
        TearDown();
        SetUp();

        const std::int32_t w = (LENS_W + c.scale - 1) / c.scale, h = (LENS_H + c.scale - 1) / c.scale;
        std::vector<std::uint8_t> shown_bytes = pointSampled(before_, c.scale);
        StorePtr display(FAST_RASTER::make("test"));
        display->createWithColor(LENS_W, LENS_H, RGBA8, 72.0f, nullptr, c.tile_w, c.tile_h, c.scale, 0);
        display->putPixelBuffer(RGBA8, BBOX(0, 0, LENS_W - 1, LENS_H - 1), reinterpret_cast<char*>(shown_bytes.data()), FALSE);
        picture_->setDisplayStore(display.get());
        store_ = std::move(display);
        if (c.source_reduced) {
            std::vector<std::uint8_t> source_bytes = pointSampled(source_pixels_, c.scale);
            PIX_STORE* source = FAST_RASTER::make("test");
            source->createWithColor(LENS_W, LENS_H, RGBA8, 72.0f, nullptr, c.tile_w, c.tile_h, c.scale, 0);
            source->putPixelBuffer(RGBA8, BBOX(0, 0, LENS_W - 1, LENS_H - 1), reinterpret_cast<char*>(source_bytes.data()),
                                   FALSE);
            auto* source_picture = new PICTURE(LENS_W, LENS_H);
            source_picture->setDisplayStore(source);
            putInSlot(1, "reduced.vtl", source_picture, source);
        }
        lensAndOp(c);
        perform();
        ASSERT_NO_FAILURE();
        std::vector<std::uint8_t> got(static_cast<std::size_t>(w) * h * 4);
        store_->copyToPixelBuffer(RGBA8, BBOX(0, 0, LENS_W - 1, LENS_H - 1), reinterpret_cast<char*>(got.data()), TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_NE(got, shown_bytes) << "the lens painted something";
        {
            // The shown pixels at least 8 pixels inside the lens, away from
            // the outline, whose coverage the renderer takes at the reduction.
            const std::int32_t x0 = (c.ul.x + 8 + c.scale - 1) / c.scale, x1 = (c.lr.x - 8) / c.scale;
            const std::int32_t y0 = (c.ul.y + 8 + c.scale - 1) / c.scale, y1 = (c.lr.y - 8) / c.scale;
            const auto inner = [&](const std::vector<std::uint8_t>& all) {
                std::vector<std::uint8_t> out;
                for (std::int32_t y = y0; y < y1; ++y) {
                    const auto row = all.begin() + static_cast<std::ptrdiff_t>((y * w + x0) * 4);
                    out.insert(out.end(), row, row + (x1 - x0) * 4);
                }
                return out;
            };
            EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(inner(got).data(), x1 - x0, y1 - y0, 4),
                                    GOLDEN_VIEW::of(inner(want).data(), x1 - x0, y1 - y0, 4), c.tolerance,
                                    "lens_reduced"));
        }
        TearDown();
        SetUp();
    }
}
