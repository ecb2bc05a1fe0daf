// Color Change, Despeckle and Find Edges from their menu items to the
// pixels, as a person meets them in the running program: a PNG picture
// opened through File Open, a rectangle lens drawn with the lens tool, the
// command chosen and its window answered (Color Change: green turned on and
// the red and green amounts typed; Despeckle: the threshold typed; Find
// Edges: the generic effect dialog's OK); under the lens the effect typed again,
// blended through the lens's coverage on its edge; Undo and Redo through the
// Edit menu; Save As in the native format, the picture opened again and a
// forced full replay give the same pixels. Choosing HSB relabels Color
// Change's channels and turns the hue.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/controls/sliders.h"
#include "app/effect_dialogs/color_change_dlg.h"
#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/color_convert.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CColorChangeDlg;
using app::effect_dialogs::CDespeckleDlg;
using uitest::EFFECT_WALK_HEIGHT;
using uitest::EFFECT_WALK_WIDTH;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

using CdRgb = uitest::EffectWalkRgb;

constexpr int CD_RED = -40, CD_GREEN = 60;
constexpr int CD_THRESHOLD = 90;
// The smoothness edit of the Despeckle dialog.
constexpr int CD_SMOOTHNESS_EDIT = 1005;
constexpr int CD_TURN = 40;

// Band k of the opaque walk picture at (x, y), the edges repeated.
int cdAt(const CdRgb& rgb, int x, int y, int k) {
    x = std::clamp(x, 0, EFFECT_WALK_WIDTH - 1);
    y = std::clamp(y, 0, EFFECT_WALK_HEIGHT - 1);
    return rgb[(static_cast<std::size_t>(y) * EFFECT_WALK_WIDTH + x) * 3 + k];
}

// Despeckle over the whole picture: a pixel whose 3 |m - b0| + 2 |m - b1| +
// 3 |m - b2| against the row below is under the threshold in every band
// takes the truncated mean of its nine.
CdRgb cdDespeckled(const CdRgb& rgb) {
    CdRgb out = rgb;
    for (int y = 0; y < EFFECT_WALK_HEIGHT; ++y)
        for (int x = 0; x < EFFECT_WALK_WIDTH; ++x) {
            bool smooth = true;
            for (int k = 0; k < 3; ++k) {
                const int m = cdAt(rgb, x, y, k);
                const int d = 3 * std::abs(m - cdAt(rgb, x - 1, y + 1, k)) + 2 * std::abs(m - cdAt(rgb, x, y + 1, k)) +
                              3 * std::abs(m - cdAt(rgb, x + 1, y + 1, k));
                smooth = smooth && d < CD_THRESHOLD;
            }
            if (!smooth) continue;
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) sum += cdAt(rgb, x + dx, y + dy, k);
                out[(static_cast<std::size_t>(y) * EFFECT_WALK_WIDTH + x) * 3 + k] = static_cast<std::uint8_t>(sum / 9);
            }
        }
    return out;
}

// Find Edges over the whole picture: 255 - (|Gx| + |Gy|), at least 0.
CdRgb cdEdges(const CdRgb& rgb) {
    CdRgb out = rgb;
    for (int y = 0; y < EFFECT_WALK_HEIGHT; ++y)
        for (int x = 0; x < EFFECT_WALK_WIDTH; ++x)
            for (int k = 0; k < 3; ++k) {
                int gx = 0, gy = 0;
                for (int d = -1; d <= 1; ++d) {
                    gx += cdAt(rgb, x + 1, y + d, k) - cdAt(rgb, x - 1, y + d, k);
                    gy += cdAt(rgb, x + d, y + 1, k) - cdAt(rgb, x + d, y - 1, k);
                }
                out[(static_cast<std::size_t>(y) * EFFECT_WALK_WIDTH + x) * 3 + k] =
                    static_cast<std::uint8_t>(std::max(255 - std::abs(gx) - std::abs(gy), 0));
            }
    return out;
}

class ColorChangeDespeckleWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("color_change_picture.png")); }

    // A whole number typed into an edit of the window.
    template <class WINDOW>
    static void typeInto(QWidget* modal, int edit_id, int value) {
        auto* window = dynamic_cast<WINDOW*>(modal);
        ASSERT_NE(window, nullptr);
        auto* edit = window->template controlAs<QLineEdit>(edit_id);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(value));
    }

    // The walk through the Edit menu, Save As and the replay.
    void undoRedoSaveReplay(const CdRgb& want, const std::string& name, unsigned step) {
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, name + "-picture"));
        EXPECT_TRUE(effectWalkSame(shown(), want, name + "-shown"));
        LENS* lens = effectWalkLens(activePicture());
        ASSERT_NE(lens, nullptr);
        EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "recorded on the lens";
        ASSERT_NO_FATAL_FAILURE(undoToTheFixture(name));
        ASSERT_NO_FATAL_FAILURE(redoTo(want, name));
        ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / name, want, name, step));
    }
};

TEST_F(ColorChangeDespeckleWalkTest, ColorChangeThroughItsDialog) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(90, 62)));
    const CdRgb want = effectUnderTheLens([](unsigned v, int k) {
        if (k == 2) return v;
        const float f = 1.0f + static_cast<float>(k == 0 ? CD_RED : CD_GREEN) * 0.01f;
        return static_cast<unsigned>(std::clamp(static_cast<int>(static_cast<float>(v) * f), 0, 255));
    });
    ASSERT_NE(want, fixture_);
    chooseEffect("the Color Change dialog",
                 {uitest::effectsMenu(), uitest::colorCorrectionMenu(), QStringLiteral("Co&lor Change...")},
                 QStringLiteral("OK"), false, [](QWidget* modal) {
                     auto* dialog = dynamic_cast<CColorChangeDlg*>(modal);
                     ASSERT_NE(dialog, nullptr);
                     auto* red = dialog->controlAs<QCheckBox>(CColorChangeDlg::ID_ENABLED[0]);
                     auto* green = dialog->controlAs<QCheckBox>(CColorChangeDlg::ID_ENABLED[1]);
                     CValueSlider* slider = dialog->slider(0);
                     ASSERT_NE(red, nullptr);
                     ASSERT_NE(green, nullptr);
                     ASSERT_NE(slider, nullptr);
                     EXPECT_TRUE(red->isChecked()) << "a new effect changes red";
                     EXPECT_FALSE(green->isChecked());
                     EXPECT_EQ(slider->GetPos(), 50) << "by 50 %";
                     EXPECT_EQ(red->text(), "R");
                     QTest::mouseClick(green, Qt::LeftButton, Qt::NoModifier, green->rect().center());
                     EXPECT_TRUE(green->isChecked());
                     typeInto<CColorChangeDlg>(modal, CColorChangeDlg::ID_VALUES[0], CD_RED);
                     EXPECT_EQ(slider->GetPos(), CD_RED) << "the slider follows the edit";
                     typeInto<CColorChangeDlg>(modal, CColorChangeDlg::ID_VALUES[1], CD_GREEN);
                 });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(seen_.title, "Color Change");
    expectApplyOkCancelSeen();
    undoRedoSaveReplay(want, "color_change", 29);
}

// HSB chosen: the channels relabelled; the hue turned by the degrees typed
// (saturation and brightness left off), through the engine's HSV bytes.
TEST_F(ColorChangeDespeckleWalkTest, ColorChangeTurnsTheHueInHsb) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(90, 62)));
    CdRgb turned = fixture_;
    for (std::size_t p = 0; p + 2 < turned.size(); p += 3) {
        const std::uint8_t argb[4] = {255, fixture_[p], fixture_[p + 1], fixture_[p + 2]};
        std::uint8_t hsv[4] = {255, 0, 0, 0};
        rgba8ToHsva8(argb, hsv);
        int d = hsv[1] * 359 / 255 + CD_TURN;
        if (d > 360) d -= 360;
        hsv[1] = static_cast<std::uint8_t>(d * 255 / 360);
        std::uint8_t back[4] = {255, 0, 0, 0};
        hsva8ToRgba8(hsv, back);
        for (int k = 0; k < 3; ++k) turned[p + static_cast<std::size_t>(k)] = back[k + 1];
    }
    const CdRgb want = effectOverTheLens(turned);
    ASSERT_NE(want, fixture_);
    chooseEffect("the Color Change dialog",
                 {uitest::effectsMenu(), uitest::colorCorrectionMenu(), QStringLiteral("Co&lor Change...")},
                 QStringLiteral("OK"), false, [](QWidget* modal) {
                     auto* dialog = dynamic_cast<CColorChangeDlg*>(modal);
                     ASSERT_NE(dialog, nullptr);
                     auto* list = dialog->controlAs<QComboBox>(CColorChangeDlg::ID_MODE);
                     ASSERT_NE(list, nullptr);
                     list->setFocus();
                     QTest::keyClick(list, Qt::Key_End);
                     EXPECT_EQ(dialog->mode(), 14);
                     auto* hue = dialog->controlAs<QCheckBox>(CColorChangeDlg::ID_ENABLED[0]);
                     ASSERT_NE(hue, nullptr);
                     EXPECT_EQ(hue->text(), "H");
                     typeInto<CColorChangeDlg>(modal, CColorChangeDlg::ID_VALUES[0], CD_TURN);
                 });
    ASSERT_FALSE(HasFatalFailure());
    undoRedoSaveReplay(want, "color_change_hsb", 41);
}

TEST_F(ColorChangeDespeckleWalkTest, DespeckleThroughItsWindow) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(15, 10), QPoint(95, 70)));
    const CdRgb want = effectOverTheLens(cdDespeckled(fixture_));
    ASSERT_NE(want, fixture_);
    chooseEffect("the Despeckle dialog", {uitest::effectsMenu(), QStringLiteral("S&mooth"), QStringLiteral("&Despeckle...")},
                 QStringLiteral("OK"), false, [](QWidget* modal) {
                     auto* dialog = dynamic_cast<CDespeckleDlg*>(modal);
                     ASSERT_NE(dialog, nullptr);
                     const CDespeckleDlg::Field* smoothness = dialog->field(CD_SMOOTHNESS_EDIT);
                     ASSERT_NE(smoothness, nullptr);
                     ASSERT_NE(smoothness->value_slider, nullptr);
                     EXPECT_EQ(smoothness->value, 50) << "a new despeckle's threshold";
                     const int opened_at = smoothness->value_slider->thumbPosition();
                     typeInto<CDespeckleDlg>(modal, CD_SMOOTHNESS_EDIT, CD_THRESHOLD);
                     EXPECT_EQ(smoothness->value, CD_THRESHOLD);
                     EXPECT_GT(smoothness->value_slider->thumbPosition(), opened_at) << "the thumb follows the edit";
                 });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(seen_.title, "Despeckle");
    expectApplyOkCancelSeen();
    undoRedoSaveReplay(want, "despeckle", 31);
}

TEST_F(ColorChangeDespeckleWalkTest, FindEdgesThroughTheGenericEffectDialog) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(25, 12), QPoint(100, 66)));
    const CdRgb want = effectOverTheLens(cdEdges(fixture_));
    ASSERT_NE(want, fixture_);
    chooseGenericEffect("the Find Edges dialog",
                        {uitest::effectsMenu(), QStringLiteral("&Sharpen"), QStringLiteral("&Find Edges...")},
                        QStringLiteral("OK"), false);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(seen_.title, "Find Edges");
    expectApplyOkCancelSeen();
    undoRedoSaveReplay(want, "find_edges", 37);
}

}  // namespace
