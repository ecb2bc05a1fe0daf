// The Bucket Fill tool as a person meets it in the running program: the
// walk picture opened through File Open, the tool picked on the Tools
// palette by its key F, a click on the picture window. The click is
// recorded as a bucket fill; the pixels it changed are exactly the
// four-connected area of like colour (0.09 of each channel either side of
// the clicked pixel) found by a plain flood typed here, each of them moved
// to the foreground colour at the tool's opacity; the view shows it, and
// Undo and Redo through the Edit menu take it back and again.
#include <gtest/gtest.h>

#include <QTest>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/palettes/tools_palette.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/paint/bucket_op.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "support/bred_drive.h"
#include "support/ui/effect_walk.h"

namespace {

using BfwRgb = uitest::EffectWalkRgb;
constexpr int BFW_W = uitest::EFFECT_WALK_WIDTH, BFW_H = uitest::EFFECT_WALK_HEIGHT;
constexpr int BFW_BUCKET_TOOL = 136;

// The four-connected pixels (RGB bytes) within the clicked pixel's windows.
std::vector<std::uint8_t> bfwFlood(const BfwRgb& rgb, int sx, int sy, float tolerance) {
    const std::uint8_t* seed = &rgb[(std::size_t(sy) * BFW_W + sx) * 3];
    int lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::max(0, static_cast<int>(seed[k] - 255 * tolerance));
        hi[k] = std::min(255, static_cast<int>(seed[k] + 255 * tolerance));
    }
    std::vector<std::uint8_t> inside(std::size_t(BFW_W) * BFW_H, 0);
    std::vector<int> queue{sy * BFW_W + sx};
    inside[std::size_t(sy) * BFW_W + sx] = 1;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const int i = queue[head], x = i % BFW_W, y = i / BFW_W;
        const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& n : next) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= BFW_W || n[1] >= BFW_H) continue;
            const int j = n[1] * BFW_W + n[0];
            const std::uint8_t* p = &rgb[std::size_t(j) * 3];
            bool ok = !inside[std::size_t(j)];
            for (int k = 0; k < 3; ++k) ok = ok && p[k] >= lo[k] && p[k] <= hi[k];
            if (ok) {
                inside[std::size_t(j)] = 1;
                queue.push_back(j);
            }
        }
    }
    return inside;
}

class BucketFillWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("bucket_picture.png")); }
};

TEST_F(BucketFillWalkTest, TheBucketKeyAndAClickFillTheAreaOfLikeColour) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    CToolsPaletteDlg* palette = application()->toolsPalette();
    ASSERT_NE(palette, nullptr);
    if (!palette->isVisible()) {
        ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")}));
    }
    QTest::keyClick(palette, Qt::Key_F);
    settle();
    ASSERT_EQ(theSession->viewCurrentToolCode(), BFW_BUCKET_TOOL) << "F picks the Bucket Fill";
    ASSERT_NE(dynamic_cast<BUCKET_OP*>(theSession->viewCurrentTool()), nullptr);
    const QPoint at(40, 30);
    dragOnView(activeView(), at, at, 1);
    ASSERT_TRUE(modalsAsExpected());

    PICTURE* picture = activePicture();
    ASSERT_NE(picture, nullptr);
    const std::vector<GRAPHIC*> graphics = graphicsOf(*picture);
    ASSERT_EQ(graphics.size(), 1u);
    const std::vector<BRED_OP*> recorded = opsOf(graphics[0]->viewOpList());
    ASSERT_EQ(recorded.size(), 1u);
    auto* bucket = dynamic_cast<BUCKET_OP*>(recorded[0]);
    ASSERT_NE(bucket, nullptr) << "the click is recorded as a bucket fill";
    EXPECT_TRUE(bucket->isRegionValid());

    const BfwRgb painted = uitest::effectWalkPixels(picture);
    ASSERT_NE(painted, fixture_);
    EXPECT_TRUE(uitest::effectWalkSame(shown(), painted, "bucket-shown"));
    const std::vector<std::uint8_t> inside = bfwFlood(fixture_, at.x(), at.y(), 0.09f);
    COLOR* fore = nullptr;
    theSession->viewForegroundColor(&fore);
    std::uint8_t* f = nullptr;
    fore->viewValue(RGBA8, &f);
    ASSERT_NE(f, nullptr);
    float opacity = 0;
    bucket->viewOpacity(&opacity);
    for (int y = 0; y < BFW_H; ++y)
        for (int x = 0; x < BFW_W; ++x) {
            const std::size_t i = std::size_t(y) * BFW_W + x;
            for (int k = 0; k < 3; ++k) {
                if (!inside[i]) {
                    ASSERT_EQ(painted[i * 3 + k], fixture_[i * 3 + k]) << "outside the area: " << x << "," << y;
                    continue;
                }
                const double laid = fixture_[i * 3 + k] * (1.0 - opacity) + f[k + 1] * opacity;
                ASSERT_NEAR(painted[i * 3 + k], laid, 1.0) << "inside the area: " << x << "," << y;
            }
        }
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("bucket"));
    ASSERT_NO_FATAL_FAILURE(redoTo(painted, "bucket"));
}

}  // namespace
