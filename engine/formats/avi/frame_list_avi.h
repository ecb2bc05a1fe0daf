// The export of a rendered frame list to an AVI file (the file kind 20 of
// the image formats' save road, taken when a request is set).
//
// Rules (tests cite them):
//  1. The frame size is the first frame's box, not rounded; every frame is
//     read in that box as 8-bit A, R, G, B and written as B, G, R, A, top
//     row first (the media layer's layout); what a smaller frame does not
//     cover is black (0, 0, 0, 0).
//  2. The range is every frame with whole_range, else first..last, clipped
//     to the list; frame t goes to position t - first after the file's
//     start (a new file starts at 0, an appended one at its length), and
//     progress counts t + 1 of last + 1.
//  3. A pause above 0 writes the last frame again
//     trunc(fps x pause_ms x 0.001 + 0.51) times.
//  4. An existing file is appended to when its first video stream has the
//     same size; another size shows "Can not append AVI frames that frame
//     size is different from the original." and leaves it unchanged.
//  5. An encoder that refuses shows message 4223 and the session's
//     compressor choice until one takes the frames; Cancel fails the save.
//  6. Any failure (a Cancel, an engine error reading a frame, a write)
//     leaves no file of its own and an appended file as it was (the media
//     layer writes under a temporary name); the failure is on the status
//     stack (a Cancel silently).
//
// Engine thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/formats/avi/avi_writer.h"

class PIX_STORE_LIST;

struct AVI_FRAME_LIST_REQUEST {
    std::int32_t frames_per_second = 30;
    std::int32_t pause_ms = 0;
    std::int32_t first_frame = 0;
    std::int32_t last_frame = 0;
    std::int32_t whole_range = 1;
    COMPVARS compressor = defaultCompressor();
    PIX_STORE_LIST* frame_stores = nullptr;  // not owned
    // The file the save is for: when it exists it is appended to (the save
    // road writes new files under a temporary name, which is path).
    std::string target;

    static COMPVARS defaultCompressor() {
        COMPVARS vars;
        vars.cbSize = 64;
        vars.fccHandler = platform::media::HANDLER_MSVC;
        vars.lQ = -1;
        return vars;
    }
};

// The request kind 20's export follows (null: none, the export writes
// nothing). Not owned; the caller clears it after the save.
void setAviFrameListRequest(const AVI_FRAME_LIST_REQUEST* request) noexcept;
const AVI_FRAME_LIST_REQUEST* viewAviFrameListRequest() noexcept;

// Writes the request's frames to path (rules 1-6); an empty list writes
// nothing. Progress goes to the session's display titled 5095.
void exportFrameListToAvi(const std::string& path, const AVI_FRAME_LIST_REQUEST& request);
