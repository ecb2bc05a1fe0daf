// The Operation List palette in the whole-program walks: the palette and its
// tree, a row's place, a row opened by a click on its expand button, the
// palette shown from the Window menu.
#pragma once

#include <gtest/gtest.h>

#include <QRect>
#include <QStandardItem>
#include <QString>
#include <QTest>

#include "app/frame/main_frame.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_tree_ctrl.h"
#include "support/ui/effect_walk.h"

namespace uitest {

class OpTreeWalkTest : public EffectWalkTest {
protected:
    app::lenses::COpListDlg* palette() { return frame()->opListDlg(); }
    app::lenses::COpTreeCtrl* tree() { return palette()->tree(); }
    QWidget* viewport() { return tree()->viewport(); }
    // The object's row in the tree's viewport; empty when it has none.
    QRect rowOf(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        return item ? tree()->visualRect(item->index()) : QRect();
    }
    // Clicks the expand button of the object's row when it is closed.
    void open(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        ASSERT_NE(item, nullptr);
        if (tree()->isExpanded(item->index())) return;
        const QRect row = rowOf(object);
        QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(row.left() - tree()->indentation() / 2, row.center().y()));
        settle();
        ASSERT_TRUE(tree()->isExpanded(item->index()));
    }
    // The palette shown through Window, Operation List unless it is.
    void showPalette() {
        if (!palette()->isVisible())
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
        ASSERT_TRUE(palette()->isVisible());
        settle();
    }
};

}  // namespace uitest
