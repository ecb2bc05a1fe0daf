// The foreign raster file's tile loop delivering a 4096 x 4096 file of
// blue, green, red pixels into an in-memory store (128 x 128 tiles), one
// thread, against the floor: the whole file read with one pread and
// converted to A, R, G, B bytes in a plain loop.
//
// Outputs are compared first ("differ", "max_diff"): the store's pixels
// against the floor's. The file goes to $GLIMMORA_BENCH_DIR (default: the
// system's temporary folder) and is deleted; both sides read the same warm
// file. Medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 5).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_stores.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/foreign_raster_file.h"
#include "engine/pixels/store/raster.h"

namespace {

using namespace benchpics;

// A file of rows of blue, green, red pixels from offset 0.
class BGR_FILE : public FOREIGN_RASTER_FILE {
public:
    explicit BGR_FILE(const VL_PATH* path) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {}
    void validateWithOrWithoutFeedBack(Boolean* valid, Boolean, CustomSelectPtr) override {
        width_ = W;
        height_ = H;
        setFileLayout(3);
        *valid = TRUE;
    }
    void viewTile(char* tile) override { readUncompressedTile(tile); }
};

std::vector<u8> bgrOf(const std::vector<u8>& argb) {
    std::vector<u8> out(PIXELS * 3);
    for (std::size_t i = 0; i < PIXELS; ++i) {
        out[i * 3] = argb[i * 4 + 3];
        out[i * 3 + 1] = argb[i * 4 + 2];
        out[i * 3 + 2] = argb[i * 4 + 1];
    }
    return out;
}

void floorRead(const std::string& path, std::vector<u8>& file_bytes, std::vector<u8>& argb) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    const ssize_t got = ::pread(fd, file_bytes.data(), file_bytes.size(), 0);
    ::close(fd);
    if (got != static_cast<ssize_t>(file_bytes.size())) return;
    const u8* p = file_bytes.data();
    u8* d = argb.data();
    for (std::size_t i = 0; i < PIXELS; ++i, p += 3, d += 4) {
        d[0] = 255;
        d[1] = p[2];
        d[2] = p[1];
        d[3] = p[0];
    }
}

void tileLoopVsPreadFloor(benchmark::State& state, DataSet set) {
    benchSession();
    const std::vector<u8> bgr = bgrOf(sourcePicture(set).argb);
    const std::string path = benchFilesFolder() + "glimmora_foreign_tile_loop.bgr";
    writeAndSync(path, bgr.data(), bgr.size());
    VL_PATH vl(path.c_str());
    std::vector<u8> file_bytes(bgr.size()), floor_argb(PIXELS * 4);
    std::unique_ptr<RASTER> store;
    auto ours = [&] {
        BGR_FILE file(&vl);
        Boolean ok = FALSE;
        file.openWithFeedback(&ok);
        file.setTargetType(RGBA8);
        store->create(&file, RGBA8, 255, nullptr, nullptr);
        file.close();
    };
    auto restore = [&](bool our_turn) {
        if (our_turn) {
            store = std::make_unique<RASTER>(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
        }
    };
    restore(true);
    ours();
    if (benchFailed("tile loop")) {
        state.SkipWithError("the tile loop failed");
        return;
    }
    floorRead(path, file_bytes, floor_argb);
    compareBytes(state, bytesOf(store.get(), RGBA8), floor_argb.data(), floor_argb.size());
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(5), restore, ours, [&] { floorRead(path, file_bytes, floor_argb); });
        report(state, t, "pread_floor", static_cast<double>(PIXELS));
    }
    store.reset();
    std::remove(path.c_str());
}

const bool registered = [] {
    for (DataSet set : {OPAQUE, LAYER}) {
        registerComparison(std::string("ForeignTileLoopVsPreadFloor/") + dataSetName(set), tileLoopVsPreadFloor, set);
    }
    return true;
}();

}  // namespace
