// Reopening a picture file and supplying a 1920 x 1080 box, one thread: a
// 4096 x 3072 ARGB picture made from a store and closed; each round opens it
// for browsing (object store, full store, current store in the file), takes
// the supply store's tiles that meet the box row by row (as the canvases are
// given them; each row's pages announced as one run, so that no page beside
// the box is read ahead), then closes the picture.
// Against pread of the same pages of the current store's sub-file, the
// least that reading those pixels costs.
//
// Profiling: phase "reopen" of side "ours" (bench_profile.h) is one round
// of ours.
//
// Outputs are compared first: the box supplied against the picture's box
// with every alpha 255 (a picture file keeps no alpha): "differ",
// "max_diff". The file goes to $GLIMMORA_BENCH_DIR (default: the system's
// temporary folder) and is deleted.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_pictures.h"
#include "bench_profile.h"
#include "bench_session.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/vl_raster_file.h"
#include "engine/pixels/tiles/tile.h"

namespace {

using namespace benchpics;

constexpr int PW = 4096, PH = 3072, B = 4;
const BBOX SUPPLY_BOX(700, 500, 500 + 1919, 700 + 1079);

// Where one page of the box lies in the disk file, and its stored bytes.
struct PAGE_SPAN {
    std::int64_t at;
    std::size_t bytes;
};

// Opens the picture, takes the supply store's tiles over the box (copied
// into out, rows of the box, A, R, G, B, when out is given: the timed rounds
// leave the copy to the canvases), closes it. FALSE after a failure.
bool reopenAndSupply(PICTURE& picture, std::vector<u8>* out) {
    picture.open(FALSE, FALSE);
    if (benchFailed("open")) return false;
    PIX_STORE* store = nullptr;
    picture.viewSupplyPixStore(&store);
    bool ok = store != nullptr;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    if (ok) store->viewTileRange(SUPPLY_BOX, &r0, &c0, &r1, &c1);
    const std::size_t out_row = std::size_t(SUPPLY_BOX.viewWidth()) * B;
    std::uint32_t rows = 0, columns = 0;
    if (ok) store->viewTileCounts(&rows, &columns);
    for (std::int32_t r = r0; ok && r <= r1; ++r) {
        // The row's pages of the box are read together, and no others.
        const std::int32_t first = r * std::int32_t(columns) + c0;
        store->expectPageRun(first, first + (c1 - c0 + 1));
        for (std::int32_t c = c0; ok && c <= c1; ++c) {
            TILE* tile = nullptr;
            store->viewTile(r, c, &tile);
            if (benchFailed("tile")) {
                ok = false;
                break;
            }
            BBOX box, part;
            tile->viewBBox(box);
            box.intersect(SUPPLY_BOX, part);
            const std::size_t bytes = std::size_t(part.viewWidth()) * B;
            benchmark::DoNotOptimize(tile->viewPixels());
            for (std::int32_t y = part.top; out && y <= part.bottom; ++y) {
                const u8* from = tile->viewPixels() + std::ptrdiff_t(y - box.top) * tile->viewRowBytes() +
                                 std::ptrdiff_t(part.left - box.left) * B;
                std::memcpy(out->data() + std::size_t(y - SUPPLY_BOX.top) * out_row +
                                std::size_t(part.left - SUPPLY_BOX.left) * B,
                            from, bytes);
            }
            store->releaseTile(tile);
            ok = !benchFailed("release");
        }
    }
    if (store) store->expectPageRun(0, 0);
    picture.close(FALSE);
    return !benchFailed("close") && ok;
}

// The pages of the current store that the box meets (the store open).
std::vector<PAGE_SPAN> pagesOfBox(PICTURE& picture) {
    std::vector<PAGE_SPAN> spans;
    auto* current = dynamic_cast<VL_RASTER_FILE*>(picture.viewCurrentStore());
    if (!current) return spans;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    current->viewTileRange(SUPPLY_BOX, &r0, &c0, &r1, &c1);
    std::uint32_t rows = 0, columns = 0;
    current->viewTileCounts(&rows, &columns);
    const std::int64_t data = current->viewFileOffset() + 1024;
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            std::int64_t offset = 0;
            std::int32_t cols = 0, rws = 0, bpp = 0;
            BBOX box;
            current->viewPageGeometry(r * std::int32_t(columns) + c, &offset, &cols, &rws, &bpp, &box);
            spans.push_back({data + offset, std::size_t(cols) * std::size_t(rws) * std::size_t(bpp)});
        }
    }
    return spans;
}

void reopenSupplyVsPread(benchmark::State& state, DataSet set) {
    (void)benchSession();
    const std::vector<u8>& whole = set == RANDOM ? sourcePicture(RANDOM).argb : opaqueDestination().argb;
    const std::string path = benchFilesFolder() + "glimmora-picture-reopen-bench.vtl";
    std::filesystem::remove(path);
    VL_PATH p(path.c_str());
    std::vector<PAGE_SPAN> spans;
    {
        // The picture made from a store holding the bytes, then closed.
        FAST_RASTER* source = FAST_RASTER::make("bench");
        source->createBlank(PW, PH, RGBA8, 0, 0, 0);
        source->putPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1),
                               const_cast<char*>(reinterpret_cast<const char*>(whole.data())), FALSE);
        PICTURE picture(&p, 0.0);
        picture._create(0, 0, RGBA8, 72.0f, nullptr, source, nullptr);
        source->freeData();
        delete source;
        if (benchFailed("create")) return;
        spans = pagesOfBox(picture);
        picture.close(FALSE);
        if (benchFailed("close")) return;
    }
    PICTURE picture(&p, 0.0);
    if (benchFailed("picture")) return;

    // Outputs first: the box supplied is the picture's box, opaque.
    const std::size_t box_bytes = std::size_t(SUPPLY_BOX.viewWidth()) * SUPPLY_BOX.viewHeight() * B;
    std::vector<u8> supplied(box_bytes, 0), expected(box_bytes);
    for (int y = 0; y < SUPPLY_BOX.viewHeight(); ++y) {
        std::memcpy(expected.data() + std::size_t(y) * SUPPLY_BOX.viewWidth() * B,
                    whole.data() + (std::size_t(SUPPLY_BOX.top + y) * PW + SUPPLY_BOX.left) * B,
                    std::size_t(SUPPLY_BOX.viewWidth()) * B);
    }
    for (std::size_t i = 0; i < expected.size(); i += B) expected[i] = 255;
    if (!reopenAndSupply(picture, &supplied)) return;
    compareBytes(state, expected, supplied.data(), supplied.size());

    std::size_t page_bytes = 0;
    for (const PAGE_SPAN& s : spans) page_bytes += s.bytes;
    std::vector<u8> pages(page_bytes);
    SideBySide t;
    // Profiling our side: phase "reopen", side "ours" (bench_profile.h).
    const bool profiled = profiling("reopen", "ours");
    for (auto _ : state) {
        t = interleave(
            rounds(41), [](bool) {},
            [&] {
                if (profiled) perfControl("enable");
                reopenAndSupply(picture, nullptr);
                if (profiled) perfControl("disable");
            },
            [&] {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                std::size_t at = 0;
                for (const PAGE_SPAN& s : spans) {
                    if (::pread(fd, pages.data() + at, s.bytes, s.at) != static_cast<ssize_t>(s.bytes)) break;
                    at += s.bytes;
                }
                ::close(fd);
                benchmark::DoNotOptimize(pages.data());
            });
    }
    report(state, t, "pread", double(SUPPLY_BOX.viewWidth()) * SUPPLY_BOX.viewHeight());
    state.counters["pages"] = double(spans.size());
    picture.remove();
    benchFailed("remove");
}

const bool registered = [] {
    registerComparison("ReopenSupplyBoxVsPread/photograph", reopenSupplyVsPread, OPAQUE);
    registerComparison("ReopenSupplyBoxVsPread/random", reopenSupplyVsPread, RANDOM);
    return true;
}();

}  // namespace
