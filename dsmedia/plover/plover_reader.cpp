/*
 * Opens a movie, describes its video stream and hands out its frames one at a time through C
 * functions. Each handle owns a CPloverReader, which carries the described size, rate, duration
 * and stop time from the describing call to the start call and on to the per-frame calls. Frames
 * are decoded into malloc buffers that the caller owns until PloverFreeBuffer, and one freed
 * buffer, shared by the readers, is kept for a later frame. Loading the module also registers the
 * Nimbra media object, to which the Dll functions pass their calls.
 */
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <limits>
#include <memory>

#include "dsmedia/nimbra/nimbra_dmo.h"
#include "dsmedia/plover/plover_exports.h"
#include "platform/media/media_reader.h"

namespace {

using dsmedia::BitmapInfoHeader;
using platform::media::MediaNext;
using platform::media::MediaOpen;
using platform::media::MediaReader;

constexpr double END_EPSILON = 1.1920929e-7;

// A reader behind the handle: the file and its frame channel.
struct CPloverReader {
    MediaReader reader;
    BitmapInfoHeader header;
    // Set once header, rate and duration are filled; GetDSSampleStart describes the stream itself
    // while this is false.
    bool described = false;
    // Seconds, like duration and stop: the time of the last frame handed out, or 0 after
    // GetDSSampleStart.
    double frame_time = 0.0;
    double frame_rate = 0.0;
    double duration = 0.0;
    double stop = 0.0;
    std::int32_t requests = 0;
    bool started = false;
    bool ended = false;
    // The decoded frame, its rows kept between frames.
    platform::media::VideoFrame frame;
};

// The comma operator drops the registration's result, so a failure here does not stop the module
// from loading.
const bool registered = (dsmedia::nimbra::nimbraRegisterServer(), true);

// The last frame buffer freed, kept for the next frame of about its size: a
// reader hands out a buffer per frame, and glibc maps and unmaps each one
// of a frame's size afresh (its dynamic mmap threshold stops at the size
// freed), faulting every page in again.
class SpareBuffer {
public:
    ~SpareBuffer() { std::free(spare_); }
    // Reuses the spare only if it is large enough and at most about twice the size. For 1000
    // bytes, a spare of 1500 is taken (1500 / 2 = 750), while one of 3000 stays put (1500 is over
    // 1000) and malloc serves the request. Null means malloc failed.
    void* take(std::size_t size) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (spare_) {
                const std::size_t usable = malloc_usable_size(spare_);
                if (usable >= size && usable / 2 <= size) {
                    void* kept = spare_;
                    spare_ = nullptr;
                    return kept;
                }
            }
        }
        return std::malloc(size);
    }
    // Takes ownership of the buffer, which must come from malloc, and frees the spare it replaces,
    // so at most one is held.
    void give(void* buffer) {
        std::lock_guard<std::mutex> hold(lock_);
        std::free(spare_);
        spare_ = buffer;
    }

private:
    std::mutex lock_;
    void* spare_ = nullptr;
};
SpareBuffer& spareBuffer() {
    static SpareBuffer spare;
    return spare;
}

// Steps of GetDSVideoFileInfo on an open reader.
void describe(MediaReader* reader, BitmapInfoHeader* header, double* frame_rate, double* duration) {
    *header = BitmapInfoHeader{};
    *frame_rate = 0.0;
    *duration = 0.0;
    // Without a video stream the header keeps its defaults and the rate and duration stay 0; the
    // callers still answer S_OK for that description.
    const platform::media::MediaStream* video = reader->firstVideo();
    if (!video) return;
    std::int32_t w = video->width, h = video->height;
    // A DV stream of 720 x 480 is described as 360 x 240, and GetDSSampleStart asks the reader for
    // frames of that size.
    if (video->codec_tag == dsmedia::FOURCC_DVSD) {
        w /= 2;
        h /= 2;
    }
    header->width = w;
    header->height = h;
    header->bit_count = 24;
    header->compression = reader->canDecodeVideo() ? 0 : dsmedia::FRAME_UNDECODABLE;
    // Sizes from the file's header: the image size only within the
    // reader's bounds (others cannot be decoded).
    const bool bounded = w > 0 && h > 0 && w <= platform::media::MAX_FRAME_SIDE && h <= platform::media::MAX_FRAME_SIDE;
    const std::int64_t bytes = bounded ? platform::media::bgrStride(w) * h : 0;
    header->image_size = bytes > 0 && bytes <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::uint32_t>(bytes) : 0;
    *duration = video->duration;
    *frame_rate = video->frame_rate;
    // Measured only when the file gives no rate but has a duration.
    if (*frame_rate == 0.0 && *duration > 0.0) *frame_rate = dsmedia::measureFrameRate(reader);
}

}  // namespace

extern "C" {

// The unique_ptr frees the reader if opening fails; after release() the caller owns it until
// FreePlover.
void* InitPlover(const char* path) {
    if (!path) return nullptr;
    auto reader = std::make_unique<CPloverReader>();
    if (reader->reader.open(path) != MediaOpen::OK) {
        dsmedia::reportMedia("Couldn't load the file !");
        return nullptr;
    }
    return reader.release();
}

std::int32_t FreePlover(void* handle) {
    if (!handle) return dsmedia::HR_E_FAIL;
    delete static_cast<CPloverReader*>(handle);
    return dsmedia::HR_S_OK;
}

std::int32_t GetDSVideoFileInfo(void* handle, BitmapInfoHeader* header, double* frame_rate, double* duration) {
    if (!handle || !header || !frame_rate || !duration) return dsmedia::HR_E_FAIL;
    auto* r = static_cast<CPloverReader*>(handle);
    describe(&r->reader, header, frame_rate, duration);
    r->header = *header;
    r->described = true;
    r->frame_rate = *frame_rate;
    r->duration = *duration;
    return dsmedia::HR_S_OK;
}

// Describes the stream if needed, starts decoding at the header's size, sets the stop time, then
// seeks. Only when all of this succeeds is started set, which GetDSNextSample requires before it
// decodes.
std::int32_t GetDSSampleStart(void* handle, double start, double stop) {
    if (!handle) return dsmedia::HR_E_FAIL;
    auto* r = static_cast<CPloverReader*>(handle);
    r->frame_time = 0.0;
    // Lets a reader that has reached its end be started again.
    r->ended = false;
    if (!r->described) {
        BitmapInfoHeader header;
        double rate = 0.0, duration = 0.0;
        describe(&r->reader, &header, &rate, &duration);
        r->header = header;
        r->described = true;
        r->frame_rate = rate;
        r->duration = duration;
    }
    if (r->header.compression == dsmedia::FRAME_UNDECODABLE ||
        !r->reader.startVideo(r->header.width, std::abs(r->header.height))) {
        dsmedia::reportMedia("Failed in EnterBitmapGrabMode !");
        return dsmedia::HR_E_FAIL;
    }
    // With a duration of 10 s, a stop of 0 or 12 becomes 10, and a stop of 4 stays 4.
    r->stop = stop <= 0.0 || stop > r->duration ? r->duration : stop;
    if (start > 0.0 && !r->reader.seek(start)) {
        dsmedia::reportMedia("Failed in SetPositions !");
        return dsmedia::HR_E_FAIL;
    }
    r->started = true;
    return dsmedia::HR_S_OK;
}

// A non-negative answer is the frame's size in bytes, 0 when there is none; a negative one is
// E_FAIL for a null argument.
std::int32_t GetDSNextSample(void* handle, std::uint8_t** buffer, std::int32_t* size, double* frame_time) {
    if (!handle || !buffer || !size || !frame_time) return dsmedia::HR_E_FAIL;
    auto* r = static_cast<CPloverReader*>(handle);
    if (std::getenv("GLIMMORA_MEDIA_LOG")) std::fprintf(stderr, "GetNext = %d\n", r->requests);
    ++r->requests;
    *buffer = nullptr;
    *size = 0;
    if (r->started && !r->ended && r->duration - r->frame_time > END_EPSILON) {
        platform::media::VideoFrame& frame = r->frame;
        // Decoded straight into the buffer handed out.
        const std::size_t room = r->reader.viewFrameBytes() + platform::media::FRAME_SLACK;
        auto* out = static_cast<std::uint8_t*>(spareBuffer().take(room));
        // A failed allocation counts as a failed decode. Below, the frame's time is compared only
        // when the stop lies before the duration: with a stop of 4 s in a 10 s movie, a frame
        // stamped 4.0 is dropped and ends the stream.
        const MediaNext next = out ? r->reader.nextVideoFrameInto(&frame, out, room) : MediaNext::FAILED;
        // The stop time ends the stream as its end does.
        if (next == MediaNext::FRAME && (r->stop >= r->duration || frame.time < r->stop - END_EPSILON)) {
            *buffer = out;
            *size = static_cast<std::int32_t>(frame.bytes());
            r->frame_time = frame.time;
        } else {
            if (out) spareBuffer().give(out);
            // Later calls hand out null until GetDSSampleStart clears this; frame_time keeps the
            // last delivered frame's time.
            r->ended = true;
        }
    } else if (r->started && !r->ended) {
        // Too little duration is left for another frame, so the time reported becomes the duration
        // itself.
        r->frame_time = r->duration;
    }
    *frame_time = r->frame_time;
    return *size;
}

void PloverFreeBuffer(void* buffer) {
    if (buffer) spareBuffer().give(buffer);
}

void PloverAlocateBuffer(void** buffer, std::int32_t size) {
    if (!buffer) return;
    *buffer = size > 0 ? std::malloc(static_cast<std::size_t>(size)) : nullptr;
}

// Needs no handle: a local reader is opened and closed within the call. A missing file zeroes the
// outputs, while other open failures leave them untouched.
std::int32_t GetDSVideoFileInfo2(const char* path, BitmapInfoHeader* header, double* frame_rate, double* duration) {
    if (!path || !header || !frame_rate || !duration) return dsmedia::HR_E_FAIL;
    MediaReader reader;
    const MediaOpen opened = reader.open(path);
    if (opened == MediaOpen::MISSING) {
        *header = BitmapInfoHeader{};
        *frame_rate = *duration = 0.0;
        return dsmedia::HR_FILE_MISSING;
    }
    if (opened != MediaOpen::OK) {
        dsmedia::reportMedia("Couldn't load the file !");
        return dsmedia::HR_E_FAIL;
    }
    describe(&reader, header, frame_rate, duration);
    return dsmedia::HR_S_OK;
}

// Call it after GetDSVideoFileInfo: on a reader not yet described, GetDSSampleStart would describe
// it and overwrite these values.
void SetDSFramerateAndDuration(void* handle, double* frame_rate, double* duration) {
    if (!handle || !frame_rate || !duration) return;
    auto* r = static_cast<CPloverReader*>(handle);
    if (*frame_rate == 0.0 && *duration > 0.0) *frame_rate = dsmedia::measureFrameRate(&r->reader);
    r->frame_rate = *frame_rate;
    r->duration = *duration;
    // Forces a new GetDSSampleStart, which works out the stop time from the new duration.
    r->started = false;
}

std::int32_t DllRegisterServer() { return dsmedia::nimbra::nimbraRegisterServer(); }
std::int32_t DllUnregisterServer() { return dsmedia::nimbra::nimbraUnregisterServer(); }

// The interface id is ignored. A null clsid leaves the Guid at its default; otherwise 16 bytes are
// read from it.
std::int32_t DllGetClassObject(const std::uint8_t* clsid, const std::uint8_t*, void** out) {
    if (!out) return static_cast<std::int32_t>(0x80004003u);
    platform::media::Guid id;
    if (clsid) std::memcpy(id.bytes.data(), clsid, 16);
    dsmedia::nimbra::CNimbraClassFactory* factory = nullptr;
    const std::int32_t hr = dsmedia::nimbra::nimbraGetClassObject(id, &factory);
    *out = factory;
    return hr;
}

std::int32_t DllCanUnloadNow() { return dsmedia::nimbra::nimbraCanUnloadNow(); }

}  // extern "C"
