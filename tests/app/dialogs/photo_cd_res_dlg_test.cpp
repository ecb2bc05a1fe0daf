// The Photo CD resolution dialog driven offscreen through its controls, and
// a Photo CD written by GraphicsMagick opened
// through the dispatch at the resolution chosen in the dialog.
#include "app/dialogs/photo_cd_res_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <string>

#include "app/dialogs/file_format_prompts_dlg.h"
#include "app/dialogs/raw_import_dlg.h"
#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/pixels/store/pix_store.h"
#include "support/file_test.h"
#include "support/image_tools.h"
#include "support/session_test.h"

namespace {

// Runs the dialog modally; step runs once it is shown (it ends the dialog).
template <class D, class Step>
int runWith(D& dialog, Step step) {
    // The zero timer waits for the loop that DoModal starts, so step finds the dialog already
    // running. A step that fails to end the dialog would leave DoModal blocked.
    QTimer::singleShot(0, &dialog, [&dialog, step] { step(dialog); });
    return dialog.DoModal();
}

TEST(PhotoCdResDlgTest, OpensOnTheSmallestEntryWithReadOutZeroAndCancelHandsNothingBack) {
    // No such file is needed: this test only reads the path back through viewFilePath.
    VL_PATH path("/nowhere/image.pcd");
    CPhotoCDResDlg dialog(&path);
    EXPECT_EQ(dialog.templateId(), 6384);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Photo CD Resolution");
    std::string shown, read_out;
    QStringList entries;
    const int answer = runWith(dialog, [&](CPhotoCDResDlg& d) {
        auto* list = d.controlAs<QComboBox>(CPhotoCDResDlg::ID_RESOLUTION_LIST);
        shown = list->currentText().toStdString();
        for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
        read_out = d.controlAs<QLabel>(CPhotoCDResDlg::ID_SIZE_TEXT)->text().toStdString();
        list->setCurrentIndex(3);  // a change that Cancel throws away
        d.command(platform::ui::ID_CANCEL);
    });
    EXPECT_EQ(shown, "64 x 96");
    EXPECT_EQ(read_out, "0");
    EXPECT_EQ(entries.join("|").toStdString(), "64 x 96|128 x 192|256 x 384|512 x 768|1024 x 1536|2048 x 3072");
    EXPECT_EQ(answer, platform::ui::ID_CANCEL);
    // Starting from -1 shows that GetResult really writes zeros after Cancel, rather than leaving
    // the arguments untouched.
    int w = -1, h = -1;
    dialog.GetResult(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(dialog.viewFilePath(), "/nowhere/image.pcd");
}

TEST(PhotoCdResDlgTest, OkHandsBackTheChosenSizeLoweredToTheHighestIndex) {
    struct Case {
        // The chosen entry is capped at the highest index: 4 with a highest of 1 becomes entry 1,
        // so 128 x 192 comes back, while 2 with a highest of 5 stays at 256 x 384.
        int chosen, highest, width, height;
    } cases[] = {{2, 5, 256, 384}, {5, 5, 2048, 3072}, {4, 1, 128, 192}};
    for (const Case& c : cases) {
        CPhotoCDResDlg dialog(nullptr);
        dialog.setHighestIndex(c.highest);
        std::string read_out;
        const int answer = runWith(dialog, [&](CPhotoCDResDlg& d) {
            d.controlAs<QComboBox>(CPhotoCDResDlg::ID_RESOLUTION_LIST)->setCurrentIndex(c.chosen);
            d.command(platform::ui::ID_OK);
            // Read after OK on purpose: the dialog object belongs to the test, so its controls
            // still exist once it has been ended.
            read_out = d.controlAs<QLabel>(CPhotoCDResDlg::ID_SIZE_TEXT)->text().toStdString();
        });
        EXPECT_EQ(answer, platform::ui::ID_OK);
        int w = 0, h = 0;
        dialog.GetResult(&w, &h);
        EXPECT_EQ(w, c.width) << c.chosen;
        EXPECT_EQ(h, c.height) << c.chosen;
        EXPECT_EQ(read_out, "0");  // a selection change leaves the read-out
    }
}

// Keeps the pictures opened by a test and frees them at the end, also when an assertion leaves the
// test early.
class PhotoCdOpenTest : public SessionScratchTest {
protected:
    void TearDown() override {
        for (PICTURE* picture : pictures_) {
            // The picture leaves the cache before it is deleted, so the cache cannot keep a
            // pointer to freed memory. There may be no cache, hence the test for null.
            if (PICTURE_CACHE* cache = pictureCacheOfSession()) cache->remove(picture);
            delete picture;
        }
        // Clears the session's current picture while the session still exists, before the base
        // teardown.
        session_->setCurrentPicture(nullptr);
        SessionScratchTest::TearDown();
    }
    TempFolder folder_;
    std::vector<PICTURE*> pictures_;
};

// The sizes GraphicsMagick's Photo CD pack holds: 192 x 128 ("128 x 192"),
// 384 x 256 and 768 x 512 ("512 x 768"); a cancel opens nothing.
TEST_F(PhotoCdOpenTest, APhotoCdWrittenByGraphicsMagickOpensAtTheChosenResolution) {
    // The pack is generated on the spot, so without the tool there is nothing to open and the test
    // is skipped rather than failed.
    if (!image_tools::haveTool("gm")) GTEST_SKIP() << "gm missing";
    const std::string pcd = folder_ / "pack.pcd";
    ASSERT_TRUE(image_tools::run("gm convert -size 768x512 gradient:red-blue " + pcd));
    CFileFormatPromptsDlg prompts;
    // Once installed, the prompts let open() reach the runPhotoCd handler set below; Uninstall at
    // the end takes them out again before this local object dies.
    prompts.Install();
    struct Case {
        int entry;
        // The list names the shorter side first but the picture is wider than high, so entry 1,
        // "128 x 192", must open as 192 x 128.
        std::uint32_t width, height;
    } cases[] = {{1, 192, 128}, {2, 384, 256}, {3, 768, 512}};
    for (const Case& c : cases) {
        // Replaced on each round, so the reference to c is used only while that case is alive. It
        // picks the entry and presses OK while open() is waiting for the answer.
        prompts.runPhotoCd = [&c](CPhotoCDResDlg& dialog) {
            return runWith(dialog, [&c](CPhotoCDResDlg& d) {
                d.controlAs<QComboBox>(CPhotoCDResDlg::ID_RESOLUTION_LIST)->setCurrentIndex(c.entry);
                d.command(platform::ui::ID_OK);
            });
        };
        PICTURE* picture = nullptr;
        theCustomFileSelect().open(pcd.c_str(), &picture, 0.0, FALSE, 0, 0);
        ASSERT_NO_FAILURE();
        ASSERT_NE(picture, nullptr) << c.entry;
        // Handed to the fixture before the next assertions, since a failing ASSERT returns at once
        // and would otherwise leak the picture.
        pictures_.push_back(picture);
        PIX_STORE* store = nullptr;
        picture->viewCurrPixStore(&store);
        ASSERT_NE(store, nullptr);
        std::uint32_t w = 0, h = 0;
        store->viewSize(&w, &h);
        EXPECT_EQ(w, c.width) << c.entry;
        EXPECT_EQ(h, c.height) << c.entry;
    }
    // Same file, but the dialog is now cancelled: open() must leave the pointer null and record no
    // failure, so a cancel does not count as an error.
    prompts.runPhotoCd = [](CPhotoCDResDlg& dialog) {
        return runWith(dialog, [](CPhotoCDResDlg& d) { d.command(platform::ui::ID_CANCEL); });
    };
    PICTURE* none = nullptr;
    theCustomFileSelect().open(pcd.c_str(), &none, 0.0, FALSE, 0, 0);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(none, nullptr);
    prompts.Uninstall();
}

}  // namespace
