// The window of the Contrast dialog.
#include "app/effect_dialogs/contrast_window.h"

#include <QLineEdit>
#include <QSlider>
#include <QString>

#include "engine/effects/tonal/contrast.h"
#include "platform/ui/command_routing.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// The number an edit holds (false: none).
bool numberIn(const QLineEdit* edit, int* value) {
    // The caller's value is written only on a successful parse. A null edit, an empty text or a
    // lone "-" returns false and leaves it as it was.
    bool number = false;
    const int typed = edit ? edit->text().trimmed().toInt(&number) : 0;
    if (number) *value = typed;
    return number;
}

}  // namespace

// The template is built on the first call and kept as a function static, so the reference stays
// valid for the rest of the program.
const DialogTemplate& contrastTemplate() {
    static const DialogTemplate t{
        CContrastDlg::TEMPLATE_ID,
        "Contrast",
        200,
        112,
        {
            {-1, ControlKind::Text, "&Contrast Level:", {7, 10, 58, 8}, 0},
            {CContrastWindow::ID_CONTRAST_EDIT, ControlKind::Edit, "", {68, 8, 30, 12}, 0},
            {-1, ControlKind::Text, "%", {101, 10, 10, 8}, 0},
            {CContrastWindow::ID_CONTRAST_SLIDER, ControlKind::Slider, "", {7, 26, 186, 14}, 0},
            {-1, ControlKind::Text, "-", {9, 42, 8, 8}, 0},
            {-1, ControlKind::Text, "0", {97, 42, 8, 8}, 0},
            {-1, ControlKind::Text, "+", {186, 42, 8, 8}, 0},
            {-1, ControlKind::Text, "&Opacity:", {7, 62, 32, 8}, 0},
            {CContrastWindow::ID_OPACITY_EDIT, ControlKind::Edit, "", {42, 60, 24, 12}, 0},
            {CContrastWindow::ID_OPACITY_SLIDER, ControlKind::Slider, "", {70, 60, 100, 12}, 0},
            {-1, ControlKind::Text, "%", {173, 62, 10, 8}, 0},
            {CContrastWindow::ID_BRUSH, ControlKind::PushButton, "Brush...", {7, 90, 45, 14}, platform::ui::Hidden},
            {CContrastWindow::ID_APPLY, ControlKind::PushButton, "&Apply", {50, 90, 45, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {100, 90, 45, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {149, 90, 45, 14}, 0},
        },
    };
    return t;
}

CContrastWindow::CContrastWindow(CEffectDlg& dialog)
    : CEffectWindowBase(contrastTemplate(), dialog), dialog_(dialog) {
    // The range has to be set before initDialog gives the slider a value: a QSlider starts with
    // 0..99 and would pull -40 up to 0.
    if (auto* slider = controlAs<QSlider>(ID_CONTRAST_SLIDER)) slider->setRange(LOWEST, HIGHEST);
    // Five characters hold "-100" with one to spare, so an out-of-range number such as 250 can
    // still be typed. writeContrast and ok deal with that.
    if (auto* edit = controlAs<QLineEdit>(ID_CONTRAST_EDIT)) edit->setMaxLength(5);
    onNotify(platform::ui::Notification::TextChanged, ID_CONTRAST_EDIT, [this] { onContrastEdited(); });
    onNotify(platform::ui::Notification::ValueChanged, ID_CONTRAST_SLIDER, [this] { onContrastSlider(); });
}

// Null when the dialog's operation is of another type, so each caller tests the result before
// using it.
CONTRAST_OP* CContrastWindow::op() const { return dynamic_cast<CONTRAST_OP*>(dialog_.GetOp()); }

bool CContrastWindow::initDialog() {
    showCaption();
    float amount = 0.0f;
    if (CONTRAST_OP* contrast = op()) contrast->viewContrast(nullptr, &amount);
    // The cast drops the fraction toward zero: an amount of 0.259 shows 25 and -0.259 shows -25.
    // Without an operation the amount stays 0.
    const int percent = static_cast<int>(amount * 100.0f);
    syncing_ = true;
    if (auto* edit = controlAs<QLineEdit>(ID_CONTRAST_EDIT)) edit->setText(QString::number(percent));
    if (auto* slider = controlAs<QSlider>(ID_CONTRAST_SLIDER)) slider->setValue(percent);
    showOpacity();
    return true;
}

// A number in the edit is returned as typed, without holding it to the range: 250 gives 250. The
// slider is asked only when the edit has no number.
int CContrastWindow::shownContrast() const {
    int value = 0;
    if (numberIn(controlAs<QLineEdit>(ID_CONTRAST_EDIT), &value)) return value;
    const auto* slider = controlAs<QSlider>(ID_CONTRAST_SLIDER);
    return slider ? slider->value() : 0;
}

// Holds the percentage to the bounds before scaling, so a typed 250 is stored as 100 x 0.01 = 1.0.
// The change is noted even when there is no operation to write to.
void CContrastWindow::writeContrast(int percent) {
    const int held = percent < LOWEST ? LOWEST : percent > HIGHEST ? HIGHEST : percent;
    if (CONTRAST_OP* contrast = op()) contrast->setContrast(static_cast<float>(held) * 0.01f);
    dialog_.NoteChange();
}

void CContrastWindow::onContrastEdited() {
    if (syncing_) return;
    int percent = 0;
    // Returning here keeps the slider and the amount at their last values while a number is still
    // being typed.
    if (!numberIn(controlAs<QLineEdit>(ID_CONTRAST_EDIT), &percent)) return;  // a lone sign, or nothing yet
    // With the flag up, the slider's own notification returns at once. Otherwise a typed 250,
    // which the slider cuts to 100, would come back and overwrite the text being typed.
    syncing_ = true;
    if (auto* slider = controlAs<QSlider>(ID_CONTRAST_SLIDER)) slider->setValue(percent);
    syncing_ = false;
    writeContrast(percent);
}

void CContrastWindow::onContrastSlider() {
    if (syncing_) return;
    const auto* slider = controlAs<QSlider>(ID_CONTRAST_SLIDER);
    if (!slider) return;
    // The same guard in the other direction: setting the text would otherwise run onContrastEdited
    // and write the amount a second time.
    syncing_ = true;
    if (auto* edit = controlAs<QLineEdit>(ID_CONTRAST_EDIT)) edit->setText(QString::number(slider->value()));
    syncing_ = false;
    writeContrast(slider->value());
}

void CContrastWindow::ok() {
    int percent = 0;
    const bool number = numberIn(controlAs<QLineEdit>(ID_CONTRAST_EDIT), &percent);
    if (!number || percent < LOWEST || percent > HIGHEST) {
        // No number: the value the slider holds.
        const int closest = !number ? shownContrast() : percent > HIGHEST ? HIGHEST : LOWEST;
        showRangeMessage(LOWEST, HIGHEST, closest);
        // The nearer bound replaces the value (and reaches the amount).
        if (auto* edit = controlAs<QLineEdit>(ID_CONTRAST_EDIT)) edit->setText(QString::number(closest));
        // Leaving without the base's ok keeps the window open, so the corrected number can be seen
        // before OK is pressed again.
        return;
    }
    CEffectWindowBase::ok();
}

void runContrastWindow(CEffectDlg& dialog) {
    CContrastWindow window(dialog);
    window.runModal();
}

}  // namespace app::effect_dialogs
