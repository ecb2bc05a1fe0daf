// File > Batch... as the running program serves it: two operation-list files
// made from the walk picture (a lens with Negative each), the batch dialog
// filled by clicking its column headers and cells and answering their file
// dialogs, the output folder browsed to, PNG picked and "&Start" pressed.
// Every output is read back and compared with the same replays made
// directly; a damaged image is named at the end and the others are written;
// an open picture window is asked about first.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/application/batch_append.h"
#include "app/dialogs/batch_append_dlg.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "support/picture_pixels.h"
#include "support/ui/effect_walk.h"

namespace {

using app::application::BATCH_APPEND;
using app::dialogs::CBatchAppendDlg;
using BwRgb = std::vector<std::uint8_t>;

const QString BW_NEGATIVE = QStringLiteral("&Negative...");

void bwPicture(const std::string& path, int seed) {
    QImage image(uitest::EFFECT_WALK_WIDTH, uitest::EFFECT_WALK_HEIGHT, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 2 + seed * 40) % 256, (y * 3 + seed * 70) % 256, (x + y + seed * 20) % 256));
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

BwRgb bwRgbOfFile(const std::string& path) {
    const QImage image = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB888);
    BwRgb out;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        out.insert(out.end(), row, row + image.width() * 3);
    }
    return out;
}

class BatchWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("batch_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
        // A: a lens with Negative; B: another lens with Negative (the first
        // deleted before it).
        ASSERT_NO_FATAL_FAILURE(makeOpList(QPoint(10, 8), QPoint(60, 50), op_a_));
        ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("Select &All Lenses")}));
        ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("D&elete")}));
        ASSERT_EQ(activePicture()->_viewLensList()->viewCount(), 0u);
        ASSERT_NO_FATAL_FAILURE(makeOpList(QPoint(50, 30), QPoint(110, 70), op_b_));
        uitest::SeenModal asked;
        expectBox({QStringLiteral("&Discard"), QStringLiteral("Discard"), QStringLiteral("Do&n't Save"),
                   QStringLiteral("Don't Save"), QStringLiteral("&No")},
                  &asked);
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")}));
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_TRUE(pictureWindows().empty());
        std::filesystem::create_directory(out_);
    }
    void makeOpList(QPoint from, QPoint to, const std::string& path) {
        ASSERT_NO_FATAL_FAILURE(drawLens(from, to));
        chooseGenericEffect("the Negative dialog", {uitest::effectsMenu(), uitest::colorCorrectionMenu(), BW_NEGATIVE},
                            QStringLiteral("OK"), false);
        VL_PATH file(path.c_str());
        activePicture()->exportOpListFile(&file);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        ASSERT_TRUE(fileExists(path));
    }
    // Whatever a person does in the batch dialog (act), then "&Start".
    void runBatch(const std::function<void(CBatchAppendDlg*)>& act) {
        expectModal("the batch dialog", [act](QWidget* modal) {
            auto* dialog = dynamic_cast<CBatchAppendDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            act(dialog);
            if (dialog->isVisible()) dialog->command(platform::ui::ID_CANCEL);
        });
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Batch...")}));
    }
    // A column header clicked, its file dialog answered with path.
    void addToColumn(CBatchAppendDlg* dialog, int column, const std::string& path) {
        expectFileDialog(path);
        QHeaderView* header = dialog->list()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
        settle();
    }
    void clickCell(CBatchAppendDlg* dialog, int row, int column) {
        QTableWidget* list = dialog->list();
        QTableWidgetItem* item = list->item(row, column);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
    }
    static QString cell(CBatchAppendDlg* dialog, int row, int column) {
        QTableWidgetItem* item = dialog->list()->item(row, column);
        return item ? item->text() : QString();
    }
    static bool startEnabled(CBatchAppendDlg* dialog) { return dialog->control(platform::ui::ID_OK)->isEnabled(); }
    void browseAndPickPng(CBatchAppendDlg* dialog) {
        expectFileDialog(out_);
        dialog->command(CBatchAppendDlg::ID_BROWSE);
        settle();
        EXPECT_EQ(std::filesystem::path(dialog->outputFolder()), std::filesystem::path(out_));
        auto* format = dialog->controlAs<QComboBox>(CBatchAppendDlg::ID_FORMAT);
        ASSERT_NE(format, nullptr);
        format->setFocus();
        QTest::keyClick(format, Qt::Key_Home);
        for (int i = 0; i < 8; ++i) QTest::keyClick(format, Qt::Key_Down);
        ASSERT_EQ(format->currentText(), QStringLiteral("PNG Files (*.PNG)"));
    }
    // The image opened as File Open opens it, the lists replayed into it
    // directly; its pixels as RGB; the window closed again.
    BwRgb replayedDirectly(const std::string& image, const std::vector<std::string>& lists) {
        platform::ui::Document* document = application()->OpenDocumentFile(image);
        auto* picture_doc = dynamic_cast<app::document::CVitrelDoc*>(document);
        EXPECT_NE(picture_doc, nullptr);
        if (!picture_doc) return {};
        PICTURE* picture = picture_doc->m_pPicture;
        theSession->setCurrentPicture(picture);
        for (const std::string& list : lists) {
            VL_PATH file(list.c_str());
            OP_LIST_PLACEMENT placement{};
            picture->importOpListFile(&file, &placement, nullptr, nullptr);
            EXPECT_FALSE(statusFailed()) << statusMessage();
        }
        const BwRgb rgb = uitest::effectWalkPixels(picture);
        for (app::frame::CChildFrame* child : frame()->childFrames())
            if (child->document() == document) delete child;
        settle();
        return rgb;
    }

    std::string op_a_ = work_ / "A.opl";
    std::string op_b_ = work_ / "B.opl";
    std::string out_ = work_ / "out";
    uitest::SeenModal damaged_, named_, batch_question_, save_question_;
};

// Rows (A, img1), (---, img2), (B, ---), (---, a.b.c): img1 gets A, img2 A
// then B, a.b.c (stem "a") B; each output the same as those replays made
// directly, read back as PNG (identify agrees).
TEST_F(BatchWalkTest, EachImageGetsTheListsOfItsRowsAndIsSavedInTheFormat) {
    const std::string img1 = work_ / "img1.png", img2 = work_ / "img2.png", img3 = work_ / "a.b.c.png";
    bwPicture(img1, 1);
    bwPicture(img2, 2);
    bwPicture(img3, 3);
    // An output of an earlier run in the way: replaced by a whole new file.
    std::ofstream(out_ + "/img1.png", std::ios::binary) << "an older img1.png";
    runBatch([&](CBatchAppendDlg* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Operation List Append"));
        EXPECT_EQ(cell(dialog, 0, 0), QStringLiteral("+++"));
        EXPECT_FALSE(startEnabled(dialog));
        // The first list makes row 0; the first image fills it.
        addToColumn(dialog, 0, op_a_);
        EXPECT_EQ(dialog->rowCount(), 1);
        EXPECT_EQ(cell(dialog, 0, 0), QStringLiteral("A.opl"));
        EXPECT_EQ(cell(dialog, 0, 1), QStringLiteral("---"));
        EXPECT_EQ(cell(dialog, 1, 0), QStringLiteral("+++"));
        addToColumn(dialog, 1, img1);
        EXPECT_EQ(dialog->rowCount(), 1);
        EXPECT_EQ(cell(dialog, 0, 1), QStringLiteral("img1.png"));
        EXPECT_TRUE(startEnabled(dialog));
        // Each further file at the add item makes a row before it.
        clickCell(dialog, 1, 1);
        addToColumn(dialog, 1, img2);
        clickCell(dialog, 2, 0);
        addToColumn(dialog, 0, op_b_);
        clickCell(dialog, 3, 1);
        addToColumn(dialog, 1, img3);
        ASSERT_EQ(dialog->rowCount(), 4);
        const char* want[4][2] = {{"A.opl", "img1.png"}, {"---", "img2.png"}, {"B.opl", "---"}, {"---", "a.b.c.png"}};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 2; ++c) EXPECT_EQ(cell(dialog, r, c), QString::fromLatin1(want[r][c])) << r << c;
        EXPECT_EQ(cell(dialog, 4, 0), QStringLiteral("+++"));
        ASSERT_NO_FATAL_FAILURE(browseAndPickPng(dialog));
        // Each image's PNG options, answered with their defaults.
        for (int i = 0; i < 3; ++i) expectBox({QStringLiteral("OK")}, nullptr);
        dialog->command(platform::ui::ID_OK);
    });
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_TRUE(pictureWindows().empty()) << "the batch closes its windows";
    const struct {
        std::string image, output;
        std::vector<std::string> lists;
    } cases[] = {{img1, "img1.png", {op_a_}}, {img2, "img2.png", {op_a_, op_b_}}, {img3, "a.png", {op_b_}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string output = out_ + "/" + c.output;
        ASSERT_TRUE(fileExists(output));
        EXPECT_EQ(bwRgbOfFile(output), replayedDirectly(c.image, c.lists));
        EXPECT_NE(bwRgbOfFile(output), bwRgbOfFile(c.image)) << "nothing was replayed";
        const std::string command = "identify -format '%m %w %h' '" + output + "' 2>/dev/null";
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char text[64] = {};
            const std::size_t n = std::fread(text, 1, sizeof text - 1, pipe);
            ::pclose(pipe);
            EXPECT_EQ(std::string(text, n), "PNG 120 80");
        }
    }
    // Nothing else left in the folder (no partial or temporary files).
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "img1.png", "img2.png"}));
}

// A native picture of the output folder itself, batched to the native
// format, is committed in place: opened again it holds the replay.
TEST_F(BatchWalkTest, ANativePictureInTheOutputFolderIsCommittedInPlace) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    const std::string native = out_ + "/n";
    expectFileDialog(native, QStringLiteral("Meridel"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")}));
    ASSERT_TRUE(modalsAsExpected());
    const std::string before = readFileBytes(native + ".vtl");
    runBatch([&](CBatchAppendDlg* dialog) {
        addToColumn(dialog, 0, op_a_);
        addToColumn(dialog, 1, native + ".vtl");
        expectFileDialog(out_);
        dialog->command(CBatchAppendDlg::ID_BROWSE);
        settle();
        dialog->command(platform::ui::ID_OK);
    });
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_NE(readFileBytes(native + ".vtl"), before);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out_)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"n.vtl"}));
    const BwRgb want = replayedDirectly(picture_, {op_a_});
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(native + ".vtl", QStringLiteral("All Images")));
    EXPECT_EQ(uitest::effectWalkPixels(activePicture()), want);
}

// Row edits: deleting row 0 of two moves row 1 up and "&Start" follows the
// new row 0; 49 rows refuse a column add with 4603, an Edit of the add item
// makes the fiftieth row, and at 50 an Edit of the add item shows 4603.
TEST_F(BatchWalkTest, RowsAreDeletedAndHeldToFifty) {
    const std::string img1 = work_ / "img1.png";
    bwPicture(img1, 1);
    runBatch([&](CBatchAppendDlg* dialog) {
        addToColumn(dialog, 0, op_a_);
        addToColumn(dialog, 1, img1);
        clickCell(dialog, 1, 0);
        addToColumn(dialog, 0, op_b_);
        ASSERT_EQ(dialog->rowCount(), 2);
        EXPECT_EQ(cell(dialog, 1, 0), QStringLiteral("B.opl"));
        clickCell(dialog, 0, 0);
        dialog->command(CBatchAppendDlg::ID_DELETE);
        ASSERT_EQ(dialog->rowCount(), 1);
        EXPECT_EQ(cell(dialog, 0, 0), QStringLiteral("B.opl"));
        EXPECT_EQ(cell(dialog, 0, 1), QStringLiteral("---"));
        EXPECT_FALSE(startEnabled(dialog)) << "row 0 has no image now";
        // Up to 49 rows through the header.
        while (dialog->rowCount() < 49) {
            clickCell(dialog, dialog->rowCount(), 0);
            addToColumn(dialog, 0, op_a_);
        }
        uitest::SeenModal refused;
        expectBox({QStringLiteral("OK")}, &refused);
        QHeaderView* header = dialog->list()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
        settle();
        EXPECT_EQ(dialog->rowCount(), 49);
        EXPECT_NE(refused.allText().find("less \"50\""), std::string::npos) << refused.allText();
        // The add item edited: the fiftieth row.
        clickCell(dialog, 49, 1);
        expectFileDialog(img1);
        dialog->command(CBatchAppendDlg::ID_EDIT);
        settle();
        EXPECT_EQ(dialog->rowCount(), 50);
        EXPECT_EQ(cell(dialog, 49, 1), QStringLiteral("img1.png"));
        EXPECT_EQ(cell(dialog, 49, 0), QStringLiteral("---"));
        EXPECT_EQ(cell(dialog, 50, 0), QStringLiteral("+++"));
        // And no row beyond.
        uitest::SeenModal again;
        expectBox({QStringLiteral("OK")}, &again);
        clickCell(dialog, 50, 0);
        dialog->command(CBatchAppendDlg::ID_EDIT);
        settle();
        EXPECT_EQ(dialog->rowCount(), 50);
        EXPECT_FALSE(again.texts.empty());
        dialog->command(platform::ui::ID_CANCEL);
    });
    ASSERT_TRUE(modalsAsExpected());
}

// A damaged image among three: named at the end, the other two written; an
// open modified picture window asked about first (Continue, then its own
// save question answered Discard).
TEST_F(BatchWalkTest, ADamagedImageIsNamedAndTheOthersAreWritten) {
    const std::string good1 = work_ / "good1.png", bad = work_ / "bad.png", good2 = work_ / "good2.png";
    bwPicture(good1, 4);
    bwPicture(good2, 5);
    bwPicture(bad, 6);
    {
        std::string bytes = readFileBytes(bad);
        std::ofstream(bad, std::ios::binary | std::ios::trunc).write(bytes.data(), 60);
    }
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(good1, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(10, 10), QPoint(40, 40)));
    runBatch([&](CBatchAppendDlg* dialog) {
        addToColumn(dialog, 0, op_a_);
        addToColumn(dialog, 1, good1);
        clickCell(dialog, 1, 1);
        addToColumn(dialog, 1, bad);
        clickCell(dialog, 2, 1);
        addToColumn(dialog, 1, good2);
        ASSERT_EQ(dialog->rowCount(), 3);
        ASSERT_NO_FATAL_FAILURE(browseAndPickPng(dialog));
        expectBox({QStringLiteral("Continue")}, &batch_question_);
        expectBox({QStringLiteral("&Discard"), QStringLiteral("Discard"), QStringLiteral("Do&n't Save"),
                   QStringLiteral("Don't Save"), QStringLiteral("&No")},
                  &save_question_);
        // good1's PNG options, the damaged file's own message, good2's PNG
        // options, then the batch's list of failures.
        expectBox({QStringLiteral("OK")}, nullptr);
        expectBox({QStringLiteral("OK")}, &damaged_);
        expectBox({QStringLiteral("OK")}, nullptr);
        expectBox({QStringLiteral("OK")}, &named_);
        dialog->command(platform::ui::ID_OK);
    });
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_NE(batch_question_.allText().find("All open documents will be closed"), std::string::npos)
        << batch_question_.allText();
    EXPECT_TRUE(fileExists(out_ + "/good1.png"));
    EXPECT_TRUE(fileExists(out_ + "/good2.png"));
    EXPECT_FALSE(fileExists(out_ + "/bad.png"));
    EXPECT_NE(named_.allText().find(bad), std::string::npos) << named_.allText();
    EXPECT_EQ(named_.allText().find(good1), std::string::npos) << named_.allText();
    EXPECT_TRUE(pictureWindows().empty());
}

TEST(BatchAppendNamesTest, StemsAndExtensions) {
    const struct {
        const char* image;
        short format;
        const char* output;
    } cases[] = {{"/x/abc.jpg", 19, "abc.png"}, {"/x/xy.tif", 1, "xy.vtl"},   {"/x/a.b.c.gif", 14, "a.jpg"},
                 {"/x/plain", 2, "plain.tif"}, {"/x.y/z.bmp", 3, "z.pic"}, {"/x/q.png", 99, "q.vtl"}};
    for (const auto& c : cases) {
        BATCH_APPEND batch;
        batch.output_format = c.format;
        std::string out = BATCH_APPEND::stemOf(c.image);
        batch.appendFormatExtension(&out);
        EXPECT_EQ(out, c.output) << c.image;
    }
}

}  // namespace
