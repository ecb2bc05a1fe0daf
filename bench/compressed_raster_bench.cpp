// The JPEG-compressed pixel store side by side with libvips, one thread each:
// an opaque 4096 x 3072 RGBA8 store at level 1 (quality 64; 4:2:0 chroma,
// libjpeg's default) against vips_jpegsave_buffer / vips_jpegload_buffer at
// Q 64 with 4:2:0 chroma forced (subsample_mode on), optimised Huffman
// tables off on both sides.
//
// 1. commit: the store's pages gathered into one image and compressed into
//    its data array, against vips_jpegsave_buffer of the same pixels as an
//    RGB image in memory (its conversion from A, R, G, B done beforehand).
// 2. first access: the first page of a store whose pages were dropped, which
//    decompresses the whole image into the pages, against
//    vips_jpegload_buffer written to memory.
//
// Pictures: the opaque photograph-like picture of bench_pictures.h and
// random colour bytes with alpha 255, both cut to 3072 rows. (A picture with
// alpha below 255 is stored raw by the store and has no JPEG counterpart.)
// Printed beside the times: the stream bytes of each side, their PSNR
// against the source's colour bytes, and the size ratio (vips / ours).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/formats/compressed_raster.h"
#include "engine/pixels/color/pix_types.h"

namespace {

using namespace benchpics;

constexpr int CH = 3072;  // rows of the compressed pictures
constexpr std::size_t CPIXELS = std::size_t(W) * CH;

enum Kind { PHOTO, NOISE };
const char* kindName(Kind k) { return k == PHOTO ? "opaque" : "random"; }

// A, R, G, B bytes of the picture, alpha 255.
std::vector<u8> pictureOf(Kind kind) {
    const std::vector<u8>& full = sourcePicture(kind == PHOTO ? OPAQUE : RANDOM).argb;
    std::vector<u8> out(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(CPIXELS * 4));
    for (std::size_t i = 0; i < out.size(); i += 4) out[i] = 255;
    return out;
}

std::vector<u8> colourBytes(const std::vector<u8>& argb) {
    std::vector<u8> rgb(CPIXELS * 3);
    for (std::size_t i = 0; i < CPIXELS; ++i) {
        rgb[i * 3] = argb[i * 4 + 1];
        rgb[i * 3 + 1] = argb[i * 4 + 2];
        rgb[i * 3 + 2] = argb[i * 4 + 3];
    }
    return rgb;
}

double psnr(const std::vector<u8>& a, const u8* b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

// The stream's bytes in the store's array: up to the last non-zero byte
// (the stream ends with 0xFF 0xD9; zeros follow).
std::int64_t streamBytes(COMPRESSED_RASTER* store) {
    PERSD_ARRAY* array = store->viewDataArray();
    if (!array) return 0;
    std::int64_t n = array->viewElementCount();
    const u8* bytes = array->viewElements();
    while (n > 0 && bytes[n - 1] == 0) --n;
    return n;
}

COMPRESSED_RASTER* storeOf(const std::vector<u8>& argb) {
    benchSession();
    registerCompressedRasterClass();
    auto* store = new COMPRESSED_RASTER(
        ImplConstr::detached(COMPRESSED_RASTER::CLASS_ID, COMPRESSED_RASTER::BODY_SIZE, COMPRESSED_RASTER::LINK_SIZE));
    store->setCompressLevel(1);
    store->createBlank(W, CH, RGBA8, 128, 128, 255);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, CH - 1), const_cast<char*>(reinterpret_cast<const char*>(argb.data())),
                          FALSE);
    return store;
}

void failVips() {
    std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
    std::abort();
}

void saveVs(benchmark::State& state, Kind kind, bool load) {
    const std::vector<u8> argb = pictureOf(kind);
    const std::vector<u8> rgb = colourBytes(argb);
    COMPRESSED_RASTER* store = storeOf(argb);
    VipsImage* image = vips_image_new_from_memory(rgb.data(), rgb.size(), W, CH, 3, VIPS_FORMAT_UCHAR);
    if (!image) failVips();
    image->Type = VIPS_INTERPRETATION_sRGB;
    void* vips_stream = nullptr;
    std::size_t vips_bytes = 0;
    void* vips_pixels = nullptr;
    auto vipsSave = [&] {
        g_free(vips_stream);
        vips_stream = nullptr;
        if (vips_jpegsave_buffer(image, &vips_stream, &vips_bytes, "Q", 64, "subsample_mode",
                                 VIPS_FOREIGN_SUBSAMPLE_ON, "optimize_coding", FALSE, "strip", TRUE, nullptr)) {
            failVips();
        }
    };
    auto vipsLoad = [&] {
        g_free(vips_pixels);
        VipsImage* decoded = nullptr;
        if (vips_jpegload_buffer(vips_stream, vips_bytes, &decoded, nullptr)) failVips();
        std::size_t size = 0;
        vips_pixels = vips_image_write_to_memory(decoded, &size);
        g_object_unref(decoded);
    };
    auto ourSave = [&] { store->commit(); };
    auto ourLoad = [&] {
        PAGE* page = nullptr;
        store->viewPage(0, &page);
        store->freePage(page);
    };
    auto restore = [&](bool ours) {
        if (!ours) return;
        if (load) {
            store->removeData();  // the pages go; the array stays
        } else {
            PAGE* page = nullptr;
            store->editPage(0, &page);  // marks the store for the next commit
            store->freePage(page);
        }
    };
    // Outputs first.
    ourSave();
    vipsSave();
    vipsLoad();
    store->removeData();
    std::vector<u8> ours(CPIXELS * 4);
    store->copyToPixelBuffer(RGBA8, BBOX(0, 0, W - 1, CH - 1), reinterpret_cast<char*>(ours.data()), TRUE);
    if (statusFailed()) {
        std::fprintf(stderr, "store: %s\n", statusMessage());
        std::abort();
    }
    const std::int64_t our_bytes = streamBytes(store);
    state.counters["glimmora_bytes"] = double(our_bytes);
    state.counters["vips_bytes"] = double(vips_bytes);
    state.counters["size_ratio"] = double(vips_bytes) / double(our_bytes);
    state.counters["glimmora_psnr"] = psnr(rgb, colourBytes(ours).data());
    state.counters["vips_psnr"] = psnr(rgb, static_cast<const u8*>(vips_pixels));
    SideBySide t;
    for (auto _ : state) {
        if (load) {
            t = interleave(rounds(7), restore, ourLoad, vipsLoad);
        } else {
            t = interleave(rounds(7), restore, ourSave, vipsSave);
        }
    }
    report(state, t, "vips", double(CPIXELS));
    g_free(vips_stream);
    g_free(vips_pixels);
    g_object_unref(image);
    delete store;
}

void commitVsJpegsave(benchmark::State& state, Kind kind) { saveVs(state, kind, false); }
void firstAccessVsJpegload(benchmark::State& state, Kind kind) { saveVs(state, kind, true); }

const bool registered = [] {
    for (Kind kind : {PHOTO, NOISE}) {
        registerComparison(std::string("CompressedCommitVsVipsJpegsave/") + kindName(kind), commitVsJpegsave, kind);
        registerComparison(std::string("CompressedFirstAccessVsVipsJpegload/") + kindName(kind), firstAccessVsJpegload,
                           kind);
    }
    return true;
}();

}  // namespace
