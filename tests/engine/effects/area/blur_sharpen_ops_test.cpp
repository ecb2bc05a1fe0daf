// The Blur and Sharpen operations: their modes (the blur's normalised, the
// sharpen's as given), each the other's partner through the session, copies
// by kind, and their stored bodies with their effects through a real object
// file (golden bytes: the op's mode after the effect op's 204 bytes, the
// effect's in its first word).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/effects/area/blur_sharpen_ops.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/cached_objects.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"

namespace {

using u8 = std::uint8_t;

class BlurSharpenOpTest : public ObjectRoundTripTest {
protected:
    // The stored body of a new one-Boolean op of 208 bytes: modes 1, 0, 0,
    // 0, flags word 2, "Default" and "default", opacity 1.0 (stored byte i
    // is body byte i + 4), the op's mode at 200.
    static std::vector<u8> newOpBody(bool links_owned, std::int32_t mode) {
        std::vector<u8> golden = StoredBytes(204).i32(52, 2).f32(192, 1.0f).i32(200, mode).bytes();
        golden[36] = links_owned ? 1 : 0;
        golden[40] = 1;
        std::memcpy(golden.data() + 56, "Default", 7);
        std::memcpy(golden.data() + 120, "default", 7);
        return golden;
    }
};

// BLUR_OP::setMode keeps 2 and makes anything else 1, and the effect
// follows the op; setEffectMode sets the effect alone. SHARPEN_OP::setMode
// stores what it is given in both.
TEST_F(BlurSharpenOpTest, TheBlurNormalisesItsModeAndTheSharpenStoresIt) {
    BLUR_OP blur;
    SHARPEN_OP sharpen;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(blur.viewMode(), 1);
    EXPECT_EQ(blur.viewBlurEffect()->viewMode(), 1);
    EXPECT_EQ(sharpen.viewMode(), 1);
    EXPECT_EQ(sharpen.viewSharpenEffect()->viewMode(), 1);
    struct Step {
        const char* name;
        bool effect_only;
        std::int32_t argument;
        std::int32_t op_mode, effect_mode;
    };
    const Step BLUR_STEPS[] = {
        {"2 stays 2", false, 2, 2, 2},      {"5 becomes 1", false, 5, 1, 1},
        {"0 becomes 1", false, 0, 1, 1},    {"2 again", false, 2, 2, 2},
        {"-2 becomes 1", false, -2, 1, 1},  {"the effect alone", true, 9, 1, 9},
        {"the op's mode again", false, 1, 1, 1},
    };
    for (const Step& s : BLUR_STEPS) {
        SCOPED_TRACE(s.name);
        if (s.effect_only) {
            blur.setEffectMode(s.argument);
        } else {
            blur.setMode(s.argument);
        }
        EXPECT_EQ(blur.viewMode(), s.op_mode);
        EXPECT_EQ(blur.viewBlurEffect()->viewMode(), s.effect_mode);
        std::int32_t mode = -1;
        GEOM_INTERP* interp = reinterpret_cast<GEOM_INTERP*>(&mode);
        blur.viewParameters(&interp, &mode);
        EXPECT_EQ(interp, nullptr);
        EXPECT_EQ(mode, s.effect_mode);
    }
    const Step SHARPEN_STEPS[] = {
        {"5 stays 5", false, 5, 5, 5},
        {"0 stays 0", false, 0, 0, 0},
        {"the effect alone", true, 2, 0, 2},
        {"2", false, 2, 2, 2},
    };
    for (const Step& s : SHARPEN_STEPS) {
        SCOPED_TRACE(s.name);
        if (s.effect_only) {
            sharpen.setEffectMode(s.argument);
        } else {
            sharpen.setMode(s.argument);
        }
        EXPECT_EQ(sharpen.viewMode(), s.op_mode);
        EXPECT_EQ(sharpen.viewSharpenEffect()->viewMode(), s.effect_mode);
    }
}

// Each op's partner is the session's op of the other kind.
TEST_F(BlurSharpenOpTest, EachOpsPartnerIsTheSessionsOtherOp) {
    auto* session_blur = dynamic_cast<BLUR_OP*>(viewCachedObject("BlurOp"));
    auto* session_sharpen = dynamic_cast<SHARPEN_OP*>(viewCachedObject("SharpenOp"));
    ASSERT_NE(session_blur, nullptr);
    ASSERT_NE(session_sharpen, nullptr);
    BLUR_OP blur;
    SHARPEN_OP sharpen;
    EXPECT_EQ(blur.viewAlternateOp(), session_sharpen);
    EXPECT_EQ(sharpen.viewAlternateOp(), session_blur);
    EXPECT_EQ(session_blur->viewAlternateOp(), session_sharpen);
    EXPECT_EQ(session_sharpen->viewAlternateOp(), session_blur);
}

// A copy into the other kind changes nothing; into the same kind it copies
// the effect's mode and, for the sharpen, the op's mode through setMode.
TEST_F(BlurSharpenOpTest, CopiesActOnTheSameKindOnly) {
    BLUR_OP blur;
    blur.setMode(2);
    blur.setOpacity(0.5f);
    SHARPEN_OP sharpen;
    sharpen.setMode(4);
    sharpen.setOpacity(0.25f);
    const std::vector<u8> blur_body = storedBody(&blur);
    const std::vector<u8> sharpen_body = storedBody(&sharpen);
    const std::vector<u8> blur_effect = storedBody(blur.viewEffect());
    const std::vector<u8> sharpen_effect = storedBody(sharpen.viewEffect());
    blur.copyTo(&sharpen);
    sharpen.copyTo(&blur);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(storedBody(&blur), blur_body);
    EXPECT_EQ(storedBody(&sharpen), sharpen_body);
    EXPECT_EQ(storedBody(blur.viewEffect()), blur_effect);
    EXPECT_EQ(storedBody(sharpen.viewEffect()), sharpen_effect);

    SHARPEN_OP other;
    sharpen.copyTo(&other);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(other.viewMode(), 4);
    EXPECT_EQ(other.viewSharpenEffect()->viewMode(), 4);
    float opacity = 0.0f;
    other.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.25f);
    EXPECT_TRUE(other.isEquivalent(&sharpen));
    BLUR_OP second;
    blur.copyTo(&second);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(second.viewBlurEffect()->viewMode(), 2);
    EXPECT_TRUE(second.isEquivalent(&blur));
    second.setMode(1);
    EXPECT_FALSE(second.isEquivalent(&blur)) << "the effects' modes differ";
}

// The stored bodies: the op's 204 bytes with its mode at 200 (body offset
// 204), the effect's 4 bytes its mode (body offset 4); each read back of
// its class with its effect in link 5.
TEST_F(BlurSharpenOpTest, TheBodiesAreStoredByteForByte) {
    auto* blur = new BLUR_OP;
    blur->setMode(2);
    blur->setLinksOwned(TRUE);
    auto* sharpen = new SHARPEN_OP;
    sharpen->setMode(3);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(blur->viewBodyLength(), 204);
    EXPECT_EQ(blur->viewEffect()->viewBodyLength(), 4);
    const std::vector<std::int32_t> ids = writeObjects("blur_sharpen_ops.q418", {blur, sharpen});
    PERS_OBJECT_FILE* file = reopen();
    struct Case {
        std::int32_t id;
        Otype op_class, effect_class;
        bool links_owned;
        std::int32_t mode;
    };
    for (const Case& c : {Case{ids[0], 81, 147, true, 2}, Case{ids[1], 82, 151, false, 3}}) {
        SCOPED_TRACE(c.op_class);
        PERS_OBJECT* object = nullptr;
        file->viewObject(c.id, &object);
        ASSERT_NO_FAILURE();
        auto* op = dynamic_cast<EFFECT_OP*>(object);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->viewClassId(), c.op_class);
        EXPECT_EQ(storedBody(op), newOpBody(c.links_owned, c.mode));
        std::int32_t link = -1;
        file->viewLink(c.id, EFFECT_OP::EFFECT_LINK, &link);
        ASSERT_GT(link, 0);
        ASSERT_NE(op->viewEffect(), nullptr);
        EXPECT_EQ(op->viewEffect()->viewId(), link);
        EXPECT_EQ(op->viewEffect()->viewClassId(), c.effect_class);
        EXPECT_EQ(op->viewEffect()->viewLinkSlotCount(), 0);
        const std::vector<u8> effect_body = {static_cast<u8>(c.mode), 0, 0, 0};
        EXPECT_EQ(storedBody(op->viewEffect()), effect_body);
    }
}

}  // namespace
