// Sound out: interleaved signed 16-bit samples played at a rate, over
// PulseAudio's simple API (a PipeWire pulse server answers it too).
//
// The output is chosen when it opens, by GLIMMORA_AUDIO_OUTPUT:
//   unset      the sound server; without one, a silent output and one line
//              on standard error
//   null       a silent output
//   file:PATH  the samples that would play, written to PATH as a 16-bit
//              WAV file (rewritten whole for each output opened; its sizes
//              are correct after every write)
// Every output takes its samples at the pace they play (write blocks for
// as long as they last), so a player's state follows the sound.
// One output per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::audio {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Plays frames x channels samples; false when the output failed.
    virtual bool write(const std::int16_t* samples, std::size_t frames) = 0;
    // Waits until what was written has played.
    virtual void drain() = 0;
    std::int32_t rate() const noexcept { return rate_; }
    std::int32_t channels() const noexcept { return channels_; }

protected:
    AudioOutput(std::int32_t rate, std::int32_t channels) : rate_(rate), channels_(channels) {}

private:
    std::int32_t rate_;
    std::int32_t channels_;
};

// An output at the rate (1..384000) and channels (1..8); null only for
// values outside those.
std::unique_ptr<AudioOutput> openAudioOutput(std::int32_t rate, std::int32_t channels, const std::string& stream_name);

}  // namespace platform::audio
