/*
 * A media object that hands JPEG frames on unchanged under the Motion JPEG type, with times of its
 * own, together with its class factory and registration. The caller sets the input type, then the
 * output type, and then alternates processInput and processOutput. One buffer at most is held in
 * between, by reference and not by copy. A mutex in each object guards its types, held buffer and
 * running time, while an atomic count of live objects and server locks tells when the module may
 * unload.
 */
#include "dsmedia/nimbra/nimbra_dmo.h"

#include <atomic>
#include <cstring>

namespace dsmedia::nimbra {

using namespace platform::media;

namespace {

constexpr std::uint32_t TAG_JPEG = 0x6765706Au;
constexpr std::uint32_t TAG_MJPG = 0x47504A4Du;
// The 88 bytes of the video info header plus three 32-bit values behind it, which outputType
// writes at 88, 92 and 96.
constexpr std::uint32_t FORMAT_BYTES = 100;

// Live objects plus server locks: the module's lock count.
std::atomic<std::int32_t> module_locks{0};
// Guards the factory pointer; the count above is atomic and needs no lock.
std::mutex module_lock;
CNimbraClassFactory* factory = nullptr;

// Writes the lowest byte first whatever the byte order of the machine.
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// On failure the two results stay untouched, so callers set them beforehand.
bool bitmapSize(const MediaType& type, std::int32_t* width, std::int32_t* height) {
    VideoInfo info;
    if (type.format_type != formatVideoInfo() || !readVideoInfo(type.format, &info)) return false;
    *width = info.width;
    *height = info.height;
    return true;
}

}  // namespace

Guid nimbraClassId() { return guidFromText("{8D19B15B-51C8-4913-A8BE-8F3B16FDBF81}"); }

CNimbraDmo::CNimbraDmo() { ++module_locks; }

// The held buffer is given back before the count drops, so the module does not report itself free
// while this object still keeps a reference.
CNimbraDmo::~CNimbraDmo() {
    releaseHeld();
    --module_locks;
}

// The data pointer belongs to the held buffer and must be cleared along with it. Other methods
// call this with lock_ held, so it must not take the lock itself.
void CNimbraDmo::releaseHeld() {
    if (held_) held_->release();
    held_ = nullptr;
    held_data_ = nullptr;
    held_length_ = 0;
}

HResult CNimbraDmo::inputStreamInfo(std::uint32_t stream, std::uint32_t* flags) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!flags) return MO_E_POINTER;
    *flags = 0;
    return MO_S_OK;
}

HResult CNimbraDmo::outputStreamInfo(std::uint32_t stream, std::uint32_t* flags) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!flags) return MO_E_POINTER;
    // Whole samples, one sample per buffer.
    *flags = 3;
    return MO_S_OK;
}

// No type is offered even at index 0; the caller has to propose one, and checkInput judges it.
HResult CNimbraDmo::inputType(std::uint32_t stream, std::uint32_t, MediaType*) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    return DMO_E_NO_MORE_ITEMS;
}

// Offers one type, derived from the input type, so the input must be set first. With a null type
// the call only tells whether the index exists.
HResult CNimbraDmo::outputType(std::uint32_t stream, std::uint32_t index, MediaType* type) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stream != 0) return MO_S_OK;
    if (!input_) return DMO_E_TYPE_NOT_SET;
    if (index > 0) return DMO_E_NO_MORE_ITEMS;
    if (!type) return MO_S_OK;
    VideoInfo in;
    readVideoInfo(input_->format, &in);
    // Two bytes per pixel are reserved for a compressed frame: 640 x 480 gives 614,400. When this
    // type is set as the output, processOutput asks for that much free room.
    const std::uint32_t image = static_cast<std::uint32_t>(in.width) * static_cast<std::uint32_t>(in.height) * 2;
    MediaType out;
    out.major = mediaTypeVideo();
    out.subtype = fourccSubtype(TAG_MJPG);
    out.fixed_size_samples = false;
    out.temporal_compression = false;
    out.sample_size = image;
    out.format_type = formatVideoInfo();
    VideoInfo v;
    v.frame_time = in.frame_time;
    v.header_size = 40;
    v.width = in.width;
    v.height = in.height;
    v.planes = 1;
    v.bit_count = 24;
    v.compression = TAG_MJPG;
    v.image_size = image;
    // The block gets its full size first so that the three values after the header have room.
    out.format.assign(FORMAT_BYTES, 0);
    writeVideoInfo(v, &out.format);
    put32(out.format.data() + 88, 0xF800);
    put32(out.format.data() + 92, 0x07E0);
    put32(out.format.data() + 96, 0x001F);
    *type = std::move(out);
    return MO_S_OK;
}

// Once a type is set, only an equal one is accepted; to change it, clear it with a null type
// first. A null subtype passes as well as the JPEG one.
bool CNimbraDmo::checkInput(const MediaType& type) const {
    if (input_) return type == *input_;
    return type.major == mediaTypeVideo() && (type.subtype.isNull() || type.subtype == fourccSubtype(TAG_JPEG));
}

// The input must be set first because the output has to match its size. As with the input, a type
// already set accepts only its equal.
bool CNimbraDmo::checkOutput(const MediaType& type) const {
    if (output_) return type == *output_;
    if (!input_) return false;
    if (type.major != mediaTypeVideo() || type.subtype != fourccSubtype(TAG_MJPG)) return false;
    VideoInfo v;
    if (type.format_type != formatVideoInfo() || !readVideoInfo(type.format, &v)) return false;
    std::int32_t width = v.width, height = v.height;
    // A source rectangle that is not empty replaces the full size: a 640 x 488 bitmap with the
    // rectangle 0, 0, 640, 480 counts as 640 x 480.
    if (v.source[2] > v.source[0] && v.source[3] > v.source[1]) {
        width = v.source[2] - v.source[0];
        height = v.source[3] - v.source[1];
    }
    // Zero stands in when the input type has no readable video info, so an output with a real size
    // is then refused.
    std::int32_t in_width = 0, in_height = 0;
    bitmapSize(*input_, &in_width, &in_height);
    return width == in_width && height == in_height;
}

// A null type clears the setting, and test_only gives the same answer without changing anything.
HResult CNimbraDmo::setInputType(std::uint32_t stream, const MediaType* type, bool test_only) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!type) {
        if (!test_only) input_.reset();
        return MO_S_OK;
    }
    if (!checkInput(*type)) return DMO_E_TYPE_NOT_ACCEPTED;
    if (!test_only) input_ = *type;
    return MO_S_OK;
}

HResult CNimbraDmo::setOutputType(std::uint32_t stream, const MediaType* type, bool test_only) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!type) {
        if (!test_only) output_.reset();
        return MO_S_OK;
    }
    if (!checkOutput(*type)) return DMO_E_TYPE_NOT_ACCEPTED;
    if (!test_only) output_ = *type;
    return MO_S_OK;
}

HResult CNimbraDmo::inputSizeInfo(std::uint32_t stream, std::uint32_t* size, std::uint32_t* look_ahead,
                                  std::uint32_t* alignment) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!size || !look_ahead || !alignment) return MO_E_POINTER;
    *size = 1;
    *look_ahead = 0;
    *alignment = 1;
    return MO_S_OK;
}

// The size comes from the accepted output type itself, so it is whatever the caller stated there,
// not a value computed anew.
HResult CNimbraDmo::outputSizeInfo(std::uint32_t stream, std::uint32_t* size, std::uint32_t* alignment) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!size || !alignment) return MO_E_POINTER;
    if (!output_) return DMO_E_TYPE_NOT_SET;
    *alignment = 1;
    *size = output_->sample_size;
    return MO_S_OK;
}

// Drops a frame that has not been fetched yet and restarts the times at 0.
HResult CNimbraDmo::flush() {
    std::lock_guard<std::mutex> hold(lock_);
    running_time_ = 0;
    releaseHeld();
    return MO_S_OK;
}

// Unlike flush(), this keeps the held frame, which then goes out with time 0.
HResult CNimbraDmo::discontinuity(std::uint32_t stream) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    running_time_ = 0;
    return MO_S_OK;
}

// Nothing is allocated; the call checks that both types are set and restarts the times.
HResult CNimbraDmo::allocateStreamingResources() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!input_ || !output_) return DMO_E_TYPE_NOT_SET;
    running_time_ = 0;
    return MO_S_OK;
}

HResult CNimbraDmo::freeStreamingResources() { return MO_S_OK; }

HResult CNimbraDmo::inputStatus(std::uint32_t stream, std::uint32_t* accepting) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!accepting) return MO_E_POINTER;
    *accepting = held_ ? 0 : 1;
    return MO_S_OK;
}

// Keeps the buffer without copying its bytes, so the caller must leave them unchanged until
// processOutput has fetched them or flush() has dropped them. The flags and times passed in are
// ignored. An empty buffer is refused, so held_ always stands for a frame with data.
HResult CNimbraDmo::processInput(std::uint32_t stream, MediaBuffer* buffer, std::uint32_t, std::int64_t,
                                 std::int64_t) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!input_ || !output_) return DMO_E_TYPE_NOT_SET;
    if (!buffer) return MO_E_POINTER;
    if (held_) return DMO_E_NOTACCEPTING;
    offset_ = 0;
    if (buffer->length() == 0) return DMO_E_NOTACCEPTING;
    // The reference is taken before the pointer is stored, so the buffer outlives a release by the
    // caller.
    buffer->addRef();
    releaseHeld();
    held_ = buffer;
    held_data_ = buffer->data();
    held_length_ = buffer->length();
    return MO_S_OK;
}

HResult CNimbraDmo::processOutput(std::uint32_t, std::uint32_t count, OutputBuffer* buffers, std::uint32_t* status) {
    std::lock_guard<std::mutex> hold(lock_);
    if (status) *status = 0;
    // Having nothing to deliver is no error, and it is answered before the output buffers are even
    // looked at.
    if (!held_) return MO_S_FALSE;
    if (count < 1 || !buffers || !buffers[0].buffer || !output_) return MO_E_POINTER;
    MediaBuffer* out = buffers[0].buffer;
    const std::size_t max = out->maxLength(), current = out->length();
    // The full sample size must be free beyond what the buffer already holds, even for a small
    // frame. This and the other refusals leave the frame held, so the caller can try again with a
    // larger buffer.
    if (max < output_->sample_size + current) return MO_E_INVALIDARG;
    // The whole frame is passed, also one larger than the sample size: a
    // frame cut to the buffer would not decode.
    const std::size_t n = held_length_ - offset_;
    if (max < offset_ + n) return MO_E_INVALIDARG;
    out->setLength(offset_ + n);
    std::memcpy(out->data() + offset_, held_data_ + offset_, n);
    VideoInfo v;
    readVideoInfo(output_->format, &v);
    // Each JPEG frame decodes by itself, so each one is marked as a sync point.
    buffers[0].status = MO_OUTPUT_SYNCPOINT | MO_OUTPUT_TIME | MO_OUTPUT_TIMELENGTH;
    // Times come from the output type's frame time and not from the input: with 333,333 the frames
    // stand at 0, 333,333 and 666,666.
    buffers[0].time = running_time_;
    buffers[0].time_length = v.frame_time;
    running_time_ += v.frame_time;
    // Released only after the copy, since held_data_ points into this buffer. From here on
    // inputStatus reports ready again.
    releaseHeld();
    return MO_S_OK;
}

std::unique_ptr<MediaObject> CNimbraClassFactory::createInstance() { return std::make_unique<CNimbraDmo>(); }

// Shares the count with the live objects, so each lock needs its matching unlock before the module
// can unload.
HResult CNimbraClassFactory::lockServer(bool lock) {
    if (lock) ++module_locks;
    else --module_locks;
    return MO_S_OK;
}

HResult nimbraRegisterServer() {
    MediaObjectEntry entry;
    entry.clsid = nimbraClassId();
    entry.name = NIMBRA_NAME;
    entry.category = categoryVideoDecoder();
    // The default Guid leaves the subtype null, so the entry is wider than what checkInput later
    // accepts.
    entry.input_types = {{mediaTypeVideo(), Guid{}}};
    entry.output_types = {{mediaTypeVideo(), fourccSubtype(TAG_MJPG)}};
    entry.merit = NIMBRA_MERIT;
    entry.create = [] { return std::unique_ptr<MediaObject>(std::make_unique<CNimbraDmo>()); };
    registerMediaObject(std::move(entry));
    return MO_S_OK;
}

HResult nimbraUnregisterServer() {
    unregisterMediaObject(nimbraClassId());
    return MO_S_OK;
}

// The result is cleared before the class is checked, so a refused caller holds null. The factory
// is a static shared by all callers, who must not delete it.
HResult nimbraGetClassObject(const Guid& clsid, CNimbraClassFactory** out) {
    if (!out) return MO_E_POINTER;
    *out = nullptr;
    if (clsid != nimbraClassId()) return CLASS_E_CLASSNOTAVAILABLE;
    std::lock_guard<std::mutex> hold(module_lock);
    static CNimbraClassFactory one;
    factory = &one;
    *out = factory;
    return MO_S_OK;
}

// A factory pointer alone does not count; a caller who keeps one must use lockServer to hold the
// module.
HResult nimbraCanUnloadNow() { return module_locks.load() == 0 ? MO_S_OK : MO_S_FALSE; }

}  // namespace dsmedia::nimbra
