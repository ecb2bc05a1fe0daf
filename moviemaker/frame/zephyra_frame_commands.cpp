// CZephyraFrame's commands that reach outside the project: Add My Music,
// Send Movie, Quick Tour, and the browser starter LinkToZephyraNet.
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileDialog>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "moviemaker/entry/client_exports.h"
#include "moviemaker/entry/zephyra_module.h"
#include "moviemaker/frame/zephyra_frame.h"
#include "moviemaker/media/kestrels_user.h"
#include "moviemaker/media/send_movie_job.h"
#include "moviemaker/pages/effect_view.h"
#include "moviemaker/pages/render_view.h"
#include "moviemaker/records/host_services.h"
#include "platform/ui/message_box.h"

// Puts the movie maker's work with the world outside the project behind one set of frame commands:
// copying music in, re-encoding and delivering a movie through a library loaded at run time, and
// starting the browser. The two file commands build a dialog filter from the preferences' formats
// and pass the chosen paths to AddMusicFiles or SendMovieFile, which also work without a dialog.
// Target folders come from the host's function table and are empty when it gives no answer. Music
// and browser problems reach the user through frameMessage, while sending simply returns when it
// cannot go on.
extern char** environ;

namespace {

constexpr int IDS_MUSIC_EXTENSION = 604;
constexpr int IDS_ALL_FILES_FILTER = 613;
constexpr int IDS_NOT_A_SOUND = 1006;
constexpr int IDS_NO_BROWSER = 1009;
constexpr int IDS_MUSIC_NOT_COPIED = 1067;

// Returns the global host record only when its function table is there too, so callers need one
// null check before they look at a slot.
HOST_SERVICES* host() {
    return g_pBackDoor != nullptr && g_pBackDoor->table != nullptr ? g_pBackDoor : nullptr;
}

// Calls one text-returning slot of the host table, chosen by member pointer, so that folders of
// different sizes share the same checks. No host, an unset slot or a negative result all give an
// empty string, which callers treat as "no folder".
std::string hostFolder(HostGetTextFn HOST_SERVICE_TABLE::*slot, std::size_t size) {
    HOST_SERVICES* h = host();
    if (h == nullptr || h->table->*slot == nullptr) return {};
    std::string buffer(size, '\0');
    if ((h->table->*slot)(h, buffer.data(), static_cast<std::int32_t>(size)) < 0) return {};
    // Cuts the buffer at the first NUL. A std::string keeps a NUL after its last character, so
    // strlen stops there even if the host filled the whole buffer.
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

std::string upper(std::string s) {
    // The cast to unsigned char matters for UTF-8 names: toupper is undefined for negative values
    // other than EOF.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

QString text(int id) { return QString::fromUtf8(ZephyraString(id)); }

void frameMessage(const QString& message) {
    ZephyraResources scope;
    platform::ui::messageBox(message, platform::ui::MessageButtons::Ok, QStringLiteral("ZEPHYRA!"));
}

// "name|patterns|name|patterns||" as the dialog's filters: each name with
// its patterns, space-separated, in parentheses at its end (where the
// dialog reads them); the name shown without them.
QStringList dialogFilters(const std::string& filter) {
    QStringList out;
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    // Walks the pieces in pairs. "A|*.a||" splits into "A", "*.a", "" and "", so the first pair is
    // taken and the empty name at index 2 ends the loop.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out;
}

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies from into folder under its own name: written beside the target
// under a temporary name and renamed over it. Empty on success, else why.
std::string copyInto(const std::string& from, const std::string& folder) {
    namespace fs = std::filesystem;
    const std::string target = folder + fileNameOf(from);
    // The temporary file lies in the target folder so that the rename stays within one file system
    // and replaces the target in one step. The process id keeps two running programs from sharing
    // a temporary name. The folder must already end in a slash.
    const std::string temporary = folder + ".adding-" + std::to_string(::getpid()) + "-" + fileNameOf(from);
    std::error_code error;
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(temporary, target, error);
    if (!error) return {};
    // The clean-up uses its own error code so that the reason for the failed copy or rename
    // survives for the tests below.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    if (error == std::errc::no_space_on_device) return "the disk is full";
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
        error == std::errc::read_only_file_system)
        return "no permission to write in " + folder;
    return error.message();
}

}  // namespace

// For "wav" and "mp3" this gives "All Music Files (*.WAV,*.MP3)|*.WAV;*.MP3|", then "WAV Files
// (*.WAV)|*.wav|" and the same for MP3, with the all-files string from the resources last. The
// first "*." of the pattern list is added when the pieces are joined, which is why the loop leaves
// it out.
std::string ZephyraMusicFilter(const std::vector<std::string>& formats) {
    std::string all = "All Music Files (*.", list;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        all += (i ? ",*." : "") + upper(formats[i]);
        list += (i ? ";*." : "") + upper(formats[i]);
    }
    std::string filter = all + ")|*." + list + "|";
    for (const std::string& f : formats) filter += upper(f) + " Files (*." + upper(f) + ")|*." + f + "|";
    return filter + ZephyraString(IDS_ALL_FILES_FILTER);
}

// For "asf" and "avi" the result is "ASF Files(*.asf)|*.asf|AVI Files(*.avi)|*.avi|All
// Movies|*.asf;*.avi||". The closing double bar is the end mark dialogFilters stops at.
std::string ZephyraMovieFilter(const std::vector<std::string>& formats) {
    std::string filter, patterns;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        filter += upper(formats[i]) + " Files(*." + formats[i] + ")|*." + formats[i] + "|";
        patterns += (i ? ";*." : "*.") + formats[i];
    }
    return filter + "All Movies|" + patterns + "||";
}

// Looks only at what follows the last dot, so "a.b.WAV" counts as a sound and a name without a dot
// does not. The list is fixed here and does not follow the preferences' sound formats that fill
// the dialog's filter.
bool IsZephyraSoundFile(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = lower(path.substr(dot + 1));
    for (const char* ok : {"wav", "mp3", "au", "aiff", "snd", "avi"})
        if (ext == ok) return true;
    return false;
}

void CZephyraFrame::AddMusicFiles(const QStringList& files) {
    const std::string clips = hostFolder(&HOST_SERVICE_TABLE::GetSoundClipDir, 256);
    if (clips.empty()) return;
    std::string folder = clips;
    if (folder.back() != '/') folder += '/';
    folder += "Background Music/";
    std::error_code ignored;
    // A failure here is not reported by itself: each copy into the missing folder then fails and
    // appears with its reason in the closing message.
    std::filesystem::create_directories(folder, ignored);
    QStringList failed;
    for (const QString& file : files) {
        const std::string path = file.toStdString();
        if (!IsZephyraSoundFile(path)) {
            frameMessage(text(IDS_NOT_A_SOUND).arg(file));
            continue;
        }
        const std::string why = copyInto(path, folder);
        if (!why.empty()) {
            failed << QString::fromStdString(fileNameOf(path) + ": " + why);
            continue;
        }
        // The file is offered only after its copy succeeded, and by the copy's path, not the
        // source's. Without an effect page the cast gives null and the copy just stays in the
        // folder.
        if (auto* page = dynamic_cast<CEffectView*>(GetView(CEffectView::PAGE_INDEX)))
            page->AddMusicFile(folder + fileNameOf(path));
    }
    if (!failed.isEmpty()) frameMessage(text(IDS_MUSIC_NOT_COPIED).arg(failed.join(QLatin1Char('\n'))));
}

void CZephyraFrame::OnFileAddMusic() {
    QFileDialog dialog(this, QStringLiteral("Add My Music"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QString::fromUtf8(ZephyraString(IDS_MUSIC_EXTENSION)));
    dialog.setNameFilters(dialogFilters(ZephyraMusicFilter(preferences_.soundFormats)));
    if (dialog.exec() != QDialog::Accepted) return;
    AddMusicFiles(dialog.selectedFiles());
}

void CZephyraFrame::OnFileSendMovie() {
    QFileDialog dialog(this, QStringLiteral("Send Movie"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(dialogFilters(ZephyraMovieFilter(preferences_.movieFormats)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    SendMovieFile(dialog.selectedFiles().front().toStdString());
}

void CZephyraFrame::SendMovieFile(const std::string& movie) {
    // The library is loaded before any other work, so a missing one costs nothing. Every later
    // return has to close it again.
    void* library = dlopen(CRenderView::deliverLibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    using MovieFn = int (*)(const char*, int, const char*, int, const char*, QWidget*, int (*)(void*), void*);
    using SelectFn = int (*)(const char*, double, int*, int*, int*, int*, double*, int*, int*);
    using CallbackFn = IRenderCallback* (*)();
    auto deliver = reinterpret_cast<MovieFn>(dlsym(library, "ZPDeliverMovie"));
    auto select = reinterpret_cast<SelectFn>(dlsym(library, "ZPDeliverSelectMethod"));
    auto callback = reinterpret_cast<CallbackFn>(dlsym(library, "ZPDeliverGetRenderCallback"));
    // The job needs the library's render callback: without it the library
    // counts as missing.
    if (deliver == nullptr || select == nullptr || callback == nullptr) {
        dlclose(library);
        return;
    }
    std::string folder = hostFolder(&HOST_SERVICE_TABLE::GetExportImageDir, 260);
    if (folder.empty()) {
        // Without a folder from the host, "Export Image" under the work folder takes its place.
        const std::string work = moviemaker::zephyraWorkFolder();
        if (!work.empty()) folder = work + "/Export Image";
    }
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        if (folder.back() != '/') folder += '/';
    }
    std::string title = fileNameOf(movie);
    // "trip.day1.avi" becomes "trip", giving "ZP_trip.asf", or "ZP_trip-2.asf" if the first name
    // is taken.
    if (const std::size_t dot = title.find('.'); dot != std::string::npos) title.resize(dot);
    // Never over a file that is there already.
    std::string name = "ZP_" + title + ".asf";
    for (int n = 2; std::filesystem::exists(folder + name); ++n)
        name = "ZP_" + title + "-" + std::to_string(n) + ".asf";
    const std::string temp_path = folder + name;
    moviemaker::CKestrelsUser kestrels;
    std::int32_t width = 0, height = 0;
    float rate = 0.0f, duration = 0.0f;
    kestrels.GetVideoInfo(movie, &width, &height, &rate, &duration);
    // The source's size and frame rate are the starting values. The select call receives pointers
    // to them and may change them, and the job's output is set from what they hold afterwards.
    int method = 0, out_width = width, out_height = height, bit_rate = 0, sample_rate = 0, channels = 1;
    double frame_rate = rate;
    if (select(name.c_str(), duration, &method, &out_width, &out_height, &bit_rate, &frame_rate, &sample_rate,
               &channels) == 0) {
        dlclose(library);
        return;
    }
    {
        // The inner block ends the job before the temporary file is removed and the library
        // closed. The job holds a callback that came from that library, and deliver gets the job's
        // address, so it must outlive that call but not the library.
        moviemaker::CSendMovieJob job;
        job.SetSource(movie, duration);
        job.SetOutput(temp_path, out_width, out_height, bit_rate, frame_rate, sample_rate, channels);
        job.SetCallback(callback());
        deliver(temp_path.c_str(), method, preferences_.webHost.c_str(), preferences_.webPort,
                preferences_.webPageUri.c_str(), this, &SendMovieConvertCallback, &job);
    }
    std::error_code ignored;
    std::filesystem::remove(temp_path, ignored);
    dlclose(library);
}

std::string CZephyraFrame::QuickTourAddress() const {
    // An empty address stands for "no tour": OnHelpQuickTour then does nothing.
    return preferences_.webHost.empty() ? std::string() : "http://" + preferences_.webHost + "/QuickTour/";
}

void CZephyraFrame::OnHelpQuickTour() {
    const std::string address = QuickTourAddress();
    if (!address.empty()) LinkToZephyraNet(address.c_str());
}

extern "C" void LinkToZephyraNet(const char* address) {
    // xdg-open with the address as its one argument; no shell in between.
    char program[] = "xdg-open";
    // A null address becomes an empty argument. The string is a named local because argv points
    // into its buffer.
    std::string arg = address != nullptr ? address : "";
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid = 0;
    bool opened = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) == 0;
    if (opened) {
        // xdg-open hands the address to the browser and ends; one that takes
        // longer is left to run.
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        pid_t done = 0;
        // Polls every 10 milliseconds for at most ten seconds. If time runs out, done is still 0,
        // the exit status is not looked at and the start counts as a success.
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A child killed by a signal or ending with a non-zero code counts as no browser, just
        // like a failed spawn.
        if (done == pid) opened = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!opened) frameMessage(text(IDS_NO_BROWSER));
}
