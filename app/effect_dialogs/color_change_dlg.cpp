/*
 * Lets the user change the colour model of a COLOR_BRUSH_OP and the amount and on/off flag of its
 * three channels. The constructor copies the operation's parameters into mode_, values_ and
 * enabled_; initDialog builds the controls from those and connects the handlers last. After that
 * each handler changes the members first and then calls UpdateParams, which writes the whole set
 * to the operation. SwitchMode swaps values_ with the triple kept for each mode. loading_ is the
 * shared flag that stops the edits' text handlers while code is setting or checking their text.
 */
#include "app/effect_dialogs/color_change_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include <algorithm>

#include "app/controls/sliders.h"
#include "app/shell/message_services.h"
#include "engine/effects/tonal/color_change.h"
#include "engine/foundation/core/status_stack.h"
#include "platform/ui/message_map.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using C = CColorChangeDlg;

// Positions are dialog units given as x, y, width, height. The height starts at 0 and is filled in
// at the end, once the position of the button row is known.
DialogTemplate colorChangeTemplate() {
    DialogTemplate t{C::TEMPLATE_ID, "Color Change", 260, 0, {}};
    auto add = [&t](platform::ui::ControlTemplate c) { t.controls.push_back(std::move(c)); };
    add({-1, ControlKind::Text, "&Color Mode:", {7, 9, 44, 8}, 0});
    add({C::ID_MODE, ControlKind::ComboBox, "", {54, 7, 60, 40}, 0});
    add({-1, ControlKind::GroupBox, "Tolerance:", {7, 24, 246, 66}, 0});
    const char* labels[3] = {"&R", "&G", "&B"};
    for (int k = 0; k < 3; ++k) {
        // Rows start at 36, 54 and 72. The last edit ends at 84, inside the group box, which spans
        // 24 to 90.
        const int y = 36 + 18 * k;
        add({C::ID_ENABLED[k], ControlKind::CheckBox, labels[k], {14, y + 1, 24, 10}, 0});
        add({C::ID_VALUES[k], ControlKind::Edit, "", {40, y, 28, 12}, 0});
        add({-1, ControlKind::Text, "%", {70, y + 2, 10, 8}, 0});
        add({C::ID_SLIDERS[k], ControlKind::Frame, "", {84, y + 1, 160, 9}, 0});
    }
    // The slider frames run from x 84 to 244, so the three marks sit over their left end, middle
    // (164) and right end.
    add({-1, ControlKind::Text, "-", {84, 28, 8, 8}, 0});
    add({-1, ControlKind::Text, "0", {162, 28, 8, 8}, 0});
    add({-1, ControlKind::Text, "+", {238, 28, 8, 8}, 0});
    const int y = 92;
    add({-1, ControlKind::Text, "Before:", {7, y + 4, 60, 8}, 0});
    add({CEffectDlg::ID_BEFORE, ControlKind::Frame, "", {7, y + 14, 120, 84}, platform::ui::Sunken});
    add({-1, ControlKind::Text, "After:", {133, y + 4, 60, 8}, 0});
    add({CEffectDlg::ID_AFTER, ControlKind::Frame, "", {133, y + 14, 120, 84}, platform::ui::Sunken});
    add({-1, ControlKind::Text, "&Opacity:", {7, y + 106, 32, 8}, 0});
    add({CEffectDlg::ID_OPACITY_EDIT, ControlKind::Edit, "", {42, y + 104, 24, 12}, 0});
    add({CEffectDlg::ID_OPACITY_SLIDER, ControlKind::Frame, "", {70, y + 105, 88, 9}, 0});
    add({-1, ControlKind::Text, "%", {161, y + 106, 10, 8}, 0});
    add({CEffectDlg::ID_BRUSH, ControlKind::PushButton, "Brush...", {7, y + 124, 45, 14}, platform::ui::Hidden});
    add({CEffectDlg::ID_APPLY, ControlKind::PushButton, "&Apply", {110, y + 124, 45, 14}, 0});
    add({platform::ui::ID_OK, ControlKind::PushButton, "OK", {159, y + 124, 45, 14}, platform::ui::Default});
    add({platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {208, y + 124, 45, 14}, 0});
    // 92 + 144 gives 236; the buttons end at 92 + 124 + 14 = 230, which leaves a margin of 6.
    t.height = y + 144;
    return t;
}

}  // namespace

void addColorChangeTemplate(std::map<int, DialogTemplate>& templates) {
    templates[C::TEMPLATE_ID] = colorChangeTemplate();
}

CColorChangeDlg::CColorChangeDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CEffectDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      brush_(dynamic_cast<COLOR_BRUSH_OP*>(op)) {
    // If op is not a COLOR_BRUSH_OP, brush_ is null and the dialog starts from the defaults of
    // COLOR_BRUSH_PARAMS. It can still be used, but UpdateParams then writes to no operation.
    COLOR_BRUSH_PARAMS params;
    if (brush_) {
        GEOM_INTERP* interp = nullptr;
        brush_->viewParams(&interp, &params);
    }
    mode_ = params.model;
    for (int k = 0; k < 3; ++k) {
        // The amounts are held to the range the edits accept, so a stored 130 starts as 100. The
        // operation keeps its own number until the first write.
        values_[static_cast<std::size_t>(k)] = std::clamp<int>(params.amounts[k], -100, 100);
        enabled_[static_cast<std::size_t>(k)] = params.enabled[k] ? 1 : 0;
    }
}

CColorChangeDlg::~CColorChangeDlg() = default;

// A mode other than CMYK and HSB shares the RGB triple, so the reference is valid for every
// argument.
std::array<int, 3>& CColorChangeDlg::tripleOf(int mode) {
    if (mode == MODE_CMYK) return cmyk_;
    if (mode == MODE_HSB) return hsb_;
    return rgb_;
}

// Fails if the base or one of the three edits cannot be set up. A slider that cannot be created is
// tolerated: its slot in sliders_ stays null, and the other methods test for that.
bool CColorChangeDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    loading_ = true;
    for (int k = 0; k < 3; ++k) {
        auto e = std::make_unique<CVLIntEdit>();
        if (!e->Attach(static_cast<unsigned>(ID_VALUES[k]), this, -100, 100, true, false)) {
            loading_ = false;
            return false;
        }
        e->SetValueText(QString::number(values_[static_cast<std::size_t>(k)]).toUtf8().constData());
        auto* slider = new CValueSlider(this);
        if (slider->Create(static_cast<unsigned>(ID_SLIDERS[k]), this, 100, -100, values_[static_cast<std::size_t>(k)], 0,
                           false, true)) {
            slider->SetBuddyEdit(static_cast<unsigned>(ID_VALUES[k]), 0);
            slider->EnableSlider(enabled_[static_cast<std::size_t>(k)] != 0);
            sliders_[static_cast<std::size_t>(k)] = slider;
        } else {
            delete slider;
        }
        edits_[static_cast<std::size_t>(k)] = std::move(e);
        if (auto* box = controlAs<QAbstractButton>(ID_ENABLED[k])) box->setChecked(enabled_[static_cast<std::size_t>(k)] != 0);
    }
    auto* combo = controlAs<QComboBox>(ID_MODE);
    // Each item carries its mode number as data, which the selection handler reads back, so the
    // position in the list need not match the mode.
    if (combo && combo->count() == 0) {
        combo->addItem("RGB", MODE_RGB);
        combo->addItem("HSB", MODE_HSB);
    }
    // The operation's values are those of its own mode.
    tripleOf(mode_) = values_;
    // Called with the current mode, SwitchMode stores values_ and reads the same triple back, so
    // here it only refreshes labels, enabling and text. For CMYK it answers 2, which is not below
    // the list's count of 2, so no entry is selected.
    const int index = SwitchMode(mode_);
    if (combo) combo->setCurrentIndex(index < combo->count() ? index : -1);
    loading_ = false;
    for (int k = 0; k < 3; ++k) {
        // Connected after the first fill, so opening the dialog does not write to the operation
        // through OnValue.
        QObject::connect(edits_[static_cast<std::size_t>(k)].get(), &QLineEdit::textChanged, this, [this, k] {
            if (loading_) return;
            platform::ui::runAbsorbingUserException([this, k] { OnValue(k); });
        });
        onCommand(ID_ENABLED[k], [this, k] { OnEnabled(k); });
    }
    onNotify(platform::ui::Notification::SelectionChanged, ID_MODE, [this] {
        auto* list = controlAs<QComboBox>(ID_MODE);
        // An index of -1 has no mode behind it; the current mode then stays, as with a CMYK
        // operation.
        if (!list || list->currentIndex() < 0) return;
        SwitchMode(list->currentData().toInt());
        // Needed even though the edits' handlers also write: textChanged is not emitted when the
        // new text equals the old, for example when both modes hold 0, 0, 0.
        UpdateParams();
    });
    return true;
}

// The outgoing values must be stored before values_ is overwritten, or the edits made in the old
// mode would be lost.
int CColorChangeDlg::SwitchMode(int mode) {
    // 1.
    tripleOf(mode_) = values_;
    values_ = tripleOf(mode);
    // 2.
    const char* labels[3] = {"R", "G", "B"};
    if (mode == MODE_HSB) {
        labels[0] = "H";
        labels[1] = "S";
        labels[2] = "B";
    } else if (mode == MODE_CMYK) {
        labels[0] = "C";
        labels[1] = "M";
        labels[2] = "Y";
    }
    // 3.
    for (int k = 0; k < 3; ++k) {
        // The flags are not swapped with the mode: channel 0 switched off as "R" is still off as
        // "H".
        const bool on = enabled_[static_cast<std::size_t>(k)] != 0;
        if (auto* box = controlAs<QAbstractButton>(ID_ENABLED[k])) {
            box->setText(QString::fromLatin1(labels[k]));
            box->setChecked(on);
        }
        if (QWidget* edit = control(ID_VALUES[k])) edit->setEnabled(on);
        if (CValueSlider* s = sliders_[static_cast<std::size_t>(k)]) {
            s->EnableSlider(on);
            if (on) s->SetPos(values_[static_cast<std::size_t>(k)]);
        }
    }
    // 4. The edits show the mode's values; their notifications run the hook.
    mode_ = mode;
    // Each text change can run OnValue and so UpdateParams. mode_ and all three values_ are
    // already the new ones by now, so such a write does not mix two modes.
    for (int k = 0; k < 3; ++k) {
        if (CVLIntEdit* e = edits_[static_cast<std::size_t>(k)].get())
            e->SetValueText(QString::number(values_[static_cast<std::size_t>(k)]).toUtf8().constData());
    }
    // 5.
    return mode == MODE_CMYK ? 2 : (mode == MODE_HSB ? 1 : 0);
}

void CColorChangeDlg::OnValue(int k) {
    CVLIntEdit* e = edits_[static_cast<std::size_t>(k)].get();
    if (!e) return;
    ReadIntEdit(*e, -100, 100, &values_[static_cast<std::size_t>(k)], sliders_[static_cast<std::size_t>(k)]);
    UpdateParams();
}

// Flips the stored flag instead of reading the check box, so box and flag must start out equal,
// which initDialog and SwitchMode see to. The channel's amount is kept while it is off.
void CColorChangeDlg::OnEnabled(int k) {
    int& on = enabled_[static_cast<std::size_t>(k)];
    on = on ? 0 : 1;
    if (QWidget* edit = control(ID_VALUES[k])) edit->setEnabled(on != 0);
    if (CValueSlider* s = sliders_[static_cast<std::size_t>(k)]) s->EnableSlider(on != 0);
    UpdateParams();
}

// Writes the complete state each time, so callers need not say what changed. A channel that is off
// still has its amount written, together with FALSE.
void CColorChangeDlg::UpdateParams() {
    if (brush_) {
        ENGINE_ROUTINE;
        brush_->setColorModel(static_cast<std::int16_t>(mode_));
        brush_->setMode(1);
        brush_->setChannel1(static_cast<std::int16_t>(values_[0]), enabled_[0] ? TRUE : FALSE);
        brush_->setChannel2(static_cast<std::int16_t>(values_[1]), enabled_[1] ? TRUE : FALSE);
        brush_->setChannel3(static_cast<std::int16_t>(values_[2]), enabled_[2] ? TRUE : FALSE);
        endCommandIfEngineFailed();
    }
    NoteChange(true);
}

void CColorChangeDlg::ok() {
    platform::ui::runAbsorbingUserException([this] {
        validation_failed_ = 0;
        for (int k = 0; k < 3; ++k) {
            CVLIntEdit* e = edits_[static_cast<std::size_t>(k)].get();
            // The edit of a switched-off channel is disabled and is skipped, so its text cannot
            // keep the dialog open.
            if (!e || !e->hasWindow() || !e->isEnabled()) continue;
            int value = values_[static_cast<std::size_t>(k)];
            loading_ = true;
            const bool out = e->CheckRange(-100, 100, &value, true, sliders_[static_cast<std::size_t>(k)]);
            loading_ = false;
            values_[static_cast<std::size_t>(k)] = value;
            // Stops at the first channel out of range; later channels are checked on the next OK.
            if (out) return;
        }
        if (CheckFields()) OnOK();
    });
}

}  // namespace app::effect_dialogs
