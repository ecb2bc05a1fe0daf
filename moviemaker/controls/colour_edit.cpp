/*
 * Colours a line edit by two routes that must agree: a palette for what QLineEdit draws, and a
 * fill beneath it that follows the enabled state. SetUp puts the edit in place of an existing
 * control and carries the text over.
 */
#include "moviemaker/controls/colour_edit.h"

#include <QEvent>
#include <QPainter>

#include "moviemaker/controls/state_bitmap_button.h"
#include "platform/ui/control_ids.h"

CColourEdit::CColourEdit(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    applyColours();
}

bool CColourEdit::SetUp(int id, QWidget* parent) {
    QWidget* old = platform::ui::findControl(parent, id);
    // Read before the swap, so nothing depends on the old widget afterwards; one without a text
    // property gives an invalid value, which leaves this edit's text alone.
    const QVariant text = old ? old->property("text") : QVariant();
    if (!ReplaceControl(parent, id, this)) return false;
    if (text.isValid()) setText(text.toString());
    applyColours();
    return true;
}

void CColourEdit::applyColours() {
    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Base, ENABLED_BACKGROUND);
        colours.setColor(group, QPalette::Window, ENABLED_BACKGROUND);
        colours.setColor(group, QPalette::Text, Qt::white);
    }
    colours.setColor(QPalette::Disabled, QPalette::Base, DISABLED_BACKGROUND);
    colours.setColor(QPalette::Disabled, QPalette::Window, DISABLED_BACKGROUND);
    colours.setColor(QPalette::Disabled, QPalette::Text, Qt::white);
    setPalette(colours);
}

void CColourEdit::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) update();
    QLineEdit::changeEvent(event);
}

void CColourEdit::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before QLineEdit opens its own, as a widget takes one
        // active painter at a time.
        QPainter painter(this);
        painter.fillRect(rect().adjusted(-1, -1, 1, 1), BackgroundColour());
    }
    QLineEdit::paintEvent(event);
}
