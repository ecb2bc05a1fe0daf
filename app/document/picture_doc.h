// CVitrelDoc: the document of one picture of the editor. It holds the
// engine picture, the file kind it was opened as (the kinds of the file
// dispatcher), its path, the size its first frame gets, and the animation
// export's frames; it saves the picture in any kind (Save, Save As,
// SaveDocument, SaveAnimation). The native document (native_doc.h) and the
// format documents (foreign_docs.h) derive from it.
//
// Saving never loses the file it replaces: a foreign export is written
// under a temporary name in the target's folder and moved over the target
// only when the writer succeeded (a writer that writes nothing leaves the
// target as it was); a picture file is written by the picture's own Save As,
// which does the same. Saving a picture file over its own path first moves
// the open file to a scratch path, writes the new file at the path and then
// removes the scratch file; a failure moves the file back.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_types.h"
#include "engine/model/session/canvas_services.h"
#include "platform/ui/documents.h"

class BRED;
class EXPORT_OPTIONS;
class GRAPHIC;
class PICTURE;
class PIX_STORE;
class BRED_OP;
class PERS_LINKED_LIST;
namespace platform::ui {
class Dialog;
}

namespace app::document {

// What an animation export hands to SaveAnimation.
struct ExportRequest {
    // The output path; its last three characters choose the format.
    std::string path;
    // The caller set the format's options up already: no options are asked.
    bool has_options = false;
    // The pixels to write instead of the picture's display store (null:
    // the picture's).
    PIX_STORE* frame_store = nullptr;
    // An option dialog the caller filled in (not owned; null: none): with
    // has_options its values answer BMP, JPEG, GIF and PNG, and a TIFF
    // dialog answers TIFF without showing.
    platform::ui::Dialog* prepared_dialog = nullptr;
};

// Save (57603) and Save As (57604).
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;

class CVitrelDoc : public platform::ui::Document, public CanvasDoc {
public:
    CVitrelDoc();
    // The short-lived document of an animation export.
    CVitrelDoc(PICTURE* picture, const std::vector<std::string>* frame_names, const std::vector<int>* frame_delays,
               int frame_count);
    ~CVitrelDoc() override;

    // ----- The framework's steps (an open or new document starts unmodified)
    bool onOpenDocument(const std::string& path) override;
    bool onNewDocument() override;
    bool onSaveDocument(const std::string& path) override;
    bool saveModified() override { return SaveModified(); }
    bool saveChanges() override { return SaveChanges(); }

    virtual Boolean OnOpenDocument(const std::string& path);
    virtual Boolean OnNewDocument() { return TRUE; }

    // ----- Closing (picture_doc_close.cpp)
    // Before the document closes: SaveChanges, then the reveal question
    // (string 3028) when the session's reveal source is this picture; then
    // the main frame hears that the document closes. FALSE keeps it open.
    virtual Boolean SaveModified();
    // Whether a frame of the document may close: FALSE while the picture
    // shows an older snapshot or the main window has no menu; otherwise,
    // for the document's last frame, SaveModified's answer; TRUE for a frame
    // another frame of the document outlives.
    Boolean CanCloseFrame(bool last_frame = true);
    // True while the document holds changes no save wrote: the framework's
    // modified flag, or an edit of the picture since the document was
    // opened, made or last saved.
    bool HasUnsavedChanges() const;
    // The document is as its file: the flag cleared and the picture's edits
    // so far counted as saved (open, new and every save that wrote).
    void MarkSaved();
    // The question before a modified document closes (without changes: TRUE,
    // nothing asked): "Save changes to <name>?" with Save, Discard and Cancel
    // in the program's message box (Escape and the close box: Cancel).
    // Save runs the save road (SaveForClose) and answers whether it wrote;
    // Discard answers TRUE and keeps the changes in memory until the
    // document goes; Cancel answers FALSE.
    Boolean SaveChanges();
    // The save road of the question: Save As for a picture never saved or
    // one of another file kind, else Save. TRUE only when the document was
    // written (a cancelled Save As dialog, a refused or failed save: FALSE;
    // an engine failure is shown).
    Boolean SaveForClose();
    // The question's answers and its text.
    enum class SaveChangesAnswer { Save = 1, Discard = 2, Cancel = 3 };
    static std::string saveChangesText(const std::string& name);
    // The name the question gives: the picture's name; for a picture shown
    // as "?" (read from a file of another kind, never saved) the name of the
    // file it was read from.
    std::string nameForQuestion() const;
    // The framework's path setting; the path joins the recent files only
    // when add_to_recent and the program does not open on its own behalf.
    void SetPathName(const std::string& path, bool add_to_recent);

    // ----- Saving
    // Writes the picture to path as a file of kind: TRUE only when written.
    Boolean SaveDocument(const std::string& path, std::int16_t kind, Boolean interactive, ExportRequest* request);
    void OnFileSave();
    void OnFileSaveAs();
    void SaveAnimation(PICTURE* picture, const std::vector<std::string>* frame_names,
                       const std::vector<int>* frame_delays, int frame_count, ExportRequest* request);

    // The Save As filters in order (each "Name|*.ext|") and the kind of each.
    static std::vector<std::string> saveAsFilters(bool animation);
    static std::int16_t kindOfSaveAsFilter(int position, bool animation);
    // The name Save As proposes for the document.
    std::string proposedSaveName() const;
    // The suffixes a Save As filter writes, lower case without the dot; the
    // first is the one a name without its own suffix takes ("jpeg" counts as
    // JPEG's). Empty for a position out of range.
    static std::vector<std::string> saveAsSuffixes(int position, bool animation);
    // The filter whose suffixes hold suffix (any case); -1 when none does.
    static int saveAsFilterOfSuffix(const std::string& suffix, bool animation);
    // The name typed in the Save As dialog made to fit the chosen filter:
    //  - no suffix, or one no filter knows: the filter's suffix is added;
    //  - a suffix of the filter: kept;
    //  - the suffix of another filter: *other_position is that filter and the
    //    name is kept as typed (the caller asks which one the user meant);
    //    otherwise *other_position is -1.
    static std::string fitSaveAsName(const std::string& typed, int position, bool animation, int* other_position);

    // ----- Names and sizes
    std::string GetPictureName() const;
    float GetResolution() const;
    void ComputeInitialFrameSize();
    void UpdateTitle();
    void ReleaseEditWindow();

    // ----- The document as the engine's windows see it (picture_doc_canvas.cpp)
    PICTURE* viewPicture() override;
    void setBred(BRED* bred) override;
    void refreshTitle() override;

    // ----- Data
    int m_bExportDoc = 0;
    int m_nInitialWidth = 0, m_nInitialHeight = 0;
    int m_nMaxWidth = 0, m_nMaxHeight = 0;
    int m_nMinWidth = 112, m_nMinHeight = 84;
    std::string m_szPath;
    const std::vector<std::string>* m_pFrameNames = nullptr;
    const std::vector<int>* m_pFrameDelays = nullptr;
    int m_nFrameCount = 0;
    int m_bPowerPointClient = 0;
    std::int16_t m_nFileKind = 1;
    PICTURE* m_pPicture = nullptr;
    BRED* m_pBred = nullptr;
    GRAPHIC* m_pOpTarget = nullptr;
    std::uint8_t m_bOpListMode = 0;
    // The picture's imported mark (the foreign open sets it); Save, Save As
    // and SaveAnimation clear it. Without a picture: nothing.
    void clearImportedMark();
    // The path the document was opened from ("" for a new one).
    const std::string& openedPath() const { return opened_path_; }

private:
    // The Save As name fitted to the chosen filter (fitSaveAsName), with the
    // questions it needs: which format a suffix of another filter means, and
    // whether a file the added suffix names may be replaced. False: the user
    // cancelled. *position becomes the filter of the format chosen.
    static bool chooseSaveAsTarget(std::string* path, int* position, bool animation);
    // The room on the target's volume (strings 3032 and 4500).
    bool checkDiskSpace(const std::string& target, std::int64_t need);
    // Kind other than 1: the export under a temporary name, then the move.
    bool exportReplacing(const std::string& target, std::int16_t kind, EXPORT_OPTIONS* settings);
    // Kind other than 1 over the picture's own file.
    bool exportOverOwnFile(const std::string& target, std::int16_t kind, EXPORT_OPTIONS* settings);
    // The picture's file moved to a new scratch path (*scratch).
    bool moveToScratch(std::string* scratch);
    // Kind 1: the picture file written at target.
    bool savePictureFile(const std::string& target, bool over_own_file, std::uint8_t kept_source);
    // Kind 1 from an older snapshot: that snapshot made a picture file.
    bool saveSnapshotAsPicture(const std::string& target);
    bool atLatestCheckpoint() const;
    // The path the document was opened from ("" for a new one).
    std::string opened_path_;
    // The picture and its edit count when the document last matched its
    // file (null and -1: it had no picture then).
    std::int32_t saved_edits_ = -1;
    PICTURE* saved_picture_ = nullptr;
    // True when the picture's file holds nothing uncommitted.
    bool pictureFileCommitted() const;

    // ----- The Edit menu, colour-mode and zoom commands
    // (picture_doc_commands.cpp; see document_commands.h)
public:
    // The commands and their updates registered on the document.
    void AddDocumentCommands();
    // The operation-list mode: m_bOpListMode, m_pOpTarget and m_pOpList from
    // the picture's selected operations and selection.
    void PrepareOpListMode();
    void OnEditUndo();
    void OnEditCut();
    void OnEditCopy();
    void OnEditDuplicate();
    void OnEditDelete();
    void OnEditSelectNone();
    void OnEditSelectAll();
    void OnEditCenter();
    void OnEditPaste();
    void OnEditFindReplace();
    // The picture converted to pixel type 1, 12 or 13.
    void OnColorMode(std::int16_t pixel_type);
    // The normal-form paste, as a new lens (0) or as a new picture (1).
    void PasteFromClipboard();
    void PasteAsNew();
    // The ruler hook for a change code.
    void OnChangeNotice(std::uint32_t code);
    // Both 19 when the first view shows its rulers, else 0.
    void GetRulerMargins(int out[2]);
    // What the rulers take of the view on each axis: 19 pixels when the
    // first view shows them, else 0.
    int GetRulerOffset();
    // The zoom factor of the edit window and its zoom index (127 and index
    // untouched without an edit window).
    int GetZoom(std::int16_t* index);
    void RevertPicture();
    // The lens-editor form's op list (the selected ops, in order).
    PERS_LINKED_LIST* m_pOpList = nullptr;

private:
    void releaseOpList();
    bool selectionRule();
    bool frameRuleDisables();
    void performPlain(BRED_OP* op);

    // ----- Send to PowerPoint (picture_doc_presentation.cpp)
public:
    // Registers command 33819 and its update (enabled while
    // m_bPowerPointClient is not 0).
    void AddPresentationCommands();
    // The display store's box on the clipboard, then the hand-off to the
    // presentation program, which ends silently where no such program can be
    // driven.
    void OnSendToPowerPoint();
};

}  // namespace app::document
