// CAnimFileDialog: the save dialog of an animation. Qt's own file dialog
// (not the desktop's) with the controls of template 2071 below its own:
// play count, loop pause, frame rate, Options, the range (Entire Animation
// or From / To), "&Create HTML with JAVA animation" and Preview. On OK it
// fills AnimExportParams, which the main frame's export reads.
//
// Rules (tests cite them):
//  1. File types are filter string 5500's nine, index 1-based. The type of
//     a name is decided by its extension first (GIF, TIF, JPG, TGA, PNG,
//     BMP, AVI, any case) and, without one, by the filter (GetTypeOptions).
//     IsSequenceType is false only for filter 1 with GIF or no extension,
//     filter 2 with AVI or none, filter 9 with swf or none.
//  2. Ranges: rate 1..72, pause 0..999, play count 1..32767, From and To
//     0..9999. A value outside its range shows "Please enter an integer
//     between <low> and <high>." and OK keeps the dialog open. A rate typed
//     above 72 is replaced by 34.
//  3. Opening with From 1 and To total checks Entire Animation (first frame
//     0, last total - 1); otherwise From Frame (first From - 1, last To - 1).
//  4. OnTypeChange: sequence types enable the HTML box for JPEG (7) only and
//     the rate, pause and play count only while it is checked; single files
//     disable the HTML box, the play count for AVI and Flash and the pause
//     for AVI.
//  5. Preview plays the frames in the keyframe dialog's CAnimPreviewDlg and
//     takes back its values (a rate above 30 comes back as 30); for AVI, or
//     without frames or a preview, the dialog stays as it was.
//  6. Not the first pass of a save: Cancel reads "Done".
//
// GUI thread only.
#pragma once

#include <QFileDialog>
#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/format_option_dlgs.h"
#include "engine/formats/avi/avi_writer.h"

class PIX_STORE;
class PIX_STORE_LIST;
class CSaveAsGifDlg;
class CSaveAsJpegDlg;

namespace platform::ui {
class Dialog;
}

namespace app::animation {

class CAnimPreviewDlg;

inline constexpr int TEMPLATE_ANIM_FILE = 2071;
inline constexpr int STR_ANIM_FILTER = 5500;
inline constexpr int STR_UNTITLED_FILE = 5503;
inline constexpr int STR_FILE_DIALOG_DONE = 5200;

// Control ids of template 2071.
inline constexpr int IDC_ANIM_PLAY_COUNT = 2258, IDC_ANIM_PLAY_COUNT_SPIN = 2259;
inline constexpr int IDC_ANIM_PAUSE = 2241, IDC_ANIM_PAUSE_SPIN = 2252;
inline constexpr int IDC_ANIM_RATE = 2243, IDC_ANIM_RATE_SPIN = 2250;
inline constexpr int IDC_ANIM_OPTIONS = 2242;
inline constexpr int IDC_ANIM_ENTIRE = 2244, IDC_ANIM_FROM_FRAME = 2255;
inline constexpr int IDC_ANIM_FROM = 2256, IDC_ANIM_FROM_SPIN = 2247;
inline constexpr int IDC_ANIM_TO = 2257, IDC_ANIM_TO_SPIN = 2249;
inline constexpr int IDC_ANIM_HTML = 2280;
inline constexpr int IDC_ANIM_PREVIEW = 2192;

// The file types by filter index.
enum AnimFileType {
    ANIM_GIF = 1, ANIM_AVI = 2, SEQ_GIF = 3, SEQ_TIF = 4, SEQ_PNG = 5, SEQ_BMP = 6, SEQ_JPG = 7, SEQ_TGA = 8,
    ANIM_SWF = 9
};

// The option set of a type: its dialog (GIF, TIFF, JPEG, Targa, PNG, BMP),
// or the AVI compressor settings; type 0 before the dialog is shown.
struct AnimTypeOptions {
    int type = 0;
    CExportOptionDlg* dialog = nullptr;
    COMPVARS* avi = nullptr;
};

// What OK hands to the export, in the order of the record.
struct AnimExportParams {
    std::int32_t reserved = 0;
    std::int32_t frame_rate = 30;      // never negative
    std::int32_t loop_pause = 0;       // seconds
    std::int32_t first_frame = 0;      // 0-based
    std::int32_t last_frame = 0;       // 0-based, inclusive
    std::int32_t entire = 0;
    std::int32_t play_count = 1;       // never negative
    std::uint8_t targa_no_background = 0;
    std::string path;
    AnimTypeOptions options;
    PIX_STORE_LIST* frame_list = nullptr;  // set by the export
    PIX_STORE* single_frame = nullptr;     // set by the export
    std::int32_t html = 0;
};

// The values SetParameters gives and GetParameters answers.
struct AnimDialogValues {
    int total = 9999;
    int from = 0;
    int to = 1;
    int rate = 30;
    int pause = 0;
    int play_count = 1;
};

class CAnimFileDialog : public QFileDialog, public CExportOptionHost {
public:
    // A save dialog on default_extension (without the dot) with filter
    // string 5500 at filter_index (1-based).
    CAnimFileDialog(QWidget* parent, const QString& default_extension, int filter_index);
    ~CAnimFileDialog() override;

    // values: the start values (a play count above 32767 or below 0 becomes
    // 32767); preview: the keyframe dialog's player (may be null); frames:
    // its frames (may be null); has_overlay: the current picture's overlay
    // for the Targa options; gif: the options to copy (may be null).
    void SetParameters(const AnimDialogValues& values, CAnimPreviewDlg* preview, const std::vector<QImage>* frames,
                       bool first_time, bool has_overlay, const CSaveAsGifDlg* gif);
    AnimDialogValues GetParameters() const { return values_; }
    AnimTypeOptions GetTypeOptions();
    bool IsSequenceType() const;
    const AnimExportParams& GetExportParams() const { return params_; }
    CSaveAsGifDlg* gifOptions() const { return gif_.get(); }

    // The filter index (1-based) and the extension of the name typed.
    int filterIndex() const;
    QString currentExtension() const;
    // The child of template 2071 and its controls.
    platform::ui::Dialog* child() const { return child_; }
    QWidget* control(int id) const;
    bool initialised() const { return initialised_; }
    bool entire() const { return entire_; }

    // Handlers of the controls (public for the keyboard-free tests of the
    // same rules the controls run).
    void OnTypeChange();
    void OnPreview();

    // CExportOptionHost.
    bool isAnimPlaying() const override;

    // The last extension and filter index of this process ("gif", 1).
    static QString& lastExtension();
    static int& lastFilterIndex();

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void initChild();
    bool readValues();
    void showValues();
    void enableRange(bool on);
    void setEnabled(int id, bool on);
    void rateChanged();
    void fromChanged();
    void toChanged();

    platform::ui::Dialog* child_ = nullptr;
    AnimDialogValues values_;
    bool entire_ = false;
    bool html_ = false;
    bool first_time_ = true;
    bool options_enabled_ = false;
    bool initialised_ = false;
    bool writing_ = false;
    std::uint8_t targa_no_background_ = 0;
    QString extension_;
    CAnimPreviewDlg* preview_ = nullptr;
    const std::vector<QImage>* frames_ = nullptr;
    AnimExportParams params_;
    std::unique_ptr<CSaveAsGifDlg> gif_;
    std::unique_ptr<CTiffOptionsDlg> tiff_;
    std::unique_ptr<CSaveAsJpegDlg> jpeg_;
    std::unique_ptr<CTargaOptionsDlg> targa_;
    std::unique_ptr<CBitDepthDlg> png_;
    std::unique_ptr<CBmpOptionDlg> bmp_;
    COMPVARS avi_;
};

}  // namespace app::animation
