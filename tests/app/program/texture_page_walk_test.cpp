// The Texture page in the running program, opened directly (no command shows
// it): the page's start makes "Default" of "Default" current; a lens
// drawn and "&Define" with "Stone" typed in the Name dialog puts "Stone"
// last in the library file, its pixels the grey of the lens's preview made
// directly; with nothing selected Define shows 4021 and asks no name; the
// pick switched on, a Color Fill performed on the lens takes the current
// texture and the toggle goes off.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/dialogs/libraries/texture_page.h"
#include "app/dialogs/name_dlg.h"
#include "app/frame/main_frame.h"
#include "app/library_dialogs/texture_library_walk.h"
#include "app/palettes/tools_palette.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"
#include "support/bred_drive.h"
#include "support/picture_pixels.h"
#include "support/ui/effect_walk.h"

namespace {

using app::dialogs::libraries::CTexturePage;
using app::dialogs::libraries::theTexturePage;
using app::library_dialogs::textureLibraryName;



class TexturePageWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("texture_page_picture.png")); }
    void TearDown() override {
        delete theTexturePage;
        uitest::EffectWalkTest::TearDown();
    }
    // The page opened as a test hosts it: the main frame its frame.
    CTexturePage* openPage() {
        auto* page = new CTexturePage(frame());
        page->SetFrame(frame());
        theTexturePage = page;
        page->showModeless();
        settle();
        return page;
    }
    static void click(QWidget* page, int id) {
        QWidget* w = static_cast<CTexturePage*>(page)->control(id);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isEnabled()) << id;
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        settle();
    }
    TEXTURE* current() {
        ATTENUATOR* texture = nullptr;
        theSession->viewCurrentTexture(&texture);
        return dynamic_cast<TEXTURE*>(texture);
    }
    // The texture of the first recorded operation that holds one (null:
    // none holds one).
    TEXTURE* strokeTexture() {
        for (GRAPHIC* graphic : graphicsOf(*activePicture()))
            for (BRED_OP* op : opsOf(graphic->viewOpList()))
                if (auto* paper = dynamic_cast<TEXTURE*>(op->attenuatorPtr())) return paper;
        return nullptr;
    }
};

TEST_F(TexturePageWalkTest, DefineOnALensAddsItsGreyPreviewAndThePickServesOneStroke) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(14, 10), QPoint(100, 62)));
    LENS* lens = uitest::effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    // The lens's grey preview as the engine gives it directly.
    BBOX box;
    lens->viewRegionBBox(&box);
    const int width = box.right - box.left + 1, height = box.bottom - box.top + 1;
    PIX_STORE* preview = nullptr;
    activePicture()->genPreviewPixStore(&preview, width, height, 1.0f, nullptr, nullptr, FALSE);
    ASSERT_NE(preview, nullptr) << statusMessage();
    int pw = 0, ph = 0;
    const std::vector<std::uint8_t> expected = pixelsOf(preview, GRAY8, &pw, &ph);
    activePicture()->releasePreviewPixStore(preview);
    ASSERT_FALSE(statusFailed()) << statusMessage();

    CTexturePage* page = openPage();
    ASSERT_TRUE(page->HasWindow());
    ASSERT_NE(theSession->viewCurrentTextureLib(), nullptr);
    EXPECT_EQ(textureLibraryName(theSession->viewCurrentTextureLib()), "Default");
    EXPECT_EQ(page->GetThumbnailCount(), 1);
    EXPECT_TRUE(page->control(CTexturePage::ID_DEFINE)->isEnabled());
    expectModal("the Name dialog", [](QWidget* modal) {
        auto* dialog = dynamic_cast<CNameDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Add Texture");
        auto* edit = dialog->controlAs<QLineEdit>(CNameDlg::ID_NAME_EDIT);
        QTest::keyClicks(edit, QStringLiteral("Stone"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_NO_FATAL_FAILURE(click(page, CTexturePage::ID_DEFINE));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_NE(current(), nullptr);
    EXPECT_STREQ(current()->viewName(), "Stone");
    EXPECT_EQ(page->GetThumbnailCount(), 2);

    // The library file read again by a reader of its own.
    const std::string path = std::string(theSession->data_dir) + "/Texture Library/Default";
    VL_PATH file(path.c_str());
    TEXTURE_LIBRARY reader(&file);
    reader.open(TRUE);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    PERS_LINKED_LIST* list = nullptr;
    reader.viewElements(&list);
    std::vector<TEXTURE*> textures;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
        if (auto* t = dynamic_cast<TEXTURE*>(member)) textures.push_back(t);
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_STREQ(textures.back()->viewName(), "Stone");
    int sw = 0, sh = 0;
    const std::vector<std::uint8_t> stored = pixelsOf(textures.back()->viewPixStore(), GRAY8, &sw, &sh);
    EXPECT_EQ(sw, pw);
    EXPECT_EQ(sh, ph);
    ASSERT_EQ(stored.size(), expected.size());
    // Stored as every new texture is (JPEG at level 100): within 3 levels.
    int worst = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) worst = std::max(worst, std::abs(stored[i] - expected[i]));
    EXPECT_LE(worst, 3);
    reader.close(TRUE);
    ASSERT_FALSE(statusFailed()) << statusMessage();

    // The pick on: the next fill performed on the lens takes "Stone", the
    // toggle goes off.
    ASSERT_NO_FATAL_FAILURE(click(page, CTexturePage::ID_PICK));
    ASSERT_TRUE(page->IsPickMode());
    expectModal("the Color Fill window", [](QWidget* modal) {
        QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    ASSERT_TRUE(chooseMenu({uitest::effectsMenu(), QStringLiteral("&Fill"), QStringLiteral("&Color Fill...")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_FALSE(page->IsPickMode());
    TEXTURE* paper = strokeTexture();
    ASSERT_NE(paper, nullptr) << "the stroke took no texture";
    EXPECT_STREQ(paper->viewName(), "Stone");
    EXPECT_EQ(page->pickButton().GetCheck(), 0);
}

TEST_F(TexturePageWalkTest, DefineWithoutALensSelectionShowsTheMessageAndAsksNoName) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    CTexturePage* page = openPage();
    const int before = page->GetThumbnailCount();
    expectBox({QStringLiteral("OK")}, &seen_);
    ASSERT_NO_FATAL_FAILURE(click(page, CTexturePage::ID_DEFINE));
    ASSERT_TRUE(modalsAsExpected()) << "4021 and no Name dialog";
    EXPECT_NE(seen_.allText().find("doesn't support current selection"), std::string::npos) << seen_.allText();
    EXPECT_EQ(page->GetThumbnailCount(), before);
}

}  // namespace
