// Median from its menu item to the pixels, as a person meets it in the
// running program: a PNG picture opened through File Open, a rectangle lens
// drawn with the lens tool, Effects > Special > Median chosen and its
// window answered (radius 5 typed, OK); under the lens each colour band
// takes the middle value of its 5 x 5 neighbourhood (the picture's edges
// repeated), blended through the lens's coverage on its edge; Undo and Redo
// through the Edit menu leave the picture's file byte-identical; Save As in
// the native format, the picture opened again and a forced full replay give
// the same pixels. Apply then Cancel takes the median back; Maximum and
// Minimum open the same window under their own names. Effects > Special >
// Average opens its effect dialog (CAverageDlg): the size typed, OK, and
// under the lens each band the truncated mean of its neighbourhood.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/effect_dialogs/numeric_effect_dlgs.h"
#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "platform/ui/control_ids.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "support/area_reference.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CMedianDlg;

constexpr int MW_SIZE_EDIT = 1005;
using uitest::EFFECT_WALK_HEIGHT;
using uitest::EFFECT_WALK_WIDTH;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

using MwRgb = uitest::EffectWalkRgb;

const QString MW_SPECIAL = QStringLiteral("S&pecial");
constexpr int MW_SIZE = 5;

// The median of an opaque picture's band k at (x, y) over the side x side
// neighbourhood (hotspot side / 2), rows and columns past the edges
// repeating the edge: the value of rank side^2 / 2 - 1 among the
// neighbourhood's values sorted upwards.
std::uint8_t mwMedianAt(const MwRgb& rgb, int x, int y, int k, int side) {
    std::vector<std::uint8_t> values;
    const int reach = side / 2;
    for (int dy = -reach; dy < side - reach; ++dy) {
        for (int dx = -reach; dx < side - reach; ++dx) {
            const int sx = std::clamp(x + dx, 0, EFFECT_WALK_WIDTH - 1);
            const int sy = std::clamp(y + dy, 0, EFFECT_WALK_HEIGHT - 1);
            values.push_back(rgb[(static_cast<std::size_t>(sy) * EFFECT_WALK_WIDTH + sx) * 3 + k]);
        }
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2 - 1];
}

class MedianWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("median_picture.png")); }

    // Effects > Special > Median: the radius typed into the window, which is
    // answered by the button with the label (Apply first when asked).
    void chooseMedian(const QString& button, bool apply_first = false) {
        chooseEffect("the Median window", {uitest::effectsMenu(), MW_SPECIAL, QStringLiteral("Me&dian...")}, button,
                     apply_first, [this](QWidget* modal) {
                         auto* dialog = dynamic_cast<CMedianDlg*>(modal);
                         ASSERT_NE(dialog, nullptr) << seen_.kind;
                         auto* edit = dialog->controlAs<QLineEdit>(MW_SIZE_EDIT);
                         ASSERT_NE(edit, nullptr);
                         EXPECT_EQ(edit->text(), "3") << "a new median's size";
                         edit->setFocus();
                         edit->selectAll();
                         QTest::keyClicks(edit, QString::number(MW_SIZE));
                         ASSERT_NE(dialog->field(MW_SIZE_EDIT), nullptr);
                         EXPECT_EQ(dialog->field(MW_SIZE_EDIT)->value, MW_SIZE);
                     });
    }
    // The fixture with the median where the lens covers it, blended through
    // the lens's coverage on its edge as the picture blends every effect.
    MwRgb medianUnderTheLens() {
        MwRgb want = fixture_;
        LENS* lens = effectWalkLens(activePicture());
        EXPECT_NE(lens, nullptr);
        if (!lens) return want;
        const std::vector<std::uint8_t> coverage = uitest::effectWalkCoverage(lens->viewRegion());
        std::size_t covered = 0;
        for (int y = 0; y < EFFECT_WALK_HEIGHT; ++y) {
            for (int x = 0; x < EFFECT_WALK_WIDTH; ++x) {
                const std::size_t p = static_cast<std::size_t>(y) * EFFECT_WALK_WIDTH + x;
                const unsigned c = coverage[p];
                if (c == 0) continue;
                covered += c == 255 ? 1 : 0;
                for (int k = 0; k < 3; ++k) {
                    const unsigned v = fixture_[p * 3 + k], e = mwMedianAt(fixture_, x, y, k, MW_SIZE);
                    const double r = static_cast<float>(1.0 / 255.0);
                    want[p * 3 + k] = static_cast<std::uint8_t>(static_cast<std::int64_t>(
                        static_cast<double>(e * c) * r + static_cast<double>((255 - c) * v) * r));
                }
            }
        }
        EXPECT_GT(covered, 1500u);
        EXPECT_NE(want, fixture_);
        return want;
    }
};

TEST_F(MedianWalkTest, MedianThroughItsWindowKeepsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "median-opened"));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    const MwRgb filtered = medianUnderTheLens();

    ASSERT_NO_FATAL_FAILURE(chooseMedian(QStringLiteral("OK")));
    EXPECT_EQ(seen_.title, "Median");
    expectApplyOkCancelSeen();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), filtered, "median-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), filtered, "median-shown"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "the median recorded on the lens";
    const std::string after = pictureFileBytes();
    ASSERT_FALSE(after.empty());

    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("median"));
    ASSERT_NO_FATAL_FAILURE(redoTo(filtered, "median"));
    EXPECT_TRUE(pictureFileBytes() == after) << "undo and redo changed the picture's file";

    // The recorded op, read from the file, filters with the size typed.
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "median", filtered, "median", 17));
}

// Apply shows the median at once; Cancel takes it back and records nothing.
// Maximum and Minimum (the size window) open under their names, at the new
// operation's size 3; Cancel leaves the picture.
TEST_F(MedianWalkTest, ApplyThenCancelTakesItBackAndTheOtherTwoOpen) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(30, 20), QPoint(90, 60)));
    const MwRgb filtered = medianUnderTheLens();
    ASSERT_NO_FATAL_FAILURE(chooseMedian(QStringLiteral("Cancel"), true));
    EXPECT_TRUE(effectWalkSame(applied_, filtered, "median-applied"));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "median-cancelled"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "nothing recorded";

    const struct {
        QString item;
        std::string title;
    } OTHERS[] = {{QStringLiteral("Ma&ximum..."), "Maximum"},
                  {QStringLiteral("M&inimum..."), "Minimum"}};
    for (const auto& other : OTHERS) {
        SCOPED_TRACE(other.title);
        uitest::SeenModal seen;
        int size = 0;
        expectModal(other.title, [&seen, &size](QWidget* modal) {
            seen = uitest::seeModal(modal);
            auto* edit = qobject_cast<QLineEdit*>(platform::ui::findControl(modal, MW_SIZE_EDIT));
            ASSERT_NE(edit, nullptr);
            size = edit->text().toInt();
            QAbstractButton* cancel = uitest::buttonLabelled(modal, {QStringLiteral("Cancel")});
            ASSERT_NE(cancel, nullptr);
            QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, cancel->rect().center());
        });
        ASSERT_TRUE(chooseMenu({uitest::effectsMenu(), MW_SPECIAL, other.item}));
        ASSERT_TRUE(modalsAsExpected());
        EXPECT_EQ(seen.title, other.title);
        EXPECT_EQ(size, 3);
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "median-others-cancelled"));
    }
}

// Average through its effect dialog: it opens at the new operation's size
// 3; 4 typed, its preview follows; OK averages the lens over 4 x 4
// neighbourhoods (hotspot at 2, 2; edges repeated), recorded on the lens
// and kept through Undo, Redo, Save, reopening and a forced replay.
TEST_F(MedianWalkTest, AverageThroughItsEffectDialogAveragesTheLens) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    const area_reference::Picture whole{EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT, 3, fixture_};
    const MwRgb want = effectOverTheLens(area_reference::neighbourhood("average", whole, 4));
    ASSERT_NE(want, fixture_);
    QString opened;
    bool previewed = false;
    chooseEffect("the Average dialog", {uitest::effectsMenu(), MW_SPECIAL, QStringLiteral("&Average...")},
                 QStringLiteral("OK"), false, [&opened, &previewed](QWidget* modal) {
                     auto* dialog = dynamic_cast<app::effect_dialogs::CAverageDlg*>(modal);
                     ASSERT_NE(dialog, nullptr) << "not the Average effect dialog";
                     auto* edit = dialog->controlAs<QLineEdit>(1005);
                     ASSERT_NE(edit, nullptr);
                     opened = edit->text();
                     const QImage before = dialog->previewPair().after().image();
                     edit->setFocus();
                     edit->selectAll();
                     QTest::keyClicks(edit, QStringLiteral("4"));
                     previewed = !before.isNull() && dialog->previewPair().after().image() != before;
                 });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(opened, QStringLiteral("3")) << "a new average's size";
    EXPECT_TRUE(previewed) << "the after preview follows the size";
    EXPECT_EQ(seen_.title, "Average");
    expectApplyOkCancelSeen();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, "average-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), want, "average-shown"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "the average recorded on the lens";
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("average"));
    ASSERT_NO_FATAL_FAILURE(redoTo(want, "average"));
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "average", want, "average", 23));
}

}  // namespace
