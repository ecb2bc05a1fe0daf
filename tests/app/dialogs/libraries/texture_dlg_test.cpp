// The Texture dialog opened directly: an operation whose paper has no
// namesake left opens on its library's first texture with OK disabled and
// nothing selected, and a library switch keeps OK disabled; the strip
// scrolls the selected texture into view (index 7 of 10 shows cells 2 to
// 7, index 3 cells 0 to 5); the tool way without a current library makes
// the default library and texture and shows them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPixmap>

#include <cstdint>
#include <string>
#include <vector>

#include "app/dialogs/libraries/default_texture.h"
#include "app/dialogs/libraries/texture_dlg.h"
#include "app/dialogs/libraries/texture_library_walk.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/bbox.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/session/session.h"
#include "engine/paint/paint_ops.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/resources.h"
#include "support/picture_pixels.h"

using namespace app::dialogs::libraries;
using app::dialogs::libraries::textureLibraryName;

namespace {

// Each test gets real library files in a folder of its own, opens the dialog on them and checks
// what its controls and the session then hold. make writes a library and leaves it closed, so a
// dialog starts from files and not from an open library. A PAINT_OP passed to the dialog gives the
// operation way; a null one gives the tool way, which takes its library and texture from the
// session and may set them there. Any message shown along the way is collected and fails the test
// in TearDown.
class TextureDlgTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        registerLibraryParts();
        registerLibraryFiles();
        PictureOnFileTest::SetUp();
        installShellStrings();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        // Set after the base SetUp, which provides folder_ and session_, and before a test body
        // asks the session for its library directory.
        session_->data_dir = folder_.path();
    }
    void TearDown() override {
        // The session lets go of texture and library before the pixel stores and the base fixture
        // go. Messages are reported after that, so one raised by these two calls counts as well.
        session_->setCurrentTexture(nullptr);
        session_->setCurrentTextureLib(nullptr);
        stores_.clear();
        for (const std::string& message : messages_) ADD_FAILURE() << message;
        PictureOnFileTest::TearDown();
    }
    // Returns the library closed, or null when its creation fails. Textures are named by library
    // and index, so make("Paper", 3) gives Paper0, Paper1 and Paper2. The grey is 20 times the
    // index, 140 for index 7; from index 13 on it would wrap in the byte (260 becomes 4).
    TEXTURE_LIBRARY* make(const std::string& name, int count) {
        TEXTURE_LIBRARY* library = nullptr;
        session_->viewCurrentTextureLibDir()->createTextureLib(name.c_str(), &library);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        if (!library) return nullptr;
        library->open(FALSE);
        for (int i = 0; i < count; ++i) {
            stores_.push_back(storeOf(8, 8, GRAY8, std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(20 * i))));
            // The box is inclusive, 0 to 7 for the 8 pixels of each side. The store is passed as a
            // raw pointer, so stores_ keeps it alive until TearDown.
            library->addTexture(stores_.back().get(), BBOX(0, 0, 7, 7), (name + std::to_string(i)).c_str());
        }
        library->commit();
        library->close(FALSE);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return library;
    }
    static bool anySelected(CTextureDlg& dialog) {
        int first = -1, last = -1;
        return dialog.strip().GetSelectedRange(&first, &last);
    }
    std::vector<std::string> messages_;
    std::vector<StorePtr> stores_;
};

TEST_F(TextureDlgTest, APaperWithoutNamesakeOpensOnTheFirstTextureWithOkDisabled) {
    make("Paper", 3);
    make("Stone", 2);
    PAINT_OP op;
    // The second name is the library's. "Paper" exists but holds only Paper0 to Paper2, so the
    // library is found and the texture is not.
    op.setAttenuator(new TEXTURE("Gone", "Paper"));
    CTextureDlg dialog(&op, true, false);
    // The library is already chosen here, before there is a window; showModeless comes after it.
    ASSERT_TRUE(dialog.PrepareForOperation());
    EXPECT_EQ(textureLibraryName(dialog.library()), "Paper");
    dialog.showModeless();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.textureName(), "Paper0") << "the library's first texture";
    EXPECT_FALSE(dialog.control(platform::ui::ID_OK)->isEnabled());
    EXPECT_FALSE(dialog.control(CTextureDlg::ID_ENABLED)->isVisible()) << "without Apply";
    EXPECT_FALSE(dialog.control(CTextureDlg::ID_APPLY)->isVisible());
    EXPECT_FALSE(anySelected(dialog));
    EXPECT_EQ(dialog.strip().GetCount(), 3);
    EXPECT_EQ(dialog.controlAs<QLabel>(CTextureDlg::ID_LABEL)->text().toStdString(), "Original texture:");
    auto* combo = dialog.controlAs<QComboBox>(CTextureDlg::ID_LIBRARY);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText().toStdString(), "Paper");
    // Another library: OK stays disabled, nothing selected.
    // Chosen as the user chooses it (the activation the list sends).
    const int stone = combo->findText("Stone");
    combo->setCurrentIndex(stone);
    // QComboBox emits activated only for a choice by the user. setCurrentIndex alone would change
    // the text shown and leave a handler of that signal uncalled.
    Q_EMIT combo->activated(stone);
    EXPECT_EQ(textureLibraryName(dialog.library()), "Stone");
    EXPECT_EQ(dialog.strip().GetCount(), 2);
    EXPECT_FALSE(dialog.control(platform::ui::ID_OK)->isEnabled());
    EXPECT_FALSE(anySelected(dialog));
    dialog.command(platform::ui::ID_CANCEL);
    EXPECT_FALSE(statusFailed()) << statusMessage();
}

TEST_F(TextureDlgTest, TheSelectedTextureIsScrolledIntoView) {
    TEXTURE_LIBRARY* library = make("Ten", 10);
    struct Case {
        int index;
        int first_visible;
    };
    // The strip shows six cells, so the first visible one is the index less 5, but not below 0.
    // Index 9 gives 4, the end of the strip; index 5 is the limit case, the last cell that needs
    // no scrolling.
    for (const Case c : {Case{7, 2}, Case{3, 0}, Case{9, 4}, Case{5, 0}}) {
        SCOPED_TRACE(c.index);
        // Opened in each round, so that the lookup does not depend on the state in which the
        // previous round's dialog left the library.
        library->open(FALSE);
        TEXTURE* chosen = nullptr;
        library->findTexture(("Ten" + std::to_string(c.index)).c_str(), &chosen);
        ASSERT_NE(chosen, nullptr);
        session_->setCurrentTextureLib(library);
        session_->setCurrentTexture(chosen);
        CTextureDlg dialog(nullptr, false, false);
        dialog.showModeless();
        ASSERT_TRUE(dialog.isVisible());
        int first = -1, last = -1;
        ASSERT_TRUE(dialog.strip().GetSelectedRange(&first, &last));
        EXPECT_EQ(first, c.index);
        EXPECT_EQ(dialog.strip().firstVisible(), c.first_visible);
        EXPECT_EQ(dialog.controlAs<QLabel>(CTextureDlg::ID_LABEL)->text().toStdString(), "Current texture:");
        dialog.command(platform::ui::ID_CANCEL);
        ATTENUATOR* current = nullptr;
        session_->viewCurrentTexture(&current);
        // Compared by address, so a different object of the same name would fail too.
        EXPECT_EQ(current, chosen) << "Cancel in the tool way changes nothing in the session";
    }
    EXPECT_FALSE(statusFailed()) << statusMessage();
}

TEST_F(TextureDlgTest, TheToolWayWithoutACurrentLibraryMakesTheDefaultOne) {
    ASSERT_EQ(session_->viewCurrentTextureLib(), nullptr);
    CTextureDlg dialog(nullptr, false, false);
    dialog.showModeless();
    ASSERT_TRUE(dialog.isVisible());
    // Read before OK is pressed: opening the dialog is enough to make the default current, and OK
    // later leaves the same library in place.
    TEXTURE_LIBRARY* library = session_->viewCurrentTextureLib();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(textureLibraryName(library), "Default");
    ATTENUATOR* current = nullptr;
    session_->viewCurrentTexture(&current);
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(dynamic_cast<TEXTURE*>(current)->viewName(), "Default");
    EXPECT_EQ(dialog.strip().GetCount(), 1);
    EXPECT_TRUE(dialog.control(platform::ui::ID_OK)->isEnabled());
    dialog.command(platform::ui::ID_OK);
    EXPECT_EQ(session_->viewCurrentTextureLib(), library);
    EXPECT_FALSE(statusFailed()) << statusMessage();
}

// Without bitmap 6325 no default texture results: the form answers FALSE
// (not success) and the tool way does not open.
TEST_F(TextureDlgTest, WithoutTheBitmapTheToolWayDoesNotOpen) {
    installLibraryDialogResources();
    // Registered after the regular resources, so that the null pixmap is the one in force for this
    // id.
    platform::ui::registerBitmap(IDB_DEFAULT_TEXTURE, [] { return QPixmap(); });
    DefaultTexture got;
    EXPECT_FALSE(GetDefaultTexture(DefaultTextureForm::TextureDialog, &got));
    EXPECT_EQ(got.texture, nullptr);
    {
        // The inner scope destroys this dialog before the drawing is put back.
        CTextureDlg dialog(nullptr, false, false);
        dialog.showModeless();
        EXPECT_FALSE(dialog.isVisible()) << "its opening fails";
    }
    platform::ui::registerBitmap(IDB_DEFAULT_TEXTURE, drawDefaultTextureBitmap);
    // The same call succeeds once the bitmap is there again, so its absence alone caused the
    // failure above. The library handed back with the texture is closed below.
    EXPECT_TRUE(GetDefaultTexture(DefaultTextureForm::TextureDialog, &got));
    EXPECT_NE(got.texture, nullptr);
    if (got.library) got.library->close(FALSE);
    EXPECT_FALSE(statusFailed()) << statusMessage();
}

}  // namespace
