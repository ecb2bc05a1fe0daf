// The Lens > Transform dialogs as the running program serves them: the walk
// picture opened through File Open, a rectangle lens dragged with the lens
// tool, each of Move, Expand/Contract, Scale, Flip, Rotate and Skew chosen
// from the menu and answered by typing, clicking and pressing OK. What the
// dialog did to the lens (its coverage, byte for byte) is then undone through
// Edit > Undo and done again by the operation the dialog should have made,
// performed directly: both lenses must be the same bytes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "app/application/vitrel_app.h"
#include "app/dialogs/lens_transform_dlgs.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/bbox.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/flip_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/ops/scale_op.h"
#include "engine/model/ops/shear_op.h"
#include "engine/model/ops/shrink_op.h"
#include "engine/model/ops/size_op.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/change_listeners.h"
#include "engine/model/session/session.h"
#include "support/ui/effect_walk.h"

namespace {

using namespace app::dialogs;
using Coverage = std::vector<std::uint8_t>;

// Records the change codes the session broadcasts.
class LtwListener : public ChangeListener {
public:
    Boolean isListening() override { return TRUE; }
    void noteChange(CHANGE_CODE code) override { codes.push_back(code); }
    std::vector<CHANGE_CODE> codes;
};

// The listener in the locator's role while it lives; the one before after.
class LtwListening {
public:
    explicit LtwListening(ChangeListener* listener)
        : before_(theSession->viewChangeListener(CHANGE_LISTENER_ROLE::LOCATOR)) {
        theSession->setChangeListener(CHANGE_LISTENER_ROLE::LOCATOR, listener);
    }
    ~LtwListening() { theSession->setChangeListener(CHANGE_LISTENER_ROLE::LOCATOR, before_); }

private:
    ChangeListener* before_;
};

float ltwRadians(int degrees) { return static_cast<float>(degrees % 360) * std::numbers::pi_v<float> / 180.0f; }

class LensTransformWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("lens_transform_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
        ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(30, 16), QPoint(92, 62)));
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == QStringLiteral("Tools")) top->move(600, 450);
        settle();
        start_ = coverage();
    }
    Coverage coverage() {
        LENS* lens = uitest::effectWalkLens(activePicture());
        if (!lens) return {};
        return uitest::effectWalkCoverage(lens->viewRegion());
    }
    static FLOAT_BBOX selectionBox() {
        FLOAT_BBOX box;
        VL_UTILITIES::viewSelectionFloatBBox(&box, FALSE);
        return box;
    }
    // Lens > Transform > item, the dialog answered by answer (which ends
    // it); the lens's coverage after it.
    Coverage throughDialog(const QString& item, std::function<void(platform::ui::Dialog*)> answer) {
        expectModal(item.toStdString(), [answer](QWidget* modal) {
            auto* dialog = dynamic_cast<platform::ui::Dialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            answer(dialog);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog->command(platform::ui::ID_CANCEL);
            }
        });
        EXPECT_TRUE(chooseMenu({QStringLiteral("&Lens"), QStringLiteral("&Transform"), item}));
        EXPECT_TRUE(modalsAsExpected());
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return coverage();
    }
    // Edit > Undo (back to the lens as drawn), then op performed directly
    // on the lens; the coverage after it. Undone again, for the next case.
    Coverage undoneThenDirect(BRED_OP* op) {
        EXPECT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
        EXPECT_EQ(coverage(), start_) << "undo did not bring the lens back";
        theSession->performOnCurrentBred(op);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        const Coverage direct = coverage();
        EXPECT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
        EXPECT_EQ(coverage(), start_) << "undo did not bring the lens back after the direct op";
        return direct;
    }
    static void type(platform::ui::Dialog* dialog, int id, const QString& text) {
        auto* edit = dialog->controlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static QString text(platform::ui::Dialog* dialog, int id) {
        auto* edit = dialog->controlAs<QLineEdit>(id);
        return edit ? edit->text() : QString();
    }
    static void click(platform::ui::Dialog* dialog, int id) {
        auto* button = dialog->controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
    }
    // The unit combo moved down steps items with the keys.
    static void unitDown(platform::ui::Dialog* dialog, int steps) {
        auto* combo = dialog->controlAs<QComboBox>(CUnitsDlg::ID_UNIT);
        ASSERT_NE(combo, nullptr);
        combo->setFocus();
        for (int i = 0; i < steps; ++i) QTest::keyClick(combo, Qt::Key_Down);
    }
    static void pressOk(platform::ui::Dialog* dialog) {
        QAbstractButton* ok = uitest::buttonLabelled(dialog, {QStringLiteral("OK")});
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    }
    Coverage start_;
};

// Move To with the rulers shown reads the lens's left and top less 19 and,
// unchanged, leaves the lens; Move By 0, 0 leaves it; Move By 7, -4 equals
// the move performed directly.
TEST_F(LensTransformWalkTest, MoveToWithRulersAndMoveBy) {
    ASSERT_TRUE(chooseMenu({QStringLiteral("&View"), QStringLiteral("Show &Ruler")}));
    settle();
    const FLOAT_BBOX box = selectionBox();
    ASSERT_FALSE(box.isEmpty());
    QString x, y;
    Coverage after = throughDialog(QStringLiteral("&Move..."), [&](platform::ui::Dialog* dialog) {
        EXPECT_EQ(dialog->templateId(), IDD_MOVE_LENS);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Move Lens"));
        x = text(dialog, CUnitsDlg::ID_WIDTH);
        y = text(dialog, CUnitsDlg::ID_HEIGHT);
        pressOk(dialog);
    });
    EXPECT_EQ(x, QString::number(static_cast<int>(box.left) - 19));
    EXPECT_EQ(y, QString::number(static_cast<int>(box.top) - 19));
    EXPECT_EQ(after, start_) << "Move To unchanged moved the lens";

    after = throughDialog(QStringLiteral("&Move..."), [&](platform::ui::Dialog* dialog) {
        click(dialog, CMoveLensDlg::ID_BY);
        EXPECT_FALSE(dialog->control(CUnitsDlg::ID_WIDTH)->isEnabled());
        EXPECT_TRUE(dialog->control(CMoveLensDlg::ID_BY_X)->isEnabled());
        pressOk(dialog);
    });
    EXPECT_EQ(after, start_) << "Move By 0, 0 moved the lens";

    after = throughDialog(QStringLiteral("&Move..."), [&](platform::ui::Dialog* dialog) {
        click(dialog, CMoveLensDlg::ID_BY);
        type(dialog, CMoveLensDlg::ID_BY_X, QStringLiteral("7"));
        type(dialog, CMoveLensDlg::ID_BY_Y, QStringLiteral("-4"));
        pressOk(dialog);
    });
    ASSERT_NE(after, start_);
    MOVE_OP direct;
    direct.setMoveValues(7, -4, TRUE);
    EXPECT_EQ(undoneThenDirect(&direct), after);
}

// Expand by 2.5 inches is 180 pixels at 72 dpi, by 5 Points 5 pixels;
// Contract by 3 pixels; each equals the size op performed directly. The
// unit taken becomes the program's, and a change broadcasts 'UNIc'.
TEST_F(LensTransformWalkTest, ExpandAndContractByTheDistanceInPixels) {
    // The menu offers Expand/Contract for lenses of pixels: the drawn
    // rectangle made one (a size op of 0 pixels converts it).
    EXPAND_OP zero;
    zero.setAmount(0);
    theSession->performOnCurrentBred(&zero);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    settle();
    start_ = coverage();
    LtwListener listener;
    LtwListening listening(&listener);
    const struct {
        int unit_steps;
        const char* typed;
        bool contract;
        int pixels;
    } cases[] = {{1, "2.5", false, 180}, {4, "5", false, 5}, {0, "3", true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        int done = -1;
        listener.codes.clear();
        const Coverage after = throughDialog(QStringLiteral("&Expand/Contract..."), [&](platform::ui::Dialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Expand/Contract Lens"));
            EXPECT_EQ(text(dialog, CExpandLensDlg::ID_DISTANCE), QStringLiteral("5"));
            unitDown(dialog, c.unit_steps);
            if (c.contract) click(dialog, CExpandLensDlg::ID_CONTRACT);
            type(dialog, CExpandLensDlg::ID_DISTANCE, QString::fromLatin1(c.typed));
            pressOk(dialog);
            done = dynamic_cast<CExpandLensDlg*>(dialog)->pixelsDone();
        });
        EXPECT_EQ(done, c.pixels);
        ASSERT_NE(after, start_);
        const int unit = c.unit_steps;
        EXPECT_EQ(application()->settings().unit, unit);
        EXPECT_EQ(std::count(listener.codes.begin(), listener.codes.end(), CHANGE_UNIT), 1)
            << "the unit changed from the last case's";
        std::unique_ptr<SIZE_OP> direct;
        if (c.contract) direct = std::make_unique<SHRINK_OP>();
        else direct = std::make_unique<EXPAND_OP>();
        direct->setAmount(c.pixels);
        EXPECT_EQ(undoneThenDirect(direct.get()), after);
    }
}

// Scale Relative In 2.00 and 4.00 halves the width and quarters the height,
// as SCALE_OP with 1/2 and 1/4 does; centimetres chosen become the
// program's unit with 'UNIc' broadcast once, and the next Scale opens in
// them; Absolute equals setTargetSize.
TEST_F(LensTransformWalkTest, ScaleRelativeInAndAbsolute) {
    LtwListener listener;
    auto listening = std::make_unique<LtwListening>(&listener);
    const FLOAT_BBOX box = selectionBox();
    Coverage after = throughDialog(QStringLiteral("&Scale..."), [&](platform::ui::Dialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Scale Lens"));
        EXPECT_EQ(text(dialog, CScaleLensDlg::ID_X_FACTOR), QStringLiteral("2.00"));
        unitDown(dialog, 2);
        click(dialog, CScaleLensDlg::ID_RELATIVE);
        type(dialog, CScaleLensDlg::ID_X_FACTOR, QStringLiteral("2.00"));
        type(dialog, CScaleLensDlg::ID_Y_FACTOR, QStringLiteral("4.00"));
        pressOk(dialog);
    });
    EXPECT_EQ(application()->settings().unit, 2);
    EXPECT_EQ(std::count(listener.codes.begin(), listener.codes.end(), CHANGE_UNIT), 1);
    listening.reset();
    const FLOAT_BBOX scaled = selectionBox();
    EXPECT_NEAR(scaled.width(), box.width() / 2, 1e-3);
    EXPECT_NEAR(scaled.height(), box.height() / 4, 1e-3);
    SCALE_OP direct;
    direct.setFactors(0.5f, 0.25f);
    EXPECT_EQ(undoneThenDirect(&direct), after);

    QString width;
    after = throughDialog(QStringLiteral("&Scale..."), [&](platform::ui::Dialog* dialog) {
        width = text(dialog, CUnitsDlg::ID_WIDTH);
        auto* combo = dialog->controlAs<QComboBox>(CUnitsDlg::ID_UNIT);
        EXPECT_EQ(combo->currentIndex(), 2) << "the program's unit";
        type(dialog, CUnitsDlg::ID_WIDTH, QStringLiteral("1.27"));
        type(dialog, CUnitsDlg::ID_HEIGHT, QStringLiteral("0.71"));
        pressOk(dialog);
    });
    char want[32];
    // The box's width in whole pixels, in centimetres.
    std::snprintf(want, sizeof want, "%.2f", static_cast<double>(static_cast<int>(box.width()) / 72.0f * 2.54f));
    EXPECT_EQ(width.toStdString(), want);
    SCALE_OP absolute;
    absolute.setTargetSize(static_cast<std::int32_t>(1.27f / 2.54f * 72.0f + 0.5f),
                           static_cast<std::int32_t>(0.71f / 2.54f * 72.0f + 0.5f));
    EXPECT_EQ(undoneThenDirect(&absolute), after);
}

// Rotate 90 hands the engine -90 degrees and -90 hands -270; Flip
// Horizontal -90 and Vertical 0; Skew 100 with the first button a
// horizontal factor of -1.0, 1 pixel -0.0101. Each result equals the op
// performed directly.
TEST_F(LensTransformWalkTest, RotateFlipAndSkewHandTheEngineTheirValues) {
    for (const int typed : {90, -90}) {
        SCOPED_TRACE(typed);
        const Coverage after = throughDialog(QStringLiteral("&Rotate..."), [&](platform::ui::Dialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Rotate Lens"));
            type(dialog, CRotateLensDlg::ID_ANGLE, QString::number(typed));
            pressOk(dialog);
        });
        auto* op = viewCachedObjectAs<ROTATE_OP>(ROTATE_LENS_GETTER);
        ASSERT_NE(op, nullptr);
        const int engine = typed == 90 ? -90 : -270;
        EXPECT_EQ(op->viewAngle(), ltwRadians(engine));
        ROTATE_OP direct;
        direct.setAngleDegrees(engine);
        EXPECT_EQ(undoneThenDirect(&direct), after);
    }
    for (const int button : {CFlipLensDlg::ID_HORIZONTAL, CFlipLensDlg::ID_VERTICAL}) {
        SCOPED_TRACE(button);
        const Coverage after = throughDialog(QStringLiteral("&Flip..."), [&](platform::ui::Dialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Flip Lens"));
            click(dialog, CFlipLensDlg::ID_CUSTOM);
            EXPECT_TRUE(dialog->control(CFlipLensDlg::ID_ANGLE)->isEnabled());
            click(dialog, button);
            EXPECT_FALSE(dialog->control(CFlipLensDlg::ID_ANGLE)->isEnabled());
            pressOk(dialog);
        });
        auto* op = viewCachedObjectAs<FLIP_OP>(FLIP_LENS_GETTER);
        ASSERT_NE(op, nullptr);
        const int engine = button == CFlipLensDlg::ID_HORIZONTAL ? -90 : 0;
        EXPECT_EQ(op->viewFlipAngle(), ltwRadians(engine));
        FLIP_OP direct;
        direct.setFlipAngle(engine);
        EXPECT_EQ(undoneThenDirect(&direct), after);
    }
    // 150 pixels is refused at OK with the range message, 100 put in, the
    // dialog left open; OK again skews by 100.
    const struct {
        const char* typed;
        float factor;
        bool refused;
    } skews[] = {{"100", -1.0f, false}, {"1", -0.0101f, false}, {"150", -1.0f, true}};
    for (const auto& s : skews) {
        SCOPED_TRACE(s.typed);
        uitest::SeenModal box;
        std::string after_box;
        bool open_after_box = false;
        const Coverage after = throughDialog(QStringLiteral("S&kew..."), [&](platform::ui::Dialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Skew Lens"));
            click(dialog, CSkewLensDlg::ID_LAST_DIRECTION);
            click(dialog, CSkewLensDlg::ID_FIRST_DIRECTION);
            type(dialog, CSkewLensDlg::ID_PIXELS, QString::fromLatin1(s.typed));
            if (s.refused) {
                // Enter in the edit: OK without the edit losing the focus.
                expectBox({QStringLiteral("OK")}, &box);
                QTest::keyClick(dialog->controlAs<QLineEdit>(CSkewLensDlg::ID_PIXELS), Qt::Key_Return);
                settle();
                open_after_box = dialog->isVisible();
                after_box = text(dialog, CSkewLensDlg::ID_PIXELS).toStdString();
            }
            if (dialog->isVisible()) pressOk(dialog);
        });
        if (s.refused) {
            EXPECT_TRUE(open_after_box);
            EXPECT_EQ(after_box, "100");
            EXPECT_NE(box.allText().find("Value out of range"), std::string::npos) << box.allText();
        }
        auto* op = viewCachedObjectAs<SHEAR_OP>(SKEW_LENS_GETTER);
        ASSERT_NE(op, nullptr);
        EXPECT_FLOAT_EQ(op->viewXFactor(), s.factor);
        EXPECT_EQ(op->viewYFactor(), 0.0f);
        SHEAR_OP direct;
        direct.setShearFactors(s.factor, 0.0f);
        EXPECT_EQ(undoneThenDirect(&direct), after);
    }
}

}  // namespace
