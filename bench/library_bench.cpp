// The texture libraries side by side with their peers.
//
// Attenuation: a 4096 x 4096 A, R, G, B picture kept as 128 x 128 pages (as
// a store keeps it), each page a tile the texture attenuates (every byte v
// becomes v x (255 - t) / 255, truncated), against pixman's OUT_REVERSE of
// the same pixels with the 512 x 512 texture as a repeating a8 source, on
// one thread. Pixman rounds where the texture truncates: the outputs are
// compared first and may differ by one level ("over_one" counts bytes that
// differ by more). Pictures: the random, layer and opaque destinations of
// bench_pictures.h; textures: random bytes, and a smooth grey cut from the
// photograph. Goal: within 1.3x of pixman.
//
// Folder scan: the texture library folder holding 1,000 library files (a
// copy of one texture library each), listed by TEXTURE_LIB_DIRECTORY
// (kind probe of every file), against readdir plus a 24-byte pread at 162
// of each file and the same comparison of its first 15 bytes. Both lists
// are checked to be the same names first. Goal: within 1.5x.
//
// Each round restores the destination outside the timed region; rounds
// interleave the two sides; the counters are the medians and their ratio.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <pixman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/element.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/tiles/tile.h"

namespace {

using namespace benchpics;

constexpr int T = 128;
constexpr int TEX = 512;

std::vector<u8> textureBytes(int kind) {
    std::vector<u8> t(std::size_t(TEX) * TEX);
    if (kind == 0) {
        std::uint32_t s = 12345;
        for (u8& v : t) {
            s = s * 1664525u + 1013904223u;
            v = static_cast<u8>(s >> 24);
        }
        return t;
    }
    // The green of the photograph's top-left corner: smooth, with edges.
    const std::vector<u8>& photo = opaqueDestination().argb;
    for (int y = 0; y < TEX; ++y)
        for (int x = 0; x < TEX; ++x) t[std::size_t(y) * TEX + x] = photo[(std::size_t(y) * W + x) * 4 + 2];
    return t;
}

void attenuatePages(TEXTURE& texture, std::vector<u8>& pages) {
    texture.beginLoad();
    std::size_t at = 0;
    for (int ty = 0; ty < H / T; ++ty) {
        for (int tx = 0; tx < W / T; ++tx, at += std::size_t(T) * T * 4) {
            const BBOX box(ty * T, tx * T, tx * T + T - 1, ty * T + T - 1);
            TILE tile(&pages[at], box, RGBA8, ty, tx, 1);
            texture.loadPixelData(&tile, box);
        }
    }
    texture.endLoad();
}

void BM_TextureAttenuation_vs_Pixman(benchmark::State& state) {
    (void)benchSession();
    const DataSet set = DATA_SETS[state.range(0)];
    const std::vector<u8> texels = textureBytes(static_cast<int>(state.range(1)));
    TEXTURE texture;
    FAST_RASTER* store = FAST_RASTER::make("bench");
    store->createBlank(TEX, TEX, GRAY8, 0, 0, 0);
    store->putPixelBuffer(GRAY8, BBOX(0, 0, TEX - 1, TEX - 1), const_cast<char*>(reinterpret_cast<const char*>(texels.data())),
                          FALSE);
    store->commit();
    texture.setPixStore(store);
    texture.setPlacement(BBOX(0, 0, W - 1, H - 1));
    texture.setTargetPixelType(RGBA8);

    const std::vector<u8>& picture = destinationPicture(set).argb;
    std::vector<u8> pristine_pages;
    toPages(picture, pristine_pages, T, 4);
    std::vector<u8> pages = pristine_pages;
    std::vector<std::uint32_t> pristine_words = toWords(picture), words = pristine_words;
    std::vector<u8> texture_copy = texels;
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8, TEX, TEX, reinterpret_cast<std::uint32_t*>(texture_copy.data()), TEX);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NORMAL);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, words.data(), W * 4);
    const auto runPixman = [&] { pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H); };

    attenuatePages(texture, pages);
    runPixman();
    std::vector<u8> ours;
    fromPages(pages, ours, T, 4);
    const Difference difference = compare(ours, words);

    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(9),
            [&](bool our_turn) {
                if (our_turn) std::memcpy(pages.data(), pristine_pages.data(), pages.size());
                else std::memcpy(words.data(), pristine_words.data(), words.size() * 4);
            },
            [&] { attenuatePages(texture, pages); }, runPixman);
        report(state, t, "pixman", double(PIXELS));
    }
    state.counters["largest_diff"] = difference.largest;
    state.counters["over_one"] = double(difference.over_one);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    texture.setPixStore(nullptr);
    store->freeData();
    delete store;
}
BENCHMARK(BM_TextureAttenuation_vs_Pixman)
    ->ArgNames({"data", "texture"})  // data: 0 random, 1 layer, 2 opaque; texture: 0 random, 1 photograph
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The folder of 1,000 texture libraries (made once).
const std::string& libraryFolder() {
    static const std::string folder = [] {
        (void)benchSession();
        const std::string dir = (std::filesystem::temp_directory_path() / "glimmora-bench-libraries/").string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string first = dir + "Library 0000";
        VL_PATH path(first.c_str());
        {
            TEXTURE_LIBRARY library(&path);
            library.create();
            library.close(FALSE);
        }
        for (int i = 1; i < 1000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Library %04d", i);
            std::filesystem::copy_file(first, dir + name);
        }
        return dir;
    }();
    return folder;
}

std::set<std::string> peerScan(const std::string& folder) {
    std::set<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' && (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0)))
            continue;
        if (entry->d_type == DT_DIR) continue;
        const std::string path = folder + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char header[24] = {};
        if (::pread(fd, header, sizeof header, 162) == sizeof header && std::memcmp(header, "TEXTURE_LIBRARY", 15) == 0)
            names.insert(entry->d_name);
        ::close(fd);
    }
    ::closedir(dir);
    return names;
}

std::set<std::string> ourScan(TEXTURE_LIB_DIRECTORY& directory) {
    std::set<std::string> names;
    ELEMENT_LIST* list = nullptr;
    directory.viewElements(&list);
    ELEMENT* element = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&element, &found); found; list->viewNext(&element, &found)) names.insert(element->viewName());
    return names;
}

void BM_LibraryFolderScan_vs_Readdir(benchmark::State& state) {
    const std::string& folder = libraryFolder();
    const VL_PATH at(folder.c_str());
    TEXTURE_LIB_DIRECTORY directory(&at);
    const std::set<std::string> ours = ourScan(directory), theirs = peerScan(folder);
    state.counters["same_names"] = ours == theirs && ours.size() == 1000 ? 1 : 0;
    ELEMENT_LIST* list = nullptr;
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(15), [](bool) {}, [&] { directory.viewElements(&list); },
            [&] { benchmark::DoNotOptimize(peerScan(folder)); });
        report(state, t, "readdir_pread", 1000);
    }
}
BENCHMARK(BM_LibraryFolderScan_vs_Readdir)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
