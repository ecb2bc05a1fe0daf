/*
 * Builds the Color Spread and Erase dialogs on the shared effect dialog and carries their settings
 * to a paint operation. Color Spread keeps its own copies of the angle, depth, type and two
 * colours, and its edits, type combo and swatches all end in UpdateParams, which writes the whole
 * set at once. Erase records a choice as pending and hands it over at Apply or OK, opening and
 * closing the picture's partial replay as the mode requires. Both tolerate an operation of another
 * class: the cast gives null and their own writes to it are skipped.
 */
#include "app/effect_dialogs/spread_erase_dlgs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <algorithm>

#include "app/controls/spin_unit.h"
#include "app/effect_dialogs/swatch_support.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/paint/color_spread_op.h"
#include "engine/paint/erase_op.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using S = CColorSpreadDlg;
using E = CEraseDlg;

// The opacity row and the buttons at y.
void addTail(DialogTemplate& t, int y) {
    // Offsets are relative to y: the 8-high labels sit 2 below the 12-high edit's top, which
    // centres them on it.
    t.controls.push_back({-1, ControlKind::Text, "&Opacity:", {7, y + 2, 32, 8}, 0});
    t.controls.push_back({CEffectDlg::ID_OPACITY_EDIT, ControlKind::Edit, "", {42, y, 24, 12}, 0});
    t.controls.push_back({CEffectDlg::ID_OPACITY_SLIDER, ControlKind::Frame, "", {70, y + 1, 88, 9}, 0});
    t.controls.push_back({-1, ControlKind::Text, "%", {161, y + 2, 10, 8}, 0});
    t.controls.push_back({CEffectDlg::ID_APPLY, ControlKind::PushButton, "&Apply", {110, y + 20, 45, 14}, 0});
    t.controls.push_back(
        {platform::ui::ID_OK, ControlKind::PushButton, "OK", {159, y + 20, 45, 14}, platform::ui::Default});
    t.controls.push_back({platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {208, y + 20, 45, 14}, 0});
    // The tail sets the dialog's size, so it must be given the row below the last control. With y
    // = 62 the buttons run from 82 to 96 and the height is 102, which leaves a margin of 6.
    t.width = 260;
    t.height = y + 40;
}

DialogTemplate colorSpreadTemplate() {
    // Width and height stay 0 here until addTail fills them in. The depth row, the lowest one,
    // ends at 57, so the tail can start at 62.
    DialogTemplate t{S::TEMPLATE_ID, "Color Spread", 0, 0,
                     {
                         {-1, ControlKind::Text, "&Type:", {7, 9, 30, 8}, 0},
                         {S::ID_TYPE, ControlKind::ComboBox, "", {40, 7, 90, 80}, 0},
                         {-1, ControlKind::GroupBox, "Colors:", {140, 2, 113, 34}, 0},
                         {-1, ControlKind::Text, "&Start", {146, 16, 22, 8}, 0},
                         {S::ID_START, ControlKind::Frame, "", {170, 13, 24, 14}, platform::ui::Sunken},
                         {-1, ControlKind::Text, "&End", {198, 16, 18, 8}, 0},
                         {S::ID_END, ControlKind::Frame, "", {218, 13, 24, 14}, platform::ui::Sunken},
                         {-1, ControlKind::Text, "An&gle:", {7, 29, 30, 8}, 0},
                         {S::ID_ANGLE, ControlKind::Edit, "", {40, 27, 28, 12}, 0},
                         {S::ID_ANGLE_SPIN, ControlKind::Text, "", {68, 27, 10, 12}, 0},
                         {1213, ControlKind::Text, "o", {80, 27, 6, 8}, 0},
                         {S::ID_DIAL, ControlKind::Text, "Angle Wheel", {92, 22, 30, 30}, 0},
                         {-1, ControlKind::Text, "&Depth:", {7, 47, 30, 8}, 0},
                         {S::ID_DEPTH, ControlKind::Edit, "", {40, 45, 28, 12}, 0},
                         {S::ID_DEPTH_SPIN, ControlKind::Text, "", {68, 45, 10, 12}, 0},
                         {-1, ControlKind::Text, "Pixels", {140, 47, 30, 8}, 0},
                     }};
    addTail(t, 62);
    return t;
}

DialogTemplate eraseTemplate() {
    // Each radio is centred on its picture button: the first button spans 7 to 31 and its radio 14
    // to 24, both with their middle at 19.
    DialogTemplate t{E::TEMPLATE_ID, "Erase", 0, 0,
                     {
                         {E::ID_ORIGINAL_BUTTON, ControlKind::PushButton, "", {7, 7, 28, 24}, platform::ui::BitmapButton},
                         {E::ID_ORIGINAL, ControlKind::RadioButton, "Erase to the Original &Picture", {40, 14, 160, 10}, 0},
                         {E::ID_INSIDE_BUTTON, ControlKind::PushButton, "", {7, 35, 28, 24}, platform::ui::BitmapButton},
                         {E::ID_INSIDE, ControlKind::RadioButton, "Erase &Inside Lens Only ", {40, 42, 160, 10}, 0},
                     }};
    addTail(t, 66);
    return t;
}

}  // namespace

void addSpreadEraseTemplates(std::map<int, DialogTemplate>& templates) {
    // Assigning through the index replaces a template already stored under the same id.
    templates[S::TEMPLATE_ID] = colorSpreadTemplate();
    templates[E::TEMPLATE_ID] = eraseTemplate();
}

// ---------------------------------------------------------------------------
// CColorSpreadDlg

CColorSpreadDlg::CColorSpreadDlg(BRED_OP* op, QWidget* parent, bool apply_allowed)
    : CEffectDlg(op, TEMPLATE_ID, parent, 0, 0, apply_allowed, nullptr, nullptr),
      spread_(dynamic_cast<COLOR_SPREAD_OP*>(op)) {
    COLOR* start = nullptr;
    COLOR* end = nullptr;
    // Within a picture file the colours come from the operation. If the cast failed both pointers
    // stay null, and copyColour turns each null into a default RGB_COLOR, so start_ and end_ are
    // never null afterwards.
    if (inPictureFile() && spread_) spread_->viewColors(&start, &end);
    if (!inPictureFile()) {
        start = sessionColour(false, ColourFailure::EndCommand);
        end = sessionColour(true, ColourFailure::EndCommand);
    }
    start_ = copyColour(start, ColourFailure::EndCommand);
    end_ = copyColour(end, ColourFailure::EndCommand);
    if (spread_) {
        angle_ = spread_->viewAngle();
        depth_ = spread_->viewDepth();
        const int code = spread_->viewType();
        // The combo index is the code less 701, so 705 gives index 4. Code 701 and codes outside
        // the range both end as index 0, and the writeParams call in initDialog then stores 701 in
        // the operation.
        type_index_ = code >= 702 && code <= 706 ? code - FIRST_TYPE : 0;
    }
    // Angles above 180 are turned back by one full circle before the clamp: 270 becomes -90 and
    // 360 becomes 0. Only one turn is taken off, so 600 becomes 240 and is then clamped to 180.
    angle_ = std::clamp(angle_ > 180 ? angle_ - 360 : angle_, -180, 180);
    depth_ = std::clamp(depth_, 1, 100);
    // Starting with equal indexes keeps OnType from reporting a type change until the user picks a
    // type other than the one shown at opening.
    previous_index_ = type_index_;
}

// The operation copies the colours it is given.
CColorSpreadDlg::~CColorSpreadDlg() = default;

bool CColorSpreadDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    loading_ = true;
    // The item order is part of the contract with the operation, because the index plus FIRST_TYPE
    // is the code written. A combo that already has items is left as it is, so the names are not
    // added twice.
    if (auto* type = controlAs<QComboBox>(ID_TYPE); type && type->count() == 0)
        type->addItems({"Linear", "Circular", "Elliptical", "Rectangular", "Square", "Contour Fitted"});
    if (control(ID_ANGLE)) {
        // The edits are created before the spins, which take them as buddies. Their textChanged
        // handlers are connected only near the end, so this first text does not trigger a write.
        angle_edit_ = std::make_unique<CVLIntEdit>();
        if (!angle_edit_->Attach(ID_ANGLE, this, -180, 180, true, false)) return false;
        angle_edit_->SetValueText(QString::number(angle_).toUtf8().constData());
    }
    if (control(ID_DEPTH)) {
        depth_edit_ = std::make_unique<CVLIntEdit>();
        if (!depth_edit_->Attach(ID_DEPTH, this, 1, 100, false, false)) return false;
        depth_edit_->SetValueText(QString::number(depth_).toUtf8().constData());
    }
    const bool linked = !inPictureFile();
    for (bool end : {false, true}) {
        // The lambda captures end by value, so each swatch reports its own side. Linked is passed
        // as true only when the colours came from the session.
        CColorSwatch* swatch = attachPairSwatch(*this, end ? ID_END : ID_START, end, linked,
                                                end ? end_.get() : start_.get(), [this, end] { OnPickColor(end); });
        if (swatch) (end ? end_swatch_ : start_swatch_) = swatch;
    }
    struct Spin {
        int id;
        CVLIntEdit* buddy;
        int min, max, value;
    };
    for (const Spin& s : {Spin{ID_DEPTH_SPIN, depth_edit_.get(), 1, 100, depth_},
                          Spin{ID_ANGLE_SPIN, angle_edit_.get(), -180, 180, angle_}}) {
        // A spin is skipped when the template lacks its control or its edit was not made; the
        // dialog still opens without it.
        if (!control(s.id) || !s.buddy) continue;
        auto* spin = new CNotifySpinButton(this);
        if (!spin->Create(static_cast<unsigned>(s.id), this)) {
            delete spin;
            continue;
        }
        spin->SetRange(s.min, s.max);
        spin->SetPos(s.value);
        spin->SetBuddy(s.buddy);
    }
    dial_ = std::make_unique<app::dialogs::CAngleDial>();
    // dial_ stays non-null even when Attach fails, which is why enableByType tests the dial's
    // widget as well as the pointer.
    if (dial_->Attach(this, ID_DIAL)) {
        dial_->m_nBuddyId = ID_ANGLE;
        dial_->m_bPieMode = true;
        dial_->SetAngle(static_cast<float>(angle_));
    }
    // The index is set before the selection handler is registered below, so showing the stored
    // type does not run OnType. enableByType comes after the dial is attached because it may have
    // to hide it.
    if (auto* type = controlAs<QComboBox>(ID_TYPE)) type->setCurrentIndex(type_index_);
    enableByType();
    loading_ = false;
    if (angle_edit_) {
        QObject::connect(angle_edit_.get(), &QLineEdit::textChanged, this, [this] {
            // ok raises loading_ around its range checks, so text altered by a check does not
            // write parameters or note a change halfway through.
            if (loading_) return;
            platform::ui::runAbsorbingUserException([this] {
                ReadAngleEdit(*angle_edit_, &angle_, dial_.get());
                UpdateParams();
            });
        });
    }
    if (depth_edit_) {
        QObject::connect(depth_edit_.get(), &QLineEdit::textChanged, this, [this] {
            if (loading_) return;
            platform::ui::runAbsorbingUserException([this] {
                ReadIntEdit(*depth_edit_, 1, 100, &depth_, nullptr);
                UpdateParams();
            });
        });
    }
    onNotify(platform::ui::Notification::SelectionChanged, ID_TYPE, [this] { OnType(); });
    // Writes the clamped and converted values back at opening, so the operation matches what the
    // dialog shows. It calls writeParams and not UpdateParams because nothing has been changed by
    // the user yet.
    writeParams();
    return true;
}

void CColorSpreadDlg::enableByType() {
    // The numbers are combo indexes, not type codes. Rectangular, index 3, disables both pairs of
    // controls, while Square, index 4, enables the angle and shows the dial.
    const bool angle = type_index_ == 0 || type_index_ == 4;
    const bool depth = type_index_ == 5;
    for (int id : {ID_ANGLE, ID_ANGLE_SPIN})
        if (QWidget* w = control(id)) w->setEnabled(angle);
    for (int id : {ID_DEPTH, ID_DEPTH_SPIN})
        if (QWidget* w = control(id)) w->setEnabled(depth);
    if (dial_ && dial_->widget()) dial_->widget()->setVisible(angle);
}

void CColorSpreadDlg::OnType() {
    auto* type = controlAs<QComboBox>(ID_TYPE);
    // An index of -1 means the combo has no selection; without this test it would be written as
    // code 700.
    if (!type || type->currentIndex() < 0) return;
    type_index_ = type->currentIndex();
    if (type_index_ != previous_index_) {
        previous_index_ = type_index_;
        enableByType();
        if (spread_) {
            ENGINE_ROUTINE;
            // The new type is set before the change is noted, so the operation already holds it at
            // that point. UpdateParams below writes it again with the other values, even when the
            // type did not change.
            spread_->setType(type_index_ + FIRST_TYPE);
            spread_->noteTypeChange();
            ++type_changes_;
            endCommandIfEngineFailed();
        }
    }
    UpdateParams();
}

void CColorSpreadDlg::OnPickColor(bool end) {
    // Both colours may be replaced by one pick, and UpdateParams runs only if the user really
    // chose a colour.
    pickPairColour(start_swatch_.data(), end_swatch_.data(), start_, end_, end, [this] { UpdateParams(); });
}

void CColorSpreadDlg::writeParams() {
    if (!spread_) return;
    ENGINE_ROUTINE;
    spread_->setAngle(angle_);
    spread_->setDepth(depth_);
    spread_->setType(type_index_ + FIRST_TYPE);
    // The dialog keeps ownership of both colours and passes plain pointers.
    spread_->setStartColor(start_.get());
    spread_->setEndColor(end_.get());
    endCommandIfEngineFailed();
}

void CColorSpreadDlg::UpdateParams() {
    writeParams();
    NoteChange(false);
}

void CColorSpreadDlg::ok() {
    platform::ui::runAbsorbingUserException([this] {
        validation_failed_ = 0;
        if (angle_edit_ && angle_edit_->hasWindow()) {
            int value = angle_;
            loading_ = true;
            const bool out = angle_edit_->CheckRange(-180, 180, &value, true, nullptr);
            loading_ = false;
            // The value from the check is kept even when the check fails, so angle_ and the dial
            // follow it while the dialog stays open.
            angle_ = value;
            if (dial_) dial_->SetAngle(static_cast<float>(angle_));
            if (out) return;
        }
        // A disabled depth edit is not checked, so depth text that the chosen type does not use
        // cannot hold up OK.
        if (depth_edit_ && depth_edit_->hasWindow() && depth_edit_->isEnabled()) {
            int value = depth_;
            loading_ = true;
            const bool out = depth_edit_->CheckRange(1, 100, &value, true, nullptr);
            loading_ = false;
            depth_ = value;
            if (out) return;
        }
        OnOK();
    });
}

// ---------------------------------------------------------------------------
// CEraseDlg

CEraseDlg::CEraseDlg(BRED_OP* op, QWidget* parent, bool apply_allowed)
    : CEffectDlg(op, TEMPLATE_ID, parent, 0, 0, apply_allowed, nullptr, nullptr), erase_(dynamic_cast<ERASE_OP*>(op)) {
    // Without a picture lens_selected_ stays 0, which rules out mode 1 below.
    if (PICTURE* current = picture()) {
        SELECTION* selection = current->viewSelection();
        lens_selected_ = selection && selection->viewMode() == SELECTION_LENSES ? 1 : 0;
    }
    // The background flag wins over the original flag. An operation set to erase to the original
    // opens in mode 1 only if lenses are selected, otherwise in mode 0.
    if (erase_ && erase_->viewEraseToBackground()) {
        mode_ = 2;
    } else if (erase_ && erase_->viewEraseToOriginal() && lens_selected_) {
        mode_ = 1;
    } else {
        mode_ = 0;
    }
}

CEraseDlg::~CEraseDlg() = default;

void CEraseDlg::beginReplay() {
    PICTURE* current = picture();
    // The flag makes this safe to call repeatedly: the picture button and UpdateParams can both
    // ask for the replay, and only the first call begins one.
    if (!current || replaying_) return;
    ENGINE_ROUTINE;
    current->beginPartialReplay();
    endCommandIfEngineFailed();
    // Set last, so if the engine check above leaves by an exception, endReplay will not close a
    // replay that failed to begin.
    replaying_ = true;
}

void CEraseDlg::endReplay() {
    PICTURE* current = picture();
    if (!current || !replaying_) return;
    // Cleared before the engine call, so a failing end is not tried a second time.
    replaying_ = false;
    ENGINE_ROUTINE;
    current->endPartialReplay();
    endCommandIfEngineFailed();
}

bool CEraseDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    if (!lens_selected_) {
        for (int id : {ID_INSIDE, ID_INSIDE_BUTTON})
            if (QWidget* w = control(id)) w->setEnabled(false);
    }
    for (auto [id, bitmap] : {std::pair{ID_ORIGINAL_BUTTON, BITMAP_ORIGINAL}, std::pair{ID_INSIDE_BUTTON, BITMAP_INSIDE}}) {
        if (auto* button = controlAs<QPushButton>(id)) {
            const QPixmap pixmap = platform::ui::loadBitmap(bitmap);
            if (!pixmap.isNull()) button->setIcon(QIcon(pixmap));
        }
    }
    if (mode_ == 0) {
        if (auto* radio = controlAs<QAbstractButton>(ID_ORIGINAL)) radio->setChecked(true);
    } else if (mode_ == 1) {
        if (auto* radio = controlAs<QAbstractButton>(ID_INSIDE)) radio->setChecked(true);
        // An operation that opens in mode 1 has no pending choice, so UpdateParams would not run
        // at OK to begin the replay; it is begun here.
        platform::ui::runAbsorbingUserException([this] { beginReplay(); });
    }
    onCommand(ID_ORIGINAL, [this] { choose(0, false); });
    onCommand(ID_INSIDE, [this] { choose(1, false); });
    onCommand(ID_THIRD, [this] { choose(2, false); });
    onCommand(ID_ORIGINAL_BUTTON, [this] { choose(0, true); });
    onCommand(ID_INSIDE_BUTTON, [this] { choose(1, true); });
    onCommand(ID_THIRD_BUTTON, [this] { choose(2, true); });
    return true;
}

void CEraseDlg::choose(int mode, bool from_button) {
    if (from_button) {
        if (auto* radio = controlAs<QAbstractButton>(mode == 0 ? ID_ORIGINAL : ID_INSIDE)) radio->setChecked(true);
        // Through the picture button the replay begins at once; through the radio it waits for
        // UpdateParams.
        if (mode == 1) beginReplay();
    }
    // Only the choice is stored. Picking several modes before Apply hands over just the last one.
    mode_ = mode;
    pending_ = 1;
}

void CEraseDlg::UpdateParams() {
    if (picture() && erase_) {
        ++hand_overs_;
        switch (mode_) {
            case 0:
                erase_->setEraseToOriginal(0);
                erase_->setEraseToBackground(0);
                erase_->updateRestoreMode();
                break;
            case 1:
                erase_->setEraseToOriginal(1);
                // Does nothing if the picture button or initDialog has already begun the replay.
                // Mode 0 leaves a running replay open until the dialog closes.
                beginReplay();
                erase_->setEraseToBackground(0);
                erase_->updateRestoreMode();
                break;
            default:
                erase_->setEraseToOriginal(0);
                // The replay is closed before the background flag is set; endReplay does nothing
                // if this dialog began none.
                endReplay();
                erase_->setEraseToBackground(1);
                break;
        }
    }
    NoteChange(false);
}

void CEraseDlg::OnApply() {
    platform::ui::runAbsorbingUserException([this] {
        if (pending_) {
            UpdateParams();
            // Cleared after the hand-over, so a choice whose hand-over throws stays pending for
            // the next attempt. A second Apply without a new choice skips the hand-over.
            pending_ = 0;
        }
        CEffectDlg::OnApply();
    });
}

void CEraseDlg::ok() {
    platform::ui::runAbsorbingUserException([this] {
        // Fields are checked first, so a refused OK leaves the pending choice and the replay as
        // they were.
        if (!CheckFields()) return;
        if (pending_) {
            UpdateParams();
            pending_ = 0;
        }
        OnOK();
        // The replay is kept open until OnOK has finished its work.
        endReplay();
    });
}

void CEraseDlg::cancel() {
    // The partial replay this dialog started ends with it.
    platform::ui::runAbsorbingUserException([this] {
        OnCancel();
        endReplay();
    });
}

}  // namespace app::effect_dialogs
