// A recorded operation edited again as a person does it in the running
// program: the walk picture opened, a lens drawn, Effects > Smooth >
// Gaussian Blur applied at 2.0 and the picture saved in the native format;
// the palette's row of the gaussian double-clicked opens the Gaussian Blur
// dialog on the recorded operation, 5 typed and OK: the lens as the
// operation re-rendered at radius 5 directly (MODIFY_OP), byte for byte;
// Undo brings back the earlier file; Cancel after typing leaves the file
// byte-identical; saved, opened again and replayed, the same pixels. A
// double click on the lens's row opens the lens's properties; its expand
// sign opens and closes the row as before.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QStandardItem>
#include <QTest>

#include <string>
#include <vector>

#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "app/frame/main_frame.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/lens_props_dlg.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_tree_ctrl.h"
#include "engine/effects/area/gaussian_blur.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/effect_op.h"
#include "engine/model/ops/refresh_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "support/ui/effect_walk.h"
#include "support/ui/op_tree_walk.h"

namespace {

using app::effect_dialogs::CGaussianBlurDlg;
using app::lenses::CLensEditor;
using app::lenses::CLensPropsDlg;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

BRED_OP* reEditFirstOp(LENS* lens) {
    PERS_OBJECT* member = nullptr;
    if (lens && lens->viewOpList()->viewCount() > 0) lens->viewOpList()->viewAt(0, &member);
    return dynamic_cast<BRED_OP*>(member);
}

GAUSSIAN_BLUR_EFFECT* gaussianOf(BRED_OP* op) {
    auto* effect_op = dynamic_cast<EFFECT_OP*>(op);
    return effect_op ? dynamic_cast<GAUSSIAN_BLUR_EFFECT*>(effect_op->viewEffect()) : nullptr;
}

class ReEditWalkTest : public uitest::OpTreeWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("re_edit_picture.png")); }

    // A double click as the mouse gives it: a click, then the second press.
    void doubleClick(QPoint at) {
        QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
    bool expanded(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        return item && tree()->isExpanded(item->index());
    }
    // The radius typed into the dialog's edit.
    static void typeRadius(QWidget* modal, const QString& text) {
        auto* dialog = dynamic_cast<CGaussianBlurDlg*>(modal);
        ASSERT_NE(dialog, nullptr) << "not the Gaussian Blur dialog";
        auto* edit = dialog->controlAs<QLineEdit>(CGaussianBlurDlg::ID_RADIUS);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // The palette shown, the lens's rows open, the gaussian's row
    // double-clicked: the dialog that opens (on the recorded operation) gets
    // text typed, then the button labelled.
    void doubleClickAndAnswer(float recorded, const QString& text, const QString& button) {
        ASSERT_NO_FATAL_FAILURE(showPalette());
        PICTURE* picture = activePicture();
        LENS* lens = effectWalkLens(picture);
        ASSERT_NE(lens, nullptr);
        BRED_OP* op = reEditFirstOp(lens);
        ASSERT_NE(op, nullptr);
        ASSERT_NO_FATAL_FAILURE(open(picture->viewCurrentOpLayer()));
        ASSERT_NO_FATAL_FAILURE(open(lens));
        float opened_at = 0.0f;
        BRED_OP* edited = nullptr;
        expectModal("the Gaussian Blur dialog on the recorded operation",
                    [&opened_at, &edited, text, button](QWidget* modal) {
                        auto* dialog = dynamic_cast<CGaussianBlurDlg*>(modal);
                        ASSERT_NE(dialog, nullptr);
                        opened_at = dialog->radius();
                        edited = dialog->operation();
                        ASSERT_NO_FATAL_FAILURE(typeRadius(modal, text));
                        QAbstractButton* answer = uitest::buttonLabelled(modal, {button});
                        ASSERT_NE(answer, nullptr);
                        QTest::mouseClick(answer, Qt::LeftButton, Qt::NoModifier, answer->rect().center());
                    });
        CLensEditor::instance().reset();
        doubleClick(rowOf(op).center());
        EXPECT_EQ(CLensEditor::instance().count("build"), 1);
        ASSERT_TRUE(modalsAsExpected());
        EXPECT_FLOAT_EQ(opened_at, recorded) << "the dialog shows the recorded radius";
        EXPECT_EQ(edited, op) << "the recorded operation itself";
    }
};

}  // namespace

TEST_F(ReEditWalkTest, AGaussianBlurInALensEditedAgainFromThePalette) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    chooseEffect("the Gaussian Blur dialog",
                 {uitest::effectsMenu(), QStringLiteral("S&mooth"), QStringLiteral("&Gaussian Blur...")},
                 QStringLiteral("OK"), false, [](QWidget* modal) { typeRadius(modal, QStringLiteral("2.0")); });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "blurred", effectWalkPixels(activePicture()), "blurred", 7));
    const uitest::EffectWalkRgb blurred = effectWalkPixels(activePicture());
    ASSERT_NE(blurred, fixture_);
    const std::string before = pictureFileBytes();
    ASSERT_FALSE(before.empty());

    // Edited again: 5 typed, OK.
    ASSERT_NO_FATAL_FAILURE(doubleClickAndAnswer(2.0f, QStringLiteral("5"), QStringLiteral("OK")));
    const uitest::EffectWalkRgb edited = effectWalkPixels(activePicture());
    EXPECT_NE(edited, blurred);
    EXPECT_FLOAT_EQ(gaussianOf(reEditFirstOp(effectWalkLens(activePicture())))->viewRadius(), 5.0f);
    EXPECT_EQ(effectWalkLens(activePicture())->viewOpList()->viewCount(), 1) << "edited, not recorded again";
    const std::string after = pictureFileBytes();

    // Undo: the earlier file and pixels.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), blurred, "re-edit-undone"));
    EXPECT_TRUE(pictureFileBytes() == before) << "Undo brings back the earlier file";

    // The same change made directly: the radius set on the recorded
    // operation and the lens re-rendered through MODIFY_OP.
    {
        PICTURE* picture = activePicture();
        LENS* lens = effectWalkLens(picture);
        BRED_OP* op = reEditFirstOp(lens);
        GAUSSIAN_BLUR_EFFECT* gaussian = gaussianOf(op);
        ASSERT_NE(gaussian, nullptr);
        EXPECT_FLOAT_EQ(gaussian->viewRadius(), 2.0f);
        const auto rerender = [&](float radius) {
            MODIFY_OP modify;
            modify.setTarget(picture, lens, op);
            gaussian->setRadius(radius);
            theSession->performOnCurrentBred(&modify);
            ASSERT_FALSE(statusFailed());
        };
        ASSERT_NO_FATAL_FAILURE(rerender(5.0f));
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(picture), edited, "re-edit-direct"));
        ASSERT_NO_FATAL_FAILURE(rerender(2.0f));
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(picture), blurred, "re-edit-direct-back"));
    }
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Redo")}));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), edited, "re-edit-redone"));
    EXPECT_TRUE(pictureFileBytes() == after) << "Redo brings back the edited file";

    // Cancel after typing: the file byte-identical, the lens as it was.
    ASSERT_NO_FATAL_FAILURE(doubleClickAndAnswer(5.0f, QStringLiteral("8"), QStringLiteral("Cancel")));
    EXPECT_TRUE(pictureFileBytes() == after) << "Cancel leaves the file byte-identical";
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), edited, "re-edit-cancelled"));

    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "edited", edited, "re-edit", 11));
}

TEST_F(ReEditWalkTest, ALensRowDoubleClickedOpensTheLensProperties) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    chooseEffect("the Gaussian Blur dialog",
                 {uitest::effectsMenu(), QStringLiteral("S&mooth"), QStringLiteral("&Gaussian Blur...")},
                 QStringLiteral("OK"), false, [](QWidget* modal) { typeRadius(modal, QStringLiteral("2.0")); });
    ASSERT_FALSE(HasFatalFailure());
    if (!palette()->isVisible())
        ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
    ASSERT_TRUE(palette()->isVisible());
    settle();
    PICTURE* picture = activePicture();
    LENS* lens = effectWalkLens(picture);
    ASSERT_NE(lens, nullptr);
    OP_LAYER* layer = picture->viewCurrentOpLayer();
    ASSERT_NO_FATAL_FAILURE(open(layer));
    ASSERT_NO_FATAL_FAILURE(open(lens));
    const uitest::EffectWalkRgb before = effectWalkPixels(picture);

    // The lens's label: the lens properties on that lens; Cancel changes
    // nothing, and the row stays open.
    LENS* shown = nullptr;
    expectModal("the lens properties", [&shown](QWidget* modal) {
        auto* dialog = dynamic_cast<CLensPropsDlg*>(modal);
        ASSERT_NE(dialog, nullptr) << "not the lens properties";
        shown = dialog->lens();
        QAbstractButton* cancel = uitest::buttonLabelled(modal, {QStringLiteral("Cancel")});
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, cancel->rect().center());
    });
    CLensEditor::instance().reset();
    doubleClick(rowOf(lens).center());
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(shown, lens);
    EXPECT_EQ(CLensEditor::instance().count("EditObject"), 1);
    EXPECT_TRUE(expanded(lens)) << "the double click opens the properties, not the row";
    EXPECT_EQ(effectWalkPixels(activePicture()), before) << "Cancel changes nothing";

    // The expand sign: a click closes the row, the next opens it; a double
    // click (two presses) closes and opens it again. No dialog.
    const QRect row = rowOf(lens);
    const QPoint sign(row.left() - tree()->indentation() / 2, row.center().y());
    CLensEditor::instance().reset();
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, sign);
    settle();
    EXPECT_FALSE(expanded(lens));
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, sign);
    settle();
    EXPECT_TRUE(expanded(lens));
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, sign);
    settle();
    EXPECT_TRUE(expanded(lens));
    EXPECT_EQ(CLensEditor::instance().count("EditObject"), 0);

    // The layer's row edits nothing.
    doubleClick(rowOf(layer).center());
    EXPECT_EQ(CLensEditor::instance().count("EditObject"), 0);
    EXPECT_TRUE(modalsAsExpected());
}
