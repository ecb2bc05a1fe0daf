// The road an effect command walks in the running program, shared by the
// whole-program effect tests: the photograph-like walk picture (120 x 80,
// opaque) copied into a temporary folder and opened through File Open, a
// rectangle lens dragged with the lens tool, an effect window opened from the
// menu and answered, the picture's pixels and what the view shows compared
// byte for byte as RGB, Undo and Redo through the Edit menu, Save As in the
// native format, the picture opened again and replayed whole from its base
// pixels. Each test keeps its own cases and its own expected pixels: the
// effect typed again as a function of a colour band.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QString>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/document/picture_doc.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/palettes/tools_palette.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/pixels/color/pix_types.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"
#include "support/ui/program_test.h"

namespace uitest {

constexpr int EFFECT_WALK_WIDTH = 120;
constexpr int EFFECT_WALK_HEIGHT = 80;
// The Regular Polygon Lens tool (four sides: a rectangle).
constexpr int EFFECT_WALK_LENS_TOOL = 166;

inline const std::string& effectWalkFixture() {
    static const std::string path = std::string(GLIMMORA_TEST_DATA) + "/walk_picture.png";
    return path;
}
inline const QString& effectsMenu() {
    static const QString name = QStringLiteral("Effec&ts");
    return name;
}
inline const QString& colorCorrectionMenu() {
    static const QString name = QStringLiteral("Co&lor Correction");
    return name;
}

using EffectWalkRgb = std::vector<std::uint8_t>;

// A picture's pixels (its current store) as RGB.
inline EffectWalkRgb effectWalkPixels(PICTURE* picture) {
    EffectWalkRgb out;
    PIX_STORE* store = picture ? picture->viewCurrentStore() : nullptr;
    if (!store) return out;
    std::int32_t w = 0, h = 0;
    const std::vector<std::uint8_t> argb = pixelsOf(store, RGBA8, &w, &h);
    for (std::size_t i = 0; i + 3 < argb.size(); i += 4) out.insert(out.end(), {argb[i + 1], argb[i + 2], argb[i + 3]});
    return out;
}

inline EffectWalkRgb effectWalkRgbOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    EffectWalkRgb out;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = rgb.constScanLine(y);
        out.insert(out.end(), row, row + 3 * rgb.width());
    }
    return out;
}

// Two walk pictures as RGB, exact (a failure writes the golden-image files).
inline ::testing::AssertionResult effectWalkSame(const EffectWalkRgb& actual, const EffectWalkRgb& expected, const std::string& name) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << name << ": " << actual.size() << " bytes instead of " << expected.size();
    }
    return imagesMatch(GOLDEN_VIEW::of(actual.data(), EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT, 3),
                       GOLDEN_VIEW::of(expected.data(), EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT, 3), 0, name);
}

// The picture's one lens (null when it has none or several).
inline LENS* effectWalkLens(PICTURE* picture) {
    PERS_LINKED_LIST* list = picture ? picture->_viewLensList() : nullptr;
    if (!list || list->viewCount() != 1) return nullptr;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&member, &found);
    return found ? dynamic_cast<LENS*>(member) : nullptr;
}

// The region's coverage over the walk picture, one byte a pixel.
inline std::vector<std::uint8_t> effectWalkCoverage(REGION* region) {
    std::vector<std::uint8_t> a(static_cast<std::size_t>(EFFECT_WALK_WIDTH) * EFFECT_WALK_HEIGHT, 0);
    const BBOX all(0, 0, EFFECT_WALK_WIDTH - 1, EFFECT_WALK_HEIGHT - 1);
    region->initForLoadAlphas(1);
    region->loadAlphas(reinterpret_cast<char*>(a.data()), all, all, 1);
    region->endLoadAlphas();
    return a;
}

class EffectWalkTest : public WholeProgramTest {
protected:
    // The walk picture copied into the work folder under copy_name and read
    // as the fixture; the program started.
    void startWalk(const std::string& copy_name) {
        picture_ = work_ / copy_name;
        std::filesystem::copy_file(effectWalkFixture(), picture_);
        std::int32_t w = 0, h = 0;
        fixture_ = golden::readPng(effectWalkFixture(), PNG_FORMAT_RGB, &w, &h);
        ASSERT_EQ(w, EFFECT_WALK_WIDTH);
        ASSERT_EQ(h, EFFECT_WALK_HEIGHT);
        ASSERT_TRUE(startProgram());
        ASSERT_NE(frame(), nullptr);
    }

    void openThroughFileMenu(const std::string& path, const QString& type) {
        expectFileDialog(path, type);
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Open...")}));
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_NE(activePicture(), nullptr);
    }
    // A rectangle lens dragged with the lens tool of the Tools palette.
    void drawLens(QPoint from, QPoint to) {
        CToolsPaletteDlg* palette = application()->toolsPalette();
        ASSERT_NE(palette, nullptr);
        if (!palette->isVisible()) {
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")}));
        }
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(palette->slotTool(slot) == EFFECT_WALK_LENS_TOOL && palette->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
        QTest::mouseClick(palette->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
        dragOnView(activeView(), from, to);
        ASSERT_NE(effectWalkLens(activePicture()), nullptr) << "the drag made no lens";
    }
    // The effect's menu path chosen and its window (named what) answered: the
    // window seen into seen_, prepare run on it (typing its values; a fatal
    // failure there leaves the window unanswered), Apply clicked first when
    // asked (the picture's pixels then kept in applied_), then the button
    // with the label clicked.
    void chooseEffect(const std::string& what, std::initializer_list<QString> menu, const QString& button,
                      bool apply_first, std::function<void(QWidget*)> prepare = {}) {
        expectModal(what, [this, button, apply_first, prepare](QWidget* modal) {
            seen_ = seeModal(modal);
            if (prepare) {
                prepare(modal);
                if (::testing::Test::HasFatalFailure()) return;
            }
            if (apply_first) {
                QAbstractButton* apply = buttonLabelled(modal, {QStringLiteral("&Apply")});
                ASSERT_NE(apply, nullptr);
                QTest::mouseClick(apply, Qt::LeftButton, Qt::NoModifier, apply->rect().center());
                applied_ = effectWalkPixels(activePicture());
            }
            QAbstractButton* answer = buttonLabelled(modal, {button});
            ASSERT_NE(answer, nullptr);
            QTest::mouseClick(answer, Qt::LeftButton, Qt::NoModifier, answer->rect().center());
        });
        ASSERT_TRUE(chooseMenu(menu));
        ASSERT_TRUE(modalsAsExpected());
    }
    // chooseEffect for an effect without parameters: the dialog that opens
    // must be the shared effect dialog itself on the generic template.
    void chooseGenericEffect(const std::string& what, std::initializer_list<QString> menu, const QString& button,
                             bool apply_first) {
        chooseEffect(what, menu, button, apply_first, [](QWidget* modal) {
            auto* dialog = dynamic_cast<app::effect_dialogs::CEffectDlg*>(modal);
            ASSERT_NE(dialog, nullptr) << "not the shared effect dialog";
            EXPECT_STREQ(dialog->GetClassName(), "CEffectDlg");
            EXPECT_EQ(dialog->templateId(), app::effect_dialogs::CEffectDlg::GENERIC_TEMPLATE);
        });
    }
    // The window last seen had Apply, OK and Cancel.
    void expectApplyOkCancelSeen() {
        for (const char* label : {"&Apply", "OK", "Cancel"})
            EXPECT_NE(std::find(seen_.buttons.begin(), seen_.buttons.end(), label), seen_.buttons.end()) << label;
    }
    PICTURE* activePicture() const {
        app::frame::CChildFrame* child = frame() ? frame()->activeChildFrame() : nullptr;
        auto* document = child ? dynamic_cast<app::document::CVitrelDoc*>(child->document()) : nullptr;
        return document ? document->m_pPicture : nullptr;
    }
    // What the view shows with nothing selected (no outline over the lens's
    // edge): a selection is dropped first through Edit > Select None.
    EffectWalkRgb shown() {
        PICTURE* picture = activePicture();
        if (picture && picture->viewSelection() && picture->viewSelection()->viewMode() != 0) {
            EXPECT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Select None")}));
        }
        return effectWalkRgbOf(shownPicture(activeView(), EFFECT_WALK_WIDTH, EFFECT_WALK_HEIGHT));
    }
    // The fixture with effect(v, k) (band k = 0 red, 1 green, 2 blue) where
    // the lens covers it, blended through its coverage (effectOverTheLens).
    EffectWalkRgb effectUnderTheLens(const std::function<unsigned(unsigned v, int k)>& effect) {
        EffectWalkRgb result = fixture_;
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] = static_cast<std::uint8_t>(effect(fixture_[i], static_cast<int>(i % 3)));
        return effectOverTheLens(result);
    }
    // The fixture with the effect's whole-picture result (RGB, as the
    // fixture; a neighbourhood effect reads the pixels around the lens too)
    // where the lens covers it whole; on the lens's edge, where its region
    // covers c of 255, the result's value e blended over the fixture's v as
    // the picture blends every effect's result through its coverage:
    // trunc(e c R + (255 - c) v R), R the single-precision reciprocal of
    // 255, in double precision.
    EffectWalkRgb effectOverTheLens(const EffectWalkRgb& result) {
        EffectWalkRgb want = fixture_;
        LENS* lens = effectWalkLens(activePicture());
        EXPECT_NE(lens, nullptr);
        EXPECT_EQ(result.size(), want.size());
        if (!lens || result.size() != want.size()) return want;
        const std::vector<std::uint8_t> coverage = effectWalkCoverage(lens->viewRegion());
        std::size_t covered = 0;
        for (std::size_t p = 0; p < coverage.size(); ++p) {
            const unsigned c = coverage[p];
            if (c == 0) continue;
            covered += c == 255 ? 1 : 0;
            for (std::size_t k = 0; k < 3; ++k) {
                const unsigned v = want[p * 3 + k], e = result[p * 3 + k];
                const double r = static_cast<float>(1.0 / 255.0);
                want[p * 3 + k] = static_cast<std::uint8_t>(
                    static_cast<std::int64_t>(static_cast<double>(e * c) * r + static_cast<double>((255 - c) * v) * r));
            }
        }
        EXPECT_GT(covered, 1500u);
        return want;
    }
    std::string pictureFileBytes() const {
        PICTURE* picture = activePicture();
        VL_PATH* path = picture && picture->viewStore() ? picture->viewStore()->viewPath() : nullptr;
        return path ? readFileBytes(path->viewString()) : std::string();
    }
    // Edit > Undo: the picture and the view as the fixture.
    void undoToTheFixture(const std::string& name) {
        ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, name + "-undone"));
        EXPECT_TRUE(effectWalkSame(shown(), fixture_, name + "-undone-shown"));
    }
    // Edit > Redo: the picture and the view as want.
    void redoTo(const EffectWalkRgb& want, const std::string& name) {
        ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Redo")}));
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), want, name + "-redone"));
        EXPECT_TRUE(effectWalkSame(shown(), want, name + "-redone-shown"));
    }
    // Save As in the native format to stem + ".vtl", the picture closed
    // (without a question) and opened again: its pixels as want; then a
    // forced full replay (the current store scrambled by scramble_step, the
    // whole picture noted as changed from its first lens on and updated)
    // gives want again.
    void saveReopenAndReplay(const std::string& stem, const EffectWalkRgb& want, const std::string& name,
                             unsigned scramble_step) {
        expectFileDialog(stem, QStringLiteral("Meridel"));
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
        ASSERT_TRUE(modalsAsExpected());
        const std::string saved = stem + ".vtl";
        ASSERT_TRUE(fileExists(saved));
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")}));
        ASSERT_TRUE(modalsAsExpected()) << "a saved picture closes without a question";
        ASSERT_TRUE(pictureWindows().empty());

        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(saved, QStringLiteral("All Images")));
        PICTURE* again = activePicture();
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(again), want, name + "-reopened"));
        // Replayed from the first lens on.
        PERS_LINKED_LIST* lenses = again ? again->_viewLensList() : nullptr;
        PERS_OBJECT* first = nullptr;
        Boolean found = FALSE;
        if (lenses) lenses->viewFirst(&first, &found);
        LENS* reopened_lens = found ? dynamic_cast<LENS*>(first) : nullptr;
        ASSERT_NE(reopened_lens, nullptr);
        const BBOX whole(0, 0, EFFECT_WALK_WIDTH - 1, EFFECT_WALK_HEIGHT - 1);
        std::vector<std::uint8_t> scrambled(static_cast<std::size_t>(EFFECT_WALK_WIDTH) * EFFECT_WALK_HEIGHT * 4, 0);
        for (std::size_t i = 0; i < scrambled.size(); ++i)
            scrambled[i] = i % 4 == 0 ? 255 : static_cast<std::uint8_t>(i * scramble_step);
        again->viewCurrentStore()->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(scrambled.data()), FALSE);
        BBOX changed, replay;
        again->noteGraphicChange(reopened_lens, nullptr, whole, &changed, &replay, TRUE);
        again->updateArea(&changed, &replay);
        ASSERT_FALSE(statusFailed());
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(again), want, name + "-replayed"));
    }

    TempFolder work_;
    std::string picture_;
    EffectWalkRgb fixture_;
    SeenModal seen_;
    EffectWalkRgb applied_;
};

}  // namespace uitest
