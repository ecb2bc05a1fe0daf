// Printing and print preview of the picture windows.
//
// The program keeps one printer (applicationPrinter): Page Setup changes its
// paper, the print dialog its printer, copies and collation. Print (and
// Print Direct) runs CVitrelView::OnPreparePrinting, which shows the print
// dialog (app/dialogs/print_dlgs.h) and on OK stores its scale, position and
// the printer's resolutions in the view; the page is then drawn by
// CVitrelView::OnPrint. Print Preview (CVitrelView::DoPrintPreview) shows
// the pages in a preview window of its own (CVitrelPreview) that draws them
// with OnPrint as well.
//
// A page shows the picture's current store at the stored scale: Dw x Dh
// printer dots (printPlacement: trunc(scale x side x printer resolution /
// picture resolution) per axis, 32-bit), its top-left corner at the stored
// position in dots from the printable area's corner, or centred on the
// printable area when the position is (-100, -100). The printer dots are
// those of the stored resolutions (the device's own while none is stored);
// the drawing is scaled to the device's resolution when they differ.
//
// GUI thread only.
#pragma once

#include <QPrintPreviewWidget>
#include <QRect>
#include <QSize>

class QPrinter;

namespace platform::ui {
class CommandTarget;
}

namespace app::view {

class CVitrelView;

inline constexpr int CMD_FILE_PAGE_SETUP = 57605;
inline constexpr int CMD_FILE_PRINT = 57607;
inline constexpr int CMD_FILE_PRINT_DIRECT = 57608;
inline constexpr int CMD_FILE_PRINT_PREVIEW = 57609;
// The framework's messages of a print that cannot start.
inline constexpr int STR_FAILED_TO_START_PRINT = 61702;
inline constexpr int STR_COMMAND_FAILURE = 61705;

// What a print run knows before its pages: a preview or a print, whether
// the print dialog was shown already (direct), the page range.
struct PrintInfo {
    bool preview = false;
    bool direct = false;
    int min_page = 1, max_page = 1;
    int from_page = 1, to_page = 1;
};

// The program's printer (made on first use, kept for the process).
QPrinter& applicationPrinter();

// The picture's rectangle on a printable page of page dots: w x h pixels at
// picture_resolution (72 below 1), scale (1.0 = 100 %), printer resolutions
// res_x and res_y, position in dots or (-100, -100) for centred.
QRect printPlacement(int w, int h, float picture_resolution, float scale, int res_x, int res_y, QPoint position,
                     QSize page);

// The preview of a picture window's pages; a size change repaints the
// whole window.
class CVitrelPreview : public QPrintPreviewWidget {
public:
    explicit CVitrelPreview(QPrinter* printer, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// Registers Page Setup, Print, Print Direct and Print Preview of view on
// target.
void addPrintCommands(CVitrelView* view, platform::ui::CommandTarget& target);

}  // namespace app::view
