// The export of a rendered frame list to an AVI file (frame_list_avi.h).
#include "engine/formats/avi/frame_list_avi.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/avi_compressor_chooser.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_list.h"

namespace {

// Passed to reportError as the place of the failure for everything this file reports.
constexpr const char* LOC_EXPORT = "exportFrameListToAvi( const std::string &, const AVI_FRAME_LIST_REQUEST & )";
constexpr Status_Code STATUS_AVI_NOT_WRITTEN = -49421;

// Holds the caller's pointer without a copy, so the request must stay alive until the pointer is
// replaced or cleared.
const AVI_FRAME_LIST_REQUEST* current_request = nullptr;

// The progress display of the export, closed however it ends.
class AviProgress {
public:
    // Without a session the export still runs, only without a display. The destructor makes the
    // same test, so the begin and end calls stay paired.
    AviProgress() {
        if (!theSession) return;
        theSession->beginProgressDisplay(1, SESSION::viewString(CAviWriter::STR_SAVE_AS_AVI));
        theSession->progressBegin();
    }
    // A failure pending when the export returns must outlive these closing calls, so they run at a
    // status level opened for them and the caller still finds the first failure.
    ~AviProgress() {
        if (!theSession) return;
        const bool failed = statusFailed();
        if (failed) openLevel();
        theSession->progressEnd();
        theSession->endProgressDisplay();
        if (failed) clearError();
    }
};

// Closes the store; a failure pending before the close stays pending after
// it (the level opened for the close is dropped as this routine returns, so
// the caller's loop sees the failure and stops).
void closeKeepingFailure(PIX_STORE* store) {
    ENGINE_ROUTINE;
    const bool failed = statusFailed();
    if (failed) openLevel();
    store->close(TRUE);
    if (failed) clearError();
}

// Every failure reported here carries the same status code; only the reason in the text tells a
// bad folder from a failed append or frame write.
void notWritten(const std::string& path, const char* reason) {
    reportError(STATUS_AVI_NOT_WRITTEN, ("The AVI file " + path + " was not written: " + reason).c_str(), LOC_EXPORT);
}

}  // namespace

void setAviFrameListRequest(const AVI_FRAME_LIST_REQUEST* request) noexcept { current_request = request; }
const AVI_FRAME_LIST_REQUEST* viewAviFrameListRequest() noexcept { return current_request; }

// Works in a fixed order: the size from the first frame, the file by append or create, the frames,
// the pause, and last either abandon or finish. A failure inside the loops only leaves them; the
// status test near the end decides what becomes of the file.
void exportFrameListToAvi(const std::string& path, const AVI_FRAME_LIST_REQUEST& request) {
    ENGINE_ROUTINE;
    PIX_STORE_LIST* list = request.frame_stores;
    if (!list || list->viewCount() <= 0) return;
    std::vector<PIX_STORE*> frames;
    {
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        // A list member that is not a PIX_STORE becomes null but keeps its place, so that frame
        // numbers still match list positions; the write loop skips it.
        for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
            frames.push_back(dynamic_cast<PIX_STORE*>(member));
        if (statusFailed()) return;
    }
    // 1. The first frame's box.
    PIX_STORE* first_store = frames.front();
    if (!first_store) return;
    BBOX box;
    // Opened here only for its box and closed again at once, because the write loop opens each
    // frame for itself.
    first_store->open(TRUE);
    if (statusFailed()) return;
    first_store->viewBBox(&box);
    first_store->close(TRUE);
    if (statusFailed() || box.isEmpty()) return;
    const std::int32_t w = box.viewWidth(), h = box.viewHeight();
    // 4. Append or create.
    platform::media::AviFileWriter file;
    // The target is only probed and appended to; a new file is created at path. With an empty
    // target, path serves for both.
    const std::string& target = request.target.empty() ? path : request.target;
    std::error_code ec;
    if (std::filesystem::exists(target, ec)) {
        platform::media::AviStreamInfo info;
        const platform::media::AviProbe probe = platform::media::probeAviFile(target, &info);
        if (probe == platform::media::AviProbe::NO_VIDEO_STREAM) return;
        // A probe result other than these two falls through to the creation of a new file below.
        if (probe == platform::media::AviProbe::OK) {
            if (info.width != w || info.height != h) {
                if (theSession)
                    (void)theSession->viewMessageService()->showSystemBox("", CAviWriter::APPEND_SIZE_MESSAGE, 0x10);
                return;
            }
            if (file.append(target) != platform::media::AviOpen::OK) {
                notWritten(path, "it cannot be read as an AVI file");
                return;
            }
        }
    }
    // 5. A new file, the compressor asked again while it refuses.
    if (!file.isOpen()) {
        // A copy, because the chooser's answers are put into it and the request is const.
        COMPVARS vars = request.compressor;
        // A rate of 0 or less becomes 1, so create does not get a zero or negative rate.
        const std::int32_t rate = request.frames_per_second > 0 ? request.frames_per_second : 1;
        for (;;) {
            const platform::media::AviOpen made = file.create(path, vars.fccHandler, vars.lQ, w, h, rate, 1);
            if (made == platform::media::AviOpen::OK) break;
            // Only an encoder's refusal is worth another round; another compressor would not cure
            // the other results.
            if (made != platform::media::AviOpen::NO_ENCODER) {
                notWritten(path, "its folder cannot take a file");
                return;
            }
            if (!theSession) return;
            theSession->showMessageBox(CAviWriter::STR_AVI_ERROR, 0, 0);
            AviCompressorChooser* chooser = theSession->viewAviCompressorChooser();
            std::uint32_t handler = vars.fccHandler;
            std::int32_t quality = vars.lQ;
            if (!chooser ||
                !chooser->chooseCompressor(SESSION::viewString(CAviWriter::STR_SAVE_AS_AVI), &handler, &quality)) {
                reportError(STATUS_SILENT, "", LOC_EXPORT);
                return;
            }
            vars.fccHandler = handler;
            vars.lQ = quality;
        }
    }
    // 2. The range.
    const std::int32_t count = static_cast<std::int32_t>(frames.size());
    std::int32_t first = 0, last = count - 1;
    // Both ends are inclusive. With 10 frames, a request of -3 to 50 becomes 0 to 9, while 8 to 4
    // stays as it is and the loop does not run.
    if (!request.whole_range) {
        first = request.first_frame < 0 ? 0 : request.first_frame;
        last = request.last_frame < count - 1 ? request.last_frame : count - 1;
    }
    AviProgress progress;
    // Four bytes a pixel and no padding: a frame 101 pixels wide has rows of 404 bytes.
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint8_t> argb, bgra;
    try {
        argb.resize(row * static_cast<std::size_t>(h));
        bgra.resize(argb.size());
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_EXPORT);
        file.abandon();
        return;
    }
    bool wrote = false;
    for (std::int32_t t = first; t <= last; ++t) {
        if (theSession) theSession->progressReportCount(t + 1, last + 1);
        // A status raised by the progress call ends the loop here, before the next frame is
        // opened.
        if (statusFailed()) break;
        PIX_STORE* frame = frames[static_cast<std::size_t>(t)];
        if (!frame) continue;
        frame->open(TRUE);
        BBOX own;
        if (!statusFailed()) frame->viewBBox(&own);
        // A frame of the first frame's box comes as B, G, R, A rows in one
        // pass; another is read in that box as A, R, G, B and reversed.
        const bool same_box = !statusFailed() && own.left == box.left && own.top == box.top &&
                              own.right == box.right && own.bottom == box.bottom;
        // What such a frame does not cover is black: the read leaves it as
        // the frame before left it.
        if (same_box) {
            frame->copyToDIBBuffer(4, reinterpret_cast<char*>(bgra.data()), 0);
        } else if (!statusFailed()) {
            std::fill(argb.begin(), argb.end(), std::uint8_t{0});
            frame->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(argb.data()), TRUE);
        }
        // The close comes before the status test, so that a frame whose read failed is closed too.
        closeKeepingFailure(frame);
        if (statusFailed()) break;
        if (!same_box) {
            const std::size_t n = argb.size();
            // Reverses the four bytes of each pixel: 255, 10, 20, 30 as A, R, G, B becomes 30, 20,
            // 10, 255.
            for (std::size_t i = 0; i < n; i += 4) {
                bgra[i] = argb[i + 3];
                bgra[i + 1] = argb[i + 2];
                bgra[i + 2] = argb[i + 1];
                bgra[i + 3] = argb[i];
            }
        }
        if (!file.writeFrame(bgra.data(), static_cast<std::ptrdiff_t>(row))) {
            notWritten(path, "a frame could not be written");
            break;
        }
        // Guards the pause below: when no frame was written there is none to repeat.
        wrote = true;
    }
    // 3. The pause.
    if (!statusFailed() && wrote && request.pause_ms > 0) {
        // At 30 frames per second, 500 ms gives 15.51 and so 15 repeats; at 25, 50 ms gives 1.76
        // and so 1, and 60 ms gives 2.01 and so 2.
        const std::int32_t repeats = static_cast<std::int32_t>(
            static_cast<double>(request.frames_per_second) * request.pause_ms * 0.001 + 0.51);
        for (std::int32_t i = 0; i < repeats; ++i)
            if (!file.repeatLastFrame()) {
                notWritten(path, "a frame could not be written");
                break;
            }
    }
    // 6.
    if (statusFailed()) {
        file.abandon();
        return;
    }
    if (!file.finish()) notWritten(path, "the file could not be completed");
}
