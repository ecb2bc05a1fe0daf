/*
 * Turns the engine's progress, frame and end reports into calls on the preview control; a stop
 * asked for through RequestStop takes effect at the next progress report.
 */
#include "moviemaker/pages/effect_preview_state.h"

#include <QPixmap>

#include "moviemaker/controls/effect_preview_ctrl.h"
#include "moviemaker/pages/zephyra_view.h"

int CEffectPreviewState::RequestStop() {
    const int state = state_.load();
    if (state != 1 && state != 2) return 0;
    stop_ = true;
    return 1;
}

bool CEffectPreviewState::OnRenderProgress(float done, float total) {
    if (stop_.load()) {
        if (ctrl_.viewBusy()) ctrl_.Busy(false);
        return false;
    }
    const int state = state_.load();
    if (state == 1) {
        ctrl_.BusyProgress(done, total);
        return true;
    }
    if (state == 2) thumb_ = static_cast<int>(done);
    return true;
}

bool CEffectPreviewState::OnRenderFrame(const void* bits, int width, int height, int bytes_per_pixel, int sound) {
    const QPixmap picture = CZephyraView::CreateBitmapFromBits(bits, width, height, bytes_per_pixel);
    // Leaving before AddFrame means a failed picture adds neither a frame nor a sound cue.
    if (picture.isNull()) return false;
    ctrl_.AddFrame(picture.toImage());
    if (sound > 0) ctrl_.AddSoundCue(sound);
    return true;
}

void CEffectPreviewState::Done(long result) {
    // Read before the flag is cleared below, so that Finish still learns of the stop.
    const bool stopped = stop_.load();
    ctrl_.Finish(result >= 0, stopped);
    state_ = 0;
    stop_ = false;
    thumb_ = -1;
    if (result >= 0) {
        ctrl_.Rewind();
        ctrl_.Play();
    }
}
