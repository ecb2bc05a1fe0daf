// The window of the Color Change dialog.
#include "app/effect_dialogs/color_change_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QString>

#include <algorithm>

#include "engine/effects/tonal/color_change.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// The row is chosen by showLabels: 0 for RGB, 1 for HSB. The column is the channel.
const char* const CHANNEL_LABELS[2][3] = {{"R", "G", "B"}, {"H", "S", "B"}};

}  // namespace

// Built once, on the first call; the returned reference stays valid afterwards, so the window can
// be constructed from it directly.
const DialogTemplate& colorChangeTemplate() {
    using W = CColorChangeWindow;
    static const DialogTemplate t{
        W::TEMPLATE_ID,
        "Color Change",
        206,
        122,
        {
            {-1, ControlKind::Text, "Color &Model:", {7, 9, 48, 8}, 0},
            {W::ID_MODEL, ControlKind::ComboBox, "", {58, 7, 60, 50}, 0},
            {W::ID_ENABLED[0], ControlKind::CheckBox, "R", {7, 28, 22, 10}, 0},
            {W::ID_AMOUNTS[0], ControlKind::Edit, "", {32, 27, 26, 12}, 0},
            {W::ID_SLIDERS[0], ControlKind::Slider, "", {62, 27, 137, 12}, 0},
            {W::ID_ENABLED[1], ControlKind::CheckBox, "G", {7, 45, 22, 10}, 0},
            {W::ID_AMOUNTS[1], ControlKind::Edit, "", {32, 44, 26, 12}, 0},
            {W::ID_SLIDERS[1], ControlKind::Slider, "", {62, 44, 137, 12}, 0},
            {W::ID_ENABLED[2], ControlKind::CheckBox, "B", {7, 62, 22, 10}, 0},
            {W::ID_AMOUNTS[2], ControlKind::Edit, "", {32, 61, 26, 12}, 0},
            {W::ID_SLIDERS[2], ControlKind::Slider, "", {62, 61, 137, 12}, 0},
            {-1, ControlKind::Text, "&Opacity:", {7, 82, 32, 8}, 0},
            {W::ID_OPACITY_EDIT, ControlKind::Edit, "", {42, 80, 24, 12}, 0},
            {W::ID_OPACITY_SLIDER, ControlKind::Slider, "", {70, 80, 116, 12}, 0},
            {-1, ControlKind::Text, "%", {189, 82, 10, 8}, 0},
            {W::ID_APPLY, ControlKind::PushButton, "&Apply", {56, 101, 45, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {106, 101, 45, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {155, 101, 45, 14}, 0},
        },
    };
    return t;
}

CColorChangeWindow::CColorChangeWindow(CEffectRecordDlg& dialog)
    : CEffectWindowBase(colorChangeTemplate(), dialog), dialog_(dialog) {
    // The list is filled before its selection handler is registered at the end of the constructor.
    // Qt selects the first item added to an empty list, and with the handler in place that would
    // reach store() before the operation had been read.
    if (auto* list = controlAs<QComboBox>(ID_MODEL)) {
        list->addItem(QStringLiteral("RGB"));
        list->addItem(QStringLiteral("HSB"));
    }
    for (int k = 0; k < 3; ++k) {
        // Five characters leave room for "-100" but also for numbers outside the range, such as
        // 250. Those are accepted while typing and dealt with in ok().
        if (auto* edit = controlAs<QLineEdit>(ID_AMOUNTS[k])) edit->setMaxLength(5);
        if (auto* slider = controlAs<QSlider>(ID_SLIDERS[k])) slider->setRange(LOW, HIGH);
        onNotify(platform::ui::Notification::TextChanged, ID_AMOUNTS[k], [this, k] { onAmountEdited(k); });
        onNotify(platform::ui::Notification::ValueChanged, ID_SLIDERS[k], [this, k] { onAmountSlid(k); });
        onNotify(platform::ui::Notification::Clicked, ID_ENABLED[k], [this] {
            if (!syncing_) store();
        });
    }
    onNotify(platform::ui::Notification::SelectionChanged, ID_MODEL, [this] { onModelChosen(); });
}

// Looked up on each call instead of being kept; null when the dialog's operation is of another
// type, which both callers test for.
COLOR_BRUSH_OP* CColorChangeWindow::op() const { return dynamic_cast<COLOR_BRUSH_OP*>(dialog_.GetOp()); }

bool CColorChangeWindow::initDialog() {
    showCaption();
    showOpacity();
    COLOR_BRUSH_PARAMS p;
    if (COLOR_BRUSH_OP* change = op()) change->viewParams(nullptr, &p);
    // This only decides what is shown. An operation in another model keeps it until the first
    // store().
    model_ = p.model == COLOR_BRUSH_EFFECT::MODEL_HSV ? COLOR_BRUSH_EFFECT::MODEL_HSV : 1;
    // Setting a slider or an edit fires its handler, and store() reads all three rows. Without the
    // flag, the first row would write the two not yet loaded into the operation.
    syncing_ = true;
    if (auto* list = controlAs<QComboBox>(ID_MODEL)) list->setCurrentIndex(model_ == 1 ? 0 : 1);
    for (int k = 0; k < 3; ++k) {
        const int amount = std::clamp<int>(p.amounts[k], LOW, HIGH);
        if (auto* box = controlAs<QCheckBox>(ID_ENABLED[k])) box->setChecked(p.enabled[k] != FALSE);
        if (auto* slider = controlAs<QSlider>(ID_SLIDERS[k])) slider->setValue(amount);
        if (auto* edit = controlAs<QLineEdit>(ID_AMOUNTS[k])) edit->setText(QString::number(amount));
    }
    syncing_ = false;
    showLabels();
    return true;
}

void CColorChangeWindow::showLabels() {
    const int row = model_ == 1 ? 0 : 1;
    for (int k = 0; k < 3; ++k)
        if (auto* box = controlAs<QCheckBox>(ID_ENABLED[k])) box->setText(QString::fromLatin1(CHANNEL_LABELS[row][k]));
}

// Answers the number as typed, without holding it to the range, so that ok() can detect an excess.
// Text that is no number, such as an empty edit or a lone "-", gives the slider's value instead;
// with the slider at 40, typing "-" keeps 40.
int CColorChangeWindow::typedAmount(int k) const {
    const auto* edit = controlAs<QLineEdit>(ID_AMOUNTS[k]);
    bool number = false;
    const int typed = edit ? edit->text().trimmed().toInt(&number) : 0;
    if (number) return typed;
    const auto* slider = controlAs<QSlider>(ID_SLIDERS[k]);
    return slider ? slider->value() : 0;
}

// Takes the amounts and flags from the controls themselves, so these must be up to date before the
// call. The dialog is told of a change even when there is no operation to write to.
void CColorChangeWindow::store() {
    if (COLOR_BRUSH_OP* change = op()) {
        change->setColorModel(model_);
        change->setMode(1);
        for (int k = 0; k < 3; ++k) {
            const auto amount = static_cast<std::int16_t>(std::clamp(typedAmount(k), LOW, HIGH));
            const auto* box = controlAs<QCheckBox>(ID_ENABLED[k]);
            const Boolean on = box && box->isChecked() ? TRUE : FALSE;
            if (k == 0) change->setChannel1(amount, on);
            if (k == 1) change->setChannel2(amount, on);
            if (k == 2) change->setChannel3(amount, on);
        }
    }
    dialog_.NoteChange();
}

void CColorChangeWindow::onAmountEdited(int k) {
    if (syncing_) return;
    // Keeps the slider's handler from writing back into the edit: typing 250 moves the slider to
    // 100, and without the flag the text would jump to 100 under the user's hands.
    syncing_ = true;
    if (auto* slider = controlAs<QSlider>(ID_SLIDERS[k])) slider->setValue(std::clamp(typedAmount(k), LOW, HIGH));
    syncing_ = false;
    store();
}

void CColorChangeWindow::onAmountSlid(int k) {
    if (syncing_) return;
    const auto* slider = controlAs<QSlider>(ID_SLIDERS[k]);
    if (!slider) return;
    // The same guard in the other direction, so one slider move leads to one store().
    syncing_ = true;
    if (auto* edit = controlAs<QLineEdit>(ID_AMOUNTS[k])) edit->setText(QString::number(slider->value()));
    syncing_ = false;
    store();
}

void CColorChangeWindow::onModelChosen() {
    if (syncing_) return;
    const auto* list = controlAs<QComboBox>(ID_MODEL);
    if (!list || list->currentIndex() < 0) return;
    // Only the meaning of the rows changes; the amounts and flags stay as they are and are written
    // under the new model.
    model_ = list->currentIndex() == 1 ? COLOR_BRUSH_EFFECT::MODEL_HSV : 1;
    showLabels();
    store();
}

void CColorChangeWindow::ok() {
    for (int k = 0; k < 3; ++k) {
        const int typed = typedAmount(k);
        // Text that is no number passes, since typedAmount then answers the slider's value, which
        // setRange holds within the bounds.
        if (typed >= LOW && typed <= HIGH) continue;
        const int closest = typed < LOW ? LOW : HIGH;
        showRangeMessage(LOW, HIGH, closest);
        // Edit and slider are corrected together under the flag, then written once by store(). For
        // 250 both become 100 and the window stays open.
        syncing_ = true;
        if (auto* edit = controlAs<QLineEdit>(ID_AMOUNTS[k])) edit->setText(QString::number(closest));
        if (auto* slider = controlAs<QSlider>(ID_SLIDERS[k])) slider->setValue(closest);
        syncing_ = false;
        store();
        return;
    }
    CEffectWindowBase::ok();
}

}  // namespace app::effect_dialogs
