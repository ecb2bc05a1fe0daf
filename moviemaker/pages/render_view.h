// CRenderView, the render page (the third page, form 4071): the project
// turned into a movie, shown, and sent.
//
//  1. StartRender (path) walks the document's render segments in order
//     (stage 1): a still's pictures become temp<clip>.bmp of the movie size
//     in the temporary folder (the host's export-image folder), an effect
//     segment is rendered by the engine into temp<clip x 65536 + slot>.avi
//     on the page worker (stage 2 applying the library, 3 writing frames);
//     when every segment is ready the movie is built by Kestrels on a
//     second worker (stage 4). Only one worker runs at a time; each posts
//     its result to the page (effect clip done, movie built) and the walk
//     goes on there, on the GUI thread.
//  2. Progress: the bar moves to (effects done + f) of CountEffects + 1
//     steps, f the engine's fraction x 0.2 in stage 2, x 0.8 + 0.2 in
//     stage 3, Kestrels' fraction in stage 4. A stop asked for answers the
//     engine 1 (stages 2 and 3) and Kestrels E_FAIL (stage 4).
//  3. Busy (from StartRender to the result): the preview picture and the
//     bar shown, Back (4009), Back two pages (4059) and Play (4061)
//     disabled.
//  4. A built movie is shown in the player (4000) and played; a failed
//     build shows one message naming its cause (codec, disk full,
//     permission, an unreadable media file, the library missing) and the
//     page goes idle; a failed effect clip shows one message naming the
//     effect and its clip unless the host has shown the engine's error;
//     the user's own stop shows nothing.
//  5. Temporary files: only the render's own, temp<digits>.bmp and
//     temp<digits>.avi, are deleted: at every start, after a failed or
//     stopped render, when the page is left and when it goes. A built
//     movie's temporary files stay while it is shown (Send builds again
//     from them).
//  6. Leaving the page (4009, 4008 back one page, 4025 the gallery, 4059
//     back two pages) asks ConfirmStop first: outside stage 0 message 1004;
//     Yes stops the render and waits for the worker.
//  7. Send (4060) opens libzpdeliver.so for one send: the method dialog,
//     then the delivery library converts through this page's build into
//     "ZP_<title>.asf" of the temporary folder (never replacing a file: the
//     first free "ZP_<title>-2.asf"...) and sends it; the file is deleted
//     after.
// GUI thread, except the workers' jobs (RenderEffectClip, BuildMovie).
#pragma once

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "moviemaker/document/render_segment.h"
#include "moviemaker/media/kestrels_user.h"
#include "moviemaker/pages/zephyra_view.h"

class CMediaPlayer2;
class CRenderPreviewCtrl;
class CRenderProgressBar;
class CStateBitmapButton;
class CLabelStatic;

namespace moviemaker {
class CZephyraDoc;
struct ZephyraPreferences;
}

// Draws the page's background and buttons into the current module.
void RegisterRenderPageResources();

class CRenderView : public CZephyraView {
public:
    static constexpr int PAGE_INDEX = 2;
    static constexpr int FORM_ID = 4071;
    static constexpr int STAGE_IDLE = 0;
    static constexpr int STAGE_WALK = 1;
    static constexpr int STAGE_APPLY = 2;
    static constexpr int STAGE_FRAMES = 3;
    static constexpr int STAGE_BUILD = 4;

    // The build's settings (BuildMovie reads them).
    struct BuildSettings {
        std::string path;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t bitRate = 0;
        double frameRate = 0.0;
        std::int32_t sampleRate = 0;
        std::int32_t channels = 1;
        IRenderCallback* callback = nullptr;
    };

    explicit CRenderView(QWidget* parent = nullptr);
    ~CRenderView() override;

    int GetPageIndex() override { return PAGE_INDEX; }
    void DoWorkerTask() override;
    std::int32_t OnRenderProgress(float done, float total) override;
    std::int32_t OnRenderFrame(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                               std::int32_t bytes_per_pixel, std::int32_t sound_cue) override;
    bool CanClose() override { return ConfirmStop(); }

    // 1: the entry point of the effect page's make-movie command.
    void StartRender(const std::string& movie_path);
    bool ConfirmStop();
    void PlayMovie();
    // The buttons' commands.
    void OnBack();
    void OnGallery();
    void OnBackTwo();
    void OnPlay();
    void OnStopPlaying();
    void OnSend();
    // The conversion callback handed to the delivery library (page as
    // context): resets the idle event, builds, sets it; 0 or the failure.
    static int ProjectRenderThread(void* page);

    // The preferences read instead of the frame's (null: the frame's, or
    // the defaults outside a frame).
    void UsePreferences(const moviemaker::ZephyraPreferences* preferences) { preferences_ = preferences; }
    // The file names the page opens (tests set them).
    static void setDeliverLibraryName(const std::string& name);
    static std::string deliverLibraryName();

    // What the page shows and holds (tests read them).
    int viewStage() const noexcept { return stage_; }
    const std::string& viewTemporaryFolder() const noexcept { return temp_folder_; }
    const std::vector<std::unique_ptr<moviemaker::CRenderSegment>>& viewQueue() const noexcept { return queue_; }
    int viewEffectWorkers() const noexcept { return effect_workers_; }
    bool viewBusy() const noexcept { return busy_; }
    CMediaPlayer2* viewPlayer() const noexcept { return player_; }
    CRenderProgressBar* viewProgressBar() const noexcept { return bar_; }
    CRenderPreviewCtrl* viewPreview() const noexcept { return preview_; }
    std::string viewTitle() const;
    // The answer of the last build (0 before any).
    std::int32_t viewBuildResult() const noexcept { return build_result_; }
    // The temporary folder's render files deleted (5).
    void CleanTemporaryFiles();

private:
    class BuildCallback;
    enum class Job { NONE, EFFECT_CLIP, BUILD };

    moviemaker::CZephyraDoc* doc() const;
    const moviemaker::ZephyraPreferences& preferences() const;
    void goBusy(bool busy);
    void processSegment(std::unique_ptr<moviemaker::CRenderSegment> segment);
    void nextSegment(const moviemaker::CRenderSegment* segment);
    std::string stillBmpPath(int clip, const std::string& source);
    void startBuild();
    void startWorker(Job job);
    void joinWorker();
    std::int32_t RenderEffectClip();
    std::int32_t BuildMovie();
    void onEffectClipDone(std::int32_t result);
    void onMovieBuilt(std::int32_t result, const std::string& path);
    void showBuildFailure(std::int32_t result);
    void leavePage(int how);

    // Controls.
    CMediaPlayer2* player_ = nullptr;
    CRenderPreviewCtrl* preview_ = nullptr;
    CRenderProgressBar* bar_ = nullptr;
    CLabelStatic* title_ = nullptr;
    CStateBitmapButton* back_ = nullptr;
    CStateBitmapButton* send_ = nullptr;
    CStateBitmapButton* back_two_ = nullptr;
    CStateBitmapButton* play_ = nullptr;
    CStateBitmapButton* stop_play_ = nullptr;
    CStateBitmapButton* gallery_ = nullptr;
    CStateBitmapButton* effects_ = nullptr;
    CStateBitmapButton* help_ = nullptr;
    QPixmap background_;

    // The render.
    std::vector<std::unique_ptr<moviemaker::CRenderSegment>> queue_;
    std::unique_ptr<moviemaker::CRenderSegment> current_;
    int clip_ = -1;
    int slot_ = -1;
    std::atomic<int> stage_{STAGE_IDLE};
    std::atomic<bool> stop_{false};
    bool apply_library_ = false;
    std::atomic<int> effects_done_{0};
    int total_steps_ = 1;
    int movie_width_ = 0;
    int movie_height_ = 0;
    double frame_rate_ = 0.0;
    int last_still_ = -1;
    std::string picture_name_;
    std::string temp_folder_;
    std::string temp_avi_;
    std::string movie_path_;
    BuildSettings build_;
    moviemaker::CKestrelsUser kestrels_;
    CPageRenderCallback page_callback_;
    std::unique_ptr<BuildCallback> build_callback_;
    std::thread worker_;
    Job job_ = Job::NONE;
    std::int32_t job_result_ = 0;
    std::int32_t build_result_ = 0;
    bool busy_ = false;
    bool host_failed_ = false;
    int effect_workers_ = 0;
    QPointer<CRenderView> self_;
    const moviemaker::ZephyraPreferences* preferences_ = nullptr;
};
