// The gallery page over the real document, player and Kestrels: a folder
// scanned into the media grid, thumbnails put into the project, the clip
// list's placeholder, removal, trimming, files without a poster, a scan
// stopped by another folder, and the page as drawn.
#include "moviemaker/pages/gallery_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "moviemaker/controls/media_player.h"
#include "moviemaker/controls/shell_folder_tree.h"
#include "moviemaker/controls/state_bitmap_button.h"
#include "moviemaker/controls/thumb_grid.h"
#include "moviemaker/controls/trim_slider.h"
#include "moviemaker/document/zephyra_doc.h"
#include "moviemaker/media/kestrels_user.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_map.h"
#include "support/file_test.h"
#include "support/media_fixtures.h"
#include "support/ui/ui_test.h"

namespace {

namespace fs = std::filesystem;
namespace mf = media_fixtures;
using namespace moviemaker;

// Sets up a folder with one movie, one still and a README that no format matches, and leaves
// creating the page to each test, so clips can be put into the document first.
class GalleryViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        CKestrelsUser::setLibraryName(GLIMMORA_KESTRELS_LIBRARY);
        prefs_.movieFormats = {"MPG", "AVI", "ASF"};
        prefs_.stillFormats = {"JPG", "JPE", "BMP"};
        // Message boxes are recorded and answered at once. A real modal box would wait for a click
        // and hang the test.
        platform::ui::setMessageBoxHook([this](const platform::ui::MessageBoxCall& call) {
            shown_.push_back(call.text.toStdString());
            return platform::ui::MESSAGE_ANSWER_OK;
        });
        folder_a_ = folder_.path() + "media";
        fs::create_directories(folder_a_);
        fs::copy_file(mf::mpeg1(), folder_a_ + "/clip.MPG");
        // The copy gets the less usual extension "jpe" and the movie an upper-case one, so the
        // scan has to go by the whole format list and not by one spelling.
        fs::copy_file(mf::still("jpg"), folder_a_ + "/photo.jpe");
        std::ofstream(folder_a_ + "/README") << "read me";
    }
    void TearDown() override {
        // The page goes while the hook is still set, so a box it might raise while closing cannot
        // become a real one.
        page_.reset();
        platform::ui::setMessageBoxHook(nullptr);
    }
    // Clips added to the document before this call are listed when the page comes up, followed by
    // the placeholder.
    void makePage() {
        page_ = std::make_unique<CGalleryView>();
        page_->UsePreferences(&prefs_);
        page_->setDocument(&doc_);
        page_->resize(800, 578);
        page_->OnInitialUpdate();
        page_->show();
    }
    // Waiting for the scan is not enough: thumbnails reach the page as posted messages, so the
    // event loop must run once more before the grid is read.
    void scan(const std::string& folder) {
        page_->ChooseFolder(folder);
        page_->WaitForScan();
        QCoreApplication::processEvents();
    }
    bool enabled(int id) const { return platform::ui::findControl(page_.get(), id)->isEnabled(); }
    void addStill(int index) {
        // Kind 1 is a still and 0 a movie, the same numbers the grids report through GetItemKind.
        moviemaker::CMediaItem item(nullptr, 1, folder_a_ + "/photo.jpe");
        doc_.AddClip(index, &item);
    }

    TempFolder folder_;
    std::string folder_a_;
    ZephyraPreferences prefs_;
    CZephyraDoc doc_;
    // Declared after the preferences and the document, whose addresses it is given, so it is
    // destroyed before them.
    std::unique_ptr<CGalleryView> page_;
    std::vector<std::string> shown_;
};

TEST_F(GalleryViewTest, AFolderListsItsMoviesAndStills) {
    makePage();
    CThumbGrid* grid = page_->MediaGrid();
    // The root of the tree (no path) starts no scan.
    page_->Tree()->setCurrentItem(page_->Tree()->DesktopItem());
    EXPECT_FALSE(page_->IsScanning());
    EXPECT_EQ(page_->BusyCount(), 0);
    EXPECT_EQ(grid->GetItemCount(), 0);

    scan(folder_a_);
    // Three files are in the folder and two are listed: the README has no extension and matches no
    // format.
    ASSERT_EQ(grid->GetItemCount(), 2);
    EXPECT_EQ(grid->GetItem(0)->fileName, "clip.MPG");
    EXPECT_EQ(grid->GetItemKind(0), 0);
    EXPECT_EQ(grid->GetItem(0)->path, folder_a_ + "/clip.MPG");
    EXPECT_NE(grid->GetItem(0)->CurrentPicture(), nullptr);
    EXPECT_EQ(grid->GetItem(1)->fileName, "photo.jpe");
    EXPECT_EQ(grid->GetItemKind(1), 1);
    EXPECT_EQ(page_->CurrentFolder(), folder_a_);
    // The busy count is back at 0, so each begin during the scan was matched by an end.
    EXPECT_EQ(page_->BusyCount(), 0);
    // Placed as the page places it.
    EXPECT_EQ(grid->pos(), QPoint(198, 299));
    EXPECT_EQ(page_->ClipList()->pos(), QPoint(197, 96));
}

TEST_F(GalleryViewTest, AThumbnailReplacesTheSelectedClipOrAppendsAtThePlaceholder) {
    for (int i = 0; i < 5; ++i) addStill(i);
    makePage();
    CThumbGrid* clips = page_->ClipList();
    // Five clips and the placeholder, which stands last at index 5 with kind 2.
    ASSERT_EQ(clips->GetItemCount(), 6);
    EXPECT_EQ(clips->GetItemKind(5), 2);
    scan(folder_a_);
    ASSERT_EQ(page_->MediaGrid()->GetItemCount(), 2);

    clips->Select(1);  // clip 2 of 5
    // Sent and not posted, so the page has handled the release when the call returns. The
    // arguments are the grid's control id and the item's index, as a real click would give them.
    platform::ui::sendMessage(page_.get(), THUMB_RELEASED, CGalleryView::MEDIA_GRID, 0);
    // A selected clip is replaced and not inserted before: the count stays 5 and index 1 now names
    // the movie.
    EXPECT_EQ(doc_.GetClipCount(), 5);
    EXPECT_EQ(doc_.GetClipPath(1), folder_a_ + "/clip.MPG");
    EXPECT_EQ(clips->GetItem(1)->path, folder_a_ + "/clip.MPG");
    EXPECT_EQ(clips->GetItemKind(1), 0);
    EXPECT_EQ(page_->Player()->GetFileName(), folder_a_ + "/clip.MPG");
    EXPECT_TRUE(enabled(CGalleryView::PLAY));

    // The placeholder clicked: kind 3, the hint blinks, remove disabled;
    // then a thumbnail appends.
    platform::ui::sendMessage(page_.get(), THUMB_RELEASED, CGalleryView::CLIP_LIST, 5);
    EXPECT_EQ(clips->GetItemKind(5), 3);
    EXPECT_TRUE(page_->Hint()->IsBlinking());
    EXPECT_FALSE(enabled(CGalleryView::REMOVE));
    // The selected item decides what the next thumbnail does. With the placeholder selected the
    // thumbnail is appended; with a clip selected it would replace that clip.
    clips->Select(5);
    platform::ui::sendMessage(page_.get(), THUMB_RELEASED, CGalleryView::MEDIA_GRID, 1);
    EXPECT_EQ(doc_.GetClipCount(), 6);
    EXPECT_EQ(doc_.GetClipPath(5), folder_a_ + "/photo.jpe");
    ASSERT_EQ(clips->GetItemCount(), 7);
    // The new clip takes the placeholder's index 5, and the placeholder moves to 6 and returns
    // from kind 3 to kind 2.
    EXPECT_EQ(clips->GetItemKind(5), 1);
    EXPECT_EQ(clips->GetItemKind(6), 2);
    // The listed clips leave out the placeholder: seven items in the grid, six clips.
    EXPECT_EQ(page_->ListedClips().size(), 6);
}

TEST_F(GalleryViewTest, RemovingTheLastClipLeavesTheSelectedPlaceholder) {
    addStill(0);
    makePage();
    CThumbGrid* clips = page_->ClipList();
    ASSERT_EQ(clips->GetItemCount(), 2);
    // One clip is enough to enable the ways onward; the loop at the end expects them disabled
    // again with none.
    for (int id : {CGalleryView::NEXT, CGalleryView::NEXT_TOP, CGalleryView::MAKE_NOW}) EXPECT_TRUE(enabled(id));
    clips->Select(0);
    page_->PreviewClip(0);
    EXPECT_TRUE(enabled(CGalleryView::REMOVE));
    page_->OnRemove();
    EXPECT_EQ(doc_.GetClipCount(), 0);
    ASSERT_EQ(clips->GetItemCount(), 1);
    // Kind 3 and not 2: with no clip left the placeholder itself is the selection, so the next
    // thumbnail is appended.
    EXPECT_EQ(clips->GetItemKind(0), 3);
    for (int id : {CGalleryView::NEXT, CGalleryView::NEXT_TOP, CGalleryView::MAKE_NOW, CGalleryView::REMOVE})
        EXPECT_FALSE(enabled(id)) << id;
}

TEST_F(GalleryViewTest, ATrimReleaseStoresTheMarkersUnlessInReachesOut) {
    {
        moviemaker::CMediaItem item(nullptr, 0, folder_a_ + "/clip.MPG");
        doc_.AddClip(0, &item);
    }
    makePage();
    page_->ClipList()->Select(0);
    page_->PreviewClip(0);
    CTrimSlider* slider = page_->Slider();
    ASSERT_TRUE(slider->isEnabled());
    const double length = doc_.GetClip(0)->length;
    // The markers below need this length: 0.5 must lie inside the clip, and 0.1 must stay below
    // length minus 0.1.
    ASSERT_GT(length, 0.5);
    page_->OnTrimMode();
    EXPECT_TRUE(slider->MarkersDraggable());
    // In at out: nothing stored.
    slider->SetIn(0.5);
    // In and out at the same point would leave a clip of no length, so the release must leave both
    // start and length as they were.
    slider->SetOut(0.5);
    page_->OnSliderMoved(1);
    EXPECT_EQ(doc_.GetClip(0)->start, 0.0);
    EXPECT_EQ(doc_.GetClip(0)->length, length);
    // Else the trim (index, in, out).
    slider->SetIn(0.1);
    slider->SetOut(length - 0.1);
    // The expected values are read back from the slider, so the test does not depend on its
    // keeping 0.1 exactly.
    const double in = slider->ValueAt(1);
    const double out = slider->ValueAt(2);
    page_->OnSliderMoved(1);
    EXPECT_NEAR(doc_.GetClip(0)->start, in, 1e-9);
    // The clip stores a start and a length, not an out point, so the out marker is checked as
    // their sum.
    EXPECT_NEAR(doc_.GetClip(0)->start + doc_.GetClip(0)->length, out, 1e-6);
}

TEST_F(GalleryViewTest, AFileWithoutAPosterShowsTheSubstituteAndWarnsOnAClick) {
    std::ofstream(folder_a_ + "/broken.jpg") << "not a picture at all";
    makePage();
    scan(folder_a_);
    CThumbGrid* grid = page_->MediaGrid();
    // The item is searched by name, so its place among the others does not matter; -1 fails the
    // assertion below before it can be used as an index.
    const int broken = [&] {
        for (int i = 0; i < grid->GetItemCount(); ++i)
            if (grid->GetItem(i)->fileName == "broken.jpg") return i;
        return -1;
    }();
    ASSERT_GE(broken, 0);
    // The empty path marks a file that gave no poster. The file name is still shown, but a click
    // only warns and adds no clip.
    EXPECT_TRUE(grid->GetItem(broken)->path.empty());
    ASSERT_NE(grid->GetItem(broken)->CurrentPicture(), nullptr);
    EXPECT_EQ(grid->GetItem(broken)->CurrentPicture()->size(), QSize(100, 75));
    platform::ui::sendMessage(page_.get(), THUMB_RELEASED, CGalleryView::MEDIA_GRID, broken);
    EXPECT_EQ(shown_, (std::vector<std::string>{"The file is not supported or damaged."}));
    EXPECT_EQ(doc_.GetClipCount(), 0);
}

TEST_F(GalleryViewTest, AnotherFolderStopsTheScanAndDropsLateThumbnails) {
    const std::string many = folder_.path() + "many";
    fs::create_directories(many);
    // Forty files make it likely that the first scan is still running when the next folder is
    // chosen.
    for (int i = 0; i < 40; ++i) fs::copy_file(mf::still("jpg"), many + "/still" + std::to_string(100 + i) + ".jpg");
    makePage();
    page_->ChooseFolder(many);
    page_->ChooseFolder(folder_a_);  // stops the first scan
    // A thumbnail of the old folder that arrives late is dropped.
    platform::ui::postMessage(page_.get(), GALLERY_THUMBNAIL, 0,
                              reinterpret_cast<std::intptr_t>(new std::string(many + "/late.jpg")));
    // The string posted above was made with new and the test keeps no pointer to it, so whoever
    // takes the message has to free it, even when the thumbnail is dropped.
    page_->WaitForScan();
    QCoreApplication::processEvents();
    CThumbGrid* grid = page_->MediaGrid();
    ASSERT_EQ(grid->GetItemCount(), 2);
    for (int i = 0; i < grid->GetItemCount(); ++i)
        EXPECT_EQ(grid->GetItem(i)->path.rfind(folder_a_, 0), 0u) << grid->GetItem(i)->path;
}

TEST_F(GalleryViewTest, ThePageAsDrawn) {
    for (int i = 0; i < 2; ++i) addStill(i);
    makePage();
    scan(folder_a_);
    page_->ClipList()->Select(0);
    QCoreApplication::processEvents();
    // The tree's folders depend on the machine: the grab leaves its area out.
    QImage grab = uitest::grabRgba(page_.get());
    QPainter painter(&grab);
    painter.fillRect(page_->Tree()->geometry(), Qt::black);
    // The painter must let go of the image before the image is compared.
    painter.end();
    EXPECT_TRUE(uitest::matchesGolden(grab, "gallery_page", 0));
}

}  // namespace
