// The Texture dialog on the main road of the running program: a lens drawn,
// a Paint Brush stroke laid in it, the picture saved; the stroke's row
// picked in the Operation List and its "Texture" row's button pressed opens
// the Texture dialog with Apply on the stroke. Enabled starts unchecked with
// the strip, the library box, Apply and OK disabled; Cancel at once leaves
// the file byte-identical; two papers applied in turn and Cancel leave the
// stroke without a texture and the pixels as they opened; a paper and OK
// leave the stroke a copy of it naming its library, the pixels those of the
// stroke given that copy directly, the session's current library and
// texture the chosen ones; Undo, Save As, reopen and a forced replay give
// the same pixels. A folder of empty libraries gets message 4116 and no
// dialog, and a failed Apply then Cancel puts the original paper back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QStandardItem>
#include <QTest>

#include <string>
#include <vector>

#include "app/controls/thumbnail_strip.h"
#include "app/dialogs/libraries/texture_dlg.h"
#include "app/frame/main_frame.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_tree_ctrl.h"
#include "app/palettes/tools_palette.h"
#include "engine/foundation/core/bbox.h"
#include "engine/geometry/masks/mask.h"
#include "engine/formats/compressed_raster.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "platform/ui/control_ids.h"
#include "support/bred_drive.h"
#include "support/picture_pixels.h"
#include "support/ui/effect_walk.h"

namespace {

using app::dialogs::libraries::CTextureDlg;
using app::lenses::CLensEditor;
using uitest::EffectWalkRgb;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

constexpr int TW_PAINT_BRUSH = 160;
constexpr int TW_TEXTURE_BUTTON = 1009;

class TextureDlgWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("texture_dlg_picture.png"));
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

    app::lenses::COpListDlg* palette() { return frame()->opListDlg(); }

    // A library of the program's texture folder holding papers kept raw (a
    // replay after reading the picture file back is then exact).
    TEXTURE_LIBRARY* makeLibrary(const char* name, const std::vector<std::pair<const char*, unsigned>>& papers) {
        TEXTURE_LIB_DIRECTORY* dir = theSession->viewCurrentTextureLibDir();
        EXPECT_NE(dir, nullptr);
        TEXTURE_LIBRARY* library = nullptr;
        dir->createTextureLib(name, &library);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        if (!library) return nullptr;
        library->open(FALSE);
        for (const auto& [paper_name, seed] : papers) {
            stores_.push_back(storeOf(20, 20, GRAY8, opaquePixels(20 * 20 / 4, seed)));
            TEXTURE* paper = nullptr;
            library->addTexture(stores_.back().get(), BBOX(0, 0, 19, 19), paper_name, &paper);
            if (paper) {
                paper->setQuality(-1);
                if (auto* store = dynamic_cast<COMPRESSED_RASTER*>(paper->viewPixStore())) store->setCompressLevel(-1);
            }
        }
        library->commit();
        library->close(FALSE);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return library;
    }

    // The lens drawn and a stroke of the Paint Brush dragged inside it; the
    // stroke's operation.
    BRED_OP* paintInALens() {
        drawLens(QPoint(14, 10), QPoint(100, 62));
        CToolsPaletteDlg* tools = application()->toolsPalette();
        if (tools && !tools->isVisible()) chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")});
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(tools->slotTool(slot) == TW_PAINT_BRUSH && tools->slotButton(slot)->isVisible()))
            ++slot;
        EXPECT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
        if (slot == CToolsPaletteDlg::SLOT_COUNT) return nullptr;
        QTest::mouseClick(tools->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
        dragOnView(activeView(), QPoint(22, 20), QPoint(92, 52), 8);
        EXPECT_TRUE(modalsAsExpected());
        return stroke();
    }
    // The picture's painted operation (the last graphic's first one).
    BRED_OP* stroke() {
        const std::vector<GRAPHIC*> graphics = graphicsOf(*activePicture());
        for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
            const std::vector<BRED_OP*> ops = opsOf((*it)->viewOpList());
            for (BRED_OP* op : ops)
                if (op->attenuatorPtr() || !statusFailed()) return op;
            clearError();
        }
        return nullptr;
    }
    void openRow(INT_OBJECT* object) {
        auto* tree = palette()->tree();
        QStandardItem* item = tree->itemOf(object);
        ASSERT_NE(item, nullptr);
        if (tree->isExpanded(item->index())) return;
        const QRect row = tree->visualRect(item->index());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(row.left() - tree->indentation() / 2, row.center().y()));
        settle();
    }
    // The operation's row picked in the palette (its layer and graphic
    // opened first).
    void pickInPalette(BRED_OP* op) {
        if (!palette()->isVisible())
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
        settle();
        ASSERT_NO_FATAL_FAILURE(openRow(activePicture()->viewCurrentOpLayer()));
        if (auto* holder = dynamic_cast<INT_OBJECT*>(op->viewParent())) ASSERT_NO_FATAL_FAILURE(openRow(holder));
        auto* tree = palette()->tree();
        QStandardItem* item = tree->itemOf(op);
        ASSERT_NE(item, nullptr);
        const QRect row = tree->visualRect(item->index());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, row.topLeft() + QPoint(30, row.height() / 2));
        settle();
        ASSERT_TRUE(palette()->rowShown(2)) << "the Texture row of an operation";
    }
    // The palette's Texture button pressed with answer ready for the dialog
    // (and a message box after it answered OK when asked).
    void pressTexture(const std::string& what, uitest::ModalWatcher::Answer answer, bool box_inside = false) {
        expectModal(what, std::move(answer));
        if (box_inside) expectBox({QStringLiteral("OK")}, &seen_);
        QTest::mouseClick(palette()->button(TW_TEXTURE_BUTTON), Qt::LeftButton);
        settle();
        ASSERT_TRUE(modalsAsExpected());
    }
    static CTextureDlg* textureDlg(QWidget* modal) {
        auto* dialog = dynamic_cast<CTextureDlg*>(modal);
        EXPECT_NE(dialog, nullptr) << "not the Texture dialog";
        return dialog;
    }
    static void click(CTextureDlg* dialog, int id) {
        QWidget* w = dialog->control(id);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isEnabled()) << id;
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    }
    // Cell index of the strip clicked as the mouse gives it.
    static void pickCell(CTextureDlg* dialog, int index) {
        app::controls::CThumbnailStrip& strip = dialog->strip();
        ASSERT_NE(strip.widget(), nullptr);
        const int x = 1 + (index - strip.firstVisible()) * strip.cellWidth() + strip.cellWidth() / 2;
        QTest::mouseClick(strip.widget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 1 + strip.cellHeight() / 2));
    }
    static TEXTURE* textureOf(BRED_OP* op) { return op ? dynamic_cast<TEXTURE*>(op->attenuatorPtr()) : nullptr; }

    std::vector<StorePtr> stores_;
};

TEST_F(TextureDlgWalkTest, APaperChosenAppliedCancelledAndKeptOnAStroke) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    BRED_OP* op = paintInALens();
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(textureOf(op), nullptr);
    const EffectWalkRgb painted = effectWalkPixels(activePicture());
    ASSERT_NE(painted, fixture_);
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "painted", painted, "texture-painted", 5));
    ASSERT_NE(makeLibrary("Papers", {{"Grain", 31}, {"Weave", 77}}), nullptr);
    op = stroke();
    ASSERT_NE(op, nullptr);
    const std::string opening = pictureFileBytes();
    ASSERT_FALSE(opening.empty());
    ASSERT_NO_FATAL_FAILURE(pickInPalette(op));

    // Cancel at once.
    ASSERT_NO_FATAL_FAILURE(pressTexture("the Texture dialog, cancelled", [](QWidget* modal) {
        CTextureDlg* dialog = textureDlg(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Texture");
        auto* enabled = dialog->controlAs<QAbstractButton>(CTextureDlg::ID_ENABLED);
        ASSERT_NE(enabled, nullptr);
        EXPECT_TRUE(enabled->isVisible());
        EXPECT_FALSE(enabled->isChecked());
        for (int id : {CTextureDlg::ID_LIBRARY, CTextureDlg::ID_APPLY, platform::ui::ID_OK})
            EXPECT_FALSE(dialog->control(id)->isEnabled()) << id;
        EXPECT_FALSE(dialog->strip().widget()->isEnabled());
        int first = -1, last = -1;
        EXPECT_FALSE(dialog->strip().GetSelectedRange(&first, &last)) << "nothing selected";
        EXPECT_EQ(dialog->strip().GetCount(), 2);
        dialog->command(platform::ui::ID_CANCEL);
    }));
    EXPECT_TRUE(pictureFileBytes() == opening) << "Cancel at once leaves the file byte-identical";

    // Enabled, a paper, Apply, the other, Apply, Cancel.
    EffectWalkRgb applied;
    ASSERT_NO_FATAL_FAILURE(pressTexture("the Texture dialog, two Applies and Cancel", [&](QWidget* modal) {
        CTextureDlg* dialog = textureDlg(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NO_FATAL_FAILURE(click(dialog, CTextureDlg::ID_ENABLED));
        EXPECT_TRUE(dialog->control(platform::ui::ID_OK)->isEnabled());
        ASSERT_NO_FATAL_FAILURE(pickCell(dialog, 0));
        ASSERT_NO_FATAL_FAILURE(click(dialog, CTextureDlg::ID_APPLY));
        ASSERT_NE(textureOf(op), nullptr);
        EXPECT_STREQ(textureOf(op)->viewName(), "Grain");
        applied = effectWalkPixels(activePicture());
        ASSERT_NO_FATAL_FAILURE(pickCell(dialog, 1));
        ASSERT_NO_FATAL_FAILURE(click(dialog, CTextureDlg::ID_APPLY));
        EXPECT_STREQ(textureOf(op)->viewName(), "Weave");
        dialog->command(platform::ui::ID_CANCEL);
    }));
    EXPECT_NE(applied, painted) << "the paper showed while applied";
    op = stroke();
    EXPECT_EQ(textureOf(op), nullptr) << "Cancel takes the texture off again";
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), painted, "texture-cancelled"));

    // Weave and OK.
    ASSERT_NO_FATAL_FAILURE(pickInPalette(op));
    ASSERT_NO_FATAL_FAILURE(pressTexture("the Texture dialog, OK", [&](QWidget* modal) {
        CTextureDlg* dialog = textureDlg(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NO_FATAL_FAILURE(click(dialog, CTextureDlg::ID_ENABLED));
        ASSERT_NO_FATAL_FAILURE(pickCell(dialog, 1));
        ASSERT_NO_FATAL_FAILURE(click(dialog, platform::ui::ID_OK));
    }));
    op = stroke();
    TEXTURE* kept = textureOf(op);
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept->viewName(), "Weave");
    EXPECT_STREQ(kept->viewSecondName(), "Papers") << "the copy names its library";
    ASSERT_NE(theSession->viewCurrentTextureLib(), nullptr);
    TEXTURE* weave = nullptr;
    theSession->viewCurrentTextureLib()->findTexture("Weave", &weave);
    ASSERT_NE(weave, nullptr);
    EXPECT_NE(kept, weave) << "a copy, not the library's texture";
    ATTENUATOR* current = nullptr;
    theSession->viewCurrentTexture(&current);
    EXPECT_EQ(current, weave) << "the session's current texture follows";
    const EffectWalkRgb textured = effectWalkPixels(activePicture());
    EXPECT_NE(textured, painted);
    EXPECT_TRUE(effectWalkSame(shown(), textured, "texture-ok-shown"));

    // Undo: as painted; the twin: the stroke given the copy directly.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), painted, "texture-undone"));
    {
        op = stroke();
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(textureOf(op), nullptr);
        OP_RASTER_MGR* mgr = nullptr;
        activePicture()->viewOpRasterMgr(&mgr);
        ATTENUATOR* copy = nullptr;
        Boolean created = FALSE;
        weave->duplicate(mgr, &copy, &created);
        ASSERT_NE(copy, nullptr);
        dynamic_cast<TEXTURE*>(copy)->setSecondName("Papers");
        op->setAttenuator(copy);
        CLensEditor::instance().FitObjectInContainer(op);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), textured, "texture-direct"));
    }
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "textured", textured, "texture-ok", 13));
}

TEST_F(TextureDlgWalkTest, AFailedApplyThenCancelPutsTheOriginalPaperBack) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    BRED_OP* op = paintInALens();
    ASSERT_NE(op, nullptr);
    ASSERT_NO_FATAL_FAILURE(
        saveReopenAndReplay(work_ / "painted", effectWalkPixels(activePicture()), "texture-fail-painted", 5));
    op = stroke();
    ASSERT_NE(makeLibrary("Papers", {{"Grain", 31}, {"Weave", 77}}), nullptr);
    ASSERT_NO_FATAL_FAILURE(pickInPalette(op));
    ASSERT_NO_FATAL_FAILURE(pressTexture("the Texture dialog, Grain kept", [&](QWidget* modal) {
        CTextureDlg* dialog = textureDlg(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NO_FATAL_FAILURE(click(dialog, CTextureDlg::ID_ENABLED));
        ASSERT_NO_FATAL_FAILURE(pickCell(dialog, 0));
        ASSERT_NO_FATAL_FAILURE(click(dialog, platform::ui::ID_OK));
    }));
    op = stroke();
    ASSERT_NE(textureOf(op), nullptr);
    const EffectWalkRgb grain = effectWalkPixels(activePicture());

    // Weave applied, a failed Apply, Cancel: Grain again.
    ASSERT_NO_FATAL_FAILURE(pickInPalette(op));
    ASSERT_NO_FATAL_FAILURE(pressTexture("the Texture dialog, a failed Apply", [&](QWidget* modal) {
        CTextureDlg* dialog = textureDlg(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->control(platform::ui::ID_OK)->isEnabled());
        ASSERT_NO_FATAL_FAILURE(pickCell(dialog, 1));
        ASSERT_NO_FATAL_FAILURE(click(dialog, CTextureDlg::ID_APPLY));
        ASSERT_NO_FATAL_FAILURE(pickCell(dialog, 0));
        CTextureDlg::failNextApply();
        ASSERT_NO_FATAL_FAILURE(click(dialog, CTextureDlg::ID_APPLY));
        dialog->command(platform::ui::ID_CANCEL);
    }, true));
    EXPECT_NE(seen_.allText().find("could not be applied"), std::string::npos) << seen_.allText();
    op = stroke();
    ASSERT_NE(textureOf(op), nullptr) << "the saved original survives the failed Apply";
    EXPECT_STREQ(textureOf(op)->viewName(), "Grain");
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), grain, "texture-restored"));
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "restored", grain, "texture-restored", 9));
}

TEST_F(TextureDlgWalkTest, AFolderOfEmptyLibrariesShowsTheMessageAndNoDialog) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    BRED_OP* op = paintInALens();
    ASSERT_NE(op, nullptr);
    ASSERT_NE(makeLibrary("Hollow", {}), nullptr);
    ASSERT_NO_FATAL_FAILURE(pickInPalette(op));
    expectBox({QStringLiteral("OK")}, &seen_);
    QTest::mouseClick(palette()->button(TW_TEXTURE_BUTTON), Qt::LeftButton);
    settle();
    ASSERT_TRUE(modalsAsExpected()) << "4116 and no Texture dialog";
    EXPECT_NE(seen_.allText().find("no texture librarys"), std::string::npos) << seen_.allText();
}

TEST_F(TextureDlgWalkTest, AMaskedStrokeShowsTheMaskMessageAndNoDialog) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    BRED_OP* op = paintInALens();
    ASSERT_NE(op, nullptr);
    ASSERT_NE(makeLibrary("Papers", {{"Grain", 31}}), nullptr);
    // The stroke given a mask as its attenuator (as the Operation Mask
    // window leaves it).
    MASK* mask = MASK::create("TextureDlgWalkTest");
    ASSERT_NE(mask, nullptr);
    op->setAttenuator(mask);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    ASSERT_NO_FATAL_FAILURE(pickInPalette(op));
    expectBox({QStringLiteral("OK")}, &seen_);
    QTest::mouseClick(palette()->button(TW_TEXTURE_BUTTON), Qt::LeftButton);
    settle();
    ASSERT_TRUE(modalsAsExpected()) << "4012 and no Texture dialog";
    EXPECT_NE(seen_.allText().find("already has a Mask"), std::string::npos) << seen_.allText();
    EXPECT_EQ(op->attenuatorPtr(), mask) << "the mask stays";
    // The stroke keeps the mask; the fixture closes the picture unsaved, and
    // the mask its file never held goes with the stroke.
}

// A paper kept with OK on a stroke never saved, then File > Close answered
// without saving: the stroke's copy of the paper goes with the picture (the
// sanitizer's leak check at exit shows one left behind).
TEST_F(TextureDlgWalkTest, APaperKeptOnAStrokeGoesWithAPictureClosedUnsaved) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    BRED_OP* op = paintInALens();
    ASSERT_NE(op, nullptr);
    ASSERT_NE(makeLibrary("Papers", {{"Grain", 31}}), nullptr);
    ASSERT_NO_FATAL_FAILURE(pickInPalette(op));
    ASSERT_NO_FATAL_FAILURE(pressTexture("the Texture dialog, Grain kept", [&](QWidget* modal) {
        CTextureDlg* dialog = textureDlg(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NO_FATAL_FAILURE(click(dialog, CTextureDlg::ID_ENABLED));
        ASSERT_NO_FATAL_FAILURE(pickCell(dialog, 0));
        ASSERT_NO_FATAL_FAILURE(click(dialog, platform::ui::ID_OK));
    }));
    op = stroke();
    ASSERT_NE(textureOf(op), nullptr);
    ASSERT_FALSE(textureOf(op)->isAttached()) << "the copy no file holds yet";
    expectBox({QStringLiteral("&No"), QStringLiteral("&Discard"), QStringLiteral("Discard"),
               QStringLiteral("Don't Save")},
              &seen_);
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")}));
    settle();
    ASSERT_TRUE(modalsAsExpected()) << "the save question answered No";
    EXPECT_EQ(activePicture(), nullptr) << "the picture closed";
}

}  // namespace
