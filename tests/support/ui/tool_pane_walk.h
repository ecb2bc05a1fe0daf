// The walks of the option panes on recorded strokes and fills: the walk
// picture opened, a lens drawn, a tool picked on the Tools palette, the
// picture saved in the native format; the stroke's row double-clicked in
// the Operation List opens its pane, which a test prepares and answers.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItem>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "app/frame/main_frame.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_tree_ctrl.h"
#include "app/palettes/tools_palette.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "support/bred_drive.h"
#include "platform/ui/control_ids.h"
#include "support/ui/effect_walk.h"

namespace uitest {

class ToolPaneWalkTest : public EffectWalkTest {
protected:
    // The picture opened and a lens drawn over most of it.
    void startPaneWalk(const std::string& copy_name) {
        ASSERT_NO_FATAL_FAILURE(startWalk(copy_name));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
        ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(10, 10), QPoint(110, 70)));
    }
    void pickTool(int code) {
        CToolsPaletteDlg* tools = application()->toolsPalette();
        ASSERT_NE(tools, nullptr);
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(tools->slotTool(slot) == code && tools->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT) << "tool " << code << " on the palette";
        QTest::mouseClick(tools->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
    }
    // A tool picked by its key on the Tools palette (the palette shown).
    void pickToolByKey(Qt::Key key, int code) {
        CToolsPaletteDlg* tools = application()->toolsPalette();
        ASSERT_NE(tools, nullptr);
        if (!tools->isVisible()) ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")}));
        QTest::keyClick(tools, key);
        settle();
        ASSERT_EQ(theSession->viewCurrentToolCode(), code) << "the key picks the tool";
    }
    // The lens's only operation (null: none, or more than one).
    BRED_OP* onlyOpOfTheLens() {
        LENS* lens = effectWalkLens(activePicture());
        if (!lens) return nullptr;
        const std::vector<BRED_OP*> ops = opsOf(lens->viewOpList());
        return ops.size() == 1 ? ops[0] : nullptr;
    }
    // Save As in the native format (the picture stays open on the file).
    void saveAs(const std::string& stem) {
        expectFileDialog(stem, QStringLiteral("Meridel"));
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_TRUE(fileExists(stem + ".vtl"));
        ASSERT_FALSE(pictureFileBytes().empty());
    }
    app::lenses::COpTreeCtrl* tree() { return frame()->opListDlg()->tree(); }
    QRect rowOf(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        return item ? tree()->visualRect(item->index()) : QRect();
    }
    void openRow(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        ASSERT_NE(item, nullptr);
        if (tree()->isExpanded(item->index())) return;
        const QRect row = rowOf(object);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(row.left() - tree()->indentation() / 2, row.center().y()));
        settle();
    }
    // The operation's row double-clicked in the Operation List: the pane
    // that opens (of class PANE, captioned caption) is prepared, then the
    // button labelled is clicked.
    template <class PANE>
    void editInPane(BRED_OP* op, const QString& caption, const std::function<void(PANE*)>& prepare,
                    const QString& button) {
        ASSERT_NE(op, nullptr);
        if (!frame()->opListDlg()->isVisible())
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
        settle();
        PICTURE* picture = activePicture();
        ASSERT_NO_FATAL_FAILURE(openRow(picture->viewCurrentOpLayer()));
        ASSERT_NO_FATAL_FAILURE(openRow(effectWalkLens(picture)));
        BRED_OP* edited = nullptr;
        expectModal(caption.toStdString(), [&edited, prepare, button, caption](QWidget* modal) {
            auto* pane = dynamic_cast<PANE*>(modal);
            ASSERT_NE(pane, nullptr);
            EXPECT_EQ(pane->windowTitle(), caption);
            edited = pane->GetEditedOp();
            prepare(pane);
            if (!pane->isVisible()) return;
            QAbstractButton* answer = buttonLabelled(modal, {button});
            ASSERT_NE(answer, nullptr);
            QTest::mouseClick(answer, Qt::LeftButton, Qt::NoModifier, answer->rect().center());
        });
        app::lenses::CLensEditor::instance().reset();
        const QPoint at(rowOf(op).left() + 28, rowOf(op).center().y());
        ASSERT_FALSE(rowOf(op).isEmpty()) << "the operation's row shown";
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        ASSERT_TRUE(modalsAsExpected());
        EXPECT_EQ(edited, op) << "the recorded operation itself";
    }
    // Text typed into a pane's edit as a person types it.
    static void typeInto(QWidget* pane, int id, const QString& text) {
        auto* edit = platform::ui::findControl(pane, id) ? qobject_cast<QLineEdit*>(platform::ui::findControl(pane, id))
                                                         : nullptr;
        ASSERT_NE(edit, nullptr) << "edit " << id;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        settle();
    }
    static void clickControl(QWidget* pane, int id) {
        auto* button = qobject_cast<QAbstractButton*>(platform::ui::findControl(pane, id));
        ASSERT_NE(button, nullptr) << "button " << id;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
        settle();
    }
    static bool isChecked(QWidget* pane, int id) {
        auto* button = qobject_cast<QAbstractButton*>(platform::ui::findControl(pane, id));
        return button && button->isChecked();
    }
    static bool isEnabled(QWidget* pane, int id) {
        QWidget* w = platform::ui::findControl(pane, id);
        return w && w->isEnabled();
    }
    // The text a label, an edit or a button shows.
    static QString textOf(QWidget* pane, int id) {
        QWidget* w = platform::ui::findControl(pane, id);
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
        return QString();
    }
};

}  // namespace uitest
