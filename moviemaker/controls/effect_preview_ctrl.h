// CEffectPreviewCtrl: the effect page's 160 x 120 picture, where a rendered
// effect preview plays as frames with its effect sounds, a busy animation
// runs while the engine prepares one, and the page's music plays. It owns
// the preview cache (CPreviewCache, moviemaker/records/preview_cache.h).
//
//  1. The current record (none, one being recorded, or one finished) and
//     the current frame (-1 without a record). A record is reused for its
//     key by UseCached only when it is finished (stored or played from the
//     cache): a preview stopped before its end plays what it holds but is
//     rendered again at the next Play.
//  2. The frame delay is 1000 / the frame rate, truncated (100 ms by
//     default and in busy mode). Playback runs on timer 10.
//  3. A frame step with n frames: when current + 1 >= n the slider's thumb
//     goes to 0 and the step ends playback; otherwise current advances by
//     one, the control repaints and the thumb moves to it.
//  4. A timer tick in busy mode turns the spinner (0 to 10, then 0);
//     otherwise it is a frame step, followed by the cue check unless it
//     ended, when the timer stops.
//  5. Cues: (frame << 16) | sound in the order added. The next cue from
//     frame f is the first at f or later (within the record), or, from
//     f > 0 with none left, the first one; its sound is loaded. The cue
//     check plays it when its frame is the current one and the effect-sound
//     volume is above 0, then looks for the next from current + 1.
//  6. Busy mode: the countdown (9 to 0) moves only down, to the integer
//     part of (0.999999 - done / total) x 10.
//  7. Sounds go through the control's sound player (its CKestrelsUser by
//     default); sound state 0 nothing, 1 an effect sound, 2 music. A sound
//     is played at the volume asked (its Play value and the player volume).
// GUI thread only.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "moviemaker/records/preview_cache.h"

namespace moviemaker {
class CKestrelsUser;
}

// Draws bitmaps 4086 to 4097 (the spinner and the countdown strip) into the
// current module.
void RegisterEffectPreviewBitmaps();

// What the control asks of the page's position slider.
class IPreviewSlider {
public:
    virtual ~IPreviewSlider() = default;
    // The range lo..hi, markers kept, the thumb at lo.
    virtual void SetPreviewRange(int lo, int hi) = 0;
    virtual void SetPreviewThumb(int position) = 0;
};

// The player the control's sounds go through (Kestrels' DirectShow road).
class IPreviewSound {
public:
    virtual ~IPreviewSound() = default;
    virtual void OpenPlayer() = 0;
    virtual void ClosePlayer() = 0;
    virtual bool SetPlayerFile(const std::string& path) = 0;
    virtual bool SetEffectSoundFile(std::int32_t number) = 0;
    virtual void Play(std::int32_t value) = 0;
    virtual void StopPlayer() = 0;
    virtual void SetPlayerVolume(double gain) = 0;
    virtual std::int32_t GetPlayerStatus() = 0;
};

class CEffectPreviewCtrl : public QWidget {
public:
    static constexpr int TIMER_ID = 10;
    static constexpr int WIDTH = 160;
    static constexpr int HEIGHT = 120;
    static constexpr int DEFAULT_DELAY = 100;

    // The cache in folder (the host's export-image folder when empty).
    explicit CEffectPreviewCtrl(QWidget* parent = nullptr, std::string folder = {});
    ~CEffectPreviewCtrl() override;

    // Takes the place of parent's control id at (x, y), width x height.
    bool Create(int id, QWidget* parent, int x, int y, int width, int height);
    void SetSlider(IPreviewSlider* slider) { slider_ = slider; }
    // Replaces the sound player (tests); the control does not own it.
    void SetSoundPlayer(IPreviewSound* sound);

    // Recording. BeginRecord: 0 (and no record) when the key is cached.
    int BeginRecord(std::int32_t clip, std::int32_t slot, std::int32_t width, std::int32_t height,
                    std::int32_t frames, double frame_rate, const std::string& picture);
    void AddFrame(const QImage& bitmap);
    void AddSoundCue(std::int32_t sound);
    // success: the delay set and the record stored; stopped (success and
    // cut short): kept for playing, not stored (1); failure: freed.
    void Finish(bool success, bool stopped = false);

    // 1: whether a record is current after it.
    bool UseCached(std::int32_t clip, std::int32_t slot);
    void Forget(std::int32_t clip, std::int32_t slot);
    void ForgetAroundClip(std::int32_t index);
    void ForgetAll();
    std::int32_t GetCurClip() const;
    std::int32_t GetCurSlot() const;

    void Play();
    void Rewind();
    void Stop();
    void Busy(bool on);
    int BusyProgress(float done, float total);
    // What timer 10 does (4).
    void OnTimer();

    // 7.
    void OpenPlayer();
    void ClosePlayer();
    void PlayEffectSoundNow(std::int32_t sound);
    void SetEffectSoundVolume(float volume);
    void PlayMusic(const std::string& path, float volume);
    void StopMusic();
    bool IsMusicPlaying();
    void SetMusicVolume(float volume);

    // "<export folder>prev<clip>.bmp": the source picture centred on black
    // at width x height; empty when it could not be written.
    std::string StillPreviewSource(std::int32_t clip, const std::string& source, std::int32_t width,
                                   std::int32_t height);

    CPreviewCache& Cache() { return cache_; }
    const CPreviewRec* viewRecord() const noexcept { return rec_.get(); }
    bool viewFinished() const noexcept { return finished_; }
    int viewFrame() const noexcept { return current_; }
    int viewDelay() const noexcept { return delay_; }
    bool viewPlaying() const noexcept { return timer_.isActive(); }
    int viewTimerInterval() const noexcept { return timer_.interval(); }
    bool viewBusy() const noexcept { return busy_; }
    int viewCountdown() const noexcept { return countdown_; }
    int viewSpinner() const noexcept { return spinner_; }
    int viewNextCue() const noexcept { return next_cue_; }
    int viewSoundState() const noexcept { return sound_state_; }
    // What the control shows now (the spinner and countdown, the frame, or black).
    QImage viewPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void freeRecord();
    int frameCount() const;
    bool frameStep();
    int nextCue(int from);
    void cueCheck();
    void setDelayFromRate();

    CPreviewCache cache_;
    std::unique_ptr<moviemaker::CKestrelsUser> kestrels_;
    std::unique_ptr<IPreviewSound> own_sound_;
    IPreviewSound* sound_ = nullptr;
    IPreviewSlider* slider_ = nullptr;
    std::unique_ptr<CPreviewRec> rec_;
    bool finished_ = false;
    int current_ = -1;
    int delay_ = DEFAULT_DELAY;
    bool busy_ = false;
    int countdown_ = 9;
    int spinner_ = 0;
    int next_cue_ = -1;
    float effect_volume_ = 1.0f;
    int sound_state_ = 0;
    bool player_open_ = false;
    std::array<QPixmap, 11> spinner_images_;
    QPixmap countdown_strip_;
    QTimer timer_;
};
