// The Texture page opened directly in a temporary data folder: the start-up
// work (a page made and destroyed, as the main frame does) makes the default
// texture current, in its own library or in the folder's last; without a
// picture pick and Define are disabled; an empty library leaves no current
// texture and the pick disabled; removals through the bin pick the
// neighbour, refuse "Default" of "Default" and keep other strips' items; new
// library names are refused in any case and when unsafe; ResetPickButton
// without a window changes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/libraries/default_texture.h"
#include "app/dialogs/libraries/texture_page.h"
#include "app/dialogs/name_dlg.h"
#include "app/library_dialogs/texture_library_walk.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/bbox.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/session/session.h"
#include "platform/ui/message_map.h"
#include "support/picture_pixels.h"

using namespace app::dialogs::libraries;
using app::library_dialogs::forEachTextureLibrary;
using app::library_dialogs::textureLibraryName;

namespace {

// A page is run against real library files while the fixture plays the main frame: frame_ receives
// the page's messages and hands them back to CTexturePage::FrameMessage. A test usually makes its
// libraries, calls startUp for the default texture, then open, and works the page through choose
// and dropOnBin. The outcome is read in three places that must agree: the strip (captions,
// highlighted), the session (current, currentName) and the library (namesIn). The global
// theTexturePage has to point to the page in use. A message that no test takes with takeMessages
// fails it in TearDown.
class TexturePageTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        registerLibraryParts();
        registerLibraryFiles();
        PictureOnFileTest::SetUp();
        installShellStrings();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        session_->data_dir = folder_.path();
        // The main frame's side of the page's messages.
        auto* table = new platform::ui::MessageTable(&frame_);
        for (int number : {MSG_PREPARE_TEXTURE, MSG_SELECT_TEXTURE, MSG_REMOVE_TEXTURE, MSG_DESTROY_TEXTURE_PAGE})
            table->add(number, [number](std::intptr_t first, std::intptr_t second) {
                return CTexturePage::FrameMessage(number, first, second);
            });
    }
    void TearDown() override {
        // The page goes first, while the session and frame_ it works with still exist. In a test
        // that never called open this does nothing.
        page_.reset();
        session_->setCurrentTexture(nullptr);
        session_->setCurrentTextureLib(nullptr);
        stores_.clear();
        // The streamed part is evaluated only when the check fails, so front() is never called on
        // an empty vector.
        EXPECT_TRUE(messages_.empty()) << messages_.front();
        PictureOnFileTest::TearDown();
    }
    // Takes the texture names as they are, unlike a count, so that a test can put a "Default" in
    // any library. An empty list gives a committed library without textures. All textures have the
    // same grey; only their names tell them apart. Null is returned when the creation fails.
    TEXTURE_LIBRARY* make(const std::string& name, const std::vector<std::string>& textures) {
        TEXTURE_LIBRARY* library = nullptr;
        session_->viewCurrentTextureLibDir()->createTextureLib(name.c_str(), &library);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        if (!library) return nullptr;
        library->open(FALSE);
        for (const std::string& texture : textures) {
            stores_.push_back(storeOf(8, 8, GRAY8, std::vector<std::uint8_t>(64, 40)));
            library->addTexture(stores_.back().get(), BBOX(0, 0, 7, 7), texture.c_str());
        }
        library->commit();
        library->close(FALSE);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return library;
    }
    // Leaves the library as it was found: it is opened and closed here only when it was closed,
    // with the same flag both times. Closing an open one would pull the current texture's library
    // from under the session and the page.
    std::vector<std::string> namesIn(TEXTURE_LIBRARY* library) {
        std::vector<std::string> names;
        const bool was_open = library->isOpen();
        if (!was_open) library->open(TRUE);
        PERS_LINKED_LIST* list = nullptr;
        library->viewElements(&list);
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        if (list)
            for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
                if (auto* t = dynamic_cast<TEXTURE*>(member)) names.push_back(t->viewName());
        if (!was_open) library->close(TRUE);
        return names;
    }
    TEXTURE* current() {
        ATTENUATOR* texture = nullptr;
        session_->viewCurrentTexture(&texture);
        // Null both when the session has no current texture and when its attenuator is of another
        // kind.
        return dynamic_cast<TEXTURE*>(texture);
    }
    std::string currentName() {
        TEXTURE* texture = current();
        return texture && texture->viewName() ? texture->viewName() : "";
    }
    // The main frame's start-up: a page made and destroyed at once.
    void startUp() {
        auto* page = new CTexturePage();
        // The constructor does not have to set the global for this check: it is set by hand, and
        // must be null again once the page is deleted.
        theTexturePage = page;
        delete page;
        EXPECT_EQ(theTexturePage, nullptr);
    }
    CTexturePage& open() {
        page_ = std::make_unique<CTexturePage>();
        // The frame and the global are set before the window is made, so that work done during the
        // opening finds both. The returned reference holds until page_ is reset or replaced.
        page_->SetFrame(&frame_);
        theTexturePage = page_.get();
        page_->showModeless();
        EXPECT_TRUE(page_->HasWindow());
        return *page_;
    }
    QComboBox* combo() { return page_->controlAs<QComboBox>(CTexturePage::ID_LIBRARY); }
    // A failed ASSERT leaves only this helper and not the test, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. The signal is emitted by hand because setCurrentIndex does not send
    // activated.
    void choose(const QString& library) {
        const int at = combo()->findText(library);
        ASSERT_GE(at, 0) << library.toStdString();
        combo()->setCurrentIndex(at);
        Q_EMIT combo()->activated(at);
    }
    std::vector<std::string> captions() {
        std::vector<std::string> out;
        for (int i = 0; i < page_->GetThumbnailCount(); ++i) out.push_back(page_->GetThumbnail(i)->name.toStdString());
        return out;
    }
    // The first index of the selected range, or -1 when nothing is selected.
    int highlighted() {
        int first = -1, last = -1;
        return page_->strip().GetSelectedRange(&first, &last) ? first : -1;
    }
    // A thumbnail of the page's strip dropped on the bin, as the bin tells.
    void dropOnBin(int index) { page_->OnBinDrop(CTexturePage::ID_STRIP, index, index, true); }
    // Joins the messages with a bar after each, so "a" and "b" give "a|b|", and empties the list.
    // A test that expects a message must call this, or TearDown reports it.
    std::string takeMessages() {
        std::string all;
        for (const std::string& m : messages_) all += m + "|";
        messages_.clear();
        return all;
    }

    QObject frame_;
    std::unique_ptr<CTexturePage> page_;
    std::vector<std::string> messages_;
    std::vector<StorePtr> stores_;
};

TEST_F(TexturePageTest, StartUpMakesTheDefaultTextureCurrentInItsLibraryOrTheFolderLast) {
    // An empty folder: "Default" in "Default".
    startUp();
    ASSERT_FALSE(statusFailed()) << statusMessage();
    ASSERT_NE(session_->viewCurrentTextureLib(), nullptr);
    EXPECT_EQ(textureLibraryName(session_->viewCurrentTextureLib()), "Default");
    EXPECT_EQ(currentName(), "Default");
    EXPECT_TRUE(session_->viewCurrentTextureLib()->isOpen()) << "the current library stays open with its texture";
    EXPECT_EQ(namesIn(session_->viewCurrentTextureLib()), std::vector<std::string>{"Default"});
}

TEST_F(TexturePageTest, StartUpBesideOtherLibrariesAddsTheDefaultToTheLast) {
    make("Alpha", {"A0"});
    make("Beta", {"B0", "B1"});
    TEXTURE_LIBRARY* last = nullptr;
    // Returning true continues the walk, so the library visited last remains. It is looked up and
    // not assumed to be "Beta", as the folder's order need not be alphabetical.
    forEachTextureLibrary(session_->viewCurrentTextureLibDir(), [&](TEXTURE_LIBRARY* library) {
        last = library;
        return true;
    });
    ASSERT_NE(last, nullptr);
    // Taken before startUp, which adds to this library. If it is "Beta", the expected list becomes
    // B0, B1, Default: the new texture goes to the end.
    const std::vector<std::string> before = namesIn(last);
    startUp();
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(session_->viewCurrentTextureLib(), last);
    EXPECT_EQ(currentName(), "Default");
    std::vector<std::string> expected = before;
    expected.push_back("Default");
    EXPECT_EQ(namesIn(last), expected);
    int libraries = 0;
    // The comma expression counts the library and returns true, so the walk reaches them all.
    forEachTextureLibrary(session_->viewCurrentTextureLibDir(), [&](TEXTURE_LIBRARY*) { return ++libraries, true; });
    EXPECT_EQ(libraries, 2) << "no library \"Default\" made";
}

TEST_F(TexturePageTest, WithoutAPictureAndInAnEmptyLibraryThereIsNothingToPick) {
    make("Default", {"Default"});
    make("Empty", {});
    make("Paper", {"P0", "P1"});
    startUp();
    CTexturePage& page = open();
    EXPECT_FALSE(page.control(CTexturePage::ID_PICK)->isEnabled());
    EXPECT_FALSE(page.control(CTexturePage::ID_DEFINE)->isEnabled());
    EXPECT_EQ(page.windowTitle().toStdString(), "Texture Library");
    // A library with textures is chosen first, so that there is a current texture, P0, which the
    // switch to "Empty" then has to clear.
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Paper")));
    EXPECT_EQ(captions(), (std::vector<std::string>{"P0", "P1"}));
    EXPECT_EQ(currentName(), "P0");
    EXPECT_EQ(highlighted(), 0);
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Empty")));
    EXPECT_TRUE(captions().empty());
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(page.state()->texture(), nullptr);
    EXPECT_FALSE(page.control(CTexturePage::ID_PICK)->isEnabled());
    EXPECT_FALSE(page.IsPickMode());
    EXPECT_EQ(textureLibraryName(session_->viewCurrentTextureLib()), "Empty");
    EXPECT_FALSE(statusFailed()) << statusMessage();
}

TEST_F(TexturePageTest, RemovalsThroughTheBinPickTheNeighbourAndKeepTheDefault) {
    make("Default", {"Default"});
    make("Three", {"A", "B", "C", "D"});
    make("Other", {"Default", "X"});
    startUp();
    CTexturePage& page = open();
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Default")));
    // "Default" of "Default" stays.
    ASSERT_EQ(captions(), std::vector<std::string>{"Default"});
    // The refusal is told by a message, which the next line takes; strip and current texture must
    // be as before.
    dropOnBin(0);
    EXPECT_NE(takeMessages().find("Attempt to delete Default Texture"), std::string::npos);
    EXPECT_EQ(captions(), std::vector<std::string>{"Default"});
    EXPECT_EQ(currentName(), "Default");

    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Three")));
    // Kept for the check of the library after its last texture is gone.
    TEXTURE_LIBRARY* three = session_->viewCurrentTextureLib();
    // The first: the next becomes current.
    dropOnBin(0);
    EXPECT_EQ(captions(), (std::vector<std::string>{"B", "C", "D"}));
    EXPECT_EQ(currentName(), "B");
    EXPECT_EQ(highlighted(), 0);
    // Another: the previous becomes current, the highlight stays at the
    // removed place.
    dropOnBin(1);
    EXPECT_EQ(captions(), (std::vector<std::string>{"B", "D"}));
    EXPECT_EQ(currentName(), "B");
    EXPECT_EQ(highlighted(), 1);
    dropOnBin(1);
    EXPECT_EQ(captions(), std::vector<std::string>{"B"});
    // The only one: none, the pick off.
    page.pickButton().SetCheck(1);
    page.OnPickTexture();
    ASSERT_TRUE(page.IsPickMode());
    dropOnBin(0);
    EXPECT_TRUE(captions().empty());
    EXPECT_EQ(current(), nullptr);
    EXPECT_FALSE(page.IsPickMode());
    EXPECT_EQ(page.pickButton().GetCheck(), 0);
    EXPECT_TRUE(namesIn(three).empty()) << "the file lost them";

    // A "Default" of another library goes.
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Other")));
    // The name alone does not protect a texture: the same drop that was refused in library
    // "Default" goes through here and without a message.
    dropOnBin(0);
    EXPECT_EQ(captions(), std::vector<std::string>{"X"});
    EXPECT_EQ(currentName(), "X");
    EXPECT_TRUE(takeMessages().empty());
    EXPECT_FALSE(statusFailed()) << statusMessage();
}

TEST_F(TexturePageTest, AnotherStripsThumbnailOnTheBinRemovesNothing) {
    make("Default", {"Default"});
    make("Paper", {"P0", "P1"});
    startUp();
    CTexturePage& page = open();
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Paper")));
    // Index 0 would be P0 in both calls. The first has another strip's number, the second the
    // right number but false as its last argument; either is enough for the drop to be ignored.
    page.OnBinDrop(1260, 0, 0, true);
    page.OnBinDrop(CTexturePage::ID_STRIP, 0, 0, false);
    EXPECT_EQ(captions(), (std::vector<std::string>{"P0", "P1"}));
    EXPECT_EQ(namesIn(session_->viewCurrentTextureLib()), (std::vector<std::string>{"P0", "P1"}));
    EXPECT_EQ(currentName(), "P0");
}

TEST_F(TexturePageTest, NewLibraryNamesAreRefusedInAnyCaseAndWhenUnsafe) {
    make("Stone", {"S0"});
    startUp();
    CTexturePage& page = open();
    // Typed in the Name dialog as the user types them; the dialog stays
    // open after each refusal, Cancel at the end when it is still open.
    std::vector<std::string> asked;
    // Queued before OnNewLibrary, which does not return while the Name dialog is open; the timer
    // fires in that dialog's own event loop.
    QTimer::singleShot(0, &page, [&] {
        for (const char* name : {"stone", "a/b", "..", "Marble"}) {
            // Looked up again for each name. Had a refusal closed the dialog, the loop would end
            // early and asked would hold fewer than the four names expected below.
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = dynamic_cast<CNameDlg*>(modal);
            if (!dialog) return;
            asked.push_back(name);
            dialog->controlAs<QLineEdit>(CNameDlg::ID_NAME_EDIT)->setText(QString::fromUtf8(name));
            dialog->command(platform::ui::ID_OK);
        }
    });
    page.OnNewLibrary();
    // Three names are refused, "stone" because "Stone" exists in another case, and the fourth is
    // accepted. The new library becomes current although it is empty, so no texture is current
    // afterwards.
    EXPECT_EQ(asked.size(), 4u);
    const std::string said = takeMessages();
    EXPECT_NE(said.find("This File name already exists"), std::string::npos) << said;
    EXPECT_NE(said.find("cannot be the name of a library file"), std::string::npos) << said;
    EXPECT_EQ(textureLibraryName(session_->viewCurrentTextureLib()), "Marble");
    EXPECT_EQ(combo()->currentText().toStdString(), "Marble");
    EXPECT_TRUE(captions().empty());
    EXPECT_EQ(current(), nullptr);
    int libraries = 0;
    forEachTextureLibrary(session_->viewCurrentTextureLibDir(), [&](TEXTURE_LIBRARY*) { return ++libraries, true; });
    EXPECT_EQ(libraries, 2) << "Stone (which took the default texture) and Marble";
    EXPECT_FALSE(statusFailed()) << statusMessage();
}

TEST_F(TexturePageTest, ResetPickButtonWithoutAWindowChangesNothing) {
    startUp();
    // Not shown, so it has no window, and held on the stack instead of in page_. The global must
    // therefore be cleared by hand at the end, before the page goes out of scope.
    CTexturePage page;
    theTexturePage = &page;
    // Set in the state directly, as no button exists to press. ResetPickButton has to return false
    // and leave the mode on, and the session sees it through theTexturePage.
    page.state()->SetPickMode(true);
    EXPECT_FALSE(page.ResetPickButton());
    EXPECT_TRUE(page.IsPickMode());
    EXPECT_EQ(session_->isTextureOn(), TRUE) << "the page answers the session's pick";
    page.state()->SetPickMode(false);
    theTexturePage = nullptr;
}

}  // namespace
