// The effect operation base: equivalence needs an effect op and equivalent
// effects, copyTo takes only effect ops, the key-frame test through real
// object files (its change bits, a newer version, a changed stored body, the
// effect's own answer), interpolation OR-ing the effect's answer, the stroke
// hooks and the abstract _perform.
#include "engine/model/ops/effect_op.h"

#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "support/object_round_trip.h"

namespace {

// Concrete class ids no built class and no other test uses, with the layouts
// of their real classes (an effect op; an effect of body 8).
constexpr Otype TEST_EFFECT_OP_ID = 103;
constexpr Otype TEST_EFFECT_ID = 106;

// An effect with one integer parameter (body offset 4); its answers to the
// key-frame questions are set by the test, its stroke hooks counted.
class TestEffect : public EFFECT {
public:
    static constexpr std::uint32_t BODY_SIZE = 8;
    explicit TestEffect(const ImplConstr& ic = ImplConstr::detached(TEST_EFFECT_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT(ic) {
        if (statusFailed()) return;
        VERSION_CONTROL(TEST_EFFECT_ID, BODY_SIZE, LINK_SIZE);
    }
    std::int32_t value() const { return viewBodyInt32(4); }
    void setValue(std::int32_t v) { setBodyInt32(4, v); }
    Boolean isEquivalent(const EFFECT* other) override {
        const auto* o = dynamic_cast<const TestEffect*>(other);
        return o && o->value() == value() ? TRUE : FALSE;
    }
    void copyParametersTo(EFFECT* other) override {
        if (auto* o = dynamic_cast<TestEffect*>(other)) o->setValue(value());
    }
    Boolean interpolateObjects(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) override {
        if (fail_interpolation) reportError(-1, "interpolation failed", "TestEffect::interpolateObjects");
        return interpolation_answer;
    }
    Boolean hasChanged(CHANGE_RECORD*, PERS_OBJECT_FILE*, PERS_OBJECT_FILE*) override {
        ++newer_questions;
        return newer_answer;
    }
    void initForStroke() override { ++stroke_begins; }
    void endStroke() override { ++stroke_ends; }
    static inline Boolean newer_answer = FALSE;
    Boolean interpolation_answer = FALSE;
    bool fail_interpolation = false;
    int newer_questions = 0;
    int stroke_begins = 0;
    int stroke_ends = 0;
};

// An effect op that owns a TestEffect.
class TestEffectOp : public EFFECT_OP {
public:
    explicit TestEffectOp(const ImplConstr& ic = ImplConstr::detached(TEST_EFFECT_OP_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP(TRUE, ic) {
        makeEffect<TestEffect>("TestEffectOp::TestEffectOp( )");
        if (statusFailed()) return;
        VERSION_CONTROL(TEST_EFFECT_OP_ID, BODY_SIZE, LINK_SIZE);
    }
    ~TestEffectOp() override { deleteEffect(); }
    TestEffect* effect() const { return dynamic_cast<TestEffect*>(viewEffect()); }
};

// A brush-driven op that is not an effect op, with the same layout.
class PlainGiOp : public GRAPHIST_GI_OP {
public:
    PlainGiOp() : GRAPHIST_GI_OP(TRUE, ImplConstr::detached(TEST_EFFECT_OP_ID, BODY_SIZE, 24)) {}
};

class EffectOpTest : public ObjectRoundTripTest {
protected:
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        previous_op_ = PERS_CLASS_FACTORY::registerClass(
            TEST_EFFECT_OP_ID,
            [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* { return new TestEffectOp(ic); });
        previous_effect_ = PERS_CLASS_FACTORY::registerClass(
            TEST_EFFECT_ID,
            [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* { return new TestEffect(ic); });
        TestEffect::newer_answer = FALSE;
    }
    void TearDown() override {
        ObjectRoundTripTest::TearDown();
        PERS_CLASS_FACTORY::registerClass(TEST_EFFECT_OP_ID, previous_op_);
        PERS_CLASS_FACTORY::registerClass(TEST_EFFECT_ID, previous_effect_);
    }
    PERS_LOAD_CONSTRUCTOR previous_op_ = nullptr;
    PERS_LOAD_CONSTRUCTOR previous_effect_ = nullptr;
};

TEST_F(EffectOpTest, EquivalenceNeedsAnEffectOpAndEquivalentEffects) {
    TestEffectOp op, same;
    PlainGiOp plain;
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(op.isEffectOp());
    EXPECT_FALSE(plain.isEffectOp());
    // Every brush-driven field agrees: the plain op finds the effect op its
    // equal, the effect op does not.
    EXPECT_TRUE(plain.isEquivalent(&op));
    EXPECT_FALSE(op.isEquivalent(&plain));
    EXPECT_FALSE(op.isEquivalent(nullptr));
    EXPECT_TRUE(op.isEquivalent(&same));
    same.effect()->setValue(5);
    EXPECT_FALSE(op.isEquivalent(&same)) << "the effects differ";
    same.effect()->setValue(0);
    same.setOpacity(0.5f);
    EXPECT_FALSE(op.isEquivalent(&same)) << "a brush-driven field differs";
}

TEST_F(EffectOpTest, CopyToTakesOnlyEffectOps) {
    TestEffectOp op, other;
    PlainGiOp plain;
    op.setOpacity(0.25f);
    op.setMediumName("Chalk");
    op.copyTo(nullptr);
    EXPECT_NO_FAILURE();
    op.copyTo(&plain);
    EXPECT_STREQ(plain.viewMediumName(), "Default") << "not an effect op: left alone";
    op.copyTo(&other);
    ASSERT_NO_FAILURE();
    float opacity = 0;
    other.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.25f);
    EXPECT_STREQ(other.viewMediumName(), "Chalk");
    EXPECT_NE(other.viewEffect(), op.viewEffect()) << "each keeps its own effect";
}

// The key-frame test of an op stored with its effect: the version in a
// later file, a body that differs between two files of the same version
// order, and the effect's own answer; bit 0x40000 in every case.
TEST_F(EffectOpTest, IsNewerInSetsItsBitsAndComparesTheStoredBodies) {
    VL_PATH first_path = pathOf("first.pof");
    VL_PATH later_path = pathOf("later.pof");
    VL_PATH empty_path = pathOf("empty.pof");
    const std::int32_t id = writeKeyFramePair(
        first_path, later_path,
        [](PERS_OBJECT_FILE*) {
            auto* op = new TestEffectOp;
            op->setLinksOwned(TRUE);
            return op;
        },
        [](PERS_OBJECT* object) { static_cast<TestEffectOp*>(object)->setOpacity(0.5f); });
    ASSERT_NO_FAILURE();
    ASSERT_NE(id, 0);
    writeEmptyObjectFile(empty_path);
    PERS_OBJECT_FILE first(&first_path), later(&later_path), empty(&empty_path);
    openKeyFrameFiles(first, later, empty);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    first.viewObject(id, &object);
    auto* op = dynamic_cast<TestEffectOp*>(object);
    ASSERT_NE(op, nullptr);
    ASSERT_NE(op->effect(), nullptr) << "the effect loads with the op";

    struct CASE {
        const char* what;
        PERS_OBJECT_FILE* from;
        PERS_OBJECT_FILE* to;
        Boolean effect_says;
        Boolean answer;
        std::uint32_t bits;
    };
    const CASE CASES[] = {
        {"a later version", &first, &later, FALSE, TRUE, 0x40020},
        {"an earlier version with another body", &later, &first, FALSE, TRUE, 0x40020},
        {"the same body, the effect unchanged", &first, &first, FALSE, FALSE, 0x40000},
        {"the same body, the effect changed", &first, &first, TRUE, TRUE, 0x40020},
        {"not in one file", &first, &empty, TRUE, FALSE, 0x40000},
    };
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        TestEffect::newer_answer = c.effect_says;
        CHANGE_RECORD record{7, 0};
        EXPECT_EQ(op->isNewerIn(record, c.from, c.to), c.answer);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(record.change_bits, c.bits);
        EXPECT_EQ(record.item, 7);
    }
    EXPECT_EQ(op->effect()->newer_questions, 2) << "asked only when the op's own bytes agree";
    closeKeyFrameFiles(empty, later, first);
}

TEST_F(EffectOpTest, InterpolationOrsTheEffectsAnswerAndStopsAtItsFailure) {
    TestEffectOp op;
    EXPECT_FALSE(op.interpolateObjects(nullptr, nullptr, 0.5f));
    op.effect()->interpolation_answer = TRUE;
    EXPECT_TRUE(op.interpolateObjects(nullptr, nullptr, 0.5f));
    op.effect()->fail_interpolation = true;
    EXPECT_TRUE(op.interpolateObjects(nullptr, nullptr, 0.5f)) << "the answer so far";
    EXPECT_STREQ(statusLocation(), "TestEffect::interpolateObjects");
    clearError();
}

TEST_F(EffectOpTest, StrokeHooksReachTheEffectAndPerformIsAbstract) {
    TestEffectOp op;
    op.beginStrokeEffect();
    op.endStrokeEffect();
    op.effectHook();
    EXPECT_EQ(op.effect()->stroke_begins, 1);
    EXPECT_EQ(op.effect()->stroke_ends, 1);
    op._perform();
    EXPECT_EQ(statusCode(), -3);
    EXPECT_STREQ(statusMessage(), "Invalid invocation of the method");
    EXPECT_STREQ(statusLocation(), "GRAPHIST_GI_OP::_perform( )");
    clearError();
}

}  // namespace
