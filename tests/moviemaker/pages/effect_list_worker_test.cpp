// The effect page's list worker: grids filled from their folders on a
// thread, items handed over on the GUI thread, a fill stopped by a folder
// change leaving nothing late behind, the music list scanned while it holds
// only "< No Music >".
#include "moviemaker/pages/effect_list_worker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "support/file_test.h"

namespace {

using moviemaker::CEffectListWorker;
using moviemaker::CollectionEntry;
using moviemaker::EffectFile;
using moviemaker::EffectListSite;
using moviemaker::IEffectGrid;
namespace fs = std::filesystem;

struct FakeGrid : IEffectGrid {
    std::vector<std::string> paths;
    int scrolled = 0;
    std::string selected;
    void ClearItems() override { paths.clear(); }
    void AddItem(const QImage& thumb, const EffectFile& file) override {
        EXPECT_EQ(thumb.size(), QSize(100, 75));
        paths.push_back(file.path);
    }
    int ItemCount() const override { return static_cast<int>(paths.size()); }
    void ScrollToStart() override { ++scrolled; }
    void SelectPath(const std::string& path) override { selected = path; }
};

// A fetch that can be held at one folder until released.
struct Gate {
    std::mutex lock;
    std::condition_variable cv;
    std::string hold;  // a folder part: fetches of its files wait
    bool open = true;
    std::atomic<int> waiting{0};
    QImage fetch(const std::string& path) {
        std::unique_lock<std::mutex> l(lock);
        if (!hold.empty() && path.find(hold) != std::string::npos) {
            ++waiting;
            cv.wait(l, [this] { return open; });
            --waiting;
        }
        QImage image(100, 75, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    }
    void release() {
        std::lock_guard<std::mutex> l(lock);
        open = true;
        cv.notify_all();
    }
};

struct EffectListWorkerTest : ::testing::Test {
    TempFolder root;
    Gate gate;
    std::array<FakeGrid, 4> grids;
    std::vector<std::string> music{"< No Music >"};
    int music_scans = 0;
    std::vector<bool> enabled;
    std::string folder(const std::string& name, int files) {
        const std::string dir = root.path() + name;
        fs::create_directories(dir);
        for (int i = 0; i < files; ++i) std::ofstream(dir + "/fx" + std::to_string(i) + ".kmb") << "x";
        return dir;
    }
    std::unique_ptr<CEffectListWorker> make() {
        EffectListSite site;
        site.fetch = [this](const std::string& path, int, int) { return gate.fetch(path); };
        site.music_count = [this] { return static_cast<int>(music.size()); };
        site.add_music = [this](const std::vector<CollectionEntry>& found) {
            ++music_scans;
            for (const auto& e : found) music.push_back(e.name);
        };
        site.music_folder = folder("Background Music", 0);
        site.sound_formats = {"mp3"};
        site.selected_effect = [this] { return root.path() + "open/fx1.kmb"; };
        site.enable_collections = [this](bool on) { enabled.push_back(on); };
        auto worker = std::make_unique<CEffectListWorker>(site);
        for (int c = 0; c < 4; ++c) worker->SetGrid(c, &grids[static_cast<std::size_t>(c)]);
        return worker;
    }
};

TEST_F(EffectListWorkerTest, ARunFillsTheCurrentGridFirstThenTheEmptyOnes) {
    auto worker = make();
    worker->SetFolder(0, folder("open", 3));
    worker->SetFolder(1, folder("scene", 2));
    worker->SetFolder(2, root.path() + "missing");
    worker->SetFolder(3, folder("end", 1));
    worker->Start();
    ASSERT_TRUE(worker->WaitIdle());
    EXPECT_EQ(grids[0].paths.size(), 3u);
    EXPECT_EQ(grids[0].scrolled, 1);
    EXPECT_EQ(grids[0].selected, root.path() + "open/fx1.kmb");
    EXPECT_EQ(grids[1].paths.size(), 2u);
    EXPECT_TRUE(grids[2].paths.empty());
    EXPECT_TRUE(worker->IsFinished(2));  // a missing folder: empty and finished
    EXPECT_EQ(grids[3].paths.size(), 1u);
    // "< No Music >" alone: scanned at this run and at the next one.
    EXPECT_EQ(music_scans, 1);
    worker->Start();
    ASSERT_TRUE(worker->WaitIdle());
    EXPECT_EQ(music_scans, 2);
    std::ofstream(root.path() + "Background Music/song.mp3") << "x";
    worker->Start();
    ASSERT_TRUE(worker->WaitIdle());
    EXPECT_EQ(music.size(), 2u);
    worker->Start();
    ASSERT_TRUE(worker->WaitIdle());
    EXPECT_EQ(music_scans, 3);  // two entries: no scan
}

TEST_F(EffectListWorkerTest, TheLoadingFolderAgainChangesNothingAndEnablesTheList) {
    auto worker = make();
    const std::string open = folder("open", 4);
    worker->SetFolder(0, open);
    gate.hold = "open";
    gate.open = false;
    worker->Start();
    while (gate.waiting.load() == 0) QCoreApplication::processEvents();
    worker->ChangeFolder(root.path() + "OPEN");  // the same, any case
    EXPECT_TRUE(worker->IsRunning());
    EXPECT_EQ(worker->Folder(0), open);
    EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
    gate.release();
    ASSERT_TRUE(worker->WaitIdle());
    EXPECT_EQ(grids[0].paths.size(), 4u);
}

TEST_F(EffectListWorkerTest, AnotherFolderWhileTheTransitionGridFillsStopsThatFillAndFillsTheCurrentGrid) {
    auto worker = make();
    worker->SetFolder(0, folder("open", 2));
    worker->SetFolder(1, folder("scene", 1));
    worker->SetFolder(2, folder("trans", 5));
    worker->SetFolder(3, folder("end", 1));
    gate.hold = "trans";
    gate.open = false;
    worker->Start();
    while (gate.waiting.load() == 0) QCoreApplication::processEvents();
    EXPECT_EQ(worker->Loading(), 2);
    // One transition item is on its way when the fill is stopped.
    const std::string fun = folder("fun", 3);
    QTimer::singleShot(0, [&] { gate.release(); });
    worker->ChangeFolder(fun);
    EXPECT_EQ(worker->Folder(0), fun);
    ASSERT_TRUE(worker->WaitIdle());
    EXPECT_EQ(grids[0].paths, (std::vector<std::string>{fun + "/fx0.kmb", fun + "/fx1.kmb", fun + "/fx2.kmb"}));
    // The stopped transition grid was emptied and, being empty, filled whole
    // by the new run: no late item of the stopped fill among them.
    EXPECT_EQ(grids[2].paths.size(), 5u);
    EXPECT_EQ(enabled.back(), true);
}

}  // namespace
