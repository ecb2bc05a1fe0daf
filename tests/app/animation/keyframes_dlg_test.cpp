// The Keyframes dialog offscreen, its messages recorded on a frame of the
// tests: the buttons and what they send, the range that the preview,
// render and export need (message box 4113), Reset All with its capped
// default, the rows and their ranges, a drag onto the remove target, the
// edit-state texts and tooltips, and the dialog as it paints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/animation/keyframes_dlg.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"
#include "support/session_test.h"
#include "support/ui/drag_delivery.h"
#include "support/ui/ui_test.h"

namespace {

using namespace app::animation;

// The frame's side (and the main window's): the messages it is sent.
class FrameRecorder : public QObject {
public:
    // One recorded message with its two arguments. The defaulted equality lets a test compare a
    // whole list of them at once, so a wrong argument fails as surely as a wrong number.
    struct Sent {
        int message;
        long first;
        long second;
        bool operator==(const Sent&) const = default;
    };
    FrameRecorder() {
        table_ = new platform::ui::MessageTable(this);
        // One handler is added for each number from 1140 to 1157, and m is captured by value so
        // that every record keeps its own number. A message outside this range leaves no trace in
        // sent, so a test cannot see it.
        for (int m = 1140; m <= 1157; ++m)
            table_->add(m, [this, m](std::intptr_t a, std::intptr_t b) {
                // Arguments that carry a pointer are kept as their integer value, which is how the
                // render buffer's address can be compared later.
                sent.push_back({m, static_cast<long>(a), static_cast<long>(b)});
                return std::intptr_t{0};
            });
    }
    // The numbers alone, in the order they arrived, for tests where the arguments do not matter.
    std::vector<int> messages() const {
        std::vector<int> out;
        for (const Sent& s : sent) out.push_back(s.message);
        return out;
    }
    std::vector<Sent> sent;

private:
    platform::ui::MessageTable* table_;
};

// Each test works on a shown dialog wired to two separate recorders, so a message sent to the
// wrong window shows up in the wrong list. Message boxes are caught by a hook and end up as text
// in boxes_.
class KeyframesDlgTest : public SessionPoolTest {
protected:
    void SetUp() override {
        SessionPoolTest::SetUp();
        // The hook is set before the dialog exists, so a box raised during its creation is also
        // collected. It answers OK at once, so no test waits for a person.
        previous_hook_ = platform::ui::setMessageBoxHook([this](const platform::ui::MessageBoxCall& call) {
            boxes_.push_back(call.text.toStdString());
            return platform::ui::MESSAGE_ANSWER_OK;
        });
        dlg_ = std::make_unique<CKeyframesDlg>();
        dlg_->setFrame(&frame_);
        dlg_->setMainWindow(&main_window_);
        // A failure here skips the test's body, so the tests use dlg_ without checking it;
        // TearDown still runs.
        ASSERT_TRUE(dlg_->Create());
        dlg_->show();
    }
    void TearDown() override {
        // The dialog goes first, while both recorders, the hook and the session set up by the base
        // class are still there.
        dlg_.reset();
        // The hook captures this fixture, so it must be replaced before the fixture is destroyed.
        platform::ui::setMessageBoxHook(std::move(previous_hook_));
        SessionPoolTest::TearDown();
    }
    // Adds keyframes named "1", "2" and so on, while messages and strip calls count items from 0:
    // the keyframe named "2" is item 1. The first number of a pair becomes the item's value1, the
    // second its value2.
    void addKeyframes(const std::vector<std::pair<int, int>>& items) {
        int n = 1;
        for (auto [count, sound] : items)
            ASSERT_TRUE(dlg_->AddKeyframe(nullptr, std::to_string(n++).c_str(), count, sound));
    }
    void click(int id) {
        auto* button = dlg_->controlAs<QPushButton>(id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    QLineEdit* edit(int id) { return dlg_->controlAs<QLineEdit>(id); }
    // Drops the old selection, then selects items first to last one by one. Selecting sends 1140
    // to the frame, so its record is emptied at the end; the main window's record is left alone.
    void selectRange(int first, int last) {
        dlg_->strip().SelectAll(false);
        for (int i = first; i <= last; ++i) dlg_->strip().SelectItem(i);
        frame_.sent.clear();
    }

    // The recorders are declared before the dialog and so outlive it even if the members are
    // destroyed without TearDown.
    FrameRecorder frame_, main_window_;
    std::unique_ptr<CKeyframesDlg> dlg_;
    std::vector<std::string> boxes_;
    platform::ui::MessageBoxHook previous_hook_;
};

TEST_F(KeyframesDlgTest, TheButtonsSendTheirMessages) {
    addKeyframes({{10, 0}, {20, 0}, {30, 0}});
    EXPECT_EQ(dlg_->windowTitle().toStdString(), "Keyframes");
    // Define, and command 1300 and 1305.
    click(IDC_KEYFRAMES_DEFINE);
    dlg_->command(ID_KEYFRAMES_DEFINE_COMMAND);
    dlg_->command(ID_KEYFRAMES_COMMAND_1305);
    // The button and the define command must both give 1142, hence the number twice; command 1305
    // gives 1144.
    EXPECT_EQ(frame_.messages(), (std::vector<int>{1142, 1142, 1144}));
    // A strip selection of one item: 1140 with it, Edit Frame enabled; its
    // click sends 1143, as "Done" 1145.
    frame_.sent.clear();
    dlg_->strip().SelectItem(1);
    ASSERT_FALSE(frame_.sent.empty());
    // Only the last message is checked, as a selection may send more than one. Item 1 alone gives
    // 1 for both arguments.
    EXPECT_EQ(frame_.sent.back(), (FrameRecorder::Sent{1140, 1, 1}));
    EXPECT_TRUE(dlg_->control(IDC_KEYFRAMES_EDIT)->isEnabled());
    frame_.sent.clear();
    click(IDC_KEYFRAMES_EDIT);
    // The recorder only notes 1143, so the test switches the editing state itself. The exact list
    // checked below also requires that setEditing sends nothing.
    dlg_->setEditing(true);
    EXPECT_EQ(dlg_->controlAs<QPushButton>(IDC_KEYFRAMES_EDIT)->text().toStdString(), "Done");
    EXPECT_EQ(dlg_->control(IDC_KEYFRAMES_EDIT)->toolTip().toStdString(), "End frame editing");
    EXPECT_EQ(dlg_->control(IDC_KEYFRAMES_SELECT_ALL)->toolTip().toStdString(), "Cancel frame editing");
    click(IDC_KEYFRAMES_EDIT);
    // "Cancel" (Select All while editing) sends 1151.
    click(IDC_KEYFRAMES_SELECT_ALL);
    EXPECT_EQ(frame_.messages(), (std::vector<int>{1143, 1145, 1151}));
    // Out of editing, Select All selects every item and disables Edit Frame.
    dlg_->setEditing(false);
    EXPECT_EQ(dlg_->control(IDC_KEYFRAMES_EDIT)->toolTip().toStdString(), "Edit Selected Frame");
    frame_.sent.clear();
    click(IDC_KEYFRAMES_SELECT_ALL);
    // Starting from -1, a range that was never written cannot pass for 0 to 2.
    int first = -1, last = -1;
    EXPECT_TRUE(dlg_->GetSelectedRange(&first, &last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
    EXPECT_FALSE(dlg_->control(IDC_KEYFRAMES_EDIT)->isEnabled());
    for (const FrameRecorder::Sent& s : frame_.sent) EXPECT_EQ(s.message, 1140);
    // Edit Frame without a selection sends nothing.
    dlg_->strip().SelectAll(false);
    frame_.sent.clear();
    // The handler is called directly, so the result does not depend on whether the button is
    // enabled.
    dlg_->OnEditFrame();
    EXPECT_TRUE(frame_.sent.empty());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(KeyframesDlgTest, PreviewRenderAndExportNeedARange) {
    addKeyframes({{10, 0}, {20, 0}, {30, 0}});
    const std::string box =
        "Select keyframe range\nPlease select a range of keyframes before starting the animation process.";
    struct Case {
        const char* name;
        int first, last;  // -1: nothing selected
    };
    // A single keyframe is refused just like an empty selection.
    for (const Case& c : {Case{"nothing", -1, -1}, Case{"one keyframe", 1, 1}}) {
        SCOPED_TRACE(c.name);
        dlg_->strip().SelectAll(false);
        if (c.first >= 0) selectRange(c.first, c.last);
        // Deselecting can itself send messages, and the "nothing" case does not pass through
        // selectRange, so the record is emptied here for both cases.
        frame_.sent.clear();
        boxes_.clear();
        for (int id : {IDC_KEYFRAMES_PREVIEW, IDC_KEYFRAMES_RENDER, IDC_KEYFRAMES_EXPORT}) click(id);
        ASSERT_EQ(boxes_.size(), 3u);
        for (const std::string& b : boxes_) EXPECT_NE(b.find(box), std::string::npos) << b;
        EXPECT_TRUE(frame_.sent.empty());
        EXPECT_TRUE(main_window_.sent.empty());
    }
    // With keyframes 0 to 2: the preview asks the main window for frames at
    // the preview's size (1155), the render with the two-int buffer
    // (1156); each ends with 1157 to the frame; export sends 1147.
    selectRange(0, 2);
    boxes_.clear();
    click(IDC_KEYFRAMES_PREVIEW);
    EXPECT_FALSE(dlg_->preview()->externalViewOn());
    // The size is read between the two clicks, while the external view is still off; the render
    // click turns it on.
    const QSize size = dlg_->preview()->GetFrameViewSize();
    click(IDC_KEYFRAMES_RENDER);
    EXPECT_TRUE(dlg_->preview()->externalViewOn());
    click(IDC_KEYFRAMES_EXPORT);
    EXPECT_TRUE(boxes_.empty());
    ASSERT_EQ(main_window_.sent.size(), 2u);
    EXPECT_EQ(main_window_.sent[0],
              (FrameRecorder::Sent{1155, static_cast<long>(size.width()), static_cast<long>(size.height())}));
    EXPECT_EQ(main_window_.sent[1],
              (FrameRecorder::Sent{1156, reinterpret_cast<long>(dlg_->renderBuffer()), 0}));
    EXPECT_EQ(frame_.messages(), (std::vector<int>{1157, 1157, 1147}));
}

TEST_F(KeyframesDlgTest, ResetAllGivesEveryItemTheCappedDefault) {
    addKeyframes({{10, 1}, {20, 2}, {30, 3}, {40, 4}});
    struct Case {
        const char* typed;
        int value;  // the default taken, written back when clamped
    };
    // 150 is over the limit, so 100 is taken and written back into the field; 0 is a valid default
    // and stays.
    for (const Case& c : {Case{"25", 25}, Case{"150", 100}, Case{"0", 0}}) {
        SCOPED_TRACE(c.typed);
        edit(IDC_KEYFRAMES_DEFAULT)->setText(c.typed);
        EXPECT_EQ(dlg_->defaultFrames(), c.value);
        EXPECT_EQ(edit(IDC_KEYFRAMES_DEFAULT)->text().toInt(), c.value);
        frame_.sent.clear();
        click(IDC_KEYFRAMES_RESET_ALL);
        std::vector<FrameRecorder::Sent> expected;
        // For "150" this gives 1149 with (0, 100), (1, 100), (2, 100) and (3, 100), then a single
        // 1148. The comparison is exact, so refreshing the rows must not send any further
        // messages.
        for (long i = 0; i < 4; ++i) expected.push_back({1149, i, c.value});
        expected.push_back({1148, 0, 0});
        EXPECT_EQ(frame_.sent, expected);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(dlg_->strip().GetItem(i)->value1, c.value);
        for (int id : {IDC_KEYFRAMES_COUNT_1, IDC_KEYFRAMES_COUNT_2, IDC_KEYFRAMES_COUNT_3})
            EXPECT_EQ(edit(id)->text().toInt(), c.value);
    }
}

TEST_F(KeyframesDlgTest, RowsClampTheirValuesAndSendThem) {
    // The second keyframe exceeds both limits: 120 is shown as 100 and 20000 as 9999.
    addKeyframes({{10, 5}, {120, 20000}});
    // The rows show the visible items clamped; the third row has none.
    EXPECT_EQ(edit(IDC_KEYFRAMES_COUNT_1)->text().toStdString(), "10");
    EXPECT_EQ(edit(IDC_KEYFRAMES_COUNT_2)->text().toStdString(), "100");
    EXPECT_EQ(edit(IDC_KEYFRAMES_COUNT_3)->text().toStdString(), "0");
    EXPECT_EQ(edit(IDC_KEYFRAMES_SOUND_1)->text().toStdString(), "5");
    EXPECT_EQ(edit(IDC_KEYFRAMES_SOUND_2)->text().toStdString(), "9999");
    EXPECT_EQ(edit(IDC_KEYFRAMES_SOUND_3)->text().toStdString(), "0");
    struct Case {
        int id;
        const char* typed;
        FrameRecorder::Sent sent;
        const char* shown;
    };
    // Counts go out as 1149 and sounds as 1150, each with the item's index and the clamped value.
    // The last text does not fit a 32-bit integer and must still end at 9999, not at a wrapped
    // number.
    const Case cases[] = {
        {IDC_KEYFRAMES_COUNT_1, "42", {1149, 0, 42}, "42"},
        {IDC_KEYFRAMES_COUNT_2, "250", {1149, 1, 100}, "100"},
        {IDC_KEYFRAMES_SOUND_1, "123", {1150, 0, 123}, "123"},
        {IDC_KEYFRAMES_SOUND_2, "99999999999", {1150, 1, 9999}, "9999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        frame_.sent.clear();
        edit(c.id)->setText(c.typed);
        // Exactly one message: writing "100" back over "250" must not send a second one.
        ASSERT_EQ(frame_.sent.size(), 1u);
        EXPECT_EQ(frame_.sent[0], c.sent);
        EXPECT_EQ(edit(c.id)->text().toStdString(), c.shown);
    }
    EXPECT_EQ(dlg_->strip().GetItem(0)->value1, 42);
    EXPECT_EQ(dlg_->strip().GetItem(1)->value1, 100);
    EXPECT_EQ(dlg_->strip().GetItem(0)->value2, 123);
    EXPECT_EQ(dlg_->strip().GetItem(1)->value2, 9999);
    // A row without an item sends nothing.
    frame_.sent.clear();
    edit(IDC_KEYFRAMES_COUNT_3)->setText("7");
    edit(IDC_KEYFRAMES_SOUND_3)->setText("7");
    EXPECT_TRUE(frame_.sent.empty());
}

TEST_F(KeyframesDlgTest, KeyframesDraggedOntoTheRemoveTargetAreAskedToGo) {
    addKeyframes({{10, 0}, {20, 0}, {30, 0}});
    // Keyframe 1 is selected first, so that the Shift press on the third cell extends the range
    // from it.
    selectRange(1, 1);
    uitest::DragDelivery delivery;
    QWidget* target = dlg_->control(IDC_KEYFRAMES_REMOVE);
    QWidget* strip = dlg_->control(IDC_KEYFRAMES_STRIP);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(strip, nullptr);
    delivery.aimAt(target, QPoint(target->width() / 2, target->height() / 2));
    // Shift-pressed on the third cell (keyframes 1 to 2 selected), moved:
    // the selected range is dragged.
    const QPoint start(strip->width() * 5 / 6, strip->height() / 2);
    // Five sixths of the width is the middle of the last of three equal cells.
    QTest::mousePress(strip, Qt::LeftButton, Qt::ShiftModifier, start);
    // The event is built by hand to say that the left button is held during the move while no
    // button changed.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(8, 0)), QPointF(strip->mapToGlobal(start + QPoint(8, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, start + QPoint(8, 0));
    ASSERT_EQ(delivery.drags, 1);
    // Selection messages may be recorded too, so the loop picks out 1141 and the flag makes sure
    // there was one. Its arguments are the first and last index of the dragged range.
    bool asked = false;
    for (const FrameRecorder::Sent& s : frame_.sent)
        if (s.message == 1141) {
            asked = true;
            EXPECT_EQ(s.first, 1);
            EXPECT_EQ(s.second, 2);
        }
    EXPECT_TRUE(asked);
    // The target's tooltip and bitmap.
    EXPECT_EQ(target->toolTip().toStdString(), "Remove Key Frame");
    EXPECT_FALSE(platform::ui::loadBitmap(IDB_REMOVE_KEYFRAME).isNull());
}

TEST_F(KeyframesDlgTest, TheDialogAsItPaints) {
    addKeyframes({{10, 0}, {20, 3}, {30, 0}});
    // Tooltips are not part of the painted dialog, so their texts are checked here, apart from the
    // picture comparison.
    for (auto [id, text] : {std::pair{IDC_KEYFRAMES_DEFINE, "Make Key Frame"}, std::pair{IDC_KEYFRAMES_RENDER, "Render Animation"},
                            std::pair{IDC_KEYFRAMES_PREVIEW, "Preview Animation"}, std::pair{IDC_KEYFRAMES_RESET_ALL, "Set All to Default"},
                            std::pair{IDC_KEYFRAMES_SELECT_ALL, "Select All Frames"}, std::pair{IDC_KEYFRAMES_EXPORT, "Export Animation"},
                            std::pair{IDC_KEYFRAMES_DEFAULT, "Default Intermediate Frames"},
                            std::pair{IDC_KEYFRAMES_COUNT_2, "Intermediate Frames"}})
        EXPECT_EQ(dlg_->control(id)->toolTip().toStdString(), text) << id;
    EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(dlg_.get()), "keyframes_dialog", 0));
}

}  // namespace
