// A Flash movie built through the movie's calls and saved, against its
// floor: libjpeg-turbo compressing the same bitmaps at the same quality and
// the file's bytes written.
//
// The movie: 100 frames of a 1280 x 720 photograph-like picture as its
// background picture, with 20 lenses of 128 x 96 moving across it, each a
// bitmap shape (a crop of the picture) placed at a new translation every
// frame. Two forms:
//  - placed: each lens's bitmap sent once, then moved (raster lenses);
//  - resent: each lens's bitmap sent again every frame under a new shape at
//    its depth (effect lenses whose shape changes): 2,001 JPEGs.
// Ours: SWF_FLASH_MOVIE from construction to save (temporary file, fsync,
// rename). The floor: jpeg_mem_dest compression of the same RGB bytes at
// quality 100 (ours asks 128, taken as 100), libjpeg's defaults otherwise,
// the same JFIF density (the store's resolution), then the JPEG bytes written to a file the same way
// (write, fsync, rename). One thread each side.
// Outputs first: the background's JPEG block against the floor's bytes.
// Printed: the file's bytes and the floor's JPEG bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/formats/flash/flash_movie.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

constexpr int MW = 1280, MH = 720, FRAMES = 100, LENSES = 20, LW = 128, LH = 96;

struct StoreDeleter {
    void operator()(PIX_STORE* s) const {
        s->freeData();
        delete s;
    }
};
using Store = std::unique_ptr<PIX_STORE, StoreDeleter>;

// A, R, G, B bytes of the w x h crop at (x, y) of the opaque picture.
std::vector<u8> cropOf(int x, int y, int w, int h) {
    const std::vector<u8>& full = sourcePicture(OPAQUE).argb;
    std::vector<u8> out(std::size_t(w) * h * 4);
    for (int r = 0; r < h; ++r)
        std::copy_n(&full[(std::size_t(y + r) * W + x) * 4], std::size_t(w) * 4, &out[std::size_t(r) * w * 4]);
    for (std::size_t i = 0; i < out.size(); i += 4) out[i] = 255;
    return out;
}

std::vector<u8> rgbOf(const std::vector<u8>& argb) {
    std::vector<u8> rgb(argb.size() / 4 * 3);
    for (std::size_t i = 0, j = 0; i < argb.size(); i += 4, j += 3)
        rgb[j] = argb[i + 1], rgb[j + 1] = argb[i + 2], rgb[j + 2] = argb[i + 3];
    return rgb;
}

Store storeOf(const std::vector<u8>& argb, int w, int h) {
    Store store(FAST_RASTER::make("bench"));
    store->createBlank(std::uint32_t(w), std::uint32_t(h), RGBA8, 128, 128, 0);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, w - 1, h - 1), const_cast<char*>(reinterpret_cast<const char*>(argb.data())),
                          FALSE);
    return store;
}

std::vector<u8> peerJpeg(const std::vector<u8>& rgb, int w, int h, int density) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    info.write_JFIF_header = TRUE;
    info.density_unit = 1;
    info.X_density = UINT16(density);
    info.Y_density = UINT16(density);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[std::size_t(info.next_scanline) * w * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<u8> bytes(out, out + size);
    std::free(out);
    return bytes;
}

void writeFile(const std::string& path, const std::vector<std::vector<u8>>& blocks) {
    const std::string temporary = path + ".part";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    for (const auto& block : blocks)
        if (::write(fd, block.data(), block.size()) != ssize_t(block.size())) std::abort();
    ::fsync(fd);
    ::close(fd);
    std::rename(temporary.c_str(), path.c_str());
}

// Lens i's box at frame f: a slow drift across the picture.
BBOX lensBox(int i, int f) {
    const int x = (i % 5) * 240 + 20 + (f * (3 + i % 4)) % 200;
    const int y = (i / 5) * 160 + 20 + int(30 * std::sin(0.07 * f + i));
    return BBOX(y, x, x + LW - 1, y + LH - 1);
}

void movieVsJpegFloor(benchmark::State& state, bool resend) {
    benchSession();
    const std::string folder = std::filesystem::temp_directory_path() / "glimmora-flash-bench";
    std::filesystem::create_directories(folder);
    const std::string ours_path = folder + "/ours.swf", floor_path = folder + "/floor.bin";
    const std::vector<u8> background = cropOf(0, 0, MW, MH);
    Store background_store = storeOf(background, MW, MH);
    std::vector<Store> lens_stores;
    std::vector<std::vector<u8>> lens_rgb;
    for (int i = 0; i < LENSES; ++i) {
        const std::vector<u8> crop = cropOf(100 + 37 * i, 60 + 23 * i, LW, LH);
        lens_stores.push_back(storeOf(crop, LW, LH));
        lens_rgb.push_back(rgbOf(crop));
    }
    const std::vector<u8> background_rgb = rgbOf(background);
    // The JFIF density the movie writes: the store's resolution, rounded
    // and kept in 1..65535 as the compressor keeps it.
    float resolution = 0.0f;
    background_store->viewResolution(&resolution);
    const int density = std::clamp(int(std::lround(resolution)), 1, 65535);
    std::size_t our_bytes = 0, floor_bytes = 0;
    std::vector<u8> our_background;
    auto ours = [&] {
        SWF_FLASH_MOVIE movie(ours_path.c_str(), MW, MH, 12);
        movie.setBackgroundPicture(background_store.get());
        movie.beginKeyFrame();
        for (int f = 0; f < FRAMES; ++f) {
            movie.beginFrame();
            for (int i = 0; i < LENSES; ++i) {
                movie.nextDepth();
                FLASH_SHAPE* shape = movie.shapeForId(100 + i);
                if (resend && f > 0) shape = shape->duplicateForId(100 + i);
                if (shape->isNew()) {
                    shape->setBitmap(lens_stores[std::size_t(i)].get(), 0, 128);
                    shape->setShapeFromBox(BBOX(0, 0, LW - 1, LH - 1), TRUE);
                }
                const BBOX box = lensBox(i, f);
                shape->setTranslation(float(box.left + LW / 2), float(box.top + LH / 2));
                shape->place();
            }
            movie.showFrame();
        }
        movie.save();
        if (statusFailed()) {
            std::fprintf(stderr, "movie: %s\n", statusMessage());
            std::abort();
        }
        our_bytes = std::filesystem::file_size(ours_path);
        auto* bg = static_cast<SWF_FLASH_SHAPE*>(movie.shapeForId(1));
        our_background = bg->viewBitmapTag()->viewJpeg();
    };
    std::vector<u8> floor_background;
    auto floor = [&] {
        std::vector<std::vector<u8>> blocks;
        blocks.push_back(peerJpeg(background_rgb, MW, MH, density));
        for (int f = 0; f < (resend ? FRAMES : 1); ++f)
            for (int i = 0; i < LENSES; ++i) blocks.push_back(peerJpeg(lens_rgb[std::size_t(i)], LW, LH, density));
        writeFile(floor_path, blocks);
        floor_bytes = 0;
        for (const auto& b : blocks) floor_bytes += b.size();
        floor_background = blocks.front();
    };
    ours();
    floor();
    state.counters["same_jpeg"] = our_background == floor_background ? 1 : 0;
    state.counters["file_bytes"] = double(our_bytes);
    state.counters["floor_jpeg_bytes"] = double(floor_bytes);
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), [](bool) {}, ours, floor);
    report(state, t, "floor");
    std::filesystem::remove_all(folder);
}

const bool registered = [] {
    registerComparison("FlashMovieVsJpegFloor/placed", movieVsJpegFloor, false);
    registerComparison("FlashMovieVsJpegFloor/resent", movieVsJpegFloor, true);
    return true;
}();

}  // namespace
