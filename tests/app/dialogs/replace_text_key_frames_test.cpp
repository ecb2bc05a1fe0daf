// The Replace Text dialog over a picture on its own file with a text lens
// and key frames: "All key fra&mes" hidden for fewer than two snapshots and
// disabled without the Effect Keyframe Edit dialog; with it set, OK asks
// 3048 (Cancel keeps the dialog and every text), then every key frame's text
// is replaced, read back snapshot by snapshot.
#include "app/dialogs/replace_text_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/keyframe_edit_dlg.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/text/search_text_op.h"
#include "engine/text/text_ops.h"
#include "support/bred_drive.h"

namespace {

// Drives the Replace Text dialog against a real picture and reads the resulting texts back from
// the model. SetUp builds the picture, hands it and its BRED to the session, routes session
// messages and prompts into messages_, and places one text, "frame text". The tests run the
// dialog, modeless or modal, and then compare texts() with what they expect. Prompts are answered
// from answer_, so a test sets it before the dialog asks. texts() reads the picture's current
// state, so a test shifts to a snapshot first to see that key frame.
class ReplaceKeyFramesTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        PictureOnFileTest::SetUp();
        registerTextOpParts();
        registerTextSearchPart();
        const std::string file = folder_ / "key_frames.vtl";
        VL_PATH path(file.c_str());
        picture_ = std::make_unique<PICTURE>(&path, 0.0);
        createFromRandom(*picture_, TRUE, 5);
        ASSERT_NO_FAILURE();
        bred_ = std::make_unique<BRED>(picture_.get());
        bred_->setCanvas(&canvas_);
        session_->setCurrentPicture(picture_.get());
        session_->setCurrentBred(bred_.get());
        SEARCH_TEXT_OP::forgetLastFound();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        // Questions land in the same list as plain messages, so a size check on messages_ covers
        // both kinds. The returned answer_ stands for the user's button: true is OK, false is
        // Cancel.
        session_->setPromptDisplay([this](const std::string& text) {
            messages_.push_back(text);
            return answer_;
        });
        placeTextThroughSession("frame text", "DejaVu Sans", "Book", 12, LONG_POINT(4, 20));
        ASSERT_NO_FAILURE();
        picture_->dropSelection(FALSE);
        picture_->revertToCurrent(TRUE);
        ASSERT_NO_FAILURE();
        // The setting is static and outlives each dialog, so it is reset here to keep one test's
        // layout from reaching the next.
        app::dialogs::CReplaceTextDlg::ExpandedSetting() = 0;
    }
    // The session lets go of its raw pointers before their objects die, and bred_, built on the
    // picture's raw pointer, goes before the picture. The null check matters because gtest runs
    // TearDown even when SetUp stopped early on a fatal failure.
    void TearDown() override {
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        bred_.reset();
        if (picture_) picture_->close(FALSE);
        picture_.reset();
        PictureOnFileTest::TearDown();
    }
    // Gives one entry per lens, layer by layer, with a null text read as an empty string.
    // Comparing the whole vector therefore also checks the number of lenses.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (OP_LAYER* layer : picture_->viewCurrentOpLayers())
            for (LENS* lens : listEntries<LENS>(layer->viewLensList())) {
                char* text = nullptr;
                lens->viewRegion()->viewText(&text);
                out.emplace_back(text ? text : "");
            }
        return out;
    }
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<BRED> bred_;
    Q418_CANVAS canvas_;
    std::vector<std::string> messages_;
    bool answer_ = true;
};

}  // namespace

TEST_F(ReplaceKeyFramesTest, HiddenForFewerThanTwoSnapshotsDisabledWithoutTheKeyframeDialog) {
    ASSERT_EQ(app::dialogs::CKeyframeEditDlg::instance(), nullptr);
    std::vector<std::pair<std::int32_t, bool>> seen;
    // Each pass looks at the dialog first and takes a snapshot afterwards, so the first pass sees
    // the picture before any was made here. A fresh dialog is built each time.
    for (int made = 0; made <= 2; ++made) {
        app::dialogs::CReplaceTextDlg dialog;
        ASSERT_TRUE(dialog.CanOpen()) << "the picture's text is found";
        dialog.showModeless();
        QApplication::processEvents();
        auto* all = dialog.controlAs<QCheckBox>(app::dialogs::CReplaceTextDlg::ID_ALL_KEY_FRAMES);
        SNAPSHOT_LIST* list = picture_->viewPictureRoot() ? picture_->viewPictureRoot()->viewSnapshotList() : nullptr;
        seen.emplace_back(list ? list->viewCount() : 0, all->isVisible());
        EXPECT_FALSE(all->isEnabled()) << "no keyframe dialog";
        dialog.close();
        picture_->snapshot(("Key " + std::to_string(made)).c_str());
        ASSERT_NO_FAILURE();
    }
    // Both outcomes must turn up; otherwise the loop could pass without the count ever crossing
    // two.
    bool hidden = false, shown = false;
    for (const auto& [count, visible] : seen) {
        EXPECT_EQ(visible, count >= 2) << count << " snapshots";
        hidden |= !visible;
        shown |= visible;
    }
    EXPECT_TRUE(hidden && shown);
}

TEST_F(ReplaceKeyFramesTest, EveryKeyFrameTakesTheReplacementAfterTheQuestion) {
    const std::vector<std::string> names = {"First", "Second", "Third"};
    for (const std::string& name : names) {
        picture_->snapshot(name.c_str());
        ASSERT_NO_FAILURE();
    }
    // DoModal blocks, so the steps are queued on a zero timer and run inside its event loop.
    // Returns whether the dialog was still open after OK.
    const auto run = [&](bool answer) {
        answer_ = answer;
        messages_.clear();
        app::dialogs::CReplaceTextDlg dialog;
        EXPECT_TRUE(dialog.CanOpen());
        bool stayed = false;
        QTimer::singleShot(0, &dialog, [&] {
            auto* all = dialog.controlAs<QCheckBox>(app::dialogs::CReplaceTextDlg::ID_ALL_KEY_FRAMES);
            // As the keyframe dialog's presence allows.
            all->setEnabled(true);
            // QCheckBox ignores click() while disabled, hence the enabling just before.
            all->click();
            auto* replacement = dialog.controlAs<QLineEdit>(app::dialogs::CReplaceTextDlg::ID_REPLACEMENT);
            replacement->selectAll();
            replacement->insert(QStringLiteral("new text"));
            dialog.command(platform::ui::ID_OK);
            stayed = dialog.isVisible();
            // A dialog that stayed open has to be closed here, or DoModal would not return.
            if (stayed) dialog.command(platform::ui::ID_CANCEL);
        });
        dialog.DoModal();
        return stayed;
    };
    EXPECT_TRUE(run(false)) << "Cancel on 3048 keeps the dialog";
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], app::dialogs::CReplaceTextDlg::ALL_KEY_FRAMES_TEXT);
    for (const std::string& name : names) {
        picture_->shiftToSnapshot(name.c_str(), FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(texts(), (std::vector<std::string>{"frame text"})) << name;
    }
    // The loop above left the picture at "Third"; the second run starts from the current state
    // again.
    picture_->shiftToSnapshot(SNAPSHOT_CURRENT_NAME, FALSE);
    ASSERT_NO_FAILURE();

    EXPECT_FALSE(run(true));
    ASSERT_NO_FAILURE();
    for (const std::string& name : names) {
        picture_->shiftToSnapshot(name.c_str(), FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(texts(), (std::vector<std::string>{"new text"})) << name;
    }
}

// With "&Expand/Contract to fit" set and a find text of 3 characters at
// scale 100, a replacement of 301 characters is refused with 4217 (3 x 100
// / 301 is 0) and one of 300 replaces the text.
TEST_F(ReplaceKeyFramesTest, AFittedTextTakesAtMostScaleTimesItsLength) {
    // With the earlier selection dropped, the picture gets a second text, so the test can tell the
    // found text from the untouched one.
    picture_->dropSelection(FALSE);
    placeTextThroughSession("abc", "DejaVu Sans", "Book", 12, LONG_POINT(4, 40));
    ASSERT_NO_FAILURE();
    app::dialogs::CReplaceTextDlg dialog;
    ASSERT_TRUE(dialog.CanOpen());
    std::string found;
    bool refused = false;
    QTimer::singleShot(0, &dialog, [&] {
        auto* find = dialog.controlAs<QLineEdit>(app::dialogs::CReplaceTextDlg::ID_FIND);
        found = find->text().toStdString();
        EXPECT_TRUE(dialog.controlAs<QCheckBox>(CTextDlgBase::ID_FIT)->isChecked());
        auto* replacement = dialog.controlAs<QLineEdit>(app::dialogs::CReplaceTextDlg::ID_REPLACEMENT);
        replacement->selectAll();
        replacement->insert(QString(301, QLatin1Char('y')));
        dialog.command(platform::ui::ID_OK);
        refused = dialog.isVisible();
        replacement->selectAll();
        // 3 x 100 / 300 is 1, the smallest scale above zero, so this length just passes.
        replacement->insert(QString(300, QLatin1Char('y')));
        dialog.command(platform::ui::ID_OK);
        // Should the second OK be refused as well, Cancel ends DoModal and the result check fails
        // instead of the test hanging.
        if (dialog.isVisible()) dialog.command(platform::ui::ID_CANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), platform::ui::ID_OK);
    EXPECT_EQ(found, "abc") << "the selected text";
    EXPECT_TRUE(refused);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], app::dialogs::CReplaceTextDlg::TOO_LONG_TEXT);
    std::vector<std::string> now = texts();
    // Sorting makes the comparison independent of lens order; "frame text" comes before the run of
    // y.
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, (std::vector<std::string>{"frame text", std::string(300, 'y')}));
}
