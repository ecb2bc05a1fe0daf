// Brighten and Darken from their menu items to the pixels, as a person meets
// them in the running program: a PNG picture opened through File Open, a
// rectangle lens drawn with the lens tool, Effects > Color Correction >
// Brighten (Darken) chosen from the menu, the amount typed into its window
// and OK clicked; the lens's pixels shifted as the shift typed again here
// computes (an opaque picture: c + or - the amount, held to 0..255),
// composited by the lens's coverage on its edge; the operation listed under
// the lens in the Operation List; Undo and Redo through the Edit menu; Save
// As in the native format, the picture opened again and replayed whole from
// its base pixels: the same pixels. Cancel after typing leaves the picture
// and records nothing, and the window opens again on the amount last
// performed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/controls/layer_tree.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/lenses/op_list_dlg.h"
#include "app/palettes/tools_palette.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/bbox.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/control_ids.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"
#include "support/ui/program_test.h"

namespace {

constexpr int BRW_WIDTH = 120;
constexpr int BRW_HEIGHT = 80;
const std::string BRW_FIXTURE = std::string(GLIMMORA_TEST_DATA) + "/walk_picture.png";
// The Regular Polygon Lens tool (four sides: a rectangle).
constexpr int BRW_RECT_LENS_TOOL = 166;
// The amount edit of the Brighten and Darken windows.
constexpr int BRW_AMOUNT_EDIT = 1005;
const QString BRW_EFFECTS = QStringLiteral("Effec&ts");
const QString BRW_COLOR_CORRECTION = QStringLiteral("Co&lor Correction");

using BrwRgb = std::vector<std::uint8_t>;

// The shift of an opaque colour byte v by d, typed again: the colour moved,
// premultiplied again by 255 in single precision through the float nearest
// to 1/255, held to 0..255.
std::uint8_t brwShifted(int v, int d) {
    const float k = static_cast<float>(1.0 / 255.0);
    const int w = static_cast<int>(static_cast<float>(255 * (v + d)) * k);
    return static_cast<std::uint8_t>(std::clamp(w, 0, 255));
}

BrwRgb brwPicturePixels(PICTURE* picture) {
    BrwRgb out;
    PIX_STORE* store = picture ? picture->viewCurrentStore() : nullptr;
    if (!store) return out;
    std::int32_t w = 0, h = 0;
    const std::vector<std::uint8_t> argb = pixelsOf(store, RGBA8, &w, &h);
    for (std::size_t i = 0; i + 3 < argb.size(); i += 4) out.insert(out.end(), {argb[i + 1], argb[i + 2], argb[i + 3]});
    return out;
}

BrwRgb brwRgbOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    BrwRgb out;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = rgb.constScanLine(y);
        out.insert(out.end(), row, row + 3 * rgb.width());
    }
    return out;
}

::testing::AssertionResult brwSame(const BrwRgb& actual, const BrwRgb& expected, const std::string& name) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << name << ": " << actual.size() << " bytes instead of " << expected.size();
    }
    return imagesMatch(GOLDEN_VIEW::of(actual.data(), BRW_WIDTH, BRW_HEIGHT, 3),
                       GOLDEN_VIEW::of(expected.data(), BRW_WIDTH, BRW_HEIGHT, 3), 0, name);
}

LENS* brwOnlyLens(PICTURE* picture) {
    PERS_LINKED_LIST* list = picture ? picture->_viewLensList() : nullptr;
    if (!list || list->viewCount() != 1) return nullptr;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&member, &found);
    return found ? dynamic_cast<LENS*>(member) : nullptr;
}

std::vector<std::uint8_t> brwCoverage(REGION* region) {
    std::vector<std::uint8_t> a(static_cast<std::size_t>(BRW_WIDTH) * BRW_HEIGHT, 0);
    const BBOX all(0, 0, BRW_WIDTH - 1, BRW_HEIGHT - 1);
    region->initForLoadAlphas(1);
    region->loadAlphas(reinterpret_cast<char*>(a.data()), all, all, 1);
    region->endLoadAlphas();
    return a;
}

// The commands of the table: the menu item, the window's caption, the
// amount typed, the shift it makes, and the name the op list gives the lens.
struct BrwCommand {
    const char* item;
    const char* caption;
    const char* typed;
    int shift;
    const char* listed;
};
const BrwCommand BRW_COMMANDS[] = {
    {"&Brighten...", "Brighten", "35", 35, "Brighten 1"},
    {"&Darken...", "Darken", "60", -60, "Darken 1"},
};

class BrightenWalkTest : public uitest::WholeProgramTest {
protected:
    void SetUp() override {
        picture_ = work_ / "brighten_picture.png";
        std::filesystem::copy_file(BRW_FIXTURE, picture_);
        std::int32_t w = 0, h = 0;
        fixture_ = golden::readPng(BRW_FIXTURE, PNG_FORMAT_RGB, &w, &h);
        ASSERT_EQ(w, BRW_WIDTH);
        ASSERT_EQ(h, BRW_HEIGHT);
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
               !(palette->slotTool(slot) == BRW_RECT_LENS_TOOL && palette->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
        QTest::mouseClick(palette->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
        dragOnView(activeView(), from, to);
        ASSERT_NE(brwOnlyLens(activePicture()), nullptr) << "the drag made no lens";
    }
    // Effects > Color Correction > the command: its window seen (with the
    // amount it opened with), the amount typed when given, then the button
    // with the label clicked.
    void choose(const BrwCommand& command, const char* typed, const QString& button) {
        expectModal(std::string("the ") + command.caption + " window", [this, typed, button](QWidget* modal) {
            seen_ = uitest::seeModal(modal);
            auto* edit = qobject_cast<QLineEdit*>(platform::ui::findControl(modal, BRW_AMOUNT_EDIT));
            ASSERT_NE(edit, nullptr);
            opened_with_ = edit->text().toStdString();
            if (typed) {
                edit->setFocus();
                edit->selectAll();
                QTest::keyClick(edit, Qt::Key_Backspace);
                QTest::keyClicks(edit, typed);
            }
            QAbstractButton* answer = uitest::buttonLabelled(modal, {button});
            ASSERT_NE(answer, nullptr);
            QTest::mouseClick(answer, Qt::LeftButton, Qt::NoModifier, answer->rect().center());
        });
        ASSERT_TRUE(chooseMenu({BRW_EFFECTS, BRW_COLOR_CORRECTION, QString::fromUtf8(command.item)}));
        ASSERT_TRUE(modalsAsExpected());
    }
    PICTURE* activePicture() const {
        app::frame::CChildFrame* child = frame() ? frame()->activeChildFrame() : nullptr;
        auto* document = child ? dynamic_cast<app::document::CVitrelDoc*>(child->document()) : nullptr;
        return document ? document->m_pPicture : nullptr;
    }
    BrwRgb shown() {
        PICTURE* picture = activePicture();
        if (picture && picture->viewSelection() && picture->viewSelection()->viewMode() != 0) {
            EXPECT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Select None")}));
        }
        return brwRgbOf(shownPicture(activeView(), BRW_WIDTH, BRW_HEIGHT));
    }
    // The fixture shifted by d where the lens covers it whole; on the lens's
    // edge, where its region covers c of 255, the shifted value e blended
    // over v as the picture blends every effect's result through its
    // coverage: trunc(e c R + (255 - c) v R), R the single-precision
    // reciprocal of 255, in double precision.
    BrwRgb shiftedUnderTheLens(int d) {
        BrwRgb want = fixture_;
        LENS* lens = brwOnlyLens(activePicture());
        EXPECT_NE(lens, nullptr);
        if (!lens) return want;
        const std::vector<std::uint8_t> coverage = brwCoverage(lens->viewRegion());
        std::size_t covered = 0;
        for (std::size_t p = 0; p < coverage.size(); ++p) {
            const unsigned c = coverage[p];
            if (c == 0) continue;
            covered += c == 255 ? 1 : 0;
            for (int k = 0; k < 3; ++k) {
                const unsigned v = want[p * 3 + k], e = brwShifted(static_cast<int>(v), d);
                const double r = static_cast<float>(1.0 / 255.0);
                want[p * 3 + k] = static_cast<std::uint8_t>(
                    static_cast<std::int64_t>(static_cast<double>(e * c) * r + static_cast<double>((255 - c) * v) * r));
            }
        }
        EXPECT_GT(covered, 1500u);
        return want;
    }
    // The Operation List's name of the picture's lens as the list stands
    // (empty: none shown).
    std::string listedLensName() {
        app::lenses::COpListDlg* list = frame()->opListDlg();
        if (!list || !list->isVisible()) return std::string();
        QStandardItemModel* model = list->tree()->treeModel();
        if (!model || model->rowCount() < 1 || model->item(0)->rowCount() < 1) return std::string();
        return model->item(0)->child(0)->text().toStdString();
    }

    TempFolder work_;
    std::string picture_;
    BrwRgb fixture_;
    uitest::SeenModal seen_;
    std::string opened_with_;
};

// The whole road for each command: the window over the lens, the amount
// typed, OK; the lens shifted in the picture and on the screen and listed
// with its operation; Undo gives the picture back, Redo the shift again;
// saved, opened again and replayed whole: the same pixels.
TEST_F(BrightenWalkTest, EachCommandShiftsTheLensAndKeepsItThroughUndoRedoSaveAndReplay) {
    for (const BrwCommand& command : BRW_COMMANDS) {
        SCOPED_TRACE(command.caption);
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
        ASSERT_TRUE(brwSame(brwPicturePixels(activePicture()), fixture_, "brighten-opened"));
        ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
        const BrwRgb shifted = shiftedUnderTheLens(command.shift);
        ASSERT_NE(shifted, fixture_);

        ASSERT_NO_FATAL_FAILURE(choose(command, command.typed, QStringLiteral("OK")));
        EXPECT_EQ(seen_.title, command.caption);
        EXPECT_EQ(opened_with_, "20") << "a new op's amount";
        for (const char* label : {"&Apply", "OK", "Cancel"})
            EXPECT_NE(std::find(seen_.buttons.begin(), seen_.buttons.end(), label), seen_.buttons.end()) << label;
        const std::string name = std::string(command.caption);
        EXPECT_TRUE(brwSame(brwPicturePixels(activePicture()), shifted, name + "-picture"));
        EXPECT_TRUE(brwSame(shown(), shifted, name + "-shown"));
        LENS* lens = brwOnlyLens(activePicture());
        ASSERT_NE(lens, nullptr);
        EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "recorded on the lens";
        EXPECT_EQ(listedLensName(), command.listed);

        ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
        EXPECT_TRUE(brwSame(brwPicturePixels(activePicture()), fixture_, name + "-undone"));
        EXPECT_TRUE(brwSame(shown(), fixture_, name + "-undone-shown"));
        EXPECT_EQ(listedLensName(), "Lens") << "after Undo";
        ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Redo")}));
        EXPECT_TRUE(brwSame(brwPicturePixels(activePicture()), shifted, name + "-redone"));
        EXPECT_TRUE(brwSame(shown(), shifted, name + "-redone-shown"));
        EXPECT_EQ(listedLensName(), command.listed) << "after Redo";

        const std::string stem = work_ / name;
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
        EXPECT_TRUE(brwSame(brwPicturePixels(again), shifted, name + "-reopened"));
        // Forced full replay: the current store scrambled, the whole picture
        // noted as changed from its lens on and updated.
        LENS* reopened_lens = brwOnlyLens(again);
        ASSERT_NE(reopened_lens, nullptr);
        const BBOX whole(0, 0, BRW_WIDTH - 1, BRW_HEIGHT - 1);
        std::vector<std::uint8_t> scrambled(static_cast<std::size_t>(BRW_WIDTH) * BRW_HEIGHT * 4, 0);
        for (std::size_t i = 0; i < scrambled.size(); ++i)
            scrambled[i] = i % 4 == 0 ? 255 : static_cast<std::uint8_t>(i * 29);
        again->viewCurrentStore()->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(scrambled.data()), FALSE);
        BBOX changed, replay;
        again->noteGraphicChange(reopened_lens, nullptr, whole, &changed, &replay, TRUE);
        again->updateArea(&changed, &replay);
        ASSERT_FALSE(statusFailed());
        EXPECT_TRUE(brwSame(brwPicturePixels(again), shifted, name + "-replayed"));
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")}));
        ASSERT_TRUE(modalsAsExpected());
    }
}

// The amount typed and Cancel: the picture as it was, nothing recorded; the
// window opens again on the amount last performed (the session's op keeps
// it), not on the one cancelled.
TEST_F(BrightenWalkTest, CancelLeavesThePictureAndTheAmountLastPerformed) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(30, 20), QPoint(90, 60)));
    const BrwCommand& brighten = BRW_COMMANDS[0];
    ASSERT_NO_FATAL_FAILURE(choose(brighten, "90", QStringLiteral("Cancel")));
    EXPECT_TRUE(brwSame(brwPicturePixels(activePicture()), fixture_, "brighten-cancelled"));
    LENS* lens = brwOnlyLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "nothing recorded";
    EXPECT_EQ(listedLensName(), "Lens");
    ASSERT_NO_FATAL_FAILURE(choose(brighten, "12", QStringLiteral("OK")));
    EXPECT_EQ(opened_with_, "20") << "the cancelled amount was not kept";
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1);
    ASSERT_NO_FATAL_FAILURE(choose(brighten, nullptr, QStringLiteral("Cancel")));
    EXPECT_EQ(opened_with_, "12") << "the amount last performed";
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1);
}

}  // namespace
