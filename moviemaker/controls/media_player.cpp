/*
 * Plays a movie in a widget: the GUI thread decodes pictures as a timer moves the position, while
 * a worker thread with its own reader decodes the sound. New pictures come from showFrameAt, which
 * sets the position, decodes up to it and asks for a repaint. Play starts the sound and the clock
 * from the same position; after that they run independently. The worker uses copies of the path,
 * range and gain and shares only sound_stop_ with the GUI thread.
 */
#include "moviemaker/controls/media_player.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/media/media_reader.h"

namespace {

constexpr int BAR_HEIGHT = 6;

// A decoded frame (bottom-up BGR rows) as a picture: its rows copied in
// the other order into a picture of the same byte layout.
QImage pictureOf(const platform::media::VideoFrame& frame) {
    // Rows are copied one by one because both sides may pad them: the source steps by its stride,
    // QImage by its own aligned row length. With height 120, picture row 0 takes stored row 119.
    QImage image(frame.width, frame.height, QImage::Format_BGR888);
    const auto row_bytes = static_cast<std::size_t>(frame.width) * 3;
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(image.scanLine(y),
                    frame.rows.data() + static_cast<std::size_t>(frame.height - 1 - y) * static_cast<std::size_t>(frame.stride),
                    row_bytes);
    return image;
}

}  // namespace

CMediaPlayer2::CMediaPlayer2(QWidget* parent) : QWidget(parent) {
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { onTick(); });
}

CMediaPlayer2::~CMediaPlayer2() { stopSound(); }

void CMediaPlayer2::startSound(double from, double to) {
    // The old thread is joined before sound_stop_ is cleared, or it could miss the stop; assigning
    // to a still joinable std::thread would also end the program.
    stopSound();
    if (path_.empty()) return;
    sound_stop_ = false;
    const std::string path = path_;
    // The gain is fixed for this run: a volume set during playback counts from the next start. 500
    // gives 0.5.
    const double gain = std::clamp(volume_, 0, 1000) / 1000.0;
    sound_ = std::thread([this, path, from, to, gain] {
        platform::media::MediaReader reader;
        if (reader.open(path) != platform::media::MediaOpen::OK || reader.firstAudio() == nullptr) return;
        const std::int32_t rate = reader.firstAudio()->sample_rate > 0 ? reader.firstAudio()->sample_rate : 22050;
        const std::int32_t channels = std::clamp(reader.firstAudio()->channels, 1, 2);
        if (!reader.startAudio(rate, channels) || !reader.seek(from)) return;
        auto out = platform::audio::openAudioOutput(rate, channels, "ZEPHYRA!");
        if (!out) return;
        // Counts sample frames, one sample per channel: 2 s at 22050 is 44100, mono or stereo. The
        // last block is cut to what is left.
        auto left = static_cast<std::int64_t>((to - from) * rate);
        std::vector<std::int16_t> block;
        while (!sound_stop_ && left > 0) {
            block.clear();
            if (reader.nextAudio(&block) != platform::media::MediaNext::FRAME) break;
            auto frames = static_cast<std::int64_t>(block.size() / static_cast<std::size_t>(channels));
            frames = std::min(frames, left);
            for (std::size_t i = 0; i < static_cast<std::size_t>(frames * channels); ++i)
                block[i] = static_cast<std::int16_t>(block[i] * gain);
            if (!out->write(block.data(), static_cast<std::size_t>(frames))) break;
            left -= frames;
        }
    });
}

void CMediaPlayer2::stopSound() {
    sound_stop_ = true;
    if (sound_.joinable()) sound_.join();
}

// Unlike stopSound this leaves the flag alone, so the caller blocks until the thread ends by
// itself.
void CMediaPlayer2::WaitForSound() {
    if (sound_.joinable()) sound_.join();
}

void CMediaPlayer2::SetFileName(const std::string& path) {
    timer_.stop();
    stopSound();
    reader_.reset();
    frame_ = QImage();
    frame_time_ = -1.0;
    position_ = duration_ = rate_ = 0.0;
    path_ = path;
    state_ = STATE_NO_FILE;
    update();
    if (path.empty()) return;
    auto reader = std::make_unique<platform::media::MediaReader>();
    // reader_ is set only once the video has started, so a file that fails keeps its path_ but
    // leaves state_ at STATE_NO_FILE and Play without effect.
    if (reader->open(path) != platform::media::MediaOpen::OK || reader->firstVideo() == nullptr ||
        !reader->startVideo(0, 0))
        return;
    duration_ = reader->firstVideo()->duration;
    rate_ = reader->firstVideo()->frame_rate;
    reader_ = std::move(reader);
    state_ = STATE_STOPPED;
    showFrameAt(selection_start_ > 0.0 ? selection_start_ : 0.0);
    if (autostart_) Play();
}

void CMediaPlayer2::SetProperty1017(bool show_bar) {
    bar_ = show_bar;
    update();
}

double CMediaPlayer2::endOfPlay() const {
    return selection_end_ >= 0.0 && selection_end_ < duration_ ? selection_end_ : duration_;
}

void CMediaPlayer2::showFrameAt(double seconds) {
    position_ = std::clamp(seconds, 0.0, std::max(duration_, 0.0));
    if (!reader_) return;
    // With 10 frames a second and the frame at 2.0 shown, 2.05 keeps it, 2.1 decodes on, and 1.9
    // or 3.5 seeks.
    const double step = rate_ > 0.0 ? 1.0 / rate_ : 0.0;
    // Forward by less than a second: decode on; otherwise seek.
    if (frame_time_ < 0.0 || position_ < frame_time_ || position_ > frame_time_ + 1.0) {
        if (!reader_->seek(position_)) return;
        frame_time_ = -1.0;
    } else if (position_ < frame_time_ + step - 1e-9 && !frame_.isNull()) {
        update();
        return;  // the shown frame still stands
    }
    // One frame's memory kept from call to call.
    if (!decoded_) decoded_ = std::make_unique<platform::media::VideoFrame>();
    platform::media::VideoFrame& frame = *decoded_;
    while (reader_->nextVideoFrame(&frame) == platform::media::MediaNext::FRAME) {
        frame_time_ = frame.time;
        // The second test accepts a frame within one step of the end, where none may follow: at 10
        // frames a second and a duration of 10.0, a frame at 9.95 serves position 10.0.
        if (frame.time + 1e-6 >= position_ || frame.time + step > duration_) {
            frame_ = pictureOf(frame);
            break;
        }
    }
    update();
}

void CMediaPlayer2::SetCurrentPosition(double seconds) { showFrameAt(seconds); }

// Paused playback goes on from position_; stopped playback starts over at the selection start when
// the position is at the end or before that start.
void CMediaPlayer2::Play() {
    if (!reader_ || state_ == STATE_PLAYING) return;
    if (state_ == STATE_STOPPED) {
        const double from = selection_start_ > 0.0 ? selection_start_ : 0.0;
        if (position_ + 1e-9 >= endOfPlay() || position_ < from) showFrameAt(from);
    }
    state_ = STATE_PLAYING;
    startSound(position_, endOfPlay());
    clock_.start();
    // The interval is truncated, 33 ms at 30 frames a second, but this adds no drift: onTick moves
    // by the time measured.
    timer_.start(rate_ > 0.0 ? std::max(1, static_cast<int>(1000.0 / rate_)) : 100);
}

void CMediaPlayer2::Pause() {
    if (state_ != STATE_PLAYING) return;
    timer_.stop();
    stopSound();
    state_ = STATE_PAUSED;
}

void CMediaPlayer2::Stop() {
    if (!reader_) return;
    timer_.stop();
    stopSound();
    state_ = STATE_STOPPED;
    showFrameAt(selection_start_ > 0.0 ? selection_start_ : 0.0);
}

void CMediaPlayer2::Advance(double seconds) {
    if (state_ != STATE_PLAYING) return;
    const double end = endOfPlay();
    const double next = position_ + seconds;
    // The sound thread is not stopped here; it ends by itself when its frames run out. From 3.98
    // with an end of 4.0, a step of 0.04 stops at 4.0.
    if (next + 1e-9 >= end) {
        timer_.stop();
        state_ = STATE_STOPPED;
        showFrameAt(end);
        return;
    }
    showFrameAt(next);
}

void CMediaPlayer2::onTick() {
    const double elapsed = static_cast<double>(clock_.restart()) / 1000.0;
    Advance(elapsed);
}

QRect CMediaPlayer2::viewFrameRect() const {
    if (frame_.isNull()) return {};
    const int room_h = std::max(0, height() - (bar_ ? BAR_HEIGHT : 0));
    QSize size = frame_.size();
    // A 320 x 240 frame in a 400 x 306 widget with the bar has 400 x 300 of room and fills it.
    if (display_ != 0) size = size.scaled(width(), room_h, Qt::KeepAspectRatio);
    return {(width() - size.width()) / 2, (room_h - size.height()) / 2, size.width(), size.height()};
}

void CMediaPlayer2::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRect target = viewFrameRect();
    if (!target.isEmpty()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != frame_.size());
        painter.drawImage(target, frame_);
    }
    if (bar_) {
        const QRect bar(0, height() - BAR_HEIGHT, width(), BAR_HEIGHT);
        painter.fillRect(bar, QColor(40, 40, 40));
        if (duration_ > 0.0)
            painter.fillRect(QRect(bar.left(), bar.top() + 1, static_cast<int>(width() * position_ / duration_),
                                   BAR_HEIGHT - 2),
                             QColor(90, 150, 230));
    }
}
