// The transform operations: ids, kinds, margins and predicates; the anchors
// converted over the picture's box; the seven effects with set values and
// a background colour through an object file, their bodies compared field
// by field with the stored layout; a stored perspective operation keeping
// its own effect.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/effects/warp/transform_effect_ops.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "support/object_round_trip.h"

namespace {

using OpBytes = std::vector<std::uint8_t>;

// Checks parameters on their way through the operations: a record given to an operation lands in
// the effect it holds, the effect is written as a flat body, and the object read back must yield
// the same values. The operations measure anchors in picture pixels while the effects keep them as
// fractions, so conversions depend on the session's current picture, which must be set before a
// record goes in or out. Expected bodies and twins are taken before anything is written, because
// the checks after reopening use only those and the loaded objects.
class TransformOpsTest : public ObjectRoundTripTest {};

TEST_F(TransformOpsTest, IdsKindsMarginsAndPredicates) {
    FLIP_EFFECT_OP flip;
    ROTATE_EFFECT_OP rotate;
    SCALE_EFFECT_OP scale;
    SHEAR_EFFECT_OP shear;
    SHIFT_EFFECT_OP shift;
    PERSPECTIVE_EFFECT_OP perspective;
    TWIRL_OP twirl;
    ASSERT_NO_FAILURE();
    // Each row pairs an operation's class id with that of the effect it holds. The shared_fill
    // column drives three checks below: viewSharedFill and isAreaWide must equal it, and
    // isTransformEffect must be its opposite. Only the twirl has it true.
    const struct {
        EFFECT_OP* op;
        Otype id, effect;
        std::int16_t kind;
        bool shared_fill;
    } rows[] = {{&flip, 265, 264, 96, false},        {&rotate, 263, 262, 94, false},
                {&scale, 261, 260, 95, false},       {&shear, 257, 256, 92, false},
                {&shift, 259, 258, 93, false},       {&perspective, 267, 266, 97, false},
                {&twirl, 161, 158, 42, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.op->viewClassId(), row.id);
        EXPECT_EQ(row.op->viewKind(), row.kind);
        ASSERT_NE(row.op->viewEffect(), nullptr);
        EXPECT_EQ(row.op->viewEffect()->viewClassId(), row.effect);
        EXPECT_EQ(row.op->viewSharedFill(), row.shared_fill ? TRUE : FALSE);
        EXPECT_TRUE(row.op->dependsOnWholeRegion());
        EXPECT_EQ(row.op->isAreaWide(), row.shared_fill ? TRUE : FALSE);
        EXPECT_EQ(row.op->viewEffect()->isTransformEffect(), row.shared_fill ? FALSE : TRUE);
        // Starts at -1 so that a border of 0 shows the call really wrote its result.
        std::int16_t border = -1;
        row.op->viewRenderBorder(&border);
        EXPECT_EQ(border, 0);
    }
    // The margin the effect computed is the op's.
    shift.viewTransformEffect()->setMarginValue(17);
    std::int16_t margin = 0;
    shift.viewMargin(&margin);
    EXPECT_EQ(margin, 17);
    shift.viewRenderBorder(&margin);
    EXPECT_EQ(margin, 17);
    // Equivalence and copies within a kind only.
    ROTATE_EFFECT_OP other;
    EXPECT_TRUE(rotate.isEquivalent(&other));
    EXPECT_FALSE(rotate.isEquivalent(&flip));
    EXPECT_FALSE(rotate.isEquivalent(nullptr));
    other.viewTransformEffect()->setAngle(0.5f);
    // The kinds differ, so the copy must leave the flip alone: its angle stays 0 although the
    // source holds 0.5.
    other.copyTo(&flip);
    EXPECT_EQ(flip.viewTransformEffect()->viewAngle(), 0.0f);
}

TEST_F(TransformOpsTest, AnchorsAreConvertedOverThePicturesBox) {
    PICTURE picture(100, 50);
    PICTURE* before = nullptr;
    // The picture is a local of this test, so the session's former current picture is remembered
    // here and put back at the end; otherwise the session would keep a pointer to a destroyed
    // object.
    theSession->viewCurrentPicture(&before);
    theSession->setCurrentPicture(&picture);
    ROTATE_EFFECT_OP rotate;
    ANGLE_TRANSFORM_PARAMS record;
    record.angle = 0.5f;
    record.anchor = FLOAT_POINT(0.0f, 0.0f);
    rotate.setParams(record);
    ASSERT_NO_FAILURE();
    // An anchor is stored as its distance from the picture's centre divided by the picture's size:
    // x is (0 - 50) / 100 = -0.5 and y is (0 - 25) / 50 = -0.5.
    EXPECT_EQ(rotate.viewTransformEffect()->viewAnchor().x, -0.5f);
    EXPECT_EQ(rotate.viewTransformEffect()->viewAnchor().y, -0.5f);
    ANGLE_TRANSFORM_PARAMS back;
    rotate.viewParams(nullptr, back);
    EXPECT_EQ(back.angle, 0.5f);
    EXPECT_EQ(back.anchor.x, 0.0f);
    EXPECT_EQ(back.anchor.y, 0.0f);
    // The centre of the picture is stored as (0, 0).
    SCALE_EFFECT_OP scale;
    SCALE_TRANSFORM_PARAMS s;
    s.x_factor = 2.0f;
    s.y_factor = 3.0f;
    s.anchor = FLOAT_POINT(50.0f, 25.0f);
    s.constrain = 0;
    s.reduce = 1;
    scale.setParams(s);
    EXPECT_EQ(scale.viewTransformEffect()->viewAnchor().x, 0.0f);
    EXPECT_EQ(scale.viewTransformEffect()->viewAnchor().y, 0.0f);
    SCALE_TRANSFORM_PARAMS sb;
    // Reading goes the other way over the same box: 0 * 100 + 50 = 50 and 0 * 50 + 25 = 25. A
    // different current picture at this point would give other pixels.
    scale.viewParams(nullptr, sb);
    EXPECT_EQ(sb.anchor.x, 50.0f);
    EXPECT_EQ(sb.anchor.y, 25.0f);
    EXPECT_EQ(sb.constrain, 0);
    EXPECT_EQ(sb.reduce, 1);
    theSession->setCurrentPicture(before);
}

// The stored bodies, field by field.
OpBytes storedOf(const PERS_OBJECT* object) { return storedBody(object); }
// Offsets count from the start of the object, header included, so 4 is the lowest valid one and
// reads b[0]. In a 20-byte body, offset 20 reads b[16] to b[19], the last value. Nothing checks
// the range, which is why the size is tested before the fields.
float floatAt(const OpBytes& b, std::size_t at) {
    float f;
    std::memcpy(&f, &b[at - 4], 4);  // the stored body leaves out the 4-byte header
    return f;
}
std::int32_t intAt(const OpBytes& b, std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, &b[at - 4], 4);
    return v;
}

TEST_F(TransformOpsTest, TheSevenEffectsThroughAnObjectFile) {
    COLOR* session_colour = nullptr;
    theSession->viewBackgroundColor(&session_colour);
    ASSERT_NE(session_colour, nullptr);
    TRANSFORM_PARAMS colour;
    colour.colour = session_colour;

    auto* flip = new FLIP_EFFECT;
    flip->setAngle(0.75f);
    flip->setAnchor(FLOAT_POINT(0.25f, -0.125f));
    // Given straight to an effect, the anchor is already a fraction and is stored unchanged,
    // unlike an anchor given to an operation.
    flip->setParams(ANGLE_TRANSFORM_PARAMS{colour, 0.75f, FLOAT_POINT(0.25f, -0.125f)});
    auto* rotate = new ROTATE_EFFECT;
    rotate->setParams(ANGLE_TRANSFORM_PARAMS{colour, -1.5f, FLOAT_POINT(0.5f, 0.5f)});
    auto* scale = new SCALE_EFFECT;
    scale->setParams(SCALE_TRANSFORM_PARAMS{colour, 0.5f, 4.0f, FLOAT_POINT(0.0f, 0.25f), 0, 1});
    auto* shear = new SHEAR_EFFECT;
    shear->setParams(SHEAR_TRANSFORM_PARAMS{colour, 0.3f, -0.2f, FLOAT_POINT(-0.5f, 0.0f), 0});
    auto* shift = new SHIFT_EFFECT;
    shift->setShift(37, -21);
    // This record carries only the colour, so the shift set just before must survive it; the body
    // is checked for 37 and -21 below.
    shift->setParams(colour);
    auto* perspective = new PERSPECTIVE_EFFECT;
    perspective->setAmount(-30, false);
    // The current record is read first and only its colour replaced, so the corners and mode that
    // setAmount worked out are handed back unchanged.
    perspective->setParams([&] {
        PERSPECTIVE_PARAMS p;
        perspective->viewParams(p);
        p.colour = session_colour;
        return p;
    }());
    auto* twirl = new TWIRL_EFFECT;
    twirl->setRadians(3.0f);
    twirl->setCentre(0.25f, 0.75f);
    // The position in this list is the index used for bodies, ids and twins alike, so a new effect
    // belongs at the end or the numbered checks below must move with it.
    std::vector<PERS_OBJECT*> effects = {flip, rotate, scale, shear, shift, perspective, twirl};
    std::vector<OpBytes> bodies;
    for (PERS_OBJECT* e : effects) {
        bodies.push_back(storedOf(e));
    }
    // The stored layout.
    EXPECT_EQ(bodies[0].size(), 20u);
    EXPECT_EQ(floatAt(bodies[0], 20), 0.75f);
    EXPECT_EQ(floatAt(bodies[0], 12), 0.25f);
    EXPECT_EQ(floatAt(bodies[0], 16), -0.125f);
    EXPECT_EQ(bodies[1].size(), 20u);
    EXPECT_EQ(floatAt(bodies[1], 20), -1.5f);
    EXPECT_EQ(bodies[2].size(), 32u);
    EXPECT_EQ(floatAt(bodies[2], 20), 0.5f);
    EXPECT_EQ(floatAt(bodies[2], 24), 4.0f);
    EXPECT_EQ(intAt(bodies[2], 28), 0);
    // The last field is read as a single byte. It begins at offset 32, index 28, and the body's 32
    // bytes leave three more after it that are not checked here.
    EXPECT_EQ(bodies[2][32 - 4], 1);
    EXPECT_EQ(bodies[3].size(), 28u);
    EXPECT_EQ(floatAt(bodies[3], 24), -0.2f);
    EXPECT_EQ(bodies[3][28 - 4], 0);
    EXPECT_EQ(bodies[4].size(), 12u);
    EXPECT_EQ(intAt(bodies[4], 8), 37);
    EXPECT_EQ(intAt(bodies[4], 12), -21);
    EXPECT_EQ(bodies[5].size(), 72u);
    EXPECT_EQ(floatAt(bodies[5], 8), 0.0f);
    EXPECT_EQ(floatAt(bodies[5], 16), 1.0f);
    // An amount of -30 in the vertical mode moves corners 0 and 3 towards each other: their y
    // values become 30 / 100 = 0.3 and 1 - 0.3 = 0.7.
    EXPECT_EQ(floatAt(bodies[5], 24 + 8), 0.3f) << "c0.y";
    EXPECT_EQ(floatAt(bodies[5], 60 + 8), 0.7f) << "c3.y";
    EXPECT_EQ(bodies[5][72 - 4], 0) << "the vertical mode";
    EXPECT_EQ(bodies[6].size(), 16u);
    // The twirl's own values begin at offset 4, the very start of the body; the fields checked in
    // the shift and perspective bodies begin at 8.
    EXPECT_EQ(floatAt(bodies[6], 4), 0.25f);
    EXPECT_EQ(floatAt(bodies[6], 8), 0.75f);
    EXPECT_EQ(intAt(bodies[6], 12), 0);
    EXPECT_EQ(floatAt(bodies[6], 16), 3.0f);
    // Twins made by duplicate compare equal after the trip.
    std::vector<std::unique_ptr<EFFECT>> twins;
    for (PERS_OBJECT* e : effects) {
        EFFECT* copy = nullptr;
        // The duplicate comes back through the pointer and is owned by twins from then on, so it
        // outlives the write and the reopening.
        dynamic_cast<EFFECT*>(e)->duplicate(&copy);
        twins.emplace_back(copy);
    }
    ASSERT_NO_FAILURE();
    const std::vector<std::int32_t> ids = writeObjects("transforms.q418", effects);
    PERS_OBJECT_FILE* file = reopen();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        PERS_OBJECT* object = nullptr;
        file->viewObject(ids[i], &object);
        ASSERT_NO_FAILURE();
        auto* loaded = dynamic_cast<EFFECT*>(object);
        ASSERT_NE(loaded, nullptr);
        // Compares the whole body, which also covers the bytes that no field check above looks at.
        // Equivalence is then asked in both directions, since each object runs its own comparison.
        EXPECT_EQ(storedOf(loaded), bodies[i]);
        EXPECT_TRUE(loaded->isEquivalent(twins[i].get()));
        EXPECT_TRUE(twins[i]->isEquivalent(loaded));
    }
}

TEST_F(TransformOpsTest, AStoredPerspectiveOperationKeepsItsOwnEffect) {
    auto* op = new PERSPECTIVE_EFFECT_OP;
    op->setLinksOwned(TRUE);
    PERSPECTIVE_PARAMS p;
    // Fills the whole record from the operation first, so that changing two corners leaves the
    // others and the mode at their defaults.
    op->viewParams(nullptr, p);
    EXPECT_EQ(p.corner[0].x, 0.0f);
    p.corner[0] = FLOAT_POINT(0.2f, 0.0f);
    p.corner[1] = FLOAT_POINT(0.8f, 0.0f);
    op->setParams(p);
    const std::vector<std::int32_t> ids = writeObjects("perspective_op.q418", {op});
    auto* loaded = readBack<PERSPECTIVE_EFFECT_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    PERSPECTIVE_PARAMS q;
    loaded->viewParams(nullptr, q);
    EXPECT_EQ(q.corner[0].x, 0.2f);
    EXPECT_EQ(q.corner[1].x, 0.8f);
    // The test never sets the mode, so this 1 is the default carried through setParams and the
    // file; the vertical setting above stores 0.
    EXPECT_EQ(q.mode, 1);
}

}  // namespace
