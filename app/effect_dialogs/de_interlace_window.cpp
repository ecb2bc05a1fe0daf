// The window of the De-interlace dialog.
#include "app/effect_dialogs/de_interlace_window.h"

#include <QRadioButton>

#include "engine/effects/area/de_interlace.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using W = CDeInterlaceWindow;

// The template is built on the first call and the same object is handed out from then on, so the
// returned reference stays valid for every window. The group boxes and plain texts carry the id -1
// because nothing here looks them up.
const DialogTemplate& deInterlaceTemplate() {
    static const DialogTemplate t{
        W::TEMPLATE_ID,
        "De-interlace",
        186,
        128,
        {
            {-1, ControlKind::GroupBox, "Eliminate:", {7, 4, 172, 38}, 0},
            {W::ID_ODD, ControlKind::RadioButton, "Odd &Fields", {16, 15, 100, 10}, 0},
            {W::ID_EVEN, ControlKind::RadioButton, "&Even Fields", {16, 27, 100, 10}, 0},
            {-1, ControlKind::GroupBox, "Create new fields by:", {7, 46, 172, 38}, 0},
            {W::ID_DUPLICATION, ControlKind::RadioButton, "&Duplication", {16, 57, 100, 10}, 0},
            {W::ID_INTERPOLATION, ControlKind::RadioButton, "&Interpolation", {16, 69, 100, 10}, 0},
            {-1, ControlKind::Text, "&Opacity:", {7, 92, 44, 8}, 0},
            {W::ID_OPACITY_EDIT, ControlKind::Edit, "", {54, 90, 24, 12}, 0},
            {W::ID_OPACITY_SLIDER, ControlKind::Slider, "", {82, 90, 84, 12}, 0},
            {-1, ControlKind::Text, "%", {170, 92, 10, 8}, 0},
            {W::ID_APPLY, ControlKind::PushButton, "&Apply", {36, 108, 45, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {86, 108, 45, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {135, 108, 45, 14}, 0},
        },
    };
    return t;
}

}  // namespace

// Only a reference to the dialog is kept, so the dialog must outlive this window.
CDeInterlaceWindow::CDeInterlaceWindow(CEffectRecordDlg& dialog)
    : CEffectWindowBase(deInterlaceTemplate(), dialog), dialog_(dialog) {
    // The four buttons share one handler. The id is captured by value because the loop variable is
    // gone by the time a click arrives.
    for (int id : {ID_ODD, ID_EVEN, ID_DUPLICATION, ID_INTERPOLATION}) onCommand(id, [this, id] { onClicked(id); });
}

// A missing button reads as not checked, so the answer is then false, which stands for the odd
// fields.
bool CDeInterlaceWindow::shownEven() const {
    const auto* even = controlAs<QRadioButton>(ID_EVEN);
    return even && even->isChecked();
}

bool CDeInterlaceWindow::shownInterpolate() const {
    const auto* interpolation = controlAs<QRadioButton>(ID_INTERPOLATION);
    return interpolation && interpolation->isChecked();
}

bool CDeInterlaceWindow::initDialog() {
    showCaption();
    Boolean even = FALSE, interpolate = FALSE;
    // A null operation, or one of another type, makes the cast yield null. Both flags then stay
    // FALSE and the window opens on Odd Fields and Duplication.
    if (const auto* op = dynamic_cast<const DE_INTERLACE_OP*>(dialog_.GetOp())) op->viewParams(&even, &interpolate);
    // While this is set, onClicked returns at once. Without it, a click command raised by the
    // first setChecked could write the flags back before the second group shows its value.
    syncing_ = true;
    if (auto* button = controlAs<QRadioButton>(even ? ID_EVEN : ID_ODD)) button->setChecked(true);
    if (auto* button = controlAs<QRadioButton>(interpolate ? ID_INTERPOLATION : ID_DUPLICATION)) button->setChecked(true);
    syncing_ = false;
    showOpacity();
    return true;
}

void CDeInterlaceWindow::onClicked(int id) {
    if (syncing_) return;
    // The button is checked before the flags are read below, because shownEven and
    // shownInterpolate look only at the buttons.
    if (auto* button = controlAs<QRadioButton>(id)) button->setChecked(true);
    if (auto* op = dynamic_cast<DE_INTERLACE_OP*>(dialog_.GetOp())) {
        // Both flags are written on each click, whichever group was clicked. With Odd Fields
        // checked, a click on Interpolation gives setParams(FALSE, TRUE).
        op->setParams(shownEven() ? TRUE : FALSE, shownInterpolate() ? TRUE : FALSE);
        dialog_.NoteChange();
    }
}

}  // namespace app::effect_dialogs
