// Nimbra: the media object that lets movies of QuickTime JPEG video
// ("jpeg") be read: it passes each compressed frame on whole, relabelled
// Motion JPEG ("MJPG"), with time stamps of its own, so that the Motion JPEG
// decoder decodes it. Registered (nimbraRegisterServer) into platform/media's
// media-object registry as a video decoder, where the media reader finds it.
//
// CNimbraDmo, one input and one output stream:
//  1. Types: the input is video of subtype GUID_NULL or "jpeg"; the output
//     (index 0 only, after the input) is video "MJPG", variable-size
//     samples, sample size width x height x 2, a 100-byte VideoInfo block
//     (the input's frame time, 40, width, height, 1 plane, 24 bits, "MJPG",
//     width x height x 2) and the masks 0xF800, 0x07E0, 0x001F. Once a type
//     is set, only an identical one is accepted on that side.
//  2. Streaming: processInput holds one buffer (a zero length is refused);
//     processOutput copies the whole held frame (also one larger than the
//     sample size: the output buffer must hold it), stamps it with the
//     running time and the frame time as its length, advances the running
//     time and releases the input. Discontinuity, flush and
//     allocateStreamingResources reset the running time.
//  3. Calls are serialised by the object's lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/media/media_objects.h"

namespace dsmedia::nimbra {

using platform::media::HResult;

inline constexpr HResult CLASS_E_CLASSNOTAVAILABLE = static_cast<HResult>(0x80040111u);
inline constexpr HResult NIMBRA_E_NOINTERFACE = static_cast<HResult>(0x80004002u);
inline constexpr std::uint32_t NIMBRA_MERIT = 8388608;
inline constexpr const char* NIMBRA_NAME = "TW DMO QJpeg to MJPG";
platform::media::Guid nimbraClassId();  // {8D19B15B-51C8-4913-A8BE-8F3B16FDBF81}

class CNimbraDmo : public platform::media::MediaObject {
public:
    CNimbraDmo();
    ~CNimbraDmo() override;

    HResult inputStreamInfo(std::uint32_t stream, std::uint32_t* flags) override;
    HResult outputStreamInfo(std::uint32_t stream, std::uint32_t* flags) override;
    HResult inputType(std::uint32_t stream, std::uint32_t index, platform::media::MediaType* type) override;
    HResult outputType(std::uint32_t stream, std::uint32_t index, platform::media::MediaType* type) override;
    HResult setInputType(std::uint32_t stream, const platform::media::MediaType* type, bool test_only) override;
    HResult setOutputType(std::uint32_t stream, const platform::media::MediaType* type, bool test_only) override;
    HResult inputSizeInfo(std::uint32_t stream, std::uint32_t* size, std::uint32_t* look_ahead,
                          std::uint32_t* alignment) override;
    HResult outputSizeInfo(std::uint32_t stream, std::uint32_t* size, std::uint32_t* alignment) override;
    HResult flush() override;
    HResult discontinuity(std::uint32_t stream) override;
    HResult allocateStreamingResources() override;
    HResult freeStreamingResources() override;
    HResult inputStatus(std::uint32_t stream, std::uint32_t* accepting) override;
    HResult processInput(std::uint32_t stream, platform::media::MediaBuffer* buffer, std::uint32_t flags,
                         std::int64_t time, std::int64_t time_length) override;
    HResult processOutput(std::uint32_t flags, std::uint32_t count, platform::media::OutputBuffer* buffers,
                          std::uint32_t* status) override;

private:
    bool checkInput(const platform::media::MediaType& type) const;
    bool checkOutput(const platform::media::MediaType& type) const;
    void releaseHeld();

    std::mutex lock_;
    std::optional<platform::media::MediaType> input_;
    std::optional<platform::media::MediaType> output_;
    platform::media::MediaBuffer* held_ = nullptr;
    const std::uint8_t* held_data_ = nullptr;
    std::size_t held_length_ = 0;
    std::size_t offset_ = 0;
    std::int64_t running_time_ = 0;
};

// The class factory the module hands out (one, made on first request).
class CNimbraClassFactory {
public:
    // A new media object; the module stays locked while it lives.
    std::unique_ptr<platform::media::MediaObject> createInstance();
    // Locks (true) or unlocks the module.
    HResult lockServer(bool lock);
};

// The module's entry points (the libraries that link Nimbra export them
// under their COM names).
// Registers the media object (name, class, category, the two types, merit).
HResult nimbraRegisterServer();
HResult nimbraUnregisterServer();
// The factory of the one class: E_POINTER for a null out pointer,
// CLASS_E_CLASSNOTAVAILABLE for another class.
HResult nimbraGetClassObject(const platform::media::Guid& clsid, CNimbraClassFactory** out);
// S_OK when no object lives and the module is not locked, else S_FALSE.
HResult nimbraCanUnloadNow();

}  // namespace dsmedia::nimbra
