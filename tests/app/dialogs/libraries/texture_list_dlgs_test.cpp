// The texture list, apply and name dialogs opened directly: a wanted name
// marked and returned, an absent one giving the first texture, an empty
// current library replaced by the first non-empty one, the library shown
// last left open and the one left behind closed (never the library holding
// the session's current texture); the apply dialog applying
// nothing until a change, taking the paper off with Enabled unchecked and
// setting a copy with it checked, Cancel after an Apply putting the
// original back; the name dialog adding "Stone" last to "Paper" (the file
// read again), refusing an existing name and "a/b", and selecting a new
// library that sorts first by its name.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <cstdint>
#include <string>
#include <vector>

#include "app/dialogs/libraries/default_texture.h"
#include "app/dialogs/libraries/texture_dlg.h"
#include "app/dialogs/libraries/texture_list_dlgs.h"
#include "app/dialogs/libraries/texture_name_dlg.h"
#include "app/dialogs/name_dlg.h"
#include "app/dialogs/libraries/texture_library_walk.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/picture/picture_on_file_test.h"
#include "engine/model/session/session.h"
#include "engine/paint/paint_ops.h"
#include "platform/ui/control_ids.h"
#include "support/picture_pixels.h"
#include "support/ui/ui_test.h"

using namespace app::dialogs::libraries;
using app::dialogs::libraries::textureLibraryName;

namespace {

class TextureListDlgsTest : public PictureOnFileTest {
protected:
    void SetUp() override {
        registerLibraryParts();
        registerLibraryFiles();
        PictureOnFileTest::SetUp();
        installShellStrings();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        session_->data_dir = folder_.path();
    }
    void TearDown() override {
        session_->setCurrentTexture(nullptr);
        session_->setCurrentTextureLib(nullptr);
        stores_.clear();
        PictureOnFileTest::TearDown();
    }
    TEXTURE_LIBRARY* make(const std::string& name, int count) {
        TEXTURE_LIBRARY* library = nullptr;
        session_->viewCurrentTextureLibDir()->createTextureLib(name.c_str(), &library);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        if (!library) return nullptr;
        library->open(FALSE);
        for (int i = 0; i < count; ++i) {
            stores_.push_back(storeOf(8, 8, GRAY8, std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(30 * i))));
            library->addTexture(stores_.back().get(), BBOX(0, 0, 7, 7), (name + std::to_string(i)).c_str());
        }
        library->commit();
        library->close(FALSE);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return library;
    }
    static int marked(CTextureListDlg& dialog) {
        int first = -1, last = -1;
        dialog.strip().GetSelectedRange(&first, &last);
        return first == last ? first : -2;
    }
    std::vector<std::string> messages_;
    std::vector<StorePtr> stores_;
};

TEST_F(TextureListDlgsTest, AWantedNameIsMarkedAndReturnedAnAbsentOneGivesTheFirst) {
    TEXTURE_LIBRARY* paper = make("Paper", 4);
    session_->setCurrentTextureLib(paper);
    struct Case {
        const char* wanted;
        int index;
    };
    for (const Case c : {Case{"Paper2", 2}, Case{"Missing", 0}}) {
        SCOPED_TRACE(c.wanted);
        CSelectTextureDlg dialog(1);
        dialog.m_strWantedName = c.wanted;
        dialog.showModeless();
        ASSERT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.strip().GetCount(), 4);
        EXPECT_EQ(marked(dialog), c.index);
        dialog.command(platform::ui::ID_OK);
        ASSERT_NE(dialog.m_pTexture, nullptr);
        EXPECT_EQ(std::string(dialog.m_pTexture->viewName()), "Paper" + std::to_string(c.index));
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(TextureListDlgsTest, AnEmptyCurrentLibraryShowsTheFirstNonEmptyOneAndTheLastShownStaysOpen) {
    TEXTURE_LIBRARY* empty = make("Bare", 0);
    make("Stone", 2);
    make("Cloth", 3);
    session_->setCurrentTextureLib(empty);
    // The first non-empty library in folder order.
    TEXTURE_LIBRARY* first_full = nullptr;
    app::dialogs::libraries::forEachTextureLibrary(session_->viewCurrentTextureLibDir(), [&](TEXTURE_LIBRARY* l) {
        if (!libraryHasTextures(l)) return true;
        first_full = l;
        return false;
    });
    ASSERT_NE(first_full, nullptr);
    if (first_full != empty) first_full->close(FALSE);
    CSelectTextureDlg dialog(0);
    dialog.showModeless();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.m_pLibrary, first_full);
    auto* combo = dialog.controlAs<QComboBox>(CTextureListDlg::ID_LIBRARY);
    ASSERT_EQ(combo->count(), 2) << "the non-empty libraries";
    EXPECT_EQ(combo->itemText(0).toStdString(), "Cloth");
    EXPECT_EQ(combo->currentText().toStdString(), textureLibraryName(first_full));
    // Switched to the other one: its first thumbnail marked and chosen.
    const std::string other = textureLibraryName(first_full) == "Cloth" ? "Stone" : "Cloth";
    const int at = combo->findText(QString::fromStdString(other));
    combo->setCurrentIndex(at);
    Q_EMIT combo->activated(at);
    ASSERT_NE(dialog.m_pTexture, nullptr);
    EXPECT_EQ(std::string(dialog.m_pTexture->viewName()), other + "0");
    EXPECT_EQ(marked(dialog), 0);
    dialog.command(platform::ui::ID_CANCEL);
    EXPECT_TRUE(dialog.m_pLibrary->isOpen()) << "the library shown last stays open";
    EXPECT_FALSE(first_full->isOpen()) << "the library left behind is closed";
    EXPECT_TRUE(empty->isOpen()) << "the library of the opening is never closed by the dialog";
    EXPECT_TRUE(messages_.empty());
}

// The session's current texture in a library that is not the current one
// (the program's start made it current, another library was chosen since):
// the dialog walking and switching libraries never closes that library, and
// the session's texture stays the same readable texture.
TEST_F(TextureListDlgsTest, TheLibraryOfTheSessionsTextureStaysOpenWhateverTheDialogShows) {
    TEXTURE_LIBRARY* empty = make("Bare", 0);
    TEXTURE_LIBRARY* paper = make("Paper", 2);
    make("Cloth", 3);
    paper->open(FALSE);
    TEXTURE* held = textureOfLibraryAt(paper, 1);
    ASSERT_NE(held, nullptr);
    session_->setCurrentTextureLib(empty);
    session_->setCurrentTexture(held);
    {
        CSelectTextureDlg dialog(0);
        dialog.showModeless();
        ASSERT_TRUE(dialog.isVisible());
        auto* combo = dialog.controlAs<QComboBox>(CTextureListDlg::ID_LIBRARY);
        ASSERT_EQ(combo->count(), 2);
        for (const char* name : {"Cloth", "Paper", "Cloth"}) {
            const int at = combo->findText(QString::fromLatin1(name));
            combo->setCurrentIndex(at);
            Q_EMIT combo->activated(at);
        }
        dialog.command(platform::ui::ID_CANCEL);
    }
    EXPECT_TRUE(paper->isOpen()) << "the library of the session's texture stays open";
    ATTENUATOR* current = nullptr;
    session_->viewCurrentTexture(&current);
    ASSERT_EQ(current, static_cast<ATTENUATOR*>(held));
    EXPECT_EQ(std::string(held->viewName()), "Paper1");
    EXPECT_EQ(textureOfLibraryAt(paper, 1), held) << "not reloaded";
    EXPECT_TRUE(messages_.empty());
}

TEST_F(TextureListDlgsTest, TheApplyDialogAppliesOnlyChangesAndCancelPutsTheOriginalBack) {
    TEXTURE_LIBRARY* paper = make("Paper", 3);
    session_->setCurrentTextureLib(paper);
    VL_PATH path((folder_.path() + "/applied.vtl").c_str());
    PICTURE picture(&path, 0.0);
    createFromRandom(picture, TRUE, 5);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    PAINT_OP op;
    op.setAttenuator(new TEXTURE("Paper1", "Paper"));
    ATTENUATOR* original = op.attenuatorPtr();
    {
        CTextureApplyDlg dialog(&op, &picture);
        dialog.showModeless();
        ASSERT_TRUE(dialog.isVisible());
        EXPECT_EQ(marked(dialog), 1) << "the operation's paper marked";
        auto* enabled = dialog.controlAs<QAbstractButton>(CTextureApplyDlg::ID_ENABLED);
        ASSERT_TRUE(enabled->isChecked());
        dialog.command(CTextureApplyDlg::ID_APPLY);
        EXPECT_EQ(op.attenuatorPtr(), original) << "nothing changed, nothing applied";
        EXPECT_FALSE(dialog.applied());
        // Enabled off, Apply: the paper goes.
        enabled->click();
        EXPECT_TRUE(dialog.dirty());
        dialog.command(CTextureApplyDlg::ID_APPLY);
        EXPECT_EQ(op.attenuatorPtr(), nullptr);
        EXPECT_TRUE(dialog.applied());
        // On again, another paper, Apply: a copy of it.
        enabled->click();
        dialog.strip().SelectAll(false);
        dialog.strip().SelectItem(2);
        dialog.command(CTextureApplyDlg::ID_APPLY);
        auto* copy = dynamic_cast<TEXTURE*>(op.attenuatorPtr());
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->viewName(), "Paper2");
        TEXTURE* in_library = nullptr;
        paper->findTexture("Paper2", &in_library);
        EXPECT_NE(copy, in_library) << "a copy";
        dialog.command(platform::ui::ID_CANCEL);
    }
    auto* restored = dynamic_cast<TEXTURE*>(op.attenuatorPtr());
    ASSERT_NE(restored, nullptr) << "Cancel after an Apply puts the original back";
    EXPECT_STREQ(restored->viewName(), "Paper1");
    EXPECT_STREQ(restored->viewSecondName(), "Paper");
    EXPECT_FALSE(statusFailed()) << statusMessage();
    picture.close(FALSE);
}

TEST_F(TextureListDlgsTest, TheNameDialogAddsRefusesAndSelectsByName) {
    make("Paper", 1);
    make("Sand", 1);
    StorePtr stone = storeOf(6, 6, GRAY8, std::vector<std::uint8_t>(36, 120));
    // "Stone" added last to "Paper", read back from the file.
    {
        CTextureNameDlg dialog(stone.get());
        dialog.showModeless();
        ASSERT_TRUE(dialog.isVisible());
        auto* combo = dialog.controlAs<QComboBox>(CTextureNameDlg::ID_LIBRARY);
        ASSERT_EQ(combo->count(), 2);
        dialog.SelectLibraryName("Paper");
        Q_EMIT combo->activated(combo->currentIndex());
        EXPECT_EQ(dialog.libraryName(), "Paper");
        dialog.controlAs<QLineEdit>(CTextureNameDlg::ID_TEXTURE_NAME)->setText("Stone");
        dialog.command(platform::ui::ID_OK);
        EXPECT_FALSE(dialog.isVisible());
        dialog.library()->close(FALSE);
    }
    {
        VL_PATH path((folder_.path() + "/Texture Library/Paper").c_str());
        TEXTURE_LIBRARY reader(&path);
        reader.open(TRUE);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        PERS_LINKED_LIST* list = nullptr;
        reader.viewElements(&list);
        std::vector<std::string> names;
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
            names.push_back(dynamic_cast<TEXTURE*>(member)->viewName());
        EXPECT_EQ(names, (std::vector<std::string>{"Paper0", "Stone"}));
        reader.close(TRUE);
    }
    CTextureNameDlg dialog(stone.get());
    dialog.showModeless();
    // An existing exact name and an unsafe one are refused; another case of
    // an existing name is a second file and passes.
    messages_.clear();
    EXPECT_EQ(dialog.CreateLibrary("Paper"), 1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_.back().find("already exists"), std::string::npos) << messages_.back();
    EXPECT_EQ(dialog.CreateLibrary("a/b"), 1);
    EXPECT_EQ(dialog.CreateLibrary(".."), 1);
    EXPECT_EQ(messages_.size(), 3u);
    EXPECT_FALSE(fileExists(folder_.path() + "/Texture Library/a/b"));
    // The Name dialog: "Paper" refused and the dialog kept open, then "Alpha"
    // made; the combo places it first and selects it by name.
    int refused_while_open = 0;
    uitest::whenModal([&](QWidget* modal) {
        auto* name = dynamic_cast<CNameDlg*>(modal);
        ASSERT_NE(name, nullptr);
        auto* edit = name->controlAs<QLineEdit>(CNameDlg::ID_NAME_EDIT);
        edit->setText("Paper");
        name->command(platform::ui::ID_OK);
        if (name->isVisible()) ++refused_while_open;
        edit->setText("Alpha");
        name->command(platform::ui::ID_OK);
    });
    dialog.command(CTextureNameDlg::ID_NEW_LIBRARY);
    EXPECT_EQ(refused_while_open, 1) << "4035 keeps the Name dialog open";
    auto* combo = dialog.controlAs<QComboBox>(CTextureNameDlg::ID_LIBRARY);
    EXPECT_EQ(combo->itemText(0).toStdString(), "Alpha");
    EXPECT_EQ(combo->currentText().toStdString(), "Alpha");
    EXPECT_EQ(dialog.newLibraryName(), "Alpha");
    EXPECT_TRUE(fileExists(folder_.path() + "/Texture Library/Alpha"));
    dialog.command(platform::ui::ID_CANCEL);
    EXPECT_FALSE(statusFailed()) << statusMessage();
}

}  // namespace
