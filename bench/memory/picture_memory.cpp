// The memory of a large picture: a blank width x width ARGB picture (20,000 x
// 20,000 by default, 1.2 GB of colour bytes; its current store then lives in
// a scratch file, since twice that passes the file's 32-bit offsets) is
// created in a picture file, and its view read at the zoom that fits it in a
// 1920 x 1080 window: the current store reduced by that factor. The program
// prints the peak resident memory (getrusage) after each stage against the
// page budget (GLIMMORA_MEMORY_BUDGET, e.g. 256M) plus 96 MB, and a checksum
// of the view; the exit code is 1 when a stage fails or the peak passes the
// bound.
//
//   GLIMMORA_MEMORY_BUDGET=256M glimmora_picture_memory [width]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "../bench_files.h"
#include "resident_memory.h"

namespace {

bool failed(const char* what) {
    if (!statusFailed()) return false;
    std::fprintf(stderr, "%s failed: %d %s at %s\n", what, statusCode(), statusMessage(), statusLocation());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int width = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::string folder = benchFilesFolder();
    const std::string path = folder + "glimmora-picture-memory.vtl";
    std::filesystem::remove(path);

    SESSION session;
    CACHE_MANAGER* manager = nullptr;
    session.viewCacheManager(&manager);
    const double budget = manager ? manager->viewMemoryBudget() / 1048576.0 : 0.0;
    PEAK_BOUND peaks(budget);
    std::printf("picture %d x %d ARGB, page budget %.0f MB, bound %.0f MB\n", width, width, budget, peaks.bound);
    const auto stage = [&](const char* name) { peaks.stage(name); };
    stage("start");
    int code = 0;
    {
        VL_PATH p(path.c_str());
        PICTURE picture(&p, 0.0);
        RGB_COLOR fill;
        fill.setRGB(0.2f, 0.4f, 0.6f);
        picture.create(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(width), RGBA8, 72.0f, &fill);
        if (failed("create")) return 1;
        stage("created");

        // The zoom that fits the picture in 1920 x 1080, a whole factor.
        const std::uint32_t factor =
            static_cast<std::uint32_t>(std::max((width + 1919) / 1920, (width + 1079) / 1080));
        FAST_RASTER* view = FAST_RASTER::make("picture memory");
        picture.viewCurrentStore()->reduceInto(factor, view);
        if (failed("view")) return 1;
        std::uint32_t vw = 0, vh = 0;
        view->viewSize(&vw, &vh);
        std::vector<std::uint8_t> pixels(std::size_t(vw) * vh * 4);
        view->copyToPixelBuffer(RGBA8, BBOX(0, 0, static_cast<std::int32_t>(vw) - 1, static_cast<std::int32_t>(vh) - 1),
                                reinterpret_cast<char*>(pixels.data()), TRUE);
        if (failed("view read")) return 1;
        std::uint64_t sum = 1469598103934665603ull;
        for (std::uint8_t b : pixels) sum = (sum ^ b) * 1099511628211ull;
        view->freeData();
        delete view;
        stage("viewed");
        std::printf("view %u x %u at 1/%u, checksum %016llx, first pixel %u %u %u %u\n", vw, vh, factor,
                    static_cast<unsigned long long>(sum), pixels[0], pixels[1], pixels[2], pixels[3]);
    }
    std::filesystem::remove(path);
    if (peaks.over) code = 1;
    return code;
}
