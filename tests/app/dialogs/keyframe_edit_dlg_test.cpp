// The Effect Keyframe Edit dialog offscreen: totals and the length they
// give, the length rescaling the in-between counts (the worked example of
// 4.6 seconds, without fractions, a length of no frames and one past the
// limit, which leave every count), the rate's length minimum, the messages
// to the main frame, Escape and Cancel, the double click during an edit and
// the position in "ArtsSheet".
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/animation/anim_preview_dlg.h"
#include "app/dialogs/keyframe_edit_dlg.h"
#include "platform/ui/message_map.h"
#include "support/profile_fake.h"
#include "support/session_test.h"

namespace {

using app::dialogs::CKeyframeEditDlg;

// The main frame's side: the messages it is sent.
class FrameRecorder : public QObject {
public:
    struct Sent {
        int message;
        long first;
        long second;
    };
    FrameRecorder() {
        table_ = new platform::ui::MessageTable(this);
        for (int m : {1143, 1145, 1148, 1149, 1152, 1155, 1157})
            table_->add(m, [this, m](std::intptr_t a, std::intptr_t b) {
                sent.push_back({m, static_cast<long>(a), static_cast<long>(b)});
                if (on_message) on_message(m);
                return std::intptr_t{0};
            });
    }
    int count(int message) const {
        int n = 0;
        for (const Sent& s : sent) n += s.message == message;
        return n;
    }
    std::vector<Sent> sent;
    std::function<void(int)> on_message;

private:
    platform::ui::MessageTable* table_;
};

class KeyframeEditDlgTest : public SessionPoolTest {
protected:
    void SetUp() override {
        SessionPoolTest::SetUp();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        dlg_ = std::make_unique<CKeyframeEditDlg>();
        dlg_->setMainFrame(&frame_);
        dlg_->setProfile(&profile_);
        ASSERT_TRUE(dlg_->Create());
    }
    void TearDown() override {
        dlg_.reset();
        SessionPoolTest::TearDown();
    }
    void addKeyframes(const std::vector<int>& counts) {
        int n = 1;
        for (int count : counts) ASSERT_TRUE(dlg_->AddKeyframe(nullptr, std::to_string(n++).c_str(), count, 0));
    }
    std::vector<int> counts() const {
        std::vector<int> out;
        for (int i = 0; i < dlg_->GetKeyframeCount(); ++i) out.push_back(dlg_->GetKeyframe(i)->value1);
        return out;
    }
    QLineEdit* edit(int id) { return dlg_->controlAs<QLineEdit>(id); }
    void typeLength(const char* text) {
        edit(app::dialogs::IDC_LENGTH)->setText(text);
        dlg_->LengthTyped();
    }

    FrameRecorder frame_;
    FakeProfile profile_;
    std::unique_ptr<CKeyframeEditDlg> dlg_;
    std::vector<std::string> messages_;
};

TEST_F(KeyframeEditDlgTest, TotalsAndTheLengthTheyGive) {
    addKeyframes({10, 10, 10, 10});
    dlg_->UpdateTotals(true);
    EXPECT_EQ(dlg_->total(), 34);  // the last keyframe's count is not added
    EXPECT_EQ(dlg_->controlAs<QLabel>(app::dialogs::IDC_TOTAL)->text().toStdString(), " 34");
    EXPECT_FLOAT_EQ(dlg_->length(), 2.3f);
    EXPECT_EQ(edit(app::dialogs::IDC_LENGTH)->text().toStdString(), "2.3");
    // The fractions made: 4.6 seconds at 15 a second make every count 21.
    dlg_->SetLength(4.6f);
    EXPECT_EQ(counts(), (std::vector<int>{21, 21, 21, 21}));
    EXPECT_EQ(frame_.count(1148), 1);
    // The visible keyframes' new counts went to the main frame.
    EXPECT_GE(frame_.count(1149), 3);
}

TEST_F(KeyframeEditDlgTest, LengthsThatLeaveTheCounts) {
    struct CASE {
        const char* name;
        std::vector<int> keyframes;
        std::vector<const char*> lengths;
        bool limit_message;
    };
    const std::vector<CASE> cases = {
        {"a length without fractions makes them from itself", {10, 10, 10, 10}, {"4.6"}, false},
        {"a length of no frames", {10, 10, 10, 10}, {"0"}, false},
        // The first length makes the fractions from 1.5 frames; ten times
        // as long would take the last keyframe past the limit: 4234 and no
        // count changes, the first four included.
        {"a length past the limit", {10, 10, 10, 10, 2000000000}, {"0.1", "1.0"}, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        dlg_ = std::make_unique<CKeyframeEditDlg>();
        dlg_->setMainFrame(&frame_);
        ASSERT_TRUE(dlg_->Create());
        messages_.clear();
        addKeyframes(c.keyframes);
        // Every length but the last sets the scene; the last leaves the
        // counts as they were.
        for (std::size_t i = 0; i + 1 < c.lengths.size(); ++i) typeLength(c.lengths[i]);
        const std::vector<int> before = counts();
        typeLength(c.lengths.back());
        EXPECT_EQ(counts(), before);
        EXPECT_EQ(std::vector<int>(before.begin(), before.begin() + 4), (std::vector<int>{10, 10, 10, 10}));
        EXPECT_EQ(messages_.size(), c.limit_message ? 1u : 0u);
        if (c.limit_message) {
            EXPECT_NE(messages_[0].find("In-between Frames"), std::string::npos);
            EXPECT_FLOAT_EQ(dlg_->length(), 0.1f);  // the old length back
        }
    }
}

TEST_F(KeyframeEditDlgTest, TheRateSetsTheLengthsMinimum) {
    addKeyframes({10});
    edit(app::dialogs::IDC_RATE)->setText("10");
    EXPECT_EQ(dlg_->frameRate(), 10);
    EXPECT_FLOAT_EQ(dlg_->lengthMinimum(), 0.1f);
    typeLength("0.1");
    EXPECT_FLOAT_EQ(dlg_->length(), 0.1f);
    typeLength("0.05");
    EXPECT_FLOAT_EQ(dlg_->length(), 0.1f);
    // Typed counts go to their keyframe and to the main frame.
    addKeyframes({10, 10});
    frame_.sent.clear();
    edit(app::dialogs::IDC_INBETWEEN_2)->setText("7");
    EXPECT_EQ(dlg_->GetKeyframe(1)->value1, 7);
    ASSERT_FALSE(frame_.sent.empty());
    EXPECT_EQ(frame_.sent.back().message, 1149);
    EXPECT_EQ(frame_.sent.back().first, 1);
    EXPECT_EQ(frame_.sent.back().second, 7);
}

TEST_F(KeyframeEditDlgTest, EscapeHidesAndCancelShowsAgain) {
    dlg_->showModeless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.get()));
    QTest::keyClick(dlg_.get(), Qt::Key_Escape);
    EXPECT_FALSE(dlg_->isVisible());
    dlg_->OnCancel();
    EXPECT_TRUE(dlg_->isVisible());
}

TEST_F(KeyframeEditDlgTest, ThePositionRoundTripsThroughArtsSheet) {
    dlg_->move(140, 90);
    dlg_->SavePosition();
    EXPECT_EQ(profile_.readInt("ArtsSheet", "PositionX", -1), 140);
    EXPECT_EQ(profile_.readInt("ArtsSheet", "PositionY", -1), 90);
    CKeyframeEditDlg again;
    again.setProfile(&profile_);
    ASSERT_TRUE(again.Create());
    EXPECT_EQ(again.pos(), QPoint(140, 90));
    // A value beyond the screen falls back to the centred default.
    profile_.writeInt("ArtsSheet", "PositionX", 1 << 24);
    const QPoint fallback = app::dialogs::artsSheetPosition(&profile_, again.size());
    EXPECT_EQ(fallback.x(), app::dialogs::artsSheetPosition(nullptr, again.size()).x());
    EXPECT_EQ(fallback.y(), 90);
    // The library sheet keeps its place in the same section.
    app::dialogs::CArtsSheet sheet;
    sheet.setProfile(&profile_);
    sheet.show();
    sheet.move(60, 50);
    sheet.close();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(profile_.readInt("ArtsSheet", "PositionX", -1), 60);
}

TEST_F(KeyframeEditDlgTest, SessionChangesAndThePreviewMessages) {
    session_->broadcastChange(change_code("PICc"));
    EXPECT_EQ(frame_.count(1152), 1);
    addKeyframes({10, 10});
    frame_.sent.clear();
    dlg_->PlayPreview();
    int first = -1, last = -1;
    EXPECT_TRUE(dlg_->GetSelectedRange(&first, &last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1);
    ASSERT_EQ(frame_.sent.size(), 2u);
    EXPECT_EQ(frame_.sent[0].message, 1155);
    const QSize size = dlg_->preview()->GetFrameViewSize();
    EXPECT_EQ(frame_.sent[0].first, size.width());
    EXPECT_EQ(frame_.sent[0].second, size.height());
    EXPECT_EQ(frame_.sent[1].message, 1157);
}

}  // namespace
