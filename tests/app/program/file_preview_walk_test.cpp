// The picture file dialog with its preview as the running program serves it
// (Effects > Compute's source button): the walk picture saved as a native
// picture with an overlay mark and as a BMP, then each selected in the file
// dialog: the native one previews its thumbnail once however often it is
// selected, shows its size and checks and disables "O&verlay"; the BMP has
// no preview and leaves the box to the user; a change of folder shows "No
// Preview..." at the next paint.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileSystemModel>
#include <QListView>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <string>

#include "app/dialogs/compute_dlg.h"
#include "app/dialogs/file_dialog_with_preview.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "support/ui/effect_walk.h"

namespace {


using app::dialogs::FileDialogWithPreview;

class FilePreviewWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("preview_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    }
};

TEST_F(FilePreviewWalkTest, TheSelectedFileIsPreviewedByItsKind) {
    // The native picture, marked as holding an overlay, saved through Save As.
    PICTURE* picture = activePicture();
    ASSERT_NE(picture, nullptr);
    picture->setOverlay(TRUE);
    const std::string native = work_ / "native";
    expectFileDialog(native, QStringLiteral("Meridel"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_TRUE(fileExists(native + ".vtl"));
    // An operation-list file of the same picture: a lens with Negative.
    const std::string op_list = work_ / "lenses.opl";
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(10, 10), QPoint(60, 50)));
    chooseGenericEffect("the Negative dialog",
                        {uitest::effectsMenu(), uitest::colorCorrectionMenu(), QStringLiteral("&Negative...")},
                        QStringLiteral("OK"), false);
    {
        VL_PATH file(op_list.c_str());
        activePicture()->exportOpListFile(&file);
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }
    const std::string bmp = work_ / "plain.bmp";
    ASSERT_TRUE(QImage(QString::fromStdString(picture_)).save(QString::fromStdString(bmp), "BMP"));

    expectModal("the Compute dialog", [&](QWidget* modal) {
        auto* compute = dynamic_cast<CComputeDlg*>(modal);
        ASSERT_NE(compute, nullptr);
        expectModal("the source file dialog", [&](QWidget* files) {
            auto* dialog = dynamic_cast<FileDialogWithPreview*>(files);
            ASSERT_NE(dialog, nullptr);
            ASSERT_NE(dialog->overlayBox(), nullptr);
            EXPECT_FALSE(dialog->overlayBox()->isEnabled());
            dialog->setDirectory(QString::fromStdString(work_ / ""));
            settle();
            // A file clicked in the list once the folder's listing (read in
            // the background) shows it.
            const auto select = [dialog](const std::string& path) {
                auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
                auto* model = list ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
                if (!model) return false;
                QModelIndex index;
                if (!QTest::qWaitFor(
                        [&] {
                            index = model->index(QString::fromStdString(path));
                            return index.isValid() && !list->visualRect(index).isEmpty();
                        },
                        5000))
                    return false;
                const int made = dialog->previewsMade();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
                return QTest::qWaitFor([&] { return dialog->previewsMade() > made; }, 2000);
            };
            const int before = dialog->previewsMade();
            ASSERT_TRUE(select(native + ".vtl"));
            EXPECT_EQ(dialog->previewsMade(), before + 1);
            EXPECT_FALSE(dialog->previewImage().isNull());
            EXPECT_EQ(dialog->caption()->text(), QString::asprintf("Image Size (W:%d H:%d)", uitest::EFFECT_WALK_WIDTH,
                                                                   uitest::EFFECT_WALK_HEIGHT));
            EXPECT_TRUE(dialog->overlayBox()->isChecked());
            EXPECT_FALSE(dialog->overlayBox()->isEnabled());
            EXPECT_TRUE(dialog->overlay());
            // The same file again: no second preview, also when repainted.
            dialog->fileNameChanged(QString::fromStdString(native + ".vtl"));
            (void)dialog->previewArea()->grab();
            EXPECT_EQ(dialog->previewsMade(), before + 1);

            ASSERT_TRUE(select(bmp));
            EXPECT_TRUE(dialog->previewImage().isNull());
            EXPECT_EQ(dialog->caption()->text(), QStringLiteral("No Preview..."));
            EXPECT_TRUE(dialog->overlayBox()->isEnabled());
            EXPECT_FALSE(dialog->overlayBox()->isChecked());

            // An operation-list file (typed: the image filter does not list
            // it): its thumbnail, the overlay off and not to be changed.
            dialog->fileNameChanged(QString::fromStdString(op_list));
            EXPECT_FALSE(dialog->previewImage().isNull());
            EXPECT_FALSE(dialog->overlayBox()->isEnabled());
            EXPECT_FALSE(dialog->overlayBox()->isChecked());
            EXPECT_FALSE(dialog->overlay());

            // Back to the native picture, then a change of folder: the next
            // paint shows no preview, the box enabled and unchecked.
            ASSERT_TRUE(select(native + ".vtl"));
            ASSERT_FALSE(dialog->previewImage().isNull());
            dialog->folderChanged();
            EXPECT_EQ(dialog->requestedPath(), " ");
            (void)dialog->previewArea()->grab();
            EXPECT_TRUE(dialog->previewImage().isNull());
            EXPECT_EQ(dialog->caption()->text(), QStringLiteral("No Preview..."));
            EXPECT_TRUE(dialog->overlayBox()->isEnabled());
            EXPECT_FALSE(dialog->overlayBox()->isChecked());
            dialog->reject();
        });
        QWidget* button = compute->control(CComputeDlg::ID_SOURCE1);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        if (compute->isVisible()) compute->command(platform::ui::ID_CANCEL);
    });
    ASSERT_TRUE(chooseMenu({uitest::effectsMenu(), QStringLiteral("Compu&te...")}));
    EXPECT_TRUE(modalsAsExpected());
}

// Where a preview goes in the 132 x 132 area: smaller both ways, unscaled
// in the middle; otherwise fitted, the side that passes more filling it.
TEST(FilePreviewPlacementTest, SmallPreviewsAreCentredAndLargeOnesFitted) {
    const QRect area = FileDialogWithPreview::PREVIEW_AREA;
    const struct {
        QSize preview;
        QRect placed;
    } cases[] = {
        {QSize(30, 20), QRect(area.left() + 51, area.top() + 56, 30, 20)},
        {QSize(400, 200), QRect(area.left(), area.top() + 33, 132, 66)},
        {QSize(100, 300), QRect(area.left() + 44, area.top(), 44, 132)},
        {QSize(132, 10), QRect(area.left(), area.top() + 61, 132, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preview.width());
        EXPECT_EQ(FileDialogWithPreview::Placement(c.preview, area), c.placed);
    }
}

}  // namespace
