// The first effect command from its menu item to the pixels, as a person
// meets it in the running program: a PNG picture opened through File Open,
// a rectangle lens drawn with the lens tool, Effects > Color Correction >
// Negative chosen from the menu and its window answered; the lens inverted
// in the picture and on the screen (the colour bands of the smooth
// photograph-like fixture against 255 - v, what an image library's invert of
// 8-bit bands gives; composited by the lens's coverage on its edge), Undo and Redo through the Edit menu leaving the
// picture's file byte-identical, Save As in the native format, the picture
// opened again, and a forced full replay giving the saved pixels. The
// window's Apply and Cancel take the application back; the commands of the
// effects whose windows are not built stay greyed. The Operation List shows
// the picture's graphics as they stand after the negative, a lens drawn,
// each Undo and Redo (from the menu and from Ctrl+Z) and a cancelled Delete
// All.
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

namespace {

constexpr int NEG_WIDTH = 120;
constexpr int NEG_HEIGHT = 80;
const std::string NEG_FIXTURE = std::string(GLIMMORA_TEST_DATA) + "/walk_picture.png";
// The Regular Polygon Lens tool (four sides: a rectangle).
constexpr int NEG_RECT_LENS_TOOL = 166;
const QString NEG_EFFECTS = QStringLiteral("Effec&ts");
const QString NEG_COLOR_CORRECTION = QStringLiteral("Co&lor Correction");
const QString NEG_NEGATIVE = QStringLiteral("&Negative...");

using NegRgb = std::vector<std::uint8_t>;

// A picture's pixels (its current store) as RGB.
NegRgb negPicturePixels(PICTURE* picture) {
    NegRgb out;
    PIX_STORE* store = picture ? picture->viewCurrentStore() : nullptr;
    if (!store) return out;
    std::int32_t w = 0, h = 0;
    const std::vector<std::uint8_t> argb = pixelsOf(store, RGBA8, &w, &h);
    for (std::size_t i = 0; i + 3 < argb.size(); i += 4) out.insert(out.end(), {argb[i + 1], argb[i + 2], argb[i + 3]});
    return out;
}

NegRgb negRgbOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    NegRgb out;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = rgb.constScanLine(y);
        out.insert(out.end(), row, row + 3 * rgb.width());
    }
    return out;
}

::testing::AssertionResult negSame(const NegRgb& actual, const NegRgb& expected, const std::string& name) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << name << ": " << actual.size() << " bytes instead of " << expected.size();
    }
    return imagesMatch(GOLDEN_VIEW::of(actual.data(), NEG_WIDTH, NEG_HEIGHT, 3),
                       GOLDEN_VIEW::of(expected.data(), NEG_WIDTH, NEG_HEIGHT, 3), 0, name);
}

// The picture's one lens (null when it has none or several).
LENS* negOnlyLens(PICTURE* picture) {
    PERS_LINKED_LIST* list = picture ? picture->_viewLensList() : nullptr;
    if (!list || list->viewCount() != 1) return nullptr;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&member, &found);
    return found ? dynamic_cast<LENS*>(member) : nullptr;
}

// The region's coverage over the picture, one byte a pixel.
std::vector<std::uint8_t> negCoverage(REGION* region) {
    std::vector<std::uint8_t> a(static_cast<std::size_t>(NEG_WIDTH) * NEG_HEIGHT, 0);
    const BBOX all(0, 0, NEG_WIDTH - 1, NEG_HEIGHT - 1);
    region->initForLoadAlphas(1);
    region->loadAlphas(reinterpret_cast<char*>(a.data()), all, all, 1);
    region->endLoadAlphas();
    return a;
}

// The items of a tree under parent in display order, each indented by two
// spaces a level.
void negListItems(QStandardItem* parent, int level, std::vector<std::string>& out) {
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* item = parent->child(row);
        if (!item) continue;
        out.push_back(std::string(static_cast<std::size_t>(2 * level), ' ') + item->text().toStdString());
        negListItems(item, level + 1, out);
    }
}

using NegListing = std::vector<std::string>;

class NegativeWalkTest : public uitest::WholeProgramTest {
protected:
    void SetUp() override {
        picture_ = work_ / "negative_picture.png";
        std::filesystem::copy_file(NEG_FIXTURE, picture_);
        std::int32_t w = 0, h = 0;
        fixture_ = golden::readPng(NEG_FIXTURE, PNG_FORMAT_RGB, &w, &h);
        ASSERT_EQ(w, NEG_WIDTH);
        ASSERT_EQ(h, NEG_HEIGHT);
        ASSERT_TRUE(startProgram());
        ASSERT_NE(frame(), nullptr);
        // The program starts with the editor's menu.
        ASSERT_EQ(frame()->currentMenuId(), app::frame::MENU_EDITOR);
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
               !(palette->slotTool(slot) == NEG_RECT_LENS_TOOL && palette->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
        QTest::mouseClick(palette->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
        dragOnView(activeView(), from, to);
        ASSERT_NE(negOnlyLens(activePicture()), nullptr) << "the drag made no lens";
    }
    // Effects > Color Correction > Negative, its window answered by the
    // button with the label (Apply first when asked).
    void chooseNegative(const QString& button, bool apply_first = false) {
        expectModal("the Negative window", [this, button, apply_first](QWidget* modal) {
            seen_ = uitest::seeModal(modal);
            if (apply_first) {
                QAbstractButton* apply = uitest::buttonLabelled(modal, {QStringLiteral("&Apply")});
                ASSERT_NE(apply, nullptr);
                QTest::mouseClick(apply, Qt::LeftButton, Qt::NoModifier, apply->rect().center());
                applied_ = negPicturePixels(activePicture());
            }
            QAbstractButton* answer = uitest::buttonLabelled(modal, {button});
            ASSERT_NE(answer, nullptr);
            QTest::mouseClick(answer, Qt::LeftButton, Qt::NoModifier, answer->rect().center());
        });
        ASSERT_TRUE(chooseMenu({NEG_EFFECTS, NEG_COLOR_CORRECTION, NEG_NEGATIVE}));
        ASSERT_TRUE(modalsAsExpected());
    }
    PICTURE* activePicture() const {
        app::frame::CChildFrame* child = frame() ? frame()->activeChildFrame() : nullptr;
        auto* document = child ? dynamic_cast<app::document::CVitrelDoc*>(child->document()) : nullptr;
        return document ? document->m_pPicture : nullptr;
    }
    // What the view shows with nothing selected (no outline over the lens's
    // edge): a selection is dropped first through Edit > Select None.
    NegRgb shown() {
        PICTURE* picture = activePicture();
        if (picture && picture->viewSelection() && picture->viewSelection()->viewMode() != 0) {
            EXPECT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Select None")}));
        }
        return negRgbOf(shownPicture(activeView(), NEG_WIDTH, NEG_HEIGHT));
    }
    // The fixture with its colour bands inverted (255 - v) where the lens
    // covers it whole; on the lens's edge, where its region covers c of 255,
    // the inverted value e blended over v as the picture blends every
    // effect's result through its coverage: trunc(e c R + (255 - c) v R),
    // R the single-precision reciprocal of 255, in double precision.
    NegRgb invertedUnderTheLens() {
        NegRgb want = fixture_;
        LENS* lens = negOnlyLens(activePicture());
        EXPECT_NE(lens, nullptr);
        if (!lens) return want;
        const std::vector<std::uint8_t> coverage = negCoverage(lens->viewRegion());
        std::size_t covered = 0;
        for (std::size_t p = 0; p < coverage.size(); ++p) {
            const unsigned c = coverage[p];
            if (c == 0) continue;
            covered += c == 255 ? 1 : 0;
            for (int k = 0; k < 3; ++k) {
                const unsigned v = want[p * 3 + k], e = 255 - v;
                const double r = static_cast<float>(1.0 / 255.0);
                want[p * 3 + k] = static_cast<std::uint8_t>(
                    static_cast<std::int64_t>(static_cast<double>(e * c) * r + static_cast<double>((255 - c) * v) * r));
            }
        }
        EXPECT_GT(covered, 1500u);
        return want;
    }
    // The Operation List shown through the Window menu when it is not.
    void showOperationList() {
        app::lenses::COpListDlg* list = frame()->opListDlg();
        ASSERT_NE(list, nullptr);
        if (!list->isVisible()) {
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
        }
        ASSERT_TRUE(list->isVisible());
    }
    // What the Operation List shows as it stands (nothing asks it to list
    // again): its items in order, indented by level.
    NegListing listed() const {
        NegListing out;
        app::lenses::COpListDlg* list = frame()->opListDlg();
        if (!list || !list->isVisible()) return out;
        negListItems(list->tree()->treeModel()->invisibleRootItem(), 0, out);
        return out;
    }
    std::string pictureFileBytes() const {
        PICTURE* picture = activePicture();
        VL_PATH* path = picture && picture->viewStore() ? picture->viewStore()->viewPath() : nullptr;
        return path ? readFileBytes(path->viewString()) : std::string();
    }

    TempFolder work_;
    std::string picture_;
    NegRgb fixture_;
    uitest::SeenModal seen_;
    NegRgb applied_;
};

// The whole road: the Negative window over the lens, OK; the lens inverted
// in the picture and on the screen; Undo gives the picture back, Redo the
// negative again, the picture's file as it was after the negative; saved,
// opened again, and replayed whole from its base pixels: the same pixels.
TEST_F(NegativeWalkTest, TheNegativeInvertsTheLensAndKeepsItThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_TRUE(negSame(negPicturePixels(activePicture()), fixture_, "negative-opened"));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    const NegRgb inverted = invertedUnderTheLens();

    ASSERT_NO_FATAL_FAILURE(chooseNegative(QStringLiteral("OK")));
    EXPECT_EQ(seen_.title, "Negative");
    for (const char* label : {"&Apply", "OK", "Cancel"})
        EXPECT_NE(std::find(seen_.buttons.begin(), seen_.buttons.end(), label), seen_.buttons.end()) << label;
    EXPECT_TRUE(negSame(negPicturePixels(activePicture()), inverted, "negative-picture"));
    EXPECT_TRUE(negSame(shown(), inverted, "negative-shown"));
    LENS* lens = negOnlyLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "the negative recorded on the lens";
    const std::string after_negative = pictureFileBytes();
    ASSERT_FALSE(after_negative.empty());

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_TRUE(negSame(negPicturePixels(activePicture()), fixture_, "negative-undone"));
    EXPECT_TRUE(negSame(shown(), fixture_, "negative-undone-shown"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Redo")}));
    EXPECT_TRUE(negSame(negPicturePixels(activePicture()), inverted, "negative-redone"));
    EXPECT_TRUE(negSame(shown(), inverted, "negative-redone-shown"));
    EXPECT_TRUE(pictureFileBytes() == after_negative) << "undo and redo changed the picture's file";

    expectFileDialog(work_ / "negative", QStringLiteral("Meridel"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
    ASSERT_TRUE(modalsAsExpected());
    const std::string saved = work_ / "negative.vtl";
    ASSERT_TRUE(fileExists(saved));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")}));
    ASSERT_TRUE(modalsAsExpected()) << "a saved picture closes without a question";
    ASSERT_TRUE(pictureWindows().empty());

    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(saved, QStringLiteral("All Images")));
    PICTURE* again = activePicture();
    EXPECT_TRUE(negSame(negPicturePixels(again), inverted, "negative-reopened"));
    // Forced full replay: the current store scrambled, the whole picture
    // noted as changed from its first graphic on and updated.
    LENS* reopened_lens = negOnlyLens(again);
    ASSERT_NE(reopened_lens, nullptr);
    const BBOX whole(0, 0, NEG_WIDTH - 1, NEG_HEIGHT - 1);
    std::vector<std::uint8_t> scrambled(static_cast<std::size_t>(NEG_WIDTH) * NEG_HEIGHT * 4, 0);
    for (std::size_t i = 0; i < scrambled.size(); ++i) scrambled[i] = i % 4 == 0 ? 255 : static_cast<std::uint8_t>(i * 13);
    again->viewCurrentStore()->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(scrambled.data()), FALSE);
    BBOX changed, replay;
    again->noteGraphicChange(reopened_lens, nullptr, whole, &changed, &replay, TRUE);
    again->updateArea(&changed, &replay);
    ASSERT_FALSE(statusFailed());
    EXPECT_TRUE(negSame(negPicturePixels(again), inverted, "negative-replayed"));
}

// The Operation List follows the picture through Undo and Redo: the
// negative over the whole picture (no lens) is listed under the background;
// Ctrl+Z takes it back and leaves the background alone in the list, Redo
// from the Edit menu lists it again, each time as the picture then stands.
TEST_F(NegativeWalkTest, TheOperationListFollowsUndoAndRedoOfTheWholePictureNegative) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(showOperationList());
    EXPECT_EQ(listed(), (NegListing{"Background"}));
    NegRgb inverted = fixture_;
    for (std::uint8_t& v : inverted) v = static_cast<std::uint8_t>(255 - v);

    ASSERT_NO_FATAL_FAILURE(chooseNegative(QStringLiteral("OK")));
    EXPECT_TRUE(negSame(negPicturePixels(activePicture()), inverted, "negative-whole"));
    EXPECT_EQ(listed(), (NegListing{"Background", "  Negative"}));

    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_TRUE(negSame(negPicturePixels(activePicture()), fixture_, "negative-whole-undone"));
    EXPECT_EQ(listed(), (NegListing{"Background"})) << "after Undo";

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Redo")}));
    EXPECT_TRUE(negSame(negPicturePixels(activePicture()), inverted, "negative-whole-redone"));
    EXPECT_EQ(listed(), (NegListing{"Background", "  Negative"})) << "after Redo";

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_EQ(listed(), (NegListing{"Background"})) << "after a second Undo";
}

// With a lens: the lens drawn is listed under the background, Undo takes it
// out of the list and Redo brings it back; the negative on it is listed
// under the lens (which takes its name from its first operation), Undo
// leaves the lens alone and Redo lists the negative under it again; a
// Delete All cancelled leaves the list as it was.
TEST_F(NegativeWalkTest, TheOperationListFollowsUndoAndRedoOfTheLensAndItsNegative) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(showOperationList());
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    const NegListing with_lens{"Background", "  Lens"};
    EXPECT_EQ(listed(), with_lens);

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_EQ(negOnlyLens(activePicture()), nullptr) << "the lens taken back";
    EXPECT_EQ(listed(), (NegListing{"Background"})) << "after the lens's Undo";
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Redo")}));
    ASSERT_NE(negOnlyLens(activePicture()), nullptr) << "the lens back";
    EXPECT_EQ(listed(), with_lens) << "after the lens's Redo";

    ASSERT_NO_FATAL_FAILURE(chooseNegative(QStringLiteral("OK")));
    const NegListing with_negative{"Background", "  Negative 1", "    Negative"};
    EXPECT_EQ(listed(), with_negative);
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(listed(), with_lens) << "after the negative's Undo";
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(listed(), with_negative) << "after the negative's Redo";

    // Edit > Delete All with nothing selected, its question cancelled:
    // nothing goes, and the list still shows it all.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Select None")}));
    uitest::SeenModal question;
    expectBox({QStringLiteral("Cancel")}, &question);
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("D&elete All")}));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_NE(negOnlyLens(activePicture()), nullptr);
    EXPECT_EQ(listed(), with_negative) << "after Delete All cancelled";
}

// Apply shows the negative at once; Cancel takes it back and records
// nothing. The other effect commands of the menu stay greyed until their
// windows exist; the Negative is there to choose.
TEST_F(NegativeWalkTest, ApplyThenCancelTakesTheNegativeBackAndTheOthersStayGreyed) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(30, 20), QPoint(90, 60)));
    const NegRgb inverted = invertedUnderTheLens();
    ASSERT_NO_FATAL_FAILURE(chooseNegative(QStringLiteral("Cancel"), true));
    EXPECT_TRUE(negSame(applied_, inverted, "negative-applied"));
    EXPECT_TRUE(negSame(negPicturePixels(activePicture()), fixture_, "negative-cancelled"));
    LENS* lens = negOnlyLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "nothing recorded";

    EXPECT_FALSE(chooseMenu({NEG_EFFECTS, NEG_COLOR_CORRECTION, QStringLiteral("E&qualize...")}))
        << "a command whose window is not built is greyed";
    EXPECT_TRUE(modalsAsExpected());
}

}  // namespace
