/*
 * Estimates a video stream's frame rate by decoding its first second and counting the frames, and
 * prints diagnostic texts when the environment asks for them.
 */
#include "dsmedia/common/frame_grabber.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/media/media_reader.h"

namespace dsmedia {

float measureFrameRate(platform::media::MediaReader* reader) {
    using platform::media::MediaNext;
    const platform::media::MediaStream* video = reader->firstVideo();
    if (!video) return 0.0f;
    // The smallest frames: only their times count.
    if (!reader->startVideo(std::min(video->width, 16), std::min(video->height, 16))) return 0.0f;
    CFrameGrabberCallback counter;
    platform::media::VideoFrame frame;
    while (reader->nextVideoFrame(&frame) == MediaNext::FRAME && frame.time < 1.0) counter.sample(frame.time);
    // Frames at 0, 0.04 and so on to 0.96 s give 25 / 0.96, about 26.04; a lone frame at 0 leaves
    // 0.
    return counter.viewRate();
}

void reportMedia(const std::string& text) {
    if (std::getenv("GLIMMORA_MEDIA_LOG")) std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace dsmedia
