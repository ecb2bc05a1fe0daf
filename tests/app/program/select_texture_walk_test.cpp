// The texture choice of the Highlighted Texture dialog as a person meets it:
// Effects > Fill > Highlighted Texture... over a lens, its "&Texture...."
// button. The session's current library empty: the choice shows the first
// non-empty library in folder order; a paper picked and OK: the dialog holds
// it. Opened again: that paper is marked (its name wanted) and OK without a
// click returns it; a switch to the other library then Cancel leaves the
// dialog's paper, and the library shown last stays open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/controls/thumbnail_strip.h"
#include "app/dialogs/libraries/texture_dlg.h"
#include "app/dialogs/libraries/texture_list_dlgs.h"
#include "app/effect_dialogs/highlighted_texture_dlg.h"
#include "app/dialogs/libraries/texture_library_walk.h"
#include "engine/foundation/core/bbox.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/session/session.h"
#include "platform/ui/control_ids.h"
#include "support/picture_pixels.h"
#include "support/ui/effect_walk.h"

namespace {

using app::dialogs::libraries::CSelectTextureDlg;
using app::effect_dialogs::CHighlightedTextureDlg;
using app::dialogs::libraries::textureLibraryName;

class SelectTextureWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("select_texture_picture.png"));
        ASSERT_NO_FATAL_FAILURE(emptyTheStartsDefault());
    }
    // The program's start made "Default" of "Default" current; its paper
    // is taken out and the session left without a current library or
    // texture, so that the folder's usable libraries are the test's own.
    void emptyTheStartsDefault() {
        TEXTURE_LIBRARY* start = theSession->viewCurrentTextureLib();
        ASSERT_NE(start, nullptr) << "the start makes the default texture current";
        TEXTURE* paper = nullptr;
        start->findTexture("Default", &paper);
        ASSERT_NE(paper, nullptr);
        theSession->setCurrentTexture(nullptr);
        start->removeTexture(paper);
        start->commit();
        theSession->setCurrentTextureLib(nullptr);
        start->close(FALSE);
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }
    void TearDown() override {
        stores_.clear();
        uitest::EffectWalkTest::TearDown();
    }
    TEXTURE_LIBRARY* makeLibrary(const char* name, int count) {
        TEXTURE_LIBRARY* library = nullptr;
        theSession->viewCurrentTextureLibDir()->createTextureLib(name, &library);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        if (!library) return nullptr;
        library->open(FALSE);
        for (int i = 0; i < count; ++i) {
            stores_.push_back(storeOf(16, 16, GRAY8, opaquePixels(16 * 16 / 4, 40 + i)));
            library->addTexture(stores_.back().get(), BBOX(0, 0, 15, 15), (std::string(name) + std::to_string(i)).c_str());
        }
        library->commit();
        library->close(FALSE);
        return library;
    }
    // The Highlighted Texture dialog opened by its command; its
    // "&Texture...." button pressed once for each answer, which the choice
    // dialog gets in turn; after runs once they are done; then Cancel.
    void chooseThroughTheFillCommand(std::vector<std::function<void(CSelectTextureDlg*)>> answers,
                                     std::function<void(CHighlightedTextureDlg*, int)> after_each) {
        const int count = static_cast<int>(answers.size());
        expectModal("the Highlighted Texture dialog", [count, after_each](QWidget* modal) {
            auto* dialog = dynamic_cast<CHighlightedTextureDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            QAbstractButton* texture = uitest::buttonLabelled(modal, {QStringLiteral("&Texture....")});
            ASSERT_NE(texture, nullptr);
            for (int i = 0; i < count; ++i) {
                QTest::mouseClick(texture, Qt::LeftButton, Qt::NoModifier, texture->rect().center());
                after_each(dialog, i);
            }
            dialog->command(platform::ui::ID_CANCEL);
        });
        for (auto& answer : answers)
            expectModal("the texture choice", [answer](QWidget* modal) {
                auto* choice = dynamic_cast<CSelectTextureDlg*>(modal);
                ASSERT_NE(choice, nullptr) << "not the texture choice";
                answer(choice);
            });
        ASSERT_TRUE(chooseMenu({uitest::effectsMenu(), QStringLiteral("&Fill"), QStringLiteral("&Highlighted Texture...")}));
        ASSERT_TRUE(modalsAsExpected());
    }
    static int marked(CSelectTextureDlg* choice) {
        int first = -1, last = -1;
        choice->strip().GetSelectedRange(&first, &last);
        return first == last ? first : -2;
    }
    std::vector<StorePtr> stores_;
};

TEST_F(SelectTextureWalkTest, TheChoiceOfTheHighlightedTextureDialog) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(90, 62)));
    TEXTURE_LIBRARY* bare = makeLibrary("Bare", 0);
    makeLibrary("Cloth", 3);
    makeLibrary("Stone", 2);
    ASSERT_NE(bare, nullptr);
    bare->open(FALSE);
    theSession->setCurrentTextureLib(bare);
    std::string first_full;
    app::dialogs::libraries::forEachTextureLibrary(theSession->viewCurrentTextureLibDir(), [&](TEXTURE_LIBRARY* l) {
        if (!app::dialogs::libraries::libraryHasTextures(l)) return true;
        first_full = textureLibraryName(l);
        return false;
    });
    ASSERT_FALSE(first_full.empty());
    const std::string other = first_full == "Cloth" ? "Stone" : "Cloth";

    // 1. The first non-empty library shown; its second paper picked, OK.
    // 2. Opened again: that paper's name wanted and marked; OK returns it.
    // 3. A switch to the other library, then Cancel.
    std::string picked;
    TEXTURE_LIBRARY* shown_last = nullptr;
    ASSERT_NO_FATAL_FAILURE(chooseThroughTheFillCommand(
        {[&](CSelectTextureDlg* choice) {
             EXPECT_EQ(textureLibraryName(choice->m_pLibrary), first_full);
             auto* combo = choice->controlAs<QComboBox>(CSelectTextureDlg::ID_LIBRARY);
             EXPECT_EQ(combo->count(), 2) << "the non-empty libraries";
             EXPECT_EQ(marked(choice), 0);
             app::controls::CThumbnailStrip& strip = choice->strip();
             const int x = 1 + 1 * strip.cellWidth() + strip.cellWidth() / 2;
             QTest::mouseClick(strip.widget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 1 + strip.cellHeight() / 2));
             if (choice->m_pTexture) picked = choice->m_pTexture->viewName();
             choice->command(platform::ui::ID_OK);
         },
         [&](CSelectTextureDlg* choice) {
             EXPECT_EQ(marked(choice), 1) << "the wanted name marked";
             choice->command(platform::ui::ID_OK);
         },
         [&](CSelectTextureDlg* choice) {
             auto* combo = choice->controlAs<QComboBox>(CSelectTextureDlg::ID_LIBRARY);
             const int at = combo->findText(QString::fromStdString(other));
             combo->setCurrentIndex(at);
             Q_EMIT combo->activated(at);
             EXPECT_EQ(textureLibraryName(choice->m_pLibrary), other);
             if (choice->m_pTexture) EXPECT_EQ(std::string(choice->m_pTexture->viewName()), other + "0");
             EXPECT_EQ(marked(choice), 0);
             shown_last = choice->m_pLibrary;
             choice->command(platform::ui::ID_CANCEL);
         }},
        [&](CHighlightedTextureDlg* dialog, int step) {
            ASSERT_NE(dialog->currentTexture(), nullptr) << step;
            EXPECT_EQ(std::string(dialog->currentTexture()->viewName()), first_full + "1") << step;
        }));
    EXPECT_EQ(picked, first_full + "1");
    ASSERT_NE(shown_last, nullptr);
    EXPECT_TRUE(shown_last->isOpen()) << "the library shown last stays open";
    theSession->setCurrentTextureLib(nullptr);
    theSession->setCurrentTexture(nullptr);
}

}  // namespace
