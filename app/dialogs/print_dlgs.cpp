// The print dialog of the picture windows and the helpers both print dialogs
// share.
#include "app/dialogs/print_dlgs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "app/controls/spin_unit.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/command_routing.h"

namespace app::dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// The style of the range messages: an exclamation box with OK.
constexpr std::uint32_t RANGE_MESSAGE_STYLE = 0x30;
// Rows read from a store at a time.
constexpr int PRINT_BAND_ROWS = 256;

// Builds the layout once and shares it between dialogs. The Selection and Pages controls are
// created disabled, so All is the range a user can pick. The frame beside the scale edit is a
// placeholder for the spin button made in the constructor.
const DialogTemplate& printTemplate() {
    using D = CPrintScaleDlg;
    static const DialogTemplate t{
        D::TEMPLATE_ID,
        "Print",
        298,
        200,
        {
            {-1, ControlKind::GroupBox, "Printer", {8, 4, 282, 86}, 0},
            {-1, ControlKind::Text, "&Name:", {16, 20, 34, 8}, 0},
            {D::ID_PRINTER_NAME, ControlKind::ComboBox, "", {52, 18, 154, 152}, 0},
            {D::ID_PROPERTIES, ControlKind::PushButton, "&Properties...", {212, 17, 70, 14}, 0},
            {-1, ControlKind::Text, "Status:", {16, 36, 34, 10}, 0},
            {D::ID_STATUS, ControlKind::Text, "", {52, 36, 154, 10}, platform::ui::NoWrap},
            {-1, ControlKind::Text, "Type:", {16, 48, 34, 10}, 0},
            {D::ID_TYPE, ControlKind::Text, "", {52, 48, 154, 10}, platform::ui::NoWrap},
            {-1, ControlKind::Text, "Where:", {16, 60, 34, 10}, 0},
            {D::ID_WHERE, ControlKind::Text, "", {52, 60, 154, 10}, platform::ui::NoWrap},
            {-1, ControlKind::Text, "Comment:", {16, 72, 34, 10}, 0},
            {D::ID_COMMENT, ControlKind::Text, "", {52, 72, 154, 10}, platform::ui::NoWrap},
            {D::ID_PRINT_TO_FILE, ControlKind::CheckBox, "Print to fi&le", {212, 72, 74, 10}, 0},
            {D::ID_RANGE_GROUP, ControlKind::GroupBox, "Print range", {8, 94, 144, 62}, 0},
            {D::ID_RANGE_ALL, ControlKind::RadioButton, "&All", {16, 106, 64, 10}, 0},
            {D::ID_RANGE_SELECTION, ControlKind::RadioButton, "&Selection", {16, 140, 64, 10},
             platform::ui::Disabled},
            {D::ID_RANGE_PAGES, ControlKind::RadioButton, "Pa&ges", {16, 122, 36, 10}, platform::ui::Disabled},
            {-1, ControlKind::Text, "&from:", {54, 123, 20, 8}, platform::ui::Disabled},
            {D::ID_PAGE_FROM, ControlKind::Edit, "", {74, 121, 26, 12}, platform::ui::Disabled},
            {-1, ControlKind::Text, "&to:", {104, 123, 12, 8}, platform::ui::Disabled},
            {D::ID_PAGE_TO, ControlKind::Edit, "", {118, 121, 26, 12}, platform::ui::Disabled},
            {D::ID_COPIES_GROUP, ControlKind::GroupBox, "Copies", {160, 94, 130, 62}, 0},
            {-1, ControlKind::Text, "Number of &copies:", {168, 108, 68, 8}, 0},
            {D::ID_COPIES, ControlKind::Edit, "1", {240, 106, 32, 12}, 0},
            {D::ID_COLLATE_ICON, ControlKind::Icon, "", {168, 124, 40, 24}, 0},
            {D::ID_COLLATE, ControlKind::CheckBox, "C&ollate", {216, 132, 48, 10}, 0},
            {-1, ControlKind::GroupBox, "Scale", {8, 160, 144, 32}, 0},
            {-1, ControlKind::Text, "&Scale:", {16, 174, 26, 8}, 0},
            {D::ID_SCALE, ControlKind::Edit, "", {44, 172, 34, 12}, 0},
            {D::ID_SCALE_SPIN, ControlKind::Frame, "", {78, 172, 10, 12}, 0},
            {-1, ControlKind::Text, "%", {90, 174, 10, 8}, 0},
            {D::ID_PREVIEW, ControlKind::PushButton, "&Preview", {104, 171, 42, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {184, 176, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {240, 176, 50, 14}, 0},
        },
    };
    return t;
}

// One prompt serves the whole process. It starts empty, and SetFileNamePrompt() replaces it for
// the dialogs that ask afterwards.
CPrintScaleDlg::FileNamePrompt& fileNamePrompt() {
    static CPrintScaleDlg::FileNamePrompt prompt;
    return prompt;
}

QString askPdfFileName(QWidget* parent) {
    // An installed prompt takes the place of the file dialog. Either way an empty string means
    // that no file was chosen, and ok() relies on that.
    if (fileNamePrompt()) return fileNamePrompt()(parent);
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Print to File"), QString(),
                                        QStringLiteral("PDF files (*.pdf)"));
}

// A message in an exclamation box with OK.
void showRangeMessage(const std::string& text) {
    if (theSession) (void)theSession->viewMessageService()->showSystemBox("", text, RANGE_MESSAGE_STYLE);
}

// The integer of an edit in [low, high]; otherwise the range message is
// shown, the edit takes the focus with its text selected, and the answer
// is false.
bool exchangeInt(QLineEdit* edit, int low, int high, int* value) {
    // A missing edit counts as success and leaves the value alone, so the caller must preset it
    // with a usable default.
    if (!edit) return true;
    bool parsed = false;
    // Text too large for an int fails to parse as well, so 99999999999 brings the plain integer
    // message and not the one that names the range.
    const int read = edit->text().trimmed().toInt(&parsed);
    if (parsed && read >= low && read <= high) {
        *value = read;
        return true;
    }
    showRangeMessage(parsed ? "Please enter an integer between " + std::to_string(low) + " and " +
                                  std::to_string(high) + "."
                            : std::string("Please enter an integer."));
    // The message comes first and the focus last, so that the user returns from the box straight
    // to the wrong entry, ready to be typed over.
    edit->setFocus();
    edit->selectAll();
    return false;
}

// States outside the four cases give an empty text, which leaves the status label blank.
const char* printerStateText(QPrinter::PrinterState state) {
    switch (state) {
        case QPrinter::Idle: return "Ready";
        case QPrinter::Active: return "Printing";
        case QPrinter::Aborted: return "Aborted";
        case QPrinter::Error: return "Error";
    }
    return "";
}

}  // namespace

// ----- Helpers

namespace {

// The store's pixels into the image (its size); a failure stays pending
// on the caller's level, the store closed.
void readStoreRows(PIX_STORE* store, const BBOX& box, QImage* image) {
    // Copies the box in bands of at most PRINT_BAND_ROWS rows, which bounds the buffer whatever
    // the height of the picture. A picture of 600 rows is read as 256, 256 and 88 rows. The image
    // must already have the size of the box, since its width and height drive the loops.
    ENGINE_ROUTINE;
    const int w = image->width(), h = image->height();
    const bool grey = store->pixelType() == GRAY8;
    const int bytes_per_pixel = grey ? 1 : 4;
    // The width is widened to size_t first, so the product is not worked out in int. The buffer
    // fits the largest band: 640 colour pixels by 256 rows take 655360 bytes. It is reused for
    // each band.
    std::vector<std::uint8_t> band(static_cast<std::size_t>(w) * std::min(h, PRINT_BAND_ROWS) * bytes_per_pixel);
    store->open(FALSE);
    // When the opening fails there is nothing to close, unlike the failure inside the loop.
    if (statusFailed()) return;
    for (int y0 = 0; y0 < h; y0 += PRINT_BAND_ROWS) {
        const int rows = std::min(PRINT_BAND_ROWS, h - y0);
        // The arguments run top, left, right, bottom, and the bottom row is inclusive, hence the
        // -1. For a box starting at row 10, the first full band covers rows 10 to 265.
        const BBOX part(box.top + y0, box.left, box.right, box.top + y0 + rows - 1);
        store->copyToPixelBuffer(grey ? GRAY8 : RGBA8, part, reinterpret_cast<char*>(band.data()), TRUE);
        // The store is open at this point, so it has to be closed before leaving. A level of its
        // own is opened first, to keep the closing apart from the failure already recorded.
        if (statusFailed()) {
            openLevel();
            store->close(FALSE);
            return;
        }
        // Grey: the level into the three colour bytes; colour: A, R, G, B.
        for (int y = 0; y < rows; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image->scanLine(y0 + y));
            // Rows are packed in the buffer without padding, so row y starts at y * w *
            // bytes_per_pixel. The target goes through scanLine() because the image has its own
            // row stride.
            const std::uint8_t* from = band.data() + static_cast<std::size_t>(y) * w * bytes_per_pixel;
            if (grey) {
                for (int x = 0; x < w; ++x) row[x] = qRgb(from[x], from[x], from[x]);
            } else {
                // Byte 0 of each pixel is skipped, and qRgb() sets full opacity, so transparency
                // does not reach the printed image.
                for (int x = 0; x < w; ++x, from += 4) row[x] = qRgb(from[1], from[2], from[3]);
            }
        }
    }
    store->close(FALSE);
}

}  // namespace

// Answers a null image for a missing store or an empty box, so callers must test the result.
// Running out of memory is handled differently: the user is told and a UserException is thrown.
QImage printImageOfStore(PIX_STORE* store) {
    if (!store) return QImage();
    BBOX box;
    store->viewBBox(&box);
    if (box.isEmpty()) return QImage();
    // Both edges of the box belong to it: left 0 and right 639 make 640 columns.
    QImage image(box.right - box.left + 1, box.bottom - box.top + 1, QImage::Format_RGB32);
    if (image.isNull()) {
        showRangeMessage(MSG_OUT_OF_MEMORY);
        throw platform::ui::UserException();
    }
    readStoreRows(store, box, &image);
    // readStoreRows() reports trouble through the engine status alone, so that status has to be
    // checked before a partly filled image could be handed out.
    endCommandIfEngineFailed();
    return image;
}

// Prefers the work store and falls back on the display store when the picture has none. A null
// picture gives null, which printImageOfStore() accepts.
PIX_STORE* printStoreOf(PICTURE* picture) {
    if (!picture) return nullptr;
    PIX_STORE* store = nullptr;
    picture->viewWorkPixStore(&store);
    return store ? store : picture->viewDisplayStore();
}

// The comparison is written so that a value below 1, or one that is not a number, ends up as 72.
// The result can therefore be used as a divisor.
float printResolutionOf(PICTURE* picture) {
    float resolution = 72.0f;
    if (picture) picture->viewResolution(&resolution);
    return resolution >= 1.0f ? resolution : 72.0f;
}

// Converts picture pixels into printer dots: pixels divided by the picture resolution are inches,
// times the printer resolution are dots, times the scale. At 100 percent, 640 pixels at 72 per
// inch on a 600 dpi printer give 5333.33, cut to 5333.
std::int32_t printedDots(int scale_percent, std::int32_t pixels, int printer_resolution, float picture_resolution) {
    if (picture_resolution < 1.0f) picture_resolution = 72.0f;
    const double dots =
        std::trunc(scale_percent * 0.01 * static_cast<double>(pixels) * printer_resolution / picture_resolution);
    // The work is done in double and clamped before the cast, because converting an out-of-range
    // double to an integer is undefined.
    const double limit = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(dots, -limit, limit));
}

// Used in both directions: from the caller's printer into the dialog's working copy, and back
// again through ApplyTo(). The kind of output is settled first, since the remaining settings apply
// to the printer or file chosen there.
void copyPrinterSettings(const QPrinter& from, QPrinter& to) {
    if (from.outputFormat() == QPrinter::PdfFormat) {
        // The name goes before the format because an empty file name turns printing to a file off
        // in Qt; setting the format afterwards keeps PDF in force.
        to.setOutputFileName(from.outputFileName());
        to.setOutputFormat(QPrinter::PdfFormat);
    } else {
        to.setOutputFormat(QPrinter::NativeFormat);
        to.setPrinterName(from.printerName());
    }
    to.setResolution(from.resolution());
    to.setPageLayout(from.pageLayout());
    to.setFullPage(from.fullPage());
    to.setCopyCount(from.copyCount());
    to.setCollateCopies(from.collateCopies());
}

// ----- CPrintScaleDlg

CPrintScaleDlg::CPrintScaleDlg(const QPrinter& printer, QWidget* parent)
    : platform::ui::Dialog(printTemplate(), parent), work_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    // The dialog edits a copy. The caller's printer stays as it was until ApplyTo() is called, so
    // cancelling needs no undo.
    copyPrinterSettings(printer, *work_);
    spin_ = new CNotifySpinButton(this);
    // If the spin button cannot take its placeholder it is dropped, and the later code tests for
    // null and works with the edit alone.
    if (!spin_->Create(ID_SCALE_SPIN, this)) {
        delete spin_;
        spin_ = nullptr;
    }
    if (spin_) spin_->SetBuddy(controlAs<QLineEdit>(ID_SCALE));
    onCommand(ID_PREVIEW, [this] { OnPreview(); });
    onCommand(ID_PROPERTIES, [this] { OnProperties(); });
    // The printer texts depend on the check box as well as on the list, so both controls trigger
    // the same refresh.
    onCommand(ID_PRINT_TO_FILE, [this] { fillPrinterTexts(); });
    onNotify(platform::ui::Notification::SelectionChanged, ID_PRINTER_NAME, [this] { fillPrinterTexts(); });
}

CPrintScaleDlg::~CPrintScaleDlg() = default;

void CPrintScaleDlg::SetFileNamePrompt(FileNamePrompt prompt) { fileNamePrompt() = std::move(prompt); }

bool CPrintScaleDlg::initDialog() {
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    auto* names = controlAs<QComboBox>(ID_PRINTER_NAME);
    auto* to_file = controlAs<QAbstractButton>(ID_PRINT_TO_FILE);
    if (names) {
        names->clear();
        names->addItems(printers);
        // The working printer's own name is tried first, then the system default. If the default
        // is not listed either, findText() gives -1 and max() turns that into the first entry.
        const int index = names->findText(work_->printerName());
        if (index >= 0) {
            names->setCurrentIndex(index);
        } else if (!printers.isEmpty()) {
            const QString fallback = QPrinterInfo::defaultPrinterName();
            names->setCurrentIndex(std::max(0, names->findText(fallback)));
        }
        names->setEnabled(!printers.isEmpty());
    }
    if (to_file) {
        // Without a system printer the pages can only go to a file.
        to_file->setChecked(printers.isEmpty() || work_->outputFormat() == QPrinter::PdfFormat);
        // With no printers the box is checked and locked, which leads applyChoice() to PDF output.
        to_file->setEnabled(!printers.isEmpty());
    }
    if (auto* all = controlAs<QAbstractButton>(ID_RANGE_ALL)) all->setChecked(true);
    if (auto* page = controlAs<QLineEdit>(ID_PAGE_FROM)) page->setText(QStringLiteral("1"));
    if (auto* page = controlAs<QLineEdit>(ID_PAGE_TO)) page->setText(QStringLiteral("1"));
    if (spin_) {
        spin_->SetRange(MIN_SCALE, MAX_SCALE);
        // The range is set before the position, so the position is judged against the right
        // limits.
        spin_->SetPos(m_nScale);
    }
    // This reads the list and the check box, so it has to follow their setup above.
    fillPrinterTexts();
    DoDataExchange(false);
    return true;
}

// Saving is all or nothing for the two numbers: both are checked before either is stored, so a
// wrong copy count leaves the old scale in place. False means the user has been told and the
// caller must stop.
bool CPrintScaleDlg::DoDataExchange(bool save) {
    auto* scale = controlAs<QLineEdit>(ID_SCALE);
    auto* copies = controlAs<QLineEdit>(ID_COPIES);
    auto* collate = controlAs<QAbstractButton>(ID_COLLATE);
    if (!save) {
        if (scale) scale->setText(QString::number(m_nScale));
        // The edit accepts 1 as its lowest value, so a smaller count from the printer is raised to
        // 1 before it is shown.
        if (copies) copies->setText(QString::number(std::max(1, work_->copyCount())));
        if (collate) collate->setChecked(work_->collateCopies());
        return true;
    }
    int value = m_nScale, count = 1;
    if (!exchangeInt(scale, MIN_SCALE, MAX_SCALE, &value)) return false;
    if (!exchangeInt(copies, 1, MAX_COPIES, &count)) return false;
    m_nScale = value;
    work_->setCopyCount(count);
    if (collate) work_->setCollateCopies(collate->isChecked());
    return true;
}

void CPrintScaleDlg::fillPrinterTexts() {
    auto* to_file = controlAs<QAbstractButton>(ID_PRINT_TO_FILE);
    auto* names = controlAs<QComboBox>(ID_PRINTER_NAME);
    QString status, type, where, comment;
    // The same test as in applyChoice(); the two must agree, or the texts would describe another
    // target than the one printed to. Location and comment stay empty here, which clears what a
    // previous printer left in the labels.
    if ((to_file && to_file->isChecked()) || !names || names->count() == 0) {
        status = QStringLiteral("Ready");
        type = QStringLiteral("PDF file");
    } else {
        const QPrinterInfo info = QPrinterInfo::printerInfo(names->currentText());
        status = QString::fromLatin1(printerStateText(info.state()));
        type = info.makeAndModel();
        where = info.location();
        comment = info.description();
    }
    const std::pair<int, QString> texts[] = {{ID_STATUS, status}, {ID_TYPE, type}, {ID_WHERE, where}, {ID_COMMENT, comment}};
    for (const auto& [id, text] : texts) {
        if (auto* label = controlAs<QLabel>(id)) label->setText(text);
    }
}

// Moves the chosen target into the working printer without reading the scale or the copies; those
// belong to DoDataExchange(). For PDF the file name is left for ok() to ask.
void CPrintScaleDlg::applyChoice() {
    auto* to_file = controlAs<QAbstractButton>(ID_PRINT_TO_FILE);
    auto* names = controlAs<QComboBox>(ID_PRINTER_NAME);
    if ((to_file && to_file->isChecked()) || !names || names->count() == 0) {
        work_->setOutputFormat(QPrinter::PdfFormat);
        return;
    }
    // Clearing the file name first keeps an earlier file choice from redirecting the output of a
    // real printer.
    work_->setOutputFileName(QString());
    work_->setOutputFormat(QPrinter::NativeFormat);
    work_->setPrinterName(names->currentText());
}

void CPrintScaleDlg::ApplyTo(QPrinter& printer) const { copyPrinterSettings(*work_, printer); }

void CPrintScaleDlg::ok() {
    // A wrong number stops everything before the target is touched or a file name is asked for.
    if (!DoDataExchange(true)) return;
    applyChoice();
    if (work_->outputFormat() == QPrinter::PdfFormat) {
        const QString name = askPdfFileName(this);
        // Cancelling the file prompt returns to the open dialog, not to the caller. The values
        // entered so far remain in the working printer.
        if (name.isEmpty()) return;
        work_->setOutputFileName(name);
        // Set again after the name so that the output is PDF whatever ending the user typed.
        work_->setOutputFormat(QPrinter::PdfFormat);
    }
    platform::ui::Dialog::ok();
}

// Runs the layout dialog on top of this one with the current scale, position and page. The edits
// are saved first, so the layout sees what was just typed and the final refresh does not overwrite
// a new copy count with the old one.
void CPrintScaleDlg::OnPreview() {
    if (!DoDataExchange(true)) return;
    applyChoice();
    CPrintLayoutDlg layout(this);
    const QRect page = work_->pageRect(QPrinter::DevicePixel).toRect();
    // The page is passed from the origin with its size alone; the margin offset of the printable
    // area is dropped.
    layout.m_rectPage = CPrintLayoutDlg::Edges{0, 0, page.width(), page.height()};
    layout.m_nOrientation = work_->pageLayout().orientation() == QPageLayout::Landscape
                                ? CPrintLayoutDlg::ORIENTATION_LANDSCAPE
                                : CPrintLayoutDlg::ORIENTATION_PORTRAIT;
    // QPrinter has a single resolution, so both axes get the same value.
    layout.m_nResX = work_->resolution();
    layout.m_nResY = work_->resolution();
    layout.m_nScale = m_nScale;
    layout.m_ptPosition = QPoint(m_nPositionX, m_nPositionY);
    // Leaving the layout without OK keeps the old position and scale here.
    if (layout.DoModal() != platform::ui::ID_OK) return;
    m_nPositionX = layout.m_ptPosition.x();
    m_nPositionY = layout.m_ptPosition.y();
    m_nScale = layout.m_nScale;
    // The scale lives in the member, the spin button and the edit, so all three are brought in
    // line after the layout changed it.
    if (spin_) spin_->SetPos(m_nScale);
    DoDataExchange(false);
}

void CPrintScaleDlg::OnProperties() {
    // The page setup works directly on the working printer, so the chosen target must be in it
    // beforehand. Its changes reach the caller later through ApplyTo(). The scale and copies edits
    // are not read here, so an unfinished entry does not block the setup.
    applyChoice();
    QPageSetupDialog setup(work_.get(), this);
    setup.exec();
}

}  // namespace app::dialogs
