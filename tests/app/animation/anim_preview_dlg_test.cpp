// The animation preview dialog and its controls, offscreen: the edits'
// corrections, the slider's paging, the jog dial's knob and frame rules,
// Rewind, Forward, Play and Stop driven with the mouse against the real
// playback worker, the range bar's thumbs, the counter's text, the external
// view, and golden grabs of the owner-drawn controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

#include "app/animation/anim_playback.h"
#include "app/animation/anim_preview_controls.h"
#include "app/animation/anim_preview_dlg.h"
#include "support/ui/ui_test.h"

namespace {

using namespace app::animation;
using Clock = std::chrono::steady_clock;

// A preview that counts the frames it draws.
class CountingPreview : public CAnimPreviewDlg {
public:
    // Notes the frame, then passes it on, so the real preview still paints and the tests on
    // shownFrame keep their meaning.
    void DrawFrame(int frame) override {
        drawn.push_back(frame);
        CAnimPreviewDlg::DrawFrame(frame);
    }
    std::vector<int> drawn;
};

std::vector<QImage> solidFrames(int count, QSize size) {
    std::vector<QImage> frames;
    for (int i = 0; i < count; ++i) {
        QImage image(size, QImage::Format_RGB32);
        // Gives each of the few frames used here a colour of its own, so a pixel tells which frame
        // is shown: index 2, which is frame 3, is (40, 225, 90).
        image.fill(QColor(20 * i % 256, 255 - 15 * i % 256, 90));
        frames.push_back(image);
    }
    return frames;
}

void typeInto(QLineEdit* edit, const char* text) {
    edit->setFocus();
    // The selection makes the first key replace the old text. The edit sees each key as its own
    // change, "4" and then "45".
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Serves events for at least 200 ms (10 s less 9800 ms) even when nothing plays, so that a run
// just asked for and its messages get their time. After that it goes on while the playback runs,
// up to 10 s in all.
void serveUntilIdle() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    } while ((IsAnimPlaying() || Clock::now() < deadline - std::chrono::milliseconds(9800)) && Clock::now() < deadline);
    // The stop comes before the last processEvents, so messages sent up to the end of the run are
    // still delivered before the test looks.
    StopAnimPlayback();
    QApplication::processEvents();
}

class AnimPreviewTest : public ::testing::Test {
protected:
    void open(int count) {
        // The dialog gets a pointer to this vector, so frames_ must outlive it; it is declared
        // before dlg_ and therefore destroyed after it.
        frames_ = solidFrames(count, QSize(147, 136));
        dlg_ = std::make_unique<CountingPreview>();
        dlg_->SetFrames(&frames_, 1);
        dlg_->showModeless();
        QApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.get()));
        dlg_->frameView()->repaint();  // the first paint sets the playback up
    }
    void TearDown() override {
        // A test that never got as far as making the dialog leaves dlg_ null.
        if (dlg_) dlg_->hide();
        dlg_.reset();
    }
    QLineEdit* edit(int id) { return dlg_->controlAs<QLineEdit>(id); }

    std::vector<QImage> frames_;
    std::unique_ptr<CountingPreview> dlg_;
};

TEST_F(AnimPreviewTest, EditsHoldTheirValuesToTheirRanges) {
    open(10);
    struct CASE {
        int id;
        const char* typed;
        const char* shown;
    };
    for (const CASE c : {CASE{IDC_SPEED, "45", "30"}, CASE{IDC_PAUSE, "1200", "999"}, CASE{IDC_TO, "0", "10"},
                         CASE{IDC_TO, "25", "10"}}) {
        SCOPED_TRACE(c.typed);
        edit(c.id)->setEnabled(true);
        // The correction happens within setText, so the new text can be read on the next line
        // without serving events.
        edit(c.id)->setText(c.typed);
        EXPECT_EQ(edit(c.id)->text().toStdString(), c.shown);
    }
    EXPECT_EQ(dlg_->speed(), 30);
    // A correction must reach the playback as well as the dialog, or the worker would go on with
    // the old value.
    EXPECT_EQ(animPlayback().speed.load(), 30);
    EXPECT_EQ(dlg_->pause(), 999);
    EXPECT_EQ(animPlayback().pause.load(), 999);
    // To 0 with From 9 of 10 frames: the larger of total and From + 1.
    edit(IDC_TO)->setText("10");
    edit(IDC_FROM)->setText("9");
    edit(IDC_TO)->setText("0");
    EXPECT_EQ(dlg_->to(), 10);
    // The playback's end is exclusive, so To 10 is stored as 11.
    EXPECT_EQ(animPlayback().to.load(), 11);
    // From above To becomes To - 1.
    edit(IDC_FROM)->setText("12");
    EXPECT_EQ(edit(IDC_FROM)->text().toStdString(), "9");
    // Typed with the keyboard into the shown Speed edit.
    typeInto(edit(IDC_SPEED), "45");
    EXPECT_EQ(edit(IDC_SPEED)->text().toStdString(), "30");
}

TEST_F(AnimPreviewTest, PagingTwelveFramesMovesTwo) {
    open(12);
    dlg_->SetCurrentFrame(3);
    dlg_->OnHScroll(QAbstractSlider::SliderPageStepAdd, 0);
    EXPECT_EQ(dlg_->currentFrame(), 5);
    // Two pages back from 5 pass 3 and end at 1.
    dlg_->OnHScroll(QAbstractSlider::SliderPageStepSub, 0);
    dlg_->OnHScroll(QAbstractSlider::SliderPageStepSub, 0);
    EXPECT_EQ(dlg_->currentFrame(), 1);
    // Lets the showing of the chosen frame finish before the next step asks for another.
    serveUntilIdle();
    dlg_->OnHScroll(QAbstractSlider::SliderSingleStepAdd, 0);
    EXPECT_EQ(dlg_->currentFrame(), 2);
    serveUntilIdle();
    // The frame chosen is shown through the worker.
    EXPECT_EQ(dlg_->frameView()->shownFrame(), 2);
}

// The rules are static functions of position, From and total, so they are checked without a
// dialog.
TEST(JogDialRule, KnobPositionsGiveTheirFrames) {
    struct CASE {
        QPoint at;
        int from;
        int frame;
    };
    const QPoint bottom(25, 50), right(50, 25), top(25, 0), below_left(0, 26);
    // The same spot gives another frame when From changes: the right side is 7 from frame 1 and 10
    // from frame 3. Past the total the count wraps to a frame not below From, so the bottom is 9
    // from frame 1 but 4 from frame 3.
    for (const CASE c : {CASE{bottom, 1, 9}, CASE{right, 1, 7}, CASE{top, 1, 5}, CASE{below_left, 1, 1},
                         CASE{bottom, 3, 4}, CASE{right, 3, 10}, CASE{top, 3, 8}}) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y() << " from " << c.from);
        EXPECT_EQ(CJogDial::frameAt(c.at, c.from, 10), c.frame);
    }
    // The knob follows the mouse round the circle of radius 21.
    EXPECT_EQ(CJogDial::knobAt(right).center(), QPoint(45, 24));
    EXPECT_EQ(CJogDial::knobAt(top).topLeft(), QPoint(21, 0));
}

TEST_F(AnimPreviewTest, DraggingTheKnobShowsItsFramesAndReturnsAtRest) {
    open(10);
    CJogDial* dial = dlg_->jogDial();
    ASSERT_EQ(dial->size(), QSize(50, 50));
    // The press has to land on the knob at rest for the move that follows to count as a drag.
    QTest::mousePress(dial, Qt::LeftButton, {}, CJogDial::restKnob().center());
    // Built by hand so that the held left button is part of the event: a move has no button of its
    // own, hence NoButton, while the next argument tells which buttons are down. sendEvent
    // delivers it before returning.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 25), dial->mapToGlobal(QPointF(50, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dial, &move);
    // The same point as in JogDialRule: the right side of the dial, from frame 1 of 10, is 7.
    EXPECT_EQ(dlg_->frameView()->shownFrame(), 7);
    EXPECT_EQ(dlg_->currentFrame(), 7);
    EXPECT_NE(dial->knob(), CJogDial::restKnob());
    QTest::mouseRelease(dial, Qt::LeftButton, {}, QPoint(50, 25));
    EXPECT_EQ(dial->knob(), CJogDial::restKnob());
    EXPECT_EQ(dial->tipAt(CJogDial::buttonRect().center()).toStdString(), "Play/Stop");
    EXPECT_EQ(dial->tipAt(QPoint(2, 2)).toStdString(), "Frame Jog Dial");
}

TEST_F(AnimPreviewTest, RewindAndForwardShowFromAndToOnce) {
    open(10);
    edit(IDC_FROM)->setText("3");
    edit(IDC_TO)->setText("8");
    struct CASE {
        CStepButton* button;
        int frame;
    };
    for (const CASE c : {CASE{dlg_->forwardButton(), 8}, CASE{dlg_->rewindButton(), 3}}) {
        // Setting From and To, or the click before, may have drawn frames; clearing leaves just
        // the draws of this click, and the comparison then demands exactly one.
        dlg_->drawn.clear();
        QTest::mouseClick(c.button, Qt::LeftButton, {}, QPoint(10, 8));
        serveUntilIdle();
        EXPECT_EQ(dlg_->drawn, std::vector<int>{c.frame});
        EXPECT_EQ(dlg_->currentFrame(), c.frame);
    }
}

TEST_F(AnimPreviewTest, PlayWithLoopPlaysAllPassesAndStopSetsOneFirst) {
    open(6);
    dlg_->SetLoop(true);
    CJogDial* dial = dlg_->jogDial();
    const QPoint button = CJogDial::buttonRect().center();
    QTest::mouseClick(dial, Qt::LeftButton, {}, button);
    // Holds straight after the click, before further events are served.
    EXPECT_TRUE(IsAnimPlaying());
    EXPECT_EQ(animPlayback().passes.load(), ANIM_LOOP_PASSES);
    // Serves events for a while so that the second click meets a run under way.
    QTest::qWait(100);
    QTest::mouseClick(dial, Qt::LeftButton, {}, button);
    // The stop also sets the passes back to 1 and has finished when the click returns, since no
    // events are served before the next check.
    EXPECT_EQ(animPlayback().passes.load(), 1);
    EXPECT_FALSE(IsAnimPlaying());
    // Without the loop, one pass of every frame.
    dlg_->SetLoop(false);
    // Drops the frames of the looped run, whose number depends on timing.
    dlg_->drawn.clear();
    QTest::mouseClick(dial, Qt::LeftButton, {}, button);
    EXPECT_EQ(animPlayback().passes.load(), 1);
    serveUntilIdle();
    // The run starts at From, not where the stopped run left off, and To itself is played.
    EXPECT_EQ(dlg_->drawn, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(AnimPreviewTest, TheToThumbStopsOneFrameAfterFrom) {
    open(10);
    edit(IDC_FROM)->setText("4");
    CRangeBar* bar = dlg_->rangeBar();
    const QPoint to = bar->toThumb().center();
    QTest::mousePress(bar, Qt::LeftButton, {}, to);
    // The drag goes to the far left, well past the From thumb at 4; To must stop at 5 so that the
    // range keeps two different ends.
    QMouseEvent move(QEvent::MouseMove, QPointF(0, to.y()), bar->mapToGlobal(QPointF(0, to.y())), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(0, to.y()));
    EXPECT_EQ(dlg_->to(), 5);
    EXPECT_EQ(edit(IDC_TO)->text().toStdString(), "5");
    // The positions: frame 1 at the left end, the total at the right.
    EXPECT_EQ(bar->positionOf(1, 10, true), bar->left());
    EXPECT_EQ(bar->positionOf(10, 10, false), bar->right());
    // Positions 40 pixels beyond either end are held to the last and first frame, as happens when
    // the mouse leaves the bar during a drag.
    EXPECT_EQ(bar->frameAt(bar->right() + 40, 10), 10);
    EXPECT_EQ(bar->frameAt(bar->left() - 40, 10), 1);
}

TEST_F(AnimPreviewTest, TheCounterWritesEachDigitWithABlank) {
    // The blank follows each digit, the last one included.
    EXPECT_EQ(CFrameCounter::textFor(123).toStdString(), "1 2 3 ");
    EXPECT_EQ(CFrameCounter::textFor(7).toStdString(), "7 ");
    open(3);
    dlg_->SetCurrentFrame(2);
    const QImage grab = uitest::grabRgba(dlg_->frameCounter());
    // Red text on black.
    bool red = false;
    // Looks for red anywhere, because where the digits fall depends on the font; the loose limits
    // let smoothed edges pass.
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x) {
            const QRgb px = grab.pixel(x, y);
            if (qRed(px) > 200 && qGreen(px) < 120) red = true;
        }
    EXPECT_TRUE(red);
    EXPECT_EQ(grab.pixel(0, 0) & 0xFFFFFFu, 0u);
}

TEST_F(AnimPreviewTest, ParametersAndTheFrameViewSize) {
    open(4);
    // Total, From and To are given as 0 and come from SetFrames afterwards: four frames give 4, 1
    // and 4. Speed 12 and pause 3 survive that call, and the count of 2 is read back as
    // LOOP_PLAY_COUNT.
    dlg_->SetParameters(0, 0, 0, 12, 3, 2, nullptr);
    dlg_->SetFrames(&frames_, 0);
    int total = 0, from = 0, to = 0, speed = 0, pause = 0, count = 0;
    dlg_->GetParameters(&total, &from, &to, &speed, &pause, &count);
    EXPECT_EQ(total, 4);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 4);
    EXPECT_EQ(speed, 12);
    EXPECT_EQ(pause, 3);
    EXPECT_EQ(count, LOOP_PLAY_COUNT);
    EXPECT_EQ(dlg_->currentFrame(), 1);
    EXPECT_EQ(dlg_->GetFrameViewSize(), dlg_->frameView()->size());
    dlg_->SetExternalView(true);
    // The size set here counts as soon as the external view is chosen, before its window exists.
    dlg_->SetExternalViewSize(320, 200);
    EXPECT_EQ(dlg_->GetFrameViewSize(), QSize(320, 200));
    // The external view shows the frames at full size; the dialog shrinks.
    const int before = dlg_->height();
    dlg_->ShowExternalView();
    ASSERT_NE(dlg_->externalView(), nullptr);
    EXPECT_EQ(dlg_->externalView()->size(), QSize(320, 200));
    EXPECT_EQ(dlg_->height(), before - dlg_->frameView()->height());
    // Frames count from 1, so frame 3 is frames_[2] below.
    dlg_->DrawFrame(3);
    const QImage shown = uitest::grabRgba(dlg_->externalView());
    // The mask drops the alpha byte, so the two images are compared by colour alone.
    EXPECT_EQ(shown.pixel(5, 5) & 0xFFFFFFu, frames_[2].pixel(5, 5) & 0xFFFFFFu);
    dlg_->HideExternalView();
    EXPECT_EQ(dlg_->externalView(), nullptr);
}

TEST_F(AnimPreviewTest, ControlsMatchTheirGoldens) {
    open(10);
    // The goldens hold the thumbs at 3 and 8 of 10; other values here need a new range bar image.
    edit(IDC_FROM)->setText("3");
    edit(IDC_TO)->setText("8");
    EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(dlg_->jogDial()), "jog_dial", 0));
    EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(dlg_->rewindButton()), "rewind_button", 0));
    EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(dlg_->forwardButton()), "forward_button", 0));
    EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(dlg_->rangeBar()), "range_bar", 0));
    QWidget* loop = dlg_->loopButton();
    // The button is shown and the loop switched on before the grab, as the golden is of the "on"
    // look.
    loop->show();
    dlg_->SetLoop(true);
    EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(loop), "loop_on", 0));
}

}  // namespace
