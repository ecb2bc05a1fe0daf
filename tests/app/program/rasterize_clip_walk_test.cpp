// Lens > Rasterize to Image Clip... as the running program serves it, on a
// lens dragged over the walk picture: the window opens with "Always",
// "Blend", "All", the ranges 0..255 and "&JPEG Compression" on "Best"; OK
// performs the session's clip op on the lens. Undone through Edit > Undo,
// the same clip op set up the same way and performed directly gives the
// same pixels. (Reveal... waits for a reveal source set with the mouse;
// its opening is the view's command test.)
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>

#include "app/dialogs/libraries/image_clip_dlg.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/clip_op.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "support/ui/effect_walk.h"

namespace {

using app::dialogs::libraries::CImageClipDlg;
using app::dialogs::libraries::CRasterizeClipDlg;

class RasterizeClipWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("rasterize_picture.png")); }
};

TEST_F(RasterizeClipWalkTest, OkPerformsTheClipOpAsItIsPerformedDirectly) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(90, 62)));
    std::string seen;
    expectModal("the Rasterize to Image Clip window", [&](QWidget* modal) {
        auto* dialog = dynamic_cast<CRasterizeClipDlg*>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        const auto text = [dialog](int id) { return dialog->controlAs<QComboBox>(id)->currentText().toStdString(); };
        seen = dialog->windowTitle().toStdString() + " " + text(CImageClipDlg::ID_CONDITION) + " " +
               text(CImageClipDlg::ID_COMBINE) + " " + text(CImageClipDlg::ID_REPLACE_WHAT) + " " +
               text(CRasterizeClipDlg::ID_QUALITY);
        EXPECT_TRUE(dialog->controlAs<QAbstractButton>(CRasterizeClipDlg::ID_JPEG)->isChecked());
        EXPECT_EQ(dialog->ranges(), (std::array<int, 4>{0, 255, 0, 255}));
        QWidget* ok = dialog->control(platform::ui::ID_OK);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Lens"), QStringLiteral("&Rasterize to Image Clip...")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(seen, "Rasterize to Image Clip Always Blend All Best");
    ASSERT_FALSE(statusFailed()) << statusMessage();
    // The lens now holds a clip op (the rasterized lens shows what it
    // showed).
    LENS* lens = uitest::effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    bool clipped = false;
    for (BRED_OP* kept : listEntries<BRED_OP>(lens->viewOpList())) clipped = clipped || dynamic_cast<CLIP_OP*>(kept);
    EXPECT_TRUE(clipped);
    const uitest::EffectWalkRgb walked = uitest::effectWalkPixels(activePicture());
    auto* op = viewCachedObjectAs<CLIP_OP>("ClipOp");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->viewCompressionQuality(), 0);

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    settle();
    // The clip op as the dialog left it, performed directly.
    theSession->performOnCurrentBred(op);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    settle();
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), walked, "rasterize-direct"));
}

}  // namespace
