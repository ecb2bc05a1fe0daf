// Posterize from its menu item to the pixels, as a person meets it in the
// running program: a PNG picture opened through File Open, a rectangle lens
// drawn with the lens tool, Effects > Color Correction > Posterize chosen
// and its window answered (3 red, 5 green and 2 blue levels typed, OK); the
// lens posterized in the picture and on the screen (the level of each
// colour band, as a table over the byte, composited by the lens's coverage
// on its edge), Undo and Redo through the Edit menu leaving the picture's
// file byte-identical, Save As in the native format, the picture opened
// again, and a forced full replay giving the saved pixels. Apply then
// Cancel takes the application back; Grayscale and Video Color open their
// window from the menu too.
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
#include "app/effect_dialogs/posterize_window.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/palettes/tools_palette.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/bbox.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/pixels/color/pix_types.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"
#include "support/ui/program_test.h"

namespace {

using app::effect_dialogs::CPosterizeWindow;

constexpr int PW_WIDTH = 120;
constexpr int PW_HEIGHT = 80;
const std::string PW_FIXTURE = std::string(GLIMMORA_TEST_DATA) + "/walk_picture.png";
// The Regular Polygon Lens tool (four sides: a rectangle).
constexpr int PW_RECT_LENS_TOOL = 166;
const QString PW_EFFECTS = QStringLiteral("Effec&ts");
const QString PW_COLOR_CORRECTION = QStringLiteral("Co&lor Correction");
const QString PW_POSTERIZE = QStringLiteral("&Posterize...");
// The level counts typed for red, green and blue.
constexpr int PW_LEVELS[3] = {3, 5, 2};

using PwRgb = std::vector<std::uint8_t>;

PwRgb pwPicturePixels(PICTURE* picture) {
    PwRgb out;
    PIX_STORE* store = picture ? picture->viewCurrentStore() : nullptr;
    if (!store) return out;
    std::int32_t w = 0, h = 0;
    const std::vector<std::uint8_t> argb = pixelsOf(store, RGBA8, &w, &h);
    for (std::size_t i = 0; i + 3 < argb.size(); i += 4) out.insert(out.end(), {argb[i + 1], argb[i + 2], argb[i + 3]});
    return out;
}

PwRgb pwRgbOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    PwRgb out;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = rgb.constScanLine(y);
        out.insert(out.end(), row, row + 3 * rgb.width());
    }
    return out;
}

::testing::AssertionResult pwSame(const PwRgb& actual, const PwRgb& expected, const std::string& name) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << name << ": " << actual.size() << " bytes instead of " << expected.size();
    return imagesMatch(GOLDEN_VIEW::of(actual.data(), PW_WIDTH, PW_HEIGHT, 3),
                       GOLDEN_VIEW::of(expected.data(), PW_WIDTH, PW_HEIGHT, 3), 0, name);
}

LENS* pwOnlyLens(PICTURE* picture) {
    PERS_LINKED_LIST* list = picture ? picture->_viewLensList() : nullptr;
    if (!list || list->viewCount() != 1) return nullptr;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&member, &found);
    return found ? dynamic_cast<LENS*>(member) : nullptr;
}

std::vector<std::uint8_t> pwCoverage(REGION* region) {
    std::vector<std::uint8_t> a(static_cast<std::size_t>(PW_WIDTH) * PW_HEIGHT, 0);
    const BBOX all(0, 0, PW_WIDTH - 1, PW_HEIGHT - 1);
    region->initForLoadAlphas(1);
    region->loadAlphas(reinterpret_cast<char*>(a.data()), all, all, 1);
    region->endLoadAlphas();
    return a;
}

// The level of an opaque byte among n evenly spaced levels: the table of n
// entries over 0..255 (a float step, its running sum truncated) at the
// byte over the float input step 256 / n, truncated.
std::uint8_t pwLevel(int v, int n) {
    const float step = static_cast<float>(255.0 / (n - 1));
    const auto index = static_cast<int>(static_cast<float>(v) / (256.0f / static_cast<float>(n)));
    double sum = 0.0;
    for (int k = 0; k < index; ++k) sum += step;
    return static_cast<std::uint8_t>(sum);
}

class PosterizeWalkTest : public uitest::WholeProgramTest {
protected:
    void SetUp() override {
        picture_ = work_ / "posterize_picture.png";
        std::filesystem::copy_file(PW_FIXTURE, picture_);
        std::int32_t w = 0, h = 0;
        fixture_ = golden::readPng(PW_FIXTURE, PNG_FORMAT_RGB, &w, &h);
        ASSERT_EQ(w, PW_WIDTH);
        ASSERT_EQ(h, PW_HEIGHT);
        ASSERT_TRUE(startProgram());
        ASSERT_NE(frame(), nullptr);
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
               !(palette->slotTool(slot) == PW_RECT_LENS_TOOL && palette->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
        QTest::mouseClick(palette->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
        dragOnView(activeView(), from, to);
        ASSERT_NE(pwOnlyLens(activePicture()), nullptr) << "the drag made no lens";
    }
    // Effects > Color Correction > Posterize: the three counts typed into
    // the window, which is answered by the button with the label (Apply
    // first when asked).
    void choosePosterize(const QString& button, bool apply_first = false) {
        expectModal("the Posterize window", [this, button, apply_first](QWidget* modal) {
            seen_ = uitest::seeModal(modal);
            auto* window = dynamic_cast<CPosterizeWindow*>(modal);
            ASSERT_NE(window, nullptr) << seen_.kind;
            for (int k = 0; k < 3; ++k) {
                auto* edit = window->controlAs<QLineEdit>(CPosterizeWindow::ID_LEVELS[k]);
                ASSERT_NE(edit, nullptr);
                edit->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, QString::number(PW_LEVELS[k]));
            }
            if (apply_first) {
                QAbstractButton* apply = uitest::buttonLabelled(modal, {QStringLiteral("&Apply")});
                ASSERT_NE(apply, nullptr);
                QTest::mouseClick(apply, Qt::LeftButton, Qt::NoModifier, apply->rect().center());
                applied_ = pwPicturePixels(activePicture());
            }
            QAbstractButton* answer = uitest::buttonLabelled(modal, {button});
            ASSERT_NE(answer, nullptr);
            QTest::mouseClick(answer, Qt::LeftButton, Qt::NoModifier, answer->rect().center());
        });
        ASSERT_TRUE(chooseMenu({PW_EFFECTS, PW_COLOR_CORRECTION, PW_POSTERIZE}));
        ASSERT_TRUE(modalsAsExpected());
    }
    PICTURE* activePicture() const {
        app::frame::CChildFrame* child = frame() ? frame()->activeChildFrame() : nullptr;
        auto* document = child ? dynamic_cast<app::document::CVitrelDoc*>(child->document()) : nullptr;
        return document ? document->m_pPicture : nullptr;
    }
    PwRgb shown() {
        PICTURE* picture = activePicture();
        if (picture && picture->viewSelection() && picture->viewSelection()->viewMode() != 0) {
            EXPECT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Select None")}));
        }
        return pwRgbOf(shownPicture(activeView(), PW_WIDTH, PW_HEIGHT));
    }
    // The fixture with each colour band at its level where the lens covers
    // it whole; on the lens's edge, where its region covers c of 255, the
    // level e blended over v as the picture blends every effect's result
    // through its coverage: trunc(e c R + (255 - c) v R), R the
    // single-precision reciprocal of 255, in double precision.
    PwRgb posterizedUnderTheLens() {
        PwRgb want = fixture_;
        LENS* lens = pwOnlyLens(activePicture());
        EXPECT_NE(lens, nullptr);
        if (!lens) return want;
        const std::vector<std::uint8_t> coverage = pwCoverage(lens->viewRegion());
        std::size_t covered = 0;
        for (std::size_t p = 0; p < coverage.size(); ++p) {
            const unsigned c = coverage[p];
            if (c == 0) continue;
            covered += c == 255 ? 1 : 0;
            for (int k = 0; k < 3; ++k) {
                const unsigned v = want[p * 3 + k], e = pwLevel(static_cast<int>(v), PW_LEVELS[k]);
                const double r = static_cast<float>(1.0 / 255.0);
                want[p * 3 + k] = static_cast<std::uint8_t>(
                    static_cast<std::int64_t>(static_cast<double>(e * c) * r + static_cast<double>((255 - c) * v) * r));
            }
        }
        EXPECT_GT(covered, 1500u);
        EXPECT_NE(want, fixture_);
        return want;
    }
    std::string pictureFileBytes() const {
        PICTURE* picture = activePicture();
        VL_PATH* path = picture && picture->viewStore() ? picture->viewStore()->viewPath() : nullptr;
        return path ? readFileBytes(path->viewString()) : std::string();
    }

    TempFolder work_;
    std::string picture_;
    PwRgb fixture_;
    uitest::SeenModal seen_;
    PwRgb applied_;
};

TEST_F(PosterizeWalkTest, PosterizeThroughItsWindowKeepsThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_TRUE(pwSame(pwPicturePixels(activePicture()), fixture_, "posterize-opened"));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    const PwRgb posterized = posterizedUnderTheLens();

    ASSERT_NO_FATAL_FAILURE(choosePosterize(QStringLiteral("OK")));
    EXPECT_EQ(seen_.title, "Posterize");
    for (const char* label : {"&Apply", "OK", "Cancel"})
        EXPECT_NE(std::find(seen_.buttons.begin(), seen_.buttons.end(), label), seen_.buttons.end()) << label;
    EXPECT_TRUE(pwSame(pwPicturePixels(activePicture()), posterized, "posterize-picture"));
    EXPECT_TRUE(pwSame(shown(), posterized, "posterize-shown"));
    LENS* lens = pwOnlyLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "the posterize recorded on the lens";
    const std::string after = pictureFileBytes();
    ASSERT_FALSE(after.empty());

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_TRUE(pwSame(pwPicturePixels(activePicture()), fixture_, "posterize-undone"));
    EXPECT_TRUE(pwSame(shown(), fixture_, "posterize-undone-shown"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Redo")}));
    EXPECT_TRUE(pwSame(pwPicturePixels(activePicture()), posterized, "posterize-redone"));
    EXPECT_TRUE(pwSame(shown(), posterized, "posterize-redone-shown"));
    EXPECT_TRUE(pictureFileBytes() == after) << "undo and redo changed the picture's file";

    expectFileDialog(work_ / "posterize", QStringLiteral("Meridel"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
    ASSERT_TRUE(modalsAsExpected());
    const std::string saved = work_ / "posterize.vtl";
    ASSERT_TRUE(fileExists(saved));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")}));
    ASSERT_TRUE(modalsAsExpected()) << "a saved picture closes without a question";
    ASSERT_TRUE(pictureWindows().empty());

    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(saved, QStringLiteral("All Images")));
    PICTURE* again = activePicture();
    EXPECT_TRUE(pwSame(pwPicturePixels(again), posterized, "posterize-reopened"));
    // Forced full replay: the current store scrambled, the whole picture
    // noted as changed from its first graphic on and updated; the recorded
    // op, read from the file, posterizes with the counts typed.
    LENS* reopened_lens = pwOnlyLens(again);
    ASSERT_NE(reopened_lens, nullptr);
    const BBOX whole(0, 0, PW_WIDTH - 1, PW_HEIGHT - 1);
    std::vector<std::uint8_t> scrambled(static_cast<std::size_t>(PW_WIDTH) * PW_HEIGHT * 4, 0);
    for (std::size_t i = 0; i < scrambled.size(); ++i) scrambled[i] = i % 4 == 0 ? 255 : static_cast<std::uint8_t>(i * 13);
    again->viewCurrentStore()->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(scrambled.data()), FALSE);
    BBOX changed, replay;
    again->noteGraphicChange(reopened_lens, nullptr, whole, &changed, &replay, TRUE);
    again->updateArea(&changed, &replay);
    ASSERT_FALSE(statusFailed());
    EXPECT_TRUE(pwSame(pwPicturePixels(again), posterized, "posterize-replayed"));
}

// Apply shows the posterize at once; Cancel takes it back and records
// nothing. Grayscale and Video Color are there to choose: their window
// opens under their names, and Cancel leaves the picture.
TEST_F(PosterizeWalkTest, ApplyThenCancelTakesItBackAndGrayscaleAndVideoColorOpen) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(30, 20), QPoint(90, 60)));
    const PwRgb posterized = posterizedUnderTheLens();
    ASSERT_NO_FATAL_FAILURE(choosePosterize(QStringLiteral("Cancel"), true));
    EXPECT_TRUE(pwSame(applied_, posterized, "posterize-applied"));
    EXPECT_TRUE(pwSame(pwPicturePixels(activePicture()), fixture_, "posterize-cancelled"));
    LENS* lens = pwOnlyLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "nothing recorded";

    const struct {
        QString menu, item;
        std::string title;
    } OTHERS[] = {{QStringLiteral("&Convert to"), QStringLiteral("&Grayscale..."), "Grayscale"},
                  {QStringLiteral("&Video"), QStringLiteral("Video &Color..."), "Video Color"}};
    for (const auto& other : OTHERS) {
        SCOPED_TRACE(other.title);
        uitest::SeenModal seen;
        expectModal(other.title, [&seen](QWidget* modal) {
            seen = uitest::seeModal(modal);
            QAbstractButton* cancel = uitest::buttonLabelled(modal, {QStringLiteral("Cancel")});
            ASSERT_NE(cancel, nullptr);
            QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, cancel->rect().center());
        });
        ASSERT_TRUE(chooseMenu({PW_EFFECTS, other.menu, other.item}));
        ASSERT_TRUE(modalsAsExpected());
        EXPECT_EQ(seen.title, other.title);
        EXPECT_TRUE(pwSame(pwPicturePixels(activePicture()), fixture_, "posterize-others-cancelled"));
    }
}

}  // namespace
