// The Pattern page of the library sheet as a person meets it in the running
// program: Window > Pattern turns the sheet to it; with nothing anywhere its
// Fill and tile pictures are disabled and Define answers 4605, then, with a
// picture, 4606 until a library is named (an empty name: 4604); a pattern
// defined, Fill opening the Pattern Fill dialog, and the pattern dragged
// from the strip onto "Vertical and Horizontal Flip Tiles": a lens twice as
// wide and high, centred in the view, holding the pattern mirrored two by
// two, the selection tool selected; saved, reopened and replayed alike.
// A pattern larger than the view is placed at the view's top-left corner,
// one dropped on the remover leaves the library, and a clip of 100 x 50
// gets its rectangle to (left + 98.9375, top + 48.9375). After New... and
// Define, the program's end leaves no file of its scratch stores open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include "app/dialogs/keyframe_edit_dlg.h"
#include "app/controls/color_swatches.h"
#include "app/effect_dialogs/pattern_fill_dlg.h"
#include "app/lenses/pattern_page.h"
#include "engine/foundation/core/bbox.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/clip_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/control_ids.h"
#include "support/picture_pixels.h"
#include "support/ui/drag_delivery.h"
#include "support/ui/effect_walk.h"

namespace {

using app::lenses::CPatternPage;
using uitest::EFFECT_WALK_HEIGHT;
using uitest::EFFECT_WALK_WIDTH;
using uitest::SeenModal;
using uitest::effectWalkPixels;
using uitest::seeModal;

constexpr int TILE_IDS[4] = {2203, 2204, 2205, 2206};

class PatternPageWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("pattern_page_picture.png")); }
    CPatternPage* openPage() {
        if (!chooseMenu({QStringLiteral("&Window"), QStringLiteral("Patter&n")})) return nullptr;
        CPatternPage* page = frame()->patternPage();
        return page && page->isVisible() ? page : nullptr;
    }
    static void click(QWidget* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        settle();
    }
    // Define pressed: a box answered OK whose text is text.
    void defineRefused(CPatternPage* page, const std::string& text) {
        SeenModal seen;
        expectBox({QStringLiteral("OK")}, &seen);
        click(page->control(CPatternPage::ID_DEFINE));
        ASSERT_TRUE(modalsAsExpected());
        EXPECT_NE(seen.allText().find(text), std::string::npos) << seen.allText();
    }
    // The Name dialog answered with name; then (asked) a box answered OK.
    void nameLibrary(CPatternPage* page, const QString& name, SeenModal* box = nullptr) {
        expectModal("the Name dialog", [name](QWidget* modal) {
            auto* edit = qobject_cast<QLineEdit*>(platform::ui::findControl(modal, 1005));
            ASSERT_NE(edit, nullptr);
            if (!name.isEmpty()) QTest::keyClicks(edit, name);
            QAbstractButton* add = uitest::buttonLabelled(modal, {QStringLiteral("&Add")});
            ASSERT_NE(add, nullptr);
            QTest::mouseClick(add, Qt::LeftButton, Qt::NoModifier, add->rect().center());
        });
        if (box) expectBox({QStringLiteral("OK")}, box);
        click(page->control(CPatternPage::ID_NEW_LIBRARY));
    }
    // The strip's first item dragged by the mouse onto control to.
    static void dragPatternOnto(CPatternPage* page, int to) {
        uitest::DragDelivery delivery;
        QWidget* target = page->control(to);
        QWidget* source = page->control(CPatternPage::ID_STRIP);
        ASSERT_NE(target, nullptr);
        ASSERT_NE(source, nullptr);
        delivery.mouseDrag(source, QPoint(source->width() / 8, source->height() / 2), target);
        settle();
        EXPECT_EQ(delivery.drags, 1);
        EXPECT_NE(delivery.lastResult, Qt::IgnoreAction) << "the target took the drop";
    }
    static std::vector<LENS*> lensesOf(PICTURE* picture) {
        std::vector<LENS*> out;
        PERS_LINKED_LIST* list = picture ? picture->_viewLensList() : nullptr;
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        if (list)
            for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
                if (auto* lens = dynamic_cast<LENS*>(member)) out.push_back(lens);
        return out;
    }
    static void cornersOf(LENS* lens, FLOAT_POINT& ul, FLOAT_POINT& lr) {
        auto* rectangle = lens && lens->viewRegion() ? dynamic_cast<RECTANGLE*>(lens->viewRegion()->viewShape())
                                                     : nullptr;
        ASSERT_NE(rectangle, nullptr);
        rectangle->viewCorners(ul, lr);
    }
    // The defined pattern's pixels (RGB, row by row) and size.
    static std::vector<std::uint8_t> patternPixels(int* w, int* h) {
        PIX_STORE* defined = nullptr;
        theSession->viewSrcPixStore(&defined);
        if (!defined) return {};
        const std::vector<std::uint8_t> argb = pixelsOf(defined, RGBA8, w, h);
        std::vector<std::uint8_t> rgb;
        for (std::size_t i = 0; i + 3 < argb.size(); i += 4) rgb.insert(rgb.end(), {argb[i + 1], argb[i + 2], argb[i + 3]});
        return rgb;
    }
};

TEST_F(PatternPageWalkTest, MessagesStatesAndALensMirroredTwoByTwo) {
    CPatternPage* page = openPage();
    ASSERT_NE(page, nullptr);
    auto* sheet = dynamic_cast<app::dialogs::CArtsSheet*>(page->parentWidget());
    ASSERT_NE(sheet, nullptr) << "the page lives in the library sheet";
    EXPECT_EQ(sheet->activePage(), 4);
    EXPECT_EQ(page->windowTitle(), "Pattern");
    for (int id : {CPatternPage::ID_FILL, 2203, 2204, 2205, 2206})
        EXPECT_FALSE(page->control(id)->isEnabled()) << id << ": no pattern anywhere, no view";
    EXPECT_EQ(page->control(CPatternPage::ID_TILE_BOTH)->toolTip(), "Vertical and Horizontal Flip Tiles");
    ASSERT_NO_FATAL_FAILURE(defineRefused(page, "Image must be open before you can insert a pattern."));

    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(61, 44)));
    ASSERT_NO_FATAL_FAILURE(
        defineRefused(page, "Please enter a new library name by clicking on the diskette icon first."));
    EXPECT_EQ(lensesOf(activePicture()).size(), 1u) << "a refused Define records nothing";
    PIX_STORE* none = nullptr;
    theSession->viewSrcPixStore(&none);
    EXPECT_EQ(none, nullptr);

    // The Name dialog itself refuses an empty name; one beginning with a
    // space is the page's to refuse.
    SeenModal seen;
    nameLibrary(page, QStringLiteral(" Tiles"), &seen);
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_NE(seen.allText().find("Please spe"), std::string::npos) << seen.allText();
    EXPECT_EQ(page->selectedLibrary(), -1);

    nameLibrary(page, QStringLiteral("Tiles"));
    ASSERT_TRUE(modalsAsExpected());
    click(page->control(CPatternPage::ID_DEFINE));
    EXPECT_EQ(page->patternCount(), 1);
    for (int id : {CPatternPage::ID_FILL, 2203, 2204, 2205, 2206}) EXPECT_TRUE(page->control(id)->isEnabled()) << id;

    // Fill: the Pattern Fill dialog, cancelled.
    bool fill_dialog = false;
    expectModal("the Pattern Fill dialog", [this, &fill_dialog](QWidget* modal) {
        seen_ = seeModal(modal);
        fill_dialog = dynamic_cast<app::effect_dialogs::CPatternFillDlg*>(modal) != nullptr;
        QAbstractButton* cancel = uitest::buttonLabelled(modal, {QStringLiteral("Cancel")});
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, cancel->rect().center());
    });
    click(page->control(CPatternPage::ID_FILL));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_TRUE(fill_dialog);
    EXPECT_EQ(seen_.title, "Pattern Fill");

    int pw = 0, ph = 0;
    const std::vector<std::uint8_t> pattern = patternPixels(&pw, &ph);
    ASSERT_GT(pw, 0);
    ASSERT_GT(ph, 0);
    ASSERT_LT(2 * pw, EFFECT_WALK_WIDTH);
    ASSERT_LT(2 * ph, EFFECT_WALK_HEIGHT);
    const uitest::EffectWalkRgb before = effectWalkPixels(activePicture());
    ASSERT_NO_FATAL_FAILURE(dragPatternOnto(page, CPatternPage::ID_TILE_BOTH));
    const std::vector<LENS*> lenses = lensesOf(activePicture());
    ASSERT_EQ(lenses.size(), 2u);
    LENS* placed = lenses.back();
    FLOAT_POINT ul, lr;
    ASSERT_NO_FATAL_FAILURE(cornersOf(placed, ul, lr));
    // Twice as wide and high, centred in the view (which shows the whole
    // picture), to right and bottom less 1/16.
    BBOX visible;
    BRED* bred = nullptr;
    theSession->viewCurrentBred(&bred);
    ASSERT_NE(bred, nullptr);
    bred->viewVisibleBBox(visible);
    ASSERT_EQ(visible, BBOX(0, 0, EFFECT_WALK_WIDTH - 1, EFFECT_WALK_HEIGHT - 1));
    const int left = (EFFECT_WALK_WIDTH - 2 * pw) / 2, top = (EFFECT_WALK_HEIGHT - 2 * ph) / 2;
    EXPECT_EQ(ul.x, static_cast<float>(left));
    EXPECT_EQ(ul.y, static_cast<float>(top));
    EXPECT_EQ(lr.x, static_cast<float>(left + 2 * pw - 1) - 0.0625f);
    EXPECT_EQ(lr.y, static_cast<float>(top + 2 * ph - 1) - 0.0625f);
    PERS_OBJECT* last = nullptr;
    Boolean found = FALSE;
    placed->viewOpList()->viewLast(&last, &found);
    auto* clip = dynamic_cast<CLIP_OP*>(last);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(theSession->viewToolManager()->viewCurrentCode(), CPatternPage::SELECTION_TOOL);

    // The lens's pixels: the pattern mirrored 2 x 2 over every pixel the
    // rectangle covers whole (its far corner 1/16 short of the last
    // column's and row's start, these two are only partly covered and
    // skipped); beyond its box the picture.
    const uitest::EffectWalkRgb got = effectWalkPixels(activePicture());
    ASSERT_EQ(got.size(), before.size());
    const auto source = [&](int u, int v) {
        if (u >= pw) u = 2 * pw - 1 - u;
        if (v >= ph) v = 2 * ph - 1 - v;
        return (std::size_t(v) * pw + u) * 3;
    };
    int wrong = 0;
    for (int y = 0; y < EFFECT_WALK_HEIGHT; ++y)
        for (int x = 0; x < EFFECT_WALK_WIDTH; ++x) {
            const std::size_t at = (std::size_t(y) * EFFECT_WALK_WIDTH + x) * 3;
            const bool inside = x >= left && x < left + 2 * pw && y >= top && y < top + 2 * ph;
            if (inside && (x >= left + 2 * pw - 2 || y >= top + 2 * ph - 2)) continue;
            for (int k = 0; k < 3; ++k) {
                const std::uint8_t want = inside ? pattern[source(x - left, y - top) + k] : before[at + k];
                if (got[at + k] != want && ++wrong <= 12)
                    ADD_FAILURE() << x << ", " << y << (inside ? " inside" : " outside") << " channel " << k << ": "
                                  << int(got[at + k]) << " for " << int(want);
            }
        }
    ASSERT_EQ(wrong, 0) << "pattern " << pw << " x " << ph << " at " << left << ", " << top;
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay((work_ / "pattern_lens"), got, "pattern-lens", 7));
}

TEST_F(PatternPageWalkTest, ALargePatternAtTheTopLeftAndTheRemover) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(10, 10), QPoint(80, 60)));
    CPatternPage* page = openPage();
    ASSERT_NE(page, nullptr);
    nameLibrary(page, QStringLiteral("Large"));
    ASSERT_TRUE(modalsAsExpected());
    click(page->control(CPatternPage::ID_DEFINE));
    int pw = 0, ph = 0;
    ASSERT_FALSE(patternPixels(&pw, &ph).empty());
    ASSERT_GT(2 * pw, EFFECT_WALK_WIDTH);
    ASSERT_GT(2 * ph, EFFECT_WALK_HEIGHT);
    ASSERT_NO_FATAL_FAILURE(dragPatternOnto(page, CPatternPage::ID_TILE_BOTH));
    std::vector<LENS*> lenses = lensesOf(activePicture());
    ASSERT_EQ(lenses.size(), 2u);
    FLOAT_POINT ul, lr;
    ASSERT_NO_FATAL_FAILURE(cornersOf(lenses.back(), ul, lr));
    EXPECT_EQ(ul.x, 0.0f) << "wider than the view: at its left";
    EXPECT_EQ(ul.y, 0.0f) << "higher than the view: at its top";
    EXPECT_EQ(lr.x, static_cast<float>(2 * pw - 1) - 0.0625f);

    // The normal tiles: the pattern as it is, centred.
    ASSERT_NO_FATAL_FAILURE(dragPatternOnto(page, CPatternPage::ID_TILE_NORMAL));
    lenses = lensesOf(activePicture());
    ASSERT_EQ(lenses.size(), 3u);
    ASSERT_NO_FATAL_FAILURE(cornersOf(lenses.back(), ul, lr));
    EXPECT_EQ(ul.x, static_cast<float>((EFFECT_WALK_WIDTH - pw) / 2));
    EXPECT_EQ(ul.y, static_cast<float>((EFFECT_WALK_HEIGHT - ph) / 2));

    // Dropped on the remover: the library is empty, Fill and the tiles off.
    ASSERT_NO_FATAL_FAILURE(dragPatternOnto(page, CPatternPage::ID_REMOVE));
    EXPECT_EQ(page->patternCount(), 0);
    EXPECT_EQ(page->selectedPattern(), -1);
    for (int id : {CPatternPage::ID_FILL, 2203, 2204, 2205, 2206}) EXPECT_FALSE(page->control(id)->isEnabled()) << id;
}

// A clip whose box is (0, 0, 99, 49): the rectangle from (left, top) to
// (left + 98.9375, top + 48.9375), centred in the 120 x 80 view.
TEST_F(PatternPageWalkTest, AHundredByFiftyClipsRectangle) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(10, 10), QPoint(109, 59)));
    CPatternPage* page = openPage();
    ASSERT_NE(page, nullptr);
    nameLibrary(page, QStringLiteral("Hundred"));
    ASSERT_TRUE(modalsAsExpected());
    click(page->control(CPatternPage::ID_DEFINE));
    int pw = 0, ph = 0;
    ASSERT_FALSE(patternPixels(&pw, &ph).empty());
    ASSERT_EQ(pw, 100);
    ASSERT_EQ(ph, 50);
    ASSERT_NO_FATAL_FAILURE(dragPatternOnto(page, CPatternPage::ID_TILE_NORMAL));
    const std::vector<LENS*> lenses = lensesOf(activePicture());
    ASSERT_EQ(lenses.size(), 2u);
    FLOAT_POINT ul, lr;
    ASSERT_NO_FATAL_FAILURE(cornersOf(lenses.back(), ul, lr));
    EXPECT_EQ(ul.x, 10.0f);
    EXPECT_EQ(ul.y, 15.0f);
    EXPECT_EQ(lr.x, 10.0f + 98.9375f);
    EXPECT_EQ(lr.y, 15.0f + 48.9375f);
}

// A library made with New... and a pattern defined: the defined pattern's
// scratch store is still open when the program ends, and the end closes it
// (no "is open" warning), as it closes every other scratch store.
TEST_F(PatternPageWalkTest, TheProgramsEndLeavesNoScratchFileOpenAfterDefine) {
    CPatternPage* page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(61, 44)));
    nameLibrary(page, QStringLiteral("Kept"));
    ASSERT_TRUE(modalsAsExpected());
    click(page->control(CPatternPage::ID_DEFINE));
    ASSERT_EQ(page->patternCount(), 1);
    PIX_STORE* defined = nullptr;
    theSession->viewSrcPixStore(&defined);
    ASSERT_NE(defined, nullptr);
    ASSERT_TRUE(defined->hasPixelData()) << "the defined pattern's store is open";
    testing::internal::CaptureStdout();
    shutDownProgram();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("is open"), std::string::npos) << printed;
}

}  // namespace
