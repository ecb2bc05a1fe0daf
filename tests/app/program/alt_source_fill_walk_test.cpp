// Effects > Fill > Alt Source Fill... as the running program serves it, on
// a lens dragged over the walk picture: the window shows only "Replaced by
// Host Background" of its source radios; with the session's op holding
// source 3 no visible radio is checked, and the radio clicked with the
// mouse stores source 0 in the op at once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "app/effect_dialogs/color_fill_dlgs.h"
#include "engine/model/session/cached_objects.h"
#include "engine/paint/paint_source_op.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CAltSourceFillDlg;

class AltSourceFillWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("alt_source_picture.png")); }
};

TEST_F(AltSourceFillWalkTest, OnlyTheHostBackgroundIsShownAndItsClickStoresSourceZero) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(90, 62)));
    auto* op = viewCachedObjectAs<PAINT_SOURCE_OP>("PaintSourceOp");
    ASSERT_NE(op, nullptr);
    op->setSourceChoice(3);
    int stored_on_click = -1;
    expectModal("the Alternative Source Fill window", [&](QWidget* modal) {
        auto* dialog = dynamic_cast<CAltSourceFillDlg*>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Alternative Source Fill"));
        auto* host = dialog->controlAs<QAbstractButton>(CAltSourceFillDlg::ID_FIRST_SOURCE);
        ASSERT_NE(host, nullptr);
        EXPECT_TRUE(host->isVisible());
        EXPECT_FALSE(host->isChecked()) << "source 3's radio is hidden";
        for (int id = 2351; id <= 2354; ++id) EXPECT_FALSE(dialog->control(id)->isVisible()) << id;
        EXPECT_EQ(op->viewSourceChoice(), 3);
        QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, QPoint(6, host->height() / 2));
        EXPECT_TRUE(host->isChecked());
        stored_on_click = op->viewSourceChoice();
        dialog->command(platform::ui::ID_CANCEL);
    });
    ASSERT_TRUE(chooseMenu({uitest::effectsMenu(), QStringLiteral("&Fill"), QStringLiteral("&Alt Source Fill...")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(stored_on_click, 0);
}

}  // namespace
