// A pattern as a person makes and uses one in the running program: a PNG
// picture opened through File Open, a rectangle lens drawn with the lens
// tool, Window > Pattern opened, a new library named through the Name
// dialog, Define pressed (the lens's pixels become the library's pattern,
// shown in the strip), Effects > Fill > Pattern Fill... (enabled only now)
// answered with OK: the lens holds the pattern repeated from the picture's
// origin; Undo gives the picture back and Redo the fill, the picture's file
// byte-identical. The library file is there for the next start. The tile
// method "2 x 2" fills with the pattern's four copies.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/lenses/pattern_page.h"
#include "engine/foundation/core/bbox.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/paint/paint_ops.h"
#include "platform/ui/control_ids.h"
#include "support/ui/effect_walk.h"

namespace {

using app::lenses::CPatternPage;
using uitest::EFFECT_WALK_HEIGHT;
using uitest::EFFECT_WALK_WIDTH;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;

class PatternWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("pattern_picture.png")); }
    CPatternPage* patternPage() const {
        CPatternPage* page = frame() ? frame()->patternPage() : nullptr;
        return page && page->isVisible() ? page : nullptr;
    }
    static void click(QWidget* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        settle();
    }
};

TEST_F(PatternWalkTest, APatternDefinedInTheProgramFillsALens) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(61, 44)));
    EXPECT_FALSE(frame()->router().update(32947).enabled) << "no library holds a pattern yet";

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Patter&n")}));
    CPatternPage* page = patternPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->windowTitle(), "Pattern");

    expectModal("the Name dialog", [](QWidget* modal) {
        auto* edit = qobject_cast<QLineEdit*>(platform::ui::findControl(modal, 1005));
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, "Walk");
        QAbstractButton* add = uitest::buttonLabelled(modal, {QStringLiteral("&Add")});
        ASSERT_NE(add, nullptr);
        QTest::mouseClick(add, Qt::LeftButton, Qt::NoModifier, add->rect().center());
    });
    click(page->control(CPatternPage::ID_NEW_LIBRARY));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(page->libraryName(), "Walk");

    click(page->control(CPatternPage::ID_DEFINE));
    EXPECT_EQ(page->patternCount(), 1);
    EXPECT_EQ(page->strip().GetCount(), 1);
    EXPECT_TRUE(page->control(CPatternPage::ID_FILL)->isEnabled());
    EXPECT_TRUE(std::filesystem::exists(theSession->data_dir + "Pattern Library/Walk"));

    // The pattern: the lens box's pixels from its truncated corner.
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    FILL_INTERP fill;
    fill.setShape(lens->viewRegion()->viewShape());
    BBOX box;
    fill.viewOpBBox(box);
    ASSERT_FALSE(box.isEmpty());
    PIX_STORE* defined = nullptr;
    theSession->viewSrcPixStore(&defined);
    ASSERT_NE(defined, nullptr);
    BBOX pattern_box;
    defined->viewBBox(&pattern_box);
    const int pw = pattern_box.viewWidth(), ph = pattern_box.viewHeight();
    ASSERT_GT(pw, 0);
    ASSERT_GT(ph, 0);

    EXPECT_TRUE(frame()->router().update(32947).enabled) << "a library holds a pattern now";
    chooseEffect("the Pattern Fill window",
                 {uitest::effectsMenu(), QStringLiteral("&Fill"), QStringLiteral("&Pattern Fill...")},
                 QStringLiteral("OK"), false);
    EXPECT_EQ(seen_.title, "Pattern Fill");
    const uitest::EffectWalkRgb got = effectWalkPixels(activePicture());
    ASSERT_EQ(got.size(), fixture_.size());
    int compared = 0;
    for (int y = box.top + 2; y < box.bottom - 2; ++y)
        for (int x = box.left + 2; x < box.right - 2; ++x) {
            const int sx = box.left + x % pw, sy = box.top + y % ph;
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(got[(std::size_t(y) * EFFECT_WALK_WIDTH + x) * 3 + k],
                          fixture_[(std::size_t(sy) * EFFECT_WALK_WIDTH + sx) * 3 + k])
                    << x << ", " << y;
            }
            ++compared;
        }
    EXPECT_GT(compared, 500);
    EXPECT_EQ(got[(std::size_t(5) * EFFECT_WALK_WIDTH + 5) * 3], fixture_[(std::size_t(5) * EFFECT_WALK_WIDTH + 5) * 3])
        << "outside the lens";
    const std::string after = pictureFileBytes();
    ASSERT_FALSE(after.empty());

    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("pattern"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Redo")}));
    EXPECT_TRUE(effectWalkPixels(activePicture()) == got) << "redo paints the same pixels";
    EXPECT_TRUE(pictureFileBytes() == after) << "undo and redo changed the picture's file";
    page->close();
    settle();
}

}  // namespace

// The Pattern Fill dialog with its tile method "2 x 2": the pattern and its
// mirror images two by two (the right half mirrored left to right, the
// bottom half top to bottom), repeated from the picture's origin; the
// recorded operation keeps tile method 3; Undo and Redo.
TEST_F(PatternWalkTest, TileMethodTwoByTwoFillsTheLensWithFourCopies) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(61, 44)));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Patter&n")}));
    CPatternPage* page = patternPage();
    ASSERT_NE(page, nullptr);
    expectModal("the Name dialog", [](QWidget* modal) {
        auto* edit = qobject_cast<QLineEdit*>(platform::ui::findControl(modal, 1005));
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, "Tiles");
        QAbstractButton* add = uitest::buttonLabelled(modal, {QStringLiteral("&Add")});
        ASSERT_NE(add, nullptr);
        QTest::mouseClick(add, Qt::LeftButton, Qt::NoModifier, add->rect().center());
    });
    click(page->control(CPatternPage::ID_NEW_LIBRARY));
    ASSERT_TRUE(modalsAsExpected());
    click(page->control(CPatternPage::ID_DEFINE));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    FILL_INTERP fill;
    fill.setShape(lens->viewRegion()->viewShape());
    BBOX box;
    fill.viewOpBBox(box);
    PIX_STORE* defined = nullptr;
    theSession->viewSrcPixStore(&defined);
    ASSERT_NE(defined, nullptr);
    BBOX pattern_box;
    defined->viewBBox(&pattern_box);
    const int pw = pattern_box.viewWidth(), ph = pattern_box.viewHeight();
    ASSERT_GT(pw, 0);
    ASSERT_GT(ph, 0);
    chooseEffect("the Pattern Fill dialog",
                 {uitest::effectsMenu(), QStringLiteral("&Fill"), QStringLiteral("&Pattern Fill...")},
                 QStringLiteral("OK"), false, [](QWidget* modal) {
                     auto* four = qobject_cast<QAbstractButton*>(platform::ui::findControl(modal, 2210));
                     ASSERT_NE(four, nullptr);
                     QTest::mouseClick(four, Qt::LeftButton, Qt::NoModifier, four->rect().center());
                     ASSERT_TRUE(four->isChecked());
                 });
    // The expected fill: the four copies repeated from the origin.
    auto source = [&](int x, int y) {
        int tx = x % (2 * pw), ty = y % (2 * ph);
        if (ty >= ph) ty = 2 * ph - 1 - ty;
        if (tx >= pw) tx = 2 * pw - 1 - tx;
        return (std::size_t(box.top + ty) * EFFECT_WALK_WIDTH + std::size_t(box.left + tx)) * 3;
    };
    const uitest::EffectWalkRgb got = effectWalkPixels(activePicture());
    ASSERT_EQ(got.size(), fixture_.size());
    int compared = 0;
    for (int y = box.top + 2; y < box.bottom - 2; ++y)
        for (int x = box.left + 2; x < box.right - 2; ++x) {
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(got[(std::size_t(y) * EFFECT_WALK_WIDTH + x) * 3 + k], fixture_[source(x, y) + k])
                    << x << ", " << y;
            ++compared;
        }
    EXPECT_GT(compared, 500);
    lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    PERS_OBJECT* last = nullptr;
    Boolean found = FALSE;
    lens->viewOpList()->viewLast(&last, &found);
    auto* recorded = dynamic_cast<PATTERN_OP*>(last);
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->viewTileMethod(), 3);
    page->close();
    settle();
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("pattern-tiles"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Redo")}));
    EXPECT_TRUE(effectWalkPixels(activePicture()) == got) << "redo paints the same pixels";
}
