// CVitrelApp: the program's application object. InitInstance brings the
// process up in a fixed order, ExitInstance takes it down; between them it
// handles the application's commands and offers the services other parts
// reach through theApp().
//
// Start-up (InitInstance), each failure answering false with nothing shown
// unless said:
//  1. The optional resource file "LclVtlRes.dll" beside the program is
//     noted (nothing in it is read yet).
//  2. Single instance: a running program whose main frame exists answers
//     the local socket "MeridelClass": this start sends it its file
//     arguments (hand_off.h) and ends at once; the running program opens
//     them through its hand-off queue and comes forward. Otherwise (no
//     answer, or the sending broke) the lock file is taken; when another program
//     holds it, the command line goes to the hand-off file "Tem.txt" and
//     this start ends. Without a private folder (or a lock file that cannot
//     be locked) the program runs unguarded.
//  3. The help folder (the program's folder + "help/").
//  4. The profile (the INI profile "Tallowin"/"ZEPHYRA!") and its recent
//     files ("Recent File List", File1 to File8), the host-service object
//     handed to the movie maker, the movie maker's single-document template
//     (".zqy") first, its frame given the profile, this object's commands
//     and the main frame's close; then the eighteen picture templates
//     (templateOrder; a name no template claims opens as "All Files").
//  5. Start choice: with a file named the interrupted project is opened,
//     whatever the file, and nothing is asked; otherwise the start dialog:
//     2 ends start-up, 1 reopens the interrupted project, 0 goes on.
//  6. The session, with the message services, the progress display, the
//     document services, the file opener of source pictures and the
//     application's own services (new windows on pictures, main window
//     repaint and client area, the "Apps" writer). A session that does not
//     start ends start-up (its failure was shown).
//  7. A stale hand-off file is removed; the main frame is made (its failure
//     ends start-up); "Apps" is read; the frame's show command becomes
//     hidden (maximized is remembered for the first ShowEditor); the local
//     socket listens while the frame exists (the files sent there join the
//     hand-off queue); every activation and
//     deactivation of the application reads the hand-off file (hand_off.h).
//  8. The shell command: the interrupted project
//     ($XDG_DATA_HOME/Tallowin/MyMovieProject.zqy) is opened when asked and
//     there, else a new project; either shows the movie maker's frame, the
//     editor's main frame staying hidden (no frame shown ends start-up). A
//     start with -Automation or -Embedding (a client's) skips the start
//     dialog of step 5 and the movie maker's template of step 4 and leaves
//     the editor hidden; the automation factory registers on the session
//     bus after the main frame is made (no bus: one line on standard error,
//     no automation). GLIMMORA_START_ANSWER=editor (the whole-program
//     tests' setting) skips the template and the dialog too, then shows the
//     editor and opens each file named with OpenPictureFile.
//
// Shut-down (ExitInstance): the host-service object taken back, the socket
// closed, the main frame closed (it writes its placement; no save question is
// asked then) and deleted, the documents closed, the session deleted (it
// saves its preferences, "Apps" and the recent files), the lock let go. Runs
// after any InitInstance, whole or failed.
//
// GUI thread only; one object per process.
#pragma once

class SESSION_MEDIA_LIBRARIES;

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/application/app_settings.h"
#include "app/application/hand_off.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/model/session/new_bred_service.h"
#include "platform/ui/command_routing.h"

class PICTURE;
class QWidget;
class SESSION;
class MessageBoxService;
class MessageBoxPrompt;
class QtProgressUi;
class DISPATCH_FILE_OPENER;
class CFileFormatPromptsDlg;
class CSaveOptionDialogs;
class CToolsPaletteDlg;
class CColorsDlg;

namespace platform {
class IniProfile;
class InstanceLock;
}  // namespace platform
class DefineTextRunner;
namespace platform::ui {
class Document;
class DocumentManager;
class DocumentTemplate;
class View;
}  // namespace platform::ui
namespace app::frame {
class CMainFrame;
}
namespace app::view {
class CVitrelView;
}

namespace app::automation {
class CBackDoor;
class CAutomationBus;
}

namespace app::application {

using automation::CBackDoor;
class CPaneHolderLink;

// Command ids of the application.
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 32922;
inline constexpr int ID_HELP_INDEX = 57667;
inline constexpr int ID_FILE_MRU_FIRST = 57616;
inline constexpr int ID_FILE_MRU_LAST = 57631;
inline constexpr int ID_FILE_PAGE_SETUP = 57605;
inline constexpr int ID_COMPUTE = 32913;
inline constexpr int ID_BATCH = 32914;
inline constexpr int ID_PREFS_GENERAL = 32915;
inline constexpr int ID_PREFS_MEASUREMENTS = 32916;
inline constexpr int ID_MONITOR_SETUP = 32920;
inline constexpr int ID_PRINTER_SETUP = 32921;
inline constexpr int ID_GRAYSCALE = 32919;
inline constexpr int ID_RGB_MODE = 32917;

// Strings.
inline constexpr int STR_VTL = 5100;
inline constexpr int STR_IMPORT_IMAGE = 5118;
inline constexpr int STR_FILE_NOT_FOUND = 3040;
inline constexpr const char* FRAME_SOCKET_NAME = "MeridelClass";
inline constexpr const char* RESOURCE_FILE_NAME = "LclVtlRes.dll";
// The profile value ("Apps") of the folder File Open last opened from.
inline constexpr const char* OPEN_FOLDER_KEY = "OpenFolder";

// The document templates' resource numbers in the order they are added.
const std::vector<int>& templateOrder();

class CVitrelApp : public QObject, public platform::ui::CommandTarget, public NewBredService {
public:
    // The command line as main() has it (argv[0] the program).
    CVitrelApp(int argc, char** argv);
    ~CVitrelApp() override;
    CVitrelApp(const CVitrelApp&) = delete;
    CVitrelApp& operator=(const CVitrelApp&) = delete;

    bool InitInstance();
    int ExitInstance();

    // ----- Services
    void OpenPictureFile(const std::string& path, Boolean apply_overlay);
    platform::ui::Document* OpenDocumentFile(const std::string& path);
    platform::ui::Document* OpenWindowOnPicture(PICTURE* picture);
    void NewImportImageDocument();
    void NewNativePicture(int width, int height);
    // The template whose document name (field 1 of its strings) equals the
    // string id's text (0: 5100 "VTL"), any case; null when none.
    platform::ui::DocumentTemplate* FindTemplateByName(int string_id) const;
    // Every document, in template order, hears the change code (its views
    // are updated with it as the hint).
    void BroadcastToDocuments(std::int32_t change_code);
    // The image open dialog: "All Images" first, then each format's filter
    // (no PICT, no EPS) and "All Files"; *file_name is the starting name and
    // the chosen one. TRUE when a file was chosen; the filter chosen is kept
    // (chosenImageFilter, 1 the first).
    Boolean PromptForImageFile(const std::string& title, std::string* file_name);
    static int chosenImageFilter();
    // The filters PromptForImageFile offers, in order (Qt's filter form).
    static std::vector<std::string> imageFileFilters();
    // The filters of File Open: "All Images", each picture template's own
    // filter in the templates' order, "All Files" (Qt's filter form).
    static std::vector<std::string> openFileFilters();
    // True when File Open takes the name: its extension (any case) is a
    // picture kind's, a template's, ".jpeg" or ".tiff".
    bool isOpenableFileName(const std::string& path) const;
    void ShowEditor(Boolean show);
    std::int32_t LoadAppSettings();
    void SaveAppSettings();
    std::int32_t GetDialogAttributes();
    void SetDialogAttributes(std::int32_t attributes);

    // ----- Commands
    void OnFileNew();
    void OnFileOpen();
    void OnAppAbout();
    void OnAppExit();
    bool OnOpenRecentFile(int id);
    // Help for a context id (0: the contents) through xdg-open.
    void WinHelp(std::uint32_t data, std::uint32_t command);

    // The desktop session's logout asks to keep data (the commit data
    // request): true when it may go on. Without a modified document: true,
    // nothing asked. Otherwise, when allows_interaction grants it, every
    // modified document asks whether to save its changes; a Cancel or a
    // failed save answers false (the caller cancels the logout) and leaves
    // every document as it was; once all have answered, the documents the
    // user discarded count as saved, so that the program's end does not ask
    // again. Without interaction: true, nothing changes.
    bool CommitData(const std::function<bool()>& allows_interaction);

    // NewBredService
    void openNewBred(PICTURE* picture) override;

    // ----- State
    SESSION* session() const { return session_; }
    app::frame::CMainFrame* mainFrame() const { return main_frame_.data(); }
    platform::ui::DocumentManager* documentManager() const { return documents_.get(); }
    platform::IniProfile* profile() const { return profile_.get(); }
    AppSettings& settings() { return settings_; }
    const WindowPlacement& placement() const { return placement_; }
    HandOffQueue& handOff() { return hand_off_; }
    const std::vector<std::string>& filesToOpen() const { return files_; }
    // The private folder of the lock, the socket and the hand-off file.
    const std::string& instanceFolder() const { return instance_folder_; }
    std::string handOffFile() const;
    std::string socketPath() const;
    bool holdsInstanceLock() const;
    bool isListening() const;
    bool startMaximized() const { return start_maximized_; }
    // Started with -Automation or -Embedding: no start dialog, no movie
    // maker's template, the editor left hidden for the client.
    bool automationStart() const { return automation_start_; }
    // The automation objects on the session bus (null without a bus).
    app::automation::CAutomationBus* automation() const { return automation_.get(); }
    // The file name last given to OpenDocumentFile.
    static const std::string& lastOpenedFileName();
    // The message box of the hand-off's unreadable words (tests replace it).
    using UnreadableBox = std::function<void(QWidget* parent, const std::string& word)>;
    void setUnreadableBox(UnreadableBox box) { unreadable_box_ = std::move(box); }

    // The view each new child frame shows (null: the image view).
    using ViewFactory = std::function<platform::ui::View*(platform::ui::Document& document)>;
    void setViewFactory(ViewFactory factory) { view_factory_ = std::move(factory); }
    // The recent files, newest first (at most eight).
    static constexpr std::size_t RECENT_FILE_COUNT = 8;
    const std::vector<std::string>& recentFiles() const { return recent_files_; }

    // The first instance's single-instance test (step 2).
    bool CheckSingleInstance();
    void HandOffToFirstInstance(QWidget* window);

private:
    class Actions;
    bool createMainFrame();
    // The work folder's interrupted project (the program's data folder).
    std::string interruptedProjectPath() const;
    // A new document's window: its child frame sized to the document's first
    // size and its view's first update.
    void openWindow(platform::ui::Document& document);
    void installSessionServices();
    void startListening();
    void stopListening();
    // The automation factory on the session bus; without a bus the program
    // runs without automation (one line on standard error).
    void startAutomation();
    // The files a later start sent: the queue handled, the frame forward.
    void onHandOffMessage();
    void onApplicationStateChanged();
    void addCommands();
    // The command states (vitrel_app_states.cpp).
    void addCommandStates();
    // The active child frame's picture view; null when none.
    app::view::CVitrelView* activeImageView() const;
    void placeChildFrame();
    // The error display rule without its user exception.
    static void endCommandIfEngineFailedQuietly();

    std::vector<std::string> arguments_;  // without the program
    std::vector<std::string> files_;      // the arguments that are not switches
    std::string program_folder_;
    std::string help_folder_;
    std::string resource_file_;
    std::string instance_folder_;
    std::unique_ptr<platform::InstanceLock> lock_;
    std::unique_ptr<platform::IniProfile> profile_;
    std::unique_ptr<platform::ui::DocumentManager> documents_;
    std::vector<std::string> template_names_;  // parallel to the manager's templates
    platform::ui::DocumentTemplate* new_template_ = nullptr;
    std::unique_ptr<CBackDoor> back_door_;
    std::unique_ptr<app::automation::CAutomationBus> automation_;
    bool automation_start_ = false;
    // GLIMMORA_START_ANSWER=editor: the editor's own road, no movie maker.
    bool editor_start_ = false;
    // The picture templates, in order (the movie maker's before them).
    std::vector<platform::ui::DocumentTemplate*> picture_templates_;
    SESSION* session_ = nullptr;
    std::unique_ptr<MessageBoxService> message_service_;
    std::unique_ptr<MessageBoxPrompt> message_prompt_;
    std::unique_ptr<QtProgressUi> progress_ui_;
    // The session's media and brush library files.
    std::unique_ptr<SESSION_MEDIA_LIBRARIES> media_libraries_;
    std::unique_ptr<DISPATCH_FILE_OPENER> file_opener_;
    std::unique_ptr<CFileFormatPromptsDlg> file_prompts_;  // the Photo CD and raw questions
    std::unique_ptr<CSaveOptionDialogs> save_option_dialogs_;  // the save's format dialogs
    std::unique_ptr<DefineTextRunner> text_dialog_;  // the text tool's dialog
    QPointer<app::frame::CMainFrame> main_frame_;
    HandOffServer* server_ = nullptr;
    AppSettings settings_;
    WindowPlacement placement_;
    bool start_maximized_ = false;
    bool started_ = false;
    std::unique_ptr<Actions> actions_;
    HandOffQueue hand_off_;
    UnreadableBox unreadable_box_;
    ViewFactory view_factory_;
    std::vector<std::string> recent_files_;

    // ----- The palettes and colour links (vitrel_app_palettes.cpp)
public:
    // The Tools palette and the Colors palette (objects made with the main
    // frame, their windows shown by the frame's commands); null without a
    // frame.
    CToolsPaletteDlg* toolsPalette() const;
    CColorsDlg* colorsPalette() const;
    // Where OpenPictureFile moves a child frame that is not maximized so
    // that a visible Tools palette does not cover it: overlap is the
    // palette's right edge less the left edge of the frame's client area
    // (screen); only 0 < overlap < 130 moves it, to (overlap - 2, 0).
    // avoidToolsPalette applies the rule to the active child frame.
    static constexpr int TOOLS_PALETTE_REACH = 130;
    void avoidToolsPalette();
    // File Close: the active window's document is asked whether it may
    // close (a picture document tells the frame's document lists then);
    // when it may, every window on it closes, and with the last the
    // document.
    static constexpr int ID_FILE_CLOSE = 57602;
    void OnFileClose();

private:
    // Makes the palette objects, gives the frame their windows and the
    // option-pane holder, and links the colours (after the frame is made).
    void connectPalettes(app::frame::CMainFrame* frame);
    // Undoes connectPalettes (before the frame and the session go).
    void disconnectPalettes();
    QPointer<CToolsPaletteDlg> tools_palette_;
    QPointer<CColorsDlg> colors_palette_;
    std::unique_ptr<CPaneHolderLink> pane_link_;
    // ----- end of the palettes
};

// The application object (null outside its life).
CVitrelApp* theApp();

}  // namespace app::application
