// Pattern libraries and image clips side by side with their floors.
//
// Adding a pattern: a 2048 x 2048 cut of each data set's picture (with its
// 128 x 128 thumbnail made beforehand) added to a new pattern library and
// the library committed, against writing the same 16 MiB of pixels to a new
// file and fsync (the floor: a library commit writes two stores and syncs).
// The library file is made anew outside the timed region. The pattern read
// back is compared with the source first ("same_pixels"; alpha 255, as the
// copy at opacity 1.0 leaves it). Goal: within 2x
// (ratio, the floor's time over ours, at least 0.5).
//
// The same beside the floor of the object file's crash-safe commit, which a
// library commit goes through: the journal made and synced with its folder,
// the marker written and the file synced, the pixels written and the file
// synced, the marker cleared and the file synced (four syncs of the file, one
// of the journal, one of the folder). With blank_pass 1 the floor first
// writes zero bytes to the data area, unsynced, from the early-write distance
// on: what writing a new store's blank pages early, at createBlank, and its
// pixels again at the commit would cost. addPattern holds its blank pages
// back (Q418_EARLY_HOLD), so each page goes to the library file once, with
// its pixels; early 0 shows the library with no early writes at all.
//
// Image clip: IMAGE_CLIP::createFromStore of a 4096 x 4096 store (the
// clip's store a scratch raster, committed and closed as the clip leaves it)
// against pixman's SRC composite of the same pixels into a new a8r8g8b8
// image (made and freed in the timed region). The clip's pixels are compared
// with the source first. Goal: within 1.3x. The clip again beside the floor
// of its store's commit: the same 64 MiB through syncedCommitFloor.
//
// Rounds interleave the two sides; the counters are the medians and their
// ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pixman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/libraries/clips/image_clip.h"
#include "engine/libraries/files/library_kinds.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/patterns/pattern_elmt.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

constexpr int P = 2048;
constexpr int THUMB = 128;

// The top-left P x P of a picture.
std::vector<u8> cut(const std::vector<u8>& argb, int side) {
    std::vector<u8> out(std::size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
        std::memcpy(&out[std::size_t(y) * side * 4], &argb[std::size_t(y) * W * 4], std::size_t(side) * 4);
    return out;
}

FAST_RASTER* storeOf(const std::vector<u8>& argb, int w, int h) {
    FAST_RASTER* store = FAST_RASTER::make("bench");
    store->createBlank(w, h, RGBA8, 0, 0, 0);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, w - 1, h - 1), const_cast<char*>(reinterpret_cast<const char*>(argb.data())),
                          FALSE);
    store->commit();
    store->open(TRUE);
    return store;
}

std::vector<u8> pixelsOf(PIX_STORE* store, int w, int h) {
    std::vector<u8> out(std::size_t(w) * h * 4);
    store->copyToPixelBuffer(RGBA8, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(out.data()), TRUE);
    return out;
}

void writeAndSync(const std::string& path, const std::vector<u8>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
}

void BM_AddPatternCommit_vs_WriteFsync(benchmark::State& state) {
    (void)benchSession();
    registerLibraryFiles();
    const DataSet set = DATA_SETS[state.range(0)];
    const std::vector<u8> pixels = cut(destinationPicture(set).argb, P);
    const std::vector<u8> thumb_pixels = cut(destinationPicture(set).argb, THUMB);
    FAST_RASTER* source = storeOf(pixels, P, P);
    FAST_RASTER* thumbnail = storeOf(thumb_pixels, THUMB, THUMB);
    const std::string folder = (std::filesystem::temp_directory_path() / "glimmora-bench-patterns/").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string library_path = folder + "Patterns";
    const std::string floor_path = folder + "floor";
    VL_PATH path(library_path.c_str());
    std::unique_ptr<PATTERN_LIBRARY> library;
    const auto fresh = [&] {
        if (library) {
            library->close(FALSE);
            library.reset();
        }
        std::filesystem::remove(library_path);
        library = std::make_unique<PATTERN_LIBRARY>(&path);
        library->create();
    };
    const auto ours = [&] {
        library->addPattern(source, BBOX(0, 0, P - 1, P - 1), "bench", thumbnail, BBOX(0, 0, THUMB - 1, THUMB - 1));
        library->commit();
    };
    fresh();
    ours();
    bool same = false;
    {
        PATTERN_ELMT* element = nullptr;
        library->viewElementAt(0, &element);
        PIX_STORE* store = nullptr;
        if (element) element->viewPixStore(&store);
        if (store) {
            store->open(TRUE);
            // The pattern is copied at opacity 1.0: its alpha is 255.
            std::vector<u8> opaque = pixels;
            for (std::size_t i = 0; i < opaque.size(); i += 4) opaque[i] = 255;
            same = pixelsOf(store, P, P) == opaque;
            store->close(TRUE);
        }
    }
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(7),
            [&](bool our_turn) {
                if (our_turn) fresh();
                else std::filesystem::remove(floor_path);
            },
            ours, [&] { writeAndSync(floor_path, pixels); });
        report(state, t, "write_fsync", double(P) * P);
    }
    state.counters["same_pixels"] = same ? 1 : 0;
    library->close(FALSE);
    library.reset();
    std::filesystem::remove_all(folder);
    source->close(TRUE);
    thumbnail->close(TRUE);
    source->freeData();
    thumbnail->freeData();
    delete source;
    delete thumbnail;
}
// Writes bytes at offset, whole.
void writeAt(int fd, const u8* bytes, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// The commit protocol's writes and syncs for the pixel bytes (see the top).
// With a blank pass, the same number of zero bytes goes to the data area
// first, unsynced, as the blank store's pages go out early before its pixels
// are copied in.
void syncedCommitFloor(const std::string& folder, const std::string& path, const std::vector<u8>& bytes,
                       bool blank_pass = false) {
    if (blank_pass) {
        // Pages start going out early this far past the file's end.
        const auto distance = static_cast<std::size_t>(Q418_FILE::viewEarlyWriteDistance());
        const std::size_t from = std::min(distance, bytes.size());
        const std::vector<u8> zeros(bytes.size() - from, 0);
        const int early = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (early < 0) return;
        writeAt(early, zeros.data(), zeros.size(), static_cast<off_t>(512 + from));
        ::close(early);
    }
    const u8 header[512] = {};
    const std::string journal = path + "-journal";
    const int j = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (j >= 0) {
        writeAt(j, header, sizeof header, 0);
        ::fsync(j);
        ::close(j);
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const u8 set = 99, clear = 0;
    writeAt(fd, &set, 1, 48);
    ::fsync(fd);
    writeAt(fd, bytes.data(), bytes.size(), 512);
    ::fsync(fd);
    writeAt(fd, &clear, 1, 48);
    ::fsync(fd);
    ::close(fd);
}

BENCHMARK(BM_AddPatternCommit_vs_WriteFsync)
    ->ArgNames({"data"})  // 0 random, 1 layer, 2 opaque
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_AddPatternCommit_vs_SyncedCommitFloor(benchmark::State& state) {
    // early 0: the library's pages are not written early (every container of
    // the process; restored at the end), to show what the early writes of
    // the blank pages cost here.
    const std::int64_t early_distance = Q418_FILE::viewEarlyWriteDistance();
    if (state.range(1) == 0) Q418_FILE::setEarlyWriteDistance(std::numeric_limits<std::int64_t>::max() / 2);
    (void)benchSession();
    registerLibraryFiles();
    const std::vector<u8> pixels = cut(destinationPicture(OPAQUE).argb, P);
    const std::vector<u8> thumb_pixels = cut(destinationPicture(OPAQUE).argb, THUMB);
    FAST_RASTER* source = storeOf(pixels, P, P);
    FAST_RASTER* thumbnail = storeOf(thumb_pixels, THUMB, THUMB);
    const std::string folder = (std::filesystem::temp_directory_path() / "glimmora-bench-patterns-floor/").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string library_path = folder + "Patterns";
    const std::string floor_path = folder + "floor";
    VL_PATH path(library_path.c_str());
    std::unique_ptr<PATTERN_LIBRARY> library;
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(7),
            [&](bool our_turn) {
                if (our_turn) {
                    if (library) library->close(FALSE);
                    library.reset();
                    std::filesystem::remove(library_path);
                    library = std::make_unique<PATTERN_LIBRARY>(&path);
                    library->create();
                } else {
                    std::filesystem::remove(floor_path);
                    std::filesystem::remove(floor_path + "-journal");
                }
            },
            [&] {
                library->addPattern(source, BBOX(0, 0, P - 1, P - 1), "bench", thumbnail,
                                    BBOX(0, 0, THUMB - 1, THUMB - 1));
                library->commit();
            },
            [&] { syncedCommitFloor(folder, floor_path, pixels, state.range(0) != 0); });
        report(state, t, state.range(0) != 0 ? "blank_pass_synced_commit" : "synced_commit", double(P) * P);
    }
    if (library) library->close(FALSE);
    library.reset();
    Q418_FILE::setEarlyWriteDistance(early_distance);
    std::filesystem::remove_all(folder);
    for (FAST_RASTER* store : {source, thumbnail}) {
        store->close(TRUE);
        store->freeData();
        delete store;
    }
}
BENCHMARK(BM_AddPatternCommit_vs_SyncedCommitFloor)
    ->ArgNames({"blank_pass", "early"})  // blank_pass 1: the floor writes the pages twice (see syncedCommitFloor)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_ImageClipFromStore_vs_PixmanSrc(benchmark::State& state) {
    (void)benchSession();
    registerLibraryFiles();
    const DataSet set = DATA_SETS[state.range(0)];
    const std::vector<u8>& pixels = destinationPicture(set).argb;
    FAST_RASTER* source = storeOf(pixels, W, H);
    std::vector<std::uint32_t> words = toWords(pixels);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, words.data(), W * 4);
    std::unique_ptr<IMAGE_CLIP> clip;
    const auto ours = [&] {
        clip = std::make_unique<IMAGE_CLIP>();
        clip->createFromStore(source, nullptr, 0, -1);
    };
    std::uint32_t first_word = 0;
    const auto peer = [&] {
        pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, nullptr, W * 4);
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
        first_word = pixman_image_get_data(dst)[W * H / 2];
        pixman_image_unref(dst);
    };
    ours();
    bool same = false;
    if (PIX_STORE* store = clip->viewPixStore()) {
        store->open(TRUE);
        same = pixelsOf(store, W, H) == pixels;
        store->close(TRUE);
    }
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(7), [&](bool our_turn) { if (our_turn) clip.reset(); }, ours, peer);
        report(state, t, "pixman_src", double(PIXELS));
    }
    benchmark::DoNotOptimize(first_word);
    state.counters["same_pixels"] = same ? 1 : 0;
    clip.reset();
    pixman_image_unref(src);
    source->close(TRUE);
    source->freeData();
    delete source;
}
BENCHMARK(BM_ImageClipFromStore_vs_PixmanSrc)
    ->ArgNames({"data"})
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The clip beside the floor of its store's commit: the clip's scratch raster
// is committed through the same crash-safe protocol, so its 64 MiB of pixels
// go to a file in the temporary folder with the journal, the marker and the
// syncs of syncedCommitFloor.
void BM_ImageClipFromStore_vs_SyncedCommitFloor(benchmark::State& state) {
    (void)benchSession();
    registerLibraryFiles();
    const std::vector<u8>& pixels = destinationPicture(OPAQUE).argb;
    FAST_RASTER* source = storeOf(pixels, W, H);
    const std::string folder = (std::filesystem::temp_directory_path() / "glimmora-bench-clip-floor/").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string floor_path = folder + "floor";
    std::unique_ptr<IMAGE_CLIP> clip;
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(7),
            [&](bool our_turn) {
                if (our_turn) {
                    clip.reset();
                } else {
                    std::filesystem::remove(floor_path);
                    std::filesystem::remove(floor_path + "-journal");
                }
            },
            [&] {
                clip = std::make_unique<IMAGE_CLIP>();
                clip->createFromStore(source, nullptr, 0, -1);
            },
            [&] { syncedCommitFloor(folder, floor_path, pixels); });
        report(state, t, "synced_commit", double(PIXELS));
    }
    clip.reset();
    std::filesystem::remove_all(folder);
    source->close(TRUE);
    source->freeData();
    delete source;
}
BENCHMARK(BM_ImageClipFromStore_vs_SyncedCommitFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
