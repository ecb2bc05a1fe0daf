// CKeyframesDlg: the "Keyframes" dialog (template 6250), a second keyframe
// editor: the keyframe strip (1247) with the remove target beside it
// (1249), the in-between counts (1005-1007, 0..100) and sound indexes
// (2415-2417, 0..9999) of the three visible strip items, "Default &Frames:"
// (1306, 0..100) and the buttons that send the keyframe messages to the
// parent frame. No command of the program opens it; the editor in use is
// the Effect Keyframe Edit dialog (app/dialogs/keyframe_edit_dlg.h).
//
// Rules:
//  1. Every message goes to the frame set with setFrame, except 1155 and
//     1156, which go to the main window (setMainWindow).
//  2. The selected range is the first run of selected strip items; the
//     preview, render and export buttons need first < last, else message
//     box 4113 and nothing is sent.
//  3. Refreshing the rows: item first visible + k gives row k its count
//     (0..100) and its sound index (0..9999); a missing item 0 and 0.
//  4. A typed row value is clamped into its range (written back when it
//     was outside), stored in the visible item and sent: 1149 for counts,
//     1150 for sound indexes (item index, value). A row without an item
//     sends nothing.
//  5. "&Edit Frame" (1304) reads "Done" and "Select &All" (2147) reads
//     "Cancel" while a keyframe is edited (setEditing); the buttons compare
//     their texts without the mnemonic '&'. Their tooltips follow.
//  6. A keyframe range dragged from the strip onto 1249 sends 1141 (first,
//     last).
//
// GUI thread only.
#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/controls/thumbnail_strip.h"
#include "platform/ui/dialog.h"

class CNotifySpinButton;
class CVLIntEdit;
class PIX_STORE;

namespace app::controls {
class CDropBitmapStatic;
}

namespace app::animation {

class CAnimPreviewDlg;

inline constexpr int IDD_KEYFRAMES = 6250;
inline constexpr int IDB_REMOVE_KEYFRAME = 6251;
inline constexpr int IDC_KEYFRAMES_STRIP = 1247;
inline constexpr int IDC_KEYFRAMES_REMOVE = 1249;
inline constexpr int IDC_KEYFRAMES_COUNT_1 = 1005;
inline constexpr int IDC_KEYFRAMES_COUNT_2 = 1006;
inline constexpr int IDC_KEYFRAMES_COUNT_3 = 1007;
inline constexpr int IDC_KEYFRAMES_SOUND_1 = 2415;
inline constexpr int IDC_KEYFRAMES_SOUND_2 = 2416;
inline constexpr int IDC_KEYFRAMES_SOUND_3 = 2417;
inline constexpr int IDC_KEYFRAMES_DEFAULT = 1306;
inline constexpr int IDC_KEYFRAMES_DEFAULT_SPIN = 2184;
inline constexpr int IDC_KEYFRAMES_DEFINE = 1299;
inline constexpr int IDC_KEYFRAMES_SELECT_ALL = 2147;
inline constexpr int IDC_KEYFRAMES_RESET_ALL = 1301;
inline constexpr int IDC_KEYFRAMES_PREVIEW = 1016;
inline constexpr int IDC_KEYFRAMES_RENDER = 2183;
inline constexpr int IDC_KEYFRAMES_EDIT = 1304;
inline constexpr int IDC_KEYFRAMES_EXPORT = 1298;
inline constexpr int ID_KEYFRAMES_DEFINE_COMMAND = 1300;
inline constexpr int ID_KEYFRAMES_COMMAND_1305 = 1305;

inline constexpr int MSG_KEYFRAMES_SELECTED = 1140;
inline constexpr int MSG_KEYFRAMES_REMOVE = 1141;
inline constexpr int MSG_KEYFRAMES_DEFINE = 1142;
inline constexpr int MSG_KEYFRAMES_EDIT = 1143;
inline constexpr int MSG_KEYFRAMES_1144 = 1144;
inline constexpr int MSG_KEYFRAMES_END_EDIT = 1145;
inline constexpr int MSG_KEYFRAMES_EXPORT = 1147;
inline constexpr int MSG_KEYFRAMES_RESET = 1148;
inline constexpr int MSG_KEYFRAMES_SET_COUNT = 1149;
inline constexpr int MSG_KEYFRAMES_SET_SOUND = 1150;
inline constexpr int MSG_KEYFRAMES_CANCEL_EDIT = 1151;
inline constexpr int MSG_KEYFRAMES_PREVIEW = 1155;
inline constexpr int MSG_KEYFRAMES_RENDER = 1156;
inline constexpr int MSG_KEYFRAMES_DISCARD = 1157;
inline constexpr int STR_SELECT_KEYFRAME_RANGE = 4113;

const platform::ui::DialogTemplate& keyframesTemplate();

class CKeyframesDlg : public platform::ui::Dialog {
public:
    explicit CKeyframesDlg(QWidget* parent = nullptr);
    ~CKeyframesDlg() override;

    void setFrame(QObject* frame) { frame_ = frame; }
    void setMainWindow(QObject* window) { main_window_ = window; }
    // Whether the preview is ready to play after 1155 (default: it has
    // frames); its play then runs.
    void setPreviewReady(std::function<bool()> ready) { preview_ready_ = std::move(ready); }

    bool Create();
    bool AddKeyframe(PIX_STORE* thumbnail, const char* name, int count, int sound_index);
    // Rule 5.
    void setEditing(bool editing);
    bool GetSelectedRange(int* first, int* last) const;
    void RefreshRows();

    app::controls::CThumbnailStrip& strip() { return strip_; }
    CAnimPreviewDlg* preview() const { return preview_.get(); }
    int defaultFrames() const { return default_frames_; }
    // The two ints whose address 1156 carries.
    const int* renderBuffer() const { return render_buffer_; }

    // The handlers, as the buttons and edits call them.
    void OnDefine();
    void OnEditFrame();
    void OnSelectAll();
    void OnResetAll();
    void OnFastPreview();
    void OnRender();
    void OnExport();
    void CountTyped(int k);
    void SoundTyped(int k);
    void DefaultTyped();

    void cancel() override { hide(); }
    void ok() override {}

protected:
    bool initDialog() override;

private:
    void send(int message, std::intptr_t first = 0, std::intptr_t second = 0);
    void sendToMainWindow(int message, std::intptr_t first = 0, std::intptr_t second = 0);
    bool needRange();
    void setTextQuietly(CVLIntEdit* edit, int value);
    QString buttonText(int id) const;

    QPointer<QObject> frame_;
    QPointer<QObject> main_window_;
    std::function<bool()> preview_ready_;
    std::unique_ptr<CAnimPreviewDlg> preview_;
    app::controls::CThumbnailStrip strip_;
    std::unique_ptr<app::controls::CDropBitmapStatic> remove_target_;
    CVLIntEdit* count_edits_[3] = {};
    CVLIntEdit* sound_edits_[3] = {};
    CVLIntEdit* default_edit_ = nullptr;
    CNotifySpinButton* spins_[4] = {};
    int counts_[3] = {0, 0, 0};
    int sounds_[3] = {0, 0, 0};
    int default_frames_ = 10;
    int render_buffer_[2] = {0, 0};
    bool created_ = false;
    bool writing_ = false;
};

}  // namespace app::animation
