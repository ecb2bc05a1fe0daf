// Effects > Transform > Fetch Image... as the running program serves it, on
// a lens dragged over the walk picture: the window opens on "Original
// &Background Image" with the index, its up-down and the source preview
// disabled, "&Edit Source" disabled and "Reset &Source" hidden; OK, clicked
// with the mouse, records a lens-transform op of the original background
// (flag 1, no slot) in the lens. Undone through Edit > Undo, the session's
// op as the dialog left it, performed directly, gives the same pixels.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "app/dialogs/libraries/image_clip_dlg.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/session.h"
#include "app/frame/main_frame.h"
#include "app/frame/source_edit_bar.h"
#include "app/lenses/lens_editor.h"
#include "support/ui/effect_walk.h"

namespace {

using app::dialogs::libraries::CFetchImageDlg;

class FetchImageWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("fetch_picture.png")); }
};

TEST_F(FetchImageWalkTest, OkRecordsTheOriginalBackgroundFetchAsItIsPerformedDirectly) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(90, 62)));
    std::string seen;
    expectModal("the Fetch Image window", [&](QWidget* modal) {
        auto* dialog = dynamic_cast<CFetchImageDlg*>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        const auto on = [dialog](int id) { return dialog->control(id) && dialog->control(id)->isEnabled(); };
        seen = dialog->windowTitle().toStdString();
        EXPECT_TRUE(dialog->controlAs<QAbstractButton>(CFetchImageDlg::ID_ORIGINAL)->isChecked());
        for (int id : {CFetchImageDlg::ID_INDEX, CFetchImageDlg::ID_UPDOWN, CFetchImageDlg::ID_PREVIEW,
                       CFetchImageDlg::ID_EDIT_SOURCE})
            EXPECT_FALSE(on(id)) << id;
        EXPECT_FALSE(dialog->control(CFetchImageDlg::ID_RESET_SOURCE)->isVisible());
        QWidget* ok = dialog->control(platform::ui::ID_OK);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    ASSERT_TRUE(chooseMenu({QStringLiteral("Effec&ts"), QStringLiteral("&Transform"), QStringLiteral("Fetch &Image...")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(seen, "Fetch Image");
    ASSERT_FALSE(statusFailed()) << statusMessage();
    LENS* lens = uitest::effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    LENS_TRANSFORM_EFFECT_OP* fetched = nullptr;
    for (BRED_OP* kept : listEntries<BRED_OP>(lens->viewOpList()))
        if (auto* op = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(kept)) fetched = op;
    ASSERT_NE(fetched, nullptr) << "the lens fetches";
    EXPECT_TRUE(fetched->viewOriginalBackground());
    EXPECT_EQ(fetched->viewSrcSlot(), 0);
    const uitest::EffectWalkRgb walked = uitest::effectWalkPixels(activePicture());

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    settle();
    auto* op = viewCachedObjectAs<LENS_TRANSFORM_EFFECT_OP>("LensTransformEffectOp");
    ASSERT_NE(op, nullptr);
    theSession->performOnCurrentBred(op);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    settle();
    EXPECT_TRUE(uitest::effectWalkSame(uitest::effectWalkPixels(activePicture()), walked, "fetch-direct"));
}

// The recorded fetch edited again (EditEffect 99), switched to slot 1 (the
// walk picture): "&Edit Source" opens the main frame's "Edit Source Image"
// window and the dialog waits there; that window's OK resumes the dialog
// modified, and its OK applies slot 1's source to the lens.
TEST_F(FetchImageWalkTest, EditSourceWaitsInTheMainFrameAndItsOkResumesTheDialogModified) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(90, 62)));
    expectModal("the Fetch Image window", [](QWidget* modal) {
        if (auto* d = dynamic_cast<CFetchImageDlg*>(modal)) d->command(platform::ui::ID_OK);
    });
    ASSERT_TRUE(chooseMenu({QStringLiteral("Effec&ts"), QStringLiteral("&Transform"), QStringLiteral("Fetch &Image...")}));
    ASSERT_TRUE(modalsAsExpected());
    LENS* lens = uitest::effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    LENS_TRANSFORM_EFFECT_OP* fetched = nullptr;
    for (BRED_OP* kept : listEntries<BRED_OP>(lens->viewOpList()))
        if (auto* op = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(kept)) fetched = op;
    ASSERT_NE(fetched, nullptr);
    SRC_PICTURE::setSlot(0, picture_.c_str(), 0.0, 0.0, 0, 0, 0.0);
    ASSERT_FALSE(statusFailed()) << statusMessage();

    bool edit_enabled = false;
    expectModal("the Fetch Image window edited", [&](QWidget* modal) {
        auto* dialog = dynamic_cast<CFetchImageDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->controlAs<QAbstractButton>(CFetchImageDlg::ID_ALTERNATIVE)->click();
        QWidget* edit = dialog->control(CFetchImageDlg::ID_EDIT_SOURCE);
        edit_enabled = edit->isEnabled();
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        if (dialog->isVisible()) dialog->command(platform::ui::ID_CANCEL);
    });
    app::lenses::CLensEditor::instance().EditEffect(LENS_TRANSFORM_EFFECT_OP::KIND, fetched);
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_TRUE(edit_enabled);
    ASSERT_NE(CFetchImageDlg::keptDialog(), nullptr) << "the dialog waits in the main frame";
    EXPECT_TRUE(app::frame::sourceEditState().editing) << "the Edit Source Image window is open";

    bool resumed = false, modified = false;
    expectModal("the resumed Fetch Image window", [&](QWidget* modal) {
        auto* dialog = dynamic_cast<CFetchImageDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        resumed = dialog->resumed();
        modified = dialog->modified();
        QWidget* ok = dialog->control(platform::ui::ID_OK);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    app::frame::CSourceEditBar* bar = nullptr;
    for (QWidget* top : QApplication::allWidgets())
        if (auto* b = dynamic_cast<app::frame::CSourceEditBar*>(top)) bar = b;
    ASSERT_NE(bar, nullptr);
    bar->Finish(app::frame::ID_SOURCE_OK);
    ASSERT_TRUE(modalsAsExpected());
    settle();
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(modified) << "OK applies the edited source";
    EXPECT_EQ(CFetchImageDlg::keptDialog(), nullptr);
    EXPECT_EQ(fetched->viewSrcSlot(), 1);
    EXPECT_FALSE(statusFailed()) << statusMessage();
    SRC_PICTURE::clearAllSlots();
}

}  // namespace
