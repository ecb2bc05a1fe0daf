// Media objects: stream transforms that the media reader puts between a
// stream it cannot decode and a decoder it has, found by their registration
// (class, name, category, input and output types, merit), as DirectShow
// found a DirectX Media Object through the system's registry.
//
// Protocol:
//  1. A module registers an entry (registerMediaObject) with a factory; the
//     reader asks for the registered object of best merit in a category
//     that takes an input subtype and gives an output subtype
//     (createMediaObject), sets its input and output types, then per
//     compressed sample: processInput(buffer), processOutput(buffer).
//  2. Results are HRESULT values (below 0 a failure), the codes below.
//  3. MediaBuffer is counted: addRef/release; the last release deletes it.
//  4. The registry is process-wide and locked; objects are used by one
//     thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::media {

using HResult = std::int32_t;
inline constexpr HResult MO_S_OK = 0;
inline constexpr HResult MO_S_FALSE = 1;
inline constexpr HResult MO_E_NOTIMPL = static_cast<HResult>(0x80004001u);
inline constexpr HResult MO_E_POINTER = static_cast<HResult>(0x80004003u);
inline constexpr HResult MO_E_FAIL = static_cast<HResult>(0x80004005u);
inline constexpr HResult MO_E_INVALIDARG = static_cast<HResult>(0x80070057u);
inline constexpr HResult DMO_E_INVALIDSTREAMINDEX = static_cast<HResult>(0x80040201u);
inline constexpr HResult DMO_E_INVALIDTYPE = static_cast<HResult>(0x80040202u);
inline constexpr HResult DMO_E_TYPE_NOT_SET = static_cast<HResult>(0x80040203u);
inline constexpr HResult DMO_E_NOTACCEPTING = static_cast<HResult>(0x80040204u);
inline constexpr HResult DMO_E_TYPE_NOT_ACCEPTED = static_cast<HResult>(0x80040205u);
inline constexpr HResult DMO_E_NO_MORE_ITEMS = static_cast<HResult>(0x80040206u);

// A GUID as its 16 stored bytes (Data1..Data3 little-endian, then Data4).
struct Guid {
    std::array<std::uint8_t, 16> bytes{};
    friend bool operator==(const Guid&, const Guid&) = default;
    bool isNull() const noexcept;
};
// From the text form "{8D19B15B-51C8-4913-A8BE-8F3B16FDBF81}" (the braces
// optional); the null GUID for text that is not one.
Guid guidFromText(const std::string& text);
// The media subtype of a four-character code ({fourcc-0000-0010-8000-00AA00389B71}).
Guid fourccSubtype(std::uint32_t fourcc);

Guid mediaTypeVideo();      // {73646976-0000-0010-8000-00AA00389B71}
Guid formatVideoInfo();     // {05589F80-C356-11CE-BF01-00AA0055595A}
Guid categoryVideoDecoder();  // {4A69B442-28BE-4991-969C-B500ADF5D8A8}

// A media type as DirectShow's AM_MEDIA_TYPE, the format block owned.
struct MediaType {
    Guid major;
    Guid subtype;
    bool fixed_size_samples = false;
    bool temporal_compression = false;
    std::uint32_t sample_size = 0;
    Guid format_type;
    std::vector<std::uint8_t> format;
    friend bool operator==(const MediaType&, const MediaType&) = default;
};

// The 88-byte VIDEOINFOHEADER as stored in a format block: source and
// target rectangles, bit rate, error rate, frame time (100 ns), then the
// 40-byte BITMAPINFOHEADER.
struct VideoInfo {
    std::int32_t source[4] = {0, 0, 0, 0};  // left, top, right, bottom
    std::int32_t target[4] = {0, 0, 0, 0};
    std::uint32_t bit_rate = 0;
    std::uint32_t bit_error_rate = 0;
    std::int64_t frame_time = 0;
    std::uint32_t header_size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bit_count = 0;
    std::uint32_t compression = 0;
    std::uint32_t image_size = 0;
    std::int32_t x_per_meter = 0;
    std::int32_t y_per_meter = 0;
    std::uint32_t colours_used = 0;
    std::uint32_t colours_important = 0;
};
inline constexpr std::size_t VIDEO_INFO_BYTES = 88;
// Writes the header's 88 bytes at the start of block (resized to at least 88).
void writeVideoInfo(const VideoInfo& info, std::vector<std::uint8_t>* block);
// Reads them; false when the block is shorter than 88 bytes.
bool readVideoInfo(const std::vector<std::uint8_t>& block, VideoInfo* info);

class MediaBuffer {
public:
    // A buffer of max_length bytes, length 0, count 1.
    static MediaBuffer* create(std::size_t max_length);
    std::uint32_t addRef() noexcept;
    std::uint32_t release() noexcept;
    HResult setLength(std::size_t length) noexcept;  // E_INVALIDARG beyond the maximum
    std::size_t maxLength() const noexcept { return bytes_.size(); }
    std::size_t length() const noexcept { return length_; }
    std::uint8_t* data() noexcept { return bytes_.data(); }

private:
    explicit MediaBuffer(std::size_t max_length) : bytes_(max_length) {}
    std::vector<std::uint8_t> bytes_;
    std::size_t length_ = 0;
    std::uint32_t count_ = 1;
};

inline constexpr std::uint32_t MO_OUTPUT_SYNCPOINT = 1;
inline constexpr std::uint32_t MO_OUTPUT_TIME = 2;
inline constexpr std::uint32_t MO_OUTPUT_TIMELENGTH = 4;

struct OutputBuffer {
    MediaBuffer* buffer = nullptr;
    std::uint32_t status = 0;  // MO_OUTPUT_ flags
    std::int64_t time = 0;     // 100 ns
    std::int64_t time_length = 0;
};

class MediaObject {
public:
    virtual ~MediaObject() = default;
    virtual HResult inputStreamInfo(std::uint32_t stream, std::uint32_t* flags) = 0;
    virtual HResult outputStreamInfo(std::uint32_t stream, std::uint32_t* flags) = 0;
    virtual HResult inputType(std::uint32_t stream, std::uint32_t index, MediaType* type) = 0;
    virtual HResult outputType(std::uint32_t stream, std::uint32_t index, MediaType* type) = 0;
    // Null type: clears the slot. test_only checks without setting.
    virtual HResult setInputType(std::uint32_t stream, const MediaType* type, bool test_only) = 0;
    virtual HResult setOutputType(std::uint32_t stream, const MediaType* type, bool test_only) = 0;
    virtual HResult inputSizeInfo(std::uint32_t stream, std::uint32_t* size, std::uint32_t* look_ahead,
                                  std::uint32_t* alignment) = 0;
    virtual HResult outputSizeInfo(std::uint32_t stream, std::uint32_t* size, std::uint32_t* alignment) = 0;
    virtual HResult flush() = 0;
    virtual HResult discontinuity(std::uint32_t stream) = 0;
    virtual HResult allocateStreamingResources() = 0;
    virtual HResult freeStreamingResources() = 0;
    // 0 or 1 (accepting data).
    virtual HResult inputStatus(std::uint32_t stream, std::uint32_t* accepting) = 0;
    virtual HResult processInput(std::uint32_t stream, MediaBuffer* buffer, std::uint32_t flags, std::int64_t time,
                                 std::int64_t time_length) = 0;
    virtual HResult processOutput(std::uint32_t flags, std::uint32_t count, OutputBuffer* buffers,
                                  std::uint32_t* status) = 0;
};

struct MediaObjectEntry {
    Guid clsid;
    std::string name;
    Guid category;
    std::vector<std::pair<Guid, Guid>> input_types;   // major, subtype (null: any)
    std::vector<std::pair<Guid, Guid>> output_types;
    std::uint32_t merit = 0;
    std::function<std::unique_ptr<MediaObject>()> create;
};

// Adds or replaces the entry of its class.
void registerMediaObject(MediaObjectEntry entry);
// Removes the entry of the class; false when none was registered.
bool unregisterMediaObject(const Guid& clsid);
bool isMediaObjectRegistered(const Guid& clsid);
// The registered object of best merit in the category whose types take
// the input and give the output (major video); null when none.
std::unique_ptr<MediaObject> createMediaObject(const Guid& category, const Guid& input_subtype,
                                               const Guid& output_subtype);

}  // namespace platform::media
