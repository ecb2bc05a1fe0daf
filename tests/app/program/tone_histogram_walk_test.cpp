// Tone Cast and Histogram from their menu items to the pixels, as a person
// meets them in the running program: a PNG picture opened through File
// Open, a rectangle lens drawn with the lens tool, Effects > Color
// Correction > Tone Cast chosen, a knot added on the curve editor and
// dragged with the mouse, OK: the picture equals the fixture mapped through
// the tables the effect builds from the record the operation got (which is
// the editor's, field by field), blended through the lens's coverage; Undo
// and Redo through the Edit menu leave the picture's file byte-identical;
// Save As in the native format, the picture opened again and a forced full
// replay give the same pixels. Histogram the same with the input levels
// moved, its graph showing the picture's histogram.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/effect_dialogs/histogram_dlg.h"
#include "app/effect_dialogs/tone_cast_dlg.h"
#include "engine/effects/tonal/contrast_map.h"
#include "engine/effects/tonal/histograms.h"
#include "engine/effects/tonal/tone_cast.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "support/ui/effect_walk.h"

namespace {

using app::effect_dialogs::CHistogramDlg;
using app::effect_dialogs::CToneCastDlg;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

using ThRgb = uitest::EffectWalkRgb;

class ToneHistogramWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("tone_histogram_picture.png")); }

    // The first operation recorded on the lens.
    template <class OP>
    OP* recorded() {
        LENS* lens = effectWalkLens(activePicture());
        EXPECT_NE(lens, nullptr);
        if (!lens) return nullptr;
        EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "recorded on the lens";
        PERS_OBJECT* first = nullptr;
        Boolean found = FALSE;
        lens->viewOpList()->viewFirst(&first, &found);
        return dynamic_cast<OP*>(first);
    }
    // The fixture's colours through three tables (red, green, blue).
    ThRgb mapped(const std::int32_t tables[3][256]) const {
        ThRgb out = fixture_;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::uint8_t>(std::clamp(tables[i % 3][fixture_[i]], 0, 255));
        return out;
    }
    void afterwards(const ThRgb& want, const std::string& name, unsigned scramble) {
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, name + "-picture"));
        EXPECT_TRUE(effectWalkSame(shown(), want, name + "-shown"));
        const std::string after = pictureFileBytes();
        ASSERT_FALSE(after.empty());
        ASSERT_NO_FATAL_FAILURE(undoToTheFixture(name));
        ASSERT_NO_FATAL_FAILURE(redoTo(want, name));
        EXPECT_TRUE(pictureFileBytes() == after) << "undo and redo changed the picture's file";
        ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / name, want, name, scramble));
    }
};

TEST_F(ToneHistogramWalkTest, ToneCastKnotDraggedOnTheEditorKeepsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(90, 62)));
    TONE_CAST_PARAMS edited;
    chooseEffect("the Tone Cast dialog",
                 {uitest::effectsMenu(), uitest::colorCorrectionMenu(), QStringLiteral("&Tone Cast...")},
                 QStringLiteral("OK"), false, [&edited](QWidget* modal) {
                     auto* d = dynamic_cast<CToneCastDlg*>(modal);
                     ASSERT_NE(d, nullptr);
                     ASSERT_NE(d->editor(), nullptr);
                     const int w = d->squareRect().width();
                     // A knot added below the diagonal at a third, dragged up.
                     const QPoint origin = d->squareRect().topLeft();
                     const QPoint from = origin + QPoint(w / 3, w - w / 6), to = origin + QPoint(w / 3 + 4, w / 3);
                     QTest::mousePress(d, Qt::LeftButton, Qt::NoModifier, from);
                     ASSERT_TRUE(d->editor()->isDragging());
                     QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(d->mapToGlobal(to)), Qt::NoButton,
                                      Qt::LeftButton, Qt::NoModifier);
                     QApplication::sendEvent(d, &move);
                     QTest::mouseRelease(d, Qt::LeftButton, Qt::NoModifier, to);
                     ASSERT_EQ(d->editor()->record().channel_curve[0].num_pts, 3u);
                     EXPECT_EQ(d->editor()->record().channel_curve[0].x[1], static_cast<float>(w / 3 + 4) / w);
                     edited = d->editor()->record();
                 });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(seen_.title, "Tone Cast");
    auto* op = recorded<TONE_CAST_OP>();
    ASSERT_NE(op, nullptr);
    TONE_CAST_PARAMS got;
    op->viewParams(nullptr, &got);
    EXPECT_EQ(got.channel, 0);
    for (int k = 0; k < TONE_CAST_CURVES; ++k) {
        EXPECT_EQ(got.channel_curve[k].mode, edited.channel_curve[k].mode) << k;
        ASSERT_EQ(got.channel_curve[k].num_pts, edited.channel_curve[k].num_pts) << k;
        for (std::uint32_t i = 0; i < got.channel_curve[k].num_pts; ++i) {
            EXPECT_EQ(got.channel_curve[k].x[i], edited.channel_curve[k].x[i]);
            EXPECT_EQ(got.channel_curve[k].y[i], edited.channel_curve[k].y[i]);
        }
    }
    // The effect's tables: the master curve, then each colour's added.
    std::int32_t tables[3][256];
    for (int c = 0; c < 3; ++c) {
        TONE_CAST_EFFECT::_setMapArray(tables[c], got.channel_curve[0]);
        TONE_CAST_EFFECT::_setChannelArray(tables[c], got.channel_curve[c + 1]);
    }
    const ThRgb want = effectOverTheLens(mapped(tables));
    ASSERT_NE(want, fixture_);
    afterwards(want, "tone-cast", 37);
}

TEST_F(ToneHistogramWalkTest, HistogramInputLevelsMovedKeepThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(25, 10), QPoint(100, 70)));
    long peak = 0;
    chooseEffect("the Histogram dialog",
                 {uitest::effectsMenu(), uitest::colorCorrectionMenu(), QStringLiteral("&Histogram...")},
                 QStringLiteral("OK"), false, [&peak](QWidget* modal) {
                     auto* d = dynamic_cast<CHistogramDlg*>(modal);
                     ASSERT_NE(d, nullptr);
                     ASSERT_NE(d->histogram(), nullptr);
                     long level = 0;
                     peak = d->histogram()->viewMaxCombinedCount(&level);
                     for (const auto& [id, value] : {std::pair{CHistogramDlg::ID_IN_HIGH, "190"},
                                                     std::pair{CHistogramDlg::ID_IN_LOW, "40"}}) {
                         auto* edit = d->controlAs<QLineEdit>(id);
                         ASSERT_NE(edit, nullptr);
                         edit->setFocus();
                         edit->selectAll();
                         QTest::keyClicks(edit, QString::fromLatin1(value));
                     }
                     EXPECT_EQ(d->inLow(), 40);
                     EXPECT_EQ(d->inHigh(), 190);
                 });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(seen_.title, "Histogram");
    EXPECT_GT(peak, 0) << "the graph shows the picture's histogram";
    auto* op = recorded<CONTRAST_MAP_OP>();
    ASSERT_NE(op, nullptr);
    CONTRAST_MAP_PARAMS got;
    op->viewParams(nullptr, &got);
    EXPECT_EQ(got.sets[0].black_in, 40.0f / 255.0f);
    EXPECT_EQ(got.sets[0].white_in, 190.0f / 255.0f);
    std::int32_t master[256];
    CONTRAST_MAP_EFFECT::_computeLevelsTable(got.sets[0], master);
    std::int32_t tables[3][256];
    for (int c = 0; c < 3; ++c) {
        std::copy(std::begin(master), std::end(master), tables[c]);
        CONTRAST_MAP_EFFECT::_addChannelLevels(got.sets[c + 1], tables[c]);
    }
    const ThRgb want = effectOverTheLens(mapped(tables));
    ASSERT_NE(want, fixture_);
    afterwards(want, "histogram", 41);
}

}  // namespace
