// Trace Contours, Motion Blur and De-interlace from their menu items to the
// pixels, as a person meets them in the running program: a PNG picture
// opened through File Open, a rectangle lens drawn with the lens tool, the
// command chosen and its window answered (the level typed; the distance
// typed and the angle slid; the even field and interpolation clicked), the
// lens then showing the effect typed again; Undo and Redo through the Edit
// menu; Save As in the native format, the picture opened again and a
// forced full replay giving the same pixels.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include "app/controls/sliders.h"
#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "app/effect_dialogs/numeric_effect_dlgs.h"
#include "platform/ui/control_ids.h"
#include "engine/effects/area/motion_blur.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "support/trace_motion_reference.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CDeinterlaceDlg;
using app::effect_dialogs::CTraceContoursDlg;
using app::effect_dialogs::CMotionBlurDlg;
using uitest::EFFECT_WALK_HEIGHT;
using uitest::EFFECT_WALK_WIDTH;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

using TmRgb = uitest::EffectWalkRgb;

constexpr int TM_LEVEL = 100;
constexpr int TM_LEVEL_EDIT = 1005;
constexpr int TM_DISTANCE = 9;
constexpr int TM_ANGLE = 30;

class TraceMotionWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("trace_motion_picture.png")); }

    // The fixture as an opaque four-byte picture (alpha first).
    area_reference::Picture fixtureArgb() const {
        area_reference::Picture p{EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT, 4, {}};
        for (std::size_t i = 0; i + 2 < fixture_.size(); i += 3)
            p.px.insert(p.px.end(), {255, fixture_[i], fixture_[i + 1], fixture_[i + 2]});
        return p;
    }
    static TmRgb rgbOf(const std::vector<std::uint8_t>& argb) {
        TmRgb out;
        for (std::size_t i = 0; i + 3 < argb.size(); i += 4) out.insert(out.end(), {argb[i + 1], argb[i + 2], argb[i + 3]});
        return out;
    }
    // The lens's box, as the fill interpreter gives it.
    BBOX lensBox() {
        LENS* lens = effectWalkLens(activePicture());
        EXPECT_NE(lens, nullptr);
        BBOX box;
        if (!lens) return box;
        FILL_INTERP fill;
        fill.setShape(lens->viewRegion()->viewShape());
        fill.viewOpBBox(box);
        return box;
    }
    static void typeInto(QWidget* window, int edit_id, int value) {
        auto* edit = qobject_cast<QLineEdit*>(platform::ui::findControl(window, edit_id));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(value));
    }
    static void click(QWidget* modal, int id) {
        auto* dialog = dynamic_cast<CDeinterlaceDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* button = dialog->controlAs<QRadioButton>(id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
        EXPECT_TRUE(button->isChecked());
    }
    // Undo, redo, save, reopen and replay of a performed want.
    void afterwards(const TmRgb& want, const std::string& name, unsigned scramble) {
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, name + "-picture"));
        EXPECT_TRUE(effectWalkSame(shown(), want, name + "-shown"));
        LENS* lens = effectWalkLens(activePicture());
        ASSERT_NE(lens, nullptr);
        EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "recorded on the lens";
        ASSERT_NO_FATAL_FAILURE(undoToTheFixture(name));
        ASSERT_NO_FATAL_FAILURE(redoTo(want, name));
        ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / name, want, name, scramble));
    }
};

// The level typed: under the lens each band 0 where it lies above the level
// beside a pixel below it, else 255.
TEST_F(TraceMotionWalkTest, TraceContoursThroughItsWindowDrawsTheLevelLines) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(90, 62)));
    const TmRgb want = effectOverTheLens(
        rgbOf(trace_motion_reference::traceContours(fixtureArgb(), TM_LEVEL, true, false)));
    ASSERT_NE(want, fixture_);
    chooseEffect("the Trace Contours dialog",
                 {uitest::effectsMenu(), QStringLiteral("&Sharpen"), QStringLiteral("&Trace Contours...")},
                 QStringLiteral("OK"), false, [](QWidget* modal) {
                     auto* dialog = dynamic_cast<CTraceContoursDlg*>(modal);
                     ASSERT_NE(dialog, nullptr);
                     const CTraceContoursDlg::Field* level = dialog->field(TM_LEVEL_EDIT);
                     ASSERT_NE(level, nullptr);
                     ASSERT_NE(level->value_slider, nullptr);
                     EXPECT_EQ(level->value, 30) << "a new operation's level";
                     const int opened_at = level->value_slider->thumbPosition();
                     auto* edit = dialog->controlAs<QLineEdit>(TM_LEVEL_EDIT);
                     ASSERT_NE(edit, nullptr);
                     edit->setFocus();
                     edit->selectAll();
                     QTest::keyClicks(edit, QString::number(TM_LEVEL));
                     EXPECT_EQ(level->value, TM_LEVEL);
                     EXPECT_GT(level->value_slider->thumbPosition(), opened_at) << "the thumb follows the edit";
                 });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(seen_.title, "Trace Contours");
    expectApplyOkCancelSeen();
    afterwards(want, "trace-contours", 29);
}

// The distance typed and the angle slid: the tent of that length along the
// angle, the sums of the products typed again.
TEST_F(TraceMotionWalkTest, MotionBlurThroughItsWindowSmearsTheLens) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(25, 10), QPoint(100, 70)));
    const MOTION_BLUR_KERNEL k = MOTION_BLUR_EFFECT::makeKernel(
        MOTION_BLUR_EFFECT::makePattern(TM_DISTANCE, 0, true), TM_ANGLE, true);
    const trace_motion_reference::MotionKernel kernel{k.width, k.height, k.hotspot.x, k.hotspot.y, k.weights};
    const TmRgb want = effectOverTheLens(rgbOf(trace_motion_reference::motionBlurWholeArea(fixtureArgb(), kernel)));
    ASSERT_NE(want, fixture_);
    chooseEffect("the Motion Blur window",
                 {uitest::effectsMenu(), QStringLiteral("S&pecial"), QStringLiteral("Motion &Blur...")},
                 QStringLiteral("OK"), false, [](QWidget* modal) {
                     auto* dialog = dynamic_cast<CMotionBlurDlg*>(modal);
                     ASSERT_NE(dialog, nullptr);
                     auto* offset = dialog->controlAs<QLineEdit>(CMotionBlurDlg::ID_OFFSET);
                     auto* angle = dialog->controlAs<QLineEdit>(CMotionBlurDlg::ID_ANGLE);
                     ASSERT_NE(offset, nullptr);
                     ASSERT_NE(angle, nullptr);
                     EXPECT_EQ(offset->text(), "11");
                     EXPECT_EQ(angle->text(), "0");
                     typeInto(dialog, CMotionBlurDlg::ID_OFFSET, TM_DISTANCE);
                     typeInto(dialog, CMotionBlurDlg::ID_ANGLE, TM_ANGLE > 180 ? TM_ANGLE - 360 : TM_ANGLE);
                 });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(seen_.title, "Motion Blur");
    afterwards(want, "motion-blur", 31);
}

// The even field and interpolation clicked: the lens's box's second,
// fourth, ... rows the means of the rows around them.
TEST_F(TraceMotionWalkTest, DeInterlaceThroughItsWindowRebuildsTheEvenField) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(18, 11), QPoint(95, 66)));
    const BBOX box = lensBox();
    const area_reference::Picture rgb{EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT, 3, fixture_};
    const TmRgb want = effectOverTheLens(
        trace_motion_reference::deInterlace(rgb, box.top, box.left, box.right, box.bottom, true, true));
    ASSERT_NE(want, fixture_);
    chooseEffect("the De-interlace dialog",
                 {uitest::effectsMenu(), QStringLiteral("&Video"), QStringLiteral("&De-interlace...")},
                 QStringLiteral("OK"), false, [](QWidget* modal) {
                     auto* dialog = dynamic_cast<CDeinterlaceDlg*>(modal);
                     ASSERT_NE(dialog, nullptr);
                     auto* odd = dialog->controlAs<QRadioButton>(CDeinterlaceDlg::ID_ODD);
                     auto* duplication = dialog->controlAs<QRadioButton>(CDeinterlaceDlg::ID_DUPLICATION);
                     ASSERT_NE(odd, nullptr);
                     ASSERT_NE(duplication, nullptr);
                     EXPECT_TRUE(odd->isChecked()) << "a new operation eliminates the odd field";
                     EXPECT_TRUE(duplication->isChecked());
                     click(modal, CDeinterlaceDlg::ID_EVEN);
                     click(modal, CDeinterlaceDlg::ID_INTERPOLATION);
                     ASSERT_NE(odd, nullptr);
                     ASSERT_NE(duplication, nullptr);
                     EXPECT_FALSE(odd->isChecked());
                     EXPECT_FALSE(duplication->isChecked());
                 });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(seen_.title, "De-interlace");
    afterwards(want, "de-interlace", 37);
}

}  // namespace
