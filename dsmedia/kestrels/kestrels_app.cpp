/*
 * Keeps the library's settings in one shared object and offers the C calls that change them.
 * Buffer calls use the C heap, and the Dll calls pass straight on to Nimbra. Nimbra is also
 * registered once by a static initialiser, so loading the library is enough.
 */
#include "dsmedia/kestrels/kestrels_app.h"

#include <cstdlib>
#include <cstring>

#include "dsmedia/kestrels/kestrels_exports.h"
#include "dsmedia/kestrels/kestrels_player.h"
#include "dsmedia/nimbra/nimbra_dmo.h"

namespace dsmedia::kestrels {

CKestrelsApp& theKestrelsApp() {
    // Built on the first call; the language makes that happen once even when several threads
    // arrive together.
    static CKestrelsApp app;
    return app;
}

namespace {

// The media object is registered when the library loads.
const bool registered = (dsmedia::nimbra::nimbraRegisterServer(), true);

}  // namespace

}  // namespace dsmedia::kestrels

using dsmedia::kestrels::theKestrelsApp;

extern "C" {

// asf_output decides where the first value goes, so it has to be set before this call.
std::int32_t SetDEPreference(std::int32_t rate_or_index, std::int32_t quality, std::int32_t frame_rate,
                             std::int32_t sample_rate, std::int32_t channels) {
    auto& app = theKestrelsApp();
    if (app.asf_output) app.video_bit_rate = rate_or_index;
    else app.compressor_index = rate_or_index;
    app.quality = quality;
    app.frame_rate = frame_rate;
    app.sample_rate = sample_rate;
    app.channels = channels;
    // Comes after the plain stores because it may override channels: 22050 with 2 channels ends as
    // mono, while 44100 keeps the 2.
    switch (sample_rate) {
    case 8000:
        app.audio_bit_rate = 8000;
        app.bits_per_sample = 8;
        app.channels = 1;
        break;
    case 22050:
        app.audio_bit_rate = 16000;
        app.bits_per_sample = 8;
        app.channels = 1;
        break;
    case 44100:
        app.audio_bit_rate = 64000;
        app.bits_per_sample = 16;
        break;
    default:
        break;
    }
    return 1;
}

std::int32_t SetOutputSize(std::int32_t width, std::int32_t height) {
    auto& app = theKestrelsApp();
    app.output_width = width;
    app.output_height = height;
    return width;
}

void KestrelFreeBuffer(void* buffer) {
    if (buffer) std::free(buffer);
}

// A size of 0 or less gives a null pointer; the rest comes from malloc, to match the free in
// KestrelFreeBuffer.
void KestrelAlocateBuffer(void** buffer, std::int32_t size) {
    if (!buffer) return;
    *buffer = size > 0 ? std::malloc(static_cast<std::size_t>(size)) : nullptr;
}

std::int32_t DllRegisterServer() { return dsmedia::nimbra::nimbraRegisterServer(); }
std::int32_t DllUnregisterServer() { return dsmedia::nimbra::nimbraUnregisterServer(); }

std::int32_t DllGetClassObject(const std::uint8_t* clsid, const std::uint8_t*, void** out) {
    if (!out) return static_cast<std::int32_t>(0x80004003u);
    platform::media::Guid id;
    if (clsid) std::memcpy(id.bytes.data(), clsid, 16);
    dsmedia::nimbra::CNimbraClassFactory* factory = nullptr;
    // *out is overwritten on failure too, with null unless the call has set factory.
    const std::int32_t hr = dsmedia::nimbra::nimbraGetClassObject(id, &factory);
    *out = factory;
    return hr;
}

std::int32_t DllCanUnloadNow() { return dsmedia::nimbra::nimbraCanUnloadNow(); }

}  // extern "C"
