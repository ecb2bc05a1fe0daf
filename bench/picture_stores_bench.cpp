// A picture's current store made as a duplicate of its full store, one
// thread: the full store, a 4096 x 3072 ARGB native raster file (128 x 128
// tiles) at byte 0 of a picture file, holds the picture; the current store
// is made at byte R of the same file in the full store's shape and tied to
// it, so that it reads every page it has not written from the full store.
// Making it should copy no pixel: against memcpy of the picture's colour
// bytes (what a copy would move at the least).
//
// Outputs are compared first: a 1920 x 1080 box read through the tied
// current store against the picture's box ("differ", "max_diff"). The file
// goes to $GLIMMORA_BENCH_DIR (default: the system's temporary folder) and is
// deleted.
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
#include "engine/pixels/store/curr_pix_store.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/vl_raster_file.h"

namespace {

using namespace benchpics;

constexpr int PW = 4096, PH = 3072, TILE = 128, B = 4;
const BBOX READ_BOX(700, 500, 500 + 1919, 700 + 1079);

// The current store at R, a duplicate of the full store tied to it; the
// box read through it when box is given. Closed again (nothing committed).
void makeTiedCurrent(VL_RASTER_FILE& full, std::int64_t r, std::vector<u8>* box) {
    CURR_PIX_STORE current(full.viewContainer());
    current.setFileId(PICTURE_CURRENT_STORE_ID);
    current.setFileOffset(static_cast<std::int32_t>(r));
    current.fixedFile(TRUE);
    full.duplicate(nullptr, &current);
    if (benchFailed("duplicate")) return;
    current.setSrcRasterFile(&full);
    if (!benchFailed("tie") && box) {
        current.copyToPixelBuffer(RGBA8, READ_BOX, reinterpret_cast<char*>(box->data()), TRUE);
        benchFailed("read");
    }
    current.close(FALSE);
    benchFailed("close");
}

void tiedDuplicateVsMemcpy(benchmark::State& state, DataSet set) {
    (void)benchSession();
    const std::vector<u8>& whole = sourcePicture(set).argb;
    std::vector<u8> argb(whole.begin(), whole.begin() + std::ptrdiff_t(PW) * PH * B);
    const std::string path = benchFilesFolder() + "glimmora-picture-stores-bench.vtl";
    VL_PATH p(path.c_str());
    VL_RASTER_FILE full(&p);
    full.setFileId(PICTURE_FULL_STORE_ID);
    full.fixedFile(TRUE);
    full.createWithColor(PW, PH, RGBA8, 72.0f, nullptr, TILE, TILE, 1, 255);
    if (benchFailed("create")) return;
    full.writeBuffer(reinterpret_cast<char*>(argb.data()), BBOX(0, 0, PW - 1, PH - 1), PIX_STORE::WRITE_WHOLE);
    full.commit();
    if (benchFailed("commit")) return;
    const std::int64_t r = pictureSubFileSize(PW, PH, RGBA8);

    // Outputs first: the box read through the tie is the picture's box.
    std::vector<u8> box(std::size_t(READ_BOX.viewWidth()) * READ_BOX.viewHeight() * B);
    makeTiedCurrent(full, r, &box);
    std::vector<u8> expected(box.size());
    for (int y = 0; y < READ_BOX.viewHeight(); ++y) {
        std::memcpy(expected.data() + std::size_t(y) * READ_BOX.viewWidth() * B,
                    argb.data() + (std::size_t(READ_BOX.top + y) * PW + READ_BOX.left) * B,
                    std::size_t(READ_BOX.viewWidth()) * B);
    }
    compareBytes(state, expected, box.data(), box.size());

    const std::size_t colour_bytes = std::size_t(PW) * PH * (B - 1);
    std::vector<u8> from(colour_bytes, 1), to(colour_bytes, 0);
    SideBySide t;
    for (auto _ : state) {
        t = interleave(
            rounds(9), [](bool) {}, [&] { makeTiedCurrent(full, r, nullptr); },
            [&] {
                std::memcpy(to.data(), from.data(), colour_bytes);
                benchmark::DoNotOptimize(to.data());
            });
    }
    report(state, t, "memcpy", double(PW) * PH);
    full.close(FALSE);
    full.removeData();
    benchFailed("remove");
}

const bool registered = [] {
    for (DataSet set : {LAYER, RANDOM}) {
        registerComparison(std::string("TiedCurrentStoreVsMemcpy/") + dataSetName(set), tiedDuplicateVsMemcpy, set);
    }
    return true;
}();

}  // namespace
