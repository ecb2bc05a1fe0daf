/*
 * Covers the question put to the user: who answers it, which answers count and how its text is
 * filled in. askUser goes to the prompt currently installed, and a FakeUserPrompt installs itself
 * for its lifetime and then gives way to the one before it. With the default prompt in place the
 * text is logged to stderr and the most cautious answer the buttons offer is returned.
 */
#include "engine/foundation/core/user_prompt.h"

#include <gtest/gtest.h>

#include "support/fake_user_prompt.h"

namespace {

using A = USER_PROMPT_ANSWER;
using B = USER_PROMPT_BUTTONS;

TEST(UserPromptTest, WithNobodyToAskTheAnswerLeavesThingsAsTheyAre) {
    // The cases below hold only while no other prompt is installed, so a leftover one stops the
    // test here.
    ASSERT_EQ(userPrompt(), defaultUserPrompt());
    const struct {
        B buttons;
        A answer;
    } cases[] = {{B::Ok, A::Ok}, {B::OkCancel, A::Cancel}, {B::YesNo, A::No}, {B::YesNoCancel, A::Cancel}};
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(askUser(7, "Caption\nThe message.\nOK\tCancel\t", c.buttons), c.answer);
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_NE(logged.find("The message."), std::string::npos) << logged;
    }
}

TEST(UserPromptTest, AnInstalledPromptIsAskedUntilItGoes) {
    {
        FakeUserPrompt outer(A::Yes);
        {
            FakeUserPrompt inner;
            // Scripted answers are used up first, one per question; after that the prompt gives
            // its fixed answer, which is Ok unless set otherwise.
            inner.script = {A::Cancel};
            EXPECT_EQ(userPrompt(), &inner);
            EXPECT_EQ(askUser(3044, "text", B::OkCancel), A::Cancel);
            EXPECT_EQ(askUser(3044, "text", B::OkCancel), A::Ok) << "after the script, the fixed answer";
            ASSERT_EQ(inner.asked.size(), 2u);
            EXPECT_EQ(inner.asked[0].id, 3044);
            EXPECT_EQ(inner.asked[0].text, "text");
            EXPECT_EQ(inner.asked[0].buttons, B::OkCancel);
        }
        EXPECT_EQ(userPrompt(), &outer);
        EXPECT_EQ(askUser(1, "", B::YesNo), A::Yes);
        // One question only: the two asked while the inner prompt was installed did not reach this
        // one.
        EXPECT_TRUE(outer.asked.size() == 1u);
    }
    EXPECT_EQ(userPrompt(), defaultUserPrompt());
}

// An answer without a button becomes Cancel where there is one, No for YesNo and Ok for a lone Ok.
// The last two cases give answers that are on offer, and these pass unchanged.
TEST(UserPromptTest, AnAnswerTheButtonsDoNotOfferCountsAsCancelling) {
    FakeUserPrompt prompt;
    const struct {
        B buttons;
        A given;
        A taken;
    } cases[] = {
        {B::OkCancel, A::Yes, A::Cancel}, {B::OkCancel, A::No, A::Cancel},  {B::YesNo, A::Ok, A::No},
        {B::YesNo, A::Cancel, A::No},     {B::YesNoCancel, A::Ok, A::Cancel}, {B::Ok, A::Cancel, A::Ok},
        {B::YesNoCancel, A::No, A::No},   {B::OkCancel, A::Ok, A::Ok},
    };
    for (const auto& c : cases) {
        prompt.otherwise = c.given;
        EXPECT_EQ(askUser(1, "", c.buttons), c.taken)
            << static_cast<int>(c.buttons) << " " << static_cast<int>(c.given);
    }
}

// %1 stands for the first argument, %2 for the second, whatever their order in the text. A number
// with no argument, %0, a lone % and a doubled %% all stay as written.
TEST(UserPromptTest, PlaceholdersAreFilledInOrder) {
    const struct {
        const char* text;
        std::vector<std::string_view> args;
        const char* filled;
    } cases[] = {
        {"Plug-In\n%1 does not exist.\nOK\t", {"Plug-in \"Blur\""}, "Plug-In\nPlug-in \"Blur\" does not exist.\nOK\t"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        {"%1 and %3", {"x"}, "x and %3"},
        {"100%% of %1", {"%2"}, "100%% of %2"},
        {"trailing %", {"a"}, "trailing %"},
        {"%0 stays", {"a"}, "%0 stays"},
    };
    for (const auto& c : cases) EXPECT_EQ(fillMessageText(c.text, c.args), c.filled) << c.text;
    EXPECT_EQ(fillMessageText(nullptr, {"a"}), "");
}

}  // namespace
