// The Animation Library page in the running program, opened directly (no
// command shows it), on a folder holding a library of three snapshot
// records and one of one, both saved from a picture's snapshots in the test:
// the first shows two thumbnails, the second none with "&Size" disabled;
// the same item again does not reload; "Select &All" shows the bin; "&Size"
// makes the layout op the current tool, locks the menus and reads "Cancel",
// Escape in the view leaves it; Enter in the view imports, the picture then
// equal to PICTURE::importAnimationFile called directly with the same
// placement on a twin picture, its zoom and fast mode kept (120 x 80
// pixels); a library vanishing as "&Size" is entered
// leaves every menu and control enabled; a library dropped on the bin goes
// to the trash and the list is filled again; a library whose frames hold a
// text lens opens the Replace Text panel, whose Cancel imports nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QMenuBar>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dialogs/libraries/animation_library_page.h"
#include "app/frame/main_frame.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/ops/layout_op.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/picture.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "app/dialogs/replace_text_panel.h"
#include "app/palettes/tools_palette.h"
#include "engine/text/text_ops.h"
#include "platform/ui/virtual_keys.h"
#include "support/ui/effect_walk.h"

namespace {

using app::dialogs::libraries::CImportSnapshotDlg;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

constexpr int ANIM_PAGE_TEXT_TOOL = 178;

// The text dialog answered as a person would: "Sale" in DejaVu Sans 20.
class AnimPageTextDialog : public TextDialogService {
public:
    Boolean runTextDialog(TEXT_OP* op) override {
        VL_FONT font = op->viewFont();
        font.setFaceName("DejaVu Sans");
        font.setStyleName("Regular");
        font.setSize(20);
        const Boolean vertical = FALSE;
        op->setParams("Sale", 4, 0, 0, 0, TRUE, &font, 0, &vertical, nullptr);
        return TRUE;
    }
};

class AnimationLibraryPageWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("animation_library_picture.png"));
        folder_ = theSession->animation_lib_dir;
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        delete page_;
        uitest::EffectWalkTest::TearDown();
    }
    void colorFillTheLens() {
        expectModal("the Color Fill window", [](QWidget* modal) {
            QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
            ASSERT_NE(ok, nullptr);
            QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
        });
        ASSERT_TRUE(chooseMenu({uitest::effectsMenu(), QStringLiteral("&Fill"), QStringLiteral("&Color Fill...")}));
        ASSERT_TRUE(modalsAsExpected());
    }
    // The libraries made from the active picture: "one.kmb" before any
    // snapshot, "three.kmb" after two.
    void makeLibraries() {
        PICTURE* picture = activePicture();
        picture->revertToCurrent(TRUE);
        VL_PATH one((folder_ + "one.kmb").c_str());
        picture->writeToPath(&one, TRUE, FALSE);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(14, 10), QPoint(100, 62)));
        ASSERT_NO_FATAL_FAILURE(colorFillTheLens());
        picture->revertToCurrent(TRUE);
        picture->snapshot("F0");
        ASSERT_FALSE(statusFailed()) << statusMessage();
        picture->snapshot("F1");
        ASSERT_FALSE(statusFailed()) << statusMessage();
        VL_PATH three((folder_ + "three.kmb").c_str());
        picture->writeToPath(&three, TRUE, FALSE);
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }
    CImportSnapshotDlg* openPage() {
        page_ = new CImportSnapshotDlg(frame());
        page_->SetMainFrame(frame());
        page_->showModeless();
        settle();
        return page_;
    }
    void chooseFile(const QString& name) {
        auto* combo = page_->controlAs<QComboBox>(CImportSnapshotDlg::ID_FILES);
        const int at = combo->findText(name);
        ASSERT_GE(at, 0) << name.toStdString();
        combo->setCurrentIndex(at);
        Q_EMIT combo->activated(at);
        settle();
    }
    bool menusEnabled() {
        const QList<QAction*> menus = frame()->menuBar()->actions();
        for (int i = 0; i < 6 && i < menus.size(); ++i)
            if (!menus[i]->isEnabled()) return false;
        return true;
    }
    bool anyMenuEnabled() {
        const QList<QAction*> menus = frame()->menuBar()->actions();
        for (int i = 0; i < 6 && i < menus.size(); ++i)
            if (menus[i]->isEnabled()) return true;
        return false;
    }
    void key(int qt_key) {
        QTest::keyClick(activeView(), static_cast<Qt::Key>(qt_key));
        settle();
    }

    // A library whose frames hold a text lens placed with the Text Lens
    // tool: "texts.kmb".
    void makeTextLibrary() {
        TextDialogService* kept = textDialogService();
        AnimPageTextDialog typed;
        setTextDialogService(&typed);
        CToolsPaletteDlg* tools = application()->toolsPalette();
        if (!tools->isVisible()) ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")}));
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(tools->slotTool(slot) == ANIM_PAGE_TEXT_TOOL && tools->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
        QTest::mouseClick(tools->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
        dragOnView(activeView(), QPoint(10, 40), QPoint(10, 40), 1);
        setTextDialogService(kept);
        PICTURE* picture = activePicture();
        picture->revertToCurrent(TRUE);
        picture->snapshot("T0");
        picture->snapshot("T1");
        VL_PATH texts((folder_ + "texts.kmb").c_str());
        picture->writeToPath(&texts, TRUE, FALSE);
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }

    std::string folder_;
    CImportSnapshotDlg* page_ = nullptr;
};

TEST_F(AnimationLibraryPageWalkTest, BrowsePreviewAndImportAsTheEngineDoes) {
    // The twin picture the direct import goes to.
    const std::string twin = work_ / "twin.png";
    std::filesystem::copy_file(picture_, twin);
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(makeLibraries());
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(twin, QStringLiteral("PNG")));
    PICTURE* target = activePicture();
    const uitest::EffectWalkRgb before = effectWalkPixels(target);

    openPage();
    auto* combo = page_->controlAs<QComboBox>(CImportSnapshotDlg::ID_FILES);
    ASSERT_EQ(combo->count(), 2);
    ASSERT_NO_FATAL_FAILURE(chooseFile(QStringLiteral("one.kmb")));
    EXPECT_EQ(page_->strip().GetCount(), 0);
    EXPECT_FALSE(page_->control(CImportSnapshotDlg::ID_SIZE)->isEnabled());
    ASSERT_NO_FATAL_FAILURE(chooseFile(QStringLiteral("three.kmb")));
    EXPECT_EQ(page_->strip().GetCount(), 2);
    const int loads = page_->loadCount();
    ASSERT_NO_FATAL_FAILURE(chooseFile(QStringLiteral("three.kmb")));
    EXPECT_EQ(page_->loadCount(), loads) << "the same item does not reload";

    page_->command(CImportSnapshotDlg::ID_SELECT_ALL);
    settle();
    EXPECT_TRUE(page_->control(CImportSnapshotDlg::ID_BIN)->isVisible());
    EXPECT_TRUE(page_->control(CImportSnapshotDlg::ID_IMPORT)->isEnabled()) << "Import follows the selection";
    ASSERT_TRUE(page_->control(CImportSnapshotDlg::ID_SIZE)->isEnabled());

    // The preview and Escape.
    page_->command(CImportSnapshotDlg::ID_SIZE);
    settle();
    ASSERT_TRUE(page_->IsPreviewing());
    EXPECT_EQ(theSession->viewToolManager()->viewCurrentOp(), static_cast<BRED_OP*>(page_->layoutOp()));
    EXPECT_FALSE(anyMenuEnabled());
    EXPECT_EQ(static_cast<QAbstractButton*>(page_->control(CImportSnapshotDlg::ID_SIZE))->text(), "Cancel");
    key(Qt::Key_Escape);
    EXPECT_FALSE(page_->IsPreviewing());
    EXPECT_TRUE(menusEnabled());
    EXPECT_EQ(static_cast<QAbstractButton*>(page_->control(CImportSnapshotDlg::ID_SIZE))->text(), "Size");

    // The preview and Enter: the import.
    page_->command(CImportSnapshotDlg::ID_SIZE);
    settle();
    ASSERT_TRUE(page_->IsPreviewing());
    float sx = 0.0f, sy = 0.0f;
    FLOAT_POINT offset;
    page_->layoutOp()->computeScaleOffset(&sx, &sy, &offset);
    // A picture of at most 127 pixels a side keeps its zoom and fast mode.
    ASSERT_NE(activeView()->GetBred(), nullptr);
    const float zoom = activeView()->GetBred()->viewCanvas()->viewZoomFactor();
    key(Qt::Key_Return);
    EXPECT_EQ(activeView()->GetBred()->viewCanvas()->viewZoomFactor(), zoom);
    EXPECT_FALSE(target->isFastMode());
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_FALSE(page_->IsPreviewing());
    EXPECT_TRUE(menusEnabled());
    const uitest::EffectWalkRgb imported = effectWalkPixels(target);
    EXPECT_NE(imported, before) << "the import changed nothing";

    // The same import made directly on a twin.
    const std::string third = work_ / "third.png";
    std::filesystem::copy_file(picture_, third);
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(third, QStringLiteral("PNG")));
    OP_LIST_PLACEMENT placement{};
    placement.x_offset = static_cast<std::int32_t>(offset.x);
    placement.y_offset = static_cast<std::int32_t>(offset.y);
    placement.x_scale = sx;
    placement.y_scale = sy;
    VL_PATH three((folder_ + "three.kmb").c_str());
    activePicture()->importAnimationFile(&three, &placement, "F0", "F1", nullptr, nullptr, TRUE);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_TRUE(effectWalkSame(imported, effectWalkPixels(activePicture()), "animation-library-import"));
}

TEST_F(AnimationLibraryPageWalkTest, AVanishedLibraryLeavesTheFrameUsableAndTheBinTrashes) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(makeLibraries());
    std::filesystem::copy_file(folder_ + "three.kmb", folder_ + "four.kmb");
    openPage();
    ASSERT_NO_FATAL_FAILURE(chooseFile(QStringLiteral("three.kmb")));
    ASSERT_EQ(page_->strip().GetCount(), 2);
    page_->command(CImportSnapshotDlg::ID_SELECT_ALL);
    settle();
    ASSERT_TRUE(page_->control(CImportSnapshotDlg::ID_SIZE)->isEnabled());
    // Mend: the file gone as the preview is entered.
    std::filesystem::remove(folder_ + "three.kmb");
    expectBox({QStringLiteral("OK")}, &seen_);
    page_->command(CImportSnapshotDlg::ID_SIZE);
    settle();
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_NE(seen_.allText().find("The system cannot find the file"), std::string::npos) << seen_.allText();
    EXPECT_FALSE(page_->IsPreviewing());
    EXPECT_TRUE(menusEnabled());
    for (int id : {CImportSnapshotDlg::ID_LOOK_IN, CImportSnapshotDlg::ID_FILES, CImportSnapshotDlg::ID_BROWSE,
                   CImportSnapshotDlg::ID_SELECT_ALL})
        EXPECT_TRUE(page_->control(id)->isEnabled()) << id;
    EXPECT_EQ(static_cast<QAbstractButton*>(page_->control(CImportSnapshotDlg::ID_SIZE))->text(), "Size");
    EXPECT_NE(theSession->viewToolManager()->viewCurrentOp(), nullptr);
    EXPECT_EQ(dynamic_cast<LAYOUT_OP*>(theSession->viewToolManager()->viewCurrentOp()), nullptr);

    // The bin: the current library to the trash, the list filled again.
    ASSERT_NO_FATAL_FAILURE(chooseFile(QStringLiteral("four.kmb")));
    page_->OnBinDrop(CImportSnapshotDlg::ID_STRIP, true);
    settle();
    EXPECT_FALSE(std::filesystem::exists(folder_ + "four.kmb"));
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data_home, nullptr);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(data_home) / "Trash" / "files" / "four.kmb"));
    auto* combo = page_->controlAs<QComboBox>(CImportSnapshotDlg::ID_FILES);
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0).toStdString(), "one.kmb");
}

TEST_F(AnimationLibraryPageWalkTest, FoundTextsOpenTheReplacePanelWhoseCancelImportsNothing) {
    const std::string target_copy = work_ / "target.png";
    std::filesystem::copy_file(picture_, target_copy);
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(makeTextLibrary());
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(target_copy, QStringLiteral("PNG")));
    PICTURE* target = activePicture();
    const uitest::EffectWalkRgb before = effectWalkPixels(target);
    openPage();
    ASSERT_NO_FATAL_FAILURE(chooseFile(QStringLiteral("texts.kmb")));
    ASSERT_EQ(page_->strip().GetCount(), 2);
    page_->command(CImportSnapshotDlg::ID_SELECT_ALL);
    settle();
    ASSERT_TRUE(page_->control(CImportSnapshotDlg::ID_IMPORT)->isEnabled());
    std::vector<std::string> listed;
    expectModal("the Replace Text panel", [&listed](QWidget* modal) {
        auto* panel = dynamic_cast<app::dialogs::CReplaceTextPanel*>(modal);
        ASSERT_NE(panel, nullptr) << "not the Replace Text panel";
        listed = panel->texts();
        panel->command(platform::ui::ID_CANCEL);
    });
    QWidget* import = page_->control(CImportSnapshotDlg::ID_IMPORT);
    QTest::mouseClick(import, Qt::LeftButton, Qt::NoModifier, import->rect().center());
    settle();
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(listed, std::vector<std::string>{"Sale"});
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(target), before, "animation-library-cancelled"));
    EXPECT_EQ(theSession->viewProgressDepth(), 0) << "the progress display was closed";
}

}  // namespace
