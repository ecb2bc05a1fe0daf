// The click guard of the small controls (bitmap buttons, popup-menu button,
// spin buttons): a press on them is ignored while the widget with the
// keyboard focus is an edit that validates its text at once and finds it
// invalid. Such an edit implements ValidatingEdit (the numeric edits do); no
// other widget is asked.
//
// GUI thread only.
#pragma once

class QWidget;

namespace platform::ui {

class ValidatingEdit {
public:
    virtual ~ValidatingEdit() = default;
    // Checks the text now. True when it is invalid: the edit has then shown
    // its range message (and keeps the focus); false when the text is valid.
    virtual bool ValidateNow() = 0;
};

// The focused widget as a validating edit (null when nothing has the focus
// or the focused widget is not one).
ValidatingEdit* focusedValidatingEdit();

// True when a press on a guarded control must be ignored: the focused widget
// is a validating edit other than except whose ValidateNow answers true.
bool pressBlockedByFocusedEdit(const QWidget* except = nullptr);

}  // namespace platform::ui
