// Kestrels' player: the sources of the prepared file, the decoding thread
// that feeds platform/audio, and the worker that runs start sequences one
// at a time.
//
//  1. A source is a media reader of the prepared file; it is "rendered"
//     when its first sound stream decodes (its "Output" pin).
//  2. run() starts the decoding thread from the source's position; stop()
//     ends it and keeps the position; rewind() seeks to 0.
//  3. The volume (hundredths of a decibel, -10,000..0) scales every sample
//     by 10^(volume / 2000) as it is written; it may change while playing.
//  4. post() queues a start sequence; drain() waits until none runs or
//     waits; the destructor drains and joins the worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/media/media_reader.h"

namespace dsmedia::kestrels {

struct Source {
    std::string path;
    platform::media::MediaReader reader;
    bool rendered = false;
};

class Player {
public:
    Player();
    ~Player();

    void post(std::function<void()> job);
    void drain();

    // Under graph_lock.
    std::mutex graph_lock;
    std::shared_ptr<Source> pending;
    std::shared_ptr<Source> current;
    std::string prepared_name;
    bool same_file = false;
    bool graph_built = false;
    std::atomic<std::int32_t> state{0};
    std::atomic<std::int32_t> volume{0};

    void run();
    void stop();
    void rewind();
    bool hasAudioRenderer() const { return current && current->rendered; }

private:
    void work();
    void play(std::shared_ptr<Source> source);

    std::thread play_thread_;
    std::atomic<bool> play_stop_{false};

    std::mutex queue_lock_;
    std::condition_variable queue_changed_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    bool closing_ = false;
    std::thread worker_;
};

}  // namespace dsmedia::kestrels
