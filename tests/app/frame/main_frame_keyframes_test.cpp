// The main frame's keyframes on a real picture on its own file, in a real
// picture window: keyframes made with 1142 and listed in the Effect Keyframe
// Edit dialog's strip, deleted, edited (its pixels shown, the frame titled),
// kept or discarded, their in-between counts and sounds stored with their
// checkpoints; Save Animation Library through the offscreen file dialog,
// read back byte by byte and through ANIM_LIBRARY_FILE; the toolbar's
// preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/application/picture_view_host.h"
#include "app/application/view_surroundings_host.h"
#include "app/controls/thumbnail_strip.h"
#include "app/dialogs/keyframe_edit_dlg.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/os_file.h"
#include "engine/model/picture/anim_library_file.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/picture/stored_invert_op.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/session.h"
#include "platform/ui/message_map.h"
#include "support/ui/ui_test.h"

using app::frame::CMainFrame;

namespace {

std::vector<std::string> keyframeRecords(PICTURE& picture) {
    std::vector<std::string> out;
    SNAPSHOT_LIST* list = picture.viewPictureRoot() ? picture.viewPictureRoot()->viewSnapshotList() : nullptr;
    if (!list) return out;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
        if (auto* record = dynamic_cast<SNAPSHOT*>(member)) out.emplace_back(record->viewName());
    return out;
}

std::vector<char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class MainFrameKeyframesTest : public StoredInvertPictureTest {
protected:
    void SetUp() override {
        StoredInvertPictureTest::SetUp();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        picture_ = newPicture("keyframes.vtl");
        ASSERT_NO_FAILURE();
        document_ = std::make_unique<app::document::CVitrelDoc>();
        document_->m_pPicture = picture_.get();
        frame_ = std::make_unique<CMainFrame>(session_);
        ASSERT_TRUE(frame_->create());
        frame_->setViewFactory([](platform::ui::Document& document) -> platform::ui::View* {
            return new app::application::PictureViewHost(dynamic_cast<app::document::CVitrelDoc*>(&document));
        });
        frame_->resize(800, 600);
        frame_->show();
        child_ = frame_->openChildFrame(*document_);
        ASSERT_NE(child_, nullptr);
        view_ = child_->rulers().imageView();
        ASSERT_NE(view_, nullptr);
        ASSERT_TRUE(view_->OnInitialUpdate());
        view_->OnActivateView(true);
        QApplication::processEvents();
        session_->setCurrentBred(view_->GetBred());
        session_->setCurrentPicture(picture_.get());
        child_->setWindowTitle("keyframes.vtl");
        frame_->setAnimationLibraryMode(true);
        dlg_ = frame_->keyframeDlg();
        ASSERT_NE(dlg_, nullptr);
        frame_->RefreshKeyframes(true);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(frame_->keyframeBred(), view_->GetBred());
        ASSERT_EQ(view_->GetBred()->viewPicture(), picture_.get());
    }
    void TearDown() override {
        frame_.reset();
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        document_.reset();
        if (picture_) picture_->close(FALSE);
        picture_.reset();
        StoredInvertPictureTest::TearDown();
    }
    void send(int message, std::intptr_t first = 0, std::intptr_t second = 0) {
        platform::ui::sendMessage(frame_.get(), message, first, second);
        QApplication::processEvents();
        ASSERT_NO_FAILURE();
    }
    // A new keyframe of the picture as it is with one more inverting lens
    // (a box of its own for each seed); the pixels it shows.
    std::vector<std::uint8_t> addKeyframe(unsigned seed) {
        const int k = static_cast<int>(seed % 7);
        addInvertingLens(*picture_, BBOX(2 + 6 * k, 3 + 4 * k, 20 + 6 * k, 30 + 2 * k));
        std::vector<std::uint8_t> shown = shownPixels();
        send(1142);
        return shown;
    }
    std::vector<std::uint8_t> shownPixels() {
        PIX_STORE* shown = nullptr;
        picture_->viewSupplyPixStore(&shown);
        EXPECT_NE(shown, nullptr);
        return shown ? pixelsOf(shown, RGBA8, whole()) : std::vector<std::uint8_t>();
    }
    void selectOnly(int index) {
        dlg_->strip().SelectAll(false);
        dlg_->SelectKeyframe(index);
    }

    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<app::document::CVitrelDoc> document_;
    std::unique_ptr<CMainFrame> frame_;
    app::frame::CChildFrame* child_ = nullptr;
    app::view::CVitrelView* view_ = nullptr;
    app::dialogs::CKeyframeEditDlg* dlg_ = nullptr;
    std::vector<std::string> messages_;
};

TEST_F(MainFrameKeyframesTest, KeyframesAreListedWithoutTheNewestState) {
    // One member (the newest state): an empty strip.
    EXPECT_EQ(keyframeRecords(*picture_).size(), 1u);
    EXPECT_EQ(dlg_->GetKeyframeCount(), 0);
    addKeyframe(11);
    addKeyframe(12);
    const std::vector<std::string> records = keyframeRecords(*picture_);
    ASSERT_EQ(records.size(), 3u);
    ASSERT_EQ(dlg_->GetKeyframeCount(), 2);
    EXPECT_EQ(dlg_->GetKeyframe(0)->name.toStdString(), records[0]);
    EXPECT_EQ(dlg_->GetKeyframe(1)->name.toStdString(), records[1]);
    EXPECT_EQ(dlg_->GetKeyframe(1)->value1, 10);
    // Listed again from the file: the same, a negative count as 10.
    picture_->setCkptValue(records[0].c_str(), -4);
    frame_->RefreshKeyframes(true);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(dlg_->GetKeyframeCount(), 2);
    EXPECT_EQ(dlg_->GetKeyframe(0)->value1, 10);
    // A suspended picture makes none.
    picture_->setUpdatesSuspended(TRUE);
    send(1142);
    picture_->setUpdatesSuspended(FALSE);
    EXPECT_EQ(dlg_->GetKeyframeCount(), 2);
    EXPECT_EQ(keyframeRecords(*picture_).size(), 3u);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("suspended mode"), std::string::npos);
}

TEST_F(MainFrameKeyframesTest, DeletingTakesTheSelectedRangeOnly) {
    for (unsigned seed : {21u, 22u, 23u}) addKeyframe(seed);
    const std::vector<std::string> before = keyframeRecords(*picture_);
    ASSERT_EQ(before.size(), 4u);
    // No selection: nothing goes.
    dlg_->strip().SelectAll(false);
    send(1141);
    EXPECT_EQ(keyframeRecords(*picture_), before);
    EXPECT_EQ(dlg_->GetKeyframeCount(), 3);
    selectOnly(1);
    send(1141);
    EXPECT_EQ(keyframeRecords(*picture_), (std::vector<std::string>{before[0], before[2], before[3]}));
    ASSERT_EQ(dlg_->GetKeyframeCount(), 2);
    EXPECT_EQ(dlg_->GetKeyframe(1)->name.toStdString(), before[2]);
}

TEST_F(MainFrameKeyframesTest, EditingAKeyframeShowsItAndEndingReturns) {
    const std::vector<std::uint8_t> first = addKeyframe(31);
    const std::vector<std::uint8_t> second = addKeyframe(32);
    const std::vector<std::uint8_t> newest = addKeyframe(33);
    EXPECT_FALSE(first == second);
    const std::vector<std::string> records = keyframeRecords(*picture_);
    selectOnly(0);
    send(1143);
    EXPECT_FALSE(picture_->isAtLatestCkpt());
    EXPECT_EQ(child_->windowTitle().toStdString(), "Keyframe " + records[0]);
    EXPECT_TRUE(same(shownPixels(), first, "keyframe"));
    // Editing the keyframe shown does nothing.
    send(1143);
    EXPECT_EQ(child_->windowTitle().toStdString(), "Keyframe " + records[0]);
    // Kept and staying: the thumbnail drawn again, the keyframe shown.
    send(1145, 0, 1);
    EXPECT_FALSE(picture_->isAtLatestCkpt());
    EXPECT_EQ(dlg_->GetKeyframe(0)->name.toStdString(), records[0]);
    // Kept: back to the newest state, the title back.
    send(1145);
    EXPECT_TRUE(picture_->isAtLatestCkpt());
    EXPECT_EQ(child_->windowTitle().toStdString(), "keyframes.vtl");
    EXPECT_TRUE(same(shownPixels(), newest, "newest"));
    EXPECT_EQ(keyframeRecords(*picture_), records);
    // A double click on another keyframe while one is edited ends that
    // edit and edits the clicked one.
    selectOnly(0);
    send(1143);
    selectOnly(1);
    platform::ui::sendMessage(dlg_, app::controls::STRIP_DOUBLE, 1, 1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(child_->windowTitle().toStdString(), "Keyframe " + records[1]);
    EXPECT_TRUE(same(shownPixels(), second, "double-clicked"));
    // Revert discards the edit (a lens added to the keyframe): the newest
    // pixels and the same list.
    addInvertingLens(*picture_, BBOX(40, 5, 60, 40));
    send(1151);
    EXPECT_TRUE(picture_->isAtLatestCkpt());
    EXPECT_TRUE(same(shownPixels(), newest, "reverted"));
    EXPECT_EQ(keyframeRecords(*picture_), records);
    EXPECT_EQ(child_->windowTitle().toStdString(), "keyframes.vtl");
}

TEST_F(MainFrameKeyframesTest, AKeptEditRedrawsTheKeyframesThumbnail) {
    addKeyframe(91);
    addKeyframe(92);
    // Kept once as it was, then once with the whole picture inverted: the
    // thumbnail follows the kept pixels.
    QImage kept[2];
    for (int pass = 0; pass < 2; ++pass) {
        selectOnly(0);
        send(1143);
        ASSERT_FALSE(picture_->isAtLatestCkpt());
        if (pass == 1) addInvertingLens(*picture_, BBOX(0, 0, 69, 49));
        send(1145);
        EXPECT_TRUE(picture_->isAtLatestCkpt());
        ASSERT_EQ(dlg_->GetKeyframeCount(), 2);
        EXPECT_TRUE(dlg_->GetKeyframe(0)->selected);
        kept[pass] = dlg_->GetKeyframe(0)->image();
    }
    EXPECT_NE(kept[0], kept[1]);
    // The redrawn thumbnail is the inverse of the plain one where it shows
    // the picture: a pixel in the middle of the picture area.
    const QPoint middle = dlg_->GetKeyframe(0)->placement().center();
    const QRgb plain = kept[0].pixel(middle), inverted = kept[1].pixel(middle);
    EXPECT_NEAR(qRed(plain) + qRed(inverted), 255, 2);
}

TEST_F(MainFrameKeyframesTest, ClosingTheEditedWindowKeepsTheEdit) {
    addKeyframe(71);
    const std::vector<std::uint8_t> newest = addKeyframe(72);
    selectOnly(0);
    send(1143);
    ASSERT_FALSE(picture_->isAtLatestCkpt());
    EXPECT_TRUE(child_->isVisible());
    // In animation-library mode the close box hides the window and the
    // edit is kept (1145): the newest state again.
    child_->close();
    QApplication::processEvents();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(picture_->isAtLatestCkpt());
    EXPECT_FALSE(child_->isVisible());
    EXPECT_TRUE(same(shownPixels(), newest, "closed"));
}

TEST_F(MainFrameKeyframesTest, TheViewsRevertDiscardsTheEdit) {
    addKeyframe(81);
    const std::vector<std::uint8_t> newest = addKeyframe(82);
    const std::vector<std::string> records = keyframeRecords(*picture_);
    selectOnly(0);
    send(1143);
    ASSERT_FALSE(picture_->isAtLatestCkpt());
    addInvertingLens(*picture_, BBOX(30, 2, 66, 20));
    // File > Revert to Original Effect in the picture window, its question
    // answered OK: in animation-library mode the main frame discards the
    // keyframe's edit (1151).
    std::vector<std::string> asked;
    session_->setPromptDisplay([&asked](const std::string& text) {
        asked.push_back(text);
        return true;
    });
    app::application::installViewSurroundings(frame_.get());
    const bool routed = frame_->router().route(32908);
    app::view::CVitrelView::SetSurroundings(nullptr);
    ASSERT_TRUE(routed);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(picture_->isAtLatestCkpt());
    EXPECT_TRUE(same(shownPixels(), newest, "reverted"));
    EXPECT_EQ(keyframeRecords(*picture_), records);
}

TEST_F(MainFrameKeyframesTest, ToolKeysGoToTheActiveView) {
    dlg_->showModeless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_));
    // With a picture window active, Escape is the view's tool key: the
    // window stays.
    QTest::keyClick(dlg_, Qt::Key_Escape);
    EXPECT_TRUE(dlg_->isVisible());
    // Other keys reach the dialog's own fields.
    auto* rate = dlg_->controlAs<QLineEdit>(app::dialogs::IDC_RATE);
    rate->setFocus();
    rate->selectAll();
    QTest::keyClicks(rate, "12");
    EXPECT_EQ(dlg_->frameRate(), 12);
}

TEST_F(MainFrameKeyframesTest, CountsAndSoundsGoWithTheirCheckpoints) {
    addKeyframe(41);
    addKeyframe(42);
    const std::vector<std::string> records = keyframeRecords(*picture_);
    send(1149, 1, 17);
    send(1150, 0, 3);
    std::int32_t count = 0, sound = 0;
    picture_->viewCkptValue(records[1].c_str(), &count);
    picture_->viewSoundIndex(records[0].c_str(), &sound);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(count, 17);
    EXPECT_EQ(sound, 3);
    // Typed into the dialog, a count reaches the checkpoint the same way.
    dlg_->ScrollToStart();
    dlg_->controlAs<QLineEdit>(app::dialogs::IDC_INBETWEEN_1)->setText("6");
    picture_->viewCkptValue(records[0].c_str(), &count);
    EXPECT_EQ(count, 6);
    // Listed again, the counts come from the checkpoints.
    frame_->RefreshKeyframes(true);
    EXPECT_EQ(dlg_->GetKeyframe(0)->value1, 6);
    EXPECT_EQ(dlg_->GetKeyframe(1)->value1, 17);
}

TEST_F(MainFrameKeyframesTest, SaveAnimationLibraryWritesBothKinds) {
    addKeyframe(51);
    addKeyframe(52);
    send(1149, 0, 12);
    send(1149, 1, 5);
    std::vector<std::tuple<int, int, std::string>> heard;
    frame_->setAutomationEvent([&heard](int kind, int value, const std::string& path) {
        heard.emplace_back(kind, value, path);
    });
    struct CASE {
        const char* file;
        int filter;  // 0 compressed, 1 plain
    };
    std::vector<char> plain[2];
    for (const CASE c : {CASE{"anim.kmb", 0}, CASE{"anim.pal", 1}}) {
        SCOPED_TRACE(c.file);
        const std::string target = folder_ / c.file;
        uitest::whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->selectNameFilter(dialog->nameFilters().at(c.filter));
            dialog->selectFile(QString::fromStdString(target));
            static_cast<QDialog*>(dialog)->accept();
        });
        ASSERT_TRUE(frame_->router().route(34778));
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(std::filesystem::exists(target));
        std::vector<char> bytes = fileBytes(target);
        if (c.filter == 0) {
            ASSERT_GE(bytes.size(), 12u);
            EXPECT_EQ(std::string(bytes.data() + 4, 8), "LZ77V100");
            VL_PATH packed(target.c_str());
            char* image = nullptr;
            std::uint32_t length = 0;
            OS_FILE::UncompressbyLZ77(&packed, &image, &length);
            ASSERT_NO_FAILURE();
            bytes.assign(image, image + length);
            delete[] image;
        }
        plain[c.filter] = bytes;
        ASSERT_GE(bytes.size(), 66u);
        EXPECT_EQ(std::string(bytes.data(), 8), "Q418FILE");
        const unsigned char chain[12] = {3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(bytes.data() + 54, chain, 12), 0);
        // Read back as an animation library.
        VL_PATH library(target.c_str());
        if (c.filter == 0) library.setCompressionMode(2);
        ANIM_LIBRARY_FILE file(&library);
        file.acquire(TRUE);
        ASSERT_NO_FAILURE();
        SNAPSHOT_LIST* snapshots = nullptr;
        file.viewSnapshots(&snapshots);
        ASSERT_NE(snapshots, nullptr);
        EXPECT_EQ(snapshots->viewCount(), 3);
        // Every keyframe but the last has frames after it.
        EXPECT_EQ(file.viewInterFrameNumbers(), std::vector<std::int32_t>{12});
        file.release(TRUE);
        ASSERT_NO_FAILURE();
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), std::make_tuple(1, 1, target));
    }
    // The same file either way, but for the commit counter (bytes 44-47):
    // the second save committed once more.
    EXPECT_EQ(plain[0].size(), plain[1].size());
    std::vector<std::size_t> differ;
    for (std::size_t i = 0; i < plain[0].size() && i < plain[1].size(); ++i)
        if (plain[0][i] != plain[1][i] && (i < 44 || i > 47)) differ.push_back(i);
    EXPECT_TRUE(differ.empty()) << differ.size() << " bytes differ, the first at " << (differ.empty() ? 0 : differ[0]);
    // Cancel writes nothing.
    const std::string none = folder_ / "none.kmb";
    const std::size_t told = heard.size();
    uitest::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(none));
        dialog->reject();
    });
    ASSERT_TRUE(frame_->router().route(34778));
    EXPECT_FALSE(std::filesystem::exists(none));
    EXPECT_EQ(heard.size(), told);
}

TEST_F(MainFrameKeyframesTest, TheToolbarPreviewPlaysTheKeyframes) {
    addKeyframe(61);
    addKeyframe(62);
    selectOnly(0);
    send(1143);
    ASSERT_FALSE(picture_->isAtLatestCkpt());
    std::vector<std::tuple<int, long, long>> sent;
    platform::ui::MessageTable* table = platform::ui::MessageTable::of(frame_.get());
    ASSERT_NE(table, nullptr);
    for (int m : {1155, 1157})
        table->add(m, [&sent, m, this](std::intptr_t a, std::intptr_t b) {
            sent.emplace_back(m, static_cast<long>(a), static_cast<long>(b));
            // The edit was ended before the preview was asked for.
            EXPECT_TRUE(picture_->isAtLatestCkpt());
            return std::intptr_t{0};
        });
    ASSERT_TRUE(frame_->router().route(33827));
    ASSERT_NO_FAILURE();
    int first = -1, last = -1;
    EXPECT_TRUE(dlg_->GetSelectedRange(&first, &last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1);
    const QSize size = dlg_->GetPreviewSize();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], std::make_tuple(1155, static_cast<long>(size.width()), static_cast<long>(size.height())));
    EXPECT_EQ(std::get<0>(sent[1]), 1157);
}

}  // namespace
