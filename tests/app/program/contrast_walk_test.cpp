// Contrast from its menu item to the pixels, as a person meets it in the
// running program: a PNG picture opened through File Open, a rectangle lens
// drawn with the lens tool, Effects > Color Correction > Contrast chosen from
// the menu, 60 typed into the contrast level of its window and OK pressed;
// the lens shows the contrast in the picture and on the screen (each colour
// band v of the opaque photograph-like fixture pushed from 127 by the
// factor 128 / (128 - 127 x 0.6), typed again here, and blended through the
// lens's coverage on its edge), the recorded operation holds the amount,
// Undo and Redo through the Edit menu leave the picture's file as it was
// after the contrast, Save As in the native format, the picture opened
// again, and a forced full replay gives the saved pixels. The window's
// Apply and Cancel take the application and the typed amount back; End
// Points and Tone Cast, whose windows are not built, stay greyed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/document/picture_doc.h"
#include "app/effect_dialogs/contrast_window.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/palettes/tools_palette.h"
#include "app/view/vitrel_view.h"
#include "engine/effects/tonal/contrast.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/selection.h"
#include "engine/pixels/color/pix_types.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"
#include "support/ui/program_test.h"

namespace {

constexpr int CON_WIDTH = 120;
constexpr int CON_HEIGHT = 80;
const std::string CON_FIXTURE = std::string(GLIMMORA_TEST_DATA) + "/walk_picture.png";
// The Regular Polygon Lens tool (four sides: a rectangle).
constexpr int CON_RECT_LENS_TOOL = 166;
const QString CON_EFFECTS = QStringLiteral("Effec&ts");
const QString CON_COLOR_CORRECTION = QStringLiteral("Co&lor Correction");
const QString CON_CONTRAST = QStringLiteral("C&ontrast...");

using ConRgb = std::vector<std::uint8_t>;

ConRgb conPicturePixels(PICTURE* picture) {
    ConRgb out;
    PIX_STORE* store = picture ? picture->viewCurrentStore() : nullptr;
    if (!store) return out;
    std::int32_t w = 0, h = 0;
    const std::vector<std::uint8_t> argb = pixelsOf(store, RGBA8, &w, &h);
    for (std::size_t i = 0; i + 3 < argb.size(); i += 4) out.insert(out.end(), {argb[i + 1], argb[i + 2], argb[i + 3]});
    return out;
}

ConRgb conRgbOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    ConRgb out;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = rgb.constScanLine(y);
        out.insert(out.end(), row, row + 3 * rgb.width());
    }
    return out;
}

::testing::AssertionResult conSame(const ConRgb& actual, const ConRgb& expected, const std::string& name) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << name << ": " << actual.size() << " bytes instead of " << expected.size();
    }
    return imagesMatch(GOLDEN_VIEW::of(actual.data(), CON_WIDTH, CON_HEIGHT, 3),
                       GOLDEN_VIEW::of(expected.data(), CON_WIDTH, CON_HEIGHT, 3), 0, name);
}

LENS* conOnlyLens(PICTURE* picture) {
    PERS_LINKED_LIST* list = picture ? picture->_viewLensList() : nullptr;
    if (!list || list->viewCount() != 1) return nullptr;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&member, &found);
    return found ? dynamic_cast<LENS*>(member) : nullptr;
}

std::vector<std::uint8_t> conCoverage(REGION* region) {
    std::vector<std::uint8_t> a(static_cast<std::size_t>(CON_WIDTH) * CON_HEIGHT, 0);
    const BBOX all(0, 0, CON_WIDTH - 1, CON_HEIGHT - 1);
    region->initForLoadAlphas(1);
    region->loadAlphas(reinterpret_cast<char*>(a.data()), all, all, 1);
    region->endLoadAlphas();
    return a;
}

// The contrast of an opaque colour band at a whole percentage, typed again:
// u = 127, v -> u + (v - u) f truncated, held to 0..255, f = 128 / (128 -
// 127 A) for A = percent x 0.01 (a float) from 0 up, (128 + 127 A) / 128
// below.
std::uint8_t conContrasted(unsigned v, int percent) {
    const float amount = static_cast<float>(percent) * 0.01f;
    const double a = static_cast<double>(amount);
    const double f = amount >= 0.0f ? 128.0 / (128.0 - 127.0 * a) : (128.0 + 127.0 * a) / 128.0;
    const int e = static_cast<int>(127.0 + (static_cast<double>(v) - 127.0) * f);
    return static_cast<std::uint8_t>(std::clamp(e, 0, 255));
}

float conSessionAmount() {
    auto* op = dynamic_cast<CONTRAST_OP*>(viewCachedObject("ContrastOp"));
    float amount = -9.0f;
    if (op) op->viewContrast(nullptr, &amount);
    return amount;
}

class ContrastWalkTest : public uitest::WholeProgramTest {
protected:
    void SetUp() override {
        picture_ = work_ / "contrast_picture.png";
        std::filesystem::copy_file(CON_FIXTURE, picture_);
        std::int32_t w = 0, h = 0;
        fixture_ = golden::readPng(CON_FIXTURE, PNG_FORMAT_RGB, &w, &h);
        ASSERT_EQ(w, CON_WIDTH);
        ASSERT_EQ(h, CON_HEIGHT);
        ASSERT_TRUE(startProgram());
        ASSERT_NE(frame(), nullptr);
        ASSERT_EQ(frame()->currentMenuId(), app::frame::MENU_EDITOR);
    }

    void openThroughFileMenu(const std::string& path, const QString& type) {
        expectFileDialog(path, type);
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Open...")}));
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_NE(activePicture(), nullptr);
    }
    void drawLens(QPoint from, QPoint to) {
        CToolsPaletteDlg* palette = application()->toolsPalette();
        ASSERT_NE(palette, nullptr);
        if (!palette->isVisible()) {
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")}));
        }
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(palette->slotTool(slot) == CON_RECT_LENS_TOOL && palette->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
        QTest::mouseClick(palette->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
        dragOnView(activeView(), from, to);
        ASSERT_NE(conOnlyLens(activePicture()), nullptr) << "the drag made no lens";
    }
    // Effects > Color Correction > Contrast: the level typed into its
    // window, then the window answered by the button with the label (Apply
    // first when asked).
    void chooseContrast(const char* level, const QString& button, bool apply_first = false) {
        expectModal("the Contrast window", [this, level, button, apply_first](QWidget* modal) {
            seen_ = uitest::seeModal(modal);
            auto* window = dynamic_cast<app::effect_dialogs::CContrastWindow*>(modal);
            ASSERT_NE(window, nullptr);
            shown_level_ = window->shownContrast();
            auto* edit = window->controlAs<QLineEdit>(app::effect_dialogs::CContrastWindow::ID_CONTRAST_EDIT);
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, level);
            if (apply_first) {
                QAbstractButton* apply = uitest::buttonLabelled(modal, {QStringLiteral("&Apply")});
                ASSERT_NE(apply, nullptr);
                QTest::mouseClick(apply, Qt::LeftButton, Qt::NoModifier, apply->rect().center());
                applied_ = conPicturePixels(activePicture());
            }
            QAbstractButton* answer = uitest::buttonLabelled(modal, {button});
            ASSERT_NE(answer, nullptr);
            QTest::mouseClick(answer, Qt::LeftButton, Qt::NoModifier, answer->rect().center());
        });
        ASSERT_TRUE(chooseMenu({CON_EFFECTS, CON_COLOR_CORRECTION, CON_CONTRAST}));
        ASSERT_TRUE(modalsAsExpected());
    }
    PICTURE* activePicture() const {
        app::frame::CChildFrame* child = frame() ? frame()->activeChildFrame() : nullptr;
        auto* document = child ? dynamic_cast<app::document::CVitrelDoc*>(child->document()) : nullptr;
        return document ? document->m_pPicture : nullptr;
    }
    ConRgb shown() {
        PICTURE* picture = activePicture();
        if (picture && picture->viewSelection() && picture->viewSelection()->viewMode() != 0) {
            EXPECT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Select None")}));
        }
        return conRgbOf(shownPicture(activeView(), CON_WIDTH, CON_HEIGHT));
    }
    // The fixture with the contrast where the lens covers it whole; on the
    // lens's edge, where its region covers c of 255, the contrasted value e
    // blended over v as the picture blends an effect's result through its
    // coverage: trunc(e c R + (255 - c) v R), R the single-precision
    // reciprocal of 255, in double precision.
    ConRgb contrastedUnderTheLens(int percent) {
        ConRgb want = fixture_;
        LENS* lens = conOnlyLens(activePicture());
        EXPECT_NE(lens, nullptr);
        if (!lens) return want;
        const std::vector<std::uint8_t> coverage = conCoverage(lens->viewRegion());
        std::size_t covered = 0;
        for (std::size_t p = 0; p < coverage.size(); ++p) {
            const unsigned c = coverage[p];
            if (c == 0) continue;
            covered += c == 255 ? 1 : 0;
            for (int k = 0; k < 3; ++k) {
                const unsigned v = want[p * 3 + k], e = conContrasted(v, percent);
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

    TempFolder work_;
    std::string picture_;
    ConRgb fixture_;
    uitest::SeenModal seen_;
    ConRgb applied_;
    int shown_level_ = -999;
};

// The whole road: 60 typed, OK; the lens contrasted in the picture and on
// the screen, the recorded op holding 0.6; Undo and Redo; saved, opened
// again and replayed whole from its base pixels: the same pixels.
TEST_F(ContrastWalkTest, TheContrastOfTheLensKeepsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_TRUE(conSame(conPicturePixels(activePicture()), fixture_, "contrast-opened"));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    const ConRgb contrasted = contrastedUnderTheLens(60);
    ASSERT_NE(contrasted, fixture_);

    ASSERT_NO_FATAL_FAILURE(chooseContrast("60", QStringLiteral("OK")));
    EXPECT_EQ(seen_.title, "Contrast");
    EXPECT_EQ(shown_level_, 0) << "a new session's contrast";
    for (const char* label : {"&Apply", "OK", "Cancel"})
        EXPECT_NE(std::find(seen_.buttons.begin(), seen_.buttons.end(), label), seen_.buttons.end()) << label;
    EXPECT_TRUE(conSame(conPicturePixels(activePicture()), contrasted, "contrast-picture"));
    EXPECT_TRUE(conSame(shown(), contrasted, "contrast-shown"));
    LENS* lens = conOnlyLens(activePicture());
    ASSERT_NE(lens, nullptr);
    ASSERT_EQ(lens->viewOpList()->viewCount(), 1) << "the contrast recorded on the lens";
    PERS_OBJECT* first = nullptr;
    Boolean found = FALSE;
    lens->viewOpList()->viewFirst(&first, &found);
    auto* recorded = dynamic_cast<CONTRAST_OP*>(first);
    ASSERT_NE(recorded, nullptr);
    float amount = 0;
    recorded->viewContrast(nullptr, &amount);
    EXPECT_EQ(amount, 60.0f * 0.01f);
    const std::string after_contrast = pictureFileBytes();
    ASSERT_FALSE(after_contrast.empty());

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_TRUE(conSame(conPicturePixels(activePicture()), fixture_, "contrast-undone"));
    EXPECT_TRUE(conSame(shown(), fixture_, "contrast-undone-shown"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Redo")}));
    EXPECT_TRUE(conSame(conPicturePixels(activePicture()), contrasted, "contrast-redone"));
    EXPECT_TRUE(conSame(shown(), contrasted, "contrast-redone-shown"));
    EXPECT_TRUE(pictureFileBytes() == after_contrast) << "undo and redo changed the picture's file";

    expectFileDialog(work_ / "contrast", QStringLiteral("Meridel"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
    ASSERT_TRUE(modalsAsExpected());
    const std::string saved = work_ / "contrast.vtl";
    ASSERT_TRUE(fileExists(saved));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")}));
    ASSERT_TRUE(modalsAsExpected()) << "a saved picture closes without a question";
    ASSERT_TRUE(pictureWindows().empty());

    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(saved, QStringLiteral("All Images")));
    PICTURE* again = activePicture();
    EXPECT_TRUE(conSame(conPicturePixels(again), contrasted, "contrast-reopened"));
    LENS* reopened_lens = conOnlyLens(again);
    ASSERT_NE(reopened_lens, nullptr);
    const BBOX whole(0, 0, CON_WIDTH - 1, CON_HEIGHT - 1);
    std::vector<std::uint8_t> scrambled(static_cast<std::size_t>(CON_WIDTH) * CON_HEIGHT * 4, 0);
    for (std::size_t i = 0; i < scrambled.size(); ++i) scrambled[i] = i % 4 == 0 ? 255 : static_cast<std::uint8_t>(i * 11);
    again->viewCurrentStore()->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(scrambled.data()), FALSE);
    BBOX changed, replay;
    again->noteGraphicChange(reopened_lens, nullptr, whole, &changed, &replay, TRUE);
    again->updateArea(&changed, &replay);
    ASSERT_FALSE(statusFailed());
    EXPECT_TRUE(conSame(conPicturePixels(again), contrasted, "contrast-replayed"));
}

// Apply shows the contrast at once; Cancel takes it back, records nothing
// and gives the session's operation its amount back. End Points and Tone
// Cast stay greyed until their windows exist.
TEST_F(ContrastWalkTest, ApplyThenCancelTakesTheContrastBackAndEndPointsAndToneCastStayGreyed) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(30, 20), QPoint(90, 60)));
    const ConRgb lowered = contrastedUnderTheLens(-45);
    ASSERT_NO_FATAL_FAILURE(chooseContrast("-45", QStringLiteral("Cancel"), true));
    EXPECT_TRUE(conSame(applied_, lowered, "contrast-applied"));
    EXPECT_TRUE(conSame(conPicturePixels(activePicture()), fixture_, "contrast-cancelled"));
    LENS* lens = conOnlyLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "nothing recorded";
    EXPECT_EQ(conSessionAmount(), 0.0f) << "the amount given back";

    for (const char* unbuilt : {"&End Points...", "&Tone Cast..."}) {
        EXPECT_FALSE(chooseMenu({CON_EFFECTS, CON_COLOR_CORRECTION, QString::fromUtf8(unbuilt)}))
            << unbuilt << ": a command whose window is not built is greyed";
        EXPECT_TRUE(modalsAsExpected());
    }
}

}  // namespace
