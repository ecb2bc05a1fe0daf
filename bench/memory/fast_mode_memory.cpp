// Fast mode and previews of large pictures, timed against libvips, with the
// peak resident memory.
//  1. A width x width ARGB picture (20,000 by default) on file enters fast
//     mode at factor 4 (zoom level -3), one lens of 2,000 x 2,000 inverting
//     its box is added, and the view at the zoom that fits 1920 x 1080 is
//     read from the reduced work store. The peer: libvips shrinking an image
//     of the same size by 4 (point sampling, vips_subsample), inverting the
//     same box and shrinking to the same view, computed to memory. The peak
//     resident memory is checked against the page budget
//     (GLIMMORA_MEMORY_BUDGET) plus 96 MB.
//  2. A 512 x 512 preview of a 6000 x 4000 picture (genPreviewPixStore over
//     the whole picture) against vips_thumbnail_image of the same pixels.
// Times are the best of a few runs; the ratios are ours / peer.
//
//   GLIMMORA_MEMORY_BUDGET=256M glimmora_fast_mode_memory [width]
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/replay_ops.h"
#include "../bench_files.h"
#include "resident_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

bool failed(const char* what) {
    if (!statusFailed()) return false;
    std::fprintf(stderr, "%s failed: %d %s at %s\n", what, statusCode(), statusMessage(), statusLocation());
    return true;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The view of a store at the factor, read whole; its checksum.
std::uint64_t readView(PIX_STORE* store, std::int32_t factor) {
    FAST_RASTER* view = FAST_RASTER::makeReducedView(store, factor, "fast mode bench");
    if (!view) return 0;
    BBOX box;
    view->viewBBox(&box);
    std::vector<std::uint8_t> pixels(std::size_t(box.viewWidth()) * box.viewHeight() * 4);
    view->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(pixels.data()), TRUE);
    FAST_RASTER::discardView(view);
    std::uint64_t sum = 1469598103934665603ull;
    for (std::uint8_t b : pixels) sum = (sum ^ b) * 1099511628211ull;
    return sum;
}

// libvips: shrink by 4, invert the box, shrink to the view, to memory.
double vipsFastEdit(int width, const BBOX& lens, int view_factor) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        VipsImage *black = nullptr, *filled = nullptr, *small = nullptr, *part = nullptr, *inverted = nullptr,
                  *edited = nullptr, *view = nullptr;
        double a[4] = {1, 1, 1, 1}, b[4] = {255, 51, 102, 153};
        vips_black(&black, width, width, "bands", 4, nullptr);
        vips_linear(black, &filled, a, b, 4, "uchar", TRUE, nullptr);
        vips_subsample(filled, &small, 4, 4, nullptr);
        vips_extract_area(small, &part, lens.left / 4, lens.top / 4, lens.viewWidth() / 4, lens.viewHeight() / 4,
                          nullptr);
        vips_invert(part, &inverted, nullptr);
        vips_insert(small, inverted, &edited, lens.left / 4, lens.top / 4, nullptr);
        vips_subsample(edited, &view, view_factor / 4, view_factor / 4, nullptr);
        std::size_t size = 0;
        void* bytes = view ? vips_image_write_to_memory(view, &size) : nullptr;
        g_free(bytes);
        for (VipsImage* image : {black, filled, small, part, inverted, edited, view})
            if (image) g_object_unref(image);
        best = std::min(best, secondsSince(start));
    }
    return best;
}

LENS* addInvertingLens(PICTURE& picture, const BBOX& box) {
    LENS* lens = nullptr;
    picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom)),
                                   "bench"),
                    &lens);
    if (!lens) return nullptr;
    InvertTestOp invert;
    lens->addOp(&invert, nullptr, nullptr, &picture);
    picture.noteLensAdded(lens);
    BBOX changed, replay;
    picture.noteGraphicChange(lens, static_cast<BRED_OP*>(nullptr), lens->viewRegionBox(), &changed, &replay, TRUE);
    picture.updateArea(&changed, &replay);
    return lens;
}

}  // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0])) return 1;
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    const int width = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::string folder = benchFilesFolder();
    const std::string path = folder + "glimmora-fast-mode-memory.vtl";
    const std::string preview_path = folder + "glimmora-preview-bench.vtl";
    std::filesystem::remove(path);
    std::filesystem::remove(preview_path);

    SESSION session;
    CACHE_MANAGER* manager = nullptr;
    session.viewCacheManager(&manager);
    const double budget = manager ? manager->viewMemoryBudget() / 1048576.0 : 0.0;
    PEAK_BOUND peaks(budget);
    std::printf("picture %d x %d ARGB, page budget %.0f MB, bound %.0f MB\n", width, width, budget, peaks.bound);
    peaks.stage("start");
    int code = 0;
    const std::int32_t view_factor =
        (std::max((width + 1919) / 1920, (width + 1079) / 1080) + 3) / 4 * 4;  // a multiple of the factor 4
    const BBOX lens_box(width / 2 - 1000, width / 2 - 1000, width / 2 + 999, width / 2 + 999);
    {
        VL_PATH p(path.c_str());
        PICTURE picture(&p, 0.0);
        RGB_COLOR fill;
        fill.setRGB(0.2f, 0.4f, 0.6f);
        picture.create(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(width), RGBA8, 72.0f, &fill);
        if (failed("create")) return 1;
        peaks.stage("created");
        Q418_CANVAS canvas;
        canvas.setVisibleBBox(BBOX(0, 0, width - 1, width - 1));
        canvas.setZoom(-3);
        BRED bred(&picture);
        bred.setCanvas(&canvas);
        session.setCurrentBred(&bred);

        const auto start = Clock::now();
        picture.enterFastMode();
        if (failed("enter")) return 1;
        const double entered = secondsSince(start);
        peaks.stage("entered");
        if (PIX_STORE* reduced = picture.viewFastModeStore()) {
            std::uint32_t rows = 0, columns = 0, tw = 0, th = 0;
            reduced->viewTileCounts(&rows, &columns);
            reduced->viewTileSize(&tw, &th);
            std::printf("fast-mode store: %u x %u tiles of %u x %u at 1/%u\n", rows, columns, tw, th,
                        reduced->scaleFactor());
        }
        addInvertingLens(picture, lens_box);
        if (failed("edit")) return 1;
        const double edited = secondsSince(start);
        peaks.stage("edited");
        PIX_STORE* work = nullptr;
        picture.viewWorkPixStore(&work);
        const std::uint64_t sum = readView(work, view_factor);
        if (failed("view")) return 1;
        const double ours = secondsSince(start);
        peaks.stage("fast");
        const double peer = vipsFastEdit(width, lens_box, view_factor);
        std::printf("fast mode at 4 (enter %.3f s, edit %.3f s, view 1/%d): ours %.3f s, libvips %.3f s, ratio %.2f"
                    " (checksum %016llx)\n",
                    entered, edited - entered, view_factor, ours, peer, ours / peer,
                    static_cast<unsigned long long>(sum));
        session.setCurrentBred(nullptr);
        picture.close(FALSE);
        openLevel();
        clearError();
        peaks.stage("closed");
    }
    std::filesystem::remove(path);

    // 2. The preview.
    {
        constexpr int PW = 6000, PH = 4000;
        std::vector<std::uint8_t> bytes(std::size_t(PW) * PH * 4);
        std::mt19937 random(5);
        for (int y = 0; y < PH; ++y)
            for (int x = 0; x < PW; ++x) {
                std::uint8_t* q = &bytes[(std::size_t(y) * PW + x) * 4];
                q[0] = 255;
                q[1] = static_cast<std::uint8_t>(x / 24 + (random() & 7));
                q[2] = static_cast<std::uint8_t>(y / 16 + (random() & 7));
                q[3] = static_cast<std::uint8_t>((x + y) / 40);
            }
        VL_PATH p(preview_path.c_str());
        PICTURE picture(&p, 0.0);
        FAST_RASTER* source = FAST_RASTER::make("preview bench");
        source->createBlank(PW, PH, RGBA8, 0, 0, 0);
        source->putPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(bytes.data()), FALSE);
        picture._create(0, 0, RGBA8, 72.0f, nullptr, source, nullptr);
        source->freeData();
        delete source;
        if (failed("preview picture")) return 1;
        double ours = 1e9;
        for (int run = 0; run < 5; ++run) {
            const auto start = Clock::now();
            PIX_STORE* preview = nullptr;
            BBOX mapped, box;
            picture.genPreviewPixStore(&preview, 512, 512, 1.0f, &mapped, &box, FALSE);
            if (failed("preview")) return 1;
            picture.releasePreviewPixStore(preview);
            ours = std::min(ours, secondsSince(start));
        }
        // vips reads the same pixels (A first moved last: RGBA).
        std::vector<std::uint8_t> rgba(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            rgba[i] = bytes[i + 1];
            rgba[i + 1] = bytes[i + 2];
            rgba[i + 2] = bytes[i + 3];
            rgba[i + 3] = bytes[i];
        }
        double peer = 1e9;
        for (int run = 0; run < 5; ++run) {
            const auto start = Clock::now();
            VipsImage* in = vips_image_new_from_memory(rgba.data(), rgba.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
            VipsImage* out = nullptr;
            vips_thumbnail_image(in, &out, 512, "height", 512, nullptr);
            std::size_t size = 0;
            void* made = out ? vips_image_write_to_memory(out, &size) : nullptr;
            g_free(made);
            if (out) g_object_unref(out);
            g_object_unref(in);
            peer = std::min(peer, secondsSince(start));
        }
        std::printf("512 x 512 preview of %d x %d: ours %.4f s, vips_thumbnail %.4f s, ratio %.2f (target 1.5)\n", PW,
                    PH, ours, peer, ours / peer);
        picture.close(FALSE);
        openLevel();
        clearError();
    }
    std::filesystem::remove(preview_path);
    peaks.stage("end");
    if (peaks.over) code = 1;
    vips_shutdown();
    return code;
}
