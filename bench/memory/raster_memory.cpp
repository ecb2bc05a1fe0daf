// The memory of a large in-memory raster: a width x width RGBA8 RASTER
// (20,000 x 20,000, 400 megapixels, by default) is filled with smooth colour,
// copied whole into a second raster and converted to GRAY8 into a third, then
// flipped (rows reversed), turned a quarter, halved, rotated by 0.1 rad and
// sheared along x and y, each result deleted
// before the next transform. The program prints the peak resident memory (getrusage) after each stage, the
// bytes the scratch folder holds, and whether the folder is empty once the
// stores are gone.
//
//   glimmora_raster_memory [width] [--cleanup]
//
// --cleanup asks every store to push its pages to its scratch files after
// each row of tiles (RASTER::cleanup); without it the stores keep what the
// page caches keep.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/foundation/core/engine_host.h"
#include "resident_memory.h"
#include "smooth_store.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"

namespace {

std::uintmax_t folderBytes(const std::string& folder, int* files) {
    std::uintmax_t total = 0;
    *files = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().filename() == ".glimmora-owner") continue;
        ++*files;
        total += entry.file_size(ec);
    }
    return total;
}


void stage(const char* name, const std::string& folder) {
    int files = 0;
    const std::uintmax_t bytes = folderBytes(folder, &files);
    PAGE_POOL* pool = engineHostPool();
    std::printf("%-10s peak RSS %8.1f MB   RSS now %8.1f MB   page pool %8.1f MB   scratch %8.1f MB in %d files\n",
                name, peakMegabytes(), currentMegabytes(), pool ? pool->viewBytesInUse() / 1048576.0 : 0.0,
                bytes / 1048576.0, files);
    std::fflush(stdout);
}

RASTER* newRaster() {
    return new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
}

bool failed(const char* what) {
    if (!statusFailed()) return false;
    std::printf("%s failed: %d %s at %s\n", what, statusCode(), statusMessage(), statusLocation());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ENGINE_ROUTINE;
    std::uint32_t width = 20000;
    bool cleanup = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cleanup") == 0) {
            cleanup = true;
        } else {
            width = static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10));
        }
    }
    auto* session = new SESSION;
    VL_PATH* scratch = nullptr;
    session->viewScratchPath(&scratch);
    const std::string folder = scratch ? scratch->viewString() : "";
    std::printf("%u x %u RGBA8 (%.0f megapixels, %.1f MB of pixels), cleanup after each tile row: %s\n", width, width,
                double(width) * width / 1e6, double(width) * width * 4 / 1048576.0, cleanup ? "yes" : "no");
    stage("start", folder);

    RASTER* source = newRaster();
    source->createBlank(width, width, RGBA8, 128, 128, 0);
    if (failed("create")) return 1;
    fillSmooth(source, [&] {
        if (cleanup) source->cleanup(1 << 30);
    });
    if (failed("fill")) return 1;
    source->commit();
    if (cleanup) source->cleanup(1 << 30);
    stage("filled", folder);

    RASTER* copy = newRaster();
    copy->copyWholeFrom(source, 0);
    if (cleanup) copy->cleanup(1 << 30);
    if (failed("copy")) return 1;
    stage("copied", folder);

    RASTER* grey = newRaster();
    grey->createConverted(source, GRAY8, 255, nullptr);
    if (cleanup) grey->cleanup(1 << 30);
    if (failed("convert")) return 1;
    stage("converted", folder);

    delete grey;
    delete copy;
    const struct {
        const char* name;
        void (*run)(RASTER*, RASTER*);
    } transforms[] = {
        {"flipped", [](RASTER* from, RASTER* to) { from->flip(0.0f, to, nullptr); }},
        {"turned", [](RASTER* from, RASTER* to) { from->rotate(1.5707964f, to, nullptr, FALSE); }},
        {"halved", [](RASTER* from, RASTER* to) { from->scale(0.5f, 0.5f, to, 0, nullptr); }},
        {"rotated 0.1", [](RASTER* from, RASTER* to) { from->rotate(0.1f, to, nullptr, TRUE); }},
        {"sheared 0.05, 0.05", [](RASTER* from, RASTER* to) { from->shear(0.05f, 0.05f, to, nullptr); }},
    };
    for (const auto& transform : transforms) {
        RASTER* made = newRaster();
        transform.run(source, made);
        if (cleanup) made->cleanup(1 << 30);
        if (failed(transform.name)) return 1;
        stage(transform.name, folder);
        delete made;
    }
    delete source;
    stage("deleted", folder);
    int files = 0;
    const std::uintmax_t left = folderBytes(folder, &files);
    std::printf("scratch folder after the stores: %s (%d files, %ju bytes)\n", files == 0 ? "empty" : "NOT empty",
                files, left);
    delete session;
    std::printf("scratch folder after the session: %s\n",
                std::filesystem::exists(folder) ? "still there" : "removed");
    return 0;
}
