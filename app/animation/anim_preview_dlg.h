// CAnimPreviewDlg: the small player of an animation's rendered frames
// (template 30733, a caption-less popup of 105 x 199 dialog units): a frame
// view (1297), the frame slider (2072) with the From/To range bar (2083),
// the frame counter (2076), the jog dial with its Play/Stop button (2077),
// Rewind (2079) and Forward (2078), the Speed (2081, up-down 2195) and
// Pause (2084, up-down 2196) edits, the From (2074, 2194) and To (2075,
// 2193) edits and the Loop button (2082), hidden in this template, and
// "Done" (2). Everything runs on the GUI thread; the playback worker
// (anim_playback.h) paces the frames and the dialog draws them.
//
// Rules:
//  1. SetFrames (frames, current): frames (the caller's, frame n is element
//     n - 1) and total := their count; From 1, To total, the current frame
//     at least 1, play count 1. SetParameters stores (total, From, To,
//     speed, pause, play count): loop := play count >= 2. GetParameters
//     answers them with the play count 32767 when looping, else 1.
//  2. GetFrameViewSize: the external view's size when it is on, else the
//     frame view's client size.
//  3. Messages: ANIM_FRAME_SHOWN (frame, pass): the current frame, the
//     slider and the counter follow; ANIM_PLAY_ENDED and ANIM_PLAY_STOPPED
//     repaint the dialog; ANIM_LOOP_STATE (state) enables Pause.
//  4. The slider: line steps 1, page steps total / 5, thumb moves take the
//     position, within 1..total; the result is the current frame, shown with
//     ShowAnimFrame.
//  5. Speed above 30 is written back as 30; Pause 1000 or more as "999",
//     below 0 as "0"; both go to the playback state at once. From typed:
//     above To it becomes To - 1 (1 when To < 2), 0 or less 1. To typed:
//     above total or 0 it becomes the larger of total and From + 1, below
//     From From + 1. The selection, thumbs, up-down ranges and the shared
//     range follow.
//  6. Closing by any means stops a running playback first; the dialog's end
//     resets the playback (current frame 1) and destroys the external view.
//  7. The external view (ShowExternalView): the frame view hidden, the other
//     controls but the caption strip moved up by its height and the dialog
//     shrunk; a frameless window of the external size centred on the screen
//     shows the current frame at its top-left corner on the button face.
#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <vector>

#include "app/animation/anim_playback.h"
#include "platform/ui/dialog.h"

class QLineEdit;
class QSlider;
class CNotifySpinButton;

namespace app::animation {

class CAnimFrameView;
class CFrameCounter;
class CJogDial;
class CStepButton;
class CLoopButton;
class CRangeBar;

inline constexpr int IDD_ANIM_PREVIEW = 30733;
inline constexpr int IDC_CAPTION_STRIP = 2080;
inline constexpr int IDC_FRAME_VIEW = 1297;
inline constexpr int IDC_RANGE_BAR = 2083;
inline constexpr int IDC_FRAME_SLIDER = 2072;
inline constexpr int IDC_FRAME_COUNTER = 2076;
inline constexpr int IDC_SPEED = 2081;
inline constexpr int IDC_SPEED_SPIN = 2195;
inline constexpr int IDC_PAUSE = 2084;
inline constexpr int IDC_PAUSE_SPIN = 2196;
inline constexpr int IDC_JOG_DIAL = 2077;
inline constexpr int IDC_REWIND = 2079;
inline constexpr int IDC_FORWARD = 2078;
inline constexpr int IDC_FROM = 2074;
inline constexpr int IDC_FROM_SPIN = 2194;
inline constexpr int IDC_TO = 2075;
inline constexpr int IDC_TO_SPIN = 2193;
inline constexpr int IDC_LOOP = 2082;
inline constexpr int IDC_PREVIEW_OK = 2321;
inline constexpr int STR_DONE = 5200;
inline constexpr int LOOP_PLAY_COUNT = 0x7FFF;

const platform::ui::DialogTemplate& animPreviewTemplate();

class CAnimPreviewDlg : public platform::ui::Dialog, public AnimPlaybackClient {
public:
    explicit CAnimPreviewDlg(QWidget* parent = nullptr, bool external_view = false);
    ~CAnimPreviewDlg() override;

    // The preview the controls work with (the last one made; null: none).
    static CAnimPreviewDlg* Current();

    void SetExternalView(bool on) { external_ = on; }
    void SetExternalViewSize(int width, int height) { external_size_ = QSize(width, height); }
    bool externalViewOn() const { return external_; }

    void SetFrames(const std::vector<QImage>* frames, int current);
    void SetParameters(int total, int from, int to, int speed, int pause, int play_count, QObject* save_dialog);
    void GetParameters(int* total, int* from, int* to, int* speed, int* pause, int* play_count) const;
    QSize GetFrameViewSize() const;
    bool HasFrames() const override { return frames_ && !frames_->empty(); }
    // Frame min(n, count) (n from 1); null without frames.
    const QImage* FrameBitmap(int n) const;

    // AnimPlaybackClient: draws into the external view when it is shown,
    // else into the frame view.
    void DrawFrame(int frame) override;
    QObject* NotifyTarget() override { return this; }
    int CurrentPause() const override { return pause_; }

    int total() const { return total_; }
    int from() const { return from_; }
    int to() const { return to_; }
    int speed() const { return speed_; }
    int pause() const { return pause_; }
    bool loop() const { return loop_; }
    int currentFrame() const { return current_frame_; }
    void SetCurrentFrame(int frame);
    void SetLoop(bool on);
    // From or To set by a control (range bar): the edit, slider selection
    // and, while playing, the shared range follow.
    void SetFromValue(int from);
    void SetToValue(int to);
    // The up-down ranges of rule 5 (the range bar's releases).
    void ResetToSpinRange();
    void ResetFromSpinRange();
    // Rule 4 (a QAbstractSlider action, position for thumb moves).
    void OnHScroll(int action, int position);

    void ShowExternalView();
    void HideExternalView();
    QWidget* externalView() const { return external_view_; }

    CAnimFrameView* frameView() const { return frame_view_; }
    CFrameCounter* frameCounter() const { return counter_; }
    CJogDial* jogDial() const { return dial_; }
    CStepButton* rewindButton() const { return rewind_; }
    CStepButton* forwardButton() const { return forward_; }
    CLoopButton* loopButton() const { return loop_button_; }
    CRangeBar* rangeBar() const { return range_bar_; }
    QSlider* slider() const { return slider_; }
    CNotifySpinButton* spin(int id) const;

    void cancel() override;
    void ok() override { cancel(); }

protected:
    bool initDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void speedChanged();
    void pauseChanged();
    void fromTyped();
    void toTyped();
    void writeEdit(int id, int value);
    int readEdit(int id) const;
    void updateSelection();
    void setSpin(int index, int lower, int upper, int value);
    void destroyed();

    const std::vector<QImage>* frames_ = nullptr;
    int total_ = 1;
    int from_ = 1;
    int to_ = 1;
    int speed_ = 30;
    int pause_ = 1;
    bool loop_ = false;
    int play_count_ = 1;
    int current_frame_ = 0;
    bool external_ = false;
    bool external_compacted_ = false;
    QSize external_size_;
    QPointer<QWidget> external_view_;
    QPointer<QObject> save_dialog_;
    bool writing_ = false;

    CAnimFrameView* frame_view_ = nullptr;
    CFrameCounter* counter_ = nullptr;
    CJogDial* dial_ = nullptr;
    CStepButton* rewind_ = nullptr;
    CStepButton* forward_ = nullptr;
    CLoopButton* loop_button_ = nullptr;
    CRangeBar* range_bar_ = nullptr;
    QSlider* slider_ = nullptr;
    CNotifySpinButton* spins_[4] = {};
};

}  // namespace app::animation
