#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application/hand_off.h"
#include "platform/single_instance.h"
#include "support/file_test.h"

namespace {

using app::application::HandOffActions;
using app::application::HandOffQueue;

// Every action as a line, in order.
class RecordingActions : public HandOffActions {
public:
    void activateFromPresentation() override { log.push_back("activate"); }
    void showUnreadable(const std::string& word) override { log.push_back("box " + word); }
    void openPicture(const std::string& path) override { log.push_back("open " + path); }
    std::vector<std::string> log;
};

TEST(HandOffQueueTest, WordsAreHandledInTheOrderTheyCame) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        // The presentation activation first, then the picture.
        {{"ActivateFromPowerPoint", "/pictures/a.png"}, {"activate", "open /pictures/a.png"}},
        // A path with spaces: one box per word without a known extension.
        {{"/my pictures/holiday snap.xyz"}, {"box /my", "box pictures/holiday", "box snap.xyz"}},
        // Case matters for the activation word; the extension any case.
        {{"activatefrompowerpoint", "B.JPG", "c.Tif", "movie.qt"},
         {"box activatefrompowerpoint", "open B.JPG", "open c.Tif", "open movie.qt"}},
        // Switches never reach the file.
        {{"-nologo", "/Automation"}, {}},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        RecordingActions actions;
        HandOffQueue queue(&actions);
        queue.setFile(dir / "Tem.txt");
        ASSERT_TRUE(platform::writeHandOffFile(queue.file(), c.arguments));
        queue.onActivateApp();
        EXPECT_EQ(actions.log, c.log);
        EXPECT_TRUE(queue.queue().empty());
        EXPECT_FALSE(fileExists(queue.file()));
    }
}

TEST(HandOffQueueTest, NothingWithoutAFileAndEachFileReadOnce) {
    TempFolder dir;
    RecordingActions actions;
    HandOffQueue queue(&actions);
    queue.setFile(dir / "Tem.txt");
    queue.onActivateApp();  // a deactivation finds nothing either
    EXPECT_TRUE(actions.log.empty());
    writeFileBytes(queue.file(), "1 a.png");
    queue.onActivateApp();
    queue.onActivateApp();
    EXPECT_EQ(actions.log, (std::vector<std::string>{"open a.png"}));
}

// A handler that brings another activation (a message box runs the event
// loop) finds the rest of the queue handled once, in order.
TEST(HandOffQueueTest, AnActivationInsideAHandlerKeepsTheOrder) {
    TempFolder dir;
    class Reentering : public RecordingActions {
    public:
        void showUnreadable(const std::string& word) override {
            RecordingActions::showUnreadable(word);
            queue->onActivateApp();
        }
        HandOffQueue* queue = nullptr;
    } actions;
    HandOffQueue queue(&actions);
    actions.queue = &queue;
    queue.setFile(dir / "Tem.txt");
    writeFileBytes(queue.file(), "3 x y.png z");
    queue.onActivateApp();
    EXPECT_EQ(actions.log, (std::vector<std::string>{"box x", "open y.png", "box z"}));
}

}  // namespace
