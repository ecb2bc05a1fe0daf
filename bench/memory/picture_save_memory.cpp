// The memory of a Save As of a large picture: a blank width x width ARGB
// picture (20,000 x 20,000 by default, 1.2 GB of colour bytes; its current
// store lives in a scratch file, since twice that passes the file's 32-bit
// offsets) is created by a child process, so that this process's peak
// counts only what follows: the picture opened, then saved under another
// name (the file copied, synced and moved, the picture re-pointed, the
// thumbnail redrawn from the whole picture). The program prints the peak
// resident memory (getrusage) after each stage against the page budget
// (GLIMMORA_MEMORY_BUDGET, e.g. 256M) plus 96 MB, and checks the saved
// file's pixels at its four corners and its centre against the fill; the
// exit code is 1 when a stage fails, a pixel differs or the peak passes the
// bound.
//
//   GLIMMORA_MEMORY_BUDGET=256M glimmora_picture_save_memory [width]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/vl_raster_file.h"
#include "../bench_files.h"
#include "resident_memory.h"

namespace {

bool failed(const char* what) {
    if (!statusFailed()) return false;
    std::fprintf(stderr, "%s failed: %d %s at %s\n", what, statusCode(), statusMessage(), statusLocation());
    return true;
}

// The blank picture made and closed by a child process: 0 when it worked.
int makeInChild(const std::string& path, int width) {
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
        SESSION session;
        VL_PATH p(path.c_str());
        PICTURE picture(&p, 0.0);
        RGB_COLOR fill;
        fill.setRGB(0.2f, 0.4f, 0.6f);
        picture.create(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(width), RGBA8, 72.0f, &fill);
        if (!failed("create")) picture.close(FALSE);
        std::fflush(stderr);
        ::_exit(failed("close") ? 1 : 0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int width = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::string folder = benchFilesFolder();
    const std::string path = folder + "glimmora-picture-save-memory.vtl";
    const std::string target = folder + "glimmora-picture-save-memory-saved.vtl";
    std::filesystem::remove(path);
    std::filesystem::remove(target);
    if (makeInChild(path, width) != 0) {
        std::fprintf(stderr, "the picture could not be made\n");
        std::filesystem::remove(path);
        return 1;
    }

    SESSION session;
    CACHE_MANAGER* manager = nullptr;
    session.viewCacheManager(&manager);
    const double budget = manager ? manager->viewMemoryBudget() / 1048576.0 : 0.0;
    PEAK_BOUND peaks(budget);
    std::printf("save as of a picture %d x %d ARGB, page budget %.0f MB, bound %.0f MB\n", width, width, budget,
                peaks.bound);
    const auto stage = [&](const char* name) { peaks.stage(name); };
    stage("start");
    int code = 0;
    {
        VL_PATH p(path.c_str());
        PICTURE picture(&p, 0.0);
        picture.open(FALSE, FALSE);
        if (failed("open")) return 1;
        stage("opened");
        VL_PATH t(target.c_str());
        picture.saveAs(&t, TRUE);
        if (failed("save as")) return 1;
        stage("saved");
        picture.close(FALSE);
        if (failed("close")) return 1;
    }
    // The saved file read back at its corners and centre: the fill colour.
    {
        VL_PATH t(target.c_str());
        VL_RASTER_FILE full(&t);
        full.setFileId(PICTURE_FULL_STORE_ID);
        full.open(TRUE);
        const int w = width - 1, c = width / 2;
        // BBOX(top, left, right, bottom) of one pixel at (x, y).
        const auto at = [](int x, int y) { return BBOX(y, x, x, y); };
        const BBOX points[] = {at(0, 0), at(w, 0), at(0, w), at(w, w), at(c, c)};
        int differ = 0;
        std::uint8_t first[4] = {};
        for (const BBOX& at : points) {
            std::uint8_t pixel[4] = {};
            full.copyToPixelBuffer(RGBA8, at, reinterpret_cast<char*>(pixel), TRUE);
            if (&at == points) std::copy(pixel, pixel + 4, first);
            if (pixel[0] != 255 || pixel[1] != 51 || pixel[2] != 102 || pixel[3] != 153) ++differ;
        }
        full.close(TRUE);
        if (failed("read back")) return 1;
        std::printf("saved file: %d of 5 pixels differ from the fill, first pixel %u %u %u %u\n", differ, first[0],
                    first[1], first[2], first[3]);
        if (differ) code = 1;
    }
    std::filesystem::remove(path);
    std::filesystem::remove(target);
    if (peaks.over) code = 1;
    return code;
}
