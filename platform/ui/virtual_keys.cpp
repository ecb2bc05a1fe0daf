/*
 * Translates Qt key codes into virtual-key numbers and records which keys are held and whether
 * Caps Lock is on. An event filter on the application passes each key event to the shared
 * ToolkitKeyState, where noteEvent translates it and noteKey stores the result. The filter only
 * watches: events go on to their widgets unchanged.
 */
#include "platform/ui/virtual_keys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>

namespace platform::ui {

namespace {

// Qt reports a shifted symbol as a key of its own, so several rows may share a number: semicolon
// and colon both give 186.
struct KEY_ROW {
    int qt_key;
    int vk;
};

// Keys outside the letter, digit and function-key runs.
constexpr KEY_ROW KEY_TABLE[] = {
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Plus, VK_PLUS_KEY},
    {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_Insert, 45},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Slash, VK_SLASH_KEY},
    {Qt::Key_Question, VK_SLASH_KEY},
    {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145},
    {Qt::Key_Semicolon, 186},
    {Qt::Key_Colon, 186},
    {Qt::Key_Equal, 187},
    {Qt::Key_Comma, 188},
    {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},
    {Qt::Key_Underscore, 189},
    {Qt::Key_Period, 190},
    {Qt::Key_Greater, 190},
    {Qt::Key_QuoteLeft, 192},
    {Qt::Key_AsciiTilde, 192},
    {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219},
    {Qt::Key_Backslash, 220},
    {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221},
    {Qt::Key_BraceRight, 221},
    {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},
};

// The keypad's own codes: digits 96 to 105, * 106, + 107, - 109, . 110,
// / 111.
int keypadKeyOf(int qt_key) noexcept {
    // Keypad 5 gives 96 + 5 = 101.
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return 96 + (qt_key - Qt::Key_0);
    switch (qt_key) {
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    case Qt::Key_Period:
    // Some keyboard layouts have a comma on the keypad's decimal key.
    case Qt::Key_Comma: return 110;
    case Qt::Key_Slash: return 111;
    // Not an error: virtualKeyOf goes on with the ordinary keys. Keypad 7 without Num Lock arrives
    // as Key_Home and ends as VK_HOME.
    default: return 0;
    }
}

class KeyFeed : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Offered to each widget up the parent chain: noting it again
            // changes nothing.
            toolkitKeyState().noteEvent(*static_cast<QKeyEvent*>(event));
            break;
        // Keys let go while another application is active send no release here, so they would
        // otherwise stay held.
        case QEvent::ApplicationDeactivate: toolkitKeyState().releaseAll(); break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int virtualKeyOf(int qt_key, bool keypad) noexcept {
    if (keypad) {
        const int k = keypadKeyOf(qt_key);
        if (k) return k;
    }
    // Both runs are consecutive, so the offset carries over: Key_C gives 65 + 2 = 67.
    if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return 65 + (qt_key - Qt::Key_A);
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return 48 + (qt_key - Qt::Key_0);
    // Function keys above F24 match nothing below either and answer 0.
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return VK_F1 + (qt_key - Qt::Key_F1);
    for (const KEY_ROW& row : KEY_TABLE)
        if (row.qt_key == qt_key) return row.vk;
    // 0 means the key has no number; noteKey ignores it.
    return 0;
}

int virtualKeyOf(const QKeyEvent& event) noexcept {
    return virtualKeyOf(event.key(), (event.modifiers() & Qt::KeypadModifier) != 0);
}

void ToolkitKeyState::noteKey(int vk, bool down, bool repeat) noexcept {
    // Keeps the index into down_ in range and drops keys without a number.
    if (vk <= 0 || vk >= VK_COUNT) return;
    // Caps Lock toggles when it goes down from up.
    if (vk == VK_CAPITAL && down && !repeat && !down_[static_cast<std::size_t>(vk)]) caps_lock_ = !caps_lock_;
    // Must come after the Caps Lock test, which needs the previous state. A press noted a second
    // time finds the key already down and does not toggle again.
    down_[static_cast<std::size_t>(vk)] = down;
}

void ToolkitKeyState::noteEvent(const QKeyEvent& event) noexcept {
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease) return;
    // Auto-repeat sends release and press pairs: the key stays held.
    const bool down = event.type() == QEvent::KeyPress || event.isAutoRepeat();
    // While A is held, a repeated release is passed on as down, so 65 stays set until the real
    // release.
    noteKey(virtualKeyOf(event), down, event.isAutoRepeat());
}

// Only the held keys are cleared; the Caps Lock state is kept.
void ToolkitKeyState::releaseAll() noexcept { down_.reset(); }

ToolkitKeyState& toolkitKeyState() noexcept {
    static ToolkitKeyState state;
    return state;
}

void installToolkitKeyFeed() {
    static KeyFeed* feed = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application nothing is installed, and a later call can still do it. Repeated
    // calls add no second filter.
    if (app && !feed) {
        feed = new KeyFeed(app);
        app->installEventFilter(feed);
        // The feed is the application's child and is deleted with it; clearing the pointer lets a
        // new application get its own feed.
        QObject::connect(app, &QObject::destroyed, [] { feed = nullptr; });
    }
}

}  // namespace platform::ui
