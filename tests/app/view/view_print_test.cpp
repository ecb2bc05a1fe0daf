// Printing of the picture windows: the picture's place on the page (also
// past 16 bits), pages printed to PDF and rasterised with pdftoppm compared
// with the picture at the stored scale and position, Cancel of the print
// dialog, the preview window and its refusal, and the print commands.
#include "app/view/view_print.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QAbstractButton>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/application/picture_view_host.h"
#include "app/dialogs/print_dlgs.h"
#include "app/document/picture_doc.h"
#include "app/view/vitrel_view.h"
#include "engine/model/picture/picture.h"
#include "platform/ui/command_routing.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/session_service_fakes.h"
#include "support/session_test.h"
#include "support/ui/ui_test.h"

using namespace app::view;

namespace {

// The printer's page: 300 x 400 points with half-inch margins, at 144 dots
// per inch (600 x 800 dots, the printable area 456 x 656 from (72, 72)).
constexpr int printPageDpi = 144;
constexpr int printMarginDots = 72;
// The picture: 48 x 36 pixels in blocks of 6 x 6 of one colour each.
constexpr int printPictureW = 48, printPictureH = 36, printBlock = 6;

std::vector<std::uint8_t> printBlockPixels() {
    const std::vector<std::uint8_t> colours = randomBytes(64 * 3, 11);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(printPictureW) * printPictureH * 4);
    for (int y = 0; y < printPictureH; ++y) {
        for (int x = 0; x < printPictureW; ++x) {
            const std::size_t block = static_cast<std::size_t>((y / printBlock) * 8 + x / printBlock);
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * printPictureW + x) * 4];
            p[0] = 255;
            for (int k = 0; k < 3; ++k) p[k + 1] = colours[block * 3 + k];
        }
    }
    return pixels;
}

// The page as it should print: white, the picture scaled into rect (dots
// of the whole page).
QImage printExpectedPage(const std::vector<std::uint8_t>& pixels, const QRect& rect) {
    QImage picture(printPictureW, printPictureH, QImage::Format_RGB32);
    for (int y = 0; y < printPictureH; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < printPictureW; ++x) {
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * printPictureW + x) * 4];
            row[x] = qRgb(p[1], p[2], p[3]);
        }
    }
    QImage page(600, 800, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(rect, picture);
    painter.end();
    return page.convertToFormat(QImage::Format_RGBA8888);
}

// The rasterised page against the picture replicated into rect on a white
// page, within 2 levels a channel. The rasteriser may cover one dot more
// past the picture's right and bottom edges: such a dot may show either the
// page or the picture's edge dot beside it.
::testing::AssertionResult printPageMatches(const QImage& page, const std::vector<std::uint8_t>& pixels,
                                            const QRect& rect, const std::string& name) {
    QImage expected = printExpectedPage(pixels, rect);
    if (page.size() != expected.size()) return imagesMatch(uitest::viewOf(page), uitest::viewOf(expected), 2, name);
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
               std::abs(qBlue(a) - qBlue(b)) <= 2;
    };
    const auto allowEdge = [&](int x, int y, int inside_x, int inside_y) {
        if (!expected.rect().contains(x, y)) return;
        const QRgb inside = expected.pixel(inside_x, inside_y);
        if (near(page.pixel(x, y), inside)) expected.setPixel(x, y, inside);
    };
    const int past_x = rect.x() + rect.width(), past_y = rect.y() + rect.height();
    for (int y = rect.y(); y < past_y; ++y) allowEdge(past_x, y, past_x - 1, y);
    for (int x = rect.x(); x <= past_x; ++x) allowEdge(x, past_y, std::min(x, past_x - 1), past_y - 1);
    return imagesMatch(uitest::viewOf(page), uitest::viewOf(expected), 2, name);
}

class ViewPrintTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMessageService(&messages_);
        pixels_ = printBlockPixels();
        store_ = storeOf(printPictureW, printPictureH, RGBA8, pixels_);
        picture_ = std::make_unique<PICTURE>(printPictureW, printPictureH);
        ASSERT_NO_FAILURE();
        picture_->setDisplayStore(store_.get());
        session_->setCurrentPicture(picture_.get());
        document_ = std::make_unique<app::document::CVitrelDoc>();
        document_->m_pPicture = picture_.get();
        host_ = std::make_unique<QWidget>();
        host_->resize(200, 150);
        view_ = new CVitrelView(document_.get(), host_.get());
        addPrintCommands(view_, target_);
        QPrinter& printer = applicationPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(printPageDpi);
        printer.setPageLayout(QPageLayout(QPageSize(QSizeF(300, 400), QPageSize::Point), QPageLayout::Portrait,
                                          QMarginsF(36, 36, 36, 36)));
    }
    void TearDown() override {
        app::dialogs::CPrintScaleDlg::SetFileNamePrompt(nullptr);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->findChild<CVitrelPreview*>(QString(), Qt::FindDirectChildrenOnly)) delete window;
        }
        host_.reset();
        document_.reset();
        session_->setCurrentPicture(nullptr);
        picture_->setDisplayStore(nullptr);
        picture_.reset();
        store_.reset();
        session_->setMessageService(nullptr);
        SessionScratchTest::TearDown();
    }
    void run(int id) {
        EXPECT_TRUE(platform::ui::runAbsorbingUserException([&] { EXPECT_TRUE(target_.runCommand(id)); }));
    }
    // The PDF rasterised at the page's resolution (null image on failure).
    static QImage rasterise(const std::string& pdf, const std::string& stem) {
        QProcess process;
        process.start(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QString::number(printPageDpi), QStringLiteral("-png"),
                       QStringLiteral("-singlefile"), QString::fromStdString(pdf), QString::fromStdString(stem)});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) return QImage();
        return QImage(QString::fromStdString(stem + ".png")).convertToFormat(QImage::Format_RGBA8888);
    }
    std::vector<CVitrelPreview*> previews() const {
        std::vector<CVitrelPreview*> found;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* preview = window->findChild<CVitrelPreview*>(QString(), Qt::FindDirectChildrenOnly)) {
                found.push_back(preview);
            }
        }
        return found;
    }

    FakeMessageService messages_;
    std::vector<std::uint8_t> pixels_;
    StorePtr store_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<app::document::CVitrelDoc> document_;
    std::unique_ptr<QWidget> host_;
    CVitrelView* view_ = nullptr;
    platform::ui::CommandTarget target_;
    TempFolder folder_;
};

// Dots of the picture on the page: centred, placed, and 3,000 pixels at 72
// dots per inch on a 1,200-dot printer (50,000 dots: 32-bit, not wrapped).
TEST(ViewPrintPlacement, ScalePositionAndResolution) {
    const struct {
        int w, h;
        float resolution, scale;
        int res;
        QPoint position;
        QRect want;
    } cases[] = {
        {288, 200, 72.0f, 1.0f, 720, {-100, -100}, {960, 2300, 2880, 2000}},
        {288, 200, 72.0f, 1.66f, 720, {-100, -100}, {10, 1640, 4780, 3320}},
        {288, 200, 72.0f, 1.0f, 720, {0, 40}, {0, 40, 2880, 2000}},
        {300, 200, 300.0f, 2.0f, 600, {10, 10}, {10, 10, 1200, 800}},
        {3000, 2000, 72.0f, 1.0f, 1200, {-100, -100}, {-22600, -13366, 50000, 33333}},
        {100, 100, 0.0f, 1.0f, 144, {5, 5}, {5, 5, 200, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(printPlacement(c.w, c.h, c.resolution, c.scale, c.res, c.res, c.position, QSize(4800, 6600)),
                  c.want);
    }
}

// Print (the dialog at 150 %, centred) and two stored placements drawn on
// the program's printer as PDF: each page rasterised by pdftoppm equals
// the picture replicated into its rectangle on a white page, every dot
// within 2 levels a channel (printPageMatches). The scales give whole
// numbers of at least 4 dots a pixel, which pdftoppm replicates rather than
// interpolates.
TEST_F(ViewPrintTest, PagesPrintedToPdfMatchThePicture) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        GTEST_SKIP() << "pdftoppm (Debian package poppler-utils) is not installed: the printed pages are not checked";
    }
    const std::string first = folder_.path() + "dialog.pdf";
    app::dialogs::CPrintScaleDlg::SetFileNamePrompt([&](QWidget*) { return QString::fromStdString(first); });

    // Cancel prints nothing and keeps the view's settings.
    uitest::clickInNextModal(platform::ui::ID_CANCEL);
    run(CMD_FILE_PRINT);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(view_->m_fPrintScale, 1.0f);
    EXPECT_EQ(view_->m_nPrintResX, 0);

    uitest::whenModal([](QWidget* modal) {
        auto* dialog = dynamic_cast<app::dialogs::CPrintScaleDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->controlAs<QLineEdit>(app::dialogs::CPrintScaleDlg::ID_SCALE)->setText(QStringLiteral("200"));
        dialog->controlAs<QAbstractButton>(app::dialogs::CPrintScaleDlg::ID_PRINT_TO_FILE)->setChecked(true);
        dialog->command(platform::ui::ID_OK);
    });
    run(CMD_FILE_PRINT);
    EXPECT_EQ(view_->m_fPrintScale, 2.0f);
    EXPECT_EQ(view_->m_nPrintResX, printPageDpi);
    EXPECT_EQ(view_->m_nPrintResY, printPageDpi);
    EXPECT_EQ(view_->m_nPrintOffsetX, -100);
    EXPECT_TRUE(messages_.boxes.empty());
    ASSERT_TRUE(std::filesystem::exists(first));

    // 48 x 36 at 72 dots per inch, 200 % on 144: 192 x 144 dots, centred in
    // 456 x 656.
    const QRect centred(printMarginDots + (456 - 192) / 2, printMarginDots + (656 - 144) / 2, 192, 144);
    QImage page = rasterise(first, folder_.path() + "dialog");
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(printPageMatches(page, pixels_, centred, "print-centred"));

    // Stored placements: 300 % at (20, 30) in the device's dots, and 200 %
    // in dots of a 72-dot printer (twice as far).
    const struct {
        float scale;
        int res;
        QRect rect;
        const char* name;
    } placed[] = {
        {3.0f, 144, QRect(printMarginDots + 20, printMarginDots + 30, 288, 216), "print-placed"},
        {2.0f, 72, QRect(printMarginDots + 40, printMarginDots + 60, 192, 144), "print-placed-72"},
    };
    for (const auto& p : placed) {
        SCOPED_TRACE(p.name);
        view_->m_fPrintScale = p.scale;
        view_->m_nPrintOffsetX = 20;
        view_->m_nPrintOffsetY = 30;
        view_->m_nPrintResX = static_cast<std::int16_t>(p.res);
        view_->m_nPrintResY = static_cast<std::int16_t>(p.res);
        const std::string pdf = folder_.path() + p.name + ".pdf";
        applicationPrinter().setOutputFileName(QString::fromStdString(pdf));
        QPainter painter;
        ASSERT_TRUE(painter.begin(&applicationPrinter()));
        view_->OnPrint(&painter);
        painter.end();
        page = rasterise(pdf, folder_.path() + p.name);
        ASSERT_FALSE(page.isNull());
        EXPECT_TRUE(printPageMatches(page, pixels_, p.rect, p.name));
    }
}

// Print Preview opens a window with the view's page in a CVitrelPreview;
// without a picture message 61705 is shown and nothing opens. The host of
// the picture windows carries the four print commands.
TEST_F(ViewPrintTest, PreviewWindowAndCommands) {
    for (int id : {CMD_FILE_PAGE_SETUP, CMD_FILE_PRINT, CMD_FILE_PRINT_DIRECT, CMD_FILE_PRINT_PREVIEW}) {
        EXPECT_TRUE(target_.hasCommand(id)) << id;
    }
    {
        app::application::PictureViewHost picture_host(document_.get());
        for (int id : {CMD_FILE_PAGE_SETUP, CMD_FILE_PRINT, CMD_FILE_PRINT_DIRECT, CMD_FILE_PRINT_PREVIEW}) {
            EXPECT_TRUE(picture_host.hasCommand(id)) << id;
        }
    }

    run(CMD_FILE_PRINT_PREVIEW);
    QApplication::processEvents();
    std::vector<CVitrelPreview*> shown = previews();
    ASSERT_EQ(shown.size(), 1u);
    shown[0]->updatePreview();
    EXPECT_EQ(shown[0]->pageCount(), 1);
    EXPECT_TRUE(messages_.boxes.empty());
    shown[0]->window()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(previews().empty());

    document_->m_pPicture = nullptr;
    view_->DoPrintPreview();
    QApplication::processEvents();
    EXPECT_TRUE(previews().empty());
    ASSERT_EQ(messages_.boxes.size(), 1u);
    EXPECT_EQ(messages_.boxes[0].text, "Command failed.");
}

}  // namespace
