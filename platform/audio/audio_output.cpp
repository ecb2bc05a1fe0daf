/*
 * Picks an output when it is opened and hands it back behind one interface: the sound server's
 * stream, a silent output that only keeps time, or that same timekeeping with a WAV file written
 * beside it. The silent and file outputs share one pacing scheme, in which samples are stored
 * first, then counted, then waited for against a steady clock. The server stream does its own
 * waiting inside the library calls.
 */
#include "platform/audio/audio_output.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace platform::audio {

namespace {

using Clock = std::chrono::steady_clock;

// Takes samples at the pace they would play.
class PacedOutput : public AudioOutput {
public:
    PacedOutput(std::int32_t rate, std::int32_t channels) : AudioOutput(rate, channels) {}
    bool write(const std::int16_t* samples, std::size_t frames) override {
        // The clock starts with the first samples, so time spent between opening and playing is
        // not taken for sound already played.
        if (written_ == 0) start_ = Clock::now();
        if (!store(samples, frames)) return false;
        written_ += frames;
        // At 44,100 Hz the lead is 4,410 frames: after 10,000 frames written, the call returns
        // when 5,590 of them would have played, about 127 ms after the start. Up to the lead
        // itself it does not wait.
        pace(written_ > lead() ? written_ - lead() : 0);
        return true;
    }
    // Without the lead, so it waits for the last frame written.
    void drain() override { pace(written_); }

protected:
    // Takes the samples before the wait; false ends write with the frames uncounted.
    virtual bool store(const std::int16_t*, std::size_t) { return true; }

private:
    // A tenth of a second may be ahead of the sound, as a device's buffer.
    std::size_t lead() const { return static_cast<std::size_t>(rate()) / 10; }
    // The due time is worked out from the start for the whole total, so rounding and late wake-ups
    // do not add up over many writes. A due time already past returns at once, which lets a late
    // caller catch up. The product needs 64 bits: in 32 it would overflow after 2,147 frames.
    void pace(std::size_t frames) {
        const auto due = start_ + std::chrono::microseconds(static_cast<std::int64_t>(frames) * 1000000 / rate());
        std::this_thread::sleep_until(due);
    }
    Clock::time_point start_;
    std::size_t written_ = 0;
};

class FileOutput : public PacedOutput {
public:
    FileOutput(std::int32_t rate, std::int32_t channels, const std::string& path)
        : PacedOutput(rate, channels), file_(std::fopen(path.c_str(), "wb")) {
        if (file_) header();
    }
    ~FileOutput() override {
        if (file_) std::fclose(file_);
    }

protected:
    bool store(const std::int16_t* samples, std::size_t frames) override {
        // Without an open file the samples are accepted and paced as by the silent output.
        if (!file_) return true;
        const std::size_t count = frames * static_cast<std::size_t>(channels());
        std::vector<std::uint8_t> bytes(count * 2);
        for (std::size_t i = 0; i < count; ++i) {
            // The bytes are split by hand, so the file is little-endian on any machine.
            const auto v = static_cast<std::uint16_t>(samples[i]);
            bytes[2 * i] = static_cast<std::uint8_t>(v);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return false;
        data_bytes_ += static_cast<std::uint32_t>(bytes.size());
        // The header takes its sizes from data_bytes_, so it follows the addition.
        header();
        return true;
    }

private:
    // Writes the 44-byte header over the old one and returns to the end, where the next samples
    // must go. The RIFF size leaves out its own first 8 bytes, hence 36 plus the data. For 44,100
    // Hz stereo the byte rate is 176,400 and the frame size 4.
    void header() {
        std::uint8_t h[44];
        auto put32 = [&](int at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        auto put16 = [&](int at, std::uint16_t v) {
            h[at] = static_cast<std::uint8_t>(v);
            h[at + 1] = static_cast<std::uint8_t>(v >> 8);
        };
        std::memcpy(h, "RIFF", 4);
        put32(4, 36 + data_bytes_);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put32(16, 16);
        put16(20, 1);
        put16(22, static_cast<std::uint16_t>(channels()));
        put32(24, static_cast<std::uint32_t>(rate()));
        put32(28, static_cast<std::uint32_t>(rate() * channels() * 2));
        put16(32, static_cast<std::uint16_t>(channels() * 2));
        put16(34, 16);
        std::memcpy(h + 36, "data", 4);
        put32(40, data_bytes_);
        std::fseek(file_, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, file_);
        std::fseek(file_, 0, SEEK_END);
        std::fflush(file_);
    }
    std::FILE* file_;
    std::uint32_t data_bytes_ = 0;
};

class PulseOutput : public AudioOutput {
public:
    // Takes over the stream, which must not be null; the destructor frees it.
    PulseOutput(std::int32_t rate, std::int32_t channels, pa_simple* stream)
        : AudioOutput(rate, channels), stream_(stream) {}
    ~PulseOutput() override { pa_simple_free(stream_); }
    bool write(const std::int16_t* samples, std::size_t frames) override {
        int error = 0;
        // The library wants bytes: 480 stereo frames are 1,920.
        return pa_simple_write(stream_, samples, frames * static_cast<std::size_t>(channels()) * 2, &error) >= 0;
    }
    void drain() override {
        int error = 0;
        pa_simple_drain(stream_, &error);
    }

private:
    pa_simple* stream_;
};

}  // namespace

std::unique_ptr<AudioOutput> openAudioOutput(std::int32_t rate, std::int32_t channels, const std::string& stream_name) {
    // These bounds also keep the later arithmetic valid: pace divides by the rate, and the channel
    // count is narrowed to 8 bits.
    if (rate < 1 || rate > 384000 || channels < 1 || channels > 8) return nullptr;
    const char* choice = std::getenv("GLIMMORA_AUDIO_OUTPUT");
    const std::string chosen = choice ? choice : "";
    if (chosen == "null") return std::make_unique<PacedOutput>(rate, channels);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the 5 characters of the prefix are then cut off.
    if (chosen.rfind("file:", 0) == 0) return std::make_unique<FileOutput>(rate, channels, chosen.substr(5));
    pa_sample_spec sample_format;
    sample_format.format = PA_SAMPLE_S16LE;
    sample_format.rate = static_cast<std::uint32_t>(rate);
    sample_format.channels = static_cast<std::uint8_t>(channels);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "Glimmora", PA_STREAM_PLAYBACK, nullptr,
                                      stream_name.empty() ? "playback" : stream_name.c_str(), &sample_format, nullptr, nullptr,
                                      &error);
    // A missing server is no failure for the caller: the silent output keeps the same timing.
    if (!stream) {
        std::fprintf(stderr, "glimmora: no sound server (%s): playing silently\n", pa_strerror(error));
        return std::make_unique<PacedOutput>(rate, channels);
    }
    return std::make_unique<PulseOutput>(rate, channels, stream);
}

}  // namespace platform::audio
