// The Fetch Image dialog opened directly on a picture with a selected lens:
// a new fetch's first state, the alternative source on an empty slot (its
// checkerboard in both previews), the index clamp and OK's range message,
// which kind switches re-apply the source, and Cancel putting back the
// op's whole source setting after refreshes with apply.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QDialog>
#include <QLineEdit>

#include <cstring>
#include <string>
#include <vector>

#include "app/dialogs/libraries/image_clip_dlg.h"
#include "app/shell/message_services.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/text/library_fixture.h"
#include "support/ui/ui_test.h"

using app::dialogs::libraries::CFetchImageDlg;

namespace {

constexpr float MOVED[3][3] = {{1.0f, 0.0f, 7.0f}, {0.0f, 1.0f, -3.0f}, {0.0f, 0.0f, 1.0f}};

class FetchImageDlgTest : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        installShellStrings();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    void TearDown() override {
        SRC_PICTURE::clearAllSlots();
        picture_->viewSelection()->clear(FALSE);
        LibraryFixture::TearDown();
    }
    void selectLens(LENS* lens) {
        picture_->viewSelection()->clear(FALSE);
        picture_->viewSelection()->addLens(lens, FALSE);
        picture_->viewSelection()->setMode(2);
        ASSERT_NO_FAILURE();
    }
    static bool enabled(CFetchImageDlg& d, int id) { return d.control(id) && d.control(id)->isEnabled(); }
    static bool checked(CFetchImageDlg& d, int id) {
        auto* b = d.controlAs<QAbstractButton>(id);
        return b && b->isChecked();
    }
    static void click(CFetchImageDlg& d, int id) { d.controlAs<QAbstractButton>(id)->click(); }
    static std::vector<float> matrixOf(const LENS_TRANSFORM_EFFECT_OP& op) {
        float m[3][3];
        op.viewMatrix(m);
        return std::vector<float>(&m[0][0], &m[0][0] + 9);
    }
    // A picture file of w x h random opaque pixels named into slot index.
    void nameSlot(int slot, const std::string& file, std::int32_t w, std::int32_t h) {
        const std::string path = folder_ / file;
        PICTURE* current = nullptr;
        session_->viewCurrentPicture(&current);
        {
            VL_PATH at(path.c_str());
            PICTURE made(&at, 0.0);
            StorePtr store = storeOf(w, h, RGBA8, opaquePixels(std::size_t(w) * std::size_t(h), 3));
            made._create(0, 0, RGBA8, 72.0f, nullptr, store.get(), nullptr);
            EXPECT_NO_FAILURE();
            made.close(FALSE);
        }
        session_->setCurrentPicture(current);
        SRC_PICTURE::setSlot(static_cast<std::int16_t>(slot), path.c_str(), 0.0, 0.0, 0, 0, 0.0);
        EXPECT_NO_FAILURE();
    }
    std::vector<std::string> messages_;
};

TEST_F(FetchImageDlgTest, ANewFetchOpensOnTheOriginalBackgroundAndAnEmptySlotShowsItsCheckerboard) {
    addPlainLens(BBOX(10, 10, 30, 40));
    selectLens(listEntries<LENS>(picture_->viewCurrentOpLayers().front()->viewLensList()).front());
    CFetchImageDlg dialog(nullptr, false, nullptr);
    ASSERT_FALSE(dialog.refused());
    dialog.showModeless();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Fetch Image");
    EXPECT_TRUE(checked(dialog, CFetchImageDlg::ID_ORIGINAL));
    EXPECT_FALSE(checked(dialog, CFetchImageDlg::ID_ALTERNATIVE));
    for (int id : {CFetchImageDlg::ID_INDEX, CFetchImageDlg::ID_UPDOWN, CFetchImageDlg::ID_PREVIEW,
                   CFetchImageDlg::ID_EDIT_SOURCE})
        EXPECT_FALSE(enabled(dialog, id)) << id;
    EXPECT_FALSE(dialog.control(CFetchImageDlg::ID_RESET_SOURCE)->isVisible()) << "hidden for a new fetch";
    EXPECT_TRUE(dialog.sourcePreview().image().isNull()) << "the preview grey";

    // The alternative source takes slot 1; empty, it shows its dark red
    // (0x000080) checkerboard on white, in the preview and the Source 1210.
    click(dialog, CFetchImageDlg::ID_ALTERNATIVE);
    EXPECT_EQ(dialog.sourceKind(), 2);
    EXPECT_EQ(dialog.sourceIndex(), 1);
    EXPECT_EQ(dialog.controlAs<QLineEdit>(CFetchImageDlg::ID_INDEX)->text().toStdString(), "1");
    EXPECT_TRUE(enabled(dialog, CFetchImageDlg::ID_INDEX));
    EXPECT_FALSE(enabled(dialog, CFetchImageDlg::ID_EDIT_SOURCE)) << "a new fetch edits no source";
    const QImage& preview = dialog.sourcePreview().image();
    ASSERT_EQ(preview.size(), QSize(128, 128));
    for (const QImage* image : {&preview, &dialog.panel().sourcePreview().image()}) {
        ASSERT_FALSE(image->isNull());
        EXPECT_EQ(image->pixel(0, 0) & 0xFFFFFFu, 0x800000u) << "dark red in the first block";
        EXPECT_EQ(image->pixel(4, 0) & 0xFFFFFFu, 0xFFFFFFu) << "white in the next";
        EXPECT_EQ(image->pixel(4, 4) & 0xFFFFFFu, 0x800000u);
    }
    auto* op = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(dialog.op());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->viewSrcSlot(), 1);
    EXPECT_FALSE(op->viewOriginalBackground());

    // 0 or 11 clamps silently; OK then shows the range message and stays.
    for (const char* typed : {"11", "0"}) {
        SCOPED_TRACE(typed);
        messages_.clear();
        dialog.controlAs<QLineEdit>(CFetchImageDlg::ID_INDEX)->setText(typed);
        EXPECT_EQ(dialog.controlAs<QLineEdit>(CFetchImageDlg::ID_INDEX)->text().toStdString(), typed);
        EXPECT_EQ(dialog.sourceIndex(), typed[0] == '1' ? 10 : 1);
        std::string title;
        uitest::whenModal([&](QWidget* modal) {
            title = modal->windowTitle().toStdString();
            if (auto* d = qobject_cast<QDialog*>(modal)) d->accept();
        });
        dialog.command(platform::ui::ID_OK);
        EXPECT_EQ(title, "Number") << "the range message";
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    }
    dialog.command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
}

// An edited op of the current image (flag 0, M moved): the switch to the
// original background keeps M; to the alternative source and back it
// resets M. Cancel then puts back M, flag, slot, margin, last box and the
// very source shape it opened with.
TEST_F(FetchImageDlgTest, OnlySwitchesToOrFromTheAlternativeSourceReapplyAndCancelPutsTheSourceBack) {
    LENS* lens = addTransformLens(BBOX(10, 10, 30, 40), 0);
    ASSERT_NE(lens, nullptr);
    selectLens(lens);
    auto* op = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(firstOp(lens));
    ASSERT_NE(op, nullptr);
    op->setMatrix(MOVED);
    op->setOriginalBackground(FALSE);
    const std::vector<float> moved = matrixOf(*op);
    GEOM_COMP* shape = op->viewSourceShapeLink();
    ASSERT_NE(shape, nullptr);
    const BBOX last_box = op->viewLastBox();

    CFetchImageDlg dialog(op, true, nullptr);
    dialog.showModeless();
    EXPECT_TRUE(checked(dialog, CFetchImageDlg::ID_CURRENT)) << "flag 0, no slot";
    EXPECT_TRUE(dialog.control(CFetchImageDlg::ID_RESET_SOURCE)->isVisible()) << "editing, slot 0";
    click(dialog, CFetchImageDlg::ID_ORIGINAL);
    EXPECT_TRUE(dialog.modified());
    EXPECT_TRUE(op->viewOriginalBackground());
    EXPECT_EQ(matrixOf(*op), moved) << "between the first two kinds nothing is re-applied";
    EXPECT_EQ(op->viewSourceShapeLink(), shape);
    click(dialog, CFetchImageDlg::ID_ALTERNATIVE);
    EXPECT_EQ(op->viewSrcSlot(), 1);
    EXPECT_NE(matrixOf(*op), moved) << "to the alternative source the source is reset";
    EXPECT_NE(op->viewSourceShapeLink(), shape);
    op->setMatrix(MOVED);
    click(dialog, CFetchImageDlg::ID_CURRENT);
    EXPECT_NE(matrixOf(*op), moved) << "and from it";
    EXPECT_EQ(op->viewSrcSlot(), 0);

    dialog.command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(matrixOf(*op), moved);
    EXPECT_FALSE(op->viewOriginalBackground());
    EXPECT_EQ(op->viewSrcSlot(), 0);
    EXPECT_EQ(op->viewLastBox(), last_box);
    EXPECT_EQ(op->viewSourceShapeLink(), shape) << "the source shape it opened with";
}

// An edited fetch of slot 1, which names a picture: the slot's own preview,
// "&Edit Source" enabled and "Reset &Source" shown. The dialog resumed
// after a source edit (a new one taking the kept one's state) opens
// modified, and its Cancel still puts back the source the first run opened
// with.
TEST_F(FetchImageDlgTest, AnEditedSlotCanBeEditedAndTheResumedDialogOpensModifiedWithTheFirstRunsCancel) {
    nameSlot(0, "slot1.vtl", 40, 30);
    LENS* lens = addTransformLens(BBOX(10, 10, 30, 40), 1);
    ASSERT_NE(lens, nullptr);
    selectLens(lens);
    auto* op = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(firstOp(lens));
    ASSERT_NE(op, nullptr);
    const std::vector<float> opened = matrixOf(*op);

    auto first = std::make_unique<CFetchImageDlg>(op, true, nullptr);
    first->showModeless();
    EXPECT_TRUE(checked(*first, CFetchImageDlg::ID_ALTERNATIVE));
    EXPECT_EQ(first->sourceIndex(), 1);
    EXPECT_TRUE(enabled(*first, CFetchImageDlg::ID_EDIT_SOURCE)) << "an edited op whose slot holds a picture";
    EXPECT_TRUE(first->control(CFetchImageDlg::ID_RESET_SOURCE)->isVisible());
    const QImage& preview = first->sourcePreview().image();
    ASSERT_FALSE(preview.isNull());
    EXPECT_NE(preview.pixel(0, 0) & 0xFFFFFFu, 0x800000u) << "the slot's own preview, no checkerboard";
    EXPECT_FALSE(first->modified());
    // A refresh with apply (the index typed again), then the run ends.
    first->controlAs<QLineEdit>(CFetchImageDlg::ID_INDEX)->setText("2");
    EXPECT_EQ(op->viewSrcSlot(), 2);
    first->hide();

    CFetchImageDlg resumed(op, true, nullptr);
    resumed.ResumeFrom(*first, 0);
    first.reset();
    resumed.showModeless();
    EXPECT_TRUE(resumed.resumed());
    EXPECT_TRUE(resumed.modified()) << "OK applies the edited source";
    resumed.command(platform::ui::ID_CANCEL);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(op->viewSrcSlot(), 1);
    EXPECT_EQ(matrixOf(*op), opened);
}

}  // namespace
