// Window > Colors as a person meets it in the running program: the Colors
// palette opened from the menu, 255, 0, 0 typed into its RGB edits; the
// session's foreground colour and the Tools palette's square turn red; a
// Bucket Fill click then lays red at the tool's opacity over the area it
// fills (Effects > Fill > Color Fill is still greyed in the program), and
// the picture keeps it when saved and opened again.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/controls/numeric_edits.h"
#include "app/dialogs/colors_dlg.h"
#include "app/palettes/tools_palette.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/picture/picture.h"
#include "engine/paint/bucket_op.h"
#include "support/bred_drive.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "support/ui/effect_walk.h"

namespace {

using uitest::effectWalkPixels;
using uitest::effectWalkSame;

class ColorsWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        CColorsDlg::setColorMode(2);
        ASSERT_NO_FATAL_FAILURE(startWalk("colors_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    }
    static void typeInto(CColorsDlg* palette, int i, const QString& text) {
        QLineEdit* edit = palette->edit(i);
        ASSERT_TRUE(edit->isVisible());
        QTest::mouseDClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

// The program starts with the colour pair the Tools palette's squares show:
// black on white (a transform's uncovered corners take the background).
TEST_F(ColorsWalkTest, TheSessionsColoursStartAsTheToolsPaletteShowsThem) {
    CToolsPaletteDlg* tools = application()->toolsPalette();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->foregroundColor(), makeColorRef(0, 0, 0));
    EXPECT_EQ(tools->backgroundColor(), makeColorRef(255, 255, 255));
    COLOR* foreground = nullptr;
    theSession->viewForegroundColor(&foreground);
    ASSERT_NE(foreground, nullptr);
    EXPECT_EQ(colorRefOf(foreground), makeColorRef(0, 0, 0));
    COLOR* background = nullptr;
    theSession->viewBackgroundColor(&background);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(colorRefOf(background), makeColorRef(255, 255, 255));
}

TEST_F(ColorsWalkTest, RedTypedIntoThePaletteFillsALensRedThroughSaveAndReopen) {
    CColorsDlg* palette = application()->colorsPalette();
    ASSERT_NE(palette, nullptr);
    ASSERT_FALSE(palette->isVisible());
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Colors")}));
    ASSERT_TRUE(palette->isVisible());
    EXPECT_TRUE(palette->isPalette());
    EXPECT_EQ(palette->colorModel(), 2);
    ASSERT_NO_FATAL_FAILURE(typeInto(palette, 0, QStringLiteral("255")));
    ASSERT_NO_FATAL_FAILURE(typeInto(palette, 1, QStringLiteral("0")));
    ASSERT_NO_FATAL_FAILURE(typeInto(palette, 2, QStringLiteral("0")));
    settle();
    EXPECT_EQ(colorRefOf(palette->foregroundColor()), makeColorRef(255, 0, 0));
    EXPECT_EQ(palette->foregroundChip()->colorRef(), makeColorRef(255, 0, 0));
    EXPECT_FALSE(palette->foregroundChip()->isChanged());
    COLOR* foreground = nullptr;
    theSession->viewForegroundColor(&foreground);
    ASSERT_NE(foreground, nullptr);
    EXPECT_EQ(colorRefOf(foreground), makeColorRef(255, 0, 0));
    CToolsPaletteDlg* tools = application()->toolsPalette();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->foregroundColor(), makeColorRef(255, 0, 0));

    // The Bucket Fill (F on the Tools palette), a click at (40, 30).
    QTest::keyClick(tools, Qt::Key_F);
    settle();
    auto* tool = dynamic_cast<BUCKET_OP*>(theSession->viewCurrentTool());
    ASSERT_NE(tool, nullptr);
    const QPoint at(40, 30);
    dragOnView(activeView(), at, at, 1);
    ASSERT_TRUE(modalsAsExpected());
    const std::vector<GRAPHIC*> graphics = graphicsOf(*activePicture());
    ASSERT_EQ(graphics.size(), 1u);
    const std::vector<BRED_OP*> recorded = opsOf(graphics[0]->viewOpList());
    ASSERT_EQ(recorded.size(), 1u);
    auto* bucket = dynamic_cast<BUCKET_OP*>(recorded[0]);
    ASSERT_NE(bucket, nullptr);
    float opacity = 0;
    bucket->viewOpacity(&opacity);
    const uitest::EffectWalkRgb red = effectWalkPixels(activePicture());
    // Every changed pixel is the fixture with red laid over it at the
    // opacity; the clicked one among them.
    std::size_t changed = 0;
    for (std::size_t p = 0; p * 3 < red.size(); ++p) {
        if (red[p * 3] == fixture_[p * 3] && red[p * 3 + 1] == fixture_[p * 3 + 1] &&
            red[p * 3 + 2] == fixture_[p * 3 + 2])
            continue;
        ++changed;
        for (int k = 0; k < 3; ++k) {
            const double laid = fixture_[p * 3 + k] * (1.0 - opacity) + (k == 0 ? 255.0 : 0.0) * opacity;
            ASSERT_NEAR(red[p * 3 + k], laid, 1.0) << "pixel " << p << " band " << k;
        }
    }
    const std::size_t clicked = static_cast<std::size_t>(at.y()) * uitest::EFFECT_WALK_WIDTH + at.x();
    EXPECT_NE(red[clicked * 3], fixture_[clicked * 3]);
    EXPECT_GT(changed, 1u);
    EXPECT_TRUE(effectWalkSame(shown(), red, "colors-fill-shown"));
    // Saved in the native format, closed and opened again: still red.
    const std::string stem = work_ / "colors";
    expectFileDialog(stem, QStringLiteral("Meridel"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")}));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_TRUE(pictureWindows().empty());
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(stem + ".vtl", QStringLiteral("All Images")));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), red, "colors-reopened"));
}

}  // namespace
