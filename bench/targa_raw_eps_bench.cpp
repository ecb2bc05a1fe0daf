// Our own uncompressed writers and readers, 4096 x 4096, one thread:
//   Targa 24 and 32 bits, writing a store to a file and reading the file
//     into tiles, beside GraphicsMagick's Magick++ writing the same pixels
//     as uncompressed Targa and reading the same file (peer "gm");
//   raw, writing a store interleaved, beside a plain write of the same
//     bytes from one buffer (peer "plain");
//   EPS, exporting a picture, beside a plain hexadecimal encoding of the
//     same bytes in lines of 64 written to a file (peer "hex", the floor).
// On the opaque photograph-like picture and on random opaque bytes. Files
// go to a private temporary folder, removed at the end. Before each write
// round the file of the round before is written out (outside the time);
// rows named write_new remove it too, so that both sides make a new file.
#include <benchmark/benchmark.h>

#include <Magick++.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_stores.h"
#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/raster/eps_export.h"
#include "engine/formats/raster/raw_raster_file.h"
#include "engine/formats/raster/targa_raster_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/session/session.h"

namespace {

using namespace benchpics;

// The private folder of the files.
struct Folder {
    std::string path;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmora-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern + "/";
    }
    ~Folder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};
Folder& folder() {
    static Folder f;
    return f;
}

// Opaque pixels: the photograph-like picture, or random colour bytes.
std::vector<u8> opaquePicture(bool random) {
    std::vector<u8> argb = sourcePicture(random ? RANDOM : OPAQUE).argb;
    for (std::size_t i = 0; i < argb.size(); i += 4) argb[i] = 255;
    return argb;
}

std::string readAll(const std::string& path) {
    std::string out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[1 << 16];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        std::fclose(f);
    }
    return out;
}

// The destination restored outside the timed region: the file of the last
// round written out to the device and the caches emptied, so that no round
// starts while the writes of the rounds before are still being written back
// (the kernel throttles a writer then, whichever side it is). Each side
// then writes over its last file, as a save over an existing file does
// (truncating it frees its cached pages, some 15-20 ms at 48 MiB), or, with
// fresh, into a new file (the file removed here).
void settle(const std::string& path, bool fresh) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        benchmark::DoNotOptimize(::fdatasync(fd));
        ::close(fd);
        if (fresh) ::unlink(path.c_str());
    }
    evictCaches();
}

void holdMagickToOneThread() {
    static bool done = false;
    if (done) return;
    Magick::InitializeMagick(nullptr);
    MagickLib::SetMagickResourceLimit(MagickLib::ThreadsResource, 1);
    done = true;
}

Magick::Image magickOf(const std::vector<u8>& argb, bool alpha) {
    const std::vector<u8> rgba = toRgba(argb);
    Magick::Image image(W, H, "RGBA", Magick::CharPixel, rgba.data());
    image.matte(alpha);
    image.type(alpha ? Magick::TrueColorMatteType : Magick::TrueColorType);
    image.compressType(Magick::NoCompression);
    image.depth(8);
    return image;
}

void writeTarga(PIX_STORE* store, int bits, const std::string& path) {
    VL_PATH vl(path.c_str());
    TGA_RASTER_FILE file(&vl);
    EXPORT_OPTIONS settings;
    settings.fShortParam1 = static_cast<std::int16_t>(bits);
    file.create(store, &settings);
}

// Our reader: every 128 x 128 tile of the file into one buffer.
void readTarga(const std::string& path, std::vector<char>& tile) {
    VL_PATH vl(path.c_str());
    TGA_RASTER_FILE file(&vl, 0.0, 0, 0);
    Boolean ok = FALSE;
    file.open(FALSE, &ok);
    file.setTargetType(RGBA8);
    std::uint32_t across = 0, down = 0;
    file.setTiling(128, 128, &across, &down);
    Boolean last = FALSE;
    for (std::uint32_t t = 0; t < across * down; ++t) {
        if (t == 0) file.viewFirst(tile.data(), &last);
        else file.viewNext(tile.data(), &last);
        benchmark::DoNotOptimize(tile.data());
    }
    file.close();
}

void targaWrite(benchmark::State& state, int bits, bool random, bool fresh) {
    holdMagickToOneThread();
    const std::vector<u8> argb = opaquePicture(random);
    RASTER* store = storeOf(argb);
    Magick::Image image = magickOf(argb, bits == 32);
    const std::string ours = folder().path + "ours.tga", theirs = folder().path + "gm.tga";
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(5), [&](bool our_turn) { settle(our_turn ? ours : theirs, fresh); }, [&] { writeTarga(store, bits, ours); },
            [&] { image.write(theirs); });
        report(state, t, "gm", double(PIXELS));
    }
    // The outputs compared: the pixel bytes after the 18-byte header.
    const std::string a = readAll(ours), b = readAll(theirs);
    state.counters["same_pixel_bytes"] = a.size() == b.size() && a.size() >= 18 && a.compare(18, a.npos, b, 18) == 0;
    store->freeData();
    delete store;
}

void targaRead(benchmark::State& state, int bits, bool random) {
    holdMagickToOneThread();
    const std::vector<u8> argb = opaquePicture(random);
    RASTER* store = storeOf(argb);
    const std::string path = folder().path + "read.tga";
    writeTarga(store, bits, path);
    store->freeData();
    delete store;
    std::vector<char> tile(128 * 128 * 4);
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(5), [](bool) { evictCaches(); }, [&] { readTarga(path, tile); },
            [&] {
                Magick::Image image;
                image.read(path);
                benchmark::DoNotOptimize(image.columns());
            });
        report(state, t, "gm", double(PIXELS));
    }
}

void rawWrite(benchmark::State& state, bool random, bool fresh) {
    const std::vector<u8> argb = opaquePicture(random);
    RASTER* store = storeOf(argb);
    std::vector<u8> rgb;
    rgb.reserve(PIXELS * 3);
    for (std::size_t i = 0; i < argb.size(); i += 4) rgb.insert(rgb.end(), {argb[i + 1], argb[i + 2], argb[i + 3]});
    const std::string ours = folder().path + "ours.raw", plain = folder().path + "plain.raw";
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(5), [&](bool our_turn) { settle(our_turn ? ours : plain, fresh); },
            [&] {
                VL_PATH vl(ours.c_str());
                RAW_RASTER_FILE file(&vl);
                EXPORT_OPTIONS settings;
                settings.byte_order = 1;
                file.create(store, &settings);
            },
            [&] {
                const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                const ssize_t n = ::write(fd, rgb.data(), rgb.size());
                benchmark::DoNotOptimize(n);
                ::close(fd);
            });
        report(state, t, "plain", double(PIXELS));
    }
    store->freeData();
    delete store;
}

// The same bytes as hexadecimal lines of 64 characters, carriage returns,
// through a table of digit pairs into a buffer written to a file in blocks
// of 1 MiB.
void plainHex(const std::vector<u8>& rgb, const std::string& path) {
    static const auto pairs = [] {
        std::array<std::array<char, 2>, 256> t{};
        const char* digits = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) t[i] = {digits[i >> 4], digits[i & 15]};
        return t;
    }();
    constexpr std::size_t BLOCK = std::size_t{1} << 20;
    static std::vector<char> out(BLOCK + 128);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::size_t used = 0;
    const u8* p = rgb.data();
    const u8* const end = p + rgb.size();
    while (p < end) {
        // One line: 32 bytes.
        const std::size_t n = std::min<std::size_t>(32, static_cast<std::size_t>(end - p));
        char* o = out.data() + used;
        for (std::size_t k = 0; k < n; ++k, o += 2) std::memcpy(o, pairs[p[k]].data(), 2);
        *o++ = '\r';
        used = static_cast<std::size_t>(o - out.data());
        p += n;
        if (used >= BLOCK) {
            benchmark::DoNotOptimize(::write(fd, out.data(), used));
            used = 0;
        }
    }
    benchmark::DoNotOptimize(::write(fd, out.data(), used));
    ::close(fd);
}

void epsExport(benchmark::State& state, bool random) {
    SESSION& session = benchSession();
    const std::vector<u8> argb = opaquePicture(random);
    RASTER* store = storeOf(argb);
    const std::string source = folder().path + "source.tga";
    writeTarga(store, 24, source);
    store->freeData();
    delete store;
    PICTURE* picture = nullptr;
    theCustomFileSelect().open(source.c_str(), &picture, 0.0, FALSE, 0, 0);
    if (!picture) {
        state.SkipWithError("the picture did not open");
        clearError();
        return;
    }
    std::vector<u8> rgb;
    rgb.reserve(PIXELS * 3);
    for (std::size_t i = 0; i < argb.size(); i += 4) rgb.insert(rgb.end(), {argb[i + 1], argb[i + 2], argb[i + 3]});
    const std::string ours = folder().path + "ours.eps", hex = folder().path + "hex.txt";
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(5), [](bool) { evictCaches(); },
            [&] {
                VL_PATH vl(ours.c_str());
                ENCAP_POSTSCRIPT_FILE eps(&vl);
                eps.exportPicture(picture);
            },
            [&] { plainHex(rgb, hex); });
        report(state, t, "hex", double(PIXELS));
    }
    if (PICTURE_CACHE* cache = pictureCacheOfSession()) cache->remove(picture);
    session.setCurrentPicture(nullptr);
    delete picture;
}

const int registered = [] {
    for (const bool random : {false, true}) {
        const std::string set = random ? "random" : "opaque";
        for (const int bits : {24, 32}) {
            for (const bool fresh : {false, true}) {
                registerComparison("Targa/write" + std::to_string(bits) + (fresh ? "_new/" : "/") + set,
                                   [bits, random, fresh](benchmark::State& s) { targaWrite(s, bits, random, fresh); });
            }
            registerComparison("Targa/read" + std::to_string(bits) + "/" + set,
                               [bits, random](benchmark::State& s) { targaRead(s, bits, random); });
        }
        for (const bool fresh : {false, true}) {
            registerComparison("Raw/write" + std::string(fresh ? "_new/" : "/") + set,
                               [random, fresh](benchmark::State& s) { rawWrite(s, random, fresh); });
        }
        registerComparison("Eps/export/" + set, [random](benchmark::State& s) { epsExport(s, random); });
    }
    return 0;
}();

}  // namespace
