// Printing and print preview of the picture windows (the view's print
// operations, the preview window and the print commands).
#include "app/view/view_print.h"

#include <QAction>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QResizeEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <string>

#include "app/dialogs/print_dlgs.h"
#include "app/document/picture_doc.h"
#include "app/view/vitrel_view.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::view {

namespace {

// The framework's messages in an exclamation box with OK.
constexpr std::uint32_t PRINT_MESSAGE_STYLE = 0x30;
constexpr platform::ui::StringEntry PRINT_STRINGS[] = {
    {STR_FAILED_TO_START_PRINT, "Failed to start print job."},
    {STR_COMMAND_FAILURE, "Command failed."},
};

// The strings are registered before the look-up, because findString is asked for an id that this
// table supplies. With no session or no text the message is dropped.
void showPrintMessage(int id) {
    platform::ui::addStrings(PRINT_STRINGS);
    const char* text = platform::ui::findString(id);
    if (theSession && text) (void)theSession->viewMessageService()->showSystemBox("", text, PRINT_MESSAGE_STYLE);
}

// The window of a print preview: the preview's bar (Print, Zoom In, Zoom
// Out, Close) above the pages. Deleted when closed.
class PrintPreviewWindow : public QWidget {
public:
    // The view is held through a QPointer, which turns null if the view is deleted while the
    // preview is still open. Both Print and the page drawing test it before use.
    PrintPreviewWindow(CVitrelView* view, QPrinter* printer) : QWidget(view->window(), Qt::Window), view_(view) {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Print Preview"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* bar = new QToolBar(this);
        preview_ = new CVitrelPreview(printer, this);
        layout->addWidget(bar);
        layout->addWidget(preview_, 1);
        QObject::connect(bar->addAction(QStringLiteral("&Print...")), &QAction::triggered, this, [this] {
            // The pointer is copied to a local first: close() starts the deletion of this window,
            // and the print that follows must not depend on its members.
            QPointer<CVitrelView> view = view_;
            close();
            if (view) view->OnFilePrint();
        });
        QObject::connect(bar->addAction(QStringLiteral("Zoom &In")), &QAction::triggered, preview_,
                         [this] { preview_->zoomIn(); });
        QObject::connect(bar->addAction(QStringLiteral("Zoom &Out")), &QAction::triggered, preview_,
                         [this] { preview_->zoomOut(); });
        QObject::connect(bar->addAction(QStringLiteral("&Close")), &QAction::triggered, this, [this] { close(); });
        // The preview asks for its pages here. OnPrint runs without OnPreparePrinting, so the
        // pages show the scale, position and resolutions the view holds from its last confirmed
        // print dialog, or its initial ones. The painter must end before the handler returns,
        // which its scope ensures.
        QObject::connect(preview_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* device) {
            if (!view_) return;
            QPainter painter(device);
            platform::ui::runAbsorbingUserException([&] { view_->OnPrint(&painter); });
        });
        resize(640, 720);
    }

private:
    QPointer<CVitrelView> view_;
    CVitrelPreview* preview_ = nullptr;
};

}  // namespace

// The first call creates the printer, so the application object must exist by then. Callers share
// this one instance, and a setting changed by one is seen by the next.
QPrinter& applicationPrinter() {
    // Kept for the process: a printer outlives every window that uses it.
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

// For example 600 x 300 pixels at 300 per inch, scale 0.5 and a 600 dpi printer give 600 x 300
// dots. Centred on a page of 4800 x 6600 dots, the corner is (2100, 3150).
QRect printPlacement(int w, int h, float picture_resolution, float scale, int res_x, int res_y, QPoint position,
                     QSize page) {
    // Rounded, not truncated: the scale was made as a whole percent times 0.01f, and multiplying
    // back may land just below that percent.
    const int percent = static_cast<int>(std::lround(scale * 100.0f));
    const std::int32_t dots_w = app::dialogs::printedDots(percent, w, res_x, picture_resolution);
    const std::int32_t dots_h = app::dialogs::printedDots(percent, h, res_y, picture_resolution);
    QPoint corner = position;
    // Both coordinates must hold the centred mark; with only one of them set to it, the position
    // is used as it stands.
    if (position == QPoint(app::dialogs::CPrintLayoutDlg::CENTRED, app::dialogs::CPrintLayoutDlg::CENTRED)) {
        // A picture larger than the page gets a negative corner, so the overhang is split between
        // both sides: 1200 dots on a page of 1000 start at -100.
        corner = QPoint(static_cast<int>((static_cast<std::int64_t>(page.width()) - dots_w) / 2),
                        static_cast<int>((static_cast<std::int64_t>(page.height()) - dots_h) / 2));
    }
    return QRect(corner.x(), corner.y(), dots_w, dots_h);
}

// ----- CVitrelPreview

CVitrelPreview::CVitrelPreview(QPrinter* printer, QWidget* parent) : QPrintPreviewWidget(printer, parent) {}

void CVitrelPreview::resizeEvent(QResizeEvent* event) {
    QPrintPreviewWidget::resizeEvent(event);
    update();
}

// ----- The view's print operations

bool CVitrelView::OnPreparePrinting(PrintInfo* info) {
    // A preview shows no dialog and leaves the stored scale, position and resolutions alone.
    if (info->preview) return true;
    QPrinter& printer = applicationPrinter();
    app::dialogs::CPrintScaleDlg dialog(printer, nullptr);
    dialog.m_nFlags = app::dialogs::CPrintScaleDlg::FLAGS;
    // The whole range.
    info->from_page = info->min_page;
    info->to_page = info->max_page;
    if (dialog.DoModal() != platform::ui::ID_OK) return false;
    // The choices go to the printer before its resolution is read below, since they may change it.
    // QPrinter has one resolution, which serves both axes.
    dialog.ApplyTo(printer);
    m_nPrintOffsetX = dialog.m_nPositionX;
    m_nPrintOffsetY = dialog.m_nPositionY;
    m_fPrintScale = static_cast<float>(dialog.m_nScale) * 0.01f;
    m_nPrintResX = static_cast<std::int16_t>(printer.resolution());
    m_nPrintResY = static_cast<std::int16_t>(printer.resolution());
    info->direct = true;
    return true;
}

// Draws one page in stored printer dots and lets the painter's scale convert them to the device,
// so print and preview share one layout. Without a picture, a device or a usable size nothing is
// drawn.
void CVitrelView::OnPrint(QPainter* painter) {
    PICTURE* picture = m_pDocument ? m_pDocument->m_pPicture : nullptr;
    QPaintDevice* device = painter ? painter->device() : nullptr;
    if (!picture || !device) return;
    std::int32_t w = 0, h = 0;
    picture->viewSize(&w, &h);
    const int device_x = device->logicalDpiX(), device_y = device->logicalDpiY();
    if (w <= 0 || h <= 0 || device_x <= 0 || device_y <= 0) return;
    // The page in the stored printer dots.
    const int units_x = m_nPrintResX > 0 ? m_nPrintResX : device_x;
    const int units_y = m_nPrintResY > 0 ? m_nPrintResY : device_y;
    // The device size is converted to stored dots, multiplying in 64 bits before dividing to keep
    // precision. A device 4800 wide at 600 dpi with a stored resolution of 1200 becomes 9600
    // units, and the painter then scales by 0.5.
    const QSize page(static_cast<int>(static_cast<std::int64_t>(device->width()) * units_x / device_x),
                     static_cast<int>(static_cast<std::int64_t>(device->height()) * units_y / device_y));
    const QRect target = printPlacement(w, h, app::dialogs::printResolutionOf(picture), m_fPrintScale, units_x,
                                        units_y, QPoint(m_nPrintOffsetX, m_nPrintOffsetY), page);
    // A small scale can truncate a side to zero dots. Tested before the image is built, so that
    // work is spared.
    if (target.isEmpty()) return;
    const QImage image = app::dialogs::printImageOfStore(app::dialogs::printStoreOf(picture));
    if (image.isNull()) return;
    painter->save();
    painter->scale(static_cast<double>(device_x) / units_x, static_cast<double>(device_y) / units_y);
    // The picture's pixels as they are (no lossy compression of the page).
    painter->setRenderHint(QPainter::LosslessImageRendering, true);
    painter->drawImage(QRectF(target), image);
    painter->restore();
}

// The dialog's settings must be on the printer before begin() starts the job. A cancelled dialog
// ends the command without a message.
void CVitrelView::OnFilePrint() {
    PrintInfo info;
    if (!OnPreparePrinting(&info)) return;
    QPainter painter;
    if (!painter.begin(&applicationPrinter())) {
        showPrintMessage(STR_FAILED_TO_START_PRINT);
        return;
    }
    platform::ui::runAbsorbingUserException([&] { OnPrint(&painter); });
    painter.end();
}

void CVitrelView::DoPrintPreview() {
    QPrinter& printer = applicationPrinter();
    if (!m_pDocument || !m_pDocument->m_pPicture || !printer.isValid()) {
        showPrintMessage(STR_COMMAND_FAILURE);
        return;
    }
    // Not kept by the view: the window deletes itself when closed, or goes with its parent, the
    // view's top-level window.
    auto* window = new PrintPreviewWindow(this, &printer);
    window->show();
}

// ----- The commands

void addPrintCommands(CVitrelView* view, platform::ui::CommandTarget& target) {
    // The lambdas hold the bare view pointer, so the view must outlive its commands on target.
    // Page Setup writes straight to the shared printer, hence its answer is not examined.
    target.addCommand(CMD_FILE_PAGE_SETUP, [view] {
        QPageSetupDialog setup(&applicationPrinter(), view->window());
        setup.exec();
    });
    target.addCommand(CMD_FILE_PRINT, [view] { view->OnFilePrint(); });
    target.addCommand(CMD_FILE_PRINT_DIRECT, [view] { view->OnFilePrint(); });
    target.addCommand(CMD_FILE_PRINT_PREVIEW, [view] { view->DoPrintPreview(); });
}

}  // namespace app::view
