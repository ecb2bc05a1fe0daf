#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>

#include <string>
#include <vector>

#include "platform/ui/command_routing.h"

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

// Idle updates: after a burst of events the watched actions are brought up
// to date without a menu opening.
TEST(CommandRoutingTest, IdleUpdatesFollowTheState) {
    Chain c;
    bool dirty = false;
    c.take(c.document, "save", 40);
    c.document.addUpdate(40, [&](CommandState& s) { s.enable(dirty); });
    QAction save(QStringLiteral("Save"));
    c.router.bindAction(&save, 40);
    c.router.watchIdle(&save);
    // A real loop that blocks when the queue runs dry, ended by a timer.
    auto settle = [] {
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    };
    QTimer::singleShot(0, [] {});
    settle();
    EXPECT_FALSE(save.isEnabled());
    dirty = true;
    QTimer::singleShot(0, [] {});  // some event: the queue runs dry again after it
    settle();
    EXPECT_TRUE(save.isEnabled());
}

}  // namespace
