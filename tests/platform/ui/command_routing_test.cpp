#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/command_routing.h"
#include "platform/ui/menus.h"
#include "support/ui/loop_watch.h"

namespace {

using platform::ui::CommandRouter;
using platform::ui::CommandState;
using platform::ui::CommandTarget;

struct Chain {
    CommandTarget view, document, child_frame, main_frame, application;
    CommandRouter router;
    std::vector<std::string> ran;

    Chain() {
        router.setActiveView(&view);
        router.setActiveDocument(&document);
        router.setActiveChildFrame(&child_frame);
        router.setMainFrame(&main_frame);
        router.setApplication(&application);
    }
    void take(CommandTarget& target, const char* name, int id) {
        target.addCommand(id, [this, name] { ran.emplace_back(name); });
    }
};

// A command goes to the first of view, document, child frame, main frame and
// application that takes it; absent targets are skipped.
TEST(CommandRoutingTest, CommandsRouteViewDocumentChildFrameMainFrameApplication) {
    Chain c;
    c.take(c.application, "application", 10);
    c.take(c.main_frame, "main frame", 10);
    c.take(c.child_frame, "child frame", 10);
    c.take(c.document, "document", 10);
    c.take(c.view, "view", 10);
    c.take(c.main_frame, "main frame", 11);
    c.take(c.application, "application", 11);
    c.take(c.document, "document", 12);
    c.take(c.application, "application", 12);
    EXPECT_TRUE(c.router.route(10));
    EXPECT_TRUE(c.router.route(11));
    EXPECT_TRUE(c.router.route(12));
    EXPECT_FALSE(c.router.route(13));
    EXPECT_EQ(c.ran, (std::vector<std::string>{"view", "main frame", "document"}));
    // Without an active view and document the frames come first.
    c.router.setActiveView(nullptr);
    c.router.setActiveDocument(nullptr);
    c.ran.clear();
    EXPECT_TRUE(c.router.route(10));
    EXPECT_TRUE(c.router.route(12));
    EXPECT_EQ(c.ran, (std::vector<std::string>{"child frame", "application"}));
    EXPECT_EQ(c.router.chain().size(), 3u);
}

// The user exception ends the command inside the router; nothing escapes and
// the rest of the handler does not run.
TEST(CommandRoutingTest, UserExceptionIsAbsorbedByTheRouter) {
    Chain c;
    bool after = false;
    c.document.addCommand(20, [&] {
        throw platform::ui::UserException{};
        after = true;  // never reached
    });
    EXPECT_NO_THROW(EXPECT_TRUE(c.router.route(20)));
    EXPECT_FALSE(after);
}

// Update handlers (enable, check, text) from the first target that has one,
// applied to a menu's actions when it is about to open; a command without an
// update handler is enabled when someone takes it, disabled otherwise.
TEST(CommandRoutingTest, UpdateHandlersRunWhenAMenuOpens) {
    Chain c;
    bool can_undo = false;
    int zoom = 100;
    c.take(c.document, "undo", 30);
    c.document.addUpdate(30, [&](CommandState& s) { s.enable(can_undo); });
    c.view.addUpdate(31, [&](CommandState& s) {
        s.setCheck(zoom == 200);
        s.setText("Zoom " + std::to_string(zoom) + " %");
    });
    c.take(c.application, "zoom", 31);
    c.take(c.main_frame, "about", 32);
    // A view's update handler hides the application's for the same id.
    c.application.addUpdate(31, [](CommandState& s) { s.enable(false); });

    QMenu menu;
    QAction* undo = menu.addAction(QStringLiteral("Undo"));
    QAction* zoom_action = menu.addAction(QStringLiteral("Zoom"));
    QAction* about = menu.addAction(QStringLiteral("About"));
    QAction* orphan = menu.addAction(QStringLiteral("Nobody"));
    QMenu* sub = menu.addMenu(QStringLiteral("More"));
    QAction* sub_undo = sub->addAction(QStringLiteral("Undo too"));
    c.router.bindAction(undo, 30);
    c.router.bindAction(zoom_action, 31);
    c.router.bindAction(about, 32);
    c.router.bindAction(orphan, 33);
    c.router.bindAction(sub_undo, 30);
    c.router.watchMenu(&menu);

    auto open = [](QMenu& m) {
        QMetaObject::invokeMethod(&m, "aboutToShow");  // what popping up sends first
    };
    open(menu);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(zoom_action->isEnabled());
    EXPECT_FALSE(zoom_action->isChecked());
    EXPECT_EQ(zoom_action->text(), QStringLiteral("Zoom 100 %"));
    EXPECT_TRUE(about->isEnabled());
    EXPECT_FALSE(orphan->isEnabled());

    can_undo = true;
    zoom = 200;
    open(menu);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(zoom_action->isChecked());
    EXPECT_EQ(zoom_action->text(), QStringLiteral("Zoom 200 %"));
    // The submenu is updated when it opens.
    open(*sub);
    EXPECT_TRUE(sub_undo->isEnabled());

    // Triggering a bound action routes its command.
    zoom_action->trigger();
    about->trigger();
    EXPECT_EQ(c.ran, (std::vector<std::string>{"zoom", "about"}));
}

// Idle passes follow what the user does, not the clock: a quiet loop runs
// none and fires no timer; a key or a mouse move on a window, a clipboard
// change, a routed command and a new active target each bring one pass,
// which applies the states.
TEST(CommandRoutingTest, IdlePassesFollowEventsNotTime) {
    Chain c;
    bool dirty = false;
    c.take(c.document, "save", 40);
    c.document.addUpdate(40, [&](CommandState& s) { s.enable(dirty); });
    c.take(c.view, "touch", 41);
    QAction save(QStringLiteral("Save"));
    c.router.bindAction(&save, 40);
    c.router.watchIdle(&save);
    QWidget window;
    window.resize(120, 80);
    window.show();
    uitest::LoopWatch counter;
    counter.run(50);  // the pass after start-up and the window's showing
    EXPECT_GE(c.router.idlePasses(), 1u);
    EXPECT_FALSE(save.isEnabled());

    std::uint64_t before = c.router.idlePasses();
    counter.timers = 0;
    counter.run(300);
    EXPECT_EQ(c.router.idlePasses(), before);
    EXPECT_EQ(counter.timers, 0);

    // A change without an event waits for one.
    dirty = true;
    counter.run(50);
    EXPECT_FALSE(save.isEnabled());
    // (A mouse move also starts the toolkit's tool-tip timer: it comes last
    // and its timers are not counted.)
    const struct {
        const char* what;
        std::function<void()> act;
        bool starts_timers;
    } wakes[] = {
        {"key", [&] { QTest::keyClick(&window, Qt::Key_Shift); }, false},
        {"clipboard", [] { QGuiApplication::clipboard()->setText(QStringLiteral("idle")); }, false},
        {"command", [&] { c.router.route(41); }, false},
        {"target", [&] { c.router.setActiveView(nullptr); }, false},
        {"mouse move", [&] { QTest::mouseMove(&window, QPoint(30, 20)); }, true},
    };
    for (const auto& wake : wakes) {
        SCOPED_TRACE(wake.what);
        dirty = !dirty;
        before = c.router.idlePasses();
        counter.timers = 0;
        wake.act();
        counter.run(200);
        EXPECT_GE(c.router.idlePasses(), before + 1);
        EXPECT_LE(c.router.idlePasses(), before + 2);  // press and release may come apart
        EXPECT_EQ(save.isEnabled(), dirty);
        if (!wake.starts_timers) {
            EXPECT_EQ(counter.timers, 0);
        }
    }
    QGuiApplication::clipboard()->clear();
}

// A loop pumped from inside a handler (a long edit showing its progress)
// runs no idle pass: the pass due waits for the last of the nested holds to
// end, then runs once and sees what the handler did after its pumping; a
// key pressed meanwhile joins it. Without a hold the same pump runs it.
TEST(CommandRoutingTest, IdlePassesWaitForTheLastHoldToEnd) {
    Chain c;
    int edit_state = 0;
    std::vector<int> held_seen;
    c.router.addIdleHandler([&] { held_seen.push_back(edit_state); });
    QWidget window;
    window.resize(80, 60);
    window.show();
    const auto pump = [] {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    };
    pump();  // the passes of the start-up and the showing
    held_seen.clear();

    c.router.requestIdleUpdate();
    {
        const platform::ui::IdleHold outer;
        edit_state = 1;
        {
            const platform::ui::IdleHold inner;
            pump();
        }
        QTest::keyClick(&window, Qt::Key_Shift);
        pump();  // the outer hold still stands
        EXPECT_TRUE(held_seen.empty());
        edit_state = 2;
    }
    EXPECT_TRUE(held_seen.empty()) << "the pass is posted, not run, when the hold ends";
    pump();
    EXPECT_EQ(held_seen, std::vector<int>{2});

    edit_state = 3;
    c.router.requestIdleUpdate();
    pump();
    EXPECT_EQ(held_seen, (std::vector<int>{2, 3}));
}

// Menus, buttons and accelerators ask the command's update right before it
// runs: a command its update disables does nothing, even from an action the
// last update left enabled (which greys then); an enabled one runs.
TEST(CommandRoutingTest, InvokedCommandsRunOnlyWhenTheirUpdateEnablesThem) {
    Chain c;
    bool selected = false;
    c.take(c.document, "copy", 50);
    c.document.addUpdate(50, [&](CommandState& s) { s.enable(selected); });
    c.take(c.main_frame, "about", 51);  // no update handler: enabled
    EXPECT_FALSE(c.router.invoke(50));
    EXPECT_FALSE(c.router.invoke(52));  // nobody takes it
    EXPECT_TRUE(c.ran.empty());
    EXPECT_TRUE(c.router.invoke(51));
    selected = true;
    CommandState state;
    EXPECT_TRUE(c.router.invoke(50, &state));
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(c.ran, (std::vector<std::string>{"about", "copy"}));

    // A toolbar button enabled while something was selected.
    QAction button(QStringLiteral("Copy"));
    c.router.bindAction(&button, 50);
    CommandRouter::apply(c.router.update(50), &button);
    ASSERT_TRUE(button.isEnabled());
    selected = false;
    button.trigger();
    EXPECT_EQ(c.ran.size(), 2u);
    EXPECT_FALSE(button.isEnabled());
    // route runs what it is given.
    EXPECT_TRUE(c.router.route(50));
    EXPECT_EQ(c.ran.back(), "copy");
}

// An accelerator's key runs its command only while the command is enabled.
TEST(CommandRoutingTest, AcceleratorOfADisabledCommandDoesNothing) {
    Chain c;
    bool selected = false;
    c.take(c.document, "copy", 60);
    c.document.addUpdate(60, [&](CommandState& s) { s.enable(selected); });
    QWidget window;
    window.resize(100, 60);
    platform::ui::AcceleratorTable table{7001, {{QKeyCombination(Qt::ControlModifier, Qt::Key_C), 60}}};
    platform::ui::installAccelerators(&window, table, c.router);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(c.ran.empty());
    selected = true;
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(c.ran, (std::vector<std::string>{"copy"}));
}

}  // namespace
