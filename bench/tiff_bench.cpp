// TIFF load and save of 4096 x 4096 RGB pictures, uncompressed and LZW with
// the horizontal predictor, against libvips (vips_tiffload, vips_tiffsave
// at the same compression and predictor, one thread); Photoshop read and
// write against ImageMagick's Magick++ (one thread, in a program of its own
// that times itself, see peers/magick_psd_peer.cpp).
//
// Loads read the same file (written by us) into a store of 128 x 128 tiles
// (ours) and a decoded memory image (libvips); saves write the same pixels
// from a store (ours) and a memory image (libvips). Outputs are compared
// first ("differ", "max_diff"): loads against the source pixels, saves by
// reading both files back; the file sizes are printed. Saves have the same
// durability on both sides: libvips's file is written beside the target,
// renamed over it and the folder synced, as our save does. Medians of
// interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 5).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_stores.h"
#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/raster/photoshop_raster_file.h"
#include "engine/formats/raster/tiff_raster_file.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"

namespace {

using namespace benchpics;

std::vector<u8> rgbOf(const std::vector<u8>& argb) {
    std::vector<u8> out(PIXELS * 3);
    for (std::size_t i = 0; i < PIXELS; ++i) {
        out[i * 3] = argb[i * 4 + 1];
        out[i * 3 + 1] = argb[i * 4 + 2];
        out[i * 3 + 2] = argb[i * 4 + 3];
    }
    return out;
}

std::vector<u8> argbOfRgb(const u8* rgb) {
    std::vector<u8> out(PIXELS * 4);
    for (std::size_t i = 0; i < PIXELS; ++i) {
        out[i * 4] = 255;
        out[i * 4 + 1] = rgb[i * 3];
        out[i * 4 + 2] = rgb[i * 3 + 1];
        out[i * 4 + 3] = rgb[i * 3 + 2];
    }
    return out;
}

// The opaque source of the data set (alpha 255).
std::vector<u8> opaqueArgb(DataSet set) {
    std::vector<u8> argb = sourcePicture(set).argb;
    for (std::size_t i = 0; i < argb.size(); i += 4) argb[i] = 255;
    return argb;
}

std::int64_t fileSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

// Reads a file of our format class into a fresh store.
template <class READER>
std::unique_ptr<RASTER> loadOurs(const std::string& path) {
    VL_PATH vl(path.c_str());
    READER file(&vl);
    Boolean ok = FALSE;
    file.openWithFeedback(&ok);
    auto store = std::make_unique<RASTER>(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    if (!ok) return store;
    file.setTargetType(RGBA8);
    store->create(&file, RGBA8, 255, nullptr, nullptr);
    file.close();
    return store;
}

template <class WRITER>
void saveOurs(RASTER* store, const std::string& path, bool lzw) {
    VL_PATH vl(path.c_str());
    WRITER file(&vl);
    EXPORT_OPTIONS settings;
    settings.byte_order = 1;
    settings.tiff_lzw = lzw ? 1 : 0;
    settings.option_value_1 = 2;
    file.create(store, &settings);
}

bool vipsSave(VipsImage* image, const std::string& path, bool lzw) {
    return vips_tiffsave(image, path.c_str(), "compression",
                         lzw ? VIPS_FOREIGN_TIFF_COMPRESSION_LZW : VIPS_FOREIGN_TIFF_COMPRESSION_NONE, "predictor",
                         lzw ? VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL : VIPS_FOREIGN_TIFF_PREDICTOR_NONE, nullptr) == 0;
}

// The peer with our save's durability: libvips writes a file beside the
// target, which is then renamed over it and the folder synced (our save
// makes its file beside the target and moves it over with the same sync).
bool vipsSaveDurably(VipsImage* image, const std::string& path, bool lzw) {
    const std::string making = path + ".making.tif";
    if (!vipsSave(image, making, lzw) || std::rename(making.c_str(), path.c_str()) != 0) return false;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// The RGB pixels libvips decodes from a TIFF (empty on failure).
std::vector<u8> vipsLoad(const std::string& path) {
    VipsImage* image = nullptr;
    std::vector<u8> out;
    if (vips_tiffload(path.c_str(), &image, nullptr) != 0) return out;
    std::size_t size = 0;
    void* bytes = vips_image_write_to_memory(image, &size);
    if (bytes && size == PIXELS * 3) out.assign(static_cast<u8*>(bytes), static_cast<u8*>(bytes) + size);
    g_free(bytes);
    g_object_unref(image);
    return out;
}

void tiffLoadVsVips(benchmark::State& state, DataSet set, bool lzw) {
    benchSession();
    const std::vector<u8> argb = opaqueArgb(set);
    std::unique_ptr<RASTER> source(storeOf(argb));
    const std::string path = benchFilesFolder() + "glimmora_tiff_bench_load.tif";
    saveOurs<TIFF_RASTER_FILE>(source.get(), path, lzw);
    if (benchFailed("TIFF save")) {
        state.SkipWithError("the TIFF save failed");
        return;
    }
    std::unique_ptr<RASTER> store = loadOurs<TIFF_RASTER_FILE>(path);
    if (benchFailed("TIFF load")) {
        state.SkipWithError("the TIFF load failed");
        return;
    }
    const std::vector<u8> theirs = vipsLoad(path);
    compareBytes(state, bytesOf(store.get(), RGBA8), argbOfRgb(theirs.data()).data(), PIXELS * 4);
    state.counters["file_bytes"] = static_cast<double>(fileSize(path));
    auto restore = [&](bool our_turn) {
        if (our_turn) store.reset();
    };
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(5), restore, [&] { store = loadOurs<TIFF_RASTER_FILE>(path); }, [&] { benchmark::DoNotOptimize(vipsLoad(path)); });
        report(state, t, "vips", static_cast<double>(PIXELS));
    }
    std::remove(path.c_str());
}

void tiffSaveVsVips(benchmark::State& state, DataSet set, bool lzw) {
    benchSession();
    const std::vector<u8> argb = opaqueArgb(set);
    const std::vector<u8> rgb = rgbOf(argb);
    std::unique_ptr<RASTER> store(storeOf(argb));
    VipsImage* image = imageOf(rgb.data(), 3);
    const std::string ours_path = benchFilesFolder() + "glimmora_tiff_bench_ours.tif";
    const std::string vips_path = benchFilesFolder() + "glimmora_tiff_bench_vips.tif";
    saveOurs<TIFF_RASTER_FILE>(store.get(), ours_path, lzw);
    if (benchFailed("TIFF save") || !vipsSave(image, vips_path, lzw)) {
        state.SkipWithError("a TIFF save failed");
        g_object_unref(image);
        return;
    }
    const std::vector<u8> ours_back = vipsLoad(ours_path), vips_back = vipsLoad(vips_path);
    compareBytes(state, ours_back, vips_back.data(), std::min(ours_back.size(), vips_back.size()));
    state.counters["glimmora_bytes"] = static_cast<double>(fileSize(ours_path));
    state.counters["vips_bytes"] = static_cast<double>(fileSize(vips_path));
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(5), [](bool) {}, [&] { saveOurs<TIFF_RASTER_FILE>(store.get(), ours_path, lzw); },
            [&] { vipsSaveDurably(image, vips_path, lzw); });
        report(state, t, "vips", static_cast<double>(PIXELS));
    }
    g_object_unref(image);
    std::remove(ours_path.c_str());
    std::remove(vips_path.c_str());
}

// ImageMagick's Photoshop coder: one run of the peer program, which times
// itself (its start and the RGB file are outside its time); negative on
// failure.
double magickPeer(const std::string& op, const std::string& psd, const std::string& rgb_file) {
    const std::string command = std::string("taskset -c 1 '") + GLIMMORA_MAGICK_PSD_PEER + "' " + op + " '" + psd + "' " +
                                std::to_string(W) + " " + std::to_string(H) + " '" + rgb_file + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1.0;
    double seconds = -1.0;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1.0;
    return ::pclose(pipe) == 0 ? seconds : -1.0;
}

std::vector<u8> readBytes(const std::string& path, std::size_t n) {
    std::vector<u8> out(n);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    const std::size_t got = std::fread(out.data(), 1, n, f);
    std::fclose(f);
    if (got != n) out.clear();
    return out;
}

void photoshopVsMagick(benchmark::State& state, DataSet set, bool reading) {
    benchSession();
    const std::vector<u8> argb = opaqueArgb(set);
    const std::vector<u8> rgb = rgbOf(argb);
    std::unique_ptr<RASTER> store(storeOf(argb));
    const std::string folder = benchFilesFolder();
    const std::string ours_path = folder + "glimmora_psd_bench_ours.psd";
    const std::string peer_path = folder + "glimmora_psd_bench_magick.psd";
    const std::string rgb_in = folder + "glimmora_psd_bench_in.rgb", rgb_out = folder + "glimmora_psd_bench_out.rgb";
    writeAndSync(rgb_in, rgb.data(), rgb.size());
    saveOurs<PS30_RASTER_FILE>(store.get(), ours_path, false);
    if (benchFailed("Photoshop write") || magickPeer("write", peer_path, rgb_in) < 0) {
        state.SkipWithError("a Photoshop write failed");
        return;
    }
    if (reading) {
        // Both read our document.
        std::unique_ptr<RASTER> back = loadOurs<PS30_RASTER_FILE>(ours_path);
        if (benchFailed("Photoshop read") || magickPeer("read", ours_path, rgb_out) < 0) {
            state.SkipWithError("a Photoshop read failed");
            return;
        }
        const std::vector<u8> theirs = readBytes(rgb_out, PIXELS * 3);
        compareBytes(state, bytesOf(back.get(), RGBA8), argbOfRgb(theirs.data()).data(), PIXELS * 4);
    } else {
        // ImageMagick reads both documents.
        magickPeer("read", ours_path, rgb_out);
        const std::vector<u8> ours_back = readBytes(rgb_out, PIXELS * 3);
        magickPeer("read", peer_path, rgb_out);
        const std::vector<u8> peer_back = readBytes(rgb_out, PIXELS * 3);
        compareBytes(state, ours_back, peer_back.data(), std::min(ours_back.size(), peer_back.size()));
        state.counters["glimmora_bytes"] = static_cast<double>(fileSize(ours_path));
        state.counters["magick_bytes"] = static_cast<double>(fileSize(peer_path));
    }
    std::unique_ptr<RASTER> loaded;
    for (auto _ : state) {
        SideBySide t;
        for (int r = 0; r < rounds(5); ++r) {
            loaded.reset();
            const auto a = std::chrono::steady_clock::now();
            if (reading) {
                loaded = loadOurs<PS30_RASTER_FILE>(ours_path);
            } else {
                saveOurs<PS30_RASTER_FILE>(store.get(), ours_path, false);
            }
            t.ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
            t.peer.push_back(reading ? magickPeer("read", ours_path, rgb_out) : magickPeer("write", peer_path, rgb_in));
        }
        report(state, t, "magick", static_cast<double>(PIXELS));
    }
    for (const std::string& p : {ours_path, peer_path, rgb_in, rgb_out}) std::remove(p.c_str());
}

const bool registered = [] {
    for (DataSet set : {OPAQUE, RANDOM}) {
        const std::string name = dataSetName(set);
        registerComparison("TiffLoadVsVips/none/" + name, tiffLoadVsVips, set, false);
        registerComparison("TiffLoadVsVips/lzw_predictor/" + name, tiffLoadVsVips, set, true);
        registerComparison("TiffSaveVsVips/none/" + name, tiffSaveVsVips, set, false);
        registerComparison("TiffSaveVsVips/lzw_predictor/" + name, tiffSaveVsVips, set, true);
        registerComparison("PhotoshopReadVsMagick/" + name, photoshopVsMagick, set, true);
        registerComparison("PhotoshopWriteVsMagick/" + name, photoshopVsMagick, set, false);
    }
    return true;
}();

}  // namespace
