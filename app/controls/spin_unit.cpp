/*
 * Turns placeholder and template controls of a dialog into its spin button, combos and statics.
 * Create replaces the placeholder with a new widget, while most Attach methods keep the existing
 * control and watch it through an event filter or a signal. In the spin button, mouse, timer and
 * keys all end in step, which tells the owner, then lets SetPos clamp the position and write the
 * buddy edit. In the ratio combo, a typed character passes the filter first, and testText then
 * judges the whole text. The filters' return value matters: true keeps the event from the control,
 * false lets the control handle it too.
 */
#include "app/controls/spin_unit.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cstdlib>

#include "app/controls/control_messages.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"

// ----- CNotifySpinButton

CNotifySpinButton::CNotifySpinButton(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::TabFocus);
    connect(&repeat_, &QTimer::timeout, this, [this] {
        // A press starts the timer at 400 ms; the first timeout shortens it to 100 ms, so a held
        // arrow waits once and then repeats quickly. The next press calls start(400) and so gets
        // the long wait again.
        repeat_.setInterval(100);
        step(held_);
    });
}

bool CNotifySpinButton::Create(unsigned id, QWidget* parent) {
    // An item equal to the parent is refused because the item is deleted below. Its place must be
    // read before that, mapped into the parent's coordinates in case it sits deeper in the tree.
    QWidget* item = parent ? platform::ui::findControl(parent, static_cast<int>(id)) : nullptr;
    if (!item || item == parent) return false;
    const QRect place(item->mapTo(parent, QPoint(0, 0)), item->size());
    // isHidden tells whether the item itself was hidden, so a placeholder in a dialog not yet
    // shown still counts as visible. setParent hides this widget, hence the setVisible at the end.
    const bool visible = !item->isHidden();
    delete item;
    setParent(parent);
    setGeometry(place);
    platform::ui::setControlId(this, static_cast<int>(id));
    m_nID = id;
    setVisible(visible);
    return true;
}

void CNotifySpinButton::SetRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
    // Clamps the old position into the new range and rewrites the buddy: at 50, a new range 0..20
    // gives 20.
    SetPos(pos_);
}

int CNotifySpinButton::SetPos(int pos) {
    const int old = pos_;
    // The limits may come in either order, but std::clamp needs the smaller one first. The buddy
    // is rewritten even when the position does not change.
    pos_ = std::clamp(pos, std::min(lower_, upper_), std::max(lower_, upper_));
    if (buddy_) buddy_->setText(QString::number(pos_));
    return old;
}

void CNotifySpinButton::step(int delta) {
    if (delta == 0) return;
    // A step of +1 moves towards upper_, so a reversed range turns the sign: with lower 10 and
    // upper 0, the up arrow takes 5 to 4. The start is saved before m_onDelta runs, so a SetPos
    // made by the callback does not shift the result. The callback gets the full step even at a
    // limit, where SetPos then holds the position.
    const int step = lower_ <= upper_ ? delta : -delta;
    const int from = pos_;
    if (m_onDelta) m_onDelta(step);
    SetPos(from + step);
    update();
}

void CNotifySpinButton::sendCode(int code) {
    QWidget* parent = parentWidget();
    if (!parent) return;
    // The record lives on the stack and the message carries its address, so a receiver must not
    // keep the pointer after the call.
    controls::ControlNotify record{this, static_cast<int>(m_nID), code};
    platform::ui::sendMessage(parent, controls::MSG_CONTROL_NOTIFY, record.id,
                              reinterpret_cast<std::intptr_t>(&record));
}

void CNotifySpinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor face = palette().color(QPalette::Button);
    const int w = width(), h = height(), half = h / 2;
    painter.fillRect(rect(), face);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(0, 0, w - 1, half - 1);
    painter.drawRect(0, half, w - 1, h - half - 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? Qt::black : Qt::gray);
    const int cx = w / 2;
    painter.drawPolygon(QPolygon({QPoint(cx, half / 2 - 2), QPoint(cx - 3, half / 2 + 1), QPoint(cx + 3, half / 2 + 1)}));
    const int cy = half + (h - half) / 2;
    painter.drawPolygon(QPolygon({QPoint(cx, cy + 2), QPoint(cx - 3, cy - 1), QPoint(cx + 3, cy - 1)}));
}

void CNotifySpinButton::mousePressEvent(QMouseEvent* event) {
    // Sent for any mouse button, though stepping needs the left one. It goes out before step so
    // that the owner hears of the press before the first change.
    sendCode(NOTIFY_SPIN_DOWN);
    if (event->button() != Qt::LeftButton) return;
    // The same height / 2 splits the arrows in paintEvent, so the hit areas match the drawing: at
    // height 21, y 9 is up and y 10 is down.
    held_ = event->position().y() < height() / 2 ? 1 : -1;
    step(held_);
    repeat_.start(400);
}

void CNotifySpinButton::mouseReleaseEvent(QMouseEvent*) {
    repeat_.stop();
    held_ = 0;
    sendCode(NOTIFY_SPIN_UP);
}

void CNotifySpinButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up) {
        step(1);
    } else if (event->key() == Qt::Key_Down) {
        step(-1);
    } else {
        QWidget::keyPressEvent(event);
    }
}

// ----- CUnitCombo

bool CUnitCombo::Attach(unsigned id, QWidget* parent) {
    auto* combo = parent ? qobject_cast<QComboBox*>(platform::ui::findControl(parent, static_cast<int>(id))) : nullptr;
    if (!combo) return false;
    combo_ = combo;
    return true;
}

float CUnitCombo::ToSelectedUnit(float resolution, float value) const {
    // With no combo, or with nothing selected, the unit passed on is -1.
    const int unit = combo_ ? combo_->currentIndex() : -1;
    return VL_UTILITIES::convertUnits(0, static_cast<std::int16_t>(unit), resolution, value);
}

void CUnitCombo::ConvertToAllUnits(float resolution, float first, float second, float* firstOut, float* secondOut,
                                   short count) const {
    VL_UTILITIES::convertToAllUnits(resolution, first, second, firstOut, secondOut, count);
}

// ----- CRatioCombo

bool CRatioCombo::IsValidRatio(const std::string& text) {
    // Wants exactly one colon and one or two digits on both sides: "16:9" passes, "4:3:2" fails on
    // its second colon, ":5" on its empty side and "17:1" on its value. The digit test comes
    // before strtol, which would accept signs and leading blanks.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return false;
    const std::string sides[2] = {text.substr(0, colon), text.substr(colon + 1)};
    for (const std::string& side : sides) {
        if (side.empty() || side.size() > 2) return false;
        for (const char c : side) {
            if (c < '0' || c > '9') return false;
        }
        const long value = std::strtol(side.c_str(), nullptr, 0);
        if (value < 0 || value > 16) return false;
    }
    return true;
}

bool CRatioCombo::Attach(unsigned id, QWidget* parent) {
    auto* combo = parent ? qobject_cast<QComboBox*>(platform::ui::findControl(parent, static_cast<int>(id))) : nullptr;
    // A combo that is not editable has no line edit to watch and is refused.
    if (!combo || !combo->lineEdit()) return false;
    combo_ = combo;
    parent_ = parent;
    id_ = static_cast<int>(id);
    combo->lineEdit()->installEventFilter(this);
    // textEdited stays quiet on setText, so a text set by the owner is not tested until the user
    // edits it or the focus leaves.
    connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this] { testText(); });
    return true;
}

void CRatioCombo::testText() {
    const std::string text = combo_->currentText().toStdString();
    if (!IsValidRatio(text)) {
        controls::controlBeep();
        return;
    }
    // The member keeps the characters alive behind the pointer that is sent; the pointer holds
    // until reported_ changes again. The parameters are pointer then id, the reverse of the
    // message sent from eventFilter, and receivers depend on that order.
    reported_ = text;
    if (parent_) {
        platform::ui::sendMessage(parent_, controls::MSG_EDIT_VALUE, reinterpret_cast<std::intptr_t>(reported_.c_str()),
                                  id_);
    }
}

bool CRatioCombo::eventFilter(QObject* watched, QEvent* event) {
    if (!combo_ || watched != combo_->lineEdit()) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        testText();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QString typed = key->text();
    // Shortcuts, keys without text and control characters such as Backspace are left to the line
    // edit's own handling.
    if (typed.isEmpty() || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const QChar c = typed.at(0);
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    if (c != QLatin1Char(':') && (c.isLetter() || c.isPunct() || c.isSymbol())) {
        controls::controlBeep();
        return true;
    }
    QLineEdit* edit = combo_->lineEdit();
    // The insertion runs testText before the message below is sent, so a valid text reaches the
    // parent twice, in the two parameter orders. Returning true afterwards keeps the line edit
    // from inserting the character again.
    edit->insert(typed);
    reported_ = edit->text().toStdString();
    if (parent_) {
        platform::ui::sendMessage(parent_, controls::MSG_EDIT_VALUE, id_,
                                  reinterpret_cast<std::intptr_t>(reported_.c_str()));
    }
    return true;  // the insertion's edit change runs the test
}

// ----- The statics

bool CEnableBuddyStatic::Attach(unsigned id, QWidget* parent, QWidget* buddy) {
    QWidget* item = parent ? platform::ui::findControl(parent, static_cast<int>(id)) : nullptr;
    if (!item) return false;
    static_ = item;
    buddy_ = buddy;
    item->installEventFilter(this);
    return true;
}

bool CEnableBuddyStatic::eventFilter(QObject* watched, QEvent* event) {
    // The change event arrives once the new state is set, so isEnabled is already current. Attach
    // copies no state; the buddy follows from the next change on.
    if (watched == static_ && event->type() == QEvent::EnabledChange && buddy_) {
        buddy_->setEnabled(static_->isEnabled());
    }
    return false;
}

bool CPlainStatic::Attach(unsigned id, QWidget* parent) {
    // Keeps no reference and installs no filter; the answer just tells whether the item exists.
    return parent && platform::ui::findControl(parent, static_cast<int>(id));
}

bool CProportionStatic::Attach(unsigned id, QWidget* parent) {
    auto* item = parent ? qobject_cast<QLabel*>(platform::ui::findControl(parent, static_cast<int>(id))) : nullptr;
    if (!item) return false;
    static_ = item;
    item->installEventFilter(this);
    return true;
}

void CProportionStatic::SetProportionWidth(int width) {
    width_ = width;
    if (static_) static_->update();
}

bool CProportionStatic::eventFilter(QObject* watched, QEvent* event) {
    // Painting is taken over completely: the true returned at the end keeps the label from drawing
    // its text over the bar.
    if (watched != static_ || event->type() != QEvent::Paint) return false;
    QPainter painter(static_);
    painter.setFont(static_->font());
    painter.setPen(static_->palette().color(QPalette::WindowText));
    painter.drawText(QRect(0, 0, static_->width(), static_->height()), Qt::AlignLeft | Qt::AlignTop,
                     static_->text());
    // XOR with white inverts whatever is there, so the text must be drawn first to stay readable
    // inside the bar. The bar stops at the label's right edge and one row above its bottom: width
    // 30 on a 100 x 20 label inverts 30 x 19 pixels.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(QRect(0, 0, std::min(width_, static_->width()), std::max(0, static_->height() - 1)),
                     Qt::white);
    return true;
}
