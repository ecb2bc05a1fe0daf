// Dialog: a QDialog built from a DialogTemplate (platform/ui/dialog_template.h).
//
// Building (the constructor): the client area gets the template's size and
// caption in pixels (fixed base units) and the dialog font; each control
// becomes a widget at its pixel rectangle with its id (control_ids.h), text
// and styles. Radio buttons that follow one another share one exclusive group.
//
// Running: runModal() (modal, answers the code it ended with) or showModeless().
// initDialog() (where a subclass fills and lays out its controls) runs before
// every modal run, and before a modeless dialog is first shown. The message map is wired when the
// dialog is built: entries are added with onCommand / onNotify at any time.
// Commands 1 and 2 end the dialog through ok() and cancel() unless the message
// map takes them itself. Button 1 or 2 sends its command; Enter presses the
// push button with the focus, else the default one (command 1 without one), Escape and the close box command
// 2, except while control 2 exists and is disabled. A subclass changes what
// ok() and cancel() do by overriding them. Private messages (message_map.h) reach the handlers
// given to onMessage.
#pragma once

#include <QDialog>

#include <functional>

#include "platform/ui/dialog_template.h"
#include "platform/ui/message_map.h"

class QFont;

namespace platform::ui {

// The dialog font: DejaVu Sans at DIALOG_FONT_PIXELS pixels.
QFont dialogFont();

// Once called (the program calls it at start-up), every owned window that
// hides (a modal Dialog, a file dialog, a message box; a dialog or tool
// window shown without a modal loop) hands the activation back to its
// owner's window when no other window took it: without a window manager to
// do so, the keyboard focus would stay nowhere and the next key would reach
// no window. Idempotent; the application must exist.
void returnActivationAfterModalWindows();

class Dialog : public QDialog {
public:
    explicit Dialog(const DialogTemplate& dialog_template, QWidget* parent = nullptr);
    ~Dialog() override;

    int templateId() const { return template_id_; }
    // The control with id; null when the template has none.
    QWidget* control(int id) const;
    template <class T>
    T* controlAs(int id) const {
        return dynamic_cast<T*>(control(id));
    }

    // Message map entries: command (a click) and any notification of a control.
    void onCommand(int id, MessageMap::Handler handler);
    void onNotify(Notification notification, int id, MessageMap::Handler handler);
    // A private message's handler (runs on the dialog's thread).
    void onMessage(int number, MessageTable::Handler handler);

    // Runs the dialog modally; answers the code given to endDialog (2 for
    // Escape and the close box unless cancel() is overridden).
    int runModal();
    // Shows the dialog without blocking (initDialog runs the first time).
    void showModeless();
    // Ends the dialog with code (hides a modeless one).
    void endDialog(int code);

    // What commands 1 and 2 do when the map does not take them: endDialog(1 or 2).
    virtual void ok();
    virtual void cancel();
    // Sends command id as its button would (map entries, else ok() for 1 and
    // cancel() for 2).
    void command(int id);

protected:
    // Runs before each modal run and before the first modeless show; false:
    // not shown (runModal answers -1).
    virtual bool initDialog() { return true; }

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Centred over a smaller owner, a tall modal dialog would start above
    // the screen (its title bar and first controls out of reach): once shown
    // it is moved inside the screen's free area, its top-left corner first.
    void showEvent(QShowEvent* event) override;

private:
    bool ensureInitialised();
    void keepOnScreen();
    int template_id_;
    bool initialised_ = false;
    bool init_ok_ = true;
    MessageMap map_;
    MessageTable* messages_;
};

// Builds the template's controls as children of parent (ids, positions,
// styles); what Dialog does, for other windows that host template controls.
void buildControls(QWidget* parent, const DialogTemplate& dialog_template);

}  // namespace platform::ui
