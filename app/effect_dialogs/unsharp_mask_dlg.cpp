/*
 * Edits the sharpness, threshold and radius of an unsharp mask operation, storing changes straight
 * into that operation. The constructor reads the operation's record, brings the values into range,
 * remembers them as the opening values, then builds the fields on them. A field's callback leads
 * to UpdateParams, which gathers the three values and stores them together. FieldChanged marks the
 * dialog changed and may withdraw that mark by comparing with the opening values.
 */
#include "app/effect_dialogs/unsharp_mask_dlg.h"

#include <algorithm>
#include <cmath>

#include "app/controls/numeric_edits.h"
#include "app/shell/message_services.h"
#include "engine/effects/area/unsharp_mask.h"

namespace app::effect_dialogs {

namespace {

// trunc(v) held to low..high (a value that is no number: low).
int heldWhole(float v, int low, int high) {
    // Tested before the clamp because a NaN would pass through it, and converting NaN to int is
    // undefined. Either infinity gives low too.
    if (!std::isfinite(v)) return low;
    const float held = std::clamp(v, static_cast<float>(low), static_cast<float>(high));
    return static_cast<int>(held);
}

}  // namespace

CUnsharpMaskDlg::CUnsharpMaskDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      usm_(dynamic_cast<USM_OP*>(op)) {
    USM_PARAMS p;
    if (usm_) usm_->viewParams(nullptr, &p);
    const int sharpness = heldWhole(p.sharpness, 1, 1024);
    float radius = std::isfinite(p.radius) ? std::clamp(p.radius, RADIUS_LOW, RADIUS_HIGH) : RADIUS_LOW;
    const int threshold = heldWhole(p.threshold, 0, 255);
    // The held values are kept, not the raw record: a sharpness of 0 opens as 1, so typing 1 must
    // match.
    opening_sharpness_ = sharpness;
    const auto write = [this](int) { UpdateParams(); };
    opening_threshold_ = threshold;
    opening_radius_ = radius;
    opening_opacity_ = opacityPercent();
    addField(ID_SHARPNESS, ID_SHARPNESS_SPIN, false, 1, 1024, sharpness, [this](int) { UpdateParams(); });
    addField(ID_THRESHOLD, ID_THRESHOLD_SPIN, false, 0, 255, threshold, write);
    addRadius(ID_RADIUS, ID_RADIUS_SPIN, radius, [this](float) { UpdateParams(); });
}

CUnsharpMaskDlg::~CUnsharpMaskDlg() = default;

int CUnsharpMaskDlg::sharpness() const {
    const Field* f = field(ID_SHARPNESS);
    return f ? f->value : opening_sharpness_;
}

int CUnsharpMaskDlg::threshold() const {
    const Field* f = field(ID_THRESHOLD);
    return f ? f->value : 0;
}

void CUnsharpMaskDlg::UpdateParams() {
    if (!usm_) return;
    // The record's order is threshold, sharpness, radius; swapped floats would still compile.
    const USM_PARAMS p{static_cast<float>(threshold()), static_cast<float>(sharpness()), radius()};
    usm_->setParams(&p);
    endCommandIfEngineFailed();
}

void CUnsharpMaskDlg::FieldChanged(Field& field) {
    NoteChange(true);
    // A lens's sharpness typed back to where it opened, everything else as
    // it opened too, leaves nothing to apply; not after an Apply, which put
    // other values into the picture.
    if (field.edit_id == ID_SHARPNESS && inPictureFile() && !isApplied() && field.value == opening_sharpness_ &&
        threshold() == opening_threshold_ && radius() == opening_radius_ && opacityPercent() == opening_opacity_)
        setChanged(false);
}

}  // namespace app::effect_dialogs
