#include <gtest/gtest.h>

#include <QtTest/QtTest>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>

#include <filesystem>
#include <string>
#include <vector>

#include "moviemaker/entry/client_exports.h"
#include "moviemaker/frame/zephyra_frame.h"
#include "moviemaker/pages/gallery_view.h"
#include "moviemaker/records/movie_record.h"
#include "moviemaker/records/host_services.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/documents.h"
#include "platform/ui/menus.h"
#include "support/data_home.h"
#include "support/profile_fake.h"
#include "support/ui/ui_test.h"

namespace {

// What the frame did, in order: the pages' operations and the host's calls.
std::vector<std::string> events;

class RecordingPage : public CZephyraView {
public:
    explicit RecordingPage(int index) : index_(index) {}
    int GetPageIndex() override { return index_; }
    void OnActivatePage(bool activate, CZephyraView* activated, CZephyraView* deactivated) override {
        events.push_back(std::string(activate ? "on " : "off ") + std::to_string(index_) + " " +
                         std::to_string(activated ? activated->GetPageIndex() : -1) + " " +
                         std::to_string(deactivated ? deactivated->GetPageIndex() : -1));
    }
    void CleanUp() override { events.push_back("clean " + std::to_string(index_)); }
    bool CanClose() override {
        events.push_back("can close " + std::to_string(index_));
        return can_close;
    }
    bool can_close = true;

private:
    int index_;
};

std::int32_t recordSource(HOST_SERVICES*, std::int32_t slot, const char* path, double start, double end, double step,
                          std::int32_t a, std::int32_t b) {
    events.push_back("source " + std::to_string(slot) + (path ? " path" : "") +
                     (start != 0.0 || end != 0.0 || step != 0.0 || a != 0 || b != 0 ? " values" : ""));
    return 1;
}

std::int32_t recordLanguage(HOST_SERVICES*, std::int32_t primary, std::int32_t sub) {
    events.push_back("language " + std::to_string(primary) + " " + std::to_string(sub));
    return 1;
}

class ZephyraFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        table_.SetSrcImage = recordSource;
        table_.SetLanguage = recordLanguage;
        host_.table = &table_;
        OpenBackDoor(&host_);
    }
    void TearDown() override {
        CloseBackDoor();
        events.clear();
    }
    // A frame on recording pages, made as the template makes it.
    std::unique_ptr<CZephyraFrame> makeFrame() {
        ZephyraFrameHost host;
        host.profile = &profile_;
        host.close_program = [] { events.push_back("close program"); };
        host.make_page = [this](int index) {
            auto* page = new RecordingPage(index);
            pages_.push_back(page);
            return page;
        };
        auto frame = std::make_unique<CZephyraFrame>(host);
        EXPECT_TRUE(frame->Create());
        return frame;
    }

    DataHomeForTest data_;
    FakeProfile profile_;
    HOST_SERVICE_TABLE table_{};
    HOST_SERVICES host_{};
    std::vector<RecordingPage*> pages_;
};

// The frame asks the host for language 9, 1 when made, becomes the movie
// maker's frame and the pages' site, holds its three pages under the view
// manager with ids 0xE900 + n, has no maximise box, and its work folder is
// the interrupted project's folder.
TEST_F(ZephyraFrameTest, CreationStepsAndPages) {
    auto frame = makeFrame();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "language 9 1");
    EXPECT_EQ(GetClientFrmPtr(), frame.get());
    EXPECT_EQ(GetZephyraPageSite(), frame.get());
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("ZEPHYRA!"));
    CViewManager* manager = frame->GetViewManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->pageCount(), 3);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(platform::ui::controlId(frame->GetView(n)), 0xE900 + n) << n;
        EXPECT_EQ(frame->GetView(n)->parentWidget(), manager) << n;
        EXPECT_EQ(frame->GetView(n)->GetPageIndex(), n);
    }
    EXPECT_EQ(frame->GetView(3), nullptr);
    EXPECT_EQ(frame->GetCurrentWorkDirectory(), data_.path() + "/Tallowin/");
    EXPECT_TRUE(std::filesystem::is_directory(data_.path() + "/Tallowin"));
    // The preferences were read: the lists have their defaults.
    EXPECT_GT(frame->GetMovieFormatCount(), 0);
    frame.reset();
    EXPECT_EQ(GetClientFrmPtr(), nullptr);
    EXPECT_EQ(GetZephyraPageSite(), nullptr);
}

// Below 620 pixels of screen the caption goes and the frame stands at
// (-3, -3); otherwise it is centred on 800 x 620; the client under the menu
// is 820 x 640 either way.
TEST_F(ZephyraFrameTest, PlacementByScreenHeight) {
    struct Case {
        QRect screen;
        QPoint at;
        bool caption;
    } cases[] = {{QRect(0, 0, 800, 600), QPoint(-3, -3), false},
                 {QRect(0, 0, 1024, 768), QPoint(112, 74), true},
                 {QRect(0, 0, 1281, 621), QPoint(240, 0), true}};
    for (const Case& c : cases) {
        auto frame = makeFrame();
        frame->SetFramePlacement(c.screen);
        EXPECT_EQ(frame->geometry().topLeft(), c.at) << c.screen.height();
        frame->show();
        QApplication::processEvents();
        EXPECT_EQ(bool(frame->windowFlags() & Qt::WindowTitleHint), c.caption) << c.screen.height();
        EXPECT_EQ(frame->GetViewManager()->size(), QSize(820, 640)) << c.screen.height();
    }
}

// The manager's moves: previousPage always the page before; past either
// end the page is clamped without a layout; a layout tells the page left,
// then the page shown; only the current page has width.
TEST_F(ZephyraFrameTest, PageMovesAndLayout) {
    auto frame = makeFrame();
    frame->show();
    QApplication::processEvents();
    CViewManager* manager = frame->GetViewManager();
    events.clear();
    frame->RollToNextPage();
    EXPECT_EQ(manager->currentPage(), 1);
    EXPECT_EQ(manager->previousPage(), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"off 0 1 0", "on 1 1 0"}));
    EXPECT_EQ(frame->GetView(1)->geometry(), QRect(0, 0, 820, 640));
    EXPECT_EQ(frame->GetView(0)->width(), 0);
    EXPECT_EQ(frame->GetView(2)->width(), 0);
    frame->RollForward(1);
    EXPECT_EQ(manager->currentPage(), 2);
    // Forward from page 2: stays, no layout, previousPage 2.
    const int layouts = manager->layoutCount();
    events.clear();
    frame->RollToNextPage();
    EXPECT_EQ(manager->currentPage(), 2);
    EXPECT_EQ(manager->previousPage(), 2);
    EXPECT_EQ(manager->layoutCount(), layouts);
    EXPECT_TRUE(events.empty());
    // Back past page 0 and to a page outside 0..2: clamped, no layout.
    frame->RollBack(5);
    EXPECT_EQ(manager->currentPage(), 0);
    EXPECT_EQ(manager->previousPage(), 2);
    frame->SetToPage(7);
    EXPECT_EQ(manager->currentPage(), 2);
    frame->SetToPage(-1);
    EXPECT_EQ(manager->currentPage(), 0);
    EXPECT_EQ(manager->layoutCount(), layouts);
    frame->SetToPage(0);
    EXPECT_EQ(frame->GetView(0)->geometry(), QRect(0, 0, 820, 640));
}

// Open Project is enabled on page 0 only; the pages' commands not built
// yet are greyed; Preference and the document's commands are there.
TEST_F(ZephyraFrameTest, MenuStatesFollowThePage) {
    auto frame = makeFrame();
    QStringList popups;
    for (QAction* action : frame->menuBar()->actions()) popups << action->text();
    EXPECT_EQ(popups, (QStringList{QStringLiteral("&File"), QStringLiteral("&Help")}));
    for (int page : {0, 1, 2}) {
        frame->GetViewManager()->MoveTo(page);
        EXPECT_EQ(frame->router().update(ID_ZEPHYRA_OPEN).enabled, page == 0) << page;
    }
    for (int live : {ID_ZEPHYRA_ADD_MUSIC, ID_ZEPHYRA_SEND_MOVIE})
        EXPECT_TRUE(frame->router().update(live).enabled) << live;
    // Greyed without the maker's web host.
    EXPECT_FALSE(frame->router().update(ID_ZEPHYRA_QUICK_TOUR).enabled);
    for (int id : {ID_ZEPHYRA_SAVE, ID_ZEPHYRA_SAVE_AS, ID_ZEPHYRA_PREFERENCE, ID_ZEPHYRA_EXIT, ID_ZEPHYRA_HELP,
                   ID_ZEPHYRA_ABOUT})
        EXPECT_NE(platform::ui::findMenuAction(frame->menuBar(), id), nullptr) << id;
}

// The movie's save dialog: ASF by default, named "MyMovie", the two
// kinds; OK turns to page 2, Cancel stays.
TEST_F(ZephyraFrameTest, GotoThirdPageAsksTheMoviesName) {
    auto frame = makeFrame();
    for (bool ok : {false, true}) {
        QStringList filters;
        QString suffix, name;
        uitest::whenModal([&](QWidget* modal) {
            auto* dialog = dynamic_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name = edit->text();
            if (ok) static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
            else dialog->reject();
        });
        frame->GotoThirdPage();
        EXPECT_EQ(suffix, QStringLiteral("asf"));
        EXPECT_EQ(name, QStringLiteral("MyMovie.asf"));  // the chosen filter's extension
        EXPECT_EQ(filters, (QStringList{QStringLiteral("ASF files (*.asf): Compressed for emailing (*.asf)"),
                                        QStringLiteral("AVI files (*.avi): High quality for PC viewing (*.avi)")}));
        EXPECT_EQ(frame->GetViewManager()->currentPage(), ok ? 2 : 0) << ok;
    }
}

// Closing in its five steps; a page that refuses keeps everything and
// writes nothing; the close box never closes the frame by itself.
TEST_F(ZephyraFrameTest, CloseStepsAndARefusingPage) {
    auto frame = makeFrame();
    frame->show();
    frame->GetViewManager()->MoveTo(2);
    pages_[2]->can_close = false;
    // Reading the preferences wrote the default lists.
    profile_.writes.clear();
    profile_.flushes = 0;
    events.clear();
    EXPECT_FALSE(frame->OnClose());
    EXPECT_EQ(events, (std::vector<std::string>{"can close 2"}));
    EXPECT_TRUE(profile_.writes.empty());

    pages_[2]->can_close = true;
    events.clear();
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(events, (std::vector<std::string>{"can close 2", "source 1", "source 2", "clean 1", "close program"}));
    EXPECT_FALSE(profile_.writes.empty());
    EXPECT_EQ(profile_.flushes, 1);
    EXPECT_EQ(profile_.values.count({"ZephyraPref", "StillRenderTime"}), 1u);
}

// The template keeps one project at a time in one frame: the first
// document makes and shows the frame, a second reuses it, and the frame
// goes when the last project closes; the closing project is saved to the
// interrupted-project file.
TEST_F(ZephyraFrameTest, TheTemplateKeepsOneProjectInOneFrame) {
    ZephyraFrameHost host;
    host.profile = &profile_;
    SetZephyraFrameHost(host);
    platform::ui::DocumentManager manager;
    platform::ui::DocumentTemplate* made = manager.addTemplate(std::unique_ptr<platform::ui::DocumentTemplate>(CreateClientDocTemplate()));
    platform::ui::Document* first = manager.newDocument(made);
    ASSERT_NE(first, nullptr);
    QPointer<CZephyraFrame> frame = ZephyraTemplateFrame();
    ASSERT_NE(frame.data(), nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->GetDocument(), first);
    EXPECT_EQ(frame->GetView(0)->document(), first);
    EXPECT_EQ(frame->GetViewManager()->currentPage(), 0);
    // The gallery stand-in lists the clips, plainly, after each change.
    auto* gallery = dynamic_cast<CGalleryView*>(frame->GetView(0));
    ASSERT_NE(gallery, nullptr);
    EXPECT_TRUE(gallery->ListedClips().isEmpty());
    auto* project = static_cast<CZephyraDoc*>(first);
    for (const char* path : {"/m/a.avi", "/m/b.jpg"}) {
        auto clip = std::make_unique<CMovieRecord>();
        clip->path = path;
        project->project().clips.push_back(std::move(clip));
    }
    project->updateAllViews(nullptr, 0);
    EXPECT_EQ(gallery->ListedClips(), (QStringList{QStringLiteral("/m/a.avi"), QStringLiteral("/m/b.jpg")}));
    platform::ui::Document* second = manager.newDocument(made);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(gallery->ListedClips().isEmpty());
    EXPECT_EQ(manager.documents().size(), 1u);
    EXPECT_EQ(ZephyraTemplateFrame(), frame.data());
    EXPECT_EQ(frame->GetView(2)->document(), second);
    // Open Project marks the project, and every later one.
    SetIsOpenedViaClientMenu(1);
    EXPECT_EQ(static_cast<CZephyraDoc*>(second)->openedViaMenu, 1);
    EXPECT_EQ(static_cast<CZephyraDoc*>(manager.newDocument(made))->openedViaMenu, 1);
    SetIsOpenedViaClientMenu(0);
    EXPECT_TRUE(manager.closeAll(true));
    EXPECT_TRUE(std::filesystem::exists(data_.path() + "/Tallowin/MyMovieProject.zqy"));
    EXPECT_EQ(ZephyraTemplateFrame(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    SetZephyraFrameHost({});
}

}  // namespace
