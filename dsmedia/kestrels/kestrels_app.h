// CKestrelsApp: all of Kestrels' state, one process-wide object built when
// the library loads.
//  1. Render settings (SetDEPreference): the first value is the video bit
//     rate when the current timeline is ASF, else the compressor index;
//     quality, frame rate, sample rate and channels are stored; then 8000
//     gives audio bit rate 8000, 8 bits, mono; 22050 16000, 8 bits, mono;
//     44100 64000 and 16 bits; any other rate leaves both.
//  2. Player: the prepared name, the pending and current sources, the
//     same-file and graph-built flags and the playing state, guarded by
//     graph_lock; start sequences run on worker, one at a time.
//  3. The stopping flag is set by FreeDS before it tears down and cleared
//     by InitDS; the worker tests it between its steps.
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

namespace platform::media {
class MediaReader;
}

namespace dsmedia::kestrels {

class Player;

struct CKestrelsApp {
    float volume_gain = 1.0f;
    std::uint8_t asf_output = 0;
    std::atomic<std::uint8_t> stopping{0};
    std::int32_t video_bit_rate = 256000;
    std::int32_t compressor_index = 0;
    std::int32_t quality = 75;
    std::int32_t frame_rate = 15;
    std::int32_t audio_bit_rate = 16000;
    std::int32_t bits_per_sample = 8;
    std::int32_t sample_rate = 22050;
    std::int32_t channels = 1;
    std::mutex lock;  // the rewind before playback starts

    std::int32_t output_width = 160;
    std::int32_t output_height = 120;

    // The player (InitDS to FreeDS).
    std::unique_ptr<Player> player;
    // Sources opened for playback since the library loaded (tests count them).
    std::atomic<std::int32_t> sources_opened{0};
    // Called by the worker as a start sequence begins (tests hold it there).
    std::function<void()> on_start_sequence;
};

CKestrelsApp& theKestrelsApp();

}  // namespace dsmedia::kestrels
