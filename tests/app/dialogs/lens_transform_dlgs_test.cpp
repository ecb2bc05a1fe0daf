// The Lens Transform dialogs on their own (offscreen): each as it first
// shows against its golden grab; Move converts both pairs of fields when the
// unit changes; Relative Out keeps scaled sides within 32767 pixels.
#include "app/dialogs/lens_transform_dlgs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

#include "app/controls/spin_unit.h"
#include "support/ui/ui_test.h"

namespace {

using namespace app::dialogs;

// Runs the dialog, act run on it once shown, then Cancel.
void ltdRun(platform::ui::Dialog& dialog, const std::function<void(platform::ui::Dialog*)>& act) {
    uitest::whenModal([&dialog, act](QWidget*) {
        act(&dialog);
        if (dialog.isVisible()) dialog.command(platform::ui::ID_CANCEL);
    });
    dialog.runModal();
}

TEST(LensTransformDlgsTest, GoldenGrabs) {
    CUnitsDlg::SetProgramUnit(0);
    const struct {
        const char* name;
        std::function<std::unique_ptr<platform::ui::Dialog>()> make;
    } cases[] = {
        {"lens_move", [] { return std::make_unique<CMoveLensDlg>(nullptr); }},
        {"lens_expand", [] { return std::make_unique<CExpandLensDlg>(); }},
        {"lens_scale", [] { return std::make_unique<CScaleLensDlg>(nullptr); }},
        {"lens_flip", [] { return std::make_unique<CFlipLensDlg>(); }},
        {"lens_rotate", [] { return std::make_unique<CRotateLensDlg>(); }},
        {"lens_skew", [] { return std::make_unique<CSkewLensDlg>(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<platform::ui::Dialog> dialog = c.make();
        QImage grab;
        ltdRun(*dialog, [&grab](platform::ui::Dialog* shown) {
            // The first edit's focus frame is part of the picture: grabbed
            // once the dialog is active and its focus has arrived.
            (void)QTest::qWaitFor([shown] { return shown->isActiveWindow() && QApplication::focusWidget(); }, 2000);
            QCoreApplication::processEvents();
            grab = uitest::grabRgba(shown);
        });
        ASSERT_FALSE(grab.isNull());
        EXPECT_TRUE(uitest::matchesGolden(grab, c.name, 0));
    }
}

// Pixels to Inches at 72 dpi: 36 pixels moved by become 0.500 inch, the To
// fields 0.000; back to Pixels 36 again; Pixels to Points converts nothing.
// To and By are one radio group.
TEST(LensTransformDlgsTest, MoveConvertsBothPairsOnAUnitChange) {
    CUnitsDlg::SetProgramUnit(0);
    CMoveLensDlg dialog(nullptr);
    std::string by_inches, to_inches, by_pixels, by_points;
    ltdRun(dialog, [&](platform::ui::Dialog* d) {
        d->controlAs<QRadioButton>(CMoveLensDlg::ID_BY)->click();
        EXPECT_FALSE(d->controlAs<QRadioButton>(CMoveLensDlg::ID_TO)->isChecked()) << "To and By are one group";
        auto* by_x = d->controlAs<QLineEdit>(CMoveLensDlg::ID_BY_X);
        by_x->setFocus();
        by_x->selectAll();
        QTest::keyClicks(by_x, QStringLiteral("36"));
        auto* combo = d->controlAs<QComboBox>(CUnitsDlg::ID_UNIT);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        by_inches = by_x->text().toStdString();
        to_inches = d->controlAs<QLineEdit>(CUnitsDlg::ID_WIDTH)->text().toStdString();
        QTest::keyClick(combo, Qt::Key_Up);
        by_pixels = by_x->text().toStdString();
        for (int i = 0; i < 4; ++i) QTest::keyClick(combo, Qt::Key_Down);
        by_points = by_x->text().toStdString();
    });
    EXPECT_EQ(by_inches, "0.500");
    EXPECT_EQ(to_inches, "0.000");
    EXPECT_EQ(by_pixels, "36");
    EXPECT_EQ(by_points, "36");
}

// The upper half of a spin clicked: one step up.
void ltdSpinUp(platform::ui::Dialog* dialog, int id) {
    auto* spin = dialog->controlAs<CNotifySpinButton>(id);
    ASSERT_NE(spin, nullptr) << id;
    ASSERT_TRUE(spin->isVisible()) << id;
    QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier, QPoint(spin->width() / 2, 2));
}

// With "Constrain &Proportions" checked a typed factor is copied into the
// other one and a spin step writes both; the choice is kept for the next
// Scale dialog also after Cancel. Absolute/Relative and In/Out are two
// radio groups.
TEST(LensTransformDlgsTest, ScaleConstrainCouplesTheFactorsAndIsKept) {
    CScaleLensDlg::SetConstrainChoice(false);
    std::string typed_y, stepped_x, stepped_y;
    bool absolute_after_relative = true, in_after_relative = false;
    {
        CScaleLensDlg dialog(nullptr);
        ltdRun(dialog, [&](platform::ui::Dialog* d) {
            d->controlAs<QRadioButton>(CScaleLensDlg::ID_RELATIVE)->click();
            absolute_after_relative = d->controlAs<QRadioButton>(CScaleLensDlg::ID_ABSOLUTE)->isChecked();
            in_after_relative = d->controlAs<QRadioButton>(CScaleLensDlg::ID_IN)->isChecked();
            d->controlAs<QAbstractButton>(CUnitsDlg::ID_CONSTRAIN)->click();
            auto* x = d->controlAs<QLineEdit>(CScaleLensDlg::ID_X_FACTOR);
            x->setFocus();
            x->selectAll();
            QTest::keyClicks(x, QStringLiteral("3"));
            typed_y = d->controlAs<QLineEdit>(CScaleLensDlg::ID_Y_FACTOR)->text().toStdString();
            ltdSpinUp(d, CScaleLensDlg::ID_Y_SPIN);
            stepped_x = x->text().toStdString();
            stepped_y = d->controlAs<QLineEdit>(CScaleLensDlg::ID_Y_FACTOR)->text().toStdString();
        });
    }
    EXPECT_FALSE(absolute_after_relative);
    EXPECT_TRUE(in_after_relative);
    EXPECT_EQ(typed_y, "3.00");
    EXPECT_EQ(stepped_x, "4.00");
    EXPECT_EQ(stepped_y, "4.00");
    EXPECT_TRUE(CScaleLensDlg::ConstrainChoice()) << "kept after Cancel";
    CScaleLensDlg again(nullptr);
    bool checked = false;
    ltdRun(again, [&](platform::ui::Dialog* d) {
        checked = d->controlAs<QAbstractButton>(CUnitsDlg::ID_CONSTRAIN)->isChecked();
    });
    EXPECT_TRUE(checked);
    CScaleLensDlg::SetConstrainChoice(false);
}

// Expand opens on 5 Pixels; in Inches (72 dpi) that reads 0.069 and one
// spin step adds a pixel: 0.083.
TEST(LensTransformDlgsTest, ExpandStepsOnePixelInTheUnit) {
    CExpandLensDlg dialog;
    std::string inches, stepped;
    ltdRun(dialog, [&](platform::ui::Dialog* d) {
        auto* combo = d->controlAs<QComboBox>(CExpandLensDlg::ID_UNIT);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        inches = d->controlAs<QLineEdit>(CExpandLensDlg::ID_DISTANCE)->text().toStdString();
        ltdSpinUp(d, CExpandLensDlg::ID_DISTANCE_SPIN);
        stepped = d->controlAs<QLineEdit>(CExpandLensDlg::ID_DISTANCE)->text().toStdString();
    });
    EXPECT_EQ(inches, "0.069");
    EXPECT_EQ(stepped, "0.083");
}

// Relative Out: unconstrained both factors become 32767 / the larger side
// once that side would pass it; constrained each side's limit applies and
// both take the smaller, so that they stay equal.
TEST(LensTransformDlgsTest, RelativeOutStaysWithinTheSideLimit) {
    const struct {
        int w, h;
        bool constrain;
        float x, y, want_x, want_y;
    } cases[] = {
        {100, 50, false, 3.0f, 2.0f, 3.0f, 2.0f},      // within: unchanged
        {1000, 500, false, 50.0f, 10.0f, 32.0f, 32.0f},
        {1000, 500, true, 50.0f, 50.0f, 32.0f, 32.0f},
        {500, 1000, true, 40.0f, 40.0f, 32.0f, 32.0f},  // the height's limit
        {400, 300, true, 60.0f, 60.0f, 60.0f, 60.0f},
    };
    for (const auto& c : cases) {
        float x = c.x, y = c.y;
        CScaleLensDlg::LimitOutFactors(c.w, c.h, c.constrain, &x, &y);
        EXPECT_EQ(x, c.want_x) << c.w << "x" << c.h;
        EXPECT_EQ(y, c.want_y) << c.w << "x" << c.h;
    }
}

}  // namespace
