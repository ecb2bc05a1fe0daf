// Rotate from the Transform menu to the pixels, as the running program
// serves it: a PNG picture opened through File Open, a rectangle lens
// dragged with the lens tool, Effects > Transform > Rotate... chosen and its
// dialog stand-in accepted after ROTATE_EFFECT_OP::setParams with 30
// degrees about the anchor the dialog is shown (the selection's centre) and
// the session's background colour: under the lens the pixels the same
// effect gives on a store, blended by the lens's coverage; Undo and Redo
// leave the picture's file byte-identical; Save As, the picture opened
// again and a forced full replay give the same pixels. Every command of the
// Transform menu that has its operation is enabled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/effect_dialogs/effect_record_dlg.h"
#include "app/frame/main_frame.h"
#include "engine/effects/warp/transform_effect_ops.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "support/picture_pixels.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CEffectRecordDlg;
using TwRgb = uitest::EffectWalkRgb;
constexpr int TW_W = uitest::EFFECT_WALK_WIDTH, TW_H = uitest::EFFECT_WALK_HEIGHT;

class TransformWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("transform_picture.png")); }
    void TearDown() override {
        CEffectRecordDlg::SetModalUser(nullptr);
        uitest::EffectWalkTest::TearDown();
    }
    // The effect run on a store holding the fixture over the box, as RGB.
    TwRgb onAStore(EFFECT* effect, const BBOX& box) {
        std::vector<std::uint8_t> argb(static_cast<std::size_t>(TW_W) * TW_H * 4);
        for (std::size_t p = 0; p < static_cast<std::size_t>(TW_W) * TW_H; ++p) {
            argb[p * 4] = 255;
            for (int k = 0; k < 3; ++k) argb[p * 4 + 1 + k] = fixture_[p * 3 + k];
        }
        StorePtr store = storeOf(TW_W, TW_H, RGBA8, argb);
        store->commit();
        store->effect(box, effect, 255);
        EXPECT_FALSE(statusFailed());
        const std::vector<std::uint8_t> out = pixelsOf(store.get(), RGBA8, BBOX(0, 0, TW_W - 1, TW_H - 1));
        TwRgb rgb(fixture_.size());
        for (std::size_t p = 0; p < static_cast<std::size_t>(TW_W) * TW_H; ++p)
            for (int k = 0; k < 3; ++k) rgb[p * 3 + k] = out[p * 4 + 1 + k];
        return rgb;
    }
};

TEST_F(TransformWalkTest, RotateThroughTheTransformMenuKeepsItsPixelsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(30, 16), QPoint(92, 62)));
    // Every command of the menu with its operation is enabled.
    for (int id : {32989, 32990, 32991, 32992, 32993, 32994, 32995})
        EXPECT_TRUE(frame()->router().update(id).enabled) << id;
    COLOR* background = nullptr;
    theSession->viewBackgroundColor(&background);
    ASSERT_NE(background, nullptr);
    std::string caption;
    FLOAT_POINT shown_anchor;
    CEffectRecordDlg::SetModalUser([&](CEffectRecordDlg& dialog) {
        caption = dialog.GetCaption();
        auto* op = dynamic_cast<ROTATE_EFFECT_OP*>(dialog.GetOp());
        ASSERT_NE(op, nullptr);
        ANGLE_TRANSFORM_PARAMS record;
        op->viewParams(nullptr, record);
        shown_anchor = record.anchor;
        record.colour = background;
        record.angle = static_cast<float>(30.0 * 0.017453292519943295);
        op->setParams(record);
        dialog.NoteChange();
        dialog.OnOK();
    });
    ASSERT_TRUE(chooseMenu({QStringLiteral("Effec&ts"), QStringLiteral("&Transform"), QStringLiteral("&Rotate...")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(caption, "Rotate");
    auto* op = dynamic_cast<ROTATE_EFFECT_OP*>(viewCachedObject("RotateEffectOp"));
    ASSERT_NE(op, nullptr);
    ROTATE_EFFECT* effect = op->viewTransformEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_NEAR(effect->viewAnchor().x, 0.0f, 1e-6) << "the selection's centre is stored as (0, 0)";
    EXPECT_NEAR(effect->viewAnchor().y, 0.0f, 1e-6);
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    ASSERT_EQ(lens->viewOpList()->viewCount(), 1) << "the rotate recorded on the lens";
    const BBOX processed = effect->viewProcessedBox();
    ASSERT_FALSE(processed.isEmpty());
    EXPECT_NEAR(shown_anchor.x, (processed.left + processed.right + 1) / 2.0f, 1.0f);

    EFFECT* twin = nullptr;
    effect->duplicate(&twin);
    std::unique_ptr<EFFECT> own(twin);
    ASSERT_NE(twin, nullptr);
    const TwRgb want = effectOverTheLens(onAStore(twin, processed));
    ASSERT_NE(want, fixture_);
    const TwRgb got = uitest::effectWalkPixels(activePicture());
    EXPECT_TRUE(uitest::effectWalkSame(got, want, "rotate"));
    EXPECT_TRUE(uitest::effectWalkSame(shown(), got, "rotate-shown"));
    const std::string after = pictureFileBytes();
    ASSERT_FALSE(after.empty());

    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("rotate"));
    ASSERT_NO_FATAL_FAILURE(redoTo(got, "rotate"));
    EXPECT_TRUE(pictureFileBytes() == after) << "undo and redo changed the picture's file";

    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "rotate", got, "rotate", 13));
}

}  // namespace
