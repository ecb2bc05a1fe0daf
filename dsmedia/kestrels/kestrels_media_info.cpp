// Media inspection: GetVideoFileInfo and GetPosterBitmap.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "dsmedia/common/frame_grabber.h"
#include "dsmedia/kestrels/kestrels_exports.h"
#include "platform/media/media_reader.h"

namespace {

using dsmedia::reportMedia;
using platform::media::MediaNext;
using platform::media::MediaOpen;
using platform::media::MediaReader;

constexpr std::int32_t DEFAULT_BOX_WIDTH = 99;
constexpr std::int32_t DEFAULT_BOX_HEIGHT = 74;

}  // namespace

extern "C" {

// Each output may be null. Those given are zeroed before the file is opened, so every early return
// leaves zeros behind.
std::int32_t GetVideoFileInfo(const char* path, std::int32_t* width, std::int32_t* height, float* frame_rate,
                              float* duration) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (frame_rate) *frame_rate = 0.0f;
    if (duration) *duration = 0.0f;
    MediaReader reader;
    const MediaOpen opened = reader.open(path ? path : "");
    if (opened == MediaOpen::MISSING) return dsmedia::HR_FILE_MISSING;
    if (opened != MediaOpen::OK) {
        reportMedia("couldn't load the file!");
        return dsmedia::HR_E_FAIL;
    }
    const platform::media::MediaStream* video = reader.firstVideo();
    // A file with sound alone succeeds here with all outputs 0, its duration included.
    if (!video) return dsmedia::HR_S_OK;
    std::int32_t w = video->width, h = video->height;
    // A stream with this tag is reported at half size, 720 x 480 as 360 x 240; GetPosterBitmap
    // does not halve it.
    if (video->codec_tag == dsmedia::FOURCC_DVSD) {
        w /= 2;
        h /= 2;
    }
    float rate = static_cast<float>(video->frame_rate);
    const float length = static_cast<float>(video->duration);
    // Measuring means decoding, so it is done only when no rate is stated; a stream without a
    // length keeps rate 0.
    if (rate == 0.0f && length > 0.0f) rate = dsmedia::measureFrameRate(&reader);
    if (width) *width = w;
    if (height) *height = h;
    if (frame_rate) *frame_rate = rate;
    if (duration) *duration = length;
    return dsmedia::HR_S_OK;
}

// width and height carry the box in and the fitted size out. Success does not promise a picture:
// without video the answer is S_OK with a null buffer, and width and height still hold the
// caller's values.
std::int32_t GetPosterBitmap(const char* path, std::uint8_t** buffer, std::int32_t* size, std::int32_t* width,
                             std::int32_t* height) {
    if (!buffer || !size || !width || !height) return dsmedia::HR_E_POINTER;
    std::int32_t box_w = *width, box_h = *height;
    // No box (or a negative one): the default.
    if (box_w <= 0 || box_h <= 0) {
        box_w = DEFAULT_BOX_WIDTH;
        box_h = DEFAULT_BOX_HEIGHT;
    }
    *buffer = nullptr;
    *size = 0;
    MediaReader reader;
    const MediaOpen opened = reader.open(path ? path : "");
    if (opened == MediaOpen::MISSING) return dsmedia::HR_FILE_MISSING;
    if (opened != MediaOpen::OK) {
        reportMedia("couldn't load the file! ");
        return dsmedia::HR_E_FAIL;
    }
    const platform::media::MediaStream* video = reader.firstVideo();
    if (!video) return dsmedia::HR_S_OK;
    // Widened to 64 bits before abs and the products below, so that neither can overflow.
    const std::int64_t W = std::abs(static_cast<std::int64_t>(video->width));
    const std::int64_t H = std::abs(static_cast<std::int64_t>(video->height));
    std::int64_t w = W, h = H;
    if (W > box_w || H > box_h) {
        // Compares the two aspect ratios without dividing. 1920 x 1080 in 99 x 74: 142080 >
        // 106920, so the width fills the box and the height is 106920 / 1920 = 55. 640 x 480:
        // 47360 is not above 47520, so the height is 74 and the width 98. Smaller pictures are
        // never enlarged.
        if (W * box_h > H * box_w) {
            w = box_w;
            h = H * box_w / W;
        } else {
            h = box_h;
            w = W * box_h / H;
        }
    }
    *width = static_cast<std::int32_t>(w);
    *height = static_cast<std::int32_t>(h);
    const std::int64_t stride = platform::media::bgrStride(w);
    const std::int64_t bytes = 40 + stride * h;
    // Fitting can round a side to 0: 2000 x 10 in 99 x 74 gives height 990 / 2000 = 0, refused
    // here. The size limit keeps bytes within the 32-bit *size.
    if (w <= 0 || h <= 0 || bytes > std::numeric_limits<std::int32_t>::max() || !reader.startVideo(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h))) {
        reportMedia("couldn't get the poster frame size!");
        return dsmedia::HR_E_FAIL;
    }
    platform::media::VideoFrame frame;
    if (reader.nextVideoFrame(&frame) != MediaNext::FRAME) {
        reportMedia("couldn't get the poster frame buffer!");
        return dsmedia::HR_E_FAIL;
    }
    // Allocated only once a frame is in hand, so no failure path has a buffer to release; the
    // caller frees it with KestrelFreeBuffer.
    auto* out = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(bytes)));
    if (!out) return dsmedia::HR_E_FAIL;
    dsmedia::BitmapInfoHeader header;
    header.width = static_cast<std::int32_t>(w);
    header.height = static_cast<std::int32_t>(h);
    header.bit_count = 24;
    header.image_size = static_cast<std::uint32_t>(stride * h);
    std::memcpy(out, &header, 40);
    std::memcpy(out + 40, frame.rows.data(), static_cast<std::size_t>(stride * h));
    *buffer = out;
    *size = static_cast<std::int32_t>(bytes);
    return dsmedia::HR_S_OK;
}

}  // extern "C"
