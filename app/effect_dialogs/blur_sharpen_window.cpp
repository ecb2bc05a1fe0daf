// The window of the Sharpen dialog.
#include "app/effect_dialogs/blur_sharpen_window.h"

#include <QRadioButton>

#include "engine/effects/area/blur_sharpen_ops.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// Runs the Sharpen window: two radio buttons choose mode 1 or 2 of the dialog's SHARPEN_OP or
// BLUR_OP. Opening checks the button for the operation's mode and remembers that mode. A click
// writes the new mode at once and notes the change, OK writes it again only if the operation
// differs from the buttons, and Cancel puts the remembered mode back. The operation is looked up
// through the dialog for each read or write, not kept here.
DialogTemplate makeTemplate(int id, const char* caption, const char* light, const char* strong) {
    using W = CBlurSharpenWindow;
    return DialogTemplate{
        id,
        caption,
        186,
        96,
        {
            {-1, ControlKind::GroupBox, "Apply:", {7, 4, 172, 42}, 0},
            {W::ID_LIGHT, ControlKind::RadioButton, light, {16, 16, 100, 10}, 0},
            {W::ID_STRONG, ControlKind::RadioButton, strong, {16, 30, 100, 10}, 0},
            {-1, ControlKind::Text, "&Opacity:", {7, 56, 44, 8}, 0},
            {W::ID_OPACITY_EDIT, ControlKind::Edit, "", {54, 54, 24, 12}, 0},
            {W::ID_OPACITY_SLIDER, ControlKind::Slider, "", {82, 54, 84, 12}, 0},
            {-1, ControlKind::Text, "%", {170, 56, 10, 8}, 0},
            {W::ID_BRUSH, ControlKind::PushButton, "Brush...", {7, 74, 45, 14}, platform::ui::Hidden},
            {W::ID_APPLY, ControlKind::PushButton, "&Apply", {36, 74, 45, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {86, 74, 45, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {135, 74, 45, 14}, 0},
        },
    };
}

}  // namespace

bool isBlurSharpenDialog(const CEffectRecordDlg& dialog) {
    return dialog.GetTemplateId() == CSharpenDlg::TEMPLATE_ID;
}

const DialogTemplate& blurSharpenTemplate(const CEffectRecordDlg& dialog) {
    // Made once and returned by reference; the dialog passed in does not affect the result.
    static const DialogTemplate sharpen =
        makeTemplate(CSharpenDlg::TEMPLATE_ID, "Sharpen", "&Sharpen", "Sharpen &More");
    (void)dialog;
    return sharpen;
}

CBlurSharpenWindow::CBlurSharpenWindow(CEffectRecordDlg& dialog)
    : CEffectWindowBase(blurSharpenTemplate(dialog), dialog), dialog_(dialog) {
    onCommand(ID_LIGHT, [this] { onModeClicked(1); });
    onCommand(ID_STRONG, [this] { onModeClicked(2); });
}

// A null operation fails both casts and gives 0, which cancel() takes as nothing to restore.
std::int32_t CBlurSharpenWindow::opMode() const {
    if (const auto* blur = dynamic_cast<const BLUR_OP*>(dialog_.GetOp())) return blur->viewMode();
    if (const auto* sharpen = dynamic_cast<const SHARPEN_OP*>(dialog_.GetOp())) return sharpen->viewMode();
    return 0;
}

std::int32_t CBlurSharpenWindow::shownMode() const {
    const auto* strong = controlAs<QRadioButton>(ID_STRONG);
    // Only the strong button is asked, so this relies on the two buttons excluding each other. The
    // result is 1 or 2, never 0.
    return strong && strong->isChecked() ? 2 : 1;
}

bool CBlurSharpenWindow::initDialog() {
    showCaption();
    // Recorded before any click can change it, since cancel() goes back to this value.
    opened_mode_ = opMode();
    syncing_ = true;
    const bool strong = opened_mode_ == 2;
    if (auto* button = controlAs<QRadioButton>(strong ? ID_STRONG : ID_LIGHT)) button->setChecked(true);
    syncing_ = false;
    showOpacity();
    return true;
}

void CBlurSharpenWindow::storeMode(std::int32_t mode) {
    if (auto* blur = dynamic_cast<BLUR_OP*>(dialog_.GetOp())) {
        blur->setMode(mode);
    } else if (auto* sharpen = dynamic_cast<SHARPEN_OP*>(dialog_.GetOp())) {
        sharpen->setMode(mode);
    }
}

void CBlurSharpenWindow::onModeClicked(std::int32_t mode) {
    if (syncing_) return;
    // Checked here as well, so that the buttons agree with the stored mode even if the command did
    // not come from a press on the button itself.
    if (auto* button = controlAs<QRadioButton>(mode == 2 ? ID_STRONG : ID_LIGHT)) button->setChecked(true);
    storeMode(mode);
    dialog_.NoteChange();
}

void CBlurSharpenWindow::ok() {
    // The mode shown is the one performed, whatever reached the operation
    // since the last click.
    if (opMode() != shownMode()) {
        storeMode(shownMode());
        dialog_.NoteChange();
    }
    CEffectWindowBase::ok();
}

// The base's cancel runs first, so the comparison sees what it left. Opened on 1 and clicked to 2,
// an operation still at 2 is set to 1 again.
void CBlurSharpenWindow::cancel() {
    CEffectWindowBase::cancel();
    // The dialog puts the effect's parameters back, but a blur's copy leaves
    // the operation's own mode (the one this window opens on) as clicked: it
    // goes back here, so that the window and the effect agree again.
    if (opened_mode_ != 0 && opMode() != opened_mode_) storeMode(opened_mode_);
}

}  // namespace app::effect_dialogs
