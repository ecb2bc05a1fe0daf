// The memory of the transforms of a large store: a width x width RGBA8
// scratch store (24,000 x 24,000 by default) filled with smooth colour, then
// one of (results in scratch stores too)
//   resample  resampled into a store of half the size
//   scale     scaled to half size (scale(0.5, 0.5))
//   turn      turned a quarter (rotate by pi / 2)
//   scratch   the store left blank (never written) and scaled to half size
// The program prints the peak resident memory (getrusage) after the fill and
// after the transform, and a checksum of the result's stored pixels, so that
// a run under GLIMMORA_MEMORY_BUDGET can be compared with one without. One
// transform a process, since the peak only grows.
//
//   glimmora_transform_memory resample|scale|turn|scratch [width]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/storage/page.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "resident_memory.h"
#include "smooth_store.h"

namespace {

void stage(const char* name) {
    PAGE_POOL* pool = engineHostPool();
    std::printf("%-10s peak RSS %8.1f MB   RSS now %8.1f MB   page pool %8.1f MB\n", name, peakMegabytes(),
                currentMegabytes(), pool ? pool->viewBytesInUse() / 1048576.0 : 0.0);
    std::fflush(stdout);
}

bool failed(const char* what) {
    if (!statusFailed()) return false;
    std::printf("%s failed: %d %s at %s\n", what, statusCode(), statusMessage(), statusLocation());
    return true;
}

// FNV-1a over the stored pixels, a band of rows at a time.
std::uint64_t checksum(PIX_STORE* store) {
    BBOX box;
    store->viewBBox(&box);
    const std::int64_t s = store->scaleFactor();
    const std::int64_t w = (std::int64_t{box.right} + s) / s;
    const std::int32_t b = pixBytesPerPixel[store->pixelType()];
    std::uint64_t hash = 1469598103934665603ull;
    std::vector<std::uint8_t> band;
    for (std::int32_t top = 0; top <= box.bottom; top += static_cast<std::int32_t>(128 * s)) {
        const std::int32_t bottom = std::min<std::int32_t>(box.bottom, top + static_cast<std::int32_t>(128 * s) - 1);
        band.resize(static_cast<std::size_t>(w * ((bottom - top + s) / s) * b));
        store->copyToPixelBuffer(store->pixelType(), BBOX(top, 0, box.right, bottom),
                                 reinterpret_cast<char*>(band.data()), TRUE);
        if (statusFailed()) return 0;
        for (const std::uint8_t byte : band) hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

int main(int argc, char** argv) {
    ENGINE_ROUTINE;
    const std::string what = argc > 1 ? argv[1] : "scale";
    const std::uint32_t width = argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 24000;
    const char* budget = std::getenv("GLIMMORA_MEMORY_BUDGET");
    auto* session = new SESSION;
    std::printf("%s of a %u x %u RGBA8 store (%.1f MB of pixels), budget %s\n", what.c_str(), width, width,
                double(width) * width * 4 / 1048576.0, budget ? budget : "default");
    stage("start");

    // Scratch stores throughout: a raster's pages must fit 2 GB, and these
    // pass it.
    const auto scratch = [&] {
        PIX_STORE* made = nullptr;
        session->newScratchStore(&made);
        return made;
    };
    PIX_STORE* source = scratch();
    if (failed("scratch") || !source) return 1;
    source->createBlank(width, width, RGBA8, 128, 128, 0);
    if (failed("create")) return 1;
    if (what != "scratch" && !fillSmooth(source, [] {})) {
        failed("fill");
        return 1;
    }
    stage(what == "scratch" ? "blank" : "filled");

    PIX_STORE* result = scratch();
    if (failed("scratch") || !result) return 1;
    if (what == "resample") {
        result->createBlank(width / 2, width / 2, RGBA8, 128, 128, 0);
        if (failed("create")) return 1;
        result->resampleFrom(source);
    } else if (what == "turn") {
        source->rotate(std::numbers::pi_v<float> / 2.0f, result, nullptr, TRUE);
    } else {
        source->scale(0.5f, 0.5f, result, 0, nullptr);
    }
    if (failed(what.c_str())) return 1;
    stage(what.c_str());
    const std::uint64_t sum = checksum(result);
    if (failed("checksum")) return 1;
    std::printf("checksum %016llx\n", static_cast<unsigned long long>(sum));
    stage("checked");
    delete result;
    delete source;
    delete session;
    return 0;
}
