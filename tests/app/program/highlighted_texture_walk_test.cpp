// Effects > Fill > Highlighted Texture as a person meets it in the running
// program: a PNG picture opened through File Open, a rectangle lens drawn
// with the lens tool, a texture library of the program's folder holding one
// paper, the Highlighted Texture dialog answered ("&Texture...." pressed,
// the paper picked in the Texture dialog, OK, OK): the picture equals the
// same operation performed directly with that paper, byte for byte; the
// session's current texture is the one of the opening again; Undo and Redo
// through the Edit menu leave the picture's file byte-identical; Save As
// in the native format, the picture opened again and a forced full replay
// give the same pixels.
#include <gtest/gtest.h>

#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include "app/controls/thumbnail_strip.h"
#include "app/effect_dialogs/highlighted_texture_dlg.h"
#include "app/dialogs/libraries/texture_list_dlgs.h"
#include "engine/formats/compressed_raster.h"
#include "engine/foundation/core/bbox.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/session/session.h"
#include "engine/paint/texture_paper_op.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "support/picture_pixels.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CHighlightedTextureDlg;
using app::dialogs::libraries::CSelectTextureDlg;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

class HighlightedTextureWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("texture_picture.png")); }
    void TearDown() override {
        grain_.reset();
        uitest::EffectWalkTest::TearDown();
    }
    // A library "Papers" of the program's texture folder with one paper.
    void makeLibrary() {
        TEXTURE_LIB_DIRECTORY* dir = theSession->viewCurrentTextureLibDir();
        ASSERT_NE(dir, nullptr);
        TEXTURE_LIBRARY* library = nullptr;
        dir->createTextureLib("Papers", &library);
        ASSERT_FALSE(statusFailed());
        ASSERT_NE(library, nullptr);
        library->open(FALSE);
        grain_ = storeOf(24, 24, RGBA8, opaquePixels(24 * 24, 91));
        TEXTURE* paper = nullptr;
        library->addTexture(grain_.get(), BBOX(0, 0, 23, 23), "Grain", &paper);
        // The paper kept raw: at its quality 0 the copy the picture file
        // stores is JPEG (libjpeg 100), and a replay after reading it back
        // is near (up to 4 levels), not equal.
        if (paper) {
            paper->setQuality(-1);
            if (auto* store = dynamic_cast<COMPRESSED_RASTER*>(paper->viewPixStore())) store->setCompressLevel(-1);
        }
        library->commit();
        ASSERT_FALSE(statusFailed());
        ASSERT_NE(paper, nullptr);
        library_ = library;
    }
    StorePtr grain_;
    TEXTURE_LIBRARY* library_ = nullptr;
};

TEST_F(HighlightedTextureWalkTest, AChosenPaperEqualsTheOperationPerformedDirectly) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(90, 62)));
    ASSERT_NO_FATAL_FAILURE(makeLibrary());
    ATTENUATOR* opening_texture = nullptr;
    theSession->viewCurrentTexture(&opening_texture);

    // The paper performed directly: a new operation with the paper and the
    // session's colours, as the dialog leaves it.
    TEXTURE* paper = nullptr;
    library_->findTexture("Grain", &paper);
    ASSERT_NE(paper, nullptr);
    COLOR* fore = nullptr;
    COLOR* back = nullptr;
    theSession->viewForegroundColor(&fore);
    theSession->viewBackgroundColor(&back);
    uitest::EffectWalkRgb want;
    {
        TEXTURE_PAPER_OP direct;
        direct.setEmboss(135, 3, 300, 1);
        direct.setBackground(TRUE, back);
        direct.setSource(fore);
        direct.setTexture(paper);
        theSession->setCurrentTexture(paper);
        theSession->performOnCurrentBred(&direct);
        ASSERT_FALSE(statusFailed());
        want = effectWalkPixels(activePicture());
        direct.setSource(nullptr);
        UNDO_OP undo;
        theSession->performOnCurrentBred(&undo);
        ASSERT_FALSE(statusFailed());
        theSession->setCurrentTexture(opening_texture);
    }
    ASSERT_NE(want, fixture_);
    ASSERT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "direct-undone"));

    expectModal("the Highlighted Texture dialog", [this](QWidget* modal) {
        seen_ = uitest::seeModal(modal);
        auto* dialog = dynamic_cast<CHighlightedTextureDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setChoiceLibrary(library_);
        QAbstractButton* texture = uitest::buttonLabelled(modal, {QStringLiteral("&Texture....")});
        ASSERT_NE(texture, nullptr);
        QTest::mouseClick(texture, Qt::LeftButton, Qt::NoModifier, texture->rect().center());
        ASSERT_NE(dialog->currentTexture(), nullptr);
        EXPECT_STREQ(dialog->currentTexture()->viewName(), "Grain");
        QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    expectModal("the Texture dialog", [](QWidget* modal) {
        auto* choice = dynamic_cast<CSelectTextureDlg*>(modal);
        ASSERT_NE(choice, nullptr);
        // The program's start made "Default" of "Default" current: the
        // library given to the choice holds Grain alone.
        ASSERT_EQ(choice->strip().GetCount(), 1);
        platform::ui::sendMessage(choice, app::controls::STRIP_SELECTED, 0, 0);
        QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    ASSERT_TRUE(chooseMenu({uitest::effectsMenu(), QStringLiteral("&Fill"), QStringLiteral("&Highlighted Texture...")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(seen_.title, "Highlighted Texture");
    ATTENUATOR* now = nullptr;
    theSession->viewCurrentTexture(&now);
    EXPECT_EQ(now, opening_texture) << "the session's texture of the opening again";
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, "texture-picture"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "recorded on the lens";
    const std::string after = pictureFileBytes();
    ASSERT_FALSE(after.empty());
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("texture"));
    ASSERT_NO_FATAL_FAILURE(redoTo(want, "texture"));
    EXPECT_TRUE(pictureFileBytes() == after) << "undo and redo changed the picture's file";
    // Saved, opened again and replayed in full: the same pixels, the
    // recorded operation painting with its own paper.
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "texture", want, "texture", 7));
}

}  // namespace
