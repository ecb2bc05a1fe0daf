// The catalogue of the effect operations and what every effect operation
// adds to EFFECT_OP: the 37 pairs and the related classes against the class
// factory's schema; then every built pair walked row by row (its ids, kind,
// sizes and forms, a round trip through an object file with its effect, a
// copy into another kind, duplicates in a graph copy, its margin and
// partner); and the forms no built pair has yet, on test operations made on
// the same template: a two-flag operation filling through the program-wide
// interpreter after the session's was replaced, the no-shape form ignoring a
// recorded shape, two class ids with equal effects, and scaleBy under the
// session's effect-scaling switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/effects/warp/whole_transform_effect.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "support/bred_drive.h"
#include "support/memory_pix_store.h"
#include "support/object_round_trip.h"
#include "support/session_service_fakes.h"
#include "support/smooth_picture.h"

namespace {

using u8 = std::uint8_t;

// ---------------------------------------------------------------------------
// Test operations on the template, each over a class id whose pair is not
// built (their layouts are an effect op's).

// Two flags, no shape, over the negative effect.
class CatalogueTwoFlagOp : public EFFECT_OP_OF<CatalogueTwoFlagOp, NEGATIVE_EFFECT, EFFECT_OP_FLAGS::TWO,
                                                EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 107;
    static constexpr std::int16_t KIND = 21;
    static constexpr const char* NEW_LOCATION = "CatalogueTwoFlagOp::CatalogueTwoFlagOp( )";
    static constexpr const char* DUPLICATE_LOCATION = "CatalogueTwoFlagOp::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    explicit CatalogueTwoFlagOp(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}
};

// One flag, the standard form, the negative effect, and a class id of its
// own; its effect's integer parameter doubles in scaleBy and follows the
// factors in scale.
class CatalogueScalingOp : public EFFECT_OP_OF<CatalogueScalingOp, NEGATIVE_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 103;
    static constexpr std::int16_t KIND = 22;
    static constexpr const char* NEW_LOCATION = "CatalogueScalingOp::CatalogueScalingOp( )";
    static constexpr const char* DUPLICATE_LOCATION = "CatalogueScalingOp::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    explicit CatalogueScalingOp(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}
    NEGATIVE_EFFECT* negative() const { return dynamic_cast<NEGATIVE_EFFECT*>(viewEffect()); }

protected:
    void scaleEffectForScaleBy() override { negative()->setInteger(negative()->viewInteger() * 2); }
    void scaleEffectBy(float x_factor, float y_factor) override {
        negative()->setInteger(static_cast<std::int32_t>((x_factor + y_factor) * negative()->viewInteger() * 0.5f));
    }
};

// The negative with the adaptive flag of the brighten effect, for the
// adaptive form.
class CatalogueAdaptiveNegative : public NEGATIVE_EFFECT {
public:
    void setAdaptive(Boolean on) { adaptive = on; }
    int adaptive = -1;
};

// One op of each of the three forms that set something up first.
template <EFFECT_PERFORM_FORM FORM, class E>
class CatalogueFormOp : public EFFECT_OP_OF<CatalogueFormOp<FORM, E>, E, EFFECT_OP_FLAGS::ONE, FORM> {
public:
    static constexpr Otype CLASS_ID = 104;
    static constexpr std::int16_t KIND = 19;
    static constexpr const char* NEW_LOCATION = "CatalogueFormOp::CatalogueFormOp( )";
    static constexpr const char* DUPLICATE_LOCATION = "CatalogueFormOp::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    CatalogueFormOp()
        : EFFECT_OP_OF<CatalogueFormOp<FORM, E>, E, EFFECT_OP_FLAGS::ONE, FORM>(
              ImplConstr::detached(CLASS_ID, EFFECT_OP::BODY_SIZE, EFFECT_OP::LINK_SIZE)) {}
};

// A fill interpreter that counts the boxes it was asked for.
class CountingFill : public FILL_INTERP {
public:
    void viewOpBBox(BBOX& box) override {
        ++asked;
        FILL_INTERP::viewOpBBox(box);
    }
    int asked = 0;
};

// ---------------------------------------------------------------------------
// The rows

// Every row's sizes are the class factory's schema for its class ids; class
// ids and kind codes are not repeated.
TEST(EffectCatalogueRowsTest, EveryRowAgreesWithTheSchemaAndNothingRepeats) {
    const std::vector<EFFECT_PAIR_ROW>& rows = effectPairRows();
    EXPECT_EQ(rows.size(), 46u);
    std::set<Otype> ops;
    std::set<std::int16_t> kinds;
    std::set<std::string> names;
    for (const EFFECT_PAIR_ROW& row : rows) {
        SCOPED_TRACE(row.op_name);
        EXPECT_TRUE(ops.insert(row.op_class).second);
        EXPECT_TRUE(kinds.insert(row.kind).second);
        EXPECT_TRUE(names.insert(row.op_name).second);
        EXPECT_EQ(PERS_CLASS_FACTORY::builtinBodySize(row.op_class), row.op_body);
        EXPECT_EQ(PERS_CLASS_FACTORY::builtinLinkCount(row.op_class) * 4u + 4u, row.op_links);
        EXPECT_EQ(PERS_CLASS_FACTORY::builtinBodySize(row.effect_class), row.effect_body);
        EXPECT_EQ(PERS_CLASS_FACTORY::builtinLinkCount(row.effect_class) * 4u + 4u, row.effect_links);
        EXPECT_EQ(findEffectPair(row.op_class), &row);
        // An op driven from a menu has its session getter.
        if (row.menu_item) {
            EXPECT_NE(row.getter, nullptr);
        }
    }
    // Brighten and Darken share one effect; every other effect is its own.
    std::multiset<Otype> effects;
    for (const EFFECT_PAIR_ROW& row : rows) effects.insert(row.effect_class);
    EXPECT_EQ(effects.count(25), 2u);
    EXPECT_EQ(effects.size() - std::set<Otype>(effects.begin(), effects.end()).size(), 1u);
    for (const EFFECT_RELATED_ROW& row : effectRelatedRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(findEffectPair(row.class_id), nullptr);
        if (row.body) {
            EXPECT_EQ(PERS_CLASS_FACTORY::builtinBodySize(row.class_id), row.body);
            EXPECT_EQ(PERS_CLASS_FACTORY::builtinLinkCount(row.class_id) * 4u + 4u, row.links);
        }
    }
    EXPECT_EQ(findEffectPair(292), nullptr) << "the abstract base is no pair";
    EXPECT_FALSE(registerEffectPair(292, nullptr, nullptr));
}

// ---------------------------------------------------------------------------
// The built rows

class EffectCatalogueTest : public ObjectRoundTripTest {
protected:
    struct MadePair {
        std::unique_ptr<EFFECT_OP> op;
        std::unique_ptr<EFFECT> effect;
    };
    static MadePair make(const EFFECT_PAIR_ROW& row) {
        const EFFECT_PAIR_MAKERS makers = viewEffectPairMakers(row.op_class);
        return {std::unique_ptr<EFFECT_OP>(makers.make_op()), std::unique_ptr<EFFECT>(makers.make_effect())};
    }
    static std::vector<u8> bodyOf(const PERS_OBJECT* object) { return storedBody(object); }
    // A copy of a transform effect without a background colour takes the
    // session's: an op whose copy is compared gets that colour first.
    static void giveBackground(EFFECT_OP* op) {
        auto* transform = dynamic_cast<SPECIAL_TRANSFORM_EFFECT*>(op->viewEffect());
        if (!transform || !theSession) return;
        TRANSFORM_PARAMS record;
        theSession->viewBackgroundColor(&record.colour);
        transform->setParams(record);
    }
};

TEST_F(EffectCatalogueTest, TheBuiltPairsAreThoseOfTheTonalAndAreaEffects) {
    std::set<std::string> built;
    for (const EFFECT_PAIR_ROW* row : builtEffectPairs()) built.insert(row->op_name);
    for (const char* name : {"ADD_NOISE_OP", "NEGATIVE_OP", "CONVERT_TO_BW_OP", "BRIGHTEN_OP", "DARKEN_OP", "BLUR_OP",
                             "SHARPEN_OP", "CONTRAST_MAP_OP", "AVERAGE_OP", "MAXIMUM_OP", "MINIMUM_OP", "MEDIAN_OP",
                             "CRYSTALIZE_OP", "PHOTOGRAIN_OP", "DIFFUSE_OP", "TRACE_CONTOURS_OP", "MOTION_BLUR_OP",
                             "DE_INTERLACE_OP"}) {
        EXPECT_EQ(built.count(name), 1u) << name;
    }
}

// What a built pair answers beyond its row: the margin of its effect, and
// the getter of the session's op that is its partner (null: the op itself).
struct PairReach {
    Otype op_class;
    std::int16_t effect_margin;
    const char* partner_getter;
};
PairReach reachOf(Otype op_class) {
    // The neighbourhood filters, Despeckle and Find Edges are made with size
    // 3 (a 3 x 3 neighbourhood);
    // a new crystallize reaches trunc(1.05 x its cell of 10), a new mosaic
    // its tile size of 3; a new photo grain its grain of 3; a new diffuse
    // the 3 x 3 neighbourhood; Trace Contours is 3 x 3; a new motion blur's
    // tent of 11 reaches 6 with its centre; a de-interlace reads the rows
    // next to a rebuilt one.
    static const PairReach REACH[] = {{81, 2, "SharpenOp"}, {82, 2, "BlurOp"},     {84, 0, "DarkenOp"},
                                      {85, 0, "BrightenOp"}, {103, 2, nullptr},    {104, 2, nullptr},
                                      {107, 2, nullptr},     {108, 2, nullptr},    {177, 10, nullptr},
                                      {112, 2, nullptr},     {120, 2, nullptr},    {98, 3, nullptr},
                                      // A new emboss is 2 deep (size 3); Enhance Edges is 3 x 3.
                                      {114, 2, nullptr},     {141, 2, nullptr},    {168, 3, nullptr},
                                      {174, 2, nullptr},     {144, 2, nullptr},    {96, 6, nullptr},
                                      {207, 1, nullptr},     {161, 1, nullptr}};
    for (const PairReach& r : REACH)
        if (r.op_class == op_class) return r;
    return {op_class, 0, nullptr};
}

// A built op and its effect: ids, kind, sizes and forms as the row gives
// them; the op's effect is of the row's class and its own.
TEST_F(EffectCatalogueTest, EachBuiltPairIsAsItsRow) {
    for (const EFFECT_PAIR_ROW* row : builtEffectPairs()) {
        SCOPED_TRACE(row->op_name);
        MadePair made = make(*row);
        ASSERT_NE(made.op, nullptr);
        ASSERT_NE(made.effect, nullptr);
        ASSERT_NO_FAILURE();
        EFFECT_OP& op = *made.op;
        EXPECT_EQ(op.viewClassId(), row->op_class);
        EXPECT_EQ(op.viewKind(), row->kind);
        EXPECT_EQ(op.viewBodyLength() + 4, static_cast<std::int32_t>(row->op_body));
        EXPECT_EQ(op.viewLinkSlotCount() * 4 + 4, static_cast<std::int32_t>(row->op_links));
        EXPECT_EQ(op.viewConstructorFlags(), row->flags);
        EXPECT_EQ(op.viewPerformForm(), row->form);
        EXPECT_EQ(op.viewSharedFill(), row->flags == EFFECT_OP_FLAGS::TWO ? TRUE : FALSE);
        EXPECT_TRUE(op.isEffectOp());
        ASSERT_NE(op.viewEffect(), nullptr);
        EXPECT_NE(op.viewEffect(), made.effect.get());
        for (const EFFECT* effect : {static_cast<const EFFECT*>(op.viewEffect()), static_cast<const EFFECT*>(made.effect.get())}) {
            EXPECT_EQ(effect->viewClassId(), row->effect_class);
            EXPECT_EQ(effect->viewBodyLength() + 4, static_cast<std::int32_t>(row->effect_body));
            EXPECT_EQ(effect->viewLinkSlotCount() * 4 + 4, static_cast<std::int32_t>(row->effect_links));
        }
        // The margin query answers 0; the op is its own partner or the
        // session's op of its partner kind; its effect reaches as far as
        // its neighbourhood.
        const PairReach reach = reachOf(row->op_class);
        BBOX box;
        std::int16_t border = 5;
        std::int32_t margin = 9, extra = 9;
        op.viewRenderedBBox(box, &border, &margin, &extra);
        EXPECT_EQ(margin, 0);
        if (reach.partner_getter) {
            BRED_OP* partner = op.viewAlternateOp();
            EXPECT_EQ(partner, dynamic_cast<BRED_OP*>(viewCachedObject(reach.partner_getter)));
            ASSERT_NE(partner, nullptr);
            EXPECT_NE(partner, &op);
            EXPECT_EQ(partner->viewAlternateOp(), dynamic_cast<BRED_OP*>(viewCachedObject(row->getter)));
        } else {
            EXPECT_EQ(op.viewAlternateOp(), &op);
        }
        std::int16_t effect_margin = 3;
        op.viewEffect()->viewMargin(&effect_margin);
        EXPECT_EQ(effect_margin, reach.effect_margin);
        // The session's getter hands out an op of the row's class.
        if (row->getter) {
            auto* cached = dynamic_cast<EFFECT_OP*>(viewCachedObject(row->getter));
            ASSERT_NE(cached, nullptr);
            EXPECT_EQ(cached->viewClassId(), row->op_class);
        }
    }
}

// Each built op goes through an object file with its effect and comes back
// of the same classes with the same stored bytes, equivalent to what was
// written.
TEST_F(EffectCatalogueTest, EachBuiltPairRoundTripsThroughAnObjectFile) {
    for (const EFFECT_PAIR_ROW* row : builtEffectPairs()) {
        SCOPED_TRACE(row->op_name);
        MadePair made = make(*row);
        ASSERT_NE(made.op, nullptr);
        EFFECT_OP* op = made.op.release();
        op->setLinksOwned(TRUE);
        op->setOpacity(0.625f);
        giveBackground(op);
        MadePair twin = make(*row);
        op->copyTo(twin.op.get());
        ASSERT_NO_FAILURE();
        const std::vector<u8> op_body = bodyOf(op);
        const std::vector<u8> effect_body = bodyOf(op->viewEffect());
        const std::vector<std::int32_t> ids = writeObjects(std::string(row->op_name) + ".q418", {op});
        auto* loaded = readBack<EFFECT_OP>(ids[0]);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->viewClassId(), row->op_class);
        EXPECT_EQ(loaded->viewKind(), row->kind);
        EXPECT_EQ(bodyOf(loaded), op_body);
        ASSERT_NE(loaded->viewEffect(), nullptr);
        EXPECT_EQ(loaded->viewEffect()->viewClassId(), row->effect_class);
        EXPECT_EQ(bodyOf(loaded->viewEffect()), effect_body);
        EXPECT_TRUE(loaded->isEquivalent(twin.op.get()));
        EXPECT_TRUE(twin.op->isEquivalent(loaded));
    }
}

// A copy into an op of another kind changes nothing of it, its effect
// included; into one of the same kind it copies.
TEST_F(EffectCatalogueTest, ACopyIntoAnotherKindChangesNothing) {
    const std::vector<const EFFECT_PAIR_ROW*> built = builtEffectPairs();
    for (const EFFECT_PAIR_ROW* from : built) {
        for (const EFFECT_PAIR_ROW* to : built) {
            SCOPED_TRACE(std::string(from->op_name) + " into " + to->op_name);
            MadePair source = make(*from);
            MadePair target = make(*to);
            source.op->setOpacity(0.25f);
            source.op->setMediumName("Chalk");
            giveBackground(source.op.get());
            const std::vector<u8> op_before = bodyOf(target.op.get());
            const std::vector<u8> effect_before = bodyOf(target.op->viewEffect());
            source.op->copyTo(target.op.get());
            ASSERT_NO_FAILURE();
            if (from == to) {
                EXPECT_TRUE(target.op->isEquivalent(source.op.get()));
            } else {
                EXPECT_EQ(bodyOf(target.op.get()), op_before);
                EXPECT_EQ(bodyOf(target.op->viewEffect()), effect_before);
            }
        }
    }
}

// Inside one graph copy, the second duplicate of an op is the first one's
// copy, with the made-new flag cleared; outside, each is new.
TEST_F(EffectCatalogueTest, DuplicatingTwiceInOneGraphCopyGivesOneCopy) {
    for (const EFFECT_PAIR_ROW* row : builtEffectPairs()) {
        SCOPED_TRACE(row->op_name);
        MadePair made = make(*row);
        EFFECT_OP* op = made.op.release();
        giveBackground(op);
        const std::vector<std::int32_t> ids = writeObjects(std::string(row->op_name) + "_dup.q418", {op});
        PERS_OBJECT* object = nullptr;
        reopen()->viewObject(ids[0], &object);
        auto* loaded = dynamic_cast<EFFECT_OP*>(object);
        ASSERT_NE(loaded, nullptr);
        ENTITY_TABLE::create(16);
        ASSERT_NO_FAILURE();
        BRED_OP* first = nullptr;
        BRED_OP* again = nullptr;
        Boolean first_new = FALSE, again_new = TRUE;
        loaded->duplicate(nullptr, &first, &first_new);
        loaded->duplicate(nullptr, &again, &again_new);
        ENTITY_TABLE::destroy();
        ASSERT_NO_FAILURE();
        std::unique_ptr<BRED_OP> own(first);
        EXPECT_TRUE(first_new);
        EXPECT_FALSE(again_new);
        EXPECT_EQ(again, first);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->viewClassId(), row->op_class);
        EXPECT_TRUE(first->viewLinksOwned());
        EXPECT_TRUE(first->isEquivalent(loaded));
        EXPECT_NE(static_cast<EFFECT_OP*>(first)->viewEffect(), loaded->viewEffect());
        // Outside a graph copy every duplicate is new.
        BRED_OP* a = nullptr;
        BRED_OP* b = nullptr;
        Boolean a_new = FALSE, b_new = FALSE;
        loaded->duplicate(nullptr, &a, &a_new);
        loaded->duplicate(nullptr, &b, &b_new);
        std::unique_ptr<BRED_OP> own_a(a), own_b(b);
        EXPECT_TRUE(a_new && b_new);
        EXPECT_NE(a, b);
    }
}

// Two ops of different class ids are not equivalent, whatever their effects;
// the effect-op comparison alone would find them equal.
TEST_F(EffectCatalogueTest, TwoClassIdsAreNotEquivalentWithEqualEffects) {
    NEGATIVE_OP negative;
    CatalogueScalingOp other;
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(negative.viewEffect()->isEquivalent(other.viewEffect()));
    EXPECT_TRUE(negative.EFFECT_OP::isEquivalent(&other));
    EXPECT_FALSE(negative.isEquivalent(&other));
    EXPECT_FALSE(other.isEquivalent(&negative));
    CatalogueScalingOp same;
    EXPECT_TRUE(other.isEquivalent(&same));
}

// scaleBy doubles the test op's parameter only while the session's
// effect-scaling switch is on (always, with a session; without one it is
// off); scale follows factors that differ from 1 by more than 0.001.
TEST_F(EffectCatalogueTest, ScaleByRescalesOnlyWithTheSwitchOn) {
    ASSERT_TRUE(session_->viewScaleEffects());
    CatalogueScalingOp op;
    op.negative()->setInteger(10);
    BRED_OP* replacement = nullptr;
    op.scaleBy(nullptr, nullptr, BBOX(), 1.0f, 1.0f, LONG_POINT(0, 0), &replacement);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.negative()->viewInteger(), 20);
    SESSION* const kept = theSession;
    theSession = nullptr;
    op.scaleBy(nullptr, nullptr, BBOX(), 1.0f, 1.0f, LONG_POINT(0, 0), &replacement);
    theSession = kept;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.negative()->viewInteger(), 20) << "the switch off: not rescaled";
    op.scale(1.0005f, 0.9995f, FLOAT_POINT(0, 0));
    EXPECT_EQ(op.negative()->viewInteger(), 20) << "factors within 0.001 of 1";
    op.scale(2.0f, 1.0f, FLOAT_POINT(0, 0));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.negative()->viewInteger(), 30);
    // The built ops have no size to follow: scaleBy leaves their effects.
    NEGATIVE_OP negative;
    const std::vector<u8> before = bodyOf(negative.viewEffect());
    negative.scaleBy(nullptr, nullptr, BBOX(), 2.0f, 2.0f, LONG_POINT(0, 0), &replacement);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(bodyOf(negative.viewEffect()), before);
}

// ---------------------------------------------------------------------------
// Performing the forms

constexpr std::int32_t CS = DISPLAY_SIDE;

class EffectCatalogueFormTest : public BredTest {
protected:
    void TearDown() override {
        if (picture_) picture_->setDisplayStore(nullptr);
        session_->setFillInterp(nullptr);
        store_.reset();
        BredTest::TearDown();
    }
    void showStore() {
        store_ = std::make_unique<MEMORY_PIX_STORE>();
        store_->_create(CS, CS, RGBA8, 48, 40, 72.0f, nullptr, 1, FALSE, 255);
        before_ = smoothPicture(CS, CS, RGBA8, 9);
        for (std::size_t i = 0; i < before_.size(); i += 4) before_[i] = 255;
        store_->putPixelBuffer(RGBA8, BBOX(0, 0, CS - 1, CS - 1), reinterpret_cast<char*>(before_.data()), FALSE);
        picture_->setDisplayStore(store_.get());
        ASSERT_NO_FAILURE();
    }
    std::vector<u8> pixels() const {
        std::vector<u8> out(before_.size());
        store_->copyToPixelBuffer(RGBA8, BBOX(0, 0, CS - 1, CS - 1), reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    // The starting pixels inverted inside the box (x from left to right - 1,
    // y from top to bottom - 1).
    std::vector<u8> invertedIn(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) const {
        std::vector<u8> out = before_;
        for (std::int32_t y = top; y < bottom; ++y)
            for (std::int32_t x = left; x < right; ++x)
                for (int k = 1; k < 4; ++k) {
                    u8& b = out[(static_cast<std::size_t>(y) * CS + x) * 4 + k];
                    b = static_cast<u8>(255 - b);
                }
        return out;
    }
    std::unique_ptr<MEMORY_PIX_STORE> store_;
    std::vector<u8> before_;
};

// The session's fill interpreter replaced: a one-flag op fills through the
// replacement, a two-flag op through the program-wide interpreter, which
// covers the same area.
TEST_F(EffectCatalogueFormTest, ATwoFlagOpFillsThroughTheProgramWideInterpreter) {
    for (bool two_flags : {false, true}) {
        SCOPED_TRACE(two_flags ? "two flags" : "one flag");
        startNewPicture();
        session_->setCurrentTool(&probe_);
        showStore();
        CountingFill replacement;
        session_->setFillInterp(&replacement);
        std::unique_ptr<EFFECT_OP> op;
        if (two_flags) {
            op = std::make_unique<CatalogueTwoFlagOp>();
        } else {
            op = std::make_unique<NEGATIVE_OP>();
        }
        ASSERT_NO_FAILURE();
        bred_->perform(op.get());
        ASSERT_NO_FAILURE();
        EXPECT_EQ(replacement.asked > 0, !two_flags);
        EXPECT_EQ(pixels(), invertedIn(0, 0, CS, CS)) << "the whole picture";
        session_->setFillInterp(nullptr);
        picture_->setDisplayStore(nullptr);
    }
}

// A shape in the shape link: the standard form inverts its inside only, the
// no-shape form the whole area.
TEST_F(EffectCatalogueFormTest, TheNoShapeFormIgnoresARecordedShape) {
    for (bool no_shape : {false, true}) {
        SCOPED_TRACE(no_shape ? "no shape" : "standard");
        startNewPicture();
        showStore();
        std::unique_ptr<EFFECT_OP> op;
        if (no_shape) {
            op = std::make_unique<CatalogueTwoFlagOp>();
        } else {
            op = std::make_unique<NEGATIVE_OP>();
        }
        std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(20, 30), LONG_POINT(70, 90)));
        FILL_INTERP fill;
        op->setLinksOwned(TRUE);
        op->setShapeAndBrush(shape.get(), &fill);
        ASSERT_NO_FAILURE();
        ASSERT_NE(op->viewStrokeShape(), nullptr);
        op->setPicture(picture_.get());
        op->_perform();
        op->setPicture(nullptr);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(pixels(), no_shape ? invertedIn(0, 0, CS, CS) : invertedIn(20, 30, 70, 90));
        picture_->setDisplayStore(nullptr);
    }
}

// The forms that set something up before the standard call: the tile
// buffer follows the absence of a shape, the adaptive flag its presence, and
// the busy step advances the session's busy indicator once more, stopping
// the op when that fails.
TEST_F(EffectCatalogueFormTest, TheSetUpOfTheTileBufferAdaptiveAndBusyStepForms) {
    FakeProgressService progress;
    session_->setProgressService(&progress);
    const auto busyTicks = [&] { return std::count(progress.log.begin(), progress.log.end(), std::string("busy")); };
    for (bool with_shape : {false, true}) {
        SCOPED_TRACE(with_shape ? "a shape" : "no shape");
        startNewPicture();
        showStore();
        std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(20, 30), LONG_POINT(70, 90)));
        FILL_INTERP fill;
        const auto performed = [&](EFFECT_OP& op) {
            op.setLinksOwned(TRUE);
            op.setShapeAndBrush(with_shape ? shape.get() : nullptr, &fill);
            op.setPicture(picture_.get());
            op._perform();
            op.setPicture(nullptr);
            EXPECT_NO_FAILURE();
        };
        CatalogueFormOp<EFFECT_PERFORM_FORM::TILE_BUFFER, NEGATIVE_EFFECT> tile_buffer;
        tile_buffer.viewEffect()->setOwnTileBuffer(with_shape ? TRUE : FALSE);
        performed(tile_buffer);
        EXPECT_EQ(tile_buffer.viewEffect()->viewOwnTileBuffer(), with_shape ? FALSE : TRUE);
        CatalogueFormOp<EFFECT_PERFORM_FORM::ADAPTIVE, CatalogueAdaptiveNegative> adaptive;
        performed(adaptive);
        EXPECT_EQ(static_cast<CatalogueAdaptiveNegative*>(adaptive.viewEffect())->adaptive, with_shape ? 1 : 0);
        EXPECT_EQ(pixels(), before_) << "three negatives and one more give the picture back";
        CatalogueFormOp<EFFECT_PERFORM_FORM::STANDARD, NEGATIVE_EFFECT> standard;
        const auto t0 = busyTicks();
        performed(standard);
        const auto t1 = busyTicks();
        CatalogueFormOp<EFFECT_PERFORM_FORM::BUSY_STEP, NEGATIVE_EFFECT> busy;
        performed(busy);
        EXPECT_EQ(busyTicks() - t1, t1 - t0 + 1) << "one tick more than the standard form";
        EXPECT_EQ(pixels(), before_);
        // A busy indicator that fails stops the op before it applies.
        progress.cancelled = true;
        busy.setPicture(picture_.get());
        busy._perform();
        busy.setPicture(nullptr);
        EXPECT_TRUE(statusFailed());
        clearError();
        progress.cancelled = false;
        EXPECT_EQ(pixels(), before_) << "nothing applied";
        picture_->setDisplayStore(nullptr);
    }
    session_->setProgressService(nullptr);
}

}  // namespace
