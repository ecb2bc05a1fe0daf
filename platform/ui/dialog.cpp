/*
 * Builds dialogs from templates, runs them modal or modeless, and turns keys, clicks and the close
 * box into commands. The constructor makes the controls and wires the message map; initDialog runs
 * later, from runModal or showModeless, before the window shows. A command goes to the map's
 * handler for its id; OK and Cancel fall back to ok and cancel, which finish through endDialog.
 * Apart from the dialogs themselves, one application-wide event filter gives the activation back
 * to an owner when its window hides.
 */
#include "platform/ui/dialog.h"

#include <algorithm>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QTimer>

#include "platform/ui/command_routing.h"
#include "platform/ui/control_ids.h"

namespace platform::ui {

QFont dialogFont() {
    QFont font(QString::fromLatin1(DIALOG_FONT_FAMILY));
    // Pixels, not points, so the text height does not follow the screen's logical DPI.
    font.setPixelSize(DIALOG_FONT_PIXELS);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

namespace {

Qt::Alignment textAlignment(std::uint32_t style) {
    // Centring wins when both alignment bits are set.
    if (style & AlignCenter) return Qt::AlignHCenter | Qt::AlignTop;
    if (style & AlignRight) return Qt::AlignRight | Qt::AlignTop;
    return Qt::AlignLeft | Qt::AlignTop;
}

// Makes one control, places it in pixels and applies its style bits. radio_group carries state
// from call to call: radio buttons that follow each other share a group, and a control of another
// kind ends it. The template order radio, radio, text, radio therefore gives two groups, one of
// two buttons and one of a single button.
QWidget* makeControl(QWidget* parent, const ControlTemplate& control, QButtonGroup** radio_group) {
    const QString text = QString::fromUtf8(control.text.c_str());
    const std::uint32_t style = control.style;
    QWidget* widget = nullptr;
    if (control.kind != ControlKind::RadioButton) *radio_group = nullptr;
    switch (control.kind) {
        case ControlKind::Text: {
            auto* label = new QLabel(text, parent);
            label->setAlignment(textAlignment(style));
            label->setWordWrap(!(style & NoWrap));
            // Template text that looks like markup is shown as written.
            label->setTextFormat(Qt::PlainText);
            if (style & Sunken) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            widget = label;
            break;
        }
        case ControlKind::Icon: {
            auto* label = new QLabel(parent);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            widget = label;
            break;
        }
        case ControlKind::Frame: {
            auto* frame = new QFrame(parent);
            frame->setFrameStyle(QFrame::Box | ((style & Sunken) ? QFrame::Sunken : QFrame::Raised));
            widget = frame;
            break;
        }
        case ControlKind::PushButton: {
            auto* button = new QPushButton(style & BitmapButton ? QString() : text, parent);
            // An auto-default button would become the default on gaining focus; here the Default
            // style alone decides, and keyPressEvent looks at the focused button itself.
            button->setAutoDefault(false);
            button->setDefault((style & Default) != 0);
            widget = button;
            break;
        }
        case ControlKind::CheckBox:
            widget = new QCheckBox(text, parent);
            break;
        case ControlKind::RadioButton: {
            auto* radio = new QRadioButton(text, parent);
            // Qt's own exclusion works among all sibling radio buttons; the button group takes
            // over that role, so each run of buttons keeps its own choice.
            radio->setAutoExclusive(false);
            if (!*radio_group) {
                *radio_group = new QButtonGroup(parent);
                (*radio_group)->setExclusive(true);
            }
            (*radio_group)->addButton(radio);
            widget = radio;
            break;
        }
        case ControlKind::GroupBox:
            widget = new QGroupBox(text, parent);
            break;
        case ControlKind::Edit:
            if (style & Multiline) {
                auto* edit = new QPlainTextEdit(text, parent);
                edit->setReadOnly((style & ReadOnly) != 0);
                widget = edit;
            } else {
                auto* edit = new QLineEdit(text, parent);
                edit->setReadOnly((style & ReadOnly) != 0);
                edit->setAlignment(style & AlignRight ? Qt::AlignRight : style & AlignCenter ? Qt::AlignHCenter
                                                                                             : Qt::AlignLeft);
                widget = edit;
            }
            break;
        case ControlKind::ComboBox: {
            auto* combo = new QComboBox(parent);
            combo->setEditable((style & Editable) != 0);
            widget = combo;
            break;
        }
        case ControlKind::ListBox:
            widget = new QListWidget(parent);
            break;
        case ControlKind::Progress: {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            bar->setRange(0, 100);
            bar->setValue(0);
            widget = bar;
            break;
        }
        case ControlKind::Slider:
            widget = new QSlider(Qt::Horizontal, parent);
            break;
    }
    DialogRect r = toPixels(control.rect);
    // A drop-down list's rectangle holds its list opened: closed, the box
    // is one line high.
    if (control.kind == ControlKind::ComboBox) r.height = std::min(r.height, widget->sizeHint().height());
    widget->setGeometry(r.x, r.y, r.width, r.height);
    setControlId(widget, control.id);
    if (style & Disabled) widget->setEnabled(false);
    // This also takes away focus by mouse click, and buildControls will not pick such a control as
    // the target of a mnemonic.
    if (style & NoTabStop) widget->setFocusPolicy(Qt::NoFocus);
    // An explicit hide survives the showing of the dialog; the control stays hidden until
    // something shows it.
    if (style & Hidden) widget->hide();
    return widget;
}

}  // namespace

namespace {

// A mnemonic text with no control after it to move to shows its name
// without the '&' (a doubled "&&" stays one '&').
void dropMnemonic(QLabel* label) {
    if (!label || label->buddy()) return;
    const QString text = label->text();
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the '&' and copies what follows: "&Name:" becomes "Name:" and "A && B" becomes "A
        // & B". A '&' at the very end has nothing after it and is kept.
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    label->setText(shown);
}

}  // namespace

// Creation follows the template's order, which also becomes the tab order, so reordering the
// template's controls changes keyboard movement, radio groups and mnemonic targets.
void buildControls(QWidget* parent, const DialogTemplate& dialog_template) {
    QButtonGroup* radio_group = nullptr;
    // A text's mnemonic ("&Name:") moves the focus to the control that
    // follows it in the template, and its '&' is drawn as an underline.
    QLabel* waiting = nullptr;
    for (const ControlTemplate& control : dialog_template.controls) {
        QWidget* widget = makeControl(parent, control, &radio_group);
        if (!widget) continue;
        // Controls that take no focus, such as plain texts and frames, are passed over, so a text
        // can wait across several of them.
        if (waiting && widget->focusPolicy() != Qt::NoFocus) {
            waiting->setBuddy(widget);
            waiting = nullptr;
        }
        auto* label = qobject_cast<QLabel*>(widget);
        if (label && control.kind == ControlKind::Text && QString::fromUtf8(control.text.c_str()).contains('&')) {
            // Just one text waits at a time: when a second mnemonic text comes before any
            // focusable control, the first gives up its mnemonic.
            dropMnemonic(waiting);
            waiting = label;
        }
    }
    dropMnemonic(waiting);
}

Dialog::Dialog(const DialogTemplate& dialog_template, QWidget* parent)
    : QDialog(parent), template_id_(dialog_template.id), messages_(new MessageTable(this)) {
    setFont(dialogFont());
    setWindowTitle(QString::fromUtf8(dialog_template.caption.c_str()));
    resize(unitsToPixelsX(dialog_template.width), unitsToPixelsY(dialog_template.height));
    buildControls(this, dialog_template);
    map_.wire(this);
    // Buttons 1 and 2 end the dialog unless the map takes them (checked at
    // the click, so entries added later count).
    for (int id : {ID_OK, ID_CANCEL}) {
        if (auto* button = qobject_cast<QAbstractButton*>(control(id))) {
            QObject::connect(button, &QAbstractButton::clicked, this, [this, id] {
                if (map_.has(Notification::Clicked, id)) return;
                // A UserException from ok or cancel is absorbed here, before it could travel
                // through Qt's signal delivery.
                runAbsorbingUserException([this, id] { id == ID_OK ? ok() : cancel(); });
            });
        }
    }
}

Dialog::~Dialog() = default;

QWidget* Dialog::control(int id) const { return findControl(this, id); }

void Dialog::onCommand(int id, MessageMap::Handler handler) { onNotify(Notification::Clicked, id, std::move(handler)); }

void Dialog::onNotify(Notification notification, int id, MessageMap::Handler handler) {
    map_.add(notification, id, std::move(handler));
}

void Dialog::onMessage(int number, MessageTable::Handler handler) { messages_->add(number, std::move(handler)); }

// Runs initDialog once and remembers its answer until runModal clears the flag. The flag is set
// before the call, so a nested call does not start initDialog again, and init_ok_ starts false, so
// an initDialog ended by a UserException counts as failed.
bool Dialog::ensureInitialised() {
    if (!initialised_) {
        initialised_ = true;
        init_ok_ = false;
        runAbsorbingUserException([this] { init_ok_ = initDialog(); });
    }
    return init_ok_;
}

namespace {

// Modal windows, and the dialogs and tool windows shown without a modal
// loop (the Operation Mask dialog, a palette), give the activation back;
// menus, tooltips and other popups never held it.
bool handsBackActivation(const QWidget* window) {
    if (window->windowModality() != Qt::NonModal) return true;
    const Qt::WindowType type = window->windowType();
    return type == Qt::Dialog || type == Qt::Tool || type == Qt::Window;
}

// Watches the application's hide events (their type only) for owned
// windows; the owner is activated once the hide has been handled, unless a
// visible window is active by then or another modal window has opened.
class ActivationReturn : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        // A child widget that hides, or a window without a parent, has no owner to activate.
        if (!window->isWindow() || !window->parentWidget() || !handsBackActivation(window)) return false;
        // Guarded, because the owner may be deleted before the timer fires.
        QPointer<QWidget> owner = window->parentWidget()->window();
        QTimer::singleShot(0, this, [owner] {
            if (!owner || !owner->isVisible()) return;
            // Another modal window opened meanwhile takes the keys itself.
            const QWidget* modal = QApplication::activeModalWidget();
            // The owner may itself be the modal window, as when one dialog opened another; it
            // still gets the activation.
            if (modal && modal != owner) return;
            const QWidget* active = QApplication::activeWindow();
            if (active && active->isVisible()) return;
            owner->activateWindow();
        });
        return false;
    }
};

}  // namespace

// Calling it again does nothing while the filter lives. The filter belongs to the application and
// the guarded pointer clears with it, so a later application object gets a new one. Without an
// application nothing is installed.
void returnActivationAfterModalWindows() {
    static QPointer<ActivationReturn> installed;
    QCoreApplication* application = QCoreApplication::instance();
    if (installed || !application) return;
    installed = new ActivationReturn(application);
    application->installEventFilter(installed);
}

// Each modal run initialises afresh, so a dialog object can be run repeatedly. Answers -1, without
// showing the window, when initialisation fails; otherwise the code given to endDialog.
int Dialog::runModal() {
    initialised_ = false;
    if (!ensureInitialised()) return -1;
    return exec();
}

// Unlike runModal this keeps an earlier initialisation: showing the dialog again does not repeat
// initDialog, and an earlier failure still keeps it from showing.
void Dialog::showModeless() {
    if (!ensureInitialised()) return;
    setModal(false);
    show();
}

// Hides the window and, in a modal run, makes code the result of exec. Cancel gives 2, not
// QDialog::Rejected (0), so callers must compare with ID_OK instead of testing for non-zero.
void Dialog::endDialog(int code) { done(code); }

void Dialog::ok() { endDialog(ID_OK); }

void Dialog::cancel() { endDialog(ID_CANCEL); }

// Works without a button of that id, which lets Escape and the close box cancel a dialog that has
// no Cancel button. An id other than OK and Cancel does nothing when the map has no handler for
// it.
void Dialog::command(int id) {
    if (map_.run(Notification::Clicked, id)) return;
    if (id == ID_OK) runAbsorbingUserException([this] { ok(); });
    if (id == ID_CANCEL) runAbsorbingUserException([this] { cancel(); });
}

namespace {

// A command whose control exists and is disabled is not sent by a key.
bool sendable(const QWidget* control) { return !control || control->isEnabled(); }

}  // namespace

// Escape and Enter are answered here because QDialog would turn Escape into reject(), passing by
// the map and cancel. The focused control sees the key first, so an editable multi-line edit keeps
// Enter for its line breaks.
void Dialog::keyPressEvent(QKeyEvent* event) {
    // Enter on the numeric keypad arrives with KeypadModifier set.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Escape) {
            if (sendable(control(ID_CANCEL))) command(ID_CANCEL);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // The push button with the focus, else the default one.
            QPushButton* target = qobject_cast<QPushButton*>(focusWidget());
            // focusWidget remembers the last child given the focus, even one hidden since; such a
            // button must not be clicked.
            if (target && (!target->isVisible() || !isAncestorOf(target))) target = nullptr;
            for (QPushButton* button : findChildren<QPushButton*>()) {
                if (!target && button->isDefault() && button->isVisible()) target = button;
            }
            if (target) {
                // A disabled target swallows the key: the event is accepted below and OK is not
                // tried instead.
                if (target->isEnabled()) target->click();
            } else if (sendable(control(ID_OK))) {
                command(ID_OK);
            }
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void Dialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Palettes and other modeless windows stand where the program puts them.
    if (!isModal()) return;
    // Once the window stands, with its frame: the frame's size is known only then.
    QMetaObject::invokeMethod(this, [this] { keepOnScreen(); }, Qt::QueuedConnection);
}

void Dialog::keepOnScreen() {
    const QScreen* shown_on = screen();
    // The call was queued, so the dialog may have been hidden again by now.
    if (!isVisible() || !shown_on || isMaximized() || isFullScreen()) return;
    const QRect free = shown_on->availableGeometry();
    const QRect frame = frameGeometry();
    if (free.contains(frame)) return;
    // QRect::right() is the last pixel inside, hence the + 1. With a free area from 0 to 1919, a
    // frame 300 wide at 1800 moves to 1920 - 300 = 1620. One 2000 wide would get -80, and the
    // outer max puts it at 0, so an oversized dialog keeps its left and top edges in view.
    const int x = std::max(free.left(), std::min(frame.left(), free.right() + 1 - frame.width()));
    const int y = std::max(free.top(), std::min(frame.top(), free.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top()) move(pos() + QPoint(x - frame.left(), y - frame.top()));
}

// Ignoring the event first leaves the closing to the command: the window goes away when a handler
// or cancel ends the dialog, and stays when a handler declines or the Cancel control is disabled.
void Dialog::closeEvent(QCloseEvent* event) {
    // The close box sends command 2, as Escape does.
    event->ignore();
    if (sendable(control(ID_CANCEL))) command(ID_CANCEL);
}

}  // namespace platform::ui
