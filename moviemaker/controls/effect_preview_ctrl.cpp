/*
 * Collects the rendered frames of one effect, keeps them in a cache and plays them with sound cues
 * on a timer. BeginRecord opens a record, AddFrame and AddSoundCue fill it, and Finish makes it
 * playable and stores it; UseCached brings a stored one back, after which Play runs it. The same
 * timer turns the spinner while the control is busy, and busy drawing takes precedence over the
 * record. One player serves both effect sounds and music, and sound_state_ tells which of them
 * used it last.
 */
#include "moviemaker/controls/effect_preview_ctrl.h"

#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "moviemaker/controls/state_bitmap_button.h"
#include "moviemaker/document/zephyra_doc.h"
#include "moviemaker/entry/client_exports.h"
#include "moviemaker/media/kestrels_user.h"
#include "moviemaker/records/host_services.h"
#include "platform/ui/resources.h"

namespace {

// Spinner pictures in their order, then the countdown strip.
constexpr int SPINNER_IDS[11] = {4097, 4087, 4089, 4090, 4091, 4092, 4093, 4094, 4095, 4096, 4088};
constexpr int COUNTDOWN_STRIP = 4086;

// A clock hand at eleven steps of a turn, over a dark dial.
QPixmap spinnerPicture(int n) {
    QPixmap pixmap(CEffectPreviewCtrl::WIDTH, CEffectPreviewCtrl::HEIGHT);
    pixmap.fill(QColor(0, 0, 0));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The centre of the picture; the hand points straight up for n = 0 and turns about 32.7
    // degrees per step.
    painter.translate(80, 60);
    painter.setPen(QPen(QColor(70, 90, 150), 3));
    painter.drawEllipse(QPointF(0, 0), 44, 44);
    painter.rotate(360.0 * n / 11.0);
    painter.setPen(QPen(QColor(255, 210, 90), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, 0), QPointF(0, -38));
    return pixmap;
}

// Ten cells of 160 x 120, cell n showing the digit n on pure blue (the mask).
QPixmap countdownStrip() {
    QPixmap pixmap(CEffectPreviewCtrl::WIDTH * 10, CEffectPreviewCtrl::HEIGHT);
    pixmap.fill(QColor(0, 0, 255));
    QPainter painter(&pixmap);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255));
    for (int n = 0; n < 10; ++n)
        painter.drawText(QRect(n * CEffectPreviewCtrl::WIDTH, 0, CEffectPreviewCtrl::WIDTH, CEffectPreviewCtrl::HEIGHT),
                         Qt::AlignCenter, QString::number(n));
    return pixmap;
}

HOST_SERVICES* host() {
    // Both pointers are tested here, so callers need to check only the result and the function
    // they want.
    return g_pBackDoor != nullptr && g_pBackDoor->table != nullptr ? g_pBackDoor : nullptr;
}

// Asks the host first and falls back to a folder under the work folder. The result is empty when
// neither gives one, and a failure to create the directory is ignored.
std::string exportFolder() {
    std::string folder;
    if (HOST_SERVICES* h = host(); h != nullptr && h->table->GetExportImageDir != nullptr) {
        char buffer[260] = {};
        if (h->table->GetExportImageDir(h, buffer, static_cast<std::int32_t>(sizeof buffer)) >= 0) folder = buffer;
    }
    if (folder.empty()) {
        const std::string work = moviemaker::zephyraWorkFolder();
        if (!work.empty()) folder = work + "/Export Image";
    }
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    return folder;
}

// Forwards the sound interface to a player it does not own; k must outlive this object.
class KestrelsSound : public IPreviewSound {
public:
    explicit KestrelsSound(moviemaker::CKestrelsUser& k) : k_(k) {}
    void OpenPlayer() override { k_.OpenPlayer(); }
    void ClosePlayer() override { k_.ClosePlayer(); }
    bool SetPlayerFile(const std::string& path) override { return k_.SetPlayerFile(path); }
    bool SetEffectSoundFile(std::int32_t number) override { return k_.SetEffectSoundFile(number); }
    void Play(std::int32_t value) override { k_.Play(value); }
    void StopPlayer() override { k_.StopPlayer(); }
    void SetPlayerVolume(double gain) override { k_.SetPlayerVolume(gain); }
    std::int32_t GetPlayerStatus() override { return k_.GetPlayerStatus(); }

private:
    moviemaker::CKestrelsUser& k_;
};

}  // namespace

void RegisterEffectPreviewBitmaps() {
    using platform::ui::registerBitmap;
    // The picture number is the position in SPINNER_IDS, not the id order, and is captured by
    // value because the callback outlives the loop step.
    for (int i = 0; i < 11; ++i) registerBitmap(SPINNER_IDS[i], [i] { return spinnerPicture(i); });
    registerBitmap(COUNTDOWN_STRIP, countdownStrip);
}

CEffectPreviewCtrl::CEffectPreviewCtrl(QWidget* parent, std::string folder)
    : QWidget(parent),
      cache_(folder.empty() ? exportFolder() : std::move(folder)),
      kestrels_(std::make_unique<moviemaker::CKestrelsUser>()) {
    own_sound_ = std::make_unique<KestrelsSound>(*kestrels_);
    sound_ = own_sound_.get();
    resize(WIDTH, HEIGHT);
    timer_.setInterval(delay_);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
    for (int i = 0; i < 11; ++i) {
        spinner_images_[static_cast<std::size_t>(i)] = platform::ui::loadBitmap(SPINNER_IDS[i]);
        // Drawn directly when the bitmap cannot be loaded, so painting need not test for a null
        // picture.
        if (spinner_images_[static_cast<std::size_t>(i)].isNull())
            spinner_images_[static_cast<std::size_t>(i)] = spinnerPicture(i);
    }
    countdown_strip_ = platform::ui::loadBitmap(COUNTDOWN_STRIP);
    if (countdown_strip_.isNull()) countdown_strip_ = countdownStrip();
}

CEffectPreviewCtrl::~CEffectPreviewCtrl() {
    timer_.stop();
    // Goes through sound_, so a player handed to SetSoundPlayer must still exist here if it was
    // opened.
    ClosePlayer();
}

bool CEffectPreviewCtrl::Create(int id, QWidget* parent, int x, int y, int width, int height) {
    if (!ReplaceControl(parent, id, this)) return false;
    setGeometry(x, y, width, height);
    return true;
}

// The pointer is borrowed, and null brings back the built-in player. Change it while the player is
// closed: player_open_ is kept, so a later ClosePlayer acts on the new one.
void CEffectPreviewCtrl::SetSoundPlayer(IPreviewSound* sound) { sound_ = sound != nullptr ? sound : own_sound_.get(); }

// --- records ---

void CEffectPreviewCtrl::freeRecord() {
    // Neither stops the timer nor touches the cache. Index -1 means that no frame is shown.
    rec_.reset();
    finished_ = false;
    current_ = -1;
    next_cue_ = -1;
}

int CEffectPreviewCtrl::frameCount() const { return rec_ && rec_->pictures ? rec_->pictures->viewCount() : 0; }

void CEffectPreviewCtrl::setDelayFromRate() {
    // Truncated to whole milliseconds: 30 frames a second give 33. A rate above 1000 would give 0
    // and is raised to 1 below. The timer takes the value at the next Play.
    delay_ = rec_ && rec_->frameRate > 0.0 ? static_cast<int>(1000.0 / rec_->frameRate) : DEFAULT_DELAY;
    if (delay_ <= 0) delay_ = 1;
}

int CEffectPreviewCtrl::BeginRecord(std::int32_t clip, std::int32_t slot, std::int32_t width, std::int32_t height,
                                    std::int32_t frames, double frame_rate, const std::string& picture) {
    Stop();
    freeRecord();
    // A stored preview makes rendering unnecessary: 0 is returned with no record held, and
    // UseCached has to load it. After 1 the caller adds frames and ends with Finish.
    if (cache_.Has(clip, slot)) {
        update();
        return 0;
    }
    rec_ = std::make_unique<CPreviewRec>();
    rec_->key = CPreviewCache::KeyOf(clip, slot);
    rec_->width = width;
    rec_->height = height;
    rec_->imageCount = frames;
    rec_->frameRate = frame_rate;
    rec_->name = picture;
    rec_->CreatePictures();
    rec_->pictures->grow = 2;
    return 1;
}

void CEffectPreviewCtrl::AddFrame(const QImage& bitmap) {
    if (!rec_ || finished_ || bitmap.isNull()) return;
    const int w = rec_->pictures->viewWidth(), h = rec_->pictures->viewHeight();
    if (w == 0 || h == 0) return;
    QImage frame = bitmap.size() == QSize(w, h) ? bitmap : bitmap.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Gives three bytes a pixel in blue, green, red order, the layout viewPicture reads back.
    frame = frame.convertToFormat(QImage::Format_BGR888);
    // QImage pads its rows to four bytes, while the record holds them packed. A width of 161 needs
    // 483 bytes but takes 484 in the image, so rows are copied one at a time.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        std::memcpy(bytes.data() + static_cast<std::size_t>(y) * w * 3, frame.constScanLine(y),
                    static_cast<std::size_t>(w) * 3);
    rec_->pictures->Add(bytes.data());
    // Moves on to the frame just added, so the preview is visible while it renders and AddSoundCue
    // knows the current frame.
    frameStep();
}

void CEffectPreviewCtrl::AddSoundCue(std::int32_t sound) {
    if (!rec_) return;
    // A cue that comes before the first frame is put on frame 0.
    const std::uint32_t frame = static_cast<std::uint32_t>(current_ < 0 ? 0 : current_);
    // Frame in the high 16 bits, sound in the low 16: sound 5 at frame 12 is 786437. Cues added
    // along with the frames come out in ascending frame order, which nextCue relies on.
    rec_->soundCues.push_back(static_cast<std::int32_t>((frame << 16) | (static_cast<std::uint32_t>(sound) & 0xFFFFu)));
}

void CEffectPreviewCtrl::Finish(bool success, bool stopped) {
    if (!rec_) return;
    if (!success) {
        freeRecord();
        update();
        return;
    }
    setDelayFromRate();
    if (stopped) return;  // played, never stored: the next Play renders it whole
    // From here AddFrame refuses further frames, and UseCached may keep this record without
    // loading it again.
    finished_ = true;
    cache_.Store(*rec_);
}

bool CEffectPreviewCtrl::UseCached(std::int32_t clip, std::int32_t slot) {
    const std::int32_t key = CPreviewCache::KeyOf(clip, slot);
    // A finished record for the same place is kept with its current position. A stopped one is not
    // finished, so it is dropped and the cache decides.
    if (!rec_ || !finished_ || rec_->key != key) {
        Stop();
        freeRecord();
        rec_ = cache_.Load(clip, slot);
        if (rec_) {
            finished_ = true;
            // Shows the first frame at once, before Play.
            current_ = 0;
            setDelayFromRate();
        }
        update();
    }
    return rec_ != nullptr;
}

void CEffectPreviewCtrl::Forget(std::int32_t clip, std::int32_t slot) {
    if (rec_ && rec_->key == CPreviewCache::KeyOf(clip, slot)) {
        Stop();
        freeRecord();
        update();
    }
    // Done even when another record is on show, so the stored copy goes in either case.
    cache_.Remove(clip, slot);
}

void CEffectPreviewCtrl::ForgetAroundClip(std::int32_t index) {
    // The transition before a clip is filed under the earlier clip. Index 3 forgets (2, 2), (3, 1)
    // and (3, 2); index 0 has no earlier clip and forgets (0, 0), (0, 1) and (0, 2).
    if (index > 0)
        Forget(index - 1, 2);
    else
        Forget(0, 0);
    Forget(index, 1);
    Forget(index, 2);
}

void CEffectPreviewCtrl::ForgetAll() {
    Stop();
    freeRecord();
    cache_.RemoveAll();
    update();
}

std::int32_t CEffectPreviewCtrl::GetCurClip() const {
    // Shifted as unsigned so that a clip number of 32768 or more does not come out negative.
    return rec_ ? static_cast<std::int32_t>(static_cast<std::uint32_t>(rec_->key) >> 16) : -1;
}
std::int32_t CEffectPreviewCtrl::GetCurSlot() const { return rec_ ? (rec_->key & 0xFFFF) : -1; }

// --- playback ---

bool CEffectPreviewCtrl::frameStep() {
    const int n = frameCount();
    // At the last frame, or with no frames, the index stays where it is and true is returned: the
    // picture remains while the slider goes back to 0.
    if (current_ + 1 >= n) {
        if (slider_) slider_->SetPreviewThumb(0);
        return true;
    }
    ++current_;
    bool end = false;
    if (current_ > n - 1) {
        current_ = n - 1;
        end = true;
    }
    update();
    if (slider_) slider_->SetPreviewThumb(current_);
    return end;
}

// Returns the frame of the next cue at or after from, and also loads that cue's sound into the
// player, so cueCheck has only to start it.
int CEffectPreviewCtrl::nextCue(int from) {
    if (!rec_) return -1;
    const int n = frameCount();
    for (std::int32_t cue : rec_->soundCues) {
        const int frame = static_cast<int>(static_cast<std::uint32_t>(cue) >> 16);
        // Cues past the last frame are ignored; stopping here needs the list in ascending order.
        if (frame >= n) break;
        if (frame >= from) {
            sound_->SetEffectSoundFile(cue & 0xFFFF);
            return frame;
        }
    }
    // Nothing is left ahead, so the first cue is made ready for another run. With cues at 0 and 40
    // of 60 frames, from 41 gives 0. From 0 there is nothing to wrap to.
    if (from > 0 && !rec_->soundCues.empty()) {
        const std::int32_t first = rec_->soundCues.front();
        sound_->SetEffectSoundFile(first & 0xFFFF);
        return static_cast<int>(static_cast<std::uint32_t>(first) >> 16);
    }
    return -1;
}

void CEffectPreviewCtrl::cueCheck() {
    if (effect_volume_ > 0.0f && current_ == next_cue_) {
        sound_->Play(static_cast<std::int32_t>(effect_volume_));
        sound_->SetPlayerVolume(effect_volume_);
        sound_state_ = 1;
        // Searches from the following frame so that this cue does not match again; of two cues on
        // one frame, the first is heard.
        next_cue_ = nextCue(current_ + 1);
    }
}

void CEffectPreviewCtrl::OnTimer() {
    // While busy a tick turns the spinner through 0 to 10 and leaves the record's position alone.
    if (busy_) {
        spinner_ = spinner_ >= 10 ? 0 : spinner_ + 1;
        update();
        return;
    }
    // True means the end was reached: playback stops there and does not loop.
    if (!frameStep())
        cueCheck();
    else
        timer_.stop();
}

void CEffectPreviewCtrl::Play() {
    if (!rec_ || busy_) return;
    // Must come before cueCheck, which compares the current frame with this value. The first tick
    // arrives one delay later, so a cue on the starting frame is played from here.
    next_cue_ = nextCue(current_);
    if (slider_) slider_->SetPreviewRange(0, frameCount());
    timer_.start(delay_);
    cueCheck();
    update();
}

void CEffectPreviewCtrl::Rewind() {
    // An index of -1 stays, as there is no frame to go back to. Play starts from the current
    // frame, so a finished run needs this call before it can be seen again.
    if (current_ > 0) current_ = 0;
    update();
}

// Halts the timer alone; the position, the record and any sound already started are left as they
// are.
void CEffectPreviewCtrl::Stop() { timer_.stop(); }

void CEffectPreviewCtrl::Busy(bool on) {
    if (on) {
        // Replaces the playback delay; Finish or a fresh load in UseCached sets it from the frame
        // rate again.
        delay_ = DEFAULT_DELAY;
        countdown_ = 9;
        spinner_ = 0;
        busy_ = true;
        timer_.start(delay_);
    } else {
        busy_ = false;
        timer_.stop();
    }
    update();
}

int CEffectPreviewCtrl::BusyProgress(float done, float total) {
    if (!busy_) return 0;
    if (total > 0.0f) {
        // Using 0.999999 in place of 1 keeps the start at digit 9, not 10. Half done gives 4, and
        // done equal to total gives 0.
        const int next = static_cast<int>((0.999999 - static_cast<double>(done) / total) * 10.0);
        // The digit never goes up, even if progress falls back, and overshoot is held at 0 to stay
        // inside the strip.
        if (next < countdown_) {
            countdown_ = next < 0 ? 0 : next;
            update();
        }
    }
    return 1;
}

// --- sounds ---

void CEffectPreviewCtrl::OpenPlayer() {
    if (player_open_) return;
    sound_->OpenPlayer();
    player_open_ = true;
}

void CEffectPreviewCtrl::ClosePlayer() {
    if (!player_open_) return;
    sound_->StopPlayer();
    sound_->ClosePlayer();
    player_open_ = false;
    // State 0 is no sound, 1 an effect sound and 2 music; the volume and stop methods use it to
    // leave the other kind alone.
    sound_state_ = 0;
}

void CEffectPreviewCtrl::PlayEffectSoundNow(std::int32_t sound) {
    if (effect_volume_ <= 0.0f) return;
    sound_->SetEffectSoundFile(sound);
    sound_->Play(static_cast<std::int32_t>(effect_volume_));
    sound_->SetPlayerVolume(effect_volume_);
    sound_state_ = 1;
}

void CEffectPreviewCtrl::SetEffectSoundVolume(float volume) {
    effect_volume_ = volume;
    // The new volume is kept for later cues in any case, but the player is touched only if an
    // effect sound is running, so music keeps its own level.
    if (sound_state_ == 1 && sound_->GetPlayerStatus() != 0) {
        if (volume == 0.0f) sound_->StopPlayer();
        sound_->SetPlayerVolume(volume);
    }
}

void CEffectPreviewCtrl::PlayMusic(const std::string& path, float volume) {
    // Music at zero volume is not started at all, and SetMusicVolume cannot start it later because
    // it acts on playing music.
    if (path.empty() || volume <= 0.0f) return;
    sound_->SetPlayerFile(path);
    sound_->Play(static_cast<std::int32_t>(volume));
    sound_->SetPlayerVolume(volume);
    sound_state_ = 2;
}

void CEffectPreviewCtrl::StopMusic() {
    if (sound_state_ != 2) return;
    sound_->StopPlayer();
    sound_state_ = 0;
}

// State 2 remains after a piece has ended by itself, so the player's status is asked as well.
bool CEffectPreviewCtrl::IsMusicPlaying() { return sound_state_ == 2 && sound_->GetPlayerStatus() != 0; }

void CEffectPreviewCtrl::SetMusicVolume(float volume) {
    if (IsMusicPlaying()) sound_->SetPlayerVolume(volume);
}

std::string CEffectPreviewCtrl::StillPreviewSource(std::int32_t clip, const std::string& source, std::int32_t width,
                                                   std::int32_t height) {
    char name[32];
    std::snprintf(name, sizeof name, "prev%d.bmp", static_cast<int>(clip));
    // One file per clip, such as prev3.bmp for clip 3, so a later call for that clip uses the same
    // path. The name is appended directly, so the folder must end in a separator.
    const std::string path = cache_.viewFolder() + name;
    if (!kestrels_->WriteStillBmp(source, path, width, height)) return {};
    return path;
}

// --- painting ---

QImage CEffectPreviewCtrl::viewPicture() const {
    QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 0));
    QPainter painter(&image);
    if (busy_) {
        painter.drawPixmap(0, 0, spinner_images_[static_cast<std::size_t>(spinner_)]);
        // Cuts out the cell of the current digit: 9 starts at x = 1440. Its blue is made
        // transparent next, leaving the spinner visible around the digit.
        QPixmap cell = countdown_strip_.copy(countdown_ * WIDTH, 0, WIDTH, HEIGHT);
        cell.setMask(cell.createMaskFromColor(QColor(0, 0, 255), Qt::MaskInColor));
        painter.drawPixmap(0, 0, cell);
        return image;
    }
    if (rec_ && rec_->pictures && current_ >= 0) {
        const std::uint8_t* bytes = rec_->pictures->viewPicture(static_cast<std::size_t>(current_));
        if (bytes != nullptr) {
            const int w = rec_->pictures->viewWidth(), h = rec_->pictures->viewHeight();
            // Wraps the record's bytes without copying them, so they must stay in place until the
            // drawing below is done. The row length is given because the packed rows lack the
            // padding QImage would assume.
            const QImage frame(bytes, w, h, w * 3, QImage::Format_BGR888);
            painter.drawImage(0, 0, frame);
        }
    }
    return image;
}

void CEffectPreviewCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, viewPicture());
}
