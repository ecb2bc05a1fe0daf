// CMediaPlayer2: the movie player of the three pages (control 4000), a
// widget of ours decoding with platform/media. Its operations keep the
// player control's dispatch numbers:
//   1027 position (seconds), 1003 duration, 1026 the file ("" unloads),
//   1017 the control bar shown, 1030 volume in thousandths (1000 full),
//   1068 play state, 1032 display size (0: the movie's own size centred,
//   otherwise fitted into the widget), 15 and 16 the selection's start and
//   end in seconds (playing starts at 15 and stops at 16; negative: none),
//   23 start playing when a file is loaded; methods 2001 Play, 2002 Pause,
//   2003 Stop.
//
//  1. Play states: 0 stopped, 1 paused, 2 playing, 8 no playable file.
//  2. Loading shows the frame at the selection start (0 without one) and
//     plays at once only when 23 is set.
//  3. The shown frame is the first decoded frame at or after the position.
//     Playing moves the position by the clock (Advance moves it by hand);
//     at the selection end or the movie's end the player stops there
//     (state 0, the position kept).
//  4. Stop: state 0, the position back to the selection start (0).
//  5. Sound: while playing, the file's first sound stream from the
//     position to the end of play goes to platform/audio on a thread of
//     the player's, scaled by 1030 / 1000; Pause, Stop, another file and
//     the player's end stop it.
// GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace platform::media {
class MediaReader;
struct VideoFrame;
}

class CMediaPlayer2 : public QWidget {
public:
    static constexpr int STATE_STOPPED = 0;
    static constexpr int STATE_PAUSED = 1;
    static constexpr int STATE_PLAYING = 2;
    static constexpr int STATE_NO_FILE = 8;

    explicit CMediaPlayer2(QWidget* parent = nullptr);
    ~CMediaPlayer2() override;

    double GetCurrentPosition() const { return position_; }
    void SetCurrentPosition(double seconds);
    double GetDuration() const { return duration_; }
    void SetFileName(const std::string& path);
    const std::string& GetFileName() const noexcept { return path_; }
    void SetProperty1017(bool show_bar);
    void SetProperty1030(std::int32_t volume) { volume_ = volume; }
    std::int32_t GetProperty1030() const noexcept { return volume_; }
    std::int32_t GetPlayState() const noexcept { return state_; }
    void SetProperty1032(std::int32_t display) {
        display_ = display;
        update();
    }
    double GetProperty15() const noexcept { return selection_start_; }
    void SetProperty15(double seconds) { selection_start_ = seconds; }
    void SetProperty16(double seconds) { selection_end_ = seconds; }
    void SetProperty23(bool autostart) { autostart_ = autostart; }
    void Play();
    void Pause();
    void Stop();

    // The clock's step, by hand (3).
    void Advance(double seconds);
    // Waits until the sound thread has played what it was given.
    void WaitForSound();
    // The frame shown (null without one) and where it is drawn.
    const QImage& viewFrame() const noexcept { return frame_; }
    QRect viewFrameRect() const;
    bool viewControlBar() const noexcept { return bar_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showFrameAt(double seconds);
    void startSound(double from, double to);
    void stopSound();
    void onTick();
    double endOfPlay() const;

    std::unique_ptr<platform::media::MediaReader> reader_;
    std::unique_ptr<platform::media::VideoFrame> decoded_;
    std::string path_;
    double duration_ = 0.0;
    double rate_ = 0.0;
    double position_ = 0.0;
    double frame_time_ = -1.0;
    double selection_start_ = -1.0;
    double selection_end_ = -1.0;
    bool autostart_ = true;
    bool bar_ = true;
    std::int32_t volume_ = 1000;
    std::int32_t display_ = 1;
    std::int32_t state_ = STATE_NO_FILE;
    QImage frame_;
    QTimer timer_;
    QElapsedTimer clock_;
    std::thread sound_;
    std::atomic<bool> sound_stop_{false};
};
