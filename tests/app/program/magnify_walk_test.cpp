// Magnify from its command to the pixels, as the running program serves it:
// a PNG picture opened through File Open, an elliptical lens dragged with
// the ellipse lens tool, command 32958 routed to the picture's view (no menu
// item carries it) and its window answered with the factor typed as 2 and
// OK: under the lens the picture magnified twice about the centre of the
// lens's box, nearest pixels, blended by the lens's coverage on its edge
// (within one level there);
// Undo and Redo leave the picture's file byte-identical; Save As, the
// picture opened again and a forced full replay give the same pixels.
// Reduce 3 through command 32964 and its dialog likewise. Two lenses drawn and both
// selected with Edit > Select All Lenses show two regions: Magnify is then
// refused with "Two regions in region layer.", the picture and its file as
// they were, nothing recorded.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/effect_dialogs/numeric_effect_dlgs.h"
#include "app/frame/main_frame.h"
#include "engine/effects/warp/magnify_op.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/region_layer.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/model/session/cached_objects.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CMagnifyDlg;
using uitest::EFFECT_WALK_HEIGHT;
using uitest::EFFECT_WALK_WIDTH;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;
using MkRgb = uitest::EffectWalkRgb;

// The ellipse lens tool of the Tools palette.
constexpr int MK_ELLIPSE_LENS_TOOL = 145;

class MagnifyWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("magnify_picture.png")); }

    void drawEllipseLens(QPoint from, QPoint to, std::int32_t lenses = 1) {
        CToolsPaletteDlg* palette = application()->toolsPalette();
        ASSERT_NE(palette, nullptr);
        if (!palette->isVisible()) {
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")}));
        }
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(palette->slotTool(slot) == MK_ELLIPSE_LENS_TOOL && palette->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT) << "the ellipse lens tool is on the palette";
        QTest::mouseClick(palette->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
        dragOnView(activeView(), from, to);
        PERS_LINKED_LIST* list = activePicture() ? activePicture()->_viewLensList() : nullptr;
        ASSERT_TRUE(list && list->viewCount() == lenses) << "the drag made no lens";
    }
    // The command routed to the active view, its window answered with the
    // factor typed and OK (then the windows after, expected by after).
    void runFactorCommand(int id, const std::string& what, int factor, const std::function<void()>& after = {}) {
        expectModal(what, [this, factor](QWidget* modal) {
            seen_ = uitest::seeModal(modal);
            // Magnify's dialog or Reduce's: the factor in edit 1005 either
            // way, 2..16.
            auto* window = dynamic_cast<platform::ui::Dialog*>(modal);
            ASSERT_NE(window, nullptr);
            auto* edit = window->controlAs<QLineEdit>(1005);
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QString::number(factor));
            if (auto* magnify = dynamic_cast<CMagnifyDlg*>(modal)) {
                ASSERT_NE(magnify->field(1005), nullptr);
                EXPECT_EQ(magnify->field(1005)->min, 2);
                EXPECT_EQ(magnify->field(1005)->max, 16);
            }
            QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
            ASSERT_NE(ok, nullptr);
            QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
        });
        if (after) after();
        EXPECT_TRUE(frame()->router().route(id));
        if (after) {
            // A refusal's message closes over the window while it is still
            // closing: the watcher may see the window once more, and
            // dismisses it.
            settle();
            std::erase_if(modals_.unexpected, [&](const uitest::SeenModal& m) { return m.title == seen_.title; });
        }
        ASSERT_TRUE(modalsAsExpected());
    }
    // The picture's pixels against want: exact where the lens covers a
    // pixel whole or not at all, within one level on its feathered edge
    // (where the blend of the vector road rounds once more).
    void expectNearTheLens(const MkRgb& got, const MkRgb& want, const std::string& name) {
        LENS* lens = effectWalkLens(activePicture());
        ASSERT_NE(lens, nullptr);
        ASSERT_EQ(got.size(), want.size());
        const std::vector<std::uint8_t> coverage = uitest::effectWalkCoverage(lens->viewRegion());
        std::size_t edge = 0;
        for (std::size_t p = 0; p < coverage.size(); ++p) {
            const bool partial = coverage[p] != 0 && coverage[p] != 255;
            edge += partial;
            for (std::size_t k = 0; k < 3; ++k) {
                const int d = std::abs(int(got[p * 3 + k]) - int(want[p * 3 + k]));
                ASSERT_LE(d, partial ? 1 : 0) << name << ": pixel (" << p % EFFECT_WALK_WIDTH << ", "
                                              << p / EFFECT_WALK_WIDTH << ") band " << k;
            }
        }
        EXPECT_GT(edge, 50u) << "the lens has a feathered edge";
    }
    // The whole picture magnified (or reduced) by the factor about the
    // centre of the lens's box, nearest pixels; reduced sources outside the
    // picture keep the pixel.
    MkRgb scaledAboutTheLens(int factor, bool magnify) {
        LENS* lens = effectWalkLens(activePicture());
        EXPECT_NE(lens, nullptr);
        if (!lens) return fixture_;
        BBOX box;
        lens->viewRegion()->viewShape()->viewBBox(box);
        const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
        MkRgb out = fixture_;
        for (int y = 0; y < EFFECT_WALK_HEIGHT; ++y)
            for (int x = 0; x < EFFECT_WALK_WIDTH; ++x) {
                const int sx = magnify ? cx + (x - cx) / factor : cx + (x - cx) * factor;
                const int sy = magnify ? cy + (y - cy) / factor : cy + (y - cy) * factor;
                if (sx < 0 || sy < 0 || sx >= EFFECT_WALK_WIDTH || sy >= EFFECT_WALK_HEIGHT) continue;
                for (int k = 0; k < 3; ++k)
                    out[(static_cast<std::size_t>(y) * EFFECT_WALK_WIDTH + x) * 3 + k] =
                        fixture_[(static_cast<std::size_t>(sy) * EFFECT_WALK_WIDTH + sx) * 3 + k];
            }
        return out;
    }
};

TEST_F(MagnifyWalkTest, MagnifyThroughItsCommandKeepsItsPixelsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawEllipseLens(QPoint(18, 12), QPoint(98, 70)));
    const MkRgb want = effectOverTheLens(scaledAboutTheLens(2, true));
    ASSERT_NE(want, fixture_);

    ASSERT_NO_FATAL_FAILURE(runFactorCommand(32958, "the Magnify window", 2));
    EXPECT_EQ(seen_.title, "Magnify");
    auto* op = dynamic_cast<MAGNIFY_OP*>(viewCachedObject("MagnifyOp"));
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->viewFactor(), 2);
    const MkRgb got = effectWalkPixels(activePicture());
    ASSERT_NO_FATAL_FAILURE(expectNearTheLens(got, want, "magnify"));
    EXPECT_TRUE(effectWalkSame(shown(), got, "magnify-shown"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "the magnify recorded on the lens";
    const std::string after = pictureFileBytes();
    ASSERT_FALSE(after.empty());

    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("magnify"));
    ASSERT_NO_FATAL_FAILURE(redoTo(got, "magnify"));
    EXPECT_TRUE(pictureFileBytes() == after) << "undo and redo changed the picture's file";

    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "magnify", got, "magnify", 17));
}

TEST_F(MagnifyWalkTest, ReduceThroughItsCommandShrinksTheLens) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawEllipseLens(QPoint(30, 15), QPoint(90, 66)));
    const MkRgb want = effectOverTheLens(scaledAboutTheLens(3, false));
    ASSERT_NO_FATAL_FAILURE(runFactorCommand(32964, "the Reduce dialog", 3));
    EXPECT_EQ(seen_.title, "Reduce");
    ASSERT_NO_FATAL_FAILURE(expectNearTheLens(effectWalkPixels(activePicture()), want, "reduce"));
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("reduce"));
}

TEST_F(MagnifyWalkTest, TwoShownRegionsRefuseMagnify) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawEllipseLens(QPoint(10, 8), QPoint(50, 40)));
    ASSERT_NO_FATAL_FAILURE(drawEllipseLens(QPoint(60, 30), QPoint(110, 70), 2));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("Select &All Lenses")}));
    PICTURE* picture = activePicture();
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->viewRegionLayer()->viewRegionList()->viewCount(), 2) << "both lenses' regions shown";
    const MkRgb before = effectWalkPixels(picture);
    const std::string file = pictureFileBytes();
    ASSERT_FALSE(file.empty());
    uitest::SeenModal refusal;
    ASSERT_NO_FATAL_FAILURE(runFactorCommand(32958, "the Magnify window", 2, [&] {
        expectModal("the refusal", [&refusal](QWidget* modal) {
            refusal = uitest::seeModal(modal);
            uitest::dismissModal(modal);
        });
    }));
    EXPECT_EQ(seen_.title, "Magnify");
    EXPECT_EQ(refusal.title, "MAGNIFY_OP::_perform(  )");
    EXPECT_NE(refusal.allText().find("Two regions in region layer."), std::string::npos) << refusal.allText();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), before, "two-regions"));
    EXPECT_TRUE(pictureFileBytes() == file) << "the refusal changed the picture's file";
    PERS_LINKED_LIST* list = activePicture()->_viewLensList();
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found)) {
        auto* lens = dynamic_cast<LENS*>(member);
        ASSERT_NE(lens, nullptr);
        EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "nothing recorded";
    }
}

}  // namespace
