// The animation save dialog offscreen: the range it opens on and the first
// and last frames OK hands on, the rate's range message and its 34, the
// controls each file type enables, the type of a name against the filter,
// and Preview (its rate limit, and AVI leaving the dialog as it was).
#include "app/animation/anim_file_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "app/animation/anim_preview_dlg.h"
#include "app/dialogs/save_as_image_dlgs.h"
#include "support/file_test.h"
#include "support/session_service_fakes.h"
#include "support/session_test.h"
#include "support/ui/ui_test.h"

namespace {

using namespace app::animation;

class AnimFileDialogTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMessageService(&messages_);
    }
    void TearDown() override {
        session_->setMessageService(nullptr);
        SessionScratchTest::TearDown();
    }
    // A dialog on folder_ with filter (1-based) and the values, shown.
    std::unique_ptr<CAnimFileDialog> open(int filter, AnimDialogValues values, bool first_time = true) {
        auto dlg = std::make_unique<CAnimFileDialog>(nullptr, QStringLiteral("gif"), filter);
        dlg->setDirectory(QString::fromStdString(folder_.path()));
        dlg->SetParameters(values, preview_ptr_, frames_ptr_, first_time, false, nullptr);
        dlg->show();
        QApplication::processEvents();
        return dlg;
    }
    static QLineEdit* edit(CAnimFileDialog& dlg, int id) { return qobject_cast<QLineEdit*>(dlg.control(id)); }
    static QLineEdit* nameEdit(CAnimFileDialog& dlg) { return dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
    static void typeName(CAnimFileDialog& dlg, const char* name) { nameEdit(dlg)->setText(QString::fromLatin1(name)); }
    static bool enabled(CAnimFileDialog& dlg, int id) { return dlg.control(id) && dlg.control(id)->isEnabled(); }
    static void ok(CAnimFileDialog& dlg) { static_cast<QDialog&>(dlg).accept(); }

    FakeMessageService messages_;
    TempFolder folder_;
    CAnimPreviewDlg* preview_ptr_ = nullptr;
    const std::vector<QImage>* frames_ptr_ = nullptr;
};

// Rule 3 with 20 frames: From 1 To 20 opens on Entire and hands 0..19;
// From 5 To 9 opens on From Frame and hands 4..8.
TEST_F(AnimFileDialogTest, RangeOpensAsGivenAndOkHandsZeroBasedFrames) {
    const struct {
        int from, to;
        bool entire;
        int first, last;
    } cases[] = {{1, 20, true, 0, 19}, {5, 9, false, 4, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        AnimDialogValues values;
        values.total = 20;
        values.from = c.from;
        values.to = c.to;
        values.play_count = -1;
        auto dlg = open(1, values);
        EXPECT_EQ(qobject_cast<QAbstractButton*>(dlg->control(IDC_ANIM_ENTIRE))->isChecked(), c.entire);
        EXPECT_EQ(enabled(*dlg, IDC_ANIM_FROM), !c.entire);
        EXPECT_EQ(edit(*dlg, IDC_ANIM_PLAY_COUNT)->text(), "32767");
        typeName(*dlg, "walk.gif");
        ok(*dlg);
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        const AnimExportParams& p = dlg->GetExportParams();
        EXPECT_EQ(p.first_frame, c.first);
        EXPECT_EQ(p.last_frame, c.last);
        EXPECT_EQ(p.entire, c.entire ? 1 : 0);
        EXPECT_EQ(p.frame_rate, 30);
        EXPECT_EQ(p.play_count, 32767);
        EXPECT_EQ(p.path, folder_.path() + "walk.gif");
        EXPECT_EQ(p.options.type, ANIM_GIF);
        EXPECT_EQ(p.options.dialog, static_cast<CExportOptionDlg*>(dlg->gifOptions()));
        EXPECT_FALSE(dlg->IsSequenceType());
    }
}

// Rule 2: 80 typed shows the range message and leaves 34; OK with a pause
// of 1000 keeps the dialog open.
TEST_F(AnimFileDialogTest, RateAboveRangeBecomesThirtyFourAndOkRefusesOutOfRange) {
    AnimDialogValues values;
    values.total = 20;
    values.from = 1;
    values.to = 20;
    auto dlg = open(1, values);
    QLineEdit* rate = edit(*dlg, IDC_ANIM_RATE);
    rate->setFocus();
    rate->selectAll();
    QTest::keyClicks(rate, "80");
    ASSERT_EQ(messages_.boxes.size(), 1u);
    EXPECT_EQ(messages_.boxes[0].text, "Please enter an integer between 1 and 72.");
    EXPECT_EQ(rate->text(), "34");
    messages_.boxes.clear();
    edit(*dlg, IDC_ANIM_PAUSE)->setText(QStringLiteral("1000"));
    ASSERT_FALSE(messages_.boxes.empty());
    messages_.boxes.clear();
    typeName(*dlg, "walk.gif");
    ok(*dlg);
    EXPECT_EQ(messages_.boxes.size(), 1u);
    EXPECT_EQ(messages_.boxes[0].text, "Please enter an integer between 0 and 999.");
    EXPECT_TRUE(dlg->isVisible());
    edit(*dlg, IDC_ANIM_PAUSE)->setText(QStringLiteral("2"));
    ok(*dlg);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->GetExportParams().frame_rate, 34);
    EXPECT_EQ(dlg->GetExportParams().loop_pause, 2);
}

// Rules 1 and 4: what each filter and name enable, the type code and
// whether it is a sequence.
TEST_F(AnimFileDialogTest, TypesEnableTheirControls) {
    const struct {
        int filter;
        const char* name;
        int type;
        bool sequence, play, pause, rate, html;
    } cases[] = {
        {ANIM_SWF, "walk.swf", ANIM_SWF, false, false, true, true, false},
        {ANIM_AVI, "walk.avi", ANIM_AVI, false, false, false, true, false},
        {ANIM_GIF, "walk", ANIM_GIF, false, true, true, true, false},
        {SEQ_BMP, "walk.TGA", SEQ_TGA, true, false, false, false, false},
        {SEQ_JPG, "walk.jpg", SEQ_JPG, true, false, false, false, true},
        {SEQ_GIF, "walk.avi", ANIM_AVI, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnimDialogValues values;
        values.total = 5;
        values.from = 1;
        values.to = 5;
        auto dlg = open(c.filter, values);
        typeName(*dlg, c.name);
        EXPECT_EQ(dlg->filterIndex(), c.filter);
        EXPECT_EQ(dlg->GetTypeOptions().type, c.type);
        EXPECT_EQ(dlg->IsSequenceType(), c.sequence);
        EXPECT_EQ(enabled(*dlg, IDC_ANIM_PLAY_COUNT), c.play);
        EXPECT_EQ(enabled(*dlg, IDC_ANIM_PAUSE), c.pause);
        EXPECT_EQ(enabled(*dlg, IDC_ANIM_RATE), c.rate);
        EXPECT_EQ(enabled(*dlg, IDC_ANIM_HTML), c.html);
    }
    // The HTML box of a JPEG sequence enables the rate, pause and count.
    AnimDialogValues values;
    auto dlg = open(SEQ_JPG, values);
    typeName(*dlg, "walk.jpg");
    qobject_cast<QAbstractButton*>(dlg->control(IDC_ANIM_HTML))->click();
    for (int id : {IDC_ANIM_PLAY_COUNT, IDC_ANIM_PAUSE, IDC_ANIM_RATE}) EXPECT_TRUE(enabled(*dlg, id)) << id;
    ok(*dlg);
    EXPECT_EQ(dlg->GetExportParams().html, 1);
}

// Rules 5 and 6: Preview at rate 50 returns 30 and keeps the range; Preview
// of an AVI shows nothing and changes nothing; a later pass's Cancel reads
// "Done".
TEST_F(AnimFileDialogTest, PreviewTakesBackItsValuesExceptForAvi) {
    std::vector<QImage> frames(6, QImage(16, 12, QImage::Format_RGB32));
    for (QImage& f : frames) f.fill(Qt::red);
    CAnimPreviewDlg preview;
    preview_ptr_ = &preview;
    frames_ptr_ = &frames;
    AnimDialogValues values;
    values.total = 6;
    values.from = 2;
    values.to = 5;
    values.rate = 50;
    auto dlg = open(ANIM_GIF, values, false);
    bool shown = false;
    uitest::whenModal([&](QWidget* modal) {
        shown = modal == &preview;
        preview.cancel();
    });
    dlg->OnPreview();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(edit(*dlg, IDC_ANIM_RATE)->text(), "30");
    EXPECT_EQ(edit(*dlg, IDC_ANIM_FROM)->text(), "2");
    EXPECT_EQ(edit(*dlg, IDC_ANIM_TO)->text(), "5");
    bool done = false;
    for (auto* b : dlg->findChildren<QAbstractButton*>()) done = done || b->text() == "Done";
    EXPECT_TRUE(done);

    auto avi = open(ANIM_AVI, values);
    typeName(*avi, "walk.avi");
    bool opened = false;
    QTimer::singleShot(100, &preview, [&] {
        opened = preview.isVisible();
        if (opened) preview.cancel();
    });
    avi->OnPreview();
    QTest::qWait(200);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(avi->isVisible());
    EXPECT_EQ(edit(*avi, IDC_ANIM_RATE)->text(), "50");
}

}  // namespace
