// The tonal effect operations: the stored layout of ADD_NOISE_OP and
// NEGATIVE_OP with their effects through a real object file (golden bytes),
// their duplicates inside and outside a duplication pass, copyTo by kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/masks/mask.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "support/bred_drive.h"
#include "support/golden_image.h"
#include "support/grey_mask_store.h"
#include "support/memory_pix_store.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"

namespace {

using u8 = std::uint8_t;

// ---------------------------------------------------------------------------
// Stored layout

class TonalOpFileTest : public ObjectRoundTripTest {
protected:
    // The stored body of the brush-driven part of a new one-Boolean op: modes
    // 1, 0, 0, 0, flags word 2, "Default" and "default", opacity 1.0 (stored
    // byte i is body byte i + 4); the links-owned flag as given.
    static std::vector<u8> newOpBody(bool links_owned) {
        std::vector<u8> golden = StoredBytes(200).i32(52, 2).f32(192, 1.0f).bytes();
        golden[36] = links_owned ? 1 : 0;
        golden[40] = 1;
        std::memcpy(golden.data() + 56, "Default", 7);
        std::memcpy(golden.data() + 120, "default", 7);
        return golden;
    }
    // The op loaded from the reopened file, with link 5 stored and links 2
    // to 4 empty.
    template <class OP>
    OP* loadOp(PERS_OBJECT_FILE* file, std::int32_t id) {
        PERS_OBJECT* object = nullptr;
        file->viewObject(id, &object);
        EXPECT_NO_FAILURE();
        std::int32_t link = -1;
        for (int slot = 2; slot <= 4; ++slot) {
            file->viewLink(id, slot, &link);
            EXPECT_EQ(link, 0) << "link " << slot;
        }
        file->viewLink(id, EFFECT_OP::EFFECT_LINK, &link);
        EXPECT_GT(link, 0) << "the effect in link 5";
        auto* op = dynamic_cast<OP*>(object);
        if (op) {
            EXPECT_NE(op->viewEffect(), nullptr);
            if (op->viewEffect()) EXPECT_EQ(op->viewEffect()->viewId(), link);
        }
        return op;
    }
};

TEST_F(TonalOpFileTest, AddNoiseOpRoundTripsWithItsEffect) {
    auto* op = new ADD_NOISE_OP;
    ASSERT_NO_FAILURE();
    op->setLinksOwned(TRUE);
    op->setColorVariance(17);
    op->viewNoiseEffect()->setSeed(-4242);
    EXPECT_EQ(op->viewKind(), 16);
    EXPECT_STREQ(op->viewOpName(), "Add Noise");
    EXPECT_TRUE(op->isEffectOp());
    const std::vector<std::int32_t> ids = writeObjects("noise_op.q418", {op});
    PERS_OBJECT_FILE* file = reopen();
    auto* loaded = loadOp<ADD_NOISE_OP>(file, ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 99);
    EXPECT_EQ(storedBody(loaded), newOpBody(true));
    ADD_NOISE_EFFECT* effect = loaded->viewNoiseEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->viewClassId(), 100);
    const std::vector<u8> golden = {0x00, 0x00, 0x80, 0x3F, 0x11, 0x00, 0x00, 0x00, 0x6E, 0xEF, 0xFF, 0xFF};
    EXPECT_EQ(storedBody(effect), golden);
    EXPECT_EQ(loaded->viewColorVariance(), 17);
    EXPECT_TRUE(loaded->viewReplayCommit());
}

TEST_F(TonalOpFileTest, NegativeOpRoundTripsWithItsEffect) {
    auto* op = new NEGATIVE_OP;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op->viewKind(), 22);
    EXPECT_STREQ(op->viewOpName(), "Negative");
    const std::vector<std::int32_t> ids = writeObjects("negative_op.q418", {op});
    PERS_OBJECT_FILE* file = reopen();
    auto* loaded = loadOp<NEGATIVE_OP>(file, ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 110);
    EXPECT_EQ(storedBody(loaded), newOpBody(false));
    EFFECT* effect = loaded->viewEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->viewClassId(), 109);
    EXPECT_EQ(effect->viewLinkSlotCount(), 0);
    const std::vector<u8> golden = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(storedBody(effect), golden);
}

// Outside a duplication pass every duplicate is a new op owning its links
// and a new effect with the same parameters; inside one the copy made first
// is answered again.
TEST_F(TonalOpFileTest, DuplicatesInsideAndOutsideADuplicationPass) {
    auto* op = new ADD_NOISE_OP;
    op->setColorVariance(9);
    op->setOpacity(0.5f);
    const std::vector<std::int32_t> ids = writeObjects("dup.q418", {op});
    PERS_OBJECT_FILE* file = reopen();
    auto* loaded = loadOp<ADD_NOISE_OP>(file, ids[0]);
    ASSERT_NE(loaded, nullptr);

    BRED_OP* a = nullptr;
    BRED_OP* b = nullptr;
    Boolean a_new = FALSE, b_new = FALSE;
    loaded->duplicate(nullptr, &a, &a_new);
    loaded->duplicate(nullptr, &b, &b_new);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> own_a(a), own_b(b);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a_new && b_new);
    auto* copy = dynamic_cast<ADD_NOISE_OP*>(a);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->viewLinksOwned());
    EXPECT_TRUE(copy->isEquivalent(loaded));
    EXPECT_NE(copy->viewEffect(), loaded->viewEffect());
    EXPECT_EQ(copy->viewColorVariance(), 9);
    EXPECT_EQ(copy->viewNoiseEffect()->viewSeed(), loaded->viewNoiseEffect()->viewSeed());
    NEGATIVE_OP negative;
    EXPECT_FALSE(copy->isEquivalent(&negative));

    ENTITY_TABLE::create(16);
    ASSERT_NO_FAILURE();
    BRED_OP* first = nullptr;
    BRED_OP* again = nullptr;
    Boolean first_new = FALSE, again_new = TRUE;
    loaded->duplicate(nullptr, &first, &first_new);
    loaded->duplicate(nullptr, &again, &again_new);
    ENTITY_TABLE::destroy();
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> own_first(first);
    EXPECT_TRUE(first_new);
    EXPECT_FALSE(again_new);
    EXPECT_EQ(again, first);
}

// copyTo takes an op of the same kind only: the effect's parameters, then
// the brush-driven fields.
TEST_F(TonalOpFileTest, CopyToTakesTheSameKindOnly) {
    ADD_NOISE_OP noise, other_noise;
    NEGATIVE_OP negative;
    noise.setColorVariance(33);
    noise.setOpacity(0.75f);
    noise.copyTo(&negative);
    float opacity = 0;
    negative.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 1.0f) << "another kind: left alone";
    noise.copyTo(nullptr);
    EXPECT_NO_FAILURE();
    noise.copyTo(&other_noise);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(other_noise.viewColorVariance(), 33);
    other_noise.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.75f);
    EXPECT_TRUE(other_noise.isEquivalent(&noise));
}

}  // namespace
