// The window of the Unsharp Mask dialog.
#include "app/effect_dialogs/gaussian_usm_windows.h"

#include <QLineEdit>
#include <QString>

#include <algorithm>
#include <cmath>

#include "engine/effects/area/unsharp_mask.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// These bounds serve both directions, the value shown on opening and the value given to the
// operation, so the two cannot drift apart.
constexpr float RADIUS_LOW = 0.1f;
constexpr float RADIUS_HIGH = 250.0f;

const DialogTemplate& unsharpTemplate() {
    using W = CUnsharpMaskWindow;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the base class.
    static const DialogTemplate layout{
        W::TEMPLATE_ID,
        "Unsharp Mask",
        196,
        102,
        {
            {-1, ControlKind::Text, "&Sharpness:", {7, 9, 40, 8}, 0},
            {W::ID_SHARPNESS, ControlKind::Edit, "", {50, 7, 40, 12}, 0},
            {-1, ControlKind::Text, "%", {94, 9, 10, 8}, 0},
            {-1, ControlKind::Text, "&Radius:", {7, 27, 40, 8}, 0},
            {W::ID_RADIUS, ControlKind::Edit, "", {50, 25, 40, 12}, 0},
            {-1, ControlKind::Text, "Pixels", {94, 27, 26, 8}, 0},
            {-1, ControlKind::Text, "&Threshold:", {7, 45, 40, 8}, 0},
            {W::ID_THRESHOLD, ControlKind::Edit, "", {50, 43, 40, 12}, 0},
            {-1, ControlKind::Text, "Levels", {94, 45, 26, 8}, 0},
            {-1, ControlKind::Text, "&Opacity:", {7, 63, 40, 8}, 0},
            {W::ID_OPACITY_EDIT, ControlKind::Edit, "", {50, 61, 24, 12}, 0},
            {W::ID_OPACITY_SLIDER, ControlKind::Slider, "", {78, 61, 84, 12}, 0},
            {-1, ControlKind::Text, "%", {166, 63, 10, 8}, 0},
            {W::ID_APPLY, ControlKind::PushButton, "&Apply", {46, 82, 45, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {96, 82, 45, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {145, 82, 45, 14}, 0},
        },
    };
    return layout;
}

// The radius held to 0.1 .. 250 (a value that is no number: 0.1).
float heldRadius(float radius) {
    // The comparison is negated so that a NaN, which fails every comparison, also ends here;
    // std::min alone would pass it through. 0 gives 0.1 and 300 gives 250.
    if (!(radius >= RADIUS_LOW)) return RADIUS_LOW;
    return std::min(radius, RADIUS_HIGH);
}

// The number an edit holds (false: none).
bool numberIn(const QLineEdit* edit, double* value) {
    // A missing edit or empty text leaves ok false. Qt also reads "inf" and "nan" as numbers,
    // hence the isfinite test. The caller's value is written only on success.
    bool ok = false;
    const double v = edit ? edit->text().trimmed().toDouble(&ok) : 0.0;
    if (ok && std::isfinite(v)) *value = v;
    return ok && std::isfinite(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// CUnsharpMaskWindow

CUnsharpMaskWindow::CUnsharpMaskWindow(CEffectRecordDlg& dialog)
    : CEffectWindowBase(unsharpTemplate(), dialog), dialog_(dialog) {
    for (int id : {ID_SHARPNESS, ID_RADIUS, ID_THRESHOLD}) {
        if (auto* edit = controlAs<QLineEdit>(id)) edit->setMaxLength(8);
        // Connected before initDialog fills the fields, which is why that filling runs under
        // syncing_.
        onNotify(platform::ui::Notification::TextChanged, id, [this] { onFieldEdited(); });
    }
}

bool CUnsharpMaskWindow::initDialog() {
    showCaption();
    showOpacity();
    USM_PARAMS p;
    if (auto* op = dynamic_cast<USM_OP*>(dialog_.GetOp())) op->viewParams(nullptr, &p);
    // The finite test comes first because std::clamp lets a NaN through and casting one to int is
    // undefined. Clamping precedes the cut: 2000 gives 1024, 99.9 gives 99.
    const auto sharpness = static_cast<int>(std::clamp(std::isfinite(p.sharpness) ? p.sharpness : 100.0f, 1.0f, 1024.0f));
    const auto threshold = static_cast<int>(std::clamp(std::isfinite(p.threshold) ? p.threshold : 25.0f, 0.0f, 255.0f));
    syncing_ = true;
    if (auto* edit = controlAs<QLineEdit>(ID_SHARPNESS)) edit->setText(QString::number(sharpness));
    if (auto* edit = controlAs<QLineEdit>(ID_RADIUS)) edit->setText(QString::number(heldRadius(p.radius)));
    if (auto* edit = controlAs<QLineEdit>(ID_THRESHOLD)) edit->setText(QString::number(threshold));
    syncing_ = false;
    return true;
}

// Nothing is passed on while any of the three fields holds no number, as when one is emptied for
// retyping; the operation keeps its last complete set.
void CUnsharpMaskWindow::onFieldEdited() {
    if (syncing_) return;
    double sharpness = 0.0, radius = 0.0, threshold = 0.0;
    if (!numberIn(controlAs<QLineEdit>(ID_SHARPNESS), &sharpness) || !numberIn(controlAs<QLineEdit>(ID_RADIUS), &radius) ||
        !numberIn(controlAs<QLineEdit>(ID_THRESHOLD), &threshold))
        return;
    // The initialiser follows the member order threshold, sharpness, radius, not the order on
    // screen. Typed 300, 0 and 500 in that order become 255, 1 and 250; the fields keep what was
    // typed.
    const USM_PARAMS p{static_cast<float>(static_cast<int>(std::clamp(threshold, 0.0, 255.0))),
                       static_cast<float>(static_cast<int>(std::clamp(sharpness, 1.0, 1024.0))),
                       heldRadius(static_cast<float>(radius))};
    if (auto* op = dynamic_cast<USM_OP*>(dialog_.GetOp())) op->setParams(&p);
    dialog_.NoteChange();
}

}  // namespace app::effect_dialogs
