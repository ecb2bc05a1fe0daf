/*
 * Runs two tool windows that share one stored position: an editor for the timing of an animation's
 * keyframes, and a library sheet. In the editor the strip items hold the in-between counts, and
 * the fields, total and length are worked out from them. A typed count or rate flows from the
 * items to the length through UpdateTotals; a typed length flows back into the items through
 * LengthTyped. Changed counts go to the main frame as messages. The flag writing_ marks text set
 * by code, so the field handlers skip it.
 */
#include "app/dialogs/keyframe_edit_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/animation/anim_preview_dlg.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "app/view/vitrel_view.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_messages.h"
#include "platform/profile.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"
#include "platform/ui/virtual_keys.h"

namespace app::dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;

// Both windows store under the same two keys of this section, so whichever saves last sets the
// place for both.
constexpr const char* SECTION = "ArtsSheet";
constexpr int INBETWEEN_MAX = 32767;

constexpr platform::ui::StringEntry KEYFRAME_STRINGS[] = {
    {STR_KEYFRAME, "Keyframe"},
    {STR_INTERMEDIATE_FRAMES, "Intermediate Frames"},
    {STR_INBETWEEN_LIMIT,
     "In-between Frames\n Could not be set bigger value. Because of 100 In-between frames limitation.\nOK\t"},
};

// The dialog constructed last; the destructor clears it only while it still points to the dialog
// being destroyed.
CKeyframeEditDlg* the_dialog = nullptr;
CArtsSheet* the_sheet = nullptr;

ControlTemplate item(int id, ControlKind kind, const char* text, platform::ui::DialogRect rect,
                     std::uint32_t style = 0) {
    return ControlTemplate{id, kind, text, rect, style};
}

// A value through "%.1f".
float oneDecimal(double value) {
    // Printing and reading back gives exactly the number the length field shows: 52 frames at 15 a
    // second are 3.4667, printed "3.5" and kept as 3.5.
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return std::strtof(text, nullptr);
}

// Without a primary screen the size is 1048576 each way, which lets practically any stored
// position pass the upper checks in artsSheetPosition.
QSize maximisedScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(1 << 20, 1 << 20);
}

}  // namespace

const platform::ui::DialogTemplate& keyframeEditTemplate() {
    using namespace platform::ui;
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The empty Text items with spin ids mark the places for which initDialog creates the
    // spin buttons.
    static const DialogTemplate t{
        IDD_KEYFRAME_EDIT,
        "Effect Keyframe Edit",
        401,
        148,
        {
            item(-1, ControlKind::Text, "Double-click on a keyframe image to edit.", {7, 3, 200, 8}),
            item(-1, ControlKind::GroupBox, "Keyframe Display", {4, 12, 393, 80}),
            item(IDC_KEYFRAME_STRIP, ControlKind::Frame, "", {9, 22, 383, 66}, Sunken),
            item(-1, ControlKind::Text, "In-between       Frames:", {7, 95, 52, 18}),
            item(IDC_INBETWEEN_1, ControlKind::Edit, "", {88, 97, 26, 11}),
            item(IDC_INBETWEEN_SPIN_1, ControlKind::Text, "", {114, 97, 8, 11}),
            item(IDC_INBETWEEN_2, ControlKind::Edit, "", {184, 97, 26, 11}),
            item(IDC_INBETWEEN_SPIN_2, ControlKind::Text, "", {210, 97, 8, 11}),
            item(IDC_INBETWEEN_3, ControlKind::Edit, "", {280, 97, 26, 11}),
            item(IDC_INBETWEEN_SPIN_3, ControlKind::Text, "", {306, 97, 8, 11}),
            item(-1, ControlKind::Text, "Total of", {7, 117, 30, 8}),
            item(IDC_TOTAL, ControlKind::Text, "??", {37, 117, 28, 8}),
            item(-1, ControlKind::Text, "Frames", {66, 117, 30, 8}),
            item(-1, ControlKind::Text, "Length:", {7, 132, 28, 8}),
            item(IDC_LENGTH, ControlKind::Edit, "", {37, 130, 30, 11}),
            item(IDC_LENGTH_SPIN, ControlKind::Text, "", {67, 130, 8, 11}),
            item(-1, ControlKind::Text, "secs.", {78, 132, 22, 8}),
            item(-1, ControlKind::Text, "Frame Rate:", {106, 132, 42, 8}),
            item(IDC_RATE, ControlKind::Edit, "", {150, 130, 24, 11}),
            item(IDC_RATE_SPIN, ControlKind::Text, "", {174, 130, 8, 11}),
            item(-1, ControlKind::Text, "f.p.s.", {185, 132, 22, 8}),
            item(IDC_LOOP_ANIMATION, ControlKind::CheckBox, "Loop Animation", {216, 131, 70, 10}),
            item(-1, ControlKind::Text, "Pause:", {292, 132, 26, 8}),
            item(IDC_PAUSE_LOOP, ControlKind::Edit, "", {320, 130, 24, 11}),
            item(IDC_PAUSE_LOOP_SPIN, ControlKind::Text, "", {344, 130, 8, 11}),
            item(-1, ControlKind::Text, "secs.", {355, 132, 22, 8}),
        }};
    return t;
}

// On a 1920 x 1040 screen a 320 x 240 window gets the default (800, 400). A window 200 wider than
// the screen gives x = -100, which becomes 100. The stored coordinates are checked one by one and
// against the upper edge only: a stored x of 2500 falls back to 800 while y is kept, and a
// negative stored value passes.
QPoint artsSheetPosition(platform::Profile* profile, QSize size) {
    const QSize screen = maximisedScreen();
    int x = (screen.width() - size.width()) / 2;
    int y = (screen.height() - size.height()) / 2;
    if (x < 0) x = 100;
    if (y < 0) y = 70;
    if (!profile) return QPoint(x, y);
    int px = profile->readInt(SECTION, "PositionX", x);
    int py = profile->readInt(SECTION, "PositionY", y);
    if (px > screen.width()) px = x;
    if (py > screen.height()) py = y;
    return QPoint(px, py);
}

void saveArtsSheetPosition(platform::Profile* profile, const QWidget* window) {
    // For a top-level window x() and y() include the frame, as move() does, so saving and
    // restoring does not shift the window by the title bar.
    if (!profile || !window) return;
    profile->writeInt(SECTION, "PositionX", window->x());
    profile->writeInt(SECTION, "PositionY", window->y());
}

// Returning false leaves the key to the caller's normal handling, which is also how Escape reaches
// the dialog when there is no view. With arrows_only, Escape is still taken and given to
// HandleToolKey, but not posted.
bool forwardToolKey(app::view::CVitrelView* view, QKeyEvent* event, bool arrows_only) {
    const int vk = platform::ui::virtualKeyOf(*event);
    const bool modifier = vk == 16 || vk == 17 || vk == 18;
    const bool arrow = vk >= 37 && vk <= 40;
    const bool escape = vk == 27;
    if (!modifier && !arrow && !escape) return false;
    if (!view) return false;
    // The tool keys react to presses only, while the posted copy below is made for presses and
    // releases alike.
    if (event->type() == QEvent::KeyPress) view->HandleToolKey(vk);
    if (arrow || (escape && !arrows_only)) {
        // postEvent takes ownership and deletes the event later, so it needs a heap copy; the
        // original belongs to Qt and ends with this delivery.
        auto* copy = new QKeyEvent(event->type(), event->key(), event->modifiers(), event->text());
        QCoreApplication::postEvent(view, copy);
    }
    return true;
}

// ----- CKeyframeEditDlg

CKeyframeEditDlg::CKeyframeEditDlg(QWidget* parent) : platform::ui::Dialog(keyframeEditTemplate(), parent) {
    // Registered before initDialog runs, because that loads the caption prefix and the tool tips
    // from these strings.
    platform::ui::addStrings(KEYFRAME_STRINGS);
    setWindowFlags(Qt::Tool);
    the_dialog = this;
    // Made without a parent, so the unique_ptr is the sole owner of the player.
    preview_ = std::make_unique<app::animation::CAnimPreviewDlg>(nullptr, false);
    // After a scroll the three fields stand for other keyframes and have to be read anew from the
    // items.
    onMessage(app::controls::STRIP_SCROLLED, [this](std::intptr_t, std::intptr_t) {
        refreshInbetweenFields();
        return std::intptr_t{0};
    });
    onMessage(app::controls::STRIP_DOUBLE, [this](std::intptr_t, std::intptr_t) {
        platform::ui::runAbsorbingUserException([this] { keyframeDoubleClicked(); });
        return std::intptr_t{0};
    });
    onMessage(app::controls::STRIP_SELECTED, [](std::intptr_t, std::intptr_t) { return std::intptr_t{0}; });
    onCommand(IDC_LOOP_ANIMATION, [this] { LoopClicked(); });
    // The dialog filters its own events, so eventFilter sees a key before the dialog's normal
    // handling, including keys that a child control ignored and Qt passed up.
    installEventFilter(this);
}

CKeyframeEditDlg::~CKeyframeEditDlg() {
    // A dialog created later keeps its registration. The session gets the same check below, so it
    // is not left holding a pointer to this destroyed dialog and another listener in the role is
    // not removed.
    if (the_dialog == this) the_dialog = nullptr;
    if (theSession && theSession->viewChangeListener(CHANGE_LISTENER_ROLE::KEYFRAME_EDITOR) == this)
        theSession->setChangeListener(CHANGE_LISTENER_ROLE::KEYFRAME_EDITOR, nullptr);
}

CKeyframeEditDlg* CKeyframeEditDlg::instance() { return the_dialog; }

bool CKeyframeEditDlg::Create() {
    // A failed initDialog leaves created_ false, so failure is reported and not remembered as
    // success.
    if (created_) return true;
    created_ = initDialog();
    return created_;
}

bool CKeyframeEditDlg::initDialog() {
    // Create and the dialog base can both lead here; the check keeps the controls from being made
    // and connected twice.
    if (created_) return true;
    // 1.
    for (unsigned& count : inbetween_) count = 10;
    // 2. The numeric fields.
    const int ids[3] = {IDC_INBETWEEN_1, IDC_INBETWEEN_2, IDC_INBETWEEN_3};
    for (int k = 0; k < 3; ++k) {
        inbetween_edits_[k] = new CVLIntEdit;
        if (!inbetween_edits_[k]->Attach(static_cast<unsigned>(ids[k]), this, 0, INBETWEEN_MAX, false, false))
            return false;
        inbetween_edits_[k]->setToolTip(platform::ui::loadString(STR_INTERMEDIATE_FRAMES));
    }
    rate_edit_ = new CVLIntEdit;
    pause_edit_ = new CVLIntEdit;
    length_edit_ = new CVLFloatEdit;
    if (!rate_edit_->Attach(IDC_RATE, this, 1, 30, false, false)) return false;
    if (!pause_edit_->Attach(IDC_PAUSE_LOOP, this, 0, 90, false, false)) return false;
    if (!length_edit_->Attach(IDC_LENGTH, this, 0.0f, 360.0f, false, 2)) return false;
    // 3. The strip.
    if (!strip_.Attach(IDC_KEYFRAME_STRIP, this, 4, 0, false, false, true, true, 0, 0, 0, true, false)) return false;
    const std::string prefix = platform::ui::loadString(STR_KEYFRAME).toStdString() + " ";
    strip_.SetCaptionPrefix(prefix.c_str());
    // 4. The spins.
    const int spin_ids[6] = {IDC_INBETWEEN_SPIN_1, IDC_INBETWEEN_SPIN_2, IDC_INBETWEEN_SPIN_3,
                             IDC_LENGTH_SPIN,      IDC_RATE_SPIN,        IDC_PAUSE_LOOP_SPIN};
    // The length spin has no buddy because it steps by tenths: its delta goes to LengthSpun, which
    // writes the text itself.
    QLineEdit* buddies[6] = {inbetween_edits_[0], inbetween_edits_[1], inbetween_edits_[2], nullptr, rate_edit_,
                             pause_edit_};
    writing_ = true;
    for (int i = 0; i < 6; ++i) {
        spins_[i] = new CNotifySpinButton;
        spins_[i]->Create(static_cast<unsigned>(spin_ids[i]), this);
        spins_[i]->SetBuddy(buddies[i]);
    }
    for (int i = 0; i < 3; ++i) {
        spins_[i]->SetRange(0, INBETWEEN_MAX);
        spins_[i]->SetPos(10);
    }
    spins_[3]->SetRange(0, 360);
    spins_[3]->m_onDelta = [this](int delta) { LengthSpun(delta); };
    spins_[4]->SetRange(1, 30);
    spins_[4]->SetPos(frame_rate_);
    spins_[5]->SetRange(0, 90);
    spins_[5]->SetPos(pause_);
    exchangeOut();
    // The handlers are connected after this first fill, so the starting values run none of them
    // and send no messages.
    writing_ = false;
    // The fields' changes.
    for (int k = 0; k < 3; ++k)
        QObject::connect(inbetween_edits_[k], &QLineEdit::textChanged, this, [this, k] {
            if (!writing_) InbetweenTyped(k);
        });
    // textChanged also fires for text set by code, so a change made through a spin button counts
    // as well; writing_ sorts out the dialog's own writes.
    QObject::connect(rate_edit_, &QLineEdit::textChanged, this, [this] {
        if (!writing_) RateTyped();
    });
    // textEdited fires for the user's typing but not for setText, so code that changes the length,
    // such as LengthSpun and SetLength, calls LengthTyped itself.
    QObject::connect(length_edit_, &QLineEdit::textEdited, this, [this] {
        if (!writing_) LengthTyped();
    });
    QObject::connect(pause_edit_, &QLineEdit::textChanged, this, [this] {
        if (!writing_) PauseTyped();
    });
    // 5.
    pause_edit_->setEnabled(loop_ != 0);
    spins_[5]->setEnabled(loop_ != 0);
    // EnableStrip may have been called before the strip had a widget; the remembered state is
    // applied here.
    if (strip_.widget()) strip_.widget()->setEnabled(strip_enabled_);
    EnableInbetweenFields(true);
    // 6.
    move(artsSheetPosition(profile_, size()));
    if (theSession) theSession->setChangeListener(CHANGE_LISTENER_ROLE::KEYFRAME_EDITOR, this);
    created_ = true;
    return true;
}

// Writes the whole stored state into the controls, so inbetween_, length_ and total_ must be
// current before the call. The null checks allow calls before the controls exist.
void CKeyframeEditDlg::exchangeOut() {
    const bool was = writing_;
    writing_ = true;
    for (int k = 0; k < 3; ++k)
        if (inbetween_edits_[k]) inbetween_edits_[k]->setText(QString::number(static_cast<int>(inbetween_[k])));
    if (rate_edit_) rate_edit_->setText(QString::number(frame_rate_));
    if (pause_edit_) pause_edit_->setText(QString::number(pause_));
    writeLength(length_);
    if (auto* box = controlAs<QCheckBox>(IDC_LOOP_ANIMATION)) box->setChecked(loop_ != 0);
    if (auto* label = controlAs<QLabel>(IDC_TOTAL)) label->setText(QString::asprintf(" %d", total_));
    // Puts back the value found and not false, so a nested call, such as writeLength inside
    // exchangeOut, does not end its caller's guard early.
    writing_ = was;
}

void CKeyframeEditDlg::writeLength(float value) {
    if (!length_edit_) return;
    const bool was = writing_;
    writing_ = true;
    length_edit_->setText(QString::asprintf("%.1f", value));
    writing_ = was;
}

void CKeyframeEditDlg::send(int message, std::intptr_t first, std::intptr_t second) {
    // main_frame_ is a QPointer and turns null when the frame is destroyed; messages are then
    // dropped.
    if (main_frame_) platform::ui::sendMessage(main_frame_.data(), message, first, second);
}

void CKeyframeEditDlg::SavePosition() { saveArtsSheetPosition(profile_, this); }

void CKeyframeEditDlg::EnableStrip(bool enable) {
    strip_enabled_ = enable;
    if (strip_.widget()) strip_.widget()->setEnabled(enable);
}

void CKeyframeEditDlg::ClearKeyframes() { strip_.RemoveAll(); }

bool CKeyframeEditDlg::AddKeyframe(PIX_STORE* thumbnail, const char* name, int inbetween, int sound_index) {
    // A negative count stands for the default of 10. The refresh that follows recounts the total
    // but leaves the length as it is.
    if (!strip_.AddPicture(thumbnail, name, inbetween < 0 ? 10 : inbetween, -1, true, sound_index)) return false;
    refreshInbetweenFields();
    return true;
}

bool CKeyframeEditDlg::ReplaceKeyframe(PIX_STORE* thumbnail, const char* name) {
    // Items are matched by name, not by position.
    const int index = strip_.FindItem(name);
    if (index < 0) {
        // A keyframe the strip does not show comes in with 10 frames after it.
        const bool added = strip_.AddPicture(thumbnail, name, 10, -1, true, 0);
        refreshInbetweenFields();
        return added;
    }
    // The item takes the new picture in its place, keeping its count, sound
    // and selection.
    app::controls::CThumbnailBitmap* item = strip_.GetItem(index);
    // The new picture is made at the old item's size, so the strip's cells keep their dimensions.
    const QSize size = item->GetSize();
    // The OR sets the top byte to 255, which in Qt's QRgb layout is full opacity.
    app::controls::CThumbnailBitmap fresh(thumbnail, size.width(), size.height(), strip_.background | 0xFF000000u,
                                          false, true, name);
    // These must be carried over before the assignment below, which overwrites the old item as a
    // whole.
    fresh.name = item->name;
    fresh.selected = item->selected;
    fresh.value1 = item->value1;
    fresh.value2 = item->value2;
    *item = fresh;
    // The item was changed directly and not through a strip method, so the repaint is requested
    // here.
    if (strip_.widget()) strip_.widget()->update();
    refreshInbetweenFields();
    return true;
}

bool CKeyframeEditDlg::RemoveKeyframe(int index) { return strip_.RemoveItem(index); }

app::controls::CThumbnailBitmap* CKeyframeEditDlg::GetKeyframe(int index) const { return strip_.GetItem(index); }

int CKeyframeEditDlg::GetKeyframeCount() const { return strip_.GetCount(); }

void CKeyframeEditDlg::ScrollToStart() { strip_.ScrollToStart(); }

void CKeyframeEditDlg::refreshInbetweenFields() {
    const int count = strip_.GetCount();
    // With an empty strip the fields keep their last text.
    if (count == 0) return;
    // The fields show the items; writing them is no typing.
    const bool was = writing_;
    writing_ = true;
    for (int k = 0; k < 3; ++k) {
        // Field k shows item firstVisible() + k. With 4 items and the strip scrolled to item 2,
        // the fields show items 2 and 3, and the third shows 0. The clamp affects the field, not
        // the item's own count.
        const app::controls::CThumbnailBitmap* item = strip_.GetItem(strip_.firstVisible() + k);
        const int value = item ? std::clamp(item->value1, 0, INBETWEEN_MAX) : 0;
        inbetween_[k] = static_cast<unsigned>(value);
        if (inbetween_edits_[k]) inbetween_edits_[k]->setText(QString::number(value));
        UpdateTotals(false);
    }
    writing_ = was;
}

// Three keyframes with 10 in-betweens each give 3 + 10 + 10 = 23 frames; at 15 a second that is
// 1.533, kept as 1.5, and each fraction is 11 / 23. The last item's count is outside the total but
// gets a fraction too, so a typed length scales it along.
void CKeyframeEditDlg::UpdateTotals(bool recompute_length) {
    const int count = strip_.GetCount();
    // Summed in 64 bits and then capped, so large counts cannot overflow the int total.
    long long sum = count;
    for (int i = 0; i + 1 < count; ++i) sum += strip_.GetItem(i)->value1;
    total_ = static_cast<int>(std::min<long long>(sum, 2147483647));
    if (auto* label = controlAs<QLabel>(IDC_TOTAL)) label->setText(QString::asprintf(" %d", total_));
    if (!recompute_length) return;
    // The divisor cannot be zero: frame_rate_ starts at 15 and RateTyped clamps it to 1..30.
    length_ = oneDecimal(static_cast<double>(total_) / frame_rate_);
    exchangeOut();
    fractions_.clear();
    if (total_ <= 0) return;
    for (int i = 0; i < count; ++i)
        fractions_.push_back(static_cast<float>(strip_.GetItem(i)->value1 + 1) / static_cast<float>(total_));
}

void CKeyframeEditDlg::EnableInbetweenFields(bool enable) {
    for (CVLIntEdit* edit : inbetween_edits_)
        if (edit) edit->setEnabled(enable);
}

bool CKeyframeEditDlg::GetSelectedRange(int* first, int* last) const {
    int a = 0, b = 0;
    const bool any = strip_.GetSelectedRange(&a, &b);
    // Without a selection both outputs are 0, the same as for a selected first keyframe, so the
    // caller has to look at the result. Either pointer may be null.
    if (first) *first = any ? a : 0;
    if (last) *last = any ? b : 0;
    return any;
}

void CKeyframeEditDlg::SelectKeyframe(int index) { strip_.SelectItem(index); }

void CKeyframeEditDlg::SetupPreview(const std::vector<QImage>* frames) {
    // Rate, pause and looping are handed over as they are now; the field handlers do not pass
    // later changes to the player.
    preview_->SetParameters(0, 0, 0, frame_rate_, pause_, loop_ ? 2 : 1, nullptr);
    preview_->SetFrames(frames, 0);
}

QSize CKeyframeEditDlg::GetPreviewSize() const { return preview_->GetFrameViewSize(); }

void CKeyframeEditDlg::InbetweenTyped(int k) {
    CVLIntEdit* edit = inbetween_edits_[k];
    if (!edit) return;
    // Set unless a length is being applied, so that a count changed during a rescale does not
    // compute a new length over the typed one.
    inbetween_changing_ = !length_changing_;
    // toInt gives 0 for empty or unreadable text, so a cleared field counts as no in-betweens.
    const int value = std::clamp(edit->text().toInt(), 0, INBETWEEN_MAX);
    inbetween_[k] = static_cast<unsigned>(value);
    const int index = strip_.firstVisible() + k;
    // The item has to be updated before UpdateTotals, which sums the items and not the fields. A
    // field with no keyframe behind it sends nothing.
    if (app::controls::CThumbnailBitmap* item = strip_.GetItem(index)) {
        item->value1 = value;
        send(MSG_SET_INBETWEEN, index, value);
    }
    UpdateTotals(inbetween_changing_ != 0);
    inbetween_changing_ = 0;
}

void CKeyframeEditDlg::RateTyped() {
    if (!rate_edit_) return;
    // An emptied field reads as 0 and becomes 1. UpdateTotals then writes the clamped rate back
    // into the field.
    frame_rate_ = std::clamp(rate_edit_->text().toInt(), 1, 30);
    UpdateTotals(true);
    // The shortest length leaves one frame for each keyframe: 5 items at 12 a second are 0.4167
    // seconds, rounded to 0.4. Until a rate is typed the minimum stays 0.
    length_min_ = std::round(static_cast<float>(strip_.GetCount()) / frame_rate_ * 10.0f) / 10.0f;
    length_edit_->m_fMin = length_min_;
    length_edit_->m_fMax = 360.0f;
}

void CKeyframeEditDlg::LengthTyped() {
    if (!length_edit_) return;
    // 1.
    const float old = length_;
    float value = length_edit_->text().toFloat();
    // The clamped tenth goes into length_, while the field keeps the text as typed unless the
    // length is refused below.
    value = std::clamp(oneDecimal(value), length_min_, 360.0f);
    length_changing_ = !inbetween_changing_;
    length_value_ = value;
    length_ = value;
    // 2. Every count computed before any is stored.
    const int count = strip_.GetCount();
    const double wanted = static_cast<double>(frame_rate_) * value;
    bool stopped = false;
    // A length of 0 is possible while the minimum is 0; it asks for no frames, so no count is
    // changed and nothing is sent.
    if (count > 0 && wanted > 0.0) {
        // Fractions made from the new length reproduce the present counts: 10 in-betweens with 45
        // frames wanted give 11 / 45, then 11 + 0.51 - 1 = 10.51, cut to 10. This first length
        // therefore only sets the proportions for later ones.
        if (fractions_.empty()) {
            for (int i = 0; i < count; ++i)
                fractions_.push_back(static_cast<float>((strip_.GetItem(i)->value1 + 1) / wanted));
        }
        std::vector<int> counts;
        for (int i = 0; i < count && !stopped; ++i) {
            // The fractions are not rebuilt from the rescaled counts, so repeated length changes
            // start from the same proportions and rounding errors do not add up. The index check
            // covers a strip that has grown since they were made.
            const double fraction = i < static_cast<int>(fractions_.size()) ? fractions_[static_cast<std::size_t>(i)] : 0;
            // The 1 taken off is the keyframe's own frame, and 0.51 makes the cut round to
            // nearest. With 11 / 23 and 3.0 seconds at 15 a second: 45 x 0.4783 = 21.52, then
            // 21.03, cut to 21. A very small share goes below zero and is raised to 0 when stored.
            const double n = wanted * fraction + 0.51 - 1;
            if (n > 2147483648.0) {
                stopped = true;
                const char* text = platform::ui::findString(STR_INBETWEEN_LIMIT);
                if (theSession && theSession->viewMessageService())
                    theSession->viewMessageService()->showMessage(text ? text : "");
            } else {
                counts.push_back(static_cast<int>(std::trunc(std::max(n, 0.0))));
            }
        }
        if (!stopped) {
            // Reached only when the loop ran to its end, so counts has one entry for each item.
            // The refresh below reads the items and must follow.
            for (int i = 0; i < count; ++i) strip_.GetItem(i)->value1 = counts[static_cast<std::size_t>(i)];
            refreshInbetweenFields();
            // The visible keyframes' counts go to the main frame, as typed
            // ones do; the others' do not.
            for (int k = 0; k < 3; ++k) {
                const int index = strip_.firstVisible() + k;
                if (const app::controls::CThumbnailBitmap* item = strip_.GetItem(index))
                    send(MSG_SET_INBETWEEN, index, std::clamp(item->value1, 0, INBETWEEN_MAX));
            }
            send(MSG_INBETWEENS_RESCALED);
        }
    }
    // 3.
    if (stopped) {
        // A refused length goes back to the previous one; if that is the same value, to the
        // starting 3.5.
        length_ = value != old ? old : start_length_;
        writeLength(length_);
    }
    // 4.
    length_changing_ = 0;
    length_value_ = length_;
}

void CKeyframeEditDlg::PauseTyped() {
    // Only stored here; the player receives it with the next SetupPreview.
    if (pause_edit_) pause_ = std::clamp(pause_edit_->text().toInt(), 0, 90);
}

void CKeyframeEditDlg::LoopClicked() {
    // The state is flipped in loop_ and the box is then set to match, so a direct call without a
    // click keeps both in step.
    loop_ = !loop_;
    if (pause_edit_) pause_edit_->setEnabled(loop_ != 0);
    if (spins_[5]) spins_[5]->setEnabled(loop_ != 0);
    if (auto* box = controlAs<QCheckBox>(IDC_LOOP_ANIMATION)) box->setChecked(loop_ != 0);
}

void CKeyframeEditDlg::LengthSpun(int delta) {
    if (!length_edit_) return;
    // One step is a tenth of a second: 3.5 with a delta of -1 becomes 3.4.
    const float value = std::clamp(length_edit_->text().toFloat() + delta * 0.1f, 0.0f, 360.0f);
    writeLength(value);
    LengthTyped();
}

void CKeyframeEditDlg::SetInbetweenCounts(const int* values, int count) {
    // Surplus values are ignored, and items past the given count keep theirs. Values are stored
    // and sent unclamped, so the caller has to keep them in range.
    for (int i = 0; i < count && i < strip_.GetCount(); ++i) {
        strip_.GetItem(i)->value1 = values[i];
        send(MSG_SET_INBETWEEN, i, values[i]);
    }
    // Has to come before exchangeOut, which writes the fields from inbetween_ and would otherwise
    // put the old counts back.
    refreshInbetweenFields();
    UpdateTotals(false);
    length_ = oneDecimal(static_cast<double>(total_) / frame_rate_);
    exchangeOut();
}

void CKeyframeEditDlg::SetLength(float seconds) {
    length_value_ = seconds;
    // LengthTyped reads its value from the field and takes length_ as the previous length, so both
    // already hold the new one. Before the controls exist only the stored length changes.
    length_ = std::round(seconds * 10.0f) / 10.0f;
    exchangeOut();
    LengthTyped();
}

bool CKeyframeEditDlg::atNewestCheckpoint() const {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    // No session or no picture counts as being at the newest checkpoint, so PlayPreview then has
    // no edit to end.
    return !picture || picture->isAtLatestCkpt();
}

void CKeyframeEditDlg::keyframeDoubleClicked() {
    int first = 0, last = 0;
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    // The range is read before any message goes out, because ending the edit can change the
    // selection; the clicked item is restored from last.
    if (!GetSelectedRange(&first, &last) || !picture) return;
    if (!picture->isAtLatestCkpt()) {
        send(MSG_END_KEYFRAME_EDIT);
        int now_first = 0, now_last = 0;
        if (GetSelectedRange(&now_first, &now_last)) strip_.DeselectItem(now_first);
        strip_.SelectItem(last);
    }
    // Checked again because the edit may not have ended; in that case no new one is started. This
    // relies on the message having been handled when send returns.
    if (picture->isAtLatestCkpt()) send(MSG_EDIT_KEYFRAME);
}

void CKeyframeEditDlg::PlayPreview() {
    if (strip_.GetCount() > 0) strip_.SelectAll(true);
    if (!atNewestCheckpoint()) {
        send(MSG_END_KEYFRAME_EDIT);
        if (host_.hide_active_child) host_.hide_active_child();
    }
    // The frame size is read before rendering because it travels with the request. The player must
    // have its frames, which SetupPreview hands over, before runModal.
    preview_->SetExternalView(false);
    const QSize size = preview_->GetFrameViewSize();
    send(MSG_RENDER_PREVIEW, size.width(), size.height());
    // Without the callback, or when it reports failure, the player is not opened; the discard
    // message follows in either case.
    if (host_.previewing && host_.previewing()) preview_->runModal();
    send(MSG_DISCARD_PREVIEW);
}

void CKeyframeEditDlg::OnCancel() {
    if (isVisible()) hide();
    else show();
}

void CKeyframeEditDlg::noteChange(CHANGE_CODE code) {
    if (code == change_code("PICc")) send(MSG_KEYFRAME_WINDOW_CHANGED);
}

bool CKeyframeEditDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        app::view::CVitrelView* view = host_.active_view ? host_.active_view() : nullptr;
        if (forwardToolKey(view, key, false)) {
            // A taken Ctrl, pressed or released, also moves the focus to the main frame.
            if (platform::ui::virtualKeyOf(*key) == 17 && host_.focus_main_frame) host_.focus_main_frame();
            return true;
        }
        // Keys that forwardToolKey did not take are offered to the view on a press, but still go
        // on to the dialog, so typing into the fields keeps working.
        if (view && event->type() == QEvent::KeyPress) view->HandleToolKey(platform::ui::virtualKeyOf(*key));
    }
    return platform::ui::Dialog::eventFilter(watched, event);
}

// ----- CArtsSheet

CArtsSheet::CArtsSheet(QWidget* parent) : QWidget(parent, Qt::Tool) {
    the_sheet = this;
    setWindowTitle(QStringLiteral("Library"));
    resize(320, 240);
}

CArtsSheet* CArtsSheet::instance() { return the_sheet; }

void CArtsSheet::saveState() { saveArtsSheetPosition(profile_, this); }

void CArtsSheet::showEvent(QShowEvent* event) {
    // The stored position is applied on the first show only, so hiding and showing again leaves
    // the sheet where the user moved it. The profile has to be set before that.
    if (!placed_) {
        placed_ = true;
        move(artsSheetPosition(profile_, size()));
    }
    QWidget::showEvent(event);
}

void CArtsSheet::closeEvent(QCloseEvent* event) {
    saveState();
    // Ignoring the event keeps Qt from closing the window; the sheet is hidden and can be shown
    // again with its state.
    event->ignore();
    hide();
}

bool CArtsSheet::event(QEvent* event) {
    // An empty std::function throws when called, so active_view_ is tested first; keys then take
    // QWidget's normal path.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && active_view_) {
        if (forwardToolKey(active_view_(), static_cast<QKeyEvent*>(event), true)) return true;
    }
    return QWidget::event(event);
}

}  // namespace app::dialogs
