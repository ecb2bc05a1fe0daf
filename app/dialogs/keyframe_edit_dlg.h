// CKeyframeEditDlg: the modeless "Effect Keyframe Edit" tool window
// (template 30730, 401 x 148 dialog units) in which an animation of the
// current picture is arranged: the strip of keyframe thumbnails (1247, four
// visible cells), the in-between counts after the first three visible
// keyframes (1005-1007), the total (2322), the length in seconds (2323,
// "%.1f", 0..360), the frame rate (1011, 1..30), "Loop Animation" (2324)
// and the pause between loops (1013, 0..90), and the preview player
// (CAnimPreviewDlg, made with the dialog). The dialog never changes the
// picture: it keeps the counts in its strip items (value1 the in-between
// count, value2 the sound index) and tells the main frame with private
// messages (1143 edit, 1145 end the edit, 1148 counts rescaled, 1149 a
// count changed, 1152 the edit window changed, 1155 render the preview at
// a size, 1157 drop the rendered frames).
//
// Rules:
//  1. UpdateTotals (recompute): total := the in-between counts of all items
//     but the last, plus the item count (shown " %d"); when asked the length
//     becomes total / rate through "%.1f" and the fractions (in-between + 1)
//     / total are made.
//  2. A typed in-between count (0..32767, clamped silently) goes to the
//     visible item and to the main frame (1149).
//  3. A typed rate (1..30) recomputes the length; the length edit then
//     takes round(items / rate x 10) / 10 to 360.
//  4. A typed length rescales every count to rate x length frames by the
//     fractions (made from the new length when there are none): n = wanted x
//     fraction + 0.51 - 1, truncated. Every count is computed before any is
//     stored: a length giving no frames leaves the counts as they are, and a
//     count past 2147483648 shows message 4234 and leaves every count (the
//     length then goes back).
//  5. A double click on a keyframe ends an edit in progress (1145, the
//     clicked item selected again) and edits it (1143).
//  6. Escape and Cancel hide the window when it is shown and show it when
//     it is hidden. Shift, Ctrl, Alt, Escape and the arrows go to the active
//     view's tool keys when there is one (Escape and the arrows posted to
//     it too); without one Escape cancels.
//  7. The position is kept in "PositionX" and "PositionY" of section
//     "ArtsSheet" (defaults centre the window on the screen, 100 and 70 when
//     negative; a value beyond the screen falls back to its default).
//
// CArtsSheet: the library sheet, a tool window that keeps its position in
// the same section, only hides when closed and forwards keys likewise (the
// arrows posted to the view). It has no pages yet.
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "app/controls/thumbnail_strip.h"
#include "app/frame/palette_windows.h"
#include "engine/model/session/change_listeners.h"
#include "platform/ui/dialog.h"

class CNotifySpinButton;
class CVLFloatEdit;
class CVLIntEdit;
class PIX_STORE;
class QLabel;
class QCheckBox;

namespace platform {
class Profile;
}
namespace app::animation {
class CAnimPreviewDlg;
}
namespace app::view {
class CVitrelView;
}

namespace app::dialogs {

inline constexpr int IDD_KEYFRAME_EDIT = 30730;
inline constexpr int IDC_KEYFRAME_STRIP = 1247;
inline constexpr int IDC_INBETWEEN_1 = 1005;
inline constexpr int IDC_INBETWEEN_2 = 1006;
inline constexpr int IDC_INBETWEEN_3 = 1007;
inline constexpr int IDC_INBETWEEN_SPIN_1 = 1004;
inline constexpr int IDC_INBETWEEN_SPIN_2 = 1009;
inline constexpr int IDC_INBETWEEN_SPIN_3 = 1012;
inline constexpr int IDC_TOTAL = 2322;
inline constexpr int IDC_LENGTH = 2323;
inline constexpr int IDC_LENGTH_SPIN = 2228;
inline constexpr int IDC_RATE = 1011;
inline constexpr int IDC_RATE_SPIN = 2229;
inline constexpr int IDC_LOOP_ANIMATION = 2324;
inline constexpr int IDC_PAUSE_LOOP = 1013;
inline constexpr int IDC_PAUSE_LOOP_SPIN = 2230;

inline constexpr int MSG_EDIT_KEYFRAME = 1143;
inline constexpr int MSG_END_KEYFRAME_EDIT = 1145;
inline constexpr int MSG_INBETWEENS_RESCALED = 1148;
inline constexpr int MSG_SET_INBETWEEN = 1149;
inline constexpr int MSG_KEYFRAME_WINDOW_CHANGED = 1152;
inline constexpr int MSG_RENDER_PREVIEW = 1155;
inline constexpr int MSG_DISCARD_PREVIEW = 1157;
inline constexpr int STR_KEYFRAME = 1161;
inline constexpr int STR_INTERMEDIATE_FRAMES = 6109;
inline constexpr int STR_INBETWEEN_LIMIT = 4234;

const platform::ui::DialogTemplate& keyframeEditTemplate();

// Where a window of the section "ArtsSheet" goes (rule 7).
QPoint artsSheetPosition(platform::Profile* profile, QSize size);
void saveArtsSheetPosition(platform::Profile* profile, const QWidget* window);

class CKeyframeEditDlg : public platform::ui::Dialog, public ChangeListener {
public:
    // What the dialog asks of the main frame (null members: nothing).
    struct Host {
        std::function<app::view::CVitrelView*()> active_view;
        std::function<void()> hide_active_child;
        std::function<bool()> previewing;  // the preview rendering succeeded
        std::function<void()> focus_main_frame;
    };

    explicit CKeyframeEditDlg(QWidget* parent = nullptr);
    ~CKeyframeEditDlg() override;

    static CKeyframeEditDlg* instance();

    // The object the private messages go to (the main frame).
    void setMainFrame(QObject* frame) { main_frame_ = frame; }
    void setHost(Host host) { host_ = std::move(host); }
    void setProfile(platform::Profile* profile) { profile_ = profile; }

    // Makes the window (initDialog) when it was not made yet.
    bool Create();
    void SavePosition();
    void EnableStrip(bool enable);
    void ClearKeyframes();
    bool AddKeyframe(PIX_STORE* thumbnail, const char* name, int inbetween, int sound_index);
    bool ReplaceKeyframe(PIX_STORE* thumbnail, const char* name);
    bool RemoveKeyframe(int index);
    app::controls::CThumbnailBitmap* GetKeyframe(int index) const;
    int GetKeyframeCount() const;
    void ScrollToStart();
    void UpdateTotals(bool recompute_length);
    void EnableInbetweenFields(bool enable);
    bool GetSelectedRange(int* first, int* last) const;
    void SelectKeyframe(int index);
    void SetupPreview(const std::vector<QImage>* frames);
    QSize GetPreviewSize() const;
    void SetInbetweenCounts(const int* values, int count);
    void SetLength(float seconds);
    // The main frame's preview command (33827).
    void PlayPreview();
    // Rule 6's toggle.
    void OnCancel();
    void cancel() override { OnCancel(); }
    void ok() override {}

    // ChangeListener: 'PICc' sends 1152.
    Boolean isListening() override { return TRUE; }
    void noteChange(CHANGE_CODE code) override;

    app::controls::CThumbnailStrip& strip() { return strip_; }
    app::animation::CAnimPreviewDlg* preview() const { return preview_.get(); }
    int total() const { return total_; }
    int frameRate() const { return frame_rate_; }
    float length() const { return length_; }
    bool looping() const { return loop_ != 0; }
    int pause() const { return pause_; }
    float lengthMinimum() const { return length_min_; }
    bool hasFractions() const { return !fractions_.empty(); }

    // The field handlers (the edits' changes), callable as typed.
    void InbetweenTyped(int k);
    void RateTyped();
    void LengthTyped();
    void PauseTyped();
    void LoopClicked();
    void LengthSpun(int delta);

protected:
    bool initDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshInbetweenFields();
    void exchangeOut();
    void writeLength(float value);
    bool atNewestCheckpoint() const;
    void keyframeDoubleClicked();
    void send(int message, std::intptr_t first = 0, std::intptr_t second = 0);

    QPointer<QObject> main_frame_;
    Host host_;
    platform::Profile* profile_ = nullptr;
    std::unique_ptr<app::animation::CAnimPreviewDlg> preview_;
    app::controls::CThumbnailStrip strip_;
    CVLIntEdit* inbetween_edits_[3] = {};
    CVLIntEdit* rate_edit_ = nullptr;
    CVLIntEdit* pause_edit_ = nullptr;
    CVLFloatEdit* length_edit_ = nullptr;
    CNotifySpinButton* spins_[6] = {};
    unsigned inbetween_[3] = {0, 0, 0};
    int frame_rate_ = 15;
    float length_ = 3.5f;
    int pause_ = 1;
    int loop_ = 0;
    bool strip_enabled_ = true;
    float start_length_ = 3.5f;
    float length_value_ = 3.5f;
    float length_min_ = 0.0f;
    int total_ = 0;
    std::vector<float> fractions_;
    int length_changing_ = 0;
    int inbetween_changing_ = 0;
    bool created_ = false;
    bool writing_ = false;
};

class CArtsSheet : public QWidget, public app::frame::PaletteStateSaver, public app::frame::LibraryPages {
public:
    explicit CArtsSheet(QWidget* parent = nullptr);
    static CArtsSheet* instance();
    void setProfile(platform::Profile* profile) { profile_ = profile; }
    void setActiveView(std::function<app::view::CVitrelView*()> view) { active_view_ = std::move(view); }
    void saveState() override;
    void setActivePage(int page) override { page_ = page; }
    void setPageEnabled(int page, bool enabled) override {
        if (page >= 1 && page <= 4) pages_enabled_[page - 1] = enabled;
    }
    int activePage() const { return page_; }
    bool isPageEnabled(int page) const { return page >= 1 && page <= 4 && pages_enabled_[page - 1]; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    platform::Profile* profile_ = nullptr;
    std::function<app::view::CVitrelView*()> active_view_;
    bool placed_ = false;
    int page_ = 0;
    bool pages_enabled_[4] = {true, true, true, true};
};

// The tool keys of rule 6 for a key event: true when taken (given to the
// view's tool keys; Escape and the arrows, or the arrows alone with
// arrows_only, posted to it too).
bool forwardToolKey(app::view::CVitrelView* view, QKeyEvent* event, bool arrows_only);

}  // namespace app::dialogs
