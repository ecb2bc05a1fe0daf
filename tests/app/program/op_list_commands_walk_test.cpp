// The Operation List's commands on the main road of the running program: a
// picture opened through File Open, lenses drawn with the lens tool and
// Negatives chosen from the Effects menu, the palette opened from Window >
// Operation List. "Delete" on a marked operation gives the pixels and the
// picture file that DELETE_OPS_OP performed directly gives, through Undo,
// Redo, Save As, Close, Open and a forced replay; an operation dragged onto
// the other lens gives what a cut and a paste made directly give; the mask
// window opens over the selected lens, leaves the picture file as it was on
// Cancel, writes the mask as the scene's own update does on Update, answers
// Enter and Escape, and brings full screen or the maximised window back; a
// mask window whose bars cannot be made is closed again; the scene shows the
// picture at the MaskLayer preference's opacity; "Magnet" scrolls the zoomed
// view to the lens.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItem>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/keyframe_edit_dlg.h"
#include "app/frame/main_frame.h"
#include "app/lenses/lens_bar.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_list_resources.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/copy_op.h"
#include "engine/model/ops/delete_ops.h"
#include "engine/model/ops/paste_op_op.h"
#include "engine/model/picture/mask_scene.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "platform/ui/message_map.h"
#include "support/ui/drag_delivery.h"
#include "support/ui/effect_walk.h"
#include "support/ui/op_tree_walk.h"
#include "support/ui/ui_test.h"

namespace {

using app::lenses::CLensEditor;

std::vector<GRAPHIC*> listWalkGraphics(PICTURE* picture) {
    std::vector<GRAPHIC*> out;
    GRAPHIC_LIST* list = picture->viewCurrentOpLayer()->viewGraphicList();
    for (std::int32_t i = 0; i < list->viewCount(); ++i) {
        PERS_OBJECT* member = nullptr;
        list->viewAt(i, &member);
        if (auto* graphic = dynamic_cast<GRAPHIC*>(member)) out.push_back(graphic);
    }
    return out;
}

std::vector<BRED_OP*> listWalkOps(GRAPHIC* graphic) {
    std::vector<BRED_OP*> out;
    BRED_OP_LIST* ops = graphic->viewOpList();
    for (std::int32_t i = 0; i < ops->viewCount(); ++i) {
        PERS_OBJECT* member = nullptr;
        ops->viewAt(i, &member);
        if (auto* op = dynamic_cast<BRED_OP*>(member)) out.push_back(op);
    }
    return out;
}

// What a mask view shows of its scene at zoom 100 %: the scene's w x h
// pixels as RGB, each taken where the view's own mapping puts it.
uitest::EffectWalkRgb maskViewShot(app::view::CVitrelView* view, std::int32_t w, std::int32_t h) {
    view->viewport()->repaint();
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    uitest::EffectWalkRgb out;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const QPoint at = view->ScrolledToClient(QPoint(x, y));
            const QRgb c = shot.rect().contains(at) ? shot.pixel(at) : qRgb(0, 0, 0);
            out.insert(out.end(), {static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                                   static_cast<std::uint8_t>(qBlue(c))});
        }
    return out;
}

// The picture's pixels under a white scene of w x h at (left, top), laid
// over it at the opacity value: each byte v * opacity / 255 plus what is left
// of the white.
uitest::EffectWalkRgb maskOverWhite(const uitest::EffectWalkRgb& picture, std::int32_t left, std::int32_t top,
                                    std::int32_t w, std::int32_t h, int opacity) {
    uitest::EffectWalkRgb out;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) {
                const int v = picture[3 * (static_cast<std::size_t>(top + y) * uitest::EFFECT_WALK_WIDTH + left + x) + k];
                out.push_back(static_cast<std::uint8_t>(v * opacity / 255 + (255 - opacity)));
            }
    return out;
}

class ListCommandsWalkTest : public uitest::OpTreeWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("list_commands_picture.png")); }

    void negative() {
        ASSERT_NO_FATAL_FAILURE(chooseEffect("the Negative window",
                                             {uitest::effectsMenu(), uitest::colorCorrectionMenu(),
                                              QStringLiteral("&Negative...")},
                                             QStringLiteral("OK"), false));
    }
    void openPalette() {
        ASSERT_NO_FATAL_FAILURE(showPalette());
        ASSERT_NO_FATAL_FAILURE(open(activePicture()->viewCurrentOpLayer()));
    }
    // A second lens drawn with the lens tool, whatever the first did.
    void drawSecondLens(QPoint from, QPoint to) {
        const std::size_t before = listWalkGraphics(activePicture()).size();
        CToolsPaletteDlg* tools = application()->toolsPalette();
        ASSERT_NE(tools, nullptr);
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(tools->slotTool(slot) == uitest::EFFECT_WALK_LENS_TOOL && tools->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
        QTest::mouseClick(tools->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
        dragOnView(activeView(), from, to);
        ASSERT_EQ(listWalkGraphics(activePicture()).size(), before + 1) << "the drag made no lens";
    }
    void clickRow(INT_OBJECT* object) {
        const QRect row = rowOf(object);
        ASSERT_TRUE(row.isValid());
        QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, row.topLeft() + QPoint(30, row.height() / 2));
        settle();
    }
    // The lens picked in the palette again (from the layer's row).
    void pickLens() {
        settle();
        PICTURE* picture = activePicture();
        ASSERT_NE(picture, nullptr);
        ASSERT_NO_FATAL_FAILURE(openPalette());
        ASSERT_NO_FATAL_FAILURE(clickRow(picture->viewCurrentOpLayer()));
        LENS* lens = uitest::effectWalkLens(picture);
        ASSERT_NE(lens, nullptr);
        ASSERT_NO_FATAL_FAILURE(clickRow(lens));
        ASSERT_EQ(picture->viewSelection()->viewFirstLens(), lens);
    }
    // What the palette posts for its action.
    void paletteAction(int code) {
        platform::ui::sendMessage(frame(), 1132, code, 0);
        settle();
    }
    // The picked lens's "Mask" row of the palette clicked.
    void clickMaskRow() {
        ASSERT_TRUE(palette()->rowShown(1));
        ASSERT_EQ(palette()->rowLabel(1), "Mask");
        QTest::mouseClick(palette()->button(1008), Qt::LeftButton);
        settle();
    }
    // The picture's op layers in order.
    static std::vector<OP_LAYER*> layersOf(PICTURE* picture) {
        OP_LAYER_LIST* list = nullptr;
        if (PICTURE_ROOT* root = picture->viewPictureRoot()) root->viewCurrentOpLayerList(&list);
        std::vector<OP_LAYER*> out;
        for (std::int32_t i = 0; list && i < list->viewCount(); ++i) {
            PERS_OBJECT* member = nullptr;
            list->viewAt(i, &member);
            if (auto* layer = dynamic_cast<OP_LAYER*>(member)) out.push_back(layer);
        }
        return out;
    }
    // For each op layer the kinds of its lenses' first operations, in order.
    static std::vector<std::vector<int>> lensKinds(PICTURE* picture) {
        std::vector<std::vector<int>> out;
        for (OP_LAYER* layer : layersOf(picture)) {
            out.emplace_back();
            GRAPHIC_LIST* list = layer->viewGraphicList();
            for (std::int32_t i = 0; list && i < list->viewCount(); ++i) {
                PERS_OBJECT* member = nullptr;
                list->viewAt(i, &member);
                auto* graphic = dynamic_cast<GRAPHIC*>(member);
                const std::vector<BRED_OP*> ops = graphic ? listWalkOps(graphic) : std::vector<BRED_OP*>{};
                out.back().push_back(ops.empty() ? -1 : ops[0]->viewKind());
            }
        }
        return out;
    }
    // The walk picture with an inverting lens and a brightening one over
    // it, a second op layer made from the palette's layer menu, the first
    // layer current again and open in the palette.
    void twoOverlappingLensesAndALayer() {
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
        ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(60, 45)));
        ASSERT_NO_FATAL_FAILURE(negative());
        ASSERT_NO_FATAL_FAILURE(drawSecondLens(QPoint(40, 30), QPoint(110, 70)));
        ASSERT_NO_FATAL_FAILURE(brighten());
        ASSERT_NO_FATAL_FAILURE(openPalette());
        PICTURE* picture = activePicture();
        ASSERT_NO_FATAL_FAILURE(chooseInLayerMenu(QStringLiteral("New Layer")));
        ASSERT_EQ(layersOf(picture).size(), 2u);
        ASSERT_EQ(picture->viewCurrentOpLayer(), layersOf(picture)[1]);
        ASSERT_NO_FATAL_FAILURE(chooseInLayerMenu(QStringLiteral("Background")));
        ASSERT_EQ(picture->viewCurrentOpLayer(), layersOf(picture)[0]);
        ASSERT_NO_FATAL_FAILURE(open(layersOf(picture)[0]));
        ASSERT_EQ(listWalkGraphics(picture).size(), 2u);
    }
    // The item with the text chosen from the palette's layer menu.
    void chooseInLayerMenu(const QString& text) {
        palette()->setLayerMenuChooser([text](QMenu* menu, QPoint) -> QAction* {
            for (QAction* action : menu->actions())
                if (action->text() == text) return action;
            return nullptr;
        });
        QTest::mouseClick(palette()->button(app::lenses::ID_LAYER_MENU), Qt::LeftButton);
        settle();
        palette()->setLayerMenuChooser({});
    }
    // A drag in the palette from the icon of the moved row to the lower
    // (or upper) part of the target's row, delivered as a person's drag is.
    void dragRowOnto(INT_OBJECT* moved, INT_OBJECT* target, bool upper = false) {
        uitest::DragDelivery delivery;
        const QRect to = rowOf(target);
        ASSERT_TRUE(to.isValid());
        delivery.aimAt(viewport(), QPoint(to.left() + 20, upper ? to.top() + 2 : to.bottom() - 2));
        const QRect row = rowOf(moved);
        ASSERT_TRUE(row.isValid());
        const QPoint icon = row.topLeft() + QPoint(8, row.height() / 2);
        QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, icon);
        QTest::mouseMove(viewport(), icon + QPoint(0, 12));
        QTest::mouseMove(viewport(), icon + QPoint(0, 24));
        QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, icon + QPoint(0, 24));
        settle();
        ASSERT_EQ(delivery.drags, 1);
    }
    // Effects > Color Correction > Brighten by 35.
    void brighten() {
        ASSERT_NO_FATAL_FAILURE(chooseEffect(
            "the Brighten window", {uitest::effectsMenu(), uitest::colorCorrectionMenu(), QStringLiteral("&Brighten...")},
            QStringLiteral("OK"), false, [](QWidget* modal) {
                auto* edit = qobject_cast<QLineEdit*>(platform::ui::findControl(modal, 1005));
                ASSERT_NE(edit, nullptr);
                edit->setFocus();
                edit->selectAll();
                QTest::keyClick(edit, Qt::Key_Backspace);
                QTest::keyClicks(edit, "35");
            }));
    }
    // Edit > Undo and Edit > Redo after an edit: the pixels and the picture
    // file as before it, then as after it.
    void expectOneUndoStep(const uitest::EffectWalkRgb& before, const std::string& before_file,
                           const uitest::EffectWalkRgb& after, const std::string& after_file, const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(undo());
        EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), before, name + "-undone"));
        EXPECT_TRUE(pictureFileBytes() == before_file) << name << ": the picture file as before";
        ASSERT_NO_FATAL_FAILURE(redo());
        EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), after, name + "-redone"));
        EXPECT_TRUE(pictureFileBytes() == after_file) << name << ": the picture file as after";
    }
    void undo() {
        ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
        settle();
    }
    // Edit > Undo until the picture is before again (at most three steps).
    void undoBackTo(const uitest::EffectWalkRgb& before) {
        for (int step = 0; step < 3 && uitest::effectWalkPixels(activePicture()) != before; ++step)
            ASSERT_NO_FATAL_FAILURE(undo());
    }
    void redo() {
        ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Redo")}));
        settle();
    }
};

}  // namespace

// "Delete" on the marked first of a lens's two Negatives: the pixels and the
// picture file are those of DELETE_OPS_OP performed directly on the same
// picture; Undo and Redo give both states back exactly; saved, closed,
// opened and replayed, the picture stays so.
TEST_F(ListCommandsWalkTest, DeleteOfAMarkedOperationIsTheDirectDelete) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(15, 10), QPoint(85, 65)));
    ASSERT_NO_FATAL_FAILURE(negative());
    ASSERT_NO_FATAL_FAILURE(negative());
    ASSERT_NO_FATAL_FAILURE(openPalette());
    LENS* lens = uitest::effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    ASSERT_EQ(listWalkOps(lens).size(), 2u);
    const uitest::EffectWalkRgb both = uitest::effectWalkPixels(activePicture());
    const std::string both_file = pictureFileBytes();

    ASSERT_NO_FATAL_FAILURE(open(lens));
    ASSERT_NO_FATAL_FAILURE(clickRow(listWalkOps(lens)[0]));
    ASSERT_TRUE(listWalkOps(lens)[0]->isListMarked());
    QTest::mouseClick(palette()->button(app::lenses::ID_DELETE), Qt::LeftButton);
    settle();
    ASSERT_TRUE(modalsAsExpected());
    lens = uitest::effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    ASSERT_EQ(listWalkOps(lens).size(), 1u);
    const uitest::EffectWalkRgb deleted = uitest::effectWalkPixels(activePicture());
    const std::string deleted_file = pictureFileBytes();
    EXPECT_TRUE(uitest::effectWalkSame(deleted, effectUnderTheLens([](unsigned v, int) { return 255 - v; }),
                                       "deleted-negative"));

    // Undo: both Negatives again; the same delete made directly.
    ASSERT_NO_FATAL_FAILURE(undo());
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), both, "undone"));
    EXPECT_TRUE(pictureFileBytes() == both_file) << "the picture file as before the delete";
    lens = uitest::effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    {
        std::unique_ptr<BRED_OP_LIST> marked(BRED_OP_LIST::create("test"));
        marked->addAtEnd(listWalkOps(lens)[0]);
        DELETE_OPS_OP remove;
        remove.setTarget(lens, marked.get());
        theSession->performOnCurrentBred(&remove);
        ASSERT_FALSE(statusFailed());
    }
    settle();
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), deleted, "direct"));
    EXPECT_TRUE(pictureFileBytes() == deleted_file) << "the picture file as after the delete";

    ASSERT_NO_FATAL_FAILURE(undo());
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), both, "undone-again"));
    ASSERT_NO_FATAL_FAILURE(redo());
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), deleted, "redone"));
    EXPECT_TRUE(pictureFileBytes() == deleted_file) << "the picture file as after the delete";
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_.path() + "/deleted", deleted, "deleted", 7));
}

// The Negative of the first lens dragged onto the second: one step of Undo
// and Redo, and the picture the one a cut of it and a paste into the other
// lens made directly on the same picture (saved before the drag and opened
// again) give.
TEST_F(ListCommandsWalkTest, AnOperationDraggedIntoAnotherLensIsACutAndAPaste) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(60, 45)));
    ASSERT_NO_FATAL_FAILURE(negative());
    ASSERT_NO_FATAL_FAILURE(drawSecondLens(QPoint(50, 30), QPoint(110, 70)));
    const std::string stem = work_.path() + "/two_lenses";
    expectFileDialog(stem, QStringLiteral("Meridel"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_NO_FATAL_FAILURE(openPalette());
    std::vector<GRAPHIC*> graphics = listWalkGraphics(activePicture());
    ASSERT_EQ(graphics.size(), 2u);
    const uitest::EffectWalkRgb before = uitest::effectWalkPixels(activePicture());
    const std::string before_file = pictureFileBytes();
    ASSERT_NO_FATAL_FAILURE(open(graphics[0]));

    ASSERT_NO_FATAL_FAILURE(dragRowOnto(listWalkOps(graphics[0])[0], graphics[1]));
    ASSERT_TRUE(modalsAsExpected());
    graphics = listWalkGraphics(activePicture());
    EXPECT_TRUE(listWalkOps(graphics[0]).empty());
    ASSERT_EQ(listWalkOps(graphics[1]).size(), 1u);
    EXPECT_FALSE(activePicture()->isUpdatesSuspended());
    const uitest::EffectWalkRgb moved = uitest::effectWalkPixels(activePicture());
    const std::string moved_file = pictureFileBytes();
    EXPECT_NE(moved, before);
    // One step: Undo takes the whole move back, Redo makes it again, pixels
    // and file alike.
    ASSERT_NO_FATAL_FAILURE(undo());
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), before, "undone"));
    EXPECT_TRUE(pictureFileBytes() == before_file) << "the picture file as before the drag";
    graphics = listWalkGraphics(activePicture());
    EXPECT_EQ(listWalkOps(graphics[0]).size(), 1u);
    EXPECT_TRUE(listWalkOps(graphics[1]).empty());
    ASSERT_NO_FATAL_FAILURE(redo());
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), moved, "redone"));
    EXPECT_TRUE(pictureFileBytes() == moved_file) << "the picture file as after the drag";
    // Saved, closed, opened and replayed, the dragged picture stays so.
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_.path() + "/dragged", moved, "dragged", 5));

    // The picture as saved before the drag, the cut and the paste made
    // directly.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")}));
    settle();
    ASSERT_TRUE(modalsAsExpected()) << "a saved picture closes without a question";
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(stem + ".vtl", QStringLiteral("All Images")));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), before, "reopened"));
    graphics = listWalkGraphics(activePicture());
    ASSERT_EQ(graphics.size(), 2u);
    ASSERT_EQ(listWalkOps(graphics[0]).size(), 1u);
    {
        std::unique_ptr<BRED_OP_LIST> ops(BRED_OP_LIST::create("test"));
        ops->addAtEnd(listWalkOps(graphics[0])[0]);
        CUT_OP_OP cut;
        cut.setTarget(graphics[0], ops.get());
        theSession->performOnCurrentBred(&cut);
        ASSERT_FALSE(statusFailed());
        PASTE_OP_OP paste;
        paste.setTarget(graphics[1], FALSE, nullptr);
        theSession->performOnCurrentBred(&paste);
        ASSERT_FALSE(statusFailed());
    }
    settle();
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), moved, "direct"));
}

// The mask window over the selected lens: the other windows, the Keyframe
// Edit window and the library's animations page disabled while it is open, at least 110 x 130; Cancel (and Escape) leave the picture file
// as it was and enable the windows again; Update (and Enter) write the mask
// as the scene's own update does; from full screen it returns to full
// screen, from a maximised window to a maximised window.
TEST_F(ListCommandsWalkTest, TheMaskWindowUpdatesOrCancels) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(60, 45)));
    ASSERT_NO_FATAL_FAILURE(negative());
    ASSERT_NO_FATAL_FAILURE(openPalette());
    LENS* lens = uitest::effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    app::frame::CChildFrame* picture_window = frame()->activeChildFrame();
    ASSERT_NE(picture_window, nullptr);
    const std::string file = pictureFileBytes();
    const uitest::EffectWalkRgb before = uitest::effectWalkPixels(activePicture());
    // The Keyframe Edit window and the library sheet (offered in
    // animation-library mode only: made here).
    QWidget* keyframes = frame()->ensurePalette(app::frame::PaletteKind::KeyframeEdit);
    auto* library =
        dynamic_cast<app::dialogs::CArtsSheet*>(frame()->ensurePalette(app::frame::PaletteKind::LibrarySheet));
    ASSERT_NE(keyframes, nullptr);
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(keyframes->isEnabled());
    ASSERT_TRUE(library->isPageEnabled(app::frame::LIBRARY_PAGE_ANIMATIONS));

    // Cancel, then Escape in the mask view.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        ASSERT_NO_FATAL_FAILURE(pickLens());
        ASSERT_NO_FATAL_FAILURE(paletteAction(2001));
        app::frame::CChildFrame* mask = frame()->maskWindow();
        ASSERT_NE(mask, nullptr);
        EXPECT_NE(mask, picture_window);
        EXPECT_FALSE(picture_window->isEnabled());
        EXPECT_TRUE(mask->isEnabled());
        EXPECT_FALSE(keyframes->isEnabled());
        EXPECT_FALSE(library->isPageEnabled(app::frame::LIBRARY_PAGE_ANIMATIONS));
        EXPECT_TRUE(library->isPageEnabled(app::frame::LIBRARY_PAGE_LENSES));
        EXPECT_GE(mask->width(), 110);
        EXPECT_GE(mask->height(), 130);
        app::lenses::CLensBar* bar = app::lenses::CLensBar::openBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->button(app::lenses::ID_LENS_BAR_UPDATE)->text(), "Update");
        if (escape) {
            app::view::CVitrelView* view = mask->rulers().imageView();
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->m_bMaskBar, 1);
            QTest::keyClick(view, Qt::Key_Escape);
        } else {
            QTest::mouseClick(bar->button(app::lenses::ID_LENS_BAR_CANCEL), Qt::LeftButton);
        }
        settle();
        EXPECT_EQ(frame()->maskWindow(), nullptr);
        EXPECT_TRUE(picture_window->isEnabled());
        EXPECT_TRUE(keyframes->isEnabled());
        EXPECT_TRUE(library->isPageEnabled(app::frame::LIBRARY_PAGE_ANIMATIONS));
        EXPECT_EQ(frame()->activeChildFrame(), picture_window);
        EXPECT_TRUE(pictureFileBytes() == file) << "the picture file untouched";
        EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), before, "cancelled"));
    }

    // From a maximised window: maximised again after.
    picture_window->showMaximized();
    settle();
    ASSERT_NO_FATAL_FAILURE(pickLens());
    ASSERT_NO_FATAL_FAILURE(clickMaskRow());
    ASSERT_NE(frame()->maskWindow(), nullptr);
    EXPECT_FALSE(picture_window->isMaximized());
    QTest::mouseClick(app::lenses::CLensBar::openBar()->button(app::lenses::ID_LENS_BAR_CANCEL), Qt::LeftButton);
    settle();
    EXPECT_TRUE(picture_window->isMaximized());
    picture_window->showNormal();
    settle();

    // From full screen: full screen again after.
    frame()->toggleFullScreen();
    settle();
    ASSERT_TRUE(frame()->isFullScreen());
    ASSERT_NO_FATAL_FAILURE(pickLens());
    ASSERT_NO_FATAL_FAILURE(clickMaskRow());
    ASSERT_NE(frame()->maskWindow(), nullptr);
    EXPECT_FALSE(frame()->isFullScreen());
    QTest::mouseClick(app::lenses::CLensBar::openBar()->button(app::lenses::ID_LENS_BAR_CANCEL), Qt::LeftButton);
    settle();
    EXPECT_TRUE(frame()->isFullScreen());
    frame()->toggleFullScreen();
    settle();

    // Update: the mask written as a scene updated directly writes it.
    ASSERT_NO_FATAL_FAILURE(pickLens());
    ASSERT_NO_FATAL_FAILURE(clickMaskRow());
    ASSERT_NE(frame()->maskWindow(), nullptr);
    app::view::CVitrelView* mask_view = frame()->maskWindow()->rulers().imageView();
    ASSERT_NE(mask_view, nullptr);
    QTest::keyClick(mask_view, Qt::Key_Return);
    settle();
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(frame()->maskWindow(), nullptr);
    EXPECT_EQ(frame()->activeChildFrame(), picture_window);
    const uitest::EffectWalkRgb updated = uitest::effectWalkPixels(activePicture());
    lens = uitest::effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_TRUE(lens->viewRegion()->hasGrayMask()) << "the scene's pixels became the lens's mask";

    ASSERT_NO_FATAL_FAILURE(undo());
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), before, "undone"));
    lens = uitest::effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    BRED* bred = nullptr;
    theSession->viewCurrentBred(&bred);
    MASK_SCENE* scene = CLensEditor::instance().CreateMaskScene(bred, lens);
    ASSERT_NE(scene, nullptr);
    scene->updateMask();
    ASSERT_FALSE(statusFailed());
    scene->redisplay();
    ASSERT_TRUE(theSession->disownPicture(scene));
    delete scene;
    settle();
    lens = uitest::effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_TRUE(lens->viewRegion()->hasGrayMask());
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), updated, "direct-update"));
}

// A mask window whose bars cannot be made is closed again and the failure
// shown: no window is left without its "Update" and "Cancel", the picture's
// window is enabled, active and maximised again, its file untouched; with
// the bars made again the window opens.
TEST_F(ListCommandsWalkTest, AMaskWindowWithoutItsBarsIsClosedAgain) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(60, 45)));
    ASSERT_NO_FATAL_FAILURE(negative());
    ASSERT_NO_FATAL_FAILURE(openPalette());
    app::frame::CChildFrame* picture_window = frame()->activeChildFrame();
    ASSERT_NE(picture_window, nullptr);
    const std::string file = pictureFileBytes();
    const std::size_t documents = documentCount();
    picture_window->showMaximized();
    settle();

    ASSERT_NO_FATAL_FAILURE(pickLens());
    // The failure's box, closed with its one button.
    uitest::SeenModal failure;
    expectModal("the failure's box", [&failure](QWidget* modal) {
        failure = uitest::seeModal(modal);
        for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
            if (!button->isVisible()) continue;
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
            return;
        }
    });
    app::lenses::CLensBar::refuseCreation(true);
    ASSERT_NO_FATAL_FAILURE(paletteAction(2001));
    app::lenses::CLensBar::refuseCreation(false);
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_NE(failure.allText().find("The mask window's bars could not be made"), std::string::npos)
        << failure.allText();
    EXPECT_EQ(failure.buttons.size(), 1u);
    settle();
    EXPECT_EQ(frame()->maskWindow(), nullptr);
    EXPECT_EQ(app::lenses::CLensBar::openBar(), nullptr);
    EXPECT_EQ(pictureWindows(), std::vector<app::frame::CChildFrame*>{picture_window});
    EXPECT_EQ(documentCount(), documents);
    EXPECT_TRUE(picture_window->isEnabled());
    EXPECT_EQ(frame()->activeChildFrame(), picture_window);
    EXPECT_TRUE(picture_window->isMaximized());
    EXPECT_TRUE(pictureFileBytes() == file) << "the picture file untouched";

    ASSERT_NO_FATAL_FAILURE(pickLens());
    ASSERT_NO_FATAL_FAILURE(clickMaskRow());
    ASSERT_NE(frame()->maskWindow(), nullptr);
    ASSERT_NE(app::lenses::CLensBar::openBar(), nullptr);
    QTest::mouseClick(app::lenses::CLensBar::openBar()->button(app::lenses::ID_LENS_BAR_CANCEL), Qt::LeftButton);
    settle();
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(frame()->maskWindow(), nullptr);
    EXPECT_TRUE(picture_window->isMaximized());
}

// The mask window over a lens a few pixels high starts lower than 130
// pixels and is made exactly that high; Cancel closes it.
TEST_F(ListCommandsWalkTest, AMaskWindowOverASmallLensIsMadeTallEnough) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(30, 30), QPoint(40, 36)));
    ASSERT_NO_FATAL_FAILURE(negative());
    ASSERT_NO_FATAL_FAILURE(openPalette());
    ASSERT_NO_FATAL_FAILURE(pickLens());
    ASSERT_NO_FATAL_FAILURE(clickMaskRow());
    app::frame::CChildFrame* mask = frame()->maskWindow();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->height(), 130);
    EXPECT_GE(mask->width(), 110);
    QTest::mouseClick(app::lenses::CLensBar::openBar()->button(app::lenses::ID_LENS_BAR_CANCEL), Qt::LeftButton);
    settle();
    EXPECT_EQ(frame()->maskWindow(), nullptr);
    ASSERT_TRUE(modalsAsExpected());
}

// The mask window shows the picture under the scene through the scene's
// lens preview layer, at 1 - MaskLayer / 100 of full opacity (the percentage
// 60 of the preference gives 102 of 255). Once the scene is made the
// picture's window shows the plain arrow again, whatever cursor it had.
TEST_F(ListCommandsWalkTest, TheMaskOverlayFollowsTheMaskLayerPreference) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(60, 45)));
    ASSERT_NO_FATAL_FAILURE(negative());
    ASSERT_NO_FATAL_FAILURE(openPalette());
    app::view::CVitrelView* picture_view = activeView();
    ASSERT_NE(picture_view, nullptr);
    PICTURE* edited = activePicture();
    const std::int32_t preference = theSession->mask_layer_percent;

    struct OverlayCase {
        int mask_layer;
        int opacity;
    };
    for (const OverlayCase& c : {OverlayCase{60, 102}, OverlayCase{100, 0}, OverlayCase{0, 255}, OverlayCase{25, 191}}) {
        SCOPED_TRACE("MaskLayer " + std::to_string(c.mask_layer));
        theSession->mask_layer_percent = c.mask_layer;
        ASSERT_NO_FATAL_FAILURE(pickLens());
        picture_view->viewport()->setCursor(Qt::IBeamCursor);
        ASSERT_NO_FATAL_FAILURE(paletteAction(2001));
        ASSERT_NE(frame()->maskWindow(), nullptr);
        EXPECT_EQ(picture_view->viewport()->cursor().shape(), Qt::ArrowCursor);
        app::lenses::CLensBar* bar = app::lenses::CLensBar::openBar();
        ASSERT_NE(bar, nullptr);
        MASK_SCENE* scene = bar->scene();
        ASSERT_NE(scene, nullptr);
        ASSERT_NE(scene->viewLensPreviewLayer(), nullptr);
        EXPECT_EQ(scene->viewLensPreviewLayer()->viewOpacityByte(), c.opacity);
        EXPECT_EQ(scene->viewLensPreviewLayer()->viewSource(), edited);
        app::view::CVitrelView* mask_view = frame()->maskWindow()->rulers().imageView();
        ASSERT_NE(mask_view, nullptr);
        ASSERT_NE(mask_view->GetBred(), nullptr);
        EXPECT_TRUE(mask_view->GetBred()->isLensPreviewLayerActive());
        // The view shows the picture under the scene through the overlay.
        ASSERT_EQ(mask_view->GetCanvas()->viewZoomLevel(), 0);
        std::int32_t w = 0, h = 0;
        scene->viewRefSize(&w, &h);
        const LONG_POINT origin = scene->viewLensPreviewLayer()->viewOffset();
        const uitest::EffectWalkRgb want =
            maskOverWhite(uitest::effectWalkPixels(edited), -origin.x, -origin.y, w, h, c.opacity);
        const uitest::EffectWalkRgb shown = maskViewShot(mask_view, w, h);
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(shown.data(), w, h, 3), GOLDEN_VIEW::of(want.data(), w, h, 3), 1,
                                "mask-overlay-" + std::to_string(c.mask_layer)));
        QTest::mouseClick(bar->button(app::lenses::ID_LENS_BAR_CANCEL), Qt::LeftButton);
        settle();
        ASSERT_EQ(frame()->maskWindow(), nullptr);
    }
    theSession->mask_layer_percent = preference;
    ASSERT_TRUE(modalsAsExpected());
}

// "Magnet" from the Lens menu: the zoomed picture's window, scrolled to its
// origin, scrolls so that the lens is in the middle of the view, from the
// lens's row and from its Negative's (which has no shape of its own).
TEST_F(ListCommandsWalkTest, MagnetScrollsTheViewToTheLens) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(50, 32), QPoint(66, 44)));
    ASSERT_NO_FATAL_FAILURE(negative());
    LENS* lens = uitest::effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    BBOX box;
    lens->viewRegionBBox(&box);
    ASSERT_FALSE(box.isEmpty());
    app::view::CVitrelView* view = activeView();
    ASSERT_NE(view, nullptr);
    for (int step = 0; step < 4 && view->GetCanvas()->viewZoomLevel() < 3; ++step) {
        ASSERT_TRUE(chooseMenu({QStringLiteral("&View"), QStringLiteral("Zoom &In")}));
        settle();
    }
    ASSERT_EQ(view->GetCanvas()->viewZoomLevel(), 3);
    app::frame::CChildFrame* picture_window = frame()->activeChildFrame();
    picture_window->resize(240, 200);
    settle();
    const QSize port = view->viewport()->size();
    ASSERT_LT(port.width(), 4 * uitest::EFFECT_WALK_WIDTH);
    ASSERT_LT(port.height(), 4 * uitest::EFFECT_WALK_HEIGHT);
    ASSERT_GT(port.width(), 4 * (box.right - box.left + 1));
    ASSERT_GT(port.height(), 4 * (box.bottom - box.top + 1));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    ASSERT_NO_FATAL_FAILURE(open(lens));

    for (INT_OBJECT* row : {static_cast<INT_OBJECT*>(lens), static_cast<INT_OBJECT*>(listWalkOps(lens)[0])}) {
        SCOPED_TRACE(row == lens ? "the lens" : "its Negative");
        view->horizontalScrollBar()->setValue(0);
        view->verticalScrollBar()->setValue(0);
        settle();
        ASSERT_EQ(view->ClientToPicture(QPoint(0, 0), false), QPoint(0, 0));
        ASSERT_NO_FATAL_FAILURE(clickRow(row));
        ASSERT_TRUE(chooseMenu({QStringLiteral("&Lens"), QStringLiteral("Mag&net")}));
        settle();
        ASSERT_TRUE(modalsAsExpected());
        const QPoint top_left = view->ClientToPicture(QPoint(0, 0), false);
        const QPoint bottom_right = view->ClientToPicture(QPoint(port.width() - 1, port.height() - 1), false);
        EXPECT_LE(top_left.x(), box.left);
        EXPECT_LE(top_left.y(), box.top);
        EXPECT_GE(bottom_right.x(), box.right);
        EXPECT_GE(bottom_right.y(), box.bottom);
        const QPoint middle = view->ClientToPicture(QPoint(port.width() / 2, port.height() / 2), false);
        EXPECT_LE(std::abs(middle.x() - (box.left + box.right) / 2), 1) << middle.x();
        EXPECT_LE(std::abs(middle.y() - (box.top + box.bottom) / 2), 1) << middle.y();
    }
}


// A drag in the mask view, just opened and its bars docked (no resize since),
// edits the scene at the pixels drawn under the mouse: the lens tool's lens
// starts and ends at the scene pixels the canvas shows at the pressed and
// released points.
TEST_F(ListCommandsWalkTest, ADragInTheMaskViewEditsWhereItIsDrawn) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(60, 45)));
    ASSERT_NO_FATAL_FAILURE(negative());
    ASSERT_NO_FATAL_FAILURE(openPalette());
    ASSERT_NO_FATAL_FAILURE(pickLens());
    ASSERT_NO_FATAL_FAILURE(clickMaskRow());
    ASSERT_NE(frame()->maskWindow(), nullptr);
    app::view::CVitrelView* mask_view = frame()->maskWindow()->rulers().imageView();
    ASSERT_NE(mask_view, nullptr);
    MASK_SCENE* scene = app::lenses::CLensBar::openBar()->scene();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(mask_view->GetCanvas()->viewZoomLevel(), 0);
    ASSERT_TRUE(listWalkGraphics(scene).empty());

    // Where the canvas draws the scene's pixel (0, 0) in the view.
    const BBOX drawn = mask_view->GetCanvas()->viewZoomedViewBBox();
    const QPoint corner(-drawn.left, -drawn.top);
    const QPoint from(6, 5), to(30, 22);
    QWidget* port = mask_view->viewport();
    QTest::mouseMove(port, corner + from);
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, corner + from);
    settle();
    for (int i = 1; i <= 4; ++i) {
        const QPoint p = corner + from + (to - from) * i / 4;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(port->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(port, &move);
        settle();
    }
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, corner + to);
    settle();
    const std::vector<GRAPHIC*> graphics = listWalkGraphics(scene);
    ASSERT_EQ(graphics.size(), 1u) << "the drag made no lens in the scene";
    auto* lens = dynamic_cast<LENS*>(graphics[0]);
    ASSERT_NE(lens, nullptr);
    BBOX box;
    lens->viewRegionBBox(&box);
    EXPECT_EQ(QPoint(box.left, box.top), from);
    EXPECT_EQ(QPoint(box.right, box.bottom), to);
    EXPECT_EQ(mask_view->ClientToPicture(corner + from, false), from);

    QTest::mouseClick(app::lenses::CLensBar::openBar()->button(app::lenses::ID_LENS_BAR_CANCEL), Qt::LeftButton);
    settle();
    ASSERT_EQ(frame()->maskWindow(), nullptr);
    ASSERT_TRUE(modalsAsExpected());
}

// A lens moved by a drag in the palette next to a lens of its own layer is
// one step of Edit > Undo and Redo: the pixels, the picture file and the
// layer's lenses as before and as after it. The two lenses overlap, one
// inverting and one brightening, so that their order shows in the pixels.
// (Undo reloads the picture's objects: they are found again after each
// step.) Dragged onto another layer's row, a lens goes into that layer,
// which becomes current.
TEST_F(ListCommandsWalkTest, ALensRestackedByADragIsOneUndoStep) {
    ASSERT_NO_FATAL_FAILURE(twoOverlappingLensesAndALayer());
    PICTURE* picture = activePicture();
    std::vector<GRAPHIC*> graphics = listWalkGraphics(picture);
    const int inverting = listWalkOps(graphics[0])[0]->viewKind();
    const int brightening = listWalkOps(graphics[1])[0]->viewKind();
    ASSERT_NE(inverting, brightening);
    using Layers = std::vector<std::vector<int>>;
    ASSERT_EQ(lensKinds(picture), (Layers{{inverting, brightening}, {}}));

    // Within the layer: the inverting lens (picked) dropped on the
    // brightening one goes above it.
    const uitest::EffectWalkRgb first = uitest::effectWalkPixels(picture);
    const std::string first_file = pictureFileBytes();
    ASSERT_NO_FATAL_FAILURE(clickRow(graphics[0]));
    ASSERT_FALSE(graphics[1]->isListMarked()) << "a picked row takes no drop";
    ASSERT_NO_FATAL_FAILURE(dragRowOnto(graphics[0], graphics[1]));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_EQ(activePicture(), picture);
    ASSERT_EQ(lensKinds(picture), (Layers{{brightening, inverting}, {}}));
    const uitest::EffectWalkRgb restacked = uitest::effectWalkPixels(picture);
    const std::string restacked_file = pictureFileBytes();
    EXPECT_NE(restacked, first) << "the order of the two lenses shows";
    ASSERT_NO_FATAL_FAILURE(undo());
    EXPECT_EQ(lensKinds(picture), (Layers{{inverting, brightening}, {}}));
    ASSERT_NO_FATAL_FAILURE(redo());
    EXPECT_EQ(lensKinds(picture), (Layers{{brightening, inverting}, {}}));
    ASSERT_NO_FATAL_FAILURE(expectOneUndoStep(first, first_file, restacked, restacked_file, "restacked"));
    ASSERT_EQ(lensKinds(picture), (Layers{{brightening, inverting}, {}}));

    // Onto the other layer's row: the brightening lens goes into it, and
    // that layer becomes current.
    ASSERT_NO_FATAL_FAILURE(open(layersOf(picture)[0]));
    graphics = listWalkGraphics(picture);
    ASSERT_EQ(graphics.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(clickRow(graphics[0]));
    ASSERT_NO_FATAL_FAILURE(dragRowOnto(graphics[0], layersOf(picture)[1]));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(picture->viewCurrentOpLayer(), layersOf(picture)[1]);
    EXPECT_EQ(lensKinds(picture), (Layers{{inverting}, {brightening}}));
    EXPECT_NE(uitest::effectWalkPixels(picture), restacked);
}

// A lens dragged onto another layer's row is one undo step: Edit > Undo
// gives back both layers' lists, the pixels and the picture file of before
// the drag, Redo those of after it. Undone again, saved, closed and opened,
// the picture is the one of before the drag, its lens back in the first
// layer.
TEST_F(ListCommandsWalkTest, ALensMovedToAnotherLayerIsOneUndoStep) {
    ASSERT_NO_FATAL_FAILURE(twoOverlappingLensesAndALayer());
    PICTURE* picture = activePicture();
    std::vector<GRAPHIC*> graphics = listWalkGraphics(picture);
    const int inverting = listWalkOps(graphics[0])[0]->viewKind();
    const int brightening = listWalkOps(graphics[1])[0]->viewKind();
    using Layers = std::vector<std::vector<int>>;
    const uitest::EffectWalkRgb before = uitest::effectWalkPixels(picture);
    const std::string before_file = pictureFileBytes();
    ASSERT_NO_FATAL_FAILURE(clickRow(graphics[1]));
    ASSERT_NO_FATAL_FAILURE(dragRowOnto(graphics[1], layersOf(picture)[1]));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_EQ(lensKinds(picture), (Layers{{inverting}, {brightening}}));
    const uitest::EffectWalkRgb moved = uitest::effectWalkPixels(picture);
    const std::string moved_file = pictureFileBytes();
    ASSERT_NO_FATAL_FAILURE(undo());
    EXPECT_EQ(lensKinds(picture), (Layers{{inverting, brightening}, {}}));
    ASSERT_NO_FATAL_FAILURE(redo());
    EXPECT_EQ(lensKinds(picture), (Layers{{inverting}, {brightening}}));
    ASSERT_NO_FATAL_FAILURE(expectOneUndoStep(before, before_file, moved, moved_file, "moved"));
    ASSERT_NO_FATAL_FAILURE(undo());
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_.path() + "/unmoved", before, "unmoved", 3));
    EXPECT_EQ(lensKinds(activePicture()), (Layers{{inverting, brightening}, {}}));
}

// An operation dragged from a lens of the first layer into a lens of the
// other layer (the cut, the other layer made current, the paste) is one
// undo step: Undo gives back both lenses' operations, the pixels and the
// picture file of before the drag, Redo those of after it.
TEST_F(ListCommandsWalkTest, AnOperationDraggedIntoALensOfAnotherLayerIsOneUndoStep) {
    ASSERT_NO_FATAL_FAILURE(twoOverlappingLensesAndALayer());
    PICTURE* picture = activePicture();
    std::vector<GRAPHIC*> graphics = listWalkGraphics(picture);
    const int inverting = listWalkOps(graphics[0])[0]->viewKind();
    const int brightening = listWalkOps(graphics[1])[0]->viewKind();
    using Layers = std::vector<std::vector<int>>;
    ASSERT_NO_FATAL_FAILURE(clickRow(graphics[1]));
    ASSERT_NO_FATAL_FAILURE(dragRowOnto(graphics[1], layersOf(picture)[1]));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_EQ(lensKinds(picture), (Layers{{inverting}, {brightening}}));
    const auto opCounts = [&] {
        std::vector<std::size_t> out;
        for (OP_LAYER* layer : layersOf(picture)) {
            PERS_OBJECT* first = nullptr;
            if (layer->viewGraphicList()) layer->viewGraphicList()->viewAt(0, &first);
            auto* graphic = dynamic_cast<GRAPHIC*>(first);
            out.push_back(graphic ? listWalkOps(graphic).size() : 0u);
        }
        return out;
    };
    ASSERT_NO_FATAL_FAILURE(chooseInLayerMenu(QStringLiteral("Background")));
    ASSERT_EQ(picture->viewCurrentOpLayer(), layersOf(picture)[0]);
    const uitest::EffectWalkRgb before = uitest::effectWalkPixels(picture);
    const std::string before_file = pictureFileBytes();

    const auto firstOf = [&](std::size_t layer) {
        PERS_OBJECT* first = nullptr;
        layersOf(picture)[layer]->viewGraphicList()->viewAt(0, &first);
        return dynamic_cast<GRAPHIC*>(first);
    };
    ASSERT_NO_FATAL_FAILURE(open(layersOf(picture)[0]));
    ASSERT_NO_FATAL_FAILURE(open(firstOf(0)));
    ASSERT_NO_FATAL_FAILURE(open(layersOf(picture)[1]));
    ASSERT_NO_FATAL_FAILURE(dragRowOnto(listWalkOps(firstOf(0))[0], firstOf(1)));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_EQ(opCounts(), (std::vector<std::size_t>{0, 2}));
    const uitest::EffectWalkRgb moved = uitest::effectWalkPixels(picture);
    const std::string moved_file = pictureFileBytes();
    EXPECT_NE(moved, before);
    ASSERT_NO_FATAL_FAILURE(undo());
    EXPECT_EQ(opCounts(), (std::vector<std::size_t>{1, 1}));
    ASSERT_NO_FATAL_FAILURE(redo());
    EXPECT_EQ(opCounts(), (std::vector<std::size_t>{0, 2}));
    ASSERT_NO_FATAL_FAILURE(expectOneUndoStep(before, before_file, moved, moved_file, "operation-moved"));
}

// "Invert Selection" from the Lens menu shows the picked lens's selection
// mask and hides it again, leaving the picture's pixels as they were.
TEST_F(ListCommandsWalkTest, InvertSelectionFromTheLensMenu) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(60, 45)));
    ASSERT_NO_FATAL_FAILURE(negative());
    ASSERT_NO_FATAL_FAILURE(pickLens());
    const uitest::EffectWalkRgb before = uitest::effectWalkPixels(activePicture());
    for (bool shown : {true, false}) {
        ASSERT_TRUE(chooseMenu({QStringLiteral("&Lens"), QStringLiteral("In&vert Selection")}));
        settle();
        ASSERT_TRUE(modalsAsExpected());
        Boolean flag = FALSE;
        activePicture()->viewRegionLayerFlag(&flag);
        EXPECT_EQ(flag != FALSE, shown);
        EXPECT_EQ(uitest::effectWalkPixels(activePicture()), before);
    }
}

// The export marks and the operation modes from the Lens menu, and the
// Tools palette's Real and Fast Mode buttons: the marks set and cleared on
// the picked lens with no pixel changed; Suspend and Resume; Fast and Real
// Mode after their question; with the picture in two windows both the menu
// and the palette's button ask, then refuse fast mode with 4095, and the
// palette still shows Real Mode.
TEST_F(ListCommandsWalkTest, ExportMarksAndOperationModesFromTheLensMenu) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(60, 45)));
    ASSERT_NO_FATAL_FAILURE(negative());
    ASSERT_NO_FATAL_FAILURE(pickLens());
    PICTURE* picture = activePicture();
    LENS* lens = uitest::effectWalkLens(picture);
    const uitest::EffectWalkRgb before = uitest::effectWalkPixels(picture);

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Lens"), QStringLiteral("N&ot exportable")}));
    settle();
    EXPECT_EQ(lens->viewFlags() & 4u, 4u);
    EXPECT_EQ(uitest::effectWalkPixels(picture), before);
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Lens"), QStringLiteral("E&xportable")}));
    settle();
    EXPECT_EQ(lens->viewFlags() & 4u, 0u);

    const QString mode_menu = QStringLiteral("Op&eration Mode");
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Lens"), mode_menu, QStringLiteral("&Suspend")}));
    EXPECT_TRUE(picture->isUpdatesSuspended());
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Lens"), mode_menu, QStringLiteral("&Resume")}));
    EXPECT_FALSE(picture->isUpdatesSuspended());
    ASSERT_TRUE(modalsAsExpected());

    uitest::SeenModal asked, refused;
    expectBox({QStringLiteral("OK")}, &asked);
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Lens"), mode_menu, QStringLiteral("&Fast Mode")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_NE(asked.allText().find("You are about to make a change in operation mode."), std::string::npos)
        << asked.allText();
    EXPECT_TRUE(picture->isFastMode());
    expectBox({QStringLiteral("OK")}, &asked);
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Lens"), mode_menu, QStringLiteral("Rea&l Mode")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_FALSE(picture->isFastMode());

    CToolsPaletteDlg* tools = application()->toolsPalette();
    ASSERT_NE(tools, nullptr);
    ASSERT_TRUE(tools->isVisible());
    auto* fast = qobject_cast<QPushButton*>(platform::ui::findControl(tools, CToolsPaletteDlg::ID_FAST_MODE));
    auto* real = qobject_cast<QPushButton*>(platform::ui::findControl(tools, CToolsPaletteDlg::ID_REAL_MODE));
    ASSERT_NE(fast, nullptr);
    ASSERT_NE(real, nullptr);
    {
        // The picture in a second window.
        Q418_CANVAS second_canvas;
        CANVAS_LAYER second(&second_canvas, picture);
        CANVAS_LAYER_LIST* canvases = nullptr;
        picture->viewCanvasLayerList(&canvases);
        ASSERT_NE(canvases, nullptr);
        ASSERT_EQ(canvases->viewCount(), 2);
        for (bool from_palette : {false, true}) {
            SCOPED_TRACE(from_palette ? "the Tools palette" : "the Lens menu");
            expectBox({QStringLiteral("OK")}, &asked);
            expectBox({QStringLiteral("OK")}, &refused);
            if (from_palette) {
                QTest::mouseClick(fast, Qt::LeftButton);
                settle();
            } else {
                ASSERT_TRUE(chooseMenu({QStringLiteral("&Lens"), mode_menu, QStringLiteral("&Fast Mode")}));
            }
            ASSERT_TRUE(modalsAsExpected());
            EXPECT_NE(asked.allText().find("You are about to make a change in operation mode."), std::string::npos)
                << asked.allText();
            EXPECT_NE(refused.allText().find("Multiple open document cannot be Fast mode."), std::string::npos)
                << refused.allText();
            EXPECT_FALSE(picture->isFastMode());
            EXPECT_TRUE(real->isChecked());
            EXPECT_TRUE(tools->isRealMode());
        }
    }
    // One window again: the palette's Fast Mode asks and enters it.
    expectBox({QStringLiteral("OK")}, &asked);
    QTest::mouseClick(fast, Qt::LeftButton);
    settle();
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_TRUE(picture->isFastMode());
    EXPECT_TRUE(fast->isChecked());
    EXPECT_FALSE(tools->isRealMode());
    expectBox({QStringLiteral("OK")}, &asked);
    QTest::mouseClick(real, Qt::LeftButton);
    settle();
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_FALSE(picture->isFastMode());
    EXPECT_TRUE(real->isChecked());
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(picture), before, "modes"));
}
