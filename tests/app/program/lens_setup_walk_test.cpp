// Lens Setup on the main road of the running program: a picture opened
// through File Open, a lens drawn with the lens tool and a Negative chosen
// from the Effects menu, the Operation List opened from Window; the lens's
// "Setup" row opens Lens Setup, where Soften 8 and the drop shadow are set
// and OK pressed: the lens gets its soft edge and a SHADOW_OP, Undo takes
// both back as one step, Redo brings them again, and the picture saved,
// opened again and replayed shows the same pixels. Window > Operation
// Mask... opens the Operation Mask dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QStandardItem>
#include <QTest>

#include <string>

#include "app/controls/numeric_edits.h"
#include "app/frame/main_frame.h"
#include "app/lenses/lens_props_dlg.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_mask_dlg.h"
#include "engine/effects/area/shadow_op.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "platform/ui/control_ids.h"
#include "support/ui/effect_walk.h"
#include "support/ui/ui_test.h"

namespace {

using app::lenses::CLensPropsDlg;

class LensSetupWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("lens_setup_picture.png")); }

    app::lenses::COpListDlg* palette() { return frame()->opListDlg(); }
    // The lens's row clicked in the palette (its layer opened first).
    void pickInPalette(LENS* lens) {
        if (!palette()->isVisible())
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
        settle();
        auto* tree = palette()->tree();
        QStandardItem* layer = tree->itemOf(activePicture()->viewCurrentOpLayer());
        ASSERT_NE(layer, nullptr);
        if (!tree->isExpanded(layer->index())) {
            const QRect row = tree->visualRect(layer->index());
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(row.left() - tree->indentation() / 2, row.center().y()));
            settle();
        }
        QStandardItem* item = tree->itemOf(lens);
        ASSERT_NE(item, nullptr);
        const QRect row = tree->visualRect(item->index());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, row.topLeft() + QPoint(30, row.height() / 2));
        settle();
        ASSERT_EQ(activePicture()->viewSelection()->viewFirstLens(), lens);
    }
    static SHADOW_OP* shadowOf(LENS* lens) {
        REGION_SHADOW* held = lens ? lens->viewRegion()->viewShadowOp() : nullptr;
        return held ? dynamic_cast<SHADOW_OP*>(held->viewShadowObject()) : nullptr;
    }
};

TEST_F(LensSetupWalkTest, SoftenAndShadowThroughTheSetupRow) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(60, 45)));
    ASSERT_NO_FATAL_FAILURE(chooseEffect("the Negative window",
                                         {uitest::effectsMenu(), uitest::colorCorrectionMenu(),
                                          QStringLiteral("&Negative...")},
                                         QStringLiteral("OK"), false));
    LENS* lens = uitest::effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    const uitest::EffectWalkRgb negated = uitest::effectWalkPixels(activePicture());
    ASSERT_NO_FATAL_FAILURE(pickInPalette(lens));
    ASSERT_TRUE(palette()->rowShown(0));
    expectModal("Lens Setup", [](QWidget* modal) {
        auto* setup = dynamic_cast<CLensPropsDlg*>(modal);
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(setup->windowTitle().toStdString(), "Lens Setup");
        QLineEdit* edge = setup->edit(CLensPropsDlg::ID_EDGE);
        edge->setFocus();
        edge->selectAll();
        QTest::keyClicks(edge, "8");
        setup->controlAs<QAbstractButton>(CLensPropsDlg::ID_SHADOW)->click();
        QTest::mouseClick(setup->control(platform::ui::ID_OK), Qt::LeftButton);
    });
    QTest::mouseClick(palette()->button(1006), Qt::LeftButton);
    settle();
    ASSERT_TRUE(modalsAsExpected());
    lens = uitest::effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewRegion()->viewSoftEdge(), 8);
    ASSERT_NE(shadowOf(lens), nullptr);
    const uitest::EffectWalkRgb set_up = uitest::effectWalkPixels(activePicture());
    EXPECT_NE(set_up, negated);
    EXPECT_TRUE(uitest::effectWalkSame(shown(), set_up, "setup-shown"));

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    lens = uitest::effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(shadowOf(lens), nullptr) << "one undo step takes the setup back";
    EXPECT_EQ(lens->viewRegion()->viewSoftEdge(), 0);
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), negated, "setup-undone"));
    ASSERT_NO_FATAL_FAILURE(redoTo(set_up, "setup"));
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_.path() + "/setup", set_up, "setup", 11));

    // Window > Operation Mask...
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Operation &Mask...")}));
    settle();
    app::lenses::COpMaskDlg* mask = app::lenses::COpMaskDlg::instance();
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->isVisible());
    EXPECT_EQ(mask->windowTitle().toStdString(), "Operation Mask");
    mask->close();
    settle();
}

}  // namespace
