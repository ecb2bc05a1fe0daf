// The window of the generic effect dialog.
#include "app/effect_dialogs/generic_effect_window.h"

#include <QLineEdit>
#include <QSlider>
#include <QString>

#include "app/effect_dialogs/posterize_window.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/message_map.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

}  // namespace

const DialogTemplate& genericEffectTemplate() {
    static const DialogTemplate t{
        CEffectDlg::GENERIC_TEMPLATE,
        "Dialog",
        186,
        62,
        {
            {-1, ControlKind::Text, "&Opacity:", {7, 10, 32, 8}, 0},
            {CGenericEffectWindow::ID_OPACITY_EDIT, ControlKind::Edit, "", {42, 8, 24, 12}, 0},
            {CGenericEffectWindow::ID_OPACITY_SLIDER, ControlKind::Slider, "", {70, 8, 88, 12}, 0},
            {-1, ControlKind::Text, "%", {161, 10, 10, 8}, 0},
            {CGenericEffectWindow::ID_BRUSH, ControlKind::PushButton, "Brush...", {7, 40, 45, 14},
             platform::ui::Hidden},
            {CGenericEffectWindow::ID_APPLY, ControlKind::PushButton, "&Apply", {36, 40, 45, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {86, 40, 45, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {135, 40, 45, 14}, 0},
        },
    };
    return t;
}

CGenericEffectWindow::CGenericEffectWindow(CEffectDlg& dialog)
    : platform::ui::Dialog(genericEffectTemplate(), dialog.GetParent()), dialog_(dialog) {
    if (auto* slider = controlAs<QSlider>(ID_OPACITY_SLIDER)) slider->setRange(0, 100);
    if (auto* edit = controlAs<QLineEdit>(ID_OPACITY_EDIT)) edit->setMaxLength(4);
    onNotify(platform::ui::Notification::TextChanged, ID_OPACITY_EDIT, [this] { onEditChanged(); });
    onNotify(platform::ui::Notification::ValueChanged, ID_OPACITY_SLIDER, [this] { onSliderMoved(); });
    onCommand(ID_APPLY, [this] { onApply(); });
}

bool CGenericEffectWindow::initDialog() {
    if (!dialog_.GetCaption().empty()) setWindowTitle(QString::fromStdString(dialog_.GetCaption()));
    syncing_ = true;
    const int percent = dialog_.GetOpacity();
    if (auto* edit = controlAs<QLineEdit>(ID_OPACITY_EDIT)) edit->setText(QString::number(percent));
    if (auto* slider = controlAs<QSlider>(ID_OPACITY_SLIDER)) slider->setValue(percent);
    syncing_ = false;
    return true;
}

int CGenericEffectWindow::shownOpacity() const {
    const auto* edit = controlAs<QLineEdit>(ID_OPACITY_EDIT);
    bool number = false;
    const int typed = edit ? edit->text().trimmed().toInt(&number) : 0;
    if (number) return typed;
    const auto* slider = controlAs<QSlider>(ID_OPACITY_SLIDER);
    return slider ? slider->value() : dialog_.GetOpacity();
}

void CGenericEffectWindow::onEditChanged() {
    if (syncing_) return;
    const int percent = shownOpacity();
    syncing_ = true;
    if (auto* slider = controlAs<QSlider>(ID_OPACITY_SLIDER)) slider->setValue(percent);
    syncing_ = false;
    dialog_.SetOpacity(percent);
}

void CGenericEffectWindow::onSliderMoved() {
    if (syncing_) return;
    const auto* slider = controlAs<QSlider>(ID_OPACITY_SLIDER);
    if (!slider) return;
    syncing_ = true;
    if (auto* edit = controlAs<QLineEdit>(ID_OPACITY_EDIT)) edit->setText(QString::number(slider->value()));
    syncing_ = false;
    dialog_.SetOpacity(slider->value());
}

void CGenericEffectWindow::onApply() {
    // A failure was shown; the window stays open for another try or Cancel.
    platform::ui::runAbsorbingUserException([this] { dialog_.Preview(); });
}

void CGenericEffectWindow::ok() {
    bool ended = false;
    const bool went_through = platform::ui::runAbsorbingUserException([this, &ended] { ended = dialog_.OnOK(); });
    if (!went_through) {
        // The command ended on an engine failure (shown already).
        endDialog(CEffectDlg::IDCANCEL);
        return;
    }
    if (ended) endDialog(CEffectDlg::IDOK);
}

void CGenericEffectWindow::cancel() {
    platform::ui::runAbsorbingUserException([this] { dialog_.OnCancel(); });
    endDialog(CEffectDlg::IDCANCEL);
}

void installGenericEffectWindow(bool on) {
    if (!on) {
        CEffectDlg::SetModalUser(nullptr);
        return;
    }
    CEffectDlg::SetModalUser([](CEffectDlg& dialog) {
        if (dialog.GetTemplateId() == CPosterizeDlg::TEMPLATE_ID) {
            CPosterizeWindow window(dialog);
            window.runModal();
            return;
        }
        if (dialog.GetTemplateId() != CEffectDlg::GENERIC_TEMPLATE) return;
        CGenericEffectWindow window(dialog);
        window.runModal();
    });
}

}  // namespace app::effect_dialogs
