#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

#include "app/shell/message_dlg.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/session.h"
#include "platform/ui/command_routing.h"
#include "support/engine_test.h"
#include "support/test_host.h"
#include "support/ui/ui_test.h"

namespace {

// Records every message box as it is shown (caption, texts, labels) and
// answers it with its first button.
class BoxWatcher : public QObject {
public:
    struct Shown {
        std::string caption;
        std::vector<std::string> texts;
        std::vector<std::string> labels;
    };
    BoxWatcher() { qApp->installEventFilter(this); }
    ~BoxWatcher() override { qApp->removeEventFilter(this); }
    std::vector<Shown> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* box = dynamic_cast<CMessageDlg*>(watched);
        if (!box) return false;
        Shown s{box->windowTitle().toStdString(), {}, {}};
        for (int i = 0; i < box->viewTextCount(); ++i) s.texts.push_back(box->viewText(i));
        for (int i = 0; i < box->viewLabelCount(); ++i) s.labels.push_back(box->viewLabel(i));
        shown.push_back(s);
        QTimer::singleShot(0, box, [box] { box->command(1); });
        return false;
    }
};

class ErrorDisplayTest : public EngineTest {};

// A command that meets an engine failure: the box shows "location\nmessage"
// once (location as caption, message as text, one OK), the stack is cleared,
// the rest of the command does not run and the router absorbs the end.
TEST_F(ErrorDisplayTest, EngineFailureShowsOnceClearsAndEndsTheCommand) {
    SESSION session;
    MessageBoxService service;
    MessageBoxPrompt prompt;
    installMessageServices(&session, &service, &prompt);
    BoxWatcher watcher;

    platform::ui::CommandTarget application;
    bool ran_after = false;
    Status_Code code = 0;
    application.addCommand(100, [&] {
        reportError(code, "The thing could not be done", "PICTURE::doThing( int )");
        endCommandIfEngineFailed();
        ran_after = true;
    });
    platform::ui::CommandRouter router;
    router.setApplication(&application);

    code = -1234;
    EXPECT_TRUE(router.route(100));
    EXPECT_FALSE(ran_after);
    EXPECT_FALSE(statusFailed());
    EXPECT_EQ(statusStack.ui_text[0], '\0');
    ASSERT_EQ(watcher.shown.size(), 1u);
    EXPECT_EQ(watcher.shown[0].caption, "PICTURE::doThing( int )");
    EXPECT_EQ(watcher.shown[0].texts,
              (std::vector<std::string>{"PICTURE::doThing( int )", "The thing could not be done"}));
    EXPECT_EQ(watcher.shown[0].labels, (std::vector<std::string>{"OK"}));

    // The silent code ends the command without a box.
    code = STATUS_SILENT;
    EXPECT_TRUE(router.route(100));
    EXPECT_FALSE(ran_after);
    EXPECT_FALSE(statusFailed());
    EXPECT_EQ(watcher.shown.size(), 1u);

    // Without a failure the command runs on.
    application.addCommand(101, [&] {
        endCommandIfEngineFailed();
        ran_after = true;
    });
    EXPECT_TRUE(router.route(101));
    EXPECT_TRUE(ran_after);
    EXPECT_EQ(watcher.shown.size(), 1u);

    installMessageServices(&session, nullptr, nullptr);
}

// While the host suppresses error display the failure is cleared and the
// command ends, and nothing is shown.
TEST_F(ErrorDisplayTest, SuppressedFailureShowsNothing) {
    TEST_HOST host(1, false);
    host.suppress_errors = true;
    BoxWatcher watcher;
    reportError(-5, "hidden", "X::y( )");
    bool ended = false;
    try {
        endCommandIfEngineFailed();
    } catch (const platform::ui::UserException&) {
        ended = true;
    }
    EXPECT_TRUE(ended);
    EXPECT_FALSE(statusFailed());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(watcher.shown.empty());
}

// The engine's questions reach the box through the prompt: the first button
// is Ok or Yes, the second Cancel or No; Escape is the cancelling answer.
TEST_F(ErrorDisplayTest, PromptAnswersByButton) {
    installShellStrings();
    MessageBoxPrompt prompt;
    const char* text = "Save\nKeep the changes?\nYes\tNo\tCancel\t";
    struct Case {
        USER_PROMPT_BUTTONS buttons;
        int click;  // 0: Escape
        USER_PROMPT_ANSWER answer;
    };
    const Case cases[] = {
        {USER_PROMPT_BUTTONS::YesNoCancel, 1, USER_PROMPT_ANSWER::Yes},
        {USER_PROMPT_BUTTONS::YesNoCancel, 2, USER_PROMPT_ANSWER::No},
        {USER_PROMPT_BUTTONS::YesNoCancel, 3, USER_PROMPT_ANSWER::Cancel},
        {USER_PROMPT_BUTTONS::YesNoCancel, 0, USER_PROMPT_ANSWER::Cancel},
        {USER_PROMPT_BUTTONS::OkCancel, 2, USER_PROMPT_ANSWER::Cancel},
        {USER_PROMPT_BUTTONS::YesNo, 1, USER_PROMPT_ANSWER::Yes},
        {USER_PROMPT_BUTTONS::YesNo, 0, USER_PROMPT_ANSWER::No},
    };
    for (const Case& c : cases) {
        if (c.click == 0) {
            uitest::whenModal([](QWidget* modal) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(modal, &escape);
            });
        } else {
            uitest::clickInNextModal(c.click);
        }
        EXPECT_EQ(prompt.ask(3046, text, c.buttons), c.answer) << c.click;
    }
}

// The session's message service: a question in the message box answers by
// its first button; the system box answers OK or Cancel.
TEST_F(ErrorDisplayTest, MessageServiceAsksInTheBoxAndTheSystemBox) {
    installShellStrings();
    MessageBoxService service;
    const std::string question = "Snapshot\nSwitch to the latest snapshot?\nLatest\tCancel\t";
    uitest::clickInNextModal(1);
    EXPECT_TRUE(service.askMessage(question));
    uitest::clickInNextModal(2);
    EXPECT_FALSE(service.askMessage(question));
    for (QMessageBox::StandardButton pressed : {QMessageBox::Ok, QMessageBox::Cancel}) {
        uitest::whenModal([pressed](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            ASSERT_NE(box->button(pressed), nullptr);
            box->button(pressed)->click();
        });
        EXPECT_EQ(service.showSystemBox("Caption", "Text", MESSAGE_STYLE_OK_CANCEL | MESSAGE_STYLE_INFORMATION),
                  pressed == QMessageBox::Ok);
    }
}

}  // namespace
