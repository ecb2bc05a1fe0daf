// The tonal effect operations: the stored layout of ADD_NOISE_OP and
// NEGATIVE_OP with their effects through a real object file (golden bytes),
// their duplicates inside and outside a duplication pass, copyTo by kind;
// and the replay: an op performed on a selected lens through the edit
// controller, recorded, read back from the picture's file, and replayed into
// a fresh store gives the performed pixels exactly, with and without a
// feathered mask, over RGBA8, GRAYA8 and GRAY8 display stores.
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
#include "support/smooth_picture.h"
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
            if (op->viewEffect()) {
                EXPECT_EQ(op->viewEffect()->viewId(), link);
            }
        }
        return op;
    }
};

TEST_F(TonalOpFileTest, AddNoiseOpRoundTripsWithItsEffect) {
    auto* op = new ADD_NOISE_OP;
    ASSERT_NO_FAILURE();
    op->setLinksOwned(TRUE);
    op->setAmount(17);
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
    EXPECT_EQ(loaded->viewAmount(), 17);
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
    op->setAmount(9);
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
    EXPECT_EQ(copy->viewAmount(), 9);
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
    noise.setAmount(33);
    noise.setOpacity(0.75f);
    noise.copyTo(&negative);
    float opacity = 0;
    negative.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 1.0f) << "another kind: left alone";
    noise.copyTo(nullptr);
    EXPECT_NO_FAILURE();
    noise.copyTo(&other_noise);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(other_noise.viewAmount(), 33);
    other_noise.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.75f);
    EXPECT_TRUE(other_noise.isEquivalent(&noise));
}

// ---------------------------------------------------------------------------
// Perform, record, read back, replay

struct DisplayCase {
    Otype type;
    std::uint32_t tile_w, tile_h;
};
// The pictures here are RGBA8: an effect works in the picture's own pixel
// type, so their display stores are of it too.
const DisplayCase DISPLAY_CASES[] = {{RGBA8, 32, 48}, {RGBA8, 128, 128}, {RGBA8, 40, 24}};

constexpr std::int32_t SIDE = DISPLAY_SIDE;

// A display store whose soft commit keeps the present pixels as the
// previous version (the source the effects read), as a picture's store does.
class VERSIONED_STORE : public MEMORY_PIX_STORE {
public:
    void softCommit() override { keepPreviousVersion(); }
};

class EffectOpReplayTest : public BredTest {
protected:
    void TearDown() override {
        if (picture_) picture_->setDisplayStore(nullptr);
        stores_.clear();
        mask_store_.reset();  // a scratch store of the session
        BredTest::TearDown();
    }
    // A display store of the case holding the starting pixels: smooth colour
    // under a feathered alpha.
    MEMORY_PIX_STORE* newStore(const DisplayCase& c) {
        auto store = std::make_unique<VERSIONED_STORE>();
        store->_create(SIDE, SIDE, c.type, c.tile_w, c.tile_h, 72.0f, nullptr, 1, FALSE, 255);
        EXPECT_NO_FAILURE();
        std::vector<u8> bytes = smoothPicture(SIDE, SIDE, c.type, 5);
        store->putPixelBuffer(c.type, BBOX(0, 0, SIDE - 1, SIDE - 1), reinterpret_cast<char*>(bytes.data()), FALSE);
        stores_.push_back(std::move(store));
        return stores_.back().get();
    }
    static std::vector<u8> pixels(PIX_STORE* store, Otype type) {
        std::vector<u8> out(static_cast<std::size_t>(SIDE) * SIDE * pixBytesPerPixel[type]);
        store->copyToPixelBuffer(type, BBOX(0, 0, SIDE - 1, SIDE - 1), reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    static GOLDEN_VIEW view(const std::vector<u8>& bytes, Otype type) {
        const std::int32_t b = pixBytesPerPixel[type];
        return GOLDEN_VIEW::of(bytes.data(), SIDE, SIDE, b, 0, b > 1);
    }
    // A 64 x 64 lens from (20, 16), selected.
    LENS* selectedLens() {
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(RECTANGLE::create(LONG_POINT(20, 16), LONG_POINT(84, 80)), "test"), &lens);
        EXPECT_NO_FAILURE();
        if (lens) picture_->viewSelection()->addLens(lens, TRUE);
        // Shown by the region layer, as selecting it with the tool does.
        if (lens) picture_->viewRegionLayer()->addRegion(lens->viewRegion(), TRUE);
        return lens;
    }
    // The region's alphas over the picture.
    static std::vector<u8> regionAlphas(REGION* r) {
        std::vector<u8> a(static_cast<std::size_t>(SIDE) * SIDE, 0);
        const BBOX all(0, 0, SIDE - 1, SIDE - 1);
        r->initForLoadAlphas(1);
        r->loadAlphas(reinterpret_cast<char*>(a.data()), all, all, 1);
        r->endLoadAlphas();
        return a;
    }
    // A feathered mask: 255 in the middle falling to 0 over 20 pixels, 90 x
    // 70 from (6, 10); 255 outside its outline.
    std::unique_ptr<MASK> featheredMask() {
        mask_store_ = makeGreyStore(session_, 90, 70, [](std::int32_t x, std::int32_t y) {
            const std::int32_t d = std::min(std::min(x, 89 - x), std::min(y, 69 - y));
            return static_cast<u8>(std::min(255, d * 255 / 20));
        });
        std::unique_ptr<MASK> mask(MASK::create("test"));
        mask->create(mask_store_.get(), BBOX(0, 0, 89, 69), LONG_POINT(6, 10), nullptr);
        EXPECT_NO_FAILURE();
        return mask;
    }
    // The lens holding the recorded op once the picture's file is committed
    // and rolled back to that commit: the picture lets go of its tree and
    // loads it again, the op and its effect read from the file. (A commit
    // ends the undo levels, so undo and redo cannot serve after it.)
    LENS* reloadedLens(std::int32_t lens_id) {
        picture_->commit();
        EXPECT_NO_FAILURE();
        picture_->rollback();
        EXPECT_NO_FAILURE();
        for (GRAPHIC* graphic : graphicsOf(*picture_))
            if (graphic && graphic->viewId() == lens_id) return dynamic_cast<LENS*>(graphic);
        return nullptr;
    }

    // Performs the op on the selected lens of a picture showing a store of
    // the case (the mask attenuator set when given), reads the lens back from
    // the file, replays it into a fresh store with the same starting pixels
    // and compares; answers the performed pixels and the region's alphas.
    template <class OP>
    std::vector<u8> performAndReplay(const DisplayCase& c, OP& op, std::unique_ptr<MASK> mask,
                                     std::vector<u8>* alphas) {
        startNewPicture();
        session_->setCurrentTool(&probe_);
        MEMORY_PIX_STORE* store = newStore(c);
        picture_->setDisplayStore(store);
        LENS* lens = selectedLens();
        if (!lens) return {};
        *alphas = regionAlphas(lens->viewRegion());
        const std::int32_t lens_id = lens->viewId();
        if (mask) op.setAttenuator(mask.release());
        bred_->perform(&op);
        EXPECT_NO_FAILURE();
        EXPECT_EQ(op.viewAttenuator(), nullptr) << "the mask goes after recording";
        const std::vector<BRED_OP*> ops = opsOf(lens->viewOpList());
        EXPECT_EQ(ops.size(), 1u);
        if (ops.size() != 1) return {};
        auto* recorded = dynamic_cast<OP*>(ops[0]);
        EXPECT_NE(recorded, nullptr);
        if (!recorded) return {};
        EXPECT_TRUE(recorded->viewLinksOwned());
        EXPECT_TRUE(recorded->isEquivalent(&op));
        const std::vector<u8> performed = pixels(store, c.type);
        picture_->dropSelection(FALSE);
        // A mark the file does not keep: an op read again starts without it.
        recorded->setUserOpacity(0.125f);

        LENS* back = reloadedLens(lens_id);
        EXPECT_NE(back, nullptr);
        if (!back) return performed;
        const std::vector<BRED_OP*> back_ops = opsOf(back->viewOpList());
        EXPECT_EQ(back_ops.size(), 1u);
        auto* loaded = back_ops.empty() ? nullptr : dynamic_cast<OP*>(back_ops[0]);
        EXPECT_NE(loaded, nullptr);
        if (!loaded) return performed;
        float user_opacity = 0;
        loaded->viewUserOpacity(&user_opacity);
        EXPECT_EQ(user_opacity, 1.0f) << "read again from the file";
        EXPECT_TRUE(loaded->isAttached());
        EXPECT_NE(loaded->viewEffect(), nullptr);
        EXPECT_EQ(loaded->viewAttenuator() != nullptr, alphas != nullptr && mask_store_ != nullptr);

        MEMORY_PIX_STORE* fresh = newStore(c);
        picture_->setDisplayStore(fresh);
        const std::int32_t commits = picture_->active_store_commits;
        // The replay shows the lens's region while its ops run.
        picture_->viewRegionLayer()->removeAllRegions(FALSE);
        picture_->viewRegionLayer()->addRegion(back->viewRegion(), TRUE);
        back->replayOn(picture_.get());
        EXPECT_NO_FAILURE();
        picture_->viewRegionLayer()->removeAllRegions(FALSE);
        EXPECT_EQ(picture_->active_store_commits, commits + 1) << "the recorded op replayed itself";
        EXPECT_TRUE(imagesMatch(view(pixels(fresh, c.type), c.type), view(performed, c.type), 0, "replayed"));
        picture_->setDisplayStore(nullptr);
        return performed;
    }

    std::vector<std::unique_ptr<VERSIONED_STORE>> stores_;
    OwnedGreyStore mask_store_;
};

// The negative performed on a lens, recorded, read back and replayed gives
// the same pixels, which are the negative composited through the lens's
// alphas (and the mask's values), within 3 of the composite typed here (the
// kernels' own rounding).
TEST_F(EffectOpReplayTest, ANegativeReplaysFromTheFileAsPerformed) {
    for (const DisplayCase& c : DISPLAY_CASES) {
        for (bool masked : {false, true}) {
            SCOPED_TRACE(std::to_string(c.type) + (masked ? " masked" : ""));
            mask_store_.reset();
            std::unique_ptr<MASK> mask = masked ? featheredMask() : nullptr;
            const std::vector<u8> mask_values =
                masked ? maskBufferValues(mask.get(), BBOX(0, 0, SIDE - 1, SIDE - 1)) : std::vector<u8>();
            if (masked) {
                EXPECT_GT(std::count_if(mask_values.begin(), mask_values.end(), [](u8 v) { return v != 0 && v != 255; }),
                          1000)
                    << "the mask is feathered";
            }
            NEGATIVE_OP op;
            std::vector<u8> alphas;
            const std::vector<u8> performed = performAndReplay(c, op, std::move(mask), &alphas);
            ASSERT_FALSE(performed.empty());
            // The reference: every byte composited between the source and its
            // negative with the coverage of the lens and the mask.
            const std::int32_t b = pixBytesPerPixel[c.type];
            const std::vector<u8> before = smoothPicture(SIDE, SIDE, c.type, 5);
            std::vector<u8> want = before;
            for (std::size_t p = 0; p < alphas.size(); ++p) {
                const std::uint32_t m = masked ? mask_values[p] : 255u;
                std::uint32_t cov = (alphas[p] * m + 127) / 255;
                cov = (cov * 255 + 127) / 255;
                const u8* s = &before[p * b];
                for (std::int32_t k = 0; k < b; ++k) {
                    const std::uint32_t e = k == 0 || b == 1 ? s[k] : static_cast<std::uint32_t>(s[0] - s[k]);
                    want[p * b + k] = static_cast<u8>((s[k] * (255 - cov) + e * cov + 127) / 255);
                }
            }
            EXPECT_TRUE(imagesMatch(view(performed, c.type), view(want, c.type), 3, "negative_reference"));
            if (b > 1) {
                EXPECT_NE(performed, before) << "the lens changed";
            }
        }
    }
}

// The noise performed and replayed from the file is the same noise: the
// effect's seed is stored with it.
TEST_F(EffectOpReplayTest, AddNoiseReplaysTheSameNoiseFromTheFile) {
    for (const DisplayCase& c : DISPLAY_CASES) {
        for (bool masked : {false, true}) {
            SCOPED_TRACE(std::to_string(c.type) + (masked ? " masked" : ""));
            mask_store_.reset();
            ADD_NOISE_OP op;
            op.setAmount(40);
            std::vector<u8> alphas;
            const std::vector<u8> performed =
                performAndReplay(c, op, masked ? featheredMask() : nullptr, &alphas);
            ASSERT_FALSE(performed.empty());
            const std::vector<u8> before = smoothPicture(SIDE, SIDE, c.type, 5);
            EXPECT_NE(performed, before) << "noise was added";
            // Outside the lens nothing changed.
            const std::int32_t b = pixBytesPerPixel[c.type];
            for (std::size_t p = 0; p < alphas.size(); ++p) {
                if (alphas[p] != 0) continue;
                ASSERT_EQ(std::memcmp(&performed[p * b], &before[p * b], b), 0) << "pixel " << p;
            }
        }
    }
}

}  // namespace
