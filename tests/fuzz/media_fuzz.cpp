// Bytes read as a media file by the media reader (its first frames and
// sound blocks), by Kestrels' GetVideoFileInfo and GetPosterBitmap, and by
// Plover's first frames. Whatever the bytes: refused, or frames within the
// reader's bounds whose sizes agree with the headers handed out.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dsmedia/kestrels/kestrels_exports.h"
#include "dsmedia/plover/plover_exports.h"
#include "fuzz_support.h"
#include "platform/media/avi_file.h"
#include "platform/media/media_reader.h"

namespace {

using platform::media::MediaNext;

// A refused open is a normal outcome and returns quietly. Otherwise video and sound are tried
// independently for up to three steps each, so a video stream that stops early does not keep the
// sound from being read.
void readWithReader(const std::string& path) {
    platform::media::MediaReader reader;
    if (reader.open(path) != platform::media::MediaOpen::OK) return;
    if (reader.firstVideo() && reader.startVideo(0, 0)) {
        platform::media::VideoFrame frame;
        for (int i = 0; i < 3 && reader.nextVideoFrame(&frame) == MediaNext::FRAME; ++i) {
            fuzz::require(frame.width > 0 && frame.width <= platform::media::MAX_FRAME_SIDE, "media reader", "frame width");
            // The buffer may be larger than bytes() reports but not smaller, or a caller copying
            // that many bytes would read past its end.
            fuzz::require(frame.rows.size() >= frame.bytes(), "media reader",
                          "frame size");
        }
    }
    if (reader.firstAudio() && reader.startAudio(22050, 1)) {
        std::vector<std::int16_t> samples;
        for (int i = 0; i < 3 && reader.nextAudio(&samples) == MediaNext::FRAME; ++i) {
        }
    }
}

void readWithKestrels(const std::string& path) {
    std::int32_t w = 0, h = 0;
    float rate = 0, duration = 0;
    GetVideoFileInfo(path.c_str(), &w, &h, &rate, &duration);
    std::uint8_t* buffer = nullptr;
    // The box of 64 by 48 goes in through bw and bh, and the poster's own size comes back in them
    // for the checks below.
    std::int32_t size = 0, bw = 64, bh = 48;
    if (GetPosterBitmap(path.c_str(), &buffer, &size, &bw, &bh) == 0 && buffer) {
        fuzz::require(bw > 0 && bw <= 64 && bh > 0 && bh <= 48, "GetPosterBitmap", "poster size");
        // Rows take three bytes a pixel, rounded up to a multiple of four, after 40 leading bytes.
        // A poster 62 wide has rows of 186 bytes padded to 188, so with 48 rows the size must be
        // 40 + 188 * 48 = 9064.
        fuzz::require(size == 40 + ((bw * 3 + 3) & ~3) * bh, "GetPosterBitmap", "buffer size");
        KestrelFreeBuffer(buffer);
    }
}

void readWithPlover(const std::string& path) {
    void* reader = InitPlover(path.c_str());
    if (!reader) return;
    dsmedia::BitmapInfoHeader header;
    double rate = 0, duration = 0;
    // The header has to be filled before sampling starts, because its image_size is the measure
    // for every frame below.
    if (GetDSVideoFileInfo(reader, &header, &rate, &duration) == 0 && GetDSSampleStart(reader, 0.0, 0.0) == 0) {
        for (int i = 0; i < 3; ++i) {
            std::uint8_t* buffer = nullptr;
            std::int32_t size = 0;
            double time = 0;
            GetDSNextSample(reader, &buffer, &size, &time);
            // The end of the samples is told by a null buffer; the call's return code is not
            // consulted.
            if (!buffer) break;
            fuzz::require(static_cast<std::uint32_t>(size) == header.image_size, "GetDSNextSample", "frame size");
            PloverFreeBuffer(buffer);
        }
    }
    // Reached once the reader exists, even when the header or the start was refused.
    FreePlover(reader);
}

std::string wavBytes() {
    std::string out = std::string("RIFF") + std::string(4, '\0') + "WAVEfmt ";
    // Appends the low n bytes of v, lowest first, as RIFF stores numbers: put(8000, 4) gives 40 1F
    // 00 00 in hex.
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out += static_cast<char>(v >> (8 * i));
    };
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    out += "data";
    // 200 samples of two bytes each; this has to change together with the loop below.
    put(400, 4);
    for (int i = 0; i < 200; ++i) put(static_cast<std::uint32_t>((i * 997) & 0xFFFF), 2);
    // The RIFF size leaves out its own tag and size field, so it is known last and written over
    // the four zero bytes at offset 4. Here 444 bytes in all give 436.
    const std::uint32_t riff = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(riff >> (8 * i));
    return out;
}

std::string aviBytes(std::uint32_t handler) {
    const std::string path = fuzz::environment().path("seed.avi");
    platform::media::AviFileWriter writer;
    if (writer.create(path, handler, -1, 16, 16, 5, 1) != platform::media::AviOpen::OK) return {};
    std::vector<std::uint8_t> pixels(16 * 16 * 4);
    for (int f = 0; f < 3; ++f) {
        // The cast wraps at 256, and f shifts the pattern so that the frames differ: byte 100 of
        // frame 2 is 300 + 80 = 380, stored as 124.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 3 + f * 40);
        writer.writeFrame(pixels.data(), 16 * 4);
    }
    // The file is read back after finish() has succeeded; a failure gives an empty string.
    if (!writer.finish()) return {};
    return fuzz::readWhole(path);
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    fuzz::writeSeed(dir, "tone.wav", wavBytes());
    fuzz::writeSeed(dir, "mjpeg.avi", aviBytes(platform::media::fourcc('M', 'J', 'P', 'G')));
    fuzz::writeSeed(dir, "raw.avi", aviBytes(platform::media::HANDLER_RAW));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::environment().writeInput(data, size);
    readWithReader(path);
    readWithKestrels(path);
    readWithPlover(path);
    fuzz::ENVIRONMENT::clean();
    return 0;
}
