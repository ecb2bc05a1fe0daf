#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <string>
#include <vector>

#include "platform/ui/menus.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"

namespace {

using platform::ui::ModuleScope;

// A library's module beside the program's, dropped after each test; the
// program's test strings are taken out again by giving them empty texts
// under numbers no program part uses.
class ModuleResourcesTest : public ::testing::Test {
protected:
    void SetUp() override { library_ = platform::ui::addModule("test library"); }
    void TearDown() override {
        platform::ui::removeModule(library_);
        ASSERT_EQ(platform::ui::currentModule(), platform::ui::PROGRAM_MODULE);
    }
    int library_ = 0;
};

std::string textOf(int id) {
    const char* text = platform::ui::findString(id);
    return text ? text : "(none)";
}

// The same number in the program and a library keeps two texts; the scope
// chooses, a number the library lacks comes from the program, and scopes
// nest and restore.
TEST_F(ModuleResourcesTest, ScopedStringsFallBackToTheProgramsAndRestore) {
    platform::ui::addStrings({{90603, "program text"}, {90604, "program only"}});
    {
        ModuleScope scope(library_);
        platform::ui::addStrings({{90603, "library text"}, {90605, "library only"}});
    }
    struct Case {
        bool in_library;
        int id;
        const char* want;
    };
    const Case cases[] = {
        {false, 90603, "program text"}, {true, 90603, "library text"}, {true, 90604, "program only"},
        {true, 90605, "library only"},  {false, 90605, "(none)"},      {false, 90604, "program only"},
    };
    for (const Case& c : cases) {
        if (c.in_library) {
            ModuleScope scope(library_);
            EXPECT_EQ(textOf(c.id), c.want) << "library " << c.id;
        } else {
            EXPECT_EQ(textOf(c.id), c.want) << "program " << c.id;
        }
    }
    {
        ModuleScope outer(library_);
        {
            ModuleScope inner(platform::ui::PROGRAM_MODULE);
            EXPECT_EQ(textOf(90603), "program text");
        }
        EXPECT_EQ(platform::ui::currentModule(), library_);
        EXPECT_EQ(platform::ui::loadString(90603), QStringLiteral("library text"));
    }
    EXPECT_EQ(platform::ui::currentModule(), platform::ui::PROGRAM_MODULE);
    // A dropped module leaves the program's strings as they were.
    platform::ui::removeModule(library_);
    EXPECT_EQ(textOf(90603), "program text");
    platform::ui::addStrings({{90603, ""}, {90604, ""}});
}

// Menus and bitmaps follow the same rule as strings.
TEST_F(ModuleResourcesTest, MenusAndBitmapsResolveThroughTheCurrentModule) {
    platform::ui::MenuResource program_menu;
    program_menu.id = 90128;
    program_menu.popups.resize(1);
    platform::ui::registerMenu(program_menu);
    {
        ModuleScope scope(library_);
        platform::ui::MenuResource library_menu;
        library_menu.id = 90128;
        library_menu.popups.resize(2);
        platform::ui::registerMenu(library_menu);
        platform::ui::registerBitmap(90200, [] {
            QPixmap pixmap(3, 2);
            pixmap.fill(Qt::red);
            return pixmap;
        });
        ASSERT_NE(platform::ui::findMenu(90128), nullptr);
        EXPECT_EQ(platform::ui::findMenu(90128)->popups.size(), 2u);
        EXPECT_EQ(platform::ui::loadBitmap(90200).size(), QSize(3, 2));
        // The program's own icons are found from the library too.
        EXPECT_FALSE(platform::ui::loadBitmap(platform::ui::ICON_EXCLAMATION).isNull());
    }
    ASSERT_NE(platform::ui::findMenu(90128), nullptr);
    EXPECT_EQ(platform::ui::findMenu(90128)->popups.size(), 1u);
    EXPECT_TRUE(platform::ui::loadBitmap(90200).isNull());
}

// The hook sees each box once, with the current module's text and the
// application's name as caption; its answer is the box's.
TEST_F(ModuleResourcesTest, MessageBoxHookAnswersWithTheCurrentModulesText) {
    {
        ModuleScope scope(library_);
        platform::ui::addStrings({{91010, "busy in the library"}});
    }
    std::vector<platform::ui::MessageBoxCall> calls;
    platform::ui::setMessageBoxHook([&](const platform::ui::MessageBoxCall& call) {
        calls.push_back(call);
        return call.buttons == platform::ui::MessageButtons::YesNo ? platform::ui::MESSAGE_ANSWER_NO
                                                                   : platform::ui::MESSAGE_ANSWER_OK;
    });
    {
        ModuleScope scope(library_);
        EXPECT_EQ(platform::ui::messageBox(91010), platform::ui::MESSAGE_ANSWER_OK);
        EXPECT_EQ(platform::ui::messageBox(QStringLiteral("Go on?"), platform::ui::MessageButtons::YesNo,
                                           QStringLiteral("Asked")),
                  platform::ui::MESSAGE_ANSWER_NO);
    }
    EXPECT_EQ(platform::ui::messageBox(91010), platform::ui::MESSAGE_ANSWER_OK);
    platform::ui::setMessageBoxHook(nullptr);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].text, QStringLiteral("busy in the library"));
    EXPECT_EQ(calls[0].caption, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(calls[0].module, library_);
    EXPECT_EQ(calls[1].caption, QStringLiteral("Asked"));
    EXPECT_EQ(calls[1].buttons, platform::ui::MessageButtons::YesNo);
    EXPECT_TRUE(calls[2].text.isEmpty());  // the program has no 91010
    EXPECT_EQ(calls[2].module, platform::ui::PROGRAM_MODULE);
}

// Without a hook the box is a real modal window: its caption, text and
// buttons as asked, the button pressed its answer.
TEST_F(ModuleResourcesTest, RealBoxShowsItsButtonsAndAnswersThePressedOne) {
    struct Case {
        platform::ui::MessageButtons buttons;
        QMessageBox::StandardButton press;
        int want;
        int button_count;
    };
    const Case cases[] = {
        {platform::ui::MessageButtons::Ok, QMessageBox::Ok, platform::ui::MESSAGE_ANSWER_OK, 1},
        {platform::ui::MessageButtons::YesNo, QMessageBox::Yes, platform::ui::MESSAGE_ANSWER_YES, 2},
        {platform::ui::MessageButtons::YesNo, QMessageBox::No, platform::ui::MESSAGE_ANSWER_NO, 2},
    };
    for (const Case& c : cases) {
        QString seen_title, seen_text;
        int seen_buttons = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            seen_title = box->windowTitle();
            seen_text = box->text();
            seen_buttons = static_cast<int>(box->buttons().size());
            box->button(c.press)->click();
        });
        EXPECT_EQ(platform::ui::messageBox(QStringLiteral("Text"), c.buttons, QStringLiteral("Caption")), c.want);
        EXPECT_EQ(seen_title, QStringLiteral("Caption"));
        EXPECT_EQ(seen_text, QStringLiteral("Text"));
        EXPECT_EQ(seen_buttons, c.button_count);
    }
}

}  // namespace
