// CLensLibraryPage: the "Lens Library" page (template 30725, 355 x 111),
// which browses the lens library files (operation-list files, "*.opl" and
// "*.kmd" in any case) of the session's lens library folder and its
// sub-folders, one thumbnail a file; previews a library's size and place on
// the current picture ("&Size"), appends its lenses to the picture
// ("&Apply": replacement texts asked first, its source images fitted),
// extracts the picture's lenses into a new library file ("&Extract") and
// puts a file dropped on the bin into the desktop's trash.
//
// 1. The folder (2195) and its sub-folders (2176: "[.]" the folder itself,
//    then "[name]" per sub-folder, sorted); the directory of the selection
//    is the folder, or folder/name/ for a sub-folder.
// 2. A click in the strip (1162) checks the file still exists (else 4114
//    and a reload) and enables "&Size" only when its stored box is not
//    empty. Unreadable files: 4239 and the command ends.
// 3. "&Size" toggles the size preview: a LAYOUT_OP pushed as the temporary
//    tool with the library's stored box; the six menus, the palettes, the
//    document frames, the active frame's Close, the page's controls and the
//    status controls 1011, 1014, 1015, 1016 disabled; the button reads
//    "Cancel". Leaving gives everything back ("&Extract" only when the
//    picture has op layers). A failure while entering undoes all of it
//    (menus and page controls enabled again).
// 4. "&Apply" (also Enter in the view while previewing): the placement of
//    the preview's frame, or a temporary layout's; texts through
//    CReplaceTextPanel (Cancel: nothing imported); PICTURE::importOpListFile.
// 5. "&Extract": a save dialog in the selection's directory ("*.kmd"
//    compressed, mode 2, or "*.opl"); an empty picture shows 4215 and leaves
//    no file. Into another directory the list is rebuilt selecting that
//    folder when it lies in the page's folder, else "[.]".
// 6. A file dropped on the bin goes to the trash (QFile::moveToTrash); when
//    no trash takes it, it stays and a message says so.
//
// Engine failures are shown and end the handler. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "app/controls/thumb_controls.h"
#include "app/controls/thumbnail_strip.h"
#include "platform/ui/dialog.h"

class LAYOUT_OP;
class PICTURE;

namespace app::frame {
class CChildFrame;
class CMainFrame;
}

namespace app::dialogs::libraries {

// The layout op reads library areas through the session: the media
// libraries' reader is given to it when it has none (the library pages).
void EnsureLibraryAreas();

class CLensLibraryPage : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 30725;
    static constexpr int ID_SIZE = 1026;
    static constexpr int ID_STRIP = 1247;
    static constexpr int ID_BIN = 1249;
    static constexpr int ID_APPLY = 2166;
    static constexpr int ID_EXTRACT = 2168;
    static constexpr int ID_BROWSE = 2175;
    static constexpr int ID_DIRECTORIES = 2176;
    static constexpr int ID_FOLDER = 2195;
    static constexpr int MSG_MISSING = 4114;
    static constexpr int MSG_EMPTY_PICTURE = 4215;
    static constexpr int MSG_NEWER = 4239;

    explicit CLensLibraryPage(QWidget* parent = nullptr);
    ~CLensLibraryPage() override;

    // The main frame whose menus and palettes the size preview locks (null:
    // none; the parent widget when it is one).
    void SetMainFrame(app::frame::CMainFrame* frame) { m_frame = frame; }
    // How "&Extract" asks for the file (tests; empty: the save dialog).
    // Answers the path ("" for Cancel) and whether the "*.kmd" filter was
    // the one in use.
    using SaveAsker = std::function<std::string(const std::string& directory, bool* compressed)>;
    void SetSaveAsker(SaveAsker asker) { m_saveAsker = std::move(asker); }

    // The page whose size preview runs (null: none).
    static CLensLibraryPage* previewing();

    const std::string& folder() const noexcept { return m_folder; }
    void SetFolder(const std::string& folder);
    std::string DirectoryOfSelection() const;
    app::controls::CThumbnailStrip& strip() { return m_strip; }
    LAYOUT_OP* layoutOp() const noexcept { return m_pLayout.get(); }
    bool IsPreviewing() const noexcept { return m_pLayout != nullptr; }

    void FillDirectoryList();
    // The directory of the selection listed again (force: also when it did
    // not change): the first row of cells at once, the rest in turns of
    // the event loop of at most FILL_TURN_MS each (whole: all at once).
    void LoadThumbnails(bool force, bool whole = false);
    // Thumbnails still to come.
    bool IsFilling() const noexcept;
    static constexpr int FILL_TURN_MS = 20;
    void OnStripSelected();
    void OnSize();
    void OnApply();
    void OnExtract();
    void OnBrowse();
    void OnBinDrop(int source_id, int first, bool has_item);
    // Enter and Escape from the image view while previewing.
    bool ViewKey(int key_code);

protected:
    bool initDialog() override;

private:
    // The file of the first selected item, "" when none or it vanished
    // (4114 shown and the strip reloaded).
    std::string CheckedSelection();
    void EnterPreview();
    void LeavePreview();
    void EnablePageControls(bool on);
    void LockFrame(bool lock);
    app::frame::CMainFrame* mainFrame() const;
    // Up to count more thumbnails (0: until the turn's time is up, -1: all)
    // while generation is the current one; the rest handed to the next turn.
    void FillSome(int generation, int count);

    std::string m_folder;
    int m_nCurrentDirectory = -1;
    std::unique_ptr<LAYOUT_OP> m_pLayout;
    QPointer<app::frame::CChildFrame> m_activeChild;
    app::frame::CMainFrame* m_frame = nullptr;
    app::controls::CThumbnailStrip m_strip;
    app::controls::CDropBitmapStatic m_bin;
    SaveAsker m_saveAsker;
    std::vector<std::string> m_pending;
    std::size_t m_nNext = 0;
    std::string m_pendingDirectory;
    int m_nGeneration = 0;
    bool m_bPushed = false;
};

}  // namespace app::dialogs::libraries
