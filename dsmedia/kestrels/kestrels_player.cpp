/*
 * Plays the prepared file's sound on a decoding thread, started by a worker that carries out
 * queued start sequences. SetDSFile opens a source as pending; RunDS queues the sequence that
 * renders it, makes it current and runs it. Callers and worker share the sources and flags under
 * graph_lock, while the decoding thread takes no lock and polls an atomic stop flag and volume.
 * InitDS must come first: without a player SetDSFile and RunDS have nothing to act on and answer
 * 0.
 */
#include "dsmedia/kestrels/kestrels_player.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsmedia/common/frame_grabber.h"
#include "dsmedia/kestrels/kestrels_app.h"
#include "dsmedia/kestrels/kestrels_exports.h"
#include "platform/audio/audio_output.h"

namespace dsmedia::kestrels {

using platform::media::MediaNext;

namespace {

constexpr std::int32_t LOWEST_VOLUME = -10000;

// Half gain gives 2000 x log10(0.5) = -602.06, cut to -602. Zero is caught first because its
// logarithm is minus infinity, which has no integer value.
std::int32_t volumeOf(float gain) {
    if (gain <= 0.0f) return LOWEST_VOLUME;
    const float volume = 2000.0f * std::log10(gain);
    return std::max(LOWEST_VOLUME, static_cast<std::int32_t>(volume));
}

}  // namespace

// worker_ is the last member declared, so the queue, its lock and its flags exist before the
// thread that uses them starts.
Player::Player() : worker_([this] { work(); }) {}

Player::~Player() {
    {
        std::lock_guard<std::mutex> hold(queue_lock_);
        closing_ = true;
    }
    queue_changed_.notify_all();
    // The worker is joined before stop() because a job still queued may start the decoding thread;
    // destroying that thread unjoined would end the process.
    worker_.join();
    stop();
}

void Player::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> hold(queue_lock_);
        queue_.push_back(std::move(job));
    }
    queue_changed_.notify_all();
}

// Must not be called from a job: busy_ stays true until the job returns, so the wait would never
// end.
void Player::drain() {
    std::unique_lock<std::mutex> hold(queue_lock_);
    queue_changed_.wait(hold, [this] { return queue_.empty() && !busy_; });
}

void Player::work() {
    std::unique_lock<std::mutex> hold(queue_lock_);
    for (;;) {
        queue_changed_.wait(hold, [this] { return closing_ || !queue_.empty(); });
        // A closing player still finishes what was asked before it.
        if (queue_.empty()) return;
        std::function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        // Set before the lock is released; otherwise drain() could see an empty queue and return
        // while the job is still running. The job runs unlocked so that post() need not wait for
        // it.
        busy_ = true;
        hold.unlock();
        job();
        hold.lock();
        busy_ = false;
        queue_changed_.notify_all();
    }
}

void Player::run() {
    // A decoding thread that has finished by itself is still joinable, and assigning over it would
    // terminate the process, so it is joined first.
    stop();
    if (!current || !current->rendered) return;
    play_stop_ = false;
    // The thread holds its own reference to the source, so the reader outlives a reset of current.
    play_thread_ = std::thread([this, source = current] { play(source); });
}

void Player::stop() {
    // Raised before the join, which would otherwise last until the file ends. Callers may hold
    // graph_lock here, since play() never takes it.
    play_stop_ = true;
    if (play_thread_.joinable()) play_thread_.join();
}

void Player::rewind() {
    if (current && current->rendered) current->reader.seek(0.0);
}

void Player::play(std::shared_ptr<Source> source) {
    const platform::media::MediaStream* sound = source->reader.firstAudio();
    if (!sound) return;
    const std::int32_t channels = std::clamp(sound->channels, 1, 8);
    std::unique_ptr<platform::audio::AudioOutput> output =
        platform::audio::openAudioOutput(sound->sample_rate, channels, source->path);
    if (!output) return;
    std::vector<std::int16_t> block;
    while (!play_stop_) {
        block.clear();
        const MediaNext next = source->reader.nextAudio(&block);
        if (next != MediaNext::FRAME) break;
        // Written in chunks of about 20 ms, each at the volume of the
        // moment, so that a stop or a volume change takes effect soon.
        const std::size_t chunk = std::max<std::size_t>(1, static_cast<std::size_t>(sound->sample_rate) / 50);
        const std::size_t frames = block.size() / static_cast<std::size_t>(channels);
        for (std::size_t at = 0; at < frames && !play_stop_; at += chunk) {
            const std::size_t n = std::min(chunk, frames - at);
            std::int16_t* samples = block.data() + at * static_cast<std::size_t>(channels);
            // Volume 0 gives exactly 1 and skips the scaling. At -10,000 the factor is 0.00001,
            // and even 32767 rounds to 0.
            const double factor = std::pow(10.0, volume.load() / 2000.0);
            if (factor != 1.0) {
                for (std::size_t i = 0; i < n * static_cast<std::size_t>(channels); ++i)
                    samples[i] = static_cast<std::int16_t>(std::clamp<long>(std::lround(samples[i] * factor), -32768, 32767));
            }
            if (!output->write(samples, n)) return;
        }
    }
    if (!play_stop_) output->drain();
}

namespace {

bool hasOutputPin(const std::shared_ptr<Source>& source) { return source && source->reader.firstAudio() != nullptr; }

// The renderers stay; the graph forgets the current source.
void disconnect(Player* player) {
    player->stop();
    player->current.reset();
}

void startSequence(Player* player) {
    auto& app = theKestrelsApp();
    if (app.on_start_sequence) app.on_start_sequence();
    std::lock_guard<std::mutex> graph(player->graph_lock);
    // 1. The file already in the graph: stop, the stored gain, run.
    if (player->same_file && player->graph_built) {
        // No rewind here: playback goes on from the reader's position, which StopDS has set to 0
        // if it ended the last run.
        player->stop();
        player->volume = volumeOf(app.volume_gain);
        player->run();
        player->state = 2;
        return;
    }
    // 2.
    if (!player->pending || app.stopping) return;
    // 3. The pending source's pin rendered.
    bool rendered = false;
    if (hasOutputPin(player->pending)) {
        // The pending source may already be the current one, when RunDS is called twice for one
        // file; its reader must be idle before startAudio sets it up again.
        player->stop();
        if (app.stopping) return;
        disconnect(player);
        if (app.stopping) return;
        const auto* sound = player->pending->reader.firstAudio();
        rendered = player->pending->reader.startAudio(sound->sample_rate, std::clamp(sound->channels, 1, 8));
        player->pending->rendered = rendered;
        if (!rendered) reportMedia("Could not render the file.");
        player->current = player->pending;
    }
    // 4.
    player->volume = volumeOf(app.volume_gain);
    if (rendered) {
        {
            std::lock_guard<std::mutex> hold(app.lock);
            player->rewind();
        }
        // Tested once more because FreeDS may have raised the flag during the rewind.
        if (!app.stopping) {
            player->run();
            player->state = 2;
        }
    }
    // 5.
    player->graph_built = true;
}

}  // namespace

}  // namespace dsmedia::kestrels

using dsmedia::kestrels::Player;
using dsmedia::kestrels::Source;
using dsmedia::kestrels::theKestrelsApp;

extern "C" {

std::int32_t InitDS() {
    auto& app = theKestrelsApp();
    if (!app.player) app.player = std::make_unique<Player>();
    app.stopping = 0;
    return 0;
}

std::int32_t FreeDS() {
    auto& app = theKestrelsApp();
    // Raised before drain() so that a running sequence can give up at its next test. graph_lock is
    // not taken here, as the sequence needs it to finish.
    app.stopping = 1;
    if (app.player) {
        // A running start sequence ends before the player goes.
        app.player->drain();
        app.player.reset();
    }
    return 1;
}

std::int32_t SetDSFile(const char* path) {
    auto& app = theKestrelsApp();
    Player* player = app.player.get();
    if (!player) return 0;
    const std::string name = path ? path : "";
    std::lock_guard<std::mutex> graph(player->graph_lock);
    // Names differing only in case count as the same file, which is not opened again; an empty
    // prepared name never matches.
    if (!player->prepared_name.empty() && strcasecmp(name.c_str(), player->prepared_name.c_str()) == 0) {
        player->same_file = true;
        player->prepared_name = name;
        return 0;
    }
    if (player->pending && player->pending->reader.firstAudio()) {
        player->stop();
        player->state = 0;
    }
    player->stop();
    player->pending.reset();
    player->current.reset();
    player->prepared_name = name;
    player->same_file = false;
    player->graph_built = false;
    auto source = std::make_shared<Source>();
    source->path = name;
    const platform::media::MediaOpen opened = source->reader.open(name);
    if (opened != platform::media::MediaOpen::OK) {
        dsmedia::reportMedia("Could not add the source filter.");
        // pending is still null here and the former sources are gone, so a later start sequence
        // finds nothing to play.
        return opened == platform::media::MediaOpen::MISSING ? dsmedia::HR_E_FILE_NOT_FOUND
                                                              : dsmedia::HR_UNKNOWN_FILE_TYPE;
    }
    ++app.sources_opened;
    player->pending = std::move(source);
    return 0;
}

std::int32_t RunDS(std::int32_t) {
    auto& app = theKestrelsApp();
    // The bare pointer stays valid because the player's destructor lets the worker finish its
    // queue before the members go.
    if (Player* player = app.player.get()) player->post([player] { dsmedia::kestrels::startSequence(player); });
    return 0;
}

std::int32_t StopDS() {
    auto& app = theKestrelsApp();
    Player* player = app.player.get();
    if (!player || player->state != 2) return 0;
    std::lock_guard<std::mutex> graph(player->graph_lock);
    // The decoding thread has to end before the seek, as both use the same reader.
    player->stop();
    player->rewind();
    player->state = 0;
    return 0;
}

std::int32_t SetDSVolume(float gain) {
    auto& app = theKestrelsApp();
    Player* player = app.player.get();
    if (!player || app.stopping) {
        dsmedia::reportMedia("GraphBuilder is not ready.");
        return 0;
    }
    std::lock_guard<std::mutex> graph(player->graph_lock);
    // Tested before the gain, so a gain of 2 with nothing rendered answers E_NOTIMPL, not
    // E_INVALIDARG.
    if (!player->hasAudioRenderer()) return dsmedia::HR_E_NOTIMPL;
    // A positive volume is out of the renderer's range: refused, kept.
    if (gain > 1.0f) return dsmedia::HR_E_INVALIDARG;
    player->volume = dsmedia::kestrels::volumeOf(gain);
    return 0;
}

std::int32_t CheckDSStatus() {
    auto& app = theKestrelsApp();
    Player* player = app.player.get();
    return player ? player->state.load() : 0;
}

}  // extern "C"
