// The window of the Add Noise dialog.
#include "app/effect_dialogs/add_noise_window.h"

#include <QLineEdit>
#include <QSlider>
#include <QString>

#include <algorithm>

#include "engine/effects/tonal/add_noise.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// Runs the Add Noise window: one noise amount shown in an edit and a slider and written into the
// dialog's ADD_NOISE_OP. Opening reads the amount from the operation into both controls. After
// that a change in either control updates the other and ends in storeAmount(), which reads the
// edit, clamps and notes the change. The handlers return while syncing_ is set, which keeps the
// two controls from answering each other.
ADD_NOISE_OP* noiseOp(BRED_OP* op) { return dynamic_cast<ADD_NOISE_OP*>(op); }

}  // namespace

const DialogTemplate& addNoiseTemplate() {
    using W = CAddNoiseWindow;
    // Built on the first call and shared afterwards. The opacity slider is 94 wide against 108 for
    // the amount's: it ends at 184, which leaves room for the "%" at 188.
    static const DialogTemplate made{
        CAddNoiseDlg::TEMPLATE_ID,
        "Add Noise",
        206,
        66,
        {
            {-1, ControlKind::Text, "&Color Variance:", {7, 9, 52, 8}, 0},
            {W::ID_AMOUNT, ControlKind::Edit, "", {62, 7, 24, 12}, 0},
            {W::ID_AMOUNT_SLIDER, ControlKind::Slider, "", {90, 7, 108, 12}, 0},
            {-1, ControlKind::Text, "&Opacity:", {7, 27, 32, 8}, 0},
            {W::ID_OPACITY_EDIT, ControlKind::Edit, "", {62, 25, 24, 12}, 0},
            {W::ID_OPACITY_SLIDER, ControlKind::Slider, "", {90, 25, 94, 12}, 0},
            {-1, ControlKind::Text, "%", {188, 27, 10, 8}, 0},
            {W::ID_APPLY, ControlKind::PushButton, "&Apply", {56, 46, 45, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {106, 46, 45, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {155, 46, 45, 14}, 0},
        },
    };
    return made;
}

CAddNoiseWindow::CAddNoiseWindow(CEffectDlg& dialog) : CEffectWindowBase(addNoiseTemplate(), dialog), dialog_(dialog) {
    if (auto* edit = controlAs<QLineEdit>(ID_AMOUNT)) edit->setMaxLength(4);
    // The range is set before the handlers are registered, as it can move the slider's value and
    // that is no change by the user.
    if (auto* slider = controlAs<QSlider>(ID_AMOUNT_SLIDER)) slider->setRange(AMOUNT_LOW, AMOUNT_HIGH);
    onNotify(platform::ui::Notification::TextChanged, ID_AMOUNT, [this] { onAmountEdited(); });
    onNotify(platform::ui::Notification::ValueChanged, ID_AMOUNT_SLIDER, [this] { onAmountSlid(); });
}

int CAddNoiseWindow::opAmount() const {
    const ADD_NOISE_OP* op = noiseOp(dialog_.GetOp());
    const int amount = op ? op->viewAmount() : 0;
    // Without an ADD_NOISE_OP the amount is 0, which falls below 2 and so also becomes 3.
    return amount < AMOUNT_LOW || amount > AMOUNT_HIGH ? 3 : amount;
}

bool CAddNoiseWindow::initDialog() {
    showCaption();
    showOpacity();
    const int amount = opAmount();
    // Without the flag, filling the controls would run the handlers and note a change before the
    // user made one.
    syncing_ = true;
    if (auto* slider = controlAs<QSlider>(ID_AMOUNT_SLIDER)) slider->setValue(amount);
    if (auto* edit = controlAs<QLineEdit>(ID_AMOUNT)) edit->setText(QString::number(amount));
    syncing_ = false;
    return true;
}

int CAddNoiseWindow::typedAmount() const {
    const auto* edit = controlAs<QLineEdit>(ID_AMOUNT);
    bool number = false;
    // An empty or non-numeric text leaves number false, so the slider's value is used. The result
    // is not clamped: ok() needs to see a typed 300 as 300.
    const int typed = edit ? edit->text().trimmed().toInt(&number) : 0;
    if (number) return typed;
    const auto* slider = controlAs<QSlider>(ID_AMOUNT_SLIDER);
    return slider ? slider->value() : 3;
}

void CAddNoiseWindow::storeAmount() {
    if (ADD_NOISE_OP* op = noiseOp(dialog_.GetOp())) op->setAmount(std::clamp(typedAmount(), AMOUNT_LOW, AMOUNT_HIGH));
    dialog_.NoteChange();
}

void CAddNoiseWindow::onAmountEdited() {
    if (syncing_) return;
    syncing_ = true;
    // The text is left alone so that typing is not disturbed: "300" puts the slider and the
    // operation at 255 while the edit still reads 300.
    if (auto* slider = controlAs<QSlider>(ID_AMOUNT_SLIDER))
        slider->setValue(std::clamp(typedAmount(), AMOUNT_LOW, AMOUNT_HIGH));
    syncing_ = false;
    storeAmount();
}

void CAddNoiseWindow::onAmountSlid() {
    if (syncing_) return;
    const auto* slider = controlAs<QSlider>(ID_AMOUNT_SLIDER);
    if (!slider) return;
    syncing_ = true;
    // The edit must be written before storeAmount(), which takes the amount from the edit and not
    // from the slider.
    if (auto* edit = controlAs<QLineEdit>(ID_AMOUNT)) edit->setText(QString::number(slider->value()));
    syncing_ = false;
    storeAmount();
}

void CAddNoiseWindow::ok() {
    const int typed = typedAmount();
    if (typed < AMOUNT_LOW || typed > AMOUNT_HIGH) {
        // A typed 1 gives 2 and a typed 300 gives 255. The message comes first, then both controls
        // and the operation take that bound.
        const int closest = typed < AMOUNT_LOW ? AMOUNT_LOW : AMOUNT_HIGH;
        showRangeMessage(AMOUNT_LOW, AMOUNT_HIGH, closest);
        syncing_ = true;
        if (auto* edit = controlAs<QLineEdit>(ID_AMOUNT)) edit->setText(QString::number(closest));
        if (auto* slider = controlAs<QSlider>(ID_AMOUNT_SLIDER)) slider->setValue(closest);
        syncing_ = false;
        storeAmount();
        return;
    }
    CEffectWindowBase::ok();
}

}  // namespace app::effect_dialogs
