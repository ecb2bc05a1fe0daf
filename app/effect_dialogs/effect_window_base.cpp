// What every effect window built on a CEffectRecordDlg shares.
#include "app/effect_dialogs/effect_window_base.h"

#include <QLineEdit>
#include <QSlider>
#include <QString>

#include "engine/model/session/session.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::effect_dialogs {

// The handlers stay connected for the window's life and also hear the window's own writes, which
// syncing_ tells apart from the user's. Four characters let a value such as 1000 be typed; the
// range is checked at OK.
CEffectWindowBase::CEffectWindowBase(const platform::ui::DialogTemplate& layout, CEffectRecordDlg& dialog)
    : platform::ui::Dialog(layout, dialog.GetParent()), effect_dialog_(dialog) {
    if (auto* slider = controlAs<QSlider>(ID_OPACITY_SLIDER)) slider->setRange(0, 100);
    if (auto* edit = controlAs<QLineEdit>(ID_OPACITY_EDIT)) edit->setMaxLength(4);
    onNotify(platform::ui::Notification::TextChanged, ID_OPACITY_EDIT, [this] { onOpacityEdited(); });
    onNotify(platform::ui::Notification::ValueChanged, ID_OPACITY_SLIDER, [this] { onOpacitySlid(); });
    onCommand(ID_APPLY, [this] { onApply(); });
}

void CEffectWindowBase::showCaption() {
    if (!effect_dialog_.GetCaption().empty()) setWindowTitle(QString::fromStdString(effect_dialog_.GetCaption()));
}

// The guard keeps these writes from reaching SetOpacity, which would mark an untouched dialog as
// changed.
void CEffectWindowBase::showOpacity() {
    syncing_ = true;
    const int percent = effect_dialog_.GetOpacity();
    if (auto* edit = controlAs<QLineEdit>(ID_OPACITY_EDIT)) edit->setText(QString::number(percent));
    if (auto* slider = controlAs<QSlider>(ID_OPACITY_SLIDER)) slider->setValue(percent);
    syncing_ = false;
}

// The number is returned without a range check. An empty field or a lone minus sign isn't a
// number, and then the slider's value stands in, or the dialog's own when there is no slider.
int CEffectWindowBase::typedOpacity() const {
    const auto* edit = controlAs<QLineEdit>(ID_OPACITY_EDIT);
    bool number = false;
    const int typed = edit ? edit->text().trimmed().toInt(&number) : 0;
    if (number) return typed;
    const auto* slider = controlAs<QSlider>(ID_OPACITY_SLIDER);
    return slider ? slider->value() : effect_dialog_.GetOpacity();
}

void CEffectWindowBase::onOpacityEdited() {
    if (syncing_) return;
    const int percent = typedOpacity();
    syncing_ = true;
    if (auto* slider = controlAs<QSlider>(ID_OPACITY_SLIDER)) slider->setValue(percent);
    syncing_ = false;
    // The dialog gets the typed number, not the slider's: for 250 the slider stops at 100, but 250
    // is passed on so that OK can refuse it. The guard above keeps that 100 from overwriting the
    // field while the user types.
    effect_dialog_.SetOpacity(percent);
}

void CEffectWindowBase::onOpacitySlid() {
    if (syncing_) return;
    const auto* slider = controlAs<QSlider>(ID_OPACITY_SLIDER);
    if (!slider) return;
    syncing_ = true;
    if (auto* edit = controlAs<QLineEdit>(ID_OPACITY_EDIT)) edit->setText(QString::number(slider->value()));
    syncing_ = false;
    effect_dialog_.SetOpacity(slider->value());
}

void CEffectWindowBase::onApply() {
    // A failure was shown; the window stays open for another try or Cancel.
    platform::ui::runAbsorbingUserException([this] { effect_dialog_.Preview(); });
}

// Three endings: a step that throws closes the window as cancelled, one that answers true closes
// it as OK, and one that answers false leaves it open for a correction.
void CEffectWindowBase::endIfOk(const std::function<bool()>& step) {
    bool ended = false;
    const bool went_through = platform::ui::runAbsorbingUserException([&step, &ended] { ended = step(); });
    if (!went_through) {
        // The command ended on an engine failure (shown already).
        endDialog(CEffectRecordDlg::IDCANCEL);
        return;
    }
    if (ended) endDialog(CEffectRecordDlg::IDOK);
}

void CEffectWindowBase::ok() {
    endIfOk([this] { return effect_dialog_.OnOK(); });
}

// The window closes even when taking back the changes failed, as the exception is absorbed before
// endDialog.
void CEffectWindowBase::cancel() {
    platform::ui::runAbsorbingUserException([this] { effect_dialog_.OnCancel(); });
    endDialog(CEffectRecordDlg::IDCANCEL);
}

// Fills the message's places %2 to %4 with the bounds and the nearest allowed value; for 130 in 0
// to 100 the caller passes 100 as closest. Nothing is shown without a session.
void CEffectWindowBase::showRangeMessage(int low, int high, int closest) {
    QString text = platform::ui::loadString(CEffectRecordDlg::MSG_OUT_OF_RANGE);
    text.replace(QStringLiteral("%2"), QString::number(low))
        .replace(QStringLiteral("%3"), QString::number(high))
        .replace(QStringLiteral("%4"), QString::number(closest));
    if (theSession) theSession->showMessage(text.toUtf8().constData());
}

}  // namespace app::effect_dialogs
