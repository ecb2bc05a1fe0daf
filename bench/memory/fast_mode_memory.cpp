// Fast mode and previews of large pictures, timed against libvips, with the
// peak resident memory.
//  1. A width x width opaque photograph-like picture (20,000 by default; the
//     4096 x 4096 photograph of the benchmarks, tiled and mirrored) is made
//     on file by a child process and opened. In a 1920 x 1080 window at zoom
//     level -3 it enters fast mode at factor 4, one lens of 2,000 x 2,000
//     inverting its box is added, and the view of the whole picture at the
//     zoom that fits 1920 x 1080 is read from the reduced work store. The
//     peer: libvips on the same pixels (a vips file of the same picture,
//     mapped), shrinking by 4 (point sampling, vips_subsample), inverting
//     the same box and shrinking to the same view, computed to memory. The
//     views are compared first. The peak resident memory is checked against
//     the page budget (GLIMMORA_MEMORY_BUDGET) plus 96 MB up to that view,
//     before libvips runs.
//  2. A 512 x 512 preview of a 6000 x 4000 picture (genPreviewPixStore over
//     the whole picture) against vips_thumbnail_image of the same pixels.
// Times are the best of a few runs; the ratios are ours / peer.
//
//   GLIMMORA_MEMORY_BUDGET=256M glimmora_fast_mode_memory [width]
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/storage/page.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/canvas_services.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/replay_ops.h"
#include "../bench_files.h"
#include "../bench_pictures.h"
#include "photo_store.h"
#include "resident_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

bool failed(const char* what) {
    if (!statusFailed()) return false;
    std::fprintf(stderr, "%s failed: %d %s at %s\n", what, statusCode(), statusMessage(), statusLocation());
    return true;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool writeVipsPicture(const std::string& path, int width);

// The photograph picture made and closed, and the vips file of the same
// pixels written, by a child process (the photograph never enters this
// process): 0 when it worked.
int makeInChild(const std::string& path, const std::string& vips_path, int width, const char* argv0) {
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
        SESSION session;
        PhotoStore source(benchpics::opaqueDestination());
        source.createWithColor(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(width), RGBA8, 72.0f,
                               nullptr, 128, 128, 1, 0);
        VL_PATH p(path.c_str());
        PICTURE picture(&p, 0.0);
        if (!failed("photo store")) picture._create(0, 0, RGBA8, 72.0f, nullptr, &source, nullptr);
        if (!failed("create")) picture.close(FALSE);
        source.freeData();
        const bool ok = !failed("close") && !VIPS_INIT(argv0) && writeVipsPicture(vips_path, width);
        std::fflush(stderr);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The same picture as a vips file (R, G, B, A), written once.
bool writeVipsPicture(const std::string& path, int width) {
    const benchpics::Picture& photo = benchpics::opaqueDestination();
    constexpr int W = benchpics::W, H = benchpics::H;
    std::vector<std::uint8_t> rgba(photo.argb.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = photo.argb[i + 1];
        rgba[i + 1] = photo.argb[i + 2];
        rgba[i + 2] = photo.argb[i + 3];
        rgba[i + 3] = photo.argb[i];
    }
    VipsImage* in = vips_image_new_from_memory(rgba.data(), rgba.size(), W, H, 4, VIPS_FORMAT_UCHAR);
    VipsImage *across = nullptr, *pair = nullptr, *down = nullptr, *block = nullptr, *plane = nullptr,
              *cut = nullptr;
    bool ok = in && !vips_flip(in, &across, VIPS_DIRECTION_HORIZONTAL, nullptr) &&
              !vips_join(in, across, &pair, VIPS_DIRECTION_HORIZONTAL, nullptr) &&
              !vips_flip(pair, &down, VIPS_DIRECTION_VERTICAL, nullptr) &&
              !vips_join(pair, down, &block, VIPS_DIRECTION_VERTICAL, nullptr) &&
              !vips_replicate(block, &plane, (width + 2 * W - 1) / (2 * W), (width + 2 * H - 1) / (2 * H), nullptr) &&
              !vips_extract_area(plane, &cut, 0, 0, width, width, nullptr) &&
              !vips_image_write_to_file(cut, path.c_str(), nullptr);
    for (VipsImage* image : {in, across, pair, down, block, plane, cut})
        if (image) g_object_unref(image);
    return ok;
}

// The view of a store at the factor (R, G, B, A rows of the reduced size).
std::vector<std::uint8_t> readView(PIX_STORE* store, std::int32_t factor, int* view_width, int* view_height) {
    std::vector<std::uint8_t> pixels;
    FAST_RASTER* view = FAST_RASTER::makeReducedView(store, factor, "fast mode bench");
    if (!view) return pixels;
    BBOX box;
    view->viewBBox(&box);
    *view_width = (box.viewWidth() + factor - 1) / factor;
    *view_height = (box.viewHeight() + factor - 1) / factor;
    pixels.resize(std::size_t(*view_width) * *view_height * 4);
    view->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(pixels.data()), TRUE);
    FAST_RASTER::discardView(view);
    for (std::size_t i = 0; i < pixels.size(); i += 4) std::rotate(&pixels[i], &pixels[i + 1], &pixels[i + 4]);
    return pixels;
}

// libvips: the mapped file shrunk by 4, the box's colour inverted, shrunk to
// the view, to memory; the best of three runs, the view kept.
double vipsFastEdit(const std::string& file, const BBOX& lens, int view_factor, std::vector<std::uint8_t>* out) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        VipsImage *in = vips_image_new_from_file(file.c_str(), nullptr), *small = nullptr, *part = nullptr,
                  *colour = nullptr, *alpha = nullptr, *inverted = nullptr, *joined = nullptr, *edited = nullptr,
                  *view = nullptr;
        if (in && !vips_subsample(in, &small, 4, 4, nullptr) &&
            !vips_extract_area(small, &part, lens.left / 4, lens.top / 4, lens.viewWidth() / 4,
                               lens.viewHeight() / 4, nullptr) &&
            !vips_extract_band(part, &colour, 0, "n", 3, nullptr) &&
            !vips_extract_band(part, &alpha, 3, nullptr) && !vips_invert(colour, &inverted, nullptr) &&
            !vips_bandjoin2(inverted, alpha, &joined, nullptr) &&
            !vips_insert(small, joined, &edited, lens.left / 4, lens.top / 4, nullptr))
            vips_subsample(edited, &view, view_factor / 4, view_factor / 4, nullptr);
        std::size_t size = 0;
        void* bytes = view ? vips_image_write_to_memory(view, &size) : nullptr;
        best = std::min(best, secondsSince(start));
        if (bytes) out->assign(static_cast<std::uint8_t*>(bytes), static_cast<std::uint8_t*>(bytes) + size);
        g_free(bytes);
        for (VipsImage* image : {in, small, part, colour, alpha, inverted, joined, edited, view})
            if (image) g_object_unref(image);
    }
    return best;
}

class BenchPane : public CanvasPane {
public:
    void setBred(BRED*) override {}
    void setOpCompleted(Boolean) override {}
    void viewCanvasSize(std::int32_t* w, std::int32_t* h) override {
        *w = 1920;
        *h = 1080;
    }
    std::uint8_t* viewWindowBuffer() override { return buffer.data(); }
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(std::size_t(1920) * 1080 * 4);
};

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
    const int width = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::string folder = benchFilesFolder();
    const std::string path = folder + "glimmora-fast-mode-memory.vtl";
    const std::string preview_path = folder + "glimmora-preview-bench.vtl";
    std::filesystem::remove(path);
    std::filesystem::remove(preview_path);

    const std::string vips_path = folder + "glimmora-fast-mode-memory.v";
    std::filesystem::remove(vips_path);
    if (makeInChild(path, vips_path, width, argv[0]) != 0) {
        std::fprintf(stderr, "the pictures could not be made\n");
        std::filesystem::remove(path);
        std::filesystem::remove(vips_path);
        return 1;
    }

    SESSION session;
    CACHE_MANAGER* manager = nullptr;
    session.viewCacheManager(&manager);
    const double budget = manager ? manager->viewMemoryBudget() / 1048576.0 : 0.0;
    PEAK_BOUND peaks(budget);
    PAGE_POOL* pool = manager ? manager->viewPool() : nullptr;
    auto poolLine = [&] {
        if (pool)
            std::printf("         pool: page bytes %.1f MB, records %lld, evicted %lld, dropped %lld\n",
                        pool->viewPageBytes() / 1048576.0, static_cast<long long>(pool->viewPageRecords()),
                        static_cast<long long>(pool->viewPagesEvicted()),
                        static_cast<long long>(pool->viewPagesDropped()));
    };
    std::printf("picture %d x %d ARGB (photograph), page budget %.0f MB, bound %.0f MB\n", width, width, budget,
                peaks.bound);
    peaks.stage("start");
    int code = 0;
    bool over = false;
    const auto info = [](const char* name) {
        std::printf("%-8s peak RSS %8.1f MB   RSS now %8.1f MB   (libvips and the preview's own pictures)\n", name,
                    peakMegabytes(), currentMegabytes());
    };
    const std::int32_t view_factor =
        (std::max((width + 1919) / 1920, (width + 1079) / 1080) + 3) / 4 * 4;  // a multiple of the factor 4
    const BBOX lens_box(width / 2 - 1000, width / 2 - 1000, width / 2 + 999, width / 2 + 999);
    {
        VL_PATH p(path.c_str());
        PICTURE picture(&p, 0.0);
        picture.open(FALSE, FALSE);
        if (failed("open")) return 1;
        peaks.stage("opened");
        BenchPane pane;
        BRED bred(&pane, nullptr, FALSE);
        bred.setBaseRendLayer(&picture, TRUE);
        bred.setCanvas(bred.viewWindowCanvas());
        bred.setZoom(-3);
        session.setCurrentBred(&bred);
        if (failed("window")) return 1;

        const auto start = Clock::now();
        picture.enterFastMode();
        if (failed("enter")) return 1;
        const double entered = secondsSince(start);
        peaks.stage("entered");
        poolLine();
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
        poolLine();
        PIX_STORE* work = nullptr;
        picture.viewWorkPixStore(&work);
        int vw = 0, vh = 0;
        const std::vector<std::uint8_t> ours_view = readView(work, view_factor, &vw, &vh);
        if (failed("view")) return 1;
        const double ours = secondsSince(start);
        peaks.stage("fast");
        poolLine();
        // The bound holds for the engine's work; libvips and the preview's
        // pictures come after.
        over = peaks.over;
        if (VIPS_INIT(argv[0])) return 1;
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        std::vector<std::uint8_t> peer_view;
        const double peer = vipsFastEdit(vips_path, lens_box, view_factor, &peer_view);
        std::size_t differ = ours_view.size() == peer_view.size() ? 0 : ours_view.size() / 4;
        if (ours_view.size() == peer_view.size())
            for (std::size_t i = 0; i < ours_view.size(); i += 4)
                differ += std::memcmp(&ours_view[i], &peer_view[i], 4) != 0;
        std::printf("view %d x %d at 1/%d: %zu pixels differ from libvips\n", vw, vh, view_factor, differ);
        std::printf("fast mode at 4 (enter %.3f s, edit %.3f s, view %.3f s): ours %.3f s, libvips %.3f s, "
                    "ratio %.2f\n",
                    entered, edited - entered, ours - edited, ours, peer, ours / peer);
        if (differ) code = 1;
        session.setCurrentBred(nullptr);
        picture.close(FALSE);
        openLevel();
        clearError();
        info("closed");
    }
    std::filesystem::remove(path);
    std::filesystem::remove(vips_path);

    // 2. The preview.
    {
        constexpr int PW = 6000, PH = 4000;
        // The photograph again, tiled and mirrored.
        std::vector<std::uint8_t> bytes(std::size_t(PW) * PH * 4);
        const benchpics::Picture& photo = benchpics::opaqueDestination();
        for (int y = 0; y < PH; ++y)
            for (int x = 0; x < PW; ++x)
                std::memcpy(&bytes[(std::size_t(y) * PW + x) * 4], photoPixel(photo, x, y), 4);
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
        // The peer at its default quality (vips_thumbnail_image) and at its
        // fastest (vips_resize with the nearest kernel, point sampling as
        // ours does).
        const auto peerTime = [&](bool fastest) {
            double best = 1e9;
            for (int run = 0; run < 5; ++run) {
                const auto start = Clock::now();
                VipsImage* in = vips_image_new_from_memory(rgba.data(), rgba.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
                VipsImage* out = nullptr;
                if (fastest)
                    vips_resize(in, &out, 512.0 / PW, "kernel", VIPS_KERNEL_NEAREST, nullptr);
                else
                    vips_thumbnail_image(in, &out, 512, "height", 512, nullptr);
                std::size_t size = 0;
                void* made = out ? vips_image_write_to_memory(out, &size) : nullptr;
                g_free(made);
                if (out) g_object_unref(out);
                g_object_unref(in);
                best = std::min(best, secondsSince(start));
            }
            return best;
        };
        const double thumbnail = peerTime(false), nearest = peerTime(true);
        std::printf("512 x 512 preview of %d x %d: ours %.4f s, vips_thumbnail %.4f s (ratio %.2f), vips_resize "
                    "nearest %.4f s (ratio %.2f); target 1.5\n",
                    PW, PH, ours, thumbnail, ours / thumbnail, nearest, ours / nearest);
        picture.close(FALSE);
        openLevel();
        clearError();
    }
    std::filesystem::remove(preview_path);
    info("end");
    if (over) code = 1;
    vips_shutdown();
    return code;
}
