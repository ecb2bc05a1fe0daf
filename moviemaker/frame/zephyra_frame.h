// CZephyraFrame, the movie maker's frame (the window a user sees from the
// start on; the editor's main frame stays hidden), and CViewManager, its
// client: the three wizard pages side by side, one shown at a time.
//
//  1. Made by the movie maker's single-document template for its first
//     document and kept for every later one; it goes when the document
//     closes for good. Construction asks the host for language 9, 1.
//  2. Create (the window's creation, steps in order): GetClientFrmPtr
//     answers this frame; the window takes menu 4191 of the library; its
//     style has a caption, a system menu, a sizing border and a minimise
//     box but no maximise box; SetFramePlacement; the wait cursor; the work
//     folder (the folder of the interrupted project, the program's data
//     folder); the client: the view manager and the pages gallery (0),
//     effects (1), render (2), page n the manager's child of control id
//     0xE900 + n. False when the client cannot be made.
//  3. SetFramePlacement (screen): on a screen below 620 pixels high the
//     caption goes and the frame stands at (-3, -3); otherwise at
//     ((W - 800) / 2, (H - 620) / 2). The client below the menu is
//     820 x 640.
//  4. Page moves (CViewManager): previousPage becomes currentPage first;
//     forward n past page 2 stops at 2, back n below 0 stops at 0, a page
//     outside 0..2 is clamped, each of these without a layout; otherwise
//     the pages are laid out: the current page takes the client, the
//     others are 0 wide; the page left gets OnActivatePage(false, ...)
//     before the moves, the page shown OnActivatePage(true, ...) after.
//     Back and to a page tell the gallery it is shown again when page 0
//     ends current (OnActivatePage(true) already does).
//  5. Menu 4191: Open Project (only while page 0 is shown) and Exit and
//     About go to the program's commands; Save and Save As are the
//     document's; Preference runs the preference sheet; Zephyra Help the
//     program's help road; Add My Music, Send Movie and Quick Tour below.
//  7. Add My Music: the chosen files with a sound extension (wav, mp3, au,
//     aiff, snd, avi, any case) are copied under their own names into the
//     host's sound-clip folder + "/Background Music/" (made when missing,
//     a file of that name replaced; each copy written under a temporary
//     name and renamed) and offered on the effect page; another extension
//     shows 1006 for its file; the copies that failed are named in one
//     message (1067) with the reason.
//  8. Send Movie: the chosen movie re-encoded as "ZP_<name up to its first
//     dot>.asf" in the export-image folder (never over a file there: "-2",
//     "-3"... added) and handed to libzpdeliver.so; a missing library or
//     export (ZPDeliverMovie, ZPDeliverSelectMethod,
//     ZPDeliverGetRenderCallback) or a cancelled method ends it silently.
//     The temporary file is deleted after.
//  9. Quick Tour: "http://<WebHost>/QuickTour/" through LinkToZephyraNet;
//     greyed without a WebHost.
//  6. Closing (the close box, Exit, QuitFromClient), in order: the current
//     page's CanClose (false: nothing more); the host's source-image slots
//     1 and 2 cleared; page 1's CleanUp; the preferences written; the
//     program's main window asked to close (it closes every document,
//     which saves the project to the interrupted-project file and takes
//     this frame with it). The frame's own close is never run.
//
// GUI thread only.
#pragma once

#include <QCursor>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "moviemaker/document/zephyra_doc.h"
#include "moviemaker/pages/zephyra_view.h"
#include "moviemaker/preferences/zephyra_preferences.h"
#include "platform/ui/command_routing.h"

using moviemaker::CZephyraDoc;

namespace platform {
class Profile;
}
namespace platform::ui {
class SingleDocumentTemplate;
}

inline constexpr int IDR_ZEPHYRA_FRAME_MENU = 4191;
inline constexpr int IDC_ZEPHYRA_WAIT = 4160;
inline constexpr int ZEPHYRA_FIRST_PAGE_ID = 0xE900;
inline constexpr int ZEPHYRA_PAGE_COUNT = 3;
inline constexpr int ZEPHYRA_CLIENT_WIDTH = 820;
inline constexpr int ZEPHYRA_CLIENT_HEIGHT = 640;

// The frame's commands.
inline constexpr int ID_ZEPHYRA_OPEN = 57601;
inline constexpr int ID_ZEPHYRA_SAVE = 57603;
inline constexpr int ID_ZEPHYRA_SAVE_AS = 57604;
inline constexpr int ID_ZEPHYRA_ADD_MUSIC = 32775;
inline constexpr int ID_ZEPHYRA_SEND_MOVIE = 32781;
inline constexpr int ID_ZEPHYRA_PREFERENCE = 32780;
inline constexpr int ID_ZEPHYRA_EXIT = 32922;
inline constexpr int ID_ZEPHYRA_HELP = 57667;
inline constexpr int ID_ZEPHYRA_QUICK_TOUR = 32779;
inline constexpr int ID_ZEPHYRA_ABOUT = 57664;

// What the frame reaches of the program (set by the program before the
// first document, ClientHost in client_exports.h).
struct ZephyraFrameHost {
    platform::Profile* profile = nullptr;
    // The program's commands (open, exit, about, help).
    platform::ui::CommandTarget* application = nullptr;
    // Closes the program's main window (6, step 5).
    std::function<void()> close_program;
    // Makes page index (null: the movie maker's own pages).
    std::function<CZephyraView*(int index)> make_page;
};

class CViewManager : public QWidget {
public:
    explicit CViewManager(QWidget* parent = nullptr);

    int pageCount() const noexcept { return pageCount_; }
    int currentPage() const noexcept { return currentPage_; }
    int previousPage() const noexcept { return previousPage_; }
    // The layouts done so far (tests see the moves that do none).
    int layoutCount() const noexcept { return layouts_; }

    // Adds page as the next page (its control id 0xE900 + n), visible.
    void AddPage(CZephyraView* page);
    CZephyraView* GetPage(int index) const;
    void MoveForward(int n);
    void MoveBack(int n);
    void MoveTo(int n);
    void RecalcLayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int pageCount_ = 0;
    int currentPage_ = 0;
    int previousPage_ = -1;
    int layouts_ = 0;
    std::vector<QPointer<CZephyraView>> pages_;
};

class CZephyraFrame : public QMainWindow,
                      public platform::ui::CommandTarget,
                      public IZephyraPageSite,
                      public moviemaker::IProjectFrame {
public:
    explicit CZephyraFrame(ZephyraFrameHost host = {});
    ~CZephyraFrame() override;

    // 2: false when the client could not be made.
    bool Create();
    // 3, on the given screen rectangle (the primary screen's without one).
    void SetFramePlacement();
    void SetFramePlacement(const QRect& screen);

    // Attaches document to the pages (the frame's document from then on).
    void SetDocument(CZephyraDoc* document);
    CZephyraDoc* GetDocument() const { return document_; }

    CViewManager* GetViewManager() const { return manager_; }
    CZephyraView* GetView(int n) const { return manager_ ? manager_->GetPage(n) : nullptr; }
    void RollToNextPage() { RollForward(1); }
    void RollForward(int n);
    void RollToPrevPage() { RollBack(1); }
    void RollBack(int n);
    void SetToPage(int n);
    // The save dialog of a movie's name (ASF or AVI); OK turns to page 2.
    void GotoThirdPage();
    // 6: false when the current page kept the program.
    bool OnClose();
    void OnExit() { OnClose(); }
    // 7 to 9; AddMusicFiles and SendMovieFile are the commands after their
    // file dialogs.
    void OnFileAddMusic();
    void AddMusicFiles(const QStringList& files);
    void OnFileSendMovie();
    void SendMovieFile(const std::string& movie);
    void OnHelpQuickTour();
    std::string QuickTourAddress() const;
    platform::ui::CommandRouter& router() { return router_; }

    // The getters of the movie maker's state.
    std::string GetCurrentWorkDirectory() const override { return workFolder_; }
    double GetStillDuration() const override;
    moviemaker::ZephyraPreferences& Preferences() { return preferences_; }
    int GetMovieFormatCount() const { return static_cast<int>(preferences_.movieFormats.size()); }
    int GetStillFormatCount() const { return static_cast<int>(preferences_.stillFormats.size()); }
    int GetSoundFormatCount() const { return static_cast<int>(preferences_.soundFormats.size()); }
    int GetOutputFormatCount() const { return static_cast<int>(preferences_.outputFormats.size()); }
    const std::vector<std::string>& GetMovieFormats() const { return preferences_.movieFormats; }
    const std::vector<std::string>& GetStillFormats() const { return preferences_.stillFormats; }
    const std::vector<std::string>& GetSoundFormats() const { return preferences_.soundFormats; }
    const std::vector<std::string>& GetOutputFormats() const { return preferences_.outputFormats; }
    const QCursor& WaitCursor() const { return waitCursor_; }

    // IZephyraPageSite
    platform::Profile* GetProfile() override { return host_.profile; }
    bool IsShowUsherOn() override;
    void SetWaitThreadCursor() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void addFrameCommands();
    void saveAs();
    ZephyraFrameHost host_;
    platform::ui::CommandRouter router_;
    CViewManager* manager_ = nullptr;
    CZephyraDoc* document_ = nullptr;
    moviemaker::ZephyraPreferences preferences_;
    std::string workFolder_;
    QCursor waitCursor_;
    bool waitCursorSet_ = false;
};

// The file dialogs' filters of Add My Music and Send Movie, in the
// framework's "name|patterns|...|" form.
std::string ZephyraMusicFilter(const std::vector<std::string>& formats);
std::string ZephyraMovieFilter(const std::vector<std::string>& formats);
// True for the six sound extensions of Add My Music, any case.
bool IsZephyraSoundFile(const std::string& path);
// Opens address in the user's browser (xdg-open, the address its one
// argument); 1009 "No internet browser was found." when xdg-open is missing
// or fails.
extern "C" void LinkToZephyraNet(const char* address);

// Registers menu 4191, its keys and the frame's strings in the library's
// module.
void RegisterZephyraFrameResources();

// The movie maker's single-document template (CZephyraDoc in a
// CZephyraFrame): the first document makes the frame (with the host set
// here), later ones reuse it; it goes when its document closes for good.
void SetZephyraFrameHost(ZephyraFrameHost host);
platform::ui::SingleDocumentTemplate* MakeZephyraDocTemplate();
// The template's frame (null before the first document and after the last).
CZephyraFrame* ZephyraTemplateFrame();
// The project's mark of an opening through the menu: the open project's and
// every later one's (the framework reuses its one document, so the mark is
// never reset).
void SetZephyraOpenedViaMenu(int flag);
