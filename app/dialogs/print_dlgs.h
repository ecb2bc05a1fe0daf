// The print dialogs of the picture windows.
//
// CPrintScaleDlg ("Print", template 6243) is the program's print dialog: the
// printer (the system's printers, or a PDF file with "Print to file"), its
// status, type, location and comment, the copies and collation, the print
// range (All only: selection and pages are not offered), and the scale in
// percent (edit 1288 with its up-down control 1289, 1 to 1000) with the
// "&Preview" button 1295. It works on a copy of the printer it is given;
// ApplyTo hands the chosen settings on after OK. Its fields:
//   m_nPositionX, m_nPositionY  picture position on the page in printer
//                               dots (-100 and -100: centred)
//   m_nScale                    percent (100 at construction)
// Data exchange: the scale edit must hold an integer from 1 to 1000 and the
// copies edit one from 1 to 9999; otherwise the range message is shown, the
// edit keeps the focus and the dialog stays. With "Print to file" OK asks
// for the PDF file's name (a cancelled question keeps the dialog open).
//
// Preview (1295): the scale is read from its edit (refused as above), a
// CPrintLayoutDlg gets the printable page of the chosen printer (device
// dots), its orientation and resolutions, the scale and the position; OK of
// the layout dialog gives its position and scale back to the print dialog's
// fields and controls, Cancel keeps them.
//
// CPrintLayoutDlg ("Preview", template 6244: OK, Cancel and the frame
// control 1113) places the picture on a sketch of the printable page:
//  1. Initialisation: the frame is the template's frame control (hidden, a
//     guide only). Portrait (orientation 1) keeps its width and sets its
//     height to the page's proportion; other orientations keep its height
//     and set its width. The dialog and its buttons are laid out around it.
//  2. Printed size in printer dots (32-bit): Dw = trunc(scale x 0.01 x w x
//     resolution x / r), Dh likewise with the vertical resolution, for the
//     session's current picture of w x h pixels at r dots per inch (72 when
//     the picture has none). When the picture does not fit the page, message
//     5000 is shown and the scale becomes the largest whole percentage at
//     which it fits (at least 1), and Dw, Dh follow it.
//  3. The picture's rectangle on the sketch is the frame's size x Dw / Pw
//     by Dh x the frame's height / Ph; a copy of the picture's pixels
//     (printStoreOf) reduced to 128 pixels on its longer side is drawn stretched into it.
//     Position (-100, -100) centres it; any other position puts its top-left
//     corner at frame + frame size x position / page size.
//  4. A press in the frame moves the centre there; moves with the button
//     held follow; the centre stays where the whole rectangle is inside the
//     frame (on a picture larger than the frame the upper limit wins).
//  5. OK answers the position trunc((centre - size / 2 - frame origin) x
//     page size / (frame size + 1)) on each axis (0 at least: a picture
//     against the frame's edge starts at the page's corner, never before
//     it) and the scale as it stands.
// The page rectangle, the resolutions, the scale, the orientation and the
// position are set by the owner before the run.
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/dialog.h"

class PIX_STORE;
class PICTURE;
class QPrinter;
class CNotifySpinButton;

namespace app::dialogs {

// The picture's pixels as a 32-bit image (alpha not shown); a failure of the
// engine is shown and ends the command (platform::ui::UserException); an
// empty store gives a null image.
QImage printImageOfStore(PIX_STORE* store);

// The store a picture is printed from: its work store (the pixels as they
// stand), else its display store; null for none.
PIX_STORE* printStoreOf(PICTURE* picture);

// A picture's resolution for printing: its own, 72 when it has none (or
// one below 1).
float printResolutionOf(PICTURE* picture);

// The printed size of a picture side in printer dots (32-bit: a large
// picture on a fine printer exceeds 16 bits; clamped to the int range).
std::int32_t printedDots(int scale_percent, std::int32_t pixels, int printer_resolution, float picture_resolution);

// The settings a print dialog works on, copied between printers: the
// printer (or PDF output and its file), the page layout, copies and
// collation.
void copyPrinterSettings(const QPrinter& from, QPrinter& to);

class CPrintLayoutDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6244;
    static constexpr int ID_FRAME = 1113;
    static constexpr int MSG_OUT_OF_RANGE = 5000;
    static constexpr int CURSOR_PLACE = 261;
    static constexpr int ORIENTATION_PORTRAIT = 1;
    static constexpr int ORIENTATION_LANDSCAPE = 2;
    static constexpr int CENTRED = -100;
    // The longer side of the reduced picture.
    static constexpr int THUMB_SIDE = 128;

    struct Edges {
        int left = 0, top = 0, right = 0, bottom = 0;
        int width() const { return right - left; }
        int height() const { return bottom - top; }
        bool contains(QPoint p) const { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
    };

    explicit CPrintLayoutDlg(QWidget* parent = nullptr);
    ~CPrintLayoutDlg() override;

    int DoModal() { return runModal(); }

    // ----- Set by the owner before the run
    Edges m_rectPage;                 // printable page, printer dots
    int m_nResX = 0, m_nResY = 0;     // print quality, vertical resolution
    int m_nScale = 100;               // percent; the answer after OK
    int m_nOrientation = ORIENTATION_PORTRAIT;
    QPoint m_ptPosition{CENTRED, CENTRED};  // the answer after OK

    // ----- What the run shows (after initialisation)
    const Edges& GetFrame() const { return frame_; }
    QPoint GetCentre() const { return centre_; }
    int GetPictureWidth() const { return picture_width_; }
    int GetPictureHeight() const { return picture_height_; }
    std::int32_t GetPrintedWidth() const { return printed_width_; }
    std::int32_t GetPrintedHeight() const { return printed_height_; }
    const QImage& GetReducedImage() const { return reduced_; }
    bool IsDragging() const { return dragging_; }

    void ok() override;

protected:
    bool initDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void moveCentre(QPoint point);
    void computePrintedSize(int picture_w, int picture_h, float resolution);

    Edges frame_;
    QPoint centre_{0, 0};
    int picture_width_ = 0, picture_height_ = 0;
    std::int32_t printed_width_ = 0, printed_height_ = 0;
    QImage reduced_;
    bool dragging_ = false;
};

class CPrintScaleDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6243;
    static constexpr int ID_PRINTER_NAME = 1139;
    static constexpr int ID_PROPERTIES = 1025;
    static constexpr int ID_STATUS = 1098;
    static constexpr int ID_TYPE = 1099;
    static constexpr int ID_WHERE = 1100;
    static constexpr int ID_COMMENT = 1101;
    static constexpr int ID_PRINT_TO_FILE = 1040;
    static constexpr int ID_RANGE_GROUP = 1072;
    static constexpr int ID_RANGE_ALL = 1056;
    static constexpr int ID_RANGE_SELECTION = 1057;
    static constexpr int ID_RANGE_PAGES = 1058;
    static constexpr int ID_PAGE_FROM = 1152;
    static constexpr int ID_PAGE_TO = 1153;
    static constexpr int ID_COPIES_GROUP = 1073;
    static constexpr int ID_COPIES = 1154;
    static constexpr int ID_COLLATE = 1041;
    static constexpr int ID_COLLATE_ICON = 1086;
    static constexpr int ID_SCALE = 1288;
    static constexpr int ID_SCALE_SPIN = 1289;
    static constexpr int ID_PREVIEW = 1295;
    static constexpr int MIN_SCALE = 1;
    static constexpr int MAX_SCALE = 1000;
    static constexpr int MAX_COPIES = 9999;
    // The dialog's flags: no selection, no page numbers, copies by the
    // printer, the system's print-to-file box hidden (ours prints to PDF).
    static constexpr std::uint32_t FLAGS = 1310732;

    // Asks for the PDF file's name (empty: cancelled); the default asks with
    // a file dialog.
    using FileNamePrompt = std::function<QString(QWidget* parent)>;

    // A dialog on a copy of printer's settings.
    explicit CPrintScaleDlg(const QPrinter& printer, QWidget* parent = nullptr);
    ~CPrintScaleDlg() override;

    int DoModal() { return runModal(); }
    // The chosen settings into printer (after OK).
    void ApplyTo(QPrinter& printer) const;
    // The printer the dialog works on.
    QPrinter& WorkPrinter() const { return *work_; }
    static void SetFileNamePrompt(FileNamePrompt prompt);

    int m_nPositionX = CPrintLayoutDlg::CENTRED;
    int m_nPositionY = CPrintLayoutDlg::CENTRED;
    int m_nScale = 100;
    std::uint32_t m_nFlags = FLAGS;

    void ok() override;

protected:
    bool initDialog() override;

private:
    // Fields and controls: save reads the controls (false when an edit is
    // refused), else the fields are shown.
    bool DoDataExchange(bool save);
    void fillPrinterTexts();
    void OnPreview();
    void OnProperties();
    // The controls' printer choice into the work printer.
    void applyChoice();

    std::unique_ptr<QPrinter> work_;
    CNotifySpinButton* spin_ = nullptr;
};

}  // namespace app::dialogs
