// CEffectListWorker: the effect page's list worker. It fills the four
// category grids from their folders and the music list from the
// background-music folder on a thread of its own, handing every item to
// the GUI thread.
//
//  1. One run at a time: a run holds the list lock from start to end, sets
//     the running flag, and signals list-done when it ends.
//  2. A run: the music list is scanned when it holds fewer than two entries
//     ("< No Music >" alone); then the current grid is filled (the loading
//     category set while it fills), scrolled to its start and its selection
//     set; then each grid still empty, in category order, while running.
//  3. Filling: the grid's finished mark cleared; each effect file of its
//     folder (effect_lists.h, 3) has its thumbnail fetched (100 x 75) and
//     is posted to the GUI thread with its category's generation; the fill
//     ends at the first stop (running cleared or the category's stop flag)
//     and marks the grid finished when it ran through. A missing folder is
//     an empty finished grid.
//  4. Hand-over: an item is added on the GUI thread only when its
//     generation is still the category's (the category not reset since it
//     was posted) and the category is not being stopped; otherwise dropped.
//     A generation count stands for the reset time, so two resets in one
//     millisecond stay apart.
//  5. ChangeFolder (GUI thread): the collection list disabled; with a run
//     going and the current grid's folder equal to the one asked (any
//     case) nothing more; otherwise the loading category is stopped, the
//     run waited for (events served meanwhile: the host answers on the GUI
//     thread), that category's grid emptied and reset; the current grid
//     emptied, given the folder and, unless its category is stopping,
//     filled by a new run; the list enabled again.
//  6. Stop (and the destructor): the run stopped as in 5 and waited for.
#pragma once

#include <QImage>
#include <QObject>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "moviemaker/pages/effect_lists.h"

namespace moviemaker {

// What the worker fills: a category's grid of effect thumbnails.
class IEffectGrid {
public:
    virtual ~IEffectGrid() = default;
    virtual void ClearItems() = 0;
    virtual void AddItem(const QImage& thumbnail, const EffectFile& file) = 0;
    virtual int ItemCount() const = 0;
    virtual void ScrollToStart() = 0;
    virtual void SelectPath(const std::string& path) = 0;
};

// What the worker asks of the page (all on the GUI thread but fetch).
struct EffectListSite {
    // A thumbnail of the file (on the worker; a null image drops the item).
    std::function<QImage(const std::string& path, int width, int height)> fetch;
    // The music list: its entry count, and the scanned files to add.
    std::function<int()> music_count;
    std::function<void(const std::vector<CollectionEntry>&)> add_music;
    std::string music_folder;
    std::vector<std::string> sound_formats;
    // The path the current grid selects after its fill.
    std::function<std::string()> selected_effect;
    // The collection list enabled or not.
    std::function<void(bool)> enable_collections;
};

class CEffectListWorker : public QObject {
public:
    static constexpr int THUMB_WIDTH = 100;
    static constexpr int THUMB_HEIGHT = 75;

    explicit CEffectListWorker(EffectListSite site, QObject* parent = nullptr);
    ~CEffectListWorker() override;

    void SetGrid(int category, IEffectGrid* grid) { grids_[static_cast<std::size_t>(category)].grid = grid; }
    void SetFolder(int category, const std::string& folder) {
        grids_[static_cast<std::size_t>(category)].folder = folder;
    }
    const std::string& Folder(int category) const { return grids_[static_cast<std::size_t>(category)].folder; }
    void SetCurrent(int category) { current_ = category; }
    int Current() const noexcept { return current_; }

    // Starts a run (2) when none runs.
    void Start();
    // 5, 6.
    void ChangeFolder(const std::string& folder);
    void Stop();
    // Serves events until the run ends; false after ms milliseconds.
    bool WaitIdle(int ms = 30000);

    bool IsRunning() const noexcept { return running_.load(); }
    bool IsFinished(int category) const { return grids_[static_cast<std::size_t>(category)].finished.load(); }
    int Loading() const noexcept { return loading_.load(); }

private:
    struct Category {
        IEffectGrid* grid = nullptr;
        std::string folder;
        std::atomic<std::uint64_t> generation{0};
        std::atomic<bool> stop{false};
        std::atomic<bool> finished{false};
    };
    void run();
    // 3: true when stopped.
    bool fill(int category);
    void stopRun();
    void reset(int category);

    EffectListSite site_;
    std::array<Category, EFFECT_CATEGORY_COUNT> grids_;
    int current_ = 0;
    std::mutex list_lock_;
    std::atomic<bool> running_{false};
    std::atomic<bool> done_{true};
    std::atomic<int> loading_{-1};
    std::thread thread_;
};

}  // namespace moviemaker
