// The numeric effect dialogs and the Tone Cast and Histogram dialogs, each
// opened from its command in a real view on a picture:
//  - one table over the ten numeric dialogs: what the dialog opens on, what
//    is typed or clicked, what the operation holds after OK (Maximum's 40
//    held at 31 and refused at OK, Motion Blur's -90 stored as 270 and shown
//    again, its held spin rendering only on release, Posterize's values kept
//    per model, Pointillize's background from the session);
//  - Tone Cast: the fresh diagonal filled grey (golden grab), knots added
//    where clicked and refused past sixteen or at an existing x, delete mode
//    and SHIFT, a drag held a pixel from its neighbours, "Red" filled red,
//    and the record the operation gets equal to the editor's field by field;
//  - End Points: a fresh operation on RGB, the white pipette over a window
//    of a known colour, Black Point disabling the white edits; CMYK's four
//    rows in percent with white-first pairs, grey's one row;
//  - Selective Color: a fresh operation, an entry per ink, Custom's
//    controls, the group and tolerance reaching the operation by
//    themselves, a one-sided ink, reopening and Reset;
//  - Histogram: the fresh diagonal (golden grab), the transfer curve's step,
//    steep gamma and the gamma-0 limit, "Red" with its own levels, a picture
//    in percent, no picture as RGB.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/controls/controls_fixture.h"
#include "app/controls/spin_unit.h"
#include "app/controls/color_swatches.h"
#include "app/dialogs/angle_dial.h"
#include "app/document/picture_doc.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/end_points_dlg.h"
#include "app/effect_dialogs/histogram_dlg.h"
#include "app/effect_dialogs/numeric_effect_dlgs.h"
#include "app/effect_dialogs/selective_color_dlg.h"
#include "app/effect_dialogs/tone_cast_dlg.h"
#include "app/shell/message_services.h"
#include "app/view/view_effect_commands.h"
#include "app/view/vitrel_view.h"
#include "engine/effects/area/blur_sharpen_ops.h"
#include "engine/effects/area/mosaic.h"
#include "engine/effects/area/motion_blur.h"
#include "engine/effects/area/neighbor_filters.h"
#include "engine/effects/area/photo_grain.h"
#include "engine/effects/area/pointillize.h"
#include "engine/effects/tonal/contrast_map.h"
#include "engine/effects/tonal/end_points.h"
#include "engine/effects/tonal/posterize.h"
#include "engine/effects/tonal/selective_color.h"
#include "engine/effects/tonal/tone_cast.h"
#include "engine/effects/warp/magnify_op.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/control_ids.h"
#include "support/ui/picture_file_view_test.h"
#include "support/ui/ui_test.h"

using namespace app::effect_dialogs;
using app::document::CVitrelDoc;
using app::view::CVitrelView;

namespace {

// The fixture drives effect dialogs through their real commands. runDialog starts a command, waits
// from a timer until its modal dialog is up, hands it to the caller's function and then presses
// OK. The helpers type and click as a user would, text reads an edit field, and op reads the
// cached operation behind the dialog, so a test can compare both sides while the dialog is still
// open as well as after it has closed.
class TonalNumericDlgsTest : public PictureFileViewTest {
protected:
    TonalNumericDlgsTest() : PictureFileViewTest("tonal.vtl", 47) { effect_commands_ = true; }
    // The result of one command. The dialog name stays empty when no effect dialog came up, so
    // comparing it with the expected class also proves that the dialog opened.
    struct Run {
        std::string dialog;
        bool refused = false;
        // Filled only when OK was refused; after an accepted OK it stays empty.
        std::vector<controlstest::ShownBox> boxes;
    };
    // Runs command id; act runs in the dialog it opens, then OK (and Cancel
    // when OK was refused, its boxes recorded).
    Run runDialog(int id, const std::function<void(CEffectDlg&)>& act) {
        Run run;
        // The command does not return while its modal dialog is open, so the test has to act from
        // inside the dialog's event loop. A zero-interval timer fires there as soon as events are
        // processed. It is declared after run, so it is destroyed first and cannot fire into a
        // dead result.
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Another kind of modal widget, such as a message box, fails the cast and is left to
            // itself.
            auto* dialog = dynamic_cast<CEffectDlg*>(QApplication::activeModalWidget());
            // The timer keeps ticking while act or the wait below processes events. The name
            // already recorded makes those nested ticks return, so act runs once for a command.
            if (!dialog || !dialog->isVisible() || !run.dialog.empty()) return;
            // Set before act is called, because this name is what stops a nested tick from
            // entering again.
            run.dialog = dialog->GetClassName();
            act(*dialog);
            // Created after act, so it covers only the boxes raised by OK and not those of the
            // caller's own steps.
            controlstest::BoxRecorder boxes(dialog);
            dialog->command(platform::ui::ID_OK);
            // A dialog that accepts OK has closed by now; one still visible has refused its
            // values.
            if (dialog->isVisible()) {
                run.refused = true;
                // Lets pending events run for a moment, so that the refusal's box can be shown and
                // recorded before the list is read.
                QTest::qWait(20);
                run.boxes = boxes.boxes();
                // The refused dialog must still be closed, or the command below would never return
                // and the test would hang.
                dialog->command(platform::ui::ID_CANCEL);
            }
        });
        watch.start();
        // Blocks until the dialog has closed. By then the timer's function has filled run.
        platform::ui::runAbsorbingUserException([&] { target_.runCommand(id); });
        return run;
    }
    static void type(CEffectDlg& dialog, int id, const QString& text) {
        auto* edit = dialog.controlAs<QLineEdit>(id);
        // An ASSERT leaves only this helper; the calling function goes on, with the failure
        // recorded.
        ASSERT_NE(edit, nullptr) << id;
        edit->setFocus();
        // With the old text selected the first key replaces it. The keys arrive one by one, so the
        // dialog sees the values in between too: "40" passes through "4".
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static void click(CEffectDlg& dialog, int id) {
        auto* button = dialog.controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        // The point lies near the left edge at half height, where a radio button or check box has
        // its indicator. The centre of a wide control may fall beyond its label, where Qt does not
        // count the click.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
    }
    static std::string text(CEffectDlg& dialog, int id) {
        auto* edit = dialog.controlAs<QLineEdit>(id);
        // A missing field gives a text no test expects, so the comparison fails instead of a null
        // pointer being read.
        return edit ? edit->text().toStdString() : std::string("<none>");
    }
    template <class OP>
    static OP* op(const char* getter) {
        // Gives null when the object behind the getter is of another class than OP.
        return dynamic_cast<OP*>(viewCachedObject(getter));
    }

};

// One row of the table. The steps run as before, dialog with act, OK, then after; before and act's
// partner after are skipped when empty, while act is called for each row.
struct TnCase {
    const char* what;
    int command;
    const char* dialog;
    std::function<void()> before;          // on the session's operation
    std::function<void(CEffectDlg&)> act;  // in the dialog, then OK
    std::function<void()> after;           // the operation after OK
    bool refused = false;                  // OK refused (then Cancel)
};

TEST_F(TonalNumericDlgsTest, EachNumericDialogOpensOnItsOperationAndHandsItBack) {
    // Captured by reference in the Pointillize row, so it has to live until the loop over the
    // table has ended.
    RGB_COLOR blue;
    blue.setRGB(0.0f, 0.0f, 1.0f);
    // The rows run in this order against operations that outlive a single dialog. The second
    // Motion Blur row depends on it: it expects the angle and pattern that the first one left
    // behind.
    const TnCase cases[] = {
        {"maximum 40 stays typed, renders 31 and OK names 2..31", 32959, "CMaximumDlg", nullptr,
         [](CEffectDlg& d) {
             EXPECT_EQ(text(d, 1005), "3");
             type(d, 1005, "40");
             EXPECT_EQ(text(d, 1005), "40") << "the text stays as typed";
             long size = 0;
             // The operation is read while the dialog is still open. The value typed has already
             // reached it for the preview, so the bound can be checked before OK.
             op<MAXIMUM_OP>("MaximumOp")->viewParameters(nullptr, &size);
             EXPECT_EQ(size, 31) << "the preview renders the bound";
         },
         [] {
             long size = 0;
             op<MAXIMUM_OP>("MaximumOp")->viewParameters(nullptr, &size);
             // The operation held 31 during the preview. Finding 3 here shows that Cancel restored
             // the old value rather than merely closing the dialog.
             EXPECT_EQ(size, 3) << "Cancel gives the opening value back";
         },
         true},
        {"median 5 and minimum 7", 32960, "CMedianDlg", nullptr, [](CEffectDlg& d) { type(d, 1005, "5"); },
         [] {
             long size = 0;
             op<MEDIAN_OP>("MedianOp")->viewParameters(nullptr, &size);
             EXPECT_EQ(size, 5);
         }},
        {"minimum 7", 32961, "CMinimumDlg", nullptr, [](CEffectDlg& d) { type(d, 1005, "7"); },
         [] {
             long size = 0;
             op<MINIMUM_OP>("MinimumOp")->viewParameters(nullptr, &size);
             EXPECT_EQ(size, 7);
         }},
        {"mosaic 9", 32962, "CMosaicDlg", nullptr,
         [](CEffectDlg& d) {
             EXPECT_EQ(text(d, 1005), "3");
             type(d, 1005, "9");
         },
         [] { EXPECT_EQ(op<MOSAIC_OP>("MosaicOp")->viewTileSize(), 9); }},
        {"magnify 4", 32958, "CMagnifyDlg", nullptr,
         [](CEffectDlg& d) {
             EXPECT_EQ(text(d, 1005), "2");
             type(d, 1005, "4");
         },
         [] { EXPECT_EQ(op<MAGNIFY_OP>("MagnifyOp")->viewFactor(), 4); }},
        {"photo grain opens on 8 levels and grain 3", 32956, "CPhotoGrainDlg", nullptr,
         [](CEffectDlg& d) {
             EXPECT_EQ(text(d, 1005), "8");
             EXPECT_EQ(text(d, 1010), "3");
             type(d, 1005, "20");
             type(d, 1010, "7");
         },
         [] {
             std::int32_t grain = 0, levels = 0;
             // The operation gives grain first and levels second, the reverse of the order in
             // which the dialog's two fields are typed above: 20 is levels and 7 is grain.
             op<PHOTOGRAIN_OP>("PhotograinOp")->viewParameters(nullptr, &grain, &levels);
             EXPECT_EQ(grain, 7);
             EXPECT_EQ(levels, 20);
         }},
        {"pointillize takes the session's background", 32957, "CPointillizeDlg",
         [&blue] { theSession->setBackgroundColor(&blue); },
         [](CEffectDlg& d) {
             EXPECT_EQ(text(d, CPointillizeDlg::ID_DENSITY), "100");
             EXPECT_EQ(text(d, CPointillizeDlg::ID_VARIANCE), "10");
             EXPECT_EQ(text(d, CPointillizeDlg::ID_SIZE), "3");
             ASSERT_NE(dynamic_cast<CPointillizeDlg&>(d).backgroundSwatch(), nullptr);
             EXPECT_EQ(dynamic_cast<CPointillizeDlg&>(d).backgroundSwatch()->shownColor(), 0xFF0000u)
                 << "the swatch shows blue (0x00BBGGRR)";
             click(d, CPointillizeDlg::ID_OVERLAP);
             type(d, CPointillizeDlg::ID_SIZE, "12");
         },
         [] {
             std::int32_t size = 0;
             COLOR* background = nullptr;
             std::uint8_t overlap = 0;
             // Null is passed for the outputs this row does not look at.
             op<POINTILLIZE_OP>("PointillizeOp")->viewParameters(nullptr, &size, nullptr, nullptr, &background, &overlap);
             EXPECT_EQ(size, 12);
             EXPECT_EQ(overlap, 1);
             ASSERT_NE(background, nullptr);
             // The start value 9 lies outside the 0 to 1 range of a component, so a getRGB that
             // wrote nothing would fail the checks on red and blue.
             float r = 9, g = 9, b = 9;
             background->getRGB(&r, &g, &b);
             EXPECT_EQ(r, 0.0f);
             EXPECT_EQ(b, 1.0f);
         }},
        {"posterize RGB to HSB and back keeps the typed values", 32971, "CPosterizeDlg", nullptr,
         [](CEffectDlg& d) {
             auto& p = dynamic_cast<CPosterizeDlg&>(d);
             EXPECT_EQ(text(d, 1005), "4");
             // Three different values, so that a mix-up between the fields would show when they
             // come back.
             type(d, 1005, "10");
             type(d, 1010, "20");
             type(d, 1029, "30");
             auto* combo = d.controlAs<QComboBox>(CPosterizeDlg::ID_MODEL);
             ASSERT_NE(combo, nullptr);
             // The model is switched by a direct call; the combo box above is only checked to
             // exist.
             p.SwitchModel(CPosterizeDlg::MODEL_HSB);
             // The HSB fields show their own values, 3 and 2, not the 10 and 20 just typed for
             // RGB.
             EXPECT_EQ(text(d, 1005), "3");
             EXPECT_EQ(text(d, 1010), "2");
             ASSERT_NE(d.controlAs<QLabel>(1276), nullptr);
             EXPECT_EQ(d.controlAs<QLabel>(1276)->text(), "H");
             // The limits change with the model: the first field is now a hue in degrees, up to
             // 359, and the second a percentage.
             EXPECT_EQ(p.field(1005)->max, 359);
             EXPECT_EQ(p.field(1010)->max, 100);
             type(d, 1005, "300");
             std::int32_t model = 0, a = 0, b = 0, c = 0;
             // Read before switching back, since the operation holds one model and its three
             // levels at a time: here HSB with the hue at 300.
             op<POSTERIZE_OP>("PosterizeOp")->viewColorLevels(nullptr, &model, &a, &b, &c);
             EXPECT_EQ(model, CPosterizeDlg::MODEL_HSB);
             EXPECT_EQ(a, 300);
             p.SwitchModel(CPosterizeDlg::MODEL_RGB);
             // The RGB values typed before the switch return, and the 300 typed under HSB does not
             // spill into the first field.
             EXPECT_EQ(text(d, 1005), "10");
             EXPECT_EQ(text(d, 1010), "20");
             EXPECT_EQ(text(d, 1029), "30");
             EXPECT_EQ(d.controlAs<QLabel>(1276)->text(), "R");
         },
         [] {
             std::int32_t model = 0, a = 0, b = 0, c = 0;
             op<POSTERIZE_OP>("PosterizeOp")->viewColorLevels(nullptr, &model, &a, &b, &c);
             EXPECT_EQ(model, CPosterizeDlg::MODEL_RGB);
             // The operation ends on the values of the model shown at OK, so the 300 it held for a
             // while under HSB is gone.
             EXPECT_EQ(a, 10);
             EXPECT_EQ(b, 20);
             EXPECT_EQ(c, 30);
         }},
        {"motion blur -90 is stored as 270", 32963, "CMotionBlurDlg", nullptr,
         [](CEffectDlg& d) {
             EXPECT_EQ(text(d, CMotionBlurDlg::ID_ANGLE), "0");
             EXPECT_EQ(text(d, CMotionBlurDlg::ID_OFFSET), "11");
             EXPECT_TRUE(d.controlAs<QRadioButton>(CMotionBlurDlg::ID_DECREASING)->isChecked());
             EXPECT_TRUE(d.controlAs<QRadioButton>(CMotionBlurDlg::ID_NON_DIRECTIONAL)->isChecked());
             type(d, CMotionBlurDlg::ID_ANGLE, "-90");
             ASSERT_NE(dynamic_cast<CMotionBlurDlg&>(d).dial(), nullptr);
             // The dial keeps the signed angle as typed. Only the operation stores it in the
             // positive range: -90 + 360 = 270.
             EXPECT_EQ(dynamic_cast<CMotionBlurDlg&>(d).dial()->GetAngle(), -90.0f);
             click(d, CMotionBlurDlg::ID_UNIFORM);
         },
         [] {
             long distance = 0, angle = 0;
             Boolean pattern = FALSE, centred = FALSE;
             op<MOTION_BLUR_OP>("MotionBlurOp")->viewParameters(nullptr, &distance, &angle, &pattern, &centred);
             EXPECT_EQ(angle, 270);
             EXPECT_EQ(distance, 11);
             EXPECT_EQ(pattern, TRUE);
             EXPECT_EQ(centred, TRUE);
         }},
        {"motion blur reopens at -90; a held spin renders on its release", 32963, "CMotionBlurDlg", nullptr,
         [](CEffectDlg& d) {
             // The way back from the stored angle: 270 - 360 = -90, so the user sees the number
             // that was typed.
             EXPECT_EQ(text(d, CMotionBlurDlg::ID_ANGLE), "-90");
             EXPECT_TRUE(d.controlAs<QRadioButton>(CMotionBlurDlg::ID_UNIFORM)->isChecked());
             auto* spin = dynamic_cast<CNotifySpinButton*>(platform::ui::findControl(&d, CMotionBlurDlg::ID_ANGLE_SPIN));
             ASSERT_NE(spin, nullptr);
             // Taken before the press, so both the absence of a render during the hold and the
             // render at the release are measured from the same count.
             const int before = d.previewPair().renderCount();
             // One pixel below the top edge, which is in the upper of the two arrows, so the press
             // steps upwards.
             const QPoint up(spin->width() / 2, 1);
             QTest::mousePress(spin, Qt::LeftButton, Qt::NoModifier, up);
             EXPECT_TRUE(dynamic_cast<CMotionBlurDlg&>(d).isPressing());
             EXPECT_EQ(text(d, CMotionBlurDlg::ID_ANGLE), "-89") << "the spin stepped the angle";
             EXPECT_EQ(d.previewPair().renderCount(), before) << "no render while the spin is held";
             QTest::mouseRelease(spin, Qt::LeftButton, Qt::NoModifier, up);
             // Only asks that the count has grown; the number of renders a release causes is left
             // open.
             EXPECT_GT(d.previewPair().renderCount(), before) << "rendered on the release";
         },
         [] {
             long angle = 0;
             op<MOTION_BLUR_OP>("MotionBlurOp")->viewParameters(nullptr, nullptr, &angle, nullptr, nullptr);
             // The single step took the angle from -90 to -89, which is stored as -89 + 360 = 271.
             EXPECT_EQ(angle, 271);
         }},
        {"sharpen more", 32981, "CSharpenDlg", nullptr,
         [](CEffectDlg& d) {
             EXPECT_TRUE(d.controlAs<QRadioButton>(CSharpenDlg::ID_SHARPEN)->isChecked());
             click(d, CSharpenDlg::ID_SHARPEN_MORE);
         },
         [] { EXPECT_EQ(op<SHARPEN_OP>("SharpenOp")->viewMode(), 2); }},
    };
    for (const TnCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) c.before();
        // Stops the table if a preparation step failed, since the dialog would then open on a
        // state the row does not describe.
        ASSERT_NO_FAILURE();
        const Run run = runDialog(c.command, c.act);
        EXPECT_EQ(run.dialog, c.dialog);
        EXPECT_EQ(run.refused, c.refused);
        if (c.refused) {
            // The box is indexed next, so an empty list has to end the test here.
            ASSERT_FALSE(run.boxes.empty());
            EXPECT_EQ(run.boxes[0].id, CEffectDlg::MSG_OUT_OF_RANGE);
            // Both bounds must be named in the text. "31" contains no 2, so this search cannot be
            // satisfied by the upper bound alone.
            EXPECT_NE(run.boxes[0].text.find("2"), std::string::npos) << run.boxes[0].text;
            EXPECT_NE(run.boxes[0].text.find("31"), std::string::npos) << run.boxes[0].text;
        }
        // Runs for a refused row as well, which is how the value after Cancel gets checked.
        if (c.after) c.after();
        // Keeps an error left by one row from being seen by the next one.
        clearError();
    }
    // Messages gathered during the test are reported as failures, so an unexpected one is not lost
    // even when the values came out right.
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

// ----- Tone Cast

// A press (and its release) on the editor at the square's point p.
void tnPress(CToneCastDlg& d, QPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    // p is given in pixels from the square's top left corner with y downwards, while the events go
    // to the dialog and need its coordinates.
    const QPoint at = d.squareRect().topLeft() + p;
    QTest::mousePress(&d, Qt::LeftButton, keys, at);
    QTest::mouseRelease(&d, Qt::LeftButton, keys, at);
}

// Presses at one point, makes a single move and releases at the other. With no steps in between,
// the pointer jumps straight past neighbouring knots, which is the hard case for holding a knot in
// place.
void tnDrag(CToneCastDlg& d, QPoint from, QPoint to) {
    const QPoint a = d.squareRect().topLeft() + from, b = d.squareRect().topLeft() + to;
    QTest::mousePress(&d, Qt::LeftButton, Qt::NoModifier, a);
    // A move event names no button as its cause, but must list the left one as held to count as a
    // drag. It is sent straight to the dialog, so the target point may lie outside the square.
    QMouseEvent move(QEvent::MouseMove, QPointF(b), QPointF(d.mapToGlobal(b)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&d, &move);
    QTest::mouseRelease(&d, Qt::LeftButton, Qt::NoModifier, b);
}

// The operation's record compared with the editor's, field by field.
void tnExpectSameRecord(const TONE_CAST_PARAMS& got, const TONE_CAST_PARAMS& want, int channel) {
    // The channel is compared with the caller's number, not with the field in the editor's record.
    EXPECT_EQ(got.channel, channel);
    for (int k = 0; k < TONE_CAST_CURVES; ++k) {
        const ToneCastChannelSpec& g = got.channel_curve[k];
        const ToneCastChannelSpec& w = want.channel_curve[k];
        EXPECT_EQ(g.mode, w.mode) << k;
        // Has to stop on a mismatch, since the loop below reads both curves up to this count.
        // Entries beyond the count are not compared.
        ASSERT_EQ(g.num_pts, w.num_pts) << k;
        for (std::uint32_t i = 0; i < w.num_pts; ++i) {
            EXPECT_EQ(g.x[i], w.x[i]) << k << " " << i;
            EXPECT_EQ(g.y[i], w.y[i]) << k << " " << i;
        }
    }
}

TEST_F(TonalNumericDlgsTest, TheToneCastEditorAddsDragsAndRemovesKnots) {
    const Run run = runDialog(32976, [](CEffectDlg& dlg) {
        // A cast to a reference throws when the dialog is of another class, so no null check is
        // needed here.
        auto& d = dynamic_cast<CToneCastDlg&>(dlg);
        CToneCurveCtrl* e = d.editor();
        ASSERT_NE(e, nullptr);
        ASSERT_NE(d.channelPicker(), nullptr);
        EXPECT_EQ(d.channel(), 0);
        EXPECT_EQ(e->record().channel_curve[0].num_pts, 2u);
        const int w = static_cast<int>(e->width());
        // Square and curve have the same width in pixels, so one pixel is 1/w of the curve's
        // range. The exact comparisons below rest on this.
        EXPECT_EQ(w, d.squareRect().width());
        // The fresh diagonal, filled grey.
        const QImage fresh = e->render();
        EXPECT_TRUE(uitest::matchesGolden(fresh.convertToFormat(QImage::Format_RGBA8888), "tone_cast_fresh", 0));
        // Close to the bottom at half width, well below the line that passes through the middle of
        // the square.
        EXPECT_EQ(fresh.pixelColor(2 + w / 2, 2 + w - 3), QColor(128, 128, 128)) << "under the diagonal";
        // At a quarter of the width the diagonal runs a quarter above the bottom. This point is
        // only an eighth below the top, so it lies clearly over the line.
        EXPECT_NE(fresh.pixelColor(2 + w / 4, 2 + w / 8), QColor(128, 128, 128)) << "above it";

        // A click off the line adds a knot at the point.
        tnPress(d, QPoint(30, 40));
        ASSERT_EQ(e->record().channel_curve[0].num_pts, 3u);
        EXPECT_EQ(e->record().channel_curve[0].x[1], 30.0f / static_cast<float>(w));
        // Rows count downwards and the curve's values upwards, so the row is flipped: row 40
        // becomes (w - 40) / w.
        EXPECT_EQ(e->record().channel_curve[0].y[1], static_cast<float>(w - 40) / static_cast<float>(w));
        // At the x of an existing knot: refused (the knot's box is missed
        // by going far above or below it).
        tnPress(d, QPoint(30, 40 + 30));
        EXPECT_EQ(e->record().channel_curve[0].num_pts, 3u) << "a second knot at x 30 refused";
        // Up to sixteen.
        for (int k = 0; k < 20; ++k) tnPress(d, QPoint(40 + 5 * k, 10 + (k % 2) * 60));
        // Three knots were there, so thirteen of the twenty clicks fit. The clicks run from x 40
        // to 135 in steps of 5, so none is refused merely for sharing an x with another knot.
        EXPECT_EQ(e->record().channel_curve[0].num_pts, 16u) << "a seventeenth refused";

        // Delete mode keeps the end knots, removes the others.
        click(d, CToneCastDlg::ID_DELETE);
        EXPECT_TRUE(d.deleteMode());
        tnPress(d, e->knotPoint(0));
        // With sixteen knots the last index is 15.
        tnPress(d, e->knotPoint(15));
        EXPECT_EQ(e->record().channel_curve[0].num_pts, 16u) << "the end knots stay";
        // Removes the first inner knot, the one placed at x 30. The knots after it move down by
        // one, so index 1 is now the one from x 40.
        tnPress(d, e->knotPoint(1));
        EXPECT_EQ(e->record().channel_curve[0].num_pts, 15u);
        // SHIFT with delete mode on: the normal behaviour, a knot added.
        const float x1 = e->record().channel_curve[0].x[1];
        // Ten pixels left of that knot is about x 30, the place just freed, so the click cannot be
        // refused for an occupied x. The count of fifteen leaves room for one more.
        tnPress(d, QPoint(static_cast<int>(x1 * w) - 10, 100), Qt::ShiftModifier);
        EXPECT_EQ(e->record().channel_curve[0].num_pts, 16u);
        click(d, CToneCastDlg::ID_DELETE);
        EXPECT_FALSE(d.deleteMode());

        // Default: the identity curves again.
        click(d, CToneCastDlg::ID_DEFAULT);
        EXPECT_EQ(e->record().channel_curve[0].num_pts, 2u);
        // A knot dragged past its neighbour stays a pixel from it.
        tnPress(d, QPoint(60, 60));
        ASSERT_EQ(e->record().channel_curve[0].num_pts, 3u);
        // The target is beyond the right and top edges. The right neighbour is the end knot at x
        // 1, so the knot stops one pixel short of it, at 1 - 1/w.
        tnDrag(d, e->knotPoint(1), QPoint(w + 20, -10));
        EXPECT_EQ(e->record().channel_curve[0].x[1], 1.0f - 1.0f / static_cast<float>(w));
        EXPECT_EQ(e->record().channel_curve[0].y[1], 1.0f) << "the pointer held in the square";
        // The knot's place is asked for again because the first drag moved it. Going left it meets
        // the end knot at x 0 and stops at 1/w.
        tnDrag(d, e->knotPoint(1), QPoint(-30, 80));
        EXPECT_EQ(e->record().channel_curve[0].x[1], 1.0f / static_cast<float>(w));

        // "Red": its own curve, filled red; a knot there leaves "All" alone.
        d.channelPicker()->SetCurSel(1);
        d.channelPicker()->button()->click();
        EXPECT_EQ(d.channel(), 1);
        tnPress(d, QPoint(w / 2, w / 4));
        EXPECT_EQ(e->record().channel_curve[1].num_pts, 3u);
        // "All" had three knots since the drag test and still has three, so the click went only to
        // the curve shown.
        EXPECT_EQ(e->record().channel_curve[0].num_pts, 3u);
        const QImage red = e->render();
        // The same point that was grey for "All". The new knot lies above the middle, so this
        // pixel is still under the curve.
        EXPECT_EQ(red.pixelColor(2 + w / 2, 2 + w - 3), QColor(255, 0, 0));
        // The smooth toggle turns the shown curve smooth.
        click(d, CToneCastDlg::ID_SMOOTH);
        EXPECT_TRUE(d.smooth());
        EXPECT_EQ(e->record().channel_curve[1].mode, 1);

        // Compared while the dialog is open, so the edits must have reached the operation as they
        // were made and not only at OK.
        TONE_CAST_PARAMS got;
        op<TONE_CAST_OP>("ToneCastOp")->viewParams(nullptr, &got);
        tnExpectSameRecord(got, e->record(), 1);
    });
    EXPECT_EQ(run.dialog, "CToneCastDlg");
    EXPECT_FALSE(run.refused);
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

// ----- Histogram

TEST_F(TonalNumericDlgsTest, TheHistogramDialogShowsItsLevelsAndCurve) {
    // The transfer curve: a straight ramp at gamma 0, a vertical step where
    // the input levels meet, a steep bend at gamma 100, the limit at -100.
    const auto ramp = CHistogramDlg::transferCurve(0, 255, 0, 255, 0, 255);
    // The curve stores for each column a row counted from the top, so a low output has a high
    // number: column 0 is at row 110 and column 109 at row 1.
    for (int x = 0; x < CHistogramDlg::COLUMNS; ++x) EXPECT_EQ(ramp[static_cast<std::size_t>(x)], 110 - x) << x;
    const auto step = CHistogramDlg::transferCurve(128, 128, 0, 255, 0, 255);
    EXPECT_EQ(step[54], 110);
    // The input level 128 of 255 falls at 128 / 255 * 110, about 55.2, so the columns up to 54
    // stay at the bottom and column 55 is at the top.
    EXPECT_EQ(step[55], 1) << "one column from the bottom row to the top";
    const auto steep = CHistogramDlg::transferCurve(0, 255, 0, 255, 100, 255);
    // A row below 30 means that the curve has climbed more than 80 of its 110 rows within the
    // first five columns.
    EXPECT_LT(steep[5], 110 - 80) << "gamma 11 rises at once";
    const auto limit = CHistogramDlg::transferCurve(0, 255, 0, 255, -100, 255);
    EXPECT_EQ(limit[108], 110);
    // At the limit the curve stays at the bottom up to column 108 and only reaches the top in the
    // last one.
    EXPECT_EQ(limit[109], 1);
    // The field's number maps to gamma with two slopes that meet at gamma 1, shown as 0. Above it
    // a unit of gamma is ten steps: (11 - 1) * 10 = 100. Below it a unit is a hundred steps: 0
    // gives -100, and -50 gives 1 - 0.5 = 0.5.
    EXPECT_EQ(CHistogramDlg::gammaToInt(11.0f), 100);
    EXPECT_EQ(CHistogramDlg::gammaToInt(0.0f), -100);
    EXPECT_EQ(CHistogramDlg::intToGamma(-50), 0.5f);

    // The red level set stored beforehand.
    CONTRAST_MAP_PARAMS record;
    // The whole record is read first, so that writing it back changes the red set alone and keeps
    // the others.
    op<CONTRAST_MAP_OP>("ContrastMapOp")->viewParams(nullptr, &record);
    // In the dialog's units this is 0.2 * 255 = 51 and 0.8 * 255 = 204 for the inputs, gamma 2 as
    // (2 - 1) * 10 = 10, and an output low of 0.1 * 255 = 25.5, shown as 25.
    record.sets[1] = {0.2f, 0.8f, 2.0f, 0.1f, 0.9f};
    op<CONTRAST_MAP_OP>("ContrastMapOp")->setParams(record);
    const Run run = runDialog(32974, [](CEffectDlg& dlg) {
        auto& d = dynamic_cast<CHistogramDlg&>(dlg);
        EXPECT_EQ(d.maximum(), 255);
        EXPECT_EQ(d.channel(), 0);
        EXPECT_EQ(text(d, CHistogramDlg::ID_IN_LOW), "0");
        EXPECT_EQ(text(d, CHistogramDlg::ID_IN_HIGH), "255");
        EXPECT_EQ(text(d, CHistogramDlg::ID_OUT_LOW), "0");
        EXPECT_EQ(text(d, CHistogramDlg::ID_OUT_HIGH), "255");
        EXPECT_EQ(text(d, CHistogramDlg::ID_GAMMA), "0");
        ASSERT_NE(d.histogram(), nullptr) << "the picture counted";
        EXPECT_EQ(d.graphRect().width(), 111);
        EXPECT_TRUE(uitest::matchesGolden(d.graphImage().convertToFormat(QImage::Format_RGBA8888),
                                          "histogram_fresh", 0));
        // "Red" shows its own stored levels.
        ASSERT_NE(d.channelPicker(), nullptr);
        // Until this switch the dialog showed the master set, whose values above differ from the
        // red ones, so the fields have to be reloaded for the new channel.
        d.channelPicker()->SetCurSel(1);
        d.channelPicker()->button()->click();
        EXPECT_EQ(d.channel(), 1);
        EXPECT_EQ(text(d, CHistogramDlg::ID_IN_LOW), "51");
        EXPECT_EQ(text(d, CHistogramDlg::ID_IN_HIGH), "204");
        EXPECT_EQ(text(d, CHistogramDlg::ID_GAMMA), "10");
        EXPECT_EQ(text(d, CHistogramDlg::ID_OUT_LOW), "25");
        // An input low typed past the high is held there.
        type(d, CHistogramDlg::ID_IN_LOW, "230");
        // The limit is the red set's input high of 204, not the dialog's maximum of 255.
        EXPECT_EQ(d.inLow(), 204);
        type(d, CHistogramDlg::ID_IN_LOW, "60");
        EXPECT_EQ(d.inLow(), 60);
    });
    EXPECT_EQ(run.dialog, "CHistogramDlg");
    EXPECT_FALSE(run.refused);
    op<CONTRAST_MAP_OP>("ContrastMapOp")->viewParams(nullptr, &record);
    EXPECT_EQ(record.channel, 1);
    // The level typed last, brought back to the 0 to 1 range; the 204 that was held for a moment
    // leaves no trace.
    EXPECT_EQ(record.sets[1].black_in, 60.0f / 255.0f);
    EXPECT_EQ(record.sets[1].white_in, 0.8f);
    EXPECT_EQ(record.sets[0].white_in, 1.0f) << "the master set kept";
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

// With no picture open the dialog behaves as for RGB.
TEST_F(TonalNumericDlgsTest, TheHistogramDialogWithoutAPictureIsRgb) {
    // Must come before the dialog is built, since the dialog takes its pixel type and levels at
    // that time.
    session_->setCurrentPicture(nullptr);
    // An operation of the test's own, so the session's cached one and the levels other tests
    // expect play no part.
    CONTRAST_MAP_OP contrast;
    CHistogramDlg d(&contrast, nullptr, false, nullptr);
    EXPECT_EQ(d.pixelType(), 1);
    EXPECT_EQ(d.maximum(), 255);
    EXPECT_EQ(d.inHigh(), 255);
    clearError();
}

}  // namespace

// ----- End Points

namespace {

// A top window of one known colour under the pointer for the pipettes.
struct TnSwatchWindow : QWidget {
    QColor colour;
    explicit TnSwatchWindow(QColor c) : colour(c) {
        // Promises Qt that the widget paints all its pixels, which paintEvent keeps by filling the
        // whole rectangle with the colour.
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(40, 40);
        move(700, 500);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colour);
    }
};

// Takes both positions because they describe different things during a pick: local is relative to
// the dialog that gets the event, and global is the screen point under the pointer, which may lie
// in another window.
void tnSendMouse(QWidget* to, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(local), QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

}  // namespace

TEST_F(TonalNumericDlgsTest, TheEndPointsDialogPicksIntoTheSelectedPoint) {
    TnSwatchWindow swatch(QColor(10, 200, 30));
    swatch.show();
    // Gives the window the chance to paint before the pipette reads its colour.
    QApplication::processEvents();
    const Run run = runDialog(32973, [&swatch](CEffectDlg& dlg) {
        auto& d = dynamic_cast<CEndPointsDlg&>(dlg);
        EXPECT_EQ(d.maximum(), 255);
        EXPECT_EQ(d.rows(), 3);
        EXPECT_EQ(d.selector(), 1) << "a fresh operation edits the white point";
        EXPECT_EQ(d.lowPercent(), 0);
        EXPECT_EQ(d.highPercent(), 100);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(text(d, CEndPointsDlg::BLACK_EDITS[row]), "0");
            EXPECT_EQ(text(d, CEndPointsDlg::WHITE_EDITS[row]), "255");
        }
        // The fourth row's control exists for any picture and is merely hidden, so it can be asked
        // for here.
        EXPECT_FALSE(d.control(CEndPointsDlg::BLACK_EDITS[3])->isVisible()) << "no fourth row for RGB";
        EXPECT_FALSE(d.control(CEndPointsDlg::BLACK_EDITS[0])->isEnabled());
        // The white pipette pressed, the pointer moved over the window.
        const QRect pipette = d.pipetteRect();
        ASSERT_FALSE(pipette.isNull());
        // The press goes to the dialog itself at the pipette's place, and the dialog then follows
        // the pointer.
        tnSendMouse(&d, QEvent::MouseButtonPress, pipette.center(), d.mapToGlobal(pipette.center()), Qt::LeftButton);
        ASSERT_TRUE(d.isPicking());
        const QPoint over = swatch.mapToGlobal(QPoint(20, 20));
        // The dialog still gets the move although the pointer is over the other window, as it
        // would with the mouse held down. Its local position may therefore lie outside the dialog.
        tnSendMouse(&d, QEvent::MouseMove, d.mapFromGlobal(over), over, Qt::LeftButton);
        tnSendMouse(&d, QEvent::MouseButtonRelease, d.mapFromGlobal(over), over, Qt::NoButton);
        EXPECT_FALSE(d.isPicking());
        // The window's colour 10, 200, 30 is spread over the white point's three rows in the order
        // red, green, blue.
        EXPECT_EQ(text(d, CEndPointsDlg::WHITE_EDITS[0]), "10");
        EXPECT_EQ(text(d, CEndPointsDlg::WHITE_EDITS[1]), "200");
        EXPECT_EQ(text(d, CEndPointsDlg::WHITE_EDITS[2]), "30");
        EXPECT_EQ(text(d, CEndPointsDlg::BLACK_EDITS[1]), "0") << "the black point left alone";
        click(d, CEndPointsDlg::ID_BLACK);
        EXPECT_EQ(d.selector(), 0);
        EXPECT_FALSE(d.control(CEndPointsDlg::WHITE_EDITS[0])->isEnabled());
        EXPECT_TRUE(d.control(CEndPointsDlg::BLACK_EDITS[0])->isEnabled());
        // Black edits accept typing only now, after the click that moved the selection to the
        // black point.
        type(d, CEndPointsDlg::BLACK_EDITS[2], "300");
        EXPECT_EQ(d.black(2), 255) << "held at the maximum";
        type(d, CEndPointsDlg::BLACK_EDITS[2], "40");
    });
    EXPECT_EQ(run.dialog, "CEndPointsDlg");
    END_POINTS_PARAMS record;
    op<END_POINTS_OP>("EndPointsOp")->viewParams(nullptr, &record);
    EXPECT_EQ(record.picker, 0);
    // In an RGB record the white point is the high of a pair and the black point the low: the
    // picked 10 and 200 are highs, and the 40 typed in the third black edit is a low.
    EXPECT_EQ(record.input[0].high, 10.0f / 255.0f);
    EXPECT_EQ(record.input[1].high, 200.0f / 255.0f);
    EXPECT_EQ(record.input[2].low, 40.0f / 255.0f);
    EXPECT_FALSE(run.refused);
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

// A CMYK picture: four rows in percent, the pairs white first; a grey one:
// one row of 255.
TEST_F(TonalNumericDlgsTest, TheEndPointsDialogFollowsThePixelType) {
    for (const auto& [type, rows, maximum] : {std::tuple{CMYKA8, 4, 100}, std::tuple{GRAYA8, 1, 255}}) {
        SCOPED_TRACE(type);
        // The type is part of the name, so the two pictures of the loop do not share a file path.
        const std::string name = folder_ / ("end_points_" + std::to_string(type) + ".vtl");
        VL_PATH path(name.c_str());
        PICTURE other(&path, 0.0);
        other._create(20, 10, type, 72.0f, nullptr, nullptr, nullptr);
        ASSERT_NO_FAILURE();
        session_->setCurrentPicture(&other);
        END_POINTS_OP end_points;
        {
            // The inner block ends the dialog's life before the picture it was opened on is taken
            // out of the session and closed.
            CEndPointsDlg d(&end_points, nullptr, false, nullptr);
            // Shown without a modal loop, so the test can go on in a straight line and needs no
            // timer.
            d.showModeless();
            EXPECT_EQ(d.rows(), rows);
            EXPECT_EQ(d.maximum(), maximum);
            if (rows == 4) {
                // CMYK counts ink rather than light, so black is the full 100 and white is 0, the
                // opposite of RGB.
                EXPECT_EQ(d.black(0), 100) << "a fresh CMYK black point at the maximum";
                EXPECT_EQ(d.white(3), 0);
                EXPECT_TRUE(d.control(CEndPointsDlg::BLACK_EDITS[3])->isVisibleTo(&d));
                // Pure red is no cyan and full magenta. It goes to the white point, the one a
                // fresh operation has selected, so its cyan low stays 0 and its magenta low
                // becomes 1.
                d.PickColor(255, 0, 0);
                END_POINTS_PARAMS record;
                end_points.viewParams(nullptr, &record);
                EXPECT_EQ(record.input[1].low, 1.0f) << "the white point's magenta first";
                EXPECT_EQ(record.input[0].low, 0.0f);
                EXPECT_EQ(record.input[0].high, 1.0f) << "the black point second";
            } else {
                EXPECT_FALSE(d.control(CEndPointsDlg::BLACK_EDITS[1])->isVisibleTo(&d));
                EXPECT_EQ(d.white(0), 255);
            }
            d.endDialog(CEffectDlg::IDCANCEL);
        }
        // The fixture's own picture goes back into the session before the other is closed, so the
        // session is not left on a closed picture.
        session_->setCurrentPicture(picture_.get());
        other.close(FALSE);
        clearError();
    }
}

// ----- Selective Color Correction

TEST_F(TonalNumericDlgsTest, TheSelectiveColorDialogWritesAnEntryPerInk) {
    // Reads the operation anew on each call, so a check after an edit sees what that edit wrote.
    const auto record = [] {
        SCC_PARAMS r;
        op<SCC_OP>("SccOp")->viewParams(nullptr, &r);
        return r;
    };
    // A fresh operation; cyan 20 gives four entries; a group change alone
    // reaches the operation.
    Run run = runDialog(32975, [&record](CEffectDlg& dlg) {
        auto& d = dynamic_cast<CSelectiveColorDlg&>(dlg);
        auto* groups = d.controlAs<QComboBox>(CSelectiveColorDlg::ID_GROUP);
        ASSERT_NE(groups, nullptr);
        EXPECT_EQ(groups->currentText(), "Grays");
        EXPECT_EQ(text(d, CSelectiveColorDlg::ID_TOLERANCE), "100");
        for (int ink = 0; ink < 4; ++ink) {
            EXPECT_TRUE(d.twoSided(ink)) << ink;
            EXPECT_EQ(text(d, CSelectiveColorDlg::EDITS[ink]), "0") << ink;
        }
        EXPECT_FALSE(d.control(CSelectiveColorDlg::ID_TOLERANCE)->isEnabled());
        EXPECT_FALSE(d.control(CSelectiveColorDlg::ID_PIPETTE)->isVisible());
        type(d, CSelectiveColorDlg::EDITS[0], "20");
        const SCC_PARAMS r = record();
        ASSERT_EQ(r.count, 4);
        EXPECT_EQ(r.corrections[0].amount, 20);
        EXPECT_EQ(r.corrections[0].plate2change, 0);
        // The three untouched inks have entries too, because a two-sided ink is written even at 0.
        // Mode 1 marks it as two-sided, and the entry's position matches its ink.
        for (int k = 1; k < 4; ++k) {
            EXPECT_EQ(r.corrections[k].amount, 0) << k;
            EXPECT_EQ(r.corrections[k].plate2change, k) << k;
            EXPECT_EQ(r.corrections[k].mode, 1) << k;
            EXPECT_EQ(r.corrections[k].color2correct, CSelectiveColorDlg::GRAYS) << k;
        }
        // Custom: the tolerance, the pipette and the swatch come.
        groups->setCurrentIndex(CSelectiveColorDlg::CUSTOM);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
        // test sends it to make the dialog react.
        Q_EMIT groups->activated(CSelectiveColorDlg::CUSTOM);
        EXPECT_TRUE(d.control(CSelectiveColorDlg::ID_TOLERANCE)->isEnabled());
        EXPECT_TRUE(d.control(CSelectiveColorDlg::ID_PIPETTE)->isVisible());
        EXPECT_EQ(record().corrections[0].color2correct, CSelectiveColorDlg::CUSTOM) << "the group reached it";
        type(d, CSelectiveColorDlg::ID_TOLERANCE, "40");
        EXPECT_EQ(record().corrections[0].tolerance, 40) << "the tolerance reached it";
        // The pipette over a window of a known colour takes it.
        {
            TnSwatchWindow known(QColor(51, 102, 204));
            known.show();
            QApplication::processEvents();
            QWidget* pipette = d.control(CSelectiveColorDlg::ID_PIPETTE);
            ASSERT_NE(pipette, nullptr);
            // The pipette is a control, but the events go to the dialog, so its centre is taken
            // from its geometry and not from its own coordinates.
            const QPoint at = pipette->geometry().center();
            tnSendMouse(&d, QEvent::MouseButtonPress, at, d.mapToGlobal(at), Qt::LeftButton);
            ASSERT_TRUE(d.isPicking());
            const QPoint over = known.mapToGlobal(QPoint(20, 20));
            tnSendMouse(&d, QEvent::MouseMove, d.mapFromGlobal(over), over, Qt::LeftButton);
            tnSendMouse(&d, QEvent::MouseButtonRelease, d.mapFromGlobal(over), over, Qt::NoButton);
            EXPECT_FALSE(d.isPicking());
            // The components come as fractions of 255: 51 / 255 is 0.2 for red, and blue ends at
            // 204 / 255.
            EXPECT_EQ(d.customColor()[0], 51.0f / 255.0f);
            EXPECT_EQ(record().corrections[0].color[2], 204.0f / 255.0f) << "the colour reached the operation";
        }
        // Replaces the picked colour with components that are exact in floating point, which the
        // checks after OK and after reopening compare directly.
        d.SetCustomColor(0.25f, 0.5f, 0.75f);
        // Magenta one-sided at -30: it becomes 0, its range 0..100; black
        // one-sided at 0 writes no entry.
        type(d, CSelectiveColorDlg::EDITS[1], "-30");
        // Two-sided inks accept negative amounts; the same number falls outside the range once the
        // toggle is clicked.
        EXPECT_EQ(d.amount(1), -30);
        click(d, CSelectiveColorDlg::TOGGLES[1]);
        EXPECT_FALSE(d.twoSided(1));
        EXPECT_EQ(d.amount(1), 0);
        EXPECT_EQ(d.minimum(1), 0);
        EXPECT_EQ(text(d, CSelectiveColorDlg::EDITS[1]), "0");
        type(d, CSelectiveColorDlg::EDITS[1], "15");
        // Black was never edited and stands at 0, so making it one-sided leaves nothing to write
        // and the count drops from four to three.
        click(d, CSelectiveColorDlg::TOGGLES[3]);
        EXPECT_EQ(record().count, 3) << "black off at 0 writes no entry";
    });
    EXPECT_EQ(run.dialog, "CSelectiveColorDlg");
    EXPECT_FALSE(run.refused);
    SCC_PARAMS r = record();
    ASSERT_EQ(r.count, 3);
    EXPECT_EQ(r.corrections[0].color2correct, CSelectiveColorDlg::CUSTOM);
    // Only the last ink was left out, so positions and ink numbers still agree for the first three
    // entries.
    EXPECT_EQ(r.corrections[1].plate2change, 1);
    EXPECT_EQ(r.corrections[1].amount, 15);
    EXPECT_EQ(r.corrections[1].mode, 0);
    // The custom colour is stored with the entries themselves, also in the one for an ink whose
    // amount was never changed.
    EXPECT_EQ(r.corrections[2].color[1], 0.5f);

    // Reopened: every ink's amount and toggle and the custom colour; Reset
    // gives the fresh record.
    run = runDialog(32975, [&record](CEffectDlg& dlg) {
        auto& d = dynamic_cast<CSelectiveColorDlg&>(dlg);
        EXPECT_EQ(d.group(), CSelectiveColorDlg::CUSTOM);
        EXPECT_EQ(d.tolerance(), 40);
        EXPECT_EQ(text(d, CSelectiveColorDlg::EDITS[0]), "20");
        EXPECT_EQ(text(d, CSelectiveColorDlg::EDITS[1]), "15");
        EXPECT_FALSE(d.twoSided(1));
        EXPECT_TRUE(d.twoSided(3)) << "black wrote no entry: it opens as a fresh ink";
        EXPECT_EQ(d.customColor()[2], 0.75f);
        // Reset must also undo what the entries do not show directly: the group returns to Grays,
        // and the one-sided magenta becomes two-sided, which brings the count back to four.
        click(d, CSelectiveColorDlg::ID_RESET);
        EXPECT_EQ(d.group(), CSelectiveColorDlg::GRAYS);
        const SCC_PARAMS fresh = record();
        ASSERT_EQ(fresh.count, 4);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(fresh.corrections[k].amount, 0);
            EXPECT_EQ(fresh.corrections[k].mode, 1);
            EXPECT_EQ(fresh.corrections[k].tolerance, 100);
        }
    });
    EXPECT_EQ(run.dialog, "CSelectiveColorDlg");
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}
