/*
 * Number fields that take over a template edit of a dialog, filter what is entered and hold the
 * value to a range. An edit works once attachItem has swapped it in; from then on it filters its
 * own events, so keys and drops pass a character test and accepted input is reported to the parent
 * as a message. When the focus leaves, KillFocus checks the form of the text and then its range,
 * through hooks the float and integer classes supply, and may bring the focus back behind a
 * message box. The shared flag m_bIgnoreKillFocus makes the focus loss caused by that box pass
 * without a second check. The clamp methods do the same range work without a box.
 */
#include "app/controls/numeric_edits.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QDropEvent>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

#include "app/controls/control_messages.h"
#include "app/controls/sliders.h"
#include "app/shell/message_dlg.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/resources.h"

namespace {

// The range checks pass minimum, maximum and replacement in the order in which the range text
// names them.
constexpr platform::ui::StringEntry NUMERIC_EDIT_STRINGS[] = {
    {CVLEdit::STR_RANGE,
     "Number\nValue out of range.\nThe number must be between '%2' and '%3'. The closest value of '%4' will be "
     "used instead.\nOK\t"},
    {CVLEdit::STR_ILLEGAL_UNSIGNED_INT,
     "Illegal Input\nThis is an unsigned integer input field.\nPlease enter a positive interger.\nOK\t"},
    {CVLEdit::STR_ILLEGAL_INT, "Illegal Input\nThis is an integer input field.\nPlease enter an interger.\nOK\t"},
    {CVLEdit::STR_ILLEGAL_UNSIGNED_FLOAT,
     "Illegal Input\nThis is an unsigned float input field.\nPlease enter a positive float.\nOK\t"},
    {CVLEdit::STR_ILLEGAL_FLOAT, "Illegal Input\nThis is a float input field.\nPlease enter a float.\nOK\t"},
};

// The letters k and m count as signs beside + and -, both when a signed field is typed into and in
// the form checks; checkText has its own narrower test.
bool isSignChar(char c) { return c == '+' || c == '-' || c == 'k' || c == 'm'; }
bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

// Rounds to the given decimals, so 3.14159 with 2 gives "3.14". The largest float has 39 digits
// before the point, which the buffer holds with ample room.
std::string formatDecimals(double value, int decimals) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// The nearer bound; the maximum when both are as far.
template <class T>
T nearerBound(T min, T max, T value) {
    // The distances are taken in double so that integer types cannot overflow in the subtraction.
    // For 10 to 20 a value of 25 is 15 and 5 away and gives 20.
    const auto toMin = std::fabs(static_cast<double>(value) - static_cast<double>(min));
    const auto toMax = std::fabs(static_cast<double>(value) - static_cast<double>(max));
    return toMin < toMax ? min : max;
}

// The silent clamp of a value read from a field: an empty text takes 0 when
// the range holds it, else the bound nearest 0; the value is then held to
// the range. True when the value changed.
template <typename T, typename B>
bool silentClamp(bool empty, B min, B max, T* value) {
    // For an empty text -5 to 5 gives 0, 2 to 10 gives 2, -10 to -2 gives -2, and 0 to 0 falls
    // through to 0. An empty text counts as changed even when the result is 0, so a caller that
    // rewrites fills the blank field.
    bool changed = false;
    if (empty) {
        if (min < 0 && 0 < max) {
            *value = 0;
        } else if (min >= 0 && max > 0) {
            *value = min;
        } else if (min < 0 && max <= 0) {
            *value = max;
        } else {
            *value = 0;
        }
        changed = true;
    }
    if (*value < min) {
        *value = min;
        changed = true;
    }
    if (*value > max) {
        *value = max;
        changed = true;
    }
    return changed;
}

}  // namespace

// ----- CVLEdit

CVLEdit::CVLEdit(QWidget* parent) : QLineEdit(parent) {}

CVLEdit::~CVLEdit() {
    // The template edit gets its id and place back.
    if (!attached_ || !relay_) return;
    // The filter goes first, so nothing done during the handover is treated as input or as a focus
    // loss to check.
    removeEventFilter(this);
    const int id = platform::ui::controlId(this);
    // The id is cleared here before the template edit receives it, so the two never carry it at
    // once.
    platform::ui::setControlId(this, 0);
    platform::ui::setControlId(relay_, id);
    relay_->setText(QLineEdit::text());
    relay_->setFocusPolicy(Qt::StrongFocus);
    // isHidden tells an explicit hide from a dialog that is merely not shown yet; isVisible would
    // be false in both cases.
    relay_->setVisible(!isHidden());
}

int CVLEdit::controlId() const { return attached_ ? platform::ui::controlId(this) : 0; }

// An edit that has not been attached gives null, the same as a widget of another class.
CVLEdit* CVLEdit::FromWidget(const QWidget* widget) {
    auto* edit = dynamic_cast<CVLEdit*>(const_cast<QWidget*>(widget));
    return edit && edit->attached_ ? edit : nullptr;
}

// True tells the caller to drop the click, because the number field holding the focus was wrong
// and has been dealt with. A field whose id is in buddyIds and which shares the control's parent
// is left unchecked, so a control can work on its own field while the text is unfinished.
bool CVLEdit::ClickRefused(const QWidget* control, std::initializer_list<int> buddyIds) {
    QWidget* focus = QApplication::focusWidget();
    auto* edit = dynamic_cast<platform::ui::ValidatingEdit*>(focus);
    if (!edit) return false;
    const QWidget* parent = control ? control->parentWidget() : nullptr;
    for (const int id : buddyIds) {
        if (id != 0 && parent && focus->parentWidget() == parent && platform::ui::controlId(focus) == id) return false;
    }
    return edit->ValidateNow();
}

// Before attaching, the text reads as empty and writes are ignored, so the value methods need no
// test of their own.
std::string CVLEdit::textValue() const { return attached_ ? QLineEdit::text().toStdString() : std::string(); }

void CVLEdit::setTextValue(const std::string& text) {
    if (attached_) QLineEdit::setText(QString::fromStdString(text));
}

void CVLEdit::selectWhole() {
    if (attached_) QLineEdit::selectAll();
}

void CVLEdit::installStrings() { platform::ui::addStrings(NUMERIC_EDIT_STRINGS); }

// Fails without changing anything when this edit is already attached or when the id does not name
// a line edit under parent.
bool CVLEdit::attachItem(unsigned id, QWidget* parent) {
    if (attached_) return false;
    auto* item = parent ? qobject_cast<QLineEdit*>(platform::ui::findControl(parent, static_cast<int>(id))) : nullptr;
    if (!item || item == this) return false;
    installStrings();
    // This edit takes the template edit's place, state and tab position.
    QWidget* holder = item->parentWidget();
    // Changing the parent hides a widget, which is why visibility is set again near the end.
    setParent(holder);
    setGeometry(item->geometry());
    setFont(item->font());
    setFrame(item->hasFrame());
    setAlignment(item->alignment());
    setReadOnly(item->isReadOnly());
    setMaxLength(item->maxLength());
    // The base setter is used because setTextValue does nothing until attached_ is set.
    QLineEdit::setText(item->text());
    setEnabled(item->isEnabled());
    // Both states are read before the template edit is hidden, since hiding it would lose them.
    const bool visible = !item->isHidden();
    const bool focused = item->hasFocus();
    // Places this edit directly after the template edit in the tab chain; the template edit then
    // stops taking focus, so Tab lands here in its stead.
    QWidget::setTabOrder(item, this);
    platform::ui::setControlId(item, 0);
    platform::ui::setControlId(this, static_cast<int>(id));
    item->setFocusPolicy(Qt::NoFocus);
    item->hide();
    // The template edit passes on the user's edits to what was wired to it.
    relay_ = item;
    // setText does not raise textEdited, so values written by the program are not relayed.
    connect(this, &QLineEdit::textEdited, item, &QLineEdit::textEdited);
    attached_ = true;
    parent_ = parent;
    installEventFilter(this);
    // The edit's own menu has a Paste entry that would put text in without the character test.
    setContextMenuPolicy(Qt::NoContextMenu);
    setVisible(visible);
    if (focused) setFocus(Qt::OtherFocusReason);
    return true;
}

// Judges a character without regard to its place. In a signed field "5-3" can be typed key by key;
// IsWellFormed refuses it when the focus leaves.
bool CVLEdit::acceptedChar(char c) const {
    if (isDigitChar(c) || c == '.' || c == 8) return true;
    if (c == ',' && m_bThousands) return true;
    return m_bSigned && isSignChar(c);
}

// True means the key has been dealt with and the line edit must not see it. Shift and the keypad
// flag are masked out, so keypad digits and shifted characters count as plain typing.
bool CVLEdit::filterKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const int key = event->key();
    // Ctrl with a letter makes a control character: refused as any other.
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
        controls::controlBeep();
        return true;
    }
    // Pasting with this key goes through the same character test as typing.
    if (key == Qt::Key_Insert && (event->modifiers() & Qt::ShiftModifier)) {
        filterInsertedText(QApplication::clipboard()->text());
        return true;
    }
    if (key == Qt::Key_Backspace) {
        // Done here rather than left to the line edit so that the parent is told the new value.
        // With Ctrl or Alt held the key goes on to the line edit.
        if (!mods) {
            this->backspace();
            sendValue();
            return true;
        }
        return false;
    }
    const QString typed = event->text();
    if (typed.isEmpty() || mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QChar first = typed.at(0);
    // Keys that make no character (Tab, Enter, Escape, Delete) are the edit's
    // and the dialog's.
    if (first.unicode() < 0x20 || first.unicode() == 0x7F) return false;
    return filterInsertedText(typed);
}

// All or nothing: one refused character, as in "12a", beeps and inserts none of the text. The
// result is true either way, so the event that brought the text is used up.
bool CVLEdit::filterInsertedText(const QString& text) {
    if (text.isEmpty()) return true;
    for (const QChar ch : text) {
        // The range test must come before the cast: U+0131 cut down to a char would be 0x31, the
        // digit 1.
        if (ch.unicode() > 0x7F || !acceptedChar(static_cast<char>(ch.unicode())) || ch.unicode() == 8) {
            controls::controlBeep();
            return true;
        }
    }
    this->insert(text);
    // Sent after the insertion, so the message carries the value of the new text.
    sendValue();
    return true;
}

void CVLEdit::sendValue() {
    if (!parent_) return;
    platform::ui::sendMessage(parent_, controls::MSG_EDIT_VALUE, controlId(), static_cast<std::intptr_t>(TypedValue()));
}

// True swallows the event, false hands it on to the line edit. The edit is its own event filter,
// so this runs ahead of QLineEdit's handlers.
bool CVLEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != this || !attached_) return QLineEdit::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        return filterKey(static_cast<QKeyEvent*>(event));
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData() && drop->mimeData()->hasText()) filterInsertedText(drop->mimeData()->text());
        // Answering with a copy keeps the drag's source from removing its text, as it might after
        // a move.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    case QEvent::FocusOut: {
        auto* focus = static_cast<QFocusEvent*>(event);
        // Another window or a popup taking over is not treated as leaving the field, so nothing is
        // validated. If the field's own box caused it, the flag is used up and the event
        // swallowed.
        if (focus->reason() == Qt::ActiveWindowFocusReason || focus->reason() == Qt::PopupFocusReason) {
            if (m_bIgnoreKillFocus) {
                m_bIgnoreKillFocus = 0;
                return true;
            }
            return false;
        }
        // Qt has already switched the focus widget when this event arrives, so the call passes the
        // receiver. A refused loss is kept from the line edit.
        if (!KillFocus(QApplication::focusWidget())) return true;
        // The focus has left: what was wired to the template edit hears it.
        if (relay_) {
            QFocusEvent relayed(QEvent::FocusOut, focus->reason());
            QApplication::sendEvent(relay_, &relayed);
        }
        return false;
    }
    default:
        return false;
    }
}

void CVLEdit::takeFocusBack() {
    if (!attached_) return;
    if (QApplication::focusWidget() != this) {
        // A control pressed with the mouse may hold the grab; releasing it stops that control from
        // tracking the mouse while the box is up.
        if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
        this->setFocus(Qt::OtherFocusReason);
    }
}

void CVLEdit::showBox(int id) {
    CMessageDlg box(id, nullptr, attached_ ? window() : nullptr);
    box.DoModal();
}

// True lets the focus go. The form is tested before the range, because a malformed text has no
// dependable number to compare.
bool CVLEdit::KillFocus(QWidget* receiver) {
    // One loss is let through unchecked after the flag was set, which prevents a second box from
    // opening on top of the first.
    if (m_bIgnoreKillFocus) {
        m_bIgnoreKillFocus = 0;
        return false;
    }
    if (!attached_) return true;
    if (receiver && receiver != this) {
        const int id = platform::ui::controlId(receiver);
        // A receiver with id 2 or 7 gets the focus without any check, even when the text is wrong.
        if (id == 2 || id == 7) return true;
    }
    if (m_bNoValidate) return true;
    if (!IsWellFormedText()) {
        // Set before the focus is moved and the box is opened, since either can bring a further
        // focus loss back into this method.
        m_bIgnoreKillFocus = 1;
        takeFocusBack();
        showBox(IllegalInputId());
        boxClosed();
        SetTextAgain();
        selectWhole();
        return false;
    }
    // Out of range the field has the focus again: the loss is over.
    return !RangeTestOnFocusLoss();
}

// ----- CVLFloatEdit

int CVLFloatEdit::UnitDecimals(int unit) {
    // Units 0 and 4 show whole numbers, matching the device units of ConvertUnits; a unit outside
    // 0 to 5 also gets no decimals.
    static constexpr int DECIMALS[] = {0, 3, 2, 1, 0, 2};
    return unit >= 0 && unit < 6 ? DECIMALS[unit] : 0;
}

bool CVLFloatEdit::Attach(unsigned id, QWidget* parent, float min, float max, bool isSigned, short decimals) {
    if (!attachItem(id, parent)) return false;
    m_fMin = min;
    m_fMax = max;
    m_bSigned = isSigned ? 1 : 0;
    m_nDecimals = decimals;
    return true;
}

// The format must suit asInteger: an int conversion such as %d when it is set, a floating one such
// as %.2f when not. The integer form cuts toward zero, so 2.9 is written as 2.
void CVLFloatEdit::SetValueText(float value, const char* format, bool asInteger) {
    char buffer[64];
    if (asInteger) {
        std::snprintf(buffer, sizeof buffer, format, static_cast<int>(value));
    } else {
        std::snprintf(buffer, sizeof buffer, format, static_cast<double>(value));
    }
    setTextValue(buffer);
}

void CVLFloatEdit::SetValueInUnit(float value, int unit, int /*justify*/) {
    setTextValue(formatDecimals(value, UnitDecimals(unit)));
}

// Reading stops at the first character that does not fit: "12.7" gives 12 as an integer, and an
// empty text gives 0.
float CVLFloatEdit::GetValue(bool asInteger) const {
    const std::string t = textValue();
    if (asInteger) return static_cast<float>(std::strtol(t.c_str(), nullptr, 0));
    return static_cast<float>(std::strtod(t.c_str(), nullptr));
}

float CVLFloatEdit::GetValueInUnit(int unit) const { return GetValue(unit == 0 || unit == 4); }

// Rewrites the field in place. Between two device units, or with an empty text, both the text and
// *result stay untouched, so the caller should set *result beforehand.
void CVLFloatEdit::ConvertUnits(int fromUnit, int toUnit, float resolution, float* result) {
    const auto device = [](int unit) { return unit == 0 || unit == 4; };
    if (device(fromUnit) && device(toUnit)) return;
    if (textValue().empty()) return;
    const float value = GetValue(device(fromUnit));
    const float converted = VL_UTILITIES::convertUnits(static_cast<std::int16_t>(fromUnit),
                                                       static_cast<std::int16_t>(toUnit), resolution, value);
    // The text is rounded to the target unit's decimals while *result keeps the full value: 2.54
    // in unit 3 shows as "2.5".
    setTextValue(formatDecimals(converted, UnitDecimals(toUnit)));
    if (result) *result = converted;
}

// Leaves the text alone. In units 0 and 4 the number is returned with its fraction, unlike
// GetValueInUnit, which reads those as integers.
float CVLFloatEdit::GetDeviceValue(int unit, float resolution) const {
    if (textValue().empty()) return 0.0f;
    const float value = GetValue(false);
    if (unit == 0 || unit == 4) return value;
    return VL_UTILITIES::convertUnits(static_cast<std::int16_t>(unit), 0, resolution, value);
}

void CVLFloatEdit::writeDecimals(float value, short decimals) {
    setTextValue(formatDecimals(value, decimals));
    selectWhole();
}

// True means the value was out of range and has been replaced. The limits and decimals passed in
// become the field's own and serve later focus checks. An empty text counts as 0, so with 1 to 5
// it is out of range and becomes 1.
bool CVLFloatEdit::CheckRange(float min, float max, float* value, short decimals, bool rewrite) {
    m_fMin = min;
    m_fMax = max;
    m_nDecimals = decimals;
    if (!hasWindow()) return false;
    *value = GetValue(false);
    // The tolerance is 0.1 to the power decimals + 3, so 0.00001 for two decimals. Against a
    // maximum of 10 that passes 10.000001, a float rounding error, but not 10.01.
    double tolerance = 1.0;
    const float tenth = 0.1f;
    for (int i = 0; i < decimals + 3; ++i) tolerance *= tenth;
    const double v = *value;
    if (v >= min - tolerance && v <= max + tolerance) return false;
    const float replacement = nearerBound(min, max, *value);
    m_bIgnoreKillFocus = 1;
    takeFocusBack();
    {
        const double values[] = {min, max, replacement};
        CMessageDlg box(STR_RANGE, 3, values, decimals, window());
        box.DoModal();
    }
    boxClosed();
    *value = replacement;
    if (rewrite) writeDecimals(replacement, decimals);
    return true;
}

// On entry *value must hold the last good number, because the text check writes it back into the
// field when it refuses the text.
void CVLFloatEdit::Validate(float min, float max, float* value, short decimals) {
    const bool ok = m_bSigned ? CheckSignedText(value, true, decimals) : CheckUnsignedText(value, true, decimals);
    if (!ok) return;
    *value = GetValue(false);
    // CheckRange is told not to rewrite; the corrected number is written here through a format
    // built from decimals, "%.2f" for 2, and the text is left unselected.
    if (CheckRange(min, max, value, decimals, false)) {
        char format[32];
        std::snprintf(format, sizeof format, "%%.%df", static_cast<int>(decimals));
        SetValueText(*value, format, false);
    }
}

// The silent counterpart of CheckRange: no box, no focus change and no tolerance at the limits.
// The text is rewritten only when the value changed.
bool CVLFloatEdit::ClampToRange(float min, float max, float* value, short decimals, bool rewrite) {
    m_fMin = min;
    m_fMax = max;
    m_nDecimals = decimals;
    *value = GetValue(false);
    const bool changed = silentClamp(textValue().empty(), min, max, value);
    if (changed && rewrite) setTextValue(formatDecimals(*value, decimals));
    return changed;
}

// A stray character brings up a box, while too many decimals are turned down without one. In both
// cases rewrite puts *value back into the field.
bool CVLFloatEdit::checkText(float* value, bool rewrite, short decimals, bool allowSign) {
    const std::string t = textValue();
    int points = 0;
    std::size_t pointAt = std::string::npos;
    bool bad = false;
    for (std::size_t i = 0; i < t.size() && !bad; ++i) {
        const char c = t[i];
        if (isDigitChar(c)) continue;
        if (c == '.') {
            if (++points > 1) bad = true;
            pointAt = i;
        } else if (allowSign && i == 0 && (c == '+' || c == '-')) {
            continue;
        } else {
            bad = true;
        }
    }
    if (bad) {
        m_bIgnoreKillFocus = 1;
        showBox(allowSign ? STR_ILLEGAL_FLOAT : STR_ILLEGAL_UNSIGNED_FLOAT);
        boxClosed();
        if (rewrite) setTextValue(formatDecimals(*value, decimals));
        return false;
    }
    // The limit is the field's stored decimal count; the decimals argument shapes the rewritten
    // text. "1.2345" has 6 - 1 - 1 = 4 digits after the point and is refused by a field with 2.
    if (pointAt != std::string::npos && static_cast<long>(t.size() - pointAt - 1) > m_nDecimals) {
        if (rewrite) setTextValue(formatDecimals(*value, decimals));
        return false;
    }
    return true;
}

bool CVLFloatEdit::CheckUnsignedText(float* value, bool rewrite, short decimals) {
    return checkText(value, rewrite, decimals, false);
}

bool CVLFloatEdit::CheckSignedText(float* value, bool rewrite, short decimals) {
    return checkText(value, rewrite, decimals, true);
}

// Checks signs, points, separators and leading zeros by position; an empty text passes. A sign may
// stand only first, and "05" is refused where "0.5" is accepted.
bool CVLFloatEdit::IsWellFormed() const {
    const std::string t = textValue();
    const std::size_t n = t.size();
    bool leadZero = false, leadPoint = false, hasSign = false;
    int points = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = t[i];
        if (i == 0) {
            if (isSignChar(c)) {
                hasSign = true;
            } else if (c == '0') {
                leadZero = true;
            } else if (c == '.') {
                points = 1;
                leadPoint = true;
            } else if (c == ',') {
                return false;
            }
        } else if (i == 1) {
            if (isSignChar(c)) return false;
            if (isDigitChar(c) && leadZero) return false;
            if (c == '.' && ++points > 1) return false;
            if (c == ',' && (leadZero || hasSign || leadPoint || (n - 1) % 4 != 0)) return false;
        } else {
            if (isSignChar(c)) return false;
            if (c == '.' && ++points > 1) return false;
            // From a comma to the end there must be a multiple of four characters, the comma and
            // three digits each time. In "12,34" only three remain, so it is refused.
            if (c == ',' && (n - i) % 4 != 0) return false;
        }
    }
    return true;
}

// True means the field was not acceptable and KillFocus has been run on it; what that call returns
// is not consulted.
bool CVLFloatEdit::ValidateNow() {
    double low = m_fMin;
    // The minimum is cut to the field's decimals, so that a number typed at that precision can
    // meet it. With one decimal 0.26 becomes 2.6, then 2, then 0.2, and a typed 0.2 passes this
    // test.
    if (m_nDecimals > 0) {
        for (int i = 0; i < m_nDecimals; ++i) low *= 10.0;
        low = std::trunc(low);
        for (int i = 0; i < m_nDecimals; ++i) low *= 0.1;
    } else {
        low = std::trunc(low);
    }
    const double value = GetValue(false);
    if (value >= low && value <= m_fMax && IsWellFormed()) return false;
    // Cleared so that KillFocus really checks instead of using up a leftover flag. The null
    // receiver also skips its test of the receiver's id.
    m_bIgnoreKillFocus = 0;
    KillFocus(nullptr);
    return true;
}

bool CVLFloatEdit::RangeTestOnFocusLoss() {
    float value = 0;
    return CheckRange(m_fMin, m_fMax, &value, m_nDecimals, true);
}

long CVLFloatEdit::TypedValue() const {
    const double value = std::strtod(textValue().c_str(), nullptr);
    // Keeps the cast within a 64-bit integer, whose limit is about 9.22e18. Written as a negation,
    // the test also catches NaN.
    if (!(std::fabs(value) < 9.2e18)) return 0;
    return static_cast<long>(value);
}

// ----- CVLIntEdit

bool CVLIntEdit::Attach(unsigned id, QWidget* parent, int min, int max, bool isSigned, bool thousands) {
    if (!attachItem(id, parent)) return false;
    m_nMin = min;
    m_nMax = max;
    m_bSigned = isSigned ? 1 : 0;
    m_bThousands = thousands ? 1 : 0;
    setTextMargins(0, 0, 0, 0);
    return true;
}

// Stores the limits without testing the text; they take effect at the next check.
void CVLIntEdit::SetRange(int min, int max) {
    m_nMin = min;
    m_nMax = max;
}

namespace {

// The text without separators, read with strtol base 0, held in int's range.
long long readIntText(const std::string& text) {
    // "1,234" is read as 1234. The wide result lets the range check see 3000000000 as it is rather
    // than already cut to an int.
    std::string plain;
    plain.reserve(text.size());
    for (const char c : text) {
        if (c != ',') plain.push_back(c);
    }
    return std::strtoll(plain.c_str(), nullptr, 0);
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647.
int toInt(long long value) {
    return static_cast<int>(std::clamp<long long>(value, -2147483647LL - 1, 2147483647LL));
}

}  // namespace

int CVLIntEdit::GetValue() const { return toInt(readIntText(textValue())); }

int CVLIntEdit::SetRangeGetValue(int min, int max, int* value) {
    SetRange(min, max);
    *value = GetValue();
    return *value;
}

void CVLIntEdit::SetValueText(const char* textIn) {
    const std::string t = textIn ? textIn : "";
    // A text that already has a comma is taken as grouped and written unchanged, so it is not
    // grouped twice.
    if (!m_bThousands || t.find(',') != std::string::npos) {
        setTextValue(t);
        return;
    }
    const long long value = std::strtoll(t.c_str(), nullptr, 0);
    if (value >= -999 && value <= 999) {
        setTextValue(t);
        return;
    }
    const std::size_t n = t.size();
    // The first group takes what is left over after threes: "1234567" has r = 1 and becomes
    // "1,234,567".
    const std::size_t r = n % 3;
    std::size_t first = r == 0 ? 3 : r;
    // A sign counts in the length but must not stand alone before a comma. "-1234" has r = 2 and
    // starts with "-1", "-12345" has r = 0 and starts with "-12", and "-123456" has r = 1 and
    // starts with "-123".
    if (!t.empty() && isSignChar(t[0])) first = r == 1 ? 4 : (r == 0 ? 3 : 2);
    first = std::min(first, n);
    std::string out = t.substr(0, first);
    for (std::size_t pos = first; pos < n; pos += 3) {
        out += ',';
        out += t.substr(pos, 3);
    }
    setTextValue(out);
}

// Goes through SetValueText, so a field with separators gets them here too.
void CVLIntEdit::writeInt(long long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", value);
    SetValueText(buffer);
}

// Compares in long long and replaces an outlying number after a box. The replacement is one of the
// two int limits, so narrowing it for the box and the slider loses nothing.
bool CVLIntEdit::checkRangeWide(int min, int max, long long* value, bool rewrite, CValueSlider* slider) {
    SetRange(min, max);
    if (!hasWindow()) return false;
    *value = readIntText(textValue());
    if (min <= *value && *value <= max) return false;
    const long long replacement = nearerBound<long long>(min, max, *value);
    m_bIgnoreKillFocus = 1;
    takeFocusBack();
    {
        const int values[] = {min, max, static_cast<int>(replacement)};
        CMessageDlg box(STR_RANGE, 3, values, window());
        box.DoModal();
    }
    boxClosed();
    *value = replacement;
    if (rewrite) {
        writeInt(replacement);
        selectWhole();
    }
    // The slider moves only when a replacement was made; clampWide moves it on each call.
    if (slider) slider->SetPos(static_cast<int>(replacement));
    return true;
}

bool CVLIntEdit::CheckRange(int min, int max, int* value, bool rewrite, CValueSlider* slider) {
    // Starts from the caller's number, so *value must be set on entry; without a window it is left
    // as it was.
    long long wide = *value;
    const bool out = checkRangeWide(min, max, &wide, rewrite, slider);
    if (hasWindow()) *value = toInt(wide);
    return out;
}

bool CVLIntEdit::CheckRangeLong(int min, int max, long* value, bool rewrite, CValueSlider* slider) {
    long long wide = *value;
    const bool out = checkRangeWide(min, max, &wide, rewrite, slider);
    if (hasWindow()) *value = static_cast<long>(wide);
    return out;
}

// The silent form: the nearest limit is taken without a box, and the slider follows the resulting
// value whether or not it changed.
bool CVLIntEdit::clampWide(int min, int max, long long* value, bool rewrite, CValueSlider* slider) {
    SetRange(min, max);
    *value = readIntText(textValue());
    const bool changed = silentClamp(textValue().empty(), min, max, value);
    if (changed && rewrite) writeInt(*value);
    if (slider) slider->SetPos(toInt(*value));
    return changed;
}

bool CVLIntEdit::ClampToRange(int min, int max, int* value, bool rewrite, CValueSlider* slider) {
    long long wide = 0;
    const bool changed = clampWide(min, max, &wide, rewrite, slider);
    *value = toInt(wide);
    return changed;
}

bool CVLIntEdit::ClampToRangeLong(int min, int max, long* value, bool rewrite, CValueSlider* slider) {
    long long wide = 0;
    const bool changed = clampWide(min, max, &wide, rewrite, slider);
    *value = static_cast<long>(wide);
    return changed;
}

// An empty text counts as zero but leaves *normalized untouched. Otherwise "000" becomes "0" and,
// in a signed field, "-00" becomes "-0" while a lone "-" stays "-". A separator makes the answer
// false.
bool CVLIntEdit::IsZeroText(std::string* normalized) const {
    const std::string t = textValue();
    std::size_t i = 0;
    if (!t.empty() && m_bSigned && isSignChar(t[0])) i = 1;
    for (; i < t.size(); ++i) {
        if (t[i] != '0') return false;
    }
    if (normalized && !t.empty()) {
        *normalized = t.substr(0, 1);
        if (isSignChar(t[0]) && t.size() > 1) *normalized += '0';
    }
    return true;
}

// Refuses a digit after a leading zero; readIntText uses base 0, which would take "010" as octal
// 8.
bool CVLIntEdit::IsWellFormed() const {
    const std::string t = textValue();
    const std::size_t n = t.size();
    bool leadZero = false, hasSign = false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = t[i];
        if (i == 0) {
            if (isSignChar(c)) {
                hasSign = true;
            } else if (c == '0') {
                leadZero = true;
            } else if (c == ',') {
                return false;
            }
        } else if (i == 1) {
            if (isSignChar(c)) return false;
            if (isDigitChar(c) && leadZero) return false;
            // A zero directly after the sign counts as leading too, so "-05" is refused at its
            // third character.
            if (c == '0' && hasSign) leadZero = true;
            if (c == ',' && (leadZero || (n - 1) % 4 != 0)) return false;
        } else {
            if (isSignChar(c)) return false;
            if (isDigitChar(c) && leadZero) return false;
            if (c == ',' && (leadZero || (n - i) % 4 != 0)) return false;
        }
    }
    return true;
}

bool CVLIntEdit::ValidateNow() {
    // Read wide, so a number beyond int's range is compared by its real size and not by a
    // saturated one.
    const long long value = readIntText(textValue());
    if (value >= m_nMin && value <= m_nMax && IsWellFormed()) return false;
    m_bIgnoreKillFocus = 0;
    KillFocus(nullptr);
    return true;
}

// Called after the box for a malformed text; it adds separators to a plain number and leaves a
// text with commas as it stands.
void CVLIntEdit::SetTextAgain() { SetValueText(textValue().c_str()); }

bool CVLIntEdit::RangeTestOnFocusLoss() {
    int value = 0;
    if (CheckRange(m_nMin, m_nMax, &value, true, nullptr)) return true;
    // An accepted number is written back in its standard form, so "1234" becomes "1,234" when the
    // field loses the focus.
    if (m_bThousands) {
        writeInt(value);
        selectWhole();
    }
    return false;
}

long CVLIntEdit::TypedValue() const {
    // The leading decimal integer, as "%ld" reads it (0 when none).
    return std::strtol(textValue().c_str(), nullptr, 10);
}
