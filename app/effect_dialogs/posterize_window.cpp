// The window of the Posterize dialog.
#include "app/effect_dialogs/posterize_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QString>

#include <algorithm>

#include "engine/effects/tonal/posterize.h"
#include "engine/foundation/core/status_stack.h"
#include "platform/ui/command_routing.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// The window's HSB is the engine's MODEL_HSV; the number that is compared here is the same one
// passed on to setColorLevels.
constexpr std::int32_t RGB = POSTERIZE_EFFECT::MODEL_RGB;
constexpr std::int32_t CMYK = POSTERIZE_EFFECT::MODEL_CMYK;
constexpr std::int32_t HSB = POSTERIZE_EFFECT::MODEL_HSV;

// The first index is the result of slotOf, not a model number, and has to keep the order of
// remembered_. The second is the row, so LABELS[1][0] is the hue's "H".
const char* const LABELS[3][3] = {{"R", "G", "B"}, {"H", "S", "B"}, {"C", "M", "Y"}};

}  // namespace

const DialogTemplate& posterizeTemplate() {
    using W = CPosterizeWindow;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The rows start with the RGB letters; showModel sets the right ones when the window
    // opens.
    static const DialogTemplate t{
        20503,
        "Posterize",
        196,
        122,
        {
            {-1, ControlKind::Text, "Color &Mode:", {7, 9, 44, 8}, 0},
            {W::ID_MODE, ControlKind::ComboBox, "", {54, 7, 60, 50}, 0},
            {W::ID_LABELS[0], ControlKind::Text, "R", {7, 29, 12, 8}, 0},
            {W::ID_LEVELS[0], ControlKind::Edit, "", {22, 27, 26, 12}, 0},
            {W::ID_SLIDERS[0], ControlKind::Slider, "", {52, 27, 137, 12}, 0},
            {W::ID_LABELS[1], ControlKind::Text, "G", {7, 46, 12, 8}, 0},
            {W::ID_LEVELS[1], ControlKind::Edit, "", {22, 44, 26, 12}, 0},
            {W::ID_SLIDERS[1], ControlKind::Slider, "", {52, 44, 137, 12}, 0},
            {W::ID_LABELS[2], ControlKind::Text, "B", {7, 63, 12, 8}, 0},
            {W::ID_LEVELS[2], ControlKind::Edit, "", {22, 61, 26, 12}, 0},
            {W::ID_SLIDERS[2], ControlKind::Slider, "", {52, 61, 137, 12}, 0},
            {-1, ControlKind::Text, "&Opacity:", {7, 82, 32, 8}, 0},
            {W::ID_OPACITY_EDIT, ControlKind::Edit, "", {42, 80, 24, 12}, 0},
            {W::ID_OPACITY_SLIDER, ControlKind::Slider, "", {70, 80, 106, 12}, 0},
            {-1, ControlKind::Text, "%", {179, 82, 10, 8}, 0},
            {W::ID_APPLY, ControlKind::PushButton, "&Apply", {46, 101, 45, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {96, 101, 45, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {145, 101, 45, 14}, 0},
        },
    };
    return t;
}

CPosterizeWindow::CPosterizeWindow(CEffectRecordDlg& dialog)
    : CEffectWindowBase(posterizeTemplate(), dialog), dialog_(dialog) {
    // The order is fixed: showModel and onModeChosen both take index 0 as RGB and index 1 as HSB.
    if (auto* list = controlAs<QComboBox>(ID_MODE)) {
        list->addItem(QStringLiteral("RGB"));
        list->addItem(QStringLiteral("HSB"));
    }
    for (int k = 0; k < 3; ++k) {
        if (auto* edit = controlAs<QLineEdit>(ID_LEVELS[k])) edit->setMaxLength(4);
        onNotify(platform::ui::Notification::TextChanged, ID_LEVELS[k], [this, k] { onLevelEdited(k); });
        onNotify(platform::ui::Notification::ValueChanged, ID_SLIDERS[k], [this, k] { onLevelSlid(k); });
    }
    onNotify(platform::ui::Notification::SelectionChanged, ID_MODE, [this] { onModeChosen(); });
}

// The cast gives null when the dialog has no operation or one of another type, so callers test the
// result before use.
POSTERIZE_OP* CPosterizeWindow::op() const { return dynamic_cast<POSTERIZE_OP*>(dialog_.GetOp()); }

// A number that is neither HSB nor CMYK falls to slot 0, which keeps the result a valid index into
// LABELS and remembered_.
int CPosterizeWindow::slotOf(std::int32_t model) noexcept { return model == HSB ? 1 : model == CMYK ? 2 : 0; }

void CPosterizeWindow::rangeOf(std::int32_t model, int k, int* low, int* high) noexcept {
    if (model == HSB) {
        *low = k == 0 ? 3 : 2;
        *high = k == 0 ? 359 : 100;
        return;
    }
    *low = 2;
    *high = 255;
}

bool CPosterizeWindow::initDialog() {
    showCaption();
    // The operation's own model at its counts; an operation without a
    // readable model shows RGB.
    std::int32_t model = RGB, levels[3] = {2, 2, 2};
    if (POSTERIZE_OP* posterize = op()) {
        std::int32_t m = 0, l1 = 0, l2 = 0, l3 = 0;
        posterize->viewColorLevels(nullptr, &m, &l1, &l2, &l3);
        // A failed read is cleared here so that its status does not linger, and the window opens
        // on the defaults. Reading into separate variables keeps those defaults intact if the call
        // fails halfway.
        if (statusFailed()) {
            clearError();
        } else {
            model = m;
            levels[0] = l1;
            levels[1] = l2;
            levels[2] = l3;
        }
    }
    // This has to come before showModel, which takes the counts from remembered_ and not from the
    // operation.
    for (int k = 0; k < 3; ++k) remembered_[static_cast<std::size_t>(slotOf(model))][static_cast<std::size_t>(k)] = levels[k];
    showOpacity();
    showModel(model);
    return true;
}

// Fills the controls from remembered_, then lets storeLevels read them back, so showing a model
// also writes it to the operation, at opening too. For RGB, HSB and CMYK, setting model_ first
// makes onModeChosen return at once should the list report the index set here.
void CPosterizeWindow::showModel(std::int32_t model) {
    model_ = model;
    const int slot = slotOf(model);
    // Holds off the level handlers until all rows are filled. Otherwise the first slider's change
    // would run storeLevels while the later rows still show the former model's counts, and these
    // would be remembered under the new model.
    syncing_ = true;
    if (auto* list = controlAs<QComboBox>(ID_MODE)) list->setCurrentIndex(model == HSB ? 1 : model == CMYK ? -1 : 0);
    for (int k = 0; k < 3; ++k) {
        int low = 0, high = 0;
        rangeOf(model, k, &low, &high);
        const int value = remembered_[static_cast<std::size_t>(slot)][static_cast<std::size_t>(k)];
        if (auto* label = controlAs<QLabel>(ID_LABELS[k])) label->setText(QString::fromLatin1(LABELS[slot][k]));
        if (auto* slider = controlAs<QSlider>(ID_SLIDERS[k])) {
            // The range goes first because QSlider cuts a value to its current range: a hue of 300
            // set under RGB's 2..255 would end as 255.
            slider->setRange(low, high);
            slider->setValue(value);
        }
        if (auto* edit = controlAs<QLineEdit>(ID_LEVELS[k])) edit->setText(QString::number(value));
    }
    syncing_ = false;
    storeLevels();
}

int CPosterizeWindow::typedLevel(int k) const {
    const auto* edit = controlAs<QLineEdit>(ID_LEVELS[k]);
    bool number = false;
    // Empty text or text such as "12x" fails the conversion and falls through to the slider's
    // position; "400" is returned as 400, whatever the range.
    const int typed = edit ? edit->text().trimmed().toInt(&number) : 0;
    if (number) return typed;
    const auto* slider = controlAs<QSlider>(ID_SLIDERS[k]);
    return slider ? slider->value() : 2;
}

void CPosterizeWindow::storeLevels() {
    std::int32_t levels[3];
    for (int k = 0; k < 3; ++k) {
        int low = 0, high = 0;
        rangeOf(model_, k, &low, &high);
        // The operation gets the clamped count, remembered_ the typed one. With "300" in an RGB
        // row the operation gets 255, yet 300 returns after a change of model and back, and OK
        // still finds it out of range.
        levels[k] = std::clamp(typedLevel(k), low, high);
        remembered_[static_cast<std::size_t>(slotOf(model_))][static_cast<std::size_t>(k)] = typedLevel(k);
    }
    if (POSTERIZE_OP* posterize = op()) posterize->setColorLevels(model_, levels[0], levels[1], levels[2]);
    dialog_.NoteChange();
}

void CPosterizeWindow::onLevelEdited(int k) {
    if (syncing_) return;
    int low = 0, high = 0;
    rangeOf(model_, k, &low, &high);
    // Without the flag the moved slider would run onLevelSlid and rewrite the edit during typing:
    // the "1" of an intended "12" would turn into "2", the lower bound.
    syncing_ = true;
    if (auto* slider = controlAs<QSlider>(ID_SLIDERS[k])) slider->setValue(std::clamp(typedLevel(k), low, high));
    syncing_ = false;
    storeLevels();
}

void CPosterizeWindow::onLevelSlid(int k) {
    if (syncing_) return;
    const auto* slider = controlAs<QSlider>(ID_SLIDERS[k]);
    if (!slider) return;
    syncing_ = true;
    if (auto* edit = controlAs<QLineEdit>(ID_LEVELS[k])) edit->setText(QString::number(slider->value()));
    syncing_ = false;
    storeLevels();
}

void CPosterizeWindow::onModeChosen() {
    const auto* list = controlAs<QComboBox>(ID_MODE);
    if (!list || list->currentIndex() < 0) return;
    const std::int32_t chosen = list->currentIndex() == 1 ? HSB : RGB;
    if (chosen == model_) return;
    // The old model's counts have to be saved before showModel changes model_ and overwrites the
    // edits.
    for (int k = 0; k < 3; ++k)
        remembered_[static_cast<std::size_t>(slotOf(model_))][static_cast<std::size_t>(k)] = typedLevel(k);
    showModel(chosen);
}

void CPosterizeWindow::ok() {
    // Stops at the first row out of range: in HSB a hue of 400 becomes 359 and a hue of 1 becomes
    // 3. The early return skips the base class's ok; a further wrong row is reported by the next
    // OK.
    for (int k = 0; k < 3; ++k) {
        int low = 0, high = 0;
        rangeOf(model_, k, &low, &high);
        const int typed = typedLevel(k);
        if (typed >= low && typed <= high) continue;
        const int closest = typed < low ? low : high;
        showRangeMessage(low, high, closest);
        syncing_ = true;
        if (auto* edit = controlAs<QLineEdit>(ID_LEVELS[k])) edit->setText(QString::number(closest));
        if (auto* slider = controlAs<QSlider>(ID_SLIDERS[k])) slider->setValue(closest);
        syncing_ = false;
        storeLevels();
        return;
    }
    CEffectWindowBase::ok();
}

}  // namespace app::effect_dialogs
