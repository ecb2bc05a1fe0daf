// The Name dialog: titles by kind, the 62-character limit, the empty name
// refused before any library is asked, the checks by kind, Cancel.
#include "app/dialogs/name_dlg.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTimer>

#include <string>
#include <vector>

#include "engine/model/session/session.h"
#include "support/engine_test.h"

namespace {

// Takes the dialog's owner role: it records each name that reaches CheckName and answers with a
// value the test sets, so a test can steer the verdict and see whether the check ran at all.
class NameDlgTestOwner : public NameCheckOwner {
public:
    int CheckName(const std::string& name) override {
        names.push_back(name);
        return answer;
    }
    std::vector<std::string> names;
    int answer = 0;
};

// Fixture that gives each test a fresh session whose messages land in messages_, so a refusal can
// be compared as text.
class NameDlgTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        session_ = std::make_unique<SESSION>();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        // The list of library checks is reached through a static call and outlives a single test,
        // so it is emptied before each one.
        CLibraryNameChecks::calls().clear();
    }
    void TearDown() override {
        // The session goes before the engine's own teardown, the reverse of the order in SetUp.
        session_.reset();
        EngineTest::TearDown();
    }
    // Types each name in turn and presses OK after it; then Cancel when the
    // dialog is still open. Answers the dialog's code.
    int runTyping(CNameDlg& dialog, std::vector<std::string> names, bool cancel_at_end = true) {
        // Queued before DoModal because that call blocks; the zero timer fires once the modal loop
        // runs. The names are copied into the lambda, and the dialog as context drops the timer if
        // it is destroyed first.
        QTimer::singleShot(0, &dialog, [&dialog, names, cancel_at_end] {
            for (const std::string& name : names) {
                // An accepted name has closed the dialog, so the names after it are not typed.
                if (!dialog.isVisible()) return;
                dialog.controlAs<QLineEdit>(CNameDlg::ID_NAME_EDIT)->setText(QString::fromStdString(name));
                dialog.command(platform::ui::ID_OK);
            }
            // Without this a refused last name would leave DoModal waiting for ever.
            if (cancel_at_end && dialog.isVisible()) dialog.command(platform::ui::ID_CANCEL);
        });
        return dialog.DoModal();
    }
    std::unique_ptr<SESSION> session_;
    std::vector<std::string> messages_;
};

TEST_F(NameDlgTest, TitlesByKind) {
    const char* titles[] = {"New Texture Library", "Add Texture", "New Mask Library", "New Pattern Library", "Texture",
                            "Name"};
    for (int kind = 0; kind <= 5; ++kind) {
        CNameDlg dialog(kind, nullptr);
        std::string shown;
        QTimer::singleShot(0, &dialog, [&] {
            shown = dialog.windowTitle().toStdString();
            dialog.command(platform::ui::ID_CANCEL);
        });
        EXPECT_EQ(dialog.DoModal(), platform::ui::ID_CANCEL);
        EXPECT_EQ(shown, titles[kind]) << kind;
        EXPECT_EQ(dialog.templateId(), 6324);
    }
}

TEST_F(NameDlgTest, SixtyTwoCharactersAcceptedSixtyThreeRefused) {
    CNameDlg dialog(3, nullptr);
    const std::string long_name(63, 'x'), fits(62, 'y');
    EXPECT_EQ(runTyping(dialog, {long_name, fits}), platform::ui::ID_OK);
    // One message for two names: the 63 characters were refused and the 62 passed silently.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0],
              "Name\nThis is a required field and the number of characters connot be longer than 64.\nOK\t");
    EXPECT_EQ(dialog.name(), fits);
}

TEST_F(NameDlgTest, EmptyNameRefusedBeforeAnyCheckThenChecksByKind) {
    struct Case {
        int kind;
        // The check expected on record for "Lib"; empty for the kinds that ask no library.
        std::string call;
    } cases[] = {{0, "texture new-library Lib"}, {1, "texture add-texture Lib"}, {2, "mask new-library Lib 0"},
                 {3, ""}, {4, ""}};
    for (const Case& c : cases) {
        messages_.clear();
        CLibraryNameChecks::calls().clear();
        CNameDlg dialog(c.kind, nullptr);
        // The empty name must leave the dialog open, or "Lib" would never be typed. Had it reached
        // a check, the record below would hold an extra entry.
        EXPECT_EQ(runTyping(dialog, {"", "Lib"}), platform::ui::ID_OK) << c.kind;
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0], "Name\nThis is a required field and connot be left empty.\nOK\t");
        const std::vector<std::string> want = c.call.empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{c.call};
        EXPECT_EQ(CLibraryNameChecks::calls(), want) << c.kind;
    }
}

TEST_F(NameDlgTest, OwnerCheckKeepsTheDialogOpenAndCancelChecksNothing) {
    NameDlgTestOwner owner;
    owner.answer = 1;
    CNameDlg refused(5, &owner);
    // The answer 1 refuses "Stone", so the dialog is still visible when runTyping presses Cancel;
    // ID_CANCEL here proves it stayed open.
    EXPECT_EQ(runTyping(refused, {"Stone"}), platform::ui::ID_CANCEL);
    EXPECT_EQ(owner.names, std::vector<std::string>{"Stone"});

    owner.names.clear();
    CNameDlg cancelled(5, &owner);
    QTimer::singleShot(0, &cancelled, [&] {
        cancelled.controlAs<QLineEdit>(CNameDlg::ID_NAME_EDIT)->setText("Sand");
        cancelled.command(platform::ui::ID_CANCEL);
    });
    EXPECT_EQ(cancelled.DoModal(), platform::ui::ID_CANCEL);
    EXPECT_TRUE(owner.names.empty());
    EXPECT_TRUE(CLibraryNameChecks::calls().empty());
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
