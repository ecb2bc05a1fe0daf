// CGalleryView, the gallery (the first page, form 4000): a folder chosen in
// the tree (4005) is scanned on a worker into the media grid (4004); a
// thumbnail clicked puts its file into the project at the place selected
// in the clip list (4002); the selected clip plays in the player (4000)
// with play, pause, stop, the slider (4010, its value in 4011) and trim
// mode; buttons lead to the next page, straight to the render, or out.
//
//  1. The clip list mirrors the project's clips and always ends with one
//     placeholder: kind 3 (selected end) while it holds no clip or after
//     the placeholder was clicked, else kind 2.
//  2. One scan at a time: choosing a folder clears the scanning flag and
//     waits for the running scan's end before the next starts. The scan
//     lists every file whose extension (ignoring ASCII case) is one of the
//     frame's movie, then still formats, and posts WM_USER+214 with an
//     owned picture (null: none) and an owned path; the page adds the
//     item only when the file's folder is the current folder (ignoring
//     case, with or without its '/'), else drops it.
//  3. A file without a picture shows bitmap 4243 and has no path; a click
//     on it shows message 1011.
//  4. An update without a hint lists the project's clips again (a new or
//     opened project); hint 1 shows a clip, hint 2 empties the list.
//  5. "Make the movie now" (4160) rolls to the next page and runs the
//     effect page's make-movie command, counted by MakeMovieCalls until
//     the effect page takes it.
// GUI thread only, except the scan thread.
#pragma once

#include <QPixmap>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "moviemaker/document/zephyra_doc.h"
#include "moviemaker/media/kestrels_user.h"
#include "moviemaker/pages/zephyra_view.h"
#include "moviemaker/preferences/zephyra_preferences.h"

class CThumbGrid;
class CTrimSlider;
class CBlinkBitmap;
class CShellFolderTree;
class CStateBitmapButton;
class CLabelStatic;
class CMediaPlayer2;
class CZephyraFrame;
class QTreeWidgetItem;

inline constexpr int GALLERY_THUMBNAIL = 0x400 + 214;  // WM_USER+214

// Draws the gallery's bitmaps into the current module.
void RegisterGalleryPageResources();

class CGalleryView : public CZephyraView, public moviemaker::IProjectPage {
public:
    static constexpr int PAGE_INDEX = 0;
    static constexpr int FORM_ID = 4000;
    static constexpr int PLAY_TIMER = 2;
    static constexpr int PLAY_TIMER_MS = 400;
    static constexpr int IDS_NOT_SUPPORTED = 1011;
    enum Control {
        MEDIA_GRID = 4004, CLIP_LIST = 4002, TREE = 4005, PLAYER = 4000, SLIDER = 4010, SLIDER_TEXT = 4011,
        HINT = 4047, NEXT = 4006, NEXT_TOP = 4008, MAKE_NOW = 4160, EXIT = 4007, PLAY = 4013, STOP = 4012,
        PAUSE = 4014, REMOVE = 4016, TRIM = 4045,
    };

    explicit CGalleryView(QWidget* parent = nullptr);
    ~CGalleryView() override;
    int GetPageIndex() override { return PAGE_INDEX; }
    void OnInitialUpdate() override;
    void onUpdate(platform::ui::View* sender, std::intptr_t hint) override;
    // The project's item (the base's operation names another type).
    using CZephyraView::OnClipChanged;
    void OnClipChanged(int clip, moviemaker::CMediaItem* item);
    void OnClipRemoved(int clip) override;

    // The formats read without a frame (tests; null: the frame's).
    void UsePreferences(const moviemaker::ZephyraPreferences* preferences) { preferences_ = preferences; }
    // The clip list's paths (the placeholder left out).
    QStringList ListedClips() const;
    CThumbGrid* MediaGrid() const { return media_; }
    CThumbGrid* ClipList() const { return clips_; }
    CShellFolderTree* Tree() const { return tree_; }
    CTrimSlider* Slider() const { return slider_; }
    CMediaPlayer2* Player() const { return player_; }
    CBlinkBitmap* Hint() const { return hint_; }
    const std::string& CurrentFolder() const { return folder_; }
    bool IsScanning() const { return scanning_.load(); }
    int BusyCount() const { return busy_.load(); }
    int MakeMovieCalls() const { return make_movie_calls_; }
    bool IsPlayTimerOn() const { return play_timer_.isActive(); }

    // The tree's choice of a folder (empty: none, no scan).
    void ChooseFolder(const std::string& path);
    // Waits until no scan runs (the GUI loop kept running).
    void WaitForScan();
    void PreviewClip(int index);
    void OnPlay();
    void OnPause();
    void OnStop();
    void OnRemove();
    void OnTrimMode();
    void OnNextPage();
    void OnMakeMovieNow();
    void OnExit();
    void OnPlayTimer();
    void OnSliderMoved(int released);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    moviemaker::CZephyraDoc* doc() const;
    CZephyraFrame* frame() const;
    void Scan(std::string folder, std::vector<std::string> movies, std::vector<std::string> stills);
    void OnThumbnail(QImage* bitmap, std::string* path);
    void OnMediaClick(int index);
    void OnClipClick(int index);
    void AddPlaceholder();
    void RelistClips();
    void UpdateTrimControls();
    void ShowValue(double value);
    void EnableButtons(bool next, bool remove);

    const std::vector<std::string>& Formats(bool movies) const;

    const moviemaker::ZephyraPreferences* preferences_ = nullptr;
    moviemaker::CImagePool pool_;
    CThumbGrid* media_ = nullptr;
    CThumbGrid* clips_ = nullptr;
    CShellFolderTree* tree_ = nullptr;
    CTrimSlider* slider_ = nullptr;
    CLabelStatic* value_ = nullptr;
    CBlinkBitmap* hint_ = nullptr;
    CMediaPlayer2* player_ = nullptr;
    CStateBitmapButton* buttons_[9] = {};
    QPixmap background_;
    QTimer play_timer_;
    std::string folder_ = "";
    std::atomic<bool> scanning_{false};
    std::atomic<int> busy_{0};
    std::mutex scan_lock_;
    std::condition_variable scan_done_;
    bool scan_signalled_ = true;
    std::thread scan_;
    bool built_ = false;
    int make_movie_calls_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
