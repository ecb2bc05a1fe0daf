// The native raster file against the disk's floor, one thread:
//
// 1. Creation: a 4096 x 3072 ARGB native raster file (128 x 128 tiles) made
//    on a path, the picture written into it (writeBuffer), committed and
//    closed; against the floor: the same bytes (the container's 1024-byte
//    header area and the pages as the file holds them) written with one
//    pwrite, the file and its folder synced.
// 2. Reading: the file reopened by a new object and a 1920 x 1080 box read
//    out of it (copyToPixelBuffer at (500, 700)); against pread of the pages
//    the box meets (one read per tile row, the pages of a row lie side by
//    side), from the same file.
//
// Outputs are compared first: the file's pages against the picture's pages
// byte for byte, the box against the picture's box ("differ", "max_diff").
// The files go to $GLIMMORA_BENCH_DIR (default: the system's temporary
// folder) and are deleted; both sides read from the same warm file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/vl_raster_file.h"
#include "platform/file_io.h"

namespace {

using namespace benchpics;

constexpr int PW = 4096, PH = 3072, TILE = 128, B = 4;
constexpr int COLUMNS = PW / TILE, ROWS = PH / TILE;
constexpr std::size_t PAGE = std::size_t(TILE) * TILE * B;
const BBOX READ_BOX(700, 500, 500 + 1919, 700 + 1079);

// The top 4096 x 3072 of the data set's source picture, and its pages.
struct PICTURE_BYTES {
    std::vector<u8> argb;
    std::vector<u8> pages;
};

PICTURE_BYTES pictureOf(DataSet set) {
    PICTURE_BYTES p;
    const std::vector<u8>& whole = sourcePicture(set).argb;
    p.argb.assign(whole.begin(), whole.begin() + std::ptrdiff_t(PW) * PH * B);
    std::vector<u8> all;
    toPages(whole, all, TILE, B);
    p.pages.assign(all.begin(), all.begin() + std::ptrdiff_t(COLUMNS) * ROWS * PAGE);
    return p;
}

void createOurs(const std::string& path, std::vector<u8>& argb) {
    VL_PATH p(path.c_str());
    VL_RASTER_FILE store(&p);
    store.createWithColor(PW, PH, RGBA8, 72.0f, nullptr, TILE, TILE, 1, 255);
    if (benchFailed("create")) return;
    store.writeBuffer(reinterpret_cast<char*>(argb.data()), BBOX(0, 0, PW - 1, PH - 1), PIX_STORE::WRITE_WHOLE);
    store.commit();
    store.close(FALSE);
    benchFailed("write and commit");
}

void createFloor(const std::string& path, const std::vector<u8>& file_bytes) {
    int error = 0;
    const int fd = platform::openFile(path.c_str(), platform::OpenMode::Create, &error);
    if (fd < 0) return;
    platform::writeAt(fd, file_bytes.data(), file_bytes.size(), 0, &error);
    platform::syncFile(fd, &error);
    platform::closeFile(fd, &error);
    platform::syncFolderOf(path.c_str());
}

void readOurs(const std::string& path, std::vector<u8>& box) {
    VL_PATH p(path.c_str());
    VL_RASTER_FILE store(&p);
    store.open(TRUE);
    if (benchFailed("open")) return;
    store.copyToPixelBuffer(RGBA8, READ_BOX, reinterpret_cast<char*>(box.data()), TRUE);
    store.close(TRUE);
    benchFailed("read");
}

// The pages the box meets, a tile row at a time.
void readFloor(const std::string& path, std::vector<u8>& pages) {
    int error = 0;
    const int fd = platform::openFile(path.c_str(), platform::OpenMode::Read, &error);
    if (fd < 0) return;
    const int c0 = READ_BOX.left / TILE, c1 = READ_BOX.right / TILE;
    const int r0 = READ_BOX.top / TILE, r1 = READ_BOX.bottom / TILE;
    const std::size_t run = std::size_t(c1 - c0 + 1) * PAGE;
    std::size_t at = 0;
    for (int r = r0; r <= r1; ++r) {
        std::size_t got = 0;
        const std::int64_t offset = 1024 + std::int64_t(r * COLUMNS + c0) * std::int64_t(PAGE);
        platform::readAt(fd, pages.data() + at, run, offset, &got, &error);
        at += run;
    }
    platform::closeFile(fd, &error);
}

void creationVsWriteSync(benchmark::State& state, DataSet set) {
    (void)benchSession();
    PICTURE_BYTES picture = pictureOf(set);
    const std::string ours_path = benchFilesFolder() + "glimmora-vlraster-bench.vlr";
    const std::string floor_path = benchFilesFolder() + "glimmora-vlraster-floor.bin";

    // Outputs first: the file's pages are the picture's pages.
    createOurs(ours_path, picture.argb);
    std::vector<u8> file_bytes(1024 + picture.pages.size());
    {
        int error = 0;
        const int fd = platform::openFile(ours_path.c_str(), platform::OpenMode::Read, &error);
        std::size_t got = 0;
        if (fd >= 0) {
            platform::readAt(fd, file_bytes.data(), file_bytes.size(), 0, &got, &error);
            platform::closeFile(fd, &error);
        }
        compareBytes(state, picture.pages, file_bytes.data() + 1024, picture.pages.size());
    }

    auto restore = [&](bool) {
        std::error_code ec;
        std::filesystem::remove(ours_path, ec);
        std::filesystem::remove(floor_path, ec);
    };
    SideBySide t;
    for (auto _ : state) {
        t = interleave(
            rounds(5), restore, [&] { createOurs(ours_path, picture.argb); },
            [&] { createFloor(floor_path, file_bytes); });
    }
    report(state, t, "write_fsync", double(PW) * PH);
    restore(true);
}

void readingVsPread(benchmark::State& state, DataSet set) {
    (void)benchSession();
    PICTURE_BYTES picture = pictureOf(set);
    const std::string path = benchFilesFolder() + "glimmora-vlraster-read.vlr";
    createOurs(path, picture.argb);

    std::vector<u8> box(std::size_t(READ_BOX.viewWidth()) * READ_BOX.viewHeight() * B);
    std::vector<u8> pages(std::size_t(READ_BOX.right / TILE - READ_BOX.left / TILE + 1) *
                          (READ_BOX.bottom / TILE - READ_BOX.top / TILE + 1) * PAGE);
    // Outputs first: the box read is the picture's box.
    readOurs(path, box);
    std::vector<u8> expected(box.size());
    for (int y = 0; y < READ_BOX.viewHeight(); ++y) {
        std::memcpy(expected.data() + std::size_t(y) * READ_BOX.viewWidth() * B,
                    picture.argb.data() + (std::size_t(READ_BOX.top + y) * PW + READ_BOX.left) * B,
                    std::size_t(READ_BOX.viewWidth()) * B);
    }
    compareBytes(state, expected, box.data(), box.size());

    SideBySide t;
    for (auto _ : state) {
        t = interleave(
            rounds(9), [](bool) {}, [&] { readOurs(path, box); }, [&] { readFloor(path, pages); });
    }
    report(state, t, "pread", double(READ_BOX.viewWidth()) * READ_BOX.viewHeight());
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

const bool registered = [] {
    for (DataSet set : {LAYER, RANDOM}) {
        registerComparison(std::string("VlRasterCreateCommitVsWriteFsync/") + dataSetName(set), creationVsWriteSync,
                           set);
        registerComparison(std::string("VlRasterReopenReadBoxVsPread/") + dataSetName(set), readingVsPread, set);
    }
    return true;
}();

}  // namespace
