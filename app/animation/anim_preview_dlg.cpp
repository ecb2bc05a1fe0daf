/*
 * Builds the preview dialog from a template held in code, swaps its placeholder controls for
 * owner-drawn widgets, and keeps members, edits, up-downs, slider and shared playback state in
 * agreement. Callers set frames and parameters first; initDialog then copies those members into
 * the controls and the shared state. From there a user's change runs from an edit's textChanged
 * through a handler that corrects the value, stores it and passes it to animPlayback(). Frames
 * come back by two ways: DrawFrame paints the picture, and the ANIM_FRAME_SHOWN message moves
 * slider and counter. The writing_ flag keeps the dialog's own writes from being taken for typing.
 */
#include "app/animation/anim_preview_dlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>

#include <algorithm>

#include "app/animation/anim_preview_controls.h"
#include "app/controls/caption_bar.h"
#include "app/controls/spin_unit.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/resources.h"

namespace app::animation {

namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;
using platform::ui::DialogRect;

constexpr platform::ui::StringEntry PREVIEW_STRINGS[] = {{STR_DONE, "Done"}};

const QColor GREY(206, 206, 206);

// Set by the constructor and again by initDialog. The destructor clears it only if it still points
// at the dying dialog, so the end of an older preview leaves a newer one in place.
CAnimPreviewDlg* current_preview = nullptr;

// Fills a template entry. Inside CAnimPreviewDlg's methods the name control means the inherited
// lookup by id instead, as member names are found before namespace ones.
ControlTemplate control(int id, ControlKind kind, const char* text, DialogRect rect, std::uint32_t style = 0) {
    return ControlTemplate{id, kind, text, rect, style};
}

// A frameless window that shows the current frame on the button face.
class ExternalFrameView : public QWidget {
public:
    ExternalFrameView(CAnimPreviewDlg* dlg, QWidget* owner)
        : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), dlg_(dlg) {
        // Qt skips erasing the background for this window, so paintEvent must cover the whole
        // rectangle itself; its fillRect does that, also around a picture smaller than the window.
        setAttribute(Qt::WA_OpaquePaintEvent, true);
    }
    void showFrame(int frame) {
        frame_ = frame;
        // repaint() paints before it returns. With update() several quick frames could merge into
        // one paint and be skipped on screen.
        repaint();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        if (const QImage* frame = dlg_->FrameBitmap(frame_)) p.drawImage(0, 0, *frame);
    }

private:
    // Not owned. The dialog's destructor deletes this view through HideExternalView, so the
    // pointer does not outlive the dialog.
    CAnimPreviewDlg* dlg_;
    int frame_ = 1;
};

}  // namespace

const platform::ui::DialogTemplate& animPreviewTemplate() {
    using namespace platform::ui;
    // Built once, at the first call, and shared by reference afterwards. The labels carry -1
    // because no code looks them up. The From, To and Loop entries are hidden but still created,
    // so the code that reads and writes them works unchanged.
    static const DialogTemplate t{
        IDD_ANIM_PREVIEW,
        "",
        105,
        199,
        {
            control(IDC_CAPTION_STRIP, ControlKind::Text, "", {0, 0, 105, 8}),
            control(IDC_FRAME_VIEW, ControlKind::Frame, "", {3, 10, 98, 84}),
            control(IDC_FRAME_SLIDER, ControlKind::Slider, "", {1, 96, 103, 12}),
            control(IDC_RANGE_BAR, ControlKind::Text, "", {1, 108, 103, 5}),
            control(IDC_FRAME_COUNTER, ControlKind::Text, "Static", {30, 115, 45, 10}),
            control(IDC_JOG_DIAL, ControlKind::Text, "", {36, 127, 34, 31}),
            control(IDC_REWIND, ControlKind::Text, "", {16, 137, 19, 11}),
            control(IDC_FORWARD, ControlKind::Text, "", {71, 137, 19, 11}),
            control(-1, ControlKind::Text, "Speed:", {6, 164, 30, 9}),
            control(IDC_SPEED, ControlKind::Edit, "", {38, 162, 24, 11}),
            control(IDC_SPEED_SPIN, ControlKind::Text, "", {62, 162, 8, 11}),
            control(-1, ControlKind::Text, "Pa&use:", {6, 177, 30, 9}),
            control(IDC_PAUSE, ControlKind::Edit, "", {38, 175, 24, 11}),
            control(IDC_PAUSE_SPIN, ControlKind::Text, "", {62, 175, 8, 11}),
            control(IDC_FROM, ControlKind::Edit, "", {74, 162, 18, 11}, Hidden | Disabled),
            control(IDC_FROM_SPIN, ControlKind::Text, "", {92, 162, 8, 11}, Hidden | Disabled),
            control(IDC_TO, ControlKind::Edit, "", {74, 175, 18, 11}, Hidden | Disabled),
            control(IDC_TO_SPIN, ControlKind::Text, "", {92, 175, 8, 11}, Hidden | Disabled),
            control(IDC_LOOP, ControlKind::Text, "", {76, 160, 16, 15}, Hidden | Disabled),
            control(IDC_PREVIEW_OK, ControlKind::PushButton, "&OK", {74, 186, 28, 11}),
            control(ID_CANCEL, ControlKind::PushButton, "&Cancel", {74, 186, 28, 11}),
        }};
    return t;
}

CAnimPreviewDlg* CAnimPreviewDlg::Current() { return current_preview; }

// The order matters: placeholders are replaced first, then the up-downs are made and tied to their
// edits, and the signals are connected last. The new widgets get no parent here; replaceControl
// puts each into the dialog.
CAnimPreviewDlg::CAnimPreviewDlg(QWidget* parent, bool external_view)
    : platform::ui::Dialog(animPreviewTemplate(), parent), external_(external_view) {
    platform::ui::addStrings(PREVIEW_STRINGS);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    current_preview = this;
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, GREY);
    setPalette(grey);

    frame_view_ = new CAnimFrameView;
    replaceControl(this, IDC_FRAME_VIEW, frame_view_);
    counter_ = new CFrameCounter;
    replaceControl(this, IDC_FRAME_COUNTER, counter_);
    dial_ = new CJogDial;
    replaceControl(this, IDC_JOG_DIAL, dial_);
    rewind_ = new CStepButton(false);
    replaceControl(this, IDC_REWIND, rewind_);
    forward_ = new CStepButton(true);
    replaceControl(this, IDC_FORWARD, forward_);
    loop_button_ = new CLoopButton;
    replaceControl(this, IDC_LOOP, loop_button_);
    range_bar_ = new CRangeBar;
    replaceControl(this, IDC_RANGE_BAR, range_bar_);
    auto* strip = new app::controls::CCaptionBar;
    replaceControl(this, IDC_CAPTION_STRIP, strip);
    strip->SetTarget(this);
    strip->SetHeight(12);
    strip->Layout();
    slider_ = controlAs<QSlider>(IDC_FRAME_SLIDER);
    if (slider_) slider_->setToolTip(QStringLiteral("Frame Slider"));
    const int spin_ids[4] = {IDC_SPEED_SPIN, IDC_PAUSE_SPIN, IDC_FROM_SPIN, IDC_TO_SPIN};
    const int buddy_ids[4] = {IDC_SPEED, IDC_PAUSE, IDC_FROM, IDC_TO};
    for (int i = 0; i < 4; ++i) {
        spins_[i] = new CNotifySpinButton;
        // Reads the placeholder's state before Create makes an up-down with the same id.
        // isHidden() tells an explicit hide from a dialog merely not shown yet; isVisible() would
        // be false for all four at this point.
        const bool hidden = control(spin_ids[i]) && control(spin_ids[i])->isHidden();
        spins_[i]->Create(static_cast<unsigned>(spin_ids[i]), this);
        spins_[i]->setVisible(!hidden);
        spins_[i]->SetBuddy(controlAs<QLineEdit>(buddy_ids[i]));
    }
    // Edits: green on black.
    for (int id : buddy_ids) {
        if (auto* edit = controlAs<QLineEdit>(id)) {
            QPalette p = edit->palette();
            p.setColor(QPalette::Base, Qt::black);
            p.setColor(QPalette::Text, QColor(0, 255, 0));
            edit->setPalette(p);
        }
    }
    // textChanged also fires when the text is set by code, so a click on an up-down that writes
    // into its edit reaches the same handler as typing.
    if (auto* edit = controlAs<QLineEdit>(IDC_SPEED))
        QObject::connect(edit, &QLineEdit::textChanged, this, [this] { speedChanged(); });
    if (auto* edit = controlAs<QLineEdit>(IDC_PAUSE))
        QObject::connect(edit, &QLineEdit::textChanged, this, [this] { pauseChanged(); });
    if (auto* edit = controlAs<QLineEdit>(IDC_FROM))
        QObject::connect(edit, &QLineEdit::textChanged, this, [this] { fromTyped(); });
    if (auto* edit = controlAs<QLineEdit>(IDC_TO))
        QObject::connect(edit, &QLineEdit::textChanged, this, [this] { toTyped(); });
    if (slider_) {
        // actionTriggered comes from slider actions, not from setValue, and is sent before Qt
        // commits the new value. OnHScroll can therefore still replace the position Qt has worked
        // out.
        QObject::connect(slider_, &QAbstractSlider::actionTriggered, this,
                         [this](int action) { OnHScroll(action, slider_->sliderPosition()); });
    }
    onCommand(IDC_PREVIEW_OK, [this] {
        StopAnimPlayback();
        save_dialog_ = nullptr;
        cancel();
    });
    // Moves the slider and the counter but draws no picture; that is DrawFrame's part.
    onMessage(ANIM_FRAME_SHOWN, [this](std::intptr_t frame, std::intptr_t) {
        SetCurrentFrame(static_cast<int>(frame));
        return std::intptr_t{0};
    });
    for (int m : {ANIM_PLAY_ENDED, ANIM_PLAY_STOPPED}) {
        onMessage(m, [this](std::intptr_t, std::intptr_t) {
            update();
            if (dial_) dial_->update();
            return std::intptr_t{0};
        });
    }
    onMessage(ANIM_LOOP_STATE, [this](std::intptr_t state, std::intptr_t) {
        for (int id : {IDC_PAUSE, IDC_PAUSE_SPIN})
            if (QWidget* w = control(id)) w->setEnabled(state != 0);
        return std::intptr_t{0};
    });
}

// The cleanup runs in the destructor's body, while the child widgets still exist: Qt deletes them
// later, in the base class, so frame_view_ can still be used.
CAnimPreviewDlg::~CAnimPreviewDlg() {
    destroyed();
    if (current_preview == this) current_preview = nullptr;
}

void CAnimPreviewDlg::destroyed() {
    // Another preview may have become the worker's client meanwhile; its playback must not be
    // reset by this dialog's end.
    if (animPlaybackClient() == this) {
        ResetAnimPlayback();
        SetAnimPlaybackClient(nullptr);
    }
    HideExternalView();
    if (frame_view_) frame_view_->forget();
    save_dialog_ = nullptr;
}

CNotifySpinButton* CAnimPreviewDlg::spin(int id) const {
    // This order (speed, pause, From, To) fixes the indices 0 to 3 of spins_. The constructor's id
    // lists and the callers of setSpin rely on the same order.
    const int ids[4] = {IDC_SPEED_SPIN, IDC_PAUSE_SPIN, IDC_FROM_SPIN, IDC_TO_SPIN};
    for (int i = 0; i < 4; ++i)
        if (ids[i] == id) return spins_[i];
    return nullptr;
}

// Keeps the pointer, not a copy, so the vector must live as long as the dialog may draw from it.
// Null gives a total and a To of 0. Call SetParameters afterwards if needed, as this resets total,
// From and To; the edits follow only in initDialog.
void CAnimPreviewDlg::SetFrames(const std::vector<QImage>* frames, int current) {
    frames_ = frames;
    total_ = frames ? static_cast<int>(frames->size()) : 0;
    from_ = 1;
    to_ = total_;
    current_frame_ = std::max(current, 1);
    play_count_ = 1;
    if (frame_view_) frame_view_->showFrame(current_frame_);
}

// Stores without checking and touches no control; initDialog carries the values to the screen and
// the shared state.
void CAnimPreviewDlg::SetParameters(int total, int from, int to, int speed, int pause, int play_count,
                                    QObject* save_dialog) {
    total_ = total;
    from_ = from;
    to_ = to;
    speed_ = speed;
    pause_ = pause;
    play_count_ = play_count;
    loop_ = play_count >= 2;
    save_dialog_ = save_dialog;
}

// Each pointer may be null to skip that value. The play count comes from loop_, not from the
// stored number: 5 passed to SetParameters comes back as 32767.
void CAnimPreviewDlg::GetParameters(int* total, int* from, int* to, int* speed, int* pause, int* play_count) const {
    if (total) *total = total_;
    if (from) *from = from_;
    if (to) *to = to_;
    if (speed) *speed = speed_;
    if (pause) *pause = pause_;
    if (play_count) *play_count = loop_ ? LOOP_PLAY_COUNT : 1;
}

// The external size is invalid until SetExternalViewSize is called, even though ShowExternalView
// then opens a 100 x 100 window.
QSize CAnimPreviewDlg::GetFrameViewSize() const {
    if (external_) return external_size_;
    return frame_view_ ? frame_view_->size() : QSize();
}

// Out-of-range numbers give the nearest frame: with 10 frames, 0 gives element 0 and 12 gives
// element 9. The empty check must come first, since std::clamp needs its upper bound to be at
// least 1 here. The result points into the caller's vector.
const QImage* CAnimPreviewDlg::FrameBitmap(int n) const {
    if (!frames_ || frames_->empty()) return nullptr;
    const int count = static_cast<int>(frames_->size());
    return &(*frames_)[static_cast<std::size_t>(std::clamp(n, 1, count) - 1)];
}

void CAnimPreviewDlg::DrawFrame(int frame) {
    const QImage* image = FrameBitmap(frame);
    if (!image) return;
    if (external_view_ && external_view_->isVisible()) {
        // The cast holds because ShowExternalView, the one place that fills external_view_, makes
        // an ExternalFrameView.
        static_cast<ExternalFrameView*>(external_view_.data())->showFrame(frame);
    } else if (frame_view_) {
        // The picture's size is recorded in the shared state for the inner view; drawing into the
        // external window leaves these two values alone.
        animPlayback().last_width.store(image->width());
        animPlayback().last_height.store(image->height());
        frame_view_->showFrame(frame);
    }
}

void CAnimPreviewDlg::SetCurrentFrame(int frame) {
    current_frame_ = frame;
    if (slider_) {
        // Without the blocker, setValue would send valueChanged for a move that came from the
        // dialog itself.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(frame);
    }
    if (counter_) counter_->repaint();
}

void CAnimPreviewDlg::SetLoop(bool on) {
    loop_ = on;
    if (loop_button_) loop_button_->update();
}

// setText sends textChanged at once, so the handler runs inside this call and returns on writing_.
// The caller must therefore update the member and the shared state itself. The old flag is
// restored rather than cleared, so a write nested in another guarded one does not lift the guard
// early.
void CAnimPreviewDlg::writeEdit(int id, int value) {
    auto* edit = controlAs<QLineEdit>(id);
    if (!edit) return;
    const bool was = writing_;
    writing_ = true;
    edit->setText(QString::number(value));
    writing_ = was;
}

int CAnimPreviewDlg::readEdit(int id) const {
    auto* edit = controlAs<QLineEdit>(id);
    // toInt() gives 0 for an empty or non-numeric edit. fromTyped turns that into 1, toTyped into
    // the larger of total and From + 1.
    return edit ? edit->text().toInt() : 0;
}

// The thumbs are placed from the dialog's From and To, so callers must store from_ or to_ first.
void CAnimPreviewDlg::updateSelection() {
    if (slider_) slider_->update();
    if (range_bar_) range_bar_->placeThumbs();
}

bool CAnimPreviewDlg::initDialog() {
    current_preview = this;
    // 2. The slider and the edits.
    if (slider_) {
        const QSignalBlocker quiet(slider_);
        slider_->setRange(1, std::max(1, total_));
        slider_->setValue(1);
        slider_->setSingleStep(1);
        // A fifth of the frames, at least 1: 12 frames give 2, 3 frames give 1.
        slider_->setPageStep(std::max(1, total_ / 5));
        slider_->setTickPosition(QSlider::TicksBelow);
        slider_->setTickInterval(1);
    }
    writeEdit(IDC_FROM, from_);
    writeEdit(IDC_TO, to_);
    writeEdit(IDC_SPEED, speed_);
    writeEdit(IDC_PAUSE, pause_);
    // 3. The layout in pixels.
    if (dial_) {
        // The dial gets its final size first because both step buttons are placed from its
        // geometry.
        dial_->resize(50, 50);
        const QRect d = dial_->geometry();
        // Centres the 17-pixel buttons on the dial: with its top at 200 this is 200 + 25 - 8 =
        // 217, so they cover 217 to 233 around 225.
        const int top = d.top() + d.height() / 2 - 8;
        if (rewind_) rewind_->setGeometry(d.left() - 29, top, 29, 17);
        // QRect::right() is the last pixel inside, hence the + 1; the 2 is a gap. A dial at x = 60
        // ends at 109, so Forward starts at 112, while Rewind covers 31 to 59 and touches the
        // dial.
        if (forward_) forward_->setGeometry(d.right() + 1 + 2, top, 29, 17);
    }
    if (loop_button_) loop_button_->resize(24, 24);
    if (range_bar_ && slider_) {
        // The slider's channel: its width less the handle's half at each end.
        const int handle = 6;
        // Taking off the bar's x turns dialog coordinates into bar coordinates. With both controls
        // at the same x and a slider 180 wide, the channel runs from 6 to 171.
        const int left = slider_->x() - range_bar_->x() + handle;
        const int right = slider_->x() + slider_->width() - range_bar_->x() - handle - 3;
        range_bar_->setChannel(left, right);
    }
    // 5. The external view.
    if (external_) ShowExternalView();
    else HideExternalView();
    // 6. Up-down ranges.
    setSpin(2, 1, std::max(1, total_ - 1), from_);
    // These first limits come from the total alone. Later edits narrow them round the other value:
    // with 12 frames, typing From 4 changes To's range from 2..12 to 5..12.
    setSpin(3, 2, std::max(2, total_), to_);
    setSpin(0, 1, 30, speed_);
    setSpin(1, 0, 999, pause_);
    // The up-downs have just written their own positions into the edits; this puts the members'
    // values back.
    writeEdit(IDC_FROM, from_);
    writeEdit(IDC_TO, to_);
    writeEdit(IDC_SPEED, speed_);
    writeEdit(IDC_PAUSE, pause_);
    // 7.
    if (auto* done = controlAs<QPushButton>(platform::ui::ID_CANCEL)) done->setText(platform::ui::loadString(STR_DONE));
    for (int id : {IDC_PAUSE, IDC_PAUSE_SPIN})
        if (QWidget* w = control(id)) w->setEnabled(loop_);
    // OK and Cancel share one rectangle in the template, so one of them has to go; Cancel stays,
    // with its text changed.
    if (QWidget* okButton = control(IDC_PREVIEW_OK)) okButton->hide();
    // Stored directly, because the writes above ran under writing_ and so speedChanged and
    // pauseChanged did nothing.
    animPlayback().speed.store(speed_);
    animPlayback().pause.store(pause_);
    SetCurrentFrame(std::max(1, current_frame_));
    return true;
}

void CAnimPreviewDlg::paintEvent(QPaintEvent* event) { platform::ui::Dialog::paintEvent(event); }

void CAnimPreviewDlg::hideEvent(QHideEvent* event) {
    // Covers hiding that does not pass through cancel(). The client test leaves another preview's
    // playback running.
    if (IsAnimPlaying() && animPlaybackClient() == this) StopAnimPlayback();
    platform::ui::Dialog::hideEvent(event);
}

void CAnimPreviewDlg::cancel() {
    if (IsAnimPlaying()) StopAnimPlayback();
    platform::ui::Dialog::cancel();
}

// Typing 45 writes 30 back; that write re-enters this method, which returns at once, and the outer
// call then stores 30 in the member and the shared state.
void CAnimPreviewDlg::speedChanged() {
    if (writing_) return;
    int value = readEdit(IDC_SPEED);
    if (value > 30) {
        value = 30;
        writeEdit(IDC_SPEED, value);
    }
    speed_ = value;
    animPlayback().speed.store(value);
}

// Runs after every keystroke: typing 1000 stores 1, 10 and 100 on the way and 999 at the end.
void CAnimPreviewDlg::pauseChanged() {
    if (writing_) return;
    int value = readEdit(IDC_PAUSE);
    if (value >= 1000) {
        value = 999;
        writeEdit(IDC_PAUSE, value);
    } else if (value < 0) {
        value = 0;
        writeEdit(IDC_PAUSE, value);
    }
    pause_ = value;
    animPlayback().pause.store(value);
}

// With To at 8, typing 9 gives 7, and To's up-down then starts at 8. from_ is set before the
// thumbs and the range are worked out from it.
void CAnimPreviewDlg::fromTyped() {
    if (writing_) return;
    int value = readEdit(IDC_FROM);
    if (value > to_) {
        value = to_ < 2 ? 1 : to_ - 1;
        writeEdit(IDC_FROM, value);
    } else if (value <= 0) {
        value = 1;
        writeEdit(IDC_FROM, value);
    }
    from_ = value;
    updateSelection();
    setSpin(3, from_ + 1, std::max(from_ + 1, total_), to_);
    animPlayback().from.store(from_);
}

// With 12 frames and From at 4, typing 20 or 0 gives 12 and typing 3 gives 5.
void CAnimPreviewDlg::toTyped() {
    if (writing_) return;
    int value = readEdit(IDC_TO);
    if (value > total_ || value == 0) {
        value = std::max(total_, from_ + 1);
        writeEdit(IDC_TO, value);
    } else if (value < from_) {
        value = from_ + 1;
        writeEdit(IDC_TO, value);
    }
    to_ = value;
    updateSelection();
    setSpin(2, 1, std::max(1, to_ - 1), from_);
    // The shared end is one past To, so To 12 is stored as 13. SetToValue must keep the same form.
    animPlayback().to.store(to_ + 1);
}

// Takes the value as it is, so the caller keeps it in range. The guarded write does not run
// fromTyped, and To's up-down range stays as it was until ResetToSpinRange is called.
void CAnimPreviewDlg::SetFromValue(int from) {
    from_ = from;
    writeEdit(IDC_FROM, from_);
    updateSelection();
    if (IsAnimPlaying()) animPlayback().from.store(from_);
}

void CAnimPreviewDlg::SetToValue(int to) {
    to_ = to;
    writeEdit(IDC_TO, to_);
    updateSelection();
    if (IsAnimPlaying()) animPlayback().to.store(to_ + 1);
}

// The inner max keeps the upper limit from falling below the lower one: From 1 of a single frame
// gives 2..2.
void CAnimPreviewDlg::ResetToSpinRange() { setSpin(3, from_ + 1, std::max(from_ + 1, total_), to_); }

void CAnimPreviewDlg::ResetFromSpinRange() { setSpin(2, 1, std::max(1, to_ - 1), from_); }

void CAnimPreviewDlg::setSpin(int index, int lower, int upper, int value) {
    CNotifySpinButton* spin = spins_[index];
    if (!spin) return;
    // The up-down writes its position into its edit: the dialog's own write.
    const bool was = writing_;
    writing_ = true;
    // The range goes first, so that the position is set against the new limits and not the
    // previous ones.
    spin->SetRange(lower, upper);
    spin->SetPos(value);
    writing_ = was;
}

void CAnimPreviewDlg::OnHScroll(int action, int position) {
    // Steps count from the dialog's own frame, not from the slider, which Qt has already moved.
    // The frame is 0 until one is set, hence the floor of 1.
    int frame = current_frame_ < 1 ? 1 : current_frame_;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: frame -= 1; break;
        case QAbstractSlider::SliderSingleStepAdd: frame += 1; break;
        case QAbstractSlider::SliderPageStepSub: frame -= total_ / 5; break;
        case QAbstractSlider::SliderPageStepAdd: frame += total_ / 5; break;
        case QAbstractSlider::SliderMove: frame = position; break;
        default: return;
    }
    // With 12 frames a page step is 2, so 11 leads to 13 and is cut to 12. The max keeps the
    // bounds in order when the total is 0.
    frame = std::clamp(frame, 1, std::max(1, total_));
    SetCurrentFrame(frame);
    if (slider_) slider_->setSliderPosition(frame);
    ShowAnimFrame(frame);
}

void CAnimPreviewDlg::ShowExternalView() {
    // Shrinks the dialog once; a second call must not move the controls up again.
    if (!external_compacted_ && frame_view_) {
        external_compacted_ = true;
        const int shift = frame_view_->height();
        frame_view_->hide();
        for (QObject* child : children()) {
            auto* w = qobject_cast<QWidget*>(child);
            // The strip lies above the frame view and keeps its place. Child windows are left out
            // because their positions are screen coordinates, not dialog ones.
            if (!w || w == frame_view_ || platform::ui::controlId(w) == IDC_CAPTION_STRIP || w->isWindow()) continue;
            w->move(w->x(), w->y() - shift);
        }
        resize(width(), height() - shift);
        setFixedSize(size());
    }
    // The QPointer is also null if the window was deleted along with its owner, the window active
    // when it was made; a new one is then created.
    if (!external_view_) {
        auto* view = new ExternalFrameView(this, QApplication::activeWindow());
        view->setStyleSheet(QString());
        view->resize(external_size_.isValid() ? external_size_ : QSize(100, 100));
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // On a 1920 x 1040 area the centre is (959, 519), so a 300 x 200 view goes to (809,
            // 419).
            view->move(area.center() - QPoint(view->width() / 2, view->height() / 2));
        }
        external_view_ = view;
    }
    external_view_->show();
    // Brings the dialog back above the window just shown, which may cover it.
    raise();
}

// Deletes the window at once, so none is left holding a pointer to a dialog being destroyed. The
// compacted layout stays as it is.
void CAnimPreviewDlg::HideExternalView() {
    if (external_view_) {
        delete external_view_.data();
        external_view_ = nullptr;
    }
}

}  // namespace app::animation
