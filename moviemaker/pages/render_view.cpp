/*
 * Turns the project into a movie file and plays it. StartRender walks the project's segments into
 * a queue on the GUI thread. At an effect the walk halts while a worker renders that effect to a
 * temporary AVI, and the worker's posted end resumes it. After the last segment another worker
 * builds the movie from the queue. Worker and page share the stage, the stop flag and the current
 * segment, so a worker is joined before the next one starts. The queue outlives a finished build
 * because sending the movie builds it again with other settings.
 */
#include "moviemaker/pages/render_view.h"

#include <dlfcn.h>

#include <QMetaObject>
#include <QPainter>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <regex>
#include <system_error>

#include "moviemaker/controls/media_player.h"
#include "moviemaker/controls/render_controls.h"
#include "moviemaker/controls/state_bitmap_button.h"
#include "moviemaker/document/zephyra_doc.h"
#include "moviemaker/entry/client_exports.h"
#include "moviemaker/entry/zephyra_module.h"
#include "moviemaker/frame/zephyra_frame.h"
#include "moviemaker/media/send_movie_job.h"
#include "moviemaker/preferences/zephyra_preferences.h"
#include "moviemaker/records/host_services.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"

using moviemaker::CRenderSegment;
using moviemaker::CZephyraDoc;

namespace {

// The cast makes the value negative, which is what the "result < 0" and "result >= 0" tests rely
// on. The unsigned constants below are compared with a result cast to unsigned instead.
constexpr std::int32_t PAGE_E_FAIL = static_cast<std::int32_t>(0x80004005u);
// Kestrels' answers the page names (MD2).
constexpr std::uint32_t HR_DISK_FULL = 0x80070070u;
constexpr std::uint32_t HR_DENIED = 0x80070005u;
constexpr std::uint32_t HR_MISSING = 0x80070002u;
constexpr std::uint32_t HR_UNREADABLE = 0x8004022Fu;
constexpr std::uint32_t HR_NO_VIDEO_CODEC = 0xC00D0BC4u;
constexpr std::uint32_t HR_NO_SOUND_CODEC = 0xC00D0BC2u;
// The build's own answer when Kestrels or its editing functions are missing.
constexpr std::int32_t HR_NO_LIBRARY = static_cast<std::int32_t>(0x8007007Eu);

// The page's messages (strings of the library).
constexpr int IDS_STOP_RENDER = 1004;
constexpr int IDS_BUILD_NO_CODEC = 1060;
constexpr int IDS_BUILD_DISK_FULL = 1061;
// The text holds %1, which showBuildFailure replaces with the movie's path. The unreadable and
// failed texts use %1 the same way, for a media path and for the code in hex.
constexpr int IDS_BUILD_DENIED = 1062;
constexpr int IDS_BUILD_UNREADABLE = 1063;
constexpr int IDS_BUILD_NO_LIBRARY = 1064;
constexpr int IDS_BUILD_FAILED = 1065;
// Takes two names: %1 is the effect's file name, %2 the clip's.
constexpr int IDS_EFFECT_CLIP_FAILED = 1066;

constexpr int BACKGROUND = 4072;

// Guards deliverName(). Hold it for every read or write of the name and copy the string out, as
// OnSend does, rather than keep the reference after unlocking.
std::mutex& deliverNameLock() {
    static std::mutex lock;
    return lock;
}
std::string& deliverName() {
    static std::string name = "libzpdeliver.so";
    return name;
}

// Answers null unless both the host object and its table exist, so callers test one pointer before
// using the table. Single entries of the table may still be null and most callers test those
// separately.
HOST_SERVICES* host() {
    return g_pBackDoor != nullptr && g_pBackDoor->table != nullptr ? g_pBackDoor : nullptr;
}

// The index into ids is the state number that buttonFace draws: ids[0] is state 0, ids[3] the
// greyed state 3. The constructor passes the ids to SetUp in this same order.
struct ButtonFaces {
    int control;
    int ids[4];
    int x, y, width, height;
    const char* caption;
};
// The order of the rows is tied to the slots array in the constructor, which assigns buttons by
// index. A row moved or added here needs the same change there.
constexpr ButtonFaces BUTTONS[] = {
    {4009, {4079, 4080, 4133, 4132}, 716, 462, 70, 26, "Back"},
    {4060, {4073, 4074, 4135, 4134}, 317, 488, 166, 26, "Send Movie"},
    {4059, {4075, 4076, 4137, 4136}, 318, 518, 166, 26, "Make Another"},
    {4061, {4222, 4225, 4224, 4223}, 342, 385, 116, 26, "Play"},
    {4062, {4234, 4237, 4236, 4235}, 342, 385, 116, 26, "Stop"},
    {4025, {4156, 4159, 4158, 4157}, 108, 0, 280, 34, "Gallery"},
    {4008, {4148, 4151, 4150, 4149}, 396, 0, 280, 34, "Effects"},
    {4007, {4173, 4176, 4175, 4174}, 713, 540, 70, 26, "Help"},
};

// The state must be 0 to 3, since it indexes fills directly. State 3 also gets a grey frame and
// grey text.
QPixmap buttonFace(int width, int height, const QString& caption, int state) {
    static const QColor fills[4] = {QColor(52, 76, 138), QColor(74, 104, 178), QColor(30, 44, 84),
                                    QColor(90, 90, 96)};
    QPixmap pixmap(width, height);
    pixmap.fill(fills[state]);
    QPainter painter(&pixmap);
    painter.setPen(state == 3 ? QColor(150, 150, 150) : QColor(200, 215, 250));
    painter.drawRect(0, 0, width - 1, height - 1);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(state == 3 ? QColor(150, 150, 150) : QColor(255, 255, 255));
    painter.drawText(QRect(0, 0, width, height), Qt::AlignCenter, caption);
    return pixmap;
}

// The dark rectangle lies a few pixels outside the player and the preview, which both sit at 228,
// 117 with size 348 by 263, so it shows as a frame around them.
QPixmap pageBackground() {
    QPixmap pixmap(CZephyraView::FORM_WIDTH, CZephyraView::FORM_HEIGHT);
    pixmap.fill(QColor(30, 44, 84));
    QPainter painter(&pixmap);
    painter.setPen(QColor(90, 110, 170));
    painter.setBrush(QColor(20, 28, 52));
    painter.drawRect(224, 113, 355, 270);
    return pixmap;
}

// Built once and then shared. The ids must match those the constructor uses when it puts its own
// controls in these places.
const platform::ui::DialogTemplate& renderForm() {
    using platform::ui::ControlKind;
    // Placeholders: each control takes its place in pixels when made.
    static const platform::ui::DialogTemplate form{
        CRenderView::FORM_ID, "", 533, 356,
        {{4000, ControlKind::Frame, "", {152, 72, 232, 162}, 0},
         {4024, ControlKind::Frame, "", {152, 72, 232, 162}, 0},
         {4027, ControlKind::Frame, "", {135, 271, 270, 16}, 0},
         {4028, ControlKind::Text, "", {214, 55, 107, 14}, 0},
         {4020, ControlKind::Icon, "", {230, 257, 60, 10}, 0},
         {4009, ControlKind::Frame, "", {477, 284, 46, 16}, 0},
         {4060, ControlKind::Frame, "", {211, 300, 110, 16}, 0},
         {4059, ControlKind::Frame, "", {212, 318, 110, 16}, 0},
         {4061, ControlKind::Frame, "", {228, 237, 77, 16}, 0},
         {4062, ControlKind::Frame, "", {228, 237, 77, 16}, 0},
         {4025, ControlKind::Frame, "", {72, 0, 186, 21}, 0},
         {4008, ControlKind::Frame, "", {264, 0, 186, 21}, 0},
         {4007, ControlKind::Frame, "", {475, 332, 46, 16}, 0}}};
    return form;
}

// An empty folder stays empty instead of becoming "/", so "no folder" can still be told apart
// later and file names are not aimed at the root.
std::string folderWithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Asks the host first and falls back to "Export Image" under the work folder. A failed host call
// leaves the name empty and so takes the fallback as well. If both give nothing the result is
// empty, and CleanTemporaryFiles then does nothing.
std::string exportImageFolder() {
    std::string folder;
    if (HOST_SERVICES* h = host(); h != nullptr && h->table->GetExportImageDir != nullptr) {
        char buffer[260] = {};
        if (h->table->GetExportImageDir(h, buffer, static_cast<std::int32_t>(sizeof buffer)) >= 0) folder = buffer;
    }
    if (folder.empty()) {
        const std::string work = moviemaker::zephyraWorkFolder();
        if (!work.empty()) folder = work + "/Export Image";
    }
    if (!folder.empty()) {
        std::error_code ignored;
        // Creation errors are dropped, including those for a folder that cannot be made; the path
        // is returned either way.
        std::filesystem::create_directories(folder, ignored);
    }
    return folderWithSlash(folder);
}

QString zephyraText(int id) { return QString::fromUtf8(ZephyraString(id)); }

// The resource scope must live for as long as the box is up, so it is a local of this function
// rather than of the callers.
void showPageMessage(const QString& text) {
    ZephyraResources scope;
    platform::ui::messageBox(text, platform::ui::MessageButtons::Ok, QStringLiteral("ZEPHYRA!"));
}

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// --- the resources ---

void RegisterRenderPageResources() {
    using platform::ui::registerBitmap;
    registerBitmap(BACKGROUND, pageBackground);
    for (const ButtonFaces& button : BUTTONS)
        for (int state = 0; state < 4; ++state)
            registerBitmap(button.ids[state], [&button, state] {
                // The lambda keeps a reference to the table row, which stays valid because BUTTONS
                // has static storage. The state is copied because the loop variable changes.
                return buttonFace(button.width, button.height, QString::fromUtf8(button.caption), state);
            });
}

// The build's callback: Kestrels stops on a negative answer.
class CRenderView::BuildCallback final : public CountedRenderCallback {
public:
    explicit BuildCallback(CRenderView* page) : page_(page) {}
    ~BuildCallback() = default;
    // Differs from CPageRenderCallback, which reports a stop as 1. Here a stop must be negative,
    // or the build would run on after the user asked to stop.
    std::int32_t Progress(float done, float total) override {
        return page_->OnRenderProgress(done, total) == 0 ? RENDER_E_FAIL : RENDER_S_OK;
    }
    // The build's frames are accepted and ignored. Counting them in OnRenderFrame would write them
    // to the host's AVI and disturb the segment's frame count.
    std::int32_t Frame(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        return RENDER_S_OK;
    }
    std::int32_t GetBitsPerPixel(std::int32_t* bits) override {
        *bits = 24;
        return RENDER_S_OK;
    }

private:
    CRenderView* page_;
};

// --- the page ---

std::string CRenderView::deliverLibraryName() {
    std::lock_guard<std::mutex> lock(deliverNameLock());
    return deliverName();
}

void CRenderView::setDeliverLibraryName(const std::string& name) {
    std::lock_guard<std::mutex> lock(deliverNameLock());
    deliverName() = name;
}

// The template's controls are built first, because the player, preview, bar, title and buttons are
// then set up under their ids. The page callback gets its page and 32 bits per pixel only near the
// end, before any render can start.
CRenderView::CRenderView(QWidget* parent)
    : CZephyraView(FORM_ID, parent), build_callback_(std::make_unique<BuildCallback>(this)), self_(this) {
    platform::ui::buildControls(this, renderForm());
    resize(FORM_WIDTH, FORM_HEIGHT);
    ZephyraResources scope;
    background_ = platform::ui::loadBitmap(BACKGROUND);
    player_ = new CMediaPlayer2;
    if (ReplaceControl(this, 4000, player_)) player_->setGeometry(228, 117, 348, 263);
    player_->SetProperty23(false);
    preview_ = new CRenderPreviewCtrl;
    preview_->Create(4024, this, 228, 117, 348, 263);
    preview_->hide();
    bar_ = new CRenderProgressBar;
    bar_->Create(4027, this, 203, 441);
    bar_->hide();
    title_ = new CLabelStatic;
    if (title_->SetUp(4028, this)) title_->setGeometry(322, 90, 161, 23);
    title_->m_TextColor = QColor(255, 255, 255);
    // Same order as BUTTONS: the entry at index i receives the button made from row i.
    CStateBitmapButton** slots[] = {&back_, &send_, &back_two_, &play_, &stop_play_, &gallery_, &effects_, &help_};
    for (std::size_t i = 0; i < std::size(BUTTONS); ++i) {
        const ButtonFaces& b = BUTTONS[i];
        auto* button = new CStateBitmapButton;
        button->SetUp(this, b.control, b.ids[0], b.ids[1], b.ids[2], b.ids[3], b.x, b.y);
        *slots[i] = button;
    }
    back_->setClickHandler([this] { OnBack(); });
    // The effects button does the same as Back, since both go to the previous page.
    effects_->setClickHandler([this] { OnBack(); });
    gallery_->setClickHandler([this] { OnGallery(); });
    back_two_->setClickHandler([this] { OnBackTwo(); });
    play_->setClickHandler([this] { OnPlay(); });
    stop_play_->setClickHandler([this] { OnStopPlaying(); });
    send_->setClickHandler([this] { OnSend(); });
    help_->setClickHandler([] {});
    // Play and Stop occupy the same rectangle, so exactly one of them should be visible; each
    // handler that shows one hides the other.
    stop_play_->Show(false);
    page_callback_.setPage(this);
    page_callback_.setBitsPerPixel(32);
    temp_folder_ = exportImageFolder();
}

// The stop flag is set before the wait so that the worker's next progress call ends its job. Only
// after the join may the queue go, because the worker reads it. The player lets go of its file
// before the temporary files are removed.
CRenderView::~CRenderView() {
    stop_ = true;
    if (!IsPageIdle()) WaitForPageWorker();
    joinWorker();
    if (player_) player_->SetFileName("");
    queue_.clear();
    CleanTemporaryFiles();
}

CZephyraDoc* CRenderView::doc() const { return dynamic_cast<CZephyraDoc*>(document()); }

// Preferences given to the page win over the frame's, and plain defaults serve a page that stands
// in no frame. The result is a reference, so the defaults are static.
const moviemaker::ZephyraPreferences& CRenderView::preferences() const {
    static const moviemaker::ZephyraPreferences defaults;
    if (preferences_ != nullptr) return *preferences_;
    auto* frame = dynamic_cast<CZephyraFrame*>(window());
    return frame != nullptr ? frame->Preferences() : defaults;
}

std::string CRenderView::viewTitle() const { return title_ ? title_->text().toStdString() : std::string(); }

// Removes only regular files whose whole name fits the pattern, such as temp3.bmp or
// temp65538.avi. Copies made for sending begin with "ZP_" and are left alone. The error_code
// overloads keep a file that vanishes or is locked from throwing.
void CRenderView::CleanTemporaryFiles() {
    if (temp_folder_.empty()) return;
    static const std::regex own(R"(temp[0-9]+\.(bmp|avi))");
    std::error_code error;
    for (std::filesystem::directory_iterator it(temp_folder_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (std::regex_match(name, own) && it->is_regular_file(kind)) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

// Swaps the player for the preview and the bar while a render runs, and back again. Back and Play
// are disabled meanwhile; the gallery and effects buttons stay live and go through ConfirmStop.
void CRenderView::goBusy(bool busy) {
    busy_ = busy;
    preview_->setVisible(busy);
    bar_->setVisible(busy);
    if (busy) preview_->raise();
    player_->setVisible(!busy);
    back_->Enable(!busy);
    back_two_->Enable(!busy);
    play_->Enable(!busy);
}

void CRenderView::StartRender(const std::string& movie_path) {
    CZephyraDoc* document = doc();
    if (document == nullptr) return;
    title_->setText(QString::fromStdString(fileNameOf(movie_path)));
    title_->update();
    movie_path_ = movie_path;
    // One step for each effect plus one for the final build: three effects give a bar of four
    // steps.
    total_steps_ = document->CountEffects() + 1;
    effects_done_ = 0;
    frame_rate_ = 0.0;
    document->GetProjectFrameRate(frame_rate_);
    bar_->Reset(total_steps_);
    // No clip has index -1, so the first still is written anew. This matters because the cleanup
    // below deletes the bitmaps of the previous render.
    last_still_ = -1;
    effect_workers_ = 0;
    build_result_ = 0;
    // Asked for before the page turns busy. A project without segments returns here, with the
    // player and the old queue untouched.
    std::unique_ptr<CRenderSegment> first(document->GetFirstSegment());
    if (!first) return;
    player_->SetFileName("");
    play_->Show(true);
    stop_play_->Show(false);
    CleanTemporaryFiles();
    queue_.clear();
    // Both flags are cleared before the first worker starts. A leftover stop would end the new
    // render at its first progress call.
    stop_ = false;
    host_failed_ = false;
    goBusy(true);
    // The size must be known before the walk, which uses it for stills, for new pictures and for
    // the AVI.
    document->GetMovieSize(movie_width_, movie_height_);
    processSegment(std::move(first));
}

// Remembers only the last clip written, which is enough because a clip's segments follow one
// another. Clip 2 becomes temp2.bmp, scaled for the movie's size. The walk and the effect worker
// both call this, but never together, since the walk halts while that worker runs.
std::string CRenderView::stillBmpPath(int clip, const std::string& source) {
    const std::string path = temp_folder_ + "temp" + std::to_string(clip) + ".bmp";
    if (clip != last_still_) {
        kestrels_.WriteStillBmp(source, path, movie_width_, movie_height_);
        last_still_ = clip;
    }
    return path;
}

void CRenderView::processSegment(std::unique_ptr<CRenderSegment> segment) {
    // Plain segments join the queue at once; the walk stops at an effect,
    // whose worker posts its end.
    while (segment) {
        stage_ = STAGE_WALK;
        clip_ = segment->clipIndex;
        slot_ = segment->slot;
        if (segment->IsEffect()) {
            const CEffectRecord* effect = doc()->GetEffect(clip_, slot_);
            // Without an effect record the effect's sounds play at full volume.
            segment->effectSoundVolume = effect != nullptr ? effect->soundVolume : 1.0f;
            picture_name_.clear();
            HOST_SERVICES* h = host();
            const bool made = h != nullptr && h->table->NewPicture != nullptr &&
                              h->table->NewPicture(h, &picture_name_, movie_width_, movie_height_, 0) >= 0;
            std::fputs(made ? "Success NewPicture\n" : "Fail NewPicture\n", stderr);
            // Clip and slot are packed into one number so each effect has its own file: clip 1,
            // slot 2 gives 65538. The names stay distinct while slots are below 65536.
            temp_avi_ = temp_folder_ + "temp" + std::to_string(clip_ * 65536 + slot_) + ".avi";
            apply_library_ = true;
            // Must precede the start of the worker, because OnRenderFrame adds cues and counts
            // frames on current_ from that thread.
            current_ = std::move(segment);
            startWorker(Job::EFFECT_CLIP);
            return;
        }
        // A still is read from its bitmap, a movie from its own file. The original path is kept
        // beside it, and the build takes the sound from there.
        segment->renderPath = segment->kind == CMovieRecord::STILL
                                  ? stillBmpPath(segment->clipIndex, segment->path)
                                  : segment->path;
        // Ownership goes to the queue first; the next segment is then found from the queue's last
        // entry, as the local pointer is now empty.
        queue_.push_back(std::move(segment));
        segment.reset(doc()->GetNextSegment(queue_.back().get()));
    }
    // Reached only when the walk runs out of segments without meeting another effect.
    startBuild();
}

// Goes on after an effect's clip has joined the queue. The caller keeps ownership of the segment
// passed in.
void CRenderView::nextSegment(const CRenderSegment* segment) {
    std::unique_ptr<CRenderSegment> next(doc()->GetNextSegment(segment));
    if (next) {
        processSegment(std::move(next));
        return;
    }
    startBuild();
}

// Copies everything the build needs into build_ before the worker starts. The callback is set each
// time because OnSend puts the delivery library's callback in its place.
void CRenderView::startBuild() {
    const moviemaker::ZephyraPreferences& prefs = preferences();
    build_.path = movie_path_;
    build_.width = movie_width_;
    build_.height = movie_height_;
    build_.bitRate = prefs.bitrate;
    build_.frameRate = frame_rate_;
    build_.sampleRate = prefs.soundBandWidth;
    build_.channels = prefs.soundIsStereo != 0 ? 2 : 1;
    build_.callback = build_callback_.get();
    startWorker(Job::BUILD);
}

// The old thread is joined first, since assigning to a std::thread that is still joinable ends the
// program. The job is stored before the start because the worker reads it at once.
void CRenderView::startWorker(Job job) {
    joinWorker();
    job_ = job;
    if (job == Job::EFFECT_CLIP) ++effect_workers_;
    worker_ = StartPageWorker(this);
}

// The id check keeps a thread from joining itself, which would fail with a deadlock error.
void CRenderView::joinWorker() {
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

// Runs on the worker and hands its end to the GUI thread as a queued call, so page and controls
// are changed only there. The build's path is copied into the call because OnSend may change
// build_ before it is handled.
void CRenderView::DoWorkerTask() {
    const Job job = job_;
    if (job == Job::EFFECT_CLIP) {
        const std::int32_t result = RenderEffectClip();
        QMetaObject::invokeMethod(this, [this, result] { onEffectClipDone(result); }, Qt::QueuedConnection);
    } else if (job == Job::BUILD) {
        const std::int32_t result = BuildMovie();
        job_result_ = result;
        const std::string path = build_.path;
        QMetaObject::invokeMethod(this, [this, result, path] { onMovieBuilt(result, path); }, Qt::QueuedConnection);
    }
}

// Plain function given to the delivery library, with the page as its argument. It runs the build
// described by build_ and answers 0 or the negative result, which DoWorkerTask leaves in
// job_result_.
int CRenderView::ProjectRenderThread(void* page) {
    auto* self = static_cast<CRenderView*>(page);
    if (self == nullptr) return PAGE_E_FAIL;
    self->job_ = Job::BUILD;
    PageWorkerThread(self);
    return self->job_result_ >= 0 ? 0 : self->job_result_;
}

// --- stages 2 and 3, on the page worker ---

std::int32_t CRenderView::RenderEffectClip() {
    // Held weakly, because the queued SetBusy call may be handled after the preview is gone.
    QPointer<CRenderPreviewCtrl> preview(preview_);
    auto setBusy = [preview](bool busy) {
        QMetaObject::invokeMethod(preview, [preview, busy] {
            if (preview) preview->SetBusy(busy);
        }, Qt::QueuedConnection);
    };
    setBusy(true);
    HOST_SERVICES* h = host();
    const HOST_SERVICE_TABLE* t = h != nullptr ? h->table : nullptr;
    CZephyraDoc* document = doc();
    bool avi_open = false;
    auto clearSources = [&] {
        if (t != nullptr && t->SetSrcImage != nullptr) {
            t->SetSrcImage(h, 1, nullptr, 0.0, 0.0, 0.0, 0, 0);
            t->SetSrcImage(h, 2, nullptr, 0.0, 0.0, 0.0, 0, 0);
        }
    };
    // The argument says whether the host itself failed. In that case onEffectClipDone shows no
    // message of the page's own. Stops pass false, so a cancelled render is not recorded as a host
    // failure.
    auto fail = [&](bool host_answered) {
        if (host_answered) host_failed_ = true;
        setBusy(false);
        clearSources();
        // Only a file opened in this run is closed and deleted, so a half-written AVI never
        // reaches the queue.
        if (avi_open && t->CloseAviFile != nullptr) {
            t->CloseAviFile(h);
            std::error_code ignored;
            std::filesystem::remove(temp_avi_, ignored);
        }
        return PAGE_E_FAIL;
    };
    const CEffectRecord* effect = document != nullptr ? document->GetEffect(clip_, slot_) : nullptr;
    if (t == nullptr || effect == nullptr || effect->type == -1) return fail(false);
    const double start = effect->start;
    const double end = effect->start + effect->duration;
    // Length in frames, not rounded: 2.5 seconds at 25 frames per second gives 62.5.
    const double frames = (end - start) * frame_rate_;

    std::vector<CTextInfoExt*> texts;
    if (effect->texts && effect->textCount > 0) {
        for (std::int32_t i = 0; i < effect->textCount; ++i) texts.push_back(&effect->texts[static_cast<std::size_t>(i)]);
        // The list ends with a null pointer in place of a count; records below is closed the same
        // way.
        texts.push_back(nullptr);
    }
    // The sources: 1 the clip itself, 2 the next clip for a transition.
    struct Source {
        std::string path;
        int width = 0, height = 0;
        double start = 0.0, end = 0.0;
        std::uint8_t* record = nullptr;
        int number = 0;
    };
    std::vector<Source> sources;
    // Parameter n is the zero-based source of the effect, and the host's number is n + 1 by
    // default. A still is offered as a bitmap of the movie's size, a movie with its own size.
    // Answers false when the clip does not exist.
    auto sourceOf = [&](int clip, int n, double from, double to) {
        Source s;
        const CMovieRecord* record = document->GetClip(clip);
        if (record == nullptr) return false;
        if (record->kind == CMovieRecord::STILL) {
            s.path = stillBmpPath(clip, record->path);
            s.width = movie_width_;
            s.height = movie_height_;
        } else {
            s.path = record->path;
            s.width = record->width;
            s.height = record->height;
        }
        s.start = from;
        s.end = to;
        const auto& held = effect->sources[static_cast<std::size_t>(n)];
        s.record = held ? held->viewRecord() : nullptr;
        s.number = n + 1;
        if (s.record != nullptr) {
            const float box[4] = {0.0f, 0.0f, static_cast<float>(s.width), static_cast<float>(s.height)};
            // The record is a raw byte block, so fields are copied in and out at their offsets
            // instead of through a cast pointer. The box covers the whole source: 0, 0, width,
            // height.
            std::memcpy(s.record + CSourceInfoExt::WANTED_BOX_OFFSET, box, sizeof box);
            std::int16_t slot = 0;
            std::memcpy(&slot, s.record + CSourceInfoExt::SLOT_WANTED_OFFSET, sizeof slot);
            // A positive slot in the record overrides the default number; zero or a negative value
            // keeps n + 1.
            if (slot > 0) s.number = slot;
        }
        sources.push_back(s);
        return true;
    };
    if (!sourceOf(clip_, 0, start, end)) return fail(false);
    if (effect->type == moviemaker::EFFECT_TRANSITION) {
        // The incoming clip's part of a transition is described by slot 0 of the next clip, and
        // its start and duration give the second source's time range. Without it the transition
        // cannot be rendered.
        const CEffectRecord* second = document->GetEffect(clip_ + 1, 0);
        if (second == nullptr || second->type == -1 ||
            !sourceOf(clip_ + 1, 1, second->start, second->start + second->duration))
            return fail(false);
    }
    // Seconds per frame, 0.04 at 25 frames per second. An unknown rate gives 0 rather than a
    // division by zero.
    const double step = frame_rate_ > 0.0 ? 1.0 / frame_rate_ : 0.0;
    for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
        if (t->SetSrcImage(h, it->number, it->path.c_str(), it->start, it->end, step, it->width, it->height) < 0)
            return fail(true);
    }
    std::vector<std::uint8_t*> records;
    for (const Source& s : sources)
        if (s.record != nullptr) records.push_back(s.record);
    records.push_back(nullptr);

    if (apply_library_) {
        stage_ = STAGE_APPLY;
        // The host holds the callback only during the call. It is cleared before the result is
        // tested, so no failure path leaves it set.
        t->SetProgressCallback(h, &page_callback_);
        const std::int32_t applied =
            t->ApplyAnimLib(h, picture_name_.c_str(), effect->path.c_str(), nullptr, texts.empty() ? nullptr : texts.data(),
                            records.data(), frames, nullptr, nullptr);
        t->ClearProgressCallback(h);
        setBusy(false);
        if (applied < 0) return fail(!stop_);
    } else {
        setBusy(false);
    }
    stage_ = STAGE_FRAMES;
    {
        std::error_code ignored;
        // An AVI of the same name from an earlier run is removed before the host opens the file.
        std::filesystem::remove(temp_avi_, ignored);
    }
    if (t->OpenAviFile(h, temp_avi_.c_str(), nullptr, movie_width_, movie_height_, static_cast<float>(frame_rate_),
                       0.0f) < 0)
        return fail(true);
    avi_open = true;
    t->SetProgressCallback(h, &page_callback_);
    // Each frame comes back through page_callback_ to OnRenderFrame, which writes it to the AVI
    // opened above. The file must therefore be open before this call.
    const std::int32_t rendered = t->RenderAnimation(h, picture_name_.c_str(), &page_callback_, 0);
    t->ClearProgressCallback(h);
    // The flag is tested besides the result, so a render that was told to stop counts as failed
    // even if the host answers success.
    if (rendered < 0 || stop_) return fail(!stop_);
    // Cleared before the close: from here the file is complete and must be kept.
    avi_open = false;
    const std::int32_t result = t->CloseAviFile(h);
    // Moves the progress bar's base to the next step, since OnRenderProgress passes this count
    // with each fraction.
    ++effects_done_;
    clearSources();
    if (result < 0) host_failed_ = true;
    return result;
}

std::int32_t CRenderView::OnRenderFrame(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                        std::int32_t bytes_per_pixel, std::int32_t sound_cue) {
    if (HOST_SERVICES* h = host(); h != nullptr && h->table->WriteAviFrame != nullptr)
        h->table->WriteAviFrame(h, pixels);
    if (current_) {
        // The cue takes the frame count before it is raised, so the first frame is 0. BuildMovie
        // later reads the frame from the high 16 bits of the cue and the sound from the low 16.
        if (sound_cue > 0) current_->AddCue(current_->frameCount, sound_cue & 0xFFFF);
        current_->frameCount += 1;
    }
    // Off the GUI thread the frame is already written and counted, so it is reported as taken and
    // just not previewed.
    if (QThread::currentThread() != thread()) return 1;  // pictures are made on the GUI thread only
    const QPixmap bitmap = CreateBitmapFromBits(pixels, width, height, bytes_per_pixel);
    if (bitmap.isNull()) return 0;
    // The image travels by raw pointer in the queued call. If the preview has gone by then, the
    // call deletes it.
    auto* frame = new QImage(bitmap.toImage());
    QPointer<CRenderPreviewCtrl> preview(preview_);
    QMetaObject::invokeMethod(this, [preview, frame] {
        if (preview) preview->SetFrame(frame);
        else delete frame;
    }, Qt::QueuedConnection);
    return 1;
}

std::int32_t CRenderView::OnRenderProgress(float done, float total) {
    if (stop_) return 0;
    // A total of zero counts as no progress instead of dividing by zero.
    double f = total > 0.0f ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    const int stage = stage_;
    // Applying the library fills the first fifth of an effect's step, drawing the frames the rest.
    // Halfway through, applying shows 0.1 and drawing 0.5 * 0.8 + 0.2 = 0.6. The build uses its
    // fraction unchanged.
    if (stage == STAGE_APPLY) f *= 0.2;
    else if (stage == STAGE_FRAMES) f = f * 0.8 + 0.2;
    const int done_steps = effects_done_;
    QPointer<CRenderProgressBar> bar(bar_);
    // Called on either thread: the bar is set directly on the GUI thread, and otherwise through a
    // queued call with copied values.
    if (QThread::currentThread() == thread()) {
        bar_->SetPos(done_steps, f);
    } else {
        QMetaObject::invokeMethod(bar, [bar, done_steps, f] {
            if (bar) bar->SetPos(done_steps, f);
        }, Qt::QueuedConnection);
    }
    return 1;
}

// Runs on the GUI thread after the worker posted its end. The host's picture is closed on success,
// failure and stop alike, before the next effect asks for a new one.
void CRenderView::onEffectClipDone(std::int32_t result) {
    joinWorker();
    if (!picture_name_.empty()) {
        if (HOST_SERVICES* h = host(); h != nullptr && h->table->ClosePicture != nullptr)
            h->table->ClosePicture(h, picture_name_.c_str());
        picture_name_.clear();
    }
    if (result >= 0 && !stop_ && current_) {
        // From here the segment is read from its rendered AVI instead of the clip. Its own path
        // stays, for the clip's sound.
        current_->renderPath = temp_avi_;
        queue_.push_back(std::move(current_));
        nextSegment(queue_.back().get());
        return;
    }
    const bool stopped = stop_;
    // A message appears only when the user did not stop and the host did not fail itself.
    if (!stopped && !host_failed_ && current_) {
        const CZephyraDoc* document = doc();
        const CMovieRecord* clip = document ? document->GetClip(current_->clipIndex) : nullptr;
        const CEffectRecord* effect = document ? document->GetEffect(current_->clipIndex, current_->slot) : nullptr;
        QString text = zephyraText(IDS_EFFECT_CLIP_FAILED);
        text.replace(QStringLiteral("%1"), QString::fromStdString(effect ? fileNameOf(effect->path) : std::string()));
        text.replace(QStringLiteral("%2"), QString::fromStdString(clip ? fileNameOf(clip->path) : std::string()));
        showPageMessage(text);
    }
    // Abandons the whole render: one failed effect drops the segments already queued, so no
    // partial movie is built and Send has nothing to work with.
    current_.reset();
    queue_.clear();
    stop_ = false;
    goBusy(false);
    stage_ = STAGE_IDLE;
    CleanTemporaryFiles();
}

// --- stage 4, on a worker ---

std::int32_t CRenderView::BuildMovie() {
    if (queue_.empty()) return PAGE_E_FAIL;
    stage_ = STAGE_BUILD;
    if (!moviemaker::CKestrelsUser::canRender()) return HR_NO_LIBRARY;
    const moviemaker::ZephyraPreferences& prefs = preferences();
    CZephyraDoc* document = doc();
    const bool asf = moviemaker::IsAsfPath(build_.path);
    const std::int32_t whole_rate = moviemaker::WholeFrameRate(build_.frameRate);
    // Uses the whole frame rate given to Kestrels, not the project's exact one, so the shortest
    // usable segment matches the output.
    const double one_frame = 1.0 / whole_rate;
    const double movie_end = queue_.back()->outputEnd;
    const bool keep_sound = prefs.muteOriginal == 0;
    moviemaker::CKestrelsUser kestrels;
    kestrels.BeginEdit(build_.width, build_.height, asf);
    // The first argument depends on the container: the bit rate for ASF, the chosen AVI
    // compression otherwise.
    kestrels.SetPreference(asf ? build_.bitRate : prefs.aviComp, prefs.aviQuality, whole_rate, build_.sampleRate,
                           build_.channels);
    for (const auto& s : queue_) {
        if (stop_) break;
        // A segment shorter than one output frame is left out with its sound and cues: at 25
        // frames per second, anything under 0.04 seconds.
        if (s->GetMovieMediaEnd() - s->GetMovieMediaStart() < one_frame) continue;
        if (s->flags & moviemaker::SEGMENT_PICTURES)
            kestrels.AddVideo(s->renderPath, s->outputStart, s->outputEnd, s->GetMovieMediaStart(),
                              s->GetMovieMediaEnd());
        const CMovieRecord* clip = document ? document->GetClip(s->clipIndex) : nullptr;
        // A still has no sound of its own.
        if ((s->flags & moviemaker::SEGMENT_SOUND) && keep_sound && clip != nullptr &&
            clip->kind == CMovieRecord::MOVIE)
            kestrels.AddSound(s->path, s->outputStart + s->extra, s->outputStart + s->extra + clip->length, clip->start,
                              clip->start + clip->length, 1.0);
        for (const std::int32_t cue : s->cues) {
            // Unsigned, so the shift cannot carry a sign bit into the frame number. Cue 0x000F0007
            // is sound 7 at frame 15. In a segment of 60 frames from 10 to 12 seconds it plays at
            // 10 + 2 * 15 / 60 = 10.5.
            const auto word = static_cast<std::uint32_t>(cue);
            const double f = static_cast<double>(word >> 16);
            const auto sound = static_cast<std::int32_t>(word & 0xFFFFu);
            const double at = s->frameCount > 0 ? s->outputStart + (s->outputEnd - s->outputStart) * f / s->frameCount
                                                : s->outputStart;
            kestrels.AddEffectSound(sound, at, movie_end, s->effectSoundVolume);
        }
    }
    const char* music = document ? document->GetMusicPath() : nullptr;
    // A volume of zero leaves the music out altogether. Otherwise it is laid from the start to the
    // end of the last segment.
    if (music != nullptr && document->GetMusicVolume() > 0.0f)
        kestrels.AddMusic(music, 0.0, movie_end, 0.0, -1.0, document->GetMusicVolume());
    std::int32_t result = 0;
    if (!stop_) result = kestrels.Render(build_.path, build_.callback);
    // Runs after a stop and after a failed render too, so every BeginEdit gets its EndEdit.
    kestrels.EndEdit();
    // A stop counts as failure even if the render had just finished, so callers need only the
    // result.
    if (stop_) result = PAGE_E_FAIL;
    return result;
}

// Needs the queue and movie_path_ as the build left them, because it looks through them for the
// file to name.
void CRenderView::showBuildFailure(std::int32_t result) {
    const auto code = static_cast<std::uint32_t>(result);
    QString text;
    if (result == HR_NO_LIBRARY) {
        text = zephyraText(IDS_BUILD_NO_LIBRARY);
    } else if (code == HR_NO_VIDEO_CODEC || code == HR_NO_SOUND_CODEC) {
        text = zephyraText(IDS_BUILD_NO_CODEC);
    } else if (code == HR_DISK_FULL) {
        text = zephyraText(IDS_BUILD_DISK_FULL);
    } else if (code == HR_DENIED) {
        text = zephyraText(IDS_BUILD_DENIED).replace(QStringLiteral("%1"), QString::fromStdString(movie_path_));
    } else if (code == HR_MISSING || code == HR_UNREADABLE) {
        // The first media file the movie takes that cannot be read.
        std::string unreadable;
        for (const auto& s : queue_) {
            // Tries the file used for the pictures first, then the original, and keeps the first
            // that cannot be opened. If every one opens, the music file is named instead.
            for (const std::string* path : {&s->renderPath, &s->path}) {
                if (path->empty()) continue;
                if (FILE* f = std::fopen(path->c_str(), "rb")) {
                    std::fclose(f);
                } else if (unreadable.empty()) {
                    unreadable = *path;
                }
            }
        }
        if (unreadable.empty() && doc() && doc()->GetMusicPath()) unreadable = doc()->GetMusicPath();
        text = zephyraText(IDS_BUILD_UNREADABLE).replace(QStringLiteral("%1"), QString::fromStdString(unreadable));
    } else {
        // Eight hex digits padded with zeros, for example 0x80004005.
        text = zephyraText(IDS_BUILD_FAILED).replace(QStringLiteral("%1"),
                                                     QStringLiteral("0x%1").arg(code, 8, 16, QLatin1Char('0')));
    }
    showPageMessage(text);
}

void CRenderView::onMovieBuilt(std::int32_t result, const std::string& path) {
    stage_ = STAGE_IDLE;
    // OnSend gives build_ a temporary path, so a differing path means the page's own movie was not
    // built. Player, buttons and flags then stay as they are.
    if (path != movie_path_) return;  // a conversion for sending
    joinWorker();
    build_result_ = result;
    // Copied before the flag is cleared for the next render, since both the playing and the
    // message depend on it.
    const bool stopped = stop_;
    stop_ = false;
    goBusy(false);
    // On success the temporary files and the queue stay, because OnSend builds from them again.
    // They go at the next render, on leaving the page or with the page itself.
    if (result >= 0 && !stopped) {
        player_->SetProperty23(false);
        player_->SetFileName(movie_path_);
        PlayMovie();
        play_->Show(false);
        stop_play_->Show(true);
        return;
    }
    if (!stopped) showBuildFailure(result);
    CleanTemporaryFiles();
}

// --- stops, navigation, playing ---

bool CRenderView::ConfirmStop() {
    // Answers true when the page may be left: nothing is running, or the user agreed and the
    // worker has ended. False means the render goes on.
    if (stage_ == STAGE_IDLE) return true;
    int answer = 0;
    {
        ZephyraResources scope;
        answer = platform::ui::messageBox(IDS_STOP_RENDER, platform::ui::MessageButtons::YesNo);
    }
    if (answer != platform::ui::MESSAGE_ANSWER_YES) return false;
    // Set before the wait; the worker notices it at its next progress call or between segments.
    stop_ = true;
    WaitForPageWorker();
    // The worker's posted end arrives while the wait runs the event loop.
    joinWorker();
    return true;
}

// The number picks the target: 0 the previous page, 1 the gallery, 2 two pages back. The player
// releases the movie before the page changes.
void CRenderView::leavePage(int how) {
    if (!ConfirmStop()) return;
    player_->SetFileName("");
    player_->SetProperty23(false);
    CleanTemporaryFiles();
    auto* frame = dynamic_cast<CZephyraFrame*>(window());
    if (frame == nullptr) return;
    if (how == 0) frame->RollToPrevPage();
    else if (how == 1) frame->SetToPage(0);
    else frame->RollBack(2);
}

void CRenderView::OnBack() { leavePage(0); }
void CRenderView::OnGallery() { leavePage(1); }
void CRenderView::OnBackTwo() { leavePage(2); }

void CRenderView::PlayMovie() {
    // Both sides must fit: 320 by 240 qualifies, 640 by 240 does not.
    if (movie_width_ <= 320 && movie_height_ <= 240) player_->SetProperty1032(0);
    player_->SetProperty1030(1000);
    player_->Play();
}

void CRenderView::OnPlay() {
    PlayMovie();
    play_->Show(false);
    stop_play_->Show(true);
}

void CRenderView::OnStopPlaying() {
    player_->Stop();
    stop_play_->Show(false);
    play_->Show(true);
}

// --- Send ---

void CRenderView::OnSend() {
    // Sending renders the movie again, so it needs the segments of a finished walk and not just
    // the movie file.
    if (movie_path_.empty() || queue_.empty()) return;
    std::string library_name;
    {
        std::lock_guard<std::mutex> lock(deliverNameLock());
        library_name = deliverName();
    }
    // The library is optional. If it is missing or lacks one of its two required functions, Send
    // quietly does nothing.
    void* library = dlopen(library_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    using MovieFn = int (*)(const char*, int, const char*, int, const char*, QWidget*, int (*)(void*), void*);
    using SelectFn = int (*)(const char*, double, int*, int*, int*, int*, double*, int*, int*);
    using CallbackFn = IRenderCallback* (*)();
    auto deliver = reinterpret_cast<MovieFn>(dlsym(library, "ZPDeliverMovie"));
    auto select = reinterpret_cast<SelectFn>(dlsym(library, "ZPDeliverSelectMethod"));
    auto callback = reinterpret_cast<CallbackFn>(dlsym(library, "ZPDeliverGetRenderCallback"));
    if (deliver == nullptr || select == nullptr) {
        dlclose(library);
        return;
    }
    OnStopPlaying();
    std::string title = fileNameOf(movie_path_);
    // Cuts at the first dot, not the last: "trip.part1.avi" becomes "trip".
    if (const std::size_t dot = title.find('.'); dot != std::string::npos) title.resize(dot);
    // Never a file that is there already.
    std::string name = "ZP_" + title + ".asf";
    // Counts up from 2 until a name is free: ZP_trip.asf, ZP_trip-2.asf, ZP_trip-3.asf.
    for (int n = 2; std::filesystem::exists(temp_folder_ + name); ++n) name = "ZP_" + title + "-" + std::to_string(n) + ".asf";
    const double duration = queue_.back()->outputEnd;
    // The user's choices go into copies that start from the last build's settings, so a cancelled
    // dialog leaves build_ unchanged.
    int method = 0, width = build_.width, height = build_.height, bit_rate = build_.bitRate;
    int sample_rate = build_.sampleRate, channels = build_.channels;
    double frame_rate = build_.frameRate;
    if (select(name.c_str(), duration, &method, &width, &height, &bit_rate, &frame_rate, &sample_rate, &channels) ==
        0) {
        dlclose(library);
        return;
    }
    const std::string temp_path = temp_folder_ + name;
    // From here build_ describes the conversion. It must be complete before deliver is called, as
    // that call may run ProjectRenderThread, which reads it.
    build_.path = temp_path;
    build_.width = width;
    build_.height = height;
    build_.bitRate = bit_rate;
    build_.frameRate = frame_rate;
    build_.sampleRate = sample_rate;
    build_.channels = channels;
    // This callback belongs to the library and is optional; without it the conversion runs with
    // none. startBuild puts the page's own back for the next render.
    build_.callback = callback != nullptr ? callback() : nullptr;
    const moviemaker::ZephyraPreferences& prefs = preferences();
    deliver(temp_path.c_str(), method, prefs.webHost.c_str(), prefs.webPort, prefs.webPageUri.c_str(), this,
            &CRenderView::ProjectRenderThread, this);
    std::error_code ignored;
    // The converted copy is only needed while deliver runs. The library is closed last, since its
    // code and callback are in use until then.
    std::filesystem::remove(temp_path, ignored);
    dlclose(library);
}
