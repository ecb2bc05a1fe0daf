// The Operation List as a person meets it in the running program: a
// picture opened through File Open with two lenses drawn on it (the first
// carrying a Negative chosen from the Effects menu) and a second layer; the
// palette opened from Window > Operation List lists the picture (its look
// compared with a golden grab, the other layer dimmed); a lens renamed by
// the delayed label edit keeps its name through Save As, Close and Open;
// a click on a lens's skip toggle, a drag of an operation onto the other
// lens and a double click on a marked operation reach the main frame with
// their objects.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTest>

#include <string>
#include <vector>

#include "app/frame/main_frame.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "support/ui/drag_delivery.h"
#include "support/ui/effect_walk.h"
#include "support/ui/op_tree_walk.h"
#include "support/ui/ui_test.h"

namespace {

using app::lenses::CLensEditor;

// The graphics of the picture's current layer in order.
std::vector<GRAPHIC*> opWalkGraphics(PICTURE* picture) {
    std::vector<GRAPHIC*> out;
    GRAPHIC_LIST* list = picture->viewCurrentOpLayer()->viewGraphicList();
    for (std::int32_t i = 0; i < list->viewCount(); ++i) {
        PERS_OBJECT* member = nullptr;
        list->viewAt(i, &member);
        if (auto* graphic = dynamic_cast<GRAPHIC*>(member)) out.push_back(graphic);
    }
    return out;
}

BRED_OP* opWalkFirstOp(GRAPHIC* graphic) {
    PERS_OBJECT* member = nullptr;
    if (graphic->viewOpList()->viewCount() > 0) graphic->viewOpList()->viewAt(0, &member);
    return dynamic_cast<BRED_OP*>(member);
}

class OpListWalkTest : public uitest::OpTreeWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("op_list_picture.png")); }

    // A second rectangle lens dragged with the lens tool.
    void drawAnotherLens(QPoint from, QPoint to) {
        CToolsPaletteDlg* tools = application()->toolsPalette();
        ASSERT_NE(tools, nullptr);
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(tools->slotTool(slot) == uitest::EFFECT_WALK_LENS_TOOL && tools->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
        QTest::mouseClick(tools->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
        const std::size_t before = opWalkGraphics(activePicture()).size();
        dragOnView(activeView(), from, to);
        ASSERT_EQ(opWalkGraphics(activePicture()).size(), before + 1) << "the drag made no lens";
    }
    // The picture with two lenses (a Negative on the first), a second layer
    // behind the current one, and the palette opened from its command.
    void openPictureAndPalette() {
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
        ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(60, 45)));
        ASSERT_NO_FATAL_FAILURE(chooseEffect("the Negative window",
                                             {uitest::effectsMenu(), uitest::colorCorrectionMenu(),
                                              QStringLiteral("&Negative...")},
                                             QStringLiteral("OK"), false));
        ASSERT_NO_FATAL_FAILURE(drawAnotherLens(QPoint(70, 30), QPoint(110, 70)));
        // The second layer stands for Lens > New Layer, whose editor
        // operation is not built yet; the first layer stays current.
        PICTURE* picture = activePicture();
        OP_LAYER* background = picture->viewCurrentOpLayer();
        OP_LAYER* second = nullptr;
        picture->addOpLayer(&second, RGBA8, nullptr, nullptr);
        ASSERT_FALSE(statusFailed());
        picture->setCurrentOpLayer(background, FALSE);
        if (palette()->isVisible())
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
        ASSERT_FALSE(palette()->isVisible());
        ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
        ASSERT_TRUE(palette()->isVisible());
        settle();
    }
};

}  // namespace

// The palette lists the picture; a renamed lens is saved and shown again.
TEST_F(OpListWalkTest, ThePaletteListsThePictureAndARenamedLensKeepsItsName) {
    ASSERT_NO_FATAL_FAILURE(openPictureAndPalette());
    PICTURE* picture = activePicture();
    std::vector<GRAPHIC*> graphics = opWalkGraphics(picture);
    ASSERT_EQ(graphics.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(open(picture->viewCurrentOpLayer()));
    ASSERT_NO_FATAL_FAILURE(open(graphics[0]));
    EXPECT_EQ(tree()->itemOf(graphics[0])->text(), "Negative 1");
    EXPECT_EQ(tree()->itemOf(opWalkFirstOp(graphics[0]))->text(), "Negative");
    EXPECT_EQ(tree()->itemOf(graphics[1])->text(), "Lens");
    EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(palette()), "op_list_walk", 0));

    // A click on the lens, a second click on its label, and when the edit
    // delay has run out the label opens for typing.
    const QPoint label = rowOf(graphics[1]).topLeft() + QPoint(30, rowOf(graphics[1]).height() / 2);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, label);
    settle();
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, label);
    ASSERT_TRUE(tree()->labelEditPending());
    tree()->labelEditTimerFired();
    ASSERT_TRUE(tree()->isEditingLabel());
    auto* editor = qobject_cast<QLineEdit*>(tree()->indexWidget(tree()->itemOf(graphics[1])->index()));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Glass"));
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    EXPECT_STREQ(graphics[1]->viewName(), "Glass");

    // Saved, closed, opened again: the palette shows the name.
    expectFileDialog(work_ / "renamed", QStringLiteral("Meridel"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")}));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(work_ / "renamed.vtl", QStringLiteral("All Images")));
    settle();
    ASSERT_TRUE(palette()->isVisible());
    graphics = opWalkGraphics(activePicture());
    ASSERT_EQ(graphics.size(), 2u);
    EXPECT_STREQ(graphics[1]->viewName(), "Glass");
    QStandardItem* item = tree()->itemOf(graphics[1]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Glass");
}

// A skip toggle click, an operation dragged onto the other lens and a
// double click on a marked operation reach the main frame with their
// objects and flags.
TEST_F(OpListWalkTest, TreeGesturesReachTheMainFrame) {
    ASSERT_NO_FATAL_FAILURE(openPictureAndPalette());
    PICTURE* picture = activePicture();
    const std::vector<GRAPHIC*> graphics = opWalkGraphics(picture);
    ASSERT_EQ(graphics.size(), 2u);
    BRED_OP* negative = opWalkFirstOp(graphics[0]);
    ASSERT_NE(negative, nullptr);
    ASSERT_NO_FATAL_FAILURE(open(picture->viewCurrentOpLayer()));
    ASSERT_NO_FATAL_FAILURE(open(graphics[0]));
    CLensEditor& editor = CLensEditor::instance();

    // The skip toggle of the second lens.
    editor.reset();
    const QRect lens_row = rowOf(graphics[1]);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(viewport()->width() - 30, lens_row.center().y()));
    settle();
    ASSERT_EQ(editor.calls(), std::vector<std::string>{"SetObjectSkipped obj 1"});
    EXPECT_EQ(editor.callObjects()[0].front(), graphics[1]);
    EXPECT_TRUE(graphics[1]->isDisabled());
    // The list is read again after the edit: the lens's row opened again.
    ASSERT_NO_FATAL_FAILURE(open(picture->viewCurrentOpLayer()));
    ASSERT_NO_FATAL_FAILURE(open(graphics[0]));

    // The negative dragged by its icon onto the lower half of the other lens.
    editor.reset();
    uitest::DragDelivery delivery;
    const QRect target = rowOf(graphics[1]);
    delivery.aimAt(viewport(), QPoint(target.left() + 20, target.bottom() - 2));
    const QRect op_row = rowOf(negative);
    const QPoint icon = op_row.topLeft() + QPoint(8, op_row.height() / 2);
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, icon);
    QTest::mouseMove(viewport(), icon + QPoint(0, 12));
    QTest::mouseMove(viewport(), icon + QPoint(0, 24));
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, icon + QPoint(0, 24));
    settle();
    EXPECT_EQ(delivery.drags, 1);
    std::vector<std::string> moves;
    for (const std::string& call : editor.calls())
        if (call.rfind("MoveObject", 0) == 0) moves.push_back(call);
    ASSERT_EQ(moves, std::vector<std::string>{"MoveObject obj obj 0 0"});
    for (std::size_t i = 0; i < editor.calls().size(); ++i) {
        if (editor.calls()[i].rfind("MoveObject", 0) != 0) continue;
        EXPECT_EQ(editor.callObjects()[i], (std::vector<INT_OBJECT*>{graphics[1], negative}));
    }
    // The negative now is the other lens's (a copy of it), the first's gone.
    EXPECT_EQ(opWalkFirstOp(graphics[0]), nullptr);
    negative = opWalkFirstOp(graphics[1]);
    ASSERT_NE(negative, nullptr);
    settle();
    ASSERT_NO_FATAL_FAILURE(open(picture->viewCurrentOpLayer()));
    ASSERT_NO_FATAL_FAILURE(open(graphics[1]));

    // The negative marked in the picture's operation selection, then
    // double-clicked.
    picture->selectOperation(negative);
    ASSERT_TRUE(negative->isListMarked());
    editor.reset();
    QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, rowOf(negative).center());
    settle();
    std::vector<INT_OBJECT*> edited;
    for (std::size_t i = 0; i < editor.calls().size(); ++i)
        if (editor.calls()[i].rfind("EditObject", 0) == 0) edited.push_back(editor.callObjects()[i].front());
    EXPECT_EQ(edited, std::vector<INT_OBJECT*>{negative});
    picture->deselectAllOperations(FALSE);
}
