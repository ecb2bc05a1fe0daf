// CImportSnapshotDlg: the "Animation Library" page (template 30726, 353 x
// 111), which browses the animation libraries of a folder ("PAL", "VTL",
// "kmb" in any case), shows the frames of the chosen library as thumbnails
// (a library of n snapshots shows the first n - 1: the last is the working
// version), previews the size and place of the import ("&Size") and
// imports a range of frames into the current picture as an animation.
//
// 1. The folder starts as the session's "AnimationLibDir"; "&Browse..."
//    writes a new one back. The same combo item again does not reload.
// 2. "Select &All" selects every thumbnail and shows the bin; "&Size" is
//    then enabled only when the range holds lenses. "&Import" follows the
//    selection (enabled while frames are selected and a picture is
//    current).
// 3. "&Size" as on the Lens Library page (a LAYOUT_OP on the library's
//    picture size pushed as the temporary tool, the frame locked); Escape in
//    the view leaves it, Enter imports. A failure while entering (a library
//    file vanished) undoes all that entering did.
// 4. The import: progress "Import Animation" (0.05, 0.1, 0.7, 1.0); texts
//    through CReplaceTextPanel (Cancel imports nothing, posts nothing);
//    a picture larger than 127 pixels a side is zoomed out to -(L div 128)
//    and put in fast mode for the import and given back after;
//    PICTURE::importAnimationFile; command 33791 posted to the main frame.
// 5. A missing file shows the system's missing-file text and
//    leaves the list; an unreadable one 4239. A library dropped on the bin
//    goes to the desktop's trash and the list is filled again.
//
// Engine failures are shown and end the handler. GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "app/controls/thumb_controls.h"
#include "app/controls/thumbnail_strip.h"
#include "platform/ui/dialog.h"

class ANIM_LIBRARY_FILE;
class LAYOUT_OP;
class SNAPSHOT;
class VL_PATH;

namespace app::frame {
class CChildFrame;
class CMainFrame;
}

namespace app::dialogs::libraries {

class CImportSnapshotDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 30726;
    static constexpr int ID_SIZE = 1026;
    static constexpr int ID_STRIP = 1247;
    static constexpr int ID_BIN = 1249;
    static constexpr int ID_SELECT_ALL = 2147;
    static constexpr int ID_IMPORT = 2166;
    static constexpr int ID_BROWSE = 2175;
    static constexpr int ID_LOOK_IN = 2192;
    static constexpr int ID_FILES = 2253;
    static constexpr int CMD_AFTER_IMPORT = 33791;

    explicit CImportSnapshotDlg(QWidget* parent = nullptr);
    ~CImportSnapshotDlg() override;

    void SetMainFrame(app::frame::CMainFrame* frame) { m_frame = frame; }
    static CImportSnapshotDlg* previewing();

    void SetPageEnabled(bool enabled);
    void SetFolder(const std::string& folder);
    const std::string& folder() const noexcept { return m_folder; }
    app::controls::CThumbnailStrip& strip() { return m_strip; }
    LAYOUT_OP* layoutOp() const noexcept { return m_pLayout.get(); }
    bool IsPreviewing() const noexcept { return m_pLayout != nullptr; }
    // How many times the snapshots were loaded (a reload counts).
    int loadCount() const noexcept { return m_nLoads; }

    void FillFileList();
    // The current item's frames: the first row at once, the rest in turns
    // of the event loop of at most FILL_TURN_MS each (the file stays open
    // for browsing meanwhile).
    void LoadSnapshots();
    bool IsFilling() const noexcept { return m_pFile != nullptr; }
    static constexpr int FILL_TURN_MS = 20;
    void OnSelectAll();
    void OnSize();
    void OnImport();
    void OnBrowse();
    void OnBinDrop(int source_id, bool has_item);
    void OnStripSelected();
    bool ViewKey(int key_code);

protected:
    bool initDialog() override;

private:
    // The current file's path; "" when there is none or it vanished (its
    // message shown, the list put right).
    std::string CurrentPath();
    void EnterPreview();
    void LeavePreview(bool failed);
    void EnablePageControls(bool on);
    void LockFrame(bool lock);
    void FollowSelection();
    // Up to count more frames (0: until the turn's time is up, -1: all).
    void FillSome(int generation, int count);
    void FinishFill();
    void ReleaseFill();

    std::string m_folder;
    int m_nCurrent = -1;
    bool m_bLoaded = false;
    bool m_bEnabled = true;
    int m_nLoads = 0;
    std::unique_ptr<LAYOUT_OP> m_pLayout;
    bool m_bPushed = false;
    QPointer<app::frame::CChildFrame> m_activeChild;
    app::frame::CMainFrame* m_frame = nullptr;
    app::controls::CThumbnailStrip m_strip;
    app::controls::CDropBitmapStatic m_bin;
    std::unique_ptr<VL_PATH> m_pPath;
    std::unique_ptr<ANIM_LIBRARY_FILE> m_pFile;
    std::vector<SNAPSHOT*> m_snapshots;
    std::size_t m_nNext = 0;
    int m_nGeneration = 0;
};

}  // namespace app::dialogs::libraries
