// The window of the effect dialogs with whole-number fields.
#include "app/effect_dialogs/value_fields_window.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QString>

#include <algorithm>
#include <cmath>

#include "engine/effects/area/mosaic.h"
#include "engine/effects/area/motion_blur.h"
#include "engine/effects/area/photo_grain.h"
#include "engine/effects/area/pointillize.h"
#include "engine/effects/warp/magnify_op.h"
#include "engine/effects/warp/ripple_op.h"
#include "engine/effects/warp/transform_effect_ops.h"
#include "engine/model/session/session.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using W = CValueFieldsWindow;

// The table is built once and lives until exit, so references to it stay valid. templateOf lays
// out the controls from the same rows that fieldsOf hands to the window, which keeps labels, ids,
// ranges and accessors in step. A row holds label, unit, edit id, slider id, lowest and highest
// value, then the function that reads the operation and the one that writes it.
const std::vector<ValueField>& photoGrainFields() {
    static const std::vector<ValueField> fields = {
        {"&Grain Size:", "Pixels", W::ID_FIRST_EDIT, W::ID_FIRST_SLIDER, 1, 32,
         [](BRED_OP* op) {
             // The default survives when the operation is null or of another type, since
             // dynamic_cast then gives null; the write function does nothing in that case.
             std::int32_t grain = PHOTOGRAIN_EFFECT::NEW_GRAIN;
             if (auto* o = dynamic_cast<PHOTOGRAIN_OP*>(op)) o->viewParameters(nullptr, &grain, nullptr);
             return static_cast<int>(grain);
         },
         [](BRED_OP* op, int value) {
             if (auto* o = dynamic_cast<PHOTOGRAIN_OP*>(op)) o->setGrainSize(value);
         }},
        {"&Color Levels:", "Colors", W::ID_SECOND_EDIT, W::ID_SECOND_SLIDER, 1, 255,
         [](BRED_OP* op) {
             std::int32_t levels = PHOTOGRAIN_EFFECT::NEW_LEVELS;
             if (auto* o = dynamic_cast<PHOTOGRAIN_OP*>(op)) o->viewParameters(nullptr, nullptr, &levels);
             return static_cast<int>(levels);
         },
         [](BRED_OP* op, int value) {
             if (auto* o = dynamic_cast<PHOTOGRAIN_OP*>(op)) o->setLevels(value);
         }},
    };
    return fields;
}

const std::vector<ValueField>& mosaicFields() {
    static const std::vector<ValueField> fields = {
        {"&Tile Size:", "Pixels Square", W::ID_FIRST_EDIT, W::ID_FIRST_SLIDER, 2, 31,
         [](BRED_OP* op) {
             auto* o = dynamic_cast<MOSAIC_OP*>(op);
             return o ? static_cast<int>(o->viewTileSize()) : MOSAIC_EFFECT::NEW_TILE_SIZE;
         },
         [](BRED_OP* op, int value) {
             if (auto* o = dynamic_cast<MOSAIC_OP*>(op)) o->setTileSize(value);
         }},
    };
    return fields;
}

// The factor of the magnify and reduce operations (2 to 16).
template <class OP>
const std::vector<ValueField>& factorFields() {
    // Each OP gets its own static table, because the accessors cast to that one type.
    static const std::vector<ValueField> fields = {
        {"&Factor:", "Times", W::ID_FIRST_EDIT, W::ID_FIRST_SLIDER, 2, 16,
         [](BRED_OP* op) {
             auto* o = dynamic_cast<OP*>(op);
             return o ? static_cast<int>(o->viewFactor()) : FACTOR_EFFECT::NEW_FACTOR;
         },
         [](BRED_OP* op, int value) {
             if (auto* o = dynamic_cast<OP*>(op)) o->setFactor(value);
         }},
    };
    return fields;
}

const std::vector<ValueField>& pointillizeFields() {
    static const std::vector<ValueField> fields = {
        {"&Density:", "%", W::ID_FIRST_EDIT, W::ID_FIRST_SLIDER, 1, 1000,
         [](BRED_OP* op) {
             std::int32_t density = POINTILLIZE_EFFECT::NEW_DENSITY;
             if (auto* o = dynamic_cast<POINTILLIZE_OP*>(op))
                 o->viewParameters(nullptr, nullptr, &density, nullptr, nullptr, nullptr);
             return static_cast<int>(density);
         },
         [](BRED_OP* op, int value) {
             if (auto* o = dynamic_cast<POINTILLIZE_OP*>(op)) o->setDensity(value);
         }},
        {"&Color Variance:", "Color Levels", W::ID_SECOND_EDIT, W::ID_SECOND_SLIDER, 0, 128,
         [](BRED_OP* op) {
             float variance = POINTILLIZE_EFFECT::NEW_VARIANCE;
             if (auto* o = dynamic_cast<POINTILLIZE_OP*>(op))
                 o->viewParameters(nullptr, nullptr, nullptr, &variance, nullptr, nullptr);
             // The variance is a float but the field holds whole numbers, so 12.7 is shown as 12.
             // The operation keeps its fraction until this field itself is written.
             return static_cast<int>(variance);
         },
         [](BRED_OP* op, int value) {
             if (auto* o = dynamic_cast<POINTILLIZE_OP*>(op)) o->setColorVariance(static_cast<float>(value));
         }},
        {"Point Si&ze:", "Pixels", W::ID_THIRD_EDIT, W::ID_THIRD_SLIDER, 2, 64,
         [](BRED_OP* op) {
             std::int32_t size = POINTILLIZE_EFFECT::NEW_POINT_SIZE;
             if (auto* o = dynamic_cast<POINTILLIZE_OP*>(op))
                 o->viewParameters(nullptr, &size, nullptr, nullptr, nullptr, nullptr);
             return static_cast<int>(size);
         },
         [](BRED_OP* op, int value) {
             if (auto* o = dynamic_cast<POINTILLIZE_OP*>(op)) o->setPointSize(value);
         }},
    };
    return fields;
}

// The streak's length and direction (its pattern and centring kept).
const std::vector<ValueField>& motionBlurFields() {
    // Fills in the current settings and returns the operation, or null with the caller's variables
    // untouched when it is not a motion blur. The table's functions capture this by copy because
    // the static table outlives the local.
    const auto current = [](BRED_OP* op, long* distance, long* angle, Boolean* pattern, Boolean* centred) {
        if (auto* o = dynamic_cast<MOTION_BLUR_OP*>(op)) o->viewParameters(nullptr, distance, angle, pattern, centred);
        return dynamic_cast<MOTION_BLUR_OP*>(op);
    };
    static const std::vector<ValueField> fields = {
        {"&Distance:", "Pixels", W::ID_FIRST_EDIT, W::ID_FIRST_SLIDER, 1, 255,
         [current](BRED_OP* op) {
             long distance = 11;
             current(op, &distance, nullptr, nullptr, nullptr);
             return static_cast<int>(distance);
         },
         [current](BRED_OP* op, int value) {
             // setParameters takes the four settings together, so the current ones are fetched
             // first and only the distance is replaced. With distance 11 and angle 30, writing 50
             // stores 50 and 30. The starting values here are never stored on a failed cast.
             long distance = 0, angle = 0;
             Boolean pattern = FALSE, centred = TRUE;
             if (MOTION_BLUR_OP* o = current(op, &distance, &angle, &pattern, &centred))
                 o->setParameters(value, angle, pattern, centred);
         }},
        {"&Angle:", "Degrees", W::ID_SECOND_EDIT, W::ID_SECOND_SLIDER, 0, 359,
         [current](BRED_OP* op) {
             long angle = 0;
             current(op, nullptr, &angle, nullptr, nullptr);
             // Brings an angle of either sign into 0..359, as % keeps the sign of its left
             // operand: -30 gives -30 + 360 = 330, and -360 gives 0 + 360, which the second %
             // turns into 0.
             return static_cast<int>(((angle % 360) + 360) % 360);
         },
         [current](BRED_OP* op, int value) {
             long distance = 11, angle = 0;
             Boolean pattern = FALSE, centred = TRUE;
             if (MOTION_BLUR_OP* o = current(op, &distance, &angle, &pattern, &centred))
                 o->setParameters(distance, value, pattern, centred);
         }},
    };
    return fields;
}

// The choices' group (when any), the fields one under another, then the
// opacity and the buttons.
DialogTemplate fieldsTemplate(int id, const char* caption, const std::vector<ValueField>& fields,
                              const ValueChoices* choices = nullptr) {
    // The height starts at 0 and is set once the rows are placed. Fields are 18 units apart: two
    // of them start at 7 and 25, the opacity row falls at 43, the buttons at 64, and the height
    // becomes 84.
    DialogTemplate t{id, caption, 216, 0, {}};
    int y = 7;
    if (choices) {
        const int rows = static_cast<int>(choices->buttons.size());
        t.controls.push_back({-1, ControlKind::GroupBox, choices->group, {7, 4, 202, 14 + 13 * rows}, 0});
        int row_y = 16;
        for (const ValueChoice& c : choices->buttons) {
            t.controls.push_back({c.id, ControlKind::RadioButton, c.label, {16, row_y, 120, 10}, 0});
            row_y += 13;
        }
        y = 24 + 13 * rows;
    }
    for (const ValueField& f : fields) {
        t.controls.push_back({-1, ControlKind::Text, f.label, {7, y + 2, 50, 8}, 0});
        t.controls.push_back({f.edit_id, ControlKind::Edit, "", {60, y, 24, 12}, 0});
        t.controls.push_back({f.slider_id, ControlKind::Slider, "", {88, y, 94, 12}, 0});
        t.controls.push_back({-1, ControlKind::Text, f.unit, {186, y + 2, 26, 8}, 0});
        y += 18;
    }
    t.controls.push_back({-1, ControlKind::Text, "&Opacity:", {7, y + 2, 50, 8}, 0});
    t.controls.push_back({W::ID_OPACITY_EDIT, ControlKind::Edit, "", {60, y, 24, 12}, 0});
    t.controls.push_back({W::ID_OPACITY_SLIDER, ControlKind::Slider, "", {88, y, 94, 12}, 0});
    t.controls.push_back({-1, ControlKind::Text, "%", {186, y + 2, 10, 8}, 0});
    y += 21;
    t.controls.push_back({W::ID_APPLY, ControlKind::PushButton, "&Apply", {66, y, 45, 14}, 0});
    t.controls.push_back({platform::ui::ID_OK, ControlKind::PushButton, "OK", {116, y, 45, 14}, platform::ui::Default});
    t.controls.push_back({platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {165, y, 45, 14}, 0});
    t.height = y + 20;
    return t;
}

// The templates are static, so the returned references stay valid, and they are built on the first
// call that reaches them. An id that matches none of the tests ends at the Motion Blur template,
// so the caller should have asked serves() first.
const DialogTemplate& templateOf(int template_id) {
    static const DialogTemplate grain = fieldsTemplate(CPhotoGrainDlg::TEMPLATE_ID, "Photo Grain", photoGrainFields());
    if (template_id == CPhotoGrainDlg::TEMPLATE_ID) return grain;
    static const DialogTemplate mosaic = fieldsTemplate(CMosaicDlg::TEMPLATE_ID, "Mosaic", mosaicFields());
    static const DialogTemplate pointillize =
        fieldsTemplate(CPointillizeDlg::TEMPLATE_ID, "Pointillize", pointillizeFields());
    if (template_id == CMosaicDlg::TEMPLATE_ID) return mosaic;
    if (template_id == CPointillizeDlg::TEMPLATE_ID) return pointillize;
    static const DialogTemplate motion = fieldsTemplate(CMotionBlurDlg::TEMPLATE_ID, "Motion Blur", motionBlurFields());
    static const DialogTemplate magnify =
        fieldsTemplate(CMagnifyDlg::TEMPLATE_ID, "Magnify", factorFields<MAGNIFY_OP>());
    if (template_id == CMagnifyDlg::TEMPLATE_ID) return magnify;
    return motion;
}

}  // namespace

// The ids listed here must also be known to templateOf and fieldsOf; a new dialog needs an entry
// in each of the three.
bool CValueFieldsWindow::serves(int template_id) noexcept {
    return template_id == CPhotoGrainDlg::TEMPLATE_ID ||
           template_id == CMosaicDlg::TEMPLATE_ID ||
           template_id == CPointillizeDlg::TEMPLATE_ID ||
           template_id == CMotionBlurDlg::TEMPLATE_ID ||
           template_id == CMagnifyDlg::TEMPLATE_ID;
}

// An unknown id gets an empty list, which leaves the window with no value fields to wire or check.
const std::vector<ValueField>& CValueFieldsWindow::fieldsOf(int template_id) {
    static const std::vector<ValueField> none;
    if (template_id == CPhotoGrainDlg::TEMPLATE_ID) return photoGrainFields();
    if (template_id == CMosaicDlg::TEMPLATE_ID) return mosaicFields();
    if (template_id == CPointillizeDlg::TEMPLATE_ID) return pointillizeFields();
    if (template_id == CMotionBlurDlg::TEMPLATE_ID) return motionBlurFields();
    if (template_id == CMagnifyDlg::TEMPLATE_ID) return factorFields<MAGNIFY_OP>();
    return none;
}

const ValueChoices* CValueFieldsWindow::choicesOf(int template_id) {
    (void)template_id;
    return nullptr;
}

CValueFieldsWindow::CValueFieldsWindow(CEffectRecordDlg& dialog)
    : CEffectWindowBase(templateOf(dialog.GetTemplateId()), dialog),
      dialog_(dialog),
      fields_(fieldsOf(dialog.GetTemplateId())),
      choices_(choicesOf(dialog.GetTemplateId())) {
    if (choices_) {
        for (const ValueChoice& c : choices_->buttons) {
            const int value = c.value;
            onCommand(c.id, [this, value] { onChoice(value); });
        }
    }
    for (std::size_t k = 0; k < fields_.size(); ++k) {
        const ValueField& f = fields_[k];
        // Five characters leave room to type past the highest limit in the tables, 1000, so an
        // out-of-range number can be entered; ok() deals with it.
        if (auto* edit = controlAs<QLineEdit>(f.edit_id)) edit->setMaxLength(5);
        // The range must be set before initDialog places the slider, since a QSlider holds its
        // value to its range and its default maximum of 99 would cut a density of 500.
        if (auto* slider = controlAs<QSlider>(f.slider_id)) slider->setRange(f.low, f.high);
        // The handlers keep the field's index, not a reference to the loop variable. They are
        // connected before the first values are shown, which is why initDialog has to raise
        // syncing_.
        onNotify(platform::ui::Notification::TextChanged, f.edit_id, [this, k] { onEdited(k); });
        onNotify(platform::ui::Notification::ValueChanged, f.slider_id, [this, k] { onSlid(k); });
    }
}

bool CValueFieldsWindow::initDialog() {
    showCaption();
    showOpacity();
    // Filling the controls sends the same notifications as a user's edit. Without this flag,
    // opening the dialog would write to the operation and mark it changed.
    syncing_ = true;
    for (const ValueField& f : fields_) {
        // A stored value outside the limits is shown at the nearer one, but the operation is not
        // altered here.
        const int value = std::clamp(f.read(dialog_.GetOp()), f.low, f.high);
        if (auto* slider = controlAs<QSlider>(f.slider_id)) slider->setValue(value);
        if (auto* edit = controlAs<QLineEdit>(f.edit_id)) edit->setText(QString::number(value));
    }
    if (choices_ && !choices_->buttons.empty()) {
        const int value = choices_->read(dialog_.GetOp());
        int id = choices_->buttons.front().id;
        for (const ValueChoice& c : choices_->buttons)
            if (c.value == value) id = c.id;
        if (auto* button = controlAs<QRadioButton>(id)) button->setChecked(true);
    }
    syncing_ = false;
    return true;
}

int CValueFieldsWindow::checkedChoice() const {
    if (!choices_ || choices_->buttons.empty()) return 0;
    for (const ValueChoice& c : choices_->buttons) {
        const auto* button = controlAs<QRadioButton>(c.id);
        if (button && button->isChecked()) return c.value;
    }
    return choices_->buttons.front().value;
}

void CValueFieldsWindow::onChoice(int value) {
    if (syncing_ || !choices_) return;
    for (const ValueChoice& c : choices_->buttons)
        if (c.value == value) {
            if (auto* button = controlAs<QRadioButton>(c.id)) button->setChecked(true);
        }
    choices_->write(dialog_.GetOp(), value);
    showOthers(fields_.size());
    dialog_.NoteChange();
}

// Brings the fields other than k in line with the operation after a write. Field k is left alone
// so that text still being typed is not replaced; an index past the end, such as fields_.size(),
// skips none.
void CValueFieldsWindow::showOthers(std::size_t k) {
    // The earlier state is restored at the end rather than cleared, so a caller that already holds
    // the flag keeps it.
    const bool was = syncing_;
    syncing_ = true;
    for (std::size_t j = 0; j < fields_.size(); ++j) {
        if (j == k) continue;
        const ValueField& f = fields_[j];
        const int value = std::clamp(f.read(dialog_.GetOp()), f.low, f.high);
        // Compares the clamped text, so a field that already stands for the stored value keeps its
        // text. With 300 typed in Color Levels and 255 stored, both sides are 255 and the 300
        // remains for ok() to report.
        if (std::clamp(typedValue(j), f.low, f.high) == value) continue;
        if (auto* slider = controlAs<QSlider>(f.slider_id)) slider->setValue(value);
        if (auto* edit = controlAs<QLineEdit>(f.edit_id)) edit->setText(QString::number(value));
    }
    syncing_ = was;
}

// Returns the number as typed, without clamping, because ok() must be able to see that it is out
// of range. Callers that store or show it clamp it themselves.
int CValueFieldsWindow::typedValue(std::size_t k) const {
    const ValueField& f = fields_[k];
    const auto* edit = controlAs<QLineEdit>(f.edit_id);
    bool number = false;
    const int typed = edit ? edit->text().trimmed().toInt(&number) : 0;
    // Empty or unreadable text falls back to the slider, so clearing the box while the slider
    // stands at 8 keeps 8 in the operation.
    if (number) return typed;
    const auto* slider = controlAs<QSlider>(f.slider_id);
    return slider ? slider->value() : f.low;
}

// Writes first, so that showOthers reads the operation's new state, and reports the change last,
// when the operation and the other fields agree.
void CValueFieldsWindow::storeValue(std::size_t k) {
    const ValueField& f = fields_[k];
    f.write(dialog_.GetOp(), std::clamp(typedValue(k), f.low, f.high));
    showOthers(k);
    dialog_.NoteChange();
}

void CValueFieldsWindow::onEdited(std::size_t k) {
    if (syncing_) return;
    const ValueField& f = fields_[k];
    // Moving the slider would otherwise call onSlid, which would overwrite the text. Typing 40 in
    // Grain Size (1..32) puts the slider and the operation at 32 while the box still reads 40.
    syncing_ = true;
    if (auto* slider = controlAs<QSlider>(f.slider_id)) slider->setValue(std::clamp(typedValue(k), f.low, f.high));
    syncing_ = false;
    storeValue(k);
}

void CValueFieldsWindow::onSlid(std::size_t k) {
    if (syncing_) return;
    const ValueField& f = fields_[k];
    const auto* slider = controlAs<QSlider>(f.slider_id);
    if (!slider) return;
    syncing_ = true;
    // The text must be updated before storeValue, which takes its number from the box and not from
    // the slider; in the other order the previous number would be stored. The flag keeps onEdited
    // from answering this change.
    if (auto* edit = controlAs<QLineEdit>(f.edit_id)) edit->setText(QString::number(slider->value()));
    syncing_ = false;
    storeValue(k);
}

void CValueFieldsWindow::ok() {
    for (std::size_t k = 0; k < fields_.size(); ++k) {
        const ValueField& f = fields_[k];
        const int typed = typedValue(k);
        if (typed >= f.low && typed <= f.high) continue;
        // Only out-of-range numbers get here, so a density of 0 becomes 1 and one of 5000 becomes
        // 1000.
        const int closest = typed < f.low ? f.low : f.high;
        showRangeMessage(f.low, f.high, closest);
        syncing_ = true;
        if (auto* edit = controlAs<QLineEdit>(f.edit_id)) edit->setText(QString::number(closest));
        if (auto* slider = controlAs<QSlider>(f.slider_id)) slider->setValue(closest);
        syncing_ = false;
        // Called after both controls show the corrected number, since it reads the box again.
        storeValue(k);
        // Leaves without calling the base class's ok(), so the user sees the corrected value
        // first. One field is reported per press; the next press checks again from the first
        // field.
        return;
    }
    // The choice shown is the one performed.
    if (choices_ && choices_->read(dialog_.GetOp()) != checkedChoice()) {
        choices_->write(dialog_.GetOp(), checkedChoice());
        dialog_.NoteChange();
    }
    // Reached only when each field's number is within its limits.
    CEffectWindowBase::ok();
}

}  // namespace app::effect_dialogs
