// Ripple and Sphere from their menu items to the pixels, as a person meets
// them in the running program: a PNG picture opened through File Open, a
// rectangle lens drawn with the lens tool, the session's ripple operation
// given amplitude 10, angle 30 and spacing 40, Effects > Transform >
// Ripple... chosen and its dialog, open on them, accepted: under
// the lens the ripple typed again over the lens's box (the whole-area road:
// nearest pixels, wrapped at the box's edges), blended by the lens's
// coverage on its edge; Undo and Redo through the Edit menu leave the
// picture's file byte-identical; Save As, the picture opened again and a
// forced full replay give the same pixels; the same values typed into the
// Ripple dialog and OK give the same pixels, and Undo takes them back.
// Effects > Transform > Sphere...
// through the generic effect dialog bulges the lens's box the same way
// through undo, redo, save and replay. Effects > Transform > Wave, its
// dialog open with Seamless Edges on (a lens is selected), knot 3 of the
// first profile dragged 40 pixels up and OK: the pixels a wave effect given
// the dialog's record makes on a store. Effects > Transform > Cylinder... through the generic dialog
// bends the columns of the lens's box; Effects > Transform > CWave (its
// dialog accepted) in Compress/Stretch with one handle pulled
// out samples the curved wave's own mapping over the lens's box
// bilinearly; both through undo, redo, save and replay.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/cwave_dlg.h"
#include "app/effect_dialogs/wave_dlg.h"
#include "engine/effects/warp/ripple_op.h"
#include "engine/effects/warp/wave_c_op.h"
#include "engine/effects/warp/wave_op.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "support/picture_pixels.h"
#include "support/ui/effect_walk.h"

namespace {

using uitest::EFFECT_WALK_HEIGHT;
using uitest::EFFECT_WALK_WIDTH;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

using WwRgb = uitest::EffectWalkRgb;
using app::effect_dialogs::CWaveDlg;

class WarpWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("warp_picture.png")); }

    BBOX fillBox() {
        LENS* lens = effectWalkLens(activePicture());
        EXPECT_NE(lens, nullptr);
        if (!lens) return BBOX();
        FILL_INTERP fill;
        fill.setShape(lens->viewRegion()->viewShape());
        BBOX box;
        fill.viewOpBBox(box);
        return box.clippedTo(BBOX(0, 0, EFFECT_WALK_WIDTH - 1, EFFECT_WALK_HEIGHT - 1));
    }
    BBOX shapeBox() {
        LENS* lens = effectWalkLens(activePicture());
        BBOX box;
        if (lens) lens->viewRegion()->viewShape()->viewBBox(box);
        return box;
    }
    void copyPixel(WwRgb& out, std::int32_t x, std::int32_t y, std::int32_t sx, std::int32_t sy) const {
        std::memcpy(&out[(static_cast<std::size_t>(y) * EFFECT_WALK_WIDTH + x) * 3],
                    &fixture_[(static_cast<std::size_t>(sy) * EFFECT_WALK_WIDTH + sx) * 3], 3);
    }
    // The whole-area ripple over the box, typed again.
    WwRgb rippled(const BBOX& b, float amplitude, float angle, float stored_spacing) const {
        WwRgb out = fixture_;
        const std::int32_t w = b.viewWidth(), h = b.viewHeight();
        const double theta = angle * (1.0 / 360.0) * 6.283185307179586;
        const double c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
        const double k = static_cast<float>(6.283185307179586 / stored_spacing);
        const float cx = w * 0.5f, cy = h * 0.5f;
        const auto edge = [](std::int32_t v, std::int32_t n) {
            if (v < 0) return ((v % n) + n) % n;
            return v >= n ? v % n : v;
        };
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                const double p = x - static_cast<double>(cx), n = static_cast<double>(cy) - y;
                const double r = static_cast<float>(n * s + p * c);
                const double q = n * c - p * s - amplitude * std::sin(r * k);
                const std::int32_t sx = edge(static_cast<std::int32_t>(cx + r * c - q * s), w);
                const std::int32_t sy = edge(static_cast<std::int32_t>(cy - (r * s + q * c)), h);
                copyPixel(out, b.left + x, b.top + y, b.left + sx, b.top + sy);
            }
        return out;
    }
    // The sphere over the shape's box, typed again.
    WwRgb bulged(const BBOX& b) const {
        WwRgb out = fixture_;
        const std::int32_t cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        const float radius = static_cast<float>(std::min((b.right - b.left + 1) / 2, (b.bottom - b.top + 1) / 2));
        for (std::int32_t y = 0; y < EFFECT_WALK_HEIGHT; ++y)
            for (std::int32_t x = 0; x < EFFECT_WALK_WIDTH; ++x) {
                const double dx = x - cx, dy = y - cy;
                const float u = static_cast<float>(std::sqrt(dx * dx + dy * dy) / radius);
                if (u > 1.0f || u == 0.0f) continue;
                const double kk = 2.0 * std::atan2(static_cast<double>(u), std::sqrt(1.0 - static_cast<double>(u) * u)) *
                                  0.3183098861837907;
                copyPixel(out, x, y, static_cast<std::int32_t>(dx * kk / u + cx), static_cast<std::int32_t>(dy * kk / u + cy));
            }
        return out;
    }
    // The cylinder over the shape's box, typed again (rows stay).
    WwRgb bent(const BBOX& b) const {
        WwRgb out = fixture_;
        const float cx = static_cast<float>((static_cast<double>(b.left) + b.right + 1.0) * 0.5);
        const double half = (b.right - b.left + 1) * 0.5;
        for (std::int32_t y = 0; y < EFFECT_WALK_HEIGHT; ++y)
            for (std::int32_t x = 0; x < EFFECT_WALK_WIDTH; ++x) {
                const float u = static_cast<float>((x - static_cast<double>(cx)) / half);
                if (!(std::fabs(u) < 1.0f) || u == 0.0f) continue;
                const double kk = 2.0 * std::atan2(static_cast<double>(u), std::sqrt(1.0 - static_cast<double>(u) * u)) *
                                  0.3183098861837907;
                copyPixel(out, x, y, static_cast<std::int32_t>(cx + half * kk), y);
            }
        return out;
    }
    // The curved wave over the box: its own mapping over the box's size,
    // the source held inside the box and sampled bilinearly (neighbours held
    // to the last column and row), typed again.
    WwRgb curved(const BBOX& b, const ToneCastChannelSpec& shape, std::int32_t mode) const {
        WwRgb out = fixture_;
        const std::int32_t w = b.viewWidth(), h = b.viewHeight();
        WAVE_C_EFFECT effect;
        effect.setParameters(shape, mode);
        effect.setAttributes(BBOX(0, 0, w - 1, h - 1), BBOX(0, 0, w - 1, h - 1), FALSE, FALSE);
        const auto at = [&](std::int32_t px, std::int32_t py) {
            return &fixture_[(static_cast<std::size_t>(b.top + py) * EFFECT_WALK_WIDTH + b.left + px) * 3];
        };
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                float fx = 0, fy = 0;
                effect.mapSource(x, y, &fx, &fy);
                fx = std::clamp(fx, 0.0f, w - 1.0f);
                fy = std::clamp(fy, 0.0f, h - 1.0f);
                const std::int32_t x0 = static_cast<std::int32_t>(fx), y0 = static_cast<std::int32_t>(fy);
                const std::int32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
                const float dx = fx - static_cast<float>(x0), dy = fy - static_cast<float>(y0);
                const std::uint8_t *a = at(x0, y0), *c = at(x0, y1), *d = at(x1, y0), *f = at(x1, y1);
                std::uint8_t* o = &out[(static_cast<std::size_t>(b.top + y) * EFFECT_WALK_WIDTH + b.left + x) * 3];
                for (int k = 0; k < 3; ++k)
                    o[k] = static_cast<std::uint8_t>((1 - dx) * (1 - dy) * a[k] + (1 - dx) * dy * c[k] +
                                                     dx * (1 - dy) * d[k] + dx * dy * f[k]);
            }
        return out;
    }
    void keepsThroughUndoRedoSaveAndReplay(const WwRgb& want, const std::string& name, unsigned scramble) {
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, name + "-picture"));
        EXPECT_TRUE(effectWalkSame(shown(), want, name + "-shown"));
        LENS* lens = effectWalkLens(activePicture());
        ASSERT_NE(lens, nullptr);
        EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "recorded on the lens";
        const std::string after = pictureFileBytes();
        ASSERT_FALSE(after.empty());
        ASSERT_NO_FATAL_FAILURE(undoToTheFixture(name));
        ASSERT_NO_FATAL_FAILURE(redoTo(want, name));
        EXPECT_TRUE(pictureFileBytes() == after) << "undo and redo changed the picture's file";
        ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / name, want, name, scramble));
    }
};

TEST_F(WarpWalkTest, RippleThroughItsDialogKeepsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 12), QPoint(100, 70)));
    auto* ripple = dynamic_cast<RIPPLE_OP*>(viewCachedObject("RippleOp"));
    ASSERT_NE(ripple, nullptr);
    ripple->setParameters(10, 30, 40, TRUE);
    const WwRgb want = effectOverTheLens(rippled(fillBox(), 10, 30, 40.5f));
    ASSERT_NE(want, fixture_);
    // The Ripple dialog opens on them and OK applies them.
    std::string seen;
    expectModal("the Ripple dialog", [&seen](QWidget* modal) {
        auto* dialog = dynamic_cast<app::effect_dialogs::CEffectDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        seen = dialog->GetClassName();
        for (const auto& [id, value] : {std::pair{1200, "30"}, std::pair{1201, "10"}, std::pair{1203, "40"}}) {
            auto* edit = dialog->controlAs<QLineEdit>(id);
            ASSERT_NE(edit, nullptr) << id;
            EXPECT_EQ(edit->text().toStdString(), value) << id;
        }
        QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    ASSERT_TRUE(chooseMenu({uitest::effectsMenu(), QStringLiteral("&Transform"), QStringLiteral("Ripp&le...")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(seen, "CRippleDlg");
    ASSERT_NO_FATAL_FAILURE(keepsThroughUndoRedoSaveAndReplay(want, "ripple", 29));
}

TEST_F(WarpWalkTest, RippleTypedIntoItsDialogRipplesTheLensAndUndoes) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 12), QPoint(100, 70)));
    const WwRgb want = effectOverTheLens(rippled(fillBox(), 10, 30, 40.5f));
    ASSERT_NE(want, fixture_);
    expectModal("the Ripple dialog", [](QWidget* modal) {
        auto* window = dynamic_cast<app::effect_dialogs::CEffectDlg*>(modal);
        ASSERT_NE(window, nullptr);
        for (const auto& [id, value] : {std::pair{1200, 30}, std::pair{1201, 10}, std::pair{1203, 40}}) {
            auto* edit = window->controlAs<QLineEdit>(id);
            ASSERT_NE(edit, nullptr) << id;
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QString::number(value));
        }
        auto* wrap = window->controlAs<QRadioButton>(2314);
        ASSERT_NE(wrap, nullptr);
        QTest::mouseClick(wrap, Qt::LeftButton, Qt::NoModifier, QPoint(4, wrap->height() / 2));
        QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    ASSERT_TRUE(chooseMenu({uitest::effectsMenu(), QStringLiteral("&Transform"), QStringLiteral("Ripp&le...")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, "ripple-window"));
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("ripple-window"));
}

TEST_F(WarpWalkTest, SphereThroughTheGenericDialogKeepsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(15, 8), QPoint(95, 72)));
    const WwRgb want = effectOverTheLens(bulged(shapeBox()));
    ASSERT_NE(want, fixture_);
    chooseGenericEffect("the Sphere dialog",
                        {uitest::effectsMenu(), QStringLiteral("&Transform"), QStringLiteral("Sph&ere...")},
                        QStringLiteral("OK"), false);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(seen_.title, "Sphere");
    ASSERT_NO_FATAL_FAILURE(keepsThroughUndoRedoSaveAndReplay(want, "sphere", 31));
}

TEST_F(WarpWalkTest, WaveThroughItsDialogAfterAKnotDragKeepsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(18, 10), QPoint(98, 70)));
    auto* wave = dynamic_cast<WAVE_OP*>(viewCachedObject("WaveOp"));
    ASSERT_NE(wave, nullptr);
    std::string seen;
    expectModal("the Wave dialog", [&seen](QWidget* modal) {
        auto* dialog = dynamic_cast<CWaveDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        seen = dialog->GetClassName();
        EXPECT_TRUE(dialog->seamless()) << "a lens is selected: Seamless Edges on";
        EXPECT_EQ(dialog->firstEditable(), 1);
        // Knot 3 of the first profile dragged 40 pixels up.
        const QPoint from = dialog->squareRect().topLeft() + dialog->knotCentre(0, 3);
        QTest::mousePress(dialog, Qt::LeftButton, Qt::NoModifier, from);
        ASSERT_TRUE(dialog->isDragging());
        const QPoint to = from - QPoint(0, 40);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(dialog->mapToGlobal(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog, &move);
        QTest::mouseRelease(dialog, Qt::LeftButton, Qt::NoModifier, to);
        EXPECT_EQ(dialog->value(0, 3), 40);
        QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    ASSERT_TRUE(chooseMenu({uitest::effectsMenu(), QStringLiteral("&Transform"), QStringLiteral("&Wave")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(seen, "CWaveDlg");
    const WAVE_SETTINGS settings = wave->viewParameters();
    EXPECT_FLOAT_EQ(settings.first.y[3], (114.0f - 40.0f) / 228.0f);
    EXPECT_EQ(settings.seamless, 1);
    // The dialog's record given to a wave effect of its own, run on a store
    // holding the fixture over the lens's box.
    const BBOX box = fillBox();
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(EFFECT_WALK_WIDTH) * EFFECT_WALK_HEIGHT * 4);
    for (std::size_t p = 0; p < static_cast<std::size_t>(EFFECT_WALK_WIDTH) * EFFECT_WALK_HEIGHT; ++p) {
        argb[p * 4] = 255;
        for (int k = 0; k < 3; ++k) argb[p * 4 + 1 + k] = fixture_[p * 3 + k];
    }
    StorePtr store = storeOf(EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT, RGBA8, argb);
    store->commit();
    WAVE_EFFECT direct;
    direct.setParameters(settings);
    store->effect(box, &direct, 255);
    ASSERT_FALSE(statusFailed());
    const std::vector<std::uint8_t> out =
        pixelsOf(store.get(), RGBA8, BBOX(0, 0, EFFECT_WALK_WIDTH - 1, EFFECT_WALK_HEIGHT - 1));
    WwRgb result(fixture_.size());
    for (std::size_t p = 0; p < static_cast<std::size_t>(EFFECT_WALK_WIDTH) * EFFECT_WALK_HEIGHT; ++p)
        for (int k = 0; k < 3; ++k) result[p * 3 + k] = out[p * 4 + 1 + k];
    const WwRgb want = effectOverTheLens(result);
    ASSERT_NE(want, fixture_);
    ASSERT_NO_FATAL_FAILURE(keepsThroughUndoRedoSaveAndReplay(want, "wave", 37));
}

// Where the lens covers a pixel whole (or not at all) the cylinder is its
// rule typed again, exact; on the lens's partly covered edge this road
// rounds a moved pixel's blend toward the picture's value (v + (e - v) c /
// 255 cut toward zero), one level from the rounding the whole-area road
// takes: held to one level there. The program's first result then holds
// exactly through undo, redo, save, reopen and replay.
TEST_F(WarpWalkTest, CylinderThroughTheGenericDialogKeepsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 12), QPoint(100, 70)));
    const WwRgb typed = effectOverTheLens(bent(shapeBox()));
    ASSERT_NE(typed, fixture_);
    chooseGenericEffect("the Cylinder dialog",
                        {uitest::effectsMenu(), QStringLiteral("&Transform"), QStringLiteral("&Cylinder...")},
                        QStringLiteral("OK"), false);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(seen_.title, "Cylinder");
    const WwRgb got = effectWalkPixels(activePicture());
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    const std::vector<std::uint8_t> coverage = uitest::effectWalkCoverage(lens->viewRegion());
    ASSERT_EQ(coverage.size() * 3, got.size());
    std::size_t inner_differ = 0, edge_far = 0, moved = 0;
    for (std::size_t p = 0; p < coverage.size(); ++p)
        for (std::size_t k = 0; k < 3; ++k) {
            const int d = std::abs(int(got[p * 3 + k]) - int(typed[p * 3 + k]));
            moved += got[p * 3 + k] != fixture_[p * 3 + k];
            if (coverage[p] == 0 || coverage[p] == 255) inner_differ += d != 0;
            else edge_far += d > 1;
        }
    EXPECT_EQ(inner_differ, 0u) << "where the lens covers whole or not at all";
    EXPECT_EQ(edge_far, 0u) << "on the lens's edge";
    EXPECT_GT(moved, 3000u);
    ASSERT_NO_FATAL_FAILURE(keepsThroughUndoRedoSaveAndReplay(got, "cylinder", 41));
}

TEST_F(WarpWalkTest, CurvedWaveThroughItsDialogKeepsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(16, 8), QPoint(100, 72)));
    auto* wave = dynamic_cast<WAVE_C_OP*>(viewCachedObject("WaveCOp"));
    ASSERT_NE(wave, nullptr);
    ToneCastChannelSpec shape = WAVE_C_EFFECT::referenceShape();
    shape.x[1] += 0.08f;
    shape.y[1] -= 0.08f;
    wave->setParameters(shape, 2);
    const WwRgb want = effectOverTheLens(curved(fillBox(), shape, 2));
    ASSERT_NE(want, fixture_);
    // The CWave dialog opens on it (knot 1 pulled out) and OK applies it.
    std::string seen;
    expectModal("the CWave dialog", [&seen](QWidget* modal) {
        auto* dialog = dynamic_cast<app::effect_dialogs::CCWaveDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        seen = dialog->GetClassName();
        EXPECT_GT(dialog->value(1), 0);
        EXPECT_EQ(dialog->value(0), 0);
        QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    ASSERT_TRUE(chooseMenu({uitest::effectsMenu(), QStringLiteral("&Transform"), QStringLiteral("CWave")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_EQ(seen, "CCWaveDlg");
    ASSERT_NO_FATAL_FAILURE(keepsThroughUndoRedoSaveAndReplay(want, "cwave", 43));
}

}  // namespace
