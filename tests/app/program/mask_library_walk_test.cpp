// The Operation Mask dialog's library panel driven as a person drives it:
// Window > Operation Mask..., a right-click on the library list and "New
// Operation Mask Library" answered in the Name dialog make a library file
// in the data folder's "Mask Library/"; "&Add" with an empty result slot
// adds what the picture shows as "Mask 1"; after the program is started
// again the dialog lists the library with its mask, whose pixels are the
// picture's grey.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/controls/thumbnail_strip.h"
#include "app/dialogs/name_dlg.h"
#include "app/lenses/op_mask_dlg.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "support/picture_pixels.h"
#include "support/ui/effect_walk.h"
#include "support/ui/ui_test.h"

namespace {

using app::lenses::COpMaskDlg;

class MaskLibraryWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("mask_walk_picture.png")); }

    COpMaskDlg* openMaskDialog() {
        EXPECT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Operation &Mask...")}));
        settle();
        COpMaskDlg* dialog = COpMaskDlg::instance();
        EXPECT_NE(dialog, nullptr);
        if (dialog) EXPECT_TRUE(dialog->isVisible());
        return dialog;
    }
    // A right-click on the library list; the menu's only entry chosen with
    // the keys.
    static void chooseFromContextMenu(QWidget* widget) {
        bool chosen = false;
        QTimer::singleShot(20, [&chosen] {
            QWidget* popup = QApplication::activePopupWidget();
            if (!qobject_cast<QMenu*>(popup)) return;
            QTest::keyClick(popup, Qt::Key_Down);
            QTest::keyClick(popup, Qt::Key_Return);
            chosen = true;
        });
        const QPoint at(widget->width() / 2, widget->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &event);
        settle();
        EXPECT_TRUE(chosen) << "the library list's menu did not open";
    }
    std::string maskFolder() const { return theSession ? theSession->data_dir + "Mask Library/" : std::string(); }
};

TEST_F(MaskLibraryWalkTest, ALibraryMadeAndAMaskAddedAreListedAfterAStartAgain) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    COpMaskDlg* dialog = openMaskDialog();
    ASSERT_NE(dialog, nullptr);
    auto* combo = dialog->controlAs<QComboBox>(COpMaskDlg::ID_LIBRARY);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 0);

    expectModal("the Name dialog", [](QWidget* modal) {
        auto* name = dynamic_cast<CNameDlg*>(modal);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->windowTitle().toStdString(), "New Mask Library");
        auto* edit = name->controlAs<QLineEdit>(1005);
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("Walks"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_NO_FATAL_FAILURE(chooseFromContextMenu(combo));
    ASSERT_TRUE(modalsAsExpected());
    const std::string file = maskFolder() + "Walks";
    {
        VL_PATH path(file.c_str());
        EXPECT_TRUE(TEXTURE_LIBRARY::isTextureLibrary(&path)) << file;
    }
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Walks"));

    // "&Add" with nothing in the result slot: what the picture shows.
    ASSERT_EQ(dialog->slotClip(0), nullptr);
    QWidget* add = dialog->control(1253);
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton, Qt::NoModifier, add->rect().center());
    settle();
    EXPECT_EQ(dialog->strip()->GetCount(), 1);
    ASSERT_TRUE(modalsAsExpected());

    // Started again: the dialog lists the library and its mask.
    shutDownProgram();
    ASSERT_TRUE(startProgram());
    dialog = openMaskDialog();
    ASSERT_NE(dialog, nullptr);
    combo = dialog->controlAs<QComboBox>(COpMaskDlg::ID_LIBRARY);
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Walks"));
    ASSERT_EQ(dialog->strip()->GetCount(), 1);
    ASSERT_NE(dialog->panel().library(), nullptr);
    TEXTURE* mask = nullptr;
    dialog->panel().library()->findTexture("Mask 1", &mask);
    ASSERT_NE(mask, nullptr);
    PIX_STORE* store = mask->viewPixStore();
    ASSERT_NE(store, nullptr);
    store->open(TRUE);
    BBOX box;
    store->viewBBox(&box);
    EXPECT_EQ(box.viewWidth(), uitest::EFFECT_WALK_WIDTH);
    EXPECT_EQ(box.viewHeight(), uitest::EFFECT_WALK_HEIGHT);
    ASSERT_EQ(store->pixelType(), GRAY8);
    const std::vector<std::uint8_t> kept = pixelsOf(store, GRAY8, box);
    store->close(TRUE);
    // The picture's grey, (30 R + 59 G + 11 B) / 100 truncated, within one:
    // the library copies it into its grey store through the float kernels.
    ASSERT_EQ(kept.size() * 3, fixture_.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const int want = (30 * fixture_[3 * i] + 59 * fixture_[3 * i + 1] + 11 * fixture_[3 * i + 2]) / 100;
        ASSERT_LE(std::abs(kept[i] - want), 1) << i;
    }
    dialog->close();
    settle();
}

}  // namespace
