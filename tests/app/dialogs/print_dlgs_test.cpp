// The print dialogs driven offscreen: the layout dialog's printed sizes and
// scale correction (also past 16 bits), its frame in both orientations, the
// placing by mouse and the position it answers; the print dialog's scale
// range, and its Preview button with OK and with Cancel.
#include "app/dialogs/print_dlgs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/spin_unit.h"
#include "engine/model/picture/picture.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/session_service_fakes.h"
#include "support/session_test.h"
#include "support/ui/ui_test.h"

using app::dialogs::CPrintLayoutDlg;
using app::dialogs::CPrintScaleDlg;

namespace {

constexpr const char* printLayoutOutOfRange =
    "Some values are out of range. They will be\nreplaced with the closest allowable values.";

// Runs the dialog modally; step runs once it is shown (it ends the dialog).
template <class D, class Step>
int printRunWith(D& dialog, Step step) {
    QTimer::singleShot(0, &dialog, [&dialog, step] { step(dialog); });
    return dialog.DoModal();
}

// A session whose current picture is w x h opaque random pixels (72 dots
// per inch) and whose message boxes are recorded.
class PrintDlgsTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMessageService(&messages_);
    }
    void TearDown() override {
        CPrintScaleDlg::SetFileNamePrompt(nullptr);
        session_->setCurrentPicture(nullptr);
        if (picture_) picture_->setDisplayStore(nullptr);
        picture_.reset();
        store_.reset();
        session_->setMessageService(nullptr);
        SessionScratchTest::TearDown();
    }
    void usePicture(int w, int h) {
        if (picture_) {
            session_->setCurrentPicture(nullptr);
            picture_->setDisplayStore(nullptr);
            picture_.reset();
        }
        store_ = storeOf(w, h, RGBA8, opaquePixels(static_cast<std::size_t>(w) * h, 7));
        picture_ = std::make_unique<PICTURE>(w, h);
        ASSERT_NO_FAILURE();
        picture_->setDisplayStore(store_.get());
        session_->setCurrentPicture(picture_.get());
    }
    // The texts of the boxes shown so far.
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const FakeMessageService::Box& box : messages_.boxes) texts.push_back(box.text);
        return texts;
    }

    FakeMessageService messages_;
    StorePtr store_;
    std::unique_ptr<PICTURE> picture_;
};

// A layout dialog of a page of page_w x page_h dots at res dots per inch.
void printLayoutSetUp(CPrintLayoutDlg& dialog, int page_w, int page_h, int res, int scale, int orientation) {
    dialog.m_rectPage = CPrintLayoutDlg::Edges{0, 0, page_w, page_h};
    dialog.m_nResX = res;
    dialog.m_nResY = res;
    dialog.m_nScale = scale;
    dialog.m_nOrientation = orientation;
}

// Printed sizes and the scale after initialisation: a picture printing 2880
// x 2000 dots at 100 % on a 4800 x 6600 page fits; at 300 % it does not
// (8640 dots) and the scale becomes 166 with message 5000; 3000 pixels at 72
// dots per inch on a 1200-dot printer print 50,000 dots, which 16 bits
// would wrap to a negative width that seems to fit.
TEST_F(PrintDlgsTest, LayoutPrintedSizeAndScaleCorrection) {
    struct CASE {
        int picture_w, picture_h, page_w, page_h, res, scale;
        bool message;
        int scale_after, dots_w, dots_h;
    };
    const CASE cases[] = {
        {288, 200, 4800, 6600, 720, 100, false, 100, 2880, 2000},
        {288, 200, 4800, 6600, 720, 300, true, 166, 4780, 3320},
        {3000, 2000, 9600, 13200, 1200, 100, true, 19, 9500, 6333},
        // Too large even at 1 %: the smallest scale is kept.
        {600, 400, 40, 40, 1200, 100, true, 1, 100, 66},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.scale);
        SCOPED_TRACE(c.picture_w);
        usePicture(c.picture_w, c.picture_h);
        messages_.boxes.clear();
        CPrintLayoutDlg dialog;
        printLayoutSetUp(dialog, c.page_w, c.page_h, c.res, c.scale, CPrintLayoutDlg::ORIENTATION_PORTRAIT);
        const int answer = printRunWith(dialog, [](CPrintLayoutDlg& d) { d.command(platform::ui::ID_CANCEL); });
        EXPECT_EQ(answer, platform::ui::ID_CANCEL);
        if (c.message) {
            ASSERT_EQ(messages_.boxes.size(), 1u);
            EXPECT_EQ(messages_.boxes[0].text, printLayoutOutOfRange);
            EXPECT_EQ(messages_.boxes[0].style, MESSAGE_STYLE_INFORMATION);
        } else {
            EXPECT_TRUE(messages_.boxes.empty());
        }
        EXPECT_EQ(dialog.m_nScale, c.scale_after);
        EXPECT_EQ(dialog.GetPrintedWidth(), c.dots_w);
        EXPECT_EQ(dialog.GetPrintedHeight(), c.dots_h);
        // The sketch rectangle in the frame's proportion, never negative.
        const CPrintLayoutDlg::Edges& frame = dialog.GetFrame();
        EXPECT_EQ(dialog.GetPictureWidth(), frame.width() * c.dots_w / c.page_w);
        EXPECT_EQ(dialog.GetPictureHeight(), c.dots_h * frame.height() / c.page_h);
        EXPECT_GT(dialog.GetPictureWidth(), 0);
        // The reduced picture has 128 pixels on its longer side.
        EXPECT_EQ(std::max(dialog.GetReducedImage().width(), dialog.GetReducedImage().height()), 128);
    }
    EXPECT_EQ(app::dialogs::printedDots(100, 3000, 1200, 72.0f), 50000);
    EXPECT_EQ(app::dialogs::printedDots(100, 3000, 1200, 0.5f), 50000);  // no resolution: 72
}

// Portrait keeps the template frame's width, landscape its height (a wide
// frame); the buttons go below the frame.
TEST_F(PrintDlgsTest, LayoutFrameFollowsThePageInBothOrientations) {
    usePicture(288, 200);
    using platform::ui::unitsToPixelsX;
    using platform::ui::unitsToPixelsY;
    const int left = unitsToPixelsX(6), top = unitsToPixelsY(6);
    const int template_w = unitsToPixelsX(164), template_h = unitsToPixelsY(176);

    CPrintLayoutDlg portrait;
    printLayoutSetUp(portrait, 4800, 6600, 720, 100, CPrintLayoutDlg::ORIENTATION_PORTRAIT);
    QRect ok_place;
    printRunWith(portrait, [&](CPrintLayoutDlg& d) {
        ok_place = d.control(platform::ui::ID_OK)->geometry();
        EXPECT_FALSE(d.control(CPrintLayoutDlg::ID_FRAME)->isVisible());
        d.command(platform::ui::ID_CANCEL);
    });
    CPrintLayoutDlg::Edges frame = portrait.GetFrame();
    EXPECT_EQ(frame.left, left);
    EXPECT_EQ(frame.width(), template_w);
    EXPECT_EQ(frame.height(), 6600 * template_w / 4800);
    EXPECT_EQ(ok_place.y(), frame.top + frame.bottom);
    EXPECT_EQ(ok_place.height(), 30);
    EXPECT_EQ(portrait.height(), frame.bottom + 7 * top);
    // Centred at the start.
    EXPECT_EQ(portrait.GetCentre(), QPoint(frame.left + frame.width() / 2, frame.top + frame.height() / 2));

    CPrintLayoutDlg landscape;
    printLayoutSetUp(landscape, 6600, 4800, 720, 100, CPrintLayoutDlg::ORIENTATION_LANDSCAPE);
    QRect cancel_place;
    printRunWith(landscape, [&](CPrintLayoutDlg& d) {
        ok_place = d.control(platform::ui::ID_OK)->geometry();
        cancel_place = d.control(platform::ui::ID_CANCEL)->geometry();
        d.command(platform::ui::ID_CANCEL);
    });
    frame = landscape.GetFrame();
    EXPECT_EQ(frame.height(), template_h);
    EXPECT_EQ(frame.width(), 6600 * template_h / 4800);
    EXPECT_GT(frame.width(), frame.height());
    EXPECT_EQ(cancel_place, QRect(8 * left, frame.top + frame.bottom, 70, 30));
    EXPECT_EQ(ok_place, QRect(frame.width() / 2 + 8 * left, frame.top + frame.bottom, 70, 30));
    EXPECT_EQ(landscape.width(), static_cast<int>(frame.right + 1.5 * left));
}

// A press moves the centre, a drag past the edges stops where the picture
// stays inside; OK answers the position in printer dots (never before the
// page's corner); a stored position places the picture again.
TEST_F(PrintDlgsTest, LayoutPlacingByMouseAnswersThePosition) {
    usePicture(288, 200);
    CPrintLayoutDlg dialog;
    printLayoutSetUp(dialog, 4800, 6600, 720, 100, CPrintLayoutDlg::ORIENTATION_PORTRAIT);
    QPoint top_left_centre, bottom_right_centre;
    bool dragging = false;
    const int answer = printRunWith(dialog, [&](CPrintLayoutDlg& d) {
        const CPrintLayoutDlg::Edges frame = d.GetFrame();
        QTest::mousePress(&d, Qt::LeftButton, {}, QPoint(frame.left + 2, frame.top + 2));
        dragging = d.IsDragging();
        top_left_centre = d.GetCentre();
        QTest::mouseMove(&d, QPoint(frame.right + 40, frame.bottom + 40));
        bottom_right_centre = d.GetCentre();
        QTest::mouseMove(&d, QPoint(-30, -30));
        QTest::mouseRelease(&d, Qt::LeftButton, {}, QPoint(-30, -30));
        // Moves after the release change nothing.
        QTest::mouseMove(&d, QPoint(frame.left + 60, frame.top + 60));
        d.command(platform::ui::ID_OK);
    });
    ASSERT_EQ(answer, platform::ui::ID_OK);
    EXPECT_TRUE(dragging);
    EXPECT_FALSE(dialog.IsDragging());
    const CPrintLayoutDlg::Edges frame = dialog.GetFrame();
    const int w = dialog.GetPictureWidth(), h = dialog.GetPictureHeight();
    EXPECT_EQ(top_left_centre, QPoint(frame.left + w / 2, frame.top + h / 2));
    EXPECT_EQ(bottom_right_centre, QPoint(frame.right - w / 2, frame.bottom - h / 2));
    EXPECT_EQ(dialog.GetCentre(), top_left_centre);
    EXPECT_EQ(dialog.m_ptPosition, QPoint(0, 0));
    EXPECT_EQ(dialog.m_nScale, 100);

    // Placed at the bottom right: trunc((centre - size / 2 - frame) x page /
    // (frame + 1)).
    CPrintLayoutDlg again;
    printLayoutSetUp(again, 4800, 6600, 720, 100, CPrintLayoutDlg::ORIENTATION_PORTRAIT);
    printRunWith(again, [&](CPrintLayoutDlg& d) {
        QTest::mousePress(&d, Qt::LeftButton, {}, QPoint(d.GetFrame().right - 1, d.GetFrame().bottom - 1));
        QTest::mouseRelease(&d, Qt::LeftButton, {}, QPoint(d.GetFrame().right - 1, d.GetFrame().bottom - 1));
        d.command(platform::ui::ID_OK);
    });
    const QPoint centre = again.GetCentre();
    const QPoint placed(static_cast<int>((centre.x() - w * 0.5 - frame.left) * 4800 / (frame.width() + 1)),
                        static_cast<int>((centre.y() - h * 0.5 - frame.top) * 6600 / (frame.height() + 1)));
    EXPECT_EQ(again.m_ptPosition, placed);
    EXPECT_GT(placed.x(), 1800);

    // That position shown again puts the centre back within a pixel.
    CPrintLayoutDlg shown;
    printLayoutSetUp(shown, 4800, 6600, 720, 100, CPrintLayoutDlg::ORIENTATION_PORTRAIT);
    shown.m_ptPosition = placed;
    printRunWith(shown, [](CPrintLayoutDlg& d) { d.command(platform::ui::ID_CANCEL); });
    EXPECT_NEAR(shown.GetCentre().x(), centre.x(), 1);
    EXPECT_NEAR(shown.GetCentre().y(), centre.y(), 1);
}

// The print dialog: template 6243, the up-down control on the scale edit,
// 0, 1001 and a word refused with the range message (the dialog stays),
// 250 taken; with "Print to file" OK asks for the file's name.
TEST_F(PrintDlgsTest, PrintDialogRefusesScalesOutsideOneToThousand) {
    usePicture(288, 200);
    TempFolder folder;
    const QString pdf = QString::fromStdString(folder.path() + "page.pdf");
    int asked = 0;
    CPrintScaleDlg::SetFileNamePrompt([&](QWidget*) {
        ++asked;
        return pdf;
    });
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    CPrintScaleDlg dialog(printer);
    EXPECT_EQ(dialog.templateId(), 6243);
    EXPECT_EQ(dialog.m_nFlags, 1310732u);
    dialog.showModeless();
    auto* scale = dialog.controlAs<QLineEdit>(CPrintScaleDlg::ID_SCALE);
    auto* spin = dynamic_cast<CNotifySpinButton*>(dialog.control(CPrintScaleDlg::ID_SCALE_SPIN));
    ASSERT_NE(scale, nullptr);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(scale->text(), "100");
    EXPECT_EQ(spin->GetPos(), 100);
    EXPECT_EQ(spin->SetPos(2000), 100);
    EXPECT_EQ(scale->text(), "1000");  // the up-down stops at 1000
    EXPECT_FALSE(dialog.controlAs<QAbstractButton>(CPrintScaleDlg::ID_RANGE_SELECTION)->isEnabled());
    EXPECT_FALSE(dialog.controlAs<QAbstractButton>(CPrintScaleDlg::ID_RANGE_PAGES)->isEnabled());

    const struct {
        const char* typed;
        const char* message;
    } refused[] = {
        {"0", "Please enter an integer between 1 and 1000."},
        {"1001", "Please enter an integer between 1 and 1000."},
        {"12a", "Please enter an integer."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.typed);
        messages_.boxes.clear();
        scale->setText(QString::fromLatin1(r.typed));
        dialog.command(platform::ui::ID_OK);
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(boxTexts(), std::vector<std::string>{r.message});
        EXPECT_EQ(dialog.m_nScale, 100);
    }
    EXPECT_EQ(asked, 0);
    scale->setText(QStringLiteral("250"));
    dialog.controlAs<QAbstractButton>(CPrintScaleDlg::ID_PRINT_TO_FILE)->setChecked(true);
    dialog.command(platform::ui::ID_OK);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), platform::ui::ID_OK);
    EXPECT_EQ(dialog.m_nScale, 250);
    EXPECT_EQ(asked, 1);
    QPrinter chosen(QPrinter::HighResolution);
    dialog.ApplyTo(chosen);
    EXPECT_EQ(chosen.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(chosen.outputFileName(), pdf);
}

// Preview from the print dialog on a 4800 x 6600 page: 300 % typed gives
// message 5000 and 166 %, which OK of the layout dialog hands back with the
// position; a later Preview left with Cancel keeps position and scale.
TEST_F(PrintDlgsTest, PrintDialogPreviewOkAndCancel) {
    usePicture(288, 200);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(720);
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(480, 660), QPageSize::Point), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
    CPrintScaleDlg dialog(printer);
    dialog.showModeless();
    auto* scale = dialog.controlAs<QLineEdit>(CPrintScaleDlg::ID_SCALE);
    scale->setText(QStringLiteral("300"));

    CPrintLayoutDlg::Edges page;
    int layout_scale = 0;
    uitest::whenModal([&](QWidget* modal) {
        auto* layout = dynamic_cast<CPrintLayoutDlg*>(modal);
        ASSERT_NE(layout, nullptr);
        page = layout->m_rectPage;
        layout_scale = layout->m_nScale;
        const CPrintLayoutDlg::Edges frame = layout->GetFrame();
        QTest::mousePress(layout, Qt::LeftButton, {}, QPoint(frame.left, frame.top));
        QTest::mouseRelease(layout, Qt::LeftButton, {}, QPoint(frame.left, frame.top));
        layout->command(platform::ui::ID_OK);
    });
    dialog.command(CPrintScaleDlg::ID_PREVIEW);
    EXPECT_EQ(page.width(), 4800);
    EXPECT_EQ(page.height(), 6600);
    EXPECT_EQ(layout_scale, 166);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{printLayoutOutOfRange});
    EXPECT_EQ(dialog.m_nScale, 166);
    EXPECT_EQ(scale->text(), "166");
    EXPECT_EQ(dialog.m_nPositionX, 0);
    EXPECT_EQ(dialog.m_nPositionY, 0);

    uitest::whenModal([&](QWidget* modal) {
        auto* layout = dynamic_cast<CPrintLayoutDlg*>(modal);
        ASSERT_NE(layout, nullptr);
        const CPrintLayoutDlg::Edges frame = layout->GetFrame();
        QTest::mousePress(layout, Qt::LeftButton, {}, QPoint(frame.right - 1, frame.bottom - 1));
        QTest::mouseRelease(layout, Qt::LeftButton, {}, QPoint(frame.right - 1, frame.bottom - 1));
        layout->command(platform::ui::ID_CANCEL);
    });
    dialog.command(CPrintScaleDlg::ID_PREVIEW);
    EXPECT_EQ(dialog.m_nScale, 166);
    EXPECT_EQ(scale->text(), "166");
    EXPECT_EQ(dialog.m_nPositionX, 0);
    EXPECT_EQ(dialog.m_nPositionY, 0);
    dialog.command(platform::ui::ID_CANCEL);
}

}  // namespace
