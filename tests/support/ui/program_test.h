// The whole program as a person meets it: started as main() starts it
// (app/program/program_start.h) in a home of its own, then driven only as a
// person drives it: menu commands picked with the mouse from the frame's menu
// bar, keys pressed on the focused window, the modal dialogs that open
// answered (a file dialog's name typed, its file type picked with the keys
// and Enter pressed; a message box's texts read and a button clicked by its
// label), and drags on a picture window's view.
//
// Modal dialogs run their own loops, so what a test does in one is queued
// before the act that opens it (expectModal and its helpers): a watcher
// hands each new modal window to the next queued answer; a modal window
// nobody expected is recorded and closed unanswered, so that a test never
// hangs on it (modalsAsExpected reports both kinds of surprise).
//
// GUI thread only; the test program's main makes the QApplication
// (offscreen).
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/application/vitrel_app.h"
#include "app/document/document_services.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/program/program_start.h"
#include "app/shell/message_dlg.h"
#include "app/view/vitrel_view.h"
#include "app/application/picture_view_host.h"
#include "platform/ui/documents.h"
#include "support/file_test.h"
#include "support/ui/xdg_home.h"

namespace uitest {

// HOME and the XDG folders (configuration, data, cache, runtime, system
// configuration) in a temporary folder for the holder's life; the values
// before come back after.
class ProgramHome : public XdgTestHome {
public:
    ProgramHome()
        : XdgTestHome({"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                       "XDG_CONFIG_DIRS"}) {}
};

// A label as a person reads it: without the mnemonic marks and the
// shortcut after a tab, trimmed, in lower case.
inline QString plainLabel(QString text) {
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0) text.truncate(tab);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text.trimmed().toLower();
}

// What a modal window showed.
struct SeenModal {
    std::string kind;                  // the class name of the window
    std::string title;
    std::vector<std::string> texts;    // its texts (a message box's texts in order)
    std::vector<std::string> buttons;  // its buttons' labels as shown
    // All texts in one string, each followed by a newline.
    std::string allText() const {
        std::string all;
        for (const std::string& t : texts) all += t + "\n";
        return all;
    }
};

inline SeenModal seeModal(QWidget* modal) {
    SeenModal seen;
    seen.kind = modal->metaObject()->className();
    seen.title = modal->windowTitle().toStdString();
    if (auto* box = dynamic_cast<CMessageDlg*>(modal)) {
        for (int i = 0; i < box->viewTextCount(); ++i) seen.texts.push_back(box->viewText(i));
    } else {
        for (QLabel* label : modal->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty()) seen.texts.push_back(label->text().toStdString());
        }
    }
    for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !button->text().isEmpty()) seen.buttons.push_back(button->text().toStdString());
    }
    return seen;
}

// The visible, enabled button of window whose label (as a person reads it)
// is one of labels; null when none.
inline QAbstractButton* buttonLabelled(QWidget* window, const std::vector<QString>& labels) {
    for (const QString& wanted : labels) {
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->isEnabled() && plainLabel(button->text()) == plainLabel(wanted))
                return button;
        }
    }
    return nullptr;
}

// Ends a modal window without an answer (Escape's way).
inline void dismissModal(QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
}

// Hands each new modal window to the next expected answer (see the top).
class ModalWatcher {
public:
    using Answer = std::function<void(QWidget* modal)>;

    // Watches from its making to its end.
    ModalWatcher() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
    }
    void expect(std::string what, Answer answer) { queue_.push_back({std::move(what), std::move(answer)}); }
    // The answers still waiting for their window.
    std::vector<std::string> waiting() const {
        std::vector<std::string> names;
        for (const Expected& e : queue_) names.push_back(e.what);
        return names;
    }
    void clear() { queue_.clear(); }
    // The modal windows nobody expected (closed unanswered).
    std::vector<SeenModal> unexpected;

private:
    struct Expected {
        std::string what;
        Answer answer;
    };
    void look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            handled_.clear();
            return;
        }
        // A window answered already (also one active again after a window
        // its answer opened has closed) is not new.
        for (const QPointer<QWidget>& seen : handled_)
            if (seen == modal) return;
        handled_.push_back(modal);
        if (queue_.empty()) {
            unexpected.push_back(seeModal(modal));
            dismissModal(modal);
            return;
        }
        Answer answer = std::move(queue_.front().answer);
        queue_.pop_front();
        // Answered from a call of its own: an answer that opens another
        // modal window runs that window's loop outside this watcher.
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, modal, [answer = std::move(answer), target] {
            if (target) answer(target.data());
        });
    }

    QTimer timer_;
    std::deque<Expected> queue_;
    std::vector<QPointer<QWidget>> handled_;
};

// Answers a file dialog as a person does: the file type whose name starts
// with type picked with the keys (none: left as offered), the path typed
// into the file name field, Enter pressed. A window that is no file dialog,
// or one without the type, fails the test and is dismissed.
inline void answerFileDialog(QWidget* modal, const QString& path, const QString& type) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) {
        ADD_FAILURE() << "a file dialog was expected, " << modal->metaObject()->className() << " \""
                      << modal->windowTitle().toStdString() << "\" opened";
        dismissModal(modal);
        return;
    }
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!types || !name) {
        ADD_FAILURE() << "the file dialog has no file name field or file type list";
        dismissModal(modal);
        return;
    }
    if (!type.isEmpty()) {
        int wanted = -1;
        QStringList offered;
        for (int i = 0; i < types->count(); ++i) {
            offered << types->itemText(i);
            if (wanted < 0 && types->itemText(i).startsWith(type, Qt::CaseInsensitive)) wanted = i;
        }
        if (wanted < 0) {
            ADD_FAILURE() << "the file dialog offers no type \"" << type.toStdString() << "\"; it offers: "
                          << offered.join(QStringLiteral(" | ")).toStdString();
            dismissModal(modal);
            return;
        }
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Home);
        for (int i = 0; i < wanted; ++i) QTest::keyClick(types, Qt::Key_Down);
        if (types->currentIndex() != wanted) {
            ADD_FAILURE() << "the keys did not pick the file type " << type.toStdString();
            dismissModal(modal);
            return;
        }
    }
    name->setFocus();
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, path);
    // The name's completion list, when it opened, goes first.
    if (QCompleter* completer = name->completer()) {
        if (completer->popup() && completer->popup()->isVisible()) completer->popup()->hide();
    }
    QTest::keyClick(name, Qt::Key_Return);
    if (dialog->isVisible()) {
        ADD_FAILURE() << "the file dialog stayed open after Enter with \"" << path.toStdString() << "\"";
        dismissModal(modal);
    }
}

// Answers a message box as a person does: its texts read into *seen (may be
// null), then the button with one of the labels clicked. Without such a
// button the test fails and the box is dismissed.
inline void answerBox(QWidget* modal, const std::vector<QString>& labels, SeenModal* seen) {
    const SeenModal shown = seeModal(modal);
    if (seen) *seen = shown;
    QAbstractButton* button = buttonLabelled(modal, labels);
    if (!button) {
        std::string wanted, offered;
        for (const QString& l : labels) wanted += " \"" + l.toStdString() + "\"";
        for (const std::string& b : shown.buttons) offered += " \"" + b + "\"";
        ADD_FAILURE() << "the box \"" << shown.allText() << "\" has none of the buttons" << wanted
                      << "; it has" << offered;
        dismissModal(modal);
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

// The program started as main() starts it, in a home of its own.
class WholeProgramTest : public ::testing::Test {
protected:
    void TearDown() override {
        shutDownProgram();
        modals_.clear();
        app::document::applicationFlags() = {};
    }

    // Starts the program on the arguments (the program's name first is
    // added); false when the start-up ended early. The events the start-up
    // posted run unless held back for the program's own event loop.
    bool startProgram(std::vector<std::string> arguments = {}, bool run_posted_events = true) {
        arguments_.clear();
        arguments_.emplace_back("glimmora");
        for (std::string& a : arguments) arguments_.push_back(std::move(a));
        argv_.clear();
        for (std::string& a : arguments_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        program_ = std::make_unique<app::program::CProgramStart>(static_cast<int>(arguments_.size()), argv_.data());
        const bool running = program_->start();
        if (run_posted_events) settle();
        return running;
    }
    // Shuts the program down as main() does after its event loop.
    void shutDownProgram() {
        if (!program_) return;
        program_->shutDown();
        settle();
        program_.reset();
    }

    app::program::CProgramStart* program() const { return program_.get(); }
    app::application::CVitrelApp* application() const { return program_ ? program_->application() : nullptr; }
    app::frame::CMainFrame* frame() const { return application() ? application()->mainFrame() : nullptr; }

    // Lets the events posted so far (and the deletions they ask) run.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // ----- Menus and keys

    // The window whose menu bar chooseMenu clicks (null: the editor's frame).
    QPointer<QMainWindow> menu_window_;

    // Picks a menu command the way a person does: a click on the menu bar's
    // popup, then on each item of the path (texts as the menu shows them,
    // the shortcut after the tab may be left out). Fails without clicking
    // when an item is missing, hidden or disabled (the menu is closed
    // again). Dialogs the command opens must be expected before.
    ::testing::AssertionResult chooseMenu(std::initializer_list<QString> path) {
        QMenuBar* bar = menu_window_ ? menu_window_->menuBar() : frame() ? frame()->menuBar() : nullptr;
        if (!bar || path.size() < 2) return ::testing::AssertionFailure() << "no menu bar";
        auto matches = [](const QAction* action, const QString& text) {
            return action->text() == text || action->text().section(QLatin1Char('\t'), 0, 0) == text;
        };
        auto it = path.begin();
        QAction* top = nullptr;
        QStringList offered;
        for (QAction* action : bar->actions()) {
            offered << action->text();
            if (!top && matches(action, *it)) top = action;
        }
        if (!top || !top->menu() || !top->isVisible() || !top->isEnabled()) {
            return ::testing::AssertionFailure() << "the menu bar has no popup \"" << it->toStdString()
                                                 << "\"; it has: " << offered.join(QStringLiteral(" | ")).toStdString();
        }
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(top).center());
        settle();
        QMenu* menu = top->menu();
        if (!menu->isVisible()) return ::testing::AssertionFailure() << "the popup " << it->toStdString() << " did not open";
        for (++it; it != path.end(); ++it) {
            QAction* item = nullptr;
            offered.clear();
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) continue;
                offered << action->text();
                if (!item && matches(action, *it)) item = action;
            }
            const bool last = std::next(it) == path.end();
            if (!item || !item->isVisible() || !item->isEnabled() || (!last && !item->menu())) {
                QTest::keyClick(menu, Qt::Key_Escape);
                closeMenus(bar);
                if (!item) {
                    return ::testing::AssertionFailure() << "the menu has no item \"" << it->toStdString()
                                                         << "\"; it has: "
                                                         << offered.join(QStringLiteral(" | ")).toStdString();
                }
                return ::testing::AssertionFailure() << "the item \"" << it->toStdString() << "\" is "
                                                     << (item->isEnabled() ? "hidden" : "disabled");
            }
            const QPoint at = menu->actionGeometry(item).center();
            if (!last) {
                // The item pointed at, then clicked; a submenu that waits
                // for its popup delay is opened with the arrow key as a
                // person may do.
                QTest::mouseMove(menu, at);
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
                settle();
                if (!item->menu()->isVisible()) {
                    menu->setActiveAction(item);
                    QTest::keyClick(menu, Qt::Key_Right);
                    settle();
                }
                menu = item->menu();
                if (!menu->isVisible()) {
                    closeMenus(bar);
                    return ::testing::AssertionFailure() << "the submenu " << it->toStdString() << " did not open";
                }
                continue;
            }
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
        }
        settle();
        return ::testing::AssertionSuccess();
    }
    static void closeMenus(QMenuBar* bar) {
        for (QAction* action : bar->actions()) {
            if (action->menu() && action->menu()->isVisible()) action->menu()->hide();
        }
        settle();
    }
    // The texts of a popup's items as the menu shows them (separators
    // left out); empty when the menu bar has no such popup.
    QStringList menuItems(const QString& popup) const {
        QStringList items;
        QMenuBar* bar = frame() ? frame()->menuBar() : nullptr;
        if (!bar) return items;
        for (QAction* action : bar->actions()) {
            if (action->text() != popup || !action->menu()) continue;
            for (QAction* item : action->menu()->actions()) {
                if (!item->isSeparator()) items << item->text();
            }
        }
        return items;
    }

    // Presses a key with modifiers on the window that has the keyboard focus
    // (the active window when no widget has it). With no window active the
    // main window is activated first, as a window manager does when a
    // dialog closes (the offscreen platform activates nothing then).
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        if (!QApplication::activeWindow() && frame() && frame()->isVisible()) {
            frame()->activateWindow();
            settle();
        }
        QWidget* target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        if (!target) target = frame();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
        settle();
    }

    // ----- Modal dialogs

    void expectModal(std::string what, ModalWatcher::Answer answer) { modals_.expect(std::move(what), std::move(answer)); }
    // The next modal window is a file dialog: pick the type, type the path,
    // press Enter.
    void expectFileDialog(const std::string& path, const QString& type = QString()) {
        const QString typed = QString::fromStdString(path);
        expectModal("file dialog for " + path, [typed, type](QWidget* modal) { answerFileDialog(modal, typed, type); });
    }
    // The next modal window is a box: its texts into *seen, then the button
    // with one of the labels clicked.
    void expectBox(std::vector<QString> labels, SeenModal* seen) {
        expectModal("box answered " + labels.front().toStdString(),
                    [labels, seen](QWidget* modal) { answerBox(modal, labels, seen); });
    }
    // Passes when every expected modal window came and no other did.
    ::testing::AssertionResult modalsAsExpected() {
        settle();
        auto result = ::testing::AssertionSuccess();
        bool ok = true;
        std::string report;
        for (const std::string& waiting : modals_.waiting()) {
            ok = false;
            report += " never shown: " + waiting + ";";
        }
        for (const SeenModal& seen : modals_.unexpected) {
            ok = false;
            report += " unexpected " + seen.kind + " \"" + seen.title + "\": " + seen.allText() + ";";
        }
        modals_.unexpected.clear();
        if (!ok) {
            modals_.clear();
            return ::testing::AssertionFailure() << report;
        }
        return result;
    }

    // ----- Windows, documents, pictures

    std::vector<app::frame::CChildFrame*> pictureWindows() const {
        return frame() ? frame()->childFrames() : std::vector<app::frame::CChildFrame*>{};
    }
    // The picture view of the active picture window; null when none.
    app::view::CVitrelView* activeView() const {
        app::frame::CChildFrame* child = frame() ? frame()->activeChildFrame() : nullptr;
        auto* host = child ? dynamic_cast<app::application::PictureViewHost*>(child->view()) : nullptr;
        return host ? host->pictureView() : nullptr;
    }
    std::vector<app::document::CVitrelDoc*> pictureDocuments() const {
        std::vector<app::document::CVitrelDoc*> out;
        if (!application() || !application()->documentManager()) return out;
        for (const auto& document : application()->documentManager()->documents()) {
            if (auto* picture_doc = dynamic_cast<app::document::CVitrelDoc*>(document.get())) out.push_back(picture_doc);
        }
        return out;
    }
    std::size_t documentCount() const {
        return application() && application()->documentManager() ? application()->documentManager()->documents().size()
                                                                   : 0;
    }

    // What the view shows of its picture's top-left w x h pixels, as RGB32.
    static QImage shownPicture(app::view::CVitrelView* view, int w, int h) {
        const QPoint corner = view->ScrolledToClient(QPoint(0, 0));
        const QImage all = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return all.copy(corner.x(), corner.y(), w, h);
    }

    // A drag with the left button on the view from one picture point to
    // another (picture pixels at the view's scroll position), through
    // steps moves. The program's loop runs between the press, the moves
    // and the release, as it does under a person's hand.
    static void dragOnView(app::view::CVitrelView* view, QPoint from, QPoint to, int steps = 6) {
        QWidget* port = view->viewport();
        const QPoint corner = view->ScrolledToClient(QPoint(0, 0));
        QTest::mouseMove(port, corner + from);
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, corner + from);
        settle();
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = corner + from + (to - from) * i / steps;
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(port->mapToGlobal(p)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(port, &move);
            settle();
        }
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, corner + to);
        settle();
    }

    ProgramHome home_;
    ModalWatcher modals_;

private:
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    std::unique_ptr<app::program::CProgramStart> program_;

};

}  // namespace uitest
