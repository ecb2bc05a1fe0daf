/*
 * Fills thumbnail grids and a music list from folders on a worker thread, while every touch of a
 * grid is sent to the thread that owns this object. Start launches run, which calls fill per
 * category; fill posts each item with the generation it saw at its start. Stopping clears
 * running_, raises the loading category's stop flag and serves events until done_ is set, since
 * the worker may be waiting on the GUI thread. Items that arrive after a reset carry an old
 * generation and are dropped.
 */
#include "moviemaker/pages/effect_list_worker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <algorithm>
#include <cctype>

namespace moviemaker {

namespace {

bool sameFolder(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

CEffectListWorker::CEffectListWorker(EffectListSite site, QObject* parent) : QObject(parent), site_(std::move(site)) {}

CEffectListWorker::~CEffectListWorker() { Stop(); }

// A finished thread is still joinable, and assigning over a joinable std::thread ends the program,
// hence the join. The flags are set before the launch so that a WaitIdle straight afterwards sees
// the run.
void CEffectListWorker::Start() {
    if (!done_.load()) return;
    if (thread_.joinable()) thread_.join();
    done_ = false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

// A plain join could deadlock, because the worker's blocking calls are answered only when this
// thread serves events.
bool CEffectListWorker::WaitIdle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done_.load()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (thread_.joinable()) thread_.join();
    // What the run posted last.
    QCoreApplication::processEvents();
    return true;
}

void CEffectListWorker::run() {
    std::lock_guard<std::mutex> lock(list_lock_);
    running_ = true;
    if (site_.music_count && site_.add_music && !site_.music_folder.empty()) {
        int count = 0;
        // Blocking, so the worker can read count right after the call and the captured reference
        // stays valid.
        QMetaObject::invokeMethod(
            this, [&] { count = site_.music_count(); }, Qt::BlockingQueuedConnection);
        if (count < 2) {
            std::vector<CollectionEntry> music = ListMusicFiles(site_.music_folder, site_.sound_formats, &running_);
            QMetaObject::invokeMethod(this, [this, music] { site_.add_music(music); }, Qt::QueuedConnection);
        }
    }
    bool stopped = false;
    // Copied once, so the fill and the lambda posted after it speak of the same category.
    const int current = current_;
    if (running_.load() && grids_[static_cast<std::size_t>(current)].grid != nullptr) {
        loading_ = current;
        stopped = fill(current);
        loading_ = -1;
        if (!stopped) {
            // The scroll and selection are queued behind the fill's items, so they run once the
            // grid holds them; a reset in between cancels them.
            const std::uint64_t generation = grids_[static_cast<std::size_t>(current)].generation.load();
            QMetaObject::invokeMethod(
                this,
                [this, current, generation] {
                    Category& c = grids_[static_cast<std::size_t>(current)];
                    if (c.grid == nullptr || c.generation.load() != generation) return;
                    c.grid->ScrollToStart();
                    if (site_.selected_effect) c.grid->SelectPath(site_.selected_effect());
                },
                Qt::QueuedConnection);
        }
    }
    for (int category = 0; !stopped && category < EFFECT_CATEGORY_COUNT && running_.load(); ++category) {
        Category& c = grids_[static_cast<std::size_t>(category)];
        if (c.grid == nullptr || c.finished.load()) continue;
        int items = 0;
        // Items this run posted earlier are ahead of this call in the queue, so the count includes
        // them.
        QMetaObject::invokeMethod(
            this, [&] { items = c.grid->ItemCount(); }, Qt::BlockingQueuedConnection);
        if (items != 0) continue;
        loading_ = category;
        stopped = fill(category);
        loading_ = -1;
    }
    running_ = false;
    done_ = true;
}

// The generation is read before listing, so a reset during the scan outdates every item posted
// from it. Files without a thumbnail are skipped, and without a fetch function that is all of
// them.
bool CEffectListWorker::fill(int category) {
    Category& c = grids_[static_cast<std::size_t>(category)];
    c.finished = false;
    const std::uint64_t generation = c.generation.load();
    for (const EffectFile& file : ListEffectFiles(c.folder, &running_)) {
        if (!running_.load() || c.stop.load()) return true;
        QImage thumb = site_.fetch ? site_.fetch(file.path, THUMB_WIDTH, THUMB_HEIGHT) : QImage();
        if (thumb.isNull()) continue;
        QMetaObject::invokeMethod(
            this,
            [this, category, generation, thumb, file] {
                Category& target = grids_[static_cast<std::size_t>(category)];
                // Late items of a reset or stopping category are dropped.
                if (target.grid == nullptr || target.generation.load() != generation || target.stop.load()) return;
                target.grid->AddItem(thumb, file);
            },
            Qt::QueuedConnection);
    }
    if (!running_.load() || c.stop.load()) return true;
    c.finished = true;
    return false;
}

// Belongs on the GUI thread, as it clears the grid directly. Raising the generation turns items
// still in the queue into late ones.
void CEffectListWorker::reset(int category) {
    Category& c = grids_[static_cast<std::size_t>(category)];
    if (c.grid != nullptr) c.grid->ClearItems();
    c.finished = false;
    ++c.generation;
}

// With no run going it only joins the old thread.
void CEffectListWorker::stopRun() {
    if (done_.load()) {
        if (thread_.joinable()) thread_.join();
        return;
    }
    const int loading = loading_.load();
    if (loading >= 0) grids_[static_cast<std::size_t>(loading)].stop = true;
    running_ = false;
    WaitIdle(60000);
    if (loading >= 0) {
        reset(loading);
        // Lowered only after the reset: until then the flag blocks late items, and from then on
        // the new generation does.
        grids_[static_cast<std::size_t>(loading)].stop = false;
    }
}

// The same folder during a run leaves that run alone; without a run the grid is refilled even for
// the same folder.
void CEffectListWorker::ChangeFolder(const std::string& folder) {
    if (site_.enable_collections) site_.enable_collections(false);
    if (!done_.load()) {
        if (sameFolder(grids_[static_cast<std::size_t>(current_)].folder, folder)) {
            if (site_.enable_collections) site_.enable_collections(true);
            return;
        }
        stopRun();
    }
    reset(current_);
    grids_[static_cast<std::size_t>(current_)].folder = folder;
    if (!grids_[static_cast<std::size_t>(current_)].stop.load()) Start();
    if (site_.enable_collections) site_.enable_collections(true);
}

void CEffectListWorker::Stop() { stopRun(); }

}  // namespace moviemaker
