/*
 * Asks the focused widget, if it is a ValidatingEdit, to check its text before a press elsewhere
 * counts.
 */
#include "platform/ui/validating_edit.h"

#include <QApplication>
#include <QWidget>

namespace platform::ui {

ValidatingEdit* focusedValidatingEdit() {
    return dynamic_cast<ValidatingEdit*>(QApplication::focusWidget());
}

bool pressBlockedByFocusedEdit(const QWidget* except) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == except) return false;
    ValidatingEdit* edit = dynamic_cast<ValidatingEdit*>(focus);
    // Asked last, because ValidateNow may show a message.
    return edit && edit->ValidateNow();
}

}  // namespace platform::ui
