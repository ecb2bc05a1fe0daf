#include "app/application/vitrel_app.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QProcess>
#include <QSessionManager>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/automation/back_door.h"
#include "app/application/batch_append.h"
#include "app/dialogs/avi_compressor_dlg.h"
#include "app/dialogs/color_setup_dlgs.h"
#include "app/dialogs/compute_dlg.h"
#include "app/dialogs/file_dialog_with_preview.h"
#include "app/dialogs/general_prefs_dlg.h"
#include "app/dialogs/measurements_dlg.h"
#include "app/dialogs/file_format_prompts_dlg.h"
#include "app/application/picture_view_host.h"
#include "app/document/document_services.h"
#include "app/document/foreign_docs.h"
#include "app/document/native_doc.h"
#include "app/document/picture_doc.h"
#include "app/application/document_command_host.h"
#include "app/effect_dialogs/effect_windows.h"
#include "app/application/view_surroundings_host.h"
#include "app/frame/child_frame.h"
#include "app/frame/rulers.h"
#include "app/frame/main_frame.h"
#include "app/frame/unbuilt_commands.h"
#include "app/lenses/lens_editor.h"
#include "engine/libraries/media/media_library_service.h"
#include "engine/pixels/color/color.h"
#include "moviemaker/entry/client_exports.h"
#include "moviemaker/frame/zephyra_frame.h"
#include "platform/ui/message_map.h"
#include "app/palettes/tools_palette.h"
#include "app/application/pane_holder_link.h"
#include "app/dialogs/define_text_dlg.h"
#include "app/dialogs/units_dlg.h"
#include "app/document/document_commands.h"
#include "app/view/view_print.h"
#include "app/view/vitrel_view.h"
#include "app/automation/automation_bus.h"
#include "app/shell/desktop_clipboard.h"
#include "app/shell/message_services.h"
#include "app/shell/progress_qt.h"
#include "engine/effects/plug_ins/plug_in_effect_manager.h"
#include "engine/paint/border_interp.h"
#include "engine/paint/brush_box.h"
#include "engine/text/search_text_op.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/text/text_ops.h"
#include "engine/foundation/core/file_kinds.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "dsmedia/plover/plover_frame_source.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_startup.h"
#include "platform/profile.h"
#include "platform/single_instance.h"
#include "platform/ui/documents.h"

namespace app::application {

namespace {

CVitrelApp* the_app = nullptr;
std::string the_last_opened_file;

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Field 1 of a template's strings (its document name).
std::string documentNameOf(const char* strings) {
    std::string text(strings);
    const std::size_t first = text.find('\n');
    if (first == std::string::npos) return std::string();
    const std::size_t second = text.find('\n', first + 1);
    return text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

const char* stringText(int id) {
    switch (id) {
    case 0:
    case STR_VTL:
        return "VTL";
    case STR_IMPORT_IMAGE:
        return "Import Image";
    default:
        return "";
    }
}

app::document::CVitrelDoc* pictureDocOf(platform::ui::Document* document) {
    return dynamic_cast<app::document::CVitrelDoc*>(document);
}

}  // namespace

const std::vector<int>& templateOrder() {
    static const std::vector<int> order = {159, 129, 132, 130, 170, 131, 133, 134, 135,
                                           136, 161, 137, 138, 139, 140, 141, 142, 166};
    return order;
}

CVitrelApp* theApp() { return the_app; }

const std::string& CVitrelApp::lastOpenedFileName() { return the_last_opened_file; }

// What the hand-off queue's words do, and the document services' main
// window calls.
class CVitrelApp::Actions : public HandOffActions, public app::document::MainFrameCalls {
public:
    explicit Actions(CVitrelApp* app) : app_(app) {}

    void activateFromPresentation() override {
        app::document::applicationFlags().activated_from_presentation = true;
        app_->OnFileNew();
    }
    void showUnreadable(const std::string& word) override {
        QWidget* parent = app_->main_frame_.data();
        if (app_->unreadable_box_) {
            app_->unreadable_box_(parent, word);
            return;
        }
        QMessageBox box(QMessageBox::Information, QString::fromLatin1(FILE_CANNOT_BE_READ),
                        QString::fromStdString(word), QMessageBox::Ok, parent);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    }
    void openPicture(const std::string& path) override {
        app::document::applicationFlags().opening_named_file = true;
        app_->OpenPictureFile(path, FALSE);
    }

    // The frame's document lists know documents by their file names.
    void documentRenamed(app::document::CVitrelDoc* document, const std::string& path) override {
        if (app_->main_frame_) {
            app_->main_frame_->DocumentRenamed(document, std::filesystem::path(path).filename().string());
        }
    }
    void documentClosed(const std::string& picture_name) override {
        if (app_->main_frame_) app_->main_frame_->DocumentClosed(picture_name);
    }
    void refreshKeyframes(bool update) override {
        if (!app_->main_frame_) return;
        app_->main_frame_->forgetKeyframeBred();
        app_->main_frame_->RefreshKeyframes(update);
    }
    void addRecentFile(const std::string& path) override {
        auto& list = app_->recent_files_;
        list.erase(std::remove(list.begin(), list.end(), path), list.end());
        list.insert(list.begin(), path);
        if (list.size() > RECENT_FILE_COUNT) list.resize(RECENT_FILE_COUNT);
    }
    bool viewGeometry(app::document::MainWindowGeometry* geometry) override {
        app::frame::CMainFrame* frame = app_->main_frame_.data();
        if (!frame) return false;
        const QWidget* client = frame->mdiArea() ? static_cast<QWidget*>(frame->mdiArea()) : frame;
        geometry->client_width = client->width();
        geometry->client_height = client->height();
        geometry->window_height = frame->frameGeometry().height();
        geometry->caption_button = 18;
        return true;
    }
    bool hasMenu() override { return app_->main_frame_ && app_->main_frame_->currentMenuId() != 0; }

private:
    CVitrelApp* app_;
};

CVitrelApp::CVitrelApp(int argc, char** argv)
    : actions_(std::make_unique<Actions>(this)), hand_off_(actions_.get()) {
    for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
    for (const std::string& argument : arguments_) {
        if (!platform::isCommandSwitch(argument)) files_.push_back(argument);
        // Started by an automation client (the bus's activation or an
        // embedding request).
        std::string word = argument.size() > 1 ? argument.substr(1) : std::string();
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((argument[0] == '-' || argument[0] == '/') && (word == "automation" || word == "embedding"))
            automation_start_ = true;
    }
    // The editor's own road without the movie maker (the whole-program
    // tests' setting).
    if (const char* answer = std::getenv("GLIMMORA_START_ANSWER"); answer && std::string(answer) == "editor")
        editor_start_ = true;
    program_folder_ = QCoreApplication::applicationDirPath().toStdString();
    the_app = this;
}

CVitrelApp::~CVitrelApp() {
    if (started_) ExitInstance();
    if (the_app == this) the_app = nullptr;
}

std::string CVitrelApp::handOffFile() const {
    return instance_folder_.empty() ? std::string() : instance_folder_ + "/" + platform::HAND_OFF_FILE_NAME;
}

std::string CVitrelApp::socketPath() const {
    return instance_folder_.empty() ? std::string() : instance_folder_ + "/" + FRAME_SOCKET_NAME;
}

bool CVitrelApp::holdsInstanceLock() const { return lock_ && lock_->held(); }

bool CVitrelApp::isListening() const { return server_ && server_->isListening(); }

bool CVitrelApp::CheckSingleInstance() {
    instance_folder_ = platform::instanceFolder();
    // Without a private folder the program runs alone, unguarded.
    if (instance_folder_.empty()) return true;
    {
        // A running program's main frame answers its socket: the files go
        // there and this start ends.
        std::error_code error;
        const std::string working_folder = std::filesystem::current_path(error).string();
        if (!error && sendToRunningProgram(socketPath(), arguments_, working_folder) == HandOffSend::Sent)
            return false;
    }
    lock_ = std::make_unique<platform::InstanceLock>();
    const std::string lock_path = instance_folder_ + "/" + platform::INSTANCE_LOCK_NAME;
    switch (lock_->acquire(lock_path)) {
    case platform::InstanceLock::Result::Acquired:
        return true;
    case platform::InstanceLock::Result::HeldElsewhere:
        lock_.reset();
        HandOffToFirstInstance(nullptr);
        return false;
    case platform::InstanceLock::Result::Failed:
        break;
    }
    lock_.reset();
    return true;
}

void CVitrelApp::HandOffToFirstInstance(QWidget* window) {
    if (!arguments_.empty()) platform::writeHandOffFile(handOffFile(), arguments_);
    if (window) {
        window->showNormal();
        window->raise();
        window->activateWindow();
    }
}

bool CVitrelApp::InitInstance() {
    started_ = true;
    // 1. The optional resource file beside the program.
    const std::string resource = program_folder_ + "/" + RESOURCE_FILE_NAME;
    if (std::filesystem::exists(resource)) resource_file_ = resource;
    // 2. One running program.
    if (!CheckSingleInstance()) return false;
    // 3. Help.
    help_folder_ = program_folder_ + "/help/";
    // 4. Profile, host-service object, templates.
    profile_ = std::make_unique<platform::IniProfile>();
    recent_files_.clear();
    for (int i = 1; i <= static_cast<int>(RECENT_FILE_COUNT); ++i) {
        const std::string path = profile_->readString("Recent File List", "File" + std::to_string(i), "");
        if (!path.empty()) recent_files_.push_back(path);
    }
    back_door_ = std::make_unique<CBackDoor>();
    OpenBackDoor(back_door_.get());
    documents_ = std::make_unique<platform::ui::DocumentManager>();
    // The movie maker's template comes before the pictures' own.
    new_template_ = automation_start_ || editor_start_ ? nullptr : CreateClientDocTemplate();
    if (new_template_) {
        documents_->addTemplate(std::unique_ptr<platform::ui::DocumentTemplate>(new_template_));
        ZephyraFrameHost host;
        host.profile = profile_.get();
        host.application = this;
        // The movie maker's frame closes the program through its main frame.
        host.close_program = [this] {
            if (main_frame_) main_frame_->close();
        };
        SetZephyraFrameHost(std::move(host));
    }
    const auto& entries = app::document::documentTemplateEntries();
    for (int resource_id : templateOrder()) {
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [resource_id](const auto& e) { return e.resource == resource_id; });
        if (it == entries.end()) continue;
        platform::ui::DocumentTemplate* made = documents_->addTemplate(app::document::makeDocumentTemplate(*it));
        made->setReady([this](platform::ui::Document& document) { openWindow(document); });
        picture_templates_.push_back(made);
        template_names_.push_back(documentNameOf(it->strings));
    }
    // 5. The start choice: a file named opens the interrupted project, with
    //    no question; otherwise the start dialog.
    bool open_interrupted = false;
    if (new_template_) {
        if (!files_.empty()) {
            open_interrupted = true;
        } else {
            const int answer = RunClientSplashDialog(0);
            if (answer == CLIENT_START_QUIT) return false;
            open_interrupted = answer == CLIENT_START_REOPEN;
        }
    }
    // 6. The session and its services.
    installShellStrings();
    message_service_ = std::make_unique<MessageBoxService>();
    message_prompt_ = std::make_unique<MessageBoxPrompt>();
    progress_ui_ = std::make_unique<QtProgressUi>();
    SessionConfig config;
    std::vector<const char*> argv{"glimmora"};
    for (const std::string& a : arguments_) argv.push_back(a.c_str());
    config.argc = static_cast<int>(argv.size());
    config.argv = argv.data();
    SessionServices services;
    services.profile = profile_.get();
    services.messages = message_service_.get();
    services.progress = &progress_ui_->service();
    media_libraries_ = std::make_unique<SESSION_MEDIA_LIBRARIES>();
    services.media = media_libraries_.get();
    services.apps_writer = [this](platform::Profile& profile) {
        saveAppSettings(profile, settings_);
        for (std::size_t i = 0; i < RECENT_FILE_COUNT; ++i) {
            profile.writeString("Recent File List", "File" + std::to_string(i + 1),
                                i < recent_files_.size() ? recent_files_[i] : std::string());
        }
    };
    // The filter plug-in host and the text tool's ops are the session's
    // parts, made on first use; the border interpreter is made with the
    // session.
    registerPlugInEffectManagerPart();
    registerTextOpParts();
    registerTextSearchPart();
    registerLibraryParts();
    registerBorderInterpPart();
    registerBrushBoxPart();
    if (createSession(config, services, &session_) != STATUS_OK || !session_) {
        session_ = nullptr;
        return false;
    }
    installSessionServices();
    // 7. The main frame.
    if (!handOffFile().empty()) ::unlink(handOffFile().c_str());
    hand_off_.setFile(handOffFile());
    if (!createMainFrame()) return false;
    LoadAppSettings();
    if (placement_.show_command == WindowPlacement::SHOW_MAXIMIZED) start_maximized_ = true;
    placement_.show_command = WindowPlacement::SHOW_HIDDEN;
    main_frame_->hide();
    endCommandIfEngineFailedQuietly();
    startListening();
    startAutomation();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { onApplicationStateChanged(); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        bool interacting = false;
        const bool go_on = CommitData([&manager, &interacting] { return interacting = manager.allowsInteraction(); });
        if (!go_on) manager.cancel();
        // The interaction granted ends here.
        if (interacting) manager.release();
    });
    // 8. The shell command (the stand-in movie maker: the editor shown, then
    //    the files named opened); an automation start leaves the editor
    //    hidden for its client.
    if (automation_start_) return true;
    if (new_template_) {
        // The movie maker's frame shows the project; the editor stays
        // hidden until the movie maker shows it.
        const std::string interrupted = interruptedProjectPath();
        if (open_interrupted && std::filesystem::exists(interrupted)) {
            if (OpenDocumentFile(interrupted)) return true;
        }
        OnFileNew();
        if (!GetClientFrmPtr() || !GetClientFrmPtr()->isVisible()) return false;
        return true;
    }
    ShowEditor(TRUE);
    for (const std::string& file : files_) {
        app::document::applicationFlags().opening_named_file = true;
        OpenPictureFile(file, FALSE);
    }
    return true;
}

void CVitrelApp::startAutomation() {
    automation_ = std::make_unique<app::automation::CAutomationBus>();
    if (!automation_->start()) {
        automation_.reset();
        return;
    }
    automation_->setLastObjectGone([this] {
        // The program a client started ends with its last object, unless a
        // client showed it.
        if (automation_start_ && automation_ && !automation_->madeVisible() && main_frame_ &&
            !main_frame_->isVisible())
            QCoreApplication::exit(0);
    });
    if (main_frame_) {
        main_frame_->setAutomationEvent([this](int kind, int value, const std::string& path) {
            if (automation_) automation_->fireLibraryFile(kind, value, path);
        });
    }
}

void CVitrelApp::endCommandIfEngineFailedQuietly() {
    try {
        endCommandIfEngineFailed();
    } catch (const platform::ui::UserException&) {
    }
}

void CVitrelApp::installSessionServices() {
    installMessageServices(session_, message_service_.get(), message_prompt_.get());
    app::shell::installDesktopClipboard(session_);
    session_->setProgressService(&progress_ui_->service());
    // The AVI writer's choice of another compressor: the Save As AVI dialog.
    static CAviCompressorChooser avi_chooser;
    session_->setAviCompressorChooser(&avi_chooser);
    // The colour pair starts as the Tools palette's squares show it: black
    // on white (a transform's uncovered corners, an erase to the
    // background, take the background colour).
    {
        RGB_COLOR fore, back;
        fore.setRGB(0.0f, 0.0f, 0.0f);
        back.setRGB(1.0f, 1.0f, 1.0f);
        session_->setForegroundColor(&fore);
        session_->setBackgroundColor(&back);
    }
    SESSION* session = session_;
    progress_ui_->setOperationNames([session](BRED_OP* op) {
        const char* name = session->viewOpName(op);
        return std::string(name ? name : "");
    });
    app::document::setPictureFileRoad(app::document::dispatchFileRoad());
    app::document::setMainFrameCalls(actions_.get());
    file_opener_ = std::make_unique<DISPATCH_FILE_OPENER>();
    session_->setPictureFileOpener(file_opener_.get());
    // Movies are read as frames through the frame reader library.
    static dsmedia::plover::PloverFrameSource movie_frames;
    session_->setMovieFrameSource(&movie_frames);
    file_prompts_ = std::make_unique<CFileFormatPromptsDlg>();
    file_prompts_->Install();
    save_option_dialogs_ = std::make_unique<CSaveOptionDialogs>();
    save_option_dialogs_->Install();
    // The recorded effect dialogs show their windows (effect_windows.h);
    // the shared effect dialog and its subclasses are windows themselves.
    app::effect_dialogs::installEffectWindows();
    // The text tool's dialog, and the Find/Replace state through the text
    // search op.
    text_dialog_ = std::make_unique<DefineTextRunner>();
    setTextDialogService(text_dialog_.get());
    app::document::setSearchTextService(app::document::textSearchOverEngine());
    session_->setNewBredService(this);
    // Operations taken out of their lenses leave the Operation List too.
    session_->setLensEditorService(&app::lenses::CLensEditor::instance());
    session_->setMainWindowRepaint([this] {
        if (main_frame_) main_frame_->update();
    });
    session_->setMainClientArea([this](std::int32_t* width, std::int32_t* height) {
        *width = *height = 0;
        if (!main_frame_) return;
        const QWidget* client = main_frame_->mdiArea() ? static_cast<QWidget*>(main_frame_->mdiArea())
                                                       : static_cast<QWidget*>(main_frame_.data());
        *width = client->width();
        *height = client->height();
    });
}

bool CVitrelApp::createMainFrame() {
    app::frame::registerFrameResources();
    auto* frame = new app::frame::CMainFrame(session_);
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    frame->setProfile(profile_.get());
    frame->setDocumentManager(documents_.get());
    frame->setFilesDropped([this](const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            app::document::applicationFlags().opening_named_file = true;
            OpenDocumentFile(path);
        }
    });
    frame->router().setApplication(this);
    if (view_factory_) {
        frame->setViewFactory(view_factory_);
    } else {
        frame->setViewFactory([](platform::ui::Document& document) -> platform::ui::View* {
            auto* picture_doc = pictureDocOf(&document);
            return picture_doc ? new PictureViewHost(picture_doc) : nullptr;
        });
    }
    // The editor shows menu 6344 when the movie maker brings its template
    // and the user enters the editor from its effects gallery; started on
    // its own it is the full editor of menu 359.
    if (!frame->create(new_template_ ? app::frame::MENU_FRAME : app::frame::MENU_EDITOR)) {
        delete frame;
        return false;
    }
    main_frame_ = frame;
    installDocumentCommandHost(frame);
    installViewSurroundings(frame);
    frame->setPalettesValue(&settings_.palettes);
    connectPalettes(frame);
    // The palettes and pages that have no window yet are greyed.
    app::frame::greyUnbuiltCommands(*frame);
    // Editing a global source image opens its window through File New, puts
    // the Operation List and Keyframe windows away while it lasts and has the
    // lens editor rebuild the Operation List when it ends.
    app::frame::CMainFrame::SourceEditCalls source_edit;
    source_edit.file_new = [this] { OnFileNew(); };
    source_edit.show_hide_palettes = [frame](bool) { frame->ShowHidePalettes(); };
    source_edit.rebuild_operation_list = [] {
        platform::ui::runAbsorbingUserException([] { app::lenses::CLensEditor::instance().FillOperationTree(true); });
    };
    source_edit.current_tool = [this] { return tools_palette_ ? tools_palette_->GetCurrentTool() : 0; };
    frame->setSourceEditCalls(std::move(source_edit));
    // Without the movie maker's frame its commands act on the editor's.
    if (!new_template_) SetClientFrame(frame);
    message_service_->setParent(frame);
    if (text_dialog_) text_dialog_->setParent(frame);
    progress_ui_->setMainWindow(frame);
    addCommands();
    return true;
}

void CVitrelApp::openWindow(platform::ui::Document& document) {
    if (!main_frame_) return;
    app::frame::CChildFrame* child = main_frame_->openChildFrame(document);
    if (!child) return;
    main_frame_->AddDocumentWindow(&document, true);
    auto* host = dynamic_cast<PictureViewHost*>(child->view());
    app::view::CVitrelView* view = host ? host->pictureView() : nullptr;
    app::document::CVitrelDoc* doc = pictureDocOf(&document);
    if (doc && doc->m_pPicture && (doc->m_nInitialWidth <= 0 || doc->m_nInitialHeight <= 0)) {
        doc->ComputeInitialFrameSize();
    }
    if (view) {
        view->OnInitialUpdate();
        view->OnActivateView(true);
    }
}

void CVitrelApp::startListening() {
    if (instance_folder_.empty() || !holdsInstanceLock()) return;
    // A later start's files join the hand-off queue; the queue is handled
    // and the frame comes forward once the socket's handler is through.
    server_ = new HandOffServer(
        [this](std::vector<std::string> paths) {
            hand_off_.enqueue(std::move(paths));
            QMetaObject::invokeMethod(this, [this] { onHandOffMessage(); }, Qt::QueuedConnection);
        },
        this);
    // A socket left by a program that ended without closing it is replaced:
    // the lock says no program listens on it now.
    if (!server_->listen(socketPath())) {
        delete server_;
        server_ = nullptr;
        return;
    }
    // The socket lives as long as the frame.
    connect(main_frame_.data(), &QObject::destroyed, this, [this] { stopListening(); });
}

void CVitrelApp::stopListening() {
    if (!server_) return;
    server_->close();
    delete server_;
    server_ = nullptr;
}

void CVitrelApp::onHandOffMessage() {
    if (!main_frame_) return;
    hand_off_.processQueue();
    // The frame comes forward: out of its minimized state, raised and made
    // the active window (a frame the user hid stays hidden).
    if (!main_frame_ || main_frame_->isHidden()) return;
    if (main_frame_->isMinimized()) main_frame_->setWindowState(main_frame_->windowState() & ~Qt::WindowMinimized);
    main_frame_->raise();
    main_frame_->activateWindow();
}

void CVitrelApp::onApplicationStateChanged() {
    if (main_frame_) hand_off_.onActivateApp();
}

int CVitrelApp::ExitInstance() {
    if (!started_) return 0;
    started_ = false;
    delete static_cast<CBackDoor*>(CloseBackDoor());
    back_door_.release();
    if (main_frame_) main_frame_->setAutomationEvent(nullptr);
    automation_.reset();
    stopListening();
    disconnectPalettes();
    // The frame first: its windows' views let go of their documents'
    // pictures; then the documents.
    if (main_frame_) {
        // A frame still open closes as the user would close it (its
        // placement is written then), without the save questions: the
        // event loop is over and no answer could keep the program running.
        if (main_frame_->isVisible()) main_frame_->closeWithoutQuestions();
        SetClientFrame(nullptr);
        if (progress_ui_) progress_ui_->setMainWindow(nullptr);
        if (message_service_) message_service_->setParent(nullptr);
        delete main_frame_.data();
    }
    if (documents_) documents_->closeAll(true);
    // The movie maker's frame went with its project.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (new_template_) SetZephyraFrameHost({});
    documents_.reset();
    new_template_ = nullptr;
    picture_templates_.clear();
    template_names_.clear();
    if (session_) {
        session_->setNewBredService(nullptr);
        session_->setLensEditorService(nullptr);
        session_->setMainWindowRepaint(nullptr);
        session_->setMainClientArea(nullptr);
        session_->setPictureFileOpener(nullptr);
        session_->setMovieFrameSource(nullptr);
        if (file_prompts_) file_prompts_->Uninstall();
        if (save_option_dialogs_) save_option_dialogs_->Uninstall();
        app::effect_dialogs::installEffectWindows(false);
        if (textDialogService() == text_dialog_.get()) setTextDialogService(nullptr);
        if (app::document::searchTextService() == app::document::textSearchOverEngine())
            app::document::setSearchTextService(nullptr);
        delete session_;
        session_ = nullptr;
        endCommandIfEngineFailedQuietly();
    }
    app::document::setMainFrameCalls(nullptr);
    app::document::setPictureFileRoad(nullptr);
    file_opener_.reset();
    file_prompts_.reset();
    save_option_dialogs_.reset();
    text_dialog_.reset();
    progress_ui_.reset();
    message_prompt_.reset();
    message_service_.reset();
    profile_.reset();
    lock_.reset();
    hand_off_.clear();
    return 0;
}

// ----- Services

platform::ui::Document* CVitrelApp::OpenDocumentFile(const std::string& path) {
    the_last_opened_file = path;
    if (!documents_) return nullptr;
    platform::ui::DocumentTemplate* chosen = documents_->templateFor(path);
    // A name no template claims is read as a foreign file of any kind.
    if (!chosen && !picture_templates_.empty()) chosen = picture_templates_.front();
    // The movie maker's frame is the main window while its project opens:
    // the messages of the opening stand over it.
    const bool project = chosen && chosen == new_template_;
    QWidget* client = project ? GetClientFrmPtr() : nullptr;
    if (client && message_service_) message_service_->setParent(client);
    platform::ui::Document* document = documents_->openDocument(path, chosen);
    if (project && message_service_) message_service_->setParent(main_frame_.data());
    endCommandIfEngineFailedQuietly();
    DestroyClientSplashDlg();
    return document;
}

std::string CVitrelApp::interruptedProjectPath() const {
    const std::string data = platform::xdgDataHome();
    return (data.empty() ? std::string(".") : data + "/" + platform::PROGRAM_FOLDER_NAME) + "/" + GetInterruptedFileName();
}

void CVitrelApp::OpenPictureFile(const std::string& path, Boolean apply_overlay) {
    platform::ui::Document* document = OpenDocumentFile(path);
    if (!document || !main_frame_) return;
    app::document::CVitrelDoc* doc = pictureDocOf(document);
    if (apply_overlay && doc && doc->m_pPicture && !doc->m_pPicture->hasOverlayLayer()) {
        doc->m_pPicture->setOverlay(TRUE);
        endCommandIfEngineFailedQuietly();
    }
    placeChildFrame();
}

void CVitrelApp::placeChildFrame() {
    if (!main_frame_) return;
    if (main_frame_->isFullScreen()) main_frame_->leaveFullScreen(main_frame_->activeChildFrame());
    avoidToolsPalette();
}

platform::ui::Document* CVitrelApp::OpenWindowOnPicture(PICTURE* picture) {
    if (!documents_ || !picture) return nullptr;
    platform::ui::DocumentTemplate* native = FindTemplateByName(STR_VTL);
    if (!native) return nullptr;
    app::document::applicationFlags().no_recent_files = true;
    platform::ui::Document* document = documents_->openDocument(PICTURE_CACHE::filePathOf(picture), native);
    if (auto* vtl = dynamic_cast<app::document::CVtlDoc*>(document)) {
        vtl->PasteOnOpen();
        vtl->SetUntitledTitle();
    }
    app::document::applicationFlags().no_recent_files = false;
    return document;
}

void CVitrelApp::openNewBred(PICTURE* picture) { OpenWindowOnPicture(picture); }

bool CVitrelApp::CommitData(const std::function<bool()>& allows_interaction) {
    if (!documents_) return true;
    bool modified = false;
    for (const auto& document : documents_->documents()) {
        auto* picture_doc = pictureDocOf(document.get());
        if (picture_doc ? picture_doc->HasUnsavedChanges() : document->isModified()) modified = true;
    }
    if (!modified) return true;
    // The session manager lets one program at a time talk to the user.
    if (!allows_interaction || !allows_interaction()) return true;
    if (!documents_->saveAllModified()) return false;
    for (const auto& document : documents_->documents()) {
        if (auto* picture_doc = pictureDocOf(document.get())) picture_doc->MarkSaved();
        else document->setModified(false);
    }
    return true;
}

void CVitrelApp::NewImportImageDocument() {
    if (!documents_) return;
    app::document::applicationFlags().no_recent_files = false;
    platform::ui::DocumentTemplate* import = FindTemplateByName(STR_IMPORT_IMAGE);
    if (!import) return;
    platform::ui::Document* document = documents_->newDocument(import);
    endCommandIfEngineFailedQuietly();
    if (!document) return;
    if (auto* doc = pictureDocOf(document)) doc->UpdateTitle();
    placeChildFrame();
    app::document::applicationFlags().activated_from_presentation = false;
}

void CVitrelApp::NewNativePicture(int width, int height) {
    platform::ui::DocumentTemplate* saved = new_template_;
    new_template_ = FindTemplateByName(0);
    app::document::setNewPictureSize(width, height);
    OnFileNew();
    new_template_ = saved;
}

platform::ui::DocumentTemplate* CVitrelApp::FindTemplateByName(int string_id) const {
    if (!documents_) return nullptr;
    const std::string wanted = lower(stringText(string_id));
    for (std::size_t i = 0; i < picture_templates_.size() && i < template_names_.size(); ++i) {
        if (lower(template_names_[i]) == wanted) return picture_templates_[i];
    }
    return nullptr;
}

void CVitrelApp::BroadcastToDocuments(std::int32_t change_code) {
    if (!documents_) return;
    // In template order, then in the order each template's documents came.
    for (const auto& document_template : documents_->templates()) {
        for (const auto& document : documents_->documents()) {
            if (document->documentTemplate() == document_template.get()) {
                // A picture document's rulers take the change; every
                // document's views are repainted.
                if (auto* picture_document = dynamic_cast<app::document::CVitrelDoc*>(document.get()))
                    picture_document->OnChangeNotice(static_cast<std::uint32_t>(change_code));
                document->updateAllViews(nullptr, static_cast<std::intptr_t>(change_code));
            }
        }
    }
}

namespace {
int the_chosen_image_filter = 0;

// The Qt filter of a picture template ("JPEG Files (*.JPG *.JPE)"); empty
// for a template without extensions.
std::string templateFilter(int resource) {
    const auto& entries = app::document::documentTemplateEntries();
    const auto it =
        std::find_if(entries.begin(), entries.end(), [resource](const auto& e) { return e.resource == resource; });
    if (it == entries.end()) return std::string();
    const auto made = app::document::makeDocumentTemplate(*it);
    std::string patterns;
    for (const std::string& extension : made->extensions()) {
        std::string upper = extension;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        patterns += (patterns.empty() ? "*." : " *.") + upper;
    }
    if (patterns.empty()) return std::string();
    return made->name().substr(0, made->name().find(" (")) + " (" + patterns + ")";
}
}  // namespace

int CVitrelApp::chosenImageFilter() { return the_chosen_image_filter; }

std::vector<std::string> CVitrelApp::imageFileFilters() {
    std::vector<std::string> filters;
    filters.emplace_back(
        "All Images (*.VTL *.TIF *.BMP *.GIF *.JPG *.PCT *.PDD *.PSD *.PCD *.SCT *.SCW *.TGA *.RAW *.SUN *.MPG *.AVI "
        "*.ASF *.MOV *.MPE *.MPEG *.QT *.PNG)");
    // The formats' own filters, in the dialog's order; PICT (134) is left out.
    static const int ORDER[] = {129, 130, 131, 132, 133, 135, 136, 137, 138, 139, 140, 141, 142, 161, 170};
    for (int resource : ORDER) {
        const std::string filter = templateFilter(resource);
        if (!filter.empty()) filters.push_back(filter);
    }
    filters.emplace_back("All Files (*)");
    return filters;
}

Boolean CVitrelApp::PromptForImageFile(const std::string& title, std::string* file_name) {
    QStringList filters;
    for (const std::string& filter : imageFileFilters()) filters << QString::fromStdString(filter);
    // The program's own dialog (extensions in either case) with the preview.
    app::dialogs::FileDialogWithPreview dialog(main_frame_.data(), QString::fromStdString(title),
                                               QString::fromStdString(*file_name));
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.front());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return FALSE;
    *file_name = dialog.selectedFiles().front().toStdString();
    the_chosen_image_filter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return TRUE;
}

void CVitrelApp::ShowEditor(Boolean show) {
    app::frame::CMainFrame* frame = main_frame_.data();
    if (!frame) return;
    if (show) {
        if (start_maximized_) {
            placement_.show_command = WindowPlacement::SHOW_MAXIMIZED;
            start_maximized_ = false;
        }
        if (placement_.right > placement_.left && placement_.bottom > placement_.top) {
            frame->setGeometry(placement_.left, placement_.top, placement_.right - placement_.left,
                               placement_.bottom - placement_.top);
        }
        if (placement_.show_command == WindowPlacement::SHOW_MAXIMIZED) frame->showMaximized();
        else frame->showNormal();
        frame->ensurePalette(app::frame::PaletteKind::OperationList);
        frame->ShowPalettesForMode(true);
        frame->raise();
        frame->activateWindow();
        frame->update();
        PICTURE* current = nullptr;
        if (session_) session_->viewCurrentPicture(&current);
        if (current) current->revertToCurrent(TRUE);
    } else {
        const QRect normal = frame->normalGeometry();
        placement_.left = normal.left();
        placement_.top = normal.top();
        placement_.right = normal.left() + normal.width();
        placement_.bottom = normal.top() + normal.height();
        placement_.show_command =
            frame->isMaximized() ? WindowPlacement::SHOW_MAXIMIZED : WindowPlacement::SHOW_NORMAL;
        frame->hide();
        frame->clearOperationList();
        frame->recordPaletteState();
        frame->ShowPalettesForMode(false);
    }
    endCommandIfEngineFailedQuietly();
}

std::int32_t CVitrelApp::LoadAppSettings() {
    if (main_frame_) {
        const QRect normal = main_frame_->normalGeometry();
        placement_.left = normal.left();
        placement_.top = normal.top();
        placement_.right = normal.left() + normal.width();
        placement_.bottom = normal.top() + normal.height();
        placement_.show_command =
            main_frame_->isMaximized() ? WindowPlacement::SHOW_MAXIMIZED : WindowPlacement::SHOW_NORMAL;
    }
    if (!profile_) return settings_.palettes;
    const std::int32_t palettes = loadAppSettings(*profile_, &settings_, &placement_);
    // New picture windows' rulers and every units dialog start with the
    // settings' style and unit.
    app::frame::setRulerDefaults(settings_.ruler_id, settings_.unit);
    CUnitsDlg::SetProgramUnit(settings_.unit);
    return palettes;
}

void CVitrelApp::SaveAppSettings() {
    if (profile_) saveAppSettings(*profile_, settings_);
}

std::int32_t CVitrelApp::GetDialogAttributes() {
    return profile_ ? profile_->readInt("GlimmoraDlg", "QVXDlgAttribs", 24) : 24;
}

void CVitrelApp::SetDialogAttributes(std::int32_t attributes) {
    if (profile_) profile_->writeInt("GlimmoraDlg", "QVXDlgAttribs", attributes);
}

// ----- Commands

void CVitrelApp::addCommands() {
    addCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    addCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    addCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    addCommand(ID_APP_EXIT, [this] { OnAppExit(); });
    addCommand(ID_HELP_INDEX, [this] { WinHelp(0, 11); });
    addCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
    addCommandRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](int id) { OnOpenRecentFile(id); });
    // Page Setup without a picture window: the program's printer set up.
    addCommand(ID_FILE_PAGE_SETUP, [this] {
        QPageSetupDialog setup(&app::view::applicationPrinter(), main_frame_.data());
        setup.exec();
    });
    addCommand(ID_COMPUTE, [] {
        CComputeDlg dialog;
        dialog.DoModal();
    });
    addCommand(ID_PREFS_GENERAL, [this] {
        CGeneralPrefsDlg dialog(main_frame_.data());
        dialog.DoModal();
    });
    addCommand(ID_PREFS_MEASUREMENTS, [this] {
        CMeasurementsDlg dialog(main_frame_.data());
        dialog.DoModal();
        dialog.RestoreGrid();
    });
    addCommand(ID_MONITOR_SETUP, [this] {
        CMonitorSetupDlg dialog(main_frame_.data());
        dialog.DoModal();
    });
    addCommand(ID_PRINTER_SETUP, [this] {
        CPrinterSetupDlg dialog(main_frame_.data());
        dialog.DoModal();
    });
    addCommand(ID_BATCH, [] {
        BATCH_APPEND batch;
        batch.run();
    });
    addCommandStates();
    // The batch dialogs arrive with their
    // subsystems: until then their commands are greyed.
    app::frame::greyUnbuiltCommands(*this);
}

void CVitrelApp::OnFileNew() {
    // A picture waiting to be opened (a mask scene, a source image being
    // edited) opens in a window of the program's own picture kind.
    platform::ui::DocumentTemplate* made_by =
        app::document::pendingSourcePicture() ? FindTemplateByName(0) : new_template_;
    if (!made_by || !documents_) return;
    documents_->newDocument(made_by);
    endCommandIfEngineFailedQuietly();
    DestroyClientSplashDlg();
}

std::vector<std::string> CVitrelApp::openFileFilters() {
    std::vector<std::string> filters;
    filters.push_back(imageFileFilters().front());
    // Each picture template's own filter, in the templates' order.
    for (int resource : templateOrder()) {
        const std::string filter = templateFilter(resource);
        if (!filter.empty()) filters.push_back(filter);
    }
    filters.emplace_back("All Files (*)");
    return filters;
}

bool CVitrelApp::isOpenableFileName(const std::string& path) const {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string suffix = lower(std::filesystem::path(name).extension().string());
    if (suffix.size() < 2) return false;
    // The kind table's extensions (the operation-list file is a lens file,
    // not a picture) and those the templates add (".JPE", ".PCT").
    const std::int16_t kind = fileKindFromName(name.c_str());
    constexpr std::int16_t OPERATION_LIST_KIND = 18;
    if (kind != 0 && kind != OPERATION_LIST_KIND) return true;
    if (documents_ && documents_->templateFor(name)) return true;
    // The long spellings the kind table's four characters miss: the reader
    // that recognises the file by its bytes takes them.
    return suffix == ".jpeg" || suffix == ".tiff";
}

void CVitrelApp::OnFileOpen() {
    SetIsOpenedViaClientMenu(1);
    if (!documents_ || documents_->templates().empty()) return;
    if (new_template_) {
        // The movie maker's Open Project: its projects only.
        QFileDialog dialog(GetClientFrmPtr(), QStringLiteral("Open Project"));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("Zephyra Projects (*.zqy)")});
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        const std::string path = dialog.selectedFiles().front().toStdString();
        if (new_template_->matches(path)) OpenDocumentFile(path);
        return;
    }
    QStringList filters;
    for (const std::string& filter : openFileFilters()) filters << QString::fromStdString(filter);
    QFileDialog dialog(main_frame_.data(), QStringLiteral("Open"));
    // The program's own dialog: the same everywhere, and extensions match in
    // either case.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.front());
    // The folder of the last open.
    const std::string folder = profile_ ? profile_->readString(APPS_SECTION, OPEN_FOLDER_KEY, "") : std::string();
    if (!folder.empty() && std::filesystem::is_directory(folder)) dialog.setDirectory(QString::fromStdString(folder));
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return;
    if (profile_) {
        const std::string opened_in = std::filesystem::path(chosen.front().toStdString()).parent_path().string();
        profile_->writeString(APPS_SECTION, OPEN_FOLDER_KEY, opened_in);
    }
    for (const QString& file : chosen) {
        const std::string path = file.toStdString();
        if (isOpenableFileName(path)) {
            OpenDocumentFile(path);
            continue;
        }
        // A kind no reader is known for: said, not tried.
        if (session_) {
            if (MessageService* service = session_->viewMessageService())
                service->showMessage(app::document::documentString(app::document::STR_UNSUPPORTED_FILE));
        }
    }
}

void CVitrelApp::OnAppAbout() {
    const int version = profile_ ? profile_->readInt(APPS_SECTION, "Version", 2) : 2;
    const std::string user = profile_ ? profile_->readString("General", "UserName", "") : std::string();
    const std::string company = profile_ ? profile_->readString("General", "Company", "") : std::string();
    const std::string version_text = "Ver " + std::to_string(version);
    ShowClientAboutDlg(version_text.c_str(), user.c_str(), company.c_str());
}

void CVitrelApp::OnAppExit() { QuitFromClient(); }

bool CVitrelApp::OnOpenRecentFile(int id) {
    const std::size_t index = static_cast<std::size_t>(id - ID_FILE_MRU_FIRST);
    if (index >= recent_files_.size()) return false;
    const std::string path = recent_files_[index];
    if (!std::filesystem::exists(path)) {
        if (session_) {
            // Information icon, system modal.
            session_->showFormattedMessage(STR_FILE_NOT_FOUND, path.c_str(), "", 0x1040);
            endCommandIfEngineFailedQuietly();
        }
        return false;
    }
    app::document::applicationFlags().opening_named_file = true;
    platform::ui::Document* document = OpenDocumentFile(path);
    app::document::applicationFlags().opening_named_file = false;
    return document != nullptr;
}

void CVitrelApp::WinHelp(std::uint32_t data, std::uint32_t command) {
    const bool contents = (data == 0 && command == 11) || (data == 131200 && command == 1);
    const std::string page = help_folder_ + (contents ? std::string("index.html") : std::to_string(data) + ".html");
    QProcess::startDetached(QStringLiteral("xdg-open"),
                            {QUrl::fromLocalFile(QString::fromStdString(page)).toString()});
}

}  // namespace app::application
