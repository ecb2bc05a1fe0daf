// Rotate from the Transform menu to the pixels, as the running program
// serves it: a PNG picture opened through File Open, a rectangle lens
// dragged with the lens tool, Effects > Transform > Rotate... chosen; in its
// dialog the pin dragged out onto the picture (the pivot becomes the
// picture point under the pointer), 30 typed into the angle and OK pressed:
// the operation holds 30 degrees in radians about that pivot with the
// dialog's colour, and under the lens the pixels the same effect gives on a
// store, blended by the lens's coverage; Undo and Redo leave the picture's
// file byte-identical; Save As, the picture opened again and a forced full
// replay give the same pixels. Every command of the Transform menu that has
// its operation is enabled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "app/effect_dialogs/transform_dlgs.h"
#include "app/view/vitrel_view.h"
#include "app/frame/main_frame.h"
#include "engine/effects/warp/transform_effect_ops.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "support/picture_pixels.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CRotateDlg;
using app::effect_dialogs::CTransformDlg;
using TwRgb = uitest::EffectWalkRgb;
using uitest::effectWalkLens;
constexpr int TW_W = uitest::EFFECT_WALK_WIDTH, TW_H = uitest::EFFECT_WALK_HEIGHT;

class TransformWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("transform_picture.png")); }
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
    app::view::CVitrelView* view = activeView();
    ASSERT_NE(view, nullptr);
    // The Tools palette, which stands over the picture's left part, moved
    // aside as a person drags it.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QStringLiteral("Tools")) top->move(600, 450);
    settle();
    std::string caption;
    QPointF pivot(-1, -1), wanted(-2, -2);
    expectModal("the Rotate dialog", [&](QWidget* modal) {
        auto* dialog = dynamic_cast<CRotateDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle().toStdString();
        // The pin pressed, dragged onto a picture point of the lens that
        // neither the dialog nor a palette covers, released.
        const QPoint pin = dialog->pinRect().center();
        QTest::mousePress(dialog, Qt::LeftButton, Qt::NoModifier, pin);
        ASSERT_TRUE(dialog->isPinDragging());
        QPoint global;
        for (int y = 24; y <= 56 && wanted.x() < 0; y += 2) {
            for (int x = 88; x >= 36 && wanted.x() < 0; x -= 2) {
                const QPoint client = view->ScrolledToClient(QPoint(x, y));
                const QPoint at = view->viewport()->mapToGlobal(client);
                QPoint found;
                if (CTransformDlg::viewUnder(at, &found) != view) continue;
                global = at;
                wanted = QPointF(view->ClientToPicture(found, false));
            }
        }
        if (wanted.x() < 0) {
            ADD_FAILURE() << "no point of the lens is clear of the dialog and the palettes";
            dialog->command(CRotateDlg::IDCANCEL);
            return;
        }
        QMouseEvent move(QEvent::MouseMove, QPointF(dialog->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog, &move);
        QTest::mouseRelease(dialog, Qt::LeftButton, Qt::NoModifier, pin);
        pivot = QPointF(dialog->pivotX(), dialog->pivotY());
        auto* angle = dialog->controlAs<QLineEdit>(CRotateDlg::ID_ANGLE);
        ASSERT_NE(angle, nullptr);
        angle->setFocus();
        angle->selectAll();
        QTest::keyClicks(angle, QStringLiteral("30"));
        QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    ASSERT_TRUE(chooseMenu({QStringLiteral("Effec&ts"), QStringLiteral("&Transform"), QStringLiteral("&Rotate...")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(caption, "Rotate");
    EXPECT_EQ(pivot, wanted) << "the pivot is the picture point under the pointer";
    auto* op = dynamic_cast<ROTATE_EFFECT_OP*>(viewCachedObject("RotateEffectOp"));
    ASSERT_NE(op, nullptr);
    ANGLE_TRANSFORM_PARAMS record;
    op->viewParams(nullptr, record);
    EXPECT_EQ(record.angle, static_cast<float>(30 * 0.017453292519943295));
    EXPECT_NEAR(record.anchor.x, wanted.x(), 1e-3);
    EXPECT_NEAR(record.anchor.y, wanted.y(), 1e-3);
    ROTATE_EFFECT* effect = op->viewTransformEffect();
    ASSERT_NE(effect, nullptr);
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    ASSERT_EQ(lens->viewOpList()->viewCount(), 1) << "the rotate recorded on the lens";
    const BBOX processed = effect->viewProcessedBox();
    ASSERT_FALSE(processed.isEmpty());

    // A copy of the recorded effect run on a store.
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
