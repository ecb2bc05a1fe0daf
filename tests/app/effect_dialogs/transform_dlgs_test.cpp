// The transform dialogs and their line diagrams:
//  - the shear, perspective and twirl diagrams as golden grabs, each golden
//    also held to what the figure must show (ten columns, the leaning
//    families' directions, the narrowed top edge, nothing at all);
//  - Flip, Rotate, Scale and Shear opened from their commands in a real
//    view, one table of cases: what the operation held, what is typed or
//    clicked, what the dialog shows and the operation receives;
//  - Shift, Perspective, Twirl, Ripple and Reduce likewise: the shift's
//    ranges from the picture and its preview scaled, the perspective's
//    corners both ways and its mode switch, the twirl's Reset and its two
//    straight lines, the ripple's stored angles and clamped amplitude, the
//    reduction factor refused past its range;
//  - the Wave dialog from its command: a fresh operation's knots, Seamless
//    Edges and the pad, SHIFT, CTRL and plain drags on the square, a value
//    typed past the range;
//  - the CWave dialog: the rest circle, side knots held to their circles,
//    CTRL pairing, SHIFT keeping the differences, eight turns, the straight
//    and smooth outlines as golden grabs;
//  - the pivot from a view point at a zoom level, the pivot spin at its
//    bound, the cross hair at the pivot handed over and gone with the dialog;
//  - the drawn faces: every bitmap and the two hands under their numbers
//    (one golden strip, each arrow the mirror or transpose of its partner),
//    and the dialogs showing them (grabs of the pivot group, the Wave pad,
//    the CWave toggle, turns and Reset; the faces following the toggle).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/controls_fixture.h"
#include "app/controls/spin_unit.h"
#include "app/controls/sliders.h"
#include "app/dialogs/angle_dial.h"
#include "app/document/picture_doc.h"
#include "app/effect_dialogs/effect_dialog_resources.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/transform_dlgs.h"
#include "app/effect_dialogs/transform_previews.h"
#include "app/effect_dialogs/warp_dlgs.h"
#include "app/effect_dialogs/cwave_dlg.h"
#include "app/effect_dialogs/wave_dlg.h"
#include "app/shell/message_services.h"
#include "app/view/view_effect_commands.h"
#include "app/view/vitrel_view.h"
#include "engine/effects/warp/magnify_op.h"
#include "engine/effects/warp/ripple_op.h"
#include "engine/effects/warp/transform_effect_ops.h"
#include "engine/effects/warp/wave_c_op.h"
#include "engine/effects/warp/wave_op.h"
#include "engine/geometry/shapes/cross_hair.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/session/cached_objects.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/resources.h"
#include "support/ui/picture_file_view_test.h"
#include "support/ui/ui_test.h"

using namespace app::effect_dialogs;
using app::document::CVitrelDoc;
using app::view::CVitrelView;

namespace {

// ----- The diagrams

struct TdShearOwner : ShearPreviewOwner {
    // The test changes h between grabs of one preview, so the diagram has to ask its owner for the
    // angle anew each time. The angles are in degrees: 45, -45 and 90 are tried.
    float h = 0, v = 0;
    bool horizontal = true;
    float previewHorizontalAngle() const override { return h; }
    float previewVerticalAngle() const override { return v; }
    bool previewHorizontalMode() const override { return horizontal; }
};
// The values are percentages of the side: h = 20 moves each top corner in by 20 of the 100 pixels.
// The mode is fixed at horizontal, and v stays 0.
struct TdPerspectiveOwner : PerspectivePreviewOwner {
    float h = 0, v = 0;
    float previewHorizontalValue() const override { return h; }
    float previewVerticalValue() const override { return v; }
    bool previewHorizontalMode() const override { return true; }
};

// A 100 x 100 diagram grabbed whole (102 x 102 with its edge).
QImage tdGrab(CTransformPreviewStatic& preview) {
    QWidget host;
    host.resize(140, 140);
    preview.Create(&host, QRect(10, 10, 100, 100));
    host.show();
    // Lets the show and paint events through, so that the grab sees a laid-out widget.
    QApplication::processEvents();
    QImage image = uitest::grabRgba(&preview);
    // The host would delete its children when it leaves scope, but the preview belongs to the
    // caller and lives on the caller's stack. Taking it out of the host first prevents a second
    // destruction.
    preview.setParent(nullptr);
    return image;
}

// Takes diagram coordinates and adds 1 to step over the edge, so (0, 0) reads pixel (1, 1) of the
// 102 x 102 grab. A grey of 64 or more counts as background, which leaves out faint line pixels.
bool tdDark(const QImage& image, int x, int y) { return qGray(image.pixel(x + 1, y + 1)) < 64; }

// Dark pixels of the diagram's interior (the edge's two rings left out).
int tdDarkCount(const QImage& image) {
    int n = 0;
    // Both loops run from 1 to 98, so 98 x 98 pixels are looked at.
    for (int y = 1; y < 99; ++y)
        for (int x = 1; x < 99; ++x) n += tdDark(image, x, y) ? 1 : 0;
    return n;
}

TEST(TransformPreviewsTest, TheDiagramsDrawTheirFigures) {
    {
        // Owner and preview live in a block of their own, and the owner is declared first so that
        // it outlives the preview pointing at it.
        TdShearOwner owner;
        CShearPreview preview(&owner);
        const QImage zero = tdGrab(preview);
        EXPECT_EQ(preview.spacing(), 10);
        EXPECT_TRUE(uitest::matchesGolden(zero, "shear_0", 0));
        // Ten columns x = 10 k (the tenth under the edge), nothing else.
        for (int x = 1; x < 99; ++x) EXPECT_EQ(tdDark(zero, x, 50), x % 10 == 0) << x;
        // Nine columns, x = 10 to 90, each 98 rows high, make 882 dark pixels. With the row check
        // above, the count proves that nothing else is drawn on other rows.
        EXPECT_EQ(tdDarkCount(zero), 9 * 98);

        owner.h = 45;
        const QImage plus = tdGrab(preview);
        EXPECT_TRUE(uitest::matchesGolden(plus, "shear_45", 0));
        owner.h = -45;
        const QImage minus = tdGrab(preview);
        EXPECT_TRUE(uitest::matchesGolden(minus, "shear_minus_45", 0));
        // From a dark pixel of the bottom row, 40 rows up: 40 to the left
        // at 45, 40 to the right at -45.
        const auto leans = [](const QImage& image, int dir) {
            // Ten neighbouring pixels span one column spacing, so a leaning column should cross
            // row 95 somewhere in this window. Row 55 is 40 rows higher, and at 45 degrees a line
            // moves one pixel sideways per row: from x = 50 with dir -1 it is looked for at 9 to
            // 11. The pixel of play on either side absorbs rounding.
            for (int x = 45; x < 55; ++x) {
                if (!tdDark(image, x, 95)) continue;
                for (int dx = -1; dx <= 1; ++dx)
                    if (tdDark(image, x + dir * 40 + dx, 55)) return true;
            }
            // Reached when the window holds no dark pixel or when none of them has its partner 40
            // rows up, so an empty diagram fails too.
            return false;
        };
        EXPECT_TRUE(leans(plus, -1)) << "tops to the left";
        EXPECT_TRUE(leans(minus, 1)) << "tops to the right";
        EXPECT_GT(tdDarkCount(plus), 0);

        // At 90 degrees the columns would lie flat and the tangent has no finite value, so the
        // figure is expected to be left out altogether.
        owner.h = 90;
        const QImage ninety = tdGrab(preview);
        EXPECT_TRUE(uitest::matchesGolden(ninety, "shear_90", 0));
        EXPECT_EQ(tdDarkCount(ninety), 0) << "background and edge only";
    }
    {
        TdPerspectiveOwner owner;
        CPerspectivePreview preview(&owner);
        const QImage square = tdGrab(preview);
        EXPECT_DOUBLE_EQ(preview.step(), 10.0);
        EXPECT_TRUE(uitest::matchesGolden(square, "perspective_0", 0));
        // The grid has lines both ways, so a pixel is dark when either coordinate is a multiple of
        // 10. ASSERT stops at the first wrong pixel, where EXPECT could report up to 9604 of them.
        for (int x = 1; x < 99; ++x)
            for (int y = 1; y < 99; ++y) ASSERT_EQ(tdDark(square, x, y), x % 10 == 0 || y % 10 == 0) << x << "," << y;

        // 20 percent moves the top corners from 0 to 20 and from 100 to 80, while the bottom
        // corners stay.
        owner.h = 20;
        const QImage narrowed = tdGrab(preview);
        EXPECT_TRUE(uitest::matchesGolden(narrowed, "perspective_h20", 0));
        // The outline: (0, 100) to (20, 0) and (80, 0) to (100, 100).
        for (int x = 1; x < 19; ++x) EXPECT_FALSE(tdDark(narrowed, x, 1)) << x;
        // On row 1 the right side runs at about x = 80.2, so the check starts at 82 to keep clear
        // of the line itself. The left side, at about 19.8, is treated alike by stopping at 18.
        for (int x = 82; x < 99; ++x) EXPECT_FALSE(tdDark(narrowed, x, 1)) << x;
        // Halfway down, the left side has come back half of its 20 pixels and stands at x = 10.
        // Either neighbour is accepted, since rounding decides the exact pixel.
        EXPECT_TRUE(tdDark(narrowed, 10, 50) || tdDark(narrowed, 9, 50) || tdDark(narrowed, 11, 50));
        // Stops at 7 so that the three pixels accepted for the line are not touched.
        for (int x = 1; x < 8; ++x) EXPECT_FALSE(tdDark(narrowed, x, 50)) << x;
    }
    {
        // This preview has no owner: it draws the points it is handed, and a null array with count
        // 0 has to be accepted as nothing to draw.
        CTwirlPreview preview;
        preview.SetPoints(nullptr, 0);
        const QImage none = tdGrab(preview);
        EXPECT_TRUE(uitest::matchesGolden(none, "twirl_none", 0));
        EXPECT_EQ(tdDarkCount(none), 0);
        // tdGrab gives Create no id, and the control then reports 0xFFFF.
        EXPECT_EQ(platform::ui::controlId(&preview), 0xFFFF);
    }
}

// ----- The dialogs

class TransformDlgsTest : public PictureFileViewTest {
protected:
    // The flag is set in the constructor because gtest calls SetUp after construction, so it is in
    // place by then.
    TransformDlgsTest() : PictureFileViewTest("transform.vtl", 43) { effect_commands_ = true; }
    // What one command led to. The dialog name stays empty when no effect dialog came up, so
    // comparing it with the expected class also proves that act has run. refused means that the
    // dialog was still open after OK.
    struct Run {
        std::string dialog;
        bool refused = false;
    };
    // Runs command id; act runs in the dialog it opens, then OK (and
    // Cancel when OK was refused).
    Run runDialog(int id, const std::function<void(CEffectDlg&)>& act) {
        Run run;
        // The timer is local, as are run and act that its handler refers to. It ends with this
        // call, so the handler cannot fire later on dead references.
        QTimer watch;
        // An interval of 0 fires each time the event loop has nothing else to do, hence soon after
        // the dialog is up and repeatedly until then.
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // A modal window of another class, such as a message box, makes the cast null, and the
            // tick is passed over.
            auto* dialog = dynamic_cast<CEffectDlg*>(QApplication::activeModalWidget());
            // A filled name also marks the dialog as handled. Without that test, a later tick, or
            // one arriving while act processes events, would run act a second time.
            if (!dialog || !dialog->isVisible() || !run.dialog.empty()) return;
            // Must come before act, since the name is what keeps further ticks out while act is
            // busy.
            run.dialog = dialog->GetClassName();
            act(*dialog);
            // Catches the message that a refused OK brings up. It is made after act has returned,
            // so a recorder that act set up for itself is already gone.
            controlstest::BoxRecorder boxes(dialog);
            dialog->command(platform::ui::ID_OK);
            // An accepted OK hides the dialog. If it is still visible, the value was refused, and
            // Cancel has to end the modal loop or the command below would never return.
            if (dialog->isVisible()) {
                run.refused = true;
                dialog->command(platform::ui::ID_CANCEL);
            }
        });
        watch.start();
        // Blocks until the dialog is closed; the timer started above does its work during this
        // call.
        platform::ui::runAbsorbingUserException([&] { target_.runCommand(id); });
        return run;
    }
    // Replaces the text of a field by key strokes, so that the dialog reacts as it does to a user.
    // It sees each character separately: "30" passes through "3" on the way.
    static void type(CEffectDlg& dialog, int id, const QString& text) {
        auto* edit = dialog.controlAs<QLineEdit>(id);
        // The ASSERT leaves this helper but not its caller, which goes on with the field
        // unchanged.
        ASSERT_NE(edit, nullptr) << id;
        edit->setFocus();
        // Without the selection the keys would be added to the number already there, turning "-90"
        // and "30" into one text.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static void click(CEffectDlg& dialog, int id) {
        auto* button = dialog.controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        // Aims at the left end, halfway down. Check boxes and radio buttons react on their
        // indicator and text, so the centre of a wide one with a short text could miss.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
    }
    static std::string text(CEffectDlg& dialog, int id) {
        auto* edit = dialog.controlAs<QLineEdit>(id);
        // The placeholder differs from every expected number, so a missing field shows up as a
        // readable mismatch instead of a null access.
        return edit ? edit->text().toStdString() : std::string("<none>");
    }
    static bool checked(CEffectDlg& dialog, int id) {
        // A missing control reads as unchecked, which is why the cases use this for expectations
        // of true.
        auto* button = dialog.controlAs<QAbstractButton>(id);
        return button && button->isChecked();
    }
    // Finds an operation by the name of its getter and casts it to the class wanted. Name and
    // class must belong together: a mismatch gives null, and callers use the result at once.
    template <class OP>
    static OP* op(const char* getter) {
        return dynamic_cast<OP*>(viewCachedObject(getter));
    }
    // Serves Rotate and Flip, which share one record type; of the two casts, the one that fits the
    // operation takes effect. The angle is in radians, whereas the dialogs show degrees.
    static void setAngle(BRED_OP* o, float radians) {
        ANGLE_TRANSFORM_PARAMS record;
        // The present record is read first so that fields not set here, such as the anchor, go
        // back as they were.
        if (auto* rotate = dynamic_cast<ROTATE_EFFECT_OP*>(o)) rotate->viewParams(nullptr, record);
        if (auto* flip = dynamic_cast<FLIP_EFFECT_OP*>(o)) flip->viewParams(nullptr, record);
        COLOR* background = nullptr;
        theSession->viewBackgroundColor(&background);
        record.colour = background;
        record.angle = radians;
        // The casts are repeated because the record has to be completed between reading and
        // writing.
        if (auto* rotate = dynamic_cast<ROTATE_EFFECT_OP*>(o)) rotate->setParams(record);
        if (auto* flip = dynamic_cast<FLIP_EFFECT_OP*>(o)) flip->setParams(record);
    }
    static SCALE_TRANSFORM_PARAMS scaleRecord() {
        SCALE_TRANSFORM_PARAMS record;
        op<SCALE_EFFECT_OP>("ScaleEffectOp")->viewParams(nullptr, record);
        return record;
    }
    // The factors are multipliers of the size, so 0.5 halves it. The dialog shows such a value as
    // a reduction by 2.0.
    static void setScale(float x, float y, std::int32_t constrain) {
        // Starts from the stored record, so anything beyond the colour, the two factors and the
        // flag is left alone.
        SCALE_TRANSFORM_PARAMS record = scaleRecord();
        COLOR* background = nullptr;
        theSession->viewBackgroundColor(&background);
        record.colour = background;
        record.x_factor = x;
        record.y_factor = y;
        record.constrain = constrain;
        op<SCALE_EFFECT_OP>("ScaleEffectOp")->setParams(record);
    }
    static SHEAR_TRANSFORM_PARAMS shearRecord() {
        SHEAR_TRANSFORM_PARAMS record;
        op<SHEAR_EFFECT_OP>("ShearEffectOp")->viewParams(nullptr, record);
        return record;
    }
    // A factor is the tangent of the shear angle, so 1 stands for 45 degrees. horizontal is 1 for
    // the horizontal mode and 0 for the vertical one.
    static void setShear(float x, float y, std::uint8_t horizontal) {
        SHEAR_TRANSFORM_PARAMS record = shearRecord();
        COLOR* background = nullptr;
        theSession->viewBackgroundColor(&background);
        record.colour = background;
        record.x_factor = x;
        record.y_factor = y;
        record.horizontal = horizontal;
        op<SHEAR_EFFECT_OP>("ShearEffectOp")->setParams(record);
    }

};

// One case: before prepares the operation, the command opens the dialog, act works in it, OK
// follows, and after looks at the operation. before and after may be null and are then skipped;
// act has to be given, as it is called without a check.
struct TdCase {
    const char* what;
    int command;
    const char* dialog;
    std::function<void()> before;          // on the session's operation
    std::function<void(CEffectDlg&)> act;  // in the dialog, then OK
    std::function<void()> after;           // the operation after OK
    bool refused = false;                  // OK refused with the range message
};

// The cases share one view and its operations, so a record written by one case is still there for
// the next. Each case that depends on a starting value therefore sets it in before.
TEST_F(TransformDlgsTest, EachTransformDialogOpensOnItsRecordAndHandsItBack) {
    const TdCase cases[] = {
        {"rotate stored as 1 degree reopens as 1", 32992, "CRotateDlg",
         [] { setAngle(op<ROTATE_EFFECT_OP>("RotateEffectOp"), 0.0174533f); },
         [](CEffectDlg& d) {
             // The stored 0.0174533 is one degree to six figures, not exactly pi / 180. The field
             // still has to show a plain "1".
             EXPECT_EQ(text(d, CAngleTransformDlg::ID_ANGLE), "1");
             ASSERT_NE(dynamic_cast<CRotateDlg&>(d).dial(), nullptr);
             // The dial works in degrees like the field, and both have to open on the same angle.
             EXPECT_FLOAT_EQ(dynamic_cast<CRotateDlg&>(d).dial()->GetAngle(), 1.0f);
         },
         nullptr},
        {"rotate -90 reopens as -90, 30 typed goes back in radians", 32992, "CRotateDlg",
         [] { setAngle(op<ROTATE_EFFECT_OP>("RotateEffectOp"), static_cast<float>(-90 * 0.017453292519943295)); },
         [](CEffectDlg& d) {
             EXPECT_EQ(text(d, CAngleTransformDlg::ID_ANGLE), "-90");
             type(d, CAngleTransformDlg::ID_ANGLE, "30");
         },
         [] {
             ANGLE_TRANSFORM_PARAMS record;
             op<ROTATE_EFFECT_OP>("RotateEffectOp")->viewParams(nullptr, record);
             // 30 degrees are about 0.5236 radians.
             EXPECT_FLOAT_EQ(record.angle, static_cast<float>(30 * 0.017453292519943295));
         }},
        {"flip -90 reopens as -90", 32995, "CFlipDlg",
         [] { setAngle(op<FLIP_EFFECT_OP>("FlipEffectOp"), static_cast<float>(-90 * 0.017453292519943295)); },
         [](CEffectDlg& d) { EXPECT_EQ(text(d, CAngleTransformDlg::ID_ANGLE), "-90"); }, nullptr},
        {"scale 0.5 and 0.25 open as Reduce 2.0 and 4.0", 32993, "CScaleDlg", [] { setScale(0.5f, 0.25f, 0); },
         [](CEffectDlg& d) {
             // A factor below 1 selects Reduce and is shown as its reciprocal: 1 / 0.5 = 2.0 and 1
             // / 0.25 = 4.0.
             EXPECT_TRUE(checked(d, CScaleDlg::ID_REDUCE));
             EXPECT_EQ(text(d, CScaleDlg::ID_HORIZONTAL), "2.0");
             EXPECT_EQ(text(d, CScaleDlg::ID_VERTICAL), "4.0");
         },
         nullptr},
        {"scale 20 and 1 open as Enlarge 15.0 and 1.0", 32993, "CScaleDlg", [] { setScale(20.0f, 1.0f, 0); },
         [](CEffectDlg& d) {
             EXPECT_TRUE(checked(d, CScaleDlg::ID_ENLARGE));
             // The stored 20 lies past the largest factor the field takes and is cut to 15.0. The
             // other factor, exactly 1, is shown unchanged.
             EXPECT_EQ(text(d, CScaleDlg::ID_HORIZONTAL), "15.0");
             EXPECT_EQ(text(d, CScaleDlg::ID_VERTICAL), "1.0");
         },
         nullptr},
        {"constrained, 3 in the vertical factor writes 3.0 beside it and passes (3, 3)", 32993, "CScaleDlg",
         [] { setScale(1.0f, 1.0f, 1); },
         [](CEffectDlg& d) {
             EXPECT_TRUE(checked(d, CScaleDlg::ID_CONSTRAIN));
             type(d, CScaleDlg::ID_VERTICAL, "3");
             // Read before OK is pressed: the partner field follows at the keystroke itself,
             // written with one decimal.
             EXPECT_EQ(text(d, CScaleDlg::ID_HORIZONTAL), "3.0");
         },
         [] {
             const SCALE_TRANSFORM_PARAMS record = scaleRecord();
             EXPECT_FLOAT_EQ(record.x_factor, 3.0f);
             EXPECT_FLOAT_EQ(record.y_factor, 3.0f);
         }},
        {"constrained and reducing, 3 passes (1/3, 1/3)", 32993, "CScaleDlg", [] { setScale(0.5f, 0.5f, 1); },
         [](CEffectDlg& d) { type(d, CScaleDlg::ID_VERTICAL, "3"); },
         [] {
             // The stored 0.5 opened the dialog in Reduce, so the typed 3 means a third of the
             // size. The horizontal factor, which was not typed, follows through the constraint.
             const SCALE_TRANSFORM_PARAMS record = scaleRecord();
             EXPECT_FLOAT_EQ(record.x_factor, 1.0f / 3.0f);
             EXPECT_FLOAT_EQ(record.y_factor, 1.0f / 3.0f);
         }},
        {"shear factor 1 opens at 45, vertical factor 1 at -45", 32991, "CShearDlg", [] { setShear(1.0f, 1.0f, 1); },
         [](CEffectDlg& d) {
             auto& shear = dynamic_cast<CShearDlg&>(d);
             // The angles come from an arc tangent in floating point, hence the small tolerance;
             // the field texts below are compared exactly.
             EXPECT_NEAR(shear.previewHorizontalAngle(), 45.0f, 1e-4);
             // The vertical angle has the opposite sign of its factor: a factor of 1 is shown as
             // -45, not 45.
             EXPECT_NEAR(shear.previewVerticalAngle(), -45.0f, 1e-4);
             EXPECT_EQ(text(d, CShearDlg::ID_HORIZONTAL), "45.00");
             EXPECT_EQ(text(d, CShearDlg::ID_VERTICAL), "-45.00");
             ASSERT_NE(shear.preview(), nullptr);
             // The field of the current mode can be edited and the other is locked, so a record
             // cannot shear both ways at once from here.
             EXPECT_TRUE(d.control(CShearDlg::ID_HORIZONTAL)->isEnabled());
             EXPECT_FALSE(d.control(CShearDlg::ID_VERTICAL)->isEnabled());
         },
         nullptr},
        {"a shear mode switch passes (0, 0)", 32991, "CShearDlg", [] { setShear(0.5f, 0.0f, 1); },
         [](CEffectDlg& d) {
             // The stored factor 0.5 stands for about 26.57 degrees. The switch has to drop it, or
             // the direction just left would still shear the picture.
             click(d, CShearDlg::ID_VERTICAL_MODE);
             EXPECT_EQ(text(d, CShearDlg::ID_HORIZONTAL), "0.00");
             EXPECT_TRUE(d.control(CShearDlg::ID_VERTICAL)->isEnabled());
             EXPECT_FALSE(d.control(CShearDlg::ID_HORIZONTAL)->isEnabled());
             auto& shear = dynamic_cast<CShearDlg&>(d);
             // slider(true) belongs to the horizontal direction and slider(false) to the vertical
             // one; the switch exchanges which of them is visible.
             ASSERT_NE(shear.slider(false), nullptr);
             EXPECT_FALSE(shear.slider(true)->isVisible());
             EXPECT_TRUE(shear.slider(false)->isVisible());
         },
         [] {
             const SHEAR_TRANSFORM_PARAMS record = shearRecord();
             EXPECT_FLOAT_EQ(record.x_factor, 0.0f);
             EXPECT_FLOAT_EQ(record.y_factor, 0.0f);
             // The flag must have gone from 1 to 0. Without this check the zero factors alone
             // would not show that the new mode reached the operation.
             EXPECT_EQ(record.horizontal, 0);
         }},
    };
    for (const TdCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to run before the command, because the dialog reads the operation's record when it
        // opens.
        if (c.before) c.before();
        ASSERT_NO_FAILURE();
        const Run run = runDialog(c.command, c.act);
        EXPECT_EQ(run.dialog, c.dialog);
        EXPECT_FALSE(run.refused);
        if (c.after) c.after();
        clearError();
    }
    // Messages gathered by the fixture over all the cases fail the test here, after the last one.
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

// Reads the four corners as the operation holds them, in fractions of the picture: top left, top
// right, bottom right, bottom left. The unit square therefore means no distortion.
static PERSPECTIVE_PARAMS tdPerspective() {
    PERSPECTIVE_PARAMS record;
    dynamic_cast<PERSPECTIVE_EFFECT_OP*>(viewCachedObject("PerspectiveEffectOp"))->viewParams(nullptr, record);
    return record;
}
// want must hold eight numbers, x and y for each of the four corners in the order of the record;
// the pointer moves on by two per corner.
static void tdCorners(const PERSPECTIVE_PARAMS& record, std::initializer_list<float> want) {
    const float* w = want.begin();
    for (int k = 0; k < 4; ++k, w += 2) {
        EXPECT_FLOAT_EQ(record.corner[k].x, w[0]) << "corner " << k + 1;
        EXPECT_FLOAT_EQ(record.corner[k].y, w[1]) << "corner " << k + 1;
    }
}

// The order of these cases matters. Each later perspective case opens on the corners that the case
// before it handed back, and the dragged ripple wheel starts from the angle left by the ripple
// case above it.
TEST_F(TransformDlgsTest, TheWarpDialogsOpenOnTheirRecordsAndHandThemBack) {
    std::int32_t w = 0, h = 0;
    // The shift limits depend on the picture, so the expectations are computed from its actual
    // size and not written as fixed numbers.
    theSession->viewCurrentPictureSize(&w, &h);
    ASSERT_GT(w, 0);
    // Truncation goes towards zero on both sides: -2.5 becomes -2, where rounding down would give
    // -3.
    EXPECT_EQ(CShiftDlg::scaledShift(QPoint(10, -10), 0.25f), QPoint(2, -2)) << "10 x 0.25 = 2.5, truncated";
    const TdCase cases[] = {
        {"a stored shift beyond the picture opens at w + 1; 10 previews scaled, the operation keeps 10", 32990,
         "CShiftDlg", [] { op<SHIFT_EFFECT_OP>("ShiftEffectOp")->setShift(700, 0); },
         [w, h](CEffectDlg& d) {
             auto& shift = dynamic_cast<CShiftDlg&>(d);
             // The range reaches one pixel past the picture's size in each direction, and width
             // and height are bounded separately.
             EXPECT_EQ(shift.low(true), -(w + 1));
             EXPECT_EQ(shift.high(true), w + 1);
             EXPECT_EQ(shift.low(false), -(h + 1));
             EXPECT_EQ(shift.high(false), h + 1);
             EXPECT_EQ(text(d, CShiftDlg::ID_HORIZONTAL), std::to_string(w + 1) + ".00");
             type(d, CShiftDlg::ID_HORIZONTAL, "10");
             // The preview moves by the shift times its own scale, while the operation below must
             // still receive the full 10 picture pixels. Scaling the stored value by mistake would
             // show up there.
             EXPECT_EQ(shift.previewShift(), CShiftDlg::scaledShift(QPoint(10, 0), d.previewScale()));
         },
         [] {
             std::int32_t dx = 0, dy = 0;
             op<SHIFT_EFFECT_OP>("ShiftEffectOp")->viewShift(nullptr, &dx, &dy);
             EXPECT_EQ(dx, 10);
             EXPECT_EQ(dy, 0);
         }},
        {"perspective 25 passes (0.25, 0), (0.75, 0), (1, 1), (0, 1)", 32994, "CPerspectiveDlg", nullptr,
         [](CEffectDlg& d) { type(d, CPerspectiveDlg::ID_HORIZONTAL, "25"); },
         [] { tdCorners(tdPerspective(), {0.25f, 0, 0.75f, 0, 1, 1, 0, 1}); }},
        {"perspective 25 reopens as 25; -25 passes (0, 0), (1, 0), (0.75, 1), (0.25, 1)", 32994, "CPerspectiveDlg",
         nullptr,
         [](CEffectDlg& d) {
             // The dialog stores no percentage; 25 has to be worked out again from the corner at x
             // = 0.25.
             EXPECT_EQ(text(d, CPerspectiveDlg::ID_HORIZONTAL), "25.00");
             EXPECT_TRUE(checked(d, CPerspectiveDlg::ID_HORIZONTAL_MODE));
             // A negative value narrows the bottom edge instead of the top: corners 3 and 4 move
             // to 0.75 and 0.25, and the top corners return to 0 and 1.
             type(d, CPerspectiveDlg::ID_HORIZONTAL, "-25");
         },
         [] { tdCorners(tdPerspective(), {0, 0, 1, 0, 0.75f, 1, 0.25f, 1}); }},
        {"perspective -25 reopens as -25; a mode switch passes the unit square", 32994, "CPerspectiveDlg", nullptr,
         [](CEffectDlg& d) {
             EXPECT_EQ(text(d, CPerspectiveDlg::ID_HORIZONTAL), "-25.00");
             // The -25 belongs to the horizontal mode and must not survive the switch, so the unit
             // square is expected on OK.
             click(d, CPerspectiveDlg::ID_VERTICAL_MODE);
             EXPECT_TRUE(d.control(CPerspectiveDlg::ID_VERTICAL)->isEnabled());
             EXPECT_FALSE(d.control(CPerspectiveDlg::ID_HORIZONTAL)->isEnabled());
         },
         [] {
             const PERSPECTIVE_PARAMS record = tdPerspective();
             tdCorners(record, {0, 0, 1, 0, 1, 1, 0, 1});
             EXPECT_EQ(record.mode, 0);
         }},
        {"twirl Reset passes 0 and shows two straight lines", 32989, "CTwirlDlg",
         [] { op<TWIRL_OP>("TwirlOp")->setAngle(300.0f); },
         [](CEffectDlg& d) {
             auto& twirl = dynamic_cast<CTwirlDlg&>(d);
             EXPECT_EQ(text(d, CTwirlDlg::ID_ANGLE), "300");
             // side() is the square's length in points. The list holds the middle row in its first
             // n entries and the middle column in the next n, hence the size 2 * n.
             const int n = twirl.side();
             ASSERT_GT(n, 0);
             ASSERT_EQ(twirl.points().size(), static_cast<std::size_t>(2 * n)) << "sized to the square";
             EXPECT_EQ(twirl.preview()->pointCount(), 2 * n);
             bool bent = false;
             // Untwisted, every point of the middle row has y = n / 2, so a single different one
             // is enough to prove the bend.
             for (int i = 0; i < n; ++i) bent = bent || twirl.points()[i].y() != n / 2;
             EXPECT_TRUE(bent) << "300 degrees bends the middle row";
             click(d, CTwirlDlg::ID_RESET);
             EXPECT_EQ(text(d, CTwirlDlg::ID_ANGLE), "0");
             for (int i = 0; i < n; ++i) {
                 // After Reset, entry i is a point of the level line and entry n + i one of the
                 // upright line, each in order without gaps.
                 EXPECT_EQ(twirl.points()[i], QPoint(i, n / 2)) << i;
                 EXPECT_EQ(twirl.points()[n + i], QPoint(n / 2, i)) << i;
             }
         },
         [] {
             // degrees starts at 1, so the expected 0 can come only from viewParams having filled
             // it in.
             float fx = 0, fy = 0, degrees = 1;
             op<TWIRL_OP>("TwirlOp")->viewParams(nullptr, &fx, &fy, &degrees);
             EXPECT_FLOAT_EQ(degrees, 0.0f);
         }},
        {"ripple 360 opens as 0 and goes back as 360, amplitude 100 as 63", 32986, "CRippleDlg",
         [] { op<RIPPLE_OP>("RippleOp")->setParameters(100.0f, 360.0f, 10.0f, TRUE); },
         [](CEffectDlg& d) {
             // A full turn is shown as 0, yet the operation must get 360 back. Typing the spacing
             // alone makes sure that a change elsewhere does not rewrite the angle.
             EXPECT_EQ(text(d, CRippleDlg::ID_ANGLE), "0");
             // 100 lies past the field's limit of 63. The value shown is also the one handed back,
             // although the amplitude is not typed.
             EXPECT_EQ(text(d, CRippleDlg::ID_AMPLITUDE), "63");
             EXPECT_TRUE(checked(d, CRippleDlg::ID_WRAP));
             type(d, CRippleDlg::ID_SPACING, "12");
         },
         [] {
             float amplitude = 0, angle = 0, spacing = 0;
             // wrap starts at the opposite of the expected 1, so a call that left it alone would
             // be noticed. The next ripple case does the same with the values exchanged.
             std::int32_t wrap = 0;
             op<RIPPLE_OP>("RippleOp")->viewParameters(&amplitude, &angle, &spacing, &wrap);
             EXPECT_FLOAT_EQ(angle, 360.0f);
             EXPECT_FLOAT_EQ(amplitude, 63.0f);
             EXPECT_EQ(wrap, 1);
         }},
        {"ripple 270 opens as -90 and goes back as 270", 32986, "CRippleDlg",
         [] { op<RIPPLE_OP>("RippleOp")->setParameters(10.0f, 270.0f, 10.0f, FALSE); },
         [](CEffectDlg& d) {
             // 270 - 360 = -90: the dialog shows the same direction as a signed angle, and the
             // dial takes the signed form as well.
             EXPECT_EQ(text(d, CRippleDlg::ID_ANGLE), "-90");
             EXPECT_TRUE(checked(d, CRippleDlg::ID_REPEAT));
             ASSERT_NE(dynamic_cast<CRippleDlg&>(d).dial(), nullptr);
             EXPECT_FLOAT_EQ(dynamic_cast<CRippleDlg&>(d).dial()->GetAngle(), -90.0f);
             type(d, CRippleDlg::ID_AMPLITUDE, "20");
         },
         [] {
             float amplitude = 0, angle = 0, spacing = 0;
             std::int32_t wrap = 1;
             op<RIPPLE_OP>("RippleOp")->viewParameters(&amplitude, &angle, &spacing, &wrap);
             EXPECT_FLOAT_EQ(angle, 270.0f);
             EXPECT_FLOAT_EQ(amplitude, 20.0f);
             EXPECT_EQ(wrap, 0);
         }},
        {"ripple's wheel dragged renders on its release only", 32986, "CRippleDlg", nullptr,
         [](CEffectDlg& d) {
             auto& ripple = dynamic_cast<CRippleDlg&>(d);
             ASSERT_NE(ripple.dial(), nullptr);
             QWidget* wheel = ripple.dial()->widget();
             ASSERT_NE(wheel, nullptr);
             // Taken before the press, since the count has already grown while the dialog opened;
             // what counts is the change from here.
             const int before = d.previewPair().renderCount();
             const QPoint top(wheel->width() / 2, 2);
             QTest::mousePress(wheel, Qt::LeftButton, Qt::NoModifier, top);
             EXPECT_TRUE(ripple.isWheelDragging());
             const QPoint left(2, wheel->height() / 2);
             // The move is built by hand so that it surely carries the left button as held. The
             // button that caused the event is none, as usual for a move.
             QMouseEvent move(QEvent::MouseMove, QPointF(left), QPointF(wheel->mapToGlobal(left)), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
             // sendEvent delivers at once, so the wheel has dealt with the move before the count
             // is read in the next line.
             QApplication::sendEvent(wheel, &move);
             EXPECT_EQ(d.previewPair().renderCount(), before) << "no render while the wheel is held";
             QTest::mouseRelease(wheel, Qt::LeftButton, Qt::NoModifier, left);
             EXPECT_FALSE(ripple.isWheelDragging());
             EXPECT_GT(d.previewPair().renderCount(), before) << "rendered on the release";
             // The case before left 270 in the operation, shown as -90. Dragging from the top of
             // the wheel to its left must have replaced that text.
             EXPECT_NE(text(d, CRippleDlg::ID_ANGLE), "-90") << "the wheel wrote its angle";
         },
         nullptr},
        {"reduce refuses 17 at OK and shows 16", 32964, "CReduceDlg", nullptr,
         [](CEffectDlg& d) {
             type(d, 1005, "17");
             // act presses OK itself, because the field has to be examined between the refusal and
             // the next try. The OK that runDialog presses afterwards then meets 16, which is
             // accepted, so the case does not count as refused.
             controlstest::BoxRecorder boxes(&d);
             d.command(platform::ui::ID_OK);
             ASSERT_EQ(boxes.boxes().size(), 1u);
             EXPECT_EQ(boxes.boxes()[0].id, CEffectDlg::MSG_OUT_OF_RANGE);
             EXPECT_EQ(text(d, 1005), "16");
         },
         [] { EXPECT_EQ(op<REDUCE_OP>("ReduceOp")->viewFactor(), 16); }},
    };
    for (const TdCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) c.before();
        ASSERT_NO_FAILURE();
        const Run run = runDialog(c.command, c.act);
        EXPECT_EQ(run.dialog, c.dialog);
        EXPECT_FALSE(run.refused);
        if (c.after) c.after();
        clearError();
    }
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

// A drag on the Wave dialog's square with the keys held, from a knot's
// centre by the offset.
void tdDragKnot(CWaveDlg& d, int profile, int knot, QPoint by, Qt::KeyboardModifiers keys) {
    // knotCentre is relative to the square, so the square's corner is added to get dialog
    // coordinates.
    const QPoint from = d.squareRect().topLeft() + d.knotCentre(profile, knot);
    QTest::mousePress(&d, Qt::LeftButton, keys, from);
    // If the press missed the knot, the rest of the drag would mean nothing; the ASSERT leaves
    // this helper before the move is sent.
    ASSERT_TRUE(d.isDragging()) << "knot " << knot;
    const QPoint to = from + by;
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(d.mapToGlobal(to)), Qt::NoButton, Qt::LeftButton, keys);
    // The event goes straight to the dialog, so the target may lie far outside it, as with a held
    // mouse. The drags that must be pinned rely on this.
    QApplication::sendEvent(&d, &move);
    QTest::mouseRelease(&d, Qt::LeftButton, keys, to);
}

// All the steps run in one opening of the dialog and build on each other, so the resets between
// them matter: a step left out changes the values the following ones expect.
TEST_F(TransformDlgsTest, TheWaveDialogEditsItsTwoProfiles) {
    const auto values = [](CWaveDlg& d, int profile) {
        std::vector<int> v;
        for (int i = 0; i < CWaveDlg::KNOTS; ++i) v.push_back(d.value(profile, i));
        return v;
    };
    const Run run = runDialog(33846, [&](CEffectDlg& e) {
        auto& d = dynamic_cast<CWaveDlg&>(e);
        // A fresh operation: fourteen zeros, the knots on the middle lines.
        EXPECT_FALSE(d.seamless()) << "nothing selected";
        // The fields of a profile have ids two apart, so knot i is at ID + 2 * i. The knots lie 38
        // pixels apart: six gaps make the square's side of 228, and its middle is 114.
        for (int i = 0; i < CWaveDlg::KNOTS; ++i) {
            EXPECT_EQ(text(d, CWaveDlg::ID_FIRST_EDIT + 2 * i), "0");
            EXPECT_EQ(text(d, CWaveDlg::ID_SECOND_EDIT + 2 * i), "0");
            EXPECT_EQ(d.knotCentre(0, i), QPoint(i * 38, 114));
            EXPECT_EQ(d.knotCentre(1, i), QPoint(114, i * 38));
        }
        // Plain drags outside the square pin at 114 and -114.
        tdDragKnot(d, 0, 1, QPoint(0, -400), Qt::NoModifier);
        // The drag aims 400 pixels above the middle line, but the value stops at half the side.
        EXPECT_EQ(d.value(0, 1), 114);
        EXPECT_EQ(text(d, CWaveDlg::ID_FIRST_EDIT + 2), "114");
        tdDragKnot(d, 1, 2, QPoint(-400, 0), Qt::NoModifier);
        // The second profile is read sideways: a drag to the left gives negative values, while in
        // the first one upwards is positive.
        EXPECT_EQ(d.value(1, 2), -114);
        // Read while the dialog is still open, so the edits must reach the operation at once and
        // not first on OK. A knot at rest would be stored as 114 / 228 = 0.5.
        const WAVE_SETTINGS written = op<WAVE_OP>("WaveOp")->viewParameters();
        EXPECT_FLOAT_EQ(written.first.y[1], 0.0f) << "(114 - 114) / 228";
        EXPECT_FLOAT_EQ(written.second.y[2], 0.0f) << "(-114 + 114) / 228";
        // Each reset button clears one profile, so both are needed before the next steps.
        click(d, CWaveDlg::ID_RESET_H);
        click(d, CWaveDlg::ID_RESET_V);
        EXPECT_EQ(values(d, 0), std::vector<int>(7, 0));
        EXPECT_EQ(values(d, 1), std::vector<int>(7, 0));

        // SHIFT: knot 2 at 100 stops the move at 14; the base line follows.
        type(d, CWaveDlg::ID_FIRST_EDIT + 4, "100");
        EXPECT_EQ(d.value(0, 2), 100);
        // Asks for 50, but SHIFT moves the whole profile together, and knot 2 at 100 has room for
        // 114 - 100 = 14. All seven knots therefore rise by 14 and keep their differences.
        tdDragKnot(d, 0, 3, QPoint(0, -50), Qt::ShiftModifier);
        EXPECT_EQ(values(d, 0), (std::vector<int>{14, 14, 114, 14, 14, 14, 14}));
        // The base line is counted in pixels from the top, so a rise of 14 takes it from 114 to
        // 100.
        EXPECT_EQ(d.baseLine(0), 100);
        click(d, CWaveDlg::ID_RESET_H);
        EXPECT_EQ(d.baseLine(0), 114);

        // CTRL on a knot on its base line changes nothing; off it, the
        // profile scales about the base line.
        type(d, CWaveDlg::ID_FIRST_EDIT + 2, "20");
        // Knot 4 has distance 0 from the base line, so there is no ratio to scale by and the drag
        // has no effect.
        tdDragKnot(d, 0, 4, QPoint(0, -30), Qt::ControlModifier);
        EXPECT_EQ(values(d, 0), (std::vector<int>{0, 20, 0, 0, 0, 0, 0}));
        // Knot 1 goes from 20 to 40, a factor of 2. The other knots lie on the base line, where
        // scaling leaves them.
        tdDragKnot(d, 0, 1, QPoint(0, -20), Qt::ControlModifier);
        EXPECT_EQ(d.value(0, 1), 40);

        // 200 typed: the text stays, 114 is used.
        type(d, CWaveDlg::ID_SECOND_EDIT + 6, "200");
        EXPECT_EQ(text(d, CWaveDlg::ID_SECOND_EDIT + 6), "200");
        // The field id + 6 belongs to knot 3. The profile works with the clamped value while the
        // typed text waits to be judged on OK.
        EXPECT_EQ(d.value(1, 3), 114);
        // A recorder of its own, because OK is pressed here in the middle of the steps and the
        // dialog has to stay open for the ones that follow.
        controlstest::BoxRecorder boxes(&d);
        d.command(platform::ui::ID_OK);
        ASSERT_EQ(boxes.boxes().size(), 1u) << "OK reports the range";
        EXPECT_EQ(boxes.boxes()[0].id, CEffectDlg::MSG_OUT_OF_RANGE);
        EXPECT_TRUE(d.isVisible());

        // Seamless Edges zeroes and locks knots 0 and 6; the pad turns 1..5.
        click(d, CWaveDlg::ID_RESET_H);
        type(d, CWaveDlg::ID_FIRST_EDIT, "30");
        type(d, CWaveDlg::ID_FIRST_EDIT + 2, "10");
        click(d, CWaveDlg::ID_SEAMLESS);
        EXPECT_TRUE(d.seamless());
        EXPECT_FALSE(d.control(CWaveDlg::ID_FIRST_EDIT)->isEnabled());
        // The id + 12 belongs to knot 6 of the second profile, so both ends and both profiles are
        // covered by the two checks.
        EXPECT_FALSE(d.control(CWaveDlg::ID_SECOND_EDIT + 12)->isEnabled());
        // The 30 typed into knot 0 is dropped by the switch, while the 10 in knot 1 survives and
        // is what the pad moves next.
        EXPECT_EQ(d.value(0, 0), 0);
        click(d, CWaveDlg::ID_LEFT);
        // Left shifts knots 1 to 5 by one place in a ring: the 10 leaves knot 1 and comes in again
        // at knot 5. The locked ends take no part.
        EXPECT_EQ(values(d, 0), (std::vector<int>{0, 0, 0, 0, 0, 10, 0}));
        click(d, CWaveDlg::ID_RIGHT);
        // The opposite turn carries the 10 from knot 5 back over the gap to knot 1.
        EXPECT_EQ(values(d, 0), (std::vector<int>{0, 10, 0, 0, 0, 0, 0}));
    });
    EXPECT_EQ(run.dialog, "CWaveDlg");
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

// The same drag for the round dialog, which has a single profile; the knot centres are relative to
// the dial's rectangle.
void tdDragCKnot(CCWaveDlg& d, int knot, QPoint by, Qt::KeyboardModifiers keys) {
    const QPoint from = d.dialRect().topLeft() + d.knotCentre(knot);
    QTest::mousePress(&d, Qt::LeftButton, keys, from);
    ASSERT_TRUE(d.isDragging()) << "knot " << knot;
    const QPoint to = from + by;
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(d.mapToGlobal(to)), Qt::NoButton, Qt::LeftButton, keys);
    QApplication::sendEvent(&d, &move);
    QTest::mouseRelease(&d, Qt::LeftButton, keys, to);
}

// As with the Wave dialog, the steps share one opening and each starts from what the last one
// left.
TEST_F(TransformDlgsTest, TheCWaveDialogEditsItsClosedProfile) {
    const auto values = [](CCWaveDlg& d) {
        std::vector<int> v;
        for (int k = 0; k < CCWaveDlg::KNOTS; ++k) v.push_back(d.value(k));
        return v;
    };
    const Run run = runDialog(33847, [&](CEffectDlg& e) {
        auto& d = dynamic_cast<CCWaveDlg&>(e);
        // A fresh operation: the rest circle, smooth.
        EXPECT_TRUE(d.smooth());
        for (int k = 0; k < CCWaveDlg::KNOTS; ++k) EXPECT_EQ(text(d, CCWaveDlg::EDIT_IDS[k]), "0") << k;
        // The centre is (82, 82) and the rest radius 41: knot 0 stands at the right, 82 + 41 =
        // 123, and knot 2 at the top, 82 - 41 = 41. The knots are numbered counterclockwise, 45
        // degrees apart.
        EXPECT_EQ(d.knotCentre(0), QPoint(123, 82));
        EXPECT_EQ(d.knotCentre(2), QPoint(82, 41));
        ASSERT_NE(d.dial(), nullptr);
        // Brings the dial's image up to date before it is read directly, without waiting for a
        // paint.
        d.dial()->render();
        EXPECT_TRUE(uitest::matchesGolden(d.dial()->image().convertToFormat(QImage::Format_RGBA8888), "cwave_smooth", 0));
        click(d, CCWaveDlg::ID_SMOOTH);
        EXPECT_FALSE(d.smooth());
        EXPECT_TRUE(uitest::matchesGolden(d.dial()->image().convertToFormat(QImage::Format_RGBA8888), "cwave_straight", 0));
        // Puts the smooth outline back, so the toggle has been tried both ways.
        click(d, CCWaveDlg::ID_SMOOTH);

        // Side knots stop at the inner and the outer circle.
        tdDragCKnot(d, 0, QPoint(-100, 0), Qt::NoModifier);
        // At -36 the knot is 41 - 36 = 5 pixels from the centre. The drag aims past the centre,
        // and the knot must not come out on the other side.
        EXPECT_EQ(d.value(0), -36);
        tdDragCKnot(d, 0, QPoint(200, 0), Qt::NoModifier);
        // At 41 the radius is 82, the outer circle, which is twice the rest radius.
        EXPECT_EQ(d.value(0), 41);
        tdDragCKnot(d, 2, QPoint(0, -200), Qt::NoModifier);
        EXPECT_EQ(d.value(2), 41);
        click(d, CCWaveDlg::ID_RESET);
        EXPECT_EQ(values(d), std::vector<int>(8, 0));

        // CTRL pairs the opposite knot: 2 with 6, 5 with 1.
        tdDragCKnot(d, 2, QPoint(0, -10), Qt::ControlModifier);
        EXPECT_EQ(d.value(2), 10);
        // Opposite knots are four numbers apart, and the partner moves outward by the same amount,
        // not in the same direction on the screen.
        EXPECT_EQ(d.value(6), 10);
        tdDragCKnot(d, 5, QPoint(-7, 7), Qt::ControlModifier);
        // The diagonal drag is about 9.9 pixels long, so the whole number it gives depends on
        // rounding. What is demanded is that it goes outward and that knot 1 matches it.
        EXPECT_GT(d.value(5), 0);
        EXPECT_EQ(d.value(1), d.value(5));

        // SHIFT stops when the outermost knot reaches 41, differences kept.
        const std::vector<int> before = values(d);
        // Knots 2 and 6 stand at 10 already, so of the 100 asked for, at most 31 can be carried
        // out.
        tdDragCKnot(d, 0, QPoint(100, 0), Qt::ShiftModifier);
        const std::vector<int> after = values(d);
        EXPECT_EQ(*std::max_element(after.begin(), after.end()), 41);
        // Comparing each knot with knot 0 before and after proves that all of them moved by one
        // amount, whatever that amount was.
        for (int k = 1; k < CCWaveDlg::KNOTS; ++k) EXPECT_EQ(after[k] - after[0], before[k] - before[0]) << k;

        // Eight clockwise turns bring the values back; one moves each back.
        click(d, CCWaveDlg::ID_CLOCKWISE);
        // The numbers run counterclockwise, so a clockwise turn takes the value of knot 0 to knot
        // 7.
        EXPECT_EQ(d.value(7), after[0]);
        // Starts at 1 because one turn has been made already; eight turns in all go once round the
        // eight knots.
        for (int i = 1; i < 8; ++i) click(d, CCWaveDlg::ID_CLOCKWISE);
        EXPECT_EQ(values(d), after);
        ToneCastChannelSpec shape;
        std::int32_t mode = 0;
        op<WAVE_C_OP>("WaveCOp")->viewParameters(&shape, &mode);
        EXPECT_EQ(shape.num_pts, 8u);
        // Knot 0 lies to the right of the centre, so x is the centre 0.5 plus the radius over the
        // full width of 164. A value of 0 would give 0.75 and the outermost 41 gives 1.0.
        EXPECT_FLOAT_EQ(shape.x[0], 0.5f + (after[0] + 41) / 164.0f);
    });
    EXPECT_EQ(run.dialog, "CCWaveDlg");
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

TEST_F(TransformDlgsTest, ThePivotFollowsTheZoomTheSpinAndTheCrossHair) {
    // Level 2 shows the picture three times as large, so the view point is divided by 3; level -1
    // shows it at half size, so it is doubled; level 0 leaves it alone.
    EXPECT_EQ(CTransformDlg::pivotOfScrolled(QPointF(300, 150), 2), QPointF(100.0, 50.0));
    EXPECT_EQ(CTransformDlg::pivotOfScrolled(QPointF(300, 150), -1), QPointF(600.0, 300.0));
    EXPECT_EQ(CTransformDlg::pivotOfScrolled(QPointF(300, 150), 0), QPointF(300.0, 150.0));

    // Fetched before the dialog opens, because it is asked again after the dialog has closed.
    RBAND_REND_LAYER* layer = picture_->viewRbandRendLayer();
    CROSS_HAIR* seen = nullptr;
    const Run run = runDialog(32992, [&](CEffectDlg& d) {
        auto& rotate = dynamic_cast<CRotateDlg&>(d);
        seen = rotate.crossHair();
        ASSERT_NE(seen, nullptr);
        // The shape must be on the layer while the dialog is open; together with the check after
        // the run, this proves that the dialog removes it.
        EXPECT_TRUE(layer->isRegistered(seen, 1));
        type(d, CTransformDlg::ID_PIVOT_X, "1000");
        auto* spin = dynamic_cast<CNotifySpinButton*>(d.control(CTransformDlg::ID_PIVOT_X_SPIN));
        ASSERT_NE(spin, nullptr);
        // The field stands at its upper bound of 1000, so one more step up must leave it there.
        QTest::keyClick(spin, Qt::Key_Up);
        EXPECT_EQ(text(d, CTransformDlg::ID_PIVOT_X), "1000.00");
        type(d, CTransformDlg::ID_PIVOT_Y, "37.5");
        EXPECT_FLOAT_EQ(rotate.pivotY(), 37.5f);
        const LONG_POINT centre = seen->viewCenter();
        EXPECT_EQ(centre.x, 1000);
        // The cross hair sits on whole pixels and drops the half of 37.5, while the operation
        // below must keep it.
        EXPECT_EQ(centre.y, 37);
        ANGLE_TRANSFORM_PARAMS record;
        // Still inside the dialog, before OK: the pivot is passed on as it is typed.
        op<ROTATE_EFFECT_OP>("RotateEffectOp")->viewParams(nullptr, record);
        EXPECT_NEAR(record.anchor.x, 1000.0f, 1e-2);
        EXPECT_NEAR(record.anchor.y, 37.5f, 1e-2);
    });
    EXPECT_EQ(run.dialog, "CRotateDlg");
    // Compared as an address only: the shape went with the dialog.
    EXPECT_FALSE(layer->isRegistered(seen, 1)) << "the cross hair left the rubber-band layer";
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

// ----- The drawn faces

QImage tdBitmap(int id) {
    // Brings each bitmap to one format, since comparing two QImages also takes their format into
    // account and not just their pixels.
    return platform::ui::loadBitmap(id).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
QImage tdTransposed(const QImage& image) {
    // The matrix exchanges x and y, so pixel (3, 5) lands at (5, 3): a figure pointing left then
    // points up.
    return image.transformed(QTransform(0, 1, 1, 0, 0, 0)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(EffectDialogBitmapsTest, TheFacesAreDrawnUnderTheirNumbersAndKeepTheirFigures) {
    // This test has no fixture and opens no dialog, so it registers the bitmaps and cursors itself
    // before loading any.
    registerEffectDialogResources();
    const struct {
        int id;
        int w, h;
    } sizes[] = {{BITMAP_HORIZONTAL, 12, 12}, {BITMAP_VERTICAL, 12, 12}, {BITMAP_PIN, 22, 22},
                 {BITMAP_SMOOTH, 22, 14},     {BITMAP_STRAIGHT, 22, 14}, {BITMAP_LEFT, 11, 11},
                 {BITMAP_RIGHT, 11, 11},      {BITMAP_UP, 11, 11},       {BITMAP_DOWN, 11, 11},
                 {BITMAP_CLOCKWISE, 16, 16},  {BITMAP_COUNTER_CLOCKWISE, 16, 16}, {BITMAP_RESET, 12, 12}};
    // All of them side by side on the button face, as one golden.
    QImage strip(2 + 24 * 12, 26, QImage::Format_ARGB32_Premultiplied);
    // An opaque ground makes the transparent parts of the faces come out in a defined colour in
    // the golden.
    strip.fill(QColor(239, 239, 239));
    {
        // The block ends the painter before the strip is read and converted.
        QPainter p(&strip);
        // The 12 has to match the table above and the width of the strip, 2 + 24 * 12 = 290: one
        // cell of 24 for each face, with the widest being 22.
        for (int i = 0; i < 12; ++i) {
            const QImage b = tdBitmap(sizes[i].id);
            ASSERT_EQ(b.size(), QSize(sizes[i].w, sizes[i].h)) << sizes[i].id;
            p.drawImage(2 + 24 * i, 2, b);
        }
    }
    EXPECT_TRUE(uitest::matchesGolden(strip.convertToFormat(QImage::Format_RGBA8888), "effect_dialog_bitmaps", 0));

    // The figures: each arrow the mirror or transpose of its partner, the
    // pin upright and symmetric, the toggle's faces the same knots joined
    // two ways.
    EXPECT_EQ(tdBitmap(BITMAP_VERTICAL), tdTransposed(tdBitmap(BITMAP_HORIZONTAL)));
    // mirrored takes the left-right flag first and the up-down flag second; the down arrow below
    // uses the second one.
    EXPECT_EQ(tdBitmap(BITMAP_COUNTER_CLOCKWISE), tdBitmap(BITMAP_CLOCKWISE).mirrored(true, false));
    EXPECT_EQ(tdBitmap(BITMAP_LEFT), tdBitmap(BITMAP_RIGHT).mirrored(true, false));
    EXPECT_EQ(tdBitmap(BITMAP_UP), tdTransposed(tdBitmap(BITMAP_LEFT)));
    EXPECT_EQ(tdBitmap(BITMAP_DOWN), tdBitmap(BITMAP_UP).mirrored(false, true));
    const QImage left = tdBitmap(BITMAP_LEFT);
    // Row 5 is the middle of the 11 rows. At x = 3 the middle is covered and row 3 is not, while
    // at x = 7 the figure reaches up to row 1: it widens from left to right.
    EXPECT_GT(qAlpha(left.pixel(3, 5)), 0) << "the left arrow's point is at the left";
    EXPECT_EQ(qAlpha(left.pixel(3, 3)), 0);
    EXPECT_GT(qAlpha(left.pixel(7, 1)), 0) << "its base at the right";
    const QImage pin = tdBitmap(BITMAP_PIN);
    // Takes the transparency alone, so symmetry is asked of the outline and the colours inside may
    // differ from side to side.
    const QImage pin_mask = pin.convertToFormat(QImage::Format_Alpha8);
    EXPECT_EQ(pin_mask.mirrored(true, false), pin_mask) << "its outline symmetric";
    EXPECT_GT(qRed(pin.pixel(10, 2)), 150) << "a red cap";
    EXPECT_LT(qRed(pin.pixel(10, 20)), 60) << "a dark point below";
    const QImage smooth = tdBitmap(BITMAP_SMOOTH);
    const QImage straight = tdBitmap(BITMAP_STRAIGHT);
    EXPECT_NE(smooth, straight);
    // The knots at which both figures turn: low at the left, high in the middle, low at the right.
    for (const QPoint turn : {QPoint(3, 12), QPoint(11, 2), QPoint(19, 12)}) {
        EXPECT_GT(qAlpha(smooth.pixel(turn)), 0) << turn.x();
        EXPECT_GT(qAlpha(straight.pixel(turn)), 0) << turn.x();
    }
    // Beside the crest the curve is still at the top, the lines already lower.
    EXPECT_GT(qAlpha(smooth.pixel(10, 2)), 0);
    EXPECT_EQ(qAlpha(straight.pixel(10, 2)), 0);
    EXPECT_GT(qAlpha(smooth.pixel(12, 2)), 0);
    EXPECT_EQ(qAlpha(straight.pixel(12, 2)), 0);
    // The clockwise turn's head on the left, pointing up; its tail at the top.
    const QImage turn = tdBitmap(BITMAP_CLOCKWISE);
    // Four probes fix the direction: covered and empty pixels in the left column for the head, and
    // in row 2 for the end of the tail.
    EXPECT_GT(qAlpha(turn.pixel(0, 6)), 0);
    EXPECT_EQ(qAlpha(turn.pixel(0, 9)), 0);
    EXPECT_GT(qAlpha(turn.pixel(8, 2)), 0);
    EXPECT_EQ(qAlpha(turn.pixel(6, 2)), 0);

    // The two hands of the pin and the knots.
    for (int id : {CURSOR_HAND_HOLDING, CURSOR_HAND_OPEN}) {
        const QCursor cursor = platform::ui::loadCursor(id);
        // A bitmap shape shows that a drawn cursor was loaded and not one of the system's own.
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << id;
        EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32)) << id;
        EXPECT_EQ(cursor.hotSpot(), QPoint(15, 15)) << id;
    }
    // Size and hot spot are the same for both hands, so the pictures have to be told apart
    // separately.
    EXPECT_NE(platform::ui::loadCursor(CURSOR_HAND_HOLDING).pixmap().toImage(),
              platform::ui::loadCursor(CURSOR_HAND_OPEN).pixmap().toImage());
    // The dialogs keep cursor numbers of their own; they must agree with the registered ones, or
    // the dialogs would ask for another cursor.
    EXPECT_EQ(CTransformDlg::CURSOR_DRAGGING, CURSOR_HAND_HOLDING);
    EXPECT_EQ(CTransformDlg::CURSOR_OVER_PIN, CURSOR_HAND_OPEN);
    EXPECT_EQ(CWaveDlg::CURSOR_HAND, CURSOR_HAND_HOLDING);
}

// The part of a dialog at a rectangle in dialog units, as it paints.
QImage tdGrabUnits(QWidget& dialog, int x, int y, int w, int h) {
    // The rectangles are given in layout units, so they are turned into pixels before the grab.
    const platform::ui::DialogRect r = platform::ui::toPixels({x, y, w, h});
    return dialog.grab(QRect(r.x, r.y, r.width, r.height)).toImage().convertToFormat(QImage::Format_RGBA8888);
}

// How many icon statics of the dialog show bitmap id.
int tdIconsShowing(CEffectDlg& d, int id) {
    // Compares pixel by pixel in the one format used by tdBitmap. The search goes through nested
    // children too, and labels without a picture are passed over.
    const QImage want = tdBitmap(id);
    int n = 0;
    for (QLabel* label : d.findChildren<QLabel*>())
        if (!label->pixmap().isNull() &&
            label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) == want)
            ++n;
    return n;
}

// The face a button shows (its icon at its icon size).
QImage tdFace(CEffectDlg& d, int id) {
    auto* button = d.controlAs<QAbstractButton>(id);
    // A missing button or icon gives a null image, which matches no bitmap and so fails the
    // comparison at the caller.
    if (!button || button->icon().isNull()) return {};
    // QIcon may return a smaller picture than asked for but does not enlarge one, so a generous
    // icon size still yields the bitmap itself.
    return button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST_F(TransformDlgsTest, TheDialogsShowTheirDrawnFaces) {
    // The pin and the axis icons of each transform dialog.
    const struct {
        // The commands are those of the cases above: rotate, flip, scale, shear and perspective.
        // The perspective dialog is expected to show no pin.
        int command;
        int pins, horizontal, vertical;
    } icons[] = {{32992, 1, 1, 1}, {32995, 1, 1, 1}, {32993, 1, 2, 2}, {32991, 1, 2, 2}, {32994, 0, 1, 1}};
    for (const auto& c : icons) {
        const Run run = runDialog(c.command, [&](CEffectDlg& d) {
            EXPECT_EQ(tdIconsShowing(d, BITMAP_PIN), c.pins);
            EXPECT_EQ(tdIconsShowing(d, BITMAP_HORIZONTAL), c.horizontal);
            EXPECT_EQ(tdIconsShowing(d, BITMAP_VERTICAL), c.vertical);
        });
        // Had no dialog opened, the counts inside the lambda would have been skipped silently; the
        // filled name proves that they were made.
        EXPECT_FALSE(run.dialog.empty()) << c.command;
    }

    Run run = runDialog(32992, [&](CEffectDlg& d) {
        EXPECT_TRUE(uitest::matchesGolden(tdGrabUnits(d, 133, 4, 120, 48), "rotate_pivot_group", 0));
        // Over the pin the open hand, elsewhere the arrow.
        QWidget* pin = d.control(CTransformDlg::ID_PIN);
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(pin->accessibleName(), "Center point pin");
        // No button is held, so this is hovering and not a drag. The event goes to the dialog, and
        // the pin's geometry gives the place in its parent's coordinates.
        QMouseEvent over(QEvent::MouseMove, QPointF(pin->geometry().center()),
                         QPointF(d.mapToGlobal(pin->geometry().center())), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&d, &over);
        // The two cursors are compared by their pictures, since every drawn cursor has the same
        // bitmap shape.
        EXPECT_EQ(d.cursor().pixmap().toImage(), platform::ui::loadCursor(CURSOR_HAND_OPEN).pixmap().toImage());
        QMouseEvent away(QEvent::MouseMove, QPointF(5, 5), QPointF(d.mapToGlobal(QPoint(5, 5))), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // Leaving the pin has to put the arrow back, otherwise the hand would stay over the rest
        // of the dialog.
        QApplication::sendEvent(&d, &away);
        EXPECT_EQ(d.cursor().shape(), Qt::ArrowCursor);
    });
    EXPECT_EQ(run.dialog, "CRotateDlg");

    run = runDialog(33846, [&](CEffectDlg& d) {
        EXPECT_TRUE(uitest::matchesGolden(tdGrabUnits(d, 236, 64, 50, 44), "wave_toggle_and_pad", 0));
        const struct {
            int id, bitmap;
            const char* name;
        } pad[] = {{CWaveDlg::ID_LEFT, BITMAP_LEFT, "Left"},
                   {CWaveDlg::ID_RIGHT, BITMAP_RIGHT, "Right"},
                   {CWaveDlg::ID_UP, BITMAP_UP, "Up"},
                   {CWaveDlg::ID_DOWN, BITMAP_DOWN, "Down"},
                   {CWaveDlg::ID_SMOOTH, BITMAP_SMOOTH, "Smooth"}};
        for (const auto& b : pad) {
            EXPECT_EQ(tdFace(d, b.id), tdBitmap(b.bitmap)) << b.name;
            auto* button = d.controlAs<QAbstractButton>(b.id);
            ASSERT_NE(button, nullptr);
            // These buttons carry a picture without text, so their names have to reach the user
            // through the accessible name and the tool tip.
            EXPECT_TRUE(button->text().isEmpty()) << b.name;
            EXPECT_EQ(button->accessibleName(), b.name);
            EXPECT_EQ(button->toolTip(), b.name);
        }
        click(d, CWaveDlg::ID_SMOOTH);
        EXPECT_EQ(tdFace(d, CWaveDlg::ID_SMOOTH), tdBitmap(BITMAP_STRAIGHT));
        // The name has to change with the picture, or the toggle would announce the outline it no
        // longer shows.
        EXPECT_EQ(d.controlAs<QAbstractButton>(CWaveDlg::ID_SMOOTH)->accessibleName(), "Straight");
        click(d, CWaveDlg::ID_SMOOTH);
        EXPECT_EQ(tdFace(d, CWaveDlg::ID_SMOOTH), tdBitmap(BITMAP_SMOOTH));
        auto* mode = d.controlAs<QWidget>(CWaveDlg::ID_MODE);
        ASSERT_NE(mode, nullptr);
        // A width of at least the size hint means that the text is not cut off.
        EXPECT_LE(mode->sizeHint().width(), mode->width()) << "\"Compress/Stretch\" shows whole";
    });
    EXPECT_EQ(run.dialog, "CWaveDlg");

    run = runDialog(33847, [&](CEffectDlg& d) {
        EXPECT_TRUE(uitest::matchesGolden(tdGrabUnits(d, 188, 34, 92, 76), "cwave_toggle_turns_reset", 0));
        EXPECT_EQ(tdFace(d, CCWaveDlg::ID_SMOOTH), tdBitmap(BITMAP_SMOOTH));
        EXPECT_EQ(tdFace(d, CCWaveDlg::ID_CLOCKWISE), tdBitmap(BITMAP_CLOCKWISE));
        EXPECT_EQ(tdFace(d, CCWaveDlg::ID_COUNTER_CLOCKWISE), tdBitmap(BITMAP_COUNTER_CLOCKWISE));
        EXPECT_EQ(tdFace(d, CCWaveDlg::ID_RESET), tdBitmap(BITMAP_RESET));
        // Unlike the pad's buttons, this one keeps its text, with R as its shortcut letter.
        EXPECT_EQ(d.controlAs<QAbstractButton>(CCWaveDlg::ID_RESET)->text(), "&Reset") << "the text beside its bitmap";
        EXPECT_EQ(d.controlAs<QAbstractButton>(CCWaveDlg::ID_COUNTER_CLOCKWISE)->accessibleName(), "Counter Clockwise");
        click(d, CCWaveDlg::ID_SMOOTH);
        EXPECT_EQ(tdFace(d, CCWaveDlg::ID_SMOOTH), tdBitmap(BITMAP_STRAIGHT));
        // The texts beside the faces show whole.
        for (QLabel* label : d.findChildren<QLabel*>())
            if (label->text() == "Clockwise" || label->text() == "Counter Clockwise")
                EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
        auto* mode = d.controlAs<QWidget>(CCWaveDlg::ID_MODE);
        ASSERT_NE(mode, nullptr);
        EXPECT_LE(mode->sizeHint().width(), mode->width()) << "\"Compress/Stretch\" shows whole";
    });
    EXPECT_EQ(run.dialog, "CCWaveDlg");
    // The runs above share one list of messages, so a complaint from any of the dialogs fails the
    // test here.
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

}  // namespace
