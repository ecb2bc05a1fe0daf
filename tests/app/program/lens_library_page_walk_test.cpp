// The Lens Library page in the running program, opened directly (no command
// shows it): "&Extract" of a picture without lenses shows 4215 and leaves no
// file; of a lens with a Color Fill, "*.kmd" writes the compressed envelope
// (four-byte length, then "LZ77V100") and "*.opl" an operation-list file its
// reader opens; "[.]" lists the folder and a sub-folder its own files;
// "&Apply" appends the lenses exactly as PICTURE::importOpListFile does
// directly; a vanished file shows 4114 and the strip reloads; a file dropped
// on the bin goes to the trash.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/dialogs/libraries/lens_library_page.h"
#include "app/frame/main_frame.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"
#include "support/ui/effect_walk.h"

namespace {

using app::dialogs::libraries::CLensLibraryPage;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

// Fixture for one page in one running program. The helpers use ASSERT macros, which only return
// from the helper itself, so callers wrap them in ASSERT_NO_FATAL_FAILURE to stop the test as
// well.
class LensLibraryPageWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("lens_library_picture.png"));
        folder_ = theSession->lens_lib_dir;
        // Made before any page opens, so the folder already has a sub-folder to offer as "[Sub]".
        std::filesystem::create_directories(std::filesystem::path(folder_) / "Sub");
    }
    void TearDown() override {
        // The page was built on the main frame, so it goes before the base class takes the walk
        // down. If the test failed before openPage(), the pointer is still null and the delete
        // does nothing.
        delete page_;
        uitest::EffectWalkTest::TearDown();
    }
    CLensLibraryPage* openPage() {
        page_ = new CLensLibraryPage(frame());
        page_->SetMainFrame(frame());
        // Stands in for the save prompt. The lambda captures the fixture and reads next_name_ and
        // next_compressed_ when it is called, so extract() can change the answer each time without
        // installing it again. An empty next_name_ gives back an empty string instead of a path.
        page_->SetSaveAsker([this](const std::string& directory, bool* compressed) {
            *compressed = next_compressed_;
            return next_name_.empty() ? std::string() : directory + next_name_;
        });
        page_->showModeless();
        settle();
        return page_;
    }
    // Sets the answer for the save prompt first, then sends the command straight to the page. The
    // button is only checked for existence, not clicked. A message box the command may raise has
    // to be announced with expectBox() beforehand.
    void extract(const std::string& name, bool compressed) {
        next_name_ = name;
        next_compressed_ = compressed;
        QWidget* button = page_->control(CLensLibraryPage::ID_EXTRACT);
        ASSERT_NE(button, nullptr);
        page_->command(CLensLibraryPage::ID_EXTRACT);
        settle();
    }
    std::vector<std::string> captions() {
        std::vector<std::string> out;
        for (int i = 0; i < page_->strip().GetCount(); ++i) out.push_back(page_->strip().GetItem(i)->name.toStdString());
        return out;
    }
    // Qt does not emit activated() when the index is changed from code, so the signal is sent by
    // hand to act like a user's choice.
    void chooseDirectory(const QString& item) {
        auto* combo = page_->controlAs<QComboBox>(CLensLibraryPage::ID_DIRECTORIES);
        const int at = combo->findText(item);
        ASSERT_GE(at, 0) << item.toStdString();
        combo->setCurrentIndex(at);
        Q_EMIT combo->activated(at);
        settle();
    }
    // Clears the selection before selecting, so exactly the named file ends up chosen whatever was
    // picked earlier.
    void pick(const std::string& name) {
        const int at = page_->strip().FindItem(name.c_str());
        ASSERT_GE(at, 0) << name;
        page_->strip().SelectAll(false);
        page_->strip().SelectItem(at);
        settle();
    }
    // A file that can't be opened yields an empty string, so callers check the size before looking
    // inside.
    static std::string bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The handler for the window is registered before the menu command that opens it. It accepts
    // the window as it comes up, by clicking OK.
    void colorFillTheLens() {
        expectModal("the Color Fill window", [](QWidget* modal) {
            QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
            ASSERT_NE(ok, nullptr);
            QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
        });
        ASSERT_TRUE(chooseMenu({uitest::effectsMenu(), QStringLiteral("&Fill"), QStringLiteral("&Color Fill...")}));
        ASSERT_TRUE(modalsAsExpected());
    }

    // Joined to file names by plain concatenation, so it has to end in a separator.
    std::string folder_;
    CLensLibraryPage* page_ = nullptr;
    std::string next_name_;
    bool next_compressed_ = true;
};

TEST_F(LensLibraryPageWalkTest, ExtractApplyBrowseAndTheBin) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    openPage();
    ASSERT_TRUE(page_->isVisible());
    EXPECT_FALSE(page_->control(CLensLibraryPage::ID_SIZE)->isEnabled());

    // A picture without lenses: 4215 and no file.
    expectBox({QStringLiteral("OK")}, &seen_);
    // The prompt would be answered with a real name here, so the missing file can't be put down to
    // an empty answer.
    ASSERT_NO_FATAL_FAILURE(extract("empty.kmd", true));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_NE(seen_.allText().find("The lens library will not be created"), std::string::npos) << seen_.allText();
    EXPECT_FALSE(std::filesystem::exists(folder_ + "empty.kmd"));

    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(14, 10), QPoint(100, 62)));
    ASSERT_NO_FATAL_FAILURE(colorFillTheLens());
    ASSERT_NO_FATAL_FAILURE(extract("one.kmd", true));
    ASSERT_NO_FATAL_FAILURE(extract("two.opl", false));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(captions(), (std::vector<std::string>{"one.kmd", "two.opl"}));
    const std::string packed = bytesOf(folder_ + "one.kmd");
    // Four length bytes plus the eight of "LZ77V100" make 12. The size check also keeps substr(4,
    // 8) from throwing on a short or missing file.
    ASSERT_GT(packed.size(), 12u);
    EXPECT_EQ(packed.substr(4, 8), "LZ77V100") << "the compressed envelope";
    const std::string plain = bytesOf(folder_ + "two.opl");
    ASSERT_GT(plain.size(), 12u);
    EXPECT_NE(plain.substr(4, 8), "LZ77V100");
    {
        VL_PATH path((folder_ + "two.opl").c_str());
        // The reader is given the address of path, so path is declared first and outlives it.
        OP_LIST_FILE reader(&path);
        reader.openChecked(TRUE);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        BBOX box;
        reader.viewBBox(&box);
        EXPECT_LE(box.left, box.right) << "a stored box";
        reader.close(TRUE);
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }

    // "[.]" and a sub-folder.
    std::filesystem::copy_file(folder_ + "one.kmd", folder_ + "Sub/three.kmd");
    page_->SetFolder(folder_);
    ASSERT_NO_FATAL_FAILURE(chooseDirectory(QStringLiteral("[Sub]")));
    EXPECT_EQ(captions(), std::vector<std::string>{"three.kmd"});
    ASSERT_NO_FATAL_FAILURE(chooseDirectory(QStringLiteral("[.]")));
    EXPECT_EQ(captions(), (std::vector<std::string>{"one.kmd", "two.opl"}));
    // Ten files: the first row at once, the rest as the event loop turns.
    for (int i = 0; i < 9; ++i)
        std::filesystem::copy_file(folder_ + "one.kmd", folder_ + "Sub/more" + std::to_string(i) + ".kmd");
    auto* directories = page_->controlAs<QComboBox>(CLensLibraryPage::ID_DIRECTORIES);
    // The steps of chooseDirectory() without its closing settle(), which would let the loop run
    // and hide the half-filled strip checked next.
    directories->setCurrentIndex(directories->findText(QStringLiteral("[Sub]")));
    Q_EMIT directories->activated(directories->currentIndex());
    EXPECT_EQ(page_->strip().GetCount(), page_->strip().visibleCount());
    EXPECT_TRUE(page_->IsFilling());
    // Capped at 100 turns, so a fill that never ends fails the count below instead of hanging the
    // test.
    for (int turn = 0; turn < 100 && page_->IsFilling(); ++turn) QApplication::processEvents();
    // three.kmd plus more0.kmd to more8.kmd: 1 + 9 = 10.
    EXPECT_EQ(page_->strip().GetCount(), 10);
    ASSERT_NO_FATAL_FAILURE(chooseDirectory(QStringLiteral("[.]")));
    EXPECT_EQ(captions(), (std::vector<std::string>{"one.kmd", "two.opl"}));

    // "&Apply" against the import made directly (then undone).
    PICTURE* picture = activePicture();
    picture->softCommit();
    VL_PATH two((folder_ + "two.opl").c_str());
    OP_LIST_PLACEMENT placement{};
    picture->importOpListFile(&two, &placement, nullptr, nullptr);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    // Taken before the undo, as the reference for the page's own result.
    const uitest::EffectWalkRgb direct = effectWalkPixels(picture);
    // Without this, "&Apply" would add the lenses on top of the direct import and the two pictures
    // would not be comparable.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    settle();
    ASSERT_NO_FATAL_FAILURE(pick("two.opl"));
    // The same control was disabled when the page opened with nothing picked.
    EXPECT_TRUE(page_->control(CLensLibraryPage::ID_SIZE)->isEnabled()) << "the stored box is not empty";
    page_->command(CLensLibraryPage::ID_APPLY);
    settle();
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), direct, "lens-library-apply"));

    // A vanished file: 4114 and the strip reloads.
    std::filesystem::remove(folder_ + "one.kmd");
    expectBox({QStringLiteral("OK")}, &seen_);
    // The file was removed behind the page's back, so the strip still lists it and pick() finds
    // it. Selecting it is what raises the box, hence expectBox() comes first.
    ASSERT_NO_FATAL_FAILURE(pick("one.kmd"));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_NE(seen_.allText().find("does not exist in the current Lens Library folder"), std::string::npos);
    EXPECT_EQ(captions(), std::vector<std::string>{"two.opl"});

    // The bin: the file goes to the trash.
    page_->OnBinDrop(CLensLibraryPage::ID_STRIP, 0, true);
    EXPECT_FALSE(std::filesystem::exists(folder_ + "two.opl"));
    EXPECT_TRUE(captions().empty());
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // Checked before use, since a path can't be built from a null pointer. The trash is looked for
    // under this directory, in Trash/files, as on freedesktop systems.
    ASSERT_NE(data_home, nullptr);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(data_home) / "Trash" / "files" / "two.opl"));
}

}  // namespace
