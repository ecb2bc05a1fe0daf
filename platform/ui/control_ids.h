// Control ids on widgets: every control built from a template (and any widget
// the program numbers) carries its id, so dialogs, message maps and tests
// reach controls by number.
#pragma once

class QWidget;

namespace platform::ui {

// Gives widget the id (also its object name "control<id>").
void setControlId(QWidget* widget, int id);
// The widget's id; 0 when it has none.
int controlId(const QWidget* widget);
// The first widget below root (root itself included) that carries id; null
// when there is none.
QWidget* findControl(const QWidget* root, int id);

}  // namespace platform::ui
