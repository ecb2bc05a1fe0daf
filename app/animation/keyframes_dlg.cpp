/*
 * Builds and runs a dialog whose three rows of edits stand for three consecutive strip items,
 * starting at the first visible one. Create reaches initDialog, which attaches the controls and
 * then connects typing to CountTyped, SoundTyped and DefaultTyped. RefreshRows copies strip items
 * into the edits, while the row handlers copy typed values back into the items and notify the
 * frame. Both directions share writing_, which keeps a text set by the program from being taken
 * for typing.
 */
#include "app/animation/keyframes_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>

#include "app/animation/anim_preview_dlg.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "app/controls/thumb_controls.h"
#include "engine/foundation/core/status_stack.h"
#include "platform/ui/control_drag.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::animation {

namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;

constexpr int COUNT_MAX = 100;
constexpr int SOUND_MAX = 9999;
// The index ties a spin to its edit: 0 to 2 are the count rows and 3 is the default count. The
// template and initDialog both rely on it, so they must agree on which edit an index belongs to.
constexpr int SPIN_IDS[4] = {1004, 1009, 1012, IDC_KEYFRAMES_DEFAULT_SPIN};
constexpr int COUNT_IDS[3] = {IDC_KEYFRAMES_COUNT_1, IDC_KEYFRAMES_COUNT_2, IDC_KEYFRAMES_COUNT_3};
constexpr int SOUND_IDS[3] = {IDC_KEYFRAMES_SOUND_1, IDC_KEYFRAMES_SOUND_2, IDC_KEYFRAMES_SOUND_3};

constexpr int STR_DONE_TEXT = 5200;
// This text is compared with the caption in OnEditFrame, not shown on the button. It has to equal
// the "&Edit Frame" literal in the template and in setEditing once the '&' is removed.
constexpr int STR_EDIT_FRAME = 5203;
constexpr int STR_CANCEL = 5204;

constexpr platform::ui::StringEntry KEYFRAMES_STRINGS[] = {
    {STR_SELECT_KEYFRAME_RANGE,
     "Select keyframe range\nPlease select a range of keyframes before starting the animation process.\nOK\t"},
    {STR_DONE_TEXT, "Done"},
    {STR_EDIT_FRAME, "Edit Frame"},
    {STR_CANCEL, "Cancel"},
    {6100, "Make Key Frame"},
    {6101, "Render Animation"},
    {6102, "Preview Animation"},
    {6103, "Set All to Default"},
    {6104, "Select All Frames"},
    {6105, "Edit Selected Frame"},
    {6106, "Export Animation"},
    {6107, "Remove Key Frame"},
    {6108, "Default Intermediate Frames"},
    {6109, "Intermediate Frames"},
    {6111, "End frame editing"},
    {6112, "Cancel frame editing"},
};

ControlTemplate item(int id, ControlKind kind, const char* text, platform::ui::DialogRect rect,
                     std::uint32_t style = 0) {
    return ControlTemplate{id, kind, text, rect, style};
}

// The text is taken by value, so the removal works on a copy: "Select &All" gives "Select All".
QString withoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

// Bitmap 6251: a waste bin, for the remove target.
QPixmap removeBitmap() {
    // The picture is painted at run time, so no image file is needed. The body starts at x 6 and
    // is 12 wide, and the strokes at 9, 12 and 15 divide it evenly.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(QColor(192, 192, 192));
    painter.drawRect(6, 7, 12, 14);
    painter.drawRect(4, 4, 16, 3);
    painter.drawRect(10, 2, 4, 2);
    for (int x : {9, 12, 15}) painter.drawLine(x, 10, x, 18);
    return pixmap;
}

}  // namespace

// The template is built on the first call and then kept, so the returned reference stays valid for
// later callers. Labels share the id -1 because no code here looks them up. Each spin gets an
// empty text item that touches the right side of its edit: the first edit starts at 54 and is 26
// wide, so its spin starts at 80.
const platform::ui::DialogTemplate& keyframesTemplate() {
    using namespace platform::ui;
    static const DialogTemplate t{
        IDD_KEYFRAMES,
        "Keyframes",
        292,
        146,
        {
            item(IDC_KEYFRAMES_STRIP, ControlKind::Frame, "", {7, 7, 248, 60}, Sunken),
            item(IDC_KEYFRAMES_REMOVE, ControlKind::Icon, "", {262, 25, 24, 24}),
            item(-1, ControlKind::Text, "In-between:", {7, 75, 45, 8}, NoWrap),
            item(IDC_KEYFRAMES_COUNT_1, ControlKind::Edit, "", {54, 73, 26, 11}),
            item(SPIN_IDS[0], ControlKind::Text, "", {80, 73, 8, 11}),
            item(IDC_KEYFRAMES_COUNT_2, ControlKind::Edit, "", {130, 73, 26, 11}),
            item(SPIN_IDS[1], ControlKind::Text, "", {156, 73, 8, 11}),
            item(IDC_KEYFRAMES_COUNT_3, ControlKind::Edit, "", {210, 73, 26, 11}),
            item(SPIN_IDS[2], ControlKind::Text, "", {236, 73, 8, 11}),
            item(-1, ControlKind::Text, "Sound:", {7, 90, 42, 8}, NoWrap),
            item(IDC_KEYFRAMES_SOUND_1, ControlKind::Edit, "", {54, 88, 34, 11}),
            item(IDC_KEYFRAMES_SOUND_2, ControlKind::Edit, "", {130, 88, 34, 11}),
            item(IDC_KEYFRAMES_SOUND_3, ControlKind::Edit, "", {210, 88, 34, 11}),
            item(-1, ControlKind::Text, "Default &Frames:", {7, 107, 62, 8}, NoWrap),
            item(IDC_KEYFRAMES_DEFAULT, ControlKind::Edit, "", {70, 105, 26, 11}),
            item(SPIN_IDS[3], ControlKind::Text, "", {96, 105, 8, 11}),
            item(IDC_KEYFRAMES_EXPORT, ControlKind::PushButton, "", {262, 102, 24, 16}),
            item(IDC_KEYFRAMES_DEFINE, ControlKind::PushButton, "&Define", {7, 125, 40, 14}),
            item(IDC_KEYFRAMES_SELECT_ALL, ControlKind::PushButton, "Select &All", {50, 125, 44, 14}),
            item(IDC_KEYFRAMES_RESET_ALL, ControlKind::PushButton, "<-Re&set All", {97, 125, 48, 14}),
            item(IDC_KEYFRAMES_EDIT, ControlKind::PushButton, "&Edit Frame", {148, 125, 44, 14}),
            item(IDC_KEYFRAMES_PREVIEW, ControlKind::PushButton, "Fast &Preview", {195, 125, 46, 14}),
            item(IDC_KEYFRAMES_RENDER, ControlKind::PushButton, "&Render", {244, 125, 42, 14}),
        }};
    return t;
}

// Strings, the bitmap and the handlers are registered here, while the edits, spins and strip are
// attached later by initDialog.
CKeyframesDlg::CKeyframesDlg(QWidget* parent) : platform::ui::Dialog(keyframesTemplate(), parent) {
    platform::ui::addStrings(KEYFRAMES_STRINGS);
    platform::ui::registerBitmap(IDB_REMOVE_KEYFRAME, removeBitmap);
    // One preview object serves the whole life of the dialog. OnFastPreview and OnRender each set
    // its external view flag before using it, since the other may have left it changed.
    preview_ = std::make_unique<CAnimPreviewDlg>(nullptr, false);
    onCommand(IDC_KEYFRAMES_DEFINE, [this] { OnDefine(); });
    onCommand(ID_KEYFRAMES_DEFINE_COMMAND, [this] { OnDefine(); });
    onCommand(ID_KEYFRAMES_COMMAND_1305, [this] { send(MSG_KEYFRAMES_1144); });
    onCommand(IDC_KEYFRAMES_EDIT, [this] { OnEditFrame(); });
    onCommand(IDC_KEYFRAMES_SELECT_ALL, [this] { OnSelectAll(); });
    onCommand(IDC_KEYFRAMES_RESET_ALL, [this] { OnResetAll(); });
    onCommand(IDC_KEYFRAMES_PREVIEW, [this] { OnFastPreview(); });
    onCommand(IDC_KEYFRAMES_RENDER, [this] { OnRender(); });
    onCommand(IDC_KEYFRAMES_EXPORT, [this] { OnExport(); });
    onMessage(app::controls::STRIP_SELECTED, [this](std::intptr_t first, std::intptr_t last) {
        // Only a single keyframe can be edited, so a selection of 3 to 3 enables the button and 2
        // to 4 disables it. The frame is told the range in both cases.
        if (QWidget* edit = control(IDC_KEYFRAMES_EDIT)) edit->setEnabled(first == last);
        send(MSG_KEYFRAMES_SELECTED, first, last);
        return std::intptr_t{0};
    });
    onMessage(app::controls::STRIP_SCROLLED, [this](std::intptr_t, std::intptr_t) {
        // After scrolling, the same three rows stand for other items, so their values have to be
        // read again.
        RefreshRows();
        return std::intptr_t{0};
    });
    onMessage(platform::ui::CONTROL_NOTIFY_MESSAGE, [this](std::intptr_t, std::intptr_t second) {
        const auto* notice = reinterpret_cast<const platform::ui::ControlDropNotice*>(second);
        // The second message value is a pointer and may be null, so it is tested first. Target and
        // source are both checked, so that a drop on another control, or one coming from another
        // control, removes nothing.
        if (notice && notice->targetId == IDC_KEYFRAMES_REMOVE && notice->payload.controlId == IDC_KEYFRAMES_STRIP)
            send(MSG_KEYFRAMES_REMOVE, notice->payload.first, notice->payload.second);
        return std::intptr_t{0};
    });
}

// Defined here because the header only forward declares the types held by the unique_ptr members,
// and deleting them needs the complete types.
CKeyframesDlg::~CKeyframesDlg() = default;

// Repeated calls are harmless: once the controls are attached, the answer is true without any
// further work.
bool CKeyframesDlg::Create() {
    if (created_) return true;
    created_ = initDialog();
    return created_;
}

bool CKeyframesDlg::initDialog() {
    if (created_) return true;
    for (int k = 0; k < 3; ++k) {
        count_edits_[k] = new CVLIntEdit;
        sound_edits_[k] = new CVLIntEdit;
        // Each edit is bound to its template id with its value range. A failed attach leaves
        // created_ false, so Create answers false as well.
        if (!count_edits_[k]->Attach(static_cast<unsigned>(COUNT_IDS[k]), this, 0, COUNT_MAX, false, false) ||
            !sound_edits_[k]->Attach(static_cast<unsigned>(SOUND_IDS[k]), this, 0, SOUND_MAX, false, false))
            return false;
    }
    default_edit_ = new CVLIntEdit;
    if (!default_edit_->Attach(IDC_KEYFRAMES_DEFAULT, this, 0, COUNT_MAX, false, false)) return false;
    if (!strip_.Attach(IDC_KEYFRAMES_STRIP, this, 3, 0, false, false, true, true, 0, 0, 0, true, false)) return false;
    remove_target_ = std::make_unique<app::controls::CDropBitmapStatic>();
    remove_target_->Create(IDC_KEYFRAMES_REMOVE, this, true);
    remove_target_->SetBitmap(IDB_REMOVE_KEYFRAME);
    if (auto* label = controlAs<QLabel>(IDC_KEYFRAMES_REMOVE)) label->setPixmap(platform::ui::loadBitmap(IDB_REMOVE_KEYFRAME));
    QLineEdit* buddies[4] = {count_edits_[0], count_edits_[1], count_edits_[2], default_edit_};
    writing_ = true;
    // The four spins take the three count edits and the default edit as buddies, in the order of
    // SPIN_IDS, all with the range 0 to 100. The sound edits have no spin.
    for (int i = 0; i < 4; ++i) {
        spins_[i] = new CNotifySpinButton;
        spins_[i]->Create(static_cast<unsigned>(SPIN_IDS[i]), this);
        spins_[i]->SetBuddy(buddies[i]);
        spins_[i]->SetRange(0, COUNT_MAX);
    }
    // Spin and edit are both given default_frames_, so that they start from the same number.
    spins_[3]->SetPos(default_frames_);
    default_edit_->setText(QString::number(default_frames_));
    writing_ = false;
    RefreshRows();
    for (int k = 0; k < 3; ++k) {
        // Typing is connected after the first fill, so filling the rows sends nothing to the
        // frame. The lambda captures k by value, which gives each row's handler its own index.
        QObject::connect(count_edits_[k], &QLineEdit::textChanged, this, [this, k] {
            if (!writing_) CountTyped(k);
        });
        QObject::connect(sound_edits_[k], &QLineEdit::textChanged, this, [this, k] {
            if (!writing_) SoundTyped(k);
        });
    }
    QObject::connect(default_edit_, &QLineEdit::textChanged, this, [this] {
        if (!writing_) DefaultTyped();
    });
    // The tooltips.
    const auto tip = [this](int id, int string_id) {
        if (QWidget* w = control(id)) w->setToolTip(platform::ui::loadString(string_id));
    };
    // The Edit and Select All buttons are missing from this list because setEditing, called below,
    // gives them tooltips that depend on the editing state.
    for (int id : COUNT_IDS) tip(id, 6109);
    tip(IDC_KEYFRAMES_PREVIEW, 6102);
    tip(IDC_KEYFRAMES_REMOVE, 6107);
    tip(IDC_KEYFRAMES_EXPORT, 6106);
    tip(IDC_KEYFRAMES_DEFINE, 6100);
    tip(IDC_KEYFRAMES_RESET_ALL, 6103);
    tip(IDC_KEYFRAMES_DEFAULT, 6108);
    tip(IDC_KEYFRAMES_RENDER, 6101);
    created_ = true;
    setEditing(false);
    return true;
}

void CKeyframesDlg::send(int message, std::intptr_t first, std::intptr_t second) {
    // frame_ is a QPointer, which turns null when the frame object is destroyed. A message sent
    // before setFrame or after that moment is dropped. The main window is handled the same way
    // below.
    if (frame_) platform::ui::sendMessage(frame_.data(), message, first, second);
}

void CKeyframesDlg::sendToMainWindow(int message, std::intptr_t first, std::intptr_t second) {
    if (main_window_) platform::ui::sendMessage(main_window_.data(), message, first, second);
}

QString CKeyframesDlg::buttonText(int id) const {
    auto* button = controlAs<QPushButton>(id);
    return button ? withoutMnemonic(button->text()) : QString();
}

// The captions are the editing state itself. With "Done" on the button OnEditFrame sends
// MSG_KEYFRAMES_END_EDIT, and with "Cancel" OnSelectAll sends MSG_KEYFRAMES_CANCEL_EDIT, so a
// caption changed elsewhere would also change what a click does.
void CKeyframesDlg::setEditing(bool editing) {
    auto* edit = controlAs<QPushButton>(IDC_KEYFRAMES_EDIT);
    auto* select = controlAs<QPushButton>(IDC_KEYFRAMES_SELECT_ALL);
    if (edit) {
        edit->setText(editing ? platform::ui::loadString(STR_DONE_TEXT) : QStringLiteral("&Edit Frame"));
        edit->setToolTip(platform::ui::loadString(editing ? 6111 : 6105));
    }
    if (select) {
        select->setText(editing ? platform::ui::loadString(STR_CANCEL) : QStringLiteral("Select &All"));
        select->setToolTip(platform::ui::loadString(editing ? 6112 : 6104));
    }
}

bool CKeyframesDlg::AddKeyframe(PIX_STORE* thumbnail, const char* name, int count, int sound_index) {
    // A picture the strip refuses leaves the rows as they were. After a success they are read
    // again, since the new item may be one of the three visible ones.
    if (!strip_.AddPicture(thumbnail, name, count, -1, true, sound_index)) return false;
    RefreshRows();
    return true;
}

bool CKeyframesDlg::GetSelectedRange(int* first, int* last) const {
    int a = 0, b = 0;
    // Without a selection both outputs become 0, which is also the answer for a selected first
    // item, so callers must look at the returned bool. Either pointer may be null.
    const bool any = strip_.GetSelectedRange(&a, &b);
    if (first) *first = any ? a : 0;
    if (last) *last = any ? b : 0;
    return any;
}

bool CKeyframesDlg::needRange() {
    int first = 0, last = 0;
    // A range needs two different ends: 2 to 5 passes, while 2 to 2 or no selection brings up the
    // message box.
    if (GetSelectedRange(&first, &last) && first < last) return true;
    platform::ui::messageBox(STR_SELECT_KEYFRAME_RANGE);
    return false;
}

void CKeyframesDlg::setTextQuietly(CVLIntEdit* edit, int value) {
    if (!edit) return;
    // setText emits textChanged before it returns, so the flag has to be up during the call. The
    // earlier value is put back instead of false, which keeps an enclosing quiet section quiet.
    const bool was = writing_;
    writing_ = true;
    edit->setText(QString::number(value));
    writing_ = was;
}

void CKeyframesDlg::RefreshRows() {
    for (int k = 0; k < 3; ++k) {
        const app::controls::CThumbnailBitmap* entry = strip_.GetItem(strip_.firstVisible() + k);
        // The clamp affects the row and not the item: an item holding 150 shows 100 and keeps 150
        // until something is typed or all counts are reset.
        counts_[k] = entry ? std::clamp(entry->value1, 0, COUNT_MAX) : 0;
        sounds_[k] = entry ? std::clamp(entry->value2, 0, SOUND_MAX) : 0;
        setTextQuietly(count_edits_[k], counts_[k]);
        setTextQuietly(sound_edits_[k], sounds_[k]);
    }
}

void CKeyframesDlg::OnDefine() { send(MSG_KEYFRAMES_DEFINE); }

void CKeyframesDlg::OnEditFrame() {
    int first = 0, last = 0;
    // Nothing is sent without a selection. Otherwise the caption decides between starting and
    // ending the edit.
    if (!GetSelectedRange(&first, &last)) return;
    send(buttonText(IDC_KEYFRAMES_EDIT) == platform::ui::loadString(STR_EDIT_FRAME) ? MSG_KEYFRAMES_EDIT
                                                                                    : MSG_KEYFRAMES_END_EDIT);
}

void CKeyframesDlg::OnSelectAll() {
    // While a keyframe is being edited this button means Cancel, so that case is settled before
    // the strip is touched.
    if (buttonText(IDC_KEYFRAMES_SELECT_ALL) == platform::ui::loadString(STR_CANCEL)) {
        send(MSG_KEYFRAMES_CANCEL_EDIT);
        return;
    }
    if (strip_.GetCount() == 0) return;
    strip_.SelectAll(true);
    if (QWidget* edit = control(IDC_KEYFRAMES_EDIT)) edit->setEnabled(false);
}

void CKeyframesDlg::OnResetAll() {
    const int value = std::min(default_frames_, COUNT_MAX);
    // Every item is changed, not just the visible three, and the frame hears of each one. With a
    // default of 10 and four items it gets (0, 10) to (3, 10), and MSG_KEYFRAMES_RESET follows
    // once the rows show the new counts.
    for (int i = 0; i < strip_.GetCount(); ++i) {
        if (app::controls::CThumbnailBitmap* entry = strip_.GetItem(i)) entry->value1 = value;
        send(MSG_KEYFRAMES_SET_COUNT, i, value);
    }
    RefreshRows();
    send(MSG_KEYFRAMES_RESET);
}

void CKeyframesDlg::OnFastPreview() {
    if (!needRange()) return;
    preview_->SetExternalView(false);
    // The view size travels with the message, so it is asked for after the external view flag has
    // been set.
    const QSize size = preview_->GetFrameViewSize();
    sendToMainWindow(MSG_KEYFRAMES_PREVIEW, size.width(), size.height());
    if (takeFailureForDisplay()) return;
    // A check given to setPreviewReady replaces the test for frames. MSG_KEYFRAMES_DISCARD follows
    // whether or not the preview was played.
    const bool ready = preview_ready_ ? preview_ready_() : preview_->HasFrames();
    if (ready) preview_->runModal();
    send(MSG_KEYFRAMES_DISCARD);
}

void CKeyframesDlg::OnRender() {
    if (!needRange()) return;
    preview_->SetExternalView(true);
    // The message carries the address of a member array, so the receiver writes into this dialog
    // and the address is good only while the dialog lives. Both ints are zeroed first so that no
    // result of an earlier render remains.
    render_buffer_[0] = render_buffer_[1] = 0;
    sendToMainWindow(MSG_KEYFRAMES_RENDER, reinterpret_cast<std::intptr_t>(render_buffer_));
    send(MSG_KEYFRAMES_DISCARD);
}

void CKeyframesDlg::OnExport() {
    if (!needRange()) return;
    send(MSG_KEYFRAMES_EXPORT);
}

void CKeyframesDlg::CountTyped(int k) {
    CVLIntEdit* edit = count_edits_[k];
    if (!edit) return;
    // An empty field parses as 0. That equals the clamped value, so the field stays empty while 0
    // is stored and sent. Typing 250 gives 100, which is written back quietly, so this handler is
    // not entered a second time.
    const int typed = edit->text().toInt();
    const int value = std::clamp(typed, 0, COUNT_MAX);
    if (value != typed) setTextQuietly(edit, value);
    counts_[k] = value;
    const int index = strip_.firstVisible() + k;
    // The item is updated before the frame is told, so a receiver that reads the strip finds the
    // new count.
    if (app::controls::CThumbnailBitmap* entry = strip_.GetItem(index)) {
        entry->value1 = value;
        send(MSG_KEYFRAMES_SET_COUNT, index, value);
    }
}

void CKeyframesDlg::SoundTyped(int k) {
    CVLIntEdit* edit = sound_edits_[k];
    if (!edit) return;
    // Parsing as long long lets a number beyond the int range still reach the clamp: 3000000000
    // becomes 9999.
    const long long typed = edit->text().toLongLong();
    const int value = static_cast<int>(std::clamp<long long>(typed, 0, SOUND_MAX));
    if (value != typed) setTextQuietly(edit, value);
    sounds_[k] = value;
    const int index = strip_.firstVisible() + k;
    if (app::controls::CThumbnailBitmap* entry = strip_.GetItem(index)) {
        entry->value2 = value;
        send(MSG_KEYFRAMES_SET_SOUND, index, value);
    }
}

void CKeyframesDlg::DefaultTyped() {
    if (!default_edit_) return;
    const int typed = default_edit_->text().toInt();
    // The new default is only remembered here; existing items keep their counts until OnResetAll
    // applies it.
    default_frames_ = std::clamp(typed, 0, COUNT_MAX);
    if (default_frames_ != typed) setTextQuietly(default_edit_, default_frames_);
}

}  // namespace app::animation
