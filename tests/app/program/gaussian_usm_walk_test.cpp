// Gaussian Blur and Unsharp Mask from their menu items to the pixels, as a
// person meets them in the running program: the walk picture opened
// through File Open, a rectangle lens drawn with the lens tool, Effects >
// Smooth > Gaussian Blur chosen and its dialog answered (radius 2.0 typed
// into 1005, Apply, OK: one application, its preview rendered); under the lens the gaussian of the whole picture (its edges
// repeated), blended through the lens's coverage on its edge; Undo and Redo
// through the Edit menu leave the picture's file byte-identical; Save As,
// the picture opened again and a forced full replay give the same pixels.
// Two Applies then Cancel leave the picture's file byte-identical and the
// session's operation at its opening values. Effects > Sharpen > Unsharp
// Mask opens on its defaults and sharpens with the values typed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "app/effect_dialogs/unsharp_mask_dlg.h"
#include "engine/effects/area/gaussian_blur.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "support/area_reference.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CGaussianBlurDlg;
using app::effect_dialogs::CUnsharpMaskDlg;
using uitest::EFFECT_WALK_HEIGHT;
using uitest::EFFECT_WALK_WIDTH;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

using GwRgb = uitest::EffectWalkRgb;

constexpr float GW_RADIUS = 2.0f;

// The walk picture (opaque RGB) as alpha-first pixels.
area_reference::Picture gwPicture(const GwRgb& rgb) {
    area_reference::Picture p{EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT, 4, {}};
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) p.px.insert(p.px.end(), {255, rgb[i], rgb[i + 1], rgb[i + 2]});
    return p;
}

// One edit of a window: its text replaced by typing.
void gwType(QWidget* modal, int id, const QString& text) {
    auto* window = dynamic_cast<platform::ui::Dialog*>(modal);
    ASSERT_NE(window, nullptr);
    auto* edit = window->controlAs<QLineEdit>(id);
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

class GaussianUsmWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("gaussian_picture.png")); }

    // The fixture with the filtered picture (alpha-first) where the lens
    // covers it, blended through the lens's coverage on its edge.
    GwRgb underTheLens(const std::vector<std::uint8_t>& filtered) {
        GwRgb want = fixture_;
        LENS* lens = effectWalkLens(activePicture());
        EXPECT_NE(lens, nullptr);
        if (!lens) return want;
        const std::vector<std::uint8_t> coverage = uitest::effectWalkCoverage(lens->viewRegion());
        for (int y = 0; y < EFFECT_WALK_HEIGHT; ++y) {
            for (int x = 0; x < EFFECT_WALK_WIDTH; ++x) {
                const std::size_t p = static_cast<std::size_t>(y) * EFFECT_WALK_WIDTH + x;
                const unsigned c = coverage[p];
                if (c == 0) continue;
                for (int k = 0; k < 3; ++k) {
                    const unsigned v = fixture_[p * 3 + k], e = filtered[p * 4 + 1 + k];
                    const double r = static_cast<float>(1.0 / 255.0);
                    want[p * 3 + k] = static_cast<std::uint8_t>(static_cast<std::int64_t>(
                        static_cast<double>(e * c) * r + static_cast<double>((255 - c) * v) * r));
                }
            }
        }
        EXPECT_NE(want, fixture_);
        return want;
    }
};

TEST_F(GaussianUsmWalkTest, GaussianBlurThroughItsDialogKeepsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    const GwRgb blurred = underTheLens(area_reference::gaussianBlur(gwPicture(fixture_), GW_RADIUS, 1));

    float opened_at = 0.0f;
    bool previewed = false;
    chooseEffect("the Gaussian Blur dialog",
                 {uitest::effectsMenu(), QStringLiteral("S&mooth"), QStringLiteral("&Gaussian Blur...")},
                 QStringLiteral("OK"), true, [&opened_at, &previewed](QWidget* modal) {
                     auto* dialog = dynamic_cast<CGaussianBlurDlg*>(modal);
                     ASSERT_NE(dialog, nullptr);
                     auto* edit = dialog->controlAs<QLineEdit>(CGaussianBlurDlg::ID_RADIUS);
                     ASSERT_NE(edit, nullptr);
                     opened_at = edit->text().toFloat();
                     const QImage first = dialog->previewPair().after().image();
                     gwType(modal, CGaussianBlurDlg::ID_RADIUS, QStringLiteral("2.0"));
                     EXPECT_FLOAT_EQ(dialog->radius(), GW_RADIUS);
                     previewed = !first.isNull() && dialog->previewPair().after().image() != first;
                 });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(opened_at, 1.0f) << "a new gaussian's radius";
    EXPECT_TRUE(previewed) << "the after preview follows the radius";
    EXPECT_EQ(seen_.title, "Gaussian Blur");
    expectApplyOkCancelSeen();
    EXPECT_TRUE(effectWalkSame(applied_, blurred, "gaussian-applied"));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), blurred, "gaussian-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), blurred, "gaussian-shown"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "the gaussian recorded on the lens";
    const std::string after = pictureFileBytes();
    ASSERT_FALSE(after.empty());

    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("gaussian"));
    ASSERT_NO_FATAL_FAILURE(redoTo(blurred, "gaussian"));
    EXPECT_TRUE(pictureFileBytes() == after) << "undo and redo changed the picture's file";
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "gaussian", blurred, "gaussian", 13));
}

// Two Applies then Cancel, on a picture saved in the native format: each
// Apply replaces the one before (the lens blurred at 2.0, then at 3.0,
// never both); Cancel takes the application back and records nothing, the
// picture's file is byte-identical to the one before the dialog, and the
// session's Gaussian Blur operation keeps the radius and opacity it opened
// with.
TEST_F(GaussianUsmWalkTest, CancelAfterTwoAppliesLeavesThePictureFileAndTheSessionsOperation) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    const GwRgb at_2 = underTheLens(area_reference::gaussianBlur(gwPicture(fixture_), 2.0f, 1));
    const GwRgb at_3 = underTheLens(area_reference::gaussianBlur(gwPicture(fixture_), 3.0f, 1));
    auto* session_op = viewCachedObjectAs<GAUSSIAN_BLUR_OP>("GaussianBlurOp");
    ASSERT_NE(session_op, nullptr);
    float opened_radius = 0.0f, opened_opacity = 0.0f;
    session_op->viewParameters(nullptr, &opened_radius);
    session_op->viewOpacity(&opened_opacity);
    // Saved in the native format first: the picture's file is then that one.
    expectFileDialog(work_ / "two_applies", QStringLiteral("Meridel"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
    ASSERT_TRUE(modalsAsExpected());
    const std::string before = pictureFileBytes();
    ASSERT_FALSE(before.empty());

    GwRgb first, second;
    chooseEffect("the Gaussian Blur dialog",
                 {uitest::effectsMenu(), QStringLiteral("S&mooth"), QStringLiteral("&Gaussian Blur...")},
                 QStringLiteral("Cancel"), false, [&](QWidget* modal) {
                     ASSERT_NE(dynamic_cast<CGaussianBlurDlg*>(modal), nullptr);
                     QAbstractButton* apply = uitest::buttonLabelled(modal, {QStringLiteral("&Apply")});
                     ASSERT_NE(apply, nullptr);
                     gwType(modal, CGaussianBlurDlg::ID_RADIUS, QStringLiteral("2.0"));
                     QTest::mouseClick(apply, Qt::LeftButton, Qt::NoModifier, apply->rect().center());
                     first = effectWalkPixels(activePicture());
                     gwType(modal, CGaussianBlurDlg::ID_RADIUS, QStringLiteral("3.0"));
                     QTest::mouseClick(apply, Qt::LeftButton, Qt::NoModifier, apply->rect().center());
                     second = effectWalkPixels(activePicture());
                 });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(effectWalkSame(first, at_2, "gaussian-first-apply"));
    EXPECT_TRUE(effectWalkSame(second, at_3, "gaussian-second-apply")) << "the second replaces the first";
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "gaussian-cancelled"));
    EXPECT_TRUE(effectWalkSame(shown(), fixture_, "gaussian-cancelled-shown"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "nothing recorded";
    EXPECT_TRUE(pictureFileBytes() == before) << "the picture's file changed";
    ASSERT_EQ(viewCachedObjectAs<GAUSSIAN_BLUR_OP>("GaussianBlurOp"), session_op);
    float radius = 0.0f, opacity = 0.0f;
    session_op->viewParameters(nullptr, &radius);
    session_op->viewOpacity(&opacity);
    EXPECT_EQ(radius, opened_radius);
    EXPECT_EQ(opacity, opened_opacity);
}

TEST_F(GaussianUsmWalkTest, UnsharpMaskOpensOnItsDefaultsAndSharpensWithTheValuesTyped) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(25, 10), QPoint(95, 60)));
    const GwRgb sharpened = underTheLens(area_reference::unsharpMask(gwPicture(fixture_), 5.0f, 180.0f, 2.0f));
    QString opened[3];
    chooseEffect("the Unsharp Mask dialog",
                 {uitest::effectsMenu(), QStringLiteral("&Sharpen"), QStringLiteral("&Unsharp Mask...")},
                 QStringLiteral("OK"), false, [&opened](QWidget* modal) {
                     auto* window = dynamic_cast<CUnsharpMaskDlg*>(modal);
                     ASSERT_NE(window, nullptr);
                     const int ids[] = {CUnsharpMaskDlg::ID_SHARPNESS, CUnsharpMaskDlg::ID_RADIUS,
                                        CUnsharpMaskDlg::ID_THRESHOLD};
                     for (int i = 0; i < 3; ++i) {
                         auto* edit = window->controlAs<QLineEdit>(ids[i]);
                         ASSERT_NE(edit, nullptr);
                         opened[i] = edit->text();
                     }
                     gwType(modal, CUnsharpMaskDlg::ID_SHARPNESS, QStringLiteral("180"));
                     gwType(modal, CUnsharpMaskDlg::ID_RADIUS, QStringLiteral("2"));
                     gwType(modal, CUnsharpMaskDlg::ID_THRESHOLD, QStringLiteral("5"));
                 });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(opened[0], QStringLiteral("100"));
    EXPECT_EQ(opened[1], QStringLiteral("1.5"));
    EXPECT_EQ(opened[2], QStringLiteral("25"));
    EXPECT_EQ(seen_.title, "Unsharp Mask");
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), sharpened, "usm-picture"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1);
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "usm", sharpened, "usm", 7));
}

}  // namespace
