/*
 * Numbers widgets through a dynamic property and finds them again by that number.
 */
#include "platform/ui/control_ids.h"

#include <QVariant>
#include <QWidget>

namespace platform::ui {

namespace {

constexpr const char* ID_PROPERTY = "glimmoraControlId";

}  // namespace

void setControlId(QWidget* widget, int id) {
    if (!widget) return;
    widget->setProperty(ID_PROPERTY, id);
    widget->setObjectName(QStringLiteral("control%1").arg(id));
}

int controlId(const QWidget* widget) {
    if (!widget) return 0;
    const QVariant value = widget->property(ID_PROPERTY);
    return value.isValid() ? value.toInt() : 0;
}

// Descendants at any depth are searched, not just direct children. Since controlId answers 0 for
// an unnumbered widget, looking for 0 can match one without an id, root included.
QWidget* findControl(const QWidget* root, int id) {
    if (!root) return nullptr;
    if (controlId(root) == id) return const_cast<QWidget*>(root);
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* widget : all) {
        if (controlId(widget) == id) return widget;
    }
    return nullptr;
}

}  // namespace platform::ui
