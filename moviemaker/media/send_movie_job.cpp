/*
 * Re-encodes one movie file through a single edit session. SetSource and SetOutput store the
 * parameters, Convert spends them, and the C callback at the end lets a library that knows only a
 * void pointer start it.
 */
#include "moviemaker/media/send_movie_job.h"

#include <strings.h>

#include <cmath>

namespace moviemaker {

namespace {
constexpr std::int32_t JOB_E_FAIL = static_cast<std::int32_t>(0x80004005u);
}

bool IsAsfPath(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    return dot != std::string::npos && ::strcasecmp(path.c_str() + dot + 1, "asf") == 0;
}

// The negated test also sends NaN to 1. The upper clamp comes before the cast, which is undefined
// for values out of range; 29.97 gives 29.
std::int32_t WholeFrameRate(double rate) {
    if (!(rate >= 1.0)) return 1;
    return rate >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(rate);
}

void CSendMovieJob::SetSource(const std::string& path, double duration) {
    source_ = path;
    duration_ = duration;
}

void CSendMovieJob::SetOutput(const std::string& path, std::int32_t width, std::int32_t height,
                              std::int32_t bit_rate, double frame_rate, std::int32_t sample_rate,
                              std::int32_t channels) {
    output_ = path;
    width_ = width;
    height_ = height;
    bit_rate_ = bit_rate;
    frame_rate_ = frame_rate;
    sample_rate_ = sample_rate;
    channels_ = channels;
}

bool CSendMovieJob::Convert() {
    // Checked first because the wrappers answer 0 for a missing export, which the final test would
    // take for success.
    if (!CKestrelsUser::canRender()) {
        result_ = JOB_E_FAIL;
        return false;
    }
    const bool asf = IsAsfPath(output_);
    kestrels_.BeginEdit(width_, height_, asf);
    kestrels_.SetPreference(bit_rate_, QUALITY, WholeFrameRate(frame_rate_), sample_rate_, channels_);
    kestrels_.AddVideo(source_, 0.0, duration_, 0.0, duration_);
    kestrels_.AddSound(source_, 0.0, duration_, 0.0, duration_, 1.0);
    result_ = kestrels_.Render(output_, callback_);
    kestrels_.EndEdit();
    return result_ >= 0;
}

}  // namespace moviemaker

// The context must be a CSendMovieJob pointer; null answers failure.
extern "C" int SendMovieConvertCallback(void* job) {
    auto* self = static_cast<moviemaker::CSendMovieJob*>(job);
    return self != nullptr && self->Convert() ? 0 : static_cast<int>(0x80004005u);
}
