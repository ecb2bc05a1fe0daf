// The window of the effect dialogs with whole-number fields.
#include "app/effect_dialogs/value_fields_window.h"

#include <QLineEdit>
#include <QSlider>
#include <QString>

#include <algorithm>

#include "engine/effects/area/crystallize.h"
#include "engine/effects/area/motion_blur.h"
#include "engine/effects/area/trace_contours.h"
#include "engine/effects/tonal/threshold.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using W = CValueFieldsWindow;

const std::vector<ValueField>& crystallizeFields() {
    static const std::vector<ValueField> fields = {
        {"&Crystal Size:", "Pixels", W::ID_FIRST_EDIT, W::ID_FIRST_SLIDER, 3, 64,
         [](BRED_OP* op) {
             std::int32_t cell = 10;
             if (auto* o = dynamic_cast<CRYSTALIZE_OP*>(op)) o->viewParameters(nullptr, &cell, nullptr);
             return static_cast<int>(cell);
         },
         [](BRED_OP* op, int value) {
             if (auto* o = dynamic_cast<CRYSTALIZE_OP*>(op)) o->setCellSize(value);
         }},
        {"&Randomness:", "%", W::ID_SECOND_EDIT, W::ID_SECOND_SLIDER, 0, 100,
         [](BRED_OP* op) {
             std::int32_t randomness = 5;
             if (auto* o = dynamic_cast<CRYSTALIZE_OP*>(op)) o->viewParameters(nullptr, nullptr, &randomness);
             return static_cast<int>(randomness);
         },
         [](BRED_OP* op, int value) {
             if (auto* o = dynamic_cast<CRYSTALIZE_OP*>(op)) o->setRandomness(value);
         }},
    };
    return fields;
}

const std::vector<ValueField>& thresholdFields() {
    static const std::vector<ValueField> fields = {
        {"&Threshold:", "", W::ID_FIRST_EDIT, W::ID_FIRST_SLIDER, 0, 255,
         [](BRED_OP* op) {
             std::int32_t threshold = CONVERT_TO_BW_EFFECT::DEFAULT_THRESHOLD;
             if (auto* o = dynamic_cast<CONVERT_TO_BW_OP*>(op)) o->viewThreshold(nullptr, &threshold);
             return static_cast<int>(threshold);
         },
         [](BRED_OP* op, int value) {
             if (auto* o = dynamic_cast<CONVERT_TO_BW_OP*>(op)) o->setThreshold(value);
         }},
    };
    return fields;
}

// Each change of the level traces above it.
const std::vector<ValueField>& traceContoursFields() {
    static const std::vector<ValueField> fields = {
        {"&Threshold Level:", "", W::ID_FIRST_EDIT, W::ID_FIRST_SLIDER, 1, 255,
         [](BRED_OP* op) {
             long level = TRACE_CONTOURS_EFFECT::NEW_LEVEL;
             if (auto* o = dynamic_cast<TRACE_CONTOURS_OP*>(op)) o->viewParams(nullptr, &level, nullptr);
             return static_cast<int>(level);
         },
         [](BRED_OP* op, int value) {
             if (auto* o = dynamic_cast<TRACE_CONTOURS_OP*>(op)) o->setParams(value, TRUE);
         }},
    };
    return fields;
}

// The streak's length and direction (its pattern and centring kept).
const std::vector<ValueField>& motionBlurFields() {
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
             long distance = 0, angle = 0;
             Boolean pattern = FALSE, centred = TRUE;
             if (MOTION_BLUR_OP* o = current(op, &distance, &angle, &pattern, &centred))
                 o->setParameters(value, angle, pattern, centred);
         }},
        {"&Angle:", "Degrees", W::ID_SECOND_EDIT, W::ID_SECOND_SLIDER, 0, 359,
         [current](BRED_OP* op) {
             long angle = 0;
             current(op, nullptr, &angle, nullptr, nullptr);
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

// The fields one under another, then the opacity and the buttons.
DialogTemplate fieldsTemplate(int id, const char* caption, const std::vector<ValueField>& fields) {
    DialogTemplate t{id, caption, 216, 0, {}};
    int y = 7;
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

const DialogTemplate& templateOf(int template_id) {
    static const DialogTemplate crystallize =
        fieldsTemplate(CCrystallizeDlg::TEMPLATE_ID, "Crystallize", crystallizeFields());
    static const DialogTemplate threshold = fieldsTemplate(CThresholdDlg::TEMPLATE_ID, "Threshold", thresholdFields());
    static const DialogTemplate trace =
        fieldsTemplate(CTraceContoursDlg::TEMPLATE_ID, "Trace Contours", traceContoursFields());
    static const DialogTemplate motion = fieldsTemplate(CMotionBlurDlg::TEMPLATE_ID, "Motion Blur", motionBlurFields());
    if (template_id == CTraceContoursDlg::TEMPLATE_ID) return trace;
    if (template_id == CMotionBlurDlg::TEMPLATE_ID) return motion;
    return template_id == CThresholdDlg::TEMPLATE_ID ? threshold : crystallize;
}

}  // namespace

bool CValueFieldsWindow::serves(int template_id) noexcept {
    return template_id == CCrystallizeDlg::TEMPLATE_ID || template_id == CThresholdDlg::TEMPLATE_ID ||
           template_id == CTraceContoursDlg::TEMPLATE_ID || template_id == CMotionBlurDlg::TEMPLATE_ID;
}

const std::vector<ValueField>& CValueFieldsWindow::fieldsOf(int template_id) {
    static const std::vector<ValueField> none;
    if (template_id == CCrystallizeDlg::TEMPLATE_ID) return crystallizeFields();
    if (template_id == CThresholdDlg::TEMPLATE_ID) return thresholdFields();
    if (template_id == CTraceContoursDlg::TEMPLATE_ID) return traceContoursFields();
    if (template_id == CMotionBlurDlg::TEMPLATE_ID) return motionBlurFields();
    return none;
}

CValueFieldsWindow::CValueFieldsWindow(CEffectDlg& dialog)
    : CEffectWindowBase(templateOf(dialog.GetTemplateId()), dialog),
      dialog_(dialog),
      fields_(fieldsOf(dialog.GetTemplateId())) {
    for (std::size_t k = 0; k < fields_.size(); ++k) {
        const ValueField& f = fields_[k];
        if (auto* edit = controlAs<QLineEdit>(f.edit_id)) edit->setMaxLength(5);
        if (auto* slider = controlAs<QSlider>(f.slider_id)) slider->setRange(f.low, f.high);
        onNotify(platform::ui::Notification::TextChanged, f.edit_id, [this, k] { onEdited(k); });
        onNotify(platform::ui::Notification::ValueChanged, f.slider_id, [this, k] { onSlid(k); });
    }
}

bool CValueFieldsWindow::initDialog() {
    showCaption();
    showOpacity();
    syncing_ = true;
    for (const ValueField& f : fields_) {
        const int value = std::clamp(f.read(dialog_.GetOp()), f.low, f.high);
        if (auto* slider = controlAs<QSlider>(f.slider_id)) slider->setValue(value);
        if (auto* edit = controlAs<QLineEdit>(f.edit_id)) edit->setText(QString::number(value));
    }
    syncing_ = false;
    return true;
}

int CValueFieldsWindow::typedValue(std::size_t k) const {
    const ValueField& f = fields_[k];
    const auto* edit = controlAs<QLineEdit>(f.edit_id);
    bool number = false;
    const int typed = edit ? edit->text().trimmed().toInt(&number) : 0;
    if (number) return typed;
    const auto* slider = controlAs<QSlider>(f.slider_id);
    return slider ? slider->value() : f.low;
}

void CValueFieldsWindow::storeValue(std::size_t k) {
    const ValueField& f = fields_[k];
    f.write(dialog_.GetOp(), std::clamp(typedValue(k), f.low, f.high));
    dialog_.NoteChange();
}

void CValueFieldsWindow::onEdited(std::size_t k) {
    if (syncing_) return;
    const ValueField& f = fields_[k];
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
    if (auto* edit = controlAs<QLineEdit>(f.edit_id)) edit->setText(QString::number(slider->value()));
    syncing_ = false;
    storeValue(k);
}

void CValueFieldsWindow::ok() {
    for (std::size_t k = 0; k < fields_.size(); ++k) {
        const ValueField& f = fields_[k];
        const int typed = typedValue(k);
        if (typed >= f.low && typed <= f.high) continue;
        const int closest = typed < f.low ? f.low : f.high;
        showRangeMessage(f.low, f.high, closest);
        syncing_ = true;
        if (auto* edit = controlAs<QLineEdit>(f.edit_id)) edit->setText(QString::number(closest));
        if (auto* slider = controlAs<QSlider>(f.slider_id)) slider->setValue(closest);
        syncing_ = false;
        storeValue(k);
        return;
    }
    CEffectWindowBase::ok();
}

}  // namespace app::effect_dialogs
