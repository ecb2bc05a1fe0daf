// The picture document's Edit menu, colour-mode and zoom commands (their ids
// below) and what they need of the windows around the document.
//
// Almost every command builds one engine operation, performs it through the
// session's current edit window and destroys it. The object commands come in
// two forms: the normal form works on the picture's selection; the
// lens-editor form (the document's operation-list mode) works on the
// operations selected in the Operation List and on the lens or group member
// that holds them (PrepareOpListMode fills that mode).
//
// Engine failures follow the error display rule (app/shell/message_services.h):
// shown once, cleared, and the command ends with the user exception; the
// operation built for the command is destroyed on that path too.
//
// The enabling rules:
//  1. the selection rule: disabled while a source image is edited in its own
//     window; otherwise enabled when the picture has a selection whose mode
//     is not 0;
//  2. the frame rule (Undo, Delete, Find/Replace, Paste, Select All and the
//     three zoom commands): disabled while the main frame's active child
//     frame exists but is hidden.
//
// GUI thread only.
#pragma once

#include <cstdint>

class PICTURE;

namespace app::document {

class CVitrelDoc;

inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_DUPLICATE = 32924;
inline constexpr int ID_EDIT_DELETE = 32925;
inline constexpr int ID_EDIT_SELECT_NONE = 32926;
inline constexpr int ID_EDIT_SELECT_ALL = 57642;
inline constexpr int ID_EDIT_CENTER = 32927;
inline constexpr int ID_EDIT_FIND_REPLACE = 33776;
inline constexpr int ID_MODE_RGB = 32917;
inline constexpr int ID_MODE_CMYK = 32918;
inline constexpr int ID_MODE_GRAYSCALE = 32919;
inline constexpr int ID_ZOOM_IN = 32933;
inline constexpr int ID_ZOOM_OUT = 32934;
inline constexpr int ID_ACTUAL_SIZE = 33839;

// Strings of the commands.
inline constexpr int STR_DELETE_ALL_QUESTION = 3011;
inline constexpr const char* MSG_DELETE_ALL_QUESTION =
    "Operations\nDelete All?\nWarning, you are about to delete all the lenses and operations of this "
    "picture.\nDelete\tCancel\t";
inline constexpr int STR_MENU_UNDO = 32937;
inline constexpr int STR_MENU_REDO = 32938;
inline constexpr int STR_MENU_DELETE = 5325;
inline constexpr int STR_MENU_DELETE_ALL = 5326;
inline constexpr const char* MENU_TEXT_DELETE = "D&elete\tDel";
inline constexpr const char* MENU_TEXT_DELETE_ALL = "D&elete All\tDel";

// The ruler hook's change codes.
inline constexpr std::uint32_t NOTICE_RESOLUTION = 0x52455363;  // 'RESc'
inline constexpr std::uint32_t NOTICE_RULER = 0x52554C63;       // 'RULc'
inline constexpr std::uint32_t NOTICE_UNIT = 0x554E4963;        // 'UNIc'
// The frame's ruler bars, toggled in this order by the hook.
inline constexpr int BAR_VERTICAL_RULER = 352;
inline constexpr int BAR_HORIZONTAL_RULER = 350;

// The zoom factor GetZoom answers without an edit window.
inline constexpr int NO_ZOOM_FACTOR = 127;

// The search-text operation's side the Find/Replace update asks: whether a
// picture holds texts, through its selection's graphics (in_selection) or
// through the whole picture. Null: no texts anywhere.
class SearchTextService {
public:
    virtual ~SearchTextService() = default;
    virtual bool hasTexts(PICTURE* picture, bool in_selection) = 0;
};
void setSearchTextService(SearchTextService* service);
SearchTextService* searchTextService();
// The program's answer, through the text search op (SEARCH_TEXT_OP): the
// first text of the selection or of the picture, when the picture is the
// session's current one.
SearchTextService* textSearchOverEngine();

// What the commands ask of the windows around the document. The application
// installs one for the process (setDocumentCommandSurroundings); each answer
// below is what the document does without one.
class DocumentCommandSurroundings {
public:
    virtual ~DocumentCommandSurroundings() = default;

    // ----- Main frame
    // A source image is being edited in a window of its own.
    virtual bool SourceEditing() { return false; }
    // The main frame's active child frame exists but is hidden.
    virtual bool ActiveChildHidden() { return false; }
    // The lens-completion check (ask: ask the user first); true: go on.
    // Plain: the tool manager's current op completes its construction
    // (asking with string 3033).
    virtual bool CompleteLensInProgress(bool ask);
    // The Operation List palette's tree emptied.
    virtual void ClearOpListTree() {}
    // The second picture the last cross-window move changed (null: none).
    // Plain: the session's linked picture.
    virtual PICTURE* LinkedPicture();

    // ----- The document's first view
    // One zoom step in (+1) or out (-1); plain: the edit window's zoom level
    // one step along the ladder of the zoom factors.
    virtual void ZoomStep(CVitrelDoc* document, int direction);
    // The zoom ratio 1 (actual size).
    virtual void ActualSize(CVitrelDoc* document);
    // After Center Selection: the source-image editing window follows the
    // selected lens.
    virtual void RefreshSourceEdit(CVitrelDoc* document) { (void)document; }
    // The first view shows its rulers.
    virtual bool RulersShown(CVitrelDoc* document) {
        (void)document;
        return false;
    }
    // The child frame's ruler bar: a new scale for the resolution, the
    // application's ruler kind ("RulerID"), its measurement unit ("Unit").
    virtual void RulerRecomputeScale(CVitrelDoc* document) { (void)document; }
    virtual void RulerTakeKind(CVitrelDoc* document) { (void)document; }
    virtual void RulerTakeUnit(CVitrelDoc* document) { (void)document; }
    // The child frame's control bar id shown or hidden (OnBarCheck).
    virtual void ToggleBar(CVitrelDoc* document, int bar) {
        (void)document;
        (void)bar;
    }
};
// null: the plain answers.
void setDocumentCommandSurroundings(DocumentCommandSurroundings* surroundings);
DocumentCommandSurroundings& documentCommandSurroundings();

// The zoom factor of a zoom level (L + 1 for L >= 0, L - 1 below) and the
// zoom index of a level (15 -> 4, 7 -> 3, 3 -> 2, 1 -> 1, 0 -> 0, -1 -> -1,
// -3 -> -2, -7 -> -3, -15 -> -4, any other level -> 8).
int zoomFactorOfLevel(std::int32_t level) noexcept;
std::int16_t zoomIndexOfLevel(std::int32_t level) noexcept;

}  // namespace app::document
